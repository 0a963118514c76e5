#pragma once

namespace velmira::window_messages {

// The texts the window program shows besides its layout's captions and the
// failures of the core, which carry their own. (Accessible names and
// descriptions are in accessible_texts.cpp.)

// On standard error, where no display can be reached; the window cannot show it.
inline constexpr char kNoDisplay[] =
    "Velmira cannot reach a display: start it from a desktop session (or set DISPLAY "
    "or WAYLAND_DISPLAY, or run it under xvfb-run), or convert pictures without a "
    "window with velmira-convert.";

// The file dialogs' type of a folder, which Qt's Japanese translation leaves
// in English.
inline constexpr char kFolderType[] = "フォルダー";

}  // namespace velmira::window_messages
