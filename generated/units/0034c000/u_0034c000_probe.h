#pragma once
// Unit 0x34C000: the end of the ellipsoid push-out 0x34BDD8 (0x34C000-0x34C2FF,
// entered from its head in unit 0x348000) and the probe push-out
// (0x34C300-0x34C49F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0034C000_PROBE(X) \
  X(0x34C000, 0x34C300)            \
  X(0x34C300, 0x34C4A0)
