/*
 * Routes the guest's register accesses to the device that owns the address. Addresses no device
 * claims are reported and, for 32-bit writes, remembered in a map, so a later read returns the
 * last value written. 64-bit accesses are split into two 32-bit ones except for the GS privileged
 * registers, while 128-bit accesses serve the FIFO windows and bypass the map. The map is also
 * part of the save state.
 */
#include "hw/io.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "dmac/dmac.h"
#include "gs/gif.h"
#include "gs/gs.h"
#include "hw/hw.h"
#include "ipu/ipu.h"
#include "runtime/ee_context.h"
#include "runtime/options.h"
#include "sif/sif.h"
#include "vif/vif.h"

namespace ps2::hw {

namespace {

constexpr u32 kDStat = 0x1000E010;
constexpr u32 kIntcMask = 0x1000F010;
constexpr u32 kIntcStat = 0x1000F000;
constexpr u32 kReadsZero = 0x1000F130;
constexpr u32 kDEnableR = 0x1000F520;  // reads what was written to D_ENABLEW
constexpr u32 kDEnableW = 0x1000F590;

std::map<u32, u64> unmodelled;
std::set<u32> reported;  // lives for the whole run, io_reset keeps it

bool is_gs_priv(u32 a) { return (a & 0xFFFFE000u) == 0x12000000u; }
bool is_gif(u32 a) { return (a & 0xFFFFF800u) == 0x10003000u; }
bool is_vif1(u32 a) { return (a & 0xFFFFFC00u) == 0x10003C00u; }
bool is_vif0(u32 a) { return (a & 0xFFFFFC00u) == 0x10003800u; }
bool is_ipu(u32 a) { return (a & 0xFFFFFFC0u) == 0x10002000u; }
bool is_ipu_in_fifo(u32 a) { return (a & 0xFFFFFFF0u) == 0x10007010u; }
bool is_ipu_out_fifo(u32 a) { return (a & 0xFFFFFFF0u) == 0x10007000u; }
// Timer n at 0x10000000 + 0x800 n, 0x40 bytes; the low four bits are ignored.
bool is_timer(u32 a) { return (a & 0xFFFFE7C0u) == 0x10000000u; }
// Example: 0x10001810 gives timer 3 and register 1, the mode. The register numbers equal the
// kTimerCount to kTimerHold selectors.
int timer_of(u32 a) { return static_cast<int>((a >> 11) & 3); }
int timer_reg_of(u32 a) { return static_cast<int>((a >> 4) & 3); }
bool is_sif(u32 a) { return (a & 0xFFFFFFC0u) == 0x1000F200u; }
// Offsets 0x00, 0x10, 0x20 and 0x30 become registers 1 to 4.
u32 sif_reg_of(u32 a) { return ((a >> 4) & 3) + 1; }
bool in_4k_window(u32 a, u32 base) { return (a & 0xFFFFF000u) == base; }

}  // namespace

void io_trace_unknown(const char* kind, u32 addr, u64 value) {
  // Reads and writes share one set, so an address reported for a read stays silent on a later
  // write. With trace_io on, the set is neither consulted nor filled.
  if (!ps2::options.trace_io && !reported.insert(addr).second) return;
  std::fprintf(stderr, "[io] %s 0x%08X = 0x%llX (pc 0x%08X)\n", kind, addr,
               static_cast<unsigned long long>(value), ps2::live_context.pc);
}

u32 io_read32(u32 addr) {
  // Tested ahead of dmac_is_reg, so D_STAT reaches the interrupt state whatever range that
  // function accepts.
  if (addr == kDStat) return dstat_read();
  if (addr == kIntcMask) return intc_mask_read();
  if (addr == kIntcStat) return intc_stat_read();
  if (is_gs_priv(addr)) {
    // The mask drops the low three bits to reach the 64-bit register; bit 2 then picks the half.
    // 0x12001004 reads the high word of 0x12001000.
    const u64 r = ps2::gs::read_priv(addr & 0x12001FF8u);
    return static_cast<u32>((addr & 4) ? r >> 32 : r);
  }
  if (dmac_is_reg(addr)) return dmac_read_reg(addr);
  if (is_gif(addr)) return gif_read_reg(addr);
  if (is_vif1(addr)) return vif_read_reg(1, addr & 0x3FF);
  if (is_vif0(addr)) return vif_read_reg(0, addr & 0x3FF);
  if (is_ipu(addr)) return ps2::ipu::read_reg(addr);
  if (is_timer(addr)) return timer_read(timer_of(addr), timer_reg_of(addr));
  if (is_sif(addr)) return ps2::sif::get_reg(sif_reg_of(addr));
  if (addr == kReadsZero) return 0;
  if (addr == kDEnableR) {
    // Creates the D_ENABLEW entry with 0 when it was never written.
    return static_cast<u32>(unmodelled[kDEnableW]);
  }
  // A lookup with find adds no entry, so merely reading an unknown address does not grow the saved
  // map.
  const auto it = unmodelled.find(addr);
  const u32 value = it == unmodelled.end() ? 0 : static_cast<u32>(it->second);
  io_trace_unknown("read", addr, value);
  return value;
}

void io_write32(u32 addr, u32 value) {
  if (addr == kDStat) return dstat_write(value);
  if (addr == kIntcMask) return intc_mask_write(value);
  if (addr == kIntcStat) return intc_stat_write(value);
  if (is_gs_priv(addr)) {
    // The low word replaces the whole register; the high word alone is dropped.
    if (!(addr & 4)) ps2::gs::write_priv(addr, value);
    return;
  }
  if (dmac_is_reg(addr)) return dmac_write_reg(addr, value);
  if (is_gif(addr)) return gif_write_reg(addr, value);
  if (is_vif1(addr)) return vif_write_reg(1, addr & 0x3FF, value);
  if (is_vif0(addr)) return vif_write_reg(0, addr & 0x3FF, value);
  // Writes accept the IPU input FIFO window too, which io_read32 does not route to the IPU.
  if (is_ipu(addr) || is_ipu_in_fifo(addr)) return ps2::ipu::write_reg(addr, value);
  if (is_timer(addr)) return timer_write(timer_of(addr), timer_reg_of(addr), value);
  if (is_sif(addr)) return ps2::sif::set_reg(sif_reg_of(addr), value);
  io_trace_unknown("write", addr, value);
  unmodelled[addr] = value;
}

// Only the GS privileged registers are 64 bits wide; the rest is two halves,
// low word first.
u64 io_read64(u32 addr) {
  if (is_gs_priv(addr)) return ps2::gs::read_priv(addr);
  const u64 lo = io_read32(addr);
  const u64 hi = io_read32(addr + 4);
  return lo | (hi << 32);
}

void io_write64(u32 addr, u64 value) {
  // Must go out whole: split in two, the high word would be dropped by io_write32.
  if (is_gs_priv(addr)) return ps2::gs::write_priv(addr, value);
  io_write32(addr, static_cast<u32>(value));
  io_write32(addr + 4, static_cast<u32>(value >> 32));
}

// Outside the FIFO windows 128-bit reads give zeros and never consult the map.
void io_read128(u32 addr, void* dst16) {
  // Cleared first so that the caller gets defined bytes when no FIFO claims the address.
  std::memset(dst16, 0, 16);
  if (in_4k_window(addr, 0x10005000u)) return ps2::gs::read_fifo(dst16, 1);
  if (is_ipu_out_fifo(addr)) return ps2::ipu::read_fifo(dst16);
  io_trace_unknown("read128", addr, 0);
}

void io_write128(u32 addr, const void* src16) {
  if (in_4k_window(addr, 0x10006000u)) return gif_input(3, src16, 1);
  if (in_4k_window(addr, 0x10005000u)) return vif_fifo_write(1, src16, 1);
  if (in_4k_window(addr, 0x10004000u)) return vif_fifo_write(0, src16, 1);
  if (is_ipu_in_fifo(addr)) return ps2::ipu::write_fifo(src16);
  // An unclaimed quadword is only traced, by its low 8 bytes, and not stored.
  u64 low;
  std::memcpy(&low, src16, sizeof low);
  io_trace_unknown("write128", addr, low);
}

void io_reset() { unmodelled.clear(); }

const std::map<u32, u64>& io_unmodelled() { return unmodelled; }
// Writable because serialize uses the same call to save and to load the map.
std::map<u32, u64>& io_unmodelled_map() { return unmodelled; }

}  // namespace ps2::hw
