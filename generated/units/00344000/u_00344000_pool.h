#pragma once
// Unit 0x344000: the task pool's hand-out (0x3456B0-0x3457BF, 0x3464F8-0x34657F)
// and its rebuild (0x346430-0x3464F7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00344000_POOL_CREATE(X) \
  X(0x3456B0, 0x345780)                  \
  X(0x345780, 0x3457C0)
#define ROUTINES_00344000_POOL_BUILD(X) X(0x346430, 0x3464F8)
#define ROUTINES_00344000_POOL_TAKE(X) X(0x3464F8, 0x346580)
