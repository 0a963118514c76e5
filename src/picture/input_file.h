#pragma once

#include <string>

#include "picture/byte_source.h"

namespace velmira {

// A file opened to be read, with the failure the user is shown when it cannot
// be: a regular file, a pipe or a device alike.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  int Descriptor() const { return fd_; }
  ByteSource& Source() { return source_; }

 private:
  int fd_;
  FileSource source_;
};

}  // namespace velmira
