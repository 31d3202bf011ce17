// Joint-block finishing, the bone codes, the posed flags, the group points
// and the bone, trail and angles handlers of unit 0x34C000 over the real
// vector library of unit 0x348000 (with the harness probes); 0x3ABD38,
// 0x3A9698 and 0x40FBD0 are recording stubs whose answers each case scripts.
// The view matrix at 0x4334C0, the bone code table at 0x51EA60, the group
// point offset at 0x51EAF0, the collapse byte at 0x43B7F8, the wave table at
// 0x4FCE88 and the sine series are game data: fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/0034c000/joint_fixture.h"
#include "tests/generated/common/rotation_model.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using namespace joint_fixture;
using u12_unit::fb;

constexpr u32 kFinish = 0x34C4A0, kFinishEnd = 0x34C508;
constexpr u32 kCodeBone = 0x34CA70, kClear = 0x34CB38, kClearAll = 0x34CB50, kPointAddr = 0x34CB88;
constexpr u32 kPointStore = 0x34CBA8, kBone = 0x34CC38, kTrail = 0x34D038;
constexpr u32 kCollapseTest = 0x3ABD38, kStatusBit = 0x3A9698, kRandom = 0x40FBD0;
constexpr u32 kGp = u12_unit::kGp;
constexpr u32 kView = joint_records::kViewMatrix, kTable = joint_records::kBoneTable, kOffset = 0x51EAF0, kCollapse = 0x43B7F8, kWave = 0x4FCE88;
constexpr u32 kPoints = joint_records::groups::kPoints, kPosed = joint_records::tables::kPosed;
constexpr u32 kFigure = 0x879640, kSp = 0x1F0000, kM2 = 0x1F8000;
constexpr u32 kJoint = 2, kL = kFigure + 0xA050 + 64 * kJoint, kB = kFigure + 0x5730 + 192 * kJoint;
constexpr u32 kParentAt = kFigure + 0xDB0;

// The targets of the bone code table, in the order the routine lays them out.
constexpr u32 kTargets[17] = {0x34CA98, 0x34CAA4, 0x34CAAC, 0x34CAB4, 0x34CABC, 0x34CAC4,
                              0x34CACC, 0x34CAD4, 0x34CADC, 0x34CAE4, 0x34CAEC, 0x34CAF4,
                              0x34CAFC, 0x34CB04, 0x34CB0C, 0x34CB1C, 0x34CB2C};
constexpr i32 kResults[17] = {0, 1, 2, 5, 6, 29, 54, 31, 56, 34, 59, 38, 63, 79, 82, 91, -1};
constexpr i32 kSlots[17] = {0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 2, -1};

// The fixture table: code 57 + k goes to target k for k < 17, the codes
// above to the last target.
void place_table() {
  for (u32 k = 0; k < 33; ++k) wr32(kTable + 4 * k, kTargets[k < 17 ? k : 16]);
}

class Handlers : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

const Mat kView_ = {{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}};
const Mat kM2Mat = {{{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 0.5f, 0}, {1, 2, 3, 1}}};

// The figure, its joint block and local matrix, the parent, G and M2.
void place_joint(const Mat& world, const Mat& local) {
  std::memset(ram(kFigure), 0, 0xB8A0);
  put_mat(kB, world);
  wr32(kB + 0xB0, kParentAt);
  put_mat(kParentAt, kParent);
  put_mat(kL, local);
  put_mat(kView, kView_);
  put_mat(kM2, kM2Mat);
}

// What the finish writes for world matrix W: G o W at +0x40, rows 0-2 of
// M2 o W at +0x80.
void expect_finished(const Mat& w) {
  EXPECT_EQ(get_mat(kB + 0x40), compose(kView_, w));
  const Mat r = compose(kM2Mat, w);
  for (u32 k = 0; k < 3; ++k) EXPECT_EQ(u12_unit::get_vec(kB + 0x80 + 16 * k), r[k]) << k;
  EXPECT_EQ(rd32(kB + 0xB0), kParentAt);
}

TEST_F(Handlers, FinishComposesTheViewAndTheCallersMatrix) {
  const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp,
                                             [](EeContext& c) {
                                               u12_unit::vf0_w_one(c);
                                               place_joint(kTurn, kIdentity);
                                               c.gpr[a0].lo = kB;
                                               c.gpr[a1].lo = kM2;
                                             }),
                         .writes = {{kB + 0x40, 0x70}}};
  const harness::Outcome o = harness::checked_run(kFinish, s);
  expect_finished(kTurn);
  EXPECT_EQ(get_mat(kB), kTurn);
  EXPECT_EQ(harness::own_cycles(kFinish, kFinish, kFinishEnd, s).own, 26u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, at, gp, sp, ra}));
}

// ---- the bone codes --------------------------------------------------------------------------

TEST_F(Handlers, BoneCodesGoThroughTheGamesTable) {
  constexpr u32 kSlot = kSp + 0x100;
  struct Case {
    i32 code;
    i32 result, slot;  // slot: the word left at a1 (-7 untouched)
    u64 cycles;
  };
  std::vector<Case> cases = {{56, -1, -7, 6}, {90, -1, -7, 6}, {-1, -1, -7, 6}, {0x10039, -1, -7, 6}};
  for (u32 k = 0; k < 17; ++k) {
    const u64 target = kTargets[k] == 0x34CA98 ? 3 : (kTargets[k] == 0x34CB0C || kTargets[k] == 0x34CB1C) ? 4 : 2;
    cases.push_back({57 + static_cast<i32>(k), kResults[k], kSlots[k] < 0 ? -7 : kSlots[k], 10 + target});
  }
  cases.push_back({89, -1, -7, 12});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp,
                                               [&k](EeContext& c) {
                                                 u12_unit::vf0_w_one(c);
                                                 place_table();
                                                 wr32(kSlot, static_cast<u32>(-7));
                                                 c.gpr[a0].lo = sx(static_cast<u32>(k.code));
                                                 c.gpr[a1].lo = kSlot;
                                               }),
                           .writes = {{kSlot, 4}}};
    const harness::Outcome o = harness::checked_run(kCodeBone, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(k.result)));
    EXPECT_EQ(static_cast<i32>(rd32(kSlot)), k.slot);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// A table word that is no entry of the routine is a jump like any other:
// the dispatcher reports it.
TEST_F(Handlers, ABoneTableWordWithoutCodeMisses) {
  testsupport::StderrCapture quiet;
  const harness::Outcome o =
      harness::run(kCodeBone, harness::Mode::plain, {.init = from_marked(kSp, u12_unit::kGp, [](EeContext& c) {
                                                       u12_unit::vf0_w_one(c);
                                                       place_table();
                                                       wr32(kTable + 4 * 3, 0x34CAA0);
                                                       c.gpr[a0].lo = 60;
                                                       c.gpr[a1].lo = kSp + 0x100;
                                                     })});
  EXPECT_TRUE(o.halted);
  EXPECT_FALSE(o.finished);
}

// ---- the posed flags and the group points ----------------------------------------------------

TEST_F(Handlers, PosedFlagsAreClearedOneOrAll) {
  const auto marked = from_marked(kSp, u12_unit::kGp, [](EeContext& c) {
    u12_unit::vf0_w_one(c);
    for (u32 f = 0; f < 6; ++f) wr16(kPosed + 2 * f, 0x0101);
  });
  const harness::Outcome one = harness::checked_run(
      kClear, {.init = harness::chained(marked, [](EeContext& c) { c.gpr[a0].lo = 2; }).init,
               .writes = {{kPosed + 4, 2}}});
  EXPECT_EQ(one.ctx.gpr[v0].lo, kPosed);
  EXPECT_EQ(one.cycles, 6u);
  for (u32 f = 0; f < 6; ++f) EXPECT_EQ(rd16(kPosed + 2 * f), f == 2 ? 0u : 0x0101u) << f;

  const harness::Outcome all = harness::checked_run(kClearAll, {.init = marked, .writes = {{kPosed, 8}}});
  for (u32 f = 0; f < 6; ++f) EXPECT_EQ(rd16(kPosed + 2 * f), f < 4 ? 0u : 0x0101u) << f;
  EXPECT_EQ(all.cycles, 4u + 4u * (2u + 6u + 4u) + 4u);
  EXPECT_EQ(all.ctx.gpr[sp].lo, kSp);
}

TEST_F(Handlers, GroupPointAddresses) {
  const struct { u32 h, i; } cases[] = {{0, 0}, {1, 2}, {3, 1}, {2, 0}, {0xFFFFFFFFu, 2}};
  for (const auto& k : cases) {
    const harness::Outcome o =
        harness::checked_run(kPointAddr, {.init = from_marked(kSp, u12_unit::kGp, [&k](EeContext& c) {
                                            u12_unit::vf0_w_one(c);
                                            c.gpr[a0].lo = k.h;
                                            c.gpr[a1].lo = k.i;
                                          })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, kPoints + 48 * k.h + 16 * k.i);
    // Group -1 lies below group 0: a signed product, HI its sign.
    EXPECT_EQ(o.ctx.lo.lo, sx(48u * k.h));
    EXPECT_EQ(o.ctx.hi.lo, k.h == 0xFFFFFFFFu ? ~u64{0} : 0u);
    EXPECT_EQ(o.cycles, 8u);
  }
}

const Vec kOffsetVec = {2, -4, 8, 1};

// Point 0 copies the block's translation and keeps its own w; points 1 and
// 2 are the game's offset under the world matrix.
// Group -1's points lie below group 0's (the group is taken signed).
TEST_F(Handlers, GroupPointsFromTheBlock) {
  for (const u16 group : {u16{3}, u16{0xFFFF}})
  for (u32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(testing::Message() << group << " " << i);
    const u32 point = kPoints + 48 * static_cast<u32>(static_cast<i16>(group)) + 16 * i;
    const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp,
                                               [i, group](EeContext& c) {
                                                 u12_unit::vf0_w_one(c);
                                                 place_joint(kTurn, kIdentity);
                                                 wr16(kFigure + 0x1E, group);
                                                 u12_unit::put_vec(kOffset, kOffsetVec);
                                                 std::memset(ram(kPoints - 48), 0xEE, 240);
                                                 c.gpr[a0].lo = kFigure;
                                                 c.gpr[a1].lo = i;
                                                 c.gpr[a2].lo = kB;
                                               }),
                           .writes = {{point, 16}}};
    const harness::Outcome o = harness::checked_run(kPointStore, s);
    if (i == 0) {
      EXPECT_EQ(u12_unit::get_vec(point)[0], kTurn[3][0]);
      EXPECT_EQ(u12_unit::get_vec(point)[1], kTurn[3][1]);
      EXPECT_EQ(u12_unit::get_vec(point)[2], kTurn[3][2]);
      EXPECT_EQ(rd32(point + 12), 0xEEEEEEEEu);
      EXPECT_EQ(o.cycles, 9u + 5u + 3u);
    } else {
      EXPECT_EQ(u12_unit::get_vec(point), transform(kTurn, kOffsetVec));
      EXPECT_EQ(harness::own_cycles(kPointStore, kPointStore, kBone, s).own, 9u + 15u + 3u);
    }
    EXPECT_TRUE(u12_unit::marked_outside(kPoints - 48, 240, 0xEE, {{point, 16}}));
  }
}

// ---- the bone handler ------------------------------------------------------------------------

constexpr Mat kBoneMat = {{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, -1, 0}, {6, 2, 832, 1}}};
constexpr Mat kLocal = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 7, 9, 1}}};
constexpr Mat kWorld = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {6, 100, 8, 1}}};

struct BoneRun {
  i16 kind = 33;
  i32 code = 58;
  u64 collapse_test = 0;  // 0x3ABD38's answer
  u8 collapse = 0;        // the byte at 0x43B7F8
  u16 posed = 1;
  u32 word1 = 0;          // gp-0x7210
  u64 status = 0;         // 0x3A9698's answer
  u64 random = 5;         // 0x40FBD0's answer
  u16 figure = 1;         // +0x20, the posed flag's index
};

Spans bone_writes() {
  return {{kL, 64}, {kB, 0xB0}, {kPoints, 192}, {kFigure + 0xB120, 2}};
}

harness::Setup bone_run(const BoneRun& k) {
  harness::script(kCollapseTest, {.v0 = k.collapse_test});
  harness::script(kStatusBit, {.v0 = k.status});
  harness::script(kRandom, {.v0 = k.random});
  return {.init = from_marked(kSp, u12_unit::kGp,
                              [k](EeContext& c) {
                                u12_unit::vf0_w_one(c);
                                place_joint(kWorld, kLocal);
                                place_table();
                                wr16(kFigure + 0x2A, static_cast<u16>(k.kind));
                                wr16(kFigure + 0x20, k.figure);
                                wr16(kFigure + 0x1E, 2);
                                wr16(kFigure + 0xB120, 0x140);
                                wr16(kPosed + 2 * static_cast<u32>(static_cast<i16>(k.figure)), k.posed);
                                ram(kCollapse)[0] = k.collapse;
                                wr32(kGp - 0x7210, k.word1);
                                wr32(kGp - 0x720C, 0);
                                put_mat(kFigure + 0x560, kParent);
                                for (u32 b : {0u, 5u, 82u, 91u}) put_mat(kFigure + 0x87D0 + 64 * b, kBoneMat);
                                u12_unit::put_vec(kOffset, kOffsetVec);
                                std::memset(ram(kPoints), 0xEE, 192);
                                std::memset(ram(kWave), 0, 10240);
                                // v = 5 + 0x180 once the phase has advanced
                                wr16(kWave + 2 * (1024 + 0xC2), static_cast<u16>(-484));  // x: -2
                                wr16(kWave + 2 * 0x185, 191);                             // y: 0
                                wr16(kWave + 2 * 0xC2, 576);                              // z: 3
                                c.gpr[a0].lo = sx(static_cast<u32>(k.code));
                                c.gpr[a1].lo = kL;
                                c.gpr[a2].lo = kFigure;
                                c.gpr[a3].lo = kB;
                                c.gpr[t0].lo = kM2;
                              }),
          .writes = bone_writes()};
}

TEST_F(Handlers, BoneHandlerRefusesOtherKindsAndCodes) {
  const struct {
    const char* what;
    i16 kind;
    i32 code;
    u64 cycles;  // 0: not counted
    std::vector<u32> calls;
  } cases[] = {
      {"kind 32", 32, 58, 29, {}},
      {"kind -33", -33, 58, 29, {}},
      {"code 56", 33, 56, 0, {}},
      {"code 90", 33, 90, 0, {}},
      {"code -1", 33, -1, 0, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kBone, bone_run({.kind = k.kind, .code = k.code}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(get_mat(kL), kLocal);
    EXPECT_EQ(get_mat(kB), kWorld);
    for (const harness::Span& st : o.stores) EXPECT_LT(st.addr, kSp) << "only the frame";
    EXPECT_TRUE(call_targets(o).empty());
    if (k.cycles) {
      EXPECT_EQ(o.cycles, k.cycles);
    }
  }
}

// A bone b other than 0: its matrix with L's translation kept (w from the
// bone matrix), W = parent o L, the group point for a positive slot, the
// block finished.
TEST_F(Handlers, BoneHandlerTakesTheBoneMatrix) {
  const struct { i32 code; i32 slot; } cases[] = {{60, -1}, {71, 1}, {72, 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.code);
    const harness::Outcome o = harness::checked_run(kBone, bone_run({.code = k.code}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    Mat l = kBoneMat;
    l[3] = {kLocal[3][0], kLocal[3][1], kLocal[3][2], kBoneMat[3][3]};
    EXPECT_EQ(get_mat(kL), l);
    const Mat w = compose(kParent, l);
    EXPECT_EQ(get_mat(kB), w);
    expect_finished(w);
    const Spans point = k.slot > 0 ? Spans{{kPoints + 96 + 16 * static_cast<u32>(k.slot), 16}} : Spans{};
    if (k.slot > 0) {
      EXPECT_EQ(u12_unit::get_vec(kPoints + 96 + 16 * k.slot), transform(w, kOffsetVec));
    }
    EXPECT_TRUE(u12_unit::marked_outside(kPoints, 192, 0xEE, point));
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kCollapseTest}));
  }
}

// The collapse: rows 0-2 of L zeroed (its translation kept), W's
// translation L's through the parent, the block finished twice.
TEST_F(Handlers, BoneHandlerCollapsesTheJoint) {
  const struct { const char* what; BoneRun run; } cases[] = {
      {"by 0x3ABD38", {.code = 60, .collapse_test = 1}},
      {"by the byte 8", {.code = 60, .collapse = 8}},
      {"bone 0 by the byte", {.code = 57, .collapse = 8}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kBone, bone_run(k.run));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    Mat l{};
    l[3] = kLocal[3];
    EXPECT_EQ(get_mat(kL), l);
    const Mat w = compose(kParent, l);
    EXPECT_EQ(get_mat(kB), w);
    EXPECT_EQ(w[3], transform(kParent, kLocal[3]));
    expect_finished(w);
    EXPECT_TRUE(u12_unit::marked_outside(kPoints, 192, 0xEE, {}));
  }
  // a byte of 7 does not collapse
  const harness::Outcome o = harness::checked_run(kBone, bone_run({.code = 60, .collapse = 7}));
  EXPECT_EQ(get_mat(kL)[0], kBoneMat[0]);
}

// Bone 0: the bone matrix plus (0, 150, -800). Not posed: W = parent o L
// alone. Posed: W = F+0x560 o L, its translation smoothed from the old one
// (dx / 12, dy and dz / 16) and wobbled by the wave table, point 0 set and
// the block finished.
TEST_F(Handlers, BoneZeroIsOffsetSmoothedAndWobbled) {
  Mat l = kBoneMat;
  l[3] = {6, 152, 32, 1};
  {
    SCOPED_TRACE("not posed");
    const harness::Outcome o = harness::checked_run(kBone, bone_run({.code = 57, .posed = 0}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(get_mat(kL), l);
    EXPECT_EQ(get_mat(kB), compose(kParent, l));
    for (u32 a = kB + 0x40; a < kB + 0xB0; a += 4) ASSERT_EQ(rd32(a), 0u) << std::hex << a;
    EXPECT_TRUE(u12_unit::marked_outside(kPoints, 192, 0xEE, {}));
    EXPECT_EQ(rd16(kFigure + 0xB120), 0x140u);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kCollapseTest}));
  }
  const Mat turned = compose(kParent, l);  // translation (42, 132, 24)
  ASSERT_EQ(turned[3], (Vec{42, 132, 24, 1}));
  const struct {
    const char* what;
    BoneRun run;
    Vec t;
    u16 phase;
    std::vector<u32> calls;
  } cases[] = {
      // (6 + 36/12 - 2, 100 + 32/16 + 0, 8 + 16/16 + 3)
      {"wobbling", {.code = 57}, {7, 102, 12, 1}, 0x180,
       {kCollapseTest, kStatusBit, kRandom, kRandom, kRandom}},
      {"held by the word", {.code = 57, .word1 = 1}, {6, 100, 8, 1}, 0x140,
       {kCollapseTest, kRandom, kRandom, kRandom}},
      {"held by the status bit", {.code = 57, .status = 1}, {6, 100, 8, 1}, 0x140,
       {kCollapseTest, kStatusBit, kRandom, kRandom, kRandom}},
      // Figure -1's flag lies below figure 0's; 0x8000 is set.
      {"figure -1, posed 0x8000", {.code = 57, .posed = 0x8000, .figure = 0xFFFF}, {7, 102, 12, 1}, 0x180,
       {kCollapseTest, kStatusBit, kRandom, kRandom, kRandom}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kBone, bone_run(k.run));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(get_mat(kL), l);
    Mat w = turned;
    w[3] = k.t;
    EXPECT_EQ(get_mat(kB), w);
    expect_finished(w);
    const Vec p = u12_unit::get_vec(kPoints + 96);
    EXPECT_EQ((Vec{p[0], p[1], p[2], 0}), (Vec{k.t[0], k.t[1], k.t[2], 0}));
    EXPECT_EQ(rd32(kPoints + 96 + 12), 0xEEEEEEEEu);
    EXPECT_EQ(rd16(kFigure + 0xB120), k.phase);
    EXPECT_EQ(call_targets(o), k.calls);
  }
}

// The wobble's index: v / 2 truncates toward zero for a negative phase, and
// only the low six bits of the random value count.
TEST_F(Handlers, BoneZeroWobbleIndexes) {
  // A negative random value (its low six bits count) and a negative z entry,
  // divided by 192 signed.
  const struct { u16 phase; u64 random; i32 z; } cases[] = {
      {0xFF00, 0x47, 16}, {0x0FFF, 0x7FFFFFC1, 16}, {0x0100, sx(0xFFFFFFC5u), -16}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.phase);
    harness::Setup s = bone_run({.code = 57, .random = k.random});
    s.init = harness::chained(s.init, [&k](EeContext&) {
               wr16(kFigure + 0xB120, k.phase);
               const i32 v = static_cast<i32>(k.random & 0x3F) + static_cast<i16>(k.phase + 64);
               std::memset(ram(kWave), 0, 10240);
               wr16(kWave + 2 * (1024 + ((v / 2) & 0xFFF)), 192 * 4);
               wr16(kWave + 2 * (v & 0xFFF), static_cast<u16>(-192 * 8));
               wr16(kWave + 2 * ((v / 2) & 0xFFF), static_cast<u16>(192 * k.z));
             }).init;
    harness::checked_run(kBone, s);
    EXPECT_EQ(u12_unit::get_vec(kB + 0x30), (Vec{9 + 4, 102 - 8, static_cast<float>(9 + k.z), 1}));
  }
}

// ---- the trail handler -----------------------------------------------------------------------

// A FixedMatrix: 4.12 rows, int32 translation.
void put_fixed(u32 at, const i16 (&m)[9], const i32 (&t)[3]) {
  for (u32 k = 0; k < 9; ++k) wr16(at + 2 * k, static_cast<u16>(m[k]));
  for (u32 k = 0; k < 3; ++k) wr32(at + 0x14 + 4 * k, static_cast<u32>(t[k]));
}
// As the conversion leaves it: transposed, scaled by 1/4096, translation unscaled.
Mat float_of(const i16 (&m)[9], const i32 (&t)[3]) {
  Mat o{};
  for (u32 r = 0; r < 3; ++r)
    for (u32 k = 0; k < 3; ++k) o[k][r] = static_cast<float>(m[3 * r + k]) / 4096.0f;
  o[3] = {static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2]), 1.0f};
  return o;
}

TEST_F(Handlers, TrailHandlerTakesCodesThreeToEleven) {
  constexpr u32 kSlotTable = 0x8791A0;
  const struct {
    i32 code;
    bool slots;  // bit 0 of +0xB130
    i32 q;       // 0: refused
    i16 figure = 1;  // +0x20: figure -1's slots lie below figure 0's
  } cases[] = {{2, false, 0}, {3, false, 1}, {5, true, 1}, {8, false, 2}, {11, false, 3}, {11, true, 3},
               {12, false, 0}, {-3, false, 0}, {-1, true, 0}, {0, false, 0}, {8, true, 2, -1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "code " << k.code << (k.slots ? " from the slots" : ""));
    const harness::Setup s{
        .init = from_marked(kSp, u12_unit::kGp,
                            [&k](EeContext& c) {
                              u12_unit::vf0_w_one(c);
                              place_joint(kWorld, kLocal);
                              put_mat(kView, kView_);
                              wr16(kFigure + 0x20, static_cast<u16>(k.figure));
                              wr16(kFigure + 0xB130, k.slots ? 0x8001 : 0x8000);
                              for (u32 j = 0; j < 3; ++j) {
                                const i16 m[9] = {0, 4096, 0, static_cast<i16>(-2048 * (j + 1)), 0, 0, 0, 0, 1024};
                                const i32 t[3] = {static_cast<i32>(j) + 1, -3, 100000};
                                put_fixed(kFigure + 0xBD4 + 80 * j, m, t);
                                const i16 n[9] = {4096, 0, 0, 0, 0, -4096, 0, static_cast<i16>(1024 * (j + 1)), 0};
                                put_fixed(kSlotTable + 160 * static_cast<u32>(k.figure) + 32 * (j + 2), n, t);
                              }
                              c.gpr[a0].lo = sx(static_cast<u32>(k.code));
                              c.gpr[a1].lo = kL;
                              c.gpr[a2].lo = kFigure;
                              c.gpr[a3].lo = kB;
                              c.gpr[t0].lo = kM2;
                            }),
        .writes = {{kL, 64}, {kB, 0xB0}}};
    const harness::Outcome o = harness::checked_run(kTrail, s);
    if (k.q == 0) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_EQ(get_mat(kL), kLocal);
      EXPECT_EQ(get_mat(kB), kWorld);
      EXPECT_EQ(o.cycles, 15u + 6u);
      continue;
    }
    const u32 j = static_cast<u32>(k.q) - 1;
    const i32 t[3] = {static_cast<i32>(j) + 1, -3, 100000};
    const i16 m[9] = {0, 4096, 0, static_cast<i16>(-2048 * (j + 1)), 0, 0, 0, 0, 1024};
    const i16 n[9] = {4096, 0, 0, 0, 0, -4096, 0, static_cast<i16>(1024 * (j + 1)), 0};
    const Mat l = k.slots ? float_of(n, t) : float_of(m, t);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(get_mat(kL), l);
    EXPECT_EQ(get_mat(kB), compose(kParent, l));
    expect_finished(compose(kParent, l));
  }
}

// ---- the angles handler ----------------------------------------------------------------------

// Over the real rotation 0x349D70: a matching state keeps the rotation of
// t0's angles (x, then y, then z) in L's rows 0-2, another state zeroes
// them; L's translation stays and its w becomes 1.0; W = parent o L and the
// block is finished. The sine series and the offsets K (pi/2) are fixtures.
constexpr u32 kAngles = 0x34D108, kTriple = 0x1F8100;

TEST_F(Handlers, AnglesHandlerRotatesByTheTriple) {
  const u32 angles[3] = {fb(0.5f), fb(-1.25f), fb(2.0f)};
  for (const i16 state : {26, 4}) {
    SCOPED_TRACE(state);
    const harness::Setup s{
        .init = from_marked(
            kSp, u12_unit::kGp,
            [state, &angles](EeContext& c) {
              u12_unit::vf0_w_one(c);
              place_joint(kWorld, {{{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {5, 7, 9, 3}}});
              rotation_model::place_series_and_offsets(kGp);
              for (u32 a = 0; a < 3; ++a) wr32(kTriple + 4 * a, angles[a]);
              wr16(kFigure + 0x2A, 15);
              wr16(kFigure + 0x28, static_cast<u16>(state));
              u12_unit::set_registers(c, {{a0, 120}, {a1, kL}, {a2, kFigure}, {a3, kB}, {t0, kTriple}, {t1, kM2}});
            }),
        .writes = {{kL, 64}, {kB, 0xB0}}};
    const harness::Outcome o = harness::checked_run(kAngles, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    const rotation_model::Rows r = rotation_model::rotation_rows(
        {angles[0], angles[1], angles[2]}, {rotation_model::kHalfPi, rotation_model::kHalfPi, rotation_model::kHalfPi},
        rotation_model::kOrderXyz);
    Mat l{};
    for (u32 row = 0; row < 3; ++row)
      for (u32 lane = 0; lane < 4; ++lane) l[row][lane] = state == 26 ? u12_unit::bf(r[row][lane]) : 0.0f;
    l[3] = {5, 7, 9, 1};
    const Mat got = get_mat(kL);
    EXPECT_EQ(got, l);
    if (state == 26) {  // bit for bit, the scale by 1.0 included
      for (u32 row = 0; row < 3; ++row)
        for (u32 lane = 0; lane < 4; ++lane) EXPECT_EQ(rd32(kL + 16 * row + 4 * lane), r[row][lane]) << row << lane;
    }
    EXPECT_EQ(get_mat(kB), compose(kParent, got));
    expect_finished(compose(kParent, got));
    EXPECT_TRUE(call_targets(o).empty());
  }
}

}  // namespace
