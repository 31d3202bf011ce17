// The time-table sequence of unit 0x3AC000 registering its time-row task
// through the real task pool of unit 0x344000 (0x3464F8), and the body run
// on the record the pool handed out. The text routine is the shared text
// stand-in; the other callees are scripted recording stubs. The pool
// records, the frame counts and the state table are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/effect_test.h"
#include "tests/generated/common/text_stub.h"

TEXT_STUB_UNIT()

namespace {

using namespace effect_test;
using text_stub::texts;

constexpr u32 kTable = 0x3AD678, kRowBody = 0x3AD2C8;
constexpr u32 kState = kGp - 0x6394, kRowIndex = kGp - 0x6E54, kCounter = kGp - 0x6390, kOnOff = kGp - 0x7210;
constexpr u32 kStateTable = 0x51DD80;
constexpr u32 kHandlers[6] = {0x3AD6AC, 0x3AD6C0, 0x3AD718, 0x3AD7E4, 0x3AD840, 0x3AD8C0};
constexpr u32 kRowFrames = 0x440E20;

class RowsPool : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    for (u32 i = 0; i < 6; ++i) wr32(kStateTable + 4 * i, kHandlers[i]);
    for (u32 i = 0; i < 8; ++i) wr32(kRowFrames + 8 * i, 1000 + 37 * i);
    harness::script(0x3712C0, {.v0 = 0, .f0 = 0, .writes = {}});
    harness::script(0x36D860, {.v0 = 3, .f0 = 0, .writes = {}});
  }
  // One wait-step call on row 5 with a pool of `records` free ones (held
  // when `hold`).
  static harness::Outcome wait_step(u32 records, bool hold) {
    return harness::checked_run(
        kTable, {.init = from_marked(kSp, kGp,
                                     [records, hold](EeContext&) {
                                       texts().clear();
                                       task_pool::build(kGp, kPoolRecords, records, kPoolMark);
                                       if (hold) wr16(kGp + task_pool::kHold, 1);
                                       wr16(kState, 2);
                                       wr16(kRowIndex, 5);
                                       wr32(kCounter, 70);
                                       wr32(kOnOff, 0);
                                     }),
                 .memory = {{ram(kPoolRecords), 3 * task_pool::kRecordBytes}},
                 .writes = pool_writes(records) + Spans{{kState, 2}, {kCounter, 4}, {kOnOff, 4}}});
  }
};

TEST_F(RowsPool, TheRowTaskIsRegisteredWithItsRowAndRunsFromThePoolsRecord) {
  const harness::Outcome o = wait_step(2, false);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  const std::vector<u32> run = task_pool::records(task_pool::kRunHead);
  ASSERT_EQ(run.size(), 1u);
  const u32 r = run[0];
  EXPECT_EQ(r, pool_record(0));
  EXPECT_EQ(rd32(r + 0x08), kRowBody);
  EXPECT_EQ(rd16(r + 0x1A), 5u);
  EXPECT_EQ(rd16(r + 0x18), 0u);
  EXPECT_EQ(rd16(kState), 3u);
  EXPECT_EQ(rd32(kCounter), 33u);
  EXPECT_EQ(rd32(kOnOff), 1u);
  EXPECT_EQ(rd32(kGp + task_pool::kFreeCount), 1u);

  // The body's first run on that record.
  std::vector<u8> rec(ram(r), ram(r) + task_pool::kRecordBytes);
  const harness::Outcome b = harness::checked_run(
      kRowBody, {.init = from_marked(kSp, kGp,
                                     [&rec, r](EeContext& c) {
                                       texts().clear();
                                       std::memcpy(ram(r), rec.data(), rec.size());
                                       c.gpr[a0].lo = r;
                                     }),
                 .memory = {{ram(r), task_pool::kRecordBytes}},
                 .writes = {{r + 0x18, 2}, {r + 0x1C, 0x18}}});
  EXPECT_EQ(rd16(r + 0x18), 1u);
  EXPECT_EQ(rd32(r + 0x1C), 29u);
  EXPECT_EQ(rd32(r + 0x20), static_cast<u32>((1000 + 37 * 5) * 100 / 60));
  ASSERT_EQ(texts().size(), 2u);
  EXPECT_EQ(texts()[0].t2, 6u);
  EXPECT_EQ(b.ctx.gpr[sp].lo, kSp);
}

TEST_F(RowsPool, AnEmptyOrHeldPoolRegistersNothingAndTheDelayStillStarts) {
  for (const bool hold : {false, true}) {
    SCOPED_TRACE(hold);
    const u32 records = hold ? 2 : 0;
    wait_step(records, hold);
    EXPECT_TRUE(task_pool::records(task_pool::kRunHead).empty());
    // Past the free list's links, every byte of the records as built.
    for (u32 k = 0; k < records * task_pool::kRecordBytes; ++k) {
      if (k % task_pool::kRecordBytes < 8) continue;
      ASSERT_EQ(ram(kPoolRecords)[k], kPoolMark) << k;
    }
    EXPECT_EQ(rd32(kGp + task_pool::kFreeCount), records);
    EXPECT_EQ(rd16(kState), 3u);
    EXPECT_EQ(rd32(kCounter), 33u);
    EXPECT_EQ(rd32(kOnOff), 1u);
  }
}

}  // namespace
