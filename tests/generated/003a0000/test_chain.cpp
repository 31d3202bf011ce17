// The screen-space chain of unit 0x3A0000 (with the harness probes): its
// point tasks and its builder, as scenarios of successive runs on one task
// record. The chain's points, the point table, the mode table and the game's
// constants are game data: fixtures. The task pool of unit 0x344000 runs
// real; the projection and transforms of unit 0x348000 are the test's own
// stand-ins (they record and hand back the vectors a case gives; the builder
// 0x34A5D0 is not written, what it computes being left open, so the unit
// cannot run real here), the game's sine, cosine and arc tangent are
// stand-ins answering with the host's.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/generated/common/effect_test.h"
#include "tests/generated/003a0000/host_trig.h"
#include "tests/support/capture_stderr.h"

namespace {

// What the stand-ins of unit 0x348000 answer and saw in one run.
struct Transforms {
  std::array<u32, 4> projected{};                // 0x34B2A0 into a0
  std::vector<std::array<float, 4>> results;     // each 0x34A7A8 in turn into a0, then nothing
  std::size_t next = 0;
  std::vector<std::array<float, 4>> operands;    // the vector a2 named at each 0x34A7A8
  std::array<float, 3> built_from{};             // the vector a1 named at 0x34A5D0
};
Transforms g_transforms;

std::array<float, 4> floats_at(u32 a) {
  std::array<float, 4> v;
  for (u32 k = 0; k < 4; ++k) v[k] = std::bit_cast<float>(guest_ram::rd32(a + 4 * k));
  return v;
}

}  // namespace

void unit_00348000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x348000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const u32 out = c.gpr[ee_regs::a0].lo, in1 = c.gpr[ee_regs::a1].lo, in2 = c.gpr[ee_regs::a2].lo;
  Transforms& t = g_transforms;
  if (target == 0x34A7A8) {
    t.operands.push_back(floats_at(in2));
    if (t.next < t.results.size()) {
      const std::array<float, 4>& r = t.results[t.next++];
      for (u32 k = 0; k < 4; ++k) guest_ram::wr32(out + 4 * k, std::bit_cast<u32>(r[k]));
    }
  } else if (target == 0x34B2A0) {
    for (u32 k = 0; k < 4; ++k) guest_ram::wr32(out + 4 * k, t.projected[k]);
  } else if (target == 0x34A5D0) {
    const std::array<float, 4> v = floats_at(in1);
    t.built_from = {v[0], v[1], v[2]};
  }
  harness::stub_enter(c, target, d);
}
HARNESS_UNIT_STEP(00348000)

HOST_TRIG_UNIT_00404000

namespace {

using namespace effect_test;
using L = kit::UnitInfo<0x3A0000>;

constexpr u32 kPointTask = 0x3A1BC8, kPointTaskEnd = 0x3A1C78;
constexpr u32 kPoints = 0x8C47A0, kPointBytes = 32, kPointTable = 0x5196C0, kRowBytes = 12;
constexpr u32 kState = 0x18, kIndex = 0x1A;

Spans point_writes() {
  return {{kTask + kFlags, 4}, {kTask + kState, 2}, {kTask + 0x20, 16}, {kTask + 0x3A, 2}, {kTask + 0x3E, 2},
          {kTask + 0x60, 8},   {kTask + 0x74, 8},   {kTask + 0xB0, 4},  {kTask + 0xB6, 2}};
}

// Point i: words 0x1000 i + 1 .. + 4, size i + 0.5, strength -i; its row's
// halfword 0x100 + i.
void place_points() {
  for (u32 i = 0; i < 9; ++i) {
    const u32 p = kPoints + kPointBytes * i;
    for (u32 k = 0; k < 4; ++k) wr32(p + 4 * k, 0x1000 * i + k + 1);
    wrf(p + 0x10, static_cast<float>(i) + 0.5f);
    wrf(p + 0x14, -static_cast<float>(i));
    wr16(kPointTable + kRowBytes * i, 0x100 + i);
  }
}

class Chain : public UnitTest<0x3A0000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    place_points();
  }
};

void expect_point(const TaskRuns& t, u32 i) {
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(t.get32(0x20 + 4 * k), 0x1000 * i + k + 1);
  EXPECT_EQ(t.getf(0x74), static_cast<float>(i) + 0.5f);
  EXPECT_EQ(t.getf(0x64), -static_cast<float>(i));
}

// The first run sets the task's fields (the flag word whole) and takes +0x3E
// from the point table; every run copies the point.
TEST_F(Chain, PointTaskCopiesItsPointEveryRun) {
  for (const u32 i : {0u, 4u, 8u}) {
    SCOPED_TRACE(i);
    TaskRuns t;
    t.set32(kFlags, 0xFFFF0001);
    t.set16(kIndex, static_cast<u16>(i));
    t.set32(0x78, 7);
    const harness::Outcome first = t.run(kPointTask, point_writes());
    expect_fields(kTask, {{kFlags, 0x88},
                          {kState, 1, true},
                          {0x3A, 5, true},
                          {0x60, 1},
                          {0xB0, 0x400},
                          {0xB6, 0, true},
                          {0x78, 0},
                          {0x3E, 0x100 + i, true}});
    expect_point(t, i);
    // 0x3A1BC8-0x3A1BE4 8, the first run 20, the copy 14.
    EXPECT_EQ(first.cycles, 8u + 20 + 14);
    EXPECT_TRUE(harness::registers_kept(first.ctx, {v0, v1, a0, a1, sp, gp, ra}));
    // A later run: the point moved, the first run's fields left alone.
    t.set16(0x3E, 9);
    const harness::Outcome later = t.run(kPointTask, point_writes(), [i](EeContext&) {
      wr32(kPoints + kPointBytes * i, 0xABCD);
    });
    EXPECT_EQ(t.get32(0x20), 0xABCDu);
    EXPECT_EQ(t.get16(0x3E), 9u);
    EXPECT_EQ(later.cycles, 8u + 14);
    wr32(kPoints + kPointBytes * i, 0x1000 * i + 1);
  }
}

// Index -1 is a signed halfword: the point and the row below the tables.
TEST_F(Chain, PointIndexMinusOneReadsBelowTheTables) {
  const u32 p = kPoints - kPointBytes;
  for (u32 k = 0; k < 4; ++k) wr32(p + 4 * k, 0xF001 + k);
  wrf(p + 0x10, 0.75f);
  wrf(p + 0x14, -3.0f);
  wr16(kPointTable - kRowBytes, 0x1FF);
  wr16(kPointTable + kRowBytes * 0xFFFF, 0x2FF);
  TaskRuns t;
  t.set16(kIndex, 0xFFFF);
  t.run(kPointTask, point_writes());
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(t.get32(0x20 + 4 * k), 0xF001 + k);
  EXPECT_EQ(t.getf(0x74), 0.75f);
  EXPECT_EQ(t.getf(0x64), -3.0f);
  EXPECT_EQ(t.get16(0x3E), 0x1FFu);
}

// ---- 0x3A1C78 the chain builder ---------------------------------------------------------------------------

constexpr u32 kBuilder = 0x3A1C78, kBuilderEnd = 0x3A2298;
constexpr u32 kMode = kGp - 0x743A, kSourceWord = kGp - 0x641C, kGainWord = kGp - 0x6ED8;
constexpr u32 kModeTable = 0x519730, kCase0 = 0x3A1CEC, kEndCase = 0x3A1D64;
constexpr u32 kFade = kGp - 0x7E9C, kSizeSlope = kGp - 0x7E98, kNearest = kGp - 0x7E94, kNearLimit = kGp - 0x7E90,
              kNearScale = kGp - 0x7E8C;
constexpr u32 kOffsetPoint = 0x41581C, kGroup0 = 0x879767, kGroup1 = 0x885007;
constexpr u32 kRefs[] = {0x879BD0, 0x87A7E0, 0x885470, 0x886080};
constexpr u32 kProject = 0x34B2A0, kTransform = 0x34A7A8, kBuild = 0x34A5D0, kCamera1 = 0x366EA8,
              kCamera2 = 0x366EB8, kGroupTest = 0x3D3228;
using host_trig::kAtan2, host_trig::kCos, host_trig::kSin;
constexpr i32 kCentre = 0x8000;

// Row i of the point table: a_i = i + 1, b_i = 2^(i - 4).
float size_of(u32 i) { return static_cast<float>(i + 1); }
float strength_of(u32 i) { return std::ldexp(1.0f, static_cast<int>(i) - 4); }

Spans builder_writes(u32 records) {
  return pool_writes(records) + Spans{{kPoints, 9 * kPointBytes}, {kSourceWord, 4}, {kGainWord, 4},
                                      {kTask + kFlags, 4}, {kTask + kState, 2}};
}

// What a case gives: the projected source, the constants and the
// transforms' answers.
struct Scene {
  i32 px = kCentre, py = kCentre;
  i32 pw = 1;
  float fade = 500.0f;  // gp-0x7E9C
  u8 group0 = 0, group1 = 0;
  u32 group_test = 0;                       // 0x3D3228's v0
  std::vector<std::array<float, 4>> refs;   // the reference points' transforms, in call order
};

// The gains of the mode cases at gp-0x7EB8 + 4 k: 2^(k + 1).
float gain_of(u32 k) { return std::ldexp(1.0f, static_cast<int>(k) + 1); }

void place_scene(const Scene& sc) {
  for (u32 i = 0; i < 9; ++i) {
    wrf(kPointTable + kRowBytes * i + 4, size_of(i));
    wrf(kPointTable + kRowBytes * i + 8, strength_of(i));
  }
  for (u32 m = 0; m < 16; ++m) wr32(kModeTable + 4 * m, m < 7 ? kCase0 + 0x10 * m : kEndCase);
  for (u32 k = 0; k < 7; ++k) wrf(kGp - 0x7EB8 + 4 * k, gain_of(k));
  wrf(kFade, sc.fade);
  wrf(kSizeSlope, 1.0f / 1024);
  wrf(kNearest, 1000.0f);
  wrf(kNearLimit, 100.0f);
  wrf(kNearScale, 1024.0f);
  wr32(kOffsetPoint, 100);
  wr32(kOffsetPoint + 4, static_cast<u32>(-20));
  wr32(kOffsetPoint + 8, 7);
  *ram(kGroup0) = sc.group0;
  *ram(kGroup1) = sc.group1;
  harness::script(kGroupTest, {.v0 = sc.group_test, .f0 = 0, .writes = {}});
  Transforms& t = g_transforms;
  t = Transforms{};
  t.projected = {static_cast<u32>(sc.px), static_cast<u32>(sc.py), 5, static_cast<u32>(sc.pw)};
  t.results = {{1.5f, 2.5f, -3.0f, 9.0f}, {0, 0, 0, 0}};
  t.results.insert(t.results.end(), sc.refs.begin(), sc.refs.end());
}

// The pool with `records` free records, the mode, the chain's points and the scene.
void prepare(u16 mode, u32 records, const Scene& sc) {
  task_pool::build(kGp, kPoolRecords, records, kPoolMark);
  wr16(kMode, mode);
  wr32(kSourceWord, 0x437A50);
  place_points();
  place_scene(sc);
}

class Builder : public UnitTest<0x3A0000, 0x344000, 0x348000, 0x364000, 0x3D0000, 0x404000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  // A run of the builder on `t` in mode `mode` with `records` free pool records.
  static harness::Outcome run(TaskRuns& t, u16 mode, u32 records, const Scene& sc) {
    return t.run(kBuilder, builder_writes(records), [=](EeContext&) { prepare(mode, records, sc); },
                 {{ram(kPoints), 9 * kPointBytes}, {ram(kPoolRecords), 9 * task_pool::kRecordBytes}});
  }
};

// The cycles the builder's own code charged in a plain run.
u64 own(TaskRuns& t, u16 mode, u32 records, const Scene& sc) {
  return t.own(kBuilder, kBuilderEnd, builder_writes(records), [=](EeContext&) { prepare(mode, records, sc); });
}

// The first run: a mode 1-16 whose table entry is a case takes its source
// and gain and creates the nine point tasks, each given its index (an
// exhausted pool skips the rest while the loop keeps its count); any other
// mode, or a table entry of the end case, ends the task and creates nothing.
TEST_F(Builder, FirstRunTakesTheModesSourceAndCreatesThePoints) {
  const struct {
    const char* what;
    u16 mode;
    u32 records;
    bool ends;
    u64 end_cycles;  // 18, 4, through the table 6, the call 2, B 2, the return 15
  } cases[] = {
      {"mode 1: case 0", 1, 9, false, 0},
      {"mode 4: case 3", 4, 9, false, 0},
      {"mode 7: case 6", 7, 9, false, 0},
      {"five records for nine", 2, 5, false, 0},
      {"mode 0", 0, 9, true, 18 + 4 + 2 + 2 + 15},
      {"mode 17", 17, 9, true, 18 + 4 + 2 + 2 + 15},
      {"mode 9: the end case", 9, 9, true, 18 + 4 + 6 + 2 + 2 + 15},
      {"mode 16: the end case", 16, 9, true, 18 + 4 + 6 + 2 + 2 + 15},
  };
  Scene hidden;
  hidden.pw = -1;  // the every-run part shows nothing
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    TaskRuns t;
    t.set32(kFlags, 0x30);
    const harness::Outcome o = run(t, k.mode, k.records, hidden);
    const std::size_t taken = task_pool::records(task_pool::kRunHead).size();
    if (k.ends) {
      EXPECT_EQ(t.get32(kFlags), 0x30u | kEnded);
      EXPECT_EQ(t.get16(kState), 0u);
      EXPECT_EQ(taken, 0u);
      EXPECT_EQ(rd32(kSourceWord), 0x437A50u);  // left as it was
      EXPECT_TRUE(o.calls.empty());
      TaskRuns fresh;
      EXPECT_EQ(own(fresh, k.mode, k.records, hidden), k.end_cycles);
      continue;
    }
    const u32 case_k = k.mode - 1u;
    EXPECT_EQ(t.get32(kFlags), 0x30u);
    EXPECT_EQ(t.get16(kState), 1u);
    EXPECT_EQ(rd32(kSourceWord), 0x437A50u + 0x10 * case_k);
    EXPECT_EQ(rdf(kGainWord), gain_of(case_k));
    ASSERT_EQ(taken, std::min(k.records, 9u));
    for (u32 i = 0; i < taken; ++i) {  // the pool hands its free records out in order
      EXPECT_EQ(rd32(pool_record(i) + 0x08), kPointTask);
      EXPECT_EQ(rd16(pool_record(i) + kIndex), i);
    }
    // The every-run part followed in the same run: the points cleared, the
    // source projected, P.w < 0.
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].target, kCamera1);
    EXPECT_EQ(o.calls[1].target, kProject);
    EXPECT_EQ(o.calls[1].a[2], 0x437A50u + 0x10 * case_k);
    EXPECT_EQ(o.calls[1].a[3], 1u);
    // 18, 4, 6, the case 4, 3, nine passes of 8 whatever the pool gave, 3,
    // then the every-run part: 3, nine of 8, 2, 5, 3, the return 15.
    TaskRuns fresh;
    fresh.set32(kFlags, 0x30);
    EXPECT_EQ(own(fresh, k.mode, k.records, hidden), 18u + 4 + 6 + 4 + 3 + 9 * 8 + 3 + 3 + 9 * 8 + 2 + 5 + 3 + 15);
  }
}

// A later run lays the nine points on the line from the centre toward the
// source, spaced by dist / 8 with dist = 1.5 |(0x8000, 0x8000) - P|, or
// shows nothing (P.w < 0, dist above 8000): sizes and strengths 0, the
// positions as they were.
TEST_F(Builder, LaterRunsLayThePointsThroughTheCentre) {
  const struct {
    const char* what;
    i32 dx, dy, pw;
    float fade;
    bool shown;
    float step_x, step_y;  // point i at the centre + (i - 4) steps, truncated, when exact
    bool exact;
    float size_factor, strength_factor;
  } cases[] = {
      // dist 0: f24 = 2000 / 1024 + 1, f23 = 1.0 above a fade of 0, else 8000 / 2000.
      {"at the centre", 0, 0, 1, 500.0f, true, 0, 0, true, 2.953125f, 1.0f},
      {"at the centre, fade 0", 0, 0, 1, 0.0f, true, 0, 0, true, 2.953125f, 4.0f},
      // dy = 400: dist 600, the angle 0, steps of 75 in y; f24 = 1600 / 1024 + 1.
      {"below the centre", 0, 400, 1, 700.0f, true, 0, 75, true, 2.5625f, 1.0f},
      {"above the centre", 0, -400, 1, 700.0f, true, 0, -75, true, 2.5625f, 1.0f},
      {"left of the centre", 400, 0, 1, 700.0f, true, 75, 0, true, 2.953125f, 1.0f},
      // dist 600 at a fade of 600: f23 = (8000 - 600) / 2000.
      {"fading", 0, 400, 1, 600.0f, true, 0, 75, true, 2.5625f, 7400.0f / 2000.0f},
      // |dy| above 2000: f24 = 1; steps of 562.5 truncated toward zero either way.
      {"far in y", 0, 3000, 1, 9000.0f, true, 0, 562.5f, true, 1.0f, 1.0f},
      // dist exactly 8000.0 is shown, with f23 = 0 at a fade of 8000.
      {"dist 8000", 731, 5283, 1, 8000.0f, true, 0, 0, false, 1.0f, 0.0f},
      {"dist above 8000", 0, 6000, 1, 500.0f, false, 0, 0, false, 0, 0},
      {"P.w < 0", 0, 400, -1, 500.0f, false, 0, 0, false, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Scene sc;
    sc.px = kCentre - k.dx;
    sc.py = kCentre - k.dy;
    sc.pw = k.pw;
    sc.fade = k.fade;
    TaskRuns t;
    t.set16(kState, 1);
    const harness::Outcome o = run(t, 3, 0, sc);
    EXPECT_EQ(t.get16(kState), 1u);
    if (!k.shown) {
      for (u32 i = 0; i < 9; ++i) {
        const u32 p = kPoints + kPointBytes * i;
        EXPECT_EQ(rd32(p), 0x1000 * i + 1) << i;  // the position as it was
        EXPECT_EQ(rd32(p + 0x10), 0u) << i;
        EXPECT_EQ(rd32(p + 0x14), 0u) << i;
      }
      continue;
    }
    // The angle from atan2(fx, fy), its sine and cosine.
    ASSERT_GE(o.calls.size(), 3u);
    EXPECT_EQ(o.calls[2].target, kAtan2);
    EXPECT_EQ(flt(o.calls[2].f12), static_cast<float>(k.dx));
    EXPECT_EQ(flt(o.calls[2].f13), static_cast<float>(k.dy));
    const float gain = rdf(kGainWord);
    for (u32 i = 0; i < 9; ++i) {
      SCOPED_TRACE(i);
      const u32 p = kPoints + kPointBytes * i;
      const i32 steps = static_cast<i32>(i) - 4;
      if (k.exact) {
        EXPECT_EQ(static_cast<i32>(rd32(p)), static_cast<i32>(kCentre + steps * k.step_x));
        EXPECT_EQ(static_cast<i32>(rd32(p + 4)), static_cast<i32>(kCentre + steps * k.step_y));
      }
      EXPECT_EQ(rd32(p + 8), 65000u);
      EXPECT_EQ(rd32(p + 0xC), 10u);
      EXPECT_EQ(rdf(p + 0x10), size_of(i) * k.size_factor);
      EXPECT_EQ(rdf(p + 0x14), strength_of(i) * k.strength_factor * gain);
    }
    // Point 4 at the centre whatever the source.
    EXPECT_EQ(rd32(kPoints + 4 * kPointBytes), static_cast<u32>(kCentre));
    EXPECT_EQ(rd32(kPoints + 4 * kPointBytes + 4), static_cast<u32>(kCentre));
  }
}

// The source's offset: M3 is built from V - (X, -Y, -Z) of the s32 point at
// 0x41581C, and the second transform takes (-X, Y, Z) with V's fourth float.
TEST_F(Builder, TheOffsetPointMovesTheTransformedSource) {
  TaskRuns t;
  t.set16(kState, 1);
  Scene sc;
  sc.py = kCentre - 400;
  const harness::Outcome o = run(t, 3, 0, sc);
  const std::array<float, 3> built = {1.5f - 100.0f, 2.5f - 20.0f, -3.0f + 7.0f};
  EXPECT_EQ(g_transforms.built_from, built);
  ASSERT_EQ(g_transforms.operands.size(), 2u);
  const std::array<float, 4> second = {-100.0f, -20.0f, 7.0f, 9.0f};
  EXPECT_EQ(g_transforms.operands[1], second);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kCamera1, kProject, kAtan2, kCamera2, kTransform, kBuild, kTransform, kSin, kCos}));
  EXPECT_EQ(o.calls[3].a[0], kSp - 0x150 + 0x70);
  EXPECT_EQ(o.calls[4].a[0], kSp - 0x150 + 0x50);
  EXPECT_EQ(o.calls[4].a[2], 0x437A50u);
  EXPECT_EQ(o.calls[6].a[0], kSp - 0x150 + 0xA0);
  // The sine and cosine of the arc tangent's angle.
  EXPECT_EQ(o.calls[7].f12, bits(std::atan2(0.0f, 400.0f)));
  EXPECT_EQ(o.calls[8].f12, o.calls[7].f12);
  // 18, 3, nine of 8, 2, 5, 3, 19, 6, 5, the fade 6, 6, the size 6, 7, 6, 25, 20,
  // both groups off 3 and 3, no near point 4, 11, 3, 14, five of 23, 13,
  // four of 22, the return 15.
  TaskRuns fresh;
  fresh.set16(kState, 1);
  EXPECT_EQ(own(fresh, 3, 0, sc),
            18u + 3 + 9 * 8 + 2 + 5 + 3 + 19 + 6 + 5 + 6 + 6 + 6 + 7 + 6 + 25 + 20 + 3 + 3 + 4 + 11 + 3 + 14 + 5 * 23 +
                13 + 4 * 22 + 15);
}

// The reference points of each group take part when the group's byte is set
// and 0x3D3228(group, 0) answers 0: the smallest x^2 + y^2 of their
// transforms, below gp-0x7E90, scales the strengths by q^2 / gp-0x7E8C.
TEST_F(Builder, TheNearestReferencePointFadesTheChain) {
  const struct {
    const char* what;
    u8 group0, group1;
    u32 answer;
    std::vector<std::array<float, 4>> refs;
    std::vector<u32> asked;  // 0x3D3228's a0 at each call
    std::vector<u32> used;   // the reference points transformed
    float factor;
    u64 groups;  // the groups' own charges: a group's test 3, its two points 31 (40 with 0x3D3228's set-up),
                 // 1 for each nearer point, the near test 4 and its scaling 4
  } cases[] = {
      {"both off", 0, 0, 0, {}, {}, {}, 1.0f, 3 + 3 + 4},
      {"group 0: 16 of 25 and 16", 1, 0, 0, {{3, 4, 0, 0}, {4, 0, 9, 9}}, {0}, {kRefs[0], kRefs[1]}, 0.25f,
       3 + 31 + 2 + 3 + 4 + 4},
      {"group 1: 64 of 100 and 64", 0, 1, 0, {{6, 8, 0, 0}, {0, 8, 0, 0}}, {1}, {kRefs[2], kRefs[3]}, 4.0f,
       3 + 40 + 2 + 4 + 4},
      {"both refused", 1, 1, 1, {}, {0, 1}, {}, 1.0f, 7 + 3 + 7 + 2 + 4},
      {"both: 9 of four", 1, 1, 0, {{7, 0, 0, 0}, {6, 0, 0, 0}, {9, 0, 0, 0}, {3, 0, 0, 0}}, {0, 1},
       {kRefs[0], kRefs[1], kRefs[2], kRefs[3]}, 81.0f / 1024, 3 + 31 + 40 + 3 + 4 + 4},
      {"nearer, not near enough", 1, 0, 0, {{10, 10, 0, 0}, {20, 0, 0, 0}}, {0}, {kRefs[0], kRefs[1]}, 1.0f,
       3 + 31 + 1 + 3 + 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Scene sc;
    sc.py = kCentre - 400;
    sc.fade = 700.0f;
    sc.group0 = k.group0;
    sc.group1 = k.group1;
    sc.group_test = k.answer;
    sc.refs = k.refs;
    TaskRuns t;
    t.set16(kState, 1);
    const harness::Outcome o = run(t, 3, 0, sc);
    std::vector<u32> asked, used;
    for (const harness::StubCall& call : o.calls) {
      if (call.target == kGroupTest) {
        asked.push_back(static_cast<u32>(call.a[0]));
        EXPECT_EQ(call.a[1], 0u);
      }
      if (call.target == kTransform && call.a[0] == kSp - 0x150 + 0x60) {
        used.push_back(static_cast<u32>(call.a[2]));
        EXPECT_EQ(call.a[1], kSp - 0x150 + 0x70);
      }
    }
    EXPECT_EQ(asked, k.asked);
    EXPECT_EQ(used, k.used);
    const float gain = rdf(kGainWord);
    for (u32 i = 0; i < 9; ++i)
      EXPECT_EQ(rdf(kPoints + kPointBytes * i + 0x14), strength_of(i) * k.factor * gain) << i;
    TaskRuns fresh;
    fresh.set16(kState, 1);
    // As in the offset test, with the groups' part `groups` in place of 3 + 3 + 4.
    EXPECT_EQ(own(fresh, 3, 0, sc), 18u + 3 + 9 * 8 + 2 + 5 + 3 + 19 + 6 + 5 + 6 + 6 + 7 + 6 + 25 + 20 + k.groups +
                                        11 + 3 + 14 + 5 * 23 + 13 + 4 * 22 + 15);
  }
}

TEST_F(Builder, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kBuilder, kBuilderEnd}});
  ASSERT_EQ(mine.size() - 1, 30u);
  EXPECT_EQ(mine[1], 124u);
  harness::Setup s = task_sweep(
      [](EeContext& c) {
        task_pool::build(kGp, kPoolRecords, 1, kPoolMark);
        place_scene(Scene{});
        wr16(kMode, 2);
        const u32 at = harness::sweep_address();
        c.gpr[v0].lo = at == 0x3A1D88 ? pool_record(0) : 0;
        c.gpr[v1].lo = at == 0x3A1DB8 ? kPoints : at == 0x3A2170 ? 8 : 0;
        c.gpr[s1].lo = at >= 0x3A212C ? kPoints + 4 * kPointBytes : at >= 0x3A1EC0 ? 0x410000 : 8;
        c.gpr[s2].lo = at >= 0x3A212C ? kPointTable + 4 * kRowBytes : at >= 0x3A1EC0 ? 0x880000 : 0x3A0000;
      },
      builder_writes(1), 0x150);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

TEST_F(Chain, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kPointTask, kPointTaskEnd}});
  ASSERT_EQ(mine.size() - 1, 1u);
  EXPECT_EQ(mine[1], 123u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, task_sweep({}, point_writes(), 0))));
}

}  // namespace
