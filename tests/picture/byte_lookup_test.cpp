#include "picture/byte_lookup.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace velmira {
namespace {

class MapChannelBytesWay : public ::testing::TestWithParam<ByteLookupWay> {};

// Every length from none to several 64-byte blocks, so each block phase,
// each length of the last, partial block or word, and each pixel after the
// last whole word is met, for 24- and 32-bit pixels; each way of mapping
// the processor can do, in place and while copying (the bytes after the
// pixels copied as they are).
TEST_P(MapChannelBytesWay, EqualsOneLookupPerByteForEveryLength) {
  if (!ProcessorCanDo(GetParam())) GTEST_SKIP() << "this processor cannot map bytes this way";
  std::mt19937 random(7);
  std::array<std::array<std::uint8_t, 256>, 3> tables;
  for (auto& table : tables)
    for (auto& entry : table) entry = static_cast<std::uint8_t>(random());
  for (int step : {3, 4}) {
    const ChannelByteMapper mapper(tables, step, GetParam());
    for (std::size_t pixels = 0; pixels <= 200; ++pixels) {
      std::vector<std::uint8_t> bytes(pixels * step + 5);
      for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
      std::vector<std::uint8_t> expected = bytes;
      for (std::size_t i = 0; i < pixels; ++i) {
        expected[i * step + 0] = tables[2][expected[i * step + 0]];
        expected[i * step + 1] = tables[1][expected[i * step + 1]];
        expected[i * step + 2] = tables[0][expected[i * step + 2]];
      }
      std::vector<std::uint8_t> copy(bytes.size());
      mapper.CopyMapping(bytes.data(), copy.data(), bytes.size(), pixels);
      ASSERT_EQ(copy, expected) << "copied: " << step << " bytes a pixel, " << pixels << " pixels";
      mapper.Map(bytes.data(), pixels);
      ASSERT_EQ(bytes, expected) << step << " bytes a pixel, " << pixels << " pixels";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EachWay, MapChannelBytesWay,
                         ::testing::Values(ByteLookupWay::Scalar, ByteLookupWay::Pairs,
                                           ByteLookupWay::Vbmi),
                         [](const auto& info) {
                           switch (info.param) {
                             case ByteLookupWay::Scalar:
                               return "Scalar";
                             case ByteLookupWay::Pairs:
                               return "Pairs";
                             case ByteLookupWay::Vbmi:
                               return "Vbmi";
                           }
                           return "";
                         });

}  // namespace
}  // namespace velmira
