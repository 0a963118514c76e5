#include "window/filter_settings_global.h"

namespace velmira {

FilterSettings filterSettings;

}  // namespace velmira
