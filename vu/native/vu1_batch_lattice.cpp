// Lattice-blended vertex batch: each vertex's position is the trilinear
// blend of eight corner points at its lattice coordinate, transformed,
// divided by w, fogged and tested against the guard band. Three quadwords
// per vertex (STQ, RGBAQ, XYZF2) go into a packet at TOP + 262 that the next
// batch kicks. Results are stored one iteration late, so the first iteration
// of a run stores the entry registers into the scratch quadwords in front of
// the packet.
#include "vu/native/vu1_batch_fast.h"
#include "vu/native/vu1_kit.h"
#include "vu/native/vu1_programs.h"

using namespace vu1k;

namespace {

#if VU1K_SSE2
template <int X, int Y, int Z, int W>
inline V shuf(V v) {
  return _mm_shuffle_epi32(v, _MM_SHUFFLE(W, Z, Y, X));
}
// (a.x, a.y, b.x, b.y)
inline V low_pairs(V a, V b) { return _mm_unpacklo_epi64(a, b); }
#else
template <int X, int Y, int Z, int W>
inline V shuf(V v) {
  return make_v(v.l[X], v.l[Y], v.l[Z], v.l[W]);
}
inline V low_pairs(V a, V b) { return make_v(a.l[0], a.l[1], b.l[0], b.l[1]); }
#endif

// The XYZF2 w word: the fog's low 16 bits, VI13 when one of the last three
// judgements has a bit.
inline u32 xyzf_w(u32 fog_word, u32 clip_flag, u16 adc) {
  return (fog_word & 0xFFFFu) | ((clip_flag & 0x3FFFFu) ? adc : 0u);
}

}  // namespace

void vu1_program_11C4016D7C80A620(VuRegs* vu1, u8* data) {
  VuRegs& r = *vu1;
  kick(r.vi[7]);
  const u16 top = xtop();

  // Never written here: VF01, VF05 to VF13, VF21, VF28 to VF31, I, VI12, VI13.
  const u32 c = add(0u, r.vf[6][3]);
  const u32 one = r.vf[0][3];
  const u32 bound = r.vf[1][3];
  const u32 fog_scale = r.vf[5][3];
  const u32 fog_top = r.vf[9][2];
  const u32 vf01z = r.vf[1][2];
  const u16 mask = r.vi[12];
  const u16 adc = r.vi[13];
  const V corners[8] = {cond_fast(vf_v(r, 5)),  cond_fast(vf_v(r, 6)),  cond_fast(vf_v(r, 7)),
                        cond_fast(vf_v(r, 8)),  cond_fast(vf_v(r, 28)), cond_fast(vf_v(r, 29)),
                        cond_fast(vf_v(r, 30)), cond_fast(vf_v(r, 21))};
  const V m0 = cond_fast(vf_v(r, 10)), m1 = cond_fast(vf_v(r, 11)), m2 = cond_fast(vf_v(r, 12)),
          m3 = cond_fast(vf_v(r, 13));
  const V guard = cond_fast(vf_v(r, 31));
  const V ones = splat_v(kOne);
  const V zero = splat_v(0);
  // (-1, -1, -1, c): ACC after every vertex.
  const V acc_end = make_v(0xBF800000u, 0xBF800000u, 0xBF800000u, c);
  // The RGBAQ quadword; the same for every batch while VF01, VF08.w and I are.
  const V colour = ftoi0_v(mul_v(make_v(r.vf[1][0], r.vf[1][1], r.vf[1][2], r.vf[8][3]), splat_v(r.i)));

  u32 clip_flag = 0;
  u32 status = r.status;
  u32 q = r.q;
  V acc = load_v(r.acc);
  V vf14, vf15 = vf_v(r, 15), vf16 = vf_v(r, 16), vf17 = vf_v(r, 17), vf18 = vf_v(r, 18);
  V vf19, vf20, vf23, vf24 = vf_v(r, 24), vf25, vf26;
  u16 vi09, vi10;
  u16 j = top;
  u16 k = static_cast<u16>(top + 259);

  for (;;) {
    vi10 = ilw(data, j, 0, 0);
    vf20 = lq_v(data, j, 1);
    vf25 = lq_v(data, j, 2);
    vf26 = lq_v(data, j, 3);
    vf19 = lq_v(data, j, 4);
    vf23 = lq_v(data, j, 5);
    vi09 = static_cast<u16>(lane_v(vf23, 0));
    vf14 = lq_v(data, j, 9);
    store_v(qw(data, k, 3), vf20);
    store_v(qw(data, k, 4), vf25);
    store_v(qw(data, k, 5), vf26);
    store_v(qw(data, k, 6), vf19);
    store_v(qw(data, k, 7), vf23);
    const u16 count = static_cast<u16>(mask & vi09);
    j = static_cast<u16>(j + 6);
    if (count == 0) break;

    u16 step = 8;
    for (u32 n = 0; n < count; ++n) {
      // The previous vertex's three quadwords.
      store_v(qw(data, k, 1), colour);
      const V v = cond_fast(vf14);
      const V a = add_fast(v, ones);
      const V b = sub_fast(v, ones);
      store_v(qw(data, k, 0), vf24);
      clip_flag = clip_next(clip_flag, clip_judge_v(vf17, bound));
      store_v(qw(data, k, 2), masked_v(vf18, splat_v(xyzf_w(lane_v(vf18, 3), clip_flag, adc)), 1));

      // Weights: ab = (a.x, a.y, b.x, b.y); its rotation times itself gives
      // (a.y a.x, b.x a.y, b.y b.x, a.x b.y), the first and third negated
      // as 0 - product: (p1, p2, p3, p4).
      const V ab = low_pairs(a, b);
      const V prod = mul_fast(shuf<1, 2, 3, 0>(ab), ab);
      const V p = masked_v(prod, sub_fast(zero, prod), 0xA);
      const V nz = sub_fast(zero, bc_v<2>(a));
      const V w_lo = mul_fast(p, bc_v<2>(b));  // w1 to w4
      const V w_hi = mul_fast(nz, p);          // w5 to w8

      V sum = mul_fast(corners[0], bc_v<0>(w_lo));
      sum = madd_fast(sum, corners[1], bc_v<1>(w_lo));
      sum = madd_fast(sum, corners[2], bc_v<2>(w_lo));
      sum = madd_fast(sum, corners[3], bc_v<3>(w_lo));
      sum = madd_fast(sum, corners[4], bc_v<0>(w_hi));
      sum = madd_fast(sum, corners[5], bc_v<1>(w_hi));
      sum = madd_fast(sum, corners[6], bc_v<2>(w_hi));
      const V pt = madd_fast(sum, corners[7], bc_v<3>(w_hi));
      vf19 = masked_v(vf19, w_hi, 0xC);
      vf20 = masked_v(vf20, shuf<2, 3, 2, 3>(w_hi), 0xC);

      acc = mul_fast(m0, bc_v<0>(pt));
      acc = madd_fast(acc, m1, bc_v<1>(pt));
      acc = madd_fast(acc, m2, bc_v<2>(pt));
      vf15 = add_fast(acc, m3);

      vf24 = lq_v(data, j, 1);
      vf14 = lq_v(data, j, 7);

      const u32 w = lane_v(vf15, 3);
      q = div(one, w, status);
      const u32 fog = add(mul(w, fog_scale), c);
      const V qv = splat_v(cond(q));
      vf16 = masked_v(mul_fast(vf15, qv), splat_v(max0(mini(fog, fog_top))), 1);
      vf24 = masked_v(vf24, splat_v(vf01z), 2);
      vf24 = masked_v(vf24, mul_fast(cond_fast(vf24), qv), 0xE);
      acc = acc_end;
      vf17 = masked_v(vf17, madd_fast(acc_end, guard, cond_fast(vf16)), 0xE);
      vf18 = ftoi4_v(vf16);

      k = static_cast<u16>(k + step);
      step = 3;
      j = static_cast<u16>(j + 4);
    }
    if (vi09 & 0x8000u) break;
  }

  // The last vertex (or the entry registers when none ran).
  clip_flag = clip_next(clip_flag, clip_judge_v(vf17, bound));
  const u32 w_last = xyzf_w(lane_v(vf18, 3), clip_flag, adc);
  store_v(qw(data, k, 0), vf24);
  store_v(qw(data, k, 1), colour);
  store_v(qw(data, k, 2), masked_v(vf18, splat_v(w_last), 1));

  store_v(r.vf[14], vf14);
  store_v(r.vf[15], vf15);
  store_v(r.vf[16], vf16);
  store_v(r.vf[17], vf17);
  store_v(r.vf[18], vf18);
  store_v(r.vf[19], vf19);
  store_v(r.vf[20], vf20);
  store_v(r.vf[22], colour);
  store_v(r.vf[23], vf23);
  store_v(r.vf[24], vf24);
  store_v(r.vf[25], vf25);
  store_v(r.vf[26], vf26);
  store_v(r.acc, acc);
  r.q = q;
  r.status = status;
  r.clip = clip_flag;
  r.vi[1] = static_cast<u16>(w_last);
  r.vi[2] = static_cast<u16>(lane_v(vf18, 3));
  r.vi[4] = 8;
  r.vi[5] = j;
  r.vi[6] = k;
  r.vi[7] = static_cast<u16>(top + 262);
  r.vi[8] = 0;
  r.vi[9] = vi09;
  r.vi[10] = vi10;
  r.tpc = 0x34A0;
}
