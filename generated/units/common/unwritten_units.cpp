// Units whose entry lists are known and whose routines are not written yet:
// every entry answers as a miss (TU_UNIT_UNWRITTEN). A unit moves out of here
// when its first routine is written; every unit of the table has some now.
#include "generated/units/common/all_entries.h"
