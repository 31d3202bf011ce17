// The slot records' transition in unit 0x360000 (with the harness probes),
// with unit 0x364000's kind byte getters real on fixture tables; the guards,
// the running-count test 0x3D3228 and the random routine 0x40FBD0 are
// recording stubs with scripted answers. Sequences of updates are checked
// against a host model of the transition whose float sums come from the
// host's IEEE arithmetic rounded toward zero.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/generated/common/host_float.h"
#include "tests/generated/00360000/slot_record.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace u13_slot_record;
using L = kit::UnitInfo<0x360000>;
namespace hf = host_float;

// kEnd closes the range of entries that the last test sweeps from kClear on.
constexpr u32 kClear = 0x362B18, kStart = 0x362B38, kUpdate = 0x362C28, kEnd = 0x362E90;
constexpr u32 kRunning = 0x3D3228, kRandom = 0x40FBD0;
// The update asks these in the order A, B, C, D, with two suspend words in RAM read between A and
// B, and D asked only when C answers non-zero.
constexpr u32 kGuardA = 0x3AF358, kGuardB = 0x3A9698, kGuardC = 0x3A9520, kGuardD = 0x3E94D0;
// The bits of 1.0f, since steps and progress are kept and compared as raw words.
constexpr u32 kOne = 0x3F800000u;

// The first span holds the target and hold halfwords, the second the row, code, step and progress
// words. A store outside these spans is not one the routines are expected to make.
const Spans kTransitionWrites = {{kR + sr::kTransTarget, 4}, {kR + sr::kGridRow, 0x10}};

// The transition fields as the model keeps them.
struct State {
  // Signed, because targets can be negative: -3 is kept here as a halfword while the row word
  // holds 0xFFFFFFFD.
  i16 target = 0;
  // Unsigned, so counting down from 0 wraps to 0xFFFF instead of stopping.
  u16 hold = 0;
  // Step and progress are float bits, so the default equality below demands an exact match and not
  // a near one.
  u32 row = 0, code = 0, step = 0, progress = 0;
  bool operator==(const State&) const = default;
};

void place_state(const State& s) {
  wr16(kR + sr::kTransTarget, static_cast<u16>(s.target));
  wr16(kR + sr::kTransHold, s.hold);
  wr32(kR + sr::kGridRow, s.row);
  wr32(kR + sr::kGridCode, s.code);
  wr32(kR + sr::kTransStep, s.step);
  wr32(kR + sr::kTransProgress, s.progress);
}

// The inverse of place_state. The braces fill State by position, so they must follow the order of
// its members.
State read_state() {
  return {static_cast<i16>(rd16(kR + sr::kTransTarget)), rd16(kR + sr::kTransHold), rd32(kR + sr::kGridRow),
          rd32(kR + sr::kGridCode), rd32(kR + sr::kTransStep), rd32(kR + sr::kTransProgress)};
}

std::string show(const State& s) {
  char b[160];
  std::snprintf(b, sizeof b, "target %d hold 0x%X row 0x%X code 0x%X step 0x%08X progress 0x%08X", s.target, s.hold,
                s.row, s.code, s.step, s.progress);
  return b;
}

// What the stubs answer and the record's flags and kind bytes, for one update.
struct Env {
  // Zero in each of these lets the update run on. Any other value but guard_c's ends it and
  // becomes its result.
  u32 guard_a = 0, suspend_a = 0, suspend_b = 0, guard_b = 0, guard_c = 0, guard_d = 0;
  // The update looks at bit 2 of flags04 and at bits 11 (0x800) and 22 of flags24.
  u32 flags04 = 0, flags24 = 0;
  i8 transition = 0, alternate = 0, choice = 0;  // the three getters' bytes
  u32 kind = kKind;
  // Only the low four bits of running and the low byte of random have an effect.
  u32 running = 0, random = 0;
  i16 run_index = 0;
};

// Sets up everything an update reads apart from the transition fields. The record is laid out
// first so that the run index and flag words written later stand.
void place_env(const Env& e) {
  place_record(e.kind);
  // Clears all five tables, though only three get a byte below, so nothing from an earlier
  // update's set-up can be read by mistake.
  for (u32 k = 0; k < 5; ++k) std::memset(ram(sr::kKindBytes[k]), 0, 0x88);
  if (e.kind <= sr::kLastKind) {
    set_kind_byte(kGetTransition, e.transition, e.kind);
    set_kind_byte(kGetAlternate, e.alternate, e.kind);
    set_kind_byte(kGetChoice, e.choice, e.kind);
  } else {
    // Beyond the table the getters answer 0 whatever the bytes are.
    for (u32 k = 0; k < 5; ++k) std::memset(ram(sr::kKindBytes[k]), 0x7F, 0x88);
  }
  wr16(kR + sr::kRunIndex, static_cast<u16>(e.run_index));
  wr32(kP + 0x04, e.flags04);
  wr32(kP + 0x24, e.flags24);
  wr32(kSuspendA, e.suspend_a);
  wr32(kSuspendB, e.suspend_b);
  // Answers are sign-extended from 32 to 64 bits, as this CPU holds words in its registers. The
  // update passes a guard's answer on in v0, where the tests compare the whole register.
  answer(kGuardA, sx(e.guard_a));
  answer(kGuardB, sx(e.guard_b));
  answer(kGuardC, sx(e.guard_c));
  answer(kGuardD, sx(e.guard_d));
  answer(kRunning, sx(e.running));
  answer(kRandom, sx(e.random));
}

// The stub calls the model expects: target, a0, a1.
struct Call {
  // The arguments are compared only for kRunning and kGuardA; for other targets the zeros or kR
  // here are not checked.
  u32 target;
  u64 a0, a1;
};

// The transition as described, on the host.
struct Model {
  State s;
  Env e;
  // Grows in call order. Each call is entered before its answer is looked at, so a path that the
  // answer cuts short still lists it.
  std::vector<Call> calls;

  // Goes to value v with a step of 1/(|d| + 1). The order matters: a running count cancels before
  // anything else, the hold is set even if the target stays, and only a changed target restarts
  // the progress.
  void start(i64 v, i32 d, i32 hold) {
    calls.push_back({kRunning, sx(static_cast<u32>(static_cast<i32>(e.run_index))), 0});
    // Only the low four bits count: 0x13 cancels, 0x10 does not. Cancelling clears target and hold
    // but leaves row, code, step and progress, so a step under way goes on adding.
    if (e.running & 0xF) {
      s.target = 0;
      s.hold = 0;
      return;
    }
    // For target 0 the hold argument is ignored and an odd one drawn, from 1 to 0xFF: 0x1234 gives
    // 0x34 | 1 = 0x35. As it can't be 0, the countdown at the end of the same update doesn't wrap.
    if (v == 0) {
      calls.push_back({kRandom, 0, 0});
      s.hold = static_cast<u16>((e.random & 0xFF) | 1);
    } else {
      // A hold of -1 is kept as 0xFFFF, and the same update counts it down to 0xFFFE.
      s.hold = static_cast<u16>(hold);
    }
    // Asking again for the current target only renews the hold. Without this return a flag that
    // stays set would put the progress back to 0 on each update.
    if (v == s.target) return;
    // The absolute value is taken in 64 bits so that the most negative d doesn't overflow. Both 5
    // and -5 give 6, and 0 gives 1, so the division below has no zero divisor.
    const i32 n = static_cast<i32>(static_cast<u32>(std::abs(static_cast<i64>(d))) + 1u);
    // The row keeps the low 32 bits of the value, the target only the low 16.
    s.row = static_cast<u32>(v);
    s.progress = 0;
    s.target = static_cast<i16>(v);
    s.code = 0;
    s.step = hf::bits(1.0f / static_cast<float>(n));
  }
  // The byte is signed, so 0xFE reads as -2. A kind past the table gives 0, which makes the start
  // that follows a return to target 0.
  i64 getter(i8 b) const { return e.kind <= sr::kLastKind ? b : 0; }

  // Returns what the routine leaves in v0: the value of the guard that stopped it, or the hold
  // after counting down. A stopped update changes no field, not even the hold.
  u64 update() {
    calls.push_back({kGuardA, kR, 0});
    if (e.guard_a) return sx(e.guard_a);
    if (e.suspend_a) return sx(e.suspend_a);
    if (e.suspend_b) return sx(e.suspend_b);
    calls.push_back({kGuardB, kR, 0});
    if (e.guard_b) return sx(e.guard_b);
    calls.push_back({kGuardC, kR, 0});
    // Guard C doesn't suspend by itself; a non-zero answer only brings in guard D, whose answer
    // decides.
    if (e.guard_c) {
      calls.push_back({kGuardD, kR, 0});
      if (e.guard_d) return sx(e.guard_d);
    }
    // Flag 0x800 comes first: while it is set, bit 2 of flags04 starts nothing. Bit 22 blocks only
    // the start by bit 2.
    if (e.flags24 & 0x800) {
      start(getter(e.transition), 4, -1);
    } else if ((e.flags04 & 4) && !(e.flags24 & (1u << 22))) {
      start(getter(e.alternate), 8, -1);
    }
    // Ends a target whose flag has gone. The test sees a target set just above, so with 0x800 set,
    // bit 2 clear and both getters answering 5, the first arm fails on the flag, the second
    // matches, and the new target is ended in the same update.
    if (s.target != 0) {
      if (static_cast<i16>(getter(e.transition)) == s.target && !(e.flags24 & 0x800)) {
        start(0, 1, 0);
      } else if (static_cast<i16>(getter(e.alternate)) == s.target && !(e.flags04 & 4)) {
        start(0, 1, 0);
      }
    }
    // The hold is read again here because the starts above may have changed it. A cancelled start
    // leaves hold and target 0, so the choice is then tried in the same update, with another
    // running test.
    if (static_cast<i16>(s.hold) == 0) {
      if (s.target == 0) {
        // A choice of 9 gets hold 3 and step 1/2, and leaves this update with hold 2 and progress
        // 0.5. A choice of 0 finds the target equal and only draws a new random hold.
        start(getter(e.choice), 1, 3);
      } else if (static_cast<i16>(getter(e.choice)) == s.target) {
        start(0, 1, 0);
      } else {
        start(getter(e.choice), 0x1E, 0x1E);
      }
    }
    // Taken as 32 bits before the subtraction: a hold of 0 stores 0xFFFF but returns -1
    // sign-extended, while a hold of 0xFFFF returns 0xFFFE.
    const u32 h = s.hold;
    s.hold = static_cast<u16>(h - 1);
    // A progress of 1.0 stays readable until the next update that isn't suspended. The step is
    // cleared with it, or the addition below would set it off again.
    if (hf::value(s.progress) >= 1.0f) {
      s.progress = 0;
      s.step = 0;
    }
    // A zero or negative step leaves the progress alone. An overshoot is cut to exactly 1.0, so
    // 0.75 + 0.5 gives 1.0 and not 1.25, and the test above then resets it next time.
    if (hf::value(s.step) > 0.0f) {
      s.progress = hf::sum(s.progress, s.step);
      if (hf::value(s.progress) > 1.0f) s.progress = kOne;
    }
    return sx(h - 1);
  }
};

// Real: units 0x360000 and 0x364000; the rest the callees' recording stubs.
class Transitions : public Fixture<0x360000, 0x364000, 0x3A8000, 0x3AC000, 0x3D0000, 0x3E8000, 0x40C000> {};

// Runs one update from the given fields and surroundings. The environment goes in before the state
// because it lays out the record that the fields are part of.
harness::Outcome run_update(const State& st, const Env& e) {
  return run_marked(
      kUpdate,
      [st, e](EeContext& c) {
        place_env(e);
        place_state(st);
        c.gpr[a0].lo = kR;
      },
      kTransitionWrites, {{ram(kR + 0xB060), 0x40}});
}

void expect_calls(const harness::Outcome& o, const std::vector<Call>& want) {
  // The loop indexes both lists, so the sizes must agree first. A failed assertion leaves only
  // this helper; the calling test goes on.
  ASSERT_EQ(o.calls.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(o.calls[i].target, want[i].target) << i;
    if (want[i].target == kRunning) {
      EXPECT_EQ(o.calls[i].a[0], want[i].a0) << i;
      EXPECT_EQ(o.calls[i].a[1], want[i].a1) << i;
    } else if (want[i].target == kGuardA) {
      EXPECT_EQ(o.calls[i].a[0], want[i].a0) << i;
    }
  }
}

// ---- slot_transition_clear -----------------------------------------------------------------------

TEST_F(Transitions, ClearZeroesTargetHoldAndWordsAndKeepsTheProgress) {
  // Each field is non-zero, so one cleared or kept by mistake shows up. The row is -7 as a word,
  // matching the target.
  const State busy{.target = -7, .hold = 0x1234, .row = 0xFFFFFFF9u, .code = 51, .step = 0x3E000000u,
                   .progress = 0x3F000000u};
  const harness::Outcome o = run_marked(
      kClear,
      [&](EeContext& c) {
        place_record();
        place_state(busy);
        c.gpr[a0].lo = kR;
      },
      kTransitionWrites);
  // The members not named default to 0, so this demands target, hold, row and code cleared, with
  // step and progress kept.
  EXPECT_EQ(read_state(), (State{.step = busy.step, .progress = busy.progress})) << show(read_state());
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x8000u);
  // The routine leaves its base moved up by 0x8000, as a load or store on this CPU reaches at most
  // 0x7FFF above its base register.
  EXPECT_EQ(o.ctx.gpr[a0].lo, kR + 0x8000u);
  // One store for each of the four cleared fields.
  EXPECT_EQ(o.stores.size(), 4u);
  EXPECT_EQ(o.cycles, 7u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, gp, sp, ra}));
}

// ---- slot_transition_start -----------------------------------------------------------------------

// Charges: 13 to the call, 4 to the running test, then the cancel 2 + 7,
// or 2 for the target test; the random draw 5 + 5; the hold store and
// equal test 4; a restart 14; the epilogue 7.
TEST_F(Transitions, StartSetsTargetHoldAndStep) {
  const State busy{.target = 5, .hold = 9, .row = 5, .code = 51, .step = 0x3E800000u, .progress = 0x3F000000u};
  const struct {
    const char* what;
    State before;
    u64 target;
    i32 d, hold;
    u32 running, random;
    State after;
    u64 cycles;
  } cases[] = {
      {"a running count cancels", busy, 7, 3, 2, 0x13, 0, {.row = 5, .code = 51, .step = 0x3E800000u, .progress = 0x3F000000u},
       26},
      {"the same target changes only the hold", busy, 5, 3, 0x44, 0x10, 0, {5, 0x44, 5, 51, 0x3E800000u, 0x3F000000u}, 30},
      {"a new target restarts with 1/(|d| + 1)", busy, 7, 5, 2, 0, 0, {7, 2, 7, 0, hf::bits(1.0f / 6), 0}, 44},
      {"a negative duration gives the same step", busy, 7, -5, 2, 0, 0, {7, 2, 7, 0, hf::bits(1.0f / 6), 0}, 44},
      {"duration 0 steps by 1.0", {}, sx(0xFFFFFFFDu), 0, 0x1E, 0, 0, {-3, 0x1E, 0xFFFFFFFDu, 0, kOne, 0}, 44},
      {"target 0 takes an odd random hold and ends", busy, 0, 1, 0, 0, 0x1234, {0, 0x35, 0, 0, 0x3F000000u, 0}, 54},
      {"the largest random hold", busy, 0, 1, 0, 0, 0xFE, {0, 0xFF, 0, 0, 0x3F000000u, 0}, 54},
      {"the smallest random hold", busy, 0, 1, 0, 0, 0x100, {0, 1, 0, 0, 0x3F000000u, 0}, 54},
      {"target 0 when idle changes only the hold", {}, 0, 1, 0, 0, 0x81, {.hold = 0x81}, 40},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run_marked(
        kStart,
        [&](EeContext& c) {
          place_record();
          place_state(k.before);
          // A negative run index, to show that the halfword is sign-extended on its way to the
          // running test.
          wr16(kR + sr::kRunIndex, 0xFFF0);
          answer(kRunning, k.running);
          answer(kRandom, k.random);
          c.gpr[a0].lo = kR;
          c.gpr[a1].lo = k.target;
          c.gpr[a2].lo = sx(static_cast<u32>(k.d));
          c.gpr[a3].lo = sx(static_cast<u32>(k.hold));
        },
        kTransitionWrites);
    EXPECT_EQ(read_state(), k.after) << show(read_state());
    ASSERT_GE(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kRunning);
    EXPECT_EQ(o.calls[0].a[0], sx(0xFFFFFFF0u));  // the signed halfword at +0x20
    EXPECT_EQ(o.calls[0].a[1], 0u);
    // The random routine is called only for target 0, and only when the running test hasn't
    // cancelled.
    EXPECT_EQ(o.calls.size(), k.target == 0 && !(k.running & 0xF) ? 2u : 1u);
    // By the charges above, a cancel costs 13 + 4 + 2 + 7 = 26, the same target 13 + 4 + 2 + 4 + 7
    // = 30, a restart 14 more, 44, and a random draw another 10, 54.
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, gp, sp, ra}));
  }
}

// ---- slot_transition_update ----------------------------------------------------------------------

TEST_F(Transitions, EachGuardSuspendsTheUpdateWithItsValue) {
  // Hold, step and progress are all non-zero, so an update that got past its guard would change
  // them and be noticed.
  const State busy{.target = 5, .hold = 2, .row = 5, .step = 0x3E800000u, .progress = 0x3E800000u};
  const struct {
    const char* what;
    Env e;
    u64 v0;
    u32 calls;
    u64 cycles;
  } cases[] = {
      {"0x3AF358", {.guard_a = 5}, 5, 1, 13},
      {"gp-0x7210", {.suspend_a = 7, .suspend_b = 8}, 7, 1, 16},
      {"gp-0x720C", {.suspend_b = 0xFFFFFFFFu}, sx(0xFFFFFFFFu), 1, 19},
      {"0x3A9698", {.guard_b = 9}, 9, 2, 23},
      {"0x3E94D0 after 0x3A9520", {.guard_c = 1, .guard_d = 3}, 3, 4, 31},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run_update(busy, k.e);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(read_state(), busy) << show(read_state());
    // Stores may fall only in the 0x30 bytes below the stack pointer, so not even a field
    // rewritten with its old value passes.
    for (const harness::Span& st : o.stores) EXPECT_TRUE(st.addr < kSp && st.addr >= kSp - 0x30) << std::hex << st.addr;
    EXPECT_EQ(o.stores.size(), 3u);  // the frame only
    EXPECT_EQ(o.calls.size(), k.calls);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// No flags, target 0 and a hold left: the guards, the flag and target
// tests and the progress step with no step: 22 + 38 cycles.
TEST_F(Transitions, AnUpdateWithNothingToStartCountsTheHoldDown) {
  const harness::Outcome o = run_update({.hold = 3}, {.guard_c = 0});
  EXPECT_EQ(read_state(), (State{.hold = 2}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 2u);
  EXPECT_EQ(o.cycles, 60u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, gp, sp, ra}));
}

// The edge cases one update each, against the model and the stated results.
TEST_F(Transitions, UpdateCases) {
  const struct {
    const char* what;
    State before;
    Env e;
    State after;
  } cases[] = {
      {"flag 0x800 starts the getter's value over 4 updates", {.hold = 5},
       {.flags24 = 0x800, .transition = 12, .alternate = 3}, {12, 0xFFFE, 12, 0, hf::bits(0.2f), hf::bits(0.2f)}},
      {"flag bit 2 starts the other value over 8", {.hold = 5}, {.flags04 = 4, .alternate = -2},
       {-2, 0xFFFE, 0xFFFFFFFEu, 0, hf::bits(1.0f / 9), hf::bits(1.0f / 9)}},
      {"bit 22 blocks the start by bit 2", {.hold = 5}, {.flags04 = 4, .flags24 = 1u << 22, .alternate = -2},
       {.hold = 4}},
      {"the value meeting the target ends it", {.target = 6, .hold = 5, .row = 6, .step = 0x3E000000u, .progress = 0x3E000000u},
       {.transition = 6, .random = 0x42}, {0, 0x42, 0, 0, 0x3F000000u, 0x3F000000u}},
      {"the other value meeting it with bit 2 clear ends it", {.target = 6, .hold = 5, .row = 6, .step = 0x3E000000u},
       {.alternate = 6, .random = 0x10}, {0, 0x10, 0, 0, 0x3F000000u, 0x3F000000u}},
      {"hold 0 and target 0 choose a value with hold 3", {}, {.choice = 9}, {9, 2, 9, 0, 0x3F000000u, 0x3F000000u}},
      {"hold 0 and the choice equal to the target end it", {.target = 9, .row = 9, .step = 0x3E000000u},
       {.choice = 9, .random = 0x07}, {0, 6, 0, 0, 0x3F000000u, 0x3F000000u}},
      {"hold 0 and another choice go there over 0x1E", {.target = 9, .row = 9},
       {.choice = 4}, {4, 0x1D, 4, 0, hf::bits(1.0f / 31), hf::bits(1.0f / 31)}},
      {"a cancelled start at hold 0 leaves 0xFFFF", {.target = 9, .row = 9, .step = 0x3E000000u, .progress = 0x3E000000u},
       {.choice = 4, .running = 1}, {0, 0xFFFF, 9, 0, 0x3E000000u, 0x3E800000u}},
      {"progress at 1.0 resets step and progress", {.target = 3, .hold = 4, .step = 0x3E000000u, .progress = kOne},
       {}, {3, 3, 0, 0, 0, 0}},
      {"an overshoot clamps to exactly 1.0", {.target = 3, .hold = 4, .step = 0x3F000000u, .progress = 0x3F400000u},
       {}, {3, 3, 0, 0, 0x3F000000u, kOne}},
      {"a negative step leaves the progress", {.target = 3, .hold = 4, .step = 0xBF000000u, .progress = 0x3F000000u},
       {}, {3, 3, 0, 0, 0xBF000000u, 0x3F000000u}},
      {"a kind beyond the table reads 0", {.hold = 5}, {.flags24 = 0x800, .kind = 0x86, .random = 0x22},
       {0, 0x22, 0, 0, 0, 0}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The model is held to the stated result before the routine is, since the random sequences
    // below have only the model to go by.
    Model m{k.before, k.e, {}};
    const u64 v = m.update();
    EXPECT_EQ(m.s, k.after) << "model: " << show(m.s);
    const harness::Outcome o = run_update(k.before, k.e);
    EXPECT_EQ(read_state(), k.after) << show(read_state());
    EXPECT_EQ(o.ctx.gpr[v0].lo, v);
    expect_calls(o, m.calls);
  }
}

// Runs of updates with the flags, kind bytes, guards and the stubs' answers
// drawn anew each time, the fields now and then overwritten as other code
// would: the record, v0 and the calls follow the model.
TEST_F(Transitions, SequencesOfUpdatesFollowTheModel) {
  // A fixed seed gives the same draws in each run, so a failure can be repeated from the run and
  // update numbers in its trace.
  std::mt19937 rng(0x362C28);
  // Few values, 0 among them, so that the getters often agree with each other and with the current
  // target, which the ending tests need.
  const i8 values[] = {0, 2, 5, -3};
  // Progress values stay at or above 0: the console's sum of operands of
  // opposite signs is not the host's rounded toward zero.
  const u32 progress[] = {0, 0x3F666666u, kOne, 0x3FC00000u, 0x3E800000u, 0x3DCCCCCDu};
  const u32 steps[] = {0, 0x3F666666u, kOne, 0x3E4CCCCDu, 0xBF000000u, 0x3E800000u};
  for (u32 run = 0; run < 12; ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    State s{};
    // The last run uses a kind past the table, for which the getters answer 0; the others each
    // take a kind of their own.
    const u32 kind = run == 11 ? 0x90 : kKind + run;
    for (u32 step = 0; step < 40; ++step) {
      SCOPED_TRACE(testing::Message() << "update " << step);
      Env e{.kind = kind};
      const u32 r = rng();
      // The added 1 keeps the answer non-zero, since a 0 would let the update through.
      if (r % 10 == 0) e.guard_a = 1 + r % 3;
      if (r % 13 == 0) e.suspend_a = 2;
      if (r % 17 == 0) e.suspend_b = 3;
      if (r % 11 == 0) e.guard_b = 4;
      e.guard_c = (r >> 8) % 4 == 0;
      e.guard_d = (r >> 10) % 3 == 0 ? 6 : 0;
      e.flags24 = ((r >> 12) % 4 == 0 ? 0x800 : 0) | ((r >> 14) % 2 ? 1u << 22 : 0);
      e.flags04 = (r >> 15) % 2 ? 4 : 0;
      e.transition = values[(r >> 16) % 4];
      e.alternate = values[(r >> 18) % 4];
      e.choice = values[(r >> 20) % 4];
      // 0x21 cancels by its low bit; 0x30 is non-zero too but has its low four bits clear, so it
      // must not cancel.
      e.running = (r >> 22) % 6 == 0 ? 0x21 : 0x30;
      e.random = rng();
      e.run_index = static_cast<i16>(rng());
      const u32 o2 = rng();
      // Puts the hold at 0 in about a third of the updates. A hold started at 0xFFFF would
      // otherwise outlast the 40 updates and keep the choice from being reached.
      if (o2 % 3 == 0) s.hold = static_cast<u16>(o2 % 3);
      if (o2 % 7 == 0) s.progress = progress[(o2 >> 4) % 6];
      if (o2 % 9 == 0) s.step = steps[(o2 >> 8) % 6];
      Model m{s, e, {}};
      const u64 v = m.update();
      const harness::Outcome o = run_update(s, e);
      ASSERT_EQ(read_state(), m.s) << show(read_state()) << " / model " << show(m.s) << " / before " << show(s)
                                    << " kind " << e.kind << " t " << int(e.transition) << " a " << int(e.alternate)
                                    << " c " << int(e.choice) << " f " << e.flags04 << "," << e.flags24 << " run "
                                    << e.running;
      EXPECT_EQ(o.ctx.gpr[v0].lo, v);
      expect_calls(o, m.calls);
      // The next update starts from the model's fields, which the assertion above has shown equal
      // to the routine's.
      s = m.s;
    }
  }
}

// ---- entries -----------------------------------------------------------------------------------

TEST_F(Transitions, EveryEntryStartsAtItsOwnLabel) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kClear, kEnd}});
  // Pins the number of entries found, so that one dropping out of the range fails here and isn't
  // just left out of the sweep.
  ASSERT_EQ(mine.size() - 1, 22u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place_env({.choice = 2});
                         place_state({.target = 2, .hold = 1});
                         // The frames a resumed return finds return to 0x1000.
                         for (const u32 off : {0x20u, 0x40u}) wr64(kSp + off, 0x1000);
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         // An entry in mid-routine finds no earlier instruction to set its
                         // registers, so those holding the record, the record plus 0x8000 and the
                         // 0x8000 itself are filled beforehand.
                         c.gpr[a0].lo = kR;
                         c.gpr[s0].lo = kR;
                         c.gpr[s1].lo = kR + 0x8000;
                         c.gpr[v0].lo = 0x8000;
                         c.gpr[v1].lo = kR + 0x8000;
                       },
                   .max_dispatches = 200,
                   .writes = kTransitionWrites,
                   .frame = 0x50};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
