#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3EC000: the end of the bowling camera routine 0x3EBC98 (its eye
// point and angle words) and the ball and pin physics (0x3EC200-0x3EE597):
// the impact cues, the Euler-angle update, the ball and body steps, the
// derived sphere centres, impulses, ground contact, the swept-sphere test,
// the pair collisions and the side walls.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003EC000_PHYSICS(X) \
  X(0x3EC000, 0x3EC200)              \
  X(0x3EC200, 0x3EC320)              \
  X(0x3EC320, 0x3EC388)              \
  X(0x3EC388, 0x3EC768)              \
  X(0x3EC768, 0x3EC970)              \
  X(0x3EC970, 0x3EC980)              \
  X(0x3EC980, 0x3EC990)              \
  X(0x3EC990, 0x3EC9A0)              \
  X(0x3EC9A0, 0x3ECA38)              \
  X(0x3ECA38, 0x3ECA80)              \
  X(0x3ECA80, 0x3ECAD8)              \
  X(0x3ECAD8, 0x3ECBF0)              \
  X(0x3ECBF0, 0x3ECD00)              \
  X(0x3ECD00, 0x3ECDE8)              \
  X(0x3ECDE8, 0x3ECF70)              \
  X(0x3ECF70, 0x3ED118)              \
  X(0x3ED118, 0x3ED268)              \
  X(0x3ED268, 0x3ED338)              \
  X(0x3ED338, 0x3EDB98)              \
  X(0x3EDB98, 0x3EDC90)              \
  X(0x3EDC90, 0x3EDF88)              \
  X(0x3EDF88, 0x3EE2F8)              \
  X(0x3EE2F8, 0x3EE598)
