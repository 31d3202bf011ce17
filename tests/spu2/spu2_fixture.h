#pragma once
// A bare SPU2 on a bare IOP clock: the tests run its events by hand.
#include <gtest/gtest.h>

#include <vector>

#include "iop/bus.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "spu2/spu2.h"

namespace spu2test {

inline constexpr u32 kBase = 0x1F900000;
inline constexpr u32 kIStat = 0x1F801070;

inline u32 reg(u32 core, u32 r) { return kBase + core * 0x400 + r; }
inline u32 voice_reg(u32 core, u32 v, u32 sub) { return reg(core, v * 16 + sub); }
inline u32 voice_addr_reg(u32 core, u32 v, u32 sub) { return reg(core, 0x1C0 + v * 12 + sub); }

inline void w16(u32 address, u32 value) { spu2_write(address, value, 2); }
inline u32 r16(u32 address) { return spu2_read(address, 2); }

// An address register pair (IRQA, TSA, SSA, LSAX, NAX): high then low.
inline void w_addr(u32 high_reg, u32 value) {
  w16(high_reg, value >> 16);
  w16(high_reg + 2, value & 0xFFFF);
}

struct DmaDone {
  u64 time;
  u32 channel;
  bool operator==(const DmaDone&) const = default;
};

class Spu2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    iop_clock_reset();
    iop_hw_reset();
    spu2_set_sink(nullptr);
    // Kept across resets; the cases of one binary may share a process.
    spu2.statx_busy[0] = spu2.statx_busy[1] = 0;
  }

  // Runs every event due up to `time`, then leaves the clock there.
  void run_to(u64 time) {
    while (const IopEvent* e = iop_event_first()) {
      if (e->time > time) break;
      const IopEvent ev = iop_event_pop();
      if (ev.time > iop_clock.now) iop_clock.now = ev.time;
      if (ev.kind == kIopEventSpu2Batch) {
        spu2_batch(IopEventArgs{ev.kind, ev.a, ev.b, ev.c, ev.d});
        ++batches;
      } else if (ev.kind == kIopEventDma) {
        done.push_back(DmaDone{ev.time, ev.a});
      }
    }
    if (time > iop_clock.now) iop_clock.now = time;
  }

  // Starts the batch clock at the current time and runs n batches.
  void run_batches(u32 n) {
    (void)r16(reg(0, 0x19A));
    run_to(spu2.next_batch + (n - 1) * kSpu2BatchCycles);
  }

  bool line9() { return (iop_read32(kIStat) >> kIopLineSpu2) & 1; }
  void clear_line9() { iop_write32(kIStat, ~(1u << kIopLineSpu2)); }

  void put_iop16(u32 address, u16 v) {
    iop_ram[address] = static_cast<u8>(v);
    iop_ram[address + 1] = static_cast<u8>(v >> 8);
  }
  u16 iop16(u32 address) { return static_cast<u16>(iop_ram[address] | (iop_ram[address + 1] << 8)); }

  u32 batches = 0;
  std::vector<DmaDone> done;
};

// Writes a PS-ADPCM block: header, then 28 nibbles (first in the lowest bits).
inline void put_block(u32 address, u16 header, const std::vector<u8>& nibbles) {
  spu2.ram[address] = header;
  for (u32 w = 0; w < 7; ++w) {
    u16 word = 0;
    for (u32 k = 0; k < 4; ++k) {
      const u32 i = w * 4 + k;
      word |= static_cast<u16>((i < nibbles.size() ? nibbles[i] & 0xF : 0) << (4 * k));
    }
    spu2.ram[address + 1 + w] = word;
  }
}

// A block whose 28 samples are all `nibble` at shift 0, filter 0.
inline void put_flat_block(u32 address, u16 flags, u8 nibble) {
  put_block(address, flags, std::vector<u8>(28, nibble));
}

}  // namespace spu2test
