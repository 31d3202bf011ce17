// Source chains, the MFIFO ring, the scratchpad channels, the IPU hand-off
// and the end of a transfer.
#include "dmac/dmac_chain.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dmac/dmac.h"
#include "dmac/dmac_internal.h"
#include "gs/diag_dma.h"
#include "gs/gif.h"
#include "hw/hw.h"
#include "runtime/clock.h"
#include "runtime/watch.h"

using namespace dmac_detail;

namespace {

// Drives the transfers behind a started channel: it reads chain tags, sets MADR, QWC and TADR from
// them and hands the blocks to the devices. Channel 8 fills the MFIFO ring and the drain channel
// empties it; a drain that catches up returns with STR still set, and the end of channel 8's
// transfer enters its chain again. Progress lives in the shared channel records, so a walk can
// stop at a VIF stall or an empty ring and go on later. Channels 3 and 4 move qwords as the IPU
// pushes or pulls them.
constexpr u64 kDiagFirstField = 630;
constexpr u64 kDiagLastField = 720;
constexpr u32 kDiagMaxLines = 5000;
u32 diag_tags = 0;

// A VIF channel that stopped on its VIF's stall keeps STR set.
bool paused_on_stall(u32 ch, DmaChannel& c, bool end) {
  if (ch > 1 || !dmac_devices.vif_stalled(ch)) return false;
  c.paused = 1;
  // The resume may end the transfer only if the last block went out whole. With qwords left, it
  // enters dmac_chain again, which sends them first.
  c.end_on_resume = end && c.qwc == 0;
  return true;
}

void diag_tag(u32 ch, const DmaChannel& c, u64 tag) {
  const u64 f = ps2::current_frame();
  if (f < kDiagFirstField || f > kDiagLastField) return;
  if (++diag_tags > kDiagMaxLines) return;
  std::fprintf(stderr, "[dma-diag] f %llu ch %d ctrl %08X rbor %08X mask %08X producer %08X tag_at %08X tag %016llX\n",
               static_cast<unsigned long long>(f), static_cast<int>(ch), ctrl.ctrl, ctrl.rbor, ctrl.rbsr,
               channels[8].madr, c.tadr, static_cast<unsigned long long>(tag));
}

// Watch reports cover EE RAM; scratchpad destinations have none.
void watch_qword(u32 address, const char* tag) {
  if (ps2::watch.enabled && !(address & 0x80000000u)) watch_span(address, 16, tag);
}

u32 tqwc() { return (ctrl.sqwc >> 16) & 0xFF; }
u32 sqwc() { return ctrl.sqwc & 0xFF; }

// Channel 8's MADR after `n` qwords, inside the ring when it writes there.
void spr_from_advance(DmaChannel& c, u32 n) {
  if (mfifo_active() && in_ring(c.madr))
    c.madr = ring_wrap(c.madr + 16 * n);
  else
    c.madr += 16 * n;
}

}  // namespace

void dmac_done(u32 ch) {
  DmaChannel& c = channels[ch];
  if (ch <= 4 && trace_dma())
    std::fprintf(stderr, "[dma] ch%d done chcr 0x%08X tadr 0x%08X madr 0x%08X\n", static_cast<int>(ch), c.chcr, c.tadr,
                 c.madr);
  c.chcr &= ~kChcrStr;
  if (ch == 1) gif_resume_path3();
  ps2::hw::dmac_stat_set(ch);
  if (ch == 8 && mfifo_active() && mfifo_waiting) {
    const u32 d = drain_channel();
    // A paused drain is left to its VIF's resume, so the producer must not run it past the stall.
    if (d < kChannels && (channels[d].chcr & kChcrStr) && !channels[d].paused) {
      // Cleared before the walk, because dmac_chain sets it again when the drain catches up with
      // the producer once more.
      mfifo_waiting = false;
      dmac_chain(d);
    }
  }
}

void dmac_detail::dmac_chain(u32 ch) {
  DmaChannel& c = channels[ch];
  const bool is_drain = mfifo_active() && ch == drain_channel();

  // QWC is set on entry when the guest started with a block loaded or when a wait cut a block
  // short. That block goes out before another tag is read, and `end` tells whether it was the
  // last.
  if (c.qwc != 0) {
    const bool end = c.last_tag || tag_is_last(c.chcr);
    dmac_transfer_block(ch, is_drain);
    if (paused_on_stall(ch, c, end)) return;
    // The ring ran dry inside the block. STR and QWC stay, and the next end of channel 8 brings
    // the walk back here.
    if (c.qwc != 0) return;
    if (end) {
      dmac_done(ch);
      return;
    }
  }

  const bool diag = ps2::diag_dma();
  const bool trace1 = ch == 1 && trace_dma1();
  const bool tte = (c.chcr & kChcrTte) != 0 && (ch <= 1 || ch == 9);
  // The bound keeps a chain that loops on itself from hanging the guest store that started it; the
  // channel then ends as if finished.
  for (u32 count = 0; count < kMaxTags; ++count) {
    // The drain's read position has met channel 8's write position, so no complete tag is waiting
    // there.
    if (is_drain && ring_wrap(c.tadr) == ring_wrap(channels[8].madr)) {
      mfifo_waiting = true;
      return;
    }
    const u32 tag_at = c.tadr;
    alignas(16) u8 q[16];
    std::memcpy(q, dma_address_host(tag_at), 16);
    u64 tag;
    std::memcpy(&tag, q, 8);
    // CHCR keeps the tag's bits 16-31, from which the tag id and interrupt bit are read after a
    // wait. With CHCR 0x00000145, a tag word of 0x70000010 gives 0x70000145.
    c.chcr = (c.chcr & 0xFFFFu) | (static_cast<u32>(tag) & 0xFFFF0000u);

    if (tte) {
      if (ch <= 1) {
        // The VIF sees two NOPs, then the tag's upper half.
        std::memset(q, 0, 8);
        dmac_devices.vif_write(ch, q, 1);
      } else {
        // Delivering to channel 9 also moves SADR on by 16, so the block's data lands behind its
        // tag.
        dmac_deliver(9, tag_at, 1);
      }
    }
    if (diag) diag_tag(ch, c, tag);

    const u32 id = (static_cast<u32>(tag) >> 28) & 7;
    const u32 n = static_cast<u32>(tag) & 0xFFFFu;
    const bool irq = (static_cast<u32>(tag) >> 31) != 0;
    const u32 a = static_cast<u32>(tag >> 32) & ~0xFu;
    const u32 next = tag_at + 16;
    bool ends = false;
    // Sets where the data lies and where the next tag is. With the tag at 0x1000 and n = 2, id 1
    // puts the data at 0x1010 and the next tag at 0x1030; id 2 has the same data address but takes
    // the next tag from `a`.
    switch (id) {
      case 0: c.madr = a, c.tadr = next, ends = true; break;
      case 1: c.madr = next, c.tadr = next + 16 * n; break;
      case 2: c.madr = next, c.tadr = a; break;
      case 3:
      case 4: c.madr = a, c.tadr = next; break;
      case 5: {
        const u32 asp = chcr_asp(c.chcr);
        // Saves the address behind this tag's data, in ASR0 at depth 0 and ASR1 at depth 1. From
        // depth 2 on nothing is saved, but the jump to `a` still happens.
        if (asp < 2) {
          (asp == 0 ? c.asr0 : c.asr1) = next + 16 * n;
          c.chcr = (c.chcr & ~0x30u) | ((asp + 1) << 4);
        }
        c.madr = next, c.tadr = a;
        break;
      }
      case 6: {
        // ASP 3 is not a depth the stack has; it pops as from 2.
        const u32 asp = std::min(chcr_asp(c.chcr), 2u);
        c.madr = next;
        // Depth 1 returns to ASR0 and depth 2 to ASR1. At depth 0 there is no return address, so
        // the transfer ends after this block.
        if (asp > 0) {
          c.tadr = asp == 1 ? c.asr0 : c.asr1;
          c.chcr = (c.chcr & ~0x30u) | ((asp - 1) << 4);
        } else {
          ends = true;
        }
        break;
      }
      default: c.madr = next, ends = true; break;
    }
    if (is_drain) {
      // These ids have their data right behind the tag, so it wraps with the ring; ids 0, 3 and 4
      // name an address of their own. With RBOR 0x100000 and RBSR 0x3FF0, a tag at 0x103FF0 has
      // its data at 0x100000.
      if (id == 1 || id == 2 || id >= 5) {
        c.madr = ring_wrap(c.madr);
        if (id == 1) c.tadr = c.madr + 16 * n;
      }
      c.tadr = ring_wrap(c.tadr);
    }
    if (ch == 2 && dma_starts[2] <= 2)
      std::fprintf(stderr, "[dma] gif tag id %u qwc %u addr 0x%08X data 0x%08X\n", id, n, a, c.madr);
    if (trace1)
      std::fprintf(stderr, "[dma] ch1 tag at 0x%08X id %u qwc %u irq %d addr 0x%08X next 0x%08X\n", tag_at, id, n,
                   irq ? 1 : 0, a, c.tadr);

    c.qwc = n;
    // Stored in the record because the walk may leave before the block is through, and the later
    // entry needs to know whether to end.
    c.last_tag = ends || (irq && (c.chcr & kChcrTie));
    dmac_transfer_block(ch, is_drain);
    // The stall is tested before the end: even a completely delivered last block leaves STR set
    // until the VIF resumes.
    if (paused_on_stall(ch, c, c.last_tag)) return;
    if (c.qwc != 0) return;
    if (c.last_tag) {
      dmac_done(ch);
      return;
    }
  }
  dmac_done(ch);
}

void dmac_detail::dmac_transfer_block(u32 ch, bool is_drain) {
  DmaChannel& c = channels[ch];
  const u32 had = c.qwc;
  u32 k = had;
  if (is_drain && mfifo_active() && in_ring(c.madr)) {
    // Masking the distance makes it right across the wrap, and equal positions count as empty.
    // With RBSR 0x3FF0, MADR 0x103FE0 and the producer at 0x100040 it is 0x60, so 6 qwords, sent
    // as 2 up to the ring's end and 4 from its start.
    const u32 available = (ctrl.rbsr & (ring_wrap(channels[8].madr) - c.madr)) >> 4;
    k = std::min(available, had);
    const u32 start = c.madr;
    u32 position = start;
    u32 left = k;
    while (left != 0) {
      const u32 piece = std::min(((ctrl.rbsr & ~position) >> 4) + 1, left);
      dmac_deliver(ch, position, piece);
      left -= piece;
      position = ring_wrap(position + 16 * piece);
    }
    c.madr = ring_wrap(start + 16 * k);
    const u32 id = tag_id(c.chcr);
    // For these ids the next position in the ring is directly behind the data, so TADR follows
    // however far the block got.
    if (id == 7 || id == 1) c.tadr = c.madr;
  } else {
    const u32 start = c.madr;
    dmac_deliver(ch, start, k);
    c.madr = start + 16 * k;
  }
  c.qwc = had - k;
  if (k < had) mfifo_waiting = true;
}

// Copies out of the scratchpad and advances SADR only, wrapping at 16 KB. MADR is left for the
// caller to move with spr_from_advance.
void dmac_detail::dmac_spr_from(u32, u32 qwords) {
  DmaChannel& c = channels[8];
  const bool ring = mfifo_active() && in_ring(c.madr);
  if (!ps2::watch.enabled) {
    // The same qwords in the same order, with the registers held in locals:
    // the stores into guest memory cannot change them.
    const u32 madr = c.madr, sadr = c.sadr, rbor = ctrl.rbor, rbsr = ctrl.rbsr;
    for (u32 i = 0; i < qwords; ++i) {
      const u32 dst = ring ? rbor | ((madr + 16 * i) & rbsr) : madr + 16 * i;
      std::memcpy(dma_address_host(dst), spr_at(sadr + 16 * i), 16);
    }
    c.sadr = (sadr + 16 * qwords) & 0x3FFFu;
    return;
  }
  for (u32 i = 0; i < qwords; ++i) {
    const u32 dst = ring ? ring_wrap(c.madr + 16 * i) : c.madr + 16 * i;
    std::memcpy(dma_address_host(dst), spr_at(c.sadr + 16 * i), 16);
    watch_qword(dst, "dma:spr_to_ram");
  }
  c.sadr = (c.sadr + 16 * qwords) & 0x3FFFu;
}

// TQWC must not be 0, as it is the divisor below; both callers test it. With TQWC 2, SQWC 3 and
// QWC 4 from address 0, memory is touched at 0x00, 0x10, 0x50 and 0x60 and MADR ends at 0xA0,
// while the scratchpad side stays contiguous.
void dmac_detail::spr_interleave(u32 ch) {
  DmaChannel& c = channels[ch];
  const u32 t = tqwc();
  const u32 skip = 16 * sqwc();
  for (u32 i = 1; i <= c.qwc; ++i) {
    if (ch == 8) {
      std::memcpy(dma_address_host(c.madr), spr_at(c.sadr), 16);
      watch_qword(c.madr, "dma:spr_to_ram");
    } else {
      std::memcpy(spr_at(c.sadr), dma_address_host(c.madr), 16);
    }
    c.sadr = (c.sadr + 16) & 0x3FFFu;
    c.madr += 16;
    if (i % t == 0) c.madr += skip;
  }
  c.qwc = 0;
  dmac_done(ch);
}

void dmac_detail::spr_from_start(u32 mod) {
  DmaChannel& c = channels[8];
  if (mod == 2 && tqwc() != 0) {
    spr_interleave(8);
    return;
  }
  if (mod != 1) {
    const u32 n = c.qwc;
    dmac_spr_from(8, n);
    // MADR must be advanced before dmac_done, since a drain woken there takes it as the end of the
    // valid data.
    spr_from_advance(c, n);
    c.qwc = 0;
    dmac_done(8);
    return;
  }
  // Destination chain: the tags come from the scratchpad, ahead of their data.
  if (c.qwc != 0) {
    const u32 n = c.qwc;
    dmac_spr_from(8, n);
    spr_from_advance(c, n);
    c.qwc = 0;
    if (tag_id(c.chcr) == 7 || (tag_irq(c.chcr) && (c.chcr & kChcrTie))) {
      dmac_done(8);
      return;
    }
  }
  for (u32 count = 0; count < kMaxTags; ++count) {
    u64 tag;
    std::memcpy(&tag, spr_at(c.sadr), 8);
    c.sadr = (c.sadr + 16) & 0x3FFFu;
    c.chcr = (c.chcr & 0xFFFFu) | (static_cast<u32>(tag) & 0xFFFF0000u);
    c.madr = static_cast<u32>(tag >> 32);
    const u32 n = static_cast<u32>(tag) & 0xFFFFu;
    dmac_spr_from(8, n);
    spr_from_advance(c, n);
    // Tested after the copy, so the ending tag's own data is still moved.
    if (tag_id(c.chcr) == 7 || (tag_irq(c.chcr) && (c.chcr & kChcrTie))) {
      dmac_done(8);
      return;
    }
  }
  dmac_done(8);
}

// Tags are read only when a pull finds QWC at 0, so the chain advances at the IPU's pace.
bool dmac_ipu_to_pull(void* destination16) {
  DmaChannel& c = channels[4];
  if (!(c.chcr & kChcrStr)) return false;
  const bool chain = chcr_mod(c.chcr) == 1;
  if (chain) {
    // Bounded like any chain walk: a loop of empty tags ends the channel.
    u32 tags = 0;
    while (c.qwc == 0) {
      // Reached with last_tag set when the final tag carried no data: the channel ends and the
      // pull gets nothing.
      if (c.last_tag || tags == kMaxTags) {
        dmac_done(4);
        return false;
      }
      ++tags;
      u64 tag;
      std::memcpy(&tag, dma_address_host(c.tadr), 8);
      c.chcr = (c.chcr & 0xFFFFu) | (static_cast<u32>(tag) & 0xFFFF0000u);
      const u32 id = (static_cast<u32>(tag) >> 28) & 7;
      const u32 n = static_cast<u32>(tag) & 0xFFFFu;
      const u32 a = static_cast<u32>(tag >> 32) & ~0xFu;
      const u32 next = c.tadr + 16;
      bool last = false;
      switch (id) {
        case 0: c.madr = a, c.tadr = next, last = true; break;
        case 1: c.madr = next, c.tadr = next + 16 * n; break;
        case 2: c.madr = next, c.tadr = a; break;
        case 3:
        case 4: c.madr = a, c.tadr = next; break;
        default: c.madr = next, last = true; break;
      }
      if (tag_irq(c.chcr) && (c.chcr & kChcrTie)) last = true;
      if (trace_dma())
        std::fprintf(stderr, "[dma] ch4 tag id %u qwc %u addr 0x%08X data 0x%08X next 0x%08X end %d\n", id, n, a,
                     c.madr, c.tadr, last ? 1 : 0);
      c.qwc = n;
      c.last_tag = last;
    }
  } else if (c.qwc == 0) {
    dmac_done(4);
    return false;
  }
  std::memcpy(destination16, dma_address_host(c.madr), 16);
  c.madr += 16;
  c.qwc -= 1;
  // Ends with the last qword itself rather than on the next pull. A chain block that is not the
  // last leaves STR set.
  if (c.qwc == 0 && (!chain || c.last_tag)) dmac_done(4);
  return true;
}

bool dmac_ipu_from_push(const void* source16) {
  DmaChannel& c = channels[3];
  if (c.qwc == 0 || !(c.chcr & kChcrStr)) return false;
  std::memcpy(dma_address_host(c.madr), source16, 16);
  watch_qword(c.madr, "dma:ipu_push");
  c.madr += 16;
  c.qwc -= 1;
  if (c.qwc == 0) dmac_done(3);
  return true;
}

u32 dmac_ipu_from_push_many(const void* source, u32 qwords) {
  DmaChannel& c = channels[3];
  if (!(c.chcr & kChcrStr)) return 0;
  const u32 n = std::min(qwords, c.qwc);
  if (n == 0) return 0;
  const u8* src = static_cast<const u8*>(source);
  if (ps2::watch.enabled) {
    // Reported a qword at a time, as the single pushes do.
    for (u32 i = 0; i < n; ++i) {
      std::memcpy(dma_address_host(c.madr), src + 16 * i, 16);
      watch_qword(c.madr, "dma:ipu_push");
      c.madr += 16;
    }
  } else {
    // Copied in runs that end where the mapped memory ends; the next run
    // starts at wherever the advanced address maps, as single pushes would.
    for (u32 done = 0; done < n;) {
      // An aligned address always has at least 16 bytes of room, so each run makes progress.
      const u32 run = std::min(room_before_end(c.madr) / 16, n - done);
      std::memcpy(dma_address_host(c.madr), src + 16 * done, 16 * std::size_t{run});
      c.madr += 16 * run;
      done += run;
    }
  }
  c.qwc -= n;
  if (c.qwc == 0) dmac_done(3);
  return n;
}
