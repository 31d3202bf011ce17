// The second and third dialog state machines of unit 0x360000 (with the
// harness probes) driven run by run on fixture state tables, with the real
// job flag readers and requests of unit 0x35C000 on a fixture job record,
// the real boxes and tweens, and scripted input words. The message table is
// a fixture of messages without lines; units 0x3DC000 and 0x3E4000 (the
// drawing) are recording stubs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/common/dialog_records.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/dialog_run.h"

namespace {

using namespace unit_test;
using u13_dialog::gp_addr;
namespace job = dialog_records::job;
using L = kit::UnitInfo<0x360000>;

constexpr u32 kStartMain = 0x361678, kStartSecond = 0x3616F8, kRunSecond = 0x361710, kRunThird = 0x361978, kStartThird = 0x361AA8;
constexpr u32 kRecord = dialog_records::dialog::kRecord, kRecordBytes = 0xA8;
constexpr u32 kSecondTable = 0x4FC310, kThirdTable = 0x4FC330;
constexpr u32 kInput = gp_addr(-0x7414), kOption = 0x439C92, kLastChoice = gp_addr(-0x65AC);
constexpr u32 kSecondBlocks[7] = {0x361768, 0x3617A4, 0x3617C0, 0x3617E4, 0x3618C4, 0x3618F4, 0x361918};
constexpr u32 kThirdBlocks[6] = {0x3619C4, 0x3619E4, 0x361A00, 0x361A28, 0x361A6C, 0x361A8C};

class Machines : public UnitTest<0x360000, 0x35C000, 0x3DC000, 0x3E4000, 0x3B4000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    u13_dialog::reset_fixture();
    // The state tables: state k reaches the k-th block.
    for (u32 k = 0; k < 7; ++k) wr32(kSecondTable + 4 * k, kSecondBlocks[k]);
    for (u32 k = 0; k < 6; ++k) wr32(kThirdTable + 4 * k, kThirdBlocks[k]);
    wr32(kInput, 0);
    *ram(kOption) = 0;
  }
  static harness::Outcome run(u32 routine) {
    return u13_dialog::run_on(routine,
                              {{kRecord, kRecordBytes}, {job::kRecord, job::kEnd}, {kInput, 4}, {kLastChoice, 1}},
                              {}, {{kRecord, kRecordBytes}, {job::kRecord, job::kEnd}, {kLastChoice, 1}});
  }
  static u32 own(u32 routine, u32 end) {
    harness::Setup s{.init = [](EeContext& c) {
                       c.gpr[sp].lo = u13_dialog::kSp;
                       c.gpr[gp].lo = u13_dialog::kGp;
                     },
                     .writes = {{kRecord, kRecordBytes}, {job::kRecord, job::kEnd}}};
    return static_cast<u32>(harness::own_cycles(routine, routine, end, s).own);
  }
  static u32 word(u32 off) { return rd32(kRecord + off); }
  static void word(u32 off, u32 v) { wr32(kRecord + off, v); }
  static u32 shown() { return *ram(kRecord + 0x15); }
  static void flags(u32 f) { wr32(job::at(job::kFlags), f); }
  static void slot(u32 code) { wr32(job::at(job::kSlot), code); }
  static u32 slot() { return rd32(job::at(job::kSlot)); }
  // One run from a state with the record, the job flags, the slot and the
  // input word given; the message number shown before is `shown_before`.
  struct OneRun {
    const char* what;
    u32 state, flags, slot, countdown, counter, input;
    u32 state_after, slot_after, countdown_after;
    u64 v0;
    int shown;  // the message shown, -1 none
    u32 updates;  // dialog_update_message calls
  };
  static void expect_one_run(u32 routine, const OneRun& k, u8 shown_before) {
    SCOPED_TRACE(k.what);
    std::memset(ram(kRecord), 0, kRecordBytes);
    *ram(kRecord + 0x15) = shown_before;
    word(0x00, k.state);
    word(0x10, k.countdown);
    word(0x24, k.counter);
    flags(k.flags);
    slot(k.slot);
    wr32(kInput, k.input);
    const harness::Outcome o = run(routine);
    EXPECT_EQ(word(0x00), k.state_after);
    EXPECT_EQ(slot(), k.slot_after);
    EXPECT_EQ(word(0x10), k.countdown_after);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(shown(), k.shown < 0 ? shown_before : static_cast<u32>(k.shown));
    EXPECT_EQ(update_calls(o), k.updates);
  }
  static u32 update_calls(const harness::Outcome& o) {
    u32 n = 0;
    for (const harness::StubCall& c : o.calls) n += c.target == 0x3DEB80;  // one per dialog_update_message
    return n;
  }
};

// ---- the third machine ----------------------------------------------------------------

TEST_F(Machines, ThirdMachineRunsOneBlock) {
  const OneRun cases[] = {
      {"0: flags clear", 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, -1, 0},
      {"0: a failure", 0, 0x1, 0, 0, 0, 0, 3, 0, 0, 1, -1, 0},
      {"0: pending", 0, 0, 7, 0, 0, 0, 0, 7, 0, 1, -1, 0},
      {"1: the request taken", 1, 0, 0, 0, 0, 0, 2, 0x12, 0, 1, -1, 0},
      {"1: the slot taken", 1, 0, 9, 0, 0, 0, 1, 9, 0, 1, -1, 0},
      {"2: flags clear", 2, 0, 0, 0, 0, 0, 5, 0, 0, 1, -1, 0},
      {"2: flags", 2, 0x400, 0, 0, 0, 0, 3, 0, 0, 1, -1, 0},
      {"2: pending", 2, 0, 0x12, 0, 0, 0, 2, 0x12, 0, 1, -1, 0},
      {"3: counting down", 3, 0, 0, 5, 0, 0, 3, 0, 4, 2, -1, 1},
      {"3: the countdown over", 3, 0, 0, 0, 0, 0, 4, 0, 0, 2, 0, 1},
      {"3: an input bit cuts it short", 3, 0, 0, 100, 0, 0x4, 4, 0, 100, 2, 0, 1},
      {"3: bits outside 0x8FC", 3, 0, 0, 100, 0, 0x7703, 3, 0, 99, 2, -1, 1},
      {"4: the box still moving", 4, 0, 0, 0, 3, 0, 4, 0, 0, 2, -1, 1},
      {"4: the box standing", 4, 0, 0, 0, 1, 0, 5, 0, 0, 0, -1, 1},
      {"5: the end", 5, 0, 0, 0, 0, 0, 5, 0, 0, 0, -1, 0},
      {"6: beyond the table", 6, 0x1, 0, 0, 0, 0, 6, 0, 0, 1, -1, 0},
      {"0xFFFFFFFF: beyond the table", 0xFFFFFFFF, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0, 1, -1, 0},
  };
  for (const OneRun& k : cases) expect_one_run(kRunThird, k, 0x21);
}

// The machines' own charges, their callees' left to their own tests.
TEST_F(Machines, OwnChargesOfBothMachines) {
  const struct {
    u32 routine, state, flags, slot;
    u32 own;
  } cases[] = {
      {kRunThird, 6, 0, 0, 18},       // the head of 12 and the end of 6
      {kRunThird, 0, 0, 0, 30},       // and the jump of 5, the block of 7
      {kRunThird, 0, 0x8000, 0, 26},  // pending: the block's test only
      {kRunThird, 5, 0, 0, 24},       // block 0x361A8C: one word into the end
      // The head of 16, the s1 and request tests of 3, the request's 2, the draw's 2, the end of 9.
      {kRunSecond, 7, 0, 0, 32},
      {kRunSecond, 7, 0, 4, 30},  // without the request
      {kRunSecond, 6, 0, 0, 40},  // and the jump of 5, block 0x361918 of 3
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.routine << " state " << k.state);
    word(0x00, k.state);
    flags(k.flags);
    slot(k.slot);
    EXPECT_EQ(own(k.routine, k.routine == kRunThird ? 0x361AA8 : 0x361968), k.own);
  }
}

// dialog_start_third, then runs until the ending one: F clear, request 0x12
// taken and finished (the test clears the slot as the job machine would),
// with failure flags the countdown of 300, message 0, eight box steps.
TEST_F(Machines, ThirdMachineOverManyRuns) {
  *ram(kRecord + 0x16) = 1;
  *ram(kOption) = 1;
  run(kStartThird);
  ASSERT_EQ(word(0x00), 0u);
  EXPECT_EQ(word(0x10), 300u);
  EXPECT_EQ(shown(), 0x21u);
  std::vector<u64> results;
  u32 runs = 0;
  for (; runs < 400; ++runs) {
    if (runs == 2) {
      ASSERT_EQ(word(0x00), 2u);
      ASSERT_EQ(slot(), 0x12u);
      // The request waits: the machine does too.
      results.push_back(run(kRunThird).ctx.gpr[v0].lo);
      ASSERT_EQ(word(0x00), 2u);
      slot(0);
      flags(0x400);
    }
    const harness::Outcome o = run(kRunThird);
    results.push_back(o.ctx.gpr[v0].lo);
    if (o.ctx.gpr[v0].lo == 0) break;
  }
  // 0 → 1 → 2 (waiting once) → 3, 300 counting runs, the 301st shows 0,
  // then 8 steps of the box: the last one ends the dialog.
  ASSERT_EQ(results.size(), 3u + 1 + 301 + 8);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(results[i], 1u) << i;
  for (u32 i = 4; i < results.size() - 1; ++i) ASSERT_EQ(results[i], 2u) << i;
  EXPECT_EQ(results.back(), 0u);
  EXPECT_EQ(word(0x00), 5u);
  EXPECT_EQ(shown(), 0u);
}

TEST_F(Machines, StartThirdNeedsTheFlagByteAndTheOption) {
  const struct {
    u8 flag, option;
    u32 state;
  } cases[] = {{1, 1, 0}, {1, 0, 5}, {0, 1, 5}, {0, 0, 5}, {7, 0x80, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.flag) << " " << int(k.option));
    std::memset(ram(kRecord), 0x55, kRecordBytes);
    *ram(kRecord + 0x16) = k.flag;
    *ram(kOption) = k.option;
    const harness::Outcome o = run(kStartThird);
    EXPECT_EQ(word(0x00), k.state);
    EXPECT_EQ(u32{*ram(kRecord + 0x16)}, 0u);
    EXPECT_EQ(word(0x10), 300u);
    // The message box closed at 0xB4, then message 0x21 started.
    EXPECT_EQ(rd32(kRecord + 0x28 + 0x1C), 0xB4u);
    EXPECT_EQ(shown(), 0x21u);
    EXPECT_EQ(word(0x24), 8u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, u13_dialog::kSp);
  }
}

// ---- the second machine ----------------------------------------------------------------

TEST_F(Machines, SecondMachineRunsOneBlock) {
  // The message box is drawn on every run.
  const OneRun cases[] = {
      // With no request pending the run ends in request 3.
      {"0: clear", 0, 0, 0, 0, 0, 0, 1, 3, 0, 1, -1, 1},
      {"0: a failure", 0, 0x1, 0, 0, 0, 0, 6, 3, 0, 1, -1, 1},
      {"0: rank 1", 0, 0x4, 0, 0, 0, 0, 6, 3, 0, 1, -1, 1},
      {"0: rank 2", 0, 0x8, 0, 0, 0, 0, 3, 3, 0, 1, -1, 1},
      {"0: pending skips the request", 0, 0x1, 0x1A, 0, 0, 0, 0, 0x1A, 0, 1, -1, 1},
      {"1: request 0x1A", 1, 0, 0, 0, 0, 0, 2, 0x1A, 0, 1, -1, 1},
      {"1: the slot taken", 1, 0, 5, 0, 0, 0, 1, 5, 0, 1, -1, 1},
      {"2: rank 0", 2, 0, 0, 0, 0, 0, 6, 3, 0, 1, -1, 1},
      {"2: rank 2", 2, 0x100, 0, 0, 0, 0, 3, 3, 0, 1, -1, 1},
      {"2: pending", 2, 0x100, 9, 0, 0, 0, 2, 9, 0, 1, -1, 1},
      {"3: rank 1 and nothing pending", 3, 0x4, 0, 0, 0, 0, 0, 3, 0, 1, -1, 1},
      {"3: 0x1 with 0x800", 3, 0x1, 0, 0, 0, 0x800, 6, 3, 0, 1, 0x1C, 1},
      {"3: 0x1 without input", 3, 0x1, 0, 0, 0, 0, 3, 3, 0, 1, 0x1C, 1},
      {"3: 0x1 with 0x10 only", 3, 0x1, 0, 0, 0, 0x10, 3, 3, 0, 1, 0x1C, 1},
      {"3: 0x8 with 0x10", 3, 0x8, 0, 0, 0, 0x10, 4, 3, 0, 1, 0x1D, 1},
      {"3: 0x100 with 0x40", 3, 0x100, 0, 0, 0, 0x40, 6, 3, 0, 1, 0x1E, 1},
      {"3: 0x400 with both", 3, 0x400, 0, 0, 0, 0x50, 4, 3, 0, 1, 0x1F, 1},
      {"3: 0x4000", 3, 0x4000, 0, 0, 0, 0, 3, 3, 0, 1, 0x20, 1},
      {"3: pending only", 3, 0, 0x12, 0, 0, 0x10, 4, 0x12, 0, 1, -1, 1},
      {"4: request 0x1A", 4, 0, 0, 0, 0, 0, 5, 0x1A, 60, 1, 1, 1},
      {"4: the slot taken", 4, 0, 5, 0, 0, 0, 4, 5, 0, 1, 1, 1},
      {"5: counting", 5, 0, 0, 2, 0, 0, 5, 3, 1, 1, -1, 1},
      {"5: over", 5, 0, 0, 0, 0, 0, 0, 3, 0, 1, -1, 1},
      {"6: the end", 6, 0, 0, 0, 0, 0, 6, 3, 0, 0, -1, 1},
      {"7: beyond the table", 7, 0, 0, 0, 0, 0, 7, 3, 0, 1, -1, 1},
      {"beyond with a request pending", 0x80000000, 0, 4, 0, 0, 0, 0x80000000, 4, 0, 1, -1, 1},
  };
  for (const OneRun& k : cases) expect_one_run(kRunSecond, k, 0x30);
}

// A countdown of 60 after request 0x1A: 60 runs count it down, the 61st
// goes back to state 0.
TEST_F(Machines, SecondMachineCountdown) {
  word(0x00, 4);
  run(kRunSecond);
  ASSERT_EQ(word(0x00), 5u);
  ASSERT_EQ(word(0x10), 60u);
  slot(0);  // the job machine took the request
  for (u32 i = 1; i <= 60; ++i) {
    run(kRunSecond);
    ASSERT_EQ(word(0x00), 5u) << i;
    ASSERT_EQ(word(0x10), 60u - i);
    slot(0);
  }
  run(kRunSecond);
  EXPECT_EQ(word(0x00), 0u);
}

TEST_F(Machines, StartMainClosesBothBoxes) {
  std::memset(ram(kRecord), 0x55, kRecordBytes);
  *ram(kOption) = 1;
  *ram(kLastChoice) = 4;
  const harness::Outcome o = run(kStartMain);
  EXPECT_EQ(u13_dialog::stored_offsets(o, kRecord, 0x18 + 1), (std::vector<u32>{0x00, 0x18, 0x08, 0x0C, 0x15}));
  EXPECT_EQ(word(0x00), 0u);
  EXPECT_EQ(u32{*ram(kRecord + 0x18)}, 1u);
  EXPECT_EQ(word(0x08), 0u);
  EXPECT_EQ(word(0x0C), 0u);
  EXPECT_EQ(shown(), 0u);
  EXPECT_EQ(rd32(kRecord + 0x28 + 0x1C), 0xDCu);
  EXPECT_EQ(rd32(kRecord + 0x68 + 0x18), 0x140u);
  EXPECT_EQ(rd32(kRecord + 0x68 + 0x1C), 0x138u);
  EXPECT_EQ(u32{*ram(kLastChoice)}, 0xFFu);
  // 19 of its own and each reset's 9 and tween_set's 10.
  EXPECT_EQ(o.cycles, 19u + 19 + 19);
  EXPECT_EQ(o.ctx.gpr[sp].lo, u13_dialog::kSp);
}

TEST_F(Machines, StartSecondClosesTheBox) {
  std::memset(ram(kRecord), 0x55, kRecordBytes);
  const harness::Outcome o = run(kStartSecond);
  EXPECT_EQ(word(0x00), 0u);
  EXPECT_EQ(shown(), 0u);
  EXPECT_EQ(word(0x24), 0u);
  EXPECT_EQ(rd32(kRecord + 0x28 + 0x1C), 0xB4u);
  EXPECT_EQ(rd32(kRecord + 0x28 + 0x18), 0x140u);
  // 5 of its own, dialog_reset_message_box's 9 and tween_set's 10.
  EXPECT_EQ(o.cycles, 24u);
}

// Which block a state reaches comes from the table alone: state 2 sent to
// block 0x3619C4 runs that block; a word that is no entry of the unit goes
// to the dispatcher, which reports the missing code there.
TEST_F(Machines, TheStateTableAloneChoosesTheBlock) {
  wr32(kThirdTable + 4 * 2, 0x3619C4);
  word(0x00, 2);
  run(kRunThird);
  EXPECT_EQ(word(0x00), 1u);  // block 0x3619C4 with F clear, not block 0x361A00's 5
  wr32(kThirdTable + 4 * 2, 0x361A90);
  word(0x00, 2);
  const harness::Setup s{.init = [](EeContext& c) {
                           c.gpr[sp].lo = u13_dialog::kSp;
                           c.gpr[gp].lo = u13_dialog::kGp;
                         },
                         .writes = {{kRecord, kRecordBytes}}};
  halting_run::run(kRunThird, s, "missing code at 0x00361A90 (ra 0x00361990)");
}

TEST_F(Machines, EveryEntryStartsAtItsOwnLabel) {
  EXPECT_TRUE(u13_dialog::sweep_clean<L>({{0x361678, 0x3616C8}, {0x3616F8, 0x361968}, {0x361978, 0x361B18}},
                                         [](EeContext& c) {
                                           for (const u32 r : {a0, s0, s2}) c.gpr[r].lo = kRecord;
                                         },
                                         {{kRecord, kRecordBytes}, {job::kRecord, job::kEnd}, {kLastChoice, 1}},
                                         0x60));
}

}  // namespace
