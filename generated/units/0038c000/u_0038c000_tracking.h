#pragma once
// Unit 0x38C000: the step from the actor kinds (0x38F6B0) and clearing the
// tracking records (0x38F768-0x38F7F7). Start and end (first address past)
// of each routine, in address order.
#define ROUTINES_0038C000_TRACKING(X) \
  X(0x38F6B0, 0x38F768)               \
  X(0x38F768, 0x38F7F8)
