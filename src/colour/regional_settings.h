#pragma once

#include <string>

namespace velmira {

// The decimal separator of the user's regional settings, as the C library's
// locale gives it ("." in the C locale and in Japanese).
std::string UserDecimalSeparator();

}  // namespace velmira
