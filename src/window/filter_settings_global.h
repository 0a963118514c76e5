#pragma once

#include "colour/filter_settings.h"

namespace velmira {

// rr, gg, bb, rra, gga, bba and tt of the window: written only by the
// capture, read by every command that converts colours right after it.
extern FilterSettings filterSettings;

}  // namespace velmira
