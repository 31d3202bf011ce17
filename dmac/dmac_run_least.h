#pragma once
// DMA start counts per channel and the channel states; end of run.
void dmac_stats();
