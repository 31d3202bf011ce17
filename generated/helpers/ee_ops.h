/*
 * Turns each guest instruction into a function that reads operands from the EeContext, computes on
 * plain integers and stores the result back. General registers are written through wr or wr128,
 * which hold the r0 rule for all callers. State passes between calls in the record: multiplies and
 * divides leave HI and LO for later moves and accumulates, the SA setters choose the shift for
 * qfsrv, and float compares set the bit that bc1t and bc1f test. For memory, the caller takes an
 * address from addr or addr_q, does the access and uses the matching _result or _operand function.
 */
#pragma once
// What each R5900 instruction class computes on the EE register record, for
// translated units. Register numbers are 0–31; immediates may be given either
// as the instruction's raw 16-bit field or as the signed value. Nothing here
// raises a guest exception, touches memory or uses host floating point.

#include <bit>
#include <cstring>

#include "generated/helpers/mmi.h"
#include "runtime/ee_context.h"
#include "runtime/types.h"

namespace ee {

static_assert(std::endian::native == std::endian::little, "lane views assume a little-endian host");

// ---- register access ------------------------------------------------------

inline constexpr u64 sext32(u32 v) { return static_cast<u64>(static_cast<i64>(static_cast<i32>(v))); }
// Only the low 16 bits count, so a raw field 0xFFFF and a signed -1 both give 0xFFFFFFFFFFFFFFFF.
// The immediate forms rely on this to accept either spelling.
inline constexpr u64 sext16(u32 v) { return static_cast<u64>(static_cast<i64>(static_cast<i16>(v))); }
inline constexpr u64 sext8(u32 v) { return static_cast<u64>(static_cast<i64>(static_cast<i8>(v))); }

// r0's slot stays zero, so reading it needs no test.
inline u64 rd64(const EeContext& c, u32 r) { return c.gpr[r].lo; }
// Drops bits 32–63, so the 32-bit operations give a defined result even when the source is not a
// sign-extended word.
inline u32 rd32(const EeContext& c, u32 r) { return static_cast<u32>(c.gpr[r].lo); }

// The one write of bits 0–63: r0 is never written, bits 64–127 are never touched.
inline void wr(EeContext& c, u32 r, u64 v) {
  if (r != 0) c.gpr[r].lo = v;
}

// The one write of a whole register, for the 128-bit forms.
inline void wr128(EeContext& c, u32 r, u64 lo, u64 hi) {
  // Both halves arrive by value, already computed from the sources, so rd may be the same register
  // as rs or rt.
  if (r != 0) {
    c.gpr[r].lo = lo;
    c.gpr[r].hi = hi;
  }
}

// ---- integer arithmetic and logic -----------------------------------------

// The signed forms never trap, so they are the unsigned ones.
inline void addu(EeContext& c, u32 rd, u32 rs, u32 rt) { wr(c, rd, sext32(rd32(c, rs) + rd32(c, rt))); }
inline void add(EeContext& c, u32 rd, u32 rs, u32 rt) { addu(c, rd, rs, rt); }
inline void subu(EeContext& c, u32 rd, u32 rs, u32 rt) { wr(c, rd, sext32(rd32(c, rs) - rd32(c, rt))); }
inline void sub(EeContext& c, u32 rd, u32 rs, u32 rt) { subu(c, rd, rs, rt); }
// The sum wraps in 32 bits and is then sign-extended: 0x7FFFFFFF + 1 gives 0xFFFFFFFF80000000.
inline void addiu(EeContext& c, u32 rt, u32 rs, i32 imm) {
  wr(c, rt, sext32(rd32(c, rs) + static_cast<u32>(sext16(static_cast<u32>(imm)))));
}
inline void addi(EeContext& c, u32 rt, u32 rs, i32 imm) { addiu(c, rt, rs, imm); }

inline void daddu(EeContext& c, u32 rd, u32 rs, u32 rt) { wr(c, rd, rd64(c, rs) + rd64(c, rt)); }
inline void dadd(EeContext& c, u32 rd, u32 rs, u32 rt) { daddu(c, rd, rs, rt); }
inline void dsubu(EeContext& c, u32 rd, u32 rs, u32 rt) { wr(c, rd, rd64(c, rs) - rd64(c, rt)); }
inline void dsub(EeContext& c, u32 rd, u32 rs, u32 rt) { dsubu(c, rd, rs, rt); }
// Unlike addiu, the full 64-bit source takes part, so 0xFFFFFFFF + 1 gives 0x100000000 here and 0
// there.
inline void daddiu(EeContext& c, u32 rt, u32 rs, i32 imm) {
  wr(c, rt, rd64(c, rs) + sext16(static_cast<u32>(imm)));
}
inline void daddi(EeContext& c, u32 rt, u32 rs, i32 imm) { daddiu(c, rt, rs, imm); }

inline void and_(EeContext& c, u32 rd, u32 rs, u32 rt) { wr(c, rd, rd64(c, rs) & rd64(c, rt)); }
inline void or_(EeContext& c, u32 rd, u32 rs, u32 rt) { wr(c, rd, rd64(c, rs) | rd64(c, rt)); }
inline void xor_(EeContext& c, u32 rd, u32 rs, u32 rt) { wr(c, rd, rd64(c, rs) ^ rd64(c, rt)); }
inline void nor(EeContext& c, u32 rd, u32 rs, u32 rt) { wr(c, rd, ~(rd64(c, rs) | rd64(c, rt))); }
// The logical immediates are zero-extended: the mask strips the sign bits of a negative argument.
// andi therefore clears bits 16–63, while ori and xori leave them as they were in rs.
inline void andi(EeContext& c, u32 rt, u32 rs, u32 imm) { wr(c, rt, rd64(c, rs) & (imm & 0xFFFFu)); }
inline void ori(EeContext& c, u32 rt, u32 rs, u32 imm) { wr(c, rt, rd64(c, rs) | (imm & 0xFFFFu)); }
inline void xori(EeContext& c, u32 rt, u32 rs, u32 imm) { wr(c, rt, rd64(c, rs) ^ (imm & 0xFFFFu)); }
// The shifted word is sign-extended, so an immediate of 0x8000 gives 0xFFFFFFFF80000000.
inline void lui(EeContext& c, u32 rt, u32 imm) { wr(c, rt, sext32((imm & 0xFFFFu) << 16)); }

// ---- shifts -----------------------------------------------------------------

inline void sll(EeContext& c, u32 rd, u32 rt, u32 sa) { wr(c, rd, sext32(rd32(c, rt) << (sa & 31))); }
// The zeros are shifted in at bit 31 of the word, and the sign extension comes afterwards. A count
// of 0 on a word with bit 31 set therefore still fills bits 32–63 with ones.
inline void srl(EeContext& c, u32 rd, u32 rt, u32 sa) { wr(c, rd, sext32(rd32(c, rt) >> (sa & 31))); }
// The cast to i32 before the shift is what copies the sign bit downwards; on u32 it would shift in
// zeros.
inline void sra(EeContext& c, u32 rd, u32 rt, u32 sa) {
  wr(c, rd, sext32(static_cast<u32>(static_cast<i32>(rd32(c, rt)) >> (sa & 31))));
}
// The variable forms pass the whole low word of rs and depend on the mask in the immediate form: a
// count of 33 shifts by 1.
inline void sllv(EeContext& c, u32 rd, u32 rt, u32 rs) { sll(c, rd, rt, rd32(c, rs)); }
inline void srlv(EeContext& c, u32 rd, u32 rt, u32 rs) { srl(c, rd, rt, rd32(c, rs)); }
inline void srav(EeContext& c, u32 rd, u32 rt, u32 rs) { sra(c, rd, rt, rd32(c, rs)); }

inline void dsll(EeContext& c, u32 rd, u32 rt, u32 sa) { wr(c, rd, rd64(c, rt) << (sa & 63)); }
inline void dsrl(EeContext& c, u32 rd, u32 rt, u32 sa) { wr(c, rd, rd64(c, rt) >> (sa & 63)); }
inline void dsra(EeContext& c, u32 rd, u32 rt, u32 sa) {
  wr(c, rd, static_cast<u64>(static_cast<i64>(rd64(c, rt)) >> (sa & 63)));
}
// The field holds 0–31 and stands for 32–63, so the sum stays within the 6-bit mask in dsll: sa =
// 4 shifts by 36.
inline void dsll32(EeContext& c, u32 rd, u32 rt, u32 sa) { dsll(c, rd, rt, (sa & 31) + 32); }
inline void dsrl32(EeContext& c, u32 rd, u32 rt, u32 sa) { dsrl(c, rd, rt, (sa & 31) + 32); }
inline void dsra32(EeContext& c, u32 rd, u32 rt, u32 sa) { dsra(c, rd, rt, (sa & 31) + 32); }
inline void dsllv(EeContext& c, u32 rd, u32 rt, u32 rs) { dsll(c, rd, rt, rd32(c, rs)); }
inline void dsrlv(EeContext& c, u32 rd, u32 rt, u32 rs) { dsrl(c, rd, rt, rd32(c, rs)); }
inline void dsrav(EeContext& c, u32 rd, u32 rt, u32 rs) { dsra(c, rd, rt, rd32(c, rs)); }

// ---- set on less than, conditional moves ----------------------------------

inline void slt(EeContext& c, u32 rd, u32 rs, u32 rt) {
  wr(c, rd, static_cast<i64>(rd64(c, rs)) < static_cast<i64>(rd64(c, rt)) ? 1 : 0);
}
inline void sltu(EeContext& c, u32 rd, u32 rs, u32 rt) { wr(c, rd, rd64(c, rs) < rd64(c, rt) ? 1 : 0); }
// Compares all 64 bits as signed, against the immediate widened to 64 bits.
inline void slti(EeContext& c, u32 rt, u32 rs, i32 imm) {
  wr(c, rt, static_cast<i64>(rd64(c, rs)) < static_cast<i64>(sext16(static_cast<u32>(imm))) ? 1 : 0);
}
// The immediate is sign-extended first, then compared unsigned.
inline void sltiu(EeContext& c, u32 rt, u32 rs, i32 imm) {
  // An immediate of -1 becomes the largest u64, so the test holds for every rs except all ones.
  // With an immediate of 1 it tests for zero.
  wr(c, rt, rd64(c, rs) < sext16(static_cast<u32>(imm)) ? 1 : 0);
}
// When the condition fails, rd keeps its old value; it is not cleared. The test covers all 64 bits
// of rt.
inline void movz(EeContext& c, u32 rd, u32 rs, u32 rt) {
  if (rd64(c, rt) == 0) wr(c, rd, rd64(c, rs));
}
inline void movn(EeContext& c, u32 rd, u32 rs, u32 rt) {
  if (rd64(c, rt) != 0) wr(c, rd, rd64(c, rs));
}

// ---- multiply and divide ----------------------------------------------------

namespace detail {

// Pipeline 0 lives in the low halves of HI and LO, pipeline 1 in the high ones.
inline u64& hi_of(EeContext& c, int pipe) { return pipe ? c.hi.hi : c.hi.lo; }
// Returns a reference into the record, so the same accessor serves reads in acc and writes in
// set_hilo and the divides.
inline u64& lo_of(EeContext& c, int pipe) { return pipe ? c.lo.hi : c.lo.lo; }

// Splits a 64-bit product or sum into two words, each sign-extended into its half of HI and LO. p
// is passed by value, so the operands and the old accumulator have been read before anything here
// is written, and rd may alias a source.
inline void set_hilo(EeContext& c, int pipe, u32 rd, u64 p) {
  const u64 lo = sext32(static_cast<u32>(p));
  hi_of(c, pipe) = sext32(static_cast<u32>(p >> 32));
  lo_of(c, pipe) = lo;
  wr(c, rd, lo);
}

// Both words are widened to i64 before multiplying, so the product cannot overflow: even -2^31
// times -2^31 is 2^62.
inline u64 sprod(const EeContext& c, u32 rs, u32 rt) {
  return static_cast<u64>(static_cast<i64>(static_cast<i32>(rd32(c, rs))) *
                          static_cast<i64>(static_cast<i32>(rd32(c, rt))));
}
inline u64 uprod(const EeContext& c, u32 rs, u32 rt) {
  return static_cast<u64>(rd32(c, rs)) * static_cast<u64>(rd32(c, rt));
}
// The accumulator is HI:LO rebuilt from the low words of each half.
inline u64 acc(EeContext& c, int pipe) {
  // The casts to u32 remove the sign extension that set_hilo stored; without the one on LO, a set
  // bit 31 there would overwrite the HI word with ones. HI = LO = -1 reads back as -1, and madd of
  // 2 and 3 then leaves HI = 0 and LO = 5.
  return (static_cast<u64>(static_cast<u32>(hi_of(c, pipe))) << 32) | static_cast<u32>(lo_of(c, pipe));
}

// Quotient goes to LO and remainder to HI. The two cases singled out first are those where the C++
// division is undefined; each gets a fixed result instead.
inline void div(EeContext& c, int pipe, u32 rs, u32 rt) {
  const i32 n = static_cast<i32>(rd32(c, rs));
  const i32 d = static_cast<i32>(rd32(c, rt));
  u64 lo, hi;
  if (d == 0) {
    // A zero divisor gives a quotient of 1 for a negative dividend and -1 otherwise, with the
    // dividend itself as remainder.
    lo = n < 0 ? 1 : ~u64{0};
    hi = sext32(static_cast<u32>(n));
  } else if (n == INT32_MIN && d == -1) {
    // The true quotient, 2^31, does not fit in an i32, so LO receives the wrapped word and the
    // remainder is 0.
    lo = sext32(0x80000000u);
    hi = 0;
  } else {
    // C++ division truncates toward zero and the remainder takes the dividend's sign: -7 / 2 gives
    // LO = -3 and HI = -1.
    lo = sext32(static_cast<u32>(n / d));
    hi = sext32(static_cast<u32>(n % d));
  }
  lo_of(c, pipe) = lo;
  hi_of(c, pipe) = hi;
}

inline void divu(EeContext& c, int pipe, u32 rs, u32 rt) {
  const u32 n = rd32(c, rs);
  const u32 d = rd32(c, rt);
  u64 lo, hi;
  if (d == 0) {
    lo = ~u64{0};
    hi = sext32(n);
  } else {
    // Unsigned results are sign-extended as words too: 0x80000000 / 1 leaves 0xFFFFFFFF80000000 in
    // LO.
    lo = sext32(n / d);
    hi = sext32(n % d);
  }
  lo_of(c, pipe) = lo;
  hi_of(c, pipe) = hi;
}

}  // namespace detail

// rd = the new LO (nothing when rd is r0).
inline void mult(EeContext& c, u32 rd, u32 rs, u32 rt) { detail::set_hilo(c, 0, rd, detail::sprod(c, rs, rt)); }
inline void multu(EeContext& c, u32 rd, u32 rs, u32 rt) { detail::set_hilo(c, 0, rd, detail::uprod(c, rs, rt)); }
inline void mult1(EeContext& c, u32 rd, u32 rs, u32 rt) { detail::set_hilo(c, 1, rd, detail::sprod(c, rs, rt)); }
inline void multu1(EeContext& c, u32 rd, u32 rs, u32 rt) { detail::set_hilo(c, 1, rd, detail::uprod(c, rs, rt)); }
// The accumulate wraps modulo 2^64, since acc and the product are both added as u64.
inline void madd(EeContext& c, u32 rd, u32 rs, u32 rt) {
  detail::set_hilo(c, 0, rd, detail::acc(c, 0) + detail::sprod(c, rs, rt));
}
inline void maddu(EeContext& c, u32 rd, u32 rs, u32 rt) {
  detail::set_hilo(c, 0, rd, detail::acc(c, 0) + detail::uprod(c, rs, rt));
}
inline void madd1(EeContext& c, u32 rd, u32 rs, u32 rt) {
  detail::set_hilo(c, 1, rd, detail::acc(c, 1) + detail::sprod(c, rs, rt));
}
inline void maddu1(EeContext& c, u32 rd, u32 rs, u32 rt) {
  detail::set_hilo(c, 1, rd, detail::acc(c, 1) + detail::uprod(c, rs, rt));
}
inline void div(EeContext& c, u32 rs, u32 rt) { detail::div(c, 0, rs, rt); }
inline void div1(EeContext& c, u32 rs, u32 rt) { detail::div(c, 1, rs, rt); }
inline void divu(EeContext& c, u32 rs, u32 rt) { detail::divu(c, 0, rs, rt); }
inline void divu1(EeContext& c, u32 rs, u32 rt) { detail::divu(c, 1, rs, rt); }

inline void mfhi(EeContext& c, u32 rd) { wr(c, rd, c.hi.lo); }
inline void mflo(EeContext& c, u32 rd) { wr(c, rd, c.lo.lo); }
inline void mfhi1(EeContext& c, u32 rd) { wr(c, rd, c.hi.hi); }
inline void mflo1(EeContext& c, u32 rd) { wr(c, rd, c.lo.hi); }
// Moves into HI and LO copy all 64 bits unchanged, whereas a following madd uses only the low word
// of each.
inline void mthi(EeContext& c, u32 rs) { c.hi.lo = rd64(c, rs); }
inline void mtlo(EeContext& c, u32 rs) { c.lo.lo = rd64(c, rs); }
inline void mthi1(EeContext& c, u32 rs) { c.hi.hi = rd64(c, rs); }
inline void mtlo1(EeContext& c, u32 rs) { c.lo.hi = rd64(c, rs); }

// ---- loads and stores: address and value only (the access is elsewhere) -----

// rs + the sign-extended offset, in 32 bits.
inline u32 addr(const EeContext& c, u32 rs, i32 off) {
  // The sum wraps modulo 2^32: base 0x10 with offset 0xFFF0, that is -16, gives 0.
  return rd32(c, rs) + static_cast<u32>(sext16(static_cast<u32>(off)));
}
// LQ, SQ, LQC2, SQC2 ignore the low four address bits.
inline u32 addr_q(const EeContext& c, u32 rs, i32 off) { return addr(c, rs, off) & ~15u; }

inline void lb_result(EeContext& c, u32 rt, u8 v) { wr(c, rt, sext8(v)); }
inline void lbu_result(EeContext& c, u32 rt, u8 v) { wr(c, rt, v); }
inline void lh_result(EeContext& c, u32 rt, u16 v) { wr(c, rt, sext16(v)); }
inline void lhu_result(EeContext& c, u32 rt, u16 v) { wr(c, rt, v); }
inline void lw_result(EeContext& c, u32 rt, u32 v) { wr(c, rt, sext32(v)); }
// Zero-extends, unlike lw_result: 0x80000000 stays 0x0000000080000000.
inline void lwu_result(EeContext& c, u32 rt, u32 v) { wr(c, rt, v); }
inline void ld_result(EeContext& c, u32 rt, u64 v) { wr(c, rt, v); }
inline void lq_result(EeContext& c, u32 rt, Reg128 v) { wr128(c, rt, v.lo, v.hi); }
// FPU register 0 is an ordinary register, so there is no test like the one in wr.
inline void lwc1_result(EeContext& c, u32 ft, u32 v) { c.fpr[ft] = v; }

inline u8 sb_operand(const EeContext& c, u32 rt) { return static_cast<u8>(c.gpr[rt].lo); }
inline u16 sh_operand(const EeContext& c, u32 rt) { return static_cast<u16>(c.gpr[rt].lo); }
inline u32 sw_operand(const EeContext& c, u32 rt) { return static_cast<u32>(c.gpr[rt].lo); }
inline u64 sd_operand(const EeContext& c, u32 rt) { return c.gpr[rt].lo; }
inline Reg128 sq_operand(const EeContext& c, u32 rt) { return c.gpr[rt]; }
inline u32 swc1_operand(const EeContext& c, u32 ft) { return c.fpr[ft]; }

// ---- SA ---------------------------------------------------------------------

// SA holds a byte count; MTSA/MFSA move it unchanged so a save and restore round-trips.
inline void mtsa(EeContext& c, u32 rs) { c.sa = rd32(c, rs); }
inline void mfsa(EeContext& c, u32 rd) { wr(c, rd, c.sa); }
// The XOR is taken before the mask, so only the low four bits of both inputs matter: rs = 5 and
// imm = 3 give 6 bytes.
inline void mtsab(EeContext& c, u32 rs, u32 imm) { c.sa = (rd32(c, rs) ^ imm) & 15u; }
// Halfword count, stored as bytes.
inline void mtsah(EeContext& c, u32 rs, u32 imm) { c.sa = ((rd32(c, rs) ^ imm) & 7u) * 2u; }

// rd = bytes s … s+15 of rs:rt (rt the low 16 bytes), s = SA & 15.
inline void qfsrv(EeContext& c, u32 rd, u32 rs, u32 rt) {
  // The four doublewords run from least to most significant, copied before rd is written. The same
  // register for rs and rt makes the shift a rotation.
  const u64 w[4] = {c.gpr[rt].lo, c.gpr[rt].hi, c.gpr[rs].lo, c.gpr[rs].hi};
  const u32 bits = (c.sa & 15u) * 8u;
  // The shift is at most 120 bits, so q is 0 or 1 and w[q + 2] stays inside the array. SA = 12
  // gives 96 bits, q = 1 and r = 32: lo is the top word of rt followed by the lowest word of rs.
  const u32 q = bits / 64, r = bits % 64;
  u64 lo = w[q], hi = w[q + 1];
  // Skipped for whole doublewords, because r = 0 would shift by 64, which is undefined. SA = 8
  // then gives lo = rt.hi and hi = rs.lo.
  if (r != 0) {
    lo = (lo >> r) | (w[q + 1] << (64 - r));
    hi = (hi >> r) | (w[q + 2] << (64 - r));
  }
  wr128(c, rd, lo, hi);
}

// ---- 128-bit MMI --------------------------------------------------------------

inline void por(EeContext& c, u32 rd, u32 rs, u32 rt) {
  wr128(c, rd, c.gpr[rs].lo | c.gpr[rt].lo, c.gpr[rs].hi | c.gpr[rt].hi);
}
inline void pand(EeContext& c, u32 rd, u32 rs, u32 rt) {
  wr128(c, rd, c.gpr[rs].lo & c.gpr[rt].lo, c.gpr[rs].hi & c.gpr[rt].hi);
}
inline void pxor(EeContext& c, u32 rd, u32 rs, u32 rt) {
  wr128(c, rd, c.gpr[rs].lo ^ c.gpr[rt].lo, c.gpr[rs].hi ^ c.gpr[rt].hi);
}
inline void pnor(EeContext& c, u32 rd, u32 rs, u32 rt) {
  wr128(c, rd, ~(c.gpr[rs].lo | c.gpr[rt].lo), ~(c.gpr[rs].hi | c.gpr[rt].hi));
}

namespace detail {

// Lane views of a register; the lanes are read before rd is written, so rd may alias.
template <class T>
struct Lanes {
  // 16 lanes for bytes, 8 for halfwords, 4 for words.
  static constexpr int n = 16 / sizeof(T);
  T v[n];
};
template <class T>
inline Lanes<T> lanes(const EeContext& c, u32 r) {
  Lanes<T> l;
  std::memcpy(l.v, &c.gpr[r], 16);
  return l;
}
template <class T>
inline void put(EeContext& c, u32 rd, const Lanes<T>& l) {
  Reg128 out;
  std::memcpy(&out, l.v, 16);
  wr128(c, rd, out.lo, out.hi);
}
// T sets both the lane width and the signedness that f sees: the compares need i16, while the
// subtractions use unsigned types.
template <class T, class F>
inline void lanewise(EeContext& c, u32 rd, u32 rs, u32 rt, F f) {
  const Lanes<T> a = lanes<T>(c, rs), b = lanes<T>(c, rt);
  Lanes<T> o;
  for (int i = 0; i < Lanes<T>::n; ++i) o.v[i] = f(a.v[i], b.v[i]);
  put(c, rd, o);
}

}  // namespace detail

// Wrapping lane arithmetic: done in unsigned lanes so the wrap is defined.
inline void psubw(EeContext& c, u32 rd, u32 rs, u32 rt) {
  detail::lanewise<u32>(c, rd, rs, rt, [](u32 a, u32 b) { return static_cast<u32>(a - b); });
}
// PADDH and PSUBB are the MMI helpers themselves; a local keeps r0 unwritten.
inline void paddh(EeContext& c, u32 rd, u32 rs, u32 rt) {
  Reg128 out;
  mmi_paddh(&out, &c.gpr[rs], &c.gpr[rt]);
  wr128(c, rd, out.lo, out.hi);
}
inline void psubh(EeContext& c, u32 rd, u32 rs, u32 rt) {
  // The u16 operands promote to int, so the cast back is what wraps: 0 - 1 gives 0xFFFF with no
  // borrow into the next lane.
  detail::lanewise<u16>(c, rd, rs, rt, [](u16 a, u16 b) { return static_cast<u16>(a - b); });
}
inline void psubb(EeContext& c, u32 rd, u32 rs, u32 rt) {
  Reg128 out;
  mmi_psubb(&out, &c.gpr[rs], &c.gpr[rt]);
  wr128(c, rd, out.lo, out.hi);
}
inline void pcgth(EeContext& c, u32 rd, u32 rs, u32 rt) {
  // A true lane becomes 0xFFFF and a false one 0, so the result works as a mask for pand and pnor.
  detail::lanewise<i16>(c, rd, rs, rt, [](i16 a, i16 b) { return static_cast<i16>(a > b ? -1 : 0); });
}
inline void pminh(EeContext& c, u32 rd, u32 rs, u32 rt) {
  detail::lanewise<i16>(c, rd, rs, rt, [](i16 a, i16 b) { return a < b ? a : b; });
}
inline void pmaxh(EeContext& c, u32 rd, u32 rs, u32 rt) {
  detail::lanewise<i16>(c, rd, rs, rt, [](i16 a, i16 b) { return a > b ? a : b; });
}
inline void pcpyld(EeContext& c, u32 rd, u32 rs, u32 rt) { wr128(c, rd, c.gpr[rt].lo, c.gpr[rs].lo); }
// The order differs from pcpyld: here rs supplies the low half of rd and rt the high half.
inline void pcpyud(EeContext& c, u32 rd, u32 rs, u32 rt) { wr128(c, rd, c.gpr[rs].hi, c.gpr[rt].hi); }
inline void ppacb(EeContext& c, u32 rd, u32 rs, u32 rt) {
  const detail::Lanes<u16> s = detail::lanes<u16>(c, rs), t = detail::lanes<u16>(c, rt);
  detail::Lanes<u8> o;
  for (int i = 0; i < 8; ++i) {
    // Keeps the low byte of each halfword without saturating, so 0x1234 packs to 0x34. rt fills
    // bytes 0–7 and rs bytes 8–15.
    o.v[i] = static_cast<u8>(t.v[i]);
    o.v[i + 8] = static_cast<u8>(s.v[i]);
  }
  detail::put(c, rd, o);
}

// ---- FPU moves and compares (bit patterns only) ------------------------------

inline void mfc1(EeContext& c, u32 rt, u32 fs) { wr(c, rt, sext32(c.fpr[fs])); }
inline void mtc1(EeContext& c, u32 rt, u32 fs) { c.fpr[fs] = rd32(c, rt); }
inline void mov_s(EeContext& c, u32 fd, u32 fs) { c.fpr[fd] = c.fpr[fs]; }
// Flips only the sign bit, whatever the exponent, so zero becomes 0x80000000.
inline void neg_s(EeContext& c, u32 fd, u32 fs) { c.fpr[fd] = c.fpr[fs] ^ 0x80000000u; }
inline void abs_s(EeContext& c, u32 fd, u32 fs) { c.fpr[fd] = c.fpr[fs] & 0x7FFFFFFFu; }

inline constexpr u32 kFcrC = 1u << 23;

namespace detail {

// Denormals flush to a signed zero; then sign-magnitude becomes a signed key,
// so ±0 and denormals are equal and exponent 255 is just a large magnitude.
inline constexpr i32 fkey(u32 x) {
  // 0x80000001 is reduced to 0x80000000 here, and its key is then 0, the same as for 0x00000000.
  if ((x & 0x7F800000u) == 0) x &= 0x80000000u;
  const i32 m = static_cast<i32>(x & 0x7FFFFFFFu);
  // m is at most 0x7FFFFFFF, so the negation cannot overflow. Negating reverses the order of
  // negative patterns, as it must: 0xC0000000 (-2) gets a smaller key than 0xBF800000 (-1).
  return (x & 0x80000000u) ? -m : m;
}
// Replaces only the condition bit, so the other FCR31 flags survive a compare.
inline void set_c(EeContext& c, bool r) { c.fcr31 = (c.fcr31 & ~kFcrC) | (r ? kFcrC : 0u); }

}  // namespace detail

inline void c_eq_s(EeContext& c, u32 fs, u32 ft) {
  detail::set_c(c, detail::fkey(c.fpr[fs]) == detail::fkey(c.fpr[ft]));
}
inline void c_lt_s(EeContext& c, u32 fs, u32 ft) {
  detail::set_c(c, detail::fkey(c.fpr[fs]) < detail::fkey(c.fpr[ft]));
}
inline void c_le_s(EeContext& c, u32 fs, u32 ft) {
  detail::set_c(c, detail::fkey(c.fpr[fs]) <= detail::fkey(c.fpr[ft]));
}

// ---- branch conditions (the likely forms test the same) ------------------------

inline bool beq(const EeContext& c, u32 rs, u32 rt) { return rd64(c, rs) == rd64(c, rt); }
inline bool bne(const EeContext& c, u32 rs, u32 rt) { return rd64(c, rs) != rd64(c, rt); }
// The sign is bit 63, not bit 31: 0x80000000 loaded by lwu_result counts as positive, but as
// negative when loaded by lw_result.
inline bool blez(const EeContext& c, u32 rs) { return static_cast<i64>(rd64(c, rs)) <= 0; }
inline bool bgtz(const EeContext& c, u32 rs) { return static_cast<i64>(rd64(c, rs)) > 0; }
inline bool bltz(const EeContext& c, u32 rs) { return static_cast<i64>(rd64(c, rs)) < 0; }
inline bool bgez(const EeContext& c, u32 rs) { return static_cast<i64>(rd64(c, rs)) >= 0; }
inline bool bc1t(const EeContext& c) { return (c.fcr31 & kFcrC) != 0; }
inline bool bc1f(const EeContext& c) { return (c.fcr31 & kFcrC) == 0; }

// ---- no effect ------------------------------------------------------------------

inline void sync(EeContext&) {}
inline void cache(EeContext&) {}
inline void pref(EeContext&) {}

}  // namespace ee
