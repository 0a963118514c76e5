#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "picture/bitmap.h"

namespace velmira {

// The bytes of a BMP file for the picture: nothing for an empty picture; the
// original file for a run-length picture no pixel was written to; otherwise
// a 40-byte info header (12-byte core header for a picture read from a core
// file), masks, table and the rows as held. Choices where files differ:
// - a run-length picture that was written to is stored uncompressed at 24
//   bits with no table, so every converted colour is kept exactly;
// - a top-down picture stays top-down (negative height);
// - the resolution is the one read, also after pixels were written;
// - a paletted picture writes the entries its file had, also after a
//   conversion (pixel writes never change the table).
// Throws EWriteError for a picture too large for the 32-bit size fields.
std::vector<std::uint8_t> EncodeBmp(const Bitmap& picture);

// The same file in two parts, so a large picture's pixels can be written
// from where they are held instead of being copied first: the bytes before
// the pixel array (or the whole file), then the pixel array, which lives as
// long as the picture's pixels do.
struct BmpFileParts {
  std::vector<std::uint8_t> head;
  std::span<const std::uint8_t> pixels;
};
BmpFileParts EncodeBmpParts(const Bitmap& picture);

// What the bytes before the pixel array depend on, for pictures that are
// written row by row rather than held whole.
struct BmpHeadFields {
  int width = 0;
  int height = 0;
  const BitmapFormat& format;  // as held
  bool pixelWritten = false;
  std::uint64_t pixelBytes = 0;  // of the rows, as held
};
// The bytes before the pixel array of a picture that is not empty and not an
// unchanged run-length one. Throws EWriteError where the 32-bit size fields
// cannot hold the file.
std::vector<std::uint8_t> EncodeBmpHead(const BmpHeadFields& picture);

}  // namespace velmira
