#pragma once

#include <cstdint>

#include "colour/extended.h"

namespace velmira {

// 100 - tt, the share of the filter or light, formed exactly in 64 bits: tt
// may be any 32-bit value, and a 32-bit difference would wrap for the lowest.
inline Extended Opacity(std::int32_t tt) {
  return static_cast<Extended>(100 - static_cast<std::int64_t>(tt));
}

}  // namespace velmira
