#pragma once
// The IPU's side of DMA channels 3 (IPU_FROM) and 4 (IPU_TO). Until the IPU
// decodes, a start is taken and nothing runs: the channel stays started, as
// one whose device has not answered yet.
#include "runtime/types.h"

namespace ps2::ipu {

// Channel 3 or 4 was started; the IPU pulls and pushes its qwords through
// dmac_ipu_to_pull / dmac_ipu_from_push.
void dma_started(u32 ch);

}  // namespace ps2::ipu
