/*
 * Runs the VIF worker on a real thread and checks, from the posting side, what it keeps to itself
 * and what it passes on to the GS ring, where the test thread takes the records as the render
 * thread would. A fence is the meeting point: posted behind other records, it changes a counter
 * once the worker reaches it, and worker state is read after that. Later tests leave the worker
 * out to check direct posting, then drain the GS ring itself. Rings, registers and counters are
 * globals and the worker is detached, so checks for zero counts rely on a fresh process per test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "gs/command_ring.h"
#include "gs/display.h"
#include "gs/ring_consumer.h"
#include "runtime/memory.h"
#include "runtime/vif_worker.h"
#include "vif/vif.h"
#include "vu/vu1.h"

namespace {

// Owned copy of one ring record. The defaulted comparison covers all four fields, so comparing two
// vectors of these checks order, arguments and payload bytes together.
struct Seen {
  i32 command;
  i32 arg0;
  i32 arg1;
  std::vector<u8> payload;
  bool operator==(const Seen&) const = default;
};

// Byte i is seed + 3i, modulo 256: bytes_of(5, 7) gives 7, 10, 13, 16, 19. Different seeds keep a
// swapped payload from comparing equal.
std::vector<u8> bytes_of(u32 n, u8 seed) {
  std::vector<u8> v(n);
  for (u32 i = 0; i < n; ++i) v[i] = static_cast<u8>(seed + i * 3);
  return v;
}

// Takes `n` records from the GS ring as the render thread would.
std::vector<Seen> take_gs(std::size_t n) {
  std::vector<Seen> out;
  RingHeader h{};
  const u8* p = nullptr;
  // There is no overall time limit: if fewer than `n` records ever arrive, the test hangs here
  // rather than failing.
  while (out.size() < n) {
    if (!gs_ring.peek(h, p)) {
      gs_ring.wait(5);
      continue;
    }
    // The payload is copied before the release, because `p` points at the record being given back
    // to the ring.
    out.push_back({h.command, h.arg0, h.arg1, std::vector<u8>(p, p + h.size)});
    gs_ring.release(h);
  }
  return out;
}

// Both rings are allocated before the thread starts, since the worker reads one and writes the
// other. The thread is never joined; it lives until the process ends.
void start_worker() {
  gs_ring.allocate(1 << 16);
  vif_ring.allocate(1 << 16);
  std::thread(ps2::vif_worker_main).detach();
}

// Posts Fence directly to the VIF ring and waits for the worker to reach it.
void fence() {
  // The count is read before the post. Read afterwards, it could already include this fence, and
  // the wait would be for a change that never comes.
  const u32 seen = ps2::worker_fence_count.load();
  vif_ring.post(RingCommand::Fence, 0, 0, nullptr, 0);
  wait_counter_change(ps2::worker_fence_count, seen);
}

// --- The worker, on a real thread --------------------------------------------

TEST(VifWorker, FenceCompletesOnlyAfterTheRecordsBeforeIt) {
  start_worker();
  constexpr int kDma = 50;
  // Register writes the worker copy keeps: ERR, MARK, R0, C0 in turn.
  constexpr u32 kWritten[4] = {0x20, 0x30, 0x100, 0x140};
  // Each pass posts one transfer and one register write, so the registers are last written in
  // passes 46 (R0), 47 (C0), 48 (ERR) and 49 (MARK), which gives the expected values below.
  for (int i = 0; i < kDma; ++i) {
    const u32 n = static_cast<u32>(i);
    // Four qwords of VIFcodes: STCYCL n, STMASK, MARK n, NOPs.
    const u32 codes[16] = {0x01000000 | n, 0x20000000, 0xABC00000 | n, 0x07000000 | n};
    // The first argument counts qwords: 16 words are 64 bytes, or 4 qwords.
    vif_ring.post(RingCommand::Vif1Dma, 4, 0, codes, sizeof codes);
    vif_ring.post(RingCommand::Vif1Write, static_cast<i32>(kWritten[i % 4]), 1000 + i, nullptr, 0);
  }
  // Same steps as fence(), written out because `seen` is needed again below to show that exactly
  // one fence was counted.
  const u32 seen = ps2::worker_fence_count.load();
  vif_ring.post(RingCommand::Fence, 0, 0, nullptr, 0);
  wait_counter_change(ps2::worker_fence_count, seen);
  // Everything in front of the fence was executed and consumed.
  EXPECT_GE(vif_ring.consume_count(), 2u * kDma);
  const VifState& w = vif_state(kVifRecordWorker);
  EXPECT_EQ(w.cycle, u32{kDma - 1});  // the last transfer's codes
  // The low bits of 0xABC00000 are clear, so OR-ing in n = 49 equals adding kDma - 1. The value is
  // the data word following STMASK.
  EXPECT_EQ(w.mask, 0xABC00000u + kDma - 1);
  EXPECT_TRUE(w.pending.empty());
  // The last write to each register; MARK's came after the last MARK code.
  EXPECT_EQ(w.err, 1000u + 48);
  EXPECT_EQ(w.mark, 1000u + 49);
  EXPECT_EQ(w.r[0], 1000u + 46);
  EXPECT_EQ(w.c[0], 1000u + 47);
  EXPECT_EQ(ps2::worker_fence_count.load(), seen + 1);
  // Posted straight to the ring: the emulation thread's copy saw none of it.
  EXPECT_EQ(vif_read_reg(1, 0x30), 0u);
  // The worker's own work never reaches the GS ring.
  EXPECT_EQ(gs_ring.post_count(), 0u);
}

// The emulation thread's loads and stores of VU1 memory wait for the worker
// to finish what was posted before them; with nothing posted since the last
// fence they post none.
TEST(VifWorker, Vu1MemoryAccessFencesOnlyWhenWorkIsOutstanding) {
  start_worker();
  const u32 f0 = ps2::worker_fence_count.load();
  (void)ee_load32_slow(0x1100C000);
  // The first access costs one fence even though this test has posted nothing yet. Later accesses
  // are measured against that.
  EXPECT_EQ(ps2::worker_fence_count.load(), f0 + 1);
  (void)ee_load32_slow(0x1100C004);
  // A store to VU1 memory does not itself count as outstanding work, so the count stays put after
  // it.
  ee_store32_slow(0x1100C010, 5);
  EXPECT_EQ(ps2::worker_fence_count.load(), f0 + 1) << "nothing was posted since the fence";
  // STCYCL 4/4, UNPACK V4-32 of one qword to VU1 data 0, padding.
  const u32 words[8] = {0x01000404, 0x6C010000, 0x11111111, 0x22222222, 0x33333333, 0x44444444, 0, 0};
  // Two qwords go in through the FIFO path, which makes work outstanding again: the next access
  // has to fence, and only the next one.
  vif_fifo_write(1, words, 2);
  // Offset 0xC is the fourth word of the unpacked qword. Reading 0x44444444 shows that the load
  // waited for the UNPACK and did not just count a fence.
  EXPECT_EQ(ee_load32_slow(0x1100C00C), 0x44444444u);
  EXPECT_EQ(ps2::worker_fence_count.load(), f0 + 2);
  EXPECT_EQ(ee_load32_slow(0x1100C000), 0x11111111u);
  EXPECT_EQ(ps2::worker_fence_count.load(), f0 + 2);
}

TEST(VifWorker, GsWorkIsForwardedUnchangedAndInPostingOrder) {
  start_worker();
  // The 5-byte payload checks that a length which is no multiple of a word or qword survives
  // forwarding.
  const std::vector<u8> regs = bytes_of(48, 9), key = bytes_of(32, 4), odd = bytes_of(5, 7);
  // One list serves as both input and expected output, so a record that is dropped, reordered or
  // altered breaks the comparison.
  const std::vector<Seen> posted = {
      {static_cast<i32>(RingCommand::Vblank), 0, 0, {}},
      {static_cast<i32>(RingCommand::GifReset), 11, -12, odd},
      {static_cast<i32>(RingCommand::GsReset), 0, 0, {}},
      {static_cast<i32>(RingCommand::GsSoftReset), 1, 2, {}},
      {static_cast<i32>(RingCommand::Present), 0, 0, regs},
      {static_cast<i32>(RingCommand::FifoRead), 8, 0, bytes_of(8, 2)},
      {static_cast<i32>(RingCommand::GsState), 0, 0, bytes_of(8, 3)},
      {static_cast<i32>(RingCommand::FifoVerify), 3, 0, key},
      {99, -1, 77, odd},  // unknown: passed on untouched
      {-5, 0, 0, {}},
  };
  for (const Seen& s : posted)
    vif_ring.post(s.command, s.arg0, s.arg1, s.payload.data(), static_cast<u32>(s.payload.size()));
  EXPECT_EQ(take_gs(posted.size()), posted);
}

TEST(VifWorker, WorkerCommandsStayWithTheWorkerAroundForwardedOnes) {
  start_worker();
  const std::vector<u8> packet = bytes_of(32, 5);
  vif_ring.post(RingCommand::Vblank, 1, 0, nullptr, 0);
  // The second argument is the qword count here: 2 for 32 bytes.
  vif_ring.post(RingCommand::GifPacket, 2, 2, packet.data(), 32);
  vif_ring.post(RingCommand::GifReset, 0, 0, nullptr, 0);
  // This record and the Vif1Write after it are consumed by the worker. Six records go in and four
  // come out, and the Vblank arguments 1 and 2 tell the outer two apart.
  vif_ring.post(RingCommand::Path3Resume, 0, 0, nullptr, 0);
  vif_ring.post(RingCommand::Vif1Write, 0x30, 5, nullptr, 0);
  vif_ring.post(RingCommand::Vblank, 2, 0, nullptr, 0);
  // The packet goes on to the GS ring through the GIF, in posting order.
  const std::vector<Seen> want = {{static_cast<i32>(RingCommand::Vblank), 1, 0, {}},
                                  {static_cast<i32>(RingCommand::GifPacket), 2, 2, packet},
                                  {static_cast<i32>(RingCommand::GifReset), 0, 0, {}},
                                  {static_cast<i32>(RingCommand::Vblank), 2, 0, {}}};
  EXPECT_EQ(take_gs(4), want);
  // Four records having arrived does not rule out a fifth still on its way. After the fence the
  // worker has handled everything posted, so an empty ring is conclusive.
  fence();
  EXPECT_TRUE(gs_ring.empty());
  EXPECT_EQ(vif_state(kVifRecordWorker).mark, 5u);
}

TEST(VifWorker, Vu1ResetPostedFromTheEmulationThreadRunsOnTheWorker) {
  start_worker();
  // Non-zero values go in first, so that the zeros read later can only come from the reset.
  vu1_regs.vi[3] = 0x1234;
  vu_top_itop[1] = 9;
  vu1_reset();  // role 0: posted, not run here
  fence();
  EXPECT_EQ(vu1_regs.vi[3], 0u);
  EXPECT_EQ(vu_top_itop[1], 0u);
  // 0x3F800000 is 1.0f: the w lane of vf0 is constant 1 on the VU, so a reset must not leave it
  // zero.
  EXPECT_EQ(vu1_regs.vf[0][3], 0x3F800000u);
}

// With nothing posted, the worker just waits. The total has to grow twice, so a single one-off
// increase is not enough; a total that stops growing hangs the loops instead of failing the last
// check.
TEST(VifWorker, IdleWaitTotalGrows) {
  start_worker();
  const double first = ps2::vu_worker_wait_ms();
  while (ps2::vu_worker_wait_ms() <= first) std::this_thread::yield();
  const double second = ps2::vu_worker_wait_ms();
  while (ps2::vu_worker_wait_ms() <= second) std::this_thread::yield();
  EXPECT_GT(ps2::vu_worker_wait_ms(), first);
}

TEST(VifWorker, MalformedCountsReadNoMoreThanThePayload) {
  // A count larger than the payload must not run the readers off its end.
  start_worker();
  const std::vector<u8> one = bytes_of(16, 1);
  // Claims a million qwords while the payload holds one. The next two records claim a negative
  // count, and five qwords with no payload.
  vif_ring.post(RingCommand::Vif1Dma, 1000000, 0, one.data(), 16);
  vif_ring.post(RingCommand::GifPacket, 3, -1, one.data(), 16);
  vif_ring.post(RingCommand::Vif1Dma, 5, 0, nullptr, 0);
  // Reaching the fence is the real check: the worker got through all three records and still runs.
  fence();
  EXPECT_GE(vif_ring.consume_count(), 3u);
}

// --- Without a VIF ring -----------------------------------------------------

TEST(WithoutWorker, EmulationThreadPostsGoStraightToTheGsRing) {
  // Only the GS ring is allocated. That leaves the VIF ring inactive, and post_command then picks
  // the GS ring.
  gs_ring.allocate(4096);
  ASSERT_FALSE(vif_ring_active());
  // The temporary vector lives until the end of the full expression, so its pointer stays valid
  // for the whole call.
  post_command(RingCommand::GifPacket, 3, 1, bytes_of(16, 0).data(), 16);
  post_command(RingCommand::Vblank, 0, 0, nullptr, 0);
  const std::vector<Seen> got = take_gs(2);
  EXPECT_EQ(got[0].command, static_cast<i32>(RingCommand::GifPacket));
  EXPECT_EQ(got[1].command, static_cast<i32>(RingCommand::Vblank));
  EXPECT_EQ(vif_ring.post_count(), 0u);
}

TEST(WithoutWorker, Vu1ResetResetsAtOnce) {
  // Two passes, with no ring at all and then with just a GS ring: in neither may the reset be
  // queued.
  for (bool gs_ring_too : {false, true}) {
    if (gs_ring_too) gs_ring.allocate(4096);
    // The 0x5A fill makes each register the reset misses show up as non-zero.
    std::memset(&vu1_regs, 0x5A, sizeof vu1_regs);
    vu_top_itop[0] = vu_top_itop[3] = 7;
    vu1_reset();
    for (int r = 0; r < 32; ++r)
      for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(vu1_regs.vf[r][lane], r == 0 && lane == 3 ? 0x3F800000u : 0u);
    for (u32 w : vu_top_itop) EXPECT_EQ(w, 0u);
    EXPECT_EQ(gs_ring.post_count(), 0u);
  }
}

// No worker is started, so the posted record stays in the ring where the test can inspect it, and
// the registers keep 0x77 until a thread in role 1 runs the reset.
TEST(WithVifRing, Vu1ResetPostsFromRoleZeroAndResetsOnTheWorkersRole) {
  vif_ring.allocate(4096);
  vu1_regs.vi[1] = 0x77;
  vu1_reset();
  EXPECT_EQ(vu1_regs.vi[1], 0x77u);
  RingHeader h{};
  const u8* p = nullptr;
  ASSERT_TRUE(vif_ring.peek(h, p));
  EXPECT_EQ(h.command, static_cast<i32>(RingCommand::Vu1Reset));
  EXPECT_EQ(h.size, 0u);
  EXPECT_EQ(h.arg0, 0);
  EXPECT_EQ(h.arg1, 0);
  vif_ring.release(h);
  // In role 1 the same call resets in place and posts nothing. The join comes before the registers
  // are read.
  std::thread([] {
    thread_role() = 1;
    vu1_reset();
  }).join();
  EXPECT_EQ(vu1_regs.vi[1], 0u);
  EXPECT_TRUE(vif_ring.empty());
}

// --- The pending-render drain -----------------------------------------------

struct Drain : ::testing::Test {
  void SetUp() override { gs_ring.allocate(1 << 16); }
  // Reads the members at call time: a test sets `gpu`, `sink` or `hook` first and then drains.
  // Left alone, they mean no GPU, no sink and no hook.
  ps2::Rendered drain(double budget = 8.0) { return ps2::render_pending(gpu, sink, hook, budget); }
  bool gpu = false;
  ps2::FrameSink sink;
  std::function<void()> hook;
};

ps2::gs::DisplayRegs some_regs() {
  ps2::gs::DisplayRegs d{};
  d.pmode = 1;
  d.smode2 = u64{1} << 63;
  d.dispfb1 = 0x1400;
  d.display2 = 0x9FF;
  return d;
}

// Draining puts the calling thread in role 2 even when there is nothing to take.
TEST_F(Drain, EmptyRingGivesNothingToDo) {
  EXPECT_EQ(drain(), ps2::Rendered::Empty);
  EXPECT_EQ(thread_role(), 2);
}

TEST_F(Drain, PresentCallsTheHookThenReportsAFrame) {
  int hooks = 0;
  hook = [&] { ++hooks; };
  const ps2::gs::DisplayRegs regs = some_regs();
  gs_ring.post(RingCommand::Vblank, 0, 0, nullptr, 0);
  gs_ring.post(RingCommand::Present, 0, 0, &regs, sizeof regs);
  gs_ring.post(RingCommand::Vblank, 0, 0, nullptr, 0);
  EXPECT_EQ(drain(), ps2::Rendered::Presented);
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(gs_ring.consume_count(), 2u);  // stops right after the present
  EXPECT_EQ(ps2::gs::presents_finished(), 1u);
  // This call still consumes the trailing Vblank. Empty means the ring ran out without a present,
  // not that no record was handled.
  EXPECT_EQ(drain(), ps2::Rendered::Empty);
  EXPECT_EQ(hooks, 1);
}

// The hook still runs once and the present is still reported when there is no sink to receive a
// picture.
TEST_F(Drain, GpuPresentWithAnEmptySinkReadsNothingBack) {
  gpu = true;
  int hooks = 0;
  hook = [&] { ++hooks; };
  const ps2::gs::DisplayRegs regs = some_regs();
  gs_ring.post(RingCommand::Present, 0, 0, &regs, sizeof regs);
  EXPECT_EQ(drain(), ps2::Rendered::Presented);
  EXPECT_EQ(hooks, 1);
}

TEST_F(Drain, SinkGetsNothingWhenTheReadBackYieldsNothing) {
  int frames = 0;
  sink = [&](const u32*, u32, u32) { ++frames; };
  ps2::gs::DisplayRegs regs = some_regs();
  regs.pmode = 0;  // no circuit enabled: no picture to read back
  gs_ring.post(RingCommand::Present, 0, 0, &regs, sizeof regs);
  EXPECT_EQ(drain(), ps2::Rendered::Presented);  // and no hook set: fine
  EXPECT_EQ(frames, 0);
}

// With a budget of 0 each call handles 7 records and stops before the 8th, and the next call
// counts afresh: 7, then 14. The last 6 of the 20 never reach a check, so the third call ends with
// Empty.
TEST_F(Drain, BudgetIsCheckedBeforeEveryEighthRecord) {
  for (int i = 0; i < 20; ++i) gs_ring.post(RingCommand::Vblank, i, 0, nullptr, 0);
  struct Step {
    ps2::Rendered result;
    u32 consumed;
  } steps[] = {{ps2::Rendered::Budget, 7}, {ps2::Rendered::Budget, 14}, {ps2::Rendered::Empty, 20}};
  for (const Step& s : steps) {
    EXPECT_EQ(drain(0.0), s.result);
    EXPECT_EQ(gs_ring.consume_count(), s.consumed);
  }
}

TEST_F(Drain, AmpleBudgetDrainsEverythingInOneCall) {
  for (int i = 0; i < 100; ++i) gs_ring.post(RingCommand::GifPacket, 1, 0, nullptr, 0);
  EXPECT_EQ(drain(1e9), ps2::Rendered::Empty);
  EXPECT_EQ(gs_ring.consume_count(), 100u);
}

// Just the 8 bytes of pmode are posted. The preset 99 shows that the callback replaced `got`, and
// the later fields must read as zero.
TEST_F(Drain, ShortPresentPayloadIsZeroFilled) {
  ps2::gs::DisplayRegs got{};
  got.pmode = 99;
  const std::function<void(const ps2::gs::DisplayRegs&)> on_frame =
      [&](const ps2::gs::DisplayRegs& r) { got = r; };
  const u64 pmode = 0xABCD;
  gs_ring.post(RingCommand::Present, 0, 0, &pmode, sizeof pmode);
  EXPECT_EQ(ps2::gs::drain_commands(on_frame, 8.0), ps2::Rendered::Presented);
  EXPECT_EQ(got.pmode, 0xABCDu);
  EXPECT_EQ(got.smode2, 0u);
  EXPECT_EQ(got.display2, 0u);
}

TEST_F(Drain, PostPresentKeepsAtMostTwoPresentsInFlight) {
  // The posts need their own thread: a present beyond the limit blocks its poster until this
  // thread drains.
  std::thread emu([] {
    for (int i = 0; i < 6; ++i) ps2::gs::post_present();
  });
  // The third post waits until the drain has finished one.
  while (ps2::gs::presents_posted() < 3 || gs_ring.post_count() < 3) std::this_thread::yield();
  std::vector<ps2::gs::DisplayRegs> shown;
  const std::function<void(const ps2::gs::DisplayRegs&)> on_frame =
      [&](const ps2::gs::DisplayRegs& r) { shown.push_back(r); };
  while (shown.size() < 6) {
    if (ps2::gs::drain_commands(on_frame, 8.0) == ps2::Rendered::Empty) gs_ring.wait(5);
    const u32 finished = ps2::gs::presents_finished();
    // The bound is 3, not 2, because a present is counted and in the ring before its poster starts
    // to wait. With none finished, posted can reach 3; with one finished, 4.
    EXPECT_LE(ps2::gs::presents_posted() - finished, 3u);
  }
  // Joined only after all six were shown. Joining earlier would deadlock, with the poster waiting
  // for a drain that this thread no longer performs.
  emu.join();
  EXPECT_EQ(ps2::gs::presents_finished(), 6u);
}

// With no ring, nothing could ever finish a present, so the call must return without posting or
// counting one.
TEST(PostPresent, WithoutAGsRingPostsNothing) {
  ps2::gs::post_present();
  EXPECT_EQ(gs_ring.post_count(), 0u);
  EXPECT_EQ(ps2::gs::presents_posted(), 0u);
}

}  // namespace
