#include "iop/iop_run.h"

namespace {
u64 g_iop_cycles = 0;
u64 g_remainder = 0;
}  // namespace

void iop_run(u64 ee_cycles) {
  const u64 total = g_remainder + ee_cycles;
  g_iop_cycles += total / 8;
  g_remainder = total % 8;
}

u64 iop_cycles_run() { return g_iop_cycles; }
u64 iop_cycle_remainder() { return g_remainder; }
