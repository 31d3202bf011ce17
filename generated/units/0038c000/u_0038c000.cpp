// Unit 0x38C000-0x38FFFF: the view control block, its blend machine and fade
// step, the start-up variants and state-machine steps, the placement
// records, the reference positions, the tracking records and the head of
// the framing 0x38FD90 (its body is unit 0x390000's). Each family's
// routines live in a file of their own (their lists in the .h, their code in
// the .inc); routines not listed answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/0038c000/e_0038c000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"
#include "generated/units/common/fixed12.h"
#include "generated/units/common/game_records.h"
#include "generated/units/00390000/u_00390000_framing_ops.h"

using namespace ee_regs;
namespace gr = game_records;

namespace {

namespace gg = gr::globals;
namespace cb = gr::control;

inline constexpr u32 kControl = cb::kAddress;
inline constexpr u32 kControlHi = gr::hi16(kControl);
static_assert(gr::hi16(kControl) == 0x43 && (kControlHi << 16) + gr::lo16(kControl) == kControl);
inline constexpr u32 kWeightOne = 0x1000;
inline constexpr u32 kFocalScale = 0x76C;  // CB+0xA4 is multiplied by it
// Offsets of control-block fields from 0x430000, the upper half the
// routines keep in a register.
constexpr i32 at_cb(const gr::Field& f, u32 i = 0) { return gr::lo16(kControl + f.at(i)); }
// An offset from CB itself (the routines that keep CB in a register).
constexpr i32 cbf(const gr::Field& f, u32 i = 0) { return static_cast<i32>(f.at(i)); }

// The framing calls' a3 = p / 256 toward zero for p in v0 (the product with
// the focal scale), v1 = (p < 0): p + 255 for a negative p, before the SRA
// by 8 that goes in the call's delay slot.
inline void focal_argument_head(EeContext& c) {
  ee::slti(c, v1, v0, 0);
  ee::addiu(c, a3, v0, 255);
  ee::movz(c, a3, v0, v1);
}

// The framing calls' arguments from the control block at `base` + `bias`
// (CB itself with bias 0, or 0x430000 with 0x3330): a0 = x, a1 = y, a2 =
// (saved weight `saved` <= 0) and a3 before the shift of its delay slot.
inline void framing_arguments(EeContext& c, u32 base, i32 bias, u32 saved, u32 x, u32 y) {
  ee::lw(c, v0, base, bias + cb::focal.at());
  ee::addiu(c, v1, zero, kFocalScale);
  ee::mult(c, v0, v0, v1);
  ee::lw(c, a2, base, bias + static_cast<i32>(cb::previous_weights.at(saved)));
  ee::addu(c, a0, x, zero);
  ee::slti(c, a2, a2, 1);
  ee::addu(c, a1, y, zero);
  focal_argument_head(c);
}

// The mask of the positive weights: t0 at channel 0 of the block at base +
// bias, a3 = 1 (the bit), a2 = 0 (the mask), a1 = 0 (the channel).
inline void mask_setup(EeContext& c, u32 base, i32 bias) {
  ee::addiu(c, t0, base, bias + cb::weights.at());
  ee::addiu(c, a3, zero, 1);
  ee::addu(c, a2, zero, zero);
  ee::addu(c, a1, zero, zero);
}
// One pass: the bit joins the mask when the weight is strictly positive; the
// bit's doubling goes in the loop branch's delay slot.
inline void mask_pass(EeContext& c) {
  ee::lw(c, v0, t0, 0);
  ee::or_(c, a0, a3, a2);
  ee::addiu(c, a1, a1, 1);
  ee::addiu(c, t0, t0, 4);
  ee::slt(c, v0, zero, v0);
  ee::movn(c, a2, a0, v0);
  ee::slti(c, v1, a1, 5);
}
// One pass of the weight save: the weight at a3 to the saved one at a2.
inline void save_pass(EeContext& c) {
  ee::lw(c, v0, a3, 0);
  ee::addiu(c, a1, a1, 1);
  ee::addiu(c, a3, a3, 4);
  ee::sw(c, v0, a2, 0);
  ee::slti(c, v1, a1, 5);
  ee::addiu(c, a2, a2, 4);
}

// r = r / 64 toward zero (through tmp): an angle of 0x40000 units per turn
// to the sine table's 4096 entries before the mask.
inline void angle_to_table(EeContext& c, u32 r, u32 tmp) {
  ee::sra(c, tmp, r, 31);
  ee::srl(c, tmp, tmp, 26);
  ee::addu(c, r, r, tmp);
  ee::sra(c, r, r, 6);
}

// The 28 bytes of a placement record from `src` to `dst` through t0: three
// doublewords with the unaligned accesses (a record need not be 8-byte
// aligned) and the last word; the destination is at `to` from `dst`.
inline void copy_doubleword(EeContext& c, u32 dst, u32 src, i32 off, i32 to) {
  ee::ldl(c, t0, src, off + 7);
  ee::ldr(c, t0, src, off);
  ee::sdl(c, t0, dst, to + off + 7);
  ee::sdr(c, t0, dst, to + off);
}
inline void copy_placement(EeContext& c, u32 dst, u32 src, i32 to = 0) {
  constexpr i32 kLast = gr::placement::clamped.at();
  for (i32 off = 0; off < kLast; off += 8) copy_doubleword(c, dst, src, off, to);
  ee::lw(c, t0, src, kLast);
  ee::sw(c, t0, dst, to + kLast);
}

}  // namespace

#include "generated/units/0038c000/u_0038c000_flags.h"
#include "generated/units/0038c000/u_0038c000_control.h"
#include "generated/units/0038c000/u_0038c000_blend.h"
#include "generated/units/0038c000/u_0038c000_fade.h"
#include "generated/units/0038c000/u_0038c000_leaves.h"
#include "generated/units/0038c000/u_0038c000_machine.h"
#include "generated/units/0038c000/u_0038c000_startup.h"
#include "generated/units/0038c000/u_0038c000_focal.h"
#include "generated/units/0038c000/u_0038c000_point.h"
#include "generated/units/0038c000/u_0038c000_sides.h"
#include "generated/units/0038c000/u_0038c000_slots.h"
#include "generated/units/0038c000/u_0038c000_current.h"
#include "generated/units/0038c000/u_0038c000_mix.h"
#include "generated/units/0038c000/u_0038c000_small.h"
#include "generated/units/0038c000/u_0038c000_reference.h"
#include "generated/units/0038c000/u_0038c000_tracking.h"
#include "generated/units/0038c000/u_0038c000_angle.h"
#include "generated/units/0038c000/u_0038c000_framing.h"

// In address order.
#define ROUTINES(X)                 \
  ROUTINES_0038C000_FLAGS(X)        \
  ROUTINES_0038C000_CONTROL(X)      \
  ROUTINES_0038C000_BLEND(X)        \
  ROUTINES_0038C000_FADE(X)         \
  ROUTINES_0038C000_STARTUP(X)      \
  ROUTINES_0038C000_LEAVES(X)       \
  ROUTINES_0038C000_MACHINE(X)      \
  ROUTINES_0038C000_FOCAL(X)        \
  ROUTINES_0038C000_POINT(X)        \
  ROUTINES_0038C000_SIDES(X)        \
  ROUTINES_0038C000_SMALL_TEST(X)   \
  ROUTINES_0038C000_SLOTS(X)        \
  ROUTINES_0038C000_CURRENT(X)      \
  ROUTINES_0038C000_MIX(X)          \
  ROUTINES_0038C000_SMALL_COPY(X)   \
  ROUTINES_0038C000_REFERENCE(X)    \
  ROUTINES_0038C000_TRACKING(X)     \
  ROUTINES_0038C000_ANGLE(X)        \
  ROUTINES_0038C000_FRAMING(X)

TU_UNIT_BEGIN(0038c000, ROUTINES)

#include "generated/units/0038c000/u_0038c000_flags.inc"
#include "generated/units/0038c000/u_0038c000_control.inc"
#include "generated/units/0038c000/u_0038c000_blend.inc"
#include "generated/units/0038c000/u_0038c000_fade.inc"
#include "generated/units/0038c000/u_0038c000_startup.inc"
#include "generated/units/0038c000/u_0038c000_leaves.inc"
#include "generated/units/0038c000/u_0038c000_machine.inc"
#include "generated/units/0038c000/u_0038c000_focal.inc"
#include "generated/units/0038c000/u_0038c000_point.inc"
#include "generated/units/0038c000/u_0038c000_sides.inc"
#include "generated/units/0038c000/u_0038c000_slots.inc"
#include "generated/units/0038c000/u_0038c000_current.inc"
#include "generated/units/0038c000/u_0038c000_mix.inc"
#include "generated/units/0038c000/u_0038c000_small.inc"
#include "generated/units/0038c000/u_0038c000_reference.inc"
#include "generated/units/0038c000/u_0038c000_tracking.inc"
#include "generated/units/0038c000/u_0038c000_angle.inc"
#include "generated/units/0038c000/u_0038c000_framing.inc"

TU_UNIT_END(0038c000)
