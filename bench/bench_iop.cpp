// The IOP interpreter on a mixed ALU / load-store / branch loop, in slices of
// 512 instructions as the run loop gives them. A fully busy IOP needs
// 36.864 M instructions/s; the target is >= 200 M/s.
#include <benchmark/benchmark.h>

#include <cstring>

#include "iop/cpu.h"
#include "iop/threads.h"

namespace {

u32 r_type(u32 rs, u32 rt, u32 rd, u32 sa, u32 fn) {
  return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | fn;
}
u32 i_type(u32 op, u32 rs, u32 rt, u32 imm) {
  return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF);
}

void load_mixed_loop() {
  const u32 words[] = {
      i_type(0x23, 4, 8, 0),       // lw    t0, 0(a0)
      i_type(0x09, 8, 8, 1),       // addiu t0, t0, 1
      i_type(0x2B, 4, 8, 0),       // sw    t0, 0(a0)
      r_type(9, 8, 9, 0, 0x21),    // addu  t1, t1, t0
      r_type(0, 9, 10, 3, 0x00),   // sll   t2, t1, 3
      r_type(10, 9, 11, 0, 0x26),  // xor   t3, t2, t1
      i_type(0x24, 4, 12, 5),      // lbu   t4, 5(a0)
      r_type(12, 11, 13, 0, 0x2B), // sltu  t5, t4, t3
      i_type(0x04, 13, 0, 2),      // beq   t5, zero, +2
      r_type(13, 12, 14, 0, 0x25), // or    t6, t5, t4 (delay slot)
      r_type(0, 14, 14, 1, 0x02),  // srl   t6, t6, 1
      i_type(0x29, 4, 14, 8),      // sh    t6, 8(a0)
      0x08000400,                  // j     0x1000
      0,                           // nop
  };
  std::memcpy(iop_ram + 0x1000, words, sizeof words);
  iop_cpu = ps2::iop::Cpu{};
  iop_cpu.gpr[4] = 0x4000;
  iop_cpu.pc = 0x1000;
  iop_cpu.npc = 0x1004;
  iop_sched.reschedule = false;
}

void iop_interpreter(benchmark::State& state) {
  load_mixed_loop();
  for (auto _ : state) {
    i64 budget = 512;
    iop_interpret(iop_cpu, budget);
    benchmark::DoNotOptimize(budget);
  }
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(iop_interpreter);

}  // namespace
