#pragma once
// What the tests of the 4.12 geometry library of unit 0x398000 share: the
// records a fixture places, the scratch areas, a fixture that runs a routine
// from marked registers, and the entry sweep's set-up.
#include <functional>
#include <utility>

#include "tests/generated/common/fixed_point.h"
#include "tests/generated/common/unit_test.h"

namespace geometry_test {

using namespace unit_test;
using namespace fixed_point;

inline constexpr u32 kA = 0x100000, kB = 0x100040, kC = 0x100080, kV = 0x1000C0, kR = 0x100100;
inline constexpr u32 kSp = 0x1F0000, kGp = 0x300000;
inline constexpr u32 kRecordBytes = 0x120;
inline constexpr u32 kOffsetX = kGp - 0x6478, kOffsetY = kGp - 0x6474;  // the screen offset

inline Spans records() { return {{kA, kRecordBytes}}; }
inline Spans scratch() { return {{kMatrixScratch, 18}, {kVectorScratch, 12}}; }

// Registers marked, sp and gp set, then the case's own values; the records
// and the current transform compared between the modes.
inline harness::Setup setup(std::function<void(EeContext&)> init, Spans writes) {
  return {.init = from_marked(kSp, kGp, init),
          .memory = {{ram(kA), kRecordBytes}, {ram(kCurrentTransform), 0x50}},
          .writes = std::move(writes)};
}

// The sweep's set-up: the records in the argument registers and in the s
// registers that the routines with calls keep them in.
inline harness::Setup sweep_setup(Spans writes, u32 frame) {
  return {.init =
              [](EeContext& c) {
                c.gpr[sp].lo = kSp;
                c.gpr[gp].lo = kGp;
                c.gpr[a0].lo = kA;
                c.gpr[a1].lo = kB;
                c.gpr[a2].lo = kC;
                c.gpr[a3].lo = kR;
                c.gpr[t0].lo = kR;
                c.gpr[t1].lo = kR + 4;
                c.gpr[t2].lo = kR + 8;
                c.gpr[s0].lo = kA;
                c.gpr[s1].lo = kB;
                c.gpr[s2].lo = kC;
                c.gpr[s3].lo = kV;
                c.gpr[s4].lo = kVectorScratch;
              },
          .memory = {{ram(kA), kRecordBytes}},
          .max_dispatches = 1000,
          .writes = std::move(writes),
          .frame = frame};
}

// The rotations about each axis as the description gives them, from the
// host-made sine table.
enum Axis { x, y, z };
inline Mat rotation(Axis axis, i64 angle) {
  const u32 i = static_cast<u32>(angle) & 0xFFF;
  const i16 s = host_sine(i), c = host_sine(i + 0x400), n = static_cast<i16>(-s);
  switch (axis) {
    case x: return {0x1000, 0, 0, 0, c, n, 0, s, c};
    case y: return {c, 0, s, 0, 0x1000, 0, n, 0, c};
    default: return {c, n, 0, s, c, 0, 0, 0, 0x1000};
  }
}

template <u32... Bases>
class Geometry : public UnitTest<Bases...> {
 protected:
  void SetUp() override {
    UnitTest<Bases...>::SetUp();
    harness::reset_run();
    place_host_sine_table();
  }
  static harness::Outcome run_at(u32 routine, std::function<void(EeContext&)> init, Spans writes) {
    return harness::checked_run(routine, setup(std::move(init), std::move(writes)));
  }
  // What the code of [routine, end) charged in a plain run.
  static u64 own(u32 routine, u32 end, std::function<void(EeContext&)> init, Spans writes) {
    return harness::own_cycles(routine, routine, end, setup(std::move(init), std::move(writes))).own;
  }
};

}  // namespace geometry_test
