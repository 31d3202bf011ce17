// The end-marker range test 0x368F78 of unit 0x368000 (with the harness
// probes): whether the position A+0xC4 lets a transition list's end marker
// E be used, from E's bounds, A+0xDA and A's newest history entry.
#include <gtest/gtest.h>

#include <cstring>

#include "generated/units/object_records.h"
#include "tests/generated/u14_checks.h"
#include "tests/generated/unit_test.h"

namespace {

using namespace unit_test;
using namespace object_records;
using u14_checks::kR0;
using u14_checks::kSp;

constexpr u32 kRangeTest = 0x368F78;
constexpr u32 kMarker = kTransitionTable + kTransitionSize * 40;

struct Case {
  const char* what;
  i16 c;       // A+0xC4
  u8 lo, hi;   // E+0xB, E+0xC
  i16 d;       // A+0xDA
  u16 newest;  // the history entry A+0x438 names
  u32 v0;
  u64 cycles;
};

class Choice : public UnitTest<0x368000> {};

TEST_F(Choice, TheEndMarkerIsUsableInItsWindowOrWithinItsBounds) {
  const Case cases[] = {
      {"six below lo", 4, 10, 20, 1, 0x1F0, 0, 8},
      {"five below lo, a history bit", 5, 10, 20, 1, 0x010, 1, 17},
      {"one below lo, the top history bit", 9, 10, 20, 1, 0x100, 1, 17},
      {"in the window, history bits 0-3 and 9 only", 9, 10, 20, 1, 0xFE0F, 0, 17},
      {"in the window, d = 0", 9, 10, 20, 0, 0x1F0, 0, 13},
      {"in the window, d negative", 7, 10, 20, -1, 0x1F0, 0, 13},
      {"at lo", 10, 10, 20, 1, 0, 1, 14},
      {"at hi", 20, 10, 20, 0x7FFF, 0, 1, 14},
      {"one above hi", 21, 10, 20, 1, 0x1F0, 0, 14},
      {"within the bounds, d = 0", 15, 10, 20, 0, 0x1F0, 0, 14},
      {"within the bounds, d negative", 15, 10, 20, -5, 0x1F0, 0, 14},
      {"hi below lo: c at lo is above hi", 10, 10, 5, 1, 0x1F0, 0, 14},
      {"unsigned bounds above 0x7F", 0xC8, 0x80, 0xFF, 1, 0, 1, 14},
      // lo below 5: the window reaches below 0.
      {"lo 2, c = -3", -3, 2, 9, 1, 0x020, 1, 17},
      {"lo 2, c = -4", -4, 2, 9, 1, 0x1F0, 0, 8},
      {"lo 0, c = -5", -5, 0, 9, 1, 0x040, 1, 17},
      {"lo 0, c = -6", -6, 0, 9, 1, 0x1F0, 0, 8},
      {"lo 0, c = 0", 0, 0, 9, 1, 0, 1, 14},
      {"c most negative", -0x8000, 0, 0xFF, 1, 0x1F0, 0, 8},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (const u32 newest : {0u, 0x3Bu}) {
      SCOPED_TRACE(newest);
      harness::reset_run();
      harness::Setup s{.init = [&k, newest](EeContext& c) {
        harness::mark_registers(c);
        std::memset(ram(kR0), 0, 0x4C0);
        std::memset(ram(kMarker), 0xEE, kTransitionSize);
        wr16(kR0 + 0xC4, static_cast<u16>(k.c));
        wr16(kR0 + 0xDA, static_cast<u16>(k.d));
        wr32(kR0 + object::kHistoryIndex, newest);
        // Every other history entry has all bits set: only the newest counts.
        for (u32 i = 0; i < object::kHistoryCount; ++i) wr16(kR0 + object::kHistory + 2 * i, 0xFFFF);
        wr16(kR0 + object::kHistory + 2 * newest, k.newest);
        ram(kMarker)[0xB] = k.lo;
        ram(kMarker)[0xC] = k.hi;
        c.gpr[sp].lo = kSp;
        c.gpr[a0].lo = kR0;
        c.gpr[a1].lo = kMarker;
      }};
      const harness::Outcome o = harness::checked_run(kRangeTest, s);
      ASSERT_TRUE(o.finished);
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
      EXPECT_EQ(o.cycles, k.cycles);
      EXPECT_TRUE(o.stores.empty());
      EXPECT_TRUE(o.calls.empty());
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, sp, ra}));
    }
  }
}

}  // namespace
