#pragma once

#include "picture/bitmap.h"

namespace velmira {

// The photograph every picture slot holds at start, built into the program.
Bitmap BuiltinPicture();

}  // namespace velmira
