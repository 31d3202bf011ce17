// Image A's program at 0x250: one vertex blended over one to four bones,
// three directional-light intensities of the blended normal, and two ways
// on by the sign of the first one: the diffuse colour alone (from 0x610),
// or the diffuse colour, the normalised normal, the reflection of the view
// vector and a specular base squared 2^e times that re-shades the vertex
// (from 0x3E0). Both end with the screen position in 12.4 fixed point and
// the clip test over the last three judgements.
//
// MAC and status are formed at once only for the two results an FMAND reads
// (0x3A8 and 0x4F0); every other result is deferred. The only stalls of the
// two images are here: one cycle at 0x398, two at 0x6A0.
#include "vu/native/vu0_prog_a_shade.h"

namespace {

using namespace vu0shade;

// C(c) without the ambient term: ((VF08 x c.x) + VF09 x c.y) + VF10 x c.z
// into ACC, all four fields.
template <bool C>
VU0S_FN void colour_acc(Run& p, const u32* c) {
  VuRegs& r = p.r;
  mul_bc<C>(r.acc, XYZW, r.vf[8], lane<0>(c));
  p.defer(r.acc, XYZW);
  madd_bc<C>(r.acc, XYZW, r.acc, r.vf[9], lane<1>(c));
  p.defer(r.acc, XYZW);
  madd_bc<C>(r.acc, XYZW, r.acc, r.vf[10], lane<2>(c));
  p.defer(r.acc, XYZW);
}

// C false: the wide build's first attempt, no test per step; returns whether
// every result stayed below 2^127 (always true with C).
template <bool C>
VU0S_BODY bool run(VuRunResult& out) {
  Run p(0x250);
  VuRegs& r = p.r;
  u32(&vf)[32][4] = r.vf;
  u16* vi = r.vi;

  skin<C>(p, 0x250, 0);

  // ---- intensities D(n) and |n|^2 ----
  p.at(0x380);
  add_bc<C>(vf[1], XYZW, vf[1], kOne);
  p.defer(vf[1], XYZW);
  p.lq(vf[12], 0, 8);
  p.at(0x388);
  p.lq(vf[13], 0, 9);
  p.at(0x390);
  mul<C>(vf[2], YZ, vf[25], vf[25]);
  p.defer(vf[2], YZ);
  p.lq(vf[14], 0, 10);
  p.at(0x398, 1);  // waits a cycle for VF12; LOI 128.0
  mul_bc<C>(r.acc, XYZW, vf[12], lane<0>(vf[25]));
  p.defer(r.acc, XYZW);
  r.i = k128;
  p.at(0x3A0);
  madd_bc<C>(r.acc, XYZW, r.acc, vf[13], lane<1>(vf[25]));
  p.defer(r.acc, XYZW);
  p.at(0x3A8);  // read by the FMAND at 0x3C8
  madd_bc<C>(vf[20], XYZ, r.acc, vf[14], lane<2>(vf[25]));
  p.eager(vf[20], XYZ);
  p.at(0x3B8);
  mul_bc<C>(r.acc, X, vf[25], lane<0>(vf[25]));
  p.defer(r.acc, X);
  p.lq(vf[26], 0, 11);
  p.at(0x3C0);
  madd_bc<C>(r.acc, X, r.acc, vf[1], lane<1>(vf[2]));
  p.defer(r.acc, X);
  vi[8] = 0x80;
  p.at(0x3C8);
  madd_bc<C>(vf[2], X, r.acc, vf[1], lane<2>(vf[2]));
  p.defer(vf[2], X);
  vi[7] = p.fmand(vi[8]);
  p.at(0x3D0);
  add_into<C>(p, vf[22], vf[21]);
  const bool back = vi[7] != 0;  // the value the FMAND just wrote
  p.at(0x3D8);
  if (back) {
    p.jump(0x610);
    goto path_a;
  }

  // ---- path B: colour, divisions, reflection ----
  p.at(0x3F0);
  p.rsqrt(vf[2][0]);  // Q2
  p.at(0x3F8);
  max_bc(vf[20], XYZ, vf[20], 0);
  p.at(0x400);
  put_lane<3>(vf[20], k128);  // VF00.w x I
  p.defer(vf[20], W);
  p.lq(vf[31], 0, 0);
  p.at(0x408);
  vi[9] = vi[6];
  p.at(0x428);
  colour_acc<C>(p, vf[20]);
  p.at(0x430);
  madd_bc<C>(vf[20], XYZ, r.acc, vf[11], kOne);
  p.defer(vf[20], XYZ);
  p.at(0x450);
  mini_bc(vf[20], XYZ, vf[20], vf[31][3]);
  p.at(0x458);
  mul_bc<C>(vf[25], XYZ, vf[25], p.q_newest());  // Q2, with the DIV of the pair
  p.defer(vf[25], XYZ);
  p.div_w(vf[22][3]);  // Q1
  p.at(0x468);
  sub<C>(vf[22], W, vf[22], vf[7]);
  p.defer(vf[22], W);
  p.at(0x470);
  ftoi0(vf[20]);
  put_lane<2>(vf[7], vf[22][2]);
  reflect_and_clip<C>(p, 0x478);
  p.at(0x500);
  mul_bc<C>(r.acc, XYZW, vf[12], lane<0>(vf[25]));
  p.defer(r.acc, XYZW);
  p.at(0x508);
  madd_bc<C>(r.acc, XYZW, r.acc, vf[13], lane<1>(vf[25]));
  p.defer(r.acc, XYZW);
  p.at(0x510);
  madd_bc<C>(vf[18], XYZ, r.acc, vf[14], lane<2>(vf[25]));
  p.defer(vf[18], XYZ);
  vi[7] = p.fmand(vi[8]);
  p.at(0x518);
  ftoi4(vf[22]);
  vi[1] = p.fcand();
  p.at(0x520);
  mul<C>(vf[24], X, vf[24], vf[24]);
  p.defer(vf[24], X);
  p.at(0x528);
  if (vi[1] != 0) {  // B1: an older or this judgement rejects the vertex
    p.jump(0x6D0);
    goto rejected;
  }
  p.at(0x530);
  max_bc(vf[18], XYZ, vf[18], 0);
  p.at(0x538);
  if (vi[7] != 0) {  // B2: the specular base is negative
    p.jump(0x6E0);
    goto finish;
  }
  p.at(0x548);  // the guard at 0x540 and its delay slot
  p.square_loop(vi[9]);  // k passes of 0x550-0x568, counted
  p.jump(0x570);

  // ---- B3: re-shading with the specular term ----
  p.at(0x570);
  add<C>(r.acc, X, vf[0], vf[18]);
  p.defer(r.acc, X);
  p.at(0x578);
  madd_bc<C>(vf[18], X, r.acc, vf[24], lane<0>(vf[6]));
  p.defer(vf[18], X);
  p.at(0x5A8);
  colour_acc<C>(p, vf[18]);
  p.at(0x5B0);
  madd_bc<C>(vf[19], XYZW, r.acc, vf[11], kOne);
  p.defer(vf[19], XYZW);
  p.at(0x5C8);
  put_lane<3>(vf[20], k128);
  p.defer(vf[20], W);
  p.at(0x5D0);
  mini_bc(vf[20], XYZ, vf[19], vf[31][3]);
  p.at(0x5F0);
  ftoi0(vf[20]);
  p.end(out, 0x600);
  return p.in_range();

path_a:
  // ---- path A: diffuse colour, divisions, clip test ----
  p.at(0x610);
  max_bc(vf[20], XYZ, vf[20], 0);
  p.at(0x618);
  put_lane<3>(vf[20], k128);
  p.defer(vf[20], W);
  p.lq(vf[31], 0, 0);
  p.at(0x620);
  p.div_w(vf[22][3]);  // Q1
  p.at(0x628);
  put_lane<2>(vf[7], vf[22][2]);
  p.at(0x630);
  sub<C>(vf[22], W, vf[22], vf[7]);
  p.defer(vf[22], W);
  p.at(0x648);
  colour_acc<C>(p, vf[20]);
  p.at(0x650);
  madd_bc<C>(vf[19], XYZW, r.acc, vf[11], kOne);
  p.defer(vf[19], XYZW);
  p.at(0x658);
  mul_bc<C>(vf[22], XYZ, vf[22], p.q_newest());  // Q1, with the DIV of the pair
  p.defer(vf[22], XYZ);
  p.div_w(vf[22][3]);  // Q3
  p.at(0x668);
  put_xyz(r.acc, kMinusOnes);
  p.defer(kMinusOnes, XYZ);
  p.at(0x670);
  mini_bc(vf[20], XYZ, vf[19], vf[31][3]);
  put_lane<3>(vf[22], kOne);
  p.at(0x678);
  madd<C>(vf[23], XYZ, r.acc, vf[22], vf[31]);
  p.defer(vf[23], XYZ);
  p.at(0x690);
  mul_bc<C>(vf[22], Z, vf[7], p.q_newest());  // Q3
  p.defer(vf[22], Z);
  p.at(0x698);
  p.clip(vf[23]);
  p.at(0x6A0, 2);  // FTOI4 waits two cycles for VF22.z
  ftoi4(vf[22]);
  p.at(0x6A8);
  ftoi0(vf[20]);
  p.at(0x6B8);
  vi[1] = p.fcand();
  p.at(0x6C8);
  if (vi[1] == 0) {
    p.jump(0x6E0);
    goto finish;
  }

rejected:
  p.at(0x6D0);
  p.lq_w(vf[22], 0, 1);
finish:
  p.end(out, 0x6E0);
  return p.in_range();
}

}  // namespace

#ifdef VU0N_WIDE
void vu0_run_0250_wide(VuRunResult& out) {
  // One attempt without a test per step; made again with the tests when a
  // result reached 2^127, from the record as it was (the words the rerun
  // needs of it).
  // The copy is made before MXCSR is written: the write waits for the
  // vector work before it.
  const Vu0SavedWords<kVu0Rerun0250Words> saved(ps2::live_context.vu0);
  const Vu0WideFpScope fp;
  if (run<false>(out)) return;
  saved.restore(ps2::live_context.vu0);
  run<true>(out);
}
#else
void vu0_program_a_0250(VuRunResult& out) {
  if (vu0_native_path() == Vu0NativePath::Avx512) {
    vu0_run_0250_wide(out);
  } else {
    assert(vu0_native_mxcsr_default());
    run<true>(out);
  }
}
#endif
