#pragma once

#include <cstdint>
#include <span>

#include "picture/byte_source.h"

namespace velmira {

// Where bytes go: a file being written, or a buffer in memory.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes all the bytes, or throws.
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
};

// Writes all the bytes to an open descriptor, or throws EWriteError.
void WriteFully(int fd, std::span<const std::uint8_t> bytes);

// An open descriptor, which stays the caller's.
class FileSink : public ByteSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  void Write(std::span<const std::uint8_t> bytes) override { WriteFully(fd_, bytes); }

 private:
  int fd_;
};

// Copies what is left of a source into a sink, a large block at a time.
void CopyAll(ByteSource& from, ByteSink& to);

}  // namespace velmira
