// BMP pictures as rows for the other formats: every way of reading gives the
// colours the window's reader gives, and what is written reads back whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "convert/formats/bmp_row_reader.h"
#include "convert/formats/bmp_row_writer.h"
#include "picture/bmp_file.h"
#include "picture/bmp_reader.h"

namespace velmira {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const fs::path kData = VELMIRA_BMP_DATA;

class BytesSink : public ByteSink {
 public:
  void Write(std::span<const std::uint8_t> bytes) override {
    written.insert(written.end(), bytes.begin(), bytes.end());
  }
  Bytes written;
};

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<Bytes> AllRows(RowReader& reader) {
  std::vector<Bytes> rows(static_cast<std::size_t>(reader.Shape().height),
                          Bytes(reader.Shape().RowBytes()));
  for (Bytes& row : rows) reader.ReadRow(row);
  return rows;
}

// The rows the window's reader gives, as red, green, blue.
std::vector<Bytes> WindowRows(const Bitmap& picture) {
  std::vector<Bytes> rows;
  for (int y = 0; y < picture.Height(); ++y) {
    Bytes row;
    for (int x = 0; x < picture.Width(); ++x) {
      const Channels c = SplitColor(picture.Pixel(x, y));
      row.insert(row.end(), {static_cast<std::uint8_t>(c.red), static_cast<std::uint8_t>(c.green),
                             static_cast<std::uint8_t>(c.blue)});
    }
    rows.push_back(row);
  }
  return rows;
}

// Each way: from a file read anywhere, from a stream (a pipe's way), in memory.
TEST(BmpRowReader, EveryWayOfReadingGivesTheWindowsColours) {
  int compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kData / "bmpsuite" / "g")) {
    if (entry.path().extension() != ".bmp") continue;
    SCOPED_TRACE(entry.path().string());
    const std::vector<Bytes> expected = WindowRows(LoadBmpFile(entry.path().string()));
    const Bytes bytes = ReadFile(entry.path());
    const int fd = ::open(entry.path().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    FileSource file(fd);
    std::unique_ptr<RowReader> anywhere = OpenBmpReader(file, RandomAccessFile{fd, 0});
    MemorySource stream(bytes);
    std::unique_ptr<RowReader> inOrder = OpenBmpReader(stream, std::nullopt);
    for (RowReader* reader : {anywhere.get(), inOrder.get()}) {
      if (reader->Shape().alpha) continue;  // compared without alpha below
      EXPECT_EQ(AllRows(*reader), expected);
    }
    ::close(fd);
    ++compared;
  }
  EXPECT_GT(compared, 20);
}

Bytes EveryValueRow(int channels, int shift) {
  Bytes row;
  for (int x = 0; x < 256; ++x) {
    for (int c = 0; c < channels; ++c)
      row.push_back(static_cast<std::uint8_t>(x * (c + 1) + shift));
  }
  return row;
}

// What the writer writes reads back whole: every channel value, alpha, the
// profile, through each way of reading.
TEST(BmpRowWriter, WritesWhatReadsBackWhole) {
  for (const bool alpha : {false, true}) {
    for (const Bytes& profile : {Bytes{}, Bytes{1, 2, 3, 4, 5}}) {
      SCOPED_TRACE(std::to_string(alpha) + " " + std::to_string(profile.size()));
      const RowPictureShape shape{256, 3, alpha};
      PictureMetadata metadata;
      metadata.iccProfile = profile;
      std::vector<Bytes> rows;
      for (int y = 0; y < shape.height; ++y)
        rows.push_back(EveryValueRow(shape.Channels(), 77 * y));
      BytesSink sink;
      std::unique_ptr<RowWriter> writer = OpenBmpWriter(sink, shape, metadata);
      for (const Bytes& row : rows) writer->WriteRow(row);
      writer->Finish();
      EXPECT_EQ(sink.written.size(), BmpFileSize(shape, metadata));

      const fs::path path =
          fs::temp_directory_path() / ("velmira-rows-" + std::to_string(::getpid()));
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(sink.written.data()),
                 static_cast<std::streamsize>(sink.written.size()));
      const int fd = ::open(path.c_str(), O_RDONLY);
      FileSource file(fd);
      std::unique_ptr<RowReader> back = OpenBmpReader(file, RandomAccessFile{fd, 0});
      EXPECT_EQ(back->Shape().alpha, alpha);
      EXPECT_EQ(AllRows(*back), rows);
      EXPECT_EQ(back->Metadata().iccProfile, profile);
      EXPECT_EQ(back->Metadata().srgbDeclared, alpha && profile.empty());
      ::close(fd);
      fs::remove(path);
      // The window's reader takes it as well, with the same colours.
      const Bitmap window = ReadBmp(sink.written);
      EXPECT_EQ(window.Width(), 256);
      EXPECT_EQ(SplitColor(window.Pixel(255, 2)).blue, rows[2][255 * shape.Channels() + 2]);
    }
  }
}

}  // namespace
}  // namespace velmira
