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

  const u32 pairs = skin<C>(g, r, 25, 4);  // before 0xD60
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
