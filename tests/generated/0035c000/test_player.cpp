// The one-cue player and the handle probe of unit 0x35C000 (with the harness
// probes); every other unit is a recording stub, scripted where a case needs
// an answer: the start 0x397E78 answers a handle, the poll 0x398318 a
// status, the probe's 0x403360 a handle. The cue_table at 0x4FBF50 is a
// fixture.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/common/tables_run.h"

namespace {

using namespace unit_test;
using u13_tables::kGp;
using u13_tables::kSp;
using L = kit::UnitInfo<0x35C000>;

constexpr u32 kReset = 0x35D078, kStop = 0x35D090, kStart = 0x35D0C8, kPoll = 0x35D120, kProbe = 0x35D3C0;
constexpr u32 kCueStart = 0x397E78, kRelease = 0x397FB0, kCuePoll = 0x398318, kExit = 0x40C078;
constexpr u32 kGetHandle = 0x403360, kFreeHandle = 0x4034B8;
// The handle and the state are neighbouring words, the handle 4 bytes lower, so the one span
// {kHandle, 8} permits stores to both.
constexpr u32 kState = kGp - 0x65B4, kHandle = kGp - 0x65B8, kCueTable = 0x4FBF50;

// A call the routine is expected to make. a0 is compared for each call, a1 only for the cue start
// and the handle getter; elsewhere the tables write 0 for it.
struct Call {
  u32 target;
  u64 a0, a1;
};

// One run: the words and arguments before it, then the result, the words after it, the calls in
// order and the cycles. The tables fill it by position, so a new field or a changed order touches
// every row.
struct Case {
  const char* what;
  u32 start;
  u64 a0, a1;
  i32 state, handle;    // before
  u64 answer;           // the scripted answer of the case's callee
  u64 v0;
  i32 state_after, handle_after;
  std::vector<Call> calls;
  u64 cycles;
};

class Player : public testing::Test {
 protected:
  void SetUp() override {
    use_units<0x35C000, 0x394000, 0x398000, 0x400000, 0x40C000>();
    harness::reset_run();
  }
};

// Runs one case on its own: it writes the state and the handle itself, so nothing carries over
// from the case before.
void check(const Case& k) {
  SCOPED_TRACE(k.what);
  harness::reset_run();
  // All three answering stubs get the same answer. One field is enough because no case reaches
  // more than one of them.
  for (const u32 t : {kCueStart, kCuePoll, kGetHandle}) harness::script(t, {.v0 = k.answer, .f0 = 0, .writes = {}});
  const harness::Outcome o = u13_tables::run_marked(
      k.start,
      [&k](EeContext& c) {
        // The cues are 16-bit entries with the top bit set, to show that they are loaded signed:
        // cue 3 is 0x8103 and must arrive as 0xFFFF8103, sign-extended.
        for (u32 i = 0; i < 8; ++i) wr16(kCueTable + 2 * i, static_cast<u16>(0x8100 + i));  // negative cues
        wr32(kState, static_cast<u32>(k.state));
        wr32(kHandle, static_cast<u32>(k.handle));
        c.gpr[a0].lo = k.a0;
        c.gpr[a1].lo = k.a1;
      },
      {{kHandle, 8}});
  EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
  EXPECT_EQ(static_cast<i32>(rd32(kState)), k.state_after);
  EXPECT_EQ(static_cast<i32>(rd32(kHandle)), k.handle_after);
  // An assertion, because the loop below indexes both lists by the expected count and would read
  // past the recorded calls if there were fewer.
  ASSERT_EQ(o.calls.size(), k.calls.size());
  for (std::size_t i = 0; i < k.calls.size(); ++i) {
    EXPECT_EQ(o.calls[i].target, k.calls[i].target) << i;
    EXPECT_EQ(o.calls[i].a[0], k.calls[i].a0) << i;
    if (k.calls[i].target == kCueStart || k.calls[i].target == kGetHandle) {
      EXPECT_EQ(o.calls[i].a[1], k.calls[i].a1) << i;
    }
    if (k.calls[i].target == kCueStart) {
      EXPECT_EQ(o.calls[i].a[2], 0u);
      EXPECT_EQ(o.calls[i].a[3], 0u);
    }
  }
  EXPECT_EQ(o.cycles, k.cycles);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
}

TEST_F(Player, ResetStopAndStart) {
  const u64 x = 0x3450;
  // Reset leaves state 2 and handle -1, stop leaves state 1 and handle -1, start leaves state 3
  // and the handle it was answered. Stop releases any handle from 0 up, at 2 cycles more. A start
  // from a state other than 2 calls the exit routine first; as the stub returns with a0 = 1, cue 1
  // is then looked up and not the cue asked for.
  const Case cases[] = {
      {"reset", kReset, 0, 0, 4, 77, 0, 2, 2, -1, {}, 5},
      {"stop with a handle", kStop, 0, 0, 3, 9, 0, 1, 1, -1, {{kRelease, 9, 0}}, 13},
      {"stop without one: nothing released", kStop, 0, 0, 4, -1, 0, 1, 1, -1, {}, 11},
      {"stop with a negative handle", kStop, 0, 0, 3, INT32_MIN, 0, 1, 1, -1, {}, 11},
      {"stop with handle 0", kStop, 0, 0, 3, 0, 0, 1, 1, -1, {{kRelease, 0, 0}}, 13},
      {"start from 2", kStart, 3, x, 2, -1, 12, 1, 3, 12, {{kCueStart, sx(0xFFFF8103u), x}}, 20},
      {"start: a failed start keeps -1", kStart, 0, x, 2, 5, sx(0xFFFFFFFFu), 1, 3, -1,
       {{kCueStart, sx(0xFFFF8100u), x}}, 20},
      // The guest's Exit ends the run; its stub returns here, with a0 = 1 left for the table.
      {"start from 3: the program ends", kStart, 3, x, 3, 8, 12, 1, 3, 12,
       {{kExit, 1, 0}, {kCueStart, sx(0xFFFF8101u), x}}, 22},
      {"start from 1", kStart, 0, x, 1, 8, 12, 1, 3, 12, {{kExit, 1, 0}, {kCueStart, sx(0xFFFF8101u), x}}, 22},
  };
  for (const Case& k : cases) check(k);
}

TEST_F(Player, PollByFlagAndState) {
  // Any nonzero flag releases the handle in state 3 if it is not negative, and gives 1 with both
  // words unchanged. With the flag clear, state 3 asks for the status: above 0 gives 0 and goes
  // on, 0 or less releases the handle, moves to state 4 and gives 1. State 2 gives 0, the other
  // states tried give 1.
  const Case cases[] = {
      // release flag set: the running cue's handle given back, nothing else changes
      {"release, running", kPoll, 1, 0, 3, 6, 0, 1, 3, 6, {{kRelease, 6, 0}}, 17},
      {"release, running without a handle", kPoll, 1, 0, 3, -1, 0, 1, 3, -1, {}, 13},
      {"release, state 2", kPoll, 1, 0, 2, 6, 0, 1, 2, 6, {}, 11},
      {"release, state 4", kPoll, sx(0x80000000u), 0, 4, 6, 0, 1, 4, 6, {}, 11},
      // flag clear: by the state
      {"state 3, still running", kPoll, 0, 0, 3, 6, 1, 0, 3, 6, {{kCuePoll, 0, 0}}, 15},
      {"state 3, running a large status", kPoll, 0, 0, 3, 6, 0x7FFFFFFF, 0, 3, 6, {{kCuePoll, 0, 0}}, 15},
      {"state 3, ended", kPoll, 0, 0, 3, 6, 0, 1, 4, 6, {{kCuePoll, 0, 0}, {kRelease, 6, 0}}, 22},
      {"state 3, a negative status ends it", kPoll, 0, 0, 3, 6, sx(0xFFFFFFFFu), 1, 4, 6,
       {{kCuePoll, 0, 0}, {kRelease, 6, 0}}, 22},
      {"state 4", kPoll, 0, 0, 4, 6, 0, 1, 4, 6, {}, 13},
      {"state 2", kPoll, 0, 0, 2, 6, 0, 0, 2, 6, {}, 17},
      {"state 1", kPoll, 0, 0, 1, 6, 0, 1, 1, 6, {}, 15},
      {"state -5", kPoll, 0, 0, -5, 6, 0, 1, -5, 6, {}, 15},
  };
  for (const Case& k : cases) check(k);
}

TEST_F(Player, TheLifecycle) {
  // reset -> start -> poll (running, then ended) -> start again needs a reset
  check({"reset", kReset, 0, 0, 1, 5, 0, 2, 2, -1, {}, 5});
  // Each row's words before the run repeat the words after the row above, which is what joins the
  // separate runs into one sequence. A changed row must be matched in the next.
  check({"start", kStart, 2, 0x10, 2, -1, 33, 1, 3, 33, {{kCueStart, sx(0xFFFF8102u), 0x10}}, 20});
  check({"poll, running", kPoll, 0, 0, 3, 33, 2, 0, 3, 33, {{kCuePoll, 0, 0}}, 15});
  check({"poll, ended", kPoll, 0, 0, 3, 33, 0, 1, 4, 33, {{kCuePoll, 0, 0}, {kRelease, 33, 0}}, 22});
  // Stop goes by the handle alone. The poll that ended the cue left 33 in its word, so the release
  // is expected a second time, in state 4.
  check({"stop releases the same handle number again", kStop, 0, 0, 4, 33, 0, 1, 1, -1, {{kRelease, 33, 0}}, 13});
}

TEST_F(Player, HandleProbe) {
  // The result is 1 for a handle of 0 or more, which is given back at once, and 0 for a negative
  // answer, which is not released. The state and handle words play no part and stay 0.
  const Case cases[] = {
      {"a handle", kProbe, 0x2000, 0, 0, 0, 4, 1, 0, 0, {{kGetHandle, 0x2000, 1}, {kFreeHandle, 4, 0}}, 15},
      {"handle 0", kProbe, 0x2000, 0, 0, 0, 0, 1, 0, 0, {{kGetHandle, 0x2000, 1}, {kFreeHandle, 0, 0}}, 15},
      {"a failure: nothing released", kProbe, 0x2000, 0, 0, 0, sx(0xFFFFFFFEu), 0, 0, 0, {{kGetHandle, 0x2000, 1}}, 13},
  };
  for (const Case& k : cases) check(k);
}

TEST_F(Player, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  // Two separate ranges, the player's routines and the probe; entries between them are left out.
  // The count of 13 makes a change in the unit's entries show up here.
  const std::vector<u32> mine = harness::entries_in<L>({{kReset, 0x35D1C8}, {kProbe, 0x35D408}});
  ASSERT_EQ(mine.size() - 1, 13u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         for (const u32 off : {0x0u, 0x10u}) wr64(kSp + off, 0x1000);  // ra in either frame
                         c.gpr[a0].lo = 1;
                       },
                   .writes = {{kHandle, 8}},
                   .frame = 0x20};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
