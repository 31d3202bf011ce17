// The outcome-code tests of unit 0x36C000 (with the harness probes):
// 0x36DE10, 0x36DE30 and 0x36DE60 over the code gp-0x7200, the wrapper
// 0x36DDD0 around 0x38D518 and 0x35B9A8, and the forwarding stub 0x36F918.
#include <gtest/gtest.h>

#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/tables_run.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using namespace u14_checks;
using M = kit::UnitInfo<0x36C000>;

constexpr u32 kCode = kGp - 0x7200;
constexpr u32 kWrapper = 0x36DDD0, kLate = 0x36DE10, kEarly = 0x36DE30, kAny = 0x36DE60, kForward = 0x36F918;
constexpr u32 kCodeCall = 0x38D518, kNext = 0x35B9A8, kForwarded = 0x364698;

// The callees' units answer as recording stubs.
class Outcome : public UnitTest<0x36C000, 0x358000, 0x364000, 0x38C000> {
 protected:
  // The first callee's answer 0x77 is a decoy: the wrapper has to return what 0x35B9A8 leaves in
  // v0, and that answer has its top bit set, so a lost sign extension would show too.
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    harness::script(kCodeCall, {.v0 = 0x77});
    harness::script(kNext, {.v0 = sx(0x80000005u)});
  }
};

TEST_F(Outcome, TheThreeTestsOverTheCodes) {
  // The late test holds for 0x11 and 0x12, the early one for 0xE to 0x10, and the codes next to
  // these ranges answer 0. Two rows guard the width of the compare: -0x7FFFFFEF is the word
  // 0x80000011 and 0x10010 ends in 0x0010, so a routine that looked at the low halfword alone
  // would accept them.
  const struct {
    i32 code;
    u64 late, early;
    u64 early_cycles;
  } cases[] = {{3, 0, 0, 10},    {0xD, 0, 0, 10},    {0xE, 0, 1, 8},     {0xF, 0, 1, 10},   {0x10, 0, 1, 6},
               {0x11, 1, 0, 10}, {0x12, 1, 0, 10},   {0x13, 0, 0, 10},   {-1, 0, 0, 10},    {-0x7FFFFFEF, 0, 0, 10},
               {0x10010, 0, 0, 10}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.code);
    // The code is written in the run's init step, so the three routines start alike, from marked
    // registers and the same code.
    auto at = [&k](u32 start) {
      return u13_tables::run_marked(start, [&k](EeContext&) { wr32(kCode, static_cast<u32>(k.code)); });
    };
    const harness::Outcome late = at(kLate), early = at(kEarly), any = at(kAny);
    EXPECT_EQ(late.ctx.gpr[v0].lo, k.late);
    EXPECT_EQ(early.ctx.gpr[v0].lo, k.early);
    EXPECT_EQ(any.ctx.gpr[v0].lo, k.late | k.early);
    EXPECT_EQ(late.cycles, 4u);
    EXPECT_EQ(early.cycles, k.early_cycles);
    // The combined test asks the late test first and goes on to the early one when that answers 0.
    // Code 0xE therefore costs 19 + 8 = 27 cycles, while 0x11 stops at 16.
    EXPECT_EQ(any.cycles, k.late ? 16u : 19 + k.early_cycles);
    // The list names the registers exempt from the check. It lacks v1 here, so the late test must
    // leave v1 alone, unlike the other two.
    EXPECT_TRUE(harness::registers_kept(late.ctx, {v0, sp, gp, ra}));
    EXPECT_TRUE(harness::registers_kept(early.ctx, {v0, v1, sp, gp, ra}));
    EXPECT_TRUE(harness::registers_kept(any.ctx, {v0, v1, sp, gp, ra}));
    EXPECT_TRUE(any.calls.empty());
  }
}

TEST_F(Outcome, WrapperHandsOnTheCodesAddressThenContinues) {
  const harness::Outcome o = u13_tables::run_marked(kWrapper, [](EeContext& c) {
    c.gpr[a0].lo = kR0;
    c.gpr[a1].lo = kR1;
  });
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[0].target, kCodeCall);
  EXPECT_EQ(o.calls[0].a[0], kR0);
  EXPECT_EQ(o.calls[0].a[1], kR1);
  EXPECT_EQ(o.calls[0].a[2], sx(kCode));
  EXPECT_EQ(o.calls[1].target, kNext);
  EXPECT_EQ(o.calls[1].a[0], kR0);
  EXPECT_EQ(o.calls[1].a[1], kR1);
  EXPECT_EQ(o.calls[1].depth, o.calls[0].depth - 1);  // a tail call at the wrapper's own depth
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0x80000005u));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 15u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, a2, sp, gp, ra}));
}

TEST_F(Outcome, ForwardKeepsEveryRegister) {
  const harness::Outcome o = u13_tables::run_marked(kForward, [](EeContext&) {});
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kForwarded);
  // The marks set before the run must arrive in a0 to a3, so the stub may not use an argument
  // register as scratch.
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(o.calls[0].a[i], harness::register_mark(a0 + i));
  EXPECT_EQ(o.cycles, 2u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, sp, gp, ra}));
}

TEST_F(Outcome, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         for (const u32 at : {0x10u, 0x20u}) wr64(kSp + at, 0x1000);  // ra in the frames
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                       },
                   .max_dispatches = 100,
                   .frame = 0x30};
  const std::vector<u32> mine = harness::entries_in<M>({{kWrapper, 0x36DEA8}, {kForward, 0x36F920}});
  // Pins the number of entries, so a change in the address ranges or in the unit's entry list
  // fails here instead of quietly shrinking the sweep.
  EXPECT_EQ(mine.size() - 1, 8u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<M>(mine, s)));
}

}  // namespace
