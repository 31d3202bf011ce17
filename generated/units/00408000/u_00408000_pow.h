#pragma once
// Unit 0x408000: the rest of the power function (0x408000-0x4083DF) and the power core (0x409718-0x409FA7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00408000_POW_TAIL(X) X(0x408000, 0x4083E0) /* guest_powf from 0x408000 */
#define ROUTINES_00408000_POW_CORE(X) X(0x409718, 0x409FA8) /* guest_powf_core */
