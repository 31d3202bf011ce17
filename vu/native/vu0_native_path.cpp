/*
 * Picks the path from CPUID during static initialisation; a later selection is refused only for
 * AVX-512 on a host without it.
 */
#include "vu/native/vu0_native_path.h"

bool vu0_native_avx512_usable(const ps2::cpu::CpuidWords& w) {
  // BW is tested on top of the shared check because the wide steps are compiled for it.
  return ps2::cpu::avx512_usable(w) && (w.leaf7_ebx & ps2::cpu::kAvx512BwBit) != 0;
}

namespace {

Vu0NativePath host_path() {
#if defined(__x86_64__) || defined(_M_X64)
  if (vu0_native_avx512_usable(ps2::cpu::read_cpuid())) return Vu0NativePath::Avx512;
#endif
  return Vu0NativePath::Avx2Fma;
}

}  // namespace

// Zero until its initialiser has run, which reads as Avx2Fma.
Vu0NativePath vu0_native_path_in_use = host_path();

bool vu0_native_select_path(Vu0NativePath p) {
  if (p == Vu0NativePath::Avx512 && host_path() != Vu0NativePath::Avx512) return false;
  vu0_native_path_in_use = p;
  return true;
}
