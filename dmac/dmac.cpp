#include "dmac/dmac.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dmac/dmac_chain.h"
#include "dmac/dmac_internal.h"
#include "gs/diag_dma.h"
#include "ipu/ipu.h"
#include "kernel/interrupts.h"
#include "kernel/kernel.h"
#include "runtime/clock.h"
#include "runtime/cost.h"
#include "runtime/ee_context.h"
#include "runtime/watch.h"

using namespace dmac_detail;

namespace {

// Channel register blocks: 0x10008000, 0x10009000, 0x1000A000, 0x1000B000,
// 0x1000B400, 0x1000C000, 0x1000C400, 0x1000C800, 0x1000D000, 0x1000D400.
// By the 1 KiB block from 0x10008000, the channel there or kChannels: the
// game touches these in its hot loops, so the decode is one table read.
constexpr u32 kNo = kChannels;
constexpr u8 kChannelOfBlock[0x18] = {0,   kNo, kNo, kNo, 1,   kNo, kNo, kNo, 2,   kNo, kNo, kNo,
                                      3,   4,   kNo, kNo, 5,   6,   7,   kNo, 8,   9,   kNo, kNo};

// D_CTRL, D_PCR, D_SQWC, D_RBSR, D_RBOR, D_STADR at 0x1000E000 + 0x10 n
// (n = 0, 2..6); D_STAT (0x1000E010) is not here.
u32* ctrl_word(u32 addr) {
  if ((addr & 0xFFFFFF8Fu) != 0x1000E000u) return nullptr;
  switch ((addr >> 4) & 7) {
    case 0: return &ctrl.ctrl;
    case 2: return &ctrl.pcr;
    case 3: return &ctrl.sqwc;
    case 4: return &ctrl.rbsr;
    case 5: return &ctrl.rbor;
    case 6: return &ctrl.stadr;
    default: return nullptr;
  }
}

// The channel whose block holds `addr`, or kChannels.
u32 channel_of(u32 addr) {
  const u32 off = addr - 0x10008000u;
  // A block's registers sit in its first 0x100 bytes.
  if (off >= 0x6000u || (off & 0x300u) != 0) return kChannels;
  return kChannelOfBlock[off >> 10];
}

u32* channel_field(DmaChannel& c, u32 offset) {
  switch (offset) {
    case 0x00: return &c.chcr;
    case 0x10: return &c.madr;
    case 0x20: return &c.qwc;
    case 0x30: return &c.tadr;
    case 0x40: return &c.asr0;
    case 0x50: return &c.asr1;
    case 0x80: return &c.sadr;
    default: return nullptr;
  }
}

// Channel 1 with DIR 0: the VIF1 FIFO read-back of a GS transfer, in runs
// that are contiguous in host memory.
void gs_download(DmaChannel& c, u32 qwords) {
  u32 done = 0;
  while (done < qwords) {
    const u32 at = c.madr + 16 * done;
    const u32 run = std::min(room_before_end(at) / 16, qwords - done);
    dmac_devices.gs_read(dma_address_host(at), run);
    watch_span(at, 16 * run, "dma:gs_read_image");
    done += run;
  }
}

void normal_block(u32 ch) {
  DmaChannel& c = channels[ch];
  const u32 n = c.qwc;
  if (ch == 1 && !(c.chcr & kChcrDir))
    gs_download(c, n);
  else
    dmac_deliver(ch, c.madr, n);
  c.madr += 16 * n;
  c.qwc = 0;
  if (ch <= 1 && dmac_devices.vif_stalled(ch)) {
    c.paused = 1;
    c.end_on_resume = 1;
    return;
  }
  dmac_done(ch);
}

u64 spr_low64(u32 offset) {
  u64 v;
  std::memcpy(&v, spr_at(offset), 8);
  return v;
}

// A channel whose STR was just raised: the whole transfer, or up to its
// first wait.
void dmac_start(u32 ch) {
  CostScope scope(kCostDmac);
  DmaChannel& c = channels[ch];
  if (ch == 8 && ps2::diag_dma()) {
    const u64 f = ps2::current_frame();
    if (f >= 665 && f <= 667)
      std::fprintf(stderr,
                   "[spr-diag] f %llu chcr %08X madr %08X qwc %u sadr %04X pc %08X ra %08X first %016llX %016llX\n",
                   static_cast<unsigned long long>(f), c.chcr, c.madr, c.qwc, c.sadr, ps2::live_context.pc,
                   static_cast<u32>(ps2::live_context.gpr[31].lo), static_cast<unsigned long long>(spr_low64(c.sadr)),
                   static_cast<unsigned long long>(spr_low64((c.sadr + 16) & 0x3FFFu)));
  }
  c.paused = 0;
  c.last_tag = c.qwc != 0 && tag_is_last(c.chcr);
  ++dma_starts[ch];
  if (trace_dma())
    std::fprintf(stderr, "[dma] ch%d chcr 0x%08X madr 0x%08X qwc %u tadr 0x%08X thread %d%s\n", static_cast<int>(ch),
                 c.chcr, c.madr, c.qwc, c.tadr, static_cast<int>(ps2::kernel::current_thread_id()),
                 ps2::kernel::in_handler() ? " (handler)" : "");

  const u32 mod = chcr_mod(c.chcr);
  if (ch >= 5 && ch <= 7) {
    dmac_done(ch);
  } else if (ch == 3 && c.qwc == 0) {
    dmac_done(3);
  } else if (ch == 3 || ch == 4) {
    ps2::ipu::dma_started(ch);
  } else if (ch == 8) {
    spr_from_start(mod);
  } else if (mod == 1) {
    dmac_chain(ch);
  } else if (ch == 9 && mod == 2 && ((ctrl.sqwc >> 16) & 0xFF) != 0) {
    spr_interleave(9);
  } else {
    normal_block(ch);
  }
}

}  // namespace

void dmac_reset() {
  for (DmaChannel& c : channels) c = DmaChannel{};
  ctrl = Controller{};
  mfifo_waiting = false;
}

u32 dmac_read_reg(u32 addr) {
  if (const u32* w = ctrl_word(addr)) return *w;
  const u32 ch = channel_of(addr);
  if (ch == kChannels) return 0;
  DmaChannel& c = channels[ch];
  const u32* f = channel_field(c, addr & 0xFF);
  if (ch == 4 && trace_dma())
    std::fprintf(stderr, "[dma] ch4 read 0x%02X chcr 0x%08X madr 0x%08X qwc %u tadr 0x%08X\n", addr & 0xFF, c.chcr,
                 c.madr, c.qwc, c.tadr);
  return f ? *f : 0;
}

void dmac_write_reg(u32 addr, u32 value) {
  if (u32* w = ctrl_word(addr)) {
    *w = value;
    return;
  }
  const u32 ch = channel_of(addr);
  if (ch == kChannels) return;
  DmaChannel& c = channels[ch];
  switch (addr & 0xFF) {
    case 0x00: {
      const u32 old = c.chcr;
      c.chcr = value;
      if ((value & kChcrStr) && !(old & kChcrStr)) {
        dmac_start(ch);
        return;
      }
      if (!(value & kChcrStr)) {
        c.paused = 0;
        if (ch == drain_channel()) mfifo_waiting = false;
      }
      return;
    }
    case 0x20: c.qwc = value & 0xFFFFu; return;
    case 0x80: c.sadr = value & 0x3FF0u; return;
    default:
      if (u32* f = channel_field(c, addr & 0xFF)) *f = value;
      return;
  }
}

void dmac_resume_after_vif_stall(u32 ch) {
  if (ch > 1) return;
  DmaChannel& c = channels[ch];
  if (c.paused != 1) return;
  c.paused = 0;
  if (c.end_on_resume == 0 && chcr_mod(c.chcr) == 1) {
    dmac_chain(ch);
    return;
  }
  c.qwc = 0;
  dmac_done(ch);
}

