#pragma once

// CONTRACT DRAFT (to be implemented): the three picture slots and the
// operations on whole pictures. Free of Qt widgets; the window shows Image1.

#include <functional>
#include <optional>
#include <string>

#include "colour/filter_settings.h"
#include "colour/measured_model.h"  // DisplayModel, DisplayModelTexts
#include "picture/bitmap.h"

namespace velmira {

struct PictureSize {
  int width = 0;
  int height = 0;
};

// Where the slots stand between commands.
enum class StoreState { Unconverted, Converted, Interrupted };

// Asks the user for a file name; nullopt when the user cancelled.
using AskFileName = std::function<std::optional<std::string>()>;

class PictureStore {
 public:
  // Every slot holds its own copy of the given picture (the built-in one at start).
  explicit PictureStore(const Bitmap& initial);

  const Bitmap& Image1() const;  // displayed, working picture
  const Bitmap& Image2() const;  // the picture as last loaded
  const Bitmap& Image3() const;  // the last completed result
  StoreState State() const;

  // Load: asks for a name, reads the file, fills all three slots. Returns the
  // loaded picture's size (the frame's new size), or nullopt when cancelled.
  // A file that cannot be read throws and changes nothing.
  std::optional<PictureSize> Load(const AskFileName& ask);

  // Save: copies Image1 before asking, then writes the copy. Cancel writes
  // nothing; no slot ever changes.
  void Save(const AskFileName& ask) const;

  // Restore: Image1 := Image2, Image3 := Image2.
  void Restore();

  // The four whole-picture conversions; the caller has captured the filter
  // settings already (the capture comes first in every command).
  void ConvertSRGBMultiply(const FilterSettings& settings);                // Button10
  void ConvertSRGBAdd(const FilterSettings& settings);                     // Button11
  void ConvertMeasuredMultiply(const FilterSettings& settings,             // Button3:
                               const DisplayModelTexts& modelTexts);       // model read after reset
  void ConvertMeasuredAdd(const FilterSettings& settings,                  // Button7: model read
                          const DisplayModel& model);                      // before, by the caller
};

}  // namespace velmira
