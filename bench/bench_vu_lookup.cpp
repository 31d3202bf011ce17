// Native-program lookup at VU1 starts. Targets: <= 3 ns per start while
// micro memory is unchanged; <= 2 us to re-validate a 256-pair program
// against 8 remembered variants after a micro-memory write.
#include <benchmark/benchmark.h>

#include <cstring>

#include "vu/vu_memory.h"
#include "vu/vu_registry.h"

namespace {

constexpr u32 kLowerNop = (0x40u << 25) | (12u << 6) | 0x3Cu;  // MOVE with an empty mask
constexpr u32 kUpperNop = 0x2FFu;
constexpr u32 kEBit = 1u << 30;
constexpr u32 kEntry = 0x800;
constexpr u32 kPairs = 256;

// 256 straight pairs ending with the E bit; variants differ only in the
// pair before the end, so every mismatch is found at the last range byte.
void load(u32 variant) {
  for (u32 k = 0; k < kPairs; ++k) {
    u32 lower = kLowerNop, upper = kUpperNop;
    if (k == kPairs - 2) {
      lower = (0x08u << 25) | (1u << 16) | (variant & 0x7FF);  // IADDIU vi1, vi0, variant
      upper |= kEBit;
    }
    std::memcpy(vu1_micro + kEntry + k * 8, &lower, 4);
    std::memcpy(vu1_micro + kEntry + k * 8 + 4, &upper, 4);
  }
  vu_code_written(1);
}

void native(VuRegs*, u8*) {}

void BM_LookupUnchanged(benchmark::State& state) {
  load(0);
  const NativeVuProgram p[] = {{vu_program_key(vu1_micro, 0x3FFF, kEntry), native}};
  vu_register_natives(p, 1);
  vu1_lookup_native(kEntry);
  for (auto _ : state) benchmark::DoNotOptimize(vu1_lookup_native(kEntry));
}
BENCHMARK(BM_LookupUnchanged);

void BM_RevalidateEightVariants(benchmark::State& state) {
  for (u32 v = 0; v < 8; ++v) {
    load(v);
    vu1_lookup_native(kEntry);
  }
  // The program now loaded is the last of the eight variants tried.
  for (auto _ : state) {
    vu_code_written(1);
    benchmark::DoNotOptimize(vu1_lookup_native(kEntry));
  }
}
BENCHMARK(BM_RevalidateEightVariants);

}  // namespace
