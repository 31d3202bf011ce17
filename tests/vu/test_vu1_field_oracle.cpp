// The second transcription of the lattice-blended batch and the two
// particle-field programs: checked first on cases worked out by hand, then
// used as the reference for the native programs on seeded random inputs
// (record, memory, call log and TPC compared bit for bit).
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/vu/vu1_batch_lists.h"
#include "tests/vu/vu1_field_oracle.h"
#include "tests/vu/vu1_native_fixture.h"

using namespace vu1test;

namespace {

u32 F(float x) { return std::bit_cast<u32>(x); }
std::vector<u32> words(const u32* p) { return std::vector<u32>(p, p + 4); }
std::vector<u32> words(u32 x, u32 y, u32 z, u32 w) { return {x, y, z, w}; }

constexpr u32 kTop = 0x40;
constexpr u16 kEntryVi7 = 0x0123;

// ---- lattice-blended batch ----------------------------------------------------------

// Corner VF05 = (1, 2, 3, 4), all other corners 0; identity transform with
// w = 2 (VF13.w); fog = 2 + 0.5; VF31 inside the unit cube.
struct Lattice : Vu1NativeFixture {
  u32 k0 = kTop + 259;
  u32* q(u32 a) { return m->qw(a * 16); }
  void set_q(u32 a, u32 x, u32 y, u32 z, u32 w) { m->set_qw(a * 16, x, y, z, w); }
  void SetUp() override {
    Vu1NativeFixture::SetUp();
    top = kTop;
    m->set_vf(1, F(1.0f), F(0.5f), F(0.25f), F(2.0f));
    m->set_vf(5, F(1.0f), F(2.0f), F(3.0f), F(1.0f));
    m->set_vf(6, 0, 0, 0, F(0.5f));
    for (u32 n : {7u, 8u, 28u, 29u, 30u, 21u}) m->set_vf(n, 0, 0, 0, 0);
    m->regs.vf[8][3] = F(0.5f);
    m->set_vf(9, 0, 0, F(255.0f), 0);
    m->set_vf(10, F(1.0f), 0, 0, 0);
    m->set_vf(11, 0, F(1.0f), 0, 0);
    m->set_vf(12, 0, 0, F(1.0f), 0);
    m->set_vf(13, 0, 0, 0, F(2.0f));
    m->set_vf(31, F(0.0625f), F(0.0625f), F(0.0625f), 0);
    m->regs.i = F(128.0f);
    m->regs.vi[7] = kEntryVi7;
    m->regs.vi[12] = 0x7FFF;
    m->regs.vi[13] = 0x8000;
    m->set_vf(17, 0, 0, 0, 0);  // the first vertex judges the entry VF17
  }
  void header(u32 h, u32 count_word) {
    set_q(h, 0xAB000000u | 0x77, 0, 0, 0);
    for (u32 k = 1; k <= 4; ++k) set_q(h + k, 0x10u * k, 0x10u * k + 1, 0x10u * k + 2, 0x10u * k + 3);
    set_q(h + 5, 0x55550000u | count_word, 1, 2, 3);
  }
  void vertex(u32 v, float s, float t, u32 tw, float x, float y, float z) {
    set_q(v + 1, F(s), F(t), F(99.0f), tw);
    set_q(v + 3, F(x), F(y), F(z), F(5.0f));
  }
};

TEST_F(Lattice, FirstHeaderOfCountZero) {
  header(kTop, 0x8000);
  m->set_vf(17, F(9.0f), 0, 0, 0);  // judged against VF01.w = 2: x > +w
  m->set_vf(18, 1, 2, 3, 0x12345);
  m->set_vf(24, 7, 8, 9, 10);
  const u32 acc[4] = {m->regs.acc[0], m->regs.acc[1], m->regs.acc[2], m->regs.acc[3]};
  const u32 qv = m->regs.q;
  run(vu1oracle::lattice);
  for (u32 k = 0; k < 5; ++k) EXPECT_EQ(words(q(kTop + 262 + k)), words(before->qw((kTop + 1 + k) * 16))) << k;
  EXPECT_EQ(words(q(k0)), words(7, 8, 9, 10));
  EXPECT_EQ(words(q(k0 + 1)), words(128, 64, 32, 64));
  EXPECT_EQ(words(q(k0 + 2)), words(1, 2, 3, 0x8000 | 0x2345));
  EXPECT_EQ(m->regs.clip, 1u);
  EXPECT_EQ(m->regs.vi[7], kTop + 262);
  EXPECT_EQ(m->regs.vi[6], k0);
  EXPECT_EQ(m->regs.vi[5], kTop + 6);
  EXPECT_EQ(m->regs.tpc, 0x34A0u);
  EXPECT_EQ(words(m->regs.acc), words(acc));
  EXPECT_EQ(m->regs.q, qv);
  EXPECT_TRUE(calls == (std::vector<Call>{kick_call(kEntryVi7, *before), xtop_call(kTop)})) << describe(calls);
}

// (1, 1, -1): w1 = 8, every other weight 0; the blended point is 8 × VF05.
// An EOP batch with one vertex: the final step stores it.
TEST_F(Lattice, CornerCoordinateTakesEightTimesVf05) {
  header(kTop, 0x8001);
  vertex(kTop + 6, 1.0f, 2.0f, 0xABCD, 1.0f, 1.0f, -1.0f);
  run(vu1oracle::lattice);
  EXPECT_EQ(words(m->regs.vf[15]), words(F(8.0f), F(16.0f), F(24.0f), F(2.0f)));
  EXPECT_EQ(words(m->regs.vf[14]), words(before->qw((kTop + 13) * 16)));  // loaded ahead
  const u32 v0 = kTop + 262 + 5;
  // STQ: (1, 2, 0.25) / 2, w copied.
  EXPECT_EQ(words(q(v0)), words(F(0.5f), F(1.0f), F(0.125f), 0xABCD));
  EXPECT_EQ(words(q(v0 + 1)), words(128, 64, 32, 64));
  // Screen (4, 8, 12) × 16, fog 2.5 × 16.
  EXPECT_EQ(words(q(v0 + 2)), words(64, 128, 192, 40));
  EXPECT_EQ(m->regs.vi[1], 40);
  EXPECT_EQ(m->regs.vi[6], v0);
  EXPECT_EQ(m->regs.vi[5], kTop + 10);
  EXPECT_EQ(words(m->regs.acc), words(F(-1.0f), F(-1.0f), F(-1.0f), F(0.5f)));
}

// The last vertex of a batch is stored behind it by the next batch's first
// vertex, in front of the next header; w = 0 gives Q = 0x7FFFFFFF and D.
TEST_F(Lattice, TwoBatchesAndZeroW) {
  header(kTop, 0x0001);
  vertex(kTop + 6, 1.0f, 2.0f, 1, 1.0f, 1.0f, -1.0f);
  header(kTop + 10, 0x8001);
  vertex(kTop + 16, 1.0f, 2.0f, 2, -1.0f, -1.0f, -1.0f);  // w7..: blend 0
  m->set_vf(13, 0, 0, 0, 0);
  run(vu1oracle::lattice);
  const u32 v0 = kTop + 262 + 5;
  EXPECT_EQ(words(q(v0 + 3)), words(before->qw((kTop + 11) * 16)));  // second header
  EXPECT_EQ(q(v0)[3], 1u);
  EXPECT_EQ(q(v0 + 2)[0], 0x7FFFFFFFu);  // 4 × FLT_MAX
  EXPECT_EQ(q(v0 + 8)[3], 2u);
  EXPECT_EQ(m->regs.q & 0x7FFFFFFFu, 0x7FFFFFFFu);
  EXPECT_EQ(m->regs.status & 0x30u, 0x20u);
  EXPECT_EQ(m->regs.vi[6], v0 + 8);
}

// Fog above VF09.z is replaced by it; negative fog by +0.0.
TEST_F(Lattice, FogLimits) {
  header(kTop, 0x8001);
  vertex(kTop + 6, 1.0f, 2.0f, 0, 1.0f, 1.0f, -1.0f);
  m->regs.vf[9][2] = F(1.0f);
  run(vu1oracle::lattice);
  EXPECT_EQ(m->regs.vf[16][3], F(1.0f));
  *m = *before;
  m->regs.vf[6][3] = F(-8.0f);
  run(vu1oracle::lattice);
  EXPECT_EQ(m->regs.vf[16][3], 0u);
}

// ---- particle field -----------------------------------------------------------------

// Block at B = 0x300: identity columns, corner texture words, offsets 0,
// segments velocity × 1 + C. Particles: start (10, 20, 30), velocity
// (1, 2, 3, 0), time phase 5, first segment 10.
struct Field : Vu1NativeFixture {
  static constexpr u32 kB = 0x300;
  u32* q(u32 a) { return m->qw(a * 16); }
  void set_q(u32 a, u32 x, u32 y, u32 z, u32 w) { m->set_qw(a * 16, x, y, z, w); }
  void SetUp() override {
    Vu1NativeFixture::SetUp();
    top = kTop;
    VuRegs& r = m->regs;
    r.vi[14] = kB;
    r.vi[7] = 0;
    r.vi[6] = 0xFFFF;
    m->set_vf(13, 0xC0, 0xC1, 0xC2, 1000);
    m->set_vf(15, F(10.0f), 0, F(30.0f), 0);
    m->set_vf(30, 0, 0, F(0.25f), F(4.0f));
    m->set_vf(1, F(1.0f), F(1.0f), F(1.0f), 0);
    m->set_vf(31, F(0.001f), F(0.001f), F(0.001f), 0);
    m->set_vf(10, 0, 0, 0, 0);
    m->set_vf(11, 0, 0, 0, 0);
    set_q(kB + 0, F(1.0f), 0, 0, 0);
    set_q(kB + 1, 0, F(1.0f), 0, 0);
    set_q(kB + 2, 0, 0, F(1.0f), 0);
    set_q(kB + 3, 0, 0, 0, F(1.0f));
    for (u32 k = 4; k < 8; ++k) set_q(kB + k, k, k, k, k);
    for (u32 k = 8; k < 12; ++k) set_q(kB + k, 0, 0, 0, 0);
    for (u32 i = 0; i < 5; ++i) {
      set_q(kB + 12 + 2 * i, F(1.0f), F(1.0f), F(1.0f), F(1.0f));
      set_q(kB + 13 + 2 * i, F(1.0f), 0, 0, 0);
    }
    for (u32 k = 0; k < 8; ++k) particle(k, 10, 20, 30, 5, 10);
  }
  void particle(u32 k, i32 x, i32 y, i32 z, u32 phase, u32 d0, u32 d1 = 1) {
    const u32 rr = kTop + 4 * k;
    set_q(rr, static_cast<u32>(x), static_cast<u32>(y), static_cast<u32>(z), 0);
    set_q(rr + 1, 16, 32, 48, 0);
    set_q(rr + 2, 2, 3, phase, d0);
    set_q(rr + 3, d1, d1, d1, d1);
  }
};

// t - d ≤ 0 skips the walk: P = start + t × velocity.
TEST_F(Field, WalkSkippedWhenTimeWithinTheFirstSegment) {
  run(vu1oracle::field);
  EXPECT_EQ(words(m->regs.vf[20]), words(F(15.0f), F(30.0f), F(45.0f), F(1000.0f)));
  EXPECT_EQ(m->regs.vi[8], 1000);
  EXPECT_EQ(m->regs.tpc, 0x3B98u);
  EXPECT_EQ(m->regs.vi[11], kB + 13);
  EXPECT_EQ(m->regs.vi[4], kTop + 358);
  // Header copies and the kick of the finished packet, last of all.
  EXPECT_EQ(words(q(kTop + 64)), words(before->regs.vf[14]));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[0] == xtop_call(kTop));
  EXPECT_TRUE(calls[1] == kick_call(kTop + 64, *m));
}

// A long time stops after five segments; each adds 1 to velocity.x, so the
// displacement is 1 + 2 + 3 + 4 + 5, then 95 × 6 with the fifth velocity.
TEST_F(Field, WalkCappedAtFiveSegments) {
  for (u32 k = 0; k < 8; ++k) particle(k, 10, 20, 30, 100, 1);
  run(vu1oracle::field);
  EXPECT_EQ(m->regs.vf[20][0], F(10.0f + 15.0f + 95.0f * 6.0f));
  EXPECT_EQ(m->regs.vf[20][1], F(20.0f + 2.0f * 100.0f));
}

// VF15.x - p.x = -2.5 tiles: x moves by -2 tiles and g.x.
TEST_F(Field, NegativeSideCorrection) {
  for (u32 k = 0; k < 8; ++k) particle(k, 20, 20, 30, 0, 10);
  m->regs.vf[15][0] = F(10.0f);  // 10 - 20 = -10 = -2.5 × 4
  run(vu1oracle::field);
  EXPECT_EQ(m->regs.vf[20][0], F(20.0f - 2.0f * 4.0f - 4.0f));
  EXPECT_EQ(m->regs.vi[9], 0);  // z on the reference point
}

// -0.0 counts as negative: g.z is subtracted.
TEST_F(Field, MinusZeroCountsAsNegative) {
  for (u32 k = 0; k < 8; ++k) particle(k, 10, 20, 0, 0, 10);
  m->regs.vf[15][2] = 0x80000000u;
  run(vu1oracle::field);
  EXPECT_EQ(m->regs.vf[20][2], F(-4.0f));
  EXPECT_EQ(m->regs.vi[9], 0x20);
}

// Alpha of 32768 or more, or negative, is stored as 0.
struct AlphaCase {
  u32 start_alpha;
  u32 stored;
};
class FieldAlpha : public Field, public ::testing::WithParamInterface<AlphaCase> {};
TEST_P(FieldAlpha, StoredAsSixteenBitsOrZero) {
  m->regs.vf[13][3] = GetParam().start_alpha;
  run(vu1oracle::field);
  EXPECT_EQ(q(kTop + 70)[3], GetParam().stored);
  EXPECT_EQ(m->regs.vi[8], GetParam().stored);
}
INSTANTIATE_TEST_SUITE_P(Alphas, FieldAlpha,
                         ::testing::Values(AlphaCase{1000, 1000}, AlphaCase{32767, 32767}, AlphaCase{32768, 0},
                                           AlphaCase{40000, 0}, AlphaCase{0xFFFFFFFBu, 0}));

// T.w = 0: Q = 0x7FFFFFFF with D; the corners saturate.
TEST_F(Field, ZeroDepthSaturates) {
  set_q(kB + 3, 0, 0, 0, 0);
  run(vu1oracle::field);
  EXPECT_EQ(m->regs.q, 0x7FFFFFFFu);
  EXPECT_EQ(m->regs.status & 0x30u, 0x20u);
  EXPECT_EQ(q(kTop + 72)[0], 0x7FFFFFFFu);
}

// The second form loads its parameters from data[0] to data[8].
TEST_F(Field, FixedFormLoadsItsParameters) {
  for (u32 k = 0; k < 8; ++k) set_q(k, 0x1000u + k, 0x2000u + k, 0x3000u + k, 0x4000u + k);
  set_q(4, 0xC0, 0xC1, 0xC2, 7);
  set_q(5, F(10.0f), F(0.5f), F(30.0f), 0);
  set_q(8, 0x00050000u, 0x1234FFFFu, F(0.25f), F(4.0f));
  for (u32 k = 0; k < 23; ++k) std::memcpy(q(9 + k), q(kB + k), 16);
  run(vu1oracle::field_fixed);
  const VuRegs& r = m->regs;
  EXPECT_EQ(words(q(kTop + 64)), words(0x1006, 0x2006, 0x3006, 0x4006));
  EXPECT_EQ(words(q(kTop + 65)), words(0x1000, 0x2000, 0x3000, 0x4000));
  EXPECT_EQ(r.vf[31][2], F(0.5f));
  EXPECT_EQ(q(kTop + 72)[3], 0xFFFFFFF0u);
  EXPECT_EQ(q(kTop + 74)[3], 0xFFFFFFF0u);
  EXPECT_EQ(r.vi[14], 9);
  EXPECT_EQ(r.vi[11], 0x16);
  EXPECT_EQ(r.vi[7], 0);
  EXPECT_EQ(r.vi[6], 0xFFFF);
  EXPECT_EQ(r.vf[10][2], 0u);
  EXPECT_EQ(q(kTop + 70)[3], 7u);
}

// ---- random comparisons ---------------------------------------------------------------

struct FieldCase {
  Machine m;
  u32 top = 0;
};

FieldCase lattice_case(u32 seed) {
  std::mt19937 rng(seed * 2654435761u + 21);
  FieldCase c;
  seed_machine(c.m, seed);
  VuRegs& r = c.m.regs;
  for (u32 n : {1u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 21u, 24u, 28u, 29u, 30u, 31u})
    put_reg(c.m, n, rng);
  if (rng() % 4 == 0)
    for (u32 n = 10; n <= 13; ++n) r.vf[n][3] = 0;
  if (rng() % 2) c.m.set_vf(31, F(0.0625f), F(0.0625f), F(0.0625f), 0);
  r.i = rng() % 3 ? F(128.0f) : pick_float(rng);
  r.vi[12] = rng() % 8 == 0 ? 0x3F : 0x7FFF;
  r.vi[13] = rng() % 3 == 0 ? 0 : 0x8000;
  c.top = rng() % 4 == 0 ? rng() & 0xFFFFu : rng() & 1023u;
  // The packet at TOP + 262 stays ahead of the input: at most 60 vertices.
  u32 left = 60;
  const u32 nb = 1 + rng() % 3;
  u32 h = c.top;
  for (u32 b = 0; b < nb && left > 0; ++b) {
    u32 n = rng() % (left / 2 + 1);
    if (rng() % 10 == 0) n = 0;
    left -= n;
    put_floats(at_q(c.m, h), rng);
    for (u32 k = 1; k <= 5; ++k) put_floats(at_q(c.m, h + k), rng);
    at_q(c.m, h + 5)[0] = tag_field(rng, n, b + 1 == nb || left == 0);
    for (u32 k = 0; k < n; ++k) {
      const u32 v = h + 6 + 4 * k;
      put_floats(at_q(c.m, v + 1), rng);
      u32* l = at_q(c.m, v + 3);
      for (u32 i = 0; i < 4; ++i)
        l[i] = rng() % 3 ? F(static_cast<float>(static_cast<int>(rng() % 257) - 128) / 128.0f) : pick_float(rng);
    }
    h += 6 + 4 * n;
  }
  return c;
}

// Particle inputs; B kept clear of the packet at TOP + 64 .. TOP + 358 so
// no block load meets a sprite store.
FieldCase field_case(u32 seed) {
  std::mt19937 rng(seed * 2654435761u + 22);
  FieldCase c;
  seed_machine(c.m, seed);
  VuRegs& r = c.m.regs;
  for (u32 n : {1u, 2u, 3u, 4u, 10u, 11u, 13u, 14u, 15u, 19u, 23u, 24u, 28u, 30u, 31u}) put_reg(c.m, n, rng);
  if (rng() % 2) r.vf[13][3] = rng() % 40000;
  if (rng() % 2) c.m.set_vf(30, pick_float(rng), pick_float(rng), F(0.0625f), F(16.0f));
  c.top = rng() % 666;
  const u32 b = rng() % 3 == 0 ? 0u : (c.top + 360 + rng() % 600) & 1023u;
  r.vi[14] = static_cast<u16>(b);
  static constexpr u16 kMasks[] = {0xFFFF, 0x7F, 0x3FF, 0x1F};
  r.vi[6] = kMasks[rng() % 4];
  r.vi[7] = static_cast<u16>(rng());
  for (u32 k = 0; k < 23; ++k) put_floats(at_q(c.m, b + k), rng);
  for (u32 k = 0; k < 12; ++k)
    if (rng() % 2) {
      u32* s = at_q(c.m, b + 12 + k);
      for (u32 i = 0; i < 4; ++i) s[i] = F(static_cast<float>(rng() % 9) / 4.0f);
    }
  for (u32 k = 0; k < 8; ++k) {
    u32* q0 = at_q(c.m, c.top + 4 * k);
    for (u32 i = 0; i < 4; ++i) q0[i] = rng() % 3 ? rng() % 2001 - 1000 : rng();
    u32* q1 = at_q(c.m, c.top + 4 * k + 1);
    for (u32 i = 0; i < 4; ++i) q1[i] = rng() % 3 ? rng() % 4001 - 2000 : rng();
    u32* q2 = at_q(c.m, c.top + 4 * k + 2);
    for (u32 i = 0; i < 4; ++i) q2[i] = rng() % 3 ? (rng() & 0xFFFF0000u) | (rng() % 64) : rng();
    u32* q3 = at_q(c.m, c.top + 4 * k + 3);
    for (u32 i = 0; i < 4; ++i) q3[i] = rng() % 3 ? (rng() & 0xFFFF0000u) | (rng() % 64) : rng();
  }
  // The fixed form's parameters and block, at 0 .. 30.
  for (u32 k = 0; k < 9; ++k) put_floats(at_q(c.m, k), rng);
  at_q(c.m, 4)[3] = rng() % 40000;
  at_q(c.m, 8)[0] = rng();
  at_q(c.m, 8)[1] = rng() % 2 ? 0xFFFF : rng();
  if (rng() % 2) at_q(c.m, 8)[2] = F(0.0625f), at_q(c.m, 8)[3] = F(16.0f);
  for (u32 k = 9; k < 31; ++k) put_floats(at_q(c.m, k), rng);
  // Now and then a depth column of zeros: T.w = 0.
  if (rng() % 5 == 0)
    for (u32 k = 0; k < 4; ++k) at_q(c.m, b + k)[3] = at_q(c.m, 9 + k)[3] = (rng() & 1u) << 31;
  return c;
}

struct FieldProgram {
  const char* name;
  NativeVuFn native;
  NativeVuFn oracle;
  FieldCase (*make)(u32 seed);
};
void PrintTo(const FieldProgram& p, std::ostream* os) { *os << p.name; }

const FieldProgram kFieldPrograms[] = {
    {"lattice", vu1_program_11C4016D7C80A620, vu1oracle::lattice, lattice_case},
    {"field", vu1_program_7448A6159EEC227D, vu1oracle::field, field_case},
    {"field_fixed", vu1_program_7AF56A62D6A66582, vu1oracle::field_fixed, field_case},
};

class FieldOracle : public ::testing::TestWithParam<FieldProgram> {};

TEST_P(FieldOracle, MatchesTheSecondTranscriptionOnRandomInputs) {
  const FieldProgram& p = GetParam();
  for (u32 seed = 1; seed <= 1000; ++seed) {
    const FieldCase c = p.make(seed);
    const RunResult got = run_on(p.native, c.m, c.top);
    const RunResult want = run_on(p.oracle, c.m, c.top);
    const std::string what = std::string(p.name) + " seed " + std::to_string(seed);
    EXPECT_EQ(diff_regs(got.m->regs, want.m->regs), "") << what;
    EXPECT_EQ(diff_data(got.m->data, want.m->data), "") << what;
    EXPECT_TRUE(got.calls == want.calls) << what << "\n got  " << describe(got.calls) << "\n want "
                                         << describe(want.calls);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, FieldOracle, ::testing::ValuesIn(kFieldPrograms),
                         [](const ::testing::TestParamInfo<FieldProgram>& i) { return std::string(i.param.name); });

}  // namespace
