#include "colour/display_model.h"

#include <gtest/gtest.h>

#include "colour/failure.h"

namespace velmira {
namespace {

DisplayModelTexts DefaultTexts() {
  return {"2.02334", "2.126775", "1.970057", "61.3", "147.26", "11.52"};
}

TEST(ReadDisplayModel, ReadsTheSixTextsInOrder) {
  const DisplayModel model = ReadDisplayModel(DefaultTexts());
  EXPECT_EQ(model, (DisplayModel{2.02334, 2.126775, 1.970057, 61.3, 147.26, 11.52}));
  DisplayModelTexts typed{"1", "2", "3", "-4", "0", " 6e1 "};
  EXPECT_EQ(ReadDisplayModel(typed), (DisplayModel{1, 2, 3, -4, 0, 60}));
  typed.gammaR = "2,5";
  EXPECT_EQ(ReadDisplayModel(typed, ",").gammaR, 2.5);
}

// The first text that cannot be taken ends the reading with its own failure,
// whatever follows it.
TEST(ReadDisplayModel, FirstFailingTextDecides) {
  DisplayModelTexts texts = DefaultTexts();
  texts.gammaG = "2,1";
  texts.maxR = "1e400";
  try {
    ReadDisplayModel(texts);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.message(), "'2,1' は浮動小数点数ではありません");
  }
  texts.gammaR = "1e400";
  EXPECT_THROW(ReadDisplayModel(texts), EOverflow);
  texts = DefaultTexts();
  texts.maxB = "";
  EXPECT_THROW(ReadDisplayModel(texts), EConvertError);
}

}  // namespace
}  // namespace velmira
