// job_record_reset of unit 0x360000 (with the harness probes) on a fixture
// record at 0x617300, ending in unit 0x35C000's job_request_fixed as
// written; the library's start-up 0x406560 is a recording stub.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "generated/units/common/dialog_records.h"
#include "tests/generated/common/dialog_run.h"

namespace {

using namespace unit_test;
using u13_dialog::kSp;
namespace job = dialog_records::job;
using L = kit::UnitInfo<0x360000>;

constexpr u32 kReset = 0x360410, kStartUp = 0x406560;

u32 base_word(u32 off) { return 0x9000 + off; }

class JobReset : public UnitTest<0x360000, 0x35C000, 0x404000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    for (u32 off = 0; off < job::kEnd; off += 4) wr32(job::at(off), base_word(off));
  }
  static harness::Outcome call() {
    return u13_dialog::run_on(
        kReset, {{job::kRecord, job::kEnd}},
        [](EeContext& c) {
          c.gpr[a0].lo = 0xA0;
          c.gpr[a1].lo = 0xA1;
          c.gpr[a2].lo = 0xA2;
          c.gpr[a3].lo = 0xA3;
        },
        {{job::kRecord, job::kEnd}});
  }
};

TEST_F(JobReset, TheFieldsAreClearedAndRequest3Placed) {
  const harness::Outcome o = call();
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kStartUp);
  EXPECT_EQ(o.calls[0].a[0], 0xA0u);
  EXPECT_EQ(o.calls[0].a[1], 0xA1u);
  EXPECT_EQ(o.calls[0].a[2], 0xA2u);
  EXPECT_EQ(o.calls[0].a[3], 0xA3u);
  // job_request's answer: the slot was free
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  const std::vector<u32> zero = {0x00, 0x04, 0x08, 0x0C, 0x4C, 0x50, 0x54, 0x58, 0x5C, 0x74, 0x78, 0x7C, 0xCC, 0xD0};
  for (u32 off = 0; off < 0xD4; off += 4) {
    u32 want = base_word(off);
    if (std::find(zero.begin(), zero.end(), off) != zero.end()) want = 0;
    if (off == 0x14) want = 1;
    if (off == job::kSlot) want = 3;          // request 3
    if (off == job::kContinuation) want = 1;  // as job_request leaves it
    EXPECT_EQ(rd32(job::at(off)), want) << "+0x" << std::hex << off;
  }
  for (u32 i = 0; i < 32; ++i) EXPECT_EQ(*ram(job::at(0xD4 + i)), 0u) << "head byte " << i;
  // the stores in order: the fourteen, the heads byte by byte, the two, then job_request's
  std::vector<u32> want = {0x00, 0x14, 0x04, 0x08, 0x0C, 0xC8, 0xCC, 0x58, 0x5C, 0x4C, 0x50, 0x54, 0x74, 0xD0};
  for (u32 k = 0; k < 16; ++k) {
    want.push_back(0xD4 + k);
    want.push_back(0xE4 + k);
  }
  for (const u32 off : {0x7Cu, 0x78u, 0xC8u, 0x10u}) want.push_back(off);
  EXPECT_EQ(u13_dialog::stored_offsets(o, job::kRecord, job::kEnd), want);
  // 5 + 21 + 16 * 8 + 6 of its own, job_request_fixed's 16
  EXPECT_EQ(o.cycles, 160u + 16u);
}

TEST_F(JobReset, TheEntrySweepEndsFromEveryEntry) {
  EXPECT_TRUE(u13_dialog::sweep_clean<L>(
      {{kReset, 0x3604B0}},
      [](EeContext& c) {
        wr64(kSp + 0x10, 0x1000);  // ra in the frame
        c.gpr[s0].lo = job::kRecord;
        c.gpr[v1].lo = 0;  // the loop's count
      },
      {{job::kRecord, job::kEnd}}, 0x20));
}

}  // namespace
