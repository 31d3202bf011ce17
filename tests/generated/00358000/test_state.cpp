// The state word's setters and predicates, kind8_in_state_7 and the
// comparison flags of unit 0x358000 (with the harness probes); every other
// unit is a recording stub. The state words, the control record's kind byte
// and the records' halfwords are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/store_order.h"
#include "tests/generated/00358000/written.h"
#include "tests/generated/common/tables_run.h"

namespace {

using namespace unit_test;
using u13_tables::kGp;
using u13_tables::kSp;
using U = kit::UnitInfo<0x358000>;

constexpr u32 kSetState = 0x35A4F0, kSetState23 = 0x35A518, kTimerCheck = 0x35A5D0, kKind8 = 0x35B488;
constexpr u32 kFlagsUpdate = 0x35B9A8, kFlagGet = 0x35B9E8, kFlagPrevGet = 0x35BA00;
// kSecond and kState are neighbouring halfwords, two bytes apart, so a store wider than 16 bits to
// either would damage the other. The tests read kSecond back for that reason.
constexpr u32 kState = kGp - 0x74CE, kSecond = kGp - 0x74D0, kFlag = kGp - 0x743C, kFlagWord = kGp - 0x7210;
// Both flag words hold a pair of halfwords, and kPrevFlags lies 8 bytes above kFlags. An index of
// 4 from kFlags would therefore already land on the first previous flag.
constexpr u32 kTimer = kGp - 0x6BE0, kFlags = kGp - 0x65D0, kPrevFlags = kGp - 0x65C8;
// The records are 0x800 bytes apart, so the halfwords compared at offset 0x624 cannot overlap.
constexpr u32 kKindByte = 0x43B7F8, kRecordA = 0x100000, kRecordB = 0x100800;

// Each routine's output.
Spans state_writes() { return {{kState, 2}, {kFlag, 2}, {kFlagWord, 4}, {kTimer, 4}}; }
// Four bytes per span cover both halfwords of a pair: the (B <= A) flag at +0 and the (B >= A)
// flag at +2.
Spans flag_writes() { return {{kFlags, 4}, {kPrevFlags, 4}}; }

// The casts keep the bit pattern, so -1 is placed as 0xFFFF. The routines are then expected to
// read it back sign-extended.
void place_states(i16 state, i16 second) {
  wr16(kState, static_cast<u16>(state));
  wr16(kSecond, static_cast<u16>(second));
}

class State : public UnitTest<0x358000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

// 6, 10, 12 and 14 differ from 7, 11, 13 and 15 (and 8 from 9) in the low bit
// only, so a compare's xor leaves 1 there.
constexpr i16 kStates[] = {-32768, -1, 0, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 19, 23, 24, 25, 26};

// ---- the predicates --------------------------------------------------------------------------

struct Predicate {
  const char* what;
  u32 routine;
  // The expected answer, worked out in C++ from the two placed words and independent of the
  // routine that is run.
  bool (*holds)(i16 state, i16 second);
  // The registers besides v0 the routine leaves: a0 = v0 and v1 = the word it compared first.
  enum Leaves { v0_only, a0_and_second, a0_and_state } leaves;
  // The charge depends on the path taken, so it is a function of the same inputs. For
  // state_is_8_or_19 it gives 7 for state 8, 10 for state 19 and 9 for the rest.
  u64 (*cycles)(i16 state, i16 second);
};

// The routines at 0x35A530 and 0x35A648 carry the same expectations. With a second word other than
// 4 they cost 6 cycles whatever the state is, and with 4 they cost 9 even when the state fails.
constexpr Predicate kPredicates[] = {
    {"state_is_not_9", 0x35A520, [](i16 s, i16) { return s != 9; }, Predicate::v0_only, [](i16, i16) -> u64 { return 4; }},
    {"state_is_13", 0x35A558, [](i16 s, i16) { return s == 13; }, Predicate::v0_only, [](i16, i16) -> u64 { return 4; }},
    {"state_is_15", 0x35A568, [](i16 s, i16) { return s == 15; }, Predicate::v0_only, [](i16, i16) -> u64 { return 4; }},
    {"state_is_11", 0x35A578, [](i16 s, i16) { return s == 11; }, Predicate::v0_only, [](i16, i16) -> u64 { return 4; }},
    {"state_is_9", 0x35A588, [](i16 s, i16) { return s == 9; }, Predicate::v0_only, [](i16, i16) -> u64 { return 4; }},
    {"state_pair_is_4_7_8", 0x35A530, [](i16 s, i16 w) { return w == 4 && (s == 7 || s == 8); },
     Predicate::a0_and_second, [](i16, i16 w) -> u64 { return w == 4 ? 9 : 6; }},
    {"0x35A648", 0x35A648, [](i16 s, i16 w) { return w == 4 && (s == 7 || s == 8); }, Predicate::a0_and_second,
     [](i16, i16 w) -> u64 { return w == 4 ? 9 : 6; }},
    {"state_is_8_or_19", 0x35A5A8, [](i16 s, i16) { return s == 8 || s == 19; }, Predicate::a0_and_state,
     [](i16 s, i16) -> u64 { return s == 8 ? 7 : s == 19 ? 10 : 9; }},
    {"state_is_23_to_25", 0x35A670, [](i16 s, i16) { return s == 23 || s == 24 || s == 25; },
     Predicate::a0_and_state, [](i16 s, i16) -> u64 { return s == 23 ? 7 : s == 25 ? 10 : s == 24 ? 12 : 11; }},
};

// Runs the 9 predicates over 18 states and 2 second words, 324 runs in all. The second word 5 must
// turn the pair predicates false even in states 7 and 8, and must change nothing for the others.
TEST_F(State, PredicatesOverTheStateWords) {
  for (const Predicate& p : kPredicates)
    for (const i16 second : {i16{4}, i16{5}})
      for (const i16 s : kStates) {
        SCOPED_TRACE(testing::Message() << p.what << ", state " << s << ", second " << second);
        const harness::Outcome o = u13_tables::run_marked(p.routine, [=](EeContext&) { place_states(s, second); });
        // The result is compared as exactly 1 or 0, so a routine that returned some other non-zero
        // value for true would fail.
        const u64 want = p.holds(s, second) ? 1 : 0;
        EXPECT_EQ(o.ctx.gpr[v0].lo, want);
        EXPECT_EQ(o.cycles, p.cycles(s, second));
        // Predicates are pure reads: a single store, even one that put the old value back, fails
        // here.
        EXPECT_TRUE(o.stores.empty());
        // The scratch registers a routine leaves behind are part of what is checked. The lists
        // given to registers_kept name the registers exempt from the check, so they grow by v1 and
        // a0 for the routines that use those.
        switch (p.leaves) {
          case Predicate::v0_only:
            EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, sp, ra}));
            break;
          case Predicate::a0_and_second:
            EXPECT_EQ(o.ctx.gpr[a0].lo, want);
            EXPECT_EQ(o.ctx.gpr[v1].lo, sx(static_cast<u32>(second)));
            EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, v1, a0, sp, ra}));
            break;
          case Predicate::a0_and_state:
            EXPECT_EQ(o.ctx.gpr[a0].lo, want);
            // The cast to u32 sign-extends the halfword to 32 bits and sx takes it on to 64, so
            // state -32768 must appear as 0xFFFFFFFFFFFF8000.
            EXPECT_EQ(o.ctx.gpr[v1].lo, sx(static_cast<u32>(s)));
            EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, v1, a0, sp, ra}));
            break;
        }
      }
}

// ---- set_state -------------------------------------------------------------------------------

TEST_F(State, SetStateStoresTheWordAndItsCompanions) {
  // The stored halfword comes from the low 16 bits of a0, while the flag decision uses more than
  // those bits. With a0 = 0x10018 the word becomes 0x18 = 24, yet the flag is still set because a0
  // itself is not 24.
  const struct {
    const char* what;
    u64 a0;
    u16 stored;
    bool flag;  // gp-0x743C set to 1
  } cases[] = {
      {"24 leaves the flag", 24, 24, false},
      {"23", 23, 23, true},
      {"0", 0, 0, true},
      {"the current value", 11, 11, true},
      {"-1", sx(0xFFFFFFFFu), 0xFFFF, true},
      {"the low 16 bits only", 0x12345, 0x2345, true},
      {"24 in the low bits is not 24", 0x10018, 24, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = u13_tables::run_marked(
        kSetState,
        [&](EeContext& c) {
          // Starting from 11 makes the case with a0 = 11 a store of the value already there. The
          // store list below still expects it, so set_state may not skip an unchanged state.
          place_states(11, 5);
          // 0xBEEF is neither 0 nor 1, so a flag left alone can be told from one that was cleared
          // or set.
          wr16(kFlag, 0xBEEF);
          wr32(kFlagWord, 0xA5A5A5A5u);
          wr32(kTimer, 77);
          c.gpr[a0].lo = k.a0;
        },
        state_writes());
    EXPECT_EQ(rd16(kState), k.stored);
    EXPECT_EQ(rd16(kFlag), k.flag ? 1u : 0xBEEFu);
    EXPECT_EQ(rd32(kFlagWord), 1u);
    EXPECT_EQ(rd32(kTimer), 0u);
    EXPECT_EQ(rd16(kSecond), 5u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    std::vector<u32> want = {kState, kFlagWord, kTimer};
    // The flag is stored before the state word when it is stored at all, hence the insertion at
    // the front. For a0 = 24 the list keeps its three other addresses in the same order.
    if (k.flag) want.insert(want.begin(), kFlag);
    EXPECT_EQ(store_order::addresses(o), want);
    EXPECT_EQ(o.cycles, k.flag ? 8u : 7u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, v1, a0, sp, ra}));
  }
}

// The branch back to set_state checks the budget: forced to leave there, the
// run resumes at 0x35A4F0 with a0 = 23 (the three modes agree).
TEST_F(State, SetState23BranchesBackWithA0Set) {
  // This setup serves both runs below. Its init puts the state and the flag back to 0, so the
  // second run cannot pass on values left by the first.
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext&) {
                                               place_states(0, 0);
                                               wr16(kFlag, 0);
                                             }),
                         .writes = state_writes()};
  const harness::Outcome o = harness::checked_run(kSetState23, s);
  EXPECT_EQ(rd16(kState), 23u);
  EXPECT_EQ(rd16(kFlag), 1u);
  EXPECT_EQ(o.ctx.gpr[a0].lo, 23u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  // Two cycles for the entry at 0x35A518, then the 8 that set_state takes when it also stores the
  // flag.
  EXPECT_EQ(o.cycles, 2u + 8u);
  // Forced to leave, the branch unwinds to the dispatcher, which enters 0x35A4F0.
  harness::reset_run();
  const harness::Outcome left = harness::run(kSetState23, harness::Mode::forced_leave, s);
  EXPECT_TRUE(left.finished);
  // One dispatch enters 0x35A518 and at least one more is needed to enter 0x35A4F0 after the
  // unwind. A single dispatch would mean the branch never left.
  EXPECT_GE(left.dispatches, 2u);
  EXPECT_EQ(harness::probes(), (std::vector<u32>{kSetState23, kSetState, 0x35A500}));
  EXPECT_EQ(rd16(kState), 23u);
}

// ---- state_timer_check ---------------------------------------------------------------------------

TEST_F(State, TimerCheckOverStatesAndTimers) {
  // The timers bracket the threshold between 1 and 2. The value -1 shows the compare is signed: in
  // state 11 it must fail, whereas read as unsigned it would be far above 2.
  for (const i16 s : kStates)
    for (const i32 t : {-1, 0, 1, 2, 3, 0x7FFFFFFF}) {
      SCOPED_TRACE(testing::Message() << "state " << s << ", timer " << t);
      const harness::Outcome o = u13_tables::run_marked(kTimerCheck, [=](EeContext& c) {
        place_states(s, 4);
        wr32(kTimer, static_cast<u32>(t));
        // Marks the upper 64 bits of s0, which a save and restore of the low half alone could
        // lose. The mark must still be there after the return.
        c.gpr[s0].hi = 0x5050505050505050ull;
      });
      // States 11 and 9 need the timer to have reached 2, while 15 needs it to be still below 2.
      // With timer 2, states 9 and 11 give 1 and state 15 gives 0.
      const bool want = ((s == 11 || s == 9) && t >= 2) || (s == 15 && t < 2);
      EXPECT_EQ(o.ctx.gpr[v0].lo, want ? 1u : 0u);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_EQ(o.ctx.gpr[s0].hi, 0x5050505050505050ull);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, v1, sp, ra}));
      EXPECT_TRUE(o.calls.empty());  // the predicates are the unit's own
    }
}

// Own blocks and the predicates' 4 each: every predicate called until one holds.
TEST_F(State, TimerCheckCharges) {
  // A state with a passing timer costs 20 for 11, 28 for 15 and 36 for 9. When the timer fails,
  // the three states all cost 35, more than the 32 of state 0, which matches none of them.
  const struct {
    i16 state;
    i32 timer;
    u64 cycles;
  } cases[] = {{0, 0, 32}, {11, 2, 20}, {11, 1, 35}, {15, 1, 28}, {15, 2, 35}, {9, 2, 36}, {9, 1, 35}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "state " << k.state << ", timer " << k.timer);
    const harness::Outcome o = u13_tables::run_marked(kTimerCheck, [=](EeContext&) {
      place_states(k.state, 4);
      wr32(kTimer, static_cast<u32>(k.timer));
    });
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- kind8_in_state_7 ----------------------------------------------------------------------------

TEST_F(State, Kind8InState7) {
  // 0x88 shares its low four bits with 8, so it catches a compare that does not use the whole
  // byte.
  for (const u8 kind : {u8{8}, u8{7}, u8{0}, u8{9}, u8{0x88}})
    for (const i16 s : {i16{7}, i16{6}, i16{8}, i16{-1}}) {
      SCOPED_TRACE(testing::Message() << "kind " << int{kind} << ", state " << s);
      const harness::Outcome o = u13_tables::run_marked(kKind8, [=](EeContext&) {
        place_states(s, 4);
        ram(kKindByte)[0] = kind;
      });
      const u64 want = kind == 8 && s == 7 ? 1 : 0;
      EXPECT_EQ(o.ctx.gpr[v0].lo, want);
      EXPECT_EQ(o.ctx.gpr[a1].lo, want);
      EXPECT_EQ(o.ctx.gpr[a0].lo, kind);
      EXPECT_EQ(o.ctx.gpr[v1].lo, 8u);
      // The cost depends on the kind alone: 10 cycles once it is 8, whether or not the state is 7,
      // and 7 cycles otherwise.
      EXPECT_EQ(o.cycles, kind == 8 ? 10u : 7u);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, v1, a0, a1, sp, ra}));
    }
}

// ---- the comparison flags ------------------------------------------------------------------------

TEST_F(State, FlagsUpdateKeepsThePreviousPair) {
  // Equal halfwords set both flags, so a tie reads as 1 and 1. The pair -1 and 0 needs a signed
  // compare, and the extremes catch a 16-bit subtraction: -0x8000 - 0x7FFF wraps to 1, which would
  // wrongly put B above A.
  const struct {
    const char* what;
    i16 a, b;
    bool same_record;
    u16 le, ge;  // (B <= A), (B >= A)
  } cases[] = {
      {"B below A", 5, 3, false, 1, 0},     {"B above A", 3, 5, false, 0, 1},
      {"equal", 4, 4, false, 1, 1},         {"signed halfwords", -1, 0, false, 0, 1},
      {"the extremes", 0x7FFF, -0x8000, false, 1, 0}, {"one record for both", 9, 0, true, 1, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = u13_tables::run_marked(
        kFlagsUpdate,
        [&](EeContext& c) {
          // The two old flags differ, so the checks on the previous pair would notice swapped
          // halves or one half copied twice.
          wr16(kFlags, 0x8001);
          wr16(kFlags + 2, 0x7FFE);
          wr32(kPrevFlags, 0xA5A5A5A5u);
          wr16(kRecordA + 0x624, static_cast<u16>(k.a));
          wr16(kRecordB + 0x624, static_cast<u16>(k.b));
          c.gpr[a0].lo = kRecordA;
          // With one record for both arguments, the 0 written to record B must play no part: 9 is
          // compared with itself and gives 1 and 1, where 9 against 0 would give 1 and 0.
          c.gpr[a1].lo = k.same_record ? kRecordA : kRecordB;
        },
        flag_writes());
    EXPECT_EQ(rd16(kFlags), k.le);
    EXPECT_EQ(rd16(kFlags + 2), k.ge);
    EXPECT_EQ(rd16(kPrevFlags), 0x8001u);
    EXPECT_EQ(rd16(kPrevFlags + 2), 0x7FFEu);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.ge);
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.ge);
    EXPECT_EQ(o.cycles, 16u);
    // The old pair has to be saved before the new one is stored. In the reverse order the previous
    // flags would receive the new values and the history would be lost.
    EXPECT_EQ(store_order::addresses(o), (std::vector<u32>{kPrevFlags, kPrevFlags + 2, kFlags, kFlags + 2}));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, v1, a0, a1, sp, ra}));
  }
}

// The index is not checked: it reads wherever gp + base + 2 * index lands.
TEST_F(State, FlagGettersReadByAnUncheckedIndex) {
  // Only the low 16 bits of the index count, taken as signed: 0x10001 acts as 1, 0xFFFF as -1 and
  // 0x8000 as -0x8000, which reads 0x10000 bytes below the base.
  const struct {
    u64 index;
    i32 slot;  // halfwords from the base
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {sx(0xFFFFFFFFu), -1}, {0x10001, 1}, {0xFFFF, -1}, {0x8000, -0x8000}};
  for (const u32 routine : {kFlagGet, kFlagPrevGet})
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << routine << ", index " << k.index);
      const u32 base = routine == kFlagGet ? kFlags : kPrevFlags;
      // A negative slot relies on unsigned wraparound: slot -1 becomes 0xFFFFFFFE, and adding it
      // gives base - 2.
      const u32 at = base + static_cast<u32>(2 * k.slot);
      // The top bit makes the value negative, so a zero-extending load would fail the check on v0.
      // The low bits follow the address, so neighbouring halfwords hold different values.
      const u16 value = static_cast<u16>(0x8000 | (at & 0x7FFF));
      const harness::Outcome o = u13_tables::run_marked(routine, [&](EeContext& c) {
        wr16(at, value);
        c.gpr[a0].lo = k.index;
      });
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFF0000u | value));
      EXPECT_EQ(o.ctx.gpr[a0].lo, at);
      EXPECT_EQ(o.cycles, 6u);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, a0, sp, ra}));
    }
}

// ---- entries -------------------------------------------------------------------------------------

std::vector<u32> state_entries() {
  // The three ranges are the parts of the unit this file exercises. A routine tested here from
  // outside them would be left out of the sweep.
  return harness::entries_in<U>({{kSetState, 0x35A6A0}, {kKind8, 0x35B4B0}, {kFlagsUpdate, 0x35BA18}});
}

TEST_F(State, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = state_entries();
  // The list is one element longer than the number of entries it stands for, which is why 1 is
  // taken off here and in the miss count below.
  ASSERT_EQ(mine.size() - 1, 19u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place_states(11, 4);
                         wr32(kTimer, 2);
                         wr64(kSp + 0x10, 0x1000);  // the frame a resumed return finds
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         // One a0 has to suit every routine in the sweep. As a record address it
                         // serves the flags update, and its low 16 bits are 0, so the flag getters
                         // read index 0.
                         c.gpr[a0].lo = kRecordA;
                         c.gpr[a1].lo = kRecordB;
                       },
                   .max_dispatches = 100,
                   .writes = state_writes() + flag_writes(),
                   .frame = 0x20};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
}

TEST_F(State, TheUnitsOtherEntriesAreStillMisses) {
  // This uses the list for the whole unit, not just the ranges swept above, because entries tested
  // in other files are written too and would not miss.
  const std::vector<u32> mine = u13_358000::written_entries();
  EXPECT_EQ(expect_misses_outside<U>(mine), U::count - (mine.size() - 1));
}

}  // namespace
