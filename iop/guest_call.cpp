/*
 * Runs a guest function from host code by borrowing the live register file. The registers and the
 * returned flag are saved, the interpreter runs in short rounds until the return stub sets the
 * flag or the allowance runs out, and then everything is put back. Nested calls use the depth to
 * pick their stack.
 */
#include "iop/guest_call.h"

#include <cstdio>

#include "iop/cpu.h"
#include "iop/threads.h"

namespace {

constexpr i64 kGuestRound = 512;
constexpr i64 kGuestAllowance = 50'000'000;
constexpr u32 kGuestStackTop = 0x1F000;
constexpr u32 kGuestStackSize = 0x1000;

}  // namespace

u32 iop_call_guest(u32 function, u32 a0, u32 a1, u32 a2, u32 a3) {
  using namespace ps2::iop;
  const i32 d = iop_sched.depth;
  if (d >= kIopGuestCallDepthMax) {
    // A deeper stack would lie in the kernel area.
    std::fprintf(stderr, "[iop] guest call to 0x%08X nested too deep\n", function);
    return 0;
  }
  Cpu saved = iop_cpu;
  const bool saved_returned = iop_sched.returned;
  iop_sched.returned = false;
  iop_sched.depth = d + 1;
  if (d == 0) iop_sched.outer_saved = &saved;

  Cpu& cpu = iop_cpu;
  cpu.gpr[kA0] = a0;
  cpu.gpr[kA1] = a1;
  cpu.gpr[kA2] = a2;
  cpu.gpr[kA3] = a3;
  // Depth 0 starts at 0x1F000 and depth 3 at 0x1C000.
  cpu.gpr[kSp] = kGuestStackTop - static_cast<u32>(d) * kGuestStackSize;
  cpu.gpr[kRa] = iop_sched.return_stub;
  cpu.pc = function;
  cpu.npc = function + 4;

  // A pending reschedule would end every slice early, so it is set aside, gathered over the rounds
  // and handed back afterwards.
  bool requested = iop_sched.reschedule;
  iop_sched.reschedule = false;
  i64 allowance = kGuestAllowance;
  do {
    i64 budget = kGuestRound;
    iop_interpret(cpu, budget);
    requested = requested || iop_sched.reschedule;
    iop_sched.reschedule = false;
    // A fully used budget ends at -1, so such a round costs 513.
    allowance -= kGuestRound - budget;
  } while (!iop_sched.returned && allowance > 0);
  iop_sched.reschedule = requested;
  if (!iop_sched.returned)
    std::fprintf(stderr, "[iop] guest call to 0x%08X did not return\n", function);

  const u32 result = cpu.gpr[kV0];
  iop_cpu = saved;
  iop_sched.returned = saved_returned;
  iop_sched.depth = d;
  if (d == 0) iop_sched.outer_saved = nullptr;
  return result;
}
