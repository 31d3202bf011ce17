#include <benchmark/benchmark.h>

#include <cstring>

#include "generated/helpers/ee_memory.h"

namespace {

// A walk over 64 KiB of RAM in words, the same in every loop below, so the
// helpers can be set beside plain array accesses of the same shape.
constexpr u32 kBase = 0x00100000;
constexpr u32 kSpan = 0x10000;

void watch_and_trace_off() { ps2::watch = ps2::WatchState{}; }

void BM_Load32Helper(benchmark::State& state) {
  watch_and_trace_off();
  u32 a = 0;
  u32 sum = 0;
  for (auto _ : state) {
    sum += ee_load32(kBase + a);
    a = (a + 4) & (kSpan - 1);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_Load32Helper);

void BM_Load32RawArray(benchmark::State& state) {
  static u8 raw[kSpan];
  u32 a = 0;
  u32 sum = 0;
  for (auto _ : state) {
    u32 v;
    std::memcpy(&v, raw + a, 4);
    sum += v;
    a = (a + 4) & (kSpan - 1);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_Load32RawArray);

void BM_Store32Helper(benchmark::State& state) {
  watch_and_trace_off();
  u32 a = 0;
  u32 v = 0;
  for (auto _ : state) {
    ee_store32(kBase + a, v++);
    a = (a + 4) & (kSpan - 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Store32Helper);

void BM_Store32RawArray(benchmark::State& state) {
  static u8 raw[kSpan];
  u32 a = 0;
  u32 v = 0;
  for (auto _ : state) {
    std::memcpy(raw + a, &v, 4);
    v++;
    a = (a + 4) & (kSpan - 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Store32RawArray);

// The usual unaligned word load: LWL at a + 3, LWR at a.
void BM_LwlLwrPair(benchmark::State& state) {
  watch_and_trace_off();
  u32 a = 1;
  u64 reg = 0;
  u64 sum = 0;
  for (auto _ : state) {
    ee_lwl(&reg, kBase + a + 3);
    ee_lwr(&reg, kBase + a);
    sum += reg;
    a = (a + 13) & (kSpan - 1);  // every offset k, all inside RAM
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_LwlLwrPair);

// A byte copy into RAM's uncached mirror, as the movie's stream feeding
// copies a damaged record over guest memory: each store reaches the slow
// handler.
void BM_CopyBytesIntoTheUncachedMirror(benchmark::State& state) {
  watch_and_trace_off();
  u32 a = 0;
  for (auto _ : state) {
    ee_store8(0x20000000u + kBase + a, static_cast<u8>(ee_load8(kBase + kSpan + a)));
    a = (a + 1) & (kSpan - 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyBytesIntoTheUncachedMirror);

// Word loads through the kernel segment's window onto RAM.
void BM_Load32Kseg0(benchmark::State& state) {
  watch_and_trace_off();
  u32 a = 0;
  u32 sum = 0;
  for (auto _ : state) {
    sum += ee_load32(0x80000000u + kBase + a);
    a = (a + 4) & (kSpan - 1);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_Load32Kseg0);

// Guest code polls INTC_STAT: a kseg1 address through classification and the
// register dispatch.
void BM_SlowReadIntcStat(benchmark::State& state) {
  watch_and_trace_off();
  u64 sum = 0;
  for (auto _ : state) sum += ee_load32(0xB000F000u);
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_SlowReadIntcStat);

// The fromSPR wait: CHCR of channel 8 polled at its physical address, the
// form the game's transfer loops use.
void BM_SlowReadDmaChcr(benchmark::State& state) {
  watch_and_trace_off();
  u64 sum = 0;
  for (auto _ : state) sum += ee_load32(0x1000D000u);
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_SlowReadDmaChcr);

// A transfer's set-up: MADR, QWC and SADR of channel 8, STR left clear.
void BM_SlowWriteDmaSetup(benchmark::State& state) {
  watch_and_trace_off();
  u32 n = 0;
  for (auto _ : state) {
    ee_store32(0x1000D010u, 0x300000u + 16 * (n & 7));
    ee_store32(0x1000D020u, 8);
    ee_store32(0x1000D080u, 0x100u);
    ++n;
  }
  benchmark::DoNotOptimize(n);
}
BENCHMARK(BM_SlowWriteDmaSetup);

}  // namespace
