#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x35C000: the DMA sequence's reservation and start, the MFIFO drain
// wait and ring end, the ring's first packet, the VIF1 and GIF rings'
// openings, and the sequence's ring closings (0x35D698-0x35D6DF,
// 0x35D790-0x35DB8F, 0x35DC20-0x35DDDF, 0x35DEF0-0x35DF67).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0035C000_RESERVE(X) \
  X(0x35D698, 0x35D6D0)              \
  X(0x35D6D0, 0x35D6E0)
#define ROUTINES_0035C000_RING_END(X) \
  X(0x35D790, 0x35D8C8)               \
  X(0x35D8C8, 0x35D958)               \
  X(0x35D958, 0x35DA08)               \
  X(0x35DA08, 0x35DA70)               \
  X(0x35DA70, 0x35DA78)               \
  X(0x35DA78, 0x35DB90)
#define ROUTINES_0035C000_END_VIF1_RING(X) \
  X(0x35DC20, 0x35DC58)                    \
  X(0x35DC58, 0x35DDE0)
#define ROUTINES_0035C000_SEQUENCE_END(X) \
  X(0x35DEF0, 0x35DF38)                   \
  X(0x35DF38, 0x35DF68)
