#pragma once

#include <string>

#include "convert/output_place.h"
#include "convert/prepared_conversion.h"

namespace velmira {

// Converts the picture in the file INPUT ("-": standard input) into OUTPUT,
// as the window's Load, conversion and Save would. On any failure OUTPUT is
// left as it was.
void ConvertPictureFile(const std::string& input, const OutputPlace& output,
                        const PreparedConversion& conversion);

}  // namespace velmira
