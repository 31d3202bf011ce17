#pragma once
// The AVX-512 builds of the native VU0 program bodies: each program file
// compiled once more with VU0N_WIDE (vu0_prog_*_wide.cpp). The program
// functions of vu0_native.h choose between the builds by vu0_native_path().
#include <cstring>
#include <utility>

#include "runtime/types.h"
#include "vu/vu_regs.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>

// The wide builds' floating-point mode for the length of one run: round to
// nearest, every exception masked, denormal operands read as zeros (DAZ) and
// tiny results flushed to zeros (FTZ), which is how the console treats both.
// The emulation thread runs in the default mode (set_default_fp_env), which
// comes back at the end. MXCSR is written, never read: a read right after
// the write of the run before waits for it.
inline constexpr unsigned kVu0WideFpMode = 0x1F80u | 0x8000u | 0x0040u;
inline constexpr unsigned kVu0DefaultFpMode = 0x1F80u;
struct Vu0WideFpScope {
  Vu0WideFpScope() { _mm_setcsr(kVu0WideFpMode); }
  ~Vu0WideFpScope() { _mm_setcsr(kVu0DefaultFpMode); }
  Vu0WideFpScope(const Vu0WideFpScope&) = delete;
  Vu0WideFpScope& operator=(const Vu0WideFpScope&) = delete;
};
#else
// No wide build on other hosts: their programs' exact steps need no mode.
struct Vu0WideFpScope {
  Vu0WideFpScope() {}
};
#endif

struct VuRunResult;

// `base` is 0x000, or 0x250 for image B's copy.
void vu0_run_0000_wide(VuRunResult& out, u32 base);
void vu0_run_0c30_wide(VuRunResult& out);
void vu0_run_0250_wide(VuRunResult& out);
void vu0_run_0750_wide(VuRunResult& out);

// The VU0 record as it was before a first attempt at a run, put back if the
// attempt has to be made again. Whole 16-byte words: the record was written
// that way, so the copy's loads are forwarded from those stores.
class Vu0SavedRegs {
 public:
  explicit Vu0SavedRegs(const VuRegs& r) { copy(words_, reinterpret_cast<const u8*>(&r), kIndices{}); }
  void restore(VuRegs& r) const { copy(reinterpret_cast<u8*>(&r), words_, kIndices{}); }

 private:
  using kIndices = std::make_index_sequence<sizeof(VuRegs) / 16>;
  template <size_t... I>
  static void copy(u8* d, const u8* s, std::index_sequence<I...>) {
    ((std::memcpy(d + 16 * I, s + 16 * I, 16)), ...);
  }
  alignas(16) u8 words_[sizeof(VuRegs)];
};
