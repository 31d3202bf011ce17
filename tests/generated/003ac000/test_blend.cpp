// The full-screen blend draw 0x3AC9D8, the blend task 0x3ACAB0, the transform
// task 0x3ACB08 and the spark task 0x3ACCD0 (with the harness probes), run
// as the task runner runs them: a0 = the task record, kept from run to run.
// The stand-ins answer unit 0x3A8000 (the random floats of 0x3A94B0 from a
// list, the step gate 0x3AA5E8 as scripted) and unit 0x3CC000 (the quad
// draw 0x3CE5D8, which also notes the draw-state words it finds); every
// other unit is a recording stub. The blend table, the
// floats below gp and the random answers are game data: fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/helpers/fpu.h"
#include "tests/generated/003ac000/unit_3ac000.h"
#include "tests/generated/common/effect_test.h"
#include "tests/generated/common/random_floats.h"
#include "tests/support/capture_stderr.h"

namespace {

// What the quad draw found when it was called.
struct Draw {
  u32 depth;       // gp-0x69C0
  u64 colour;      // gp-0x69B8
  u64 alpha;       // gp-0x69B0
  u32 stack_word;  // sp+0, the fifth stack argument
};
std::vector<Draw> g_draws;

}  // namespace

RANDOM_FLOATS_STAND_IN()

void unit_003cc000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3CC000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  if (target == 0x3CE5D8) {
    const u32 gpv = static_cast<u32>(c.gpr[28].lo), spv = static_cast<u32>(c.gpr[29].lo);
    g_draws.push_back({guest_ram::rd32(gpv - 0x69C0), guest_ram::rd64(gpv - 0x69B8), guest_ram::rd64(gpv - 0x69B0),
                       guest_ram::rd32(spv)});
  }
  harness::stub_enter(c, target, d);
}
HARNESS_UNIT_STEP(003cc000)

namespace {

using namespace effect_test;
using fpu_detail::kSign;
using L = kit::UnitInfo<0x3AC000>;

constexpr u32 kDraw = 0x3AC9D8, kBlendTask = 0x3ACAB0, kTransform = 0x3ACB08, kSparkTask = 0x3ACCD0,
              kFamilyEnd = 0x3ACEE0;
constexpr u32 kQuad = 0x3CE5D8, kGate = 0x3AA5E8, kRandomWord = 0x40FBD0, kSine = 0x407728, kCosine = 0x407640;
constexpr u32 kMatrixSetUp = 0x356710, kMatrixApply = 0x34AD60, kTransformCall = 0x3D10D0;
constexpr u32 kBlendTable = 0x437D10, kMatrix = 0x8D7E00, kP0 = 0x879640, kP1 = 0x884EE0;
constexpr u32 kDepth = kGp - 0x69C0, kColour = kGp - 0x69B8, kAlpha = kGp - 0x69B0, kMode = kGp - 0x743A;
constexpr u32 kOldDepth = 0x0ABCDEF0;
constexpr u32 kOne = 0x3F800000;
constexpr u32 kF20Mark = 0x4E000014, kF21Mark = 0x4E000015;

// Record fields (offsets from the record).
constexpr u32 kFirst = 0x18, kParam = 0x1A, kLeft = 0x1C, kT = 0x30;

// The task record from its flag word on, and the draw-state words.
Spans record_writes() { return {{kTask + kFlags, 0x14C}}; }
Spans draw_writes() { return {{kDepth, 4}, {kColour, 16}}; }

// Blend records: bytes +0..+8, the rest 0xEE.
constexpr u8 kBlendBytes[3][9] = {{0x80, 0x40, 0x20, 0xF0, 0x01, 0x02, 0x03, 0x01, 0x80},
                                  {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                  {0x12, 0x34, 0x56, 0x78, 0x00, 0x01, 0x00, 0x02, 0x30}};
constexpr u64 kColours[3] = {0xF0204080, 0xFFFFFFFF, 0x78563412};
constexpr u64 kAlphas[3] = {0x0000008000000079, 0x000000FF00003FFF, 0x0000003000000084};

class Blend : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    for (u32 k = 0; k < 3; ++k) {
      std::memset(ram(kBlendTable + 16 * k), 0xEE, 16);
      std::memcpy(ram(kBlendTable + 16 * k), kBlendBytes[k], 9);
    }
    wr32(kDepth, kOldDepth);
    wr64(kColour, 0x1111111111111111);
    wr64(kAlpha, 0x2222222222222222);
    gate(0);
    harness::script(kQuad, {});
    harness::script(kRandomWord, {});
    harness::script(kSine, {});
    harness::script(kCosine, {});
    harness::script(kTransformCall, {});
    harness::script(kMatrixSetUp, {});
    harness::script(kMatrixApply, {});
    harness::script(kEndTask, {});
    random_floats::answers.clear();
  }
  static void gate(u32 v0) { harness::script(kGate, {.v0 = v0, .f0 = 0, .writes = {}}); }
  // Each mode's run starts its stand-ins afresh.
  // f20 and f21 hold marks the routines must give back.
  static void fresh_stand_ins(EeContext& c) {
    g_draws.clear();
    random_floats::restart();
    c.fpr[20] = kF20Mark;
    c.fpr[21] = kF21Mark;
  }
};

// ---- 0x3AC9D8 -------------------------------------------------------------------------------------------

// Each blend record: the depth word is 0x000FFEF0 while the quad is drawn and
// comes back afterwards; the colour is the record's word unsigned, the ALPHA
// doubleword the five bytes at their fields; the quad covers 640 x 448 with
// the stack word 1.
TEST_F(Blend, TheDrawSetsTheBlendOfEachRecordForOneQuad) {
  for (u32 k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const harness::Outcome o = harness::checked_run(
        kDraw, {.init = from_marked(kSp, kGp,
                                    [k](EeContext& c) {
                                      fresh_stand_ins(c);
                                      c.gpr[a0].lo = k;
                                    }),
                .memory = {{ram(kGp - 0x8000), 0x8000}},
                .writes = draw_writes()});
    ASSERT_EQ(o.calls.size(), 1u);
    const harness::StubCall& q = o.calls[0];
    EXPECT_EQ(q.target, kQuad);
    EXPECT_EQ(q.a[0], 0u);
    EXPECT_EQ(q.a[1], 0u);
    EXPECT_EQ(q.a[2], 640u);
    EXPECT_EQ(q.a[3], 0u);
    EXPECT_EQ(q.t[0], 0u);
    EXPECT_EQ(q.t[1], 448u);
    EXPECT_EQ(q.t[2], 640u);
    EXPECT_EQ(q.t[3], 448u);
    ASSERT_EQ(g_draws.size(), 1u);
    EXPECT_EQ(g_draws[0].depth, 0x000FFEF0u);
    EXPECT_EQ(g_draws[0].colour, kColours[k]);
    EXPECT_EQ(g_draws[0].alpha, kAlphas[k]);
    EXPECT_EQ(g_draws[0].stack_word, 1u);
    EXPECT_EQ(rd32(kDepth), kOldDepth);
    EXPECT_EQ(rd64(kColour), kColours[k]);
    EXPECT_EQ(rd64(kAlpha), kAlphas[k]);
    EXPECT_EQ(o.cycles, 5u + 44 + 5);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
  }
}

// An index of 3 or more, unsigned over the whole register, draws nothing and
// leaves the draw-state words; v0 = 0.
TEST_F(Blend, AnIndexOfThreeOrMoreDrawsNothing) {
  for (const u64 index : {u64{3}, u64{0xFFFF}, ~u64{0}, u64{1} << 32}) {
    SCOPED_TRACE(index);
    const harness::Outcome o = harness::checked_run(
        kDraw, {.init = from_marked(kSp, kGp,
                                    [index](EeContext& c) {
                                      fresh_stand_ins(c);
                                      c.gpr[a0].lo = index;
                                    }),
                .writes = {}});
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(rd32(kDepth), kOldDepth);
    EXPECT_EQ(rd64(kColour), 0x1111111111111111u);
    EXPECT_EQ(rd64(kAlpha), 0x2222222222222222u);
    EXPECT_EQ(o.cycles, 5u + 4);
    EXPECT_TRUE(o.stores.size() == 2);  // ra and s0 in the frame
  }
}

// ---- 0x3ACAB0 -------------------------------------------------------------------------------------------

// One run: the blend of +26 (signed), the gate, the countdown and the end.
TEST_F(Blend, TheBlendTaskCountsItsUngatedRunsDown) {
  const struct {
    const char* what;
    u16 param;
    u32 left, gate;
    u32 left_after;
    bool ends;
    u64 cycles;  // own 6 + 2 + 2, 2 the decrement, 4 the test, 2 the return or J; the draw 54 or 9
  } cases[] = {
      {"two left", 1, 2, 0, 1, false, 6 + 2 + 2 + 2 + 4 + 2 + 54},
      {"one left", 2, 1, 0, 0, true, 6 + 2 + 2 + 2 + 4 + 2 + 54},
      {"gated, one left", 0, 1, 1, 1, false, 6 + 2 + 2 + 4 + 2 + 54},
      {"gated, none left", 0, 0, 1, 0, true, 6 + 2 + 2 + 4 + 2 + 54},
      {"none left", 1, 0, 0, 0xFFFFFFFF, true, 6 + 2 + 2 + 2 + 4 + 2 + 54},
      {"negative", 2, 0x80000000, 7, 0x80000000, true, 6 + 2 + 2 + 4 + 2 + 54},
      {"the largest", 0, 0x7FFFFFFF, 0, 0x7FFFFFFE, false, 6 + 2 + 2 + 2 + 4 + 2 + 54},
      {"blend -1", 0xFFFF, 3, 0, 2, false, 6 + 2 + 2 + 2 + 4 + 2 + 9},
      {"blend 3", 3, 3, 0, 2, false, 6 + 2 + 2 + 2 + 4 + 2 + 9},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    gate(k.gate);
    TaskRuns t;
    t.set32(kFlags, 0x00A00000);
    t.set16(kFirst, 0x5A5A);
    t.set16(kParam, k.param);
    t.set32(kLeft, k.left);
    t.set32(0x20, 0x13579BDF);
    const harness::Outcome o = t.run(kBlendTask, record_writes() + draw_writes(), fresh_stand_ins);
    const bool drawn = k.param < 3;
    std::vector<u32> want = {kGate};
    if (drawn) want.insert(want.begin(), kQuad);
    if (k.ends) want.push_back(kEndTask);
    EXPECT_EQ(call_targets(o), want);
    if (k.ends) {
      EXPECT_EQ(o.calls.back().a[0], kTask);
    }
    EXPECT_EQ(t.get32(kLeft), k.left_after);
    EXPECT_EQ(t.get32(kFlags), 0x00A00000u);
    EXPECT_EQ(t.get16(kFirst), 0x5A5Au);
    EXPECT_EQ(t.get32(0x20), 0x13579BDFu);
    EXPECT_EQ(g_draws.size(), drawn ? 1u : 0u);
    if (drawn) {
      EXPECT_EQ(g_draws[0].colour, kColours[k.param]);
    }
    EXPECT_EQ(rd32(kDepth), kOldDepth);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
  }
}

// Three runs left and the gate closed on the second: four runs draw, the
// fourth ends the task.
TEST_F(Blend, TheBlendTaskEndsOnItsLastUngatedRun) {
  TaskRuns t;
  t.set16(kParam, 2);
  t.set32(kLeft, 3);
  const u32 gates[] = {0, 1, 0, 0};
  const u32 left[] = {2, 2, 1, 0};
  for (u32 run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    gate(gates[run]);
    const harness::Outcome o = t.run(kBlendTask, record_writes() + draw_writes(), fresh_stand_ins);
    EXPECT_EQ(t.get32(kLeft), left[run]);
    EXPECT_EQ(effect_test::calls_to(o, kQuad), 1u);
    EXPECT_EQ(effect_test::calls_to(o, kEndTask), run == 3 ? 1u : 0u);
  }
}

// ---- 0x3ACB08 -------------------------------------------------------------------------------------------

// The first run's choice of the transform by the mode halfword, the selector
// and the player bit; a choice hands T to 0x3D10D0 at once, any other
// combination ends the task without it.
TEST_F(Blend, TheTransformTaskPicksItsTransformAtItsFirstRun) {
  const struct {
    const char* what;
    u16 mode, param;
    u32 flags;
    u32 t;  // 0: the task ends at once
    u64 cycles;  // own; the gate closed
  } cases[] = {
      {"mode 3, 19", 3, 19, 0, kP0 + 0x2A30, 14 + 11 + 2 + 2 + 2 + 4 + 5 + 2 + 2 + 3 + 8},
      {"mode 3, 19, player 1", 3, 19, 0x20, kP1 + 0x2A30, 14 + 11 + 2 + 2 + 2 + 4 + 5 + 2 + 2 + 3 + 8},
      {"mode 3, 19, bit 15", 3, 0x8013, 0xFFFFFFDF, kP0 + 0x2A30, 14 + 11 + 2 + 2 + 2 + 4 + 5 + 2 + 2 + 3 + 8},
      {"mode 3, 18", 3, 18, 0, 0, 14 + 11 + 2 + 2 + 2 + 8},
      {"mode 3, 19 + 0x4000 as 0x4013 but mode 4", 4, 0x4013, 0, 0, 14 + 11 + 3 + 2 + 2 + 2 + 8},
      {"mode 5, 0", 5, 0, 0x20, kP1 + 0x2A30, 14 + 11 + 3 + 2 + 2 + 2 + 4 + 5 + 2 + 2 + 3 + 8},
      {"mode 5, 0 with the flag and bit 15", 5, 0xC000, 0, kP0 + 0x2A30, 14 + 11 + 3 + 2 + 2 + 2 + 4 + 5 + 2 + 2 + 3 + 8},
      {"mode 5, 1", 5, 1, 0, 0, 14 + 11 + 3 + 2 + 2 + 2 + 8},
      {"mode 7, 0", 7, 0, 0, kP0 + 0x3CF0, 14 + 11 + 3 + 2 + 2 + 2 + 4 + 5 + 2 + 2 + 3 + 8},
      {"mode 7, 0, player 1", 7, 0, 0x20, kP1 + 0x3CF0, 14 + 11 + 3 + 2 + 2 + 2 + 4 + 5 + 2 + 2 + 3 + 8},
      {"mode 7, 1", 7, 1, 0, kP0 + 0x2A30, 14 + 11 + 3 + 2 + 2 + 2 + 2 + 4 + 5 + 2 + 2 + 3 + 8},
      {"mode 7, 2", 7, 0x4002, 0x20, kP1 + 0x2A30, 14 + 11 + 3 + 2 + 2 + 2 + 2 + 4 + 5 + 2 + 2 + 3 + 8},
      {"mode 7, 3", 7, 3, 0, 0, 14 + 11 + 3 + 2 + 2 + 2 + 2 + 2 + 2 + 8},
      {"mode 0", 0, 19, 0, 0, 14 + 11 + 3 + 2 + 2 + 2 + 8},
      {"mode 0x8003", 0x8003, 19, 0, 0, 14 + 11 + 3 + 2 + 2 + 2 + 8},
  };
  gate(1);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    wr16(kMode, k.mode);
    TaskRuns t;
    t.set32(kFlags, k.flags);
    t.set16(kParam, k.param);
    t.set32(kLeft, 5);
    t.set32(kT, 0xDEADBEEF);
    EXPECT_EQ(t.own(kTransform, kSparkTask, record_writes()), k.cycles);
    const harness::Outcome o = t.run(kTransform, record_writes(), fresh_stand_ins);
    EXPECT_EQ(t.get32(kLeft), 5u);
    EXPECT_EQ(t.get32(kFlags), k.flags);
    EXPECT_EQ(t.get16(kParam), k.param);
    if (k.t == 0) {
      EXPECT_EQ(call_targets(o), std::vector<u32>{kEndTask});
      EXPECT_EQ(o.calls[0].a[0], kTask);
      EXPECT_EQ(t.get32(kT), 0xDEADBEEFu);
      EXPECT_EQ(t.get16(kFirst), 0u);
    } else {
      EXPECT_EQ(call_targets(o), (std::vector<u32>{kTransformCall, kGate}));
      EXPECT_EQ(o.calls[0].a[0], k.param & 0x3FFFu);
      EXPECT_EQ(o.calls[0].a[1], k.t);
      EXPECT_EQ(o.calls[0].f12, kOne);
      EXPECT_EQ(t.get32(kT), k.t);
      EXPECT_EQ(t.get16(kFirst), 1u);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.fpr[20], kF20Mark);
    for (u32 r : {s0, s1, s2, s3}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << r;
  }
}

// Mode 3, selector 19 with the build flag: 0x356710 and 0x34AD60 on the
// matrix at 0x8D7E00 with the vector (gp-0x7DD0, gp-0x7DCC, 0, 1.0), then
// its last row (0, 0, gp-0x7DC8, 1.0); the rest of the block is left.
TEST_F(Blend, TheTransformTaskBuildsItsMatrixForModeThreeWithTheFlag) {
  wr16(kMode, 3);
  wr32(kGp - 0x7DD0, 0xC0100000);  // -2.25
  wr32(kGp - 0x7DCC, 0x3FC00001);
  wr32(kGp - 0x7DC8, 0x43960000);  // 300.0
  std::memset(ram(kMatrix), 0xEE, 64);
  gate(0);
  TaskRuns t;
  t.set16(kParam, 0x4000 | 19);
  t.set32(kLeft, 2);
  // the frame 14, the choice 11 + 2 + 2, the build 5 + 10 + 6, the join 4, the run 5 + 2 + 2 + 2 + 3 + 8
  EXPECT_EQ(t.own(kTransform, kSparkTask, record_writes() + Spans{{kMatrix + 48, 16}}),
            14u + 11 + 2 + 2 + 5 + 10 + 6 + 4 + 5 + 2 + 2 + 2 + 3 + 8);
  const harness::Outcome o = t.run(kTransform, record_writes() + Spans{{kMatrix + 48, 16}}, fresh_stand_ins,
                                   {{ram(kMatrix), 64}});
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kMatrixSetUp, kMatrixApply, kTransformCall, kGate}));
  EXPECT_EQ(o.calls[0].a[0], kMatrix);
  EXPECT_EQ(o.calls[1].a[0], kMatrix);
  EXPECT_EQ(o.calls[1].a[1], kMatrix);
  const u32 vec = kSp - 0x70;
  EXPECT_EQ(o.calls[1].a[2], vec);
  EXPECT_EQ(rd32(vec + 0), 0xC0100000u);
  EXPECT_EQ(rd32(vec + 4), 0x3FC00001u);
  EXPECT_EQ(rd32(vec + 8), 0u);
  EXPECT_EQ(rd32(vec + 12), kOne);
  EXPECT_EQ(o.calls[2].a[0], 19u);
  EXPECT_EQ(o.calls[2].a[1], kMatrix);
  EXPECT_EQ(o.calls[2].f12, kOne);
  for (u32 off = 0; off < 48; ++off) EXPECT_EQ(ram(kMatrix)[off], 0xEE) << off;
  EXPECT_EQ(rd32(kMatrix + 48), 0u);
  EXPECT_EQ(rd32(kMatrix + 52), 0u);
  EXPECT_EQ(rd32(kMatrix + 56), 0x43960000u);
  EXPECT_EQ(rd32(kMatrix + 60), kOne);
  EXPECT_EQ(t.get32(kT), kMatrix);
  EXPECT_EQ(t.get16(kFirst), 1u);
  EXPECT_EQ(t.get32(kLeft), 1u);
  EXPECT_EQ(o.ctx.fpr[20], kF20Mark);
}

// Later runs: no choice again, T as it stands handed on every run, the
// countdown on ungated runs and the end once +28 is 0 or less.
TEST_F(Blend, TheTransformTaskHandsItsTransformOnEveryRun) {
  const struct {
    const char* what;
    u16 first;
    u32 left, gate, left_after;
    bool ends;
    u64 cycles;
  } cases[] = {
      {"two left", 1, 2, 0, 1, false, 14 + 5 + 2 + 2 + 2 + 3 + 8},
      {"one left", 7, 1, 0, 0, true, 14 + 5 + 2 + 2 + 2 + 3 + 2 + 8},
      {"gated, one left", 0xFFFF, 1, 1, 1, false, 14 + 5 + 2 + 2 + 3 + 8},
      {"gated, none left", 1, 0, 1, 0, true, 14 + 5 + 2 + 2 + 3 + 2 + 8},
      {"negative", 0x8000, 0x80000001, 0, 0x80000000, true, 14 + 5 + 2 + 2 + 2 + 3 + 2 + 8},
  };
  wr16(kMode, 9);  // would end the task at a first run
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    gate(k.gate);
    TaskRuns t;
    t.set16(kFirst, k.first);
    t.set16(kParam, 0x7FFF);
    t.set32(kLeft, k.left);
    t.set32(kT, 0x00ABCDE0);
    const harness::Outcome o = t.run(kTransform, record_writes(), fresh_stand_ins);
    std::vector<u32> want = {kTransformCall, kGate};
    if (k.ends) want.push_back(kEndTask);
    EXPECT_EQ(call_targets(o), want);
    EXPECT_EQ(o.calls[0].a[0], 0x3FFFu);
    EXPECT_EQ(o.calls[0].a[1], 0x00ABCDE0u);
    EXPECT_EQ(o.calls[0].f12, kOne);
    if (k.ends) {
      EXPECT_EQ(o.calls.back().a[0], kTask);
    }
    EXPECT_EQ(t.get32(kLeft), k.left_after);
    EXPECT_EQ(t.get16(kFirst), k.first);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- 0x3ACCD0 -------------------------------------------------------------------------------------------

// The spark's fixtures: the random word, the three random floats (the
// second and third of [0.5, 1), so every bit counts), the angle scales and
// what the sine and cosine answer.
constexpr u32 kWord = 0x5A5A5A53;  // & 15 = 3: lifetime 33
constexpr u32 kR1 = 0x3E800000, kQ = 0x3F2AAAAB, kR3 = 0x3F3FFFFF;
constexpr u32 kScale0 = 0x40490FDB, kScale1 = 0x3FC90FDB;  // gp-0x7DC4, gp-0x7DC0
constexpr u32 kSin = 0x3F3504F3, kCos = 0xBEFFFFFD;

u32 fdiv(u32 a, u32 b) {
  EeContext c{};
  fpu_div(c, 0, a, b);
  return c.fpr[0];
}
u32 speed_of(u32 r) { return fpu_mul(fpu_add(fpu_mul(r, 0x41800000), 0x41000000), 0x41800000); }

class Spark : public Blend {
 protected:
  void SetUp() override {
    Blend::SetUp();
    harness::script(kRandomWord, {.v0 = kWord, .f0 = 0, .writes = {}});
    harness::script(kSine, {.v0 = 0, .f0 = kSin, .writes = {}});
    harness::script(kCosine, {.v0 = 0, .f0 = kCos, .writes = {}});
    wr32(kGp - 0x7DC4, kScale0);
    wr32(kGp - 0x7DC0, kScale1);
    random_floats::answers = {kR1, kQ, kR3};
  }
  // A new spark with stale values everywhere its first run writes.
  static TaskRuns fresh(u16 param) {
    TaskRuns t;
    std::memset(t.bytes(), 0xA5, kTaskBytes);
    t.set32(kFlags, 0x10000000);
    t.set16(kFirst, 0);
    t.set16(kParam, param);
    return t;
  }
};

// The first run on each side, the gate closed: every byte it stores, in a
// record whose other bytes stay stale; the calls in order with the angle in
// f12 of both the sine and the cosine.
TEST_F(Spark, TheFirstRunSetsTheSparkUp) {
  gate(1);
  for (const u16 param : {u16{0}, u16{1}, u16{0x8000}}) {
    SCOPED_TRACE(param);
    TaskRuns t = fresh(param);
    std::vector<u8> want(t.bytes(), t.bytes() + kTaskBytes);
    const auto put32 = [&want](u32 off, u32 v) { std::memcpy(&want[off], &v, 4); };
    const auto put16 = [&want](u32 off, u16 v) { std::memcpy(&want[off], &v, 2); };
    const u32 angle = param == 0 ? fpu_mul(kQ, kScale0) : fpu_mul(kQ, kScale1) ^ kSign;
    const u32 speed = speed_of(kR3);
    put32(0x14, 0x10000081);
    put16(0x18, 1);
    put32(0x20, param == 0 ? 0x6C00 : 0x9400);
    put32(0x24, 0x8200);
    put32(0x28, 65000);
    put32(0x2C, 10);
    put16(0x34, 33);
    put16(0x36, 0);
    put16(0x3A, 2);
    put32(0x60, 0);
    put32(0x64, 0x43000000);
    want[0x70] = 90;
    want[0x71] = 73;
    want[0x72] = 66;
    put32(0x74, 0x40500000);  // 0.25 + 3.0
    put32(0x78, 0);
    put32(0xA0, fpu_mul(kSin, speed));
    put32(0xA4, fpu_mul(kCos, speed));
    put32(0xB0, 0x400);
    put16(0xB6, 0);
    const harness::Outcome o = t.run(kSparkTask, record_writes(), fresh_stand_ins);
    for (u32 i = 0; i < kTaskBytes; ++i) EXPECT_EQ(t.bytes()[i], want[i]) << "at +0x" << std::hex << i;
    EXPECT_EQ(call_targets(o),
              (std::vector<u32>{kRandomWord, kRandomFloat, kRandomFloat, kRandomFloat, kSine, kCosine, kGate}));
    EXPECT_EQ(o.calls[4].f12, angle);
    EXPECT_EQ(o.calls[5].f12, angle);
    EXPECT_EQ(o.ctx.fpr[20], kF20Mark);
    EXPECT_EQ(o.ctx.fpr[21], kF21Mark);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(o.ctx.gpr[s1].lo, harness::register_mark(s1));
    // 10 to the branch, 21 the stores, 4 the lifetime; side 0: 9 and 5, side 1: 7, 4 and 5; then 4 the y,
    // 9 the speed, 4 the sine, 9 the cosine and constants, 2 the gate, 2 its test and the return 7
    EXPECT_EQ(o.cycles, param == 0 ? 10u + 21 + 4 + 9 + 5 + 4 + 9 + 4 + 9 + 2 + 2 + 7
                                   : 10u + 21 + 4 + 7 + 4 + 5 + 4 + 9 + 4 + 9 + 2 + 2 + 7);
  }
  // The speed runs from 128 to 384 over the random floats.
  EXPECT_EQ(speed_of(0), 0x43000000u);
  EXPECT_EQ(flt(speed_of(0x3F7FFFFF)), 383.99997f);
}

// A spark with lifetime 30, every fourth run gated: 30 ungated runs with
// ages 1 to 30, x and y moved by the velocity truncated toward zero, the
// progress raised by 1/30 a run under the console's rules (computed here
// step by step), the end through 0x3465C8 on the 30th.
TEST_F(Spark, ALifetimeOfThirtyEndsOnTheThirtiethUngatedRun) {
  harness::script(kRandomWord, {.v0 = 0x7FFFFFF0, .f0 = 0, .writes = {}});
  harness::script(kSine, {.v0 = 0, .f0 = 0x3F000001, .writes = {}});
  harness::script(kCosine, {.v0 = 0, .f0 = 0xBF7FFFFF, .writes = {}});
  random_floats::answers = {0, 0x3F000000, 0x3F000000};  // speed (8 + 8) x 16 = 256
  TaskRuns t = fresh(0);
  const u32 vx = fpu_mul(0x3F000001, 0x43800000), vy = fpu_mul(0xBF7FFFFF, 0x43800000);
  ASSERT_EQ(fpu_cvt_w(vx), 128);
  ASSERT_EQ(fpu_cvt_w(vy), -255);
  const u32 step = fdiv(kOne, 0x41F00000);
  u32 progress = 0, ungated = 0;
  for (u32 run = 0; ungated < 30; ++run) {
    SCOPED_TRACE(run);
    const bool gated = run % 4 == 3;
    gate(gated ? 1 : 0);
    const harness::Outcome o = t.run(kSparkTask, record_writes(), fresh_stand_ins);
    if (!gated) {
      ++ungated;
      progress = fpu_add(progress, step);
    }
    EXPECT_EQ(t.get16(0x36), ungated);
    EXPECT_EQ(t.get32(0x78), progress);
    EXPECT_EQ(t.get32(0x20), 0x6C00 + 128 * ungated);
    EXPECT_EQ(t.get32(0x24), 0x8200 - 255 * ungated);
    EXPECT_EQ(t.get16(0x34), 30u);
    EXPECT_EQ(t.get16(0x18), 1u);
    EXPECT_EQ(t.get32(0xA0), vx);
    EXPECT_EQ(effect_test::calls_to(o, kEndTask), ungated == 30 && !gated ? 1u : 0u);
    if (ungated == 30) {
      EXPECT_EQ(o.calls.back().a[0], kTask);
    }
    EXPECT_EQ(effect_test::calls_to(o, kRandomWord), run == 0 ? 1u : 0u);
  }
  // 30 x (1/30) in the console's arithmetic falls short of 1.0; host float ends elsewhere.
  EXPECT_EQ(progress, 0x3F7FFFF8u);
  float host = 0;
  for (int i = 0; i < 30; ++i) host += 1.0f / 30.0f;
  EXPECT_NE(bits(host), progress);
}

// Later runs from the record as they find it: the velocity truncated toward
// zero and saturating, x and y adding as 32-bit words, the halfword age and
// lifetime compared unsigned after the age wraps.
TEST_F(Spark, LaterRunsMoveByTheTruncatedVelocity) {
  const struct {
    const char* what;
    u32 vx, vy, x, y;
    u16 life, age;
    u32 x_after, y_after;
    u16 age_after;
    bool ends;
  } cases[] = {
      {"fractions toward zero", 0x40300000, 0xC0300000, 100, 100, 5, 0, 102, 98, 1, false},
      {"saturating", 0x4F32D05E, 0xCF32D05E, 5, 0xFFFFFFF0, 5, 3, 0x80000004, 0x7FFFFFF0, 4, false},
      {"at the lifetime", 0, 0x80000000, 7, 8, 5, 4, 7, 8, 5, true},
      {"the age wraps", 0x3F7FFFFF, 0xBF7FFFFF, 7, 8, 5, 0xFFFF, 7, 8, 0, false},
      {"unsigned halfwords", 0, 0, 0, 0, 0x8000, 0x7FFF, 0, 0, 0x8000, true},
      {"unsigned lifetime", 0, 0, 0, 0, 0x8001, 0x7FFF, 0, 0, 0x8000, false},
      {"lifetime 0x8000 passed", 0, 0, 0, 0, 0x8000, 0x8000, 0, 0, 0x8001, true},
  };
  gate(0);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    TaskRuns t;
    t.set16(kFirst, 0x8000);
    t.set32(0xA0, k.vx);
    t.set32(0xA4, k.vy);
    t.set32(0x20, k.x);
    t.set32(0x24, k.y);
    t.set16(0x34, k.life);
    t.set16(0x36, k.age);
    t.set32(0x78, 0x3F000000);
    const harness::Outcome o = t.run(kSparkTask, record_writes(), fresh_stand_ins);
    EXPECT_EQ(t.get32(0x20), k.x_after);
    EXPECT_EQ(t.get32(0x24), k.y_after);
    EXPECT_EQ(t.get16(0x36), k.age_after);
    EXPECT_EQ(t.get32(0x78), fpu_add(0x3F000000, fdiv(kOne, fpu_cvt_s(k.life))));
    EXPECT_EQ(t.get16(kFirst), 0x8000u);
    std::vector<u32> want = {kGate};
    if (k.ends) want.push_back(kEndTask);
    EXPECT_EQ(call_targets(o), want);
    // 10 to the branch, 2 the gate, 2 the test, 12 + 9 + 7 the steps, then J 8 or the return 7
    EXPECT_EQ(o.cycles, 10u + 2 + 2 + 28 + (k.ends ? 8 : 7));
  }
}

// A gated later run changes nothing in the record.
TEST_F(Spark, AGatedRunLeavesTheRecord) {
  gate(1);
  TaskRuns t;
  std::memset(t.bytes(), 0x3C, kTaskBytes);
  const std::vector<u8> before(t.bytes(), t.bytes() + kTaskBytes);
  const harness::Outcome o = t.run(kSparkTask, record_writes(), fresh_stand_ins);
  EXPECT_EQ(std::vector<u8>(t.bytes(), t.bytes() + kTaskBytes), before);
  EXPECT_EQ(call_targets(o), std::vector<u32>{kGate});
  EXPECT_EQ(o.cycles, 10u + 2 + 2 + 7);
}

// ---- the family's entries ---------------------------------------------------------------------------------

// Entries 67-87, each entered once at depth 192 with the largest frame made.
TEST_F(Blend, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kDraw, kFamilyEnd}});
  ASSERT_EQ(mine.size() - 1, 21u);
  EXPECT_EQ(mine[1], 67u);
  EXPECT_EQ(mine.back(), 87u);
  const harness::Setup s = task_sweep(
      [](EeContext& c) {
        fresh_stand_ins(c);
        c.gpr[s1].lo = kTask;
        c.gpr[v1].lo = kBlendTable;
      },
      record_writes() + draw_writes() + Spans{{kMatrix + 48, 16}}, 0x70);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

// The family's entries answer no longer as misses; the others still do.
TEST_F(Blend, EveryOtherEntryStillMisses) {
  const std::vector<u32> written = u3ac000::written();
  EXPECT_EQ(unit_test::expect_misses_outside<L>(written), L::count - (written.size() - 1));
}

}  // namespace
