#pragma once
// Unit 0x35C000: the scratchpad header (clear, area set-up, save, restore,
// where it lives) and the DMA controller's suspend and resume
// (0x35D458-0x35D697 and 0x35D6E0-0x35D78F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0035C000_HEADER(X) \
  X(0x35D458, 0x35D480)             \
  X(0x35D480, 0x35D588)             \
  X(0x35D588, 0x35D608)             \
  X(0x35D608, 0x35D680)             \
  X(0x35D680, 0x35D698)
#define ROUTINES_0035C000_SUSPEND(X) \
  X(0x35D6E0, 0x35D738)              \
  X(0x35D738, 0x35D790)
