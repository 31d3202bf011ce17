// Unit 0x408000-0x40BFFF: the two-argument arc tangent, remainder and
// logarithm cores, the reduction by pi/2 with its multi-precision routine,
// the single-precision square root, the sine and cosine kernels, the arc
// tangent, the float bit routines and the signed 64-bit division.
// Routines not listed in ROUTINES answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/00408000/e_00408000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"
#include "generated/helpers/twin_mark.h"

#include "generated/units/00408000/u_00408000_math.h"
#include "generated/units/00408000/u_00408000_pow.h"
#include "generated/units/00408000/u_00408000_system.h"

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
// Block charges that follow from placed layouts rather than stated counts.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPlacedLayout[] = {
    {0x408EB8, "atan2f_core: 4 nops before the x = 1.0 call, 3 before the pi/2 exit; the division moved next to "
               "the fabsf call, 0x409088-0x4090DC and 0x409158-0x40919C unreached"},
    {0x4091A0, "fmodf_core: nops to the exponent-count loop heads (7 a pass), the normalisation loop tested at "
               "its head"},
    {0x4093F0, "logf_core: one block per path, 0x409704-0x409714 unreached"},
    {0x409FA8, "reduce_pio2f: 13 + 3 to the 3pi/4 test, 5 before the fabsf call, 3 nop before the split loop, "
               "a nop before the zero-piece loop and two in it (9 a pass)"},
    {0x40A388, "sqrtf_core: 25 (+1 for an odd exponent) to the root loop, 29 + 7 a pass for exponent 0; "
               "closing 10, 9 without a remainder (12 and 11 do not fit before 0x40A4C0)"},
    {0x40A4C0, "kernel_cosf: 5 words after the return unreached"},
    {0x40A618, "reduce_pio2f_large: nops to the stated loop heads; the complement loop 7 a pass with a carry, "
               "8 past a zero digit and 10 at the first non-zero one; the pi/2 product's inner pass 16, 13 when "
               "extra ends it"},
    {0x40AF68, "kernel_sinf: 2 words after the return unreached"},
    {0x40B2D0, "atanf: a1 precomputed and a nop before the fabsf call; 17 words after the return unreached"},
    {0x40B5C0, "floorf: nop after the move and each compare; the j < 0 path after 0x40B640 with its own return"},
    {0x40B6A8, "float_is_nan: nop after the move"},
    {0x40B6D0, "scalbnf: nops after both moves and before the call; the -25 < k <= 0 path after the shared return"},
    {0x40B830, "copysignf: nop after the moves"},
};

// Sites whose twin forms cannot differ on any argument: compares and shifts
// of magnitudes masked with 0x7FFFFFFF (or exponent fields), zero tests on
// paths where the value was proven non-zero, and FPU tests of a huge value
// added to a small one.
[[maybe_unused]] inline constexpr kit::TwinMark kUnitTwinMarks[] = {
    {0x408EE4, 0x408EE8, kit::TwinKind::compare, "both operands are magnitudes, masked with 0x7FFFFFFF on entry, or 0x7F800000"},
    {0x408EEC, 0x408EF0, kit::TwinKind::compare, "both operands are magnitudes, masked with 0x7FFFFFFF on entry, or 0x7F800000"},
    {0x408F70, 0x408F74, kit::TwinKind::zero_branch, "y is not a zero here: its magnitude was tested non-zero at 0x408F3C"},
    {0x409058, 0x40905C, kit::TwinKind::zero_branch, "x is not a zero here: its magnitude was tested non-zero at 0x408F44"},
    {0x4091C8, 0x4091CC, kit::TwinKind::compare, "magnitudes, masked with 0x7FFFFFFF on entry"},
    {0x4091D4, 0x4091D8, kit::TwinKind::compare, "magnitudes, masked with 0x7FFFFFFF on entry"},
    {0x4091DC, 0x4091E0, kit::TwinKind::compare, "magnitudes, masked with 0x7FFFFFFF on entry"},
    {0x409208, 0x40920C, kit::TwinKind::compare, "magnitudes, masked with 0x7FFFFFFF on entry"},
    {0x409214, 0x409218, kit::TwinKind::shift, "a magnitude, masked with 0x7FFFFFFF on entry"},
    {0x40927C, 0x409280, kit::TwinKind::zero_branch, "|x| >= |y| > 0 here, so the shifted fraction reaches bit 31 before it could be 0"},
    {0x409288, 0x40928C, kit::TwinKind::compare, "magnitudes, masked with 0x7FFFFFFF on entry"},
    {0x409294, 0x409298, kit::TwinKind::shift, "a magnitude, masked with 0x7FFFFFFF on entry"},
    {0x4092CC, 0x4092D0, kit::TwinKind::zero_branch, "|y| > 0 here, so the shifted fraction reaches bit 31 before it could be 0"},
    {0x409398, 0x40939C, kit::TwinKind::compare, "the remainder is below 2^25 and non-zero"},
    {0x4093DC, 0x4093E0, kit::TwinKind::shift, "the remainder is below 2^24 and non-negative"},
    {0x409428, 0x40942C, kit::TwinKind::zero_branch, "x's magnitude was tested non-zero at 0x409414"},
    {0x409458, 0x40945C, kit::TwinKind::compare, "x is non-negative on both ways in (at least 0x800000, or +0 after the scaling)"},
    {0x40946C, 0x409470, kit::TwinKind::shift, "x is non-negative here (below 0x7F800000 and not negative)"},
    {0x4094A8, 0x4094AC, kit::TwinKind::shift, "masked with 0x800000 just before"},
    {0x409FD8, 0x409FDC, kit::TwinKind::compare, "|x|, masked with 0x7FFFFFFF on entry"},
    {0x409FFC, 0x40A000, kit::TwinKind::compare, "|x|, masked with 0x7FFFFFFF on entry"},
    {0x40A024, 0x40A028, kit::TwinKind::zero_branch, "|x| > pi/4 here, so x is not a zero"},
    {0x40A0E4, 0x40A0E8, kit::TwinKind::compare, "|x|, masked with 0x7FFFFFFF on entry"},
    {0x40A10C, 0x40A110, kit::TwinKind::compare, "n is |x| 2/pi rounded for |x| below 2^7 pi/2: 0 to 129"},
    {0x40A17C, 0x40A180, kit::TwinKind::shift, "|x|, masked with 0x7FFFFFFF on entry"},
    {0x40A244, 0x40A248, kit::TwinKind::zero_branch, "|x| > 3pi/4 here, so x is not a zero"},
    {0x40A270, 0x40A274, kit::TwinKind::compare, "|x|, masked with 0x7FFFFFFF on entry"},
    {0x40A290, 0x40A294, kit::TwinKind::shift, "|x|, masked with 0x7FFFFFFF on entry"},
    {0x40A348, 0x40A34C, kit::TwinKind::zero_branch, "|x| > 2^7 pi/2 here, so x is not a zero"},
    {0x40A48C, 0x40A490, kit::TwinKind::shift, "the root bit is 2^24 shifted down"},
    {0x40A4A8, 0x40A4AC, kit::TwinKind::shift, "the root is below 2^26 and non-negative"},
    {0x40A4D4, 0x40A4D8, kit::TwinKind::compare, "|x|, masked with 0x7FFFFFFF on entry"},
    {0x40A4E8, 0x40A4EC, kit::TwinKind::branch, "x below 2^-27 always truncates to 0"},
    {0x40A4F8, 0x40A4FC, kit::TwinKind::compare, "|x|, masked with 0x7FFFFFFF on entry"},
    {0x40A5B4, 0x40A5B8, kit::TwinKind::compare, "|x|, masked with 0x7FFFFFFF on entry"},
    {0x40B2F8, 0x40B2FC, kit::TwinKind::compare, "|x|, masked with 0x7FFFFFFF on entry"},
    {0x40B304, 0x40B308, kit::TwinKind::compare, "|x|, masked with 0x7FFFFFFF on entry"},
    {0x40B328, 0x40B32C, kit::TwinKind::zero_branch, "|x| >= 2^34 here, so x is not a zero"},
    {0x40B348, 0x40B34C, kit::TwinKind::compare, "|x|, masked with 0x7FFFFFFF on entry"},
    {0x40B360, 0x40B364, kit::TwinKind::compare, "|x|, masked with 0x7FFFFFFF on entry"},
    {0x40B38C, 0x40B390, kit::TwinKind::branch, "huge + x > 1 for every x below 2^-29"},
    {0x40B3A0, 0x40B3A4, kit::TwinKind::compare, "|x|, masked with 0x7FFFFFFF on entry"},
    {0x40B3BC, 0x40B3C0, kit::TwinKind::compare, "|x|, masked with 0x7FFFFFFF on entry"},
    {0x40B408, 0x40B40C, kit::TwinKind::compare, "|x|, masked with 0x7FFFFFFF on entry"},
    {0x40B514, 0x40B518, kit::TwinKind::zero_branch, "|x| >= 2^-29 on this path, so x is not a zero"},
    {0x40B5F0, 0x40B5F4, kit::TwinKind::shift, "the fraction mask 0x7FFFFF is positive"},
    {0x40B61C, 0x40B620, kit::TwinKind::branch, "huge + x > 0 for every x below 2^23"},
    {0x40B624, 0x40B628, kit::TwinKind::zero_branch, "x has fraction bits below the point here, so it is not a zero"},
    {0x40B630, 0x40B634, kit::TwinKind::shift, "0x800000 is positive"},
    {0x40B678, 0x40B67C, kit::TwinKind::branch, "huge + x > 0 for every x below 1"},
    {0x40B6BC, 0x40B6C0, kit::TwinKind::compare, "a magnitude, masked with 0x7FFFFFFF just before"},
    {0x40B6EC, 0x40B6F0, kit::TwinKind::shift, "masked with 0x7F800000 just before"},
    {0x40B710, 0x40B714, kit::TwinKind::shift, "masked with 0x7F800000 just before"},
    {0x40BA18, 0x40BA1C, kit::TwinKind::load, "a byte of the bit-length table: 0 to 8"},
    {0x40BAC4, 0x40BAC8, kit::TwinKind::load, "a byte of the bit-length table: 0 to 8"},
    {0x40BC30, 0x40BC34, kit::TwinKind::load, "a byte of the bit-length table: 0 to 8"},
    {0x40BA30, 0x40BA34, kit::TwinKind::compare, "with d1's bit 31 set and n1 >= d1 both magnitudes are 2^63: n1 = d1 = 0x80000000"},
    {0x40BA34, 0x40BA38, kit::TwinKind::compare, "with d1's bit 31 set and n1 >= d1 both magnitudes are 2^63: n0 = d0 = 0"},
    {0x40BB14, 0x40BB18, kit::TwinKind::muldiv, "a quotient digit below 2^17 (a word below the normalised divisor over its top half) times a half-word"},
    {0x40BB74, 0x40BB78, kit::TwinKind::muldiv, "a quotient digit below 2^17 (a word below the normalised divisor over its top half) times a half-word"},
    {0x40BCA0, 0x40BCA4, kit::TwinKind::muldiv, "a quotient digit below 2^17 (a word below the normalised divisor over its top half) times a half-word"},
    {0x40BD04, 0x40BD08, kit::TwinKind::muldiv, "a quotient digit below 2^17 (a word below the normalised divisor over its top half) times a half-word"},
    {0x40BD88, 0x40BD8C, kit::TwinKind::muldiv, "a quotient digit below 2^17 (a word below the normalised divisor over its top half) times a half-word"},
    {0x40BDE4, 0x40BDE8, kit::TwinKind::muldiv, "a quotient digit below 2^17 (a word below the normalised divisor over its top half) times a half-word"},
    {0x40BF0C, 0x40BF10, kit::TwinKind::muldiv, "a quotient digit below 2^17 (a word below the normalised divisor over its top half) times a half-word"},
    {0x40BF6C, 0x40BF70, kit::TwinKind::muldiv, "a quotient digit below 2^17 (a word below the normalised divisor over its top half) times a half-word"},
    {0x40BBD8, 0x40BBDC, kit::TwinKind::muldiv, "1 over a zero d0 on this path"},
    {0x40BC90, 0x40BC94, kit::TwinKind::muldiv, "n1 shifted down by 32 less a non-zero shift is below 2^31; the divisor's top half below 2^16"},
    {0x40BEFC, 0x40BF00, kit::TwinKind::muldiv, "n1 shifted down by 32 less a non-zero shift is below 2^31; the divisor's top half below 2^16"},
    {0x408F88, 0x408F8C, kit::TwinKind::compare, "m is 0 to 3: the two sign bits (SRA 30 ANDI 2, SRL 31)"},
    {0x40A888, 0x40A88C, kit::TwinKind::shift, "an 8-bit digit of the product, 0 to 255"},
    {0x40A8A4, 0x40A8A8, kit::TwinKind::shift, "an 8-bit digit less its top bits, 0 to 255"},
    {0x40A8BC, 0x40A8C0, kit::TwinKind::shift, "an 8-bit digit of the product, 0 to 255"},
    {0x409654, 0x409658, kit::TwinKind::zero_branch, "i | j is never 0: i = 0 and j = 0 need the fraction to be both 0x30A3D0 and 0x35C288"},
};
}  // namespace tu_00408000_layout

#define ROUTINES(X)                                    \
  ROUTINES_00408000_POW_TAIL(X) ROUTINES_00408000_MATH_CORES(X) \
  X(0x408EB8, 0x4091A0) /* guest_atan2f_core */        \
  X(0x4091A0, 0x4093F0) /* guest_fmodf_core */         \
  X(0x4093F0, 0x409718) /* guest_logf_core */          \
  ROUTINES_00408000_POW_CORE(X)                        \
  X(0x409FA8, 0x40A388) /* guest_reduce_pio2f */       \
  X(0x40A388, 0x40A4C0) /* guest_sqrtf_core */         \
  X(0x40A4C0, 0x40A618) /* guest_kernel_cosf */        \
  X(0x40A618, 0x40AF68) /* guest_reduce_pio2f_large */ \
  X(0x40AF68, 0x40B070) /* guest_kernel_sinf */        \
  X(0x40B070, 0x40B0A8) /* guest_isnan */              \
  ROUTINES_00408000_MATH_TAIL(X)                       \
  X(0x40B2D0, 0x40B578) /* guest_atanf */              \
  X(0x40B578, 0x40B598) /* guest_fabsf */              \
  X(0x40B598, 0x40B5C0) /* guest_float_is_finite */    \
  X(0x40B5C0, 0x40B6A8) /* guest_floorf */             \
  X(0x40B6A8, 0x40B6D0) /* guest_float_is_nan */       \
  X(0x40B6D0, 0x40B830) /* guest_scalbnf */            \
  X(0x40B830, 0x40B860) /* guest_copysignf */          \
  ROUTINES_00408000_SYSTEM(X)                          \
  X(0x40B988, 0x40C000) /* guest_sdiv64, on in unit 0x40C000 */

TU_UNIT_BEGIN(00408000, ROUTINES)

// f0 = the angle of (x, y), y in f12 and x in f13, in -pi..pi: NaN patterns,
// zeros and exponent-0xFF operands by their patterns, the rest through atanf
// of |y / x| placed by the quadrant code m = (sign of x) << 1 | (sign of y)
// held in s0. Frame 32: s0 at 0, ra at 0x10. a0 = ay, a1 = ax, a2 = py,
// a3 = t0 = px.
//
// Placed, not read: the instruction choice and order; the words written as
// nop hold the stated call and exit addresses, 0x409158-0x40919C are not
// reached.
TU_ROUTINE(0x408EB8)
  TU_ENTRY(0x408EB8)
    ee::addiu(c, sp, sp, -32);
    ee::sd(c, s0, sp, 0);
    ee::sd(c, ra, sp, 0x10);
    ee::mfc1(c, t0, 13);
    ee::mfc1(c, a2, 12);
    ee::lui(c, v0, 0x7FFF);
    ee::ori(c, v0, v0, 0xFFFF);
    ee::and_(c, a1, t0, v0);
    ee::and_(c, a0, a2, v0);
    ee::addu(c, a3, t0, zero);
    ee::lui(c, v1, 0x7F80);
    ee::sltu(c, v0, v1, a1);
  TU_B(0x408EE8, R(c, v0) != 0, 0x408F24, ee::sltu(c, v0, v1, a0))
  TU_B(0x408EF0, R(c, v0) != 0, 0x408F24, )
    ee::lui(c, v0, 0x3F80);
  TU_B(0x408EFC, R(c, t0) != R(c, v0), 0x408F2C, )
    // x = 1.0: atan y
    // 0x408F04-0x408F10: nop
  TU_JAL(0x408F14, 0x40B2D0, )
  TU_J(0x408F1C, 0x409148, )
  TU_LABEL(0x408F24)
    // a NaN pattern: x + y
  TU_J(0x408F24, 0x409148, add_s(c, 0, 13, 12))
  TU_LABEL(0x408F2C)
    // m: bit 1 the sign of x, bit 0 that of y
    ee::sra(c, v0, t0, 30);
    ee::andi(c, v0, v0, 2);
    ee::srl(c, v1, a2, 31);
    ee::or_(c, s0, v0, v1);
  TU_B(0x408F3C, R(c, a0) == 0, 0x408F88, )
  TU_B(0x408F44, R(c, a1) == 0, 0x408F68, ee::lui(c, v1, 0x7F80))
  TU_B(0x408F4C, R(c, a1) == R(c, v1), 0x408FB8, )
  TU_J(0x408F54, 0x40903C, )
    // 0x408F5C-0x408F64: nop
  TU_ENTRY(0x408F68)
    // +-pi/2 by the sign of y
    ee::lui(c, at, 0x3FC9);
    ee::ori(c, at, at, 0xFDB);
  TU_B(0x408F70, ee::bgez(c, a2), 0x409148, ee::mtc1(c, at, 0))
    ee::lui(c, at, 0xBFC9);
    ee::ori(c, at, at, 0xFDB);
  TU_J(0x408F80, 0x409148, ee::mtc1(c, at, 0))
  TU_LABEL(0x408F88)
    // y = 0: y itself, or +-pi for a negative x
    ee::sltiu(c, v0, s0, 2);
  TU_B(0x408F8C, R(c, v0) != 0, 0x409148, ee::mov_s(c, 0, 12))
    ee::lui(c, at, 0x4049);
    ee::ori(c, at, at, 0xFDA);
    ee::addiu(c, v1, zero, 2);
  TU_B(0x408FA0, R(c, s0) == R(c, v1), 0x409148, ee::mtc1(c, at, 0))
    ee::lui(c, at, 0xC049);
    ee::ori(c, at, at, 0xFDA);
  TU_J(0x408FB0, 0x409148, ee::mtc1(c, at, 0))
  TU_LABEL(0x408FB8)
  TU_B(0x408FB8, R(c, a0) != R(c, v1), 0x408FF8, )
    // both exponent 0xFF: +-pi/4 or +-3pi/4
    ee::andi(c, v0, s0, 2);
    ee::lui(c, at, 0x3F49);
    ee::ori(c, at, at, 0xFDB);
  TU_B(0x408FCC, R(c, v0) == 0, 0x408FDC, )
    ee::lui(c, at, 0x4016);
    ee::ori(c, at, at, 0xCBE4);
  TU_LABEL(0x408FDC)
    ee::andi(c, v0, s0, 1);
  TU_B(0x408FE0, R(c, v0) == 0, 0x408FF0, )
    ee::lui(c, v0, 0x8000);
    ee::or_(c, at, at, v0);
  TU_LABEL(0x408FF0)
  TU_J(0x408FF0, 0x409148, ee::mtc1(c, at, 0))
  TU_LABEL(0x408FF8)
    // x of exponent 0xFF alone: +0, the game's word, +-pi
  TU_B(0x408FF8, R(c, s0) == 0, 0x409148, ee::mtc1(c, zero, 0))
    ee::addiu(c, v0, zero, 1);
  TU_B(0x409004, R(c, s0) != R(c, v0), 0x409018, )
    ee::lui(c, at, 0x5F);
  TU_J(0x409010, 0x409148, ee::lwc1(c, 0, at, 0x4324))
  TU_LABEL(0x409018)
    ee::lui(c, at, 0x4049);
    ee::ori(c, at, at, 0xFDA);
    ee::addiu(c, v0, zero, 2);
  TU_B(0x409024, R(c, s0) == R(c, v0), 0x409148, ee::mtc1(c, at, 0))
    ee::lui(c, at, 0xC049);
    ee::ori(c, at, at, 0xFDA);
  TU_J(0x409034, 0x409148, ee::mtc1(c, at, 0))
  TU_LABEL(0x40903C)
  TU_B(0x40903C, R(c, a0) == R(c, v1), 0x408F68, )
    // k = the exponent difference
    ee::subu(c, v0, a0, a1);
    ee::sra(c, v0, v0, 23);
    ee::slti(c, v1, v0, 61);
  TU_B(0x409050, R(c, v1) == 0, 0x409070, )
  TU_B(0x409058, ee::bgez(c, t0), 0x4090E0, ee::slti(c, v1, v0, -60))
  TU_B(0x409060, R(c, v1) == 0, 0x4090E0, )
  TU_J(0x409068, 0x4090F8, ee::mtc1(c, zero, 0))
  TU_LABEL(0x409070)
    ee::lui(c, at, 0x3FC9);
    ee::ori(c, at, at, 0xFDC);
  TU_J(0x409078, 0x4090F8, ee::mtc1(c, at, 0))
    // 0x409080-0x4090DC: nop
  TU_LABEL(0x4090E0)
    div_s(c, 12, 12, 13);
    // 0x4090E4: nop
  TU_JAL(0x4090E8, 0x40B578, )
  TU_JAL_JOIN(0x4090F0, 0x4090F8, 0x40B2D0, ee::mov_s(c, 12, 0))
    // by m: z, -z, pi - (z - delta), (z - delta) - pi
  TU_B(0x4090F8, R(c, s0) == 0, 0x409148, )
    ee::addiu(c, v0, zero, 1);
  TU_B(0x409104, R(c, s0) != R(c, v0), 0x409114, )
  TU_J(0x40910C, 0x409148, ee::neg_s(c, 0, 0))
  TU_LABEL(0x409114)
    ee::lui(c, at, 0x3422);
    ee::ori(c, at, at, 0x2168);
    ee::mtc1(c, at, 1);
    sub_s(c, 0, 0, 1);
    ee::lui(c, at, 0x4049);
    ee::ori(c, at, at, 0xFDA);
    ee::mtc1(c, at, 2);
    ee::addiu(c, v0, zero, 2);
  TU_B(0x409134, R(c, s0) != R(c, v0), 0x409144, )
  TU_J(0x40913C, 0x409148, sub_s(c, 0, 2, 0))
  TU_LABEL(0x409144)
    sub_s(c, 0, 0, 2);
  TU_LABEL(0x409148)
    ee::ld(c, ra, sp, 0x10);
    ee::ld(c, s0, sp, 0);
  TU_JR_RA(0x409150, ee::addiu(c, sp, sp, 32))

    // 0x409158-0x40919C: nop
TU_ROUTINE_END

// f0 = x rem y (f12, f13) with the sign of x, exact: the significands divided
// by shift and subtract in integer registers. y = 0, x of exponent 0xFF or y
// above 0x7F800000 give (x y) / (x y) on the FPU; an exact zero remainder is
// the signed zero of the table at 0x5F4330. A leaf: a0 = x (then n), a3 = y
// (then ey), t1 = sgn, a1 = mx, a2 = my, t0 = ex, t2 = ey < -126.
//
// Placed, not read: the instruction choice and order; the words written as
// nop hold the loop heads and pass costs.
TU_ROUTINE(0x4091A0)
  TU_ENTRY(0x4091A0)
    ee::mfc1(c, a0, 12);
    ee::mfc1(c, a3, 13);
    ee::lui(c, v0, 0x8000);
    ee::and_(c, t1, a0, v0);
    ee::lui(c, v0, 0x7FFF);
    ee::ori(c, v0, v0, 0xFFFF);
    ee::and_(c, a1, a0, v0);
    ee::and_(c, a2, a3, v0);
  TU_B(0x4091C0, R(c, a2) == 0, 0x4091E0, ee::lui(c, v0, 0x7F80))
    ee::sltu(c, v1, a1, v0);
  TU_B(0x4091CC, R(c, v1) == 0, 0x4091E0, ee::ori(c, v0, v0, 1))
    ee::sltu(c, v1, a2, v0);
  TU_B(0x4091D8, R(c, v1) != 0, 0x4091EC, ee::sltu(c, v1, a1, a2))
  TU_LABEL(0x4091E0)
    // y = 0 or not finite operands: (x y) / (x y)
    mul_s(c, 0, 12, 13);
  TU_JR_RA(0x4091E4, div_s(c, 0, 0, 0))
  TU_LABEL(0x4091EC)
  TU_B(0x4091EC, R(c, v1) == 0, 0x4091FC, )
  TU_JR_RA(0x4091F4, ee::mov_s(c, 0, 12))
  TU_LABEL(0x4091FC)
  TU_B(0x4091FC, R(c, a1) == R(c, a2), 0x40922C, )
    ee::lui(c, v1, 0x80);
    ee::sltu(c, v0, a1, v1);
  TU_B(0x40920C, R(c, v0) != 0, 0x409248, )
    ee::srl(c, v0, a1, 23);
  TU_J(0x409218, 0x409284, ee::addiu(c, t0, v0, -127))
    // 0x409220-0x409228: nop
  TU_ENTRY(0x40922C)
    // the zero of x's sign
    ee::srl(c, v0, t1, 31);
    ee::sll(c, v0, v0, 2);
    ee::lui(c, at, 0x5F);
    ee::addu(c, at, at, v0);
    ee::lwc1(c, 0, at, 0x4330);
  TU_JR_RA(0x409240, )
  TU_LABEL(0x409248)
    // x's exponent field 0: count the shifts to its top bit
    ee::addiu(c, t0, zero, -126);
    ee::sll(c, v0, a1, 8);
    // 0x409250-0x409264: nop
  TU_ENTRY(0x409268)
    ee::addiu(c, t0, t0, -1);
    ee::sll(c, v0, v0, 1);
    // 0x409270-0x409278: nop
  TU_B(0x40927C, ee::bgtz(c, v0), 0x409268, )
  TU_LABEL(0x409284)
    ee::lui(c, v1, 0x80);
    ee::sltu(c, v0, a2, v1);
  TU_B(0x40928C, R(c, v0) != 0, 0x4092A0, )
    ee::srl(c, v0, a2, 23);
  TU_J(0x409298, 0x4092D4, ee::addiu(c, a3, v0, -127))
  TU_LABEL(0x4092A0)
    ee::addiu(c, a3, zero, -126);
    ee::sll(c, v0, a2, 8);
    // 0x4092A8-0x4092B4: nop
  TU_ENTRY(0x4092B8)
    ee::addiu(c, a3, a3, -1);
    ee::sll(c, v0, v0, 1);
    // 0x4092C0-0x4092C8: nop
  TU_B(0x4092CC, ee::bgez(c, v0), 0x4092B8, )
  TU_LABEL(0x4092D4)
    // the significands, shifted up to bit 23 below the normal range
    ee::slti(c, v0, t0, -126);
  TU_B(0x4092D8, R(c, v0) == 0, 0x4092EC, ee::addiu(c, v1, zero, -126))
    ee::subu(c, v0, v1, t0);
  TU_J(0x4092E4, 0x409300, ee::sllv(c, a1, a1, v0))
  TU_LABEL(0x4092EC)
    ee::lui(c, v0, 0x7F);
    ee::ori(c, v0, v0, 0xFFFF);
    ee::and_(c, a1, a1, v0);
    ee::lui(c, v0, 0x80);
    ee::or_(c, a1, a1, v0);
  TU_LABEL(0x409300)
    ee::slti(c, t2, a3, -126);
  TU_B(0x409304, R(c, t2) == 0, 0x409318, ee::addiu(c, v1, zero, -126))
    ee::subu(c, v0, v1, a3);
  TU_J(0x409310, 0x40932C, ee::sllv(c, a2, a2, v0))
  TU_LABEL(0x409318)
    ee::lui(c, v0, 0x7F);
    ee::ori(c, v0, v0, 0xFFFF);
    ee::and_(c, a2, a2, v0);
    ee::lui(c, v0, 0x80);
    ee::or_(c, a2, a2, v0);
  TU_LABEL(0x40932C)
    ee::subu(c, a0, t0, a3);
  TU_B(0x409330, R(c, a0) == 0, 0x40937C, )
    // 0x409338-0x409344: nop
  TU_ENTRY(0x409348)
    // one quotient bit a pass
    ee::subu(c, v0, a1, a2);
  TU_B(0x40934C, ee::bgez(c, v0), 0x409368, ee::addiu(c, a0, a0, -1))
    ee::addu(c, a1, a1, a1);
  TU_B(0x409358, R(c, a0) != 0, 0x409348, )
  TU_J(0x409360, 0x40937C, )
  TU_LABEL(0x409368)
  TU_B(0x409368, R(c, v0) == 0, 0x40922C, )
    ee::addu(c, a1, v0, v0);
  TU_B(0x409374, R(c, a0) != 0, 0x409348, )
  TU_LABEL(0x40937C)
    ee::subu(c, v0, a1, a2);
  TU_B(0x409380, ee::bltz(c, v0), 0x40938C, )
    ee::addu(c, a1, v0, zero);
  TU_LABEL(0x40938C)
  TU_B(0x40938C, R(c, a1) == 0, 0x40922C, ee::lui(c, v1, 0x80))
    // 0x409394: nop
  TU_ENTRY(0x409398)
    // normalise the remainder, ey following
    ee::sltu(c, v0, a1, v1);
  TU_B(0x40939C, R(c, v0) == 0, 0x4093B4, ee::slti(c, v0, a3, -126))
    ee::addu(c, a1, a1, a1);
    ee::addiu(c, a3, a3, -1);
  TU_J(0x4093AC, 0x409398, )
  TU_LABEL(0x4093B4)
  TU_B(0x4093B4, R(c, v0) != 0, 0x4093D8, ee::addiu(c, v0, zero, -126))
    ee::subu(c, a1, a1, v1);
    ee::addiu(c, v0, a3, 127);
    ee::sll(c, v0, v0, 23);
    ee::or_(c, a1, a1, v0);
    ee::or_(c, a1, a1, t1);
  TU_JR_RA(0x4093D0, ee::mtc1(c, a1, 0))
  TU_LABEL(0x4093D8)
    // below the normal range: shifted down, exact
    ee::subu(c, v0, v0, a3);
    ee::srav(c, a1, a1, v0);
    ee::or_(c, a1, a1, t1);
  TU_JR_RA(0x4093E4, ee::mtc1(c, a1, 0))
    // 0x4093EC: nop
TU_ROUTINE_END

// f0 = log x for x in f12: x = 2^k (1 + f), log(1 + f) from s = f / (2 + f)
// and polynomials in s^2, every step the console's FPU operation. +-0 gives
// the word at 0x5F4364, a negative x (x - x) / 0, exponent 0xFF x + x; a
// positive exponent-0 pattern is scaled by 2^25 on the FPU, which makes it
// +0 and gives -152 ln 2. A leaf: a0 = the pattern (then its fraction bits),
// a1 = k, a2 = i, a3 = j; f1 = f, f2 = s, f3 = kf, f4 = z, f5 = w, f6 = R.
//
// Placed, not read: the instruction choice and order; the words at
// 0x409704-0x409714 are not reached.
TU_ROUTINE(0x4093F0)
  TU_ENTRY(0x4093F0)
    ee::mfc1(c, a0, 12);
    ee::addu(c, a1, zero, zero);
    ee::lui(c, v0, 0x80);
    ee::slt(c, v0, a0, v0);
  TU_B(0x409400, R(c, v0) == 0, 0x409454, )
    ee::lui(c, v0, 0x7FFF);
    ee::ori(c, v0, v0, 0xFFFF);
    ee::and_(c, v0, a0, v0);
  TU_B(0x409414, R(c, v0) != 0, 0x409428, )
    // +-0: the game's word
    ee::lui(c, at, 0x5F);
  TU_JR_RA(0x409420, ee::lwc1(c, 0, at, 0x4364))
  TU_LABEL(0x409428)
  TU_B(0x409428, ee::bgez(c, a0), 0x409440, )
    // negative: (x - x) / 0
    sub_s(c, 0, 12, 12);
    ee::mtc1(c, zero, 1);
  TU_JR_RA(0x409438, div_s(c, 0, 0, 1))
  TU_LABEL(0x409440)
    // exponent field 0: times 2^25, which the FPU makes +0
    ee::lui(c, at, 0x4C00);
    ee::mtc1(c, at, 0);
    mul_s(c, 12, 12, 0);
    ee::addiu(c, a1, zero, -25);
    ee::mfc1(c, a0, 12);
  TU_LABEL(0x409454)
    ee::lui(c, v0, 0x7F80);
    ee::slt(c, v0, a0, v0);
  TU_B(0x40945C, R(c, v0) != 0, 0x40946C, )
  TU_JR_RA(0x409464, add_s(c, 0, 12, 12))
  TU_LABEL(0x40946C)
    // x = 2^k (1 + f), 1 + f in [sqrt(2)/2, sqrt(2))
    ee::sra(c, v0, a0, 23);
    ee::addiu(c, v0, v0, -127);
    ee::addu(c, a1, a1, v0);
    ee::lui(c, v0, 0x7F);
    ee::ori(c, v0, v0, 0xFFFF);
    ee::and_(c, a0, a0, v0);
    ee::lui(c, v0, 0x4A);
    ee::ori(c, v0, v0, 0xFB20);
    ee::addu(c, v0, a0, v0);
    ee::lui(c, v1, 0x80);
    ee::and_(c, v1, v0, v1);
    ee::lui(c, v0, 0x3F80);
    ee::xor_(c, v0, v1, v0);
    ee::or_(c, v0, a0, v0);
    ee::mtc1(c, v0, 12);
    ee::srl(c, v1, v1, 23);
    ee::addu(c, a1, a1, v1);
    ee::lui(c, at, 0x3F80);
    ee::mtc1(c, at, 1);
    sub_s(c, 1, 12, 1);
    ee::addiu(c, v0, a0, 15);
    ee::lui(c, v1, 0x7F);
    ee::ori(c, v1, v1, 0xFFF0);
    ee::and_(c, v0, v0, v1);
  TU_B(0x4094CC, R(c, v0) != 0, 0x409590, )
    // |f| < 2^-20
    ee::mtc1(c, zero, 0);
    ee::c_eq_s(c, 1, 0);
  TU_B(0x4094DC, ee::bc1f(c), 0x409524, )
  TU_B(0x4094E4, R(c, a1) != 0, 0x4094F4, )
  TU_JR_RA(0x4094EC, ee::mtc1(c, zero, 0))
  TU_LABEL(0x4094F4)
    ee::mtc1(c, a1, 2);
    cvt_s_w(c, 2, 2);
    ee::lui(c, at, 0x3F31);
    ee::ori(c, at, at, 0x7180);
    ee::mtc1(c, at, 3);
    mul_s(c, 3, 2, 3);
    ee::lui(c, at, 0x3717);
    ee::ori(c, at, at, 0xF7D1);
    ee::mtc1(c, at, 4);
    mul_s(c, 4, 2, 4);
  TU_JR_RA(0x40951C, add_s(c, 0, 3, 4))
  TU_LABEL(0x409524)
    // R = f f (0.5 - f / 3)
    ee::lui(c, at, 0x3EAA);
    ee::ori(c, at, at, 0xAAAB);
    ee::mtc1(c, at, 2);
    mul_s(c, 2, 1, 2);
    ee::lui(c, at, 0x3F00);
    ee::mtc1(c, at, 3);
    sub_s(c, 3, 3, 2);
    mul_s(c, 2, 1, 1);
    mul_s(c, 2, 2, 3);
  TU_B(0x409548, R(c, a1) != 0, 0x409558, )
  TU_JR_RA(0x409550, sub_s(c, 0, 1, 2))
  TU_LABEL(0x409558)
    ee::mtc1(c, a1, 3);
    cvt_s_w(c, 3, 3);
    ee::lui(c, at, 0x3717);
    ee::ori(c, at, at, 0xF7D1);
    ee::mtc1(c, at, 4);
    mul_s(c, 4, 3, 4);
    sub_s(c, 2, 2, 4);
    sub_s(c, 2, 2, 1);
    ee::lui(c, at, 0x3F31);
    ee::ori(c, at, at, 0x7180);
    ee::mtc1(c, at, 4);
    mul_s(c, 4, 3, 4);
  TU_JR_RA(0x409588, sub_s(c, 0, 4, 2))
  TU_LABEL(0x409590)
    // s = f / (2 + f), z = s s, w = z z; kf in f3
    ee::lui(c, at, 0x4000);
    ee::mtc1(c, at, 2);
    add_s(c, 2, 2, 1);
    div_s(c, 2, 1, 2);
    ee::mtc1(c, a1, 3);
    cvt_s_w(c, 3, 3);
    mul_s(c, 4, 2, 2);
    mul_s(c, 5, 4, 4);
    ee::lui(c, v0, 0x30);
    ee::ori(c, v0, v0, 0xA3D0);
    ee::subu(c, a2, a0, v0);
    ee::lui(c, v0, 0x35);
    ee::ori(c, v0, v0, 0xC288);
    ee::subu(c, a3, v0, a0);
    // B = z (L1 + w (L3 + w (L5 + w L7))) in f6
    ee::lui(c, at, 0x3E17);
    ee::ori(c, at, at, 0x8897);
    ee::mtc1(c, at, 6);
    mul_s(c, 6, 5, 6);
    ee::lui(c, at, 0x3E3A);
    ee::ori(c, at, at, 0x3325);
    ee::mtc1(c, at, 7);
    add_s(c, 6, 7, 6);
    mul_s(c, 6, 5, 6);
    ee::lui(c, at, 0x3E92);
    ee::ori(c, at, at, 0x4925);
    ee::mtc1(c, at, 7);
    add_s(c, 6, 7, 6);
    mul_s(c, 6, 5, 6);
    ee::lui(c, at, 0x3F2A);
    ee::ori(c, at, at, 0xAAAB);
    ee::mtc1(c, at, 7);
    add_s(c, 6, 7, 6);
    mul_s(c, 6, 4, 6);
    // A = w (L2 + w (L4 + w L6)) in f8; R = B + A
    ee::lui(c, at, 0x3E1C);
    ee::ori(c, at, at, 0xD04F);
    ee::mtc1(c, at, 8);
    mul_s(c, 8, 5, 8);
    ee::lui(c, at, 0x3E63);
    ee::ori(c, at, at, 0x8E29);
    ee::mtc1(c, at, 7);
    add_s(c, 8, 7, 8);
    mul_s(c, 8, 5, 8);
    ee::lui(c, at, 0x3ECC);
    ee::ori(c, at, at, 0xCCCD);
    ee::mtc1(c, at, 7);
    add_s(c, 8, 7, 8);
    mul_s(c, 8, 5, 8);
    add_s(c, 6, 6, 8);
    ee::or_(c, v0, a2, a3);
  TU_B(0x409654, ee::blez(c, v0), 0x4096BC, )
    // h = f f / 2, u = h + R
    ee::lui(c, at, 0x3F00);
    ee::mtc1(c, at, 7);
    mul_s(c, 7, 1, 7);
    mul_s(c, 7, 7, 1);
    add_s(c, 8, 7, 6);
    mul_s(c, 8, 2, 8);
  TU_B(0x409674, R(c, a1) != 0, 0x409688, )
    sub_s(c, 8, 7, 8);
  TU_JR_RA(0x409680, sub_s(c, 0, 1, 8))
  TU_LABEL(0x409688)
    ee::lui(c, at, 0x3717);
    ee::ori(c, at, at, 0xF7D1);
    ee::mtc1(c, at, 9);
    mul_s(c, 9, 3, 9);
    add_s(c, 8, 8, 9);
    sub_s(c, 8, 7, 8);
    sub_s(c, 8, 8, 1);
    ee::lui(c, at, 0x3F31);
    ee::ori(c, at, at, 0x7180);
    ee::mtc1(c, at, 9);
    mul_s(c, 9, 3, 9);
  TU_JR_RA(0x4096B4, sub_s(c, 0, 9, 8))
  TU_LABEL(0x4096BC)
    // v = f - R
    sub_s(c, 8, 1, 6);
    mul_s(c, 8, 2, 8);
  TU_B(0x4096C4, R(c, a1) != 0, 0x4096D4, )
  TU_JR_RA(0x4096CC, sub_s(c, 0, 1, 8))
  TU_LABEL(0x4096D4)
    ee::lui(c, at, 0x3717);
    ee::ori(c, at, at, 0xF7D1);
    ee::mtc1(c, at, 9);
    mul_s(c, 9, 3, 9);
    sub_s(c, 8, 8, 9);
    sub_s(c, 8, 8, 1);
    ee::lui(c, at, 0x3F31);
    ee::ori(c, at, at, 0x7180);
    ee::mtc1(c, at, 9);
    mul_s(c, 9, 3, 9);
  TU_JR_RA(0x4096FC, sub_s(c, 0, 9, 8))

    // 0x409704-0x409714: nop
TU_ROUTINE_END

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

// v0 = n & 7 for x = the pieces x[0..count-1] at a0 (whole numbers below 256,
// scaled by 2^(e + 7 - 8i)), with y[] at a1 = (x 2/pi - n) pi/2 in 1, 2, 2 or
// 3 floats by the precision t0; the bits of 2/pi come 8 to a word from the
// table at t1. Frame 528: digit[20] at 0, term[20] at 0x50, sum[20] at 0xA0,
// prod[20] at 0xF0; x, prec, table, half_flag and the flags extra < 0 and
// prec < 3 at 0x140-0x154; s0-s7, fp, ra at 0x160-0x1F0, f20 at 0x200.
// s0 top, s1 last (then n & 7), s2 sh, s3 n, s4 extra, s5 prod, s6 first,
// s7 y, fp x; f20 z. A selector above 3 takes the two-float path, one below
// 0 the one-float path.
//
// Placed, not read: the instruction choice and order; the words written as
// nop hold the stated loop heads and pass costs, 0x40AF50-0x40AF64 are not
// reached.
TU_ROUTINE(0x40A618)
  TU_ENTRY(0x40A618)
    ee::addiu(c, sp, sp, -528);
    ee::sd(c, s0, sp, 0x160);
    ee::sd(c, s1, sp, 0x170);
    ee::sd(c, s2, sp, 0x180);
    ee::sd(c, s3, sp, 0x190);
    ee::sd(c, s4, sp, 0x1A0);
    ee::sd(c, s5, sp, 0x1B0);
    ee::sd(c, s6, sp, 0x1C0);
    ee::sd(c, s7, sp, 0x1D0);
    ee::sd(c, fp, sp, 0x1E0);
    ee::sd(c, ra, sp, 0x1F0);
    ee::swc1(c, 20, sp, 0x200);
    ee::sw(c, a0, sp, 0x140);
    ee::sw(c, t0, sp, 0x144);
    ee::sw(c, t1, sp, 0x148);
    ee::addu(c, fp, a0, zero);
    ee::addu(c, s7, a1, zero);
    ee::sll(c, v0, t0, 2);
    ee::lui(c, at, 0x5F);
    ee::addu(c, at, at, v0);
    ee::lw(c, s4, at, 0x47D8);
    ee::addiu(c, s1, a3, -1);
    ee::addiu(c, v0, a2, -3);
  TU_B(0x40A674, ee::bgez(c, v0), 0x40A680, )
    ee::addiu(c, v0, a2, 4);
  TU_LABEL(0x40A680)
    // first = (e - 3) / 8 truncated, not below 0
    ee::sra(c, s6, v0, 3);
  TU_B(0x40A684, ee::bgez(c, s6), 0x40A690, )
    ee::addu(c, s6, zero, zero);
  TU_LABEL(0x40A690)
    ee::addiu(c, v0, s6, 1);
    ee::sll(c, v0, v0, 3);
    ee::subu(c, s2, a2, v0);
    ee::slt(c, v0, s4, zero);
    ee::sw(c, v0, sp, 0x154);
    ee::slti(c, v0, t0, 3);
    ee::sw(c, v0, sp, 0x150);
    ee::addiu(c, s5, sp, 0xF0);
    ee::addu(c, v1, s1, s4);
    ee::addu(c, a0, zero, zero);
    ee::subu(c, a1, s6, s1);
    // 0x40A6BC: nop
  TU_B(0x40A6C0, ee::bltz(c, v1), 0x40A700, ee::addiu(c, t2, sp, 0x50))
  TU_ENTRY(0x40A6C8)
    // term[i] = table[first - last + i], 0 before the table
  TU_B(0x40A6C8, ee::bltz(c, a1), 0x40A6E8, ee::mtc1(c, zero, 0))
    ee::sll(c, v0, a1, 2);
    ee::addu(c, v0, t1, v0);
    ee::lw(c, v0, v0, 0);
    // 0x40A6DC: nop
    ee::mtc1(c, v0, 0);
    cvt_s_w(c, 0, 0);
  TU_LABEL(0x40A6E8)
    ee::swc1(c, 0, t2, 0);
    ee::addiu(c, a0, a0, 1);
    ee::addiu(c, t2, t2, 4);
    ee::slt(c, v0, v1, a0);
  TU_B(0x40A6F8, R(c, v0) == 0, 0x40A6C8, ee::addiu(c, a1, a1, 1))
  TU_LABEL(0x40A700)
    ee::lw(c, v0, sp, 0x154);
  TU_B(0x40A704, R(c, v0) != 0, 0x40A7A4, ee::addu(c, a0, zero, zero))
    // 0x40A70C-0x40A734: nop
  TU_ENTRY(0x40A738)
    // prod[i] = sum over j of x[j] term[last + i - j], i = 0 .. extra
    ee::mtc1(c, zero, 0);
    ee::addu(c, a1, zero, zero);
  TU_B(0x40A740, ee::bltz(c, s1), 0x40A78C, ee::addu(c, a2, fp, zero))
    ee::addu(c, t2, s1, a0);
    ee::sll(c, t2, t2, 2);
    ee::addu(c, t2, sp, t2);
    // 0x40A754: nop
  TU_ENTRY(0x40A758)
    ee::lwc1(c, 1, a2, 0);
    ee::lwc1(c, 2, t2, 0x50);
    mul_s(c, 1, 1, 2);
    add_s(c, 0, 0, 1);
    ee::addiu(c, a1, a1, 1);
    ee::addiu(c, a2, a2, 4);
    ee::addiu(c, t2, t2, -4);
    ee::slt(c, v0, s1, a1);
    // 0x40A778-0x40A780: nop
  TU_B(0x40A784, R(c, v0) == 0, 0x40A758, )
  TU_LABEL(0x40A78C)
    ee::sll(c, t3, a0, 2);
    ee::addu(c, t3, s5, t3);
    ee::addiu(c, a0, a0, 1);
    ee::slt(c, v0, s4, a0);
  TU_B(0x40A79C, R(c, v0) == 0, 0x40A738, ee::swc1(c, 0, t3, 0))
  TU_LABEL(0x40A7A4)
    ee::addu(c, s0, s4, zero);
    // 0x40A7A8-0x40A7B0: nop
  TU_ENTRY(0x40A7B4)
    // the product's top terms as 8-bit digits, highest in digit[0]
    ee::sll(c, v0, s0, 2);
    ee::addu(c, v0, s5, v0);
    ee::lwc1(c, 20, v0, 0);
    ee::lui(c, at, 0x4380);
    ee::mtc1(c, at, 3);
    ee::lui(c, at, 0x3B80);
    ee::mtc1(c, at, 4);
    ee::addu(c, a1, s0, zero);
    ee::addu(c, t2, sp, zero);
    ee::addiu(c, t3, v0, -4);
  TU_B(0x40A7DC, ee::blez(c, a1), 0x40A824, )
    // 0x40A7E4: nop
  TU_ENTRY(0x40A7E8)
    mul_s(c, 0, 4, 20);
    cvt_w_s(c, 0, 0);
    cvt_s_w(c, 0, 0);
    mul_s(c, 1, 3, 0);
    sub_s(c, 1, 20, 1);
    cvt_w_s(c, 1, 1);
    ee::swc1(c, 1, t2, 0);
    ee::lwc1(c, 2, t3, 0);
    ee::addiu(c, t3, t3, -4);
    ee::addiu(c, a1, a1, -1);
    add_s(c, 20, 2, 0);
    // 0x40A814-0x40A818: nop
  TU_B(0x40A81C, ee::bgtz(c, a1), 0x40A7E8, ee::addiu(c, t2, t2, 4))
  TU_LABEL(0x40A824)
    ee::mov_s(c, 12, 20);
  TU_JAL(0x40A828, 0x40B6D0, ee::addu(c, a0, s2, zero))
    // n = the integer part mod 8, z the fraction
    ee::mov_s(c, 20, 0);
    ee::sw(c, zero, sp, 0x14C);
    ee::lui(c, at, 0x3E00);
    ee::mtc1(c, at, 1);
  TU_JAL(0x40A840, 0x40B5C0, mul_s(c, 12, 20, 1))
    ee::lui(c, at, 0x4100);
    ee::mtc1(c, at, 1);
    mul_s(c, 0, 0, 1);
    sub_s(c, 20, 20, 0);
    cvt_w_s(c, 0, 20);
    ee::mfc1(c, s3, 0);
    cvt_s_w(c, 0, 0);
    sub_s(c, 20, 20, 0);
    // half_flag from the last digit's bits below the binary point
    ee::addiu(c, v1, s0, -1);
    ee::sll(c, v1, v1, 2);
    ee::addu(c, v1, sp, v1);
  TU_B(0x40A874, ee::blez(c, s2), 0x40A8B0, )
    ee::lw(c, v0, v1, 0);
    ee::addiu(c, a0, zero, 8);
    ee::subu(c, a0, a0, s2);
    ee::srav(c, a1, v0, a0);
    ee::addu(c, s3, s3, a1);
    ee::sllv(c, a1, a1, a0);
    ee::subu(c, v0, v0, a1);
    ee::sw(c, v0, v1, 0);
    ee::addiu(c, a0, zero, 7);
    ee::subu(c, a0, a0, s2);
    ee::srav(c, v0, v0, a0);
  TU_J(0x40A8A8, 0x40A8E4, ee::sw(c, v0, sp, 0x14C))
  TU_LABEL(0x40A8B0)
  TU_B(0x40A8B0, R(c, s2) != 0, 0x40A8C8, )
    ee::lw(c, v0, v1, 0);
    ee::sra(c, v0, v0, 8);
  TU_J(0x40A8C0, 0x40A8E4, ee::sw(c, v0, sp, 0x14C))
  TU_LABEL(0x40A8C8)
    ee::lui(c, at, 0x3F00);
    ee::mtc1(c, at, 0);
    ee::c_le_s(c, 0, 20);
  TU_B(0x40A8D4, ee::bc1f(c), 0x40A8E4, )
    ee::addiu(c, v0, zero, 2);
    ee::sw(c, v0, sp, 0x14C);
  TU_LABEL(0x40A8E4)
    ee::lw(c, v0, sp, 0x14C);
  TU_B(0x40A8E8, ee::blez(c, v0), 0x40A9C4, )
    // at least a half: n + 1 and the digits complemented from the bottom
    ee::addiu(c, s3, s3, 1);
    ee::addu(c, a3, zero, zero);
    ee::addu(c, t2, sp, zero);
    ee::sll(c, t3, s0, 2);
    ee::addu(c, t3, sp, t3);
    ee::addiu(c, t4, zero, 0xFF);
  TU_B(0x40A908, ee::blez(c, s0), 0x40A940, )
    // 0x40A910-0x40A914: nop
  TU_ENTRY(0x40A918)
    ee::lw(c, v0, t2, 0);
  TU_B(0x40A91C, R(c, a3) != 0, 0x40A930, ee::subu(c, v1, t4, v0))
  TU_B(0x40A924, R(c, v0) == 0, 0x40A934, ee::addiu(c, v1, v1, 1))
    ee::addiu(c, a3, zero, 1);
  TU_LABEL(0x40A930)
    ee::sw(c, v1, t2, 0);
  TU_LABEL(0x40A934)
    ee::addiu(c, t2, t2, 4);
  TU_B(0x40A938, R(c, t2) != R(c, t3), 0x40A918, )
  TU_LABEL(0x40A940)
    ee::addiu(c, v1, s0, -1);
    ee::sll(c, v1, v1, 2);
    ee::addu(c, v1, sp, v1);
    ee::addiu(c, v0, zero, 1);
  TU_B(0x40A950, R(c, s2) == R(c, v0), 0x40A970, ee::addiu(c, a0, zero, 0x7F))
    ee::addiu(c, v0, zero, 2);
  TU_B(0x40A95C, R(c, s2) != R(c, v0), 0x40A97C, ee::addiu(c, a0, zero, 0x3F))
    // 0x40A964-0x40A96C: nop
  TU_LABEL(0x40A970)
    ee::lw(c, v0, v1, 0);
    ee::and_(c, v0, v0, a0);
    ee::sw(c, v0, v1, 0);
  TU_LABEL(0x40A97C)
    ee::lw(c, v0, sp, 0x14C);
    ee::addiu(c, v1, zero, 2);
  TU_B(0x40A984, R(c, v0) != R(c, v1), 0x40A9C4, )
    ee::lui(c, at, 0x3F80);
    ee::mtc1(c, at, 0);
    sub_s(c, 20, 0, 20);
  TU_B(0x40A998, R(c, a3) == 0, 0x40A9C4, )
    ee::lui(c, at, 0x3F80);
    ee::mtc1(c, at, 12);
    ee::addu(c, a0, s2, zero);
    // 0x40A9AC-0x40A9B0: nop
  TU_JAL(0x40A9B4, 0x40B6D0, )
    sub_s(c, 20, 20, 0);
    // 0x40A9C0: nop
  TU_LABEL(0x40A9C4)
    ee::mtc1(c, zero, 0);
    ee::c_eq_s(c, 20, 0);
  TU_B(0x40A9CC, ee::bc1f(c), 0x40AB08, )
    // z = 0: are the digits below the top ones all zero?
    ee::addiu(c, a0, s0, -1);
    ee::slt(c, v0, a0, s4);
  TU_B(0x40A9DC, R(c, v0) != 0, 0x40AA04, ee::addu(c, a1, zero, zero))
    // 0x40A9E4: nop
  TU_ENTRY(0x40A9E8)
    ee::sll(c, v0, a0, 2);
    ee::addu(c, v0, sp, v0);
    ee::lw(c, v0, v0, 0);
    ee::addiu(c, a0, a0, -1);
    ee::slt(c, v1, a0, s4);
  TU_B(0x40A9FC, R(c, v1) == 0, 0x40A9E8, ee::or_(c, a1, a1, v0))
  TU_LABEL(0x40AA04)
  TU_B(0x40AA04, R(c, a1) != 0, 0x40AB08, )
    // they are: k more terms, as many as zero digits under digit[extra]
    ee::addiu(c, a0, zero, 1);
    ee::sll(c, v0, s4, 2);
    ee::addu(c, t2, sp, v0);
    ee::addiu(c, t2, t2, -4);
    // 0x40AA1C-0x40AA24: nop
  TU_ENTRY(0x40AA28)
    ee::lw(c, v0, t2, 0);
    ee::addiu(c, t2, t2, -4);
    // 0x40AA30-0x40AA38: nop
  TU_BL(0x40AA3C, R(c, v0) == 0, 0x40AA28, ee::addiu(c, a0, a0, 1))
    ee::addiu(c, a1, s0, 1);
    ee::addu(c, a2, s0, a0);
    ee::lw(c, t1, sp, 0x148);
    // 0x40AA50-0x40AA6C: nop
  TU_ENTRY(0x40AA70)
    ee::addu(c, v0, s6, a1);
    ee::sll(c, v0, v0, 2);
    ee::addu(c, v0, t1, v0);
    ee::lw(c, v0, v0, 0);
    ee::addu(c, v1, s1, a1);
    ee::sll(c, v1, v1, 2);
    ee::addu(c, v1, sp, v1);
    ee::mtc1(c, v0, 0);
    cvt_s_w(c, 0, 0);
    ee::swc1(c, 0, v1, 0x50);
    ee::mtc1(c, zero, 0);
    ee::addu(c, a3, zero, zero);
  TU_B(0x40AAA0, ee::bltz(c, s1), 0x40AAE4, ee::addu(c, t3, fp, zero))
    ee::addu(c, t2, v1, zero);
    // 0x40AAAC: nop
  TU_ENTRY(0x40AAB0)
    ee::lwc1(c, 1, t3, 0);
    ee::lwc1(c, 2, t2, 0x50);
    mul_s(c, 1, 1, 2);
    add_s(c, 0, 0, 1);
    ee::addiu(c, a3, a3, 1);
    ee::addiu(c, t3, t3, 4);
    ee::addiu(c, t2, t2, -4);
    ee::slt(c, v0, s1, a3);
    // 0x40AAD0-0x40AAD8: nop
  TU_B(0x40AADC, R(c, v0) == 0, 0x40AAB0, )
  TU_LABEL(0x40AAE4)
    ee::sll(c, v0, a1, 2);
    ee::addu(c, v0, s5, v0);
    ee::addiu(c, a1, a1, 1);
    ee::slt(c, v1, a2, a1);
  TU_B(0x40AAF4, R(c, v1) == 0, 0x40AA70, ee::swc1(c, 0, v0, 0))
    ee::addu(c, s0, a2, zero);
  TU_J(0x40AB00, 0x40A7B4, )
  TU_LABEL(0x40AB08)
    ee::andi(c, s1, s3, 7);
    ee::mtc1(c, zero, 0);
    ee::c_eq_s(c, 20, 0);
  TU_B(0x40AB14, ee::bc1f(c), 0x40AB5C, )
    // z = 0: drop the zero digits at the bottom
    ee::addiu(c, s0, s0, -1);
    ee::addiu(c, s2, s2, -8);
    ee::sll(c, v0, s0, 2);
    ee::addu(c, t2, sp, v0);
    // 0x40AB2C-0x40AB3C: nop
  TU_ENTRY(0x40AB40)
    ee::lw(c, v0, t2, 0);
    ee::addiu(c, t2, t2, -4);
  TU_B(0x40AB48, R(c, v0) != 0, 0x40ABE8, )
    ee::addiu(c, s0, s0, -1);
  TU_J(0x40AB54, 0x40AB40, ee::addiu(c, s2, s2, -8))
  TU_LABEL(0x40AB5C)
    // else the fraction becomes the bottom digit or two
    ee::mov_s(c, 12, 20);
    // 0x40AB60: nop
  TU_JAL(0x40AB64, 0x40B6D0, ee::subu(c, a0, zero, s2))
    ee::mov_s(c, 20, 0);
    ee::lui(c, at, 0x4380);
    ee::mtc1(c, at, 3);
    ee::c_le_s(c, 3, 20);
    ee::sll(c, v0, s0, 2);
    ee::addu(c, t2, sp, v0);
  TU_B(0x40AB84, ee::bc1f(c), 0x40ABC8, )
    ee::lui(c, at, 0x3B80);
    ee::mtc1(c, at, 4);
    mul_s(c, 0, 4, 20);
    cvt_w_s(c, 0, 0);
    cvt_s_w(c, 0, 0);
    mul_s(c, 1, 3, 0);
    sub_s(c, 1, 20, 1);
    cvt_w_s(c, 1, 1);
    ee::swc1(c, 1, t2, 0);
    ee::addiu(c, s0, s0, 1);
    ee::addiu(c, s2, s2, 8);
    cvt_w_s(c, 0, 0);
    ee::swc1(c, 0, t2, 4);
  TU_J(0x40ABC0, 0x40ABE8, )
  TU_LABEL(0x40ABC8)
    cvt_w_s(c, 0, 20);
    ee::swc1(c, 0, t2, 0);
    // 0x40ABD0-0x40ABE4: nop
  TU_LABEL(0x40ABE8)
    // the digits as floats, each 2^-8 of the one before
    ee::lui(c, at, 0x3F80);
    ee::mtc1(c, at, 12);
    // 0x40ABF0: nop
  TU_JAL(0x40ABF4, 0x40B6D0, ee::addu(c, a0, s2, zero))
    ee::mov_s(c, 1, 0);
    ee::lui(c, at, 0x3B80);
    ee::mtc1(c, at, 4);
    ee::sll(c, v0, s0, 2);
    ee::addu(c, t2, sp, v0);
    ee::addu(c, t3, s5, v0);
    ee::addu(c, a0, s0, zero);
    // 0x40AC18-0x40AC1C: nop
  TU_ENTRY(0x40AC20)
    ee::lwc1(c, 0, t2, 0);
    cvt_s_w(c, 0, 0);
    mul_s(c, 0, 1, 0);
    ee::swc1(c, 0, t3, 0);
    mul_s(c, 1, 1, 4);
    ee::addiu(c, t2, t2, -4);
    ee::addiu(c, a0, a0, -1);
  TU_B(0x40AC3C, ee::bgez(c, a0), 0x40AC20, ee::addiu(c, t3, t3, -4))
    // sum[top - i] = the pieces of pi/2 times prod[i ..]
    ee::addu(c, a0, s0, zero);
    ee::lui(c, t4, 0x5F);
    ee::addiu(c, t4, t4, 0x47E8);
    // 0x40AC50-0x40AC54: nop
  TU_ENTRY(0x40AC58)
    ee::mtc1(c, zero, 0);
    ee::addu(c, a1, zero, zero);
    ee::subu(c, a2, s0, a0);
    ee::sll(c, v0, a0, 2);
    ee::addu(c, t3, s5, v0);
    ee::addu(c, t2, t4, zero);
    // 0x40AC70-0x40AC7C: nop
  TU_ENTRY(0x40AC80)
    ee::lwc1(c, 1, t2, 0);
    ee::lwc1(c, 2, t3, 0);
    mul_s(c, 1, 1, 2);
    add_s(c, 0, 0, 1);
    ee::addiu(c, a1, a1, 1);
    ee::addiu(c, t2, t2, 4);
    ee::addiu(c, t3, t3, 4);
    ee::slt(c, v0, s4, a1);
    ee::slt(c, v1, a2, a1);
    // 0x40ACA4-0x40ACA8: nop
  TU_B(0x40ACAC, R(c, v0) != 0, 0x40ACBC, )
  TU_B(0x40ACB4, R(c, v1) == 0, 0x40AC80, )
  TU_LABEL(0x40ACBC)
    ee::sll(c, v0, a2, 2);
    ee::addu(c, v0, sp, v0);
    ee::swc1(c, 0, v0, 0xA0);
    ee::addiu(c, a0, a0, -1);
  TU_B(0x40ACCC, ee::bgez(c, a0), 0x40AC58, )
    // the result floats by the precision, negated below a half
    ee::lw(c, v0, sp, 0x144);
    ee::lw(c, a3, sp, 0x14C);
    ee::addiu(c, v1, zero, 3);
  TU_B(0x40ACE0, R(c, v0) == R(c, v1), 0x40AE10, )
  TU_B(0x40ACE8, ee::bgtz(c, v0), 0x40AD6C, )
    ee::mtc1(c, zero, 0);
    ee::sll(c, v0, s0, 2);
    ee::addu(c, t2, sp, v0);
    ee::addu(c, a0, s0, zero);
    // 0x40AD00-0x40AD34: nop
  TU_ENTRY(0x40AD38)
    ee::lwc1(c, 1, t2, 0xA0);
    add_s(c, 0, 0, 1);
    ee::addiu(c, t2, t2, -4);
    ee::addiu(c, a0, a0, -1);
    // 0x40AD48: nop
  TU_B(0x40AD4C, ee::bgez(c, a0), 0x40AD38, )
  TU_B(0x40AD54, R(c, a3) == 0, 0x40AD60, )
    ee::neg_s(c, 0, 0);
  TU_LABEL(0x40AD60)
    ee::swc1(c, 0, s7, 0);
  TU_J(0x40AD64, 0x40AF18, )
  TU_LABEL(0x40AD6C)
    ee::mtc1(c, zero, 0);
    ee::sll(c, v0, s0, 2);
    ee::addu(c, t2, sp, v0);
    ee::addu(c, a0, s0, zero);
    // 0x40AD7C-0x40AD84: nop
  TU_ENTRY(0x40AD88)
    ee::lwc1(c, 1, t2, 0xA0);
    add_s(c, 0, 0, 1);
    ee::addiu(c, t2, t2, -4);
    ee::addiu(c, a0, a0, -1);
    // 0x40AD98: nop
  TU_B(0x40AD9C, ee::bgez(c, a0), 0x40AD88, )
    ee::mov_s(c, 1, 0);
  TU_B(0x40ADA8, R(c, a3) == 0, 0x40ADB4, )
    ee::neg_s(c, 1, 1);
  TU_LABEL(0x40ADB4)
    ee::swc1(c, 1, s7, 0);
    ee::lwc1(c, 1, sp, 0xA0);
    sub_s(c, 0, 1, 0);
    ee::addiu(c, a0, zero, 1);
    ee::addiu(c, t2, sp, 4);
    ee::slt(c, v0, s0, a0);
  TU_B(0x40ADCC, R(c, v0) != 0, 0x40ADF8, )
    // 0x40ADD4: nop
  TU_ENTRY(0x40ADD8)
    ee::lwc1(c, 1, t2, 0xA0);
    add_s(c, 0, 0, 1);
    ee::addiu(c, a0, a0, 1);
    ee::addiu(c, t2, t2, 4);
    ee::slt(c, v0, s0, a0);
    // 0x40ADEC: nop
  TU_B(0x40ADF0, R(c, v0) == 0, 0x40ADD8, )
  TU_LABEL(0x40ADF8)
  TU_B(0x40ADF8, R(c, a3) == 0, 0x40AE04, )
    ee::neg_s(c, 0, 0);
  TU_LABEL(0x40AE04)
  TU_J(0x40AE04, 0x40AF18, ee::swc1(c, 0, s7, 4))
    // 0x40AE0C: nop
  TU_LABEL(0x40AE10)
    ee::sll(c, v0, s0, 2);
    ee::addu(c, t2, sp, v0);
    ee::addu(c, a0, s0, zero);
  TU_B(0x40AE1C, ee::blez(c, a0), 0x40AE60, )
    // 0x40AE24: nop
  TU_ENTRY(0x40AE28)
    // sum[i - 1], sum[i] = their sum and what it lost, i = top .. 1
    ee::lwc1(c, 1, t2, 0x9C);
    ee::lwc1(c, 2, t2, 0xA0);
    // 0x40AE30: nop
    add_s(c, 0, 1, 2);
    sub_s(c, 1, 1, 0);
    add_s(c, 2, 2, 1);
    ee::swc1(c, 2, t2, 0xA0);
    ee::swc1(c, 0, t2, 0x9C);
    ee::addiu(c, a0, a0, -1);
    ee::addiu(c, t2, t2, -4);
    // 0x40AE50-0x40AE54: nop
  TU_B(0x40AE58, ee::bgtz(c, a0), 0x40AE28, )
  TU_LABEL(0x40AE60)
    ee::sll(c, v0, s0, 2);
    ee::addu(c, t2, sp, v0);
    ee::addu(c, a0, s0, zero);
    ee::slti(c, v0, a0, 2);
  TU_B(0x40AE70, R(c, v0) != 0, 0x40AEB4, )
  TU_ENTRY(0x40AE78)
    // again for i = top .. 2
    ee::lwc1(c, 1, t2, 0x9C);
    ee::lwc1(c, 2, t2, 0xA0);
    // 0x40AE80: nop
    add_s(c, 0, 1, 2);
    sub_s(c, 1, 1, 0);
    add_s(c, 2, 2, 1);
    ee::swc1(c, 2, t2, 0xA0);
    ee::swc1(c, 0, t2, 0x9C);
    ee::addiu(c, a0, a0, -1);
    ee::addiu(c, t2, t2, -4);
    ee::slti(c, v0, a0, 2);
    // 0x40AEA4-0x40AEA8: nop
  TU_B(0x40AEAC, R(c, v0) == 0, 0x40AE78, )
  TU_LABEL(0x40AEB4)
    ee::mtc1(c, zero, 0);
    ee::sll(c, v0, s0, 2);
    ee::addu(c, t2, sp, v0);
    ee::addu(c, a0, s0, zero);
    ee::slti(c, v0, a0, 2);
  TU_B(0x40AEC8, R(c, v0) != 0, 0x40AEF0, )
  TU_ENTRY(0x40AED0)
    ee::lwc1(c, 1, t2, 0xA0);
    add_s(c, 0, 0, 1);
    ee::addiu(c, a0, a0, -1);
    ee::addiu(c, t2, t2, -4);
    ee::slti(c, v0, a0, 2);
    // 0x40AEE4: nop
  TU_B(0x40AEE8, R(c, v0) == 0, 0x40AED0, )
  TU_LABEL(0x40AEF0)
    ee::lwc1(c, 1, sp, 0xA0);
    ee::lwc1(c, 2, sp, 0xA4);
  TU_B(0x40AEF8, R(c, a3) == 0, 0x40AF0C, )
    ee::neg_s(c, 1, 1);
    ee::neg_s(c, 2, 2);
    ee::neg_s(c, 0, 0);
  TU_LABEL(0x40AF0C)
    ee::swc1(c, 1, s7, 0);
    ee::swc1(c, 2, s7, 4);
    ee::swc1(c, 0, s7, 8);
  TU_LABEL(0x40AF18)
    ee::addu(c, v0, s1, zero);
    ee::ld(c, s0, sp, 0x160);
    ee::ld(c, s1, sp, 0x170);
    ee::ld(c, s2, sp, 0x180);
    ee::ld(c, s3, sp, 0x190);
    ee::ld(c, s4, sp, 0x1A0);
    ee::ld(c, s5, sp, 0x1B0);
    ee::ld(c, s6, sp, 0x1C0);
    ee::ld(c, s7, sp, 0x1D0);
    ee::ld(c, fp, sp, 0x1E0);
    ee::ld(c, ra, sp, 0x1F0);
    ee::lwc1(c, 20, sp, 0x200);
  TU_JR_RA(0x40AF48, ee::addiu(c, sp, sp, 528))
    // 0x40AF50-0x40AF64: nop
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

#include "generated/units/00408000/u_00408000_pow.inc"
#include "generated/units/00408000/u_00408000_math.inc"
#include "generated/units/00408000/u_00408000_system.inc"

TU_UNIT_END(00408000)
