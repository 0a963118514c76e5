#pragma once

#include <string_view>

namespace velmira::picture_messages {

// Every text that reading and writing picture files shows the user, before
// the full-stop rule. The first "%s" is the file's full path, the second the
// system's text for the error.
inline constexpr std::string_view kCannotOpen = "ファイル %s は開けません。 %s ";
inline constexpr std::string_view kCannotCreate = "ファイル \"%s\" を作成できません。%s";
inline constexpr std::string_view kReadError = "ストリームからの読み取りエラー";
inline constexpr std::string_view kInvalidBitmap = "ビットマップ画像が無効です";
inline constexpr std::string_view kWriteError = "ストリームへの書き込みエラー";

}  // namespace velmira::picture_messages
