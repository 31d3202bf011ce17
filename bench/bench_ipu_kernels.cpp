/*
 * Times the IPU's inverse DCT and its colour conversion on pseudo-random input made before the
 * timed loop. The IDCT runs on sparse and on dense coefficient blocks, through the library's
 * idct_block and through a plain floating-point version. Both must agree on every block of the set
 * before any IDCT is timed, so a wrong transform reports an error instead of a speed. Fixed seeds
 * give each run the same input, which keeps results comparable.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "ipu/ipu_csc.h"
#include "ipu/ipu_decode.h"
#include "ipu/ipu_tables.h"

namespace {

using Block = std::array<i32, 64>;

// The state wraps modulo 2^32. The low bits of such a generator repeat quickly (bit 0 merely
// alternates, as multiplier and increment are both odd), so they are shifted out before callers
// take a remainder or test bit 0.
u32 lcg(u32& s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8;
}

// Coefficients as intra macroblocks carry them: a DC, a few low-frequency
// terms along the zig-zag, and the mismatch bit in F[63] about half the time.
std::vector<Block> typical_blocks() {
  std::vector<Block> blocks(512);
  u32 seed = 2024;
  for (Block& b : blocks) {
    b.fill(0);
    b[0] = static_cast<i32>(lcg(seed) % 2048) - 1024;
    const int n = static_cast<int>(lcg(seed) % 10);
    for (int k = 0; k < n; ++k) {
      const int idx = 1 + static_cast<int>(lcg(seed) % 20);
      // The bound shrinks as the scan index grows: index 1 allows -401 to 401, index 20 only -21
      // to 21. An index drawn twice overwrites its earlier value, so n is an upper limit on the
      // terms.
      const int mag = 400 / idx + 1;
      b[ps2::ipu::kScan[0][idx]] = static_cast<i32>(lcg(seed) % (2 * mag + 1)) - mag;
    }
    if (lcg(seed) & 1) b[63] ^= 1;
  }
  return blocks;
}

std::vector<Block> dense_blocks() {
  std::vector<Block> blocks(512);
  u32 seed = 7;
  for (Block& b : blocks)
    for (i32& v : b) v = static_cast<i32>(lcg(seed) % 4096) - 2048;
  return blocks;
}

// The transform written straight from its definition, for comparison.
void plain_idct(const i32 F[64], i16 out[64]) {
  const ps2::ipu::Tables& t = ps2::ipu::tables();
  // Rows first, then columns: T holds the half-transformed block, which takes 1,024
  // multiplications where the direct double sum would take 4,096.
  double T[8][8];
  for (int v = 0; v < 8; ++v)
    for (int x = 0; x < 8; ++x) {
      double s = 0.0;
      for (int u = 0; u < 8; ++u) s = s + t.idct[x][u] * static_cast<double>(F[v * 8 + u]);
      T[v][x] = s;
    }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double s = 0.0;
      for (int v = 0; v < 8; ++v) s = s + t.idct[y][v] * T[v][x];
      // Halves round upwards, so 2.5 gives 3 and -2.5 gives -2. The clamp to -256..255 comes
      // before the cast, which keeps the value within i16.
      const double r = std::floor(s + 0.5);
      out[y * 8 + x] = static_cast<i16>(r < -256.0 ? -256.0 : (r > 255.0 ? 255.0 : r));
    }
}

// Compares all 64 samples bit for bit, with no tolerance, using whichever form idct_block has
// selected at the time.
bool same_samples(const std::vector<Block>& blocks) {
  for (const Block& b : blocks) {
    i16 a[64], c[64];
    ps2::ipu::idct_block(b.data(), a);
    plain_idct(b.data(), c);
    if (std::memcmp(a, c, sizeof a) != 0) return false;
  }
  return true;
}

template <void (*Idct)(const i32*, i16*)>
void run_idct(benchmark::State& state, const std::vector<Block>& blocks) {
  if (!same_samples(blocks)) {
    state.SkipWithError("idct_block and the plain transcription differ");
    return;
  }
  i16 out[64];
  std::size_t i = 0;
  for (auto _ : state) {
    Idct(blocks[i].data(), out);
    benchmark::DoNotOptimize(out);
    i = (i + 1) % blocks.size();
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()));  // blocks
}

// Target: >= 4,000,000 blocks/s.
void ipu_idct(benchmark::State& state) { run_idct<ps2::ipu::idct_block>(state, typical_blocks()); }
BENCHMARK(ipu_idct);
void ipu_idct_plain(benchmark::State& state) { run_idct<plain_idct>(state, typical_blocks()); }
BENCHMARK(ipu_idct_plain);
// Every coefficient set: the transform with nothing to skip.
void ipu_idct_dense(benchmark::State& state) { run_idct<ps2::ipu::idct_block>(state, dense_blocks()); }
BENCHMARK(ipu_idct_dense);
void ipu_idct_dense_plain(benchmark::State& state) { run_idct<plain_idct>(state, dense_blocks()); }
BENCHMARK(ipu_idct_dense_plain);

// Each vector form of the IDCT (0 SSE2, 1 AVX2, 2 AVX-512) in one process,
// to choose between them on this host; the widest is selected again after.
void run_idct_form(benchmark::State& state, const std::vector<Block>& blocks) {
  // The selection outlives this function, so the earlier one is kept and put back. The form has to
  // be chosen before run_idct, because both its check and its timed loop go through idct_block.
  const ps2::ipu::IdctPath widest = ps2::ipu::idct_path();
  if (!ps2::ipu::idct_select_path(static_cast<ps2::ipu::IdctPath>(state.range(0)))) {
    state.SkipWithError("this host lacks the form");
    return;
  }
  run_idct<ps2::ipu::idct_block>(state, blocks);
  ps2::ipu::idct_select_path(widest);
}
void ipu_idct_form(benchmark::State& state) { run_idct_form(state, typical_blocks()); }
// The arguments are cast straight to IdctPath, so they must stay in step with that enum's values.
BENCHMARK(ipu_idct_form)->Arg(0)->Arg(1)->Arg(2);
void ipu_idct_dense_form(benchmark::State& state) { run_idct_form(state, dense_blocks()); }
BENCHMARK(ipu_idct_dense_form)->Arg(0)->Arg(1)->Arg(2);

// Target: >= 2,000,000 macroblocks/s of 384-byte macroblocks to RGB32.
void ipu_csc(benchmark::State& state) {
  std::vector<std::array<u8, 384>> mbs(64);
  u32 seed = 99;
  for (auto& mb : mbs)
    for (u8& v : mb) v = static_cast<u8>(lcg(seed));
  alignas(16) u8 out[ps2::ipu::kRgb32MacroblockBytes];
  std::size_t i = 0;
  for (auto _ : state) {
    ps2::ipu::convert_macroblock(mbs[i].data(), false, 64, 192, out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    i = (i + 1) % mbs.size();
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()));  // macroblocks
  // Counts the 384 input bytes of each macroblock, not the larger RGB32 output.
  state.SetBytesProcessed(static_cast<i64>(state.iterations()) * 384);
}
BENCHMARK(ipu_csc);

}  // namespace
