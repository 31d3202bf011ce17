#pragma once
// What the tests of the trailing re-aim of unit 0x34C000 share: its
// addresses, a trail case and its fixtures (the figure, the trail
// parameters and tables, the group vector's length).
#include <cstring>
#include <vector>

#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"

namespace trail_fixture {

using namespace unit_test;

inline constexpr u32 kTrail = 0x34C508, kTrailEnd = 0x34CA70;
inline constexpr u32 kRotation = 0x398690, kProduct = 0x39A670;  // the rotation of three angles, the product
inline constexpr u32 kAngle = 0x39C0E0, kRoot = 0x39BD68, kStatusBit = 0x3A9698;
inline constexpr u32 kUnitVector = 0x39BDF0, kApply = 0x39B600;  // u of q; current x a vector
inline constexpr u32 kMt = 0x39B800;  // Mt of R1
inline constexpr u32 kGp = u12_unit::kGp;
inline constexpr u32 kFigure = 0x884EE0, kF = 1, kGroup = 1, kSp = 0x1F0000, kFrame = kSp - 0x180;
inline constexpr u32 kParams = 0x101000, kBase = 0x101100;
inline constexpr u32 kTriples = 0x1FAB5E0, kPoints = 0x1FAB610, kParamTable = 0x1FAB710, kStarted = 0x1FAB720;
inline constexpr u32 kLengths = kGp - 0x62D8;
using L = kit::UnitInfo<0x34C000>;

inline constexpr u32 entry(u32 j) { return kFigure + 0x630 + 80 * j; }
inline constexpr u32 point(u32 j) { return kPoints + 48 * kF + 16 * (j - 18); }
inline constexpr u32 started(u32 j) { return kStarted + 6 * kF + 2 * (j - 18); }

struct Trail {
  u32 joint = 20;
  bool params = true;
  u16 bits = 0;
  u32 word1 = 0, word2 = 0;
  u64 status = 0;
  i16 start = 1;  // the started flag before the call
  i16 figure = kF;  // the figure number at F+0x20; the tables are placed for kF
  i16 n = 4, k1 = 64, k2 = 96, dt = 300, k3 = 512;
  i16 length = 2048;  // the group vector's length in 4.12
  i32 pos[3] = {1000, 500, -3000};  // the joint's world position
  i32 pivot[3] = {100, 200, -300};  // the parent's
  i32 before[3] = {-40, 80, 2000};  // the smoothed point
  i16 base[3] = {0x0100, -0x0200, 0x0300};  // the base angle triple
  i32 u[3] = {};  // what the unit vector routine 0x39BDF0 leaves in u
  i32 b[3] = {};  // what 0x39B600 leaves in b (its first call's output q it leaves alone)
  u64 angle = 0x1234;  // what 0x39C0E0 answers, yaw and pitch alike
};

inline void place(const Trail& t) {
  std::memset(ram(kFigure), 0, 0x1000);
  std::memset(ram(kFigure + 0xB000), 0, 0x200);
  std::memset(ram(kFrame), 0, 0x180);
  wr16(kFigure + 0x20, static_cast<u16>(t.figure));
  if (t.figure < 0) {
    // A negative number picks no parameters; the word its zero-extended
    // halfword would pick holds some.
    wr32(kParamTable + 4 * t.figure, 0);
    wr32(kParamTable + 4 * static_cast<u16>(t.figure), kParams);
  }
  wr16(kFigure + 0x1E, kGroup);
  wr16(kFigure + 0xB130, t.bits);
  const u32 parent = entry(17);
  wr32(entry(t.joint) + 0x48, parent);
  for (u32 i = 0; i < 3; ++i) {
    wr32(entry(t.joint) + 0x38 + 4 * i, static_cast<u32>(t.pos[i]));
    wr32(parent + 0x38 + 4 * i, static_cast<u32>(t.pivot[i]));
    wr32(point(t.joint) + 4 * i, static_cast<u32>(t.before[i]));
  }
  wr32(kParamTable + 4 * kF, t.params ? kParams : 0);
  wr32(kTriples + 12 * kF + 4 * (t.joint - 18), kBase);
  wr16(started(t.joint), static_cast<u16>(t.start));
  const i16 p[6] = {0, t.n, t.k1, t.k2, t.dt, t.k3};
  std::memcpy(ram(kParams), p, sizeof p);
  std::memcpy(ram(kBase), t.base, sizeof t.base);
  wr16(kLengths + 2 * kGroup, static_cast<u16>(t.length));
  wr32(kGp - 0x7210, t.word1);
  wr32(kGp - 0x720C, t.word2);
}

inline std::vector<u8> words(const i32 (&v)[3]) {
  std::vector<u8> out(12);
  std::memcpy(out.data(), v, 12);
  return out;
}

}  // namespace trail_fixture
