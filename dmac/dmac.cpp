#include "dmac/dmac.h"

#include <algorithm>
#include <array>
#include <cstddef>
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
// A block's registers sit in its first 0x100 bytes, 0x10 apart: CHCR, MADR,
// QWC, TADR, ASR0, ASR1 and, at 0x80, SADR.
constexpr u32 kNo = kChannels;
constexpr u8 kChannelOfBlock[0x18] = {0,   kNo, kNo, kNo, 1,   kNo, kNo, kNo, 2,   kNo, kNo, kNo,
                                      3,   4,   kNo, kNo, 5,   6,   7,   kNo, 8,   9,   kNo, kNo};

constexpr u8 kChcr = 0, kMadr = 1, kQwc = 2, kTadr = 3, kAsr0 = 4, kAsr1 = 5, kSadr = 6;
constexpr u8 kNoField = 0xFF;
// Channel 4's reads are traced: its entries carry this bit, so that one test
// sends them and the addresses without a register the long way.
constexpr u8 kTraced = 0x80;

// The fields sit in that order, one word each, so a field is found by its number.
static_assert(offsetof(DmaChannel, chcr) == 4 * kChcr && offsetof(DmaChannel, madr) == 4 * kMadr &&
              offsetof(DmaChannel, qwc) == 4 * kQwc && offsetof(DmaChannel, tadr) == 4 * kTadr &&
              offsetof(DmaChannel, asr0) == 4 * kAsr0 && offsetof(DmaChannel, asr1) == 4 * kAsr1 &&
              offsetof(DmaChannel, sadr) == 4 * kSadr);

// The game touches these in its hot loops, so the decode is one table read:
// by the 16-byte slot from 0x10008000, channel * 8 + field (with kTraced for
// channel 4), or kNoField.
constexpr u32 kSlots = 0x6000 / 16;
constexpr auto kSlotTable = [] {
  std::array<u8, kSlots> t{};
  constexpr u8 kFieldAt[16] = {kChcr,    kMadr,    kQwc,     kTadr,    kAsr0,    kAsr1,    kNoField, kNoField,
                               kSadr,    kNoField, kNoField, kNoField, kNoField, kNoField, kNoField, kNoField};
  for (u32 i = 0; i < kSlots; ++i) {
    const u32 off = 16 * i;
    const u32 ch = kChannelOfBlock[off >> 10];
    const u8 f = (off & 0x300u) != 0 ? kNoField : kFieldAt[(off >> 4) & 0xF];
    if (ch == kNo || f == kNoField)
      t[i] = kNoField;
    else
      t[i] = static_cast<u8>(ch * 8 + f + (ch == 4 ? kTraced : 0));
  }
  return t;
}();

// The slot entry of a channel register address, or kNoField.
inline u8 slot_of(u32 addr) {
  const u32 off = addr - 0x10008000u;
  if (off >= 0x6000u || (off & 0xFu) != 0) return kNoField;
  return kSlotTable[off >> 4];
}

// The word of a slot entry (kTraced clear).
inline u8* field_bytes(u8 slot) { return reinterpret_cast<u8*>(&channels[slot >> 3]) + 4 * (slot & 7); }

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
[[gnu::noinline]] void dmac_start(u32 ch) {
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

namespace {

// The controller's words, the addresses without a register, and channel 4's
// registers, whose reads are traced at every offset of its block.
[[gnu::noinline]] u32 read_long(u32 addr) {
  if (const u32* w = ctrl_word(addr)) return *w;
  const u32 off = addr - 0x10008000u;
  if (off >= 0x6000u || (off & 0x300u) != 0 || kChannelOfBlock[off >> 10] != 4) return 0;
  const DmaChannel& c = channels[4];
  if (trace_dma())
    std::fprintf(stderr, "[dma] ch4 read 0x%02X chcr 0x%08X madr 0x%08X qwc %u tadr 0x%08X\n", addr & 0xFF, c.chcr,
                 c.madr, c.qwc, c.tadr);
  const u8 slot = slot_of(addr);
  if (slot == kNoField) return 0;
  u32 v;
  std::memcpy(&v, field_bytes(slot & ~kTraced), 4);
  return v;
}

[[gnu::noinline]] void write_ctrl(u32 addr, u32 value) {
  if (u32* w = ctrl_word(addr)) *w = value;
}

void write_chcr(u32 ch, u32 value) {
  DmaChannel& c = channels[ch];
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
}

}  // namespace

u32 dmac_read_reg(u32 addr) {
  const u8 slot = slot_of(addr);
  if (slot & kTraced) [[unlikely]]
    return read_long(addr);
  u32 v;
  std::memcpy(&v, field_bytes(slot), 4);
  return v;
}

void dmac_write_reg(u32 addr, u32 value) {
  u8 slot = slot_of(addr);
  if (slot == kNoField) [[unlikely]]
    return write_ctrl(addr, value);
  slot &= ~kTraced;
  switch (slot & 7) {
    case kChcr: return write_chcr(slot >> 3, value);
    case kQwc: value &= 0xFFFFu; break;
    case kSadr: value &= 0x3FF0u; break;
    default: break;
  }
  std::memcpy(field_bytes(slot), &value, 4);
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

