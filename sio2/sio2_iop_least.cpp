#include "sio2/sio2_iop_least.h"

// No pads or memory card behind SIO2 yet.
u32 sio2_read(u32) { return 0; }
void sio2_write(u32, u32) {}
void sio2_dma_setup(u32, u32, u32, u32) {}
void sio2_reset() {}
