// One SPU2 batch of 32 frames with every voice busy.
#include <benchmark/benchmark.h>

#include "iop/bus.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "spu2/spu2.h"

namespace {

// `voices` voices of each core play (voices 0 to voices - 1).
void spu2_setup(u32 voices = 24) {
  iop_clock_reset();
  iop_hw_reset();
  // 64 looping blocks from 0x10000, every filter, shifts an encoder would
  // pick for them (rarely clamping).
  for (u32 b = 0; b < 64; ++b) {
    const u32 at = 0x10000 + 8 * b;
    const u32 filter = b % 5;
    spu2.ram[at] = static_cast<u16>((b == 0 ? 0x0400 : b == 63 ? 0x0300 : 0) | (filter << 4) | (8 + b % 5));
    for (u32 w = 1; w < 8; ++w) spu2.ram[at + w] = static_cast<u16>(0x9E37u * (b * 8 + w));
  }
  for (u32 core = 0; core < 2; ++core) {
    const u32 base = 0x1F900000 + core * 0x400;
    for (u32 v = 0; v < voices; ++v) {
      spu2_write(base + 0x1C0 + 12 * v, 0x1, 2);   // SSAH
      spu2_write(base + 0x1C2 + 12 * v, 8 * v, 2);  // SSAL
      // The loop start: a voice that starts past block 0 never passes its
      // flag before the first loop end.
      spu2_write(base + 0x1C4 + 12 * v, 0x1, 2);  // LSAXH
      spu2_write(base + 0x1C6 + 12 * v, 0x0, 2);  // LSAXL
      spu2_write(base + 16 * v + 4, 0x3FFF, 2);     // pitch: a block every 7 frames
      spu2_write(base + 16 * v + 6, 0x80F4, 2);     // exponential attack, decay
      spu2_write(base + 16 * v + 8, 0x5FC0, 2);     // sustain sweep down
      spu2_write(base + 16 * v + 0, 0xC07F, 2);     // exponential volume sweep
      spu2_write(base + 16 * v + 2, 0x8010, 2);     // linear volume sweep
    }
    spu2_write(base + 0x1A0, (1u << voices) - 1, 4);
    spu2_write(base + 0x1B0, 1u << core, 2);
  }
}

void spu2_feed(u32 core) {
  Spu2Core& c = spu2.cores[core];
  if (c.adma_queue.empty()) spu2_dma(core, 0x40000, 4096, true, -1);
}

void run_batches(benchmark::State& state, u32 voices) {
  spu2_setup(voices);
  for (auto _ : state) {
    spu2_feed(0);
    spu2_feed(1);
    spu2_batch(IopEventArgs{kIopEventSpu2Batch, 0, 0, 0, 0});
    iop_clock.heap.clear();
    // Keep every voice playing.
    for (u32 core = 0; core < 2; ++core) {
      for (u32 i = 0; i < voices; ++i) {
        Spu2Voice& v = spu2.cores[core].voices[i];
        if (v.phase == 0) v.key_on_pending = 1;
      }
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_spu2_batch(benchmark::State& state) { run_batches(state, 24); }
// A quieter scene: 8 voices a core.
void BM_spu2_batch_8(benchmark::State& state) { run_batches(state, 8); }

// The same on the SSE2 block decoder (the reference form), for a pair with
// the widest form this host runs, which the two above use.
void BM_spu2_batch_sse2(benchmark::State& state) {
  const Spu2Path widest = spu2_path();
  spu2_select_path(Spu2Path::Sse2);
  run_batches(state, 24);
  spu2_select_path(widest);
}

// The AVX2 form in 256-bit vectors alone, for the pair with the AVX-512 one
// where the host has it.
void BM_spu2_batch_avx2(benchmark::State& state) {
  const Spu2Path widest = spu2_path();
  if (!spu2_select_path(Spu2Path::Avx2)) {
    state.SkipWithError("this host cannot run the AVX2 form");
    return;
  }
  run_batches(state, 24);
  spu2_select_path(widest);
}

BENCHMARK(BM_spu2_batch)->Name("spu2_batch");
BENCHMARK(BM_spu2_batch_8)->Name("spu2_batch_8");
BENCHMARK(BM_spu2_batch_sse2)->Name("spu2_batch_sse2");
BENCHMARK(BM_spu2_batch_avx2)->Name("spu2_batch_avx2");

}  // namespace

namespace {

// One PS-ADPCM block (28 samples) of a predicting filter.
void BM_spu2_decode(benchmark::State& state) {
  spu2_setup();
  i16 out[28];
  i32 h1 = 0, h2 = 0;
  u32 b = 1;
  for (auto _ : state) {
    spu2_decode_block(0x10000 + 8 * b, out, h1, h2);
    benchmark::DoNotOptimize(out);
    b = b % 62 + 1;
  }
}

BENCHMARK(BM_spu2_decode)->Name("spu2_decode_block");

}  // namespace
