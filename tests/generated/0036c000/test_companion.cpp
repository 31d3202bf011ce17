// The per-state companion 0x36EA80 of the sequencer in unit 0x36C000 (with
// the harness probes): mode 9's tail call, the handlers through the game's
// table at 0x500440 (the tests write it naming the handlers), the closing
// chain, and the six helpers with their cues to 0x3C6C60 and 0x374CD8 at
// their pass counts. The code table at 0x500458 and the words at 0x500510 and
// 0x5F5EC0 are game data the tests write. Unit 0x3C4000 is this test's own
// stand-in, which also records t0-t2 of each call; the rest are recording
// stubs.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/tables_run.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

// The item routine 0x3C6C60 takes arguments beyond a3 in t0 to t2. The tests that check those
// registers pass unit 0x3C4000 to expect_calls, and a plain recording of a0 to a3 would not show
// them.
U14_T_RECORDING_STUB(003c4000)

namespace {

using namespace unit_test;
using namespace u14_checks;
using M = kit::UnitInfo<0x36C000>;

// kCompanion picks a handler by state and the other entries are the helpers those handlers use,
// each run on its own further down. kFamilyEnd closes the address range for the entry sweep and is
// not started as a routine by these tests.
constexpr u32 kCompanion = 0x36EA80, kCues = 0x36EC50, kStateZero = 0x36EDE0, kTwoCode = 0x36EEE0,
              kTwoItem = 0x36EF58, kFourCode = 0x36F010, kFourItems = 0x36F0D8, kFamilyEnd = 0x36F3C8;
// kTable holds six handler addresses as words, kCodes nine halfwords, kT four words and kP two
// words. Byte 0 of the block at kModeBlock is the mode, and the cases also set its bytes +0x04,
// +0x11 and +0x1F.
constexpr u32 kTable = 0x500440, kCodes = 0x500458, kT = 0x500510, kP = 0x5F5EC0, kModeBlock = 0x43B7F8;
constexpr u32 kHandlers[6] = {0x36EB08, 0x36EB2C, 0x36EB3C, 0x36EB78, 0x36EB98, 0x36EBE0};
// Globals are named by their distance below gp, so g(0x7268) is the address written gp-0x7268 in
// the case names.
constexpr u32 g(u32 off) { return kGp - off; }
// There are two separate pass counts: state 0 goes by kN, while the helpers of states 2 and 4 go
// by kCount. kLimit is a halfword that is compared as signed with the word at kT1.
constexpr u32 kState = g(0x7268), kN = g(0x7208), kT1 = g(0x71EC), kCount = g(0x71C8), kMask = g(0x71E8),
              kLate = g(0x71F0), kFlags = g(0x7444), kChain = g(0x747C), kLimit = g(0x747E), kSkip = g(0x7434),
              kH = g(0x7436), kScore = g(0x74CE);

// Callees outside the unit.
constexpr u32 kItem = 0x3C6C60, kCode = 0x374CD8, kModeNine = 0x3C2EF8, kBoth = 0x3C2D48, kStateOne = 0x3BB9C0,
              kBusy = 0x39C778, kBusy2 = 0x35A5D0, kOption = 0x3BBE78, kClose1 = 0x3C2F40, kClose2 = 0x3BC540,
              kFace = 0x35C710, kRecord = 0x350578;

// Each word differs, so an index off by one shows up as a wrong code. The fourth has its top bit
// set: for t = 4 the call must carry 0x9104, which proves the halfword is zero-extended, not
// sign-extended.
constexpr u16 kCodeWords[9] = {0x1101, 0x1102, 0x1103, 0x9104, 0x1105, 0x1106, 0x1107, 0x1108, 0x1109};
constexpr u32 kTWords[4] = {0x11, 0x22, 0x33, 0x44}, kPWords[2] = {0x55, 0x66};

// The game data and globals these routines read; the records cleared where they are read.
void base_fixture() {
  // The 0x350 bytes from gp-0x7500 reach up to gp-0x71B0 and so cover each global named by g()
  // above. A case therefore sets just what differs from zero.
  std::memset(ram(g(0x7500)), 0, 0x350);
  std::memset(ram(kModeBlock), 0, 0x40);
  // 0x500 bytes per record reach past +0x402, the highest record field the cases set.
  for (const u32 r : {kR0, kR1}) std::memset(ram(r), 0, 0x500);
  for (u32 i = 0; i < 6; ++i) wr32(kTable + 4 * i, kHandlers[i]);
  for (u32 i = 0; i < 9; ++i) wr16(kCodes + 2 * i, kCodeWords[i]);
  for (u32 i = 0; i < 4; ++i) wr32(kT + 4 * i, kTWords[i]);
  for (u32 i = 0; i < 2; ++i) wr32(kP + 4 * i, kPWords[i]);
  // The closing chain is on by default, so a case that wants it off must clear this halfword
  // itself.
  wr16(kChain, 1);
  // A zero here would start state 4's follow-up, so the default is nonzero and that state stays
  // quiet unless a case asks for the follow-up.
  wr32(kLate, 1);
}

class Companion : public UnitTest<0x36C000, 0x350000, 0x358000, 0x35C000, 0x374000, 0x39C000, 0x3B8000, 0x3BC000,
                                  0x3C0000, 0x3C4000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    // Harness state left by an earlier test is dropped before the first run of this one.
    harness::reset_run();
  }
  // A run of `start` over the pair in the three modes; the plain outcome. Every callee answers 0
  // unless `more` scripts it.
  static harness::Outcome run(u32 start, std::function<void()> more) {
    // Tests call run once per case, so the answers scripted by the case before must be cleared
    // here. Without this, the 0x39C778 that answers 1 in one case would end the closing chain in
    // the cases after it.
    for (const u32 t : {kItem, kCode, kModeNine, kBoth, kStateOne, kBusy, kBusy2, kOption, kClose1, kClose2, kFace,
                        kRecord})
      harness::script(t, {});
    return u13_tables::run_marked(
        start,
        [more](EeContext& c) {
          // The recorded t0-t2 are emptied at each start, since entries left from an earlier mode
          // or case would no longer line up with the calls of this run.
          t_regs().clear();
          pair_registers(c);
          base_fixture();
          // The case's own settings come after base_fixture, which would otherwise clear them
          // again.
          if (more) more();
        },
        {}, {{ram(g(0x7500)), 0x350}});
  }
};

// ---- 0x36EA80 --------------------------------------------------------------------------------

TEST_F(Companion, TheStateHandlersAndTheClosingChain) {
  // This is the chain with its default answers of 0 and ModeBlock +0x04 clear. Handler calls,
  // where there are some, come before it.
  const std::vector<Call> closing = {{kBusy}, {kBusy2}, {kClose1}, {kClose2}};
  // The first list is taken by value and extended, so the shared closing list stays unchanged for
  // the other cases.
  auto then = [](std::vector<Call> a, const std::vector<Call>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const struct {
    const char* what;
    std::function<void()> set;
    std::vector<Call> calls;
  } cases[] = {
      {"mode 9: the tail call only, even with the chain off",
       [] {
         // State 1 is set although its handler must not run: it would add a call to 0x3BB9C0, so
         // its absence shows that mode 9 is tested before the state. The tail call gets the mode
         // block in a0 and still has R1 in a1.
         ram(kModeBlock)[0] = 9;
         wr16(kChain, 0);
         wr32(kState, 1);
       },
       {{kModeNine, kModeBlock, kR1}}},
      {"gp-0x7434 skips the handler, not the chain",
       [] {
         // State 1 calls 0x3BB9C0 without further conditions, which makes a handler that was not
         // skipped visible in the call list.
         wr16(kSkip, 1);
         wr32(kState, 1);
       },
       closing},
      {"ModeBlock +0x11 skips the handler, not the chain",
       [] {
         ram(kModeBlock)[0x11] = 1;
         wr32(kState, 1);
       },
       closing},
      {"a state above 5: the chain only", [] { wr32(kState, 6); }, closing},
      {"a negative state: the chain only", [] { wr32(kState, 0xFFFFFFFFu); }, closing},
      {"state 5: the chain only", [] { wr32(kState, 5); }, closing},
      {"the chain off", [] {
         // State 5 adds no calls of its own, so with the chain off the expected list is empty.
         wr16(kChain, 0);
         wr32(kState, 5);
       }, {}},
      {"0x39C778 answering ends the chain",
       [] {
         wr32(kState, 5);
         // An answer other than 0 stops the chain right after this callee. The next case does the
         // same one step later, which fixes the order of the two queries.
         harness::script(kBusy, {.v0 = 1});
       },
       {{kBusy}}},
      {"0x35A5D0 answering ends the chain",
       [] {
         wr32(kState, 5);
         harness::script(kBusy2, {.v0 = 1});
       },
       {{kBusy}, {kBusy2}}},
      {"ModeBlock +0x04 adds 0x3BBE78",
       [] {
         wr32(kState, 5);
         // The extra call sits between the two queries and the two closing calls, so it is reached
         // just when both queries answered 0.
         ram(kModeBlock)[4] = 1;
       },
       {{kBusy}, {kBusy2}, {kOption}, {kClose1}, {kClose2}}},
      {"state 0 on its first pass: nothing", [] { wr32(kState, 0); }, closing},
      {"state 0 past its first pass: the item of the count",
       [] {
         wr32(kState, 0);
         // With t left at 0 the late item starts at pass 46. A count of 1000 is beyond that and
         // matches none of the counts 1, 40 and 90 at which a cue is due, so the item is the
         // single call of the handler.
         wr32(kN, 1000);
       },
       then({{kItem, 0x5004A0}}, closing)},
      {"state 1", [] { wr32(kState, 1); }, then({{kStateOne}}, closing)},
      {"state 2, no flag bit, the mask set",
       [] {
         wr32(kState, 2);
         // kCount stays 0, so no code is sent. With flag bit 0 clear and a nonzero mask, 0x3C2D48
         // is left out as well.
         wr32(kMask, 1);
       },
       then({{kItem, 0x5004F0}}, closing)},
      {"state 2, flag bit 0, the mask empty, first pass",
       [] {
         wr32(kState, 2);
         wr16(kFlags, 1);
         // The code goes out at count 1 only, after the item and after the call for both records.
         wr32(kCount, 1);
       },
       then({{kItem, 0x5004B0}, {kBoth, kR0, kR1}, {kCode, 0x1054, 0}}, closing)},
      {"state 3 without flag bit 0", [] { wr32(kState, 3); }, closing},
      {"state 3 with it",
       [] {
         wr32(kState, 3);
         wr16(kFlags, 1);
       },
       then({{kBoth, kR0, kR1}}, closing)},
      {"state 4, equal values, no follow-up (gp-0x71F0 set, +0x1F and the mask 0)",
       [] {
         wr32(kState, 4);
         // Count 1 would send a code if the follow-up ran, so the lone item proves that it did
         // not. The records are cleared, so their +0xB4 values are equal and the tie item is
         // chosen.
         wr32(kCount, 1);
       },
       then({{kItem, 0x500500}}, closing)},
      {"state 4 with flag bit 0 and gp-0x71F0 = 0: the follow-up's first pass",
       [] {
         wr32(kState, 4);
         wr16(kFlags, 1);
         // Clearing this word alone is enough to start the follow-up. Flag bit 0 is independent of
         // it and accounts for the 0x3C2D48 call.
         wr32(kLate, 0);
         wr32(kCount, 1);
       },
       then({{kItem, 0x500500}, {kBoth, kR0, kR1}, {kCode, 0x1000}, {kRecord, kR0}, {kRecord, kR1}}, closing)},
      {"state 4, the follow-up by ModeBlock +0x1F at count 6: nothing from it",
       [] {
         wr32(kState, 4);
         ram(kModeBlock)[0x1F] = 1;
         // The follow-up is entered but its record calls stop after count 5, so count 6 gives the
         // same list as no follow-up. The next case stands on the other side of that edge: at
         // count 5 the records are still called, without a code.
         wr32(kCount, 6);
       },
       then({{kItem, 0x500500}}, closing)},
      {"state 4, the follow-up by the mask",
       [] {
         wr32(kState, 4);
         wr32(kMask, 2);
         wr32(kCount, 5);
       },
       then({{kItem, 0x500500}, {kRecord, kR0}, {kRecord, kR1}}, closing)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(kCompanion, k.set);
    expect_calls(o, k.calls, 0x3C4000);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The listed registers may change; the check fails if the routine leaves another one altered,
    // such as a saved register it did not restore.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, sp, gp, ra}));
  }
}

TEST_F(Companion, ChargesOfModeNineAndOfAnIdlePass) {
  // Mode 9 leaves before the state is looked at, which is why it costs less than the idle pass
  // below.
  EXPECT_EQ(run(kCompanion, [] { ram(kModeBlock)[0] = 9; }).cycles, 18u);
  EXPECT_EQ(run(kCompanion,
                [] {
                  wr32(kState, 5);
                  // With state 5 and the chain off there is no callee, so the 33 cycles belong to
                  // the routine's own path.
                  wr16(kChain, 0);
                })
                .cycles,
            33u);
}

// A table word that names no entry of the unit leaves through the dispatcher.
TEST_F(Companion, AHandlerWordWithoutAnEntryIsAMiss) {
  // The table word must be replaced after base_fixture, which writes the proper handlers. Offset
  // 12 is entry 3, matching state 3, and 0x36EB7C lies one instruction past that state's real
  // handler at 0x36EB78.
  const harness::Setup s{.init = from_marked([](EeContext& c) {
                           pair_registers(c);
                           base_fixture();
                           wr32(kState, 3);
                           wr32(kTable + 12, 0x36EB7C);
                         })};
  EXPECT_TRUE(halts_missing(kCompanion, s, 0x36EB7C));
}

// ---- state 0's helpers -------------------------------------------------------------------------

TEST_F(Companion, TheCuesOfStateZeroAtTheirCounts) {
  // Cue 1 is due at n = 61 for t = 1 and at n = 1 otherwise; cue 2 at 100 or 40; cue 3 at 150 or
  // 90. Cue 1 sends 0x105C when t is not below the limit and both bytes are 0, else 0x105A. Cue 2
  // speaks in just the opposite case, with code word t - 1, except that t = 9 in modes 5 and 6
  // gives 0x1050.
  const struct {
    const char* what;
    i32 t, n;
    i16 limit;
    i8 b0, b1;
    u8 mode;
    std::vector<u32> codes;
    bool moves_n;  // each call sets n to 40
  } cases[] = {
      {"t = 1, cue 1 at 61 to a tie", 1, 61, 1, 0, 0, 0, {0x105C}, false},
      {"t = 1, n = 1 is no cue", 1, 1, 1, 0, 0, 0, {}, false},
      {"t = 2, cue 1 at 1 to a tie", 2, 1, 2, 0, 0, 0, {0x105C}, false},
      {"cue 1 below the limit", 2, 1, 3, 0, 0, 0, {0x105A}, false},
      {"cue 1 with R0's byte", 2, 1, 2, 1, 0, 0, {0x105A}, false},
      {"cue 1 with R1's byte", 2, 1, 2, 0, -1, 0, {0x105A}, false},
      {"cue 2 below the limit: the code of t", 2, 40, 3, 0, 0, 0, {kCodeWords[1]}, false},
      {"cue 2 at the limit without bytes: no call", 2, 40, 2, 0, 0, 0, {}, false},
      {"cue 2 with a byte", 4, 40, 2, 0, 1, 0, {kCodeWords[3]}, false},
      {"cue 2, t = 1 at 100", 1, 100, 2, 0, 0, 0, {kCodeWords[0]}, false},
      {"cue 2, t = 1 at 40 is none", 1, 40, 2, 0, 0, 0, {}, false},
      {"cue 2, t = 9 in mode 5", 9, 40, 10, 0, 0, 5, {0x1050}, false},
      {"cue 2, t = 9 in mode 6", 9, 40, 10, 0, 0, 6, {0x1050}, false},
      {"cue 2, t = 9 in mode 7", 9, 40, 10, 0, 0, 7, {kCodeWords[8]}, false},
      {"cue 2, t = 8 in mode 5", 8, 40, 10, 0, 0, 5, {kCodeWords[7]}, false},
      {"cue 3, t = 1 at 150", 1, 150, 1, 0, 0, 0, {0x105B}, false},
      {"cue 3 at 90", 3, 90, 1, 0, 0, 0, {0x105B}, false},
      {"cue 3, t = 3 at 150 is none", 3, 150, 1, 0, 0, 0, {}, false},
      {"n read again after cue 1's call", 2, 1, 3, 0, 0, 0, {0x105A, kCodeWords[1]}, true},
      {"cue 1, ties with the top bit are below t", 2, 1, -32768, 0, 0, 0, {0x105C}, false},
      {"cue 1, t below zero is below the ties", -1, 1, 2, 0, 0, 0, {0x105A}, false},
      {"cue 2, ties with the top bit are below t", 2, 40, -32768, 0, 0, 0, {}, false},
      {"cue 2 with R0's byte", 4, 40, 2, -1, 0, 0, {kCodeWords[3]}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(kCues, [&k] {
      // These are the little-endian bytes of the word 40. They are static because the script is
      // used during the run, after this lambda has returned.
      static const std::vector<u8> forty = {40, 0, 0, 0};
      // With t = 2 the run starts at n = 1, so cue 1 fires and its call moves n to 40, where cue 2
      // is due. A routine that kept the old n in a register would send one code instead of two.
      if (k.moves_n) harness::script(kCode, {.writes = {{ram(kN), forty}}});
      wr32(kT1, static_cast<u32>(k.t));
      wr32(kN, static_cast<u32>(k.n));
      // The limit is stored as 16 bits and read as signed: -32768 counts as below t = 2, whereas
      // an unsigned reading of 32768 would put t below the limit and give 0x105A.
      wr16(kLimit, static_cast<u16>(k.limit));
      ram(kR0 + 0x402)[0] = static_cast<u8>(k.b0);
      ram(kR1 + 0x402)[0] = static_cast<u8>(k.b1);
      ram(kModeBlock)[0] = k.mode;
    });
    std::vector<Call> want;
    // Each code goes out with a1 = 0, in the order of the cues.
    for (const u32 code : k.codes) want.push_back({kCode, code, 0});
    expect_calls(o, want);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, gp, ra}));
  }
}

// For t = 1 the early item shows from n = 66 to 104 and the late one from 106; for other t the
// same windows lie 60 passes earlier, 6 to 44 and from 46. Passes 105 and 45 fall between them and
// show nothing. In the early window, limit 1 with both bytes 0 gives 0x500470, while limit 2 or a
// nonzero byte gives 0x500488. INT32_MIN catches a window test that subtracts first and wraps to a
// large positive number.
TEST_F(Companion, StateZeroItemsByTheCount) {
  const struct {
    i32 t, n;
    u16 limit;
    u8 b0, b1;
    u32 item;  // 0: no call
  } cases[] = {
      {1, 65, 1, 0, 0, 0},         {1, 66, 1, 0, 0, 0x500470}, {1, 104, 1, 0, 0, 0x500470},
      {1, 105, 1, 0, 0, 0},        {1, 106, 1, 0, 0, 0x5004A0}, {1, 400, 1, 0, 0, 0x5004A0},
      {2, 5, 1, 0, 0, 0},          {2, 6, 1, 0, 0, 0x500470},  {2, 44, 1, 0, 0, 0x500470},
      {2, 45, 1, 0, 0, 0},         {2, 46, 1, 0, 0, 0x5004A0}, {2, -1, 1, 0, 0, 0},
      {2, 6, 2, 0, 0, 0x500488},   {3, 20, 1, 1, 0, 0x500488}, {3, 20, 1, 0, 0xFF, 0x500488},
      {1, INT32_MIN, 1, 0, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "t " << k.t << " n " << k.n << " limit " << k.limit);
    const harness::Outcome o = run(kStateZero, [&k] {
      wr32(kT1, static_cast<u32>(k.t));
      wr32(kN, static_cast<u32>(k.n));
      wr16(kLimit, k.limit);
      ram(kR0 + 0x402)[0] = k.b0;
      ram(kR1 + 0x402)[0] = k.b1;
    });
    if (k.item == 0) {
      expect_calls(o, {});
      continue;
    }
    const u64 a1 = k.item == 0x500470 ? 0x74 : k.item == 0x500488 ? 0xA5 : 0xC0;
    // 0x500488 is the item that gets t itself, sign-extended, in t1. For the other two the
    // register is left unchecked.
    const u64 t1 = k.item == 0x500488 ? sx(static_cast<u32>(k.t)) : kAny;
    expect_calls(o, {{kItem, k.item, a1, 0xDC, 0xA, 2, t1}}, 0x3C4000);
    EXPECT_EQ(o.calls[0].depth, 0u);  // a tail call at the routine's own depth
  }
  // t = 1 at n = 105 is the gap between the windows, so the charge contains no call.
  EXPECT_EQ(run(kStateZero, [] {
              wr32(kT1, 1);
              wr32(kN, 105);
            }).cycles, 12u);
}

// ---- state 2's helpers -------------------------------------------------------------------------

TEST_F(Companion, StateTwoItemAndCodeByTheFirstFlagBit) {
  // The flag bits have a fixed priority: bit 0, then bit 3, then bit 2. So 0xC acts like 0x8 and
  // 0x14 like 0x4. Bit 4 alone keeps the default item 0x5004F0 and changes just the code, from
  // 0x1059 to 0x1057; bit 1 has no effect.
  const struct {
    u16 flags;
    u32 item, a1;
    u64 t0, t1;
    u32 code;
  } cases[] = {
      {0x0, 0x5004F0, 0xF5, 0xC, 0xC, 0x1059},    {0x1, 0x5004B0, 0xBC, 0xC, kAny, 0x1054},
      {0xF, 0x5004B0, 0xBC, 0xC, kAny, 0x1054},   {0x8, 0x5004C0, 0xAA, 0xB, kAny, 0x1058},
      {0xC, 0x5004C0, 0xAA, 0xB, kAny, 0x1058},   {0x4, 0x5004D8, 0x72, 0xC, kAny, 0x1000},
      {0x14, 0x5004D8, 0x72, 0xC, kAny, 0x1000},  {0x10, 0x5004F0, 0xF5, 0xC, 0xC, 0x1057},
      {0x2, 0x5004F0, 0xF5, 0xC, 0xC, 0x1059},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.flags);
    const auto flags = [&k] {
      wr16(kFlags, k.flags);
      // The code helper speaks at count 1 only. Both helpers run from the same setup, so that item
      // and code are checked against the same flags.
      wr32(kCount, 1);
    };
    expect_calls(run(kTwoItem, flags), {{kItem, k.item, k.a1, 0xDC, 0xA, k.t0, k.t1}}, 0x3C4000);
    expect_calls(run(kTwoCode, flags), {{kCode, k.code, 0}});
  }
  // Counts on either side of 1 must send nothing and leave early at the same cost.
  for (const u32 count : {0u, 2u}) {
    const harness::Outcome o = run(kTwoCode, [count] {
      wr16(kFlags, 1);
      wr32(kCount, count);
    });
    expect_calls(o, {});
    EXPECT_EQ(o.cycles, 6u);
  }
}

// ---- state 4's helpers -------------------------------------------------------------------------

TEST_F(Companion, StateFourCodeAndTheRecordCalls) {
  // At count 1, equal values send 0x1000. Otherwise w is the record with the larger signed +0xB4,
  // and bit w of H chooses 0x1052 when set or 0x1053 when clear. With R0 = -7, R1 = 5 and H = 2, w
  // is 1 and bit 1 is set, giving 0x1052; an unsigned comparison would pick R0 and give 0x1053.
  // The record calls go by the count alone, up to 5.
  const struct {
    const char* what;
    u32 count;
    i16 b0, b1;  // the records' +0xB4
    u16 h;
    std::vector<u32> codes;
    bool records;
  } cases[] = {
      {"first pass, equal values", 1, 5, 5, 0, {0x1000}, true},
      {"first pass, H = 3", 1, 7, 5, 3, {0x1052}, true},
      {"first pass, R0 larger, H bit 0", 1, 7, 5, 1, {0x1052}, true},
      {"first pass, R0 larger, H bit 1", 1, 7, 5, 2, {0x1053}, true},
      {"first pass, R1 larger, H bit 1", 1, -7, 5, 2, {0x1052}, true},
      {"first pass, R1 larger, H bit 0", 1, 5, 7, 1, {0x1053}, true},
      {"count 0", 0, 5, 7, 1, {}, true},
      {"count 5", 5, 5, 7, 1, {}, true},
      {"count 6", 6, 5, 7, 1, {}, false},
      {"a negative count, taken unsigned", 0xFFFFFFFFu, 5, 7, 1, {}, false},
      {"first pass, R1 below zero, H bit 1", 1, 5, -7, 2, {0x1053}, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(kFourCode, [&k] {
      wr32(kCount, k.count);
      wr16(kR0 + 0xB4, static_cast<u16>(k.b0));
      wr16(kR1 + 0xB4, static_cast<u16>(k.b1));
      wr16(kH, k.h);
      // Both halfwords have the top bit set, so the record calls must show them sign-extended in
      // a1: 0xFFFE becomes -2.
      wr16(kR0 + 0x1E, 0xFFFE);
      wr16(kR1 + 0x1E, 0x8123);
    });
    std::vector<Call> want;
    for (const u32 code : k.codes) want.push_back({kCode, code, 0});
    if (k.records) {
      want.push_back({kRecord, kR0, sx(0xFFFFFFFEu)});
      want.push_back({kRecord, kR1, sx(0xFFFF8123u)});
    }
    expect_calls(o, want);
    if (k.records) {
      // R1's call is made one level higher than R0's, because the routine has already given up its
      // frame and jumps to the callee.
      EXPECT_EQ(o.calls.back().depth, o.calls[o.calls.size() - 2].depth - 1);
    }  // the tail call
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
  }
}

// Equal values give the tie item. Otherwise w is the larger signed value: if bit w of H is set the
// lead item shows, if not the other item shows while the score is below 10. H = 3 first calls
// 0x35C710, and the loop follows the lead item when +0x1F is nonzero and the mode is neither 3 nor
// 9.
TEST_F(Companion, StateFourItemsByTheValuesAndH) {
  constexpr u64 kResult = 0x30;  // 0x3C6C60's answer: X[0] = 0xE4 - 0x30
  // The lists are the target, a0 to a3, then t0 onward. Trailing arguments that a case leaves out
  // are not stated as expectations.
  const Call tie{kItem, 0x500500, 0xE8, 0xDC, 0xA, 0xC};
  const Call lead{kItem, 0x500520, 0x9D, 0x168, 0xA, 2};
  const Call behind{kItem, 0x500558, 0x98, 0x168, 0xA, 0xC};
  // The loop's calls: I[k] from w or o, moved by 2 by record k's own byte.
  auto score = [](u32 o0) { return Call{kItem, 0x500538, 10, 5, kTWords[o0]}; };
  // The index into kTWords starts as w for the first line and as the other record for the second.
  // With w = 1 and record 0's byte at 1, the first index becomes 1 + 2 = 3 and the word is 0x44.
  auto line = [](u32 v, u64 x, u32 o) { return Call{kItem, 0x500548, 10, 5, kPWords[v], x, 0x82, kTWords[o]}; };
  const struct {
    const char* what;
    i16 v0, v1;  // +0xB4
    u16 h;
    i16 score;   // gp-0x74CE
    u8 mode, byte1f;
    i8 k0, k1;   // +0x402 of R0 and R1
    std::vector<Call> calls;
  } cases[] = {
      {"equal values", 3, 3, 3, 0, 8, 1, 0, 0, {tie}},
      {"R0 larger, H bit 0 (w = 0)", 7, 3, 1, 0, 0, 0, 0, 0, {lead}},
      {"R0 larger, H bit 1: the score below 10", 7, 3, 2, 9, 0, 0, 0, 0, {behind}},
      {"R0 larger, H bit 1: a negative score", 7, 3, 2, -5, 0, 0, 0, 0, {behind}},
      {"R0 larger, H bit 1: the score at 10", 7, 3, 2, 10, 0, 0, 0, 0, {}},
      {"R1 larger, H bit 1 (w = 1)", 3, 7, 2, 10, 0, 0, 0, 0, {lead}},
      {"R1 below zero, H bit 0: R0 leads", 3, -7, 1, 0, 0, 0, 0, 0, {lead}},
      {"R0 below zero, H bit 0: R1 leads, bit 1 clear", -7, 3, 1, 0, 0, 0, 0, 0, {behind}},
      {"H = 3 with +0x1F clear", 3, 7, 3, 0, 8, 0, 0, 0, {{kFace, sx(0xFFFF8001u)}, lead}},
      {"H = 3 in mode 3", 3, 7, 3, 0, 3, 1, 0, 0, {{kFace}, lead}},
      {"H = 3 in mode 9", 3, 7, 3, 0, 9, 1, 0, 0, {{kFace}, lead}},
      {"H = 3, w = 1, the loop", 3, 7, 3, 0, 8, 1, 0, 0,
       {{kFace, sx(0xFFFF8001u)}, lead, score(1), line(1, 0xE4 - kResult, 1), line(0, 0x19C, 0)}},
      {"H = 3, w = 0, in mode 0", 7, 3, 3, 0, 0, 1, 0, 0,
       {{kFace, 0x7FFF}, lead, score(0), line(0, 0xE4 - kResult, 0), line(1, 0x19C, 1)}},
      {"record 0's own byte moves I[0] (w = 1): T[3] and T[0]", 3, 7, 3, 0, 8, 1, 1, 0,
       {{kFace}, lead, score(3), line(1, 0xE4 - kResult, 3), line(0, 0x19C, 0)}},
      {"record 1's own byte moves I[1] (w = 1): T[1] and T[2]", 3, 7, 3, 0, 8, 1, 0, 1,
       {{kFace}, lead, score(1), line(1, 0xE4 - kResult, 1), line(0, 0x19C, 2)}},
      {"a byte other than 1 moves nothing", 3, 7, 3, 0, 8, 1, 2, -1,
       {{kFace}, lead, score(1), line(1, 0xE4 - kResult, 1), line(0, 0x19C, 0)}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(kFourItems, [&k] {
      // The first line's x depends on this answer: 0xE4 - 0x30 = 0xB4. The second line stands at
      // 0x19C whatever the answer is.
      harness::script(kItem, {.v0 = kResult});
      wr16(kR0 + 0xB4, static_cast<u16>(k.v0));
      wr16(kR1 + 0xB4, static_cast<u16>(k.v1));
      wr16(kR0 + 0x26, 0x7FFF);
      // R1's halfword is negative and R0's is the largest positive one, so the argument of
      // 0x35C710 shows both which record leads and that the value is sign-extended.
      wr16(kR1 + 0x26, 0x8001);
      wr16(kH, k.h);
      // The score is signed, so -5 counts as below 10 and the item still shows.
      wr16(kScore, static_cast<u16>(k.score));
      ram(kModeBlock)[0] = k.mode;
      ram(kModeBlock)[0x1F] = k.byte1f;
      ram(kR0 + 0x402)[0] = static_cast<u8>(k.k0);
      ram(kR1 + 0x402)[0] = static_cast<u8>(k.k1);
    });
    expect_calls(o, k.calls, 0x3C4000);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, sp, gp, ra}));
  }
}

// ---- the sweep and the unit's other entries ----------------------------------------------------

TEST_F(Companion, TheEntrySweepEndsFromEveryEntry) {
  // Entering routines in the middle can print diagnostics, which are captured here to keep the
  // test output readable.
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         t_regs().clear();
                         base_fixture();
                         std::memset(ram(kSp), 0, 0x100);
                         // An entry in the middle of a routine skips the prologue that would have
                         // saved ra. The return address 0x1000 is therefore placed at each offset
                         // from which an epilogue may load it.
                         for (const u32 at : {0x00u, 0x10u, 0x30u, 0xF0u}) wr64(kSp + at, 0x1000);  // ra in the frames
                         pair_registers(c);
                         // The saved registers also need values that the skipped prologues would
                         // have set: record addresses in s0, s1 and s4, and a loop index of 0 in
                         // s3.
                         c.gpr[s0].lo = kR0;
                         c.gpr[s1].lo = kR1;
                         c.gpr[s2].lo = 0x440000;
                         c.gpr[s3].lo = 0;
                         c.gpr[s4].lo = kR0;
                         c.gpr[s7].lo = 0x880000;
                         c.gpr[fp].lo = kSp;
                       },
                   .max_dispatches = 1000,
                   .frame = 0x100};
  const std::vector<u32> mine = harness::entries_in<M>({{kCompanion, kFamilyEnd}});
  // The list is one longer than the number of entries counted here. The fixed 41 makes sure that
  // the sweep does not pass with entries missing.
  EXPECT_EQ(mine.size() - 1, 41u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<M>(mine, s)));
}

}  // namespace
