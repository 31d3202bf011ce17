#pragma once
// Field decoding of VU instruction pairs, shared by both interpreters and the
// program analyses. A pair is two little-endian words: the lower instruction
// at the even word, the upper at the odd one.
#include <cstring>

#include "runtime/types.h"

// ---- upper word ---------------------------------------------------------------

inline constexpr bool vu_i_bit(u32 upper) { return (upper >> 31) != 0; }
inline constexpr bool vu_e_bit(u32 upper) { return ((upper >> 30) & 1u) != 0; }
// Destination mask, x 8, y 4, z 2, w 1 (bits 24-21 of either word).
inline constexpr u32 vu_dest(u32 w) { return (w >> 21) & 15u; }
inline constexpr u32 vu_ft(u32 w) { return (w >> 16) & 31u; }
inline constexpr u32 vu_fs(u32 w) { return (w >> 11) & 31u; }
inline constexpr u32 vu_fd(u32 w) { return (w >> 6) & 31u; }
// Integer register fields use the low four bits.
inline constexpr u32 vu_it(u32 w) { return (w >> 16) & 15u; }
inline constexpr u32 vu_is(u32 w) { return (w >> 11) & 15u; }
inline constexpr u32 vu_id(u32 w) { return (w >> 6) & 15u; }
inline constexpr u32 vu_upper_op(u32 upper) { return upper & 63u; }
inline constexpr u32 vu_bc(u32 w) { return w & 3u; }
// Index into a special table: bits 10-6 times 4 plus bits 1-0.
inline constexpr u32 vu_special_index(u32 w) { return ((w >> 6) & 31u) * 4u + (w & 3u); }
inline constexpr bool vu_upper_is_special(u32 upper) { return (upper & 63u) >= 0x3Cu; }

// ---- lower word ---------------------------------------------------------------

inline constexpr u32 vu_lower_op(u32 lower) { return lower >> 25; }
// Single-field selectors of DIV, RSQRT, MTIR and the elementary functions:
// 0 x, 1 y, 2 z, 3 w.
inline constexpr u32 vu_fsf(u32 lower) { return (lower >> 21) & 3u; }
inline constexpr u32 vu_ftf(u32 lower) { return (lower >> 23) & 3u; }

inline constexpr i32 vu_imm11(u32 lower) { return static_cast<i32>(lower << 21) >> 21; }
inline constexpr i32 vu_imm5(u32 lower) { return static_cast<i32>(lower << 21) >> 27; }
inline constexpr u32 vu_imm15(u32 lower) { return (lower & 0x7FFu) | (((lower >> 21) & 15u) << 11); }
inline constexpr u32 vu_imm12(u32 lower) { return (lower & 0x7FFu) | (((lower >> 21) & 1u) << 11); }
inline constexpr u32 vu_imm24(u32 lower) { return lower & 0xFFFFFFu; }

// Target of a relative branch at byte address pc.
inline constexpr u32 vu_branch_target(u32 pc, u32 lower, u32 micro_mask) {
  return (pc + 8u + static_cast<u32>(vu_imm11(lower)) * 8u) & micro_mask;
}

// Major lower opcodes (bits 31-25).
enum VuLowerOp : u32 {
  kVuLq = 0x00,
  kVuSq = 0x01,
  kVuIlw = 0x04,
  kVuIsw = 0x05,
  kVuIaddiu = 0x08,
  kVuIsubiu = 0x09,
  kVuFceq = 0x10,
  kVuFcset = 0x11,
  kVuFcand = 0x12,
  kVuFcor = 0x13,
  kVuFseq = 0x14,
  kVuFsset = 0x15,
  kVuFsand = 0x16,
  kVuFsor = 0x17,
  kVuFmeq = 0x18,
  kVuFmand = 0x1A,
  kVuFmor = 0x1B,
  kVuFcget = 0x1C,
  kVuB = 0x20,
  kVuBal = 0x21,
  kVuJr = 0x24,
  kVuJalr = 0x25,
  kVuIbeq = 0x28,
  kVuIbne = 0x29,
  kVuIbltz = 0x2C,
  kVuIbgtz = 0x2D,
  kVuIblez = 0x2E,
  kVuIbgez = 0x2F,
  kVuLowerArith = 0x40,
};

// Arithmetic class (opcode 0x40), bits 5-0.
enum VuLowerArithOp : u32 {
  kVuIadd = 0x30,
  kVuIsub = 0x31,
  kVuIaddi = 0x32,
  kVuIand = 0x34,
  kVuIor = 0x35,
};

// Lower special table indexes (arithmetic class with bits 5-0 at 0x3C-0x3F).
enum VuLowerSpecial : u32 {
  kVuMove = 0x30,
  kVuMr32 = 0x31,
  kVuLqi = 0x34,
  kVuSqi = 0x35,
  kVuLqd = 0x36,
  kVuSqd = 0x37,
  kVuDiv = 0x38,
  kVuSqrt = 0x39,
  kVuRsqrt = 0x3A,
  kVuWaitq = 0x3B,
  kVuMtir = 0x3C,
  kVuMfir = 0x3D,
  kVuIlwr = 0x3E,
  kVuIswr = 0x3F,
  kVuRnext = 0x40,
  kVuRget = 0x41,
  kVuRinit = 0x42,
  kVuRxor = 0x43,
  kVuMfp = 0x64,
  kVuXtop = 0x68,
  kVuXitop = 0x69,
  kVuXgkick = 0x6C,
  kVuEsadd = 0x70,
  kVuErsadd = 0x71,
  kVuEleng = 0x72,
  kVuErleng = 0x73,
  kVuEatanxy = 0x74,
  kVuEatanxz = 0x75,
  kVuEsum = 0x76,
  kVuEsqrt = 0x78,
  kVuErsqrt = 0x79,
  kVuErcpr = 0x7A,
  kVuWaitp = 0x7B,
  kVuEsin = 0x7C,
  kVuEatan = 0x7D,
  kVuEexp = 0x7E,
};

// Special index of a lower word, or -1 when it is not in the special table.
inline constexpr i32 vu_lower_special(u32 lower) {
  if (vu_lower_op(lower) != kVuLowerArith || (lower & 63u) < 0x3Cu) return -1;
  return static_cast<i32>(vu_special_index(lower));
}

inline constexpr bool vu_lower_is_special(u32 lower, u32 index) {
  return vu_lower_special(lower) == static_cast<i32>(index);
}

// FSEQ, FSSET, FSAND, FSOR, FMEQ, FMAND, FMOR: the instructions that need
// MAC and status kept up to date.
inline constexpr bool vu_is_flag_reader(u32 lower, u32 upper) {
  if (vu_i_bit(upper)) return false;
  const u32 op = vu_lower_op(lower);
  return (op >= kVuFseq && op <= kVuFsor) || op == kVuFmeq || op == kVuFmand || op == kVuFmor;
}

// Lower opcodes after which the next conditional branch reads live VI.
inline constexpr bool vu_lower_keeps_live_vi(u32 lower) {
  switch (vu_lower_op(lower)) {
    case kVuFceq: case kVuFcand: case kVuFcor: case kVuFseq: case kVuFsand: case kVuFsor:
    case kVuFmeq: case kVuFmand: case kVuFmor: case kVuFcget: case kVuBal: case kVuJalr:
      return true;
    default:
      return false;
  }
}

// ---- upper operation classes ----------------------------------------------------

enum VuUpperClass : u8 {
  kVuUpNone = 0,
  kVuUpAdd,
  kVuUpSub,
  kVuUpMul,
  kVuUpMadd,
  kVuUpMsub,
  kVuUpMax,
  kVuUpMini,
  kVuUpOpmula,
  kVuUpOpmsub,
  kVuUpAbs,
  kVuUpFtoi,
  kVuUpItof,
  kVuUpClip,
};

// Second operand: vector ft, ft.bc, Q or I.
enum VuOperandKind : u8 { kVuOpVector = 0, kVuOpBroadcast = 1, kVuOpQ = 2, kVuOpI = 3 };

inline constexpr u8 kVuDestAcc = 32;
inline constexpr u8 kVuDestNone = 0xFF;

// One decoded pair. The entry is good only while both stored words equal the
// words in micro memory.
struct VuPredecoded {
  u32 lower;
  u32 upper;
  u8 valid;
  u8 op_class;      // VuUpperClass
  u8 operand_kind;  // VuOperandKind
  u8 dest;          // 0-31 VF, kVuDestAcc, kVuDestNone
  u8 mask;          // x 8, y 4, z 2, w 1
  u8 fs;
  u8 ft;
  u8 bc;
  u8 shift;  // FTOI/ITOF: 0, 4, 12, 15
  u8 flags;  // 1: the operation sets MAC and status
};
static_assert(sizeof(VuPredecoded) == 20);

inline constexpr u8 kVuShift[4] = {0, 4, 12, 15};

// Upper operation of a pair into the class fields of a VuPredecoded.
inline constexpr VuPredecoded vu_predecode(u32 lower, u32 upper) {
  VuPredecoded d{};
  d.lower = lower;
  d.upper = upper;
  d.valid = 1;
  d.mask = static_cast<u8>(vu_dest(upper));
  d.fs = static_cast<u8>(vu_fs(upper));
  d.ft = static_cast<u8>(vu_ft(upper));
  d.bc = static_cast<u8>(vu_bc(upper));
  d.dest = kVuDestNone;
  d.op_class = kVuUpNone;
  const u32 op = vu_upper_op(upper);
  auto set = [&d](VuUpperClass c, VuOperandKind k, u8 dest) {
    d.op_class = c;
    d.operand_kind = k;
    d.dest = dest;
    d.flags = (c >= kVuUpAdd && c <= kVuUpMsub) || c == kVuUpOpmula || c == kVuUpOpmsub;
  };
  if (op < 0x3C) {
    const u8 fd = static_cast<u8>(vu_fd(upper));
    if (op < 0x1C) {
      constexpr VuUpperClass bc_classes[7] = {kVuUpAdd, kVuUpSub, kVuUpMadd, kVuUpMsub,
                                              kVuUpMax, kVuUpMini, kVuUpMul};
      set(bc_classes[op >> 2], kVuOpBroadcast, fd);
      return d;
    }
    switch (op) {
      case 0x1C: set(kVuUpMul, kVuOpQ, fd); break;
      case 0x1D: set(kVuUpMax, kVuOpI, fd); break;
      case 0x1E: set(kVuUpMul, kVuOpI, fd); break;
      case 0x1F: set(kVuUpMini, kVuOpI, fd); break;
      case 0x20: set(kVuUpAdd, kVuOpQ, fd); break;
      case 0x21: set(kVuUpMadd, kVuOpQ, fd); break;
      case 0x22: set(kVuUpAdd, kVuOpI, fd); break;
      case 0x23: set(kVuUpMadd, kVuOpI, fd); break;
      case 0x24: set(kVuUpSub, kVuOpQ, fd); break;
      case 0x25: set(kVuUpMsub, kVuOpQ, fd); break;
      case 0x26: set(kVuUpSub, kVuOpI, fd); break;
      case 0x27: set(kVuUpMsub, kVuOpI, fd); break;
      case 0x28: set(kVuUpAdd, kVuOpVector, fd); break;
      case 0x29: set(kVuUpMadd, kVuOpVector, fd); break;
      case 0x2A: set(kVuUpMul, kVuOpVector, fd); break;
      case 0x2B: set(kVuUpMax, kVuOpVector, fd); break;
      case 0x2C: set(kVuUpSub, kVuOpVector, fd); break;
      case 0x2D: set(kVuUpMsub, kVuOpVector, fd); break;
      case 0x2E:
        set(kVuUpOpmsub, kVuOpVector, fd);
        d.mask = 0xE;
        break;
      case 0x2F: set(kVuUpMini, kVuOpVector, fd); break;
      default: break;
    }
    return d;
  }
  const u32 idx = vu_special_index(upper);
  const u8 ft = d.ft;
  if (idx < 0x10) {
    constexpr VuUpperClass cls[4] = {kVuUpAdd, kVuUpSub, kVuUpMadd, kVuUpMsub};
    set(cls[idx >> 2], kVuOpBroadcast, kVuDestAcc);
    return d;
  }
  if (idx < 0x14) {
    set(kVuUpItof, kVuOpVector, ft);
    d.shift = kVuShift[idx & 3];
    return d;
  }
  if (idx < 0x18) {
    set(kVuUpFtoi, kVuOpVector, ft);
    d.shift = kVuShift[idx & 3];
    return d;
  }
  if (idx < 0x1C) {
    set(kVuUpMul, kVuOpBroadcast, kVuDestAcc);
    return d;
  }
  switch (idx) {
    case 0x1C: set(kVuUpMul, kVuOpQ, kVuDestAcc); break;
    case 0x1D: set(kVuUpAbs, kVuOpVector, ft); break;
    case 0x1E: set(kVuUpMul, kVuOpI, kVuDestAcc); break;
    case 0x1F: set(kVuUpClip, kVuOpVector, kVuDestNone); break;
    case 0x20: set(kVuUpAdd, kVuOpQ, kVuDestAcc); break;
    case 0x21: set(kVuUpMadd, kVuOpQ, kVuDestAcc); break;
    case 0x22: set(kVuUpAdd, kVuOpI, kVuDestAcc); break;
    case 0x23: set(kVuUpMadd, kVuOpI, kVuDestAcc); break;
    case 0x24: set(kVuUpSub, kVuOpQ, kVuDestAcc); break;
    case 0x25: set(kVuUpMsub, kVuOpQ, kVuDestAcc); break;
    case 0x26: set(kVuUpSub, kVuOpI, kVuDestAcc); break;
    case 0x27: set(kVuUpMsub, kVuOpI, kVuDestAcc); break;
    case 0x28: set(kVuUpAdd, kVuOpVector, kVuDestAcc); break;
    case 0x29: set(kVuUpMadd, kVuOpVector, kVuDestAcc); break;
    case 0x2A: set(kVuUpMul, kVuOpVector, kVuDestAcc); break;
    case 0x2C: set(kVuUpSub, kVuOpVector, kVuDestAcc); break;
    case 0x2D: set(kVuUpMsub, kVuOpVector, kVuDestAcc); break;
    case 0x2E:
      set(kVuUpOpmula, kVuOpVector, kVuDestAcc);
      d.mask = 0xE;
      break;
    default: break;
  }
  return d;
}

// MULq, ADDq, MADDq, SUBq, MSUBq and their accumulator forms.
inline constexpr bool vu_upper_reads_q(u32 upper) {
  const u32 op = vu_upper_op(upper);
  const u32 code = op >= 0x3C ? vu_special_index(upper) : op;
  return code == 0x1C || code == 0x20 || code == 0x21 || code == 0x24 || code == 0x25;
}

// Words of the pair at byte address pc (reduced with the mask).
inline u32 vu_fetch_word(const u8* micro, u32 byte_addr) {
  u32 w;
  std::memcpy(&w, micro + byte_addr, 4);
  return w;  // little-endian host
}
inline u32 vu_lower_at(const u8* micro, u32 micro_mask, u32 pc) { return vu_fetch_word(micro, pc & micro_mask & ~7u); }
inline u32 vu_upper_at(const u8* micro, u32 micro_mask, u32 pc) {
  return vu_fetch_word(micro, (pc & micro_mask & ~7u) + 4u);
}
