// Unit 0x340000 in the real unit table: calls into units whose routines are
// not written (or that have no list yet) halt with the callee and the return
// address, calls into written ones return; the prologue refuses entries
// outside 1..413.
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

struct Case {
  const char* name;
  u32 pc;
  void (*init)(EeContext&);
  const char* reason;  // nullptr: the run returns to 0x1000
  u64 cycles;  // charged up to the halt, from the placed layout of the unit
};

// The production units carry no store probes: these runs check where they
// stop and what they charged on the way.
TEST(Unit1Table, CallsIntoUnbuiltCodeHaltWithCalleeAndReturnAddress) {
  register_static_units();
  const Case cases[] = {
      // v1, the lookup to its test, the fill's set-up, 27 words of 4, the call,
      // then 0x357258's copy of the 27 words (4, 9 a word, 2) and the return.
      {"listed unit, routine written", 0x340000,
       [](EeContext& c) {
         c.gpr[a0].lo = 0;
         wr16(0x521704, 1);
         c.gpr[sp].lo = 0x1F0000;
       },
       nullptr, 1 + 10 + 2 + 1 + 27 * 4 + 3 + (4 + 27 * 9 + 2) + 3},
      // The frame and the arguments of the first call (7), then the view matrix
      // builder of unit 0x358000 (120 of its own, 549 in its three products of
      // unit 0x398000) up to its call of 0x3AE170 of unit 0x3AC000; that one and
      // what follows charge 505 more up to the call of 0x3ABD78 from unit
      // 0x364000; that query answers 0 (6, the scene kind is not 8) and the
      // caller's branch and its call of 0x3BB4D8 (4); that mode test answers 0
      // (4), the branch to the identity's call (2 + 3), the identity of unit
      // 0x354000 (10), the product's arguments (7), the product of unit
      // 0x348000 (5 + 4 x 10 + 2), the restore and return (6); back in
      // 0x341AE8, the call of 0x341218 (2) reaches a routine of this unit not
      // written yet.
      {"a callee's callee unwritten", 0x341AE8, [](EeContext& c) { c.gpr[sp].lo = 0x1F0000; },
       "missing code at 0x00341218 (ra 0x00341B14)",
       7 + 120 + 549 + 505 + 6 + 4 + 4 + 2 + 3 + 10 + 7 + (5 + 4 * 10 + 2) + 6 + 2},
      {"address inside the unit without an entry", 0x340008, [](EeContext&) {},
       "missing code at 0x00340008 (ra 0x00001000)", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    harness::reset_run();
    std::memset(ram(0x520000), 0, 0x10000);
    EeContext& c = ps2::live_context;
    k.init(c);
    c.gpr[ra].lo = 0x1000;
    c.pc = k.pc;
    testsupport::StderrCapture cap;
    const u64 t0 = ps2::cycle_now();
    ee_dispatch(c, 0, 0);
    EXPECT_EQ(ps2::cycle_now() - t0, k.cycles);
    EXPECT_EQ(ps2::is_halted(), k.reason != nullptr);
    if (k.reason)
      EXPECT_EQ(ps2::halt_reason(), k.reason);
    else
      EXPECT_EQ(c.pc, 0x1000u);
  }
}

TEST(Unit1Table, EntriesOutsideTheListAreRefused) {
  register_static_units();
  EXPECT_EQ(unit_table[0].guest_base, 0x340000u);
  EXPECT_NE(unit_table[0].step, nullptr);
  for (u32 e : {0u, 414u}) {
    harness::reset_run();
    EeContext& c = ps2::live_context;
    c.pc = 0x343FFC;
    testsupport::StderrCapture cap;
    unit_00340000(c, e, 0);
    ASSERT_FALSE(cap.lines().empty());
    EXPECT_EQ(cap.lines()[0], "[ee] bad entry into unit 0x00340000 for pc 0x00343FFC");
    EXPECT_EQ(c.pc, 0x343FFDu);
  }
}

}  // namespace
