#include "convert/prepared_conversion.h"

#include "colour/measured_model.h"
#include "colour/regional_settings.h"

namespace velmira {
namespace {

ColourRule RuleOf(const ConvertOptions& options) {
  FilterSettings settings;
  CaptureFilterSettings(settings, options.filter);
  if (options.model == ModelChoice::SRGB) {
    return options.rule == RuleChoice::Multiply ? SRGBMultiplyRule(settings)
                                                : SRGBAddRule(settings);
  }
  const DisplayModel model = ReadDisplayModel(options.display, UserDecimalSeparator());
  if (options.rule == RuleChoice::Multiply) {
    const FilterLuminances filter =
        WorkOutFilterLuminances(model, {settings.rr, settings.gg, settings.bb});
    return MeasuredMultiplyRule(model, settings.tt, filter);
  }
  return MeasuredAddRule(model, settings);
}

}  // namespace

PreparedConversion::PreparedConversion(const ConvertOptions& options) {
  try {
    rule_ = RuleOf(options);
    tables_ = BuildChannelTables(*rule_);
  } catch (...) {
    failure_ = std::current_exception();
  }
}

const ColourRule& PreparedConversion::Rule() const {
  if (failure_) std::rethrow_exception(failure_);
  return *rule_;
}

const ConversionTables& PreparedConversion::Tables() const {
  if (failure_) std::rethrow_exception(failure_);
  return tables_;
}

}  // namespace velmira
