#pragma once
// Unit 0x36C000: the tests of the outcome code gp-0x7200 and its forwarding
// wrapper (0x36DDD0-0x36DEA7), and the forwarding stub 0x36F918.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0036C000_OUTCOME(X) \
  X(0x36DDD0, 0x36DE10)              \
  X(0x36DE10, 0x36DE30)              \
  X(0x36DE30, 0x36DE60)              \
  X(0x36DE60, 0x36DEA8)
#define ROUTINES_0036C000_FORWARD(X) X(0x36F918, 0x36F920)
