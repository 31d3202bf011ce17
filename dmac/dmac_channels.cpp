// The records every DMAC file works on (channels, controller words, start
// counts), the switches, the hand-off of qwords to the devices and the
// end-of-run report of the counters.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "dmac/dmac.h"
#include "dmac/dmac_internal.h"
#include "gs/gif.h"
#include "runtime/memory.h"
#include "vif/vif.h"

namespace dmac_detail {

// Holds the records that the register interface and the transfer steps share, and carries qwords
// from guest memory to a channel's device. dmac_deliver passes a pointer straight into guest
// memory when the block is contiguous there, and otherwise gathers it in a buffer first; feed then
// picks the device. The devices are reached through a replaceable table of functions.
DmaChannel channels[kChannels];
Controller ctrl;
// Set when the drain finds too little in the ring; cleared when channel 8's end restarts it or the
// guest lowers the drain's STR.
bool mfifo_waiting = false;
u64 dma_starts[kChannels];

bool trace_dma() {
  // Read once, at the first call; later changes to the environment have no effect.
  static const bool on = std::getenv("PS2_TRACE_DMA") != nullptr;
  return on;
}

bool trace_dma1() {
  static const bool on = std::getenv("PS2_TRACE_DMA1") != nullptr;
  return on;
}

u32 room_before_end(u32 address) {
  return (address & 0x80000000u) ? ps2::kScratchpadSize - (address & 0x3FF0u)
                                 : ps2::kEeRamSize - (address & 0x1FFFFF0u);
}

}  // namespace dmac_detail

using namespace dmac_detail;

namespace {

// Staging for blocks that wrap and for SPR_TO. Grows, never shrinks. A
// delivery may reach another one (a drain woken inside a device), which then
// stages in its own buffer.
std::vector<u8> dma_bounce;
bool bounce_busy = false;

void stage(std::vector<u8>& buf, u32 address, u32 qwords) {
  const size_t bytes = size_t{16} * qwords;
  if (buf.size() < bytes) buf.resize(std::max(bytes, buf.size() * 2));
  // Translates the address anew for each qword, so a block running past the end of memory
  // continues where the masked address maps.
  for (u32 i = 0; i < qwords; ++i) std::memcpy(buf.data() + size_t{16} * i, dma_address_host(address + 16 * i), 16);
}

void feed(u32 ch, const u8* src, u32 qwords) {
  DmaChannel& c = channels[ch];
  switch (ch) {
    case 0:
    case 1: dmac_devices.vif_write(ch, src, qwords); break;
    case 2: dmac_devices.gif_path3(src, qwords); break;
    case 9:
      // SADR is the destination and advances here, so successive blocks and tags line up in the
      // scratchpad.
      for (u32 i = 0; i < qwords; ++i) std::memcpy(spr_at(c.sadr + 16 * i), src + size_t{16} * i, 16);
      c.sadr = (c.sadr + 16 * qwords) & 0x3FFFu;
      break;
    default: break;
  }
}

void gif_path3_real(const void* qwords, u32 count) { gif_input(3, qwords, count); }

constexpr DmacDevices kRealDevices = {&vif_fifo_write, &vif_stalled, &gif_path3_real, &ps2::gs::read_fifo};

}  // namespace

DmacDevices dmac_devices = kRealDevices;

void dmac_restore_devices() { dmac_devices = kRealDevices; }

void dmac_deliver(u32 ch, u32 address, u32 qwords) {
  if (qwords == 0) return;
  // Channel 9 is staged even when contiguous: its source may itself be scratchpad, and gathering
  // the block first keeps overlapping writes from changing it.
  if (ch != 9 && u64{16} * qwords <= room_before_end(address)) {
    feed(ch, dma_address_host(address), qwords);
    return;
  }
  // The outer delivery's device is still reading dma_bounce, which a nested stage would overwrite
  // or reallocate.
  if (bounce_busy) {
    std::vector<u8> own;
    stage(own, address, qwords);
    feed(ch, own.data(), qwords);
    return;
  }
  stage(dma_bounce, address, qwords);
  struct Busy {
    Busy() { bounce_busy = true; }
    // Released on scope exit, after feed has finished with the buffer.
    ~Busy() { bounce_busy = false; }
  } busy;
  feed(ch, dma_bounce.data(), qwords);
}

const DmaChannel& dmac_channel(u32 ch) { return channels[ch < kChannels ? ch : 0]; }
bool dmac_mfifo_waiting() { return mfifo_waiting; }
u64 dmac_start_count(u32 ch) { return ch < kChannels ? dma_starts[ch] : 0; }

void dmac_stats() {
  std::fprintf(stderr, "[dma] starts:");
  for (u32 c = 0; c < kChannels; ++c)
    std::fprintf(stderr, " ch%d=%llu", static_cast<int>(c), static_cast<unsigned long long>(dma_starts[c]));
  std::fprintf(stderr, "\n");
  std::fprintf(stderr, "[dma] ctrl 0x%08X rbor 0x%08X rbsr 0x%08X mfifo_waiting %d\n", ctrl.ctrl, ctrl.rbor, ctrl.rbsr,
               mfifo_waiting ? 1 : 0);
  for (u32 ch : {1u, 2u, 8u}) {
    const DmaChannel& c = channels[ch];
    std::fprintf(stderr, "[dma] state ch%d chcr 0x%08X madr 0x%08X qwc %u tadr 0x%08X paused %d\n",
                 static_cast<int>(ch), c.chcr, c.madr, c.qwc, c.tadr, c.paused);
  }
}
