#include "picture/byte_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "picture/picture_failures.h"

namespace velmira {
namespace {

constexpr std::size_t kChunk = std::size_t{1} << 16;

}  // namespace

std::uint64_t ByteSource::Skip(std::uint64_t count) {
  std::array<std::uint8_t, 4096> scratch;
  std::uint64_t skipped = 0;
  while (skipped < count) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(scratch.size(), count - skipped));
    const std::size_t got = Read(std::span(scratch.data(), want));
    skipped += got;
    if (got < want) break;
  }
  return skipped;
}

std::size_t MemorySource::Read(std::span<std::uint8_t> into) {
  const std::size_t n = std::min(into.size(), bytes_.size());
  std::copy_n(bytes_.begin(), n, into.begin());
  bytes_ = bytes_.subspan(n);
  return n;
}

std::uint64_t MemorySource::Skip(std::uint64_t count) {
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes_.size()));
  bytes_ = bytes_.subspan(n);
  return n;
}

FileSource::FileSource(int fd) : fd_(fd) {
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at >= 0 && at <= status.st_size) {
      remaining_ = static_cast<std::uint64_t>(status.st_size - at);
    }
  }
}

std::size_t FileSource::Read(std::span<std::uint8_t> into) {
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t got = ::read(fd_, into.data() + done, into.size() - done);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw EReadError();
    }
    done += static_cast<std::size_t>(got);
  }
  if (remaining_) *remaining_ -= std::min<std::uint64_t>(*remaining_, done);
  return done;
}

std::optional<std::uint64_t> FileSource::Remaining() const {
  return remaining_;
}

std::uint64_t FileSource::Skip(std::uint64_t count) {
  if (!remaining_) return ByteSource::Skip(count);
  // A regular file is passed over by moving the offset, not by reading.
  const std::uint64_t n = std::min(count, *remaining_);
  if (::lseek(fd_, static_cast<off_t>(n), SEEK_CUR) < 0) throw EReadError();
  *remaining_ -= n;
  return n;
}

std::optional<std::size_t> ReadAt(int fd, std::uint64_t offset, std::span<std::uint8_t> into) {
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t got =
        ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void ReadExactly(ByteSource& source, std::span<std::uint8_t> into) {
  if (source.Read(into) != into.size()) throw EReadError();
}

std::uint64_t AppendUpTo(ByteSource& source, std::uint64_t count, std::vector<std::uint8_t>& out) {
  std::uint64_t appended = 0;
  while (appended < count) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, count - appended));
    const std::size_t before = out.size();
    out.resize(before + want);
    const std::size_t got = source.Read(std::span(out).subspan(before, want));
    out.resize(before + got);
    appended += got;
    if (got < want) break;
  }
  return appended;
}

}  // namespace velmira
