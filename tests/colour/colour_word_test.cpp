#include "colour/colour_word.h"

#include <gtest/gtest.h>

namespace velmira {
namespace {

TEST(ColourWord, SplitIgnoresTheTopByte) {
  EXPECT_EQ(SplitColor(0x00C86432u), (Channels{50, 100, 200}));
  EXPECT_EQ(SplitColor(0xFFFFFFFFu), (Channels{255, 255, 255}));
}

TEST(ColourWord, PackWrapsAroundWithoutMaskingOrClamping) {
  EXPECT_EQ(PackColor(255, 0, 0), 255u);
  EXPECT_EQ(PackColor(0, 0, 255), 16711680u);
  EXPECT_EQ(PackColor(256, 0, 0), 256u);  // carries into green
  EXPECT_EQ(PackColor(-1, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(PackColor(0, 0, 256), 0x01000000u);
  EXPECT_EQ(PackColor(2147483647, 2147483647, 2147483647), 0x7FFFFFFFu + 0xFFFFFF00u + 0xFFFF0000u);
}

}  // namespace
}  // namespace velmira
