#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "picture/byte_source.h"

namespace velmira {

// A source whose first bytes were looked at, to tell its format, and are
// still there to be read.
class PeekedSource : public ByteSource {
 public:
  explicit PeekedSource(ByteSource& source, std::size_t count);
  std::span<const std::uint8_t> First() const { return std::span(first_.data(), held_); }

  std::size_t Read(std::span<std::uint8_t> into) override;
  std::optional<std::uint64_t> Remaining() const override;

 private:
  ByteSource& source_;
  std::array<std::uint8_t, 64> first_{};
  std::size_t held_ = 0;
  std::size_t given_ = 0;
};

}  // namespace velmira
