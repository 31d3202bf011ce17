#pragma once
// Unit 0x394000: the switch routine (0x394648-0x3953AB): slot 1 placed by the
// code of the published record, through the jump table at 0x509BC0, in seven
// case blocks and a common exit. Start and end (first address past).
#define ROUTINES_00394000_SWITCH(X) \
  X(0x394648, 0x3953AC)
