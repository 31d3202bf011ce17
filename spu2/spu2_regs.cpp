// The SPU2 register window, its DMA and AutoDMA input, the IRQ address test,
// the reset and the "spu2" state section.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "iop/bus.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "spu2/spu2.h"
#include "state/stream.h"

// One state for both cores: register access, DMA and the state section all work on it. lazy_start
// arms the batch event, and spu2_reset returns it to the unstarted condition.
Spu2State spu2;

namespace {

constexpr u32 kAttr = 0x19A, kIrqaH = 0x19C, kIrqaL = 0x19E;
constexpr u32 kKon0 = 0x1A0, kKon1 = 0x1A2, kKoff0 = 0x1A4, kKoff1 = 0x1A6;
constexpr u32 kTsaH = 0x1A8, kTsaL = 0x1AA, kData = 0x1AC, kAdmas = 0x1B0;
constexpr u32 kVoiceAddr = 0x1C0, kVoiceAddrEnd = 0x2E0;
constexpr u32 kEndx0 = 0x340, kEndx1 = 0x342, kStatx = 0x344;
constexpr u32 kCoreWindowEnd = 0x75E;
constexpr u32 kAdmaBase[2] = {0x2000, 0x2400};

// Sound RAM addresses are 20 bits wide and split over two registers, bits 16-19 in one and bits
// 0-15 in the other. The setters replace one half and keep the other, so the guest may write them
// in either order: set_lo on 0x12345 with 0xABCD gives 0x1ABCD.
u32 hi_half(u32 v) { return (v >> 16) & 0xF; }
void set_hi(u32& field, u32 value) { field = (field & 0xFFFF) | ((value & 0xF) << 16); }
void set_lo(u32& field, u32 value) { field = (field & 0xF0000) | (value & 0xFFFF); }

// Halfwords of IOP RAM; each byte address wraps at 2 MB.
u16 iop_half(u32 address) {
  return static_cast<u16>(iop_ram[address & kIopRamMask] | (iop_ram[(address + 1) & kIopRamMask] << 8));
}

void iop_put_half(u32 address, u16 v) {
  iop_ram[address & kIopRamMask] = static_cast<u8>(v);
  iop_ram[(address + 1) & kIopRamMask] = static_cast<u8>(v >> 8);
}

// Runs on each register access and DMA, but arms the batch event just once after a reset. Without
// the flag, every access would queue another batch event.
void lazy_start() {
  if (spu2.started) return;
  spu2.started = true;
  spu2.next_batch = iop_now() + kSpu2BatchCycles;
  iop_schedule_event(spu2.next_batch, IopEventArgs{kIopEventSpu2Batch, 0, 0, 0, 0});
}

void reset_core(Spu2Core& c) {
  for (Spu2Voice& v : c.voices) v = Spu2Voice{};
  c.attr = 0;
  c.admas = 0;
  c.irqa = 0x800;
  c.tsa = 0;
  c.mvol[0] = c.mvol[1] = 0x3FFF;
  c.bvol[0] = c.bvol[1] = 0x7FFF;
  c.avol[0] = c.avol[1] = 0x7FFF;
  c.evol[0] = c.evol[1] = 0;
  c.irq_flag = 0;
  std::memset(c.adma_ring, 0, sizeof c.adma_ring);
  c.adma_pos = c.adma_count = 0;
  c.adma_queue.clear();
  std::memset(c.reg_shadow, 0, sizeof c.reg_shadow);
}

// NAX as the guest sees it: the word after the one now playing.
u32 nax_view(const Spu2Voice& v) { return (v.block_addr + (v.counter >> 14) + 1) & kSpu2AddrMask; }

u16 read_voice_addr(Spu2Core& c, u32 r) {
  // Each voice has six halfwords, 12 bytes, so the 0x120 bytes hold 24 voices. For r = 0x1D2, rel
  // is 18: voice 1, remainder 6, the low half of its lsax.
  const u32 rel = r - kVoiceAddr;
  const Spu2Voice& v = c.voices[rel / 12];
  switch (rel % 12) {
    case 0: return static_cast<u16>(hi_half(v.ssa));
    case 2: return static_cast<u16>(v.ssa);
    case 4: return static_cast<u16>(hi_half(v.lsax));
    case 6: return static_cast<u16>(v.lsax);
    case 8: return static_cast<u16>(hi_half(nax_view(v)));
    default: return static_cast<u16>(nax_view(v));
  }
}

void write_voice_addr(Spu2Core& c, u32 r, u32 value) {
  const u32 rel = r - kVoiceAddr;
  Spu2Voice& v = c.voices[rel / 12];
  switch (rel % 12) {
    case 0: set_hi(v.ssa, value); break;
    case 2: set_lo(v.ssa, value); break;
    // Writing either half marks the loop address as set by the guest, even when the value does not
    // change.
    case 4: set_hi(v.lsax, value); v.lsax_set = 1; break;
    case 6: set_lo(v.lsax, value); v.lsax_set = 1; break;
    case 8: set_hi(v.nax, value); break;
    default: set_lo(v.nax, value); break;
  }
}

u16 read_core(u32 core, u32 r) {
  Spu2Core& c = spu2.cores[core];
  // Voice registers take 16 bytes each, so r >> 4 is the voice, at most 23 below 0x180. Callers
  // pass an even r, which is why the low bit is masked out of the case.
  if (r < 0x180) {
    const Spu2Voice& v = c.voices[r >> 4];
    switch (r & 0xE) {
      case 0x0: return v.voll;
      case 0x2: return v.volr;
      case 0x4: return v.pitch;
      case 0x6: return v.adsr1;
      case 0x8: return v.adsr2;
      case 0xA: return static_cast<u16>(v.env_level);
      case 0xC: return static_cast<u16>(v.cur_vol_l);
      default: return static_cast<u16>(v.cur_vol_r);
    }
  }
  if (r >= kVoiceAddr && r < kVoiceAddrEnd) return read_voice_addr(c, r);
  switch (r) {
    case kAttr: return c.attr;
    case kIrqaH: return static_cast<u16>(hi_half(c.irqa));
    case kIrqaL: return static_cast<u16>(c.irqa);
    case kTsaH: return static_cast<u16>(hi_half(c.tsa));
    case kTsaL: return static_cast<u16>(c.tsa);
    case kAdmas: return c.admas;
    case kEndx0:
    case kEndx1: {
      // ENDX0 covers voices 0-15 and ENDX1 voices 16-23, each counted from bit 0: voice 17 is bit
      // 1 of ENDX1.
      const u32 first = r == kEndx0 ? 0 : 16, count = r == kEndx0 ? 16 : 8;
      u16 bits = 0;
      for (u32 i = 0; i < count; ++i) bits |= static_cast<u16>((c.voices[first + i].endx & 1) << i);
      return bits;
    }
    case kStatx:
      // Reading changes state here: after the enable bit of ATTR rises, 16 reads return 0 before
      // the ready value 0x80 appears. A guest polling for either value therefore sees both.
      if (spu2.statx_busy[core] > 0) {
        --spu2.statx_busy[core];
        return 0;
      }
      return 0x80;
    default: return c.reg_shadow[r / 2];
  }
}

void key_off(Spu2Core& c, u32 mask) {
  for (u32 i = 0; i < kSpu2Voices; ++i) {
    if (!(mask & (1u << i))) continue;
    Spu2Voice& v = c.voices[i];
    // A key-on that has not been taken up yet is withdrawn and the phase stays as it was.
    // Otherwise a sounding voice goes to phase 4, and a silent one (phase 0) is left alone.
    if (v.key_on_pending) {
      v.key_on_pending = 0;
    } else if (v.phase != 0) {
      v.phase = 4;
    }
  }
}

void write_core(u32 core, u32 r, u32 value) {
  Spu2Core& c = spu2.cores[core];
  value &= 0xFFFF;
  if (spu2_trace_on() && r >= 0x180 && r != kData && !(r >= kVoiceAddr && r < kVoiceAddrEnd)) {
    std::fprintf(stderr, "[spu2] core %d reg 0x%03X = 0x%04X\n", static_cast<int>(core), r, value);
  }
  // Keeps the last written value for registers that read_core has no case for, such as KON and
  // KOFF. The voice addresses are left out because they are read back from the voice itself.
  if ((r >= 0x180 && r < 0x1C0) || (r >= kVoiceAddrEnd && r <= 0x3FE)) c.reg_shadow[r / 2] = static_cast<u16>(value);
  if (r < 0x180) {
    Spu2Voice& v = c.voices[r >> 4];
    switch (r & 0xE) {
      case 0x0:
        v.voll = static_cast<u16>(value);
        // With bit 15 clear the value is a fixed volume in 15 signed bits, doubled to 16: 0x3FFF
        // becomes 0x7FFE and 0x4000 becomes -32768. With bit 15 set, the current volume stays
        // where it is.
        if (value < 0x8000) v.cur_vol_l = static_cast<i16>(value << 1);
        break;
      case 0x2:
        v.volr = static_cast<u16>(value);
        if (value < 0x8000) v.cur_vol_r = static_cast<i16>(value << 1);
        break;
      case 0x4: v.pitch = static_cast<u16>(value); break;
      case 0x6: v.adsr1 = static_cast<u16>(value); break;
      case 0x8: v.adsr2 = static_cast<u16>(value); break;
      case 0xA: v.env_level = static_cast<i16>(value); break;
      default: break;  // VOLXL, VOLXR are read-only
    }
    return;
  }
  if (r >= kVoiceAddr && r < kVoiceAddrEnd) return write_voice_addr(c, r, value);
  switch (r) {
    case kAttr:
      // Only the 0 to 1 change of bit 15 starts the busy count; rewriting ATTR with the bit still
      // set does not restart it.
      if ((value & 0x8000) && !(c.attr & 0x8000)) spu2.statx_busy[core] = 16;
      c.attr = static_cast<u16>(value);
      // Clearing the IRQ enable bit is also the acknowledge. While irq_flag stays set,
      // spu2_check_irq raises nothing more for this core.
      if (!(value & 0x40)) c.irq_flag = 0;
      break;
    case kIrqaH: set_hi(c.irqa, value); break;
    case kIrqaL: set_lo(c.irqa, value); break;
    case kKon0: spu2_key_on_off(core, value, true); break;
    // KON1 and KOFF1 carry voices 16-23 in their low bits, so the value moves up by 16 to form one
    // mask over all voices. Bits past voice 23 are ignored by the loops.
    case kKon1: spu2_key_on_off(core, value << 16, true); break;
    case kKoff0: key_off(c, value); break;
    case kKoff1: key_off(c, value << 16); break;
    case kTsaH: set_hi(c.tsa, value); break;
    case kTsaL: set_lo(c.tsa, value); break;
    case kData:
      // TSA indexes sound RAM directly, and a value restored from a state is not masked on load,
      // so it is masked before use.
      c.tsa &= kSpu2AddrMask;
      spu2_check_irq(c.tsa, 1);
      spu2.ram[c.tsa] = static_cast<u16>(value);
      c.tsa = (c.tsa + 1) & kSpu2AddrMask;
      break;
    case kAdmas:
      c.admas = static_cast<u16>(value);
      // Drops the frames already in the ring. Blocks still queued are untouched; spu2_clear_adma
      // removes those.
      if (value == 0) c.adma_pos = c.adma_count = 0;
      break;
    case kEndx0:
      // Any write clears the flags of the whole group; the value does not matter.
      for (u32 i = 0; i < 16; ++i) c.voices[i].endx = 0;
      break;
    case kEndx1:
      for (u32 i = 16; i < kSpu2Voices; ++i) c.voices[i].endx = 0;
      break;
    case kStatx: break;
    default: c.reg_shadow[r / 2] = static_cast<u16>(value); break;
  }
}

// The master volumes and SPDIF registers above the two core windows.
u16* upper_reg(u32 d) {
  static constexpr u32 kBase[2] = {0x760, 0x788};
  for (u32 core = 0; core < 2; ++core) {
    if (d < kBase[core] || d > kBase[core] + 0xE) continue;
    Spu2Core& c = spu2.cores[core];
    u16* regs[8] = {&c.mvol[0], &c.mvol[1], &c.evol[0], &c.evol[1],
                    &c.avol[0], &c.avol[1], &c.bvol[0], &c.bvol[1]};
    return regs[(d - kBase[core]) / 2];
  }
  switch (d) {
    case 0x7C0: return &spu2.spdif_out;
    case 0x7C6: return &spu2.spdif_mode;
    case 0x7C8: return &spu2.spdif_media;
    default: return nullptr;
  }
}

u16 read16(u32 address) {
  const u32 d = address & 0x7FE;
  // Bit 10 selects the core and the low ten bits the register: 0x5A8 is register 0x1A8 of core 1.
  // The windows are tested first, since upper_reg only knows the addresses above them.
  if (d <= kCoreWindowEnd) return read_core((address >> 10) & 1, address & 0x3FE);
  // Core 0 reports in bit 2 and core 1 in bit 3, so both pending read as 0xC. This needs irq_flag
  // to be exactly 0 or 1.
  if (d == 0x7C2) return static_cast<u16>(spu2.cores[0].irq_flag * 4 + spu2.cores[1].irq_flag * 8);
  const u16* reg = upper_reg(d);
  return reg ? *reg : 0;
}

void write16(u32 address, u32 value) {
  const u32 d = address & 0x7FE;
  if (d <= kCoreWindowEnd) return write_core((address >> 10) & 1, address & 0x3FE, value);
  if (u16* reg = upper_reg(d)) *reg = static_cast<u16>(value);
}

}  // namespace

bool spu2_trace_on() {
  // The environment is looked up on the first call only; later changes to the variable have no
  // effect.
  static const bool on = std::getenv("PS2_TRACE_SPU2") != nullptr;
  return on;
}

u32 spu2_read(u32 address, u32 width) {
  lazy_start();
  if (width == 4) return read16(address) | (u32{read16(address + 2)} << 16);
  const u32 v = read16(address);
  return width == 1 ? (v >> (8 * (address & 1))) & 0xFF : v;
}

void spu2_write(u32 address, u32 value, u32 width) {
  lazy_start();
  // A word is two halfword writes, the lower address first. Writing 0x20000001 at 0x1A8 sets TSA's
  // high half to 1 and its low half to 0x2000, giving 0x12000.
  if (width == 4) {
    write16(address, value & 0xFFFF);
    write16(address + 2, value >> 16);
    return;
  }
  write16(address, width == 1 ? value & 0xFF : value & 0xFFFF);
}

void spu2_key_on_off(u32 core, u32 mask, bool on) {
  Spu2Core& c = spu2.cores[core & 1];
  if (!on) return key_off(c, mask);
  for (u32 i = 0; i < kSpu2Voices; ++i) {
    // Only marks the voice; nothing about its playback changes here, and key_off can still cancel
    // the mark.
    if (mask & (1u << i)) c.voices[i].key_on_pending = 1;
  }
}

void spu2_check_irq(u32 address, u32 count) {
  for (u32 core = 0; core < 2; ++core) {
    Spu2Core& c = spu2.cores[core];
    // The masked difference is the distance from the start of the access to IRQA, so a range that
    // wraps past the end of RAM works too. For address 0xFFFFE, count 4 and IRQA 1 the distance is
    // 3, a hit. Both cores are tested, whichever one made the access.
    if (!(c.attr & 0x40) || c.irq_flag || ((c.irqa - address) & kSpu2AddrMask) >= count) continue;
    c.irq_flag = 1;
    if (spu2_trace_on()) {
      std::fprintf(stderr, "[spu2] core %d irq at 0x%05X (access 0x%05X+%u) time %llu\n", static_cast<int>(core),
                   c.irqa & kSpu2AddrMask, address & kSpu2AddrMask, count,
                   static_cast<unsigned long long>(iop_now()));
    }
    iop_intc_raise(kIopLineSpu2);
  }
}

void spu2_dma(u32 core, u32 address, u32 words, bool to_spu, i32 channel) {
  lazy_start();
  core &= 1;
  Spu2Core& c = spu2.cores[core];
  // Each core looks at its own bit of its own ADMAS: bit 0 for core 0, bit 1 for core 1. Such a
  // block is only queued, and spu2_adma_feed signals its completion once it has been read in full.
  if (to_spu && (c.admas & (1u << core))) {
    // Counts past 4 GB cannot be queued; such a stream ends there.
    const u32 bytes = static_cast<u32>(std::min<u64>(u64{words} * 4, 0xFFFFFFFCull));
    c.adma_queue.push_back(Spu2AdmaBlock{address, bytes, channel});
    spu2_adma_feed(core);
    return;
  }
  // 64 bits, because doubling a 32-bit word count can overflow.
  const u64 halves = u64{words} * 2;
  // Both memories wrap every 0x100000 halfwords, so a longer transfer only
  // repeats the same copies: the first 0x100000 give the same result.
  const u64 moves = std::min<u64>(halves, kSpu2RamWords);
  c.tsa &= kSpu2AddrMask;
  if (to_spu) {
    spu2_check_irq(c.tsa, static_cast<u32>(moves));
    for (u64 i = 0; i < moves; ++i) spu2.ram[(c.tsa + i) & kSpu2AddrMask] = iop_half(static_cast<u32>(address + 2 * i));
  } else {
    for (u64 i = 0; i < moves; ++i) iop_put_half(static_cast<u32>(address + 2 * i), spu2.ram[(c.tsa + i) & kSpu2AddrMask]);
  }
  // Advances by the full length, not by the capped number of moves: 0x100010 halfwords from 0
  // leave TSA at 0x10.
  c.tsa = static_cast<u32>((c.tsa + halves) & kSpu2AddrMask);
  // A negative channel means nobody waits for the end. Otherwise the delay grows with the length:
  // 1024 words finish after 256 + 64 = 320 cycles.
  if (channel >= 0) {
    iop_schedule_event(iop_now() + words / 4 + 64,
                       IopEventArgs{kIopEventDma, static_cast<u32>(channel), 0, 0, 0});
  }
}

void spu2_adma_feed(u32 core) {
  core &= 1;
  Spu2Core& c = spu2.cores[core];
  const u32 base = kAdmaBase[core];
  // Moves up to 256 frames a pass, and only when that many slots are free, so unplayed frames are
  // never overwritten. A count of 256 still accepts a pass; 257 does not.
  while (!c.adma_queue.empty() && c.adma_count + 256 <= kSpu2RingFrames) {
    Spu2AdmaBlock& b = c.adma_queue.front();
    // A full chunk is 512 bytes of left samples followed by 512 of right. A shorter last chunk is
    // split at its own middle, n / 2.
    const u32 n = std::min<u32>(b.bytes_left, 1024);
    // An empty block has nothing to move; it only completes.
    if (n > 0) {
      const u32 frames = std::max<u32>(n / 4, 1);
      const u32 first = c.adma_pos + c.adma_count;
      u32 k = 0;
      if constexpr (std::endian::native == std::endian::little) {
        // A block that lies inside IOP RAM and holds whole frames: runs of
        // slots up to the ring's end, copied at once.
        if (n % 4 == 0 && b.iop_addr <= kIopRamSize - n) {
          const u8* left = &iop_ram[b.iop_addr];
          const u8* right = left + n / 2;
          while (k < frames) {
            const u32 slot = (first + k) & 0x1FF;
            // Stops at the ring's end so that memcpy stays in bounds. From slot 384, 256 frames
            // take a run of 128 and then another 128 from slot 0.
            const u32 run = std::min(frames - k, kSpu2RingFrames - slot);
            u16* l = &spu2.ram[base + slot];
            u16* r = &spu2.ram[base + 0x200 + slot];
            std::memcpy(l, left + 2 * k, 2 * run);
            std::memcpy(r, right + 2 * k, 2 * run);
            for (u32 j = 0; j < run; ++j) {
              c.adma_ring[slot + j] = Spu2Frame{static_cast<i16>(l[j]), static_cast<i16>(r[j])};
            }
            k += run;
          }
        }
      }
      for (; k < frames; ++k) {
        const u16 l = iop_half(b.iop_addr + 2 * k), r = iop_half(b.iop_addr + n / 2 + 2 * k);
        const u32 slot = (first + k) & 0x1FF;
        c.adma_ring[slot] = Spu2Frame{static_cast<i16>(l), static_cast<i16>(r)};
        spu2.ram[base + slot] = l;
        spu2.ram[base + 0x200 + slot] = r;
      }
      c.adma_count += frames;
      b.iop_addr += n;
      b.bytes_left -= n;
    }
    if (b.bytes_left == 0) {
      // Copied out first, because b refers to the front element and is gone after pop_front.
      const i32 channel = b.channel;
      c.adma_queue.pop_front();
      if (channel >= 0) {
        iop_schedule_event(iop_now() + 32, IopEventArgs{kIopEventDma, static_cast<u32>(channel), 0, 0, 0});
      }
    }
  }
}

// Dropped blocks get no completion event, and frames already in the ring stay.
void spu2_clear_adma(u32 core) { spu2.cores[core & 1].adma_queue.clear(); }

void spu2_reset() {
  iop_set_event_handler(kIopEventSpu2Batch, spu2_batch);
  std::memset(spu2.ram, 0, sizeof spu2.ram);
  for (Spu2Core& c : spu2.cores) reset_core(c);
  std::memset(spu2.block_end, 0, sizeof spu2.block_end);
  spu2.spdif_out = spu2.spdif_mode = spu2.spdif_media = 0;
  spu2.dump.clear();
  spu2.dump_on = std::getenv("PS2_DUMP_AUDIO") != nullptr;
  spu2.next_batch = 0;
  // The next register access or DMA then arms a fresh batch event through lazy_start.
  spu2.started = false;
}

u16* spu2_ram() { return spu2.ram; }

namespace {

template <class T>
void field(ps2::state::Stream& s, T& v) {
  s.io(&v, sizeof v);
}

// Field by field in the record's natural layout, padding written as zeros.
void voice_record(ps2::state::Stream& s, Spu2Voice& v) {
  u8 pad[2] = {0, 0};
  field(s, v.voll);
  field(s, v.volr);
  field(s, v.pitch);
  field(s, v.adsr1);
  field(s, v.adsr2);
  s.io(pad, 2);
  field(s, v.sweep_count_l);
  field(s, v.cur_vol_l);
  field(s, v.sweep_count_r);
  field(s, v.cur_vol_r);
  field(s, v.ssa);
  field(s, v.lsax);
  field(s, v.nax);
  field(s, v.block_addr);
  field(s, v.next_block_addr);
  field(s, v.lsax_set);
  field(s, v.key_on_pending);
  field(s, v.endx);
  s.io(pad, 1);
  field(s, v.phase);
  field(s, v.env_count);
  field(s, v.env_level);
  s.io(v.samples, sizeof v.samples);
  field(s, v.hist1);
  field(s, v.hist2);
  field(s, v.counter);
  if (!s.writing) {
    // A damaged record must not move the mixer outside its buffers.
    if (v.counter >= kSpu2BlockSpan) v.counter = kSpu2BlockSpan - 1;
    v.hist1 = std::clamp(v.hist1, -32768, 32767);
    v.hist2 = std::clamp(v.hist2, -32768, 32767);
    // Must happen before spu2_serialize uses these addresses to index sound RAM.
    v.block_addr &= kSpu2AddrMask;
    v.next_block_addr &= kSpu2AddrMask;
  }
}

void ram_words(ps2::state::Stream& s) {
  u32 count = kSpu2RamWords;
  s.u32v(count);
  if (s.writing) {
    s.io(spu2.ram, sizeof spu2.ram);
    return;
  }
  // Rejects a count that the remaining data cannot hold, at 2 bytes a word, before anything is
  // read by it.
  s.check_count(count, 2);
  const u32 kept = std::min(count, kSpu2RamWords);
  s.io(spu2.ram, std::size_t{kept} * 2);
  std::fill(spu2.ram + kept, spu2.ram + kSpu2RamWords, u16{0});
  // Words past the fixed block are read and dropped.
  u16 scratch[1024];
  // The surplus has to be consumed, or the voice records that follow would be read from the wrong
  // place.
  for (u32 left = count - kept; left > 0;) {
    const u32 n = std::min<u32>(left, 1024);
    s.io(scratch, std::size_t{n} * 2);
    left -= n;
  }
}

void core_fields(ps2::state::Stream& s, Spu2Core& c) {
  field(s, c.attr);
  field(s, c.admas);
  field(s, c.irqa);
  field(s, c.tsa);
  s.io(c.mvol, 4);
  s.io(c.bvol, 4);
  s.io(c.avol, 4);
  s.io(c.evol, 4);
  field(s, c.irq_flag);
  s.io(c.adma_ring, sizeof c.adma_ring);
  field(s, c.adma_pos);
  field(s, c.adma_count);
  u32 blocks = static_cast<u32>(c.adma_queue.size());
  s.u32v(blocks);
  if (!s.writing) {
    s.check_count(blocks, 12);
    // Sizes the queue first, so that the loop below serves both directions: it saves the existing
    // blocks or fills these placeholders.
    c.adma_queue.assign(blocks, Spu2AdmaBlock{0, 0, -1});
    c.adma_pos &= 0x1FF;
    // The mixer ring holds no more frames than this, and the feed's free-space test relies on it.
    c.adma_count = std::min(c.adma_count, kSpu2RingFrames);
    // read16 multiplies this flag into status bits, so any nonzero value must become 1.
    c.irq_flag = c.irq_flag ? 1 : 0;
  }
  for (Spu2AdmaBlock& b : c.adma_queue) {
    field(s, b.iop_addr);
    field(s, b.bytes_left);
    field(s, b.channel);
  }
  s.io(c.reg_shadow, sizeof c.reg_shadow);
}

}  // namespace

void spu2_serialize(ps2::state::Stream& s) {
  s.section("spu2");
  // RAM goes first because the end flags below are worked out from it on loading.
  ram_words(s);
  for (u32 core = 0; core < 2; ++core) {
    Spu2Core& c = spu2.cores[core];
    for (u32 i = 0; i < kSpu2Voices; ++i) {
      Spu2Voice& v = c.voices[i];
      voice_record(s, v);
      if (!s.writing) {
        // block_end is not stored but rebuilt. The flags of an ADPCM block are the high byte of
        // its first word, and their bit 0 marks the end: 0x0100 gives 1.
        spu2.block_end[core][i][0] = (spu2.ram[v.block_addr] >> 8) & 1;
        spu2.block_end[core][i][1] = (spu2.ram[v.next_block_addr] >> 8) & 1;
      }
    }
    core_fields(s, c);
  }
  field(s, spu2.spdif_out);
  field(s, spu2.spdif_mode);
  field(s, spu2.spdif_media);
  s.u64v(spu2.next_batch);
  // Goes through a byte because a bool must not be filled with arbitrary file data; any nonzero
  // value counts as started.
  u8 started = spu2.started ? 1 : 0;
  field(s, started);
  if (!s.writing) spu2.started = started != 0;
}
