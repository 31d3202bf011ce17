// Unit 0x344000 in the real unit table: the run-on from 0x340000 comes back
// through r31; calls and jumps into routines not written yet halt naming the
// target and the return address.
#include <gtest/gtest.h>

#include <cstring>

#include "generated/units/common/units.h"
#include "runtime/clock.h"
#include "runtime/dispatch.h"
#include "runtime/memory.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;

// One dispatch at `pc`; gives the cycles charged. The production units carry
// no store probes: these runs check where they stop and what they charged.
u64 run_at(u32 pc, u32 return_to) {
  harness::reset_run();
  std::memset(ram(0x8BF000), 0xCC, 0x1000);
  EeContext& c = ps2::live_context;
  c.gpr[sp].lo = 0x1F0000;
  // gp, and the work-area word W3 the pool rebuild lays its records from.
  c.gpr[28].lo = 0x500000;
  wr32(0x500000 - 0x72D0, 0x200000);
  c.gpr[ra].lo = return_to;
  c.pc = pc;
  const u64 t0 = ps2::cycle_now();
  ee_dispatch(c, 0, 0);
  return ps2::cycle_now() - t0;
}

TEST(Unit2aTable, TheRunOnFromTheUnitBeforeReturnsThroughRa) {
  register_static_units();
  testsupport::StderrCapture cap;
  const u64 cycles = run_at(0x343F88, 0x1000);
  EXPECT_FALSE(ps2::is_halted()) << ps2::halt_reason();
  EXPECT_EQ(ps2::live_context.pc, 0x1000u);
  for (u32 w = 0x8BF2D8; w <= 0x8BF304; w += 4) EXPECT_EQ(rd32(w), 0u) << std::hex << w;
  EXPECT_TRUE(cap.lines().empty());
  // Placed layout: 0x343F88's 4 + 20 records of 10 + 16, then entry 1's 11.
  EXPECT_EQ(cycles, 4u + 20 * 10u + 16u + 11u);
}

TEST(Unit2aTable, TransfersIntoUnwrittenRoutinesHaltNamingTheTarget) {
  register_static_units();
  const struct {
    const char* name;
    u32 pc;
    const char* reason;
    u64 cycles;  // charged up to the halt, from the placed layout
  } cases[] = {
      // The jump, the rebuild's own blocks (8 + 8 + 512 x 6 + 3 + 8) with 0x3639D0's 2 and 0x3463A8's 3,
      // up to 0x3463B8, not written.
      {"jump back into this unit", 0x346600, "missing code at 0x003463B8 (ra 0x003464B4)",
       2 + 8 + 2 + 8 + 512 * 6 + 3 + 3 + 8},
      {"own routine unwritten", 0x344030, "missing code at 0x00344030 (ra 0x00001000)", 0},
      {"address without an entry", 0x344004, "missing code at 0x00344004 (ra 0x00001000)", 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    testsupport::StderrCapture cap;
    EXPECT_EQ(run_at(k.pc, 0x1000), k.cycles);
    EXPECT_TRUE(ps2::is_halted());
    EXPECT_EQ(ps2::halt_reason(), k.reason);
  }
}

// The call into unit 0x3B8000 comes back: its getter of gp-0x62F0 answers 0
// and the routine returns.
TEST(Unit2aTable, ACallIntoAnotherUnitComesBack) {
  register_static_units();
  testsupport::StderrCapture cap;
  wr32(0x500000 - 0x62F0, 0);
  // The call (4), the getter (2), the test (2) and the return (2).
  EXPECT_EQ(run_at(0x345678, 0x1000), 4u + 2 + 2 + 2);
  EXPECT_FALSE(ps2::is_halted()) << ps2::halt_reason();
  EXPECT_EQ(ps2::live_context.pc, 0x1000u);
}

}  // namespace
