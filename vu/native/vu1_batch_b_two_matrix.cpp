// Table-B two-matrix batch: each vertex is the sum of two matrix transforms,
// divided by its w for the texture and screen coordinates, with its depth
// taken from the first matrix. Three quadwords per vertex (STQ, RGBAQ, XYZ)
// go into a packet at TOP + 225 that the next batch kicks.
#include "vu/native/vu1_batch_fast.h"
#include "vu/native/vu1_kit.h"
#include "vu/native/vu1_programs.h"

using namespace vu1k;

namespace {

template <class O>
using MatrixRows = CachedRows<O, 4>;

template <class O>
inline void b_two_matrix(VuRegs& r, u8* data) {
  kick(r.vi[7]);
  const u16 top = xtop();

  // VF00, VF01, VF05, VF31 and I are never written here.
  const u32 one = r.vf[0][3];
  const Divider divide(one);
  const u32 judge = clip_judge(r.vf[31][0], r.vf[31][1], r.vf[31][2], one);
  const V colour = ftoi0_v(mul_v(vf_v(r, 1), splat_v(r.i)));
  const u32 vf01z = r.vf[1][2];
  const V guard = O::cond(vf_v(r, 31));
  // (-1, -1, -1, VF05.w × 1.0): ACC after every vertex.
  const V acc_end = make_v(0xBF800000u, 0xBF800000u, 0xBF800000u, mul(r.vf[5][3], kOne));
  const u16 mask = r.vi[12];

  u32 clip_flag = r.clip;
  u32 status = r.status;
  u32 q = r.q;
  V vf10 = vf_v(r, 10), vf11 = vf_v(r, 11), vf12 = vf_v(r, 12), vf13 = vf_v(r, 13);
  V vf14 = vf_v(r, 14), vf15 = vf_v(r, 15), vf16 = vf_v(r, 16), vf17 = vf_v(r, 17);
  V vf22 = vf_v(r, 22);
  V vf24, vf25, vf26, vf27;
  V acc = load_v(r.acc);
  MatrixRows<O> mat1, mat2;
  // Vertices since VF10-VF13 and VF24-VF27 were last set from the matrices.
  bool matrices_pending = false;
  const auto matrix_registers = [&] {
    if (!matrices_pending) return;
    matrices_pending = false;
    vf10 = mat1.raw[0], vf11 = mat1.raw[1], vf12 = mat1.raw[2], vf13 = mat1.raw[3];
    vf24 = mat2.raw[0], vf25 = mat2.raw[1], vf26 = mat2.raw[2], vf27 = mat2.raw[3];
  };
  u16 vi01 = r.vi[1], vi03 = r.vi[3], vi04 = r.vi[4], i1m = r.vi[10], i2m = r.vi[11];
  u32 vf23z = r.vf[23][2];
  u16 j = top;
  u16 k = static_cast<u16>(top + 225);
  u16 in_pos, out_pos;
  u16 count_word;

  for (;;) {
    matrix_registers();
    clip_flag = clip_next3(clip_flag, judge);
    const BatchHeader4 h = copy_header4(data, j, k);
    // The header's stores may reach a cached matrix.
    mat1.valid = mat2.valid = false;
    vf25 = h.q2;
    vf26 = h.q3;
    vf27 = h.q4;
    // The count quadword after the other four; the word at byte 0x48 read
    // between their stores and its own.
    vf24 = lq_v(data, j, 5);
    count_word = static_cast<u16>(lane_v(vf24, 0));
    vf23z = qw(data, 4, 0)[2];
    store_v(qw(data, k, 4), vf24);

    const u16 count = static_cast<u16>(count_word & mask);
    u16 v = static_cast<u16>(j + 6);
    u16 p = static_cast<u16>(k + 5);
    if (count == 0) {
      in_pos = v;
      out_pos = p;
      break;
    }
    matrices_pending = true;
    for (u32 n = 0; n < count; ++n) {
      // Every load of the vertex comes before its stores.
      const u32* vx = qw(data, v, 0);
      const V first = load_v(vx);
      i1m = static_cast<u16>(static_cast<u16>(vx[2]) - 1);
      i2m = static_cast<u16>(static_cast<u16>(vx[3]) - 1);
      vf14 = lq_v(data, v, 3);
      vf15 = lq_v(data, v, 4);
      mat1.load(data, i1m);
      mat2.load(data, i2m);
      const V pc = O::cond(vf14), sc = O::cond(vf15);
      const V cols[8] = {mat1.cnd[0], mat1.cnd[1], mat1.cnd[2], mat1.cnd[3],
                         mat2.cnd[0], mat2.cnd[1], mat2.cnd[2], mat2.cnd[3]};
      const V fields[8] = {bc_v<0>(pc), bc_v<1>(pc), bc_v<2>(pc), bc_v<3>(pc),
                           bc_v<0>(sc), bc_v<1>(sc), bc_v<2>(sc), bc_v<3>(sc)};
      const V sum = O::template sum<8>(cols, fields, acc);

      q = divide(lane_v(sum, 3), status);
      const V qv = O::cond(splat_v(q));
      // STQ: (s, t, VF01.z) × Q, w the loaded word.
      vf22 = masked_v(O::mul(O::cond(masked_v(first, splat_v(vf01z), 2)), qv), first, 1);
      // x, y × Q, z from the first matrix, w the sum's.
      const u32 depth = add(lane_v(mat1.raw[2], 2), 0u);  // VF12.z as loaded
      V pos = masked_v(sum, O::mul(sum, qv), 0xC);
      pos = masked_v(pos, splat_v(depth), 2);
      acc = acc_end;
      vf17 = masked_v(vf17, O::madd(acc_end, pos, guard), 0xE);

      store_v(qw(data, p, 0), vf22);
      store_v(qw(data, p, 1), colour);
      vf16 = ftoi4_v(pos);
      clip_flag = clip_next(clip_flag, clip_judge_v(vf17, one));
      vi01 = (clip_flag & 0x3FFFFu) ? 0xFFFF : 0;
      // z is FTOI4 of the depth, cut to the 16 bits of VI04.
      vi04 = static_cast<u16>(lane_v(vf16, 2));
      const V xyz = masked_v(vf16, and_v(vf16, splat_v(0xFFFFu)), 2);
      store_v(qw(data, p, 2), masked_v(xyz, splat_v(vi01), 1));
      mat1.stored3(p);
      mat2.stored3(p);

      v = static_cast<u16>(v + 5);
      p = static_cast<u16>(p + 3);
    }
    vi03 = 0xFFFF;
    if (count_word & 0x8000u) {
      in_pos = v;
      out_pos = p;
      break;
    }
    j = v;
    k = p;
  }
  matrix_registers();

  store_v(r.vf[10], vf10);
  store_v(r.vf[11], vf11);
  store_v(r.vf[12], vf12);
  store_v(r.vf[13], vf13);
  store_v(r.vf[14], vf14);
  store_v(r.vf[15], vf15);
  store_v(r.vf[16], vf16);
  store_v(r.vf[17], vf17);
  store_v(r.vf[20], colour);
  store_v(r.vf[22], vf22);
  r.vf[23][2] = vf23z;
  store_v(r.vf[24], vf24);
  store_v(r.vf[25], vf25);
  store_v(r.vf[26], vf26);
  store_v(r.vf[27], vf27);
  store_v(r.acc, acc);
  r.q = q;
  r.status = status;
  r.clip = clip_flag;
  r.vi[1] = vi01;
  r.vi[3] = vi03;
  r.vi[4] = vi04;
  r.vi[5] = in_pos;
  r.vi[6] = out_pos;
  r.vi[7] = static_cast<u16>(top + 225);
  r.vi[8] = 0;
  r.vi[9] = count_word;
  r.vi[10] = i1m;
  r.vi[11] = i2m;
  r.tpc = 0x1828;
}

#if VU1K_HAS_WIDE
VU1K_WIDE_ENTRY void b_two_matrix_wide(VuRegs& r, u8* data) { b_two_matrix<WideOps>(r, data); }
#endif

}  // namespace

void vu1_program_A0FC7A2135476C8A(VuRegs* vu1, u8* data) {
#if VU1K_HAS_WIDE
  if (wide_enabled()) return b_two_matrix_wide(*vu1, data);
#endif
  b_two_matrix<Sse2Ops>(*vu1, data);
}
