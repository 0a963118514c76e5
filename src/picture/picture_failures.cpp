#include "picture/picture_failures.h"

#include <cstring>

#include "picture/file_path.h"

namespace velmira {
namespace {

// The system's text for an error, without trailing blanks, line breaks and
// full stops.
std::string SystemText(int error) {
  std::string text = std::strerror(error);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

EFOpenError OpenFailure(const std::string& path, int error) {
  return EFOpenError(FillIn(picture_messages::kCannotOpen, {FullPath(path), SystemText(error)}));
}

EFCreateError CreateFailure(const std::string& path, int error) {
  return EFCreateError(
      FillIn(picture_messages::kCannotCreate, {FullPath(path), SystemText(error)}));
}

}  // namespace velmira
