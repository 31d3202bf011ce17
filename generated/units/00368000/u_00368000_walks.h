#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x368000: the transition-list walks 0x3691D8 (with the mask byte
// 0x369188) and 0x369CB0 (with the test switch 0x369E10 and the byte search
// 0x36A008); 0x369188-0x3693DF and 0x369CB0-0x36A04F.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00368000_WALKS(X) X(0x369188, 0x3691D8) X(0x3691D8, 0x3693E0)
#define ROUTINES_00368000_SECOND_WALK(X) X(0x369CB0, 0x369E10) X(0x369E10, 0x36A008) X(0x36A008, 0x36A050)
