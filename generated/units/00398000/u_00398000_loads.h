#pragma once
// Unit 0x398000: the file loads (0x398000-0x398547): the tail of the request
// dispatch begun at 0x397FB0, the descrambler's key stream, the queue step
// and its loop, the synchronous loads, the file-table lookups and the
// loader's one-word getters and setters.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00398000_LOADS(X) \
  X(0x398000, 0x398070)            \
  X(0x398070, 0x3980D8)            \
  X(0x3980D8, 0x398100)            \
  X(0x398100, 0x3982C0)            \
  X(0x3982C0, 0x398318)            \
  X(0x398318, 0x398338)            \
  X(0x398338, 0x398358)            \
  X(0x398358, 0x398378)            \
  X(0x398378, 0x398398)            \
  X(0x398398, 0x398400)            \
  X(0x398400, 0x398460)            \
  X(0x398460, 0x398490)            \
  X(0x398490, 0x3984A8)            \
  X(0x3984A8, 0x3984E8)            \
  X(0x3984E8, 0x398500)            \
  X(0x398500, 0x398508)            \
  X(0x398508, 0x398540)            \
  X(0x398540, 0x398548)
