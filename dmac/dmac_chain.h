#pragma once
// The transfer steps below the register interface: source chains, the MFIFO
// ring, the scratchpad channels, and the end of a transfer that may restart
// the ring's drain.
#include "runtime/types.h"

namespace dmac_detail {

void dmac_chain(u32 ch);
void dmac_transfer_block(u32 ch, bool is_drain);
void dmac_spr_from(u32 channel, u32 qwords);
// Channel 8 from its start: normal, chain and interleave.
void spr_from_start(u32 mod);
// Channels 8 and 9 in interleave mode.
void spr_interleave(u32 ch);

}  // namespace dmac_detail
