/*
 * Decodes run-length bitmap commands into a stream of table indices, and turns such a stream into
 * 24-bit rows. Decode() moves a position (line_, x_) by the commands, while emitted_ counts the
 * pixels already produced; before a run is put, MoveTo() fills the gap between the two with index
 * 0. Indices collect in buffer_ and go to the sink when it is full. At the end Finish() has to
 * come before TwentyFourBitRows::Flush(), as it still hands pixels on.
 */
#include "picture/bmp_run_length.h"

#include <algorithm>
#include <cstring>

namespace velmira {
namespace {

constexpr std::uint8_t kEscape = 0;
constexpr std::uint8_t kEndOfLine = 0;
constexpr std::uint8_t kEndOfPicture = 1;
constexpr std::uint8_t kDelta = 2;

// Pixel k of an RLE4 byte pair: the high nibble first.
std::uint8_t Nibble(std::uint8_t value, std::uint64_t k) {
  return k % 2 == 0 ? value >> 4 : value & 0xFu;
}

}  // namespace

RunLengthDecoder::RunLengthDecoder(int bitsPerPixel, int width, int height, IndexSink& sink)
    : bits_(bitsPerPixel),
      width_(static_cast<std::uint64_t>(width)),
      height_(static_cast<std::uint64_t>(height)),
      sink_(sink) {}

void RunLengthDecoder::Push(std::uint8_t index) {
  if (buffered_ == buffer_.size()) Flush();
  buffer_[buffered_++] = index;
}

void RunLengthDecoder::Flush() {
  sink_.Put(std::span(buffer_.data(), buffered_));
  buffered_ = 0;
}

void RunLengthDecoder::Zeros(std::uint64_t count) {
  emitted_ += count;
  while (count > 0) {
    if (buffered_ == buffer_.size()) Flush();
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer_.size() - buffered_));
    std::memset(buffer_.data() + buffered_, 0, n);
    buffered_ += n;
    count -= n;
  }
}

// Everything before (line, x) that was not handed on is index 0.
void RunLengthDecoder::MoveTo(std::uint64_t line, std::uint64_t x) {
  const std::uint64_t target = line * width_ + x;
  if (target > emitted_) Zeros(target - emitted_);
}

void RunLengthDecoder::PutRun(std::uint64_t count, std::uint8_t value) {
  if (x_ < width_ && line_ < height_) {
    MoveTo(line_, x_);
    const std::uint64_t inside = std::min(count, width_ - x_);
    for (std::uint64_t k = 0; k < inside; ++k) Push(bits_ == 8 ? value : Nibble(value, k));
    emitted_ += inside;
  }
  // Counts the pixels cut off too, so later runs on this line stay outside: at width 5, a run of 4
  // from x 3 puts 2 pixels and leaves x_ at 7.
  x_ += count;
}

void RunLengthDecoder::PutAbsolute(std::span<const std::uint8_t> bytes, std::uint64_t count) {
  if (x_ < width_ && line_ < height_) {
    MoveTo(line_, x_);
    const std::uint64_t inside = std::min(count, width_ - x_);
    for (std::uint64_t k = 0; k < inside; ++k) {
      Push(bits_ == 8 ? bytes[k] : Nibble(bytes[k / 2], k));
    }
    emitted_ += inside;
  }
  x_ += count;
}

std::size_t RunLengthDecoder::Decode(std::span<const std::uint8_t> data, bool last) {
  std::size_t at = 0;
  // A command takes at least two bytes, so a single byte left over ends the loop.
  while (!finished_ && line_ < height_ && at + 1 < data.size()) {
    const std::uint8_t first = data[at];
    const std::uint8_t second = data[at + 1];
    if (first != kEscape) {
      PutRun(first, second);
      at += 2;
    } else if (second == kEndOfLine) {
      x_ = 0;
      ++line_;
      at += 2;
    } else if (second == kEndOfPicture) {
      finished_ = true;
      at += 2;
    } else if (second == kDelta) {
      if (at + 3 >= data.size()) {
        if (!last) return at;
        finished_ = true;  // the data ends inside the delta
        return data.size();
      }
      x_ += data[at + 2];
      line_ += data[at + 3];
      at += 4;
    } else {
      // Absolute run of `second` pixels, stored in whole bytes padded to 16 bits.
      const std::size_t dataBytes = bits_ == 8 ? second : (second + 1u) / 2u;
      // Five RLE4 pixels take 3 data bytes and 1 of padding, so 6 bytes with the command.
      const std::size_t whole = 2 + dataBytes + dataBytes % 2;
      if (at + whole > data.size()) {
        if (!last) return at;
        // The data ends inside the run: the pixels it holds are decoded.
        const std::size_t held = data.size() - at - 2;
        const std::uint64_t pixels = bits_ == 8 ? held : std::uint64_t{held} * 2;
        // Of five RLE4 pixels, 2 held bytes give 4; with just the padding missing, 3 bytes could
        // give 6 and the minimum keeps it at 5.
        PutAbsolute(data.subspan(at + 2), std::min<std::uint64_t>(second, pixels));
        finished_ = true;
        return data.size();
      }
      PutAbsolute(data.subspan(at + 2, dataBytes), second);
      at += whole;
    }
  }
  if (line_ >= height_) finished_ = true;
  if (last && !finished_) {
    finished_ = true;
    return data.size();
  }
  return at;
}

void RunLengthDecoder::Finish() {
  finished_ = true;
  MoveTo(height_, 0);
  Flush();
}

TwentyFourBitRows::TwentyFourBitRows(int width, const Colours& colours, ByteSink& out)
    : width_(static_cast<std::uint64_t>(width)),
      padding_(static_cast<int>((4 - (width_ * 3) % 4) % 4)),
      colours_(colours),
      out_(out) {}

TwentyFourBitRows::~TwentyFourBitRows() = default;

void TwentyFourBitRows::Put(std::span<const std::uint8_t> indices) {
  for (const std::uint8_t index : indices) {
    // Room for one colour and up to 3 padding bytes, so the padding loop below needs no check of
    // its own.
    if (buffered_ + 6 > buffer_.size()) Flush();
    std::memcpy(buffer_.data() + buffered_, colours_[index].data(), 3);
    buffered_ += 3;
    if (++column_ == width_) {
      column_ = 0;
      for (int p = 0; p < padding_; ++p) buffer_[buffered_++] = 0;
    }
  }
}

void TwentyFourBitRows::Flush() {
  out_.Write(std::span(buffer_.data(), buffered_));
  buffered_ = 0;
}

}  // namespace velmira
