/*
 * Checks how CPUID and XCR0 words are turned into yes or no answers about AVX2 with FMA and about
 * AVX-512. The decision functions take the words as an argument, so the first test can feed them
 * invented processors. The later tests run on the real host: they compare the has_ functions with
 * a fresh read_cpuid that is decoded again, and on x86-64 GCC or Clang with the compiler's
 * builtins.
 */
#include <gtest/gtest.h>

#include "runtime/cpu_features.h"

namespace {

using ps2::cpu::CpuidWords;

// Every word the decision needs, with everything it looks at present.
CpuidWords all_present() {
  CpuidWords w;
  w.max_leaf = 0xD;
  // Bit 12 is FMA, bit 27 OSXSAVE and bit 28 AVX.
  w.leaf1_ecx = (1u << 12) | (1u << 27) | (1u << 28);
  w.leaf7_ebx = 1u << 5;
  // Bits 0, 1 and 2 stand for x87, XMM and YMM state. The cases below use 0x3 to drop YMM and 0x5
  // to drop XMM.
  w.xcr0 = 0x7;
  return w;
}

TEST(CpuFeatures, Avx2FmaNeedsEveryPiece) {
  EXPECT_TRUE(ps2::cpu::avx2_fma_usable(all_present()));
  struct Case {
    const char* what;
    void (*take_away)(CpuidWords&);
  };
  const Case cases[] = {
      {"no FMA", [](CpuidWords& w) { w.leaf1_ecx &= ~(1u << 12); }},
      {"OS without XSAVE", [](CpuidWords& w) { w.leaf1_ecx &= ~(1u << 27); }},
      {"no AVX", [](CpuidWords& w) { w.leaf1_ecx &= ~(1u << 28); }},
      {"no AVX2", [](CpuidWords& w) { w.leaf7_ebx = 0; }},
      {"leaf 7 absent", [](CpuidWords& w) { w.max_leaf = 6; }},
      {"OS does not save YMM", [](CpuidWords& w) { w.xcr0 = 0x3; }},
      {"OS does not save XMM", [](CpuidWords& w) { w.xcr0 = 0x5; }},
      {"nothing known", [](CpuidWords& w) { w = CpuidWords{}; }},
  };
  for (const Case& c : cases) {
    // Starting from the full set again keeps one case's removal from hiding the next.
    CpuidWords w = all_present();
    c.take_away(w);
    EXPECT_FALSE(ps2::cpu::avx2_fma_usable(w)) << c.what;
  }
  // Unrelated bits change nothing.
  CpuidWords w = all_present();
  w.leaf1_ecx = ~0u;
  w.leaf7_ebx = ~0u;
  w.xcr0 = ~0ull;
  EXPECT_TRUE(ps2::cpu::avx2_fma_usable(w));
}

TEST(CpuFeatures, HostAnswerIsTheDecodedOneAndStable) {
  const bool first = ps2::cpu::has_avx2_fma();
  EXPECT_EQ(first, ps2::cpu::avx2_fma_usable(ps2::cpu::read_cpuid()));
  EXPECT_EQ(ps2::cpu::has_avx2_fma(), first);
  const bool wide = ps2::cpu::has_avx512();
  EXPECT_EQ(wide, ps2::cpu::avx512_usable(ps2::cpu::read_cpuid()));
  EXPECT_EQ(ps2::cpu::has_avx512(), wide);
  if (wide) {
    EXPECT_TRUE(first);
  }
}

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
// The compiler's own reading of the same features, which also checks the OS.
TEST(CpuFeatures, AgreesWithTheCompilersCheck) {
  __builtin_cpu_init();
  const bool compiler = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  EXPECT_EQ(ps2::cpu::has_avx2_fma(), compiler);
  // The raw bits behind each feature the compiler reports.
  const CpuidWords w = ps2::cpu::read_cpuid();
  if (__builtin_cpu_supports("fma")) {
    EXPECT_NE(w.leaf1_ecx & (1u << 12), 0u);
  }
  if (__builtin_cpu_supports("avx2")) {
    EXPECT_NE(w.leaf7_ebx & (1u << 5), 0u);
  }
  if (__builtin_cpu_supports("avx")) {
    // Both state bits must be set; a plain nonzero test would pass with just one of them.
    EXPECT_EQ(w.xcr0 & 0x6, 0x6u);
  }
}
#endif

}  // namespace
