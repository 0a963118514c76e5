/*
 * Takes a PictureStore through conversions, restores, loads and saves, using small generated
 * pictures and a temporary folder. Image1 is the displayed picture that conversions write and Save
 * stores, Image3 is the committed picture a conversion starts from, and Image2 keeps the picture
 * as loaded. A completed conversion copies its result to Image3, while one that fails midway
 * leaves Image3 alone and the state Interrupted. File names come from a callback, so the tests can
 * answer or cancel without a dialog.
 */
#include "picture/picture_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "colour/failure.h"
#include "picture/bmp_file.h"

namespace velmira {
namespace {

namespace fs = std::filesystem;

// The model is held as text, so a test can replace one number with something that does not parse
// or cannot be computed with.
const DisplayModelTexts kModelTexts{"2.02334", "2.126775", "1.970057", "61.3", "147.26", "11.52"};
const FilterSettings kRed{255, 0, 0, 255, 0, 0, 50};

// The masks wrap each channel into 0 to 255: at y = 15 green is 435 & 255 = 179. A different seed
// shifts red, so two gradients of the same size still differ.
Bitmap Gradient(int width, int height, int seed) {
  BitmapFormat format;
  format.bitsPerPixel = 24;
  format.xPelsPerMeter = format.yPelsPerMeter = 11811;
  Bitmap picture(width, height, format);
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y)
      picture.SetPixel(x, y, PackColor((x * 13 + seed) & 255, (y * 29) & 255, (x + y) & 255));
  return picture;
}

// The sizes are compared first so that the loops stay inside both pictures. Two empty pictures
// count as equal.
bool SamePixels(const Bitmap& a, const Bitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int x = 0; x < a.Width(); ++x)
    for (int y = 0; y < a.Height(); ++y)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

// Binary mode keeps line-end bytes unchanged. A file that cannot be opened also gives an empty
// string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The path is captured by value, because callers pass temporaries that are gone by the time the
// store calls back.
AskFileName Answer(const fs::path& path) {
  return [path] { return std::optional<std::string>(path.string()); };
}
std::optional<std::string> Cancel() {
  return std::nullopt;
}

// The process id in the folder name keeps test programs running at the same time apart. Within one
// process each test creates the folder afresh and removes it at the end.
class PictureStoreTest : public ::testing::Test {
 protected:
  PictureStoreTest()
      : folder(fs::temp_directory_path() / ("velmira-store-" + std::to_string(::getpid()))) {
    fs::create_directories(folder);
  }
  ~PictureStoreTest() override { fs::remove_all(folder); }

  fs::path WriteFile(const std::string& name, const Bitmap& picture) {
    SaveBmpFile(picture, (folder / name).string());
    return folder / name;
  }

  fs::path folder;
  // Must stay declared before store, which is built from it; members are initialised in the order
  // of declaration.
  Bitmap start = Gradient(12, 9, 0);
  PictureStore store{start};
};

TEST_F(PictureStoreTest, StartsUnconvertedWithThePictureInEverySlot) {
  EXPECT_EQ(store.State(), StoreState::Unconverted);
  EXPECT_TRUE(SamePixels(store.Image1(), start));
  EXPECT_TRUE(SamePixels(store.Image2(), start));
  EXPECT_TRUE(SamePixels(store.Image3(), start));
}

TEST_F(PictureStoreTest, ConversionsAccumulateAndRestoreGoesBack) {
  store.ConvertSRGBMultiply(kRed);
  EXPECT_EQ(store.State(), StoreState::Converted);
  // A copy, since the slot itself changes with the next conversion.
  const Bitmap once = store.Image1();
  EXPECT_FALSE(SamePixels(once, start));
  EXPECT_TRUE(SamePixels(store.Image3(), once));
  EXPECT_TRUE(SamePixels(store.Image2(), start));

  store.ConvertSRGBMultiply(kRed);  // the filter applied twice
  EXPECT_FALSE(SamePixels(store.Image1(), once));

  store.Restore();
  EXPECT_EQ(store.State(), StoreState::Unconverted);
  EXPECT_TRUE(SamePixels(store.Image1(), start));
  EXPECT_TRUE(SamePixels(store.Image3(), start));
  // Gives the first result again only because Restore also reset Image3; otherwise the filter
  // would be applied on top of two earlier passes.
  store.ConvertSRGBMultiply(kRed);
  EXPECT_TRUE(SamePixels(store.Image1(), once));
}

TEST_F(PictureStoreTest, AFailureInsideTheLoopLeavesAPartialPictureAndNoCommit) {
  Bitmap picture = Gradient(8, 16, 1);
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 16; ++y) picture.SetPixel(x, y, PackColor(10 + x, 20 + y, 30));
  // The other pixels have a red of at least 10, so this is the one place where a negative gamma
  // divides by zero.
  picture.SetPixel(5, 10, PackColor(0, 20, 30));  // red 0 fails with gamma -1
  PictureStore failing(picture);
  const Bitmap before = failing.Image3();

  DisplayModelTexts badRed = kModelTexts;
  badRed.gammaR = "-1";
  EXPECT_THROW(failing.ConvertMeasuredMultiply(kRed, badRed, "."), EZeroDivide);
  EXPECT_EQ(failing.State(), StoreState::Interrupted);
  EXPECT_TRUE(SamePixels(failing.Image3(), before));
  // The loop goes down each column before moving right. Column 4 and the pixels above (5, 10) are
  // therefore converted, while the failing pixel and those after it are not. (6, 0) would have
  // changed if rows were walked first.
  EXPECT_NE(failing.Image1().Pixel(4, 15), before.Pixel(4, 15));
  EXPECT_NE(failing.Image1().Pixel(5, 9), before.Pixel(5, 9));
  EXPECT_EQ(failing.Image1().Pixel(5, 10), before.Pixel(5, 10));
  EXPECT_EQ(failing.Image1().Pixel(5, 11), before.Pixel(5, 11));
  EXPECT_EQ(failing.Image1().Pixel(6, 0), before.Pixel(6, 0));

  // Save writes the partial picture.
  failing.Save(Answer(folder / "partial.bmp"));
  EXPECT_TRUE(SamePixels(LoadBmpFile((folder / "partial.bmp").string()), failing.Image1()));

  // A model that cannot be read after the reset puts Image3 back on display.
  DisplayModelTexts unreadable = kModelTexts;
  unreadable.maxB = "abc";
  EXPECT_THROW(failing.ConvertMeasuredMultiply(kRed, unreadable, "."), EConvertError);
  EXPECT_EQ(failing.State(), StoreState::Unconverted);
  EXPECT_TRUE(SamePixels(failing.Image1(), before));

  // The next conversion starts from Image3, not from the partial picture.
  PictureStore reference(before);
  reference.ConvertSRGBMultiply(kRed);
  failing.ConvertSRGBMultiply(kRed);
  EXPECT_TRUE(SamePixels(failing.Image1(), reference.Image1()));
}

TEST_F(PictureStoreTest, AFailureBeforeTheFirstPixelLeavesImage1EqualToImage3) {
  DisplayModelTexts zeroMax = kModelTexts;
  // Unlike "abc", "0" parses, so the failure comes from the arithmetic and is EInvalidOp, not
  // EConvertError.
  zeroMax.maxG = "0";
  EXPECT_THROW(store.ConvertMeasuredMultiply(kRed, zeroMax, "."), EInvalidOp);
  EXPECT_EQ(store.State(), StoreState::Unconverted);
  EXPECT_TRUE(SamePixels(store.Image1(), start));

  // The additive rule's light fails at the first pixel: nothing is written.
  DisplayModel model{2.02334, 2.126775, 1.970057, 61.3, 147.26, 11.52};
  EXPECT_THROW(store.ConvertMeasuredAdd({0, 0, 0, -1, 0, 0, 50}, model), EInvalidOp);
  // Interrupted needs at least one written pixel; a loop that fails at its first one still counts
  // as unconverted.
  EXPECT_EQ(store.State(), StoreState::Unconverted);
  EXPECT_TRUE(SamePixels(store.Image1(), start));
}

TEST_F(PictureStoreTest, LoadFillsEverySlotAndReturnsTheFrameSize) {
  store.ConvertSRGBMultiply(kRed);
  const Bitmap other = Gradient(20, 3, 7);
  const fs::path file = WriteFile("other.bmp", other);
  const std::optional<PictureSize> frame = store.Load(Answer(file));
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(*frame, (PictureSize{20, 3}));
  EXPECT_EQ(store.State(), StoreState::Unconverted);
  for (const Bitmap* slot : {&store.Image1(), &store.Image2(), &store.Image3()})
    EXPECT_TRUE(SamePixels(*slot, other));
}

TEST_F(PictureStoreTest, CancelAndFailuresOfLoadAndSaveChangeNothing) {
  store.ConvertSRGBAdd(kRed);
  const Bitmap shown = store.Image1();
  EXPECT_EQ(store.Load(Cancel), std::nullopt);
  store.Save(Cancel);
  EXPECT_THROW(store.Load(Answer(folder / "missing.bmp")), Failure);
  // The temporary stream closes at the end of this statement, so the bytes are on disk before Load
  // opens the file.
  std::ofstream(folder / "not-a-picture.bmp") << "\xFF\xD8\xFF\xE0 a JPEG file";
  EXPECT_THROW(store.Load(Answer(folder / "not-a-picture.bmp")), Failure);
  EXPECT_THROW(store.Save(Answer(folder / "no-such-folder" / "x.bmp")), Failure);
  EXPECT_EQ(store.State(), StoreState::Converted);
  EXPECT_TRUE(SamePixels(store.Image1(), shown));
  EXPECT_TRUE(SamePixels(store.Image2(), start));
  // The one entry is not-a-picture.bmp: neither the cancelled nor the failed save left a file
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(PictureStoreTest, SaveWritesTheDisplayedPictureUnderTheNameAsGiven) {
  store.ConvertSRGBMultiply(kRed);
  store.Save(Answer(folder / "no-extension"));
  EXPECT_TRUE(SamePixels(LoadBmpFile((folder / "no-extension").string()), store.Image1()));
}

TEST_F(PictureStoreTest, AnEmptyPictureConvertsWithoutReadingOrWriting) {
  const fs::path empty = folder / "empty.bmp";
  std::ofstream(empty).close();
  // A file of zero bytes loads as a 0 by 0 picture, which differs from the empty result of a
  // cancelled Load.
  ASSERT_EQ(store.Load(Answer(empty)), (PictureSize{0, 0}));
  DisplayModel model{2.02334, 2.126775, 1.970057, 61.3, 147.26, 11.52};
  store.ConvertMeasuredAdd({0, 0, 0, -1, 0, 0, 50}, model);  // would fail at any pixel
  // With no pixels the loop completes, so the conversion is committed although the same settings
  // throw on a picture that has some.
  EXPECT_EQ(store.State(), StoreState::Converted);
  EXPECT_TRUE(store.Image3().IsEmpty());
  store.Save(Answer(folder / "saved-empty.bmp"));
  EXPECT_EQ(ReadAll(folder / "saved-empty.bmp"), "");
}

}  // namespace
}  // namespace velmira
