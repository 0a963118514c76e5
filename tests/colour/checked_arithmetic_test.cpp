#include "colour/checked_arithmetic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "colour/failure.h"
#include "colour/srgb_constants.h"

namespace velmira {
namespace {

constexpr Extended kMax = std::numeric_limits<Extended>::max();
constexpr Extended kMin = std::numeric_limits<Extended>::min();

TEST(CheckedArithmetic, FaultsBecomeTheirFailureKinds) {
  EXPECT_THROW(Divide(1.0L, 0.0L), EZeroDivide);
  EXPECT_THROW(Divide(0.0L, 0.0L), EInvalidOp);
  EXPECT_THROW(Multiply(kMax, 2.0L), EOverflow);
  EXPECT_THROW(Add(kMax, kMax), EOverflow);
  EXPECT_THROW(Subtract(-kMax, kMax), EOverflow);
  EXPECT_THROW(StoreDouble(1e400L), EOverflow);
  EXPECT_THROW(StoreDouble(-1e400L), EOverflow);
  EXPECT_THROW(RoundToInt64(1e19L), EInvalidOp);
  EXPECT_THROW(RoundToInt64(-9223372036854775809.0L), EInvalidOp);
  EXPECT_THROW(NaturalLog(-1.0L), EInvalidOp);
  EXPECT_THROW(Scale(1.0L, 20000.0L), EOverflow);
}

TEST(CheckedArithmetic, UnderflowAndInexactAreSilent) {
  EXPECT_EQ(Multiply(kMin, kMin), 0.0L);
  EXPECT_EQ(Scale(1.0L, -20000.0L), 0.0L);
  EXPECT_EQ(StoreDouble(1e-400L), 0.0);
  EXPECT_EQ(Divide(1.0L, 3.0L), 1.0L / 3.0L);
  EXPECT_EQ(RoundToInt64(-9223372036854775808.0L), std::numeric_limits<std::int64_t>::min());
}

TEST(CheckedArithmetic, AFailureLeavesNothingBehindForTheNextStep) {
  EXPECT_THROW(Divide(1.0L, 0.0L), EZeroDivide);
  EXPECT_EQ(Add(1.0L, 2.0L), 3.0L);
  EXPECT_THROW(Multiply(kMax, 2.0L), EOverflow);
  EstablishArithmeticSettings();
  EXPECT_EQ(Divide(6.0L, 3.0L), 2.0L);
}

TEST(CheckedArithmetic, RoundsToNearestTiesToEven) {
  struct Case {
    Extended x;
    std::int64_t n;
  };
  for (const Case& c : {Case{2.5L, 2}, {3.5L, 4}, {-0.5L, 0}, {-1.5L, -2}, {187.516L, 188}}) {
    EXPECT_EQ(RoundToInt64(c.x), c.n) << static_cast<double>(c.x);
    EXPECT_EQ(RoundToIntegral(c.x), static_cast<Extended>(c.n));
  }
  // Storing as a double rounds the 64-bit significand to 53 bits, ties to even.
  EXPECT_EQ(StoreDouble(1.0L + 0x1p-53L), 1.0);
  EXPECT_EQ(StoreDouble(1.0L + 0x3p-53L), 1.0 + 0x1p-51);
}

// The extended constants must be the nearest ones to their decimal numbers;
// these are their 80-bit encodings (sign-and-exponent field, significand).
TEST(SRGBConstants, HaveTheExpectedEncodings) {
  struct Case {
    Extended value;
    std::uint16_t exponent;
    std::uint64_t significand;
  };
  const Case cases[] = {
      {srgb::kLinearEnd, 0x3FFA, 0xA5AEE631F8A0902EULL},
      {srgb::kOffset, 0x3FFA, 0xE147AE147AE147AEULL},
      {srgb::kScale, 0x3FFF, 0x870A3D70A3D70A3DULL},
      {srgb::kLinearDivisor, 0x400A, 0xCDE999999999999AULL},
      {srgb::kGamma, 0x4000, 0x999999999999999AULL},
      {srgb::kInverseLinearEnd, 0x3FF6, 0xCD2E1B9C3DB8C833ULL},
      {srgb::kSlope, 0x4002, 0xCEB851EB851EB852ULL},
      {srgb::kInverseGamma, 0x3FFD, 0xD555555555555555ULL},
  };
  for (const Case& c : cases) {
    unsigned char bytes[sizeof(Extended)];
    std::memcpy(bytes, &c.value, sizeof bytes);
    std::uint64_t significand;
    std::uint16_t exponent;
    std::memcpy(&significand, bytes, 8);
    std::memcpy(&exponent, bytes + 8, 2);
    EXPECT_EQ(exponent, c.exponent) << static_cast<double>(c.value);
    EXPECT_EQ(significand, c.significand) << static_cast<double>(c.value);
  }
}

}  // namespace
}  // namespace velmira
