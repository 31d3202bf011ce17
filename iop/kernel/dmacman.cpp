/*
 * Programs DMA channels by writing their registers over the bus. A transfer takes two calls:
 * sceSetSliceDMA writes the address and block words and stores the direction, and sceStartDMA
 * later combines that direction with the start value. The remaining entries answer a constant and
 * touch no register.
 */
#include "iop/kernel/dmacman.h"

#include "iop/bus.h"
#include "iop/cpu.h"
#include "iop/hle.h"
#include "iop/kernel/kernel.h"

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kA1;
using ps2::iop::kA2;
using ps2::iop::kA3;
using ps2::iop::kSp;
using ps2::iop::kV0;

namespace {

std::array<u32, 16> g_directions{};

// Numbers 14 and 15 name no channel: their register block would be DICR2
// and whatever follows it.
bool is_channel(u32 n) { return n < kIopDmaChannels; }

}  // namespace

std::array<u32, 16>& iop_dma_directions() { return g_directions; }

u32 iop_dma_channel_base(u32 n) {
  n &= 15;
  // Channel 2 gives 0x1F8010A0 and channel 8 gives 0x1F801510; the second bank starts at channel
  // 7.
  return n < 7 ? 0x1F801080 + 16 * n : 0x1F801500 + 16 * (n - 7);
}

namespace ps2::iop::kernel {

void install_dmacman() {
  hle_set_library_version("dmacman", 0x101);
  def("dmacman", 16, "dmac_set_dpcr2", [](Cpu& c) { c.gpr[kV0] = 0; });
  def("dmacman", 17, "dmac_get_dpcr2", [](Cpu& c) { c.gpr[kV0] = 0; });
  def("dmacman", 28, "sceSetSliceDMA", [](Cpu& c) {
    const u32 n = c.gpr[kA0] & 15;
    if (!is_channel(n)) {
      c.gpr[kV0] = 0;
      return;
    }
    const u32 base = iop_dma_channel_base(n);
    iop_write32(base, c.gpr[kA1]);
    iop_write32(base + 4, (c.gpr[kA2] & 0xFFFF) | (c.gpr[kA3] << 16));
    // The fifth argument lies on the stack, past the 16 bytes kept for the four register
    // arguments.
    g_directions[n] = iop_read32(c.gpr[kSp] + 16);
    c.gpr[kV0] = 1;
  });
  def("dmacman", 32, "sceStartDMA", [](Cpu& c) {
    const u32 n = c.gpr[kA0] & 15;
    if (!is_channel(n)) {
      c.gpr[kV0] = 0;
      return;
    }
    // Only bit 0 of the direction counts: 1 writes 0x01000201, 2 writes 0x01000200. The direction
    // must have been stored before this call.
    iop_write32(iop_dma_channel_base(n) + 8, (g_directions[n] & 1) | 0x01000200);
    c.gpr[kV0] = 1;
  });
  def("dmacman", 33, "sceSetDMAPriority", [](Cpu& c) { c.gpr[kV0] = 1; });
  def("dmacman", 34, "sceEnableDMAChannel", [](Cpu& c) { c.gpr[kV0] = 1; });
  def("dmacman", 35, "sceDisableDMAChannel", [](Cpu& c) { c.gpr[kV0] = 1; });
}

}  // namespace ps2::iop::kernel
