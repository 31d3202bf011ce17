// Perspective batch with generated texture coordinates. The loop keeps the
// microcode's two-deep pipeline: a vertex is transformed at one step,
// projected at the next and written (with its box judgement) at the one
// after, so the first two records come from the entry registers.
#include "vu/native/vu1_batch_fast.h"
#include "vu/native/vu1_kit.h"
#include "vu/native/vu1_programs.h"

using namespace vu1k;

// Sends the packet at VI7, then builds a new one from TOP + 256 out of the headers and vertices
// found at TOP. Each outer pass copies five header quadwords and reads a vertex count and an end
// bit from the tag; the inner loop makes texture coordinates, colour and 12.4 position from each
// vertex. Since output lags two vertices behind input, each header is stored past two pending
// records, and the code after the loop writes the last two. Registers live in locals and go back
// to r at the end, where the next run finds its pipeline state.
void vu1_program_73EA8BBC782DC3F4(VuRegs* vu1, u8* data) {
  VuRegs& r = *vu1;
  kick(r.vi[7]);
  const u16 top = xtop();

  // Registers this program only reads, conditioned once.
  const u32 one_w = r.vf[0][3];
  const V m10 = cond_fast(vf_v(r, 10)), m11 = cond_fast(vf_v(r, 11)), m12 = cond_fast(vf_v(r, 12));
  const V m13 = cond_fast(vf_v(r, 13));
  const V t28 = cond_fast(vf_v(r, 28)), t29 = cond_fast(vf_v(r, 29)), t30 = cond_fast(vf_v(r, 30));
  const V t21 = cond_fast(vf_v(r, 21));
  const V box = cond_fast(vf_v(r, 31));
  const u32 vf01z = r.vf[1][2];
  const u32 alpha = mul(r.i, r.vf[1][3]);
  // VF27 = (1, 1, 1, 2) once a header has been read; its product with VF01.w.
  const V k27 = make_v(kOne, kOne, kOne, 0x40000000u);
  const V k27w = mul_fast(k27, splat_v(cond(r.vf[1][3])));
  const u16 mask = r.vi[12];
  const u16 adc_word = r.vi[13];

  V vf14 = vf_v(r, 14), vf15 = vf_v(r, 15), vf16 = vf_v(r, 16), vf17 = vf_v(r, 17);
  V vf18 = vf_v(r, 18), vf19 = vf_v(r, 19), vf20 = vf_v(r, 20), vf23 = vf_v(r, 23);
  V vf24 = vf_v(r, 24), vf25 = vf_v(r, 25), vf26 = vf_v(r, 26), vf27 = vf_v(r, 27);
  V acc = load_v(r.acc);
  // The entry value of r.clip is not used, so the first record is judged on its own position
  // alone.
  u32 clip_flag = 0;
  u32 status = r.status;
  u32 q = r.q;
  u16 u = top;
  u16 o = static_cast<u16>(top + 256);
  u16 pending = 3;
  u16 last_advance = r.vi[4];
  u16 last_adc = r.vi[11];
  u16 tag;
  u16 v;

  for (;;) {
    vf14 = lq_v(data, u, 1);
    vf20 = masked_v(vf20, splat_v(alpha), 1);
    vf27 = lq_v(data, u, 2);
    vf23 = lq_v(data, u, 3);
    vf19 = lq_v(data, u, 4);
    // With TOP = 0 this header fills 262 to 266, leaving 256 and 259 for the two pending records.
    store_v(qw(data, o, 6), vf14);
    // All four fields: a second batch converts the integers again.
    vf20 = ftoi0_v(vf20);
    store_v(qw(data, o, 7), vf27);
    store_v(qw(data, o, 8), vf23);
    vf24 = lq_v(data, u, 5);
    tag = static_cast<u16>(lane_v(vf24, 0));
    store_v(qw(data, o, 9), vf19);
    vf14 = lq_v(data, u, 9);
    vf27 = k27;
    store_v(qw(data, o, 10), vf24);

    const u16 n = static_cast<u16>(tag & mask);
    v = static_cast<u16>(u + 6);
    if (n == 0) break;
    for (u32 k = 0; k < n; ++k) {
      const V p = cond_fast(vf14);
      acc = mul_fast(m10, bc_v<0>(p));
      acc = madd_fast(acc, m11, bc_v<1>(p));
      acc = madd_fast(acc, m12, bc_v<2>(p));
      vf15 = add_fast(acc, m13);

      clip_flag = clip_next(clip_flag, clip_judge_v(vf18, one_w));

      sq_v(data, o, 2, vf17, 14);
      store_v(qw(data, o, 0), vf26);
      vf24 = masked_v(vf24, splat_v(vf01z), 2);
      store_v(qw(data, o, 1), vf20);

      // A zero w yields 0x7FFFFFFF with the sign kept and sets D; cond turns that into FLT_MAX for
      // the multiplies, while q keeps the raw word.
      const u32 d = div(one_w, lane_v(vf15, 3), status);
      // Eighteen bits hold three judgements, so a vertex found outside at k = 5 still flags the
      // records written at k = 6 and 7.
      const u32 c = clip_flag & 0x3FFFFu;

      acc = mul_fast(t28, bc_v<0>(p));
      acc = madd_fast(acc, t29, bc_v<1>(p));
      acc = madd_fast(acc, t30, bc_v<2>(p));
      vf24 = masked_v(vf24, add_fast(acc, t21), 12);

      acc = mul_fast(box, cond_fast(vf16));
      // Loads one vertex ahead; on the last step this reads into whatever follows the batch, and
      // the next header pass reloads VF14.
      vf14 = lq_v(data, v, 7);
      // With VF00.w and VF01.w both 1.0, a scaled coordinate from 0 to 2 inclusive passes the
      // judgement.
      vf18 = sub_fast(acc, k27w);
      vf17 = ftoi4_v(vf16);

      const u16 adc = c != 0 ? adc_word : static_cast<u16>(0);
      qw(data, o, 2)[3] = adc;

      // Must precede the VF25 update below, or the previous vertex's texture coordinates are lost.
      vf26 = cond_fast(vf25);
      q = d;
      const V qv = splat_v(cond(q));
      vf16 = masked_v(vf16, mul_fast(vf15, qv), 14);
      vf25 = masked_v(vf25, mul_fast(cond_fast(vf24), qv), 14);

      last_advance = pending;
      o = static_cast<u16>(o + pending);
      // The second step of a batch jumps the five header quadwords: with TOP = 0 the records start
      // at 256, 259, 267, 270.
      pending = k == 0 ? 8 : 3;
      v = static_cast<u16>(v + 4);
      last_adc = adc;
    }
    u = v;
    if (tag & 0x8000u) break;
  }

  // The two records still in the pipeline.
  clip_flag = clip_next(clip_flag, clip_judge_v(vf18, one_w));
  sq_v(data, o, 2, vf17, 14);
  store_v(qw(data, o, 0), vf26);
  acc = mul_fast(box, cond_fast(vf16));
  store_v(qw(data, o, 1), vf20);
  vf18 = sub_fast(acc, mul_fast(cond_fast(vf27), splat_v(cond(r.vf[1][3]))));
  vf17 = ftoi4_v(vf16);
  // The flush writes 0xFFFF here, where the loop writes VI13.
  qw(data, o, 2)[3] = (clip_flag & 0x3FFFFu) != 0 ? 0xFFFFu : 0u;
  clip_flag = clip_next(clip_flag, clip_judge_v(vf18, one_w));
  const u16 o2 = static_cast<u16>(o + pending);
  sq_v(data, o2, 2, vf17, 14);
  store_v(qw(data, o2, 0), vf25);
  store_v(qw(data, o2, 1), vf20);
  const u16 a = (clip_flag & 0x3FFFFu) != 0 ? 0xFFFFu : 0u;
  qw(data, o2, 2)[3] = a;

  store_v(r.vf[14], vf14);
  store_v(r.vf[15], vf15);
  store_v(r.vf[16], vf16);
  store_v(r.vf[17], vf17);
  store_v(r.vf[18], vf18);
  store_v(r.vf[19], vf19);
  store_v(r.vf[20], vf20);
  store_v(r.vf[23], vf23);
  store_v(r.vf[24], vf24);
  store_v(r.vf[25], vf25);
  store_v(r.vf[26], vf26);
  store_v(r.vf[27], vf27);
  store_v(r.acc, acc);
  r.clip = clip_flag;
  r.status = status;
  r.q = q;
  r.vi[1] = a;
  r.vi[2] = 8;
  r.vi[3] = pending;
  r.vi[4] = last_advance;
  r.vi[5] = v;
  r.vi[6] = o2;
  // The first header's address, past the two records carried in from entry; the kick on entry
  // reads this register.
  r.vi[7] = static_cast<u16>(top + 262);
  r.vi[8] = 0;
  r.vi[9] = tag;
  r.vi[11] = last_adc;
  r.tpc = 0x1D10;
}
