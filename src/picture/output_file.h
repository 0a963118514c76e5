#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "picture/byte_sink.h"

namespace velmira {

// A file being written that never leaves a damaged file behind. The bytes go
// to a new file beside the target, which is flushed to the disk and then
// takes the target's place in one step, with the old file's mode (and owner,
// where the process may set it); a symbolic link is followed and its target
// replaced. A device or a pipe is written in place. Where the folder allows
// no new file but the old one may be written, the old file is overwritten in
// place, but only once the disk has room for all of the new one: that needs
// the size in advance. Until Commit, nothing is replaced, and destroying an
// uncommitted OutputFile removes what it wrote.
//
// Throws EFCreateError (the full path and the system's reason) when the file
// cannot be created, and EWriteError when writing fails part-way.
class OutputFile : public ByteSink {
 public:
  // `size`: the number of bytes that will be written, where known.
  explicit OutputFile(const std::string& path, std::optional<std::uint64_t> size = std::nullopt);
  // Writes in place to an open descriptor that stays the caller's (standard
  // output); Commit flushes it to the disk where it is a file.
  static OutputFile OnDescriptor(int fd, const std::string& shownName);
  ~OutputFile() override;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;

  void Write(std::span<const std::uint8_t> bytes) override;
  void Commit();
  // Whether the bytes go straight into the file open as `fd`, so that what is
  // still to be read of it would be overwritten first.
  bool OverwritesInPlace(int fd) const;
  // The new file, open to read and write from its start, for writers that
  // move about in what they write; nullopt where the bytes go elsewhere
  // (in place, or to a descriptor). What such a writer writes is committed
  // as written through Write.
  std::optional<int> ReplacementDescriptor() const;

 private:
  enum class Way { Replace, InPlace, Descriptor };
  OutputFile() = default;
  void OpenReplacement(std::optional<std::uint64_t> size);
  void OpenInPlace(int flags, std::optional<std::uint64_t> size);
  void Abandon() noexcept;

  std::string shown_;      // as the user gave it, for messages
  std::string target_;     // the file that is finally written
  std::string temporary_;  // the new file, until it takes the target's place
  Way way_ = Way::Replace;
  int fd_ = -1;
  std::uint64_t written_ = 0;
  std::uint64_t flushStarted_ = 0;  // the disk has been asked to write what is before
  bool committed_ = false;
};

}  // namespace velmira
