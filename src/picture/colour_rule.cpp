#include "picture/colour_rule.h"

#include <exception>

#include "colour/failure.h"
#include "colour/srgb_model.h"

namespace velmira {
namespace {

// Runs one channel's chain, recording its result or its failure.
template <class Chain>
void Record(ChannelOutcomes& outcomes, int c, Chain chain) {
  try {
    outcomes.result[c] = static_cast<std::uint8_t>(chain());
  } catch (const Failure&) {
    outcomes.failed[c] = true;
  }
}

ChannelOutcomes AllFailed() {
  return {{}, {true, true, true}};
}

}  // namespace

ColourRule SRGBMultiplyRule(const FilterSettings& settings) {
  const std::array<double, 3> filter = {ChannelToLinear(settings.rr), ChannelToLinear(settings.gg),
                                        ChannelToLinear(settings.bb)};
  const std::int32_t tt = settings.tt;
  return {[filter, tt](std::int32_t v) {
            ChannelOutcomes outcomes;
            const double linear = ChannelToLinear(v);  // shared by the three channels
            for (int c = 0; c < 3; ++c)
              Record(outcomes, c, [&] { return SRGBMultiplyLinear(filter[c], tt, linear); });
            return outcomes;
          },
          [settings](const Channels& pixel) { return SRGBMultiply(settings, pixel); }};
}

ColourRule SRGBAddRule(const FilterSettings& settings) {
  const std::array<double, 3> light = {ChannelToLinear(settings.rra), ChannelToLinear(settings.gga),
                                       ChannelToLinear(settings.bba)};
  const std::int32_t tt = settings.tt;
  return {[light, tt](std::int32_t v) {
            ChannelOutcomes outcomes;
            const double linear = ChannelToLinear(v);
            for (int c = 0; c < 3; ++c)
              Record(outcomes, c, [&] { return SRGBAddLinear(light[c], tt, linear); });
            return outcomes;
          },
          [settings](const Channels& pixel) { return SRGBAdd(settings, pixel); }};
}

ColourRule MeasuredMultiplyRule(const DisplayModel& model, std::int32_t tt,
                                const FilterLuminances& filter) {
  return {[model, tt, filter](std::int32_t v) {
            ChannelOutcomes outcomes;
            for (int c = 0; c < 3; ++c)
              Record(outcomes, c, [&] { return MeasuredMultiplyChannel(c, v, model, tt, filter); });
            return outcomes;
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
  bool lightFails = false;
  try {
    lightLuminances = WorkOutFilterLuminances(model, light);
  } catch (const Failure&) {
    lightFails = true;
  }
  const std::int32_t tt = settings.tt;
  return {
      [model, tt, lightLuminances, lightFails](std::int32_t v) {
        if (lightFails) return AllFailed();
        ChannelOutcomes outcomes;
        for (int c = 0; c < 3; ++c) {
          Record(outcomes, c, [&] { return MeasuredAddChannel(c, v, model, tt, lightLuminances); });
        }
        return outcomes;
      },
      [model, tt, light](const Channels& pixel) { return MeasuredAdd(pixel, model, tt, light); }};
}

}  // namespace velmira
