// Unit 0x348000-0x34BFFF: the VU0 macro-mode vector and matrix library, the
// matrix builders and scalar float code around it, the VIF0/VU0 reset and two
// geometry routines. Routines not listed in ROUTINES answer as the
// dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/00348000/e_00348000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_cop.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/fpu.h"
#include "generated/helpers/vu0_chain.h"
#include "generated/helpers/vu0_fast.h"
#include "generated/units/00348000/u_00348000_inverse.h"
#include "generated/units/00348000/u_00348000_pushout.h"
#include "generated/units/00348000/u_00348000_rows.h"
#include "generated/units/00348000/u_00348000_trig.h"
#include "runtime/options.h"

#if defined(__GNUC__) || defined(__clang__)
#define U_INLINE inline __attribute__((always_inline))
#else
#define U_INLINE inline
#endif

namespace {

// The small wrappers below are forced inline: as calls they cost more than
// the guest operation they stand for.

enum : u32 {
  zero = 0, at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7,
  s0, s1, s2, s3, s4, s5, s6, s7, t8, t9, k0, k1, gp, sp, fp, ra,
};

// VU0 dest masks and broadcast fields.
enum : u32 { mX = 8, mY = 4, mZ = 2, mW = 1, mXYZ = 14, mXYZW = 15 };
enum : u32 { fx = 0, fy = 1, fz = 2, fw = 3 };

U_INLINE u64 R(const EeContext& c, u32 r) { return c.gpr[r].lo; }
U_INLINE u32 F(const EeContext& c, u32 vf, u32 field) { return c.vu0.vf[vf][field]; }

// ---- VU0 macro instructions, operands as the instruction names them ---------

// On AVX-512 hosts one call with its exact form inside.
U_INLINE void vadd(EeContext& c, u32 m, u32 fd, u32 fs, u32 ft) { vu0_add_whole(c.vu0, m, fd, fs, ft); }
U_INLINE void vsub(EeContext& c, u32 m, u32 fd, u32 fs, u32 ft) { vu0_sub(c.vu0, m, fd, fs, ft); }
U_INLINE void vmul(EeContext& c, u32 m, u32 fd, u32 fs, u32 ft) { vu0_mul(c.vu0, m, fd, fs, ft); }
U_INLINE void vaddbc(EeContext& c, u32 m, u32 fd, u32 fs, u32 ft, u32 f) { vu0_add_bc(c.vu0, m, fd, fs, F(c, ft, f)); }
U_INLINE void vsubbc(EeContext& c, u32 m, u32 fd, u32 fs, u32 ft, u32 f) { vu0_sub_bc(c.vu0, m, fd, fs, F(c, ft, f)); }
U_INLINE void vmulbc(EeContext& c, u32 m, u32 fd, u32 fs, u32 ft, u32 f) { vu0_mul_bc(c.vu0, m, fd, fs, F(c, ft, f)); }
U_INLINE void vmulq(EeContext& c, u32 m, u32 fd, u32 fs) { vu0_mul_bc(c.vu0, m, fd, fs, c.vu0.q); }
U_INLINE void vaddq(EeContext& c, u32 m, u32 fd, u32 fs) { vu0_add_bc(c.vu0, m, fd, fs, c.vu0.q); }
U_INLINE void vmulabc(EeContext& c, u32 m, u32 fs, u32 ft, u32 f) { vu0_mula_bc(c.vu0, m, fs, F(c, ft, f)); }
U_INLINE void vmaddabc(EeContext& c, u32 m, u32 fs, u32 ft, u32 f) { vu0_madda_bc(c.vu0, m, fs, F(c, ft, f)); }
U_INLINE void vmaddbc(EeContext& c, u32 m, u32 fd, u32 fs, u32 ft, u32 f) { vu0_madd_bc(c.vu0, m, fd, fs, F(c, ft, f)); }
// VDIV Q, fs.fsf, ft.ftf and VSQRT Q, ft.ftf.
U_INLINE void vdiv(EeContext& c, u32 fs, u32 fsf, u32 ft, u32 ftf) { vu0_div(c.vu0, F(c, fs, fsf), F(c, ft, ftf)); }
U_INLINE void vsqrt(EeContext& c, u32 ft, u32 ftf) { vu0_sqrt(c.vu0, F(c, ft, ftf)); }
U_INLINE void vftoi(EeContext& c, u32 m, u32 ft, u32 fs, u32 n) { vu0_ftoi(c.vu0, m, ft, Vu0CvtOperands{c.vu0, fs, n}); }
U_INLINE void vitof(EeContext& c, u32 m, u32 ft, u32 fs, u32 n) { vu0_itof(c.vu0, m, ft, Vu0CvtOperands{c.vu0, fs, n}); }

// VMR32: each enabled field takes the next field of fs (w takes x); no flags.
U_INLINE void vmr32(EeContext& c, u32 m, u32 ft, u32 fs) {
  if (ft == 0) return;
  const u32 s[4] = {F(c, fs, 0), F(c, fs, 1), F(c, fs, 2), F(c, fs, 3)};
  for (u32 i = 0; i < 4; ++i)
    if (m & (8u >> i)) c.vu0.vf[ft][i] = s[(i + 1) & 3];
}

// The 2x32-bit interleaves of the transposes; sources are read before rd is written.
inline u32 word_of(const EeContext& c, u32 r, u32 i) {
  const u64 h = i < 2 ? c.gpr[r].lo : c.gpr[r].hi;
  return static_cast<u32>(h >> (32 * (i & 1)));
}
U_INLINE void put_words(EeContext& c, u32 rd, u32 w0, u32 w1, u32 w2, u32 w3) {
  ee::wr128(c, rd, (static_cast<u64>(w1) << 32) | w0, (static_cast<u64>(w3) << 32) | w2);
}
U_INLINE void pextlw(EeContext& c, u32 rd, u32 rs, u32 rt) {
  put_words(c, rd, word_of(c, rt, 0), word_of(c, rs, 0), word_of(c, rt, 1), word_of(c, rs, 1));
}
U_INLINE void pextuw(EeContext& c, u32 rd, u32 rs, u32 rt) {
  put_words(c, rd, word_of(c, rt, 2), word_of(c, rs, 2), word_of(c, rt, 3), word_of(c, rs, 3));
}

// COP1 arithmetic on register numbers.
U_INLINE void mul_s(EeContext& c, u32 fd, u32 fs, u32 ft) { c.fpr[fd] = fpu_mul(c.fpr[fs], c.fpr[ft]); }
U_INLINE void sub_s(EeContext& c, u32 fd, u32 fs, u32 ft) { c.fpr[fd] = fpu_sub(c.fpr[fs], c.fpr[ft]); }
U_INLINE void div_s(EeContext& c, u32 fd, u32 fs, u32 ft) { fpu_div(c, fd, c.fpr[fs], c.fpr[ft]); }
U_INLINE void add_s(EeContext& c, u32 fd, u32 fs, u32 ft) { c.fpr[fd] = fpu_add(c.fpr[fs], c.fpr[ft]); }
U_INLINE void cvt_s_w(EeContext& c, u32 fd, u32 fs) { c.fpr[fd] = fpu_cvt_s(static_cast<i32>(c.fpr[fs])); }

// The nine 4.12 halfwords at a1, column by column, as floats times 1/4096
// ($f0) into x, y, z of rows 0-2 of a0. Scratch t0 and $f1.
U_INLINE void fixed_rows012(EeContext& c) {
  ee::lui(c, t0, 0x3980);
  ee::mtc1(c, t0, 0);
  for (u32 row = 0; row < 3; ++row) {
    for (u32 col = 0; col < 3; ++col) {
      ee::lh(c, t0, a1, static_cast<i32>(2 * (3 * col + row)));
      ee::mtc1(c, t0, 1);
      cvt_s_w(c, 1, 1);
      mul_s(c, 1, 1, 0);
      ee::swc1(c, 1, a0, static_cast<i32>(16 * row + 4 * col));
    }
  }
}

// Row vector times the matrix in VF4-VF7: VF9 = VF4 x + VF5 y + VF6 z + VF7 w of
// VF8, as VMULAx, VMADDAy, VMADDAz, VMADDw fused into one call.
U_INLINE void transform_vf8(EeContext& c) { vu0_transform4(c.vu0, mXYZW, 9, 4, 8); }

// transform_vf8, then VDIV Q = VF0.w / VF9.w, VMULq.xyz VF9, VFTOI4.xyzw VF10
// from VF9, in one call.
U_INLINE void project_vf8(EeContext& c) { vu0_transform4_project(c.vu0, 9, 4, 8, 10); }

U_INLINE void load_matrix_vf4(EeContext& c, u32 base) {
  ee::lqc2(c, 4, base, 0x00);
  ee::lqc2(c, 5, base, 0x10);
  ee::lqc2(c, 6, base, 0x20);
  ee::lqc2(c, 7, base, 0x30);
}

// ---- single-axis rotations: the parts without control transfers ----------------

// $f0 = 0.0 for the sign test, then pi/2 (0x3FC90FDB); a3 = 0 until the
// negative path sets it.
U_INLINE void rotation_head(EeContext& c) {
  ee::mtc1(c, zero, 0);
  ee::lui(c, t0, 0x3FC9);
  ee::ori(c, t0, t0, 0x0FDB);
  ee::c_lt_s(c, 12, 0);
  ee::mtc1(c, t0, 0);
  ee::addu(c, a3, zero, zero);
}

// VF6-VF9 the identity, each VMR32 moving VF0's 1.0 one field down.
U_INLINE void rotation_identity(EeContext& c) {
  vmr32(c, mXYZW, 8, 0);
  vmr32(c, mXYZW, 7, 8);
  vmr32(c, mXYZW, 6, 7);
  vmr32(c, mXYZW, 9, 6);
}

// ra back from a2; a2 and a3 walk the source and destination rows, t0 counts.
U_INLINE void rotation_operands(EeContext& c) {
  ee::addu(c, ra, a2, zero);
  ee::addu(c, a2, a1, zero);
  ee::addu(c, a3, a0, zero);
  ee::addiu(c, t0, zero, 4);
}

// One source row in VF4 times the rotation in VF6-VF9, into VF5 and out.
U_INLINE void rotate_row(EeContext& c) {
  ee::lqc2(c, 4, a2, 0);
  vu0_transform4(c.vu0, mXYZW, 5, 6, 4);  // VMULAx, VMADDAy, VMADDAz with VF6-VF8, VMADDw with VF9
  ee::addiu(c, t0, t0, -1);
  ee::addiu(c, a2, a2, 0x10);
  ee::sqc2(c, 5, a3, 0);
}

}  // namespace

#define ROUTINES(X)                                                   \
  ROUTINES_00348000_TRIG(X) /* sine helper, rotations from three angles */ \
  X(0x34A148, 0x34A180) /* power by repeated squaring */              \
  X(0x34A180, 0x34A2B8) /* blend of rows 0-2 */                       \
  X(0x34A2B8, 0x34A3B8) /* fixed-point matrix to float */             \
  X(0x34A3B8, 0x34A484) /* the same, without the translation */       \
  X(0x34A570, 0x34A5D0) /* angle wrap */                              \
  X(0x34A710, 0x34A7A8) /* orthonormalise */                          \
  X(0x34A7A8, 0x34A7D8) /* vector transform */                        \
  X(0x34A7D8, 0x34A820) /* matrix product */                          \
  X(0x34A820, 0x34A840) /* cross product */                           \
  X(0x34A840, 0x34A868) /* dot product */                             \
  X(0x34A868, 0x34A8A0) /* normalise */                               \
  X(0x34A8A0, 0x34A8E8) /* transpose */                               \
  ROUTINES_00348000_INVERSE(X) /* rigid inverse */                     \
  X(0x34A958, 0x34A978) /* divide, four fields */                     \
  X(0x34A978, 0x34A998) /* divide, x y z */                           \
  X(0x34A998, 0x34A9C0) /* vector blend */                            \
  X(0x34A9C0, 0x34A9D8) /* add */                                     \
  X(0x34A9D8, 0x34A9F0) /* subtract */                                \
  X(0x34A9F0, 0x34AA08) /* multiply */                                \
  X(0x34AA08, 0x34AA20) /* scale */                                   \
  X(0x34AA20, 0x34AA50) /* copy with translation */                   \
  X(0x34AA50, 0x34AA60) /* quadword copy */                           \
  X(0x34AA60, 0x34AA88) /* matrix copy */                             \
  X(0x34AA88, 0x34AAA8) /* float to 12.4 */                           \
  X(0x34AAA8, 0x34AAC8) /* 12.4 to float */                           \
  X(0x34AAC8, 0x34AAF0) /* identity */                                \
  ROUTINES_00348000_TRIG_SECOND(X) /* second sine helper */           \
  X(0x34AB68, 0x34AC10) /* rotation about Z */                       \
  X(0x34AC10, 0x34ACB8) /* rotation about X */                       \
  X(0x34ACB8, 0x34AD60) /* rotation about Y */                       \
  X(0x34AD60, 0x34ADD8) /* rotation by three angles */                \
  ROUTINES_00348000_ROWS(X) /* matrix copy by rows */                 \
  X(0x34AFB0, 0x34B0B4) /* projection matrix, hor-plus */           \
  X(0x34B248, 0x34B2A0) /* vertex transform */                        \
  X(0x34B2A0, 0x34B338) /* one vertex */                              \
  X(0x34B338, 0x34B3F8) /* scale x y z */                             \
  X(0x34B3F8, 0x34B488) /* bounds test */                             \
  X(0x34B488, 0x34B4E8) /* VIF0 and VU0 reset */                      \
  ROUTINES_00348000_PUSHOUT(X) /* ellipsoid push-out, head */

TU_UNIT_BEGIN(00348000, ROUTINES)

// ---- power ----------------------------------------------------------------------

// Squares the x field once per halving of a0 after the first, at least once
// (a0 = 8 gives x^8). The closing JR RA's delay slot is the blend's first
// instruction, so t0 = $f12 on return.
TU_ROUTINE(0x34A148)
  TU_ENTRY(0x34A148)
    ee::mfc1(c, t0, 12);
    ee::qmtc2(c, t0, 4);
    ee::srl(c, a0, a0, 1);
  TU_ENTRY(0x34A154)
    vmul(c, mX, 4, 4, 4);
    ee::srl(c, a0, a0, 1);
  TU_B(0x34A15C, R(c, a0) != 0, 0x34A154, )
    // 0x34A164-0x34A170: nop
    ee::qmfc2(c, v0, 4);
    ee::mtc1(c, v0, 0);
  TU_ENTRY(0x34A17C)
  // The delay slot lies past the routine's end: the first word of the next one.
  TU_JR_RA(0x34A17C, ee::mfc1(c, t0, 12))
TU_ROUTINE_CLOSE

// ---- matrix blend ----------------------------------------------------------------------

// Rows 0-2: a1 t + a2 (1 - t), VF3 = (t, .., .., 1 - t); row 3 untouched.
// 0x34A184 is entered without the move of $f12 into t0.
TU_ROUTINE(0x34A180)
  TU_ENTRY(0x34A180)
    ee::mfc1(c, t0, 12);
  TU_ENTRY(0x34A184)
    ee::qmtc2(c, t0, 3);
    vsubbc(c, mW, 3, 0, 3, fx);
    ee::lqc2(c, 4, a1, 0x00);
    ee::lqc2(c, 5, a1, 0x10);
    ee::lqc2(c, 6, a1, 0x20);
    ee::lqc2(c, 7, a2, 0x00);
    ee::lqc2(c, 8, a2, 0x10);
    ee::lqc2(c, 9, a2, 0x20);
    for (u32 r = 0; r < 3; ++r) {
      vmulabc(c, mXYZW, 4 + r, 3, fx);
      vmaddbc(c, mXYZW, 4 + r, 7 + r, 3, fw);
    }
    ee::sqc2(c, 4, a0, 0x00);
    ee::sqc2(c, 5, a0, 0x10);
    ee::sqc2(c, 6, a0, 0x20);
  TU_JR_RA(0x34A1C8, )
TU_ROUTINE_END

// ---- fixed point to float ----------------------------------------------------------------

// The 4.12 3x3 part transposed into rows 0-2 (w = 0), the int32 translation
// unscaled into row 3, w = 1.0. Scratch t0, $f0 (1/4096) and $f1.
TU_ROUTINE(0x34A2B8)
  TU_ENTRY(0x34A2B8)
    fixed_rows012(c);
    ee::sw(c, zero, a0, 0x0C);
    ee::sw(c, zero, a0, 0x1C);
    ee::sw(c, zero, a0, 0x2C);
    for (u32 i = 0; i < 3; ++i) {
      ee::lwc1(c, 1, a1, static_cast<i32>(0x14 + 4 * i));
      cvt_s_w(c, 1, 1);
      ee::swc1(c, 1, a0, static_cast<i32>(0x30 + 4 * i));
    }
    ee::lui(c, t0, 0x3F80);
    ee::sw(c, t0, a0, 0x3C);
  TU_JR_RA(0x34A3AC, )
TU_ROUTINE_END

// The same 3x3 part alone: row 3 is left as it was. 51 words: the last
// w store in the delay slot ends where the code of the range ends.
TU_ROUTINE(0x34A3B8)
  TU_ENTRY(0x34A3B8)
    fixed_rows012(c);
    ee::sw(c, zero, a0, 0x0C);
    ee::sw(c, zero, a0, 0x1C);
  TU_JR_RA(0x34A47C, ee::sw(c, zero, a0, 0x2C))
TU_ROUTINE_CLOSE

// ---- angle wrap ------------------------------------------------------------------------------

// $f0 = r - P above the upper bound, r + P below the lower one, else r, with
// r = $f12 mod P from 0x407C50. Frame 0x20: ra at 0, $f20 (P) at 0x10.
TU_ROUTINE(0x34A570)
  TU_ENTRY(0x34A570)
    ee::addiu(c, sp, sp, -0x20);
    ee::sd(c, ra, sp, 0x00);
    ee::swc1(c, 20, sp, 0x10);
    ee::lwc1(c, 20, gp, -0x7930);
  TU_JAL(0x34A580, 0x407C50, ee::mov_s(c, 13, 20))
    ee::mov_s(c, 1, 0);
    ee::lwc1(c, 0, gp, -0x792C);
    ee::c_lt_s(c, 0, 1);
  TU_B(0x34A594, ee::bc1f(c), 0x34A5A4, )
  TU_B(0x34A59C, true, 0x34A5C0, sub_s(c, 0, 1, 20))
  TU_LABEL(0x34A5A4)
    ee::lwc1(c, 0, gp, -0x7928);
    ee::c_lt_s(c, 1, 0);
  TU_B(0x34A5AC, ee::bc1f(c), 0x34A5BC, )
  TU_B(0x34A5B4, true, 0x34A5C0, add_s(c, 0, 1, 20))
  TU_LABEL(0x34A5BC)
    ee::mov_s(c, 0, 1);
  TU_LABEL(0x34A5C0)
    ee::ld(c, ra, sp, 0x00);
    ee::lwc1(c, 20, sp, 0x10);
  TU_JR_RA(0x34A5C8, ee::addiu(c, sp, sp, 0x20))
TU_ROUTINE_END

// ---- orthonormalise ----------------------------------------------------------------------------

// Row 0 normalised; row 1 less its projection on the new row 0, normalised;
// row 2 = row 0 x row 1; row 3 copied. Each source row is read before the
// destination row of the same number is written, so a0 may equal a1.
// Frame 0x60: the temporary at sp + 0, s0 (a0) at 0x10, s1 (a1) at 0x20, ra
// at 0x30. Row 0 is normalised with a0 and a1 as passed.
TU_ROUTINE(0x34A710)
  TU_ENTRY(0x34A710)
    ee::addiu(c, sp, sp, -0x60);
    ee::sd(c, ra, sp, 0x30);
    ee::sd(c, s0, sp, 0x10);
  TU_JAL(0x34A71C, 0x34A868, ee::sd(c, s1, sp, 0x20))
    ee::addu(c, s0, a0, zero);
    ee::addu(c, s1, a1, zero);
    ee::addiu(c, a0, a1, 0x10);
  TU_JAL(0x34A730, 0x34A840, ee::addu(c, a1, s0, zero))
    ee::mov_s(c, 12, 0);
    ee::addu(c, a0, sp, zero);
  TU_JAL(0x34A748, 0x34AA08, ee::addu(c, a1, s0, zero))
    ee::addu(c, a0, sp, zero);
    ee::addiu(c, a1, s1, 0x10);
  TU_JAL(0x34A75C, 0x34A9D8, ee::addu(c, a2, sp, zero))
    // Row 3 here; no call below touches it.
    ee::lq(c, t0, s1, 0x30);
    ee::sq(c, t0, s0, 0x30);
    ee::addiu(c, a0, s0, 0x10);
  TU_JAL(0x34A774, 0x34A868, ee::addu(c, a1, sp, zero))
    ee::addiu(c, a0, s0, 0x20);
    ee::addu(c, a1, s0, zero);
  TU_JAL(0x34A788, 0x34A820, ee::addiu(c, a2, s0, 0x10))
    ee::ld(c, s0, sp, 0x10);
    ee::ld(c, s1, sp, 0x20);
    ee::ld(c, ra, sp, 0x30);
  TU_JR_RA(0x34A7A0, ee::addiu(c, sp, sp, 0x60))
TU_ROUTINE_END

// ---- transforms ---------------------------------------------------------------------

TU_ROUTINE(0x34A7A8)
  TU_ENTRY(0x34A7A8)
    load_matrix_vf4(c, a1);
    ee::lqc2(c, 8, a2, 0);
    transform_vf8(c);
    ee::sqc2(c, 9, a0, 0);
  TU_JR_RA(0x34A7D0, )
TU_ROUTINE_END

// Destination row i = row i of a2 transformed by a1; each row is read before
// it is written, so a0 may be a1's copy in VF4-VF7 or a2.
TU_ROUTINE(0x34A7D8)
  TU_ENTRY(0x34A7D8)
    load_matrix_vf4(c, a1);
    ee::addiu(c, a3, zero, 4);
  TU_ENTRY(0x34A7EC)
    ee::lqc2(c, 8, a2, 0);
    transform_vf8(c);
    ee::sqc2(c, 9, a0, 0);
    ee::addiu(c, a3, a3, -1);
    ee::addiu(c, a0, a0, 0x10);
  TU_B(0x34A80C, R(c, a3) != 0, 0x34A7EC, ee::addiu(c, a2, a2, 0x10))
  TU_JR_RA(0x34A814, )
TU_ROUTINE_END

// ---- vector products --------------------------------------------------------------

TU_ROUTINE(0x34A820)
  TU_ENTRY(0x34A820)
    ee::lqc2(c, 4, a1, 0);
    ee::lqc2(c, 5, a2, 0);
    vsub(c, mXYZW, 6, 0, 0);
    vu0_opmula(c.vu0, 4, 5);
    vu0_opmsub(c.vu0, 6, 5, 4);
    ee::sqc2(c, 6, a0, 0);
  TU_JR_RA(0x34A838, )
TU_ROUTINE_END

// (x + y) + z of the products; v0 gets all of VF5.
TU_ROUTINE(0x34A840)
  TU_ENTRY(0x34A840)
    ee::lqc2(c, 4, a0, 0);
    ee::lqc2(c, 5, a1, 0);
    vmul(c, mXYZ, 5, 4, 5);
    vaddbc(c, mX, 5, 5, 5, fy);
    vaddbc(c, mX, 5, 5, 5, fz);
    ee::qmfc2(c, v0, 5);
    ee::mtc1(c, v0, 0);
  TU_JR_RA(0x34A85C, )
TU_ROUTINE_END

TU_ROUTINE(0x34A868)
  TU_ENTRY(0x34A868)
    ee::lqc2(c, 4, a1, 0);
    vmul(c, mXYZ, 5, 4, 4);
    vaddbc(c, mX, 5, 5, 5, fy);
    vaddbc(c, mX, 5, 5, 5, fz);
    vsqrt(c, 5, fx);
    vaddq(c, mX, 5, 0);
    vdiv(c, 0, fw, 5, fx);
    vsub(c, mXYZW, 6, 0, 0);
    vmulq(c, mXYZ, 6, 4);
    ee::sqc2(c, 6, a0, 0);
  TU_JR_RA(0x34A890, )
TU_ROUTINE_END

// All four rows are loaded before the first store, so a0 may equal a1.
TU_ROUTINE(0x34A8A0)
  TU_ENTRY(0x34A8A0)
    ee::lq(c, t0, a1, 0x00);
    ee::lq(c, t1, a1, 0x10);
    ee::lq(c, t2, a1, 0x20);
    ee::lq(c, t3, a1, 0x30);
    pextlw(c, t4, t1, t0);
    pextuw(c, t5, t1, t0);
    pextlw(c, t6, t3, t2);
    pextuw(c, t7, t3, t2);
    ee::pcpyld(c, t0, t6, t4);
    ee::pcpyud(c, t1, t4, t6);
    ee::pcpyld(c, t2, t7, t5);
    ee::pcpyud(c, t3, t5, t7);
    ee::sq(c, t0, a0, 0x00);
    ee::sq(c, t1, a0, 0x10);
    ee::sq(c, t2, a0, 0x20);
    ee::sq(c, t3, a0, 0x30);
  TU_JR_RA(0x34A8E0, )
TU_ROUTINE_END

// ---- scaling and division -----------------------------------------------------------

TU_ROUTINE(0x34A958)
  TU_ENTRY(0x34A958)
    ee::lqc2(c, 4, a1, 0);
    ee::mfc1(c, t0, 12);
    ee::qmtc2(c, t0, 5);
    vdiv(c, 0, fw, 5, fx);
    vmulq(c, mXYZW, 4, 4);
    ee::sqc2(c, 4, a0, 0);
  TU_JR_RA(0x34A970, )
TU_ROUTINE_END

TU_ROUTINE(0x34A978)
  TU_ENTRY(0x34A978)
    ee::lqc2(c, 4, a1, 0);
    ee::mfc1(c, t0, 12);
    ee::qmtc2(c, t0, 5);
    vdiv(c, 0, fw, 5, fx);
    vmulq(c, mXYZ, 4, 4);
    ee::sqc2(c, 4, a0, 0);
  TU_JR_RA(0x34A990, )
TU_ROUTINE_END

// t A + (1 - t) B with 1 - t = (VF0.x + VF0.w) - t.
TU_ROUTINE(0x34A998)
  TU_ENTRY(0x34A998)
    ee::lqc2(c, 4, a1, 0);
    ee::lqc2(c, 5, a2, 0);
    ee::mfc1(c, t0, 12);
    ee::qmtc2(c, t0, 6);
    vaddbc(c, mX, 7, 0, 0, fw);
    vsub(c, mX, 8, 7, 6);
    vmulabc(c, mXYZW, 4, 6, fx);
    vmaddbc(c, mXYZW, 9, 5, 8, fx);
  TU_JR_RA(0x34A9B8, ee::sqc2(c, 9, a0, 0))
TU_ROUTINE_END

TU_ROUTINE(0x34A9C0)
  TU_ENTRY(0x34A9C0)
    ee::lqc2(c, 4, a1, 0);
    ee::lqc2(c, 5, a2, 0);
    vadd(c, mXYZW, 6, 4, 5);
    ee::sqc2(c, 6, a0, 0);
  TU_JR_RA(0x34A9D0, )
TU_ROUTINE_END

TU_ROUTINE(0x34A9D8)
  TU_ENTRY(0x34A9D8)
    ee::lqc2(c, 4, a1, 0);
    ee::lqc2(c, 5, a2, 0);
    vsub(c, mXYZW, 6, 4, 5);
    ee::sqc2(c, 6, a0, 0);
  TU_JR_RA(0x34A9E8, )
TU_ROUTINE_END

TU_ROUTINE(0x34A9F0)
  TU_ENTRY(0x34A9F0)
    ee::lqc2(c, 4, a1, 0);
    ee::lqc2(c, 5, a2, 0);
    vmul(c, mXYZW, 6, 4, 5);
    ee::sqc2(c, 6, a0, 0);
  TU_JR_RA(0x34AA00, )
TU_ROUTINE_END

// VF5 takes all 128 bits of t0, its low word $f12.
TU_ROUTINE(0x34AA08)
  TU_ENTRY(0x34AA08)
    ee::lqc2(c, 4, a1, 0);
    ee::mfc1(c, t0, 12);
    ee::qmtc2(c, t0, 5);
    vmulbc(c, mXYZW, 6, 4, 5, fx);
  TU_JR_RA(0x34AA18, ee::sqc2(c, 6, a0, 0))
TU_ROUTINE_END

// Rows 0-2 copied through a3, t0, t1; row 3 with a2's x, y, z added.
TU_ROUTINE(0x34AA20)
  TU_ENTRY(0x34AA20)
    ee::lq(c, a3, a1, 0x00);
    ee::lq(c, t0, a1, 0x10);
    ee::lq(c, t1, a1, 0x20);
    ee::lqc2(c, 4, a1, 0x30);
    ee::lqc2(c, 5, a2, 0);
    vadd(c, mXYZ, 4, 4, 5);
    ee::sq(c, a3, a0, 0x00);
    ee::sq(c, t0, a0, 0x10);
    ee::sq(c, t1, a0, 0x20);
    ee::sqc2(c, 4, a0, 0x30);
  TU_JR_RA(0x34AA48, )
TU_ROUTINE_END

// ---- copies, conversions, identity ------------------------------------------------------

TU_ROUTINE(0x34AA50)
  TU_ENTRY(0x34AA50)
    ee::lq(c, a2, a1, 0);
    ee::sq(c, a2, a0, 0);
  TU_JR_RA(0x34AA58, )
TU_ROUTINE_END

TU_ROUTINE(0x34AA60)
  TU_ENTRY(0x34AA60)
    ee::lq(c, a2, a1, 0x00);
    ee::lq(c, a3, a1, 0x10);
    ee::lq(c, t0, a1, 0x20);
    ee::lq(c, t1, a1, 0x30);
    ee::sq(c, a2, a0, 0x00);
    ee::sq(c, a3, a0, 0x10);
    ee::sq(c, t0, a0, 0x20);
    ee::sq(c, t1, a0, 0x30);
  TU_JR_RA(0x34AA80, )
TU_ROUTINE_END

TU_ROUTINE(0x34AA88)
  TU_ENTRY(0x34AA88)
    ee::lqc2(c, 4, a1, 0);
    vftoi(c, mXYZW, 5, 4, 4);
    ee::sqc2(c, 5, a0, 0);
  TU_JR_RA(0x34AA94, )
TU_ROUTINE_END

TU_ROUTINE(0x34AAA8)
  TU_ENTRY(0x34AAA8)
    ee::lqc2(c, 4, a1, 0);
    vitof(c, mXYZW, 5, 4, 4);
    ee::sqc2(c, 5, a0, 0);
  TU_JR_RA(0x34AAB4, )
TU_ROUTINE_END

// VF4 = (0, 0, 0, 1), each VMR32 moves the 1 one field up.
TU_ROUTINE(0x34AAC8)
  TU_ENTRY(0x34AAC8)
    vsub(c, mXYZW, 4, 0, 0);
    vadd(c, mW, 4, 4, 0);
    vmr32(c, mXYZW, 5, 4);
    vmr32(c, mXYZW, 6, 5);
    vmr32(c, mXYZW, 7, 6);
    ee::sqc2(c, 7, a0, 0x00);
    ee::sqc2(c, 6, a0, 0x10);
    ee::sqc2(c, 5, a0, 0x20);
  TU_JR_RA(0x34AAE8, ee::sqc2(c, 4, a0, 0x30))
TU_ROUTINE_END

// ---- rotations ---------------------------------------------------------------------------

// a0 = a1 R, row by row, so a0 may equal a1. The angle x in $f12 becomes
// phi = pi/2 - x (x >= 0, -0.0 included) or pi/2 + x with a3 = 1, handed to
// the sine helper 0x34AAF0 in $f12 and VF6.x with ra kept in a2. The helper
// leaves s in VF4.x, c in VF4.y and VF5 cleared; R is built from VF5 on the
// identity. a0 and a1 are left as passed. The words with no effect here are
// not written out.
// Placed, not read: the callers' views give the angle rule, the helper's
// call and results, R and the row loop, but not each instruction, so the
// instruction choice and order here (the compare and branch-likely of the
// head, R from VMR32 of VF0 and four ADDbc/SUBbc, the row loop's registers)
// and the cycle charges that follow from them are placed; the sticky status
// bits depend on the R build.
TU_ROUTINE(0x34AB68)
  TU_ENTRY(0x34AB68)
    rotation_head(c);
  TU_BL(0x34AB80, ee::bc1f(c), 0x34AB90, sub_s(c, 12, 0, 12))
    add_s(c, 12, 0, 12);
    ee::addiu(c, a3, zero, 1);
  TU_LABEL(0x34AB90)
    ee::addu(c, a2, ra, zero);
    ee::mfc1(c, t0, 12);
  TU_JAL(0x34AB98, 0x34AAF0, ee::qmtc2(c, t0, 6))
    // R rows (c, s, 0, 0), (-s, c, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1).
    rotation_identity(c);
    vaddbc(c, mX, 6, 5, 4, fy);
    vaddbc(c, mY, 6, 5, 4, fx);
    vsubbc(c, mX, 7, 5, 4, fx);
    vaddbc(c, mY, 7, 5, 4, fy);
    rotation_operands(c);
  TU_ENTRY(0x34ABDC)
    rotate_row(c);
  TU_B(0x34ABFC, R(c, t0) != 0, 0x34ABDC, ee::addiu(c, a3, a3, 0x10))
  TU_JR_RA(0x34AC04, )
TU_ROUTINE_END

// As 0x34AB68 about X. Also the loop head of the jump back from 0x34AD60.
TU_ROUTINE(0x34AC10)
  TU_ENTRY(0x34AC10)
    rotation_head(c);
  TU_BL(0x34AC28, ee::bc1f(c), 0x34AC38, sub_s(c, 12, 0, 12))
    add_s(c, 12, 0, 12);
    ee::addiu(c, a3, zero, 1);
  TU_LABEL(0x34AC38)
    ee::addu(c, a2, ra, zero);
    ee::mfc1(c, t0, 12);
  TU_JAL(0x34AC40, 0x34AAF0, ee::qmtc2(c, t0, 6))
    // R rows (1, 0, 0, 0), (0, c, s, 0), (0, -s, c, 0), (0, 0, 0, 1).
    rotation_identity(c);
    vaddbc(c, mY, 7, 5, 4, fy);
    vaddbc(c, mZ, 7, 5, 4, fx);
    vsubbc(c, mY, 8, 5, 4, fx);
    vaddbc(c, mZ, 8, 5, 4, fy);
    rotation_operands(c);
  TU_ENTRY(0x34AC88)
    rotate_row(c);
  TU_B(0x34ACA8, R(c, t0) != 0, 0x34AC88, ee::addiu(c, a3, a3, 0x10))
  TU_JR_RA(0x34ACB0, )
TU_ROUTINE_END

// As 0x34AB68 about Y.
TU_ROUTINE(0x34ACB8)
  TU_ENTRY(0x34ACB8)
    rotation_head(c);
  TU_BL(0x34ACD0, ee::bc1f(c), 0x34ACE0, sub_s(c, 12, 0, 12))
    add_s(c, 12, 0, 12);
    ee::addiu(c, a3, zero, 1);
  TU_LABEL(0x34ACE0)
    ee::addu(c, a2, ra, zero);
    ee::mfc1(c, t0, 12);
  TU_JAL(0x34ACE8, 0x34AAF0, ee::qmtc2(c, t0, 6))
    // R rows (c, 0, -s, 0), (0, 1, 0, 0), (s, 0, c, 0), (0, 0, 0, 1).
    rotation_identity(c);
    vaddbc(c, mX, 6, 5, 4, fy);
    vsubbc(c, mZ, 6, 5, 4, fx);
    vaddbc(c, mX, 8, 5, 4, fx);
    vaddbc(c, mZ, 8, 5, 4, fy);
    rotation_operands(c);
  TU_ENTRY(0x34AD30)
    rotate_row(c);
  TU_B(0x34AD50, R(c, t0) != 0, 0x34AD30, ee::addiu(c, a3, a3, 0x10))
  TU_JR_RA(0x34AD58, )
TU_ROUTINE_END

// About Z by a2[2], about Y by a2[1] in place, then on into the rotation about
// X by a2[0] in place. Frame 0x30: s0 (a0) at 0, s1 (a2) at 0x10, ra at 0x20.
// The words with no effect here are not written out.
TU_ROUTINE(0x34AD60)
  TU_ENTRY(0x34AD60)
    ee::addiu(c, sp, sp, -0x30);
    ee::sd(c, s0, sp, 0x00);
    ee::sd(c, s1, sp, 0x10);
    ee::sd(c, ra, sp, 0x20);
    ee::addu(c, s0, a0, zero);
    ee::addu(c, s1, a2, zero);
  TU_JAL(0x34AD80, 0x34AB68, ee::lwc1(c, 12, a2, 8))
    ee::addu(c, a0, s0, zero);
    ee::addu(c, a1, s0, zero);
  TU_JAL(0x34ADA0, 0x34ACB8, ee::lwc1(c, 12, s1, 4))
    ee::addu(c, a0, s0, zero);
    ee::addu(c, a1, s0, zero);
    ee::lwc1(c, 12, s1, 0);
    ee::ld(c, s0, sp, 0x00);
    ee::ld(c, s1, sp, 0x10);
    ee::ld(c, ra, sp, 0x20);
  TU_JX(0x34ADC0, 0x34AC10, ee::addiu(c, sp, sp, 0x30))
TU_ROUTINE_END

// ---- projection matrix -------------------------------------------------------------------

// From $f12-$f19 and p, the float at the caller's sp + 0 (0xA0(sp) here):
// a0 = P S with P the identity carrying $f12 in [0][0] and [1][1], 0 in
// [2][2] and [3][3], 1.0 in [2][3] and [3][2], and S the identity carrying
// $f13, $f14, d in the diagonal and $f15, $f16, e in row 3. Frame 0xA0: S at
// sp + 0, s0 at 0x40, ra at 0x48, $f20-$f26 from 0x50.
// The first block is 34 instructions; the words in it with no effect here are
// not written out.
TU_ROUTINE(0x34AFB0)
  TU_ENTRY(0x34AFB0)
    ee::addiu(c, sp, sp, -0xA0);
    ee::sd(c, s0, sp, 0x40);
    ee::sd(c, ra, sp, 0x48);
    for (u32 i = 0; i < 7; ++i) ee::swc1(c, 20 + i, sp, static_cast<i32>(0x50 + 4 * i));
    ee::addu(c, s0, a0, zero);
    ee::lwc1(c, 0, sp, 0xA0);
    // d = p $f19 ($f18 - $f17) / (p - $f19)
    sub_s(c, 1, 18, 17);
    mul_s(c, 2, 0, 19);
    mul_s(c, 2, 2, 1);
    sub_s(c, 3, 0, 19);
    div_s(c, 21, 2, 3);
    // e = (p $f17 - $f18 $f19) / (p - $f19)
    mul_s(c, 1, 0, 17);
    mul_s(c, 2, 18, 19);
    sub_s(c, 1, 1, 2);
    div_s(c, 20, 1, 3);
    ee::mov_s(c, 22, 12);
    ee::mov_s(c, 24, 13);
    // Hor-plus: three quarters of the horizontal scale, not charged.
    if (ps2::horplus) c.fpr[24] = fpu_mul(c.fpr[13], 0x3F400000u);
    ee::mov_s(c, 23, 14);
    ee::mov_s(c, 26, 15);
  TU_JAL(0x34B030, 0x34AAC8, ee::mov_s(c, 25, 16))
    ee::swc1(c, 22, s0, 0x00);
    ee::swc1(c, 22, s0, 0x14);
    ee::sw(c, zero, s0, 0x28);
    ee::sw(c, zero, s0, 0x3C);
    ee::lui(c, v0, 0x3F80);
    ee::mtc1(c, v0, 1);
    ee::swc1(c, 1, s0, 0x2C);
    ee::swc1(c, 1, s0, 0x38);
  TU_JAL(0x34B058, 0x34AAC8, ee::addu(c, a0, sp, zero))
    ee::swc1(c, 24, sp, 0x00);
    ee::swc1(c, 23, sp, 0x14);
    ee::swc1(c, 21, sp, 0x28);
    ee::swc1(c, 26, sp, 0x30);
    ee::swc1(c, 25, sp, 0x34);
    ee::swc1(c, 20, sp, 0x38);
    ee::addu(c, a0, s0, zero);
    ee::addu(c, a1, sp, zero);
  TU_JAL(0x34B080, 0x34A7D8, ee::addu(c, a2, s0, zero))
    ee::ld(c, s0, sp, 0x40);
    ee::ld(c, ra, sp, 0x48);
    for (u32 i = 0; i < 7; ++i) ee::lwc1(c, 20 + i, sp, static_cast<i32>(0x50 + 4 * i));
  TU_JR_RA(0x34B0AC, ee::addiu(c, sp, sp, 0xA0))
TU_ROUTINE_END

// ---- vertices ------------------------------------------------------------------------------

// Per vector: transform, x y z over w, 12.4 fixed point; with t0 != 0 z and w
// as plain integers.
TU_ROUTINE(0x34B248)
  TU_ENTRY(0x34B248)
    load_matrix_vf4(c, a1);
  TU_ENTRY(0x34B258)
    ee::lqc2(c, 8, a2, 0);
    project_vf8(c);
  TU_B(0x34B278, R(c, t0) == 0, 0x34B284, )
    vftoi(c, mZ | mW, 10, 9, 0);
  TU_LABEL(0x34B284)
    ee::sqc2(c, 10, a0, 0);
    ee::addiu(c, a3, a3, -1);
    ee::addiu(c, a0, a0, 0x10);
  TU_B(0x34B290, R(c, a3) != 0, 0x34B258, ee::addiu(c, a2, a2, 0x10))
  TU_JR_RA(0x34B298, )
TU_ROUTINE_END

// One vector as in 0x34B248, with a3 != 0 selecting the plain integer z and w.
// The words with no effect here (waits, nops) are not written out.
TU_ROUTINE(0x34B2A0)
  TU_ENTRY(0x34B2A0)
    load_matrix_vf4(c, a1);
    ee::lqc2(c, 8, a2, 0);
    project_vf8(c);
  TU_B(0x34B320, R(c, a3) == 0, 0x34B32C, )
    vftoi(c, mZ | mW, 10, 9, 0);
  TU_LABEL(0x34B32C)
    ee::sqc2(c, 10, a0, 0);
  TU_JR_RA(0x34B330, )
TU_ROUTINE_END

TU_ROUTINE(0x34B338)
  TU_ENTRY(0x34B338)
    ee::lqc2(c, 4, a1, 0);
    ee::mfc1(c, t0, 12);
    ee::qmtc2(c, t0, 5);
    vmulbc(c, mXYZ, 4, 4, 5, fx);
  TU_JR_RA(0x34B348, ee::sqc2(c, 4, a0, 0))
TU_ROUTINE_END

// Points a3[0..t0) through the matrix a2 against a0 w and a1 w in x, y, w:
// v0 = 0 at the first point with p - a0 w and a1 w - p free of zero and sign,
// 1 when there is none. The status is cleared after the scaling, so only the
// two differences count. The words with no effect here are not written out.
TU_ROUTINE(0x34B3F8)
  TU_ENTRY(0x34B3F8)
    load_matrix_vf4(c, a2);
    ee::lqc2(c, 10, a0, 0);
    ee::lqc2(c, 11, a1, 0);
  TU_ENTRY(0x34B41C)
    ee::lqc2(c, 8, a3, 0);
    transform_vf8(c);
    vmulbc(c, mX | mY | mW, 12, 10, 9, fw);
    vmulbc(c, mX | mY | mW, 13, 11, 9, fw);
    ee::ctc2(c, zero, 16);
    vsub(c, mX | mY | mW, 12, 9, 12);
    vsub(c, mX | mY | mW, 13, 13, 9);
    ee::cfc2(c, v0, 16);
    ee::andi(c, v0, v0, 0xC0);
  TU_B(0x34B464, R(c, v0) == 0, 0x34B480, )
    ee::addiu(c, t0, t0, -1);
  TU_B(0x34B470, R(c, t0) != 0, 0x34B41C, ee::addiu(c, a3, a3, 0x10))
  TU_JR_RA(0x34B478, ee::addiu(c, v0, zero, 1))
  TU_LABEL(0x34B480)
  TU_JR_RA(0x34B480, )
TU_ROUTINE_END

// ---- VIF0 and VU0 reset -----------------------------------------------------------------

// MARK and ERR cleared, FBRST reset, VU0 control register 28 with bit 1 set,
// then two quadwords into the VIF0 FIFO. 23 instructions; the words with no
// effect here (syncs, nops) are not written out.
TU_ROUTINE(0x34B488)
  TU_ENTRY(0x34B488)
    ee::lui(c, v0, 0x1000);
    ee::ori(c, v0, v0, 0x3800);
    ee::sw(c, zero, v0, 0x30);
    ee::sw(c, zero, v0, 0x20);
    ee::addiu(c, v1, zero, 1);
    ee::sw(c, v1, v0, 0x10);
    ee::cfc2(c, v1, 28);
    ee::ori(c, v1, v1, 2);
    ee::ctc2(c, v1, 28);
    ee::lui(c, a0, 0x4F);
    ee::ori(c, a0, a0, 0x5710);
    ee::lui(c, a1, 0x1000);
    ee::ori(c, a1, a1, 0x4000);
    ee::lq(c, t0, a0, 0x00);
    ee::sq(c, t0, a1, 0);
    ee::lq(c, t1, a0, 0x10);
    ee::sq(c, t1, a1, 0);
  TU_JR_RA(0x34B4DC, )
TU_ROUTINE_END

#include "generated/units/00348000/u_00348000_inverse.inc"
#include "generated/units/00348000/u_00348000_rows.inc"
#include "generated/units/00348000/u_00348000_pushout.inc"
#include "generated/units/00348000/u_00348000_trig.inc"

TU_UNIT_END(00348000)
