// Lit two-matrix perspective batch: cases worked out by hand on a seeded
// machine; the words no case names are compared with the second
// transcription.
#include <gtest/gtest.h>

#include <bit>

#include "tests/vu/vu1_batch_oracle.h"
#include "tests/vu/vu1_native_fixture.h"

using namespace vu1test;

namespace {

u32 F(float x) { return std::bit_cast<u32>(x); }
std::vector<u32> words(const u32* q) { return {q[0], q[1], q[2], q[3]}; }

constexpr u32 kTop = 0x100;
constexpr u32 kBone1 = 0x300;  // identity position rows, identity light rows
constexpr u32 kBone2 = 0x310;  // all zero

struct LitTwoMatrix : Vu1NativeFixture {
  u32* q(u32 a) { return m->qw(a * 16); }
  void set_q(u32 a, u32 x, u32 y, u32 z, u32 w) { m->set_qw(a * 16, x, y, z, w); }
  void SetUp() override {
    Vu1NativeFixture::SetUp();
    top = kTop;
    for (u32 r = 0; r < 7; ++r) {
      const u32 d = r < 4 ? r : r - 4;
      set_q(kBone1 + r, d == 0 ? F(1) : 0, d == 1 ? F(1) : 0, d == 2 ? F(1) : 0, (r == 3) ? F(1) : 0);
      set_q(kBone2 + r, 0, 0, 0, 0);
    }
    m->set_vf(5, F(100), 0, 0, F(10));  // fog scale 10
    m->set_vf(6, 0, F(100), 0, F(5));   // fog offset 5
    m->set_vf(7, 0, 0, F(100), 0);
    m->set_vf(8, F(10), F(10), F(10), F(-3));
    m->set_vf(9, 0, 0, F(255), 0);
    m->set_vf(1, 0, 0, F(0.75f), 0);
    m->regs.i = F(1);
    m->regs.vi[12] = 0x7FFF;
    // Entry values that make the first record.
    m->set_vf(19, F(1.5f), F(-2.5f), F(300), F(7));
    m->set_vf(16, F(1), F(2), F(3), F(-4));
  }
  // One vertex at TOP + 6 in a last batch.
  void one_vertex(const u32 (&n1)[3], const u32 (&p1)[4]) {
    q(kTop + 5)[0] = 0x8001u;
    const u32 v = kTop + 6;
    set_q(v, F(4), F(6), 0xABCD0000u | (kBone1 + 1), kBone2 + 1);
    set_q(v + 1, n1[0], n1[1], n1[2], 0x7F800001u);
    set_q(v + 2, 0x80000000u, 0x80000000u, 0x80000000u, 0);
    set_q(v + 3, p1[0], p1[1], p1[2], p1[3]);
    set_q(v + 4, F(9), F(9), F(9), F(9));
  }
  const u32* record(u32 k) { return q(kTop + 233 + 3 * k); }
  void expect_oracle() const {
    const RunResult want = run_on(vu1oracle::lit_two_matrix, *before, top);
    expect_state(*want.m);
    EXPECT_TRUE(calls == want.calls);
  }
};

// NLOOP 0: only the entry record, made from the entry VF22, VF19 and VF16.
TEST_F(LitTwoMatrix, EmptyFirstBatchWritesTheEntryRecord) {
  q(kTop + 5)[0] = 0x8000u;
  const u16 vi7 = m->regs.vi[7];
  m->regs.clip = 0x123456u;
  run(vu1_program_F2C69F04EBB78E77);

  auto e = expected();
  for (u32 k = 1; k <= 5; ++k) std::memcpy(e->qw((kTop + 227 + k) * 16), before->qw((kTop + k) * 16), 16);
  std::memcpy(e->qw((kTop + 225) * 16), before->regs.vf[22], 16);
  e->set_qw((kTop + 226) * 16, 1, static_cast<u32>(-2), 300, 7);
  e->set_qw((kTop + 227) * 16, 16, 32, 48, 0);
  std::memcpy(e->regs.vf[24], before->qw((kTop + 5) * 16), 16);
  std::memcpy(e->regs.vf[25], before->qw((kTop + 2) * 16), 16);
  std::memcpy(e->regs.vf[26], before->qw((kTop + 3) * 16), 16);
  std::memcpy(e->regs.vf[27], before->qw((kTop + 4) * 16), 16);
  e->set_vf(16, F(1), F(2), F(3), 0);
  e->set_vf(17, 16, 32, 48, 0);
  e->set_vf(20, 1, static_cast<u32>(-2), 300, 7);
  e->regs.clip = 0;
  e->regs.vi[4] = 8;
  e->regs.vi[5] = kTop + 6;
  e->regs.vi[6] = kTop + 225;
  e->regs.vi[7] = kTop + 228;
  e->regs.vi[8] = 0;
  e->regs.vi[9] = 0x8000;
  e->regs.tpc = 0x2D78;
  expect_state(*e);
  EXPECT_TRUE(calls == (std::vector<Call>{kick_call(vi7, *before), xtop_call(kTop)})) << describe(calls);
}

// A negative light field counts as +0.0: the colour is the ambient term
// alone, (10, 10, 10) with alpha I + 1. (A -0.0 field stays -0.0, which only
// the rule's own tests can see: every sum after it turns it into +0.0.)
TEST_F(LitTwoMatrix, NegativeLightFieldsGiveNoLight) {
  one_vertex({F(-2), 0x80000000u, 0x80000000u}, {F(2), F(4), F(8), F(2)});
  run(vu1_program_F2C69F04EBB78E77);
  EXPECT_EQ(words(record(0) + 4), (std::vector<u32>{10, 10, 10, 2}));
  EXPECT_EQ(words(record(0)), (std::vector<u32>{F(2), F(3), F(0.375f), before->regs.vf[22][3]}));
  EXPECT_EQ(words(record(0) + 8), (std::vector<u32>{16, 32, 64, 400}));
  EXPECT_EQ(m->regs.vi[10], kBone1);
  EXPECT_EQ(m->regs.vi[11], kBone2);
  EXPECT_EQ(m->regs.vi[6], kTop + 233);
  EXPECT_EQ(words(m->regs.acc), (std::vector<u32>{F(10), F(10), F(10), F(5)}));
  EXPECT_EQ(words(m->regs.vf[18]), (std::vector<u32>{F(10), F(10), F(10), 0}));
  expect_oracle();
}

// A colour field above VF09.z takes VF09.z's exact bits; alpha is never
// clamped.
TEST_F(LitTwoMatrix, ClampsColourButNotAlpha) {
  m->regs.i = F(100);
  m->regs.vf[9][2] = F(50);
  one_vertex({F(1), F(0.25f), 0}, {F(2), F(4), F(8), F(2)});
  run(vu1_program_F2C69F04EBB78E77);
  EXPECT_EQ(words(m->regs.vf[19]), (std::vector<u32>{F(50), F(50), F(10), F(101)}));
  EXPECT_EQ(words(record(0) + 4), (std::vector<u32>{50, 50, 10, 101}));
  expect_oracle();
}

// Fog w·VF05.w + VF06.w, limited above by VF09.z, then below by 0 when the
// record is stored.
struct FogCase {
  const char* name;
  float scale, offset;
  u32 stored;  // 12.4 fixed point in the record
};
class LitTwoMatrixFog : public LitTwoMatrix, public ::testing::WithParamInterface<FogCase> {};

TEST_P(LitTwoMatrixFog, LimitsTheFogValue) {
  const FogCase& c = GetParam();
  m->regs.vf[5][3] = F(c.scale);
  m->regs.vf[6][3] = F(c.offset);
  one_vertex({F(1), 0, 0}, {F(2), F(4), F(8), F(2)});
  run(vu1_program_F2C69F04EBB78E77);
  EXPECT_EQ(record(0)[8 + 3], c.stored);
  EXPECT_EQ(m->regs.vf[16][3], c.stored == 0 ? 0u : F(static_cast<float>(c.stored) / 16.0f));
  expect_oracle();
}

INSTANTIATE_TEST_SUITE_P(Limits, LitTwoMatrixFog,
                         ::testing::Values(FogCase{"inside", 10, 5, 400}, FogCase{"above", 200, 5, 255 * 16},
                                           FogCase{"negative", -10, 5, 0}),
                         [](const auto& i) { return std::string(i.param.name); });

// The negative fog value is still in VF16.w after its own step and becomes
// +0.0 when the next step stores the record.
TEST_F(LitTwoMatrix, NegativeFogIsLimitedWhenStored) {
  m->regs.vf[5][3] = F(-10);
  q(kTop + 5)[0] = 0x8002u;
  for (u32 k = 0; k < 2; ++k) {
    const u32 v = kTop + 6 + 5 * k;
    set_q(v, F(4), F(6), kBone1 + 1, kBone2 + 1);
    set_q(v + 1, F(1), 0, 0, 0);
    set_q(v + 2, 0, 0, 0, 0);
    set_q(v + 3, F(2), F(4), F(8), F(2));
    set_q(v + 4, 0, 0, 0, 0);
  }
  run(vu1_program_F2C69F04EBB78E77);
  EXPECT_EQ(record(0)[11], 0u);
  EXPECT_EQ(record(1)[11], 0u);
  EXPECT_EQ(m->regs.vi[6], kTop + 236);
  expect_oracle();
}

// w = 0: Q = ±0x7FFFFFFF, read as ±FLT_MAX, and status D.
TEST_F(LitTwoMatrix, ZeroWSaturatesAndSetsD) {
  m->regs.status = 0x3Fu;
  one_vertex({F(1), 0, 0}, {F(1), 0, F(-1), 0});
  run(vu1_program_F2C69F04EBB78E77);
  EXPECT_EQ(m->regs.q, 0x7FFFFFFFu);
  EXPECT_EQ(m->regs.status, 0x2Fu);
  EXPECT_EQ(record(0)[0], 0x7F7FFFFFu);  // 4 × FLT_MAX, conditioned
  EXPECT_EQ(record(0)[8], 0x7FFFFFFFu);
  EXPECT_EQ(record(0)[9], 0u);
  EXPECT_EQ(record(0)[10], 0x80000000u);
  expect_oracle();
}

}  // namespace
