#pragma once

#include <limits>

namespace velmira {

// All colour arithmetic is done in the x87 80-bit extended format.
using Extended = long double;

static_assert(std::numeric_limits<Extended>::digits == 64,
              "long double must be the x87 extended format (64-bit significand)");
static_assert(std::numeric_limits<Extended>::max_exponent == 16384,
              "long double must be the x87 extended format (15-bit exponent)");
static_assert(sizeof(double) == 8 && std::numeric_limits<double>::digits == 53,
              "double must be IEEE 754 binary64");

}  // namespace velmira
