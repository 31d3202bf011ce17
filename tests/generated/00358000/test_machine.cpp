// state_machine_step of unit 0x358000 (with the harness probes): the state
// dispatch through the state table, the main chain with kind switches A and
// B, the case blocks and kind switch C. The kind handlers of the unit run
// real; every other unit is a recording stub whose answers are scripted. The
// four jump tables, the cue table and the control record are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/00358000/written.h"
#include "tests/generated/common/tables_run.h"

namespace {

using namespace unit_test;
using namespace u13_358000;
using u13_tables::kGp;
using u13_tables::kSp;

// The two bounds serve own_cycles(), which is handed them to count the step's own cycles, and the
// entry sweep, which collects the entries between them.
constexpr u32 kStep = 0x35A6A0, kStepEnd = 0x35B488;
constexpr u32 kStateTable = 0x4FBA30, kTableA = 0x4FBAA0, kTableB = 0x4FBAD0, kTableC = 0x4FBB00;
constexpr u32 kCueTable = 0x4FB9C0;
constexpr u32 kP = control::kAddress;
// Addresses of gp variables. The state and second state word are read as halfwords, the timer and
// flag word as full words, so a check with the wrong width would take in neighbouring variables.
constexpr u32 kState = kGp - 0x74CE, kSecond = kGp - 0x74D0, kTimer = kGp - 0x6BE0, kFlagWord = kGp - 0x7210;
constexpr u32 kDefault = 0x35B3B4;
// Where kinds 8 and 9 go in the three switches. Each join lies 8 bytes past the start of case
// block 7: for A, 0x35A8A4 + 0x70 + 8 = 0x35A91C.
constexpr u32 kJoinA = 0x35A91C, kJoinB = 0x35AA98, kJoinC = 0x35AE14;
// The same byte in two neighbouring records: the addresses differ by 0xB8A0, the record size used
// in handler_writes(), and both lie 0x127 past their record's start.
constexpr u32 kSlotByte0 = 0x879767, kSlotByte1 = 0x885007;

// The callees outside the unit, by address.
constexpr u32 kDefaultCall = 0x3BAA90, kCue = 0x39A0C0, kQueue = 0x39A140, kTick = 0x36D860;
constexpr u32 kLeaveCheck = 0x3B1378, kPassCheck = 0x3B1330, kKind8Tick = 0x3F0008, kFinish = 0x3ADFB0;

// The gp variables the routine itself stores.
Spans gp_writes() {
  // This list has two uses: it becomes part of the spans given to the harness as writes, and
  // place() zeroes every span in it before a step. A variable added here therefore also starts
  // each step from 0 unless the fixture sets it.
  Spans s;
  for (const i32 off : {-0x74CE, -0x74D0, -0x743C, -0x743E, -0x7448, -0x7446, -0x7436, -0x7400, -0x6C18, -0x747C,
                        -0x65D8, -0x746E, -0x7470})
    s.push_back({kGp + off, 2});
  for (const i32 off : {-0x7210, -0x6BE0, -0x6A78, -0x65DC, -0x6A84, -0x6A88}) s.push_back({kGp + off, 4});
  // Four bytes are two halfwords, so an index of 0 or 1 stays inside. Index 1 of the first table
  // is gp-0x743E, which the list above already names; the overlap does no harm because the spans
  // are just zeroed and passed on.
  s.push_back({kGp - 0x7440, 4});  // the two tables indexed by P+0x21
  s.push_back({kGp - 0x7428, 4});
  return s;
}

// The narrow set, for steps that enter no kind handler: the first 0x30 bytes of the control record
// and one byte in each slot record. Tests that run handlers pass handler_writes() instead.
Spans step_writes() { return gp_writes() + Spans{{kP, 0x30}, {kSlotByte0, 1}, {kSlotByte1, 1}}; }

// Where the kind handlers store as well: the whole control record, the gp
// area, the side entries and the two slot records.
Spans handler_writes() {
  // The side entries are two elements of 0x60 bytes, hence 0xC0. The gp span covers the 0x8000
  // bytes below gp, and with it every span of gp_writes().
  return Spans{{kP, 0x1E4}, {kGp - 0x8000, 0x8000}, {0x440940, 0xC0}, {0x879640, 2 * 0xB8A0}};
}

// Every callee's answer, 0 unless a case says otherwise (the scripts outlive a test).
const u32 kCallees[] = {0x393708, 0x3ADB20, 0x3ADB90, 0x3B7A58, 0x3C0CD0, 0x3BA818, 0x3B15D0, 0x3CA418, 0x3AE670,
                        0x3AE698, 0x3AE3E0, 0x3ADD60, 0x3C18B8, 0x3B6218, kQueue,   0x3AE210, 0x3ADC78, 0x3BF8C8,
                        0x3C3120, 0x3C45B0, 0x36D010, kCue,     0x3992C8, 0x3ADE18, 0x3B5CA8, 0x3BB8E8, 0x36D5D0,
                        0x3C1EC0, 0x3533E8, 0x3B5328, kPassCheck, kKind8Tick, kTick,  0x393810, 0x346600, 0x3B7B98,
                        0x3647E8, 0x3BFDF8, kDefaultCall, 0x3ABDA0, 0x3ADFA8, 0x3B0260, 0x374CD8, 0x3BA548, 0x3BA560,
                        0x35CCE0, 0x3BA4B8, 0x3B02C8, 0x3C6C60, 0x3CD440, 0x3753D0, 0x375190, 0x3B6220, 0x3C4AE0,
                        kLeaveCheck, kFinish, 0x3C5388, 0x3B6C00, 0x3B6C68, 0x3B90C0, 0x3B7A68, 0x3B1198, 0x3C4868};

using Answers = std::map<u32, u64>;

// Resets the whole list first and then lays the given answers over it, so an answer from an
// earlier case cannot leak into this one. That holds just for callees in kCallees: a new callee
// that gets scripted has to be added there too. The reset also replaces a scripted memory write,
// since it passes empty writes.
void script_answers(const Answers& answers) {
  for (const u32 t : kCallees) harness::script(t, {.v0 = 0, .f0 = 0, .writes = {}});
  for (const auto& [t, v] : answers) harness::script(t, {.v0 = v, .f0 = 0, .writes = {}});
}

// Scripts the stubs afresh before each test. Tests that loop over cases call script_answers()
// again themselves, because SetUp runs once per test and not once per case.
class Machine : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    script_answers({});
  }
};


// What a step starts from: the state word, the timer, the control record's
// bytes and the jump tables (every state on the default, kinds 0..7 on their
// case blocks, 8 and 9 on the joins).
struct Fixture {
  // State 5 is inside the table and is neither 7 nor 8, so a default fixture reaches its case
  // without the questions asked before the dispatch. Many cases expect 5 afterwards as the sign
  // that the state was left alone.
  u16 state = 5;
  u32 route = kDefault;  // the state table's word for `state`
  // 10 is the first kind past the ten-entry switch tables, so by default no kind handler runs.
  u8 kind = 10;
  i32 timer = 0;
  // The three maps are applied last in their area and so win over the defaults. Offsets into the
  // control record are positive; the gp offsets are negative.
  std::map<u32, u8> bytes = {};  // P offset -> byte
  std::map<i32, u16> halves = {};  // gp offset -> halfword
  std::map<i32, u32> words = {};   // gp offset -> word
};

void place_tables() {
  // States without a word of their own go to the default case, so a dispatch on the wrong state
  // shows up as the default's calls.
  for (u32 s = 0; s < 26; ++s) wr32(kStateTable + 4 * s, kDefault);
  for (u32 k = 0; k < 10; ++k) {
    wr32(kTableA + 4 * k, k < 8 ? 0x35A8A4 + 0x10 * k : kJoinA);
    wr32(kTableB + 4 * k, k < 8 ? 0x35AA20 + 0x10 * k : kJoinB);
    wr32(kTableC + 4 * k, k < 8 ? 0x35AD9C + 0x10 * k : kJoinC);
  }
  // The entry is 0x100 plus its index, so the argument seen by the cue stub tells which entry was
  // read: 0x102 means index 2.
  for (u32 i = 0; i < 26; ++i) wr16(kCueTable + 2 * i, static_cast<u16>(0x100 + i));
}

// Rebuilds the starting memory from nothing, so what one step stored does not reach the next
// unless the fixture carries it over. The order matters: the zeroing has to come before the state,
// the timer and the three maps, or it would wipe them.
void place(const Fixture& f) {
  place_tables();
  // A state of 26 or more has no word in the table. The route is then ignored, and writing it
  // would hit memory past the table.
  if (f.state < 26) wr32(kStateTable + 4 * f.state, f.route);
  std::memset(ram(kP), 0, 0x1E4);
  ram(kP)[0] = f.kind;
  for (const auto& [off, b] : f.bytes) ram(kP + off)[0] = b;
  for (const harness::Span& s : gp_writes()) std::memset(ram(s.addr), 0, s.size);
  // These variables are outside gp_writes(), so the loop above does not clear them, yet cases set
  // them or depend on them being 0.
  for (const i32 off : {-0x7420, -0x71EC, -0x7430, -0x74D8, -0x743A}) wr32(kGp + off, 0);
  wr16(kState, f.state);
  wr32(kTimer, static_cast<u32>(f.timer));
  // Written after the state and the timer, so a map entry can also replace those. steps() uses the
  // maps to carry the second state word and the flag word.
  for (const auto& [off, h] : f.halves) wr16(kGp + off, h);
  for (const auto& [off, w] : f.words) wr32(kGp + off, w);
  // A value other than 0, so that a case which clears these bytes can be told from one that leaves
  // them.
  ram(kSlotByte0)[0] = 0x55;
  ram(kSlotByte1)[0] = 0x55;
}

// The gp region runs from gp-0x7500 to gp-0x6500, which takes in the lowest and the highest gp
// offsets used here, -0x74D8 and -0x65D8.
std::vector<harness::Region> step_memory() {
  return {{ram(kP), 0x30}, {ram(kGp - 0x7500), 0x1000}, {ram(kSlotByte0), 1}, {ram(kSlotByte1), 1}};
}

// Marked registers, sp and gp, the fixture, then `more` (memory the fixture does not hold).
harness::Setup step_setup(const Fixture& f, Spans writes = step_writes(), std::function<void()> more = {}) {
  return {.init = from_marked(kSp, kGp,
                              [f, more](EeContext&) {
                                // The hook has to run after place(), which rewrites the jump
                                // tables and clears the control record; the other way round its
                                // changes would be lost.
                                place(f);
                                if (more) more();
                              }),
          .memory = step_memory(),
          .writes = std::move(writes)};
}

// The usual way to run one step. Afterwards the emulated memory still holds what the step left,
// which is what state_after() and the rd16/rd32 checks read.
harness::Outcome step(const Fixture& f, Spans writes = step_writes()) {
  return harness::checked_run(kStep, step_setup(f, std::move(writes)));
}

u16 state_after() { return rd16(kState); }

// ---- the dispatch -------------------------------------------------------------------------------

// Out of range, read unsigned: the default case, in 32 cycles of its own.
TEST_F(Machine, StatesOutsideTheTableRunTheDefault) {
  // 26 is the first value past the table. 0x8000 and 0xFFFF would be negative as signed halfwords
  // and pass a signed "less than 26" test, so they show that the bound is checked unsigned.
  for (const u16 s : {u16{0xFFFF}, u16{26}, u16{0x7FFF}, u16{0x8000}}) {
    SCOPED_TRACE(s);
    Fixture f;
    f.state = s;
    const harness::Outcome o = step(f);
    EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kDefaultCall, 0x3B90C0}));
    EXPECT_EQ(o.calls[1].a[0], 3u);
    EXPECT_EQ(state_after(), s);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, gp, sp, ra}));
    // This runs the step again for its cycle count. 32 is 6 less than the 24 + 8 + 6 = 38 expected
    // when the default case is reached through the table.
    EXPECT_EQ(harness::own_cycles(kStep, kStep, kStepEnd, step_setup(f)).own, 32u);
  }
}

// Each state goes where its table word says.
TEST_F(Machine, TheStateTableChoosesTheCase) {
  for (u16 s = 0; s < 26; ++s) {
    SCOPED_TRACE(s);
    Fixture f;
    f.state = s;
    // Just the word of the state under test leads here and the other 25 lead to the default, so a
    // wrong index would give 0x3B90C0 in the call list.
    f.route = 0x35B284;  // three calls, then the second state word 6
    const harness::Outcome o = step(f);
    std::vector<u32> want = {kTick, kQueue, kDefaultCall};
    if (s == 7 || s == 8) want.insert(want.begin(), kLeaveCheck);  // asked first, answering 0
    EXPECT_EQ(unit_test::call_targets(o), want);
    EXPECT_EQ(rd16(kSecond), 6u);
  }
}

// The charges of the placed layout: the prologue and dispatch take 24
// cycles, each case its blocks, the epilogue 7 (6 joined after the load of ra).
TEST_F(Machine, ShortCasesChargeTheirBlocks) {
  // The sums are kept apart by block so that a changed charge can be traced to its block. The
  // first row is 24 for the way in, 2 + 5 + 2 for the case and 6 for the way out, 39 in all.
  const struct {
    u32 route;
    u64 own;
  } cases[] = {{0x35B2A8, 24 + 2 + 5 + 2 + 6}, {0x35B284, 24 + 2 + 2 + 2 + 1 + 2 + 1 + 6}, {kDefault, 24 + 8 + 6},
               {0x35AAC8, 24 + 2 + 2 + 7}, {0x35AE58, 24 + 2 + 5 + 7}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.route);
    Fixture f;
    f.route = k.route;
    EXPECT_EQ(harness::own_cycles(kStep, kStep, kStepEnd, step_setup(f)).own, k.own);
  }
}

// States 7 and 8: kind 9 asks 0x3B1198, then 0x3B1378 for any kind; both
// answering sends the step through set_state twice and on to the case of 23.
TEST_F(Machine, StatesSevenAndEightAskBeforeTheDispatch) {
  // Read alone, the first answer moves the state to 25 (second row) and the second answer moves it
  // to 23 (fifth row). With both, 23 is set last and wins. The fourth row scripts a 1 for 0x3B1198
  // with kind 2 and expects no call to it, so the question depends on the kind.
  const struct {
    u16 state;
    u8 kind;
    u64 first, second;
    std::vector<u32> calls;
    u16 dispatched;  // the state word the table was read with
  } cases[] = {
      {7, 9, 1, 1, {0x3B1198, kLeaveCheck}, 23},
      {8, 9, 1, 0, {0x3B1198, kLeaveCheck}, 25},
      {8, 9, 0, 0, {0x3B1198, kLeaveCheck}, 8},
      {7, 2, 1, 0, {kLeaveCheck}, 7},
      {7, 2, 0, 1, {kLeaveCheck}, 23},
      {9, 9, 1, 1, {}, 9},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.state << " kind " << int{k.kind} << " answers " << k.first << k.second);
    script_answers({{0x3B1198, k.first}, {kLeaveCheck, k.second}});
    Fixture f;
    f.state = k.state;
    f.kind = k.kind;
    // only the state the step dispatches on leads to case 0x35B2A8 (state 0, second word 10)
    const harness::Outcome o = harness::checked_run(
        kStep, step_setup(f, step_writes(), [d = k.dispatched] { wr32(kStateTable + 4 * d, 0x35B2A8); }));
    // The questions come first, then the two calls of case 0x35B2A8. Had the step dispatched on
    // another state, the default's 0x3B90C0 would stand where the cue call is expected.
    std::vector<u32> want = k.calls;
    want.insert(want.end(), {kDefaultCall, kCue});
    EXPECT_EQ(unit_test::call_targets(o), want);
    EXPECT_EQ(rd16(kSecond), 10u);
    // The case reached stores 0 itself, so the state word cannot show which state was dispatched;
    // that is why the hook places the route under the expected state alone.
    EXPECT_EQ(state_after(), 0u);
    // set_state's companions: the flag word 1 and the timer restarted
    const bool set = k.dispatched != k.state;
    // Both variables start at 0, so a 1 here means that the state was changed before the dispatch.
    EXPECT_EQ(rd32(kFlagWord), set ? 1u : 0u);
    EXPECT_EQ(rd16(kGp - 0x743C), set ? 1u : 0u);
  }
}

// A table word that is no entry of the unit leaves through the dispatcher:
// another unit's routine is entered as a jump (it returns to our caller with
// the frame still made); an address inside the unit without an entry is
// reported.
TEST_F(Machine, TableWordsOutsideTheEntriesLeaveThroughTheDispatcher) {
  // The target is a recording stub of another unit. It returns straight to the step's caller, so
  // the epilogue does not run: sp stays 0x50 lower and s1 and s2 still hold the step's working
  // values.
  Fixture f;
  f.route = 0x3C4AE0;
  const harness::Outcome o = step(f);
  EXPECT_EQ(unit_test::call_targets(o), std::vector<u32>{0x3C4AE0});
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp - 0x50);
  EXPECT_EQ(o.ctx.gpr[s1].lo, kP);
  EXPECT_EQ(o.ctx.gpr[s2].lo, 0x440000u);

  f.route = 0x35A748;  // the delay slot of the first call of case 0x35A744
  // An address that is no entry stops the run, so this goes through halting_run and looks for the
  // address in the halt reason. The empty call list shows that nothing of the case ran first.
  const harness::Outcome h = halting_run::run(kStep, step_setup(f));
  EXPECT_NE(ps2::halt_reason().find("0x0035A748"), std::string::npos) << ps2::halt_reason();
  EXPECT_TRUE(h.calls.empty());
}

// ---- the case blocks, one step each (kind 10 skips the kind handlers) ---------------------------

struct Case {
  // One row of the table test. The label goes to SCOPED_TRACE, so a failing row can be found by
  // its text.
  const char* what;
  u32 route;
  // Called for every row without a test for emptiness, so a row with nothing to change passes the
  // do-nothing lambda `none`. The last member, by contrast, is tested before its call and may be
  // left out.
  std::function<void(Fixture&)> more;
  Answers answers;
  std::vector<u32> calls;
  u16 state;  // after the step
  std::function<void(const harness::Outcome&)> check = {};
};

// The calls of a loop of four rounds, each asking 0x3B15D0 and then 0x3BA818 while both answer 0.
std::vector<u32> loop_pairs() {
  std::vector<u32> v;
  for (int i = 0; i < 4; ++i) {
    v.push_back(0x3B15D0);
    v.push_back(0x3BA818);
  }
  return v;
}
std::vector<u32> cat(std::vector<u32> a, const std::vector<u32>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The calls of the main chain from its later entry, with no kind handler adding stub calls. Being
// namespace-scope objects in one file, the two lists are built in the order written, so this one
// has to stay above the list that copies it.
const std::vector<u32> kChainFromM3a = {0x3B6218, kQueue, 0x3ADD60, 0x3AE210, 0x3ADC78, 0x3BF8C8, 0x3C3120, 0x3C45B0};
const std::vector<u32> kChainFromM1 = cat({0x3AE3E0, 0x3ADD60, 0x3C18B8}, kChainFromM3a);

TEST_F(Machine, EveryStateCaseRunsItsBlock) {
  const auto none = [](Fixture&) {};
  const Case cases[] = {
      {"0x35A744, kind 10: loop B", 0x35A744, none, {},
       cat(cat({0x393708, 0x3ADB20, 0x3ADB90}, loop_pairs()), {0x3CA418, 0x3AE670, 0x3AE698}), 0,
       [](const harness::Outcome& o) {
         // With P+0x0F clear the case also calls 0x3ADB20 and 0x3ADB90; the next row sets the byte
         // and expects both gone. The loop's calls therefore start at index 3 here, and each round
         // takes two, which gives 3 + 2 * i.
         EXPECT_EQ(ram(kP + 0x13)[0], 1u);
         EXPECT_EQ(ram(kP + 0x12)[0], 4u);
         EXPECT_EQ(rd16(kSecond), 5u);
         EXPECT_EQ(o.calls[2].a[0], 1u);
         for (u32 i = 0; i < 4; ++i) EXPECT_EQ(o.calls[3 + 2 * i].a[0], i);
       }},
      {"0x35A744 with P+0x0F set", 0x35A744, [](Fixture& f) { f.bytes[0x0F] = 1; }, {},
       cat(cat({0x393708}, loop_pairs()), {0x3CA418, 0x3AE670, 0x3AE698}), 0},
      {"0x35A860: the main chain from M1", 0x35A860, none, {}, kChainFromM1, 3,
       [](const harness::Outcome&) { EXPECT_EQ(ram(kP + 0x0F)[0], 1u); }},
      {"0x35A92C: from M3a", 0x35A92C, none, {{0x3C45B0, 1}}, kChainFromM3a, 4,
       [](const harness::Outcome&) { EXPECT_EQ(ram(kP + 0x0F)[0], 0u); }},
      // The halfword the timer takes is unsigned: the sign bit set does not extend.
      {"0x35A92C: from M3a, the halfword 0x8123", 0x35A92C, [](Fixture& f) { f.halves[-0x74D8] = 0x8123; },
       {{0x3C45B0, 1}}, kChainFromM3a, 4,
       [](const harness::Outcome& o) {
         EXPECT_EQ(rd32(kTimer), 0x8123u);
         // The call is looked up by its target, not by position, so this check does not depend on
         // where it stands in the chain. The third argument must be the same zero-extended
         // halfword as the timer.
         for (const harness::StubCall& k : o.calls)
           if (k.target == 0x3C3120) {
             EXPECT_EQ(k.a[2], 0x8123u);
           }
       }},
      {"0x35AAC8: M8", 0x35AAC8, none, {}, {0x3C45B0}, 5},
      {"0x35AAC8: M8 answered", 0x35AAC8, none, {{0x3C45B0, 7}}, {0x3C45B0}, 4},
      {"0x35AAE0", 0x35AAE0, [](Fixture& f) { f.halves[-0x7448] = 0xFFFE; f.halves[-0x7446] = 3; }, {},
       cat(cat({0x36D010, kCue}, loop_pairs()), {0x3992C8}), 6,
       [](const harness::Outcome& o) {
         // 0xFFFE is -2 as a signed halfword, and the register must hold it sign-extended to the
         // full width.
         EXPECT_EQ(o.calls[0].a[0], sx(0xFFFFFFFEu));
         EXPECT_EQ(o.calls[0].a[1], 3u);
         EXPECT_EQ(o.calls[1].a[0], 0x100u);  // the cue of index 0
       }},
      {"0x35AAF4, kind 9: loop D", 0x35AAF4, [](Fixture& f) { f.kind = 9; f.halves[-0x743A] = 2; }, {},
       {kCue, 0x3BA818, 0x3BA818, 0x3BA818, 0x3BA818, 0x3992C8}, 6,
       [](const harness::Outcome& o) {
         EXPECT_EQ(o.calls[0].a[0], 0x102u);
         for (u32 i = 0; i < 4; ++i) EXPECT_EQ(o.calls[1 + i].a[0], i);
         for (u32 i = 0; i < 4; ++i) EXPECT_EQ(o.calls[1 + i].a[1], 0u);
       }},
      {"0x35AB74, kind 10: state 8", 0x35AB74, none, {},
       {0x3ADE18, 0x3B5CA8, 0x3BB8E8, 0x3BB8E8, 0x36D5D0, 0x3C1EC0, 0x3533E8}, 8,
       [](const harness::Outcome&) { EXPECT_EQ(rd16(kGp - 0x747C), 1u); }},
      {"0x35AB74, kind 2 and the word 1: state 7", 0x35AB74,
       [](Fixture& f) { f.kind = 2; f.words[-0x71EC] = 1; }, {},
       {0x3ADE18, 0x3B5CA8, 0x3BB8E8, 0x3BB8E8, 0x36D5D0, 0x3C1EC0}, 7,
       [](const harness::Outcome&) {
         // With the word at gp-0x71EC set to 1, kinds 2 and 7 end in state 7 with the timer at 5
         // and without the call to 0x3533E8, while kinds 5 and 9 still end in state 8.
         EXPECT_EQ(rd32(kTimer), 5u);
         EXPECT_EQ(rd16(kGp - 0x747C), 0u);
       }},
      {"0x35AB74, kind 5 and the word 1: state 8", 0x35AB74,
       [](Fixture& f) { f.kind = 5; f.words[-0x71EC] = 1; }, {},
       {0x3ADE18, 0x3B5CA8, 0x3BB8E8, 0x3BB8E8, 0x36D5D0, 0x3C1EC0, 0x3533E8}, 8},
      {"0x35AC10, the timer at 0", 0x35AC10, none, {}, {0x3B5328}, 5,
       [](const harness::Outcome&) { EXPECT_EQ(rd32(kTimer), 0xFFFFFFFFu); }},
      {"0x35AC10 answered, timer -1, P+0x02 set", 0x35AC10,
       [](Fixture& f) { f.timer = -1; f.bytes[0x02] = 1; }, {{0x3B5328, 1}, {kPassCheck, 1}},
       {0x3B5328, 0x3533E8, kPassCheck, 0x3753D0, 0x375190, kQueue, 0x374CD8, 0x374CD8, 0x3AE670, 0x3B6220, kTick,
        0x3C6C60},
       15,
       [](const harness::Outcome&) {
         // The step goes through two cases at once. Case 0x35B160 loads 82, as its own row shows,
         // and the part that follows counts one down to 81. 82 is 0x52, which has bit 4 set, so
         // the calls end with 0x3C6C60 after the tick. The table words of states 14 and 15 lead to
         // the default here, so this path does not use the table.
         EXPECT_EQ(rd32(kTimer), 81u);
         EXPECT_EQ(rd16(kGp - 0x743C), 1u);
       }},
      {"0x35AC6C, kind 10", 0x35AC6C, none, {}, {kTick, 0x3B7B98}, 5},
      {"0x35AE58, the timer at 0", 0x35AE58, none, {}, {kTick}, 5,
       [](const harness::Outcome&) { EXPECT_EQ(rd32(kTimer), 1u); }},
      {"0x35AEEC, P+0x09 = 1", 0x35AEEC, [](Fixture& f) { f.bytes[0x09] = 1; f.timer = 9; }, {},
       {0x3ADB20, 0x3B0260, 0x3ADB90, kCue, 0x374CD8, 0x3BA548, kTick, 0x3BA560}, 11,
       [](const harness::Outcome& o) {
         // The timer is set to 9 beforehand so that its clearing shows. The same step goes on into
         // the work of case 0x35AF44, which accounts for the tick and the 0x3BA560 call at the
         // end.
         EXPECT_EQ(ram(kP + 0x10)[0], 1u);
         EXPECT_EQ(rd32(kTimer), 0u);
         EXPECT_EQ(o.calls[4].a[0], 0x1055u);
         EXPECT_EQ(o.calls[7].a[0], kP + 0x21);
         EXPECT_EQ(o.calls[7].a[1], kP + 0x20);
       }},
      {"0x35AF44, 0x3BA560 answering 3: state 12", 0x35AF44, none, {{0x3BA560, 3}},
       {kTick, 0x3BA560, 0x3B02C8}, 12,
       [](const harness::Outcome& o) {
         // The answer is kept in gp-0x65D8, so later steps can act on it without asking again.
         EXPECT_EQ(rd16(kGp - 0x65D8), 3u);
         EXPECT_EQ(o.calls[2].a[0], kP + 0x21);
       }},
      {"0x35B038, kind 10", 0x35B038, [](Fixture& f) { f.bytes[0x21] = 1; f.halves[-0x7440 + 2] = 7; }, {},
       {kQueue, 0x374CD8, 0x3C6C60, kTick}, 13,
       [](const harness::Outcome& o) {
         // P+0x21 is 1, so the second halfword of the table at gp-0x7440 is the one cleared, from
         // 7 to 0.
         EXPECT_EQ(rd16(kGp - 0x7440 + 2), 0u);
         EXPECT_EQ(rd32(kTimer), 1u);
         EXPECT_EQ(o.calls[1].a[0], 0x1056u);
         EXPECT_EQ(o.calls[2].a[0], 0x4FB9F8u);
         EXPECT_EQ(o.calls[2].a[1], 10u);
         EXPECT_EQ(o.calls[2].a[2], 1u);
         EXPECT_EQ(o.calls[2].a[3], 123u);
       }},
      {"0x35B038, kind 4: the timer 150 and done in one step", 0x35B038,
       [](Fixture& f) { f.kind = 4; f.bytes[0x21] = 1; f.halves[-0x7428 + 2] = 0xFFF0; f.words[-0x7430] = 77; }, {},
       {kQueue, kTick, 0x3CD440, 0x3B02C8}, 13,
       [](const harness::Outcome& o) {
         // The case loads 150 and the same step goes on to count it to 151, which is also what
         // sets the second state word to 6.
         EXPECT_EQ(rd32(kTimer), 151u);
         EXPECT_EQ(rd16(kSecond), 6u);
         EXPECT_EQ(rd16(kGp - 0x7428 + 2), 0u);  // cleared before it is read
         EXPECT_EQ(o.calls[2].a[0], 1u);
         EXPECT_EQ(o.calls[2].a[1], 77u);
         // The 0 follows from the clearing: the fixture placed 0xFFF0 in this halfword. When case
         // 0x35B0A4 is entered directly there is no clearing, and the same value arrives as -16.
         EXPECT_EQ(o.calls[2].a[2], 0u);
       }},
      {"0x35B0A4, kind 8 at 150", 0x35B0A4, [](Fixture& f) { f.kind = 8; f.timer = 150; }, {}, {}, 5,
       [](const harness::Outcome&) { EXPECT_EQ(rd16(kSecond), 6u); }},
      {"0x35B160 with P+0x08 and P+0x03 set", 0x35B160, [](Fixture& f) { f.bytes[0x08] = 1; f.bytes[0x03] = 1; },
       {{0x3AE670, 1}}, {0x3753D0, 0x375190, kQueue, 0x374CD8, 0x374CD8, 0x3AE670, 0x3B0260}, 0,
       [](const harness::Outcome& o) {
         // Both bytes started at 0x55, so a 0 proves the store. Here 0x3AE670 answers 1, the step
         // stops in state 0, and the timer keeps the 82 just loaded.
         EXPECT_EQ(ram(kSlotByte0)[0], 0u);
         EXPECT_EQ(ram(kSlotByte1)[0], 0u);
         EXPECT_EQ(ram(kP + 0x11)[0], 1u);
         EXPECT_EQ(rd32(kTimer), 82u);
         EXPECT_EQ(o.calls[3].a[0], 65u);
         EXPECT_EQ(o.calls[4].a[0], 66u);
       }},
      {"0x35B1F0 at 1: the end", 0x35B1F0, [](Fixture& f) { f.timer = 1; }, {}, {kTick, 0x3992C8, 0x3ADFA8}, 0,
       [](const harness::Outcome&) {
         // From 1 the timer reaches 0, and that triggers the two closing calls and state 0. The
         // flag word is set because 1 is below 67.
         EXPECT_EQ(rd32(kTimer), 0u);
         EXPECT_EQ(rd32(kFlagWord), 1u);
       }},
      {"0x35B284", 0x35B284, none, {}, {kTick, kQueue, kDefaultCall}, 5,
       [](const harness::Outcome&) { EXPECT_EQ(rd16(kSecond), 6u); }},
      {"0x35B2A8", 0x35B2A8, none, {}, {kDefaultCall, kCue}, 0,
       [](const harness::Outcome& o) {
         EXPECT_EQ(rd16(kSecond), 10u);
         EXPECT_EQ(o.calls[1].a[0], 2u);
       }},
      {"0x35B2CC", 0x35B2CC, none, {{0x3C5388, 1}},
       {kDefaultCall, 0x3C4AE0, kLeaveCheck, kFinish, kTick, 0x3C5388}, 12,
       [](const harness::Outcome& o) {
         EXPECT_EQ(ram(kSlotByte0)[0], 0u);
         EXPECT_EQ(ram(kSlotByte1)[0], 0u);
         EXPECT_EQ(o.calls[5].a[0], kP + 0x20);
       }},
      {"0x35B2E4, 0x3C5388 answering 2", 0x35B2E4, [](Fixture& f) { f.halves[-0x747C] = 1; }, {{0x3C5388, 2}},
       {kLeaveCheck, kFinish, kTick, 0x3C5388}, 5,
       [](const harness::Outcome&) { EXPECT_EQ(rd16(kGp - 0x747C), 0u); }},
      {"0x35B2E4, 0x3B1378 answering: set_state 23", 0x35B2E4, none, {{kLeaveCheck, 1}},
       {kLeaveCheck, kFinish, kTick, 0x3C5388}, 23},
      {"0x35B340", 0x35B340, none, {{0x3B6C68, 1}},
       {kCue, kDefaultCall, 0x3B6C00, kLeaveCheck, kFinish, kTick, 0x3B6C68}, 12,
       [](const harness::Outcome& o) {
         EXPECT_EQ(ram(kSlotByte0)[0], 0u);
         EXPECT_EQ(ram(kSlotByte1)[0], 0u);
         EXPECT_EQ(o.calls[2].a[0], kP);
         EXPECT_EQ(o.calls[6].a[0], kP);
       }},
      {"0x35B340, 0x3B6C68 answering 0: state 21", 0x35B340, none, {},
       {kCue, kDefaultCall, 0x3B6C00, kLeaveCheck, kFinish, kTick, 0x3B6C68}, 21},
      {"0x35B3B4", 0x35B3B4, none, {}, {kDefaultCall, 0x3B90C0}, 5},
      {"0x35B3C4, the timer at 0, kind 8", 0x35B3C4, [](Fixture& f) { f.kind = 8; }, {}, {kKind8Tick}, 5,
       [](const harness::Outcome&) { EXPECT_EQ(rd32(kTimer), 1u); }},
      // Signed halfwords and words, and the branches each way at their bounds.
      {"0x35AAE0, the second halfword negative", 0x35AAE0,
       [](Fixture& f) { f.halves[-0x7448] = 5; f.halves[-0x7446] = 0x8003; }, {},
       cat(cat({0x36D010, kCue}, loop_pairs()), {0x3992C8}), 6,
       [](const harness::Outcome& o) {
         // The two arguments are extended separately: 5 stays 5, while 0x8003 has its sign bit set
         // and becomes 0xFFFF8003.
         EXPECT_EQ(o.calls[0].a[0], 5u);
         EXPECT_EQ(o.calls[0].a[1], sx(0xFFFF8003u));
       }},
      // The cue index is read unsigned: 0x8002 is no negative index, it is out
      // of the table and cues index 0.
      {"0x35AAF4, kind 9, the cue index 0x8002", 0x35AAF4, [](Fixture& f) { f.kind = 9; f.halves[-0x743A] = 0x8002; },
       {}, {kCue, 0x3BA818, 0x3BA818, 0x3BA818, 0x3BA818, 0x3992C8}, 6,
       [](const harness::Outcome& o) { EXPECT_EQ(o.calls[0].a[0], 0x100u); }},
      {"0x35AB74, kind 9: state 8", 0x35AB74, [](Fixture& f) { f.kind = 9; f.words[-0x71EC] = 1; }, {},
       {0x3ADE18, 0x3B5CA8, 0x3BB8E8, 0x3BB8E8, 0x36D5D0, 0x3C1EC0, 0x3533E8}, 8},
      {"0x35AB74, kind 7 (kind - 5 = 2) and the word 1: state 7", 0x35AB74,
       [](Fixture& f) { f.kind = 7; f.words[-0x71EC] = 1; }, {},
       {0x3ADE18, 0x3B5CA8, 0x3BB8E8, 0x3BB8E8, 0x36D5D0, 0x3C1EC0}, 7,
       [](const harness::Outcome&) { EXPECT_EQ(rd32(kTimer), 5u); }},
      {"0x35AC10, timer -1, P+0x02 clear", 0x35AC10, [](Fixture& f) { f.timer = -1; }, {}, {0x3B5328}, 5,
       [](const harness::Outcome&) { EXPECT_EQ(rd32(kTimer), 0xFFFFFFFFu); }},
      {"0x35AC6C, P+0x02 set, the check answering 0", 0x35AC6C, [](Fixture& f) { f.bytes[0x02] = 1; }, {},
       {kPassCheck, kTick, 0x3B7B98}, 5},
      {"0x35AC6C, P+0x02 set, the check answering: state 14 on to 15", 0x35AC6C,
       [](Fixture& f) { f.bytes[0x02] = 1; }, {{kPassCheck, 1}},
       {kPassCheck, 0x3753D0, 0x375190, kQueue, 0x374CD8, 0x374CD8, 0x3AE670, 0x3B6220, kTick, 0x3C6C60}, 15,
       [](const harness::Outcome&) { EXPECT_EQ(rd32(kTimer), 81u); }},
      // Kind 9: the tick's answer below 3 is signed (-1 stays in the pass).
      {"0x35AC6C, kind 9, the tick answering -1", 0x35AC6C, [](Fixture& f) { f.kind = 9; },
       {{kTick, ~u64{0}}}, {kTick, 0x393810, 0x3B7B98}, 5,
       [](const harness::Outcome&) { EXPECT_EQ(rd32(kGp - 0x65DC), 1u); }},
      {"0x35AC6C, kind 9, the tick answering 3: state 16", 0x35AC6C, [](Fixture& f) { f.kind = 9; },
       {{kTick, 3}, {0x393810, 1}}, {kTick, 0x393810, 0x346600}, 16,
       [](const harness::Outcome&) { EXPECT_EQ(rd32(kGp - 0x65DC), 0u); }},
      {"0x35AC6C, kind 9, the count at -16 is below 3601", 0x35AC6C,
       [](Fixture& f) { f.kind = 9; f.words[-0x65DC] = 0xFFFFFFF0u; }, {{kTick, 1}, {0x393810, 1}},
       {kTick, 0x393810, 0x3B7B98}, 5,
       [](const harness::Outcome&) { EXPECT_EQ(rd32(kGp - 0x65DC), 0xFFFFFFF0u); }},
      {"0x35AC6C, kind 9, the count at 3601: state 16", 0x35AC6C,
       [](Fixture& f) { f.kind = 9; f.words[-0x65DC] = 3601; }, {{kTick, 1}, {0x393810, 1}},
       {kTick, 0x393810, 0x346600}, 16},
      {"0x35AE58, the timer at -5", 0x35AE58, [](Fixture& f) { f.timer = -5; }, {}, {kTick}, 5,
       [](const harness::Outcome&) { EXPECT_EQ(rd32(kTimer), static_cast<u32>(-4)); }},
      {"0x35AF44, 0x3BA560 answering 1 at the timer -5", 0x35AF44, [](Fixture& f) { f.timer = -5; },
       {{0x3BA560, 1}}, {kTick, 0x3BA560}, 5,
       [](const harness::Outcome&) {
         // The step that receives the answer stores it but does not count, since -5 is still below
         // 3; the timer therefore stays at -5. The row with the timer at 3 finishes in the same
         // step.
         EXPECT_EQ(rd16(kGp - 0x65D8), 1u);
         EXPECT_EQ(rd32(kTimer), static_cast<u32>(-5));
       }},
      {"0x35AF44, 0x3BA560 answering 2 at the timer -5", 0x35AF44, [](Fixture& f) { f.timer = -5; },
       {{0x3BA560, 2}}, {kTick, 0x3BA560}, 5,
       [](const harness::Outcome&) { EXPECT_EQ(rd16(kGp - 0x65D8), 2u); }},
      {"0x35AF44, 0x3BA560 answering 2 at the timer 3: state 0", 0x35AF44, [](Fixture& f) { f.timer = 3; },
       {{0x3BA560, 2}}, {kTick, 0x3BA560, kQueue, 0x3ADFA8, 0x3992C8, 0x35CCE0, 0x3BA4B8}, 0},
      {"0x35B038, kind 2: the timer 150", 0x35B038, [](Fixture& f) { f.kind = 2; f.timer = 9; }, {},
       {kQueue, kFinish, kTick}, 13,
       [](const harness::Outcome&) {
         // The 9 from the fixture must not survive: the case loads 150 over it and then counts
         // once.
         EXPECT_EQ(rd32(kTimer), 151u);
         EXPECT_EQ(rd16(kSecond), 6u);
       }},
      {"0x35B038, kind 8: the timer 150 and done", 0x35B038, [](Fixture& f) { f.kind = 8; f.timer = 9; }, {},
       {kQueue}, 13,
       [](const harness::Outcome&) {
         EXPECT_EQ(rd32(kTimer), 151u);
         EXPECT_EQ(rd16(kSecond), 6u);
       }},
      {"0x35B0A4, kind 4 at 150, the tally -16", 0x35B0A4,
       [](Fixture& f) { f.kind = 4; f.timer = 150; f.bytes[0x21] = 1; f.halves[-0x7428 + 2] = 0xFFF0; f.words[-0x7430] = 77; },
       {}, {kTick, 0x3CD440, 0x3B02C8}, 5,
       [](const harness::Outcome& o) {
         // At 150 this step is the last of the count, so kind 4 makes its two closing calls and
         // passes the tally from gp-0x7426, sign-extended from 0xFFF0 to -16.
         EXPECT_EQ(rd32(kTimer), 151u);
         EXPECT_EQ(rd16(kSecond), 6u);
         EXPECT_EQ(o.calls[1].a[0], 1u);
         EXPECT_EQ(o.calls[1].a[1], 77u);
         EXPECT_EQ(o.calls[1].a[2], sx(0xFFFFFFF0u));
         EXPECT_EQ(o.calls[2].a[0], kP + 0x21);
       }},
      {"0x35B0A4, kind 8 at -10", 0x35B0A4, [](Fixture& f) { f.kind = 8; f.timer = -10; }, {}, {}, 5,
       [](const harness::Outcome&) {
         // An unsigned comparison would take -10 for a value far past 150 and set the second word
         // to 6. It must stay 0.
         EXPECT_EQ(rd32(kTimer), static_cast<u32>(-9));
         EXPECT_EQ(rd16(kSecond), 0u);
       }},
      // Below 67 signed: the flag word; the low bits 0x18 of -8 set: the cue.
      {"0x35B1F0 at -8", 0x35B1F0, [](Fixture& f) { f.timer = -8; }, {}, {kTick, 0x3C6C60, 0x3992C8, 0x3ADFA8}, 0,
       [](const harness::Outcome&) {
         EXPECT_EQ(rd32(kTimer), static_cast<u32>(-9));
         EXPECT_EQ(rd32(kFlagWord), 1u);
       }},
      {"0x35B340, 0x3B1378 answering: set_state 23", 0x35B340, none, {{kLeaveCheck, 1}},
       {kCue, kDefaultCall, 0x3B6C00, kLeaveCheck, kFinish, kTick, 0x3B6C68}, 23},
      {"0x35B3C4, the timer at -3, kind 8", 0x35B3C4, [](Fixture& f) { f.kind = 8; f.timer = -3; }, {}, {kKind8Tick}, 5,
       [](const harness::Outcome&) { EXPECT_EQ(rd32(kTimer), static_cast<u32>(-2)); }},
  };
  // Each row scripts its own answers and starts from a fresh fixture, so rows can be added or
  // reordered freely. The route is set before the row's own changes, and the checks read memory
  // before the next row rebuilds it.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    script_answers(k.answers);
    Fixture f;
    f.route = k.route;
    k.more(f);
    const harness::Outcome o = step(f);
    EXPECT_EQ(unit_test::call_targets(o), k.calls);
    EXPECT_EQ(state_after(), k.state);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    if (k.check) k.check(o);
  }
}

// M4, the mask from gp-0x7440 (bit 0) and gp-0x743E (bit 1).
TEST_F(Machine, TheMaskStepSetsTheSideBytes) {
  // A nonzero halfword sets its bit whatever its value: 5 gives mask 1, not 5. The last two
  // columns are the opposite flags, 1 when the halfword is 0: gp-0x6A84 follows gp-0x743E, and
  // gp-0x6A88 follows gp-0x7440.
  const struct {
    u16 h7440, h743E;
    u8 mask, count, b1c, b1d;
    u32 w6a84, w6a88;
  } cases[] = {
      {0, 0, 0, 0, 0, 0, 1, 1},
      {5, 0, 1, 1, 0, 1, 1, 0},
      {0, 1, 2, 1, 0x77, 0x66, 0, 1},  // count 1 stores neither byte
      {1, 1, 3, 2, 1, 0, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.h7440 << " " << k.h743E);
    Fixture f;
    f.route = 0x35A92C;
    f.halves = {{-0x7440, k.h7440}, {-0x743E, k.h743E}};
    // The starting values make stores visible. 0x77 and 0x66 are still there in the row where
    // neither byte is stored, the 9s must turn to 0, and the 0x12 at P+0x30 must appear as the
    // word at P+0x2C. P+0x30 itself is the first byte past the range step_writes() lists.
    f.bytes = {{0x1C, 0x77}, {0x1D, 0x66}, {0x1F, 9}, {0x20, 9}, {0x21, 9}, {0x30, 0x12}};
    step(f);
    EXPECT_EQ(ram(kP + 0x1B)[0], k.mask);
    EXPECT_EQ(ram(kP + 0x1A)[0], k.count);
    EXPECT_EQ(ram(kP + 0x1C)[0], k.b1c);
    EXPECT_EQ(ram(kP + 0x1D)[0], k.b1d);
    EXPECT_EQ(rd16(kGp - 0x7436), k.mask);
    EXPECT_EQ(rd32(kGp - 0x6A84), k.w6a84);
    EXPECT_EQ(rd32(kGp - 0x6A88), k.w6a88);
    EXPECT_EQ(rd32(kP + 0x2C), 0x12u);
    for (const u32 off : {0x1Fu, 0x20u, 0x21u}) EXPECT_EQ(ram(kP + off)[0], 0u);
  }
}

// Case 0x35A744's ends: kind 9 runs loop A into the main chain; 0x3AE670 or
// 0x3AE698 answering removes the frame and jumps on (they return to our caller).
TEST_F(Machine, InitialisationEndsInTheChainOrATailJump) {
  {
    Fixture f;
    f.route = 0x35A744;
    f.kind = 9;
    // Skips the 0x3ADB20 and 0x3ADB90 calls, so the expected list goes from 0x393708 straight to
    // the calls of kind 9.
    f.bytes[0x0F] = 1;
    const harness::Outcome o = step(f, handler_writes());
    const std::vector<u32> want = cat({0x393708, 0x3B7A58, 0x3C0CD0, 0x3BA818, 0x3BA818, 0x3BA818, 0x3BA818},
                                      kChainFromM1);
    EXPECT_EQ(unit_test::call_targets(o), want);
    EXPECT_EQ(state_after(), 3u);
    EXPECT_EQ(rd16(kGp - 0x743E), 1u);
    EXPECT_EQ(rd32(kGp - 0x6A78), 1u);
  }
  // If 0x3AE670 answers, 0x3AE698 is not asked and the step leaves through 0x3ADFB0. If 0x3AE670
  // answers 0 and 0x3AE698 answers, the step leaves through 0x3C4868.
  const struct {
    Answers answers;
    std::vector<u32> tail;
  } cases[] = {{{{0x3AE670, 1}}, {0x3AE670, kFinish}}, {{{0x3AE698, 4}}, {0x3AE670, 0x3AE698, 0x3C4868}}};
  for (const auto& k : cases) {
    script_answers(k.answers);
    Fixture f;
    f.route = 0x35A744;
    f.bytes[0x0F] = 1;
    const harness::Outcome o = step(f);
    EXPECT_EQ(unit_test::call_targets(o), cat(cat({0x393708}, loop_pairs()), cat({0x3CA418}, k.tail)));
    // Unlike the leave through the state table, the frame is gone before the jump, so sp is back
    // at its starting value.
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.calls.back().depth + 1, o.calls.front().depth);  // a jump, at the step's own depth
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, s0, t0, t1, gp, sp, ra}));
  }
}

// Case 0x35AC6C by the tick's result s0 and the kind.
TEST_F(Machine, PassCaseBranchesOnTheTickResult) {
  // Each row scripts the tick's answer, and the label names the path expected for it. Kind 9 adds
  // a count at gp-0x65DC that ends the pass once it reaches 3601, even while the tick still
  // answers less than 3.
  const struct {
    const char* what;
    u8 kind;
    i64 s0;
    u64 counted;  // 0x393810's answer
    i32 steps;    // gp-0x65DC before
    u8 b1f;
    std::vector<u32> calls;
    u16 state;
  } cases[] = {
      {"s0 4: return", 2, 4, 0, 0, 0, {kTick, 0x3B7B98}, 5},
      {"s0 -1: return", 2, -1, 0, 0, 0, {kTick, 0x3B7B98}, 5},
      {"s0 6: state 22", 2, 6, 0, 0, 0, {kTick, 0x3B7B98}, 22},
      {"s0 5, P+0x1F 0: state 6", 2, 5, 0, 0, 0, {kTick, 0x3B7B98, 0x3647E8}, 6},
      {"s0 7, kind 7: no 0x3B7B98", 7, 7, 0, 0, 0, {kTick, 0x3647E8}, 6},
      {"s0 7, kind 8: 0x3F0008, no 0x3647E8", 8, 7, 0, 0, 0, {kKind8Tick, 0x3B7B98}, 6},
      {"kind 9, s0 3: state 16 after counting", 9, 3, 0, 5, 0, {kTick, 0x393810, 0x346600}, 16},
      {"kind 9, s0 2, 3600 counted to 3601: state 16", 9, 2, 0, 3600, 0, {kTick, 0x393810, 0x346600}, 16},
      {"kind 9, s0 2, 3599 counted: return", 9, 2, 0, 3599, 0, {kTick, 0x393810, 0x3B7B98}, 5},
      {"kind 9, s0 2, 3600 not counted: return", 9, 2, 1, 3600, 0, {kTick, 0x393810, 0x3B7B98}, 5},
      {"s0 5, kind 10, P+0x1F set: past switch C", 10, 5, 0, 0, 1,
       {kTick, 0x3B7B98, 0x3647E8, 0x3BFDF8, kDefaultCall, kQueue}, 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Kind 8 calls 0x3F0008 in place of the usual tick, so both stubs get the same answer and a
    // row need not care which is used. The cast keeps a negative answer sign-extended over 64
    // bits.
    script_answers({{kTick, static_cast<u64>(k.s0)}, {kKind8Tick, static_cast<u64>(k.s0)}, {0x393810, k.counted}});
    Fixture f;
    f.route = 0x35AC6C;
    f.kind = k.kind;
    f.bytes[0x1F] = k.b1f;
    f.words[-0x65DC] = static_cast<u32>(k.steps);
    const harness::Outcome o = step(f);
    EXPECT_EQ(unit_test::call_targets(o), k.calls);
    EXPECT_EQ(state_after(), k.state);
    if (k.kind == 9) {
      // The count grows by one when 0x393810 answers 0 and stays put otherwise. 3599 becomes 3600
      // and the pass goes on; 3600 becomes 3601 and the pass ends; 3600 with an answer of 1 stays
      // 3600 and goes on.
      EXPECT_EQ(rd32(kGp - 0x65DC), static_cast<u32>(k.steps + (k.counted == 0)));
    }
  }
}

// ---- the kind switches, handlers real ------------------------------------------------------------

// The labels the plain run reached.
std::vector<u32> reached(const harness::Setup& s) {
  // The probes are read directly after the run they belong to. The setup rebuilds its memory, so
  // this plain run starts from the same state as the checked run made before it.
  harness::run(kStep, harness::Mode::plain, s);
  return harness::probes();
}
bool has(const std::vector<u32>& v, u32 a) { return std::find(v.begin(), v.end(), a) != v.end(); }

TEST_F(Machine, TheKindSwitchesEnterTheHandlerOfTheKind) {
  // Indexed by kind, one list for each switch, in the order of the case blocks that place_tables()
  // sets.
  const u32 handlers_a[] = {0x358B08, 0x358B40, 0x358DA8, 0x358ED0, 0x358ED8, 0x358F20, 0x358F40, 0x358F60};
  const u32 handlers_b[] = {0x359038, 0x359380, 0x3593F0, 0x359698, 0x3596D8, 0x359B98, 0x359C00, 0x359C08};
  const u32 handlers_c[] = {0x359C40, 0x359FB8, 0x35A280, 0x35A310, 0x35A330, 0x35A458, 0x35A460, 0x35A468};
  // 0 to 7 have case blocks, 8 and 9 have table words that lead to the join, and 10 is past the
  // table. The last three must reach the joins without entering a block.
  for (u8 kind = 0; kind <= 10; ++kind) {
    SCOPED_TRACE(int{kind});
    Fixture f;
    f.kind = kind;
    f.bytes[0x0F] = 1;  // switch A's handlers return at once
    f.halves = {{-0x7440, 1}, {-0x743E, 1}};  // both slots enabled: rows_reset draws no row
    f.route = 0x35A860;
    // The handlers run for real here and store far outside the step's own variables, so the wide
    // write set is needed.
    const harness::Setup chain = step_setup(f, handler_writes());
    const harness::Outcome o = harness::checked_run(kStep, chain);
    EXPECT_EQ(state_after(), 3u);
    EXPECT_EQ(ram(kP + 0x0F)[0], 1u);
    const std::vector<u32> a = reached(chain);
    // Each switch enters its case block of the kind only; that block calls the kind's handler.
    for (u32 k = 0; k < 8; ++k) {
      // Compares in both directions: the block of this kind must be reached and the other seven
      // must not. For kinds 8 to 10 the right side is false throughout.
      EXPECT_EQ(has(a, 0x35A8A4 + 0x10 * k), k == kind) << "switch A, case " << k;
      EXPECT_EQ(has(a, 0x35AA20 + 0x10 * k), k == kind) << "switch B, case " << k;
    }
    if (kind < 8) {
      EXPECT_TRUE(has(a, handlers_a[kind]) && has(a, handlers_b[kind]));
    }
    EXPECT_TRUE(has(a, kJoinA) && has(a, kJoinB));
    (void)o;
    if (kind == 9) continue;  // kind 9 ends case 0x35AC6C in state 16 before switch C
    // The path to switch C needs two things: a tick answer that leads out of the pass, such as 7,
    // and P+0x1F set further down. With P+0x1F at 0 the step would end in state 6 before the
    // switch.
    script_answers({{kTick, 7}, {kKind8Tick, 7}});
    Fixture g;
    g.kind = kind;
    g.halves = f.halves;
    g.route = 0x35AC6C;
    g.bytes[0x1F] = 1;
    const harness::Setup pass = step_setup(g, handler_writes());
    harness::checked_run(kStep, pass);
    const std::vector<u32> c = reached(pass);
    for (u32 k = 0; k < 8; ++k) EXPECT_EQ(has(c, 0x35AD9C + 0x10 * k), k == kind) << "switch C, case " << k;
    if (kind < 8) {
      EXPECT_TRUE(has(c, handlers_c[kind]));
    }
    EXPECT_TRUE(has(c, kJoinC));
    // Puts the answers back to 0, because the next kind starts with the main chain again and
    // expects the tick and the others unanswered.
    script_answers({});
  }
}

// ---- timer-driven cases over several steps --------------------------------------------------------

// Runs steps from `f`, each from what the last left (state, timer, second
// word, flag word), and gives the stub calls of each.
std::vector<std::vector<u32>> steps(Fixture f, int n, std::vector<u16>* states = nullptr) {
  std::vector<std::vector<u32>> out;
  for (int i = 0; i < n; ++i) {
    const harness::Outcome o = step(f);
    out.push_back(unit_test::call_targets(o));
    f.state = state_after();
    f.timer = static_cast<i32>(rd32(kTimer));
    f.halves[-0x74D0] = rd16(kSecond);
    f.words[-0x7210] = rd32(kFlagWord);
    // Carries the stored answer of 0x3BA560. Without it the variable would be 0 again in each step
    // and the case would ask once more instead of counting.
    f.halves[-0x65D8] = rd16(kGp - 0x65D8);
    if (states) states->push_back(f.state);
  }
  return out;
}

TEST_F(Machine, TimerCasesRunOverSeveralSteps) {
  {  // 0x35AE58: three steps, then state 2 (gp-0x7400 clear)
    Fixture f;
    f.route = 0x35AE58;
    // The timer starts at 0 and counts 1, 2, 3; on reaching 3 the step makes the closing calls and
    // changes the state.
    const auto s = steps(f, 3);
    EXPECT_EQ(s[0], std::vector<u32>{kTick});
    EXPECT_EQ(s[1], std::vector<u32>{kTick});
    EXPECT_EQ(s[2], (std::vector<u32>{kTick, 0x3992C8, 0x3ADFA8}));
    EXPECT_EQ(state_after(), 2u);
  }
  // 0x35AE58 with gp-0x7400 set: the element's two sums to 0x3ABDA0; the
  // index is signed (-1, the element below the table) and 1.
  for (const i16 index : {i16{-1}, i16{1}}) {
    SCOPED_TRACE(index);
    Fixture f;
    f.route = 0x35AE58;
    // Starts at 2, so a single step reaches the end at 3.
    f.timer = 2;
    f.halves[-0x7400] = 1;
    const harness::Setup s = step_setup(f, step_writes(), [index] {
      // The index is a halfword in little-endian order, written byte by byte; -1 becomes 0xFF,
      // 0xFF.
      ram(kP + 0x40)[0] = static_cast<u8>(index);
      ram(kP + 0x41)[0] = static_cast<u8>(static_cast<u16>(index) >> 8);
      // The product is signed and the cast lets it wrap in 32 bits, so index -1 gives 0x440940 -
      // 0x60 = 0x4408E0 and index 1 gives 0x4409A0.
      const u32 e = 0x440940 + static_cast<u32>(0x60 * index);
      wr32(e + 0x00, 3);
      wr32(e + 0x04, 100);
      wr32(e + 0x30, 0xFFFFFFFF);
      wr32(e + 0x34, 50);
    });
    const harness::Outcome o = harness::checked_run(kStep, s);
    ASSERT_EQ(unit_test::call_targets(o), (std::vector<u32>{kTick, 0x3992C8, 0x3ADFA8, 0x3ABDA0}));
    EXPECT_EQ(o.calls[3].a[0], 1u);
    EXPECT_EQ(o.calls[3].a[1], 124u);
    EXPECT_EQ(o.calls[3].a[2], 42u);
    EXPECT_EQ(state_after(), 5u);
  }
  {  // 0x35AF44 with h = 1: waits for the timer to reach 3, then state 2
    script_answers({{0x3BA560, 1}});
    Fixture f;
    f.route = 0x35AF44;
    place_tables();
    std::vector<u16> states;
    // The first step stores the answer and leaves the timer at 0; the next three count 1, 2 and 3,
    // and the last of them ends the wait. The second and third steps make no 0x3BA560 call because
    // the answer is carried over.
    const auto s = steps(f, 4, &states);
    EXPECT_EQ(s[0], (std::vector<u32>{kTick, 0x3BA560}));
    EXPECT_EQ(s[1], std::vector<u32>{kTick});
    EXPECT_EQ(s[2], std::vector<u32>{kTick});
    EXPECT_EQ(s[3], (std::vector<u32>{kTick, 0x3ADFA8, 0x3992C8, 0x35CCE0, 0x3BA4B8}));
    EXPECT_EQ(states, (std::vector<u16>{5, 5, 5, 2}));
    EXPECT_EQ(rd32(kTimer), 3u);
  }
  {  // h = 2: 0x39A140 then state 0
    script_answers({{0x3BA560, 2}});
    Fixture f;
    f.route = 0x35AF44;
    // The answer is already stored and the timer is one short of 3, so this step finishes at once
    // and does not ask 0x3BA560.
    f.halves[-0x65D8] = 2;
    f.timer = 2;
    const harness::Outcome o = step(f);
    EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kTick, kQueue, 0x3ADFA8, 0x3992C8, 0x35CCE0, 0x3BA4B8}));
    EXPECT_EQ(state_after(), 0u);
    EXPECT_EQ(rd32(kFlagWord), 1u);
  }
  {  // 0x35B0A4 from 0: 151 steps for an unlisted kind
    Fixture f;
    f.route = 0x35B0A4;
    f.kind = 3;
    // Starting at 149 saves running the long count. The first step brings the timer to 150 and the
    // second to 151, at which the second state word becomes 6.
    f.timer = 149;
    const auto s = steps(f, 2);
    EXPECT_EQ(s[0], (std::vector<u32>{0x3C6C60, kTick}));
    EXPECT_EQ(s[1], (std::vector<u32>{0x3C6C60, kTick}));
    EXPECT_EQ(rd16(kSecond), 6u);
  }
  {  // 0x35B0A4, kind 2 changed by 0x3ADFB0: 0x3C6C60 as for an unlisted kind
    Fixture f;
    f.route = 0x35B0A4;
    f.kind = 2;
    f.timer = 150;
    // The stub writes 4 over the kind byte while the step is under way. The expected calls show
    // the kind being read again afterwards: 0x3C6C60 is called as the kind is no longer 2, and the
    // closing pair belongs to kind 4.
    harness::script(kFinish, {.v0 = 0, .f0 = 0, .writes = {{ram(kP), {4}}}});
    const harness::Outcome o = step(f);
    EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kFinish, 0x3C6C60, kTick, 0x3CD440, 0x3B02C8}));
    // Removes the scripted write, so the second run keeps kind 2 throughout and makes neither the
    // extra call nor the closing pair.
    script_answers({});
    const harness::Outcome same = step(f);
    EXPECT_EQ(unit_test::call_targets(same), (std::vector<u32>{kFinish, kTick}));
  }
  {  // 0x35B1F0: gp-0x7210 by the tick and the timer, 0x3C6C60 on bits 3 and 4
    // The flag word is set when the timer is below 67 or the tick answers nonzero: 67 with answer
    // 0 leaves it at 0, 66 sets it, and 67 with answer 1 sets it. The effect depends on timer bits
    // 3 and 4 before the count: 0x18 and 8 have one, 0x20 does not.
    const struct {
      i32 timer;
      u64 tick;
      u32 flag;
      bool effect;
    } cases[] = {{67, 0, 0, false}, {66, 0, 1, false}, {67, 1, 1, false}, {0x18, 0, 1, true}, {8, 0, 1, true},
                 {0x20, 0, 1, false}};
    for (const auto& k : cases) {
      SCOPED_TRACE(k.timer);
      script_answers({{kTick, k.tick}});
      Fixture f;
      f.route = 0x35B1F0;
      f.timer = k.timer;
      const harness::Outcome o = step(f);
      EXPECT_EQ(rd32(kFlagWord), k.flag);
      EXPECT_EQ(unit_test::call_targets(o), k.effect ? (std::vector<u32>{kTick, 0x3C6C60}) : std::vector<u32>{kTick});
      EXPECT_EQ(rd32(kTimer), static_cast<u32>(k.timer - 1));
      if (k.effect) {
        EXPECT_EQ(o.calls[1].a[0], 0x4FBA10u);
        EXPECT_EQ(o.calls[1].a[1], 25u);
        EXPECT_EQ(o.calls[1].a[2], 220u);
        EXPECT_EQ(o.calls[1].a[3], 10u);
      }
    }
  }
  {  // 0x35B3C4: four steps, then the final calls by the state word
    const struct {
      u16 state;
      std::vector<u32> last;
    } cases[] = {{23, {0x3B7A68}}, {25, {0x3B90C0}}, {24, {0x3753D0, 0x375190, kQueue, 0x3AE670}}, {5, {}}};
    for (const auto& k : cases) {
      SCOPED_TRACE(k.state);
      Fixture f;
      f.state = k.state;
      f.route = 0x35B3C4;
      // Starts at 1 so that the final step's clearing of the flag word can be seen.
      f.words[-0x7210] = 1;
      const auto routes = [] {
        for (const u16 st : {u16{23}, u16{24}, u16{25}, u16{5}}) wr32(kStateTable + 4 * st, 0x35B3C4);
      };
      for (i32 t = 0; t < 4; ++t) {
        // The timer is set by hand because each run rebuilds the memory. The check at the end of
        // the loop confirms that every step leaves exactly the value the next one starts from.
        f.timer = t;
        EXPECT_EQ(unit_test::call_targets(harness::checked_run(kStep, step_setup(f, step_writes(), routes))),
                  std::vector<u32>{kTick})
            << "timer " << t;
        EXPECT_EQ(rd32(kTimer), static_cast<u32>(t + 1));
      }
      // At 4 the tick is no longer called. The step makes three closing calls shared by the four
      // states, and then those that belong to its state word; state 5 has none of its own.
      f.timer = 4;
      const harness::Outcome o = harness::checked_run(kStep, step_setup(f, step_writes(), routes));
      EXPECT_EQ(unit_test::call_targets(o), cat({0x346600, 0x3992C8, 0x3ADFA8}, k.last));
      EXPECT_EQ(rd32(kFlagWord), 0u);
      EXPECT_EQ(rd32(kTimer), 5u);
    }
  }
}

// ---- the entry sweep --------------------------------------------------------------------------------

TEST_F(Machine, EntrySweep) {
  const std::vector<u32> mine = harness::entries_in<U>({{kStep, kStepEnd}});
  // Guards the sweep: if the entries in the range change in number, the test fails here and does
  // not go on to sweep a different set unnoticed.
  ASSERT_EQ(mine.size() - 1, 195u);
  Fixture f;
  f.bytes[0x0F] = 1;
  // The sweep starts at entries in the middle of the routine, where the prologue has not run. What
  // the prologue would have left, the frame and the saved registers, therefore has to be set up by
  // hand. The dispatch limit of 400 bounds a run that would otherwise loop.
  harness::Setup s{.init =
                       [f](EeContext& c) {
                         place(f);
                         std::memset(ram(kSp), 0, 0x50);
                         wr64(kSp + 0x40, 0x1000);  // ra in the frame
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         // s1 and s2 get the same values that the step itself puts there, as the
                         // jump out through the state table shows.
                         c.gpr[s1].lo = kP;
                         c.gpr[s2].lo = 0x440000;
                         c.gpr[s3].lo = 0x440000;
                         c.gpr[s0].lo = 0;
                         c.gpr[a0].lo = kP;
                         c.gpr[v0].lo = 0;
                       },
                   .max_dispatches = 400,
                   .writes = handler_writes() + Spans{{kSlotByte0, 1}, {kSlotByte1, 1}},
                   .frame = 0x50};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
}

}  // namespace
