#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x36C000: the preparation of the two object records A (0x879640) and
// B (0x884EE0) for a run (0x36D010-0x36D5CF: their first halfwords, the
// stack list of (record, column) pairs resolved and loaded, the counters,
// the input blocks and the fixed series of calls).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0036C000_PREPARE(X) X(0x36D010, 0x36D5D0)
