// The EE copy of VIF1 while the VIF ring exists (no worker drains it here):
// every input is posted before it runs, and the copy moves registers only.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gs/command_ring.h"
#include "vif/vif.h"
#include "vu/vu1.h"
#include "vu/vu_memory.h"

namespace {

constexpr u32 code(u32 cmd, u32 num = 0, u32 imm = 0) { return cmd << 24 | num << 16 | imm; }

struct Record {
  i32 command, arg0, arg1;
  std::vector<u32> words;
};

std::vector<Record> take_all() {
  std::vector<Record> out;
  RingHeader h{};
  const u8* p = nullptr;
  while (vif_ring.peek(h, p)) {
    Record r{h.command, h.arg0, h.arg1, std::vector<u32>(h.size / 4)};
    if (h.size != 0) std::memcpy(r.words.data(), p, h.size);
    out.push_back(r);
    vif_ring.release(h);
  }
  return out;
}

TEST(VifRing, EeCopyPostsFirstAndKeepsOnlyRegisters) {
  vif_reset();
  std::memset(vu1_micro, 0, sizeof vu1_micro);
  std::memset(vu1_data, 0xEE, sizeof vu1_data);
  vu1_reset();
  vif_ring.allocate(1 << 16);
  ASSERT_TRUE(vif_ring_active());
  take_all();  // the reset went to the ring

  const u32 gen = vu_code_dirty.generation[1];
  std::vector<u32> w = {code(0x4A, 1, 0), 0x11111111, 0x22222222,   // MPG: not written here
                        code(0x01, 0, 0x0101), code(0x03, 0, 0x20),  // STCYCL, BASE
                        code(0x6C, 1, 0x10), 1, 2, 3, 4,             // MODE 0 UNPACK: nothing
                        code(0x05, 0, 2), code(0x30), 5, 5, 5, 5,    // MODE 2, STROW
                        code(0x60, 1, 0), 1,                         // MODE 2 UNPACK: rows move
                        code(0x14, 0, 0), code(0x17), 0};            // MSCAL, MSCNT: registers
  while (w.size() % 4) w.push_back(0);
  const u32 vi1 = vu1_regs.vi[1];
  vif_fifo_write(1, w.data(), static_cast<u32>(w.size() / 4));
  vif_write_reg(1, 0x30, 0x77);

  const std::vector<Record> posted = take_all();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].command, static_cast<i32>(RingCommand::Vif1Dma));
  EXPECT_EQ(posted[0].arg0, static_cast<i32>(w.size() / 4));
  EXPECT_EQ(posted[0].words, w);
  EXPECT_EQ(posted[1].command, static_cast<i32>(RingCommand::Vif1Write));
  EXPECT_EQ(posted[1].arg0, 0x30);
  EXPECT_EQ(posted[1].arg1, 0x77);

  const VifState& e = vif_state(kVifRecordEe);
  EXPECT_EQ(e.r[0], 6u);
  EXPECT_EQ(e.r[3], 6u);
  EXPECT_EQ(e.num, 0u);
  EXPECT_EQ(e.dbf, 0u);     // two starts
  EXPECT_EQ(e.tops, 0x20u);  // BASE (OFST 0)
  EXPECT_EQ(e.top, 0x20u);
  EXPECT_EQ(e.mark, 0x77u);
  // VU1 untouched: micro memory, data memory, its registers, TOP.
  EXPECT_EQ(vu_code_dirty.generation[1], gen);
  u32 m[2];
  std::memcpy(m, vu1_micro, 8);
  EXPECT_EQ(m[0], 0u);
  for (u32 i = 0; i < sizeof vu1_data; ++i) ASSERT_EQ(vu1_data[i], 0xEE) << i;
  EXPECT_EQ(vu1_regs.vi[1], vi1);
  EXPECT_EQ(vu_top_itop[1], 0u);
  // The worker copy is left to the worker.
  EXPECT_EQ(vif_state(kVifRecordWorker).cycle, 0u);
}

}  // namespace

namespace {

TEST(VifRing, ABlockLargerThanTheRingTakesIsPostedInPieces) {
  vif_reset();
  vif_ring.allocate(1 << 16);  // takes at most 2047 qwords per record
  take_all();
  std::vector<u32> w(4 * 5000);
  for (u32 i = 0; i < w.size(); ++i) w[i] = (i & 1) ? 0x01000000u | (i & 0xFFFF) : 0u;  // NOP, STCYCL
  std::vector<u32> got;
  std::vector<i32> counts;
  // The consumer side is this thread: post and take in turns.
  for (u32 q = 0; q < 5000; q += 1000) {
    vif_fifo_write(1, w.data() + 4 * q, 1000);
    for (const Record& r : take_all()) {
      counts.push_back(r.arg0);
      got.insert(got.end(), r.words.begin(), r.words.end());
    }
  }
  EXPECT_EQ(got, w);
  EXPECT_EQ(vif_state(kVifRecordEe).cycle, (w.back() & 0xFFFF));
  vif_ring.allocate(8192);  // 255 qwords per record
  take_all();
  vif_fifo_write(1, w.data(), 300);
  counts.clear();
  got.clear();
  for (const Record& r : take_all()) {
    counts.push_back(r.arg0);
    got.insert(got.end(), r.words.begin(), r.words.end());
  }
  EXPECT_EQ(counts, (std::vector<i32>{255, 45}));
  EXPECT_EQ(got, std::vector<u32>(w.begin(), w.begin() + 1200));
}

}  // namespace
