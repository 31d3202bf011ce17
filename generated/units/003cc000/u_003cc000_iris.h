#pragma once
// Unit 0x3CC000: the vector direction (0x3CF408-0x3CF487) and the circular
// iris mask (0x3CF850-0x3CFAD7), both on the game's cosine and sine.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003CC000_DIRECTION(X)                \
  X(0x3CF408, 0x3CF488) /* set a vector's direction */
#define ROUTINES_003CC000_IRIS(X)                     \
  X(0x3CF850, 0x3CFAD8) /* circular iris mask */
