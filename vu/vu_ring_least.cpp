#include "vu/vu_ring_least.h"

// No VU1 program runs yet.
u64 vu1_interpreted_calls() { return 0; }
