#pragma once
// SIO2 as the IOP bus and DMA reach it (the full interface is sio2/sio2.h).
#include "runtime/types.h"

u32 sio2_read(u32 address);
void sio2_write(u32 address, u32 value);
void sio2_dma_setup(u32 channel, u32 madr, u32 block_size, u32 block_count);
void sio2_reset();
