#pragma once
// End of run: DMA start counts per channel, the MFIFO registers and the
// states of channels 1, 2 and 8.
void dmac_stats();
