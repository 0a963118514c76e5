// Cost of the measured-display model: one colour through each rule, the
// 3 x 256 per-channel tables a whole-picture conversion builds instead, and
// reading the six model texts once per command.
#include <benchmark/benchmark.h>

#include "colour/display_model.h"
#include "colour/measured_model.h"

namespace velmira {
namespace {

const DisplayModelTexts kDefaultTexts{"2.02334", "2.126775", "1.970057", "61.3", "147.26", "11.52"};
const Channels kFilter{255, 128, 0};
constexpr std::int32_t kTt = 50;

void BM_ReadDisplayModel(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadDisplayModel(kDefaultTexts));
}
BENCHMARK(BM_ReadDisplayModel);

void BM_MeasuredMultiply(benchmark::State& state) {
  const DisplayModel model = ReadDisplayModel(kDefaultTexts);
  const FilterLuminances filter = WorkOutFilterLuminances(model, kFilter);
  std::int32_t v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(MeasuredMultiply({v, 255 - v, v / 2}, model, kTt, filter));
    v = (v + 1) & 255;
  }
}
BENCHMARK(BM_MeasuredMultiply);

// Includes working out the light's luminances again for every pixel.
void BM_MeasuredAdd(benchmark::State& state) {
  const DisplayModel model = ReadDisplayModel(kDefaultTexts);
  std::int32_t v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(MeasuredAdd({v, 255 - v, v / 2}, model, kTt, kFilter));
    v = (v + 1) & 255;
  }
}
BENCHMARK(BM_MeasuredAdd);

// All 768 channel results of one command, for either rule.
template <auto ChannelRule>
void BM_MeasuredTables(benchmark::State& state) {
  const DisplayModel model = ReadDisplayModel(kDefaultTexts);
  const FilterLuminances filter = WorkOutFilterLuminances(model, kFilter);
  for (auto _ : state) {
    for (int channel = 0; channel < 3; ++channel) {
      for (std::int32_t v = 0; v <= 255; ++v) {
        benchmark::DoNotOptimize(ChannelRule(channel, v, model, kTt, filter));
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * 768);
}
BENCHMARK_TEMPLATE(BM_MeasuredTables, MeasuredMultiplyChannel);
BENCHMARK_TEMPLATE(BM_MeasuredTables, MeasuredAddChannel);

}  // namespace
}  // namespace velmira
