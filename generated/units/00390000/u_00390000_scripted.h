#pragma once
// Unit 0x390000: the side test of the two actors (0x3927F0) and the play of
// one decoded stream frame into placement slot 2 (0x392B68). Start and end
// (first address past) of each routine.
#define ROUTINES_00390000_SIDE(X) X(0x3927F0, 0x392888)
#define ROUTINES_00390000_PLAY(X) X(0x392B68, 0x392E00)
// The scripted view of slot 1 (0x3928B8).
#define ROUTINES_00390000_SCRIPTED(X) X(0x3928B8, 0x392B38)
