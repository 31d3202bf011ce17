#pragma once
// Unit 0x390000: the view-track players: player A's start and step
// (0x3931F0) and its frame as angles (0x3932F0); player B's start
// (0x3934D0), step (0x393550), stop (0x393708), set-up (0x393718), run
// (0x393788) and activity (0x393810); the 26 cycling counters (0x393838) and
// the six track offsets (0x393870). Start and end (first address past) of
// each routine.
#define ROUTINES_00390000_PLAYER_A(X) \
  X(0x3931F0, 0x393290)               \
  X(0x3932F0, 0x3934D0)               \
  X(0x3934D0, 0x393550)               \
  X(0x393550, 0x393708)               \
  X(0x393708, 0x393718)               \
  X(0x393718, 0x393788)               \
  X(0x393788, 0x393810)
#define ROUTINES_00390000_PLAYER_LEAVES(X) \
  X(0x393810, 0x393838)                    \
  X(0x393838, 0x393870)                    \
  X(0x393870, 0x393898)
