#pragma once
// Unit 0x390000: the ordering test of two actors (0x393CB8) and the picks of
// a timeline entry for an actor, published in the control block (0x393E08,
// and the head of 0x393F60, which runs on into unit 0x394000). Start and end
// (first address past) of each routine.
#define ROUTINES_00390000_CLASSES(X) \
  X(0x393CB8, 0x393E08)              \
  X(0x393E08, 0x393F60)              \
  X(0x393F60, 0x394000)
