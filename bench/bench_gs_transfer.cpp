/*
 * Times a 640 x 448 32-bit picture going into GS local memory through gif_decode and coming back
 * out through read_image. Both loops call start() on every pass, because each transfer has to be
 * set up again before its data moves.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "gs/gif.h"
#include "gs/gs.h"
#include "gs/regs.h"
#include "gs/transfer.h"

namespace {

namespace gs = ps2::gs;

constexpr u32 kWidth = 640;
constexpr u32 kHeight = 448;
constexpr u32 kBytes = kWidth * kHeight * 4;
constexpr u32 kQwords = kBytes / 16;

void start(u32 dir) {
  const u64 buf = u64{10} | (u64{10} << 48) | (u64{10} << 16);  // BW 10 both ways, PSMCT32
  gs::write_reg(gs::kBITBLTBUF, buf);
  gs::write_reg(gs::kTRXPOS, 0);
  gs::write_reg(gs::kTRXREG, kWidth | (u64{kHeight} << 32));
  // Comes last: the write to TRXDIR is what starts a transfer, with the values the other three
  // registers hold by then.
  gs::write_reg(gs::kTRXDIR, dir);
}

// A full-screen movie frame through GIF IMAGE data.
void BM_ImageHostToLocal32(benchmark::State& state) {
  gs::reset();
  std::vector<u32> w;
  u32 left = kQwords;
  u32 pixel = 0;
  while (left != 0) {
    // NLOOP has 15 bits, so the 71680 qwords are split under three tags: 32767, 32767 and 6146.
    const u32 n = left < 32767 ? left : 32767;
    const u64 lo = n | (u64{2} << 58);
    w.insert(w.end(), {static_cast<u32>(lo), static_cast<u32>(lo >> 32), 0, 0});
    for (u32 k = 0; k < 4 * n; ++k) w.push_back(0x01000193u * ++pixel);
    left -= n;
  }
  // Counts the three tags too, 71683 in all, while the byte rate below covers pixels only.
  const u32 qwords = static_cast<u32>(w.size() / 4);
  for (auto _ : state) {
    start(0);
    gif_decode(2, w.data(), qwords);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_ImageHostToLocal32)->Unit(benchmark::kMillisecond);

void BM_ReadImage32(benchmark::State& state) {
  gs::reset();
  std::vector<u8> out(kBytes);
  for (auto _ : state) {
    start(1);
    gs::read_image(out.data(), kQwords);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_ReadImage32)->Unit(benchmark::kMillisecond);

}  // namespace
