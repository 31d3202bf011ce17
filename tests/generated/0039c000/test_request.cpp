// The movie request interface of unit 0x39C000 (with the harness probes):
// no request, a request, the playback when one is pending (the whole
// playback runs, its stream never ready), the early-end flag, the yield
// 0x39CDB0 and the loop's helper 0x39CDB8. The other units (the
// command-stream routines of unit 0x398000, the system calls of unit
// 0x400000, the command call 0x404BB8, ...) are recording stubs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x39C000>;

constexpr u32 kSp = 0x1F0000, kGp = 0x300000;
constexpr u32 kNone = 0x39C7B8, kRequest = 0x39C7D8, kPlay = 0x39C838, kEarly = 0x39C868, kYield = 0x39CDB0,
              kHelper = 0x39CDB8;
constexpr u32 kState = kGp - 0x6430, kIndex = kGp - 0x642E, kEarlyEnd = kGp - 0x642C, kError = kGp - 0x642A;
constexpr u32 kAppend = 0x39A140, kSend = 0x39A028, kRotate = 0x400090, kCommand = 0x404BB8, kPrologue = 0x3B89F8,
              kAfter = 0x3992D8;

// What a playback may write besides the request words: the work-area words,
// the frame queue and the playback record, the display's words, its packet
// buffer (uncached) and the GIF channel.
const harness::Spans kPlaybackWrites = {{kGp - 0x6464, 0x28}, {0x436550, 0x200}, {kGp - 0x6EF8, 0x14},
                                        {0x208BF000, 0x400}, {0x1000A000, 0x40}};

class Request
    : public UnitTest<0x39C000, 0x398000, 0x35C000, 0x374000, 0x3B8000, 0x3F4000, 0x400000, 0x404000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  static harness::Setup setup(std::function<void(EeContext&)> more) {
    return {.init = from_marked(kSp, kGp,
                                [more](EeContext& c) {
                                  // The display set-up reads its offsets from its frame, which
                                  // the stubbed offsets routine leaves as the stack was.
                                  std::memset(ram(kSp - 0x1000), 0, 0x1000);
                                  for (u32 a = kState; a < kState + 8; a += 2) wr16(a, 0x7777);
                                  for (u32 a = 0x436584; a < 0x436594; a += 4) wr32(a, 0x7777);
                                  more(c);
                                }),
            .memory = {{ram(kState), 8}, {ram(0x436584), 0x10}},
            .writes = {{kState, 8}, {0x436584, 0x10}}};
  }
};

TEST_F(Request, NoRequestPending) {
  const harness::Outcome o = harness::checked_run(kNone, setup([](EeContext&) {}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd16(kState), 1u);
  EXPECT_EQ(rd16(kIndex), 0xFFFFu);
  EXPECT_EQ(rd16(kEarlyEnd), 0u);
  EXPECT_EQ(rd16(kError), 0x7777u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, sp, gp, ra}));
}

// The index is kept only below 3 (unsigned, the whole register); the
// command byte is sent first, then the stores in their order.
TEST_F(Request, ARequestPostsTheIndexAndClearsTheCounters) {
  const struct {
    u64 a0;
    u16 index;
  } cases[] = {{0, 0}, {2, 2}, {3, 0}, {0xFFFF, 0}, {0x100000001ull, 0}, {~0ull, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.a0);
    const harness::Outcome o = harness::checked_run(kRequest, setup([&k](EeContext& c) { c.gpr[a0].lo = k.a0; }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x436568u);
    EXPECT_EQ(rd16(kState), 2u);
    EXPECT_EQ(rd16(kIndex), k.index);
    EXPECT_EQ(rd16(kEarlyEnd), 0u);
    EXPECT_EQ(rd16(kError), 0u);
    for (u32 a = 0x436584; a < 0x436594; a += 4) EXPECT_EQ(rd32(a), 0u) << std::hex << a;
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kAppend, kSend}));
    std::vector<u32> order;
    for (const auto& s : o.stores)
      if (s.addr < kSp - 0x100 || s.addr >= kSp) order.push_back(s.addr);  // not the frame
    EXPECT_EQ(order, (std::vector<u32>{kState, 0x436584, 0x436588, 0x43658C, kIndex, 0x436590, kEarlyEnd, kError}));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, gp, ra}));
  }
}

TEST_F(Request, ThePlaybackRunsUnlessNoneIsPending) {
  const harness::Outcome o = harness::checked_run(kPlay, setup([](EeContext&) { wr16(kState, 1); }));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.cycles, 5u + 4u);  // to the BEQ and its slot, the return
  // Any other state plays: the command call's status 1 never says ready, so
  // the movie is skipped with the early-end flag; the close answers 1 at once.
  for (const u16 state : {2, 0, 0xFFFF}) {
    SCOPED_TRACE(state);
    harness::reset_run();
    harness::script(kCommand, {.v0 = 1, .writes = {}});
    harness::Setup s = setup([state](EeContext&) {
      wr16(kState, state);
      wr16(kIndex, 0);
    });
    s.writes = s.writes + kPlaybackWrites;
    const harness::Outcome p = harness::checked_run(kPlay, s);
    EXPECT_EQ(p.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(rd16(kState), 1u);  // none pending after it
    EXPECT_EQ(rd16(kEarlyEnd), 1u);
    EXPECT_EQ(rd32(0x436594), 1u);
    ASSERT_FALSE(p.calls.empty());
    EXPECT_EQ(p.calls.front().target, kPrologue);  // the playback's first call
    EXPECT_EQ(p.calls.back().target, kAfter);      // and its last
    EXPECT_TRUE(harness::registers_kept(p.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, at,
                                                 sp, gp, ra}));
  }
}

TEST_F(Request, TheEarlyEndFlagIsSignExtended) {
  for (const u16 flag : {0, 1, 0x8001}) {
    const harness::Outcome o = harness::checked_run(kEarly, setup([flag](EeContext&) { wr16(kEarlyEnd, flag); }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(static_cast<i64>(static_cast<i16>(flag))));
  }
  EXPECT_EQ(harness::checked_run(kHelper, setup([](EeContext&) {})).ctx.gpr[v0].lo, 1u);
}

// The yield is a jump into RotateThreadReadyQueue at priority 0: its v0 is
// what the system call leaves, and it returns straight to the caller.
TEST_F(Request, TheYieldRotatesTheReadyQueueAtPriorityZero) {
  for (const u64 answer : {u64{0}, u64{0x55}, ~u64{0}}) {
    SCOPED_TRACE(answer);
    harness::reset_run();
    harness::script(kRotate, {.v0 = answer, .writes = {}});
    const harness::Outcome o = harness::checked_run(kYield, setup([](EeContext& c) { c.gpr[a0].lo = 7; }));
    ASSERT_EQ(call_targets(o), std::vector<u32>{kRotate});
    EXPECT_EQ(o.calls[0].a[0], 0u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, answer);
    EXPECT_EQ(o.cycles, 2u);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, sp, gp, ra}));
  }
}

TEST_F(Request, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::script(kCommand, {.v0 = 1, .writes = {}});  // the playback from 0x39C838 skips its movie
  harness::Setup s = setup([](EeContext& c) { c.gpr[a0].lo = 1; });
  s.writes = s.writes + kPlaybackWrites;
  s.max_dispatches = 100000;
  s.frame = 0x20;
  const std::vector<u32> mine = harness::entries_in<L>({{kNone, 0x39C878}, {kYield, 0x39CDC0}});
  EXPECT_EQ(mine.size() - 1, 9u);
  const std::vector<std::string> f = harness::sweep_entries<L>(mine, s);
  for (const auto& x : f) ADD_FAILURE() << x;
}

}  // namespace
