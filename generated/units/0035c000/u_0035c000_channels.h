#pragma once
// Unit 0x35C000: the DMA channel start and wait routines (0x35E370-0x35E3FF,
// 0x35E588-0x35E60F and 0x35E640-0x35E807).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0035C000_CHANNELS_PCR(X) \
  X(0x35E370, 0x35E388)                   \
  X(0x35E388, 0x35E3B0)                   \
  X(0x35E3B0, 0x35E3E0)                   \
  X(0x35E3E0, 0x35E400)
#define ROUTINES_0035C000_CHANNELS_SEND(X) \
  X(0x35E588, 0x35E600)                    \
  X(0x35E600, 0x35E610)
#define ROUTINES_0035C000_CHANNELS_SPR_GIF(X) \
  X(0x35E640, 0x35E6B8)                       \
  X(0x35E6B8, 0x35E758)                       \
  X(0x35E758, 0x35E808)
