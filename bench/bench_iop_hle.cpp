// Costs of the IOP's high-level path: a trap through the registry into an
// empty handler, and loading a large module.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "iop/boot.h"
#include "iop/cpu.h"
#include "iop/heap.h"
#include "iop/hle.h"
#include "iop/loader.h"

namespace {

// Target: <= 10 ns per trap with PS2_COST off. The trap word's ra is its own
// address, so every instruction executed is the trap again.
void BM_TrapToEmptyHandler(benchmark::State& state) {
  iop_reset();
  const u32 id = hle_register("bench", 0, [](ps2::iop::Cpu&) {});
  const u32 at = 0x30000;
  const u32 word = 0xFC000000u | id;
  std::memcpy(&iop_ram[at], &word, 4);
  ps2::iop::Cpu cpu{};
  cpu.gpr[ps2::iop::kRa] = at;
  cpu.pc = at;
  cpu.npc = at + 4;
  constexpr i64 kTraps = 4096;
  for (auto _ : state) {
    i64 budget = kTraps;
    iop_interpret(cpu, budget);
    benchmark::DoNotOptimize(budget);
  }
  state.SetItemsProcessed(state.iterations() * kTraps);
}
BENCHMARK(BM_TrapToEmptyHandler);

void BM_HleDispatchOnly(benchmark::State& state) {
  iop_reset();
  const u32 id = hle_register("bench", 0, [](ps2::iop::Cpu&) {});
  ps2::iop::Cpu cpu{};
  for (auto _ : state) {
    hle_dispatch(cpu, id);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HleDispatchOnly);

void put32(std::vector<u8>& b, size_t at, u32 v) { std::memcpy(&b[at], &v, 4); }
void put16(std::vector<u8>& b, size_t at, u16 v) { std::memcpy(&b[at], &v, 2); }

// An IRX of `image` bytes with `relocs` relocations (R_MIPS_32, R_MIPS_26
// and HI16/LO16 pairs) and one import table.
std::vector<u8> make_module(u32 image, u32 relocs) {
  const u32 phoff = 52, iopmod = phoff + 2 * 32, load = 0x100;
  const u32 rel = load + image, shoff = rel + 8 * relocs;
  std::vector<u8> b(shoff + 2 * 40, 0);
  std::memcpy(b.data(), "\x7F" "ELF\x01\x01\x01", 7);
  put16(b, 16, 0xFF80);
  put16(b, 18, 8);
  put32(b, 28, phoff);
  put32(b, 32, shoff);
  put16(b, 42, 32);
  put16(b, 44, 2);
  put16(b, 46, 40);
  put16(b, 48, 2);
  put32(b, phoff, 0x70000080);
  put32(b, phoff + 4, iopmod);
  put32(b, phoff + 16, 40);
  put32(b, phoff + 32, 1);
  put32(b, phoff + 36, load);
  put32(b, phoff + 48, image);
  put32(b, phoff + 52, image);
  put32(b, iopmod + 4, 0x100);
  put32(b, iopmod + 12, image);
  std::memcpy(&b[iopmod + 26], "BENCH", 5);
  // Code-like words, and an import table near the end.
  for (u32 i = 0; i < image; i += 4) put32(b, load + i, 0x24420000u | (i & 0x7FFF));
  const u32 imp = image - 64;
  put32(b, load + imp, 0x41E00000);
  std::memcpy(&b[load + imp + 12], "heaplib", 7);
  for (u32 k = 0; k < 4; ++k) {
    put32(b, load + imp + 20 + 8 * k, 0x03E00008);
    put32(b, load + imp + 24 + 8 * k, 0x24000004 + k);
  }
  for (u32 k = 0; k < relocs; ++k) {
    const u32 off = (k * 12) % (image - 128);
    static const u8 kTypes[4] = {2, 4, 5, 6};
    put32(b, rel + 8 * k, off & ~3u);
    put32(b, rel + 8 * k + 4, kTypes[k % 4]);
  }
  put32(b, shoff + 40 + 4, 9);
  put32(b, shoff + 40 + 16, rel);
  put32(b, shoff + 40 + 20, 8 * relocs);
  return b;
}

// Target: <= 1 ms for 256 KB with 20,000 relocations.
void BM_LoadIrx256K(benchmark::State& state) {
  iop_reset();
  const std::vector<u8> module = make_module(256 * 1024, 20000);
  for (auto _ : state) {
    const i32 id = iop_load_irx(module, "host0:bench.irx");
    if (id < 0) {
      state.SkipWithError("load failed");
      break;
    }
    iop_heap_free(iop_module_map().at(id).base);
    iop_module_map().erase(id);
  }
}
BENCHMARK(BM_LoadIrx256K)->Unit(benchmark::kMicrosecond);

}  // namespace
