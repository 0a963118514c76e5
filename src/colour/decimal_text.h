#pragma once

#include <string_view>

#include "colour/extended.h"

namespace velmira {

// Reads a typed decimal number as an extended real: leading blanks (U+0020
// only), one optional sign, integer digits, optionally the decimal separator
// and fraction digits (at least one of these three present), optionally an
// exponent ("E" or "e", an optional sign, digits taken while the exponent is
// below 500), then trailing blanks and nothing else. The digits are gathered
// into one extended real digit by digit and scaled by the power of ten once.
// A text of another form, or whose value leaves the extended range, throws
// EConvertError quoting the whole text.
Extended StrToExtended(std::string_view text, std::string_view decimalSeparator = ".");

// StrToExtended, then stored as a double: a value beyond the double range
// overflows (EOverflow).
double StrToFloat(std::string_view text, std::string_view decimalSeparator = ".");

}  // namespace velmira
