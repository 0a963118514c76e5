#include "colour/display_model.h"

#include "colour/decimal_text.h"

namespace velmira {

DisplayModel ReadDisplayModel(const DisplayModelTexts& texts, std::string_view decimalSeparator) {
  DisplayModel model;
  model.gammaR = StrToFloat(texts.gammaR, decimalSeparator);
  model.gammaG = StrToFloat(texts.gammaG, decimalSeparator);
  model.gammaB = StrToFloat(texts.gammaB, decimalSeparator);
  model.maxR = StrToFloat(texts.maxR, decimalSeparator);
  model.maxG = StrToFloat(texts.maxG, decimalSeparator);
  model.maxB = StrToFloat(texts.maxB, decimalSeparator);
  return model;
}

}  // namespace velmira
