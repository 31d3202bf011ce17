#pragma once
#include "runtime/types.h"

namespace ps2::sif {

// Answers timed-out binds and moves at most one queued IOP-to-EE packet.
void pump();

// SifSetReg / SifGetReg and the EE's SIF registers 0x1000F200-0x1000F230
// (registers 1-4).
void set_reg(u32 reg, u32 value);
u32 get_reg(u32 reg);

// SifSetDma: `count` 16-byte transfer records at guest `list` (0 counts as
// 1); the set is busy for 2 cycles a byte plus 256 after the previous one
// ends. Returns the set's DMA id.
u32 set_dma(u32 list, u32 count);
// 0 while `id` is the latest set and still busy, else -1.
i32 dma_stat(i32 id);
// The negative SifSetDChain: the EE receive buffer is free again.
void set_dchain();

}  // namespace ps2::sif
