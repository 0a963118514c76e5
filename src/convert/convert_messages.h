#pragma once

#include <string_view>

namespace velmira::convert_messages {

// Every text the command line tool adds to those of the window's core. Like
// the window's, failures are told in Japanese, before the full-stop rule;
// "%s" stands for a name or a reason.

// The prefix of every line the tool writes to standard error.
inline constexpr std::string_view kProgram = "velmira-convert: ";

// A batch is refused before any work starts.
inline constexpr std::string_view kReplacesItsInput = "出力 %s が入力そのものを置き換えます";
inline constexpr std::string_view kSameOutputName = "出力 %s が他の入力の出力と同じ名前になります";
// The batch's folder.
inline constexpr std::string_view kNotAFolder = "--output-dir %s is not a folder";

}  // namespace velmira::convert_messages
