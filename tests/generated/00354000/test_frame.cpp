// The main routine of unit 0x354000, its frame routines and the two byte
// lookups (with the harness probes), on the real timer 0 and COP0 Status;
// units 0x398000 and 0x3F4000 are scripted stand-ins, every other unit a
// recording stub. The byte tables at 0x455D50 and 0x455D68 are game data:
// fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw.h"
#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"

RPC_STUB_SCRIPTED_UNIT(00398000)
RPC_STUB_SCRIPTED_UNIT(003f4000)

namespace {

using namespace unit_test;
using u12_unit::targets;
namespace rs = rpc_stub;
using L = kit::UnitInfo<0x354000>;

constexpr u32 kIndexA = 0x356A20, kIndexB = 0x356A48, kMain = 0x3577E8, kTimerWait = 0x357888;
constexpr u32 kBeginSync = 0x357B70, kPhaseOne = 0x357BD0, kFrameEnd = 0x357BF0;
constexpr u32 kTableA = 0x455D50, kTableB = 0x455D68;
using u12_unit::kGp;
constexpr u32 kSp = 0x1F0000;
constexpr u32 kIndexWord = 0x5F5CB6, kByteA = 0x5F5C00, kByteB = 0x5F5C04, kCount = 0x5F5C08, kLong = 0x5F5C0C;
constexpr u32 kFrames = 0x5F5C18, kFlagC = 0x5F6B0C;
constexpr u32 kStatusEie = 0x10000;

using Frame = u12_unit::StandIns;

// Fixture tables: element i of table A is 0x80 + i, of table B 0xC0 + i; the
// byte before each is 0x7F.
void place_tables() {
  for (u32 i = 0; i < 23; ++i) {
    ram(kTableA)[i] = static_cast<u8>(0x80 + i);
    ram(kTableB)[i] = static_cast<u8>(0xC0 + i);
  }
  ram(kTableA)[-1] = 0x7F;
  ram(kTableB)[-1] = 0x7F;
}

// A stopped timer 0 holding `count`, or one counting at the bus clock from it.
void set_timer(u32 count, bool counting = false) {
  ps2::hw::timer_write(0, ps2::hw::kTimerMode, counting ? ps2::hw::kModeCue : 0);
  ps2::hw::timer_write(0, ps2::hw::kTimerCount, count);
}

// The initialisation's service layer finds its services at once.
void polls_succeed() {
  harness::Script ready;
  ready.v0 = 1;
  harness::script(0x404190, ready);
  harness::script(0x404148, ready);
  harness::script(0x403CC8, harness::Script{});
}

harness::Setup setup(std::function<void(EeContext&)> more, Spans writes = {}, u32 frame = 0) {
  return {.init = from_marked(kSp, u12_unit::kGp,
                              [more](EeContext& c) {
                                rs::clear_log();
                                polls_succeed();
                                place_tables();
                                more(c);
                              }),
          .writes = std::move(writes),
          .frame = frame};
}

// ---- the byte lookups --------------------------------------------------------------------

TEST_F(Frame, IndexBytesReadTheirTableUpToIndexTwentyTwo) {
  const struct {
    i64 index;
    bool read;
  } cases[] = {{0, true}, {5, true}, {22, true}, {23, false}, {1000, false}, {-1, true}};
  for (const bool b : {false, true}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << (b ? "B" : "A") << " index " << k.index);
      const u64 index = static_cast<u64>(k.index);
      const harness::Outcome o =
          harness::checked_run(b ? kIndexB : kIndexA, setup([index](EeContext& c) { c.gpr[a0].lo = index; }));
      const u32 table = b ? kTableB : kTableA;
      const u32 at = table + static_cast<u32>(k.index);
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.read ? u64{ram(at)[0]} : 0u);
      EXPECT_EQ(o.ctx.gpr[v1].lo, k.read ? u64{at} : 0x450000u);
      EXPECT_EQ(o.cycles, k.read ? 10u : 5u);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
    }
  }
}

// ---- frame_begin_sync ------------------------------------------------------------------

TEST_F(Frame, BeginSyncRunsItsCallsWithInterruptsOffAndClearsTheByte) {
  struct Seen {
    u32 status;
    u32 byte_a;
  };
  static std::vector<Seen> seen;
  const harness::Outcome o = harness::checked_run(
      kBeginSync, setup(
                      [](EeContext& c) {
                        seen.clear();
                        c.cop0[12] |= kStatusEie;
                        wr32(kByteA, 0x80000005u);
                        for (u32 t : {0x398FB0u, 0x398CD8u, 0x398CE8u})
                          rs::script(t, [](EeContext& cc, const rs::Call&, unsigned) {
                            seen.push_back({cc.cop0[12], rd32(kByteA)});
                          });
                      },
                      {{kByteA, 4}}));
  const std::vector<u32> want = {0x3432A0, 0x398FB0, 0x35D790, 0x398CD8, 0x398CE8};
  EXPECT_EQ(targets(o.calls), want);
  ASSERT_EQ(o.calls.size(), want.size());
  EXPECT_EQ(o.calls[1].a[0], 0u);
  EXPECT_EQ(o.calls[2].a[0], sx(0x80000005u)) << "the byte as a signed word";
  EXPECT_EQ(o.calls[4].depth, 0u) << "a tail jump";
  // The last run's view (every mode runs the same).
  ASSERT_GE(seen.size(), 3u);
  const Seen* last = &seen[seen.size() - 3];
  EXPECT_EQ(last[0].status & kStatusEie, 0u) << "0x398FB0 with interrupts off";
  EXPECT_EQ(last[1].status & kStatusEie, 0u) << "0x398CD8 with interrupts off";
  EXPECT_EQ(last[1].byte_a, 0u) << "cleared in the call's delay slot";
  EXPECT_EQ(last[2].status & kStatusEie, kStatusEie) << "EI before the wait";
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0x10000u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 24u);
}

TEST_F(Frame, PhaseOneMarksPhaseOneAndTailJumps) {
  const harness::Outcome o = harness::checked_run(kPhaseOne, setup([](EeContext&) {}));
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[0].target, 0x398FB0u);
  EXPECT_EQ(o.calls[0].a[0], 1u);
  EXPECT_EQ(o.calls[1].target, 0x398D20u);
  EXPECT_EQ(o.calls[1].depth, 0u);
  EXPECT_EQ(o.cycles, 8u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, sp, gp, ra}));
}

// ---- frame_timer_wait --------------------------------------------------------------------

const std::vector<u32> kTimerWaitCalls = {0x35DA70, 0x35E370, 0x3970C8, 0x358758, 0x3BAE40, 0x35C370};

TEST_F(Frame, TimerWaitEndsAtACountOf0x724OrMore) {
  const struct {
    u32 count;
    u16 frames, after;
  } cases[] = {{0x724, 0x0041, 0x0042}, {0xFFFF, 0xFFFF, 0x0000}, {0x8000, 7, 8}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "count 0x" << std::hex << k.count);
    const u32 count = k.count;
    const u16 frames = k.frames;
    const harness::Outcome o = harness::checked_run(kTimerWait, setup(
                                                                    [count, frames](EeContext&) {
                                                                      set_timer(count);
                                                                      std::memcpy(ram(kFrames), &frames, 2);
                                                                    },
                                                                    {{kFrames, 2}}));
    EXPECT_EQ(targets(o.calls), kTimerWaitCalls);
    EXPECT_EQ(o.calls.back().depth, 0u);
    EXPECT_EQ(rd16(kFrames), k.after);
    EXPECT_EQ(o.cycles, 26u) << "one read of the timer";
  }
}

// A count below 0x724 keeps it waiting, one budget turn after another; the
// frame is counted once.
TEST_F(Frame, TimerWaitHoldsBelow0x724AcrossBudgetTurns) {
  const harness::Setup s = setup([](EeContext&) { set_timer(0x723); }, {{kFrames, 2}});
  harness::reset_run();
  s.init(ps2::live_context);
  wr16(kFrames, 9);
  EeContext& c = ps2::live_context;
  c.gpr[ra].lo = 0x1000;
  c.pc = kTimerWait;
  harness::Outcome o, rest;
  harness::drive(harness::Mode::forced_leave, 50, o, s.writes);
  EXPECT_FALSE(o.finished);
  EXPECT_EQ(c.pc, 0x3578B1u) << "left at the poll's head";
  EXPECT_EQ(rd16(kFrames), 10u);
  set_timer(0x724);
  harness::drive(harness::Mode::forced_leave, 50, rest, s.writes, 16);
  EXPECT_TRUE(rest.finished);
  EXPECT_EQ(rd16(kFrames), 10u);
}

// A counting timer: the three modes wait the same number of passes.
TEST_F(Frame, TimerWaitOnACountingTimer) {
  const harness::Outcome o =
      harness::checked_run(kTimerWait, setup([](EeContext&) { set_timer(0x600, true); }, {{kFrames, 2}}));
  EXPECT_EQ(targets(o.calls), kTimerWaitCalls);
  EXPECT_GT(o.cycles, 26u);
  EXPECT_EQ((o.cycles - 22) % 4, 0u) << "whole passes of the poll";
  EXPECT_GE(ps2::hw::timer_read(0, ps2::hw::kTimerCount), 0x724u);
}

// ---- frame_end ------------------------------------------------------------------------------

TEST_F(Frame, FrameEndSamplesTheTimerWithASignedTest) {
  const struct {
    u32 count, flag;
  } cases[] = {{0, 0}, {0x246D, 0}, {0x246E, 1}, {0xFFFF, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "count 0x" << std::hex << k.count);
    const u32 count = k.count;
    const harness::Outcome o = harness::checked_run(
        kFrameEnd, setup([count](EeContext&) { set_timer(count); }, {{kCount, 8}}));
    const std::vector<u32> want = {0x374A88, 0x398100, 0x39A028, 0x35F370, 0x35DF38,
                                   0x3F70F8, 0x398FB0, 0x39C838, 0x39C2C0};
    EXPECT_EQ(targets(o.calls), want);
    ASSERT_EQ(o.calls.size(), want.size());
    EXPECT_EQ(o.calls[5].a[0], 0u);
    EXPECT_EQ(o.calls[5].a[1], 0u);
    EXPECT_EQ(o.calls[6].a[0], 2u);
    EXPECT_EQ(o.calls[6].a[1], 0x10000000u);
    EXPECT_EQ(o.calls[7].a[0], 0u);
    EXPECT_EQ(o.calls[8].depth, 0u);
    EXPECT_EQ(rd32(kCount), k.count);
    EXPECT_EQ(rd32(kLong), k.flag);
    EXPECT_EQ(o.cycles, 28u);
  }
}

// ---- game_main ------------------------------------------------------------------------------

// The second half of a pass, entered after the mode's dispatch: flag C's call,
// the two bytes, FlushCache and frame_end, then the loop's next pass up to
// frame_phase_one's tail jump, where the stand-in ends the run.
TEST_F(Frame, MainLoopPassAfterTheDispatch) {
  for (const u32 flag : {0u, 1u}) {
    SCOPED_TRACE(testing::Message() << "flag C " << flag);
    const harness::Setup s = setup(
        [flag](EeContext& c) {
          c.gpr[a0].lo = 0xAAAA;
          wr32(kFlagC, flag);
          wr16(kIndexWord, 22);
          wr64(kSp, 0x35733C);  // the frame's saved ra
          set_timer(0x3000);
          c.cop0[12] |= kStatusEie;
          rs::script(0x398D20, [](EeContext& cc, const rs::Call&, unsigned) { cc.pc = 0x1000; });
        },
        {{kByteA, 16}}, 16);
    const harness::Outcome o = harness::checked_run(0x357840, s);
    std::vector<u32> want;
    if (flag) want.push_back(0x346608);
    for (u32 t : {0x400460u, 0x374A88u, 0x398100u, 0x39A028u, 0x35F370u, 0x35DF38u, 0x3F70F8u, 0x398FB0u,
                  0x39C838u, 0x39C2C0u, 0x3432A0u, 0x398FB0u, 0x35D790u, 0x398CD8u, 0x398CE8u, 0x398FB0u,
                  0x398D20u})
      want.push_back(t);
    EXPECT_EQ(targets(o.calls), want);
    // The bytes of index 22; frame_begin_sync hands the first on and clears it.
    EXPECT_EQ(rd32(kByteB), 0xC0u + 22);
    EXPECT_EQ(o.calls[flag ? 13 : 12].a[0], 0x80u + 22) << "0x35D790 gets the byte of table A";
    EXPECT_EQ(rd32(kByteA), 0u);
    EXPECT_EQ(rd32(kCount), 0x3000u);
    EXPECT_EQ(o.calls[flag ? 1 : 0].a[0], 0u) << "FlushCache mode 0";
    // Its own blocks: the flag test (and the call), the lookups, FlushCache,
    // frame_end, the jump back and the next pass's first two calls.
    EXPECT_EQ(harness::own_cycles(0x357840, kMain, 0x357888, s).own, flag ? 22u : 20u);
  }
}

// From the start: 0x40B968 with the arguments as received, the one-time
// initialisation, then a whole pass of the loop (N = 0, flags clear; the
// game's slot table, a fixture, sends every mode to the first slot) and the
// next pass up to frame_phase_one's tail jump, where the stand-in ends the run.
// The game's slot table (every mode to the first slot, a fixture) and the
// figure count and flags A, B, C cleared.
void place_slots() {
  for (u32 m = 0; m < 17; ++m) wr32(0x4FB970 + 4 * m, 0x35792C);
  for (u32 w = 0; w < 4; ++w) wr32(0x5F6B00 + 4 * w, 0);
}

TEST_F(Frame, MainRoutineStartsWithItsArgumentsAndTheInitialisation) {
  const harness::Setup s = setup(
      [](EeContext& c) {
        c.gpr[a0].lo = 3;
        c.gpr[a1].lo = 0x1FC63C4;
        rs::script(0x3F5620, [](EeContext&, const rs::Call&, unsigned) {});
        rs::script(0x398D20, [](EeContext& cc, const rs::Call&, unsigned n) {
          if (n == 1) cc.pc = 0x1000;
        });
        place_slots();
        set_timer(0x3000);
      },
      {{0x10003010, 4}, {0x5F5C00, 0x100}, {0x5F5E00, 0x100}, {0x879640, 0x30000}, {kFlagC, 4}, {0x5F6B00, 12}});
  testsupport::StderrCapture quiet;
  const harness::Outcome o = harness::checked_run(kMain, s);
  ASSERT_FALSE(o.calls.empty());
  EXPECT_EQ(o.calls[0].target, 0x40B968u);
  EXPECT_EQ(o.calls[0].a[0], 3u);
  EXPECT_EQ(o.calls[0].a[1], 0x1FC63C4u);
  EXPECT_EQ(o.calls[1].target, 0x402370u) << "the initialisation's service layer";
  // The pass: sync, phase one, the drawing passes, the second figure pass
  // (N = 0: 0x357DB8's two calls, 0x399AF8 and the tail), the timer wait,
  // the dispatch with its slot's handler and the flags, the bytes, FlushCache
  // and frame_end; then the next pass's first two calls.
  std::vector<u32> pass = {0x400460, 0x3432A0, 0x398FB0, 0x35D790, 0x398CD8, 0x398CE8, 0x398FB0, 0x398D20,
                           0x35DB90, 0x343278, 0x35DA70, 0x35DC58, 0x35DA70, 0x35DDE0, 0x35DA70,
                           0x35DE68, 0x399918, 0x399AF8, 0x3A6C08};
  pass.insert(pass.end(), kTimerWaitCalls.begin(), kTimerWaitCalls.end());
  for (u32 t : {0x3ADFA8u, 0x3B9628u, 0x3ADFC0u, 0x400460u, 0x374A88u, 0x398100u, 0x39A028u, 0x35F370u,
                0x35DF38u, 0x3F70F8u, 0x398FB0u, 0x39C838u, 0x39C2C0u, 0x3432A0u, 0x398FB0u,
                0x35D790u, 0x398CD8u, 0x398CE8u, 0x398FB0u, 0x398D20u})
    pass.push_back(t);
  ASSERT_GE(o.calls.size(), pass.size());
  const std::vector<u32> got = targets(o.calls);
  EXPECT_EQ(std::vector<u32>(got.end() - static_cast<std::ptrdiff_t>(pass.size()), got.end()), pass);
  const harness::StubCall& tail = o.calls[o.calls.size() - pass.size() + 18];
  EXPECT_EQ(tail.target, 0x3A6C08u);
  EXPECT_EQ(tail.depth, 1u) << "the second figure pass's tail jump, called from the loop";
}

// ---- the entry sweep ---------------------------------------------------------------------

TEST_F(Frame, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<L>({{kIndexA, 0x356A70}, {kMain, 0x3578F0}, {kBeginSync, 0x357C60}});
  EXPECT_EQ(mine.size() - 1, 2u + 23u + 17u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               rs::reset();
                               polls_succeed();
                               place_tables();
                               set_timer(0x3000);
                               // The loop never returns: frame_phase_one's tail ends each entry's run.
                               rs::script(0x398D20, [](EeContext& cc, const rs::Call&, unsigned) { cc.pc = 0x1000; });
                               place_slots();
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               c.gpr[a0].lo = 3;
                               c.gpr[v1].lo = 0x10000000;
                               wr64(kSp, 0x1000);  // the ra a made frame holds
                               wr64(kSp + 8, 0);
                             },
                         .max_dispatches = 1000,
                         .writes = {{0x10003010, 4}, {0x5F5C00, 0x100}, {0x5F5E00, 0x100}, {0x879640, 0x30000},
                                    {0x5F6B00, 16}},
                         .frame = 16};
  testsupport::StderrCapture quiet;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
