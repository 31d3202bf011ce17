#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x394000: the tail of 0x393F60 (0x394000-0x3940AB: the mapped value,
// the class and the frame's restore; its head is in unit 0x390000), the
// class record's value for the picked value (0x3940B0), two randomised class
// values (0x394110), the weighted lists' normalisation (0x3941F0) and pick
// (0x394300), the choice of the source actor (0x3943A8) and the three readers of the published record (0x394610,
// 0x394628, 0x394638). Start and end (first address past) of each routine.
#define ROUTINES_00394000_PICK_TAIL(X) X(0x394000, 0x3940B0)
#define ROUTINES_00394000_CLASS_VALUES(X) X(0x3940B0, 0x394110) X(0x394110, 0x3941F0)
#define ROUTINES_00394000_LISTS(X) X(0x3941F0, 0x394300) X(0x394300, 0x3943A8) X(0x3943A8, 0x394610)
#define ROUTINES_00394000_PUBLISHED(X) X(0x394610, 0x394628) X(0x394628, 0x394638) X(0x394638, 0x394648)
