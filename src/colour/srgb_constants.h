#pragma once

#include "colour/extended.h"

namespace velmira::srgb {

// Each is the extended real nearest to the decimal number named; the
// compiler rounds long double literals correctly.
inline constexpr Extended kLinearEnd = 0.04045L;           // end of the forward linear segment
inline constexpr Extended kOffset = 0.055L;                // offset of the power segment
inline constexpr Extended kScale = 1.055L;                 // scale of the power segment
inline constexpr Extended kLinearDivisor = 3294.6L;        // 12.92 * 255
inline constexpr Extended kGamma = 2.4L;                   // forward exponent
inline constexpr Extended kInverseLinearEnd = 0.0031308L;  // end of the inverse linear segment
inline constexpr Extended kSlope = 12.92L;                 // slope of the inverse linear segment
inline constexpr Extended kInverseGamma = 0.416666666666666666666666666666666667L;  // 5/12

}  // namespace velmira::srgb
