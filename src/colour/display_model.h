#pragma once

#include <string>
#include <string_view>

namespace velmira {

// The display's transfer curve measured channel by channel: a value v of a
// channel shows the luminance (v / 255)^gamma * max of that channel.
struct DisplayModel {
  double gammaR = 0.0;
  double gammaG = 0.0;
  double gammaB = 0.0;
  double maxR = 0.0;
  double maxG = 0.0;
  double maxB = 0.0;
  friend bool operator==(const DisplayModel&, const DisplayModel&) = default;
};

// The six texts the model is read from, in reading order (Edit8..Edit13).
struct DisplayModelTexts {
  std::string gammaR, gammaG, gammaB, maxR, maxG, maxB;
};

// Reads the six texts in order with StrToFloat, each value stored before the
// next text is read; the first text that cannot be taken ends the reading
// with its failure.
DisplayModel ReadDisplayModel(const DisplayModelTexts& texts,
                              std::string_view decimalSeparator = ".");

}  // namespace velmira
