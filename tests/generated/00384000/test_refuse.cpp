// The object predicate 0x387518 of unit 0x384000 (with the harness probes):
// two plain calls of the random routine (a scripted list, u16_support) and
// the state tests; every other unit is a recording stub. The records are
// fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/units/00380000/u_00380000_records.h"
#include "tests/generated/common/entry_lists.h"
#include "tests/generated/common/unit_00380000.h"
#include "tests/generated/00384000/sweep.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using namespace side_records;
using I = kit::UnitInfo<0x384000>;

// Runs the predicate on prepared records and compares it with model(), a plain C++ statement of
// the same steps. Each case copies one base Fx and changes a field or two; setup() writes the
// result into S, R, P and O, and the run's v0 and its number of draws must match the model's pair.
// The number of draws matters as much as the answer, since 0 can come after one draw or after two.
// A last test starts the code from each of its entries.
constexpr u32 kRefuse = 0x387518, kRand = u16_random::kRand;
constexpr u32 kS = side_state(0), kR = side_block(0), kP = side_block(1), kO = 0x300000;

// Filled by position in the tests, so a field added or moved here shifts the values of base and of
// the sweep's Fx.
struct Fx {
  u32 d1, d2;  // the two draws
  i16 chance;  // S+0x38E
  i32 mode, w84;
  u32 w33c;
  u8 p135;
  u32 k;   // O+0x08
  u16 h4;  // O+0x04
  i16 r40;
};

// The description's steps: the answer and the number of calls.
std::pair<u32, u32> model(const Fx& x) {
  // The compare is signed: a draw of 0xFFFFF0FF is cut to 0xFF and falls below 0x100, while a
  // chance of -1 is below even a draw of 0.
  if (static_cast<i32>(x.d1 & 0xFFF) < x.chance) return {0, 1};
  if ((x.d2 & 0x1F) == 0) return {0, 2};
  // Only mode 2, mode 3, or a mode up to 1 with a negative S+0x84 gets past this step.
  if ((x.mode <= 1 && x.w84 >= 0) || x.mode >= 4) return {1, 2};
  if ((x.w33c & 4) && x.p135 == 0 && !(x.k & 0x10000) && x.h4 != 0x10F && x.h4 != 0x51F) return {1, 2};
  return {x.r40 >= 0x3801 ? 1u : 0u, 2};
}

class Refuse : public u16_support::Fixture<0x384000, 0x40C000> {
 protected:
  static harness::Setup setup(const Fx& x) {
    return u16_support::setup({x.d1, x.d2}, [x](EeContext& c) {
      // The patterns go in first; filled later, they would wipe out the fields set below.
      u16_support::fill_pattern(kS, kSideStateBytes, 1);
      u16_support::fill_pattern(kO, 0x40, 2);
      u16_entry_lists::point_records(kS, kR, kP, 0x320000);
      wr16(kS + 0x38E, static_cast<u16>(x.chance));
      wr32(kS + 0x20, static_cast<u32>(x.mode));
      wr32(kS + 0x84, static_cast<u32>(x.w84));
      wr32(kS + 0x33C, x.w33c);
      ram(kP)[0x135] = x.p135;
      wr32(kO + 8, x.k);
      wr16(kO + 4, x.h4);
      wr16(kR + 0x40, static_cast<u16>(x.r40));
      c.gpr[a0].lo = kO;
    }, {}, 0, {{ram(kS), kSideStateBytes}, {ram(kO), 0x40}, {ram(kR), 0x200}});  // no writes: a store
                                                                                   // off the stack fails
  }
};

TEST_F(Refuse, TheDrawsAndTheStateTestsDecide) {
  // Reaches the last step and answers 0 after two draws: 0x100 is not below the chance of 0x100, 1
  // has a low bit set, mode 2 passes on, and R+0x40 is 0.
  const Fx base{0x100, 1, 0x100, 2, -1, 0, 0, 0, 0x100, 0};
  const struct {
    const char* what;
    std::function<void(Fx&)> change;
  } cases[] = {
      {"the first draw below the chance: allowed, nothing else asked", [](Fx& x) { x.d1 = 0xFF; }},
      {"the first draw's low 12 bits", [](Fx& x) { x.d1 = 0xFFFFF0FF; }},
      {"a negative chance is never met", [](Fx& x) { x.chance = -1, x.d1 = 0; }},
      {"at the chance the second draw asks", [](Fx&) {}},
      {"the second draw's bits 0-4 clear", [](Fx& x) { x.d2 = 0xFFE0; }},
      {"mode 1 with S+0x84 of 0", [](Fx& x) { x.mode = 1, x.w84 = 0; }},
      {"mode 1 with S+0x84 negative", [](Fx& x) { x.mode = 1, x.w84 = -1; }},
      {"mode 4", [](Fx& x) { x.mode = 4; }},
      {"mode 3", [](Fx& x) { x.mode = 3; }},
      {"bit 2 and a plain kind", [](Fx& x) { x.w33c = 4; }},
      {"bit 2, kind 0x10F", [](Fx& x) { x.w33c = 4, x.h4 = 0x10F; }},
      {"bit 2, kind 0x51F", [](Fx& x) { x.w33c = 4, x.h4 = 0x51F; }},
      {"bit 2, P's byte +0x135", [](Fx& x) { x.w33c = 4, x.p135 = 1; }},
      {"bit 2, K bit 16", [](Fx& x) { x.w33c = 0xFFFFFFFF, x.k = 0x10000; }},
      {"R+0x40 of 0x3800", [](Fx& x) { x.r40 = 0x3800; }},
      {"R+0x40 of 0x3801", [](Fx& x) { x.r40 = 0x3801; }},
      {"R+0x40 negative", [](Fx& x) { x.r40 = -0x8000; }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Fx x = base;
    k.change(x);
    const harness::Outcome o = harness::checked_run(kRefuse, setup(x));
    const auto [v, calls] = model(x);
    EXPECT_EQ(o.ctx.gpr[v0].lo, v);
    ASSERT_EQ(o.calls.size(), calls);
    for (const auto& call : o.calls) EXPECT_EQ(call.target, kRand);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9,
                                                gp, sp, ra}));
    // Of the cases here, the two whose first draw ends in 0xFF stop after one draw, at 19 cycles
    // in all.
    if (calls == 1 && x.chance == 0x100) {
      EXPECT_EQ(o.cycles, 7u + 6u + 6u);
    }
  }
}

TEST_F(Refuse, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<I>({{kRefuse, 0x387600}});
  EXPECT_EQ(mine.size() - 1, 3u);
  // From the start this Fx passes both draws, as 0 is not below a chance of 0. s0 is given O
  // beforehand because a run from a later entry skips the code ahead of it.
  EXPECT_TRUE(u16_sweep::entries(mine, setup(Fx{0, 1, 0, 2, 0, 0, 0, 0, 0, 0}), 0x30, {{s0, kO}}));
}

}  // namespace
