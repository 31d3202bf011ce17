// The frame wait, the flip, the frame chain's send, the vertical-blank
// handler and its install and removal of unit 0x398000 (with the harness
// probes). The random step and the sequence gate of unit 0x35C000 run real, the flip writes the
// real GS privileged registers and reads the real CSR; the display image
// hand-off, the chain start and the kernel calls are recording
// stubs. The display state, the chain table and the DMA sequence bytes
// that 0x35E198 (run real) reads are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "gs/gs.h"
#include "runtime/cop.h"
#include "runtime/fast_forward.h"
#include "tests/generated/00398000/display_test.h"
#include "tests/generated/common/dma_fixture.h"

namespace {

using namespace display_test;

bool eie(EeContext& c) { return (ee_mfc0(c, kCop0Status, 0) & kStatusEie) != 0; }
using L = kit::UnitInfo<0x398000>;

constexpr u32 kPair = 0x398CB0, kReady = 0x398CD8, kWait = 0x398CE8, kWaitHead = 0x398CF8, kWaitReturn = 0x398D00,
              kFlip = 0x398D40, kSendChain = 0x398DD8, kHandler = 0x398E48, kMode = 0x398FB0, kInstall = 0x398FC0,
              kRemove = 0x399050, kEnd = 0x3990A8;
constexpr u32 kImageHandOff = 0x3F6C90, kChainStart = 0x343028, kGate = 0x35E198, kAddHandler = 0x3FFEC0,
              kEnableLine = 0x400A38, kDisableLine = 0x4009D0, kRemoveHandler = 0x3FFEE0;
constexpr u32 kSp = 0x1F0000, kGp = 0x300000;
constexpr u32 kWaitFlag = kGp - 0x6480, kRandom = kGp - 0x65BC;
constexpr u32 kChainRows = 0x4364C0, kModeByte = kDisplay + 0x26C, kTableRow = kDisplay + 0x26D;
constexpr u32 kHandlerId = kDisplay + 0x260;

// The scripted answers of the frame wait's fast-forward, in order (then 2).
std::vector<u32>& answers() {
  static std::vector<u32> a;
  return a;
}
u32& hook_calls() {
  static u32 n = 0;
  return n;
}
u32 scripted_hook(EeContext&, u32) {
  ++hook_calls();
  if (answers().empty()) return 2;
  const u32 r = answers().front();
  answers().erase(answers().begin());
  return r;
}

class Pacing : public UnitTest<0x398000, 0x35C000, 0x360000, 0x3F4000, 0x340000, 0x3FC000, 0x400000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    for (const u32 t : {kImageHandOff, kChainStart, kAddHandler, kEnableLine, kDisableLine, kRemoveHandler})
      harness::script(t, {});
  }
  void TearDown() override { kit::frame_wait_hook = &ps2::fast_forward_wait_loop; }
  static harness::Setup setup(std::function<void(EeContext&)> init, Spans writes = {}, u32 frame = 0) {
    return {.init = unit_test::from_marked(kSp, kGp,
                                           [init](EeContext& c) {
                                             // The frame packet pulls its block from what lies in the
                                             // scratchpad, and each run leaves it changed: start clear.
                                             std::memset(ps2::ee_scratchpad, 0, ps2::kScratchpadSize);
                                             std::memset(ram(kDisplay), 0, 0x280);
                                             place_templates();
                                             ps2::gs::priv_regs.dispfb[0] = ps2::gs::priv_regs.display[0] =
                                                 ps2::gs::priv_regs.display[1] = 0;
                                             ps2::gs::priv_regs.field = 0;
                                             init(c);
                                           }),
            .memory = {{ram(kDisplay), 0x280}, {ram(kGp - 0x6480), 4}, {ram(kRandom), 4}},
            .writes = std::move(writes),
            .frame = frame};
  }
  static harness::Outcome run_at(u32 routine, std::function<void(EeContext&)> init, Spans writes = {}) {
    return harness::checked_run(routine, setup(std::move(init), std::move(writes)));
  }
};

// ---- the leaves ---------------------------------------------------------------------------------------

TEST_F(Pacing, TheBufferPairReadyFlagAndModeByte) {
  for (const auto& [field, flips, want] : {std::tuple{0u, 0u, 0u}, {1u, 0u, 2u}, {0u, 1u, 1u}, {3u, 7u, 3u}}) {
    const harness::Outcome o = run_at(kPair, [=](EeContext&) {
      wr32(kFieldWord, field);
      wr32(kFrameCount, flips);
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
    EXPECT_EQ(o.cycles, 8u);
  }
  harness::Outcome o = run_at(kReady, [](EeContext&) { wr32(kWaitFlag, 0); }, {{kWaitFlag, 4}});
  EXPECT_EQ(rd32(kWaitFlag), 1u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(o.cycles, 3u);
  o = run_at(kMode, [](EeContext& c) { c.gpr[a0].lo = 0x1203; }, {{kModeByte, 1}});
  EXPECT_EQ(*ram(kModeByte), 3u);
  EXPECT_EQ(rd32(kDisplay + 0x26C) & 0xFFFFFF00u, 0u);
  EXPECT_EQ(o.cycles, 3u);
}

// ---- the frame wait ------------------------------------------------------------------------------------

// The wait's run with the flag cleared at the n-th pass's return, in one mode.
harness::Outcome wait_for(u32 passes, harness::Mode m, const harness::Setup& s) {
  u13_dma::Acting act({{kWaitReturn, passes, 0, [] { wr32(kWaitFlag, 0); }}});
  return harness::run(kWait, m, s);
}

TEST_F(Pacing, TheWaitRunsPassesOfTwelveUntilTheFlagClears) {
  // The real fast-forward: its windows are unknown, so it declines and the passes run.
  for (const u32 passes : {1u, 2u, 5u}) {
    SCOPED_TRACE(passes);
    const harness::Setup s = setup(
        [](EeContext&) {
          wr32(kWaitFlag, 1);
          wr32(kRandom, 0x12345);
        },
        {{0x10000000, 4}, {kRandom, 4}});
    const harness::Outcome ref = wait_for(passes, harness::Mode::plain, s);
    EXPECT_TRUE(ref.finished);
    u32 x = 0x12345;
    for (u32 i = 0; i < passes; ++i) x = 5 * x + 1;
    EXPECT_EQ(rd32(kRandom), x);
    EXPECT_EQ(ref.ctx.gpr[v0].lo, 0x10000000u);
    EXPECT_EQ(ref.ctx.gpr[v1].lo, 0u);  // the flag's value
    EXPECT_EQ(ref.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(ref.cycles, 4u + 12u * passes + 5u);
    for (const harness::Mode m : {harness::Mode::depth192, harness::Mode::forced_leave}) {
      SCOPED_TRACE(harness::mode_name(m));
      const harness::Outcome o = wait_for(passes, m, s);
      EXPECT_TRUE(harness::same_context(o.ctx, ref.ctx));
      EXPECT_EQ(o.cycles, ref.cycles);
      EXPECT_EQ(o.memory, ref.memory);
    }
  }
}

TEST_F(Pacing, AFlagAlreadyClearStillRunsOnePass) {
  const harness::Outcome o = run_at(kWait,
                                    [](EeContext&) {
                                      wr32(kWaitFlag, 0);
                                      wr32(kRandom, 7);
                                    },
                                    {{0x10000000, 4}, {kRandom, 4}});
  EXPECT_EQ(rd32(kRandom), 36u);
  EXPECT_EQ(o.cycles, 4u + 12u + 5u);
}

TEST_F(Pacing, TheHooksAnswersLeaveAskAgainOrRunThePasses) {
  kit::frame_wait_hook = &scripted_hook;
  const harness::Setup s = setup([](EeContext&) { wr32(kWaitFlag, 1); }, {{0x10000000, 4}, {kRandom, 4}});
  // 0 then 1: asked twice, then the unit leaves at the head before any pass.
  {
    answers() = {0, 1};
    hook_calls() = 0;
    u13_dma::Acting act({{kWaitReturn, 3, 0, [] { wr32(kWaitFlag, 0); }}});
    EeContext& c = ps2::live_context;
    harness::reset_run();
    s.init(c);
    c.gpr[ra].lo = 0x1000;
    harness::set_budget(c, 100000);
    const u32 before = rd32(kRandom);
    L::fn(c, kit::entry_of<0x398000>(kWait), 0);
    EXPECT_EQ(hook_calls(), 2u);
    EXPECT_EQ(c.pc, kWaitHead | 1u);
    EXPECT_EQ(rd32(kRandom), before);  // no pass ran
    // Resumed at the head: asked anew (2 from here on), then three passes.
    L::fn(c, kit::entry_of<0x398000>(kWaitHead), 0);
    EXPECT_EQ(hook_calls(), 3u);
    EXPECT_EQ(c.pc, 0x1000u);
    EXPECT_EQ(rd32(kRandom), 5 * (5 * (5 * before + 1) + 1) + 1);
  }
  // 2: not asked again in that activation, however many passes; each resume asks again.
  for (const harness::Mode m : {harness::Mode::plain, harness::Mode::forced_leave}) {
    SCOPED_TRACE(harness::mode_name(m));
    answers().clear();
    hook_calls() = 0;
    const harness::Outcome o = wait_for(4, m, s);
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(hook_calls(), m == harness::Mode::plain ? 1u : 4u);  // forced leave resumes after each pass
    EXPECT_EQ(o.cycles, 4u + 48u + 5u);
  }
}

TEST_F(Pacing, EnteredAtTheReturnPointTheWaitFinishesThatPass) {
  const harness::Setup s = setup(
      [](EeContext& c) {
        c.gpr[sp].lo = kSp - 0x20;
        wr64(kSp - 0x20, 0x55);    // s0
        wr64(kSp - 0x10, 0x1000);  // ra
        c.gpr[s0].lo = 1;
        wr32(kWaitFlag, 0);
      },
      {{0x10000000, 4}, {kRandom, 4}}, 0x20);
  const harness::Outcome o = harness::checked_run(kWaitReturn, s);
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(o.ctx.gpr[s0].lo, 0x55u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x10000000u);
  EXPECT_EQ(o.cycles, 3u + 5u);
}

TEST_F(Pacing, ThePacketAfterTheBufferPairIsTheFramePacket) {
  // 0x398D20 computes the pair and jumps to the packet builder, which sends
  // the packet it builds in the scratchpad (checked in detail with 0x3990A8).
  const auto init = [](EeContext&) {
    wr32(kTemplates + 16 * 0x20 + 4, 0x100400);
    wr32(kTemplates + 16 * 0x21 + 4, 0x100480);
  };
  const Spans writes = {{0x70000000, 0x200}, {kRowByte, 1}, {0x20100400, 0x100}};
  const harness::Outcome o = run_at(0x398D20, init, writes);
  const std::vector<u32> called = unit_test::call_targets(o);
  ASSERT_FALSE(called.empty());
  EXPECT_EQ(called.back(), 0x343178u);
  EXPECT_EQ(o.calls.back().a[0], 0x70000100u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(harness::own_cycles(0x398D20, 0x398D20, 0x398D40, setup(init, writes)).own, 4u + 3u);
}

// ---- the flip and the chain -------------------------------------------------------------------------------

TEST_F(Pacing, TheFlipWritesDispfbThenBothDisplaysFromImageI) {
  const struct {
    u8 single;
    u32 flips;
    u32 i;
  } cases[] = {{0, 0, 0}, {0, 1, 1}, {0, 6, 0}, {1, 0, 1}, {1, 2, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int{k.single} << " " << k.flips);
    const harness::Outcome o = run_at(
        kFlip,
        [&](EeContext&) {
          *ram(kSingleBuffer) = k.single;
          wr32(kFrameCount, k.flips);
          wr64(kDispfb, 0x1111222233334444ull);
          wr64(kDispfb + 8, 0x5555666677778888ull);
          wr64(kDisplayImages, 0x0000000A0000000Bull);
          wr64(kDisplayImages + 8, 0x0000000C0000000Dull);
        },
        {{0x12000070, 8}, {0x12000080, 8}, {0x120000A0, 8}});
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kImageHandOff);
    EXPECT_EQ(o.calls[0].a[0], kDisplay + 40 * k.i);
    EXPECT_EQ(o.ctx.lo.lo, 40u * k.i);
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    EXPECT_EQ(ps2::gs::priv_regs.dispfb[0], rd64(kDispfb + 8 * k.i));
    EXPECT_EQ(ps2::gs::priv_regs.display[0], rd64(kDisplayImages + 8 * k.i));
    EXPECT_EQ(ps2::gs::priv_regs.display[1], rd64(kDisplayImages + 8 * k.i));
    ASSERT_EQ(o.stores.size(), 6u);  // three saves, then DISPFB1, DISPLAY1, DISPLAY2
    EXPECT_EQ(o.stores[3].addr, 0x12000070u);
    EXPECT_EQ(o.stores[4].addr, 0x12000080u);
    EXPECT_EQ(o.stores[5].addr, 0x120000A0u);
    // 8 to the test, 2 more for the count's bit, 6 to the call, 14 after it, 2 of 0x3991F0's jump.
    EXPECT_EQ(o.cycles, (k.single ? 8u : 8u + 2u) + 6u + 14u + 2u);
  }
}

TEST_F(Pacing, TheChainFromTemplateSixteenOrTheTableRow) {
  const struct {
    u8 single;
    u8 row;
    u32 field;
    u32 chain;
  } cases[] = {
      {0, 3, 0, kTemplates + 16 * 0x10},
      {1, 0, 0, 0xC000004},  // f = 1: the row's second word
      {1, 0, 1, 0xC000000},
      {1, 2, 0, 0xC000024},
      {1, 2, 5, 0xC000020},
      {1, 2, 0x80000000, 0xC000020},  // a negative field word is not 0: f = 0
      {1, 0x81, 0, 0xC000814},        // the row byte zero-extended
      {1, 0xFF, 0xFFFFFFFF, 0xC000FF0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int{k.single} << " " << int{k.row} << " " << k.field);
    const harness::Outcome o = run_at(kSendChain, [&](EeContext& c) {
      for (const u32 r : {0u, 1u, 2u, 3u, 0x81u, 0xFFu}) {
        wr32(kChainRows + 8 * r, 0xC000000 + 0x10 * r);
        wr32(kChainRows + 8 * r + 4, 0xC000004 + 0x10 * r);
      }
      *ram(kSingleBuffer) = k.single;
      *ram(kTableRow) = k.row;
      wr32(kFieldWord, k.field);
      c.gpr[a0].lo = 0x1000A000;
    });
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kChainStart);
    EXPECT_EQ(o.calls[0].a[0], 0x1000A000u);
    EXPECT_EQ(o.calls[0].a[1], k.chain);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // 8 to the test; the table path 10, or the template's call, its 5 and the copy; 5 to the jump.
    EXPECT_EQ(o.cycles, k.single ? 8u + 10u + 5u : 8u + 2u + 5u + 1u + 5u);
  }
}

// ---- the vertical-blank handler ---------------------------------------------------------------------------

TEST_F(Pacing, TheHandlerFlipsWhenAFrameWaitsAndSendsByMode) {
  const struct {
    u32 wait, ready;
    u8 field;  // CSR bit 13
    u8 single, mode;
    bool gate;  // what 0x35E198 answers: the sequence's mode 5 or more and 3 completions
    bool flips;
    std::vector<u32> channels;
  } cases[] = {
      {0, 0, 0, 0, 0, 0, false, {0x1000A000}},  // mode 0 sends at every vertical blank
      {1, 0, 0, 0, 0, 0, true, {0x1000A000}},
      {0, 1, 1, 0, 2, 0, true, {}},  // mode 2 never sends
      {0, 1, 0, 1, 1, 1, true, {0x10009000}},
      {0, 1, 0, 0, 1, 0, true, {}},  // refused by 0x35E198
      {1, 0, 0, 0, 1, 1, true, {}},  // mode 1 needs the ready word
      {0, 1, 1, 0, 3, 1, true, {0x1000A000}},
      {0, 0, 0, 0, 3, 1, false, {}},
      {1, 1, 0, 0, 4, 1, true, {}},  // no such mode
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.wait << k.ready << int{k.field} << int{k.single} << int{k.mode} << k.gate);
    const harness::Outcome o = run_at(
        kHandler,
        [&](EeContext&) {
          wr32(kWaitFlag, k.wait);
          wr32(kFrameReady, k.ready);
          *ram(kSingleBuffer) = k.single;
          *ram(kModeByte) = k.mode;
          wr32(kFrameCount, 4);
          wr32(kCounter254, 9);
          wr32(kFieldWord, 7);
          wr32(kCounter258, 7);
          wr64(kDispfb, 0xAAAA);
          wr64(kDispfb + 8, 0xBBBB);
          ps2::gs::priv_regs.field = k.field;
          *ram(0x415FC4) = k.gate ? 5 : 4;
          *ram(0x415FC3) = 3;
          ee_set_eie(ps2::live_context, false);
        },
        {{kWaitFlag, 4}, {kDisplay + 0x250, 0x10}, {0x12000070, 8}, {0x12000080, 8}, {0x120000A0, 8}});
    const std::vector<u32> called = unit_test::call_targets(o);
    EXPECT_EQ(std::count(called.begin(), called.end(), kImageHandOff), k.flips ? 1 : 0);
    if (k.flips) {
      EXPECT_EQ(rd32(kFieldWord), k.field ? 0u : 1u);
      EXPECT_EQ(rd32(kCounter258), rd32(kFieldWord));
      EXPECT_EQ(rd32(kFrameCount), k.single ? 0u : 5u);
      EXPECT_EQ(ps2::gs::priv_regs.dispfb[0], k.single ? 0xBBBBu : 0xAAAAu);
    } else {
      EXPECT_EQ(rd32(kFieldWord), 7u);
      EXPECT_EQ(rd32(kFrameCount), 4u);
    }
    std::vector<u32> channels;
    for (const harness::StubCall& c : o.calls)
      if (c.target == kChainStart) channels.push_back(static_cast<u32>(c.a[0]));
    EXPECT_EQ(channels, k.channels);
    EXPECT_EQ(rd32(kWaitFlag), 0u);
    EXPECT_EQ(rd32(kCounter254), 10u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(eie(const_cast<EeContext&>(o.ctx)));  // EI at the end
    if (HasFailure()) return;
  }
}

// ---- install and removal ------------------------------------------------------------------------------------

TEST_F(Pacing, InstallResetsTheListsAndAddsTheHandlerOnLineTwo) {
  for (const auto& [flag, row] : {std::pair{0ull, 0u}, std::pair{5ull, 2u}, std::pair{0x100000000ull, 2u}}) {
    SCOPED_TRACE(flag);
    harness::script(kAddHandler, {.v0 = 7});
    const harness::Outcome o = run_at(
        kInstall, [flag = flag](EeContext& c) { c.gpr[a0].lo = flag; }, {{kDisplay + 0x260, 0x10}, {0x8BD310, 0x1CA0}});
    EXPECT_EQ(*ram(kRowByte), row);
    EXPECT_EQ(rd32(kHandlerId), 7u);
    ASSERT_EQ(unit_test::call_targets(o), (std::vector<u32>{0x3639B8, 0x3639C0, kAddHandler, kEnableLine}));
    EXPECT_EQ(o.calls[2].a[0], 2u);
    EXPECT_EQ(o.calls[2].a[1], u64{kHandler});
    EXPECT_EQ(o.calls[2].a[2], 0u);
    EXPECT_EQ(o.calls[3].a[0], 2u);
    EXPECT_TRUE(eie(const_cast<EeContext&>(o.ctx)));
    EXPECT_EQ(rd32(0x8BD310 + 0x78), 1u);  // both lists open
    EXPECT_EQ(rd32(0x8BD310 + 0x7C), 1u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
  harness::script(kAddHandler, {});
}

TEST_F(Pacing, RemovalDisablesTheLineAndRemovesTheHandler) {
  const harness::Outcome o = run_at(kRemove, [](EeContext&) { wr32(kHandlerId, 9); });
  ASSERT_EQ(unit_test::call_targets(o), (std::vector<u32>{kDisableLine, kRemoveHandler}));
  EXPECT_EQ(o.calls[0].a[0], 2u);
  EXPECT_EQ(o.calls[1].a[0], 2u);
  EXPECT_EQ(o.calls[1].a[1], 9u);
  EXPECT_TRUE(eie(const_cast<EeContext&>(o.ctx)));
  // 4 to the DI loop, one pass of 7, the two calls' 2 and 4, 5 to return.
  EXPECT_EQ(o.cycles, 4u + 7u + 2u + 4u + 5u);
}

// ---- every entry -----------------------------------------------------------------------------------------------

TEST_F(Pacing, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kPair, kEnd}});
  EXPECT_EQ(mine.size() - 1, 28u);
  harness::Setup s = setup([](EeContext& c) {
    c.gpr[s0].lo = kDisplay;
    c.gpr[a0].lo = 0x1000A000;
    wr32(kWaitFlag, 0);
  });
  s.writes = {{kDisplay, 0x280}, {kWaitFlag, 4}, {kRandom, 4}, {0x10000000, 4}, {0x12000070, 8}, {0x12000080, 8}, {0x120000A0, 8},
              {0x8BD310, 0x1CA0}, {0x70000000, 0x400}, {0x20C00000, 0x400}};
  s.max_dispatches = 1000;
  s.frame = 0x30;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
