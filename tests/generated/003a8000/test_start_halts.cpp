// The sequence start 0x3A97B0 against its callees as the program has them:
// 0x3BFDC8 of unit 0x3BC000 runs real over the timeline record's flag byte
// +0x37 (a fixture), and units 0x3C0000 and 0x3B8000 have no routine
// written (the test's own, unwritten as in the program). Each run halts in
// all three modes alike with the missing-code report naming the callee and
// the return point.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/first_at.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"

TU_UNIT_UNWRITTEN(003c0000)
TU_UNIT_UNWRITTEN(003b8000)

namespace {

using namespace unit_test;

constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;

class StartHalts : public UnitTest<0x3A8000, 0x3BC000, 0x3C0000, 0x3B8000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    std::memset(guest_ram::ram(kGp - 0x8000), 0, 0x8000);
  }
};

TEST_F(StartHalts, CallsIntoUnwrittenRoutinesHaltNamingTheCallee) {
  const struct {
    const char* what;
    u32 start;
    const char* reason;
  } cases[] = {
      {"after 0x3533E8", 0x3A9858, "missing code at 0x003C1C90 (ra 0x003A9860)"},
      {"after 0x3C1C90", 0x3A9860, "missing code at 0x003B8D60 (ra 0x003A9868)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [](EeContext&) {
                                                 wr64(kSp, 0x1000);  // the frame's ra
                                                 wr32(kGp - 0x6E94, 5);
                                               }),
                           .memory = {{guest_ram::ram(kGp - 0x8000), 0x8000}},
                           .writes = {{kGp - 0x7434, 2}, {kGp - 0x71E0, 4}, {kGp - 0x6E90, 4}, {kGp - 0x7210, 4},
                                      {kGp - 0x720C, 4}, {kGp - 0x63D0, 2}, {kGp - 0x63CC, 2}, {kGp - 0x63BE, 2}},
                           .frame = 0x10};
    const harness::Outcome o = halting_run::run(k.start, s, k.reason);
    EXPECT_EQ(rd32(kGp - 0x6E94), 5u) << "the counter is not reached";
  }
}

// From the start through 0x3BFDC8: the flag byte +0x37 of the timeline
// record and an odd counter choose the second table and scene 13; a clear
// flag, or an even counter, keeps the first and scene 4. The run halts at
// 0x3C1C90 after the calls of unit 0x350000.
TEST_F(StartHalts, TheStartAsksTheTimelineFlagThenHaltsAtTheNextUnit) {
  use_every_unit();  // the reset services of unit 0x350000 record on the way
  constexpr u32 kFlag37 = 0x439C97;
  const struct {
    u8 flag;
    u32 counter, table, scene;
  } cases[] = {{1, 5, 0x437CF8, 13}, {0x80, 7, 0x437CF8, 13}, {1, 4, 0x437CE0, 4}, {0, 5, 0x437CE0, 4}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.flag) << ", " << k.counter);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&k](EeContext&) {
                                                 wr64(kSp, 0x1000);  // the frame's ra
                                                 wr32(kGp - 0x6E94, k.counter);
                                                 guest_ram::ram(kFlag37)[0] = k.flag;
                                               }),
                           .memory = {{guest_ram::ram(kGp - 0x8000), 0x8000}},
                           .writes = {{kGp - 0x7434, 2}, {kGp - 0x71E0, 4}, {kGp - 0x6E90, 4}, {kGp - 0x7210, 4},
                                      {kGp - 0x720C, 4}, {kGp - 0x63D0, 2}, {kGp - 0x63CC, 2}, {kGp - 0x63BE, 2},
                                      {kGp - 0x6E98, 4}, {kGp - 0x6934, 4}, {kGp - 0x6E94, 4}},
                           .frame = 0x10};
    const first_at::Watch watch(0x3BFDC8);
    const harness::Outcome o = halting_run::run(0x3A97B0, s, "missing code at 0x003C1C90 (ra 0x003A9860)");
    ASSERT_TRUE(first_at::seen());
    EXPECT_EQ(first_at::ctx().gpr[31].lo, 0x3A97E8u) << "the flag getter returns into the start";
    EXPECT_EQ(first_at::calls(), 0u) << "asked before the calls of unit 0x350000";
    EXPECT_EQ(call_targets(o), (std::vector<u32>{0x353D58, 0x353DB0, 0x353658, 0x353E08, 0x3533E8}));
    EXPECT_EQ(rd32(kGp - 0x6E98), k.table);
    EXPECT_EQ(rd32(kGp - 0x6E90), k.scene);
    EXPECT_EQ(rd32(kGp - 0x6E94), k.counter + 1);
    EXPECT_EQ(guest_ram::ram(kFlag37)[0], k.flag) << "only read";
  }
}

}  // namespace
