#include "convert/output_place.h"

#include <unistd.h>

namespace velmira {

OutputFile OutputPlace::Open(std::optional<std::uint64_t> size) const {
  if (IsStandardOutput()) return OutputFile::OnDescriptor(STDOUT_FILENO, path);
  return OutputFile(path, size);
}

}  // namespace velmira
