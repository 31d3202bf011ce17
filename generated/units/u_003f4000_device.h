#pragma once
// Unit 0x3F4000: the DMA controller's reset and set-up, the channel family,
// the graphics path reset, the GS reset and video output (0x3F5D58-0x3F6D4F);
// the vsync field and the graphics sync (0x3F7060-0x3F740F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003F4000_DEVICE_LOW(X)
#define ROUTINES_003F4000_DEVICE_HIGH(X)
