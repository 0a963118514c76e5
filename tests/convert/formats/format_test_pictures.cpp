#include "format_test_pictures.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "colour/failure.h"
#include "convert/convert_messages.h"
#include "picture/picture_failures.h"

namespace velmira::test {

RowPictureShape EveryValueShape(bool alpha) {
  return {256, 3, alpha};
}

std::vector<std::uint8_t> EveryValuePixels(bool alpha) {
  const RowPictureShape shape = EveryValueShape(alpha);
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < shape.height; ++y) {
    for (int x = 0; x < shape.width; ++x) {
      for (int c = 0; c < 3; ++c) pixels.push_back(static_cast<std::uint8_t>(x + 85 * c + 37 * y));
      if (alpha) pixels.push_back(static_cast<std::uint8_t>(255 - x + 11 * y));
    }
  }
  return pixels;
}

std::vector<std::uint8_t> SomeProfile() {
  std::vector<std::uint8_t> profile(560);
  for (std::size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<std::uint8_t>(i * 7);
  profile[0] = 0;
  profile[1] = 0;
  profile[2] = 0x02;
  profile[3] = 0x30;  // its size, 560
  profile[36] = 'a';
  profile[37] = 'c';
  profile[38] = 's';
  profile[39] = 'p';
  return profile;
}

std::vector<std::uint8_t> SomeExif() {
  return {'M',  'M',  0, 42, 0, 0, 0, 8,                    // header, first directory at 8
          0,    2,                                          // two entries
          0x01, 0x0F, 0, 2,  0, 0, 0, 4, 'V', 'e', 'l', 0,  // Make, ASCII, in place
          0x01, 0x12, 0, 3,  0, 0, 0, 1, 0,   6,   0,   0,  // Orientation 6
          0,    0,    0, 0};                                // no further directory
}

ReadPicture ReadWhole(RowReader& reader) {
  ReadPicture picture{reader.Shape(), reader.Metadata(), {}};
  std::vector<std::uint8_t> row(picture.shape.RowBytes());
  for (int y = 0; y < picture.shape.height; ++y) {
    reader.ReadRow(row);
    picture.pixels.insert(picture.pixels.end(), row.begin(), row.end());
  }
  return picture;
}

void WriteWhole(RowWriter& writer, const RowPictureShape& shape,
                std::span<const std::uint8_t> pixels) {
  for (int y = 0; y < shape.height; ++y) {
    writer.WriteRow(
        pixels.subspan(static_cast<std::size_t>(y) * shape.RowBytes(), shape.RowBytes()));
  }
  writer.Finish();
}

void MemorySink::Write(std::span<const std::uint8_t> more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
}

void FullSink::Write(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > room_) throw EWriteError();
  room_ -= bytes.size();
}

MemoryFile::MemoryFile() : fd_(memfd_create("format-test", 0)) {
  if (fd_ < 0) throw std::runtime_error("memfd_create failed");
}

MemoryFile::MemoryFile(std::span<const std::uint8_t> bytes) : MemoryFile() {
  if (write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("write failed");
  }
}

MemoryFile::~MemoryFile() {
  close(fd_);
}

std::vector<std::uint8_t> MemoryFile::Bytes() const {
  struct stat status {};
  fstat(fd_, &status);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
  if (pread(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("pread failed");
  }
  return bytes;
}

std::string Unconvertible(std::string_view reason) {
  return FillIn(convert_messages::kCannotConvert, {reason});
}

}  // namespace velmira::test
