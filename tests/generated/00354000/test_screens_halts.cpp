// The menu screens of unit 0x354000 against units 0x3B0000, 0x3B4000,
// 0x3C4000 and 0x3C8000 with nothing written yet: each screen's first call
// into them halts the run with the missing-code report naming the callee,
// alike in the three modes. Unit 0x398000 is a recording stub.
#include <gtest/gtest.h>

#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"

TU_UNIT_UNWRITTEN(003b0000)
TU_UNIT_UNWRITTEN(003b4000)
TU_UNIT_UNWRITTEN(003c4000)
TU_UNIT_UNWRITTEN(003c8000)

namespace {

using namespace unit_test;

class ScreensHalts : public UnitTest<0x354000, 0x398000, 0x3B0000, 0x3B4000, 0x3C4000, 0x3C8000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

TEST_F(ScreensHalts, TheFirstUnwrittenCalleeHaltsNamingIt) {
  const struct {
    const char* what;
    u32 start;
    u32 callee, ra;
  } cases[] = {
      {"start_panel_grid's fade reset", 0x354BE0, 0x3B4B18, 0x354C4C},
      {"panel_grid_frame's leave test", 0x354D68, 0x3B1378, 0x354DAC},
      {"menu_frame's background", 0x355D90, 0x3C4868, 0x355DE4},
      {"the panel picture's lookup", 0x355C88, 0x3CBFA0, 0x355CEC},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{
        .init = from_marked(0x1F0000, u12_unit::kGp,
                            [](EeContext& c) {
                              *ram(u12_unit::kGp - 0x609A) = 0;  // no restart
                              *ram(u12_unit::kGp - 0x6095) = 0;  // no skip
                              c.gpr[a0].lo = 36;                 // a picture kind other than 54
                            }),
        .writes = u12_unit::panel_start_writes() + u12_unit::panel_frame_writes() + u12_unit::menu_frame_writes()};
    halting_run::run(k.start, s, halting_run::missing_code(k.callee, k.ra));
  }
}

}  // namespace
