#include "vu/native/vu0_native_path.h"

bool vu0_native_avx512_usable(const ps2::cpu::CpuidWords& w) {
  constexpr u32 kFeatures = (1u << 16) | (1u << 17) | (1u << 30) | (1u << 31);  // F, DQ, BW, VL
  constexpr u64 kState = 0xE6;  // XMM, YMM, opmask, ZMM 0-15 upper halves, ZMM 16-31
  return ps2::cpu::avx2_fma_usable(w) && w.max_leaf >= 7 && (w.leaf7_ebx & kFeatures) == kFeatures &&
         (w.xcr0 & kState) == kState;
}

namespace {

Vu0NativePath host_path() {
#if defined(__x86_64__) || defined(_M_X64)
  if (vu0_native_avx512_usable(ps2::cpu::read_cpuid())) return Vu0NativePath::Avx512;
#endif
  return Vu0NativePath::Avx2Fma;
}

}  // namespace

Vu0NativePath vu0_native_path_in_use = host_path();

bool vu0_native_select_path(Vu0NativePath p) {
  if (p == Vu0NativePath::Avx512 && host_path() != Vu0NativePath::Avx512) return false;
  vu0_native_path_in_use = p;
  return true;
}
