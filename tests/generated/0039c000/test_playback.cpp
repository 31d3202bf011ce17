// The movie playback 0x39C878 of unit 0x39C000 (with the harness probes):
// the routines of the unit it calls run real; the command call 0x404BB8 of
// unit 0x404000 is a stand-in that answers the stream status 0x2030 (ready
// when a case says so, else once the close has been confirmed) and the close
// command 0x205A as a case scripts, and for the entry sweep ends the run at
// the streaming loop's stop (0x205A with a2 = 0); RotateThreadReadyQueue of unit 0x400000 advances the
// vertical-blank counter; every other unit is a recording stub.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x39C000>;
using U404 = kit::UnitInfo<0x404000>;
using U400 = kit::UnitInfo<0x400000>;

constexpr u32 kSp = 0x1F0000, kGp = 0x300000, kBase = 0x01000000;
constexpr u32 kPlayback = 0x39C878, kAfterStart = 0x39C9C0, kEnd = 0x39CAC8;
constexpr u32 kState = kGp - 0x6430, kIndex = kGp - 0x642E, kEarlyEnd = kGp - 0x642C, kError = kGp - 0x642A;
constexpr u32 kWork = kGp - 0x6464, kArea = kGp - 0x6BEC;
constexpr u32 kClearColour = 0x8BF180 + 0x30;  // the colour in the clear's packet
constexpr u32 kRecord = 0x436568, kDisplay = 0x436598, kTable = 0x518EA8;
constexpr u32 kCommand = 0x404BB8, kField = 0x3F7060, kFlush = 0x400460, kBlankOff = 0x399050, kBlankOn = 0x398FC0,
              kSaveScratch = 0x35D588, kRestoreScratch = 0x35D608, kPrologue = 0x3B89F8, kInterrupts = 0x3F70F8,
              kSound = 0x374CD8, kAfter = 0x3992D8;

// Answers of the close command, in order (then the last one again); the
// stream turns ready once one of them was non-zero.
struct Close {
  std::vector<u64> answers{1};
  std::size_t next = 0;
  bool closed = false;
  bool ready = false;  // the stream ready from the start
  bool end_at_stop = false;
} g_close;

}  // namespace

void unit_00404000(EeContext& c, u32 e, u32 d) {
  const u32 target = e >= 1 && e <= U404::count ? U404::addr[e] : 0;
  harness::stub_enter(c, target, d);
  if (target != kCommand) return;
  if (c.gpr[a1].lo == 0x2030) c.gpr[v0].lo = g_close.closed || g_close.ready ? 0x40 : 0;
  if (c.gpr[a1].lo == 0x205A && c.gpr[a2].lo == 0 && g_close.end_at_stop) {
    c.pc = 0x1000;  // the streaming loop's stop: the run ends there
    return;
  }
  if (c.gpr[a1].lo == 0x205A && c.gpr[a2].lo != 0) {
    c.gpr[v0].lo = g_close.answers[std::min(g_close.next++, g_close.answers.size() - 1)];
    g_close.closed = g_close.closed || c.gpr[v0].lo != 0;
  }
}
HARNESS_UNIT_STEP(00404000)

// A vertical blank at each yield, as the movie's handler would count one
// while the threads run: the streaming loop's final wait ends.
void unit_00400000(EeContext& c, u32 e, u32 d) {
  const u32 target = e >= 1 && e <= U400::count ? U400::addr[e] : 0;
  harness::stub_enter(c, target, d);
  if (target == 0x400090) wr32(0x436580, rd32(0x436580) + 1);
}
HARNESS_UNIT_STEP(00400000)

namespace {

// What the playback and the display routines it calls may write: the
// request words, the work-area words, the frame queue and the playback
// record, the display's words, its packet buffer (uncached) and the GIF
// channel.
const harness::Spans kWrites = {{kState, 8},          {kWork, 0x28},         {0x436550, 0x200},
                                {kGp - 0x6EF8, 0x14}, {0x208BF000, 0x400}, {0x1000A000, 0x40}};

// What a whole movie writes besides: the work area's buffers (cached and
// uncached), the loop's and the start's words, the DMA controller's, the
// IPU's and its channels' registers.
const harness::Spans kMovieWrites = {{kGp - 0x6468, 4}, {kGp - 0x643C, 8}, {kBase, 0xB00000}, {0x20000000 | kBase, 0xB00000}, {0x10000000, 0x10000},
                                     {0x1000E000, 0x100}, {0x10010000, 0x100}, {0x10002000, 0x20},
                                     {0x1000B400, 0x40}, {0x1000F590, 4}};

class Playback
    : public UnitTest<0x39C000, 0x35C000, 0x374000, 0x398000, 0x3B8000, 0x3F4000, 0x3F8000, 0x3FC000, 0x400000,
                      0x404000, 0x40C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  static harness::Setup setup(std::vector<u64> close, std::function<void(EeContext&)> more) {
    return {.init = from_marked(kSp, kGp,
                                [close, more](EeContext& c) {
                                  g_close = {close, 0, false};
                                  wr32(kArea, kBase);
                                  for (u32 a = kWork; a < kWork + 0x28; a += 4) wr32(a, 0x77777777);
                                  for (u32 a = kRecord; a < kRecord + 0x38 + 0x30; a += 4) wr32(a, 0x77777777);
                                  wr16(kState, 2);
                                  wr16(kIndex, 1);
                                  wr16(kEarlyEnd, 0);
                                  wr16(kError, 0);
                                  for (u32 a = kTable; a < kTable + 0x18; a += 4) wr32(a, 0);
                                  wr64(kClearColour, 0x7777);
                                  more(c);
                                }),
            .memory = {{ram(kState), 8}, {ram(kWork), 0x28}, {ram(kRecord), 0x30}},
            .writes = kWrites};
  }
};

std::vector<harness::StubCall> calls_to(const harness::Outcome& o, std::initializer_list<u32> targets) {
  std::vector<harness::StubCall> r;
  for (const auto& k : o.calls)
    if (std::find(targets.begin(), targets.end(), k.target) != targets.end()) r.push_back(k);
  return r;
}

// The stream never turns ready: the playback is skipped with the early-end
// flag, the screen cleared to black and the close waited for.
TEST_F(Playback, ATimeOutSkipsTheMovieAndWaitsForTheClose) {
  const struct {
    std::vector<u64> close;
    u32 passes;  // calls of the close command
  } cases[] = {{{1}, 1}, {{0, 1}, 2}, {{0, 0, 0, 5}, 4}};
  u64 first_own = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.passes);
    harness::reset_run();
    const harness::Setup s = setup(k.close, [](EeContext&) {});
    const harness::Outcome o = harness::checked_run(kPlayback, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(rd16(kState), 1u);
    EXPECT_EQ(rd16(kEarlyEnd), 1u);
    EXPECT_EQ(rd16(kError), 0u);
    EXPECT_EQ(rd16(kIndex), 1u);
    EXPECT_EQ(rd64(kClearColour), 0u);  // black
    EXPECT_EQ(rd32(kDisplay + 0x30), 640u);  // the display set up for 640 x 224
    EXPECT_EQ(rd32(kDisplay + 0x34), 224u);
    // The work area, in its order of stores.
    const u32 work[] = {kBase,           kBase + 0x578000, kBase + 0x813440, kBase + 0x814480, kBase + 0x94FC80,
                        kBase + 0x950480, kBase + 0xA404C0, kBase + 0xA404C0, kBase + 0xAC04C0, kBase + 0xAC44C0};
    for (u32 i = 0; i < 10; ++i) EXPECT_EQ(rd32(kWork + 4 * i), work[i]) << i;
    std::vector<u32> order;
    for (const auto& st : o.stores)
      if (st.addr >= kWork && st.addr < kWork + 0x28) order.push_back(st.addr);
    ASSERT_GE(order.size(), 10u);
    EXPECT_EQ(std::vector<u32>(order.begin(), order.begin() + 10),
              (std::vector<u32>{kGp - 0x6460, kGp - 0x645C, kGp - 0x6458, kGp - 0x6454, kGp - 0x6450, kGp - 0x6448,
                                kGp - 0x6444, kGp - 0x6440, kGp - 0x6464, kGp - 0x644C}));
    // The playback record as set up (the counters stay as the callees left them).
    EXPECT_EQ(*ram(kRecord), 0u);
    EXPECT_EQ(*ram(kRecord + 1), 1u);
    EXPECT_EQ(*ram(kRecord + 2), 0u);
    for (const u32 off : {0x10u, 0x14u, 0x18u, 0x1Cu, 0x20u, 0x24u, 0x28u}) EXPECT_EQ(rd32(kRecord + off), 0u) << off;
    EXPECT_EQ(rd32(kRecord + 0x2C), 1u);
    std::vector<u32> rec;
    for (const auto& st : o.stores)
      if (st.addr >= kRecord && st.addr < kRecord + 0x30) rec.push_back(st.addr - kRecord);
    EXPECT_EQ(rec, (std::vector<u32>{0x18, 0x1C, 0x20, 0x24, 1, 0x28, 0, 2, 0x14, 0x2C, 0x10, 0x2C}));
    // The calls of other units the playback makes itself, in order.
    const auto mine = calls_to(o, {kPrologue, kBlankOff, kSaveScratch, kFlush, kRestoreScratch, kBlankOn, kSound,
                                   kAfter});
    std::vector<u32> targets;
    for (const auto& m : mine) targets.push_back(m.target);
    EXPECT_EQ(targets, (std::vector<u32>{kPrologue, kBlankOff, kSaveScratch, kFlush, kRestoreScratch, kBlankOn,
                                         kSound, kAfter}));
    if (targets.size() == 8) {
      EXPECT_EQ(mine[3].a[0], 0u);  // FlushCache(0)
      EXPECT_EQ(mine[5].a[0], 0u);  // no white after a skipped movie
      EXPECT_EQ(mine[6].a[0], 4u);
      EXPECT_EQ(mine[6].a[1], 0u);
    }
    // The close: the command before each field, then one status.
    std::vector<u64> tail;
    const auto it = std::find_if(o.calls.begin(), o.calls.end(), [](const auto& x) { return x.target == kSound; });
    for (auto j = it; j != o.calls.end(); ++j)
      if (j->target == kCommand || j->target == kField) tail.push_back(j->target == kField ? 0 : j->a[1]);
    std::vector<u64> want;
    for (u32 p = 0; p < k.passes; ++p) {
      if (p) want.push_back(0);
      want.push_back(0x205A);
    }
    want.push_back(0x2030);
    EXPECT_EQ(tail, want);
    for (const auto& x : o.calls)
      if (x.target == kCommand && x.a[1] == 0x205A) {
        EXPECT_EQ(x.a[0], 1u);
        EXPECT_EQ(x.a[2], 1u);
      }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, at,
                                                 sp, gp, ra}));
    // The playback's own charges: 125 to the close, 8 for each pass more.
    const harness::OwnCycles own = harness::own_cycles(kPlayback, kPlayback, kEnd, s);
    EXPECT_EQ(own.own, 125u + 8u * (k.passes - 1));
    if (k.passes == 1) first_own = own.own;
  }
  EXPECT_EQ(first_own, 125u);
}

// From the return of the shut-down on (the frame as the playback made it):
// a stream error ends the movie early too; a whole movie clears to the
// colour its table byte asks for and hands the game's handler the flag.
TEST_F(Playback, AfterTheMovieTheErrorAndTheTableChooseTheClear) {
  const struct {
    u16 early, error;
    u8 white;  // the index's colour byte
    u16 early_after;
    u64 colour, flag;
    i16 index = 1;
  } cases[] = {{0, 0, 0, 0, 0, 0},   {0, 0, 1, 0, 0xFFFFFF, 1}, {0, 0, 0x80, 0, 0xFFFFFF, 1},
               {0, 1, 1, 1, 0, 0},   {1, 0, 1, 1, 0, 0},        {0, 0x8000, 0, 1, 0, 0},
               // the index is a signed halfword: -1's byte is the one below movie 0's
               {0, 0, 1, 0, 0xFFFFFF, 1, -1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.early << " " << k.error << " " << int{k.white});
    harness::reset_run();
    harness::Setup s = setup({1}, [&k](EeContext& c) {
      c.gpr[sp].lo = kSp - 0x50;
      c.gpr[s0].lo = kDisplay;
      c.gpr[s1].lo = 1;
      c.gpr[s2].lo = 0x430000;
      c.gpr[s3].lo = 0x430000;
      wr32(kSp - 0x50 + 0x40, 0x1000);
      wr32(kSp - 0x50 + 0x44, 0);
      wr16(kEarlyEnd, k.early);
      wr16(kError, k.error);
      wr16(kIndex, static_cast<u16>(k.index));
      *ram(kTable + 4) = 0x55;  // movie 0's: not read
      *ram(kTable + 8 * 1 + 4) = k.index == 1 ? k.white : 0;
      *ram(kTable + 8 * 2 + 4) = 0x55;
      *ram(kTable - 8 + 4) = k.index == -1 ? k.white : 0;
      *ram(kTable + 8 * 0xFFFF + 4) = 0;
      wr64(kClearColour, 0x7777);
    });
    s.frame = 0x50;
    const harness::Outcome o = harness::checked_run(kAfterStart, s);
    EXPECT_EQ(rd16(kEarlyEnd), k.early_after);
    EXPECT_EQ(rd16(kState), 1u);
    const auto on = calls_to(o, {kBlankOn, kSound, kInterrupts});
    ASSERT_GE(on.size(), 2u);
    EXPECT_EQ(on[0].target, kInterrupts);
    EXPECT_EQ(on[0].a[0], 0u);
    EXPECT_EQ(on[0].a[1], 0u);
    const auto blank = calls_to(o, {kBlankOn});
    ASSERT_EQ(blank.size(), 1u);
    EXPECT_EQ(blank[0].a[0], k.flag);
    EXPECT_EQ(calls_to(o, {kSound}).size(), k.early_after ? 1u : 0u);
    EXPECT_EQ(rd64(kClearColour), k.colour);  // the clear's RGBAQ
  }
}

// A ready stream: the movie's start gets the index (its first-sector call
// shows it), the streaming loop runs (here with nothing to stream) to its
// stop, the shut-down; no early end, so the table's byte chooses the clear
// and the flag for the game's handler, and no sound call.
TEST_F(Playback, AReadyStreamPlaysTheMovieThrough) {
  const struct {
    u16 index;
    u8 white;
  } cases[] = {{0, 0}, {1, 1}, {2, 0xFF}, {0xFFFF, 1}};  // -1: a signed halfword, the entry below movie 0's
  for (const auto& k : cases) {
    SCOPED_TRACE(k.index);
    harness::reset_run();
    const i32 entry = static_cast<i16>(k.index);
    harness::Setup s = setup({0, 1}, [&k, entry](EeContext&) {
      g_close.ready = true;
      wr16(kIndex, k.index);
      wr32(kTable + 8 * entry, 0);  // no bytes to stream
      *ram(kTable + 8 * entry + 4) = k.white;
      *ram(kTable + 8u * k.index + 4) = k.index == 0xFFFF ? 0 : k.white;
      wr32(0x436574, 0);
    });
    s.writes = s.writes + kMovieWrites;
    const harness::Outcome o = harness::checked_run(kPlayback, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(rd16(kEarlyEnd), 0u);
    EXPECT_EQ(rd16(kState), 1u);
    EXPECT_EQ(rd32(kRecord + 0x2C), 1u);
    EXPECT_EQ(rd64(kClearColour), k.white ? 0xFFFFFFu : 0u);
    std::vector<u64> commands;
    for (const auto& x : o.calls)
      if (x.target == kCommand && (x.a[1] == 0x2030 || x.a[1] == 0x205A))
        commands.push_back(x.a[1] == 0x205A ? x.a[1] << 4 | x.a[2] : x.a[1] << 4);
    // Ready at once; the loop's stop; the close, a field, the close again; the last status.
    EXPECT_EQ(commands, (std::vector<u64>{0x20300, 0x205A0, 0x205A1, 0x205A1, 0x20300}));
    const auto sector = calls_to(o, {0x398338});
    ASSERT_EQ(sector.size(), 1u);
    EXPECT_EQ(sector[0].a[0], static_cast<u64>(static_cast<i64>(entry)));
    const auto blank = calls_to(o, {kBlankOn});
    ASSERT_EQ(blank.size(), 1u);
    EXPECT_EQ(blank[0].a[0], k.white ? 1u : 0u);
    EXPECT_TRUE(calls_to(o, {kSound}).empty());
    ASSERT_FALSE(o.calls.empty());
    EXPECT_EQ(o.calls.back().target, kAfter);
  }
}

TEST_F(Playback, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s = setup({1}, [](EeContext& c) {
    c.gpr[s0].lo = kDisplay;
    c.gpr[s1].lo = 1;
    c.gpr[s2].lo = 0x430000;
    c.gpr[s3].lo = 0x430000;
    c.gpr[a0].lo = kDisplay;
    c.gpr[a1].lo = kBase + 0x950480;
    wr32(0x436574, 0);  // nothing left to stream: the loop goes to its stop
    g_close.end_at_stop = true;
  });
  s.writes = s.writes + kMovieWrites;
  s.writes.push_back({kGp - 0x6468, 4});
  s.max_dispatches = 100000;
  s.frame = 0x50;
  const std::vector<u32> mine = harness::entries_in<L>({{kPlayback, kEnd}});
  EXPECT_EQ(mine.size() - 1, 22u);  // the routine's own and 21 inside it
  const std::vector<std::string> f = harness::sweep_entries<L>(mine, s);
  for (const auto& x : f) ADD_FAILURE() << x;
}

}  // namespace
