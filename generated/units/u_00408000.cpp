// Unit 0x408000-0x40BFFF: the reduction by pi/2, the single-precision square
// root, the sine and cosine kernels, the arc tangent, the float bit routines
// and the signed 64-bit division.
// Routines not listed in ROUTINES answer as the dispatcher's miss.
#include "generated/units/entries/all.h"
#include "generated/units/entries/e_00408000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"

using namespace ee_regs;

namespace {

// COP1 arithmetic on register numbers, with the console's rules.
inline void add_s(EeContext& c, u32 fd, u32 fs, u32 ft) { c.fpr[fd] = fpu_add(c.fpr[fs], c.fpr[ft]); }
inline void sub_s(EeContext& c, u32 fd, u32 fs, u32 ft) { c.fpr[fd] = fpu_sub(c.fpr[fs], c.fpr[ft]); }
inline void mul_s(EeContext& c, u32 fd, u32 fs, u32 ft) { c.fpr[fd] = fpu_mul(c.fpr[fs], c.fpr[ft]); }
inline void div_s(EeContext& c, u32 fd, u32 fs, u32 ft) { fpu_div(c, fd, c.fpr[fs], c.fpr[ft]); }
inline void cvt_w_s(EeContext& c, u32 fd, u32 fs) { c.fpr[fd] = static_cast<u32>(fpu_cvt_w(c.fpr[fs])); }
inline void cvt_s_w(EeContext& c, u32 fd, u32 fs) { c.fpr[fd] = fpu_cvt_s(static_cast<i32>(c.fpr[fs])); }

}  // namespace

namespace tu_00408000_layout {
struct Placed {
  u32 start;
  const char* what;
};
// Block charges that follow from placed layouts rather than stated counts.
[[maybe_unused]] inline constexpr Placed kPlacedLayout[] = {
    {0x409FA8, "reduce_pio2f: 13 + 3 to the 3pi/4 test, 5 before the fabsf call, 3 nop before the split loop, "
               "a nop before the zero-piece loop and two in it (9 a pass)"},
    {0x40A388, "sqrtf_core: 25 (+1 for an odd exponent) to the root loop, 29 + 7 a pass for exponent 0; "
               "closing 10, 9 without a remainder (12 and 11 do not fit before 0x40A4C0)"},
    {0x40A4C0, "kernel_cosf: 5 words after the return unreached"},
    {0x40AF68, "kernel_sinf: 2 words after the return unreached"},
    {0x40B2D0, "atanf: a1 precomputed and a nop before the fabsf call; 17 words after the return unreached"},
    {0x40B5C0, "floorf: nop after the move and each compare; the j < 0 path after 0x40B640 with its own return"},
    {0x40B6A8, "float_is_nan: nop after the move"},
    {0x40B6D0, "scalbnf: nops after both moves and before the call; the -25 < k <= 0 path after the shared return"},
    {0x40B830, "copysignf: nop after the moves"},
};
}  // namespace tu_00408000_layout

#define ROUTINES(X)                                    \
  X(0x409FA8, 0x40A388) /* guest_reduce_pio2f */       \
  X(0x40A388, 0x40A4C0) /* guest_sqrtf_core */         \
  X(0x40A4C0, 0x40A618) /* guest_kernel_cosf */        \
  X(0x40AF68, 0x40B070) /* guest_kernel_sinf */        \
  X(0x40B070, 0x40B0A8) /* guest_isnan */              \
  X(0x40B2D0, 0x40B578) /* guest_atanf */              \
  X(0x40B578, 0x40B598) /* guest_fabsf */              \
  X(0x40B598, 0x40B5C0) /* guest_float_is_finite */    \
  X(0x40B5C0, 0x40B6A8) /* guest_floorf */             \
  X(0x40B6A8, 0x40B6D0) /* guest_float_is_nan */       \
  X(0x40B6D0, 0x40B830) /* guest_scalbnf */            \
  X(0x40B830, 0x40B860) /* guest_copysignf */          \
  X(0x40B988, 0x40C000) /* guest_sdiv64, on in unit 0x40C000 */

TU_UNIT_BEGIN(00408000, ROUTINES)

// n = the quadrant count of x in f12, y[0] + y[1] at a0 = x - n pi/2 with
// |y[0]| <= pi/4: at once below pi/4, by pi/2 in 24-bit pieces below 3pi/4
// and up to 2^7 pi/2, else by the multi-precision routine on three 8-bit
// pieces of x. Frame 80: tx[3] at 0, s0 at 0x10, s1 at 0x20, s2 at 0x30, ra
// at 0x40. s2 = hx, s0 = ix, s1 = y; f5 = |x|, f6 = fn, f4 = r, f3 = w.
//
// Placed, not read: the instruction choice and order; the words written as
// nop hold that layout.
TU_ROUTINE(0x409FA8)
  TU_ENTRY(0x409FA8)
    ee::addiu(c, sp, sp, -80);
    ee::sd(c, s1, sp, 0x20);
    ee::sd(c, ra, sp, 0x40);
    ee::sd(c, s2, sp, 0x30);
    ee::sd(c, s0, sp, 0x10);
    ee::mfc1(c, s2, 12);
    ee::lui(c, v1, 0x7FFF);
    ee::ori(c, v1, v1, 0xFFFF);
    ee::and_(c, s0, s2, v1);
    ee::addu(c, s1, a0, zero);
    ee::lui(c, v0, 0x3F49);
    ee::ori(c, v0, v0, 0x0FD8);
    ee::slt(c, v0, v0, s0);
  TU_B(0x409FDC, R(c, v0) != 0, 0x409FF4, )
    // |x| <= pi/4: nothing to take off
    ee::swc1(c, 12, s1, 0);
    ee::sw(c, zero, s1, 4);
  TU_J(0x409FEC, 0x40A36C, ee::addu(c, v0, zero, zero))
  TU_LABEL(0x409FF4)
    ee::lui(c, v0, 0x4016);
    ee::ori(c, v0, v0, 0xCBE3);
    ee::slt(c, v0, v0, s0);
  TU_B(0x40A000, R(c, v0) != 0, 0x40A0DC, )
    // below 3pi/4: n = +-1, a second piece near pi/2 itself
    ee::addiu(c, v0, zero, -16);
    ee::and_(c, v0, s0, v0);
    ee::lui(c, at, 0x3FC9);
    ee::ori(c, at, at, 0x0F80);
    ee::mtc1(c, at, 0);
    ee::lui(c, v1, 0x3FC9);
    ee::ori(c, v1, v1, 0x0FD0);
  TU_B(0x40A024, ee::blez(c, s2), 0x40A084, )
    sub_s(c, 12, 12, 0);
  TU_B(0x40A030, R(c, v0) == R(c, v1), 0x40A04C, )
    ee::lui(c, at, 0x3735);
    ee::ori(c, at, at, 0x4443);
    ee::mtc1(c, at, 2);
  TU_J(0x40A044, 0x40A06C, sub_s(c, 1, 12, 2))
  TU_LABEL(0x40A04C)
    ee::lui(c, at, 0x3735);
    ee::ori(c, at, at, 0x4400);
    ee::mtc1(c, at, 0);
    ee::lui(c, at, 0x2E85);
    ee::ori(c, at, at, 0xA308);
    ee::mtc1(c, at, 2);
    sub_s(c, 12, 12, 0);
    sub_s(c, 1, 12, 2);
  TU_LABEL(0x40A06C)
    ee::swc1(c, 1, s1, 0);
    sub_s(c, 3, 12, 1);
    sub_s(c, 3, 3, 2);
    ee::swc1(c, 3, s1, 4);
  TU_J(0x40A07C, 0x40A36C, ee::addiu(c, v0, zero, 1))
  TU_LABEL(0x40A084)
    add_s(c, 12, 12, 0);
  TU_B(0x40A088, R(c, v0) == R(c, v1), 0x40A0A4, )
    ee::lui(c, at, 0x3735);
    ee::ori(c, at, at, 0x4443);
    ee::mtc1(c, at, 2);
  TU_J(0x40A09C, 0x40A0C4, add_s(c, 1, 12, 2))
  TU_LABEL(0x40A0A4)
    ee::lui(c, at, 0x3735);
    ee::ori(c, at, at, 0x4400);
    ee::mtc1(c, at, 0);
    ee::lui(c, at, 0x2E85);
    ee::ori(c, at, at, 0xA308);
    ee::mtc1(c, at, 2);
    add_s(c, 12, 12, 0);
    add_s(c, 1, 12, 2);
  TU_LABEL(0x40A0C4)
    ee::swc1(c, 1, s1, 0);
    sub_s(c, 3, 12, 1);
    add_s(c, 3, 3, 2);
    ee::swc1(c, 3, s1, 4);
  TU_J(0x40A0D4, 0x40A36C, ee::addiu(c, v0, zero, -1))
  TU_LABEL(0x40A0DC)
    ee::lui(c, v0, 0x4349);
    ee::ori(c, v0, v0, 0x0F80);
    ee::slt(c, v0, v0, s0);
  TU_B(0x40A0E8, R(c, v0) != 0, 0x40A26C, )
    // up to 2^7 pi/2: n = |x| 2/pi rounded, pi/2 in up to three pieces
    ee::lui(c, at, 0x3F22);
    ee::ori(c, at, at, 0xF984);
    ee::mtc1(c, at, 1);
    ee::lui(c, at, 0x3F00);
    ee::mtc1(c, at, 2);
  TU_JAL(0x40A104, 0x40B578, )
    ee::mov_s(c, 5, 0);
    mul_s(c, 3, 5, 1);
    add_s(c, 3, 3, 2);
    cvt_w_s(c, 2, 3);
    ee::mfc1(c, a1, 2);
    cvt_s_w(c, 6, 2);
    ee::slti(c, v0, a1, 32);
    ee::lui(c, at, 0x3FC9);
    ee::ori(c, at, at, 0x0F80);
    ee::mtc1(c, at, 0);
    mul_s(c, 4, 6, 0);
    sub_s(c, 4, 5, 4);
    ee::lui(c, at, 0x3735);
    ee::ori(c, at, at, 0x4443);
    ee::mtc1(c, at, 3);
    mul_s(c, 3, 6, 3);
  TU_B(0x40A14C, R(c, v0) == 0, 0x40A17C, ee::sll(c, v1, a1, 2))
    // the quadrant's top bits say whether the first piece can cancel
    ee::lui(c, at, 0x5F);
    ee::addu(c, at, at, v1);
    ee::lw(c, v1, at, 0x4704);
    ee::addiu(c, v0, zero, -256);
    ee::and_(c, v0, s0, v0);
  TU_B(0x40A168, R(c, v0) == R(c, v1), 0x40A17C, )
    sub_s(c, 0, 4, 3);
  TU_J(0x40A174, 0x40A238, ee::swc1(c, 0, s1, 0))
  TU_LABEL(0x40A17C)
    sub_s(c, 0, 4, 3);
    ee::swc1(c, 0, s1, 0);
    ee::sra(c, a2, s0, 23);
    ee::mfc1(c, v0, 0);
    ee::srl(c, v0, v0, 23);
    ee::andi(c, v0, v0, 0xFF);
    ee::subu(c, v0, a2, v0);
    ee::slti(c, v0, v0, 9);
  TU_B(0x40A19C, R(c, v0) != 0, 0x40A238, )
    // more than 8 bits cancelled: the second piece
    ee::mov_s(c, 7, 4);
    ee::lui(c, at, 0x3735);
    ee::ori(c, at, at, 0x4400);
    ee::mtc1(c, at, 0);
    mul_s(c, 3, 6, 0);
    sub_s(c, 4, 7, 3);
    ee::lui(c, at, 0x2E85);
    ee::ori(c, at, at, 0xA308);
    ee::mtc1(c, at, 0);
    mul_s(c, 8, 6, 0);
    sub_s(c, 9, 7, 4);
    sub_s(c, 9, 9, 3);
    sub_s(c, 3, 8, 9);
    sub_s(c, 0, 4, 3);
    ee::swc1(c, 0, s1, 0);
    ee::mfc1(c, v0, 0);
    ee::srl(c, v0, v0, 23);
    ee::andi(c, v0, v0, 0xFF);
    ee::subu(c, v0, a2, v0);
    ee::slti(c, v0, v0, 26);
  TU_B(0x40A1F4, R(c, v0) != 0, 0x40A238, )
    // more than 25: the third piece
    ee::mov_s(c, 7, 4);
    ee::lui(c, at, 0x2E85);
    ee::ori(c, at, at, 0xA300);
    ee::mtc1(c, at, 0);
    mul_s(c, 3, 6, 0);
    sub_s(c, 4, 7, 3);
    ee::lui(c, at, 0x248D);
    ee::ori(c, at, at, 0x3132);
    ee::mtc1(c, at, 0);
    mul_s(c, 8, 6, 0);
    sub_s(c, 9, 7, 4);
    sub_s(c, 9, 9, 3);
    sub_s(c, 3, 8, 9);
    sub_s(c, 0, 4, 3);
    ee::swc1(c, 0, s1, 0);
  TU_LABEL(0x40A238)
    ee::lwc1(c, 0, s1, 0);
    sub_s(c, 1, 4, 0);
    sub_s(c, 1, 1, 3);
  TU_B(0x40A244, ee::bgez(c, s2), 0x40A264, ee::swc1(c, 1, s1, 4))
    ee::neg_s(c, 0, 0);
    ee::neg_s(c, 1, 1);
    ee::swc1(c, 0, s1, 0);
    ee::swc1(c, 1, s1, 4);
  TU_J(0x40A25C, 0x40A36C, ee::subu(c, v0, zero, a1))
  TU_LABEL(0x40A264)
  TU_J(0x40A264, 0x40A36C, ee::addu(c, v0, a1, zero))
  TU_LABEL(0x40A26C)
    ee::lui(c, v0, 0x7F80);
    ee::slt(c, v0, s0, v0);
  TU_B(0x40A274, R(c, v0) != 0, 0x40A290, )
    // exponent 0xFF: x - x
    sub_s(c, 0, 12, 12);
    ee::swc1(c, 0, s1, 0);
    ee::swc1(c, 0, s1, 4);
  TU_J(0x40A288, 0x40A36C, ee::addu(c, v0, zero, zero))
  TU_LABEL(0x40A290)
    // large: x scaled to 2^7, cut into pieces of 8 bits
    ee::sra(c, a2, s0, 23);
    ee::addiu(c, a2, a2, -134);
    ee::sll(c, v0, a2, 23);
    ee::subu(c, s0, s0, v0);
    ee::mtc1(c, s0, 12);
    ee::lui(c, at, 0x4380);
    ee::mtc1(c, at, 2);
    ee::addiu(c, v1, zero, 1);
    ee::addu(c, a0, sp, zero);
    // 0x40A2B4-0x40A2BC: nop
  TU_ENTRY(0x40A2C0)
    cvt_w_s(c, 0, 12);
    ee::mfc1(c, v0, 0);
    ee::addiu(c, v1, v1, -1);
    cvt_s_w(c, 0, 0);
    sub_s(c, 1, 12, 0);
    ee::swc1(c, 0, a0, 0);
    ee::addiu(c, a0, a0, 4);
    mul_s(c, 12, 1, 2);
  TU_B(0x40A2E0, ee::bgez(c, v1), 0x40A2C0, )
    ee::mtc1(c, zero, 1);
    ee::addiu(c, a3, zero, 3);
    ee::c_eq_s(c, 12, 1);
    ee::swc1(c, 12, sp, 8);
  TU_B(0x40A2F8, ee::bc1f(c), 0x40A32C, )
    ee::addiu(c, a3, zero, 2);
    // 0x40A304: nop
  TU_ENTRY(0x40A308)
    // drop trailing zero pieces
    ee::addiu(c, a0, a3, -1);
    ee::sll(c, v0, a0, 2);
    ee::addu(c, v0, sp, v0);
    ee::lwc1(c, 0, v0, 0);
    // 0x40A318: nop
    ee::c_eq_s(c, 0, 1);
    // 0x40A320: nop
  TU_BL(0x40A324, ee::bc1t(c), 0x40A308, ee::addu(c, a3, a0, zero))
  TU_LABEL(0x40A32C)
    ee::addu(c, a0, sp, zero);
    ee::addu(c, a1, s1, zero);
    ee::lui(c, t1, 0x5F);
    ee::ori(c, t1, t1, 0x43F0);
  TU_JAL(0x40A33C, 0x40A618, ee::addiu(c, t0, zero, 2))
    ee::addu(c, a1, v0, zero);
  TU_B(0x40A348, ee::bgez(c, s2), 0x40A36C, ee::addu(c, v0, a1, zero))
    ee::lwc1(c, 0, s1, 0);
    ee::lwc1(c, 1, s1, 4);
    ee::neg_s(c, 0, 0);
    ee::neg_s(c, 1, 1);
    ee::swc1(c, 0, s1, 0);
    ee::swc1(c, 1, s1, 4);
    ee::subu(c, v0, zero, a1);
  TU_LABEL(0x40A36C)
    ee::ld(c, ra, sp, 0x40);
    ee::ld(c, s2, sp, 0x30);
    ee::ld(c, s1, sp, 0x20);
    ee::ld(c, s0, sp, 0x10);
  TU_JR_RA(0x40A37C, ee::addiu(c, sp, sp, 80))
    // 0x40A384: nop
TU_ROUTINE_END

// f0 = the square root of the float pattern in f12, the 24-bit root built one
// bit at a time in integer registers and rounded to nearest. Exponent 0xFF,
// zero and negative patterns take the FPU with the console's rules. A leaf:
// a1 = ix, a2 = m, then r; a3 = s; a0 = count, then q; v1 = t; t0 = m / 2 in
// place.
//
// Placed, not read: the instruction choice and order; the words at
// 0x40A3E8-0x40A404 are not reached.
TU_ROUTINE(0x40A388)
  TU_ENTRY(0x40A388)
    ee::mfc1(c, a1, 12);
    ee::lui(c, v1, 0x7F80);
    ee::and_(c, v0, a1, v1);
  TU_B(0x40A394, R(c, v0) != R(c, v1), 0x40A3A8, ee::sra(c, a2, a1, 23))
    // exponent 0xFF: x * x + x
    mul_s(c, 0, 12, 12);
  TU_JR_RA(0x40A3A0, add_s(c, 0, 0, 12))
  TU_LABEL(0x40A3A8)
  TU_B(0x40A3A8, ee::bgtz(c, a1), 0x40A3D8, ee::lui(c, v0, 0x7F))
    ee::lui(c, v0, 0x7FFF);
    ee::ori(c, v0, v0, 0xFFFF);
    ee::and_(c, v0, a1, v0);
  TU_B(0x40A3BC, R(c, v0) != 0, 0x40A3CC, ee::mov_s(c, 0, 12))
  TU_JR_RA(0x40A3C4, )
  TU_LABEL(0x40A3CC)
    // negative: (x - x) / (x - x), a zero divisor on this FPU
    sub_s(c, 0, 12, 12);
  TU_JR_RA(0x40A3D0, div_s(c, 0, 0, 0))
  TU_LABEL(0x40A3D8)
  TU_B(0x40A3D8, R(c, a2) != 0, 0x40A42C, )
  TU_J(0x40A3E0, 0x40A408, ee::addiu(c, v1, zero, 1))
    // 0x40A3E8-0x40A404: nop
  TU_ENTRY(0x40A408)
    // exponent field 0: shift the fraction up to bit 23, a0 = shifts so far
    ee::sll(c, a1, a1, 1);
    ee::addu(c, a0, v1, zero);
    ee::addiu(c, v1, v1, 1);
    ee::lui(c, v0, 0x80);
    ee::and_(c, v0, a1, v0);
  TU_B(0x40A41C, R(c, v0) == 0, 0x40A408, )
    ee::addiu(c, v0, zero, 1);
    ee::subu(c, a2, v0, a0);
  TU_LABEL(0x40A42C)
    ee::addiu(c, a2, a2, -127);
    ee::lui(c, v0, 0x7F);
    ee::ori(c, v0, v0, 0xFFFF);
    ee::and_(c, a1, a1, v0);
    ee::lui(c, v0, 0x80);
    ee::or_(c, a1, a1, v0);
    ee::andi(c, v0, a2, 1);
  TU_B(0x40A448, R(c, v0) == 0, 0x40A454, ee::addiu(c, v0, zero, -2))
    ee::addu(c, a1, a1, a1);
  TU_LABEL(0x40A454)
    ee::and_(c, v0, a2, v0);
    ee::sll(c, t0, v0, 22);
    ee::addu(c, a1, a1, a1);
    ee::addu(c, a3, zero, zero);
    ee::addu(c, a0, zero, zero);
    ee::lui(c, a2, 0x100);
    ee::addu(c, v1, a3, a2);
  TU_ENTRY(0x40A470)
    // one root bit per pass; t = s + r is ready in v1 at the head
    ee::slt(c, v0, a1, v1);
  TU_BL(0x40A474, R(c, v0) != 0, 0x40A48C, ee::addu(c, a1, a1, a1))
    ee::addu(c, a3, v1, a2);
    ee::subu(c, a1, a1, v1);
    ee::addu(c, a0, a0, a2);
    ee::addu(c, a1, a1, a1);
  TU_LABEL(0x40A48C)
    ee::srl(c, a2, a2, 1);
  TU_BL(0x40A490, R(c, a2) != 0, 0x40A470, ee::addu(c, v1, a3, a2))
    // round to nearest on a non-zero remainder, then place the exponent
    ee::andi(c, v0, a0, 1);
  TU_B(0x40A49C, R(c, a1) == 0, 0x40A4A8, )
    ee::addu(c, a0, a0, v0);
  TU_LABEL(0x40A4A8)
    ee::sra(c, a0, a0, 1);
    ee::lui(c, v1, 0x3F00);
    ee::addu(c, a1, a0, v1);
    ee::addu(c, v0, a1, t0);
  TU_JR_RA(0x40A4B8, ee::mtc1(c, v0, 0))
TU_ROUTINE_END

// f0 = cos(x + y) for |x| <= pi/4, x in f12 and its tail y in f13: an even
// polynomial in z = x * x (f6), with qx taken off both halves from |x| > 0.3.
// A leaf: a0 = |x|'s pattern, v0 the switch and then qx.
//
// Placed, not read: the instruction choice and order; the words at
// 0x40A600-0x40A614 are not reached.
TU_ROUTINE(0x40A4C0)
  TU_ENTRY(0x40A4C0)
    ee::mfc1(c, v0, 12);
    ee::lui(c, v1, 0x7FFF);
    ee::ori(c, v1, v1, 0xFFFF);
    ee::and_(c, a0, v0, v1);
    ee::lui(c, v0, 0x3200);
    ee::slt(c, v0, a0, v0);
  TU_B(0x40A4D8, R(c, v0) == 0, 0x40A4F8, )
    // |x| < 2^-27: 1.0 when x truncates to 0
    cvt_w_s(c, 0, 12);
    ee::mfc1(c, v0, 0);
  TU_B(0x40A4E8, R(c, v0) != 0, 0x40A4F8, ee::lui(c, at, 0x3F80))
  TU_JR_RA(0x40A4F0, ee::mtc1(c, at, 0))
  TU_LABEL(0x40A4F8)
    mul_s(c, 6, 12, 12);
    ee::lui(c, at, 0xAD47);
    ee::ori(c, at, at, 0xD74E);
    ee::mtc1(c, at, 0);
    ee::lui(c, at, 0x310F);
    ee::ori(c, at, at, 0x74F6);
    ee::mtc1(c, at, 2);
    ee::lui(c, at, 0xB493);
    ee::ori(c, at, at, 0xF27C);
    ee::mtc1(c, at, 3);
    ee::lui(c, at, 0x37D0);
    ee::ori(c, at, at, 0x0D01);
    ee::mtc1(c, at, 1);
    ee::lui(c, at, 0xBAB6);
    ee::ori(c, at, at, 0x0B61);
    ee::mtc1(c, at, 4);
    ee::lui(c, at, 0x3D2A);
    ee::ori(c, at, at, 0xAAAB);
    ee::mtc1(c, at, 5);
    ee::lui(c, v0, 0x3E99);
    ee::ori(c, v0, v0, 0x9999);
    ee::slt(c, v0, v0, a0);
    // r = z (cc1 + z (cc2 + z (cc3 + z (cc4 + z (cc5 + z cc6)))))
    mul_s(c, 0, 6, 0);
    add_s(c, 0, 2, 0);
    mul_s(c, 0, 6, 0);
    add_s(c, 0, 3, 0);
    mul_s(c, 0, 6, 0);
    add_s(c, 0, 1, 0);
    mul_s(c, 0, 6, 0);
    add_s(c, 0, 4, 0);
    mul_s(c, 0, 6, 0);
    add_s(c, 0, 5, 0);
    mul_s(c, 1, 6, 0);
  TU_B(0x40A57C, R(c, v0) != 0, 0x40A5B0, )
    // |x| <= 0x3E999999: 1 - (z / 2 - (z r - x y))
    mul_s(c, 1, 6, 1);
    mul_s(c, 2, 12, 13);
    ee::lui(c, at, 0x3F00);
    ee::mtc1(c, at, 3);
    mul_s(c, 3, 6, 3);
    sub_s(c, 1, 1, 2);
    sub_s(c, 3, 3, 1);
    ee::lui(c, at, 0x3F80);
    ee::mtc1(c, at, 0);
  TU_JR_RA(0x40A5A8, sub_s(c, 0, 0, 3))
  TU_LABEL(0x40A5B0)
    // qx = |x| / 4 by its exponent, 0.28125 above 0.78125
    ee::lui(c, at, 0x3F48);
    ee::slt(c, at, at, a0);
  TU_B(0x40A5B8, R(c, at) != 0, 0x40A5C8, ee::lui(c, v0, 0x3E90))
    ee::lui(c, at, 0xFF00);
    ee::addu(c, v0, a0, at);
  TU_LABEL(0x40A5C8)
    ee::mtc1(c, v0, 4);
    mul_s(c, 1, 6, 1);
    mul_s(c, 2, 12, 13);
    ee::lui(c, at, 0x3F00);
    ee::mtc1(c, at, 3);
    mul_s(c, 3, 6, 3);
    sub_s(c, 3, 3, 4);
    ee::lui(c, at, 0x3F80);
    ee::mtc1(c, at, 0);
    sub_s(c, 0, 0, 4);
    sub_s(c, 1, 1, 2);
    sub_s(c, 1, 3, 1);
  TU_JR_RA(0x40A5F8, sub_s(c, 0, 0, 1))
    // 0x40A600-0x40A614: nop
TU_ROUTINE_END

// f0 = sin(x + y) for |x| <= pi/4: an odd polynomial in z = x * x (f5) with
// v = z * x (f6); the tail y in f13 counts only when the flag in a0 is set.
// A leaf: a1 = the flag, a0 = |x|'s pattern.
//
// Placed, not read: the instruction choice and order; 0x40B068-0x40B06C are
// not reached.
TU_ROUTINE(0x40AF68)
  TU_ENTRY(0x40AF68)
    ee::addu(c, a1, a0, zero);
    ee::mfc1(c, v0, 12);
    ee::lui(c, v1, 0x7FFF);
    ee::ori(c, v1, v1, 0xFFFF);
    ee::and_(c, a0, v0, v1);
    ee::lui(c, v0, 0x3200);
    ee::slt(c, v0, a0, v0);
  TU_B(0x40AF84, R(c, v0) == 0, 0x40AFA4, )
    // |x| < 2^-27: x when it truncates to 0
    cvt_w_s(c, 0, 12);
    ee::mfc1(c, v0, 0);
  TU_B(0x40AF94, R(c, v0) != 0, 0x40AFA4, )
  TU_JR_RA(0x40AF9C, ee::mov_s(c, 0, 12))
  TU_LABEL(0x40AFA4)
    mul_s(c, 5, 12, 12);
    ee::lui(c, at, 0x2F2E);
    ee::ori(c, at, at, 0xC9D3);
    ee::mtc1(c, at, 0);
    ee::lui(c, at, 0xB2D7);
    ee::ori(c, at, at, 0x2F34);
    ee::mtc1(c, at, 1);
    ee::lui(c, at, 0x3638);
    ee::ori(c, at, at, 0xEF1B);
    ee::mtc1(c, at, 2);
    ee::lui(c, at, 0xB950);
    ee::ori(c, at, at, 0x0D01);
    ee::mtc1(c, at, 3);
    ee::lui(c, at, 0x3C08);
    ee::ori(c, at, at, 0x8889);
    ee::mtc1(c, at, 4);
    mul_s(c, 6, 5, 12);
    // r = sc2 + z (sc3 + z (sc4 + z (sc5 + z sc6)))
    mul_s(c, 0, 5, 0);
    add_s(c, 0, 1, 0);
    mul_s(c, 0, 5, 0);
    add_s(c, 0, 2, 0);
    mul_s(c, 0, 5, 0);
    add_s(c, 0, 3, 0);
    mul_s(c, 0, 5, 0);
    add_s(c, 1, 4, 0);
  TU_B(0x40B008, R(c, a1) != 0, 0x40B030, )
    // no tail: x + v (z r + sc1)
    mul_s(c, 0, 5, 1);
    ee::lui(c, at, 0xBE2A);
    ee::ori(c, at, at, 0xAAAB);
    ee::mtc1(c, at, 2);
    add_s(c, 0, 0, 2);
    mul_s(c, 0, 6, 0);
  TU_JR_RA(0x40B028, add_s(c, 0, 12, 0))
  TU_LABEL(0x40B030)
    // x - ((z (y / 2 - v r) - y) - v sc1)
    ee::lui(c, at, 0x3F00);
    ee::mtc1(c, at, 0);
    mul_s(c, 0, 13, 0);
    mul_s(c, 2, 6, 1);
    sub_s(c, 0, 0, 2);
    mul_s(c, 0, 5, 0);
    sub_s(c, 0, 0, 13);
    ee::lui(c, at, 0xBE2A);
    ee::ori(c, at, at, 0xAAAB);
    ee::mtc1(c, at, 2);
    mul_s(c, 2, 6, 2);
    sub_s(c, 0, 0, 2);
  TU_JR_RA(0x40B060, sub_s(c, 0, 12, 0))
    // 0x40B068-0x40B06C: nop
TU_ROUTINE_END

// v0 = 1 when the double in a0 is a NaN: exponent 0x7FF and a non-zero
// fraction, the low word folded into bit 0 of the high one. A leaf.
//
// Placed, not read: the instruction choice and order.
TU_ROUTINE(0x40B070)
  TU_ENTRY(0x40B070)
    ee::dsra32(c, v0, a0, 0);
    ee::sll(c, a0, a0, 0);
    ee::subu(c, a1, zero, a0);
    ee::or_(c, a0, a0, a1);
    ee::srl(c, a0, a0, 31);
    ee::lui(c, v1, 0x7FFF);
    ee::ori(c, v1, v1, 0xFFFF);
    ee::and_(c, v0, v0, v1);
    ee::or_(c, v0, v0, a0);
    ee::lui(c, v1, 0x7FF0);
    ee::subu(c, a0, v1, v0);
    ee::srl(c, v0, a0, 31);
  TU_JR_RA(0x40B0A0, )
TU_ROUTINE_END

// f0 = atan x: |x| reduced about 0, 0.5, 1, 1.5 or infinity (seg in a0,
// -1 for none), an odd polynomial from the coefficient table at 0x5F4880 and
// the reduction point's arc tangent from the tables at 0x5F4860 (leading
// parts) and 0x5F4870 (trailing). Frame 48: s0 at 0, s1 at 0x10, ra at 0x20.
// s1 = hx, s0 = ix; z in f10, w in f0.
//
// Placed, not read: the instruction choice and order; the words at
// 0x40B534-0x40B574 are not reached.
TU_ROUTINE(0x40B2D0)
  TU_ENTRY(0x40B2D0)
    ee::addiu(c, sp, sp, -48);
    ee::sd(c, s1, sp, 0x10);
    ee::sd(c, ra, sp, 0x20);
    ee::sd(c, s0, sp, 0);
    ee::mfc1(c, s1, 12);
    ee::lui(c, v1, 0x7FFF);
    ee::ori(c, v1, v1, 0xFFFF);
    ee::and_(c, s0, s1, v1);
    ee::lui(c, v0, 0x7F80);
    ee::lui(c, at, 0x5080);
    ee::slt(c, at, s0, at);
  TU_B(0x40B2FC, R(c, at) != 0, 0x40B344, )
    // |x| >= 2^34: +-atan(inf), exponent 0xFF with a fraction x + x
    ee::slt(c, at, v0, s0);
  TU_B(0x40B308, R(c, at) == 0, 0x40B318, )
  TU_J(0x40B310, 0x40B520, add_s(c, 0, 12, 12))
  TU_LABEL(0x40B318)
    ee::lui(c, v0, 0x5F);
    ee::lui(c, v1, 0x5F);
    ee::lwc1(c, 0, v0, 0x486C);
    ee::lwc1(c, 1, v1, 0x487C);
  TU_B(0x40B328, ee::blez(c, s1), 0x40B338, )
  TU_J(0x40B330, 0x40B520, add_s(c, 0, 0, 1))
  TU_LABEL(0x40B338)
    ee::neg_s(c, 0, 0);
  TU_J(0x40B33C, 0x40B520, sub_s(c, 0, 0, 1))
  TU_LABEL(0x40B344)
    ee::lui(c, at, 0x3EE0);
    ee::slt(c, at, s0, at);
  TU_B(0x40B34C, R(c, at) == 0, 0x40B39C, )
    // |x| < 0.4375: no reduction; below 2^-29 x itself
    ee::lui(c, v0, 0x30FF);
    ee::addiu(c, a0, zero, -1);
    ee::ori(c, at, v0, 0xFFFF);
    ee::slt(c, at, at, s0);
  TU_B(0x40B364, R(c, at) != 0, 0x40B448, )
    ee::lui(c, at, 0x7149);
    ee::ori(c, at, at, 0xF2CA);
    ee::mtc1(c, at, 0);
    ee::lui(c, at, 0x3F80);
    ee::mtc1(c, at, 1);
    add_s(c, 0, 12, 0);
    ee::c_lt_s(c, 1, 0);
    // 0x40B388: nop
  TU_B(0x40B38C, ee::bc1f(c), 0x40B448, )
  TU_J(0x40B394, 0x40B520, ee::mov_s(c, 0, 12))
  TU_LABEL(0x40B39C)
    ee::lui(c, a1, 0x3F98);
    ee::slt(c, a1, s0, a1);
    // 0x40B3A4: nop
  TU_JAL(0x40B3A8, 0x40B578, )
    ee::mov_s(c, 12, 0);
  TU_B(0x40B3B4, R(c, a1) == 0, 0x40B404, ee::lui(c, at, 0x3F30))
    ee::slt(c, at, s0, at);
  TU_B(0x40B3C0, R(c, at) == 0, 0x40B3EC, ee::lui(c, at, 0x3F80))
    // seg 0: (2x - 1) / (2 + x)
    ee::mtc1(c, at, 1);
    add_s(c, 0, 12, 12);
    sub_s(c, 0, 0, 1);
    ee::lui(c, at, 0x4000);
    ee::mtc1(c, at, 2);
    add_s(c, 2, 2, 12);
    div_s(c, 12, 0, 2);
  TU_J(0x40B3E4, 0x40B448, ee::addu(c, a0, zero, zero))
  TU_LABEL(0x40B3EC)
    // seg 1: (x - 1) / (x + 1)
    ee::mtc1(c, at, 1);
    sub_s(c, 0, 12, 1);
    add_s(c, 2, 12, 1);
    div_s(c, 12, 0, 2);
  TU_J(0x40B3FC, 0x40B448, ee::addiu(c, a0, zero, 1))
  TU_LABEL(0x40B404)
    ee::lui(c, at, 0x401C);
    ee::slt(c, at, s0, at);
  TU_B(0x40B40C, R(c, at) == 0, 0x40B438, ee::lui(c, at, 0x3F80))
    // seg 2: (x - 1.5) / (1.5 x + 1)
    ee::mtc1(c, at, 1);
    ee::lui(c, at, 0x3FC0);
    ee::mtc1(c, at, 2);
    sub_s(c, 0, 12, 2);
    mul_s(c, 3, 12, 2);
    add_s(c, 3, 3, 1);
    div_s(c, 12, 0, 3);
  TU_J(0x40B430, 0x40B448, ee::addiu(c, a0, zero, 2))
  TU_LABEL(0x40B438)
    // seg 3: -1 / x
    ee::lui(c, at, 0xBF80);
    ee::mtc1(c, at, 1);
    div_s(c, 12, 1, 12);
    ee::addiu(c, a0, zero, 3);
  TU_LABEL(0x40B448)
    mul_s(c, 10, 12, 12);
    mul_s(c, 0, 10, 10);
    ee::lui(c, v0, 0x5F);
    // odd terms in f1, z (c0 + w (c2 + w (c4 + w (c6 + w (c8 + w c10)))))
    ee::lwc1(c, 1, v0, 0x48A8);
    mul_s(c, 1, 0, 1);
    ee::lwc1(c, 2, v0, 0x48A0);
    add_s(c, 1, 2, 1);
    mul_s(c, 1, 0, 1);
    ee::lwc1(c, 2, v0, 0x4898);
    add_s(c, 1, 2, 1);
    mul_s(c, 1, 0, 1);
    ee::lwc1(c, 2, v0, 0x4890);
    add_s(c, 1, 2, 1);
    mul_s(c, 1, 0, 1);
    ee::lwc1(c, 2, v0, 0x4888);
    add_s(c, 1, 2, 1);
    mul_s(c, 1, 0, 1);
    ee::lwc1(c, 2, v0, 0x4880);
    add_s(c, 1, 2, 1);
    mul_s(c, 1, 10, 1);
    // even terms in f3, w (c1 + w (c3 + w (c5 + w (c7 + w c9))))
    ee::lwc1(c, 3, v0, 0x48A4);
    mul_s(c, 3, 0, 3);
    ee::lwc1(c, 2, v0, 0x489C);
    add_s(c, 3, 2, 3);
    mul_s(c, 3, 0, 3);
    ee::lwc1(c, 2, v0, 0x4894);
    add_s(c, 3, 2, 3);
    mul_s(c, 3, 0, 3);
    ee::lwc1(c, 2, v0, 0x488C);
    add_s(c, 3, 2, 3);
    mul_s(c, 3, 0, 3);
    ee::lwc1(c, 2, v0, 0x4884);
    add_s(c, 3, 2, 3);
    mul_s(c, 3, 0, 3);
    add_s(c, 4, 1, 3);
  TU_B(0x40B4D4, ee::bgez(c, a0), 0x40B4E8, )
    // seg -1: x - x t
    mul_s(c, 5, 12, 4);
  TU_J(0x40B4E0, 0x40B520, sub_s(c, 0, 12, 5))
  TU_LABEL(0x40B4E8)
    ee::sll(c, v1, a0, 2);
    ee::lui(c, v0, 0x5F);
    ee::ori(c, v0, v0, 0x4870);
    ee::addu(c, v0, v0, v1);
    ee::addiu(c, a0, v0, -16);
    ee::lwc1(c, 6, v0, 0);
    ee::lwc1(c, 7, a0, 0);
    mul_s(c, 5, 12, 4);
    sub_s(c, 5, 5, 6);
    sub_s(c, 5, 5, 12);
    sub_s(c, 0, 7, 5);
  TU_B(0x40B514, ee::bgez(c, s1), 0x40B520, )
    ee::neg_s(c, 0, 0);
  TU_LABEL(0x40B520)
    ee::ld(c, ra, sp, 0x20);
    ee::ld(c, s1, sp, 0x10);
    ee::ld(c, s0, sp, 0);
  TU_JR_RA(0x40B52C, ee::addiu(c, sp, sp, 48))
    // 0x40B534-0x40B574: nop
TU_ROUTINE_END

// f0 = f12 with bit 31 cleared. A leaf.
//
// Placed, not read: the instruction choice and order; 0x40B594 is not reached.
TU_ROUTINE(0x40B578)
  TU_ENTRY(0x40B578)
    ee::mfc1(c, v1, 12);
    ee::lui(c, v0, 0x7FFF);
    ee::ori(c, v0, v0, 0xFFFF);
    ee::and_(c, v1, v1, v0);
    ee::mtc1(c, v1, 0);
  TU_JR_RA(0x40B58C, )
    // 0x40B594: nop
TU_ROUTINE_END

// v0 = 0 when the exponent field of f12 is 0xFF, else 1. A leaf.
//
// Placed, not read: the instruction choice and order; 0x40B5BC is not reached.
TU_ROUTINE(0x40B598)
  TU_ENTRY(0x40B598)
    ee::mfc1(c, v0, 12);
    ee::lui(c, a0, 0x7FFF);
    ee::ori(c, a0, a0, 0xFFFF);
    ee::and_(c, v0, v0, a0);
    ee::lui(c, v1, 0x8080);
    ee::addu(c, v0, v0, v1);
    ee::srl(c, v0, v0, 31);
  TU_JR_RA(0x40B5B4, )
    // 0x40B5BC: nop
TU_ROUTINE_END

// f0 = f12 rounded toward minus infinity, in the integer registers; the
// "huge + x > 0" test runs on the FPU. A leaf: a0 = ix, a1 = j, a2 = the
// fraction mask below the binary point. Every path but exponent 0xFF leaves
// the result in f12 as well.
//
// Placed, not read: the instruction choice and order, and the j < 0 path
// after the return block with its own return.
TU_ROUTINE(0x40B5C0)
  TU_ENTRY(0x40B5C0)
    ee::mfc1(c, a0, 12);
    // 0x40B5C4: nop
    ee::srl(c, v0, a0, 23);
    ee::andi(c, v0, v0, 0xFF);
    ee::addiu(c, a1, v0, -127);
    ee::slti(c, v1, v0, 0x96);
  TU_B(0x40B5D8, R(c, v1) == 0, 0x40B648, )
  TU_B(0x40B5E0, ee::bltz(c, a1), 0x40B65C, )
    ee::lui(c, v0, 0x7F);
    ee::ori(c, v0, v0, 0xFFFF);
    ee::srav(c, a2, v0, a1);
    ee::and_(c, v1, a0, a2);
  TU_B(0x40B5F8, R(c, v1) == 0, 0x40B640, )
    ee::lui(c, at, 0x7149);
    ee::ori(c, at, at, 0xF2CA);
    ee::mtc1(c, at, 0);
    ee::mtc1(c, zero, 1);
    add_s(c, 0, 12, 0);
    ee::c_lt_s(c, 1, 0);
    // 0x40B618: nop
  TU_B(0x40B61C, ee::bc1f(c), 0x40B640, )
  TU_B(0x40B624, ee::bgez(c, a0), 0x40B638, ee::nor(c, v0, zero, a2))
    ee::lui(c, v1, 0x80);
    ee::srav(c, v1, v1, a1);
    ee::addu(c, a0, a0, v1);
  TU_LABEL(0x40B638)
    ee::and_(c, a0, a0, v0);
    ee::mtc1(c, a0, 12);
  TU_ENTRY(0x40B640)
  TU_JR_RA(0x40B640, ee::mov_s(c, 0, 12))
  TU_LABEL(0x40B648)
    // j >= 23: integral already; exponent 0xFF gives x + x
    ee::addiu(c, v0, zero, 0x80);
  TU_B(0x40B64C, R(c, a1) != R(c, v0), 0x40B640, )
  TU_JR_RA(0x40B654, add_s(c, 0, 12, 12))
  TU_LABEL(0x40B65C)
    // j < 0: +0, -1.0 or x itself (-0)
    ee::lui(c, at, 0x7149);
    ee::ori(c, at, at, 0xF2CA);
    ee::mtc1(c, at, 0);
    ee::mtc1(c, zero, 1);
    add_s(c, 0, 12, 0);
    ee::c_lt_s(c, 1, 0);
    // 0x40B674: nop
  TU_B(0x40B678, ee::bc1f(c), 0x40B6A0, )
    ee::lui(c, v0, 0x7FFF);
  TU_BL(0x40B684, ee::bgez(c, a0), 0x40B69C, ee::addu(c, a0, zero, zero))
    ee::ori(c, v0, v0, 0xFFFF);
    ee::lui(c, v1, 0xBF80);
    ee::and_(c, v0, a0, v0);
    ee::movn(c, a0, v1, v0);
  TU_LABEL(0x40B69C)
    ee::mtc1(c, a0, 12);
  TU_LABEL(0x40B6A0)
  TU_JR_RA(0x40B6A0, ee::mov_s(c, 0, 12))
TU_ROUTINE_END

// v0 = 1 when f12 is exponent 0xFF with a non-zero fraction. A leaf.
//
// Placed, not read: the instruction choice and order; 0x40B6CC is not reached.
TU_ROUTINE(0x40B6A8)
  TU_ENTRY(0x40B6A8)
    ee::mfc1(c, v0, 12);
    // 0x40B6AC: nop
    ee::lui(c, a0, 0x7FFF);
    ee::ori(c, a0, a0, 0xFFFF);
    ee::and_(c, v0, v0, a0);
    ee::lui(c, v1, 0x7F80);
    ee::sltu(c, v0, v1, v0);
  TU_JR_RA(0x40B6C4, )
    // 0x40B6CC: nop
TU_ROUTINE_END

// f0 = f12 * 2^a0 by the exponent field; the exponent-0 argument is scaled
// by 2^25 first on the FPU, overflow and underflow leave through copysign and
// a product with huge or tiny. Frame 32: ra at 0, f20 at 16. x stays in f1.
//
// Placed, not read: the instruction choice and order, and the -25 < k <= 0
// path after the shared return with its own.
TU_ROUTINE(0x40B6D0)
  TU_ENTRY(0x40B6D0)
    ee::addiu(c, sp, sp, -32);
    ee::sd(c, ra, sp, 0);
    ee::swc1(c, 20, sp, 16);
    ee::mfc1(c, a1, 12);
    // 0x40B6E0: nop
    ee::lui(c, a3, 0x7F80);
    ee::daddu(c, a2, a1, zero);
    ee::and_(c, v1, a1, a3);
    ee::srl(c, v1, v1, 23);
  TU_B(0x40B6F4, R(c, v1) != 0, 0x40B75C, ee::mov_s(c, 1, 12))
    ee::lui(c, v0, 0x7FFF);
    ee::ori(c, v0, v0, 0xFFFF);
    ee::and_(c, v0, a2, v0);
  TU_B(0x40B708, R(c, v0) == 0, 0x40B7F0, ee::mov_s(c, 0, 12))
    // exponent field 0: scale by 2^25 and read the exponent again
    ee::lui(c, at, 0x4C00);
    ee::mtc1(c, at, 0);
    mul_s(c, 1, 1, 0);
    ee::mfc1(c, a1, 1);
    // 0x40B720: nop
    ee::daddu(c, a2, a1, zero);
    ee::and_(c, v1, a1, a3);
    ee::srl(c, v1, v1, 23);
    ee::addiu(c, v1, v1, -25);
    ee::lui(c, v0, 0xFFFF);
    ee::ori(c, v0, v0, 0x3CB0);
    ee::slt(c, v0, a0, v0);
  TU_B(0x40B740, R(c, v0) == 0, 0x40B774, )
    ee::lui(c, at, 0x0DA2);
    ee::ori(c, at, at, 0x4260);
    ee::mtc1(c, at, 0);
  TU_J(0x40B754, 0x40B7F0, mul_s(c, 0, 1, 0))
  TU_LABEL(0x40B75C)
    ee::addiu(c, v0, zero, 0xFF);
  TU_B(0x40B760, R(c, v1) != R(c, v0), 0x40B774, )
    ee::mov_s(c, 2, 12);
  TU_J(0x40B76C, 0x40B7F0, add_s(c, 0, 2, 2))
  TU_LABEL(0x40B774)
    ee::addu(c, v1, v1, a0);
    ee::addiu(c, v0, zero, 0xFF);
    ee::slt(c, at, v1, v0);
  TU_B(0x40B780, R(c, at) == 0, 0x40B7D0, )
    ee::lui(c, v0, 0x807F);
    ee::ori(c, v0, v0, 0xFFFF);
    ee::and_(c, v0, a1, v0);
  TU_B(0x40B794, ee::blez(c, v1), 0x40B7AC, )
    ee::sll(c, v1, v1, 23);
    ee::or_(c, a1, v0, v1);
  TU_J(0x40B7A4, 0x40B7F0, ee::mtc1(c, a1, 0))
  TU_LABEL(0x40B7AC)
    ee::slti(c, at, v1, -24);
  TU_B(0x40B7B0, R(c, at) == 0, 0x40B800, )
    // k <= -25: tiny, or huge when n is beyond any exponent range
    ee::ori(c, at, zero, 0xC350);
    ee::slt(c, v0, at, a0);
    ee::lui(c, at, 0x0DA2);
    ee::ori(c, at, at, 0x4260);
  TU_B(0x40B7C8, R(c, v0) == 0, 0x40B7E0, ee::mtc1(c, at, 20))
  TU_LABEL(0x40B7D0)
    ee::lui(c, at, 0x7149);
    ee::ori(c, at, at, 0xF2CA);
    ee::mtc1(c, at, 20);
    // 0x40B7DC: nop
  TU_LABEL(0x40B7E0)
    ee::mov_s(c, 12, 20);
  TU_JAL(0x40B7E4, 0x40B830, ee::mov_s(c, 13, 1))
    mul_s(c, 0, 0, 20);
  TU_LABEL(0x40B7F0)
    ee::ld(c, ra, sp, 0);
    ee::lwc1(c, 20, sp, 16);
  TU_JR_RA(0x40B7F8, ee::addiu(c, sp, sp, 32))
  TU_LABEL(0x40B800)
    // -25 < k <= 0: build x * 2^25 and scale it back on the FPU
    ee::addiu(c, v1, v1, 25);
    ee::sll(c, v1, v1, 23);
    ee::or_(c, a1, v0, v1);
    ee::mtc1(c, a1, 1);
    ee::lui(c, at, 0x3300);
    ee::mtc1(c, at, 0);
    mul_s(c, 0, 1, 0);
    ee::ld(c, ra, sp, 0);
    ee::lwc1(c, 20, sp, 16);
  TU_JR_RA(0x40B824, ee::addiu(c, sp, sp, 32))
TU_ROUTINE_END

// f0 = the magnitude of f12 with the sign of f13. A leaf.
//
// Placed, not read: the instruction choice and order.
TU_ROUTINE(0x40B830)
  TU_ENTRY(0x40B830)
    ee::mfc1(c, v1, 13);
    ee::mfc1(c, a1, 12);
    // 0x40B838: nop
    ee::lui(c, v0, 0x7FFF);
    ee::ori(c, v0, v0, 0xFFFF);
    ee::lui(c, a0, 0x8000);
    ee::and_(c, v1, v1, a0);
    ee::and_(c, a1, a1, v0);
    ee::or_(c, a1, v1, a1);
    ee::mtc1(c, a1, 0);
  TU_JR_RA(0x40B858, )
TU_ROUTINE_END


// v0 = a0 / a1, signed, truncated toward zero: t7 = the sign of the quotient
// (0 or -1), the magnitudes divided as words as in unit 0x40C000's unsigned
// division, t5:a1 = the quotient words; every path jumps to the final block
// at 0x40C008, which negates when t7 is set. A leaf with no frame and no
// stores; it keeps to a0-a3, v0, v1, t0-t8 and HI/LO.
//
// Placed, not read: the instruction choice and order. It keeps the stated
// guards at their addresses; the words written as nop hold that layout.
TU_ROUTINE(0x40B988)
  TU_ENTRY(0x40B988)
    ee::addu(c, t7, zero, zero);
  TU_B(0x40B98C, ee::bgez(c, a0), 0x40B99C, )
    ee::addiu(c, t7, zero, -1);
    ee::dsubu(c, a0, zero, a0);
  TU_LABEL(0x40B99C)
  TU_B(0x40B99C, ee::bgez(c, a1), 0x40B9AC, )
    ee::nor(c, t7, t7, zero);
    ee::dsubu(c, a1, zero, a1);
  TU_LABEL(0x40B9AC)
    ee::dsra32(c, t3, a1, 0);
    ee::dsll32(c, t2, a1, 0);
    ee::dsra32(c, t2, t2, 0);
    ee::dsra32(c, t1, a0, 0);
    ee::dsll32(c, t0, a0, 0);
    ee::dsra32(c, t0, t0, 0);
  TU_B(0x40B9C4, R(c, t3) == 0, 0x40BA7C, )
    // d1 != 0: q1 = 0; q0 = 0 when d1 > n1, else one step on the normalised pair
    ee::sltu(c, v0, t1, t3);
  TU_B(0x40B9D0, R(c, v0) == 0, 0x40B9E0, ee::addu(c, t5, zero, zero))
  TU_JX(0x40B9D8, 0x40C008, ee::addu(c, a1, zero, zero))
  TU_LABEL(0x40B9E0)
    ee::sltiu(c, v0, t3, 0x100);
    ee::lui(c, v1, 0x1);
    ee::sltu(c, v1, t3, v1);
    ee::addu(c, v0, v0, v1);
    ee::lui(c, v1, 0x100);
    ee::sltu(c, v1, t3, v1);
    ee::addu(c, v0, v0, v1);
    ee::sll(c, v0, v0, 3);
    ee::addiu(c, t4, zero, 24);
    ee::subu(c, t4, t4, v0);
    ee::srlv(c, v0, t3, t4);
    ee::lui(c, v1, 0x5F);
    ee::addiu(c, v1, v1, 0x48C8);
    ee::addu(c, v0, v0, v1);
    ee::lbu(c, v0, v0, 0);
    ee::addu(c, v0, v0, t4);
    ee::addiu(c, v1, zero, 32);
    ee::subu(c, t4, v1, v0);
  TU_B(0x40BA28, R(c, t4) != 0, 0x40BEC0, )
    // bm = 0: q0 = n1 > d1 || n0 >= d0
    ee::sltu(c, v0, t3, t1);
    ee::sltu(c, v1, t0, t2);
    ee::xori(c, v1, v1, 1);
  TU_JX(0x40BA3C, 0x40C008, ee::or_(c, a1, v0, v1))
    // 0x40BA44-0x40BA78: nop
  TU_LABEL(0x40BA7C)
    ee::sltu(c, v0, t1, t2);
  TU_B(0x40BA80, R(c, v0) == 0, 0x40BBC4, )
    // d1 = 0 and d0 > n1: normalise, one step, q1 = 0
    ee::addu(c, t5, zero, zero);
    ee::sltiu(c, v0, t2, 0x100);
    ee::lui(c, v1, 0x1);
    ee::sltu(c, v1, t2, v1);
    ee::addu(c, v0, v0, v1);
    ee::lui(c, v1, 0x100);
    ee::sltu(c, v1, t2, v1);
    ee::addu(c, v0, v0, v1);
    ee::sll(c, v0, v0, 3);
    ee::addiu(c, t4, zero, 24);
    ee::subu(c, t4, t4, v0);
    ee::srlv(c, v0, t2, t4);
    ee::lui(c, v1, 0x5F);
    ee::addiu(c, v1, v1, 0x48C8);
    ee::addu(c, v0, v0, v1);
    ee::lbu(c, v0, v0, 0);
    ee::addu(c, v0, v0, t4);
    ee::addiu(c, v1, zero, 32);
    ee::subu(c, t4, v1, v0);
  TU_B(0x40BAD4, R(c, t4) == 0, 0x40BAF8, )
    ee::addiu(c, v0, zero, 32);
    ee::subu(c, t6, v0, t4);
    ee::sllv(c, t2, t2, t4);
    ee::sllv(c, v1, t1, t4);
    ee::srlv(c, v0, t0, t6);
    ee::or_(c, t1, v1, v0);
    ee::sllv(c, t0, t0, t4);
  TU_LABEL(0x40BAF8)
    // a1, t0 = t1:t0 / t2, two half-word digits
    ee::srl(c, t8, t2, 16);
    ee::andi(c, t6, t2, 0xFFFF);
  TU_DIV_GUARD(0x40BB00, R(c, t8) != 0, ee::divu(c, t1, t8))
    ee::mflo(c, a2);
    ee::mfhi(c, v1);
    ee::multu(c, v0, a2, t6);
    ee::sll(c, v1, v1, 16);
    ee::srl(c, a3, t0, 16);
    ee::or_(c, v1, v1, a3);
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BB28, R(c, t4) == 0, 0x40BB58, )
    ee::addiu(c, a2, a2, -1);
    ee::addu(c, v1, v1, t2);
    ee::sltu(c, t4, v1, t2);
  TU_B(0x40BB3C, R(c, t4) != 0, 0x40BB58, )
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BB48, R(c, t4) == 0, 0x40BB58, )
    ee::addiu(c, a2, a2, -1);
    ee::addu(c, v1, v1, t2);
  TU_LABEL(0x40BB58)
    ee::subu(c, v1, v1, v0);
    ee::andi(c, t4, t0, 0xFFFF);
  TU_DIV_GUARD(0x40BB60, R(c, t8) != 0, ee::divu(c, v1, t8))
    ee::mflo(c, a3);
    ee::mfhi(c, v1);
    ee::multu(c, v0, a3, t6);
    ee::sll(c, v1, v1, 16);
    ee::or_(c, v1, v1, t4);
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BB84, R(c, t4) == 0, 0x40BBB0, )
    ee::addiu(c, a3, a3, -1);
    ee::addu(c, v1, v1, t2);
    ee::sltu(c, t4, v1, t2);
  TU_B(0x40BB98, R(c, t4) != 0, 0x40BBB0, ee::sltu(c, t4, v1, v0))
  TU_B(0x40BBA0, R(c, t4) == 0, 0x40BBB0, )
    ee::addiu(c, a3, a3, -1);
    ee::addu(c, v1, v1, t2);
  TU_LABEL(0x40BBB0)
    ee::subu(c, t0, v1, v0);
    ee::sll(c, a2, a2, 16);
    ee::or_(c, a1, a2, a3);
  TU_JX(0x40BBBC, 0x40C008, )
  TU_LABEL(0x40BBC4)
    // d1 = 0 and d0 <= n1; a zero d0 becomes 1 / 0 = 0xFFFFFFFF
  TU_B(0x40BBC4, R(c, t2) != 0, 0x40BBF8, )
    ee::addiu(c, v0, zero, 1);
    // 0x40BBD0: nop
  TU_DIV_GUARD(0x40BBD4, R(c, t2) != 0, ee::divu(c, v0, t2))
    ee::mflo(c, t2);
    // 0x40BBE4-0x40BBF4: nop
  TU_LABEL(0x40BBF8)
    ee::sltiu(c, v0, t2, 0x100);
    ee::lui(c, v1, 0x1);
    ee::sltu(c, v1, t2, v1);
    ee::addu(c, v0, v0, v1);
    ee::lui(c, v1, 0x100);
    ee::sltu(c, v1, t2, v1);
    ee::addu(c, v0, v0, v1);
    ee::sll(c, v0, v0, 3);
    ee::addiu(c, t4, zero, 24);
    ee::subu(c, t4, t4, v0);
    ee::srlv(c, v0, t2, t4);
    ee::lui(c, v1, 0x5F);
    ee::addiu(c, v1, v1, 0x48C8);
    ee::addu(c, v0, v0, v1);
    ee::lbu(c, v0, v0, 0);
    ee::addu(c, v0, v0, t4);
    ee::addiu(c, v1, zero, 32);
    ee::subu(c, t4, v1, v0);
    ee::addiu(c, v0, zero, 32);
  TU_B(0x40BC44, R(c, t4) == 0, 0x40BD50, )
    ee::subu(c, t6, v0, t4);
    ee::sllv(c, t2, t2, t4);
    ee::srlv(c, a0, t1, t6);
    ee::sllv(c, v1, t1, t4);
    ee::srlv(c, v0, t0, t6);
    ee::or_(c, t1, v1, v0);
    ee::sllv(c, t0, t0, t4);
    // 0x40BC68-0x40BC80: nop
    // t5, t1 = a0:t1 / t2, two half-word digits
    ee::srl(c, t8, t2, 16);
    ee::andi(c, t6, t2, 0xFFFF);
  TU_DIV_GUARD(0x40BC8C, R(c, t8) != 0, ee::divu(c, a0, t8))
    ee::mflo(c, a2);
    ee::mfhi(c, v1);
    ee::multu(c, v0, a2, t6);
    ee::sll(c, v1, v1, 16);
    ee::srl(c, a3, t1, 16);
    ee::or_(c, v1, v1, a3);
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BCB4, R(c, t4) == 0, 0x40BCE4, )
    ee::addiu(c, a2, a2, -1);
    ee::addu(c, v1, v1, t2);
    ee::sltu(c, t4, v1, t2);
  TU_B(0x40BCC8, R(c, t4) != 0, 0x40BCE4, )
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BCD4, R(c, t4) == 0, 0x40BCE4, )
    ee::addiu(c, a2, a2, -1);
    ee::addu(c, v1, v1, t2);
  TU_LABEL(0x40BCE4)
    ee::subu(c, v1, v1, v0);
    ee::andi(c, t4, t1, 0xFFFF);
    ee::sll(c, a2, a2, 16);
  TU_DIV_GUARD(0x40BCF0, R(c, t8) != 0, ee::divu(c, v1, t8))
    ee::mflo(c, a3);
    ee::mfhi(c, v1);
    ee::multu(c, v0, a3, t6);
    ee::sll(c, v1, v1, 16);
    ee::or_(c, v1, v1, t4);
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BD14, R(c, t4) == 0, 0x40BD40, )
    ee::addiu(c, a3, a3, -1);
    ee::addu(c, v1, v1, t2);
    ee::sltu(c, t4, v1, t2);
  TU_B(0x40BD28, R(c, t4) != 0, 0x40BD40, ee::sltu(c, t4, v1, v0))
  TU_B(0x40BD30, R(c, t4) == 0, 0x40BD40, )
    ee::addiu(c, a3, a3, -1);
    ee::addu(c, v1, v1, t2);
  TU_LABEL(0x40BD40)
    ee::subu(c, t1, v1, v0);
    ee::or_(c, t5, a2, a3);
  TU_J(0x40BD48, 0x40BD6C, )
  TU_LABEL(0x40BD50)
    // bm = 0: n1 -= d0, q1 = 1
    ee::subu(c, t1, t1, t2);
    ee::addiu(c, t5, zero, 1);
    ee::srl(c, t8, t2, 16);
    // 0x40BD5C-0x40BD68: nop
  TU_LABEL(0x40BD6C)
    // a1, t0 = t1:t0 / t2, two half-word digits
    ee::andi(c, t6, t2, 0xFFFF);
    ee::srl(c, a3, t0, 16);
  TU_DIV_GUARD(0x40BD74, R(c, t8) != 0, ee::divu(c, t1, t8))
    ee::mflo(c, a2);
    ee::mfhi(c, v1);
    ee::multu(c, v0, a2, t6);
    ee::sll(c, v1, v1, 16);
    ee::or_(c, v1, v1, a3);
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BD98, R(c, t4) == 0, 0x40BDC8, )
    ee::addiu(c, a2, a2, -1);
    ee::addu(c, v1, v1, t2);
    ee::sltu(c, t4, v1, t2);
  TU_B(0x40BDAC, R(c, t4) != 0, 0x40BDC8, )
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BDB8, R(c, t4) == 0, 0x40BDC8, )
    ee::addiu(c, a2, a2, -1);
    ee::addu(c, v1, v1, t2);
  TU_LABEL(0x40BDC8)
    ee::subu(c, v1, v1, v0);
    ee::andi(c, t4, t0, 0xFFFF);
  TU_DIV_GUARD(0x40BDD0, R(c, t8) != 0, ee::divu(c, v1, t8))
    ee::mflo(c, a3);
    ee::mfhi(c, v1);
    ee::multu(c, v0, a3, t6);
    ee::sll(c, v1, v1, 16);
    ee::or_(c, v1, v1, t4);
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BDF4, R(c, t4) == 0, 0x40BE20, )
    ee::addiu(c, a3, a3, -1);
    ee::addu(c, v1, v1, t2);
    ee::sltu(c, t4, v1, t2);
  TU_B(0x40BE08, R(c, t4) != 0, 0x40BE20, ee::sltu(c, t4, v1, v0))
  TU_B(0x40BE10, R(c, t4) == 0, 0x40BE20, )
    ee::addiu(c, a3, a3, -1);
    ee::addu(c, v1, v1, t2);
  TU_LABEL(0x40BE20)
    ee::subu(c, t0, v1, v0);
    ee::sll(c, a2, a2, 16);
    ee::or_(c, a1, a2, a3);
  TU_JX(0x40BE2C, 0x40C008, )
    // 0x40BE34-0x40BEBC: nop
  TU_LABEL(0x40BEC0)
    ee::addiu(c, v0, zero, 32);
    ee::subu(c, t6, v0, t4);
    ee::sllv(c, v1, t3, t4);
    ee::srlv(c, v0, t2, t6);
    ee::or_(c, t3, v1, v0);
    ee::sllv(c, t2, t2, t4);
    ee::srlv(c, a0, t1, t6);
    ee::sllv(c, v1, t1, t4);
    ee::srlv(c, v0, t0, t6);
    ee::or_(c, t1, v1, v0);
    ee::sllv(c, t0, t0, t4);
    // a1, t1 = a0:t1 / t3, two half-word digits
    ee::srl(c, t8, t3, 16);
    ee::andi(c, t6, t3, 0xFFFF);
    ee::srl(c, a3, t1, 16);
  TU_DIV_GUARD(0x40BEF8, R(c, t8) != 0, ee::divu(c, a0, t8))
    ee::mflo(c, a2);
    ee::mfhi(c, v1);
    ee::multu(c, v0, a2, t6);
    ee::sll(c, v1, v1, 16);
    ee::or_(c, v1, v1, a3);
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BF1C, R(c, t4) == 0, 0x40BF4C, )
    ee::addiu(c, a2, a2, -1);
    ee::addu(c, v1, v1, t3);
    ee::sltu(c, t4, v1, t3);
  TU_B(0x40BF30, R(c, t4) != 0, 0x40BF4C, )
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BF3C, R(c, t4) == 0, 0x40BF4C, )
    ee::addiu(c, a2, a2, -1);
    ee::addu(c, v1, v1, t3);
  TU_LABEL(0x40BF4C)
    ee::subu(c, v1, v1, v0);
    ee::andi(c, t4, t1, 0xFFFF);
    ee::sll(c, a2, a2, 16);
  TU_DIV_GUARD(0x40BF58, R(c, t8) != 0, ee::divu(c, v1, t8))
    ee::mflo(c, a3);
    ee::mfhi(c, v1);
    ee::multu(c, v0, a3, t6);
    ee::sll(c, v1, v1, 16);
    ee::or_(c, v1, v1, t4);
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BF7C, R(c, t4) == 0, 0x40BFA8, )
    ee::addiu(c, a3, a3, -1);
    ee::addu(c, v1, v1, t3);
    ee::sltu(c, t4, v1, t3);
  TU_B(0x40BF90, R(c, t4) != 0, 0x40BFA8, ee::sltu(c, t4, v1, v0))
  TU_B(0x40BF98, R(c, t4) == 0, 0x40BFA8, )
    ee::addiu(c, a3, a3, -1);
    ee::addu(c, v1, v1, t3);
  TU_LABEL(0x40BFA8)
    ee::subu(c, t1, v1, v0);
    ee::or_(c, a1, a2, a3);
    // q0 -= 1 when q0 * d0 > n1:n0
    ee::multu(c, v0, a1, t2);
    ee::mfhi(c, v1);
    ee::sltu(c, t4, t1, v1);
  TU_B(0x40BFBC, R(c, t4) != 0, 0x40BFD4, )
  TU_B(0x40BFC4, R(c, v1) != R(c, t1), 0x40BFD8, ee::sltu(c, t4, t0, v0))
  TU_B(0x40BFCC, R(c, t4) == 0, 0x40BFD8, )
  TU_LABEL(0x40BFD4)
    ee::addiu(c, a1, a1, -1);
  TU_LABEL(0x40BFD8)
  TU_JX(0x40BFD8, 0x40C008, )
    // 0x40BFE0-0x40BFFC: nop
TU_ROUTINE_END

TU_UNIT_END(00408000)
