#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3E8000: the VU0 sine and cosine, the matrix rotations and the
// multiply-add (0x3E8FA0-0x3E92DF), and the shared middle of the ten-pin
// bowling match (0x3E92E0-0x3EA04F): the random permutation, the match-state
// accessors, the motion steps of a side, the chained calls, the set-up of a
// side for a throw and the resets of the score sheets, camera and ball.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003E8000_BOWLING(X) \
  X(0x3E8FA0, 0x3E9038)              \
  X(0x3E9038, 0x3E9120)              \
  X(0x3E9120, 0x3E91D0)              \
  X(0x3E91D0, 0x3E92C0)              \
  X(0x3E92C0, 0x3E92E0)              \
  X(0x3E92E0, 0x3E93F8)              \
  X(0x3E93F8, 0x3E9400)              \
  X(0x3E9400, 0x3E9438)              \
  X(0x3E9438, 0x3E9450)              \
  X(0x3E9450, 0x3E9478)              \
  X(0x3E9478, 0x3E94D0)              \
  X(0x3E94D0, 0x3E9500)              \
  X(0x3E9500, 0x3E9530)              \
  X(0x3E9530, 0x3E9538)              \
  X(0x3E9538, 0x3E9550)              \
  X(0x3E9550, 0x3E9628)              \
  X(0x3E9628, 0x3E96D8)              \
  X(0x3E96D8, 0x3E97C8)              \
  X(0x3E97C8, 0x3E9808)              \
  X(0x3E9808, 0x3E9980)              \
  X(0x3E9980, 0x3E99C0)              \
  X(0x3E99C0, 0x3E9A90)              \
  X(0x3E9A90, 0x3E9AE8)              \
  X(0x3E9AE8, 0x3E9C10)              \
  X(0x3E9C10, 0x3E9C58)              \
  X(0x3E9C58, 0x3E9FD8)              \
  X(0x3E9FD8, 0x3EA050)
