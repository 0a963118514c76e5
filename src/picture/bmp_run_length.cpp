#include "picture/bmp_run_length.h"

#include "picture/bmp_pixel_codec.h"

namespace velmira {
namespace {

constexpr std::uint8_t kEscape = 0;
constexpr std::uint8_t kEndOfLine = 0;
constexpr std::uint8_t kEndOfPicture = 1;
constexpr std::uint8_t kDelta = 2;

class RunLengthTarget {
 public:
  RunLengthTarget(int bitsPerPixel, int width, int height, std::int64_t stride,
                  std::span<std::uint8_t> rows)
      : bits_(bitsPerPixel), width_(width), height_(height), stride_(stride), rows_(rows) {}

  bool Done() const { return line_ >= height_; }
  // Positions are 64-bit so that long runs without line ends cannot overflow.
  void Put(std::int64_t offset, std::uint32_t index) {
    const std::int64_t x = x_ + offset;
    if (x < width_ && line_ < height_) {
      StoreStored(rows_.data() + line_ * stride_, static_cast<int>(x), bits_, index);
    }
  }
  void Advance(std::int64_t pixels) { x_ += pixels; }
  void NextLine() {
    x_ = 0;
    ++line_;
  }
  void Move(std::uint8_t right, std::uint8_t up) {
    x_ += right;
    line_ += up;
  }

 private:
  int bits_;
  std::int64_t width_;
  std::int64_t height_;
  std::int64_t stride_;
  std::span<std::uint8_t> rows_;
  std::int64_t x_ = 0;
  std::int64_t line_ = 0;
};

// Pixel k of a run: RLE8 repeats the byte, RLE4 alternates its two nibbles.
std::uint32_t RunPixel(std::uint8_t value, std::int64_t k, int bits) {
  if (bits == 8) return value;
  return k % 2 == 0 ? value >> 4 : value & 0xFu;
}

}  // namespace

void DecodeRunLength(std::span<const std::uint8_t> encoded, int bitsPerPixel, int width, int height,
                     std::int64_t stride, std::span<std::uint8_t> rows) {
  RunLengthTarget target(bitsPerPixel, width, height, stride, rows);
  const std::size_t size = encoded.size();
  std::size_t at = 0;
  while (at + 1 < size && !target.Done()) {
    const std::uint8_t first = encoded[at];
    const std::uint8_t second = encoded[at + 1];
    at += 2;
    if (first != kEscape) {
      for (std::int64_t k = 0; k < first; ++k) target.Put(k, RunPixel(second, k, bitsPerPixel));
      target.Advance(first);
    } else if (second == kEndOfLine) {
      target.NextLine();
    } else if (second == kEndOfPicture) {
      return;
    } else if (second == kDelta) {
      if (at + 1 >= size) return;
      target.Move(encoded[at], encoded[at + 1]);
      at += 2;
    } else {
      // Absolute run of `second` pixels, stored in whole bytes padded to 16 bits.
      const std::size_t dataBytes = bitsPerPixel == 8 ? second : (second + 1u) / 2u;
      for (std::int64_t k = 0; k < second; ++k) {
        const std::size_t byteAt = at + static_cast<std::size_t>(bitsPerPixel == 8 ? k : k / 2);
        if (byteAt >= size) return;
        target.Put(k, RunPixel(encoded[byteAt], k, bitsPerPixel));
      }
      target.Advance(second);
      at += dataBytes + dataBytes % 2;
    }
  }
}

}  // namespace velmira
