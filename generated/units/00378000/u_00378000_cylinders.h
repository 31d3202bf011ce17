#pragma once
// Unit 0x378000: the end of the loop of 0x377FB8 (the cylinder radii with a
// margin), run on from unit 0x374000 (0x378000-0x378017). Start and end
// (first address past) of each routine, in address order.
#define ROUTINES_00378000_CYLINDERS(X) X(0x378000, 0x378018)
