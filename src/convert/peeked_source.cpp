#include "convert/peeked_source.h"

#include <algorithm>

namespace velmira {

PeekedSource::PeekedSource(ByteSource& source, std::size_t count) : source_(source) {
  held_ = source_.Read(std::span(first_.data(), std::min(count, first_.size())));
}

std::size_t PeekedSource::Read(std::span<std::uint8_t> into) {
  const std::size_t fromFirst = std::min(into.size(), held_ - given_);
  std::copy_n(first_.begin() + static_cast<std::ptrdiff_t>(given_), fromFirst, into.begin());
  given_ += fromFirst;
  if (fromFirst == into.size()) return fromFirst;
  return fromFirst + source_.Read(into.subspan(fromFirst));
}

std::optional<std::uint64_t> PeekedSource::Remaining() const {
  const std::optional<std::uint64_t> rest = source_.Remaining();
  if (!rest) return std::nullopt;
  return *rest + (held_ - given_);
}

}  // namespace velmira
