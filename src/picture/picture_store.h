#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "colour/display_model.h"
#include "colour/filter_settings.h"
#include "picture/bitmap.h"
#include "picture/colour_rule.h"

namespace velmira {

struct PictureSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// Where the slots stand between commands.
enum class StoreState {
  Unconverted,  // Image1 = Image2 = Image3: the picture as loaded
  Converted,    // Image1 = Image3: a conversion result
  Interrupted,  // Image1: Image3 partly converted by a conversion that failed
};

// Asks the user for a file name; nullopt when the user cancelled.
using AskFileName = std::function<std::optional<std::string>()>;

// The three picture slots and every operation on a whole picture. Copies
// between slots are independent (the bitmaps share pixels until written).
class PictureStore {
 public:
  // Every slot starts with its own copy of the given picture.
  explicit PictureStore(const Bitmap& initial);

  const Bitmap& Image1() const { return image1_; }  // displayed, working picture
  const Bitmap& Image2() const { return image2_; }  // the picture as last loaded
  const Bitmap& Image3() const { return image3_; }  // the last completed result
  StoreState State() const;

  // Asks for a name, reads the file and puts it into all three slots. Returns
  // the loaded picture's size (the frame's new size), or nullopt when the
  // user cancelled. A file that cannot be read throws and changes nothing.
  std::optional<PictureSize> Load(const AskFileName& ask);

  // Copies Image1 before asking, then writes the copy. Cancelling writes
  // nothing; no slot changes either way.
  void Save(const AskFileName& ask) const;

  // Image1 := Image2, then Image3 := Image2.
  void Restore();

  // The four whole-picture conversions. The caller has captured the filter
  // settings already: the capture comes first in every command.
  void ConvertSRGBMultiply(const FilterSettings& settings);
  void ConvertSRGBAdd(const FilterSettings& settings);
  // Reads the display model after the reset, then the filter's luminances.
  void ConvertMeasuredMultiply(const FilterSettings& settings, const DisplayModelTexts& modelTexts,
                               std::string_view decimalSeparator);
  // The caller has read the display model before: the reset comes after it.
  void ConvertMeasuredAdd(const FilterSettings& settings, const DisplayModel& model);

 private:
  void Reset();
  void ConvertAndCommit(const ColourRule& rule);

  Bitmap image1_;
  Bitmap image2_;
  Bitmap image3_;
  bool image3Converted_ = false;  // Image3 holds a conversion result
  bool interrupted_ = false;      // Image1 holds a partly converted picture
};

}  // namespace velmira
