// The sequence start 0x3A97B0 against its callees as the program has them:
// 0x3BFDC8 of unit 0x3BC000 (run real) is not written yet, and units
// 0x3C0000 and 0x3B8000 have no routine written (the test's own, unwritten
// as in the program). Each run halts in all three modes alike with the
// missing-code report naming the callee and the return point.
#include <gtest/gtest.h>

#include <cstring>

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
      {"from the start", 0x3A97B0, "missing code at 0x003BFDC8 (ra 0x003A97E8)"},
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

}  // namespace
