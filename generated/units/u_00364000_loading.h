#pragma once
// Unit 0x364000: slot_reload (0x367450-0x367487).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00364000_LOADING(X) \
  X(0x367450, 0x367488)
