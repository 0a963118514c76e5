// Streaming gives what the window's Load, conversion and Save give, byte for
// byte, and raises the failure of the same pixel.
#include "convert/bmp_streaming.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "colour/checked_arithmetic.h"
#include "colour/failure.h"
#include "convert/picture_job.h"
#include "picture/bmp_file.h"
#include "picture/bmp_layout.h"
#include "picture/bmp_writer.h"
#include "picture/whole_picture_conversion.h"

namespace velmira {
namespace {

namespace fs = std::filesystem;

const fs::path kData = VELMIRA_BMP_DATA;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The bytes written, or the message of the failure.
struct Outcome {
  std::string bytes;
  std::string failure;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome InMemory(const fs::path& input, const PreparedConversion& conversion) {
  try {
    Bitmap picture = LoadBmpFile(input.string());
    std::int64_t converted = 0;
    ConvertWholePicture(picture, conversion.Rule(), converted);
    const std::vector<std::uint8_t> bytes = EncodeBmp(picture);
    return {std::string(bytes.begin(), bytes.end()), ""};
  } catch (...) {
    return {"", CurrentFailureMessage()};
  }
}

Outcome Streamed(const fs::path& input, const PreparedConversion& conversion,
                 const fs::path& output) {
  fs::remove(output);
  try {
    ConvertPictureFile(input.string(), OutputPlace{output.string()}, conversion);
    return {ReadAll(output), ""};
  } catch (...) {
    EXPECT_FALSE(fs::exists(output)) << "written despite a failure";
    return {"", CurrentFailureMessage()};
  }
}

// A picture only the command line takes: beyond what the window may hold.
bool BeyondTheWindowsLimit(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  MemorySource source(bytes);
  try {
    const BmpLayout layout = ReadBmpLayout(source, std::numeric_limits<std::int64_t>::max());
    return layout.HeldRowStride() * layout.height > kLargestPixelData;
  } catch (const Failure&) {
    return false;
  }
}

ConvertOptions Options(std::vector<std::string_view> arguments) {
  arguments.insert(arguments.end(), {"in", "out"});
  return ParseConvertOptions(arguments);
}

TEST(BmpStreaming, EqualsTheWindowsPathForEveryFileOfTheCorpus) {
  EstablishArithmeticSettings();
  const std::vector<std::vector<std::string_view>> commands = {
      {},
      {"--rule", "add", "--light", "0", "128", "255", "--transparency", "30"},
      {"--model", "measured"},
      // Red 0 fails, in a file of the corpus or not: the scan decides.
      {"--model", "measured", "--gamma", "-1", "2.126775", "1.970057", "--filter", "128", "64",
       "32", "--transparency", "40"},
      {"--filter", "x", "0", "0"},  // fails for every file, after it loaded
  };
  const fs::path output =
      fs::temp_directory_path() / ("velmira-stream-" + std::to_string(::getpid()));
  int compared = 0;
  for (const auto& command : commands) {
    const PreparedConversion conversion(Options(command));
    for (const auto& entry : fs::recursive_directory_iterator(kData)) {
      if (entry.path().extension() != ".bmp" || BeyondTheWindowsLimit(entry.path())) continue;
      SCOPED_TRACE(entry.path().string());
      EXPECT_EQ(Streamed(entry.path(), conversion, output), InMemory(entry.path(), conversion));
      ++compared;
    }
  }
  fs::remove(output);
  EXPECT_GT(compared, 500);
}

// A 3000 x 2000 picture, rows stored bottom-up, with two failing pixels: the
// one met first in the file comes later in the window's column order.
TEST(BmpStreaming, TheFirstFailingPixelInColumnOrderDecidesAndNothingIsWritten) {
  EstablishArithmeticSettings();
  const fs::path folder =
      fs::temp_directory_path() / ("velmira-large-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  BitmapFormat format;
  Bitmap picture(3000, 2000, format);
  picture.ApplyChannelTables({}, 0);
  std::array<std::array<std::uint8_t, 256>, 3> tables{};
  tables[0].fill(10);  // every pixel (10, 0, 0), which converts
  picture.ApplyChannelTables(tables, std::int64_t{3000} * 2000);
  picture.SetPixel(2000, 1990, PackColor(10, 20, 0));  // invalid operation
  picture.SetPixel(1700, 10, PackColor(0, 0, 0));      // division by zero
  SaveBmpFile(picture, (folder / "in.bmp").string());
  std::ofstream(folder / "out.bmp") << "precious";

  const PreparedConversion conversion(
      Options({"--model", "measured", "--gamma", "-1", "2.126775", "1.970057", "--filter", "9", "0",
               "0", "--transparency", "-50"}));
  EXPECT_THROW(ConvertPictureFile((folder / "in.bmp").string(),
                                  OutputPlace{(folder / "out.bmp").string()}, conversion),
               EZeroDivide);
  EXPECT_EQ(ReadAll(folder / "out.bmp"), "precious");
  picture.SetPixel(1700, 10, PackColor(10, 0, 0));
  SaveBmpFile(picture, (folder / "in.bmp").string());
  EXPECT_THROW(ConvertPictureFile((folder / "in.bmp").string(),
                                  OutputPlace{(folder / "out.bmp").string()}, conversion),
               EInvalidOp);
  EXPECT_EQ(ReadAll(folder / "out.bmp"), "precious");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace velmira
