// The routines of unit 0x3C4000 against callee units with no routine
// written yet, as the game's table has them (0x3B4000, 0x3B8000, 0x3C0000,
// 0x3CC000 and 0x3D8000 answer every entry as a miss; the other units are
// recording stubs): each run halts in all three modes alike at its first
// call or jump into them, the report naming the callee and the return point.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/generated/003c4000/text_fixture.h"
#include "tests/generated/common/halting_run.h"

// The table starts each routine on one common fixture and gives the exact halt message expected.
// That fixture has to carry every routine as far as its first unwritten callee, so its arguments
// and memory serve all the rows at once. The printer appears several times, and its format string
// alone decides which callee it reaches first.
TU_UNIT_UNWRITTEN(003b4000)
TU_UNIT_UNWRITTEN(003b8000)
TU_UNIT_UNWRITTEN(003c0000)
TU_UNIT_UNWRITTEN(003cc000)
TU_UNIT_UNWRITTEN(003d8000)

namespace {

using namespace text_fixture;

// The units are put in place before the run state is reset, and both happen afresh for each test.
class Halts : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

TEST_F(Halts, CallsAndJumpsIntoUnwrittenUnitsHaltNamingTheCallee) {
  // After a call, ra is the call's address plus 8, past the delay slot: the set-up's call at
  // 0x3C4830 reports 0x3C4838. The two rows that leave by a jump report 0x1000, the caller's own
  // return address, since a jump sets no new one.
  const struct {
    const char* what;
    u32 start;
    const char* format;
    u32 frame;
    const char* reason;
  } cases[] = {
      {"the set-up", 0x3C4828, "", 0, "missing code at 0x003CF608 (ra 0x003C4838)"},
      {"a draw's opening", 0x3C4868, "", 0, "missing code at 0x003CD918 (ra 0x003C487C)"},
      {"the grey step", 0x3C4888, "", 0x10, "missing code at 0x003BB8B8 (ra 0x003C48D8)"},
      {"the fade", 0x3C4AF8, "", 0, "missing code at 0x003CE5D8 (ra 0x003C4B74)"},
      {"the board box", 0x3C57C8, "", 0, "missing code at 0x003DBE98 (ra 0x003C581C)"},
      {"the highlight's jump", 0x3C5848, "", 0, "missing code at 0x003CE2B8 (ra 0x00001000)"},
      {"the queue's draw", 0x3C6BD0, "", 0, "missing code at 0x003CE508 (ra 0x003C6C44)"},
      {"the printer's finish", 0x3C6C60, "", 0, "missing code at 0x003CD918 (ra 0x003C7188)"},
      {"a decimal", 0x3C6C60, "%d", 0, "missing code at 0x003CF358 (ra 0x003C6E80)"},
      {"a hexadecimal", 0x3C6C60, "%X", 0, "missing code at 0x003CF3D8 (ra 0x003C6EA4)"},
      {"the depth source", 0x3C6C60, "%P", 0, "missing code at 0x003C0098 (ra 0x003C7138)"},
      {"the three parts", 0x3C73A0, "", 0, "missing code at 0x003B6388 (ra 0x003C73D8)"},
      {"the bar's jump", 0x3C7530, "", 0, "missing code at 0x003CFE38 (ra 0x00001000)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The lambda captures this string by value, so it owns the text it copies. The + 1 brings the
    // terminator along, and an empty format thus becomes a single zero byte that sends the printer
    // straight to its finish.
    const std::string format = k.format;
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [format](EeContext& c) {
                                                 game_data();
                                                 std::memcpy(ram(kFormats), format.c_str(), format.size() + 1);
                                                 std::memset(ram(kSp - 0x200), 0xCC, 0x210);
                                                 std::memset(ram(0x100000), 0, 0x100);
                                                 wr32(kDepth, 0x12340);
                                                 // One queued entry is needed: with a count of 0 the
                                                 // queue's draw makes no call and would never halt.
                                                 wr32(kCount, 1);
                                                 wr16(kGp - 0x74D0, 0);
                                                 // These arguments are shared by all rows. The
                                                 // printer takes a0 as its format, and a2 points at
                                                 // the zeroed block above.
                                                 c.gpr[a0].lo = kFormats;
                                                 c.gpr[a1].lo = 500, c.gpr[a2].lo = 0x100000, c.gpr[a3].lo = 0;
                                                 c.gpr[t0].lo = 0, c.gpr[t1].lo = 1;
                                               }),
                           .memory = {{ram(kSp - 0x200), 0x210}, {ram(kDepth), 0x18}, {ram(kFontId), 0x10},
                                      {ram(kCursor), 16}},
                           .writes = text_writes() + Spans{{kGp - 0x6288, 12}},
                           .frame = k.frame};
    halting_run::run(k.start, s, k.reason);
  }
}

}  // namespace
