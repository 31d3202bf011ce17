#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x378000: the pass over the settings record's two side blocks and the
// countdown update of one block (0x37A258-0x37A5C7), with the counters'
// continuation 0x37AF80-0x37B477, which only 0x37A258's jump reaches: code of
// 0x37A258's host function. Start and end (first address past) of each
// routine, in address order.
#define ROUTINES_00378000_PASS(X) \
  X(0x37A258, 0x37A440)           \
  X(0x37A440, 0x37A5C8)
#define ANNEX_0037A258(X) X(0x37AF80, 0x37B478)
TU_ANNEX(0x37A258, ANNEX_0037A258)
