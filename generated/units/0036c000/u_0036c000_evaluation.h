#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x36C000: the evaluation of the paired records when state 1 ends
// (0x36F3C8-0x36F917): the end test, the flag bit, the levels, the flag
// halfword, the tie-break, the outcomes and the overall outcome, and the
// tidying of one record.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0036C000_EVALUATION(X) \
  X(0x36F3C8, 0x36F3F8)                 \
  X(0x36F3F8, 0x36F408)                 \
  X(0x36F408, 0x36F570)                 \
  X(0x36F570, 0x36F678)                 \
  X(0x36F678, 0x36F6B8)                 \
  X(0x36F6B8, 0x36F860)                 \
  X(0x36F860, 0x36F8D8)                 \
  X(0x36F8D8, 0x36F918)
