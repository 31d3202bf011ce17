/*
 * Presents the IPU's registers and FIFOs to the rest of the machine, on top of one shared State. A
 * command write fills in that state and calls run, which does the work; new input, a FIFO read and
 * a DMA start call run again so that a command can continue. Input is appended to in_fifo and
 * consumed by moving bit_pos, and output is read from out_fifo by moving out_read.
 */
#include "ipu/ipu.h"

#include <algorithm>
#include <cstring>

#include "ipu/ipu_state.h"
#include "ipu/ipu_tables.h"

namespace ps2::ipu {

namespace {

constexpr u32 kCmd = 0x10002000, kCmdHigh = 0x10002004, kCtrl = 0x10002010, kBp = 0x10002020,
              kTop = 0x10002030, kTopHigh = 0x10002034;
constexpr u32 kCtrlRst = 1u << 30;
constexpr u32 kCtrlEcd = 1u << 14, kCtrlScd = 1u << 15;

u64 bits_left(const State& s) {
  // The position can lie beyond the input held, so the subtraction is guarded against wrapping.
  const u64 held = u64{8} * s.in_fifo.size();
  return held > s.bit_pos ? held - s.bit_pos : 0;
}

// The next 32 bits, no pulls; bits past the input are 0.
u32 window(const State&) { return static_cast<u32>(bits_at_position() >> 32); }

u32 ctrl_read(const State& s) {
  // Only whole 16-byte units count, up to 8: 40 unread bytes show as 2 in bits 4 to 7.
  const u64 unread = s.out_fifo.size() - s.out_read;
  const u32 ofc = static_cast<u32>(std::min<u64>(unread / 16, 8));
  const u32 ifc = s.stalled ? 0 : static_cast<u32>(std::min<u64>(s.in_fifo.size() / 16, 8));
  return (s.busy ? 0x80000000u : 0) | (s.ctrl & 0x7FFFFF00u) | (ofc << 4) | ifc;
}

u32 bp_read(const State& s) {
  if (s.stalled) return 0;
  const u32 bp = static_cast<u32>(s.bit_pos & 0x7F);
  const u64 whole = s.in_fifo.size() / 16, used = s.bit_pos / 128;
  // With 48 bytes held and bit_pos 130, one of 3 units is used up and 2 remain. The one being read
  // counts as fp, leaving ifc 1, and the register reads 0x10102.
  const u64 q = whole > used ? whole - used : 0;
  const u32 fp = bp != 0 && q != 0 ? 1 : 0;
  const u32 ifc = static_cast<u32>(std::min<u64>(q - fp, 8));
  return bp | (ifc << 8) | (fp << 16);
}

void ctrl_write(State& s, u32 v) {
  if (v & kCtrlRst) {
    s.stalled = s.pending = s.busy = false;
    s.in_fifo.clear();
    s.out_fifo.clear();
    s.out_read = s.bit_pos = 0;
    s.th0 = s.th1 = 0;
  }
  // Software can change only bits 16 to 29; the others keep their value, even on a reset.
  s.ctrl = (s.ctrl & 0xC000FFFFu) | (v & 0x3FFF0000u);
}

void start_command(State& s, u32 v) {
  // The error bits belong to the previous command. All state must be set before run, which may
  // carry out the command at once.
  s.ctrl &= ~(kCtrlEcd | kCtrlScd);
  ++s.command_counts[v >> 28];
  s.stalled = false;
  s.command = v;
  s.code = static_cast<i32>(v >> 28);
  s.raise_irq = true;
  s.pending = true;
  s.busy = true;
  s.idec_step = 0;
  s.qsc = (v >> 16) & 0x1F;
  s.dc_reset = true;
  s.csc_left = v & 0x7FF;
  run();
  trace_command();
}

void append_input(const void* src, std::size_t n) {
  const u8* p = static_cast<const u8*>(src);
  detail::the_state.in_fifo.insert(detail::the_state.in_fifo.end(), p, p + n);
}

}  // namespace

namespace detail {
State the_state;
}

void reset() {
  State& s = detail::the_state;
  s.in_fifo.clear();
  s.bit_pos = 0;
  s.out_fifo.clear();
  s.out_read = 0;
  s.command = 0;
  s.result = 0;
  s.ctrl = 0;
  s.code = -1;
  s.pending = false;
  s.busy = false;
  // Nothing is pending, so nothing waits for input: a stale flag would keep
  // IFC and IPU_BP at 0 until the next command.
  s.stalled = false;
  std::memcpy(s.intra_iq, kDefaultIntraMatrix, sizeof s.intra_iq);
  std::memset(s.nonintra_iq, 16, sizeof s.nonintra_iq);
  std::memset(s.vqclut, 0, sizeof s.vqclut);
  s.th0 = s.th1 = 0;
  std::memset(s.dc_pred, 0, sizeof s.dc_pred);
}

u32 read_reg(u32 addr) {
  const State& s = detail::the_state;
  switch (addr & ~3u) {
    // Commands 3 and 4 leave a result to read; otherwise the register shows the upcoming input
    // bits.
    case kCmd: return s.code == 3 || s.code == 4 ? s.result : window(s);
    case kCmdHigh: return s.busy ? 0x80000000u : 0;
    case kCtrl: return ctrl_read(s);
    case kBp: return bp_read(s);
    case kTop: return s.busy ? 0 : window(s);
    // The top bit tells the reader that IPU_TOP does not hold 32 valid bits yet.
    case kTopHigh: return s.busy || bits_left(s) < 32 ? 0x80000000u : 0;
    default: return 0;
  }
}

void write_reg(u32 addr, u32 value) {
  if ((addr & 0xFFFFFFF0u) == 0x10007010u) {
    // Splits the word lowest byte first, the order it would have in memory.
    const u8 bytes[4] = {static_cast<u8>(value), static_cast<u8>(value >> 8), static_cast<u8>(value >> 16),
                         static_cast<u8>(value >> 24)};
    append_input(bytes, 4);
    run();
    return;
  }
  if (addr == kCtrl) return ctrl_write(detail::the_state, value);
  if (addr == kCmd) return start_command(detail::the_state, value);
}

void write_fifo(const void* src16) {
  append_input(src16, 16);
  run();
}

void read_fifo(void* dst16) {
  State& s = detail::the_state;
  // Output is handed over in full 16-byte units; with less available the reader gets zeros and
  // out_read stays put.
  if (s.out_fifo.size() - s.out_read >= 16) {
    std::memcpy(dst16, s.out_fifo.data() + s.out_read, 16);
    s.out_read += 16;
  } else {
    std::memset(dst16, 0, 16);
  }
  run();
}

void dma_started(u32) { run(); }

}  // namespace ps2::ipu
