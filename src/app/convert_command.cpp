#include "app/convert_command.h"

#include <ostream>

#include "colour/integer_text.h"
#include "colour/measured_model.h"
#include "colour/regional_settings.h"
#include "colour/srgb_model.h"
#include "picture/picture_store.h"

namespace velmira {
namespace {

Channels ReadColour(const std::array<std::string, 3>& texts) {
  const std::int32_t red = StrToInt(texts[0]);
  const std::int32_t green = StrToInt(texts[1]);
  const std::int32_t blue = StrToInt(texts[2]);
  return {red, green, blue};
}

Channels Filter(const FilterSettings& s) {
  return {s.rr, s.gg, s.bb};
}
Channels Light(const FilterSettings& s) {
  return {s.rra, s.gga, s.bba};
}

// The calculator's order: capture, model, the filter's luminances for the
// measured multiplicative rule, then the colour's own texts.
Channels ConvertOneColour(const ConvertOptions& options, const FilterSettings& settings) {
  if (options.model == ModelChoice::SRGB) {
    const Channels colour = ReadColour(*options.colour);
    return options.rule == RuleChoice::Multiply ? SRGBMultiply(settings, colour)
                                                : SRGBAdd(settings, colour);
  }
  const DisplayModel model = ReadDisplayModel(options.display, UserDecimalSeparator());
  if (options.rule == RuleChoice::Multiply) {
    const FilterLuminances filter = WorkOutFilterLuminances(model, Filter(settings));
    return MeasuredMultiply(ReadColour(*options.colour), model, settings.tt, filter);
  }
  return MeasuredAdd(ReadColour(*options.colour), model, settings.tt, Light(settings));
}

// The picture's order is that of Load, the conversion command and Save.
void ConvertPicture(const ConvertOptions& options, FilterSettings& settings) {
  PictureStore store{Bitmap()};
  store.Load([&] { return std::optional<std::string>(options.input); });
  CaptureFilterSettings(settings, options.filter);
  if (options.model == ModelChoice::SRGB) {
    if (options.rule == RuleChoice::Multiply) {
      store.ConvertSRGBMultiply(settings);
    } else {
      store.ConvertSRGBAdd(settings);
    }
  } else if (options.rule == RuleChoice::Multiply) {
    store.ConvertMeasuredMultiply(settings, options.display, UserDecimalSeparator());
  } else {
    const DisplayModel model = ReadDisplayModel(options.display, UserDecimalSeparator());
    store.ConvertMeasuredAdd(settings, model);
  }
  store.Save([&] { return std::optional<std::string>(options.output); });
}

}  // namespace

void RunConvert(const ConvertOptions& options, std::ostream& out) {
  FilterSettings settings;
  if (options.colour) {
    CaptureFilterSettings(settings, options.filter);
    const Channels result = ConvertOneColour(options, settings);
    out << result.red << ' ' << result.green << ' ' << result.blue << '\n';
  } else {
    ConvertPicture(options, settings);
  }
}

}  // namespace velmira
