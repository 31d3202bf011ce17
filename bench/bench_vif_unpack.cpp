#include <benchmark/benchmark.h>

#include <vector>

#include "vif/vif.h"
#include "vu/vu_memory.h"

namespace {

constexpr u32 kNum = 256;  // NUM 0: a whole 4 KiB of output per UNPACK

// One UNPACK VIFcode (vn, vl, NUM 0, mask bit) and its data, run on VIF1.
void run(benchmark::State& state, u32 vn, u32 vl, bool masked, u32 cycle, u32 mode) {
  vif_reset();
  VifState& s = vif_state(kVifRecordEe);
  const u32 code = (0x60u | (masked ? 0x10u : 0u) | vn << 2 | vl) << 24;
  std::vector<u32> words(1 + vif_command_length(code, cycle));
  words[0] = code;
  for (u32 i = 1; i < words.size(); ++i) words[i] = i * 2654435761u;
  for (auto _ : state) {
    s.cycle = cycle;
    s.mode = mode;
    s.mask = 0x00E4E400;  // row 0: data; rows 1-2: mixed codes; row 3: data
    benchmark::DoNotOptimize(vif_process(1, words.data(), static_cast<u32>(words.size())));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<i64>(state.iterations()) * kNum * 16);
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kNum * 4);  // lanes
}

// Target: >= 8 GB/s of output.
void BM_V4_32_Fast(benchmark::State& state) { run(state, 3, 0, false, 0x0404, 0); }
BENCHMARK(BM_V4_32_Fast);
// Targets: >= 2 G lanes/s.
void BM_V3_16_Fast(benchmark::State& state) { run(state, 2, 1, false, 0x0404, 0); }
BENCHMARK(BM_V3_16_Fast);
void BM_V4_8_Fast(benchmark::State& state) { run(state, 3, 2, false, 0x0404, 0); }
BENCHMARK(BM_V4_8_Fast);
// Mask, MODE 2 and filling (CL 3, WL 4): >= 300 M lanes/s.
void BM_General_MaskMode2Fill(benchmark::State& state) { run(state, 3, 0, true, 0x0403, 2); }
BENCHMARK(BM_General_MaskMode2Fill);

}  // namespace
