#include "colour/channel_rounding.h"

#include "colour/checked_arithmetic.h"

namespace velmira {

std::int32_t RoundToChannel(Extended x) {
  std::int64_t n = RoundToInt64(x);
  if (n > 255) n = 255;
  if (n < 0) n = 0;
  return static_cast<std::int32_t>(n);
}

}  // namespace velmira
