#pragma once
// What the tests of unit 0x380000 share. The game's random number routine
// (0x40FBD0 in unit 0x40C000) as they script it: each call records itself
// and answers the next value of a list (the last one again once the list is
// used up); unit 0x40C000's other entries only record. The random range of
// 0x3800D8 computed on the host. A run's set-up with the registers marked,
// sp and gp set and the answers restarted.
#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "generated/units/00380000/u_00380000_records.h"
#include "runtime/types.h"
#include "tests/generated/common/guest_ram.h"
#include "tests/generated/common/harness.h"
#include "tests/generated/common/unit_test.h"

namespace u16_random {

inline constexpr u32 kRand = 0x40FBD0;

// The answers of the next calls, from the first; set before every run.
void answer(std::vector<u32> values);
// How many calls the current list has answered.
u32 calls();

// The range routine's mixing step on the host.
inline u32 next_seed(u32 seed) { return 5u * seed + 3u; }
// v0 of 0x3800D8 for n with the random value q and the seed before the call.
inline i32 range(u32 n, u32 q, u32 seed) {
  const u32 r = (q + seed) & 0x7FFFu;
  return static_cast<i32>(n * r) >> 15;
}

}  // namespace u16_random

namespace u16_support {

inline constexpr u32 kSp = 0x1F0000;

// Registers marked, sp = kSp, gp set, the random answers restarted; then
// `init`. `memory` is compared between the modes.
harness::Setup setup(std::vector<u32> answers, std::function<void(EeContext&)> init, harness::Spans writes,
                     u32 frame, std::vector<harness::Region> memory);

// A byte pattern that names its place, so that a byte left alone is seen.
inline void fill_pattern(u32 addr, u32 size, u32 salt) {
  for (u32 i = 0; i < size; ++i) guest_ram::ram(addr)[i] = static_cast<u8>((i * 29 + salt * 71 + (i >> 8)) | 1);
}

// A copy of a side state record as a test's model changes it.
struct Record {
  std::array<u8, side_records::kSideStateBytes> b;
  i32 w(u32 off) const {
    i32 v;
    std::memcpy(&v, &b[off], 4);
    return v;
  }
  void w(u32 off, i32 v) { std::memcpy(&b[off], &v, 4); }
  i16 h(u32 off) const {
    i16 v;
    std::memcpy(&v, &b[off], 2);
    return v;
  }
  u32 hu(u32 off) const { return static_cast<u16>(h(off)); }
  void h(u32 off, i32 v) {
    const i16 x = static_cast<i16>(v);
    std::memcpy(&b[off], &x, 2);
  }
  void add(u32 off, i32 d) { w(off, static_cast<i32>(static_cast<u32>(w(off)) + static_cast<u32>(d))); }
};

// A fixture registering these units, with the run state cleared first.
template <u32... Bases>
class Fixture : public unit_test::UnitTest<Bases...> {
 protected:
  void SetUp() override {
    unit_test::UnitTest<Bases...>::SetUp();
    harness::reset_run();
  }
};

}  // namespace u16_support
