// The grid entry state of unit 0x354000 against unit 0x3BC000 with nothing
// written yet: the flag byte and flag bit readers halt the run with the
// missing-code report naming them, alike in the three modes.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"

TU_UNIT_UNWRITTEN(003bc000)

namespace {

using namespace unit_test;

class GridHalts : public UnitTest<0x354000, 0x3BC000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

TEST_F(GridHalts, TheFlagReadersHaltNamingTheCallee) {
  const struct {
    const char* what;
    u32 start, row, col;
    const char* reason;
  } cases[] = {
      {"row 56 column 3", 0x3544C8, 56, 3, "missing code at 0x003BFDC8 (ra 0x0035451C)"},
      {"an entry with an unlock bit", 0x3544C8, 10, 2, "missing code at 0x003BFDD8 (ra 0x00354568)"},
      {"the row test on that entry's row", 0x3545A8, 10, 0, "missing code at 0x003BFDD8 (ra 0x00354568)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = from_marked(0x1F0000, u12_unit::kGp, [&k](EeContext& c) {
                             std::memset(ram(0x455E50 + 4 * 80), 0, 32);
                             std::memset(ram(0x51B678 + 80), 0xFF, 8);
                             wr32(0x455E50 + 4 * 82, 1);
                             *ram(0x51B678 + 82) = 7;
                             c.gpr[a0].lo = k.row;
                             c.gpr[a1].lo = k.col;
                           })};
    const harness::Outcome o = halting_run::run(k.start, s, k.reason);
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.row == 56 ? 56u : 7u);
  }
}

}  // namespace
