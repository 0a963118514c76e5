#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "picture/output_file.h"

namespace velmira {

// Where a converted picture goes: a file, or standard output ("-").
struct OutputPlace {
  std::string path;

  bool IsStandardOutput() const { return path == "-"; }
  // `size`: the bytes that will be written, where known beforehand.
  OutputFile Open(std::optional<std::uint64_t> size) const;
};

}  // namespace velmira
