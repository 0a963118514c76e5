#pragma once

#include <cstdint>

#include "picture/bitmap.h"
#include "picture/colour_rule.h"

namespace velmira {

// Converts every pixel of the picture by the rule, with the result of
// visiting the pixels column by column from the left, each column from the
// top, reading, converting and writing one pixel before the next. If some
// pixel fails, the pixels before it are converted, it and those after it
// are left as they were, and its failure is raised. `converted` counts the
// pixels written, also when a failure is raised.
//
// Each channel value is evaluated once per channel (a table per channel), and
// the pixels are mapped through the tables in bulk.
void ConvertWholePicture(Bitmap& picture, const ColourRule& rule, std::int64_t& converted);

}  // namespace velmira
