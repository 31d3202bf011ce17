#pragma once
// What the tests of unit 0x348000 share: quadword access, the fixture
// blocks and their set-up and the fixture with the unit registered.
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
#include "tests/generated/common/first_at.h"
#include "tests/generated/common/rotation_model.h"
#include "tests/generated/common/unit_test.h"
#include "vif/vif.h"
#include "vu/vu_regs.h"

namespace unit348_test {

using namespace unit_test;
using harness::Span;
using U = kit::UnitInfo<0x348000>;
using namespace rotation_model;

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

}  // namespace unit348_test
