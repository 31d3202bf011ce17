#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "gs/command_ring.h"
#include "hw/hw.h"
#include "runtime/vif_worker.h"
#include "vif/vif.h"
#include "vu/vu1.h"
#include "vu/vu_memory.h"

namespace {

constexpr u32 code(u32 cmd, u32 num = 0, u32 imm = 0) { return cmd << 24 | num << 16 | imm; }
constexpr u32 kI = 1u << 31;

std::vector<u32> raised;
void record_raise(u32 line) { raised.push_back(line); }

void feed(std::vector<u32> words) {
  while (words.size() % 4) words.push_back(0);
  vif_fifo_write(1, words.data(), static_cast<u32>(words.size() / 4));
}

// Everything posted so far has run on the worker.
void fence() {
  const u32 seen = ps2::worker_fence_count.load();
  vif_ring.post(RingCommand::Fence, 0, 0, nullptr, 0);
  wait_counter_change(ps2::worker_fence_count, seen);
}

void expect_same_copies() {
  const VifState& e = vif_state(kVifRecordEe);
  const VifState& w = vif_state(kVifRecordWorker);
  EXPECT_EQ(e.tops, w.tops);
  EXPECT_EQ(e.top, w.top);
  EXPECT_EQ(e.itop, w.itop);
  EXPECT_EQ(e.dbf, w.dbf);
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(e.r[k], w.r[k]) << "R" << k;
  EXPECT_EQ(e.num, w.num);
  EXPECT_EQ(e.code, w.code);
  EXPECT_EQ(e.stat, w.stat);
  EXPECT_EQ(e.stalled, w.stalled);
  EXPECT_EQ(e.pending, w.pending);
}

// One worker per process: this file has a single test.
TEST(VifDual, EeCopyAndWorkerCopyStayInStep) {
  vif_reset();
  vif_reset_worker_copy();
  std::memset(vu1_data, 0, sizeof vu1_data);
  std::memset(vu1_micro, 0, sizeof vu1_micro);
  ps2::hw::intc_raise_observer = record_raise;
  gs_ring.allocate(1 << 16);
  vif_ring.allocate(1 << 20);
  std::thread(ps2::vif_worker_main).detach();

  // The double-buffer set-up, MODE 2 rows, a
  // MODE 0 upload, two starts and an i bit with words behind it.
  // Two programs that only end, at 0x00 and 0x10 (where MSCNT goes on).
  feed({code(0x4A, 4, 0), 0x8000033C, 0x400002FF, 0x8000033C, 0x000002FF, 0x8000033C, 0x400002FF,
        0x8000033C, 0x000002FF});
  feed({code(0x01, 0, 0x0101), code(0x03, 0, 0x40), code(0x02, 0, 0x20), code(0x04, 0, 0x11),
        code(0x30), 10, 20, 30, 40, code(0x05, 0, 2), code(0x60, 2, 0x100), 1, 2});
  feed({code(0x05, 0, 0), code(0x6C, 1, 0x8010), 5, 6, 7, 8, code(0x14), code(0x17),
        kI | code(0x15), code(0x07, 0, 1), code(0x6C, 2, 0), 9});
  fence();

  const VifState& e = vif_state(kVifRecordEe);
  EXPECT_EQ(e.stalled, 1u);
  EXPECT_EQ(e.r[0], 13u);
  EXPECT_EQ(e.r[3], 43u);
  EXPECT_EQ(e.tops, 0x60u);  // three starts after OFFSET: BASE+OFST, BASE, BASE+OFST
  EXPECT_EQ(e.dbf, 1u);
  EXPECT_FALSE(e.pending.empty());
  expect_same_copies();
  EXPECT_EQ(raised, (std::vector<u32>{5}));  // once, from the EE copy

  // The worker wrote VU1 data memory: the MODE 2 rows and the V4-32 at
  // TOPS + 0x10, TOPS being BASE before the first start.
  u32 q[4];
  std::memcpy(q, vu1_data + 0x101 * 16, 16);
  EXPECT_EQ(q[0], 13u);
  std::memcpy(q, vu1_data + (0x40 + 0x10) * 16, 16);
  EXPECT_EQ(q[0], 5u);
  EXPECT_EQ(q[3], 8u);

  // STC reaches both copies: the pending words run on each.
  vif_write_reg(1, 0x10, 8);
  feed({3, 3, 3, 3, 4, 4, 4, 4, code(0x07, 0, 2)});
  fence();
  EXPECT_EQ(e.stalled, 0u);
  EXPECT_EQ(vif_read_reg(1, 0x30), 2u);
  expect_same_copies();
  EXPECT_TRUE(e.pending.empty());
  EXPECT_EQ(vif_state(kVifRecordWorker).mark, 2u);
  ps2::hw::intc_raise_observer = nullptr;
}

}  // namespace
