#pragma once
// Unit 0x374000: the request on a selector value and the rescale of the
// slots playing the id of code 0x324 (0x375868-0x3758EF, 0x375930-0x375AA7).
// 0x3758F0, the rescale for code 0x323, jumps into the shared body at
// 0x375930 + 0x40, which has no entry: it is not written.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00374000_RESCALE(X) \
  X(0x375868, 0x3758F0)              \
  X(0x375930, 0x375AA8)
