#pragma once
// What the tests of the soft double routines share: the unpacked record as
// guest memory holds it, the fixture regions, and a model of the unpack and
// pack rules for the cases the host's arithmetic cannot settle.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace soft_double_test {

using namespace unit_test;

constexpr u32 kNanRecord = 0x1FCDEC8;
constexpr u64 kOne = 0x3FF0000000000000, kInf = 0x7FF0000000000000, kSign = 0x8000000000000000;
constexpr u64 kBit60 = u64{1} << 60, kBit61 = u64{1} << 61;
// The quiet NaN the tests put in the library's NaN record.
constexpr u64 kRecordNanFraction = 0x00000DEC80000123;

inline u64 bits(double d) { return std::bit_cast<u64>(d); }
inline double dbl(u64 b) { return std::bit_cast<double>(b); }

inline std::string hex64(u64 v) {
  char b[24];
  std::snprintf(b, sizeof b, "0x%016llX", static_cast<unsigned long long>(v));
  return b;
}

// GuestUnpackedDouble: class, sign, exponent words, the fraction at +16.
inline constexpr u32 kRecBytes = 24;
struct Rec {
  u32 cls = 0, sign = 0;
  i32 exp = 0;
  u64 frac = 0;
  bool operator==(const Rec&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Rec& r) {
  return o << "{class " << r.cls << ", sign " << r.sign << ", exp " << r.exp << ", fraction " << hex64(r.frac) << "}";
}

inline void put_rec(u32 a, const Rec& r) {
  wr32(a, r.cls);
  wr32(a + 4, r.sign);
  wr32(a + 8, static_cast<u32>(r.exp));
  wr64(a + 16, r.frac);
}
inline Rec get_rec(u32 a) { return {rd32(a), rd32(a + 4), static_cast<i32>(rd32(a + 8)), rd64(a + 16)}; }

// Records and doubles at 0x100000, the stack below 0x200000, the NaN records.
inline void clear_fixtures() {
  std::memset(ram(0x100000), 0, 0x1000);
  std::memset(ram(0x1E0000), 0, 0x20000);
  std::memset(ram(0x1FCD000), 0, 0x2000);
}
inline std::vector<harness::Region> regions() {
  return {{ram(0x100000), 0x1000}, {ram(0x1E0000), 0x20000}, {ram(0x1FCD000), 0x2000}};
}

// ---- a model of the record rules -----------------------------------------------------

inline Rec m_unpack(u64 x, Rec r = {}) {
  r.sign = static_cast<u32>(x >> 63);
  const u32 e = static_cast<u32>(x >> 52) & 0x7FF;
  const u64 f = x & 0xFFFFFFFFFFFFF;
  if (e == 0) {
    r.cls = 2;
  } else if (e == 0x7FF) {
    r.cls = f == 0 ? 4 : ((f >> 51) & 1);
    if (f != 0) r.frac = f;
  } else {
    r.cls = 3, r.exp = static_cast<i32>(e) - 1023, r.frac = (f << 8) | kBit60;
  }
  return r;
}

inline u64 m_pack(const Rec& r) {
  u64 e = 0, f = 0;
  if (r.cls < 2) {
    e = 0x7FF, f = r.frac | (u64{1} << 51);
  } else if (r.cls == 4) {
    e = 0x7FF;
  } else if (r.cls != 2 && r.frac != 0) {
    if (r.exp < -1022) {
      const i64 shift = -1022 - static_cast<i64>(r.exp);
      f = shift > 56 ? 0 : (r.frac >> shift) >> 8;
    } else if (r.exp > 1023) {
      e = 0x7FF;
    } else {
      e = static_cast<u64>(r.exp + 1023);
      u64 s = r.frac + ((r.frac & 0xFF) == 0x80 ? (r.frac & 0x100) >> 1 : 0x7F);
      if (s >= kBit61) s >>= 1, ++e;
      f = s >> 8;
    }
  }
  return (u64{r.sign & 1} << 63) | ((e & 0x7FF) << 52) | (f & 0xFFFFFFFFFFFFF);
}

}  // namespace soft_double_test
