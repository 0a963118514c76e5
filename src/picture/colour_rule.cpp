#include "picture/colour_rule.h"

#include <array>
#include <exception>

#include "colour/failure.h"
#include "colour/srgb_model.h"

namespace velmira {

ColourRule SRGBMultiplyRule(const FilterSettings& settings) {
  const std::array<double, 3> filter = {ChannelToLinear(settings.rr), ChannelToLinear(settings.gg),
                                        ChannelToLinear(settings.bb)};
  const std::int32_t tt = settings.tt;
  return {[filter, tt](int c, std::int32_t v) { return SRGBMultiplyChannel(filter[c], tt, v); },
          [settings](const Channels& pixel) { return SRGBMultiply(settings, pixel); }};
}

ColourRule SRGBAddRule(const FilterSettings& settings) {
  const std::array<double, 3> light = {ChannelToLinear(settings.rra), ChannelToLinear(settings.gga),
                                       ChannelToLinear(settings.bba)};
  const std::int32_t tt = settings.tt;
  return {[light, tt](int c, std::int32_t v) { return SRGBAddChannel(light[c], tt, v); },
          [settings](const Channels& pixel) { return SRGBAdd(settings, pixel); }};
}

ColourRule MeasuredMultiplyRule(const DisplayModel& model, std::int32_t tt,
                                const FilterLuminances& filter) {
  return {[model, tt, filter](int c, std::int32_t v) {
            return MeasuredMultiplyChannel(c, v, model, tt, filter);
          },
          [model, tt, filter](const Channels& pixel) {
            return MeasuredMultiply(pixel, model, tt, filter);
          }};
}

ColourRule MeasuredAddRule(const DisplayModel& model, const FilterSettings& settings) {
  const Channels light{settings.rra, settings.gga, settings.bba};
  // Worked out once here. If that fails, every pixel fails: the tables say so
  // and the first pixel's own evaluation decides what it raises.
  FilterLuminances lightLuminances;
  std::exception_ptr lightFailure;
  try {
    lightLuminances = WorkOutFilterLuminances(model, light);
  } catch (const Failure&) {
    lightFailure = std::current_exception();
  }
  const std::int32_t tt = settings.tt;
  return {
      [model, tt, lightLuminances, lightFailure](int c, std::int32_t v) {
        if (lightFailure) std::rethrow_exception(lightFailure);
        return MeasuredAddChannel(c, v, model, tt, lightLuminances);
      },
      [model, tt, light](const Channels& pixel) { return MeasuredAdd(pixel, model, tt, light); }};
}

}  // namespace velmira
