#pragma once
// Unit 0x39C000: the movie's display routines (0x39D320-0x39DC47): the
// display set-up, the empty routine, the picture upload and draw, the buffer shown, the clear of both
// buffers and the two sprite appenders.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0039C000_DISPLAY(X) \
  X(0x39D320, 0x39D578)              \
  X(0x39D578, 0x39D580)              \
  X(0x39D580, 0x39D9B8)              \
  X(0x39D9B8, 0x39D9F0)              \
  X(0x39D9F0, 0x39DAD8)              \
  X(0x39DAD8, 0x39DB98)              \
  X(0x39DB98, 0x39DC48)
