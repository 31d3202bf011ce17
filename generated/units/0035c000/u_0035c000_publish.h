#pragma once
// Unit 0x35C000: the two forwarders into the event log (0x35C230-0x35C23F)
// and the view matrix published with a moved translation (0x35C400-0x35C487).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0035C000_FORWARDERS(X) \
  X(0x35C230, 0x35C238)                 \
  X(0x35C238, 0x35C240)
#define ROUTINES_0035C000_PUBLISH(X) X(0x35C400, 0x35C488)
