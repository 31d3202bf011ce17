#pragma once
// Unit 0x374000: the group choice that turns a (side, kind, group, index)
// choice into a request (0x375AA8-0x375B5F). Start and end (first address
// past) of each routine, in address order.
#define ROUTINES_00374000_GROUPS(X) X(0x375AA8, 0x375B60)
