#pragma once
// What the tests of units 0x3D4000 and 0x3D8000 share: the run's sp and gp,
// floats in guest memory, the console's strict compare on the host, and a
// fixture that registers the units a test names and clears the run state.
#include <cmath>
#include <cstring>

#include "generated/helpers/fpu.h"
#include "tests/generated/common/host_float.h"
#include "tests/generated/common/tables_run.h"
#include "tests/generated/common/unit_test.h"

namespace services_test {

using namespace unit_test;
using host_float::bits;
using host_float::value;

inline constexpr u32 kSp = 0x1F0000, kGp = 0x300000;

inline float rdf(u32 a) { return value(rd32(a)); }
inline void wrf(u32 a, float f) { wr32(a, bits(f)); }

// The pattern one place above or below f.
inline u32 up(float f) { return bits(std::nextafter(f, INFINITY)); }
inline u32 down(float f) { return bits(std::nextafter(f, -INFINITY)); }

// C.LT.S on the host: an exponent-0 pattern is a zero of its sign, and the
// zeros are equal.
inline float console_value(u32 p) { return value((p & 0x7F800000u) == 0 ? p & 0x80000000u : p); }
inline bool lt(u32 a, u32 b) { return console_value(a) < console_value(b); }

// The units a test names registered, the run state cleared.
using u13_tables::Fixture;

}  // namespace services_test
