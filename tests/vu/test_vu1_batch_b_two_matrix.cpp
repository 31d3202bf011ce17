// Table-B two-matrix batch: cases worked out by hand on a seeded machine;
// every word a case does not name is compared with the second transcription.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "tests/vu/vu1_batch_oracle.h"
#include "tests/vu/vu1_native_fixture.h"

using namespace vu1test;

namespace {

u32 F(float x) { return std::bit_cast<u32>(x); }
constexpr u32 kTop = 0x100;
constexpr u32 kOut = kTop + 225;
constexpr u32 kM1 = 0x200;  // first matrix, index field 0x201
constexpr u32 kM2 = 0x210;  // second matrix, index field 0x211
constexpr u32 kEntryClip = 0xABCDEF12u;
constexpr u32 kEntryVi7 = 0x0345;

std::vector<u32> words(const u32* p) { return std::vector<u32>(p, p + 4); }

struct BTwoMatrix : Vu1NativeFixture {
  u32* q(u32 a) { return m->qw(a * 16); }
  void set_q(u32 a, u32 x, u32 y, u32 z, u32 w) { m->set_qw(a * 16, x, y, z, w); }
  // Columns c0..c3 at a.
  void matrix(u32 a, const u32 (&c)[4][4]) {
    for (u32 k = 0; k < 4; ++k) set_q(a + k, c[k][0], c[k][1], c[k][2], c[k][3]);
  }
  void SetUp() override {
    Vu1NativeFixture::SetUp();
    top = kTop;
    m->set_vf(1, F(1.0f), F(0.5f), F(0.25f), F(1.0f));
    m->set_vf(5, F(9.0f), F(9.0f), F(9.0f), F(3.0f));
    m->regs.i = F(128.0f);
    m->regs.vi[12] = 0x7FFF;
    m->regs.vi[7] = kEntryVi7;
    // Inside the unit cube: the batch judgements add no bit.
    m->set_vf(31, F(1.0f), F(1.0f), F(0.015625f), F(5.0f));
    m->regs.clip = kEntryClip;
    m->regs.status = 0xFC0u | 0x10u;  // I set: a DIV clears it
    // First matrix: x, y unscaled, depth column z = 100, w from a.w.
    matrix(kM1, {{F(1), 0, 0, 0}, {0, F(1), 0, 0}, {0, 0, F(100), 0}, {0, 0, 0, F(1)}});
    // Second matrix: b.x adds to x, b.w to w.
    matrix(kM2, {{F(1), 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, F(1)}});
  }
  // Vertex record at v: s, t, index fields, a and b.
  void vertex(u32 v, float s, float t, u32 zfield, u32 wfield, const u32 (&a)[4], const u32 (&b)[4]) {
    set_q(v, F(s), F(t), zfield, wfield);
    set_q(v + 3, a[0], a[1], a[2], a[3]);
    set_q(v + 4, b[0], b[1], b[2], b[3]);
  }
  static u32 shifted(u32 clip, u32 judge, int times) {
    for (int i = 0; i < times; ++i) clip = ((clip << 6) & 0xFFFFC0u) | judge;
    return clip;
  }
  void expect_oracle() const {
    const RunResult want = run_on(vu1oracle::b_two_matrix, *before, top);
    expect_state(*want.m);
    EXPECT_TRUE(calls == want.calls) << describe(calls) << "\n" << describe(want.calls);
  }
  void expect_calls() const {
    EXPECT_TRUE(calls == (std::vector<Call>{kick_call(kEntryVi7, *before), xtop_call(kTop)})) << describe(calls);
  }
};

// A first batch of count 0 (by its count bits or by VI12) writes its five
// header quadwords at TOP + 225 and ends; Q, ACC and the vertex registers
// keep their entry values.
struct EmptyCase {
  u32 count_word;
  u16 vi12;
};
class BTwoMatrixEmpty : public BTwoMatrix, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(BTwoMatrixEmpty, EndsAfterOneHeader) {
  const EmptyCase c = GetParam();
  m->regs.vi[12] = c.vi12;
  q(kTop + 5)[0] = c.count_word;
  run(vu1_program_A0FC7A2135476C8A);

  auto e = expected();
  for (u32 k = 0; k < 5; ++k) std::memcpy(e->qw((kOut + k) * 16), before->qw((kTop + 1 + k) * 16), 16);
  e->set_vf(20, 128, 64, 32, 128);
  e->regs.vf[23][2] = before->qw(0x40)[2];
  std::memcpy(e->regs.vf[24], before->qw((kTop + 5) * 16), 16);
  std::memcpy(e->regs.vf[25], before->qw((kTop + 2) * 16), 16);
  std::memcpy(e->regs.vf[26], before->qw((kTop + 3) * 16), 16);
  std::memcpy(e->regs.vf[27], before->qw((kTop + 4) * 16), 16);
  e->regs.clip = shifted(kEntryClip, 0, 3);
  e->regs.vi[5] = kTop + 6;
  e->regs.vi[6] = kOut + 5;
  e->regs.vi[7] = kOut;
  e->regs.vi[8] = 0;
  e->regs.vi[9] = static_cast<u16>(c.count_word);
  e->regs.tpc = 0x1828;
  expect_state(*e);
  expect_calls();
}

INSTANTIATE_TEST_SUITE_P(Counts, BTwoMatrixEmpty,
                         ::testing::Values(EmptyCase{0x8000u, 0x7FFF}, EmptyCase{0x0000u, 0x7FFF},
                                           EmptyCase{0xABCD0000u, 0x7FFF}, EmptyCase{0xC000u, 0x3FFF},
                                           EmptyCase{0x0005u, 0x7FF0}));

// One vertex worked through: sum (4, 4, 51, 4), Q = 0.25.
TEST_F(BTwoMatrix, OneVertexWrittenInItsOwnIteration) {
  q(kTop + 5)[0] = 0x8001u;
  const u32 wfield = 0x12340000u | (kM2 + 1);
  vertex(kTop + 6, 8.0f, -4.0f, 0xFFFF0000u | (kM1 + 1), wfield, {F(2), F(4), F(0.5f), F(2)}, {F(2), 0, 0, F(2)});
  run(vu1_program_A0FC7A2135476C8A);

  auto e = expected();
  for (u32 k = 0; k < 5; ++k) std::memcpy(e->qw((kOut + k) * 16), before->qw((kTop + 1 + k) * 16), 16);
  e->set_qw((kOut + 5) * 16, F(2.0f), F(-1.0f), F(0.0625f), wfield);
  e->set_qw((kOut + 6) * 16, 128, 64, 32, 128);
  e->set_qw((kOut + 7) * 16, 16, 16, 1600, 0);
  for (u32 k = 0; k < 4; ++k) {
    std::memcpy(e->regs.vf[10 + k], before->qw((kM1 + k) * 16), 16);
    std::memcpy(e->regs.vf[24 + k], before->qw((kM2 + k) * 16), 16);
  }
  e->set_vf(14, F(2), F(4), F(0.5f), F(2));
  e->set_vf(15, F(2), 0, 0, F(2));
  e->set_vf(16, 16, 16, 1600, 64);
  // (1 × 1 − 1, 1 × 1 − 1, 100 × 1/64 − 1), w kept.
  e->set_vf(17, F(0.0f), F(0.0f), F(0.5625f), before->regs.vf[17][3]);
  e->set_vf(20, 128, 64, 32, 128);
  e->set_vf(22, F(2.0f), F(-1.0f), F(0.0625f), wfield);
  e->regs.vf[23][2] = before->qw(0x40)[2];
  e->regs.acc[0] = e->regs.acc[1] = e->regs.acc[2] = F(-1.0f);
  e->regs.acc[3] = F(3.0f);
  e->regs.q = F(0.25f);
  e->regs.status = 0xFC0u;
  e->regs.clip = shifted(kEntryClip, 0, 4);
  e->regs.vi[1] = 0;
  e->regs.vi[3] = 0xFFFF;
  e->regs.vi[4] = 1600;
  e->regs.vi[5] = kTop + 11;
  e->regs.vi[6] = kOut + 8;
  e->regs.vi[7] = kOut;
  e->regs.vi[8] = 0;
  e->regs.vi[9] = 0x8001;
  e->regs.vi[10] = kM1;
  e->regs.vi[11] = kM2;
  e->regs.tpc = 0x1828;
  expect_state(*e);
  expect_calls();
}

// The depth word is FTOI4 of the first matrix's VF12.z + 0.0, low 16 bits;
// the sum's z plays no part.
struct DepthCase {
  u32 vf12z;
  u32 vf16z;  // register after FTOI4
  u32 word;   // XYZ z word and VI04
};
class BTwoMatrixDepth : public BTwoMatrix, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(BTwoMatrixDepth, TakesTheLow16BitsOfTheFirstMatrixDepth) {
  const DepthCase c = GetParam();
  q(kTop + 5)[0] = 0x8001u;
  q(kM1 + 2)[2] = c.vf12z;
  vertex(kTop + 6, 1.0f, 1.0f, kM1 + 1, kM2 + 1, {F(4), F(4), F(1), F(4)}, {0, 0, F(1000), 0});
  run(vu1_program_A0FC7A2135476C8A);
  EXPECT_EQ(q(kOut + 7)[2], c.word);
  EXPECT_EQ(m->regs.vi[4], c.word);
  EXPECT_EQ(m->regs.vf[16][2], c.vf16z);
  expect_oracle();
}

INSTANTIATE_TEST_SUITE_P(Depths, BTwoMatrixDepth,
                         ::testing::Values(DepthCase{F(4096.0f), 0x10000u, 0}, DepthCase{F(4096.0625f), 0x10001u, 1},
                                           DepthCase{F(100.0f), 1600, 1600}, DepthCase{F(-1.0f), 0xFFFFFFF0u, 0xFFF0},
                                           DepthCase{0x80000000u, 0, 0},  // -0.0 + 0.0 = +0.0
                                           DepthCase{0x807FFFFFu, 0, 0},  // denormal
                                           DepthCase{0x7F800001u, 0x7FFFFFFFu, 0xFFFF}));

// The triangle test: a vertex's XYZ w is 0xFFFF when its judgement or one of
// the two before it (the batch's VF31 judgements for the first two) has a
// bit. x / w of each vertex is given; VF17.x = VF31.x × x / w − 1.
struct TriangleCase {
  const char* name;
  float vf31x;
  std::vector<float> x_over_w;
  std::vector<u32> w_words;
};
class BTwoMatrixTriangle : public BTwoMatrix, public ::testing::WithParamInterface<TriangleCase> {};

TEST_P(BTwoMatrixTriangle, MarksVerticesWhoseTriangleHasABit) {
  const TriangleCase& c = GetParam();
  m->regs.vf[31][0] = F(c.vf31x);
  const u32 n = static_cast<u32>(c.x_over_w.size());
  q(kTop + 5)[0] = 0x8000u | n;
  for (u32 k = 0; k < n; ++k)
    vertex(kTop + 6 + 5 * k, 1.0f, 1.0f, kM1 + 1, kM2 + 1, {F(4 * c.x_over_w[k]), F(4), F(1), F(4)}, {0, 0, 0, 0});
  run(vu1_program_A0FC7A2135476C8A);
  for (u32 k = 0; k < n; ++k) EXPECT_EQ(q(kOut + 7 + 3 * k)[3], c.w_words[k]) << k;
  EXPECT_EQ(m->regs.vi[1], c.w_words.back());
  expect_oracle();
}

INSTANTIATE_TEST_SUITE_P(
    Triangles, BTwoMatrixTriangle,
    ::testing::Values(TriangleCase{"all_inside", 1.0f, {1, 1, 1, 1}, {0, 0, 0, 0}},
                      TriangleCase{
                          "one_right_marks_three", 1.0f, {1, 3, 1, 1, 1, 1}, {0, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0}},
                      TriangleCase{"one_left_marks_three", 1.0f, {-1, 1, 1, 1}, {0xFFFF, 0xFFFF, 0xFFFF, 0}},
                      // VF31.x = 1.5 outside: the header judgements mark the
                      // first two; 1.5 × 1 − 1 = 0.5 is inside.
                      TriangleCase{"guard_outside_marks_first_two", 1.5f, {1, 1, 1, 1}, {0xFFFF, 0xFFFF, 0, 0}}),
    [](const auto& i) { return std::string(i.param.name); });

// An i1 of 0 reads the first matrix from quadwords 0x3FF, 0, 1, 2.
TEST_F(BTwoMatrix, IndexZeroWraps) {
  q(kTop + 5)[0] = 0x8001u;
  matrix(0x3FF, {{F(1), 0, 0, 0}, {0, F(1), 0, 0}, {0, 0, F(2), 0}, {0, 0, 0, F(1)}});
  vertex(kTop + 6, 1.0f, 1.0f, 0xABCD0000u, kM2 + 1, {F(4), F(8), F(1), F(4)}, {0, 0, 0, 0});
  run(vu1_program_A0FC7A2135476C8A);
  EXPECT_EQ(words(m->regs.vf[10]), words(before->qw(0x3FF0)));
  EXPECT_EQ(words(m->regs.vf[11]), words(before->qw(0x0000)));
  EXPECT_EQ(words(m->regs.vf[12]), words(before->qw(0x0010)));
  EXPECT_EQ(words(m->regs.vf[13]), words(before->qw(0x0020)));
  EXPECT_EQ(m->regs.vi[10], 0xFFFF);
  EXPECT_EQ(words(q(kOut + 7)), (std::vector<u32>{16, 32, 32, 0}));
  expect_oracle();
}

// w = 0: Q is ±0x7FFFFFFF with D set and I clear; the products saturate.
// Every column's w lane is colw, so the sum's w is +0.0 or -0.0.
struct ZeroWCase {
  u32 colw;
  u32 q;
  u32 stq_s, x;
};
class BTwoMatrixZeroW : public BTwoMatrix, public ::testing::WithParamInterface<ZeroWCase> {};

TEST_P(BTwoMatrixZeroW, GivesTheLargestQuotient) {
  const ZeroWCase c = GetParam();
  q(kTop + 5)[0] = 0x8001u;
  for (u32 k = 0; k < 4; ++k) q(kM1 + k)[3] = q(kM2 + k)[3] = c.colw;
  vertex(kTop + 6, 8.0f, 0.0f, kM1 + 1, kM2 + 1, {F(1), F(1), F(1), F(1)}, {0, 0, 0, F(1)});
  run(vu1_program_A0FC7A2135476C8A);
  EXPECT_EQ(m->regs.q, c.q);
  EXPECT_EQ(m->regs.status, 0xFC0u | 0x20u);
  EXPECT_EQ(q(kOut + 5)[0], c.stq_s);
  EXPECT_EQ(q(kOut + 7)[0], c.x);
  EXPECT_EQ(q(kOut + 7)[3], 0xFFFFu);  // far outside the guard band
  expect_oracle();
}

INSTANTIATE_TEST_SUITE_P(Signs, BTwoMatrixZeroW,
                         ::testing::Values(ZeroWCase{0, 0x7FFFFFFFu, 0x7F7FFFFFu, 0x7FFFFFFFu},
                                           ZeroWCase{0x80000000u, 0xFFFFFFFFu, 0xFF7FFFFFu, 0x80000000u},
                                           ZeroWCase{0x00000001u, 0x7FFFFFFFu, 0x7F7FFFFFu, 0x7FFFFFFFu},
                                           ZeroWCase{0x80000001u, 0xFFFFFFFFu, 0xFF7FFFFFu, 0x80000000u}));

// Two batches: the second header follows the first batch's last output, the
// input continues behind the last record, and VI11 is the last vertex's.
TEST_F(BTwoMatrix, TwoBatchesMakeOnePacket) {
  q(kTop + 5)[0] = 0x0002u;
  vertex(kTop + 6, 1.0f, 1.0f, kM1 + 1, kM2 + 1, {F(4), F(4), F(1), F(4)}, {0, 0, 0, 0});
  vertex(kTop + 11, 1.0f, 1.0f, kM1 + 1, kM2 + 1, {F(2), F(2), F(1), F(2)}, {0, 0, 0, 0});
  const u32 j2 = kTop + 16;
  q(j2 + 5)[0] = 0x8001u;
  vertex(j2 + 6, 1.0f, 1.0f, kM1 + 1, 0x0001u, {F(4), F(4), F(1), F(4)}, {0, 0, 0, 0});
  run(vu1_program_A0FC7A2135476C8A);

  const u32 k2 = kOut + 5 + 6;
  for (u32 k = 0; k < 5; ++k) {
    EXPECT_EQ(words(q(kOut + k)), words(before->qw((kTop + 1 + k) * 16))) << k;
    EXPECT_EQ(words(q(k2 + k)), words(before->qw((j2 + 1 + k) * 16))) << k;
  }
  EXPECT_EQ(words(q(k2 + 5)), (std::vector<u32>{F(0.25f), F(0.25f), F(0.0625f), 0x0001u}));
  EXPECT_EQ(m->regs.vi[5], j2 + 11);
  EXPECT_EQ(m->regs.vi[6], k2 + 8);
  EXPECT_EQ(m->regs.vi[9], 0x8001u);
  EXPECT_EQ(m->regs.vi[11], 0u);
  EXPECT_EQ(m->regs.clip & 0xFFFFFFu, 0u);
  EXPECT_EQ(m->regs.tpc, 0x1828u);
  expect_calls();
  expect_oracle();
}

// A count beyond the data reads whatever memory holds, wrapping at 16 KB.
TEST_F(BTwoMatrix, CountBeyondTheDataWraps) {
  top = 0x3F0;
  q(0x3F5)[0] = 0x8000u | 40;
  run(vu1_program_A0FC7A2135476C8A);
  EXPECT_EQ(m->regs.vi[5], static_cast<u16>(0x3F6 + 200));
  EXPECT_EQ(m->regs.vi[6], static_cast<u16>(0x3F0 + 225 + 5 + 120));
  const RunResult want = run_on(vu1oracle::b_two_matrix, *before, top);
  expect_state(*want.m);
  EXPECT_TRUE(calls == want.calls);
}

}  // namespace
