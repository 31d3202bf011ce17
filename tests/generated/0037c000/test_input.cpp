// The input record of unit 0x37C000, its eight-state machine and the texts
// of its state, which run on into unit 0x380000 (both compiled with the
// harness probes). The input code lookup 0x3AFFB8 is a stand-in answering
// the code it is given; the text output 0x3C6C60 a stand-in that records
// its eight register arguments and seven stack words. The tables, the masks
// and the step-list records are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/units/common/settings_records.h"
#include "tests/generated/common/settings_fixture.h"
#include "tests/generated/common/text_stub.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"


// Each test places the fourteen-byte input record and what surrounds it in emulated memory, runs
// one entry address through the harness, then compares the record, the registers, the calls made
// and the cycles charged. The tests go from the small routines that clear, sample and restart the
// record to the state machine that acts on the sampled bits, then to the texts drawn for a state.
// Calls into unit 0x3AC000 end in the function here, which notes the call and answers the code
// lookup from its second argument. The tables that pick a handler per state are written anew
// before each test, and the closing tests enter the routines part-way through.
void unit_003ac000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3AC000>;
  // Entry numbers start at 1; 0 or a number past the count gives address 0, which matches no
  // lookup and leaves v0 alone.
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  // Taken before stub_enter gets the context, so nothing done there to the registers can change
  // the answer.
  const u64 code = c.gpr[5].lo;
  harness::stub_enter(c, target, d);
  // Only the low byte is answered, so the wide codes of the sample test still find a mask: 0xFF05
  // gives 5 and 0x8002 gives 2.
  if (target == 0x3AFFB8) c.gpr[2].lo = code & 0xFF;
}
HARNESS_UNIT_STEP(003ac000)

TEXT_STUB_UNIT()

namespace {

using text_stub::Text;
// A reference to the stub's own list, not a copy: clearing it here empties what the stub adds to.
std::vector<Text>& g_texts = text_stub::texts();
using L = kit::UnitInfo<0x37C000>;
using L2 = kit::UnitInfo<0x380000>;
using namespace unit_test;
namespace sd = step_records;
namespace ir = input_record;
using settings_fixture::kGp;
using settings_fixture::marked;

// The addresses rise in the order of the routines, and the entry sweep relies on that: it takes an
// address from kSample up to kRestart as part of the sample, and one from kRestart up to kMachine
// as part of the restart.
constexpr u32 kTest = 0x37FA30, kClear = 0x37FA50, kSample = 0x37FA78, kRestart = 0x37FB30, kMachine = 0x37FB70,
              kTexts = 0x37FE58;
constexpr u32 kSettingsGetter = 0x3794A0;
constexpr u32 kR = ir::kRecord;
constexpr u32 kBlk = 0x100C00;  // the machine's side block, record index 1
constexpr u32 kIndex = 1;
constexpr u32 kChoice = kGp + ir::kTextChoiceGp;
constexpr u32 kSideWords = kGp + ir::kSideInputGp;

u32 rec(u32 n) { return sd::kStepLists + sd::kStepListBytes * n; }
u32 list1(u32 n) { return rec(n) + sd::kList1; }

const Spans kRecordWrites = {{kR, 14}};
// Two records, because the restart test reaches either one through the low bit of its side number.
const Spans kStepWrites = {{sd::kStepLists, 2 * sd::kStepListBytes}};

// The handlers the fixture's tables give state n.
constexpr u32 kHandlers[8] = {0x37FC38, 0x37FCB0, 0x37FCDC, 0x37FCEC, 0x37FD24, 0x37FD90, 0x37FDBC, 0x37FDCC};
// States 5, 6 and 7 repeat the handlers of states 0, 1 and 2. State 4's handler lies wholly in
// unit 0x380000, while state 3's starts sixteen bytes before that unit and runs on into it.
constexpr u32 kTextHandlers[8] = {0x37FEA8, 0x37FF88, 0x37FFD4, 0x37FFF0, 0x380054, 0x37FEA8, 0x37FF88, 0x37FFD4};

class Input : public UnitTest<0x37C000, 0x380000> {
 protected:
  // The tables are written after the reset, and the text list is emptied because it is shared by
  // the whole program and would otherwise carry texts from one test into the next.
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    for (u32 i = 0; i < 8; ++i) {
      wr32(ir::kStateTable + 4 * i, kHandlers[i]);
      wr32(ir::kTextTable + 4 * i, kTextHandlers[i]);
    }
    g_texts.clear();
  }
};

// The record's seven halfwords in memory order, from state at +0 to cleared at +0xC. State and
// countdown are signed since the cases use -1 and -3. Fields left out of a case are zero, and
// named ones must follow this order.
struct Halves {
  i16 state = 0;
  u16 flag = 0;
  i16 countdown = 0;
  u16 current = 0, previous = 0, set = 0, cleared = 0;
};
void place_record(const Halves& h) {
  wr16(kR + ir::kState, static_cast<u16>(h.state));
  wr16(kR + ir::kFlag, h.flag);
  wr16(kR + ir::kCountdown, static_cast<u16>(h.countdown));
  wr16(kR + ir::kCurrent, h.current);
  wr16(kR + ir::kPrevious, h.previous);
  wr16(kR + ir::kSet, h.set);
  wr16(kR + ir::kCleared, h.cleared);
}
// The offsets are written out here, while place_record goes through the names in ir, so a field
// moved in only one of the two shows up as a wrong value. The list is positional and must keep the
// field order of Halves.
Halves read_record() {
  return {static_cast<i16>(rd16(kR)),     rd16(kR + 2),      static_cast<i16>(rd16(kR + 4)), rd16(kR + 6),
          rd16(kR + 8),                   rd16(kR + 0xA),    rd16(kR + 0xC)};
}

// ---- the small routines ----------------------------------------------------------------------------

TEST_F(Input, ClearAndTheSettingsTest) {
  // All seven halves start non-zero, so each zero read afterwards was written by the routine.
  const harness::Outcome o = harness::checked_run(kClear, marked([](EeContext&) { place_record({5, 1, 7, 8, 9, 10, 11}); },
                                                                 kRecordWrites, {{ram(kR), 14}}));
  for (u32 off = 0; off < 14; off += 2) EXPECT_EQ(rd16(kR + off), 0u) << off;
  EXPECT_EQ(o.ctx.gpr[v0].lo, kR);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0x430000u);
  EXPECT_EQ(o.cycles, 10u);
  // The routine answers 1 for a zero setting and 0 for anything else. The all-ones value shows
  // that it gives a plain 0 or 1 and does not pass the setting's bits through.
  for (const u64 field0 : {u64{0}, u64{1}, u64{0xFFFFFFFFFFFFFFFF}}) {
    harness::script(kSettingsGetter, {.v0 = field0, .f0 = 0, .writes = {}});
    const harness::Outcome t = harness::checked_run(kTest, marked([](EeContext&) {}, {}, {}));
    EXPECT_EQ(t.ctx.gpr[v0].lo, field0 == 0 ? 1u : 0u);
    ASSERT_EQ(t.calls.size(), 1u);
    EXPECT_EQ(t.calls[0].a[0], 0u);
    EXPECT_EQ(t.cycles, 8u);
  }
}

TEST_F(Input, SampleTakesNewlySetAndNewlyClearedBits) {
  // Code k's mask: the fixture's table.
  const u16 masks[8] = {0x0000, 0x0001, 0x0010, 0x0100, 0x1000, 0x8000, 0x0011, 0x0101};
  // Each table entry takes four bytes with the mask in the first half, so code 5 finds 0x8000 at
  // +0x14. With 0xFFFF in the second half, a read of the wrong half would turn on every bit and
  // fail the cases.
  for (u32 k = 0; k < 8; ++k) {
    wr16(ir::kMasks + 4 * k, masks[k]);
    wr16(ir::kMasks + 4 * k + 2, 0xFFFF);  // not part of the mask
  }
  // The current bits are the two codes' masks joined; set is what previous lacked, cleared is what
  // it alone had. Codes 3 and 4 give 0x0100 | 0x1000 = 0x1100; against a previous 0x1001 that
  // leaves 0x0100 as set and 0x0001 as cleared, while 0x1000 is in neither.
  const struct {
    const char* what;
    u8 side;
    i16 code0, code1;
    u16 previous;
    struct {
      u16 now, set, cleared;
    } want;
  } cases[] = {
      {"both codes to the one mask", 0, 1, 2, 0x0000, {0x0011, 0x0011, 0x0000}},
      {"a bit staying set is neither", 1, 6, 0, 0x0011, {0x0011, 0x0000, 0x0000}},
      {"one set, one cleared, one kept", 2, 3, 4, 0x1001, {0x1100, 0x0100, 0x0001}},
      {"the same code twice", 3, 7, 7, 0x8000, {0x0101, 0x0101, 0x8000}},
      {"nothing pressed", 0, 0, 0, 0xFFFF, {0x0000, 0x0000, 0xFFFF}},
      // The side byte and both codes read with their top bits set: the lookup
      // gets them widened as the byte and the halves they are.
      {"top-bit side byte and codes", 0x80, static_cast<i16>(0x8002), static_cast<i16>(0xFF05), 0x8001,
       {0x8010, 0x0010, 0x0001}},
  };
  constexpr u32 kByte = 0x101000;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The side is an unsigned byte, so 0x80 selects the block 128 places above the first; taken as
    // signed it would point below it.
    const u32 blk = sd::kSideBlock0 + sd::kSideBlockBytes * k.side;
    const harness::Outcome o = harness::checked_run(
        kSample, marked(
                     [&k, blk](EeContext& c) {
                       // The 0x5555 halves are stale values the routine has to replace. Having one
                       // in current as well shows that the changes are worked out against
                       // previous, not against the old current.
                       place_record({3, 0, 0, 0x5555, k.previous, 0x5555, 0x5555});
                       wr16(blk, static_cast<u16>(k.code0));
                       wr16(blk + 2, static_cast<u16>(k.code1));
                       *ram(kByte) = k.side;
                       c.gpr[a0].lo = kByte;
                     },
                     kRecordWrites, {{ram(kR), 14}}));
    const Halves h = read_record();
    EXPECT_EQ(h.state, 3);
    EXPECT_EQ(h.current, k.want.now);
    // Previous ends up equal to current, so a bit that stays held counts as newly set in one
    // sample only.
    EXPECT_EQ(h.previous, k.want.now);
    EXPECT_EQ(h.set, k.want.set);
    EXPECT_EQ(h.cleared, k.want.cleared);
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].a[0], k.side);
    // The codes reach the lookup sign-extended: 0x8002 is -32766 as a half and becomes 0xFFFF8002
    // as a word before sx widens it to the register. The side byte above is passed on unsigned.
    EXPECT_EQ(o.calls[0].a[1], sx(static_cast<u32>(static_cast<i32>(k.code0))));
    EXPECT_EQ(o.calls[1].a[1], sx(static_cast<u32>(static_cast<i32>(k.code1))));
    EXPECT_EQ(o.cycles, 46u);
  }
}

TEST_F(Input, RestartClearsTheStateAndHandsTheSideBlockOn) {
  // The step record is chosen by the low bit, but the block address uses the whole number. Sides 3
  // and -1 both clear record 1, yet the first hands on the block three places above the base and
  // the second the one just below it.
  for (const i64 side : {i64{0}, i64{3}, i64{-1}}) {
    SCOPED_TRACE(side);
    const harness::Outcome o = harness::checked_run(
        kRestart, marked(
                      [side](EeContext& c) {
                        place_record({4, 1, 2, 3, 4, 5, 6});
                        wr32(rec(side & 1), 0x77);
                        c.gpr[a0].lo = static_cast<u64>(side);
                      },
                      kRecordWrites + kStepWrites, {{ram(kR), 14}}));
    EXPECT_EQ(rd16(kR), 0u);
    EXPECT_EQ(rd16(kR + 2), 1u);  // the rest kept
    EXPECT_EQ(rd32(rec(side & 1)), 0u);  // 0x37CA98: the record's active word
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, 0x36C448u);
    EXPECT_EQ(o.calls[0].depth, 0u);  // a jump
    EXPECT_EQ(o.calls[0].a[0], sx(static_cast<u32>(sd::kSideBlock0 + static_cast<i32>(sd::kSideBlockBytes) * side)));
    EXPECT_EQ(o.cycles, 7u + 8u + 9u);
  }
}

// ---- the state machine -----------------------------------------------------------------------------

// Record 1's step lists as the machine's callees read them.
struct Steps {
  bool pending = false;  // 0x37C828: list 1's first step before its end, with a value
  u32 counter = 0;       // 0x37C8A0: 0xFE or more for a full recording
  u32 active = 0;        // 0x37CA58, and 0x37C990's idle test
};
// The record is zeroed first so nothing stays from an earlier case. A step takes four bytes from
// +0x10 of the list, duration then value, so step 0's value is at +0x12 and step 3's duration at
// +0x1C. Without a pending step the end equals the first step and there is nothing to play.
void place_steps(const Steps& st) {
  std::memset(ram(rec(kIndex)), 0, sd::kStepListBytes);
  wr32(rec(kIndex), st.active);
  wr32(rec(kIndex) + 0x1C, st.counter);
  const u32 l = list1(kIndex);
  wr32(l + 0, 0);                  // first step
  wr32(l + 4, st.pending ? 3 : 0);  // end step
  wr32(l + 8, 0);                  // current
  wr32(l + 0xC, 5);                // countdown of the current step
  wr16(l + 0x12, 0x70);            // step 0's value
  wr16(l + 0x10 + 4 * 3, 77);      // the end step's duration
}

// The cases fill this by position. After the steps come the side word and settings field 0, then
// the expected state, flag, countdown, v0 and block word. In "state 4 at 181" the run 0, 0, 4, 0,
// 180, 1 thus means no side word, field 0 clear, still state 4, flag 0, countdown 180 and v0 1.
struct MachineCase {
  const char* what;
  Halves in;
  Steps steps;
  u32 side_word = 0;  // gp - 0x74A8 + 4 x the index
  u64 field0 = 0;     // settings field 0
  // Expected:
  i16 state;
  u16 flag;
  i16 countdown;
  u64 v0;
  u32 w420;  // the side block's word +0x420 (0x5555 untouched)
  std::vector<u32> calls;  // the stubs reached, texts aside
};

// Bit 0x100 has two uses. Held in current it lets state 0 act on the bits 0x20, 0x40 and 0x80;
// newly set it ends states such as 1, 5 and 7.
constexpr u32 kP = 0x100, kBit20 = 0x20, kBit40 = 0x40, kBit80 = 0x80;
constexpr u32 kSound = 0x374CD8, kUntouched = 0x55555555u;

// The setup holds the case by reference, so the case must outlive it.
harness::Setup machine_setup(const MachineCase& k) {
  return marked(
      [&k](EeContext& c) {
        place_record(k.in);
        place_steps(k.steps);
        std::memset(ram(kBlk), 0, 0x440);
        // The machine is handed only the block's address, and this half in the block tells it
        // which step record and side word to use.
        wr16(kBlk + 0x1E, kIndex);
        // A pattern the machine does not write in these cases, so a word left alone can be told
        // from one set to 1 or 4.
        wr32(kBlk + 0x420, kUntouched);
        wr32(kSideWords + 4 * kIndex, k.side_word);
        wr16(kChoice, 0);
        harness::script(kSettingsGetter, {.v0 = k.field0, .f0 = 0, .writes = {}});
        c.gpr[a0].lo = kBlk;
      },
      kRecordWrites + kStepWrites + Spans{{kBlk + 0x420, 4}, {kBlk + 0x430, 2}},
      {{ram(kR), 14}, {ram(rec(kIndex)), sd::kStepListBytes}, {ram(kBlk + 0x420), 0x14}});
}

void expect_machine(const MachineCase& k) {
  SCOPED_TRACE(k.what);
  const harness::Outcome o = harness::checked_run(kMachine, machine_setup(k));
  const Halves h = read_record();
  EXPECT_EQ(h.state, k.state);
  EXPECT_EQ(h.flag, k.flag);
  EXPECT_EQ(h.countdown, k.countdown);
  EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
  EXPECT_EQ(rd32(kBlk + 0x420), k.w420);
  std::vector<u32> seen;
  // Texts are left out because their number depends on the state and has its own test. The other
  // calls must match in order as well as in number.
  for (const auto& call : o.calls)
    if (call.target != 0x3C6C60) seen.push_back(call.target);
  EXPECT_EQ(seen, k.calls);
  for (const auto& call : o.calls) {
    if (call.target == kSound) {
      EXPECT_EQ(call.a[0], 0x103Du);
      EXPECT_EQ(call.a[1], 0u);
    } else if (call.target != kSettingsGetter && call.target != 0x3C6C60) {
      EXPECT_EQ(call.a[0], kBlk) << std::hex << call.target;
    }
  }
}

TEST_F(Input, MachineGuardsAndTheInputFlags) {
  // States -1 and 8 lie just outside the eight table entries, so the record must come back
  // unchanged. With 0x80, 0x40 and 0x20 set together and a step pending, 0x80 wins: state 6 with
  // flag 1, where 0x40 alone gives flag 0. A set settings field stops the call before even a valid
  // restart bit is acted on.
  const MachineCase cases[] = {
      {"settings field 0 set: 0 at once", {.state = 0, .current = kP, .set = kBit20}, {}, 0, 1, 0, 0, 0, 0, kUntouched,
       {kSettingsGetter}},
      {"a negative state: the texts only", {.state = -1, .current = kP, .set = kBit20}, {}, 0, 0, -1, 0, 0, 0,
       kUntouched, {kSettingsGetter}},
      {"state 8: the texts only", {.state = 8, .countdown = 3}, {}, 0, 0, 8, 0, 3, 0, kUntouched, {kSettingsGetter}},
      {"state 0, bit 0x20 restarts", {.state = 0, .flag = 1, .current = kP, .set = kBit20}, {.active = 9}, 0, 0, 1,
       0, 0, 0, kUntouched, {kSettingsGetter, 0x36C4A0}},
      {"state 0, bit 0x20 without the enable bit: nothing", {.state = 0, .current = 0, .set = kBit20}, {}, 0, 0, 0, 0,
       0, 0, kUntouched, {kSettingsGetter}},
      {"state 0, bit 0x80 with a pending step: state 6, flag 1",
       {.state = 0, .current = kP, .set = kBit80 | kBit40 | kBit20}, {.pending = true}, 0, 0, 6, 1, 0, 1, kUntouched,
       {kSettingsGetter, 0x36C4B0}},
      {"state 0, bit 0x40 with a pending step: state 6, flag 0", {.state = 0, .flag = 1, .current = kP, .set = kBit40},
       {.pending = true}, 0, 0, 6, 0, 0, 1, kUntouched, {kSettingsGetter, 0x36C4B0}},
      {"state 0, bit 0x80 without a pending step", {.state = 0, .current = kP, .set = kBit80}, {}, 0, 0, 0, 0, 0, 0,
       kUntouched, {kSettingsGetter}},
      {"state 0, pending, no input", {.state = 0, .current = kP}, {.pending = true}, 0, 0, 0, 0, 0, 0, kUntouched,
       {kSettingsGetter}},
  };
  for (const auto& k : cases) expect_machine(k);
  // The loop leaves the memory of its last case, so the restart case is run again before its step
  // record is read. It is picked by position; a case added ahead of it would shift the index.
  expect_machine(cases[3]);
  EXPECT_EQ(rd32(rec(kIndex)), 0u);  // the restart's 0x37CA98 cleared the record's active word 9
  // Charges: the guard alone (15 + 2 + 11); the flags' first match (bit 0x20:
  // 6 + 4 + 2 + 2 + 1) and the dispatch past the table to the texts (4 + 2).
  EXPECT_EQ(harness::own_cycles(kMachine, kMachine, kTexts, machine_setup(cases[0])).own, 28u);
  // This is the guard's 28 plus 15 for the flags and 6 for the dispatch.
  EXPECT_EQ(harness::own_cycles(kMachine, kMachine, kTexts, machine_setup(cases[1])).own, 49u);
}

TEST_F(Input, MachineRecordsAndReplays) {
  // The side words 0x0B01 and 0x0002 are both non-zero, yet only the second starts a recording, so
  // particular bits decide. That start goes from state 1 through 2 to 3 within one call. A
  // recording is full from 0xFE: 0xFD stays in state 3, and at 0xFE even a newly set 0x100 leads
  // to state 4 with countdown 180 and not to state 0.
  const MachineCase cases[] = {
      {"state 1, bit 0x100: state 0", {.state = 1, .current = kP, .set = kP}, {}, 0x4, 0, 0, 0, 0, 0, kUntouched,
       {kSettingsGetter}},
      {"state 1, no side input", {.state = 1, .current = kP}, {}, 0x0B01, 0, 1, 0, 0, 0, kUntouched, {kSettingsGetter}},
      {"state 1, side input: recording started, on into states 2 and 3", {.state = 1, .current = kP},
       {.counter = 0x10}, 0x0002, 0, 3, 0, 0, 0, kUntouched, {kSettingsGetter}},
      {"state 2 starts the recording", {.state = 2}, {.counter = 0x10}, 0, 0, 3, 0, 0, 0, kUntouched,
       {kSettingsGetter}},
      {"state 3, bit 0x100 stops it", {.state = 3, .current = kP, .set = kP}, {.counter = 0x10}, 0, 0, 0, 0, 0, 0,
       kUntouched, {kSettingsGetter}},
      {"state 3, bit 0x100 with a full recording: state 4", {.state = 3, .current = kP, .set = kP},
       {.counter = 0xFE}, 0, 0, 4, 0, 180, 0, kUntouched, {kSettingsGetter}},
      {"state 3, a full recording: countdown 180", {.state = 3}, {.counter = 0x200}, 0, 0, 4, 0, 180, 0, kUntouched,
       {kSettingsGetter}},
      {"state 3, 0xFD recorded", {.state = 3}, {.counter = 0xFD}, 0, 0, 3, 0, 0, 0, kUntouched, {kSettingsGetter}},
  };
  for (const auto& k : cases) expect_machine(k);
  // State 2 set the record's state 1 and cleared its counter (0x37C650).
  expect_machine(cases[3]);
  EXPECT_EQ(rd32(rec(kIndex) + 4), 1u);
  EXPECT_EQ(rd32(rec(kIndex) + 0x1C), 0u);
}

TEST_F(Input, MachineCountdownsAndTheReplay) {
  const std::vector<u32> tick = {kSettingsGetter, 0x36C480};
  const std::vector<u32> sound = {kSettingsGetter, 0x36C480, kSound};
  // The sound is decided on the countdown before it drops: 181 falls to 180 silently, and the call
  // that finds 180 plays it and leaves 179. Zero or less is not counted down further, and state 4
  // then waits for bit 0x100. With flag 1 the replay goes round: state 7 takes the end step's
  // duration 77 into state 5, which counts it down and moves to 6, and 6 starts the list again and
  // goes on to 7.
  const MachineCase cases[] = {
      {"state 4 at 181", {.state = 4, .countdown = 181}, {}, 0, 0, 4, 0, 180, 1, kUntouched, tick},
      {"state 4 at 180: the sound", {.state = 4, .countdown = 180}, {}, 0, 0, 4, 0, 179, 1, kUntouched, sound},
      {"state 4 at 160: the sound", {.state = 4, .countdown = 160}, {}, 0, 0, 4, 0, 159, 1, kUntouched, sound},
      {"state 4 at 150", {.state = 4, .countdown = 150}, {}, 0, 0, 4, 0, 149, 1, kUntouched, tick},
      {"state 4 at 140: the sound", {.state = 4, .countdown = 140}, {}, 0, 0, 4, 0, 139, 1, kUntouched, sound},
      {"state 4 at 1", {.state = 4, .countdown = 1}, {}, 0, 0, 4, 0, 0, 1, kUntouched, tick},
      {"state 4 at 0 stops", {.state = 4, .countdown = 0}, {}, 0, 0, 4, 0, 0, 1, kUntouched, tick},
      {"state 4 at -3 stops", {.state = 4, .countdown = -3}, {}, 0, 0, 4, 0, -3, 1, kUntouched, tick},
      {"state 4, bit 0x100 newly set even without the enable bit", {.state = 4, .countdown = 100, .set = kP}, {}, 0, 0,
       0, 0, 100, 1, kUntouched, {kSettingsGetter, 0x36C480, 0x36C490}},
      {"state 5, bit 0x100: word 1", {.state = 5, .countdown = 9, .current = kP, .set = kP}, {}, 0, 0, 0, 0, 9, 1, 1,
       {kSettingsGetter}},
      {"state 5 at 3", {.state = 5, .countdown = 3}, {}, 0, 0, 5, 0, 2, 1, kUntouched, {kSettingsGetter}},
      {"state 5 at 0: state 6", {.state = 5, .countdown = 0}, {}, 0, 0, 6, 0, 0, 1, kUntouched, {kSettingsGetter}},
      {"state 5 at -1: state 6", {.state = 5, .countdown = -1}, {}, 0, 0, 6, 0, -1, 1, kUntouched, {kSettingsGetter}},
      {"state 6 starts list 1, on into state 7", {.state = 6}, {.pending = true}, 0, 0, 7, 0, 0, 1, 4,
       {kSettingsGetter}},
      {"state 7, bit 0x100: word 1, state 0", {.state = 7, .current = kP, .set = kP}, {.active = 1}, 0, 0, 0, 0, 0, 1,
       1, {kSettingsGetter}},
      {"state 7, the record active", {.state = 7}, {.pending = true, .active = 1}, 0, 0, 7, 0, 0, 1, 4,
       {kSettingsGetter}},
      {"state 7, done, flag 0: word 1, state 0", {.state = 7, .countdown = 8}, {.pending = true}, 0, 0, 0, 0, 8, 1, 1,
       {kSettingsGetter}},
      {"state 7, done, flag 1: state 5 for the end step", {.state = 7, .flag = 1}, {.pending = true}, 0, 0, 5, 1, 77,
       1, 4, {kSettingsGetter}},
  };
  for (const auto& k : cases) expect_machine(k);
  // The active record's step value goes to +0x430 (0x37C970 on list 1).
  expect_machine(cases[15]);
  EXPECT_EQ(rd16(kBlk + 0x430), 0x70u);
}

// ---- the texts of the state --------------------------------------------------------------------------

constexpr Text kLast{0x507350, 400, 430, 10, 4, 7, 11, 10, {6}};

TEST_F(Input, TextsOfEachState) {
  // A pending step adds a third line in state 0 and moves the other two up by 20, from 410 and 430
  // to 390 and 410, so the lowest line stays at 430.
  const struct {
    const char* what;
    i16 state;
    bool pending, choice;
    std::vector<Text> texts;
    bool tail;  // the last text through the tail jump
  } cases[] = {
      {"state 0, nothing pending", 0, false, false,
       {{0x5072B0, 360, 410, 10, 4, 23, 0, 0, {}}, {0x5072D0, 400, 430, 10, 4, 7, 11, 10, {6, 11, 10, 8, 11, 10, 6}}},
       false},
      {"state 0, pending", 0, true, false,
       {{0x5072B0, 360, 390, 10, 4, 23, 0, 0, {}},
        {0x5072D0, 400, 410, 10, 4, 7, 11, 10, {6, 11, 10, 8, 11, 10, 6}},
        {0x507300, 400, 430, 10, 4, 7, 11, 10, {6, 11, 10, 8, 11, 10, 6}}},
       false},
      {"state 1 without the choice: nothing", 1, false, false, {}, false},
      {"state 1 with the choice", 1, false, true, {{0x507330, 196, 430, 10, 4, 16, 0, 0, {}}}, true},
      {"state 2 without the choice", 2, false, false, {kLast}, false},
      {"state 2 with the choice", 2, false, true, {{0x507340, 196, 430, 10, 4, 12, 0, 0, {}}, kLast}, false},
      {"state 3 without the choice", 3, false, false, {kLast}, false},
      {"state 3 with the choice: on at 0x380000", 3, false, true, {{0x507370, 196, 430, 10, 4, 12, 0, 0, {}}, kLast},
       false},
      {"state 4 without the choice", 4, false, false, {kLast}, false},
      {"state 4 with the choice", 4, false, true, {{0x507388, 196, 430, 10, 4, 7, 0, 0, {}}, kLast}, false},
      {"state 8: nothing", 8, false, true, {}, false},
      {"state -2: nothing", -2, false, true, {}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    g_texts.clear();
    const harness::Outcome o = harness::checked_run(
        kTexts, marked(
                    [&k](EeContext& c) {
                      // Emptied inside the setup too, so the texts compared below are those drawn
                      // since the latest setup, however often it has been run.
                      g_texts.clear();
                      place_record({.state = k.state});
                      place_steps({.pending = k.pending});
                      // 0xFFEF is every bit except 0x10, so the cases without the choice also show
                      // that no other bit of the half turns it on.
                      wr16(kChoice, k.choice ? 0x10 : 0xFFEF);
                      c.gpr[a0].lo = kIndex;
                      c.gpr[t2].lo = 0;
                      c.gpr[t3].lo = 0;
                    },
                    {}, {}));
    ASSERT_EQ(g_texts.size(), k.texts.size());
    for (size_t i = 0; i < k.texts.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "text " << i);
      const Text& w = k.texts[i];
      const Text& g = g_texts[i];
      EXPECT_EQ(g.format, w.format);
      EXPECT_EQ(g.x, w.x);
      EXPECT_EQ(g.y, w.y);
      EXPECT_EQ(g.a3, w.a3);
      EXPECT_EQ(g.t0, w.t0);
      EXPECT_EQ(g.t1, w.t1);
      // A zero t3 in the expected text marks one without columns, and t2, t3 and the stack are
      // then not compared. In column texts an expected zero on the stack is skipped too, so kLast
      // checks only its first word, 6.
      if (w.t3 != 0) {  // the texts with columns
        EXPECT_EQ(g.t2, w.t2);
        EXPECT_EQ(g.t3, w.t3);
        for (u32 s = 0; s < 7; ++s)
          if (w.stack[s] != 0) {
            EXPECT_EQ(g.stack[s], w.stack[s]) << "stack word " << s;
          }
      }
    }
    // The states that draw nothing make no call, and back() on an empty list is undefined. Depth 0
    // means the text was reached by a jump, which only state 1 with the choice does.
    if (!o.calls.empty()) {
      EXPECT_EQ(o.calls.back().depth, k.tail ? 0u : 1u);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, settings_fixture::kSp);
    // The saved registers come back from the frame, whichever way the texts end.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, gp, sp, ra}));
  }
  // Charges across both units: the head 14 and the dispatch 5, the handler's
  // test 4 (state 2) or 4 and 0x380000's 2 and 5 (state 3), the last line 12
  // with its B 2, the epilogue 8.
  const struct {
    i16 state;
    bool choice;
    u64 own;
  } charges[] = {{2, false, 45}, {3, true, 52}};
  // The sums are 14 + 5 + 4 + 12 + 2 + 8 = 45 for state 2, and for state 3 the same with 2 + 5
  // more, 52. The range counted ends at 0x3800D8 so that the part in the second unit is included.
  for (const auto& k : charges) {
    const harness::Setup s = marked(
        [&k](EeContext& c) {
          place_record({.state = k.state});
          wr16(kChoice, k.choice ? 0x10 : 0);
          c.gpr[a0].lo = kIndex;
        },
        {}, {});
    EXPECT_EQ(harness::own_cycles(kTexts, kTexts, 0x3800D8, s).own, k.own) << k.state;
  }
}

// ---- the sweeps and the entries left --------------------------------------------------------------

TEST_F(Input, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s = marked(
      [](EeContext& c) {
        place_record({.state = 2, .countdown = 3});
        place_steps({});
        std::memset(ram(kBlk), 0, 0x440);
        wr16(kBlk + 0x1E, kIndex);
        wr16(kChoice, 0x10);
        *ram(0x101000) = 1;  // the sample's side number
        settings_fixture::sweep_frame(c, 0xB0);
        // The registers depend on the entry being swept: one inside a body skips the code that
        // would have loaded s0 to s3, so they must already hold what that routine keeps in them.
        const u32 at = harness::sweep_address();
        const bool sample = at >= kSample && at < kRestart, restart = at >= kRestart && at < kMachine;
        // Only the sample's first entry gets the address of the side byte in a0.
        c.gpr[a0].lo = at == kSample ? 0x101000 : kIndex;
        c.gpr[a1].lo = kIndex;
        // The sample's side block, record and number; the restart's number;
        // the machine's record, block and index.
        c.gpr[s0].lo = sample ? sd::kSideBlock1 : restart ? kIndex : kR;
        c.gpr[s1].lo = kBlk;
        c.gpr[s2].lo = sample ? kR : kIndex;
        c.gpr[s3].lo = sample ? 1 : 0;
      },
      kRecordWrites + kStepWrites + Spans{{kBlk + 0x420, 4}, {kBlk + 0x430, 2}}, {});
  // Must agree with the 0xB0 given to sweep_frame above.
  s.frame = 0xB0;
  s.max_dispatches = 200;
  const std::vector<u32> mine = harness::entries_in<L>({{kTest, 0x380000}});
  // The list begins with 0 ahead of the numbered entries, as the one for the second unit below
  // shows, so one is taken off to count the 44 real ones.
  EXPECT_EQ(mine.size() - 1, 44u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
  // Entries 1-10 of unit 0x380000, 0x380034 and 0x380038 among them.
  const std::vector<u32> tail = harness::entries_in<L2>({{0x380000, 0x3800D8}});
  EXPECT_EQ(tail, (std::vector<u32>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L2>(tail, s)));
}

TEST_F(Input, TheTailsInnerEntriesRunTheLastLine) {
  // Entered at 0x380034 or 0x380038, as a dispatch may: the rest of the
  // last line's arguments, its text, the frame's release.
  for (const u32 at : {0x380034u, 0x380038u}) {
    SCOPED_TRACE(std::to_string(at));
    g_texts.clear();
    harness::Setup s = marked(
        [](EeContext& c) {
          g_texts.clear();
          settings_fixture::sweep_frame(c, 0xB0);
          // These four arguments are set before either address is reached, so the setup has to
          // supply them. The 4 in t0 and 10 in t3 checked below are not placed here.
          c.gpr[a0].lo = 0x507350;
          c.gpr[a1].lo = 400;
          c.gpr[a2].lo = 430;
          c.gpr[a3].lo = 10;
        },
        {}, {});
    s.frame = 0xB0;
    const harness::Outcome o = harness::checked_run(at, s);
    ASSERT_EQ(g_texts.size(), 1u);
    EXPECT_EQ(g_texts[0].format, 0x507350u);
    EXPECT_EQ(g_texts[0].t0, 4u);
    EXPECT_EQ(g_texts[0].t3, 10u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, settings_fixture::kSp);
    // The later entry skips one instruction and is charged one cycle less: 6 + 2 + 8 = 16 against
    // 5 + 2 + 8 = 15.
    EXPECT_EQ(o.cycles, (at == 0x380034 ? 6u : 5u) + 2u + 8u);
  }
}

}  // namespace
