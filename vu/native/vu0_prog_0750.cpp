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

// ((VF12 x v.x) + VF13 x v.y) + VF14 x v.z into `d`.
template <bool C>
VU0S_FN void normal_product(Run& p, u32* d, const u32* v) {
  VuRegs& r = p.r;
  mul_bc<C>(r.acc, XYZW, r.vf[12], lane<0>(v));
  p.defer(r.acc, XYZW);
  madd_bc<C>(r.acc, XYZW, r.acc, r.vf[13], lane<1>(v));
  p.defer(r.acc, XYZW);
  madd_bc<C>(d, XYZW, r.acc, r.vf[14], lane<2>(v));
  p.defer(d, XYZW);
}

// One term of ACC := ((VF15 x p.x) + VF16 x p.y) + VF17 x p.z.
template <bool C>
VU0S_FN void acc_term(Run& p, const u32* src, Bc k, bool first) {
  VuRegs& r = p.r;
  if (first) {
    mul_bc<C>(r.acc, XYZW, src, k);
  } else {
    madd_bc<C>(r.acc, XYZW, r.acc, src, k);
  }
  p.defer(r.acc, XYZW);
}

template <bool C>
VU0S_FN void madd_w(Run& p, u32* d, Bc k) {
  VuRegs& r = p.r;
  madd_bc<C>(d, XYZW, r.acc, r.vf[18], k);
  p.defer(d, XYZW);
}

template <bool C>
VU0S_FN void add_into(Run& p, u32* d, const u32* b) {
  add<C>(d, XYZW, d, b);
  p.defer(d, XYZW);
}

// C false: the wide build's first attempt, no test per step; returns whether
// every result stayed below 2^127 (always true with C).
template <bool C>
VU0S_BODY bool run(VuRunResult& out) {
  Run p(0x750);
  VuRegs& r = p.r;
  u32(&vf)[32][4] = r.vf;
  u16* vi = r.vi;
  static constexpr u32 kZero[4] = {0, 0, 0, 0};
  static constexpr u32 kMinusOnes[4] = {kMinusOne, kMinusOne, kMinusOne, kMinusOne};

  // ---- set-up and bone 1 ----
  p.at(0x750);  // the one pair that sees VF00 as stored at entry
  mul_bc<C>(vf[1], XYZW, vf[0], lane<0>(vf[0]));
  p.defer(vf[1], XYZW);
  p.lq(vf[12], vi[2], 4);
  p.constants();
  p.at(0x768);
  p.lq(vf[13], vi[2], 5);
  p.lq(vf[14], vi[2], 6);
  std::memcpy(vf[21], kZero, 16);  // VF00 x VF00.x
  p.defer(vf[21], XYZW);
  p.lq(vf[15], vi[2], 4);
  p.at(0x780);
  normal_product<C>(p, vf[25], vf[2]);
  p.lq(vf[16], vi[2], 5);
  p.lq(vf[17], vi[2], 6);
  p.lq(vf[18], vi[2], 7);
  p.at(0x798);
  acc_term<C>(p, vf[15], lane<0>(vf[26]), true);
  p.lq(vf[12], vi[3], 4);
  acc_term<C>(p, vf[16], lane<1>(vf[26]), false);
  p.lq(vf[13], vi[3], 5);
  acc_term<C>(p, vf[17], lane<2>(vf[26]), false);
  const bool one = vi[3] == 0;
  p.at(0x7A0);  // delay slot, both outcomes
  madd_w<C>(p, vf[22], lane<3>(vf[26]));
  p.lq(vf[14], vi[3], 6);
  if (one) {
    p.jump(0x880);
    goto join;
  }

  // ---- bone 2 ----
  p.at(0x7E0);
  p.lq(vf[15], vi[3], 4);
  normal_product<C>(p, vf[19], vf[3]);
  p.lq(vf[16], vi[3], 5);
  p.lq(vf[17], vi[3], 6);
  p.lq(vf[18], vi[3], 7);
  acc_term<C>(p, vf[15], lane<0>(vf[27]), true);
  p.lq(vf[12], vi[4], 4);
  acc_term<C>(p, vf[16], lane<1>(vf[27]), false);
  p.lq(vf[13], vi[4], 5);
  acc_term<C>(p, vf[17], lane<2>(vf[27]), false);
  p.lq(vf[14], vi[4], 6);
  add_into<C>(p, vf[25], vf[19]);
  {
    const bool two = vi[4] == 0;
    p.at(0x7E8);
    madd_w<C>(p, vf[21], lane<3>(vf[27]));
    if (two) {
      p.jump(0x880);
      goto join;
    }
  }

  // ---- bone 3 ----
  p.at(0x830);
  normal_product<C>(p, vf[19], vf[4]);
  p.lq(vf[15], vi[4], 4);
  p.lq(vf[16], vi[4], 5);
  p.lq(vf[17], vi[4], 6);
  add_into<C>(p, vf[22], vf[21]);
  p.lq(vf[18], vi[4], 7);
  acc_term<C>(p, vf[15], lane<0>(vf[28]), true);
  p.lq(vf[12], vi[5], 4);
  acc_term<C>(p, vf[16], lane<1>(vf[28]), false);
  p.lq(vf[13], vi[5], 5);
  acc_term<C>(p, vf[17], lane<2>(vf[28]), false);
  p.lq(vf[14], vi[5], 6);
  add_into<C>(p, vf[25], vf[19]);
  {
    const bool three = vi[5] == 0;
    madd_w<C>(p, vf[21], lane<3>(vf[28]));
    if (three) {
      p.jump(0x880);
      goto join;
    }
  }

  // ---- bone 4 ----
  p.at(0x878);
  normal_product<C>(p, vf[19], vf[5]);
  p.lq(vf[15], vi[5], 4);
  p.lq(vf[16], vi[5], 5);
  p.lq(vf[17], vi[5], 6);
  add_into<C>(p, vf[22], vf[21]);
  p.lq(vf[18], vi[5], 7);
  acc_term<C>(p, vf[15], lane<0>(vf[29]), true);
  acc_term<C>(p, vf[16], lane<1>(vf[29]), false);
  add_into<C>(p, vf[25], vf[19]);
  acc_term<C>(p, vf[17], lane<2>(vf[29]), false);
  madd_w<C>(p, vf[21], lane<3>(vf[29]));

join:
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
  p.at(0x980);
  mul<C>(vf[16], YZ, vf[25], vf[26]);
  p.defer(vf[16], YZ);
  p.at(0x990);
  add<C>(vf[17], XYZ, vf[25], vf[25]);
  p.defer(vf[17], XYZ);
  p.at(0x998);
  mul_bc<C>(r.acc, X, vf[25], lane<0>(vf[26]));
  p.defer(r.acc, X);
  p.div_w(vf[22][3]);  // Q3; Q2 becomes visible
  p.at(0x9A0);
  madd_bc<C>(r.acc, X, r.acc, vf[1], lane<1>(vf[16]));
  p.defer(r.acc, X);
  p.at(0x9A8);
  madd_bc<C>(vf[16], X, r.acc, vf[1], lane<2>(vf[16]));
  p.defer(vf[16], X);
  p.at(0x9B0);
  put_lane<3>(vf[22], kOne);
  p.at(0x9B8);
  mul_bc<C>(vf[22], XYZ, vf[22], p.q_committed());  // Q2: Q3 still pending
  p.defer(vf[22], XYZ);
  p.at(0x9C0);
  {
    sub<C>(r.acc, XYZ, vf[0], vf[26]);
    p.defer(r.acc, XYZ);
  }
  p.at(0x9C8);
  madd_bc<C>(vf[16], XYZ, r.acc, vf[17], lane<0>(vf[16]));
  p.defer(vf[16], XYZ);

  // ---- clip vector, depth, highlight dot product h0 ----
  p.at(0x9D0);
  put_xyz(r.acc, kMinusOnes);
  p.defer(kMinusOnes, XYZ);
  p.at(0x9D8);
  madd<C>(vf[23], XYZ, r.acc, vf[22], vf[31]);
  p.defer(vf[23], XYZ);
  p.at(0x9E0);
  mul_bc<C>(vf[22], Z, vf[7], p.q_newest());  // Q3
  p.defer(vf[22], Z);
  p.at(0x9E8);
  mul_bc<C>(r.acc, X, vf[12], lane<0>(vf[16]));
  p.defer(r.acc, X);
  p.at(0x9F0);
  madd_bc<C>(r.acc, X, r.acc, vf[13], lane<1>(vf[16]));
  p.defer(r.acc, X);
  vi[7] = 0xFF;
  p.at(0x9F8);  // read by the FMAND at 0xA18
  madd_bc<C>(vf[24], X, r.acc, vf[14], lane<2>(vf[16]));
  p.eager(vf[24], X);
  vi[9] = static_cast<u16>(vi[6] & 0xFF);
  p.at(0xA00);
  p.clip(vf[23]);
  vi[9] = static_cast<u16>(vi[9] - 1);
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
