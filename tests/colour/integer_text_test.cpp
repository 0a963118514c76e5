#include "colour/integer_text.h"

#include <gtest/gtest.h>

#include <string>

#include "colour/failure.h"

namespace velmira {
namespace {

TEST(StrToInt, AcceptedTexts) {
  struct Case {
    std::string_view text;
    std::int32_t value;
  };
  const Case cases[] = {
      {"12", 12},
      {"  12", 12},
      {"+7", 7},
      {"-0", 0},
      {"0100", 100},
      {"$FF", 255},
      {"0x1f", 31},
      {"0X1F", 31},
      {"x10", 16},
      {"X10", 16},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"$80000000", -2147483647 - 1},
      {"-$80000000", -2147483647 - 1},
      {"$000000000FF", 255},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-$FFFFFFFF", 1},
      {"00000000000000000000012", 12},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
}

TEST(StrToInt, RejectedTextsQuoteTheWholeText) {
  const std::string_view texts[] = {
      "12 ",  "",     " ",    "-",          "$",           "0x",         "+-5",
      "1e3",  "12.0", "\t12", "2147483648", "-2147483649", "$100000000", "99999999999999999999",
      "１２",
      "　12",  // ideographic space
      "$G",   "0x-1", "--1",  "12a",
  };
  for (std::string_view text : texts) {
    try {
      StrToInt(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.message(), "''" + std::string(text) + "'' は整数ではありません");
    }
  }
}

}  // namespace
}  // namespace velmira
