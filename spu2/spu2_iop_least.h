#pragma once
// The SPU2 as the IOP bus and DMA reach it; not modelled yet.
#include "runtime/types.h"

// Register reads give 0; writes are dropped.
u32 spu2_read(u32 address, u32 width);
void spu2_write(u32 address, u32 value, u32 width);
// A DMA of channel 4 (core 0) or 7 (core 1); never completes yet.
void spu2_dma(u32 core, u32 address, u32 words, bool to_spu, i32 channel);
void spu2_clear_adma(u32 core);
void spu2_reset();
