#pragma once
// Run-time IOP services the run loop and the vertical blank call.
#include "iop/cpu.h"
#include "iop/iop_run.h"
#include "iop/kernel/vblank.h"
#include "iop/loader.h"
#include "runtime/types.h"

// Once per field: writes the memory card back some fields after its last write.
void memcard_autosave_tick();
