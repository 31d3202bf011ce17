#pragma once
// Host CPU features that select faster code paths at run time. The build
// itself assumes no more than x86-64's SSE2; wider instructions are only
// used behind these checks.

#include <cstdint>

// The intrinsics of those paths. GCC 12's AVX-512 ones fill their undefined
// vectors with `__m512 __Y = __Y;`, which it reports as (maybe) uninitialized
// wherever they are inlined; the reports point into its own header and say
// nothing of the code that calls them. The header has include guards, so
// this first inclusion decides where they are reported.
#if defined(__x86_64__) || defined(_M_X64)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
#endif

namespace ps2::cpu {

// The raw words the decision rests on: CPUID leaf 1 ECX, leaf 7 (sub-leaf
// 0) EBX, the highest standard leaf, and XCR0 (0 when the OS does not
// enable XSAVE, in which case XGETBV must not be executed).
struct CpuidWords {
  std::uint32_t max_leaf = 0;
  std::uint32_t leaf1_ecx = 0;
  std::uint32_t leaf7_ebx = 0;
  std::uint64_t xcr0 = 0;
};

// AVX2 and FMA usable: the CPU has both, and the OS saves the XMM and YMM
// state on a context switch.
bool avx2_fma_usable(const CpuidWords& w);

// AVX-512 F, DQ and VL usable (with AVX2 and FMA): the CPU has them, and
// the OS saves the opmask and all 512-bit register state.
bool avx512_usable(const CpuidWords& w);
inline constexpr std::uint32_t kAvx512BwBit = 1u << 30;  // leaf 7 EBX

// This host's words; all zero on a CPU that is not x86-64.
CpuidWords read_cpuid();

// avx2_fma_usable(read_cpuid()), read once.
bool has_avx2_fma();
// avx512_usable(read_cpuid()), read once.
bool has_avx512();

}  // namespace ps2::cpu
