#include "hw/io.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "runtime/ee_context.h"
#include "runtime/options.h"

namespace ps2::hw {

namespace {

constexpr u32 kReadsZero = 0x1000F130;
constexpr u32 kDEnableR = 0x1000F520;  // reads what was written to D_ENABLEW
constexpr u32 kDEnableW = 0x1000F590;

std::map<u32, u64> unmodelled;
std::set<u32> reported;  // lives for the whole run, io_reset keeps it

}  // namespace

void io_trace_unknown(const char* kind, u32 addr, u64 value) {
  if (!ps2::options.trace_io && !reported.insert(addr).second) return;
  std::fprintf(stderr, "[io] %s 0x%08X = 0x%llX (pc 0x%08X)\n", kind, addr,
               static_cast<unsigned long long>(value), ps2::live_context.pc);
}

u32 io_read32(u32 addr) {
  if (addr == kReadsZero) return 0;
  if (addr == kDEnableR) {
    // Creates the D_ENABLEW entry with 0 when it was never written.
    return static_cast<u32>(unmodelled[kDEnableW]);
  }
  const auto it = unmodelled.find(addr);
  const u32 value = it == unmodelled.end() ? 0 : static_cast<u32>(it->second);
  io_trace_unknown("read", addr, value);
  return value;
}

void io_write32(u32 addr, u32 value) {
  io_trace_unknown("write", addr, value);
  unmodelled[addr] = value;
}

// No 64-bit device exists yet, so every address is two halves, low word first.
u64 io_read64(u32 addr) {
  const u64 lo = io_read32(addr);
  const u64 hi = io_read32(addr + 4);
  return lo | (hi << 32);
}

void io_write64(u32 addr, u64 value) {
  io_write32(addr, static_cast<u32>(value));
  io_write32(addr + 4, static_cast<u32>(value >> 32));
}

// Outside the FIFO windows (and for now inside them, with no FIFO device yet)
// 128-bit reads give zeros and never consult the map.
void io_read128(u32 addr, void* dst16) {
  std::memset(dst16, 0, 16);
  io_trace_unknown("read128", addr, 0);
}

void io_write128(u32 addr, const void* src16) {
  u64 low;
  std::memcpy(&low, src16, sizeof low);
  io_trace_unknown("write128", addr, low);
}

void io_reset() { unmodelled.clear(); }

const std::map<u32, u64>& io_unmodelled() { return unmodelled; }

}  // namespace ps2::hw
