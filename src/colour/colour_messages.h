#pragma once

#include <string_view>

namespace velmira::colour_messages {

// Every text the colour arithmetic shows the user, before the full-stop rule
// of DisplayMessage. "%s" stands for a typed text, quoted as typed.
inline constexpr std::string_view kNotAnInteger = "''%s'' は整数ではありません";
inline constexpr std::string_view kNotANumber = "'%s' は浮動小数点数ではありません";
inline constexpr std::string_view kInvalidOp = "不正な浮動小数点数演算命令";
inline constexpr std::string_view kZeroDivide = "0 による浮動小数点数除算";
inline constexpr std::string_view kOverflow = "浮動小数点数のオーバーフロー";
// Shared by both programs for memory running out anywhere.
inline constexpr std::string_view kOutOfMemory = "メモリが不足しています";
// Anything thrown that carries no text of its own.
inline constexpr std::string_view kUnknownFailure = "予期しないエラーが起きました";

}  // namespace velmira::colour_messages
