#pragma once
// Unit 0x364000: the history ring of the first two slot records: the wraps
// of its indexes, its reset, mark and play-back set-up, the step of its
// modes and two tests (0x364568-0x3647E7, 0x364B50-0x364F37).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00364000_HISTORY_A(X) \
  X(0x364568, 0x3645A0)                \
  X(0x3645A0, 0x3645D8)                \
  X(0x3645D8, 0x364678)                \
  X(0x364678, 0x364698)                \
  X(0x364698, 0x3647E8)
#define ROUTINES_00364000_HISTORY_B(X) \
  X(0x364B50, 0x364EE8)                \
  X(0x364EE8, 0x364EF4)                \
  X(0x364F18, 0x364F28)
