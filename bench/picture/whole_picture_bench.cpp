// Whole-picture conversions beside a plain memcpy of the same picture's bytes.
// Each conversion runs as the command does: reset from the last result,
// channel tables, every pixel mapped, commit.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "colour/measured_model.h"
#include "picture/bmp_file.h"
#include "picture/picture_store.h"

namespace velmira {
namespace {

const FilterSettings kSettings{255, 128, 0, 0, 128, 255, 50};
const DisplayModelTexts kModelTexts{"2.02334", "2.126775", "1.970057", "61.3", "147.26", "11.52"};
const DisplayModel kModel{2.02334, 2.126775, 1.970057, 61.3, 147.26, 11.52};

const Bitmap& BuiltInPicture() {
  static const Bitmap picture = LoadBmpFile(VELMIRA_BUILTIN_PICTURE);
  return picture;
}

// A picture of the given format filled with varied pixels.
Bitmap Synthetic(int width, int height, int bitsPerPixel) {
  BitmapFormat format;
  format.bitsPerPixel = bitsPerPixel;
  if (bitsPerPixel == 8) {
    for (int i = 0; i < 256; ++i)
      format.colourTable.push_back(PackColor(i, (i * 3) & 255, 255 - i));
  }
  Bitmap picture(width, height, format);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(RowStrideFor(width, bitsPerPixel)));
  std::array<std::array<std::uint8_t, 256>, 3> noise{};
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v)
      noise[c][v] = static_cast<std::uint8_t>((v * (37 + c * 54)) & 255);
  // Start from a gradient the tables scramble, without a pixel loop here.
  for (int x = 0; x < std::min(width, 256); ++x)
    for (int y = 0; y < std::min(height, 256); ++y) picture.SetPixel(x, y, PackColor(x, y, x ^ y));
  picture.ApplyChannelTables(noise, static_cast<std::int64_t>(width) * height);
  return picture;
}

enum class Command { SRGBMultiply, SRGBAdd, MeasuredMultiply, MeasuredAdd };

void RunCommand(PictureStore& store, Command command) {
  switch (command) {
    case Command::SRGBMultiply:
      return store.ConvertSRGBMultiply(kSettings);
    case Command::SRGBAdd:
      return store.ConvertSRGBAdd(kSettings);
    case Command::MeasuredMultiply:
      return store.ConvertMeasuredMultiply(kSettings, kModelTexts, ".");
    case Command::MeasuredAdd:
      return store.ConvertMeasuredAdd(kSettings, kModel);
  }
}

void Convert(benchmark::State& state, const Bitmap& picture, Command command) {
  PictureStore store(picture);
  for (auto _ : state) {
    RunCommand(store, command);
    benchmark::DoNotOptimize(store.Image1().StoredRows().data());
  }
  const std::int64_t bytes =
      RowStrideFor(picture.Width(), picture.BitsPerPixel()) * picture.Height();
  state.SetBytesProcessed(state.iterations() * bytes);
}

void Memcpy(benchmark::State& state, std::int64_t bytes) {
  std::vector<std::uint8_t> from(static_cast<std::size_t>(bytes), 1), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_Memcpy_BuiltIn(benchmark::State& state) {
  Memcpy(state, 2654262);
}
BENCHMARK(BM_Memcpy_BuiltIn);

void BM_BuiltIn(benchmark::State& state) {
  Convert(state, BuiltInPicture(), static_cast<Command>(state.range(0)));
}
BENCHMARK(BM_BuiltIn)->ArgName("command")->DenseRange(0, 3);

void BM_Memcpy_6000x4000(benchmark::State& state) {
  Memcpy(state, 6000LL * 4000 * 3);
}
BENCHMARK(BM_Memcpy_6000x4000)->Unit(benchmark::kMillisecond);

void BM_Large6000x4000(benchmark::State& state) {
  static const Bitmap picture = Synthetic(6000, 4000, 24);
  Convert(state, picture, static_cast<Command>(state.range(0)));
}
BENCHMARK(BM_Large6000x4000)->ArgName("command")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_Paletted8(benchmark::State& state) {
  static const Bitmap picture = Synthetic(1152, 768, 8);
  Convert(state, picture, static_cast<Command>(state.range(0)));
}
BENCHMARK(BM_Paletted8)->ArgName("command")->DenseRange(0, 3);

void BM_Sixteen(benchmark::State& state) {
  static const Bitmap picture = Synthetic(1152, 768, 16);
  Convert(state, picture, static_cast<Command>(state.range(0)));
}
BENCHMARK(BM_Sixteen)->ArgName("command")->DenseRange(0, 3);

// The channel tables alone, on one thread: 768 exact evaluations.
void BM_TablesOnly(benchmark::State& state) {
  const ColourRule rule = SRGBMultiplyRule(kSettings);
  for (auto _ : state) {
    int sum = 0;
    for (int v = 0; v < 256; ++v) sum += rule.channels(v).result[1];
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_TablesOnly);

}  // namespace
}  // namespace velmira
