#pragma once
// What the DMAC's own files share: the channel records, the controller
// registers and the switches (dmac_channels.cpp).
#include "dmac/dmac.h"

namespace dmac_detail {

inline constexpr u32 kChannels = 10;
inline constexpr u32 kMaxTags = 1000000;

struct Controller {
  u32 ctrl;
  u32 pcr;
  u32 sqwc;
  u32 rbsr;
  u32 rbor;
  u32 stadr;
  u32 spare;
};

extern DmaChannel channels[kChannels];
extern Controller ctrl;
extern bool mfifo_waiting;
extern u64 dma_starts[kChannels];

inline u32 chcr_mod(u32 chcr) { return (chcr >> 2) & 3; }
inline u32 chcr_asp(u32 chcr) { return (chcr >> 4) & 3; }
inline u32 tag_id(u32 chcr) { return (chcr >> 28) & 7; }
inline bool tag_irq(u32 chcr) { return (chcr >> 31) != 0; }
// CHCR's TAG makes the current block the transfer's last.
inline bool tag_is_last(u32 chcr) {
  const u32 id = tag_id(chcr);
  return id == 0 || id == 7 || (tag_irq(chcr) && (chcr & kChcrTie));
}

inline bool mfifo_active() { return (ctrl.ctrl & 8u) != 0; }
// The channel that reads the ring (1 or 2), or kChannels for none.
inline u32 drain_channel() {
  const u32 mfd = (ctrl.ctrl >> 2) & 3;
  return mfd == 2 ? 1 : mfd == 3 ? 2 : kChannels;
}
inline bool in_ring(u32 a) { return a >= ctrl.rbor && a - ctrl.rbor <= ctrl.rbsr; }
inline u32 ring_wrap(u32 a) { return ctrl.rbor | (a & ctrl.rbsr); }

// Scratchpad qword at `offset` (kept inside the 16 KiB).
inline u8* spr_at(u32 offset) { return ps2::ee_scratchpad + (offset & 0x3FF0u); }
// Bytes left before the end of the memory that `address` maps into.
u32 room_before_end(u32 address);

// Switches.
bool trace_dma();
bool trace_dma1();

}  // namespace dmac_detail
