// Routines of unit 0x3E8000 against callee units with no routine written,
// as the live table would have them (units 0x364000, 0x40C000, 0x394000,
// 0x398000, 0x3C4000 and 0x3E0000 answer every entry as a miss): each run halts in all three modes alike with the
// missing-code report naming the callee and the return point.
#include <gtest/gtest.h>

#include <cstring>

#include "generated/units/common/all_entries.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"

// Drives bowling routines by start address from two tables of cases and compares how each run
// stops with an expected report string. The fixture zeroes the memory that both tests build on; a
// case then supplies argument registers and, in the second test, a state and a phase stored in
// memory. These inputs choose the path through the routine, and so which call is reached first.
// The init callback puts them in place, and halting_run::run takes the start, the setup and the
// expected text.
TU_UNIT_UNWRITTEN(00364000)
TU_UNIT_UNWRITTEN(0040c000)
TU_UNIT_UNWRITTEN(00394000)
TU_UNIT_UNWRITTEN(00398000)
TU_UNIT_UNWRITTEN(003c4000)
TU_UNIT_UNWRITTEN(003e0000)

namespace {

using namespace unit_test;

constexpr u32 kGp = 0x300000, kSp = 0x1F0000, kSide0 = 0x879640;

class Halts : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    // Covers 0x2F8000 to 0x2FFFFF, the whole range that a negative 16-bit offset from gp can
    // reach.
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    std::memset(ram(kSide0), 0, 0x600);
  }
};

TEST_F(Halts, CallsIntoUnwrittenRoutinesHaltNamingTheCallee) {
  const struct {
    u32 start;
    u64 a0, a1;
    // The ra value is the call's address plus 8, past its delay slot: 0x003E9350 means a call at
    // 0x3E9348.
    const char* reason;
  } cases[] = {
      {0x3E92E0, 0x100000, 2, "missing code at 0x0040FBD0 (ra 0x003E9350)"},
      {0x3E9550, kSide0, 1, "missing code at 0x00364088 (ra 0x003E95CC)"},
      {0x3E96D8, kSide0, 9, "missing code at 0x00364088 (ra 0x003E9708)"},
      {0x3E9C58, kSide0, 0x1FC62A0, "missing code at 0x0040FBD0 (ra 0x003E9CD4)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.start);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&k](EeContext& c) {
                                                 c.gpr[a0].lo = k.a0;
                                                 c.gpr[a1].lo = k.a1;
                                               }),
                           .writes = {{0x100000, 4}, {kGp - 0x71D0, 4}}};
    halting_run::run(k.start, s, k.reason);
  }
}

// The bowling rules' displays, throw and camera: each run halts at its first
// unwritten callee.
TEST_F(Halts, TheRulesHaltAtTheirFirstUnwrittenCallee) {
  constexpr u32 kT = 0x1FC62A0, kCamera = 0x1FC51B0;
  const struct {
    u32 start;
    u64 a0, a1, a2, a3;
    i16 state;
    u32 phase;
    // The return point can lie in a nested routine: state 8 enters at 0x3EAF78 but stops at ra
    // 0x003E9708, inside the routine at 0x3E96D8.
    const char* reason;
  } cases[] = {
      {0x3EA868, 0x14, 0x28, 0, 0, 0, 0, "missing code at 0x003C59D8 (ra 0x003EA968)"},
      {0x3EA978, 0, 0, 0, 0, 0, 0, "missing code at 0x003994C0 (ra 0x003EA988)"},
      {0x3EAB48, 0, 0, 0, 0, 0, 0, "missing code at 0x003977B8 (ra 0x003EAB9C)"},
      {0x3EAD18, 0, 0, 0, 0, 0, 0, "missing code at 0x003C6C60 (ra 0x003EAD40)"},
      {0x3EAF78, kSide0, kT, 0, 0, 8, 0, "missing code at 0x00364088 (ra 0x003E9708)"},
      {0x3EAF78, kSide0, kT, 0, 0x20, 2, 0, "missing code at 0x003E1BB0 (ra 0x003EB3EC)"},
      // State 1 with motion e (id 0) current: its length first.
      {0x3EAF78, kSide0, kT, 0, 0, 1, 0, "missing code at 0x00364088 (ra 0x003EB1F8)"},
      {0x3EBC98, kSide0, 0, 0, 0, 0, 3, "missing code at 0x0040FBD0 (ra 0x003EBE84)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.start << " " << k.state);
    // Repeats the fixture's clearing for each case, so that stores made by one case do not reach
    // the next.
    SetUp();
    std::memset(ram(0x1FC5100), 0, 0x1300);
    std::memset(ram(0x523930), 0, 0x60);
    // Jump targets indexed by state: state 2 takes 0x3EB278, and its expected ra 0x003EB3EC lies
    // before the next target, 0x3EB41C. State 8 is beyond these eight entries.
    const u32 throw_cases[8] = {0x3EB028, 0x3EB054, 0x3EB278, 0x3EB41C, 0x3EB514, 0x3EB7E0, 0x3EB88C, 0x3EBA0C};
    for (u32 i = 0; i < 8; ++i) wr32(0x523930 + 4 * i, throw_cases[i]);
    // Only entry 3 of this second table is filled, for the one case with phase 3; its ra
    // 0x003EBE84 follows 0x3EBE40.
    wr32(0x523970 + 4 * 3, 0x3EBE40);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&k](EeContext& c) {
                                                 // Must come before the state and phase are written:
                                                 // the span ends at 0x1FC6400 and so includes both kT
                                                 // and kCamera + 0x24.
                                                 std::memset(ram(0x1FC5100), 0, 0x1300);
                                                 std::memset(ram(kGp - 0x8000), 0, 0x8000);
                                                 wr16(kT, static_cast<u16>(k.state));
                                                 wr32(kCamera + 0x24, k.phase);
                                                 c.gpr[a0].lo = k.a0;
                                                 c.gpr[a1].lo = k.a1;
                                                 c.gpr[a2].lo = k.a2;
                                                 c.gpr[a3].lo = k.a3;
                                               }),
                           .writes = {{0x1FC5100, 0x1300}, {kGp - 0x8000, 0x8000}, {kSide0, 0x600}}};
    halting_run::run(k.start, s, k.reason);
  }
}

}  // namespace
