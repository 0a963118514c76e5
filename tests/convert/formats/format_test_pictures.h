#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "colour/failure.h"
#include "convert/convert_messages.h"
#include "convert/formats/format_failures.h"
#include "convert/formats/picture_format.h"
#include "convert/formats/picture_metadata.h"
#include "convert/formats/row_picture.h"
#include "picture/byte_sink.h"

namespace velmira::test {

// 256 x 3 pixels in which every channel takes every value in every row.
RowPictureShape EveryValueShape(bool alpha);
std::vector<std::uint8_t> EveryValuePixels(bool alpha);

// A profile-shaped block of bytes and an EXIF block (big-endian, with an
// orientation of 6 and one more entry) for metadata to carry.
std::vector<std::uint8_t> SomeProfile();
std::vector<std::uint8_t> SomeExif();

// A picture as a reader gives it.
struct ReadPicture {
  RowPictureShape shape;
  PictureMetadata metadata;
  std::vector<std::uint8_t> pixels;
};
ReadPicture ReadWhole(RowReader& reader);

void WriteWhole(RowWriter& writer, const RowPictureShape& shape,
                std::span<const std::uint8_t> pixels);

class MemorySink : public ByteSink {
 public:
  void Write(std::span<const std::uint8_t> bytes) override;
  std::vector<std::uint8_t> bytes;
};

// Takes `room` bytes, then throws EWriteError.
class FullSink : public ByteSink {
 public:
  explicit FullSink(std::size_t room) : room_(room) {}
  void Write(std::span<const std::uint8_t> bytes) override;

 private:
  std::size_t room_;
};

// A file with no name, open for reading and writing, closed when this goes.
class MemoryFile {
 public:
  MemoryFile();
  explicit MemoryFile(std::span<const std::uint8_t> bytes);
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  int Fd() const { return fd_; }
  std::vector<std::uint8_t> Bytes() const;

 private:
  int fd_;
};

// The message of the failure of kind `Kind` that `action` throws; a test
// failure when it throws nothing or something else.
template <typename Kind, typename Action>
std::string MessageOfFailure(Action&& action) {
  try {
    action();
  } catch (const Kind& failure) {
    return failure.what();
  } catch (const std::exception& other) {
    ADD_FAILURE() << "another failure: " << other.what();
    return {};
  }
  ADD_FAILURE() << "nothing thrown";
  return {};
}

// The message of a picture refused for `reason`.
std::string Unconvertible(std::string_view reason);

// Reading each of `files` with `read` fails as an invalid file of `format`.
template <typename Read>
void ExpectEachInvalid(PictureFormat format, const std::vector<std::vector<std::uint8_t>>& files,
                       Read&& read) {
  const std::string prefix = FillIn(convert_messages::kInvalidPicture, {NameOf(format), ""});
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string message = MessageOfFailure<EInvalidPicture>([&] { read(files[i]); });
    EXPECT_EQ(message.rfind(prefix, 0), 0u) << "file " << i << ": " << message;
  }
}

}  // namespace velmira::test
