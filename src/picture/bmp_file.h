#pragma once

#include <string>

#include "picture/bitmap.h"

namespace velmira {

// Reads the BMP file at a path (bytes, as the system takes them), no further
// than its pixel array. Throws EFOpenError (with the full path and the
// system's text) when it cannot be opened, and the failures of ReadBmp for
// its content.
Bitmap LoadBmpFile(const std::string& path);

// Writes the picture as a BMP file at a path, as an OutputFile does: a
// failed save leaves an existing file whole. Throws EFCreateError when the
// file cannot be created and EWriteError when writing fails part-way.
void SaveBmpFile(const Bitmap& picture, const std::string& path);

}  // namespace velmira
