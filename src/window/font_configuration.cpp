#include "window/font_configuration.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>

namespace velmira {
namespace {

// Qt takes a launcher's start-up token out of the environment as it connects
// to the display.
bool QtWillChangeTheEnvironment() {
  return std::getenv("DESKTOP_STARTUP_ID") != nullptr ||
         std::getenv("XDG_ACTIVATION_TOKEN") != nullptr;
}

}  // namespace

FontConfigurationReader::~FontConfigurationReader() {
  Wait();
}

void FontConfigurationReader::StartBeforeQt() {
  if (!QtWillChangeTheEnvironment()) Start();
}

// Qt reads the same configuration when it first needs a font; once read here,
// its own call finds it ready.
void FontConfigurationReader::Start() {
  if (!reader_.joinable()) reader_ = std::thread([] { FcInit(); });
}

void FontConfigurationReader::Wait() {
  if (reader_.joinable()) reader_.join();
}

}  // namespace velmira
