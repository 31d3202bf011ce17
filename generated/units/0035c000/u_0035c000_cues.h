#pragma once
// Unit 0x35C000: the cue request wrappers (0x35CE40-0x35D077,
// 0x35D1C8-0x35D373, 0x35D3A0-0x35D3BF and 0x35D408-0x35D457).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0035C000_CUES_A(X) \
  X(0x35CE40, 0x35CE60)             \
  X(0x35CE60, 0x35CE80)             \
  X(0x35CE80, 0x35CED8)             \
  X(0x35CED8, 0x35CEF8)             \
  X(0x35CEF8, 0x35CF20)             \
  X(0x35CF20, 0x35CF78)             \
  X(0x35CF78, 0x35CFD0)             \
  X(0x35CFD0, 0x35D028)             \
  X(0x35D028, 0x35D048)             \
  X(0x35D048, 0x35D078)
#define ROUTINES_0035C000_CUES_B(X) \
  X(0x35D1C8, 0x35D1F8)             \
  X(0x35D1F8, 0x35D218)             \
  X(0x35D218, 0x35D238)             \
  X(0x35D238, 0x35D2A0)             \
  X(0x35D2A0, 0x35D2C0)             \
  X(0x35D2C0, 0x35D2E0)             \
  X(0x35D2E0, 0x35D300)             \
  X(0x35D300, 0x35D328)             \
  X(0x35D328, 0x35D348)             \
  X(0x35D348, 0x35D374)             \
  X(0x35D3A0, 0x35D3C0)
#define ROUTINES_0035C000_CUES_C(X) X(0x35D408, 0x35D458)
