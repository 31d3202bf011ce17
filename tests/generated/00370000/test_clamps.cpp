// Clamping, overshoot and flag routines of unit 0x370000 (with the harness
// probes): 0x370E98 and 0x370ED0 against the host's integers, the flag edge
// 0x370E20, the dispatch 0x371258 through the code table at 0x5005E0 and the
// slot mask 0x3712C0 from the words at 0x415728; the tables are game data
// that the tests write as fixtures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/tables_run.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {
u32 g_active = 0;  // bit i: what 0x3B00F0 answers for slot i
}  // namespace

// Unit 0x3B0000 as a recording stand-in whose 0x3B00F0 answers by slot.
void unit_003b0000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3B0000>;
  // The slot number arrives in a0 (register 4) and the answer goes back in v0 (register 2). With
  // g_active = 4, slot 2 answers 1 and slots 0, 1 and 3 answer 0.
  const u32 slot = static_cast<u32>(c.gpr[4].lo);
  // Entries count from 1, so a number outside 1 to I::count is recorded with address 0 instead of
  // indexing the address list.
  harness::stub_enter(c, e >= 1 && e <= I::count ? I::addr[e] : 0, d);
  // The bound on slot comes first because shifting a 32-bit value by 32 or more is undefined; such
  // slots answer 0.
  c.gpr[2].lo = slot < 32 ? (g_active >> slot) & 1 : 0;
}
HARNESS_UNIT_STEP(003b0000)

namespace {

using namespace unit_test;
using namespace u14_checks;
using V = kit::UnitInfo<0x370000>;

constexpr u32 kEdge = 0x370E20, kClamp = 0x370E98, kOvershoot = 0x370ED0, kDispatch = 0x371258, kMask = 0x3712C0;
constexpr u32 kRaise = 0x3A8890, kDrop = 0x3A88A0, kActive = 0x3B00F0;
constexpr u32 kCases = 0x5005E0, kMaskWords = 0x415728;
constexpr u32 kCat = object_records::catalog::record(11);

// The callees' units answer as recording stubs.
class Clamps : public UnitTest<0x370000, 0x3A8000, 0x3B0000> {
 protected:
  // Both callees of the flag edge get an empty script here, so a test that needs one of them to
  // store something scripts it again, as FlagEdgeCopiesWhatTheCalleeStored does.
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    harness::script(kRaise, {});
    harness::script(kDrop, {});
  }
};

// ---- 0x370E98, 0x370ED0 -----------------------------------------------------------------------

i64 low16(i64 v) { return static_cast<i16>(static_cast<u16>(v)); }

// The expected values are computed on the host from the same inputs, so the table can include
// limits that are negative or wider than 16 bits, where the result isn't a plain clamp.
TEST_F(Clamps, ClampToTheSymmetricRange) {
  const struct {
    u64 value;
    i64 limit;
  } cases[] = {{5, 3},      {sx(0xFFFFFFFBu), 3}, {2, 3},        {3, 3},          {0, 0},        {0xFFFF, 3},
               {0x18000, 0x10}, {0x7FFF, 0x7FFF}, {0x8000, 0x7FFF}, {0x8000, -0x8000}, {9, -0x8000}, {4, 0x12345}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.value << " " << k.limit);
    const harness::Outcome o = u13_tables::run_marked(kClamp, [&k](EeContext& c) {
      c.gpr[a0].lo = k.value;
      c.gpr[a1].lo = static_cast<u64>(k.limit);
    });
    // Only the low 16 bits of the value count, read as signed: 0xFFFF is -1, and 0x18000 is
    // -0x8000, which a limit of 0x10 turns into -0x10.
    const i64 x = low16(static_cast<i64>(k.value));
    // The lower bound is negated in 32 bits, not 16, so a limit of -0x8000 gives +0x8000. Going
    // through unsigned keeps the negation defined for every limit.
    const i64 m = static_cast<i32>(0u - static_cast<u32>(k.limit));
    // Narrowing to 16 bits comes after the comparison. The value 0x8000 with limit -0x8000
    // compares -0x8000 < 0x8000, picks 0x8000 and narrows it back to -0x8000.
    const i64 want = x >= 0 ? low16(k.limit < x ? k.limit : x) : low16(x < m ? m : x);
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), want);
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[a0].lo), x);
    if (x >= 0) {
      // On this path a1 ends with the smaller of limit and value before narrowing, so the test
      // pins a scratch register as well as the result.
      EXPECT_EQ(static_cast<i64>(o.ctx.gpr[a1].lo), k.limit < x ? k.limit : x);
      EXPECT_EQ(o.cycles, 8u);
      // The listed registers are the ones allowed to change. v1 is missing here because only the
      // negative path uses it, for its comparison result.
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, sp, gp, ra}));
    } else {
      EXPECT_EQ(o.ctx.gpr[v1].lo, x < m ? 1u : 0u);
      EXPECT_EQ(o.cycles, 10u);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
    }
  }
  // The stated examples.
  auto clamp = [](u64 value, i64 limit) {
    return u13_tables::run_marked(kClamp, [=](EeContext& c) {
      c.gpr[a0].lo = value;
      c.gpr[a1].lo = static_cast<u64>(limit);
    });
  };
  EXPECT_EQ(clamp(5, 3).ctx.gpr[v0].lo, 3u);
  const harness::Outcome neg = clamp(sx(0xFFFFFFFBu), 3);
  EXPECT_EQ(neg.ctx.gpr[v0].lo, sx(0xFFFFFFFDu));
  EXPECT_EQ(neg.ctx.gpr[v1].lo, 1u);
  EXPECT_EQ(clamp(2, 3).ctx.gpr[a1].lo, 2u);
  // The value is -0x10 and the negated limit +0x8000, so the comparison takes the bound, which
  // narrows to -0x8000: a negative limit moves even a small value.
  EXPECT_EQ(clamp(0xFFF0, -0x8000).ctx.gpr[v0].lo, sx(0xFFFF8000u));
}

TEST_F(Clamps, OvershootBeyondTheReach) {
  const struct {
    u64 x, y;
    i64 reach;
  } cases[] = {{3, 4, 7},   {3, 4, 6},   {0xFFFD, 4, 7},  {0xFFFD, 4, 6}, {3, 0xFFFC, 6}, {0, 5, 2},
               {0, 5, 9},   {0, 0, -1},  {0xFFF0, 0xFFF0, 0x20}, {0x8000, 0x8000, 0}, {0x17FFF, 1, 0x20000},
               {0x100, 0x7FFF, -0x10000}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.x << " " << k.y << " " << k.reach);
    const harness::Outcome o = u13_tables::run_marked(kOvershoot, [&k](EeContext& c) {
      c.gpr[a0].lo = k.x;
      c.gpr[a1].lo = k.y;
      c.gpr[a2].lo = static_cast<u64>(k.reach);
    });
    // The absolute values are taken in 64 bits, so -0x8000 becomes 0x8000 instead of overflowing a
    // 16-bit type.
    const i64 x = low16(static_cast<i64>(k.x)), y = std::llabs(low16(static_cast<i64>(k.y)));
    i64 want = 0;
    // The comparison is strict: 3 and 4 against a reach of 7 give 0, while a reach of 6 leaves 6 -
    // 4 = 2.
    if (k.reach < std::llabs(x) + y) {
      const i64 r = low16(k.reach - y);
      // The sign of x is applied after narrowing, so the result can leave the 16-bit range. With x
      // and y both 0x8000 and reach 0, r is -0x8000 and the answer +0x8000.
      want = x < 0 ? -r : r;
    }
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), want);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, gp, ra}));
  }
  // Charges: a reach that covers, and one that does not (y >= 0 on both).
  auto cycles = [](u64 x, u64 y, i64 reach) {
    return u13_tables::run_marked(kOvershoot, [=](EeContext& c) {
             c.gpr[a0].lo = x, c.gpr[a1].lo = y, c.gpr[a2].lo = static_cast<u64>(reach);
           }).cycles;
  };
  EXPECT_EQ(cycles(3, 4, 7), 14u);
  EXPECT_EQ(cycles(3, 4, 6), 17u);
  // 0xFFFC is -4, so the sum is again 7 against 6; the one extra cycle over the line above is the
  // cost of negating y.
  EXPECT_EQ(cycles(3, 0xFFFC, 6), 18u);
}

// ---- 0x370E20 ---------------------------------------------------------------------------------

TEST_F(Clamps, FlagEdgeCallsOnAChangeOfBitSeventeen) {
  const u32 r = kR0;
  const struct {
    const char* what;
    // Kept at 64 bits because the routine tests the whole register: a value with only bit 32 set
    // still resets.
    u64 reset;
    u32 flags;
    u8 before;  // +0x13F
    // The expected callees in order; an empty list means that neither may be called.
    std::vector<u32> calls;
    u8 now, after;  // +0x13E, +0x13F
    u64 cycles;
  } cases[] = {
      {"reset", 1, 0x20000, 1, {}, 0, 0, 12},
      {"reset in the upper half", 0x100000000ull, 0x20000, 1, {}, 0, 0, 12},
      {"raised", 0, 0xFFFFFFFFu, 0, {kRaise}, 1, 1, 24},
      {"dropped", 0, 0xFFFDFFFFu, 1, {kDrop}, 0, 0, 22},
      {"unchanged set", 0, 0x20000, 1, {}, 1, 1, 18},
      {"unchanged clear", 0, 0, 0, {}, 0, 0, 18},
      {"a stale value 5 counts as a change", 0, 0, 5, {kDrop}, 0, 0, 22},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = u13_tables::run_marked(
        kEdge,
        [&k, r](EeContext& c) {
          c.gpr[a0].lo = r;
          c.gpr[a1].lo = k.reset;
          wr32(r + object_records::object::kCurrent, k.reset ? 0x1FFFFFC : kCat);  // not read on a reset
          wr32(kCat + 0x24, k.flags);
          // The seed 0x77 matches no expected result, so +0x13E must really be written, even in
          // the cases that end with 0.
          ram(r)[0x13E] = 0x77;
          ram(r)[0x13F] = k.before;
        },
        {{r + 0x13E, 2}});
    std::vector<u32> targets;
    for (const harness::StubCall& s : o.calls) {
      targets.push_back(s.target);
      EXPECT_EQ(s.a[0], r);
    }
    EXPECT_EQ(targets, k.calls);
    EXPECT_EQ(ram(r)[0x13E], k.now);
    // The byte at +0x13F is the state remembered for the next call. A stored 5 differs from a
    // clear flag's 0, so it counts as a change, calls 0x3A88A0 and ends as 0.
    EXPECT_EQ(ram(r)[0x13F], k.after);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Clamps, FlagEdgeCopiesWhatTheCalleeStored) {
  static const std::vector<u8> three = {3};
  // The scripted callee overwrites +0x13E with 3. Finding 3 rather than 1 at +0x13F shows that the
  // routine reads +0x13E again after the call.
  harness::script(kRaise, {.writes = {{ram(kR0 + 0x13E), three}}});
  u13_tables::run_marked(
      kEdge,
      [](EeContext& c) {
        c.gpr[a0].lo = kR0;
        c.gpr[a1].lo = 0;
        wr32(kR0 + object_records::object::kCurrent, kCat);
        wr32(kCat + 0x24, 0x20000);
        // With bit 17 set in the catalog word, the remembered byte has to be 0, or there is no
        // change and the scripted callee never runs.
        ram(kR0)[0x13F] = 0;
      },
      {{kR0 + 0x13E, 2}});
  EXPECT_EQ(ram(kR0)[0x13F], 3u);
}

// ---- 0x371258 ---------------------------------------------------------------------------------

TEST_F(Clamps, DispatchOnTheSelectorThroughTheCodeTable) {
  // The table as the tests place it: odd selectors test the catalog byte, even ones do nothing.
  auto place = [] {
    // Word k serves selector k + 1, so the even words belong to the odd selectors. The 15 words
    // cover selectors 1 to 15; 0, 16 and 0xFF finish in 7 cycles without a lookup.
    for (u32 k = 0; k < 15; ++k) wr32(kCases + 4 * k, (k & 1) == 0 ? 0x371288u : 0x3712B4u);
  };
  const struct {
    const char* what;
    u8 selector, byte19;
    i16 c4;
    // Whether bit 2 of +0xCC gets set, which takes a nonzero catalog byte no greater than +0xC4.
    bool sets;
    u64 cycles;
  } cases[] = {
      {"selector 0", 0, 1, 5, false, 7},          {"selector 16", 16, 1, 5, false, 7},
      {"selector 0xFF", 0xFF, 1, 5, false, 7},    {"selector 1, c below", 1, 4, 5, true, 21},
      {"selector 1, c equal", 1, 5, 5, true, 21}, {"selector 1, c above", 1, 6, 5, false, 19},
      {"selector 1, c = 0 with +0xC4 negative", 1, 0, -3, false, 16},
      {"selector 15", 15, 1, 5, true, 21},        {"selector 2 does nothing", 2, 1, 5, false, 12},
      {"an unsigned byte", 1, 0xFF, 0x100, true, 21},
      // +0xC4 is signed: below any catalog byte, so bit 2 stays clear.
      {"+0xC4 negative below c", 1, 5, -3, false, 19},
      {"+0xC4 of 0x8000 below a byte of 0x80", 1, 0x80, -0x8000, false, 19},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = u13_tables::run_marked(
        kDispatch,
        [&k, place](EeContext& c) {
          place();
          c.gpr[a0].lo = kR0;
          ram(kR0)[0xD5] = k.selector;
          wr32(kR0 + object_records::object::kCurrent, kCat);
          ram(kCat)[0x19] = k.byte19;
          wr16(kR0 + 0xC4, static_cast<u16>(k.c4));
          // Bits 0 and 31 are set beforehand to show that the routine merges bit 2 into the word:
          // 0x80000001 becomes 0x80000005.
          wr32(kR0 + 0xCC, 0x80000001u);
        },
        {{kR0 + 0xCC, 4}});
    EXPECT_EQ(rd32(kR0 + 0xCC), k.sets ? 0x80000005u : 0x80000001u);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Clamps, ACodeTableWordWithoutAnEntryIsAMiss) {
  harness::Setup s{.init = [](EeContext& c) {
    c.gpr[sp].lo = kSp;
    c.gpr[a0].lo = kR0;
    ram(kR0)[0xD5] = 3;
    // Selector 3 reads the third word, at offset 8. The address put there lies within the unit but
    // is no entry, so the dispatch must halt and report exactly that address.
    wr32(kCases + 8, 0x371280);
  }};
  EXPECT_TRUE(halts_missing(kDispatch, s, 0x371280));
}

// ---- 0x3712C0 ---------------------------------------------------------------------------------

TEST_F(Clamps, SlotMaskMergesTheWordsOfActiveSlots) {
  const u32 words[4] = {0x0000000F, 0x000000F3, 0x80000100u, 0x00010001};
  const struct {
    u32 active;  // bit i: 0x3B00F0 answers for slot i
    // The merged word is sign-extended to 64 bits, so a mask with bit 31 set, as from slot 2,
    // fills the upper half with ones.
    u64 mask;
    // The charge is 49 cycles plus 3 for each active slot: four active slots cost 49 + 12 = 61.
    u64 cycles;
  } cases[] = {{0, 0, 49},    {1, 0xF, 52},   {3, 0xFF, 55}, {4, sx(0x80000100u), 52}, {0xF, sx(0x800101FFu), 61},
               {8, 0x10001, 52}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.active);
    // The stub reads this during the run, so it has to be set before run_marked.
    g_active = k.active;
    const harness::Outcome o = u13_tables::run_marked(kMask, [&words](EeContext&) {
      for (u32 i = 0; i < 4; ++i) wr32(kMaskWords + 4 * i, words[i]);
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.mask);
    // All four slots are asked, active or not. This is an ASSERT because the loop below indexes
    // the four recorded calls.
    ASSERT_EQ(o.calls.size(), 4u);
    for (u32 i = 0; i < 4; ++i) {
      EXPECT_EQ(o.calls[i].target, kActive);
      EXPECT_EQ(o.calls[i].a[0], i);
    }
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
  }
  // The variable outlives the test, so it is cleared to keep later tests from seeing active slots.
  g_active = 0;
}

// ---- the entry sweep ------------------------------------------------------------------------

TEST_F(Clamps, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         for (const u32 at : {0x10u, 0x30u}) wr64(kSp + at, 0x1000);  // ra in the frames
                         // Every selector is sent to the case that does nothing, so the sweep
                         // never meets a table word without an entry.
                         for (u32 k = 0; k < 15; ++k) wr32(kCases + 4 * k, 0x3712B4);
                         wr32(kR0 + object_records::object::kCurrent, kCat);
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         for (const u32 r : {a0, a1, s0}) c.gpr[r].lo = kR0;
                         // These two addresses lie inside 0x3712C0, where s0 is the slot index and
                         // s2 the word pointer; the kR0 given to s0 for the other entries would
                         // not fit there.
                         if (harness::sweep_address() == 0x3712E8 || harness::sweep_address() == 0x3712F0) {
                           c.gpr[s0].lo = 0;
                           c.gpr[s2].lo = kMaskWords;
                         }
                       },
                   .max_dispatches = 100,
                   .writes = {{kR0 + 0xCC, 4}, {kR0 + 0x13E, 2}},
                   .frame = 0x40};
  const std::vector<u32> mine = harness::entries_in<V>({{kEdge, 0x370F28}, {kDispatch, 0x371330}});
  // The count pins the entries found in the two ranges, so an entry gained or lost there fails
  // here before the sweep runs.
  EXPECT_EQ(mine.size() - 1, 11u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<V>(mine, s)));
}

}  // namespace
