#pragma once
// Unit 0x3F4000: the double-buffered drawing environment (0x3F6D50-0x3F705F)
// and the GS read-back, frame pages, drawing-environment and clearing-sprite
// builders and the GIF packet send (0x3F7410-0x3F7FFF; the send runs on into
// unit 0x3F8000).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003F4000_DRAW_LOW(X)
#define ROUTINES_003F4000_DRAW_HIGH(X)
