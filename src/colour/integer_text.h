#pragma once

#include <cstdint>
#include <string_view>

namespace velmira {

// Reads a typed integer: leading blanks (U+0020 only), one optional sign, then
// decimal digits (-2147483648..2147483647) or a hexadecimal number after "$",
// "x", "X", "0x" or "0X" (at most 8 significant digits, read as a 32-bit
// two's-complement word; a minus negates it modulo 2^32). Nothing may follow.
// Any other text throws EConvertError quoting the whole text.
std::int32_t StrToInt(std::string_view text);

}  // namespace velmira
