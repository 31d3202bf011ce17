#include "gs/diag_dma.h"

#include <cstdlib>

namespace ps2 {

namespace {
// Initialised before main, so every thread sees the same answer.
const bool diag_dma_on = std::getenv("PS2_DIAG_DMA") != nullptr;
}  // namespace

bool diag_dma() { return diag_dma_on; }

}  // namespace ps2
