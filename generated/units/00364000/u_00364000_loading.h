#pragma once
// Unit 0x364000: slot_reload, slot_handles_open and slot_words_load
// (0x367450-0x36784F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00364000_LOADING(X) \
  X(0x367450, 0x367488)              \
  X(0x367488, 0x367600)              \
  X(0x367600, 0x367850)
