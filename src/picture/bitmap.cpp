#include "picture/bitmap.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "picture/bmp_pixel_codec.h"
#include "picture/bmp_row_mapping.h"

namespace velmira {

struct Bitmap::Data {
  int width = 0;
  int height = 0;
  BitmapFormat format;
  PixelChannels channels;
  std::int64_t stride = 0;
  PixelRows rows;
  // Rows held elsewhere for the whole run, read-only: used in place of
  // `rows` until the first write.
  const std::uint8_t* constantRows = nullptr;
  std::shared_ptr<const std::vector<std::uint8_t>> runLengthFile;
  bool pixelWritten = false;

  PixelCodec Codec() const { return PixelCodec(format.bitsPerPixel, channels, format.colourTable); }
  const std::uint8_t* Rows() const { return constantRows != nullptr ? constantRows : rows.data(); }
  std::size_t RowBytes() const { return static_cast<std::size_t>(stride * height); }
};

namespace {

// Below this many pixels a second thread costs more than it saves.
constexpr std::int64_t kPixelsWorthAThread = std::int64_t{1} << 16;

bool IsValidFormat(const BitmapFormat& format) {
  const int bits = format.bitsPerPixel;
  const bool knownBits =
      bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  if (!knownBits || format.colourTable.size() > 256) return false;
  switch (format.coding) {
    case PixelCoding::Uncompressed:
      return true;
    case PixelCoding::BitFields:
      return (bits == 16 || bits == 32) && IsContiguousMask(format.masks.red) &&
             IsContiguousMask(format.masks.green) && IsContiguousMask(format.masks.blue);
    case PixelCoding::RunLength:
      return bits == 24;  // held decoded
  }
  return false;
}

// Runs f(firstRow, endRow) over [0, rows), on both cores when the work is
// big and a second thread may start.
template <class F>
void ForRowRanges(int rows, std::int64_t pixels, F f) {
  if (pixels < kPixelsWorthAThread || rows < 2 || std::thread::hardware_concurrency() < 2) {
    f(0, rows);
    return;
  }
  const int middle = rows / 2;
  // A plain thread joined by hand: emscripten's library has no jthread.
  std::thread helper;
  try {
    helper = std::thread(f, 0, middle);
  } catch (const std::system_error&) {
    f(0, middle);  // no second thread may start: this one does it all
  }
  try {
    f(middle, rows);
  } catch (...) {
    if (helper.joinable()) helper.join();
    throw;
  }
  if (helper.joinable()) helper.join();
}

// The stride of rows of the given size and format, the rows' bytes checked;
// a picture with no width or no height is 0 x 0.
std::int64_t CheckedStride(int& width, int& height, const BitmapFormat& format,
                           std::uint64_t rowBytes) {
  if (width < 0 || height < 0 || !IsValidFormat(format)) {
    throw std::invalid_argument("Bitmap: unsupported size or format");
  }
  if (width == 0 || height == 0) width = height = 0;
  const std::int64_t stride = RowStrideFor(width, format.bitsPerPixel);
  if (static_cast<std::int64_t>(rowBytes) != stride * height) {
    throw std::invalid_argument("Bitmap: stored rows do not match the size");
  }
  return stride;
}

PixelRows ZeroRows(int width, int height, int bitsPerPixel) {
  if (width <= 0 || height <= 0) return {};
  return PixelRows(static_cast<std::size_t>(RowStrideFor(width, bitsPerPixel) * height), 0);
}

}  // namespace

PixelChannels ChannelsOf(const BitmapFormat& format) {
  if (format.bitsPerPixel <= 8) return {};
  if (format.coding == PixelCoding::BitFields) {
    return {ChannelMask(format.masks.red), ChannelMask(format.masks.green),
            ChannelMask(format.masks.blue)};
  }
  if (format.bitsPerPixel == 16) {
    return {ChannelMask(0x7C00u), ChannelMask(0x03E0u), ChannelMask(0x001Fu)};
  }
  return {ChannelMask(0xFF0000u), ChannelMask(0xFF00u), ChannelMask(0xFFu)};
}

std::int64_t RowStrideFor(int width, int bitsPerPixel) {
  const std::int64_t bits = std::int64_t{width} * bitsPerPixel;
  return (bits + 31) / 32 * 4;
}

Bitmap::Bitmap() : data_(std::make_shared<Data>()) {}

Bitmap::Bitmap(int width, int height, BitmapFormat format)
    : Bitmap(width, height, format, ZeroRows(width, height, format.bitsPerPixel), nullptr) {}

Bitmap::Bitmap(int width, int height, BitmapFormat format, PixelRows storedRows,
               std::shared_ptr<const std::vector<std::uint8_t>> runLengthFile)
    : data_(std::make_shared<Data>()) {
  const std::int64_t stride = CheckedStride(width, height, format, storedRows.size());
  Data& data = *data_;
  data.width = width;
  data.height = height;
  data.channels = ChannelsOf(format);
  data.format = std::move(format);
  data.stride = stride;
  data.rows = std::move(storedRows);
  data.runLengthFile = std::move(runLengthFile);
}

Bitmap Bitmap::OverConstantRows(int width, int height, BitmapFormat format,
                                std::span<const std::uint8_t> storedRows) {
  Bitmap picture;
  Data& data = *picture.data_;
  data.stride = CheckedStride(width, height, format, storedRows.size());
  data.width = width;
  data.height = height;
  data.channels = ChannelsOf(format);
  data.format = std::move(format);
  data.constantRows = storedRows.data();
  return picture;
}

int Bitmap::Width() const {
  return data_->width;
}
int Bitmap::Height() const {
  return data_->height;
}
bool Bitmap::IsEmpty() const {
  return data_->width == 0 || data_->height == 0;
}
int Bitmap::BitsPerPixel() const {
  return data_->format.bitsPerPixel;
}
const BitmapFormat& Bitmap::Format() const {
  return data_->format;
}
std::int64_t Bitmap::RowStride() const {
  return data_->stride;
}
std::span<const std::uint8_t> Bitmap::StoredRows() const {
  return {data_->Rows(), data_->RowBytes()};
}
bool Bitmap::PixelWritten() const {
  return data_->pixelWritten;
}

const std::vector<std::uint8_t>* Bitmap::RunLengthFile() const {
  return data_->pixelWritten ? nullptr : data_->runLengthFile.get();
}

Bitmap::Data& Bitmap::Writable() {
  if (data_.use_count() > 1) data_ = std::make_shared<Data>(*data_);
  Data& data = *data_;
  if (data.constantRows != nullptr) {
    data.rows.assign(data.constantRows, data.constantRows + data.RowBytes());
    data.constantRows = nullptr;
  }
  return data;
}

void Bitmap::MarkWritten(Data& data) {
  data.pixelWritten = true;
  data.runLengthFile.reset();
}

const std::uint8_t* Bitmap::DisplayRow(int y) const {
  const Data& data = *data_;
  const int stored = data.format.topDown ? y : data.height - 1 - y;
  return data.Rows() + stored * data.stride;
}

std::uint8_t* Bitmap::WritableDisplayRow(Data& data, int y) {
  const int stored = data.format.topDown ? y : data.height - 1 - y;
  return data.rows.data() + stored * data.stride;
}

ColorWord Bitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) {
    throw std::out_of_range("Bitmap::Pixel outside the picture");
  }
  return data_->Codec().Decode(LoadStored(DisplayRow(y), x, BitsPerPixel()));
}

void Bitmap::SetPixel(int x, int y, ColorWord c) {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) {
    throw std::out_of_range("Bitmap::SetPixel outside the picture");
  }
  Data& data = Writable();
  MarkWritten(data);
  std::uint8_t* row = WritableDisplayRow(data, y);
  const int bits = data.format.bitsPerPixel;
  StoreStored(row, x, bits, data.Codec().Encode(c, LoadStored(row, x, bits)));
}

void Bitmap::ApplyChannelTables(const std::array<std::array<std::uint8_t, 256>, 3>& tables,
                                std::int64_t count) {
  const std::int64_t height = Height();
  const std::int64_t total = std::int64_t{Width()} * height;
  if (count <= 0 || total == 0) return;
  count = std::min(count, total);
  // A shared picture is not copied first and then mapped: each row is copied
  // and mapped while it is in cache, in one pass over the pixels.
  const bool shared = data_.use_count() > 1 || data_->constantRows != nullptr;
  const std::shared_ptr<const Data> source = data_;
  std::shared_ptr<Data> target = data_;
  if (shared) {
    target = std::make_shared<Data>();
    target->width = source->width;
    target->height = source->height;
    target->format = source->format;
    target->channels = source->channels;
    target->stride = source->stride;
    target->rows.resize(source->RowBytes());  // left unwritten until copied below
  }
  MarkWritten(*target);
  // Column order covers whole columns 0..full-1, then the top `rest` rows of
  // column `full`: row y takes a prefix of full (+1 above rest) pixels.
  const auto full = static_cast<int>(count / height);
  const auto rest = static_cast<int>(count % height);
  const PixelCodec codec = target->Codec();
  const RowMapper mapper(codec, tables, static_cast<std::size_t>(count));
  const std::size_t stride = static_cast<std::size_t>(target->stride);
  ForRowRanges(target->height, shared ? total : count, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      std::uint8_t* row = WritableDisplayRow(*target, y);
      const int columns = full + (y < rest ? 1 : 0);
      if (shared) {
        mapper.CopyMappingPrefix(row - target->rows.data() + source->Rows(), row, stride, columns);
      } else if (columns > 0) {
        mapper.MapPrefix(row, columns);
      }
    }
  });
  data_ = std::move(target);
}

std::int64_t Bitmap::FirstPixelMatching(const std::array<std::array<bool, 256>, 3>& failing) const {
  const std::int64_t height = Height();
  const std::int64_t total = std::int64_t{Width()} * height;
  if (total == 0) return -1;
  const PixelCodec codec = data_->Codec();
  const RowMatcher matcher(codec, failing);
  // Rows are scanned top to bottom; a later row can only win with a smaller
  // column, so each row is searched up to the best column found so far.
  const auto searchRows = [&](int first, int end, std::int64_t& found) {
    int limit = Width();
    found = -1;
    for (int y = first; y < end && limit > 0; ++y) {
      const int x = matcher.FirstBefore(DisplayRow(y), limit);
      if (x >= 0) {
        limit = x;
        found = std::int64_t{x} * height + y;
      }
    }
  };
  std::int64_t upper = -1;
  std::int64_t lower = -1;
  ForRowRanges(Height(), total,
               [&](int first, int end) { searchRows(first, end, first == 0 ? upper : lower); });
  if (upper < 0) return lower;
  if (lower < 0) return upper;
  return std::min(upper, lower);
}

}  // namespace velmira
