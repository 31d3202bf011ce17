#include "ipu/ipu_dma_least.h"

namespace ps2::ipu {

void dma_started(u32) {}

}  // namespace ps2::ipu
