// The menu step's second part, a buffer layout and the state machine of
// unit 0x3B8000, and the loading sequence, against callee units with no
// routine written (0x3DC000, 0x360000, 0x364000 and 0x3C4000 answer every
// entry as a miss): each run halts in
// all three modes alike, the report naming the callee and the return point,
// with what the routine did before the call kept.
#include <gtest/gtest.h>

#include <cstring>

#include "generated/units/00360000/e_00360000.h"
#include "generated/units/00364000/e_00364000.h"
#include "generated/units/003c4000/e_003c4000.h"
#include "generated/units/003dc000/e_003dc000.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"

TU_UNIT_UNWRITTEN(00360000)
TU_UNIT_UNWRITTEN(00364000)
TU_UNIT_UNWRITTEN(003c4000)
TU_UNIT_UNWRITTEN(003dc000)

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x5FD0F0;

class UnwrittenCallees : public UnitTest<0x3B8000, 0x360000, 0x364000, 0x3C4000, 0x3DC000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

TEST_F(UnwrittenCallees, EachRunHaltsAtItsFirstCallIntoThem) {
  const struct {
    const char* what;
    u32 start;
    i16 state;
    const char* reason;
  } cases[] = {
      {"the outer panel", 0x3B8000, 0, "missing code at 0x003DC768 (ra 0x003B8028)"},
      {"the first layout after the reset", 0x3B8AA0, 0, "missing code at 0x003638F0 (ra 0x003B8BB4)"},
      {"the fade in", 0x3B9178, 2, "missing code at 0x00361978 (ra 0x003B9230)"},
      {"the tail's draw", 0x3B9178, 14, "missing code at 0x003C4990 (ra 0x003B94D4)"},
      {"the loading check", 0x3B9628, 1, "missing code at 0x00361710 (ra 0x003B96BC)"},
      {"the first fade's jump", 0x3B9628, 2, "missing code at 0x00366AB8 (ra 0x00001000)"},
      {"the leave's next step", 0x3B9628, 6, "missing code at 0x003C4828 (ra 0x003B9AB0)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const i16 state = k.state;
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [state](EeContext& c) {
                                                 std::memset(ram(kGp - 0x8000), 0, 0x8000);
                                                 std::memset(ram(0x1FAB050), 0x5A, 0x80);
                                                 std::memset(ram(kSp), 0xCC, 0x140);
                                                 for (u32 i = 0; i < 14; ++i) wr32(0x51E970 + 4 * i, 0x3B9228);
                                                 // the loading sequence's table, state -> case
                                                 const u32 loading[7] = {0x3B966C, 0x3B96B4, 0x3B9818, 0x3B9888,
                                                                         0x3B9908, 0x3B9A14, 0x3B9A8C};
                                                 for (u32 i = 0; i < 7; ++i) wr32(0x51E9B0 + 4 * i, loading[i]);
                                                 wr32(0x1FAB144, 0xFFFFFFFF);  // no further handle
                                                 wr16(kGp - 0x74CE, static_cast<u16>(state));
                                                 c.gpr[a0].lo = 0x440000;
                                                 c.gpr[v1].lo = 0x82;
                                                 c.gpr[a3].lo = 0x96;
                                               }),
                           .memory = {{ram(0x1FAB050), 0x80}, {ram(kSp - 0x100), 0x240}, {ram(kGp - 0x8000), 0x8000}},
                           .writes = {{0x1FAB050, 0x70}, {kGp - 0x6308, 0x20}, {kGp - 0x6BF8, 0x10}},
                           .frame = 0x140};
    halting_run::run(k.start, s, k.reason);
    if (k.start == 0x3B8AA0) {
      EXPECT_EQ(rd32(0x1FAB050 + 4), 0x8D8020u) << "the arrays were laid out before the call";
      EXPECT_EQ(rd32(0x1FAB050 + 16), 0u) << "after the reset";
      EXPECT_EQ(rd32(0x1FAB0C0), 0x5A5A5A5Au);
      EXPECT_EQ(rd32(kGp - 0x6304), 0xFCD2B0u);
    }
  }
}

}  // namespace
