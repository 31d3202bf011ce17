#include "ipu/ipu.h"

#include <cstring>

namespace ps2::ipu {

namespace {

// IPU_CMD, IPU_CTRL, IPU_BP, IPU_TOP by (address >> 4) & 3; kept for the
// decoder to come, never read back yet.
u32 written[4];

}  // namespace

void reset() { std::memset(written, 0, sizeof written); }

u32 read_reg(u32) { return 0; }

void write_reg(u32 addr, u32 value) {
  if ((addr & 0xFFFFFFC0u) == 0x10002000u) written[(addr >> 4) & 3] = value;
}

void write_fifo(const void*) {}

void read_fifo(void* dst16) { std::memset(dst16, 0, 16); }

}  // namespace ps2::ipu
