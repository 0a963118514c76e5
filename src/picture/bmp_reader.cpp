#include "picture/bmp_reader.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "picture/bmp_bytes.h"
#include "picture/bmp_failures.h"
#include "picture/bmp_format.h"
#include "picture/bmp_run_length.h"

namespace velmira {
namespace {

using namespace bmp;

// Shorter headers (the 16- to 39-byte forms of OS/2 2.x files) are read as
// far as they go, the missing fields counted as 0.
constexpr std::uint32_t kShortestInfoHeader = 16;
// From this size on the masks are part of the header, at offset 40.
constexpr std::uint32_t kHeaderWithMasks = 52;

struct PictureHeader {
  std::uint32_t size = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;  // negative: top-down
  std::uint16_t planes = 0;
  std::uint16_t bitsPerPixel = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t sizeImage = 0;
  std::int32_t xPelsPerMeter = 0;
  std::int32_t yPelsPerMeter = 0;
  std::uint32_t clrUsed = 0;
  std::uint32_t clrImportant = 0;
  BitMasks masks;  // the header's own, when it holds them

  bool IsCore() const { return size == kCoreHeaderSize; }
  bool MasksFollow() const { return compression == kBitFields && size < kHeaderWithMasks; }
};

void RequireBytes(std::span<const std::uint8_t> bytes, std::uint64_t end) {
  if (bytes.size() < end) throw EReadError();
}

PictureHeader ReadCoreHeader(std::span<const std::uint8_t> bytes) {
  RequireBytes(bytes, kFileHeaderSize + kCoreHeaderSize);
  PictureHeader header;
  header.size = kCoreHeaderSize;
  header.width = LoadU16(bytes, 18);
  header.height = LoadU16(bytes, 20);
  header.planes = LoadU16(bytes, 22);
  header.bitsPerPixel = LoadU16(bytes, 24);
  return header;
}

PictureHeader ReadInfoHeader(std::span<const std::uint8_t> bytes, std::uint32_t size) {
  RequireBytes(bytes, std::uint64_t{kFileHeaderSize} + size);
  // Only the first 52 bytes hold fields this reader uses; a shorter header
  // leaves the rest 0.
  std::array<std::uint8_t, kHeaderWithMasks> fields{};
  std::copy_n(bytes.begin() + kFileHeaderSize, std::min(size, kHeaderWithMasks), fields.begin());
  const std::span<const std::uint8_t> f(fields);
  PictureHeader header;
  header.size = size;
  header.width = LoadI32(f, 4);
  header.height = LoadI32(f, 8);
  header.planes = LoadU16(f, 12);
  header.bitsPerPixel = LoadU16(f, 14);
  header.compression = LoadU32(f, 16);
  header.sizeImage = LoadU32(f, 20);
  header.xPelsPerMeter = LoadI32(f, 24);
  header.yPelsPerMeter = LoadI32(f, 28);
  header.clrUsed = LoadU32(f, 32);
  header.clrImportant = LoadU32(f, 36);
  header.masks = {LoadU32(f, 40), LoadU32(f, 44), LoadU32(f, 48)};
  return header;
}

// Header sizes: 12 is the core header; 16 and above an info header of that
// size (40, 108 and 124 and the less common 52, 56 and 64 among them); any
// other size cannot hold the fields and is refused.
PictureHeader ReadPictureHeader(std::span<const std::uint8_t> bytes) {
  RequireBytes(bytes, kFileHeaderSize + 4);
  const std::uint32_t size = LoadU32(bytes, kFileHeaderSize);
  if (size == kCoreHeaderSize) return ReadCoreHeader(bytes);
  if (size < kShortestInfoHeader) throw EInvalidGraphic();
  if (size > bytes.size()) throw EReadError();
  return ReadInfoHeader(bytes, size);
}

bool IsKnownDepth(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

PixelCoding CodingOf(const PictureHeader& header) {
  const int bits = header.bitsPerPixel;
  switch (header.compression) {
    case kRgb:
      return PixelCoding::Uncompressed;
    case kRle8:
    case kRle4:
      // Run-length data is bottom-up only.
      if (bits == (header.compression == kRle8 ? 8 : 4) && header.height > 0) {
        return PixelCoding::RunLength;
      }
      break;
    case kBitFields:
      if (bits == 16 || bits == 32) return PixelCoding::BitFields;
      break;
  }
  throw EInvalidGraphic();
}

void CheckSize(const PictureHeader& header, std::int64_t largestPixelData) {
  const std::int64_t height = header.height < 0 ? -header.height : header.height;
  if (header.width <= 0 || height == 0 || height > std::numeric_limits<std::int32_t>::max()) {
    throw EInvalidGraphic();
  }
  // The stride of a row 2^31 - 1 pixels wide fits in 64 bits; the product
  // with the height might not, so the limit is divided instead.
  const std::int64_t stride = RowStrideFor(static_cast<int>(header.width), header.bitsPerPixel);
  if (stride > largestPixelData / height) throw EInvalidGraphic();
}

// A red mask of 0 stands for the usual masks of the depth (as the writer
// writes them); otherwise each mask must be one run of bits within the pixel.
BitMasks EffectiveMasks(BitMasks masks, int bits) {
  if (masks.red == 0) {
    return bits == 16 ? BitMasks{0xF800u, 0x07E0u, 0x001Fu} : BitMasks{0xFF0000u, 0xFF00u, 0xFFu};
  }
  const std::uint64_t beyond = bits == 16 ? ~std::uint64_t{0xFFFF} : ~std::uint64_t{0xFFFFFFFF};
  for (const std::uint32_t mask : {masks.red, masks.green, masks.blue}) {
    if (!IsContiguousMask(mask) || (mask & beyond) != 0) throw EInvalidGraphic();
  }
  return masks;
}

std::uint64_t TableEntries(const PictureHeader& header) {
  const bool paletted = header.bitsPerPixel <= 8;
  if (header.IsCore() || header.clrUsed == 0) {
    return paletted ? std::uint64_t{1} << header.bitsPerPixel : 0;
  }
  return header.clrUsed;
}

// Entries beyond 256 are skipped: no index of an 8-bit pixel reaches them.
std::vector<ColorWord> ReadTable(std::span<const std::uint8_t> bytes, std::uint64_t start,
                                 std::uint64_t entries, std::uint64_t entrySize) {
  RequireBytes(bytes, start + entries * entrySize);
  std::vector<ColorWord> table(std::min<std::uint64_t>(entries, kLargestTable));
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::size_t at = start + i * entrySize;
    table[i] = PackColor(bytes[at + 2], bytes[at + 1], bytes[at]);
  }
  return table;
}

}  // namespace

Bitmap ReadBmp(std::span<const std::uint8_t> bytes) {
  return ReadBmp(bytes, kLargestPixelData);
}

Bitmap ReadBmp(std::span<const std::uint8_t> bytes, std::int64_t largestPixelData) {
  if (bytes.empty()) return Bitmap();
  RequireBytes(bytes, kFileHeaderSize);
  if (bytes[0] != 'B' || bytes[1] != 'M') throw EInvalidGraphic();
  const std::uint32_t offBits = LoadU32(bytes, 10);
  const PictureHeader header = ReadPictureHeader(bytes);

  if (header.planes != 1 || !IsKnownDepth(header.bitsPerPixel)) throw EInvalidGraphic();
  BitmapFormat format;
  format.bitsPerPixel = header.bitsPerPixel;
  format.coding = CodingOf(header);
  CheckSize(header, largestPixelData);

  std::uint64_t position = std::uint64_t{kFileHeaderSize} + header.size;
  BitMasks masks = header.masks;
  if (header.MasksFollow()) {
    RequireBytes(bytes, position + kMaskBytes);
    masks = {LoadU32(bytes, position), LoadU32(bytes, position + 4), LoadU32(bytes, position + 8)};
    position += kMaskBytes;
  }
  if (format.coding == PixelCoding::BitFields) {
    format.masks = EffectiveMasks(masks, format.bitsPerPixel);
  }

  const std::uint64_t entries = TableEntries(header);
  const std::uint64_t entrySize = header.IsCore() ? 3 : 4;
  format.colourTable = ReadTable(bytes, position, entries, entrySize);
  position += entries * entrySize;

  // bfOffBits is honoured when it points past the table and into the file;
  // otherwise (0, inside the headers, past the end) the pixels follow the table.
  if (offBits > position && offBits <= bytes.size()) position = offBits;

  const int width = static_cast<int>(header.width);
  const int height = static_cast<int>(header.height < 0 ? -header.height : header.height);
  const std::int64_t stride = RowStrideFor(width, format.bitsPerPixel);
  const auto pixelBytes = static_cast<std::uint64_t>(stride * height);
  const std::uint64_t expected = format.coding == PixelCoding::RunLength && header.sizeImage != 0
                                     ? header.sizeImage
                                     : pixelBytes;
  const std::uint64_t available = std::min<std::uint64_t>(expected, bytes.size() - position);
  const auto pixels = bytes.subspan(position, available);

  format.topDown = header.height < 0;
  format.coreHeader = header.IsCore();
  format.xPelsPerMeter = header.xPelsPerMeter;
  format.yPelsPerMeter = header.yPelsPerMeter;
  format.clrUsed = header.clrUsed;
  format.clrImportant = header.clrImportant;

  if (format.coding == PixelCoding::RunLength) {
    PixelRows rows(pixelBytes, 0);
    DecodeRunLength(pixels, format.bitsPerPixel, width, height, stride, rows);
    auto file = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    return Bitmap(width, height, std::move(format), std::move(rows), std::move(file));
  }
  // Pixels a cut-short array does not supply are stored as 0 bits: black, or
  // the first table colour in paletted pictures.
  PixelRows rows(pixelBytes);
  std::copy(pixels.begin(), pixels.end(), rows.begin());
  std::fill(rows.begin() + static_cast<std::ptrdiff_t>(pixels.size()), rows.end(), 0);
  return Bitmap(width, height, std::move(format), std::move(rows), nullptr);
}

}  // namespace velmira
