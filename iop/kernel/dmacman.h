#pragma once
// The dmacman library: programming IOP DMA channels through the bus.
#include <array>

#include "runtime/types.h"

// Per channel number 0-15, the direction sceSetSliceDMA was given (not saved).
std::array<u32, 16>& iop_dma_directions();
// The guest address of channel n's MADR (n & 15).
u32 iop_dma_channel_base(u32 n);
