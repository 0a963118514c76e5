#include "colour/filter_settings.h"

#include "colour/integer_text.h"

namespace velmira {

bool CaptureFilterSettings(FilterSettings& settings, const FilterTexts& texts) {
  settings.rr = StrToInt(texts.rr);
  settings.gg = StrToInt(texts.gg);
  settings.bb = StrToInt(texts.bb);
  settings.rra = StrToInt(texts.rra);
  settings.gga = StrToInt(texts.gga);
  settings.bba = StrToInt(texts.bba);
  settings.tt = StrToInt(texts.tt);
  if (settings.tt > 100) {
    settings.tt = 100;
    return true;
  }
  return false;
}

}  // namespace velmira
