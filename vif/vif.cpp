#include "vif/vif.h"

namespace {

constexpr u32 kBlockWords = 0x400 / 4;

u32 regs[2][kBlockWords];

u32& word(u32 vif, u32 offset) { return regs[vif & 1][(offset & 0x3FF) >> 2]; }

}  // namespace

void vif_reset() {
  for (auto& block : regs)
    for (u32& w : block) w = 0;
}

u32 vif_read_reg(u32 vif, u32 offset) { return word(vif, offset); }

void vif_write_reg(u32 vif, u32 offset, u32 value) { word(vif, offset) = value; }

// Without the VIFcode interpreter the data has no effect.
void vif_fifo_write(u32, const void*, u32) {}
