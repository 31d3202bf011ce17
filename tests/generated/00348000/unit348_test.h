#pragma once
// What the tests of unit 0x348000 share: quadword access, the fixture
// blocks and their set-up, the fixture with the unit registered, and the
// models of the sine helpers and the axis rotations under the VU0 lane rules.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

#include "generated/helpers/fpu.h"
#include "generated/units/00348000/e_00348000.h"
#include "runtime/memory.h"
#include "tests/generated/common/unit_test.h"
#include "vif/vif.h"
#include "vu/vu_regs.h"

namespace unit348_test {

using namespace unit_test;
using harness::Span;
using U = kit::UnitInfo<0x348000>;

inline u32 f(float x) { return std::bit_cast<u32>(x); }

inline void wrq(u32 a, u32 x, u32 y, u32 z, u32 w) {
  wr32(a, x), wr32(a + 4, y), wr32(a + 8, z), wr32(a + 12, w);
}
inline void wrf(u32 a, float x, float y, float z, float w) { wrq(a, f(x), f(y), f(z), f(w)); }
struct Q4 {
  u32 v[4];
  bool operator==(const Q4&) const = default;
};
inline Q4 rdq(u32 a) { return {{rd32(a), rd32(a + 4), rd32(a + 8), rd32(a + 12)}}; }
inline Q4 qf(float x, float y, float z, float w) { return {{f(x), f(y), f(z), f(w)}}; }
inline std::ostream& operator<<(std::ostream& o, const Q4& q) {
  char b[64];
  std::snprintf(b, sizeof b, "(%08X %08X %08X %08X)", q.v[0], q.v[1], q.v[2], q.v[3]);
  return o << b;
}

// Fixture addresses: matrices A, B, the destination, vectors.
inline constexpr u32 kA = 0x100000, kB = 0x100040, kD = 0x100080, kV1 = 0x100100, kV2 = 0x100110, kVD = 0x100120;
inline constexpr u32 kGp = 0x500000, kSp = 0x1F0000;

// ---- what the routines may write: their destination a0 ------------------------------

// A quadword store writes the aligned quadword its address lies in.
inline std::vector<Span> vectors_at(u32 a, u32 n) { return {{a & ~15u, 16 * n}}; }
inline std::vector<Span> vector_at(u32 a) { return vectors_at(a, 1); }
inline std::vector<Span> matrix_at(u32 a) { return vectors_at(a, 4); }
inline std::vector<Span> rows012_at(u32 a) { return vectors_at(a, 3); }

// The fixture blocks: matrices and vectors, the gp constants and the
// coefficients at 0x4F5700, the stack, and the coefficients at 0x46B040.
inline void clear_fixtures() {
  std::memset(ps2::ee_ram + 0x100000, 0, 0x10000);
  std::memset(ps2::ee_ram + 0x4F0000, 0, 0x10000);
  std::memset(ps2::ee_ram + 0x1E0000, 0, 0x20000);
  std::memset(ps2::ee_ram + 0x46B000, 0, 0x100);
  vif_reset();
}

inline std::vector<harness::Region> regions() {
  return {{ps2::ee_ram + 0x100000, 0x10000},
          {ps2::ee_ram + 0x4F0000, 0x10000},
          {ps2::ee_ram + 0x1E0000, 0x20000},
          {ps2::ee_ram + 0x46B000, 0x100}};
}

// A run of a routine that may write `writes` (besides its stack).
inline harness::Setup setup(std::vector<Span> writes, std::function<void(EeContext&)> init) {
  harness::Setup s = harness::chained(
      [](EeContext& c) {
        clear_fixtures();
        c.gpr[gp].lo = kGp;
        c.gpr[sp].lo = kSp;
        c.vu0.vf[0][3] = 0x3F800000;
      },
      std::move(init), regions());
  s.writes = std::move(writes);
  return s;
}

// VU0 state as a routine starts: VF0 and nothing else.
inline VuRegs fresh_vu() {
  VuRegs r{};
  r.vf[0][3] = 0x3F800000;
  return r;
}

inline Q4 vf(const VuRegs& r, u32 n) { return {{r.vf[n][0], r.vf[n][1], r.vf[n][2], r.vf[n][3]}}; }

inline void put_matrix(u32 a, const Q4 (&m)[4]) {
  for (u32 i = 0; i < 4; ++i) wrq(a + 16 * i, m[i].v[0], m[i].v[1], m[i].v[2], m[i].v[3]);
}

class Unit348 : public UnitTest<0x348000, 0x404000> {
 protected:
  static harness::Outcome plain(u32 start, std::vector<Span> writes, std::function<void(EeContext&)> init) {
    return harness::run(start, harness::Mode::plain, setup(std::move(writes), std::move(init)));
  }
  // Runs in all three modes first, then returns the plain outcome.
  static harness::Outcome checked(u32 start, std::vector<Span> writes, std::function<void(EeContext&)> init) {
    return harness::checked_run(start, setup(std::move(writes), std::move(init)));
  }
};

// ---- the sine helpers' data and models -----------------------------------------------

// Game data the tests place: the coefficient quadwords (x, y, z, w) of the
// two helpers and the offsets K of the rotations from three angles.
inline constexpr u32 kCoefficients1 = 0x46B040, kCoefficients2 = 0x4F5700;
inline constexpr u32 kHalfPi = 0x3FC90FDB;  // pi/2 as a single
// The sine's odd series from phi^9 down to phi^3.
inline const Q4 kTaylor = {{f(1.0f / 362880), f(-1.0f / 5040), f(1.0f / 120), f(-1.0f / 6)}};
inline constexpr i32 kOffsetsXyz[3] = {-0x7924, -0x7920, -0x791C};  // 0x349D70
inline constexpr i32 kOffsetsZyx[3] = {-0x7918, -0x7914, -0x7910};  // 0x349EE0, for x, y, z

inline void put_coefficients(u32 a, const Q4& k) { wrq(a, k.v[0], k.v[1], k.v[2], k.v[3]); }

// What a helper leaves in VF4: x = the root of 1 - p^2, negated when asked,
// y = p.
struct SinCos {
  u32 s, c;
};

// The helpers' sequence, lane by lane under the VU0 rules (the COP1 routines
// every VU0 lane goes through): each term the coefficient times phi, then
// times phi^2 as often as its power needs, added to phi in the order w, z,
// y, x; the root of 1 - p^2 moved into x by an add to zero, negated by a
// subtraction from zero.
inline SinCos sine_model(const Q4& k, u32 phi, bool negate) {
  const u32 phi2 = fpu_mul(phi, phi);
  u32 t[4];
  for (int i = 0; i < 4; ++i) t[i] = fpu_mul(k.v[i], phi);
  for (int n = 0; n < 4; ++n)
    for (int i = 0; i < 4 - n; ++i) t[i] = fpu_mul(t[i], phi2);
  const u32 p = fpu_add(fpu_add(fpu_add(fpu_add(phi, t[3]), t[2]), t[1]), t[0]);
  u32 root = fpu_add(0, fpu_sqrt(fpu_sub(0x3F800000, fpu_mul(p, p))));
  if (negate) root = fpu_sub(0, root);
  return {root, fpu_add(0, p)};
}

// The prepared angle of a rotation: K - angle, or K + angle when the angle
// is below 0.0 (a negative zero is not), as the FPU computes them.
inline bool below_zero(u32 angle) { return (angle & 0x80000000u) && (angle & 0x7F800000u); }
inline u32 prepared(u32 k, u32 angle) { return below_zero(angle) ? fpu_add(k, angle) : fpu_sub(k, angle); }

// ---- the rotations' model ---------------------------------------------------------------

using Row = std::array<u32, 4>;
using Rows = std::array<Row, 3>;

// A row cleared by VSUB of VF0 from itself, and the unit rows VMR32 makes.
inline Row zero_row() { return {fpu_sub(0, 0), fpu_sub(0, 0), fpu_sub(0, 0), fpu_sub(0x3F800000, 0x3F800000)}; }
inline Row unit_row(int i) {
  Row r{0, 0, 0, 0};
  r[static_cast<std::size_t>(i)] = 0x3F800000;
  return r;
}

// The axis rotation for row vectors from the helper's (s, c): the two rows
// that are not unit rows are added to or subtracted from cleared ones.
inline Rows axis_rows(int axis, const SinCos& sc) {
  Row a = zero_row(), b = zero_row();
  auto add = [](Row& r, int lane, u32 v) { r[static_cast<std::size_t>(lane)] = fpu_add(r[static_cast<std::size_t>(lane)], v); };
  auto sub = [](Row& r, int lane, u32 v) { r[static_cast<std::size_t>(lane)] = fpu_sub(r[static_cast<std::size_t>(lane)], v); };
  switch (axis) {
    case 0:  // (1, 0, 0), (0, c, s), (0, -s, c)
      add(a, 1, sc.c), add(a, 2, sc.s), sub(b, 1, sc.s), add(b, 2, sc.c);
      return {unit_row(0), a, b};
    case 1:  // (c, 0, -s), (0, 1, 0), (s, 0, c)
      add(a, 0, sc.c), sub(a, 2, sc.s), add(b, 0, sc.s), add(b, 2, sc.c);
      return {a, unit_row(1), b};
    default:  // (c, s, 0), (-s, c, 0), (0, 0, 1)
      add(a, 0, sc.c), add(a, 1, sc.s), sub(b, 0, sc.s), add(b, 1, sc.c);
      return {a, b, unit_row(2)};
  }
}

// Row by row: x b0 + y b1 + z b2 of each row of a (VMULAx, VMADDAy, VMADDz on
// x, y and z), w left 0.
inline Rows product(const Rows& a, const Rows& b) {
  Rows out{};
  for (std::size_t i = 0; i < 3; ++i) {
    out[i] = zero_row();
    for (std::size_t l = 0; l < 3; ++l)
      out[i][l] = fpu_add(fpu_add(fpu_mul(b[0][l], a[i][0]), fpu_mul(b[1][l], a[i][1])), fpu_mul(b[2][l], a[i][2]));
  }
  return out;
}

// The first state a run reaches at a label, through the harness's probes.
struct FirstAt {
  static inline u32 label = 0;
  static inline bool seen = false;
  static inline EeContext ctx{};
  static inline void (*previous)(EeContext&, u32) = nullptr;
  static void probe(EeContext& c, u32 a) {
    if (a == label && !seen) seen = true, ctx = c;
    previous(c, a);
  }
  // Watches `at` until the guard goes.
  struct Watch {
    explicit Watch(u32 at) {
      label = at, seen = false, previous = kit::probe_hook;
      kit::probe_hook = &probe;
    }
    ~Watch() { kit::probe_hook = previous; }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
  };
};

}  // namespace unit348_test
