#pragma once
// Unit 0x38C000: making a placement slot current (0x38E4F8-0x38E60F): the
// working slot 3, the view record at 0x415808 and the focal value; and the
// absolute form of a slot (0x38E610-0x38E6CF). Start and end (first address
// past) of each routine, in address order.
#define ROUTINES_0038C000_CURRENT(X) \
  X(0x38E4F8, 0x38E610)              \
  X(0x38E610, 0x38E6D0)
