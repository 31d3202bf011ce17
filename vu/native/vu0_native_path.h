#pragma once
// Which build of the native VU0 programs runs: the AVX-512 one (the product
// and the sum rounded toward zero by the instruction) where the host and
// the OS have AVX-512 F, VL, DQ and BW, else the AVX2/FMA one. Both give the
// same words, flags and counts.
#include "runtime/cpu_features.h"
#include "runtime/types.h"

enum class Vu0NativePath : u8 { Avx2Fma = 0, Avx512 = 1 };

// AVX-512 F, VL, DQ and BW usable: the CPU has them beside AVX2/FMA, and
// the OS saves the opmask and all 512-bit register state.
bool vu0_native_avx512_usable(const ps2::cpu::CpuidWords& w);

// The path in use, chosen once from this host's CPUID words.
extern Vu0NativePath vu0_native_path_in_use;
inline Vu0NativePath vu0_native_path() { return vu0_native_path_in_use; }

// For tests and benchmarks: selects `p` and returns true, or returns false
// and keeps the path when the host cannot run it (AVX2/FMA is always
// accepted: native programs only run where it is usable).
bool vu0_native_select_path(Vu0NativePath p);
