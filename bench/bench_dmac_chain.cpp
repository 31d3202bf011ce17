// Chains walked inside one guest store: 10 MB of display lists per field must
// cost at most 2.5 ms, so a cnt chain into VIF1 needs >= 4 GB/s and a walk of
// empty tags >= 30 M tags/s.
#include <benchmark/benchmark.h>

#include <cstring>

#include "dmac/dmac.h"
#include "runtime/memory.h"
#include "vif/vif.h"

namespace {

constexpr u32 kVif1 = 0x10009000;
constexpr u32 kStart = kChcrStr | kChcrDir | (1u << 2);

void put_tag(u32 at, u32 id, u32 qwc, u32 addr) {
  const u64 lo = u64{qwc} | (u64{id} << 28) | (u64{addr} << 32);
  std::memcpy(ps2::ee_ram + at, &lo, 8);
  std::memset(ps2::ee_ram + at + 8, 0, 8);
}

void run_chain(u32 tadr) {
  dmac_write_reg(kVif1 + 0x30, tadr);
  dmac_write_reg(kVif1 + 0x20, 0);
  dmac_write_reg(kVif1, kStart);
  dmac_write_reg(kVif1, 0);
}

// cnt(8) blocks of VIF NOPs, then an end tag.
void BM_DmacCntChainIntoVif1(benchmark::State& state) {
  constexpr u32 kBase = 0x100000;
  constexpr u32 kBlocks = 4096;
  for (u32 b = 0; b < kBlocks; ++b) {
    const u32 at = kBase + b * 9 * 16;
    put_tag(at, 1, 8, 0);
    std::memset(ps2::ee_ram + at + 16, 0, 8 * 16);
  }
  put_tag(kBase + kBlocks * 9 * 16, 7, 0, 0);
  dmac_reset();
  vif_reset();
  for (auto _ : state) run_chain(kBase);
  benchmark::DoNotOptimize(dmac_channel(1).madr);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlocks * 8 * 16);
}
BENCHMARK(BM_DmacCntChainIntoVif1)->Unit(benchmark::kMicrosecond);

// The same chain into a sink that only looks at the data: the controller's share.
void BM_DmacCntChainIntoASink(benchmark::State& state) {
  constexpr u32 kBase = 0x100000;
  constexpr u32 kBlocks = 4096;
  for (u32 b = 0; b < kBlocks; ++b) {
    const u32 at = kBase + b * 9 * 16;
    put_tag(at, 1, 8, 0);
    std::memset(ps2::ee_ram + at + 16, 0, 8 * 16);
  }
  put_tag(kBase + kBlocks * 9 * 16, 7, 0, 0);
  dmac_reset();
  static u64 seen = 0;
  dmac_devices.vif_write = [](u32, const void* q, u32 n) { seen += n + *static_cast<const u8*>(q); };
  dmac_devices.vif_stalled = [](u32) -> u8 { return 0; };
  for (auto _ : state) run_chain(kBase);
  dmac_restore_devices();
  benchmark::DoNotOptimize(seen);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlocks * 8 * 16);
}
BENCHMARK(BM_DmacCntChainIntoASink)->Unit(benchmark::kMicrosecond);

// cnt(0) tags back to back.
void BM_DmacEmptyTagWalk(benchmark::State& state) {
  constexpr u32 kBase = 0x400000;
  constexpr u32 kTags = 100000;
  for (u32 t = 0; t < kTags; ++t) put_tag(kBase + 16 * t, 1, 0, 0);
  put_tag(kBase + 16 * kTags, 7, 0, 0);
  dmac_reset();
  vif_reset();
  for (auto _ : state) run_chain(kBase);
  benchmark::DoNotOptimize(dmac_channel(1).tadr);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kTags + 1));
}
BENCHMARK(BM_DmacEmptyTagWalk)->Unit(benchmark::kMicrosecond);

}  // namespace
