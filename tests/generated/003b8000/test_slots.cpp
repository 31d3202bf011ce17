// The slot records, the slot code table and their resets of unit 0x3B8000.
// Every other unit is a recording stub: 0x3977B8 and 0x3B6220 answer as
// each case scripts, 0x405B30 and 0x40FA60 are only recorded. The records,
// the table and the two byte tables 0x51EA30 and 0x51EA10 are game data:
// fixtures with distinct bytes, the sign bit set in most.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kRecords = 0x43BC10, kTable = 0x1FAB1D0, kSlotOf = 0x51EA30, kColumnOf = 0x51EA10;
constexpr u32 kPadQuery = 0x3977B8, kAllow = 0x3B6220, kSend = 0x405B30, kFill = 0x40FA60;
// It falls 0x26 bytes into the 0x40-byte window at kGp - 0x6300 that run() lists, so its
// neighbours are covered too.
constexpr u32 kResetByte = kGp - 0x62DA;
constexpr u32 kA = 0x260000, kB = 0x260010;  // the pair's words for 0x3BA770

// The records and 8 bytes on either side.
constexpr u32 kRecArea = kRecords - 8, kRecAreaBytes = 0x30;
// The table and 16 bytes on either side.
constexpr u32 kTabArea = kTable - 0x10, kTabAreaBytes = 0x30;

// The step 7 is odd, so no two of the area's 0x30 bytes share a mark, and none of them is 0: a
// cleared byte always shows. The first record byte is index 8, 0x81 + 56 = 0xB9.
u8 rec_mark(u32 i) { return static_cast<u8>(0x81 + 7 * i); }
// The marks run from 0x9100 to 0xA987 without wrapping. None equals 0 or 0x8001, the values the
// routines store in most cases, so a store cannot pass for an untouched halfword.
u16 tab_mark(u32 i) { return static_cast<u16>(0x9100 + 0x111 * i); }

void fill_records() {
  for (u32 i = 0; i < kRecAreaBytes; ++i) ram(kRecArea)[i] = rec_mark(i);
}
void fill_table() {
  for (u32 i = 0; i < kTabAreaBytes / 2; ++i) wr16(kTabArea + 2 * i, tab_mark(i));
}

// The table area as a fill left it, with the halfwords of `stored` changed.
void expect_table(const std::vector<std::pair<u32, u16>>& stored) {
  // The loop covers the margins as well as the table, so a store just outside it shows up even
  // though the caller did not list it.
  for (u32 i = 0; i < kTabAreaBytes / 2; ++i) {
    const u32 at = kTabArea + 2 * i;
    u16 want = tab_mark(i);
    // There is no break, so the last entry for an address wins. An address that is odd or outside
    // the area matches no halfword and adds no check.
    for (const auto& [a, v] : stored)
      if (a == at) want = v;
    EXPECT_EQ(rd16(at), want) << std::hex << "halfword at 0x" << at;
  }
}

// The record area as a fill left it, with the bytes of `stored` changed.
void expect_records(const std::vector<std::pair<u32, u8>>& stored) {
  // As with the table, each byte not named in `stored` must still hold its mark. Callers rely on
  // this to prove that bytes 2 to 5 of a record stay as they were.
  for (u32 i = 0; i < kRecAreaBytes; ++i) {
    const u32 at = kRecArea + i;
    u8 want = rec_mark(i);
    for (const auto& [a, v] : stored)
      if (a == at) want = v;
    EXPECT_EQ(ram(at)[0], want) << std::hex << "byte at 0x" << at;
  }
}

// Four records of 8 bytes fill 0x20 bytes, so rec(3) is 0x43BC28 and the upper margin starts at
// 0x43BC30.
u32 rec(u32 i) { return kRecords + 8 * i; }

// Shared set-up for the slot tests: each case supplies its registers and the bytes it cares about,
// and run() puts them on top of freshly marked records and table.
class Slots : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
  // `writes` names the spans the case expects the routine to write; a routine that only reads gets
  // an empty list.
  static harness::Outcome run(u32 start, std::function<void(EeContext&)> init, Spans writes) {
    return harness::checked_run(start, {.init = from_marked(kSp, kGp,
                                                            [init](EeContext& c) {
                                                              // Both fills come before init, because the cases
                                                              // plant single bytes such as a slot's enable or send
                                                              // byte that the fills would otherwise overwrite.
                                                              fill_records();
                                                              fill_table();
                                                              init(c);
                                                            }),
                                        .memory = {{ram(kRecArea), kRecAreaBytes},
                                                   {ram(kTabArea), kTabAreaBytes},
                                                   {ram(kA), 0x20},
                                                   {ram(kGp - 0x6300), 0x40}},
                                        .writes = writes});
  }
};

// ---- the slot records ----------------------------------------------------------------------------------

TEST_F(Slots, TheIndexTableIsReadWithASigned16BitIndex) {
  // Just the low 16 bits of a0 count, and they are signed: 0xFFFF reads the byte before the table,
  // 0x12345 reads entry 0x2345, and 0x8000 reaches 0x8000 bytes below the base.
  const struct {
    u64 a0;
    u32 at;
  } cases[] = {{0, kSlotOf}, {5, kSlotOf + 5}, {0xFFFF, kSlotOf - 1}, {0x12345, kSlotOf + 0x2345},
               {0x8000, kSlotOf - 0x8000}, {sx(0x80000003), kSlotOf + 3}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.a0);
    const harness::Outcome o = run(0x3BA750, [&](EeContext& c) {
      // Different neighbours expose a read that is one byte off. 0xC7 has its top bit set, so a
      // sign-extending load would return a different 64-bit value.
      ram(k.at - 1)[0] = 0x11, ram(k.at)[0] = 0xC7, ram(k.at + 1)[0] = 0x22;
      c.gpr[a0].lo = k.a0;
    }, {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0xC7u) << "LBU";
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.at);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, a0}));
    EXPECT_EQ(o.cycles, 7u);
  }
}

// The routine turns a slot into two words, stored through a1 and a2. Slot 1 depends on the query:
// answer 0 gives (0, 1), any other scripted answer gives (1, 0). Slots 2 and 3 give (2, 0) and (3,
// 0), and the other slots tried give (0, 0).
TEST_F(Slots, ThePairOfASlot) {
  const struct {
    const char* what;
    // The slot is compared as a full 64-bit value: 0x100000001 has 1 in its low word, yet it is
    // handled as beyond slot 3 and makes no query.
    u64 slot;
    u64 answer;  // 0x3977B8's
    u32 a, b;
    u64 v0;
    // The totals come back in later tests as the cost of fetching a pair: 25 for slots 0 and 2, 28
    // for slot 3, and for slot 1 either 25 or 23, depending on the query.
    u64 cycles;
  } cases[] = {
      {"slot 1, the query answers 0", 1, 0, 0, 1, 0, 12 + 2 + 2 + 3 + 2 + 4},
      {"slot 1, the query answers", 1, sx(0x80000000), 1, 0, sx(0x80000000), 12 + 2 + 2 + 1 + 2 + 4},
      {"slot 2", 2, 0, 2, 0, 3, 12 + 5 + 1 + 1 + 2 + 4},
      // Placed: 28 where the blocks as told add up to 27.
      {"slot 3", 3, 0, 3, 0, 3, 28},
      {"slot 4", 4, 0, 0, 0, 3, 12 + 7 + 2 + 4},
      {"a slot beyond, by its upper word", 0x100000001, 0, 0, 0, 3, 12 + 7 + 2 + 4},
      {"slot 0", 0, 0, 0, 0, 1, 12 + 5 + 2 + 2 + 4},
      {"a negative slot", sx(0xFFFFFFFF), 0, 0, 0, 1, 12 + 5 + 2 + 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kPadQuery, {.v0 = k.answer});
    const harness::Outcome o = run(0x3BA770, [&](EeContext& c) {
      // Every word gets its own pattern, so the loop after the run can tell that the six words
      // other than A and B were left alone.
      for (u32 i = 0; i < 0x20; i += 4) wr32(kA + i, 0xDEAD0000 | i);
      c.gpr[a0].lo = k.slot, c.gpr[a1].lo = kA, c.gpr[a2].lo = kB;
    }, {{kA, 4}, {kB, 4}});
    EXPECT_EQ(rd32(kA), k.a);
    EXPECT_EQ(rd32(kB), k.b);
    for (u32 i = 4; i < 0x20; i += 4)
      if (kA + i != kB) {
        EXPECT_EQ(rd32(kA + i), 0xDEAD0000 | i);
      }
    EXPECT_EQ(call_targets(o), (k.slot == 1 ? std::vector<u32>{kPadQuery} : std::vector<u32>{}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r : {s0, s1, s2}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// Byte 6 of a record is the enable byte and byte 7 the send byte. One routine stores the first,
// one reads the second by slot, and one stores the second by an index looked up in the byte table.
TEST_F(Slots, TheEnableAndSendBytes) {
  for (u32 i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    {
      // The argument 0x1A5 is wider than a byte; 0xA5 must be stored and byte 7 beside it must
      // keep its mark.
      const harness::Outcome o = run(0x3BA818, [&](EeContext& c) { c.gpr[a0].lo = i, c.gpr[a1].lo = 0x1A5; },
                                     {{rec(i) + 6, 1}});
      expect_records({{rec(i) + 6, 0xA5}});
      EXPECT_EQ(o.ctx.gpr[a0].lo, rec(i));
      EXPECT_EQ(o.ctx.gpr[v0].lo, kRecords);
      EXPECT_EQ(o.cycles, 6u);
    }
    {
      const harness::Outcome o = run(0x3BA870, [&](EeContext& c) { c.gpr[a0].lo = i; }, {});
      // The leading 8 skips the margin before the records. For slot 0 the mark is rec_mark(15) =
      // 0xEA, which must come back without sign extension.
      EXPECT_EQ(o.ctx.gpr[v0].lo, rec_mark(8 + 8 * i + 7));
      EXPECT_EQ(o.ctx.gpr[v1].lo, rec(i));
      EXPECT_EQ(o.ctx.gpr[a0].lo, 8 * i);
      EXPECT_EQ(o.cycles, 6u);
    }
  }
  // The send byte by index: the slot comes from the byte table.
  const struct {
    // The index follows the same signed 16-bit rule as the lookup at 0x3BA750: 0x10000 selects
    // entry 0, 0xFFFE the byte two below the table.
    u64 index;
    u32 at;
    u8 slot;
  } cases[] = {{2, kSlotOf + 2, 3}, {0x10000, kSlotOf, 1}, {0xFFFE, kSlotOf - 2, 0}, {0x8001, kSlotOf - 0x7FFF, 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.index);
    const harness::Outcome o = run(0x3BA830, [&](EeContext& c) {
      ram(k.at)[0] = k.slot;
      c.gpr[a0].lo = k.index, c.gpr[a1].lo = sx(0x800000C3);
    }, {{rec(k.slot) + 7, 1}});
    expect_records({{rec(k.slot) + 7, 0xC3}});
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(o.cycles, 7u + 7 + 9);
  }
}

// Two independent decisions are tested. Enable and permission decide whether the two value bytes
// are stored or cleared; the send byte alone decides whether the record is sent afterwards, so a
// disabled slot can still send its zeroes.
TEST_F(Slots, ThePairIsStoredWhenEnabledAndAllowedAndSentWhenAsked) {
  const struct {
    const char* what;
    u32 slot;
    u8 enable, send;
    // Zero means allowed and a nonzero answer refuses. The question is asked just for an enabled
    // slot, which is why the disabled cases list no kAllow call.
    u64 allow;  // 0x3B6220's answer
    bool stored;
    std::vector<u32> calls;
    // The unsent paths add up to 40 when enabled and allowed and 39 when disabled. Sending adds 3
    // + 25 + 4, the 25 being the pair's own cost, so the sent cases take 72 and 71.
    u64 cycles;
  } cases[] = {
      // Each path reads the send byte through 0x3BA870 (6).
      {"enabled and allowed", 0, 0x80, 0, 0, true, {kAllow}, 17 + 2 + 2 + 3 + 6 + 2 + 8},
      {"enabled, refused", 2, 1, 0, sx(0x80000000), false, {kAllow}, 17 + 2 + 2 + 3 + 3 + 6 + 2 + 8},
      {"disabled", 3, 0, 0, 0, false, {}, 17 + 3 + 3 + 6 + 2 + 8},
      // Sent: slot 2's pair from 0x3BA770 is (2, 0).
      {"enabled, allowed, sent", 2, 0xFF, 1, 0, true, {kAllow, kSend}, 40 + 3 + 25 + 4},
      // Slot 1's pair asks 0x3977B8 (answering 0: the pair is (0, 1)).
      {"disabled, sent", 1, 0, 0x80, 0, false, {kPadQuery, kSend}, 39 + 3 + 25 + 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kAllow, {.v0 = k.allow});
    harness::script(kPadQuery, {.v0 = 0});
    const harness::Outcome o = run(0x3BA888, [&](EeContext& c) {
      ram(rec(k.slot) + 6)[0] = k.enable, ram(rec(k.slot) + 7)[0] = k.send;
      // Both values are wider than a byte, so the record must receive 0xF5 and 0x86.
      c.gpr[a0].lo = k.slot, c.gpr[a1].lo = 0x1F5, c.gpr[a2].lo = sx(0x80000086);
    }, {{rec(k.slot), 2}});
    expect_records({{rec(k.slot), k.stored ? 0xF5 : 0},
                    {rec(k.slot) + 1, k.stored ? 0x86 : 0},
                    {rec(k.slot) + 6, k.enable},
                    {rec(k.slot) + 7, k.send}});
    ASSERT_EQ(call_targets(o), k.calls);
    if (!k.calls.empty() && k.calls[0] == kAllow) {
      EXPECT_EQ(o.calls[0].a[0], k.slot) << "0x3B6220 with a0 = the slot";
    }
    if (!k.calls.empty() && k.calls.back() == kSend) {
      const harness::StubCall& s = o.calls.back();
      // These are the pairs established for 0x3BA770. The send takes B before A: slot 2 sends (0,
      // 2, record) and slot 1 sends (1, 0, record).
      const u32 a = k.slot == 2 ? 2 : 0, b = k.slot == 1 ? 1 : 0;
      EXPECT_EQ((std::vector<u64>{s.a[0], s.a[1], s.a[2]}), (std::vector<u64>{b, a, rec(k.slot)}));
      // The frame has been released by now, but its words below sp still hold what the routine
      // left there.
      EXPECT_EQ(rd32(kSp - 0x60), a) << "A in the frame";
      EXPECT_EQ(rd32(kSp - 0x5C), b) << "B in the frame";
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r : {s0, s1, s2, s3}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Slots, TheZeroBufferIsSentOnlyForABitOfYThatXLacks) {
  // The condition is y & ~x: 0x30 with x = 0x0F leaves 0x30 and sends, while 0x30 with x = 0xF0
  // leaves nothing.
  const struct {
    u64 x, y;
    bool sends;
  } cases[] = {{0, 0, false},           {0xF0, 0x30, false}, {0xFFFF, 0xFFFF, false}, {0x0F, 0x30, true},
               {0x30, 0x31, true},      {0, sx(0x80000000), true}, {sx(0x80000000), sx(0x80000000), false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.x << " " << k.y);
    const harness::Outcome o = run(0x3BA938, [&](EeContext& c) { c.gpr[a0].lo = k.x, c.gpr[a1].lo = k.y; }, {});
    // The six-byte buffer lies in the released frame. The fill is requested even when nothing is
    // sent; being a stub it clears nothing here, so the test checks the arguments and not the
    // bytes.
    const u32 buffer = kSp - 0x40;
    ASSERT_EQ(call_targets(o), (k.sends ? std::vector<u32>{kFill, kSend} : std::vector<u32>{kFill}));
    EXPECT_EQ((std::vector<u64>{o.calls[0].a[0], o.calls[0].a[1], o.calls[0].a[2]}),
              (std::vector<u64>{buffer, 0, 6}));
    if (k.sends) {
      EXPECT_EQ((std::vector<u64>{o.calls[1].a[0], o.calls[1].a[1], o.calls[1].a[2]}),
                (std::vector<u64>{1, 0, buffer}));
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r : {s0, s1}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    EXPECT_EQ(o.cycles, k.sends ? 10u + 4 + 3 + 5 : 10u + 4 + 5);
  }
}

// ---- the slot code table ---------------------------------------------------------------------------------

TEST_F(Slots, TheTableTakesTheValueByRowAndColumn) {
  // The address is kTable + 8 * row + 2 * column. Columns of 4 and up store nothing, and a row of
  // 2 or more stores into both rows. Neither index has a lower bound, so row -1, column 2 lands at
  // kTable - 4, inside the margin.
  const struct {
    i32 row;
    i32 column;
    std::vector<u32> at;  // the halfwords written
    u64 cycles;
  } cases[] = {
      {0, 3, {kTable + 6}, 9 + 3 + 6 + 1 + 5},
      {0, 4, {}, 9 + 3 + 1 + 5},
      {1, 0, {kTable + 8}, 24},
      {1, 3, {kTable + 14}, 24},
      {1, 4, {}, 18},
      {-1, 2, {kTable - 8 + 4}, 24},  // below the table: the row has no lower bound
      {0, -1, {kTable - 2}, 24},
      {2, 3, {kTable + 6, kTable + 14}, 9 + 3 + (4 + 24 + 3) + (4 + 24 + 3 + 2) + 5},
      {3, 1, {kTable + 2, kTable + 10}, 81},
      {2, 4, {}, 9 + 3 + (4 + 18 + 3) + (4 + 18 + 3 + 2) + 5},
      {0x7FFFFFFF, 0, {kTable, kTable + 8}, 81},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "row " << k.row << " column " << k.column);
    const harness::Outcome o = run(0x3BA990, [&](EeContext& c) {
      // Only the low half of the value, 0x8001, may reach the table.
      c.gpr[a0].lo = sx(static_cast<u32>(k.row)), c.gpr[a1].lo = sx(0x12348001), c.gpr[a2].lo = sx(static_cast<u32>(k.column));
    }, {{kTabArea, kTabAreaBytes}});
    std::vector<std::pair<u32, u16>> stored;
    for (u32 a : k.at) stored.push_back({a, 0x8001});
    expect_table(stored);
    // A row of 2 or more runs the routine once for itself and once per table row, three
    // activations with 12 saves. What remains after subtracting the saves must equal the halfwords
    // written.
    EXPECT_EQ(o.stores.size() - 4 * (k.row >= 2 ? 3 : 1), k.at.size()) << "the frame's four saves per activation";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r : {s0, s1, s2}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Slots, TheCodeGoesToTheColumnItsByteNames) {
  const struct {
    u32 row;
    u64 code;
    // The column byte is unsigned: 0xFF is too large and stores nothing, whereas read as -1 in row
    // 1 it would have written kTable + 6.
    u8 column;
    std::vector<u32> at;
    // The lookup adds 6 to the store's own cost from the previous test: 24 for one halfword, 18
    // for none, 81 for both rows.
    u64 cycles;
  } cases[] = {{1, 5, 2, {kTable + 12}, 6 + 24},
               {0, 0x91, 3, {kTable + 6}, 6 + 24},
               {2, 0x12, 0, {kTable, kTable + 8}, 6 + 81},
               {0, 7, 4, {}, 6 + 18},
               {1, 7, 0xFF, {}, 6 + 18}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.code);
    const harness::Outcome o = run(0x3BAA20, [&](EeContext& c) {
      // The neighbouring bytes name column 1, which none of the cases expects, so a lookup one
      // byte off writes to the wrong halfword.
      ram(kColumnOf + k.code - 1)[0] = 1, ram(kColumnOf + k.code)[0] = k.column, ram(kColumnOf + k.code + 1)[0] = 1;
      c.gpr[a0].lo = k.row, c.gpr[a1].lo = k.code;
    }, {{kTabArea, kTabAreaBytes}});
    std::vector<std::pair<u32, u16>> stored;
    for (u32 a : k.at) stored.push_back({a, static_cast<u16>(k.code)});
    expect_table(stored);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the resets -------------------------------------------------------------------------------------------

// The two loops over the table: 4 per row, 7 per inner pass, 11 for a row's last.
constexpr u64 kTableLoops = 2 * (4 + 3 * 7 + 11);

TEST_F(Slots, TheTableResetClearsTheTableAndTheByte) {
  const harness::Outcome o = run(0x3BAA38, [](EeContext&) {
    // The word is placed one byte low so that the reset byte is its second byte, 0x22. Clearing
    // just that byte turns 0x44332211 into 0x44330011.
    wr32(kResetByte - 1, 0x44332211);
  }, {{kTable, 16}, {kResetByte, 1}});
  std::vector<std::pair<u32, u16>> stored;
  for (u32 i = 0; i < 8; ++i) stored.push_back({kTable + 2 * i, 0});
  expect_table(stored);
  EXPECT_EQ(rd32(kResetByte - 1), 0x44330011u);
  EXPECT_EQ((std::vector<u64>{o.ctx.gpr[v0].lo, o.ctx.gpr[v1].lo, o.ctx.gpr[a0].lo, o.ctx.gpr[a1].lo, o.ctx.gpr[a2].lo}),
            (std::vector<u64>{16, 2, 4, 2, kTable}));
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2}));
  EXPECT_EQ(o.cycles, 4 + kTableLoops + 2);
}

// The full reset clears the table and the byte, then disables each slot and stores its pair again.
// Because the slot is already disabled the values become 0, and a slot whose send byte is set
// sends that cleared record.
TEST_F(Slots, TheResetClearsEverySlotButKeepsTheSendBytes) {
  const struct {
    const char* what;
    u8 send[4];
    u64 query;  // 0x3977B8's answer for slot 1
    std::vector<std::vector<u64>> sent;  // (B, A, record) of each send
    // A send costs 3 + the pair + 4, so slots 1 and 3 together cost 32 + 35 = 67.
    u64 sends_cycles;
  } cases[] = {
      {"nothing sent", {0, 0, 0, 0}, 0, {}, 0},
      {"slots 1 and 3 sent", {0, 0x01, 0, 0x80}, 0, {{1, 0, rec(1)}, {0, 3, rec(3)}}, (3 + 25 + 4) + (3 + 28 + 4)},
      {"slot 1 sent, the query answers", {0, 0xFF, 0, 0}, 5, {{0, 1, rec(1)}}, 3 + 23 + 4},
      {"slots 0 and 2 sent", {1, 0, 1, 0}, 0, {{0, 0, rec(0)}, {0, 2, rec(2)}}, (3 + 25 + 4) * 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kPadQuery, {.v0 = k.query});
    const harness::Outcome o = run(0x3BAA90, [&](EeContext&) {
      for (u32 i = 0; i < 4; ++i) ram(rec(i) + 7)[0] = k.send[i];
      wr32(kResetByte - 1, 0x44332211);
    }, {{kTable, 16}, {kResetByte, 1}, {kRecords, 0x20}});
    std::vector<std::pair<u32, u16>> cleared;
    for (u32 i = 0; i < 8; ++i) cleared.push_back({kTable + 2 * i, 0});
    expect_table(cleared);
    // Bytes 2 to 5 are left out on purpose: expect_records then demands their marks, so the reset
    // may not clear whole records.
    std::vector<std::pair<u32, u8>> bytes;
    for (u32 i = 0; i < 4; ++i) {
      bytes.push_back({rec(i), 0});
      bytes.push_back({rec(i) + 1, 0});
      bytes.push_back({rec(i) + 6, 0});
      bytes.push_back({rec(i) + 7, k.send[i]});
    }
    expect_records(bytes);
    EXPECT_EQ(rd32(kResetByte - 1), 0x44330011u);
    std::vector<std::vector<u64>> sent;
    for (const harness::StubCall& s : o.calls)
      if (s.target == kSend) sent.push_back({s.a[0], s.a[1], s.a[2]});
    EXPECT_EQ(sent, k.sent);
    // kAllow must not appear: with the enable byte cleared first, permission is never asked.
    for (const harness::StubCall& s : o.calls) EXPECT_TRUE(s.target == kSend || s.target == kPadQuery);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    // Own blocks 8 + the loops + 3 + 4 x (2 + 5 + 3) + 5; each slot's enable store (6) and its
    // disabled pair (33 with the send byte's read, 6); the sends.
    EXPECT_EQ(o.cycles, 8 + kTableLoops + 3 + 4 * 10 + 5 + 4 * (6 + 33 + 6) + k.sends_cycles);
  }
}

}  // namespace
