// Latches, request descriptors and request slots of unit 0x374000 (with the
// harness probes); the remote-command routine is the recording stand-in,
// every other unit a recording stub. The game's tables are fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/00374000/requests.h"
#include "tests/support/capture_stderr.h"

// Runs routines one at a time on prepared memory and registers, then compares results, stored
// words, cycle counts and changed registers with values worked out by hand. run_at is the common
// path: it marks the registers, empties the remote-command log, applies the test's own set-up and
// runs the routine with the spans it may store to. Fixtures in emulated memory (latch words,
// descriptors, the slot array, the search table) are shared state, so a test places what its
// routine reads before running it. The slot-choice tests build on the three searches, which run
// for real beneath it. The last two tests enter the unit by entry number instead of by routine
// address.
REMOTE_COMMAND_STUB_UNIT()

namespace {

using namespace u15;
using L = kit::UnitInfo<0x374000>;

constexpr u32 kLatchClear = 0x374520, kLatchFlagRead = 0x374530, kLatchValueRead = 0x374540, kLatchBits = 0x374548;
constexpr u32 kDescriptorSetUp = 0x3745E8, kParameterBlocks = 0x374608, kDescriptorBuffer = 0x374790,
              kDescriptorCode = 0x3747A8;
// kFindFree also serves as the end of the slot choice's address range in the own_cycles calls
// below, which keeps the searches' charges out of the choice's own count.
constexpr u32 kSlotFor = 0x374808, kFindFree = 0x374988, kFindFreeOr10 = 0x3749D0, kFindType = 0x374A18,
              kSetSlot = 0x374A60;
// The groups are 0x10 apart and hold four halves each, 4 bytes apart, so group A ends where group
// B begins.
constexpr u32 kBitsA = 0x415718, kBitsB = 0x415728;

class Slots : public RequestTest {
 protected:
  // writes lists the spans the routine is expected to store to; a test of a routine that just
  // reads leaves it empty. init runs after the registers are marked, so arguments set there
  // replace the marks.
  static harness::Outcome run_at(u32 routine, std::function<void(EeContext&)> init, Spans writes = {}) {
    harness::Setup s{.init = unit_test::from_marked(kSp, kGp,
                                                    [init](EeContext& c) {
                                                      // The log is emptied before the test's own init, so
                                                      // commands left by an earlier run can't be counted
                                                      // in this one.
                                                      remote_command::clear();
                                                      init(c);
                                                    }),
                     .memory = request_regions(),
                     .writes = writes};
    return harness::checked_run(routine, s);
  }
};

// ---- latches --------------------------------------------------------------------------

TEST_F(Slots, LatchClearFlagAndValue) {
  wr32(kLatchFlag, 1);
  wr32(kCycleCounter, 7);
  // Bit 31 is set so that the load's sign extension shows: v0 must be 0xFFFFFFFFFFFF8001, not
  // 0x00000000FFFF8001.
  wr32(kLatchedValue, 0xFFFF8001u);
  harness::Outcome o = run_at(kLatchValueRead, [](EeContext&) {});
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFF8001u));
  EXPECT_EQ(o.cycles, 2u);
  // The list names the registers that may differ from their marks: gp, sp and ra, which are set
  // for the run, and the result in v0. A register missing from the list must come back unchanged.
  EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra, v0}));

  // Reading the flag also consumes it: v0 gets the old word, sign-extended, and memory is left 0.
  // The counter keeps the 7 stored above, which shows that this read resets nothing but the flag.
  o = run_at(kLatchFlagRead, [](EeContext&) { wr32(kLatchFlag, 0x80000001u); }, {latch_span()});
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0x80000001u));
  EXPECT_EQ(rd32(kLatchFlag), 0u);
  EXPECT_EQ(rd32(kCycleCounter), 7u);
  EXPECT_EQ(o.cycles, 3u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra, v0}));

  // Unlike the flag read, the clear zeroes flag, counter and latched value, hence the three
  // stores. The counter still holds 7 and the value 0xFFFF8001 from the top of the test, so the
  // zeros must come from this run.
  o = run_at(kLatchClear, [](EeContext&) { wr32(kLatchFlag, 1); }, {latch_span()});
  EXPECT_EQ(rd32(kLatchFlag), 0u);
  EXPECT_EQ(rd32(kCycleCounter), 0u);
  EXPECT_EQ(rd32(kLatchedValue), 0u);
  EXPECT_EQ(o.stores.size(), 3u);
  EXPECT_EQ(o.cycles, 4u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra, }));
}

TEST_F(Slots, LatchOnBitsAdvancesTheCounterAndLatchesTheTableValue) {
  // Even entries with bit 15 set, odd ones without: the latched word is the half sign-extended.
  const auto value = [](u32 k) { return static_cast<u16>((k % 2 ? 0 : 0x8000) + 0x111 * k); };
  // For example entry 0 is 0x8000 and latches as 0xFFFF8000, while entry 19 is 0x111 * 19 = 0x1443
  // and latches as 0x00001443.
  for (u32 k = 0; k < 20; ++k) wr16(kValueTable + 2 * k, value(k));
  // Halves of each group: the bits spread so that only their OR has both.
  const struct {
    const char* what;
    // Bit 0 is looked for in the OR of group a and bit 1 in the OR of group b. A bit 0 that is set
    // in b alone doesn't count, as the fifth case shows with 0x8001 in b.
    u16 a[4], b[4];  // halves at +0, +4, +8, +0xC of each group
    u32 counter;
    // What the registers hold depends on the way out. After a latch, v0 is 0x500758 and v1 is that
    // plus twice the entry. With bit 0 clear, v0 is the OR of group b, zero-extended, and v1 is 0:
    // 0x8000 | 0x2 | 0x40 gives 0x8042. With bit 1 clear, v0 is 0 and v1 the untouched counter.
    u64 v0, v1;
    bool latched;
    // The counter is advanced before the table is read, so counter 18 latches entry 19. Counter 19
    // would become 20, one past the twenty entries, and goes to 0 instead, at a cost of two more
    // cycles (37 against 35).
    u32 entry, counter_after;
    u64 cycles;
  } cases[] = {
      {"counter 19 wraps to entry 0", {0, 0, 0x11, 0}, {0, 0x2, 0, 0x4}, 19, 0x500758, 0x500758, true, 0, 0, 37},
      {"counter 18 latches entry 19", {1, 0, 0, 0}, {0, 0, 0, 0x2}, 18, 0x500758, 0x500758 + 38, true, 19, 19, 35},
      {"bit 0 clear: the second group's OR", {0, 0x10, 0, 0x20}, {0x8000, 0x2, 0x40, 0}, 5, 0x8042, 0, false, 0, 5,
       20},
      {"bit 1 clear: 0 and the counter", {0, 0, 0, 0x1}, {0x1, 0x4, 0, 0x8000}, 5, 0, 5, false, 0, 5, 23},
      {"bit 0 clear: an OR of halves with bit 15", {0, 0, 0, 0}, {0, 0x8001, 0x9000, 0}, 5, 0x9001, 0, false, 0, 5,
       20},
      {"counter 0 latches entry 1", {1, 0, 0, 0}, {0, 0x2, 0, 0}, 0, 0x500758, 0x500758 + 2, true, 1, 1, 35},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    for (u32 i = 0; i < 4; ++i) {
      // Just the low half of each 4-byte step is written, as the upper halves take no part in the
      // test.
      wr16(kBitsA + 4 * i, k.a[i]);
      wr16(kBitsB + 4 * i, k.b[i]);
    }
    const u32 counter = k.counter;
    const harness::Outcome o = run_at(kLatchBits,
                                      [counter](EeContext&) {
                                        wr32(kLatchFlag, 0);
                                        wr32(kCycleCounter, counter);
                                        // A pattern that no table entry gives, so a case that must
                                        // not latch can prove that the old value survived.
                                        wr32(kLatchedValue, 0x5A5A5A5A);
                                      },
                                      {latch_span()});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.v1);
    EXPECT_EQ(rd32(kCycleCounter), k.counter_after);
    EXPECT_EQ(rd32(kLatchFlag), k.latched ? 1u : 0u);
    // The cast to i16 and back to u32 repeats the routine's sign extension: entry 0 holds 0x8000
    // and must be latched as 0xFFFF8000.
    EXPECT_EQ(rd32(kLatchedValue), k.latched ? static_cast<u32>(static_cast<i16>(value(k.entry))) : 0x5A5A5A5Au);
    if (!k.latched) {
      EXPECT_TRUE(o.stores.empty());
    }
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra, v0, v1, a0, a1, a2, a3}));
  }
}

// ---- descriptors ------------------------------------------------------------------------

TEST_F(Slots, DescriptorSetUpPushesTheTwoBlocksTwiceThenFillsTheDescriptors) {
  wr32(kBufferBase, 0x01234000);
  constexpr u8 kMark = 0xA5;
  const harness::Outcome o = run_at(kDescriptorSetUp,
                                    [](EeContext&) {
                                      // The descriptors start as 0xEE bytes, so the zero expected
                                      // in each first word has to be stored by the routine.
                                      std::memset(ram(kDescriptors), 0xEE, 0x20);
                                      // The stack below sp is filled with the mark, so gaps in the
                                      // parameter blocks have a known content and a stray store
                                      // into a gap shows up in the comparison.
                                      std::memset(ram(kSp - 0x200), kMark, 0x200);
                                    },
                                    {descriptors_span()});
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(rd32(kDescriptors + 8 * i), 0u) << i;
    // The buffers follow each other at steps of 0x1C900, starting 0x5010 past the base: descriptor
    // 0 gets 0x01239010 and descriptor 1 gets 0x01255910.
    EXPECT_EQ(rd32(kDescriptors + 8 * i + 4), 0x01234000u + 0x5010 + i * 0x1C900) << i;
  }
  // An idle wait must come before every command. Each of the two loops sends command 2 and then
  // its block command, for index 0 and then 1, which makes eight commands and sixteen calls.
  const std::vector<u64> want = {kIdleWait, command(2), kIdleWait, command(0x7128),
                                 kIdleWait, command(2), kIdleWait, command(0x7128),
                                 kIdleWait, command(2), kIdleWait, command(0x7240),
                                 kIdleWait, command(2), kIdleWait, command(0x7240)};
  EXPECT_EQ(call_trace(o), want);
  const auto& log = remote_command::log();
  ASSERT_EQ(log.size(), 8u);
  // The frame of 0x374608 lies below the 0x10 bytes of 0x3745E8.
  const u32 block = kSp - 0x10 - 0xF0;
  // Even positions are the command 2 calls, which carry an index, and odd ones the block commands,
  // which carry an address. Positions 1 and 3 belong to the first block, 5 and 7 to the second.
  for (u32 n = 0; n < 8; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(log[n].mode(), 1u);
    if (n % 2 == 0) {
      // n = 0, 2, 4, 6 gives 0, 1, 0, 1: the index starts again at 0 for the second block.
      EXPECT_EQ(log[n].a2(), n / 2 % 2);  // the index, 0 then 1 for each block
      continue;
    }
    const bool first = n < 4;
    EXPECT_EQ(log[n].a2(), first ? block : block + 0x30);
    // The bytes are compared from the log's copy, since the stack they were built in may have
    // changed by the end of the run.
    const std::vector<u8>& b = log[n].block;
    ASSERT_EQ(b.size(), remote_command::kBlockBytes);
    // Byte by byte: what the layout gives, the mark where nothing is written.
    std::vector<u8> expect(0x40, kMark);
    // Writes v with its low byte first, as the emulated memory holds it: put(0, 0x3FCF, 4) gives
    // CF 3F 00 00. Bytes that no put covers keep the mark.
    auto put = [&expect](u32 off, u32 v, u32 bytes) {
      for (u32 i = 0; i < bytes; ++i) expect[off + i] = static_cast<u8>(v >> (8 * i));
    };
    if (first) {
      // Offsets 0xC to 0xF and 0x28 to 0x2F aren't put, so the mark is expected there.
      put(0, 0x3FCF, 4), put(4, 0x3FFF, 2), put(6, 0x3FFF, 2), put(8, 0, 2), put(0xA, 0, 2);
      put(0x10, 0x7FFF, 2), put(0x12, 0x7FFF, 2), put(0x14, 0, 4), put(0x18, 0, 4);
      put(0x1C, 0, 2), put(0x1E, 0, 2), put(0x20, 0, 4), put(0x24, 0, 4);
      // Past the first block lies the second one's place: not written before
      // the second loop.
    } else {
      // Offsets 0x10 to 0x13 and 0x16 to 0x1B keep the mark. The last word, 0x5010, is the same
      // offset that is added to the buffer base for descriptor 0.
      put(0, 0xFFFFFF, 4), put(4, 0x9F, 4), put(8, 0x1FFF, 2), put(0xA, 0x1FFF, 2), put(0xC, 0, 2);
      put(0xE, 0, 2), put(0x14, 0x1000, 2), put(0x1C, 0x5010, 4);
    }
    if (first) {
      EXPECT_EQ(std::vector<u8>(b.begin(), b.begin() + 0x30), std::vector<u8>(expect.begin(), expect.begin() + 0x30));
    } else {
      // The second block is checked for 0x20 bytes, up to the end of its last word; what the log
      // holds beyond that isn't compared.
      EXPECT_EQ(std::vector<u8>(b.begin(), b.begin() + 0x20), std::vector<u8>(expect.begin(), expect.begin() + 0x20));
    }
  }
  // Own charges 38, the block routine's 132; the stubs charge nothing.
  EXPECT_EQ(o.cycles, 170u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra, v0, v1, a0, a1, a2}));
  // Counts the charges made between kParameterBlocks and 0x160 bytes past it, so the 170 cycles
  // above are pinned down as a split and not just as a sum.
  const harness::OwnCycles own = harness::own_cycles(kDescriptorSetUp, kParameterBlocks, kParameterBlocks + 0x160,
                                                     {.init = unit_test::from_marked(kSp, kGp, [](EeContext&) { remote_command::clear(); }),
                                                      .writes = {descriptors_span()}});
  EXPECT_EQ(own.own, 132u);
}

TEST_F(Slots, DescriptorBufferAndCode) {
  // Bit 31 is set in all four buffer words, so the read must sign-extend: descriptor 1 gives
  // 0xFFFFFFFF80001111.
  for (u32 i = 0; i < 4; ++i) wr32(kDescriptors + 8 * i + 4, 0x80000000u + 0x1111 * i);
  for (u32 i = 0; i < 8; ++i) ram(kCodeTable)[i] = static_cast<u8>(0x7E + i);  // 0x7E ... 0x85: signs of both kinds
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE(d);
    harness::Outcome o = run_at(kDescriptorBuffer, [d](EeContext& c) { c.gpr[a0].lo = d; });
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0x80000000u + 0x1111 * d));
    EXPECT_EQ(o.ctx.gpr[v1].lo, kDescriptors + 8 * d);
    EXPECT_EQ(o.ctx.gpr[a0].lo, 8 * d);
    EXPECT_EQ(o.cycles, 6u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra, v0, v1, a0}));

    // The index differs from d, so exchanging the two arguments would fail. Indices 2 to 5 pick
    // the bytes 0x80 to 0x83.
    const u32 code_index = 2 + d;
    o = run_at(kDescriptorCode,
               [d, code_index](EeContext& c) {
                 c.gpr[a0].lo = d;
                 c.gpr[a1].lo = code_index;
               },
               {{kDescriptors + 8 * d, 4}});
    // The code byte is sign-extended to the whole register: for d = 0 the byte 0x80 becomes
    // 0xFFFFFFFFFFFFFF80, and the descriptor's first word receives the low half, 0xFFFFFF80. The
    // buffer word beside it must stay.
    const u64 want = sx(static_cast<u32>(static_cast<i8>(0x7E + code_index)));
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
    EXPECT_EQ(rd32(kDescriptors + 8 * d), static_cast<u32>(want));
    EXPECT_EQ(rd32(kDescriptors + 8 * d + 4), 0x80000000u + 0x1111 * d);
    EXPECT_EQ(o.ctx.gpr[a0].lo, kDescriptors + 8 * d);
    EXPECT_EQ(o.ctx.gpr[a1].lo, kCodeTable + code_index);
    EXPECT_EQ(o.cycles, 10u);
  }
}

// ---- slot searches ----------------------------------------------------------------------

struct SearchCase {
  const char* what;
  // Gives the type half of slot i; 0 marks a free slot.
  std::function<u16(u32)> types;
  u64 type;                    // a0 of the type search
  // An answer is the lowest matching slot number, or -1 when no slot matches.
  i64 free, free_or_10, typed;  // the three answers
};

const SearchCase kSearchCases[] = {
    {"all free", [](u32) -> u16 { return 0; }, 7, 0, 0, -1},
    {"all other types", [](u32 i) -> u16 { return static_cast<u16>(1 + i % 5); }, 7, -1, -1, -1},
    {"type 10 at 5, free at 9, type 7 at 14",
     [](u32 i) -> u16 { return i == 5 ? 10 : i == 9 ? 0 : i == 14 ? 7 : 3; }, 7, 9, 5, 14},
    {"type search for 0 finds the first free slot", [](u32 i) -> u16 { return i < 12 ? 4 : 0; }, 0, 12, 12, 12},
    {"the last slot", [](u32 i) -> u16 { return i == 21 ? 0 : 7; }, 7, 21, 21, 0},
    // The type is the whole register: upper bits never match a half.
    {"a type with upper bits", [](u32) -> u16 { return 7; }, 0x100000007ull, -1, -1, -1},
    // The halves are unsigned: 0x8001 matches the register 0x8001, not its sign extension.
    {"a type 0x8001 at 0 and 3", [](u32 i) -> u16 { return i == 0 || i == 3 ? 0x8001 : i == 6 ? 0 : 5; }, 0x8001, 6,
     6, 0},
    {"a type 0x8001 at 3", [](u32 i) -> u16 { return i == 3 ? 0x8001 : 5; }, 0x8001, -1, -1, 3},
    {"the sign extension of 0x8001 matches nothing", [](u32) -> u16 { return 0x8001; }, 0xFFFFFFFFFFFF8001ull, -1,
     -1, -1},
};

// Cycles of the searches from the placed layout: slot 0 is tested before the
// loop of the free and type searches.
u64 peeled_cycles(i64 found) { return found == 0 ? 8 : found < 0 ? 138 : 14 + 6 * (found - 1); }
// The free-or-10 search tests type 10 after type 0 in each round.
u64 or_10_cycles(i64 found, bool ten) { return found < 0 ? 185 : 11 + 8 * found + (ten ? 2 : 0); }

TEST_F(Slots, TheThreeSearchesOverSlotFixtures) {
  for (const SearchCase& k : kSearchCases) {
    SCOPED_TRACE(k.what);
    fill_slots(k.types);
    // Copied out of the case so that the lambda can capture it by value.
    const u64 type = k.type;
    const struct {
      u32 routine;
      i64 want;
      u64 cycles;
    } runs[] = {
        {kFindFree, k.free, peeled_cycles(k.free)},
        {kFindFreeOr10, k.free_or_10, or_10_cycles(k.free_or_10, k.free_or_10 >= 0 && k.types(static_cast<u32>(k.free_or_10)) == 10)},
        {kFindType, k.typed, peeled_cycles(k.typed)},
    };
    for (const auto& r : runs) {
      SCOPED_TRACE(testing::Message() << std::hex << r.routine);
      const harness::Outcome o = run_at(r.routine, [type](EeContext& c) { c.gpr[a0].lo = type; });
      EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), r.want);
      // For the case with type 10 at 5, free at 9 and type 7 at 14, the formulas give 14 + 6 * 8 =
      // 62 for the free search, 11 + 8 * 5 + 2 = 53 for free-or-10 and 14 + 6 * 13 = 92 for the
      // type search.
      EXPECT_EQ(o.cycles, r.cycles);
      EXPECT_TRUE(o.stores.empty());
      EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra, v0, v1, a0, a1, a2, a3}));
    }
  }
}

// The slot choice for each way of a type: the adjustment, the range test and
// each of the five sequences, over the same fixtures.
TEST_F(Slots, SlotChoiceRunsTheTablesSequenceAndStopsAtTheFirstAnswer) {
  // The table has ten words and type t uses word t - 1, so types 1 to 10 are in range. Types 0 and
  // 11 fall outside and get slot 0, which differs from the -1 of a search that found nothing.
  place_search_table(kSearchFixture);
  const struct {
    const char* what;
    std::function<u16(u32)> types;
    // a0 is the type and a1 the flag. In these cases flag 3 raises types 6 and 8 by one before the
    // table is used: type 6 looks for 7 and returns slot 3, though slot 1 holds a 6. Flag 1 leaves
    // type 7 as it is.
    u64 a0, a1;
    i64 want;
    // The searches expected, in order; the list ends with the one that answered or, for -1, with
    // the last of the sequence. Types 1, 2, 4 and 7 look for a held slot first, while 5 and 6 take
    // a free one first and try their own type last.
    std::vector<u32> calls;
  } cases[] = {
      {"type 0: slot 0 without a search", [](u32) -> u16 { return 7; }, 0, 0, 0, {}},
      {"type 11: slot 0 without a search", [](u32) -> u16 { return 7; }, 11, 0, 0, {}},
      {"type 8 with flag 3 is 9",
       [](u32 i) -> u16 { return i == 4 ? 9 : 1; }, 8, 3, 4, {kFindType}},
      {"type 6 with flag 3 searches type 7", [](u32 i) -> u16 { return i == 3 ? 7 : i == 1 ? 6 : 2; }, 6, 3, 3,
       {kFindType}},
      {"type 7 with flag 1 stays 7", [](u32 i) -> u16 { return i == 2 ? 8 : i == 6 ? 7 : 3; }, 7, 1, 6, {kFindType}},
      {"type 1: none held, a free slot", [](u32 i) -> u16 { return i == 8 ? 0 : 2; }, 1, 0, 8,
       {kFindType, kFindFree}},
      {"type 2: neither held nor free, a type-10 slot", [](u32 i) -> u16 { return i == 11 ? 10 : 3; }, 2, 0, 11,
       {kFindType, kFindFree, kFindFreeOr10}},
      {"type 4: nothing at all", [](u32 i) -> u16 { return static_cast<u16>(1 + i % 3); }, 4, 0, -1,
       {kFindType, kFindFree, kFindFreeOr10}},
      // Sequence A (types 1 and 7) past its free search.
      {"type 1: neither held nor free, a type-10 slot", [](u32 i) -> u16 { return i == 11 ? 10 : 3; }, 1, 0, 11,
       {kFindType, kFindFree, kFindFreeOr10}},
      {"type 7: nothing at all", [](u32) -> u16 { return 2; }, 7, 0, -1, {kFindType, kFindFree, kFindFreeOr10}},
      {"type 5: free first, even when the type is held", [](u32 i) -> u16 { return i == 0 ? 5 : i == 13 ? 0 : 2; },
       5, 0, 13, {kFindFree}},
      {"type 5: then type 10", [](u32 i) -> u16 { return i == 0 ? 5 : i == 17 ? 10 : 2; }, 5, 0, 17,
       {kFindFree, kFindFreeOr10}},
      {"type 5: then the type", [](u32 i) -> u16 { return i == 20 ? 5 : 2; }, 5, 0, 20,
       {kFindFree, kFindFreeOr10, kFindType}},
      {"type 6: nothing at all", [](u32) -> u16 { return 2; }, 6, 0, -1, {kFindFree, kFindFreeOr10, kFindType}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    fill_slots(k.types);
    const u64 x = k.a0, y = k.a1;
    // The searches run real; their calls are seen through the labels reached.
    const harness::Outcome o = run_at(kSlotFor, [x, y](EeContext& c) {
      c.gpr[a0].lo = x;
      c.gpr[a1].lo = y;
    });
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), k.want);
    EXPECT_EQ(o.ctx.gpr[a0].lo, o.ctx.gpr[v0].lo);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The searches belong to the same unit, so calling them must not be recorded as a call to
    // another unit.
    EXPECT_TRUE(o.calls.empty());
    std::vector<u32> called;
    // The probes list the labels reached in order. Keeping just the three search entries turns
    // that list into the order of the calls.
    for (u32 p : harness::probes())
      if (p == kFindFree || p == kFindFreeOr10 || p == kFindType) called.push_back(p);
    EXPECT_EQ(called, k.calls);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra, v0, v1, a0, a1, a2, a3}));
  }
}

TEST_F(Slots, SlotChoiceCycles) {
  place_search_table(kSearchFixture);
  // Out of range: the head (9), the second adjustment test (2), the range
  // test (4) and the exit (5).
  fill_slots([](u32) -> u16 { return 7; });
  harness::Outcome o = run_at(kSlotFor, [](EeContext& c) { c.gpr[a0].lo = 0; });
  EXPECT_EQ(o.cycles, 20u);
  // Type 1 held at slot 0: as far as the range test (15), the jump (5), the
  // call (2), the first answer's test (2) and the exit (5); the search
  // itself charges 8.
  fill_slots([](u32 i) -> u16 { return i == 0 ? 1 : 0; });
  o = run_at(kSlotFor, [](EeContext& c) { c.gpr[a0].lo = 1; });
  EXPECT_EQ(o.cycles, 37u);
  // Uses the slots still in place from the run above and leaves out the search's range: 37 cycles
  // less the search's 8 are the 29 expected here.
  const harness::OwnCycles own =
      harness::own_cycles(kSlotFor, kSlotFor, kFindFree, {.init = unit_test::from_marked(kSp, kGp, [](EeContext& c) {
                                                            remote_command::clear();
                                                            c.gpr[a0].lo = 1;
                                                          })});
  EXPECT_EQ(own.own, 29u);
}

// Sequences C (type 3) and D (type 4) are laid out alike, so each answer
// costs the same in both: held, free, a type-10 slot.
TEST_F(Slots, SequencesCAndDChargeAlike) {
  place_search_table(kSearchFixture);
  const struct {
    const char* what;
    std::function<u16(u32, u16)> types;  // slot, the type asked for
  } cases[] = {
      {"held", [](u32 i, u16 t) -> u16 { return i == 5 ? t : 2; }},
      {"free", [](u32 i, u16) -> u16 { return i == 8 ? 0 : 2; }},
      {"type 10", [](u32 i, u16) -> u16 { return i == 11 ? 10 : 2; }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    u64 own[2] = {};
    for (const u16 type : {u16{3}, u16{4}}) {
      fill_slots([&](u32 i) { return k.types(i, type); });
      // Type 3 lands in own[0] and type 4 in own[1]. The range ends before the searches, so just
      // the choice's own code is compared.
      own[type - 3] = harness::own_cycles(kSlotFor, kSlotFor, kFindFree,
                                          {.init = unit_test::from_marked(kSp, kGp, [type](EeContext& c) {
                                             remote_command::clear();
                                             c.gpr[a0].lo = type;
                                           })})
                          .own;
    }
    EXPECT_EQ(own[1], own[0]);
    // Two empty counts would also be equal, so this makes sure that something was charged at all.
    EXPECT_GT(own[0], 0u);
  }
}

// A table word that names no entry of the unit leaves through the
// dispatcher: a word inside a sequence is a miss there, a routine of another
// unit runs in its place (here a stub that returns to the caller's ra).
TEST_F(Slots, TableWordsThatNameNoEntryLeaveThroughTheDispatcher) {
  std::array<u32, 10> table = kSearchFixture;
  // Word 0 serves type 1 and word 1 type 2, so the two runs below each meet one altered word.
  table[0] = kSeqA + 4;
  table[1] = kIdleWait;
  place_search_table(table);
  {
    testsupport::StderrCapture quiet;
    const harness::Outcome o =
        harness::run(kSlotFor, harness::Mode::plain, {.init = unit_test::from_marked(kSp, kGp, [](EeContext& c) {
                                                        remote_command::clear();
                                                        c.gpr[a0].lo = 1;
                                                      })});
    EXPECT_TRUE(o.halted);
    EXPECT_EQ(ps2::halt_reason(), "missing code at 0x00374864 (ra 0x00001000)");
  }
  // The halt of the first run has to be cleared before the second one starts.
  harness::reset_run();
  const harness::Outcome o = run_at(kSlotFor, [](EeContext& c) { c.gpr[a0].lo = 2; });
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kIdleWait);
  EXPECT_EQ(o.calls[0].a[0], kIdleWait);  // a0 holds the table word
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp - 0x20);  // the frame stays: the stub returned past the exit
}

TEST_F(Slots, TheSlotSetterStoresItsFourHalvesInOrder) {
  fill_slots([](u32) -> u16 { return 3; });
  // The arguments are type, parameter, id, slot number and level, in a0 to a3 and t0. The stores
  // keep the low 16 bits: 0x12345 becomes 0x2345 and 0xFFFF0002 becomes 0x0002.
  const harness::Outcome o = run_at(kSetSlot,
                                    [](EeContext& c) {
                                      c.gpr[a0].lo = 0x12345;
                                      c.gpr[a1].lo = 0xFFFF0002;
                                      c.gpr[a2].lo = 0x0333;
                                      c.gpr[a3].lo = 21;
                                      c.gpr[t0].lo = 0x7FFF;
                                    },
                                    {{slot_addr(21), 8}});
  const Slot s = slot(21);
  EXPECT_EQ(s.type, 0x2345);
  EXPECT_EQ(s.id, 0x0333);
  EXPECT_EQ(s.parameter, 0x0002);
  EXPECT_EQ(s.level, 0x7FFF);
  // The slot before it still has the type from fill_slots, so the index was scaled by the right
  // slot size of 8 bytes.
  EXPECT_EQ(slot(20).type, 3u);
  ASSERT_EQ(o.stores.size(), 4u);
  // Byte offsets within the slot in the order of the stores; a change of order would leave the
  // same memory but fail here.
  const u32 order[] = {6, 0, 4, 2};
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(o.stores[i].addr, slot_addr(21) + order[i]);
  EXPECT_EQ(o.ctx.gpr[v0].lo, kSlots);
  EXPECT_EQ(o.ctx.gpr[a3].lo, slot_addr(21));
  EXPECT_EQ(o.cycles, 9u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra, v0, a0, a1, a2, a3, t0}));
}

// ---- the unit's frame -------------------------------------------------------------------

TEST_F(Slots, EntriesZeroAndPastTheListAreBadEntries) {
  // Valid entries run from 1 to L::count, so 0 and 333 are the nearest numbers outside on either
  // side.
  for (u32 e : {0u, L::count + 1}) {
    SCOPED_TRACE(e);
    harness::reset_run();
    EeContext& c = ps2::live_context;
    // The message reports this pc, not the entry number, so both rounds expect the same line.
    c.pc = 0x374524;
    testsupport::StderrCapture cap;
    unit_00374000(c, e, 0);
    const auto lines = cap.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "[ee] bad entry into unit 0x00374000 for pc 0x00374524");
    EXPECT_EQ(ps2::halt_reason(), "bad entry");
  }
  EXPECT_EQ(L::count, 332u);
}

TEST_F(Slots, TheEntrySweepOverTheFamily) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{0x374520, 0x3747D0}, {0x374808, 0x374A88}});
  EXPECT_EQ(mine.size() - 1, 48u);
  place_search_table(kSearchFixture);
  wr32(kBufferBase, 0x100000);
  harness::Setup s{.init = unit_test::from_marked(kSp, kGp,
                                                  [](EeContext& c) {
                                                    remote_command::clear();
                                                    // Types 0 to 10 repeat over the slots, so free
                                                    // slots, type 10 and all the types in between are
                                                    // present for whichever search an entry starts in.
                                                    fill_slots([](u32 i) -> u16 { return static_cast<u16>(i % 11); });
                                                    // Entries in the middle of a routine use these
                                                    // registers as they find them; zero keeps descriptor
                                                    // and slot numbers at the first element.
                                                    for (u32 r : {a0, a1, a2, a3, t0}) c.gpr[r].lo = 0;
                                                    c.gpr[v1].lo = kDescriptors;  // the descriptor loop's pointer
                                                    // The frames the inner entries find: saved ra words
                                                    // of 0x3745E8 (+0), 0x374808 (+0x10) and 0x374608
                                                    // (+0xE0), and the second block's pointer.
                                                    std::memset(ram(kSp), 0, 0x100);
                                                    // 0x1000 is the return address of the runs, as the
                                                    // halt message above shows with its ra. An entry
                                                    // that starts past a prologue reloads ra from one of
                                                    // these words, and would jump to 0 if they were left
                                                    // cleared.
                                                    for (u32 off : {0x00u, 0x10u, 0xE0u}) wr32(kSp + off, 0x1000);
                                                    // The second block lies 0x30 past the first, the
                                                    // same distance the descriptor test expects between
                                                    // the two addresses in the log.
                                                    c.gpr[s6].lo = kSp + 0x30;
                                                  }),
                   .memory = request_regions(),
                   .max_dispatches = 1000,
                   .writes = {latch_span(), descriptors_span(), slots_span()},
                   .frame = 0xF0 + 0x10};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
