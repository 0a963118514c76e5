#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "picture/byte_sink.h"

namespace velmira {

// Receives the table indices of a run-length picture's pixels, in the order
// its rows are stored (bottom row first), each row from the left.
class IndexSink {
 public:
  virtual ~IndexSink() = default;
  virtual void Put(std::span<const std::uint8_t> indices) = 0;
};

// Decodes BI_RLE8 (bitsPerPixel 8) or BI_RLE4 (4) data, given in as many
// pieces as it comes in. Every escape is honoured: end of line, end of
// picture, delta, and absolute runs with their padding to 16 bits. Pixels the
// data skips or never reaches are index 0; runs past the right edge are cut
// there; data ending early simply stops. Positions only move forward
// (right, or up to later rows), so pixels are handed on in order, with no
// more of the picture held than a small buffer.
class RunLengthDecoder {
 public:
  RunLengthDecoder(int bitsPerPixel, int width, int height, IndexSink& sink);

  // Decodes the whole commands at the start of `data` and returns how many
  // bytes they took; the caller gives the rest again with what follows.
  // `last`: nothing follows, so a command cut short is decoded as far as it
  // goes. After the end of the picture (or its last row) no byte is taken.
  std::size_t Decode(std::span<const std::uint8_t> data, bool last);
  bool Finished() const { return finished_; }
  // Index 0 for every pixel not handed on yet; call once, after the data.
  void Finish();

 private:
  void MoveTo(std::uint64_t line, std::uint64_t x);
  void PutRun(std::uint64_t count, std::uint8_t value);
  void PutAbsolute(std::span<const std::uint8_t> bytes, std::uint64_t count);
  void Zeros(std::uint64_t count);
  void Push(std::uint8_t index);
  void Flush();

  int bits_;
  std::uint64_t width_;
  std::uint64_t height_;
  IndexSink& sink_;
  std::uint64_t line_ = 0;
  std::uint64_t x_ = 0;        // may lie past the right edge
  std::uint64_t emitted_ = 0;  // pixels handed on, in stored order
  bool finished_ = false;
  std::array<std::uint8_t, 16384> buffer_;
  std::size_t buffered_ = 0;
};

// Turns the indices of a run-length picture into 24-bit rows (blue, green,
// red, rows padded to 4 bytes), each index through `colours` (3 bytes an
// index: blue, green, red), and writes them on.
class TwentyFourBitRows : public IndexSink {
 public:
  using Colours = std::array<std::array<std::uint8_t, 3>, 256>;
  TwentyFourBitRows(int width, const Colours& colours, ByteSink& out);
  ~TwentyFourBitRows() override;
  void Put(std::span<const std::uint8_t> indices) override;
  void Flush();

 private:
  std::uint64_t width_;
  int padding_;
  const Colours& colours_;
  ByteSink& out_;
  std::uint64_t column_ = 0;
  std::array<std::uint8_t, 65536> buffer_;
  std::size_t buffered_ = 0;
};

}  // namespace velmira
