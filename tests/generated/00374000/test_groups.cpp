// The group choice, the per-record request pass, the record scripts, the
// random picks, the action choosers, the side flags and the countdowns of
// unit 0x374000 (compiled with the harness probes): a (side,
// kind, group, index) choice becomes a request through 0x374C60, which runs
// real and, with the queue mode word set, puts the code into the delayed
// queue. The kind entries, group lists, block flags, records, data blocks,
// item lists, the item table and the script tables are fixtures; the random
// numbers of unit 0x40C000 run real; every other unit is a recording stub.
// A table word without an entry halts its run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/generated/common/halting_run.h"
#include "tests/generated/00374000/requests.h"

namespace {

using namespace u15;
using L = kit::UnitInfo<0x374000>;

// The routine under test takes the side in a0, the kind in a1 and the choice in a2. On an accepted
// choice its real callee reports the code and the side to the stub at 0x365BB0, so a recorded call
// to kRecordCall means that a request got through.
constexpr u32 kGroup = 0x375AA8, kRecordCall = 0x365BB0;
// A kind entry is 16 bytes: the group list's address at +0, list A at +4, list B at +8 and a
// signed half at +0xC that serves as a countdown value. The half at kEcho ends up at +2 of a queue
// record. The setups put kWriteIndex at 0, so after a run it is the number of records queued.
constexpr u32 kKindEntries = 0x501808, kEcho = 0x5007D8, kWriteIndex = kGp - 0x71B4;
constexpr u32 kList = 0x120000;   // kind 2's group list
constexpr u32 kShort = 0x120100;  // kind 3's: group 0 of five codes
constexpr u32 kNegative = 0x120200;  // kind 5's: group 0 of size -1, group 1 of three codes
// The blocks lie kBlockStride apart, one per side from side 0 on, and the first two serve further
// down as the records P and Q. A non-zero half at +kFlag of the side's block turns its group
// requests away before the choice is looked at.
constexpr u32 kBlock0 = 0x879640, kBlockStride = 0xB8A0, kFlag = 0xB6;

// Sizes 6, 2, 3 and 0, the codes 0x101-0x106, 0x201-0x202, 0x301-0x303.
void place_lists() {
  // A group list is four signed halves, the sizes of groups 0 to 3, followed by the codes of all
  // groups in one run. The choice's bits 12-15 less 2 name the group and its low 12 bits the
  // index. For 0x4002 that is group 2, index 2: 4 sizes + (6 + 2) codes before it + 2 = half 14,
  // which holds 0x303.
  wr32(kKindEntries + 16 * 2, kList);
  const i16 list[4 + 11] = {6, 2, 3, 0, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x201, 0x202, 0x301, 0x302, 0x303};
  for (u32 i = 0; i < 15; ++i) wr16(kList + 2 * i, static_cast<u16>(list[i]));
  wr32(kKindEntries + 16 * 3, kShort);
  // The sixth code 0x116 belongs to group 1. It lies where group 0's index 5 would read, so the
  // choice 0x2005 comes back empty just because of the size check, not for want of a code there.
  const i16 short_list[4 + 6] = {5, 1, 0, 0, 0x111, 0x112, 0x113, 0x114, 0x115, 0x116};
  for (u32 i = 0; i < 10; ++i) wr16(kShort + 2 * i, static_cast<u16>(short_list[i]));
  wr32(kKindEntries + 16 * 5, kNegative);
  // With -1 in the sum, group 1 starts at half 4 - 1 = 3, which is the last size. Index 1
  // therefore reads half 4, the code 0x501. An unsigned size would send the same choice far past
  // the list.
  const i16 negative_list[4 + 3] = {-1, 3, 0, 0, 0x501, 0x502, 0x503};
  for (u32 i = 0; i < 7; ++i) wr16(kNegative + 2 * i, static_cast<u16>(negative_list[i]));
}

class Groups : public RequestTest {};

// Each case runs one choice and then looks at one of two outcomes: a single call with a queued
// record, or no call and no store at all. The cases walk the bounds of the group number (-1 and 4
// are out), of the index against the group's size, and of the side, of which bit 0 counts.
TEST_F(Groups, AChoiceBecomesItsGroupsCode) {
  const struct {
    const char* what;
    u64 side, kind, choice;
    u16 flag0, flag1;  // the block flags of records 0 and 1
    u32 code;          // 0: nothing requested
    // The value left in v0 tells where the routine gave up: the block's address when the flag
    // stops it, 0 when the group number is out of range, and the address of the group's size when
    // the index is too high, such as kList + 6 for group 3.
    u64 v0;            // when nothing is requested
    // The cycles of the routine's own code, without its callees. They grow with the group because
    // the sizes before it are summed in a loop: 36 for group 0, 44 for group 1 and 51 for group 2.
    u64 own;
  } cases[] = {
      {"0x2005: group 0, code 5", 0, 2, 0x2005, 0, 0, 0x106, 0, 36},
      {"0x2000: group 0, code 0", 1, 2, 0x2000, 0, 0, 0x101, 0, 36},
      {"0x2006: past group 0", 0, 2, 0x2006, 0, 0, 0, kList, 30},
      {"0x2005 with five codes: nothing", 0, 3, 0x2005, 0, 0, 0, kShort, 30},
      {"0x2004 with five codes", 0, 3, 0x2004, 0, 0, 0x115, 0, 36},
      {"0x3001: group 1 after six", 0, 2, 0x3001, 0, 0, 0x202, 0, 44},
      {"0x4002: group 2 after eight", 1, 2, 0x4002, 0, 0, 0x303, 0, 51},
      {"0x5000: group 3 is empty", 0, 2, 0x5000, 0, 0, 0, kList + 6, 30},
      {"0x1000: group -1", 0, 2, 0x1000, 0, 0, 0, 0, 23},
      {"0x6000: group 4", 0, 2, 0x6000, 0, 0, 0, 0, 23},
      {"bits above 15 ignored", 0, 2, 0x7F2003, 0, 0, 0x104, 0, 36},
      {"side 3 is side 1", 3, 2, 0x2001, 0, 0, 0x102, 0, 36},
      {"side 1 blocked", 1, 2, 0x2005, 0, 1, 0, kBlock0, 11},
      {"side 0 blocked, whatever the choice", 2, 2, 0x6000, 0xFFFF, 0, 0, kBlock0, 11},
      {"the other side blocked", 0, 2, 0x2005, 0, 1, 0x106, 0, 36},
      // The sizes are signed: -1 holds nothing, and counts as -1 in the sum before group 1.
      {"kind 5, 0x2000: a size of -1 holds nothing", 0, 5, 0x2000, 0, 0, 0, kNegative, 30},
      {"kind 5, 0x3001: after a size of -1, the first code", 0, 5, 0x3001, 0, 0, 0x501, 0, 44},
  };
  for (const auto& k : cases) {
    // The init lambda holds k by reference, so the setup must not outlive the loop's iteration. It
    // is used twice in it, for the checked run and again for the cycle count at the bottom, and
    // must build the same state both times.
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = unit_test::from_marked(kSp, kGp,
                                                          [&k](EeContext& c) {
                                                            remote_command::clear();
                                                            place_lists();
                                                            set_gate(0, 0);
                                                            // A non-zero mode sends the code into the queue,
                                                            // where the test can read it back. With 0 it would
                                                            // go straight on to the core, as the last group of
                                                            // tests has it.
                                                            wr32(kQueueMode, 1);
                                                            wr32(kWriteIndex, 0);
                                                            wr16(kEcho, 40);
                                                            wr16(kBlock0 + kFlag, k.flag0);
                                                            // Both blocks' flags are written in every case, so
                                                            // the case with the other side blocked proves that
                                                            // the routine looks at its own side's flag alone.
                                                            wr16(kBlock0 + kBlockStride + kFlag, k.flag1);
                                                            c.gpr[a0].lo = k.side;
                                                            c.gpr[a1].lo = k.kind;
                                                            c.gpr[a2].lo = k.choice;
                                                          }),
                           .memory = request_regions(),
                           .writes = {{kQueue, kQueueRecords * 8}, {kWriteIndex, 4}}};
    const harness::Outcome o = harness::checked_run(kGroup, s);
    // Sides 2 and 3 in the table stand for 0 and 1: the record call and the queue must both show
    // the reduced side.
    const u64 side = k.side & 1;
    if (k.code) {
      // This has to be an ASSERT, since the next lines read calls[0], which does not exist when
      // the list is empty.
      ASSERT_EQ(call_targets(o), (std::vector<u32>{kRecordCall}));
      EXPECT_EQ(o.calls[0].a[0], k.code);
      EXPECT_EQ(o.calls[0].a[1], side);
      // Queued: the code and the side as its parameter, the echo's countdown.
      EXPECT_EQ(rd16(kQueue + 4), k.code);
      EXPECT_EQ(rd16(kQueue + 6), side);
      EXPECT_EQ(rd16(kQueue + 2), 40u);
      EXPECT_EQ(rd32(kWriteIndex), 1u);
    } else {
      // A refused choice must leave no trace: neither a call nor a store, not even one inside the
      // spans that the setup allows.
      EXPECT_TRUE(o.calls.empty());
      EXPECT_TRUE(o.stores.empty());
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    }
    EXPECT_EQ(harness::own_cycles(kGroup, kGroup, 0x375B60, s).own, k.own);
  }
}

// Starts the routine at its inner entries too, not just at its head. A run that begins in the
// middle finds no registers set up by the code before it, so the init hands over values that fit
// the loop: here choice 0x3001, so the sum needs one size.
TEST_F(Groups, TheSweepOfItsEntries) {
  testsupport::StderrCapture quiet;
  const harness::Setup s{.init = unit_test::from_marked(kSp, kGp,
                                                        [](EeContext& c) {
                                                          remote_command::clear();
                                                          place_lists();
                                                          wr32(kQueueMode, 1);
                                                          wr32(kWriteIndex, 0);
                                                          c.gpr[a0].lo = 0;
                                                          c.gpr[a1].lo = 2;
                                                          c.gpr[a2].lo = 0x3001;
                                                          // The loop's registers: the list, g = 2, the index, s so far.
                                                          c.gpr[t0].lo = kList;
                                                          c.gpr[a3].lo = 2;
                                                          c.gpr[t1].lo = 1;
                                                          c.gpr[t2].lo = 0;
                                                          c.gpr[v1].lo = 0;
                                                          // This comes after a0 was given the side above and
                                                          // replaces it with 0; side 0 is wanted either way.
                                                          c.gpr[a0].lo = 0;
                                                        }),
                         .max_dispatches = 1000,
                         .writes = {{kQueue, kQueueRecords * 8}, {kWriteIndex, 4}}};
  // The size check pins the entries found in the routine's address range, the first one apart.
  // When the entries change, the number has to be brought in line, and the registers above must
  // still suit the new ones.
  const std::vector<u32> mine = harness::entries_in<L>({{kGroup, 0x375B60}});
  EXPECT_EQ(mine.size() - 1, 2u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

// ---- the request pass -------------------------------------------------------------------

constexpr u32 kPass = 0x375B60;
// The random numbers' record (0x40FBD0 runs real): its seed at +0x58.
constexpr u32 kRandPtr = 0x4F5A8C, kRandRecord = 0x4F6000, kSeed = kRandRecord + 0x58;
// The arithmetic wraps at 32 bits. As the multiplier is odd it has an inverse modulo 2^32,
// 0xEEB9EB65, and that lets the function below step back. For example lcg(0) is 0x3039, and
// seed_before(0x3039) is 0 again.
u32 lcg(u32 seed) { return seed * 0x41C64E6Du + 0x3039u; }
// The seed whose next draw is `next`.
u32 seed_before(u32 next) { return (next - 0x3039u) * 0xEEB9EB65u; }
// P is the record a pass works for and Q its opponent in the pair, placed on sides 0 and 1 by
// place_pass. They are the same memory as the blocks that carry the flag at +0xB6.
constexpr u32 kP = kBlock0, kQRec = kBlock0 + kBlockStride;
// kData is the block that P+0xC0 points to: a frame byte at +0x19, the item list's address at
// +0x1C, a class byte at +0x28 and a count byte at +0x2C. kItemTable holds one handler address for
// each top nibble of an item from 0 to 9.
constexpr u32 kData = 0x130000, kItems = 0x130100, kItemTable = 0x500CC0;
// The first two are arrays of halves and the third is an array of words, all indexed by the side.
// Side 1's half is at +2 and its flag word at +4. The index is signed, so a side of -1 lands on
// the element before.
constexpr u32 kCleared = kGp - 0x71A0, kCountdown = kGp - 0x71A8, kSideFlags = kGp - 0x71D8;
constexpr u32 kCountdowns = kGp - 0x6500;  // the words 0x376C78 counts down, one per side
// The handlers by the item's top nibble (the game's own assignment is its data).
constexpr u32 kA = 0x375CAC, kB = 0x375D20, kC = 0x375D88, kD = 0x375D9C, kE = 0x375DB4, kF = 0x375EE0,
              kG = 0x375F08;
// The position is the item's top nibble: 0x4001 goes to kA, 0x3001 to kB, 0x2003 to kD, and 5 and
// 7 share kE. The last word, for nibble 9, deliberately names an address without an entry and
// serves the halting test.
constexpr u32 kHandlerOf[10] = {kC, kC, kD, kB, kA, kE, kF, kE, kG, 0x375CA8};

// Describes what a case changes against the plain fixture of place_pass. Bytes and halves are
// written last and so win over the defaults. An offset of 0x10000 or more goes to Q: 0x10130 is
// Q+0x130.
struct Pass {
  // No items and an empty list are different cases: an empty vector leaves the address at 0, while
  // {0xFFFF} gives a list that ends at its first half.
  std::vector<u16> items = {};  // empty: no list (word 0)
  std::vector<std::pair<u32, u32>> bytes = {};   // record offsets (P or Q + 0x10000) and values
  std::vector<std::pair<u32, u16>> halves = {};  // the same for halves
  u8 data_frame = 0, data_class = 0, data_count = 0;
  u16 countdown = 3;
  // The full 32-bit state that the first draw is to produce, not the state before it; pass_setup
  // steps it back once. A second draw in the same pass yields lcg(rand).
  u32 rand = 0;  // the next draw's seed
  u32 q_side_flag = 0;  // the flag word of Q's side (side 1) at gp-0x71D4
};

// The level codes' tables at 0x500D10-0x500D49 (two codes where the chooser
// draws an index, one where the draw only advances the state).
constexpr u16 kLevelCodes[] = {0x0A1, 0x0A2, 0, 0, 0x0B1, 0, 0, 0, 0x0C1, 0, 0, 0, 0x0D1, 0, 0, 0,
                               0x0E1, 0x0E2, 0, 0, 0x0F1, 0, 0, 0, 0x011, 0, 0, 0, 0x091};
// The table is laid out in bands of four halves, 8 bytes each: four bands from 0x500D10 and four
// more from 0x500D30. The zeros between the codes are filler, so an index that strays shows up as
// a request for 0 or as none.
void place_level_codes() {
  for (u32 i = 0; i < std::size(kLevelCodes); ++i) wr16(0x500D10 + 2 * i, kLevelCodes[i]);
}

// Builds the plain pass: P on side 0 with kind 2, Q on side 1 with kind 0x40, no script running,
// no flag set. The order matters, because the records are cleared first and the case's own bytes
// and halves go in after the defaults.
void place_pass(const Pass& k) {
  place_lists();
  place_level_codes();
  for (u32 i = 0; i < 10; ++i) wr32(kItemTable + 4 * i, kHandlerOf[i]);
  wr16(kKindEntries + 16 * 2 + 0xC, 5);  // kind 2's countdown
  // This clears the first 0x400 bytes, which takes in the fields up to +0x3F4. The marks at +0x418
  // lie beyond it, so the tests that need them write them themselves.
  for (u32 rec : {kP, kQRec}) std::memset(ram(rec), 0, 0x400);
  wr16(kP + 0x1E, 0), wr16(kQRec + 0x1E, 1);
  wr16(kP + 0x2C, 2), wr16(kQRec + 0x2C, 0x40);
  wr32(kP + 0xC0, kData);
  wr16(kP + 0xC4, 7);
  // A script id of 0xFFFF means that none is running. The 3 at +0xDE is the script started last,
  // and an item that names script 3 must therefore do nothing.
  wr16(kP + 0xDC, 0xFFFF), wr16(kP + 0xDE, 3);
  std::memset(ram(kData), 0, 0x40);
  *ram(kData + 0x19) = k.data_frame;
  *ram(kData + 0x28) = k.data_class;
  *ram(kData + 0x2C) = k.data_count;
  wr32(kData + 0x1C, k.items.empty() ? 0 : kItems);
  for (u32 i = 0; i < k.items.size(); ++i) wr16(kItems + 2 * i, k.items[i]);
  // The cast drops all but the low byte of the value, so anything wider belongs in halves.
  for (const auto& [off, v] : k.bytes) *ram(off >= 0x10000 ? kQRec + off - 0x10000 : kP + off) = static_cast<u8>(v);
  for (const auto& [off, v] : k.halves) wr16(off >= 0x10000 ? kQRec + off - 0x10000 : kP + off, v);
  // The two values differ so that the test can tell the sides apart: the pass must clear side 0's
  // half, 0x7777, and leave side 1's 0x6666.
  wr16(kCleared, 0x7777), wr16(kCleared + 2, 0x6666);
  wr16(kCountdown, k.countdown), wr16(kCountdown + 2, 9);
  wr32(kSideFlags, 0), wr32(kSideFlags + 4, k.q_side_flag);
  wr32(kCountdowns, 0), wr32(kCountdowns + 4, 0);
}

// Adds the head of record P and the globals around the per-side halves to the compared memory. The
// window from gp-0x71E0 to gp-0x7190 covers the side flags, the queue's write index and both
// arrays of halves.
std::vector<harness::Region> pass_regions() {
  std::vector<harness::Region> r = request_regions();
  r.push_back({ram(kP), 0x400});
  r.push_back({ram(kCleared - 0x40), 0x50});
  return r;
}

// What the pass may store: the queue, its write index, the records' fields
// and the globals it counts with.
harness::Spans pass_writes() {
  // The spans of 4 bytes at +0xDC and +0x166 each cover two halves: script id and last started,
  // next index and counter. Q's are listed because handler E resets Q's script. The globals are
  // allowed for both sides, so the test itself must check that the other side's stay.
  return {{kQueue, kQueueRecords * 8},
          {kWriteIndex, 4},
          {kP + 0xB6, 2},
          {kCleared, 4},
          {kCountdown, 4},
          {kSeed, 4},
          {kP + 0xDC, 4},
          {kP + 0x166, 4},
          {kQRec + 0xDC, 4},
          {kQRec + 0x166, 4},
          {kCountdowns, 8}};
}

// The lambda copies k, as the setup is handed back and its init runs after this function has
// returned. A reference would dangle, above all for the temporaries that the tests pass in.
harness::Setup pass_setup(const Pass& k) {
  return {.init = unit_test::from_marked(kSp, kGp,
                                         [k](EeContext& c) {
                                           remote_command::clear();
                                           place_pass(k);
                                           set_gate(0, 0);
                                           wr32(kQueueMode, 1);
                                           wr32(kWriteIndex, 0);
                                           wr16(kEcho, 40);
                                           wr32(kRandPtr, kRandRecord);
                                           // The seed is stepped back once, so the first draw of
                                           // the pass gives exactly k.rand. The entry placed
                                           // below, at frame 20, keeps script 5 quiet: it starts
                                           // at counter 6 and its first run makes that 7.
                                           wr32(kSeed, seed_before(k.rand));
                                           // Script 5 waits for frame 20 at its first entry.
                                           wr16(0x505C10 + 10, 0);
                                           *ram(0x501A78) = 20;
                                           c.gpr[a0].lo = kP;
                                           c.gpr[a1].lo = kQRec;
                                         }),
          .memory = pass_regions(),
          .max_dispatches = 20000,
          .writes = pass_writes()};
}

// The queued requests {code's low 12 bits, parameter}, in order.
std::vector<std::pair<u16, u16>> queued() {
  // Reads the memory that the latest run left behind. Call it before anything that runs the code
  // again, such as a cycle count, which sets the queue up anew.
  std::vector<std::pair<u16, u16>> q;
  for (u32 i = 0; i < rd32(kWriteIndex); ++i) q.push_back({rd16(kQueue + 8 * i + 4), rd16(kQueue + 8 * i + 6)});
  return q;
}

using Queued = std::vector<std::pair<u16, u16>>;

// The cases also fix the order of the work. P+0x138 acts before the items, since the flag it sets
// stops handler A in the same pass. The countdown is stepped after them: A puts in 5 and the pass
// ends with 4. At most three items are read, whether they do something or not.
TEST_F(Groups, ThePassRequestsByItsItemsAndFlags) {
  const struct {
    const char* what;
    // The draw scales its low byte to the group's size. With rand 0x1C0 that is 0xC0 * 3 >> 8 = 2,
    // so group 2's third code, 0x303. With 0x3F it is 0x3F * 3 >> 8 = 0, so 0x301.
    Pass k;
    // The queue keeps the low 12 bits, so the frame's request 0x1012 is expected as 0x012. The
    // second number is the side asked for: 0 for P and 1 for Q.
    Queued want;
    // The fixture's 3 becomes 2 on a plain pass, and 0 stays 0. Handlers A and B act just when it
    // is already 0, which is why their cases set it so.
    u16 countdown;  // side 0's after the pass
    u16 block_flag;
    // Non-zero where P+0x136 is set: the word is started at 5, and the close of the same pass
    // requests 0x321 and steps it down to 4.
    u32 count_word = 0;  // side 0's word at gp-0x6500 after the pass
  } cases[] = {
      {"no list: only the countdown", {}, {}, 2, 0},
      {"a list ending at once", {.items = {0xFFFF}}, {}, 2, 0},
      {"the countdown stays at 0", {.countdown = 0}, {}, 0, 0},
      {"P+0x138: a code of group 2 by the random draw, the block flag set",
       {.bytes = {{0x138, 1}}, .rand = 0x1C0}, {{0x303, 0}}, 2, 1},
      {"P+0x138: the block flag stops handler A", {.items = {0x4001}, .bytes = {{0x138, 1}}, .halves = {{0xC4, 1}, {0x3F4, 1}},
                                                  .countdown = 0, .rand = 0x3F}, {{0x301, 0}}, 0, 1},
      {"A: group 2's code 1 and the kind's countdown", {.items = {0x4001, 0xFFFF}, .halves = {{0xC4, 1}, {0x3F4, 1}},
                                                        .countdown = 0}, {{0x302, 0}}, 4, 0},
      {"A: not at frame 1", {.items = {0x4001}, .halves = {{0xC4, 2}, {0x3F4, 1}}, .countdown = 0}, {}, 0, 0},
      {"A: not while counting down", {.items = {0x4001}, .halves = {{0xC4, 1}, {0x3F4, 1}}, .countdown = 2}, {}, 1, 0},
      {"B: one group request a pass", {.items = {0x3001, 0x3000}, .halves = {{0xC4, 1}, {0x3F4, 1}}, .countdown = 0},
       {{0x202, 0}}, 0, 0},
      // Each of A's and B's conditions alone keeps them from requesting.
      {"A: not without P+0x3F4", {.items = {0x4001}, .halves = {{0xC4, 1}}, .countdown = 0}, {}, 0, 0},
      {"A: not with the block flag", {.items = {0x4001}, .halves = {{0xC4, 1}, {0x3F4, 1}, {0xB6, 1}}, .countdown = 0},
       {}, 0, 1},
      {"B: not without P+0x3F4", {.items = {0x3001}, .halves = {{0xC4, 1}}, .countdown = 0}, {}, 0, 0},
      {"B: not while counting down", {.items = {0x3001}, .halves = {{0xC4, 1}, {0x3F4, 1}}, .countdown = 2}, {}, 1, 0},
      {"B: not with the block flag", {.items = {0x3001}, .halves = {{0xC4, 1}, {0x3F4, 1}, {0xB6, 1}}, .countdown = 0},
       {}, 0, 1},
      {"C: three items of five", {.items = {0x0011, 0x0012, 0x1013, 0x0014, 0xFFFF}},
       {{0x011, 0}, {0x012, 0}, {0x013, 0}}, 2, 0},
      {"items from 0xA000 skipped but counted", {.items = {0xA000, 0x0012, 0xB123, 0x0014}}, {{0x012, 0}}, 2, 0},
      {"the end mark stops the list", {.items = {0x0011, 0xFFFF, 0x0013}}, {{0x011, 0}}, 2, 0},
      {"D: the item as a choice", {.items = {0x2003}}, {{0x104, 0}}, 2, 0},
      {"E: Q+0x130 without the side flag: 0x7010 for Q's side", {.items = {0x5ABC}, .bytes = {{0x132, 1}, {0x10130, 1}}},
       {{0x010, 1}}, 2, 0},
      {"E: not without P+0x132", {.items = {0x5ABC}, .bytes = {{0x10130, 1}}}, {}, 2, 0},
      {"E: Q+0x130 with the side flag, Q's kind 0x40 not 16 or 17: 0x7010 still",
       {.items = {0x5ABC}, .bytes = {{0x132, 1}, {0x10130, 1}}, .q_side_flag = 1}, {{0x010, 1}}, 2, 0},
      {"Q's class request 0x700A, then E does nothing",
       {.items = {0x5ABC}, .bytes = {{0x132, 1}, {0x10130, 1}, {0x10131, 1}}, .data_class = 10}, {{0x00A, 0}}, 2, 0},
      {"Q's class request 0x700D above class 10", {.bytes = {{0x10131, 1}}, .data_class = 11}, {{0x00D, 0}}, 2, 0},
      {"no class request while Q+0x3F4 is set", {.bytes = {{0x10131, 1}}, .halves = {{0x103F4, 1}}}, {}, 2, 0},
      {"F: the last started script does nothing", {.items = {0x6003}}, {}, 2, 0},
      {"F: script 5 started at frame 7 - 1", {.items = {0x6005}}, {}, 2, 0},
      {"F: script 0 does nothing", {.items = {0x6000}}, {}, 2, 0},
      {"G: the chooser's code 4 does nothing", {.items = {0x8004}}, {}, 2, 0},
      {"the frame's requests 0x1012 and 0x1322", {.bytes = {{0x137, 1}}, .data_frame = 7}, {{0x012, 0}, {0x322, 0}}, 2, 0},
      {"no 0x1012 at frame byte 1", {.halves = {{0xC4, 1}}, .data_frame = 1}, {}, 2, 0},
      {"P+0x136: the side's countdown from 5, its request 0x1321 at the close", {.bytes = {{0x136, 1}}},
       {{0x321, 0}}, 2, 0, 4},
      {"E: item 0x7006 asks the level code after Q's script reset", {.items = {0x7006}, .bytes = {{0x132, 1}}},
       {{0x0E1, 0}}, 2, 0},
      // The level code for each of its four items, any other as the code for Q's side.
      {"E: item 0x7000 asks the level code", {.items = {0x7000}, .bytes = {{0x132, 1}}}, {{0x0E1, 0}}, 2, 0},
      {"E: item 0x7007 asks the level code", {.items = {0x7007}, .bytes = {{0x132, 1}}}, {{0x0E1, 0}}, 2, 0},
      {"E: item 0x7009 asks the level code", {.items = {0x7009}, .bytes = {{0x132, 1}}}, {{0x0E1, 0}}, 2, 0},
      {"E: item 0x7001 is the code for Q's side", {.items = {0x7001}, .bytes = {{0x132, 1}}}, {{0x001, 1}}, 2, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // One run gives all the answers below. Apart from the registers in o they are read from
    // emulated memory, so no other run may come between this line and the last check.
    const harness::Outcome o = harness::checked_run(kPass, pass_setup(k.k));
    EXPECT_EQ(queued(), k.want);
    EXPECT_EQ(rd32(kCountdowns), k.count_word);
    EXPECT_EQ(rd32(kCountdowns + 4), 0u);
    EXPECT_EQ(rd16(kCountdown), k.countdown);
    EXPECT_EQ(rd16(kCountdown + 2), 9u);  // the other side's
    EXPECT_EQ(rd16(kCleared), 0u);
    EXPECT_EQ(rd16(kCleared + 2), 0x6666u);
    EXPECT_EQ(rd16(kP + 0xB6), k.block_flag);
    // One case in the table starts a script, and it is recognised by its item list. A new case
    // that starts one has to be added here, or the script fields will be compared with the idle
    // values.
    const bool started = k.k.items == std::vector<u16>{0x6005};
    EXPECT_EQ(rd16(kP + 0xDC), started ? 5u : 0xFFFFu);
    EXPECT_EQ(rd16(kP + 0xDE), started ? 5u : 3u);
    EXPECT_EQ(rd16(kP + 0x168), started ? 7u : 0u);  // started at 6, one frame run
    // On to 0x376C78 with the side: its count, or 5 for none.
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.count_word ? k.count_word : 5u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
  // The plain path's own charges up to the jump.
  EXPECT_EQ(harness::own_cycles(kPass, kPass, 0x3760E0, pass_setup({})).own, 93u);
  // With the countdown at 0 the level tests run, 3 each: a zero +0xCA ends
  // them, a non-zero +0xE0 after it, else +0x134's test follows.
  const struct {
    // The three results build on each other: 98 when +0xCA is 0, 3 more for the test of +0xE0 and
    // another 3 for the test of +0x134, so level 7 with +0xE0 at 0 costs 104.
    u16 level, e0;
    u64 own;
  } levels[] = {{0, 0, 98}, {0, 1, 98}, {7, 1, 101}, {7, 0, 104}};
  for (const auto& k : levels) {
    SCOPED_TRACE(testing::Message() << "+0xCA " << k.level << ", +0xE0 " << k.e0);
    EXPECT_EQ(harness::own_cycles(kPass, kPass, 0x3760E0, pass_setup({.halves = {{0xCA, k.level}, {0xE0, k.e0}}, .countdown = 0})).own, k.own);
  }
}

// An item table word that names no entry leaves through the dispatcher.
TEST_F(Groups, ThePassReachesItsOtherCallees) {
  const struct {
    const char* what;
    Pass k;
    u32 target, ra;
    // A 0 means that the register is not compared, so a callee that is really expected to get 0
    // cannot be checked through these fields.
    u64 a0, a1, a2;
  } cases[] = {
      {"an item word without an entry", {.items = {0x9000}}, 0x375CA8, 0x1000, 0, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::Setup s = pass_setup(k.k);
    // 0x9000 has the top nibble 9, whose table word 0x375CA8 is no entry. The run ends in a halt
    // instead of a return, so it cannot stand in the table above, where the pass comes back.
    const harness::Outcome o = halting_run::run(kPass, s, halting_run::missing_code(k.target, k.ra));
    if (k.a0) {
      EXPECT_EQ(o.ctx.gpr[a0].lo, k.a0);
    }
    if (k.a1) {
      EXPECT_EQ(o.ctx.gpr[a1].lo, k.a1);
    }
    if (k.a2) {
      EXPECT_EQ(o.ctx.gpr[a2].lo, k.a2);
    }
  }
}

// Enters the pass at its inner entries with registers as the middle of its item loop would have
// them: P in s1, Q in s3, the list in s5 and the current item in s0. The dispatch limit ends a run
// that such made-up values keep looping.
TEST_F(Groups, TheSweepOfThePassesEntries) {
  testsupport::StderrCapture quiet;
  const harness::Setup s{.init = unit_test::from_marked(kSp, kGp,
                                                        [](EeContext& c) {
                                                          remote_command::clear();
                                                          place_pass({.items = {0x0011, 0x0012, 0xFFFF}});
                                                          wr32(kQueueMode, 1);
                                                          wr32(kWriteIndex, 0);
                                                          // The inner entries lie behind the prologue, so the
                                                          // pass's frame of 0xB0 bytes must already be there.
                                                          // All its slots hold 0x1000, so whatever the exit
                                                          // path reloads from it, the return address included,
                                                          // has a known value.
                                                          c.gpr[sp].lo = kSp - 0xB0;
                                                          for (u32 off = 0; off < 0xB0; off += 8)
                                                            wr64(kSp - 0xB0 + off, 0x1000);
                                                          // This goes after the fill, which would otherwise
                                                          // leave 0x1000 in the lowest word of the frame.
                                                          wr32(kSp - 0xB0, 0);
                                                          c.gpr[a0].lo = kP;
                                                          c.gpr[a1].lo = 0x11;
                                                          c.gpr[s1].lo = kP;
                                                          c.gpr[s3].lo = kQRec;
                                                          c.gpr[s4].lo = 0;
                                                          c.gpr[s6].lo = 1;
                                                          c.gpr[s7].lo = 2;
                                                          c.gpr[fp].lo = 0;
                                                          c.gpr[s5].lo = kItems;
                                                          c.gpr[s0].lo = 0x0011;
                                                          c.gpr[v0].lo = 0;
                                                          c.gpr[v1].lo = kGp;
                                                        }),
                         .max_dispatches = 20000,
                         .writes = pass_writes(),
                         .frame = 0xB0};
  const std::vector<u32> mine = harness::entries_in<L>({{kPass, 0x3760E0}});
  EXPECT_EQ(mine.size() - 1, 34u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

// ---- scripts -------------------------------------------------------------------------------

constexpr u32 kResetAll = 0x3760E0, kReset = 0x376138, kStartByList = 0x376150, kStart = 0x376208,
              kRunner = 0x376220, kPickB = 0x376410, kPickA = 0x3764D8;
// Two tables drive a script. kFirstEntries has one half per script, the number of its first entry,
// and kEntries has the 4-byte entries themselves. Both numbers are signed, so -1 reads the element
// before the table.
constexpr u32 kFirstEntries = 0x505C10, kEntries = 0x501A78, kModeBits = kGp - 0x74D8;
// kListA has the same address as kNegative, so place_pick_lists writes over kind 5's list. A test
// that places the pick lists must not ask for kind 5 as well.
constexpr u32 kListA = 0x120200, kListB = 0x120300;

// Mirrors an entry in memory: the frame it is due at in byte 0, the action in byte 1 and the
// parameter in the half at +2. A frame of 0 ends the script, whatever its other fields say.
struct Entry {
  u8 frame, action;
  u16 parameter;
};

// Scripts 0-2 start at entries 0, 10 and 20; index -1 of the table (0x505C0E)
// names entry 30.
void place_scripts(const std::vector<std::vector<Entry>>& scripts) {
  // Script id 0xFFFF is read as -1 and finds its first entry in this half. Entry 30 lies behind
  // the ten entries that each of the scripts 0 to 2 has for itself.
  wr16(kFirstEntries - 2, 30);
  for (u32 d = 0; d < 3; ++d) wr16(kFirstEntries + 2 * d, static_cast<u16>(10 * d));
  // Clearing all 40 entries puts a frame of 0 behind each script shorter than ten entries, so it
  // ends there. A script of ten or more would run on into the next one's.
  std::memset(ram(kEntries), 0, 4 * 40);
  for (u32 d = 0; d < scripts.size(); ++d)
    for (u32 i = 0; i < scripts[d].size(); ++i) {
      // scripts[d] starts at entry 10 * d, so scripts[3] is the one for id -1. Script 1's second
      // entry, for example, is entry 11, 44 bytes into the table.
      const u32 at = kEntries + 4 * (10 * (d == 3 ? 3 : d) + i);
      *ram(at) = scripts[d][i].frame;
      *ram(at + 1) = scripts[d][i].action;
      wr16(at + 2, scripts[d][i].parameter);
    }
}

// In this order the halves are the running script, the script started last, the index of the next
// entry within the script, and the frame counter. The runner raises the counter before it
// compares, so a test that wants frame 5 passes 4.
void script_fields(u32 rec, u16 id, u16 last, u16 next, u16 counter) {
  wr16(rec + 0xDC, id), wr16(rec + 0xDE, last), wr16(rec + 0x166, next), wr16(rec + 0x168, counter);
}

// The common fixture of the script, pick and chooser tests: the plain pass, queue mode 1, a fixed
// seed, P in a0 and Q in a1. The caller's function comes last and may override any of it. The
// allowed writes leave out Q's fields and the countdown words, so tests that touch these must add
// them.
harness::Setup script_setup(std::function<void(EeContext&)> more) {
  return {.init = unit_test::from_marked(kSp, kGp,
                                         [more](EeContext& c) {
                                           remote_command::clear();
                                           place_pass({});
                                           set_gate(0, 0);
                                           wr32(kQueueMode, 1);
                                           wr32(kWriteIndex, 0);
                                           wr16(kEcho, 40);
                                           wr32(kRandPtr, kRandRecord);
                                           // The first draw from this seed ends in the byte 0x2C,
                                           // or 44. It is even, has bits 6 and 7 clear, and scales
                                           // to 0 for two or three choices, since 3 * 44 >> 8 is
                                           // 0.
                                           wr32(kSeed, 0x13579BDF);
                                           // The three codes of the action chooser's code 3.
                                           wr16(0x501800, 0x031), wr16(0x501802, 0x032), wr16(0x501804, 0x033);
                                           c.gpr[a0].lo = kP;
                                           c.gpr[a1].lo = kQRec;
                                           more(c);
                                         }),
          .memory = pass_regions(),
          .max_dispatches = 20000,
          .writes = {{kQueue, kQueueRecords * 8}, {kWriteIndex, 4}, {kP + 0xDC, 4}, {kP + 0x166, 4}, {kSeed, 4}}};
}


// Three routines in turn: the reset of all four records, the reset of one and the start of a
// script. The first is checked on all four blocks, as its loop steps by the block stride and a
// wrong stride would hit other memory.
TEST_F(Groups, TheResetsAndStarts) {
  // All four records reset, their neighbours kept.
  const harness::Setup s{.init = unit_test::from_marked(kSp, kGp,
                                                        [](EeContext&) {
                                                          remote_command::clear();
                                                          for (u32 i = 0; i < 4; ++i) {
                                                            const u32 rec = kBlock0 + kBlockStride * i;
                                                            // The fill reaches beyond the fields on both sides,
                                                            // so a store that is too wide shows up in the halves
                                                            // at +0xDA and +0x16A, which must still be 0x5A5A.
                                                            std::memset(ram(rec + 0xD8), 0x5A, 0x10);
                                                            std::memset(ram(rec + 0x160), 0x5A, 0x10);
                                                          }
                                                        }),
                         .writes = {{kBlock0 + 0xDC, 4},
                                    {kBlock0 + 0x166, 4},
                                    {kBlock0 + kBlockStride + 0xDC, 4},
                                    {kBlock0 + kBlockStride + 0x166, 4},
                                    {kBlock0 + 2 * kBlockStride + 0xDC, 4},
                                    {kBlock0 + 2 * kBlockStride + 0x166, 4},
                                    {kBlock0 + 3 * kBlockStride + 0xDC, 4},
                                    {kBlock0 + 3 * kBlockStride + 0x166, 4}}};
  const harness::Outcome o = harness::checked_run(kResetAll, s);
  for (u32 i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const u32 rec = kBlock0 + kBlockStride * i;
    EXPECT_EQ(rd16(rec + 0xDC), 0xFFFFu);
    EXPECT_EQ(rd16(rec + 0xDE), 0u);
    EXPECT_EQ(rd16(rec + 0x166), 0u);
    EXPECT_EQ(rd16(rec + 0x168), 0u);
    EXPECT_EQ(rd16(rec + 0xDA), 0x5A5Au);
    EXPECT_EQ(rd16(rec + 0x16A), 0x5A5Au);
  }
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  // The first 4 * 6 are the four calls of the single reset, which costs 6 cycles as checked below.
  // The rest is the routine's own frame and loop.
  EXPECT_EQ(o.cycles, 10u + 4u * 6u + 6u + 4u * 6u);

  // All four fields start non-zero, so each of them has to be written to pass. The id goes to
  // 0xFFFF and the other three to 0.
  const harness::Outcome r = harness::checked_run(kReset, script_setup([](EeContext&) { script_fields(kP, 4, 4, 7, 9); }));
  EXPECT_EQ(r.ctx.gpr[v0].lo, sx(0xFFFFFFFF));
  EXPECT_EQ(rd16(kP + 0xDC), 0xFFFFu);
  EXPECT_EQ(rd16(kP + 0xDE) | rd16(kP + 0x166) | rd16(kP + 0x168), 0u);
  EXPECT_EQ(r.cycles, 6u);

  // Script number and counter arrive as registers and are stored as halves: 0x12345 leaves 0x2345
  // in both the id and the last-started field, and -2 leaves 0xFFFE in the counter. The next index
  // starts at 0.
  const harness::Outcome t = harness::checked_run(kStart, script_setup([](EeContext& c) {
                                                    script_fields(kP, 4, 4, 7, 9);
                                                    c.gpr[a1].lo = 0x12345;
                                                    c.gpr[a2].lo = sx(0xFFFFFFFE);
                                                  }));
  EXPECT_EQ(rd16(kP + 0xDC), 0x2345u);
  EXPECT_EQ(rd16(kP + 0xDE), 0x2345u);
  EXPECT_EQ(rd16(kP + 0x166), 0u);
  EXPECT_EQ(rd16(kP + 0x168), 0xFFFEu);
  EXPECT_EQ(t.cycles, 5u);
}

// Item nibble 8 starts the script in the low bits, unless it is script 0 or the one started last.
// The second rule also keeps the loop harmless: it reads the first item again on each round, and
// after the start that script is the last one, so it is not started anew. 0x8006 in second place
// has no effect.
TEST_F(Groups, TheScriptTheDataListNames) {
  const struct {
    const char* what;
    std::vector<u16> items;  // empty: no list
    u16 last;
    bool started;
  } cases[] = {
      {"no list", {}, 3, false},
      {"an empty list", {0xFFFF}, 3, false},
      {"0x8005: script 5 from frame 10 - 1", {0x8005, 0x8006}, 3, true},
      {"the last started: nothing", {0x8003}, 3, false},
      {"script 0: nothing", {0x8000}, 3, false},
      {"another nibble: nothing", {0x7005}, 3, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = script_setup([&k](EeContext&) {
      wr32(kData + 0x1C, k.items.empty() ? 0 : kItems);
      for (u32 i = 0; i < k.items.size(); ++i) wr16(kItems + 2 * i, k.items[i]);
      // The counter is set to this frame less 1, so 9 here. The runner adds 1 before it compares,
      // and the script's first run is thus at frame 10 itself.
      wr16(kP + 0xC4, 10);
      // The values 0x77, 6 and 0x55 are recognisable leftovers: where no script is started, the
      // three fields must still hold them.
      script_fields(kP, 0x77, k.last, 6, 0x55);
    });
    const harness::Outcome o = harness::checked_run(kStartByList, s);
    EXPECT_EQ(rd16(kP + 0xDC), k.started ? 5u : 0x77u);
    EXPECT_EQ(rd16(kP + 0xDE), k.started ? 5u : k.last);
    EXPECT_EQ(rd16(kP + 0x168), k.started ? 9u : 0x55u);
    EXPECT_EQ(rd16(kP + 0x166), k.started ? 0u : 6u);
    EXPECT_TRUE(o.calls.empty());
  }
  // A list over P+0x168 itself: the start at frame 0 - 1 writes 0xFFFF there,
  // and the loop's second read of the half finds the end.
  {
    const harness::Setup s = script_setup([](EeContext&) {
      // The list pointer aims at the record's own counter, which holds the item 0x8005. The start
      // overwrites it with 0 - 1, or 0xFFFF, so the test shows that the loop reads the half from
      // memory on each round and does not keep it.
      wr32(kData + 0x1C, kP + 0x168);
      wr16(kP + 0xC4, 0);
      script_fields(kP, 0x77, 3, 6, 0x8005);
    });
    const harness::Outcome o = harness::checked_run(kStartByList, s);
    EXPECT_EQ(rd16(kP + 0xDC), 5u);
    EXPECT_EQ(rd16(kP + 0xDE), 5u);
    EXPECT_EQ(rd16(kP + 0x168), 0xFFFFu);
    EXPECT_EQ(rd16(kP + 0x166), 0u);
    // The count of probe hits needs a run of its own: reset_run comes first, and then a single
    // plain run supplies the hits that are counted.
    harness::reset_run();
    harness::run(kStartByList, harness::Mode::plain, s);
    EXPECT_EQ(std::count(harness::probes().begin(), harness::probes().end(), 0x3761A0u), 1);
    EXPECT_TRUE(o.calls.empty());
  }
  // The loop's three passes over the same half: the label at its head is
  // reached three times.
  harness::reset_run();
  const harness::Setup s = script_setup([](EeContext&) {
    wr32(kData + 0x1C, kItems);
    wr16(kItems, 0x8005);
    wr16(kItems + 2, 0xFFFF);
    script_fields(kP, 0x77, 3, 6, 0x55);
  });
  harness::run(kStartByList, harness::Mode::plain, s);
  // Three rounds with an unchanged first item, against one when the start itself turned that item
  // into the end mark.
  EXPECT_EQ(std::count(harness::probes().begin(), harness::probes().end(), 0x3761A0u), 3);
}

// The counter goes 1, 2, 3, 4 over the four calls. Frame 2 sends both of its entries in one call,
// frame 3 nothing, and frame 4 sends the last one, meets the end entry in the same call and
// returns -1 instead of 1.
TEST_F(Groups, TheScriptRunnerFrameByFrame) {
  // Script 0: two entries at frame 2, one at 4, the end.
  const std::vector<std::vector<Entry>> scripts = {{{2, 0, 0x0123}, {2, 0, 0x0124}, {4, 0, 0x0125}, {0, 0, 0}}};
  // The script's state travels between the calls in these variables. Each run rebuilds the record
  // from scratch, so what the last run stored would otherwise be lost.
  u16 counter = 0, next = 0, id = 0;
  const std::vector<Queued> want = {{}, {{0x123, 0}, {0x124, 0}}, {}, {{0x125, 0}}};
  const std::vector<i64> result = {1, 1, 1, -1};
  for (u32 call = 0; call < 4; ++call) {
    SCOPED_TRACE(call + 1);
    const harness::Setup s = script_setup([&](EeContext&) {
      place_scripts(scripts);
      script_fields(kP, id, 0, next, counter);
    });
    const harness::Outcome o = harness::checked_run(kRunner, s);
    EXPECT_EQ(queued(), want[call]);
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), result[call]);
    // Must come after the checks and before the next setup, whose init clears the record; the
    // lambda above reads these variables by reference.
    id = rd16(kP + 0xDC), next = rd16(kP + 0x166), counter = rd16(kP + 0x168);
  }
  EXPECT_EQ(id, 0xFFFFu);  // reset at the end
  EXPECT_EQ(counter, 0u);
}

// For actions 1 and 2 the parameter's top nibble decides. From 2 to 5 it is a group choice, looked
// up through the record's kind, and anything else is a code of 12 bits for that record's side.
// Action 1 means P and action 2 means Q. Action 3 hands the parameter to the code chooser.
TEST_F(Groups, TheScriptRunnersEntriesAndActions) {
  const struct {
    const char* what;
    std::vector<Entry> script;
    // The value before the call; the comparison sees it raised by 1. With 4 the runner works at
    // frame 5, skips the entries for 2 and 3 without a request and waits at the one for 6, leaving
    // the next index at 2.
    u16 id, counter;
    Queued want;
    i64 v0;
    u16 next;  // +0x166 afterwards (0 after an end)
    // Unlike the pairs in Pass, these are full addresses, not record offsets. For an entry the
    // first half packs two bytes, low byte first: 0x0001 is frame 1 with action 0, and the half
    // after it is the parameter.
    std::vector<std::pair<u32, u16>> halves = {};  // set after the script's fields
  } cases[] = {
      {"frames below the counter skipped", {{2, 0, 0x11}, {3, 0, 0x12}, {6, 0, 0x13}, {0, 0, 0}}, 0, 4, {}, 1, 2},
      {"the first entry ends it", {{0, 0, 0x11}}, 0, 0, {}, -1, 0},
      {"script id -1 reads 0x505C0E", {{1, 0, 0x777}, {0, 0, 0}}, 0xFFFF, 0, {{0x777, 0}}, -1, 0},
      {"action 1: a choice for this record", {{1, 1, 0x2003}, {5, 0, 0}}, 1, 0, {{0x104, 0}}, 1, 1},
      {"action 1: a code for this record's side", {{1, 1, 0x1055}, {5, 0, 0}}, 1, 0, {{0x055, 0}}, 1, 1},
      {"action 2: a choice for the other", {{1, 2, 0x3001}, {5, 0, 0}}, 1, 0, {{0x202, 1}}, 1, 1},
      {"action 2: a code for the other's side", {{1, 2, 0x6055}, {5, 0, 0}}, 1, 0, {{0x055, 1}}, 1, 1},
      {"an unknown action only advances", {{1, 7, 0x11}, {1, 0, 0x12}, {5, 0, 0}}, 2, 0, {{0x012, 0}}, 1, 2},
      {"action 3: the chooser's code 3 for the other's side", {{1, 3, 0x5003}, {5, 0, 0}}, 1, 0,
       {{static_cast<u16>(0x031 + ((3 * (lcg(0x13579BDF) & 0xFF)) >> 8)), 1}}, 1, 1},
      // A nibble of 6 is just past the choices (the bound), 1 below them unsigned.
      {"action 1: nibble 6 is a code", {{1, 1, 0x6055}, {5, 0, 0}}, 1, 0, {{0x055, 0}}, 1, 1},
      {"action 2: nibble 1 is a code", {{1, 2, 0x1055}, {5, 0, 0}}, 1, 0, {{0x055, 1}}, 1, 1},
      // Kinds -1: the kind entry before kind 0's, whose list is kind 2's.
      {"action 1: a choice with P's kind -1", {{1, 1, 0x2003}, {5, 0, 0}}, 1, 0, {{0x104, 0}}, 1, 1,
       {{kP + 0x2C, 0xFFFF}}},
      {"action 2: a choice with Q's kind -1", {{1, 2, 0x3001}, {5, 0, 0}}, 1, 0, {{0x202, 1}}, 1, 1,
       {{kQRec + 0x2C, 0xFFFF}}},
      // Script 1's first entry -1: the entry before the table, then script 0's first (an end).
      {"a first entry of -1", {}, 1, 0, {{0x777, 0}}, -1, 0,
       {{kFirstEntries + 2, 0xFFFF}, {kEntries - 4, 0x0001}, {kEntries - 2, 0x777}}},
      // A next index of -1: script 1's entry before its first (entry 9), then its first.
      {"a next index of -1", {{5, 0, 0x11}}, 1, 0, {{0x999, 0}}, 1, 0,
       {{kP + 0x166, 0xFFFF}, {kEntries + 36, 0x0001}, {kEntries + 38, 0x999}}},
      // The counter signed, the frame byte unsigned.
      {"a counter of -1 waits for frame 1", {{1, 0, 0x11}, {0, 0, 0}}, 0, 0xFFFE, {}, 1, 0},
      {"frame 0x90 after counter 0x85: waiting", {{0x90, 0, 0x11}, {0, 0, 0}}, 0, 0x84, {}, 1, 0},
      {"frame 0x90 at counter 0x90: due", {{0x90, 0, 0x11}, {0, 0, 0}}, 0, 0x8F, {{0x011, 0}}, -1, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = script_setup([&k](EeContext&) {
      std::vector<std::vector<Entry>> scripts(4);
      // Id 0xFFFF uses the fourth slot, which place_scripts puts at entry 30, the one that index
      // -1 names.
      scripts[k.id == 0xFFFF ? 3 : k.id] = k.script;
      place_scripts(scripts);
      // The plain fixture gives Q kind 0x40, for which no list is placed. Action 2 with a group
      // choice needs one, so Q gets kind 2 here.
      wr16(kQRec + 0x2C, 2);
      wr32(kKindEntries - 16, kList);
      script_fields(kP, k.id, 0, 0, k.counter);
      // These come last so that they can replace kinds, table halves and the next index written
      // just before.
      for (const auto& [at, v] : k.halves) wr16(at, v);
    });
    const harness::Outcome o = harness::checked_run(kRunner, s);
    EXPECT_EQ(queued(), k.want);
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), k.v0);
    EXPECT_EQ(rd16(kP + 0x166), k.next);
  }
}

// The runner's own blocks (the reset 0x376138 and the actions' callees in
// their tests): the frame and the first entry (22), the test (7), the ended
// script's call and B (3 + 2), a later frame's test (4), each skipped entry
// (3 + 1 + 7 + 4); the restores and the JR (6).
TEST_F(Groups, TheScriptRunnersCharges) {
  const struct {
    const char* what;
    std::vector<Entry> script;
    u16 counter;
    // The sums come to 40 for the script that ends at once and 69 for the one with two skipped
    // entries, of which each skip takes 15.
    u64 own;
  } cases[] = {
      {"the first entry ends it", {{0, 0, 0x11}}, 0, 22 + 7 + 3 + 2 + 6},
      {"two skipped, then a later frame", {{2, 0, 0x11}, {3, 0, 0x12}, {6, 0, 0x13}, {0, 0, 0}}, 4,
       22 + 7 + 4 + 2 * (3 + 1 + 7 + 4) + 6},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = script_setup([&k](EeContext&) {
      place_scripts({k.script});
      script_fields(kP, 0, 0, 0, k.counter);
    });
    EXPECT_EQ(harness::own_cycles(kRunner, kRunner, kPickB, s).own, k.own);
  }
}

// Action 1 or 2 with 19 starts the countdown of this record's side or the
// other's.
TEST_F(Groups, TheScriptRunnersCountdownStarts) {
  // 0x1013 and 0x7013 both carry 0x013, or 19, in their low 12 bits. This code is not queued: the
  // runner starts the side's countdown word at 5, and as the step down belongs to another routine,
  // the word still holds 5 afterwards.
  const struct {
    const char* what;
    Entry entry;
    u32 side0, side1;
  } cases[] = {
      {"action 1, 19: this record's side", {1, 1, 0x1013}, 5, 0},
      {"action 2, 19: the other's side", {1, 2, 0x7013}, 0, 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::Setup s = script_setup([&k](EeContext&) {
      place_scripts({{k.entry, {5, 0, 0}}});
      script_fields(kP, 0, 0, 0, 0);
    });
    // script_setup does not allow stores to the countdown words, so the runs here would be
    // rejected without this span.
    s.writes.push_back({kCountdowns, 8});
    const harness::Outcome o = harness::checked_run(kRunner, s);
    EXPECT_EQ(rd32(kCountdowns), k.side0);
    EXPECT_EQ(rd32(kCountdowns + 4), k.side1);
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  }
}

// Sides of -1 start the word before side 0's.
TEST_F(Groups, TheScriptRunnersCountdownStartsOnSideMinusOne) {
  // The side is read as a signed half and scaled by 4, so 0xFFFF gives the word at kCountdowns -
  // 4. Read unsigned it would land 0x3FFFC bytes further on.
  const struct {
    const char* what;
    Entry entry;
    u32 record;
  } cases[] = {
      {"action 1, 19: this record's side -1", {1, 1, 0x1013}, kP},
      {"action 2, 19: the other's side -1", {1, 2, 0x7013}, kQRec},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::Setup s = script_setup([&k](EeContext&) {
      place_scripts({{k.entry, {5, 0, 0}}});
      script_fields(kP, 0, 0, 0, 0);
      wr16(k.record + 0x1E, 0xFFFF);
      wr32(kCountdowns - 4, 0);
    });
    // The 12 bytes cover the words of sides -1, 0 and 1, so a start on the wrong side is a plain
    // mismatch in the checks below.
    s.writes.push_back({kCountdowns - 4, 12});
    const harness::Outcome o = harness::checked_run(kRunner, s);
    EXPECT_EQ(rd32(kCountdowns - 4), 5u);
    EXPECT_EQ(rd32(kCountdowns), 0u);
    EXPECT_EQ(rd32(kCountdowns + 4), 0u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  }
}

// ---- level codes ----------------------------------------------------------------------------

constexpr u32 kLevelCode = 0x3769D0;

// Two ways lead to a code. From class 12 on it is fixed by the level's band. Below 12 it comes
// from the table in memory: states 5, 7, 10 and 18 use the first four bands and others the last
// four. In both ways the bands begin at levels 13, 23 and 33, and the level is signed, so -1 falls
// into the lowest.
TEST_F(Groups, TheLevelCodes) {
  const struct {
    const char* what;
    u8 move_class;
    i16 state, level;
    u16 draw_index;  // where the chooser takes v0 >> 6 & 2: 0 or 1 (else ignored)
    // The code expected in the queue, or 0 where the lowest band offers two and the draw picks
    // one; the expected code is then worked out below.
    u16 code;
  } cases[] = {
      {"class 12, level 12: 0x7009", 12, 5, 12, 0, 0x009},
      {"class 30, level -4: 0x7009", 30, 5, -4, 0, 0x009},
      {"class 24, level 13: 0x700C", 24, 0, 13, 0, 0x00C},
      {"class 25, level 32: 0x700B", 25, 0, 32, 0, 0x00B},
      {"class 12, level 33: 0x700D", 12, 0, 33, 0, 0x00D},
      {"state 5, level 0: a drawn code of two", 11, 5, 0, 1, 0},
      {"state 18, level 22", 0, 18, 22, 0, 0x0B1},
      {"state 7, level 23", 0, 7, 23, 0, 0x0C1},
      {"state 10, level 33", 0, 10, 33, 0, 0x0D1},
      {"state 10, level -1: the lowest band", 0, 10, -1, 1, 0},
      {"other state, level 12: a drawn code of two", 0, 6, 12, 1, 0},
      {"other state, level 13", 0, 6, 13, 0, 0x0F1},
      {"other state, level 30", 0, 6, 30, 0, 0x011},
      {"other state, level 100", 0, 6, 100, 0, 0x091},
      // The bands' bounds: 23 and 33 begin the upper two.
      {"class 12, level 23: 0x700B", 12, 0, 23, 0, 0x00B},
      {"other state, level 23", 0, 6, 23, 0, 0x011},
      {"other state, level 33", 0, 6, 33, 0, 0x091},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::Setup s = script_setup([&k](EeContext&) {
      place_level_codes();
      // P moves to side 1, so the parameter in the queue must be 1. A routine that left the
      // parameter at 0 would pass unnoticed on side 0.
      wr16(kP + 0x1E, 1);
      *ram(kData + 0x28) = k.move_class;
      wr16(kP + 0x2A, static_cast<u16>(k.state));
      wr16(kP + 0xCA, static_cast<u16>(k.level));
    });
    harness::checked_run(kLevelCode, s);
    // Below class 12 the generator advances in every band, even where the band has a single code.
    // From class 12 on no draw may happen, and the seed has to be unchanged.
    const bool drawn = k.move_class < 12;
    const u32 seed = drawn ? lcg(0x13579BDF) : 0x13579BDF;
    EXPECT_EQ(rd32(kSeed), seed);
    u16 want = k.code;
    if (drawn && k.code == 0) {
      // Bit 7 of the draw becomes a byte offset of 0 or 2. The first draw from this seed ends in
      // 0x2C, whose bit 7 is clear, so the first code of the pair is expected: 0x0A1, or 0x0E1 for
      // state 6.
      const u32 at = (k.state == 6 ? 0x500D30 : 0x500D10) + (((seed & 0x7FFFFFFF) >> 6) & 2);
      want = rd16(at);
      // Checks the expectation itself: the address worked out above must hold one of the two codes
      // and not a filler 0, which would point to an error in the test's own sum.
      EXPECT_TRUE(want == (k.state == 6 ? 0x0E1 : 0x0A1) || want == (k.state == 6 ? 0x0E2 : 0x0A2));
    }
    EXPECT_EQ(queued(), (Queued{{want, 1}}));
  }
}

// ---- countdowns -----------------------------------------------------------------------------

constexpr u32 kClearCounts = 0x376C30, kStartCount = 0x376C60, kCountDown = 0x376C78;

// Three routines share the two words: one clears both, one starts a side at 5 and one steps a side
// down. The last requests 0x321 when it finds 5 or 1, so a started countdown asks once at its
// beginning and once at its end.
TEST_F(Groups, TheCountdowns) {
  harness::Setup clear = script_setup([](EeContext&) { wr32(kCountdowns, 3), wr32(kCountdowns + 4, 9); });
  clear.writes = {{kCountdowns, 8}};
  const harness::Outcome oc = harness::checked_run(kClearCounts, clear);
  EXPECT_EQ(rd32(kCountdowns) | rd32(kCountdowns + 4), 0u);
  EXPECT_EQ(oc.cycles, 2u + 2u * 7u + 2u);

  harness::Setup start_one = script_setup([](EeContext& c) {
    wr32(kCountdowns, 3), wr32(kCountdowns + 4, 9);
    c.gpr[a0].lo = 1;
  });
  // Side 0's word is left out on purpose, so a store to it is already an error in the run, beside
  // the check that its 3 is still there.
  start_one.writes = {{kCountdowns + 4, 4}};
  const harness::Outcome os = harness::checked_run(kStartCount, start_one);
  EXPECT_EQ(rd32(kCountdowns), 3u);
  EXPECT_EQ(rd32(kCountdowns + 4), 5u);
  EXPECT_EQ(os.ctx.gpr[v0].lo, kCountdowns);
  EXPECT_EQ(os.ctx.gpr[v1].lo, 5u);
  EXPECT_EQ(os.cycles, 6u);

  const struct {
    const char* what;
    u32 count;
    u32 after;
    Queued want;
    u64 own;
  } cases[] = {
      {"0 stays, v0 5", 0, 0, {}, 16},
      {"5: the request, 4 left", 5, 4, {{0x321, 1}}, 27},
      {"1: the request, 0 left", 1, 0, {{0x321, 1}}, 26},
      {"3: one down", 3, 2, {}, 22},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::Setup s = script_setup([&k](EeContext& c) {
      // Side 0 holds 7 as a bystander; the routine is called for side 1 and must leave it alone.
      wr32(kCountdowns, 7), wr32(kCountdowns + 4, k.count);
      c.gpr[a0].lo = 1;
    });
    s.writes = {{kCountdowns + 4, 4}, {kQueue, kQueueRecords * 8}, {kWriteIndex, 4}};
    const harness::Outcome o = harness::checked_run(kCountDown, s);
    EXPECT_EQ(rd32(kCountdowns + 4), k.after);
    EXPECT_EQ(rd32(kCountdowns), 7u);
    EXPECT_EQ(queued(), k.want);
    // With a count the routine returns what is left, so 1 gives 0. A count that was already 0
    // gives 5 instead, and a caller can thus tell the last step from an idle countdown.
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.count ? k.after : 5u);
    EXPECT_EQ(harness::own_cycles(kCountDown, kCountDown, 0x376CF8, s).own, k.own);
  }
}

// One setup serves four routines with different registers, so it asks for the address being
// entered and picks fitting values. Below kClearCounts the level code routine is running, and from
// there on the countdown routines.
TEST_F(Groups, TheSweepOfTheLevelCodesAndCountdownsEntries) {
  testsupport::StderrCapture quiet;
  harness::Setup s = script_setup([](EeContext& c) {
    c.gpr[sp].lo = kSp - 0x30;
    for (u32 off = 0; off < 0x30; off += 8) wr64(kSp - 0x30 + off, 0x1000);
    wr32(kCountdowns, 5), wr32(kCountdowns + 4, 1);
    place_level_codes();
    const bool chooser = harness::sweep_address() < kClearCounts;
    // At its head the level code routine expects the record in a0. At the other entries a0 is 0,
    // which the countdown routines take as side 0.
    c.gpr[a0].lo = harness::sweep_address() == kLevelCode ? kP : 0;
    c.gpr[a1].lo = kCountdowns;
    c.gpr[s0].lo = chooser ? 0x500D10 : kCountdowns;
    c.gpr[s1].lo = chooser ? kP : 0;
  });
  s.writes = {{kCountdowns, 8}, {kQueue, kQueueRecords * 8}, {kWriteIndex, 4}, {kSeed, 4}};
  s.frame = 0x30;
  const std::vector<u32> mine = harness::entries_in<L>({{kLevelCode, 0x376CF8}});
  EXPECT_EQ(mine.size() - 1, 15u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

// ---- random picks ---------------------------------------------------------------------------

// Kind 2: list A {3: 0x2001, 0x2002, 0x2003}, list B {p 2, q 3: 0x3000, 0x3001 | 0x4000, 0x4001, 0x4002},
// value 5.
void place_pick_lists(i16 q) {
  // List A is a count followed by its choices. List B has two counts p and q, then p choices for
  // low levels and q for high ones, so the second part begins at half 2 + p, here half 4 with
  // 0x4000.
  wr32(kKindEntries + 16 * 2 + 4, kListA);
  wr32(kKindEntries + 16 * 2 + 8, kListB);
  const u16 a[4] = {3, 0x2001, 0x2002, 0x2003};
  for (u32 i = 0; i < 4; ++i) wr16(kListA + 2 * i, a[i]);
  const u16 b[7] = {2, static_cast<u16>(q), 0x3000, 0x3001, 0x4000, 0x4001, 0x4002};
  for (u32 i = 0; i < 7; ++i) wr16(kListB + 2 * i, b[i]);
}

// Pick B takes its part by Q's level, below 20 the first, and needs mode bits. Pick A ignores the
// mode and goes by chance. Both send a choice from their list through P's kind, so the result
// depends on the group list of kind 2 too.
TEST_F(Groups, TheRandomPicks) {
  // The codes of the choices: group 0's code i is 0x101 + i, group 1's 0x201 + i, group 2's 0x301 + i.
  const struct {
    const char* what;
    u32 routine;
    // The low two bits count: 4 is as good as 0 and stops pick B, while 1, 2 and 3 let it go on.
    u16 mode;
    i16 level, q;
    u32 seed;
    // Pick A draws once to decide and a second time, if the first was odd, to choose. Pick B draws
    // once, and not at all when it has nothing to choose from. The count matters because each draw
    // shifts the later random numbers.
    u32 draws;
    i64 v0;
  } cases[] = {
      {"list B: mode bits 0, no draw", kPickB, 4, 5, 3, 0x13579BDF, 0, 0},
      {"list B: level 5, the first part", kPickB, 1, 5, 3, 0x13579BDF, 1, 1},
      {"list B: level 19, the first part", kPickB, 2, 19, 3, 0x2468ACE0, 1, 1},
      {"list B: level 20, the second part", kPickB, 3, 20, 3, 0x13579BDF, 1, 1},
      {"list B: an empty second part, no draw", kPickB, 1, 20, 0, 0x13579BDF, 0, 0},
      {"list A: an odd draw", kPickA, 0, 0, 0, 0x13579BDE, 2, 5},
      {"list A: an even draw still draws", kPickA, 0, 0, 0, 0x13579BDF, 1, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = script_setup([&k](EeContext&) {
      place_pick_lists(k.q);
      wr16(kModeBits, k.mode);
      wr16(kQRec + 0xCA, static_cast<u16>(k.level));
      wr32(kSeed, k.seed);
    });
    const harness::Outcome o = harness::checked_run(k.routine, s);
    u32 seed = k.seed;
    for (u32 i = 0; i < k.draws; ++i) seed = lcg(seed);
    // Comparing the state after the run with k.draws steps of the generator fixes the number of
    // draws exactly.
    EXPECT_EQ(rd32(kSeed), seed);
    // Odd or even: the first draw's low bit decides list A.
    if (k.routine == kPickA && k.draws == 1) {
      EXPECT_EQ(lcg(k.seed) & 1u, 0u);
    }
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), k.v0);
    Queued want;
    if (k.v0 != 0) {
      const u32 r = seed & 0xFF;  // the last draw's low byte
      u16 choice;
      // The last draw's low byte is scaled to the size of the part. From 0x13579BDE the first draw
      // ends in 0xBF, which is odd, and the second in 0x8C: 140 * 3 >> 8 is 1, so the choice is
      // 0x2002.
      if (k.routine == kPickA) {
        choice = 0x2001 + static_cast<u16>((r * 3) >> 8);
      } else if (k.level < 20) {
        choice = 0x3000 + static_cast<u16>((r * 2) >> 8);
      } else {
        choice = 0x4000 + static_cast<u16>((r * 3) >> 8);
      }
      // Works the group rule backwards for the codes of place_lists. 0x2002 is group 0, index 2,
      // and gives 0x103; 0x4000 is group 2, index 0, and gives 0x301.
      const u16 group = (choice >> 12) - 2, index = choice & 0xFFF;
      want.push_back({static_cast<u16>(0x101 + 0x100 * group + index), 0});
    }
    EXPECT_EQ(queued(), want);
  }
}

// The picks' signed fields: Q's level, the lists' counts, P's kind and the
// kind entry's value. A decoy choice sits where an unsigned count would read.
TEST_F(Groups, TheRandomPicksSignedFields) {
  // Pick A needs an odd first draw and 0x80 as its second. The generator turns odd into even and
  // even into odd, so the state before the even 0x80 is odd by itself.
  const u32 first = seed_before(0x80);  // odd: list A's draw
  const struct {
    const char* what;
    u32 routine;
    // Counts of -1 move the position back. In the first case the second part starts at 2 - 1 = 1
    // and the draw adds 0, so 0x3001 is taken. In the next, 0x80 * -1 >> 8 is -1, so the position
    // is 2 + 1 - 1 = 2, which holds 0x3000.
    std::vector<u16> list;  // list B or A of kind 2 (or of kind -1)
    i16 level, kind;
    u32 next;  // the next draw (pick A: its second)
    Queued want;
    i64 v0;
  } cases[] = {
      {"B: first count -1 puts the second part at 1", kPickB, {0xFFFF, 0x3001, 0x3000}, 20, 2, 0, {{0x202, 0}}, 1},
      {"B: second count -1 steps back one", kPickB, {1, 0xFFFF, 0x3000}, 20, 2, 0x80, {{0x201, 0}}, 1},
      {"B: level -0x8000 is below 20, count -1 steps back one", kPickB, {0xFFFF, 0x3001, 0x3000},
       static_cast<i16>(0x8000), 2, 0x80, {{0x202, 0}}, 1},
      {"B: P's kind -1", kPickB, {2, 3, 0x3000, 0x3001}, 5, -1, 0, {{0x201, 0}}, 1},
      {"A: count -1 steps back to the count itself: no choice", kPickA, {0xFFFF, 0x2001}, 0, 2, 0x80, {}, 5},
      {"A: P's kind -1, its value 0x8005", kPickA, {3, 0x2001, 0x2002, 0x2003}, 0, -1, 0x80, {{0x103, 0}},
       static_cast<i64>(static_cast<i16>(0x8005))},
  };
  constexpr u32 kOwn = 0x120600;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = script_setup([&k, first](EeContext&) {
      // The kind is sign-extended before the multiplication, so -1 wraps to the entry 16 bytes
      // before the table.
      const u32 entry = kKindEntries + 16 * static_cast<u32>(static_cast<i32>(k.kind));
      wr32(entry, kList);
      wr32(entry + (k.routine == kPickA ? 4 : 8), kOwn);
      // 0x8005 is negative as a half. Pick A must return it sign-extended, which an ordinary 5
      // could not show.
      wr16(entry + 0xC, k.kind < 0 ? 0x8005 : 5);
      for (u32 i = 0; i < k.list.size(); ++i) wr16(kOwn + 2 * i, k.list[i]);
      // With 0x80 as the draw, a count of 0xFFFF read unsigned gives 0x80 * 0xFFFF >> 8 = 0x7FFF.
      // That is half 0x8000 for list A and 0x8001 for list B's first part, the two places filled
      // here. The wrong reading then requests 0x102 instead of going unnoticed.
      wr16(kOwn + 0x10000, 0x2001);  // past the list by an unsigned count
      wr16(kOwn + 0x10002, 0x2001);
      wr16(kP + 0x2C, static_cast<u16>(k.kind));
      wr16(kQRec + 0xCA, static_cast<u16>(k.level));
      wr16(kModeBits, 1);
      // Pick A is set two steps back, so that its draws are first and then 0x80. Pick B draws once
      // and is set one step back from the case's value.
      wr32(kSeed, k.routine == kPickA ? seed_before(first) : seed_before(k.next));
    });
    const harness::Outcome o = harness::checked_run(k.routine, s);
    EXPECT_EQ(queued(), k.want);
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), k.v0);
  }
}

// Covers the resets, the starts, the runner and both picks in one sweep. They keep different
// things in the same saved registers, so the init chooses these by the address range that the
// entry lies in.
TEST_F(Groups, TheSweepOfTheScriptsEntries) {
  testsupport::StderrCapture quiet;
  const harness::Setup s{
      .init = unit_test::from_marked(
          kSp, kGp,
          [](EeContext& c) {
            remote_command::clear();
            place_pass({.items = {0x8005, 0xFFFF}});
            place_scripts({{{2, 0, 0x11}, {0, 0, 0}}});
            place_pick_lists(3);
            wr32(kQueueMode, 1);
            wr32(kWriteIndex, 0);
            wr32(kRandPtr, kRandRecord);
            c.gpr[sp].lo = kSp - 0x60;
            for (u32 off = 0; off < 0x60; off += 8) wr64(kSp - 0x60 + off, 0x1000);
            c.gpr[a0].lo = kP;
            c.gpr[a1].lo = kQRec;
            c.gpr[a2].lo = 0;
            const u32 at_ = harness::sweep_address();
            // In the reset loop s0 walks the records, in the start and runner code it is P, and in
            // the picks it is a small number. The next three lines follow the same split.
            c.gpr[s0].lo = at_ < 0x376150 ? kBlock0 : at_ < 0x376410 ? kP : 2;
            c.gpr[s1].lo = at_ < 0x376150 ? 1 : at_ < 0x376220 ? kItems : at_ < 0x376410 ? kQRec : kListB;
            c.gpr[s2].lo = at_ < 0x376150 ? kBlockStride : at_ < 0x376220 ? 1 : at_ < 0x376410 ? 19 : kP;
            c.gpr[s3].lo = at_ < 0x376220 ? 0xFFFF : at_ < 0x376410 ? kEntries : 2;
            c.gpr[s4].lo = 8;
            c.gpr[v0].lo = 0x8005;
            c.gpr[v1].lo = kEntries;
            // Replaces the a1 set above: between 0x376150 and 0x376208 it has to be a script
            // number, here 5, and elsewhere the record Q.
            c.gpr[a1].lo = at_ >= 0x376150 && at_ < 0x376208 ? 5 : kQRec;
          }),
      .max_dispatches = 20000,
      .writes = {{kQueue, kQueueRecords * 8},
                 {kWriteIndex, 4},
                 {kSeed, 4},
                 {kBlock0 + 0xDC, 4},
                 {kBlock0 + 0x166, 4},
                 {kBlock0 + kBlockStride + 0xDC, 4},
                 {kBlock0 + kBlockStride + 0x166, 4},
                 {kBlock0 + 2 * kBlockStride + 0xDC, 4},
                 {kBlock0 + 2 * kBlockStride + 0x166, 4},
                 {kBlock0 + 3 * kBlockStride + 0xDC, 4},
                 {kBlock0 + 3 * kBlockStride + 0x166, 4}},
      .frame = 0x60};
  const std::vector<u32> mine = harness::entries_in<L>({{kResetAll, 0x376578}});
  EXPECT_EQ(mine.size() - 1, 26u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

// ---- action choosers and side flags ---------------------------------------------------------

constexpr u32 kActOn = 0x376578, kByState = 0x376680, kByLevels = 0x376728, kByKind = 0x376790,
              kCoin = 0x376818, kBothFlags = 0x3768C0, kFlags = 0x376908, kRange = 0x3800D8;
// The first two are the addresses of kCleared and kCountdown again. What the code chooser sets to
// 1 here is therefore the half that a pass clears and the half that it counts down. kControl is an
// array of words, one per side.
constexpr u32 kHalfA = kGp - 0x71A0, kHalfB = kGp - 0x71A8, kControl = kGp - 0x74B0;
constexpr u32 kList4 = 0x120400;  // kind 4: group 3 of five codes 0x401-0x405

// Fills the tables that the choosers draw from. Kinds 16 and 17 share kind 2's group list, so that
// the choices drawn for them turn into known codes.
void place_chooser_tables() {
  const u16 low[4] = {0x041, 0x042, 0x043, 0x044}, other[3] = {0x051, 0x052, 0x053};
  for (u32 i = 0; i < 4; ++i) wr16(0x500CE8 + 2 * i, low[i]);
  for (u32 i = 0; i < 3; ++i) wr16(0x500CF8 + 2 * i, other[i]);
  // These are choices, not codes, and are picked by the stubbed answer of 0x3800D8. With 2 for
  // kind 16 the choice is 0x2002 and the code 0x103; with 3 for kind 17 it is 0x4001 and 0x302.
  const u16 p16[4] = {0x2000, 0x2001, 0x2002, 0x2003}, p17[4] = {0x3000, 0x3001, 0x4000, 0x4001};
  for (u32 i = 0; i < 4; ++i) wr16(0x500D00 + 2 * i, p16[i]), wr16(0x500D08 + 2 * i, p17[i]);
  wr32(kKindEntries + 16 * 4, kList4);
  // Three empty groups come first, so group 3 starts right behind the sizes: 0x5001 reads half 4 +
  // 0 + 1, the code 0x402.
  const i16 l4[4 + 5] = {0, 0, 0, 5, 0x401, 0x402, 0x403, 0x404, 0x405};
  for (u32 i = 0; i < 9; ++i) wr16(kList4 + 2 * i, static_cast<u16>(l4[i]));
  wr32(kKindEntries + 16 * 16, kList);
  wr32(kKindEntries + 16 * 17, kList);
}

// Widens script_setup for the choosers: more tables, marked halves, and leave to write the halves,
// Q's script fields and the side flags. The caller's function again runs last.
harness::Setup chooser_setup(std::function<void(EeContext&)> more) {
  harness::Setup s = script_setup([more](EeContext& c) {
    place_chooser_tables();
    wr16(kHalfA, 0x7777), wr16(kHalfA + 2, 0x7777), wr16(kHalfB, 0x7777), wr16(kHalfB + 2, 0x7777);
    more(c);
  });
  s.writes.push_back({kHalfA, 4});
  s.writes.push_back({kHalfB, 4});
  s.writes.push_back({kQRec + 0xDC, 4});
  s.writes.push_back({kQRec + 0x166, 4});
  s.writes.push_back({kSideFlags, 8});
  return s;
}

// The code in a2 counts as a signed half, so 0x10001 is 1 and a negative number falls below all
// the cases. Code 1 does its work only if Q has a script running: it sends P's choice 0x2000 and
// then resets Q's script.
TEST_F(Groups, TheCodesForAPairOfRecords) {
  const u32 r3 = lcg(0x13579BDF) & 0xFF;  // code 3's draw
  const struct {
    const char* what;
    u64 code;
    u16 other_script;
    // The mark 0x7FFF stands for an address that depends on the case. For code 3 this column is
    // not compared, as the routine ends in a request whose result is not its own.
    i64 v0;  // 0x7FFF: the side's half's address
    Queued want;
    u32 half;  // the half set to 1 (0 none)
  } cases[] = {
      {"1 without the other's script: -1", 1, 0xFFFF, -1, {}, 0},
      {"0x10001 is 1: a choice 0x2000, the other's script reset", 0x10001, 2, -1, {{0x101, 1}}, 0},
      {"0: the side's half at gp-0x71A0", 0, 2, 0x7FFF, {}, kHalfA},
      {"2: the side's half at gp-0x71A8", 2, 2, 0x7FFF, {}, kHalfB},
      {"3: a code of three for the other's side", 3, 2, 0, {{static_cast<u16>(0x031 + ((3 * r3) >> 8)), 1}}, 0},
      {"negative: 1", sx(0xFFFFFFFB), 2, 1, {}, 0},
      {"4: 3", 4, 2, 3, {}, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = chooser_setup([&k](EeContext& c) {
      // With P on side 1 the half to be set is the second of its array, at +2, and the first must
      // keep 0x7777.
      wr16(kP + 0x1E, 1);  // P on side 1, Q on side 1 too
      script_fields(kQRec, k.other_script, 2, 3, 4);
      c.gpr[a2].lo = k.code;
    });
    const harness::Outcome o = harness::checked_run(kActOn, s);
    EXPECT_EQ(queued(), k.want);
    if (k.code != 3) {
      if (k.v0 == 0x7FFF) {
        EXPECT_EQ(o.ctx.gpr[v0].lo, (k.half) + 2);
      } else {
        EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), k.v0);
      }
    }
    EXPECT_EQ(rd16(kHalfA + 2), k.half == kHalfA ? 1u : 0x7777u);
    EXPECT_EQ(rd16(kHalfB + 2), k.half == kHalfB ? 1u : 0x7777u);
    EXPECT_EQ(rd16(kHalfA), 0x7777u);
    // The script goes away for code 1 alone, and a Q without one holds 0xFFFF before and after.
    EXPECT_EQ(rd16(kQRec + 0xDC), (k.code & 0xFFFF) == 1 && k.other_script != 0xFFFF ? 0xFFFFu : k.other_script);
  }
}

// Four choosers with one table. By state, P's +0xC4 up to 8 with state 5, 7, 10 or 18 draws from
// four codes and anything else from three. By levels, a P level up to 6 or a Q level up to 15
// gives 0x5001; above both, the mode bits decide between 0x5003 and 0x5004.
TEST_F(Groups, TheChoosersHandOverTheirCodes) {
  const u32 r = lcg(0x13579BDF);  // the first draw
  const struct {
    const char* what;
    u32 routine;
    std::function<void()> fixture;
    // The stub of 0x3800D8 returns this number. The kind chooser uses it as an index into four
    // choices, and the coin toss takes 1 as heads and 0 as tails.
    u64 range;  // 0x3800D8's answer
    Queued want;
    i64 v0;  // where the routine returns itself (INT64_MIN: not checked)
  } cases[] = {
      {"by state 5 at level 8: the four", kByState, [] { wr16(kP + 0x2A, 5), wr16(kP + 0xC4, 8); }, 0,
       {{static_cast<u16>(0x041 + (((r & 0x7FFFFFFF) >> 5) & 6) / 2), 0}}, INT64_MIN},
      {"by state 18 at level 9: the three", kByState, [] { wr16(kP + 0x2A, 18), wr16(kP + 0xC4, 9); }, 0,
       {{static_cast<u16>(0x051 + ((3 * (r & 0xFF)) >> 8)), 0}}, INT64_MIN},
      {"by state 6: the three", kByState, [] { wr16(kP + 0x2A, 6), wr16(kP + 0xC4, 0); }, 0,
       {{static_cast<u16>(0x051 + ((3 * (r & 0xFF)) >> 8)), 0}}, INT64_MIN},
      {"by state 7 at level 8: the four", kByState, [] { wr16(kP + 0x2A, 7), wr16(kP + 0xC4, 8); }, 0,
       {{static_cast<u16>(0x041 + (((r & 0x7FFFFFFF) >> 5) & 6) / 2), 0}}, INT64_MIN},
      {"by state 10 at a negative level: the four", kByState, [] { wr16(kP + 0x2A, 10), wr16(kP + 0xC4, 0xFFFF); },
       0, {{static_cast<u16>(0x041 + (((r & 0x7FFFFFFF) >> 5) & 6) / 2), 0}}, INT64_MIN},
      {"by levels: 6 gives 0x5001", kByLevels, [] { wr16(kP + 0xCA, 6), wr16(kQRec + 0xCA, 30); }, 0, {{0x402, 1}},
       INT64_MIN},
      {"by levels: the other's 15 gives 0x5001", kByLevels, [] { wr16(kP + 0xCA, 7), wr16(kQRec + 0xCA, 15); }, 0,
       {{0x402, 1}}, INT64_MIN},
      {"by levels: a negative own level gives 0x5001", kByLevels,
       [] { wr16(kP + 0xCA, 0xFFFF), wr16(kQRec + 0xCA, 30), wr16(kModeBits, 2); }, 0, {{0x402, 1}}, INT64_MIN},
      {"by levels: the other's negative level gives 0x5001", kByLevels,
       [] { wr16(kP + 0xCA, 7), wr16(kQRec + 0xCA, 0xFFFF), wr16(kModeBits, 2); }, 0, {{0x402, 1}}, INT64_MIN},
      {"by levels: both high, mode bits 0: 0x5004", kByLevels,
       [] { wr16(kP + 0xCA, 7), wr16(kQRec + 0xCA, 16), wr16(kModeBits, 4); }, 0, {{0x405, 1}}, INT64_MIN},
      {"by levels: both high, mode bits set: 0x5003", kByLevels,
       [] { wr16(kP + 0xCA, 7), wr16(kQRec + 0xCA, 16), wr16(kModeBits, 2); }, 0, {{0x404, 1}}, INT64_MIN},
      {"by levels: the other's kind -1", kByLevels,
       [] { wr16(kP + 0xCA, 6), wr16(kQRec + 0x2C, 0xFFFF), wr32(kKindEntries - 16, kList4); }, 0, {{0x402, 1}},
       INT64_MIN},
      {"by kind 16: the parameter drawn", kByKind, [] { wr16(kQRec + 0x2C, 16); }, 2, {{0x103, 1}}, INT64_MIN},
      {"by kind 17", kByKind, [] { wr16(kQRec + 0x2C, 17); }, 3, {{0x302, 1}}, INT64_MIN},
      {"by kind 2: parameter 0, nothing", kByKind, [] { wr16(kQRec + 0x2C, 2); }, 1, {}, INT64_MIN},
      {"coin 16, heads: 0x20D", kCoin, [] { wr16(kQRec + 0x2C, 16); }, 1, {{0x20D, 1}}, INT64_MIN},
      {"coin 16, tails: 0x20E", kCoin, [] { wr16(kQRec + 0x2C, 16); }, 0, {{0x20E, 1}}, INT64_MIN},
      {"coin 17, heads: 0x214", kCoin, [] { wr16(kQRec + 0x2C, 17); }, 1, {{0x214, 1}}, INT64_MIN},
      {"coin 17, tails: 0x215", kCoin, [] { wr16(kQRec + 0x2C, 17); }, 0, {{0x215, 1}}, INT64_MIN},
      {"coin, another kind: 17", kCoin, [] { wr16(kQRec + 0x2C, 2); }, 0, {}, 17},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = chooser_setup([&k](EeContext&) {
      // Kind 4 is the default since its group 3 holds the codes for 0x5001 to 0x5004. The case's
      // fixture follows and may set another kind.
      wr16(kQRec + 0x2C, 4);  // the other's kind: list 4
      k.fixture();
      harness::script(kRange, answer(k.range));
    });
    const harness::Outcome o = harness::checked_run(k.routine, s);
    EXPECT_EQ(queued(), k.want);
    if (k.v0 != INT64_MIN) {
      EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), k.v0);
    }
    // The argument is the number of outcomes asked for: four for the choice by kind and two for
    // the coin. Cases that never get as far as the call are passed over.
    for (const auto& call : o.calls)
      if (call.target == kRange) {
        EXPECT_EQ(call.a[0], k.routine == kByKind ? 4u : 2u);
      }
  }
}

// The pass with the choosers' tables: handler E by Q's kind and side flag,
// P's kind as a signed index, Q's side as a signed index of the flag words,
// and the frame and count bytes of P's data block unsigned against P's
// signed +0xC4.
TEST_F(Groups, ThePassByKindsSidesAndTheDataBlocksBytes) {
  const struct {
    const char* what;
    Pass k;
    u64 range;  // 0x3800D8's answer
    Queued want;
    // The defaults of the last three fields describe a plain pass: no flag set, the countdown from
    // 3 to 2, and script 3 still the last one started.
    u16 block_flag = 0;
    u16 countdown = 2;  // side 0's after the pass
    u16 last = 3;       // P+0xDE after the pass
  } cases[] = {
      // Q+0x130 with the side flag: kinds 16 and 17 by 0x376790, else 0x7010.
      {"E: kind 17 with the side flag: a parameter of 0x500D08",
       {.items = {0x5ABC}, .bytes = {{0x132, 1}, {0x10130, 1}}, .halves = {{0x1002C, 0x11}}, .q_side_flag = 1}, 3,
       {{0x302, 1}}},
      {"E: kind 16 with the side flag: a parameter of 0x500D00",
       {.items = {0x5ABC}, .bytes = {{0x132, 1}, {0x10130, 1}}, .halves = {{0x1002C, 0x10}}, .q_side_flag = 1}, 2,
       {{0x103, 1}}},
      {"E: kind 0x12 with the side flag, at the range's bound: 0x7010",
       {.items = {0x5ABC}, .bytes = {{0x132, 1}, {0x10130, 1}}, .halves = {{0x1002C, 0x12}}, .q_side_flag = 1}, 3,
       {{0x010, 1}}},
      {"E: kind 0x0F with the side flag, below the range unsigned: 0x7010",
       {.items = {0x5ABC}, .bytes = {{0x132, 1}, {0x10130, 1}}, .halves = {{0x1002C, 0x0F}}, .q_side_flag = 1}, 3,
       {{0x010, 1}}},
      // Without Q+0x130, after Q's script reset: kinds 0x12, 0x1E, 0x22 by levels
      // (P's level 0: 0x5001, group 3's second code), 16 and 17 with the side
      // flag by a coin toss, else the item.
      {"E: kind 0x12 by levels", {.items = {0x5ABC}, .bytes = {{0x132, 1}}, .halves = {{0x1002C, 0x12}}}, 0,
       {{0x402, 1}}},
      {"E: kind 0x1E by levels", {.items = {0x5ABC}, .bytes = {{0x132, 1}}, .halves = {{0x1002C, 0x1E}}}, 0,
       {{0x402, 1}}},
      {"E: kind 0x22 by levels", {.items = {0x5ABC}, .bytes = {{0x132, 1}}, .halves = {{0x1002C, 0x22}}}, 0,
       {{0x402, 1}}},
      {"E: kind 17 with the side flag, heads: 0x214",
       {.items = {0x5ABC}, .bytes = {{0x132, 1}}, .halves = {{0x1002C, 0x11}}, .q_side_flag = 1}, 1, {{0x214, 1}}},
      {"E: kind 0x40 with the side flag: the item",
       {.items = {0x5ABC}, .bytes = {{0x132, 1}}, .halves = {{0x1002C, 0x40}}, .q_side_flag = 1}, 1, {{0xABC, 1}}},
      {"E: kind 0x0F with the side flag, below the range unsigned: the item",
       {.items = {0x5ABC}, .bytes = {{0x132, 1}}, .halves = {{0x1002C, 0x0F}}, .q_side_flag = 1}, 1, {{0xABC, 1}}},
      // Q's side -1: the flag word below side 0's, set, and the parameter 0xFFFF... of which
      // the group choice keeps bit 0.
      {"E: Q's side -1 reads the flag word before side 0's",
       {.items = {0x5ABC}, .bytes = {{0x132, 1}, {0x10130, 1}}, .halves = {{0x1002C, 0x11}, {0x1001E, 0xFFFF}}}, 3,
       {{0x302, 1}}},
      // P's kind -1: the kind entry before kind 0's, whose list is kind 2's.
      {"P's kind -1: a code of group 2 of the entry before kind 0",
       {.bytes = {{0x138, 1}}, .halves = {{0x2C, 0xFFFF}}, .rand = 0x1C0}, 0, {{0x303, 0}}, 1},
      // The data block's bytes against P+0xC4: the count byte less 1 asks the
      // state chooser (state 0: the three of 0x500CF8, draw 0: the first).
      {"count byte 0 less 1 against P+0xC4 of -1", {.halves = {{0xC4, 0xFFFF}}}, 0, {{0x051, 0}}},
      {"count byte 0x86 less 1 against P+0xC4 of 0x85", {.halves = {{0xC4, 0x85}}, .data_count = 0x86}, 0,
       {{0x051, 0}}},
      {"frame byte 0x85 against P+0xC4 of 0x85: 0x1012", {.halves = {{0xC4, 0x85}}, .data_frame = 0x85}, 0,
       {{0x012, 0}}},
      // Group 2's size 0x8000 is negative: the draw's choice falls past group 3
      // (read unsigned it would be group 3's first code, 0x123 at its place).
      {"P's kind 6: a size of 0x8000 draws no choice", {.bytes = {{0x138, 1}}, .halves = {{0x2C, 6}}, .rand = 0x20}, 0,
       {}, 1},
      // The tail: P+0x12F resets P's script, P+0x131 asks pick B (mode bits 1,
      // Q's level 0: list B's first part), P+0x134 pick A on an odd draw, whose
      // countdown 5 the close takes down by one.
      {"P+0x12F resets P's script", {.bytes = {{0x12F, 1}}}, 0, {}, 0, 2, 0},
      {"P+0x131: pick B's first choice, group 1's first code", {.bytes = {{0x131, 1}}}, 0, {{0x201, 0}}},
      {"P+0x134: pick A on an odd draw",
       {.bytes = {{0x134, 1}}, .halves = {{0xCA, 7}}, .countdown = 0, .rand = 1},
       0,
       {{static_cast<u16>(0x102 + (((lcg(1) & 0xFF) * 3) >> 8)), 0}},
       0,
       4},
      // A negative countdown is left as it is.
      {"the countdown 0x9000 stays", {.countdown = 0x9000}, 0, {}, 0, 0x9000},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::Setup s = pass_setup(k.k);
    // The original init is copied out before s.init is replaced, and the new one holds that copy.
    // Calling s.init from within itself would recurse.
    const auto base = s.init;
    const u64 range = k.range;
    s.init = [base, range](EeContext& c) {
      base(c);
      // Has to come after base: place_pass resets the records and tables, and these entries add to
      // it without changing what the case itself asked for.
      place_chooser_tables();
      // Handler E sends these three kinds to the choice by levels, which asks for a choice of
      // group 3. P's level is 0 here, so it is 0x5001, and list 4 makes 0x402 of it.
      for (const u32 kind : {0x12u, 0x1Eu, 0x22u}) wr32(kKindEntries + 16 * kind, kList4);
      wr32(kKindEntries - 16, kList);
      // The word before side 0's flag is set while Q's own stays 0, so the case with Q on side -1
      // gets its side flag from here.
      wr32(kSideFlags - 4, 1);
      // Kind 6: sizes 1, 1, 0x8000 and 1; group 3's first code, read with the
      // sum of the sizes as signed, sits 0xFFF4 bytes below the list.
      constexpr u32 kWide = 0x121000;
      wr32(kKindEntries + 16 * 6, kWide);
      const u16 wide[4 + 2] = {1, 1, 0x8000, 1, 0x601, 0x602};
      for (u32 i = 0; i < 6; ++i) wr16(kWide + 2 * i, wide[i]);
      // The sizes before group 3 add up to 1 + 1 - 0x8000 = -0x7FFE codes, or -0xFFFC bytes,
      // counted from the first code at +8. This decoy sits there, so a choice of group 3 would
      // send 0x123 and fail the case.
      wr16(kWide + 8 - 0xFFFC, 0x123);
      place_pick_lists(3);
      wr16(kModeBits, 1);
      harness::script(kRange, answer(range));
    };
    harness::checked_run(kPass, s);
    EXPECT_EQ(queued(), k.want);
    EXPECT_EQ(rd16(kP + 0xB6), k.block_flag);
    EXPECT_EQ(rd16(kCountdown), k.countdown);
    EXPECT_EQ(rd16(kP + 0xDE), k.last);
  }
  // Empties the stub's scripted answer, so that the last case's number is not left standing for a
  // later test.
  harness::script(kRange, {});
}

// P's side -1: its cleared half and countdown are the halves before side
// 0's, and the close counts the word before side 0's.
TEST_F(Groups, ThePassOnSideMinusOne) {
  // P's side alone is changed. The elements before the arrays get values of their own, and the
  // checks on side 0's elements show that the pass did not take -1 for side 0 or 1.
  harness::Setup s = pass_setup({.halves = {{0x1E, 0xFFFF}}});
  const auto base = s.init;
  s.init = [base](EeContext& c) {
    base(c);
    wr16(kCleared - 2, 0x5555);
    wr16(kCountdown - 2, 3);
    wr32(kCountdowns - 4, 2);
  };
  // These three spans lie just below those of pass_writes, which begin at side 0.
  s.writes.push_back({kCleared - 2, 2});
  s.writes.push_back({kCountdown - 2, 2});
  s.writes.push_back({kCountdowns - 4, 4});
  const harness::Outcome o = harness::checked_run(kPass, s);
  EXPECT_EQ(rd16(kCleared - 2), 0u);
  EXPECT_EQ(rd16(kCleared), 0x7777u);
  EXPECT_EQ(rd16(kCountdown - 2), 2u);
  EXPECT_EQ(rd16(kCountdown), 3u);
  EXPECT_EQ(rd32(kCountdowns - 4), 1u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_TRUE(queued().empty());
}

// The rules the cases fix: 0x4000 sets and 0x1000 clears, and 0x4000 wins when both are on. P's
// side is changed if P's mark is 0, and the other side if Q's mark is not 0. With neither bit, a
// flag argument of 0 clears P's side whatever the marks say.
TEST_F(Groups, TheSideFlagWords) {
  const struct {
    const char* what;
    u32 control;  // side 0's control bits
    u32 mark_p, mark_q;
    u64 flag;
    // The start values differ from each other and from 0 and 1, so a word that was left alone
    // cannot be mistaken for one that was set or cleared.
    u32 want0, want1;  // the two flag words after (start 0x55, 0x66)
  } cases[] = {
      {"0x4000: both set", 0x4000, 0, 1, 1, 1, 1},
      {"0x4000, P marked: only the other side", 0x4000, 1, 1, 1, 0x55, 1},
      {"0x4000, Q unmarked: only P's side", 0x4000, 0, 0, 1, 1, 0x66},
      {"both bits: the 0x4000 path", 0x5000, 0, 1, 1, 1, 1},
      {"0x1000: both cleared", 0x1000, 0, 1, 1, 0, 0},
      {"0x1000, P marked", 0x1000, 1, 1, 1, 0x55, 0},
      {"neither, flag set: nothing", 0, 0, 1, 1, 0x55, 0x66},
      {"neither, flag 0: P's side cleared", 0, 1, 1, 0, 0, 0x66},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = chooser_setup([&k](EeContext& c) {
      wr32(kControl, k.control), wr32(kControl + 4, 0);
      wr32(kP + 0x418, k.mark_p), wr32(kQRec + 0x418, k.mark_q);
      wr32(kSideFlags, 0x55), wr32(kSideFlags + 4, 0x66);
      c.gpr[a2].lo = k.flag;
    });
    harness::checked_run(kFlags, s);
    EXPECT_EQ(rd32(kSideFlags), k.want0);
    EXPECT_EQ(rd32(kSideFlags + 4), k.want1);
  }
  // Both records, neither marked: P's side 0 set by its 0x4000, then Q's side
  // 1 cleared by its 0x1000; neither pass reaches the other side.
  const harness::Setup s = chooser_setup([](EeContext& c) {
    wr32(kControl, 0x4000), wr32(kControl + 4, 0x1000);
    wr32(kP + 0x418, 0), wr32(kQRec + 0x418, 0);
    wr32(kSideFlags, 0x55), wr32(kSideFlags + 4, 0x66);
    c.gpr[a2].lo = 1;
  });
  harness::checked_run(kBothFlags, s);
  EXPECT_EQ(rd32(kSideFlags), 1u);
  EXPECT_EQ(rd32(kSideFlags + 4), 0u);
}

// Sides and kinds of -1 index the halves, kind entries, control and flag
// words before side 0's and kind 0's.
TEST_F(Groups, TheChoosersOnSideAndKindMinusOne) {
  // Codes 0 and 2: the half before side 0's.
  for (const u64 code : {u64{0}, u64{2}}) {
    SCOPED_TRACE(code);
    // Captures code by value, and a2 gets it in full; the two runs differ in nothing else.
    harness::Setup s = chooser_setup([code](EeContext& c) {
      wr16(kP + 0x1E, 0xFFFF);
      wr16(kHalfA - 2, 0x7777), wr16(kHalfB - 2, 0x7777);
      c.gpr[a2].lo = code;
    });
    s.writes.push_back({kHalfA - 2, 2});
    s.writes.push_back({kHalfB - 2, 2});
    harness::checked_run(kActOn, s);
    EXPECT_EQ(rd16(kHalfA - 2), code == 0 ? 1u : 0x7777u);
    EXPECT_EQ(rd16(kHalfB - 2), code == 2 ? 1u : 0x7777u);
    EXPECT_EQ(rd16(kHalfA), 0x7777u);
    EXPECT_EQ(rd16(kHalfB), 0x7777u);
    EXPECT_TRUE(queued().empty());
  }
  // Code 1: the choice 0x2000 of P's kind -1, whose entry names kind 2's list.
  {
    const harness::Setup s = chooser_setup([](EeContext& c) {
      wr16(kP + 0x2C, 0xFFFF);
      wr32(kKindEntries - 16, kList);
      // Q needs a running script, or code 1 would return without asking for anything.
      script_fields(kQRec, 2, 2, 3, 4);
      c.gpr[a2].lo = 1;
    });
    harness::checked_run(kActOn, s);
    EXPECT_EQ(queued(), (Queued{{0x101, 0}}));
    EXPECT_EQ(rd16(kQRec + 0xDC), 0xFFFFu);
  }
  // The flags of side -1: its control word and flag word before side 0's, and
  // the other side (-1 + 1) & 1 = 0.
  {
    harness::Setup s = chooser_setup([](EeContext& c) {
      wr16(kP + 0x1E, 0xFFFF);
      wr32(kControl - 4, 0x4000), wr32(kControl, 0), wr32(kControl + 4, 0);
      // P unmarked lets its own side's word be set, and Q marked lets the other side's be set.
      // Side 1 has no part in it and must keep 0x66.
      wr32(kP + 0x418, 0), wr32(kQRec + 0x418, 1);
      wr32(kSideFlags - 4, 0x44), wr32(kSideFlags, 0x55), wr32(kSideFlags + 4, 0x66);
      c.gpr[a2].lo = 1;
    });
    s.writes.push_back({kSideFlags - 4, 4});
    harness::checked_run(kFlags, s);
    EXPECT_EQ(rd32(kSideFlags - 4), 1u);
    EXPECT_EQ(rd32(kSideFlags), 1u);
    EXPECT_EQ(rd32(kSideFlags + 4), 0x66u);
  }
}

// A code requested for side -1 reaches the core (queue mode 0) with the
// parameter -1: an element of type 8 becomes type 7, which finds the first
// free slot (slot 1, slot 0 being held); read as 0xFFFF it would be out of
// range and take slot 0.
constexpr u32 kTyped = 0x140000;
// Makes ids 1 to 0x3FF all elements of type 8, so any code of 12 bits that the cases ask for finds
// one. Slot 0 is taken by a type 3 and the others are free, so the slot that is chosen shows how
// the parameter was read.
void place_type_8_codes() {
  clear_ranges();
  set_range(0, kTyped, 0, 1, 0x3FF);  // ids 1-0x3FF
  for (u32 i = 0; i < 0x3FF; ++i) set_element(kTyped + 8 * i, {0x20, 0x1111, 0x10, 8});
  place_search_table(kSearchFixture);
  wr16(kGp - 0x7478, 10);
  // Replaces the mode 1 of the common fixture, so that the request goes to the core at once. The
  // queue must be empty at the end.
  wr32(kQueueMode, 0);
  fill_slots([](u32 i) -> u16 { return i == 0 ? 3 : 0; });
}

TEST_F(Groups, ACodeForSideMinusOneReachesTheCoreWithParameterMinusOne) {
  // Inside this test the name is the address of the level code routine and hides the array of the
  // same name. place_level_codes still uses the array.
  constexpr u32 kLevelCodes = 0x3769D0;
  const struct {
    const char* what;
    u32 routine;
    std::function<void(EeContext&)> fixture;
  } cases[] = {
      {"the codes' code 3 for the other's side", kActOn, [](EeContext& c) {
         wr16(kQRec + 0x1E, 0xFFFF);
         c.gpr[a2].lo = 3;
       }},
      {"by state for its own side", kByState, [](EeContext&) {
         wr16(kP + 0x1E, 0xFFFF);
         wr16(kP + 0x2A, 6);
       }},
      {"the coin toss for the other's side", kCoin, [](EeContext&) {
         wr16(kQRec + 0x1E, 0xFFFF);
         wr16(kQRec + 0x2C, 16);
         harness::script(kRange, answer(1));
       }},
      {"the coin toss of kind 17 for the other's side", kCoin, [](EeContext&) {
         wr16(kQRec + 0x1E, 0xFFFF);
         wr16(kQRec + 0x2C, 17);
         harness::script(kRange, answer(0));
       }},
      {"the level codes' fixed code for its own side", kLevelCodes, [](EeContext&) {
         wr16(kP + 0x1E, 0xFFFF);
         *ram(kData + 0x28) = 12;
       }},
      {"the runner's action 1 code", kRunner, [](EeContext&) {
         place_scripts({{{1, 1, 0x1055}, {5, 0, 0}}});
         script_fields(kP, 0, 0, 0, 0);
         wr16(kP + 0x1E, 0xFFFF);
       }},
      {"the runner's action 2 code", kRunner, [](EeContext&) {
         place_scripts({{{1, 2, 0x6055}, {5, 0, 0}}});
         script_fields(kP, 0, 0, 0, 0);
         wr16(kQRec + 0x1E, 0xFFFF);
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The type 8 elements and the queue mode are placed first and the case's own fields after
    // them, on top of the chooser fixture.
    harness::Setup s = chooser_setup([&k](EeContext& c) {
      place_type_8_codes();
      k.fixture(c);
    });
    s.writes.push_back(slots_span());
    harness::checked_run(k.routine, s);
    EXPECT_EQ(slot(0).type, 3u);
    EXPECT_EQ(slot(1).type, 7u);
    // The parameter is kept as a half, so -1 reads back as 0xFFFF. That number alone would not
    // prove the sign; the choice of slot 1 above does.
    EXPECT_EQ(slot(1).parameter, 0xFFFFu);
    EXPECT_EQ(slot(2).type, 0u);
    EXPECT_TRUE(queued().empty());
  }
  harness::script(kRange, {});
}

// Sweeps the code chooser, the four choosers and both flag routines. Every entry gets the same
// registers, as code 0 in a2 and 0 in s2 and v0 suit them all, and the frame of 0x40 bytes stands
// ready for those that restore from it.
TEST_F(Groups, TheSweepOfTheChoosersEntries) {
  testsupport::StderrCapture quiet;
  harness::Setup s = chooser_setup([](EeContext& c) {
    c.gpr[sp].lo = kSp - 0x40;
    for (u32 off = 0; off < 0x40; off += 8) wr64(kSp - 0x40 + off, 0x1000);
    c.gpr[a0].lo = kP;
    c.gpr[a1].lo = kQRec;
    c.gpr[a2].lo = 0;
    // The address of the three codes for code 3, which script_setup filled in, so an entry that
    // reads through s0 finds known codes.
    c.gpr[s0].lo = 0x501800;
    c.gpr[s1].lo = kQRec;
    c.gpr[s2].lo = 0;
    c.gpr[v0].lo = 0;
  });
  s.frame = 0x40;
  const std::vector<u32> mine = harness::entries_in<L>({{kActOn, 0x3769D0}});
  EXPECT_EQ(mine.size() - 1, 16u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
