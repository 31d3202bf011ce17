#pragma once
// VU1 counts as the worker reports them; it stands in until the VU1
// interpreter exists.
#include "runtime/types.h"

// VU1 programs run in the interpreter so far; any thread.
u64 vu1_interpreted_calls();
