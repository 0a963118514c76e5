#pragma once

#include "colour/colour_word.h"
#include "convert/convert_options.h"

namespace velmira {

// Converts the one colour of --colour as the window's calculator does: the
// capture, the display model where the measured one is chosen, the filter's
// luminances for the measured multiplicative rule, then the colour's texts.
Channels ConvertOneColour(const ConvertOptions& options);

}  // namespace velmira
