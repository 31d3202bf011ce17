// The angle-triple matrices of unit 0x34C000 over the real unit 0x348000,
// whose float rotation 0x349EE0 is not written yet: the float path stops at
// it with the missing-code report, alike in the three modes. 0x3A9520 is a
// recording stub answering the float method.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;

TEST(MatricesHalt, TheFloatPathStopsAtTheUnwrittenRotation) {
  use_every_unit();
  harness::reset_run();
  harness::script(0x3A9520, {.v0 = 1});
  const struct {
    const char* what;
    u32 routine;
    const char* reason;
  } cases[] = {
      {"angles_to_fixed_matrix", 0x34ED90, "missing code at 0x00349EE0 (ra 0x0034EE8C)"},
      {"figure_base_matrix", 0x34E938, "missing code at 0x00349EE0 (ra 0x0034EA80)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = from_marked(0x1F0000, u12_unit::kGp,
                                               [](EeContext& c) {
                                                 std::memset(ram(0x100000), 0, 0x100);
                                                 std::memset(ram(0x879640), 0, 0x600);
                                                 c.gpr[a0].lo = 0x879640;
                                                 c.gpr[a1].lo = 0x100000;
                                               }),
                           .writes = {{0x879640 + 0x3C, 2}}};
    const harness::Outcome o = halting_run::run(k.routine, s, k.reason);
    EXPECT_EQ(o.ctx.gpr[ra].lo, k.routine == 0x34ED90 ? 0x34EE8Cu : 0x34EA80u);
  }
}

}  // namespace
