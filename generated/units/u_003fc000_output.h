#pragma once
// Unit 0x3FC000: the MPEG decoder's picture output, timing and scratchpad
// copy, and the IPU colour conversion of decoded pictures (0x3FEB28-0x3FF727).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003FC000_OUTPUT(X)
