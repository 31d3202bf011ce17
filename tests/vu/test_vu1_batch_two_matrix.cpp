// Two-matrix vertex batch: cases worked out by hand on a seeded machine;
// every word the run does not name is compared too.
#include <gtest/gtest.h>

#include <bit>

#include "tests/vu/vu1_batch_oracle.h"
#include "tests/vu/vu1_native_fixture.h"

using namespace vu1test;

namespace {

u32 F(float x) { return std::bit_cast<u32>(x); }
constexpr u32 kTop = 0x100;

struct TwoMatrix : Vu1NativeFixture {
  u32* q(u32 a) { return m->qw(a * 16); }
  void set_q(u32 a, u32 x, u32 y, u32 z, u32 w) { m->set_qw(a * 16, x, y, z, w); }
  static void set_q(Machine& mm, u32 a, const u32* v) { mm.set_qw(a * 16, v[0], v[1], v[2], v[3]); }
  // Identity times s at a (four rows).
  void matrix(u32 a, float s) {
    for (u32 r = 0; r < 4; ++r) set_q(a + r, r == 0 ? F(s) : 0, r == 1 ? F(s) : 0, r == 2 ? F(s) : 0, r == 3 ? F(s) : 0);
  }
  void SetUp() override {
    Vu1NativeFixture::SetUp();
    top = kTop;
    m->set_vf(1, F(1.0f), F(0.5f), F(0.25f), F(1.0f));
    m->regs.i = F(128.0f);
    m->regs.vi[12] = 0x7FFF;
    m->set_vf(16, F(1.0f), F(2.0f), F(-3.0f), F(0.5f));
    m->set_vf(31, F(2.0f), F(-0.5f), F(-3.0f), F(7.0f));  // judgement 0x21 against 1.0
    m->regs.clip = 0xABCDEF12u;
  }
  // One vertex at v: indices of the two matrices, two positions.
  void vertex(u32 v, u32 zfield, u32 wfield, const u32 (&p14)[4], const u32 (&p15)[4]) {
    q(v)[2] = zfield;
    q(v)[3] = wfield;
    set_q(v + 3, p14[0], p14[1], p14[2], p14[3]);
    set_q(v + 4, p15[0], p15[1], p15[2], p15[3]);
  }
  static u32 shifted(u32 clip, u32 judge, int times) {
    for (int i = 0; i < times; ++i) clip = ((clip << 6) & 0xFFFFC0u) | judge;
    return clip;
  }
  // The oracle on the same entry state: the words no case names by hand.
  void expect_oracle() const {
    const RunResult want = run_on(vu1oracle::two_matrix, *before, top);
    expect_state(*want.m);
    EXPECT_TRUE(calls == want.calls);
  }
  static constexpr u32 kColour[4] = {128, 64, 32, 128};
};

// NLOOP 0 in the first tag ends the run after one header, with or without
// EOP, and also when the count bits are masked off by VI12.
struct EmptyCase {
  u32 tag_word;
  u16 vi12;
};
class TwoMatrixEmpty : public TwoMatrix, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(TwoMatrixEmpty, EndsAfterOneHeader) {
  const EmptyCase c = GetParam();
  m->regs.vi[12] = c.vi12;
  q(kTop + 5)[0] = c.tag_word;
  const u16 vi7 = m->regs.vi[7];
  run(vu1_program_5F80CD7495C60712);

  auto e = expected();
  for (u32 k = 1; k <= 5; ++k) set_q(*e, kTop + 227 + k, before->qw((kTop + k) * 16));
  e->set_qw((kTop + 225) * 16, 0, 0, 0, F(1.0f));
  e->set_qw((kTop + 226) * 16, 128, 64, 32, 128);
  e->set_qw((kTop + 227) * 16, 16, 32, static_cast<u32>(-48), 8);
  e->set_vf(20, 128, 64, 32, 128);
  e->set_vf(16, 16, 32, static_cast<u32>(-48), 8);
  std::memcpy(e->regs.vf[24], before->qw((kTop + 5) * 16), 16);
  std::memcpy(e->regs.vf[25], before->qw((kTop + 2) * 16), 16);
  std::memcpy(e->regs.vf[26], before->qw((kTop + 3) * 16), 16);
  std::memcpy(e->regs.vf[27], before->qw((kTop + 4) * 16), 16);
  e->regs.clip = shifted(0xABCDEF12u, 0x21, 3);
  e->regs.vi[4] = 8;
  e->regs.vi[5] = kTop + 6;
  e->regs.vi[6] = kTop + 225;
  e->regs.vi[7] = kTop + 228;
  e->regs.vi[8] = 0;
  e->regs.vi[9] = static_cast<u16>(c.tag_word);
  e->regs.tpc = 0x1A90;
  expect_state(*e);
  EXPECT_TRUE(calls == (std::vector<Call>{kick_call(vi7, *before), xtop_call(kTop)})) << describe(calls);
}

INSTANTIATE_TEST_SUITE_P(Tags, TwoMatrixEmpty,
                         ::testing::Values(EmptyCase{0x8000u, 0x7FFF}, EmptyCase{0x0000u, 0x7FFF},
                                           EmptyCase{0xABCD0000u, 0x7FFF}, EmptyCase{0xC000u, 0x3FFF},
                                           EmptyCase{0x7FFFu, 0x0000}));

// One vertex in one batch: the sum of both transforms in 12.4 fixed point.
struct VertexCase {
  const char* name;
  u32 zfield, wfield;      // index fields of the vertex
  u32 m1, m2;              // where the matrices are placed (quadword)
  float s1, s2;            // identity scale of each
  u32 p14[4], p15[4];
  u32 out[4];              // expected FTOI4 of the sum
  u16 i1, i2;
};

const VertexCase kVertexCases[] = {
    {"both_matrices", 0x301, 0xFFFF0311u, 0x300, 0x310, 1.0f, 2.0f,
     {F(1), F(2), F(3), F(1)}, {F(0.5f), F(0.25f), 0, 0}, {32, 40, 48, 16}, 0x300, 0x310},
    // Index 0: 0 - 1 = 0xFFFF, whose rows are quadwords 1023, 0, 1, 2.
    {"index_zero_wraps", 0xABCD0000u, 0x311, 1023, 0x310, 1.0f, 0.0f,
     {F(1), F(2), F(3), F(1)}, {F(5), F(6), F(7), F(8)}, {16, 32, 48, 16}, 0xFFFF, 0x310},
    {"ftoi4_saturates", 0x301, 0x311, 0x300, 0x310, 1.0f, 0.0f,
     {F(134217728.0f), F(-134217728.0f), F(67108864.0f), F(-268435456.0f)}, {0, 0, 0, 0},
     {0x7FFFFFFFu, 0x80000000u, 0x40000000u, 0x80000000u}, 0x300, 0x310},
};

class TwoMatrixVertex : public TwoMatrix, public ::testing::WithParamInterface<VertexCase> {};

TEST_P(TwoMatrixVertex, WritesTheRecordAfterTheHeader) {
  const VertexCase& c = GetParam();
  q(kTop + 5)[0] = 0x8001u;
  matrix(c.m1, c.s1);
  matrix(c.m2, c.s2);
  vertex(kTop + 6, c.zfield, c.wfield, c.p14, c.p15);
  run(vu1_program_5F80CD7495C60712);

  // Scratch record from the entry VF16, header, then the vertex at +233.
  EXPECT_EQ(std::vector<u32>(m->qw((kTop + 227) * 16), m->qw((kTop + 227) * 16) + 4),
            (std::vector<u32>{16, 32, static_cast<u32>(-48), 8}));
  const u32* rec = m->qw((kTop + 233) * 16);
  EXPECT_EQ(std::vector<u32>(rec, rec + 4), (std::vector<u32>{0, 0, 0, F(1.0f)}));
  EXPECT_EQ(std::vector<u32>(rec + 4, rec + 8), (std::vector<u32>{128, 64, 32, 128}));
  EXPECT_EQ(std::vector<u32>(rec + 8, rec + 12), std::vector<u32>(c.out, c.out + 4));
  EXPECT_EQ(m->regs.vi[5], kTop + 11);
  EXPECT_EQ(m->regs.vi[6], kTop + 233);
  EXPECT_EQ(m->regs.vi[10], c.i1);
  EXPECT_EQ(m->regs.vi[11], c.i2);
  EXPECT_EQ(m->regs.tpc, 0x1A90u);
  EXPECT_EQ(m->regs.clip, shifted(0xABCDEF12u, 0x21, 3));
  expect_oracle();
}

INSTANTIATE_TEST_SUITE_P(Vertices, TwoMatrixVertex, ::testing::ValuesIn(kVertexCases),
                         [](const auto& i) { return std::string(i.param.name); });

// The previous record is stored only after every load of the step: a first
// matrix placed on the scratch slot is read before the slot is written.
TEST_F(TwoMatrix, StoresThePreviousRecordAfterTheLoads) {
  q(kTop + 5)[0] = 0x8001u;
  set_q(kTop + 1, 0, 0, 0, 0);  // copied to TOP + 228: the matrix's last row
  set_q(kTop + 225, F(1), 0, 0, 0);
  set_q(kTop + 226, 0, F(1), 0, 0);
  set_q(kTop + 227, 0, 0, F(1), 0);
  matrix(0x310, 0.0f);
  vertex(kTop + 6, kTop + 226, 0x311, {F(1), F(2), F(3), F(1)}, {0, 0, 0, 0});
  run(vu1_program_5F80CD7495C60712);
  const u32* out = m->qw((kTop + 235) * 16);
  EXPECT_EQ(std::vector<u32>(out, out + 4), (std::vector<u32>{16, 32, 48, 0}));
  EXPECT_EQ(m->regs.vf[10][0], F(1));
  expect_oracle();
}

// Two batches: the second header follows the first batch's last record slot,
// whose record the second batch's first step fills.
TEST_F(TwoMatrix, TwoBatchesMakeOnePacket) {
  matrix(0x300, 1.0f);
  matrix(0x310, 0.0f);
  q(kTop + 5)[0] = 0x0001u;
  vertex(kTop + 6, 0x301, 0x311, {F(1), F(1), F(1), F(1)}, {0, 0, 0, 0});
  const u32 f2 = kTop + 11;
  q(f2 + 5)[0] = 0x8001u;
  vertex(f2 + 6, 0x301, 0x311, {F(2), F(2), F(2), F(1)}, {0, 0, 0, 0});
  run(vu1_program_5F80CD7495C60712);

  for (u32 k = 1; k <= 5; ++k) {
    EXPECT_EQ(0, std::memcmp(m->qw((kTop + 227 + k) * 16), before->qw((kTop + k) * 16), 16)) << k;
    EXPECT_EQ(0, std::memcmp(m->qw((kTop + 235 + k) * 16), before->qw((f2 + k) * 16), 16)) << k;
  }
  EXPECT_EQ(std::vector<u32>(m->qw((kTop + 235) * 16), m->qw((kTop + 235) * 16) + 4),
            (std::vector<u32>{16, 16, 16, 16}));
  EXPECT_EQ(std::vector<u32>(m->qw((kTop + 243) * 16), m->qw((kTop + 243) * 16) + 4),
            (std::vector<u32>{32, 32, 32, 16}));
  EXPECT_EQ(m->regs.vi[5], f2 + 11);
  EXPECT_EQ(m->regs.vi[6], kTop + 241);
  EXPECT_EQ(m->regs.vi[7], kTop + 228);
  EXPECT_EQ(m->regs.vi[9], 0x8001u);
  EXPECT_EQ(m->regs.clip, shifted(0xABCDEF12u, 0x21, 6));
  expect_oracle();
}

}  // namespace
