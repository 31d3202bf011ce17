#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x368000: the catalog step update of an object record R against its
// partner A (0x36A428-0x36BC4F): stepping inside the current record, choosing
// and installing the next one and the case bodies of its switch.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00368000_UPDATE(X) X(0x36A428, 0x36BC50)
