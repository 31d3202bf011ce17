// Two-matrix vertex batch: each vertex is the sum of two matrix transforms,
// written as three quadwords (VF00, colour, 12.4 position) into a packet at
// TOP + 228 that the next batch kicks.
#include "vu/native/vu1_batch_fast.h"
#include "vu/native/vu1_kit.h"
#include "vu/native/vu1_programs.h"

using namespace vu1k;

void vu1_program_5F80CD7495C60712(VuRegs* vu1, u8* data) {
  VuRegs& r = *vu1;
  kick(r.vi[7]);
  const u16 top = xtop();

  // VF00, VF01, VF31 and I are never written here: the judgement and the
  // colour are the same for every batch.
  const u32 judge = clip_judge(r.vf[31][0], r.vf[31][1], r.vf[31][2], r.vf[0][3]);
  const V vf00 = vf_v(r, 0);
  const V colour = ftoi0_v(mul_v(vf_v(r, 1), splat_v(r.i)));
  const u16 mask = r.vi[12];

  u32 clip_flag = r.clip;
  V vf10 = vf_v(r, 10), vf11 = vf_v(r, 11), vf12 = vf_v(r, 12), vf13 = vf_v(r, 13);
  V vf14 = vf_v(r, 14), vf15 = vf_v(r, 15), vf16 = vf_v(r, 16);
  V vf24, vf25 = vf_v(r, 25), vf26 = vf_v(r, 26), vf27 = vf_v(r, 27);
  V acc = load_v(r.acc);
  u16 i1 = r.vi[10], i2 = r.vi[11];
  u16 f = top;
  u16 o = static_cast<u16>(top + 225);
  u16 v;
  u16 tag;

  for (;;) {
    clip_flag = clip_next3(clip_flag, judge);
    // Header: the tag after the other four.
    const BatchHeader4 h = copy_header4(data, f, static_cast<u16>(o + 3));
    vf25 = h.q2;
    vf26 = h.q3;
    vf27 = h.q4;
    vf24 = lq_v(data, f, 5);
    tag = static_cast<u16>(lane_v(vf24, 0));
    store_v(qw(data, o, 7), vf24);

    const u16 n = static_cast<u16>(tag & mask);
    v = static_cast<u16>(f + 6);
    if (n == 0) break;
    u16 step = 8;
    for (u32 k = 0; k < n; ++k) {
      const V out = ftoi4_v(vf16);
      const u32* vx = qw(data, v, 0);
      i1 = static_cast<u16>(static_cast<u16>(vx[2]) - 1);
      i2 = static_cast<u16>(static_cast<u16>(vx[3]) - 1);
      vf14 = lq_v(data, v, 3);
      vf15 = lq_v(data, v, 4);
      const Matrix4 m1 = load_matrix(data, i1);
      const Matrix4 m2 = load_matrix(data, i2);
      // The previous vertex's record, after every load of the step.
      store_v(qw(data, o, 2), out);
      store_v(qw(data, o, 0), vf00);
      store_v(qw(data, o, 1), colour);

      vf16 = two_matrix_sum(m1, vf14, m2, vf15, acc);
      vf10 = m1.c0, vf11 = m1.c1, vf12 = m1.c2, vf13 = m1.c3;
      vf24 = m2.c0, vf25 = m2.c1, vf26 = m2.c2, vf27 = m2.c3;

      o = static_cast<u16>(o + step);
      step = 3;
      v = static_cast<u16>(v + 5);
    }
    if (tag & 0x8000u) break;
    f = v;
  }

  vf16 = ftoi4_v(vf16);
  store_v(qw(data, o, 0), vf00);
  store_v(qw(data, o, 1), colour);
  store_v(qw(data, o, 2), vf16);

  store_v(r.vf[10], vf10);
  store_v(r.vf[11], vf11);
  store_v(r.vf[12], vf12);
  store_v(r.vf[13], vf13);
  store_v(r.vf[14], vf14);
  store_v(r.vf[15], vf15);
  store_v(r.vf[16], vf16);
  store_v(r.vf[20], colour);
  store_v(r.vf[24], vf24);
  store_v(r.vf[25], vf25);
  store_v(r.vf[26], vf26);
  store_v(r.vf[27], vf27);
  store_v(r.acc, acc);
  r.clip = clip_flag;
  r.vi[4] = 8;
  r.vi[5] = v;
  r.vi[6] = o;
  r.vi[7] = static_cast<u16>(top + 228);
  r.vi[8] = 0;
  r.vi[9] = tag;
  r.vi[10] = i1;
  r.vi[11] = i2;
  r.tpc = 0x1A90;
}
