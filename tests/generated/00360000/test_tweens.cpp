// The tween records of unit 0x360000 (with the harness probes) against the
// host's floored integer division; unit 0x3DC000, where a box with a width
// and a height goes on, is a recording stub. Every call runs in the three
// modes of the harness.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "generated/units/common/dialog_records.h"
#include "tests/generated/common/dialog_run.h"

namespace {

using namespace unit_test;
using u13_dialog::kSp;
namespace tw = dialog_records::tween;
using L = kit::UnitInfo<0x360000>;

// The first four addresses are entries in the unit under test. kBoxNext lies in the stubbed unit,
// so a jump to it shows up as a recorded call and no box code runs.
constexpr u32 kLerp = 0x3604B0, kSet = 0x3604C8, kStart = 0x3604F0, kStep = 0x360530, kBoxNext = 0x3DC768;
constexpr u32 kRecord = dialog_records::dialog::kRecord + dialog_records::dialog::kMessageBox;

// start + floor((target - start) * f / 256), from the host's division.
i32 host_lerp(i32 target, i32 start, i32 f) {
  // The difference is taken in 64 bits because two i32 values can lie further apart than an i32
  // holds. The floor matters below zero: from 0 to -1 at f = 128 the quotient is -0.5, which
  // floors to -1, where C++ integer division would give 0.
  const double q = std::floor(static_cast<double>(static_cast<i64>(target) - start) * f / 256.0);
  return start + static_cast<i32>(q);
}

// Each byte is interpolated by itself, so no borrow or carry crosses into the next lane. With
// target 0x01FF7F00, start 0x00000081 and f = 128 the lanes from the lowest up are 0x40, 0x3F,
// 0x7F and 0, giving 0x007F3F40.
u32 host_lanes(u32 target, u32 start, i32 f) {
  u32 w = 0;
  for (u32 k = 0; k < 4; ++k)
    w |= (static_cast<u32>(host_lerp((target >> 8 * k) & 0xFF, (start >> 8 * k) & 0xFF, f)) & 0xFF) << 8 * k;
  return w;
}

// The members stand in the order that suits the brace lists below, not in the record's memory
// order; place() puts each at its own offset.
struct Tween {
  i32 value[4], target[4], start[4];
  u32 lanes, fraction, target_lanes, start_lanes;
};

// Writes every member, so nothing from an earlier case of the same test survives. SetUp clears the
// record once per test, not once per case.
void place(const Tween& t) {
  for (u32 k = 0; k < 4; ++k) {
    wr32(kRecord + tw::kValue + 4 * k, static_cast<u32>(t.value[k]));
    wr32(kRecord + tw::kTarget + 4 * k, static_cast<u32>(t.target[k]));
    wr32(kRecord + tw::kStart + 4 * k, static_cast<u32>(t.start[k]));
  }
  wr32(kRecord + tw::kLanes, t.lanes);
  wr32(kRecord + tw::kFraction, t.fraction);
  wr32(kRecord + tw::kTargetLanes, t.target_lanes);
  wr32(kRecord + tw::kStartLanes, t.start_lanes);
}

// Read back as signed, since positions may be negative and are compared with host_lerp's i32
// results.
i32 value(u32 k) { return static_cast<i32>(rd32(kRecord + tw::kValue + 4 * k)); }

// The tests compare this list as a vector, so the order of the offsets counts as well as which
// fields were stored.
std::vector<u32> stored_fields(const harness::Outcome& o) { return u13_dialog::stored_offsets(o, kRecord, tw::kBytes); }

class Tweens : public UnitTest<0x360000, 0x3DC000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    std::memset(ram(kRecord), 0, tw::kBytes);
  }
  // The record stays in memory between calls, which lets a test set or start a tween and then step
  // it. With record_writes false the last span list is empty, for lerp8, which is handed plain
  // numbers and no record.
  static harness::Outcome call(u32 routine, std::function<void(EeContext&)> regs, bool record_writes = true) {
    return u13_dialog::run_on(routine, {{kRecord, tw::kBytes}}, std::move(regs),
                              record_writes ? Spans{{kRecord, tw::kBytes}} : Spans{});
  }
  // The record address is the one argument; the fraction, targets and starts are read from the
  // record, so they must be in place beforehand.
  static harness::Outcome step() {
    return call(kStep, [](EeContext& c) { c.gpr[a0].lo = kRecord; });
  }
};

// ---- lerp8 ------------------------------------------------------------------------------

TEST_F(Tweens, Lerp8FloorsTheScaledDifference) {
  const struct {
    const char* what;
    i32 target, start, f, want;
  } cases[] = {
      {"f = 0 gives the start", 1000, -77, 0, -77},
      {"f = 256 gives the target", 1000, -77, 256, 1000},
      {"10 to 0 halfway", 0, 10, 128, 5},
      {"0 to -1 halfway rounds down", -1, 0, 128, -1},
      {"0 to 1 halfway rounds down", 1, 0, 128, 0},
      {"-3 to 4 at 37", 4, -3, 37, -2},
      {"the largest box values", 0x3FFFFF, -0x400000, 255, 0x3F8000 - 1},
      // The product keeps its low 32 bits only: f = 256 no longer gives the target.
      {"a product past 32 bits", 0x7FFFFFFF, 0, 256, -1},
  };
  // In the last case 0x7FFFFFFF * 256 is 0x7FFFFFFF00. Its low word 0xFFFFFF00 is -256 as a signed
  // number, and a shift down by 8 leaves the expected -1.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = call(kLerp, [&k](EeContext& c) {
      c.gpr[a0].lo = sx(static_cast<u32>(k.target));
      c.gpr[a1].lo = sx(static_cast<u32>(k.start));
      c.gpr[a2].lo = sx(static_cast<u32>(k.f));
    }, false);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(k.want)));
    // HI and LO must hold the full 64-bit product although the result uses only the low word. For
    // the last case that is 0x7F in HI and 0xFFFFFF00 in LO, each sign-extended.
    const i64 product = (static_cast<i64>(k.target) - k.start) * k.f;
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(product)));
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(static_cast<u64>(product) >> 32)));
    EXPECT_EQ(o.cycles, 5u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, a2, gp, sp, ra}));
  }
}

TEST_F(Tweens, Lerp8MatchesTheHostOverASpread) {
  // The constant seed repeats the same draws on every run, so a failing triple can be reproduced.
  std::mt19937 rng(0x3604B0);
  // Both ends are inclusive, so f = 256 can be drawn. The bound of 2^22 keeps the difference
  // within 2^23 and the product around 2^31 at most; a much wider range would wrap the 32-bit
  // product, which host_lerp does not imitate.
  std::uniform_int_distribution<i32> v(-(1 << 22), 1 << 22), f(0, 256);
  for (u32 i = 0; i < 600; ++i) {
    const i32 target = v(rng), start = v(rng), fr = f(rng);
    const harness::Setup s{.init = [=](EeContext& c) {
      c.gpr[a0].lo = sx(static_cast<u32>(target));
      c.gpr[a1].lo = sx(static_cast<u32>(start));
      c.gpr[a2].lo = static_cast<u32>(fr);
    }};
    // Every fifth draw takes the checked run and the others the plain mode alone, which keeps 600
    // draws affordable.
    const harness::Outcome o = i % 5 == 0 ? harness::checked_run(kLerp, s) : harness::run(kLerp, harness::Mode::plain, s);
    ASSERT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(host_lerp(target, start, fr))))
        << target << " " << start << " " << fr;
  }
}

// ---- tween_set and tween_start ----------------------------------------------------------------

TEST_F(Tweens, SetPutsTheRecordAtRestAndLeavesTheStartAndLanes) {
  // All fields differ from one another and from the arguments, so a store to the wrong offset or a
  // copy from the wrong field shows.
  place({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, 0x01020304, 77, 0xA1A2A3A4, 0xB1B2B3B4});
  const harness::Outcome o = call(kSet, [](EeContext& c) {
    c.gpr[a0].lo = kRecord;
    c.gpr[a1].lo = 0x140;
    c.gpr[a2].lo = sx(static_cast<u32>(-20));
    c.gpr[a3].lo = 0;
    c.gpr[t0].lo = 0x7FFFFFFF;
    c.gpr[t1].lo = 0x80808080;
  });
  // The four arguments go to both target and value, the fifth to the lane word at 0x10. The start
  // fields, the fraction and both lane end words are absent from the list.
  EXPECT_EQ(stored_fields(o), (std::vector<u32>{0x10, 0x18, 0x1C, 0x20, 0x24, 0x00, 0x04, 0x08, 0x0C}));
  const i32 want[4] = {0x140, -20, 0, 0x7FFFFFFF};
  for (u32 k = 0; k < 4; ++k) {
    EXPECT_EQ(value(k), want[k]);
    EXPECT_EQ(static_cast<i32>(rd32(kRecord + tw::kTarget + 4 * k)), want[k]);
    EXPECT_EQ(rd32(kRecord + tw::kStart + 4 * k), 9 + k);
  }
  EXPECT_EQ(rd32(kRecord + tw::kLanes), 0x80808080u);
  EXPECT_EQ(rd32(kRecord + tw::kFraction), 77u);
  EXPECT_EQ(rd32(kRecord + tw::kTargetLanes), 0xA1A2A3A4u);
  EXPECT_EQ(rd32(kRecord + tw::kStartLanes), 0xB1B2B3B4u);
  EXPECT_EQ(o.cycles, 10u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, a2, a3, t0, t1, gp, sp, ra}));
}

TEST_F(Tweens, StartMakesTheCurrentValuesTheStart) {
  place({{1, -2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, 0x01020304, 77, 0xA1A2A3A4, 0xB1B2B3B4});
  const harness::Outcome o = call(kStart, [](EeContext& c) {
    c.gpr[a0].lo = kRecord;
    c.gpr[a1].lo = 100;
    c.gpr[a2].lo = 200;
    c.gpr[a3].lo = 300;
    c.gpr[t0].lo = 400;
    c.gpr[t1].lo = 0xC0C1C2C3;
  });
  // Value and lane offsets 0x00 to 0x10 are missing here: starting a tween changes only its two
  // ends, and what is current stays until the next step.
  EXPECT_EQ(stored_fields(o), (std::vector<u32>{0x18, 0x3C, 0x1C, 0x20, 0x24, 0x38, 0x28, 0x2C, 0x30, 0x34}));
  const i32 was[4] = {1, -2, 3, 4};
  for (u32 k = 0; k < 4; ++k) {
    EXPECT_EQ(value(k), was[k]);
    EXPECT_EQ(rd32(kRecord + tw::kTarget + 4 * k), 100 * (k + 1));
    EXPECT_EQ(static_cast<i32>(rd32(kRecord + tw::kStart + 4 * k)), was[k]);
  }
  EXPECT_EQ(rd32(kRecord + tw::kLanes), 0x01020304u);
  EXPECT_EQ(rd32(kRecord + tw::kFraction), 77u);
  EXPECT_EQ(rd32(kRecord + tw::kTargetLanes), 0xC0C1C2C3u);
  // The start lanes come from the current lane word, not from the argument, which becomes the
  // target lanes.
  EXPECT_EQ(rd32(kRecord + tw::kStartLanes), 0x01020304u);
  EXPECT_EQ(o.cycles, 16u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, t2, t3, t4, a0, a1, a2, a3, t0, t1, gp, sp, ra}));
}

// ---- tween_step ----------------------------------------------------------------------------

// Own charges: 17 to the first call, 5 for each further value, 4 before the
// lane loop, 13 a lane; then 13 (value 2 zero), 15 (value 3 zero) or 20 (the
// tail jump). lerp8 charges 5 for each of its eight calls.
TEST_F(Tweens, StepMovesValuesAndLanesAndHandsOnOnlyABoxWithWidthAndHeight) {
  // A full run costs 17 + 3 * 5 + 4 + 4 * 13 = 88, plus 40 for the lerp8 calls and 20 for the
  // jump, 148 in all. Width 0 ends with 13 instead, giving 141, and height 0 with 15, giving 143.
  const struct {
    const char* what;
    i32 target[4], start[4];
    u32 target_lanes, start_lanes;
    u32 f;
    bool hands_on;
    u64 cycles;
  } cases[] = {
      {"f = 0", {100, 200, 300, 400}, {-1, -2, -3, -4}, 0xFF00FF00, 0x00FF00FF, 0, true, 148},
      {"f = 256", {100, 200, 300, 400}, {-1, -2, -3, -4}, 0xFF00FF00, 0x00FF00FF, 256, true, 148},
      {"halfway, lanes rounding down", {0, 0, 7, 9}, {10, 1, 0, 0}, 0x01FF7F00, 0x00000081, 128, true, 148},
      {"width 0", {100, 200, 0, 400}, {100, 200, 0, 400}, 0x11223344, 0x11223344, 200, false, 141},
      {"height 0", {100, 200, 300, 0}, {100, 200, 300, 0}, 0x11223344, 0x55667788, 33, false, 143},
      {"width reaching 0 at f", {0, 0, 0, 5}, {0, 0, 64, 5}, 0, 0, 256, false, 141},
  };
  // The last case has a start width of 64 that reaches 0 at f = 256, so the zero test must look at
  // the interpolated width and not at the start.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Tween t{};
    std::memcpy(t.target, k.target, sizeof t.target);
    std::memcpy(t.start, k.start, sizeof t.start);
    // The filler makes a value that step fails to write stand out, and shows that the results do
    // not depend on the old current values.
    for (i32& v : t.value) v = 0x5A5A5A5A;
    t.lanes = 0x5A5A5A5A;
    t.fraction = k.f;
    t.target_lanes = k.target_lanes;
    t.start_lanes = k.start_lanes;
    place(t);
    const harness::Outcome o = step();
    i32 want[4];
    for (u32 i = 0; i < 4; ++i) {
      want[i] = host_lerp(k.target[i], k.start[i], static_cast<i32>(k.f));
      EXPECT_EQ(value(i), want[i]) << "value " << i;
    }
    const u32 lanes = host_lanes(k.target_lanes, k.start_lanes, static_cast<i32>(k.f));
    EXPECT_EQ(rd32(kRecord + tw::kLanes), lanes);
    // Only the current values and lanes are written. The ends and the fraction stay as they were,
    // so repeated steps do not build up rounding error.
    EXPECT_EQ(stored_fields(o), (std::vector<u32>{0x00, 0x04, 0x08, 0x0C, 0x10}));
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    if (k.hands_on) {
      ASSERT_EQ(o.calls.size(), 1u);
      const harness::StubCall& call = o.calls[0];
      EXPECT_EQ(call.target, kBoxNext);
      // The box routine gets the interpolated values, sign-extended, in a0 to a3, the same numbers
      // that were just stored in the record.
      for (u32 i = 0; i < 4; ++i) EXPECT_EQ(call.a[i], sx(static_cast<u32>(want[i]))) << "a" << i;
      EXPECT_EQ(o.ctx.gpr[t0].lo, 0xFFFFu);
      EXPECT_EQ(o.ctx.gpr[t1].lo, sx(lanes));
      EXPECT_EQ(o.ctx.gpr[t2].lo, sx(lanes));
      // The tail jump keeps the caller's return address.
      EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, gp, sp, ra}));
    } else {
      EXPECT_TRUE(o.calls.empty());
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, gp, sp, ra}));
    }
  }
}

// Values just set move from the start fields already there; only f = 256
// reproduces them, and the lane word comes from the old lane words.
TEST_F(Tweens, SetThenStepMovesFromTheOldStart) {
  for (const u32 f : {64u, 255u, 256u}) {
    SCOPED_TRACE(f);
    // Set overwrites the zero values and targets, while the starts, fraction and lane ends given
    // here survive it and feed the step.
    place({{0, 0, 0, 0}, {0, 0, 0, 0}, {-100, 50, 8, 8}, 0, f, 0x10203040, 0x50607080});
    call(kSet, [](EeContext& c) {
      c.gpr[a0].lo = kRecord;
      c.gpr[a1].lo = 0x140;
      c.gpr[a2].lo = 0xDC;
      c.gpr[a3].lo = 0;
      c.gpr[t0].lo = 0;
      c.gpr[t1].lo = 0xFFFFFFFF;
    });
    step();
    // At f = 64 the first value is -100 + floor(420 * 64 / 256) = 5, far from the 0x140 just set;
    // at f = 255 it is 318, and only 256 gives 320.
    const i32 set[4] = {0x140, 0xDC, 0, 0}, old[4] = {-100, 50, 8, 8};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(value(i), host_lerp(set[i], old[i], static_cast<i32>(f))) << i;
    if (f == 256) {
      for (u32 i = 0; i < 4; ++i) EXPECT_EQ(value(i), set[i]);
    }
    // The 0xFFFFFFFF handed to set leaves no trace, because step rebuilds the lane word from its
    // two end words.
    EXPECT_EQ(rd32(kRecord + tw::kLanes), host_lanes(0x10203040, 0x50607080, static_cast<i32>(f)));
  }
}

// Started and stepped at f = 0, a record keeps its current values and lanes.
TEST_F(Tweens, StartThenStepAtZeroKeepsTheCurrentState) {
  // The fraction must be 0 here, since start does not write it. The old starts of 1 would show in
  // the result if start failed to replace them.
  place({{-5, 6, 70, 80}, {0, 0, 0, 0}, {1, 1, 1, 1}, 0xDEADBEEF, 0, 0, 0});
  call(kStart, [](EeContext& c) {
    c.gpr[a0].lo = kRecord;
    c.gpr[a1].lo = 1;
    c.gpr[a2].lo = 2;
    c.gpr[a3].lo = 3;
    c.gpr[t0].lo = 4;
    c.gpr[t1].lo = 0x01010101;
  });
  const harness::Outcome o = step();
  const i32 want[4] = {-5, 6, 70, 80};
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(value(i), want[i]);
  EXPECT_EQ(rd32(kRecord + tw::kLanes), 0xDEADBEEFu);
  // The current size 70 by 80 is what counts at f = 0, so the box is handed on.
  EXPECT_EQ(o.calls.size(), 1u);
}

TEST_F(Tweens, EveryEntryStartsAtItsOwnLabel) {
  EXPECT_TRUE(u13_dialog::sweep_clean<L>({{0x3604B0, 0x360670}},
                                         [](EeContext& c) {
                                           // An entry in the middle of a routine skips the
                                           // instructions that would set up its registers, so both
                                           // a0 and s1 are given a valid record address.
                                           c.gpr[a0].lo = kRecord;
                                           c.gpr[s1].lo = kRecord;
                                         },
                                         {{kRecord, tw::kBytes}}, 0x80));
}

}  // namespace
