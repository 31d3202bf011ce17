#pragma once
// sysclib's one piece of state.
#include "runtime/types.h"

// strtok's saved position, shared by every IOP thread; 0 after install.
u32& iop_strtok_position();
