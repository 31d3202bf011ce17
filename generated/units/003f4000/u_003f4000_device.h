#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3F4000: the DMA controller's reset and set-up, the channel family,
// the graphics path reset, the GS reset and video output (0x3F5D58-0x3F6D4F);
// the vsync field and the graphics sync (0x3F7060-0x3F740F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003F4000_DEVICE_LOW(X) \
  X(0x3F5D58, 0x3F5DB8)                 \
  X(0x3F5DB8, 0x3F5EA8)                 \
  X(0x3F5EA8, 0x3F60E0)                 \
  X(0x3F60E0, 0x3F61B8)                 \
  X(0x3F61B8, 0x3F62A0)                 \
  X(0x3F62A0, 0x3F6388)                 \
  X(0x3F6388, 0x3F6450)                 \
  X(0x3F6450, 0x3F6540)                 \
  X(0x3F6540, 0x3F6634)                 \
  X(0x3F6708, 0x3F67D8)                 \
  X(0x3F67D8, 0x3F67FC)                 \
  X(0x3F6850, 0x3F6874)                 \
  X(0x3F6878, 0x3F69B8)                 \
  X(0x3F69B8, 0x3F69C4)                 \
  X(0x3F69C8, 0x3F6A30)                 \
  X(0x3F6A30, 0x3F6C90)                 \
  X(0x3F6C90, 0x3F6D50)
#define ROUTINES_003F4000_DEVICE_HIGH(X) \
  X(0x3F7060, 0x3F70F8)                  \
  X(0x3F70F8, 0x3F7410)
