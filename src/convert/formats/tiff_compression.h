#pragma once

#include <cstdint>

namespace velmira {

// Compressions that give back exactly what was written and work on 8-bit RGB
// and RGBA, so that a TIFF output can keep the compression of a TIFF input.
bool KeepsTiffCompression(std::uint16_t compression);

// Those of them whose output shrinks when each sample is stored as its
// difference from the one before.
bool TakesTiffPredictor(std::uint16_t compression);

}  // namespace velmira
