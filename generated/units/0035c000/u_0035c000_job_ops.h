#pragma once
// Unit 0x35C000: the job state machine's operations: the five state setters
// (0x35EB20-0x35EB9F), the eleven operation starts (0x35EDE8-0x35F147) and
// the completion poll (0x35F180-0x35F2D7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0035C000_JOB_SET_STATE(X) \
  X(0x35EB20, 0x35EB38)                    \
  X(0x35EB38, 0x35EB58)                    \
  X(0x35EB58, 0x35EB78)                    \
  X(0x35EB78, 0x35EB90)                    \
  X(0x35EB90, 0x35EBA0)
#define ROUTINES_0035C000_JOB_ISSUE(X) \
  X(0x35EDE8, 0x35EE38)                \
  X(0x35EE38, 0x35EE80)                \
  X(0x35EE80, 0x35EEC0)                \
  X(0x35EEC0, 0x35EF08)                \
  X(0x35EF08, 0x35EF50)                \
  X(0x35EF50, 0x35EF98)                \
  X(0x35EF98, 0x35F028)                \
  X(0x35F028, 0x35F080)                \
  X(0x35F080, 0x35F0C8)                \
  X(0x35F0C8, 0x35F108)                \
  X(0x35F108, 0x35F148)
#define ROUTINES_0035C000_JOB_POLL(X) X(0x35F180, 0x35F2D8)
