#pragma once
// The AVX-512 builds of the native VU0 program bodies: each program file
// compiled once more with VU0N_WIDE (vu0_prog_*_wide.cpp). The program
// functions of vu0_native.h choose between the builds by vu0_native_path().
#include <cstddef>
#include <cstring>
#include <iterator>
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

// 16-byte words of the record by index (byte offset / 16): VF00-VF31 are
// words 0-31.
inline constexpr u8 kVu0WordAcc = 32;
inline constexpr u8 kVu0WordViLow = 33;   // VI00-VI07
inline constexpr u8 kVu0WordViHigh = 34;  // VI08-VI15
inline constexpr u8 kVu0WordQpir = 35;    // Q, P, I, R
inline constexpr u8 kVu0WordFlags = 36;   // MAC, status, clip, CMSAR0
inline constexpr u8 kVu0WordTpc = 37;     // TPC and the reserved bytes
static_assert(offsetof(VuRegs, acc) == 16 * kVu0WordAcc && offsetof(VuRegs, vi) == 16 * kVu0WordViLow &&
              offsetof(VuRegs, q) == 16 * kVu0WordQpir && offsetof(VuRegs, mac) == 16 * kVu0WordFlags &&
              offsetof(VuRegs, tpc) == 16 * kVu0WordTpc && sizeof(VuRegs) == 16 * (kVu0WordTpc + 1));

// The words of the VU0 record a run made again needs as they were before
// the first attempt, put back if the attempt has to be made again. A word
// may be left out when the program, on every path, writes the fields of it
// that it writes at all before it reads them: whatever the attempt left
// there, the rerun then gives what a run from the old record gives. Whole
// 16-byte words: the record was written that way, so the copy's loads are
// forwarded from those stores.
template <const auto& kWords>
class Vu0SavedWords {
 public:
  explicit Vu0SavedWords(const VuRegs& r) { save(reinterpret_cast<const u8*>(&r), kIndices{}); }
  void restore(VuRegs& r) const { put(reinterpret_cast<u8*>(&r), kIndices{}); }

 private:
  static constexpr size_t kCount = std::size(kWords);
  using kIndices = std::make_index_sequence<kCount>;
  template <size_t... I>
  void save(const u8* s, std::index_sequence<I...>) {
    ((std::memcpy(words_ + 16 * I, s + 16 * kWords[I], 16)), ...);
  }
  template <size_t... I>
  void put(u8* d, std::index_sequence<I...>) const {
    ((std::memcpy(d + 16 * kWords[I], words_ + 16 * I, 16)), ...);
  }
  alignas(16) u8 words_[16 * kCount];
};

// What a rerun of the program at 0x000 (and image B's copy at 0x250) needs
// from before the attempt: VF00, read by the first pair, and MAC, status
// and clip, which seed the flag histories. Written before any read on every
// path: VF01, VF12-VF18, VF19
// (0x178, or the second matrix before), VF20-VF22, VF31 and ACC, VF07.z,
// VF23.xyz, VI00 and VI01, Q (the first reader commits the first DIV) and
// I, and TPC.
inline constexpr u8 kVu0Rerun0000Words[] = {0, kVu0WordFlags};

// The same for the program at 0xC30: VF00, VF26 (read by the first bone
// before 0xD68 loads it), VF19 (one bone writes only its w) and MAC,
// status and clip. Written before any read: VF01, VF12-VF18, VF20-VF22,
// VF25, VF31 and ACC, VF07.z, VF23.xyz, VF24.xyz, VI00 and VI01, Q and I,
// and TPC.
inline constexpr u8 kVu0Rerun0C30Words[] = {0, 19, 26, kVu0WordFlags};

// The same for image A's program at 0x250: VF00, VF02 and VF26 (read by the
// blend before they are written), the words a path leaves as found where
// another writes them (VF19 with one bone, VF24.x, VI09), VI00-VI07 (VI07
// shares its field with VI06, an input) and MAC, status and clip. Written
// before any read, on every path: VF01, VF12-VF18, VF20-VF22, VF25,
// VF31 and ACC, VF07.z, VF23.xyz, Q (the first reader commits the first
// division) and I, and TPC.
inline constexpr u8 kVu0Rerun0250Words[] = {0, 2, 19, 24, 26, kVu0WordViLow, kVu0WordViHigh, kVu0WordFlags};

// What a rerun of image A's program at 0x750 needs from before the attempt:
// the words it reads before it has rewritten them (VF00 at the first pair,
// VF02 and VF26 in the blend, MAC, status and clip seeding the flag
// histories) and those that some path leaves as found and another writes
// (VF07.z, VF19, VF20.w, VF23, VF31, VI01, VI09, Q). The others the attempt
// may change are written on every path before any read: VF01,
// VF12-VF18, VF21, VF22, VF24, VF25 and ACC in the set-up and the first
// bone, VF03.w at 0x888 (no pair reads that lane), and TPC at the end.
inline constexpr u8 kVu0Rerun0750Words[] = {0,  2,  7,  19, 20, 23, 26, 31, kVu0WordViLow, kVu0WordViHigh,
                                            kVu0WordQpir, kVu0WordFlags};
