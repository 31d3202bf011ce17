// The routines on the two player records of unit 0x3AC000 (with the harness
// probes): the mode reset through the game's jump table, the two resets that
// go on at 0x363150 (a recording stub), the slot check and its sweep, the
// clear of the per-player bytes A, the bytes B and the per-player query. The
// jump table at 0x51DDA0, the records, the slot code table, the flag set at
// 0x43B968 and the input words are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003ac000/unit_3ac000.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u3ac000;

// Runs routines of the unit on prepared memory and compares the bytes, registers, recorded calls
// and cycle totals they leave. The cases build a harness::Setup whose init lambda writes the
// fixtures and argument registers and whose writes list names the spans the routine may store to;
// checked_run returns an Outcome, and the expectations then read the memory directly. mode_reset
// and bytes_b build the setups that several cases share. SetUp resets the harness and clears the
// area below kGp before each test, and marker bytes next to many target fields must survive the
// run.
constexpr u32 kP1 = 0x884EE0;
constexpr u32 kModeReset = 0x3ADAA0, kResetJump = 0x3ADB98, kResetBoth = 0x3ADBB0, kSlotCheck = 0x3ADBE8;
constexpr u32 kSweep = 0x3ADC78, kClearA = 0x3ADD60, kBytesB = 0x3ADE18, kQuery = 0x3ADF30;
constexpr u32 kOnward = 0x363150, kCases = 0x51DDA0, kSlotCodes = 0x440940, kAvail = 0x43B968, kMode = 0x43B7F8;
// Entry i is the case whose stored halfword is kCaseValue[i], so the two arrays must stay in the
// same order. The last case makes no store of its own, and 0 is what the halfword then holds.
constexpr u32 kCaseAddr[] = {0x3ADAE4, 0x3ADAF0, 0x3ADAFC, 0x3ADB08, 0x3ADB18};
constexpr u16 kCaseValue[] = {0x2003, 0x2000, 0x0202, 0x0402, 0};

class Players : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    // Clears the 0x8000 bytes just below kGp, where the gp-relative globals of these tests lie at
    // negative offsets such as kGp - 0x7432. A value left there by one test would otherwise steer
    // the next.
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }
};

// ---- 0x3ADAA0 -------------------------------------------------------------------------------------

// The table's element k names case (k + 3) % 5: which state reaches which
// case is the table's.
void case_table() {
  // k = 0 gives index 3, so state 74 must end with 0x0402, and k = 34 gives 37 % 5 = 2, so state
  // 108 must end with 0x0202. The rotation keeps element k from naming case k, which shows a
  // handler chosen by the state itself instead of by the table word.
  for (u32 k = 0; k < 35; ++k) wr32(kCases + 4 * k, kCaseAddr[(k + 3) % 5]);
  // The words just before and after the 35 elements name the first case, which stores 0x2003. A
  // range test off by one at state 73 or 109 would reach one of them and leave 0x2003 where 0 is
  // expected.
  wr32(kCases - 4, 0x3ADAE4);
  wr32(kCases + 35 * 4, 0x3ADAE4);
}

// Setup for one run of the mode reset, with the state halfword at +0x2E and the record in a0. The
// lambda captures the state by value because it runs after this function has returned.
harness::Setup mode_reset(u16 state) {
  return {.init = from_marked(kSp, kGp,
                              [state](EeContext& c) {
                                case_table();
                                // Twelve marker bytes cover +0xB12C to +0xB137, on both sides of
                                // the target halfword at +0xB130. They make a store of 0 visible
                                // and show a store that is too wide or misplaced.
                                std::memset(ram(kP0 + 0xB12C), 0xEE, 12);
                                wr16(kP0 + 0x2E, state);
                                c.gpr[a0].lo = kP0;
                              }),
          .writes = {{kP0 + 0xB130, 2}}};
}

TEST_F(Players, TheModeResetSwitchesOnTheStateLess74) {
  // 73 and 109 stand just outside the range: 109 - 74 = 35 is one past the last element, 34.
  const struct {
    u16 state;
    i32 element;  // -1: no jump
  } cases[] = {{73, -1}, {74, 0}, {75, 1}, {76, 2}, {77, 3}, {78, 4}, {108, 34}, {109, -1}, {0x8000, -1}, {0xFFFF, -1}, {0, -1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.state);
    const harness::Outcome o = harness::checked_run(kModeReset, mode_reset(k.state));
    // Without a jump the halfword ends as 0, the same as for the last case, so -1 maps to 4.
    // Otherwise this repeats the rule of case_table: element 2 gives 0 and so the value 0x2003.
    const u32 which = k.element < 0 ? 4 : (static_cast<u32>(k.element) + 3) % 5;
    EXPECT_EQ(rd16(kP0 + 0xB130), kCaseValue[which]);
    EXPECT_EQ(rd16(kP0 + 0xB12E), 0xEEEEu);
    EXPECT_EQ(rd32(kP0 + 0xB132), 0xEEEEEEEEu);
    EXPECT_EQ(o.ctx.gpr[a1].lo, kP0);
    // The paths differ in length: 13 without a jump, 18 through the case that stores nothing, 22
    // for case 3 and 23 for the other three.
    const u64 cycles = k.element < 0 ? 13 : which == 4 ? 18 : which == 3 ? 22 : 23;
    EXPECT_EQ(o.cycles, cycles);
    if (k.element < 0) {
      // The difference is cut to 16 bits before it is extended again. For state 0x8000, -32768 -
      // 74 = -32842 wraps to 32694, so v1 is positive there; for 0xFFFF it is -75.
      EXPECT_EQ(o.ctx.gpr[v1].lo, sx(static_cast<u32>(static_cast<i16>(static_cast<i16>(k.state) - 74))));
    } else if (which != 4) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, kP0 + 0x8000);
      EXPECT_EQ(o.ctx.gpr[v1].lo, kCaseValue[which]);
    }
    // The list names the registers excused from the comparison; a register left out must still
    // hold the mark it had at the start.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, at}));
  }
}

// ---- 0x3ADB98 and 0x3ADBB0 ------------------------------------------------------------------------

TEST_F(Players, TheResetsClearTheTwoHalfwordsAndGoOnAt0x363150) {
  // Both entries end in the same clear and jump, and kResetBoth runs the mode reset first. One
  // setup serves the two, and the halfword at +0xB130 tells them apart: 0xEEEE stays after
  // kResetJump, 0 is stored for kResetBoth.
  for (u32 routine : {kResetJump, kResetBoth}) {
    SCOPED_TRACE(routine);
    harness::Setup s = mode_reset(74 + 1);  // element 1: case 0x3ADB18, no store
    // Extends the setup's init instead of replacing it, so the table and the state stay in place.
    // The 8 marker bytes span +0xB064 to +0xB06B, which leaves one halfword on either side of the
    // 4 bytes cleared.
    s.init = harness::chained(s.init, [](EeContext&) { std::memset(ram(kP0 + 0xB064), 0x99, 8); }).init;
    s.writes.push_back({kP0 + 0xB066, 4});
    const harness::Outcome o = harness::checked_run(routine, s);
    EXPECT_EQ(rd32(kP0 + 0xB066), 0u);
    EXPECT_EQ(rd16(kP0 + 0xB064), 0x9999u);
    EXPECT_EQ(rd16(kP0 + 0xB06A), 0x9999u);
    ASSERT_EQ(call_targets(o), std::vector<u32>{kOnward});
    EXPECT_EQ(o.calls[0].a[0], kP0);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u) << "a jump: the first caller's return";
    if (routine == kResetJump) {
      EXPECT_EQ(rd16(kP0 + 0xB130), 0xEEEEu) << "no mode reset";
      EXPECT_EQ(o.cycles, 5u);
    } else {
      EXPECT_EQ(rd16(kP0 + 0xB130), 0u);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, at}));
      // 5 is the whole cost of the kResetJump path and 18 that of the mode reset for element 1, as
      // in the test before; the other 9 belong to kResetBoth.
      EXPECT_EQ(o.cycles, 5u + 18u + 9u);
    }
  }
}

// ---- 0x3ADBE8 and 0x3ADC78 --------------------------------------------------------------------------

struct Check {
  const char* what;
  u8 member33;
  u8 player_byte;  // gp-0x7432
  u32 count;       // gp-0x7430
  // Both are full 64-bit register values, so a case can set bits above the low word.
  u64 player, code;
  u64 v0;
  u64 cycles;  // with 0x3ADA08's 3
};

// The cycle totals show the order of the conditions: a failure costs 27 on member 33, 29 on the
// player, 32 on the count and 34 on the code, and a pass costs 36. Some rows are about how a value
// is read: a member of 0x80 counts as present, the player byte 0xFF does not equal -1, and the
// count is signed, with 10 passing and 9 not.
TEST_F(Players, TheSlotCheckNeedsEveryCondition) {
  constexpr u32 kResult = 0x600000;
  const Check cases[] = {
      {"all met", 1, 1, 10, 1, 15, 1, 36},
      {"member 33 absent", 0, 1, 10, 1, 15, 0, 27},
      {"another player", 0x80, 0, 10, 1, 15, 0, 29},
      {"the byte unsigned", 0x80, 0xFF, 10, sx(0xFFFFFFFF), 15, 0, 29},
      {"count 9", 1, 1, 9, 1, 15, 0, 32},
      {"count negative", 1, 1, 0x80000000, 1, 15, 0, 32},
      {"count large", 1, 1, 0x7FFFFFFF, 1, 15, 1, 36},
      {"code 14", 1, 1, 10, 1, 14, 0, 34},
      {"code 15 in the low word only", 1, 1, 10, 1, 0x10000000Full, 0, 34},
  };
  for (const Check& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(
        kSlotCheck, {.init = from_marked(kSp, kGp,
                                         [&k](EeContext& c) {
                                           // Clears members 0 to 33, so member 33 is the one that
                                           // can be present and a look at a neighbour would find
                                           // nothing.
                                           std::memset(ram(kAvail), 0, 34);
                                           ram(kAvail)[33] = k.member33;
                                           ram(kGp - 0x7432)[0] = k.player_byte;
                                           wr32(kGp - 0x7430, k.count);
                                           wr32(kResult, 0x5555);
                                           c.gpr[a0].lo = k.player;
                                           c.gpr[a1].lo = k.code;
                                           c.gpr[a2].lo = kResult;
                                         }),
                     .writes = {{kResult, 4}}});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // A pass stores 7 through a2. After a failure the marker must remain, so the routine may not
    // clear the word in advance.
    EXPECT_EQ(rd32(kResult), k.v0 ? 7u : 0x5555u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, a0, a1, a2}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// Slot q of player p lies at 96 * p + 48 * q, with its code at +0 and its result word at +4. The
// global names player 1 and slot [1][1] has code 14, so [1][0] alone passes and its result lands
// at 96 + 4 = 100.
TEST_F(Players, TheSweepRecordsAndClearsOnlyThePassingSlots) {
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext&) {
                                               ram(kAvail)[33] = 1;
                                               ram(kGp - 0x7432)[0] = 1;
                                               wr32(kGp - 0x7430, 12);
                                               std::memset(ram(kGp - 0x6378), 0xC3, 4);
                                               for (u32 p = 0; p < 2; ++p)
                                                 for (u32 q = 0; q < 2; ++q) {
                                                   wr32(kSlotCodes + 96 * p + 48 * q, p == 1 && q == 1 ? 14 : 15);
                                                   wr32(kSlotCodes + 96 * p + 48 * q + 4, 0x5555);
                                                 }
                                             }),
                         .writes = {{kSlotCodes + 4, 4}, {kSlotCodes + 52, 4}, {kSlotCodes + 100, 4}, {kSlotCodes + 148, 4},
                                    {kGp - 0x6378, 4}}};
  const harness::Outcome o = harness::checked_run(kSweep, s);
  EXPECT_EQ(rd32(kSlotCodes + 4), 0x5555u);
  EXPECT_EQ(rd32(kSlotCodes + 52), 0x5555u);
  EXPECT_EQ(rd32(kSlotCodes + 100), 7u) << "player 1, slot 0";
  EXPECT_EQ(rd32(kSlotCodes + 148), 0x5555u);
  // The four bytes are indexed by 2 * p + q, so [1][0] is byte 2. In a little-endian word a zero
  // there turns 0xC3C3C3C3 into 0xC300C3C3.
  EXPECT_EQ(rd32(kGp - 0x6378), 0xC300C3C3u) << "only element [1][0]";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // The sweep's own 105 and its callees: two checks of another player, a
  // pass and a wrong code, one table store.
  EXPECT_EQ(o.cycles, 105u + 29 * 2 + 36 + 34 + 5);
  // Measures the sweep's own address range, up to the next routine at 0x3ADD60, so the 105 is
  // confirmed apart from the callees' shares in the sum above.
  EXPECT_EQ(harness::own_cycles(kSweep, kSweep, 0x3ADD60, s).own, 105u);
}

// ---- 0x3ADD60 ---------------------------------------------------------------------------------------

TEST_F(Players, TheClearOfBytesAFollowsTheForceTheModeAndTheRecords) {
  // A non-zero force clears both bytes whatever the mode and the flags hold. Without it mode 2
  // ends the routine at once, and in the other modes a player whose byte +0x402 is not 0 keeps its
  // byte. Values are tested whole: force has 64 bits, and mode 0x82 is not mode 2.
  const struct {
    const char* what;
    u64 force;
    u8 mode, flag0, flag1;
    u8 a0_after, a1_after;
    // With both players free the parts add up to 19; one excluded player makes it 20, since
    // skipping a store costs one cycle more than making it.
    u64 cycles;
  } cases[] = {
      {"mode 2 without force", 0, 2, 0, 0, 0x11, 0x22, 9},
      {"forced", 1, 2, 0x80, 1, 0, 0, 19},
      {"forced by a high bit", 0x100000000ull, 2, 1, 1, 0, 0, 19},
      {"player 1 excluded", 0, 3, 0, 0x80, 0, 0x22, 20},
      {"both free", 0, 0, 0, 0, 0, 0, 3 + 4 + 5 + 5 + 2},
      {"player 0 excluded, mode 0x82", 0, 0x82, 1, 0, 0x11, 0, 20},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(
        kClearA, {.init = from_marked(kSp, kGp,
                                      [&k](EeContext& c) {
                                        ram(kMode)[0] = k.mode;
                                        ram(kP0 + 0x402)[0] = k.flag0;
                                        ram(kP1 + 0x402)[0] = k.flag1;
                                        // Different markers stand on either side of the two bytes,
                                        // so a store aimed one byte off changes a value that is
                                        // compared below.
                                        ram(kGp - 0x6389)[0] = 0x33;
                                        ram(kGp - 0x6388)[0] = 0x11;
                                        ram(kGp - 0x6387)[0] = 0x22;
                                        ram(kGp - 0x6386)[0] = 0x44;
                                        c.gpr[a0].lo = k.force;
                                      }),
                  .writes = {{kGp - 0x6388, 2}}});
    EXPECT_EQ(ram(kGp - 0x6388)[0], k.a0_after);
    EXPECT_EQ(ram(kGp - 0x6387)[0], k.a1_after);
    EXPECT_EQ(ram(kGp - 0x6389)[0], 0x33);
    EXPECT_EQ(ram(kGp - 0x6386)[0], 0x44);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- 0x3ADE18 ---------------------------------------------------------------------------------------

// Both players' fields: byte +0x402, the enable halfword, the bits word, the
// identifier halfword +0, the mode.
struct BytesB {
  u8 flag[2];
  u16 enable[2];
  u32 bits[2];
  u8 mode;
};

// Builds the setup for kBytesB from the fields of both players. The struct is captured by value,
// as the lambda runs after the caller's argument may be gone.
harness::Setup bytes_b(const BytesB& f) {
  return {.init = from_marked(kSp, kGp,
                              [f](EeContext&) {
                                ram(kMode)[0] = f.mode;
                                for (u32 p = 0; p < 2; ++p) {
                                  ram(record(p) + 0x402)[0] = f.flag[p];
                                  // Gives the players different identifiers, 0x10 and 0x11. The
                                  // test of participating players overwrites them with values that
                                  // lead into its own slot entries.
                                  wr16(record(p), 0x10 + p);
                                  wr16(kGp - 0x7440 + 2 * p, f.enable[p]);
                                  wr32(kGp - 0x74B0 + 4 * p, f.bits[p]);
                                  // 0x5A is neither 0 nor 1, the two results expected, so a byte
                                  // the routine leaves alone shows up.
                                  ram(kGp - 0x6380 + p)[0] = 0x5A;
                                }
                                ram(kGp - 0x6381)[0] = 0x77;
                                ram(kGp - 0x637E)[0] = 0x77;
                              }),
          .writes = {{kGp - 0x6380, 2}}};
}

// Both rows set bit 2 in both players' words, which would give 1 for a player that takes part, so
// a 0 comes from the exclusion. In the second row player 1 has enable 0x8000: it costs 18 and not
// the 15 of an enable of 0, so it gets past that test and is stopped by mode 9.
TEST_F(Players, ExcludedPlayersKeepByteBAtZero) {
  const struct {
    const char* what;
    BytesB f;
    u64 cycles;
  } cases[] = {
      {"by +0x402 (signed)", {{0x80, 0}, {1, 0}, {4, 4}, 0}, 22 + 11 + 15 + 12},
      {"by the enable and mode 9", {{0, 0}, {0, 0x8000}, {4, 4}, 9}, 22 + 15 + 18 + 12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kBytesB, bytes_b(k.f));
    EXPECT_EQ(rd16(kGp - 0x6380), 0u);
    EXPECT_EQ(ram(kGp - 0x6381)[0], 0x77);
    EXPECT_EQ(ram(kGp - 0x637E)[0], 0x77);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// A player that takes part: bit 2 of its word, ORed with bit 10 of the
// input word of the slot 0x3AFFB8 gives for (p, identifier).
TEST_F(Players, AParticipatingPlayerTakesItsBitsFromBothWords) {
  // The first row sets each bit except the two that count, so a wrong mask gives 1. With both set
  // the result is still 1, where an exclusive or would give 0.
  const struct {
    const char* what;
    u32 bits;  // gp-0x74B0 + 4p
    u32 input; // the slot's word at 0x415718
    u8 b;
  } cases[] = {{"neither", 0xFFFFFFFB, 0xFFFFFBFF, 0}, {"bit 2", 0x4, 0, 1}, {"bit 10", 0, 0x400, 1}, {"both", 0x4, 0x400, 1}};
  for (const auto& k : cases)
  for (const u16 id0 : {u16{1}, u16{0xFFFF}}) {  // 0xFFFF: member -1, the halfword below the group
    SCOPED_TRACE(k.what);
    SCOPED_TRACE(id0);
    // Player 1 is the constant half of the case, with bit 2 set and an input word of 0x400, so its
    // byte is 1 in every round. Swapped players then show in the rounds where player 0 must get 0.
    harness::Setup s = bytes_b({{0, 0}, {1, 0xFFFF}, {k.bits, 0x4}, 3});
    s.init = harness::chained(s.init, [&k, id0](EeContext&) {
               // Identifiers 1 and 0: group 0's member 1 is slot 5, group 1's member 0 slot 2.
               wr16(kP0, id0);
               wr16(kP1, 0);
               // The index is signed: 0xFFFF becomes -1 and the address 0x8D7E88 - 2 = 0x8D7E86,
               // while identifier 1 gives 0x8D7E8A. Slot 5 then selects the input word at 0x415718
               // + 20.
               wr16(0x8D7E88 + 2 * static_cast<u32>(static_cast<i16>(id0)), 5);
               // Player 1's group starts 6 bytes, or three halfwords, after player 0's.
               wr16(0x8D7E88 + 6, 2);
               wr32(0x415718 + 4 * 5, k.input);
               wr32(0x415718 + 4 * 2, 0x400);
             }).init;
    const harness::Outcome o = harness::checked_run(kBytesB, s);
    EXPECT_EQ(ram(kGp - 0x6380)[0], k.b);
    EXPECT_EQ(ram(kGp - 0x637F)[0], 1);
    EXPECT_EQ(ram(kGp - 0x6381)[0], 0x77);
    EXPECT_EQ(ram(kGp - 0x637E)[0], 0x77);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(o.calls.empty());
    // 22 and 12 also appear in the excluded cases; a player that takes part adds 36 and 9. The
    // total of 124 is the same whether its byte becomes 0 or 1.
    EXPECT_EQ(o.cycles, 22u + 36 + 36 + 12 + 2 * 9);
  }
}

// ---- 0x3ADF30 ---------------------------------------------------------------------------------------

TEST_F(Players, TheQueryAnswersZeroInMode8WithoutAsking) {
  const harness::Outcome o = harness::checked_run(kQuery, {.init = from_marked(kSp, kGp, [](EeContext& c) {
                                                             ram(kMode)[0] = 8;
                                                             c.gpr[a0].lo = 1;
                                                           })});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_TRUE(o.calls.empty());
  // Less than the shortest path outside mode 8, 15 + 7 + 6 = 28, so the record's flag is not
  // consulted here.
  EXPECT_EQ(o.cycles, 13u);
}

// Outside mode 8 the record's flag (0x3AE3C0: the signed byte +0x401 for
// kind 33, else -1) decides; a non-zero one gives the low bit of the sum of
// the player's two bytes gp-0x6388 + k and gp-0x6380 + k.
TEST_F(Players, TheQueryAddsThePlayersTwoBytesWhenTheRecordsFlagIsSet) {
  const struct {
    const char* what;
    // The low bit is taken from the full sum: 0xFF + 2 = 0x101 gives 1 and 0xFF + 1 = 0x100 gives
    // 0. The kind is compared as a whole halfword, so 0x8021, whose low byte is 33, counts as
    // another kind, and its -1 selects the sum although the flag byte is 0.
    u32 k;
    u16 kind;
    u8 flag, b6388, b6380;
    // 15 is common to the rows. The flag routine adds 7 for kind 33 and 6 for another kind, and
    // the tail costs 13 with the sum or 6 when the flag is 0.
    u64 v0, cycles;
  } cases[] = {
      {"flag 1, bytes 1 and 0", 1, 33, 1, 1, 0, 1, 15 + 7 + 13},
      {"flag 1, bytes 1 and 1", 1, 33, 1, 1, 1, 0, 15 + 7 + 13},
      {"flag 1, bytes 0 and 0x81", 1, 33, 1, 0, 0x81, 1, 15 + 7 + 13},
      {"flag 0x80 (negative), bytes 0xFF and 2", 0, 33, 0x80, 0xFF, 2, 1, 15 + 7 + 13},
      {"flag 0x80, bytes 0xFF and 1 (a carry out of the byte)", 0, 33, 0x80, 0xFF, 1, 0, 15 + 7 + 13},
      {"flag 0", 1, 33, 0, 1, 0, 0, 15 + 7 + 6},
      {"kind 34: -1 from the flag routine", 1, 34, 0, 0, 1, 1, 15 + 6 + 13},
      {"kind 0x8021: -1", 0, 0x8021, 0, 3, 0, 1, 15 + 6 + 13},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kQuery, {.init = from_marked(kSp, kGp, [&k](EeContext& c) {
                                                               ram(kMode)[0] = 7;
                                                               for (u32 p = 0; p < 2; ++p) {
                                                                 const u32 rec = kP0 + kRecordBytes * p;
                                                                 // The other player gets kind 33 and flag 0, so a
                                                                 // query that took the wrong record would answer 0 on
                                                                 // the short path.
                                                                 wr16(rec + 0x2A, p == k.k ? k.kind : 33);
                                                                 ram(rec + 0x401)[0] = p == k.k ? k.flag : 0;
                                                                 ram(kGp - 0x6388 + p)[0] = p == k.k ? k.b6388 : 0x40;
                                                                 ram(kGp - 0x6380 + p)[0] = p == k.k ? k.b6380 : 0x41;
                                                               }
                                                               c.gpr[a0].lo = k.k;
                                                             })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // This total belongs to the flag 0 row alone, so it stands in for a test of the path taken. On
    // the longer path a1 ends with the second byte zero-extended, 0x81 for example.
    if (k.cycles == 15 + 7 + 6) {
      EXPECT_EQ(o.ctx.gpr[a0].lo, kP0 + kRecordBytes * k.k) << "the record, as the flag routine left it";
    } else {
      EXPECT_EQ(o.ctx.gpr[v1].lo, kGp - 0x6388 + k.k);
      EXPECT_EQ(o.ctx.gpr[a0].lo, kGp - 0x6380 + k.k);
      EXPECT_EQ(o.ctx.gpr[a1].lo, k.b6380);
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the unit's entries ---------------------------------------------------------------------------

TEST_F(Players, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3AC000, 0x3AC018}, {0x3AD8E0, 0x3ADFF0}});
  // Each routine's registers as its loops and return points find them.
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         case_table();
                                         // Fills the whole 0xB0 bytes of frame with the return
                                         // address 0x1000. An entry in the middle of a routine
                                         // pops a frame it did not build, so whichever slot ra
                                         // comes from has to lead back to the harness.
                                         for (u32 off = 0; off < 0xB0; off += 8) wr64(kSp + off, 0x1000);
                                         // The entry now being run. Starting at a loop head or a
                                         // return point skips the code that loads the loop
                                         // registers, so the lines below supply them by address
                                         // range. Inside this lambda the name hides the register
                                         // constant of the same name.
                                         const u32 at = harness::sweep_address();
                                         auto set = [&c](std::initializer_list<std::pair<u32, u64>> regs) {
                                           for (const auto& [r, v] : regs) c.gpr[r].lo = v;
                                         };
                                         set({{a0, 0x600000}, {a1, 0x100}, {a2, 0x600200}, {v0, 1}, {v1, 0}});
                                         if ((at >= 0x3ADB58 && at < 0x3ADB98) || (at >= 0x3ADDC8 && at < 0x3ADDE8)) set({{a0, 1}, {a1, 1}});
                                         // Past its first instruction the mode reset finds the
                                         // record in a1, as the first test confirms. At the head
                                         // itself a0 = 0x600000 serves as the record, and its
                                         // +0xB130 lies within the 0xC000 bytes declared writable.
                                         if (at > kModeReset && at < 0x3ADB20) set({{a1, kP0}});
                                         if (at >= kResetBoth && at < kSlotCheck) set({{s0, kP0}});
                                         if (at >= kSlotCheck && at < kSweep) set({{s0, 1}, {s1, 15}, {s2, 0x600000}});
                                         // These values are the last round of both loops: 144 = 96
                                         // + 48 is slot 1 of player 1, 96 is that player's row,
                                         // and 0x30 and 0x60 are the strides. The sweep thus ends
                                         // soon after the entry.
                                         if (at >= kSweep && at < kClearA)
                                           set({{s0, 1}, {s1, 1}, {s2, kSlotCodes + 144}, {s3, kSlotCodes + 96}, {s4, 0x30},
                                                {s5, 2}, {s6, 0x60}, {s7, kSlotCodes}});
                                         // s0 = 1 makes player 1 the current one, and the other
                                         // registers carry the bases of the fields that bytes_b
                                         // fills, along with the record size.
                                         if (at >= kBytesB && at < kQuery)
                                           set({{s0, 1}, {s1, kGp - 0x6380}, {s2, kGp - 0x7440}, {s3, kGp - 0x74B0}, {s4, kP0},
                                                {s5, kRecordBytes}, {s6, kMode}, {s7, kP1}, {fp, 0x415718}});
                                         if (at >= kQuery && at < 0x3ADFA8) set({{s0, 1}});
                                       }),
                   .writes = {{0x600000, 0xC000}, {0x100, 0x40}, {kGp - 0x8000, 0x8000}, {kP0 + 0xB066, 4}, {kP0 + 0xB130, 2},
                              {kSlotCodes, 0xC0}},
                   .frame = 0xB0};
  // Bounds the dispatches a run may take, so a loop entered with unsuitable registers cannot hang
  // the test.
  s.max_dispatches = 5000;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(entries, s)));
}

TEST_F(Players, TheUnitsOtherEntriesStillMiss) {
  const std::vector<u32> mine = written();
  // One element of the list is not an entry of the written routines, hence the - 1; the rest of
  // the unit's entries must still be misses.
  EXPECT_EQ(expect_misses_outside<L>(mine), L::count - (mine.size() - 1));
}

}  // namespace
