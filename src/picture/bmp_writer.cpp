/*
 * Builds the bytes of a bitmap file from a picture. EncodeBmpParts() returns nothing for an empty
 * picture and the kept file for an unchanged run-length one; otherwise it pairs a fresh head with
 * a view of the stored rows, and EncodeBmp() joins the two into one vector. EncodeBmpHead() first
 * works out a Layout and the append functions then write by it, so the sizes in the Layout and the
 * bytes appended have to agree.
 */
#include "picture/bmp_writer.h"

#include <algorithm>
#include <limits>

#include "picture/bmp_bytes.h"
#include "picture/bmp_format.h"
#include "picture/picture_failures.h"

namespace velmira {
namespace {

using namespace bmp;

// The core header holds 16-bit sizes, bottom-up only, and no compression.
bool WritesCoreHeader(const BmpHeadFields& picture) {
  const BitmapFormat& format = picture.format;
  return format.coreHeader && format.coding == PixelCoding::Uncompressed && !format.topDown &&
         picture.width <= 0xFFFF && picture.height <= 0xFFFF;
}

// A red mask of 0 is written as the usual masks of the depth.
BitMasks MasksToWrite(const BitmapFormat& format) {
  if (format.masks.red != 0) return format.masks;
  return format.bitsPerPixel == 16 ? BitMasks{0xF800u, 0x07E0u, 0x001Fu}
                                   : BitMasks{0xFF0000u, 0xFF00u, 0xFFu};
}

struct Layout {
  bool core = false;
  std::uint32_t headerSize = 0;
  std::uint32_t maskBytes = 0;
  std::uint32_t tableEntries = 0;
  std::uint32_t entrySize = 0;
  std::uint32_t pixelBytes = 0;

  // Has to equal the number of bytes EncodeBmpHead() appends: 256 entries behind an info header
  // give 14 + 40 + 256 * 4 = 1078.
  std::uint32_t OffBits() const {
    return kFileHeaderSize + headerSize + maskBytes + tableEntries * entrySize;
  }
};

Layout LayoutOf(const BmpHeadFields& picture) {
  const BitmapFormat& format = picture.format;
  Layout layout;
  layout.core = WritesCoreHeader(picture);
  layout.headerSize = layout.core ? kCoreHeaderSize : kInfoHeaderSize;
  layout.maskBytes = format.coding == PixelCoding::BitFields ? kMaskBytes : 0;
  // A run-length picture's table indexed its file's pixels, not the 24-bit
  // ones it is written with.
  layout.tableEntries =
      format.coding == PixelCoding::RunLength
          ? 0
          : static_cast<std::uint32_t>(std::min(format.colourTable.size(), kLargestTable));
  // Core headers go with 3-byte table entries, info headers with 4-byte ones, whose last byte
  // AppendTable() writes as 0.
  layout.entrySize = layout.core ? 3 : 4;
  const std::uint64_t pixels = picture.pixelBytes;
  // Subtracting from the limit keeps the comparison itself from wrapping. Past this check the cast
  // below loses nothing, and the file size in EncodeBmpHead(), offset plus pixels, fits 32 bits.
  if (pixels > std::numeric_limits<std::uint32_t>::max() - std::uint64_t{layout.OffBits()}) {
    throw EWriteError();
  }
  layout.pixelBytes = static_cast<std::uint32_t>(pixels);
  return layout;
}

void AppendInfoHeader(std::vector<std::uint8_t>& out, const BmpHeadFields& picture,
                      const Layout& layout) {
  const BitmapFormat& format = picture.format;
  AppendU32(out, kInfoHeaderSize);
  AppendU32(out, static_cast<std::uint32_t>(picture.width));
  const std::int32_t height = format.topDown ? -picture.height : picture.height;
  AppendU32(out, static_cast<std::uint32_t>(height));
  AppendU16(out, 1);
  AppendU16(out, static_cast<std::uint16_t>(format.bitsPerPixel));
  // A run-length picture is marked uncompressed too, since the rows written after this header are
  // decoded ones.
  AppendU32(out, format.coding == PixelCoding::BitFields ? kBitFields : kRgb);
  AppendU32(out, layout.pixelBytes);
  AppendU32(out, static_cast<std::uint32_t>(format.xPelsPerMeter));
  AppendU32(out, static_cast<std::uint32_t>(format.yPelsPerMeter));
  AppendU32(out, layout.tableEntries);
  // Dropped to 0 after a pixel write; in the format 0 means that all colours count as important.
  AppendU32(out, picture.pixelWritten ? 0 : format.clrImportant);
  // The masks directly follow the 40 header bytes, and OffBits() counts them separately.
  if (layout.maskBytes != 0) {
    const BitMasks masks = MasksToWrite(format);
    AppendU32(out, masks.red);
    AppendU32(out, masks.green);
    AppendU32(out, masks.blue);
  }
}

// WritesCoreHeader() has limited both sizes to 0xFFFF and ruled out top-down rows, so the casts
// lose nothing and no sign is needed.
void AppendCoreHeader(std::vector<std::uint8_t>& out, const BmpHeadFields& picture) {
  AppendU32(out, kCoreHeaderSize);
  AppendU16(out, static_cast<std::uint16_t>(picture.width));
  AppendU16(out, static_cast<std::uint16_t>(picture.height));
  AppendU16(out, 1);
  AppendU16(out, static_cast<std::uint16_t>(picture.format.bitsPerPixel));
}

void AppendTable(std::vector<std::uint8_t>& out, const BitmapFormat& format, const Layout& layout) {
  for (std::uint32_t i = 0; i < layout.tableEntries; ++i) {
    const Channels c = SplitColor(format.colourTable[i]);
    out.push_back(static_cast<std::uint8_t>(c.blue));
    out.push_back(static_cast<std::uint8_t>(c.green));
    out.push_back(static_cast<std::uint8_t>(c.red));
    if (layout.entrySize == 4) out.push_back(0);
  }
}

}  // namespace

std::vector<std::uint8_t> EncodeBmpHead(const BmpHeadFields& picture) {
  const Layout layout = LayoutOf(picture);
  std::vector<std::uint8_t> out;
  out.reserve(std::size_t{layout.OffBits()});
  out.push_back('B');
  out.push_back('M');
  AppendU32(out, layout.OffBits() + layout.pixelBytes);
  AppendU16(out, 0);
  AppendU16(out, 0);
  AppendU32(out, layout.OffBits());
  if (layout.core) {
    AppendCoreHeader(out, picture);
  } else {
    AppendInfoHeader(out, picture, layout);
  }
  AppendTable(out, picture.format, layout);
  return out;
}

BmpFileParts EncodeBmpParts(const Bitmap& picture) {
  if (picture.IsEmpty()) return {};
  // The kept bytes are copied whole into head, leaving pixels empty.
  if (const auto* original = picture.RunLengthFile()) return {*original, {}};
  return {EncodeBmpHead({picture.Width(), picture.Height(), picture.Format(),
                         picture.PixelWritten(), picture.StoredRows().size()}),
          picture.StoredRows()};
}

std::vector<std::uint8_t> EncodeBmp(const Bitmap& picture) {
  BmpFileParts parts = EncodeBmpParts(picture);
  parts.head.insert(parts.head.end(), parts.pixels.begin(), parts.pixels.end());
  // parts.head is a member, not a whole local object, so without std::move it would be copied.
  return std::move(parts.head);
}

}  // namespace velmira
