#pragma once

#include <cstdint>
#include <span>

namespace velmira {

// What the conversion needs to know of an ICC colour profile.
struct IccProfileFacts {
  bool rgb = false;   // describes RGB colours (not grey, CMYK, ...)
  bool srgb = false;  // describes sRGB: by its description or by its primaries
};

// Reads the profile's header, its description and its primaries; a profile
// too short or malformed to tell is neither RGB nor sRGB.
IccProfileFacts InspectIccProfile(std::span<const std::uint8_t> profile);

}  // namespace velmira
