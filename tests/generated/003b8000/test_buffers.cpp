// The buffer state block of unit 0x3B8000: the getters, the reset
// 0x3B8910, the two start chains and the handle kept for the selected
// address. Every other unit is a recording stub: 0x397E78 answers the new
// handle, 0x3984A8 stores -1 through its argument, 0x367FF0 answers a value
// of its own. The block's contents and the handles are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;

// Runs the routines that read, reset and switch a small block of guest words, with marks in the
// block so that a missed or stray store shows. Buffers::run fills the words and their neighbours
// with marks, lets the case write its own values on top and runs the routine; expect_block then
// goes through the same words and expects a mark wherever nothing else is named. Tests that follow
// one routine with another either call harness::checked_run directly for the second or carry the
// values over themselves, because Buffers::run would cover them with marks again.
constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kOpen = 0x397E78, kClose = 0x3984A8, kHandOn = 0x367FF0;
constexpr u32 kAreas = 0x3638F0, kStart = 0x3A9510, kSlots = 0x3A7558, kFlush = 0x3A87E8;
// Four arrays of six words, 0x18 bytes each, and one of four words: 0x60 + 0x10 = 0x70 bytes up to
// the exclusive end.
constexpr u32 kArrays = 0x1FAB050, kArraysEnd = 0x1FAB0C0;
constexpr u32 kFixed = 0x12C9BA0;
constexpr u32 kSelected = kGp - 0x6308, kHandle = kGp - 0x6BF4, kFlag = kGp - 0x6BF0;

// The small-data words around the block: gp-0x6C00..gp-0x6BE0 and
// gp-0x6310..gp-0x62E0.
constexpr u32 kLowWords = kGp - 0x6C00, kLowBytes = 0x20, kHighWords = kGp - 0x6310, kHighBytes = 0x30;
// Sixteen bytes more on each side. Reads past the last array land there: element 6 of the one at
// 0x1FAB0B0 is the marked word at 0x1FAB0C8.
constexpr u32 kAround = kArrays - 0x10, kAroundBytes = kArraysEnd + 0x10 - kAround;

// The low 24 bits of the address under 0xA0, so the word at gp-0x6308, which is 0x5F9CF8, holds
// 0xA05F9CF8. A wrong address shows in the value, and the set sign bit tells a sign-extending load
// from a zero-extending one.
u32 mark_of(u32 addr) { return 0xA0000000u | (addr & 0xFFFFFF); }

// Every word of the block and of its neighbours distinct, the sign bit set.
void fill_block() {
  for (u32 a = kLowWords; a < kLowWords + kLowBytes; a += 4) wr32(a, mark_of(a));
  for (u32 a = kHighWords; a < kHighWords + kHighBytes; a += 4) wr32(a, mark_of(a));
  for (u32 a = kAround; a < kAround + kAroundBytes; a += 4) wr32(a, mark_of(a));
}

const std::vector<harness::Region> kBlockMemory = {
    {ram(kLowWords), kLowBytes}, {ram(kHighWords), kHighBytes}, {ram(kAround), kAroundBytes}};

// The words 0x3B8910 clears.
const std::vector<u32> kCleared = {kGp - 0x6304, kGp - 0x6300, kGp - 0x62FC, kGp - 0x62F8,
                                   kGp - 0x62F0, kGp - 0x62EC, kGp - 0x6BF8, kGp - 0x6BEC};
// The same words as kCleared with neighbours joined, and the arrays: 0x10 bytes from gp-0x6304
// take in four words. gp-0x62F4 lies in the gap between the first two spans and gp-0x6308 just
// before the first; the reset clears neither. A change to one list needs the other changed too.
const Spans kClearedSpans = {{kGp - 0x6304, 0x10}, {kGp - 0x62F0, 8}, {kGp - 0x6BF8, 4}, {kGp - 0x6BEC, 4},
                             {kArrays, kArraysEnd - kArrays}};

bool cleared_by_reset(u32 a) {
  for (u32 w : kCleared)
    if (w == a) return true;
  return a >= kArrays && a < kArraysEnd;
}

// Each word around the block: 0 when the reset ran and clears it, `after`
// when given, else its mark.
void expect_block(const std::vector<std::pair<u32, u32>>& after = {}, bool reset = true) {
  // A value in `after` wins over both the cleared state and the mark, so a word that is reset and
  // then set again is listed with its last value.
  auto check = [&](u32 a) {
    u32 want = reset && cleared_by_reset(a) ? 0 : mark_of(a);
    for (const auto& [w, v] : after)
      if (w == a) want = v;
    EXPECT_EQ(rd32(a), want) << std::hex << "word at 0x" << a;
  };
  for (u32 a = kLowWords; a < kLowWords + kLowBytes; a += 4) check(a);
  for (u32 a = kHighWords; a < kHighWords + kHighBytes; a += 4) check(a);
  for (u32 a = kAround; a < kAround + kAroundBytes; a += 4) check(a);
}

// Six passes of 12 over the four long arrays and four passes of 7 over the short one, with 14, 4
// and 5 around them: 123.
constexpr u64 kResetCycles = 14 + 6 * 12 + 4 + 4 * 7 + 5;

class Buffers : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
  static harness::Outcome run(u32 start, std::function<void(EeContext&)> init, Spans writes) {
    return harness::checked_run(start, {.init = from_marked(kSp, kGp,
                                                            [init](EeContext& c) {
                                                              // Comes before init, so a case's values replace the
                                                              // marks; the other way round they would be lost.
                                                              fill_block();
                                                              init(c);
                                                            }),
                                        .memory = kBlockMemory,
                                        .writes = writes});
  }
};

// Two of the getters return a constant at a charge of 3; the others load one gp-relative word,
// sign-extended, for 2.
TEST_F(Buffers, TheGettersReadTheirWords) {
  const struct {
    u32 routine;
    u64 v0;
    u64 cycles;
  } cases[] = {
      {0x3B8760, 0x1859080, 3},
      {0x3B8770, sx(mark_of(kGp - 0x6308)), 2},
      {0x3B8778, 0x176A80, 3},
      {0x3B8788, sx(mark_of(kGp - 0x6304)), 2},
      {0x3B8790, sx(mark_of(kGp - 0x6300)), 2},
      {0x3B8810, sx(mark_of(kGp - 0x62F8)), 2},
      {0x3B8818, sx(mark_of(kGp - 0x62F4)), 2},
      {0x3B8820, sx(mark_of(kGp - 0x62F0)), 2},
      {0x3B8830, sx(mark_of(kGp - 0x6BF8)), 2},
      {0x3B8838, sx(mark_of(kGp - 0x62EC)), 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.routine);
    const harness::Outcome o = run(k.routine, [](EeContext&) {}, {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// The long arrays follow each other without a gap, so element 6 of the one at 0x1FAB050 is element
// 0 of the one at 0x1FAB068, and its mark is what the getter must return.
TEST_F(Buffers, TheArrayGettersReadElementKUnbounded) {
  const struct {
    u32 routine, array;
  } arrays[] = {{0x3B8798, 0x1FAB050}, {0x3B87B0, 0x1FAB068}, {0x3B87C8, 0x1FAB080}, {0x3B87E0, 0x1FAB098},
                {0x3B87F8, 0x1FAB0B0}};
  for (const auto& r : arrays)
    for (const u32 k : {0u, 3u, 5u, 6u}) {  // 6 is past a six-word array (and past the fifth's four)
      SCOPED_TRACE(testing::Message() << std::hex << r.routine << " element " << k);
      const harness::Outcome o = run(r.routine, [k](EeContext& c) { c.gpr[a0].lo = k; }, {});
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(mark_of(r.array + 4 * k)));
      EXPECT_EQ(o.ctx.gpr[a0].lo, r.array + 4 * k) << "a0 is left as the element's address";
      EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, a0}));
      EXPECT_EQ(o.cycles, 6u);
    }
}

TEST_F(Buffers, TheResetClearsTheBlockButNotTheSelectionTheHandleOrTheLayout) {
  const harness::Outcome o = run(0x3B8910, [](EeContext&) {}, kClearedSpans);
  expect_block();
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x1FAB080u + 4 * 5);
  EXPECT_EQ(o.ctx.gpr[a2].lo, 4u);
  EXPECT_EQ(o.ctx.gpr[a0].lo, 0x1FAB0B0u);
  EXPECT_EQ((std::vector<u64>{o.ctx.gpr[t2].lo, o.ctx.gpr[t1].lo, o.ctx.gpr[t0].lo, o.ctx.gpr[a3].lo}),
            (std::vector<u64>{0x1FAB050, 0x1FAB068, 0x1FAB080, 0x1FAB098}));
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a2, a3, t0, t1, t2}));
  // Each array word once, in the order of the passes.
  std::vector<u32> arrays;
  for (const harness::Span& s : o.stores)
    if (s.addr >= kArrays && s.addr < kArraysEnd) arrays.push_back(s.addr);
  std::vector<u32> want;
  // Element k of all four long arrays is cleared before element k + 1 of the first; the four-word
  // array follows in its own loop.
  for (u32 k = 0; k < 6; ++k)
    for (u32 base : {0x1FAB050u, 0x1FAB068u, 0x1FAB080u, 0x1FAB098u}) want.push_back(base + 4 * k);
  for (u32 k = 0; k < 4; ++k) want.push_back(0x1FAB0B0 + 4 * k);
  EXPECT_EQ(arrays, want);
  // 28 array words and 8 single ones make 36 stores, so no word is cleared twice and nothing else
  // is stored.
  EXPECT_EQ(o.stores.size(), want.size() + kCleared.size());
  EXPECT_EQ(o.cycles, kResetCycles);
}

TEST_F(Buffers, TheEmptyRoutineReturns) {
  const harness::Outcome o = run(0x3B89B8, [](EeContext&) {}, {});
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra}));
  EXPECT_TRUE(o.stores.empty());
  EXPECT_EQ(o.cycles, 2u);
}

// Both start values go into words that the reset clears, so the reset has to come first or they
// would be lost.
TEST_F(Buffers, TheStartValuesFollowTheReset) {
  const harness::Outcome o = run(0x3B89C0, [](EeContext&) {}, kClearedSpans);
  expect_block({{kGp - 0x62FC, 0x8D7F80}, {kGp - 0x6304, 0xFCD2B0}});
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 4 + kResetCycles + 9 + 2);
  // The getter of gp-0x6304 then reads the start value.
  const harness::Outcome g = harness::checked_run(0x3B8788, {.init = from_marked(kSp, kGp)});
  EXPECT_EQ(g.ctx.gpr[v0].lo, 0xFCD2B0u);
}

// Both chains run the reset, put 0x8D7F80 in a word of their own and clear gp-0x62F4, which the
// reset leaves alone. The one at 0x3B89F8 also clears the selection, for one cycle more: 146
// against 145.
TEST_F(Buffers, TheTwoChainsResetStartAndCallInTheSameOrder) {
  const struct {
    u32 routine;
    u32 started;       // the word that gets 0x8D7F80
    bool clears_selection;
    u64 cycles;
  } cases[] = {{0x3B89F8, kGp - 0x6BEC, true, 4 + kResetCycles + 4 + 2 + 2 + 3 + 2 + 2 + 4},
               {0x3B8A50, kGp - 0x62EC, false, 4 + kResetCycles + 4 + 2 + 2 + 2 + 2 + 2 + 4}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.routine);
    const harness::Outcome o =
        run(k.routine, [](EeContext&) {}, kClearedSpans + Spans{{kSelected, 4}, {kGp - 0x62F4, 4}});
    std::vector<std::pair<u32, u32>> after = {{k.started, 0x8D7F80}, {kGp - 0x62F4, 0}};
    if (k.clears_selection) after.push_back({kSelected, 0});
    expect_block(after);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kAreas, kStart, kSlots, kFlush}));
    EXPECT_EQ(o.calls[1].a[0], 0u) << "0x3A9510 with a0 = 0";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Buffers, TheGettersReadWhatTheChainsLeave) {
  const struct {
    u32 chain;
    std::vector<std::pair<u32, u64>> getters;  // routine, v0
  } cases[] = {
      {0x3B89C0, {{0x3B8788, 0xFCD2B0}, {0x3B8790, 0}, {0x3B8810, 0}, {0x3B8838, 0}, {0x3B8770, sx(kFixed)},
                  {0x3B8818, 0x5555}}},
      {0x3B89F8, {{0x3B8788, 0}, {0x3B8838, 0}, {0x3B8770, 0}, {0x3B8818, 0}, {0x3B8830, 0}}},
      {0x3B8A50, {{0x3B8788, 0}, {0x3B8838, 0x8D7F80}, {0x3B8770, sx(kFixed)}, {0x3B8818, 0}, {0x3B8820, 0}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.chain);
    // The two words start with values that are neither marks nor 0, so the getters tell a kept
    // word from a cleared one. The outcome is dropped because what the chain leaves in memory is
    // what counts.
    run(k.chain, [](EeContext&) { wr32(kSelected, kFixed), wr32(kGp - 0x62F4, 0x5555); },
        kClearedSpans + Spans{{kSelected, 4}, {kGp - 0x62F4, 4}});
    for (const auto& [getter, want] : k.getters) {
      SCOPED_TRACE(testing::Message() << std::hex << getter);
      const harness::Outcome g = harness::checked_run(getter, {.init = from_marked(kSp, kGp)});
      EXPECT_EQ(g.ctx.gpr[v0].lo, want);
    }
    for (u32 e = 0; e < 6; ++e) {
      const harness::Outcome g = harness::checked_run(0x3B87E0, {.init = from_marked(kSp, kGp, [e](EeContext& c) {
                                                                   c.gpr[a0].lo = e;
                                                                 })});
      EXPECT_EQ(g.ctx.gpr[v0].lo, 0u) << "element " << e << " cleared";
    }
  }
}

// ---- the handle ---------------------------------------------------------------------------------------------

struct HandleCase {
  const char* what;
  u64 a0;
  u32 selected, flag, handle;
  // after
  u32 selected_after, flag_after, handle_after;
  std::vector<u32> calls;
  u64 cycles;
};

// Another address opens a new handle, stores the address and clears the flag. The same address
// with the flag at 0 does nothing; with any other flag the handle is closed unless it is negative,
// and the flag is cleared. Except where nothing happens, 0x367FF0 is called last. The charges
// follow: 15 for an open, 10 for nothing, 16 for a close and 12 when the close is skipped.
TEST_F(Buffers, TheSwitchOpensCloseOrDoesNothing) {
  const HandleCase cases[] = {
      {"another address", 0x12C9BA0, 0x1000000, 1, 7, 0x12C9BA0, 0, 0x2A, {kOpen, kHandOn}, 4 + 6 + 5},
      {"another address, flag 0", 0x12C9BA0, 0x1000000, 0, 7, 0x12C9BA0, 0, 0x2A, {kOpen, kHandOn}, 4 + 6 + 5},
      // The comparison is of 64 bits with the sign-extended word.
      {"the word zero-extended", 0x80001000, 0x80001000, 0, 7, 0x80001000, 0, 0x2A, {kOpen, kHandOn}, 15},
      {"the same address, flag 0", sx(0x80001000), 0x80001000, 0, 7, 0x80001000, 0, 7, {}, 4 + 3 + 3},
      {"the same address, open", 0x12C9BA0, 0x12C9BA0, 1, 0, 0x12C9BA0, 0, 0xFFFFFFFF, {kClose, kHandOn},
       4 + 3 + 2 + 3 + 1 + 3},
      {"the same address, open, handle negative", 0x12C9BA0, 0x12C9BA0, 1, 0x80000000, 0x12C9BA0, 0, 0x80000000,
       {kHandOn}, 4 + 3 + 2 + 3},
      {"the same address, flag not 1", 0x12C9BA0, 0x12C9BA0, 0x100, 0x7FFFFFFF, 0x12C9BA0, 0, 0xFFFFFFFF,
       {kClose, kHandOn}, 16},
  };
  for (const HandleCase& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kOpen, {.v0 = 0x2A});
    // The stub writes -1 to the handle word directly, whatever its argument; that the argument is
    // the word's address is checked separately below.
    harness::script(kClose, {.v0 = 0, .f0 = 0, .writes = {{ram(kHandle), {0xFF, 0xFF, 0xFF, 0xFF}}}});
    harness::script(kHandOn, {.v0 = 0x5151});
    const harness::Outcome o = run(0x3B8840, [&](EeContext& c) {
      wr32(kSelected, k.selected), wr32(kFlag, k.flag), wr32(kHandle, k.handle);
      c.gpr[a0].lo = k.a0;
    }, {{kSelected, 4}, {kHandle, 4}, {kFlag, 4}});
    EXPECT_EQ(rd32(kSelected), k.selected_after);
    EXPECT_EQ(rd32(kFlag), k.flag_after);
    EXPECT_EQ(rd32(kHandle), k.handle_after);
    expect_block({{kSelected, k.selected_after}, {kFlag, k.flag_after}, {kHandle, k.handle_after}}, false);
    ASSERT_EQ(call_targets(o), k.calls);
    if (!k.calls.empty() && k.calls[0] == kOpen) {
      EXPECT_EQ((std::vector<u64>{o.calls[0].a[0], o.calls[0].a[1], o.calls[0].a[2], o.calls[0].a[3]}),
                (std::vector<u64>{0x85, k.a0, 0, 0}));
    }
    if (!k.calls.empty() && k.calls[0] == kClose) {
      EXPECT_EQ(o.calls[0].a[0], sx(kHandle));
    }
    if (k.calls.empty()) {
      // A single store, the saved ra, shows that the unchanged selection, flag and handle are not
      // written back.
      EXPECT_TRUE(o.stores.size() == 1 && o.stores[0].addr == kSp - 0x10) << "only ra on the stack";
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(k.handle)) << "the handle word, loaded in the branch's slot";
    } else {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0x5151u) << "the result of 0x367FF0";
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// The entry adds 3 and goes on in the switch, so the charges are 3 + 15 = 18 for the open and 3 +
// 16 = 19 for the close.
TEST_F(Buffers, TheFixedSwitchIsTheSwitchWith12C9BA0) {
  harness::script(kOpen, {.v0 = 0x33});
  const harness::Outcome o = run(0x3B8900, [](EeContext&) {
    wr32(kSelected, 0x1000000), wr32(kFlag, 1), wr32(kHandle, 5);
  }, {{kSelected, 4}, {kHandle, 4}, {kFlag, 4}});
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kOpen, kHandOn}));
  EXPECT_EQ(o.calls[0].a[1], kFixed);
  EXPECT_EQ(rd32(kSelected), kFixed);
  EXPECT_EQ(rd32(kHandle), 0x33u);
  EXPECT_EQ(rd32(kFlag), 0u);
  EXPECT_EQ(o.cycles, 3u + 4 + 6 + 5);
  // The same address selected and open: the handle is closed through the jump.
  const harness::Outcome close = run(0x3B8900, [](EeContext&) {
    wr32(kSelected, kFixed), wr32(kFlag, 1), wr32(kHandle, 5);
  }, {{kHandle, 4}, {kFlag, 4}});
  ASSERT_EQ(call_targets(close), (std::vector<u32>{kClose, kHandOn}));
  EXPECT_EQ(rd32(kFlag), 0u);
  EXPECT_EQ(close.cycles, 3u + 4 + 3 + 2 + 3 + 1 + 3);
}

TEST_F(Buffers, TheOpenRunsOnceForTheFixedAddress) {
  // A negative handle, to show that it is stored as it comes and does not cause a second open
  // below.
  harness::script(kOpen, {.v0 = sx(0x80000044)});
  // First: another address was selected; the handle is opened and the flag set.
  const harness::Outcome first = run(0x3B88B8, [](EeContext&) {
    wr32(kSelected, 0x12C9BA4), wr32(kFlag, 0), wr32(kHandle, 9);
  }, {{kSelected, 4}, {kHandle, 4}, {kFlag, 4}});
  ASSERT_EQ(call_targets(first), (std::vector<u32>{kOpen}));
  EXPECT_EQ((std::vector<u64>{first.calls[0].a[0], first.calls[0].a[1], first.calls[0].a[2], first.calls[0].a[3]}),
            (std::vector<u64>{0x85, kFixed, 0, 0}));
  // Read out now because the next run fills the block with marks before its init puts these values
  // back.
  const u32 selected = rd32(kSelected), flag = rd32(kFlag), handle = rd32(kHandle);
  EXPECT_EQ(selected, kFixed);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(handle, 0x80000044u);
  EXPECT_EQ(first.ctx.gpr[v1].lo, 1u);
  EXPECT_EQ(first.cycles, 6u + 6 + 3 + 3);
  // Second, from what the first left: already selected, nothing happens.
  const harness::Outcome second = run(0x3B88B8, [&](EeContext&) {
    wr32(kSelected, selected), wr32(kFlag, flag), wr32(kHandle, handle);
  }, {});
  EXPECT_TRUE(second.calls.empty());
  EXPECT_EQ(rd32(kSelected), kFixed);
  EXPECT_EQ(rd32(kFlag), 1u);
  EXPECT_EQ(rd32(kHandle), 0x80000044u);
  EXPECT_EQ(second.cycles, 6u + 3);
}

}  // namespace
