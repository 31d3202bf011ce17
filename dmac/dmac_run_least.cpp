#include "dmac/dmac_run_least.h"

void dmac_stats() {}
