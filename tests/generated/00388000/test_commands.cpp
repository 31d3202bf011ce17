// The routines of unit 0x388000 from 0x388170 on (with the harness probes)
// but the leaves and lookups that 00388000/test_leaves.cpp takes: the decision
// routines, the classifier and its dispatch, the choosers, the dispatcher,
// the action routines and the deciders, run as scenarios with scripted
// draws. Unit 0x380000 is the stand-in of common/claim_pass.h (its slot pass
// answers by callback, its random range a list); units 0x384000 and
// 0x368000 and the other callees are recording stubs with scripted answers. The jump tables, the code
// table and the records are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "generated/units/00380000/u_00380000_records.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/claim_pass.h"
#include "tests/generated/common/entry_lists.h"
#include "tests/generated/common/unit_00380000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace side_records;
using u16_claim_pass::kS1, u16_claim_pass::kS2;
using N = kit::UnitInfo<0x388000>;
using Call = std::pair<u32, u32>;

// The fixture layout in guest memory. The two objects sit 0x100 apart, and later tests add kD at
// 0x300200 and kObjA at 0x300300 behind them, so that stretch is taken. The array needs a lot of
// room above it: the id tests of 0x38A928 store a word at index 0xFFFF, which is 0x320000 + 4 *
// 0xFFFF = 0x35FFFC.
constexpr u32 kR = side_block(0), kP = side_block(1), kObjR = 0x300000, kObjP = 0x300100, kArray = 0x320000;
constexpr u32 kPass = u16_claim_pass::kPass, kRange = u16_claim_pass::kRange;
constexpr u32 kBig = 0x388170, kSide = 0x388278, kClassify = 0x388530, kDispatch = 0x388840;
constexpr u32 kTimers = 0x388D70, kFlagged = 0x388DA8, kFill = 0x388DE0, kPredicate = 0x388F78;
constexpr u32 kChoice = 0x388FA8;
constexpr u32 kModeTable = 0x507870, kLevelTable = 0x507890, kClassTable = 0x5078B0, kCodeTable = 0x5078E0;
constexpr u32 kChoiceTable = 0x507910;
constexpr u32 kReset1 = 0x386428, kReset2 = 0x386470, kTypeTest = 0x386388, kClaimed = 0x3853E8;
constexpr u32 kFillSlots = 0x3835A0, kGate = 0x383D10, kBlock = 0x380540, kBlock2 = 0x380528, kScript = 0x38A690;
// A counter word that many of the routines compare with a bound. Some compare it unsigned and some
// signed, so rows with 0x80000000 appear throughout: unsigned it lies past every bound, signed it
// lies below them all.
constexpr u32 kCounter = kGp - 0x74C8;

// Callees whose a0 the routines set; for the others the calls compare by target alone.
const std::set<u32> kArgs = {kPass, kRange, kBlock, kBlock2, kGate, kScript, kTypeTest, kFillSlots, 0x3811E8, 0x385DF8};

// Keeps the low 8 bits of v. Many rows store 0x80, 0x81 or 0x90 through it, because a byte with
// its top bit set shows whether a routine reads it signed or unsigned: 0x90 is 144 in one reading
// and -112 in the other.
void w8(u32 a, u32 v) { ram(a)[0] = static_cast<u8>(v); }

// Both state records patterned, the records pointed to, the fields every
// routine reads set to a neutral value, the callees' default answers.
void place() {
  // The two records get different patterns, so a store that lands in the wrong record, or at the
  // wrong offset of the right one, shows up when a test compares the whole record afterwards. It
  // also means that a word which no setup writes is not zero; a routine that reads a new field
  // needs that field set in place() or in its own base.
  u16_support::fill_pattern(kS1, kSideStateBytes, 1);
  u16_support::fill_pattern(kS2, kSideStateBytes, 2);
  u16_entry_lists::point_records(kS1, kR, kP, kArray);
  // With the seed at 0 the first mixed draw depends on the scripted draw alone. The expected
  // values of later mixed draws are worked out from next_seed(0), so changing this start value
  // would shift them all.
  wr32(gp_word(kMixSeed), 0);
  wr32(kCounter, 0);
  for (const u32 b : {kR, kP}) {
    // Both records get the same neutral halfwords, since the sides differ only in which one a
    // routine looks at. The zeros at +0x624 matter to the script runner: equal values there mean
    // that it does not flip its choice.
    for (const u32 off : {0x28u, 0x2Au, 0x40u, 0x42u, 0xC4u, 0x10Cu, 0x624u}) wr16(b + off, 0);
    for (const u32 off : {0x11Au, 0x135u}) w8(b + off, 0);
  }
  wr16(kP + 0x3E, 0x200);  // the script runner's choice of -1: script 0 without a draw
  // The objects are reached through the word at +0xC0 of each record. Rows change a count byte or
  // a limit by writing to kObjR or kObjP directly, which works only while these two words name
  // them.
  wr32(kR + 0xC0, kObjR);
  wr32(kP + 0xC0, kObjP);
  wr32(kObjR + 4, 0);  // M's flags: bit 22 clear
  for (const u32 o : {kObjR, kObjP})
    for (const u32 off : {0x19u, 0x1Au, 0x2Cu, 0x2Du}) w8(o + off, 0);
  // The two reset routines answer with different commands, 0x4321 and 0x5555, so the halfword at
  // S+0x06 tells which of them a routine took its command from.
  harness::script(kReset1, {.v0 = 0x4321});
  harness::script(kReset2, {.v0 = 0x5555});
  // These answers are installed again by every call of place(), so a row that replaces one of them
  // does not affect the next row. A callee that is not listed here keeps the script a row gave it
  // until something unscripts it; tests that script such a callee have to clean up or put the row
  // last.
  harness::script(kClaimed, {.v0 = 0});
  // The fill-decision and choice routines store this answer at S+0xAC, which is why 3 turns up in
  // their expected words.
  harness::script(kFillSlots, {.v0 = 3});
  harness::script(kGate, {.v0 = 1});
  harness::script(kTypeTest, {.v0 = 0});
  harness::script(kScript, {.v0 = static_cast<u64>(-1)});
}

// S+off = v in the first record, then `more`.
std::function<void()> with(u32 off, u32 v, std::function<void()> more = [] {}) {
  // Captures by value, because the closure runs long after the expression that built it, and more
  // than once: first on the live context and then again for the checked runs. The store comes
  // before the nested setup, so in with(0x24, 1, with(0x24, 2)) the inner value stays. Bases such
  // as near and far rely on that to let a row override them.
  return [=] {
    wr32(kS1 + off, v);
    more();
  };
}
std::function<void()> half(u32 off, u32 v, std::function<void()> more = [] {}) {
  // Writes 16 bits only and leaves the upper half of the word as it was. Thresholds and codes are
  // halfwords that share a word with a neighbour, so a word-wide store here would change a second
  // field.
  return [=] {
    wr16(kS1 + off, static_cast<u16>(v));
    more();
  };
}
std::function<void()> answers(u32 target, u64 v0, std::function<void()> more = [] {}) {
  // The script is installed when the setup runs, after place() has put its defaults back, so the
  // row's answer wins. The value is 64 bits wide: an answer below 0 has to be given sign-extended,
  // as in static_cast<u64>(-1).
  return [=] {
    harness::script(target, {.v0 = v0});
    more();
  };
}

// One scenario and everything it may change. Rows are written positionally, so a new member
// belongs at the end with a default, or every row shifts. Whatever a row does not list is expected
// to stay as it was: run() starts from the records as the setup left them and applies only words,
// halves and before.
struct Case {
  const char* what;
  std::function<void()> set;  // over the routine's base
  // The random numbers in the order they are drawn. A list shorter than the draws made goes on
  // with its last value: the fill decision's row {24, 0x800} makes four draws and needs the third
  // and fourth to be refused as well. ndraws states how many were really made.
  std::vector<u32> draws;
  i32 v0;
  std::vector<Call> calls;                  // but the draws, in order
  std::vector<std::pair<u32, i32>> words;   // words of S that change
  std::vector<std::pair<u32, u16>> halves;  // halfwords of S that change
  u32 ndraws;
  std::map<u32, u32> counts = {};  // the slot pass's answers by callback
  bool toggle = false;             // every claim moves S; the changes then lie in the second record
  // Stores made before the claim moved S. With toggle on, words and halves are applied to the
  // second record and these to the first, so a row can state on which side of the claim each store
  // has to fall.
  std::vector<std::pair<u32, i32>> before = {};  // with toggle: the words of the first record that change
};

harness::Setup setup(std::vector<u32> draws, std::function<void(EeContext&)> init, u32 frame = 0) {
  // The last list decides what memory[0] and memory[1] of an outcome are: the first and the second
  // state record, in that order. The tests index them by number, so a further region has to go
  // after these two.
  return u16_support::setup(std::move(draws), std::move(init),
                            {{kS1, kSideStateBytes}, {kS2, kSideStateBytes}, {gp_word(kMixSeed), 4}}, frame,
                            {{ram(kS1), kSideStateBytes}, {ram(kS2), kSideStateBytes}});
}

std::vector<Call> calls_of(const harness::Outcome& o) {
  // The draws are left out here and counted by draws_of, which lets a row list its calls without
  // repeating every random number. For a target outside kArgs the first argument is replaced by 0,
  // because the routines do not set a0 for it and whatever the register holds would make the
  // comparison depend on unrelated code. A callee whose a0 starts to matter has to be added to
  // kArgs.
  std::vector<Call> out;
  for (const auto& k : o.calls)
    if (k.target != u16_random::kRand) out.push_back({k.target, kArgs.count(k.target) ? static_cast<u32>(k.a[0]) : 0});
  return out;
}

u32 draws_of(const harness::Outcome& o) {
  u32 n = 0;
  // The comparison gives 0 or 1, so this counts the calls of the random routine only.
  for (const auto& k : o.calls) n += k.target == u16_random::kRand;
  return n;
}

// Each case in the three modes from `start` over `base`; the seed word
// advances once per mixed draw, which the routine's own mixing makes.
void run(u32 start, void (*base)(), const std::vector<Case>& cases) {
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    u16_claim_pass::reset();
    u16_claim_pass::toggle(k.toggle);
    // Default answers of the slot pass by callback, with the row's own entries laid over them.
    // Callbacks that are not in the map are still answered as claimed, as the rows that reach
    // 0x384988 without a count show, so a row that wants nothing claimed has to say so with a
    // count of 0.
    std::map<u32, u32> counts = {{0x384920, 3}, {0x3849A0, 5}};
    for (const auto& [cb, n] : k.counts) counts[cb] = n;
    u16_claim_pass::counts(counts);
    const auto init = [&k, base](EeContext&) {
      place();
      base();
      if (k.set) k.set();
    };
    // Runs the setup on the live context so that the records can be copied before the routine has
    // touched them. Without this the expected image would hold what the previous row left behind.
    init(ps2::live_context);
    u16_support::Record want[2];
    std::memcpy(want[0].b.data(), ram(kS1), kSideStateBytes);
    std::memcpy(want[1].b.data(), ram(kS2), kSideStateBytes);
    const harness::Outcome o = harness::checked_run(start, setup(k.draws, init));
    EXPECT_TRUE(o.finished);
    // Only the low 32 bits are compared, as a signed number, so a row can write -1 or -2 for a
    // negative answer and 0x8000 for a command without caring about the sign extension of the
    // register.
    EXPECT_EQ(static_cast<i32>(o.ctx.gpr[v0].lo), k.v0);
    EXPECT_EQ(calls_of(o), k.calls);
    EXPECT_EQ(draws_of(o), k.ndraws);
    // Changes are applied in the order listed, so a later entry for the same offset replaces an
    // earlier one. counted() and reset_and() use this: they append {0x48, 0} or {0x6C, 0x14}
    // behind a common list that already sets the word.
    for (const auto& [off, v] : k.words) want[k.toggle ? 1 : 0].w(off, v);
    for (const auto& [off, v] : k.before) want[0].w(off, v);
    for (const auto& [off, v] : k.halves) want[k.toggle ? 1 : 0].h(off, v);
    // Both records are compared in full, also in rows where only one should change. An extra store
    // anywhere in them fails the row, not just a wrong value in a listed word.
    EXPECT_EQ(o.memory[0], std::vector<u8>(want[0].b.begin(), want[0].b.end()));
    EXPECT_EQ(o.memory[1], std::vector<u8>(want[1].b.begin(), want[1].b.end()));
  }
  u16_claim_pass::reset();
}

class Commands : public u16_support::Fixture<0x388000, 0x380000, 0x40C000, 0x384000, 0x368000> {
 protected:
  void SetUp() override {
    u16_support::Fixture<0x388000, 0x380000, 0x40C000, 0x384000, 0x368000>::SetUp();
    u16_claim_pass::reset();
  }
};

// The routines keep only the top four bits of this halfword for the command: 0xABCD gives 0xA000
// here, and the row that puts 0x1234 in the second record expects 0x1000. The low digits are
// non-zero so that a missing mask would show.
constexpr u16 kCmdSource = 0xABCD;  // S+0x08: the command written is 0xA000
constexpr u16 kCmd = 0xA000;

// ---- 0x388000 ----------------------------------------------------------------------------------

// The end of the selection over list C (0x387DA8 in unit 0x384000), entered
// at 0x388000 with its frame of 0xC0 made, v1 = S and one kept entry D (the
// descriptor of pending_base, below) in the local list at sp: the trial of
// S+0x380, the command, or the pick with A's count byte, the limits and
// 0x387518, giving up or the trigger.
constexpr u32 kObjectTest = 0x387518;
// Declared early because this test reuses the pending-descriptor fixture, which is defined with
// the tests of 0x38A928 further down.
void pending_base();

// Enters the routine after its prologue, so the test has to build what the prologue would have
// left: the frame, the saved registers, S in v1 and the list of kept entries. The path is then a
// trial, a pick from the list, a series of limits that are skipped when the count byte is 0, one
// call that may still refuse, and finally the trigger followed by the drop.
TEST_F(Commands, TheEndOfTheSelectionOverListC) {
  static constexpr u32 kD = 0x300200, kObjA = 0x300300, kTrigger = 0x381278, kDrop = 0x385250;
  // The two calls that end a successful selection, in their order: the trigger gets the
  // descriptor's word and the object, then the drop gets the descriptor and 1. Rows that pass the
  // object test put that call in front of them.
  const auto trigger = [](u32 code) {
    return std::vector<std::tuple<u32, u64, u64>>{{kTrigger, code, kObjA}, {kDrop, kD, 1}};
  };
  const std::tuple<u32, u64, u64> tested = {kObjectTest, kObjA, 0};
  const struct {
    const char* what;
    std::function<void()> set;
    std::vector<u32> draws;
    u64 v0;
    std::vector<std::tuple<u32, u64, u64>> calls;  // target, a0, a1 (a1 only for the trigger's two)
    bool gave_up;                                    // S+0x220 cleared
    i32 cmd;                                         // S+0x06, -1 for none
    u64 cycles;                                      // the routine's own, by the placed layout
  } cases[] = {
      {"the draw at S+0x380 refuses: the command of S+0x08", {}, {0x800}, 1, {}, false, 0xA000, 25},
      {"S+0x380 of -0x8000 refuses a draw of 0", half(0x380, 0x8000), {0}, 1, {}, false, 0xA000, 25},
      {"A's count byte 0: the trigger", {}, {0x7FF, 0}, 1, trigger(0x1234), false, -1, 65},
      {"D's word 0x9234 passed unsigned", [] { wr16(kD, 0x9234); }, {0x7FF, 0}, 1, trigger(0x9234), false, -1, 65},
      {"within the limits, 0x387518 answering 0: the trigger", [] { w8(kObjA + 0x2C, 3); }, {0x7FF, 0}, 1,
       {tested, trigger(0x1234)[0], trigger(0x1234)[1]}, false, -1, 84},
      {"0x387518 answering 1: given up, 0", [] {
         // A non-zero count byte is what opens the limit tests; with 0 the routine goes to the
         // trigger without looking at them. Each of the following rows sets it to 3 and then
         // spoils one limit.
         w8(kObjA + 0x2C, 3);
         harness::script(kObjectTest, {.v0 = 1});
       },
       {0x7FF, 0}, 0, {tested}, true, -1, 71},
      {"S+0x220 at S+0x37E: given up", [] {
         // The base has 0 at S+0x220 against 1 at S+0x37E. Making both 1 shows that equality
         // already refuses. No call is expected, since the limits come before the object test.
         w8(kObjA + 0x2C, 3);
         wr32(kS1 + 0x220, 1);
       },
       {0x7FF, 0}, 0, {}, true, -1, 57},
      {"S+0x37E of -0x8000 is below S+0x220 of 0: given up", [] {
         // Read signed, 0x8000 is -32768 and lies below S+0x220 of 0, so the routine gives up.
         // Read unsigned it would be 32768 and the row would go on.
         w8(kObjA + 0x2C, 3);
         wr16(kS1 + 0x37E, 0x8000);
       },
       {0x7FF, 0}, 0, {}, true, -1, 57},
      {"S+0x258 at S+0x25C: given up", [] {
         // The second pair of limits, again with equality refusing: 1 against 1. The row costs 61
         // cycles and not 57, because the first pair was passed before this one stopped it.
         w8(kObjA + 0x2C, 3);
         wr32(kS1 + 0x258, 1);
       },
       {0x7FF, 0}, 0, {}, true, -1, 61},
      {"S+0x25C of -1 is below S+0x258 of 0: given up", [] {
         // The bound of -1 is compared signed, so even a count of 0 has reached it.
         w8(kObjA + 0x2C, 3);
         wr32(kS1 + 0x25C, 0xFFFFFFFF);
       },
       {0x7FF, 0}, 0, {}, true, -1, 61},
      {"S+0x2A8 below the count byte: given up", [] {
         // The third limit runs the other way round: the word at S+0x2A8 has to be at least the
         // count byte. 2 against 3 gives up, while the next row's 3 against 3 goes on to the
         // object test.
         w8(kObjA + 0x2C, 3);
         wr32(kS1 + 0x2A8, 2);
       },
       {0x7FF, 0}, 0, {}, true, -1, 64},
      {"S+0x2A8 at the count byte goes on", [] {
         w8(kObjA + 0x2C, 3);
         wr32(kS1 + 0x2A8, 3);
       },
       {0x7FF, 0}, 1, {tested, trigger(0x1234)[0], trigger(0x1234)[1]}, false, -1, 84},
      {"S+0x2A8 of -1 is below the count byte: given up", [] {
         // Compared signed, -1 is less than the count byte 3. An unsigned comparison would take it
         // for the largest value there is and let the row through.
         w8(kObjA + 0x2C, 3);
         wr32(kS1 + 0x2A8, 0xFFFFFFFF);
       },
       {0x7FF, 0}, 0, {}, true, -1, 64},
      {"the count byte 0x80 at S+0x2A8 of 0x90 goes on", [] {
         // The count byte is widened to 128 and compared with 0x90 = 144, so the row goes on.
         w8(kObjA + 0x2C, 0x80);
         wr32(kS1 + 0x2A8, 0x90);
       },
       {0x7FF, 0}, 1, {tested, trigger(0x1234)[0], trigger(0x1234)[1]}, false, -1, 84},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    u16_claim_pass::reset();
    // The order matters. pending_base() leaves 4 at S+0x2A8, which the lines below replace by 5;
    // the row's own setup follows them so that it can override either, and the stack and registers
    // come last.
    const auto init = [&k](EeContext& c) {
      place();
      pending_base();
      // With a threshold of 0x800 the draw 0x7FF passes and 0x800 does not, so the first number of
      // each row decides between the selection and the plain command. The second number is the
      // pick from the list, which holds one entry.
      wr16(kS1 + 0x380, 0x800);
      wr16(kS1 + 0x08, kCmdSource);
      wr16(kS1 + 0x37E, 1);
      wr32(kS1 + 0x220, 0);
      wr32(kS1 + 0x258, 0);
      wr32(kS1 + 0x25C, 1);
      wr32(kS1 + 0x2A8, 5);
      harness::script(kObjectTest, {.v0 = 0});
      if (k.set) k.set();
      wr32(u16_support::kSp, kD);  // the kept entry
      // The save area that the skipped prologue would have filled: s0 to s7 in steps of 16 bytes
      // from sp+0x30, then the return address 0x1000 in the ninth slot. The distinct values 0x5000
      // to 0x5007 let the check below see that each register comes back from its own slot.
      for (u32 r = 0; r < 9; ++r) wr64(u16_support::kSp + 0x30 + 0x10 * r, r == 8 ? 0x1000 : 0x5000 + r);
      c.gpr[v1].lo = kS1;
      // One word past the single entry stored at sp, so the list the routine sees has exactly one
      // element.
      c.gpr[s4].lo = u16_support::kSp + 4;
    };
    init(ps2::live_context);
    u16_support::Record want;
    std::memcpy(want.b.data(), ram(kS1), kSideStateBytes);
    // Expected in every row, whichever way the routine ends. The pattern fill leaves something
    // else there, so a path that forgets the store fails.
    want.w(0x224, 0);
    if (k.gave_up) want.w(0x220, 0);
    if (k.cmd >= 0) want.h(0x06, static_cast<u16>(k.cmd));
    const harness::Outcome o = harness::checked_run(0x388000, setup(k.draws, init, 0xC0));
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(draws_of(o), k.draws.size());
    std::vector<std::tuple<u32, u64, u64>> calls;
    // The draws are skipped. The second argument is kept only for the trigger and the drop, and
    // recorded as 0 for the object test, to match the tuples in the table.
    for (const auto& call : o.calls)
      if (call.target != u16_random::kRand)
        calls.push_back({call.target, call.a[0], call.target == kObjectTest ? 0 : call.a[1]});
    EXPECT_EQ(calls, k.calls);
    EXPECT_EQ(o.memory[0], std::vector<u8>(want.b.begin(), want.b.end()));
    // The routine was entered with these values only in memory, so finding them in the registers
    // proves that the epilogue ran with the right frame size and slots.
    for (u32 r = 0; r < 8; ++r) EXPECT_EQ(o.ctx.gpr[s0 + r].lo, 0x5000u + r);
    // A second run that counts the cycles spent between 0x388000 and 0x388170 only, so the callees
    // do not add to the figure. The row's setup is repeated in full because the first run changed
    // the records.
    EXPECT_EQ(harness::own_cycles(0x388000, 0x388000, 0x388170, setup(k.draws, init, 0xC0)).own, k.cycles);
  }
  // place() does not script this target, so the answer would stay in force for the tests that
  // follow.
  harness::unscript(kObjectTest);
}

// ---- 0x388170 ----------------------------------------------------------------------------------

void big_base() {
  // Leads straight to the last step of 0x388170: S+0x9C is not negative, S+0xA4 is clear and
  // R+0x11A is set, so 0x386470 is asked for a command and S+0x3B6 of 0x800 decides whether it is
  // taken. Each row then turns one of these aside.
  const std::pair<u32, i32> words[] = {{0x9C, 1}, {0xA4, 0}, {0x98, 0}};
  for (const auto& [off, v] : words) wr32(kS1 + off, static_cast<u32>(v));
  wr16(kS1 + 0x08, kCmdSource);
  wr16(kS1 + 0x3B6, 0x800);
  // A flag with its top bit set counts as set under both a signed and an unsigned byte load.
  w8(kR + 0x11A, 0x81);
}

TEST_F(Commands, TheFirstDecisionTakesTheResetOrTheSecondResetsCommand) {
  // The early exit for a negative S+0x9C. With a count byte b other than 0 the routine returns 0
  // when P+0xC4 is at most b - 30: for b = 40 that is 10, so a bias of 10 stops and 11 goes on.
  // For b = 20 the bound is -10, which works only as a signed comparison.
  const auto obj = [](u32 b, i32 bias) {
    return with(0x9C, static_cast<u32>(-1), [=] {
      w8(kObjP + 0x2C, b);
      wr16(kP + 0xC4, static_cast<u16>(bias));
    });
  };
  // The row in which 0x386470 answers 0 makes no draw, which fixes the order: the command is asked
  // for first and the trial is made only for a non-zero answer. When the trial refuses, the call
  // has been made but the command is not written.
  run(kBig, big_base,
      {
          {"0x386470's command under S+0x3B6", {}, {0x7FF}, 1, {{kReset2, 0}}, {}, {{0x06, 0x5555}}, 1},
          {"the draw at S+0x3B6 refuses", {}, {0x800}, 0, {{kReset2, 0}}, {}, {}, 1},
          {"only the low 12 bits count", {}, {0x7FFFF7FF}, 1, {{kReset2, 0}}, {}, {{0x06, 0x5555}}, 1},
          {"0x386470 answering 0", answers(kReset2, 0), {}, 0, {{kReset2, 0}}, {}, {}, 0},
          {"S+0xA4 with S+0x98 clear: 0x386428's command", with(0xA4, 1), {}, 1, {{kReset1, 0}}, {},
           {{0x06, 0x4321}}, 0},
          {"0x386428 answering 0", with(0xA4, 1, answers(kReset1, 0)), {}, 0, {{kReset1, 0}}, {}, {}, 0},
          {"S+0xA4 with S+0x98 set goes on to R+0x11A", with(0xA4, 1, with(0x98, 1)), {0}, 1, {{kReset2, 0}}, {},
           {{0x06, 0x5555}}, 1},
          {"R+0x11A clear, S+0x98 clear", [] { w8(kR + 0x11A, 0); }, {}, 0, {}, {}, {}, 0},
          {"R+0x11A clear, S+0x98 set: the command", with(0x98, 1, [] { w8(kR + 0x11A, 0); }), {}, 1, {}, {},
           {{0x06, kCmd}}, 0},
          {"S+0x9C negative, count byte 0 goes on", obj(0, 0), {0}, 1, {{kReset2, 0}}, {}, {{0x06, 0x5555}}, 1},
          {"S+0x9C negative, b - 30 at P+0xC4", obj(40, 10), {}, 0, {}, {}, {}, 0},
          {"S+0x9C negative, b - 30 below P+0xC4", obj(40, 11), {0}, 1, {{kReset2, 0}}, {}, {{0x06, 0x5555}}, 1},
          {"S+0x9C negative, b below 30", obj(20, -11), {}, 0, {}, {}, {}, 0},
          {"S+0x9C negative, b - 30 = -10 below P+0xC4 of 5 goes on", obj(20, 5), {0}, 1, {{kReset2, 0}}, {},
           {{0x06, 0x5555}}, 1},
          {"S+0x9C negative, P+0xC4 of -11 is at most b - 30", obj(40, -11), {}, 0, {}, {}, {}, 0},
          {"S+0x9C negative, the count byte 0x90 is 144", obj(0x90, 10), {}, 0, {}, {}, {}, 0},
      });
}

// A trial takes the low 12 bits of a draw and succeeds when they are strictly below a signed
// halfword. A threshold of 0 or less therefore refuses every draw, and 0x1000 or more accepts
// every one, since the masked draw is at most 0xFFF. The helper sure() depends on the second fact.
TEST_F(Commands, TheTrialSucceedsStrictlyBelowASignedThreshold) {
  // The trial of 0x388170's step 5 over thresholds and the low 12 bits of the draw.
  struct Trial {
    i16 threshold;
    u32 draw;
  };
  // The edges of the comparison. 0x7FFFF000 masks to 0 and passes a threshold of 1, 0xFFF against
  // 0xFFF fails because equality refuses, and 0 against -0x8000 fails because the threshold is
  // signed.
  const Trial trials[] = {{-1, 0},        {-1, 0xFFF},     {0, 0},          {0, 0x1000},   {1, 0},
                          {1, 1},         {1, 0x7FFFF000}, {0xFFF, 0xFFE},  {0xFFF, 0xFFF}, {0x1000, 0xFFF},
                          {0x1000, 0},    {0x7FFF, 0xFFF}, {-0x8000, 0}};
  std::vector<Case> cases;
  for (const Trial& t : trials) {
    // The expected result is computed the same way the routine does it: mask first, then compare
    // as signed. Masking after the comparison, or comparing unsigned, would flip the rows with
    // large draws or negative thresholds.
    const bool on = static_cast<i32>(t.draw & 0xFFF) < t.threshold;
    cases.push_back({"", half(0x3B6, static_cast<u16>(t.threshold)), {t.draw}, on ? 1 : 0, {{kReset2, 0}}, {},
                     on ? std::vector<std::pair<u32, u16>>{{0x06, 0x5555}} : std::vector<std::pair<u32, u16>>{},
                     1});
  }
  run(kBig, big_base, cases);
}

// ---- 0x388278 ----------------------------------------------------------------------------------

void side_base() {
  // Level 2 keeps the routine out of the far and near branches, which the rows open by lowering
  // S+0x24. Both thresholds are 0x800, so 0x7FF and 0x800 are the two sides of either trial.
  const std::pair<u32, i32> words[] = {{0x7C, 0}, {0x24, 2}, {0x34, 0}, {0x2A4, 0}, {0x2AC, 0}, {0x00, 0}};
  for (const auto& [off, v] : words) wr32(kS1 + off, static_cast<u32>(v));
  wr16(kS1 + 0x04, 0);
  wr16(kS1 + 0x390, 0x800);
  wr16(kS1 + 0x38E, 0x800);
  // A distance of 0x2000 is past the 0x1000 at which the routine stops, so the base row reaches
  // the whole draw that is compared with this same halfword.
  wr16(kR + 0x40, 0x2000);
}

TEST_F(Commands, TheSideDecisionByTheDistanceWord) {
  // Overrides the distance halfword of the base. It runs before the nested setup, so helpers can
  // be stacked around it.
  const auto r40 = [](u32 v, std::function<void()> more = [] {}) {
    return [=] {
      wr16(kR + 0x40, static_cast<u16>(v));
      more();
    };
  };
  // The near branch needs a set byte at +0x19 of P's object and a level below 2. It tries R+0x40
  // below 0x4000 with S+0x34 below -10 first, then R+0x40 above 0x4000 with the byte at +0x1A more
  // than 20 above P+0xC4; when neither holds the common steps follow.
  const auto near = [](std::function<void()> more) {
    return [=] {
      w8(kObjP + 0x19, 0x81);
      wr32(kS1 + 0x24, 1);
      more();
    };
  };
  // Combines a distance of 0x6001 with level 1. The nested setup runs last, so a row that gives a
  // level of its own, such as 2 or -1, replaces the 1.
  const auto far = [r40](std::function<void()> more = [] {}) { return r40(0x6001, with(0x24, 1, more)); };
  // The rows without near or far take two filters. The first draw is compared in full with R+0x40:
  // 0x1FFF is below 0x2000 and passes, and 0x10000 fails though its low 12 bits are 0. The second
  // has to reach S+0x38E: 0x7FF ends with 0 and 0x800 goes on to 0x380540 and a command, chosen by
  // R+0x28 or by the low bits of a third draw.
  run(kSide, side_base,
      {
          {"S+0x7C", with(0x7C, 1), {}, 0, {}, {}, {}, 0},
          {"R+0x40 of 0x1000 stops at step 4", r40(0x1000), {}, 0, {}, {}, {}, 0},
          {"the whole draw at R+0x40 refuses", r40(0x2000), {0x2000}, 0, {}, {}, {}, 1},
          {"the whole draw below R+0x40, then S+0x38E refuses", r40(0x2000), {0x1FFF, 0x7FF}, 0, {}, {}, {}, 2},
          {"a draw of 0x10000 is not masked to 0", r40(0x2000), {0x10000}, 0, {}, {}, {}, 1},
          {"step 8 by R+0x28 = 7: 0x2000 below 0x4000", r40(0x2000, [] { wr16(kR + 0x28, 7); }), {0, 0x800}, 1,
           {{kBlock, 8}}, {}, {{0x06, 0x2000}}, 2},
          {"step 8: 0x8000 from 0x4000", r40(0x4000, [] { wr16(kR + 0x28, 7); }), {0, 0x800}, 1, {{kBlock, 8}}, {},
           {{0x06, 0x8000}}, 2},
          {"step 9: S+0x2AC and draw bits 0-2 clear: 0x386428's", with(0x2AC, 1), {0, 0x800, 8}, 1,
           {{kBlock, 8}, {kReset1, 0}}, {}, {{0x06, 0x4321}}, 3},
          {"step 9 with bits 0-2 set, level 3: 0x2000", with(0x2AC, 1, with(0x24, 3)), {0, 0x800, 1}, 1, {{kBlock, 8}},
           {}, {{0x06, 0x2000}}, 3},
          {"step 11: bit 0 clear 0x2000", {}, {0, 0x800, 2}, 1, {{kBlock, 8}}, {}, {{0x06, 0x2000}}, 3},
          {"step 11: bit 0 set 0x8000", {}, {0, 0x800, 1}, 1, {{kBlock, 8}}, {}, {{0x06, 0x8000}}, 3},
          {"near, R+0x40 at 0x3FFF, S+0x34 at -11: 0x6000",
           near(with(0x34, static_cast<u32>(-11), r40(0x3FFF))), {0x7FF}, 1, {}, {}, {{0x06, 0x6000}}, 1},
          {"near, S+0x34 of -10, the range byte 21 above: 0x2000",
           near(with(0x34, static_cast<u32>(-10), r40(0x4001, [] { w8(kObjP + 0x1A, 21); }))), {0x7FF}, 1, {}, {},
           {{0x06, 0x2000}}, 1},
          {"near, the range byte only 20 above goes on",
           near(with(0x34, static_cast<u32>(-10), r40(0x4001, [] { w8(kObjP + 0x1A, 20); }))), {0x7FF, 0x4001},
           0, {}, {}, {}, 2},
          {"near at level 2 skips the draw", near(with(0x24, 2)), {0, 0x800, 0}, 1, {{kBlock, 8}}, {},
           {{0x06, 0x2000}}, 3},
          {"near at level -1 draws: 0x6000", near(with(0x24, 0xFFFFFFFF, with(0x34, static_cast<u32>(-11), r40(0x3FFF)))),
           {0x7FF}, 1, {}, {}, {{0x06, 0x6000}}, 1},
          {"near, R+0x40 of -0x8000 is below 0x4000: 0x6000",
           near(with(0x34, static_cast<u32>(-11), r40(0x8000))), {0x7FF}, 1, {}, {}, {{0x06, 0x6000}}, 1},
          {"near, R+0x40 at 0x4000 with S+0x34 at -11 goes to the range test",
           near(with(0x34, static_cast<u32>(-11), r40(0x4000, [] { w8(kObjP + 0x1A, 21); }))), {0x7FF, 0x4000}, 0,
           {}, {}, {}, 2},
          {"near, R+0x40 of -1 with S+0x34 of -10 is not past 0x4000",
           near(with(0x34, static_cast<u32>(-10), r40(0xFFFF, [] { w8(kObjP + 0x1A, 21); }))), {0x7FF}, 0, {}, {}, {},
           1},
          {"near, the range byte 0x90 is 144 above: 0x2000",
           near(with(0x34, static_cast<u32>(-10), r40(0x4001, [] { w8(kObjP + 0x1A, 0x90); }))), {0x7FF}, 1, {}, {},
           {{0x06, 0x2000}}, 1},
          {"near, P+0xC4 of -16 puts the range byte 5 at 21 above: 0x2000",
           near(with(0x34, static_cast<u32>(-10), r40(0x4001, [] {
             // The test subtracts the signed bias from the byte: 5 - (-16) = 21, just over the 20
             // that is still refused.
             w8(kObjP + 0x1A, 5);
             wr16(kP + 0xC4, 0xFFF0);
           }))),
           {0x7FF}, 1, {}, {}, {{0x06, 0x2000}}, 1},
          {"near, the range byte 100 below P+0xC4 goes on",
           near(with(0x34, static_cast<u32>(-10), r40(0x4001, [] { wr16(kP + 0xC4, 100); }))), {0x7FF, 0x4001}, 0,
           {}, {}, {}, 2},
          {"R+0x40 of -0x8000 is neither far nor at 0x1001", r40(0x8000, with(0x24, 1)), {}, 0, {}, {}, {}, 0},
          {"far at level -1, P+0x135 of 0x81: 0", far(with(0x24, 0xFFFFFFFF, [] { w8(kP + 0x135, 0x81); })), {}, 1,
           {}, {}, {{0x06, 0}}, 0},
          {"far, R+0x28 of 0x8007 is not 7: 0x2000", far([] { wr16(kR + 0x28, 0x8007); }), {0x7FF}, 1, {}, {},
           {{0x06, 0x2000}}, 1},
          {"near, S+0x34 of 5 is above -11", near(with(0x34, 5, r40(0x3FFF))), {0x7FF, 0x3FFF}, 0, {}, {}, {}, 2},
          {"R+0x40 of 0x1001 goes on to the whole draw", r40(0x1001), {0x1001}, 0, {}, {}, {}, 1},
          {"step 8 by R+0x28 of 0x8007, which is not 7", r40(0x2000, [] { wr16(kR + 0x28, 0x8007); }), {0, 0x800, 0},
           1, {{kBlock, 8}}, {}, {{0x06, 0x2000}}, 3},
          {"step 11 at level -1", with(0x24, 0xFFFFFFFF), {0, 0x800, 1}, 1, {{kBlock, 8}}, {}, {{0x06, 0x8000}}, 3},
          {"far, P+0x135: 0", far([] { w8(kP + 0x135, 1); }), {}, 1, {}, {}, {{0x06, 0}}, 0},
          {"far, S+0x2A4 with the sides equal: 0x4040", far(with(0x2A4, 1)), {}, 1, {}, {}, {{0x06, 0x4040}}, 0},
          {"far, S+0x2A4 with the sides apart: 0x4020", far(with(0x2A4, 1, with(0x00, 1))), {}, 1, {}, {},
           {{0x06, 0x4020}}, 0},
          {"far, S+0x00 of -1 is no side bit", far(with(0x2A4, 1, with(0x00, 0xFFFFFFFF, half(0x04, 0xFFFF)))), {},
           1, {}, {}, {{0x06, 0x4020}}, 0},
          {"far, the draw at S+0x38E: S+0x94 = -2", far(), {0x800}, 0, {}, {{0x94, -2}}, {}, 1},
          {"far under S+0x38E: 0x2000", far(), {0x7FF}, 1, {}, {}, {{0x06, 0x2000}}, 1},
          {"far, R+0x28 = 7: 0x8000", far([] { wr16(kR + 0x28, 7); }), {0x7FF}, 1, {}, {}, {{0x06, 0x8000}}, 1},
          {"far at level 2 is step 4", r40(0x6001, with(0x24, 2)), {0, 0x800, 0}, 1, {{kBlock, 8}}, {},
           {{0x06, 0x2000}}, 3},
          // 0x380540 may change R: step 8 reads R+0x40 again (last, as the script outlives the row).
          {"step 8 after 0x380540 left R+0x40 at -0x8000: below 0x4000", r40(0x2000, [] {
             // The stub rewrites R+0x40 while the routine is running; the bytes 00 80 are 0x8000
             // in little-endian order. Read again and signed this is below 0x4000, so the command
             // is 0x2000. An unsigned reading would have chosen 0x8000.
             wr16(kR + 0x28, 7);
             harness::script(kBlock, {.v0 = 0, .writes = {{ram(kR + 0x40), {0x00, 0x80}}}});
           }),
           {0, 0x800}, 1, {{kBlock, 8}}, {}, {{0x06, 0x2000}}, 2},
      });
  // The stub for 0x380540 now carries a memory write, and place() does not replace it. Left in
  // force it would change R+0x40 in every later test that reaches that callee.
  harness::unscript(kBlock);
}

// ---- 0x388530 ----------------------------------------------------------------------------------

// Mode and level tables whose entry i names case `mode_cases[i]` / `level_cases[i]`.
constexpr u32 kModeCases[6] = {0x3885C8, 0x3885DC, 0x38862C, 0x388640, 0x388664, 0x3885C8};
// The last entry of each table repeats the first. The classifier's own rows use the indices 0 to 4
// for the cases, and 6 and -1 for the two sides of the bound.
constexpr u32 kLevelCases[6] = {0x3886B8, 0x3886D0, 0x3886E8, 0x388738, 0x388764, 0x3886B8};

void classify_base() {
  for (u32 i = 0; i < 6; ++i) {
    // Both tables are written into guest memory, because the routine jumps through them. A case
    // address that is not an entry point of the unit would end the run instead of reaching a case.
    wr32(kModeTable + 4 * i, kModeCases[i]);
    wr32(kLevelTable + 4 * i, kLevelCases[i]);
  }
  const std::pair<u32, i32> words[] = {{0x294, 0}, {0x94, 0}, {0x20, 0}, {0x24, 0},
                                       {0x38, 0},  {0x2A4, 0}, {0x330, 0}, {0x33C, 0}, {0x340, 0}};
  for (const auto& [off, v] : words) wr32(kS1 + off, static_cast<u32>(v));
  // This halfword scales one class boundary: 1000 gives 1000 * 4096 / 1000 = 4096, more than any
  // 12-bit draw. Rows that use 200 or -1000 move the boundary to 819 or below 0.
  wr16(kS1 + 0x36C, 1000);
  wr16(kS1 + 0x394, 0x1000);  // the step-5 draw keeps the class
  wr16(kS1 + 0x38E, 0);       // the step-6 draw keeps it
}

// The draw that gives a = v (the seed is 0 for the first draw).
u32 gives(u32 a) { return a << 3; }

// One expected classification: which table is used, the index into it, the mixed draw and the
// class. The last member adjusts a field on top of that, for the boundaries that depend on the
// state.
struct Class {
  bool level;  // table A (S+0x94 at 0x24 or more), indexed by the level; else B by the mode
  u32 index;
  u32 a;
  u32 cls;
  std::function<void()> more = [] {};
};

// Pins each boundary of the classifier from both sides. The rows come in pairs, the last draw of
// one class and the first of the next, so a boundary that is off by one fails exactly one row.
TEST_F(Commands, TheClassifierMapsOneDrawByItsTable) {
  // Where a boundary depends on the state, the row sets it. S+0x330 of 2 stretches class 8 up to
  // 0x240, twenty past the last draw of class 1 at 0x22C, and -3 gives it nothing. S+0x36C of
  // -1000 makes the scaled limit negative, so no draw lies under it and class 0 results.
  const Class table[] = {
      {false, 0, 19, 3},      {false, 0, 20, 0},      {false, 1, 0x79, 5},    {false, 1, 0x7A, 1},
      {false, 1, 0x1EA, 1},   {false, 1, 0x1EB, 3},   {false, 1, 0x213, 3},
      // q = 1000 * 4096 / 1000 = 4096: every a left is 8; with S+0x36C of 200, q = 819.
      {false, 1, 0x214, 8},   {false, 1, 0xFFF, 8},
      {false, 1, 0x332, 8, [] { wr16(kS1 + 0x36C, 200); }},
      {false, 1, 0x333, 0, [] { wr16(kS1 + 0x36C, 200); }},
      {false, 1, 0x214, 0, [] { wr16(kS1 + 0x36C, static_cast<u16>(-1000)); }},
      {false, 2, 0x665, 2},   {false, 2, 0x666, 1},   {false, 2, 0xB32, 1},   {false, 2, 0xB33, 0},
      {false, 3, 0xCB, 2},    {false, 3, 0xCC, 4},    {false, 3, 0x598, 4},   {false, 3, 0x599, 1},
      {false, 4, 0x11D, 4},   {false, 4, 0x11E, 1},
      {false, 4, 0x11E, 4, [] { wr32(kS1 + 0x38, 0x2D1); }},
      {false, 4, 0x11E, 1, [] { wr32(kS1 + 0x38, 0x2D0); }},
      {false, 4, 0x11E, 1, [] { wr32(kS1 + 0x38, 0xFFFFFFFF); }},
      {false, 4, 0xFFF, 4, [] { wr32(kS1 + 0x2A4, 1); }},
      {true, 0, 0x198, 6},    {true, 0, 0x199, 3},    {true, 0, 0x332, 3},    {true, 0, 0x333, 0},
      {true, 1, 0x27, 2},     {true, 1, 0x28, 3},     {true, 1, 0x16F, 3},    {true, 1, 0x170, 0},
      {true, 2, 0x1EA, 2},    {true, 2, 0x1EB, 5},    {true, 2, 0x213, 5},    {true, 2, 0x214, 3},
      {true, 2, 0x217, 3},    {true, 2, 0x218, 1},    {true, 2, 0x22C, 1},    {true, 2, 0x22D, 0},
      {true, 2, 0x240, 8, [] { wr32(kS1 + 0x330, 2); }},
      {true, 2, 0x240, 0, [] { wr32(kS1 + 0x330, 0xFFFFFFFD); }},
      {true, 2, 0x241, 0, [] { wr32(kS1 + 0x330, 2); }},
      {true, 3, 0x7F, 2},     {true, 3, 0x80, 5},     {true, 3, 0x8F, 5},     {true, 3, 0x90, 8},
      {true, 3, 0xBF, 8},     {true, 3, 0xC0, 1},     {true, 3, 0x3BF, 1},    {true, 3, 0x3C0, 0},
      {true, 4, 0x50, 4},     {true, 4, 0x51, 2},     {true, 4, 0xCB, 2},     {true, 4, 0xCC, 1},
      {true, 4, 0x3FF, 1},    {true, 4, 0x400, 5},    {true, 4, 0x5EA, 5},    {true, 4, 0x5EB, 0},
      {true, 4, 0xFFF, 4, [] { wr32(kS1 + 0x38, 0x2D1); }},
      {true, 4, 0x3FF, 1, [] { wr32(kS1 + 0x38, 0xFFFFFFFF); }},
      {true, 4, 0xFFF, 4, [] { wr32(kS1 + 0x2A4, 1); }},
  };
  std::vector<Case> cases;
  for (const Class& k : table) {
    // Classes 3 and 6 from the level table cost a second draw, which may turn them into 0. The
    // base threshold S+0x394 of 0x1000 accepts it, so the class stays and only the number of draws
    // changes.
    const bool extra = k.level && (k.cls == 3 || k.cls == 6);
    const auto set = [k] {
      if (k.level) {
        // 0x24 is the smallest value of S+0x94 that selects the level table; the bounds test shows
        // that 0x23 and -1 still read the mode's.
        wr32(kS1 + 0x94, 0x24);
        wr32(kS1 + 0x24, k.index);
      } else {
        wr32(kS1 + 0x20, k.index);
      }
      k.more();
    };
    // The second number serves the extra draw and is simply unused in the other rows, which ndraws
    // of 1 confirms.
    cases.push_back({"", set, {gives(k.a), 0}, static_cast<i32>(k.cls), {}, {}, {}, extra ? 2u : 1u});
  }
  run(kClassify, classify_base, cases);
}

TEST_F(Commands, TheClassifiersBoundsAndItsFurtherDraws) {
  // Selects the level table and an index in one step, with S+0x94 at the first value that does so.
  const auto level = [](u32 i, std::function<void()> more = [] {}) { return with(0x94, 0x24, with(0x24, i, more)); };
  const u32 next = u16_random::next_seed(0);
  // The index bound holds on both sides: 6 and -1 give class 0 without reading the table. The
  // further draws work in opposite directions. The one against S+0x394 has to be below the
  // threshold to keep the class, so 0x7FF keeps 6 and 0x800 turns it into 0; the one against
  // S+0x38E turns class 3 into 0 when it is below.
  run(kClassify, classify_base,
      {
          {"S+0x294: 0 after one draw", with(0x294, 1), {gives(19)}, 0, {}, {}, {}, 1},
          {"the seed is added to the draw", [] { wr32(gp_word(kMixSeed), 8); }, {gives(19) - 8 * 8}, 3, {}, {},
           {}, 1},
          {"mode 6 is outside the table", with(0x20, 6), {0}, 0, {}, {}, {}, 1},
          {"mode -1 is outside the table", with(0x20, 0xFFFFFFFF), {0}, 0, {}, {}, {}, 1},
          {"level 6 is outside the table", level(6), {0}, 0, {}, {}, {}, 1},
          {"level -1 is outside the table", level(0xFFFFFFFF), {0}, 0, {}, {}, {}, 1},
          {"S+0x94 of -1 reads the mode's table", with(0x94, 0xFFFFFFFF, with(0x24, 0)), {gives(19)}, 3, {}, {}, {},
           1},
          {"S+0x94 of 0x23 reads the mode's table", with(0x94, 0x23, with(0x24, 0)), {gives(19)}, 3, {}, {}, {},
           1},
          {"class 6, the second draw at S+0x394: 0", level(0, half(0x394, 0x800)), {gives(0x198), 0x800}, 0, {},
           {}, {}, 2},
          {"class 6, the second draw under S+0x394 stays", level(0, half(0x394, 0x800)), {gives(0x198), 0x7FF}, 6,
           {}, {}, {}, 2},
          {"class 3 with bit 19 of S+0x33C: the third draw under S+0x38E: 0",
           level(0, with(0x33C, 0x80000, half(0x38E, 0x800))), {gives(0x199), 0, 0x7FF}, 0, {}, {}, {}, 3},
          {"class 3 with S+0x340: the third draw at S+0x38E stays",
           level(0, with(0x340, 1, half(0x38E, 0x800))), {gives(0x199), 0, 0x800}, 3, {}, {}, {}, 3},
          {"class 3 of the mode's table: no second draw, a third", with(0x340, 1, half(0x38E, 0x800)),
           {gives(19), 0x7FF}, 0, {}, {}, {}, 2},
          {"class 2 makes no further draw", level(1, with(0x340, 1)), {gives(0)}, 2, {}, {}, {}, 1},
      });
  (void)next;
}

// ---- 0x388840 ----------------------------------------------------------------------------------

constexpr u32 kClassCases[11] = {0x388A80, 0x388AA4, 0x388B94, 0x388BB8, 0x388BF8, 0x388C2C,
                                 0x388C4C, 0x388CA0, 0x388CF4, 0x388D28, 0x388D48};

void dispatch_base() {
  // Reuses the classifier's fixture because the dispatcher runs the real classifier and jumps by
  // its answer. The mode table is replaced at the end, so that a draw of 0 gives class 3 in each
  // mode from 0 to 5 and class rows need to set only one table entry.
  classify_base();
  for (u32 i = 0; i < 11; ++i) wr32(kClassTable + 4 * i, kClassCases[i]);
  // Step 6 at once: S+0x4C negative, the gates of step 2 open, both timers free.
  const std::pair<u32, i32> words[] = {{0xCC, -1}, {0x4C, -1}, {0x7C, 0}, {0x70, -1}, {0x6C, -1},
                                       {0x68, -1}, {0x5C, -1}, {0x50, 0}, {0x54, 0}, {0x2A8, 0}};
  // S+0x4C of -1 skips the timer steps. The other words set to -1 and the clear S+0x7C are the
  // conditions of step 2; the first rows of the gate test close them one at a time and expect 0
  // without a draw.
  for (const auto& [off, v] : words) wr32(kS1 + off, static_cast<u32>(v));
  wr16(kS1 + 0x08, kCmdSource);
  // The classifier's mode table: every mode reads case 0x3885C8 (class 3 for a < 20, else 0).
  for (u32 i = 0; i < 6; ++i) wr32(kModeTable + 4 * i, 0x3885C8);
}

// The class table's entry 0 names `target`: a draw of 0 gives class 3
// (entry 3), so the cases move the table's entry 3.
std::function<void()> class_case(u32 target, std::function<void()> more = [] {}) {
  // Moves the entry that a draw of 0 reaches. A row for mode -1 gets class 0 instead, since that
  // mode lies outside the classifier's table, and has to write entry 0 of the class table itself.
  return [=] {
    wr32(kClassTable + 4 * 3, target);
    more();
  };
}

TEST_F(Commands, TheDispatchsGatesAndTimers) {
  // The four stores of a timer reset, expected in every row that gives up its timers. Rows without
  // this list check that the timers are left alone.
  const std::vector<std::pair<u32, i32>> reset = {{0x6C, -1}, {0x5C, 0x28}, {0x50, 0}, {0x4C, 0}};
  // The timers active and mode 1: step 4 draws against S+0x38E.
  const auto active = [](std::function<void()> more = [] {}) {
    // Turns on the timer steps: S+0x4C, S+0x5C and S+0x6C at 0, mode 1, and a threshold of 0x800
    // for the draw of step 4. A row's own settings are nested innermost and can override any of
    // them.
    return with(0x4C, 0, with(0x5C, 0, with(0x6C, 0, with(0x20, 1, half(0x38E, 0x800, more)))));
  };
  // The calls of the claiming way through step 8: the slot pass, the claimed test and 0x380540.
  // The rows cut it short after the first call when nothing is claimed and after the second when
  // the answer is negative; the command is then written instead.
  const std::vector<Call> step8 = {{kPass, 0x384988}, {kClaimed, 0}, {kBlock, 0}};
  // With the timers on, the draw against S+0x38E separates step 4 from step 7: 0x800 leads to the
  // gate test and 0x7FF goes on. In step 7c bits 5 to 11 of a second draw decide: 0x1F has none of
  // them, giving 0x8000 and the resets, while 0x20 has one, giving 0x2000 with the timers kept.
  // The counter is compared unsigned with 0x1B58, so 0x80000000 counts as past it.
  run(kDispatch, dispatch_base,
      {
          {"S+0xCC of 0", with(0xCC, 0), {}, 0, {}, {}, {}, 0},
          {"step 2 with S+0x7C", with(0x7C, 1), {}, 0, {}, {}, {}, 0},
          {"step 2 with S+0x70 of 0", with(0x70, 0), {}, 0, {}, {}, {}, 0},
          {"step 2 with S+0x68 of 0", with(0x68, 0), {}, 0, {}, {}, {}, 0},
          {"step 2 with S+0x5C of 0", with(0x5C, 0), {}, 0, {}, {}, {}, 0},
          {"step 2 with S+0x6C of 0", with(0x6C, 0), {}, 0, {}, {}, {}, 0},
          {"step 2 open: the classifier's class 3 through entry 3", class_case(0x388D48), {0}, 0, {}, {}, {}, 1},
          {"step 3 stores 0x28 to S+0x5C and returns 0", active(with(0x294, 1)), {}, 0, {}, reset, {}, 0},
          {"step 3 at the counter 0x1B59 goes on: mode 0 resets too",
           active(with(0x294, 1, with(0x20, 0, [] { wr32(kCounter, 0x1B59); }))), {}, 0, {}, reset, {}, 0},
          {"step 4: the draw at S+0x38E, the gate test 0: step 8's command", active(answers(kGate, 0)), {0x800}, 1,
           {{kGate, 1}}, {}, {{0x06, kCmd}}, 1},
          {"step 4: the gate test answering 1 resets", active(), {0x800}, 0, {{kGate, 1}}, reset, {}, 1},
          {"step 3 at the counter 0x80000000 (unsigned) goes on to step 4",
           active(with(0x294, 1, answers(kGate, 0, [] { wr32(kCounter, 0x80000000); }))), {0x800}, 1, {{kGate, 1}},
           {}, {{0x06, kCmd}}, 1},
          {"step 7 with S+0x294 at the counter 0x1B59: the level's 0x2000",
           active(with(0x50, 2, with(0x294, 1, with(0x24, 3, [] { wr32(kCounter, 0x1B59); })))), {0x7FF}, 1, {}, {},
           {{0x06, 0x2000}}, 1},
          {"step 7 with S+0x294 at the counter 0x80000000: the level's 0x2000",
           active(with(0x50, 2, with(0x294, 1, with(0x24, 3, [] { wr32(kCounter, 0x80000000); })))), {0x7FF}, 1, {},
           {}, {{0x06, 0x2000}}, 1},
          {"step 7c at level -1: 0x8000 and the resets", active(with(0x50, 2, with(0x24, 0xFFFFFFFF))), {0x7FF, 0x1F},
           1, {}, reset, {{0x06, 0x8000}}, 2},
          {"step 8: S+0x94 of -1 is below 0x24", active(with(0x24, 2, with(0x94, 0xFFFFFFFF))), {0, 0x10}, 1, step8,
           {}, {}, 2},
          {"step 7 with S+0x50 of 2 and level 3: 0x2000", active(with(0x50, 2, with(0x24, 3))), {0x7FF}, 1, {}, {},
           {{0x06, 0x2000}}, 1},
          {"step 7c: bits 5-11 clear: 0x8000 and the resets", active(with(0x50, 2)), {0x7FF, 0x1F}, 1, {}, reset,
           {{0x06, 0x8000}}, 2},
          {"step 7c: a bit of 0xFE0: 0x2000", active(with(0x50, 2)), {0x7FF, 0x20}, 1, {}, {}, {{0x06, 0x2000}}, 2},
          {"step 8: level 2, draw bits 0-3 clear, the claim, 0x3853E8, 0x380540", active(with(0x24, 2)), {0, 0x10},
           1, step8, {}, {}, 2},
          {"step 8: 0x3853E8 below 0: the command", active(with(0x24, 2, answers(kClaimed, static_cast<u64>(-1)))),
           {0, 0x10}, 1, {{kPass, 0x384988}, {kClaimed, 0}}, {}, {{0x06, kCmd}}, 2},
          {"step 8: no claim: the command", active(with(0x24, 2)), {0, 0x10}, 1, {{kPass, 0x384988}}, {},
           {{0x06, kCmd}}, 2, {{0x384988, 0}}},
          {"step 8: draw bits 0-3 set: the command", active(with(0x24, 2)), {0, 0x11}, 1, {}, {}, {{0x06, kCmd}}, 2},
          {"step 8: S+0x94 at 0x24: the command", active(with(0x24, 2, with(0x94, 0x24))), {0}, 1, {}, {},
           {{0x06, kCmd}}, 1},
          {"step 8: level 1: the command", active(with(0x24, 1)), {0}, 1, {}, {}, {{0x06, kCmd}}, 1},
          {"step 8: the claim reads S afresh for the command", active(with(0x24, 2, [] { wr16(kS2 + 0x08, 0x1234); })),
           {0, 0x10}, 1, {{kPass, 0x384988}}, {}, {{0x06, 0x1000}}, 2, {{0x384988, 0}}, true},
      });
}

TEST_F(Commands, TheDispatchsScriptCaseRunsTheChosenScript) {
  // 0x388CF4's two tests; the script runner resets the timers.
  const std::vector<std::pair<u32, i32>> reset = {{0x5C, 0x28}, {0x6C, -1}, {0x50, 0}, {0x4C, 0}};
  // The script's address and then the claimed test. No command is expected, since the script takes
  // its place.
  const std::vector<Call> calls = {{0x3811E8, 0x507452}, {kClaimed, 0}};
  // Either condition alone is enough: level 3, or S+0x2A8 of 11 at level 2. The rows for this case
  // in the next test but one hold the other side, level 2 with 10, where only the claimed test is
  // called.
  run(kDispatch, dispatch_base,
      {
          {"level 3", class_case(0x388CF4, with(0x24, 3, with(0x2A8, 0))), {0}, 1, calls, reset, {}, 1},
          {"S+0x2A8 of 11", class_case(0x388CF4, with(0x24, 2, with(0x2A8, 11))), {0}, 1, calls, reset, {}, 1},
      });
}

TEST_F(Commands, TheDispatchsStep7aAfterTheDraw) {
  // Entered at the draw's return point with S+0x294 set under the counter
  // (step 3 let it through before): 0x8000 and the resets, 1.
  const auto init = [](EeContext& c) {
    // The expected record is taken from the same setup, so everything the entry needs is built
    // here: the state that step 7a tests, the result of the draw and the saved return address.
    place();
    dispatch_base();
    wr32(kS1 + 0x50, 2);
    wr32(kS1 + 0x294, 1);
    // The last counter value that is not yet past the bound. Entered from the top, step 3 would
    // reset the timers for it and return 0, so this branch can be reached only by starting behind
    // the draw.
    wr32(kCounter, 0x1B58);
    wr16(kS1 + 0x38E, 0x800);
    // The value that the skipped call would have returned; 0x7FF is below the threshold of 0x800
    // and chooses step 7.
    c.gpr[v0].lo = 0x7FF;
    // The return address in the routine's frame of 0x10 bytes, which the epilogue reloads.
    wr64(u16_support::kSp, 0x1000);
  };
  init(ps2::live_context);
  u16_support::Record want;
  std::memcpy(want.b.data(), ram(kS1), kSideStateBytes);
  for (const auto& [off, v] : std::vector<std::pair<u32, i32>>{{0x5C, 0x28}, {0x6C, -1}, {0x50, 0}, {0x4C, 0}})
    want.w(off, v);
  want.h(0x06, 0x8000);
  const harness::Outcome o = harness::checked_run(0x3888A8, setup({}, init, 0x10));
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(o.memory[0], std::vector<u8>(want.b.begin(), want.b.end()));
}

TEST_F(Commands, TheDispatchsClassCases) {
  // The classifier's draw is 0 (class 3); the cases' draws follow it.
  const u32 s1 = u16_random::next_seed(0);  // the seed at a case's mixed draw
  // The expected value of a bounded draw that mixes in the seed, worked out by the same helper as
  // the harness uses. It must be given the seed as it stands at that point: the classifier has
  // already advanced it once from 0.
  const auto d = [s1](u32 n, u32 r) { return static_cast<u32>(u16_random::range(n, r, s1)); };
  const std::vector<Call> first = {};
  // Each row jumps to one case and then to a common ending. The claimed ending calls the claimed
  // test and returns by its sign. The unclaimed one writes a command that depends on the sign of
  // S+0x54: 0x6000 for a positive value and 0x2000 for 0 or less, or 0xC000 and 0x8000 in the
  // cases at 0x388C2C and 0x388C4C.
  run(kDispatch, dispatch_base,
      {
          {"0x388A80 claimed: 0x380540 (0), tail 1", class_case(0x388A80), {0}, 1,
           {{kPass, 0x384988}, {kBlock, 0}, {kClaimed, 0}}, {}, {}, 1},
          {"0x388A80 with 0x3853E8 below 0: 0", class_case(0x388A80, answers(kClaimed, static_cast<u64>(-5))), {0},
           0, {{kPass, 0x384988}, {kBlock, 0}, {kClaimed, 0}}, {}, {}, 1},
          {"0x388A80 unclaimed, mode 2: bits 12-14 + 4, tail 2", class_case(0x388A80, with(0x20, 2)), {0, 0x5000},
           1, {{kPass, 0x384988}, {kBlock, ((0x5000 + s1) >> 12 & 7) + 4}}, {}, {{0x06, 0x2000}}, 2, {{0x384988, 0}}},
          {"0x388AA4 mode 3: d(10) + 10, S+0x54 positive: 0x6000", class_case(0x388AA4, with(0x20, 3, with(0x54, 1))),
           {0, 0x4000}, 1, {{kBlock, d(10, 0x4000) + 10}}, {}, {{0x06, 0x6000}}, 2},
          {"0x388AA4 mode 4: d(15) + 15", class_case(0x388AA4, with(0x20, 4)), {0, 0x7FFF}, 1,
           {{kBlock, d(15, 0x7FFF) + 15}}, {}, {{0x06, 0x2000}}, 2},
          {"0x388AA4 mode -1 (the classifier's class 0): d(15) + 15",
           class_case(0x388AA4, with(0x20, 0xFFFFFFFF, [] { wr32(kClassTable, 0x388AA4); })), {0, 0x1234}, 1,
           {{kBlock, d(15, 0x1234) + 15}}, {}, {{0x06, 0x2000}}, 2},
          {"0x388B94 claimed: 0x380528 (250, 2), tail 1", class_case(0x388B94), {0}, 1,
           {{kPass, 0x384988}, {kBlock2, 250}, {kClaimed, 0}}, {}, {}, 1},
          {"0x388BB8: d(20) + 40, back to tail 2", class_case(0x388BB8, with(0x54, 5)), {0, 0x6000}, 1,
           {{kBlock, d(20, 0x6000) + 40}}, {}, {{0x06, 0x6000}}, 2},
          {"0x388B94 unclaimed: on to 0x388BB8", class_case(0x388B94), {0, 0x6000}, 1,
           {{kPass, 0x384988}, {kBlock, d(20, 0x6000) + 40}}, {}, {{0x06, 0x2000}}, 2, {{0x384988, 0}}},
          {"0x388BB8 with S+0x54 negative: 0x2000", class_case(0x388BB8, with(0x54, 0xFFFFFFFF)), {0, 0x6000}, 1,
           {{kBlock, d(20, 0x6000) + 40}}, {}, {{0x06, 0x2000}}, 2},
          {"0x388BF8 bit 6 set: 0", class_case(0x388BF8), {0, 0x40}, 0, {}, {}, {}, 2},
          {"0x388BF8 bit 6 clear: S+0x5C and S+0x0C", class_case(0x388BF8), {0, 0xBF}, 1, {},
           {{0x5C, 0x50}, {0x0C, 0x5074BA}}, {}, 2},
          {"0x388C2C claimed: S+0x5C = 0x3C, tail 1", class_case(0x388C2C), {0}, 1,
           {{kPass, 0x3849A0}, {kClaimed, 0}}, {{0x5C, 0x3C}}, {}, 1},
          {"0x388C2C unclaimed: d(5) + 20, tail 3", class_case(0x388C2C), {0, 0x3000}, 1,
           {{kPass, 0x3849A0}, {kBlock, d(5, 0x3000) + 20}}, {}, {{0x06, 0x8000}}, 2, {{0x3849A0, 0}}},
          {"0x388C4C with S+0x54 positive: 0xC000", class_case(0x388C4C, with(0x54, 1)), {0, 0}, 1,
           {{kBlock, 20}}, {}, {{0x06, 0xC000}}, 2},
          {"0x388C4C with S+0x54 negative: 0x8000", class_case(0x388C4C, with(0x54, 0x80000000)), {0, 0}, 1,
           {{kBlock, 20}}, {}, {{0x06, 0x8000}}, 2},
          {"0x388CA0 unclaimed: 0", class_case(0x388CA0), {0}, 0, {{kPass, 0x3849B8}}, {}, {}, 1,
           {{0x3849B8, 0}}},
          {"0x388CA0 claimed: d(5) + 20, tail 1", class_case(0x388CA0), {0, 0x7FFF}, 1,
           {{kPass, 0x3849B8}, {kBlock, d(5, 0x7FFF) + 20}, {kClaimed, 0}}, {}, {}, 2},
          {"0x388CF4 level 2, S+0x2A8 of 10: tail 1 only", class_case(0x388CF4, with(0x24, 2, with(0x2A8, 10))),
           {0}, 1, {{kClaimed, 0}}, {}, {}, 1},
          {"0x388CF4 level -1, S+0x2A8 of -1: tail 1 only",
           class_case(0x388CF4, with(0x24, 0xFFFFFFFF, with(0x2A8, 0xFFFFFFFF))), {0}, 1, {{kClaimed, 0}}, {}, {}, 1},
          {"0x388D28 with S+0x5C of 0 is refused before", class_case(0x388D28), {0}, 0,
           {{kPass, 0x384A50}}, {}, {}, 1, {{0x384A50, 0}}},
          {"0x388D28 claimed: tail 1", class_case(0x388D28), {0}, 1, {{kPass, 0x384A50}, {kClaimed, 0}}, {}, {},
           1},
          {"0x388D48: 0", class_case(0x388D48), {0}, 0, {}, {}, {}, 1},
          {"tail 2 reads S afresh after the claim", class_case(0x388A80, with(0x20, 2, [] {
             // The claim moves S to the second record, so the mode and S+0x54 are set there too.
             // The expected 0x6000 comes from S+0x54 of 1 in the second record; the first one
             // holds 0 and would give 0x2000.
             wr32(kS2 + 0x20, 2);
             wr32(kS2 + 0x54, 1);
           })),
           {0, 0}, 1, {{kPass, 0x384988}, {kBlock, ((0 + s1) >> 12 & 7) + 4}}, {}, {{0x06, 0x6000}}, 2,
           {{0x384988, 0}}, true},
      });
  (void)first;
}

// ---- 0x388D70, 0x388DA8, 0x388F78 --------------------------------------------------------------

TEST_F(Commands, TheLeavesOfTheTimersTheFlagAndTheSide) {
  // These three routines need no more than the command source, since their rows set the words they
  // test.
  const auto base = [] { wr16(kS1 + 0x08, kCmdSource); };
  // The order of the two tests shows in the first row: with both words at 0 the result is 0x4000,
  // so S+0x70 is looked at first and S+0x6C matters only when S+0x70 is negative.
  run(kTimers, base,
      {
          {"S+0x70 of 0: 0x4000", with(0x70, 0, with(0x6C, 0)), {}, 1, {}, {}, {{0x06, 0x4000}}, 0},
          {"S+0x70 negative, S+0x6C negative: 0", with(0x70, 0xFFFFFFFF, with(0x6C, 0xFFFFFFFF)), {}, 1, {}, {},
           {{0x06, 0}}, 0},
          {"S+0x70 negative, S+0x6C of 0: the command", with(0x70, 0x80000000, with(0x6C, 0)), {}, 1, {}, {},
           {{0x06, kCmd}}, 0},
      });
  // Sets the two global halfwords and the side word. The routine takes bit 0 of the second
  // halfword and compares it with the whole word at S+0x00, so 0xFFFF matches 1, while 0x10001
  // does not match though its own bit 0 is set.
  const auto flags = [](u32 flag, u32 side, u32 s0) {
    return [=] {
      wr16(kGp - 0x7434, static_cast<u16>(flag));
      wr16(kGp - 0x74D8, static_cast<u16>(side));
      wr32(kS1 + 0x00, s0);
    };
  };
  run(kFlagged, base,
      {
          {"the flag 0", flags(0, 1, 1), {}, 0, {}, {}, {}, 0},
          {"the flag and the side bit equal", flags(0x8000, 0xFFFF, 1), {}, 1, {}, {}, {{0x06, kCmd}}, 0},
          {"the side bit apart", flags(1, 0, 1), {}, 0, {}, {}, {}, 0},
          {"S+0x00 of 0x10001 is not bit 0", flags(1, 1, 0x10001), {}, 0, {}, {}, {}, 0},
      });
  // Sets the code halfword and the word at S+0x2B0 that the predicate combines. For the codes 0
  // and 0x607 the answer is whether the word is positive; for any other code tested it is 1, even
  // with the word at 0 or below.
  const auto pred = [](u32 h, i32 w) { return half(0x338, h, with(0x2B0, static_cast<u32>(w))); };
  struct P {
    u32 h;
    i32 w;
    i32 v;
  };
  std::vector<Case> cases;
  // 0x606 and 0x8607 stand next to the special code, one off by 1 and one by its top bit. Both
  // give 1 with a word that would give 0 under 0x607, so the comparison covers the whole halfword.
  for (const P& p : std::vector<P>{{0, 0, 0}, {0, 1, 1}, {0, -1, 0}, {0x607, 0, 0}, {0x607, 30, 1}, {1, 0, 1},
                                   {0x606, -5, 1}, {0xFFFF, 0, 1}, {0x8607, 0, 1}})
    cases.push_back({"", pred(p.h, p.w), {}, p.v, {}, {}, {}, 0});
  run(kPredicate, base, cases);
}

TEST_F(Commands, ThePredicateLeavesItsAnswerInA1) {
  // Also checks registers other than the result, which a caller that continues from this leaf may
  // go on to use: the answer is in a1 as well and the code is still in v1.
  const auto o = harness::checked_run(kPredicate, setup({}, [](EeContext&) {
                                        place();
                                        wr16(kS1 + 0x338, 0x607);
                                        wr32(kS1 + 0x2B0, 7);
                                      }));
  EXPECT_EQ(o.ctx.gpr[a1].lo, 1u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0x607u);
}

// ---- 0x388DE0 ----------------------------------------------------------------------------------

void fill_base() {
  // S+0x3DC of 5 keeps the extra draw away, which belongs to the value 1 alone. S+0xB0 of 7 is
  // there to be cleared: the expected 0 would otherwise not prove a store.
  const std::pair<u32, i32> words[] = {{0x3DC, 5}, {0xB0, 7}};
  for (const auto& [off, v] : words) wr32(kS1 + off, static_cast<u32>(v));
  // The low half must equal 0x4C02 for the routine to do anything. Only these 16 bits are
  // compared, so a word of 0x14C02 passes and 0xCC02 does not.
  wr16(kS1 + 0x330, 0x4C02);
  wr16(kS1 + 0x3AC, 0x800);
  wr16(kS1 + 0x3B4, 0x800);
  wr16(kS1 + 0x3AA, 0x800);
}

TEST_F(Commands, TheSlotFillDecisionClaimsByThreeChances) {
  // The stores common to every row that gets past the first gates: the timer reset, the cleared
  // count, the object the slots are filled for, and the number of slots filled. The last pair has
  // to stay last, because the row with no slot filled replaces the final element.
  const std::vector<std::pair<u32, i32>> on = {{0x5C, 0x28}, {0x6C, -1}, {0x50, 0}, {0x4C, 0},
                                               {0xB0, 0},    {0x88, static_cast<i32>(kObjR)}, {0xAC, 3}};
  // Copies the common list and appends the row's own stores, leaving the shared list unchanged.
  const auto plus = [on](std::vector<std::pair<u32, i32>> more) {
    std::vector<std::pair<u32, i32>> all = on;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const Call fill = {kFillSlots, kObjR};
  // The three chances draw one after another against 0x800. The first offers 0x384B68, and only if
  // that claims nothing is the second, 0x384B80, drawn for; the third is 0x384B50. {0x800, 0x800,
  // 0x7FF} thus refuses two and claims by the third. When all fail, the command 0 is written and
  // the routine still returns 1.
  run(kFill, fill_base,
      {
          {"S+0x330's low half other than 0x4C02", with(0x330, 0x4C03), {}, 0, {}, {}, {}, 0},
          {"S+0x330 of 0x14C02 passes", with(0x330, 0x14C02), {0x800}, 1, {fill}, on, {{0x06, 0}}, 3},
          {"R's count byte", [] { w8(kObjR + 0x2C, 1); }, {}, 0, {}, {}, {}, 0},
          {"S+0x330's low half 0xCC02 is not 0x4C02", with(0x330, 0xCC02), {}, 0, {}, {}, {}, 0},
          {"R's count byte 0x80", [] { w8(kObjR + 0x2C, 0x80); }, {}, 0, {}, {}, {}, 0},
          {"no slot filled: 0", answers(kFillSlots, 0), {}, 1, {fill},
           [&] {
             // The fill answered 0, so S+0xAC gets 0 in place of 3; the other stores are the same.
             // No draw follows.
             auto w = on;
             w.back() = {0xAC, 0};
             return w;
           }(),
           {{0x06, 0}}, 0},
          {"every chance refused: 0", {}, {0x800}, 1, {fill}, on, {{0x06, 0}}, 3},
          {"the first chance claims", {}, {0x7FF}, 1, {fill, {kPass, 0x384B68}, {kClaimed, 0}},
           plus({{0x94, -1}, {0xE4, 1}, {0xE0, 1}}), {}, 1},
          {"the first chance unclaimed, the second claims", {}, {0x7FF, 0x7FF}, 1,
           {fill, {kPass, 0x384B68}, {kPass, 0x384B80}, {kClaimed, 0}}, on, {}, 2, {{0x384B68, 0}}},
          {"the third claims", {}, {0x800, 0x800, 0x7FF}, 1, {fill, {kPass, 0x384B50}, {kClaimed, 0}}, on, {}, 3},
          {"the third unclaimed: 0", {}, {0x800, 0x800, 0x7FF}, 1, {fill, {kPass, 0x384B50}}, on, {{0x06, 0}}, 3,
           {{0x384B50, 0}}},
          {"S+0x3DC of 1, R+0x2A of 0x21: 24 sets S+0x278", with(0x3DC, 1, [] { wr16(kR + 0x2A, 0x21); }),
           {24, 0x800}, 1, {fill}, plus({{0x278, 1}}), {{0x06, 0}}, 4},
          {"the same draw at 25 leaves it", with(0x3DC, 1, [] { wr16(kR + 0x2A, 0x21); }), {25, 0x800}, 1, {fill},
           on, {{0x06, 0}}, 4},
          {"S+0x3DC of -1 (unsigned) draws no more", with(0x3DC, 0xFFFFFFFF, [] { wr16(kR + 0x2A, 0x21); }), {0x800},
           1, {fill}, on, {{0x06, 0}}, 3},
          {"R+0x2A of 0x8021 is not 0x21", with(0x3DC, 1, [] { wr16(kR + 0x2A, 0x8021); }), {0x800}, 1, {fill}, on,
           {{0x06, 0}}, 3},
          {"the first two unclaimed, the third claims", {}, {0x7FF, 0x7FF, 0x7FF}, 1,
           {fill, {kPass, 0x384B68}, {kPass, 0x384B80}, {kPass, 0x384B50}, {kClaimed, 0}}, on, {}, 3,
           {{0x384B68, 0}, {0x384B80, 0}}},
          {"S+0x3DC of 2 draws no more", with(0x3DC, 2, [] { wr16(kR + 0x2A, 0x21); }), {0x800}, 1, {fill}, on,
           {{0x06, 0}}, 3},
          {"the first claim's stores go to S as it is after the claim", {}, {0x7FF}, 1,
           {fill, {kPass, 0x384B68}, {kClaimed, 0}}, {{0x94, -1}, {0xE4, 1}, {0xE0, 1}}, {}, 1, {}, true, on},
      });
}

// ---- 0x388FA8 ----------------------------------------------------------------------------------

// The code table: entry i holds the one-bit code kCodes[i] (so every set
// s0 can take has a code); the choice table sends code k to case
// kChoiceCases[i], every other index to the tail.
constexpr u32 kChoiceCases[6] = {0x3893A4, 0x3893B0, 0x3893CC, 0x3893E0, 0x3893F4, 0x389408};
// The order of this list is what ranges() indexes: an answer of 3 picks the code 8 and 5 picks
// 0x20. Keep the two lists in step, as the expected calls depend on the pairing.
constexpr u32 kCodes[6] = {1, 2, 4, 8, 0x10, 0x20};

void choice_base() {
  // The code is the first word of an entry of 8 bytes; the second word keeps whatever was in
  // memory.
  for (u32 i = 0; i < 6; ++i) wr32(kCodeTable + 8 * i, kCodes[i]);
  for (u32 k = 0; k < 32; ++k) wr32(kChoiceTable + 4 * k, 0x389414);
  // The choice table is indexed by the code less 1, so the six codes use the entries 0, 1, 3, 7,
  // 15 and 31. All the others were just sent to the tail.
  for (u32 i = 0; i < 6; ++i) wr32(kChoiceTable + 4 * (kCodes[i] - 1), kChoiceCases[i]);
  // The start of an ordinary counted call: S+0x330 holds the bits 0x404 the gate wants, S+0x328 is
  // 0 and becomes 1, S+0x324 is 9 and becomes 10, and the countdown S+0xA0 is 5.
  const std::pair<u32, i32> words[] = {{0x330, 0x404}, {0x320, 0},   {0x324, 9},  {0x328, 0}, {0xA0, 5},
                                       {0x33C, 0},     {0x340, 0},   {0x338, 0},  {0x20, 0},  {0x24, 0},
                                       {0x94, 0},      {0x2A8, 0},   {0x34, 0},   {0x00, 0},  {0xB0, 0}};
  for (const auto& [off, v] : words) wr32(kS1 + off, static_cast<u32>(v));
  wr16(kS1 + 0x04, 0);
  // The reload halfwords; the third with its top bit set.
  for (u32 k = 0; k < 4; ++k) wr16(kS1 + 0x344 + 2 * k, static_cast<u16>(k == 2 ? 0x8102 : 0x100 + k));
}

// The stores of steps 4 and 5 for the n-th counted call.
std::vector<std::pair<u32, i32>> counted(i32 n, std::vector<std::pair<u32, i32>> more = {}) {
  // The complete set of stores, so a row names only its differences. 0x28, -1, 0 and 0 are the
  // timer reset, 3 is the fill stub's answer, and n is S+0x328 after the increment. S+0x48 is 1
  // here; rows that reach the draw of a code and stay under 180 calls add {0x48, 0}.
  std::vector<std::pair<u32, i32>> w = {{0x324, 10}, {0xB0, 0},    {0x88, static_cast<i32>(kObjR)},
                                        {0xAC, 3},   {0x48, 1},    {0x5C, 0x28},
                                        {0x6C, -1},  {0xCC, 0x10}, {0x50, 0},
                                        {0x4C, 0},   {0x328, n}};
  // Appended at the end, so that an entry for a word already listed takes effect.
  for (const auto& m : more) w.push_back(m);
  return w;
}

std::function<void()> ranges(std::vector<u32> r, std::function<void()> more = [] {}) {
  return [=] {
    // The answers of the bounded random routine, taken in order. They are indices into the code
    // table, not the codes themselves.
    u16_claim_pass::ranges(r);
    more();
  };
}

TEST_F(Commands, TheChoiceRoutinesGatesAndCountdown) {
  const Call fill = {kFillSlots, kObjR}, type = {kTypeTest, 0x34};
  // The first rows stop at a gate: two of them clear both counters, and the type test turns the
  // call into a countdown. There a countdown of 5 becomes 4 with the command 0. At 0 it is
  // reloaded from one of four halfwords: the low two bits of 0x7FFFFFFE are 2, so the halfword
  // 0x8102 is stored sign-extended as 0xFFFF8102 and the command is 0x10.
  run(kChoice, choice_base,
      {
          {"R+0x135: the counters cleared", [] { w8(kR + 0x135, 0x81); }, {}, 0, {}, {{0x328, 0}, {0x48, 0}}, {}, 0},
          {"S+0x330 without 0x404", with(0x330, 0xFBFB), {}, 0, {}, {{0x328, 0}, {0x48, 0}}, {}, 0},
          {"S+0x320 negative clears S+0x324", with(0x320, 0xFFFFFFFF, answers(kFillSlots, 0)), {}, 1, {type, fill},
           {{0x324, 0}, {0xB0, 0}, {0x88, static_cast<i32>(kObjR)}, {0xAC, 0}}, {{0x06, 0}}, 0},
          {"0x386388: the countdown to 4", answers(kTypeTest, 1), {}, 1, {type}, {{0x324, 10}, {0x48, 1}, {0xA0, 4}},
           {{0x06, 0}}, 0},
          {"0x386388: the countdown of 0 reloads by the draw's bits 0-1",
           with(0xA0, 0, answers(kTypeTest, 1)), {0x7FFFFFFE}, 1, {type},
           {{0x324, 10}, {0x48, 1}, {0xA0, static_cast<i32>(0xFFFF8102)}}, {{0x06, 0x10}}, 1},
          {"0x386388: the countdown of 1 reaches 0: the command 0", with(0xA0, 1, answers(kTypeTest, 1)), {}, 1, {type},
           {{0x324, 10}, {0x48, 1}, {0xA0, 0}}, {{0x06, 0}}, 0},
          {"step 5 with S+0x328 of -2 is below 180: s0 = 0 by the sides apart",
           with(0x328, 0xFFFFFFFE, with(0x20, 1, with(0x00, 1, [] { w8(kObjP + 0x2C, 0); }))), {}, 1, {type, fill},
           counted(-1), {{0x06, 0}}, 0},
          {"step 5 at 180: all six allowed, code 1 first", with(0x328, 179, ranges({0})), {}, 1,
           {type, fill, {kRange, 6}}, counted(180), {{0x06, 0x1000}}, 0},
          {"s0 = 0 by the sides apart: the command 0 without a draw",
           with(0x20, 1, with(0x00, 1, [] { w8(kObjP + 0x2C, 0); })), {}, 1, {type, fill}, counted(1),
           {{0x06, 0}}, 0},
          {"the near test: 0 and no choice",
           with(0x33C, 0x200000, [] {
             // All five terms of the near test hold: bit 21 of S+0x33C, the bias 4 below the limit
             // byte 5, the two codes of P, and a counter of 1999, the last value that passes. The
             // command is 0 and no code is drawn.
             wr16(kP + 0xC4, 4);
             w8(kObjP + 0x2D, 5);
             wr16(kP + 0x28, 14);
             wr16(kP + 0x10C, 0xBA9);
             wr32(kCounter, 1999);
           }),
           {}, 1, {type, fill}, counted(1), {{0x06, 0}}, 0},
          {"the near test fails at the counter 2000",
           with(0x33C, 0x200000, with(0x20, 3, with(0x24, 4, ranges({3, 2}, [] {
                  // The same terms with the counter one higher. Mode 3 and level 4 allow the codes
                  // 1, 2 and 4, so the first index 3 (code 8) is thrown away and the second, 2
                  // (code 4), gives 0x8000.
                  wr16(kP + 0xC4, 4);
                  w8(kObjP + 0x2D, 5);
                  wr16(kP + 0x28, 14);
                  wr16(kP + 0x10C, 0xBA9);
                  wr32(kCounter, 2000);
                })))),
           {}, 1, {type, fill, {kRange, 6}, {kRange, 6}}, counted(1, {{0x48, 0}}), {{0x06, 0x8000}}, 0},
          {"the near test by P+0xC4 of -1 below the byte 0x85: 0 and no choice",
           with(0x33C, 0x200000, [] {
             // The bias is read signed and the limit unsigned: -1 lies below 0x85 = 133. With the
             // byte taken as negative, -1 would be above it and the test would fail.
             wr16(kP + 0xC4, 0xFFFF);
             w8(kObjP + 0x2D, 0x85);
             wr16(kP + 0x28, 14);
             wr16(kP + 0x10C, 0xBA9);
             wr32(kCounter, 1999);
           }),
           {}, 1, {type, fill}, counted(1), {{0x06, 0}}, 0},
          {"the near test by S+0x340 of 0x607: 0 and no choice",
           with(0x340, 0x607, [] {
             // Here S+0x340 of 0x607 opens the near test in place of bit 21 of S+0x33C. The next
             // row shows that bit 16 of S+0x338 keeps that second way closed.
             wr16(kP + 0xC4, 4);
             w8(kObjP + 0x2D, 5);
             wr16(kP + 0x28, 14);
             wr16(kP + 0x10C, 0xBA9);
             wr32(kCounter, 1999);
           }),
           {}, 1, {type, fill}, counted(1), {{0x06, 0}}, 0},
          {"S+0x340 of 0x607 with bit 16 of S+0x338 skips the near test", with(0x340, 0x607, with(0x338, 0x10000, ranges({1}))),
           {}, 1, {type, fill, {kRange, 6}}, counted(1, {{0x48, 0}}), {{0x06, 0x4080}}, 0},
      });
  // Each of the near test's terms failing: on to step 7 (mode 3, level 4: s0 = 7).
  const auto near = [](u16 bias, u32 b, u16 code, u16 word, u32 counter) {
    // Builds a state in which only the terms given can make the near test fail. What follows is
    // then the same for every row: two range draws and the command 0x8000.
    return with(0x33C, 0x200000, with(0x20, 3, with(0x24, 4, ranges({3, 2}, [=] {
                  wr16(kP + 0xC4, bias);
                  w8(kObjP + 0x2D, b);
                  wr16(kP + 0x28, code);
                  wr16(kP + 0x10C, word);
                  wr32(kCounter, counter);
                }))));
  };
  std::vector<Case> fails;
  // One term is wrong in each: the bias equal to the limit, each code with its top bit set, and a
  // counter of 0x80000000, which is small when read signed but past 2000 when read unsigned.
  for (const auto& f : std::vector<std::function<void()>>{near(5, 5, 14, 0xBA9, 0), near(4, 5, 0x800E, 0xBA9, 0),
                                                          near(4, 5, 14, 0x8BA9, 0), near(4, 5, 14, 0xBA9, 0x80000000)})
    fails.push_back({"", f, {}, 1, {type, fill, {kRange, 6}, {kRange, 6}}, {}, {{0x06, 0x8000}}, 0});
  // Filled in here because the stores are the same in all four rows.
  for (auto& f : fails) f.words = counted(1, {{0x48, 0}});
  run(kChoice, choice_base, fails);
}

TEST_F(Commands, TheAllowedSetAndTheChoiceLoop) {
  const Call type = {kTypeTest, 0x34}, fill = {kFillSlots, kObjR};
  const std::vector<Call> pre = {type, fill};
  // Every answer taken from the range list costs one call, including those whose code is not
  // allowed. The expected calls are therefore the two of the setup, one range call for each listed
  // index, and then whatever the chosen code does.
  const auto picks = [pre](std::vector<u32> r, std::vector<Call> after) {
    std::vector<Call> all = pre;
    for (std::size_t i = 0; i < r.size(); ++i) all.push_back({kRange, 6});
    all.insert(all.end(), after.begin(), after.end());
    return all;
  };
  const auto mode = [](u32 m, u32 level, std::vector<u32> r, std::function<void()> more = [] {}) {
    // The mode and level pick the rule that builds the allowed set; the range answers then walk
    // the loop.
    return with(0x20, m, with(0x24, level, ranges(r, more)));
  };
  const auto count = [](u32 b, u32 d, std::function<void()> more = [] {}) {
    // Sets the count byte and the upper limit of P's object. A count of 0 gives the sides rule
    // that the earlier rows use, so these rows start with a count of 1.
    return [=] {
      w8(kObjP + 0x2C, b);
      w8(kObjP + 0x2D, d);
      more();
    };
  };
  const auto z48 = counted(1, {{0x48, 0}});
  // The allowed sets seen here are 7 (codes 1, 2, 4), 0x38 (8, 0x10, 0x20), 0x28 (8 and 0x20),
  // single codes, all six, and none. Trace {3, 4, 2} against 7: index 3 is code 8 and index 4 is
  // code 0x10, neither shares a bit, and index 2 is code 4, which ends the loop with 0x8000. An
  // empty set writes the command 0 without calling the range routine.
  run(kChoice, choice_base,
      {
          {"7a at level 4: s0 = 7 skips 8 and 0x10, takes 4", mode(3, 4, {3, 4, 2}), {}, 1, picks({3, 4, 2}, {}),
           z48, {{0x06, 0x8000}}, 0},
          {"7a at level 3: 0x3F takes 0x20", mode(3, 3, {5}), {}, 1, picks({5}, {{kPass, 0x384578}}), z48,
           {{0x06, 0}}, 0},
          {"7b with S+0x94 of 0: s0 = 7, code 2 with bits 0-2 clear: 0x4080", mode(2, 0, {1}), {}, 1,
           picks({1}, {}), z48, {{0x06, 0x4080}}, 0},
          {"code 2 with S+0x04 bit 2: 0x80", mode(2, 0, {1}, [] { wr16(kS1 + 0x04, 4); }), {}, 1, picks({1}, {}),
           z48, {{0x06, 0x80}}, 0},
          {"7b, S+0x94 negative, draw bits 0-5 clear: 0x38 skips 1, 2 and 4",
           mode(2, 0, {0, 1, 2, 4}, [] { wr32(kS1 + 0x94, 0xFFFFFFFF); }), {0x40}, 1,
           picks({0, 1, 2, 4}, {{kPass, 0x3840F8}}), z48, {{0x06, 0}}, 1},
          {"7b, S+0x94 negative, a bit of 0-5: 7 skips 0x20", mode(2, 0, {5, 0}, [] { wr32(kS1 + 0x94, 0xFFFFFFFF); }),
           {1}, 1, picks({5, 0}, {}), z48, {{0x06, 0x1000}}, 1},
          {"7c: S+0x2A8 of 12, mode 1, bit 1 of S+0x33C: 0x38", mode(1, 0, {0, 1, 2, 3}, count(1, 0, with(0x2A8, 12, with(0x33C, 2)))),
           {}, 1, picks({0, 1, 2, 3}, {{kPass, 0x383F10}}), z48, {{0x06, 0}}, 0},
          {"7c without the bit: 0x28 skips 0x10", mode(0, 0, {4, 5}, count(1, 0, with(0x2A8, 12))), {}, 1,
           picks({4, 5}, {{kPass, 0x384578}}), z48, {{0x06, 0}}, 0},
          {"7c at mode 2: 0", mode(2, 0, {}, count(1, 0, with(0x2A8, 12))), {}, 1, pre, counted(1), {{0x06, 0}}, 0},
          {"7c by P+0xC4 above the limit", mode(0, 0, {3}, count(1, 9, [] { wr16(kP + 0xC4, 10); })), {}, 1,
           picks({3}, {{kPass, 0x383F10}}), z48, {{0x06, 0}}, 0},
          {"7e at level 3: code 1 only", mode(0, 3, {1, 2, 3, 0}, count(1, 9)), {}, 1, picks({1, 2, 3, 0}, {}), z48,
           {{0x06, 0x1000}}, 0},
          {"7e at level 2 with S+0x34 of 11: 1", mode(0, 2, {0}, count(1, 9, with(0x34, 11))), {}, 1, picks({0}, {}),
           z48, {{0x06, 0x1000}}, 0},
          {"7e at level 2 with S+0x34 of 10: the draw, bits 0-3 clear: 0", mode(0, 2, {}, count(1, 9, with(0x34, 10))),
           {0x10}, 1, pre, z48, {{0x06, 0}}, 1},
          {"7e, a bit of 0-3: all six", mode(0, 1, {2}, count(1, 9)), {1}, 1, picks({2}, {}), z48, {{0x06, 0x8000}},
           1},
          {"7d by S+0x340 of 0x10F: bit 1 of the draw: 0x38 skips 4", mode(0, 0, {2, 4}, count(1, 9, with(0x340, 0x10F))),
           {2}, 1, picks({2, 4}, {{kPass, 0x3840F8}}), z48, {{0x06, 0}}, 1},
          {"7d by bit 16 of S+0x338, a near P: 4", mode(0, 0, {0, 1, 2}, count(1, 9, with(0x338, 0x10000))), {0}, 1,
           picks({0, 1, 2}, {}), z48, {{0x06, 0x8000}}, 1},
          {"7d with p+0x19 set: the second draw, bits 0-5 clear: 4",
           mode(0, 0, {2}, count(1, 9, with(0x338, 0x10000, [] { w8(kObjP + 0x19, 0x81); }))), {0, 0x40}, 1,
           picks({2}, {}), z48, {{0x06, 0x8000}}, 2},
          {"7d with R+0x40 of 0x4001: a bit of 0-5: 2",
           mode(0, 0, {1}, count(1, 9, with(0x338, 0x10000, [] { wr16(kR + 0x40, 0x4001); }))), {0, 1}, 1,
           picks({1}, {}), z48, {{0x06, 0x4080}}, 2},
          {"7d with bit 21 of S+0x33C", mode(0, 0, {1}, count(1, 9, with(0x338, 0x10000, with(0x33C, 0x200000)))),
           {0, 1}, 1, picks({1}, {}), z48, {{0x06, 0x4080}}, 2},
          {"7d with R+0x40 of -0x8000, a near P: 4",
           mode(0, 0, {0, 1, 2}, count(1, 9, with(0x338, 0x10000, [] { wr16(kR + 0x40, 0x8000); }))), {0}, 1,
           picks({0, 1, 2}, {}), z48, {{0x06, 0x8000}}, 1},
          {"7b at mode -1: 0x4080", mode(0xFFFFFFFF, 0, {1}), {}, 1, picks({1}, {}), z48, {{0x06, 0x4080}}, 0},
          {"7a at level -1: 0x3F takes 0x20", mode(3, 0xFFFFFFFF, {5}), {}, 1, picks({5}, {{kPass, 0x384578}}), z48,
           {{0x06, 0}}, 0},
          {"S+0x2A8 of -1, P+0xC4 of -1 not above the byte 0x85: 7e at level 3",
           mode(0, 3, {1, 2, 3, 0}, count(0x81, 0x85, with(0x2A8, 0xFFFFFFFF, [] { wr16(kP + 0xC4, 0xFFFF); }))), {}, 1,
           picks({1, 2, 3, 0}, {}), z48, {{0x06, 0x1000}}, 0},
          {"7e at level -1: the draw, a bit of 0-3: all six", mode(0, 0xFFFFFFFF, {2}, count(1, 9)), {1}, 1,
           picks({2}, {}), z48, {{0x06, 0x8000}}, 1},
          {"7e at level 2 with S+0x34 of -1: the draw, bits 0-3 clear: 0",
           mode(0, 2, {}, count(1, 9, with(0x34, 0xFFFFFFFF))), {0x10}, 1, pre, z48, {{0x06, 0}}, 1},
          {"7c at mode -1: 0x28 skips 0x10", mode(0xFFFFFFFF, 0, {4, 5}, count(1, 0, with(0x2A8, 12))), {}, 1,
           picks({4, 5}, {{kPass, 0x384578}}), z48, {{0x06, 0}}, 0},
          {"7d with the sides apart: 0", mode(0, 0, {}, count(1, 9, with(0x340, 0x10F, with(0x00, 1)))), {}, 1, pre,
           counted(1), {{0x06, 0}}, 0},
      });
}

TEST_F(Commands, TheChoiceTail) {
  const Call type = {kTypeTest, 0x34}, fill = {kFillSlots, kObjR};
  // Mode 3 at level 0 allows all six codes, so the one range answer is taken at once and the row
  // tests only what follows the choice.
  const auto pick = [](u32 r, std::function<void()> more = [] {}) {
    return with(0x20, 3, with(0x24, 0, ranges({r}, more)));
  };
  const auto z48 = counted(1, {{0x48, 0}});
  // After a claim the tail looks at S+0xB0 in the record S then names. A positive count leads to
  // the claimed test, and an answer of 0 sets S+0x320 to 50. Without a count, S+0x328 decides: at
  // 180 the command is 0x1000, or 0 when bit 1 of S+0x04 is set, and below 180 it is 0.
  run(kChoice, choice_base,
      {
          {"a claim counted in S+0xB0 (S moved by the claim), 0x3853E8 at 0: S+0x320 = 50",
           pick(3, [] { wr32(kS2 + 0xB0, 5); }), {}, 1,
           {type, fill, {kRange, 6}, {kPass, 0x383F10}, {kClaimed, 0}}, {{0x320, 50}}, {}, 0, {}, true, z48},
          {"0x3853E8 below 0 leaves S+0x320", pick(4, [] {
             // The count is written to the second record, because the claim of this row moves S
             // there before the tail reads it.
             wr32(kS2 + 0xB0, 1);
             harness::script(kClaimed, {.v0 = static_cast<u64>(-1)});
           }),
           {}, 1, {type, fill, {kRange, 6}, {kPass, 0x3840F8}, {kClaimed, 0}}, {}, {}, 0, {}, true, z48},
          {"no claim counted, 180 calls, S+0x04 bits 1-3 clear: 0x1000", pick(3, with(0x328, 179)), {}, 1,
           {type, fill, {kRange, 6}, {kPass, 0x383F10}}, counted(180), {{0x06, 0x1000}}, 0},
          {"180 calls with S+0x04 bit 1: 0", pick(3, with(0x328, 179, half(0x04, 2))), {}, 1,
           {type, fill, {kRange, 6}, {kPass, 0x383F10}}, counted(180), {{0x06, 0}}, 0},
          {"S+0x328 of -2 is below 180 at the tail: 0", pick(3, with(0x328, 0xFFFFFFFE)), {}, 1,
           {type, fill, {kRange, 6}, {kPass, 0x383F10}}, counted(-1, {{0x48, 0}}), {{0x06, 0}}, 0},
          {"a code of 0x80000001 goes to the tail", pick(0, [] { wr32(kCodeTable, 0x80000001); }), {}, 1,
           {type, fill, {kRange, 6}}, z48, {{0x06, 0}}, 0},
          {"a code above 32 goes to the tail", pick(0, [] { wr32(kCodeTable, 0x21); }), {}, 1,
           {type, fill, {kRange, 6}}, z48, {{0x06, 0}}, 0},
          {"code 0 shares no bit: drawn again", pick(0, [] {
             // A code of 0 shares no bit with any set, so it cannot end the loop. Index 0 is
             // thrown away twice and index 2, the code 4, is taken.
             wr32(kCodeTable, 0);
             u16_claim_pass::ranges({0, 0, 2});
           }),
           {}, 1, {type, fill, {kRange, 6}, {kRange, 6}, {kRange, 6}}, z48, {{0x06, 0x8000}}, 0},
      });
}

TEST_F(Commands, AChoiceLoopWithoutAMatchingCodeLeavesOnlyThroughItsBudgetCheck) {
  // s0 = 7 and a table of 0x28 and 0x38 only: the loop runs on; each pass
  // leaves at its back edge and resumes at the loop head.
  const auto init = [](EeContext&) {
    place();
    choice_base();
    wr32(kS1 + 0x20, 3);
    wr32(kS1 + 0x24, 4);
    // None of these codes has a bit in common with 7, so no answer of the range routine can end
    // the loop.
    for (u32 i = 0; i < 6; ++i) wr32(kCodeTable + 8 * i, i % 2 ? 0x28 : 0x38);
  };
  harness::Setup s = setup({}, init);
  // The loop would otherwise run without end. Leaving at each back edge uses up one dispatch for a
  // pass, so 40 of them stop the run and at least 30 passes must have reached the range call.
  s.max_dispatches = 40;
  const harness::Outcome o = harness::run(kChoice, harness::Mode::forced_leave, s);
  // The run is expected to be cut off, not to finish, and to stop inside the loop with no fault
  // recorded.
  EXPECT_FALSE(o.finished);
  EXPECT_EQ(o.ctx.pc, 0x389359u);
  u32 ranged = 0;
  for (const auto& k : o.calls) ranged += k.target == kRange;
  EXPECT_GE(ranged, 30u);
  EXPECT_TRUE(o.faults.empty());
}

// ---- 0x389488 --------------------------------------------------------------------------------

constexpr u32 kChooser = 0x389488, kSecond = 0x389B70, kWrapper = 0x389B50, kCount = 0x38ACA8;
constexpr u32 kByClass = 0x507620, kPlanner = 0x384D78;

void chooser_base() {
  // Every stage is closed or passes without effect: S+0x9C of 1 avoids the early answer 2, the
  // flags are clear and x at S+0x2A8 is 0. The base row then makes a single trial, which fails,
  // and answers 0.
  const std::pair<u32, i32> words[] = {{0x2C0, -1}, {0xC8, 0},  {0x9C, 1},   {0x7C, 0},  {0xF8, 1},  {0x2AC, 1},
                                       {0x24, 0},   {0xD0, 0},  {0x2A8, 0},  {0x334, 0}, {0x338, 0}, {0xF0, 0},
                                       {0x98, 0},   {0x298, 0}, {0x288, 0},  {0x2B0, 0}, {0x330, 0}, {0x340, 0},
                                       {0x33C, 0},  {0xE4, 1},  {0x3DC, 0},  {0x94, 0},  {0x20, 0}};
  for (const auto& [off, v] : words) wr32(kS1 + off, static_cast<u32>(v));
  // A threshold of 0 refuses every draw, so no stage succeeds unless its row opens it with sure()
  // or half().
  for (const u32 off : {0x364u, 0x366u, 0x368u, 0x36Au, 0x36Cu, 0x36Eu, 0x372u, 0x382u, 0x3A2u, 0x3A6u, 0x3BCu})
    wr16(kS1 + off, 0);
  // The largest halfword, so that the list count stays below it and the trial of S+0x3BC is not
  // reached by default.
  wr16(kS1 + 0x3BA, 0x7FFF);
  wr32(kObjP + 0x24, 0);
  // Clears the first four class entries of 16 bytes each. Rows with a class of -1 read the 16
  // bytes before the table, which are not cleared here.
  for (u32 w = 0; w < 4 * 16; w += 4) wr32(kByClass + w, 0);
  for (u32 i = 0; i < 20; ++i) wr32(kS1 + 0x2D0 + 4 * i, 0);
}

// The threshold at S+off always passing.
std::function<void()> sure(u32 off, std::function<void()> more = [] {}) { return half(off, 0x1000, more); }

TEST_F(Commands, TheChoosersStagesAToG) {
  // Fills one word of one class entry and makes R select it. The entry lies at the table plus 16
  // times the class, and the word offsets 0, 4 and 8 serve the stages E and G: class 2 with offset
  // 0 is 0x507620 + 32 = 0x507640.
  const auto cls = [](i32 h, u32 word, u32 v) {
    return [=] {
      wr16(kR + 0x28, static_cast<u16>(h));
      wr32(kByClass + 16 * static_cast<u32>(h) + word, v);
    };
  };
  const Call gate = {kGate, 0};
  // The stages run in order and each may answer or fall through, so the number of draws and gate
  // calls shows how far a row came. E takes x of 8 and 9 and answers 6, F takes class 9 up to x of
  // 26 and answers 7, and G takes x from 4 to 10 and answers 8 or 9 by the code in S+0x340.
  run(kChooser, chooser_base,
      {
          {"the base: N's trial only, 0", {}, {0}, 0, {}, {}, {}, 1},
          {"S+0x2C0 of 0: 0", with(0x2C0, 0), {}, 0, {}, {}, {}, 0},
          {"S+0xC8: 0", with(0xC8, 1), {}, 0, {}, {}, {}, 0},
          {"S+0x9C and S+0x7C clear: 2", with(0x9C, 0), {}, 2, {}, {}, {}, 0},
          {"sub-state 0 without S+0x2AC: 0", with(0xF8, 0, with(0x2AC, 0)), {}, 0, {}, {}, {}, 0},
          {"sub-state 0 at level 4: 0", with(0xF8, 0, with(0x24, 4)), {}, 0, {}, {}, {}, 0},
          {"sub-state 0 at level 3 goes on", with(0xF8, 0, with(0x24, 3)), {0}, 0, {}, {}, {}, 1},
          {"B: P's object over its limit primes 2", [] {
             // A count byte of 1, a limit of 4 and a bias of 5: the bias is above the limit, so
             // the sub-state becomes 2. The call still answers 0, since this stage only prepares
             // the state.
             w8(kObjP + 0x2C, 1);
             w8(kObjP + 0x2D, 4);
             wr16(kP + 0xC4, 5);
           },
           {0}, 0, {}, {{0xF8, 2}}, {}, 1},
          {"B: at the limit leaves it", [] {
             // The bias equals the limit, which is not enough.
             w8(kObjP + 0x2C, 1);
             w8(kObjP + 0x2D, 5);
             wr16(kP + 0xC4, 5);
           },
           {0}, 0, {}, {}, {}, 1},
          {"B: P+0x42 of 2 primes 2", [] { wr16(kP + 0x42, 2); }, {0}, 0, {}, {{0xF8, 2}}, {}, 1},
          {"C: sub-state 0 with the code 0x706, the trial: 1", with(0xF8, 0, with(0x340, 0x706, sure(0x382))),
           {0, 0}, 0, {}, {{0xF8, 1}}, {}, 2},
          {"C: with bit 21 of S+0x33C, the trial fails", with(0xF8, 0, with(0x33C, 0x200000, half(0x382, 0x800))),
           {0x800, 0}, 0, {}, {}, {}, 2},
          {"D: S+0xD0 negative, sub-state 1: 4", with(0xD0, 0xFFFFFFFF), {}, 4, {}, {}, {}, 0},
          {"D: sub-state 2 goes on", with(0xD0, 0xFFFFFFFF, with(0xF8, 2)), {0}, 0, {}, {}, {}, 1},
          {"E: x of 9, the class entry, the gate and the trial: 6", with(0x2A8, 9, sure(0x3A2, cls(2, 0, 1))), {0},
           6, {gate}, {}, {}, 1},
          {"E: the gate test answering 0 goes on (and G asks again)",
           with(0x2A8, 8, sure(0x3A2, [cls] {
                  // With the gate test answering 0 stage E falls through, and G, which is open for
                  // the same x, asks again. That is why two gate calls are expected and only the
                  // final trial draws.
                  cls(2, 0, 1)();
                  harness::script(kGate, {.v0 = 0});
                })),
           {0}, 0, {gate, gate}, {}, {}, 1},
          {"E: no class entry: on to G's trial", with(0x2A8, 9, sure(0x3A2)), {0, 0}, 0, {gate}, {}, {}, 2},
          {"E: bit 3 of the object's word: on to G's trial", with(0x2A8, 8, sure(0x3A2, [cls] {
             // The class entry is present, but bit 3 of the word at +0x24 of P's object closes E
             // after the gate test. G has been let through by that same test and makes its trial,
             // so there are two draws.
             cls(0, 0, 1)();
             wr32(kObjP + 0x24, 8);
           })),
           {0, 0}, 0, {gate}, {}, {}, 2},
          {"F: class 9 with x of 26: 7", with(0x2A8, 26, sure(0x3A2, [] { wr16(kR + 0x28, 9); })), {0}, 7, {gate},
           {}, {}, 1},
          {"F: x of 27 is out", with(0x2A8, 27, sure(0x3A2, [] { wr16(kR + 0x28, 9); })), {0}, 0, {}, {}, {}, 1},
          {"G: x of 4, the code 0x217 and the entry's second word: 8", with(0x2A8, 4, with(0x340, 0x217, sure(0x3A2, cls(1, 4, 1)))),
           {0}, 8, {gate}, {}, {}, 1},
          {"G: the code 0x10F and the third word: 9", with(0x2A8, 10, with(0x340, 0x10F, sure(0x3A2, cls(1, 8, 1)))),
           {0}, 9, {gate}, {}, {}, 1},
          {"G: the code 0x412 without the second word goes on", with(0x2A8, 4, with(0x340, 0x412, sure(0x3A2, cls(1, 8, 1)))),
           {0, 0}, 0, {gate}, {}, {}, 2},
          {"G: x of 11 is out", with(0x2A8, 11, with(0x340, 0x217, sure(0x3A2, cls(1, 4, 1)))), {0}, 0, {}, {}, {}, 1},
          {"sub-state 0 at level -1 goes on", with(0xF8, 0, with(0x24, 0xFFFFFFFF)), {0}, 0, {}, {}, {}, 1},
          {"B: the limit byte 0x90 is not below P+0xC4 of -1", [] {
             // The limit 0x90 is 144 and the bias is -1, so the limit is not exceeded. Reading the
             // byte signed would give -112 and prime the sub-state.
             w8(kObjP + 0x2C, 0x81);
             w8(kObjP + 0x2D, 0x90);
             wr16(kP + 0xC4, 0xFFFF);
           },
           {0}, 0, {}, {}, {}, 1},
          {"B: P+0x42 of 0x8002 is not 2", [] { wr16(kP + 0x42, 0x8002); }, {0}, 0, {}, {}, {}, 1},
          {"C: sub-state 0 with the code 0x607, the trial: 1", with(0xF8, 0, with(0x340, 0x607, sure(0x382))),
           {0, 0}, 0, {}, {{0xF8, 1}}, {}, 2},
          {"D: S+0xD0 negative, sub-state 0 goes on", with(0xD0, 0xFFFFFFFF, with(0xF8, 0)), {0}, 0, {}, {}, {}, 1},
          {"E and G: S+0x334 set passes both", with(0x2A8, 9, with(0x334, 1, sure(0x3A2, cls(2, 0, 1)))), {0}, 0, {},
           {}, {}, 1},
          {"E and G: R+0x135 of 0x81 passes both", with(0x2A8, 9, sure(0x3A2, [cls] {
             // The entry, the gate and the trial would all let E succeed; the flag byte alone
             // closes E and G, before the gate test is called.
             cls(2, 0, 1)();
             w8(kR + 0x135, 0x81);
           })),
           {0}, 0, {}, {}, {}, 1},
          {"E and G: P+0x135 of 0x81 passes both", with(0x2A8, 9, sure(0x3A2, [cls] {
             cls(2, 0, 1)();
             w8(kP + 0x135, 0x81);
           })),
           {0}, 0, {}, {}, {}, 1},
          {"F: class 0x8009 is not 9", with(0x2A8, 26, sure(0x3A2, [] { wr16(kR + 0x28, 0x8009); })), {0}, 0, {}, {},
           {}, 1},
          {"F: x of -1 is out", with(0x2A8, 0xFFFFFFFF, sure(0x3A2, [] { wr16(kR + 0x28, 9); })), {0}, 0, {}, {}, {}, 1},
          {"F: S+0x334 set passes it", with(0x2A8, 26, with(0x334, 1, sure(0x3A2, [] { wr16(kR + 0x28, 9); }))), {0}, 0,
           {}, {}, {}, 1},
          {"F: R+0x135 of 0x81 passes it", with(0x2A8, 26, sure(0x3A2, [] {
             // The same flag closes F, again before the gate test.
             wr16(kR + 0x28, 9);
             w8(kR + 0x135, 0x81);
           })),
           {0}, 0, {}, {}, {}, 1},
          {"F: the gate test answering 0 passes it", with(0x2A8, 26, sure(0x3A2, [] {
             wr16(kR + 0x28, 9);
             harness::script(kGate, {.v0 = 0});
           })),
           {0}, 0, {gate}, {}, {}, 1},
          {"G: the code 0x607 and the entry's second word: 8", with(0x2A8, 4, with(0x340, 0x607, sure(0x3A2, cls(1, 4, 1)))),
           {0}, 8, {gate}, {}, {}, 1},
          {"G: the code 0x706 and the entry's second word: 8", with(0x2A8, 4, with(0x340, 0x706, sure(0x3A2, cls(1, 4, 1)))),
           {0}, 8, {gate}, {}, {}, 1},
          {"G: the code 0x10F without the third word goes on", with(0x2A8, 10, with(0x340, 0x10F, sure(0x3A2, cls(1, 4, 1)))),
           {0, 0}, 0, {gate}, {}, {}, 2},
          {"E: R+0x28 of -1 reads the entry before the table: 6", with(0x2A8, 9, sure(0x3A2, [] {
             // The class is used as a signed index, so -1 selects the 16 bytes just before the
             // table. The word written there is non-zero and stage E answers 6.
             wr16(kR + 0x28, 0xFFFF);
             wr32(kByClass - 16, 1);
           })),
           {0}, 6, {gate}, {}, {}, 1},
          {"G: R+0x28 of -1, the code 0x217 and the second word before the table: 8",
           with(0x2A8, 4, with(0x340, 0x217, sure(0x3A2, [] {
                  wr16(kR + 0x28, 0xFFFF);
                  wr32(kByClass - 16 + 4, 1);
                }))),
           {0}, 8, {gate}, {}, {}, 1},
          // The gate test may change S: S+0xC8 read again at M and N.
          {"M: S+0xC8 set by the gate test, S+0x288 naming P's object: on to O",
           with(0x2A8, 8, with(0x288, kObjP, sure(0x3A2, [cls] {
                  // The gate stub sets S+0xC8 behind the routine's back, with the bytes in
                  // little-endian order. The word was 0 at the start of the call, so stages M and
                  // N skip their trials only if they read it again; the expected count of draws is
                  // 0.
                  cls(2, 0, 1)();
                  harness::script(kGate, {.v0 = 0, .writes = {{ram(kS1 + 0xC8), {1, 0, 0, 0}}}});
                }))),
           {}, 0, {gate, gate}, {{0xC8, 1}}, {}, 0},
          {"N: S+0xC8 set by the gate test: on to O", with(0x2A8, 8, sure(0x3A2, [cls] {
             cls(2, 0, 1)();
             harness::script(kGate, {.v0 = 0, .writes = {{ram(kS1 + 0xC8), {1, 0, 0, 0}}}});
           })),
           {}, 0, {gate, gate}, {{0xC8, 1}}, {}, 0},
      });
}

TEST_F(Commands, TheChoosersStagesHToP) {
  // Sets the two halfwords of P that stage H matches together. For the code 0x1AB the second one
  // has to be 0 or 15; for 0x189 it is 3.
  const auto pcode = [](i32 code, i32 t) {
    return [=] {
      wr16(kP + 0x10C, static_cast<u16>(code));
      wr16(kP + 0x28, static_cast<u16>(t));
    };
  };
  const auto bit22 = [](std::function<void()> more = [] {}) { return with(0x338, 0x400000, more); };
  // 0x388F78 answering 1: S+0x338's low half non-zero.
  const auto side = [](std::function<void()> more = [] {}) { return half(0x338, 1, more); };
  // Opens stage P: x of 10, level 2 and the code 0x412. Rows nest one more change inside to close
  // it again.
  const auto p_ok = [](std::function<void()> more = [] {}) {
    return with(0x2A8, 10, with(0x24, 2, with(0x340, 0x412, more)));
  };
  const Call count = {kCount, 0}, gate = {kGate, 0};
  run(kChooser, chooser_base,
      {
          {"H: the code 0x1B9 with the trial: 1", bit22(with(0x2A8, 30, sure(0x382, pcode(0x1B9, 7)))), {0}, 1, {},
           {}, {}, 1},
          {"H: 0x1AB with P+0x28 of 15", bit22(with(0x2A8, 30, sure(0x382, pcode(0x1AB, 15)))), {0}, 1, {}, {}, {},
           1},
          {"H: the code 0x81C1 does not qualify", bit22(with(0x2A8, 30, sure(0x382, pcode(0x81C1, 7)))), {0}, 0, {}, {},
           {}, 1},
          {"H: 0x1AB with P+0x28 of 0x800F does not qualify", bit22(with(0x2A8, 30, sure(0x382, pcode(0x1AB, 0x800F)))),
           {0}, 0, {}, {}, {}, 1},
          {"H: the code 0x1B8 with the trial: 1", bit22(with(0x2A8, 30, sure(0x382, pcode(0x1B8, 7)))), {0}, 1, {}, {},
           {}, 1},
          {"H: 0x1AB with P+0x28 of 0", bit22(with(0x2A8, 30, sure(0x382, pcode(0x1AB, 0)))), {0}, 1, {}, {}, {}, 1},
          {"H: 0x1AB with P+0x28 of 1 does not qualify", bit22(with(0x2A8, 30, sure(0x382, pcode(0x1AB, 1)))), {0}, 0,
           {}, {}, {}, 1},
          {"H: 0x189 with P+0x28 of 3", bit22(with(0x2A8, 30, sure(0x382, pcode(0x189, 3)))), {0}, 1, {}, {}, {}, 1},
          {"H: 0x189 with P+0x28 of 0 does not", bit22(with(0x2A8, 30, sure(0x382, pcode(0x189, 0)))), {0}, 0, {}, {},
           {}, 1},
          {"H's failed trial, then I: x of 29, S+0x3A6: S+0xF0 = 2, 2",
           bit22(with(0x2A8, 29, half(0x382, 0x800, sure(0x3A6, pcode(0x1C1, 0))))), {0x800, 0}, 2, {},
           {{0xF0, 2}}, {}, 2},
          {"I without H's code", bit22(with(0x2A8, 0, sure(0x3A6))), {0}, 2, {}, {{0xF0, 2}}, {}, 1},
          {"I without bit 22 of S+0x338", with(0x2A8, 0, sure(0x3A6)), {0}, 0, {}, {}, {}, 1},
          {"J: S+0x98: 0", side(with(0x98, 1)), {}, 0, {}, {}, {}, 0},
          {"J: S+0xF0 set: 2", side(with(0xF0, 5)), {}, 2, {}, {}, {}, 0},
          {"J: S+0x364: S+0xF0 = 5, 2", side(sure(0x364)), {0}, 2, {}, {{0xF0, 5}}, {}, 1},
          {"J: the count at S+0x3BA, S+0x3BC: 5", side(sure(0x3BC, half(0x3BA, 0, [] { w8(kObjP + 0x2C, 0); }))),
           {0, 0}, 2, {}, {{0xF0, 5}}, {}, 2},
          {"J: the count below S+0x3BA, S+0x2B0 of 31, S+0x366: 5", side(with(0x2B0, 31, sure(0x366))), {0, 0}, 2, {},
           {{0xF0, 5}}, {}, 2},
          {"J: S+0x2B0 of 30 asks no more", side(with(0x2B0, 30, sure(0x366))), {0, 0}, 0, {}, {}, {}, 2},
          {"K: S+0x9C of 9, bits 0-4 clear: 1", with(0x9C, 9), {0x20}, 1, {}, {}, {}, 1},
          {"K: S+0x9C of 9, a bit set goes on", with(0x9C, 9), {1, 0}, 0, {}, {}, {}, 2},
          {"L: S+0x298, bits 0-3 clear: 1", with(0x298, 1), {0x30}, 1, {}, {}, {}, 1},
          {"M: S+0x288 naming P's object, S+0x36A: 1", with(0x288, kObjP, sure(0x36A)), {0}, 1, {}, {}, {}, 1},
          {"N: S+0x368 with another code: 1", sure(0x368, with(0x340, 0x413)), {0}, 1, {}, {}, {}, 1},
          {"N: the code 0x412, bits 0-5 clear: 10", sure(0x368, with(0x340, 0x412)), {0, 0x40}, 10, {}, {}, {}, 2},
          {"N: the code 0x412, a bit set: 1", sure(0x368, with(0x340, 0x412)), {0, 0x20}, 1, {}, {}, {}, 2},
          // S+0x2B0 above 30 also makes 0x388F78 answer 1: J's two trials come first.
          {"O: S+0x2B0 of 31, S+0x36A: 1", with(0x2B0, 31, sure(0x36A)), {0}, 1, {}, {}, {}, 4},
          {"O: the code 0x412, bits 0-5 clear: 10", with(0x2B0, 31, with(0x340, 0x412, sure(0x36A))), {0}, 10, {}, {},
           {}, 5},
          // x of 10 also opens G (its gate test and failed trial) before N's trial.
          {"P: x of 10 at level 2, near, the code 0x412: 5", p_ok(sure(0x36C)), {0}, 5, {gate}, {}, {}, 3},
          {"P: the trial fails: 0", p_ok(half(0x36C, 0x800)), {0, 0, 0x800}, 0, {gate}, {}, {}, 3},
          {"P: x of 12", p_ok(with(0x2A8, 12, sure(0x36C))), {0}, 0, {}, {}, {}, 1},
          {"P: R+0x40 of 0x4000", p_ok(sure(0x36C, [] { wr16(kR + 0x40, 0x4000); })), {0}, 0, {gate}, {}, {}, 2},
          {"P: bit 0 of S+0x330", p_ok(sure(0x36C, with(0x330, 1))), {0}, 0, {gate}, {}, {}, 2},
          {"P: bit 22 of S+0x330", p_ok(sure(0x36C, with(0x330, 0x400000))), {0}, 0, {gate}, {}, {}, 2},
          {"P: level 3", p_ok(sure(0x36C, with(0x24, 3))), {0}, 0, {gate}, {}, {}, 2},
          {"P: R+0x135 (G closed too)", p_ok(sure(0x36C, [] { w8(kR + 0x135, 1); })), {0}, 0, {}, {}, {}, 1},
          {"I: x of -1 is at most 29", bit22(with(0x2A8, 0xFFFFFFFF, sure(0x3A6))), {0}, 2, {}, {{0xF0, 2}}, {}, 1},
          {"J: S+0x7C: 0", side(with(0x7C, 1)), {}, 0, {}, {}, {}, 0},
          {"J: the count is not below S+0x3BA of -0x8000, S+0x3BC: 5",
           side(sure(0x3BC, half(0x3BA, 0x8000, [] { w8(kObjP + 0x2C, 0); }))), {0, 0}, 2, {}, {{0xF0, 5}}, {}, 2},
          {"J: S+0x2B0 of -1 asks no more", side(with(0x2B0, 0xFFFFFFFF, sure(0x366))), {0, 0}, 0, {}, {}, {}, 2},
          {"K: S+0x9C of -1 is below 9", with(0x9C, 0xFFFFFFFF), {0}, 0, {}, {}, {}, 1},
          {"O: S+0x2B0 of -1 is below 31", with(0x2B0, 0xFFFFFFFF, sure(0x36A)), {0}, 0, {}, {}, {}, 1},
          {"P: R+0x40 of -0x8000 is near: 5", p_ok(sure(0x36C, [] { wr16(kR + 0x40, 0x8000); })), {0}, 5, {gate}, {}, {},
           3},
          {"P: R+0x135 of 0x81", p_ok(sure(0x36C, [] { w8(kR + 0x135, 0x81); })), {0}, 0, {}, {}, {}, 1},
          {"P: S+0x7C", p_ok(sure(0x36C, with(0x7C, 1))), {0}, 0, {gate}, {}, {}, 2},
          {"P: another code", p_ok(sure(0x36C, with(0x340, 0x413))), {0}, 0, {gate}, {}, {}, 2},
      });
  (void)count;
}

TEST_F(Commands, TheChoosersRepliesAreNeverThree) {
  // Over every case above the chooser answers 0, 1, 2, 4-10; the dispatcher's
  // bound is checked with these answers. Here: the list count it asks for.
  const auto init = [](u32 times, u32 byte) {
    // Places the wanted pointer at the indices 1, 6, 11 and 16 as far as asked, and a near miss, 4
    // too high, in the last word. The count has to come from a walk over the whole list and from
    // exact comparison.
    return [=](EeContext&) {
      place();
      chooser_base();
      w8(kObjP + 0x2C, byte);
      for (u32 i = 0; i < times; ++i) wr32(kS1 + 0x2D0 + 4 * (5 * i + 1), kObjP);
      wr32(kS1 + 0x2D0 + 4 * 19, kObjP + 4);
    };
  };
  // The third row has matches but a count byte of 0 in P's object, and the answer is 0: the byte
  // is tested before the list is looked at.
  for (const auto& [times, byte, want] : std::vector<std::tuple<u32, u32, u32>>{{3, 1, 3}, {0, 1, 0}, {3, 0, 0}, {4, 2, 4}}) {
    SCOPED_TRACE(times);
    const harness::Outcome o = harness::checked_run(kCount, setup({}, init(times, byte)));
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
    EXPECT_EQ(o.ctx.gpr[a3].lo, want);
  }
  // Matches at chosen indices, every other word of -1..20 a near miss (C' +
  // 4), the words either side of the 20 set to C' where asked: word 0 counts,
  // -1 and 20 do not.
  const struct {
    const char* what;
    std::vector<i32> at;
    u32 want;
  } placed[] = {{"word 0 alone", {0}, 1}, {"words -1 and 20 around word 5", {-1, 5, 20}, 1},
                {"words 0, 2 and 3", {0, 2, 3}, 3}};
  // Misses by bit 0 and by the top bit alone count nothing.
  for (const u32 miss : {kObjP ^ 1u, kObjP ^ 0x80000000u}) {
    // A match must agree in all 32 bits. The list is full of values that differ in bit 0 or in the
    // top bit alone, with one true match at word 7, so the answer is 1.
    SCOPED_TRACE(miss);
    const harness::Outcome m = harness::checked_run(kCount, setup({}, [miss](EeContext&) {
                                                      place();
                                                      chooser_base();
                                                      w8(kObjP + 0x2C, 1);
                                                      for (u32 i = 0; i < 20; ++i) wr32(kS1 + 0x2D0 + 4 * i, miss);
                                                      wr32(kS1 + 0x2D0 + 4 * 7, kObjP);
                                                    }));
    EXPECT_EQ(m.ctx.gpr[v0].lo, 1u);
  }
  for (const auto& k : placed) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kCount, setup({}, [&k](EeContext&) {
                                                      place();
                                                      chooser_base();
                                                      w8(kObjP + 0x2C, 0x80);
                                                      // Fills the 20 words and one on either side with
                                                      // near misses. The index starts at -1, so the first
                                                      // store goes to the word just before the list.
                                                      for (i32 i = -1; i <= 20; ++i)
                                                        wr32(kS1 + 0x2D0 + 4 * i, kObjP + 4);
                                                      for (i32 i : k.at) wr32(kS1 + 0x2D0 + 4 * i, kObjP);
                                                    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
  }
  // The last word counts.
  const harness::Outcome o = harness::checked_run(kCount, setup({}, [init](EeContext& c) {
                                                    // The shared setup puts a near miss in word 19;
                                                    // replacing it shows that the loop really reaches
                                                    // the last word.
                                                    init(0, 1)(c);
                                                    wr32(kS1 + 0x2D0 + 4 * 19, kObjP);
                                                  }));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  // The loop index after the last pass, which confirms that 20 words were looked at.
  EXPECT_EQ(o.ctx.gpr[a2].lo, 20u);
}

// ---- 0x389B70, 0x389B50 ------------------------------------------------------------------------

TEST_F(Commands, TheSecondChooser) {
  const Call wrap = {kPass, 0x384708}, claimed = {kClaimed, 0}, plan = {kPlanner, 0}, reset = {kReset1, 0};
  // Step 4 reached: 0x388F78 answering 1, S+0xF0 set (no trial), P near.
  const auto step4 = [](u64 planned, std::function<void()> more = [] {}) {
    // Arranges step 4 so that the planner's answer decides: the halfword at S+0x338 makes 0x388F78
    // answer 1, and a non-zero S+0xF0 saves the trial. The planner's script is a row's own and is
    // not reset by the base.
    return half(0x338, 1, with(0xF0, 1, answers(kPlanner, planned, more)));
  };
  // The base has S+0x2C0 negative, which refuses at once, so every row that goes further clears
  // that word first. Step 3 takes x from 2 to 29. In step 4 a planner's answer of 0 takes the
  // reset command, -1 ends with nothing more, and a positive one goes to the claimed test; if that
  // is negative, the reset follows only when S+0x3DC is at least 3.
  run(kSecond, chooser_base,
      {
          {"the base: step 6's trial fails: 0", with(0x2C0, 0), {0}, 0, {}, {}, {}, 1},
          {"S+0x2AC clear", with(0x2AC, 0), {}, 0, {}, {}, {}, 0},
          {"S+0x2C0 negative", {}, {}, 0, {}, {}, {}, 0},
          {"level 4", with(0x2C0, 0, with(0x24, 4)), {}, 0, {}, {}, {}, 0},
          {"S+0xE4 clear, S+0x36E fails: step 3 skipped", with(0x2C0, 0, with(0xE4, 0, with(0x2A8, 10, half(0x36E, 0x800)))),
           {0x800, 0}, 0, {}, {}, {}, 2},
          {"step 3: x of 2, the claim and 0x3853E8: 1", with(0x2C0, 0, with(0x2A8, 2)), {}, 1, {wrap, claimed}, {}, {},
           0},
          {"step 3: x of 29", with(0x2C0, 0, with(0x2A8, 29)), {}, 1, {wrap, claimed}, {}, {}, 0},
          {"step 3: x of 30 is out", with(0x2C0, 0, with(0x2A8, 30)), {0}, 0, {}, {}, {}, 1},
          {"step 3: x of 1 is out", with(0x2C0, 0, with(0x2A8, 1)), {0}, 0, {}, {}, {}, 1},
          {"step 3: nothing claimed", with(0x2C0, 0, with(0x2A8, 2)), {0}, 0, {wrap}, {}, {}, 1, {{0x384708, 0}}},
          {"step 3: 0x3853E8 below 0", with(0x2C0, 0, with(0x2A8, 2, answers(kClaimed, static_cast<u64>(-1)))), {0}, 0,
           {wrap, claimed}, {}, {}, 1},
          {"step 4: the planner's claim and 0x3853E8: 1", with(0x2C0, 0, step4(2)), {}, 1, {plan, claimed}, {}, {}, 0},
          {"step 4: 0x3853E8 below 0 with S+0x3DC of 2: 1 and nothing", with(0x2C0, 0, step4(2, answers(kClaimed, static_cast<u64>(-1), with(0x3DC, 2)))),
           {}, 1, {plan, claimed}, {}, {}, 0},
          {"step 4: ... with S+0x3DC of 3: 0x386428's command", with(0x2C0, 0, step4(2, answers(kClaimed, static_cast<u64>(-1), with(0x3DC, 3)))),
           {}, 1, {plan, claimed, reset}, {}, {{0x06, 0x4321}}, 0},
          {"step 4: the planner's 0: 0x386428's command", with(0x2C0, 0, step4(0)), {}, 1, {plan, reset}, {},
           {{0x06, 0x4321}}, 0},
          {"step 4: the planner's -1: 1", with(0x2C0, 0, step4(static_cast<u64>(-1))), {}, 1, {plan}, {}, {}, 0},
          {"step 4: P+0x40 of 0x5000: step 6", with(0x2C0, 0, step4(2, [] { wr16(kP + 0x40, 0x5000); })), {0}, 0, {},
           {}, {}, 1},
          {"step 4: S+0xF0 clear, S+0x372 fails: step 6", with(0x2C0, 0, half(0x338, 1, half(0x372, 0x800))),
           {0x800, 0}, 0, {}, {}, {}, 2},
          {"step 4: S+0x7C: step 6", with(0x2C0, 0, with(0x7C, 1, step4(2))), {0}, 0, {}, {}, {}, 1},
          // Step 3's claim refused, so that x of 9-11 reaches step 6.
          {"step 6: x of 10 at level 1: 0", with(0x2C0, 0, with(0x2A8, 10, with(0x24, 1, sure(0x36C)))), {0}, 0,
           {wrap}, {}, {}, 1, {{0x384708, 0}}},
          {"step 6: x of 12: 0", with(0x2C0, 0, with(0x2A8, 12, with(0x24, 2, sure(0x36C)))), {0}, 0, {wrap}, {}, {},
           1, {{0x384708, 0}}},
          {"step 6: R+0x40 of 0x4000: 0", with(0x2C0, 0, with(0x2A8, 9, with(0x24, 2, sure(0x36C, [] {
             // The distance 0x4000 is the first that is not near, so step 6 refuses although x and
             // the level are right.
             wr16(kR + 0x40, 0x4000);
           })))),
           {0}, 0, {wrap}, {}, {}, 1, {{0x384708, 0}}},
          {"step 6: bit 22 of S+0x330: 0", with(0x2C0, 0, with(0x2A8, 10, with(0x24, 2, with(0x330, 0x400000, sure(0x36C))))),
           {0}, 0, {wrap}, {}, {}, 1, {{0x384708, 0}}},
          {"level -1 goes on", with(0x2C0, 0, with(0x24, 0xFFFFFFFF)), {0}, 0, {}, {}, {}, 1},
          {"S+0xE4 clear, S+0x36E passes: step 3", with(0x2C0, 0, with(0xE4, 0, with(0x2A8, 2, sure(0x36E)))), {0}, 1,
           {wrap, claimed}, {}, {}, 1},
          {"step 3: x of -1 is out", with(0x2C0, 0, with(0x2A8, 0xFFFFFFFF)), {0}, 0, {}, {}, {}, 1},
          {"step 4: S+0xF0 clear, S+0x372 passes: the planner", with(0x2C0, 0, half(0x338, 1, sure(0x372, answers(kPlanner, 2)))),
           {0}, 1, {plan, claimed}, {}, {}, 1},
          {"step 4: P+0x40 of -0x8000 is near", with(0x2C0, 0, step4(2, [] { wr16(kP + 0x40, 0x8000); })), {}, 1,
           {plan, claimed}, {}, {}, 0},
          {"step 4: 0x3853E8 below 0 with S+0x3DC of -1: 1 and nothing",
           with(0x2C0, 0, step4(2, answers(kClaimed, static_cast<u64>(-1), with(0x3DC, 0xFFFFFFFF)))), {}, 1,
           {plan, claimed}, {}, {}, 0},
          {"step 6: x of 8: 0", with(0x2C0, 0, with(0x2A8, 8, with(0x24, 2, sure(0x36C)))), {0}, 0, {wrap}, {}, {}, 1,
           {{0x384708, 0}}},
          {"step 6: x of 10 at level -1: 0", with(0x2C0, 0, with(0x2A8, 10, with(0x24, 0xFFFFFFFF, sure(0x36C)))), {0}, 0,
           {wrap}, {}, {}, 1, {{0x384708, 0}}},
      });
}

TEST_F(Commands, TheSecondChoosersStepSevenRunsAScriptAndLowersS94) {
  // The timer reset comes from the script runner, and S+0x94 falls from the base's 0 to -10.
  const std::vector<std::pair<u32, i32>> after = {{0x5C, 0x28}, {0x6C, -1}, {0x50, 0}, {0x4C, 0}, {0x94, -10}};
  // Step 3 would claim for these values of x, so the slot pass is told to claim nothing. What
  // remains is the trial of S+0x36C, which passes, and then script 0, chosen by the P+0x3E of
  // place(). x of 11 at level 2 and 9 at level 3 are the outer corners of the range that step 6
  // lets through.
  run(kSecond, chooser_base,
      {
          {"x of 11 at level 2", with(0x2C0, 0, with(0x2A8, 11, with(0x24, 2, sure(0x36C)))), {0}, 1,
           {{kPass, 0x384708}, {0x3811E8, 0x507452}}, after, {}, 1, {{0x384708, 0}}},
          {"x of 9 at level 3", with(0x2C0, 0, with(0x2A8, 9, with(0x24, 3, sure(0x36C)))), {0}, 1,
           {{kPass, 0x384708}, {0x3811E8, 0x507452}}, after, {}, 1, {{0x384708, 0}}},
          {"x of 10 at level 2, R+0x40 of -0x8000 is near", with(0x2C0, 0, with(0x2A8, 10, with(0x24, 2, sure(0x36C, [] {
             wr16(kR + 0x40, 0x8000);
           })))),
           {0}, 1, {{kPass, 0x384708}, {0x3811E8, 0x507452}}, after, {}, 1, {{0x384708, 0}}},
      });
}

TEST_F(Commands, TheClaimWrapperAnswersTheClaim) {
  // The answer 7 is a value no other test uses, so seeing it in v0 shows that the wrapper hands on
  // the pass's count unchanged.
  u16_claim_pass::counts({{0x384708, 7}});
  const harness::Outcome o = harness::checked_run(kWrapper, setup({}, [](EeContext&) { place(); }));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 7u);
  EXPECT_EQ(calls_of(o), (std::vector<Call>{{kPass, 0x384708}}));
  // Eight cycles in all, the wrapper's two stretches before and after the call; the stub itself is
  // not charged.
  EXPECT_EQ(o.cycles, 5u + 3u);
}

// ---- 0x389D58 --------------------------------------------------------------------------------

constexpr u32 kDispatcher = 0x389D58, kOuterTable = 0x5079B0, kInnerTable = 0x5079E0, kSubStates = 0x507990;
constexpr u32 kRun = 0x3811E8;

// The chooser answers 2 at once (S+0x9C and S+0x7C clear): the outer
// table's entry 2 names the case; every other entry, and every inner one,
// names the return of 0.
void dispatcher_base() {
  // The order matters: chooser_base() sets S+0x9C to 1, and the next line clears it so that the
  // chooser answers 2 before any of its stages.
  chooser_base();
  wr32(kS1 + 0x9C, 0);
  wr32(kS1 + 0x2CC, 0);
  for (u32 i = 0; i < 11; ++i) wr32(kOuterTable + 4 * i, 0x38A314);
  for (u32 i = 0; i < 8; ++i) wr32(kInnerTable + 4 * i, 0x38A314);
  // Ten times the index, so the expected sub-state shows which word was read: a range answer of 4
  // gives 40 and one of 6 gives 60.
  for (u32 i = 0; i < 7; ++i) wr32(kSubStates + 4 * i, 10 * i);
  wr16(kS1 + 0x08, kCmdSource);
}

std::function<void()> outer(u32 target, std::function<void()> more = [] {}) {
  return [=] {
    // Offset 8 is entry 2, the one that matches the chooser's fixed answer.
    wr32(kOuterTable + 8, target);
    more();
  };
}
// The sub-state case with sub-state f, whose inner entry names `target`.
std::function<void()> inner(u32 f, u32 target, std::function<void()> more = [] {}) {
  return outer(0x389EA0, with(0xF8, f, [=] {
                 // The inner table starts at sub-state 1. For 0 and 9 there is no entry to write,
                 // and those rows show that the routine does not read the table for them.
                 if (f >= 1 && f <= 8) wr32(kInnerTable + 4 * (f - 1), target);
                 more();
               }));
}
std::function<void()> counter(u32 v, std::function<void()> more = [] {}) {
  // The counter is a global and not part of S, so it is not covered by the record comparison.
  return [=] {
    wr32(kCounter, v);
    more();
  };
}

// The four stores of the routine at 0x38A5F8, shared by every test whose path runs a timer reset.
const std::vector<std::pair<u32, i32>> kTimerReset = {{0x5C, 0x28}, {0x50, 0}, {0x4C, 0}, {0x6C, -1}};
std::vector<std::pair<u32, i32>> reset_and(std::vector<std::pair<u32, i32>> more) {
  // Puts the reset in front, so that a row can give one of the same words another final value: the
  // row with {0x6C, 0x14} ends with 0x14 and not -1.
  more.insert(more.begin(), kTimerReset.begin(), kTimerReset.end());
  return more;
}

TEST_F(Commands, TheDispatchersOuterCases) {
  const Call claimed = {kClaimed, 0};
  // Most cases claim through the slot pass and then share an ending: a positive count calls the
  // claimed test, and an answer of 0 or more resets the timers. Counts are signed. For the code
  // 0x412 two counts are added first: 2 and 0xFFFFFFFE give 0, which is no claim, and 0 and 2 give
  // a claim though the first pass found nothing.
  run(kDispatcher, dispatcher_base,
      {
          {"the chooser's 0 through entry 0", with(0x2C0, 0, [] { wr32(kOuterTable, 0x389D9C); }), {}, 1,
           {{kPass, 0x384920}, claimed}, reset_and({{0x94, -1}, {0xE0, 1}}), {}, 0},
          {"0x389D9C: three claimed, 0x3853E8, the timer reset: 1", outer(0x389D9C), {}, 1,
           {{kPass, 0x384920}, claimed}, reset_and({{0x94, -1}, {0xE0, 1}}), {}, 0},
          {"0x389D9C: 0x3853E8 below 0 keeps the timers", outer(0x389D9C, answers(kClaimed, static_cast<u64>(-1))), {}, 1,
           {{kPass, 0x384920}, claimed}, {{0x94, -1}, {0xE0, 1}}, {}, 0},
          {"0x389D9C: none claimed: 0", outer(0x389D9C), {}, 0, {{kPass, 0x384920}}, {}, {}, 0, {{0x384920, 0}}},
          {"0x389DCC without S+0x2AC: 0x384130", outer(0x389DCC, with(0x2AC, 0)), {}, 1, {{kPass, 0x384130}, claimed},
           kTimerReset, {}, 0},
          {"0x389DCC with the code 0x706: 0x3847D8", outer(0x389DCC, with(0x340, 0x706)), {}, 1,
           {{kPass, 0x3847D8}, claimed}, kTimerReset, {}, 0},
          {"0x389DCC with bit 0 of S+0x33C: 0x3847D8", outer(0x389DCC, with(0x33C, 1)), {}, 1,
           {{kPass, 0x3847D8}, claimed}, kTimerReset, {}, 0},
          {"0x389DCC otherwise 0x384708, none: 0", outer(0x389DCC), {}, 0, {{kPass, 0x384708}}, {}, {}, 0,
           {{0x384708, 0}}},
          {"0x389DCC with the code 0x412: the two claims summed", outer(0x389DCC, with(0x340, 0x412)), {}, 1,
           {{kPass, 0x384708}, {kPass, 0x384898}, claimed}, kTimerReset, {}, 0, {{0x384708, 0}, {0x384898, 2}}},
          {"0x389DCC with the code 0x412: a sum of 0 is 0", outer(0x389DCC, with(0x340, 0x412)), {}, 0,
           {{kPass, 0x384708}, {kPass, 0x384898}}, {}, {}, 0, {{0x384708, 2}, {0x384898, 0xFFFFFFFE}}},
          {"0x389E5C: the planner's 0: 0x386428's command", outer(0x389E5C, answers(kPlanner, 0)), {}, 1,
           {{kPlanner, 0}, {kReset1, 0}}, {{0x278, 1}}, {{0x06, 0x4321}}, 0},
          {"0x389E5C: the planner's 2: the tail", outer(0x389E5C, answers(kPlanner, 2)), {}, 1, {{kPlanner, 0}, claimed},
           reset_and({{0x278, 1}}), {}, 0},
          {"0x389E5C: the planner's -1: 1", outer(0x389E5C, answers(kPlanner, static_cast<u64>(-1))), {}, 1,
           {{kPlanner, 0}}, {{0x278, 1}}, {}, 0},
          {"0x38A314: 0", outer(0x38A314), {}, 0, {}, {}, {}, 0},
          {"0x38A340: 0x3849D0 and the tail", outer(0x38A340), {}, 1, {{kPass, 0x3849D0}, claimed}, kTimerReset, {}, 0},
          {"0x38A34C: 0x384A10, none: 0", outer(0x38A34C), {}, 0, {{kPass, 0x384A10}}, {}, {}, 0, {{0x384A10, 0}}},
          {"0x38A368: the class entry's second word run", outer(0x38A368, [] {
             // The class entry supplies the address of the script to run. Class 3 and offset 4
             // give the word at 0x507620 + 48 + 4; the value is arbitrary and has only to arrive
             // unchanged as the argument.
             wr16(kR + 0x28, 3);
             wr32(kByClass + 16 * 3 + 4, 0x507777);
           }),
           {}, 1, {{kRun, 0x507777}}, {}, {}, 0},
          {"0x38A388: its third word", outer(0x38A388, [] {
             wr16(kR + 0x28, 2);
             wr32(kByClass + 16 * 2 + 8, 0x508888);
           }),
           {}, 1, {{kRun, 0x508888}}, {}, {}, 0},
          {"0x38A3B4: the tail with s1 = 0", outer(0x38A3B4), {}, 0, {}, {}, {}, 0},
          {"0x389DCC with the code 0x607: 0x3847D8", outer(0x389DCC, with(0x340, 0x607)), {}, 1,
           {{kPass, 0x3847D8}, claimed}, kTimerReset, {}, 0},
          {"0x389DCC: a count below 0 is none: 0", outer(0x389DCC), {}, 0, {{kPass, 0x384708}}, {}, {}, 0,
           {{0x384708, 0xFFFFFFFF}}},
          {"0x389DCC with the code 0x412: a sum below 0 is none", outer(0x389DCC, with(0x340, 0x412)), {}, 0,
           {{kPass, 0x384708}, {kPass, 0x384898}}, {}, {}, 0, {{0x384708, 1}, {0x384898, 0xFFFFFFFE}}},
          {"0x38A340: a count below 0 is none: 0", outer(0x38A340), {}, 0, {{kPass, 0x3849D0}}, {}, {}, 0,
           {{0x3849D0, 0xFFFFFFFF}}},
          {"0x38A368: R+0x28 of -1 reads the entry before the table", outer(0x38A368, [] {
             // The class is a signed index here as well, so -1 reads from the 16 bytes before the
             // table.
             wr16(kR + 0x28, 0xFFFF);
             wr32(kByClass - 16 + 4, 0x506666);
           }),
           {}, 1, {{kRun, 0x506666}}, {}, {}, 0},
          {"0x38A388: R+0x28 of -1, the third word before the table", outer(0x38A388, [] {
             wr16(kR + 0x28, 0xFFFF);
             wr32(kByClass - 16 + 8, 0x505555);
           }),
           {}, 1, {{kRun, 0x505555}}, {}, {}, 0},
      });
}

TEST_F(Commands, TheDispatchersBound) {
  // Entered at the chooser's return point: a code above 10 returns 0
  // without reading the table; 3 reads entry 3.
  for (const auto& [code, want] : std::vector<std::pair<u32, u32>>{{11, 0}, {0xFFFFFFFF, 0}, {3, 1}}) {
    SCOPED_TRACE(code);
    const auto init = [code](EeContext& c) {
      place();
      dispatcher_base();
      wr32(kOuterTable + 12, 0x389D9C);
      // Fills the whole frame with the return address, since the epilogue will reload its
      // registers from there whichever path is taken.
      for (u32 off = 0; off < 0x30; off += 8) wr64(u16_support::kSp + off, 0x1000);
      // Registers hold 32-bit values sign-extended, so -1 has to be placed as 64 one bits for the
      // routine's bound test to see what the real callee would leave.
      c.gpr[v0].lo = static_cast<u64>(static_cast<i64>(static_cast<i32>(code)));
      c.gpr[s0].lo = 0;
      c.gpr[s1].lo = 0;
    };
    const harness::Outcome o = harness::checked_run(0x389D74, setup({}, init, 0x30));
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
  }
}

TEST_F(Commands, TheDispatchersScriptAndSideCases) {
  const Call script0 = {0x3811E8, 0x507452};
  // Sets the side word and the halfword it is compared with. Only bit 0 of the halfword counts: 1
  // and 0xFFFF are equal sides, and 0 and 1 are not.
  const auto side = [](u32 word, u32 half_) { return with(0x00, word, half(0x04, half_)); };
  // In the rows for 0x389F94 the command and S+0x94 come from different places: the sides choose
  // between 0 and 0x2000, and the low four bits of the draw become S+0x94, so 0x7FFFFFF3 gives 3
  // and 0x1C gives 0xC. In those for 0x38A16C the script runs either way, but only a far P also
  // sets the sub-state to 3.
  run(kDispatcher, dispatcher_base,
      {
          {"0x38A320: the script, S+0x94 less 10", outer(0x38A320), {}, 1, {script0},
           reset_and({{0x94, -10}}), {}, 0},
          {"A16C: draw bits 0-2 clear, x of 7, P near: the script", inner(3, 0x38A16C, with(0x2A8, 7)), {0x10}, 1,
           {script0}, kTimerReset, {}, 1},
          {"A16C: P far: sub-state 3 too", inner(3, 0x38A16C, with(0x2A8, 7, [] { wr16(kP + 0x40, 0x4000); })), {0x10},
           1, {script0}, reset_and({{0xF8, 3}}), {}, 1},
          {"F94: x of 29, mode 3, the sides equal: 0, then S+0x94 by the draw",
           inner(3, 0x389F94, with(0x2A8, 29, with(0x20, 3, side(1, 0xFFFF)))), {0x7FFFFFF3}, 1, {},
           reset_and({{0x94, 3}}), {{0x06, 0}}, 1},
          {"F94: ... the sides apart: 0x2000", inner(3, 0x389F94, with(0x2A8, 29, with(0x20, 3, side(0, 1)))), {0x1C}, 1,
           {}, reset_and({{0x94, 0xC}}), {{0x06, 0x2000}}, 1},
          {"A16C: P at -0x8000 is near: the script", inner(3, 0x38A16C, with(0x2A8, 7, [] { wr16(kP + 0x40, 0x8000); })),
           {0x10}, 1, {script0}, kTimerReset, {}, 1},
      });
}

TEST_F(Commands, TheDispatchersSubStateCase) {
  const auto f = [](u32 v) { return with(0xF8, v); };
  // The counter stops sub-states from 3 on at 0xB87. When P+0x28 is 4 the counter is first reduced
  // by 300: 0xCB2 is 3250 and gives 2950, which is 0xB86 and passes, while 0xCB3 gives 2951 and
  // stops. Stopping writes the command 0, clears the sub-state and returns 1. The comparison is
  // signed, so 0x80000000 passes.
  run(kDispatcher, dispatcher_base,
      {
          {"S+0x2CC: 0", outer(0x389EA0, with(0x2CC, 1)), {}, 0, {}, {}, {}, 0},
          {"sub-state 1, mode 3: the table's word by 0x3800D8 (7)", outer(0x389EA0, with(0x20, 3, ranges({4}, f(1)))), {}, 0, {{kRange, 7}},
           {{0xF8, 40}}, {}, 0},
          {"sub-state 1, mode 2: the trial of S+0x38E first", outer(0x389EA0, with(0xF8, 1, with(0x20, 2, sure(0x38E, ranges({6}))))),
           {0}, 0, {{kRange, 7}}, {{0xF8, 60}}, {}, 1},
          {"sub-state 1, the trial failing: 3", outer(0x389EA0, with(0xF8, 1, with(0x20, 2, half(0x38E, 0x800)))), {0x800},
           0, {}, {{0xF8, 3}}, {}, 1},
          {"sub-state 3 at the counter 0xB86 passes", inner(3, 0x38A314, counter(0xB86)), {}, 0, {}, {}, {}, 0},
          {"sub-state 3 at 0xB87 stops: the command and the sub-state 0, 1", inner(3, 0x38A314, counter(0xB87)), {}, 1,
           {}, {{0xF8, 0}}, {{0x06, 0}}, 0},
          {"P+0x28 of 4: 0xCB2 less 300 passes", inner(3, 0x38A314, counter(0xCB2, [] { wr16(kP + 0x28, 4); })), {}, 0,
           {}, {}, {}, 0},
          {"P+0x28 of 4: 0xCB3 less 300 stops", inner(3, 0x38A314, counter(0xCB3, [] { wr16(kP + 0x28, 4); })), {}, 1,
           {}, {{0xF8, 0}}, {{0x06, 0}}, 0},
          {"P+0x28 of 0x10004 is 4 as a halfword", inner(3, 0x38A314, counter(0xCB3, [] { wr32(kP + 0x28, 0x10004); })),
           {}, 1, {}, {{0xF8, 0}}, {{0x06, 0}}, 0},
          {"sub-states 1 and 2 are not stopped", inner(2, 0x38A314, counter(0x7FFFFFFF)), {}, 0, {}, {}, {}, 0},
          {"sub-state 0 ends with 0", inner(0, 0x38A314), {}, 0, {}, {}, {}, 0},
          {"sub-state 9 ends with 0", inner(9, 0x38A314), {}, 0, {}, {}, {}, 0},
          {"sub-state 9 past the counter stops with 1", inner(9, 0x38A314, counter(0xB87)), {}, 1, {}, {{0xF8, 0}},
           {{0x06, 0}}, 0},
          {"sub-state 8 reads the inner table's last word", inner(8, 0x38A340), {}, 1, {{kPass, 0x3849D0}, {kClaimed, 0}},
           kTimerReset, {}, 0},
          {"sub-state 1, mode -1: the trial of S+0x38E first",
           outer(0x389EA0, with(0xF8, 1, with(0x20, 0xFFFFFFFF, sure(0x38E, ranges({6}))))), {0}, 0, {{kRange, 7}},
           {{0xF8, 60}}, {}, 1},
          {"P+0x28 of 0x8004 is not 4", inner(3, 0x38A314, counter(0xB87, [] { wr16(kP + 0x28, 0x8004); })), {}, 1, {},
           {{0xF8, 0}}, {{0x06, 0}}, 0},
          {"a counter below 0 passes", inner(3, 0x38A314, counter(0x80000000)), {}, 0, {}, {}, {}, 0},
      });
}

TEST_F(Commands, TheDispatchersInnerCases) {
  const Call claim38 = {kPass, 0x384038}, claimed = {kClaimed, 0};
  // Sets the distance halfword of P. Below 0x4000, read signed, counts as near in the cases at
  // 0x389F94.
  const auto near = [](i32 p40) { return [=] { wr16(kP + 0x40, static_cast<u16>(p40)); }; };
  const Call script = {kRun, 0x5074A2};
  // Rows that test a case's own reaction to the counter enter with sub-state 2 and not 3. From 3
  // on the dispatcher's own check would stop at 0xB87 before the case is reached, and the result
  // would look much the same.
  run(kDispatcher, dispatcher_base,
      {
          // 0x389F94.
          {"F94: P's object over its limit: the reset, 0", inner(3, 0x389F94, [] {
             // The limit byte is 0 from place(), so a bias of 1 is above it and the count byte of
             // 1 makes the comparison apply.
             w8(kObjP + 0x2C, 1);
             wr16(kP + 0xC4, 1);
           }),
           {}, 0, {}, kTimerReset, {}, 0},
          {"F94: x of 29, mode 2: claimed: 0", inner(3, 0x389F94, with(0x2A8, 29, with(0x20, 2))), {}, 0, {claim38},
           kTimerReset, {}, 0},
          {"F94: x of 29, mode 2: none: 1", inner(3, 0x389F94, with(0x2A8, 29, with(0x20, 2))), {}, 1, {claim38},
           kTimerReset, {}, 0, {{0x384038, 0}}},
          {"F94: x of 9 past the counter: the command 0, 1", inner(2, 0x389F94, with(0x2A8, 9, counter(0xB87))), {}, 1,
           {}, kTimerReset, {{0x06, 0}}, 0},
          {"F94: x of 28, mode 3, P near: 0x8000 and sub-state 4", inner(3, 0x389F94, with(0x2A8, 28, with(0x20, 3, near(0x3FFF)))),
           {}, 1, {}, reset_and({{0xF8, 4}}), {{0x06, 0x8000}}, 0},
          {"F94: x of 28, mode 3, P far: 0", inner(3, 0x389F94, with(0x2A8, 28, with(0x20, 3, near(0x4000)))), {}, 0, {},
           kTimerReset, {}, 0},
          {"F94: x of 10, mode 0, claimed: S+0x94 = -1, 0", inner(3, 0x389F94, with(0x2A8, 10)), {}, 0, {claim38},
           reset_and({{0x94, -1}}), {}, 0},
          {"F94: x of 10, none claimed: 1", inner(3, 0x389F94, with(0x2A8, 10)), {}, 1, {claim38}, kTimerReset, {}, 0,
           {{0x384038, 0}}},
          {"F94: x of 8, P near: 0x8000", inner(3, 0x389F94, with(0x2A8, 8, near(0))), {}, 1, {}, kTimerReset,
           {{0x06, 0x8000}}, 0},
          {"F94: x of 8, P far: 0", inner(3, 0x389F94, with(0x2A8, 8, near(0x4000))), {}, 1, {}, kTimerReset,
           {{0x06, 0}}, 0},
          {"F94: x of 8 past the counter: 0", inner(2, 0x389F94, with(0x2A8, 8, counter(0xB87, near(0)))), {}, 1, {},
           kTimerReset, {{0x06, 0}}, 0},
          // 0x38A0BC.
          {"A0BC: P at 0x4001, level 2: 0x2000", inner(3, 0x38A0BC, with(0x24, 2, near(0x4001))), {}, 1, {}, kTimerReset,
           {{0x06, 0x2000}}, 0},
          {"A0BC: P at 0x4000: x below 9: the script", inner(3, 0x38A0BC, with(0x24, 2, near(0x4000))), {}, 1, {script},
           kTimerReset, {}, 0},
          {"A0BC: past the counter: 0", inner(2, 0x38A0BC, counter(0xB87)), {}, 1, {}, kTimerReset, {{0x06, 0}}, 0},
          {"A0BC: x of 9, mode 2: the script", inner(3, 0x38A0BC, with(0x2A8, 9, with(0x20, 2))), {}, 1, {script},
           kTimerReset, {}, 0},
          {"A0BC: x of 9, mode 1: claimed: S+0x94 = -1, 0", inner(3, 0x38A0BC, with(0x2A8, 9, with(0x20, 1))), {}, 0,
           {claim38}, reset_and({{0x94, -1}}), {}, 0},
          {"A0BC: x of 9, mode 1: none: 1", inner(3, 0x38A0BC, with(0x2A8, 9, with(0x20, 1))), {}, 1, {claim38},
           kTimerReset, {}, 0, {{0x384038, 0}}},
          {"A0BC: x of -1 is below 9 in mode 1: the script", inner(3, 0x38A0BC, with(0x2A8, 0xFFFFFFFF, with(0x20, 1))),
           {}, 1, {script}, kTimerReset, {}, 0},
          // 0x38A16C.
          {"A16C: bit 22 of S+0x330: 0x2000, 0", inner(3, 0x38A16C, with(0x330, 0x400000)), {}, 0, {}, {},
           {{0x06, 0x2000}}, 0},
          {"A16C: draw bits 0-2 set: 0x2000, 0", inner(3, 0x38A16C, with(0x2A8, 7)), {1}, 0, {}, {}, {{0x06, 0x2000}}, 1},
          {"A16C: x of 6: 0x2000, 0", inner(3, 0x38A16C, with(0x2A8, 6)), {8}, 0, {}, {}, {{0x06, 0x2000}}, 1},
          // 0x38A1DC.
          {"A1DC: past the counter: 0", inner(2, 0x38A1DC, counter(0xB87)), {}, 1, {}, kTimerReset, {{0x06, 0}}, 0},
          {"A1DC: x of 29 at level 0: 0", inner(3, 0x38A1DC, with(0x2A8, 29)), {}, 1, {}, kTimerReset, {{0x06, 0}}, 0},
          {"A1DC: x of 29 at level 1: 0x8000", inner(3, 0x38A1DC, with(0x2A8, 29, with(0x24, 1))), {}, 1, {},
           kTimerReset, {{0x06, 0x8000}}, 0},
          {"A1DC: level 2: the script", inner(3, 0x38A1DC, with(0x2A8, 10, with(0x24, 2))), {}, 1, {script},
           kTimerReset, {}, 0},
          {"A1DC: x of 7: the script", inner(3, 0x38A1DC, with(0x2A8, 7)), {}, 1, {script}, kTimerReset, {}, 0},
          {"A1DC: x of 8 at level 1: S+0x6C = 0x14, 0x3000", inner(3, 0x38A1DC, with(0x2A8, 8, with(0x24, 1))), {}, 1,
           {}, reset_and({{0x6C, 0x14}}), {{0x06, 0x3000}}, 0},
          // 0x38A25C.
          {"A25C: no class entry: sub-state 1, 0", inner(3, 0x38A25C), {}, 0, {}, {{0xF8, 1}}, {}, 0},
          {"A25C: x of 8 at level 2: 0x3849D0", inner(3, 0x38A25C, with(0x2A8, 8, with(0x24, 2, [] {
             // The first word of class entry 0 has to be non-zero for this case to do more than
             // set the sub-state. At level 2 an x of 8 goes to 0x3849A0 and an x of 7 to 0x3849D0,
             // so the border lies between them.
             wr32(kByClass, 1);
           }))),
           {}, 1, {{kPass, 0x3849A0}, claimed}, kTimerReset, {}, 0},
          {"A25C: x of 7 at level 2: 0x3849D0", inner(3, 0x38A25C, with(0x2A8, 7, with(0x24, 2, [] { wr32(kByClass, 1); }))),
           {}, 1, {{kPass, 0x3849D0}, claimed}, kTimerReset, {}, 0},
          {"A25C: level 3: 0x3849A0", inner(3, 0x38A25C, with(0x2A8, 0, with(0x24, 3, [] { wr32(kByClass, 1); }))), {}, 1,
           {{kPass, 0x3849A0}, claimed}, kTimerReset, {}, 0},
          {"A25C: x of 29 at level 1: 0x8000", inner(3, 0x38A25C, with(0x2A8, 29, with(0x24, 1, [] { wr32(kByClass, 1); }))),
           {}, 1, {}, kTimerReset, {{0x06, 0x8000}}, 0},
          {"A25C: past the counter: 0", inner(2, 0x38A25C, counter(0xB87, [] { wr32(kByClass, 1); })), {}, 1, {},
           kTimerReset, {{0x06, 0}}, 0},
          // Values below 0 where a signed and an unsigned test part.
          {"F94: the limit byte 0x80 is not below P+0xC4 of 0x10", inner(3, 0x389F94, [] {
             // The limit is 128 and the bias 16, so the limit is not exceeded and the case goes on
             // to its distance test. A signed byte would be -128 and end the row with 0.
             w8(kObjP + 0x2C, 0x80);
             w8(kObjP + 0x2D, 0x80);
             wr16(kP + 0xC4, 0x10);
           }),
           {}, 1, {}, kTimerReset, {{0x06, 0x8000}}, 0},
          {"F94: the limit byte 1 is not below P+0xC4 of -0x8000", inner(3, 0x389F94, [] {
             // The bias is -32768, below the limit of 1. Read unsigned it would be above the
             // limit.
             w8(kObjP + 0x2C, 1);
             w8(kObjP + 0x2D, 1);
             wr16(kP + 0xC4, 0x8000);
           }),
           {}, 1, {}, kTimerReset, {{0x06, 0x8000}}, 0},
          {"F94: x of -1 is below 9: 0x8000", inner(3, 0x389F94, with(0x2A8, 0xFFFFFFFF)), {}, 1, {}, kTimerReset,
           {{0x06, 0x8000}}, 0},
          {"F94: x of 29, mode -1: claimed: 0", inner(3, 0x389F94, with(0x2A8, 29, with(0x20, 0xFFFFFFFF))), {}, 0,
           {claim38}, kTimerReset, {}, 0},
          {"F94: x of 28, mode 3, P at -0x8000 is near", inner(3, 0x389F94, with(0x2A8, 28, with(0x20, 3, near(-0x8000)))),
           {}, 1, {}, reset_and({{0xF8, 4}}), {{0x06, 0x8000}}, 0},
          {"F94: x of 8, P at -0x8000 is near", inner(3, 0x389F94, with(0x2A8, 8, near(-0x8000))), {}, 1, {},
           kTimerReset, {{0x06, 0x8000}}, 0},
          {"F94: x of 8, a counter below 0 passes", inner(3, 0x389F94, with(0x2A8, 8, counter(0x80000000, near(0)))), {},
           1, {}, kTimerReset, {{0x06, 0x8000}}, 0},
          {"A0BC: P at -0x8000 is near: the script", inner(3, 0x38A0BC, with(0x24, 2, near(-0x8000))), {}, 1, {script},
           kTimerReset, {}, 0},
          {"A0BC: P at 0x4001, level -1: the script", inner(3, 0x38A0BC, with(0x24, 0xFFFFFFFF, near(0x4001))), {}, 1,
           {script}, kTimerReset, {}, 0},
          {"A0BC: a counter below 0 passes: the script", inner(3, 0x38A0BC, counter(0x80000000)), {}, 1, {script},
           kTimerReset, {}, 0},
          {"A0BC: x of 9, mode -1: claimed: S+0x94 = -1, 0", inner(3, 0x38A0BC, with(0x2A8, 9, with(0x20, 0xFFFFFFFF))),
           {}, 0, {claim38}, reset_and({{0x94, -1}}), {}, 0},
          {"A16C: x of -1: 0x2000, 0", inner(3, 0x38A16C, with(0x2A8, 0xFFFFFFFF)), {8}, 0, {}, {}, {{0x06, 0x2000}}, 1},
          {"A1DC: a counter below 0 passes: x of 7: the script", inner(3, 0x38A1DC, with(0x2A8, 7, counter(0x80000000))),
           {}, 1, {script}, kTimerReset, {}, 0},
          {"A1DC: x of -1 at level 0: the script", inner(3, 0x38A1DC, with(0x2A8, 0xFFFFFFFF)), {}, 1, {script},
           kTimerReset, {}, 0},
          {"A1DC: x of 8 at level -1: S+0x6C = 0x14, 0x3000", inner(3, 0x38A1DC, with(0x2A8, 8, with(0x24, 0xFFFFFFFF))),
           {}, 1, {}, reset_and({{0x6C, 0x14}}), {{0x06, 0x3000}}, 0},
          {"A1DC: x of 29 at level -1: 0", inner(3, 0x38A1DC, with(0x2A8, 29, with(0x24, 0xFFFFFFFF))), {}, 1, {},
           kTimerReset, {{0x06, 0}}, 0},
          {"A25C: R+0x28 of -1 reads the entry before the table", inner(3, 0x38A25C, with(0x2A8, 29, with(0x24, 1, [] {
             // The word before the table stands in for the class entry of -1. Without it the case
             // would only set the sub-state to 1.
             wr16(kR + 0x28, 0xFFFF);
             wr32(kByClass - 16, 1);
           }))),
           {}, 1, {}, kTimerReset, {{0x06, 0x8000}}, 0},
          {"A25C: a counter below 0 passes", inner(3, 0x38A25C, with(0x2A8, 29, with(0x24, 1, counter(0x80000000, [] {
             // The class word is set in the innermost setup because counter() takes it as its
             // follow-up; the order of the stores does not matter here.
             wr32(kByClass, 1);
           })))),
           {}, 1, {}, kTimerReset, {{0x06, 0x8000}}, 0},
          {"A25C: x of -1 at level 0: 0x3849D0", inner(3, 0x38A25C, with(0x2A8, 0xFFFFFFFF, [] { wr32(kByClass, 1); })), {},
           1, {{kPass, 0x3849D0}, claimed}, kTimerReset, {}, 0},
          {"A25C: x of 7 at level -1: 0x3849D0", inner(3, 0x38A25C, with(0x2A8, 7, with(0x24, 0xFFFFFFFF, [] {
             wr32(kByClass, 1);
           }))),
           {}, 1, {{kPass, 0x3849D0}, claimed}, kTimerReset, {}, 0},
          {"A25C: x of 29 at level -1: 0", inner(3, 0x38A25C, with(0x2A8, 29, with(0x24, 0xFFFFFFFF, [] {
             wr32(kByClass, 1);
           }))),
           {}, 1, {}, kTimerReset, {{0x06, 0}}, 0},
      });
}

// 0x389F94 below x 29 and at 9 or more before the counter: from 0x38A034
// the tests of x and the counter (3, 2) and of the mode (3); mode 3 goes on
// to P's test, a lower mode to the claim (3), its answer's test (2) and,
// claimed, the mark's store and the branch to the tail (4).
TEST_F(Commands, TheDispatchersInnerCaseChargesTheModesTestByItsPath) {
  // The sums follow the path named by the row. Mode 3 ends after 3 + 2 + 3 = 8 cycles of the
  // measured range. A claim adds 3 for the call, 2 for the test of its answer and 4 for the mark
  // and the branch, 17 in all; without a claim the last 4 fall away and leave 13.
  const struct {
    const char* what;
    std::function<void()> set;
    std::map<u32, u32> counts;
    u64 own;
  } cases[] = {
      {"x of 28, mode 3: on to P's test", inner(3, 0x389F94, with(0x2A8, 28, with(0x20, 3))), {}, 3 + 2 + 3},
      {"x of 9, mode -16: the claim", inner(3, 0x389F94, with(0x2A8, 9, with(0x20, 0xFFFFFFF0))), {}, 3 + 2 + 3 + 3 + 2 + 4},
      {"x of 10, mode 0, claimed", inner(3, 0x389F94, with(0x2A8, 10)), {}, 3 + 2 + 3 + 3 + 2 + 4},
      {"x of 10, mode 2, none claimed", inner(3, 0x389F94, with(0x2A8, 10, with(0x20, 2))), {{0x384038, 0}},
       3 + 2 + 3 + 3 + 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    u16_claim_pass::reset();
    std::map<u32, u32> counts = {{0x384920, 3}, {0x3849A0, 5}};
    for (const auto& [cb, n] : k.counts) counts[cb] = n;
    u16_claim_pass::counts(counts);
    const auto init = [&k](EeContext&) {
      place();
      dispatcher_base();
      k.set();
    };
    // Only cycles between 0x38A034 and 0x38A078 are counted, so neither the way to the case nor
    // the tail behind it enters the figure.
    EXPECT_EQ(harness::own_cycles(kDispatcher, 0x38A034, 0x38A078, setup({}, init)).own, k.own);
  }
  u16_claim_pass::reset();
}

// ---- 0x38A5F8, 0x38A690, 0x38A748, 0x38A760 -------------------------------------------------------

TEST_F(Commands, TheTimerResetAnswersTheSidesCommand) {
  // The answer is 0 when the whole word at S+0x00 equals bit 0 of the halfword at S+0x04, and
  // 0x2000 otherwise. {1, 2} is apart because bit 0 of 2 is clear; -1 equals neither 0 nor 1.
  for (const auto& [word, half_, want] : std::vector<std::tuple<u32, u32, u64>>{
           {0, 0, 0}, {1, 1, 0}, {1, 0xFFFF, 0}, {0, 1, 0x2000}, {1, 2, 0x2000}, {0xFFFFFFFF, 1, 0x2000}}) {
    SCOPED_TRACE(word);
    const auto init = [word, half_](EeContext&) {
      place();
      wr32(kS1 + 0x00, word);
      wr16(kS1 + 0x04, static_cast<u16>(half_));
    };
    init(ps2::live_context);
    u16_support::Record want_s;
    std::memcpy(want_s.b.data(), ram(kS1), kSideStateBytes);
    // The stores are the same whichever side the answer names.
    for (const auto& [off, v] : kTimerReset) want_s.w(off, v);
    const harness::Outcome o = harness::checked_run(0x38A5F8, setup({}, init));
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
    EXPECT_EQ(o.memory[0], std::vector<u8>(want_s.b.begin(), want_s.b.end()));
    // Pins the registers the routine leaves behind as well as its result: S in a0, the side word
    // sign-extended in a1, and the stored -1 and 0x28 in a2 and a3. A caller running in the same
    // unit may depend on them.
    EXPECT_EQ(o.ctx.gpr[a0].lo, kS1);
    EXPECT_EQ(o.ctx.gpr[a1].lo, static_cast<u64>(static_cast<i64>(static_cast<i32>(word))));
    EXPECT_EQ(o.ctx.gpr[a2].lo, ~0ull);
    EXPECT_EQ(o.ctx.gpr[a3].lo, 0x28u);
    EXPECT_EQ(o.cycles, 14u);
  }
}

TEST_F(Commands, TheScriptRunnerChoosesFromPsCode) {
  // One call of the script runner. The table covers three ways to a number: given in a0, decided
  // by the halfword at P+0x3E, or drawn when that halfword lies near 0 or at -0x8000.
  struct S {
    const char* what;
    u64 a0;
    u32 code;          // P+0x3E
    i16 r624, p624;    // R+0x624, P+0x624
    std::vector<u32> draws;
    u32 n;
  };
  // A number given in a0 is used as it is. For -1 the halfword decides: 0x101 to 0x7FFF gives 0,
  // 0x8001 to 0xFEFE gives 1, and the values at the edges between them take bit 4 of a draw, so
  // 0x10 gives 1 and 0xEF gives 0. A chosen or drawn number is then flipped when R+0x624 is
  // greater than P+0x624, both signed.
  const S cases[] = {
      {"a number as given", 2, 0x100, 0, 0, {}, 2},
      {"a number is not flipped", 2, 0x101, 5, 4, {}, 2},
      {"0x101: 0", ~0ull, 0x101, 0, 0, {}, 0},
      {"0x7FFF: 0", ~0ull, 0x7FFF, 0, 0, {}, 0},
      {"0x8001: 1", ~0ull, 0x8001, 0, 0, {}, 1},
      {"0xFEFE: 1", ~0ull, 0xFEFE, 0, 0, {}, 1},
      {"0x100: the draw's bit 4 (set)", ~0ull, 0x100, 0, 0, {0x10}, 1},
      {"0x100: the draw's bit 4 (clear)", ~0ull, 0x100, 0, 0, {0xEF}, 0},
      {"0x8000 draws", ~0ull, 0x8000, 0, 0, {0x7FFFFFF0}, 1},
      {"0xFEFF draws", ~0ull, 0xFEFF, 0, 0, {0}, 0},
      {"0xFFFF draws", ~0ull, 0xFFFF, 0, 0, {0x30}, 1},
      {"0: draws", ~0ull, 0, 0, 0, {0x20}, 0},
      {"R+0x624 above P's flips 0 to 1", ~0ull, 0x101, 5, 4, {}, 1},
      {"... and 1 to 0", ~0ull, 0x8001, 1, -1, {}, 0},
      {"... and a drawn bit", ~0ull, 0x100, 1, 0, {0x10}, 0},
      {"R+0x624 equal: no flip", ~0ull, 0x8001, 3, 3, {}, 1},
      {"R+0x624 of -1 below 0: no flip", ~0ull, 0x101, -1, 0, {}, 0},
  };
  for (const S& k : cases) {
    SCOPED_TRACE(k.what);
    const auto init = [&k](EeContext& c) {
      place();
      wr16(kP + 0x3E, static_cast<u16>(k.code));
      wr16(kR + 0x624, static_cast<u16>(k.r624));
      wr16(kP + 0x624, static_cast<u16>(k.p624));
      // The request itself; place() has no say in it, so it has to be set for every row.
      c.gpr[a0].lo = k.a0;
    };
    init(ps2::live_context);
    u16_support::Record want_s;
    std::memcpy(want_s.b.data(), ram(kS1), kSideStateBytes);
    for (const auto& [off, v] : kTimerReset) want_s.w(off, v);
    const harness::Outcome o = harness::checked_run(0x38A690, setup(k.draws, init));
    EXPECT_EQ(o.ctx.gpr[v0].lo, ~0ull);
    // Scripts lie 24 bytes apart, so number 1 is at 0x50746A and number 2 at 0x507482.
    EXPECT_EQ(calls_of(o), (std::vector<Call>{{0x3811E8, 0x507452 + 24 * k.n}}));
    EXPECT_EQ(draws_of(o), k.draws.size());
    EXPECT_EQ(o.memory[0], std::vector<u8>(want_s.b.begin(), want_s.b.end()));
    EXPECT_EQ(o.ctx.gpr[v1].lo, kS1);
    EXPECT_EQ(o.ctx.gpr[a0].lo, 0x28u);
    // The charge is checked only for the path that neither looks at P's halfword nor draws, which
    // has a single fixed length: 25 cycles.
    if (k.a0 == 2 && k.r624 == 0) {
      EXPECT_EQ(o.cycles, 6u + 8u + 11u);
    }
  }
}

TEST_F(Commands, TheCallbackStoreAndTheScriptJump) {
  // The routine stores one constant address in S+0xBC and leaves S in v1. Other tests expect
  // exactly this store under the name kCallbackStored.
  const harness::Outcome o = harness::checked_run(0x38A748, setup({}, [](EeContext&) { place(); }));
  EXPECT_EQ(rd32(kS1 + 0xBC), 0x3840F8u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x3840F8u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, kS1);
  EXPECT_EQ(o.stores.size(), 1u);
  EXPECT_EQ(o.cycles, 5u);
  // The jump returns through 0x3811E8 to this routine's caller.
  const harness::Outcome j = harness::checked_run(0x38A760, setup({}, [](EeContext&) { place(); }));
  EXPECT_TRUE(j.finished);
  EXPECT_EQ(calls_of(j), (std::vector<Call>{{0x3811E8, 0x5074A2}}));
  // Depth 0 shows that the routine reaches 0x3811E8 by a jump and not by a call: the callee
  // returns straight to the caller, and nothing of this routine runs after it.
  EXPECT_EQ(j.calls[0].depth, 0u);
  EXPECT_EQ(j.cycles, 3u);
  // Leaving at the jump's budget check resumes at 0x3811E8.
  const harness::Outcome left = harness::run(0x38A760, harness::Mode::forced_leave,
                                             setup({}, [](EeContext&) { place(); }));
  EXPECT_TRUE(left.finished);
  EXPECT_EQ(calls_of(left), (std::vector<Call>{{0x3811E8, 0x5074A2}}));
}

// ---- 0x38A408, 0x38A500, 0x38AD00 ---------------------------------------------------------------

// The action is 0x386428 (a recording stub answering q) named by S+0xB4 and S+0xB8.
void twins_base() {
  // Opens every gate: S+0xCC is not 0, both action words name the recording stub and the threshold
  // 0x1000 accepts any draw. Both words are filled so that a row can clear one and show which of
  // them the routine reads.
  wr32(kS1 + 0xCC, 0xFFFFFFFF);
  wr32(kS1 + 0xB4, kReset1);
  wr32(kS1 + 0xB8, kReset1);
  wr32(kS1 + 0xB0, 0);
  wr16(kS1 + 0x382, 0x1000);
}

TEST_F(Commands, TheActionTwinsTurnTheAnswerIntoTheCommand) {
  const auto q = [](i64 v, std::function<void()> more = [] {}) { return answers(kReset1, static_cast<u64>(v), more); };
  const Call act = {kReset1, 0}, block = {kBlock, 0x10}, claimed = {kClaimed, 0};
  for (const u32 start : {0x38A408u, 0x38A500u}) {
    SCOPED_TRACE(start);
    // The two routines differ in the word that names the action, so the rows are written once and
    // get the word and its counterpart from here.
    const u32 ptr = start == 0x38A408 ? 0xB4 : 0xB8, other = start == 0x38A408 ? 0xB8 : 0xB4;
    // The answer q is sorted by its whole value: -2 returns 1 with nothing written, -1 returns 0,
    // -3 depends on S+0xB0 and the claimed test, and anything else is stored as the command.
    // Exactly 0x2000 or 0x8000 also calls 0x380540. 0x12000 shows that this test is on the full
    // word: its low half is stored as 0x2000, but the call is not made.
    run(start, twins_base,
        {
            {"q = -2: 1 without the command", q(-2), {0}, 1, {act}, {}, {}, 1},
            {"q = -1: 0", q(-1), {0}, 0, {act}, {}, {}, 1},
            {"q = 0: the command 0, 1", q(0), {0}, 1, {act}, {}, {{0x06, 0}}, 1},
            {"q = 0x2000: the command and 0x380540 (0x10)", q(0x2000), {0}, 1, {act, block}, {}, {{0x06, 0x2000}}, 1},
            {"q = 0x8000 likewise", q(0x8000), {0}, 1, {act, block}, {}, {{0x06, 0x8000}}, 1},
            {"q = 0x12000: its low half only", q(0x12000), {0}, 1, {act}, {}, {{0x06, 0x2000}}, 1},
            {"q = -3 with S+0xB0 of 0: 0", q(-3), {0}, 0, {act}, {}, {}, 1},
            {"q = -3 with S+0xB0 positive: 0x3853E8 at 0: 1", q(-3, with(0xB0, 2)), {0}, 1, {act, claimed}, {}, {}, 1},
            {"q = -3 with 0x3853E8 below 0: 0", q(-3, with(0xB0, 2, answers(kClaimed, static_cast<u64>(-1)))), {0}, 0,
             {act, claimed}, {}, {}, 1},
            {"S+0xCC of 0: 0 without a draw", with(0xCC, 0), {}, 0, {}, {}, {}, 0},
            {"the trial failing: 0", half(0x382, 0x800), {0x800}, 0, {}, {}, {}, 1},
            {"a zero word is refused", with(ptr, 0), {}, 0, {}, {}, {}, 0},
            {"the other word does not count", with(other, 0, q(0x44)), {0}, 1, {act}, {}, {{0x06, 0x44}}, 1},
            {"an action of this unit runs real", with(ptr, 0x38BF38), {0}, 0, {}, {}, {}, 1},
            // The action moves S to the second record: the command goes there.
            {"S is read afresh after the action", [] {
               // The stub overwrites the global pointer to the current state with the second
               // record's address, byte by byte as the guest stores it. The command must then land
               // in the second record, so the routine may not keep the old pointer across the
               // call.
               const u32 s2 = kS2;
               std::vector<u8> bytes(4);
               std::memcpy(bytes.data(), &s2, 4);
               harness::script(kReset1, {.v0 = 0x4400, .f0 = 0, .writes = {{ram(gp_word(kCurrentState)), bytes}}});
             },
             {0}, 1, {act}, {}, {{0x06, 0x4400}}, 1, {}, true},
        });
  }
  // The third routine calls the real 0x38BF38 instead of the stub, whatever S+0xB4 holds. That
  // word only has to be non-zero, and S+0xB8 does not stand in for it.
  run(0x38AD00, twins_base,
      {
          {"0x38AD00: 0x38BF38's -1: 0", {}, {0}, 0, {}, {}, {}, 1},
          {"0x38AD00: a zero S+0xB4", with(0xB4, 0), {}, 0, {}, {}, {}, 0},
          {"0x38AD00: S+0xB8 alone does not count", with(0xB4, 0, with(0xB8, 1)), {}, 0, {}, {}, {}, 0},
      });
}

// 0x38BF38 answers -1 always; from the third twin's return point the shared
// tail takes every answer q as the other two do.
TEST_F(Commands, TheThirdTwinsTailFromItsReturnPoint) {
  const struct {
    const char* what;
    i64 q;
    u32 b0;  // S+0xB0
    u64 v0;
    std::vector<Call> calls;
    i32 cmd;  // S+0x06 afterwards, -1 for none
  } cases[] = {
      {"q = -2: 1", -2, 0, 1, {}, -1},
      {"q = -1: 0", -1, 0, 0, {}, -1},
      {"q = -3 with S+0xB0 of 0: 0", -3, 0, 0, {}, -1},
      {"q = -3 with S+0xB0 of -1: 0", -3, 0xFFFFFFFF, 0, {}, -1},
      {"q = -3 with S+0xB0 of 2: 0x3853E8 at 0: 1", -3, 2, 1, {{kClaimed, 0}}, -1},
      {"q = 0x2000: the command and 0x380540 (0x10)", 0x2000, 0, 1, {{kBlock, 0x10}}, 0x2000},
      {"q = 0x8000 likewise", 0x8000, 0, 1, {{kBlock, 0x10}}, 0x8000},
      {"q = 0x44: the command alone", 0x44, 0, 1, {}, 0x44},
  };
  // Starts behind the call with q already in v0, so answers that the real callee does not give can
  // still be taken through the tail.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    u16_claim_pass::reset();
    const auto init = [&k](EeContext& c) {
      place();
      twins_base();
      wr32(kS1 + 0xB0, k.b0);
      wr64(u16_support::kSp, 0x55);            // s0 of the caller
      wr64(u16_support::kSp + 0x10, 0x1000);  // ra
      // Plays the part of the action's return value; negative answers are sign-extended to 64
      // bits, as the tail compares them.
      c.gpr[v0].lo = static_cast<u64>(k.q);
      c.gpr[s0].lo = 0;
    };
    init(ps2::live_context);
    u16_support::Record want;
    std::memcpy(want.b.data(), ram(kS1), kSideStateBytes);
    if (k.cmd >= 0) want.h(0x06, static_cast<u16>(k.cmd));
    const harness::Outcome o = harness::checked_run(0x38AD50, setup({}, init, 0x20));
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // The caller's s0 was placed only in the frame, so finding 0x55 again shows that the epilogue
    // restored it.
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x55u);
    EXPECT_EQ(calls_of(o), k.calls);
    EXPECT_EQ(o.memory[0], std::vector<u8>(want.b.begin(), want.b.end()));
  }
}

TEST_F(Commands, TheActionIsCalledAtTheNextDepth) {
  const auto init = [](EeContext&) {
    place();
    twins_base();
    harness::script(kReset1, {.v0 = static_cast<u64>(-2)});
  };
  const harness::Outcome o = harness::checked_run(0x38A408, setup({0}, init));
  // Stops the test here if the number of calls is wrong, since the next lines index into the list.
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[1].target, kReset1);
  // The draw and the action are both called directly by the routine, one by a fixed address and
  // one through a pointer. Equal depth shows that the call through the pointer is nested like an
  // ordinary one.
  EXPECT_EQ(o.calls[1].depth, o.calls[0].depth);
  // -2 in 64 bits, the action's answer.
  EXPECT_EQ(o.ctx.gpr[v1].lo, ~0ull - 1);
}

// ---- 0x38ABE8, 0x38AC40, 0x38ADF8, 0x38AEB0, 0x38AED0, 0x38AF28 -----------------------------------

TEST_F(Commands, TheSlotClaimOfRF7AndTheCountdown) {
  // Shared by the two routines below. The first looks at R+0xF7 and S+0xAC, the second at S+0x26C
  // and S+0x270.
  const auto base = [] {
    w8(kR + 0xF7, 1);
    wr32(kS1 + 0xAC, 1);
    wr32(kS1 + 0x26C, 1);
    wr32(kS1 + 0x270, 0);
  };
  const Call claim = {kPass, 0x384C58}, claimed = {kClaimed, 0};
  // A claim returns 1 even when the claimed test answers -1, unlike the cases in which that answer
  // refuses. It is still called, so the call has to stay in the list.
  run(0x38ABE8, base,
      {
          {"R+0xF7 clear: 0", [] { w8(kR + 0xF7, 0); }, {}, 0, {}, {}, {}, 0},
          {"S+0xAC of 0: 0", with(0xAC, 0), {}, 0, {}, {}, {}, 0},
          {"nothing claimed: 0", {}, {}, 0, {claim}, {}, {}, 0, {{0x384C58, 0}}},
          {"claimed: 0x3853E8, 1 whatever it answers", answers(kClaimed, static_cast<u64>(-1)), {}, 1, {claim, claimed},
           {}, {}, 0},
          {"R+0xF7 of 0x80: claimed", [] { w8(kR + 0xF7, 0x80); }, {}, 1, {claim, claimed}, {}, {}, 0},
      });
  // The word is lowered first and then judged by its new value: 1 becomes 0 and only waits, 0
  // becomes -1, which clears the flag and asks for the reset command, and -1 becomes -2, which
  // clears the flag and returns 1 without that command.
  run(0x38AC40, base,
      {
          {"S+0x26C clear: 0", with(0x26C, 0), {}, 0, {}, {}, {}, 0},
          {"S+0x270 of 0: 0x386428's command", {}, {}, 1, {{kReset1, 0}}, {{0x270, -1}, {0x26C, 0}}, {{0x06, 0x4321}},
           0},
          {"... answering 0: 0", answers(kReset1, 0), {}, 0, {{kReset1, 0}}, {{0x270, -1}, {0x26C, 0}}, {}, 0},
          {"S+0x270 of 1: counts down, 1", with(0x270, 1), {}, 1, {}, {{0x270, 0}}, {}, 0},
          {"S+0x270 of -1: the flag cleared, 1", with(0x270, 0xFFFFFFFF), {}, 1, {}, {{0x270, -2}, {0x26C, 0}}, {}, 0},
      });
}

TEST_F(Commands, TheRecordMinimumUpdate) {
  // Actor record 1: B = 0, A = 1; X: the word array at +0x27C of the record
  // at 0x8B8078 + 1000 (the second state record); Y: 0x440954 + 96.
  constexpr u32 kY = 0x440954 + 96, kX = kS2 + 0x27C;
  // The old values in X and the new ones in Y, each as a pair. The names follow the two indices of
  // the record: B at +0 and A at +2.
  struct M {
    i32 xb, xa, yb, ya;
  };
  // Smaller new values replace the old ones, each half on its own. The last row is chosen for
  // overflow: 0x7FFFFFFF less -0x7FFFFFFF wraps to -2, so the larger number counts as smaller and
  // is stored.
  for (const M& k : std::vector<M>{{10, 20, 5, 25}, {10, 20, 10, 20}, {10, 20, 11, 19}, {0, 0, -1, -2},
                                   {-0x7FFFFFFF, 5, 0x7FFFFFFF, 5}}) {
    SCOPED_TRACE(k.yb);
    const auto init = [&k](EeContext& c) {
      place();
      // Gives the record the indices 0 and 1. Index 1 then selects the second word of X and the
      // entry 48 bytes on in Y, so the two halves cannot be mixed up unnoticed.
      wr16(kP + 0, 0);  // record 1 is P's fixture: B at +0, A at +2
      wr16(kP + 2, 1);
      wr32(kX, static_cast<u32>(k.xb));
      wr32(kX + 4, static_cast<u32>(k.xa));
      wr32(kY, static_cast<u32>(k.yb));
      wr32(kY + 48, static_cast<u32>(k.ya));
      c.gpr[a0].lo = 1;
    };
    const harness::Outcome o = harness::checked_run(0x38ADF8, setup({}, init));
    // Subtracted as unsigned numbers and turned back, which wraps as the guest's 32-bit
    // subtraction does; in signed arithmetic the overflow would be undefined in C++.
    const i32 d_b = static_cast<i32>(static_cast<u32>(k.yb) - static_cast<u32>(k.xb));
    const i32 d_a = static_cast<i32>(static_cast<u32>(k.ya) - static_cast<u32>(k.xa));
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), d_b);
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v1].lo), d_a);
    EXPECT_EQ(static_cast<i32>(rd32(kX)), d_b < 0 ? k.yb : k.xb);
    EXPECT_EQ(static_cast<i32>(rd32(kX + 4)), d_a < 0 ? k.ya : k.xa);
    // One store for each half that became smaller, and none when both stay, so a routine that
    // writes the old value back also fails.
    EXPECT_EQ(o.stores.size(), static_cast<std::size_t>((d_b < 0) + (d_a < 0)));
    EXPECT_EQ(o.ctx.gpr[t1].lo, 96u);
    // Each store adds one cycle to its half. The rest of the path is the same for all rows.
    EXPECT_EQ(o.cycles, 32u + 2u + (d_b < 0) + 2u + (d_a < 0) + 2u);
  }
}

TEST_F(Commands, TheModeTestAndTheSideTests) {
  // The answer is 0x2000 when the value is below the mode, compared signed, and -1 otherwise.
  // Equal values give -1, and -1 is below mode 0.
  for (const auto& [value, mode, want] : std::vector<std::tuple<u64, i32, u64>>{
           {2, 3, 0x2000}, {3, 3, ~0ull}, {~0ull, 0, 0x2000}, {0, 0, ~0ull}}) {
    SCOPED_TRACE(value);
    const harness::Outcome o = harness::checked_run(0x38AEB0, setup({}, [&](EeContext& c) {
                                                      place();
                                                      wr32(kS1 + 0x20, static_cast<u32>(mode));
                                                      c.gpr[a0].lo = value;
                                                    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
    // The result of the comparison stays in a0, next to S in a1 and the command in a2; the
    // registers are pinned because the routine is a small leaf that others call.
    EXPECT_EQ(o.ctx.gpr[a0].lo, want == 0x2000 ? 1u : 0u);
    EXPECT_EQ(o.ctx.gpr[a1].lo, kS1);
    EXPECT_EQ(o.ctx.gpr[a2].lo, 0x2000u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, static_cast<u64>(static_cast<i64>(mode)));
    EXPECT_EQ(o.cycles, 7u);
  }
  // One state for the side test. m4 is the flags word of R's object, code the halfword at R+0x3E,
  // and the last pair are the two halfwords that are compared.
  struct T {
    const char* what;
    u32 code;
    u32 m4;
    u32 counter;
    i16 r624, p624;
    u64 want;
  };
  // Three refusals give -1 before anything is compared: the flag bit 22, a counter past 0x1B58
  // when read unsigned, and a code outside the window from 0xE000 to 0x2000, which is -0x2000 to
  // 0x2000 read signed with both ends included. After that the answer is whether R+0x624 is below
  // P+0x624, signed.
  const T sides[] = {
      {"0xE000 in the window, R below P: 1", 0xE000, 0, 0, 1, 2, 1},
      {"0x2000 at its edge, R not below: 0", 0x2000, 0, 0, 2, 2, 0},
      {"0x2001 out: -1", 0x2001, 0, 0, 1, 2, ~0ull},
      {"0xDFFF out: -1", 0xDFFF, 0, 0, 1, 2, ~0ull},
      {"bit 22 of M+0x04: -1", 0, 0x400000, 0, 1, 2, ~0ull},
      {"the counter 0x1B59: -1", 0, 0, 0x1B59, 1, 2, ~0ull},
      {"the counter 0x1B58 passes", 0, 0, 0x1B58, -2, -1, 1},
      {"a counter below 0 is past 0x1B58: -1", 0, 0, 0x80000000, 1, 2, ~0ull},
      {"R+0x624 of -1 below P's 1: 1", 0, 0, 0, -1, 1, 1},
  };
  for (const T& k : sides) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(0x38AED0, setup({}, [&k](EeContext&) {
                                                      place();
                                                      wr16(kR + 0x3E, static_cast<u16>(k.code));
                                                      wr32(kObjR + 4, k.m4);
                                                      wr32(kCounter, k.counter);
                                                      wr16(kR + 0x624, static_cast<u16>(k.r624));
                                                      wr16(kP + 0x624, static_cast<u16>(k.p624));
                                                    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    // The routine only reads, so no store of any kind is allowed.
    EXPECT_TRUE(o.stores.empty());
  }
}

TEST_F(Commands, TheScriptSideChooser) {
  // Sets the code that chooses the script. It overrides the 0x200 of place().
  const auto p3e = [](u32 v, std::function<void()> more = [] {}) {
    return [=] {
      wr16(kP + 0x3E, static_cast<u16>(v));
      more();
    };
  };
  const auto run_of = [](u32 n) { return std::vector<Call>{{0x3811E8, 0x507452 + 24 * n}}; };
  // Follows the same ranges as the script runner with a request of -1, but never draws: where that
  // one would, this routine answers -1 and runs nothing. Otherwise it returns the script's number,
  // flipped when P+0x624 is below R+0x624, and the script runner is called with that number, which
  // it does not flip again.
  run(0x38AF28, [] {},
      {
          {"bit 22 of M+0x04: -1", p3e(0x101, [] { wr32(kObjR + 4, 0x400000); }), {}, -1, {}, {}, {}, 0},
          {"the counter above 0x1B58: -1", p3e(0x101, [] { wr32(kCounter, 0x1B59); }), {}, -1, {}, {}, {}, 0},
          {"P+0x3E of 0x101: 0, script 0", p3e(0x101), {}, 0, run_of(0), kTimerReset, {}, 0},
          {"P+0x3E of 0x8001: 1, script 1", p3e(0x8001), {}, 1, run_of(1), kTimerReset, {}, 0},
          {"P+0x3E of 0x100: -1 without a draw", p3e(0x100), {}, -1, {}, {}, {}, 0},
          {"P+0x3E of 0x8000: -1", p3e(0x8000), {}, -1, {}, {}, {}, 0},
          {"P+0x3E of 0xFF00: -1", p3e(0xFF00), {}, -1, {}, {}, {}, 0},
          {"P+0x3E of 0xFEFE: 1, script 1", p3e(0xFEFE), {}, 1, run_of(1), kTimerReset, {}, 0},
          {"a counter below 0 is past 0x1B58: -1", p3e(0x101, [] { wr32(kCounter, 0x80000000); }), {}, -1, {}, {}, {}, 0},
          {"P below R at +0x624 flips: 1", p3e(0x101, [] { wr16(kR + 0x624, 1); }), {}, 1, run_of(1), kTimerReset, {},
           0},
          {"R+0x624 of -1 is below P's 1: no flip",
           p3e(0x101, [] { wr16(kR + 0x624, 0xFFFF); wr16(kP + 0x624, 1); }), {}, 0, run_of(0), kTimerReset, {}, 0},
          {"P+0x624 of -2 below R's 1 flips",
           p3e(0x101, [] { wr16(kR + 0x624, 1); wr16(kP + 0x624, 0xFFFE); }), {}, 1, run_of(1), kTimerReset, {}, 0},
          {"P+0x624 of -2 below R's -1 flips 1 to 0",
           p3e(0x8001, [] { wr16(kR + 0x624, 0xFFFF); wr16(kP + 0x624, 0xFFFE); }), {}, 0, run_of(0), kTimerReset, {},
           0},
      });
}

// ---- 0x38A780 ----------------------------------------------------------------------------------

TEST_F(Commands, TheSlotChooser) {
  const auto base = [] {
    // The values that lead through the first branch: S+0x3E0 set, mode 0, x of 10 and no flag
    // bits. S+0x274 of -1 and S+0x278 of 1 belong to the second branch and are ready for the rows
    // that clear S+0x3E0.
    const std::pair<u32, i32> words[] = {{0x3E0, 1}, {0x20, 0}, {0x33C, 0}, {0x2A8, 10}, {0x274, -1}, {0x278, 1}};
    for (const auto& [off, v] : words) wr32(kS1 + off, static_cast<u32>(v));
    wr16(kS1 + 0x3B2, 0x800);
    // Not covered by place(), which leaves this byte and the one at R+0x12B as they are, so the
    // base has to set both.
    w8(kP + 0x139, 0);
    wr16(kR + 0x2A, 0x21);
    w8(kR + 0x12B, 0);
  };
  // The three slot passes by callback: 0x384B80 when every condition of the first branch is clear,
  // 0x384BB0 when one is not, and 0x384C70 for the second branch.
  const Call bb0 = {kPass, 0x384BB0}, b80 = {kPass, 0x384B80}, c70 = {kPass, 0x384C70}, claimed = {kClaimed, 0};
  const auto branch1 = [](std::function<void()> more = [] {}) { return with(0x3E0, 0, more); };
  // The delay is 20 plus a bounded draw below 20. It is worked out with the harness's helper for
  // the draw 0x7FFF; for a draw of 0 it is 20, as two of the rows expect.
  const i32 delay = 20 + u16_random::range(20, 0x7FFF, 0);
  // In the first branch a condition changes only which slots are offered; the trial of S+0x3B2
  // after the claim then decides the result. The mask 0x605 is tested by its complement: 0x9FA
  // holds the other bits of the low 12 and keeps the plain pass. In the second branch the first
  // draw must have neither bit of 0xC00, and the second gives the delay stored at S+0x274.
  run(0x38A780, base,
      {
          {"S+0x3E0 with all clear: 0x384B80, S+0x3B2, 0x3853E8: 1", {}, {0x7FF}, 1, {b80, claimed}, {}, {}, 1},
          {"mode 2: 0x384BB0", with(0x20, 2), {0x7FF}, 1, {bb0, claimed}, {}, {}, 1},
          {"S+0x33C & 0x605: 0x384BB0", with(0x33C, 0x400), {0x7FF}, 1, {bb0, claimed}, {}, {}, 1},
          {"S+0x33C's other bits: 0x384B80", with(0x33C, 0x9FA), {0x7FF}, 1, {b80, claimed}, {}, {}, 1},
          {"P+0x135: 0x384BB0", [] { w8(kP + 0x135, 1); }, {0x7FF}, 1, {bb0, claimed}, {}, {}, 1},
          {"P+0x139: 0x384BB0", [] { w8(kP + 0x139, 1); }, {0x7FF}, 1, {bb0, claimed}, {}, {}, 1},
          {"x of 9: 0x384BB0", with(0x2A8, 9), {0x7FF}, 1, {bb0, claimed}, {}, {}, 1},
          {"nothing claimed: 0", {}, {}, 0, {b80}, {}, {}, 0, {{0x384B80, 0}}},
          {"the trial failing: 0", {}, {0x800}, 0, {b80}, {}, {}, 1},
          {"S+0x3E0 clear: 0x384C70, the draws, the delay 20-39", branch1(), {0, 0x7FFF}, 1, {c70, claimed},
           {{0x278, 0}, {0x274, delay}}, {}, 2},
          {"a bit of 0xC00 in the first draw: 0", branch1(), {0x400}, 0, {c70}, {}, {}, 1},
          {"R+0x2A other than 0x21: 0", branch1([] { wr16(kR + 0x2A, 0x22); }), {}, 0, {}, {}, {}, 0},
          {"S+0x274 of 0: 0", branch1(with(0x274, 0)), {}, 0, {}, {}, {}, 0},
          {"S+0x278 clear: 0", branch1(with(0x278, 0)), {}, 0, {}, {}, {}, 0},
          {"R+0x12B of 1: 0", branch1([] { w8(kR + 0x12B, 1); }), {}, 0, {}, {}, {}, 0},
          {"R+0x12B of 2 goes on", branch1([] { w8(kR + 0x12B, 2); }), {0, 0}, 1, {c70, claimed},
           {{0x278, 0}, {0x274, 20}}, {}, 2},
          {"nothing claimed by 0x384C70: 0", branch1(), {}, 0, {c70}, {}, {}, 0, {{0x384C70, 0}}},
          {"mode -1: 0x384B80", with(0x20, 0xFFFFFFFF), {0x7FF}, 1, {b80, claimed}, {}, {}, 1},
          {"P+0x135 of 0x80: 0x384BB0", [] { w8(kP + 0x135, 0x80); }, {0x7FF}, 1, {bb0, claimed}, {}, {}, 1},
          {"P+0x139 of 0x80: 0x384BB0", [] { w8(kP + 0x139, 0x80); }, {0x7FF}, 1, {bb0, claimed}, {}, {}, 1},
          {"x of -1: 0x384BB0", with(0x2A8, 0xFFFFFFFF), {0x7FF}, 1, {bb0, claimed}, {}, {}, 1},
          {"nothing claimed by 0x384BB0: 0", with(0x20, 2), {}, 0, {bb0}, {}, {}, 0, {{0x384BB0, 0}}},
          {"R+0x2A of 0x8021 is not 0x21: 0", branch1([] { wr16(kR + 0x2A, 0x8021); }), {}, 0, {}, {}, {}, 0},
          {"R+0x12B of 0x81 goes on", branch1([] { w8(kR + 0x12B, 0x81); }), {0, 0}, 1, {c70, claimed},
           {{0x278, 0}, {0x274, 20}}, {}, 2},
      });
}

// ---- 0x38A928 --------------------------------------------------------------------------------

constexpr u32 kD = 0x300200, kObjA = 0x300300;
// The callees of the pending descriptor's path in the order they are reached: the two entry tests,
// then the trigger and the drop.
constexpr u32 kEntryTest = 0x369008, kEntryOpen = 0x3693E0, kTrigger = 0x381278, kDrop = 0x385250;

// D pending at S+0x264 with the id 0x100 (no id rule), R's bias 3 within
// D's 1..5, both entry tests answering 1, D's object A in the array R
// selects with a count byte of 0, the picked value 0.
void pending_base() {
  // A descriptor that is taken without any further setting, so each row changes a single field to
  // make it fail. The bounds at D+0x0B and D+0x0C are 1 and 5, with R's bias of 3 between them.
  wr32(kS1 + 0x260, 1);
  wr32(kS1 + 0x264, kD);
  wr32(kS1 + 0x268, 0);
  wr32(kS1 + 0x2A8, 4);
  wr32(kS1 + 0x3DC, 0);
  wr16(kD + 0x00, 0x1234);
  w8(kD + 0x02, 7);
  wr16(kD + 0x06, 0x100);
  w8(kD + 0x0B, 1);
  w8(kD + 0x0C, 5);
  wr16(kR + 0xC4, 3);
  // R's halfword at +0x20 selects the object array, and the descriptor's id then indexes it. The
  // entry for the id 0x100 must name A, whose count byte is read before the trigger.
  wr16(kR + 0x20, 1);
  // Switches on the rule for the id 0xEE3, so the rows for that id start from the closed state and
  // switch it off themselves.
  wr16(kGp - 0x7434, 1);
  wr32(kArray + 4 * 0x100, kObjA);
  w8(kObjA + 0x2C, 0);
  // Scripts set here stay in force after the test. The other tests that reach these callees call
  // this base again.
  harness::script(kEntryTest, {.v0 = 1});
  harness::script(kEntryOpen, {.v0 = 1});
}

std::function<void()> id(u32 v, u32 r28 = 0, std::function<void()> more = [] {}) {
  return [=] {
    // The id and the array entry have to change together, since the routine finds A through the
    // id. Writing the id alone would send it to whatever the array holds there.
    wr16(kD + 0x06, static_cast<u16>(v));
    wr32(kArray + 4 * v, kObjA);
    wr16(kR + 0x28, static_cast<u16>(r28));
    more();
  };
}
std::function<void()> r16(u32 off, u32 v, std::function<void()> more = [] {}) {
  return [=] {
    // For the halfwords of R that the bounds and distance tests read.
    wr16(kR + off, static_cast<u16>(v));
    more();
  };
}

TEST_F(Commands, ThePendingDescriptorIsTakenOrDropped) {
  const Call test = {kEntryTest, 0}, open = {kEntryOpen, 0}, trigger = {kTrigger, 0}, drop = {kDrop, 0};
  // The full chain of a descriptor that is taken. A dropped one stops after none, one or two of
  // these calls, and the prefix in a row shows at which test.
  const std::vector<Call> taken = {test, open, trigger, drop};
  // Both endings clear the pending word; the return value alone tells a taken descriptor from a
  // dropped one.
  const std::vector<std::pair<u32, i32>> cleared = {{0x260, 0}};
  // The tests in order: the bias within D's two bytes, the first entry test, the id rules, the
  // second entry test, R+0x40 below 0x2000, A's count byte of 0 or at most S+0x2A8, and S+0x268
  // not above the bias. The last one is different: when it fails the routine returns 1 and leaves
  // D pending for a later call.
  run(0x38A928, pending_base,
      {
          {"taken: 0x381278, 0x385250, S+0x260 cleared, 1", {}, {}, 1, taken, cleared, {}, 0},
          {"S+0x260 of 0: 0 untouched", with(0x260, 0), {}, 0, {}, {}, {}, 0},
          {"S+0x260 negative: 0 untouched", with(0x260, 0x80000000), {}, 0, {}, {}, {}, 0},
          {"R+0xC4 below D+0x0B: dropped without a call", r16(0xC4, 0), {}, 0, {}, cleared, {}, 0},
          {"R+0xC4 at D+0x0B", r16(0xC4, 1), {}, 1, taken, cleared, {}, 0},
          {"R+0xC4 at D+0x0C", r16(0xC4, 5), {}, 1, taken, cleared, {}, 0},
          {"R+0xC4 above D+0x0C: dropped", r16(0xC4, 6), {}, 0, {}, cleared, {}, 0},
          {"R+0xC4 of -1 below D+0x0B of 1", r16(0xC4, 0xFFFF), {}, 0, {}, cleared, {}, 0},
          {"0x369008 answering 0: dropped", answers(kEntryTest, 0), {}, 0, {test}, cleared, {}, 0},
          {"0x3693E0 answering 0: dropped", answers(kEntryOpen, 0), {}, 0, {test, open}, cleared, {}, 0},
          {"R+0x40 of 0x2000: dropped", r16(0x40, 0x2000), {}, 0, {test, open}, cleared, {}, 0},
          {"R+0x40 of 0x1FFF", r16(0x40, 0x1FFF), {}, 1, taken, cleared, {}, 0},
          {"R+0x40 negative", r16(0x40, 0x8000), {}, 1, taken, cleared, {}, 0},
          {"A's count byte 5 above S+0x2A8 of 4: dropped", [] { w8(kObjA + 0x2C, 5); }, {}, 0, {test, open}, cleared,
           {}, 0},
          {"A's count byte at S+0x2A8", [] { w8(kObjA + 0x2C, 4); }, {}, 1, taken, cleared, {}, 0},
          {"A's count byte 0 with S+0x2A8 negative", with(0x2A8, 0xFFFFFFFF), {}, 1, taken, cleared, {}, 0},
          {"R+0xC4 below S+0x268: 1, D still pending", with(0x268, 4), {}, 1, {test, open}, {}, {}, 0},
          {"R+0xC4 at S+0x268", with(0x268, 3), {}, 1, taken, cleared, {}, 0},
          {"S+0x268 negative", with(0x268, 0xFFFFFFFF), {}, 1, taken, cleared, {}, 0},
          {"D's bytes 0x80 and 0xA0 hold R+0xC4 of 0x90", [] {
             // Bytes and bias above 0x7F: 0x80 and 0xA0 are 128 and 160 and hold a bias of 144.
             // Read as signed bytes they would both be negative and the descriptor would be
             // dropped.
             w8(kD + 0x0B, 0x80);
             w8(kD + 0x0C, 0xA0);
             wr16(kR + 0xC4, 0x90);
           },
           {}, 1, taken, cleared, {}, 0},
          {"A's count byte 0x80 above S+0x2A8 of 4: dropped", [] { w8(kObjA + 0x2C, 0x80); }, {}, 0, {test, open},
           cleared, {}, 0},
          {"A's count byte 1 above S+0x2A8 of -1: dropped", with(0x2A8, 0xFFFFFFFF, [] { w8(kObjA + 0x2C, 1); }), {}, 0,
           {test, open}, cleared, {}, 0},
          {"0x3693E0 answering -1 takes it", answers(kEntryOpen, static_cast<u64>(-1)), {}, 1, taken, cleared, {}, 0},
          // 0x3693E0 moves S to the second record: D, S+0x2A8 and S+0x268
          // are read there, and S+0x260 is cleared there.
          {"S is read afresh after 0x3693E0",
           [] {
             // The first record is set up to fail twice over, with a bound of 0 for the count byte
             // of 3 and a picked value of 10 above the bias. Success therefore proves that
             // everything after the second entry test is read through the new pointer.
             const u32 s2 = kS2;
             std::vector<u8> bytes(4);
             std::memcpy(bytes.data(), &s2, 4);
             harness::script(kEntryOpen, {.v0 = 1, .f0 = 0, .writes = {{ram(gp_word(kCurrentState)), bytes}}});
             wr32(kS2 + 0x264, kD);
             wr32(kS2 + 0x268, 0);
             wr32(kS2 + 0x2A8, 4);
             w8(kObjA + 0x2C, 3);
             wr32(kS1 + 0x2A8, 0);   // the first record's bound would drop D
             wr32(kS1 + 0x268, 10);  // and its picked value keep it pending
           },
           {}, 1, taken, cleared, {}, 0, {}, true},
      });
}

TEST_F(Commands, ThePendingDescriptorsIdRules) {
  const Call test = {kEntryTest, 0}, open = {kEntryOpen, 0}, trigger = {kTrigger, 0}, drop = {kDrop, 0};
  // An id rule that closes acts between the two entry tests, so a closed descriptor shows the
  // first call only.
  const std::vector<Call> taken = {test, open, trigger, drop}, closed = {test};
  const std::vector<std::pair<u32, i32>> cleared = {{0x260, 0}};
  // The global halfword that switches the rule for 0xEE3. Any non-zero value counts, 0x8000
  // included.
  const auto flag = [](u32 v) { return [v] { wr16(kGp - 0x7434, static_cast<u16>(v)); }; };
  // Some ids are closed outright, some by the class in R+0x28, and some by a draw. For 0x3BC and
  // its like any bit of 0x70 closes: 0x8F has none and opens, 0x10 closes. For 0x1262 with class 4
  // it is the reverse: 0x40 opens and 0xF8F, which has none of the three bits, closes.
  run(0x38A928, pending_base,
      {
          {"0xEE3 with the flag and R+0x28 of 4: closed", id(0xEE3, 4), {}, 0, closed, cleared, {}, 0},
          {"0xEE3 without the flag", id(0xEE3, 4, flag(0)), {}, 1, taken, cleared, {}, 0},
          {"0xEE3 with R+0x28 of 5", id(0xEE3, 5), {}, 1, taken, cleared, {}, 0},
          {"0x181 with S+0x3DC clear: closed", id(0x181), {}, 0, closed, cleared, {}, 0},
          {"0x197 with S+0x3DC clear: closed", id(0x197), {}, 0, closed, cleared, {}, 0},
          {"0x181 with S+0x3DC set", id(0x181, 0, with(0x3DC, 1)), {}, 1, taken, cleared, {}, 0},
          {"0x197 with S+0x3DC set", id(0x197, 0, with(0x3DC, 1)), {}, 1, taken, cleared, {}, 0},
          {"0x3BC with R+0x28 of 0: no bit of 0x70 opens", id(0x3BC), {0x8F}, 1, taken, cleared, {}, 1},
          {"0x3BC with R+0x28 of 0: a bit of 0x70 closes", id(0x3BC), {0x10}, 0, closed, cleared, {}, 1},
          {"0x3BC with R+0x28 of 1: open without a draw", id(0x3BC, 1), {}, 1, taken, cleared, {}, 0},
          {"0x4CA: closed", id(0x4CA, 1), {}, 0, closed, cleared, {}, 0},
          {"0x1245 with R+0x28 of 0 draws", id(0x1245), {0x40}, 0, closed, cleared, {}, 1},
          {"0x1245 with R+0x28 of 0xD draws", id(0x1245, 0xD), {0}, 1, taken, cleared, {}, 1},
          {"0x1253 with R+0x28 of 0xD draws", id(0x1253, 0xD), {0x20}, 0, closed, cleared, {}, 1},
          {"0x1253 with R+0x28 of 4: open", id(0x1253, 4), {}, 1, taken, cleared, {}, 0},
          {"0x1246 with R+0x28 of 0: closed", id(0x1246), {}, 0, closed, cleared, {}, 0},
          {"0x1255 with R+0x28 of 0xD: closed", id(0x1255, 0xD), {}, 0, closed, cleared, {}, 0},
          {"0x1246 with R+0x28 of 1: open", id(0x1246, 1), {}, 1, taken, cleared, {}, 0},
          {"0x1255 with R+0x28 of 0xC: open", id(0x1255, 0xC), {}, 1, taken, cleared, {}, 0},
          {"0x1262 with R+0x28 of 4: a bit of 0x70 opens", id(0x1262, 4), {0x40}, 1, taken, cleared, {}, 1},
          {"0x1262 with R+0x28 of 4: none closes", id(0x1262, 4), {0xF8F}, 0, closed, cleared, {}, 1},
          {"0x1262 with R+0x28 of 0: open without a draw", id(0x1262), {}, 1, taken, cleared, {}, 0},
          {"0xEE3 with the flag 0x8000 and R+0x28 of 4: closed", id(0xEE3, 4, flag(0x8000)), {}, 0, closed, cleared, {},
           0},
          {"0xEE3 with R+0x28 of 0x8004", id(0xEE3, 0x8004), {}, 1, taken, cleared, {}, 0},
      });
  // The neighbours of every id, with everything set that would close it.
  std::vector<Case> others;
  // These ids lie next to the ones with a rule, together with 0 and 0xFFFF. None of them may be
  // closed or cost a draw, so a range check in place of single comparisons would fail here.
  for (const u32 v : {0x180u, 0x182u, 0x196u, 0x198u, 0x3BBu, 0x3BDu, 0x4C9u, 0x4CBu, 0xEE2u, 0xEE4u, 0x1244u,
                      0x1247u, 0x1252u, 0x1254u, 0x1256u, 0x1261u, 0x1263u, 0u, 0xFFFFu})
    others.push_back({"a neighbour id is open", id(v, 0), {}, 1, taken, cleared, {}, 0});
  run(0x38A928, pending_base, others);
}

TEST_F(Commands, ThePendingDescriptorsCallArguments) {
  // D's word and byte with the top bit clear, then set: both passed unsigned.
  for (const auto& [word, byte] : std::vector<std::pair<u32, u32>>{{0x1234, 7}, {0x9234, 0x87}}) {
    // The rows of the other tests compare these calls by target alone, so the arguments are
    // checked here once.
    SCOPED_TRACE(word);
    const auto init = [word, byte](EeContext&) {
      place();
      pending_base();
      wr16(kD + 0x00, static_cast<u16>(word));
      w8(kD + 0x02, byte);
      wr16(kP + 0x3E, 0x200);
    };
    const harness::Outcome o = harness::checked_run(0x38A928, setup({}, init));
    // An assertion that ends the test, since the lines below index the four calls directly.
    ASSERT_EQ(o.calls.size(), 4u);
    EXPECT_EQ(o.calls[0].target, kEntryTest);
    EXPECT_EQ(o.calls[0].a[0], kR);
    EXPECT_EQ(o.calls[0].a[1], kP);
    // D's byte at +0x02 arrives as 0x87 and not as a negative number, so it is loaded unsigned;
    // the same holds for the word 0x9234 given to the trigger.
    EXPECT_EQ(o.calls[0].a[2], byte);
    EXPECT_EQ(o.calls[1].target, kEntryOpen);
    EXPECT_EQ(o.calls[1].a[0], kD);
    EXPECT_EQ(o.calls[1].a[1], kR);
    EXPECT_EQ(o.calls[1].a[2], kP);
    EXPECT_EQ(o.calls[2].target, kTrigger);
    EXPECT_EQ(o.calls[2].a[0], word);
    EXPECT_EQ(o.calls[2].a[1], kObjA);
    EXPECT_EQ(o.calls[3].target, kDrop);
    EXPECT_EQ(o.calls[3].a[0], kD);
    EXPECT_EQ(o.calls[3].a[1], 1u);
    // A count of all stores, not only those to S, so an extra write outside the records fails too.
    EXPECT_EQ(o.stores.size(), 4u + 1u);  // the frame's four saves and S+0x260
  }
}

// ---- 0x38AEA0 ----------------------------------------------------------------------------------

TEST_F(Commands, TheCodeTestOfARecord) {
  // Only the exact halfword 0x3D matches. 0x13D, 0x803D and 0xFF3D share its low byte and must
  // give 0, which rules out a comparison of the byte alone.
  for (const auto& [code, want] : std::vector<std::pair<u32, u64>>{
           {0x3D, 1}, {0x3C, 0}, {0x3E, 0}, {0, 0}, {0x803D, 0}, {0xFF3D, 0}, {0x13D, 0}}) {
    SCOPED_TRACE(code);
    const harness::Outcome o = harness::checked_run(0x38AEA0, setup({}, [code](EeContext& c) {
                                                      place();
                                                      wr16(kP + 0x10C, static_cast<u16>(code));
                                                      c.gpr[a0].lo = kP;
                                                    }));
    // The record is passed in a0, so the routine works on any record; P serves here as an example.
    // It makes no call and no store, and takes the same 4 cycles for both answers.
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, 4u);
  }
}

// ---- the deciders 0x38B698, 0x38B718, 0x38BE78 ---------------------------------------------------

TEST_F(Commands, TheDecidersByTheirCodes) {
  // Sets a halfword of P; the next helper does the same for R. The routines tested here look at
  // the code at +0x10C and the bias at +0xC4 of one record or the other.
  const auto pw = [](u32 off, u32 v, std::function<void()> more = [] {}) {
    return [=] {
      wr16(kP + off, static_cast<u16>(v));
      more();
    };
  };
  const auto rw = [](u32 off, u32 v, std::function<void()> more = [] {}) {
    return [=] {
      wr16(kR + off, static_cast<u16>(v));
      more();
    };
  };
  // Answers 0x8000 for a bias of 16 or more. Below that it sets the mark S+0x94 to -1 and answers
  // -1, which differs from the plain refusals only by that store, so the rows list it.
  run(0x38B698, [] { wr16(kP + 0x10C, 0x39D); wr32(kS1 + 0x24, 2); },
      {
          {"another code: -1", pw(0x10C, 0x39C), {}, -1, {}, {}, {}, 0},
          {"the code 0x839D is not 0x39D: -1", pw(0x10C, 0x839D), {}, -1, {}, {}, {}, 0},
          {"level 3: -1 without a mark", with(0x24, 3, pw(0xC4, 15)), {}, -1, {}, {}, {}, 0},
          {"P+0xC4 of 16: 0x8000", pw(0xC4, 16), {}, 0x8000, {}, {}, {}, 0},
          {"P+0xC4 of 15: S+0x94 = -1, -1", pw(0xC4, 15), {}, -1, {}, {{0x94, -1}}, {}, 0},
          {"P+0xC4 of -1: S+0x94 = -1, -1", pw(0xC4, 0xFFFF), {}, -1, {}, {{0x94, -1}}, {}, 0},
          {"level -1: S+0x94 = -1, -1", with(0x24, 0xFFFFFFFF, pw(0xC4, 15)), {}, -1, {}, {{0x94, -1}}, {}, 0},
      });
  // The state of the full follow-up: no flag, a distance of 0x4FFF just below the bound, a bias of
  // 24 and a counter of 0xBB7. Rows nest one change inside, which runs last and replaces the
  // value.
  const auto follow = [pw](std::function<void()> more = [] {}) {
    return with(0x334, 0, pw(0x40, 0x4FFF, pw(0xC4, 24, counter(0xBB7, more))));
  };
  // Three results are possible. A counter from 0xFA0 on or a distance of 0x5000 gives -1 with
  // nothing done. Otherwise the answer is -2: the script runs when the bias is 24 or 25, the
  // counter is below 0xBB8 and the flags are clear, and the command 0xC000 is written when one of
  // those does not hold.
  run(0x38B718, [] { wr16(kP + 0x10C, 0x1407); },
      {
          {"another code: -1", follow(pw(0x10C, 0x1406)), {}, -1, {}, {}, {}, 0},
          {"the follow-up: the script 0x507618, -2", follow(), {}, -2, {{0x3811E8, 0x507618}}, {}, {}, 0},
          {"P+0xC4 of 25 too", follow(pw(0xC4, 25)), {}, -2, {{0x3811E8, 0x507618}}, {}, {}, 0},
          {"P+0xC4 of 26: 0xC000", follow(pw(0xC4, 26)), {}, -2, {}, {}, {{0x06, 0xC000}}, 0},
          {"the counter 0xBB8: 0xC000", follow(counter(0xBB8)), {}, -2, {}, {}, {{0x06, 0xC000}}, 0},
          {"the counter 0xFA0: -1", follow(counter(0xFA0)), {}, -1, {}, {}, {}, 0},
          {"P+0x40 of 0x5000: -1", follow(pw(0x40, 0x5000)), {}, -1, {}, {}, {}, 0},
          {"S+0x334: 0xC000", follow(with(0x334, 1)), {}, -2, {}, {}, {{0x06, 0xC000}}, 0},
          {"R+0x135: 0xC000", follow([] { w8(kR + 0x135, 0x81); }), {}, -2, {}, {}, {{0x06, 0xC000}}, 0},
          {"another code 0x9407: -1", follow(pw(0x10C, 0x9407)), {}, -1, {}, {}, {}, 0},
          {"P+0x40 of -0x8000: the follow-up", follow(pw(0x40, 0x8000)), {}, -2, {{0x3811E8, 0x507618}}, {}, {}, 0},
          {"S+0x334, P+0x40 of -0x8000: 0xC000", follow(with(0x334, 1, pw(0x40, 0x8000))), {}, -2, {}, {},
           {{0x06, 0xC000}}, 0},
          {"P+0xC4 of 23: 0xC000", follow(pw(0xC4, 23)), {}, -2, {}, {}, {{0x06, 0xC000}}, 0},
          {"the counter 0x80000000: the follow-up", follow(counter(0x80000000)), {}, -2, {{0x3811E8, 0x507618}}, {},
           {}, 0},
          {"S+0x334, the counter 0x80000000: 0xC000", follow(with(0x334, 1, counter(0x80000000))), {}, -2, {}, {},
           {{0x06, 0xC000}}, 0},
      });
  // With S+0x2A8 below 10, a bias from 13 to 17 refuses without a draw; 12 and 18 are the first
  // values outside. Otherwise any of the bits 0 to 3 of a draw gives 0x2000, so 8 and 1 succeed
  // and 0x10 does not.
  run(0x38BE78, [] { wr16(kR + 0x10C, 0xA8B); wr32(kS1 + 0x2A8, 9); },
      {
          {"another code: -1", rw(0x10C, 0xA8C), {}, -1, {}, {}, {}, 0},
          {"R+0xC4 of 13 below S+0x2A8 of 10: -1 without a draw", rw(0xC4, 13), {}, -1, {}, {}, {}, 0},
          {"R+0xC4 of 17 likewise", rw(0xC4, 17), {}, -1, {}, {}, {}, 0},
          {"R+0xC4 of 18: the draw's bits 0-3 set: 0x2000", rw(0xC4, 18), {1}, 0x2000, {}, {}, {}, 1},
          {"R+0xC4 of 12: bits 0-3 clear: -1", rw(0xC4, 12), {0x10}, -1, {}, {}, {}, 1},
          {"S+0x2A8 of 10 draws", rw(0xC4, 13, with(0x2A8, 10)), {8}, 0x2000, {}, {}, {}, 1},
          {"R+0xC4 of -1 lies outside 13-17", rw(0xC4, 0xFFFF), {1}, 0x2000, {}, {}, {}, 1},
          {"S+0x2A8 of -1 is below 10: -1 without a draw", rw(0xC4, 13, with(0x2A8, 0xFFFFFFFF)), {}, -1, {}, {}, {}, 0},
          {"another code 0x8A8B: -1", rw(0x10C, 0x8A8B), {}, -1, {}, {}, {}, 0},
      });
}

// ---- 0x38B368 ----------------------------------------------------------------------------------

std::function<void()> p16(u32 off, u32 v, std::function<void()> more = [] {}) {
  return [=] {
    // Like the helper for R, for the halfwords of P that the code decider reads.
    wr16(kP + off, static_cast<u16>(v));
    more();
  };
}
// P's object with the limits lo and hi.
std::function<void()> limits(u32 lo, u32 hi, std::function<void()> more = [] {}) {
  return [=] {
    // Sets the two bytes between which the bias has to lie. In the rows of step 3 a lower byte of
    // 0 also means that the object has no count and the upper limit is not applied.
    w8(kObjP + 0x2C, lo);
    w8(kObjP + 0x2D, hi);
    more();
  };
}

// Mode and level 0, S+0x2A8 0, P+0x40 0, the counter 0, P's object limits 1..5, P's bias 3.
void codes_base() {
  // Clears the mode, the level, x and the flags word, since the pattern fill leaves other values
  // there and the steps branch on all four.
  for (const u32 off : {0x20u, 0x24u, 0x2A8u, 0x330u}) wr32(kS1 + off, 0);
  // The code 0x5A9, so that a row which sets no code goes through step 3 and, with the bias within
  // the limits, on to step 7.
  wr16(kP + 0x10C, 0x5A9);
  wr16(kP + 0xC4, 3);
  w8(kObjP + 0x2C, 1);
  w8(kObjP + 0x2D, 5);
}

// The one store of the routine at 0x38A748. Its appearance in a row's words is the sign that this
// routine was run, since it makes no call that could be recorded.
const std::pair<u32, i32> kCallbackStored = {0xBC, 0x3840F8};

TEST_F(Commands, TheCodeDeciderOfP) {
  // Each of these sets one field and then runs the nested setup, so a row reads from left to right
  // as code, level or mode, and the special condition.
  const auto code = [](u32 v, std::function<void()> more = [] {}) { return p16(0x10C, v, more); };
  const auto level = [](u32 v, std::function<void()> more = [] {}) { return with(0x24, v, more); };
  const auto mode = [](i32 v, std::function<void()> more = [] {}) { return with(0x20, static_cast<u32>(v), more); };
  const auto script = [](u32 n) { return std::vector<Call>{{0x3811E8, 0x507452 + 24 * n}}; };
  const std::vector<Call> jump = {{0x3811E8, 0x5074A2}};
  // Two kinds of -1 occur, with and without the mark at S+0x94, and two kinds of -2, by the script
  // jump and by the stored callback, so most rows are told apart by their stores. In step 5 the
  // distance picks S+0xD0: 10 above 0x6000 and 20 from 0x2000 on. The mode test then answers
  // 0x2000 only if 1, or 2 for the far case, is below the mode, which is why mode 1 at 0x2000 ends
  // with the mark and -1.
  std::vector<Case> cases = {
      {"0x1A8 at level 2: the mark, -1", code(0x1A8, level(2)), {}, -1, {}, {{0x94, -1}}, {}, 0},
      {"0x1A8 at level 3: -1 untouched", code(0x1A8, level(3)), {}, -1, {}, {}, {}, 0},
      {"0x1A8 at level -1: the mark, -1", code(0x1A8, level(0xFFFFFFFF)), {}, -1, {}, {{0x94, -1}}, {}, 0},
      // Step 3, 0x5A9 and 0x1A1.
      {"0x5A9: P's bias above a counted object's upper limit: the mark, 0", p16(0xC4, 6), {}, 0, {}, {{0x94, -1}}, {},
       0},
      {"0x1A1 likewise", code(0x1A1, p16(0xC4, 6)), {}, 0, {}, {{0x94, -1}}, {}, 0},
      {"0x5A9: the bias at the limit goes on to step 7: 0", p16(0xC4, 5), {}, 0, {}, {}, {}, 0},
      {"0x5A9: an object without a count goes on", p16(0xC4, 6, limits(0, 5)), {}, 0, {}, {}, {}, 0},
      {"0x5A9: the bias 6 below the upper limit 0x90 goes on", p16(0xC4, 6, limits(0x81, 0x90)), {}, 0, {}, {}, {}, 0},
      {"0x5A9: the bias -1 is not above the upper limit", p16(0xC4, 0xFFFF), {}, 0, {}, {}, {}, 0},
      // Step 7.
      {"step 7: P+0x40 of 0x1001 at level 2: 0x2000", p16(0x40, 0x1001, level(2)), {}, 0x2000, {}, {}, {}, 0},
      {"step 7: P+0x40 of 0x1001 at level 1: -1", p16(0x40, 0x1001, level(1)), {}, -1, {}, {}, {}, 0},
      {"step 7: level 3 with the counter 0xA8C: the script jump, -2", level(3, counter(0xA8C)), {}, -2, jump, {}, {},
       0},
      {"step 7: level 3 with the counter 0xA8D: 0", level(3, counter(0xA8D, with(0x2A8, 11))), {}, 0, {}, {}, {}, 0},
      {"step 7: level 1 with S+0x2A8 of 11: -1", level(1, with(0x2A8, 11)), {}, -1, {}, {}, {}, 0},
      {"step 7: level 1 with S+0x2A8 of 10: 0", level(1, with(0x2A8, 10)), {}, 0, {}, {}, {}, 0},
      {"step 7: level 2 with S+0x2A8 of 10: 0", level(2, with(0x2A8, 10)), {}, 0, {}, {}, {}, 0},
      {"step 7: level 2 with S+0x2A8 of 11: script 1 by the draw", level(2, with(0x2A8, 11)), {1}, -2, script(1),
       kTimerReset, {}, 1},
      {"step 7: ... script 0", level(2, with(0x2A8, 11)), {0xFFFE}, -2, script(0), kTimerReset, {}, 1},
      {"step 7: P+0x40 of 0x1001 at level -1: -1", p16(0x40, 0x1001, level(0xFFFFFFFF)), {}, -1, {}, {}, {}, 0},
      {"step 7: level -1: 0", level(0xFFFFFFFF), {}, 0, {}, {}, {}, 0},
      {"step 7: level -1 with S+0x2A8 of 11: -1", level(0xFFFFFFFF, with(0x2A8, 11)), {}, -1, {}, {}, {}, 0},
      {"step 7: level 3 with the counter 0x80000000: the script jump, -2", level(3, counter(0x80000000)), {}, -2, jump,
       {}, {}, 0},
      {"step 7: level 1 with S+0x2A8 of -1: 0", level(1, with(0x2A8, 0xFFFFFFFF)), {}, 0, {}, {}, {}, 0},
      {"step 7: P+0x40 of 0x8000 is below 0x1001", p16(0x40, 0x8000, level(2)), {}, 0, {}, {}, {}, 0},
      // Step 4, 0x5CA-0x5CC at the modes up to 0.
      {"0x5CA: P's bias within the limits: 0", code(0x5CA), {}, 0, {}, {}, {}, 0},
      {"0x5CB: below the lower limit: 0x38A748, S+0xD0 = 4, the mark, -2", code(0x5CB, p16(0xC4, 0)), {}, -2, {},
       {kCallbackStored, {0xD0, 4}, {0x94, -1}}, {}, 0},
      {"0x5CC: above the upper limit likewise", code(0x5CC, p16(0xC4, 6, mode(-1))), {}, -2, {},
       {kCallbackStored, {0xD0, 4}, {0x94, -1}}, {}, 0},
      {"0x5CB: the bias -1 is below the lower limit", code(0x5CB, p16(0xC4, 0xFFFF)), {}, -2, {},
       {kCallbackStored, {0xD0, 4}, {0x94, -1}}, {}, 0},
      {"0x5CB: the bias 100 below the lower limit 0x90", code(0x5CB, p16(0xC4, 100, limits(0x90, 0xA0))), {}, -2, {},
       {kCallbackStored, {0xD0, 4}, {0x94, -1}}, {}, 0},
      {"0x5CA: the bias 6 within the limits 1..0x90: 0", code(0x5CA, p16(0xC4, 6, limits(1, 0x90))), {}, 0, {}, {}, {},
       0},
      // Step 5, modes above 0.
      {"step 5: P+0x40 of 0x2000 in mode 1: S+0xD0 = 20, 6b: the mark, -1", code(0x5CA, mode(1, p16(0x40, 0x2000))),
       {}, -1, {}, {{0xD0, 20}, kCallbackStored, {0x94, -1}}, {}, 0},
      {"step 5: P+0x40 of 0x6000 in mode 2: 0x38AEB0 (1), 0x2000", code(0x5CA, mode(2, p16(0x40, 0x6000))), {},
       0x2000, {}, {{0xD0, 20}}, {}, 0},
      {"step 5: P+0x40 of 0x1FFF in mode 2: the draw's bits 0-2 set: 0", code(0x5CA, mode(2, p16(0x40, 0x1FFF))),
       {1}, 0, {}, {}, {}, 1},
      {"step 5: ... clear: the chosen script, -2", code(0x5CA, mode(2, p16(0x40, 0x1FFF))), {8}, -2, script(0),
       kTimerReset, {}, 1},
      {"step 5: ... with S+0x330's bit 0: 0", code(0x5CA, mode(2, p16(0x40, 0x1FFF, with(0x330, 1)))), {8}, 0, {}, {},
       {}, 1},
      {"step 5: ... with S+0x330's bit 22: 0", code(0x5CA, mode(2, p16(0x40, 0x1FFF, with(0x330, 0x400000)))), {8},
       0, {}, {}, {}, 1},
      {"step 5: ... S+0x330's other bits: the script", code(0x5CA, mode(2, p16(0x40, 0x1FFF, with(0x330, 0xFFBFFFFE)))),
       {8}, -2, script(0), kTimerReset, {}, 1},
      {"step 5: P+0x40 of 0x6001 in mode 3: S+0xD0 = 10, 0x38AEB0 (2), 0x2000",
       code(0x5CA, mode(3, p16(0x40, 0x6001))), {}, 0x2000, {}, {{0xD0, 10}}, {}, 0},
      {"step 5: P+0x40 of 0xA000 in mode 1: the draw", code(0x5CC, mode(1, p16(0x40, 0xA000))), {1}, 0, {}, {}, {},
       1},
      {"step 5: P+0x40 of 0x4000 in mode 4: 0x38AEB0 (1), 0x2000", code(0x5CB, mode(4, p16(0x40, 0x4000))), {},
       0x2000, {}, {{0xD0, 20}}, {}, 0},
      // Step 6, 0x5C7.
      {"0x5C7 at level 3: 0x2000 untouched", code(0x5C7, level(3)), {}, 0x2000, {}, {}, {}, 0},
      {"0x5C7 at level 2: S+0xD0 = 4, 0x38A748, the mark, -1", code(0x5C7, level(2)), {}, -1, {},
       {{0xD0, 4}, kCallbackStored, {0x94, -1}}, {}, 0},
      {"0x5C7 at level -1: S+0xD0 = 4, 0x38A748, the mark, -1", code(0x5C7, level(0xFFFFFFFF)), {}, -1, {},
       {{0xD0, 4}, kCallbackStored, {0x94, -1}}, {}, 0},
  };
  // Step 8, 0x623-0x625 and 0x5C9.
  for (const u32 v : {0x623u, 0x624u, 0x625u, 0x5C9u}) {
    // The four codes share step 8, so each row is made for all of them. The distance 0x4000 is the
    // first that is too far, and below mode 2 it leaves the mark.
    cases.push_back({"step 8: P+0x40 of 0x4000 in mode 1: the mark, -1", code(v, mode(1, p16(0x40, 0x4000))), {}, -1,
                     {}, {{0x94, -1}}, {}, 0});
    cases.push_back({"step 8: P+0x40 of 0x4000 in mode -1: the mark, -1", code(v, mode(-1, p16(0x40, 0x4000))), {},
                     -1, {}, {{0x94, -1}}, {}, 0});
    cases.push_back({"step 8: P+0x40 of 0x4000 in mode 2: -1 untouched", code(v, mode(2, p16(0x40, 0x4000))), {}, -1,
                     {}, {}, {}, 0});
    // Within reach, the mode decides: below 2 the word S+0x94 is set to 1 with the answer 0, 2
    // stores the callback and the mark with -1, and 3 answers 0x2000 with no store.
    cases.push_back({"step 8: mode 1: S+0x94 = 1, 0", code(v, mode(1, p16(0x40, 0x3FFF))), {}, 0, {}, {{0x94, 1}},
                     {}, 0});
    cases.push_back({"step 8: mode -5: S+0x94 = 1, 0", code(v, mode(-5, p16(0x40, 0x8000))), {}, 0, {},
                     {{0x94, 1}}, {}, 0});
    cases.push_back({"step 8: mode 2: 0x38A748, the mark, -1", code(v, mode(2)), {}, -1, {},
                     {kCallbackStored, {0x94, -1}}, {}, 0});
    cases.push_back({"step 8: mode 3: 0x2000", code(v, mode(3)), {}, 0x2000, {}, {}, {}, 0});
  }
  // Codes without a case.
  for (const u32 v : {0x5EEu, 0x5CDu, 0x626u, 0x622u, 0x5C8u, 0x5C6u, 0x5A8u, 0x5AAu, 0x1A0u, 0x1A2u, 0x1A7u, 0x1A9u,
                      0x8623u, 0xFFFFu})
    cases.push_back({"another code: -1 untouched", code(v, level(2)), {}, -1, {}, {}, {}, 0});
  // The list also holds the neighbours of every known code and two with the top bit set. They run
  // at level 2, where most of the cases would change something, and must leave the record as it
  // was.
  run(0x38B368, codes_base, cases);
}

// ---- 0x38AFC0, 0x38B820 ------------------------------------------------------------------------

// P's object with b = 40 and d = 60, R+0x3E in 0x38AED0's window, the
// command tables at 0x507A00 and 0x507A08, S+0x94 of 100.
void chooser_twin_base() {
  // With b = 40 and d = 60 the bounds of the steps are 10 (b - 30), 20 (b - 20), 32 (b - 8) and
  // 60. The biases in the rows lie at or next to these.
  w8(kObjP + 0x2C, 40);
  w8(kObjP + 0x2D, 60);
  wr16(kR + 0x3E, 0);
  // A start value that makes both kinds of change visible: 96 after a step that takes 4 off, and 8
  // or -1 after one that replaces it.
  wr32(kS1 + 0x94, 100);
  wr32(kS1 + 0x20, 0);
  // Eight different commands over the two tables of four, so a value shows the table as well as
  // the index. The fourth one of each has its top bit set and must come back as a positive number.
  const u16 commands[8] = {0x1111, 0x2222, 0x3333, 0xC444, 0x5555, 0x6666, 0x7777, 0x8888};
  for (u32 i = 0; i < 8; ++i) wr16(0x507A00 + 2 * i, commands[i]);
}

TEST_F(Commands, TheCommandChooserAndItsTwin) {
  // What differs between the two routines: the codes of P for the near and the far branch, one
  // command, and the table that a draw selects from. All other rows hold for both.
  struct Twin {
    u32 start, near, far;
    i32 high;    // 0x1458's 0x6000, 0x1A6's 0x2000
    u32 table;   // the four commands
  };
  const Twin twins[] = {{0x38AFC0, 0x1459, 0x1458, 0x6000, 0x507A00}, {0x38B820, 0xBA9, 0x1A6, 0x2000, 0x507A08}};
  const auto script = [](u32 n) { return Call{0x3811E8, 0x507452 + 24 * n}; };
  for (const Twin& t : twins) {
    SCOPED_TRACE(t.start);
    // P's code and bias, the mode and R+0x40.
    const auto at = [](u32 code, u32 v, i32 y, u32 q = 0, std::function<void()> more = [] {}) {
      return [=] {
        wr16(kP + 0x10C, static_cast<u16>(code));
        wr16(kP + 0xC4, static_cast<u16>(v));
        wr32(kS1 + 0x20, static_cast<u32>(y));
        wr16(kR + 0x40, static_cast<u16>(q));
        more();
      };
    };
    const auto n = [&t, at](u32 v, i32 y, u32 q = 0, std::function<void()> more = [] {}) {
      return at(t.near, v, y, q, more);
    };
    const auto f = [&t, at](u32 v, i32 y, std::function<void()> more = [] {}) { return at(t.far, v, y, 0, more); };
    const auto p3e = [](u32 v) { return [v] { wr16(kP + 0x3E, static_cast<u16>(v)); }; };
    const auto r16_ = [](u32 off, u32 v, std::function<void()> more = [] {}) {
      return [=] {
        wr16(kR + off, static_cast<u16>(v));
        more();
      };
    };
    const std::pair<u32, i32> d0 = {0xD0, 8};
    // S+0xD0 is set to 8 as soon as the code is recognised, so each row with a known code expects
    // it; the rows for other codes do not.
    const auto w = [d0](std::vector<std::pair<u32, i32>> more) {
      more.insert(more.begin(), d0);
      return more;
    };
    // For the rows that end in the script runner, which resets the timers.
    const auto wr = [w](std::vector<std::pair<u32, i32>> more) {
      for (const auto& x : kTimerReset) more.push_back(x);
      return w(more);
    };
    // A draw of 2 selects the third command of the routine's own table. 0x7FFFFFFE gives the same
    // one, because only the two lowest bits count.
    const i32 hu = t.table == 0x507A00 ? 0x3333 : 0x7777;  // the command of a draw of 2
    // Worked through for the near code: a bias of 11 lies in the window 9 to 13 and draws once,
    // and 0x20 has its low five bits clear, so it ends with the callback, the mark and 0x2000.
    // With the draw 1 it goes on; 11 is not below 10, so step 2 does not apply, but it is below
    // 20, and with a distance of 0 and mode 0 the answer is 0.
    std::vector<Case> cases = {
        // Near, step 1: P's bias 9-13 below mode 2, one draw in 32.
        {"bias 11 in mode 0, the draw's bits 0-4 clear: the callback, the mark, 0x2000", n(11, 0), {0x20}, 0x2000, {},
         w({kCallbackStored, {0x94, -1}}), {}, 1},
        {"... set: on to the next steps: 0", n(11, 0), {1}, 0, {}, w({}), {}, 1},
        {"bias 13 in mode 1 draws", n(13, 1), {0x3F}, 0, {}, w({}), {}, 1},
        {"bias 14: no draw", n(14, 0), {}, 0, {}, w({}), {}, 0},
        {"bias 11 in mode -1 draws", n(11, -1), {0x20}, 0x2000, {}, w({kCallbackStored, {0x94, -1}}), {}, 1},
        {"bias -1 in mode 2 is below b - 30: S+0x94 less 4", n(0xFFFF, 2), {}, 0x2000, {}, w({{0x94, 96}}), {}, 0},
        {"bias 8 in mode -1: the mark", n(8, -1), {}, 0x2000, {}, w({{0x94, -1}}), {}, 0},
        {"bias 100 below the count byte 0x90 less 30", n(100, 2, 0, [] { w8(kObjP + 0x2C, 0x90); }), {}, 0x2000, {},
         w({{0x94, 96}}), {}, 0},
        {"bias 100 below d = 0x90, R+0x40 of 0x6000: 0x8000", n(100, 0, 0x6000, [] { w8(kObjP + 0x2D, 0x90); }), {},
         0x8000, {}, w({{0x94, 8}}), {}, 0},
        {"bias 15, R+0x40 of -0x8000 is below 0x3800, mode 2: 0", n(15, 2, 0x8000), {}, 0, {}, w({}), {}, 0},
        {"bias 15, R+0x40 of 0x3800, mode -1: 0x2000", n(15, -1, 0x3800), {}, 0x2000, {}, w({}), {}, 0},
        {"bias 59, R+0x40 of 0x3800, mode -1: S+0x94 = 8, 0", n(59, -1, 0x3800), {}, 0, {}, w({{0x94, 8}}), {}, 0},
        {"bias -5 with b = 0 is below d: S+0x94 = 8, 0x8000", n(0xFFFB, 2, 0x6000, [] { w8(kObjP + 0x2C, 0); }), {},
         0x8000, {}, w({{0x94, 8}}), {}, 0},
        {"... its -1 with R+0x42 of 0x8000: 0", n(30, 2, 0x37FF, r16_(0x3E, 0x4000, r16_(0x42, 0x8000))), {}, 0, {},
         w({}), {}, 0},
        {"bias 60 in mode -1: the mark", n(60, -1), {}, 0x2000, {}, w({{0x94, -1}}), {}, 0},
        {"bias 100 in mode -1: the mark", n(100, -1), {}, 0x2000, {}, w({{0x94, -1}}), {}, 0},
        {"bias 30, R+0x40 of -0x8000: 0x38AED0's 0 runs script 0", n(30, 2, 0x8000), {}, -2, {script(0)}, wr({}), {},
         0},
        {"bias 11 in mode 2: no draw", n(11, 2), {}, 0, {}, w({}), {}, 0},
        // Step 2: below b - 30.
        {"bias 9 in mode 2: S+0x94 less 4, 0x2000", n(9, 2), {}, 0x2000, {}, w({{0x94, 96}}), {}, 0},
        {"bias 8 in mode 1: the mark, 0x2000", n(8, 1), {}, 0x2000, {}, w({{0x94, -1}}), {}, 0},
        {"bias 5 in mode 3, R+0x40 of 0x3800: 0x38AF28's script 0, then script 0, -2", n(5, 3, 0x3800), {}, -2,
         {script(0), script(0)}, wr({}), {}, 0},
        {"... R+0x40 of 0: the same", n(5, 3, 0), {}, -2, {script(0), script(0)}, wr({}), {}, 0},
        {"... 0x38AF28 answering 1: script 1 twice", n(5, 3, 0, p3e(0x8001)), {}, -2, {script(1), script(1)}, wr({}),
         {}, 0},
        {"... 0x38AF28 answering -1: 0x2000", n(5, 3, 0, p3e(0x100)), {}, 0x2000, {}, w({}), {}, 0},
        // Step 3: below b - 20.
        {"bias 15, R+0x40 of 0x3800, mode 2: 0x2000", n(15, 2, 0x3800), {}, 0x2000, {}, w({}), {}, 0},
        {"bias 15, R+0x40 of 0x3800, mode 3: 0x38AF28's 0 runs script 0", n(15, 3, 0x3800), {}, -2,
         {script(0), script(0)}, wr({}), {}, 0},
        {"... its -1: 0x2000", n(15, 3, 0x3800, p3e(0x100)), {}, 0x2000, {}, w({}), {}, 0},
        {"bias 19, R+0x40 of 0x37FF, mode 2: 0", n(19, 2, 0x37FF), {}, 0, {}, w({}), {}, 0},
        {"... mode 3: 0x2000", n(19, 3, 0x37FF), {}, 0x2000, {}, w({}), {}, 0},
        {"... mode 4: draw-8 (bits clear)", n(19, 4, 0x37FF), {8}, 0x2000, {}, w({}), {}, 1},
        {"... mode 4: draw-8 (bits set)", n(19, 4, 0x37FF), {4}, 0, {}, w({}), {}, 1},
        // Step 4: below d.
        {"bias 20, R+0x40 of 0x6000: S+0x94 = 8, 0x8000", n(20, 0, 0x6000), {}, 0x8000, {}, w({{0x94, 8}}), {}, 0},
        {"bias 59, R+0x40 of 0x3800, mode 2: 0x2000", n(59, 2, 0x3800), {}, 0x2000, {}, w({}), {}, 0},
        {"... mode 1: S+0x94 = 8, 0", n(59, 1, 0x3800), {}, 0, {}, w({{0x94, 8}}), {}, 0},
        {"bias 30, R+0x40 of 0x37FF: 0x38AED0's 1 runs script 1", n(30, 2, 0x37FF, [] { wr16(kP + 0x624, 1); }), {},
         -2, {script(1)}, wr({}), {}, 0},
        {"... its 0 runs script 0", n(30, 2, 0x37FF), {}, -2, {script(0)}, wr({}), {}, 0},
        {"... its -1 with R+0x42 set: 0", n(30, 2, 0x37FF, r16_(0x3E, 0x4000, r16_(0x42, 1))), {}, 0, {}, w({}), {},
         0},
        {"... its -1 with R+0x42 clear: 0x2000", n(30, 2, 0x37FF, r16_(0x3E, 0x4000)), {}, 0x2000, {}, w({}), {}, 0},
        // Step 5: at d or above.
        {"bias 60 in mode 1: the mark", n(60, 1), {}, 0x2000, {}, w({{0x94, -1}}), {}, 0},
        {"bias 60 in mode 2: draw-8", n(60, 2), {0}, 0x2000, {}, w({}), {}, 1},
        {"bias 99 in mode 2: draw-8 (bits set)", n(99, 2), {1}, 0, {}, w({}), {}, 1},
        {"bias 100 in mode 2: the mark", n(100, 2), {}, 0x2000, {}, w({{0x94, -1}}), {}, 0},
        {"bias 100 in mode 3: draw-8", n(100, 3), {0}, 0x2000, {}, w({}), {}, 1},
        // Far: below b - 8.
        {"far: bias 31 in mode 0: 0x38AED0, the mark", f(31, 0), {}, t.high, {}, w({{0x94, -1}}), {}, 0},
        {"far: mode -1 likewise", f(31, -1), {}, t.high, {}, w({{0x94, -1}}), {}, 0},
        {"far: mode 1", f(31, 1), {}, t.high, {}, w({}), {}, 0},
        {"far: mode 2", f(31, 2), {}, t.high, {}, w({}), {}, 0},
        {"far: mode 3, the draw's bits 0-2 clear: script k = 0", f(31, 3), {0}, -2, {script(0)}, wr({}), {}, 1},
        {"far: ... k = 1", f(31, 3, [] { wr16(kP + 0x624, 1); }), {0}, -2, {script(1)}, wr({}), {}, 1},
        {"far: ... bits set: the second draw (clear)", f(31, 3), {1, 0}, t.high, {}, w({}), {}, 2},
        {"far: ... (set)", f(31, 3), {1, 1}, 0, {}, w({}), {}, 2},
        {"far: ... R+0x42 set: the second draw", f(31, 3, r16_(0x42, 1)), {0, 8}, t.high, {}, w({}), {}, 2},
        {"far: ... k = -1: the second draw", f(31, 3, r16_(0x3E, 0x4000)), {0, 0}, t.high, {}, w({}), {}, 2},
        // Far, at b - 8 and above.
        {"far: bias 32 with R+0x42 clear: 0x6000", f(32, 3), {}, 0x6000, {}, w({}), {}, 0},
        {"far: ... the counter 0x1B58: 0x6000", f(59, 3, counter(0x1B58)), {}, 0x6000, {}, w({}), {}, 0},
        {"far: ... the counter 0x1B59: 0", f(59, 3, counter(0x1B59)), {}, 0, {}, w({}), {}, 0},
        {"far: ... the counter negative: 0", f(59, 3, counter(0x80000000)), {}, 0, {}, w({}), {}, 0},
        {"far: bias 60: -1", f(60, 0), {}, -1, {}, w({}), {}, 0},
        {"far: R+0x42 set in mode 1: the command of the draw", f(40, 1, r16_(0x42, 1)), {2}, hu, {}, w({}), {}, 1},
        {"far: ... of the draw's bits 0-1 only", f(40, 0, r16_(0x42, 1)), {0x7FFFFFFE}, hu, {}, w({}), {}, 1},
        {"far: R+0x42 set in mode 2: 0x6000", f(40, 2, r16_(0x42, 1)), {}, 0x6000, {}, w({}), {}, 0},
        {"far: bias 100 below the count byte 0x90 less 8, mode 0: the mark", f(100, 0, [] { w8(kObjP + 0x2C, 0x90); }),
         {}, t.high, {}, w({{0x94, -1}}), {}, 0},
        {"far: bias -1 below b - 8, mode 0: the mark", f(0xFFFF, 0), {}, t.high, {}, w({{0x94, -1}}), {}, 0},
        {"far: bias 100 below d = 0x90: 0x6000", f(100, 3, [] { w8(kObjP + 0x2D, 0x90); }), {}, 0x6000, {}, w({}), {},
         0},
        {"far: bias -1 with b = 0 is below d: 0x6000", f(0xFFFF, 3, [] { w8(kObjP + 0x2C, 0); }), {}, 0x6000, {},
         w({}), {}, 0},
        {"far: ... R+0x42 of 0x8000: the second draw", f(31, 3, r16_(0x42, 0x8000)), {0, 8}, t.high, {}, w({}), {}, 2},
        {"far: R+0x42 set in mode -1: the command of the draw", f(40, -1, r16_(0x42, 1)), {2}, hu, {}, w({}), {}, 1},
        {"far: R+0x42 set: the fourth command", f(40, 1, r16_(0x42, 1)), {3},
         t.table == 0x507A00 ? 0xC444 : 0x8888, {}, w({}), {}, 1},
        {"far: R+0x42 of 0x8000 in mode 2: 0x6000", f(40, 2, r16_(0x42, 0x8000)), {}, 0x6000, {}, w({}), {}, 0},
        {"far: R+0x42 set in mode 3: the second draw", f(40, 3, r16_(0x42, 1)), {0}, t.high, {}, w({}), {}, 1},
    };
    // Each routine must also refuse the codes of its twin, which would otherwise go unnoticed
    // since the two are so alike.
    for (const u32 other : {t.near - 1, t.near + 1, t.far - 1, t.far + 1, t.near | 0x8000, t.far | 0x8000, 0u, 0x1457u, t.start == 0x38AFC0 ? 0xBA9u : 0x1459u,
                            t.start == 0x38AFC0 ? 0x1A6u : 0x1458u})
      if (other != t.near && other != t.far) cases.push_back({"another code: -1 untouched", at(other, 11, 0), {}, -1,
                                                              {}, {}, {}, 0});
    run(t.start, chooser_twin_base, cases);
  }
}

// Both outcomes of R+0x40 below 0x3800 in step 2 call 0x38AF28 and join;
// only the charges tell them apart: the fall-through runs two unused words
// and the jump back to the join.
TEST_F(Commands, TheChooserChargesItsTwoCallsOfTheSideChooserApart) {
  struct Twin {
    u32 start, near, end;
  };
  const Twin twins[] = {{0x38AFC0, 0x1459, 0x38B368}, {0x38B820, 0xBA9, 0x38BBA8}};
  struct Row {
    u16 q;  // R+0x40
    u64 own;
  };
  // 11 to the first code test, 2 for the second, step 1's 7, step 2's 7 + 4 + 2 + 3 to the test of R+0x40;
  // then the call at the join (2) or the unused words, the call and the jump (2 + 2 + 2); the test of -1 (3),
  // 0x38A690's call and the branch (2 + 2), the return (5).
  const u64 before = 11 + 2 + 7 + 7 + 4 + 2 + 3, after = 3 + 2 + 2 + 5;
  // A distance below 0x3800 costs 36 + 2 + 12 = 50 cycles, and one from 0x3800 on costs 36 + 6 +
  // 12 = 54. 0x8000 belongs to the first group because the distance is signed.
  const Row rows[] = {{0x37FF, before + 2 + after}, {0x8000, before + 2 + after}, {0x0000, before + 2 + after},
                      {0x3800, before + 6 + after}, {0x7FFF, before + 6 + after}};
  for (const Twin& t : twins)
    for (const Row& r : rows) {
      SCOPED_TRACE(t.start);
      SCOPED_TRACE(r.q);
      u16_claim_pass::reset();
      const harness::OwnCycles k = harness::own_cycles(t.start, t.start, t.end, setup({}, [&t, &r](EeContext&) {
        place();
        chooser_twin_base();
        wr16(kP + 0x10C, static_cast<u16>(t.near));
        // A bias of 5 in mode 3 is the state in which step 2 asks the side chooser, on both sides
        // of the distance test.
        wr16(kP + 0xC4, 5);
        wr32(kS1 + 0x20, 3);
        wr16(kR + 0x40, r.q);
      }));
      EXPECT_TRUE(k.o.finished);
      EXPECT_EQ(static_cast<i32>(k.o.ctx.gpr[v0].lo), -2);
      EXPECT_EQ(k.own, r.own);
    }
  u16_claim_pass::reset();
}

// ---- 0x38BC00 ----------------------------------------------------------------------------------

constexpr u32 kSearch = 0x385DF8, kSlotFill = 0x3838B0;

// Past step 1 (S+0x94 of 0, the first draw below S+0x35E), step 2's
// conditions all met but its draw; S+0x2A4 clear.
void follow_base() {
  // S+0x94 of 0 passes the first test, which only refuses positive values, and mode 0 satisfies
  // all three steps.
  for (const u32 off : {0x94u, 0x20u, 0x2A4u, 0xC8u}) wr32(kS1 + off, 0);
  // Bit 1 opens step 2 and bit 0 would open step 3. With only bit 1 set, a failure in step 2 falls
  // through the other steps to -1.
  wr32(kS1 + 0x33C, 2);
  wr32(kS1 + 0x2A8, 9);
  wr16(kS1 + 0x35E, 0x800);
  w8(kP + 0x139, 0);
  // Both searches succeed by default. A row lets one answer 0 to show that the routine then tries
  // the next step and does not give up at once.
  harness::script(kSearch, {.v0 = 1});
  harness::script(kSlotFill, {.v0 = 1});
}

TEST_F(Commands, TheRandomFollowUp) {
  const Call search = {kSearch, 63}, second = {kSlotFill, 0};
  // The scripts of one step are told apart by their address only, so the rows state it in full.
  const auto run3 = [](u32 at) { return Call{0x3811E8, at}; };
  // Bit 0 alone opens step 3. A nested setup can replace the word by 3, which opens step 2 as well
  // and tests the way from one to the other.
  const auto step3 = [](std::function<void()> more = [] {}) { return with(0x33C, 1, more); };
  // Step 4 needs S+0x2A4 and gets S+0x33C at 0, so that neither of the steps before it can act.
  const auto step4 = [](std::function<void()> more = [] {}) { return with(0x33C, 0, with(0x2A4, 1, more)); };
  // Two draws come first in every row that passes the first test, even when step 2 is closed; the
  // third one picks the script. In step 2 it is the low 12 bits modulo 3: 0x7FFFF005 gives 5, and
  // 5 mod 3 = 2 names the script at 0x507A6E. Steps 3 and 4 use bit 0 only. Step 2 also sets
  // S+0x14C to 1.
  run(0x38BC00, follow_base,
      {
          {"S+0x94 positive: -1 after the first draw", with(0x94, 1), {0}, -1, {}, {}, {}, 1},
          {"the first draw at S+0x35E: -1", {}, {0x800}, -1, {}, {}, {}, 1},
          // The word, the halfword and the compares are signed.
          {"S+0x94 negative goes on", with(0x94, 0xFFFFFFFF), {0, 0, 3}, -2, {search, run3(0x507A52)}, {{0x14C, 1}},
           {}, 3},
          {"a negative S+0x35E: -1", [] { wr16(kS1 + 0x35E, 0x8000); }, {0}, -1, {}, {}, {}, 1},
          {"step 2: mode -1 passes", with(0x20, 0xFFFFFFFF), {0, 0, 3}, -2, {search, run3(0x507A52)}, {{0x14C, 1}},
           {}, 3},
          {"step 2: S+0x2A8 of -1: -1", with(0x2A8, 0xFFFFFFFF), {0, 0}, -1, {}, {}, {}, 2},
          {"step 2: the three scripts by the draw mod 3 (0)", {}, {0x7FF, 0, 3}, -2, {search, run3(0x507A52)},
           {{0x14C, 1}}, {}, 3},
          {"step 2: ... (1)", {}, {0, 0, 4}, -2, {search, run3(0x507A60)}, {{0x14C, 1}}, {}, 3},
          {"step 2: ... (2), the low 12 bits only", {}, {0, 0x7FFFFFF8, 0x7FFFF005}, -2, {search, run3(0x507A6E)},
           {{0x14C, 1}}, {}, 3},
          {"step 2: the second draw's bits 0-2 set: on to steps 3 and 4: -1", {}, {0, 1}, -1, {}, {}, {}, 2},
          {"step 2: 0x385DF8 answering 0: -1", answers(kSearch, 0), {0, 0}, -1, {search}, {}, {}, 2},
          {"step 2: S+0x33C's bit 1 clear: -1", with(0x33C, 0xFFFFFFFC), {0, 0}, -1, {}, {}, {}, 2},
          {"step 2: mode 3: -1", with(0x20, 3), {0, 0}, -1, {}, {}, {}, 2},
          {"step 2: P+0x135: -1", [] { w8(kP + 0x135, 1); }, {0, 0}, -1, {}, {}, {}, 2},
          {"step 2: P+0x139: -1", [] { w8(kP + 0x139, 1); }, {0, 0}, -1, {}, {}, {}, 2},
          {"step 2: R's object counted: -1", [] { w8(kObjR + 0x2C, 1); }, {0, 0}, -1, {}, {}, {}, 2},
          {"step 2: S+0x2A8 of 8: -1", with(0x2A8, 8), {0, 0}, -1, {}, {}, {}, 2},
          {"step 2: R+0x42: -1", [] { wr16(kR + 0x42, 1); }, {0, 0}, -1, {}, {}, {}, 2},
          {"step 2: P+0x42: -1", [] { wr16(kP + 0x42, 2); }, {0, 0}, -1, {}, {}, {}, 2},
          // Step 3.
          {"step 3: 0x3838B0, the script 0x507A32 by the draw's bit 0", step3(), {0, 0, 0xFFFE}, -2,
           {second, run3(0x507A32)}, {}, {}, 3},
          {"step 3: ... 0x507A40", step3(), {0, 0, 1}, -2, {second, run3(0x507A40)}, {}, {}, 3},
          {"step 3 after step 2's draw fails", step3(with(0x33C, 3)), {0, 1, 1}, -2, {second, run3(0x507A40)}, {}, {},
           3},
          {"step 3 after 0x385DF8 answers 0", step3(with(0x33C, 3, answers(kSearch, 0))), {0, 0, 1}, -2,
           {search, second, run3(0x507A40)}, {}, {}, 3},
          {"step 3: 0x3838B0 answering 0: on to step 4: -1", step3(answers(kSlotFill, 0)), {0, 0}, -1, {second}, {}, {},
           2},
          {"step 3: mode 2: -1", step3(with(0x20, 2)), {0, 0}, -1, {}, {}, {}, 2},
          {"step 3: mode 1 passes", step3(with(0x20, 1)), {0, 0, 0}, -2, {second, run3(0x507A32)}, {}, {}, 3},
          {"step 3: mode -1 passes", step3(with(0x20, 0xFFFFFFFF)), {0, 0, 0}, -2, {second, run3(0x507A32)}, {}, {},
           3},
          {"step 3: P+0x135 does not count", step3([] { w8(kP + 0x135, 1); }), {0, 0, 0}, -2,
           {second, run3(0x507A32)}, {}, {}, 3},
          {"step 3: P+0x139: -1", step3([] { w8(kP + 0x139, 1); }), {0, 0}, -1, {}, {}, {}, 2},
          {"step 3: R's object counted: -1", step3([] { w8(kObjR + 0x2C, 1); }), {0, 0}, -1, {}, {}, {}, 2},
          {"step 3: S+0x2A8 of 8: -1", step3(with(0x2A8, 8)), {0, 0}, -1, {}, {}, {}, 2},
          {"step 3: R+0x42: -1", step3([] { wr16(kR + 0x42, 1); }), {0, 0}, -1, {}, {}, {}, 2},
          {"step 3: P+0x42: -1", step3([] { wr16(kP + 0x42, 1); }), {0, 0}, -1, {}, {}, {}, 2},
          // Step 4.
          {"step 4: 0x3838B0, the script 0x507A12 by the draw's bit 0", step4(), {0, 0, 0}, -2,
           {second, run3(0x507A12)}, {}, {}, 3},
          {"step 4: ... 0x507A20", step4(), {0, 0, 3}, -2, {second, run3(0x507A20)}, {}, {}, 3},
          {"step 4: P+0x42 of 2 passes", step4([] { wr16(kP + 0x42, 2); }), {0, 0, 0}, -2, {second, run3(0x507A12)},
           {}, {}, 3},
          {"step 4: P+0x42 of 1: -1", step4([] { wr16(kP + 0x42, 1); }), {0, 0}, -1, {}, {}, {}, 2},
          {"step 4: P+0x42 of 3: -1", step4([] { wr16(kP + 0x42, 3); }), {0, 0}, -1, {}, {}, {}, 2},
          {"step 4: P+0x42 of -2: -1", step4([] { wr16(kP + 0x42, 0xFFFE); }), {0, 0}, -1, {}, {}, {}, 2},
          {"step 4: 0x3838B0 answering 0: -1", step4(answers(kSlotFill, 0)), {0, 0}, -1, {second}, {}, {}, 2},
          {"step 4: mode 2: -1", step4(with(0x20, 2)), {0, 0}, -1, {}, {}, {}, 2},
          {"step 4: mode -1 passes", step4(with(0x20, 0xFFFFFFFF)), {0, 0, 0}, -2, {second, run3(0x507A12)}, {}, {},
           3},
          {"step 4: S+0x2A8 of -1: -1", step4(with(0x2A8, 0xFFFFFFFF)), {0, 0}, -1, {}, {}, {}, 2},
          {"step 4: R+0x42: -1", step4([] { wr16(kR + 0x42, 1); }), {0, 0}, -1, {}, {}, {}, 2},
          {"step 4: P+0x139: -1", step4([] { w8(kP + 0x139, 1); }), {0, 0}, -1, {}, {}, {}, 2},
          {"step 4: R's object counted: -1", step4([] { w8(kObjR + 0x2C, 1); }), {0, 0}, -1, {}, {}, {}, 2},
          {"step 4: S+0x2A8 of 8: -1", step4(with(0x2A8, 8)), {0, 0}, -1, {}, {}, {}, 2},
          {"step 4: S+0xC8: -1", step4(with(0xC8, 1)), {0, 0}, -1, {}, {}, {}, 2},
          // Flag bytes and halfwords with the top bit set refuse as any other non-zero value.
          {"step 2: P+0x135 of 0x80: -1", [] { w8(kP + 0x135, 0x80); }, {0, 0}, -1, {}, {}, {}, 2},
          {"step 2: P+0x139 of 0x80: -1", [] { w8(kP + 0x139, 0x80); }, {0, 0}, -1, {}, {}, {}, 2},
          {"step 2: R's object count 0x80: -1", [] { w8(kObjR + 0x2C, 0x80); }, {0, 0}, -1, {}, {}, {}, 2},
          {"step 2: R+0x42 of 0x8000: -1", [] { wr16(kR + 0x42, 0x8000); }, {0, 0}, -1, {}, {}, {}, 2},
          {"step 2: P+0x42 of 0x8000: -1", [] { wr16(kP + 0x42, 0x8000); }, {0, 0}, -1, {}, {}, {}, 2},
          {"step 3: S+0x2A8 of -1: -1", step3(with(0x2A8, 0xFFFFFFFF)), {0, 0}, -1, {}, {}, {}, 2},
          {"step 3: P+0x139 of 0x80: -1", step3([] { w8(kP + 0x139, 0x80); }), {0, 0}, -1, {}, {}, {}, 2},
          {"step 3: R's object count 0x80: -1", step3([] { w8(kObjR + 0x2C, 0x80); }), {0, 0}, -1, {}, {}, {}, 2},
          {"step 3: R+0x42 of 0x8000: -1", step3([] { wr16(kR + 0x42, 0x8000); }), {0, 0}, -1, {}, {}, {}, 2},
          {"step 3: P+0x42 of 0x8000: -1", step3([] { wr16(kP + 0x42, 0x8000); }), {0, 0}, -1, {}, {}, {}, 2},
          {"step 4: R+0x42 of 0x8000: -1", step4([] { wr16(kR + 0x42, 0x8000); }), {0, 0}, -1, {}, {}, {}, 2},
          {"step 4: P+0x139 of 0x80: -1", step4([] { w8(kP + 0x139, 0x80); }), {0, 0}, -1, {}, {}, {}, 2},
          {"step 4: R's object count 0x80: -1", step4([] { w8(kObjR + 0x2C, 0x80); }), {0, 0}, -1, {}, {}, {}, 2},
      });
}

// ---- charges, the sweep, the misses ------------------------------------------------------------

TEST_F(Commands, ChargesFollowThePlacedLayout) {
  struct Charge {
    u32 start;
    std::function<void()> set;
    u64 cycles;
  };
  // One early exit for each routine, written as the sum of the stretches it runs through. Apart
  // from two rows, only place() and the one setting are applied, so each row must itself fix every
  // field its short path reads; the rest of the record still holds the pattern.
  const Charge charges[] = {
      // 8 to the first branch, 3 + 4 + 3 to the tests, 1 + 5 for 0 and the return.
      {kBig, [] { wr32(kS1 + 0x98, 0); w8(kR + 0x11A, 0); wr32(kS1 + 0x9C, 0); wr32(kS1 + 0xA4, 0); },
       8 + 3 + 4 + 3 + 1 + 5},
      {kSide, [] { wr32(kS1 + 0x7C, 1); }, 6 + 1 + 3},
      {kClassify, [] { wr32(kS1 + 0x294, 1); }, 5 + 12 + 5},
      {kDispatch, [] { wr32(kS1 + 0xCC, 0); }, 6 + 3},
      {kTimers, [] { wr32(kS1 + 0x70, 0); }, 5 + 3},
      {kFlagged, [] { wr16(kGp - 0x7434, 0); }, 3 + 2},
      {kFill, [] { wr16(kS1 + 0x330, 0); }, 8 + 3},
      {kPredicate, [] { wr16(kS1 + 0x338, 0); }, 4 + 2 + 2},
      {kChoice, [] { w8(kR + 0x135, 1); }, 9 + 3 + 5},
      {0x389488, [] { wr32(kS1 + 0x2C0, 0); }, 6 + 3},
      {0x389B70, [] { wr32(kS1 + 0x2AC, 0); }, 7 + 4},
      {0x38ACA8, [] { w8(kObjP + 0x2C, 0); }, 5 + 2},
      {0x38ABE8, [] { w8(kR + 0xF7, 0); }, 6 + 1 + 3},
      {0x38AC40, [] { wr32(kS1 + 0x26C, 0); }, 6 + 3},
      {0x38AF28, [] { wr32(kObjR + 4, 0x400000); }, 10 + 2 + 4},
      {0x38B698, [] { wr16(kP + 0x10C, 0); }, 5 + 2},
      // Code 0: the loads and the first test, the six code tests, -1 from s0, the return.
      {0x38B368, [] { wr16(kP + 0x10C, 0); }, 16 + 4 + 5 * 2 + 1 + 4},
      // Code 0: the loads and the two code tests, -1, the return.
      {0x38AFC0, [] { wr16(kP + 0x10C, 0); }, 11 + 2 + 1 + 5},
      {0x38B820, [] { wr16(kP + 0x10C, 0); }, 11 + 2 + 1 + 5},
      // S+0x94 positive: the draw, the test, -1, the return.
      {0x38BC00, [] { wr32(kS1 + 0x94, 1); }, 4 + 4 + 1 + 3},
      {0x38A780, [] { wr32(kS1 + 0x3E0, 0); wr16(kR + 0x2A, 0); }, 7 + 5 + 1 + 4},
      // S+0x260 of 0: the test, the branch to the return of 0, the return.
      {0x38A928, [] { wr32(kS1 + 0x260, 0); }, 9 + 2 + 6},
      // R+0xC4 below D+0x0B: the bounds, step 6, the clear and the return of 0.
      {0x38A928, [] { pending_base(); wr16(kR + 0xC4, 0); }, 9 + 7 + 2 + 2 + 2 + 6},
      {0x38A408, [] { wr32(kS1 + 0xCC, 0); }, 7 + 5},
      {0x38A500, [] { wr32(kS1 + 0xCC, 0); }, 7 + 5},
      {0x38AD00, [] { wr32(kS1 + 0xCC, 0); }, 7 + 5},
      // The chooser's 9 inside; the bound, the table's jump, entry 0's return of 0.
      {0x389D58, [] { dispatcher_base(); wr32(kS1 + 0x2C0, 0); }, 7 + 9 + 3 + 7 + 2 + 6},
  };
  for (const Charge& k : charges) {
    SCOPED_TRACE(k.start);
    // The setting runs after place(), as it does in the scenario tests, so the two kinds of test
    // start from the same state.
    const harness::Outcome o = harness::checked_run(k.start, setup({}, [&k](EeContext&) {
                                                      place();
                                                      k.set();
                                                    }));
    // The total includes the stretches of real callees within the unit, as in the dispatcher's
    // row, where the chooser's 9 cycles are part of the sum.
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Commands, TheEntrySweepEndsFromEveryEntry) {
  // The ranges cover the routines tested in this file and leave out the gaps between them, which
  // hold words that are not part of any of the routines.
  const std::vector<u32> mine = harness::entries_in<N>(
      {{0x388170, 0x38A76C}, {0x38A780, 0x38B690}, {0x38B698, 0x38B6E8}, {0x38B718, 0x38B7D8},
       {0x38B820, 0x38BBA8}, {0x38BC00, 0x38BE70}, {0x38BE78, 0x38BEE0}});
  // Guards the list itself: the sum is written by routine, so a changed number of entry points
  // shows up here before the sweep runs with too few. Here and in the last test one is taken off
  // the list's size to get the number of entries.
  EXPECT_EQ(mine.size() - 1, 13u + 12u + 9u + 11u + 7u + 1u + 4u + 9u + 14u + 43u + 1u + 1u + 12u + 1u + 20u + 24u + 2u + 12u + 44u + 5u + 5u + 1u + 3u + 1u + 1u + 3u + 2u + 2u + 5u + 1u + 1u + 1u + 2u + 1u + 2u + 2u + 9u);
  // Starts from every entry with one common state, so the bases of several routines are laid on
  // top of each other. Later ones win where they write the same word. The aim is only that each
  // start ends without a failure, not that it gives a particular result.
  harness::Setup s = setup({0}, [](EeContext&) {
    place();
    dispatch_base();
    choice_base();
    chooser_base();
    dispatcher_base();
    // A code every set shares a bit with, whatever the range answers.
    for (u32 i = 0; i < 6; ++i) wr32(kCodeTable + 8 * i, 0x3F);
    u16_claim_pass::ranges({0});
  });
  // A copy is needed because s.init is about to be replaced by a closure that calls it; calling
  // the member itself would recurse.
  const auto init = s.init;
  s.init = [init](EeContext& c) {
    init(c);
    // An entry in the middle of a routine expects registers that the skipped code would have set.
    // These values suit the places that need one: S in v1 and a2, an allowed set of 7 in s0 and
    // the code table in s1.
    c.gpr[v1].lo = kS1;
    c.gpr[a1].lo = 0;
    c.gpr[a2].lo = kS1;  // S for the inner cases of 0x389D58
    c.gpr[a3].lo = 0;
    c.gpr[s0].lo = 7;
    c.gpr[s1].lo = kCodeTable;
    // Every slot of the frame holds the return address, because different routines keep ra at
    // different offsets and each must find it.
    for (u32 off = 0; off < 0x30; off += 8) wr64(u16_support::kSp + off, 0x1000);
  };
  // A bound for entries that might loop with this artificial state; running into it counts as a
  // failure to end.
  s.max_dispatches = 500;
  s.frame = 0x30;
  // Keeps the messages that the many runs may print out of the test's output.
  testsupport::StderrCapture quiet;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<N>(mine, s)));
}

TEST_F(Commands, TheUnitsOtherEntriesStillMiss) {
  // Here the ranges are wider than in the sweep: they reach from the start of the unit to its end,
  // leaving out only the stretch from 0x38A76C to 0x38A780. Every entry outside them has to be
  // reported as a miss, and the number of misses is checked against the unit's total.
  const std::vector<u32> written = harness::entries_in<N>({{0x388000, 0x38A76C}, {0x38A780, 0x38C000}});
  EXPECT_EQ(expect_misses_outside<N>(written), N::count - (written.size() - 1));
}

}  // namespace
