#pragma once
// Unit 0x3F4000: the DMA controller's reset and set-up, the channel family,
// the graphics path reset and sync, video output, the drawing environment and
// the GS read-back (0x3F5D58-0x3F7FFF; the GIF packet send runs on into unit
// 0x3F8000).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003F4000_DEVICE(X)
