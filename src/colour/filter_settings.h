#pragma once

#include <cstdint>
#include <string>

namespace velmira {

// The filter colours and the transparency every conversion uses. Colour
// components are not range-checked; tt is at most 100 whenever it is read.
struct FilterSettings {
  std::int32_t rr = 0;   // multiplicative filter, red
  std::int32_t gg = 0;   // multiplicative filter, green
  std::int32_t bb = 0;   // multiplicative filter, blue
  std::int32_t rra = 0;  // additive filter, red
  std::int32_t gga = 0;  // additive filter, green
  std::int32_t bba = 0;  // additive filter, blue
  std::int32_t tt = 0;   // transparency in percent
  friend bool operator==(const FilterSettings&, const FilterSettings&) = default;
};

// The seven texts the settings are captured from, in capture order.
struct FilterTexts {
  std::string rr, gg, bb, rra, gga, bba, tt;
};

// Parses the texts in order, storing each value as soon as it is read; a bad
// text throws EConvertError and leaves it and every later setting as they
// were. Afterwards tt is cut to 100; the result says whether it was.
bool CaptureFilterSettings(FilterSettings& settings, const FilterTexts& texts);

}  // namespace velmira
