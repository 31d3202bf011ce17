#pragma once
// Guest calls: host code (an interrupt, a callback, a library) running a
// guest function to completion in the middle of a slice.
#include "runtime/types.h"

// Runs guest code at `function` until it returns; takes no IOP time, runs no
// events and switches no thread. Returns its v0.
u32 iop_call_guest(u32 function, u32 a0, u32 a1, u32 a2, u32 a3);

// Guest calls nest at most this deep: their 4 KB stacks lie between the
// kernel area and the heap.
inline constexpr i32 kIopGuestCallDepthMax = 4;
