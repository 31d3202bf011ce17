#pragma once
// Unit 0x354000: the per-frame drawing passes over the figures and the
// packet senders they call (0x3567A8-0x3568DF, 0x357640-0x3576BF,
// 0x357A50-0x357B6F, 0x357C60-0x357DD3), with the second figure pass
// 0x357DD8-0x357F17, which only 0x357B50's jump reaches: code of 0x357B50's
// host function.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00354000_PACKETS(X) \
  X(0x3567A8, 0x356840)              \
  X(0x356840, 0x3568E0)
#define ROUTINES_00354000_FIGURE(X) X(0x357640, 0x3576C0)
#define ROUTINES_00354000_PASSES(X) \
  X(0x357A50, 0x357A78)             \
  X(0x357A78, 0x357B28)             \
  X(0x357B28, 0x357B50)             \
  X(0x357B50, 0x357B70)
#define ANNEX_00357B50(X) X(0x357DD8, 0x357F18)
TU_ANNEX(0x357B50, ANNEX_00357B50)
#define ROUTINES_00354000_STEPS(X) \
  X(0x357C60, 0x357C88)            \
  X(0x357C88, 0x357D20)            \
  X(0x357D20, 0x357D30)            \
  X(0x357D30, 0x357D38)            \
  X(0x357D38, 0x357DB8)            \
  X(0x357DB8, 0x357DD4)
