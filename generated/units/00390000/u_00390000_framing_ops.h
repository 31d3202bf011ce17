#pragma once
// The straight stretches of the framing of the two reference positions,
// shared by 0x38FD90 (its head in unit 0x38C000, its body in unit
// 0x390000) and its twin 0x391358: the branches and labels are each
// routine's own, the arithmetic between them is here.
//
// Registers through the body: s0, s1 = A, B; s2 = P; s3 = H; s4 = d; s5 =
// the slot; s6 = the snap flag; s7 = the slot's tracking record; fp = f; t4,
// t5 = sin, cos of -P; t6, t7 = sin, cos of -H; a3 = the sine table (k from
// the sideways fit on); t8 = the eye's midpoint x, then the depth total; t9
// = its z, then Hm; t0, t1 = the left and right points' slots.
#include <iterator>
#include <utility>

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/units/common/game_records.h"

namespace framing_ops {

using namespace ee_regs;
namespace gr = game_records;

inline constexpr u32 kFramingHi = gr::hi16(gr::control::kAddress);
constexpr i32 framing_ref(u32 off) { return gr::lo16(gr::reference::kAddress + off); }

inline constexpr u32 kFramingSaved[] = {s0, s1, s2, s3, s4, s5, s6, s7, fp, ra};
inline constexpr i32 kFramingFrame = 0x1B0;
// Frame places: the work area (W0 pan, W1 height, W2 depth), the eye, the
// two points (w +0, h +4, v +8), the slot's record, kinds and flags.
inline constexpr i32 kW0 = 0x00, kW1 = 0x04, kW2 = 0x08;
inline constexpr i32 kEye = 0x10;
inline constexpr i32 kPoint0 = 0x20, kPoint1 = 0x30;
inline constexpr i32 kPw = 0, kPh = 4, kPv = 8;
inline constexpr i32 kView = 0x40;
inline constexpr i32 kKinds = 0x80;
inline constexpr i32 kUs = 0x90;  // u_0, u_1; later fA, fB copied from +0xA0
inline constexpr i32 kForced = 0xA0;
inline constexpr i32 kThird = 0xF0;  // t0 as received
inline constexpr i32 kFlagF = 0xF8;
inline constexpr i32 kViewAddress = 0xFC;
inline constexpr i32 kBiasedAngles = 0x100;  // P + 0x3F, H + 0x3F
namespace fr_pl = gr::placement;
namespace fr_tk = gr::tracking;
constexpr i32 at_view(const gr::Field& f, u32 i = 0) { return kView + static_cast<i32>(f.at(i)); }
constexpr i32 fs(const gr::Field& f) { return static_cast<i32>(f.off); }
static_assert(gr::hi16(gr::reference::kAddress) == kFramingHi && gr::hi16(gr::sine::kAddress) == 0x50);

inline constexpr i32 kWiden = 150;       // each side of the sideways extent
inline constexpr i32 kSpan = 392;        // the view's width in projected units
inline constexpr i32 kHalfSpan = 196;
inline constexpr i32 kMargin = 68;       // of the narrow fit
inline constexpr i32 kEyeLevel = -450;
inline constexpr i32 kNearLimit = -3300;  // times f / 256
inline constexpr i32 kForcedScale = 0x17FA00;
inline constexpr i32 kMoved = 1001;       // squared x, z distance of a move

// ---- straight stretches shared by both twins ------------------------------------------------------

// The sine and cosine (the table at a3) of the angle in v0 into `s` and `co`;
// `biased` when v0 already holds the angle + 0x3F for a negative one.
inline void framing_sine(EeContext& c, u32 s, u32 co, bool biased = false) {
  if (!biased) {
    ee::sra(c, v1, v0, 31);
    ee::srl(c, v1, v1, 26);
    ee::addu(c, v0, v0, v1);
  }
  ee::sra(c, v0, v0, 6);
  ee::andi(c, v0, v0, 0xFFF);
  ee::sll(c, v0, v0, 1);
  ee::addu(c, v0, a3, v0);
  ee::lh(c, s, v0, 0);
  ee::lh(c, co, v0, static_cast<i32>(2 * gr::sine::kCosine));
}

// The turned eye from the cosine a1 and sine a0 of delta and the old
// position's offsets t0, t1 from the midpoint (x t8, z t9); the z's store is
// the caller's delay slot (v1).
inline void framing_turned_eye(EeContext& c) {
  ee::mult(c, v1, a1, t0);
  ee::mult(c, t2, a0, t1);
  ee::subu(c, v1, v1, t2);
  ee::sra(c, v1, v1, 12);
  ee::addu(c, v1, t8, v1);
  ee::sw(c, v1, sp, kEye + 0);
  ee::mult(c, v1, a1, t1);
  ee::mult(c, t2, a0, t0);
  ee::addu(c, v1, v1, t2);
  ee::sra(c, v1, v1, 12);
  ee::addu(c, v1, t9, v1);
}

// The snap path's eye at the distance along the pair a0, a1.
inline void framing_snap_eye(EeContext& c) {
  ee::mult(c, v1, a1, s4);
  ee::sra(c, v1, v1, 12);
  ee::addu(c, v1, t8, v1);
  ee::sw(c, v1, sp, kEye + 0);
  ee::mult(c, v1, a0, s4);
  ee::sra(c, v1, v1, 12);
  ee::addu(c, v1, t9, v1);
  ee::sw(c, v1, sp, kEye + 8);
}

// Point t3 in view space: u, w, v, h stored (h before v when `h_first`).
inline void framing_point(EeContext& c, bool h_first) {
  ee::lui(c, v0, kFramingHi);
  ee::sll(c, v1, t3, 4);
  ee::addu(c, v0, v0, v1);
  ee::lw(c, a0, v0, framing_ref(gr::reference::a.at(0)));
  ee::lw(c, a1, v0, framing_ref(gr::reference::a.at(1)));
  ee::lw(c, a2, v0, framing_ref(gr::reference::a.at(2)));
  for (u32 i = 0; i < 3; ++i) {
    ee::lw(c, v0, sp, kEye + static_cast<i32>(4 * i));
    ee::subu(c, a0 + i, a0 + i, v0);
  }
  ee::mult(c, v0, t6, a0);
  ee::mult(c, v1, t7, a2);
  ee::addu(c, v0, v0, v1);
  ee::sra(c, t0, v0, 12);  // u
  ee::mult(c, v0, t7, a0);
  ee::mult(c, v1, t6, a2);
  ee::subu(c, v0, v0, v1);
  ee::sra(c, t1, v0, 12);  // w
  ee::mult(c, v0, t5, t0);
  ee::mult(c, v1, t4, a1);
  ee::subu(c, v0, v0, v1);
  ee::sra(c, t2, v0, 12);  // v
  ee::mult(c, v0, t5, a1);
  ee::mult(c, v1, t4, t0);
  ee::addu(c, v0, v0, v1);
  ee::sra(c, v0, v0, 12);  // h
  ee::sll(c, v1, t3, 4);
  ee::addu(c, v1, sp, v1);
  ee::sw(c, t1, v1, kPoint0 + kPw);
  if (h_first) {
    ee::sw(c, v0, v1, kPoint0 + kPh);
    ee::sw(c, t2, v1, kPoint0 + kPv);
  } else {
    ee::sw(c, t2, v1, kPoint0 + kPv);
    ee::sw(c, v0, v1, kPoint0 + kPh);
  }
  ee::sll(c, v1, t3, 2);
  ee::addu(c, v1, sp, v1);
  ee::sw(c, t0, v1, kUs);
  ee::addiu(c, t3, t3, 1);
  ee::slti(c, v0, t3, 2);
}

// A zero depth of either point becomes 1 (both stored).
inline void framing_unzero(EeContext& c) {
  ee::addiu(c, v1, zero, 1);
  for (i32 p : {kPoint0, kPoint1}) {
    ee::lw(c, v0, sp, p + kPv);
    ee::movz(c, v0, v1, v0);
    ee::sw(c, v0, sp, p + kPv);
  }
}

// W2 changed by -r when `sub`, else +r (stored).
inline void framing_w2(EeContext& c, u32 r, bool sub) {
  ee::lw(c, v0, sp, kW2);
  if (sub) ee::subu(c, v0, v0, r); else ee::addu(c, v0, v0, r);
  ee::sw(c, v0, sp, kW2);
}

// Both depths moved by r (subtracted when `sub`), and the depth total t8.
inline void framing_shift(EeContext& c, u32 r, bool sub) {
  for (i32 p : {kPoint0, kPoint1}) {
    ee::lw(c, v0, sp, p + kPv);
    if (sub) ee::subu(c, v0, v0, r); else ee::addu(c, v0, v0, r);
    ee::sw(c, v0, sp, p + kPv);
  }
  if (sub) ee::subu(c, t8, t8, r); else ee::addu(c, t8, t8, r);
}

// The depth reference: D, Hm (t9), e = max(d - D, -3300 f / 256), W2 - e,
// v_1 + e, v_0 + e, the depth total D + e (t8), zero depths made 1.
inline void framing_depth(EeContext& c) {
  ee::lw(c, v0, sp, kUs);
  ee::lw(c, v1, sp, kUs + 4);
  ee::addu(c, v0, v0, v1);
  ee::sra(c, a0, v0, 1);
  ee::lw(c, v1, sp, kEye + 4);
  ee::addiu(c, v0, zero, kEyeLevel);
  ee::subu(c, a1, v0, v1);  // q
  ee::mult(c, v0, t5, a0);
  ee::mult(c, v1, t4, a1);
  ee::subu(c, v0, v0, v1);
  ee::sra(c, t8, v0, 12);  // D
  ee::mult(c, v0, t5, a1);
  ee::mult(c, v1, t4, a0);
  ee::addu(c, v0, v0, v1);
  ee::sra(c, t9, v0, 12);  // Hm
  ee::addiu(c, v0, zero, kNearLimit);
  ee::mult(c, v0, v0, fp);
  ee::sra(c, v1, v0, 31);
  ee::srl(c, v1, v1, 24);
  ee::addu(c, v0, v0, v1);
  ee::sra(c, v0, v0, 8);  // lim
  ee::subu(c, a0, s4, t8);
  ee::slt(c, v1, a0, v0);
  ee::movn(c, a0, v0, v1);  // e
  framing_w2(c, a0, true);
  for (i32 p : {kPoint1, kPoint0}) {
    ee::lw(c, v0, sp, p + kPv);
    ee::addu(c, v0, v0, a0);
    ee::sw(c, v0, sp, p + kPv);
  }
  ee::addu(c, t8, t8, a0);
  framing_unzero(c);
}

// The sides: t0, t1 = the left and right points' slots, each widened by
// 150; v0 = w_left f and v1 = v_left for the guarded division.
inline void framing_sides(EeContext& c) {
  ee::lw(c, v0, sp, kPoint0 + kPw);
  ee::lw(c, v1, sp, kPoint1 + kPw);
  ee::slt(c, v0, v0, v1);
  ee::addiu(c, t0, sp, kPoint1);
  ee::addiu(c, t1, sp, kPoint0);
  ee::addiu(c, v1, sp, kPoint0);
  ee::movn(c, t0, v1, v0);
  ee::addiu(c, v1, sp, kPoint1);
  ee::movn(c, t1, v1, v0);
  ee::lw(c, v0, t0, kPw);
  ee::addiu(c, v0, v0, -kWiden);
  ee::sw(c, v0, t0, kPw);
  ee::lw(c, v0, t1, kPw);
  ee::addiu(c, v0, v0, kWiden);
  ee::sw(c, v0, t1, kPw);
  ee::lw(c, v0, t0, kPw);
  ee::mult(c, v0, v0, fp);
  ee::lw(c, v1, t0, kPv);
}

// xl (t2), xr (t3), the span's flag at `no_fit`, a0 = (span < 393) and
// a3 = k (8 with the flag F, else 16).
inline void framing_span(EeContext& c) {
  ee::mflo(c, t2);
  ee::lw(c, v0, t1, kPw);
  ee::mult(c, v0, v0, fp);
  ee::lw(c, v1, t1, kPv);
  ee::div(c, v0, v1);
  ee::mflo(c, t3);
  ee::subu(c, v0, t3, t2);
  ee::slti(c, a0, v0, kSpan + 1);
  ee::xori(c, v1, a0, 1);
  ee::sw(c, v1, gp, gr::globals::no_fit.gp);
  ee::lw(c, v1, sp, kFlagF);
  ee::addiu(c, a3, zero, 16);
  ee::addiu(c, a1, zero, 8);
  ee::movn(c, a3, a1, v1);
}

// The weighted centre: a0 = w_left, a1 = (w_right - w_left) v_left, v1 =
// v_left + v_right for the guarded division; then W0.
inline void framing_centre_head(EeContext& c) {
  ee::lw(c, a0, t0, kPw);
  ee::lw(c, a1, t1, kPw);
  ee::lw(c, v0, t0, kPv);
  ee::lw(c, v1, t1, kPv);
  ee::subu(c, a1, a1, a0);
  ee::mult(c, a1, a1, v0);
  ee::addu(c, v1, v0, v1);
}
inline void framing_centre_tail(EeContext& c) {
  ee::mflo(c, a1);
  ee::addu(c, a1, a0, a1);
  ee::mult(c, a1, a3, a1);
  ee::sra(c, a1, a1, 7);
  ee::sw(c, a1, sp, kW0);
}

// The wide fit's Q: ((w_right - w_left) f - 196 (v_right - v_left)) over
// 392 in a2; after the division a0 = Q and a1 = c = v_left - Q.
inline void framing_wide_head(EeContext& c) {
  ee::lw(c, a0, t0, kPw);
  ee::lw(c, a1, t1, kPw);
  ee::lw(c, v0, t0, kPv);
  ee::lw(c, v1, t1, kPv);
  ee::subu(c, a1, a1, a0);
  ee::mult(c, a1, a1, fp);
  ee::subu(c, v1, v1, v0);
  ee::addiu(c, a2, zero, kHalfSpan);
  ee::mult(c, v1, v1, a2);
  ee::subu(c, a1, a1, v1);
  ee::addiu(c, a2, zero, kSpan);
}
inline void framing_wide_c(EeContext& c) {
  ee::mflo(c, a0);
  ee::lw(c, v0, t0, kPv);
  ee::subu(c, a1, v0, a0);
}
// W2 + c and -196 Q for the guarded division by f; then the depths, the
// total and W0 = k (w_left - X) >> 7.
inline void framing_wide_shift(EeContext& c) {
  framing_w2(c, a1, false);
  ee::addiu(c, v0, zero, -kHalfSpan);
  ee::mult(c, v0, v0, a0);
}
inline void framing_wide_pan(EeContext& c) {
  ee::mflo(c, a0);
  framing_shift(c, a1, true);
  ee::lw(c, v0, t0, kPw);
  ee::subu(c, v0, v0, a0);
  ee::mult(c, v0, a3, v0);
  ee::sra(c, v0, v0, 7);
  ee::sw(c, v0, sp, kW0);
}

// The narrow fit's pan toward the point in `slot` by its margin in `m`:
// W0 + k (w - m) >> 7 in v0, stored in the caller's delay slot.
inline void framing_nudge(EeContext& c, u32 slot, u32 m) {
  ee::lw(c, v0, slot, kPw);
  ee::subu(c, v0, v0, m);
  ee::mult(c, v0, a3, v0);
  ee::sra(c, v0, v0, 7);
  ee::lw(c, v1, sp, kW0);
  ee::addu(c, v0, v1, v0);
}

// The decayed correction a1 stored, added to W2 and taken off both depths.
inline void framing_decayed(EeContext& c) {
  ee::sw(c, a1, s7, fs(fr_tk::depth_fit));
  framing_w2(c, a1, false);
  framing_shift(c, a1, true);
}

// The height: y_1 after the guarded y_0 (a0), the selected point's slot
// (t3), a = (Y_sel cP) >> 12 in v0, c0 = 140 (a1), the height offset's
// default (a2) and v1 = 1 for the slot test.
inline void framing_height(EeContext& c, i32 offset) {
  ee::mflo(c, a0);
  ee::lw(c, v0, sp, kPoint1 + kPh);
  ee::mult(c, v0, v0, fp);
  ee::lw(c, v1, sp, kPoint1 + kPv);
  ee::div(c, v0, v1);
  ee::mflo(c, a1);
  ee::slt(c, v0, a0, a1);
  ee::xori(c, v0, v0, 1);
  ee::sll(c, v1, v0, 4);
  ee::addiu(c, t3, sp, kPoint0);
  ee::addu(c, t3, t3, v1);
  ee::lui(c, v0, kFramingHi);
  ee::addu(c, v0, v0, v1);
  ee::lw(c, v0, v0, framing_ref(gr::reference::a.at(1)));
  ee::mult(c, v0, v0, t5);
  ee::sra(c, v0, v0, 12);
  ee::addiu(c, a1, zero, 140);
  ee::addiu(c, a2, zero, offset);
  ee::addiu(c, v1, zero, 1);
}

// The target above -1000: (512 (a + 1000)) / 640.
inline void framing_height_target(EeContext& c) {
  ee::addiu(c, v0, v0, 1000);
  ee::sll(c, v0, v0, 9);
  ee::addiu(c, v1, zero, 640);
  ee::div(c, v0, v1);
  ee::mflo(c, a2);
}

// The zoom's target z* (v0, 0 when negative) after the guarded 450 f / d:
// pq (t2) and den (v1).
inline void framing_zoom(EeContext& c) {
  ee::mflo(c, v0);
  ee::subu(c, v0, a1, v0);
  ee::mult(c, v0, t5, v0);
  ee::sra(c, t2, v0, 12);  // pq
  ee::addiu(c, v1, t2, 156);
  ee::addiu(c, v0, zero, 1);
  ee::movz(c, v1, v0, v1);  // den
  ee::lw(c, v0, t3, kPv);
  ee::subu(c, v0, v0, t8);
  ee::addiu(c, a0, zero, -156);
  ee::mult(c, v0, a0, v0);
  ee::lw(c, a0, t3, kPh);
  ee::subu(c, a0, a0, t9);
  ee::mult(c, a0, a0, fp);
  ee::subu(c, v0, v0, a0);
  ee::div(c, v0, v1);
  ee::mflo(c, v0);
  ee::subu(c, v0, v0, t8);
  ee::slt(c, v1, v0, zero);
  ee::movn(c, v0, zero, v1);
}

// m (v1) = min(the difference v1, `cap`) through a1.
inline void framing_cap(EeContext& c, i32 cap) {
  ee::addiu(c, a1, zero, cap);
  ee::slt(c, v0, a1, v1);
  ee::movn(c, v1, a1, v0);
}
// Toward a nearer z*: the step ((m 120) >> 7) - m.
inline void framing_zoom_in(EeContext& c) {
  ee::subu(c, v1, a0, v0);
  framing_cap(c, 1200);
  ee::addiu(c, v0, zero, 120);
  ee::mult(c, v0, v1, v0);
  ee::sra(c, v0, v0, 7);
  ee::subu(c, v0, v0, v1);
  ee::sw(c, v0, s7, fs(fr_tk::depth_step));
}
// Toward a farther z*: the step (m rate) >> 7, the rate 4 for a kind 0x19,
// else 10 with the flag F, else 16.
inline void framing_zoom_out(EeContext& c) {
  ee::subu(c, v1, v0, a0);
  framing_cap(c, 800);
  ee::lw(c, v0, sp, kKinds);
  ee::lw(c, a1, sp, kKinds + 4);
  ee::xori(c, v0, v0, 0x19);
  ee::xori(c, a1, a1, 0x19);
  ee::lw(c, t3, sp, kFlagF);
  ee::sltiu(c, v0, v0, 1);
  ee::sltiu(c, a1, a1, 1);
  ee::or_(c, v0, v0, a1);
  ee::addiu(c, a1, zero, 16);
  ee::addiu(c, a3, zero, 10);
  ee::movn(c, a1, a3, t3);
  ee::addiu(c, a3, zero, 4);
  ee::movn(c, a1, a3, v0);
  ee::mult(c, v0, v1, a1);
  ee::sra(c, v0, v0, 7);
  ee::sw(c, v0, s7, fs(fr_tk::depth_step));
}
// A positive zoom a0 added to both depths and the total, taken from W2.
inline void framing_zoomed(EeContext& c) {
  framing_shift(c, a0, false);
  framing_w2(c, a0, true);
}

// The forced-pan flags fA (v0), fB (v1): kinds 0x17, 0x18 and 0x1A; stored
// at +0xA0 and copied to +0x90.
inline void framing_forced_flag(EeContext& c, u32 k) {
  ee::xori(c, a1, k, 0x17);
  ee::sltiu(c, a1, a1, 1);
  ee::xori(c, a3, k, 0x18);
  ee::sltiu(c, a3, a3, 1);
  ee::or_(c, a1, a1, a3);
  ee::xori(c, a3, k, 0x1A);
  ee::sltiu(c, a3, a3, 1);
  ee::or_(c, k, a1, a3);
}
inline void framing_forced_flags(EeContext& c) {
  ee::lw(c, v0, sp, kKinds);
  ee::lw(c, v1, sp, kKinds + 4);
  framing_forced_flag(c, v0);
  framing_forced_flag(c, v1);
  ee::sw(c, v0, sp, kForced);
  ee::sw(c, v1, sp, kForced + 4);
  ee::sw(c, v0, sp, kUs);
  ee::sw(c, v1, sp, kUs + 4);
}
// The forced point's slot (a1), N = W2 0x17FA00 (a0) and g (a3).
inline void framing_forced_setup(EeContext& c) {
  ee::addiu(c, a1, sp, kPoint1);
  ee::addiu(c, a3, sp, kPoint0);
  ee::movn(c, a1, a3, v0);
  ee::lui(c, a3, static_cast<u32>(kForcedScale) >> 16);
  ee::ori(c, a3, a3, static_cast<u32>(kForcedScale) & 0xFFFF);
  ee::mult(c, a0, a0, a3);
  ee::lw(c, a3, gp, gr::globals::clamped_value.gp);
}
// W0 = the quotient / 4096 toward zero.
inline void framing_forced_pan(EeContext& c) {
  ee::mflo(c, a0);
  ee::addiu(c, a1, a0, 0xFFF);
  ee::slt(c, v1, a0, zero);
  ee::movn(c, a0, a1, v1);
  ee::sra(c, a0, a0, 12);
  ee::sw(c, a0, sp, kW0);
}

// The view after the guarded Lz: V = Hm - Lz + ho (W1), the pairs of P and
// H themselves, Fw (t0), G (t1), and the new position Xn, Yn, Zn (t2, t3,
// t8).
inline void framing_view(EeContext& c) {
  ee::mflo(c, v0);
  ee::subu(c, v0, t9, v0);
  ee::addu(c, v0, v0, a2);
  ee::sw(c, v0, sp, kW1);
  ee::lui(c, a3, gr::hi16(gr::sine::kAddress));
  ee::addiu(c, a3, a3, gr::lo16(gr::sine::kAddress));
  for (u32 i = 0; i < 2; ++i) {  // the index from the angle + 0x3F for a negative one
    const u32 angle = i == 0 ? s2 : s3;
    ee::lw(c, v0, sp, kBiasedAngles + static_cast<i32>(4 * i));
    ee::slt(c, v1, angle, zero);
    ee::movz(c, v0, angle, v1);
    framing_sine(c, i == 0 ? t4 : t6, i == 0 ? t5 : t7, true);
  }
  ee::lw(c, a0, sp, kW2);
  ee::lw(c, a1, sp, kW1);
  ee::mult(c, v0, a0, t5);
  ee::mult(c, v1, a1, t4);
  ee::subu(c, v0, v0, v1);
  ee::sra(c, t0, v0, 12);  // Fw
  ee::mult(c, v0, a1, t5);
  ee::mult(c, v1, a0, t4);
  ee::addu(c, v0, v0, v1);
  ee::sra(c, t1, v0, 12);  // G
  ee::lw(c, a0, sp, kW0);
  ee::mult(c, v0, a0, t7);
  ee::mult(c, v1, t0, t6);
  ee::subu(c, v0, v0, v1);
  ee::sra(c, v0, v0, 12);
  ee::lw(c, v1, sp, kEye + 0);
  ee::addu(c, t2, v1, v0);  // Xn
  ee::lw(c, v1, sp, kEye + 4);
  ee::addu(c, t3, v1, t1);  // Yn
  ee::mult(c, v0, t0, t7);
  ee::mult(c, v1, a0, t6);
  ee::addu(c, v0, v0, v1);
  ee::sra(c, v0, v0, 12);
  ee::lw(c, v1, sp, kEye + 8);
  ee::addu(c, t8, v1, v0);  // Zn
}

// The snap path's record: y, x, z, P, H, R in that order.
inline void framing_snap_record(EeContext& c) {
  ee::sw(c, t3, sp, at_view(fr_pl::position, 1));
  ee::sw(c, t2, sp, at_view(fr_pl::position, 0));
  ee::sw(c, t8, sp, at_view(fr_pl::position, 2));
  ee::sw(c, s2, sp, at_view(fr_pl::pitch));
  ee::sw(c, s3, sp, at_view(fr_pl::heading));
  ee::lw(c, v0, sp, kThird);
  ee::sw(c, v0, sp, at_view(fr_pl::third));
}

// The steps from the old record: dx (a0), dy (a1), dz (a3), and the pitch
// and heading steps (t0, t1) as signed 18-bit angles.
inline void framing_steps(EeContext& c) {
  ee::lw(c, a0, sp, at_view(fr_pl::position, 0));
  ee::subu(c, a0, t2, a0);
  ee::lw(c, a1, sp, at_view(fr_pl::position, 1));
  ee::subu(c, a1, t3, a1);
  ee::lw(c, a3, sp, at_view(fr_pl::position, 2));
  ee::subu(c, a3, t8, a3);
  ee::lw(c, v0, sp, at_view(fr_pl::pitch));
  ee::subu(c, v0, s2, v0);
  ee::sll(c, v0, v0, 14);
  ee::sra(c, t0, v0, 14);
  ee::lw(c, v0, sp, at_view(fr_pl::heading));
  ee::subu(c, v0, s3, v0);
  ee::sll(c, v0, v0, 14);
  ee::sra(c, t1, v0, 14);
}
// Slot 0's movement flag: dx dx + dz dz at least 1001.
inline void framing_moved(EeContext& c) {
  ee::mult(c, v0, a0, a0);
  ee::mult(c, v1, a3, a3);
  ee::addu(c, v0, v0, v1);
  ee::slti(c, v0, v0, kMoved);
  ee::xori(c, v0, v0, 1);
  ee::sw(c, v0, s7, fs(fr_tk::moving));
}
// The record moved by the steps: y, x, z, pitch, heading, then R.
inline void framing_stepped_record(EeContext& c) {
  const std::pair<i32, u32> steps[] = {{at_view(fr_pl::position, 1), a1}, {at_view(fr_pl::position, 0), a0},
                                       {at_view(fr_pl::position, 2), a3}, {at_view(fr_pl::pitch), t0},
                                       {at_view(fr_pl::heading), t1}};
  for (const auto& [off, r] : steps) {
    ee::lw(c, v0, sp, off);
    ee::addu(c, v0, v0, r);
    ee::sw(c, v0, sp, off);
  }
  ee::lw(c, v0, sp, kThird);
  ee::sw(c, v0, sp, at_view(fr_pl::third));
}

inline void framing_restore(EeContext& c) {
  for (u32 i = 0; i < std::size(kFramingSaved); ++i) ee::ld(c, kFramingSaved[i], sp, static_cast<i32>(0x110 + 0x10 * i));
  ee::addu(c, v0, zero, zero);
}

// ---- the head ---------------------------------------------------------------------------------

inline constexpr i32 kArgs = 0xE0;  // a0..t1 as received
inline constexpr i32 kMinDistance = 0x320;
inline constexpr u32 kFirstKind = 0x17, kLastKind = 0x1A;

// The frame, the saves, a0..t1 on the frame, d and the slot; a0 = sp and
// a1 = 0 for the clear of the work area (a2 in its call's delay slot).
inline void framing_prologue(EeContext& c) {
  ee::addiu(c, sp, sp, -kFramingFrame);
  for (u32 i = 0; i < std::size(kFramingSaved); ++i) ee::sd(c, kFramingSaved[i], sp, static_cast<i32>(0x110 + 0x10 * i));
  for (u32 i = 0; i < 6; ++i) ee::sw(c, i < 4 ? a0 + i : t0 + (i - 4), sp, kArgs + static_cast<i32>(4 * i));
  ee::addu(c, s4, t2, zero);
  ee::addu(c, s5, t3, zero);
  ee::addu(c, a0, sp, zero);
  ee::addu(c, a1, zero, zero);
}

// The arguments back after the clear, F = 0 and the kinds kA (v0), kB (v1)
// at +0x90 and +0x80; a0 = the first kind tested.
inline void framing_kinds(EeContext& c) {
  ee::lw(c, s0, sp, kArgs + 0x00);
  ee::lw(c, s1, sp, kArgs + 0x04);
  ee::lw(c, s2, sp, kArgs + 0x08);
  ee::lw(c, s3, sp, kArgs + 0x0C);
  ee::lw(c, s6, sp, kArgs + 0x14);
  ee::sw(c, zero, sp, kFlagF);
  ee::lw(c, v0, s0, gr::actor::object.at());
  ee::lw(c, v0, v0, gr::object::class_word.at());
  ee::srl(c, v0, v0, 23);
  ee::sw(c, v0, sp, kUs);
  ee::lw(c, v1, s1, gr::actor::object.at());
  ee::lw(c, v1, v1, gr::object::class_word.at());
  ee::srl(c, v1, v1, 23);
  ee::sw(c, v1, sp, kUs + 4);
  ee::sw(c, v0, sp, kKinds);
  ee::sw(c, v1, sp, kKinds + 4);
  ee::addiu(c, a0, zero, kFirstKind);
}

inline void framing_flag(EeContext& c) {
  ee::addiu(c, a0, zero, 1);
  ee::sw(c, a0, sp, kFlagF);
}

// d at least 0x320, and the record's address and the slot for 0x38E408.
inline void framing_distance(EeContext& c) {
  ee::addiu(c, a0, zero, kMinDistance);
  ee::slti(c, v0, s4, kMinDistance + 1);
  ee::movn(c, s4, a0, v0);
  ee::addiu(c, a0, sp, kView);
  ee::sw(c, a0, sp, kViewAddress);
  ee::addu(c, a1, s5, zero);
}

// After 0x38E408: the record's copy, the pairs of -P and -H, the midpoint,
// f, the tracking record, the eye's y, the angles + 0x3F and the pair of H
// + 0x30000 (a0, a1) for the snap path's eye.
inline void framing_setup(EeContext& c) {
  for (i32 off = 0; off < 0x18; off += 8) {
    ee::ld(c, v0, sp, kView + off);
    ee::sd(c, v0, sp, kView + 0x20 + off);
  }
  ee::lw(c, v0, sp, kView + 0x18);
  ee::sw(c, v0, sp, kView + 0x38);
  ee::lui(c, a3, gr::hi16(gr::sine::kAddress));
  ee::addiu(c, a3, a3, gr::lo16(gr::sine::kAddress));
  ee::subu(c, v0, zero, s2);
  framing_sine(c, t4, t5);
  ee::subu(c, v0, zero, s3);
  framing_sine(c, t6, t7);
  ee::lui(c, a0, kFramingHi);
  ee::lw(c, v0, a0, framing_ref(gr::reference::a.at(0)));
  ee::lw(c, v1, a0, framing_ref(gr::reference::b.at(0)));
  ee::addu(c, v0, v0, v1);
  ee::sra(c, t8, v0, 1);
  ee::lw(c, v0, a0, framing_ref(gr::reference::a.at(2)));
  ee::lw(c, v1, a0, framing_ref(gr::reference::b.at(2)));
  ee::addu(c, v0, v0, v1);
  ee::sra(c, t9, v0, 1);
  ee::lw(c, fp, a0, gr::lo16(gr::control::kAddress + gr::control::focal.at()));
  ee::addiu(c, v0, zero, static_cast<i32>(fr_tk::kBytes));
  ee::mult(c, v0, s5, v0);
  ee::lui(c, s7, gr::hi16(fr_tk::kFirst));
  ee::addu(c, s7, s7, v0);
  ee::addiu(c, s7, s7, gr::lo16(fr_tk::kFirst));
  ee::lw(c, v0, sp, at_view(fr_pl::position, 1));
  ee::sw(c, v0, sp, kEye + 4);
  ee::addiu(c, v0, s2, 0x3F);
  ee::sw(c, v0, sp, kBiasedAngles);
  ee::addiu(c, v0, s3, 0x3F);
  ee::sw(c, v0, sp, kBiasedAngles + 4);
  ee::lui(c, v0, 3);  // three quarters of a turn past H
  ee::addu(c, v0, s3, v0);
  framing_sine(c, a0, a1);
}

// Without the snap flag: delta = H - the old heading (v0) to 18 bits, and
// the old position's offsets from the midpoint (t0, t1); v1 = bit 17.
inline void framing_heading_step(EeContext& c) {
  ee::subu(c, v0, s3, v0);
  ee::lw(c, t0, sp, at_view(fr_pl::position, 0));
  ee::lw(c, t1, sp, at_view(fr_pl::position, 2));
  ee::lui(c, v1, 3);
  ee::ori(c, v1, v1, 0xFFFF);
  ee::and_(c, v0, v0, v1);
  ee::subu(c, t0, t0, t8);
  ee::subu(c, t1, t1, t9);
  ee::lui(c, v1, 2);
  ee::and_(c, v1, v0, v1);
}

}  // namespace framing_ops
