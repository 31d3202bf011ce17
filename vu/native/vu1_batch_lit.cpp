// Lit perspective batch, entered at the head of its vertex loop: the whole
// loop state (pointers, count, tag, output steps, the values the pipeline
// carries) comes from the registers as the previous program left them.
#include "vu/native/vu1_batch_fast.h"
#include "vu/native/vu1_kit.h"
#include "vu/native/vu1_programs.h"

using namespace vu1k;

// Turns vertices into three-quadword records through a pipeline three steps deep. A step at v
// transforms and lights the vertex at v, colours the one before it and stores the record of the
// one before that, so two earlier vertices are still held in registers on entry and at a batch
// change. The inner loop walks one batch, the outer loop copies the next header into the packet,
// and the tail after both loops writes the two records left over.
void vu1_program_D2BDA22CF6A114B5(VuRegs* vu1, u8* data) {
  VuRegs& r = *vu1;

  const u32 one_w = r.vf[0][3];
  const V l2 = cond_fast(vf_v(r, 2)), l3 = cond_fast(vf_v(r, 3)), l4 = cond_fast(vf_v(r, 4));
  const V c5 = cond_fast(vf_v(r, 5)), c6 = cond_fast(vf_v(r, 6)), c7 = cond_fast(vf_v(r, 7));
  const V c8 = cond_fast(vf_v(r, 8));
  const V m10 = cond_fast(vf_v(r, 10)), m11 = cond_fast(vf_v(r, 11)), m12 = cond_fast(vf_v(r, 12));
  const V m13 = cond_fast(vf_v(r, 13));
  const V limit = splat_v(r.vf[9][2]);
  const V lw = splat_v(r.vf[1][3]);
  const V ci = splat_v(cond(r.i));
  const u16 mask = r.vi[12];

  V vf14 = vf_v(r, 14), vf15 = vf_v(r, 15), vf16 = vf_v(r, 16), vf17 = vf_v(r, 17);
  V vf18 = vf_v(r, 18), vf19 = vf_v(r, 19), vf20 = vf_v(r, 20), vf21 = vf_v(r, 21);
  V vf22 = vf_v(r, 22), vf23 = vf_v(r, 23);
  V acc = load_v(r.acc);
  u32 status = r.status;
  u32 q_reg = r.q;
  u32 q = r.q;  // the quotient visible to this step; nothing pending on entry
  u16 v = r.vi[5];
  u16 o = r.vi[6];
  u16 count = r.vi[8];
  u16 tag = r.vi[9];
  u16 first = r.vi[3];
  u16 second = r.vi[2];
  u16 last_advance = r.vi[4];
  u16 end_v;

  // Divide of the vertex just transformed, projection of the one before.
  auto divide = [&] {
    const u32 next = div(one_w, lane_v(vf15, 3), status);
    // Needs q from before the swap below: vf16 lies one vertex behind vf15 and its 1/w was
    // computed a step earlier. Mask bits 8, 4, 2, 1 select x, y, z, w, so 14 writes xyz.
    vf17 = masked_v(vf17, mul_fast(cond_fast(vf16), splat_v(cond(q))), 14);
    vf17 = masked_v(vf17, splat_v(one_w), 1);
    q_reg = q;
    q = next;
  };

  for (;;) {
    for (;;) {
      vf23 = masked_v(vf23, mul_fast(cond_fast(vf23), splat_v(cond(q))), 14);
      vf19 = masked_v(vf19, max0_v(vf19), 14);
      // Saves the previous vertex's transform before vf15 is overwritten below; divide() projects
      // it at the end of the step.
      vf16 = masked_v(vf16, vf15, 14);
      vf20 = mini_v(vf20, limit);
      vf17 = ftoi4_v(vf17);
      vf19 = masked_v(vf19, lw, 1);

      const V p = cond_fast(vf14);
      acc = mul_fast(m10, bc_v<0>(p));
      acc = madd_fast(acc, m11, bc_v<1>(p));
      acc = madd_fast(acc, m12, bc_v<2>(p));
      store_v(qw(data, o, 0), vf23);
      vf16 = masked_v(vf16, lw, 1);
      vf15 = madd_fast(acc, m13, bc_v<3>(p));
      store_v(qw(data, o, 2), vf17);

      vf21 = ftoi0_v(vf20);
      vf23 = vf22;

      const V l = cond_fast(vf19);
      acc = mul_fast(c5, bc_v<0>(l));
      acc = madd_fast(acc, c6, bc_v<1>(l));
      vf18 = lq_v(data, v, 1);
      // A vertex takes three quadwords with its position third, so v + 5 is the next vertex's
      // position. The one transformed above was fetched a step earlier.
      vf14 = lq_v(data, v, 5);
      acc = madd_fast(acc, c7, bc_v<2>(l));
      store_v(qw(data, o, 1), vf21);
      vf20 = madd_fast(acc, c8, bc_v<3>(l));

      const V nrm = cond_fast(vf18);
      acc = mul_fast(l2, bc_v<0>(nrm));
      vf22 = lq_v(data, v, 0);
      acc = madd_fast(acc, l3, bc_v<1>(nrm));
      vf19 = madd_fast(acc, l4, bc_v<2>(nrm));

      vf20 = masked_v(vf20, mul_fast(ci, vf20), 1);

      last_advance = first;
      o = static_cast<u16>(o + first);
      first = second;
      // Tested after the step, so the count must be at least 1 on entry: 0 would wrap to 0xFFFF.
      count = static_cast<u16>(count - 1);
      if (count == 0) break;
      v = static_cast<u16>(v + 3);
      second = 3;
      divide();
    }
    end_v = static_cast<u16>(v + 3);
    if (tag & 0x8000u) break;
    // Next batch header.
    const u16 u = static_cast<u16>(v + 3);
    const V h24 = lq_v(data, u, 1), h25 = lq_v(data, u, 2), h26 = lq_v(data, u, 3), h27 = lq_v(data, u, 4);
    // With first at 3, the two unstored records take o to o + 5, so the header goes to o + 6 to o
    // + 10. The next batch's first record then lands at o + 11, reached by an advance of 3 and
    // then the 8 put in second below.
    store_v(qw(data, o, 6), h24);
    store_v(qw(data, o, 7), h25);
    store_v(qw(data, o, 8), h26);
    store_v(qw(data, o, 9), h27);
    store_v(r.vf[25], h25);
    store_v(r.vf[26], h26);
    store_v(r.vf[27], h27);
    const V h = lq_v(data, u, 5);
    tag = static_cast<u16>(lane_v(h, 0));
    store_v(r.vf[24], h);
    vf14 = lq_v(data, u, 8);
    store_v(qw(data, o, 10), h);
    count = static_cast<u16>(tag & mask);
    v = static_cast<u16>(u + 6);
    end_v = v;
    // An empty batch leaves before divide(), so q still belongs to the older of the two pending
    // records, as the tail expects.
    if (count == 0) break;
    second = 8;
    divide();
  }

  // The two records still in the pipeline.
  vf19 = masked_v(vf19, max0_v(vf19), 14);
  vf19 = masked_v(vf19, lw, 1);
  const V cq = splat_v(cond(q));
  vf17 = masked_v(vf17, mul_fast(cond_fast(vf16), cq), 14);
  const u32 q2 = div(one_w, lane_v(vf15, 3), status);
  vf23 = masked_v(vf23, mul_fast(cond_fast(vf23), cq), 14);
  const V m = mini_v(vf20, limit);
  const V l = cond_fast(vf19);
  acc = mul_fast(c5, bc_v<0>(l));
  acc = madd_fast(acc, c6, bc_v<1>(l));
  acc = madd_fast(acc, c7, bc_v<2>(l));
  const V c = madd_fast(acc, c8, bc_v<3>(l));
  vf17 = masked_v(vf17, splat_v(one_w), 1);
  vf17 = ftoi4_v(vf17);
  vf21 = ftoi0_v(m);
  // cq served the older record at o; the newest vertex, stored at o + 3, needs its own quotient.
  const V cq2 = splat_v(cond(q2));
  vf15 = masked_v(vf15, splat_v(one_w), 1);
  vf15 = masked_v(vf15, mul_fast(cond_fast(vf15), cq2), 14);
  q_reg = q2;
  vf20 = masked_v(c, mul_fast(ci, c), 1);
  store_v(qw(data, o, 0), vf23);
  store_v(qw(data, o, 1), vf21);
  store_v(qw(data, o, 2), vf17);
  vf17 = ftoi4_v(vf15);
  vf20 = mini_v(vf20, limit);
  vf22 = masked_v(vf22, mul_fast(cond_fast(vf22), cq2), 14);
  const u16 o2 = static_cast<u16>(o + 3);
  store_v(qw(data, o2, 2), vf17);
  vf21 = ftoi0_v(vf20);
  store_v(qw(data, o2, 0), vf22);
  store_v(qw(data, o2, 1), vf21);

  store_v(r.vf[14], vf14);
  store_v(r.vf[15], vf15);
  store_v(r.vf[16], vf16);
  store_v(r.vf[17], vf17);
  store_v(r.vf[18], vf18);
  store_v(r.vf[19], vf19);
  store_v(r.vf[20], vf20);
  store_v(r.vf[21], vf21);
  store_v(r.vf[22], vf22);
  store_v(r.vf[23], vf23);
  store_v(r.acc, acc);
  r.status = status;
  r.q = q_reg;
  r.vi[2] = 8;
  r.vi[3] = first;
  r.vi[4] = last_advance;
  r.vi[5] = end_v;
  r.vi[6] = o2;
  r.vi[8] = 0;
  r.vi[9] = tag;
  r.tpc = 0x1F40;
}
