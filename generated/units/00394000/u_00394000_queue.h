#pragma once
// Unit 0x394000: the request queue (0x397A00-0x397FFF): the announcement of
// the parameter records, set-up, teardown, the free-record search, the purge,
// queuing and the head of the dispatch, which runs on into unit 0x398000.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00394000_QUEUE(X) \
  X(0x397A00, 0x397B3C)            \
  X(0x397B40, 0x397C70)            \
  X(0x397C70, 0x397D48)            \
  X(0x397D48, 0x397D80)            \
  X(0x397D80, 0x397E78)            \
  X(0x397E78, 0x397FB0)            \
  X(0x397FB0, 0x398000)
