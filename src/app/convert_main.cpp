// velmira-convert: the command line tool.
#include <csignal>
#include <iostream>
#include <string_view>
#include <vector>

#include "convert/convert_tool.h"

int main(int argc, char** argv) {
  // A file grown past the process's size limit is a write failure to report,
  // not a reason to die.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  return velmira::RunConvertTool(arguments, std::cout, std::cerr);
}
