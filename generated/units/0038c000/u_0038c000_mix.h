#pragma once
// Unit 0x38C000: the blend of two placement records by a weight into the
// working slot 3 (0x38E6D0-0x38EA9F). Start and end (first address past) of
// the routine.
#define ROUTINES_0038C000_MIX(X) X(0x38E6D0, 0x38EAA0)
