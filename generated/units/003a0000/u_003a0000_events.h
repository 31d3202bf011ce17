#pragma once
// Unit 0x3A0000: the event log with grouped records, replay and save slots
// (0x3A2FB8-0x3A3437).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A0000_EVENTS(X) \
  X(0x3A2FB8, 0x3A2FE8)             \
  X(0x3A2FE8, 0x3A2FF8)             \
  X(0x3A2FF8, 0x3A30B8)             \
  X(0x3A30B8, 0x3A3108)             \
  X(0x3A3108, 0x3A3110)             \
  X(0x3A3110, 0x3A3148)             \
  X(0x3A3148, 0x3A3240)             \
  X(0x3A3240, 0x3A3330)             \
  X(0x3A3330, 0x3A3438)
