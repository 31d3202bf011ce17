#pragma once
// Unit 0x38C000: the point placed from a placement record (0x38DC68-0x38DE9F):
// at the mean distance to the two reference positions, in the record's
// direction. Start and end (first address past) of each routine.
#define ROUTINES_0038C000_POINT(X) X(0x38DC68, 0x38DEA0)
