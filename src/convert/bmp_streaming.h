#pragma once

#include "convert/output_place.h"
#include "convert/prepared_conversion.h"
#include "convert/replayable_input.h"

namespace velmira {

// Converts a BMP picture into a BMP file with the very bytes that the window's
// Load, conversion and Save would give, without ever holding the picture:
// blocks of rows go from the input through the channel tables to the output,
// so memory stays the same for any size of picture. Where some channel value
// fails, the input is first read once through to find the first failing
// pixel in the window's order, whose failure is raised before anything is
// written; only then is it read again and converted.
// `first` reads the input from its first byte; `input` reads it again.
void StreamBmpConversion(ByteSource& first, ReplayableInput& input,
                         const PreparedConversion& conversion, const OutputPlace& output);

}  // namespace velmira
