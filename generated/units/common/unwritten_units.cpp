// Units whose entry lists are known and whose routines are not written yet:
// every entry answers as a miss. A unit moves out of here when its first
// routine is written.
#include "generated/units/common/all_entries.h"

TU_UNIT_UNWRITTEN(003c0000)
