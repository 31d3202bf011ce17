// The timeline of unit 0x3BC000 (with the harness probes): the small
// routines, the two lookups over the table at 0x440818, the replay through
// the game's table of case addresses at 0x51F2B0, the tick, the stage step,
// the event bits and the +0x37 flag. The state record, the table and the
// case table are fixtures (timeline_fixtures.h); units 0x35C000, 0x360000
// and 0x3AC000 answer in turn, so that a watch logs each call with its ra;
// every other unit is a recording stub.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/generated/003bc000/timeline_fixtures.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/leaving_checks.h"
#include "tests/generated/common/return_addresses.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"

// Runs the timeline's routines by address on prepared memory and compares registers, memory,
// outgoing calls and cycle counts with expected values. A test hands setup() a lambda that adjusts
// the filled memory last, and run() executes the routine and can also log its calls. For the
// replay and the tick, record_calls, replay_calls, case_charge and replay_cycles form a small
// model that walks the same Record vector the test writes to memory. That model repeats costs
// which the tests of the small routines check by themselves, so a changed cost has to be changed
// in both places. Emulated memory and scripted stub answers are shared by the tests, so the
// fixture resets them around each one.
ANSWERS_IN_TURN_UNIT(0035c000)
ANSWERS_IN_TURN_UNIT(00360000)
ANSWERS_IN_TURN_UNIT(003ac000)

namespace {

using namespace unit_test;
using namespace timeline_fixtures;
using L = kit::UnitInfo<0x3BC000>;
using Call = return_addresses::Call;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
// The routine starts stand in ascending address order. The event test relies on that: it measures
// the cycles of kEvent over the range that ends where kBump37 begins.
constexpr u32 kZero = 0x3BFA40, kMarkNone = 0x3BFA48, kMarkCopy = 0x3BFA58, kGetNow = 0x3BFA68;
constexpr u32 kClear = 0x3BFA78, kInForce = 0x3BFAA8, kNext = 0x3BFB18, kStageOne = 0x3BFB80;
constexpr u32 kSet23 = 0x3BFBA0, kReplay = 0x3BFBB0, kTick = 0x3BFCC0, kStep = 0x3BFCF8;
constexpr u32 kEvent = 0x3BFD68, kBump37 = 0x3BFD98;
// kGpHalf is the halfword that kMarkCopy reads relative to gp: 0x600000 - 0x743A = 0x5F8BC6. It
// moves with kGp, so both must come from the same set-up.
constexpr u32 kMarkWord = 0x43B84C, kGpHalf = kGp - 0x743A;
// Callees outside the unit: kResetArrays, kSetA, kSetB, kSetC and kCopyD lie in unit 0x35C000,
// kCopy34 in 0x3AC000 and kFlagOn in 0x360000, the three units declared above as answering in
// turn.
constexpr u32 kResetArrays = 0x35CAF8, kCopy34 = 0x3AD9A8, kSetA = 0x35CA00, kSetB = 0x35C998;
constexpr u32 kSetC = 0x35CA68, kCopyD = 0x35CAE0, kFlagOn = 0x361968;

// The case starts of the replay and the fixture's permutation of them over
// the kinds 0..7 (which kind reaches which is the game's data).
constexpr u32 kCaseA = 0x3BFC24, kCaseB = 0x3BFC34, kCaseC = 0x3BFC44, kCaseD = 0x3BFC54;
// kSkip is also the address to which the call made at kCase37 returns (0x3BFC84 + 8 = 0x3BFC8C),
// so that case runs straight on into the skip.
constexpr u32 kCase23 = 0x3BFC64, kCaseStage = 0x3BFC74, kCase37 = 0x3BFC84, kSkip = 0x3BFC8C;
// Indexed by kind, so the order matters: kCases[2] is kCaseA, which calls kSetA, and kCases[7] is
// kCase23. The record tables below pick their kinds by these positions, and moving an entry
// changes what those records are expected to do.
const std::vector<u32> kCases = {kSkip, kCaseC, kCaseA, kCaseStage, kCaseB, kCase37, kCaseD, kCase23};
// kind:                             0      1      2      3           4      5        6      7

// The routine starts of this unit whose ra a run records.
const std::vector<u32> kOwnCallees = {kGetNow, kClear, kNext, kSet23, kStageOne, kBump37, kReplay, kTick};

// The places the replay and the tick may write, as address and length. The +0x23 flag is not among
// them, so tests that reach kClear or kSet23 add it themselves.
const Spans kStateWrites = {{kMask, 8}, {kNow, 4}, {kAccumulator, 2}, {kStage, 2}, {kFlag37, 1}};

// Every register outside `written` (sp, gp and ra aside: the set-up's own)
// still holds its mark.
testing::AssertionResult kept_but(const EeContext& c, const std::vector<u32>& written) {
  // Starts at 1 because register 0 is hard-wired to zero on this processor and can hold no mark.
  for (u32 r = 1; r < 32; ++r) {
    if (r == sp || r == gp || r == ra || std::find(written.begin(), written.end(), r) != written.end()) continue;
    if (c.gpr[r].lo != harness::register_mark(r))
      return testing::AssertionFailure() << "r" << r << " changed: " << std::hex << c.gpr[r].lo;
  }
  return testing::AssertionSuccess();
}

class Timeline : public testing::Test {
 protected:
  // The stub scripts are cleared here and again in TearDown, so a v0 scripted for kFlagOn in one
  // test cannot answer in the next, even when an ASSERT ends a test early.
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    harness::clear_scripts();
  }
  void TearDown() override { harness::clear_scripts(); }

  // `more` is captured by value because the returned Setup keeps the lambda after this call has
  // ended. Lambdas that capture a table row by reference are fine as long as the Setup is used
  // within the same loop turn.
  static harness::Setup setup(std::function<void(EeContext&)> more, Spans writes = {}) {
    return {.init = from_marked(kSp, kGp,
                                [more](EeContext& c) {
                                  // The fills come first and `more` last, so that a test's own
                                  // values for now, the stage or the flags are not overwritten by
                                  // the fill pattern.
                                  fill_state();
                                  // Each byte depends on its own address, so a store that is too
                                  // wide or one byte off shows. At 0x43B84C the byte is 0x4C +
                                  // 0x51 = 0x9D and the next is 0x9E.
                                  for (u32 a = kMarkWord - 4; a < kMarkWord + 6; ++a) *ram(a) = static_cast<u8>(0x51 + a);
                                  // Fills the stack below sp with a known byte, so that the saved
                                  // registers the tests read back there must have been stored by
                                  // the run itself.
                                  std::memset(ram(kSp - 0x100), 0xCC, 0x100);
                                  more(c);
                                }),
            .memory = {{ram(kState), kStateBytes}, {ram(kMarkWord - 4), 10}, {ram(kTable), 0x80}},
            .writes = std::move(writes)};
  }

  // The three modes agree; then a plain run logs each call with its ra.
  static harness::Outcome run(u32 routine, const harness::Setup& s, std::vector<Call>* calls = nullptr) {
    // This run is always made, and its outcome is returned when no log is wanted. With a log the
    // routine is executed again from s.init, so an init must rebuild everything the first run
    // changed.
    const harness::Outcome checked = harness::checked_run(routine, s);
    if (!calls) return checked;
    return_addresses::clear();
    harness::reset_run();
    harness::Outcome o;
    {
      // The watch lives only for the plain run; its scope closes before the log is copied. When
      // the routine under test is itself in kOwnCallees, as kClear, kNext, kReplay and kTick are,
      // the first entry is the run's own start and is dropped, so calls[0] is the first real call.
      const return_addresses::Watch watch(kOwnCallees);
      o = harness::run(routine, harness::Mode::plain, s);
    }
    *calls = return_addresses::log();
    // The routine's own start, reached by the run itself.
    if (!calls->empty() && calls->front().target == routine) calls->erase(calls->begin());
    // Logging must not alter the cycle charge: the watched run has to cost the same as the checked
    // one.
    EXPECT_EQ(o.cycles, checked.cycles);
    return o;
  }
};

// ---- the small routines -------------------------------------------------------------------------------

TEST_F(Timeline, TheSmallRoutinesReturnTheirConstantsAndStoreTheirFields) {
  const struct {
    const char* what;
    u32 routine;
    // The halfword put at kGpHalf. With 0x8001 a sign-extending load would leave
    // 0xFFFFFFFFFFFF8001 in v1 where 0x8001 is expected.
    u16 gp_half;
    u64 v0, v1;
    std::vector<u32> written;
    u64 cycles;
  } cases[] = {
      {"v0 = 0", kZero, 0, 0, harness::register_mark(v1), {v0}, 2},
      {"0xFFFF to 0x43B84C", kMarkNone, 0, 0xFFFF, 0x440000, {v0, v1}, 4},
      {"gp-0x743A to 0x43B84C, zero-extended", kMarkCopy, 0x8001, 0x440000, 0x8001, {v0, v1}, 4},
      {"gp-0x743A of 0x7FFE", kMarkCopy, 0x7FFE, 0x440000, 0x7FFE, {v0, v1}, 4},
      {"now", kGetNow, 0, sx(0x80000005), 0x440000, {v0, v1}, 3},
      // Only v0 is named; the store's base is placed in v1, as 0x3BFA48 and
      // 0x3BFA68 leave it.
      {"the flag +0x23", kSet23, 0, 1, 0x440000, {v0, v1}, 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(k.routine, setup(
                                                  [&k](EeContext&) {
                                                    wr16(kGpHalf, k.gp_half);
                                                    // The top bit is set on purpose: kGetNow has to
                                                    // return the word sign-extended, 0xFFFFFFFF80000005,
                                                    // and a zero-extending load would differ.
                                                    wr32(kNow, 0x80000005);
                                                  },
                                                  {{kMarkWord, 2}, {kFlag23, 1}}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.v1);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(kept_but(o.ctx, k.written));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(o.calls.empty());
    // Start from the pattern, then patch in what the set-up or the routine may have changed.
    // Comparing the whole record this way also catches a store to a field that the row does not
    // name.
    std::vector<u8> state = filled_state();
    std::memcpy(&state[0x18], ram(kNow), 4);  // now as the set-up wrote it
    if (k.routine == kSet23) state[0x23] = 1;
    EXPECT_EQ(state_bytes(), state) << "only the named field of the state record";
    // Builds the halfword low byte first, as memory holds it: 0x9D | 0x9E << 8 = 0x9E9D.
    const u16 untouched = static_cast<u16>(static_cast<u8>(0x51 + kMarkWord) | static_cast<u8>(0x51 + kMarkWord + 1) << 8);
    // Only the two kMark routines may alter this halfword; after the others it must still hold the
    // fill. The bytes on either side are checked next, so a word-wide store would fail.
    const u16 mark = k.routine == kMarkNone ? 0xFFFF : k.routine == kMarkCopy ? k.gp_half : untouched;
    EXPECT_EQ(rd16(kMarkWord), mark);
    EXPECT_EQ(*ram(kMarkWord - 1), static_cast<u8>(0x51 + kMarkWord - 1));
    EXPECT_EQ(*ram(kMarkWord + 2), static_cast<u8>(0x51 + kMarkWord + 2));
  }
}

TEST_F(Timeline, TheFirstStageGoesFromZeroToOneOnly) {
  // Only 0 may change. 0x80 and 0xFF have the sign bit, so the check of v1 below also shows that
  // the stage is loaded as an unsigned byte.
  for (const u8 stage : {u8{0}, u8{1}, u8{3}, u8{0x80}, u8{0xFF}}) {
    SCOPED_TRACE(static_cast<int>(stage));
    const harness::Outcome o = run(kStageOne, setup([stage](EeContext&) { *ram(kStage) = stage; }, {{kStage, 1}}));
    EXPECT_EQ(*ram(kStage), stage == 0 ? 1 : stage);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(o.ctx.gpr[a0].lo, kState);
    EXPECT_EQ(o.ctx.gpr[v1].lo, stage);
    EXPECT_EQ(o.cycles, stage == 0 ? 5u + 1 + 2 : 5u + 2) << "5, +1 when stored, +2";
    std::vector<u8> state = filled_state();
    state[0x22] = *ram(kStage);
    EXPECT_EQ(state_bytes(), state);
  }
}

TEST_F(Timeline, TheFlagClearResetsTheArraysOnlyForSelectorZero) {
  // 0x100000000 has a zero low word, so a test of 32 bits would take it for selector 0 and make
  // the call.
  for (const u64 sel : {u64{0}, u64{1}, u64{0x100000000ull}, sx(0x80000000)}) {
    SCOPED_TRACE(sel);
    std::vector<Call> calls;
    const harness::Outcome o =
        run(kClear, setup([sel](EeContext& c) { c.gpr[a0].lo = sel; }, {{kFlag23, 1}, {kFlag37, 1}}), &calls);
    if (sel == 0) {
      // The fields of a Call are target, ra, a0 and a1. a1 still holds its mark because kClear
      // does not set it before the call.
      EXPECT_EQ(calls, (std::vector<Call>{{kResetArrays, 0x3BFA8C, 0, harness::register_mark(a1)}}));
    } else {
      EXPECT_TRUE(calls.empty()) << "a0 is tested in all its 64 bits";
    }
    std::vector<u8> state = filled_state();
    state[0x23] = 0;
    state[0x37] = 0;
    EXPECT_EQ(state_bytes(), state);
    EXPECT_EQ(o.ctx.gpr[v0].lo, kState);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(rd64(kSp - 0x10), 0x1000u) << "ra at sp+0";
    // 12 cycles with the call and 10 without. The 12 is the term (3 + 2 + 7) in kReplayHead, since
    // the replay calls kClear with selector 0.
    EXPECT_EQ(o.cycles, sel == 0 ? 3u + 2 + 7 : 3u + 7);
  }
}

// ---- the lookups ------------------------------------------------------------------------------------------

// Times with the sign bit of their halfword, kinds other than 1 between the
// kind-1 records, two records at one time, and values with the sign bit.
const std::vector<Record> kMixed = {
    {0x0010, 1, 0x11111111}, {0x0020, 3, 0x22222222}, {0x0020, 1, 0x80000033},
    {0x0100, 1, 0x44444444}, {0x8000, 2, 0x55555555}, {0xFFFE, 1, 0x66666666},
};

// A byte-wide read of the kind would see 1 in 0x0101 and take these records for kind 1.
const std::vector<Record> kHighKinds = {{0x10, 0x0101, 0x77}, {0x20, 1, 0x78}, {0x30, 0x0101, 0x79}};

TEST_F(Timeline, TheLookupsFindTheValueInForceAndTheNextOne) {
  // Charges: 0x3BFAA8 5 + 3 + 6, 8 for each record passed, 5 + 2 + 5 at a
  // later record and 3 + 1 + 5 at the end marker; 0x3BFB18 5 + 3 + 5, 5 for
  // each record passed, 5 + 3 + 5 at a later record and 3 + 5 at the end.
  const struct {
    const char* what;
    std::vector<Record> table;
    // Compared as an unsigned word with the halfword times, so 0xFFFFFFFF passes every record. The
    // search still ends at the marker: its time 0xFFFF stops it even when now is 0xFFFF or more.
    u32 now;
    // The two lookups treat other kinds differently. In force keeps the latest kind-1 value among
    // the records passed: at 0x8000 the kind-2 record is passed last, yet the answer stays
    // 0x44444444. Next looks at the first later record alone and gives -1 if that is not kind 1,
    // as at 0x10, where a kind-3 record follows. Reaching the end marker gives -1 from both, even
    // when the last record passed was kind 1.
    u64 in_force, next;
    u32 passed;  // records at or before now
    bool at_end;
  } cases[] = {
      {"an empty table", {}, 0x10, sx(0xFFFFFFFF), sx(0xFFFFFFFF), 0, true},
      {"before the first record", kMixed, 0x0F, sx(0xFFFFFFFF), 0x11111111, 0, false},
      {"at the first record", kMixed, 0x10, 0x11111111, sx(0xFFFFFFFF), 1, false},
      {"two records at once, the kind-3 one skipped", kMixed, 0x20, sx(0x80000033), 0x44444444, 3, false},
      {"just before a kind-1 record", kMixed, 0xFF, sx(0x80000033), 0x44444444, 3, false},
      {"a kind-2 record next", kMixed, 0x100, 0x44444444, sx(0xFFFFFFFF), 4, false},
      {"0x8000 compared unsigned", kMixed, 0x7FFF, 0x44444444, sx(0xFFFFFFFF), 4, false},
      {"past the kind-2 record", kMixed, 0x8000, 0x44444444, 0x66666666, 5, false},
      {"at the last record", kMixed, 0xFFFE, sx(0xFFFFFFFF), sx(0xFFFFFFFF), 6, true},
      {"now 0xFFFF", kMixed, 0xFFFF, sx(0xFFFFFFFF), sx(0xFFFFFFFF), 6, true},
      {"a negative now is a large one", kMixed, 0xFFFFFFFF, sx(0xFFFFFFFF), sx(0xFFFFFFFF), 6, true},
      {"a kind-1 record first at 0x8000", {{0x8000, 1, 0x7ABCDEF0}, {0x9000, 0, 9}}, 0x7FFF, sx(0xFFFFFFFF), 0x7ABCDEF0, 0, false},
      // The kind is a whole halfword: 0x0101 is no kind 1.
      {"a kind of 0x0101 in force", kHighKinds, 0x10, sx(0xFFFFFFFF), 0x78, 1, false},
      {"a kind of 0x0101 skipped, then a kind-1 one", kHighKinds, 0x20, 0x78, sx(0xFFFFFFFF), 2, false},
      {"a kind of 0x0101 next", kHighKinds, 0x05, sx(0xFFFFFFFF), sx(0xFFFFFFFF), 0, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto init = [&k](EeContext&) {
      write_table(k.table);
      wr32(kNow, k.now);
    };
    for (const bool in_force : {true, false}) {
      SCOPED_TRACE(in_force ? "in force" : "next");
      std::vector<Call> calls;
      const harness::Outcome o = run(in_force ? kInForce : kNext, setup(init), &calls);
      EXPECT_EQ(o.ctx.gpr[v0].lo, in_force ? k.in_force : k.next);
      // a0 and a1 still carry their marks at this call, so the lookup has not used either register
      // before it asks for now.
      EXPECT_EQ(calls, (std::vector<Call>{{kGetNow, in_force ? 0x3BFABCu : 0x3BFB2Cu, harness::register_mark(a0),
                                           harness::register_mark(a1)}}));
      EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0)) << "s0 restored";
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
      EXPECT_EQ(o.ctx.gpr[a0].lo, sx(k.now));
      // The two routines hold the same two constants in swapped registers: the marker's time is in
      // a2 and the kind in a1 for kInForce, the other way round for kNext.
      EXPECT_EQ(o.ctx.gpr[in_force ? a2 : a1].lo, 0xFFFFu) << "the end marker's time";
      EXPECT_EQ(o.ctx.gpr[in_force ? a1 : a2].lo, 1u) << "the kind that carries a value";
      // Records are 8 bytes long: with now = 0x20 in kMixed three are passed, so v1 ends at kTable
      // + 0x18.
      EXPECT_EQ(o.ctx.gpr[v1].lo, kTable + 8 * k.passed) << "the record the search stopped at";
      EXPECT_TRUE(kept_but(o.ctx, {v0, v1, a0, a1, a2, a3}));
      EXPECT_EQ(rd64(kSp - 0x20), harness::register_mark(s0)) << "s0 at sp+0";
      EXPECT_EQ(rd64(kSp - 0x10), 0x1000u) << "ra at sp+0x10";
      EXPECT_EQ(state_bytes()[0x00], state_fill(kState));
      EXPECT_TRUE(o.stores.size() == 2) << "the two saves only";
      // With three records passed and a later one found, kInForce costs 14 + 24 + 12 = 50 and
      // kNext 13 + 15 + 13 = 41. Over an empty table they cost 14 + 9 = 23 and 13 + 8 = 21.
      const u64 cycles = in_force ? 5 + 3 + 6 + 8 * k.passed + (k.at_end ? 3 + 1 + 5 : 5 + 2 + 5)
                                  : 5 + 3 + 5 + 5 * k.passed + (k.at_end ? 3 + 5 : 5 + 3 + 5);
      EXPECT_EQ(o.cycles, cycles);
    }
  }
}

// ---- the replay -----------------------------------------------------------------------------------------

// The Part's charges of the replay: the head to the first record's test,
// each record's test, the dispatch, the cases by their return, the exit.
constexpr u64 kReplayHead = 6 + 3 + 3 + (3 + 2 + 7) + 5 + 5;  // with 0x3BFA68 and 0x3BFA78 inside
// A due record costs kTest and then either kDispatch plus its case, or kSkipKind when the kind is
// above 7 and the case table is not consulted.
constexpr u64 kTest = 2 + 2, kDispatch = 3 + 6, kSkipKind = 3 + 2 + 1;
constexpr u64 kExitAtEnd = 2 + 5, kExitLater = 2 + 2 + 5;

// flag37 and stage are the values before the record is handled, since the cost of two of the cases
// depends on them. Calls into stubbed units add nothing here; calls to routines of this unit add
// that routine's own cost.
u64 case_charge(u32 start, u8 flag37, u8 stage) {
  switch (start) {
    case kCaseA:
    case kCaseB:
    case kCaseC:
      return 2 + 3 + 1;
    case kCaseD:
      return 2 + 2 + 1;
    case kCase23:
      return 2 + 2 + 1 + 4;
    case kCaseStage:
      // The last term is the cost of kStageOne: 8 when it stores, 7 when the stage is already past
      // 0.
      return 2 + 2 + 1 + (stage == 0 ? 8 : 7);
    case kCase37:
      // The last term is the cost of kBump37: 12 when capped, otherwise 10. The sum is formed in
      // int, so flag 0xFF gives 0x100, whose masked bits are zero, and counts as not capped.
      return 2 + 2 + 1 + ((flag37 + 1) & 0xFE ? 12 : 10);
    default:
      return 2 + 1;  // the skip
  }
}

// The calls one due record makes, with their ra and a0.
std::vector<Call> record_calls(const Record& r, u32 s0_now) {
  // Must come before the lookup in kCases, which has entries for the kinds 0 to 7 only.
  if (r.kind > 7) return {};
  // The record's word reaches the callee sign-extended to 64 bits: 0x80000001 arrives as
  // 0xFFFFFFFF80000001.
  const u64 value = sx(r.value);
  switch (kCases[r.kind]) {
    case kCaseA:
      return {{kSetA, 0x3BFC2C, value, 0}};
    case kCaseB:
      return {{kSetB, 0x3BFC3C, value, 0}};
    case kCaseC:
      return {{kSetC, 0x3BFC4C, value, 0}};
    case kCaseD:
      return {{kCopyD, 0x3BFC5C, 0x440000, 0}};
    case kCase23:
      return {{kSet23, 0x3BFC6C, 0x440000, 0}};
    case kCaseStage:
      return {{kStageOne, 0x3BFC7C, 0x440000, 0}};
    case kCase37:
      return {{kBump37, 0x3BFC8C, kCase37, 0}};
    default:
      (void)s0_now;
      return {};
  }
}

// The calls of a whole replay at `now` over `table` (a1 is only compared
// for the copy; the test masks the others).
std::vector<Call> replay_calls(const std::vector<Record>& table, u32 now, u32 ra_of_replay) {
  // The fixed opening of a replay, in call order. kResetArrays stands after kClear because kClear
  // calls it from inside, hence the ra 0x3BFA8C in place of one within the replay.
  std::vector<Call> w = {{kGetNow, 0x3BFBC8, 0, 0},
                         {kClear, 0x3BFBD4, 0, 0},
                         {kResetArrays, 0x3BFA8C, 0, 0},
                         {kCopy34, 0x3BFBE8, 0x51E8F0, 0x43B9E0}};
  // Stops at the first record later than now, so the table has to be sorted by time. The index is
  // tested first because the vector carries no end marker of its own.
  for (u32 i = 0; i < table.size() && table[i].time <= now && table[i].time != 0xFFFF; ++i)
    for (const Call& k : record_calls(table[i], kTable + 8 * i)) w.push_back(k);
  // kNext is entered by a jump after the replay has restored its ra, so it shows the ra of the
  // replay's caller: 0x1000 when the replay is run directly, 0x3BFCE4 under the tick.
  w.push_back({kNext, ra_of_replay, 0, 0});
  w.push_back({kGetNow, 0x3BFB2C, 0, 0});
  return w;
}

// Keeps what a test compares of each call: the target, the ra, and a0/a1
// where the Part names them.
std::vector<Call> compared(std::vector<Call> calls) {
  for (Call& k : calls) {
    // Applied to both the logged and the expected list. a0 counts only for the three value setters
    // and the copy, a1 only for the copy; elsewhere both are zeroed, so the placeholders in the
    // expected lists do not matter.
    const bool value = k.target == kSetA || k.target == kSetB || k.target == kSetC;
    if (k.target != kCopy34) k.a1 = 0;
    if (!value && k.target != kCopy34) k.a0 = 0;
  }
  return calls;
}

std::vector<Call> masked(std::vector<Call> calls) { return compared(std::move(calls)); }

// Callers pass 0 for the flag because the replay runs kClear before its first record. Over an
// empty table the total is 34 + 7 + 21 = 62: head, exit at the end marker, then kNext.
u64 replay_cycles(const std::vector<Record>& table, u32 now, u8 flag37_after_clear, u8 stage = 2) {
  u64 n = kReplayHead;
  u32 i = 0;
  u8 flag37 = flag37_after_clear;
  for (; i < table.size() && table[i].time != 0xFFFF && table[i].time <= now; ++i) {
    const Record& r = table[i];
    n += kTest;
    if (r.kind > 7) {
      n += kSkipKind;
      continue;
    }
    // For kEveryKind at now = 0x2F ten records are due: 34 for the head, 40 for the tests, 12 for
    // the two unknown kinds, 72 for eight dispatches and 62 for the cases, then 9 for the exit and
    // 76 for kNext, 305 in all.
    n += kDispatch + case_charge(kCases[r.kind], flag37, stage);
    // Carries both values forward as the routines would, so a second record of the same case is
    // charged by the state the first one left: the stage goes from 0 to 1, and the flag from 0 to
    // 1 and then stays there.
    if (kCases[r.kind] == kCaseStage && stage == 0) stage = 1;
    if (kCases[r.kind] == kCase37) flag37 = ((flag37 + 1) & 0xFE) ? 1 : static_cast<u8>(flag37 + 1);
  }
  n += (i < table.size() && table[i].time != 0xFFFF) ? kExitLater : kExitAtEnd;
  // 0x3BFB18 from the first record.
  u32 passed = 0;
  while (passed < table.size() && table[passed].time != 0xFFFF && table[passed].time <= now) ++passed;
  const bool at_end = passed == table.size() || table[passed].time == 0xFFFF;
  // kNext searches again from the start of the table, so the records already replayed are paid for
  // a second time, at 5 each.
  n += 5 + 3 + 5 + 5 * passed + (at_end ? 3 + 5 : 5 + 3 + 5);
  return n;
}

// Every kind once, two unknown kinds (8 and one with the sign bit), values
// with the sign bit, then a kind-1 record later than the replays' now.
const std::vector<Record> kEveryKind = {
    {0x0001, 2, 0x80000001}, {0x0002, 4, 0x00000002}, {0x0002, 1, 0xFFFFFFFD}, {0x0003, 6, 0x44},
    {0x0004, 7, 0x55},       {0x0005, 3, 0x66},       {0x0006, 5, 0x77},       {0x0007, 8, 0x88},
    {0x0008, 0x8001, 0x99},  {0x0009, 0, 0xAA},       {0x0030, 1, 0x0BADCAFE}, {0x0040, 2, 0x12},
};

TEST_F(Timeline, TheReplayDispatchesEachDueRecordByTheTableWord) {
  const struct {
    const char* what;
    std::vector<Record> table;
    u32 now;
    // The replay's result is whatever kNext leaves in v0, so it follows that lookup's rule: at now
    // = 0x30 the following record is of kind 2 and the answer is -1.
    u64 v0;
    u8 stage = 2;
  } cases[] = {
      {"an empty table: the three set-up calls only", {}, 5, sx(0xFFFFFFFF)},
      {"stage 0 becomes 1 by its record", kEveryKind, 0x2F, 0x0BADCAFE, 0},
      {"nothing due yet: the first record is not of kind 1", kEveryKind, 0, sx(0xFFFFFFFF)},
      {"every kind due, the next kind-1 value", kEveryKind, 0x2F, 0x0BADCAFE},
      {"at the kind-1 record", kEveryKind, 0x30, sx(0xFFFFFFFF)},
      {"every record due", kEveryKind, 0x7FFFFFFF, sx(0xFFFFFFFF)},
      {"a negative now: every record due", kEveryKind, 0x80000000, sx(0xFFFFFFFF)},
      {"a time of 0x8000 compared unsigned", {{0x7FFF, 2, 5}, {0x8000, 1, 7}, {0x8001, 4, 6}}, 0x7FFF, 7},
      // the cases that read the next time themselves, each before a time of 0x8000 and above
      {"times from 0x8000 due after each case that reads the next one",
       {{0x0010, 6, 5}, {0x8000, 7, 6}, {0x8001, 3, 7}, {0x8002, 1, 8}, {0x9001, 1, 0x1234}}, 0x9000, 0x1234},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<Call> calls;
    const harness::Outcome o = run(kReplay,
                                   setup(
                                       [&k](EeContext&) {
                                         // The record table, the case table and now are written
                                         // anew by each init, because run() executes the replay
                                         // more than once.
                                         write_table(k.table);
                                         write_kinds(kCases);
                                         wr32(kNow, k.now);
                                         *ram(kStage) = k.stage;
                                       },
                                       kStateWrites + Spans{{kFlag23, 1}}),
                                   &calls);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0) << "0x3BFB18's answer";
    EXPECT_EQ(masked(calls), masked(replay_calls(k.table, k.now, 0x1000)));
    // The flags cleared at the start, set again by their records.
    bool set23 = false, set37 = false;
    u32 n37 = 0;
    // Works out the expected flags from the table instead of listing them per row. Kinds of 8 and
    // above are left out before kCases is indexed.
    for (const Record& r : k.table)
      if (r.time <= k.now && r.kind < 8) {
        set23 |= kCases[r.kind] == kCase23;
        set37 |= kCases[r.kind] == kCase37;
        n37 += kCases[r.kind] == kCase37;
      }
    std::vector<u8> state = filled_state();
    std::memcpy(&state[0x18], ram(kNow), 4);
    // Holds because the one row that starts at stage 0 has a due record of kind 3; a new row with
    // stage 0 needs such a record too.
    state[0x22] = k.stage == 0 ? 1 : k.stage;
    state[0x23] = set23 ? 1 : 0;
    state[0x37] = set37 ? 1 : 0;
    EXPECT_EQ(state_bytes(), state) << "now unchanged, only the flags";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(o.ctx.gpr[s1].lo, harness::register_mark(s1));
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    // The replay's frame is 0x30 bytes, with s0 in its lowest slot.
    EXPECT_EQ(rd64(kSp - 0x30), harness::register_mark(s0)) << "s0 at sp+0 of the replay's frame";
    EXPECT_EQ(o.cycles, replay_cycles(k.table, k.now, 0, k.stage));
    // With at most one due record of kCase37 the expected 1 at +0x37 is a plain step from the
    // cleared flag; the cap at one has its own test below.
    EXPECT_LE(n37, 1u);
  }
}

TEST_F(Timeline, TheReturnPointsAreTheListedEntries) {
  // Each call of the replay and the tick with the ra it leaves.
  const std::vector<std::pair<u32, u32>> listed = {
      {kGetNow, 0x3BFBC8}, {kClear, 0x3BFBD4}, {kCopy34, 0x3BFBE8}, {kSetA, 0x3BFC2C}, {kSetB, 0x3BFC3C},
      {kSetC, 0x3BFC4C},   {kCopyD, 0x3BFC5C}, {kSet23, 0x3BFC6C},  {kStageOne, 0x3BFC7C}, {kBump37, 0x3BFC8C},
  };
  std::vector<Call> calls;
  run(kTick,
      setup(
          [](EeContext&) {
            write_table(kEveryKind);
            write_kinds(kCases);
            // The tick adds one before it replays, so the records are judged at 0x2F and every
            // kind from 0 to 7 is due, while the kind-1 record at 0x30 is not.
            wr32(kNow, 0x2E);
          },
          kStateWrites + Spans{{kFlag23, 1}}),
      &calls);
  // Guards the indexing of calls[0] below; an EXPECT would carry on into an empty vector.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].target, kReplay);
  EXPECT_EQ(calls[0].ra, 0x3BFCE4u) << "0x3BFBB0 from the tick";
  for (const auto& [target, ret] : listed) {
    SCOPED_TRACE(testing::Message() << std::hex << target);
    u32 seen = 0;
    // kGetNow is called from the replay and also from inside kNext, which leaves ra 0x3BFB2C. That
    // second call is excluded here, as only the replay's own return point is compared.
    for (const Call& k : calls)
      if (k.target == target && k.ra != 0x3BFB2Cu && k.ra != 0x3BFA8Cu) {
        EXPECT_EQ(k.ra, ret);
        ++seen;
      }
    EXPECT_GE(seen, 1u) << "called";
    // The address after each call has to be a numbered entry, because the dispatcher resumes a
    // routine there when a callee was left through it.
    EXPECT_NE(kit::entry_number<0x3BC000>(ret), 0) << "an entry of the unit";
  }
  EXPECT_EQ(calls.back().target, kFlagOn);
  EXPECT_EQ(calls.back().ra, 0x1000u) << "the tail jump keeps the caller's ra";
}

TEST_F(Timeline, CaseWordsOutsideTheRoutineLeaveThroughTheDispatcher) {
  // Kind 6 reaches another routine's entry (0x3BFA40 returns to the last
  // return point, 0x3BFC2C, which steps past the record), kind 4 a routine
  // of another unit (the stub answers to the same return point).
  std::vector<u32> cases = kCases;
  cases[6] = kZero;
  cases[4] = kSetB;
  // A kind-2 record comes before kinds 6 and 4 because the foreign routines return through
  // whatever ra the last call left. After kSetA that is 0x3BFC2C, the step to the next record;
  // without it ra would still be 0x3BFBE8, from the set-up copy.
  const std::vector<Record> table = {{1, 2, 0x31}, {2, 6, 0x32}, {3, 2, 0x33}, {4, 4, 0x34}, {5, 2, 0x35}, {9, 1, 0x36}};
  std::vector<Call> calls;
  const harness::Outcome o = run(kReplay,
                                 setup(
                                     [&](EeContext&) {
                                       write_table(table);
                                       write_kinds(cases);
                                       wr32(kNow, 8);
                                     },
                                     kStateWrites + Spans{{kFlag23, 1}}),
                                 &calls);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x36u);
  // kSetB shows kSetA's return address because it is jumped to, not called. The record of kind 6
  // leaves no entry, as kZero is not among the watched routines.
  const std::vector<Call> want = {{kGetNow, 0x3BFBC8, 0, 0}, {kClear, 0x3BFBD4, 0, 0}, {kResetArrays, 0x3BFA8C, 0, 0},
                                  {kCopy34, 0x3BFBE8, 0x51E8F0, 0x43B9E0}, {kSetA, 0x3BFC2C, 0x31, 0},
                                  {kSetA, 0x3BFC2C, 0x33, 0}, {kSetB, 0x3BFC2C, kSetB, 0},  // a0: the word
                                  {kSetA, 0x3BFC2C, 0x35, 0}, {kNext, 0x1000, 0, 0}, {kGetNow, 0x3BFB2C, 0, 0}};
  EXPECT_EQ(masked(calls), masked(want));
  ASSERT_EQ(stub_calls_to(o, kSetB).size(), 1u);
  EXPECT_EQ(stub_calls_to(o, kSetB)[0].a[0], kSetB) << "a0 holds the word jumped through";
}

TEST_F(Timeline, ACaseWordWithNoEntryHaltsInTheDispatcher) {
  // A word inside this unit where no entry lies leaves through the
  // dispatcher, which finds no code there.
  std::vector<u32> cases = kCases;
  // Four bytes into kCaseA, between two entries. Kind 2 is used by the second record only, so the
  // first still completes its call and the third is never reached.
  cases[2] = 0x3BFC28;
  const harness::Outcome o = halting_run::run(kReplay, setup(
                                                           [&](EeContext&) {
                                                             write_table({{1, 4, 0x41}, {2, 2, 0x42}, {3, 4, 0x43}});
                                                             write_kinds(cases);
                                                             wr32(kNow, 5);
                                                           },
                                                           kStateWrites + Spans{{kFlag23, 1}}));
  EXPECT_NE(ps2::halt_reason().find("0x003BFC28"), std::string::npos) << ps2::halt_reason();
  // Lists the calls that reached stubs. kGetNow and kClear ran too, but they belong to the unit
  // under test and do not appear.
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kResetArrays, kCopy34, kSetB})) << "the first record's case only";
  EXPECT_EQ(o.ctx.gpr[a0].lo, 0x3BFC28u) << "the word jumped through";
}

// ---- the tick, several times -----------------------------------------------------------------------------

TEST_F(Timeline, EachTickReplaysEveryDueRecordAgain) {
  // Ticks from now = 0 over three records of the case 0x35CA00: each tick
  // calls it once for every record due, old ones included.
  const std::vector<Record> table = {{1, 2, 0xA1}, {2, 2, 0xA2}, {2, 7, 0}, {4, 2, 0xA4}, {6, 1, 0x600}};
  write_table(table);
  write_kinds(kCases);
  fill_state();
  wr32(kNow, 0);
  // Gives kFlagOn a recognisable answer, so the check of v0 shows that the tick ends in that
  // routine and returns its result.
  harness::script(kFlagOn, {.v0 = 0x77});
  const std::vector<std::vector<u64>> per_tick = {{0xA1}, {0xA1, 0xA2}, {0xA1, 0xA2}, {0xA1, 0xA2, 0xA4}, {0xA1, 0xA2, 0xA4}};
  for (u32 t = 0; t < per_tick.size(); ++t) {
    SCOPED_TRACE(t + 1);
    // Each tick starts from the record the previous one left. The copy is needed because setup()
    // refills the state and run() executes the tick more than once; keep puts these bytes back
    // before each execution.
    std::vector<u8> before = state_bytes();
    const auto keep = [before](EeContext&) {
      std::memcpy(ram(kState), before.data(), kStateBytes);
      write_table({{1, 2, 0xA1}, {2, 2, 0xA2}, {2, 7, 0}, {4, 2, 0xA4}, {6, 1, 0x600}});
      write_kinds(kCases);
    };
    harness::Setup s = setup(keep, kStateWrites + Spans{{kFlag23, 1}});
    std::vector<Call> calls;
    const harness::Outcome o = run(kTick, s, &calls);
    EXPECT_EQ(rd32(kNow), t + 1);
    EXPECT_EQ(rd16(kAccumulator), 0u) << "cleared";
    std::vector<u64> values;
    for (const harness::StubCall& k : stub_calls_to(o, kSetA)) values.push_back(k.a[0]);
    EXPECT_EQ(values, per_tick[t]);
    // The kind-7 record is due from time 2. The flag is cleared and set again within each tick, so
    // tick 1 must end with 0 and the later ones with 1.
    EXPECT_EQ(*ram(kFlag23), t + 1 >= 2 ? 1 : 0);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x77u) << "0x361968's answer";
    const auto on = stub_calls_to(o, kFlagOn);
    ASSERT_EQ(on.size(), 1u);
    ASSERT_EQ(stub_calls_to(o, kCopy34).size(), 1u);
    // kCopy34 is called by the replay, which the tick calls, so it lies two levels deeper than a
    // routine reached by a jump from the tick.
    EXPECT_EQ(on[0].depth + 2, stub_calls_to(o, kCopy34)[0].depth) << "the jump at the tick's own depth";
    EXPECT_EQ(calls.back().ra, 0x1000u);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(rd64(kSp - 0x20), harness::register_mark(s0)) << "s0 at sp+0";
    EXPECT_EQ(rd64(kSp - 0x10), 0x1000u) << "ra at sp+0x10";
    // The replay's 0x30-byte frame lies below the tick's 0x20 bytes and starts at kSp - 0x50, so
    // its slot at +0x20 is kSp - 0x30 and its slot at +0 is kSp - 0x50.
    EXPECT_EQ(rd64(kSp - 0x30), 0x3BFCE4u) << "the replay's ra at its sp+0x20";
    EXPECT_EQ(rd64(kSp - 0x50), kState) << "the replay saves the tick's s0 at its sp+0";
    std::vector<Record> tbl = {{1, 2, 0xA1}, {2, 2, 0xA2}, {2, 7, 0}, {4, 2, 0xA4}, {6, 1, 0x600}};
    // The tick itself costs 14. At now = 1 the replay takes 34 + 19 + 9 + 31 = 93, so the first
    // tick costs 107.
    EXPECT_EQ(o.cycles, 9 + replay_cycles(tbl, t + 1, 0) + 5);
    // The state as the tick leaves it is the next tick's start.
    std::vector<u8> after = state_bytes();
    // Apart from now, the halfword at +0x20 and the two flags, a tick must leave the record as it
    // found it. The flag at +0x37 ends at 0 because this table has no record of kind 5.
    std::vector<u8> want = before;
    std::memcpy(&want[0x18], ram(kNow), 4);
    want[0x20] = want[0x21] = 0;
    want[0x23] = *ram(kFlag23);
    want[0x37] = 0;
    EXPECT_EQ(after, want);
  }
}

TEST_F(Timeline, NowWrapsFromTheLargestWord) {
  const harness::Outcome o = run(kTick, setup(
                                            [](EeContext&) {
                                              write_table({});
                                              wr32(kNow, 0x7FFFFFFF);
                                            },
                                            kStateWrites + Spans{{kFlag23, 1}}));
  // The increment passes the signed limit without trapping or saturating. The full set of calls is
  // still made, so a now that reads as negative does not stop the tick.
  EXPECT_EQ(rd32(kNow), 0x80000000u);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kResetArrays, kCopy34, kFlagOn}));
}

// ---- the stage step, the event bits and the +0x37 flag ---------------------------------------------------

TEST_F(Timeline, TheStageStepsToThreeAndJumpsWhileBelow) {
  // The sum is cut to a byte before it is compared without sign. Stage 2 gives 3 and jumps; stage
  // 3 gives 4, is held at 3 and does not. 0x7F gives 0x80, which a signed comparison would put
  // below 3. 0xFF gives 0x100, whose low byte is 0, so it stores 0 and jumps.
  const struct {
    u8 stage, after;
    bool jumps;
  } cases[] = {{0, 1, true}, {1, 2, true}, {2, 3, true}, {3, 3, false}, {4, 3, false}, {0x7F, 3, false},
               {0xFB, 3, false}, {0xFC, 3, false}, {0xFF, 0, true}};
  harness::script(kFlagOn, {.v0 = 0x5A});
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.stage));
    const harness::Outcome o = run(kStep, setup([&k](EeContext&) { *ram(kStage) = k.stage; }, {{kStage, 1}}));
    EXPECT_EQ(*ram(kStage), k.after);
    EXPECT_EQ(call_targets(o), k.jumps ? std::vector<u32>{kFlagOn} : std::vector<u32>{});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.jumps ? 0x5Au : 3u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.stage + 1u) << "the sum, unmasked";
    EXPECT_EQ(o.ctx.gpr[a0].lo, kState);
    EXPECT_EQ(o.cycles, k.jumps ? 8u + 2 : 8u + 3);
    std::vector<u8> state = filled_state();
    state[0x22] = k.after;
    EXPECT_EQ(state_bytes(), state);
  }
}

TEST_F(Timeline, AnEventBitTicksOnlyWhenNew) {
  const struct {
    // An event number, of which only the low six bits count: 64 selects bit 0, 0x45 selects bit 5,
    // and the sign-extended 0xFFFFFFE1 selects 0x21 = 33, giving 0x200000000.
    u64 a0;
    u64 mask, after;
  } cases[] = {
      {0, 0x8000000000000000ull, 0x8000000000000001ull},
      {63, 1, 0x8000000000000001ull},
      {64, 0x10, 0x11},
      {0x7F, 0, 0x8000000000000000ull},
      {sx(0xFFFFFFE1), 0, 0x200000000ull},
      {5, 0x20, 0x20},
      {0x45, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.a0);
    // A row whose mask does not change stands for an event already recorded.
    const bool fresh = k.mask != k.after;
    const harness::Setup s = setup(
        [&k](EeContext& c) {
          c.gpr[a0].lo = k.a0;
          wr64(kMask, k.mask);
          wr32(kNow, 0x40);
          // The empty table keeps record cases out of the call list, so exactly one tick can be
          // recognised by its three outside calls.
          write_table({});
        },
        kStateWrites + Spans{{kFlag23, 1}});
    const harness::Outcome o = run(kEvent, s);
    EXPECT_EQ(rd64(kMask), k.after);
    if (fresh) {
      EXPECT_EQ(call_targets(o), (std::vector<u32>{kResetArrays, kCopy34, kFlagOn})) << "one tick";
      EXPECT_EQ(rd32(kNow), 0x41u);
      // Counts only the cycles spent between kEvent and 0x3BFD98, leaving out the tick it jumps
      // to. The result is 10, the same as the whole cost when the bit was already set.
      EXPECT_EQ(harness::own_cycles(kEvent, kEvent, 0x3BFD98, s).own, 8u + 2);
    } else {
      EXPECT_TRUE(o.calls.empty());
      EXPECT_TRUE(o.stores.empty()) << "nothing stored";
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.mask);
      EXPECT_EQ(o.ctx.gpr[v1].lo, k.mask) << "the bit ORed in";
      EXPECT_EQ(o.ctx.gpr[a1].lo, kState);
      EXPECT_TRUE(kept_but(o.ctx, {v0, v1, a0, a1}));
      EXPECT_EQ(o.cycles, 10u);
      EXPECT_EQ(rd32(kNow), 0x40u);
    }
  }
}

TEST_F(Timeline, TheFlag37IsHeldAtOne) {
  // The flag plus one is capped when any bit of 0xFE is set in it: 1 gives 2 and is put back to 1.
  // 0xFF gives 0x100, which has none of those bits, so 0 is stored at the lower cost. case_charge
  // applies the same rule.
  const struct {
    u8 flag, after;
    u64 cycles;
  } cases[] = {{0, 1, 10}, {1, 1, 12}, {2, 1, 12}, {0x7F, 1, 12}, {0xFE, 1, 12}, {0xFF, 0, 10}};
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.flag));
    const harness::Outcome o = run(kBump37, setup([&k](EeContext&) { *ram(kFlag37) = k.flag; }, {{kFlag37, 1}}));
    EXPECT_EQ(*ram(kFlag37), k.after);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.flag + 1u);
    EXPECT_EQ(o.ctx.gpr[a0].lo, kState);
    EXPECT_TRUE(kept_but(o.ctx, {v0, v1, a0}));
    EXPECT_EQ(o.cycles, k.cycles) << "8, +2 when capped, +2";
    std::vector<u8> state = filled_state();
    state[0x37] = k.after;
    EXPECT_EQ(state_bytes(), state);
  }
}

// ---- budget checks ------------------------------------------------------------------------------------------

// With every check leaving, each backward branch or jump taken leaves once:
// the lookups' loops per record passed, the replay's loop per record due and
// its jump on to 0x3BFB18, and the jumps to 0x361968 and 0x3BFCC0.
TEST_F(Timeline, EachTakenCheckLeavesOnce) {
  harness::script(kFlagOn, {.v0 = 0x5A});
  // Three records due at now = 3 (kinds that call nothing but the skip),
  // then a later one.
  const std::vector<Record> three = {{1, 0, 0x11}, {2, 9, 0x12}, {3, 0x8000, 0x13}, {7, 1, 0x14}};
  const struct {
    const char* what;
    u32 start;
    std::vector<Record> table;
    u32 now;
    std::function<void(EeContext&)> more;
    // One for the start and one for each check that leaves. The replay past three records gives 1
    // + 3 for its loop + 1 for the jump to kNext + 3 for that lookup's loop = 8.
    u64 dispatches;
  } cases[] = {
      {"0x3BFAA8 past three records", kInForce, three, 3, {}, 1 + 3},
      {"0x3BFAA8 over an empty table", kInForce, {}, 3, {}, 1},
      {"0x3BFB18 past three records", kNext, three, 3, {}, 1 + 3},
      {"0x3BFB18 over an empty table", kNext, {}, 3, {}, 1},
      {"the replay over an empty table: its jump on", kReplay, {}, 3, {}, 1 + 1},
      {"the replay past three records, then 0x3BFB18 past them", kReplay, three, 3, {}, 1 + 3 + 1 + 3},
      // The replay's leave unwinds the tick, which the dispatcher resumes at
      // its return point 0x3BFCE4 once 0x3BFB18 returns there.
      {"the tick over an empty table", kTick, {}, 3, {}, 1 + 1 + 1 + 1},
      {"the stage step below 3", kStep, {}, 3, [](EeContext&) { *ram(kStage) = 1; }, 1 + 1},
      {"the stage step at 3", kStep, {}, 3, [](EeContext&) { *ram(kStage) = 3; }, 1},
      {"a new event bit: on to the tick", kEvent, {}, 3, [](EeContext& c) { c.gpr[a0].lo = 2; wr64(kMask, 0); },
       1 + 1 + 1 + 1 + 1},
      {"an event bit already set", kEvent, {}, 3, [](EeContext& c) { c.gpr[a0].lo = 2; wr64(kMask, 4); }, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup(
        [&k](EeContext& c) {
          write_table(k.table);
          write_kinds(kCases);
          wr32(kNow, k.now);
          // Rows that need no extra set-up leave `more` empty, and calling an empty std::function
          // would throw.
          if (k.more) k.more(c);
        },
        kStateWrites + Spans{{kFlag23, 1}});
    expect_checks_leave(k.start, s, k.dispatches);
  }
}

// ---- the entry sweep ---------------------------------------------------------------------------------------

TEST_F(Timeline, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  // The routines are also entered in the middle, at their return points and other inner entries,
  // so the set-up below must supply registers and stack slots that the skipped code would have
  // prepared.
  const std::vector<u32> mine = harness::entries_in<L>({{0x3BFA40, 0x3BFDC8}});
  EXPECT_EQ(mine.size() - 1, 38u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               fill_state();
                               write_table({{1, 2, 3}, {2, 9, 4}});
                               write_kinds(kCases);
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               // Inside the replay s0 points at the current record, but at
                               // 0x3BFCE4, where the tick resumes, it holds the state record. One
                               // value could not serve both.
                               c.gpr[s0].lo = harness::sweep_address() == 0x3BFCE4 ? kState : kTable;
                               c.gpr[v1].lo = kTable;
                               c.gpr[a0].lo = 0;
                               c.gpr[v0].lo = 1;
                               // Entries past a prologue reload ra from the frame, and the slot
                               // differs: sp+0 in kClear, sp+0x10 in the lookups and the tick,
                               // sp+0x20 in the replay. All three hold 0x1000, so each of them
                               // finds the run's return address.
                               wr64(kSp + 0x20, 0x1000);
                               wr64(kSp + 0x10, 0x1000);
                               wr64(kSp, 0x1000);
                             },
                         .max_dispatches = 1000,
                         .writes = kStateWrites + Spans{{kFlag23, 1}, {kMarkWord, 2}},
                         .frame = 0x30};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
