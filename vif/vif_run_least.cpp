/*
 * Gives vif_stats an empty body, so calling it prints nothing.
 */
#include "vif/vif_run_least.h"

void vif_stats() {}
