#pragma once

#include <ostream>
#include <span>
#include <string_view>

namespace velmira {

// The command line tool: parses the arguments, then converts one colour, one
// picture or a batch of pictures. Everything thrown, of any kind, ends here
// as "velmira-convert: message." on `err`. Returns the exit status: 0 when
// all went well, 1 when a conversion failed, 2 for a usage error.
int RunConvertTool(std::span<const std::string_view> arguments, std::ostream& out,
                   std::ostream& err);

}  // namespace velmira
