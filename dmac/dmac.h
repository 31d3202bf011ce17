#pragma once
// The EE's ten-channel DMA controller. A guest store that raises a channel's
// STR runs the whole transfer before it returns; the channel then has ended
// (STR clear, its D_STAT bit set) or waits on a VIF stall, on the MFIFO
// producer, or on the IPU. D_STAT itself lives with the interrupt controller.
#include "runtime/memory.h"
#include "runtime/types.h"

namespace ps2::state {
class Stream;
}

// CHCR bits.
inline constexpr u32 kChcrDir = 1u << 0;
inline constexpr u32 kChcrTte = 1u << 6;
inline constexpr u32 kChcrTie = 1u << 7;
inline constexpr u32 kChcrStr = 1u << 8;

struct DmaChannel {
  u32 chcr;
  u32 madr;
  u32 qwc;
  u32 tadr;
  u32 asr0;
  u32 asr1;
  u32 sadr;
  u8 paused;         // stopped because its VIF stalled
  u8 end_on_resume;  // the paused transfer ends instead of going on
  u8 last_tag;       // the block in progress is the transfer's last
};

void dmac_reset();
// 0x10008000-0x1000E06F. Inline: every I/O access outside the DMAC asks.
inline bool dmac_is_reg(u32 addr) { return addr - 0x10008000u <= 0x1000E06Fu - 0x10008000u; }
u32 dmac_read_reg(u32 addr);
void dmac_write_reg(u32 addr, u32 value);

// End of a transfer: STR clear, D_STAT bit, and the wake-ups that hang on it.
void dmac_done(u32 ch);
// FBRST.STC of VIF `ch` (0 or 1) on the emulation thread: a paused channel
// goes on or ends.
void dmac_resume_after_vif_stall(u32 ch);
// Hands `qwords` qwords of guest memory at `address` to channel `ch`'s device.
void dmac_deliver(u32 ch, u32 address, u32 qwords);

// The IPU's side of channels 4 (input) and 3 (output), one qword each call.
// false: channel 4 has no data now / channel 3 takes nothing now.
bool dmac_ipu_to_pull(void* destination16);
bool dmac_ipu_from_push(const void* source16);
// Up to `qwords` qwords at once for channel 3: the same as that many
// dmac_ipu_from_push calls up to the first refused one; returns how many it took.
u32 dmac_ipu_from_push_many(const void* source, u32 qwords);

// Host memory of a DMA address: bit 31 selects the scratchpad. The offset
// keeps qword alignment so a 16-byte access stays inside.
inline u8* dma_address_host(u32 address) {
  if (address & 0x80000000u) return ps2::ee_scratchpad + (address & 0x3FF0u);
  return ps2::ee_ram + (address & 0x1FFFFF0u);
}

// The devices the channels feed. They are the real ones in a run; tests put
// recorders in their place.
struct DmacDevices {
  void (*vif_write)(u32 vif, const void* qwords, u32 count);
  u8 (*vif_stalled)(u32 vif);
  void (*gif_path3)(const void* qwords, u32 count);
  void (*gs_read)(void* dst16, u32 count);
};
extern DmacDevices dmac_devices;
void dmac_restore_devices();

// The "dmac" save-state section: the ten channel records and the controller
// words. The MFIFO wait flag is not saved but worked out again on a load.
void dmac_serialize(ps2::state::Stream& s);
// End of run: DMA start counts per channel, the MFIFO registers and the
// states of channels 1, 2 and 8.
void dmac_stats();

// Observation, for tests and reports.
const DmaChannel& dmac_channel(u32 ch);
bool dmac_mfifo_waiting();
u64 dmac_start_count(u32 ch);
