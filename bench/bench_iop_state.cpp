// Saving the whole IOP: registers, RAM, kernel tables and every device.
#include <benchmark/benchmark.h>

#include "iop/boot.h"
#include "iop/heap.h"
#include "iop/hle.h"
#include "iop/iop_state.h"
#include "iop/loader.h"
#include "iop/threads.h"
#include "state/machine.h"
#include "state/stream.h"

namespace {

void BM_iop_serialize(benchmark::State& state) {
  iop_reset();
  // A booted IOP with a few modules, their threads and heap blocks.
  for (i32 m = 1; m <= 8; ++m) {
    const u32 base = iop_heap_alloc(0x4000, kIopHeapLowest);
    iop_module_map()[m] = IopModule{m, "MOD" + std::to_string(m), base, 0x4000, base + 0x100, base + 0x8000};
    const i32 t = iop_create_thread(base + 0x100, 0x1000, 20 + m, base + 0x8000, 0x2000000, 0);
    iop_start_thread(t, 0, 0);
  }
  for (auto _ : state) {
    ps2::state::Writer w;
    w.version = ps2::kStateVersion;
    w.buffer.reserve(5u << 20);
    iop_serialize(w);
    benchmark::DoNotOptimize(w.buffer.data());
  }
}

BENCHMARK(BM_iop_serialize)->Name("iop_serialize")->Unit(benchmark::kMillisecond);

}  // namespace
