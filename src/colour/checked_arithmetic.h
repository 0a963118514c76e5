#pragma once

#include <cstdint>

#include "colour/extended.h"

namespace velmira {

// Each operation is one x87 instruction (or the fixed sequence named), done in
// inline assembly so that the compiler can neither fold nor move it. The
// fault flags are read after every step (and cleared when one is raised): an
// invalid operation raises EInvalidOp, a division by zero EZeroDivide, an
// overflow EOverflow; underflow, denormal operands and inexact results are
// silent.

// Full 64-bit precision, round to nearest (ties to even), faults masked so
// they can be tested step by step, and the flags cleared. Each thread has its
// own x87 state: called at the start of every command (the window's and the
// command line's) and of every thread that computes.
void EstablishArithmeticSettings();

Extended Add(Extended a, Extended b);       // a + b
Extended Subtract(Extended a, Extended b);  // a - b
Extended Multiply(Extended a, Extended b);  // a * b
Extended Divide(Extended a, Extended b);    // a / b

// Rounds to binary64 (nearest, ties to even) as a value is stored as a double;
// a finite value beyond the double range overflows.
double StoreDouble(Extended x);

// Nearest integer, ties to even, as a signed 64-bit integer; a value outside
// that range (or not a number) is an invalid operation.
std::int64_t RoundToInt64(Extended x);

// x rounded to the nearest integral value, ties to even (exact).
Extended RoundToIntegral(Extended x);

// ln 2 * log2 x as one rounded operation (fldln2; fyl2x).
Extended NaturalLog(Extended x);

// log2 e (fldl2e), the extended real nearest to it.
Extended Log2E();

// 2^f - 1 for |f| <= 1, evaluated directly (f2xm1).
Extended TwoToTheMinusOne(Extended f);

// x * 2^trunc(k), exact unless it leaves the extended range (fscale).
Extended Scale(Extended x, Extended k);

}  // namespace velmira
