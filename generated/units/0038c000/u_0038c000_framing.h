#pragma once
// Unit 0x38C000: the head of the framing of the two reference positions in
// one view slot (0x38FD90-0x38FFFF); its body runs on in unit 0x390000 up
// to 0x390E04. Start and end (first address past) of the head.
#define ROUTINES_0038C000_FRAMING(X) \
  X(0x38FD90, 0x390000)
