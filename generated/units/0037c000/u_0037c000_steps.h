#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x37C000: the step-list records' accessors, the ring copies into a
// step list, starting and advancing a list, the diagnostic texts and the
// five-state handler (0x37C620-0x37CF9F). Start and end (first address
// past) of each routine, in address order; the list-0 and list-1 forms that
// share one body are one routine each.
#define ROUTINES_0037C000_STEPS(X) \
  X(0x37C620, 0x37C650)            \
  X(0x37C650, 0x37C678)            \
  X(0x37C678, 0x37C698)            \
  X(0x37C698, 0x37C6B8)            \
  X(0x37C6B8, 0x37C748)            \
  X(0x37C748, 0x37C828)            \
  X(0x37C828, 0x37C878)            \
  X(0x37C878, 0x37C8A0)            \
  X(0x37C8A0, 0x37C8C8)            \
  X(0x37C8C8, 0x37C950)            \
  X(0x37C950, 0x37C970)            \
  X(0x37C970, 0x37C990)            \
  X(0x37C990, 0x37CA58)            \
  X(0x37CA58, 0x37CA78)            \
  X(0x37CA78, 0x37CA98)            \
  X(0x37CA98, 0x37CAB8)            \
  X(0x37CAB8, 0x37CAD8)            \
  X(0x37CAD8, 0x37CAF8)            \
  X(0x37CAF8, 0x37CB18)            \
  X(0x37CB18, 0x37CC58)            \
  X(0x37CC58, 0x37CDA0)            \
  X(0x37CDA0, 0x37CFA0)
