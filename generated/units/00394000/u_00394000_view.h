#pragma once
// Unit 0x394000: the slot-1 view (0x3967C8-0x396CFF): the sample reset, the
// sampling of the fixed actor records, the heading between the reference
// positions, the view update, the view set-up and the disabling. Start and end
// (first address past) of each routine, in address order.
#define ROUTINES_00394000_VIEW(X) \
  X(0x3967C8, 0x3967E0)           \
  X(0x3967E0, 0x39692C)           \
  X(0x396930, 0x39696C)           \
  X(0x396970, 0x396AAC)           \
  X(0x396AB0, 0x396CF8)           \
  X(0x396CF8, 0x396D00)
