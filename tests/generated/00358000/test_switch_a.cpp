// The handlers of kind switch A and the state-step routines of unit 0x358000
// (with the harness probes): set_state_24, state_reset_step,
// kind_a_handler_0 to _7 and cue_select. Every other unit is a recording
// stub whose answers are scripted; the control record's bytes, the slot 0
// enable flag and the cue table at 0x4FB9C0 are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/store_order.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/00358000/written.h"
#include "tests/generated/common/tables_run.h"

namespace {

using namespace unit_test;
using namespace u13_358000;
using u13_tables::kGp;
using u13_tables::kSp;

constexpr u32 kSetState24 = 0x358A30, kResetStep = 0x358A38, kCueSelect = 0x358F80;
constexpr u32 kHandler0 = 0x358B08, kHandler1 = 0x358B40, kHandler3 = 0x358ED0, kHandler4 = 0x358ED8;
constexpr u32 kHandler5 = 0x358F20, kHandler6 = 0x358F40, kHandler7 = 0x358F60;
constexpr u32 kSlotPick = 0x3C02D8, kSlotResult = 0x3C1240, kSlotBytes = 0x3AE3E0;
constexpr u32 kReset1 = 0x3753D0, kReset2 = 0x375190, kQueue43 = 0x39A140, kResetFlag = 0x3AE670;
constexpr u32 kCue = 0x39A0C0, kKindCue = 0x3BFCF8, kKindCueFlag = 0x3BFEC0, kCueSound = 0x3F1878;
constexpr u32 kRand = 0x40FBD0;
constexpr u32 kP = control::kAddress, kEarly = kP + control::early.off;
constexpr u32 kSlot0Enable = kGp - 0x7440, kRecentKeys = 0x5F72A0, kCueTable = 0x4FB9C0;
constexpr u32 kState = kGp - 0x74CE, kFlag = kGp - 0x743C, kFlagWord = kGp - 0x7210, kTimer = kGp - 0x6BE0;
constexpr u32 kHalf746E = kGp - 0x746E, kHalf7470 = kGp - 0x7470;
// The same byte, at offset 0x127, in two blocks that lie 0xB8A0 bytes apart.
constexpr u32 kSlotByte0 = 0x879640 + 0x127, kSlotByte1 = 0x884EE0 + 0x127;

// Every unit registered: the calls that unwind at depth 192 resume through
// the dispatcher, which must find the stubs.
class SwitchA : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};


// ---- the switch A handlers ---------------------------------------------------------------------

struct Handler {
  const char* what;
  u32 start;
  // The handlers that call both 0x3C02D8 and 0x3C1240 cost 3 cycles more on the work path, for
  // example 8 against 11. Handlers 5 and 7 reach just one of the two and cost the same either way.
  u64 early_cycles, work_cycles;  // with P+0x0F non-zero, and with it 0
  // Call targets in the order they must happen. The work list is never empty, which the test
  // relies on when it takes its last element.
  std::vector<u32> early_calls, work_calls;
  // Set for the handler that fills the eight key halfwords with 0xFFFF, which it does on both
  // paths. The others must leave the keys as they were.
  bool fills_keys;
};

const Handler kHandlers[] = {
    {"kind_a_handler_0", kHandler0, 8, 11, {}, {kSlotPick, kSlotResult}, false},
    {"kind_a_handler_1", kHandler1, 10, 13, {}, {kSlotPick, kSlotResult}, false},
    {"kind_a_handler_3", kHandler3, 10, 13, {}, {kSlotPick, kSlotResult}, false},
    {"kind_a_handler_4", kHandler4, 75, 78, {}, {kSlotPick, kSlotResult}, true},
    {"kind_a_handler_5", kHandler5, 5, 5, {}, {kSlotResult}, false},
    {"kind_a_handler_6", kHandler6, 16, 19, {kSlotBytes}, {kSlotPick, kSlotResult, kSlotBytes}, false},
    {"kind_a_handler_7", kHandler7, 6, 6, {}, {kSlotPick}, false},
};

// The scripted answers repeat the low digits of the routine's own address, such as 0x2D8 for
// 0x3C02D8. The final v0 then shows which routine ran last.
void script_slot_routines() {
  harness::script(kSlotPick, {.v0 = 0x2D8, .f0 = 0, .writes = {}});
  harness::script(kSlotResult, {.v0 = 0x1240, .f0 = 0, .writes = {}});
  harness::script(kSlotBytes, {.v0 = 0x3E0, .f0 = 0, .writes = {}});
}

Spans key_writes() { return {{kRecentKeys, 16}}; }

TEST_F(SwitchA, HandlersReturnTheEarlyByteAtOnce) {
  script_slot_routines();
  for (const Handler& h : kHandlers)
    for (const u8 early : {u8{1}, u8{0x80}, u8{0xFF}}) {
      SCOPED_TRACE(testing::Message() << h.what << ", byte " << int{early});
      const harness::Outcome o = u13_tables::run_marked(
          h.start,
          [&](EeContext& c) {
            ram(kEarly)[0] = early;
            // Keys that are not touched read back as 0x1111, which cannot be mistaken for the
            // 0xFFFF fill.
            std::memset(ram(kRecentKeys), 0x11, 16);
            c.gpr[a0].lo = kP;
          },
          key_writes());
      EXPECT_EQ(unit_test::call_targets(o), h.early_calls);
      EXPECT_EQ(o.cycles, h.early_cycles);
      // kind_a_handler_4 goes on to the keys, kind_a_handler_6 ends in 0x3AE3E0.
      const u64 want = h.fills_keys ? 0 : h.start == kHandler6 ? 0x3E0 : early;
      EXPECT_EQ(o.ctx.gpr[v0].lo, want);
      for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd16(kRecentKeys + 2 * i), h.fills_keys ? 0xFFFFu : 0x1111u) << i;
      // On the early path handler 6 makes a single call, so its argument is found at index 0.
      if (h.start == kHandler6) {
        EXPECT_EQ(o.calls[0].a[0], 1u);
      }
    }
}

TEST_F(SwitchA, HandlersWithNoEarlyByteHandOver) {
  script_slot_routines();
  for (const Handler& h : kHandlers)
    for (const u16 enable : {u16{0}, u16{1}, u16{0x8000}}) {
      SCOPED_TRACE(testing::Message() << h.what << ", slot 0 enable " << enable);
      const harness::Outcome o = u13_tables::run_marked(
          h.start,
          [&](EeContext& c) {
            ram(kEarly)[0] = 0;
            wr16(kSlot0Enable, enable);
            std::memset(ram(kRecentKeys), 0x11, 16);
            c.gpr[a0].lo = kP;
          },
          key_writes());
      ASSERT_EQ(unit_test::call_targets(o), h.work_calls);
      EXPECT_EQ(o.cycles, h.work_cycles);
      // The argument is the inverse of the enable flag: slot 0 is picked when the halfword is
      // non-zero, and slot 1 when it is 0.
      const u64 pick = enable == 0 ? 1 : 0;  // a0 of 0x3C02D8
      for (const harness::StubCall& k : o.calls) {
        if (k.target == kSlotPick) {
          EXPECT_EQ(k.a[0], pick);
        }
        if (k.target == kSlotResult) {
          // Reached by a jump: with a0 as 0x3C02D8 left it, or P for kind_a_handler_5.
          EXPECT_EQ(k.a[0], h.start == kHandler5 ? kP : pick);
        }
        if (k.target == kSlotBytes) {
          EXPECT_EQ(k.a[0], 1u);
        }
      }
      // v0 as the last routine reached left it (kind_a_handler_4's loop ends with 0).
      const u32 last = h.work_calls.back();
      // Handler 4 is decided first because its key loop runs after the calls and overwrites v0.
      // For the others the last routine called settles the value.
      const u64 want = h.fills_keys ? 0 : last == kSlotResult ? 0x1240 : last == kSlotBytes ? 0x3E0 : 0x2D8;
      EXPECT_EQ(o.ctx.gpr[v0].lo, want);
      for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd16(kRecentKeys + 2 * i), h.fills_keys ? 0xFFFFu : 0x1111u) << i;
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    }
}

// ---- set_state_24 and state_reset_step -------------------------------------------------------

Spans state_writes() { return {{kState, 2}, {kFlag, 2}, {kFlagWord, 4}, {kTimer, 4}}; }

TEST_F(SwitchA, SetState24LeavesTheFlagAlone) {
  const harness::Outcome o = u13_tables::run_marked(
      kSetState24,
      [](EeContext&) {
        wr16(kState, 3);
        // A value other than 0 or 1, so that both a clear and a set of the flag would show. The
        // state 24 is the one case in which set_state does not store it.
        wr16(kFlag, 0xBEEF);
        wr32(kTimer, 9);
      },
      state_writes());
  EXPECT_EQ(rd16(kState), 24u);
  EXPECT_EQ(rd16(kFlag), 0xBEEFu);
  EXPECT_EQ(rd32(kFlagWord), 1u);
  EXPECT_EQ(rd32(kTimer), 0u);
  EXPECT_EQ(o.ctx.gpr[a0].lo, 24u);
  EXPECT_EQ(o.cycles, 2u + 7u);  // the jump, then set_state for 24
}

TEST_F(SwitchA, ResetStepClearsTheStateWordEitherWay) {
  // 0x100 is non-zero with a zero low byte, so the answer has to be tested as more than a byte.
  for (const u64 flag : {u64{0}, u64{1}, u64{0x100}}) {
    SCOPED_TRACE(flag);
    harness::script(kResetFlag, {.v0 = flag, .f0 = 0, .writes = {}});
    const harness::Outcome o = u13_tables::run_marked(
        kResetStep,
        [](EeContext&) {
          wr16(kState, 24);
          wr16(kHalf746E, 0x1234);
          wr16(kHalf7470, 0x5678);
          ram(kSlotByte0)[0] = 0x77;
          ram(kSlotByte1)[0] = 0x66;
        },
        {{kState, 2}, {kHalf746E, 2}, {kHalf7470, 2}, {kSlotByte0, 1}, {kSlotByte1, 1}});
    // The three reset and queue calls come before the question to 0x3AE670, and the list is the
    // same whatever that routine answers.
    EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kReset1, kReset2, kQueue43, kResetFlag}));
    EXPECT_EQ(rd16(kState), 0u);
    EXPECT_EQ(rd16(kHalf746E), 0u);
    EXPECT_EQ(rd16(kHalf7470), 0u);
    // The two slot bytes are cleared only on a non-zero answer. Otherwise they keep their
    // different marks, 0x77 and 0x66.
    EXPECT_EQ(ram(kSlotByte0)[0], flag ? 0u : 0x77u);
    EXPECT_EQ(ram(kSlotByte1)[0], flag ? 0u : 0x66u);
    std::vector<u32> want = {kHalf746E, kHalf7470, kState};
    // When the slot bytes are cleared, their stores come first. The state word is the last store
    // on both paths.
    if (flag) want.insert(want.begin(), {kSlotByte0, kSlotByte1});
    EXPECT_EQ(store_order::addresses(o, kSp), want);
    EXPECT_EQ(o.cycles, flag ? 22u : 18u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- cue_select ------------------------------------------------------------------------------

void place_cue_table() {
  // Entries differ by index, so the value passed on shows which one was read: index 5 holds 0x10F
  // and index 25 holds 0x14B.
  for (u32 i = 0; i < 26; ++i) wr16(kCueTable + 2 * i, static_cast<u16>(0x100 + 3 * i));
  wr16(kCueTable + 2 * 7, 0xFFF0);  // a negative entry, passed sign-extended
}

TEST_F(SwitchA, CueSelectByTheTable) {
  // An n of 26 or more falls back to entry 0. The largest n that selects its own entry is 25, the
  // last of the 26 that are placed.
  const struct {
    const char* what;
    u64 n;
    u32 index;
  } cases[] = {{"n = 0", 0, 0}, {"n = 5", 5, 5}, {"n = 25", 25, 25}, {"n = 26 is not below 26", 26, 0},
               {"n = 30", 30, 0}, {"a negative entry", 7, 7}, {"n taken from the low word (ADDU)", 0x100000003ull, 3}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = u13_tables::run_marked(kCueSelect, [&](EeContext& c) {
      place_cue_table();
      // A kind other than 8 takes the plain table path, where the one call is to 0x39A0C0.
      ram(kP)[0] = 3;
      c.gpr[a0].lo = k.n;
    });
    // An assertion that stops the case, because the next line indexes the first call and would
    // read past the end if there were none.
    ASSERT_EQ(unit_test::call_targets(o), std::vector<u32>{kCue});
    EXPECT_EQ(o.calls[0].a[0], sx(static_cast<u32>(static_cast<i16>(rd16(kCueTable + 2 * k.index)))));
    EXPECT_EQ(o.ctx.gpr[a1].lo, k.index);
    EXPECT_EQ(o.cycles, 21u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, t0, gp, sp, ra}));
  }
}

TEST_F(SwitchA, CueSelectWithANegativeNJumpsToTheQueueRoutine) {
  for (const u64 n : {sx(0xFFFFFFFFu), sx(0x80000000u)}) {
    const harness::Outcome o = u13_tables::run_marked(kCueSelect, [&](EeContext& c) {
      place_cue_table();
      // Kind 8 is placed on purpose: the sign of n is decided before the kind, so none of the kind
      // 8 calls may appear.
      ram(kP)[0] = 8;
      c.gpr[a0].lo = n;
    });
    EXPECT_EQ(unit_test::call_targets(o), std::vector<u32>{kQueue43});
    EXPECT_EQ(o.ctx.gpr[a1].lo, n);
    EXPECT_EQ(o.cycles, 9u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(SwitchA, CueSelectForKind8) {
  const struct {
    const char* what;
    u64 n;
    u64 flag;  // 0x3BFEC0's answer
    u32 random;
    // With the flag clear the cue lies between 9 and 22, as the remainder runs from 0 to 13. For
    // 0x7FFFFFFF the remainder is 1, so the cue is 10.
    u32 cue;
    u64 cycles;
  } cases[] = {
      {"the flag set: cue 12", 4, 1, 0, 12, 28},
      {"the flag clear: 9 + r rem 14", 4, 0, 0, 9, 35},
      {"the largest remainder", 4, 0, 13, 22, 35},
      {"a large random value", 30, 0, 0x7FFFFFFF, 9 + 0x7FFFFFFF % 14, 35},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kKindCueFlag, {.v0 = k.flag, .f0 = 0, .writes = {}});
    harness::script(kRand, {.v0 = k.random, .f0 = 0, .writes = {}});
    const harness::Outcome o = u13_tables::run_marked(kCueSelect, [&](EeContext& c) {
      place_cue_table();
      ram(kP)[0] = 8;
      c.gpr[a0].lo = k.n;
      // s0 has to survive the calls made on this path, so it gets a mark that is checked at the
      // end.
      c.gpr[s0].lo = 0x5050;
    });
    std::vector<u32> want = {kKindCue, kKindCueFlag, kCueSound, kCue};
    // The random draw happens only when the flag is clear, and it comes after the flag is asked
    // for and before the two cue calls. That makes five calls instead of four.
    if (!k.flag) want.insert(want.begin() + 2, kRand);
    ASSERT_EQ(unit_test::call_targets(o), want);
    EXPECT_EQ(o.calls[0].a[0], 8u);
    // The limit of 26 applies to kind 8 as well: n = 30 is passed on as 0.
    EXPECT_EQ(o.calls[0].a[1], k.n < 26 ? k.n : 0);
    // Counting back from the end finds the two cue calls whether or not the random draw took
    // place. Both must receive the same cue.
    EXPECT_EQ(o.calls[want.size() - 2].a[0], k.cue);
    EXPECT_EQ(o.calls[want.size() - 1].a[0], k.cue);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5050u);
  }
}

// ---- entries -------------------------------------------------------------------------------------

TEST_F(SwitchA, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  // The ranges leave out the stretch between 0x358B48 and 0x358ED0, so entries there are not swept
  // by this test.
  const std::vector<u32> mine =
      harness::entries_in<U>({{kSetState24, 0x358A98}, {kHandler0, 0x358B48}, {kHandler3, 0x359038}});
  ASSERT_EQ(mine.size() - 1, 24u);
  script_slot_routines();
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place_cue_table();
                         // An entry in the middle of a routine skips the code that saved ra, so
                         // the return address must already be in the frame. Both slots are filled
                         // because the stack pointer may be restored from either depth.
                         wr64(kSp, 0x1000);  // ra of the 0x10-byte frames
                         wr64(kSp + 0x10, 0x1000);
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         // the keys' address inside kind_a_handler_4's loop, P elsewhere
                         c.gpr[a0].lo = harness::sweep_address() == 0x358EF8 ? kRecentKeys : kP;
                         // cue_select keeps its table index in a1, and 0 is valid for an entry
                         // that resumes after the index was worked out.
                         c.gpr[a1].lo = 0;
                         c.gpr[v1].lo = 14;
                       },
                   .max_dispatches = 100,
                   .writes = state_writes() + key_writes() +
                             Spans{{kHalf746E, 2}, {kHalf7470, 2}, {kSlotByte0, 1}, {kSlotByte1, 1}},
                   .frame = 0x20};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
}

}  // namespace
