/*
 * Runs VU microprograms in process, one 64-bit pair of upper and lower instruction at a time.
 * vu_interpret keeps a decoded copy of each pair in a per-unit table, computes the upper result
 * into a temporary, runs the lower word, then writes the upper result back and updates the flags.
 * Common lower words run straight in the loop; the rest go through exec_lower, which passes
 * arithmetic on to exec_arith, exec_special, divide and efu. VuTiming carries the clock, the flag
 * histories and the pending Q of one run, while registers and memories are the unit's own and
 * outlive it. Changes to micro memory reach the cached facts through vu_code_dirty.
 */
#include "vu/vu_interp.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "generated/helpers/vu0_macro.h"
#include "vu/vu1.h"
#include "vu/vu_analysis.h"
#include "vu/vu_efu.h"
#include "vu/vu_memory.h"
#include "vu/xgkick.h"

// Starts at 1 so that flags are worked out until a scan has shown that nothing reads them.
u8 vu_has_flag_readers[2] = {1, 1};
// Added to when a run ends, not per instruction, so it lags while a run is in progress.
u64 vu_interp_instructions = 0;

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define VU_INTERP_SSE2 1
#endif

namespace {

// Counts runs only while PS2_VU_COUNT is set.
u64 interp_calls = 0;
// Shared by the three unknown-instruction messages, never reset.
u32 unknown_lowers = 0;

constexpr u32 kSign = 0x80000000u;
// Strips the sign, and is also the magnitude DIV and RSQRT give for a zero divisor.
constexpr u32 kMag = 0x7FFFFFFFu;
// Result of the reciprocal functions for a zero divisor.
constexpr u32 kEfuHuge = 0x7F7FC99Eu;

// The environment is read on the first call and the answer kept, so later changes to the variable
// have no effect.
bool count_enabled() {
  static const bool on = std::getenv("PS2_VU_COUNT") != nullptr;
  return on;
}

// Goes quiet after 32 messages, so a program looping over an unknown word cannot flood stderr.
// Formats with two values simply ignore c.
void report_unknown(const char* fmt, u32 a, u32 b, u32 c = 0) {
  if (unknown_lowers >= 32) return;
  ++unknown_lowers;
  std::fprintf(stderr, fmt, a, b, c);
}

inline float as_f(u32 v) { return std::bit_cast<float>(v); }
inline u32 as_u(float f) { return std::bit_cast<u32>(f); }

// Wraps any quadword address into data memory, which needs data_qwords to be a power of two. With
// 256 quadwords, 0x105 becomes 5 and 0xFFFFFFFF (a base of 0 with offset -1) becomes 255.
inline u32 qaddr(const VuExecContext& c, u32 a) { return a & (c.data_qwords - 1); }
inline u32* qword(VuExecContext& c, u32 a) { return reinterpret_cast<u32*>(c.data + qaddr(c, a) * 16); }

#if VU_INTERP_SSE2
// An aligned load: p has to sit on a 16-byte boundary, or the access faults.
inline __m128i load4(const u32* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }

// Lane masks by destination mask (x 8 ... w 1), x in the lowest lane.
struct LaneMasks {
  alignas(16) u32 m[16][4];
};
// Built at compile time. Mask 10 (binary 1010) names x and z, so its row is all ones in lanes 0
// and 2 and zero in lanes 1 and 3.
constexpr LaneMasks kLaneMasks = [] {
  LaneMasks t{};
  for (u32 d = 0; d < 16; ++d)
    for (u32 f = 0; f < 4; ++f) t.m[d][f] = (d & (8u >> f)) ? 0xFFFFFFFFu : 0u;
  return t;
}();

// dst, a register or a data quadword, is 16-byte aligned.
inline void store_masked4(u32* dst, __m128i v, u32 mask) {
  // Reads the old quadword, takes the masked lanes from v and the others from memory, and stores
  // all four back. A mask of 0 rewrites what was there.
  const __m128i m = load4(kLaneMasks.m[mask & 15]);
  const __m128i old = load4(dst);
  _mm_store_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(_mm_andnot_si128(m, old), _mm_and_si128(m, v)));
}
#endif

// The fields of src that the destination mask names into dst.
inline void copy_masked(u32* dst, const u32* src, u32 mask) {
#if VU_INTERP_SSE2
  // src may be a plain local array such as the rotated copy in MR32, hence the unaligned load. It
  // is read whole before the store, so src and dst may be the same register.
  store_masked4(dst, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), mask);
#else
  for (u32 f = 0; f < 4; ++f)
    if (mask & (8u >> f)) dst[f] = src[f];
#endif
}

// The lower ops the interpreter's loop also runs without exec_lower.
inline void lqi(VuExecContext& c, u32 lower) {
  VuRegs& r = *c.regs;
  const u32 ft = vu_ft(lower), is = vu_is(lower);
  // The load uses the address before the increment. With VF0 as the target the load is dropped but
  // the increment below still happens.
  if (ft) copy_masked(r.vf[ft], qword(c, r.vi[is]), vu_dest(lower));
  // The pointer wraps at 16 bits, 0xFFFF to 0; VI0 as a base stays 0.
  if (is) r.vi[is] = static_cast<u16>(r.vi[is] + 1);
}
inline void sqi(VuExecContext& c, u32 lower) {
  VuRegs& r = *c.regs;
  const u32 fs = vu_fs(lower), it = vu_it(lower);
  // Stores at the old pointer value, then increments, the mirror of lqi.
  copy_masked(qword(c, r.vi[it]), r.vf[fs], vu_dest(lower));
  if (it) r.vi[it] = static_cast<u16>(r.vi[it] + 1);
}
// The sum is cut to 16 bits: 0xFFFF + 2 gives 1. A VI0 target is dropped, which keeps VI0 at zero.
inline void iaddiu(VuRegs& r, u32 lower) {
  const u32 it = vu_it(lower);
  if (it) r.vi[it] = static_cast<u16>(r.vi[vu_is(lower)] + vu_imm15(lower));
}
inline void isubiu(VuRegs& r, u32 lower) {
  const u32 it = vu_it(lower);
  if (it) r.vi[it] = static_cast<u16>(r.vi[vu_is(lower)] - vu_imm15(lower));
}

// Loads the low 16 bits of one field only: the first one named in x, y, z, w order. Mask 6 (y and
// z) reads y.
void ilw(VuExecContext& c, u32 it, u32 mask, u32 addr) {
  if (it == 0 || mask == 0) return;
  const u32* q = qword(c, addr);
  for (u32 f = 0; f < 4; ++f)
    if (mask & (8u >> f)) {
      c.regs->vi[it] = static_cast<u16>(q[f]);
      return;
    }
}

// Stores to every named field, unlike ilw, and clears the upper 16 bits of each. VI0 is a valid
// source and stores zero.
void isw(VuExecContext& c, u32 it, u32 mask, u32 addr) {
  u32* q = qword(c, addr);
  for (u32 f = 0; f < 4; ++f)
    if (mask & (8u >> f)) q[f] = c.regs->vi[it];
}

// The division unit: DIV, SQRT, RSQRT into a pending Q.
void divide(VuExecContext& c, u32 index, u32 lower, u32 pc) {
  VuRegs& r = *c.regs;
  VuTiming& t = *c.timing;
  // There is room for one pending quotient, so an earlier one is made visible before the new one
  // takes its place.
  if (t.q_pending) {
    r.q = t.q_value;
    t.q_pending = 0;
  }
  using fpu_detail::flush;
  const u32 a = flush(r.vf[vu_fs(lower)][vu_fsf(lower)]);
  const u32 b = flush(r.vf[vu_ft(lower)][vu_ftf(lower)]);
  u32 q;
  // The latency of DIV and SQRT; RSQRT replaces it with 13 below.
  u32 latency = 7;
  if (index == kVuDiv) {
    if ((b & kMag) == 0) {
      // The largest magnitude with the sign of the quotient: -1.0 / +0 gives 0xFFFFFFFF. Of the
      // two status bits in 0x30, only 0x20 is left set.
      q = ((a ^ b) & kSign) | kMag;
      r.status = (r.status & ~0x30u) | 0x20u;
    } else {
      r.status &= ~0x30u;
      // A zero dividend yields a signed zero without dividing. Otherwise the quotient is formed in
      // double and narrowed once.
      q = (a & kMag) == 0 ? (a ^ b) & kSign
                          : fpu_narrow_double(vu0_detail::to_double(a) / vu0_detail::to_double(b));
    }
  } else if (index == kVuSqrt) {
    q = fpu_sqrt(b);
  } else {
    latency = 13;
    if ((b & kMag) == 0) {
      // The divisor is a square root, so only the dividend decides the sign here.
      q = (a & kSign) | kMag;
      r.status = (r.status & ~0x30u) | 0x20u;
    } else {
      r.status &= ~0x30u;
      // The root is taken of the magnitude of b, so a negative b gives no NaN: a = 1.0 with b =
      // -4.0 yields 0.5.
      q = (a & kMag) == 0 ? a
                          : fpu_narrow_double(vu0_detail::to_double(a) /
                                              std::sqrt(vu0_detail::to_double(b & kMag)));
    }
  }
  t.q_value = q;
  // The result does not go to r.q yet. It becomes visible through vu_commit_q, WAITQ, the next
  // division or the end of the run. The ready time is on the clock without stalls, the same scale
  // vu_commit_q compares against.
  t.q_ready = t.clock + vu_cached_div_window(c.unit, c.micro, c.micro_mask, pc, latency);
  t.q_pending = 1;
}

// The elementary-function unit: single precision on normalised inputs.
void efu(VuExecContext& c, u32 index, u32 lower) {
  VuRegs& r = *c.regs;
  const u32(&v)[4] = r.vf[vu_fs(lower)];
  // Normalising first keeps infinities, NaNs and denormals out of the host arithmetic below.
  const float x = as_f(vu_norm(v[0])), y = as_f(vu_norm(v[1])), z = as_f(vu_norm(v[2])), w = as_f(vu_norm(v[3]));
  const float s = as_f(vu_norm(v[vu_fsf(lower)]));
  // The order of the additions matters, since each one rounds: y and x squared first, then z
  // squared. Regrouping could change the last bit of P.
  const float sq = (y * y + x * x) + z * z;
  // A zero divisor gives a fixed large value in place of the infinity that host division would
  // return.
  auto recip = [](float d, float n) { return d == 0.0f ? kEfuHuge : as_u(n / d); };
  // Starting from the present P means that WAITP and indexes without a case leave it unchanged.
  u32 p = r.p;
  switch (index) {
    case kVuEsadd: p = as_u(sq); break;
    case kVuErsadd: p = recip(sq, 1.0f); break;
    case kVuEleng: p = as_u(std::sqrt(sq)); break;
    case kVuErleng: p = recip(std::sqrt(sq), 1.0f); break;
    case kVuEatanxy: p = as_u(vu_efu::atan2(y, x)); break;
    case kVuEatanxz: p = as_u(vu_efu::atan2(z, x)); break;
    case kVuEsum: p = as_u(((x + y) + z) + w); break;
    // The magnitude is taken before the root, so a negative input gives a number and not a NaN.
    case kVuEsqrt: p = as_u(std::sqrt(std::fabs(s))); break;
    case kVuErsqrt: p = recip(std::sqrt(std::fabs(s)), 1.0f); break;
    case kVuErcpr: p = recip(s, 1.0f); break;
    case kVuWaitp: break;
    case kVuEsin: p = as_u(vu_efu::sin(s)); break;
    case kVuEatan: p = as_u(vu_efu::atan(s)); break;
    case kVuEexp: p = as_u(vu_efu::exp(-s)); break;
    default: break;
  }
  // P is written at once, with no pending stage like that of Q, so a following MFP reads it
  // directly.
  r.p = p;
}

// Every case that targets VF or VI tests the register number first, so VF0 and VI0 are never
// written. vu_interpret relies on this when it checks their constants just once per run. A new
// case must keep the test.
void exec_special(VuExecContext& c, u32 lower, u32 pc) {
  VuRegs& r = *c.regs;
  const u32 index = vu_special_index(lower);
  const u32 mask = vu_dest(lower);
  const u32 ft = vu_ft(lower), fs = vu_fs(lower);
  const u32 it = vu_it(lower), is = vu_is(lower);
  switch (index) {
    case kVuMove:
      if (ft) copy_masked(r.vf[ft], r.vf[fs], mask);
      return;
    case kVuMr32: {
      // x takes y, y takes z, z takes w and w takes x. The rotated copy is made first, so ft and
      // fs may be the same register.
      const u32 rot[4] = {r.vf[fs][1], r.vf[fs][2], r.vf[fs][3], r.vf[fs][0]};
      if (ft) copy_masked(r.vf[ft], rot, mask);
      return;
    }
    case kVuLqi:
      lqi(c, lower);
      return;
    case kVuSqi:
      sqi(c, lower);
      return;
    case kVuLqd:
      // Decrements before the access, where LQI increments after it: a base of 5 reads quadword 4.
      // A base of 0 becomes 0xFFFF, which qword wraps to the last quadword.
      if (is) r.vi[is] = static_cast<u16>(r.vi[is] - 1);
      if (ft) copy_masked(r.vf[ft], qword(c, r.vi[is]), mask);
      return;
    case kVuSqd:
      // The pre-decrement form of SQI; VI0 as a base is left alone and addresses quadword 0.
      if (it) r.vi[it] = static_cast<u16>(r.vi[it] - 1);
      copy_masked(qword(c, r.vi[it]), r.vf[fs], mask);
      return;
    case kVuDiv:
    case kVuSqrt:
    case kVuRsqrt:
      divide(c, index, lower, pc);
      return;
    case kVuWaitq:
      // Takes the pending quotient whatever its ready time says.
      if (c.timing->q_pending) {
        r.q = c.timing->q_value;
        c.timing->q_pending = 0;
      }
      return;
    case kVuMtir:
      // Moves the low 16 bits of the raw field; no float conversion takes place.
      if (it) r.vi[it] = static_cast<u16>(r.vf[fs][vu_fsf(lower)]);
      return;
    case kVuMfir:
      if (ft) {
        // Sign-extended and stored as an integer, not a float: 0xFFFF fills the named fields with
        // 0xFFFFFFFF.
        const u32 s = static_cast<u32>(static_cast<i32>(static_cast<i16>(r.vi[is])));
        const u32 vals[4] = {s, s, s, s};
        copy_masked(r.vf[ft], vals, mask);
      }
      return;
    case kVuIlwr:
      ilw(c, it, mask, r.vi[is]);
      return;
    case kVuIswr:
      isw(c, it, mask, r.vi[is]);
      return;
    case kVuRnext: {
      const u32 old = r.r;
      // A 23-bit shift register: everything moves up one bit and the new bit 0 is old bit 4 xor
      // old bit 22. From 0x10 it goes to 0x20 | 1 = 0x21. Zero stays zero. R advances even when
      // the target is VF0.
      r.r = ((old & 0x3FFFFFu) << 1) | (((old >> 4) ^ (old >> 22)) & 1u);
      if (ft) {
        // r.r is below 1 << 23 here, so the sum only fills the mantissa of 1.0 and reads as a
        // float from 1.0 up to just under 2.0.
        const u32 v = 0x3F800000u + r.r;
        const u32 vals[4] = {v, v, v, v};
        copy_masked(r.vf[ft], vals, mask);
      }
      return;
    }
    case kVuRget:
      if (ft) {
        const u32 v = 0x3F800000u | (r.r & 0x7FFFFFu);
        const u32 vals[4] = {v, v, v, v};
        copy_masked(r.vf[ft], vals, mask);
      }
      return;
    case kVuRinit:
      // Only the 23 mantissa bits of the chosen field are kept, the width RNEXT and RGET work
      // with.
      r.r = r.vf[fs][vu_fsf(lower)] & 0x7FFFFFu;
      return;
    case kVuRxor:
      r.r = (r.vf[fs][vu_fsf(lower)] ^ r.r) & 0x7FFFFFu;
      return;
    case kVuMfp:
      if (ft) {
        const u32 vals[4] = {r.p, r.p, r.p, r.p};
        copy_masked(r.vf[ft], vals, mask);
      }
      return;
    case kVuXtop:
      // vu_top_itop holds the XTOP values of units 0 and 1 first, then their XITOP values, hence
      // the 2 added in the next case.
      if (it) r.vi[it] = static_cast<u16>(vu_top_itop[c.unit & 1]);
      return;
    case kVuXitop:
      if (it) r.vi[it] = static_cast<u16>(vu_top_itop[2 + (c.unit & 1)]);
      return;
    case kVuXgkick:
      vu_send_gif_packet(c.data, c.data_qwords, r.vi[is]);
      return;
    default:
      // The elementary-function indexes form one range with a gap at 0x77, which is reported as
      // unknown like any other stray index.
      if (index >= 0x70 && index <= 0x7E && index != 0x77) {
        efu(c, index, lower);
        return;
      }
      report_unknown("[vu] lower special 0x%X (0x%08X) at 0x%04X\n", index, lower, pc);
      return;
  }
}

void exec_arith(VuExecContext& c, u32 lower, u32 pc) {
  VuRegs& r = *c.regs;
  const u32 fn = lower & 63u;
  // Function codes 0x3C to 0x3F do not name an operation themselves; they lead to the special
  // table with its own index.
  if (fn >= 0x3C) {
    exec_special(c, lower, pc);
    return;
  }
  const u32 it = vu_it(lower), is = vu_is(lower), id = vu_id(lower);
  switch (fn) {
    case kVuIadd:
      if (id) r.vi[id] = static_cast<u16>(r.vi[is] + r.vi[it]);
      return;
    case kVuIsub:
      if (id) r.vi[id] = static_cast<u16>(r.vi[is] - r.vi[it]);
      return;
    case kVuIaddi:
      if (it) r.vi[it] = static_cast<u16>(r.vi[is] + vu_imm5(lower));
      return;
    case kVuIand:
      if (id) r.vi[id] = static_cast<u16>(r.vi[is] & r.vi[it]);
      return;
    case kVuIor:
      if (id) r.vi[id] = static_cast<u16>(r.vi[is] | r.vi[it]);
      return;
    default:
      report_unknown("[vu] lower op 0x%08X at 0x%04X\n", lower, pc);
      return;
  }
}

#if VU_INTERP_SSE2
// Four lanes of the float rules at once; the lanes outside the mask are
// computed too and dropped at write-back. MINPS returns its second operand
// when the first is a NaN, so the clamp takes exponent 255 (infinity and NaN)
// to the largest magnitude; exponent 0 leaves only the sign.
inline __m128i norm4(__m128i v) {
  const __m128i sign_bit = _mm_set1_epi32(static_cast<int>(kSign));
  const __m128i sign = _mm_and_si128(v, sign_bit);
  const __m128 mag = _mm_castsi128_ps(_mm_andnot_si128(sign_bit, v));
  const __m128i clamped = _mm_castps_si128(_mm_min_ps(mag, _mm_castsi128_ps(_mm_set1_epi32(0x7F7FFFFF))));
  // The sign has been stripped, so a signed integer compare orders the magnitudes correctly.
  // 0x007FFFFF is the largest pattern with exponent 0: 0x00800000 passes, anything up to the limit
  // becomes zero and keeps just its sign.
  const __m128i normal = _mm_cmpgt_epi32(clamped, _mm_set1_epi32(0x007FFFFF));
  return _mm_or_si128(_mm_and_si128(normal, clamped), sign);
}
inline __m128i add4(__m128i a, __m128i b) {
  // The result is normalised as well as the inputs: adding two values of 0x7F7FFFFF overflows to
  // infinity, which comes back as 0x7F7FFFFF.
  return norm4(_mm_castps_si128(_mm_add_ps(_mm_castsi128_ps(norm4(a)), _mm_castsi128_ps(norm4(b)))));
}
// b already normalised (a product, sign flipped or not): norm4 leaves it
// as it is, so it is not applied again.
inline __m128i add4_normal(__m128i a, __m128i b) {
  return norm4(_mm_castps_si128(_mm_add_ps(_mm_castsi128_ps(norm4(a)), _mm_castsi128_ps(b))));
}
inline __m128i mul4(__m128i a, __m128i b) {
  return norm4(_mm_castps_si128(_mm_mul_ps(_mm_castsi128_ps(norm4(a)), _mm_castsi128_ps(norm4(b)))));
}
#endif

// The table interpreter's upper half: the FMAC classes four lanes wide.
#if VU_INTERP_SSE2
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline __m128i fmac4(u32 cls, u32 operand_kind, const VuPredecoded& d, const VuRegs& r) {
  const __m128i a = load4(r.vf[d.fs]);
  __m128i b;
  switch (operand_kind) {
    case kVuOpVector: b = load4(r.vf[d.ft]); break;
    case kVuOpBroadcast: b = _mm_set1_epi32(static_cast<int>(r.vf[d.ft][d.bc])); break;
    case kVuOpQ: b = _mm_set1_epi32(static_cast<int>(r.q)); break;
    default: b = _mm_set1_epi32(static_cast<int>(r.i)); break;
  }
  // Subtraction is done by flipping the sign of an operand, for SUB on b and for MSUB on the
  // finished product. MADD and MSUB round the product before the accumulator is added, so this is
  // not a fused operation.
  const __m128i sign = _mm_set1_epi32(static_cast<int>(kSign));
  switch (cls) {
    case kVuUpAdd: return add4(a, b);
    case kVuUpSub: return add4(a, _mm_xor_si128(b, sign));
    case kVuUpMul: return mul4(a, b);
    case kVuUpMadd: return add4_normal(load4(r.acc), mul4(a, b));
    default: return add4_normal(load4(r.acc), _mm_xor_si128(mul4(a, b), sign));
  }
}
#endif

#if !VU_INTERP_SSE2
// Without SSE2 every upper class goes through the scalar rules.
inline void table_upper(const VuPredecoded& d, const VuRegs& r, u32 (&out)[4], u32& clip) {
  vu_compute_upper<VuTableArith>(d, r, out, clip);
}
#endif

// Stops at the first flag reader, so only memory without one is scanned to the end. unit must
// already be 0 or 1. Clearing the dirty flag here means each change is scanned for once.
void rescan(u32 unit) {
  const u8* micro = unit ? vu1_micro : vu0_micro;
  const u32 size = unit ? kVu1MemSize : kVu0MemSize;
  u8 found = 0;
  for (u32 a = 0; a < size && !found; a += 8)
    found = vu_is_flag_reader(vu_fetch_word(micro, a), vu_fetch_word(micro, a + 4));
  vu_has_flag_readers[unit] = found;
  vu_code_dirty.dirty[unit] = 0;
}

}  // namespace

void vu_rescan_flag_readers(u32 unit) {
  // Any non-zero unit counts as VU1, which keeps the array indexes in range.
  unit = unit ? 1 : 0;
  if (vu_code_dirty.dirty[unit]) rescan(unit);
}

void vu_timing_init(VuTiming& t, const VuRegs& regs) {
  // Starting at 16 puts the seeded entries, dated 0, past the four-clock delay from the first pair
  // on. It also leaves room for the entries that are dated four clocks back, which would otherwise
  // wrap below zero.
  t.clock = 16;
  t.stalls = 0;
  for (VuMacEntry& e : t.mac_hist) e = {0, regs.mac, regs.status};
  for (VuClipEntry& e : t.clip_hist) e = {0, regs.clip};
  t.mac_index = 0;
  t.clip_index = 0;
  t.q_value = 0;
  t.q_ready = 0;
  t.q_pending = 0;
}

// A ring of eight: the index counts on freely and its low three bits pick the slot, so the ninth
// push overwrites the first. Push in program order, as the readers take the order of the slots for
// the order of age.
void vu_push_mac(VuTiming& t, u32 time, u32 mac, u32 status) {
  t.mac_hist[t.mac_index & 7] = {time, mac, status};
  ++t.mac_index;
}

void vu_push_clip(VuTiming& t, u32 time, u32 clip) {
  t.clip_hist[t.clip_index & 7] = {time, clip};
  ++t.clip_index;
}

// Slot index - 1 is the newest, index the oldest.
const VuMacEntry& vu_read_mac(const VuTiming& t, u32 now) {
  // Walks from newest to oldest. With entries at 20 and 22 and now = 25, the one at 22 is not due
  // until 26, so the one at 20 is returned.
  for (u32 k = 1; k <= 8; ++k) {
    const VuMacEntry& e = t.mac_hist[(t.mac_index - k) & 7];
    if (e.time + 4 <= now) return e;
  }
  return t.mac_hist[t.mac_index & 7];
}

const VuClipEntry& vu_read_clip(const VuTiming& t, u32 now) {
  // Same search as for MAC, but clip entries are dated with clock plus stalls, so now has to
  // include the stalls too.
  for (u32 k = 1; k <= 8; ++k) {
    const VuClipEntry& e = t.clip_hist[(t.clip_index - k) & 7];
    if (e.time + 4 <= now) return e;
  }
  return t.clip_hist[t.clip_index & 7];
}

void vu_update_mac_status(VuRegs& regs, const u32 (&res)[4], u32 mask) { vu0_update_flags(regs, res, mask); }

void vu_commit_q(const u8* micro, u32 micro_mask, VuTiming& t, VuRegs& regs, u32 pc, u32 upper) {
  if (!t.q_pending || !vu_upper_reads_q(upper)) return;
  // The unit is told from the size of micro memory: mask 0xFFF is VU0.
  const u32 unit = micro_mask == 0xFFFu ? 0u : 1u;
  const u32 verdict = vu_cached_q_verdict(unit, micro, micro_mask, pc);
  // A verdict of 1 commits regardless of the clock and 0 lets the clock decide. With any other
  // verdict the instruction reads the old Q and the new one stays pending.
  if (verdict == 1 || (verdict == 0 && t.clock >= t.q_ready)) {
    regs.q = t.q_value;
    t.q_pending = 0;
  }
}

namespace {

// In line in the interpreter's loop, where `next` and `taken` then live in
// registers instead of memory.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void exec_lower(VuExecContext& c, u32 lower, u32 pc, u32* next, bool* taken) {
  VuRegs& r = *c.regs;
  VuTiming& t = *c.timing;
  const u32 op = vu_lower_op(lower);
  const u32 mask = vu_dest(lower);
  const u32 ft = vu_ft(lower), fs = vu_fs(lower);
  const u32 it = vu_it(lower), is = vu_is(lower);
  const i32 imm11 = vu_imm11(lower);
  // Conditional branches compare through this pointer, so they can see VI as it was before the
  // previous pair's lower word. Everything else reads r.vi directly.
  const u16* vi_cond = c.prev_vi ? c.prev_vi : r.vi;
  // Only records the target. The jump itself is made by the caller, after the pair that follows
  // the branch has run.
  auto branch = [&](bool cond) {
    if (!cond) return;
    *next = vu_branch_target(pc, lower, c.micro_mask);
    *taken = true;
  };
  switch (op) {
    case kVuLq:
      // The signed offset is added modulo 2^32 and then wrapped by qword: base 2 with offset -3
      // reaches the last quadword.
      if (ft) copy_masked(r.vf[ft], qword(c, r.vi[is] + static_cast<u32>(imm11)), mask);
      return;
    case kVuSq:
      copy_masked(qword(c, r.vi[it] + static_cast<u32>(imm11)), r.vf[fs], mask);
      return;
    case kVuIlw:
      ilw(c, it, mask, r.vi[is] + static_cast<u32>(imm11));
      return;
    case kVuIsw:
      isw(c, it, mask, r.vi[is] + static_cast<u32>(imm11));
      return;
    case kVuIaddiu:
      iaddiu(r, lower);
      return;
    case kVuIsubiu:
      isubiu(r, lower);
      return;
    case kVuFceq:
      // The clip tests put 0 or 1 in VI1 whatever the instruction's fields say.
      r.vi[1] = ((vu_read_clip(t, t.clock + t.stalls).clip ^ lower) & 0xFFFFFFu) == 0;
      return;
    case kVuFcset:
      r.clip = vu_imm24(lower);
      // Dated four clocks back so that a reader in the next pair already finds it due.
      vu_push_clip(t, t.clock + t.stalls - 4, r.clip);
      return;
    case kVuFcand:
      r.vi[1] = (vu_read_clip(t, t.clock + t.stalls).clip & lower & 0xFFFFFFu) != 0;
      return;
    case kVuFcor:
      // True when each of the 24 bits is set in the clip word or in the immediate.
      r.vi[1] = ((vu_read_clip(t, t.clock + t.stalls).clip | lower) & 0xFFFFFFu) == 0xFFFFFFu;
      return;
    case kVuFseq:
      // MAC and status entries are dated by the clock alone, so stalls are left out here, unlike
      // in the clip reads.
      if (it) r.vi[it] = (vu_read_mac(t, t.clock).status & 0xFFFu) == vu_imm12(lower);
      return;
    case kVuFsset:
      // Held back in the context, because the status bits may only be replaced after the upper
      // half of this pair has updated the flags. The masked value is never negative, so -1 can
      // mean none.
      c.fsset = static_cast<i32>(vu_imm12(lower) & 0xFC0u);
      return;
    case kVuFsand:
      if (it) r.vi[it] = static_cast<u16>(vu_imm12(lower) & vu_read_mac(t, t.clock).status);
      return;
    case kVuFsor:
      if (it) r.vi[it] = static_cast<u16>(vu_imm12(lower) | (vu_read_mac(t, t.clock).status & 0xFFFu));
      return;
    case kVuFmeq:
      if (it) r.vi[it] = r.vi[is] == (vu_read_mac(t, t.clock).mac & 0xFFFFu);
      return;
    case kVuFmand:
      if (it) r.vi[it] = static_cast<u16>(r.vi[is] & vu_read_mac(t, t.clock).mac);
      return;
    case kVuFmor:
      if (it) r.vi[it] = static_cast<u16>(r.vi[is] | vu_read_mac(t, t.clock).mac);
      return;
    case kVuFcget:
      if (it) r.vi[it] = static_cast<u16>(vu_read_clip(t, t.clock + t.stalls).clip & 0xFFFu);
      return;
    case kVuB:
      branch(true);
      return;
    case kVuBal:
      // The link is the pair after the delay slot, counted in pairs: from pc 0x40 it is 0x50 / 8 =
      // 10. JR multiplies by 8 to get back to bytes.
      if (it) r.vi[it] = static_cast<u16>((pc + 16) / 8);
      branch(true);
      return;
    case kVuJr:
      *next = (static_cast<u32>(r.vi[is]) * 8u) & c.micro_mask;
      *taken = true;
      return;
    case kVuJalr: {
      // The target is read before the link is written, since both may name the same register.
      const u32 target = (static_cast<u32>(r.vi[is]) * 8u) & c.micro_mask;
      if (it) r.vi[it] = static_cast<u16>((pc + 16) / 8);
      *next = target;
      *taken = true;
      return;
    }
    case kVuIbeq:
      branch(vi_cond[it] == vi_cond[is]);
      return;
    case kVuIbne:
      branch(vi_cond[it] != vi_cond[is]);
      return;
    case kVuIbltz:
      // VI is unsigned in storage but these tests are signed: 0xFFFF counts as -1 and is below
      // zero.
      branch(static_cast<i16>(vi_cond[is]) < 0);
      return;
    case kVuIbgtz:
      branch(static_cast<i16>(vi_cond[is]) > 0);
      return;
    case kVuIblez:
      branch(static_cast<i16>(vi_cond[is]) <= 0);
      return;
    case kVuIbgez:
      branch(static_cast<i16>(vi_cond[is]) >= 0);
      return;
    case kVuLowerArith:
      exec_arith(c, lower, pc);
      return;
    default:
      report_unknown("[vu] lower 0x%08X at 0x%04X\n", lower, pc);
      return;
  }
}

}  // namespace

// next and taken are written only when a branch is taken, so the caller has to clear taken
// beforehand. A value left in c.fsset is also the caller's to apply.
void vu_exec_lower(VuExecContext& c, u32 lower, u32 pc, u32* next, bool* taken) {
  exec_lower(c, lower, pc, next, taken);
}

namespace {

// What the loop does with a pair's lower word, decoded with the pair.
enum LowerKind : u8 {
  kLowNop,     // MOVE with no fields: the usual lower NOP
  kLowIbit,    // the word is the I value
  kLowLqi,
  kLowSqi,
  kLowIaddiu,
  kLowIsubiu,
  kLowIbne,
  kLowIbeq,
  kLowOther,  // through exec_lower
};

// What the loop does with the upper word.
enum UpperKind : u8 {
  kHighNone,   // no result
  kHighOther,  // through vu_compute_upper
  // ADD, SUB, MUL, MADD, MSUB four lanes wide: kHighFmac + (class - ADD) * 4
  // + operand kind.
  kHighFmac,
};

// One entry per pair of micro memory, indexed by pc >> 3. It keeps whatever the loop would
// otherwise work out again each time the pair runs.
struct DecodedPair {
  VuPredecoded d;
  u8 lower_kind;
  u8 upper_kind;
  u8 next_reads_live_vi;  // I bit, or a lower after which VI is read live
  u8 writes_back;    // the upper result goes to ACC or VF1-31
  // Ends the program after one more pair, not after this one.
  u8 e_bit;
  u8 clip;
  u8 reserved[2];
  u32 stall_stamp;  // generation the stall below is good for
  u32 stall;
};

// Every entry holds the decoding of the words it keeps (all start as the
// zero pair), so one 64-bit compare with micro memory checks it.
// Each unit's table is only touched by that unit's runs.
DecodedPair decoded[2][kVuCacheSlots];
u8 decoded_ready[2] = {0, 0};

DecodedPair decode_pair(u32 lower, u32 upper);

void init_decoded(u32 unit) {
  // Zero-filled entries would match a zero pair in memory without ever having been decoded, so the
  // table is filled with a true decoding of that pair. The stamp one below the present generation
  // forces the stall to be fetched on first use.
  DecodedPair zero = decode_pair(0, 0);
  zero.stall_stamp = vu_code_dirty.generation[unit] - 1;  // not yet taken
  for (DecodedPair& p : decoded[unit]) p = zero;
  decoded_ready[unit] = 1;
}

// The lower and upper words side by side, as in micro memory.
static_assert(offsetof(VuPredecoded, upper) == offsetof(VuPredecoded, lower) + 4);
inline u64 pair_key(const DecodedPair& p) {
  u64 k;
  std::memcpy(&k, &p.d.lower, 8);
  return k;
}

DecodedPair decode_pair(u32 lower, u32 upper) {
  DecodedPair p{};
  p.d = vu_predecode(lower, upper);
  // Packs class and operand kind into one case number for the loop's switch. kHighFmac is 2, so a
  // class three past ADD with operand kind 1 becomes 2 + 12 + 1 = 15.
  const u32 cls = p.d.op_class;
  if (cls == kVuUpNone)
    p.upper_kind = kHighNone;
  else if (cls >= kVuUpAdd && cls <= kVuUpMsub)
    p.upper_kind = static_cast<u8>(kHighFmac + (cls - kVuUpAdd) * 4 + p.d.operand_kind);
  else
    p.upper_kind = kHighOther;
  // Destination 0 is VF0. Ruling it out here drops such results without a test in the loop, while
  // their flags are still computed.
  p.writes_back = p.d.dest < kVuDestNone && p.d.dest != 0;
  p.e_bit = vu_e_bit(upper);
  p.clip = cls == kVuUpClip;
  if (vu_i_bit(upper)) {
    p.lower_kind = kLowIbit;
    p.next_reads_live_vi = 1;
    return p;
  }
  p.next_reads_live_vi = vu_lower_keeps_live_vi(lower);
  // The mask skips bits 11 to 20, the two register fields, so such a MOVE counts as a NOP
  // whichever registers it names.
  if ((lower & 0xFFE007FFu) == 0x8000033Cu) {
    p.lower_kind = kLowNop;
    return p;
  }
  switch (vu_lower_special(lower)) {
    case kVuLqi: p.lower_kind = kLowLqi; return p;
    case kVuSqi: p.lower_kind = kLowSqi; return p;
    default: break;
  }
  switch (vu_lower_op(lower)) {
    case kVuIaddiu: p.lower_kind = kLowIaddiu; break;
    case kVuIsubiu: p.lower_kind = kLowIsubiu; break;
    case kVuIbne: p.lower_kind = kLowIbne; break;
    case kVuIbeq: p.lower_kind = kLowIbeq; break;
    default: p.lower_kind = kLowOther; break;
  }
  return p;
}

#if VU_INTERP_SSE2
// vu0_update_flags on four lanes at once: lanes reversed so that the move
// masks put x on bit 3, as in the MAC groups and the destination mask.
inline void update_flags4(VuRegs& r, __m128i res, u32 mask) {
  const __m128i v = _mm_shuffle_epi32(res, 0x1B);
  const __m128i mag = _mm_set1_epi32(static_cast<int>(kMag));
  // An exponent of 0 is enough to count as zero.
  const u32 zero = static_cast<u32>(_mm_movemask_ps(
      _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(v, _mm_set1_epi32(0x7F800000)), _mm_setzero_si128()))));
  const u32 sign = static_cast<u32>(_mm_movemask_ps(_mm_castsi128_ps(v)));
  const u32 over =
      static_cast<u32>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(v, mag), mag))));
  const u32 z = zero & mask, s = sign & mask, o = over & mask;
  // Three groups of four bits, each with x highest. For x = -1.0 and y = 0 with mask 12, z is 4
  // and s is 8, so mac is 0x84. Lanes outside the mask leave their bits at 0.
  r.mac = z | (s << 4) | (o << 12);
  const u32 nw = (z ? 1u : 0u) | (s ? 2u : 0u) | (o ? 8u : 0u);
  // The low four bits are replaced on each update, while their copies six bits up are only ever
  // added to. In the example above nw is 3, which puts 0xC3 into status.
  r.status = (r.status & 0xFF0u) | nw | (nw << 6);
}
#endif

// Compares bit patterns, so a VF0 field of -0.0 counts as wrong. 0x3F800000 is 1.0.
bool zero_registers_hold(const VuRegs& r) {
  return r.vf[0][0] == 0 && r.vf[0][1] == 0 && r.vf[0][2] == 0 && r.vf[0][3] == 0x3F800000u && r.vi[0] == 0;
}

}  // namespace

void vu_interpret(u32 unit, u32 entry, VuJumpObserver on_jump) {
  unit = unit ? 1u : 0u;
  VuRegs& r = vu_regs(unit);
  u8* const micro = unit ? vu1_micro : vu0_micro;
  u8* const data = unit ? vu1_data : vu0_data;
  const u32 mask = unit ? kVu1MemSize - 1 : kVu0MemSize - 1;
  const u32 qwords = (unit ? kVu1MemSize : kVu0MemSize) / 16;
  DecodedPair* const table = decoded[unit];
  if (!decoded_ready[unit]) init_decoded(unit);
  // Has to come before flag_readers is read below, or the run would start with the answer for old
  // code.
  if (vu_code_dirty.dirty[unit]) rescan(unit);

  VuTiming t;
  vu_timing_init(t, r);
  if (count_enabled()) {
    ++interp_calls;
    if (interp_calls % 20000 == 0)
      std::fprintf(stderr, "[vu1] %llu calls, %llu instructions\n", static_cast<unsigned long long>(interp_calls),
                   static_cast<unsigned long long>(vu_interp_instructions));
  }
  VuExecContext ctx{unit, &r, micro, data, mask, qwords, &t, nullptr, -1};
  // Jumps are reported for VU1 only; a callback passed for VU0 is ignored.
  const VuJumpObserver observer = unit == 1 ? on_jump : nullptr;
  // A local copy for speed, so it must be loaded again whenever the loop rescans.
  u8 flag_readers = vu_has_flag_readers[unit];

  // Entry is wrapped and rounded down to a pair: 0x4005 on VU1 starts at 0.
  u32 pc = entry & mask & ~7u;
  // pc and npc together give the delay slot: a taken branch replaces npc only after the following
  // pair has moved into pc.
  u32 npc = (pc + 8) & mask;
  // Two VI copies used in turn: while a pair writes the copy for its successor, it can still read
  // the one its predecessor made.
  u16 snaps[2][16];
  u32 snap = 0;
  bool use_snap = false;
  bool prev_e = false;
  // No instruction writes VF0 or VI0, so once they hold their constants they
  // keep them; only a run that starts with other values needs the reset.
  bool reset_zero = !zero_registers_hold(r);
  u32 run = 0;
  for (;;) {
    // 1. fetch and predecode
    u64 words;
    std::memcpy(&words, micro + pc, 8);
    const u32 lower = static_cast<u32>(words);
    const u32 upper = static_cast<u32>(words >> 32);
    DecodedPair& p = table[pc >> 3];
    // Comparing the words themselves catches any rewrite of micro memory since the entry was made,
    // without having to clear the table.
    if (pair_key(p) != words) [[unlikely]] {
      p = decode_pair(lower, upper);
      p.stall_stamp = vu_code_dirty.generation[unit] - 1;  // not yet taken
      if (vu_code_dirty.dirty[unit]) {
        rescan(unit);
        flag_readers = vu_has_flag_readers[unit];
      }
    }
    const VuPredecoded& d = p.d;
    // 2-3. clock, stalls, Q
    ++t.clock;
    {
      const u32 generation = vu_code_dirty.generation[unit];
      // The stall is tied to the generation and not to this pair's words, as it is worked out from
      // micro memory as a whole.
      if (p.stall_stamp != generation) [[unlikely]] {
        p.stall = vu_cached_stall(unit, micro, mask, pc);
        p.stall_stamp = generation;
      }
      // Kept apart from the clock because only the clip history counts stalls; MAC, status and Q
      // go by the clock alone.
      t.stalls += p.stall;
    }
    // Has to happen before the upper half runs, which may read r.q in this very pair.
    if (t.q_pending) [[unlikely]] vu_commit_q(micro, mask, t, r, pc, upper);
    // 4. upper into a temporary
    u32 new_clip = 0;
#if VU_INTERP_SSE2
    // The result waits here until the lower word is done, so both halves read the registers as
    // they were before the pair. A lower store of the register the upper half writes saves the old
    // value.
    __m128i res = _mm_setzero_si128();
    switch (p.upper_kind) {
      case kHighNone:
        break;
      case kHighOther: {
        alignas(16) u32 out[4];
        u32 clip = 0;
        vu_compute_upper<VuTableArith>(d, r, out, clip);
        new_clip = clip;
        res = load4(out);
        break;
      }
// One case per class and operand kind. The arguments are constants, so the inlined fmac4 loses
// both its switches and each case is left with plain vector code.
#define VU_FMAC_CASE(cls, kind) \
  case kHighFmac + (cls - kVuUpAdd) * 4 + kind: res = fmac4(cls, kind, d, r); break;
#define VU_FMAC_CLASS(cls)                  \
  VU_FMAC_CASE(cls, kVuOpVector)            \
  VU_FMAC_CASE(cls, kVuOpBroadcast)         \
  VU_FMAC_CASE(cls, kVuOpQ)                 \
  VU_FMAC_CASE(cls, kVuOpI)
      VU_FMAC_CLASS(kVuUpAdd)
      VU_FMAC_CLASS(kVuUpSub)
      VU_FMAC_CLASS(kVuUpMul)
      VU_FMAC_CLASS(kVuUpMadd)
      VU_FMAC_CLASS(kVuUpMsub)
#undef VU_FMAC_CLASS
#undef VU_FMAC_CASE
      default:
#if defined(__GNUC__)
        __builtin_unreachable();
#endif
        break;
    }
#else
    u32 res[4];
    table_upper(d, r, res, new_clip);
#endif
    // 5. lower
    // The copy is only read by a conditional branch in the pair at npc, which
    // is known already; copying every pair would cost a store-forwarding stall.
    const u32 next_lower = vu_fetch_word(micro, npc);
    const bool next_branches =
        (vu_lower_op(next_lower) & 0x78u) == kVuIbeq && !vu_i_bit(vu_fetch_word(micro, npc + 4));
    // Taken before this pair's lower word runs, so the copy lacks whatever VI value that word
    // writes.
    if (next_branches) std::memcpy(snaps[snap], r.vi, sizeof(r.vi));
    bool taken = false;
    u32 target = 0;
    bool late = p.clip;  // clip or FSSET work after the flags
    switch (p.lower_kind) {
      case kLowNop:
        break;
      case kLowIbit:
        r.i = lower;
        break;
      case kLowLqi:
        lqi(ctx, lower);
        break;
      case kLowSqi:
        sqi(ctx, lower);
        break;
      case kLowIaddiu:
        iaddiu(r, lower);
        break;
      case kLowIsubiu:
        isubiu(r, lower);
        break;
      case kLowIbne:
      case kLowIbeq: {
        const u16* vi_cond = use_snap ? snaps[snap ^ 1] : r.vi;
        const bool ne = vi_cond[vu_it(lower)] != vi_cond[vu_is(lower)];
        // One test for both: IBNE is taken when the registers differ, IBEQ when they do not.
        if (ne == (p.lower_kind == kLowIbne)) {
          target = vu_branch_target(pc, lower, mask);
          taken = true;
        }
        break;
      }
      case kLowOther:
        ctx.prev_vi = use_snap ? snaps[snap ^ 1] : nullptr;
        exec_lower(ctx, lower, pc, &target, &taken);
        // JR and JALR always take the kLowOther path, so this is the one place that has to report
        // them.
        if (observer && taken) {
          const u32 op = vu_lower_op(lower);
          if (op == kVuJr || op == kVuJalr) observer(target);
        }
        late |= ctx.fsset >= 0;
        break;
      default:
#if defined(__GNUC__)
        __builtin_unreachable();
#endif
        break;
    }
    // 6. what the next pair's conditional branches read
    use_snap = next_branches && !p.next_reads_live_vi;
    snap ^= 1;
    // 7. upper write-back wins over the lower one
    if (p.writes_back) {
      u32* dst = d.dest == kVuDestAcc ? r.acc : r.vf[d.dest];
#if VU_INTERP_SSE2
      // With all four fields named, the old contents need not be read and merged.
      if (d.mask == 15)
        _mm_store_si128(reinterpret_cast<__m128i*>(dst), res);
      else
        store_masked4(dst, res, d.mask);
#else
      copy_masked(dst, res, d.mask);
#endif
    }
    // 8-10. flags
    if (d.flags & flag_readers) {
#if VU_INTERP_SSE2
      update_flags4(r, res, d.mask);
#else
      vu_update_mac_status(r, res, d.mask);
#endif
      // Dated now, so flag readers find it four clocks later: an entry from clock 20 is seen from
      // 24 on.
      vu_push_mac(t, t.clock, r.mac, r.status);
    }
    if (late) [[unlikely]] {
      if (ctx.fsset >= 0) {
        // Replaces bits 6 to 11, including what this pair's upper half has just added there, and
        // keeps the low six.
        r.status = static_cast<u32>(ctx.fsset) | (r.status & 0x3Fu);
        vu_push_mac(t, t.clock - 4, r.mac, r.status);
        ctx.fsset = -1;
      }
      if (p.clip) {
        // Comes after the lower word, so a CLIP overrides an FCSET in the same pair.
        r.clip = new_clip;
        vu_push_clip(t, t.clock + t.stalls, new_clip);
      }
    }
    // 11.
    if (reset_zero) [[unlikely]] {
      r.vf[0][0] = r.vf[0][1] = r.vf[0][2] = 0;
      r.vf[0][3] = 0x3F800000u;
      r.vi[0] = 0;
      reset_zero = false;
    }
    // 12-13.
    if (prev_e) break;
    // Set for the next pass, so the pair after the one with the E bit still runs before the loop
    // ends.
    prev_e = p.e_bit;
    pc = npc;
    // With a branch at 0x10, pc is now 0x18 and npc the target, so 0x18 runs first.
    npc = taken ? target : (npc + 8) & mask;
    // Stops a program that never reaches an E bit. This way out skips the final Q and tpc updates
    // below.
    if (++run >= kVuInstructionCap) [[unlikely]] {
      vu_interp_instructions += run;
      std::fprintf(stderr, "[vu%u] program at 0x%04X did not end\n", unit, entry);
      return;
    }
  }
  vu_interp_instructions += run;
  // The timing state ends with the run, so a quotient still pending is handed over to the
  // registers now.
  if (t.q_pending) r.q = t.q_value;
  // The address after the last pair: with the E bit at 0x10 and no branch, 0x20.
  r.tpc = npc;
}
