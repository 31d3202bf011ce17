#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3EC000: a pin's contact points against the walls, floor and ceiling
// of the room and against the fourteen fixed spheres (0x3EE598-0x3EED87).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003EC000_ROOM(X) \
  X(0x3EE598, 0x3EEBF8)           \
  X(0x3EEBF8, 0x3EED88)
