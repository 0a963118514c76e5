#pragma once

#include <QFont>

namespace velmira {

// The window's face at a character height in layout pixels. The layout was
// drawn for a narrow sans face; a proportional Gothic face that carries the
// Japanese glyphs comes nearest on Linux.
QFont LayoutFont(int pixelSize);

}  // namespace velmira
