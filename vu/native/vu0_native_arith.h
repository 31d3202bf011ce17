#pragma once
// The console's FMAC arithmetic for native VU0 code. Results truncate toward
// zero, exponent 255 is an ordinary exponent, a zero exponent is a signed
// zero, overflow clamps to the largest magnitude and underflow gives a signed
// zero. There is an exact integer path (lane rules below and four-lane steps)
// and a fast path of host single-precision operations plus a correction,
// compiled for AVX2 and FMA only; both give the same words.
//
// Four-lane steps: `mask` is the field mask (x = 8, y = 4, z = 2, w = 1).
// Only the lanes in it are computed and stored into `d`; the other lanes of
// `d` keep their contents. `d` may be one of the sources. The bc forms take
// the broadcast scalar (a lane of ft, Q or I) as `k`.
#include <bit>

#include "runtime/types.h"

// The result of one upper instruction.
struct VuUpperResult {
  i32 destination;  // 0-31 VF, 32 ACC, negative none
  u32 value[4];     // x, y, z, w
  u32 field_mask;
  u8 sets_flags;  // 1: updates MAC and status
  u8 sets_clip;   // 1: writes the clip flag
  u32 clip;       // the new clip flag when sets_clip is 1
};

// ADD/SUB of fs and ft in the lanes of `mask` (x first); `value` is zero
// elsewhere, destination ACC, flags set, no clip. Returns `out`.
VuUpperResult* vu0_native_add_exact(VuUpperResult* out, u32 mask, const u32* fs, const u32* ft);
VuUpperResult* vu0_native_sub_exact(VuUpperResult* out, u32 mask, const u32* fs, const u32* ft);

// ---- lane rules (exact integer code) ----------------------------------------

namespace vu0n {

inline constexpr u32 kSign = 0x80000000u;
inline constexpr u32 kMag = 0x7FFFFFFFu;

inline u32 exp_field(u32 v) { return (v >> 23) & 0xFFu; }
// A zero exponent reads as the zero of its sign.
inline u32 normalised(u32 v) { return exp_field(v) == 0 ? (v & kSign) : v; }
// Signed integer order of the floats; every zero compares equal.
inline i32 ordered(u32 v) {
  const u32 n = normalised(v);
  const i32 m = static_cast<i32>(n & kMag);
  return (n & kSign) ? -m : m;
}

inline u32 mul(u32 a, u32 b) {
  const u32 sign = (a ^ b) & kSign;
  const u32 ea = exp_field(a);
  const u32 eb = exp_field(b);
  if (ea == 0 || eb == 0) return sign;
  const u64 p = static_cast<u64>((a & 0x7FFFFFu) | 0x800000u) * ((b & 0x7FFFFFu) | 0x800000u);
  const u32 c = static_cast<u32>(p >> 47);
  const i32 e = static_cast<i32>(ea + eb + c) - 127;
  if (e > 255) return sign | kMag;
  if (e < 1) return sign;
  return sign | (static_cast<u32>(e) << 23) | (static_cast<u32>(p >> (23 + c)) & 0x7FFFFFu);
}

inline u32 add(u32 a, u32 b) {
  const u32 na = normalised(a);
  const u32 nb = normalised(b);
  if ((nb & kMag) == 0) return (na & kMag) != 0 ? na : (na & nb);
  if ((na & kMag) == 0) return nb;
  const bool a_large = (na & kMag) >= (nb & kMag);
  const u32 l = a_large ? na : nb;
  const u32 s = a_large ? nb : na;
  const u32 sign = l & kSign;
  const u32 el = exp_field(l);
  const u32 d = el - exp_field(s);
  const u32 sl = ((l & 0x7FFFFFu) << 1) + 0x1000000u;
  const u32 ss = d >= 25 ? 0u : (((s & 0x7FFFFFu) << 1) + 0x1000000u) >> d;
  i32 e = static_cast<i32>(el);
  u32 r;
  if (((l ^ s) & kSign) == 0) {
    r = sl + ss;
    if (r >= 0x2000000u) {
      r >>= 1;
      e += 1;
      if (e >= 256) return sign | kMag;
    }
  } else {
    r = sl - ss;
    if (r == 0) return 0;
    const i32 k = std::countl_zero(r) - 7;
    r <<= k;
    e -= k;
  }
  if (e <= 0) return sign;
  return sign | (static_cast<u32>(e) << 23) | ((r >> 1) & 0x7FFFFFu);
}

// The sign of b flips before normalising: SUB of +0 adds -0.
inline u32 sub(u32 a, u32 b) { return add(a, b ^ kSign); }
// ACC + (a x b) and ACC - (a x b): two truncations, two clamps.
inline u32 madd(u32 acc, u32 a, u32 b) { return add(acc, mul(a, b)); }
inline u32 msub(u32 acc, u32 a, u32 b) { return add(acc, mul(a, b) ^ kSign); }
// The stored word wins, not its normalised form; fs wins on equality.
inline u32 max(u32 fs, u32 ft) { return ordered(fs) < ordered(ft) ? ft : fs; }
inline u32 mini(u32 fs, u32 ft) { return ordered(fs) > ordered(ft) ? ft : fs; }

// Truncation toward zero of the value x 2^n, n = 0 or 4.
inline u32 ftoi(u32 v, u32 n) {
  const u32 e = exp_field(v);
  if (e < 127 - n) return 0;
  if (e >= 158 - n) return (v & kSign) ? 0x80000000u : 0x7FFFFFFFu;
  const u32 sig = (v & 0x7FFFFFu) | 0x800000u;
  const u32 pivot = 150 - n;
  const u32 m = e >= pivot ? sig << (e - pivot) : sig >> (pivot - e);
  return (v & kSign) ? 0u - m : m;
}
inline u32 ftoi0(u32 v) { return ftoi(v, 0); }
inline u32 ftoi4(u32 v) { return ftoi(v, 4); }

}  // namespace vu0n

// ---- four-lane steps, exact path (any host) ----------------------------------

void vu0_native_mul_step_exact(u32* d, u32 mask, const u32* a, const u32* b);
void vu0_native_mul_bc_exact(u32* d, u32 mask, const u32* a, u32 k);
void vu0_native_add_step_exact(u32* d, u32 mask, const u32* a, const u32* b);
void vu0_native_add_bc_exact(u32* d, u32 mask, const u32* a, u32 k);
void vu0_native_sub_step_exact(u32* d, u32 mask, const u32* a, const u32* b);
void vu0_native_sub_bc_exact(u32* d, u32 mask, const u32* a, u32 k);
// d = acc + a x b / acc - a x b; `acc` is read before `d` is written.
void vu0_native_madd_step_exact(u32* d, u32 mask, const u32* acc, const u32* a, const u32* b);
void vu0_native_madd_bc_exact(u32* d, u32 mask, const u32* acc, const u32* a, u32 k);
void vu0_native_msub_step_exact(u32* d, u32 mask, const u32* acc, const u32* a, const u32* b);
void vu0_native_msub_bc_exact(u32* d, u32 mask, const u32* acc, const u32* a, u32 k);
void vu0_native_max_step_exact(u32* d, u32 mask, const u32* a, const u32* b);
void vu0_native_max_bc_exact(u32* d, u32 mask, const u32* a, u32 k);
void vu0_native_mini_step_exact(u32* d, u32 mask, const u32* a, const u32* b);
void vu0_native_mini_bc_exact(u32* d, u32 mask, const u32* a, u32 k);
void vu0_native_ftoi0_step_exact(u32* d, u32 mask, const u32* a);
void vu0_native_ftoi4_step_exact(u32* d, u32 mask, const u32* a);

// ---- four-lane steps, fast path (AVX2 and FMA hosts only) -------------------
//
// The *_fast_try forms return false and leave `d` alone when a lane of the
// mask is outside the range where the host result is exact. The plain forms
// take the fast path when they can and the exact path otherwise.

bool vu0_native_mul_fast_try(u32* d, u32 mask, const u32* a, const u32* b);
bool vu0_native_add_fast_try(u32* d, u32 mask, const u32* a, const u32* b);
bool vu0_native_sub_fast_try(u32* d, u32 mask, const u32* a, const u32* b);

void vu0_native_mul(u32* d, u32 mask, const u32* a, const u32* b);
void vu0_native_mul_bc(u32* d, u32 mask, const u32* a, u32 k);
void vu0_native_add(u32* d, u32 mask, const u32* a, const u32* b);
void vu0_native_add_bc(u32* d, u32 mask, const u32* a, u32 k);
void vu0_native_sub(u32* d, u32 mask, const u32* a, const u32* b);
void vu0_native_sub_bc(u32* d, u32 mask, const u32* a, u32 k);
void vu0_native_madd(u32* d, u32 mask, const u32* acc, const u32* a, const u32* b);
void vu0_native_madd_bc(u32* d, u32 mask, const u32* acc, const u32* a, u32 k);
void vu0_native_msub(u32* d, u32 mask, const u32* acc, const u32* a, const u32* b);
void vu0_native_msub_bc(u32* d, u32 mask, const u32* acc, const u32* a, u32 k);
