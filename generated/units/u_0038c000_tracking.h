#pragma once
// Unit 0x38C000: clearing the tracking records (0x38F768-0x38F7F7). Start and
// end (first address past) of each routine.
#define ROUTINES_0038C000_TRACKING(X) X(0x38F768, 0x38F7F8)
