// The graphics start-up 0x398940 of unit 0x398000 (with the harness
// probes): the unit's own routines it reaches run real (the display image
// set-up, the packet lists, the sprite grids, the handler install); the
// display, DMA, list-area, kernel and movie routines of other units are
// recording stubs. The vector-unit memories are the real ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/generated/00398000/display_test.h"

namespace {

using namespace display_test;
using L = kit::UnitInfo<0x398000>;

constexpr u32 kStartup = 0x398940, kEnd = 0x398CB0;
constexpr u32 kSp = 0x1F0000, kGp = 0x300000;
constexpr u32 kGridRecords = 0x518E38, kGrids = 0x100000;  // the four packets, 0x100 apart
constexpr u32 kLists = 0x8BD310;

class Startup : public UnitTest<0x398000, 0x3F4000, 0x39C000, 0x340000, 0x35C000, 0x360000, 0x394000, 0x400000,
                                0x3FC000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    harness::script(0x3F7060, {.v0 = 1});  // the first vertical blank is in field 1
    harness::script(0x3FFEC0, {.v0 = 3});
  }
  void TearDown() override {
    harness::script(0x3F7060, {});
    harness::script(0x3FFEC0, {});
  }
  static harness::Setup setup() {
    return {.init = unit_test::from_marked(
                kSp, kGp,
                [](EeContext&) {
                  std::memset(ram(kDisplay), 0xEE, 0x270);
                  wr64(kDisplay + 0x00, 0x1234000000000100ull);  // PMODE images with bit 8 set
                  wr64(kDisplay + 0x28, 0x5678000000000000ull);
                  wr64(kDisplay + 0x18, 0x000000000ABCD123ull);  // DISPLAY images as 0x3F6A30 left them
                  wr64(kDisplay + 0x40, 0x0000000001234567ull);
                  std::memset(ram(kLists), 0, 0x1CA0);
                  place_templates();
                  for (const u32 k : {0xAu, 0xBu, 0xDu, 0xEu})
                    wr32(kTemplates + 16 * k + 4, kGrids + 0x100 * (k - 0xA));
                  // Both grid records: one strip of one cell.
                  const u16 r[8] = {1, 1, 0x100, 0x200, 0x108, 0x40, 0x88, 0x20};
                  std::memcpy(ram(kGridRecords), r, 16);
                  std::memcpy(ram(kGridRecords + 16), r, 16);
                  std::memset(ram(kGrids), 0, 0x500);
                }),
            .memory = {{ram(kDisplay), 0x270}, {ram(kGrids), 0x500}},
            .max_dispatches = 20000,  // a forced leave at every clearing pass
            .writes = {{kDisplay, 0x270},
                       {kLists, 0x1CA0},
                       {kGp - 0x6480, 4},
                       {0x10000010, 4},
                       {0x11000000, 0x10000},
                       {kGrids, 0x500}}};
  }
};

TEST_F(Startup, ClearsTheVectorMemoriesAndSetsTheDisplayUp) {
  const harness::Outcome o = harness::checked_run(kStartup, setup());
  EXPECT_TRUE(o.finished);
  // One 16-byte store a quadword of each window, in order.
  const struct {
    u32 start, bytes;
  } windows[] = {{0x11000000, 0x1000}, {0x11004000, 0x1000}, {0x11008000, 0x4000}, {0x1100C000, 0x4000}};
  for (const auto& w : windows) {
    const auto n = std::count_if(o.stores.begin(), o.stores.end(), [&](const harness::Span& s) {
      return s.addr >= w.start && s.addr < w.start + w.bytes && s.size == 16;
    });
    EXPECT_EQ(n, static_cast<long>(w.bytes / 16)) << std::hex << w.start;
  }
  const auto last_vu0 = std::find_if(o.stores.rbegin(), o.stores.rend(),
                                     [](const harness::Span& s) { return s.addr >= 0x11000000 && s.addr < 0x11001000; });
  ASSERT_NE(last_vu0, o.stores.rend());
  EXPECT_EQ(last_vu0->addr, 0x11000FF0u);
  // The display state: buffer 1 fixed, counters cleared, the PMODE bits, the images copied.
  EXPECT_EQ(*ram(kSingleBuffer), 1u);
  for (const u32 off : {0x250u, 0x254u, 0x258u, 0x25Cu, 0x264u}) EXPECT_EQ(rd32(kDisplay + off), 0u) << off;
  for (const u32 off : {0x100u, 0x101u, 0x102u, 0x1F0u, 0x1F1u, 0x1F2u, 0x26Cu, 0x26Du}) EXPECT_EQ(*ram(kDisplay + off), 0u);
  EXPECT_EQ(rd64(kDisplay + 0x00), 0x1234000000007F23ull);
  EXPECT_EQ(rd64(kDisplay + 0x28), 0x5678000000007F23ull);
  EXPECT_EQ(rd64(kDispfb), (1ull << 15) | (10ull << 9));
  EXPECT_EQ(rd64(kDispfb + 8), (1ull << 15) | (10ull << 9) | 0x8C);
  EXPECT_EQ(rd64(kDisplayImages), 0x0ABCD123ull);
  EXPECT_EQ(rd64(kDisplayImages + 8), 0x01234567ull);
  EXPECT_EQ(rd16(kPosition), 0x123u);
  EXPECT_EQ(rd16(kPosition + 2), (0x0ABCD123u >> 12) & 0x7FF);
  EXPECT_EQ(*ram(kRowByte), 0u);  // 0x398FC0 with 0
  EXPECT_EQ(rd32(kDisplay + 0x260), 3u);
  EXPECT_EQ(rd32(kLists + 0x74), 0x2800u);
  EXPECT_EQ(rd32(kLists + 0x70), 0x600u);
  EXPECT_EQ(rd32(kGp - 0x6480), 0u);
  // The four grids, each where its template's address points: the GIF tag of one cell.
  for (const u32 k : {0xAu, 0xBu, 0xDu, 0xEu}) EXPECT_EQ(rd64(kGrids + 0x100 * (k - 0xA)), 0xA400000000008001ull) << k;
  EXPECT_EQ(rd16(kGrids + 0x000 + 16 + 0xA), 0u);   // 0xA: V from 0
  EXPECT_EQ(rd16(kGrids + 0x100 + 16 + 0xA), 16u);  // 0xB: V from 1 texel
}

TEST_F(Startup, TheCallsInOrderWithTheirArguments) {
  const harness::Outcome o = harness::checked_run(kStartup, setup());
  std::vector<u32> t;
  for (const harness::StubCall& k : o.calls) t.push_back(k.target);
  const std::vector<u32> want = {0x3F6878, 0x39C788, 0x343028, 0x343278, 0x342E38, 0x343028, 0x343278, 0x3F6D50,
                                 0x3F6A30, 0x3F6A30, 0x400460, 0x3F7000, 0x3F7000, 0x3637D0, 0x35E6B8, 0x3639B8,
                                 0x3639C0, 0x35E6B8, 0x400460, 0x396D00, 0x3F7060, 0x3639B8, 0x3639C0, 0x3FFEC0,
                                 0x400A38};
  ASSERT_EQ(t, want);
  const auto args = [&](u32 i) { return std::vector<u64>(o.calls[i].a, o.calls[i].a + 4); };
  EXPECT_EQ(args(0), (std::vector<u64>{0, 1, 2, 1}));
  EXPECT_EQ(args(2)[0], 0x10008000u);
  EXPECT_EQ(args(2)[1], 0x4F5F00u);
  EXPECT_EQ(args(3)[0], 0x10008000u);
  EXPECT_EQ(args(5)[0], 0x10009000u);
  EXPECT_EQ(args(5)[1], 0x4F7A00u);
  EXPECT_EQ(args(6)[0], 0x10009000u);
  EXPECT_EQ(args(7), (std::vector<u64>{kDisplay, 1, 0x280, 0xE0}));
  EXPECT_EQ(args(8), (std::vector<u64>{kDisplay, 1, 0x280, 0xE0}));  // both images 640 x 224
  EXPECT_EQ(args(9), (std::vector<u64>{kDisplay + 0x28, 1, 0x280, 0xE0}));
  EXPECT_EQ(args(10)[0], 0u);
  EXPECT_EQ(args(11)[1], 0u);
  EXPECT_EQ(args(12)[1], 1u);
  EXPECT_EQ(args(20)[0], 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // Its own code: the four clearing loops at 7 a quadword, one pass of the wait, the rest placed.
  EXPECT_EQ(harness::own_cycles(kStartup, kStartup, kEnd, setup()).own, 18112u);
}

// Resumed at the wait's head with the start-up's frame made: a vertical
// blank in field 0 (0) goes round again, one in field 1 ends the wait.
TEST_F(Startup, TheWaitGoesRoundUntilAVerticalBlankInFieldOne) {
  constexpr u32 kFrameSp = kSp - 0x30;
  const harness::Setup base = setup();
  EeContext& c = ps2::live_context;
  harness::reset_run();
  base.init(c);
  wr64(kFrameSp + 0x20, 0x1000);  // ra; s0 and s1 hold the stack's fill
  c.gpr[sp].lo = kFrameSp;
  c.gpr[s0].lo = kDisplay;
  c.gpr[s1].lo = 0x8C0000;
  c.pc = 0x398C88;
  harness::script(0x3F7060, {.v0 = 0});
  const u64 t0 = ps2::cycle_now();
  harness::Outcome round;
  harness::drive(harness::Mode::forced_leave, 3, round, base.writes, 0x30);
  EXPECT_FALSE(round.finished);
  EXPECT_EQ(c.pc, 0x398C89u);  // back at the head each time
  EXPECT_EQ(unit_test::call_targets(harness::calls()), (std::vector<u32>{0x3F7060, 0x3F7060, 0x3F7060}));
  EXPECT_EQ(ps2::cycle_now() - t0, 3u * 4u);  // the call and the branch, each with its slot
  harness::script(0x3F7060, {.v0 = 1});
  harness::Outcome end;
  harness::drive(harness::Mode::plain, 100, end, base.writes, 0x30);
  EXPECT_TRUE(end.finished);
  const std::vector<u32> all = unit_test::call_targets(harness::calls());
  ASSERT_GT(all.size(), 4u);
  EXPECT_EQ(all[3], 0x3F7060u);
  EXPECT_EQ(all.back(), 0x400A38u);  // the handler's line enabled by 0x398FC0
  EXPECT_EQ(c.gpr[sp].lo, kSp);
  const auto fill64 = [](u32 a) { return u64{harness::stack_fill(a)} | u64{harness::stack_fill(a + 4)} << 32; };
  EXPECT_EQ(c.gpr[s0].lo, fill64(kFrameSp));
  EXPECT_EQ(c.gpr[s1].lo, fill64(kFrameSp + 0x10));
  EXPECT_EQ(*ram(kRowByte), 0u);
}

TEST_F(Startup, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kStartup, kEnd}});
  EXPECT_EQ(mine.size() - 1, 35u);
  harness::Setup s = setup();
  s.init = [base = s.init](EeContext& c) {
    base(c);
    c.gpr[s0].lo = kDisplay;
    c.gpr[s1].lo = 0x8C0000;
    c.gpr[a0].lo = 0x1100FFF0;  // a clearing loop's last quadword
    c.gpr[v0].lo = kTemplates + 16 * 0xA;
  };
  s.frame = 0x30;
  s.writes.push_back({0x70000000, 0x200});
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
