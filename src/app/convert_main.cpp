// velmira-convert: the command line tool.
#include <iostream>
#include <string_view>
#include <vector>

#include "app/convert_command.h"
#include "colour/checked_arithmetic.h"
#include "colour/failure.h"

int main(int argc, char** argv) {
  using namespace velmira;
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  ConvertOptions options;
  try {
    options = ParseConvertOptions(arguments);
  } catch (const UsageError& e) {
    std::cerr << "velmira-convert: " << e.what() << "\n"
              << ConvertSynopsis() << "Try 'velmira-convert --help'.\n";
    return 2;
  }
  if (options.help) {
    std::cout << ConvertSynopsis() << ConvertHelp();
    return 0;
  }
  if (options.version) {
    std::cout << "velmira-convert " VELMIRA_VERSION "\n";
    return 0;
  }
  try {
    EstablishArithmeticSettings();
    RunConvert(options, std::cout);
  } catch (...) {
    // The one place where anything thrown, of any kind, becomes the message.
    std::cerr << "velmira-convert: " << DisplayMessage(CurrentFailureMessage()) << "\n";
    return 1;
  }
  return 0;
}
