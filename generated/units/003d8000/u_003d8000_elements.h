#pragma once
// Unit 0x3D8000: the element-block patcher and its four entry stubs, the
// packet build and send with its wrapper, and the table filler of a looked-up
// record (0x3D8158-0x3D85D7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D8000_ELEMENTS(X) \
  X(0x3D8158, 0x3D83A8)               \
  X(0x3D83A8, 0x3D8430)               \
  X(0x3D8430, 0x3D8450)               \
  X(0x3D8450, 0x3D8458)               \
  X(0x3D8478, 0x3D8480)               \
  X(0x3D8480, 0x3D848C)               \
  X(0x3D8490, 0x3D8498)               \
  X(0x3D8498, 0x3D85D8)
// 0x3D8458-0x3D8477 and 0x3D848C hold no code that runs. Included by
// u_003d8000.cpp inside the unit.
