// The VU0 sine and cosine, the matrix rotations, the multiply-add, the
// random permutation, the match-state accessors and the resets of unit
// 0x3E8000. Unit 0x40C000 is the test's stand-in (0x40FBD0 answers the
// scripted random words); every other unit is a recording stub. The sine
// coefficients, the gp-relative floats and the tables are game data:
// fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "generated/helpers/fpu.h"
#include "tests/generated/common/random_words.h"
#include "tests/generated/common/unit_test.h"

RANDOM_WORDS_STAND_IN()

namespace {

using namespace unit_test;

constexpr u32 kGp = 0x300000, kSp = 0x1F0000;
constexpr u32 kSine = 0x3E8FA0, kCoefficients = 0x46BB60, kQuarter = kGp - 0x7784;
constexpr u32 kRandom = 0x40FBD0;
constexpr u32 kData = 0x100000;  // matrices, vectors, arrays of a case
constexpr u32 kSideInfo = 0x1FC61E0, kBodies = 0x1FC5260, kCamera = 0x1FC51B0, kBall = 0x1FC51E0;

u32 bits(float f) { return std::bit_cast<u32>(f); }
float flt(u32 b) { return std::bit_cast<float>(b); }
u32 rd32le(u32 a) {
  u32 v;
  std::memcpy(&v, ram(a), 4);
  return v;
}
u16 rd16le(u32 a) {
  u16 v;
  std::memcpy(&v, ram(a), 2);
  return v;
}

// VF0 as the hardware holds it: (0, 0, 0, 1.0).
void vf0_one(EeContext& c) {
  for (u32 l = 0; l < 3; ++l) c.vu0.vf[0][l] = 0;
  c.vu0.vf[0][3] = 0x3F800000;
}

// The Taylor coefficients of sin: c0 x^9, c1 x^7, c2 x^5, c3 x^3.
const float kTaylor[4] = {1.0f / 362880.0f, -1.0f / 5040.0f, 1.0f / 120.0f, -1.0f / 6.0f};

class Bowling : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    random_words::answers.clear();
    random_words::next = 0;
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    std::memset(ram(kData), 0, 0x1000);
    put_coefficients(kTaylor);
    wr32(kQuarter, 0x3FC90FDB);  // pi/2
  }
  static void put_coefficients(const float (&k)[4]) {
    for (u32 i = 0; i < 4; ++i) wr32(kCoefficients + 4 * i, bits(k[i]));
  }
};

// ---- sine and cosine -------------------------------------------------------------------

struct Sine {
  u32 s, c;  // vf8.x, vf8.y
  u64 v0;
  u32 mac;
  u64 cycles;
};

// The stated order of EE-5's operations, lane by lane, as a model of the bits.
struct SineModel {
  u32 s, c, one_minus, q;
};
SineModel sine_model(u32 theta, const float (&k)[4]) {
  const u32 h = 0x3FC90FDB;
  const bool neg = (theta >> 31) != 0 && (theta & 0x7F800000) != 0;
  const u32 x = neg ? fpu_add(theta, h) : fpu_sub(h, theta);
  const u32 q = fpu_mul(x, x);
  u32 cf[4];
  for (int i = 0; i < 4; ++i) cf[i] = fpu_mul(fpu_mul(bits(k[i]), x), q);  // x^3 terms
  // lanes x, y, z, w hold c0, c1, c2, c3; w stops at x^3, z at x^5, y at x^7, x at x^9
  const u32 w3 = cf[3];
  const u32 z5 = fpu_mul(cf[2], q);
  const u32 y7 = fpu_mul(fpu_mul(cf[1], q), q);
  const u32 x9 = fpu_mul(fpu_mul(fpu_mul(cf[0], q), q), q);
  u32 s = fpu_add(0, x);
  s = fpu_add(s, w3);
  s = fpu_add(s, z5);
  s = fpu_add(s, y7);
  s = fpu_add(s, x9);
  const u32 om = fpu_sub(0x3F800000, fpu_mul(s, s));
  const u32 r = fpu_sqrt(om);
  return {neg ? fpu_sub(0, r) : fpu_add(0, r), s, om, r};
}

Sine run_sine(u32 theta) {
  const harness::Setup setup{.init = from_marked(kSp, kGp, [theta](EeContext& c) {
    vf0_one(c);
    c.fpr[12] = theta;
    for (u32 r = 4; r <= 7; ++r)
      for (u32 l = 0; l < 4; ++l) c.vu0.vf[r][l] = 0x40000000 + 0x100 * r + l;
  })};
  const harness::Outcome o = harness::checked_run(kSine, setup);
  for (u32 r = 4; r <= 7; ++r)
    for (u32 l = 0; l < 4; ++l) EXPECT_EQ(o.ctx.vu0.vf[r][l], 0x40000000u + 0x100 * r + l) << "vf" << r;
  EXPECT_TRUE(o.stores.empty());
  return {o.ctx.vu0.vf[8][0], o.ctx.vu0.vf[8][1], o.ctx.gpr[v0].lo, o.ctx.vu0.mac, o.cycles};
}

TEST_F(Bowling, SineAndCosineFollowTheHostAndTheStatedOperations) {
  for (const float t : {-3.14159265f, -3.0f, -2.0f, -1.5707964f, -1.0f, -0.5f, -0.01f, -1e-30f, 0.0f, 1e-6f,
                        0.01f, 0.3f, 0.7853982f, 1.0f, 1.5707964f, 2.5f, 3.0f, 3.14159265f}) {
    SCOPED_TRACE(t);
    const Sine r = run_sine(bits(t));
    const SineModel m = sine_model(bits(t), kTaylor);
    EXPECT_EQ(r.s, m.s);
    EXPECT_EQ(r.c, m.c);
    const bool neg = t < 0 && (bits(t) & 0x7F800000) != 0;
    EXPECT_EQ(r.v0, neg ? 1u : 0u);
    // vf8.x's sign follows theta's, never the other way.
    EXPECT_EQ((r.s >> 31) != 0, neg && (r.s & 0x7FFFFFFF) != 0);
    EXPECT_NEAR(flt(r.c), std::cos(static_cast<double>(t)), 2e-5);
    const double tol = std::fabs(std::sin(static_cast<double>(t))) < 0.05 ? 4e-3 : 2e-4;
    EXPECT_NEAR(flt(r.s), std::sin(static_cast<double>(t)), tol);
    // The last operation is vf8.x = 0 +- Q: its MAC (x lane) zero and sign bits.
    const u32 mac = ((r.s & 0x7F800000) == 0 ? 0x8u : 0u) | ((r.s >> 31) ? 0x80u : 0u);
    EXPECT_EQ(r.mac, mac);
    EXPECT_EQ(r.cycles, 33u);
  }
}

// With a coefficient that lifts s above 1, the square root is VSQRT's of a
// negative 1 - s^2.
TEST_F(Bowling, SineTakesVsqrtOfANegativeRemainder) {
  const float lifted[4] = {1e-3f, kTaylor[1], kTaylor[2], kTaylor[3]};
  put_coefficients(lifted);
  for (const float t : {0.0f, -0.0f, 0.05f, -0.05f}) {
    SCOPED_TRACE(t);
    const SineModel m = sine_model(bits(t), lifted);
    ASSERT_NE(m.one_minus >> 31, 0u) << "the fixture keeps 1 - s^2 negative";
    const Sine r = run_sine(bits(t));
    EXPECT_EQ(r.c, m.c);
    EXPECT_EQ(r.s, m.s);
    EXPECT_EQ(r.s & 0x7FFFFFFF, fpu_sqrt(m.one_minus & 0x7FFFFFFF) & 0x7FFFFFFF);
  }
}

// ---- rotations ---------------------------------------------------------------------------

struct SC {
  double s, c;
};
SC sine_of(float a) {
  harness::reset_run();
  const Sine r = run_sine(bits(a));
  return {flt(r.s), flt(r.c)};
}

using Matrix = std::array<std::array<double, 4>, 4>;
void rot(Matrix& m, char axis, SC k) {
  for (auto& r : m) {
    const double x = r[0], y = r[1], z = r[2];
    if (axis == 'z') r[0] = k.c * x - k.s * y, r[1] = k.s * x + k.c * y;
    if (axis == 'x') r[1] = k.c * y - k.s * z, r[2] = k.s * y + k.c * z;
    if (axis == 'y') r[0] = k.c * x + k.s * z, r[2] = k.c * z - k.s * x;
  }
}

const float kRows[16] = {1.5f,  -2.25f, 3.0f,  -7.0f, 0.5f,   4.0f,  -1.25f, 11.0f,
                         -3.5f, 0.75f,  2.0f,  13.0f, 100.0f, -50.0f, 25.0f, 1.0f};

void put_matrix(u32 at) {
  for (u32 i = 0; i < 16; ++i) wr32(at + 4 * i, bits(kRows[i]));
}
Matrix matrix_of_rows() {
  Matrix m;
  for (u32 i = 0; i < 16; ++i) m[i / 4][i % 4] = kRows[i];
  return m;
}

void expect_rows(const u32 (&got)[4][4], const Matrix& want) {
  for (u32 r = 0; r < 4; ++r) {
    for (u32 l = 0; l < 3; ++l) EXPECT_NEAR(flt(got[r][l]), want[r][l], 1e-4 * (1 + std::fabs(want[r][l]))) << r << l;
    EXPECT_EQ(got[r][3], bits(kRows[4 * r + 3])) << "w lane of row " << r;
  }
}

struct RotCase {
  float a[4];
};
const RotCase kAngles[] = {{{0.3f, -1.2f, 2.5f, -0.7f}}, {{-2.9f, 0.05f, -0.4f, 3.0f}}, {{1.0f, 2.0f, -3.0f, 0.9f}}};

TEST_F(Bowling, ZxyAndYxyRotationsMatchTheHostsAndStoreTheRows) {
  for (const auto& k : kAngles) {
    for (const u32 start : {0x3E9038u, 0x3E91D0u}) {
      SCOPED_TRACE(start);
      Matrix want = matrix_of_rows();
      if (start == 0x3E9038) {
        rot(want, 'z', sine_of(k.a[2]));
        rot(want, 'x', sine_of(k.a[0]));
        rot(want, 'y', sine_of(k.a[1]));
      } else {
        rot(want, 'y', sine_of(-k.a[3]));
        rot(want, 'x', sine_of(k.a[0]));
        rot(want, 'y', sine_of(-k.a[1]));
      }
      harness::reset_run();
      std::memset(ram(kData), 0, 0x200);
      wr32(kData + 0x1FC, 0x5A5A5A5A);
      for (u32 i = 0; i < 4; ++i) wr32(kData + 0x180 + 4 * i, bits(k.a[i]));
      put_matrix(kData + 0x100);
      // Addresses off the quadword: the low four bits are cleared.
      const harness::Setup setup{.init = from_marked(kSp, kGp, [](EeContext& c) {
                                   vf0_one(c);
                                   c.gpr[a0].lo = kData + 0x008;
                                   c.gpr[a1].lo = kData + 0x10C;
                                   c.gpr[a2].lo = kData + 0x180;
                                 }),
                                 .writes = {{kData, 0x40}}};
      const harness::Outcome o = harness::checked_run(start, setup);
      u32 got[4][4];
      for (u32 i = 0; i < 16; ++i) got[i / 4][i % 4] = rd32le(kData + 4 * i);
      expect_rows(got, want);
      for (u32 r = 0; r < 4; ++r)
        for (u32 l = 0; l < 4; ++l) EXPECT_EQ(o.ctx.vu0.vf[4 + r][l], got[r][l]);
      EXPECT_EQ(o.cycles, start == 0x3E9038 ? 157u : 159u);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, t0, t1, at, a0, a1, a2, sp, gp, ra}));
    }
  }
}

TEST_F(Bowling, XyRotationAddsTheVectorAndStoresNothing) {
  for (const auto& k : kAngles) {
    Matrix want = matrix_of_rows();
    rot(want, 'x', sine_of(k.a[0]));
    rot(want, 'y', sine_of(k.a[1]));
    const float vec[4] = {10.5f, -20.25f, 0.125f, 99.0f};
    for (u32 l = 0; l < 3; ++l) want[3][l] = static_cast<float>(want[3][l]) + vec[l];
    harness::reset_run();
    put_matrix(kData + 0x100);
    for (u32 i = 0; i < 2; ++i) wr32(kData + 0x180 + 4 * i, bits(k.a[i]));
    for (u32 i = 0; i < 4; ++i) wr32(kData + 0x1C0 + 4 * i, bits(vec[i]));
    const harness::Setup setup{.init = from_marked(kSp, kGp, [](EeContext& c) {
      vf0_one(c);
      c.gpr[a0].lo = kData + 0x104;
      c.gpr[a1].lo = kData + 0x180;
      c.gpr[a2].lo = kData + 0x1C8;
    })};
    const harness::Outcome o = harness::checked_run(0x3E9120, setup);
    u32 got[4][4];
    for (u32 r = 0; r < 4; ++r)
      for (u32 l = 0; l < 4; ++l) got[r][l] = o.ctx.vu0.vf[4 + r][l];
    expect_rows(got, want);
    ASSERT_EQ(o.stores.size(), 3u) << "only the frame's three saved registers";
    for (const auto& w : o.stores) EXPECT_TRUE(w.addr >= kSp - 0x30 && w.addr < kSp) << std::hex << w.addr;
    EXPECT_EQ(o.cycles, 109u);
  }
}

TEST_F(Bowling, MultiplyAddIsPointPlusDirectionTimesScale) {
  const float p[4] = {1.5f, -2.0f, 3e38f, 4.0f}, d[4] = {0.25f, 8.0f, -2e38f, -1.0f};
  for (u32 i = 0; i < 4; ++i) wr32(kData + 0x20 + 4 * i, bits(p[i])), wr32(kData + 0x40 + 4 * i, bits(d[i]));
  const harness::Setup setup{.init = from_marked(kSp, kGp, [](EeContext& c) {
                               vf0_one(c);
                               c.gpr[a0].lo = kData + 0x6;
                               c.gpr[a1].lo = kData + 0x2F;
                               c.gpr[a2].lo = kData + 0x41;
                               c.fpr[12] = bits(-3.0f);
                             }),
                             .writes = {{kData, 0x10}}};
  const harness::Outcome o = harness::checked_run(0x3E92C0, setup);
  for (u32 i = 0; i < 4; ++i)
    EXPECT_EQ(rd32le(kData + 4 * i), fpu_add(fpu_add(bits(p[i]), 0), fpu_mul(bits(d[i]), bits(-3.0f)))) << i;
  EXPECT_EQ(rd32le(kData + 8), 0x7FFFFFFFu) << "3e38 + 6e38 saturates";
  EXPECT_EQ(o.cycles, 8u);
}

// ---- random permutation --------------------------------------------------------------------

harness::Outcome permute(i32 n, u32 guard_bytes = 0x40) {
  for (u32 i = 0; i < 0x100; ++i) *ram(kData + 0x200 + i) = 0x5A;
  const harness::Setup setup{.init = from_marked(kSp, kGp, [n](EeContext& c) {
                               random_words::next = 0;
                               c.gpr[a0].lo = kData + 0x210;
                               c.gpr[a1].lo = sx(static_cast<u32>(n));
                             }),
                             .memory = {{ram(kData + 0x200), 0x100}},
                             .writes = {{kData + 0x210, n > 0 ? 2u * static_cast<u32>(n) : 0u}}};
  (void)guard_bytes;
  return harness::checked_run(0x3E92E0, setup);
}

TEST_F(Bowling, PermutationWritesNothingForNoCount) {
  for (const i32 n : {0, -1, -0x7FFFFFFF - 1}) {
    harness::reset_run();
    const harness::Outcome o = permute(n);
    for (u32 i = 0; i < 0x100; ++i) EXPECT_EQ(*ram(kData + 0x200 + i), 0x5A) << n << " " << i;
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, 21u);
  }
}

TEST_F(Bowling, PermutationOfOneStoresZero) {
  random_words::answers = {0xFFFFFFFF};
  const harness::Outcome o = permute(1);
  EXPECT_EQ(rd16le(kData + 0x210), 0u);
  EXPECT_EQ(rd16le(kData + 0x212), 0x5A5Au);
  EXPECT_EQ(o.cycles, 65u);
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kRandom);
}

TEST_F(Bowling, PermutationTakesTheDrawnFreeSlot) {
  // The top byte is dropped: 0xFFFFFFFF draws 3 of 4, 0x80800000 draws half.
  random_words::answers = {0xFFFFFFFF, 0x7F000000, 0x80800000, 0x12000000};
  harness::Outcome o = permute(4);
  EXPECT_EQ(rd16le(kData + 0x210), 1u);
  EXPECT_EQ(rd16le(kData + 0x212), 3u);
  EXPECT_EQ(rd16le(kData + 0x214), 2u);
  EXPECT_EQ(rd16le(kData + 0x216), 0u);
  EXPECT_EQ(rd16le(kData + 0x218), 0x5A5Au);
  EXPECT_EQ(o.calls.size(), 4u);
  // Five, each draw the last free slot: the result runs backwards.
  harness::reset_run();
  random_words::answers = {0x00FFFFFF};
  o = permute(5);
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(rd16le(kData + 0x210 + 2 * i), 4 - i);
}

TEST_F(Bowling, PermutationIsAlwaysAPermutation) {
  std::mt19937 gen(2026);
  for (i32 n = 2; n <= 40; n += 3) {
    for (int seed = 0; seed < 4; ++seed) {
      harness::reset_run();
      random_words::answers.clear();
      for (i32 i = 0; i < n; ++i) random_words::answers.push_back(gen());
      permute(n);
      std::vector<u16> got;
      for (i32 i = 0; i < n; ++i) got.push_back(rd16le(kData + 0x210 + 2 * static_cast<u32>(i)));
      std::sort(got.begin(), got.end());
      for (i32 i = 0; i < n; ++i) EXPECT_EQ(got[static_cast<u32>(i)], i) << "n " << n;
    }
  }
}

// ---- accessors -------------------------------------------------------------------------------

harness::Outcome leaf(u32 start, u64 arg0 = 0, Spans writes = {}) {
  harness::reset_run();
  const harness::Setup setup{.init = from_marked(kSp, kGp, [arg0](EeContext& c) { c.gpr[a0].lo = arg0; }),
                             .writes = writes};
  return harness::checked_run(start, setup);
}

TEST_F(Bowling, SideAndSequenceAccessors) {
  wr16(kGp - 0x6044, 0x8001);
  wr16(kGp - 0x6042, 0x7777);
  harness::Outcome o = leaf(0x3E93F8);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x8001u) << "lhu";
  EXPECT_EQ(o.cycles, 2u);
  const struct {
    u16 state;
    u64 v0;
    u64 cycles;
  } seq[] = {{1, 1, 6}, {9, 1, 8}, {0, 0, 8}, {2, 0, 8}, {8, 0, 8}, {0xFFFF, 0, 8}, {0x8009, 0, 8}, {0x0109, 0, 8}};
  for (const auto& k : seq) {
    wr16(kGp - 0x6048, k.state);
    wr16(kGp - 0x6046, 0x0001);
    o = leaf(0x3E9400);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0) << k.state;
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(static_cast<u32>(static_cast<i16>(k.state)))) << "lh";
    EXPECT_EQ(o.cycles, k.cycles) << k.state;
  }
}

TEST_F(Bowling, SideInfoAddressAndFlag) {
  for (const u64 side : std::initializer_list<u64>{0, 1, sx(0xFFFFFFFF), 0x1234567800000001ull}) {
    const harness::Outcome o = leaf(0x3E9438, side);
    const i64 k = static_cast<i32>(static_cast<u32>(side)) * 0x5E;
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(kSideInfo + k))) << side;
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(k)));
    EXPECT_EQ(o.ctx.hi.lo, k < 0 ? ~u64{0} : 0u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0x5Eu);
    EXPECT_EQ(o.cycles, 6u);
  }
  *ram(kSideInfo) = 0xFE;
  *ram(kSideInfo + 0x5E) = 0x03;
  for (const u16 side : {0, 1}) {
    wr16(kGp - 0x6044, side);
    const harness::Outcome o = leaf(0x3E9450);
    EXPECT_EQ(o.ctx.gpr[v0].lo, side);
    EXPECT_EQ(o.ctx.gpr[v1].lo, kSideInfo + 0x5Eu * side);
    EXPECT_EQ(o.ctx.lo.lo, 0x5Eu * side);
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    EXPECT_EQ(o.cycles, 9u);
  }
}

// The standing flag is read unless the throw state is below 4, gp-0x6046 is
// at most 300 (signed) and its bits 4 and 5 are clear.
TEST_F(Bowling, StandingFlagOnlyOnceTheThrowIsUnderWay) {
  for (u32 k = 0; k < 10; ++k) wr32(kBodies + 0x180 * k + 0x170, 0x80000100u + k);
  const struct {
    u16 state, count;
    bool read;
  } cases[] = {{3, 0x10C, false}, {4, 0, true},      {3, 0x141, true},  {0xFFFF, 0x10C, false}, {0x8000, 0, false},
               {3, 0x10, true},    {3, 0x20, true},   {3, 0x40, false},  {3, 0x8000, false},     {3, 0x8010, true},
               {3, 0xFFCF, false}, {0x7FFF, 0, true}, {2, 300, true}};
  for (const auto& k : cases) {
    wr16(0x1FC62A0, k.state);
    wr16(kGp - 0x6046, k.count);
    const harness::Outcome o = leaf(0x3E9478, 7);
    SCOPED_TRACE(testing::Message() << k.state << " " << k.count);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.read ? sx(0x80000107u) : 0u);
    if (!k.read) {
      EXPECT_EQ(o.ctx.gpr[v1].lo, sx(static_cast<u32>(static_cast<i16>(k.count))));
    } else {
      EXPECT_EQ(o.ctx.gpr[v1].lo, kBodies + 0x180u * 7);
    }
  }
}

TEST_F(Bowling, ResultTestsAndTheirFlag) {
  const struct {
    u16 state;
    u8 result;
    u64 v0;
  } cases[] = {{4, 8, 0}, {4, 7, 1}, {4, 0x88, 1}, {3, 8, 1}, {0xFFFF, 8, 1}, {0x0104, 8, 1}};
  wr16(kGp - 0x601A, 0x8001);
  for (const auto& k : cases) {
    wr16(kGp - 0x74D0, k.state);
    *ram(0x43B7F8) = k.result;
    *ram(0x43B7F9) = 8;
    harness::Outcome o = leaf(0x3E94D0);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0) << k.state << " " << int(k.result);
    EXPECT_EQ(o.ctx.gpr[a1].lo, k.v0);
    o = leaf(0x3E9500);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0 ? 1u : sx(0xFFFF8001u));
  }
}

TEST_F(Bowling, FrameCounterStoreAndHalfwordTable) {
  wr32(kGp - 0x6020, 0x11111111);
  wr32(kGp - 0x601C, 0x22222222);
  harness::Outcome o = leaf(0x3E9530, 0x1234567890ABCDEFull, {{kGp - 0x601C, 2}});
  EXPECT_EQ(rd32le(kGp - 0x601C), 0x2222CDEFu);
  EXPECT_EQ(rd32le(kGp - 0x6020), 0x11111111u);
  for (u32 i = 0; i < 8; ++i) wr16(0x5237D6 + 2 * i, static_cast<u16>(0x8100 + i));
  const struct {
    u64 index;
    u64 v0;
  } cases[] = {{0, sx(0xFFFF8101)}, {3, sx(0xFFFF8104)}, {sx(0xFFFFFFFF), sx(0xFFFF8100)}};
  for (const auto& k : cases) {
    o = leaf(0x3E9538, k.index);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.cycles, 6u);
  }
}

// ---- gp-0x6040 by the mode ---------------------------------------------------------------

TEST_F(Bowling, ModeValueIsZeroButForModesEightAndTwenty) {
  wr32(kGp - 0x7780, 0x41A40000);  // fixtures of the game's two values
  wr32(kGp - 0x777C, 0xC2C80000);
  for (u32 mode = 0; mode < 40; ++mode) {
    {
      wr32(kGp - 0x743C, (mode << 16) | 0x0014);
      wr32(kGp - 0x6040, 0xDEADBEEF);
      const harness::Outcome o = leaf(0x3E9A90, 0, {{kGp - 0x6040, 4}});
      const u32 want = mode == 20 ? 0x41A40000u : mode == 8 ? 0xC2C80000u : 0u;
      EXPECT_EQ(rd32le(kGp - 0x6040), want) << mode;
      const u64 cycles = mode == 20 ? 10 : mode == 8 ? 11 : mode == 17 ? 8 : mode > 17 ? 9 : 10;
      EXPECT_EQ(o.cycles, cycles) << mode;
    }
  }
  wr32(kGp - 0x743C, 0xFFFF0000);  // 0xFFFF is no mode of its own: unsigned, above 17
  const harness::Outcome o = leaf(0x3E9A90, 0, {{kGp - 0x6040, 4}});
  EXPECT_EQ(rd32le(kGp - 0x6040), 0u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 20u);
}

// ---- resets ----------------------------------------------------------------------------------

std::vector<std::pair<u32, u32>> spans_of(const harness::Outcome& o) {
  std::vector<std::pair<u32, u32>> s;
  for (const auto& w : o.stores) s.push_back({w.addr, w.size});
  return s;
}

TEST_F(Bowling, ScoreSheetResetFieldByFieldInOrder) {
  for (u32 i = 0; i < 0x100; ++i) *ram(kSideInfo - 0x10 + i) = static_cast<u8>(0xA0 + i);
  const harness::Outcome o = leaf(0x3E9AE8, 0, {{kSideInfo, 2 * 0x5E}});
  std::vector<std::pair<u32, u32>> want;
  for (u32 r = 0; r < 2; ++r) {
    const u32 R = kSideInfo + 0x5E * r;
    SCOPED_TRACE(r);
    EXPECT_EQ(*ram(R), 2);
    want.push_back({R, 1});
    for (u32 b = 0x01; b <= 0x0C; ++b) {
      EXPECT_EQ(*ram(R + b), 0);
      want.push_back({R + b, 1});
    }
    for (u32 b = 0x27; b <= 0x40; ++b) {
      EXPECT_EQ(*ram(R + b), 0);
      want.push_back({R + b, 1});
    }
    want.push_back({R + 0x0E, 1});
    want.push_back({R + 0x0D, 1});
    EXPECT_EQ(*ram(R + 0x0D), 0);
    EXPECT_EQ(*ram(R + 0x0E), 0);
    for (u32 b = 0x0F; b <= 0x26; ++b) {
      EXPECT_EQ(*ram(R + b), 0xFF);
      want.push_back({R + b, 1});
    }
    EXPECT_EQ(rd16le(R + 0x42), 0);
    want.push_back({R + 0x42, 2});
    for (u32 h = 0x44; h <= 0x56; h += 2) {
      EXPECT_EQ(rd16le(R + h), 0xFFFF);
      want.push_back({R + h, 2});
    }
    for (u32 b = 0; b < 3; ++b) {
      EXPECT_EQ(*ram(R + 0x58 + b), 0xFF);
      EXPECT_EQ(*ram(R + 0x5B + b), 0);
      want.push_back({R + 0x58 + b, 1});
      want.push_back({R + 0x5B + b, 1});
    }
    EXPECT_EQ(*ram(R + 0x41), static_cast<u8>(0xA0 + 0x10 + 0x5E * r + 0x41)) << "+0x41 kept";
  }
  EXPECT_EQ(*ram(kSideInfo + 0xBC), static_cast<u8>(0xA0 + 0x10 + 0xBC));
  EXPECT_EQ(spans_of(o), want);
  EXPECT_EQ(o.cycles, 864u);
}

TEST_F(Bowling, CameraResetInOrder) {
  wr32(kGp - 0x7778, 0x3F000001);
  wr32(kGp - 0x7774, 0xBF000002);
  wr32(kGp - 0x7770, 0x40400003);
  for (u32 i = 0; i < 0x30; i += 4) wr32(kCamera + i, 0xCCCC0000 + i);
  const harness::Outcome o = leaf(0x3E9C10, 0, {{kCamera, 0x28}});
  const u32 want[] = {0, 0x3F000001, 0xBF000002, 0, 0x40400003, 0, 0, 0, 0x44FA0000, 0, 0xCCCC0028, 0xCCCC002C};
  for (u32 i = 0; i < 12; ++i) EXPECT_EQ(rd32le(kCamera + 4 * i), want[i]) << i;
  const std::vector<std::pair<u32, u32>> order = {{kCamera, 4},        {kCamera + 4, 4},    {kCamera + 8, 4},
                                                  {kCamera + 0x10, 4}, {kCamera + 0x20, 4}, {kCamera + 0x24, 4},
                                                  {kCamera + 0x0C, 4}, {kCamera + 0x14, 4}, {kCamera + 0x18, 4},
                                                  {kCamera + 0x1C, 4}};
  EXPECT_EQ(spans_of(o), order);
  EXPECT_EQ(o.cycles, 18u);
}

TEST_F(Bowling, BallResetInOrderKeepingItsMiddle) {
  wr32(kGp - 0x775C, 0x42F60000);
  for (u32 i = 0; i < 0x80; i += 4) wr32(kBall + i, 0xBBBB0000 + i);
  const harness::Outcome o = leaf(0x3E9FD8, 0, {{kBall, 0x7C}});
  std::vector<std::pair<u32, u32>> order = {{kBall, 4}, {kBall + 8, 4}, {kBall + 0x60, 4}, {kBall + 0x74, 4},
                                            {kBall + 0x78, 4}};
  for (const u32 off : {0x0C, 0x04, 0x1C, 0x18, 0x14, 0x10, 0x2C, 0x28, 0x24, 0x20, 0x5C, 0x58, 0x54, 0x50, 0x6C,
                        0x68, 0x64, 0x70})
    order.push_back({kBall + off, 4});
  EXPECT_EQ(spans_of(o), order);
  for (u32 i = 0; i < 0x80; i += 4) {
    u32 want = 0;
    if (i == 8) want = 0x42F60000;
    if (i == 0x74) want = 1;
    if (i >= 0x30 && i <= 0x4C) want = 0xBBBB0000 + i;
    if (i == 0x7C) want = 0xBBBB007C;
    EXPECT_EQ(rd32le(kBall + i), want) << i;
  }
  EXPECT_EQ(o.cycles, 29u);
}

}  // namespace
