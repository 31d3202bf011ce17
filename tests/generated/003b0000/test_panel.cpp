// One slot's panel, the two input checks and joining by input of unit
// 0x3B0000 (with the harness probes), over the real slot and group routines
// of the same unit. Unit 0x3B8000 is a stand-in that records like a stub, or
// answers every entry as a miss (it has no routine written) where a test asks
// for the halt; every other unit is a recording stub. The offset table at
// 0x51DE98, the position words at 0x439B10, the two word tables at 0x439B20
// and 0x439B30, the input words and the slot and group tables are fixtures;
// the label data at 0x51DEB0-0x51DEE0 is only passed on by address.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/003b0000/unit_3b0000.h"
#include "tests/generated/common/halting_run.h"

namespace {
bool g_3b8000_unwritten = false;  // 0x3B8000 answers as a unit with no routine written
}  // namespace

void unit_003b8000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3B8000>;
  if (g_3b8000_unwritten && e >= 1 && e <= I::count) {
    const Step done = kit::missing_step<I>(c, e, d);  // reports the miss and halts
    (void)done;
    return;
  }
  harness::stub_enter(c, e >= 1 && e <= I::count ? I::addr[e] : 0, d);
}
HARNESS_UNIT_STEP(003b8000)

namespace {

using namespace unit_test;
using namespace u3b0000;

constexpr u16 kNone = 0xFFFF;
constexpr u32 kTable = 0x51DE98, kPositions = 0x439B10, kInput = 0x415728, kSecond = 0x415718;
constexpr u32 kCounter = 0x43B80E;
constexpr u32 kKind = gp_at(-0x74D0), kMarks = gp_at(-0x6E48), kCount6E40 = gp_at(-0x6E40), kLast = gp_at(-0x6370);
constexpr u32 kElem0 = gp_at(-0x7440), kElem1 = gp_at(-0x743E), kBlock = gp_at(-0x743C);

// The pairs (x offset, y offset) of the table at 0x51DE98.
constexpr std::array<i32, 6> kPairs = {110, -30, 200, 20, -100, 40};
// Position word i (from -1) at 0x439B10 + 4i.
constexpr i32 position(i32 i) { return 1000 + 100 * i; }

class Panel : public EveryUnitTest<kSp, kGp> {
 protected:
  void SetUp() override {
    EveryUnitTest::SetUp();
    g_3b8000_unwritten = false;
  }
};

// A call a run should make: its target, a0 on and t0 on (as many as given).
struct Want {
  u32 target;
  std::vector<u64> a = {};
  std::vector<u64> t = {};
};
inline u64 w(i64 v) { return static_cast<u64>(v); }

void expect_calls(const harness::Outcome& o, const std::vector<Want>& want) {
  std::vector<u32> targets;
  for (const Want& k : want) targets.push_back(k.target);
  ASSERT_EQ(call_targets(o), targets);
  for (std::size_t i = 0; i < want.size(); ++i) {
    for (std::size_t r = 0; r < want[i].a.size(); ++r)
      EXPECT_EQ(o.calls[i].a[r], want[i].a[r]) << "call " << i << " a" << r;
    for (std::size_t r = 0; r < want[i].t.size(); ++r)
      EXPECT_EQ(o.calls[i].t[r], want[i].t[r]) << "call " << i << " t" << r;
  }
}

// ---- the slot panel ----------------------------------------------------------------------------------

struct PanelCase {
  const char* what;
  std::array<Slot, 4> slots;
  Group g0, g1;
  u32 k, g;
  u64 t;
  u64 member;         // what 0x3AFF08 answers
  std::array<u16, 2> marks;  // gp-0x6E48 by group
  u64 r;              // what 0x3977C0 answers
  u64 b8;             // what 0x3977B8 answers
  u16 last, count;    // gp-0x6370, gp-0x6E40
  // what the panel does
  bool exits;
  i32 x, y;  // the panel's place, before y moves down by 10
  bool mark;
  u32 colour;
  bool labels;
  bool frame;
  u16 last_after, count_after;
};

void panel_world(const PanelCase& k) {
  for (u32 i = 0; i < 4; ++i) put_slot(i, k.slots[i]);
  put_group(0, k.g0);
  put_group(1, k.g1);
  for (u32 i = 0; i < kPairs.size(); ++i) wr32(kTable + 4 * i, static_cast<u32>(kPairs[i]));
  wr32(kTable + 24, 0xDEADBEEF);  // after the table
  for (i32 i = -1; i <= 4; ++i) wr32(static_cast<u32>(kPositions + 4 * i), static_cast<u32>(position(i)));
  wr16(kMarks, k.marks[0]);
  wr16(kMarks + 2, k.marks[1]);
  wr16(kLast, k.last);
  wr16(kCount6E40, k.count);
}

void panel_scripts(const PanelCase& k) {
  harness::script(0x3AFF08, {.v0 = k.member});
  harness::script(0x3977C0, {.v0 = k.r});
  harness::script(0x3977B8, {.v0 = k.b8});
  harness::script(0x3CCEA8, {});
}

harness::Setup panel_setup(const PanelCase& k) {
  return {.init = from_marked(kSp, kGp,
                              [&k](EeContext& c) {
                                panel_world(k);
                                c.gpr[a0].lo = k.k;
                                c.gpr[a1].lo = k.g;
                                c.gpr[a2].lo = k.t;
                              }),
          .writes = {{kCount6E40, 2}, {kLast, 2}}};
}

// The calls the case's panel makes, from the values the case states.
std::vector<Want> panel_calls(const PanelCase& k) {
  std::vector<Want> c;
  if (k.exits) c.push_back({0x40C078, {1}});
  c.push_back({0x3AFF08, {k.g}});
  if (k.mark) c.push_back({0x3CCEA8, {w(k.x), w(k.y), k.k}});
  c.push_back({0x3977C0, {k.k}});
  c.push_back({0x3977B8});
  const bool form_a = k.last == 0 && k.b8 == 0;
  if (k.last == 0 && k.b8 != 0) c.push_back({0x3977B8});
  const i32 y = k.y + 10;
  if (k.labels) {
    if (form_a) {
      c.push_back({0x3C6C60, {0x51DED0, w(k.x - 19), w(y), 10}, {4, k.colour}});
      c.push_back({0x3C6C60, {0x51DEE0, w(k.x - 2), w(y - 4), 10}, {5, k.colour, k.k + 1}});
    } else {
      c.push_back({0x3C6C60, {0x51DEB0, w(k.x - 28), w(y), 10}, {4, k.colour}});
      c.push_back({0x3C6C60, {0x51DEC0, w(k.x + 2), w(y - 4), 10}, {5, k.colour, k.k + 65}});
    }
  }
  if (k.frame) {
    const i32 off = form_a ? -19 : -28, width = form_a ? 39 : 57;
    c.push_back({0x3CCF40, {w(k.x + off - 12), w(k.x + off + width), w(y - 20), k.k}});
  }
  return c;
}

constexpr Slot kOff = {kNone, 0, 0, 0};

// Slot k with a group draws its frame-less panel; without one it is placed
// by the number of ungrouped slots that chose the same group.
const PanelCase kPanels[] = {
    {"three ungrouped slots, k the second: the pair at +8",
     {{{kNone, 1, 1, 0x11}, {0, 1, 1, 0x22}, {kNone, 1, 1, 0x33}, {kNone, 1, 1, 0x44}}},
     {1, 1, 0}, {kNone, kNone, kNone},
     2, 1, 0x10, 5, {0, 0}, 0, 0, 0, 0x1234,
     false, 200 + position(2), 20 + 420, false, 0, true, true, 0, 0x1234},
    {"three ungrouped slots, k the first, form B",
     {{{kNone, 1, 1, 0x11}, {0, 1, 1, 0x22}, {kNone, 1, 1, 0x33}, {kNone, 1, 1, 0x44}}},
     {1, 1, 0}, {kNone, kNone, kNone},
     0, 1, 0x10, 5, {0, 0}, 0, 0, 1, 0x7FFF,
     false, 110 + position(2), -30 + 420, false, 0, true, true, 1, 0x8000},
    {"three ungrouped slots, k the third of a group with two members",
     {{{kNone, 0, 1, 0}, {kNone, 0, 1, 0}, {kNone, 0, 0, 0}, {kNone, 0, 1, 0}}}, {0, 1, 1}, {kNone, kNone, kNone},
     3, 0, 0x04, 3, {0, 9}, 1, 0, 0, 6,
     false, -100 + position(2), 40 + 420, true, 0, true, true, 0, 6},
    {"two ungrouped slots (one inactive, one choosing group 1): x offset 0",
     {{{kNone, 0, 1, 0}, {kNone, 0, 0, 0}, {kNone, 1, 1, 0}, {kNone, 0, 1, 0}}}, {1, 1, 0}, {2, 2, 0},
     3, 0, 1, 3, {1, 0x7777}, 0x80000000, 0, 1, 0xFFFF,
     false, 0 + position(1), 20 + 420, false, 22, false, false, 1, 0x0000},
    {"one ungrouped slot among grouped ones",
     {{{0, 0, 1, 0}, {kNone, 0, 1, 0}, {kNone, 0, 0, 0}, {1, 0, 1, 0}}}, {3, 3, 0}, {kNone, kNone, kNone},
     1, 0, 0x0C, 3, {0, 0}, 0, 0, 0, 5,
     false, 0 + position(1), -30 + 420, false, 0, true, true, 0, 5},
    {"grouped slot in an empty group a1: the exit routine; a mark of 0x8000 is below 2",
     {{{1, 1, 1, 0}, {0, 0, 1, 0}, {kNone, 0, 1, 0}, {0, 0, 0, 0}}}, {kNone, kNone, kNone}, {0, 0, 0},
     1, 0, 0x10, 1, {0x8000, 0}, 7, 1, 0, 0x2222,
     true, position(-1), 420, true, 9, true, false, 1, 0},
    {"grouped, top 1 with k as member 0: place 0; the group's mark above 1",
     {{kOff, kOff, {1, 1, 1, 0}, kOff}}, {kNone, kNone, kNone}, {2, 0, 1},
     2, 1, 0x7FFFFFF8, 2, {0, 2}, 0xFFFFFFFF, 0, 0, 0x3333,
     false, position(2), 420, true, 22, true, false, 0, 0x3333},
    {"grouped, top 1 with another member 0: place 1, highlighted in colour 9",
     {{{1, 1, 1, 0}, {kNone, 1, 0, 0}, {kNone, 1, 0, 0}, {kNone, 1, 0, 0}}}, {kNone, kNone, kNone}, {3, 0, 1},
     0, 1, 0x14, 0, {0x7777, 1}, 0, 3, 0x8000, 0x4444,
     false, position(3), 420, true, 9, true, false, 1, 0},
    {"two ungrouped slots, r >= 0 and bit 0x10 clear: neither labels nor frame",
     {{{kNone, 0, 1, 0}, {kNone, 0, 0, 0}, {kNone, 1, 1, 0}, {kNone, 0, 1, 0}}}, {1, 1, 0}, {2, 2, 0},
     3, 0, 1, 3, {1, 0x7777}, 0, 0, 1, 0xFFFF,
     false, 0 + position(1), 20 + 420, false, 9, false, false, 1, 0x0000},
    {"two ungrouped slots in form A without labels: nothing drawn, the count kept",
     {{{kNone, 0, 1, 0}, {kNone, 0, 0, 0}, {kNone, 1, 1, 0}, {kNone, 0, 1, 0}}}, {1, 1, 0}, {2, 2, 0},
     3, 0, 1, 3, {1, 0x7777}, 0x80000000, 0, 0, 0xFFFF,
     false, 0 + position(1), 20 + 420, false, 22, false, false, 0, 0xFFFF},
};

TEST_F(Panel, EachPlacementDrawsItsMarkLabelsAndFrame) {
  for (const PanelCase& k : kPanels) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    panel_scripts(k);
    const harness::Outcome o = harness::checked_run(0x3B0D50, panel_setup(k));
    expect_calls(o, panel_calls(k));
    EXPECT_EQ(rd16(kLast), k.last_after);
    EXPECT_EQ(rd16(kCount6E40), k.count_after);
    for (u32 i = 0; i < 4; ++i) EXPECT_TRUE(get_slot(i) == k.slots[i]) << "slot " << i;
    EXPECT_TRUE(get_group(0) == k.g0);
    EXPECT_TRUE(get_group(1) == k.g1);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, ra, sp, gp}));
  }
}

// Group -1 (a1 = -1) is 6 bytes below group 0, in slot 3's chosen, active
// and count fields: a top (slot 3's count) of 1 with k as member 0 (slot 3's
// chosen group) is place 0, at position word p + 2g = -2; the product's HI
// is -1 and the group's mark, the halfword before group 0's, is 0.
TEST_F(Panel, GroupMinusOneIsSlot3sFieldsAndItsPositionIsWordMinus2) {
  const PanelCase k = {"group -1",
                       {{kOff, kOff, {1, 1, 1, 0}, {0x7777, 2, 0x5555, 1}}}, {kNone, kNone, kNone}, {2, 0, 1},
                       2, 0xFFFFFFFF, 0x7FFFFFF8, 2, {0x7777, 0x7777}, 0xFFFFFFFF, 0, 0, 0x3333,
                       false, 800, 420, false, 22, true, false, 0, 0x3333};
  panel_scripts(k);
  harness::Setup s = panel_setup(k);
  s.init = from_marked(kSp, kGp, [&k](EeContext& c) {
    panel_world(k);
    wr32(kPositions - 8, 800);
    wr16(kMarks - 2, 0);
    c.gpr[a0].lo = 2;
    c.gpr[a1].lo = sx(0xFFFFFFFFu);
    c.gpr[a2].lo = k.t;
  });
  const harness::Outcome o = harness::checked_run(0x3B0D50, s);
  std::vector<Want> want = panel_calls(k);
  want[0].a = {sx(0xFFFFFFFFu)};
  expect_calls(o, want);
  for (u32 i = 0; i < 4; ++i) EXPECT_TRUE(get_slot(i) == k.slots[i]) << "slot " << i;
  EXPECT_EQ(o.ctx.hi.lo, sx(0xFFFFFFFFu));
  EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(-6)));
}

TEST_F(Panel, AMarkRaisedAbove1ByTheDrawingLeavesColour0) {
  // The highlighted panel of colour 9, whose group's mark the mark drawing
  // raises to 2 before the colour is chosen.
  PanelCase k = kPanels[7];
  k.colour = 0;
  panel_scripts(k);
  harness::script(0x3CCEA8, {.writes = {{ram(kMarks + 2), {0x02, 0x00}}}});
  const harness::Outcome o = harness::checked_run(0x3B0D50, panel_setup(k));
  harness::script(0x3CCEA8, {});
  expect_calls(o, panel_calls(k));
  EXPECT_EQ(rd16(kMarks + 2), 2);
}

TEST_F(Panel, TheOwnChargesFollowThePath) {
  // The two ungrouped slots of group 0, highlighted without a mark, r < 0:
  // 34 to the first call, 2 + 2, 4, 2 + 4 to the loop; the loop's passes 19
  // (counted), 8 (inactive), 17 (another group), 19; 3 + 6 + 2 after it; 10
  // and 5 to 0x3AFF08's return; 6 + 3 + 2 + 3 to 0x3B0F50; 5 + 3 + 5 + 4;
  // 12 + 2 to form B; 2 + 2 + 3 + 2; 2 + 3 + 2 and the epilogue's 12.
  // Three ungrouped slots in form A with the frame: 48 to the loop; passes
  // of 19, 12 (grouped), 19, 19; 3 + 1 + 6 + 2; 10 + 5; 6 + 2 (no mark); 5 +
  // 4; 12 + 2 + 2; 3 + 7 + 9 + 1 for the labels; 2 + 3 + 2 + 2 + 7 for the
  // frame and 12.
  // The exit case: 44 to the grouped test, 3 + 2 + 3 to the exit call; 10 +
  // 5; 6 + 3 + 2 + 2 + 3 for the mark; 5 + 3 + 5 + 4; 12 + 2 + 2 + 2; 2 + 4 +
  // 3 + 9 + 9 + 2 in form B; 2 and 12.
  const struct {
    std::size_t panel;
    u64 own;
  } cases[] = {{3, 210}, {0, 225}, {5, 161}};
  for (const auto& c : cases) {
    const PanelCase& k = kPanels[c.panel];
    SCOPED_TRACE(k.what);
    harness::reset_run();
    panel_scripts(k);
    const harness::OwnCycles oc = harness::own_cycles(0x3B0D50, 0x3B0D50, 0x3B1118, panel_setup(k));
    EXPECT_EQ(oc.own, c.own);
  }
}

TEST_F(Panel, AnInactiveSlotDrawsNothing) {
  PanelCase k = kPanels[0];
  k.slots[2].active = 0;
  panel_scripts(k);
  const harness::Outcome o = harness::checked_run(0x3B0D50, panel_setup(k));
  EXPECT_TRUE(o.calls.empty());
  for (const harness::Span& st : o.stores) EXPECT_TRUE(st.addr < kSp && st.addr >= kSp - 0xD0) << std::hex << st.addr;
  EXPECT_EQ(rd16(kLast), k.last);
  EXPECT_EQ(rd16(kCount6E40), k.count);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, t0, t1, t2, ra, sp, gp}));
  // 34 to the call, 0x3B00F0's 5, the branch's 2 and the epilogue's 12.
  EXPECT_EQ(o.cycles, 53u);
}

// ---- the two input checks ---------------------------------------------------------------------------

TEST_F(Panel, TheChecksAskForRequest4OnBit800OfAnySlot) {
  const struct {
    const char* what;
    u16 kind;
    std::array<u32, 4> words;
    u64 busy;  // what 0x3BDF38 answers
    bool asks;
    u64 cycles_1118, cycles_1198;
  } cases[] = {
      {"scene kind 3, every bit set", 3, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, 0, false, 9, 9},
      {"no slot with the bit", 2, {0xFFFFF7FF, 0x7FF, 0x1000, 0x80000000}, 0, false, 20, 20},
      {"slot 0", 0, {0x800, 0, 0, 0}, 0, true, 32, 25},
      {"slot 1 of kind 0xFFFF", 0xFFFF, {0, 0x800, 0, 0}, 0, true, 32, 25},
      {"slot 2 among other bits", 4, {0xF7FF, 0xF7FF, 0xFFFF, 0xF7FF}, 0, true, 32, 25},
      {"slot 3 of kind 0x8003", 0x8003, {0, 0, 0, 0x80000800}, 0, true, 32, 25},
      {"slot 3 while 0x3BDF38 answers", 1, {0, 0, 0, 0x800}, sx(0x80000000), true, 24, 25},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto init = [&k](EeContext&) {
      wr16(kKind, k.kind);
      for (u32 i = 0; i < 4; ++i) wr32(kInput + 4 * i, k.words[i]);
    };
    harness::reset_run();
    harness::script(0x3BDF38, {.v0 = k.busy});
    harness::Outcome o = run(0x3B1118, init);
    const bool asks_1118 = k.asks && k.busy == 0;
    EXPECT_EQ(o.ctx.gpr[v0].lo, asks_1118 ? 1u : 0u);
    std::vector<Want> want;
    if (k.kind != 3 && k.asks) want.push_back({0x3BDF38});
    if (asks_1118) {
      want.push_back({0x3B90C0, {3}});
      want.push_back({0x374CD8, {4, 0}});
    }
    expect_calls(o, want);
    EXPECT_EQ(o.cycles, k.cycles_1118);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);

    harness::reset_run();
    o = run(0x3B1198, init);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.asks ? 1u : 0u);
    expect_calls(o, k.asks ? std::vector<Want>{{0x374CD8, {4, 0}}} : std::vector<Want>{});
    EXPECT_EQ(o.cycles, k.cycles_1198);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- joining by input ---------------------------------------------------------------------------

// Slot k inactive with bit 0x800 on its input word, both groups free; the
// other slots and groups distinct.
void join_world(u32 k) {
  for (u32 i = 0; i < 4; ++i) {
    put_slot(i, {static_cast<u16>(i == k ? kNone : 0x10 + i), static_cast<u16>(0x20 + i),
                 static_cast<u16>(i == k ? 0 : 1), static_cast<u16>(0x8030 + i)});
    wr32(kInput + 4 * i, i == k ? 0xFFFF0800 : 0x7FF);
  }
  put_group(0, {kNone, kNone, kNone});
  put_group(1, {3, 3, 0});
  wr16(kElem0, 0);
  wr16(kElem1, 0);
  wr16(kBlock, 0);
  wr16(kCounter, 0x7FFF);
  wr16(kCounter - 2, 0xA5A5);
  wr16(kCounter + 2, 0x5A5A);
}

const harness::Spans kJoinWrites = kTableWrites + harness::Spans{{kCounter, 2}, {kGp - 0x8000, 0x8000}};

TEST_F(Panel, AJoinRefusesAsItsConditionsSay) {
  const struct {
    const char* what;
    std::function<void()> change;
    u64 cycles;
  } cases[] = {
      {"the slot is active", [] { wr16(slot(2) + 4, 0x8000); }, 21},
      {"bit 0x800 is clear", [] { wr32(kInput + 8, 0xFFFFF7FF); }, 27},
      {"bit 0x800 on another slot only", [] { wr32(kInput + 8, 0), wr32(kInput + 4, 0x800); }, 27},
      {"gp-0x743C is set", [] { wr16(kBlock, 0x8000); }, 30},
      {"both group elements are set", [] { wr16(kElem0, 1), wr16(kElem1, 0xFFFF); }, 36},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::Outcome o = run(0x3B1200, [&k](EeContext& c) {
      join_world(2);
      k.change();
      c.gpr[a0].lo = 2;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(o.calls.empty());
    for (const harness::Span& st : o.stores) EXPECT_TRUE(st.addr < kSp && st.addr >= kSp - 0x40) << std::hex << st.addr;
    EXPECT_EQ(rd16(kCounter), 0x7FFF);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Panel, AJoinTakesTheFirstFreeGroupAndCountsIt) {
  const struct {
    const char* what;
    u16 elem0, elem1;
    u32 g;
    u64 own;
  } cases[] = {
      {"group 0 free (element 1 set too)", 0, 0x8000, 0, 71},
      {"group 0 taken, group 1 free", 0xFFFF, 0, 1, 74},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(0x397828, {.v0 = 3});  // the chosen group is bit 1 of k
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&k](EeContext& c) {
                                                 join_world(2);
                                                 wr16(kElem0, k.elem0);
                                                 wr16(kElem1, k.elem1);
                                                 c.gpr[a0].lo = 2;
                                               }),
                           .writes = kJoinWrites};
    const harness::Outcome o = harness::checked_run(0x3B1200, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd16(kCounter), 0x8000);
    EXPECT_EQ(rd16(kCounter - 2), 0xA5A5);
    EXPECT_EQ(rd16(kCounter + 2), 0x5A5A);
    // Reinitialised with group g, then active and choosing g; the append is 0x3AFFE0's.
    EXPECT_TRUE(get_slot(2) == (Slot{static_cast<u16>(k.g), static_cast<u16>(k.g), 1, 0}));
    for (u32 i : {0u, 1u, 3u})
      EXPECT_TRUE(get_slot(i) == (Slot{static_cast<u16>(0x10 + i), static_cast<u16>(0x20 + i), 1,
                                       static_cast<u16>(0x8030 + i)}))
          << i;
    // 0x3B0380 (g): its element of gp-0x7440 set, the others of g cleared.
    EXPECT_EQ(rd16(kElem0 + 2 * k.g), 1);
    EXPECT_EQ(rd16(kElem0 + 2 * (k.g ^ 1)), k.g == 0 ? k.elem1 : k.elem0);
    const u32 g1 = k.g ^ 1;
    expect_calls(o, {{0x397828},
                     {0x3AFFE0, {0, 2}},
                     {0x3AE738, {1, k.g}},
                     {0x3BA520, {k.g}},
                     {0x3BAA38},
                     {0x3ADB70, {g1, 0, 1}},
                     {0x3ADB70, {g1, 1, 1}},
                     {0x3ADB70, {k.g, 0, 0}},
                     {0x3ADB70, {k.g, 1, 0}}});
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r : {s0, s1, s2}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << r;
    harness::reset_run();
    harness::script(0x397828, {.v0 = 3});
    EXPECT_EQ(harness::own_cycles(0x3B1200, 0x3B1200, 0x3B1330, s).own, k.own);
  }
}

TEST_F(Panel, TheJoinOverAllSlotsTriesEachAndOrsTheResults) {
  const struct {
    const char* what;
    std::array<u16, 4> active;
    std::array<u32, 4> words;
    u64 result;
    u16 counter;
    std::array<u16, 4> groups;  // each slot's group afterwards
  } cases[] = {
      {"nobody joins", {1, 0, 1, 0}, {0x800, 0x7FF, 0x800, 0}, 0, 0x7FFF, {0x10, kNone, 0x12, kNone}},
      {"the last slot joins", {1, 1, 0, 0}, {0x800, 0x800, 0, 0x800}, 1, 0x8000, {0x10, 0x11, kNone, 0}},
      {"slot 0 joins group 0, slot 3 group 1, the third is refused", {0, 0, 1, 0}, {0x800, 0x800, 0, 0x800}, 1, 0x8001,
       {0, 1, 0x12, kNone}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(0x397828, {.v0 = 0});
    const harness::Outcome o = run(
        0x3B1330,
        [&k](EeContext&) {
          join_world(9);
          for (u32 i = 0; i < 4; ++i) {
            wr16(slot(i) + 4, k.active[i]);
            if (k.active[i] == 0) wr16(slot(i), kNone);
            wr32(kInput + 4 * i, k.words[i]);
          }
        },
        kJoinWrites);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
    EXPECT_EQ(rd16(kCounter), k.counter);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd16(slot(i)), k.groups[i]) << i;
    u32 entered = 0;
    for (u32 p : harness::probes()) entered += p == 0x3B1200;
    EXPECT_EQ(entered, 4u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Panel, TheJoinOverAllSlotsChargesItsLoop) {
  harness::script(0x397828, {.v0 = 0});
  const harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext&) { join_world(9); }), .writes = kJoinWrites};
  // 6 to the loop, 2 + 5 a pass, 5 to the return.
  EXPECT_EQ(harness::own_cycles(0x3B1330, 0x3B1330, 0x3B1378, s).own, 6u + 4 * 7 + 5);
}

// ---- the two-pattern check --------------------------------------------------------------------------

TEST_F(Panel, ThePatternCheckStopsAtTheFirstSlotMatchingBoth) {
  const struct {
    const char* what;
    std::array<u32, 4> second, input;  // the words at 0x415718 + 4i and 0x415728 + 4i
    u64 busy7a38, busydf38;
    u64 result;
    std::vector<u32> calls;
    u64 cycles;
  } cases[] = {
      {"no slot", {0x900, 0x901, 0x100, 0x980}, {0x101, 0x100, 0x900, 0x100}, 0, 0, 0, {}, 10 + 10 + 8 + 8 + 8 + 4},
      {"slot 0 with bits 0x000C and upper halves", {0xFFFF090C, 0, 0, 0}, {0x8000010C, 0, 0, 0}, 0, 0, 1,
       {0x3B7A38, 0x3BDF38, 0x374CD8}, 10 + 11 + 2 + 4 + 5 + 3},
      {"slot 2 first of 2 and 3", {0x900, 0, 0x904, 0x908}, {0x200, 0, 0x108, 0x104}, 0, 0, 1,
       {0x3B7A38, 0x3BDF38, 0x374CD8}, 10 + 10 + 8 + 11 + 2 + 4 + 5 + 3},
      {"slot 3 while 0x3B7A38 answers", {0, 0, 0, 0x90C}, {0, 0, 0, 0x10C}, 1, 0, 0, {0x3B7A38},
       10 + 3 * 8 + 11 + 2 + 4},
      {"slot 1 while 0x3BDF38 answers", {0, 0x900, 0, 0}, {0, 0x100, 0, 0}, 0, sx(0x80000000), 0,
       {0x3B7A38, 0x3BDF38}, 10 + 8 + 11 + 2 + 2 + 2 + 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(0x3B7A38, {.v0 = k.busy7a38});
    harness::script(0x3BDF38, {.v0 = k.busydf38});
    const harness::Outcome o = run(0x3B1378, [&k](EeContext&) {
      for (u32 i = 0; i < 4; ++i) {
        wr32(kSecond + 4 * i, k.second[i]);
        wr32(kInput + 4 * i, k.input[i]);
      }
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
    EXPECT_EQ(call_targets(o), k.calls);
    if (k.result) {
      EXPECT_EQ(o.calls.back().a[0], 4u);
      EXPECT_EQ(o.calls.back().a[1], 0u);
    }
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- the two-table word ------------------------------------------------------------------------------

TEST_F(Panel, TheSlotWordComesFromTheTableThe3977B8AnswerPicks) {
  for (u32 k = 0; k < 4; ++k) {
    for (const u64 answer : {u64{0}, u64{1}, sx(0x80000000)}) {
      SCOPED_TRACE(testing::Message() << k << " " << answer);
      harness::reset_run();
      harness::script(0x3977B8, {.v0 = answer});
      const harness::Outcome o = run(0x3B1418, [k](EeContext& c) {
        for (u32 i = 0; i < 4; ++i) {
          wr32(0x439B20 + 4 * i, 0x80000010 + i);
          wr32(0x439B30 + 4 * i, 0x00000020 + i);
        }
        c.gpr[a0].lo = k;
      });
      EXPECT_EQ(o.ctx.gpr[v0].lo, answer ? sx(0x80000010 + k) : u64{0x20 + k});
      EXPECT_EQ(call_targets(o), std::vector<u32>{0x3977B8});
      EXPECT_EQ(o.cycles, answer ? 16u : 15u);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    }
  }
}

// ---- calls into unwritten routines -------------------------------------------------------------------

TEST_F(Panel, CallsIntoUnit3B8000HaltNamingTheCallee) {
  g_3b8000_unwritten = true;
  harness::script(0x3BDF38, {.v0 = 0});
  {
    SCOPED_TRACE("the first check");
    const harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext&) {
      wr16(kKind, 0);
      for (u32 i = 0; i < 4; ++i) wr32(kInput + 4 * i, i == 1 ? 0x800 : 0);
    })};
    const harness::Outcome o = halting_run::run(0x3B1118, s, halting_run::missing_code(0x3B90C0, 0x3B117C));
    EXPECT_EQ(call_targets(o), std::vector<u32>{0x3BDF38});
  }
  {
    SCOPED_TRACE("the join");
    harness::reset_run();
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [](EeContext& c) {
                                                 join_world(1);
                                                 c.gpr[a0].lo = 1;
                                               }),
                           .writes = kJoinWrites};
    // 0x3B0380 calls into the unit first.
    const harness::Outcome o = halting_run::run(0x3B1200, s, halting_run::missing_code(0x3BA520, 0x3B03D4));
    EXPECT_EQ(call_targets(o), (std::vector<u32>{0x397828, 0x3AFFE0, 0x3AE738}));
    EXPECT_EQ(rd16(kCounter), 0x8000);
  }
}

// ---- the unit's entries ---------------------------------------------------------------------------

TEST_F(Panel, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B0D50, 0x3B1468}});
  EXPECT_EQ(entries.size() - 1, 21u + 4 + 2 + 12 + 3 + 5 + 2);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         panel_world(kPanels[0]);
                                         join_world(2);
                                         for (u32 off = 0; off < 0xD0; off += 8) wr64(kSp + off, 0x1000);
                                         const std::pair<u32, u64> regs[] = {
                                             {a0, 1}, {a1, 0x415728}, {a2, 0}, {v0, 0}, {v1, 0}, {s0, 1}, {s1, 1},
                                             {s2, 2}, {s3, 0}, {s4, 1}, {s5, 420}, {s6, 100}, {s7, 0x10}, {fp, 0},
                                             {t0, 0xFFF3}, {t1, 0x900}, {t2, 0x100}};
                                         for (const auto& [r, v] : regs) c.gpr[r].lo = v;
                                         if (harness::sweep_address() == 0x3B13A0) c.gpr[a0].lo = 0x415718;
                                       }),
                   .writes = kJoinWrites + harness::Spans{{kCount6E40, 2}, {kLast, 2}},
                   .frame = 0xD0};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

TEST_F(Panel, EntriesOutsideTheWrittenRoutinesStillMiss) {
  EXPECT_EQ(expect_misses_outside<L>(written()), L::count - (written().size() - 1));
}

}  // namespace
