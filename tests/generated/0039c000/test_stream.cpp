// The movie's shut-down, yield thread and disc stream reads of unit 0x39C000
// (with the harness probes); the shut-down deletes the player and closes its
// input ring (the same unit) on the real DMA controller and IPU. The command call 0x404BB8 of unit 0x404000 is a stand-in
// that answers the status command 0x2030 as a case scripts and advances the
// vertical-blank counter 0x436580 by one at each status, as the movie's
// handler would between two; the first-sector routine 0x398338, the field
// routine 0x3F7060, the command-stream routines and FlushCache are
// recording stubs; the system calls of unit 0x400000 are too, but for
// RotateThreadReadyQueue 0x400090 (where the yield 0x39CDB0 jumps), which
// returns to 0x1000 at a count a case sets: the yield thread never returns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dmac/dmac.h"
#include "hw/hw.h"
#include "hw/io.h"
#include "ipu/ipu.h"
#include "runtime/clock.h"
#include "runtime/cop.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x39C000>;
using U404 = kit::UnitInfo<0x404000>;
using U400 = kit::UnitInfo<0x400000>;

constexpr u32 kSp = 0x1F0000, kGp = 0x300000;
constexpr u32 kYieldThread = 0x39D040, kOpen = 0x39D058, kIdle = 0x39D0D0, kReady = 0x39D170, kRead = 0x39D1E0,
              kEnd = 0x39D320;
constexpr u32 kCommand = 0x404BB8, kFirstSector = 0x398338, kField = 0x3F7060, kAppend = 0x39A140, kSend = 0x39A028,
              kFlush = 0x400460, kRotate = 0x400090;
constexpr u32 kSector = 0x43656C, kSize = 0x436570, kLeft = 0x436574, kCounter = 0x436580, kFlag = kGp - 0x642A;
constexpr u32 kTable = 0x518EA8, kBuffer = 0x700000;

// The status answers, in order (then the last one again).
struct Status {
  std::vector<u64> answers;
  std::size_t next = 0;
  u32 asked = 0;
  u32 still = 0;  // the first statuses that leave the counter as it is
} status;

// Rotations of the ready queue so far, and the count that ends the run (0: never).
u32 g_rotations = 0, g_rotation_end = 0;

}  // namespace

void unit_00400000(EeContext& c, u32 e, u32 d) {
  const u32 target = e >= 1 && e <= U400::count ? U400::addr[e] : 0;
  harness::stub_enter(c, target, d);
  if (target == kRotate && ++g_rotations == g_rotation_end) c.pc = 0x1000;  // the run ends there
}
HARNESS_UNIT_STEP(00400000)

void unit_00404000(EeContext& c, u32 e, u32 d) {
  const u32 target = e >= 1 && e <= U404::count ? U404::addr[e] : 0;
  harness::stub_enter(c, target, d);
  if (target == kCommand && c.gpr[a1].lo == 0x2030 && !status.answers.empty()) {
    c.gpr[v0].lo = status.answers[std::min(status.next, status.answers.size() - 1)];
    ++status.next;
    ++status.asked;
    if (status.asked > status.still) wr32(kCounter, rd32(kCounter) + 1);
  }
}
HARNESS_UNIT_STEP(00404000)

namespace {

// A vertical blank while the chunk read waits for one: the counter moves on
// each time the wait starts.
void (*g_probe_before)(EeContext&, u32) = nullptr;
u32 g_blank_every = 1, g_wait_passes = 0;  // the counter moves at every g_blank_every-th pass
bool g_idle_blanks = false;                   // the idle wait's counter wait at 0x39D130 too
void blank_while_waiting(EeContext& c, u32 addr) {
  if ((addr == 0x39D278 || (g_idle_blanks && addr == 0x39D130)) && ++g_wait_passes % g_blank_every == 0)
    wr32(kCounter, rd32(kCounter) + 1);
  g_probe_before(c, addr);
}

class Stream : public UnitTest<0x39C000, 0x398000, 0x3F4000, 0x3F8000, 0x3FC000, 0x400000, 0x404000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    g_probe_before = kit::probe_hook;
    kit::probe_hook = &blank_while_waiting;
    g_blank_every = 1;
    g_wait_passes = 0;
    g_idle_blanks = false;
  }
  void TearDown() override { kit::probe_hook = g_probe_before; }
  static harness::Setup setup(std::vector<u64> answers, std::function<void(EeContext&)> more) {
    return {.init = from_marked(kSp, kGp,
                                [answers, more](EeContext& c) {
                                  status = {answers, 0, 0};
                                  wr32(kCounter, 100);
                                  wr16(kFlag, 0);
                                  more(c);
                                }),
            .memory = {{ram(kSector), 0x18}, {ram(kFlag), 2}},
            .writes = {{kSector, 0xC}, {kFlag, 2}}};
  }
};

std::vector<u32> commands(const harness::Outcome& o) {
  std::vector<u32> r;
  for (const auto& k : o.calls)
    if (k.target == kCommand) r.push_back(static_cast<u32>(k.a[1]));
  return r;
}
u32 count(const harness::Outcome& o, u32 target) {
  u32 n = 0;
  for (const auto& k : o.calls) n += k.target == target;
  return n;
}

TEST_F(Stream, OpenStartsTheStreamAtTheMoviesFirstSector) {
  for (const u32 index : {0u, 3u}) {
    SCOPED_TRACE(index);
    harness::script(kFirstSector, {.v0 = 0x1234 + index, .writes = {}});
    const harness::Outcome o = harness::checked_run(kOpen, setup({}, [index](EeContext& c) {
                                                      for (u32 i = 0; i < 4; ++i) wr32(kTable + 8 * i, 0x10000 * (i + 1) + 7);
                                                      c.gpr[a0].lo = index;
                                                    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(rd32(kSize), 0x10000 * (index + 1) + 7);
    EXPECT_EQ(rd32(kLeft), 0x10000 * (index + 1) + 7);
    EXPECT_EQ(rd32(kSector), 0x1234 + index);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kFirstSector, kCommand}));
    EXPECT_EQ(o.calls[0].a[0], index);
    EXPECT_EQ(o.calls[1].a[0], 1u);
    EXPECT_EQ(o.calls[1].a[1], 0x2058u);
    EXPECT_EQ(o.calls[1].a[2], 0x1234u + index);
    EXPECT_EQ(o.calls[1].a[3], index);
    EXPECT_EQ(o.calls[1].t[0], 7u);
    EXPECT_EQ(o.calls[1].t[1], 0x80u);
  }
}

TEST_F(Stream, TheIdleWaitGivesTheCounterOrFourOnAnError) {
  const struct {
    const char* what;
    std::vector<u64> answers;
    u64 v0;
    u32 asked;
    u16 flag;
  } cases[] = {{"idle at once", {0}, 101, 1, 0},
               {"busy twice", {1, 1, 0x40}, 103, 3, 0},
               {"an error first", {5}, 4, 1, 1},
               {"an error while busy", {1, 4}, 4, 2, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kIdle, setup(k.answers, [](EeContext&) {}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(status.asked, k.asked);
    EXPECT_EQ(rd16(kFlag), k.flag);
  }
  // An error on the first status does not wait: 12 to the loop, 2 the
  // status, 6 to the error's branch, 3 the exit, 6 the return.
  EXPECT_EQ(harness::checked_run(kIdle, setup({4}, [](EeContext&) {})).cycles, 12u + 2u + 6u + 3u + 6u);
}

TEST_F(Stream, TheReadyWaitAsksUpTo900Times) {
  const struct {
    const char* what;
    std::vector<u64> answers;
    u64 v0;
    u32 fields;
  } cases[] = {{"ready at once", {0x40}, 0, 0}, {"ready after three", {0, 0, 0, 0x41}, 0, 3}, {"never", {0x3F}, sx(0xFFFFFFFF), 900}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kReady, setup(k.answers, [](EeContext&) {}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(count(o, kField), k.fields);
    EXPECT_EQ(count(o, kAppend), k.fields);
    EXPECT_EQ(count(o, kSend), k.fields);
    EXPECT_EQ(status.asked, k.fields + 1);
  }
}

TEST_F(Stream, AChunkReadAccountsTheBytesLeft) {
  const struct {
    const char* what;
    u32 left;
    std::vector<u64> answers;  // the idle wait's, then the read's
    u64 v0;
    u32 left_after, sector_after;
    u16 flag;
  } cases[] = {
      {"a whole chunk", 0x10000, {0, 0x20}, 0x10000, 0, 0x120, 0},
      {"the last byte", 1, {0, 0x20}, 1, 0, 0x120, 0},
      {"more than a chunk", 0x10001, {0, 0, 0, 0x20}, 0x10000, 1, 0x120, 0},
      {"an error while idle", 0x10000, {4}, 0, 0x10000, 0x100, 1},
      {"an error while reading", 0x10000, {0, 0, 4}, 0, 0x10000, 0x100, 1},
      {"never complete", 0x10000, {0}, 0, 0x10000, 0x100, 1},
      // signed: a count with the top bit set is below a chunk, all of it taken
      {"a count with the top bit set", 0x80000000, {0, 0x20}, sx(0x80000000u), 0, 0x120, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kRead, setup(k.answers, [&k](EeContext& c) {
                                                      wr32(kSector, 0x100);
                                                      wr32(kLeft, k.left);
                                                      c.gpr[a0].lo = kBuffer;
                                                    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(rd32(kLeft), k.left_after);
    EXPECT_EQ(rd32(kSector), k.sector_after);
    EXPECT_EQ(rd16(kFlag), k.flag);
    EXPECT_EQ(count(o, kFlush), k.flag ? 0u : 1u);
    if (k.answers.size() > 1 || !k.flag || k.answers[0] == 0) {
      // The read itself: 32 sectors into the buffer.
      bool read = false;
      for (const auto& call : o.calls)
        if (call.target == kCommand && call.a[1] == 0x2059) {
          read = true;
          EXPECT_EQ(call.a[2], kBuffer);
          EXPECT_EQ(call.a[3], 0x20u);
        }
      EXPECT_EQ(read, k.answers[0] != 4);
    }
  }
  // 480 blanks without a complete read: the statuses of the idle wait and
  // the read's first, then one a blank up to the 480th.
  const harness::Outcome o = harness::checked_run(kRead, setup({0}, [](EeContext& c) {
                                                    wr32(kLeft, 5);
                                                    c.gpr[a0].lo = kBuffer;
                                                  }));
  EXPECT_EQ(status.asked, 1u + 1u + 479u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  // The flag already set: nothing read.
  const harness::Outcome f = harness::checked_run(kRead, setup({0, 0x20}, [](EeContext& c) {
                                                    c.gpr[a0].lo = kBuffer;
                                                    wr16(kFlag, 1);
                                                  }));
  EXPECT_EQ(f.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(commands(f), std::vector<u32>{0x2030});
}

// While busy the idle wait waits for the counter to move from its value at
// the start: a status that leaves it there costs one more pass of 7.
TEST_F(Stream, TheIdleWaitPassesUntilTheCounterMovesFromItsStart) {
  u64 cycles[2] = {};
  for (const u32 still : {0u, 1u}) {
    SCOPED_TRACE(still);
    g_idle_blanks = still != 0;
    g_blank_every = 2;
    const harness::Outcome o = harness::checked_run(kIdle, setup({1, 0}, [still](EeContext&) {
      status.still = still;
      g_wait_passes = 0;
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 102u);  // 100, moved once by a status and once by the probe, or by both
    EXPECT_EQ(status.asked, 2u);
    EXPECT_EQ(g_wait_passes, still ? 3u : 0u);  // a wait after each status, the first of two passes
    EXPECT_EQ(rd16(kFlag), 0u);
    cycles[still] = o.cycles;
  }
  EXPECT_EQ(cycles[1], cycles[0] + 7);
}

// The read's blank wait passes until the counter moves: a blank every
// second pass adds one pass of 7 to each wait, and nothing else changes.
TEST_F(Stream, TheReadsBlankWaitPassesUntilTheCounterMoves) {
  u64 cycles[2] = {};
  for (const u32 every : {1u, 2u}) {
    SCOPED_TRACE(every);
    g_blank_every = every;
    g_wait_passes = 0;
    const harness::Outcome o = harness::checked_run(kRead, setup({0, 0, 0, 0x20}, [](EeContext& c) {
                                                      g_wait_passes = 0;
                                                      wr32(kSector, 0x100);
                                                      wr32(kLeft, 0x10001);
                                                      c.gpr[a0].lo = kBuffer;
                                                    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x10000u);
    EXPECT_EQ(rd32(kLeft), 1u);
    EXPECT_EQ(rd32(kSector), 0x120u);
    EXPECT_EQ(rd16(kFlag), 0u);
    EXPECT_EQ(status.asked, 4u);
    EXPECT_EQ(g_wait_passes, 2 * every);  // two waits
    cycles[every - 1] = o.cycles;
  }
  EXPECT_EQ(cycles[1], cycles[0] + 2 * 7);
}

// The work area the gp words give the start.
constexpr u32 kRingBase = 0x900000, kRecords = 0x1200000, kRecordSize = 0x85740;
void put_work_area() {
  const std::pair<i32, u32> words[] = {{-0x6450, kRingBase}, {-0x6458, 0xB00000}, {-0x6448, 0x600000},
                                       {-0x645C, 0x6F0000},  {-0x6440, 0x480000}, {-0x6464, 0x81000000},
                                       {-0x6460, kRecords},  {-0x6454, 0x1F8000}, {-0x6444, 0x1F4000}};
  for (const auto& [off, v] : words) wr32(kGp + off, v);
  wr32(kTable + 8, 0x123456);
}
Spans work_area_writes() {
  return {{0x4365D0, 0xAC},          {0x206F0000, 0x101 * 16}, {0x480000, 0x200 * 24}, {0x436550, 0x14},
          {kRingBase + 0xF0000, 12}, {kGp - 0x643C, 8},       {0x436684, 4},         {kSector, 0xC},
          {0x1000E000, 0x20},        {0x1000B400, 0x40},       {0x1000F590, 4},       {0x436590, 4},
          {kRecords, 5 * kRecordSize}};
}

// The start: DMA on and channel 2's status cleared, the byte ring, the
// player (its ring on the real channel 4) and the frame queue set up in the
// work area the gp words give, the two threads created and started with
// their records, the stream opened, the handler added and enabled with
// interrupts held off.
TEST_F(Stream, TheStartSetsTheMovieUp) {
  harness::script(0x3FFFE0, {.v0 = 0x21, .writes = {}});
  harness::script(0x3FFEC0, {.v0 = 0x11, .writes = {}});
  harness::script(kFirstSector, {.v0 = 0x500, .writes = {}});
  const harness::Outcome o =
      harness::checked_run(0x39CDC0, {.init = from_marked(kSp, kGp,
                                                          [](EeContext& c) {
                                                            ee_set_eie(c, true);
                                                            status = {{0}, 0, 0};
                                                            put_work_area();
                                                            dmac_reset();
                                                            ps2::ipu::reset();
                                                            ps2::hw::io_write32(0x1000E000, 0x100);
                                                            ps2::hw::dstat_write(0x5);
                                                            c.gpr[a0].lo = 1;
                                                          }),
                                      .writes = work_area_writes()});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  std::vector<u32> t;
  for (const auto& k : o.calls) t.push_back(k.target);
  const std::vector<u32> want = {0x400460, 0x3F8E48, 0x3F8E98, 0x3F92F8, 0x3F92F8, 0x3F92F8, 0x3F92F8, 0x3F92F8, 0x3F92F8,
                                 0x4001E0, 0x3F8608, 0x3FFFE0, 0x400000, 0x3FFFE0, 0x400000, kFirstSector, kCommand,
                                 0x3FFEC0, 0x400A38};
  ASSERT_EQ(t, want);
  EXPECT_EQ(o.calls[2].a[1], 0xB00000u);  // the decoder's work area
  EXPECT_EQ(o.calls[2].a[2], 0x13B800u);
  EXPECT_EQ(o.calls[10].a[3], 0x39E4B8u);  // the feeding as the handler
  EXPECT_EQ(o.calls[10].t[0], kRingBase);
  EXPECT_EQ(o.calls[12].a[0], 0x21u);
  EXPECT_EQ(o.calls[12].a[1], 0u);
  EXPECT_EQ(o.calls[14].a[1], 0x4365D0u);  // the decode thread's argument
  EXPECT_EQ(o.calls[16].a[3], 1u);         // the stream of movie 1
  EXPECT_EQ(o.calls[17].a[0], 2u);
  EXPECT_EQ(o.calls[17].a[1], 0x39E268u);
  EXPECT_EQ(o.calls[17].a[2], 0u);
  EXPECT_EQ(o.calls[18].a[0], 2u);
  EXPECT_EQ(rd32(kGp - 0x6438), 0x21u);
  EXPECT_EQ(rd32(kGp - 0x643C), 0x21u);
  EXPECT_EQ(rd32(0x436684), 0x11u);
  EXPECT_EQ(rd32(kSize), 0x123456u);
  EXPECT_EQ(rd32(0x436550), 0x21000000u);  // the pictures, uncached
  EXPECT_EQ(rd32(0x436550 + 0x10), 5u);
  EXPECT_EQ(rd32(0x4365D0 + 0x48), 0x600000u);  // the input ring's data
  EXPECT_EQ(ps2::hw::io_read32(0x1000E000), 0x103u);
  EXPECT_EQ(ps2::hw::dstat_read() & 0x4, 0u);  // channel 2's status cleared
  EXPECT_TRUE(ee_mfc0(const_cast<EeContext&>(o.ctx), kCop0Status, 0) & kStatusEie);
  // The thread records: the decode thread's last on the stack; both stored
  // in their orders.
  const u32 rec = kSp - 0x80;
  EXPECT_EQ(rd32(rec + 4), 0x39EB78u);
  EXPECT_EQ(rd32(rec + 8), 0x1F4000u);
  EXPECT_EQ(rd32(rec + 0xC), 0x4000u);
  EXPECT_EQ(rd32(rec + 0x10), 0x5FD0F0u);
  EXPECT_EQ(rd32(rec + 0x14), 0u);
  EXPECT_EQ(rd32(rec + 0x20), 0u);
  std::vector<u32> order;
  for (const auto& st : o.stores)
    if (st.addr >= rec && st.addr < rec + 0x24 && st.size == 4) order.push_back(st.addr - rec);
  EXPECT_EQ(order, (std::vector<u32>{4, 8, 0xC, 0x14, 0x10, 0x20, 4, 8, 0xC, 0x10, 0x14, 0x20}));
}

// The shut-down: both threads terminated and deleted (the decode thread
// first), the handler removed with interrupts held off, the player deleted
// (its ring closed: channel 4 stopped, the semaphore deleted), the IPU reset.
TEST_F(Stream, TheShutDownEndsTheThreadsAndTheHandler) {
  const harness::Outcome o = harness::checked_run(
      0x39CF90, {.init = from_marked(kSp, kGp,
                                     [](EeContext& c) {
                                       ee_set_eie(c, true);
                                       wr32(kGp - 0x6450, 0x600000);
                                       wr32(kGp - 0x643C, 7);
                                       wr32(kGp - 0x6438, 6);
                                       wr32(0x436684, 0x11);
                                       std::memset(ram(0x436618), 0, 0x60);
                                       wr32(0x436618 + 0x40, 0x2A);
                                       dmac_reset();
                                       ps2::ipu::reset();
                                       ps2::hw::io_write32(0x1000B410, 0x600100);
                                       const u8 q[16] = {1};
                                       ps2::ipu::write_fifo(q);
                                     }),
                 .writes = {{0x436618, 0x60}, {0x1000B400, 0x40}, {0x1000F590, 4}, {0x10002010, 4}}});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x40000000u);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{0x400030, 0x3FFFF0, 0x400030, 0x3FFFF0, 0x4009D0, 0x3FFEE0, 0x4001F0,
                                               0x3F90D8}));
  const u64 want[][2] = {{7, 0}, {7, 0}, {6, 0}, {6, 0}, {2, 0}, {2, 0x11}, {0x2A, 0}, {0x4365D0, 0}};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(o.calls[i].a[0], want[i][0]) << i;
    if (want[i][1]) {
      EXPECT_EQ(o.calls[i].a[1], want[i][1]) << i;
    }
  }
  EXPECT_TRUE(ee_mfc0(const_cast<EeContext&>(o.ctx), kCop0Status, 0) & kStatusEie);
  EXPECT_EQ(ps2::hw::io_read32(0x1000B400), 5u);
  EXPECT_EQ(ps2::hw::io_read32(0x1000B410), 0u);
  EXPECT_EQ(ps2::ipu::read_reg(0x10002010) & 0xF, 0u);  // the input FIFO emptied by the reset
}

// The thread never returns: each pass rotates the ready queue at priority 0
// (4 of the thread's own, 2 of the yield), until the stand-in ends the run at
// the fifth.
TEST_F(Stream, TheYieldThreadYieldsForever) {
  const harness::Outcome o = harness::checked_run(kYieldThread, setup({}, [](EeContext&) {
                                                    g_rotations = 0;
                                                    g_rotation_end = 5;
                                                  }));
  g_rotation_end = 0;
  ASSERT_EQ(o.calls.size(), 5u);
  for (const auto& k : o.calls) {
    EXPECT_EQ(k.target, kRotate);
    EXPECT_EQ(k.a[0], 0u);
  }
  EXPECT_EQ(o.cycles, 2u + 6u * 4u + 4u);  // the fifth pass up to the yield's return
  EXPECT_EQ(rd64(kSp - 0x10), 0x1000u);  // ra kept in its frame
}

TEST_F(Stream, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s = setup({0x60}, [](EeContext& c) {
    g_rotations = 0;
    g_rotation_end = 3;  // the yield thread's entries end at the third rotation
    c.gpr[a0].lo = kBuffer;
    c.gpr[s0].lo = harness::sweep_address() < kIdle ? 0x430000 : 100;
    c.gpr[s2].lo = 0x430000;
    c.gpr[s3].lo = 99;  // the counters the waits started from: 100 now
    if (harness::sweep_address() >= kIdle) c.gpr[s0].lo = 99;
    if (harness::sweep_address() >= kRead) c.gpr[s0].lo = kBuffer;
    if (harness::sweep_address() < 0x39CF90) {  // the start
      put_work_area();
      c.gpr[s0].lo = 0x4365D0;
      c.gpr[s1].lo = 0x5FD0F0;
      c.gpr[s2].lo = 1;
      c.gpr[s3].lo = 0x430000;
      c.gpr[a0].lo = harness::sweep_address() == 0x39CDC0 ? 1 : kRingBase;
    }
  });
  s.max_dispatches = 2000;
  s.writes.push_back({0x436618, 0x60});
  s.writes.push_back({0x1000B400, 0x40});
  s.writes.push_back({0x1000F590, 4});
  s.writes.push_back({0x10002010, 4});
  s.writes.push_back({0x4365D0, 0xAC});
  s.writes.push_back({kGp - 0x6440, 0x30});
  s.writes.push_back({0x436684, 4});
  s.writes.push_back({0x1000E000, 0x20});
  s.writes.push_back({0x436550, 0x14});
  s.writes = s.writes + work_area_writes();
  s.frame = 0x50;
  const std::vector<u32> mine = harness::entries_in<L>({{0x39CDC0, kEnd}});
  EXPECT_EQ(mine.size() - 1, 15u + 11u + 26u);
  const std::vector<std::string> f = harness::sweep_entries<L>(mine, s);
  g_rotation_end = 0;
  for (const auto& x : f) ADD_FAILURE() << x;
}

}  // namespace
