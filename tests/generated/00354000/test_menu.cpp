// The selection menu's entry (0x355D20) and its preparation, the handler of
// mode 14 (0x355D30), of unit 0x354000 (with the harness probes); every other
// unit is a recording stub.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using SelectionMenu = u12_unit::StandIns;
using L = kit::UnitInfo<0x354000>;

constexpr u32 kEnter = 0x355D20, kPrepare = 0x355D30, kEnd = 0x355D90;
constexpr u32 kGp = u12_unit::kGp;
constexpr u32 kReturnMode = kGp - 0x60A4, kChosen = kGp - 0x60A0, kTrailLength = kGp - 0x609C;
constexpr u32 kMode = kGp - 0x74D0, kModeNext = kGp - 0x74CE, kCursor = kGp - 0x68B0, kTrail = 0x1FC48E0;
constexpr u32 kClearCall = 0x39A140;
constexpr u32 kSp = 0x1F0000;
constexpr u8 kMark = 0xEE;

// The globals' neighbourhoods and the trail table with one word past it.
struct Area {
  u32 at, n;
};
constexpr Area kAreas[] = {{kMode - 16, 32}, {kCursor - 16, 32}, {kReturnMode - 16, 48}, {kTrail - 16, 44 + 32}};

void mark_areas() {
  for (const Area& a : kAreas) std::memset(ram(a.at), kMark, a.n);
}

testing::AssertionResult areas_marked_outside(const harness::Spans& spans) {
  for (const Area& a : kAreas) {
    testing::AssertionResult r = u12_unit::marked_outside(a.at, a.n, kMark, spans);
    if (!r) return r;
  }
  return testing::AssertionSuccess();
}

const harness::Spans kEnterWrites = {{kReturnMode, 4}, {kMode, 2}};

// ---- menu_enter ----------------------------------------------------------------------------

// The whole low word is kept (only its low halfword is a mode); the mode
// becomes 14 and nothing else changes.
TEST_F(SelectionMenu, EnterKeepsTheReturnModeWordAndSetsMode14) {
  for (const u64 a0v : {u64{0}, u64{7}, u64{0xFFFF}, u64{0x12345678}, u64{0xFFFFFFFF80000003}}) {
    SCOPED_TRACE(a0v);
    const harness::Outcome o = harness::checked_run(kEnter, {.init = from_marked(kSp, u12_unit::kGp,
                                                                                 [a0v](EeContext& c) {
                                                                                   mark_areas();
                                                                                   c.gpr[a0].lo = a0v;
                                                                                 }),
                                                             .writes = kEnterWrites});
    EXPECT_EQ(rd32(kReturnMode), static_cast<u32>(a0v));
    EXPECT_EQ(rd16(kMode), 14u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 14u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_TRUE(areas_marked_outside(kEnterWrites));
    EXPECT_EQ(o.cycles, 4u);
  }
}

// ---- menu_prepare --------------------------------------------------------------------------

harness::Setup prepare_setup(std::function<void()> more = {}) {
  return {.init = from_marked(kSp, u12_unit::kGp,
                              [more](EeContext&) {
                                mark_areas();
                                if (more) more();
                              }),
          .writes = u12_unit::menu_prepare_writes()};
}

// Nothing chosen, mode 15, the halfword after the mode, the trail length and
// the cursor 0, the trail table 0-10; the word past the table, the return
// mode and every other neighbour are left.
TEST_F(SelectionMenu, PrepareResetsTheMenuAndSetsMode15) {
  const harness::Outcome o = harness::checked_run(kPrepare, prepare_setup());
  EXPECT_EQ(rd32(kChosen), 0xFFFFFFFFu);
  EXPECT_EQ(rd16(kMode), 15u);
  EXPECT_EQ(rd16(kModeNext), 0u);
  EXPECT_EQ(*ram(kTrailLength), 0u);
  EXPECT_EQ(*ram(kCursor), 0u);
  for (u32 k = 0; k < 11; ++k) EXPECT_EQ(rd32(kTrail + 4 * k), k) << "element " << k;
  EXPECT_TRUE(areas_marked_outside(u12_unit::menu_prepare_writes()));
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kClearCall);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u) << "ra restored from the frame";
  EXPECT_TRUE(o.finished);
  // The call's block 4, the stores 10, eleven turns of 5 and the return 3.
  EXPECT_EQ(o.cycles, 4u + 10u + 11u * 5u + 3u);
}

// The stores follow the call: what the callee leaves in the menu's globals
// is overwritten.
TEST_F(SelectionMenu, PrepareStoresAfterItsCall) {
  const harness::Outcome o = harness::checked_run(kPrepare, prepare_setup([] {
    harness::Script s;
    s.writes.push_back({ram(kChosen), {5, 0, 0, 0}});
    s.writes.push_back({ram(kMode), {3, 0}});
    s.writes.push_back({ram(kCursor), {9}});
    s.writes.push_back({ram(kTrail + 4), {0x77, 0, 0, 0}});
    harness::script(kClearCall, s);
  }));
  EXPECT_EQ(rd32(kChosen), 0xFFFFFFFFu);
  EXPECT_EQ(rd16(kMode), 15u);
  EXPECT_EQ(*ram(kCursor), 0u);
  EXPECT_EQ(rd32(kTrail + 4), 1u);
  EXPECT_EQ(o.calls.size(), 1u);
}

// ---- the entry sweep -----------------------------------------------------------------------

TEST_F(SelectionMenu, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<L>({{kEnter, kEnd}});
  EXPECT_EQ(mine.size() - 1, 4u);
  const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp,
                                             [](EeContext& c) {
                                               c.gpr[a0].lo = kTrail;  // the loop's table pointer
                                               c.gpr[v1].lo = 0;
                                               wr64(kSp, 0x1000);  // the ra the frame holds
                                             }),
                         .max_dispatches = 1000,
                         .writes = kEnterWrites + u12_unit::menu_prepare_writes(),
                         .frame = 16};
  testsupport::StderrCapture quiet;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
