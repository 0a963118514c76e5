#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmira {

// Where the bytes of a picture file come from: memory, a file, a pipe or a
// device. Readers take only as many bytes as the format says they need, so a
// source is never read to its end unless the picture reaches it.
class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Reads up to into.size() bytes; fewer only at the end of the source.
  // Throws EReadError when the system fails to read.
  virtual std::size_t Read(std::span<std::uint8_t> into) = 0;

  // The bytes left, where the source knows (memory, a regular file).
  virtual std::optional<std::uint64_t> Remaining() const = 0;

  // Passes over up to `count` bytes, as Read would; returns how many there were.
  virtual std::uint64_t Skip(std::uint64_t count);
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Read(std::span<std::uint8_t> into) override;
  std::optional<std::uint64_t> Remaining() const override { return bytes_.size(); }
  std::uint64_t Skip(std::uint64_t count) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// Reads an open file descriptor, which stays the caller's.
class FileSource : public ByteSource {
 public:
  explicit FileSource(int fd);
  std::size_t Read(std::span<std::uint8_t> into) override;
  std::optional<std::uint64_t> Remaining() const override;
  std::uint64_t Skip(std::uint64_t count) override;

 private:
  int fd_;
  std::optional<std::uint64_t> remaining_;  // for regular files
};

// Reads up to into.size() bytes of a descriptor at `offset`, leaving its
// position alone; fewer only at the end of the file. nullopt where the
// system fails to read.
std::optional<std::size_t> ReadAt(int fd, std::uint64_t offset, std::span<std::uint8_t> into);

// Reads exactly into.size() bytes, or throws EReadError at the end of the source.
void ReadExactly(ByteSource& source, std::span<std::uint8_t> into);

// Reads up to `count` bytes, appending them to `out`. The buffer grows with
// what arrives, not with what is claimed, so a short source costs little.
std::uint64_t AppendUpTo(ByteSource& source, std::uint64_t count, std::vector<std::uint8_t>& out);

}  // namespace velmira
