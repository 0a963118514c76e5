#include "window/font_configuration.h"

#include <fontconfig/fontconfig.h>

namespace velmira {

// Qt reads the same configuration when it first needs a font; once read here,
// its own call finds it ready. The library guards its configuration, so the
// two readings may even meet.
FontConfigurationReader::FontConfigurationReader() : reader_([] { FcInit(); }) {}

FontConfigurationReader::~FontConfigurationReader() {
  Wait();
}

void FontConfigurationReader::Wait() {
  if (reader_.joinable()) reader_.join();
}

}  // namespace velmira
