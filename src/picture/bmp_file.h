#pragma once

#include <string>

#include "picture/bitmap.h"

namespace velmira {

// Reads the BMP file at a UTF-8 path. Throws EFOpenError (with the full path
// and the system's text) when it cannot be opened, and the failures of
// ReadBmp for its content.
Bitmap LoadBmpFile(const std::string& path);

// Writes the picture as a BMP file at a UTF-8 path. The bytes go to a
// temporary file beside the target that replaces it only once complete, so a
// failed save leaves an existing file as it was; where the folder allows no
// temporary file the target is written in place. Throws EFCreateError when
// the file cannot be created and EWriteError when writing fails part-way.
void SaveBmpFile(const Bitmap& picture, const std::string& path);

}  // namespace velmira
