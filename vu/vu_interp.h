#pragma once
// Table-driven VU interpreter and the pieces it shares with the cycle-exact
// one: the lower-instruction executor, the flag histories, Q latency and the
// integer float rules (MAX/MINI keys, FTOI, ITOF, CLIP).
#include <bit>

#include "generated/helpers/fpu.h"
#include "runtime/types.h"
#include "vu/vu_decode.h"
#include "vu/vu_regs.h"

struct VuMacEntry {
  u32 time;
  u32 mac;
  u32 status;
};

struct VuClipEntry {
  u32 time;
  u32 clip;
};

// Timing state of one run.
struct VuTiming {
  u32 clock;
  u32 stalls;
  VuMacEntry mac_hist[8];
  u32 mac_index;
  VuClipEntry clip_hist[8];
  u32 clip_index;
  u32 q_value;
  u32 q_ready;
  u8 q_pending;
};

// Clock 16, every history slot at time 0 with the unit's current flags.
void vu_timing_init(VuTiming& t, const VuRegs& regs);
void vu_push_mac(VuTiming& t, u32 time, u32 mac, u32 status);
void vu_push_clip(VuTiming& t, u32 time, u32 clip);
// Newest entry whose time + 4 is at most now; the oldest when none qualifies.
const VuMacEntry& vu_read_mac(const VuTiming& t, u32 now);
const VuClipEntry& vu_read_clip(const VuTiming& t, u32 now);

struct VuExecContext {
  u32 unit;  // 0 or 1
  VuRegs* regs;
  u8* micro;
  u8* data;
  u32 micro_mask;   // 0xFFF or 0x3FFF
  u32 data_qwords;  // 256 or 1024
  VuTiming* timing;
  const u16* prev_vi;  // VI snapshot for conditional branches, or null
  i32 fsset;           // pending FSSET value, -1 none
};

// Told the target of every taken JR and JALR of a VU1 run (the registry
// looks each one up when it records programs).
using VuJumpObserver = void (*)(u32 target);

// Runs the unit's program from entry until it ends or the instruction cap.
void vu_interpret(u32 unit, u32 entry, VuJumpObserver on_jump = nullptr);
// One lower instruction at byte address pc; a taken branch stores its target
// in *next and sets *taken.
void vu_exec_lower(VuExecContext& ctx, u32 lower, u32 pc, u32* next, bool* taken);
// MAC and status from an upper result (mask x 8, y 4, z 2, w 1).
void vu_update_mac_status(VuRegs& regs, const u32 (&res)[4], u32 mask);
// Makes a pending Q visible before an upper instruction that reads Q.
void vu_commit_q(const u8* micro, u32 micro_mask, VuTiming& t, VuRegs& regs, u32 pc, u32 upper);

// 1 while micro memory of the unit holds a flag-reading lower instruction.
extern u8 vu_has_flag_readers[2];
// Rescans the unit's micro memory when its dirty flag is set; clears it.
void vu_rescan_flag_readers(u32 unit);
// Instructions run by vu_interpret so far (kept for PS2_VU_COUNT).
extern u64 vu_interp_instructions;

inline constexpr u32 kVuInstructionCap = 1000000;

// ---- float rules shared by both interpreters --------------------------------------

// Exponent 0 is a signed zero, exponent 255 the largest magnitude.
inline constexpr u32 vu_norm(u32 v) {
  const u32 e = (v >> 23) & 0xFFu;
  if (e == 0) return v & 0x80000000u;
  if (e == 255) return (v & 0x80000000u) | 0x7F7FFFFFu;
  return v;
}

inline u32 vu_fadd(u32 a, u32 b) {
  return vu_norm(std::bit_cast<u32>(std::bit_cast<float>(vu_norm(a)) + std::bit_cast<float>(vu_norm(b))));
}
inline u32 vu_fsub(u32 a, u32 b) {
  return vu_norm(std::bit_cast<u32>(std::bit_cast<float>(vu_norm(a)) - std::bit_cast<float>(vu_norm(b))));
}
inline u32 vu_fmul(u32 a, u32 b) {
  return vu_norm(std::bit_cast<u32>(std::bit_cast<float>(vu_norm(a)) * std::bit_cast<float>(vu_norm(b))));
}

// Ordered integer of a value for MAX, MINI and CLIP.
inline constexpr i32 vu_order_key(u32 v) {
  if (((v >> 23) & 0xFFu) == 0) return 0;
  const i32 mag = static_cast<i32>(v & 0x7FFFFFFFu);
  return (v & 0x80000000u) ? -mag : mag;
}

inline constexpr u32 vu_max(u32 fs, u32 b) { return vu_order_key(fs) < vu_order_key(b) ? b : fs; }
inline constexpr u32 vu_mini(u32 fs, u32 b) { return vu_order_key(fs) > vu_order_key(b) ? b : fs; }

inline constexpr u32 vu_ftoi(u32 v, u32 shift) {
  const u32 e = (v >> 23) & 0xFFu;
  if (e == 0 || e + shift < 127) return 0;
  if (e + shift >= 158) return (v & 0x80000000u) ? 0x80000000u : 0x7FFFFFFFu;
  const u32 m = (v & 0x7FFFFFu) | 0x800000u;
  const u32 es = e + shift;
  const u32 r = es >= 150 ? (m << (es - 150)) : (m >> (150 - es));
  return (v & 0x80000000u) ? 0u - r : r;
}

// Exact in double; the narrowing truncates.
inline u32 vu_itof(u32 v, u32 shift) {
  return fpu_narrow_double(static_cast<double>(static_cast<i32>(v)) / static_cast<double>(1u << shift));
}

// Judgement bits of CLIP for fs.xyz against |ft.w|.
inline constexpr u32 vu_clip_judge(const u32 (&fs)[4], u32 ftw) {
  const i32 w = vu_order_key(ftw & 0x7FFFFFFFu);
  u32 j = 0;
  for (u32 i = 0; i < 3; ++i) {
    const i32 k = vu_order_key(fs[i]);
    if (k > w) j |= 1u << (2 * i);
    if (k < -w) j |= 2u << (2 * i);
  }
  return j;
}

inline constexpr u32 vu_clip_next(u32 clip, u32 judge) { return ((clip << 6) & 0xFFFFC0u) | judge; }

// ---- upper operations --------------------------------------------------------------

// The classes of the upper tables over an arithmetic model: Arith::add and
// Arith::mul give one rounded (and normalised) result; subtraction is the
// addition of the negated operand, MADD/MSUB round the product first. Only the
// fields of d.mask are computed. CLIP returns the new clip word in clip_out.
template <typename Arith>
inline void vu_compute_upper(const VuPredecoded& d, const VuRegs& r, u32 (&out)[4], u32& clip_out) {
  constexpr u32 kSign = 0x80000000u;
  const u32(&fs)[4] = r.vf[d.fs];
  const u32(&ft)[4] = r.vf[d.ft];
  u32 b[4];
  switch (d.operand_kind) {
    case kVuOpVector: b[0] = ft[0]; b[1] = ft[1]; b[2] = ft[2]; b[3] = ft[3]; break;
    case kVuOpBroadcast: b[0] = b[1] = b[2] = b[3] = ft[d.bc]; break;
    case kVuOpQ: b[0] = b[1] = b[2] = b[3] = r.q; break;
    default: b[0] = b[1] = b[2] = b[3] = r.i; break;
  }
  const u32 m = d.mask;
#define VU_EACH(expr)                              \
  for (u32 f = 0; f < 4; ++f)                      \
    if (m & (8u >> f)) out[f] = (expr)
  switch (d.op_class) {
    case kVuUpAdd: VU_EACH(Arith::add(fs[f], b[f])); break;
    case kVuUpSub: VU_EACH(Arith::add(fs[f], b[f] ^ kSign)); break;
    case kVuUpMul: VU_EACH(Arith::mul(fs[f], b[f])); break;
    case kVuUpMadd: VU_EACH(Arith::add(r.acc[f], Arith::mul(fs[f], b[f]))); break;
    case kVuUpMsub: VU_EACH(Arith::add(r.acc[f], Arith::mul(fs[f], b[f]) ^ kSign)); break;
    case kVuUpMax: VU_EACH(vu_max(fs[f], b[f])); break;
    case kVuUpMini: VU_EACH(vu_mini(fs[f], b[f])); break;
    case kVuUpAbs: VU_EACH(fs[f] & 0x7FFFFFFFu); break;
    case kVuUpFtoi: VU_EACH(vu_ftoi(fs[f], d.shift)); break;
    case kVuUpItof: VU_EACH(vu_itof(fs[f], d.shift)); break;
    case kVuUpOpmula:
      out[0] = Arith::mul(fs[1], ft[2]);
      out[1] = Arith::mul(fs[2], ft[0]);
      out[2] = Arith::mul(fs[0], ft[1]);
      break;
    case kVuUpOpmsub:
      out[0] = Arith::add(r.acc[0], Arith::mul(fs[1], ft[2]) ^ kSign);
      out[1] = Arith::add(r.acc[1], Arith::mul(fs[2], ft[0]) ^ kSign);
      out[2] = Arith::add(r.acc[2], Arith::mul(fs[0], ft[1]) ^ kSign);
      break;
    case kVuUpClip: clip_out = vu_clip_next(r.clip, vu_clip_judge(fs, ft[3])); break;
    default: break;
  }
#undef VU_EACH
}

// Host single precision, round to nearest, normalised operands and results.
struct VuTableArith {
  static u32 add(u32 a, u32 b) { return vu_fadd(a, b); }
  static u32 mul(u32 a, u32 b) { return vu_fmul(a, b); }
};
