// The closing of 0x373E38 (entry 1), the parameter record's address and the
// record's class in unit 0x374000 (with the harness probes); every other
// unit is a recording stub. The records P and Q are fixtures.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/generated/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x374000>;

// Checks three routines that only read memory: one that reloads s0 and releases a stack frame, one
// that turns an index into a record address, and one that sorts a pair of records P and Q into a
// class number. run_at() marks the registers, sets the stack pointer and lets the case fill in the
// rest before the run. The class cases are rows of ClassCase, written into memory by
// place_class_records(). A final sweep enters the same address range at each listed entry.
constexpr u32 kClosing = 0x374000, kRecordAddress = 0x374010, kClass = 0x374048;
// The three areas lie 0x1000 apart, so one span of 0x3000 bytes from kP covers P, Q and Q's
// record.
constexpr u32 kP = 0x100000, kQ = 0x101000, kQRecord = 0x102000, kSp = 0x1F0000;

class Params : public UnitTest<0x374000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  static harness::Outcome run_at(u32 routine, std::function<void(EeContext&)> init, u32 frame = 0) {
    harness::Setup s{.init =
                         [init](EeContext& c) {
                           harness::mark_registers(c);
                           c.gpr[sp].lo = kSp;
                           // Runs last, so a case's own registers replace the marks instead of
                           // being overwritten by them.
                           init(c);
                         },
                     .memory = {{ram(kP), 0x3000}, {ram(kSp), 0x20}},
                     .frame = frame};
    return harness::checked_run(routine, s);
  }
};

TEST_F(Params, TheClosingReloadsS0AndReleasesTheFrame) {
  // The code that would open the frame does not run here, so the test puts the saved s0 at the
  // stack pointer itself and passes the 0x20 bytes that the routine gives back.
  const harness::Outcome o = run_at(
      kClosing, [](EeContext&) { wr64(kSp, 0x8877665544332211ull); }, 0x20);
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(o.ctx.gpr[s0].lo, 0x8877665544332211ull);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x20);
  EXPECT_EQ(o.ctx.pc, 0x1000u);
  EXPECT_TRUE(o.stores.empty());
  EXPECT_EQ(o.cycles, 3u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {s0, sp, ra}));
}

// v0 from the first table up to 7, from the second above, compared as 64
// bits; v1, LO and HI the 32-bit product's halves.
TEST_F(Params, TheRecordAddressByTableAndProduct) {
  // Records are 28 bytes. Index 7 gives 0x500678 + 196 = 0x50073C. Index 8 moves to the second
  // table without restarting the count: 0x5F2BA8 + 224 = 0x5F2C88.
  const struct {
    const char* what;
    u64 a0, v0, lo, hi;
    u64 cycles;  // 5 to the branch, 3 or 4 to the return
  } cases[] = {
      {"0: the first table's base", 0, 0x500678, 0, 0, 8},
      {"7: the first table's last", 7, 0x50073C, 196, 0, 8},
      {"8: the second table", 8, 0x5F2C88, 224, 0, 9},
      {"-1: below the first table", ~0ull, 0x50065C, sx(0xFFFFFFE4), ~0ull, 8},
      {"negative as 64 bits, 8 below", 0xFFFFFFFF00000008ull, 0x500758, 224, 0, 8},
      {"0x7FFFFFFF: the second, the product wraps", 0x7FFFFFFF, 0x5F2B8C, sx(0xFFFFFFE4), 13, 9},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u64 a = k.a0;
    const harness::Outcome o = run_at(kRecordAddress, [a](EeContext& c) { c.gpr[a0].lo = a; });
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.lo);
    EXPECT_EQ(o.ctx.lo.lo, k.lo);
    // For 0x7FFFFFFF the product is 14 * 2^32 - 28, hence 13 in HI and 0xFFFFFFE4 in LO; the
    // address then falls 28 bytes below the second base.
    EXPECT_EQ(o.ctx.hi.lo, k.hi);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, ra}));
  }
}

struct ClassCase {
  const char* what;
  // Bit 9 (0x200) makes P not eligible; bit 2, set in the first row, does not.
  u32 flags;   // P+0xCC
  // 0x129B to 0x129D are not eligible at all, 0x129E and 0x129F depend on count, and the
  // neighbours 0x129A and 0x12A0 are eligible.
  u16 state;   // P+0x10C
  // Read against 19 for states 0x129E and 0x129F: 18 is still eligible, 19 is not.
  i16 count;   // P+0xC4
  // The limit is 110 on both paths: reaching it gives class 1 when eligible and 7 when not, while
  // 109 falls through to the later tests.
  i32 level;   // P+0x3E0
  i16 mode;    // P+0x42
  // The absolute value is taken on 32 bits first, then its low half is read as signed and compared
  // with 735. So -736 becomes 736 and gives 5, while 0x82E0 stays positive as a word but has a
  // negative low half and gives 6.
  u32 x;       // P+0x520
  // A nonzero byte is itself the class of an eligible P, ahead of level, state and mode; 0 passes
  // on to those.
  u8 code;     // Q's record +0x2F
  u64 want;
  u64 cycles;
};

void place_class_records(const ClassCase& k) {
  // Clears the leftovers of the previous row, and Q's pointer with them, so it must come before
  // the stores below.
  std::memset(ram(kP), 0, 0x3000);
  wr32(kP + 0xCC, k.flags);
  wr16(kP + 0x10C, k.state);
  wr16(kP + 0xC4, static_cast<u16>(k.count));
  wr32(kP + 0x3E0, static_cast<u32>(k.level));
  wr16(kP + 0x42, static_cast<u16>(k.mode));
  wr32(kP + 0x520, k.x);
  wr32(kQ + 0xC0, kQRecord);
  *ram(kQRecord + 0x2F) = k.code;
}

TEST_F(Params, TheClassByEligibilityCodeLevelStateAndMode) {
  // The common head is 20 cycles, one more for state 0x129E or 0x129F.
  const ClassCase cases[] = {
      // Eligible: Q's byte first, whatever else holds.
      {"byte code 9 over level and state", 0x4, 0x1279, 0, 200, 3, 0, 9, 9, 26},
      {"level 110: 1", 0, 0x1279, 0, 110, 3, 0, 0, 1, 28},
      {"state 0x1279: 0", 0, 0x1279, 0, 109, 3, 0, 0, 0, 31},
      {"mode 3: 2", 0, 0x1000, 0, 109, 3, 0, 0, 2, 35},
      {"mode 1: 3", 0, 0x1000, 0, -5, 1, 0, 0, 3, 38},
      {"mode 2: 0", 0, 0x1000, 0, 0, 2, 0, 0, 0, 40},
      {"state 0x129A eligible", 0, 0x129A, 30, 0, 1, 0, 0, 3, 38},
      {"state 0x129E under 19 eligible", 0, 0x129E, 18, 0, 1, 0, 0, 3, 39},
      {"state 0x129F under 19 eligible", 0, 0x129F, 18, 0, 3, 0, 0, 2, 36},
      {"state 0x12A0 at 19 eligible", 0, 0x12A0, 19, 0, 3, 0, 7, 7, 26},
      // Not eligible: 7, 5 or 6 only, Q's byte unread.
      {"bit 9, level 110: 7", 0x200, 0x1000, 0, 110, 3, 0, 9, 7, 25},
      {"bit 9, x 0xFFFF0000: low half 0, 6", 0x200, 0x1000, 0, 0, 3, 0xFFFF0000, 9, 6, 35},
      {"bit 9, x -736: 5", 0x200, 0x1000, 0, 0, 3, 0xFFFFFD20, 9, 5, 35},
      {"bit 9, x 735: 6", 0x200, 0x1000, 0, 0, 3, 735, 9, 6, 35},
      {"bit 9, x 0x82E0: a negative half, 6", 0x200, 0x1000, 0, 0, 3, 0x82E0, 9, 6, 35},
      {"bit 9, x 0x102E0: the low half 736, 5", 0x200, 0x1000, 0, 0, 3, 0x102E0, 9, 5, 35},
      {"bit 9, x 0x80000000: |x| keeps 32 bits, 6", 0x200, 0x1000, 0, 0, 3, 0x80000000, 9, 6, 35},
      {"state 0x129B", 0, 0x129B, 0, 0, 3, 0x2E0, 9, 5, 35},
      {"state 0x129C", 0, 0x129C, 0, 0, 3, 0x2E0, 9, 5, 35},
      {"state 0x129D", 0, 0x129D, 0, 0, 3, 0x2E0, 9, 5, 35},
      {"state 0x129E at 19", 0, 0x129E, 19, 0, 3, 0x2E0, 9, 5, 36},
      {"state 0x129F at 19", 0, 0x129F, 19, 0, 3, 0x2DF, 9, 6, 36},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run_at(kClass, [&k](EeContext& c) {
      place_class_records(k);
      c.gpr[a0].lo = kP;
      c.gpr[a1].lo = kQ;
    });
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    // The class is left in t0 as well as v0, and a3 and t1 end up holding the P and Q pointers.
    EXPECT_EQ(o.ctx.gpr[t0].lo, k.want);
    EXPECT_EQ(o.ctx.gpr[a3].lo, kP);
    EXPECT_EQ(o.ctx.gpr[t1].lo, kQ);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, sp, ra}));
  }
}

TEST_F(Params, TheClassOf5Or6LeavesTheCompareWordInA0) {
  const ClassCase k = {"", 0x200, 0x1000, 0, 0, 3, 0x10, 0, 6, 35};
  const harness::Outcome o = run_at(kClass, [&k](EeContext& c) {
    place_class_records(k);
    c.gpr[a0].lo = kP;
    c.gpr[a1].lo = kQ;
  });
  // 0x2DF is 735, held in the upper half of the word. A low half shifted up the same way keeps its
  // sign and drops the bits above it: x 0x10 becomes 0x100000, which is not above the limit, so
  // the class is 6.
  EXPECT_EQ(o.ctx.gpr[a0].lo, 0x2DF0000u);
}

TEST(U15Params, TheEntrySweep) {
  // This test does not use the Params fixture, so its SetUp() does not run and the units are set
  // up here.
  use_every_unit();
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{0x374000, 0x374148}});
  ASSERT_EQ(mine.size() - 1, 3u);
  // Only the fields that go into memory count here; the expected class and cycles are not compared
  // in the sweep.
  const ClassCase k = {"", 0, 0x1000, 0, 0, 1, 0, 0, 3, 0};
  harness::Setup s{.init =
                       [&k](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         place_class_records(k);
                         // The closing reloads s0 from this slot, so it is given a known value.
                         wr64(kSp, 0);
                         c.gpr[a0].lo = kP;
                         c.gpr[a1].lo = kQ;
                       },
                   .memory = {{ram(kP), 0x3000}},
                   .frame = 0x20};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
