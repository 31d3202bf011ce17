/*
 * Interprets the command streams of VIF0 and VIF1 and keeps their registers. Words enter through
 * vif_fifo_write, vif_process decodes and runs them, and what it cannot finish waits in the
 * record's pending list for the next write or for the release of a stall. Commands write VU
 * memory, feed the GIF or start VU programs. While the ring is active, the emulation thread posts
 * VIF1 input and register writes to the worker and then runs them on its own record too, leaving
 * VU1 itself to the worker.
 */
#include "vif/vif.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "dmac/dmac.h"
#include "gs/command_ring.h"
#include "gs/gif.h"
#include "hw/hw.h"
#include "runtime/cost.h"
#include "state/stream.h"
#include "vif/vif_unpack.h"
#include "vu/vu1.h"
#include "vu/vu_memory.h"
#include "vu/vu_start.h"

alignas(16) u8 vif_unpack_scratch[kVifUnpackScratchBytes];

namespace {

// The interpreter reaches these through record_of, so the two threads never run commands on the
// same VIF1 record.
VifState records[3];
// Written by the emulation thread only.
u64 command_counts[2][128];

bool on_worker() { return thread_role() == 1; }

VifState& record_of(u32 vif) {
  if (vif == 0) return records[kVifRecord0];
  return on_worker() ? records[kVifRecordWorker] : records[kVifRecordEe];
}

// The EE copy while the worker owns VU1: registers only.
bool registers_only(u32 vif) { return vif == 1 && !on_worker() && vif_ring_active(); }

// Drops the pending words along with the registers.
void clear_record(VifState& s) { s = VifState{}; }

// Runs the pending words. The array is taken out first: a command may call
// out (VU programs, the GIF, the DMAC) and anything that lands in `pending`
// meanwhile goes behind what is left.
void run_pending(u32 vif, VifState& s) {
  std::vector<u32> work;
  work.swap(s.pending);
  const u32 used = vif_process(vif, work.data(), static_cast<u32>(work.size()));
  work.erase(work.begin(), work.begin() + used);
  if (!s.pending.empty()) work.insert(work.end(), s.pending.begin(), s.pending.end());
  s.pending.swap(work);
}

// The load address counts 8-byte instruction pairs and wraps at the end of micro memory: with 16
// KB, address 0x7FF and two pairs fill byte 0x3FF8 and then byte 0.
void mpg(u32 vif, u32 code, const u32* data) {
  u32 n = (code >> 16) & 0xFF;
  if (n == 0) n = 256;
  const u32 imm = code & 0xFFFF;
  u8* micro = vif ? vu1_micro : vu0_micro;
  const u32 mask = vif ? kVu1MemSize - 1 : kVu0MemSize - 1;
  bool changed = false;
  for (u32 j = 0; j < n; ++j) {
    u8* dst = micro + (((imm + j) * 8) & mask);
    if (std::memcmp(dst, data + 2 * j, 8) != 0) {
      std::memcpy(dst, data + 2 * j, 8);
      changed = true;
    }
  }
  // Every notification invalidates the VU caches: only for real changes.
  if (changed) vu_code_written(vif);
}

// A count of 0 stands for 65536 quadwords. The registers-only copy just prescans them, because the
// worker's copy passes the same data to gif_input.
void direct(u32 vif, u32 code, const u32* data) {
  u32 n = code & 0xFFFF;
  if (n == 0) n = 65536;
  if (registers_only(vif))
    gif_prescan(2, data, n);
  else
    gif_input(2, data, n);
}

}  // namespace

// The command word itself is not counted. A count field of 0 means the maximum, so 0x4A000000 is
// followed by 256 pairs, or 512 words. Unknown commands give 0 and are stepped over as a single
// word.
u32 vif_command_length(u32 code, u32 cycle) {
  const u32 cmd = (code >> 24) & 0x7F;
  if ((cmd & 0x60) == 0x60) return vif_unpack_words(code, cycle);
  switch (cmd) {
    case 0x20:
      return 1;
    case 0x30:
    case 0x31:
      return 4;
    case 0x4A: {
      const u32 n = (code >> 16) & 0xFF;
      return 2 * (n ? n : 256);
    }
    case 0x50:
    case 0x51: {
      const u32 n = code & 0xFFFF;
      return 4 * (n ? n : 65536);
    }
    default:
      return 0;
  }
}

// At a command whose data has not all arrived it returns with p still on the command word and the
// record unchanged by it, so the caller can keep the tail and offer it again. A stalled record
// consumes nothing.
u32 vif_process(u32 vif, const u32* words, u32 count) {
  vif &= 1;
  VifState& s = record_of(vif);
  const bool worker = on_worker();
  u64* counts = command_counts[vif];
  u32 p = 0;
  // One switch decodes, checks completeness and executes: this loop sees
  // every word of every display list.
  while (!s.stalled && p < count) {
    const u32 code = words[p];
    // A lone zero word falls through to the next test. With six zeros before a command, q starts
    // at 2, one four-word step takes it to 6, and the NOP count grows by 6.
    if (code == 0 && p + 1 < count && words[p + 1] == 0) {
      // A run of plain NOPs (padding in most display lists) in one step.
      u32 q = p + 2;
      for (u64 a, b; q + 4 <= count; q += 4) {
        std::memcpy(&a, words + q, 8);
        std::memcpy(&b, words + q + 2, 8);
        if (a | b) break;
      }
      while (q < count && words[q] == 0) ++q;
      s.code = 0;
      if (!worker) counts[0] += q - p;
      p = q;
      continue;
    }
    if ((code & 0xFE000000u) == 0) {
      // NOP and STCYCL words without the i bit (padding and the cycle
      // settings between unpacks) in one step, still counted one by one.
      u32 q = p;
      u32 cycles = 0;
      // The last cycle setting in the run wins. 0x01000404 followed by one zero word leaves cycle
      // at 0x0404 and adds one to each of the two counts.
      for (u32 c; q < count && ((c = words[q]) & 0xFE000000u) == 0; ++q) {
        if (c >> 24) {
          s.cycle = c & 0xFFFF;
          ++cycles;
        }
      }
      s.code = words[q - 1];
      if (!worker) {
        counts[0] += q - p - cycles;
        counts[1] += cycles;
      }
      p = q;
      continue;
    }
    const u32 cmd = (code >> 24) & 0x7F;
    const u32 imm = code & 0xFFFF;
    const u32 avail = count - p - 1;
    const u32* data = words + p + 1;
    u32 len = 0;
    switch (cmd) {
      case 0x00:  // NOP
      case 0x10:  // FLUSHE
      case 0x11:  // FLUSH
      case 0x13:  // FLUSHA
        break;
      // Reached only with the i bit set; the run above takes the plain form.
      case 0x01:
        s.cycle = imm;
        break;
      // Restarts the double buffer, so the next VIF1 program gets the base address as its TOP.
      case 0x02:
        s.ofst = imm & 0x3FF;
        s.dbf = 0;
        s.tops = s.base;
        break;
      // Leaves tops alone; the new base shows at the next OFFSET or program start.
      case 0x03:
        s.base = imm & 0x3FF;
        break;
      case 0x04:
        s.itops = imm & 0x3FF;
        break;
      case 0x05:
        s.mode = imm & 3;
        break;
      case 0x06:
        gif_set_path3_mask(static_cast<u8>((imm >> 15) & 1));
        break;
      case 0x07:
        s.mark = imm;
        break;
      case 0x14:  // MSCAL
      case 0x15:  // MSCALF
        // Stored before the call, so the record already names this command while the program is
        // being started.
        s.code = code;
        vif_mscal(vif, imm * 8);
        break;
      case 0x17:  // MSCNT
        s.code = code;
        // The address does not matter here: vif_mscal returns after the buffer step, before it
        // would start anything.
        if (registers_only(vif))
          vif_mscal(1, 0);
        else
          vif_mscal(vif, vu_tpc(vif));
        break;
      case 0x20:
        len = 1;
        if (avail < len) return p;
        s.mask = data[0];
        break;
      case 0x30:
      case 0x31:
        len = 4;
        if (avail < len) return p;
        std::memcpy(cmd == 0x30 ? s.r : s.c, data, 16);
        break;
      case 0x4A:
        len = vif_command_length(code, 0);
        if (avail < len) return p;
        s.code = code;
        // The worker uploads the code when it reaches the same command in its own copy.
        if (!registers_only(vif)) mpg(vif, code, data);
        break;
      case 0x50:
      case 0x51:
        len = vif_command_length(code, 0);
        if (avail < len) return p;
        s.code = code;
        direct(vif, code, data);
        break;
      default:
        if ((cmd & 0x60) == 0x60) {
          len = vif_command_length(code, s.cycle);
          if (avail < len) return p;  // incomplete: decoded again when the rest arrives
          s.code = code;
          vif_unpack(vif, s, code, data, registers_only(vif));
        } else {
          std::fprintf(stderr, "[vif%d] unknown command 0x%08X\n", static_cast<int>(vif), code);
        }
        break;
    }
    s.code = code;
    if (!worker) ++counts[cmd];
    // The stall comes after the command has run, and p still moves past it, so a later release
    // continues with the following word. Bit 0 of err suppresses both the stall and the interrupt.
    if ((code >> 31) && !(s.err & 1)) {
      s.stat |= 0xC00;
      s.stalled = 1;
      // Only the emulation thread's copy raises it, so the guest sees it once.
      if (!worker) ps2::hw::intc_raise(4 + vif);
    }
    p += 1 + len;
  }
  return p;
}

void vif_fifo_write(u32 vif, const void* qwords, u32 count) {
  CostScope scope(kCostVif);
  vif &= 1;
  if (count == 0) return;
  // Posted first, so both copies see the words in the same order.
  if (vif == 1 && !on_worker() && vif_ring_active()) {
    // In pieces the ring can always take; the worker runs them back to back.
    const u64 fit = (vif_ring.capacity() / 2 - 16) / 16;
    // At least one quadword, or the loop would not advance. A capacity of 1 MiB gives 524272 / 16
    // = 32767 quadwords a piece.
    const u32 piece = static_cast<u32>(std::min<u64>(fit ? fit : 1, 65536));
    const u8* src = static_cast<const u8*>(qwords);
    for (u32 done = 0; done < count;) {
      const u32 n = std::min(piece, count - done);
      vif_ring.post(RingCommand::Vif1Dma, static_cast<i32>(n), 0, src + 16ull * done, 16 * n);
      done += n;
    }
  }
  VifState& s = record_of(vif);
  const u32* words = static_cast<const u32*>(qwords);
  const u32 n = 4 * count;
  // New words must queue behind the waiting ones; decoded directly, the rest of a half-received
  // command would be taken for commands.
  if (!s.pending.empty() || s.stalled) {
    s.pending.insert(s.pending.end(), words, words + n);
    run_pending(vif, s);
    return;
  }
  const u32 used = vif_process(vif, words, n);
  if (used < n) s.pending.insert(s.pending.end(), words + used, words + n);
}

u8 vif_stalled(u32 vif) { return record_of(vif & 1).stalled; }

void vif_mscal(u32 vif, u32 address) {
  vif &= 1;
  VifState& s = record_of(vif);
  if (vif == 1) {
    // TOP takes the buffer just filled before tops moves to the other one. With base 0x10, ofst
    // 0x100 and dbf 0, the first start gets TOP 0x10 and leaves tops at 0x110; the second gets
    // 0x110 and leaves 0x10.
    s.top = s.tops;
    s.itop = s.itops;
    const u8 was = s.dbf;
    s.dbf ^= 1;
    s.tops = was ? s.base : (s.base + s.ofst) & 0x3FF;
    if (registers_only(1)) return;
    // Must precede the start, since the program reads both values with XTOP and XITOP.
    vu_set_top_itop(1, s.top, s.itop);
    vu_start(1, address);
    return;
  }
  // VIF0 has no double buffer, so only ITOP is latched.
  s.itop = s.itops;
  vu_set_top_itop(0, 0, s.itop);
  vu_start(0, address);
}

// The worker's record is left out because its own thread clears it through vif_reset_worker_copy.
void vif_reset() {
  clear_record(records[kVifRecord0]);
  clear_record(records[kVifRecordEe]);
}

void vif_reset_worker_copy() { clear_record(records[kVifRecordWorker]); }

u32 vif_read_reg(u32 vif, u32 offset) {
  vif &= 1;
  const VifState& s = record_of(vif);
  offset &= 0x3FF;
  // Registers lie 16 bytes apart: offset 0x120 gives r[2].
  if (offset >= 0x100 && offset < 0x140) return s.r[(offset - 0x100) >> 4];
  if (offset >= 0x140 && offset < 0x180) return s.c[(offset - 0x140) >> 4];
  switch (offset) {
    case 0x00: {
      // The buffer flag lives in its own field and joins the status word as bit 7 only when read.
      u32 v = s.stat | (static_cast<u32>(s.dbf & 1) << 7);
      if (vif == 1 && (s.stat & (1u << 23))) v |= 1u << 28;
      return v;
    }
    case 0x20: return s.err;
    case 0x30: return s.mark;
    case 0x40: return s.cycle;
    case 0x50: return s.mode;
    case 0x60: return s.num;
    case 0x70: return s.mask;
    case 0x80: return s.code;
    case 0x90: return s.itops;
    case 0xA0: return s.base;
    case 0xB0: return s.ofst;
    case 0xC0: return s.tops;
    case 0xD0: return s.itop;
    case 0xE0: return s.top;
    default: return 0;  // FBRST included
  }
}

void vif_write_reg(u32 vif, u32 offset, u32 value) {
  vif &= 1;
  offset &= 0x3FF;
  const bool worker = on_worker();
  // Posted to the same ring as the data, so the worker meets register writes and input in the
  // order they were made.
  if (vif == 1 && !worker && vif_ring_active())
    vif_ring.post(RingCommand::Vif1Write, static_cast<i32>(offset), static_cast<i32>(value), nullptr, 0);
  VifState& s = record_of(vif);
  if (offset >= 0x100 && offset < 0x140) {
    s.r[(offset - 0x100) >> 4] = value;
    return;
  }
  if (offset >= 0x140 && offset < 0x180) {
    s.c[(offset - 0x140) >> 4] = value;
    return;
  }
  switch (offset) {
    case 0x00:
      // Bit 23 of VIF1 is the only status bit a write here can change.
      if (vif == 1) s.stat = (s.stat & ~(1u << 23)) | (value & (1u << 23));
      return;
    case 0x10:
      if (value & 1) {
        // Rows and columns survive the reset; pending words and a stall do not.
        const u32 r[4] = {s.r[0], s.r[1], s.r[2], s.r[3]};
        const u32 c[4] = {s.c[0], s.c[1], s.c[2], s.c[3]};
        clear_record(s);
        std::memcpy(s.r, r, sizeof r);
        std::memcpy(s.c, c, sizeof c);
      }
      if (value & 8) {
        s.stat &= ~0x3F00u;
        if (s.stalled) {
          // Cleared first, because vif_process does nothing on a stalled record. The waiting words
          // may hold another i bit, so the DMAC resumes only if no new stall arose.
          s.stalled = 0;
          run_pending(vif, s);
          if (!s.stalled && !worker) dmac_resume_after_vif_stall(vif);
        }
      }
      return;
    case 0x20:
      s.err = value;
      return;
    case 0x30:
      s.mark = value;
      return;
    default:
      return;
  }
}

void vif_serialize(ps2::state::Stream& s) {
  s.section("vif");
  for (VifState& v : records) {
    // The order of these fields is the save layout. Going through pointers lets one loop both
    // write and read them.
    u32* words[14] = {&v.stat, &v.err,   &v.mark, &v.cycle, &v.mode, &v.num,  &v.mask,
                      &v.code, &v.itops, &v.base, &v.ofst,  &v.tops, &v.itop, &v.top};
    for (u32* w : words) s.u32v(*w);
    for (u32& w : v.r) s.u32v(w);
    for (u32& w : v.c) s.u32v(w);
    s.value(v.dbf);
    s.value(v.stalled);
    u32 n = static_cast<u32>(v.pending.size());
    s.u32v(n);
    if (!s.writing) {
      // A loaded count is checked before it sizes the list.
      s.check_count(n, 4);
      v.pending.assign(n, 0);
    }
    for (u32& w : v.pending) s.u32v(w);
  }
}

void vif_stats() {
  for (u32 vif = 0; vif < 2; ++vif) {
    std::fprintf(stderr, "[vif%d]", static_cast<int>(vif));
    // Lists just the commands that occurred, code in hex and count in decimal.
    for (u32 cmd = 0; cmd < 128; ++cmd)
      if (command_counts[vif][cmd])
        std::fprintf(stderr, " %02X:%llu", cmd, static_cast<unsigned long long>(command_counts[vif][cmd]));
    std::fprintf(stderr, "\n");
  }
}

// An index out of range gives the EE record.
VifState& vif_state(u32 record) { return records[record < 3 ? record : kVifRecordEe]; }

u64 vif_command_count(u32 vif, u32 cmd) { return command_counts[vif & 1][cmd & 0x7F]; }
