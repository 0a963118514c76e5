#pragma once

#include <exception>
#include <optional>

#include "convert/convert_options.h"
#include "picture/channel_tables.h"
#include "picture/colour_rule.h"

namespace velmira {

// The conversion that the options ask for, worked out once for any number of
// pictures, in the window's order: capture the filter settings, read the
// display model where the measured one is chosen, work out the filter's
// values, then tabulate every channel value. None of it depends on a
// picture, so where a step fails, it fails for every picture alike, after
// that picture was loaded, as the window's command would.
class PreparedConversion {
 public:
  explicit PreparedConversion(const ConvertOptions& options);

  // Each throws the failure of preparing, where there was one.
  const ColourRule& Rule() const;
  const ConversionTables& Tables() const;
  // Whether some pixel might fail: then a picture is read through once to
  // find the first one before anything is written.
  bool MayFail() const { return !failure_ && tables_.anyFailing; }

 private:
  std::optional<ColourRule> rule_;
  ConversionTables tables_;
  std::exception_ptr failure_;
};

}  // namespace velmira
