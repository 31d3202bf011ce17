#pragma once
// Unit 0x384000: the selection routines over the candidate lists of S
// (0x387600-0x387FFF; the last runs on into unit 0x388000).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00384000_SELECT(X) X(0x387600, 0x3879A0) X(0x3879A0, 0x387DA8) X(0x387DA8, 0x388000)
