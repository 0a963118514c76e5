#include "colour/regional_settings.h"

#include <clocale>

namespace velmira {

std::string UserDecimalSeparator() {
  // Reads the environment's numeric locale without leaving it in force, so
  // nothing else in the process starts formatting numbers differently.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  std::string separator = ".";
  if (std::setlocale(LC_NUMERIC, "") != nullptr) {
    const std::lconv* conventions = std::localeconv();
    if (conventions && conventions->decimal_point && *conventions->decimal_point) {
      separator = conventions->decimal_point;
    }
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
  return separator;
}

}  // namespace velmira
