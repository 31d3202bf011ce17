// The harness's own checks on synthetic unit C: each fault is caught, in the
// modes that can see it, naming its address; the same routine without the
// fault, and the forms that look alike but are sound, pass.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/generated/synthetic/entries.h"
#include "tests/generated/unit_test.h"

namespace {

using namespace unit_test;
using C = kit::UnitInfo<0x110000>;

// Stores go to kOut and kSp is the stack pointer; they lie 0x10000 apart, so a store at kOut is
// not taken for a stack write.
constexpr u32 kOut = 0x200000, kSp = 0x1F0000;

class KitChecks : public UnitTest<0x110000> {
 protected:
  // Prepares the storing routine: a0 is the address, a1 the word to store, and a nonzero a2 asks
  // for a second store at a0 + 4. The writes list is all that the run may touch outside the stack
  // window.
  static harness::Setup stores(u32 at, bool both, std::vector<harness::Span> writes) {
    harness::Setup s{[at, both](EeContext& c) {
                       c.gpr[a0].lo = at;
                       c.gpr[a1].lo = 0x12345678;
                       c.gpr[a2].lo = both;
                       c.gpr[sp].lo = kSp;
                     },
                     {}};
    s.writes = std::move(writes);
    return s;
  }
  // a0 holds the pass count of the simple loops and s0 that of the loop whose body calls, so each
  // caller sets the one its routine reads and leaves the other 0.
  static harness::Setup loop(u32 passes, u32 outer = 0) {
    return harness::Setup{[passes, outer](EeContext& c) {
                            c.gpr[a0].lo = passes;
                            c.gpr[s0].lo = outer;
                            c.gpr[sp].lo = kSp;
                          },
                          {}};
  }
};

constexpr harness::Mode kModes[] = {harness::Mode::plain, harness::Mode::depth192, harness::Mode::forced_leave};

TEST_F(KitChecks, StoresInsideTheDeclaredRegionsPassAndTheirListIsKept) {
  for (harness::Mode m : kModes) {
    SCOPED_TRACE(harness::mode_name(m));
    // Eight bytes cover both words exactly: kOut to kOut + 3 and kOut + 4 to kOut + 7.
    const harness::Outcome o = harness::run(0x110000, m, stores(kOut, true, {{kOut, 8}}));
    EXPECT_TRUE(o.finished);
    EXPECT_TRUE(o.faults.empty());
    ASSERT_EQ(o.stores.size(), 2u);
    EXPECT_EQ(o.stores[1].addr, kOut + 4);
    EXPECT_EQ(o.stores[1].size, 4u);
  }
}

TEST_F(KitChecks, AStorePastTheRecordFailsEveryModeNamingItsAddress) {
  for (harness::Mode m : kModes) {
    SCOPED_TRACE(harness::mode_name(m));
    // The region ends at 0x00200004, just where the second word starts. The macro catches the
    // expected failure and itself fails unless there is exactly one, containing this text.
    EXPECT_NONFATAL_FAILURE(harness::run(0x110000, m, stores(kOut, true, {{kOut, 4}})),
                            "store of 4 bytes at 0x00200004 outside the regions the test declares");
  }
  // The same routine without the second store passes with the same region.
  EXPECT_TRUE(harness::run(0x110000, harness::Mode::plain, stores(kOut, false, {{kOut, 4}})).faults.empty());
}

TEST_F(KitChecks, TheStackBelowSpNeedsNoDeclarationButSpItselfDoes) {
  // The window includes its lowest address, kSp - kStackWindow, and excludes kSp. The last case
  // stores the four bytes just below the window, so both ends are tested at their nearest word. No
  // region is declared in any case.
  struct Case {
    u32 at;
    bool stray;
  } cases[] = {{kSp - 8, false}, {kSp - harness::kStackWindow, false}, {kSp, true},
               {kSp - harness::kStackWindow - 4, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.at);
    if (k.stray)
      EXPECT_NONFATAL_FAILURE(harness::run(0x110000, harness::Mode::plain, stores(k.at, false, {})), "outside");
    else
      EXPECT_TRUE(harness::run(0x110000, harness::Mode::plain, stores(k.at, false, {})).faults.empty());
  }
}

TEST_F(KitChecks, ALoopWithoutItsBudgetCheckFailsUnderForcedLeave) {
  // More than one pass is needed here: the fault shows only when control comes back to the loop's
  // head without having left the routine.
  EXPECT_NONFATAL_FAILURE(harness::run(0x110040, harness::Mode::forced_leave, loop(3)),
                          "label 0x00110044 reached twice in one run of its routine");
  // It computes the same as the sound loop, so the other modes cannot tell.
  const harness::Outcome plain = harness::run(0x110040, harness::Mode::plain, loop(3));
  // Pins down that plain mode stays silent and the result is right, so a unit test run in plain
  // mode alone would let this loop through.
  EXPECT_TRUE(plain.faults.empty());
  EXPECT_EQ(plain.ctx.gpr[v0].lo, 3u);
}

TEST_F(KitChecks, SoundLoopsLeaveOncePerPassUnderForcedLeave) {
  struct Case {
    const char* what;
    u32 start;
    harness::Setup setup;
    // Expected results: the first two loops count their three passes in v0, while the calling loop
    // ends with v0 at 2 and v1 at 3.
    u64 v0, v1;
  } cases[] = {{"a backward branch", 0x110020, loop(3), 3, 0},
               {"a JR back to its own head", 0x110060, loop(3), 3, 0},
               {"a loop whose body calls", 0x1100A0, loop(0, 3), 2, 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Agreement between the modes comes first; the forced_leave run after it then shows that the
    // agreed result is also the expected one.
    EXPECT_TRUE(harness::same_in_all_modes(k.start, k.setup));
    const harness::Outcome o = harness::run(k.start, harness::Mode::forced_leave, k.setup);
    EXPECT_TRUE(o.faults.empty());
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.v1);
    EXPECT_GE(o.dispatches, 3u);  // every pass back left the unit
  }
}

TEST_F(KitChecks, TheSweepFindsTheLoopWithoutItsCheck) {
  std::vector<std::string> failures;
  const std::vector<u32> entry = harness::entries_in<C>({{0x110040, 0x110044}});
  // The assignment can stand inside the macro because the nonfatal form runs its statement in
  // place, with the local variables in reach.
  EXPECT_NONFATAL_FAILURE(failures = harness::sweep_entries<C>(entry, loop(3)), "label 0x00110044 reached twice");
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<C>(harness::entries_in<C>({{0x110020, 0x110040}}), loop(3))));
}

}  // namespace
