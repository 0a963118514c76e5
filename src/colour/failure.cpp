#include "colour/failure.h"

#include <cstddef>
#include <exception>
#include <new>

namespace velmira {
namespace {

// Code point of the last character of a UTF-8 text (the text is not empty).
char32_t LastCodePoint(std::string_view text) {
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const auto lead = static_cast<unsigned char>(text[start]);
  int continuation = 0;
  char32_t code = lead;
  if (lead >= 0xF0) {
    code = lead & 0x07;
    continuation = 3;
  } else if (lead >= 0xE0) {
    code = lead & 0x0F;
    continuation = 2;
  } else if (lead >= 0xC0) {
    code = lead & 0x1F;
    continuation = 1;
  }
  for (int i = 1; i <= continuation && start + i < text.size(); ++i) {
    code = (code << 6) | (static_cast<unsigned char>(text[start + i]) & 0x3F);
  }
  return code;
}

}  // namespace

std::string FillIn(std::string_view pattern, std::initializer_list<std::string_view> texts) {
  std::string message;
  const std::string_view* next = texts.begin();
  std::size_t at = 0;
  for (std::size_t mark = pattern.find("%s"); mark != std::string_view::npos && next != texts.end();
       mark = pattern.find("%s", at)) {
    message.append(pattern.substr(at, mark - at)).append(*next++);
    at = mark + 2;
  }
  return message.append(pattern.substr(at));
}

std::string CurrentFailureMessage() {
  try {
    throw;
  } catch (const Failure& failure) {
    return std::string(failure.message());
  } catch (const std::bad_alloc&) {
    return std::string(colour_messages::kOutOfMemory);
  } catch (const std::exception& other) {
    return other.what();
  } catch (...) {
    return std::string(colour_messages::kUnknownFailure);
  }
}

std::string DisplayMessage(std::string_view message) {
  std::string shown(message);
  if (!message.empty() && LastCodePoint(message) > U'.') shown += '.';
  return shown;
}

}  // namespace velmira
