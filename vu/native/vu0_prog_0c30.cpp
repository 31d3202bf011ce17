// The program at 0xC30, the same in both images: one vertex's position and
// normal blended over one to four bones, the perspective division, texture
// coordinates from the normalised normal scaled by 1/w, and the clip test
// over the last three judgements.
//
// Every flag-setting result is deferred: the program reads no MAC or status
// flag. Stall distances are 0 at every pair, so t = steps + 16 throughout.
#include <cassert>
#include <cstring>

#include "runtime/ee_context.h"
#include "vu/native/vu0_native.h"
#include "vu/native/vu0_native_arith.h"
#include "vu/native/vu0_native_fast.h"
#include "vu/native/vu0_native_path.h"
#include "vu/native/vu0_native_run.h"
#include "vu/native/vu0_native_wide.h"
#include "vu/native/vu0_prog_steps.h"
#include "vu/vu_memory.h"

namespace {

using namespace vu0n_prog;

constexpr u32 kOne = 0x3F800000u;
constexpr u32 k128 = 0x43000000u;
constexpr u32 XYZW = 15, XYZ = 14, XY = 12, YZ = 6, X = 8, Z = 2, W = 1;

inline void lq(u32* vf, u16 vi, u32 off) {
  std::memcpy(vf, vu0_data + (((static_cast<u32>(vi) + off) * 16u) & 0xFF0u), 16);
}

// A bone's normal product into `d` (MULAx, MADDAy, MADDz with VF12-VF14).
template <bool C>
PROG_FN void normal_product(Sticky& g, VuRegs& r, u32* d, const u32* v) {
  mul_bc<C>(r.acc, XYZW, r.vf[12], lane<0>(v));
  fold(g, r.acc, XYZW);
  madd_bc<C>(r.acc, XYZW, r.acc, r.vf[13], lane<1>(v));
  fold(g, r.acc, XYZW);
  madd_bc<C>(d, XYZW, r.acc, r.vf[14], lane<2>(v));
  fold(g, d, XYZW);
}

// The first three terms of a bone's position product into ACC.
template <bool C>
PROG_FN void acc_position(Sticky& g, VuRegs& r, const u32* p) {
  mul_bc<C>(r.acc, XYZW, r.vf[15], lane<0>(p));
  fold(g, r.acc, XYZW);
  madd_bc<C>(r.acc, XYZW, r.acc, r.vf[16], lane<1>(p));
  fold(g, r.acc, XYZW);
  madd_bc<C>(r.acc, XYZW, r.acc, r.vf[17], lane<2>(p));
  fold(g, r.acc, XYZW);
}

template <bool C>
PROG_FN void madd_w(Sticky& g, VuRegs& r, u32* d, const u32* p) {
  madd_bc<C>(d, XYZW, r.acc, r.vf[18], lane<3>(p));
  fold(g, d, XYZW);
}

template <bool C>
PROG_FN void add_into(Sticky& g, u32* d, const u32* b) {
  add<C>(d, XYZW, d, b);
  fold(g, d, XYZW);
}

// C false: the wide build's first attempt, no test per step; returns whether
// every result stayed below 2^127 (always true with C).
template <bool C>
PROG_BODY bool run_0c30(VuRunResult& out) {
  VuRegs& r = ps2::live_context.vu0;
  Vu0NativeState s;
  vu0_native_begin(s, r);
  Sticky g;
  sticky_init(g);
  u32(&vf)[32][4] = r.vf;
  u16* vi = r.vi;

  // 0xC30: the one pair that sees VF00 as stored at entry.
  mul_bc<C>(vf[1], XYZW, vf[0], lane<0>(vf[0]));
  fold(g, vf[1], XYZW);
  lq(vf[12], vi[2], 4);
  std::memcpy(vf[0], kVf00, 16);
  vi[0] = 0;
  lq(vf[13], vi[2], 5);
  lq(vf[14], vi[2], 6);
  // 0xC48: VF00 x VF00.x is four +0.
  {
    static constexpr u32 kZero[4] = {0, 0, 0, 0};
    std::memcpy(vf[21], kZero, 16);
    fold(g, kZero, XYZW);
  }
  lq(vf[15], vi[2], 0);
  // 0xC50-0xC80: bone 1; IBEQ VI03 at 0xC78, its delay slot loads VF14
  // through VI03 on both outcomes.
  lq(vf[16], vi[2], 1);
  lq(vf[17], vi[2], 2);
  normal_product<C>(g, r, vf[25], vf[2]);
  lq(vf[18], vi[2], 3);
  acc_position<C>(g, r, vf[26]);
  lq(vf[12], vi[3], 4);
  lq(vf[13], vi[3], 5);
  madd_w<C>(g, r, vf[22], vf[26]);
  lq(vf[14], vi[3], 6);

  u32 pairs = 11;  // before 0xD60
  if (vi[3] != 0) {
    lq(vf[15], vi[3], 0);
    normal_product<C>(g, r, vf[19], vf[3]);
    lq(vf[16], vi[3], 1);
    lq(vf[17], vi[3], 2);
    lq(vf[18], vi[3], 3);
    acc_position<C>(g, r, vf[27]);
    lq(vf[12], vi[4], 4);
    lq(vf[13], vi[4], 5);
    lq(vf[14], vi[4], 6);
    add_into<C>(g, vf[25], vf[19]);  // 0xCC0, IBEQ VI04
    madd_w<C>(g, r, vf[21], vf[27]);
    pairs = 20;
    if (vi[4] != 0) {
      normal_product<C>(g, r, vf[19], vf[4]);
      lq(vf[15], vi[4], 0);
      lq(vf[16], vi[4], 1);
      lq(vf[17], vi[4], 2);
      add_into<C>(g, vf[22], vf[21]);
      lq(vf[18], vi[4], 3);
      acc_position<C>(g, r, vf[28]);
      lq(vf[12], vi[5], 4);
      lq(vf[13], vi[5], 5);
      lq(vf[14], vi[5], 6);
      add_into<C>(g, vf[25], vf[19]);  // 0xD08, IBEQ VI05
      madd_w<C>(g, r, vf[21], vf[28]);
      pairs = 29;
      if (vi[5] != 0) {
        normal_product<C>(g, r, vf[19], vf[5]);
        lq(vf[15], vi[5], 0);
        lq(vf[16], vi[5], 1);
        lq(vf[17], vi[5], 2);
        add_into<C>(g, vf[22], vf[21]);
        lq(vf[18], vi[5], 3);
        mul_bc<C>(r.acc, XYZW, vf[15], lane<0>(vf[29]));
        fold(g, r.acc, XYZW);
        madd_bc<C>(r.acc, XYZW, r.acc, vf[16], lane<1>(vf[29]));
        fold(g, r.acc, XYZW);
        add_into<C>(g, vf[25], vf[19]);
        madd_bc<C>(r.acc, XYZW, r.acc, vf[17], lane<2>(vf[29]));
        fold(g, r.acc, XYZW);
        madd_w<C>(g, r, vf[21], vf[29]);
        pairs = 38;
      }
    }
  }
  const u32 t_base = 16 + pairs;

  // 0xD60: VF01 + VF00.w with LOI 128.0; 0xD68 VF26 := quadword 11.
  add_bc<C>(vf[1], XYZW, vf[1], kOne);
  fold(g, vf[1], XYZW);
  r.i = k128;
  lq(vf[26], 0, 11);
  // 0xD70: the squares of n.y and n.z.
  mul<C>(vf[12], YZ, vf[25], vf[25]);
  fold(g, vf[12], YZ);
  // 0xD78: the position completed; VF31 := quadword 0.
  add_into<C>(g, vf[22], vf[21]);
  lq(vf[31], 0, 0);
  // 0xD80: VF01 x 128.0.
  mul_bc<C>(vf[20], XYZW, vf[1], k128);
  fold(g, vf[20], XYZW);
  // 0xD88-0xD98: the squared length in VF12.x; DIV starts Q1 at 0xD98.
  mul_bc<C>(r.acc, X, vf[25], lane<0>(vf[25]));
  fold(g, r.acc, X);
  madd_bc<C>(r.acc, X, r.acc, vf[1], lane<1>(vf[12]));
  fold(g, r.acc, X);
  madd_bc<C>(vf[12], X, r.acc, vf[1], lane<2>(vf[12]));
  fold(g, vf[12], X);
  div_one(r, s.q, vf[22][3]);
  // 0xDA0-0xDC0: conversions, the depth divisor, the texture matrix.
  ftoi0(vf[20], XYZW);
  lq(vf[15], 0, 252);
  sub<C>(vf[19], W, vf[22], vf[7]);
  fold(g, vf[19], W);
  lq(vf[16], 0, 253);
  add<C>(vf[7], Z, vf[0], vf[22]);
  fold(g, vf[7], Z);
  lq(vf[17], 0, 254);
  lq(vf[18], 0, 255);
  put_lane<2>(vf[13], load_word(vu0_data + 16 + 8));  // LQ.z VF13, 1(VI00)
  // 0xDD0: MULq.xyz reads Q1 (its pair's RSQRT makes it visible), then the
  // RSQRT starts Q2.
  mul_bc<C>(vf[22], XYZ, vf[22], vu0_native_q_newest(r, s.q));
  fold(g, vf[22], XYZ);
  vu0_native_rsqrt(r, s.q, kOne, vf[12][0]);
  // 0xDD8: Q2 is still pending, so MULq.w reads Q1.
  mul_bc<C>(vf[13], W, vf[1], vu0_native_q_committed(r));
  fold(g, vf[13], W);
  // 0xDF0-0xE20: the clip vector, MOVE.w, CLIP, FTOI4.w of 1.0.
  mul<C>(r.acc, XYZ, vf[22], vf[31]);
  fold(g, r.acc, XYZ);
  msub_bc<C>(vf[23], XYZ, r.acc, vf[1], lane<3>(vf[1]));
  fold(g, vf[23], XYZ);
  vu0_native_clip(r, s.clip, t_base + 24, 0, vf[23], kOne);
  put_lane<3>(vf[22], 16);
  // 0xE30: ADDA.xyz VF00 + VF26.
  {
    add<C>(r.acc, XYZ, vf[0], vf[26]);
    fold(g, r.acc, XYZ);
  }
  // 0xE38: MADDq.xyz reads Q2, then the DIV starts Q3.
  madd_bc<C>(vf[25], XYZ, r.acc, vf[25], vu0_native_q_newest(r, s.q));
  fold(g, vf[25], XYZ);
  div_one(r, s.q, vf[19][3]);
  // 0xE40: FCAND sees the CLIP five pairs before.
  mul_bc<C>(vf[13], Z, vf[13], lane<3>(vf[13]));
  fold(g, vf[13], Z);
  vi[1] = vu0_native_fcand(s.clip, t_base + 29, 0x3FFFF);
  // 0xE48.
  mul_bc<C>(vf[24], Z, vf[1], lane<3>(vf[13]));
  fold(g, vf[24], Z);
  // 0xE50-0xE68: S and T before scaling.
  add_bc<C>(r.acc, XYZW, vf[0], lane<3>(vf[1]));
  fold(g, r.acc, XYZW);
  madd_bc<C>(r.acc, XYZW, r.acc, vf[15], lane<0>(vf[25]));
  fold(g, r.acc, XYZW);
  madd_bc<C>(r.acc, XYZW, r.acc, vf[16], lane<1>(vf[25]));
  fold(g, r.acc, XYZW);
  madd_bc<C>(vf[24], XY, r.acc, vf[17], lane<2>(vf[25]));
  fold(g, vf[24], XY);
  // 0xE70: MULq.z reads Q3, seven pairs after its DIV.
  mul_bc<C>(vf[22], Z, vf[7], vu0_native_q_newest(r, s.q));
  fold(g, vf[22], Z);
  // 0xE88: the final S, T; IBEQ VI01 with FTOI4.xyz in its delay slot.
  mul_bc<C>(vf[24], XY, vf[24], lane<2>(vf[13]));
  fold(g, vf[24], XY);  // for the test at the end; the aggregates take it twice alike
  sticky_done(g, s.sticky);
  vu0_native_defer(s, vf[24], XY);
  ftoi4(vf[22], XYZ);
  const bool marked = vi[1] != 0;
  if (marked) put_lane<3>(vf[22], load_word(vu0_data + 16 + 12));  // 0xE98: LQ.w VF22, 1(VI00)
  const u32 tail = marked ? 2 : 0;
  vu0_native_join(s, 50 + (pairs - 11) + tail, t_base + 39 + tail, 0);
  vu0_native_exit(s, r, out, 0xEA8);
#if defined(VU0N_WIDE) && defined(VU0N_X86)
  return sticky_in_range(g);
#else
  return true;
#endif
}

}  // namespace

#ifdef VU0N_WIDE
void vu0_run_0c30_wide(VuRunResult& out) {
  // One attempt without a test per step; made again with the tests when a
  // result reached 2^127 (the aggregates tell), from the record as it was
  // (the words the rerun needs of it).
  // The copy is made before MXCSR is written: the write waits for the
  // vector work before it.
  const Vu0SavedWords<kVu0Rerun0C30Words> saved(ps2::live_context.vu0);
  const Vu0WideFpScope fp;
  if (run_0c30<false>(out)) return;
  saved.restore(ps2::live_context.vu0);
  run_0c30<true>(out);
}
#else
namespace {
void dispatch_0c30(VuRunResult& out) {
  if (vu0_native_path() == Vu0NativePath::Avx512) {
    vu0_run_0c30_wide(out);
  } else {
    assert(vu0_native_mxcsr_default());
    run_0c30<true>(out);
  }
}
}  // namespace

void vu0_program_a_0c30(VuRunResult& out) { dispatch_0c30(out); }
void vu0_program_b_0c30(VuRunResult& out) { dispatch_0c30(out); }
#endif
