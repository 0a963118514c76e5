#include "app/convert_options.h"

#include <vector>

namespace velmira {
namespace {

// Hands out the arguments one by one; values may start with "-" (a negative
// component), so each option takes exactly as many as it needs.
class ArgumentCursor {
 public:
  explicit ArgumentCursor(std::span<const std::string_view> arguments) : arguments_(arguments) {}
  bool Done() const { return next_ >= arguments_.size(); }
  std::string_view Next() { return arguments_[next_++]; }
  std::string Value(std::string_view option) {
    if (Done()) throw UsageError(std::string(option) + " needs a value");
    return std::string(Next());
  }

 private:
  std::span<const std::string_view> arguments_;
  std::size_t next_ = 0;
};

void TakeThree(ArgumentCursor& cursor, std::string_view option, std::string& red,
               std::string& green, std::string& blue) {
  red = cursor.Value(option);
  green = cursor.Value(option);
  blue = cursor.Value(option);
}

ModelChoice ParseModel(std::string_view text) {
  if (text == "srgb") return ModelChoice::SRGB;
  if (text == "measured") return ModelChoice::Measured;
  throw UsageError("--model is srgb or measured, not " + std::string(text));
}

RuleChoice ParseRule(std::string_view text) {
  if (text == "multiply") return RuleChoice::Multiply;
  if (text == "add") return RuleChoice::Add;
  throw UsageError("--rule is multiply or add, not " + std::string(text));
}

}  // namespace

ConvertOptions ParseConvertOptions(std::span<const std::string_view> arguments) {
  ConvertOptions options;
  std::vector<std::string> files;
  ArgumentCursor cursor(arguments);
  bool onlyFilesFollow = false;
  while (!cursor.Done()) {
    const std::string_view argument = cursor.Next();
    if (onlyFilesFollow || argument == "-" || !argument.starts_with("-")) {
      files.emplace_back(argument);
    } else if (argument == "--") {
      onlyFilesFollow = true;
    } else if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--model") {
      options.model = ParseModel(cursor.Value(argument));
    } else if (argument == "--rule") {
      options.rule = ParseRule(cursor.Value(argument));
    } else if (argument == "--filter") {
      TakeThree(cursor, argument, options.filter.rr, options.filter.gg, options.filter.bb);
    } else if (argument == "--light") {
      TakeThree(cursor, argument, options.filter.rra, options.filter.gga, options.filter.bba);
    } else if (argument == "--transparency") {
      options.filter.tt = cursor.Value(argument);
    } else if (argument == "--gamma") {
      TakeThree(cursor, argument, options.display.gammaR, options.display.gammaG,
                options.display.gammaB);
    } else if (argument == "--max") {
      TakeThree(cursor, argument, options.display.maxR, options.display.maxG, options.display.maxB);
    } else if (argument == "--colour" || argument == "--color") {
      std::array<std::string, 3> colour;
      TakeThree(cursor, argument, colour[0], colour[1], colour[2]);
      options.colour = colour;
    } else {
      throw UsageError("unknown option " + std::string(argument));
    }
  }
  if (options.help || options.version) return options;
  if (options.colour) {
    if (!files.empty()) throw UsageError("--colour takes no INPUT or OUTPUT");
  } else if (files.size() != 2) {
    throw UsageError("give --colour R G B, or INPUT and OUTPUT");
  } else {
    options.input = files[0];
    options.output = files[1];
  }
  return options;
}

std::string_view ConvertSynopsis() {
  return "usage: velmira-convert [--model srgb|measured] [--rule multiply|add]\n"
         "                       [--filter R G B] [--light R G B] [--transparency T]\n"
         "                       [--gamma R G B] [--max R G B]\n"
         "                       (--colour R G B | INPUT OUTPUT)\n";
}

std::string_view ConvertHelp() {
  return "\n"
         "Recolours one colour, or a BMP picture, as seen through a coloured\n"
         "transparent filter (multiply) or overlaid with coloured light (add),\n"
         "worked out in linear light with the sRGB curve or a measured display.\n"
         "\n"
         "  --model        srgb (default) or measured\n"
         "  --rule         multiply (default, uses --filter) or add (uses --light)\n"
         "  --filter       multiplicative filter colour (default 255 0 0)\n"
         "  --light        additive light colour (default 255 0 0)\n"
         "  --transparency percent of the picture that shows through (default 50;\n"
         "                 above 100 counts as 100)\n"
         "  --gamma        measured display exponents (default 2.02334 2.126775 1.970057)\n"
         "  --max          measured display luminances at 255 (default 61.3 147.26 11.52)\n"
         "  --colour       convert one colour and print R2 G2 B2\n"
         "  INPUT OUTPUT   convert a BMP picture; OUTPUT is left untouched on failure\n"
         "  --help, --version\n"
         "\n"
         "Numbers are read as the window reads them: integers may be hexadecimal\n"
         "($FF, 0x1f); failures print the window's message and exit 1; usage\n"
         "errors exit 2.\n";
}

}  // namespace velmira
