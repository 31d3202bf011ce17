#pragma once
// Unit 0x394000: the transfer channel (0x397948-0x3979FF): its two
// interrupt handlers, the sender and the block's uncached address. Start and
// end (first address past) of each routine, in address order.
#define ROUTINES_00394000_TRANSFER(X) \
  X(0x397948, 0x397958)               \
  X(0x397958, 0x3979C4)               \
  X(0x3979C8, 0x3979E0)               \
  X(0x3979E0, 0x397A00)
