// The decision procedure 0x3865A0 over the real unit 0x388000, whose action
// 0x38AEA0 is not written yet: past the preamble every run stops at it with
// the missing-code report, alike in the three modes.
#include <gtest/gtest.h>

#include "generated/units/u_00380000_records.h"
#include "tests/generated/halting_run.h"
#include "tests/generated/u16_claim_pass.h"
#include "tests/generated/u16_entry_lists.h"
#include "tests/generated/u16_scenario.h"
#include "tests/generated/u16_support.h"
#include "tests/generated/unit_test.h"

namespace {

using namespace unit_test;
using namespace side_records;
using u16_claim_pass::kS1;

struct ProcedureHalt : u16_support::Fixture<0x384000, 0x380000, 0x40C000, 0x388000> {};

TEST_F(ProcedureHalt, TheActionHaltsAsMissingCode) {
  const harness::Setup s = u16_scenario::setup({0}, [](EeContext& c) {
    u16_support::fill_pattern(kS1, kSideStateBytes, 1);
    u16_entry_lists::point_records(kS1, side_block(0), side_block(1), 0x320000);
    for (const u32 off : {0x144u, 0xC0u, 0xE4u, 0xECu, 0xC4u}) wr32(kS1 + off, 0);
    wr32(kS1 + 0x9C, 0);
    wr16(kS1 + 0x390, 0);
    c.gpr[a0].lo = 0;
  });
  const harness::Outcome o = halting_run::run(0x3865A0, s, "missing code at 0x0038AEA0 (ra 0x0038676C)");
  EXPECT_EQ(o.ctx.gpr[a0].lo, side_block(1));
}

}  // namespace
