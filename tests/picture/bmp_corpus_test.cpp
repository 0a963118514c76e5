// Real files from outside the project (tests/data/bmp, see its READMEs).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "colour/failure.h"
#include "picture/bmp_file.h"
#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"
#include "picture/picture_failures.h"
#include "picture/whole_picture_conversion.h"
#include "pixel_checksum.h"
#include "same_pixels.h"

namespace velmira {
namespace {

const std::filesystem::path kData = VELMIRA_BMP_DATA;

std::string Path(const std::string& relative) {
  return (kData / relative).string();
}

struct Reference {
  std::string file;
  int width = 0;
  int height = 0;
  std::uint64_t checksum = 0;
};

std::vector<Reference> References() {
  std::ifstream in(kData / "bmpsuite" / "reference-checksums.tsv");
  std::vector<Reference> references;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Reference r;
    fields >> r.file >> r.width >> r.height >> std::hex >> r.checksum;
    references.push_back(r);
  }
  return references;
}

TEST(BmpCorpus, MatchesTheReferenceRenderings) {
  const std::vector<Reference> references = References();
  std::set<std::string> good;
  for (const Reference& r : references) {
    SCOPED_TRACE(r.file);
    const Bitmap picture = LoadBmpFile(Path("bmpsuite/" + r.file));
    EXPECT_EQ(picture.Width(), r.width);
    EXPECT_EQ(picture.Height(), r.height);
    EXPECT_EQ(test::PixelChecksum(picture), r.checksum);
    if (r.file.starts_with("g/")) good.insert(r.file);
  }
  // Every file of g/ is among them.
  for (const auto& entry : std::filesystem::directory_iterator(kData / "bmpsuite" / "g")) {
    EXPECT_TRUE(good.contains("g/" + entry.path().filename().string())) << entry.path();
  }
}

// Every file loads, or is refused with one of the reader's failures; every
// file that loads is written and read back to the same pixels.
TEST(BmpCorpus, EveryFileLoadsOrIsRefusedAndRoundTrips) {
  int loaded = 0;
  int refused = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kData)) {
    if (entry.path().extension() != ".bmp") continue;
    SCOPED_TRACE(entry.path().string());
    Bitmap picture;
    try {
      picture = LoadBmpFile(entry.path().string());
    } catch (const EInvalidGraphic&) {
      ++refused;
      continue;
    } catch (const EReadError&) {
      ++refused;
      continue;
    }
    ++loaded;
    EXPECT_TRUE(test::SamePixels(ReadBmp(EncodeBmp(picture)), picture));
  }
  EXPECT_GT(loaded, 100);
  EXPECT_GT(refused, 5);
}

TEST(BmpCorpus, RefusesWhatCannotBeAPicture) {
  struct Case {
    const char* file;
    const char* message;
  };
  const char* invalid = "ビットマップ画像が無効です";
  const Case cases[] = {
      {"bmpsuite/b/badbitcount.bmp", invalid},
      {"bmpsuite/b/badplanes.bmp", invalid},
      {"bmpsuite/b/badwidth.bmp", invalid},
      {"bmpsuite/b/reallybig.bmp", invalid},  // claims more than 1 GiB
      {"bmpsuite/b/rletopdown.bmp", invalid},
      {"bmpsuite/b/badpalettesize.bmp", "ストリームからの読み取りエラー"},
      {"bmpsuite/q/rgb24jpeg.bmp", invalid},
      {"bmpsuite/q/rgb24png.bmp", invalid},
      {"bmpsuite/q/pal2.bmp", invalid},
      {"bmpsuite/q/rgba64.bmp", invalid},
      {"bmpsuite/x/ba-bm.bmp", invalid},
      {"bmp-extra/bmpsuite-fork-electron-x/b/rgb24bf.bmp", invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    try {
      LoadBmpFile(Path(c.file));
      ADD_FAILURE() << "loaded";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), c.message);
    }
  }
}

TEST(BmpCorpus, TopDownFilesShowTheirFirstRowAtTheTop) {
  const char* names[] = {"Info_1_Bit",       "Info_4_Bit",       "Info_8_Bit",     "Info_R8_G8_B8",
                         "Info_A8_R8_G8_B8", "Info_X1_R5_G5_B5", "V3_A1_R5_G5_B5", "V3_A4_R4_G4_B4",
                         "V3_R5_G6_B5",      "V3_X4_R4_G4_B4",   "V3_X8_R8_G8_B8"};
  for (const std::string name : names) {
    SCOPED_TRACE(name);
    const Bitmap bottomUp = LoadBmpFile(Path("bmp-extra/image-rs/" + name + ".bmp"));
    const Bitmap topDown = LoadBmpFile(Path("bmp-extra/image-rs/" + name + "_Top_Down.bmp"));
    EXPECT_TRUE(topDown.Format().topDown);
    EXPECT_TRUE(test::SamePixels(bottomUp, topDown));
  }
  EXPECT_TRUE(test::SamePixels(LoadBmpFile(Path("bmpsuite/g/pal8topdown.bmp")),
                               LoadBmpFile(Path("bmpsuite/g/pal8.bmp"))));
}

TEST(BmpCorpus, RunLengthFilesAreWrittenBackByteForByte) {
  for (const char* file : {"bmpsuite/g/pal8rle.bmp", "bmpsuite/g/pal4rle.bmp",
                           "bmpsuite/q/pal8rletrns.bmp", "bmpsuite/b/badrle4.bmp"}) {
    SCOPED_TRACE(file);
    std::ifstream in(Path(file), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(EncodeBmp(LoadBmpFile(Path(file))), bytes);
  }
}

// Converted pixels of a run-length picture keep their exact colours, as
// those of a 24-bit picture do, and are saved that way.
TEST(BmpCorpus, RunLengthPicturesConvertExactly) {
  const ColourRule rule = SRGBMultiplyRule({255, 0, 0, 255, 0, 0, 50});
  for (const char* file : {"bmpsuite/g/pal8rle.bmp", "bmpsuite/g/pal4rle.bmp"}) {
    SCOPED_TRACE(file);
    const Bitmap original = LoadBmpFile(Path(file));
    Bitmap converted = original;
    std::int64_t count = 0;
    ConvertWholePicture(converted, rule, count);
    const Bitmap saved = ReadBmp(EncodeBmp(converted));
    EXPECT_EQ(saved.Format().bitsPerPixel, 24);
    for (int x = 0; x < original.Width(); ++x) {
      for (int y = 0; y < original.Height(); ++y) {
        const ColorWord exact = PackColor(rule.colour(SplitColor(original.Pixel(x, y))));
        ASSERT_EQ(converted.Pixel(x, y), exact) << x << "," << y;
        ASSERT_EQ(saved.Pixel(x, y), exact) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace velmira
