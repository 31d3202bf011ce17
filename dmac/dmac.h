#pragma once
// The DMA controller's registers (D_STAT lives with the interrupt controller).
// For now a transfer completes the moment it starts and moves nothing.
#include "runtime/types.h"

void dmac_reset();
// 0x10008000-0x1000E06F.
bool dmac_is_reg(u32 addr);
u32 dmac_read_reg(u32 addr);
void dmac_write_reg(u32 addr, u32 value);
