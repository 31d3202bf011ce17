// The VU0 sine and cosine, the matrix rotations, the multiply-add, the
// random permutation, the match-state accessors and the resets of unit
// 0x3E8000. Unit 0x40C000 is the test's stand-in (0x40FBD0 answers the
// scripted random words); every other unit is a recording stub. The sine
// coefficients, the gp-relative floats and the tables are game data:
// fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "generated/helpers/fpu.h"
#include "tests/generated/003e8000/bowling_fixture.h"
#include "tests/generated/common/motion_lengths.h"
#include "tests/generated/common/random_words.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

// Guest routines run at fixed addresses on prepared registers and memory, and what they leave is
// compared with models computed on the host. A test fills guest RAM, describes the start registers
// and the permitted writes in a harness::Setup, and harness::checked_run gives back an Outcome
// with the final registers, stores, stubbed calls and cycles. The init callback can run once per
// execution mode, while guest memory, the scripted random words and the stub scripts are shared
// between those runs, so whatever a routine changes and reads again has to be set inside that
// callback. Bowling prepares the common constants, and Motion adds the two side blocks with their
// motion tables on top.
RANDOM_WORDS_STAND_IN()

// Unit 0x364000: 0x364088 answers the motion's length; every entry records.
MOTION_LENGTHS_STAND_IN()

namespace {
// What the stand-in of 0x364088 answers as the length of motion id a0.
auto& g_length = motion_lengths::length;
}  // namespace

namespace {

using namespace unit_test;

// The three work areas must stay apart: the cleared gp window is 0x2F8000 to 0x2FFFFF, the stack
// grows down from 0x1F0000, and case data starts at 0x100000.
constexpr u32 kGp = 0x300000, kSp = 0x1F0000;
// kQuarter is 0x2F887C and so lies inside the gp window that SetUp clears, while the coefficients
// lie outside it.
constexpr u32 kSine = 0x3E8FA0, kCoefficients = 0x46BB60, kQuarter = kGp - 0x7784;
constexpr u32 kRandom = 0x40FBD0;
constexpr u32 kData = 0x100000;  // matrices, vectors, arrays of a case
// Camera, ball and bodies adjoin: 0x30 bytes after kCamera comes kBall, and 0x80 after that comes
// kBodies. A reset that writes too far therefore runs into the next record.
constexpr u32 kSideInfo = 0x1FC61E0, kBodies = 0x1FC5260, kCamera = 0x1FC51B0, kBall = 0x1FC51E0;

// Results are compared as words because host floats would hide differences: 0.0 equals -0.0, and
// the saturated value 0x7FFFFFFF is a NaN on the host.
u32 bits(float f) { return std::bit_cast<u32>(f); }
float flt(u32 b) { return std::bit_cast<float>(b); }

// VF0 as the hardware holds it: (0, 0, 0, 1.0).
void vf0_one(EeContext& c) {
  // The context keeps VF0 as ordinary storage, so an init that leads into VU code has to write the
  // constant itself.
  for (u32 l = 0; l < 3; ++l) c.vu0.vf[0][l] = 0;
  c.vu0.vf[0][3] = 0x3F800000;
}

// The Taylor coefficients of sin: c0 x^9, c1 x^7, c2 x^5, c3 x^3.
using bowling_fixture::kTaylor;

// Gives each test the same start: no scripted random words, motion lengths of 0, cleared work
// memory and the true sine constants. A test that wants other constants overwrites them
// afterwards.
class Bowling : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    random_words::answers.clear();
    random_words::next = 0;
    g_length.fill(0);
    // This has to come before the quarter turn is written below, since that word lies in the
    // cleared window.
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    std::memset(ram(kData), 0, 0x1000);
    put_coefficients(kTaylor);
    wr32(kQuarter, 0x3FC90FDB);  // pi/2
  }
  // Kept apart from SetUp so that a test can put in a changed series and hand the same array to
  // the model.
  static void put_coefficients(const float (&k)[4]) {
    for (u32 i = 0; i < 4; ++i) wr32(kCoefficients + 4 * i, bits(k[i]));
  }
};

// ---- sine and cosine -------------------------------------------------------------------

struct Sine {
  u32 s, c;  // vf8.x, vf8.y
  // The routine also answers theta's sign in v0, 1 for negative and 0 otherwise.
  u64 v0;
  u32 mac;
  u64 cycles;
  // Leftovers in the VU registers are compared as well, so that the side effects agree and not
  // just the two results.
  u32 q, acc_y, vf9y;
};

// The stated order of EE-5's operations, lane by lane, as a model of the bits.
struct SineModel {
  // one_minus lets a test prove that its input really makes the remainder negative, and q is
  // compared with what stays in the Q register.
  u32 s, c, one_minus, q;
};
// Sums the sine series at x = pi/2 - |theta|, which gives cos(theta), then takes sin(theta) as the
// root of 1 - cos^2 with theta's sign. For theta = 1.0, x is 0.5708, the series gives 0.5403, and
// the root of 1 - 0.2919 is 0.8415.
SineModel sine_model(u32 theta, const float (&k)[4]) {
  const u32 h = 0x3FC90FDB;
  // A zero exponent counts as zero whatever the sign bit says, so -0.0 takes the non-negative
  // path, while -1e-30 is a normal number and takes the negative one.
  const bool neg = (theta >> 31) != 0 && (theta & 0x7F800000) != 0;
  const u32 x = neg ? fpu_add(theta, h) : fpu_sub(h, theta);
  const u32 q = fpu_mul(x, x);
  u32 cf[4];
  // The grouping (k * x) * q is part of the model: another grouping is equal in mathematics but
  // can differ in the last bits, and the results are compared exactly.
  for (int i = 0; i < 4; ++i) cf[i] = fpu_mul(fpu_mul(bits(k[i]), x), q);  // x^3 terms
  // lanes x, y, z, w hold c0, c1, c2, c3; w stops at x^3, z at x^5, y at x^7, x at x^9
  const u32 w3 = cf[3];
  const u32 z5 = fpu_mul(cf[2], q);
  const u32 y7 = fpu_mul(fpu_mul(cf[1], q), q);
  const u32 x9 = fpu_mul(fpu_mul(fpu_mul(cf[0], q), q), q);
  // Terms are added from the lowest power up, beginning with 0 + x. Another order could round
  // differently and break the exact comparison.
  u32 s = fpu_add(0, x);
  s = fpu_add(s, w3);
  s = fpu_add(s, z5);
  s = fpu_add(s, y7);
  s = fpu_add(s, x9);
  // Close to theta = 0 the sum is almost 1, so this subtraction loses most of its digits, and the
  // sine is far less exact there than the cosine.
  const u32 om = fpu_sub(0x3F800000, fpu_mul(s, s));
  const u32 r = fpu_sqrt(om);
  return {neg ? fpu_sub(0, r) : fpu_add(0, r), s, om, r};
}

// Runs the guest sine once and collects its results. It also checks on the way that the routine
// stores nothing and leaves vf4 to vf7 alone.
Sine run_sine(u32 theta) {
  const harness::Setup setup{.init = from_marked(kSp, kGp, [theta](EeContext& c) {
    vf0_one(c);
    c.fpr[12] = theta;
    // The rotations end with their matrix rows in vf4 to vf7, so a sine that changed these
    // registers would spoil them. Each lane gets its own marker, which also reveals swapped lanes.
    for (u32 r = 4; r <= 7; ++r)
      for (u32 l = 0; l < 4; ++l) c.vu0.vf[r][l] = 0x40000000 + 0x100 * r + l;
  })};
  const harness::Outcome o = harness::checked_run(kSine, setup);
  for (u32 r = 4; r <= 7; ++r)
    for (u32 l = 0; l < 4; ++l) EXPECT_EQ(o.ctx.vu0.vf[r][l], 0x40000000u + 0x100 * r + l) << "vf" << r;
  EXPECT_TRUE(o.stores.empty());
  return {o.ctx.vu0.vf[8][0], o.ctx.vu0.vf[8][1], o.ctx.gpr[v0].lo, o.ctx.vu0.mac, o.cycles,
          o.ctx.vu0.q,        o.ctx.vu0.acc[1],  o.ctx.vu0.vf[9][1]};
}

TEST_F(Bowling, SineAndCosineFollowTheHostAndTheStatedOperations) {
  for (const float t : {-3.14159265f, -3.0f, -2.0f, -1.5707964f, -1.0f, -0.5f, -0.01f, -1e-30f, 0.0f, 1e-6f,
                        0.01f, 0.3f, 0.7853982f, 1.0f, 1.5707964f, 2.5f, 3.0f, 3.14159265f}) {
    SCOPED_TRACE(t);
    const Sine r = run_sine(bits(t));
    const SineModel m = sine_model(bits(t), kTaylor);
    EXPECT_EQ(r.s, m.s);
    EXPECT_EQ(r.c, m.c);
    // The condition is the model's own, so v0 is expected to be 1 for -1e-30 although x is then
    // pi/2 to float precision.
    const bool neg = t < 0 && (bits(t) & 0x7F800000) != 0;
    EXPECT_EQ(r.v0, neg ? 1u : 0u);
    // vf8.x's sign follows theta's, never the other way.
    EXPECT_EQ((r.s >> 31) != 0, neg && (r.s & 0x7FFFFFFF) != 0);
    EXPECT_NEAR(flt(r.c), std::cos(static_cast<double>(t)), 2e-5);
    // At t = 0 the series is summed at pi/2, where the missing x^11 term leaves it about 3.6e-6
    // above 1. The remainder is about -7.1e-6 and the root of its magnitude about 0.0027, which
    // fits 4e-3 but not 2e-4.
    const double tol = std::fabs(std::sin(static_cast<double>(t))) < 0.05 ? 4e-3 : 2e-4;
    EXPECT_NEAR(flt(r.s), std::sin(static_cast<double>(t)), tol);
    // The last operation is vf8.x = 0 +- Q: its MAC (x lane) zero and sign bits.
    const u32 mac = ((r.s & 0x7F800000) == 0 ? 0x8u : 0u) | ((r.s >> 31) ? 0x80u : 0u);
    EXPECT_EQ(r.mac, mac);
    EXPECT_EQ(r.cycles, 33u);
    // Q and vf9.x hold the root, ACC.y the 1.0 it was taken from; vf9.y the
    // sign word of the root's CFC2 (its upper half).
    EXPECT_EQ(r.q, m.q);
    EXPECT_EQ(r.acc_y, 0x3F800000u);
    EXPECT_EQ(r.vf9y, (m.q >> 31) ? 0xFFFFFFFFu : 0u);
  }
}

// With a coefficient that lifts s above 1, the square root is VSQRT's of a
// negative 1 - s^2.
TEST_F(Bowling, SineTakesVsqrtOfANegativeRemainder) {
  // With c0 at 1e-3 the x^9 term adds about 0.058 at pi/2, so s is near 1.058, 1 - s^2 near -0.12
  // and the root near 0.346.
  const float lifted[4] = {1e-3f, kTaylor[1], kTaylor[2], kTaylor[3]};
  put_coefficients(lifted);
  // -0.0 must answer a positive sine, because its zero exponent keeps it off the negative path,
  // while -0.05 must answer a negative one.
  for (const float t : {0.0f, -0.0f, 0.05f, -0.05f}) {
    SCOPED_TRACE(t);
    const SineModel m = sine_model(bits(t), lifted);
    ASSERT_NE(m.one_minus >> 31, 0u) << "the fixture keeps 1 - s^2 negative";
    const Sine r = run_sine(bits(t));
    EXPECT_EQ(r.c, m.c);
    EXPECT_EQ(r.s, m.s);
    // The magnitude is the root of |1 - s^2|: the remainder's own sign is dropped, and the
    // result's sign comes from theta alone.
    EXPECT_EQ(r.s & 0x7FFFFFFF, fpu_sqrt(m.one_minus & 0x7FFFFFFF) & 0x7FFFFFFF);
  }
}

// ---- rotations ---------------------------------------------------------------------------

struct SC {
  double s, c;
};
// Takes sine and cosine from the guest routine and not from the host, because its error of up to
// some thousandths near 0 would exceed the 1e-4 allowed for the matrices. It resets the run, so
// callers collect their angles before they prepare their own case.
SC sine_of(float a) {
  harness::reset_run();
  const Sine r = run_sine(bits(a));
  return {flt(r.s), flt(r.c)};
}

using Matrix = std::array<std::array<double, 4>, 4>;
// Turns the first three lanes of each row as a row vector and leaves w alone. With s = 1 and c =
// 0, axis z takes (1, 0, 0) to (0, 1, 0), and axis y takes (0, 0, 1) to (1, 0, 0).
void rot(Matrix& m, char axis, SC k) {
  for (auto& r : m) {
    // The old lanes are copied first because both new values of a row need both old ones.
    const double x = r[0], y = r[1], z = r[2];
    if (axis == 'z') r[0] = k.c * x - k.s * y, r[1] = k.s * x + k.c * y;
    if (axis == 'x') r[1] = k.c * y - k.s * z, r[2] = k.s * y + k.c * z;
    if (axis == 'y') r[0] = k.c * x + k.s * z, r[2] = k.c * z - k.s * x;
  }
}

// The w lanes are -7, 11, 13 and 1, all different and none zero, so a rotation that cleared, mixed
// or moved them is noticed.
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
    // The tolerance grows with the expected size: for 100.0 it is about 0.0101, for values near 0
    // about 1e-4. The w lane below gets none, since no arithmetic may touch it.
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
        // The order of the turns matters, as rotations do not commute: z by a[2], x by a[0], then
        // y by a[1].
        rot(want, 'z', sine_of(k.a[2]));
        rot(want, 'x', sine_of(k.a[0]));
        rot(want, 'y', sine_of(k.a[1]));
      } else {
        // This routine turns about y twice, first by the fourth angle and last by the second, and
        // both are negated while the x angle is not.
        rot(want, 'y', sine_of(-k.a[3]));
        rot(want, 'x', sine_of(k.a[0]));
        rot(want, 'y', sine_of(-k.a[1]));
      }
      harness::reset_run();
      // Clears the result of the previous start address, so that old rows cannot pass for new
      // ones.
      std::memset(ram(kData), 0, 0x200);
      wr32(kData + 0x1FC, 0x5A5A5A5A);
      for (u32 i = 0; i < 4; ++i) wr32(kData + 0x180 + 4 * i, bits(k.a[i]));
      put_matrix(kData + 0x100);
      // Addresses off the quadword: the low four bits are cleared.
      const harness::Setup setup{.init = from_marked(kSp, kGp, [](EeContext& c) {
                                   vf0_one(c);
                                   // 0x008 and 0x10C stand for 0x000 and 0x100. The permitted span
                                   // begins at the rounded address, so a store at the unrounded
                                   // one would run past its end.
                                   c.gpr[a0].lo = kData + 0x008;
                                   c.gpr[a1].lo = kData + 0x10C;
                                   c.gpr[a2].lo = kData + 0x180;
                                 }),
                                 .writes = {{kData, 0x40}}};
      const harness::Outcome o = harness::checked_run(start, setup);
      u32 got[4][4];
      for (u32 i = 0; i < 16; ++i) got[i / 4][i % 4] = rd32(kData + 4 * i);
      expect_rows(got, want);
      // The rotated rows also stay in vf4 to vf7 and have to equal the stored ones bit for bit.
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
    // The vector is added after both turns, so it is not rotated itself. Its w of 99.0 must not
    // arrive: expect_rows demands the row's old w of 1.0.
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
    // As this routine writes no matrix, its result exists only in vf4 to vf7 and is read from
    // there.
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
  // Scaled by -3, the lanes give 1.5 - 0.75 = 0.75, -2 - 24 = -26, 3e38 + 6e38 and 4 + 3 = 7. The
  // third overflows on purpose, and the fourth shows that w is computed like the others.
  const float p[4] = {1.5f, -2.0f, 3e38f, 4.0f}, d[4] = {0.25f, 8.0f, -2e38f, -1.0f};
  for (u32 i = 0; i < 4; ++i) wr32(kData + 0x20 + 4 * i, bits(p[i])), wr32(kData + 0x40 + 4 * i, bits(d[i]));
  const harness::Setup setup{.init = from_marked(kSp, kGp, [](EeContext& c) {
                               vf0_one(c);
                               c.gpr[a0].lo = kData + 0x6;
                               // 0x2F and 0x41 are rounded down to 0x20 and 0x40, where the point
                               // and the direction lie.
                               c.gpr[a1].lo = kData + 0x2F;
                               c.gpr[a2].lo = kData + 0x41;
                               c.fpr[12] = bits(-3.0f);
                             }),
                             .writes = {{kData, 0x10}}};
  const harness::Outcome o = harness::checked_run(0x3E92C0, setup);
  for (u32 i = 0; i < 4; ++i)
    EXPECT_EQ(rd32(kData + 4 * i), fpu_add(fpu_add(bits(p[i]), 0), fpu_mul(bits(d[i]), bits(-3.0f)))) << i;
  EXPECT_EQ(rd32(kData + 8), 0x7FFFFFFFu) << "3e38 + 6e38 saturates";
  EXPECT_EQ(o.cycles, 8u);
}

// ---- random permutation --------------------------------------------------------------------

harness::Outcome permute(i32 n, u32 guard_bytes = 0x40) {
  // The array starts 0x10 bytes into a block filled with 0x5A, so writes on either side of it
  // show. The largest count used, 38, needs 76 bytes and fits.
  for (u32 i = 0; i < 0x100; ++i) *ram(kData + 0x200 + i) = 0x5A;
  const harness::Setup setup{.init = from_marked(kSp, kGp, [n](EeContext& c) {
                               // Rewinding belongs in the callback: otherwise a second run would
                               // go on in the script and draw other words than the first.
                               random_words::next = 0;
                               c.gpr[a0].lo = kData + 0x210;
                               // The count is passed sign-extended, as a 32-bit value lies in a
                               // 64-bit register, so -1 arrives as negative.
                               c.gpr[a1].lo = sx(static_cast<u32>(n));
                             }),
                             .memory = {{ram(kData + 0x200), 0x100}},
                             .writes = {{kData + 0x210, n > 0 ? 2u * static_cast<u32>(n) : 0u}}};
  (void)guard_bytes;
  return harness::checked_run(0x3E92E0, setup);
}

TEST_F(Bowling, PermutationWritesNothingForNoCount) {
  // The last value is the smallest 32-bit integer, written as a subtraction because its positive
  // counterpart does not fit the type.
  for (const i32 n : {0, -1, -0x7FFFFFFF - 1}) {
    harness::reset_run();
    const harness::Outcome o = permute(n);
    for (u32 i = 0; i < 0x100; ++i) EXPECT_EQ(*ram(kData + 0x200 + i), 0x5A) << n << " " << i;
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, 21u);
  }
}

TEST_F(Bowling, PermutationOfOneStoresZero) {
  // Even a single element costs one draw. The largest 24-bit fraction times one free slot stays
  // just below 1 and so selects slot 0.
  random_words::answers = {0xFFFFFFFF};
  const harness::Outcome o = permute(1);
  EXPECT_EQ(rd16(kData + 0x210), 0u);
  EXPECT_EQ(rd16(kData + 0x212), 0x5A5Au);
  EXPECT_EQ(o.cycles, 65u);
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kRandom);
}

TEST_F(Bowling, PermutationTakesTheDrawnFreeSlot) {
  // The top byte is dropped: 0xFFFFFFFF draws 3 of 4, 0x80800000 draws half.
  random_words::answers = {0xFFFFFFFF, 0x7F000000, 0x80800000, 0x12000000};
  harness::Outcome o = permute(4);
  EXPECT_EQ(rd16(kData + 0x210), 1u);
  EXPECT_EQ(rd16(kData + 0x212), 3u);
  EXPECT_EQ(rd16(kData + 0x214), 2u);
  EXPECT_EQ(rd16(kData + 0x216), 0u);
  EXPECT_EQ(rd16(kData + 0x218), 0x5A5Au);
  EXPECT_EQ(o.calls.size(), 4u);
  // Five, each draw the last free slot: the result runs backwards.
  harness::reset_run();
  // One scripted word serves all five draws. The fraction just below 1 picks the last free slot
  // each time, so 0 goes to slot 4, 1 to slot 3, and finally 4 to slot 0.
  random_words::answers = {0x00FFFFFF};
  o = permute(5);
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(rd16(kData + 0x210 + 2 * i), 4 - i);
}

TEST_F(Bowling, PermutationIsAlwaysAPermutation) {
  // The fixed seed makes a failure repeatable, since the same words are drawn in every test run.
  std::mt19937 gen(2026);
  for (i32 n = 2; n <= 40; n += 3) {
    for (int seed = 0; seed < 4; ++seed) {
      harness::reset_run();
      random_words::answers.clear();
      for (i32 i = 0; i < n; ++i) random_words::answers.push_back(gen());
      permute(n);
      std::vector<u16> got;
      for (i32 i = 0; i < n; ++i) got.push_back(rd16(kData + 0x210 + 2 * static_cast<u32>(i)));
      // Once sorted, the values must be exactly 0 to n - 1, which rules out duplicates, gaps and
      // slots never filled.
      std::sort(got.begin(), got.end());
      for (i32 i = 0; i < n; ++i) EXPECT_EQ(got[static_cast<u32>(i)], i) << "n " << n;
    }
  }
}

// ---- accessors -------------------------------------------------------------------------------

harness::Outcome leaf(u32 start, u64 arg0 = 0, Spans writes = {}) {
  // Resets the run but not guest memory: callers write their inputs first and rely on them still
  // being there. With no writes given, the routine is declared to store nothing.
  harness::reset_run();
  const harness::Setup setup{.init = from_marked(kSp, kGp, [arg0](EeContext& c) { c.gpr[a0].lo = arg0; }),
                             .writes = writes};
  return harness::checked_run(start, setup);
}

TEST_F(Bowling, SideAndSequenceAccessors) {
  // Bit 15 is set to tell a zero-extended load from a sign-extended one, and the different
  // halfword next to it would show in a load that was too wide.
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
  // Just 1 and 9 answer 1. 0x8009 and 0x0109 share the low byte of 9 and must answer 0, so the
  // whole halfword is compared.
  for (const auto& k : seq) {
    wr16(kGp - 0x6048, k.state);
    // The neighbouring halfword holds a value that would answer 1, so a read from the wrong
    // address fails in the cases that expect 0.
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
    // Only the low word of the argument counts, taken as signed: 0x1234567800000001 is side 1 at
    // +0x5E, and -1 gives the address 0x5E below the first record.
    const i64 k = static_cast<i32>(static_cast<u32>(side)) * 0x5E;
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(kSideInfo + k))) << side;
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(k)));
    EXPECT_EQ(o.ctx.hi.lo, k < 0 ? ~u64{0} : 0u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0x5Eu);
    EXPECT_EQ(o.cycles, 6u);
  }
  *ram(kSideInfo) = 0xFE;
  *ram(kSideInfo + 0x5E) = 0x03;
  // The records begin with 0xFE and 0x03. The expected answers 0 and 1 follow bit 0, where a test
  // for non-zero would answer 1 for both.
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
  // Each body gets its own value, so a wrong index shows, and bit 31 is set to prove that the word
  // is sign-extended. Body 7 answers 0x80000107.
  for (u32 k = 0; k < 10; ++k) wr32(kBodies + 0x180 * k + 0x170, 0x80000100u + k);
  const struct {
    u16 state, count;
    bool read;
    u64 cycles;
  } cases[] = {{3, 0x10C, false, 13}, {4, 0, true, 13},      {3, 0x141, true, 16},  {0xFFFF, 0x10C, false, 13},
               {0x8000, 0, false, 13}, {3, 0x10, true, 19},   {3, 0x20, true, 19},   {3, 0x40, false, 13},
               {3, 0x8000, false, 13}, {3, 0x8010, true, 19}, {3, 0xFFCF, false, 13}, {0x7FFF, 0, true, 13},
               {2, 300, true, 19},    {3, 0x12D, true, 16},  {3, 0x12C, true, 19}};
  // The cycles tell which test decided. A count of 301 is read because it is above 300, in 16
  // cycles, while 300 is 0x12C, passes that limit and is read because bit 5 is set, in 19.
  for (const auto& k : cases) {
    wr16(0x1FC62A0, k.state);
    wr16(kGp - 0x6046, k.count);
    const harness::Outcome o = leaf(0x3E9478, 7);
    SCOPED_TRACE(testing::Message() << k.state << " " << k.count);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.read ? sx(0x80000107u) : 0u);
    EXPECT_EQ(o.cycles, k.cycles);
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
    u64 cycles, flag_cycles;
  } cases[] = {{4, 8, 0, 11, 10}, {4, 7, 1, 12, 10}, {4, 0x88, 1, 12, 10}, {3, 8, 1, 7, 6}, {0xFFFF, 8, 1, 7, 6},
               {0x0104, 8, 1, 7, 6}};
  // A negative halfword, so that the second routine's sign extension shows in its answer.
  wr16(kGp - 0x601A, 0x8001);
  for (const auto& k : cases) {
    wr16(kGp - 0x74D0, k.state);
    *ram(0x43B7F8) = k.result;
    *ram(0x43B7F9) = 8;
    harness::Outcome o = leaf(0x3E94D0);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0) << k.state << " " << int(k.result);
    EXPECT_EQ(o.ctx.gpr[a1].lo, k.v0);
    EXPECT_EQ(o.cycles, k.cycles);
    // The second routine answers 1 wherever the first does. Only with state 4 and result 8 does it
    // go on to the stored flag.
    o = leaf(0x3E9500);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0 ? 1u : sx(0xFFFF8001u));
    EXPECT_EQ(o.cycles, k.flag_cycles);
  }
  // A flag with bit 15 clear comes back as it is.
  wr16(kGp - 0x601A, 0x0123);
  wr16(kGp - 0x74D0, 4);
  *ram(0x43B7F8) = 8;
  EXPECT_EQ(leaf(0x3E9500).ctx.gpr[v0].lo, 0x123u);
}

TEST_F(Bowling, FrameCounterStoreAndHalfwordTable) {
  wr32(kGp - 0x6020, 0x11111111);
  wr32(kGp - 0x601C, 0x22222222);
  // Only the low 16 bits of the argument are stored: 0xCDEF replaces the lower half of 0x22222222,
  // and the upper half and the word before it stay.
  harness::Outcome o = leaf(0x3E9530, 0x1234567890ABCDEFull, {{kGp - 0x601C, 2}});
  EXPECT_EQ(rd32(kGp - 0x601C), 0x2222CDEFu);
  EXPECT_EQ(rd32(kGp - 0x6020), 0x11111111u);
  EXPECT_EQ(o.cycles, 2u);
  // The values start one entry before the table's base at 0x5237D8, so that index -1 has a known
  // halfword to read, 0x8100.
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
      // The mode is the upper halfword. The lower one is held at 0x14, which is 20, so a load from
      // the wrong half would take mode 20's value each time.
      wr32(kGp - 0x743C, (mode << 16) | 0x0014);
      // A non-zero filler makes the expected zeros prove a store and not leftover memory.
      wr32(kGp - 0x6040, 0xDEADBEEF);
      const harness::Outcome o = leaf(0x3E9A90, 0, {{kGp - 0x6040, 4}});
      const u32 want = mode == 20 ? 0x41A40000u : mode == 8 ? 0xC2C80000u : 0u;
      EXPECT_EQ(rd32(kGp - 0x6040), want) << mode;
      const u64 cycles = mode == 20 ? 10 : mode == 8 ? 11 : mode == 17 ? 8 : mode > 17 ? 9 : 10;
      EXPECT_EQ(o.cycles, cycles) << mode;
    }
  }
  wr32(kGp - 0x743C, 0xFFFF0000);  // 0xFFFF is no mode of its own: unsigned, above 17
  const harness::Outcome o = leaf(0x3E9A90, 0, {{kGp - 0x6040, 4}});
  EXPECT_EQ(rd32(kGp - 0x6040), 0u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 20u);
}

// ---- resets ----------------------------------------------------------------------------------

std::vector<std::pair<u32, u32>> spans_of(const harness::Outcome& o) {
  // Keeps address and size in the order of the stores and drops the values, which the tests
  // compare in memory.
  std::vector<std::pair<u32, u32>> s;
  for (const auto& w : o.stores) s.push_back({w.addr, w.size});
  return s;
}

TEST_F(Bowling, ScoreSheetResetFieldByFieldInOrder) {
  // Neighbouring bytes get different values, so that bytes a reset must keep can be recognised.
  // The sums wrap at 8 bits: +0x41 of the second record holds 0x4F.
  for (u32 i = 0; i < 0x100; ++i) *ram(kSideInfo - 0x10 + i) = static_cast<u8>(0xA0 + i);
  const harness::Outcome o = leaf(0x3E9AE8, 0, {{kSideInfo, 2 * 0x5E}});
  // The expected stores are listed in execution order, which is not the order of offsets: +0x27 to
  // +0x40 come before +0x0E, +0x0D and then +0x0F to +0x26.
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
    EXPECT_EQ(rd16(R + 0x42), 0);
    want.push_back({R + 0x42, 2});
    for (u32 h = 0x44; h <= 0x56; h += 2) {
      EXPECT_EQ(rd16(R + h), 0xFFFF);
      want.push_back({R + h, 2});
    }
    // Two runs of three bytes are filled in step, so the stores alternate: +0x58, +0x5B, +0x59,
    // +0x5C, +0x5A, +0x5D.
    for (u32 b = 0; b < 3; ++b) {
      EXPECT_EQ(*ram(R + 0x58 + b), 0xFF);
      EXPECT_EQ(*ram(R + 0x5B + b), 0);
      want.push_back({R + 0x58 + b, 1});
      want.push_back({R + 0x5B + b, 1});
    }
    EXPECT_EQ(*ram(R + 0x41), static_cast<u8>(0xA0 + 0x10 + 0x5E * r + 0x41)) << "+0x41 kept";
  }
  // The first byte after the second record must survive, which shows that the loop ends after two.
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
  // Ten words are written, and the last two entries are the filler beyond +0x28, which has to
  // remain.
  const u32 want[] = {0, 0x3F000001, 0xBF000002, 0, 0x40400003, 0, 0, 0, 0x44FA0000, 0, 0xCCCC0028, 0xCCCC002C};
  for (u32 i = 0; i < 12; ++i) EXPECT_EQ(rd32(kCamera + 4 * i), want[i]) << i;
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
  // The 23 stores cover the 31 words up to +0x78 except the eight from +0x30 to +0x4C, which the
  // reset leaves as they were.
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
    EXPECT_EQ(rd32(kBall + i), want) << i;
  }
  EXPECT_EQ(o.cycles, 29u);
}

// ---- motion steps -------------------------------------------------------------------------

constexpr u32 kSide0 = 0x879640, kSide1 = 0x879640 + 0xB8A0;
// A motion row is four bytes, one per column, so an id lies at kMotions + 4 * row + column.
// kRowBytes holds one byte per sub-row, which names a motion row.
constexpr u32 kMotions = 0x523590, kRowBytes = 0x5237B0;

std::vector<u32> targets_of(const harness::Outcome& o) {
  std::vector<u32> t;
  for (const auto& k : o.calls) t.push_back(k.target);
  return t;
}

// Adds the two side blocks and the motion tables to Bowling's start state. The table values are
// chosen so that a test can work out by hand which row and column were read.
class Motion : public Bowling {
 protected:
  void SetUp() override {
    Bowling::SetUp();
    for (const u32 b : {kSide0, kSide1}) std::memset(ram(b), 0, 0xB8A0);
    // Motion ids with the sign bit set (lbu), distinct per row and column.
    for (u32 i = 0; i < 0x80; ++i) *ram(kMotions + i) = static_cast<u8>(0x80 + i);
    // Sub-row i leads to row i + 2 and never to row i, so code that used the sub-row directly
    // would pick a different motion.
    for (u32 i = 0; i < 0x20; ++i) *ram(kRowBytes + i) = static_cast<u8>(i + 2);
  }
};

Spans pose_writes() {
  Spans w;
  // The permitted span is the 12 bytes from +0xBC, which hold the frame fields +0xBC, +0xC4 and
  // +0xC6 that a pose writes.
  for (const u32 b : {kSide0, kSide1}) w.push_back({b + 0xBC, 0x0C});
  return w;
}

// Row by +0x2A (15: the byte table's row by +0x28), frame counter, column, length.
TEST_F(Motion, PoseTakesTheRowsMotionAndComparesTheFrameSigned) {
  // Outside column 0 the pose is the frame itself. In column 0 the motion's length is added: frame
  // 2 with length 3 poses 5, and frame 4 with length 9 poses 13. The answer is 1 once the pose
  // reaches the length, compared as signed, so frame 0x8000 counts as negative and answers 0.
  const struct {
    i16 row, sub;
    u16 frame;
    u32 column;
    u64 length;
    u16 pose;
    u64 v0, cycles;
  } cases[] = {
      {2, 7, 5, 1, 5, 5, 1, 47},          {2, 7, 5, 1, 6, 5, 0, 47},   {2, 7, 0x8000, 3, 5, 0x8000, 0, 47},
      {2, 7, 2, 0, 3, 5, 1, 48},           {15, 3, 4, 2, 4, 4, 1, 53},  {15, 3, 4, 0, 9, 13, 1, 54},
      {0, 0, 0x7FFF, 1, sx(0xFFFFFFFF), 0x7FFF, 1, 47},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.row << " " << k.frame << " " << k.column);
    harness::reset_run();
    wr16(kSide0 + 0x2A, static_cast<u16>(k.row));
    wr16(kSide0 + 0x28, static_cast<u16>(k.sub));
    wr16(kGp - 0x601C, k.frame);
    wr16(kSide0 + 0xC6, 0x1234);
    // Row 15 goes through the byte table: sub-row 3 gives row 5, and with column 2 the id is 0x80
    // + 20 + 2 = 0x96.
    const u32 row = k.row == 15 ? static_cast<u32>(k.sub) + 2 : static_cast<u32>(k.row);
    const u32 id = 0x80 + 4 * row + k.column;
    g_length[id] = k.length;
    const u32 column = k.column;
    const harness::Setup setup{.init = from_marked(kSp, kGp, [column](EeContext& c) {
                                 c.gpr[a0].lo = kSide0;
                                 c.gpr[a1].lo = column;
                               }),
                               .writes = pose_writes()};
    const harness::Outcome o = harness::checked_run(0x3E9550, setup);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(rd16(kSide0 + 0xC4), k.pose);
    EXPECT_EQ(rd16(kSide0 + 0xBC), k.pose);
    EXPECT_EQ(rd16(kSide0 + 0xC6), k.pose);
    ASSERT_EQ(targets_of(o), (std::vector<u32>{0x364088, 0x364080, 0x372BD0}));
    EXPECT_EQ(o.calls[0].a[0], id);
    EXPECT_EQ(o.calls[1].a[0], id);
    EXPECT_EQ(o.calls[2].a[0], kSide0);
    EXPECT_EQ(o.cycles, k.cycles);
  }
  // Row 15 by a sub-row of -1: the byte before the byte table's first, 0x93, a row past the others.
  harness::reset_run();
  wr16(kSide0 + 0x2A, 15);
  wr16(kSide0 + 0x28, 0xFFFF);
  wr16(kGp - 0x601C, 4);
  *ram(kRowBytes - 1) = 0x93;
  *ram(kMotions + 4 * 0x93 + 1) = 0x99;
  g_length[0x99] = 4;
  const harness::Setup setup{.init = from_marked(kSp, kGp, [](EeContext& c) {
                               c.gpr[a0].lo = kSide0;
                               c.gpr[a1].lo = 1;
                             }),
                             .writes = pose_writes()};
  const harness::Outcome o = harness::checked_run(0x3E9550, setup);
  ASSERT_EQ(targets_of(o), (std::vector<u32>{0x364088, 0x364080, 0x372BD0}));
  EXPECT_EQ(o.calls[0].a[0], 0x99u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
}

TEST_F(Motion, TwoSideStepPosesTheActiveSidesAndCountsTheFrame) {
  const struct {
    u8 active0, active1;
    u64 len0, len1;
    u32 gate;  // gp-0x7210
    u64 v0;
    u16 counter;
    u64 cycles;  // with 47 for each pose
  } cases[] = {{1, 1, 9, 2, 0, 1, 6, 137}, {1, 0, 9, 2, 0, 0, 6, 85}, {0, 1, 9, 2, 1, 1, 5, 82},
               {0, 0, 2, 2, 0, 0, 6, 32},  {0x80, 1, 2, 9, 0, 1, 6, 137}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.active0) << int(k.active1) << " " << k.gate);
    harness::reset_run();
    *ram(kSide0 + 0x127) = k.active0;
    *ram(kSide1 + 0x127) = k.active1;
    wr16(kSide0 + 0x2A, 1);
    wr16(kSide1 + 0x2A, 2);
    // Row 1 and row 2 in column 1 are ids 0x85 and 0x89, so the two sides have separate lengths.
    g_length[0x80 + 4 + 1] = k.len0;
    g_length[0x80 + 8 + 1] = k.len1;
    wr32(kGp - 0x7210, k.gate);
    // Set again before each mode: the runs share memory.
    const harness::Setup setup{.init = from_marked(kSp, kGp, [](EeContext& c) {
                                 wr16(kGp - 0x601C, 5);
                                 std::memset(ram(kSide0 + 0xBC), 0, 0x0C);
                                 std::memset(ram(kSide1 + 0xBC), 0, 0x0C);
                                 c.gpr[a0].lo = kSide0;
                                 c.gpr[a1].lo = kSide1;
                                 c.gpr[a2].lo = 1;
                               }),
                               .writes = pose_writes() + Spans{{kGp - 0x71D0, 4}, {kGp - 0x601C, 2}}};
    const harness::Outcome o = harness::checked_run(0x3E9628, setup);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(rd32(kGp - 0x71D0), 2u);
    // The counter advances once per step and not once per side, and only while the gate word is 0.
    // Both sides were posed with the value from before, 5.
    EXPECT_EQ(rd16(kGp - 0x601C), k.counter);
    EXPECT_EQ(o.cycles, k.cycles);
    std::vector<u32> want = {0x3532A0};
    // Side 0 is handled completely before side 1, and a side that is not active causes no calls at
    // all.
    for (const bool on : {k.active0 != 0, k.active1 != 0})
      if (on) want.insert(want.end(), {0x364088, 0x364080, 0x372BD0, 0x34E8B0});
    EXPECT_EQ(targets_of(o), want);
    ASSERT_FALSE(o.calls.empty());
    EXPECT_EQ(o.calls[0].a[0], kSide0);
    EXPECT_EQ(o.calls[0].a[1], kSide1);
    EXPECT_EQ(o.calls[0].a[2], 1u);
    EXPECT_EQ(rd16(kSide0 + 0xC4), k.active0 ? 5u : 0u);
    EXPECT_EQ(rd16(kSide1 + 0xC4), k.active1 ? 5u : 0u);
  }
}

TEST_F(Motion, MotionStepByIdBelowAndFromEight) {
  const struct {
    u32 id;
    u16 frame;
    u64 length;
    u16 shown;  // the counter after step 1, stored to +0xBC and +0xC4
    bool pose_call;
    u64 v0;
    u16 after;
    u64 cycles;
  } cases[] = {
      {3, 5, 10, 5, false, 0, 6, 49}, {3, 11, 10, 1, false, 0, 2, 50},         {9, 11, 10, 1, true, 0, 2, 49},
      {9, 5, 5, 5, false, 1, 6, 45},  {8, 1, 0, 1, true, 1, 2, 49},            {7, 0xFFFF, 3, 0xFFFF, false, 0, 0, 49},
      {8, 2, 2, 2, false, 1, 3, 45},  {7, 2, 1, 1, false, 1, 2, 50},           {0, 4, 4, 4, false, 1, 5, 49},
  };
  for (const auto& k : cases) {
    // A counter above the length starts again at 1: frame 11 of length 10 shows 1 and leaves 2.
    // The comparison is signed, so 0xFFFF is -1, does not restart and goes on to 0. The answer is
    // 1 when the shown frame has reached the length.
    SCOPED_TRACE(testing::Message() << k.id << " " << k.frame << " " << k.length);
    harness::reset_run();
    g_length[k.id] = k.length;
    const u32 id = k.id, frame = k.frame;
    // Set again before each mode: the runs share memory.
    const harness::Setup setup{
        .init = from_marked(kSp, kGp, [id, frame](EeContext& c) {
          // The filler is four bytes longer than the span that may be written, so the byte at
          // +0xB07C can prove that the store stops in time.
          std::memset(ram(kSide0 + 0xB06C), 0xEE, 0x14);
          wr16(kGp - 0x601C, frame);
          wr16(kGp - 0x601A, 0x7777);
          c.gpr[a0].lo = kSide0;
          c.gpr[a1].lo = id;
        }),
        .writes = {{kSide0 + 0xBC, 0x0C}, {kSide0 + 0xB06C, 0x10}, {kGp - 0x71D0, 4}, {kGp - 0x601C, 4}}};
    const harness::Outcome o = harness::checked_run(0x3E96D8, setup);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(rd16(kSide0 + 0xBC), k.shown);
    EXPECT_EQ(rd16(kSide0 + 0xC4), k.shown);
    EXPECT_EQ(rd16(kGp - 0x601C), k.after);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(rd16(kGp - 0x601A), 0u);
    EXPECT_EQ(rd32(kGp - 0x71D0), 2u);
    // Ids below 8 fill four words of the side block, with id 3 stored as 53 in two of them and the
    // sign-extended frame in the others. Ids from 8 on leave the block alone and make an extra
    // call on a restart.
    if (k.id < 8) {
      EXPECT_EQ(rd32(kSide0 + 0xB074), k.id + 50);
      EXPECT_EQ(rd32(kSide0 + 0xB078), k.id + 50);
      EXPECT_EQ(rd32(kSide0 + 0xB06C), static_cast<u32>(static_cast<i16>(k.shown)));
      EXPECT_EQ(rd32(kSide0 + 0xB070), static_cast<u32>(static_cast<i16>(k.shown)));
    } else {
      for (u32 i = 0; i < 0x10; ++i) EXPECT_EQ(*ram(kSide0 + 0xB06C + i), 0xEE) << i;
    }
    EXPECT_EQ(*ram(kSide0 + 0xB07C), 0xEE);
    std::vector<u32> want = {0x364088};
    if (k.pose_call) want.push_back(0x362E90);
    want.insert(want.end(), {0x364080, 0x34E8B0, 0x364088});
    ASSERT_EQ(targets_of(o), want);
    if (k.pose_call) {
      const auto& p = o.calls[1];
      EXPECT_EQ(p.a[0], kSide0);
      EXPECT_EQ(p.a[1], 3u);
      EXPECT_EQ(p.a[2], 0u);
      EXPECT_EQ(p.a[3], 1u);
    }
    // The length is asked for again at the end, after the frame fields are set, and that last call
    // must still get the original id.
    EXPECT_EQ(o.calls.back().a[0], k.id);
  }
}

// ---- chained calls ---------------------------------------------------------------------------

TEST_F(Bowling, LowHalfwordCallThenOnIntoTheLowerRoutine) {
  const harness::Setup setup{.init = from_marked(kSp, kGp, [](EeContext& c) {
    c.gpr[a0].lo = 0x12348001;
    c.gpr[a1].lo = sx(0x80000055);
  })};
  const harness::Outcome o = harness::checked_run(0x3E97C8, setup);
  ASSERT_EQ(targets_of(o), (std::vector<u32>{0x35C2F8, 0x3BB218}));
  // The first call gets only the low halfword of a0, sign-extended, while the second gets a0 whole
  // again. The argument therefore has to be kept across the first call.
  EXPECT_EQ(o.calls[0].a[0], sx(0xFFFF8001));
  EXPECT_EQ(o.calls[1].a[0], 0x12348001u);
  EXPECT_EQ(o.calls[1].a[1], sx(0x80000055));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  EXPECT_EQ(o.cycles, 9u + 7u);
}

TEST_F(Bowling, RecordCallsThenOnIntoTheLowerRoutine) {
  wr32(kGp - 0x6040, 0xC0490FDB);
  const harness::Setup setup{.init = from_marked(kSp, kGp)};
  const harness::Outcome o = harness::checked_run(0x3E9980, setup);
  ASSERT_EQ(targets_of(o), (std::vector<u32>{0x35B4B0, 0x3671D0, 0x341218, 0x3D1040, 0x3D37E0}));
  EXPECT_EQ(o.calls[0].a[0], 0x415808u);
  EXPECT_EQ(o.calls[0].a[1], 0x436530u);
  // This is the word that the routine at 0x3E9A90 stores by mode, handed on as a float argument
  // with its bits unchanged.
  EXPECT_EQ(o.calls[1].f12, 0xC0490FDBu);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 7u + 2 + 2 + 2 + 3);
}

TEST_F(Bowling, HandleEntryCallsInOrder) {
  constexpr u32 kTable = 0x440940;
  // Bit 31 is set in each table word, so the two words passed on from the entry also show that
  // they are sign-extended.
  for (u32 i = 0; i < 0x60 * 4; i += 4) wr32(kTable + i, 0xA0000000 + i);
  harness::script(0x367310, {.v0 = 0x77});
  const struct {
    u32 row, column, side;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {3, 0, 1}, {2, 1, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.row << " " << k.column);
    harness::reset_run();
    // The script is given again after the reset. The 0x77 it answers must turn up as the third
    // argument of two later calls.
    harness::script(0x367310, {.v0 = 0x77});
    const u32 row = k.row, column = k.column, side = k.side;
    const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                   [=](EeContext& c) {
                                                     c.gpr[a0].lo = kSide0;
                                                     c.gpr[a1].lo = row;
                                                     c.gpr[a2].lo = column;
                                                     c.gpr[a3].lo = side;
                                                   }),
                               .writes = {{kSide0 + 0x22, 2}}};
    const harness::Outcome o = harness::checked_run(0x3E99C0, setup);
    // Rows are 0x60 bytes apart and columns 0x30. Row 2, column 1 lies at +0xF0.
    const u32 e = kTable + 0x60 * k.row + 0x30 * k.column;
    ASSERT_EQ(targets_of(o), (std::vector<u32>{0x35C8D0, 0x3ADB98, 0x368168, 0x3D31F8, 0x367310, 0x3AF540,
                                               0x3AFDA8, 0x3A82C8}));
    // The number weighs the column double, unlike the entry's place in the table: row 2, column 1
    // is number 4, while row 1, column 1 and row 3, column 0 are both number 3.
    const u64 n = 2 * k.column + k.row;
    const std::vector<std::array<u64, 4>> args = {
        {kSide0, sx(rd32(e)), sx(rd32(e + 4)), e}, {kSide0, 0, 0, 0}, {kSide0, 0, 0, 0}, {k.side, 2, 0, 0},
        {n, 0, 0, 0}, {kSide0, 0, 0x77, 0}, {k.side, n, 0x77, 0}, {kSide0, 0, 0, 0}};
    // The first argument is compared for each call, the others only for the calls picked out
    // below. The remaining zeros in the list are fillers and claim nothing.
    for (u32 i = 0; i < args.size(); ++i) {
      EXPECT_EQ(o.calls[i].a[0], args[i][0]) << i;
      if (i == 0 || i == 3 || i == 5 || i == 6) {
        EXPECT_EQ(o.calls[i].a[1], args[i][1]) << i;
      }
      if (i == 0 || i == 5 || i == 6) {
        EXPECT_EQ(o.calls[i].a[2], args[i][2]) << i;
      }
    }
    EXPECT_EQ(o.calls[0].a[3], e);
    EXPECT_EQ(rd16(kSide0 + 0x22), n);
    EXPECT_EQ(o.ctx.lo.hi, 0x60u * k.row) << "LO1";
    EXPECT_EQ(o.ctx.lo.lo, 0x30u * k.column);
    EXPECT_EQ(o.ctx.hi.hi, 0u);
    EXPECT_EQ(o.cycles, 51u);
  }
}

// The launch check over its exits: the switch already set, every pin placed,
// the option off, and the full launch.
TEST_F(Bowling, LaunchCheckExitsAndTheLaunchPoint) {
  constexpr u32 kRecord = 0x415808, kPoint = 0x523820;
  // The three integers become the vector (100, 200, 5000): the second is negated and 2000 is added
  // to the third.
  wr32(kRecord + 0x14, 100);
  wr32(kRecord + 0x18, static_cast<u32>(-200));
  wr32(kRecord + 0x1C, 3000);
  const float p[4] = {1.5f, 2.5f, -3.5f, 1.0f};
  for (u32 i = 0; i < 4; ++i) wr32(kPoint + 4 * i, bits(p[i]));
  const struct {
    u16 mode, sound, switch_;
    // Pin 9 is the last one and pin 0 the first, so the cases show that the search covers the rack
    // from end to end.
    int unplaced;  // the first pin whose +0x178 is 0, -1 for none
    u64 option;
    std::vector<u32> calls;
    u16 switch_after;
  } cases[] = {
      {20, 0, 1, 3, 1, {0x374CD8}, 1},
      {20, 1, 1, 3, 1, {}, 1},
      {19, 0, 1, 3, 1, {}, 1},
      {19, 0, 0, -1, 1, {}, 0},
      {19, 1, 0, 9, 0, {0x374CD8, 0x3F1EE8}, 1},
      {19, 0, 0, 0, 0, {0x3F1EE8}, 1},
      {19, 0, 0, 4, 1, {0x3F1EE8, 0x34A868, 0x374CD8, 0x3A2298, 0x35C2F8, 0x3BB218}, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.mode << " " << k.switch_ << " " << k.unplaced);
    harness::reset_run();
    // Set again before each mode: the runs share memory and scripts.
    const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                   [&k](EeContext& c) {
                                                     vf0_one(c);
                                                     harness::script(0x3F1EE8, {.v0 = k.option});
                                                     wr16(kGp - 0x6046, k.mode);
                                                     wr16(kGp - 0x6030, k.sound);
                                                     wr16(kGp - 0x6028, k.switch_);
                                                     wr16(kGp - 0x6044, 1);
                                                     for (int i = 0; i < 10; ++i)
                                                       wr32(kBodies + 0x180 * i + 0x178,
                                                            i == k.unplaced ? 0 : 0x100 + i);
                                                   }),
                               .writes = {{kGp - 0x6028, 2}}};
    const harness::Outcome o = harness::checked_run(0x3E9808, setup);
    EXPECT_EQ(targets_of(o), k.calls);
    EXPECT_EQ(rd16(kGp - 0x6028), k.switch_after);
    if (&k == &cases[0]) {
      EXPECT_EQ(o.cycles, 46u);
    }
    if (&k == &cases[6]) {
      // The 8 are those of the multiply-add at 0x3E92C0 and the 16 those of the chained call at
      // 0x3E97C8, 9 + 7. Both belong to this unit, so they run for real and do not appear among
      // the recorded calls.
      EXPECT_EQ(o.cycles, 127u) << "with 8 and 16 of the two routines of this unit";
    }
    for (const auto& call : o.calls) {
      if (call.target == 0x374CD8) {
        // The same target gets one of two numbers: 0x10A8 in the full launch, 0x1057 on the
        // shorter paths.
        EXPECT_EQ(call.a[0], k.calls.size() > 2 ? 0x10A8u : 0x1057u);
      }
    }
    // The stack's point and vector at the last call.
    const u32 frame = kSp - 0x50;
    // The vector is expected in every case, early exits included, so it is built before the first
    // decision.
    EXPECT_EQ(rd32(frame + 0x10), bits(100.0f));
    EXPECT_EQ(rd32(frame + 0x14), bits(200.0f));
    EXPECT_EQ(rd32(frame + 0x18), bits(5000.0f));
    EXPECT_EQ(rd32(frame + 0x1C), 0u);
    if (k.calls.size() > 2) {
      EXPECT_EQ(o.calls[1].a[0], frame + 0x10);
      EXPECT_EQ(o.calls[1].a[1], frame + 0x10);
      EXPECT_EQ(o.calls[3].a[0], frame);
      // The call at 0x34A868 is only recorded and leaves the vector as it is, so the scale of 300
      // applies to the raw numbers: x becomes 1.5 + 30000.
      const float d[4] = {100.0f, 200.0f, 5000.0f, 0.0f};
      for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(rd32(frame + 4 * i), fpu_add(bits(p[i]), fpu_mul(bits(d[i]), bits(300.0f)))) << i;
      EXPECT_EQ(o.calls[4].a[0], 1u);
      EXPECT_EQ(o.calls[5].a[0], 1u);
      EXPECT_EQ(o.calls[5].a[1], 1u);
    }
  }
}

// ---- the set-up of a side for a throw --------------------------------------------------------

constexpr u32 kPlay = 0x1FC62A0, kMotionSet = 0x1FC6350, kRows4 = 0x523618;

struct Throw {
  i16 row, sub;     // +0x2A, +0x28
  u32 table_row;    // the row of 0x523618 used
  i16 field;        // its first field
  u8 third, fourth; // its bytes +2 and +3
  // Selects the expected ids and block offsets out of the two sets compared at the end of the
  // test.
  bool k;
};

u32 u_of(u32 r) {
  // Maps the low 24 bits to the range from -0.5 up to, but not including, 0.5. 0x00400000 gives
  // 0.25 - 0.5 = -0.25, and the top byte has no effect.
  return fpu_sub(fpu_mul(fpu_cvt_s(static_cast<i32>(r & 0xFFFFFF)), 0x33800000), 0x3F000000);
}

TEST_F(Motion, ThrowSetUpFillsTheBlockThePlayRecordAndTheMotionSet) {
  wr32(kGp - 0x776C, bits(0.25f));
  wr32(kGp - 0x7768, bits(1.5f));
  wr32(kGp - 0x7764, bits(0.75f));
  wr32(kGp - 0x7760, bits(2.0f));
  const Throw cases[] = {
      {2, 5, 2, 350, 0, 1, true},      // plain row, third byte 0: K
      {2, 16, 2, 350, 7, 0, false},    // plain row, third byte set
      {15, 3, 5, 600, 1, 1, false},    // row 15: byte table row 5 (3 + 2), above 400
      {33, 2, 4, -20, 9, 0, true},     // row 33 whose table row is 4: K
      {33, 19, 21, 401, 0, 2, false},  // row 33, table row 21: not K although its third byte is 0
      {-1, 5, 0xFFFFFFFFu, 350, 0, 1, true},   // row -1: the entry before the table's first, K
      {-1, 16, 0xFFFFFFFFu, 350, 7, 0, false}, // and not K
      {15, -1, 0x93, 600, 1, 1, false},        // row 15 by the byte before the byte table's first, 0x93
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.row << " " << k.sub);
    harness::reset_run();
    std::memset(ram(kPlay), 0xDD, 0x18);
    std::memset(ram(kMotionSet), 0xDD, 0x14);
    std::memset(ram(kSide0), 0x66, 0x600);
    wr16(kSide0 + 0x2A, static_cast<u16>(k.row));
    wr16(kSide0 + 0x28, static_cast<u16>(k.sub));
    for (u32 i = 0; i < 0x20; ++i) *ram(kRowBytes + i) = static_cast<u8>(i + 2);
    *ram(kRowBytes - 1) = 0x93;  // the byte a sub-row of -1 reads
    // Rows that should not be read get recognisable values, so a wrong row shows in the first
    // field or in the choice of the set.
    for (u32 r = 0; r < 40; ++r) {
      wr16(kRows4 + 4 * r, static_cast<u16>(0x7000 + r));
      *ram(kRows4 + 4 * r + 2) = 0x55;
      *ram(kRows4 + 4 * r + 3) = 0x00;
    }
    // For row -1 the unsigned product wraps, and the address becomes 0x523614, four bytes before
    // the table.
    wr16(kRows4 + 4 * k.table_row, static_cast<u16>(k.field));
    *ram(kRows4 + 4 * k.table_row + 2) = k.third;
    // The fourth byte is taken from the side's own row, even when the other fields come from a row
    // found through the byte table.
    if (k.row != 15) *ram(kRows4 + 4 * static_cast<u32>(k.row) + 3) = k.fourth;
    if (k.row == 33 && k.table_row != 33) *ram(kRows4 + 4 * 33 + 2) = 0;
    *ram(kRows4 + 4 * static_cast<u32>(k.row) + 3) = k.fourth;
    // The three draws become about 0.171, -0.25 and 0.25. The first sets the position in the
    // block, the second the play record's +4, and the third only decides the sign of the step.
    random_words::answers = {0x89ABCDEF, 0x00400000, 0xFFC00000};
    wr16(kGp - 0x6032, 9);
    wr16(kGp - 0x6030, 9);
    wr16(kGp - 0x601C, 9);
    const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                   [](EeContext& c) {
                                                     random_words::next = 0;
                                                     c.gpr[a0].lo = kSide0;
                                                     c.gpr[a1].lo = kPlay;
                                                   }),
                               .writes = {{kSide0, 0x528}, {kPlay, 0x18}, {kMotionSet, 0x13},
                                          {kGp - 0x6032, 4}, {kGp - 0x601C, 2}}};
    const harness::Outcome o = harness::checked_run(0x3E9C58, setup);
    std::vector<u32> calls;
    if (k.row == 15 || k.row == 33) calls = {0x35C850, 0x368168};
    calls.insert(calls.end(), {kRandom, kRandom, kRandom, 0x3E1BC8});
    ASSERT_EQ(targets_of(o), calls);
    if (k.row == 15 || k.row == 33) {
      EXPECT_EQ(o.calls[0].a[0], kSide0);
      EXPECT_EQ(o.calls[0].a[1], 1u);
    }
    // The block.
    const u32 t = static_cast<u32>(fpu_cvt_w(fpu_mul(fpu_mul(u_of(0x89ABCDEF), bits(8.0f)), bits(16.0f))));
    EXPECT_EQ(rd32(kSide0 + 0x04), t);
    EXPECT_EQ(rd32(kSide0 + 0x51C), t);
    EXPECT_EQ(rd32(kSide0 + 0x524), static_cast<u32>(-11000));
    EXPECT_EQ(rd32(kSide0 + 0x0C), static_cast<u32>(-11000));
    EXPECT_EQ(rd32(kSide0 + 0x08), 0u);
    EXPECT_EQ(rd32(kSide0 + 0x520), 0u);
    for (const u32 h : {0x18u, 0x1Au, 0x1Cu, 0x3Cu}) EXPECT_EQ(rd16(kSide0 + h), 0u) << h;
    EXPECT_EQ(rd16(kSide0 + 0x1E), 0x6666u);
    EXPECT_EQ(rd32(kSide0 + 0x10), 0x66666666u);
    // The play record.
    u32 f20 = fpu_cvt_s(k.field);
    // The part above 400 counts only a quarter here: 600 becomes 200 * 0.25 + 400 = 450, while 350
    // passes unchanged.
    if (k.field > 400) f20 = fpu_add(fpu_mul(fpu_sub(f20, bits(400.0f)), bits(0.25f)), bits(400.0f));
    const u32 u2 = u_of(0x00400000);
    EXPECT_EQ(rd16(kPlay), 0u);
    EXPECT_EQ(rd16(kPlay + 2), 0xDDDDu);
    EXPECT_EQ(rd32(kPlay + 4), fpu_add(u2, u2));
    // Sub-rows 16 and 19 use the factor 1.5, the others 0.75. This depends on the sub-row alone
    // and not on the row.
    const u32 g = k.sub == 16 || k.sub == 19 ? bits(1.5f) : bits(0.75f);
    // The division helper writes its quotient into a register of a context, so a throwaway one is
    // used to get at the value.
    EeContext scratch{};
    fpu_div(scratch, 0, fpu_mul(f20, g), bits(200.0f));
    // With 450 and 0.75 the step is 337.5 / 200 + 2 = 3.6875. The third draw is above zero here,
    // so the sign is turned and -3.6875 is stored.
    u32 step = fpu_add(scratch.fpr[0], bits(2.0f));
    if ((u_of(0xFFC00000) >> 31) == 0 && (u_of(0xFFC00000) & 0x7F800000) != 0) step ^= 0x80000000u;
    EXPECT_EQ(rd32(kPlay + 8), step);
    EXPECT_EQ(rd32(kPlay + 0xC), 0u);
    const u32 h = fpu_add(f20, bits(180.0f));
    fpu_div(scratch, 0, fpu_add(h, h), bits(340.0f));
    EXPECT_EQ(rd32(kPlay + 0x10), scratch.fpr[0]);
    // The field itself is stored here, without the reduction above 400, so 600 stays 600.
    EXPECT_EQ(rd32(kPlay + 0x14), fpu_cvt_s(k.field));
    // The MotionSet.
    const u32 x = k.fourth != 0 ? 2 : 0;
    const u8 ids_k[] = {0, 1, 2, 3, static_cast<u8>(0x6A + x), static_cast<u8>(0x6E + x), 0};
    const u8 ids_n[] = {4, 5, 6, 7, static_cast<u8>(0x6B + x), static_cast<u8>(0x6F + x), 1};
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(*ram(kMotionSet + 0xC + i), (k.k ? ids_k : ids_n)[i]) << i;
    EXPECT_EQ(rd32(kMotionSet + 0), kSide0 + (k.k ? 0x2BB0 : 0x3E70));
    EXPECT_EQ(rd32(kMotionSet + 4), kSide0 + (k.k ? 0x30F0 : 0x43B0));
    EXPECT_EQ(rd32(kMotionSet + 8), kSide0 + (k.k ? 0x3330 : 0x45F0));
    EXPECT_EQ(*ram(kMotionSet + 0x13), 0xDD);
    EXPECT_EQ(rd16(kGp - 0x6032), 0u);
    EXPECT_EQ(rd16(kGp - 0x6030), 0u);
    EXPECT_EQ(rd16(kGp - 0x601C), 1u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    if (&k == &cases[0]) {
      EXPECT_EQ(o.cycles, 175u);
    }
  }
}

// ---- every entry of the range ----------------------------------------------------------------

using Info = kit::UnitInfo<0x3E8000>;

TEST_F(Motion, EveryEntryOfTheRangeEndsWithinItsRegions) {
  testsupport::StderrCapture quiet;  // entries past a return point end in the register dump of a miss
  // The list carries one more element in front, so the range's own entries start at index 1.
  // Numbers 115 to 198 make up the 84.
  const std::vector<u32> entries = harness::entries_in<Info>({{0x3E8FA0, 0x3EA050}});
  ASSERT_EQ(entries.size() - 1, 84u);
  EXPECT_EQ(Info::addr[entries[1]], 0x3E8FA0u);
  EXPECT_EQ(entries[1], 115u);
  EXPECT_EQ(entries.back(), 198u);
  const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                 [](EeContext& c) {
                                                   vf0_one(c);
                                                   random_words::next = 0;
                                                   // An entry in the middle of a routine finds no
                                                   // registers prepared by the code before it, so saved
                                                   // and argument registers get values that work in
                                                   // either role: a side block, or a small count.
                                                   for (const u32 r : {a0, a1, s0, s1}) c.gpr[r].lo = kSide0;
                                                   for (const u32 r : {a2, a3, s2, s3, s4, s5}) c.gpr[r].lo = 1;
                                                   // The entry being run decides the registers, because
                                                   // the loops of two routines need counts and pointers
                                                   // that fit, or they would run on or write elsewhere.
                                                   const u32 at_ = harness::sweep_address();
                                                   if (at_ >= 0x3E92E0 && at_ < 0x3E93F8) {
                                                     // The permutation of 3 at kData, its slots free.
                                                     for (u32 i = 0; i < 3; ++i) wr16(kData + 2 * i, 0xFFFF);
                                                     c.gpr[s0].lo = 0;
                                                     c.gpr[s1].lo = 3;
                                                     c.gpr[s2].lo = kData;
                                                     c.gpr[s3].lo = 0xFFFFFF;
                                                     c.fpr[20] = 0x33800000;  // 2^-24, the scale kept over the loop
                                                     c.gpr[a0].lo = at_ == 0x3E9310 ? sx(0xFFFFFFFF) : kData;
                                                     c.gpr[a1].lo = at_ == 0x3E92E0 ? 3 : 0;
                                                     c.gpr[a2].lo = 0;
                                                     c.gpr[a3].lo = 1;
                                                   }
                                                   if (at_ >= 0x3E9AE8 && at_ < 0x3E9C10) {
                                                     // One record left, every pointer at the first.
                                                     for (const u32 r : {a1, a2, a3, t0, t1, t2, t3, t4})
                                                       c.gpr[r].lo = kSideInfo;
                                                     c.gpr[a0].lo = 0;
                                                     c.gpr[v1].lo = 1;
                                                     c.gpr[t5].lo = 0;
                                                     c.gpr[t6].lo = 2;
                                                   }
                                                 }),
                             .max_dispatches = 100000,
                             .writes = {{kSide0, 0xB8A0},
                                        {0x1FC5000, 0x1400},
                                        {kGp - 0x8000, 0x8000},
                                        {kData, 0x1000}},
                             .frame = 0x90};
  // A failing entry is reported by itself and the sweep goes on, so one run shows all of them.
  for (const auto& f : harness::sweep_entries<Info>(entries, setup)) ADD_FAILURE() << f;
}

}  // namespace
