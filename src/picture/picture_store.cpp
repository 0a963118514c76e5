#include "picture/picture_store.h"

#include "colour/measured_model.h"
#include "picture/bmp_file.h"
#include "picture/whole_picture_conversion.h"

namespace velmira {

PictureStore::PictureStore(const Bitmap& initial)
    : image1_(initial), image2_(initial), image3_(initial) {}

StoreState PictureStore::State() const {
  if (interrupted_) return StoreState::Interrupted;
  return image3Converted_ ? StoreState::Converted : StoreState::Unconverted;
}

std::optional<PictureSize> PictureStore::Load(const AskFileName& ask) {
  const std::optional<std::string> name = ask();
  if (!name) return std::nullopt;
  const Bitmap loaded = LoadBmpFile(*name);  // a failure here changes nothing
  image1_ = loaded;
  const PictureSize frame{image1_.Width(), image1_.Height()};
  image2_ = image1_;
  image3_ = image1_;
  image3Converted_ = false;
  interrupted_ = false;
  return frame;
}

void PictureStore::Save(const AskFileName& ask) const {
  const Bitmap copy = image1_;  // taken before the dialog shows
  const std::optional<std::string> name = ask();
  if (!name) return;
  SaveBmpFile(copy, *name);
}

void PictureStore::Restore() {
  image1_ = image2_;
  image3_ = image2_;
  image3Converted_ = false;
  interrupted_ = false;
}

void PictureStore::Reset() {
  image1_ = image3_;
  interrupted_ = false;
}

void PictureStore::ConvertAndCommit(const ColourRule& rule) {
  std::int64_t converted = 0;
  try {
    ConvertWholePicture(image1_, rule, converted);
  } catch (...) {
    // Pixels written before the failing one stay written.
    interrupted_ = converted > 0;
    throw;
  }
  image3_ = image1_;
  image3Converted_ = true;
}

void PictureStore::ConvertSRGBMultiply(const FilterSettings& settings) {
  Reset();
  ConvertAndCommit(SRGBMultiplyRule(settings));
}

void PictureStore::ConvertSRGBAdd(const FilterSettings& settings) {
  Reset();
  ConvertAndCommit(SRGBAddRule(settings));
}

void PictureStore::ConvertMeasuredMultiply(const FilterSettings& settings,
                                           const DisplayModelTexts& modelTexts,
                                           std::string_view decimalSeparator) {
  Reset();
  const DisplayModel model = ReadDisplayModel(modelTexts, decimalSeparator);
  const FilterLuminances filter =
      WorkOutFilterLuminances(model, {settings.rr, settings.gg, settings.bb});
  ConvertAndCommit(MeasuredMultiplyRule(model, settings.tt, filter));
}

void PictureStore::ConvertMeasuredAdd(const FilterSettings& settings, const DisplayModel& model) {
  Reset();
  ConvertAndCommit(MeasuredAddRule(model, settings));
}

}  // namespace velmira
