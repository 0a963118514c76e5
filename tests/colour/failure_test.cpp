#include "colour/failure.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace velmira {
namespace {

TEST(DisplayMessage, AppendsFullStopOnlyAfterCharactersAboveIt) {
  struct Case {
    std::string_view message;
    std::string_view shown;
  };
  const Case cases[] = {
      {"不正な浮動小数点数演算命令", "不正な浮動小数点数演算命令."},
      {"''abc'' は整数ではありません", "''abc'' は整数ではありません."},
      {"システム エラー。コード: 5。\r\nx ",
       "システム エラー。コード: 5。\r\nx "},  // ends in a blank
      {"", ""},
      {"ends.", "ends."},
      {"ends-", "ends-"},  // '-' is below '.'
      {"ends/", "ends/."},
      {"ab", "ab."},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayMessage(c.message), c.shown) << c.message;
}

TEST(Failure, KindsCarryTheirMessages) {
  EXPECT_EQ(EInvalidOp().message(), "不正な浮動小数点数演算命令");
  EXPECT_EQ(EZeroDivide().message(), "0 による浮動小数点数除算");
  EXPECT_EQ(EOverflow().message(), "浮動小数点数のオーバーフロー");
  EXPECT_EQ(EConvertError("x").message(), "x");
}

TEST(CurrentFailureMessage, GivesEveryKindOfExceptionAMessage) {
  const auto messageOf = [](auto thrown) {
    try {
      throw thrown;
    } catch (...) {
      return CurrentFailureMessage();
    }
  };
  EXPECT_EQ(messageOf(EOverflow()), "浮動小数点数のオーバーフロー");
  EXPECT_EQ(messageOf(std::bad_alloc()), "メモリが不足しています");
  EXPECT_EQ(messageOf(std::runtime_error("disk on fire")), "disk on fire");
  EXPECT_EQ(messageOf(42), "予期しないエラーが起きました");
}

}  // namespace
}  // namespace velmira
