#pragma once
// Unit 0x390000: small routines of the view: the kind predicate (0x390F48),
// the reset word (0x391048), the heading between the reference positions
// (0x391058), the two view resets (0x3927B8, 0x3927D8) and the kind
// transition (0x392888). Start and end (first address past) of each routine.
#define ROUTINES_00390000_KIND(X) X(0x390F48, 0x390FA8)
#define ROUTINES_00390000_HEADING(X) X(0x391048, 0x391058) X(0x391058, 0x3910D0)
#define ROUTINES_00390000_RESETS(X) X(0x3927B8, 0x3927D8) X(0x3927D8, 0x3927F0)
#define ROUTINES_00390000_TRANSITION(X) X(0x392888, 0x3928B8)
