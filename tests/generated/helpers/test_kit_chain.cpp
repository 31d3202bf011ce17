// Built at -O0 with its units: without the trampoline a guest loop of jumps
// between units and through registers would exhaust the host stack.
#include <gtest/gtest.h>

#include "tests/generated/common/harness.h"
#include "tests/generated/helpers/synthetic/entries.h"

namespace {

TEST(KitChain, MillionCrossUnitHopsRunInBoundedStack) {
  const UnitRecord records[] = {kit::record<kit::UnitInfo<0x100000>>(), kit::record<kit::UnitInfo<0x104000>>(),
                                kit::record<kit::UnitInfo<0x108000>>()};
  register_units(records, std::size(records));
  harness::Setup s{[](EeContext& c) { c.gpr[8].lo = 1000000; }, {}, 10};
  const auto o = harness::run(0x1000C0, harness::Mode::plain, s);
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(o.dispatches, 1u);  // all of it inside one dispatch
  EXPECT_EQ(o.ctx.gpr[8].lo, 0u);
}

}  // namespace
