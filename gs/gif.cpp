#include "gs/gif.h"

#include <cstring>

namespace {

constexpr u32 kModeM3r = 1u;  // PATH3 masked; GIF_STAT shows it at the same bit

u32 mode_word = 0;

u32 reg_of(u32 addr) { return addr & 0xF0; }

}  // namespace

void gif_reset() { mode_word = 0; }

u32 gif_read_reg(u32 addr) {
  if (reg_of(addr) == 0x20) return mode_word & kModeM3r;
  return 0;
}

void gif_write_reg(u32 addr, u32 value) {
  switch (reg_of(addr)) {
    case 0x00:
      if (value & 1) gif_reset();
      return;
    case 0x10:
      mode_word = value & kModeM3r;
      return;
    default:
      return;
  }
}

// No GS drawing exists yet, so the data has nowhere to go.
void gif_input(u32, const void*, u32) {}

namespace ps2::gs {

// No transfer is ever running, so there is nothing but zeros to deliver.
void read_fifo(void* dst16, u32 count) { std::memset(dst16, 0, static_cast<size_t>(count) * 16); }

}  // namespace ps2::gs
