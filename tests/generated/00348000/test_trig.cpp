// The sine and cosine helpers of unit 0x348000 and the rotations built on
// them: against the host's sinf and cosf within the polynomial's error, bit
// for bit against a model of the chosen sequence under the VU0 lane rules,
// in the harness's three modes, with their charges and their stores.
//
// The error bound. With the sine's series as the coefficients, p differs
// from sin phi by at most the series' remainder |phi|^11 / 11! (5.6e-6 for
// |phi| <= pi/2 with the truncations below) plus one truncation of at most
// 2^-23 of each result along the way, counted as 12 * 2^-23 of the sum of the
// terms' magnitudes; phi itself differs from pi/2 - |angle| by what the
// prepared single loses. The root then differs from |cos phi| by at most
// min(sqrt(d), d / |cos phi|) with d the error of 1 - p^2. A rotation built
// from three such pairs differs from the host's in each element by at most the
// sum over its axes of sqrt(2 (e_p^2 + e_root^2)), and its rows are
// orthonormal within twice that plus its square.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "generated/helpers/fpu.h"
#include "tests/generated/00348000/unit348_test.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit348_test;

constexpr u32 kAngles = kV1;  // a1 of the rotations from three angles
constexpr double kHalfPiD = 1.57079632679489661923;
constexpr double kPiD = 3.14159265358979323846;
// Coefficients a helper must not read: the other helper's quadword.
const Row kDecoy = {f(1.0f), f(2.0f), f(3.0f), f(4.0f)};

double as_double(u32 bits) { return static_cast<double>(std::bit_cast<float>(bits)); }

// ---- the error bound ----------------------------------------------------------------

double poly_bound(double phi) {
  const double a = std::fabs(phi);
  double fact = 1;
  for (int i = 2; i <= 11; ++i) fact *= i;
  double terms = a;
  const double k[4] = {1.0 / 6, 1.0 / 120, 1.0 / 5040, 1.0 / 362880};
  for (int i = 0; i < 4; ++i) terms += k[i] * std::pow(a, 3 + 2 * i);
  return std::pow(a, 11) / fact + std::ldexp(12 * terms, -23);
}

// The bounds of a helper's two results against the host's cosine and sine
// of the angle, for the phi the rotations hand it.
struct Bounds {
  double cosine, sine;
};
Bounds bounds(float angle, u32 phi) {
  const double ref = kHalfPiD - std::fabs(static_cast<double>(angle));
  const double host_c = std::cos(angle), host_s = std::sin(angle);
  const double e = poly_bound(as_double(phi)) + std::fabs(as_double(phi) - ref) + std::ldexp(1.0, -24);
  const double d = e * (2 * std::fabs(host_c) + e) + std::ldexp(1.0, -21);
  const double root = std::min(std::sqrt(d), std::fabs(host_s) > 0 ? d / std::fabs(host_s) : 1e30);
  return {e, root + std::ldexp(1.0, -22)};
}

// Angles in [-4 pi, 4 pi]: the sign test's edges (the zeros, a denormal, the
// smallest steps), quarter and half turns and their neighbours, and beyond a
// half turn, where the helpers, which are handed pi/2 - |angle| and give the
// sine the angle's sign, no longer follow the host (no range reduction is
// described): those are compared with the model only.
const u32 kAngleTable[] = {
    f(0.0f),       0x80000000u,     0x80000001u,    f(1e-7f),      f(-1e-7f),     f(1e-3f),      f(0.3f),
    f(-0.3f),      f(0.7853982f),   f(1.0f),        f(-1.0f),      f(1.5f),       kHalfPi,       kHalfPi | 0x80000000u,
    f(1.5717964f), f(-1.5697963f),  f(2.0f),        f(-2.5f),      f(3.0f),       f(3.1414926f), f(-3.1414926f),
    f(3.1415927f), f(-3.1415927f),  f(3.5f),        f(-4.0f),      f(6.2831855f), f(-6.2831855f), f(9.5f),
    f(-10.0f),     f(12.566371f),   f(-12.566371f),
};
bool host_comparable(u32 angle) { return std::fabs(as_double(angle)) <= kPiD + 1e-6; }

// ---- the helpers ----------------------------------------------------------------------------

struct Helper {
  const char* name;
  u32 start;
  u32 own, other;    // coefficient quadwords
  bool phi_in_vf6;   // 0x34AAF0 takes phi in VF6.x, 0x349CF8 in $f12
  u64 keep, negate;  // cycles with a3 = 0 and a3 != 0 (placed layout)
};
const Helper kHelpers[] = {
    {"0x349CF8", 0x349CF8, kCoefficients1, kCoefficients2, false, 26, 27},
    {"0x34AAF0", 0x34AAF0, kCoefficients2, kCoefficients1, true, 23, 24},
};

constexpr u32 kMarkZ = 0x12345678, kMarkW = 0x9ABCDEF0;
u32 vf_mark(u32 r, u32 lane) { return 0x40000000u | (r << 8) | lane; }

harness::Outcome run_helper(const Helper& h, u32 phi, u64 a3_value, const Row& coefficients) {
  return harness::checked_run(h.start, setup({}, from_marked(kSp, kGp, [&](EeContext& c) {
    put_row(h.own, coefficients);
    put_row(h.other, kDecoy);
    for (u32 r = 1; r < 32; ++r)
      for (u32 l = 0; l < 4; ++l) c.vu0.vf[r][l] = vf_mark(r, l);
    for (u32 l = 0; l < 4; ++l) c.vu0.acc[l] = vf_mark(0, l);
    c.vu0.vf[4][2] = kMarkZ, c.vu0.vf[4][3] = kMarkW;
    // Each helper gets phi where it reads it, and a wrong value elsewhere.
    c.fpr[12] = h.phi_in_vf6 ? 0x7F7FFFFFu : phi;
    if (h.phi_in_vf6) c.vu0.vf[6][0] = phi;
    c.gpr[a3].lo = a3_value;
  })));
}

TEST_F(Unit348, SineHelpersFollowTheHostWithinTheSeriesBoundAndTheModelExactly) {
  for (const Helper& h : kHelpers) {
    for (u32 angle : kAngleTable) {
      const float theta = std::bit_cast<float>(angle);
      const u32 phi = prepared(kHalfPi, angle);
      const bool negative = below_zero(angle);
      SCOPED_TRACE(std::string(h.name) + " angle " + std::to_string(theta));
      const harness::Outcome o = run_helper(h, phi, negative ? 1 : 0, kTaylor);
      const SinCos want = sine_model(kTaylor, phi, negative);
      const u32(&v4)[4] = o.ctx.vu0.vf[4];
      EXPECT_EQ(v4[0], want.s) << "the sine, bit for bit";
      EXPECT_EQ(v4[1], want.c) << "the cosine, bit for bit";
      EXPECT_EQ(v4[2], kMarkZ);
      EXPECT_EQ(v4[3], kMarkW);
      if (host_comparable(angle)) {
        const Bounds b = bounds(theta, phi);
        EXPECT_NEAR(as_double(v4[1]), std::cos(theta), b.cosine);
        EXPECT_NEAR(as_double(v4[0]), std::sin(theta), b.sine);
      }
      // Only t0 among the general registers; VF4-VF9 and Q among the VU0
      // ones, so what the rotations keep in VF10 and up survives.
      EXPECT_TRUE(harness::registers_kept(o.ctx, {t0, a3, sp, gp, ra}));
      for (u32 r = 10; r < 32; ++r)
        for (u32 l = 0; l < 4; ++l) EXPECT_EQ(o.ctx.vu0.vf[r][l], vf_mark(r, l)) << "VF" << r;
      for (u32 l = 0; l < 4; ++l) EXPECT_EQ(o.ctx.vu0.acc[l], vf_mark(0, l)) << "ACC";
      if (h.phi_in_vf6) {
        for (u32 l = 0; l < 4; ++l) EXPECT_EQ(o.ctx.vu0.vf[5][l], 0u) << "VF5 cleared for the caller";
      }
      EXPECT_EQ(o.cycles, negative ? h.negate : h.keep);
    }
  }
}

TEST_F(Unit348, SineHelpersReadTheirOwnCoefficientsInOrderAndNegateForAnyA3) {
  // Coefficients other than the series' and in no symmetric order: a helper
  // that read the other quadword, or its fields in another order, differs.
  const Row k = {f(3e-6f), f(-2.1e-4f), f(8.7e-3f), f(-0.17f)};
  const u32 phi = f(1.2345f);
  const struct {
    const char* name;
    u64 a3;
    bool negate;
  } signs[] = {{"a3 = 0", 0, false}, {"a3 = 1", 1, true}, {"a3 high bits only", 0x100000000ull, true},
               {"a3 sign bit", 0x8000000000000000ull, true}};
  for (const Helper& h : kHelpers) {
    for (const auto& s : signs) {
      SCOPED_TRACE(std::string(h.name) + " " + s.name);
      const harness::Outcome o = run_helper(h, phi, s.a3, k);
      const SinCos want = sine_model(k, phi, s.negate);
      EXPECT_EQ(o.ctx.vu0.vf[4][0], want.s);
      EXPECT_EQ(o.ctx.vu0.vf[4][1], want.c);
      EXPECT_EQ(o.ctx.gpr[a3].lo, s.a3);
      EXPECT_EQ(o.cycles, s.negate ? h.negate : h.keep);
    }
  }
  // The model itself against the host: p of the series at 1.2345 is the sine
  // within the bound, the root the cosine.
  const SinCos t = sine_model(kTaylor, phi, false);
  EXPECT_NEAR(as_double(t.c), std::sin(1.2345), poly_bound(1.2345));
  EXPECT_NEAR(as_double(t.s), std::cos(1.2345), 1e-5);
}

// ---- the rotations from three angles ------------------------------------------------------

struct Rotation {
  const char* name;
  u32 start;
  const int (&offsets)[3];  // K of the x, y and z angles
  const int (&order)[3];    // the axes in the order composed
  bool sets_w;              // 1.0 into a0+0x3C
};
const Rotation kRotations[] = {
    {"0x349D70 x y z", 0x349D70, kOffsetsXyz, kOrderXyz, true},
    {"0x349EE0 z y x", 0x349EE0, kOffsetsZyx, kOrderZyx, false},
};

// What a rotation may write: rows 0-2, and the w of row 3 for 0x349D70.
std::vector<Span> rotation_writes(const Rotation& r) {
  std::vector<Span> w = rows012_at(kD);
  if (r.sets_w) w.push_back({kD + 0x3C, 4});
  return w;
}

// Row 3 and what lies around the matrix, distinct so a stray store shows.
constexpr u32 kRow3[4] = {0x33333330, 0x33333331, 0x33333332, 0x33333333};

harness::Setup rotation_setup(const Rotation& r, const std::array<u32, 3>& angles, const std::array<u32, 6>& ks) {
  return setup(rotation_writes(r), from_marked(kSp, kGp, [=](EeContext& c) {
                 put_row(kCoefficients1, kTaylor);
                 put_row(kCoefficients2, kDecoy);
                 for (u32 i = 0; i < 6; ++i) wr32(kGp - 0x7924 + 4 * i, ks[i]);
                 wrq(kAngles, angles[0], angles[1], angles[2], 0x7FFFFFFF);  // the fourth word is not an angle
                 for (u32 i = 0; i < 12; ++i) wr32(kD + 4 * i, 0x5A5A0000 + i);
                 wrq(kD + 0x30, kRow3[0], kRow3[1], kRow3[2], kRow3[3]);
                 c.gpr[a0].lo = kD, c.gpr[a1].lo = kAngles;
               }));
}

// The model with each angle's own K out of the six.
Rows model_rows(const Rotation& r, const std::array<u32, 3>& angles, const std::array<u32, 6>& ks) {
  std::array<u32, 3> own{};
  for (std::size_t a = 0; a < 3; ++a) own[a] = ks[static_cast<std::size_t>((r.offsets[a] + 0x7924) / 4)];
  return rotation_rows(angles, own, r.order);
}

const std::array<u32, 6> kAllHalfPi = {kHalfPi, kHalfPi, kHalfPi, kHalfPi, kHalfPi, kHalfPi};

// Triples in [-pi, pi]: zeros of both signs, quarter and half turns, the
// sign test's edges, ordinary and negative angles, each axis alone.
const std::array<float, 3> kTriples[] = {
    {0.0f, 0.0f, 0.0f},          {-0.0f, 0.0f, -0.0f},        {0.5f, -0.25f, 1.75f},
    {1.5707964f, 0.0f, 0.0f},    {0.0f, -1.5707964f, 0.0f},   {0.0f, 0.0f, 3.1415927f},
    {-3.1414926f, 2.0f, -1.0f},  {1e-7f, -1e-7f, 0.3f},       {-2.5f, 1.2f, 3.0f},
    {0.7853982f, 0.7853982f, 0.7853982f}, {-1.0f, -2.0f, -3.0f}, {2.9f, -0.6f, 1.5717964f},
};

TEST_F(Unit348, RotationsFromThreeAnglesMatchHostMatricesInTheirOrder) {
  for (const Rotation& r : kRotations) {
    for (const auto& t : kTriples) {
      const std::array<u32, 3> angles = {f(t[0]), f(t[1]), f(t[2])};
      SCOPED_TRACE(std::string(r.name) + " (" + std::to_string(t[0]) + ", " + std::to_string(t[1]) + ", " +
                   std::to_string(t[2]) + ")");
      const harness::Outcome o = harness::checked_run(r.start, rotation_setup(r, angles, kAllHalfPi));
      Rows got{};
      for (u32 i = 0; i < 3; ++i)
        for (u32 l = 0; l < 4; ++l) got[i][l] = rd32(kD + 16 * i + 4 * l);
      EXPECT_EQ(got, model_rows(r, angles, kAllHalfPi)) << "bit for bit";
      for (u32 i = 0; i < 3; ++i) EXPECT_EQ(got[i][3], 0u) << "w of row " << i;
      for (u32 l = 0; l < 3; ++l) EXPECT_EQ(rd32(kD + 0x30 + 4 * l), kRow3[l]);
      EXPECT_EQ(rd32(kD + 0x3C), r.sets_w ? 0x3F800000u : kRow3[3]);
      // Against the host within the bound, and orthonormal within it.
      double bound = std::ldexp(1.0, -20);
      for (int a = 0; a < 3; ++a) {
        const Bounds b = bounds(t[static_cast<std::size_t>(a)], prepared(kHalfPi, angles[static_cast<std::size_t>(a)]));
        bound += std::sqrt(2 * (b.cosine * b.cosine + b.sine * b.sine));
      }
      const HostRows want = host_rotation(t, r.order);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          EXPECT_NEAR(as_double(got[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]), want[i][j], bound)
              << "element " << i << j;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          double dot = 0;
          for (int l = 0; l < 3; ++l)
            dot += as_double(got[static_cast<std::size_t>(i)][static_cast<std::size_t>(l)]) *
                   as_double(got[static_cast<std::size_t>(j)][static_cast<std::size_t>(l)]);
          EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 2 * bound + bound * bound) << "rows " << i << " and " << j;
        }
      // The frame is gone and the saved registers are back.
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {t0, a0, a1, a3, sp, gp, ra}));
    }
  }
}

TEST_F(Unit348, RotationsTakeEachAngleWithItsOwnOffset) {
  // Six different K, each near pi/2: an angle combined with another's K, or
  // a rotation reading the other's three, gives other bits.
  const std::array<u32, 6> ks = {kHalfPi, f(1.25f), f(1.875f), f(1.125f), f(1.75f), f(1.375f)};
  const std::array<u32, 3> angles = {f(0.4f), f(-0.9f), f(0.2f)};
  for (const Rotation& r : kRotations) {
    SCOPED_TRACE(r.name);
    harness::checked_run(r.start, rotation_setup(r, angles, ks));
    Rows got{};
    for (u32 i = 0; i < 3; ++i)
      for (u32 l = 0; l < 4; ++l) got[i][l] = rd32(kD + 16 * i + 4 * l);
    EXPECT_EQ(got, model_rows(r, angles, ks));
  }
}

TEST_F(Unit348, RotationsChargeTheirBlocksAndTheHelpers) {
  // The rotation's own blocks: 21 words an angle not negative, 23 a negative
  // one, 23 after the last call; each call of 0x349CF8 26 or 27 more.
  const struct {
    const char* name;
    std::array<float, 3> angles;
    u64 own, total;
  } cases[] = {
      {"none negative", {0.5f, 0.0f, 1.75f}, 3 * 21 + 23, 3 * 21 + 23 + 3 * 26},
      {"one negative", {0.5f, -0.25f, 1.75f}, 2 * 21 + 23 + 23, 2 * 21 + 23 + 23 + 2 * 26 + 27},
      {"all negative", {-0.5f, -0.25f, -1.75f}, 3 * 23 + 23, 3 * 23 + 23 + 3 * 27},
  };
  for (const Rotation& r : kRotations) {
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(r.name) + " " + k.name);
      const std::array<u32, 3> angles = {f(k.angles[0]), f(k.angles[1]), f(k.angles[2])};
      const harness::Setup s = rotation_setup(r, angles, kAllHalfPi);
      const harness::Outcome o = harness::checked_run(r.start, s);
      EXPECT_EQ(o.cycles, k.total);
      EXPECT_EQ(harness::own_cycles(r.start, r.start, r.start + 0x170, s).own, k.own);
    }
  }
}

// ---- the single-axis rotations over the second helper ----------------------------------

struct Turn {
  const char* name;
  u32 start, ret;
  int axis;
};
const Turn kTurns[] = {
    {"about Z", 0x34AB68, 0x34ABA0, 2},
    {"about X", 0x34AC10, 0x34AC48, 0},
    {"about Y", 0x34ACB8, 0x34ACF0, 1},
};

const Q4 kSource[4] = {qf(1, 2, 3, 1), qf(-4, 5, 6, 0.5f), qf(7, -8, 9, 2), qf(10, 11, -12, 1)};

// Source rows times the axis rotation by the angle, on the host; w kept.
std::array<std::array<double, 4>, 4> host_turned(const std::array<std::array<double, 4>, 4>& m, int axis,
                                                 float angle) {
  const HostRows r = host_axis(axis, angle);
  std::array<std::array<double, 4>, 4> o{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) o[i][j] += m[i][k] * r[k][j];
    o[i][3] = m[i][3];
  }
  return o;
}
std::array<std::array<double, 4>, 4> host_source() {
  std::array<std::array<double, 4>, 4> m{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = as_double(kSource[i].v[j]);
  return m;
}
// The longest source row (x, y, z), which scales a rotation's error, and what
// the truncating products may add on rows of that size.
constexpr double kSourceRow = 20.0, kProductSlack = 2e-5;

TEST_F(Unit348, SingleAxisRotationsTurnBySineAndCosineOfTheirAngle) {
  const float angles[] = {0.0f, -0.0f, 0.3f, -0.3f, 1.5707964f, -2.0f, 3.1415927f, -3.1414926f};
  for (const Turn& t : kTurns) {
    for (float angle : angles) {
      SCOPED_TRACE(std::string(t.name) + " " + std::to_string(angle));
      harness::Outcome o;
      {
        const first_at::Watch back(t.ret);
        o = checked(t.start, matrix_at(kD), [&](EeContext& c) {
          put_row(kCoefficients2, kTaylor);
          put_row(kCoefficients1, kDecoy);
          put_matrix(kA, kSource);
          c.fpr[12] = f(angle);
          c.gpr[a0].lo = kD, c.gpr[a1].lo = kA;
        });
      }
      // The helper's pair where the rotation goes on, bit for bit.
      ASSERT_TRUE(first_at::seen());
      const SinCos want = sine_model(kTaylor, prepared(kHalfPi, f(angle)), below_zero(f(angle)));
      EXPECT_EQ(first_at::ctx().vu0.vf[4][0], want.s);
      EXPECT_EQ(first_at::ctx().vu0.vf[4][1], want.c);
      // The turned rows against the host.
      const Bounds b = bounds(angle, prepared(kHalfPi, f(angle)));
      const double bound = kSourceRow * std::sqrt(2 * (b.cosine * b.cosine + b.sine * b.sine)) + kProductSlack;
      const auto host = host_turned(host_source(), t.axis, angle);
      for (u32 i = 0; i < 4; ++i)
        for (u32 j = 0; j < 4; ++j) EXPECT_NEAR(as_double(rd32(kD + 16 * i + 4 * j)), host[i][j], bound) << i << j;
    }
  }
}

TEST_F(Unit348, ThreeAnglesTurnAboutZThenYThenX) {
  const float z = 1.75f, y = -0.25f, x = 0.5f;
  checked(0x34AD60, matrix_at(kD), [&](EeContext& c) {
    put_row(kCoefficients2, kTaylor);
    put_matrix(kA, kSource);
    wrf(kAngles, x, y, z, 9.0f);
    c.gpr[a0].lo = kD, c.gpr[a1].lo = kA, c.gpr[a2].lo = kAngles;
  });
  double bound = 3 * kProductSlack;
  for (float a : {x, y, z}) {
    const Bounds b = bounds(a, prepared(kHalfPi, f(a)));
    bound += kSourceRow * std::sqrt(2 * (b.cosine * b.cosine + b.sine * b.sine));
  }
  const auto host = host_turned(host_turned(host_turned(host_source(), 2, z), 1, y), 0, x);
  for (u32 i = 0; i < 4; ++i)
    for (u32 j = 0; j < 4; ++j) EXPECT_NEAR(as_double(rd32(kD + 16 * i + 4 * j)), host[i][j], bound) << i << j;
}

}  // namespace
