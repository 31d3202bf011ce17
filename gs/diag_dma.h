#pragma once
// PS2_DIAG_DMA: one reading for the whole program, taken at start-up, shared
// by the DMA controller and the GIF.

namespace ps2 {

bool diag_dma();

}  // namespace ps2
