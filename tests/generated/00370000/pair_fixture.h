#pragma once
// The pair update 0x36FB40 (units 0x36C000 and 0x370000, both real): the
// fixture that runs it over the two idle records, the stores it may make,
// and its trace past the two direction calls of its set-up.
#include <algorithm>
#include <functional>
#include <vector>

#include "tests/generated/00370000/pair_idle.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"

namespace u14_pair {

using namespace unit_test;
using namespace u14_checks;
inline constexpr u32 kPair = 0x36FB40, kDirection = 0x366108;
using u14_pair_idle::kFracX;
using harness::Spans;

inline const Spans kRecordWrites = [] {
  Spans s;
  for (const u32 r : {kR0, kR1})
    s = s + Spans{{r + 0x04, 12},  {r + 0x1A, 2},   {r + 0x3C, 0x1E}, {r + 0xCC, 4},   {r + 0xD2, 2},
                  {r + 0xE8, 9},   {r + 0xFA, 2},   {r + 0xFE, 2},    {r + 0x106, 6},  {r + 0x11D, 2},
                  {r + 0x124, 2},  {r + 0x126, 1},  {r + 0x12A, 1},   {r + 0x135, 5},  {r + 0x13C, 4},
                  {r + 0x14E, 2},  {r + 0x150, 2},  {r + 0x154, 2},   {r + 0x158, 8},  {r + 0x160, 6},
                  {r + 0x16A, 6},  {r + 0xB052, 2}};
  return s;
}();
inline const Spans kWrites = kRecordWrites + Spans{{kFracX, 16}};

// Both records in play with nothing to do.
inline void base_fixture() { u14_pair_idle::place(); }

// R0 in state 2 of its run: at (100, 200), moving by (-30, 7) towards
// (1000, 2000), with its count c at +0xC4 against P's byte +0x1A.
inline void run_state_two(u16 c, u8 p1a) {
  ram(kR0 + 0xF0)[0] = 2;
  wr32(kR0 + 4, 100);
  wr32(kR0 + 0xC, 200);
  wr32(kR0 + 0xE8, static_cast<u32>(-30));
  wr32(kR0 + 0xEC, 7);
  wr32(kR0 + 0x51C, 1000);
  wr32(kR0 + 0x524, 2000);
  wr16(kR0 + 0xC4, c);
  ram(u14_pair_idle::kP + 0x1A)[0] = p1a;
}

class Pair : public UnitTest<0x36C000, 0x370000, 0x354000, 0x360000, 0x364000, 0x3A8000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  static harness::Setup setup(std::function<void()> more) {
    return {.init = from_marked([more](EeContext& c) {
              pair_registers(c);
              base_fixture();
              if (more) more();
            }),
            .memory = {{ram(kR0), 0x530}, {ram(kR1), 0x530}, {ram(kFracX), 16}},
            .writes = kWrites};
  }
  static harness::Outcome call(std::function<void()> more = {}) { return harness::checked_run(kPair, setup(more)); }
};

// The trace without the two direction calls of 0x370F28 that open every call.
inline std::vector<u32> after_setup(const harness::Outcome& o) {
  std::vector<u32> t = call_targets(o);
  EXPECT_GE(t.size(), 2u);
  EXPECT_EQ(t[0], kDirection);
  EXPECT_EQ(t[1], kDirection);
  return std::vector<u32>(t.begin() + std::min<size_t>(2, t.size()), t.end());
}

}  // namespace u14_pair
