#include "colour/power.h"

#include <cmath>
#include <cstdint>

#include "colour/checked_arithmetic.h"
#include "colour/failure.h"

namespace velmira {
namespace {

// Squares for every bit below the highest set one, multiplies in each set bit.
Extended IntegralPower(Extended base, std::int64_t n) {
  if (n == 0) return 1.0L;
  std::uint64_t bits = n < 0 ? static_cast<std::uint64_t>(-n) : static_cast<std::uint64_t>(n);
  Extended result = 1.0L;
  Extended x = base;
  for (;;) {
    if (bits & 1u) result = Multiply(result, x);
    bits >>= 1;
    if (bits == 0) break;
    x = Multiply(x, x);
  }
  return n < 0 ? Divide(1.0L, result) : result;
}

// 2^(Exponent * log2 Base) for Base > 0: t = (Exponent * ln Base) * log2 e,
// split into an integer k and a fraction f, then (2^f - 1 + 1) * 2^k.
Extended PositiveBasePower(Extended base, Extended exponent) {
  const Extended t = Multiply(Multiply(exponent, NaturalLog(base)), Log2E());
  const Extended k = RoundToIntegral(t);
  const Extended f = Subtract(t, k);
  return Scale(Add(TwoToTheMinusOne(f), 1.0L), k);
}

}  // namespace

Extended Power(Extended base, Extended exponent) {
  if (std::fabs(exponent) <= 2147483647.0L && RoundToIntegral(exponent) == exponent) {
    return IntegralPower(base, static_cast<std::int64_t>(exponent));
  }
  if (base == 0.0L) return 0.0L;
  if (base < 0.0L) throw EInvalidOp();  // logarithm of a negative base
  return PositiveBasePower(base, exponent);
}

}  // namespace velmira
