// The set-up dispatcher 0x3BA168, the side flags, the repeat counter and the
// countdown of unit 0x3B8000 (0x3BA168-0x3BA74F). Unit 0x3AC000 is this
// test's stand-in, a recording stub that answers 0x3AFFB8 call by call; every
// other unit is a recording stub. The mode table 0x51E9D0, the status words
// 0x415728, the records and the small-data words are game data: fixtures,
// every byte of their areas marked so that each store shows. The ten fillers
// the table leads to run real; their callee units 0x35C000, 0x3BC000 and
// 0x3CC000 are the stand-ins of filler_cases.h, and the small-data bytes they
// copy are its fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "generated/units/003ac000/e_003ac000.h"
#include "tests/generated/003b8000/filler_cases.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/leaving_checks.h"
#include "tests/generated/common/marked_areas.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/zeroed_registers.h"

ANSWERS_IN_TURN_UNIT(003ac000)

namespace {

using namespace unit_test;
using answers_in_turn::Answer;
using L = kit::UnitInfo<0x3B8000>;
namespace fc = filler_cases;
using marked_areas::Area;
using marked_areas::fill;
using marked_areas::Image;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 gp_at(i32 off) { return kGp + static_cast<u32>(off); }

constexpr u32 kDispatcher = 0x3BA168, kFlags = 0x3BA450, kReset = 0x3BA4B8, kRepeat = 0x3BA4D8, kParitySet = 0x3BA520,
              kClearSide = 0x3BA528, kStart = 0x3BA548, kStep = 0x3BA560;
// Callees in other units.
constexpr u32 kLog = 0x39A140, kClearTimer = 0x3B7AB8, kPadWord = 0x3B07F8, kSideWord = 0x3D0528, kClearPair = 0x3B7A58,
              kTasks = 0x3645D8, kPanelA = 0x3BFBB0, kPanelB = 0x3BF810, kSideBytes = 0x3AE738, kClearMark = 0x3B6218,
              kSlotGroup = 0x3B02C8, kSlotOf = 0x3AFFB8, kSound = 0x374CD8, kPrinter = 0x3C6C60;

constexpr u32 kRecord = 0x43B7F8, kCleared = 0x43B838, kPanel = 0x440940, kTable = 0x51E9D0, kStatus = 0x415728;
constexpr u32 kFlagA = gp_at(-0x7470), kFlagB = gp_at(-0x7440), kLast = gp_at(-0x7432), kParity = gp_at(-0x7431),
              kCount = gp_at(-0x7430), kCountPair = gp_at(-0x742C), kMode = gp_at(-0x74D0), kSub = gp_at(-0x74CE);
constexpr u32 kRunning = gp_at(-0x62DC), kWhole = gp_at(-0x62E0), kRemainder = gp_at(-0x62DE);

// The areas whose every byte is compared: the control record and the 304
// bytes after it, both sides' panel records, the small-data words, the
// countdown, the status words.
constexpr Area kRecordArea{0x43B7F0, 0x190}, kPanelArea{0x440930, 0xD0}, kGpArea{gp_at(-0x74E0), 0xE0},
    kCountdownArea{gp_at(-0x62E8), 0x18}, kStatusArea{kStatus - 0x10, 0x80};
constexpr Area kAreas[] = {kRecordArea, kPanelArea, kGpArea, kCountdownArea, kStatusArea};

// Each byte marked (the marks are no value the routines store: 0, 1, 4, 9,
// 0xA7, 0xFF, a mode byte); a run leaves an Image of them.
void fill_areas() { fill(kAreas); }

std::vector<Answer> slots(const std::vector<i32>& k) {
  std::vector<Answer> r;
  for (const i32 v : k) r.push_back({sx(static_cast<u32>(v)), 0});
  return r;
}

class SideState : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    answers_in_turn::answers.clear();
    answers_in_turn::restart();
  }
  void TearDown() override {
    for (const u32 t : {kLog, kPanelB, kSideWord}) harness::script(t, {});
    fc::unscript_callees();
    answers_in_turn::observe = nullptr;
    answers_in_turn::answers.clear();
  }
};

// ---- 0x3BA168 -----------------------------------------------------------------------------------------------------

// The case entries in address order, each with the filler it calls and its return point.
struct Case {
  u32 entry, filler, back;
};
constexpr Case kCases[] = {{0x3BA32C, 0x3B9AE0, 0x3BA338}, {0x3BA340, 0x3B9B90, 0x3BA34C}, {0x3BA354, 0x3B9E08, 0x3BA360},
                           {0x3BA368, 0x3B9D70, 0x3BA374}, {0x3BA37C, 0x3B9EA8, 0x3BA388}, {0x3BA390, 0x3B9C80, 0x3BA39C},
                           {0x3BA3A4, 0x3B9F50, 0x3BA3B0}, {0x3BA3B8, 0x3B9FE8, 0x3BA3C4}, {0x3BA3CC, 0x3BA080, 0x3BA3D8},
                           {0x3BA3E0, 0x3BA118, 0x3BA3EC}};

// Charges: everything before the mask loop, a side whose bit is clear or set
// (0x3BA4B8 charging 7), the mode test, the skip's joins, the table jump, a
// case's call, the joins after the first nine and after the last, the two
// calls of 0x3AE738 and the end.
constexpr u64 kBeforeMask = 22 + 2 + 2 + 10 + 2 * (2 + 23) + 2 + 2 + 6 + 2 + 3 + 304 * 7 + 9;
constexpr u64 kSideClear = 3 + 3, kSideSet = 3 + 2 + 7 + 4 + 3;
constexpr u64 kModeTest = 3, kSkipJoin = 1 + 1, kTableJump = 6, kCaseCall = 3, kNineJoin = 2 + 1, kLastJoin = 1 + 1;
constexpr u64 kTail = 2 * (2 + 4) + 2 + 15;

u64 mask_loop(u64 mask) { return (mask & 1 ? kSideSet : kSideClear) + (mask & 2 ? kSideSet : kSideClear); }

// The stores the routine is described to make, and 0x3BA4B8's.
const harness::Spans kDispatcherWrites = {
    {kRecord, 0x18},     {kRecord + 0x24, 0x14}, {kCleared, 304},      {kPanel, 8},       {kPanel + 0x30, 8},
    {kPanel + 0x60, 8},  {kPanel + 0x90, 8},     {kMode, 4},           {kFlagA, 4},       {kFlagB, 4},
    {gp_at(-0x743C), 2}, {gp_at(-0x7434), 2},    {kLast, 10},          {gp_at(-0x7424), 2}};

// The byte 0x3BF810 leaves at 0x43B81C, which the copy to gp-0x7424 must read.
constexpr u8 kCopied = 0xA7;

harness::Setup dispatcher_setup(u64 mode, u64 mask, const std::array<u32, 10>& table) {
  // 0x39A140 writes the mode byte's place too: the routine's own store comes after.
  harness::script(kLog, {.writes = {{ram(kRecord), {0x5A}}}});
  harness::script(kPanelB, {.writes = {{ram(0x43B81C), {kCopied}}}});
  // 0x3D0528 scribbles on side 1's flag A and last panel word at both its calls: side 1's
  // stores must follow its own call.
  harness::script(kSideWord, {.writes = {{ram(kFlagA + 2), {0x5A, 0x5A}}, {ram(kPanel + 0x60 + 0x34), {0x5A, 0x5A, 0x5A, 0x5A}}}});
  std::vector<harness::Region> memory;
  for (const Area& a : kAreas) memory.push_back({ram(a.at), a.size});
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                fill_areas();
                                // The words around the table lead nowhere: a wrong index halts.
                                wr32(kTable - 4, 0x3BA484), wr32(kTable + 40, 0x3BA488);
                                for (u32 i = 0; i < 10; ++i) wr32(kTable + 4 * i, table[i]);
                                c.gpr[a0].lo = mode, c.gpr[a1].lo = mask;
                              }),
          .memory = memory,
          .writes = kDispatcherWrites};
}

// What the resets leave; with `finished`, the mode pair too.
Image dispatcher_image(u64 mode, u64 mask, bool finished) {
  Image m;
  m.put8(kRecord, static_cast<u32>(mode));
  for (const u32 o : {0x0Fu, 0x10u, 0x11u}) m.put8(kRecord + o, 0);
  m.put32(kRecord + 0x14, 0);
  for (u32 o = 0x24; o < 0x38; o += 4) m.put32(kRecord + o, 0);
  m.put8(0x43B81C, kCopied);
  for (u32 i = 0; i < 304; ++i) m.put8(kCleared + i, 0);
  for (u32 side = 0; side < 2; ++side)
    for (const u32 o : {0x00u, 0x04u, 0x30u, 0x34u}) m.put32(kPanel + 0x60 * side + o, 0xFFFFFFFF);
  m.put32(kFlagA, 0);
  m.put16(kFlagB, mask & 1), m.put16(kFlagB + 2, (mask >> 1) & 1);
  m.put16(gp_at(-0x743C), 0), m.put16(gp_at(-0x7434), 0);
  m.put8(gp_at(-0x7424), kCopied), m.put8(gp_at(-0x7423), 0);
  if (mask & 3) {
    const u32 side = mask & 2 ? 1 : 0;  // the last reset wins
    m.put8(kLast, side), m.put8(kParity, (side + 1) & 1);
    m.put32(kCount, 0), m.put32(kCountPair, 0);
  }
  if (finished) m.put16(kMode, 4), m.put16(kSub, 0);
  return m;
}

// The callees before the table, in order.
void expect_calls_before_table(const harness::Outcome& o) {
  const std::vector<u32> want = {kLog, kClearTimer, kPadWord, kSideWord, kSideWord, kClearPair, kTasks, kPanelA, kPanelB};
  ASSERT_GE(o.calls.size(), want.size());
  EXPECT_EQ(call_targets(std::vector<harness::StubCall>(o.calls.begin(), o.calls.begin() + 9)), want);
  EXPECT_EQ(o.calls[3].a[0], 0u);
  EXPECT_EQ(o.calls[4].a[0], 1u);
  EXPECT_EQ(o.calls[6].a[0], 0u) << "0x3645D8 with a0 = 0";
}

// The calls after the table and the registers the end leaves.
void expect_finished(const harness::Outcome& o) {
  expect_calls_before_table(o);
  const std::vector<u32> after = {kSideBytes, kSideBytes, kClearMark};
  ASSERT_EQ(o.calls.size(), 12u);
  EXPECT_EQ(call_targets(std::vector<harness::StubCall>(o.calls.begin() + 9, o.calls.end())), after);
  EXPECT_EQ((std::vector<u64>{o.calls[9].a[0], o.calls[9].a[1], o.calls[10].a[0], o.calls[10].a[1]}),
            (std::vector<u64>{0, 0, 0, 1}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 4u);
  EXPECT_EQ(o.ctx.gpr[a0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[a1].lo, 2u);
  EXPECT_EQ(o.ctx.gpr[a2].lo, 0u) << "the side loop's last test";
  EXPECT_EQ(o.ctx.lo.lo, 0x60u) << "0x60 times side 1";
  EXPECT_EQ(o.ctx.hi.lo, 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, gp, ra}));
}

TEST_F(SideState, AModeOfTenOrMoreSkipsTheTableButRunsEveryReset) {
  const struct {
    const char* what;
    u64 mode, mask;
  } cases[] = {
      {"mode 10, no side", 10, 0},
      {"mode 10, both sides", 10, 3},
      {"mode 0xFF, side 0", 0xFF, 1},
      {"a negative mode (-1), side 1", sx(0xFFFFFFFF), 2},
      {"a mode byte 0 with a bit above it", 0x100, 3},
      {"a mode byte 9 with the upper word set", 0x100000009, sx(0x80000002)},
      {"a mask with no side bit", 0x7FFFFFFF, 0xFFFFFFFC},
  };
  const std::array<u32, 10> table = {0x3BA480, 0x3BA480, 0x3BA480, 0x3BA480, 0x3BA480,
                                     0x3BA480, 0x3BA480, 0x3BA480, 0x3BA480, 0x3BA480};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kDispatcher, dispatcher_setup(k.mode, k.mask, table));
    dispatcher_image(k.mode, k.mask, true).expect(kAreas);
    expect_finished(o);
    EXPECT_EQ(rd32(kSp - 0xB0), 0u) << "the flag word of a0 < 10";
    EXPECT_EQ(o.ctx.gpr[v1].lo, kCleared + 304) << "the byte loop's end";
    EXPECT_EQ(o.cycles, kBeforeMask + mask_loop(k.mask) + kModeTest + kSkipJoin + kTail);
  }
}

TEST_F(SideState, TheMaskSetsFlagBAndResetsTheRepeatCounterPerSide) {
  const std::array<u32, 10> table = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const u64 mask : {u64{0}, u64{1}, u64{2}, u64{3}}) {
    SCOPED_TRACE(mask);
    const harness::Outcome o = harness::checked_run(kDispatcher, dispatcher_setup(12, mask, table));
    dispatcher_image(12, mask, true).expect(kAreas);
    // 0x3BA4B8 stores the value byte once per side it is called for: with 0, then 1.
    u32 value_stores = 0;
    for (const harness::Span& s : o.stores) value_stores += s.addr == kLast;
    EXPECT_EQ(value_stores, (mask & 1) + ((mask >> 1) & 1));
    EXPECT_EQ(o.cycles, kBeforeMask + mask_loop(mask) + kModeTest + kSkipJoin + kTail);
  }
}

TEST_F(SideState, TheResetsStoreInTheDescribedOrder) {
  const std::array<u32, 10> table{};
  const harness::Outcome o = harness::checked_run(kDispatcher, dispatcher_setup(10, 1, table));
  std::vector<u32> record, panels, flags, pair;
  for (const harness::Span& st : o.stores) {
    if (st.addr >= kRecord && st.addr < kRecord + 0x38) record.push_back(st.addr - kRecord);
    if (st.addr >= kPanel && st.addr < kPanel + 0xC0) panels.push_back(st.addr - kPanel);
    if (st.addr == kFlagA || st.addr == kFlagA + 2 || st.addr == kFlagB || st.addr == kFlagB + 2) flags.push_back(st.addr);
    if (st.addr == kMode || st.addr == kSub) pair.push_back(st.addr);
  }
  EXPECT_EQ(record, (std::vector<u32>{0x00, 0x0F, 0x11, 0x10, 0x14, 0x16, 0x24, 0x28, 0x2C, 0x30, 0x34}));
  EXPECT_EQ(panels, (std::vector<u32>{0x00, 0x04, 0x30, 0x34, 0x60, 0x64, 0x90, 0x94}));
  // Per side A then B; side 0's B once more for its mask bit.
  EXPECT_EQ(flags, (std::vector<u32>{kFlagA, kFlagB, kFlagA + 2, kFlagB + 2, kFlagB}));
  EXPECT_EQ(pair, (std::vector<u32>{kSub, kMode}));
  u32 cleared = 0;
  for (const harness::Span& st : o.stores)
    if (st.addr >= kCleared && st.addr < kCleared + 304 && st.size == 1) ++cleared;
  EXPECT_EQ(cleared, 304u) << "one byte store each";
}

// A table whose words lead to the case return points: the run goes on as
// after a filler's return. v1 shows which word was read.
TEST_F(SideState, ModeBytesZeroToNineJumpThroughTheirTableWord) {
  std::array<u32, 10> table{};
  for (u32 i = 0; i < 10; ++i) table[i] = kCases[9 - i].back;  // reversed: a wrong index shows
  for (const u64 mode : {u64{0}, u64{1}, u64{8}, u64{9}}) {
    SCOPED_TRACE(mode);
    const u64 mask = mode & 1 ? 2 : 1;
    const harness::Outcome o = harness::checked_run(kDispatcher, dispatcher_setup(mode, mask, table));
    dispatcher_image(mode, mask, true).expect(kAreas);
    expect_finished(o);
    EXPECT_EQ(rd32(kSp - 0xB0), 1u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, kTable + 4 * mode);
    const u64 join = mode == 0 ? kLastJoin : kNineJoin;
    EXPECT_EQ(o.cycles, kBeforeMask + mask_loop(mask) + kModeTest + kTableJump + join + kTail);
  }
}

// ra as each callee of the fillers' units found it, by target.
std::map<u32, u64> g_ra_at;

void note_ra(EeContext& c, u32 target) { g_ra_at[target] = c.gpr[ra].lo; }

// The game's wiring: each word names a case entry, whose filler runs whole with
// a0 = the control record and a1 = the mask, leaves through its jump to
// 0x3CD288 (or, the last one, its own return) back to the case's return point,
// and the run ends as after a skipped table.
TEST_F(SideState, EachCaseCallsItsFillerWithTheRecordAndTheMask) {
  std::array<u32, 10> table{};
  for (u32 i = 0; i < 10; ++i) table[i] = kCases[(i + 3) % 10].entry;
  for (u32 mode = 0; mode < 10; ++mode)
    for (const u64 mask : {u64{1}, u64{2}, u64{3}}) {
      const Case& k = kCases[(mode + 3) % 10];
      SCOPED_TRACE(testing::Message() << "mode " << mode << " mask " << mask << std::hex << " filler 0x" << k.filler);
      const fc::Filler& f = fc::filler_at(k.filler);
      const bool framed = f.tail != fc::Tail::none;
      harness::Setup s = dispatcher_setup(mode, mask, table);
      fc::script_callees();
      s.init = [init = s.init](EeContext& c) {
        init(c);
        for (const auto& [off, v] : fc::kSmall) ram(gp_at(off))[0] = v;
      };
      s.writes = s.writes + harness::Spans{{kRecord + 0x1F, 1}};
      g_ra_at.clear();
      answers_in_turn::observe = &note_ra;
      const harness::Outcome o = harness::checked_run(kDispatcher, s);
      answers_in_turn::observe = nullptr;

      // The resets, then the filler's bytes over them.
      Image m = dispatcher_image(mode, mask, true);
      for (const auto& [off, v] : fc::kSmall) m.put8(gp_at(off), v);
      for (u32 i = 0; i < 14; ++i) m.put8(kRecord + 1 + i, f.bytes[i]);
      if (f.tail == fc::Tail::halves) {
        for (u32 i = 0; i < 7; ++i) m.put16(kRecord + 0x40 + 2 * i, fc::kHalfwords[i]);
        m.put8(kRecord + 0x1F, 0);
        m.put32(kRecord + 0x50, 0xF0);
      }
      if (!framed) m.put16(gp_at(fc::kLatchOff), 1);
      m.expect(kAreas);

      // The callees: the resets', the filler's, then the end's.
      expect_calls_before_table(o);
      std::vector<u32> want = fc::callees_of(f, mask);
      const size_t ends = 9 + want.size();
      for (const u32 t : {kSideBytes, kSideBytes, kClearMark}) want.push_back(t);
      ASSERT_EQ(call_targets(std::vector<harness::StubCall>(o.calls.begin() + 9, o.calls.end())), want);
      if (framed) {
        EXPECT_EQ(o.calls[9].a[0], 0u);
        EXPECT_EQ(o.calls[9].a[1], mask) << "the mask handed on";
        if (mask == 3) {
          EXPECT_EQ(o.calls[10].a[0], 2u);
          EXPECT_EQ(o.calls[10].a[1], 3u);
        }
        // The count's return point names the filler that ran: its eight-word head
        // ends in the first call, the second comes two words after the test of 3.
        EXPECT_EQ(g_ra_at[fc::kCount], k.filler + (mask == 3 ? 0x34u : 0x20u));
        // The jump keeps ra: 0x3CD288 returns straight to the case.
        EXPECT_EQ(g_ra_at[fc::kLeave], k.back);
        EXPECT_EQ(o.calls[ends - 1].depth, o.calls[9].depth - 1) << "a jump at the filler's depth, not a call";
        // The filler's frame below the dispatcher's: the dispatcher's s0 (2 after the
        // mask loop), s1 (1) and the case's return point.
        EXPECT_EQ(rd64(kSp - 0xB0 - 0x30), 2u);
        EXPECT_EQ(rd64(kSp - 0xB0 - 0x30 + 0x10), 1u);
        EXPECT_EQ(rd64(kSp - 0xB0 - 0x30 + 0x20), k.back);
      }
      EXPECT_EQ((std::vector<u64>{o.calls[ends].a[0], o.calls[ends].a[1], o.calls[ends + 1].a[0], o.calls[ends + 1].a[1]}),
                (std::vector<u64>{0, 0, 0, 1}));

      // The dispatcher's charges with the filler's between the case's call and its join.
      const u64 join = framed ? kNineJoin : kLastJoin;
      EXPECT_EQ(o.cycles, kBeforeMask + mask_loop(mask) + kModeTest + kTableJump + kCaseCall + fc::cycles_of(f, mask) + join +
                              kTail);

      // The end: the mode pair (4, 0) and v0 = 4 whatever the filler answered, every
      // saved register back.
      EXPECT_EQ(rd16(kMode), 4u);
      EXPECT_EQ(rd16(kSub), 0u);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 4u);
      EXPECT_EQ(o.ctx.gpr[a0].lo, 0u);
      EXPECT_EQ(o.ctx.gpr[a1].lo, 2u);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
      for (const u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << r;
      // The halfword set-up's last MULT (6 times 1) is the last one made.
      EXPECT_EQ(o.ctx.lo.lo, f.tail == fc::Tail::halves ? 6u : 0x60u);
      EXPECT_EQ(o.ctx.hi.lo, 0u);
      if (f.tail == fc::Tail::halves) {
        EXPECT_EQ(o.ctx.gpr[a2].lo, 2u) << "the halfword loop's count";
      }
    }
}

TEST_F(SideState, ATableWordWithNoEntryLeavesThroughTheDispatcher) {
  std::array<u32, 10> table{};
  table.fill(0x3BA4B4);
  table[4] = 0x3BA480;
  // ra is the last call's return point: 0x3BF810's with no side, 0x3BA4B8's with side 1.
  for (const auto& [mask, back] : {std::pair<u64, u32>{0, 0x3BA28C}, std::pair<u64, u32>{2, 0x3BA2EC}}) {
    SCOPED_TRACE(mask);
    const harness::Outcome o =
        halting_run::run(kDispatcher, dispatcher_setup(4, mask, table), halting_run::missing_code(0x3BA480, back));
    dispatcher_image(4, mask, false).expect(kAreas);
    EXPECT_EQ(o.calls.size(), 9u);
    EXPECT_EQ(o.cycles, kBeforeMask + mask_loop(mask) + kModeTest + kTableJump);
  }
  EXPECT_TRUE(harness::no_code_at({0x3BA480, 0x3BA49C, 0x3BA4B4}));
}

// ---- the side flags ----------------------------------------------------------------------------------------------

TEST_F(SideState, TheFlagsOfASide) {
  const struct {
    u16 a, b;  // side i's flags; the other side holds the opposite
    u64 v0, a1;
  } cases[] = {{0, 0, 0, 0}, {1, 0, 1, 1}, {0, 0x8000, 2, 0}, {0x0100, 0xFFFF, 3, 1}, {0xFFFF, 0x0001, 3, 1}};
  for (u32 side = 0; side < 2; ++side)
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << "side " << side << " A " << k.a << " B " << k.b);
      const harness::Outcome o = harness::checked_run(kFlags, {.init = from_marked(kSp, kGp, [&](EeContext& c) {
                                                                 fill_areas();
                                                                 wr16(kFlagA + 2 * side, k.a), wr16(kFlagB + 2 * side, k.b);
                                                                 wr16(kFlagA + 2 * (1 - side), k.a ? 0 : 0x4000);
                                                                 wr16(kFlagB + 2 * (1 - side), k.b ? 0 : 0x0200);
                                                                 c.gpr[a0].lo = side;
                                                               })});
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
      EXPECT_EQ(o.ctx.gpr[a1].lo, k.a1);
      EXPECT_EQ(o.ctx.gpr[v1].lo, kFlagB + 2 * side);
      EXPECT_EQ(o.ctx.gpr[a0].lo, kFlagA + 2 * side);
      EXPECT_TRUE(o.stores.empty());
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
      EXPECT_EQ(o.cycles, 12u);
    }
}

TEST_F(SideState, ClearingASideClearsBothFlagsAndGoesOnAt0x3B02C8) {
  for (u32 side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    const harness::Outcome o = harness::checked_run(kClearSide, {.init = from_marked(kSp, kGp,
                                                                                     [&](EeContext& c) {
                                                                                       fill_areas();
                                                                                       c.gpr[a0].lo = side;
                                                                                     }),
                                                                 .writes = {{kFlagA + 2 * side, 2}, {kFlagB + 2 * side, 2}}});
    Image m;
    m.put16(kFlagA + 2 * side, 0), m.put16(kFlagB + 2 * side, 0);
    m.expect(kAreas);
    ASSERT_EQ(call_targets(o), std::vector<u32>{kSlotGroup});
    EXPECT_EQ(o.calls[0].a[0], side);
    EXPECT_EQ(o.calls[0].a[1], kFlagB);
    EXPECT_EQ(o.ctx.gpr[v0].lo, kFlagB + 2 * side);
    EXPECT_EQ(o.ctx.gpr[v1].lo, kFlagA + 2 * side);
    EXPECT_EQ(o.cycles, 8u);
  }
}

// ---- the repeat counter ------------------------------------------------------------------------------------------

struct Counter {
  u8 last, parity;
  u32 count;
};

harness::Setup counter_setup(u32 start_addr, Counter before, u64 value) {
  (void)start_addr;
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                fill_areas();
                                ram(kLast)[0] = before.last, ram(kParity)[0] = before.parity;
                                wr32(kCount, before.count);
                                c.gpr[a0].lo = value;
                              }),
          .writes = {{kLast, 10}}};
}

TEST_F(SideState, TheResetTakesTheValuesLowByteAndItsParity) {
  const struct {
    u64 value;
    u8 last, parity;
  } cases[] = {{0, 0, 1}, {1, 1, 0}, {0xFE, 0xFE, 1}, {sx(0x80000003), 3, 0}, {0x1FF, 0xFF, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.value);
    const harness::Outcome o = harness::checked_run(kReset, counter_setup(kReset, {0x55, 0x66, 0x12345678}, k.value));
    Image m;
    m.put8(kLast, k.last), m.put8(kParity, k.parity), m.put32(kCount, 0), m.put32(kCountPair, 0);
    m.expect(kAreas);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.parity);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 7u);
  }
}

TEST_F(SideState, TheRepeatCounterCountsTheSameValueUpTo9999) {
  const struct {
    const char* what;
    Counter before;
    u64 value;
    Counter after;
    u64 v0, v1, cycles;
  } cases[] = {
      {"a repeat", {0x42, 0x33, 5}, 0x42, {0x42, 0x33, 6}, 6, 1, 3 + 5 + 2},
      {"the repeat that reaches 9999", {0x42, 0x33, 9998}, 0x42, {0x42, 0x33, 9999}, 9999, 1, 3 + 5 + 2},
      {"one more stays at 9999", {0x42, 0x33, 9999}, 0x42, {0x42, 0x33, 9999}, 9999, 0, 3 + 5 + 3},
      {"a byte of 0xC8 and its value", {0xC8, 0x33, 7}, 0xC8, {0xC8, 0x33, 8}, 8, 1, 3 + 5 + 2},
      {"a count with the sign bit", {0x42, 0x33, 0xFFFFFFFB}, 0x42, {0x42, 0x33, 0xFFFFFFFC}, sx(0xFFFFFFFC), 1, 10},
      {"a new value", {0x42, 0x33, 500}, 0x43, {0x43, 0, 1}, 0, 1, 3 + 5 + 2},
      {"an odd new value", {0x42, 0x33, 500}, 0x44, {0x44, 1, 1}, 1, 1, 3 + 5 + 2},
      // All 64 bits are compared with the byte.
      {"the byte with bit 8 set", {0x42, 0x33, 500}, 0x142, {0x42, 1, 1}, 1, 1, 3 + 5 + 2},
      {"the byte sign-extended", {0xC8, 0x33, 500}, sx(0xFFFFFFC8), {0xC8, 1, 1}, 1, 1, 3 + 5 + 2},
      {"the byte with the upper word set", {0x42, 0x33, 500}, 0x0000010000000042, {0x42, 1, 1}, 1, 1, 3 + 5 + 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kRepeat, counter_setup(kRepeat, k.before, k.value));
    Image m;
    m.put8(kLast, k.after.last), m.put8(kParity, k.after.parity), m.put32(kCount, k.after.count);
    m.expect(kAreas);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.v1);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.value);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(SideState, TenThousandEqualValuesLeave9999AndADifferentOneCountsOne) {
  harness::Outcome o = harness::checked_run(kReset, counter_setup(kReset, {0, 0, 0}, 0x5D));
  const harness::Setup again{.init = from_marked(kSp, kGp, [](EeContext& c) { c.gpr[a0].lo = 0x5D; }),
                             .writes = {{kLast, 10}}};
  for (u32 i = 1; i <= 10000; ++i) {
    o = harness::run(kRepeat, harness::Mode::plain, again);
    ASSERT_TRUE(o.finished);
    ASSERT_EQ(o.ctx.gpr[v0].lo, i < 9999 ? i : 9999u) << "call " << i;
  }
  EXPECT_EQ(rd32(kCount), 9999u);
  const harness::Outcome other = harness::run(kRepeat, harness::Mode::plain,
                                              {.init = from_marked(kSp, kGp, [](EeContext& c) { c.gpr[a0].lo = 0x5E; }),
                                               .writes = {{kLast, 10}}});
  EXPECT_EQ(rd32(kCount), 1u);
  EXPECT_EQ(ram(kLast)[0], 0x5E);
  EXPECT_EQ(ram(kParity)[0], 1);
  EXPECT_EQ(other.ctx.gpr[v0].lo, 1u);
}

TEST_F(SideState, TheParityByteIsStoredAlone) {
  for (const u64 value : {u64{0}, u64{0x1234}, sx(0x800000FF)}) {
    SCOPED_TRACE(value);
    const harness::Outcome o = harness::checked_run(kParitySet, counter_setup(kParitySet, {0x42, 0x33, 77}, value));
    Image m;
    m.put8(kLast, 0x42), m.put8(kParity, static_cast<u32>(value)), m.put32(kCount, 77);
    m.expect(kAreas);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 2u);
  }
}

// ---- the countdown -----------------------------------------------------------------------------------------------

TEST_F(SideState, TheCountdownStartsAt898NineAndZero) {
  const harness::Outcome o = harness::checked_run(kStart, {.init = from_marked(kSp, kGp, [](EeContext&) { fill_areas(); }),
                                                           .writes = {{kWhole, 6}}});
  Image m;
  m.put16(kRunning, 898), m.put16(kWhole, 9), m.put16(kRemainder, 0);
  m.expect(kAreas);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 898u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 9u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, sp, gp, ra}));
  EXPECT_EQ(o.cycles, 6u);
}

struct StepCase {
  u32 side = 1;
  std::vector<i32> k = {8, 9};  // 0x3AFFB8's answers
  std::map<i32, u32> words = {};  // status words by index (the others keep their marks)
  u16 count = 898, whole = 9, remainder = 0;
  u8 choice = 0;  // the byte at 0x43B801
  u16 presses = 0x7FFF;  // the halfword at 0x43B80C
};

// Words 0 to 3 without a bit of 0xF4 in their low halves, the chosen ones
// (8 and 9) without bit 0x800, unless a case says otherwise.
std::map<i32, u32> quiet_words() {
  return {{0, 0xFFFF0B0B}, {1, 0x00F4030B}, {2, 0x0000FF0B}, {3, 0x08000100}, {8, 0xFFFFF7FF}, {9, 0x0000F7FF}};
}

harness::Setup step_setup(const StepCase& s) {
  answers_in_turn::answers[kSlotOf] = slots(s.k);
  std::vector<harness::Region> memory;
  for (const Area& a : kAreas) memory.push_back({ram(a.at), a.size});
  return {.init = from_marked(kSp, kGp,
                              [s](EeContext& c) {
                                answers_in_turn::restart();
                                fill_areas();
                                std::map<i32, u32> words = quiet_words();
                                for (const auto& [k, w] : s.words) words[k] = w;
                                for (const auto& [k, w] : words) wr32(kStatus + 4 * k, w);
                                wr16(kRunning, s.count), wr16(kWhole, s.whole), wr16(kRemainder, s.remainder);
                                ram(kRecord + 9)[0] = s.choice;
                                wr16(kRecord + 0x14, s.presses);
                                c.gpr[a0].lo = s.side;
                              }),
          .memory = memory,
          .writes = {{kWhole, 6}, {kFlagA, 4}, {kFlagB, 4}, {kRecord + 0x14, 2}}};
}

// The fixture a step starts from.
Image step_image(const StepCase& s) {
  Image m;
  std::map<i32, u32> words = quiet_words();
  for (const auto& [k, w] : s.words) words[k] = w;
  for (const auto& [k, w] : words) m.put32(kStatus + 4 * k, w);
  m.put16(kRunning, s.count), m.put16(kWhole, s.whole), m.put16(kRemainder, s.remainder);
  m.put8(kRecord + 9, s.choice);
  m.put16(kRecord + 0x14, s.presses);
  return m;
}

// Charges: the frame and the two passes of the status loop; the press test,
// the 100 taken off (count > 99) or the clear, the count test, the step with
// the division, the sound's test and call, the print and the end.
constexpr u64 kLoop = 12 + (3 + 7) + (3 + 10), kPressTest = 11, kOff = 4, kOffToZero = 4 + 1, kCountTest = 3,
              kRunOut = 2, kDivide = 5 + 13, kNoSoundHigh = 1, kSoundTest = 4, kSoundCall = 4 + 1, kPrint = 6 + 1,
              kEnd = 8;
constexpr u64 kPlainStep = kLoop + kPressTest + kCountTest + kDivide + kPrint + kEnd;

void expect_slot_queries(const harness::Outcome& o, u32 side) {
  const std::vector<harness::StubCall> q = stub_calls_to(o, kSlotOf);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ((std::vector<u64>{q[0].a[0], q[0].a[1], q[1].a[0], q[1].a[1]}), (std::vector<u64>{side, 0, side, 1}));
}

TEST_F(SideState, OneStepFromTheStartShows9And97) {
  const harness::Outcome o = harness::checked_run(kStep, step_setup({}));
  Image m = step_image({});
  m.put16(kRunning, 897), m.put16(kWhole, 9), m.put16(kRemainder, 97);
  m.expect(kAreas);
  expect_slot_queries(o, 1);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kSlotOf, kSlotOf, kPrinter}));
  const harness::StubCall& p = o.calls[2];
  EXPECT_EQ((std::vector<u64>{p.a[0], p.a[1], p.a[2], p.a[3], p.t[0]}), (std::vector<u64>{0x51E9F8, 86, 360, 10, 9}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (const u32 r : {s0, s1, s2, s3, s4}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
  // The division leaves its quotient and remainder of 997 / 100 behind.
  EXPECT_EQ(o.ctx.lo.lo, 9u);
  EXPECT_EQ(o.ctx.hi.lo, 97u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 97u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, sp, gp, ra}));
  EXPECT_EQ(o.cycles, kPlainStep + kNoSoundHigh);
}

TEST_F(SideState, TheDivisionIsOfCountPlus100AndARemainderOf99BelowNineSounds) {
  const struct {
    u16 count;  // before the step
    u16 whole, remainder;
    i64 sound;  // -1: none
    u64 cycles;
  } cases[] = {
      {800, 8, 99, 0x1047 + 8, kPlainStep + kSoundTest + kSoundCall},
      {801, 9, 0, -1, kPlainStep + kNoSoundHigh},
      {900, 9, 99, -1, kPlainStep + kNoSoundHigh},  // q = 9: no sound
      {500, 5, 99, 0x1047 + 5, kPlainStep + kSoundTest + kSoundCall},
      {100, 1, 99, 0x1047 + 1, kPlainStep + kSoundTest + kSoundCall},
      {150, 2, 49, -1, kPlainStep + kSoundTest},
      {1, 1, 0, -1, kPlainStep + kSoundTest},
      {0x8001, 328, 68, -1, kPlainStep + kNoSoundHigh},  // the count is unsigned
      {0xFFFF, 656, 34, -1, kPlainStep + kNoSoundHigh},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.count);
    const StepCase sc{.side = 0, .count = k.count};
    const harness::Outcome o = harness::checked_run(kStep, step_setup(sc));
    Image m = step_image(sc);
    m.put16(kRunning, k.count - 1u), m.put16(kWhole, k.whole), m.put16(kRemainder, k.remainder);
    m.expect(kAreas);
    expect_slot_queries(o, 0);
    const std::vector<harness::StubCall> sounds = stub_calls_to(o, kSound);
    if (k.sound < 0) {
      EXPECT_TRUE(sounds.empty());
    } else {
      ASSERT_EQ(sounds.size(), 1u);
      EXPECT_EQ(sounds[0].a[0], static_cast<u64>(k.sound));
      EXPECT_EQ(sounds[0].a[1], 0u);
    }
    const std::vector<harness::StubCall> prints = stub_calls_to(o, kPrinter);
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints[0].t[0], k.whole);
    EXPECT_EQ(prints[0].a[0], 0x51E9F8u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(SideState, ACountAlreadyAtZeroAnswersMinusOneAndShowsNothing) {
  const StepCase sc{.count = 0, .whole = 5, .remainder = 44};
  const harness::Outcome o = harness::checked_run(kStep, step_setup(sc));
  const Image m = step_image(sc);
  m.expect(kAreas);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kSlotOf, kSlotOf}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFFFFFF));
  EXPECT_EQ(o.cycles, kLoop + kPressTest + kCountTest + kRunOut + kEnd);
}

TEST_F(SideState, APressOf0xF4OnTheFirstFourWordsTakes100Off) {
  const struct {
    const char* what;
    i32 word;
    u32 value;
    u16 count;
    i64 left;  // the count after the step; -1: the answer is -1
    u16 whole, remainder;
    u64 cycles;
  } cases[] = {
      {"bit 0x80 of word 0 at 500", 0, 0xFFFF0B8B, 500, 399, 4, 99,
       kLoop + kPressTest + kOff + kCountTest + kDivide + kSoundTest + kSoundCall + kPrint + kEnd},
      {"bit 0x40 of word 1 at 898", 1, 0x00F40040, 898, 797, 8, 97,
       kLoop + kPressTest + kOff + kCountTest + kDivide + kSoundTest + kPrint + kEnd},
      {"bit 0x20 of word 2 at 101", 2, 0x20, 101, 0, 1, 0,
       kLoop + kPressTest + kOff + kCountTest + kDivide + kSoundTest + kPrint + kEnd},
      {"bit 0x10 of word 3 at 100", 3, 0x08000110, 100, -1, 9, 0, kLoop + kPressTest + kOff + kCountTest + kRunOut + kEnd},
      {"bit 0x04 of word 0 at 99", 0, 0x04, 99, -1, 9, 0, kLoop + kPressTest + kOffToZero + kCountTest + kRunOut + kEnd},
      {"all of 0xF4 of word 3 at 1", 3, 0xF4, 1, -1, 9, 0, kLoop + kPressTest + kOffToZero + kCountTest + kRunOut + kEnd},
      // the same presses with bit 15 of the low half set
      {"bit 0x80 of word 0 at 500, bit 15 set", 0, 0x0000FB8B, 500, 399, 4, 99,
       kLoop + kPressTest + kOff + kCountTest + kDivide + kSoundTest + kSoundCall + kPrint + kEnd},
      {"bit 0x40 of word 1 at 898, bit 15 set", 1, 0x00F4C040, 898, 797, 8, 97,
       kLoop + kPressTest + kOff + kCountTest + kDivide + kSoundTest + kPrint + kEnd},
      {"bit 0x10 of word 3 at 100, bit 15 set", 3, 0x08008110, 100, -1, 9, 0,
       kLoop + kPressTest + kOff + kCountTest + kRunOut + kEnd},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const StepCase sc{.words = {{k.word, k.value}}, .count = k.count};
    const harness::Outcome o = harness::checked_run(kStep, step_setup(sc));
    Image m = step_image(sc);
    if (k.left < 0) {
      m.put16(kRunning, 0);
    } else {
      m.put16(kRunning, static_cast<u32>(k.left)), m.put16(kWhole, k.whole), m.put16(kRemainder, k.remainder);
    }
    m.expect(kAreas);
    EXPECT_EQ(stub_calls_to(o, kPrinter).size(), k.left < 0 ? 0u : 1u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.left < 0 ? sx(0xFFFFFFFF) : 0u);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(SideState, OnlyTheLowHalvesOfTheFirstFourWordsAreRead) {
  // Bits of 0xF4 in the upper halves, in word 4 and in the chosen words: no press.
  const StepCase sc{.words = {{0, 0x00F40000}, {4, 0xF4}, {-1, 0xF4}, {8, 0xF4}, {9, 0xFFFF07F4}}, .count = 300};
  const harness::Outcome o = harness::checked_run(kStep, step_setup(sc));
  Image m = step_image(sc);
  m.put16(kRunning, 299), m.put16(kWhole, 3), m.put16(kRemainder, 99);
  m.expect(kAreas);
  EXPECT_EQ(stub_calls_to(o, kSound).size(), 1u);
  EXPECT_EQ(o.cycles, kPlainStep + kSoundTest + kSoundCall);
}

TEST_F(SideState, Bit0x800OnEitherChosenWordSetsTheSidesFlagsAndStops) {
  const struct {
    const char* what;
    u32 side;
    std::vector<i32> k;
    std::map<i32, u32> words;
    u8 choice;
    u64 v0;
  } cases[] = {
      {"the first chosen word, byte +0x09 non-zero", 1, {8, 9}, {{8, 0x00000800}}, 0x80, 2},
      {"the second chosen word, byte +0x09 zero", 0, {8, 9}, {{9, 0xFFFFFFFF}}, 0, 1},
      {"both, side 0, byte +0x09 = 1", 0, {3, 9}, {{3, 0x0800}, {9, 0x0800}}, 1, 2},
      {"a slot of -1: the word below the table", 1, {-1, 8}, {{-1, 0x00000800}}, 0, 1},
      // The press is not looked at: the count keeps 898.
      {"with a press of 0xF4 on words 0 and 2", 1, {8, 9}, {{0, 0xF4}, {2, 0x80}, {9, 0x0800}}, 0, 1},
  };
  for (const u16 presses : {u16{0x7FFF}, u16{0xFFFF}})  // +1 as 16 bits: 0x8000, 0
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SCOPED_TRACE(presses);
    const StepCase sc{.side = k.side, .k = k.k, .words = k.words, .choice = k.choice, .presses = presses};
    const harness::Outcome o = harness::checked_run(kStep, step_setup(sc));
    Image m = step_image(sc);
    m.put16(kFlagB + 2 * k.side, 1);
    m.put16(kFlagA + 2 * k.side, k.v0 == 2 ? 0 : 1);
    m.put16(kRecord + 0x14, static_cast<u16>(presses + 1));
    m.expect(kAreas);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kSlotOf, kSlotOf, kSound, kSideBytes}));
    EXPECT_EQ((std::vector<u64>{o.calls[2].a[0], o.calls[2].a[1]}), (std::vector<u64>{5, 0}));
    EXPECT_EQ((std::vector<u64>{o.calls[3].a[0], o.calls[3].a[1]}), (std::vector<u64>{1, k.side}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[v1].lo, kFlagA + 2 * k.side);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(o.cycles, kLoop + 12 + 3 + 3 + (k.v0 == 2 ? 4 : 5) + kEnd);
  }
}

TEST_F(SideState, TheWholeCountdownSoundsEachHundredFrom8DownTo1) {
  const harness::Setup start{.init = from_marked(kSp, kGp,
                                                 [](EeContext&) {
                                                   fill_areas();
                                                   for (const auto& [k, w] : quiet_words()) wr32(kStatus + 4 * k, w);
                                                 }),
                             .writes = {{kWhole, 6}}};
  ASSERT_TRUE(harness::run(kStart, harness::Mode::plain, start).finished);
  answers_in_turn::answers[kSlotOf] = slots({8});
  const harness::Setup step{.init = from_marked(kSp, kGp, [](EeContext& c) { c.gpr[a0].lo = 0; }),
                            .writes = {{kWhole, 6}}};
  std::vector<u64> sounds, shown;
  u32 steps = 0;
  for (;;) {
    const harness::Outcome o = harness::run(kStep, harness::Mode::plain, step);
    ASSERT_TRUE(o.finished);
    if (o.ctx.gpr[v0].lo != 0) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFFFFFF));
      break;
    }
    ++steps;
    for (const harness::StubCall& s : stub_calls_to(o, kSound)) sounds.push_back(s.a[0]);
    for (const harness::StubCall& s : stub_calls_to(o, kPrinter)) shown.push_back(s.t[0]);
    ASSERT_LE(steps, 898u);
  }
  EXPECT_EQ(steps, 898u);
  EXPECT_EQ(sounds, (std::vector<u64>{0x104F, 0x104E, 0x104D, 0x104C, 0x104B, 0x104A, 0x1049, 0x1048}));
  ASSERT_EQ(shown.size(), 898u);
  EXPECT_EQ(shown[0], 9u);
  EXPECT_EQ(shown[97], 9u) << "count 800";
  EXPECT_EQ(shown[98], 8u) << "count 799";
  EXPECT_EQ(shown[897], 1u) << "count 0";
  EXPECT_EQ(rd16(kRunning), 0u);
}

// ---- the frames and the order of the small stores ----------------------------------------------------------------

// Later guest code may read a frame: each saved register sits in its own slot.
TEST_F(SideState, EachSavedRegisterSitsInItsFrameSlot) {
  struct Slot {
    u32 reg, at;
  };
  const std::array<u32, 10> table{};
  {
    SCOPED_TRACE("0x3BA168");
    const harness::Outcome o = harness::checked_run(kDispatcher, dispatcher_setup(10, 0, table));
    ASSERT_TRUE(o.finished);
    const Slot slots[] = {{s0, 0x10}, {s1, 0x20}, {s2, 0x30}, {s3, 0x40}, {s4, 0x50},
                          {s5, 0x60}, {s6, 0x70}, {s7, 0x80}, {fp, 0x90}};
    for (const Slot& s : slots) EXPECT_EQ(rd64(kSp - 0xB0 + s.at), harness::register_mark(s.reg)) << "slot +" << s.at;
    EXPECT_EQ(rd64(kSp - 0xB0 + 0xA0), 0x1000u) << "ra";
  }
  {
    SCOPED_TRACE("0x3BA560");
    const harness::Outcome o = harness::checked_run(kStep, step_setup({}));
    ASSERT_TRUE(o.finished);
    const Slot slots[] = {{s0, 0x00}, {s1, 0x10}, {s2, 0x20}, {s3, 0x30}, {s4, 0x40}};
    for (const Slot& s : slots) EXPECT_EQ(rd64(kSp - 0x60 + s.at), harness::register_mark(s.reg)) << "slot +" << s.at;
    EXPECT_EQ(rd64(kSp - 0x60 + 0x50), 0x1000u) << "ra";
  }
}

// The stores a run makes in the small-data area and the records, stack left out, in order.
std::vector<std::pair<u32, u32>> data_stores(const harness::Outcome& o) {
  std::vector<std::pair<u32, u32>> r;
  for (const harness::Span& s : o.stores)
    if (s.addr >= kGp - 0x8000 || (s.addr >= kRecord && s.addr < kRecord + 0x40)) r.push_back({s.addr, s.size});
  return r;
}

TEST_F(SideState, TheDispatchersSmallDataStoresComeInTheirOrder) {
  const std::array<u32, 10> table{};
  const harness::Outcome o = harness::checked_run(kDispatcher, dispatcher_setup(10, 2, table));
  std::vector<std::pair<u32, u32>> small;
  for (const auto& st : data_stores(o))
    if (st.first >= kGp - 0x8000) small.push_back(st);
  const std::vector<std::pair<u32, u32>> want = {
      {kFlagA, 2},         {kFlagB, 2},          {kFlagA + 2, 2},      {kFlagB + 2, 2},  // the side loop
      {gp_at(-0x7423), 1}, {gp_at(-0x7424), 1},  {gp_at(-0x743C), 2},  {gp_at(-0x7434), 2},
      {kCount, 4},         {kLast, 1},           {kCountPair, 4},      {kParity, 1},  // side 1's reset
      {kFlagB + 2, 2},     {kSub, 2},            {kMode, 2}};
  EXPECT_EQ(small, want);
}

TEST_F(SideState, TheSmallRoutinesStoreInTheirOrder) {
  using Stores = std::vector<std::pair<u32, u32>>;
  {
    SCOPED_TRACE("the reset");
    const harness::Outcome o = harness::checked_run(kReset, counter_setup(kReset, {0x42, 0x33, 5}, 3));
    EXPECT_EQ(data_stores(o), (Stores{{kCount, 4}, {kLast, 1}, {kCountPair, 4}, {kParity, 1}}));
  }
  {
    SCOPED_TRACE("a new value");
    const harness::Outcome o = harness::checked_run(kRepeat, counter_setup(kRepeat, {0x42, 0x33, 5}, 0x43));
    EXPECT_EQ(data_stores(o), (Stores{{kCount, 4}, {kParity, 1}, {kLast, 1}}));
  }
  {
    SCOPED_TRACE("a repeat at the limit: the count, then 9999 over it");
    const harness::Outcome o = harness::checked_run(kRepeat, counter_setup(kRepeat, {0x42, 0x33, 9999}, 0x42));
    EXPECT_EQ(data_stores(o), (Stores{{kCount, 4}, {kCount, 4}}));
  }
  {
    SCOPED_TRACE("clearing side 1: B, then A");
    const harness::Outcome o = harness::checked_run(
        kClearSide, {.init = from_marked(kSp, kGp, [](EeContext& c) { c.gpr[a0].lo = 1; }), .writes = {{kFlagA, 4}, {kFlagB, 4}}});
    EXPECT_EQ(data_stores(o), (Stores{{kFlagB + 2, 2}, {kFlagA + 2, 2}}));
  }
  {
    SCOPED_TRACE("the countdown's start");
    const harness::Outcome o =
        harness::checked_run(kStart, {.init = from_marked(kSp, kGp, [](EeContext&) { fill_areas(); }), .writes = {{kWhole, 6}}});
    EXPECT_EQ(data_stores(o), (Stores{{kRunning, 2}, {kWhole, 2}, {kRemainder, 2}}));
  }
  {
    SCOPED_TRACE("bit 0x800 on side 1: flag B, the counter, flag A");
    const harness::Outcome o = harness::checked_run(kStep, step_setup({.words = {{9, 0x800}}}));
    EXPECT_EQ(data_stores(o), (Stores{{kFlagB + 2, 2}, {kRecord + 0x14, 2}, {kFlagA + 2, 2}}));
  }
  {
    SCOPED_TRACE("a press at 500: the count twice, then the digits");
    const harness::Outcome o = harness::checked_run(kStep, step_setup({.words = {{0, 0x80}}, .count = 500}));
    EXPECT_EQ(data_stores(o), (Stores{{kRunning, 2}, {kRunning, 2}, {kWhole, 2}, {kRemainder, 2}}));
    EXPECT_EQ(rd16(kRunning), 399u);
  }
}

// ---- the budget checks ---------------------------------------------------------------------------------------------

// With every check leaving, each backward branch or jump taken leaves once and
// the run goes on from its resume address: one dispatch more per check.
TEST_F(SideState, EachTakenCheckLeavesOnce) {
  const std::array<u32, 10> table{};
  // The side loop once, the byte loop 303 times, the mask loop once, the last loop once.
  expect_checks_leave(kDispatcher, dispatcher_setup(10, 3, table), 1 + 1 + 303 + 1 + 1);
  // The status loop once.
  expect_checks_leave(kStep, step_setup({}), 2);
  {
    // The jump back to 0x3B02C8.
    const LeavingRuns runs = expect_checks_leave(
        kClearSide,
        {.init = from_marked(kSp, kGp, [](EeContext& c) { c.gpr[a0].lo = 1; }), .writes = {{kFlagA, 4}, {kFlagB, 4}}}, 2);
    EXPECT_EQ(call_targets(runs.left), std::vector<u32>{kSlotGroup});
  }
}

// ---- the entry sweep -------------------------------------------------------------------------------------------

TEST_F(SideState, TheSweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{0x3BA168, 0x3BA750}});
  EXPECT_EQ(mine.size() - 1, 50u);
  answers_in_turn::answers[kSlotOf] = slots({8});
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               unit_test::zero_registers(c, kSp, kGp);
                               answers_in_turn::restart();
                               fill_areas();
                               for (u32 i = 0; i < 10; ++i) wr32(kTable + 4 * i, 0x3BA3EC);
                               const u32 at = harness::sweep_address();
                               if (at < 0x3BA450) {
                                 // The dispatcher's registers: the record, the panels, the flag bases.
                                 c.gpr[s1].lo = 1, c.gpr[s2].lo = kRecord, c.gpr[s3].lo = 3, c.gpr[s4].lo = kPanel;
                                 c.gpr[s6].lo = kFlagB, c.gpr[fp].lo = kFlagA, c.gpr[s7].lo = 0x60;
                                 c.gpr[v1].lo = kCleared;
                                 if (at < 0x3BA1F8) c.gpr[s0].lo = 0x440000;  // the record's and panels' high half
                               } else {
                                 c.gpr[s0].lo = kRecord, c.gpr[s4].lo = kStatus;
                               }
                               wr64(kSp + 0xA0, 0x1000);
                               wr64(kSp + 0x50, 0x1000);
                               wr32(kSp, 1);
                             },
                         .max_dispatches = 2000,
                         // The case entries run their fillers: the halfword ones store +0x1F too.
                         .writes = kDispatcherWrites + harness::Spans{{kWhole, 6}, {kRecord + 0x1F, 1}},
                         .frame = 0xB0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
