// Image A's program at 0x750: one vertex blended over one to four bones, a
// face test on the blended normal (a back face is marked and ends at once),
// the screen transform with the divisions, the reflection of a direction
// about the normalised normal, the clip test over the last three judgements,
// and on a clean front face a highlight colour from the reflection raised to
// the power 2^k by repeated squaring.
//
// MAC and status are formed at once only for the two results an FMAND reads
// (0x8B0 and 0x9F8); every other result is deferred. No pair of this program
// stalls.
#include "vu/native/vu0_prog_a_shade.h"

namespace {

using namespace vu0shade;

// C false: the wide build's first attempt, no test per step; returns whether
// every result stayed below 2^127 (always true with C).
template <bool C>
VU0S_BODY bool run(VuRunResult& out) {
  Run p(0x750);
  VuRegs& r = p.r;
  u32(&vf)[32][4] = r.vf;
  u16* vi = r.vi;

  skin<C>(p, 0x750, 4);

  // ---- blended position, face vector F, squared length s ----
  p.at(0x880);
  add_bc<C>(vf[1], XYZW, vf[1], kOne);
  p.defer(vf[1], XYZW);
  p.lq(vf[12], 0, 8);
  p.at(0x888);
  put_lane<3>(vf[3], 0);  // VF00.w x VF00.x
  p.defer(vf[3], W);
  p.lq(vf[13], 0, 9);
  p.at(0x890);
  mul<C>(vf[2], YZ, vf[25], vf[25]);
  p.defer(vf[2], YZ);
  p.lq(vf[14], 0, 10);
  p.at(0x898);
  add<C>(vf[24], XYZW, vf[22], vf[21]);
  p.defer(vf[24], XYZW);
  p.lq(vf[15], 0, 4);
  p.at(0x8A0);
  mul_bc<C>(r.acc, XYZW, vf[12], lane<0>(vf[25]));
  p.defer(r.acc, XYZW);
  p.lq(vf[16], 0, 5);
  p.at(0x8A8);
  madd_bc<C>(r.acc, XYZW, r.acc, vf[13], lane<1>(vf[25]));
  p.defer(r.acc, XYZW);
  p.lq(vf[17], 0, 6);
  p.at(0x8B0);  // read by the FMAND at 0x8D0
  madd_bc<C>(vf[20], XYZ, r.acc, vf[14], lane<2>(vf[25]));
  p.eager(vf[20], XYZ);
  p.lq(vf[18], 0, 7);
  p.at(0x8B8);
  mul_bc<C>(r.acc, X, vf[25], lane<0>(vf[25]));
  p.defer(r.acc, X);
  p.lq(vf[26], 0, 11);
  p.at(0x8C0);  // LOI 128.0
  madd_bc<C>(r.acc, X, r.acc, vf[1], lane<1>(vf[2]));
  p.defer(r.acc, X);
  r.i = k128;
  p.at(0x8C8);
  madd_bc<C>(vf[2], X, r.acc, vf[1], lane<2>(vf[2]));
  p.defer(vf[2], X);
  vi[8] = 0x80;

  // ---- face test and screen transform ----
  p.at(0x8D0);
  mul_bc<C>(r.acc, XYZW, vf[15], lane<0>(vf[24]));
  p.defer(r.acc, XYZW);
  vi[7] = p.fmand(vi[8]);
  p.at(0x8D8);
  madd_bc<C>(r.acc, XYZW, r.acc, vf[16], lane<1>(vf[24]));
  p.defer(r.acc, XYZW);
  const bool back = vi[7] != 0;  // the value the FMAND just wrote
  p.at(0x8E0);  // delay slot, both outcomes
  madd_bc<C>(r.acc, XYZW, r.acc, vf[17], lane<2>(vf[24]));
  p.defer(r.acc, XYZW);
  if (back) {
    p.jump(0xAD8);
    goto path_a;
  }
  p.at(0x8E8);
  madd_bc<C>(vf[22], XYZW, r.acc, vf[18], kOne);
  p.defer(vf[22], XYZW);

  // ---- normal, divisions, reflection ----
  p.at(0x8F8);
  p.rsqrt(vf[2][0]);  // Q1
  p.at(0x908);
  p.lq(vf[31], 0, 0);
  p.at(0x910);
  vi[9] = vi[6];
  p.at(0x918);
  std::memcpy(vf[20], kZero, 16);  // VF00 x VF00.x
  p.defer(vf[20], XYZW);
  p.at(0x938);  // FTOI0 of four +0
  p.at(0x960);
  mul_bc<C>(vf[25], XYZ, vf[25], p.q_newest());  // Q1, with the DIV of the pair
  p.defer(vf[25], XYZ);
  p.div_w(vf[22][3]);  // Q2
  p.at(0x970);
  sub<C>(vf[22], W, vf[22], vf[7]);
  p.defer(vf[22], W);
  p.at(0x978);
  put_lane<2>(vf[7], vf[22][2]);
  reflect_and_clip<C>(p, 0x980);
  p.at(0xA08);
  ftoi4(vf[22]);

  // ---- tests ----
  p.at(0xA18);
  mul<C>(vf[24], X, vf[24], vf[24]);
  p.defer(vf[24], X);
  vi[7] = p.fmand(vi[8]);
  p.at(0xA20);
  vi[1] = p.fcand();
  p.at(0xA30);
  if (vi[1] != 0) {  // B: this or an older judgement rejects the vertex
    p.jump(0xAE0);
    goto rejected;
  }
  p.at(0xA40);  // delay slot, both outcomes
  mul_bc<C>(vf[2], XYZW, vf[8], lane<0>(vf[6]));
  p.defer(vf[2], XYZW);
  if (vi[7] != 0) {  // C: h0 is negative
    p.jump(0xAF0);
    goto finish;
  }
  p.at(0xA50);  // the guard at 0xA48 and its delay slot
  p.square_loop(vi[9]);  // passes of 0xA58-0xA70, counted
  p.jump(0xA78);

  // ---- D: highlight colour ----
  p.at(0xA78);
  mul_bc<C>(vf[19], XYZ, vf[2], lane<0>(vf[24]));
  p.defer(vf[19], XYZ);
  p.at(0xA90);
  put_lane<3>(vf[20], k128);  // VF00.w x I
  p.defer(vf[20], W);
  p.at(0xA98);
  mini_bc(vf[20], XYZ, vf[19], vf[31][3]);
  p.at(0xAB8);
  ftoi0(vf[20]);
  p.end(out, 0xAC8);
  return p.in_range();

path_a:
  p.at(0xAD8);
  p.clip(vf[15]);
rejected:
  p.at(0xAE0);
  p.lq_w(vf[22], 0, 1);
finish:
  p.end(out, 0xAF0);
  return p.in_range();
}

}  // namespace

#ifdef VU0N_WIDE
void vu0_run_0750_wide(VuRunResult& out) {
  // One attempt without a test per step; made again with the tests when a
  // result reached 2^127, from the record as it was (the words the rerun
  // needs of it).
  // The copy is made before MXCSR is written: the write waits for the
  // vector work before it.
  const Vu0SavedWords<kVu0Rerun0750Words> saved(ps2::live_context.vu0);
  const Vu0WideFpScope fp;
  if (run<false>(out)) return;
  saved.restore(ps2::live_context.vu0);
  run<true>(out);
}
#else
void vu0_program_a_0750(VuRunResult& out) {
  if (vu0_native_path() == Vu0NativePath::Avx512) {
    vu0_run_0750_wide(out);
  } else {
    assert(vu0_native_mxcsr_default());
    run<true>(out);
  }
}
#endif
