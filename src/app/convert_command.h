#pragma once

#include <iosfwd>

#include "app/convert_options.h"

namespace velmira {

// Runs one conversion as the window's commands do it: the capture first,
// then the display model where the measured model is chosen, then either the
// one colour (printed as "R2 G2 B2") or the picture (loaded, converted,
// saved). Failures propagate as velmira::Failure.
void RunConvert(const ConvertOptions& options, std::ostream& out);

}  // namespace velmira
