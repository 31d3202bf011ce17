/*
 * Routes IOP memory accesses to RAM, the scratchpad or a device register, and keeps the interrupt
 * and DMA state behind those registers. The width-specific entry points fold the address and serve
 * RAM and scratchpad themselves; the rest goes through iop_io_read and iop_io_write. A CHCR write
 * with the busy bit starts a channel, iop_dma_done sets its flag and the I_STAT summary bit,
 * iop_intc_next turns these into a line number, and iop_intc_ack takes them back. The registers
 * live in g_hw, which iop_hw_reset replaces and iop_hw_serialize saves.
 */
#include "iop/bus.h"

#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/trace.h"
#include "sio2/sio2_bus.h"
#include "spu2/spu2.h"
#include "state/stream.h"

namespace {

constexpr u32 kScratchSize = 0x400;
constexpr u32 kUsbWords = 24;

constexpr u32 kIStat = 0x1F801070;
constexpr u32 kIMask = 0x1F801074;
constexpr u32 kICtrl = 0x1F801078;
constexpr u32 kDicr = 0x1F8010F4;
constexpr u32 kDicr2 = 0x1F801574;
constexpr u32 kDmaLow = 0x1F801080, kDmaLowEnd = 0x1F8010F0;     // channels 0-6
constexpr u32 kDmaHigh = 0x1F801500, kDmaHighEnd = 0x1F801570;   // channels 7-13
constexpr u32 kUsb = 0x1F801600, kUsbEnd = 0x1F801660;
constexpr u32 kSio2 = 0x1F808200, kSio2End = 0x1F808280;
constexpr u32 kSpu2 = 0x1F900000, kSpu2End = 0x1F900800;

constexpr u32 kChcrBusy = 1u << 24;
constexpr u32 kDicrFlags = 0x7F000000;

enum DmaWord : u32 { kMadr = 0, kBcr = 1, kChcr = 2, kTadr = 3 };

struct IopHw {
  u32 i_stat = 0;
  u32 i_mask = 0;
  u32 i_ctrl = 1;
  u32 dicr = 0;
  u32 dicr2 = 0;
  std::map<u32, u32> registers;  // every other I/O address the guest wrote
  u32 dma[kIopDmaChannels][4] = {};
  u32 usb[kUsbWords] = {};
  alignas(4) u8 scratch[kScratchSize] = {};
};
// The arrays are serialized as raw blocks, so their sizes are part of the saved layout: 14
// channels x 4 words x 4 bytes, and 24 words x 4 bytes.
static_assert(sizeof(IopHw::dma) == 224 && sizeof(IopHw::usb) == 96);

IopHw g_hw;
std::unordered_set<u32> g_traced;  // survives resets, never saved

// Width 4 is a case of its own because shifting a 32-bit value by 32 is undefined; width 2 gives
// 0xFFFF.
inline u32 width_mask(u32 width) { return width >= 4 ? 0xFFFFFFFFu : (1u << (width * 8)) - 1; }

// RAM access through the 2 MB window. Bytes past the end of RAM read as 0
// and are dropped on write (an unaligned access in the last three bytes).
inline u32 ram_read(u32 offset, u32 width) {
  u32 v = 0;
  // One bound serves every width, as four bytes always fit below it. Past it the loop stops at the
  // end of RAM: a 4-byte read at offset 0x1FFFFE takes two bytes and leaves the upper half 0.
  if (offset <= kIopRamSize - 4) {
    std::memcpy(&v, iop_ram + offset, width);
  } else {
    for (u32 i = 0; i < width && offset + i < kIopRamSize; ++i) v |= u32{iop_ram[offset + i]} << (8 * i);
  }
  return v;
}

inline void ram_write(u32 offset, u32 value, u32 width) {
  if (offset <= kIopRamSize - 4) {
    std::memcpy(iop_ram + offset, &value, width);
  } else {
    for (u32 i = 0; i < width && offset + i < kIopRamSize; ++i) iop_ram[offset + i] = static_cast<u8>(value >> (8 * i));
  }
}

// The mask drops the top three address bits and the low ten, so 0x1F800000-0x1F8003FF matches in
// every segment.
inline bool is_scratch(u32 physical) { return (physical & 0x1FFFFC00) == 0x1F800000; }

// Scratchpad accesses are aligned to their width, so they stay inside it.
inline u32 scratch_offset(u32 physical, u32 width) { return physical & (kScratchSize - 1) & ~(width - 1); }

template <u32 Width>
u32 bus_read(u32 address) {
  const u32 physical = address & 0x1FFFFFFF;
  if (physical < 0x800000) return ram_read(physical & kIopRamMask, Width);
  if (is_scratch(physical)) {
    u32 v = 0;
    std::memcpy(&v, g_hw.scratch + scratch_offset(physical, Width), Width);
    return v;
  }
  // Register reads can return more than the access asked for, so the result is cut here to keep it
  // zero-extended.
  return iop_io_read(physical, Width) & width_mask(Width);
}

template <u32 Width>
void bus_write(u32 address, u32 value) {
  const u32 physical = address & 0x1FFFFFFF;
  value &= width_mask(Width);
  if (physical < 0x800000) return ram_write(physical & kIopRamMask, value, Width);
  if (is_scratch(physical)) {
    std::memcpy(g_hw.scratch + scratch_offset(physical, Width), &value, Width);
    return;
  }
  iop_io_write(physical, value, Width);
}

// The DMA register an address names; null outside the two channel blocks.
u32* dma_register(u32 address, u32& channel, u32& word) {
  if (address >= kDmaLow && address < kDmaLowEnd) {
    channel = (address - kDmaLow) >> 4;
  } else if (address >= kDmaHigh && address < kDmaHighEnd) {
    // Each channel takes 16 bytes: 0x1F801524 is 0x24 into the block, giving channel 7 + 2 = 9 and
    // word 1, kBcr.
    channel = 7 + ((address - kDmaHigh) >> 4);
  } else {
    return nullptr;
  }
  word = (address >> 2) & 3;
  return &g_hw.dma[channel][word];
}

void trace_once(const char* what, u32 address, u32 value) {
  // Reads and writes share one set, so an address already reported for a read stays silent when it
  // is written.
  if (!g_traced.insert(address).second) return;
  std::fprintf(stderr, "[iop-io] %s 0x%08X = 0x%X (pc 0x%08X)\n", what, address, value, iop_cpu.pc);
}

bool is_timer_counter(u32 address) {
  switch (address) {
    case 0x1F801100:
    case 0x1F801110:
    case 0x1F801120:
    case 0x1F801480:
    case 0x1F801490:
    case 0x1F8014A0:
      return true;
    default:
      return false;
  }
}

u32 usb_read(u32 address) {
  const u32 word = (address - kUsb) >> 2;
  switch (word) {
    case 0:
      return 0x110;  // revision
    case 2:
      return g_hw.usb[2] & ~1u;  // a reset request finishes at once
    case 14:
      return static_cast<u32>(iop_now() / 0x9000) & 0xFFFF;  // frame number, one per ms
    case 18:
      return 0x202;  // root hub descriptor A: two ports
    default:
      return g_hw.usb[word];
  }
}

void usb_write(u32 address, u32 value) {
  const u32 word = (address - kUsb) >> 2;
  switch (word) {
    case 3:
      g_hw.usb[3] &= ~value;  // interrupt status: write 1 to clear
      break;
    case 4:
      g_hw.usb[4] |= value;  // interrupt enable set
      break;
    case 5:
      g_hw.usb[4] &= ~value;  // interrupt enable clear
      break;
    default:
      g_hw.usb[word] = value;
      break;
  }
}

// The low 24 bits are replaced, flag bits 24-30 are cleared by writing 1 and cannot be set, and
// bit 31 is never stored. With old 0x05000000 and value 0x01FF0000 the result is 0x04FF0000.
u32 dicr_write(u32 old, u32 value) { return (value & 0xFFFFFF) | (old & ~value & kDicrFlags); }

// The channel's flag bit in DICR (0-6) or DICR2 (7-12); null for 13.
u32* dma_flag_word(u32 channel, u32& bit) {
  if (channel < 7) {
    bit = 1u << (24 + channel);
    return &g_hw.dicr;
  }
  if (channel < 13) {
    bit = 1u << (24 + channel - 7);
    return &g_hw.dicr2;
  }
  return nullptr;
}

// Lowest channel of a DICR word whose enable and flag are both set, or -1.
i32 first_flagged(u32 dicr, u32 channels) {
  // The shifts line up flags (bit 24 up) with enables (bit 16 up). For 0x06040000 the flags are 6
  // and the enables 4, so only channel 2 is ready.
  const u32 ready = (dicr >> 24) & (dicr >> 16) & ((1u << channels) - 1);
  for (u32 c = 0; c < channels; ++c) {
    if (ready & (1u << c)) return static_cast<i32>(c);
  }
  return -1;
}

}  // namespace

u32 iop_read8(u32 address) { return bus_read<1>(address); }
u32 iop_read16(u32 address) { return bus_read<2>(address); }
u32 iop_read32(u32 address) { return bus_read<4>(address); }
void iop_write8(u32 address, u32 value) { bus_write<1>(address, value); }
void iop_write16(u32 address, u32 value) { bus_write<2>(address, value); }
void iop_write32(u32 address, u32 value) { bus_write<4>(address, value); }

u32 iop_io_read(u32 address, u32 width) {
  if (address >= kSpu2 && address < kSpu2End) return spu2_read(address, width);
  switch (address) {
    case kIStat:
      return g_hw.i_stat;
    case kIMask:
      return g_hw.i_mask;
    case kICtrl: {
      // Reading turns delivery off until the guest writes 1 again.
      const u32 v = g_hw.i_ctrl;
      g_hw.i_ctrl = 0;
      return v;
    }
    case kDicr:
      return g_hw.dicr;
    case kDicr2:
      return g_hw.dicr2;
    default:
      break;
  }
  u32 channel = 0, word = 0;
  // A narrow read inside a register moves its byte down to bit 0; the caller trims the bits above
  // the width.
  if (const u32* reg = dma_register(address, channel, word)) return *reg >> ((address & 3) * 8);
  if (address >= kUsb && address < kUsbEnd) return usb_read(address);
  if (address >= kSio2 && address < kSio2End) return sio2_read(address);
  // These counters have no storage of their own: each read is the IOP clock cut to the access
  // width.
  if (is_timer_counter(address)) return static_cast<u32>(iop_now()) & width_mask(width);
  auto it = g_hw.registers.find(address);
  const u32 value = it == g_hw.registers.end() ? 0 : it->second;
  trace_once("read", address, value);
  return value;
}

void iop_io_write(u32 address, u32 value, u32 width) {
  if (address >= kSpu2 && address < kSpu2End) return spu2_write(address, value, width);
  switch (address) {
    case kIStat:
      // Writing 0 to a bit acknowledges it and writing 1 keeps it, so the guest cannot raise a
      // line: 0x208 written with 0xFFFFFFF7 becomes 0x200.
      g_hw.i_stat &= value;
      return;
    case kIMask:
      g_hw.i_mask = value;
      return;
    case kICtrl:
      g_hw.i_ctrl = value & 1;
      return;
    case kDicr:
      g_hw.dicr = dicr_write(g_hw.dicr, value);
      return;
    case kDicr2:
      g_hw.dicr2 = dicr_write(g_hw.dicr2, value);
      return;
    default:
      break;
  }
  if (address >= kUsb && address < kUsbEnd) return usb_write(address, value);
  if (address >= kSio2 && address < kSio2End) return sio2_write(address, value);
  u32 channel = 0, word = 0;
  if (u32* reg = dma_register(address, channel, word)) {
    const u32 shift = (address & 3) * 8;
    // Only the bytes the access covers may change. A byte write to 0x1F80108B has shift 24 and
    // mask 0xFF000000, so it reaches the busy bit of channel 0.
    const u32 mask = width_mask(width) << shift;
    const u32 old = *reg;
    *reg = (old & ~mask) | ((value << shift) & mask);
    // Testing the mask keeps a write to the other bytes of a busy CHCR from starting the transfer
    // a second time. A write that does cover the bit starts the channel even if it was already
    // busy.
    if (word == kChcr && (mask & kChcrBusy)) {
      if (*reg & kChcrBusy) {
        iop_dma_start(channel);
      } else if ((old & kChcrBusy) && (channel == 4 || channel == 7)) {
        spu2_clear_adma(channel == 4 ? 0 : 1);
      }
    }
    return;
  }
  trace_once("write", address, value);
  g_hw.registers[address] = value;
}

void iop_intc_raise(u32 line) {
  if (line < 32) g_hw.i_stat |= 1u << line;
}

void iop_intc_enable(u32 line, bool on) {
  if (line < 32) {
    if (on) {
      g_hw.i_mask |= 1u << line;
    } else {
      g_hw.i_mask &= ~(1u << line);
    }
    return;
  }
  // Enabling a channel line also opens the shared summary line and DICR bit 23. Disabling leaves
  // both alone, since other channels may still depend on them.
  if (on) {
    g_hw.i_mask |= 1u << kIopLineDma;
    g_hw.dicr |= 1u << 23;
  }
  u32 bit = 0;
  u32* dicr = nullptr;
  if (line >= 32 && line <= 38) {
    dicr = &g_hw.dicr;
    bit = 1u << (16 + line - 32);
  } else if (line >= 40 && line <= 45) {
    dicr = &g_hw.dicr2;
    bit = 1u << (16 + line - 40);
  }
  if (!dicr) return;
  if (on) {
    *dicr |= bit;
  } else {
    *dicr &= ~bit;
  }
}

void iop_enable_line(u32 line, bool on) { iop_intc_enable(line, on); }

i32 iop_intc_next() {
  if (g_hw.i_ctrl == 0) return -1;
  constexpr u32 dma_bit = 1u << kIopLineDma;
  if ((g_hw.i_stat & dma_bit) && (g_hw.i_mask & dma_bit)) {
    if (const i32 c = first_flagged(g_hw.dicr, 7); c >= 0) return 32 + c;
    if (const i32 c = first_flagged(g_hw.dicr2, 6); c >= 0) return 40 + c;
    // Nothing flagged and enabled: the summary bit goes, the other lines
    // are still looked at in this call.
    g_hw.i_stat &= ~dma_bit;
  }
  const u32 pending = g_hw.i_stat & g_hw.i_mask & ~dma_bit;
  if (pending == 0) return -1;
  for (u32 line = 0; line < 32; ++line) {
    if (pending & (1u << line)) return static_cast<i32>(line);
  }
  return -1;
}

void iop_intc_ack(u32 line) {
  if (line < 32) {
    g_hw.i_stat &= ~(1u << line);
    return;
  }
  if (line <= 38) {
    g_hw.dicr &= ~(1u << (24 + line - 32));
  } else if (line >= 40 && line <= 45) {
    g_hw.dicr2 &= ~(1u << (24 + line - 40));
  } else if (line != 39) {
    return;
  }
  // The summary bit stays up while any channel in either word is flagged, enabled or not, so
  // acknowledging one channel does not lose another's interrupt.
  if (((g_hw.dicr | g_hw.dicr2) & kDicrFlags) == 0) g_hw.i_stat &= ~(1u << kIopLineDma);
}

void iop_dma_start(u32 channel) {
  if (channel >= kIopDmaChannels) return;
  const u32 madr = g_hw.dma[channel][kMadr];
  const u32 bcr = g_hw.dma[channel][kBcr];
  const u32 chcr = g_hw.dma[channel][kChcr];
  if (ps2::iop::trace_iop()) {
    std::fprintf(stderr, "[iop-dma] start ch %u madr 0x%08X bcr 0x%08X chcr 0x%08X\n", channel, madr, bcr, chcr);
  }
  if (channel == 4 || channel == 7) {
    // A block count of 0 counts as one: BCR 0x00000010 gives a size of 16, and 0x00040010 gives
    // 64.
    const u32 blocks = (bcr >> 16) == 0 ? 1 : (bcr >> 16);
    spu2_dma(channel == 4 ? 0 : 1, madr, (bcr & 0xFFFF) * blocks, (chcr & 1) != 0, static_cast<i32>(channel));
    return;
  }
  if (channel == 11 || channel == 12) {
    sio2_dma_setup(channel, madr, bcr & 0xFFFF, bcr >> 16);
    return;
  }
  std::fprintf(stderr, "[iop-dma] channel %u start madr 0x%08X bcr 0x%08X chcr 0x%08X (not emulated)\n", channel, madr,
               bcr, chcr);
  // No device serves the remaining channels, so they complete at once; otherwise the busy bit
  // would stay set and a guest waiting on it would hang.
  iop_dma_done(channel);
}

void iop_dma_done(u32 channel) {
  if (channel >= kIopDmaChannels) return;
  u32& chcr = g_hw.dma[channel][kChcr];
  // A completion for a channel that is not busy is dropped, so an event that comes due after the
  // guest cleared the busy bit raises no interrupt.
  if (!(chcr & kChcrBusy)) return;
  u32 bit = 0;
  // Channel 13 has no flag, so it raises just the summary bit, which iop_intc_next drops again if
  // nothing else is flagged and enabled.
  if (u32* flags = dma_flag_word(channel, bit)) *flags |= bit;
  chcr &= ~kChcrBusy;
  g_hw.i_stat |= 1u << kIopLineDma;
}

void iop_dma_event(const IopEventArgs& args) { iop_dma_done(args.a); }

void iop_hw_reset() {
  iop_set_event_handler(kIopEventDma, iop_dma_event);
  // Assigning a fresh object restores the member defaults, which leaves i_ctrl at 1 and so
  // interrupt delivery on.
  g_hw = IopHw{};
  spu2_reset();
  sio2_reset();
}

void iop_hw_serialize(ps2::state::Stream& s) {
  s.section("iophw");
  // The same calls save and load, so their order is the section's format.
  s.u32v(g_hw.i_stat);
  s.u32v(g_hw.i_mask);
  s.u32v(g_hw.i_ctrl);
  s.u32v(g_hw.dicr);
  s.u32v(g_hw.dicr2);
  serialize_map_u32_u32(s, g_hw.registers);
  s.io(g_hw.dma, sizeof g_hw.dma);
  s.io(g_hw.usb, sizeof g_hw.usb);
  s.io(g_hw.scratch, sizeof g_hw.scratch);
  if (!s.writing) {
    // A damaged file cannot plant bits the hardware never holds.
    g_hw.i_ctrl &= 1;
    g_hw.dicr &= 0x7FFFFFFF;
    g_hw.dicr2 &= 0x7FFFFFFF;
  }
}
