/*
 * Decides whether this host can run the AVX2/FMA and AVX-512 paths. read_cpuid gathers the raw
 * words, the two predicates judge them without touching the hardware, and the has_ functions keep
 * the answer for this host in a local static. A word that could not be read stays zero, which
 * makes both predicates answer false.
 */
#include "runtime/cpu_features.h"

#if defined(_MSC_VER) && defined(_M_X64)
#include <immintrin.h>
#include <intrin.h>
#define TARNVIK_CPUID_MSVC 1
#elif (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#include <cpuid.h>
#define TARNVIK_CPUID_GNU 1
#endif

namespace ps2::cpu {

namespace {

constexpr std::uint32_t kFmaBit = 1u << 12;      // leaf 1 ECX
constexpr std::uint32_t kOsxsaveBit = 1u << 27;  // leaf 1 ECX: XGETBV usable
constexpr std::uint32_t kAvxBit = 1u << 28;      // leaf 1 ECX
constexpr std::uint32_t kAvx2Bit = 1u << 5;      // leaf 7 EBX
constexpr std::uint64_t kXmmYmmState = 0x6;      // XCR0 bits 1 and 2

#ifdef TARNVIK_CPUID_GNU
// XGETBV without needing the xsave target for the whole file.
std::uint64_t xgetbv0() {
  std::uint32_t lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0u));
  return (static_cast<std::uint64_t>(hi) << 32) | lo;
}
#endif

}  // namespace

bool avx2_fma_usable(const CpuidWords& w) {
  if (w.max_leaf < 7) return false;
  const std::uint32_t need1 = kFmaBit | kOsxsaveBit | kAvxBit;
  // Compared with the whole mask, since a nonzero test would pass with just one of the three bits
  // set.
  if ((w.leaf1_ecx & need1) != need1) return false;
  if ((w.xcr0 & kXmmYmmState) != kXmmYmmState) return false;
  return (w.leaf7_ebx & kAvx2Bit) != 0;
}

bool avx512_usable(const CpuidWords& w) {
  constexpr std::uint32_t kFeatures = (1u << 16) | (1u << 17) | (1u << 31);  // leaf 7 EBX: F, DQ, VL
  constexpr std::uint64_t kState = 0xE6;  // XCR0: XMM, YMM, opmask, ZMM 0-15 upper halves, ZMM 16-31
  // The operating system's part is tested separately from the CPU's: an XCR0 of 0x7 satisfies the
  // AVX2 check but fails here, because 0x7 & 0xE6 is only 0x6.
  return avx2_fma_usable(w) && (w.leaf7_ebx & kFeatures) == kFeatures && (w.xcr0 & kState) == kState;
}

CpuidWords read_cpuid() {
  CpuidWords w;
#if defined(TARNVIK_CPUID_MSVC)
  int r[4] = {};
  __cpuid(r, 0);
  w.max_leaf = static_cast<std::uint32_t>(r[0]);
  if (w.max_leaf >= 1) {
    __cpuid(r, 1);
    w.leaf1_ecx = static_cast<std::uint32_t>(r[2]);
  }
  // A leaf above the reported maximum can return another leaf's data, so leaf 7 is read only when
  // it exists.
  if (w.max_leaf >= 7) {
    __cpuidex(r, 7, 0);
    w.leaf7_ebx = static_cast<std::uint32_t>(r[1]);
  }
  if (w.leaf1_ecx & kOsxsaveBit) w.xcr0 = _xgetbv(0);
#elif defined(TARNVIK_CPUID_GNU)
  unsigned a = 0, b = 0, c = 0, d = 0;
  w.max_leaf = __get_cpuid_max(0, nullptr);
  if (w.max_leaf >= 1 && __get_cpuid(1, &a, &b, &c, &d)) w.leaf1_ecx = c;
  if (w.max_leaf >= 7 && __get_cpuid_count(7, 0, &a, &b, &c, &d)) w.leaf7_ebx = b;
  if (w.leaf1_ecx & kOsxsaveBit) w.xcr0 = xgetbv0();
#endif
  return w;
}

bool has_avx2_fma() {
  static const bool usable = avx2_fma_usable(read_cpuid());
  return usable;
}

bool has_avx512() {
  static const bool usable = avx512_usable(read_cpuid());
  return usable;
}

}  // namespace ps2::cpu
