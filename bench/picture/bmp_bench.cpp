// Reading and writing 24-bit BMP files of the built-in picture's size and of
// a 24-megapixel photograph, beside a plain copy of the same bytes.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "picture/bitmap.h"
#include "picture/bmp_file.h"
#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"

namespace velmira {
namespace {

Bitmap NoisePicture(int width, int height) {
  PixelRows rows(static_cast<std::size_t>(RowStrideFor(width, 24) * height));
  std::mt19937 random(1);
  for (auto& byte : rows) byte = static_cast<std::uint8_t>(random());
  BitmapFormat format;
  format.xPelsPerMeter = format.yPelsPerMeter = 11811;
  return Bitmap(width, height, format, std::move(rows), nullptr);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({1152, 768})->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_ReadBmp(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes =
      EncodeBmp(NoisePicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  for (auto _ : state) benchmark::DoNotOptimize(ReadBmp(bytes));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadBmp)->Apply(Sizes);

void BM_EncodeBmp(benchmark::State& state) {
  const Bitmap picture =
      NoisePicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::size_t size = 0;
  for (auto _ : state) {
    const std::vector<std::uint8_t> bytes = EncodeBmp(picture);
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_EncodeBmp)->Apply(Sizes);

// The floor for both: copying the file's bytes into a fresh buffer.
void BM_MemcpyOfTheFile(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes =
      EncodeBmp(NoisePicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  for (auto _ : state) {
    std::vector<std::uint8_t> copy(bytes.size());
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_MemcpyOfTheFile)->Apply(Sizes);

std::string TemporaryPath() {
  return (std::filesystem::temp_directory_path() /
          ("velmira-bmp-bench-" + std::to_string(::getpid()) + ".bmp"))
      .string();
}

void BM_SaveAndLoadFile(benchmark::State& state) {
  const Bitmap picture =
      NoisePicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::string path = TemporaryPath();
  for (auto _ : state) {
    SaveBmpFile(picture, path);
    benchmark::DoNotOptimize(LoadBmpFile(path));
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_SaveAndLoadFile)->Apply(Sizes);

void BM_ApplyChannelTables(benchmark::State& state) {
  const Bitmap picture =
      NoisePicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::array<std::array<std::uint8_t, 256>, 3> tables{};
  for (auto& table : tables) {
    for (int v = 0; v < 256; ++v)
      table[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(255 - v);
  }
  for (auto _ : state) {
    Bitmap converted = picture;
    converted.ApplyChannelTables(tables, std::int64_t{1} << 40);
    benchmark::DoNotOptimize(converted.StoredRows().data());
  }
}
BENCHMARK(BM_ApplyChannelTables)->Apply(Sizes);

void BM_FirstPixelMatchingNone(benchmark::State& state) {
  const Bitmap picture =
      NoisePicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::array<std::array<bool, 256>, 3> failing{};
  for (auto _ : state) benchmark::DoNotOptimize(picture.FirstPixelMatching(failing));
}
BENCHMARK(BM_FirstPixelMatchingNone)->Apply(Sizes);

}  // namespace
}  // namespace velmira
