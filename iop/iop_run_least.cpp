#include "iop/iop_run_least.h"

// No memory card yet.
void memcard_autosave_tick() {}
