#pragma once
// The DMAC with recorders in place of its devices.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dmac/dmac.h"
#include "hw/hw.h"
#include "runtime/memory.h"

namespace dmactest {

inline constexpr u32 kChcr = 0x00, kMadr = 0x10, kQwc = 0x20, kTadr = 0x30, kAsr0 = 0x40, kAsr1 = 0x50,
                     kSadr = 0x80;
inline constexpr u32 kBase[10] = {0x10008000, 0x10009000, 0x1000A000, 0x1000B000, 0x1000B400,
                                  0x1000C000, 0x1000C400, 0x1000C800, 0x1000D000, 0x1000D400};
inline constexpr u32 kDCtrl = 0x1000E000, kDSqwc = 0x1000E030, kDRbsr = 0x1000E040, kDRbor = 0x1000E050;

// One delivery: the device, where it read from, and a copy of the qwords.
struct Delivery {
  u32 device;  // 0, 1: VIF; 2: GIF path 3
  const u8* source;
  std::vector<u8> bytes;
  u32 qwords() const { return static_cast<u32>(bytes.size() / 16); }
  u32 word(u32 i) const {
    u32 w;
    std::memcpy(&w, bytes.data() + 4 * i, 4);
    return w;
  }
};

struct Sink {
  std::vector<Delivery> got;
  u8 stalled[2] = {0, 0};
  // Set the stall after this many VIF deliveries (0: never).
  u32 stall_after = 0;
  u32 gs_counter = 0;
  std::vector<std::pair<u8*, u32>> gs_reads;
};

inline Sink* sink = nullptr;

inline void record(u32 device, const void* q, u32 n) {
  const u8* p = static_cast<const u8*>(q);
  sink->got.push_back({device, p, std::vector<u8>(p, p + size_t{16} * n)});
}

inline void fake_vif(u32 vif, const void* q, u32 n) {
  record(vif, q, n);
  if (sink->stall_after != 0 && sink->got.size() >= sink->stall_after) sink->stalled[vif] = 1;
}
inline u8 fake_stalled(u32 vif) { return sink->stalled[vif & 1]; }
inline void fake_gif(const void* q, u32 n) { record(2, q, n); }
// Each word read from the GS is a running count.
inline void fake_gs_read(void* dst, u32 n) {
  sink->gs_reads.push_back({static_cast<u8*>(dst), n});
  u32* w = static_cast<u32*>(dst);
  for (u32 i = 0; i < 4 * n; ++i) w[i] = ++sink->gs_counter;
}

class DmacTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sink = &s;
    dmac_devices = {&fake_vif, &fake_stalled, &fake_gif, &fake_gs_read};
    dmac_reset();
    ps2::hw::state.dstat = 0;
  }
  void TearDown() override {
    dmac_restore_devices();
    sink = nullptr;
  }

  static void wr(u32 ch, u32 off, u32 v) { dmac_write_reg(kBase[ch] + off, v); }
  static u32 rd(u32 ch, u32 off) { return dmac_read_reg(kBase[ch] + off); }
  static const DmaChannel& chan(u32 ch) { return dmac_channel(ch); }
  static bool dstat(u32 ch) { return (ps2::hw::state.dstat >> ch) & 1; }
  static bool running(u32 ch) { return (rd(ch, kChcr) & kChcrStr) != 0; }

  // A source tag qword at RAM offset `at`; `hi` fills the upper 64 bits.
  static void tag(u32 at, u32 id, u32 qwc, u32 addr = 0, bool irq = false, u64 hi = 0) {
    const u64 lo = u64{qwc & 0xFFFF} | (u64{id} << 28) | (irq ? 1ull << 31 : 0) | (u64{addr} << 32);
    u8* p = ps2::ee_ram + at;
    std::memcpy(p, &lo, 8);
    std::memcpy(p + 8, &hi, 8);
  }
  // `n` qwords at `at` whose first word is `mark` + i.
  static void data(u8* mem, u32 at, u32 n, u32 mark) {
    for (u32 i = 0; i < n; ++i) {
      const u32 w[4] = {mark + i, 0, 0, 0};
      std::memcpy(mem + at + 16 * i, w, 16);
    }
  }
  // The first word of every qword delivered, in order.
  std::vector<u32> marks() const {
    std::vector<u32> m;
    for (const Delivery& d : s.got)
      for (u32 i = 0; i < d.qwords(); ++i) m.push_back(d.word(4 * i));
    return m;
  }
  static void start_chain(u32 ch, u32 tadr, u32 extra = 0) {
    wr(ch, kTadr, tadr);
    wr(ch, kQwc, 0);
    wr(ch, kChcr, kChcrStr | kChcrDir | (1u << 2) | extra);
  }

  Sink s;
};

}  // namespace dmactest
