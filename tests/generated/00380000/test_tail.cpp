// The slot test 0x383F10 of unit 0x380000 run whole with its tail in unit
// 0x384000 (both with the harness probes): the branch at 0x383FFC, its slot
// at 0x384000 and the continuations 0x384004-0x384024 at the same depth,
// with the real ownership test 0x383B88 over a fixture table at 0x4318D8.
// Every other unit is a recording stub; the records are fixtures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/units/00380000/u_00380000_records.h"
#include "tests/generated/common/unit_00380000.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using namespace side_records;
using u16_support::kSp;

constexpr u32 kLastTest = 0x383F10, kTable = 0x4318D8, kP = 0x300400, kE = 0x300500;
constexpr u32 kR = side_state(0);

class Tail : public u16_support::Fixture<0x380000, 0x384000, 0x40C000> {};

TEST_F(Tail, TheSlotTestEndsInTheNextUnit) {
  const struct {
    const char* what;
    u8 b2c;
    u32 p4, p8;
    u16 e0;
    u32 permit;  // the table word at row 0, column 2
    u32 v0;
  } cases[] = {
      {"the entry 0x8001: the set block", 1, 0, 0, 0x8001, 0, 1},
      {"no count: the clearing block", 0, 0, 0, 0, 0, 0},
      {"permitted: the branch's slot", 1, 0, 0x00010000, 0, 0x00010000, 1},
      {"not permitted, F bit 16", 1, 0x10000, 0x00010000, 0, 0x00020000, 1},
      {"not permitted", 1, 0, 0x00010000, 0, 0x00020000, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto init = [&k](EeContext& c) {
      // One free slot: its code record, its entry, S and the permission word.
      u16_support::fill_pattern(kSlotTable, 12, 1);
      const std::pair<u32, u32> words[] = {{kSlotTable + 4, kP},    {kSlotTable + 8, kE}, {kP + 4, k.p4},
                                           {kP + 8, k.p8},          {kR + 0x20, 2},       {kR + 0x3E0, 0},
                                           {gp_word(kCurrentState), kR}, {kTable + 8, k.permit}};
      for (const auto& [at, v] : words) wr32(at, v);
      wr16(kSlotTable, 0);
      wr16(kE, k.e0);
      wr16(kE + 8, 0);
      ram(kP)[0x19] = 0;
      ram(kP)[0x2C] = k.b2c;
      c.gpr[a0].lo = kSlotTable;
      c.gpr[s0].lo = 0x5050;
      c.gpr[s1].lo = 0x5151;
      c.gpr[s2].lo = 0x5252;
    };
    const harness::Outcome o = harness::checked_run(kLastTest, u16_support::setup({}, init, {}, 0, {}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_TRUE(o.calls.empty());  // no stub: both units ran their own code
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5050u);
    EXPECT_EQ(o.ctx.gpr[s1].lo, 0x5151u);
    EXPECT_EQ(o.ctx.gpr[s2].lo, 0x5252u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

}  // namespace
