#pragma once

#include <cstdint>
#include <vector>

#include "picture/bitmap.h"

namespace velmira {

// The bytes of a BMP file for the picture: nothing for an empty picture; the
// original file for a run-length picture no pixel was written to; otherwise
// a 40-byte info header (12-byte core header for a picture read from a core
// file), masks, table and the rows as held. A picture that was decoded from
// run-length data and then written to is stored uncompressed at its own
// depth with its own table. Throws EWriteError for a picture too large for
// the 32-bit size fields.
std::vector<std::uint8_t> EncodeBmp(const Bitmap& picture);

}  // namespace velmira
