// Guest printf, sysclib memcpy and the "ioplibs" section.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "iop/boot.h"
#include "iop/cpu.h"
#include "iop/hle.h"
#include "iop/kernel/console.h"
#include "iop/kernel/ioplibs.h"
#include "iop/kernel/threadman.h"
#include "state/stream.h"

namespace {

// The flag keeps the reset to one per process, since the benchmark library may enter a benchmark
// function several times while it settles on an iteration count. The booted IOP is therefore
// shared, and whatever one benchmark leaves behind is still there for the next.
void boot_once() {
  static bool done = false;
  if (done) return;
  iop_set_trace(false, false);
  iop_reset();
  done = true;
}

// Eight conversions, values from registers and the stack.
void BM_GuestPrintf8(benchmark::State& state) {
  boot_once();
  const char* format = "%d %u %x %s %c %08X %-5d %o\n";
  std::memcpy(&iop_ram[0x40000], format, std::strlen(format) + 1);
  std::memcpy(&iop_ram[0x41000], "name", 5);
  ps2::iop::Cpu cpu{};
  // Arguments follow the MIPS o32 convention: numbers 0 to 3 sit in registers 4 to 7 and number 4
  // starts at sp + 16. Formatting starts at argument 1, so %d takes -5 from register 5, and %s is
  // the fourth value, the first stack word, 0x41000.
  cpu.gpr[ps2::iop::kSp] = 0x1E000;
  cpu.gpr[5] = static_cast<u32>(-5);
  cpu.gpr[6] = 7;
  cpu.gpr[7] = 0xBEEF;
  const u32 stack[5] = {0x41000, 'q', 0x1234ABCD, 42, 8};
  std::memcpy(&iop_ram[0x1E000 + 16], stack, sizeof stack);
  std::string out;
  for (auto _ : state) {
    out.clear();
    iop_format_printf(out, cpu, 0x40000, 1);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_GuestPrintf8);

// 64 KiB inside IOP RAM: the direct path.
void BM_SysclibMemcpy64K(benchmark::State& state) {
  boot_once();
  // Looked up once, outside the loop, so the timing holds the dispatch and the copy but no search
  // by name.
  const i32 id = hle_lookup("sysclib", 12);
  ps2::iop::Cpu cpu{};
  for (auto _ : state) {
    cpu.gpr[ps2::iop::kA0] = 0x100000;
    cpu.gpr[ps2::iop::kA1] = 0x80000;
    cpu.gpr[ps2::iop::kA2] = 0x10000;
    hle_dispatch(cpu, static_cast<u32>(id));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 0x10000);
}
BENCHMARK(BM_SysclibMemcpy64K);

void fill_objects() {
  boot_once();
  iop_semas().clear();
  iop_mbxs().clear();
  // Ids 1 to 500 go to semaphores and 501 to 1000 to mailboxes, so no id is used twice and 1,000
  // objects are saved.
  for (u32 i = 1; i <= 500; ++i) iop_semas()[i] = IopSema{0, 1, 0, 0, {1, 2, 3}};
  for (u32 i = 501; i <= 1000; ++i) iop_mbxs()[i] = IopMbx{0, 0, {0x40000}, {4, 5}};
}

void BM_IopLibsSave1000(benchmark::State& state) {
  fill_objects();
  for (auto _ : state) {
    ps2::state::Writer w;
    iop_libs_serialize(w);
    benchmark::DoNotOptimize(w.buffer.data());
  }
}
BENCHMARK(BM_IopLibsSave1000);

void BM_IopLibsLoad1000(benchmark::State& state) {
  fill_objects();
  ps2::state::Writer w;
  iop_libs_serialize(w);
  for (auto _ : state) {
    // A new reader each pass starts again at the first byte of the one saved buffer.
    ps2::state::Reader r(w.buffer.data(), w.buffer.data() + w.buffer.size());
    r.version = 7;
    iop_libs_serialize(r);
  }
}
BENCHMARK(BM_IopLibsLoad1000);

}  // namespace
