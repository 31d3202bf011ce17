// The dialog record's accessors, input steps, flag rankings and tests of
// unit 0x360000 (with the harness probes), with unit 0x35C000's job flag
// readers and wrap_range real; 0x3B4D28 (unit 0x3B4000) is a recording stub.
// Every call runs in the three modes of the harness.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/common/dialog_records.h"
#include "tests/generated/common/dialog_run.h"

namespace {

using namespace unit_test;
namespace job = dialog_records::job;
using L = kit::UnitInfo<0x360000>;

constexpr u32 kSetChoice = 0x360C98, kChoiceInput = 0x360CA0, kGetChoice = 0x360D48, kMoveSelection = 0x360D50,
              kPriorityA = 0x360DE0, kPriorityB = 0x360E38, kPriorityC = 0x360E88, kInputBit8 = 0x360EE0,
              kWaitThen = 0x360F28, kMainWaiting = 0x3616C8, kFlagSet = 0x361968, kFlagClear = 0x361B18,
              kOnly8002 = 0x361B28, kOnly8002Masked = 0x361B58;
constexpr u32 kAnnounce = 0x3B4D28;
constexpr u32 kRecord = dialog_records::dialog::kRecord;
constexpr u32 kRecordBytes = 0xA8;
constexpr u32 kFlagByte = kRecord + 0x16;

class Accessors : public UnitTest<0x360000, 0x35C000, 0x3B4000, 0x3E4000, 0x3DC000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    std::memset(ram(job::kRecord), 0, job::kEnd);
    std::memset(ram(kRecord), 0, kRecordBytes);
  }
  static harness::Outcome call(u32 routine, std::function<void(EeContext&)> regs = {}) {
    return u13_dialog::run_on(routine, {{kRecord, kRecordBytes}, {job::kRecord, job::kEnd}},
                              [regs](EeContext& c) {
                                c.gpr[a0].lo = kRecord;
                                if (regs) regs(c);
                              },
                              {{kRecord, kRecordBytes}});
  }
  static u32 word(u32 off) { return rd32(kRecord + off); }
  static void word(u32 off, u32 v) { wr32(kRecord + off, v); }
  // The a0 of each announcement, in order.
  static std::vector<u64> announced(const harness::Outcome& o) {
    std::vector<u64> v;
    for (const harness::StubCall& c : o.calls)
      if (c.target == kAnnounce) v.push_back(c.a[0]);
    return v;
  }
};

TEST_F(Accessors, ChoiceIsTheWordAtC) {
  harness::Outcome o = call(kSetChoice, [](EeContext& c) { c.gpr[a1].lo = 0xFFFFFFFF80000001ull; });
  EXPECT_EQ(word(0x0C), 0x80000001u);
  EXPECT_EQ(o.cycles, 2u);
  EXPECT_EQ(u13_dialog::stored_offsets(o, kRecord, kRecordBytes), std::vector<u32>{0x0C});
  o = call(kGetChoice);
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0x80000001u));
  EXPECT_EQ(o.cycles, 2u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, gp, sp, ra}));
}

TEST_F(Accessors, ChoiceInputPicksConfirmsAndAnnounces) {
  const struct {
    const char* what;
    u32 choice, input;
    u32 choice_after;
    u64 v0;
    std::vector<u64> announced;
    u64 cycles;
  } cases[] = {
      {"0x8000 picks 1", 0, 0x8000, 1, 0, {2}, 31},
      {"0x2000 picks 0", 1, 0x2000, 0, 0, {2}, 31},
      {"1 picked again", 1, 0x8000, 1, 0, {}, 27},
      {"both bits give 0", 1, 0xA000, 0, 0, {2}, 31},
      {"both bits with choice 0", 0, 0xA000, 0, 0, {}, 27},
      {"no input", 1, 0, 1, 0, {}, 27},
      // A confirming bit keeps the choice: announced as 1 for choice 0, else 0.
      {"confirming with both bits", 0, 0xA000 | 0x4, 0, 1, {1}, 26},
      {"confirming choice 1", 1, 0x800, 1, 1, {0}, 25},
      {"every confirming bit", 1, 0x8FC, 1, 1, {0}, 25},
      {"bits outside 0x8FC confirm nothing", 0, 0x7703, 0, 0, {}, 27},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::memset(ram(kRecord), 0, kRecordBytes);
    word(0x0C, k.choice);
    word(0x20, k.input);
    const harness::Outcome o = call(kChoiceInput);
    EXPECT_EQ(word(0x0C), k.choice_after);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(u32{*ram(kRecord + 0x17)}, 1u);
    EXPECT_EQ(announced(o), k.announced);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, u13_dialog::kSp);
  }
}

TEST_F(Accessors, MoveSelectionWrapsAndAnnounces) {
  const struct {
    const char* what;
    u32 selection, input;
    u32 after;
    u64 v0;
    u64 wrap;  // wrap_range's charge
  } cases[] = {
      {"up from 0 wraps to 3", 0, 0x1000, 3, 1, 6},
      {"down from 3 wraps to 0", 3, 0x4000, 0, 1, 7},
      {"down", 1, 0x4000, 2, 1, 7},
      {"up", 2, 0x1000, 1, 1, 7},
      {"both bits stay", 1, 0x5000, 1, 0, 7},
      {"no bits", 2, 0x8FC, 2, 0, 7},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::memset(ram(kRecord), 0, kRecordBytes);
    word(0x08, k.selection);
    word(0x1C, k.input);
    const harness::Outcome o = call(kMoveSelection);
    EXPECT_EQ(word(0x08), k.after);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // A move is announced with 2 and shows message 0 (here already shown: 27 to return).
    EXPECT_EQ(announced(o), k.v0 ? std::vector<u64>{2} : std::vector<u64>{});
    const u64 up = (k.input & 0x1000) != 0;
    EXPECT_EQ(o.cycles, 10 + up + 8 + k.wrap + (k.v0 ? 43 : 9));
    EXPECT_EQ(o.ctx.gpr[sp].lo, u13_dialog::kSp);
  }
}

// The three rankings by the stated table: the first set bit of 0x1, 0x8,
// 0x4, 0x400, 0x100, 0x200, 0x4000 decides.
TEST_F(Accessors, FlagPrioritiesRankTheFirstSetBit) {
  const u32 order[7] = {0x1, 0x8, 0x4, 0x400, 0x100, 0x200, 0x4000};
  const u64 rank_a[7] = {1, 1, 0, 1, 1, 0, 1}, rank_b[7] = {1, 1, 1, 1, 1, 1, 1}, rank_c[7] = {2, 2, 1, 2, 2, 1, 2};
  std::vector<u32> words = {0, 0x2, 0x1000, 0x8000, 0x2 | 0x1000 | 0x8000 | 0x3000, 0x5, 0x204, 0x4004, 0xFFFFFFFF};
  for (const u32 b : order) words.push_back(b | 0x8000);
  for (const u32 w : words) {
    SCOPED_TRACE(testing::Message() << std::hex << w);
    u32 first = 7;
    for (u32 j = 0; j < 7 && first == 7; ++j)
      if (w & order[j]) first = j;
    const struct {
      u32 routine;
      const u64* rank;
    } routines[] = {{kPriorityA, rank_a}, {kPriorityB, rank_b}, {kPriorityC, rank_c}};
    for (const auto& r : routines) {
      const harness::Outcome o = call(r.routine, [w](EeContext& c) { c.gpr[a0].lo = sx(w); });
      EXPECT_EQ(o.ctx.gpr[v0].lo, first == 7 ? 0 : r.rank[first]) << std::hex << r.routine;
      // Two a test after the first mask, and the return's two.
      EXPECT_EQ(o.cycles, first == 7 ? 17u : 1 + 2 * (first + 1) + 2);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, gp, sp, ra}));
    }
  }
  // The stated edge cases.
  const struct {
    u32 routine, w;
    u64 v0;
  } edges[] = {{kPriorityA, 0x5, 1}, {kPriorityA, 0x204, 0}, {kPriorityC, 0x4004, 1}};
  for (const auto& e : edges)
    EXPECT_EQ(call(e.routine, [&e](EeContext& c) { c.gpr[a0].lo = e.w; }).ctx.gpr[v0].lo, e.v0);
}

TEST_F(Accessors, InputBit8EndsTheDialog) {
  for (const u32 input : {0x100u, 0xFFFFFFFFu, 0xFEFFu, 0u}) {
    SCOPED_TRACE(input);
    word(0x00, 5);
    word(0x20, input);
    const harness::Outcome o = call(kInputBit8);
    const bool set = input & 0x100;
    EXPECT_EQ(o.ctx.gpr[v0].lo, set ? 1u : 0u);
    EXPECT_EQ(word(0x00), set ? 26u : 5u);
    EXPECT_EQ(announced(o), set ? std::vector<u64>{0} : std::vector<u64>{});
    EXPECT_EQ(o.cycles, set ? 17u : 12u);
  }
}

TEST_F(Accessors, WaitThenSetsTheCountdownAndState4) {
  const harness::Outcome o = call(kWaitThen, [](EeContext& c) { c.gpr[a1].lo = 9; });
  EXPECT_EQ(u13_dialog::stored_offsets(o, kRecord, kRecordBytes), (std::vector<u32>{0x04, 0x10, 0x00}));
  EXPECT_EQ(word(0x04), 9u);
  EXPECT_EQ(word(0x10), 60u);
  EXPECT_EQ(word(0x00), 4u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 60u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 4u);
  EXPECT_EQ(o.cycles, 6u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, gp, sp, ra}));
}

TEST_F(Accessors, MainWaitingInStatesOneTwoAndTwentySeven) {
  std::vector<u32> states;
  for (u32 s = 0; s <= 28; ++s) states.push_back(s);
  states.push_back(0xFFFFFFFF);
  for (const u32 s : states) {
    SCOPED_TRACE(s);
    word(0x00, s);
    const harness::Outcome o = call(kMainWaiting);
    const bool waiting = s == 1 || s == 2 || s == 27;
    EXPECT_EQ(o.ctx.gpr[v0].lo, waiting ? 1u : 0u);
    EXPECT_EQ(o.ctx.gpr[a0].lo, waiting ? 1u : 0u);
    EXPECT_EQ(o.cycles, s == 1 || s == 2 ? 10u : s == 27 ? 12u : 11u);
  }
}

TEST_F(Accessors, FlagByteSetAndCleared) {
  std::memset(ram(kRecord), 0x55, kRecordBytes);
  harness::Outcome o = call(kFlagSet);
  EXPECT_EQ(u32{*ram(kFlagByte)}, 1u);
  EXPECT_EQ(u13_dialog::stored_offsets(o, kRecord, kRecordBytes), std::vector<u32>{0x16});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0x610000u);
  EXPECT_EQ(o.cycles, 4u);
  o = call(kFlagClear);
  EXPECT_EQ(u32{*ram(kFlagByte)}, 0u);
  EXPECT_EQ(u32{*ram(kFlagByte + 1)}, 0x55u);
  EXPECT_EQ(o.cycles, 3u);
}

// Through the real flag readers on a fixture job record (+0x54 = 1, the
// slot free unless given).
TEST_F(Accessors, JobFlagsOnly8002) {
  const struct {
    const char* what;
    u32 flags, w54, slot;
    u64 plain, masked;
  } cases[] = {
      {"none", 0, 1, 0, 1, 1},
      {"0x2", 0x2, 1, 0, 1, 1},
      {"0x8000 stored", 0x8000, 1, 0, 1, 1},
      {"0x8002", 0x8002, 1, 0, 1, 1},
      {"a request pending", 0x2, 1, 0x12, 1, 1},
      {"0x1", 0x1, 1, 0, 0, 0},
      {"0x4 from +0x54", 0, 0, 0, 0, 0},
      {"bit 16", 0x10000, 1, 0, 0, 0},
      {"bit 31", 0x80000000, 1, 0, 0, 0},
      // The masked reader clears bits 12 and 13.
      {"0x3000", 0x3000, 1, 0, 0, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    wr32(job::at(job::kFlags), k.flags);
    wr32(job::at(job::kResult54), k.w54);
    wr32(job::at(job::kSlot), k.slot);
    for (const bool masked : {false, true}) {
      const harness::Outcome o = call(masked ? kOnly8002Masked : kOnly8002);
      EXPECT_EQ(o.ctx.gpr[v0].lo, masked ? k.masked : k.plain) << (masked ? "masked" : "plain");
      EXPECT_EQ(o.ctx.gpr[v1].lo, sx(0xFFFF7FFDu));
      // 11 of its own and the reader's.
      const u64 reader = (masked ? 13 : 10) + (k.w54 == 0) + (k.slot == 0 ? 3 : 0);
      EXPECT_EQ(o.cycles, 11 + reader);
    }
  }
}

TEST_F(Accessors, EveryEntryStartsAtItsOwnLabel) {
  EXPECT_TRUE(u13_dialog::sweep_clean<L>(
      {{0x360C98, 0x360F40}, {0x3616C8, 0x3616F8}, {0x361968, 0x361978}, {0x361B18, 0x361B88}},
      [](EeContext& c) {
        for (const u32 r : {a0, s0, s1}) c.gpr[r].lo = kRecord;
      },
      {{kRecord, kRecordBytes}}, 0x40));
}

}  // namespace
