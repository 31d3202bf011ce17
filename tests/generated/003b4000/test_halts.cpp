// The routines on the two player records of unit 0x3B4000 and the
// screen-position page against callee units with no routine written
// (0x35C000, 0x368000, 0x3AC000 and 0x3B8000 answer every entry as a miss):
// each run halts in all three modes alike with the missing-code report
// naming the callee and the return point.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/generated/003b4000/unit_3b4000.h"
#include "tests/generated/common/halting_run.h"

TU_UNIT_UNWRITTEN(0035c000)
TU_UNIT_UNWRITTEN(00368000)
TU_UNIT_UNWRITTEN(003ac000)
TU_UNIT_UNWRITTEN(003b8000)

namespace {

using namespace unit_test;
using namespace u3b4000;

constexpr u32 kP0 = 0x879640, kRecordBytes = 0xB8A0;

class Halts : public UnitTest<0x3B4000, 0x35C000, 0x368000, 0x3AC000, 0x3B8000, 0x398000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

TEST_F(Halts, CallsIntoUnwrittenRoutinesHaltNamingTheCallee) {
  const struct {
    const char* what;
    u32 start;
    u64 a2;
    const char* reason;
  } cases[] = {
      {"the standard placement", 0x3B5150, 0, "missing code at 0x00368398 (ra 0x003B51C4)"},
      {"the character reload", 0x3B5C10, 1, "missing code at 0x003ADF30 (ra 0x003B5C30)"},
      {"the pair set-up", 0x3B5DB0, 1, "missing code at 0x0035C8D0 (ra 0x003B5EB4)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&k](EeContext& c) {
                                                 for (u32 p = 0; p < 2; ++p) {
                                                   const u32 r = kP0 + kRecordBytes * p;
                                                   std::memset(ram(r), 0, 0x800);
                                                   wr16(r + 0x20, static_cast<u16>(p));
                                                   wr16(r + 0xB4, 1);
                                                   ram(r + 0x127)[0] = 1;
                                                 }
                                                 c.gpr[a0].lo = kP0;
                                                 c.gpr[a1].lo = k.start == 0x3B5C10 ? 1 : kP0 + kRecordBytes;
                                                 c.gpr[a2].lo = k.a2;
                                               }),
                           .memory = {{ram(kP0), 0x800}, {ram(kP0 + kRecordBytes), 0x800}, {ram(kGp - 0x8000), 0x8000}},
                           .writes = {{kP0, 0x800}, {kP0 + kRecordBytes, 0x800}, {gp_at(-0x6334), 2}, {gp_at(-0x632C), 2}}};
    halting_run::run(k.start, s, k.reason);
  }
}

TEST_F(Halts, TheBoutSetUpHaltsAtTheFirstReload) {
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext&) {
                                               for (u32 p = 0; p < 2; ++p)
                                                 std::memset(ram(kP0 + kRecordBytes * p), 0, 0x800);
                                               for (u32 i = 0; i < 6; ++i) wr32(0x51E5B0 + 4 * i, 0x3B5390);
                                               wr16(gp_at(-0x6C18), 0);
                                             }),
                         .memory = {{ram(kP0), 0x800}, {ram(kGp - 0x8000), 0x8000}},
                         .writes = {{kP0 + 0xB132, 2},
                                    {kP0 + kRecordBytes + 0xB132, 2},
                                    {kP0 + 0x127, 1},
                                    {kP0 + kRecordBytes + 0x127, 1},
                                    {0x43B7FA, 1},
                                    {gp_at(-0x6338), 6},
                                    {gp_at(-0x6330), 4}}};
  halting_run::run(0x3B5328, s, "missing code at 0x0035C8D0 (ra 0x003B5470)");
}

TEST_F(Halts, ThePositionPageHaltsAtTheFirstQuadItSends) {
  // the position applied through a recording stub, then the first box
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext& c) {
                                               wr16(gp_at(-0x6348), 0);
                                               wr16(0x439C94, 0xEE05);  // x 5, y -18
                                               wr32(gp_at(-0x6340), 0x140);
                                               wr32(gp_at(-0x633C), 0xFFFFFFF0);
                                               c.gpr[a0].lo = 0;
                                               c.gpr[a1].lo = 0;
                                             }),
                         .memory = {{ram(kGp - 0x8000), 0x8000}},
                         .writes = {{0x439C94, 2}, {gp_at(-0x6348), 2}}};
  const harness::Outcome o = halting_run::run(0x3B4938, s, "missing code at 0x003BB680 (ra 0x003B48A4)");
  ASSERT_EQ(call_targets(o), std::vector<u32>{0x399328});
  EXPECT_EQ(o.calls[0].a[0], 0x145u);
  EXPECT_EQ(o.calls[0].a[1], sx(0xFFFFFFDEu));
  EXPECT_EQ(rd16(gp_at(-0x6348)), 1u);
  harness::reset_run();
  halting_run::run(0x3B4718, {.init = from_marked(kSp, kGp)}, "missing code at 0x003BB680 (ra 0x003B48A4)");
}

// The menu step's callees outside unit 0x3B8000 answer as recording stubs.
class MenuHalts : public UnitTest<0x3B4000, 0x3B8000, 0x40C000, 0x39C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

TEST_F(MenuHalts, TheMenuStepAndTheTemplateQuadHaltAtUnitEightThousand) {
  // the eight-position menu asks 0x3BB938 first, then, told to leave by
  // 0x39C738, jumps to its epilogue in the same unit; the template quad
  // halts at its sender
  harness::script(0x39C738, {.v0 = 0});
  halting_run::run(0x3B7B98, {.init = from_marked(kSp, kGp)}, "missing code at 0x003BB938 (ra 0x003B7BF0)");
  harness::reset_run();
  harness::script(0x39C738, {.v0 = 1});
  // the epilogue finds ra reloaded for the routine's caller
  halting_run::run(0x3B7B98, {.init = from_marked(kSp, kGp)}, "missing code at 0x003B8730 (ra 0x00001000)");
  harness::reset_run();
  halting_run::run(0x3B6808, {.init = from_marked(kSp, kGp, [](EeContext& c) { c.gpr[a2].lo = 0; })},
                   "missing code at 0x003BB680 (ra 0x003B695C)");
}

}  // namespace
