#pragma once
// Unit 0x39C000: the movie request interface (0x39C7B8-0x39C877), the
// playback 0x39C878, the streaming loop 0x39CAC8, the yield 0x39CDB0 and the loop's empty helper
// 0x39CDB8.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0039C000_REQUEST(X) \
  X(0x39C7B8, 0x39C7D8)              \
  X(0x39C7D8, 0x39C838)              \
  X(0x39C838, 0x39C868)              \
  X(0x39C868, 0x39C878)              \
  X(0x39C878, 0x39CAC8)
#define ROUTINES_0039C000_REQUEST_TAIL(X) \
  X(0x39CAC8, 0x39CDB0)                   \
  X(0x39CDB0, 0x39CDB8)                   \
  X(0x39CDB8, 0x39CDC0)
