#pragma once
// Unit 0x3A4000: the screen fade and the centre sprite (0x3A6460-0x3A6C7F):
// the setters, the start and stop, the per-frame entry, the fade's frame and
// draw, the sprite's frame and draw.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A4000_FADE(X) \
  X(0x3A6460, 0x3A6770)           \
  X(0x3A6770, 0x3A67D0)           \
  X(0x3A67D0, 0x3A6898)           \
  X(0x3A6898, 0x3A68D0)           \
  X(0x3A68D0, 0x3A6908)           \
  X(0x3A6908, 0x3A6978)           \
  X(0x3A6978, 0x3A6A90)           \
  X(0x3A6A90, 0x3A6BC0)           \
  X(0x3A6BC0, 0x3A6BD0)           \
  X(0x3A6BD0, 0x3A6C08)           \
  X(0x3A6C08, 0x3A6C80)
