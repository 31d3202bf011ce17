#pragma once
// Unit 0x3F8000: sequence header, frame stores, matrix upload, sequence-extension parsers, messages and the IPU state handlers, 0x3F9CA8-0x3FA55F.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003F8000_SEQUENCE(X)
