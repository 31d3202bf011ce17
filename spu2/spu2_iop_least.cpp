#include "spu2/spu2_iop_least.h"

// The sound chip is not modelled yet: every register reads 0, writes are
// dropped, and a DMA keeps its channel busy.
u32 spu2_read(u32, u32) { return 0; }
void spu2_write(u32, u32, u32) {}
void spu2_dma(u32, u32, u32, bool, i32) {}
void spu2_clear_adma(u32) {}
void spu2_reset() {}
