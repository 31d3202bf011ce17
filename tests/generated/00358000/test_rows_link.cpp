// Units 0x3AC000 and 0x3C0000 as the game's table has them now (their
// entries not written): rows_reset's draw of row 0 halts on the miss naming
// the pool copy 0x3AD9A8 in every mode, after the pass fields are cleared;
// kind_a_handler_0 halts at 0x3C02D8.
#include <gtest/gtest.h>

#include <cstring>

#include "generated/units/common/game_records.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/tables_run.h"

TU_UNIT_UNWRITTEN(003ac000)
TU_UNIT_UNWRITTEN(003c0000)

namespace {

using namespace unit_test;
namespace control = game_records::flow_control;
using u13_tables::kGp;
using u13_tables::kSp;

class RowsLink : public UnitTest<0x358000, 0x3AC000, 0x3C0000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

TEST_F(RowsLink, TheDrawHaltsAtTheUnwrittenPoolCopy) {
  constexpr u32 kP = control::kAddress;
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               std::memset(ram(kP), 0xEE, 0x1E0);
                               wr16(kGp - 0x7440, 0);  // slot 0 not enabled: row 0 is drawn
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               c.gpr[a0].lo = kP;
                             },
                         .memory = {{ram(kP), 0x1E0}},
                         .writes = {{kP + control::pass_counter.off, 4}, {kP + control::history_position.off, 1}}};
  const harness::Outcome o = halting_run::run(0x358DA8, s, "missing code at 0x003AD9A8 (ra 0x00358C24)");
  EXPECT_TRUE(o.faults.empty());
  EXPECT_EQ(rd32(kP + control::pass_counter.off), 0u);
  EXPECT_EQ(ram(kP + control::history_position.off)[0], 0u);
  EXPECT_EQ(ram(kP + control::row(0) + control::drawn.off)[0], 0xEEu);  // not reached
  EXPECT_EQ(o.ctx.gpr[a0].lo, kP + control::pool.off);
}

TEST_F(RowsLink, TheSwitchAHandlerHaltsAtTheUnwrittenSlotRoutine) {
  const harness::Setup s{.init = [](EeContext& c) {
    ram(control::kAddress + control::early.off)[0] = 0;
    wr16(kGp - 0x7440, 1);
    c.gpr[sp].lo = kSp;
    c.gpr[gp].lo = kGp;
    c.gpr[a0].lo = control::kAddress;
  }};
  const harness::Outcome o = halting_run::run(0x358B08, s, "missing code at 0x003C02D8 (ra 0x00358B28)");
  EXPECT_EQ(o.ctx.gpr[a0].lo, 0u);  // slot 0 enabled
}

}  // namespace
