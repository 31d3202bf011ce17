#pragma once
// The AVX-512 builds of the native VU0 program bodies: each program file
// compiled once more with VU0N_WIDE (vu0_prog_*_wide.cpp). The program
// functions of vu0_native.h choose between the builds by vu0_native_path().
#include "runtime/types.h"

struct VuRunResult;

// `base` is 0x000, or 0x250 for image B's copy.
void vu0_run_0000_wide(VuRunResult& out, u32 base);
void vu0_run_0c30_wide(VuRunResult& out);
void vu0_run_0250_wide(VuRunResult& out);
void vu0_run_0750_wide(VuRunResult& out);
