#include "colour/integer_text.h"

#include <string>

#include "colour/colour_messages.h"
#include "colour/failure.h"

namespace velmira {
namespace {

[[noreturn]] void Reject(std::string_view text) {
  throw EConvertError(FillIn(colour_messages::kNotAnInteger, {text}));
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of a hexadecimal prefix at the start of rest, 0 when there is none.
std::size_t HexPrefixLength(std::string_view rest) {
  if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X')) return 1;
  if (rest.starts_with("0x") || rest.starts_with("0X")) return 2;
  return 0;
}

}  // namespace

std::int32_t StrToInt(std::string_view text) {
  std::string_view rest = text;
  while (rest.starts_with(' ')) rest.remove_prefix(1);
  bool negative = false;
  if (rest.starts_with('+') || rest.starts_with('-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }

  if (const std::size_t prefix = HexPrefixLength(rest); prefix > 0) {
    rest.remove_prefix(prefix);
    if (rest.empty()) Reject(text);
    std::uint32_t word = 0;
    int significant = 0;
    for (char c : rest) {
      const int digit = HexDigitValue(c);
      if (digit < 0) Reject(text);
      if (significant > 0 || digit != 0) ++significant;
      if (significant > 8) Reject(text);
      word = word * 16u + static_cast<std::uint32_t>(digit);
    }
    if (negative) word = 0u - word;
    return static_cast<std::int32_t>(word);
  }

  if (rest.empty()) Reject(text);
  std::int64_t magnitude = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') Reject(text);
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > 2147483648LL) Reject(text);
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > 2147483647LL) Reject(text);
  return static_cast<std::int32_t>(value);
}

}  // namespace velmira
