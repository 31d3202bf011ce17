#include "vu/vu_run_least.h"

void vu0_stats() {}
