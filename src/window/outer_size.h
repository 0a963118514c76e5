#pragma once

#include <QSize>

class QWidget;

namespace velmira {

// Gives a top-level window the given outer size, frame included, once the
// window system has put its frame around it: Qt sizes the client area, and
// the frame's thickness is known only after the window is shown. Without a
// frame (no window manager) the client size set before stays.
void KeepOuterSize(QWidget* window, QSize outer);

}  // namespace velmira
