// Lit two-matrix perspective batch: the two-matrix batch's packet layout
// with two bone light matrices, a divide by w, texture coordinates scaled
// by 1/w, a clamped colour and a clamped fog value in the position's w.
#include "vu/native/vu1_batch_fast.h"
#include "vu/native/vu1_kit.h"
#include "vu/native/vu1_programs.h"

using namespace vu1k;

namespace {

// A bone block: four position rows, then three light rows.
template <class O>
using BoneRows = CachedRows<O, 7>;

// Adds up each vertex's products with two bone blocks, lights and projects the result, and stores
// the record one step late, during the next vertex's step or after the loop. The slot m therefore
// trails by one vertex, and the first step writes the entry registers to top + 225 to top + 227,
// just ahead of the packet. The finished packet is not kicked here: VI07 is left pointing at it,
// and the kick at the start uses the VI07 found on entry.
template <class O>
inline void lit_two_matrix(VuRegs& r, u8* data) {
  kick(r.vi[7]);
  const u16 top = xtop();

  const u32 one_w = r.vf[0][3];
  const Divider divide(one_w);
  // A = VF08 + (0, 0, 0, 1), B = (A.xyz + 0, 1), G = (B.xyz, VF06.w + 0).
  const V a = add_v(vf_v(r, 8), make_v(0, 0, 0, kOne));
  const V b = masked_v(add_cv(a, splat_v(0)), splat_v(kOne), 1);
  const u32 g_w = add(r.vf[6][3], 0);
  const V g = masked_v(b, splat_v(g_w), 1);
  const V c5 = cond_v(vf_v(r, 5)), c6 = cond_v(vf_v(r, 6)), c7 = cond_v(vf_v(r, 7));
  const V fog_scale = splat_v(cond(r.vf[5][3]));
  const V tex_z = splat_v(r.vf[1][2]);
  const V ci = splat_v(cond(r.i));
  const MiniWith mini_limit(splat_v(r.vf[9][2]));
  const u16 mask = r.vi[12];

  V vf02 = vf_v(r, 2), vf03 = vf_v(r, 3), vf04 = vf_v(r, 4);
  V vf10 = vf_v(r, 10), vf11 = vf_v(r, 11), vf12 = vf_v(r, 12), vf13 = vf_v(r, 13);
  V vf14 = vf_v(r, 14), vf15 = vf_v(r, 15), vf16 = vf_v(r, 16), vf17 = vf_v(r, 17);
  V vf18 = vf_v(r, 18), vf19 = vf_v(r, 19), vf20 = vf_v(r, 20), vf22 = vf_v(r, 22);
  V vf24, vf25, vf26, vf27;
  V vf28 = vf_v(r, 28), vf29 = vf_v(r, 29), vf30 = vf_v(r, 30);
  V acc = load_v(r.acc);
  BoneRows<O> bone1, bone2;
  // Vertices since the bone registers were last set from the two blocks.
  bool bones_pending = false;
  // Copies out the rows of the last bone pair used. The vertex loop never reads these registers,
  // so they are brought up to date only at a header or at the end instead of once per vertex.
  const auto bone_registers = [&] {
    if (!bones_pending) return;
    bones_pending = false;
    vf02 = bone1.raw[4], vf03 = bone1.raw[5], vf04 = bone1.raw[6];
    vf10 = bone1.raw[0], vf11 = bone1.raw[1], vf12 = bone1.raw[2], vf13 = bone1.raw[3];
    vf24 = bone2.raw[0], vf25 = bone2.raw[1], vf26 = bone2.raw[2], vf27 = bone2.raw[3];
    vf28 = bone2.raw[4], vf29 = bone2.raw[5], vf30 = bone2.raw[6];
  };
  u32 status = r.status;
  u32 q = r.q;
  u16 i1 = r.vi[10], i2 = r.vi[11];
  u16 u = top;
  u16 m = static_cast<u16>(top + 225);
  u16 tag;
  u16 v;

  for (;;) {
    // Has to come before the header load. Both write vf24 to vf27, and if the coming batch is
    // empty the header's values must be the ones left at the end.
    bone_registers();
    // The header's stores may reach a cached block.
    bone1.valid = bone2.valid = false;
    vf24 = lq_v(data, u, 1);
    vf25 = lq_v(data, u, 2);
    vf26 = lq_v(data, u, 3);
    vf27 = lq_v(data, u, 4);
    store_v(qw(data, m, 3), vf24);
    store_v(qw(data, m, 4), vf25);
    store_v(qw(data, m, 5), vf26);
    vf24 = lq_v(data, u, 5);
    tag = static_cast<u16>(lane_v(vf24, 0));
    store_v(qw(data, m, 6), vf27);
    store_v(qw(data, m, 7), vf24);
    const u16 n = static_cast<u16>(tag & mask);
    v = static_cast<u16>(u + 6);
    if (n == 0) break;
    bones_pending = true;
    // The first advance of a batch skips one record (3) and the header (5). From top + 225, the
    // header fills top + 228 to top + 232, the first vertex goes to top + 233 and the second to
    // top + 236.
    u16 step = 8;
    for (u32 k = 0; k < n; ++k) {
      const u32* vx = qw(data, v, 0);
      i1 = static_cast<u16>(static_cast<u16>(vx[2]) - 1);
      i2 = static_cast<u16>(static_cast<u16>(vx[3]) - 1);
      // Converts the previous vertex's colour before vf19 is reused for this vertex's input. vf16
      // is likewise converted into vf17 before the new position replaces it.
      vf20 = ftoi0_v(vf19);
      vf18 = lq_v(data, v, 1);
      vf16 = masked_v(vf16, max0_v(vf16), 1);
      vf19 = lq_v(data, v, 2);
      // Every row of both blocks is read before the record's stores.
      bone1.load(data, i1);
      bone2.load(data, i2);
      vf17 = ftoi4_v(vf16);

      // Light vector of both bones.
      const V n1 = O::cond(vf18), n2 = O::cond(vf19);
      const V light_rows[6] = {bone1.cnd[4], bone1.cnd[5], bone1.cnd[6], bone2.cnd[4], bone2.cnd[5], bone2.cnd[6]};
      const V light_fields[6] = {bc_v<0>(n1), bc_v<1>(n1), bc_v<2>(n1), bc_v<0>(n2), bc_v<1>(n2), bc_v<2>(n2)};
      vf19 = O::template sum<6>(light_rows, light_fields, acc);

      vf14 = lq_v(data, v, 3);
      vf18 = masked_v(vf18, splat_v(0), 1);
      vf15 = lq_v(data, v, 4);

      vf19 = masked_v(max0_v(vf19), splat_v(one_w), 1);

      const V p = O::cond(vf14), s = O::cond(vf15);
      const V rows[8] = {bone1.cnd[0], bone1.cnd[1], bone1.cnd[2], bone1.cnd[3],
                         bone2.cnd[0], bone2.cnd[1], bone2.cnd[2], bone2.cnd[3]};
      const V fields[8] = {bc_v<0>(p), bc_v<1>(p), bc_v<2>(p), bc_v<3>(p),
                           bc_v<0>(s), bc_v<1>(s), bc_v<2>(s), bc_v<3>(s)};
      // Four terms per bone and no weight factor: the blend is a plain sum, so any weighting has
      // to be in the two positions the vertex carries.
      vf16 = O::template sum<8>(rows, fields, acc);
      // The previous vertex's record, after every load of the step.
      store_v(qw(data, m, 0), vf22);
      store_v(qw(data, m, 1), vf20);
      store_v(qw(data, m, 2), vf17);
      bone1.stored3(m);
      bone2.stored3(m);

      // s, t from the vertex (bits, after the record's stores), VF01.z.
      const V tex = masked_v(lq_v(data, v, 0), tex_z, 2);

      const V l = O::cond(vf19);
      const V colour_rows[3] = {c5, c6, c7};
      const V colour_fields[3] = {bc_v<0>(l), bc_v<1>(l), bc_v<2>(l)};
      V before_last;
      const V c = O::template sum<3>(colour_rows, colour_fields, before_last);
      vf18 = masked_v(vf18, a, 14);

      const u32 d = divide(lane_v(vf16, 3), status);
      // (I·c + B) per field, alpha I·1 + 1.
      const V cc = O::add(O::mul(ci, masked_v(c, l, 1)), b);
      // Only the w field is used below: w * VF05.w + VF06.w, from the w before the divide. The
      // upper limit is applied in the merge into vf16, the lower limit of 0 when the record is
      // converted a step later.
      const V fog = O::add(O::mul(vf16, fog_scale), g);

      const V cd = O::cond(splat_v(d));
      vf22 = masked_v(vf22, O::mul(O::cond(tex), cd), 14);
      acc = g;
      q = d;
      vf16 = masked_v(O::mul(vf16, cd), mini_limit(fog), 1);
      // Alpha is left out of this clamp.
      vf19 = masked_v(cc, mini_limit(cc), 14);

      v = static_cast<u16>(v + 5);
      m = static_cast<u16>(m + step);
      step = 3;
    }
    // v now stands just past the last vertex, where the next header begins if bit 15 of the tag is
    // clear.
    u = v;
    if (tag & 0x8000u) break;
  }
  bone_registers();

  // The last vertex has no following step to convert it, so that work is repeated here. If no
  // vertex ran, the entry registers go through it into the slot at m.
  vf16 = masked_v(vf16, max0_v(vf16), 1);
  vf20 = ftoi0_v(vf19);
  vf17 = ftoi4_v(vf16);
  store_v(qw(data, m, 0), vf22);
  store_v(qw(data, m, 1), vf20);
  store_v(qw(data, m, 2), vf17);

  store_v(r.vf[2], vf02);
  store_v(r.vf[3], vf03);
  store_v(r.vf[4], vf04);
  store_v(r.vf[10], vf10);
  store_v(r.vf[11], vf11);
  store_v(r.vf[12], vf12);
  store_v(r.vf[13], vf13);
  store_v(r.vf[14], vf14);
  store_v(r.vf[15], vf15);
  store_v(r.vf[16], vf16);
  store_v(r.vf[17], vf17);
  store_v(r.vf[18], vf18);
  store_v(r.vf[19], vf19);
  store_v(r.vf[20], vf20);
  store_v(r.vf[22], vf22);
  store_v(r.vf[24], vf24);
  store_v(r.vf[25], vf25);
  store_v(r.vf[26], vf26);
  store_v(r.vf[27], vf27);
  store_v(r.vf[28], vf28);
  store_v(r.vf[29], vf29);
  store_v(r.vf[30], vf30);
  store_v(r.acc, acc);
  r.clip = 0;
  r.status = status;
  r.q = q;
  r.vi[4] = 8;
  r.vi[5] = v;
  r.vi[6] = m;
  r.vi[7] = static_cast<u16>(top + 228);
  r.vi[8] = 0;
  r.vi[9] = tag;
  r.vi[10] = i1;
  r.vi[11] = i2;
  r.tpc = 0x2D78;
}

#if VU1K_HAS_WIDE
VU1K_WIDE_ENTRY void lit_two_matrix_wide(VuRegs& r, u8* data) { lit_two_matrix<WideOps>(r, data); }
#endif

}  // namespace

void vu1_program_F2C69F04EBB78E77(VuRegs* vu1, u8* data) {
#if VU1K_HAS_WIDE
  // Being built with wide support is not enough; the run-time check decides, and otherwise the
  // SSE2 instance does the same work.
  if (wide_enabled()) return lit_two_matrix_wide(*vu1, data);
#endif
  lit_two_matrix<Sse2Ops>(*vu1, data);
}
