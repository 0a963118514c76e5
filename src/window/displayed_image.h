#pragma once

#include <QImage>

#include "picture/bitmap.h"

namespace velmira {

// The picture as the screen shows it, made once after each command rather
// than per pixel. A colour word keeps red in its low byte; Qt wants it in
// the third, so the channels are reordered on the way.
QImage DisplayedImage(const Bitmap& picture);

}  // namespace velmira
