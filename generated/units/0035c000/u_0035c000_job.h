#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x35C000: the job record's request slot, its status-flag readers and
// the twelve-name scan's reports (0x35E808-0x35EB1F), the flags computed
// afresh (0x35ED68-0x35EDE7) and the state code (0x35F2D8-0x35F36F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0035C000_JOB_REQUESTS(X) \
  X(0x35E808, 0x35E838)                   \
  X(0x35E838, 0x35E858)                   \
  X(0x35E858, 0x35E878)                   \
  X(0x35E878, 0x35E898)                   \
  X(0x35E898, 0x35E8B8)                   \
  X(0x35E8B8, 0x35E8D8)                   \
  X(0x35E8D8, 0x35E920)                   \
  X(0x35E920, 0x35E958)                   \
  X(0x35E958, 0x35E9B8)                   \
  X(0x35E9B8, 0x35EA08)                   \
  X(0x35EA08, 0x35EA48)                   \
  X(0x35EA48, 0x35EA80)                   \
  X(0x35EA80, 0x35EA90)                   \
  X(0x35EA90, 0x35EB20)
#define ROUTINES_0035C000_JOB_REFRESH(X) X(0x35ED68, 0x35EDE8)
#define ROUTINES_0035C000_JOB_STATE_CODE(X) X(0x35F2D8, 0x35F370)
