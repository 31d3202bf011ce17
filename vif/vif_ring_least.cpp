#include "vif/vif_ring_least.h"

// The worker keeps no VIF1 copy yet.
void vif_reset_worker_copy() {}
