#pragma once
// The VIF/VU worker's own copy of the VIF1 state; it stands in until VIF1
// runs on the worker.
void vif_reset_worker_copy();
