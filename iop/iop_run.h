#pragma once
#include "runtime/types.h"

// Advances the IOP by the given number of EE cycles, eight EE cycles to one
// IOP cycle; the remainder is kept for the next call.
void iop_run(u64 ee_cycles);

// IOP cycles run so far and the EE cycles still owed (for checks).
u64 iop_cycles_run();
u64 iop_cycle_remainder();
