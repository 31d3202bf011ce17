#pragma once
// VIF0 and VIF1 as the EE sees them. For now each register block is plain
// storage and FIFO data is dropped; no VIFcode runs.
#include "runtime/types.h"

void vif_reset();
// `vif` 0 or 1; `offset` within the VIF's 1 KiB register block.
u32 vif_read_reg(u32 vif, u32 offset);
void vif_write_reg(u32 vif, u32 offset, u32 value);
void vif_fifo_write(u32 vif, const void* qwords, u32 count);
