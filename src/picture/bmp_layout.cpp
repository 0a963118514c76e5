// BMP files come with one of several picture headers, told apart by their
// size: the 12-byte core header of the first OS/2 and Windows versions
// (16-bit sizes, 3-byte table entries), the 40-byte info header (signed
// sizes, compression, resolution, table length), the 16- to 64-byte headers
// of OS/2 2.x, and the 52-, 56-, 108- and 124-byte info headers that add
// bit masks, an alpha mask, colour spaces and profiles. This reader takes the
// core header and any info header of 16 bytes or more, reading the fields of
// the first 56 bytes (a shorter header leaves the rest 0); the later fields
// only describe colour handling that the conversions do not use. It takes
// 1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed, bit fields at 16 and
// 32 bits, and run-length data at 4 and 8 bits; anything else (JPEG or PNG
// data inside a BMP file, 2 or 64 bits per pixel, Huffman coding) is refused.
#include "picture/bmp_layout.h"

#include <algorithm>
#include <array>
#include <limits>

#include "picture/bmp_bytes.h"
#include "picture/bmp_format.h"
#include "picture/picture_failures.h"

namespace velmira {
namespace {

using namespace bmp;

// Shorter headers (the 16- to 39-byte forms of OS/2 2.x files) are read as
// far as they go, the missing fields counted as 0.
constexpr std::uint32_t kShortestInfoHeader = 16;
// From this size on the masks are part of the header, at offset 40, and
// from the next the alpha mask, at 52.
constexpr std::uint32_t kHeaderWithMasks = 52;
constexpr std::uint32_t kHeaderWithAlpha = 56;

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
  std::uint32_t alphaMask = 0;

  bool IsCore() const { return size == kCoreHeaderSize; }
  bool MasksFollow() const { return compression == kBitFields && size < kHeaderWithMasks; }
};

// Reads the leading bytes of the file, keeping each in `leading`.
class LeadingReader {
 public:
  LeadingReader(ByteSource& source, std::vector<std::uint8_t>& leading)
      : source_(source), leading_(leading) {}

  // Exactly `count` more bytes, or EReadError.
  std::span<const std::uint8_t> Take(std::size_t count) {
    RequireAvailable(count);
    const std::size_t start = leading_.size();
    if (AppendUpTo(source_, count, leading_) != count) throw EReadError();
    return std::span<const std::uint8_t>(leading_).subspan(start, count);
  }

  // Up to `count` more bytes; how many there were.
  std::uint64_t TakeUpTo(std::uint64_t count) { return AppendUpTo(source_, count, leading_); }

  // A claim on more bytes than the source holds fails before any is read;
  // one on more than the limit fails where the source cannot tell.
  void RequireAvailable(std::uint64_t count) const {
    const std::optional<std::uint64_t> remaining = source_.Remaining();
    if (remaining && count > *remaining) throw EReadError();
    if (leading_.size() + count > static_cast<std::uint64_t>(kLargestPixelData)) {
      throw EInvalidGraphic();
    }
  }

  std::optional<std::uint64_t> Remaining() const { return source_.Remaining(); }
  std::uint64_t Position() const { return leading_.size(); }

 private:
  ByteSource& source_;
  std::vector<std::uint8_t>& leading_;
};

PictureHeader ReadCoreHeader(LeadingReader& in) {
  const auto f = in.Take(kCoreHeaderSize - 4);
  PictureHeader header;
  header.size = kCoreHeaderSize;
  header.width = LoadU16(f, 0);
  header.height = LoadU16(f, 2);
  header.planes = LoadU16(f, 4);
  header.bitsPerPixel = LoadU16(f, 6);
  return header;
}

PictureHeader ReadInfoHeader(LeadingReader& in, std::uint32_t size) {
  in.RequireAvailable(size - 4);
  // Only the first 56 bytes hold fields this reader uses; a shorter header
  // leaves the rest 0, and a longer one is passed over.
  std::array<std::uint8_t, kHeaderWithAlpha> fields{};
  const std::uint32_t used = std::min(size, kHeaderWithAlpha);
  const auto taken = in.Take(used - 4);
  std::copy(taken.begin(), taken.end(), fields.begin() + 4);
  if (in.TakeUpTo(size - used) != size - used) throw EReadError();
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
  header.alphaMask = LoadU32(f, 52);
  return header;
}

// Header sizes: 12 is the core header; 16 and above an info header of that
// size; any other size cannot hold the fields and is refused.
PictureHeader ReadPictureHeader(LeadingReader& in) {
  const std::uint32_t size = LoadU32(in.Take(4), 0);
  if (size == kCoreHeaderSize) return ReadCoreHeader(in);
  if (size < kShortestInfoHeader) throw EInvalidGraphic();
  return ReadInfoHeader(in, size);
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

// Entries beyond 256 are passed over: no index of an 8-bit pixel reaches them.
std::vector<ColorWord> ReadTable(LeadingReader& in, std::uint64_t entries,
                                 std::uint64_t entrySize) {
  in.RequireAvailable(entries * entrySize);
  const std::size_t kept =
      static_cast<std::size_t>(std::min<std::uint64_t>(entries, kLargestTable));
  const auto bytes = in.Take(kept * entrySize);
  std::vector<ColorWord> table(kept);
  for (std::size_t i = 0; i < kept; ++i) {
    const std::size_t at = i * entrySize;
    table[i] = PackColor(bytes[at + 2], bytes[at + 1], bytes[at]);
  }
  const std::uint64_t rest = (entries - kept) * entrySize;
  if (in.TakeUpTo(rest) != rest) throw EReadError();
  return table;
}

// bfOffBits is honoured when it points past the table and into the file;
// otherwise (0, inside the headers, past the end) the pixels follow the
// table. Where the source cannot tell its length, the gap is read: if the
// file ends inside it, what was read is the pixel array.
void SkipGap(LeadingReader& in, std::uint32_t offBits, BmpLayout& layout) {
  if (offBits <= in.Position()) return;
  const std::uint64_t gap = offBits - in.Position();
  if (const std::optional<std::uint64_t> remaining = in.Remaining()) {
    if (gap <= *remaining) in.Take(static_cast<std::size_t>(gap));
    return;
  }
  if (in.Position() + gap > static_cast<std::uint64_t>(kLargestPixelData)) throw EInvalidGraphic();
  const std::uint64_t got = in.TakeUpTo(gap);
  if (got < gap) layout.arrayBytesInLeading = static_cast<std::size_t>(got);
}

void CheckSize(const PictureHeader& header, std::int64_t heldStride, std::int64_t largestHeld) {
  const std::int64_t height = header.height < 0 ? -header.height : header.height;
  if (header.width <= 0 || height == 0 || height > std::numeric_limits<std::int32_t>::max()) {
    throw EInvalidGraphic();
  }
  // The stride of a row 2^31 - 1 pixels wide fits in 64 bits; the product
  // with the height might not, so the limit is divided instead.
  if (heldStride > largestHeld / height) throw EInvalidGraphic();
}

}  // namespace

std::int64_t BmpLayout::HeldRowStride() const {
  return RowStrideFor(width, IsRunLength() ? 24 : format.bitsPerPixel);
}

BmpLayout ReadBmpLayout(ByteSource& source, std::int64_t largestHeldPixels) {
  BmpLayout layout;
  LeadingReader in(source, layout.leading);
  if (in.TakeUpTo(kFileHeaderSize) == 0) return layout;  // an empty file
  if (layout.leading.size() < kFileHeaderSize) throw EReadError();
  if (layout.leading[0] != 'B' || layout.leading[1] != 'M') throw EInvalidGraphic();
  const std::uint32_t offBits = LoadU32(layout.leading, 10);
  const PictureHeader header = ReadPictureHeader(in);

  if (header.planes != 1 || !IsKnownDepth(header.bitsPerPixel)) throw EInvalidGraphic();
  BitmapFormat& format = layout.format;
  format.bitsPerPixel = header.bitsPerPixel;
  format.coding = CodingOf(header);
  const int heldBits = format.coding == PixelCoding::RunLength ? 24 : format.bitsPerPixel;
  CheckSize(
      header,
      RowStrideFor(static_cast<int>(std::min<std::int64_t>(header.width, INT32_MAX)), heldBits),
      largestHeldPixels);

  BitMasks masks = header.masks;
  if (header.MasksFollow()) {
    const auto bytes = in.Take(kMaskBytes);
    masks = {LoadU32(bytes, 0), LoadU32(bytes, 4), LoadU32(bytes, 8)};
  }
  if (format.coding == PixelCoding::BitFields) {
    format.masks = EffectiveMasks(masks, format.bitsPerPixel);
  }
  if (header.size >= kHeaderWithAlpha) layout.alphaMask = header.alphaMask;

  format.colourTable = ReadTable(in, TableEntries(header), header.IsCore() ? 3 : 4);
  SkipGap(in, offBits, layout);

  layout.width = static_cast<int>(header.width);
  layout.height = static_cast<int>(header.height < 0 ? -header.height : header.height);
  layout.stride = RowStrideFor(layout.width, format.bitsPerPixel);
  const auto rows =
      static_cast<std::uint64_t>(layout.stride) * static_cast<std::uint64_t>(layout.height);
  layout.arrayBytes =
      format.coding == PixelCoding::RunLength && header.sizeImage != 0 ? header.sizeImage : rows;
  format.topDown = header.height < 0;
  format.coreHeader = header.IsCore();
  format.xPelsPerMeter = header.xPelsPerMeter;
  format.yPelsPerMeter = header.yPelsPerMeter;
  format.clrUsed = header.clrUsed;
  format.clrImportant = header.clrImportant;
  return layout;
}

PixelArraySource::PixelArraySource(const BmpLayout& layout, ByteSource& rest)
    : prefix_(std::span<const std::uint8_t>(layout.leading).last(layout.arrayBytesInLeading)),
      rest_(rest),
      left_(layout.arrayBytes) {}

std::size_t PixelArraySource::Read(std::span<std::uint8_t> into) {
  into = into.first(static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), left_)));
  const std::size_t fromPrefix = std::min(into.size(), prefix_.size());
  std::copy_n(prefix_.begin(), fromPrefix, into.begin());
  prefix_ = prefix_.subspan(fromPrefix);
  std::size_t got = fromPrefix;
  if (got < into.size() && prefix_.empty()) got += rest_.Read(into.subspan(got));
  left_ -= got;
  return got;
}

std::optional<std::uint64_t> PixelArraySource::Remaining() const {
  const std::optional<std::uint64_t> rest = rest_.Remaining();
  if (!rest) return std::nullopt;
  return std::min<std::uint64_t>(left_, prefix_.size() + *rest);
}

}  // namespace velmira
