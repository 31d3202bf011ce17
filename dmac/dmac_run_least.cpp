/*
 * Prints the DMA start counters and a snapshot of the controller and channel registers to stderr,
 * changing none of them.
 */
#include "dmac/dmac_run_least.h"

#include <cstdio>
#include <initializer_list>

#include "dmac/dmac_internal.h"

using namespace dmac_detail;

void dmac_stats() {
  std::fprintf(stderr, "[dma] starts:");
  for (u32 c = 0; c < kChannels; ++c)
    std::fprintf(stderr, " ch%d=%llu", static_cast<int>(c), static_cast<unsigned long long>(dma_starts[c]));
  std::fprintf(stderr, "\n");
  std::fprintf(stderr, "[dma] ctrl 0x%08X rbor 0x%08X rbsr 0x%08X mfifo_waiting %d\n", ctrl.ctrl, ctrl.rbor, ctrl.rbsr,
               mfifo_waiting ? 1 : 0);
  // Channel 8 fills the MFIFO ring and 1 or 2 drains it, so these show both ends of a stall.
  for (u32 ch : {1u, 2u, 8u}) {
    const DmaChannel& c = channels[ch];
    std::fprintf(stderr, "[dma] state ch%d chcr 0x%08X madr 0x%08X qwc %u tadr 0x%08X paused %d\n",
                 static_cast<int>(ch), c.chcr, c.madr, c.qwc, c.tadr, c.paused);
  }
}
