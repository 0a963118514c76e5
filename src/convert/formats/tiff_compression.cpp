#include "convert/formats/tiff_compression.h"

#include <tiff.h>

namespace velmira {

bool KeepsTiffCompression(std::uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_ZSTD:
    case COMPRESSION_LZMA:
      return true;
    default:
      return false;
  }
}

bool TakesTiffPredictor(std::uint16_t compression) {
  return compression != COMPRESSION_NONE && compression != COMPRESSION_PACKBITS &&
         KeepsTiffCompression(compression);
}

}  // namespace velmira
