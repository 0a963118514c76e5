#include "convert/colour_command.h"

#include "colour/integer_text.h"
#include "colour/measured_model.h"
#include "colour/regional_settings.h"
#include "colour/srgb_model.h"

namespace velmira {
namespace {

Channels ReadColour(const std::array<std::string, 3>& texts) {
  const std::int32_t red = StrToInt(texts[0]);
  const std::int32_t green = StrToInt(texts[1]);
  const std::int32_t blue = StrToInt(texts[2]);
  return {red, green, blue};
}

}  // namespace

Channels ConvertOneColour(const ConvertOptions& options) {
  FilterSettings s;
  CaptureFilterSettings(s, options.filter);
  if (options.model == ModelChoice::SRGB) {
    const Channels colour = ReadColour(*options.colour);
    return options.rule == RuleChoice::Multiply ? SRGBMultiply(s, colour) : SRGBAdd(s, colour);
  }
  const DisplayModel model = ReadDisplayModel(options.display, UserDecimalSeparator());
  if (options.rule == RuleChoice::Multiply) {
    const FilterLuminances filter = WorkOutFilterLuminances(model, {s.rr, s.gg, s.bb});
    return MeasuredMultiply(ReadColour(*options.colour), model, s.tt, filter);
  }
  return MeasuredAdd(ReadColour(*options.colour), model, s.tt, {s.rra, s.gga, s.bba});
}

}  // namespace velmira
