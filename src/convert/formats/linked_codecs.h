#pragma once

#include "convert/formats/format_codecs.h"

namespace velmira {

// The table of the codecs compiled into this binary: the module hands it
// out, and programs that link the codecs in pass it to LinkFormatCodecs.
const FormatCodecs& LinkedCodecs();

}  // namespace velmira
