#pragma once
// The SPU2 as the IOP bus and DMA reach it.
#include "runtime/types.h"

// Register window 0x1F900000-0x1F9007FF; a 32-bit access is two 16-bit
// ones, low half first. The first access after a reset starts the batch clock.
u32 spu2_read(u32 address, u32 width);
void spu2_write(u32 address, u32 value, u32 width);
// A DMA of channel 4 (core 0) or 7 (core 1) of `words` 32-bit words.
void spu2_dma(u32 core, u32 address, u32 words, bool to_spu, i32 channel);
// Empties the core's AutoDMA queue (no completions).
void spu2_clear_adma(u32 core);
void spu2_reset();
