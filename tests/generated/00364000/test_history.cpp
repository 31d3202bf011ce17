// The history ring of unit 0x364000 (with the harness probes): the wraps
// against the host's truncating remainder, reset, mark, the play-back
// set-up, history_step through its case blocks (the guest's jump table a
// fixture) and the two tests, with the charges of the placed layout and the
// stated loop costs. Every other unit is a recording stub.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/00364000/history.h"

namespace {

using namespace unit_test;
using namespace u13_history;
using L = kit::UnitInfo<0x364000>;
namespace sr = slot_record;

constexpr u32 kWrap120 = 0x364568, kWrap240 = 0x3645A0, kReset = 0x3645D8, kMarkFromRecord = 0x364678,
              kPrepare = 0x364698, kStep = 0x364B50, kFlagClear = 0x364EE8, kModeIs5 = 0x364F18;
constexpr u32 kResetTail = 0x3D46F0, kScreenA = 0x3A3108, kScreenB = 0x3A3110, kPageSet = 0x3A3330,
              kPlayStart = 0x3D45A8, kFighters = 0x396AB0, kTransition = 0x363150, kFightersB = 0x3D0748,
              kEnd = 0x373320, kStart = 0x374E00, kShow = 0x374D90;
constexpr u32 kSp = u13_tables::kSp, kWord = 0x100000;

class History
    : public u13_tables::Fixture<0x364000, 0x360000, 0x370000, 0x374000, 0x394000, 0x3A0000, 0x3D0000, 0x3D4000> {
 protected:
  static harness::Outcome run(u32 routine, std::function<void(EeContext&)> init, Spans writes = {}) {
    return u13_tables::run_marked(routine, std::move(init), std::move(writes),
                                  {{ram(var(h::kPage)), 0x2C}, {ram(var(h::kMode)), 4}});
  }
};

// The wrap as the description gives it, on the host's truncating remainder.
i32 wrapped(i32 x, i32 m) { return (x < 0 ? x + 7680 : x) % m; }

// ---- wrap_120, wrap_240 -----------------------------------------------------------------------

TEST_F(History, WrapsKeepTheirRemainderInHiAndV1) {
  const struct {
    u32 routine;
    i32 m, x, want;
  } cases[] = {
      {kWrap120, 120, -1, 119},     {kWrap120, 120, 120, 0},   {kWrap120, 120, -7681, -1}, {kWrap120, 120, 0, 0},
      {kWrap120, 120, 7799, 119},   {kWrap120, 120, -7680, 0}, {kWrap240, 240, 239, 239},  {kWrap240, 240, -2, 238},
      {kWrap240, 240, 240, 0},      {kWrap240, 240, -7921, -1}, {kWrap240, 240, 0x7FFFFFFF, 0x7FFFFFFF % 240},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.m << ": " << k.x);
    const harness::Outcome o = run(
        k.routine,
        [&](EeContext& c) {
          wr32(kWord, static_cast<u32>(k.x));
          c.gpr[a0].lo = kWord;
        },
        {{kWord, 4}});
    EXPECT_EQ(static_cast<i32>(rd32(kWord)), k.want);
    EXPECT_EQ(k.want, wrapped(k.x, k.m));
    EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(k.m));
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(static_cast<u32>(k.want)));
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(k.want)));
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>((k.x < 0 ? k.x + 7680 : k.x) / k.m))) << "the quotient";
    EXPECT_EQ(o.cycles, k.x < 0 ? 13u : 11u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
  }
}

// ---- history_reset ----------------------------------------------------------------------------

TEST_F(History, ResetByRequest) {
  const u32 kMarked = 0x5A5A5A5A;
  const struct {
    i32 a0;
    u64 v0, v1, a0_after;
    u64 cycles;
  } cases[] = {
      {2, 7, sx(static_cast<u32>(-2)), 8, 16}, {1, 0x860000, 23, 1, 10}, {0, 0x860000, 23, 9, 73},
      {3, 7, 2, 3, 7},                        {-1, 0x860000, 23, sx(static_cast<u32>(-1)), 8},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.a0);
    const harness::Outcome o = run(
        kReset,
        [&](EeContext& c) {
          mark_all();
          c.gpr[a0].lo = sx(static_cast<u32>(k.a0));
        },
        variables() + Spans{{h::kPageValues, 4 * h::kPages}});
    ASSERT_EQ(call_targets(o), std::vector<u32>{kResetTail});
    EXPECT_EQ(o.calls[0].a[0], k.a0_after);
    EXPECT_EQ(o.calls[0].depth, 0u) << "a tail jump, at the routine's own depth";
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0) << "as the tail finds it (its stub keeps v0)";
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.v1);
    EXPECT_EQ(o.cycles, k.cycles);
    // The stores of each request, the rest left marked.
    const bool all = k.a0 == 2;
    EXPECT_EQ(rd32(var(h::kMode)), all ? 7u : kMarked);
    EXPECT_EQ(get(h::kMark), all ? -2 : static_cast<i32>(kMarked));
    EXPECT_EQ(rd32(var(h::kPage)), all ? 8u : kMarked);
    for (const i32 off : {h::kBase, h::kCurrent, h::kPairCount, h::kStop, h::kWritten})
      EXPECT_EQ(rd32(var(off)), all ? 0u : kMarked) << off;
    EXPECT_EQ(rd32(var(h::kStoreEnable)), k.a0 == 1 ? 0u : kMarked);
    for (const i32 off : {h::kFlag, h::kPhase, h::kPageWord}) EXPECT_EQ(rd32(var(off)), kMarked);
    for (u32 s = 0; s < h::kPages; ++s) EXPECT_EQ(rd32(h::kPageValues + 4 * s), k.a0 == 0 ? h::kEmptyPage : kMarked);
    EXPECT_EQ(rd32(h::kPageValues + 4 * h::kPages), kMarked);
  }
}


// ---- history_mark_from_record -------------------------------------------------------------------

TEST_F(History, MarkFromTheRecordsHalfword) {
  const struct {
    i32 base;
    u16 half;
  } cases[] = {{10, 0}, {100, 20}, {0, 0xFFFB}, {0, 0x8000}, {119, 0x7FFF}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.base << ", " << k.half);
    const i32 raw = 2 * (k.base - static_cast<i16>(k.half)) - 60;
    const harness::Outcome o = run(
        kMarkFromRecord,
        [&](EeContext& c) {
          mark_all();
          wr32(var(h::kBase), static_cast<u32>(k.base));
          wr16(sr::record(0) + 0xC4, k.half);
          c.gpr[a0].lo = sr::record(0);
        },
        variables());
    EXPECT_EQ(get(h::kMark), wrapped(raw, 240));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 240u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(static_cast<u32>(wrapped(raw, 240))));
    EXPECT_EQ(o.ctx.gpr[a0].lo, var(h::kMark));
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, 8u + (raw < 0 ? 13u : 11u));
    EXPECT_EQ(o.stores.size(), 2u + (raw < 0)) << "the mark, its bias and its remainder";
  }
}

// ---- history_prepare ----------------------------------------------------------------------------

// What the description makes of a base index and a mark: mode, mark,
// current index, the word handed to 0x3A3110 and 0x3D45A8, and the charges.
struct Prepared {
  i32 mode, mark, current, word;
  u64 cycles;
};
Prepared prepared(i32 w, i32 mark) {
  auto cost = [](i32 x) { return x < 0 ? 13u : 11u; };
  if (mark < 0) return {5, wrapped(2 * w - 320, 240), -1, 0, 60 + cost(2 * w - 320)};
  u64 cycles = 91;
  const i32 x0 = w - (mark >> 1);
  const i32 x = wrapped(x0, 120);
  cycles += cost(x0);
  i32 m = mark;
  if (x < 150) m = 2 * (w - 150);
  cycles += cost(m) + (x < 150 ? 0 : 2);
  m = 2 * (w - 20);
  cycles += cost(m);
  m = wrapped(m, 240);
  const i32 y0 = w - (m >> 1);
  cycles += cost(y0);
  return {2, m, m, wrapped(y0, 120), cycles};
}

TEST_F(History, PrepareFromTheMarkOrTheWholeRing) {
  const struct {
    i32 base, mark;
  } cases[] = {{100, -2}, {0, -2}, {100, 40}, {5, 239}, {119, 0}, {60, 120}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "W " << k.base << ", mark " << k.mark);
    const Prepared want = prepared(k.base, k.mark);
    const harness::Outcome o = run(
        kPrepare,
        [&](EeContext&) {
          mark_all();
          put_state({9, k.base, 77, k.mark, 3, 0});
          wr16(var(h::kLiveValue), 0xBEEF);
          for (u32 r = 0; r < 2; ++r) {
            wr16(sr::record(r) + 0x26, static_cast<u16>(0x8100 + r));
            wr16(sr::record(r) + 0x28, static_cast<u16>(0x8200 + r));
            wr16(sr::record(r) + 0x2C, static_cast<u16>(0x8300 + r));
          }
        },
        variables() + Spans{{h::kPageValues + 4 * h::kLivePage, 4},
                            {h::kPageCodes + 6 * h::kLivePage, 6},
                            {h::kPageCodes + h::kPageCodesSideBytes + 6 * h::kLivePage, 6}});
    EXPECT_EQ(get(h::kMode), want.mode);
    EXPECT_EQ(get(h::kMark), want.mark);
    EXPECT_EQ(o.cycles, want.cycles);
    // The live page's value and codes latched.
    EXPECT_EQ(rd32(h::kPageValues + 4 * h::kLivePage), 0xBEEFu);
    for (u32 r = 0; r < 2; ++r) {
      const u32 at = h::kPageCodes + h::kPageCodesSideBytes * r + 6 * h::kLivePage;
      EXPECT_EQ(rd16(at), 0x8100 + r);
      EXPECT_EQ(rd16(at + 2), 0x8200 + r);
      EXPECT_EQ(rd16(at + 4), 0x8300 + r);
    }
    EXPECT_EQ(rd16(h::kPageCodes + 6 * 7 + 4), 0x5A5Au) << "page 7 untouched";
    if (want.mode == 5) {
      EXPECT_EQ(call_targets(o), std::vector<u32>{kScreenA});
      EXPECT_EQ(get(h::kCurrent), 77);
      EXPECT_EQ(rd32(var(h::kPlayDelay)), 0x5A5A5A5Au);
    } else {
      EXPECT_EQ(call_targets(o), (std::vector<u32>{kScreenB, kPlayStart, kScreenA}));
      EXPECT_EQ(get(h::kCurrent), want.current);
      EXPECT_EQ(get(h::kPlayDelay), 20);
      EXPECT_EQ(o.calls[0].a[0], sx(static_cast<u32>(want.word)));
      EXPECT_EQ(o.calls[1].a[0], sx(static_cast<u32>(want.word)));
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(get(h::kBase), k.base);
  }
}

// ---- history_step ---------------------------------------------------------------------------------

// A run of history_step from the state, the case table in place.
harness::Setup step_setup(const State& st, std::function<void(EeContext&)> more = {}) {
  return {.init = from_marked(kSp, kGp,
                              [st, more](EeContext& c) {
                                mark_all();
                                put_case_table();
                                put_state(st);
                                wr32(var(h::kStop), 0);
                                if (more) more(c);
                              }),
          .memory = {{ram(var(h::kPage)), 0x2C}, {ram(var(h::kMode)), 4}, {ram(h::kSaveArea), 2 * h::kEntryBytes}},
          .writes = variables() + records() + Spans{{h::kSaveArea, 2 * h::kEntryBytes}}};
}

TEST_F(History, StepOutsideTheTableOrIntoTheTail) {
  const struct {
    i32 mode;
    u64 v0, cycles;
  } cases[] = {{0, 0, 34}, {9, 9, 34}, {-1, sx(0xFFFFFFFF), 34}, {5, 0, 34}, {8, 0, 38}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.mode);
    const State st{k.mode, 40, 17, 3, 2, 9};
    const harness::Outcome o = harness::checked_run(kStep, step_setup(st));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(static_cast<u32>(k.mode)));
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_TRUE(o.stores.size() == 5u) << "the frame's five saves only";
    EXPECT_EQ(get(h::kMode), k.mode);
    EXPECT_EQ(get(h::kCurrent), 17);
    EXPECT_EQ(get(h::kBase), 40);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a2, sp, gp, ra}));
  }
}

TEST_F(History, StepsThatChangeTheModeOnly) {
  // Mode 3: advancing on, the stop request cleared; mode 4: the end, mode 5.
  harness::Outcome o = harness::checked_run(kStep, step_setup({3, 40, 17, 3, 2, 9}, [](EeContext&) {
                                              wr32(var(h::kStop), 1);
                                            }));
  EXPECT_EQ(get(h::kMode), 1);
  EXPECT_EQ(get(h::kStop), 0);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(o.cycles, 43u);
  EXPECT_TRUE(o.calls.empty());
  o = harness::checked_run(kStep, step_setup({4, 40, 17, 3, 2, 9}));
  EXPECT_EQ(get(h::kMode), 5);
  EXPECT_EQ(call_targets(o), std::vector<u32>{kEnd});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u) << "mode 5 reloaded";
  EXPECT_EQ(o.cycles, 39u);
}

// The start of play-back: per side the record's three words saved and
// replaced by those of the entry at the current index of the played page.
TEST_F(History, StartOfPlayBackSavesAndReplacesTheRecordWords) {
  const struct {
    i32 page, current;
  } cases[] = {{3, 9}, {0, 0}, {8, 239}, {7, 118}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "page " << k.page << ", current " << k.current);
    const u32 e = static_cast<u32>(k.current >> 1);
    const harness::Outcome o = harness::checked_run(kStep, step_setup({2, 40, k.current, 3, k.page, 9}, [&](EeContext&) {
      for (u32 side = 0; side < 2; ++side)
        for (u32 i = 0; i < 3; ++i) {
          wr32(sr::record(side) + h::kRecordWords + 4 * i, 0x1000 * (side + 1) + i);
          wr32(h::entry(static_cast<u32>(k.page), side, e) + h::kWords + 4 * i, 0xE000 * (side + 1) + i);
          // The neighbours that must not be read.
          wr32(h::entry(static_cast<u32>(k.page), side, (e + 1) % 120) + h::kWords + 4 * i, 0xBAD);
        }
    }));
    for (u32 side = 0; side < 2; ++side)
      for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(rd32(h::save_entry(side) + h::kWords + 4 * i), 0x1000 * (side + 1) + i);
        EXPECT_EQ(rd32(sr::record(side) + h::kRecordWords + 4 * i), 0xE000 * (side + 1) + i);
      }
    EXPECT_EQ(rd32(h::save_entry(0) + h::kWords - 4), 0x5A5A5A5Au);
    EXPECT_EQ(rd32(h::save_entry(1) + h::kWords + 12), 0x5A5A5A5Au);
    EXPECT_EQ(get(h::kMode), 3);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 3u);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kFighters, kTransition, kTransition}));
    EXPECT_EQ(o.calls[0].a[0], sr::record(0));
    EXPECT_EQ(o.calls[0].a[1], sr::record(1));
    EXPECT_EQ(o.calls[0].a[2], 0u);
    EXPECT_EQ(o.calls[1].a[0], sr::record(0));
    EXPECT_EQ(o.calls[2].a[0], sr::record(1));
    // 23 to the case, its set-up 21, per side 6 + 3 x 15 + 4, the calls' 12, the tail 16.
    EXPECT_EQ(o.cycles, 23u + 21u + 2u * (6u + 45u + 4u) + 12u + 16u);
  }
}

// Every variable history_step may touch, kept on the host between runs so
// that each run's three modes start alike.
struct Ring {
  State st;
  i32 phase = 0, stop = 0, flag = 9, pairs = 0;
};
void put_ring(const Ring& r) {
  put_state(r.st);
  wr32(var(h::kPhase), static_cast<u32>(r.phase));
  wr32(var(h::kStop), static_cast<u32>(r.stop));
  wr32(var(h::kFlag), static_cast<u32>(r.flag));
  wr32(var(h::kPairCount), static_cast<u32>(r.pairs));
}
Ring got_ring() {
  return {{get(h::kMode), get(h::kBase), get(h::kCurrent), get(h::kMark), get(h::kPage), get(h::kWritten)},
          get(h::kPhase), get(h::kStop), get(h::kFlag), get(h::kPairCount)};
}
// One step from `r` (the areas marked, the pair rows too), r updated.
harness::Outcome step(Ring& r) {
  const Ring from = r;
  harness::Setup s = step_setup(from.st, [from](EeContext&) { put_ring(from); });
  s.writes = s.writes + history_areas();
  const harness::Outcome o = harness::checked_run(kStep, s);
  r = got_ring();
  return o;
}

// 23 to the case, 5 and the wrap 11, the tests 3 + 2 (+ 2 for a stop
// request away from the newest entry), the JAL 2, pair_dispatch_current 26
// (the marked pair shown), 2 and the tail 16.
TEST_F(History, AdvanceStepsTwoHalvesAndStopsAtTheNewest) {
  const struct {
    const char* what;
    i32 base, current, stop;
    i32 current_after, mode_after;
    u64 cycles;
  } cases[] = {
      {"on", 50, 90, 0, 92, 1, 90},
      {"a stop request", 50, 90, 1, 92, 4, 92},
      {"the newest entry", 50, 96, 0, 98, 4, 90},
      {"W = 0: the newest at 238", 0, 236, 0, 238, 4, 90},
      {"wrapping", 50, 238, 0, 0, 1, 90},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Ring r{{1, k.base, k.current, 3, 2, 9}};
    r.stop = k.stop;
    const harness::Outcome o = step(r);
    EXPECT_EQ(r.st.current, k.current_after);
    EXPECT_EQ(r.st.mode, k.mode_after);
    EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(k.mode_after));
    ASSERT_EQ(call_targets(o), std::vector<u32>{kShow});
    EXPECT_EQ(o.calls[0].a[0], 0x5A5Au) << "the pair's second half";
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// A ring's worth of recording, then advancing through the whole ring to the
// newest entry.
TEST_F(History, RecordingThenAdvancingOverTheRing) {
  Ring r{{7, 0, 0, -2, 8, 0}};
  r.pairs = 3;
  for (i32 n = 1; n <= 130; ++n) {
    SCOPED_TRACE(n);
    const harness::Outcome o = step(r);
    ASSERT_EQ(r.st.base, n % 120);
    ASSERT_EQ(r.st.written, n);
    ASSERT_EQ(r.st.mode, 7);
    ASSERT_EQ(o.ctx.gpr[v0].lo, 0u) << "mode 7 returns 0";
    // The pair count down to 0, pair b + n's second half cleared.
    ASSERT_EQ(r.pairs, std::max(0, 2 - (n - 1)));
    ASSERT_EQ(rd16(h::pair(h::kLivePage, static_cast<u32>((n + r.pairs) % 120)) + 2), 0u);
    // 23, 7 and the wrap 11, 2, pair_list_advance 18 or 20 and its wrap 11, 1 and the tail 15.
    ASSERT_EQ(o.cycles, 23u + 7 + 11 + 2 + (n <= 3 ? 20 : 18) + 11 + 1 + 15);
  }
  // Playing from entry 10 on: the newest entry (W = 10) is at 18.
  r.st.mode = 1;
  r.st.current = 20;
  r.st.page = 8;
  i32 steps = 0;
  while (r.st.mode == 1 && steps < 200) {
    step(r);
    ++steps;
  }
  EXPECT_EQ(steps, 119);
  EXPECT_EQ(r.st.current, 18);
  EXPECT_EQ(r.st.mode, 4);
  // The end: mode 5, and the tail returns 0 from then on.
  EXPECT_EQ(step(r).ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(r.st.mode, 5);
  EXPECT_EQ(step(r).ctx.gpr[v0].lo, 0u);
}

// The sub-steps: the current index moves by 2 in phases 0..2 and by 1
// after; at the phase's target the phase moves on, and at a phase's end
// (not the last) the page word goes to 0x3A3330 and the record words jump
// to the entry at W - 118. Every path ends in pair_dispatch_current.
TEST_F(History, SubStepsThroughThePhases) {
  // To the case 23; the step 12 (phases 0..2), 11 (above) or 8 (below); the wrap 11; the phase
  // test 5; the target 3, + 1 or + 2 when negative; the comparison 3; the phase's move 4 and its
  // branch 2; the JAL of 0x365C80 2; then pair_dispatch_current (9 on an odd index, 29 on an even
  // one: the marked pair started), 2 and the tail 16.
  constexpr u64 kOdd = 9 + 2 + 16, kEven = 29 + 2 + 16;
  const struct {
    const char* what;
    i32 phase, base, current;
    i32 current_after, phase_after;
    bool phase_end;
    u64 cycles;
  } cases[] = {
      {"phase 0, away from the target", 0, 50, 10, 12, 0, false, 23 + 12 + 11 + 5 + 3 + 1 + 3 + 2 + kEven},
      {"phase 3 steps by one", 3, 50, 10, 11, 3, false, 23 + 11 + 11 + 5 + 3 + 3 + 2 + kOdd},
      {"phase -1 steps by one", -1, 50, 10, 11, -1, false, 23 + 8 + 11 + 5 + 3 + 1 + 3 + 2 + kOdd},
      {"phase 3 at 2W - 42: the last", 3, 50, 57, 58, 4, false, 23 + 11 + 11 + 5 + 3 + 3 + 4 + 2 + 2 + kEven},
      {"phase 3, a negative target is 198", 3, 10, 197, 198, 4, false,
       23 + 11 + 11 + 5 + 3 + 2 + 3 + 4 + 2 + 2 + kEven},
      // 23 + 12, 11, 5 + 3 (+ 1), 3, 4, 6, 13, 3, 6, 13, the loops' 17 + 2 x (4 + 3 x 11 + 4), 5, 2.
      {"phase 1 at 2W - 170: a phase's end", 1, 100, 28, 30, 2, true, 208 + kEven},
      {"phase 2, a negative target is 70", 2, 50, 68, 70, 3, true, 209 + kEven},
      // A target of exactly 0 is kept (not negative), and the index does not reach it.
      {"phase 3, W = 21: the target 0", 3, 21, 10, 11, 3, false, 23 + 11 + 11 + 5 + 3 + 3 + 2 + kOdd},
      {"phase 1, W = 85: the target 0", 1, 85, 10, 12, 1, false, 23 + 12 + 11 + 5 + 3 + 3 + 2 + kEven},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const i32 page = 4;
    const State st{6, k.base, k.current, 3, page, 9};
    harness::Setup s = step_setup(st, [&](EeContext&) {
      wr32(var(h::kPhase), static_cast<u32>(k.phase));
      wr32(var(h::kFlag), 9);
      wr32(var(h::kPageWord), 0xABCD8005);
      const u32 e = static_cast<u32>(wrapped(2 * (k.base - 118), 240) >> 1);
      for (u32 side = 0; side < 2; ++side)
        for (u32 i = 0; i < 3; ++i) {
          wr32(sr::record(side) + h::kRecordWords + 4 * i, 0x1000 * (side + 1) + i);
          wr32(h::entry(page, side, e) + h::kWords + 4 * i, 0xE000 * (side + 1) + i);
        }
    });
    const harness::Outcome o = harness::checked_run(kStep, s);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 6u);
    EXPECT_EQ(get(h::kPhase), k.phase_after);
    EXPECT_EQ(get(h::kFlag), k.phase_after == 4 ? 0 : 9);
    std::vector<u32> calls;
    if (k.phase_end) calls = {kPageSet, kFightersB};
    if ((get(h::kCurrent) & 1) == 0) calls.push_back(kStart);
    ASSERT_EQ(call_targets(o), calls);
    if (!k.phase_end) {
      EXPECT_EQ(get(h::kCurrent), k.current_after);
      EXPECT_EQ(rd32(sr::record(0) + h::kRecordWords), 0x1000u);
      continue;
    }
    EXPECT_EQ(get(h::kCurrent), wrapped(2 * (k.base - 118), 240));
    EXPECT_EQ(o.calls[0].a[0], sx(0xFFFF8005)) << "the page word's low half, signed";
    EXPECT_EQ(o.calls[0].a[1], static_cast<u64>(wrapped(k.base - 119, 120)));
    EXPECT_EQ(o.calls[1].a[0], sr::record(0));
    EXPECT_EQ(o.calls[1].a[1], sr::record(1));
    EXPECT_EQ(get(h::kStepWord), 3);
    for (u32 side = 0; side < 2; ++side)
      for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd32(sr::record(side) + h::kRecordWords + 4 * i), 0xE000 * (side + 1) + i);
    EXPECT_EQ(rd32(h::save_entry(0) + h::kWords), 0x5A5A5A5Au) << "nothing saved";
  }
}

// The phases run through from phase 0: three phase ends, each jumping back
// to W - 118, then the last phase by single half entries to 2W - 42.
TEST_F(History, SubStepsRunThroughAllPhases) {
  Ring r{{6, 100, 26, 3, 4, 9}};
  i32 steps = 0;
  long page_sets = 0;
  while (r.phase < 4 && steps < 400) {
    const std::vector<u32> t = call_targets(step(r));
    page_sets += std::count(t.begin(), t.end(), kPageSet);
    ++steps;
  }
  // Phase 0 from 26 to 30; phases 1 and 2 from 204 round to 30; phase 3 from 204 round to 158.
  EXPECT_EQ(steps, 2 + 33 + 33 + 194);
  EXPECT_EQ(page_sets, 3);
  EXPECT_EQ(r.st.current, 158);
  EXPECT_EQ(r.flag, 0);
}

// ---- the two tests and the words without code -----------------------------------------------------

TEST_F(History, FlagAndModeTests) {
  for (const u32 w : {0u, 1u, 0x80000000u}) {
    const harness::Outcome o = run(kFlagClear, [&](EeContext&) { wr32(var(h::kFlag), w); });
    EXPECT_EQ(o.ctx.gpr[v0].lo, w == 0 ? 1u : 0u);
    EXPECT_EQ(o.cycles, 3u);
  }
  for (const u32 m : {5u, 4u, 0x105u, 0xFFFFFFFAu, 0x80000005u}) {  // the last two negative once XORed with 5
    const harness::Outcome o = run(kModeIs5, [&](EeContext&) { wr32(var(h::kMode), m); });
    EXPECT_EQ(o.ctx.gpr[v0].lo, m == 5 ? 1u : 0u);
    EXPECT_EQ(o.cycles, 4u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, sp, gp, ra}));
  }
}

TEST_F(History, TheWordsBetweenTheTestsHoldNoCode) {
  EXPECT_TRUE(harness::no_code_at({0x364EF4u, 0x364F00u, 0x364F14u, 0x364F28u, 0x364F34u}));
}

// ---- the entry sweep ------------------------------------------------------------------------------

TEST_F(History, EveryEntryStartsAtItsOwnLabel) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         put_case_table();
                         sweep_start(c, 0x60, {5, 40, 17, 3, 2, 9});
                         const u32 at = harness::sweep_address();
                         c.gpr[a0].lo = at < 0x364618 ? kWord : 0;
                         c.gpr[a2].lo = 5;
                         c.gpr[v0].lo = 0x860000;
                         c.gpr[v1].lo = 23;
                         c.gpr[t0].lo = 0;
                         c.gpr[t1].lo = at < kStep ? 0x880000 : 0;
                         c.gpr[t2].lo = at < 0x364C9C ? h::kEntries : h::kEntries + h::kWords;
                         c.gpr[t3].lo = at < kStep ? 0x85A788 : at < 0x364C9C ? sr::record(0) : sr::record(0) + 0x51C;
                         c.gpr[t4].lo = h::kSaveArea;
                         c.gpr[t5].lo = at < kStep ? 0xB8A0 : 0xB8A0;
                         c.gpr[t6].lo = at < kStep ? 54 : 0x1A40;
                         c.gpr[t7].lo = at < kStep ? 1 : 56;
                         c.gpr[t8].lo = at < 0x364C9C ? 40 : sr::record(0) + 0x51C;
                         c.gpr[t9].lo = 0;
                         c.gpr[s0].lo = 238;
                         c.gpr[s1].lo = 40;
                         c.gpr[s2].lo = sr::record(0);
                         c.gpr[s3].lo = sr::record(1);
                       },
                   .max_dispatches = 2000,
                   .writes = variables() + records() + history_areas() + Spans{{kWord, 4}},
                   .frame = 0x60};
  const std::vector<u32> mine = harness::entries_in<L>({{kWrap120, 0x3647E8}, {kStep, 0x364F28}});
  EXPECT_EQ(mine.size() - 1, 15u + 28u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
