// Lattice-blended vertex batch: cases worked out by hand on a seeded
// machine, and the calling contract on random machines.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/vu/vu1_native_fixture.h"

using namespace vu1test;

namespace {

u32 F(float x) { return std::bit_cast<u32>(x); }
constexpr u32 kTop = 0x100;
constexpr u32 kScratch = kTop + 259;
constexpr u32 kPacket = kTop + 262;
constexpr u32 kEntryVi7 = 0x0345;
constexpr u32 kEntryStatus = 0xFC0u | 0x30u;  // sticky bits, I and D set
constexpr u32 kTpc = 0x34A0;

std::vector<u32> words(const u32* p) { return std::vector<u32>(p, p + 4); }

struct Lattice : Vu1NativeFixture {
  u32* q(u32 a) { return m->qw(a * 16); }
  void set_q(u32 a, u32 x, u32 y, u32 z, u32 w) { m->set_qw(a * 16, x, y, z, w); }

  void SetUp() override {
    Vu1NativeFixture::SetUp();
    top = kTop;
    m->set_vf(1, F(1.0f), F(0.5f), F(0.25f), F(1.0f));  // colour scale, guard bound 1
    m->regs.i = F(128.0f);
    m->regs.vi[7] = kEntryVi7;
    m->regs.vi[12] = 0x7FFF;
    m->regs.vi[13] = 0x8000;
    m->regs.status = kEntryStatus;
    m->set_vf(9, F(7.0f), F(7.0f), F(255.0f), F(7.0f));
    // Each corner at its cube corner: the blend gives 8 × the lattice
    // coordinate. w fields: fog scale 8, fog offset 1, alpha scale 0.5.
    corner(5, 1, 1, -1, F(8.0f));
    corner(6, -1, 1, -1, F(1.0f));
    corner(7, -1, -1, -1, F(3.0f));
    corner(8, 1, -1, -1, F(0.5f));
    corner(28, 1, 1, 1, F(5.0f));
    corner(29, -1, 1, 1, F(6.0f));
    corner(30, -1, -1, 1, F(7.0f));
    corner(21, 1, -1, 1, F(9.0f));
    // p → (p.x + 4, p.y, p.z, 2): Q = 0.5.
    m->set_vf(10, F(1), 0, 0, 0);
    m->set_vf(11, 0, F(1), 0, 0);
    m->set_vf(12, 0, 0, F(1), 0);
    m->set_vf(13, F(4), 0, 0, F(2));
    m->set_vf(31, F(0.125f), F(0.125f), F(0.0625f), F(3.0f));
    // Entry clip coordinates inside the band.
    m->regs.vf[17][0] = m->regs.vf[17][1] = m->regs.vf[17][2] = 0;
  }
  void corner(u32 n, float x, float y, float z, u32 w) { m->set_vf(n, F(x), F(y), F(z), w); }
  // Header at h: control word, count word (the rest seeded).
  void header(u32 h, u32 control, u32 count_word) {
    q(h)[0] = control;
    q(h + 5)[0] = count_word;
  }
  // Vertex record at v: texture s, t, STQ w, lattice coordinate.
  void vertex(u32 v, float s, float t, u32 stq_w, float x, float y, float z) {
    set_q(v + 1, F(s), F(t), F(99.0f), stq_w);
    set_q(v + 3, F(x), F(y), F(z), 0x12345678u);
  }
  void expect_calls() const {
    EXPECT_TRUE(calls == (std::vector<Call>{kick_call(kEntryVi7, *before), xtop_call(kTop)})) << describe(calls);
  }
  // The header copy at o from h.
  void copy_header(Machine& e, u32 o, u32 h) const {
    for (u32 k = 0; k < 5; ++k) std::memcpy(e.qw((o + k) * 16), before->qw((h + 1 + k) * 16), 16);
  }
  static u32 judge_bits(float x, float y, float z, float w) {
    return vu1k::clip_judge(F(x), F(y), F(z), F(w));
  }
};

// A first header of count 0 (by its count bits or by VI12) copies itself and
// ends: the scratch quadwords come from the entry registers and the entry
// VF17 is judged once; Q, ACC and the vertex registers keep their values.
struct EmptyCase {
  const char* name;
  u32 count_word;
  u16 vi12;
  float vf17x;  // entry clip x (bound 1.0)
};
class LatticeEmpty : public Lattice, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(LatticeEmpty, EndsAfterOneHeader) {
  const EmptyCase c = GetParam();
  m->regs.vi[12] = c.vi12;
  m->regs.vf[17][0] = F(c.vf17x);
  header(kTop, 0xBEEF0042u, c.count_word);
  run(vu1_program_11C4016D7C80A620);

  auto e = expected();
  const u32 judge = judge_bits(c.vf17x, 0, 0, 1.0f);
  const u32 w = (before->regs.vf[18][3] & 0xFFFFu) | (judge ? 0x8000u : 0u);
  std::memcpy(e->qw(kScratch * 16), before->regs.vf[24], 16);
  e->set_qw((kScratch + 1) * 16, 128, 64, 32, 64);
  e->set_qw((kScratch + 2) * 16, before->regs.vf[18][0], before->regs.vf[18][1], before->regs.vf[18][2], w);
  copy_header(*e, kPacket, kTop);
  std::memcpy(e->regs.vf[14], before->qw((kTop + 9) * 16), 16);
  std::memcpy(e->regs.vf[19], before->qw((kTop + 4) * 16), 16);
  std::memcpy(e->regs.vf[20], before->qw((kTop + 1) * 16), 16);
  e->set_vf(22, 128, 64, 32, 64);
  std::memcpy(e->regs.vf[23], before->qw((kTop + 5) * 16), 16);
  std::memcpy(e->regs.vf[25], before->qw((kTop + 2) * 16), 16);
  std::memcpy(e->regs.vf[26], before->qw((kTop + 3) * 16), 16);
  e->regs.clip = judge;
  e->regs.vi[1] = static_cast<u16>(w);
  e->regs.vi[2] = static_cast<u16>(before->regs.vf[18][3]);
  e->regs.vi[4] = 8;
  e->regs.vi[5] = kTop + 6;
  e->regs.vi[6] = kScratch;
  e->regs.vi[7] = kPacket;
  e->regs.vi[8] = 0;
  e->regs.vi[9] = static_cast<u16>(c.count_word);
  e->regs.vi[10] = 0x0042;
  e->regs.tpc = kTpc;
  expect_state(*e);
  expect_calls();
}

INSTANTIATE_TEST_SUITE_P(Counts, LatticeEmpty,
                         ::testing::Values(EmptyCase{"eop", 0x8000u, 0x7FFF, 0.0f},
                                           EmptyCase{"no_eop", 0x0000u, 0x7FFF, 0.0f},
                                           EmptyCase{"upper_bits_ignored", 0xABCD0000u, 0x7FFF, 0.0f},
                                           EmptyCase{"masked_by_vi12", 0x0005u, 0x7FF0, 0.0f},
                                           EmptyCase{"entry_vf17_outside", 0x8000u, 0x7FFF, -2.0f}),
                         [](const auto& i) { return std::string(i.param.name); });

// One vertex at (0.5, 0.25, -0.5), every word of the run: blend (4, 2, -4),
// transform (8, 2, -4, 2), Q 0.5, screen (4, 1, -2), fog 2 × 8 + 1 = 17.
TEST_F(Lattice, OneVertexStoredByTheFinalStep) {
  header(kTop, 0x00007777u, 0x8001u);
  vertex(kTop + 6, 4.0f, 6.0f, 0x00001234u, 0.5f, 0.25f, -0.5f);
  run(vu1_program_11C4016D7C80A620);

  auto e = expected();
  // Scratch: entry VF24, colour, entry VF18 (entry VF17 inside).
  std::memcpy(e->qw(kScratch * 16), before->regs.vf[24], 16);
  e->set_qw((kScratch + 1) * 16, 128, 64, 32, 64);
  e->set_qw((kScratch + 2) * 16, before->regs.vf[18][0], before->regs.vf[18][1], before->regs.vf[18][2],
            before->regs.vf[18][3] & 0xFFFFu);
  copy_header(*e, kPacket, kTop);
  const u32 o = kPacket + 5;
  e->set_qw(o * 16, F(2.0f), F(3.0f), F(0.125f), 0x00001234u);
  e->set_qw((o + 1) * 16, 128, 64, 32, 64);
  e->set_qw((o + 2) * 16, 64, 16, 0xFFFFFFE0u, 272);

  // Weights of (0.5, 0.25, -0.5): a = (1.5, 1.25, 0.5), b = (-0.5, -0.75, -1.5),
  // n = -0.5; w5..w8 = -0.5 × (-1.875, -0.625, -0.375, -1.125).
  std::memcpy(e->regs.vf[14], before->qw((kTop + 13) * 16), 16);
  e->set_vf(15, F(8.0f), F(2.0f), F(-4.0f), F(2.0f));
  e->set_vf(16, F(4.0f), F(1.0f), F(-2.0f), F(17.0f));
  // (0.125 × 4 - 1, 0.125 × 1 - 1, 0.0625 × -2 - 1), w kept.
  e->set_vf(17, F(-0.5f), F(-0.875f), F(-1.125f), before->regs.vf[17][3]);
  e->set_vf(18, 64, 16, 0xFFFFFFE0u, 272);
  e->set_vf(19, F(0.9375f), F(0.3125f), before->qw((kTop + 4) * 16)[2], before->qw((kTop + 4) * 16)[3]);
  e->set_vf(20, F(0.1875f), F(0.5625f), before->qw((kTop + 1) * 16)[2], before->qw((kTop + 1) * 16)[3]);
  e->set_vf(22, 128, 64, 32, 64);
  std::memcpy(e->regs.vf[23], before->qw((kTop + 5) * 16), 16);
  e->set_vf(24, F(2.0f), F(3.0f), F(0.125f), 0x00001234u);
  std::memcpy(e->regs.vf[25], before->qw((kTop + 2) * 16), 16);
  std::memcpy(e->regs.vf[26], before->qw((kTop + 3) * 16), 16);
  e->regs.acc[0] = e->regs.acc[1] = e->regs.acc[2] = F(-1.0f);
  e->regs.acc[3] = F(1.0f);
  e->regs.q = F(0.5f);
  e->regs.status = 0xFC0u;
  // -1.125 < -1: z below the band in the newest judgement.
  e->regs.clip = 0x20u;
  e->regs.vi[1] = 0x8000u | 272;
  e->regs.vi[2] = 272;
  e->regs.vi[4] = 8;
  e->regs.vi[5] = kTop + 10;
  e->regs.vi[6] = o;
  e->regs.vi[7] = kPacket;
  e->regs.vi[8] = 0;
  e->regs.vi[9] = 0x8001;
  e->regs.vi[10] = 0x7777;
  e->regs.tpc = kTpc;
  // The XYZF2 word carries the ADC bit of that judgement.
  e->qw((o + 2) * 16)[3] = 0x8000u | 272;
  e->regs.vf[18][3] = 272;
  expect_state(*e);
  expect_calls();
}

// A vertex at each cube corner takes 8 × that corner's register as its
// blended point: the other seven weights are zero.
struct CornerCase {
  const char* name;
  float x, y, z;
  u32 reg;
};
class LatticeCorner : public Lattice, public ::testing::WithParamInterface<CornerCase> {};

TEST_P(LatticeCorner, BlendIsEightTimesThatCorner) {
  const CornerCase c = GetParam();
  // Distinct corners; x, y, z all different so a swapped weight shows.
  const u32 regs[8] = {5, 6, 7, 8, 28, 29, 30, 21};
  for (u32 k = 0; k < 8; ++k)
    for (u32 f = 0; f < 3; ++f) m->regs.vf[regs[k]][f] = F(static_cast<float>(k + 1) + 0.25f * static_cast<float>(f));
  header(kTop, 0, 0x8001u);
  vertex(kTop + 6, 1.0f, 1.0f, 0, c.x, c.y, c.z);
  run(vu1_program_11C4016D7C80A620);
  const u32* want = before->regs.vf[c.reg];
  // VF15 = blend + (4, 0, 0) with w 2.
  EXPECT_EQ(m->regs.vf[15][0], F(8.0f * std::bit_cast<float>(want[0]) + 4.0f));
  EXPECT_EQ(m->regs.vf[15][1], F(8.0f * std::bit_cast<float>(want[1])));
  EXPECT_EQ(m->regs.vf[15][2], F(8.0f * std::bit_cast<float>(want[2])));
  EXPECT_EQ(m->regs.vf[15][3], F(2.0f));
}

INSTANTIATE_TEST_SUITE_P(Corners, LatticeCorner,
                         ::testing::Values(CornerCase{"w1_vf05", 1, 1, -1, 5}, CornerCase{"w2_vf06", -1, 1, -1, 6},
                                           CornerCase{"w3_vf07", -1, -1, -1, 7}, CornerCase{"w4_vf08", 1, -1, -1, 8},
                                           CornerCase{"w5_vf28", 1, 1, 1, 28}, CornerCase{"w6_vf29", -1, 1, 1, 29},
                                           CornerCase{"w7_vf30", -1, -1, 1, 30},
                                           CornerCase{"w8_vf21", 1, -1, 1, 21}),
                         [](const auto& i) { return std::string(i.param.name); });

// The triangle test: a vertex's XYZF2 w word has VI13 when its judgement or
// one of the two before it has a bit; the first two vertices of a run are
// judged with the entry VF17. Clip x = 0.125 × (8x + 4) / 2 - 1 = 0.5x - 0.75.
struct TriangleCase {
  const char* name;
  float entry_vf17x;
  std::vector<float> x;  // lattice x of each vertex
  std::vector<u32> adc;  // expected ADC bits
  u16 vi13;
};
class LatticeTriangle : public Lattice, public ::testing::WithParamInterface<TriangleCase> {};

TEST_P(LatticeTriangle, MarksVerticesWhoseTriangleHasABit) {
  const TriangleCase& c = GetParam();
  m->regs.vf[17][0] = F(c.entry_vf17x);
  m->regs.vi[13] = c.vi13;
  const u32 n = static_cast<u32>(c.x.size());
  header(kTop, 0, 0x8000u | n);
  for (u32 k = 0; k < n; ++k) vertex(kTop + 6 + 4 * k, 1.0f, 1.0f, 0, c.x[k], 0.0f, 0.0f);
  run(vu1_program_11C4016D7C80A620);
  // Fog 17 in every low half.
  for (u32 k = 0; k < n; ++k) EXPECT_EQ(q(kPacket + 5 + 3 * k + 2)[3], 272u | c.adc[k]) << k;
  EXPECT_EQ(m->regs.vi[1], 272u | c.adc.back());
}

INSTANTIATE_TEST_SUITE_P(
    Triangles, LatticeTriangle,
    ::testing::Values(TriangleCase{"all_inside", 0.0f, {0, 0.5f, 1, 0}, {0, 0, 0, 0}, 0x8000},
                      // 0.5 × 4.5 - 0.75 = 1.5 > 1.
                      TriangleCase{"one_outside_marks_three", 0.0f, {0, 4.5f, 0, 0, 0}, {0, 0x8000, 0x8000, 0x8000, 0},
                                   0x8000},
                      TriangleCase{"entry_vf17_marks_first_two", 1.5f, {0, 0, 0}, {0x8000, 0x8000, 0}, 0x8000},
                      TriangleCase{"last_vertex_by_final_step", 0.0f, {0, 0, -1}, {0, 0, 0x8000}, 0x8000},
                      TriangleCase{"other_vi13_bits", 0.0f, {0, -1, 0}, {0, 0x4321, 0x4321}, 0x4321},
                      TriangleCase{"vi13_zero", 1.5f, {4.5f, 0}, {0, 0}, 0}),
    [](const auto& i) { return std::string(i.param.name); });

// Fog: c = 0.0 + VF06.w; fog = w × VF05.w + c, limited above by VF09.z
// (compared as sign and magnitude) and below by +0.0.
struct FogCase {
  const char* name;
  u32 vf05w, vf06w, vf09z;
  u32 fog;   // VF16.w
  u32 word;  // XYZF2 w low half
  u32 acc_w;
};
class LatticeFog : public Lattice, public ::testing::WithParamInterface<FogCase> {};

TEST_P(LatticeFog, LimitsTheFogValue) {
  const FogCase c = GetParam();
  m->regs.vf[5][3] = c.vf05w;
  m->regs.vf[6][3] = c.vf06w;
  m->regs.vf[9][2] = c.vf09z;
  header(kTop, 0, 0x8001u);
  vertex(kTop + 6, 1.0f, 1.0f, 0, 0, 0, 0);
  run(vu1_program_11C4016D7C80A620);
  EXPECT_EQ(m->regs.vf[16][3], c.fog);
  EXPECT_EQ(q(kPacket + 7)[3], c.word);
  EXPECT_EQ(m->regs.acc[3], c.acc_w);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, LatticeFog,
    ::testing::Values(FogCase{"inside", F(8.0f), F(1.0f), F(255.0f), F(17.0f), 272, F(1.0f)},
                      FogCase{"above_limit", F(200.0f), F(1.0f), F(255.0f), F(255.0f), 4080, F(1.0f)},
                      FogCase{"negative_is_zero", F(-8.0f), F(1.0f), F(255.0f), 0, 0, F(1.0f)},
                      // -0.0 + 0.0 = +0.0, and 2 × -0.0 + 0.0 = +0.0.
                      FogCase{"minus_zero_offset", 0x80000000u, 0x80000000u, F(255.0f), 0, 0, 0},
                      // A negative limit is taken, then made +0.0.
                      FogCase{"negative_limit", F(8.0f), F(1.0f), F(-1.0f), 0, 0, F(1.0f)},
                      // Exponent 255 limit lies above every fog; the offset
                      // reads as FLT_MAX.
                      FogCase{"exp255_limit", F(8.0f), F(1.0f), 0x7F800001u, F(17.0f), 272, F(1.0f)},
                      FogCase{"exp255_offset", F(8.0f), 0x7F800001u, 0x7F800001u, 0x7F7FFFFFu, 0xFFFF, 0x7F7FFFFFu},
                      FogCase{"limit_just_below", F(8.0f), F(1.0f), F(16.5f), F(16.5f), 264, F(1.0f)}),
    [](const auto& i) { return std::string(i.param.name); });

// w = 0: Q is ±0x7FFFFFFF with D set and I clear; the screen coordinates
// saturate in FTOI4, and the STQ products read Q as ±FLT_MAX.
struct ZeroWCase {
  u32 w;
  u32 q;
  u32 stq_s, x;
};
class LatticeZeroW : public Lattice, public ::testing::WithParamInterface<ZeroWCase> {};

TEST_P(LatticeZeroW, GivesTheLargestQuotient) {
  const ZeroWCase c = GetParam();
  // Every column's w: the transform's w is that signed zero.
  for (u32 n = 10; n <= 13; ++n) m->regs.vf[n][3] = c.w;
  header(kTop, 0, 0x8001u);
  vertex(kTop + 6, 8.0f, 0.0f, 0, 0.5f, 0, 0);
  run(vu1_program_11C4016D7C80A620);
  EXPECT_EQ(m->regs.q, c.q);
  EXPECT_EQ(m->regs.status, 0xFC0u | 0x20u);
  EXPECT_EQ(q(kPacket + 5)[0], c.stq_s);
  EXPECT_EQ(q(kPacket + 5)[1], (c.q & 0x80000000u) ? 0x80000000u : 0u);  // 0 × Q
  EXPECT_EQ(q(kPacket + 7)[0], c.x);
  EXPECT_EQ(q(kPacket + 7)[3] & 0x8000u, 0x8000u);  // far outside
}

INSTANTIATE_TEST_SUITE_P(Signs, LatticeZeroW,
                         ::testing::Values(ZeroWCase{0, 0x7FFFFFFFu, 0x7F7FFFFFu, 0x7FFFFFFFu},
                                           ZeroWCase{0x80000000u, 0xFFFFFFFFu, 0xFF7FFFFFu, 0x80000000u},
                                           ZeroWCase{0x807FFFFFu, 0xFFFFFFFFu, 0xFF7FFFFFu, 0x80000000u}),
                         [](const auto& i) {
                           return std::string(i.param.w == 0 ? "plus_zero" : i.param.w == 0x80000000u ? "minus_zero"
                                                                                                     : "denormal");
                         });

// Two batches make one packet: the first batch's last vertex is stored by
// the second batch's first iteration, behind its vertices and in front of
// the new header, with the RGBAQ quadword made at the second batch's start.
TEST_F(Lattice, TwoBatchesMakeOnePacket) {
  header(kTop, 0x1111u, 0x0002u);
  vertex(kTop + 6, 2.0f, 2.0f, 0xA0u, 0, 0, 0);
  vertex(kTop + 10, 4.0f, 4.0f, 0xA1u, 0.5f, 0, 0);
  const u32 h2 = kTop + 14;
  header(h2, 0x2222u, 0x8001u);
  vertex(h2 + 6, 6.0f, 6.0f, 0xA2u, -0.5f, 0, 0);
  run(vu1_program_11C4016D7C80A620);

  for (u32 k = 0; k < 5; ++k) {
    EXPECT_EQ(words(q(kPacket + k)), words(before->qw((kTop + 1 + k) * 16))) << k;
    EXPECT_EQ(words(q(kPacket + 11 + k)), words(before->qw((h2 + 1 + k) * 16))) << k;
  }
  const std::vector<u32> rgba{128, 64, 32, 64};
  // x = (8x + 4) / 2 × 16: 32, 64, 0.
  const u32 outs[3] = {kPacket + 5, kPacket + 8, kPacket + 16};
  const float s[3] = {1.0f, 2.0f, 3.0f};
  const u32 xs[3] = {32, 64, 0}, stqw[3] = {0xA0u, 0xA1u, 0xA2u};
  for (u32 k = 0; k < 3; ++k) {
    EXPECT_EQ(words(q(outs[k])), (std::vector<u32>{F(s[k]), F(s[k]), F(0.125f), stqw[k]})) << k;
    EXPECT_EQ(words(q(outs[k] + 1)), rgba) << k;
    EXPECT_EQ(words(q(outs[k] + 2)), (std::vector<u32>{xs[k], 0, 0, 272})) << k;
  }
  EXPECT_EQ(m->regs.vi[5], h2 + 10);
  EXPECT_EQ(m->regs.vi[6], kPacket + 16);
  EXPECT_EQ(m->regs.vi[9], 0x8001u);
  EXPECT_EQ(m->regs.vi[10], 0x2222u);
  EXPECT_EQ(m->regs.vi[7], kPacket);
  EXPECT_EQ(m->regs.tpc, kTpc);
  expect_calls();
}

// A later header of count 0 ends the run after its copy; the previous
// batch's last vertex goes in front of it. A header after an EOP batch with
// vertices is never read.
TEST_F(Lattice, EmptySecondBatchEndsTheRun) {
  header(kTop, 0x1111u, 0x0001u);
  vertex(kTop + 6, 2.0f, 2.0f, 0xA0u, 0, 0, 0);
  const u32 h2 = kTop + 10;
  header(h2, 0x2222u, 0x12340000u);  // count 0, no EOP
  run(vu1_program_11C4016D7C80A620);
  for (u32 k = 0; k < 5; ++k) EXPECT_EQ(words(q(kPacket + 8 + k)), words(before->qw((h2 + 1 + k) * 16))) << k;
  EXPECT_EQ(words(q(kPacket + 7)), (std::vector<u32>{32, 0, 0, 272}));
  EXPECT_EQ(m->regs.vi[5], h2 + 6);
  EXPECT_EQ(m->regs.vi[6], kPacket + 5);
  EXPECT_EQ(m->regs.vi[9], 0u);
  EXPECT_EQ(m->regs.vi[10], 0x2222u);
  EXPECT_EQ(words(m->regs.vf[14]), words(before->qw((h2 + 9) * 16)));
}

TEST_F(Lattice, EopWithVerticesEndsWithoutTheNextHeader) {
  header(kTop, 0x1111u, 0x8003u);
  for (u32 k = 0; k < 3; ++k) vertex(kTop + 6 + 4 * k, 2.0f, 2.0f, 0, 0, 0, 0);
  header(kTop + 18, 0x2222u, 0x0005u);
  run(vu1_program_11C4016D7C80A620);
  EXPECT_EQ(m->regs.vi[5], kTop + 18);
  EXPECT_EQ(m->regs.vi[6], kPacket + 11);
  EXPECT_EQ(m->regs.vi[9], 0x8003u);
  EXPECT_EQ(m->regs.vi[10], 0x1111u);
  // The quadwords behind the packet stay as they were.
  EXPECT_EQ(words(q(kPacket + 14)), words(before->qw((kPacket + 14) * 16)));
  // VF14 was loaded ahead from the quadword after the last record + 3.
  EXPECT_EQ(words(m->regs.vf[14]), words(before->qw((kTop + 21) * 16)));
}

// A count beyond the data reads whatever memory holds and wraps at 16 KB.
TEST_F(Lattice, CountBeyondTheDataWraps) {
  top = 0x3F0;
  q(0x3F5)[0] = 0x8000u | 300;
  run(vu1_program_11C4016D7C80A620);
  EXPECT_EQ(m->regs.vi[5], static_cast<u16>(0x3F0 + 6 + 4 * 300));
  EXPECT_EQ(m->regs.vi[6], static_cast<u16>(0x3F0 + 259 + 8 + 3 * 299));
  EXPECT_EQ(m->regs.vi[7], static_cast<u16>(0x3F0 + 262));
  EXPECT_EQ(m->regs.tpc, kTpc);
  EXPECT_TRUE(calls == (std::vector<Call>{kick_call(kEntryVi7, *before), xtop_call(0x3F0)})) << describe(calls);
}

// ---- contract -------------------------------------------------------------------------

// Random registers and memory; short count masks so that runs stay short.
void random_machine(Machine& m, u32 seed, u32& top) {
  seed_machine(m, seed);
  m.regs.vi[12] = static_cast<u16>(m.regs.vi[12] & 0x3Fu);
  top = (seed * 97u) & 0xFFFFu;
}

TEST(LatticeContract, RunsOnCopiesAgree) {
  auto m = std::make_unique<Machine>();
  for (u32 seed = 1; seed <= 60; ++seed) {
    u32 top = 0;
    random_machine(*m, seed, top);
    const RunResult a = run_on(vu1_program_11C4016D7C80A620, *m, top);
    const RunResult b = run_on(vu1_program_11C4016D7C80A620, *m, top);
    ASSERT_EQ(diff_regs(a.m->regs, b.m->regs), "") << seed;
    ASSERT_EQ(diff_data(a.m->data, b.m->data), "") << seed;
    ASSERT_TRUE(a.calls == b.calls) << seed;
    // One kick of the entry VI07's packet before anything is written, then XTOP.
    ASSERT_EQ(a.calls.size(), 2u);
    EXPECT_EQ(a.calls[0].kind, Call::kKick);
    EXPECT_EQ(a.calls[0].value, m->regs.vi[7]);
    EXPECT_TRUE(a.calls[0].packet == packet_at(m->data, m->regs.vi[7])) << seed;
    EXPECT_EQ(a.calls[1].kind, Call::kXtop);
    EXPECT_EQ(a.captured_start, ~u64{0});
  }
}

struct Guarded {
  u8 before_regs[256];
  VuRegs regs;
  u8 between[256];
  alignas(16) u8 data[16384];
  u8 after_data[256];
};

TEST(LatticeContract, TouchesNothingOutsideTheRecordAndTheDataMemory) {
  auto g = std::make_unique<Guarded>();
  auto m = std::make_unique<Machine>();
  for (u32 seed = 100; seed < 140; ++seed) {
    u32 top = 0;
    random_machine(*m, seed, top);
    std::memset(g.get(), 0xA5, sizeof *g);
    g->regs = m->regs;
    std::memcpy(g->data, m->data, sizeof m->data);
    vu_set_top_itop(1, top, 0);
    {
      CallRecorder rec(g->data);
      vu1_program_11C4016D7C80A620(&g->regs, g->data);
    }
    for (u8 b : g->before_regs) ASSERT_EQ(b, 0xA5) << seed;
    for (u8 b : g->between) ASSERT_EQ(b, 0xA5) << seed;
    for (u8 b : g->after_data) ASSERT_EQ(b, 0xA5) << seed;
    const RunResult want = run_on(vu1_program_11C4016D7C80A620, *m, top);
    EXPECT_EQ(diff_regs(g->regs, want.m->regs), "") << seed;
    EXPECT_EQ(diff_data(g->data, want.m->data), "") << seed;
  }
}

TEST(LatticeContract, LeavesEveryRegisterItDoesNotNameUnchanged) {
  std::set<std::size_t> may;
  for (u32 n : {14u, 15u, 16u, 17u, 18u, 19u, 20u, 22u, 23u, 24u, 25u, 26u})
    for (u32 f = 0; f < 4; ++f) may.insert(offsetof(VuRegs, vf) + 16 * n + 4 * f);
  may.erase(offsetof(VuRegs, vf) + 16 * 17 + 12);  // VF17.w
  for (u32 n : {1u, 2u, 4u, 5u, 6u, 7u, 8u, 9u, 10u}) may.insert(offsetof(VuRegs, vi) + 2 * n);
  for (u32 f = 0; f < 4; ++f) may.insert(offsetof(VuRegs, acc) + 4 * f);
  for (std::size_t off : {offsetof(VuRegs, q), offsetof(VuRegs, clip), offsetof(VuRegs, tpc)}) may.insert(off);
  auto m = std::make_unique<Machine>();
  for (u32 seed = 200; seed < 260; ++seed) {
    u32 top = 0;
    random_machine(*m, seed, top);
    const RunResult got = run_on(vu1_program_11C4016D7C80A620, *m, top);
    const u8* g = reinterpret_cast<const u8*>(&got.m->regs);
    const u8* w = reinterpret_cast<const u8*>(&m->regs);
    for (std::size_t off = 0; off < sizeof(VuRegs);) {
      const std::size_t step = (off >= offsetof(VuRegs, vi) && off < offsetof(VuRegs, q)) ? 2 : 4;
      if (!may.count(off)) {
        u32 gv = 0, wv = 0;
        std::memcpy(&gv, g + off, step);
        std::memcpy(&wv, w + off, step);
        if (off == offsetof(VuRegs, status)) {
          gv &= ~0x30u;  // a DIV replaces bits 4 and 5 only
          wv &= ~0x30u;
        }
        EXPECT_EQ(gv, wv) << seed << " " << reg_word_name(off);
      }
      off += step;
    }
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
