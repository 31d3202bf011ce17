// The main vertex routine's second transcription: checked first on cases
// worked out by hand, then used as the reference for the native programs on
// seeded random packet chains that mix paths (record, memory, call log and
// TPC compared bit for bit).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/vu/vu1_batch_lists.h"
#include "tests/vu/vu1_main_oracle.h"
#include "tests/vu/vu1_native_fixture.h"
#include "vu/native/vu1_batch_fast.h"

using namespace vu1test;

namespace {

u32 F(float x) { return std::bit_cast<u32>(x); }
float Fl(u32 x) { return std::bit_cast<float>(x); }
std::vector<u32> words(const u32* p) { return std::vector<u32>(p, p + 4); }
std::vector<u32> words(u32 x, u32 y, u32 z, u32 w) { return {x, y, z, w}; }

constexpr u32 kTop = 0x80;
constexpr u32 kOut = kTop + 0x106;
constexpr u16 kEntryVi7 = 0x0321;

// ---- hand-made scenes -------------------------------------------------------------

// A plain scene: transform = identity with w from VF12.w·p.z + VF13.w, fog
// = w + 0.5, no limit reached, VF31 inside the unit cube, a wide guard band.
struct MainScene : Vu1NativeFixture {
  u32* q(u32 a) { return m->qw(a * 16); }
  void set_q(u32 a, u32 x, u32 y, u32 z, u32 w) { m->set_qw(a * 16, x, y, z, w); }
  void SetUp() override {
    Vu1NativeFixture::SetUp();
    top = kTop;
    VuRegs& r = m->regs;
    m->set_vf(1, F(1.0f), F(1.0f), F(3.0f), F(2.0f));
    m->set_vf(5, F(5.0f), F(5.0f), F(5.0f), F(1.0f));
    m->set_vf(6, F(6.0f), F(6.0f), F(6.0f), F(0.5f));
    m->set_vf(8, F(10.0f), F(20.0f), F(30.0f), F(1.0f));
    m->set_vf(9, F(1.0f), F(1.0f), F(255.0f), F(1.0f));
    m->set_vf(10, F(1.0f), 0, 0, 0);
    m->set_vf(11, 0, F(1.0f), 0, 0);
    m->set_vf(12, 0, 0, F(1.0f), 0);
    m->set_vf(13, 0, 0, 0, F(2.0f));
    m->set_vf(31, F(0.5f), F(0.5f), F(0.5f), F(1.0f));
    r.vi[7] = kEntryVi7;
    r.vi[12] = 0x7FFF;
    r.vi[13] = 0x8000;
    r.clip = 0;
  }
  // A header at h: path word, four copied quadwords, the tag word.
  void header(u32 h, u32 path, u32 tag) {
    set_q(h, 0xABCD0000u | path, 1, 2, 3);
    for (u32 k = 1; k <= 4; ++k) set_q(h + k, 0x100u * k, 0x100u * k + 1, 0x100u * k + 2, 0x100u * k + 3);
    set_q(h + 5, 0x12340000u | tag, F(0.75f), F(0.125f), F(7.0f));
  }
  // A vertex record at v.
  void vertex(u32 v, const u32 (&q0)[4], const u32 (&q1)[4], const u32 (&q2)[4], const u32 (&q3)[4]) {
    set_q(v, q0[0], q0[1], q0[2], q0[3]);
    set_q(v + 1, q1[0], q1[1], q1[2], q1[3]);
    set_q(v + 2, q2[0], q2[1], q2[2], q2[3]);
    set_q(v + 3, q3[0], q3[1], q3[2], q3[3]);
  }
  void simple_vertex(u32 v) {
    vertex(v, {1, 2, 3, 4}, {F(1.0f), F(2.0f), F(9.0f), F(7.0f)}, {0, 0, F(1.0f), 0},
           {F(2.0f), F(4.0f), F(8.0f), F(1.0f)});
  }
  void run_whole() { run(vu1oracle::main_routine); }
  void run_entered() { run(vu1oracle::main_at_mode_choice); }
};

TEST_F(MainScene, FirstHeaderOfCountZeroCopiesItAndEnds) {
  header(kTop, 0x10, 0x8000);
  m->regs.vi[11] = 0x1234;
  run_whole();
  for (u32 k = 0; k < 5; ++k) EXPECT_EQ(words(q(kOut + k)), words(before->qw((kTop + 1 + k) * 16))) << k;
  EXPECT_EQ(m->regs.vi[6], kOut);
  EXPECT_EQ(m->regs.vi[7], kOut);
  EXPECT_EQ(m->regs.vi[5], kTop + 6);
  EXPECT_EQ(m->regs.vi[11], 0x1234);
  EXPECT_EQ(m->regs.tpc, 0x5A0u);
  EXPECT_EQ(m->regs.clip, 0u);  // VF31 inside: three empty judgements
  EXPECT_EQ(words(q(kOut + 5)), words(before->qw((kOut + 5) * 16)));
  EXPECT_TRUE(calls == (std::vector<Call>{kick_call(kEntryVi7, *before), xtop_call(kTop)})) << describe(calls);
}

// Path 0x10: q0 unchanged, STQ = q1 with VF01.z, times Q = 1 / w.
TEST_F(MainScene, PreLitVertexWorkedByHand) {
  header(kTop, 0x10, 0x8001);
  simple_vertex(kTop + 6);
  run_whole();
  const VuRegs& r = m->regs;
  EXPECT_EQ(words(q(kOut + 5)), words(F(0.5f), F(1.0f), F(1.5f), F(7.0f)));
  EXPECT_EQ(words(q(kOut + 6)), words(1, 2, 3, 4));
  // (2, 4, 8) / 2 × 16; fog 2 + 0.5 = 2.5 × 16.
  EXPECT_EQ(words(q(kOut + 7)), words(16, 32, 64, 40));
  EXPECT_EQ(r.tpc, 0x6D0u);
  EXPECT_EQ(r.vi[11], 0x10);
  EXPECT_EQ(r.vi[1], 40);
  EXPECT_EQ(r.vi[2], 40);
  EXPECT_EQ(r.vi[3], kOut + 5);
  EXPECT_EQ(r.vi[5], kTop + 10);
  EXPECT_EQ(r.vi[6], kOut + 8);
  EXPECT_EQ(r.vi[8], 0);
  EXPECT_EQ(r.vi[9], 0x8001);
  EXPECT_EQ(r.q, F(0.5f));
  EXPECT_EQ(words(r.acc), words(F(-1.0f), F(-1.0f), F(-1.0f), F(0.5f)));
  // Guard band (-0.5, 0, 1): x sign, y zero.
  EXPECT_EQ(r.mac, 0x84u);
  EXPECT_EQ(words(r.vf[14]), words(before->qw((kTop + 13) * 16)));
}

// The path word's bits in the table's order, and the TPC and VI11 each leaves.
struct PathCase {
  u32 word;
  u32 tpc;
  u16 vi11;
};
class MainPaths : public MainScene, public ::testing::WithParamInterface<PathCase> {};

TEST_P(MainPaths, ChoosesInTableOrder) {
  const PathCase& c = GetParam();
  header(kTop, c.word, 0x8001);
  simple_vertex(kTop + 6);
  run_whole();
  EXPECT_EQ(m->regs.tpc, c.tpc);
  EXPECT_EQ(m->regs.vi[11], c.vi11);
  EXPECT_EQ(m->regs.vi[10], c.word);
}

INSTANTIATE_TEST_SUITE_P(Words, MainPaths,
                         ::testing::Values(PathCase{0x8 | 0x2, 0xB60, 0x8}, PathCase{0x2 | 0x1, 0xDD0, 0x2},
                                           PathCase{0x1 | 0x10, 0xC98, 0x1}, PathCase{0x10 | 0x4, 0x6D0, 0x10},
                                           PathCase{0x4, 0x1230, 0x400}, PathCase{0x400, 0x1230, 0},
                                           PathCase{0x404, 0x1230, 0}, PathCase{0x20 | 0x40, 0x800, 0x20},
                                           PathCase{0x40 | 0x100, 0x5A0, 0x40}, PathCase{0x100, 0x930, 0x100},
                                           PathCase{0, 0x5A0, 0}, PathCase{0x8000 | 0x80, 0x5A0, 0}));

// Path 0x100: a vertex behind the eye gets 16 on its guard-band z; its kick
// word and those of the next two are 0xFFFF, the fourth is 0; z words 0.
TEST_F(MainScene, FlatVertexBehindTheEyeMarksThreeVertices) {
  m->set_vf(12, 0, 0, F(1.0f), F(1.0f));
  m->set_vf(13, 0, 0, 0, 0);
  header(kTop, 0x100, 0x8004);
  const u32 q0[4] = {9, 8, 7, 6}, q1[4] = {F(1.0f), F(1.0f), 0, F(3.0f)}, q2[4] = {};
  vertex(kTop + 6, q0, q1, q2, {0, 0, F(-1.0f), F(1.0f)});
  for (u32 k = 1; k < 4; ++k) vertex(kTop + 6 + 4 * k, q0, q1, q2, {0, 0, F(1.0f), F(1.0f)});
  run_whole();
  for (u32 k = 0; k < 4; ++k) {
    EXPECT_EQ(q(kOut + 7 + 3 * k)[3], k < 3 ? 0xFFFFu : 0u) << k;
    EXPECT_EQ(q(kOut + 7 + 3 * k)[2], 0u) << k;
    EXPECT_EQ(words(q(kOut + 6 + 3 * k)), words(q0)) << k;
  }
  EXPECT_EQ(m->regs.tpc, 0x930u);
  EXPECT_EQ(m->regs.vi[2], 0);
  EXPECT_EQ(m->regs.vf[19][2], 0u);
}

TEST_F(MainScene, FlatVertexBehindTheEyeLeavesTheSignTestValue) {
  m->set_vf(12, 0, 0, F(1.0f), F(1.0f));
  m->set_vf(13, 0, 0, 0, 0);
  header(kTop, 0x100, 0x8001);
  vertex(kTop + 6, {1, 2, 3, 4}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, F(-1.0f), F(1.0f)});
  run_whole();
  EXPECT_EQ(m->regs.vi[2], 0x10);
  EXPECT_EQ(m->regs.vi[1], 0xFFFF);
  EXPECT_EQ(m->regs.vf[19][2], F(16.0f));
}

// VI13 = 0: a vertex outside the guard band gets its fog word alone.
TEST_F(MainScene, NoKickBitsWithVi13Zero) {
  m->regs.vi[13] = 0;
  m->set_vf(31, F(8.0f), F(8.0f), F(8.0f), F(1.0f));
  header(kTop, 0x10, 0x8001);
  simple_vertex(kTop + 6);
  run_whole();
  EXPECT_NE(m->regs.clip & 0x3FFFFu, 0u);
  EXPECT_EQ(q(kOut + 7)[3], 40u);
}

// Negative fog becomes 0; path 0x20's colour is limited to VF09.z, its alpha not.
TEST_F(MainScene, NegativeFogAndColourLimit) {
  m->set_vf(9, F(1.0f), F(1.0f), F(2.0f), F(1.0f));
  m->set_vf(6, F(6.0f), F(6.0f), F(6.0f), F(-5.0f));
  header(kTop, 0x20, 0x8001);
  simple_vertex(kTop + 6);
  run_whole();
  EXPECT_EQ(q(kOut + 7)[3], 0u);
  EXPECT_EQ(words(q(kOut + 6)), words(2, 2, 2, 4));
  EXPECT_EQ(m->regs.tpc, 0x800u);
}

// Fog 2.5 above VF09.z = 2: 2 × 16.
TEST_F(MainScene, FogAboveTheLimit) {
  m->set_vf(9, F(1.0f), F(1.0f), F(2.0f), F(1.0f));
  header(kTop, 0x10, 0x8001);
  simple_vertex(kTop + 6);
  run_whole();
  EXPECT_EQ(q(kOut + 7)[3], 32u);
}

// w = 0: Q = +0x7FFFFFFF with status D; non-zero coordinates saturate.
TEST_F(MainScene, ZeroWSaturates) {
  m->set_vf(13, 0, 0, 0, 0);
  header(kTop, 0x10, 0x8001);
  vertex(kTop + 6, {1, 2, 3, 4}, {F(1.0f), 0, 0, 0}, {}, {F(2.0f), F(-4.0f), 0, F(1.0f)});
  run_whole();
  EXPECT_EQ(m->regs.q, 0x7FFFFFFFu);
  EXPECT_EQ(m->regs.status & 0x30u, 0x20u);
  EXPECT_EQ(q(kOut + 7)[0], 0x7FFFFFFFu);
  EXPECT_EQ(q(kOut + 7)[1], 0x80000000u);
  EXPECT_EQ(q(kOut + 7)[2], 0u);
}

// Two packets with different paths; the second header's output follows
// the first packet's last vertex.
TEST_F(MainScene, TwoPacketChain) {
  header(kTop, 0x10, 0x0001);
  simple_vertex(kTop + 6);
  header(kTop + 10, 0x100, 0x8001);
  simple_vertex(kTop + 16);
  run_whole();
  for (u32 k = 0; k < 5; ++k) EXPECT_EQ(words(q(kOut + 8 + k)), words(before->qw((kTop + 11 + k) * 16))) << k;
  EXPECT_EQ(q(kOut + 15)[2], 0u);  // flat: z word 0
  EXPECT_EQ(m->regs.tpc, 0x930u);
  EXPECT_EQ(m->regs.vi[6], kOut + 16);
  EXPECT_EQ(m->regs.vi[5], kTop + 20);
}

// An empty second packet keeps VI11 of the first; TPC 0x5A0.
TEST_F(MainScene, EmptySecondPacketKeepsVi11) {
  header(kTop, 0x10, 0x0001);
  simple_vertex(kTop + 6);
  header(kTop + 10, 0x100, 0x8000);
  run_whole();
  EXPECT_EQ(m->regs.vi[11], 0x10);
  EXPECT_EQ(m->regs.tpc, 0x5A0u);
  EXPECT_EQ(m->regs.vi[6], kOut + 8);
  EXPECT_EQ(m->regs.vi[3], kOut + 5);
}

// A count beyond the data, wrapping at 16 KB: same words as the routine run
// on memory rotated by TOP.
TEST_F(MainScene, AddressesWrapAt16K) {
  top = 1020;
  header(1020, 0x10, 0x8003);
  for (u32 k = 0; k < 3; ++k) simple_vertex(1026 + 4 * k);
  run_whole();
  const u32 out = (1020 + 0x106) & 1023;
  EXPECT_EQ(words(q(out + 5)), words(F(0.5f), F(1.0f), F(1.5f), F(7.0f)));
  EXPECT_EQ(q(out + 13)[0], 16u);
  EXPECT_EQ(m->regs.vi[7], 1020 + 0x106);
}

// ---- reflection paths ---------------------------------------------------------------

struct ReflectScene : MainScene {
  void SetUp() override {
    MainScene::SetUp();
    m->set_vf(1, F(1.0f), F(1.0f), F(1.0f), F(2.0f));
    m->set_vf(9, F(1.0f), F(1.0f), F(255.0f), F(1.0f));
    m->set_vf(13, 0, 0, 0, F(1.0f));  // w = 1: Q = 1
    m->regs.vi[13] = 0;
  }
  // A vertex at the origin, reference point VF21 = (0, 0, 2): v = (0, 0, 1).
  void origin_vertex(u32 v, float nx, float nz) {
    m->set_vf(21, 0, 0, F(2.0f), 0);
    vertex(v, {1, 2, 3, 4}, {F(5.0f), F(6.0f), 0, F(7.0f)}, {F(nx), 0, F(nz), 0}, {0, 0, 0, F(1.0f)});
  }
};

// |R.x| = |R.z| takes EATANxz: R = (0.5, 0, -0.5), u = -atan, wrapped.
TEST_F(ReflectScene, EqualMagnitudesTakeEatanXz) {
  header(kTop, 0x400, 0x8001);
  origin_vertex(kTop + 6, 0.5f, 0.5f);
  run_whole();
  const float p = std::atan2(0.5f, 0.5f);
  EXPECT_EQ(m->regs.p, F(p));
  EXPECT_EQ(m->regs.vf[18][0], F(-p));
  EXPECT_EQ(q(kOut + 5)[0], F((1.0f - p) + 1.0f));
  EXPECT_EQ(q(kOut + 5)[1], F(-1.0f));
  EXPECT_EQ(q(kOut + 5)[2], F(1.0f));
  EXPECT_EQ(q(kOut + 5)[3], F(7.0f));  // q1.w
  EXPECT_EQ(m->regs.vi[2], 0x80);
  EXPECT_EQ(m->regs.vi[1], 0x80);
}

// |R.x| < |R.z| takes EATANxy: R = (0.25, 0, -0.5).
TEST_F(ReflectScene, SmallerXTakesEatanXy) {
  header(kTop, 0x400, 0x8001);
  origin_vertex(kTop + 6, 0.25f, 0.5f);
  run_whole();
  const float p = std::atan2(0.25f, 0.5f);
  EXPECT_EQ(m->regs.p, F(p));
  const float u2 = 0.0f - (1.0f - p);
  EXPECT_EQ(m->regs.vf[18][0], F(u2));
  EXPECT_EQ(q(kOut + 5)[0], F((u2 + 1.0f) + 1.0f));
  EXPECT_EQ(m->regs.vi[1], 0x80);
}

// Path 0x4's S is one more than path 0x400's where u2 · VF09.w is not
// negative: R = (-2, 0, 7) gives a positive u2.
TEST_F(ReflectScene, Path4AddsOneWherePath400DoesNot) {
  origin_vertex(kTop + 6, -0.5f, 2.0f);
  header(kTop, 0x400, 0x8001);
  run_whole();
  const u32 s400 = q(kOut + 5)[0];
  EXPECT_EQ(m->regs.vi[1], 0);
  *m = *before;
  header(kTop, 0x4, 0x8001);
  run_whole();
  EXPECT_EQ(m->regs.vi[1], 0x400);
  EXPECT_EQ(q(kOut + 5)[0], F(Fl(s400) + 1.0f));
}

// A vertex at the reference point: P = 0x7F7FC99E and R = 0.
TEST_F(ReflectScene, PointPathAtTheReferencePoint) {
  header(kTop, 0x8, 0x8001);
  m->set_vf(21, F(1.0f), F(2.0f), F(3.0f), 0);
  vertex(kTop + 6, {1, 2, 3, 4}, {}, {F(0.5f), F(0.5f), F(0.5f), 0}, {F(1.0f), F(2.0f), F(3.0f), F(1.0f)});
  run_whole();
  EXPECT_EQ(m->regs.p, 0x7F7FC99Eu);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(m->regs.acc[i] & 0x7FFFFFFFu, 0u) << i;
  EXPECT_EQ(m->regs.vf[26][0], F(1.0f));  // R.x + VF01.x
}

// A short-branch vertex 0 of path 0x8 keeps VF24.z from the header's H+5 and
// scales by VF26.w from H+3.
TEST_F(ReflectScene, PointPathShortBranchKeepsHeaderValues) {
  m->regs.vi[13] = 0x8000;
  m->set_vf(31, F(8.0f), F(8.0f), F(8.0f), F(1.0f));
  header(kTop, 0x8, 0x8001);
  set_q(kTop + 3, 1, 2, 3, F(4.0f));
  origin_vertex(kTop + 6, 0.5f, 0.5f);
  run_whole();
  const u32* stq = q(kOut + 5);
  EXPECT_EQ(stq[2], F(0.125f));
  EXPECT_EQ(stq[3], F(7.0f));
  EXPECT_EQ(stq[0], vu1k::mul(m->regs.p, F(4.0f)));
  EXPECT_EQ(m->regs.vf[26][3], F(4.0f));
  EXPECT_EQ(q(kOut + 7)[3] & 0x8000u, 0x8000u);
}

// The two points where 133673A169058B58 follows its own description.
TEST_F(ReflectScene, CylinderShortBranchKeepsVf24AtTheModeChoiceEntry) {
  m->regs.vi[13] = 0x8000;
  m->set_vf(31, F(8.0f), F(8.0f), F(8.0f), F(1.0f));
  header(kTop, 0x4, 0x8001);
  origin_vertex(kTop + 6, 0.5f, 0.5f);
  // Whole routine: q1 with VF01.z.
  run_whole();
  EXPECT_EQ(words(q(kOut + 5)), words(F(5.0f), F(6.0f), F(1.0f), F(7.0f)));
  // Entered at the mode choice after the same header: VF24 from H+5.
  *m = *before;
  m->regs.vi[6] = kOut;
  m->regs.vi[8] = 1;
  m->regs.vi[9] = 0;
  m->regs.vi[10] = 0x40;
  m->regs.vi[11] = 0;
  // One lit vertex at kTop - 4 first, then the same header.
  m->regs.vi[5] = kTop - 4;
  run_entered();
  const u32* stq = q(kOut + 8);
  EXPECT_EQ(stq[0], 0x12348001u);
  EXPECT_EQ(stq[1], F(0.75f));
  EXPECT_EQ(stq[2], F(1.0f));
  EXPECT_EQ(stq[3], F(7.0f));
  EXPECT_EQ(m->regs.tpc, 0x1230u);
}

TEST_F(ReflectScene, PointGuardBandFogBeforeOrAfterItsLimit) {
  m->set_vf(9, F(1.0f), F(1.0f), F(1.0f), F(1.0f));
  m->set_vf(31, F(0.5f), F(0.5f), F(0.5f), F(2.0f));
  header(kTop, 0x8, 0x8001);
  origin_vertex(kTop + 6, 0.5f, 0.5f);  // fog = 1 + 0.5 = 1.5, limit 1
  run_whole();
  EXPECT_EQ(m->regs.vf[17][3], F(1.5f * 2.0f - 2.0f));
  EXPECT_EQ(m->regs.acc[3], F(3.0f));
  *m = *before;
  m->regs.vi[5] = kTop - 4;
  m->regs.vi[6] = kOut - 3;
  m->regs.vi[8] = 1;
  m->regs.vi[9] = 0;
  m->regs.vi[10] = 0;
  m->regs.vi[11] = 0;
  run_entered();
  EXPECT_EQ(m->regs.tpc, 0xB60u);
  EXPECT_EQ(m->regs.vf[17][3], F(1.0f * 2.0f - 2.0f));
  EXPECT_EQ(m->regs.acc[3], F(2.0f));
  EXPECT_EQ(q(kOut + 7)[3], 16u);  // fog limited to 1 in both
}

// ---- entered at the mode choice -------------------------------------------------

struct EntryScene : MainScene {
  void SetUp() override {
    MainScene::SetUp();
    VuRegs& r = m->regs;
    r.vi[5] = kTop + 6;
    r.vi[6] = kOut + 5;
    r.vi[8] = 1;
    r.vi[9] = 0x8001;
    r.vi[10] = 0x10;
    r.vi[11] = 0;
    simple_vertex(kTop + 6);
    copy_pos();
  }
  void copy_pos() { std::memcpy(m->regs.vf[14], q(kTop + 9), 16); }
};

TEST_F(EntryScene, NonZeroVi11SelectsMode20WhateverVi10Holds) {
  m->regs.vi[11] = 1;
  m->regs.vi[10] = 0x140;
  run_entered();
  EXPECT_TRUE(calls.empty()) << describe(calls);
  EXPECT_EQ(m->regs.tpc, 0x800u);
  EXPECT_EQ(m->regs.vi[11], 1);
  EXPECT_EQ(words(q(kOut + 6)), words(11, 22, 33, 4));
  EXPECT_EQ(words(q(kOut + 7)), words(16, 32, 64, 40));
  EXPECT_EQ(m->regs.vi[3], kOut + 5);
  EXPECT_EQ(m->regs.vi[6], kOut + 8);
}

TEST_F(EntryScene, EmptyHeaderEndsWithoutAdvancingTheOutput) {
  m->regs.vi[9] = 0x0001;
  m->regs.vi[10] = 0x100;
  header(kTop + 10, 0x8, 0x0000);
  run_entered();
  EXPECT_EQ(m->regs.tpc, 0x5A0u);
  EXPECT_EQ(m->regs.vi[11], 0x100);
  EXPECT_EQ(m->regs.vi[6], kOut + 8);
  EXPECT_EQ(m->regs.vi[5], kTop + 16);
  EXPECT_EQ(m->regs.vi[10], 0x8);
  EXPECT_EQ(words(q(kOut + 8)), words(before->qw((kTop + 11) * 16)));
}

// An EOP packet ends the run; the header after it is not read.
TEST_F(EntryScene, EndOfPacketDoesNotReadTheNextHeader) {
  header(kTop + 10, 0x8, 0x8005);
  run_entered();
  EXPECT_EQ(m->regs.vi[10], 0x10);
  EXPECT_EQ(m->regs.vi[9], 0x8001);
  EXPECT_EQ(m->regs.vi[5], kTop + 10);
  EXPECT_EQ(words(q(kOut + 8)), words(before->qw((kOut + 8) * 16)));
  EXPECT_EQ(m->regs.tpc, 0x5A0u);
  EXPECT_EQ(m->regs.vi[11], 0);
}

// VF31 outside the unit cube marks the first two vertices after a header,
// not the third.
TEST_F(EntryScene, HeaderJudgementsMarkTheFirstTwoVertices) {
  m->regs.vi[9] = 0x0001;
  m->set_vf(31, F(0.5f), F(0.5f), F(1.5f), F(1.0f));
  header(kTop + 10, 0x10, 0x8003);
  for (u32 k = 0; k < 3; ++k) simple_vertex(kTop + 16 + 4 * k);
  // Guard-band z = 4 × 1.5 - 1 = 5 > 2 would mark every vertex; keep z small.
  for (u32 k = 0; k < 3; ++k) set_q(kTop + 19 + 4 * k, F(2.0f), F(4.0f), F(0.5f), F(1.0f));
  m->regs.clip = 0;
  run_entered();
  const u32 o = kOut + 8 + 5;
  EXPECT_EQ(q(o + 2)[3] & 0x8000u, 0x8000u);
  EXPECT_EQ(q(o + 5)[3] & 0x8000u, 0x8000u);
  EXPECT_EQ(q(o + 8)[3] & 0x8000u, 0u);
}

// ---- random packet chains ----------------------------------------------------------

constexpr u32 kPathWords[] = {0, 0x8, 0x2, 0x1, 0x10, 0x4, 0x400, 0x404, 0x20, 0x40, 0x100, 0xA, 0x140, 0x60};

u32 path_word(std::mt19937& rng) {
  const u32 r = rng() % 16;
  if (r < 14) return (rng() & 0xFFFF0000u) | kPathWords[r];
  return rng();
}

// Positions near the guard band: most vertices then pass it and some fail
// by one coordinate only, so each kick mask shows.
u32 small_float(std::mt19937& rng) { return F(static_cast<float>(static_cast<int>(rng() % 257) - 128) / 64.0f); }

// Registers; in a tame scene the transform is near identity, w = s·p.z + 1.
void main_regs(Machine& m, std::mt19937& rng, bool tame) {
  for (u32 n = 1; n <= 31; ++n) put_reg(m, n, rng);
  VuRegs& r = m.regs;
  if (rng() % 4 == 0)
    for (u32 n = 10; n <= 13; ++n) r.vf[n][3] = 0;  // w = 0
  if (rng() % 2) m.set_vf(31, F(0.25f), F(0.25f), F(0.0625f), pick_float(rng));
  if (rng() % 2) r.vf[1][3] = F(2.0f);
  if (rng() % 2) r.vf[9][2] = F(255.0f);
  r.i = rng() % 3 ? F(128.0f) : pick_float(rng);
  static constexpr u16 kVi13[] = {0x8000, 0x8000, 0, 0x1234};
  r.vi[13] = kVi13[rng() % 4];
  r.vi[12] = rng() % 8 == 0 ? 0x7F : 0x7FFF;
  if (tame) {
    m.set_vf(10, F(1.0f), 0, 0, 0);
    m.set_vf(11, 0, F(1.0f), 0, 0);
    m.set_vf(12, 0, 0, F(1.0f), rng() % 2 ? F(1.0f) : 0);
    m.set_vf(13, 0, 0, 0, F(1.0f));
    m.set_vf(31, F(0.5f), F(0.5f), rng() % 2 ? F(0.5f) : F(2.0f), pick_float(rng));
    r.vf[1][3] = F(1.0f);
  }
}
void tame_position(u32* q3, std::mt19937& rng) {
  for (u32 i = 0; i < 3; ++i) q3[i] = small_float(rng);
  q3[3] = F(1.0f);
}

// One packet at h with path word pw and n vertices (count field c).
u32 put_packet(Machine& m, std::mt19937& rng, u32 h, u32 n, bool last, bool fill, bool tame) {
  at_q(m, h)[0] = path_word(rng);
  for (u32 k = 1; k <= 5; ++k) put_floats(at_q(m, h + k), rng);
  at_q(m, h + 5)[0] = tag_field(rng, n, last);
  if (fill) {
    for (u32 k = 0; k < n; ++k) {
      u32* q0 = at_q(m, h + 6 + 4 * k);
      for (u32 i = 0; i < 4; ++i) q0[i] = rng() % 4 ? rng() % 256 : rng();
      for (u32 s = 1; s < 4; ++s) put_floats(at_q(m, h + 6 + 4 * k + s), rng);
      if (tame) tame_position(at_q(m, h + 9 + 4 * k), rng);
    }
  }
  return h + 6 + 4 * n;
}

struct ChainCase {
  Machine m;
  u32 top = 0;
};

ChainCase whole_case(u32 seed) {
  std::mt19937 rng(seed * 2654435761u + 11);
  ChainCase c;
  seed_machine(c.m, seed);
  const bool tame = rng() % 2;
  main_regs(c.m, rng, tame);
  c.top = rng() % 4 == 0 ? rng() & 0xFFFFu : rng() & 1023u;
  // The output at TOP + 0x106 runs ahead of the input: the chain's input
  // stays below it (at most 60 vertices), so no load meets a store.
  const u32 np = 1 + rng() % 3;
  u32 h = c.top;
  u32 left = 60;
  for (u32 p = 0; p < np; ++p) {
    // Mostly vertices; now and then an empty packet or one past the data.
    u32 n = rng() % (left / 2 + 1);
    if (rng() % 12 == 0) n = 0;
    const bool beyond = rng() % 10 == 0;
    if (beyond) n = left;
    left -= n;
    h = put_packet(c.m, rng, h, n, p + 1 == np || left == 0, !beyond, tame);
    if (left == 0) break;
  }
  return c;
}

ChainCase entry_case(u32 seed) {
  std::mt19937 rng(seed * 2654435761u + 12);
  ChainCase c;
  seed_machine(c.m, seed);
  const bool tame = rng() % 2;
  main_regs(c.m, rng, tame);
  VuRegs& r = c.m.regs;
  const u32 v = rng() % 4 == 0 ? rng() & 0xFFFFu : rng() & 1023u;
  r.vi[5] = static_cast<u16>(v);
  r.vi[6] = static_cast<u16>(v + 600 + rng() % 40);
  const u32 n = 1 + rng() % 40;
  r.vi[8] = static_cast<u16>(n);
  r.vi[10] = static_cast<u16>(path_word(rng));
  r.vi[11] = rng() % 3 == 0 ? static_cast<u16>(rng()) : 0;
  const u32 more = rng() % 3;
  r.vi[9] = static_cast<u16>((rng() & 0x7FFFu) | (more == 0 ? 0x8000u : 0u));
  for (u32 k = 0; k < n; ++k) {
    u32* q0 = at_q(c.m, v + 4 * k);
    for (u32 i = 0; i < 4; ++i) q0[i] = rng() % 256;
    for (u32 s = 1; s < 4; ++s) put_floats(at_q(c.m, v + 4 * k + s), rng);
    if (tame) tame_position(at_q(c.m, v + 4 * k + 3), rng);
  }
  std::memcpy(r.vf[14], at_q(c.m, v + 3), 16);
  if (rng() % 2) std::memcpy(r.vf[18], at_q(c.m, v + 2), 16);
  u32 h = v + 4 * n;
  for (u32 p = 0; p < more; ++p) h = put_packet(c.m, rng, h, rng() % 30, p + 1 == more, true, tame);
  c.top = rng() & 1023u;
  return c;
}

void expect_same(const RunResult& got, const RunResult& want, const std::string& what) {
  EXPECT_EQ(diff_regs(got.m->regs, want.m->regs), "") << what;
  EXPECT_EQ(diff_data(got.m->data, want.m->data), "") << what;
  EXPECT_TRUE(got.calls == want.calls) << what << "\n got  " << describe(got.calls) << "\n want "
                                       << describe(want.calls);
}

// The oracle's random chains run to their end with the documented calls.
TEST(MainOracleChains, WholeRoutineKicksOnceAndReadsTopOnce) {
  for (u32 seed = 1; seed <= 50; ++seed) {
    const ChainCase c = whole_case(seed);
    const RunResult r = run_on(vu1oracle::main_routine, c.m, c.top);
    ASSERT_EQ(r.calls.size(), 2u) << seed;
    EXPECT_EQ(r.calls[0].kind, Call::kKick);
    EXPECT_EQ(r.calls[0].value, c.m.regs.vi[7]);
    EXPECT_EQ(r.calls[1].kind, Call::kXtop);
    EXPECT_EQ(r.m->regs.vi[7], static_cast<u16>(c.top + 0x106)) << seed;
    EXPECT_EQ(r.m->regs.vi[8], 0) << seed;
    const RunResult e = run_on(vu1oracle::main_at_mode_choice, c.m, c.top);
    EXPECT_TRUE(e.calls.empty()) << seed;
  }
}

struct MainProgram {
  const char* name;
  NativeVuFn native;
  NativeVuFn oracle;
  ChainCase (*make)(u32 seed);
};

const MainProgram kMainPrograms[] = {
    {"main_98c7", vu1_program_98C7DF5B6B6D6D3C, vu1oracle::main_routine, whole_case},
    {"main_9b80", vu1_program_9B80C53573ED4717, vu1oracle::main_routine, whole_case},
    {"main_133673", vu1_program_133673A169058B58, vu1oracle::main_at_mode_choice, entry_case},
};

void PrintTo(const MainProgram& p, std::ostream* os) { *os << p.name; }

class MainOracle : public ::testing::TestWithParam<MainProgram> {};

TEST_P(MainOracle, MatchesTheSecondTranscriptionOnRandomChains) {
  const MainProgram& p = GetParam();
  for (u32 seed = 1; seed <= 1000; ++seed) {
    const ChainCase c = p.make(seed);
    const RunResult got = run_on(p.native, c.m, c.top);
    const RunResult want = run_on(p.oracle, c.m, c.top);
    char last[64];
    std::snprintf(last, sizeof last, " (last path word %04X, TPC %X)", want.m->regs.vi[10], want.m->regs.tpc);
    expect_same(got, want, std::string(p.name) + " seed " + std::to_string(seed) + last);
    if (HasFailure()) return;
  }
}

// The SSE2 forms, which a host with AVX-512 would not run otherwise.
TEST_P(MainOracle, Sse2FormsMatchTheSecondTranscription) {
  const MainProgram& p = GetParam();
  vu1k::wide_enabled() = false;
  for (u32 seed = 2001; seed <= 2400; ++seed) {
    const ChainCase c = p.make(seed);
    const RunResult got = run_on(p.native, c.m, c.top);
    const RunResult want = run_on(p.oracle, c.m, c.top);
    expect_same(got, want, std::string(p.name) + " SSE2 seed " + std::to_string(seed));
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, MainOracle, ::testing::ValuesIn(kMainPrograms),
                         [](const ::testing::TestParamInfo<MainProgram>& i) {
                           return std::string(i.param.name ? i.param.name : "none");
                         });

}  // namespace
