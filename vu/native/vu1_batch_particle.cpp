// Particle-field sprites: eight particle records at TOP become 32 textured
// sprites. Each particle follows a piecewise-linear motion (at most five
// segments) to the current time, moves by whole tiles of a field repeating
// around a reference point, and gives four sprites at fixed offsets. The
// packet at TOP + 64 is complete and kicked before the run ends.
//
// Two forms of one routine: the first takes its parameters from registers
// and a constant block at VI14, the second loads them from data[0] to
// data[8] and uses the block at 9.
#include "vu/native/vu1_batch_fast.h"
#include "vu/native/vu1_kit.h"
#include "vu/native/vu1_programs.h"

using namespace vu1k;

namespace {

// -1.0f as raw bits, since lanes are handled as u32.
constexpr u32 kMinusOne = 0xBF800000u;
// MAC sign bits of x and z.
constexpr u32 kMacSx = 0x80u;
constexpr u32 kMacSz = 0x20u;

// t - d > 0 as a signed 16-bit value.
inline bool later(u16 t, u16 d) { return static_cast<i16>(static_cast<u16>(t - d)) > 0; }

// x and z of a + b, with the MAC and status flags of that add.
inline V add_xz_flags(VuRegs& r, V old, V a, V b) {
  // All four lanes are added, but mask 0xA lets only x and z reach the flags and the result; y and
  // w come from old.
  const V s = add_v(a, b);
  alignas(16) u32 res[4];
  store_v(res, s);
  mac_status(r, res, 0xA);
  return masked_v(old, s, 0xA);
}

// Takes the eight particles one at a time: integer record to floats, motion up to the current
// time, shift by whole tiles, then four sprites around the resulting point. The block at base
// holds the transform at 0 to 3, one quadword per sprite corner at 4 to 7, the sprite offsets at 8
// to 11, and a factor and an addend for each motion segment at 12 to 21.
template <bool Fixed>
void particle_field(VuRegs& r, u8* data) {
  u16 base, time, time_mask;
  if constexpr (Fixed) {
    lq(r.vf[28], data, 0, 0);
    lq(r.vf[2], data, 0, 1);
    lq(r.vf[3], data, 0, 2);
    lq(r.vf[4], data, 0, 3);
    lq(r.vf[13], data, 0, 4);
    lq(r.vf[15], data, 0, 5);
    lq(r.vf[14], data, 0, 6);
    lq(r.vf[19], data, 0, 7);
    r.vf[10][2] = r.vf[10][3] = r.vf[11][2] = r.vf[11][3] = 0;
    // -1.0 with four fraction bits is -16, or 0xFFFFFFF0. Later writes to vf23 and vf24 are masked
    // to xyz, so this w goes out with the first two corners of each sprite.
    r.vf[23][3] = r.vf[24][3] = ftoi4(kMinusOne);
    r.vf[31][2] = add(0u, qw(data, 0, 5)[1]);
    base = 9;
    const u32* p8 = qw(data, 0, 8);
    time = static_cast<u16>(p8[0]);
    time_mask = static_cast<u16>(p8[1]);
    r.vf[30][2] = p8[2];
    r.vf[30][3] = p8[3];
  } else {
    base = r.vi[14];
    time = r.vi[7];
    time_mask = r.vi[6];
  }

  const u16 top = xtop();
  store_v(qw(data, top, 64), vf_v(r, 14));
  store_v(qw(data, top, 65), vf_v(r, 28));
  store_v(qw(data, top, 66), vf_v(r, 2));
  store_v(qw(data, top, 67), vf_v(r, 3));
  store_v(qw(data, top, 68), vf_v(r, 4));
  store_v(qw(data, top, 69), vf_v(r, 19));

  // Not written from here on: VF01, VF13, VF15, VF30, VF31.
  const V vf01 = vf_v(r, 1);
  const u32 tile = r.vf[30][3];
  const u32 inv_tile = r.vf[30][2];
  const V g = mul_v(vf01, splat_v(tile));
  const u32 ref_x = r.vf[15][0], ref_z = r.vf[15][2], depth = r.vf[15][3];
  const V guard = cond_fast(vf_v(r, 31));
  const u32 one = r.vf[0][3];
  const u32 alpha0 = itof0(r.vf[13][3]);
  const V colour = vf_v(r, 13);
  // (-VF01.x, -VF01.y, -VF01.z) as VF00 - VF01.
  const V neg01 = sub_v(vf_v(r, 0), vf01);
  // The fixed form owns all four lanes of VF10 and VF11, having zeroed z and w above. The register
  // form changes only x and y and keeps the z and w it was given.
  const u32 h_mask = Fixed ? 15u : 0xCu;

  V vf05 = vf_v(r, 5), vf06 = vf_v(r, 6), vf07 = vf_v(r, 7), vf08 = vf_v(r, 8);
  V vf10 = vf_v(r, 10), vf11 = vf_v(r, 11), vf12 = vf_v(r, 12);
  V vf16 = vf_v(r, 16), vf17 = vf_v(r, 17), vf18 = vf_v(r, 18);
  V vf20 = vf_v(r, 20), vf21 = vf_v(r, 21), vf22 = vf_v(r, 22);
  V vf23 = vf_v(r, 23), vf24 = vf_v(r, 24), vf25 = vf_v(r, 25), vf26 = vf_v(r, 26);
  V vf27 = vf_v(r, 27), vf29 = vf_v(r, 29);
  V acc = load_v(r.acc);
  u32 q = r.q;
  u16 adc = r.vi[1], a16 = r.vi[8], last_sz = r.vi[9];
  // Six header quadwords fill top + 64 to top + 69. The 32 sprites of 9 quadwords follow, so s
  // ends at top + 358.
  u16 s = static_cast<u16>(top + 70);

  for (u32 k = 0; k < 8; ++k) {
    const u16 rec = static_cast<u16>(top + 4 * k);
    vf20 = masked_v(vf20, lq_v(data, rec, 0), 0xE);
    vf29 = splat_v(0);
    vf20 = masked_v(vf20, splat_v(alpha0), 1);
    vf21 = itof4_v(lq_v(data, rec, 1));
    vf10 = masked_v(vf10, make_v(kOne, kOne, 0, 0), h_mask | 0xC);
    vf11 = masked_v(vf11, make_v(kMinusOne, kOne, 0, 0), h_mask | 0xC);
    const u32* r2 = qw(data, rec, 2);
    const u16 phase = static_cast<u16>(r2[2]);
    u16 d = static_cast<u16>(r2[3]);
    vf12 = masked_v(vf12, make_v(itof0(r2[0]), itof0(r2[1]), 0, 0), 0xC);
    vf17 = lq_v(data, rec, 3);
    vf20 = masked_v(vf20, itof0_v(vf20), 0xE);
    // Measured from the start position, before any motion is added, so the tile shift does not
    // depend on how far the particle has travelled.
    u32 dx = sub(ref_x, lane_v(vf20, 0));
    u32 dz = sub(ref_z, lane_v(vf20, 2));
    u16 t = static_cast<u16>((phase + time) & time_mask);

    // Each pass uses up one segment of length d. The displacement in vf29 is added a pass late, or
    // after the loop for the last one. With t = 25 and lengths 10, 10, 10, two passes run and
    // leave t = 5, so the point is start + 10 * v0 + 10 * v1 + 5 * v2. At t = d the loop stops and
    // the remainder covers the whole segment.
    for (u32 i = 0; i < 5 && later(t, d); ++i) {
      const u32 f = itof0(mfir(d));
      vf22 = masked_v(vf22, splat_v(f), 8);
      vf27 = add_v(vf21, splat_v(0));
      vf20 = add_v(vf29, vf20);
      vf05 = lq_v(data, base, static_cast<i32>(12 + 2 * i));
      vf06 = lq_v(data, base, static_cast<i32>(13 + 2 * i));
      acc = add_v(vf06, splat_v(0));
      // The next segment's velocity is the old one times the block's factor plus its addend; vf27
      // keeps the old one for this segment's displacement.
      vf21 = madd_v(acc, vf21, vf05);
      const u32 next = lane_v(vf17, 0);
      // Rotates the next length into x. The first length comes from the record's third quadword
      // and the other four from here.
      vf17 = make_v(lane_v(vf17, 1), lane_v(vf17, 2), lane_v(vf17, 3), next);
      vf29 = mul_v(splat_v(f), vf27);
      t = static_cast<u16>(t - d);
      d = static_cast<u16>(next);
    }

    // Tiles between the start position and the reference point; the sign
    // flags of this product choose the negative-side correction.
    dx = mul(dx, inv_tile);
    dz = mul(dz, inv_tile);
    {
      const u32 res[4] = {dx, 0, dz, 0};
      mac_status(r, res, 0xA);
    }
    const bool sx = r.mac & kMacSx;
    const bool sz = r.mac & kMacSz;
    last_sz = sz ? kMacSz : 0;
    const u32 rt = itof0(mfir(t));
    vf22 = masked_v(vf22, splat_v(rt), 8);
    acc = add_v(vf29, vf20);
    // The conversion below truncates toward zero, so a negative tile count takes off one more step
    // of g. With VF01.x at 1, 2.3 tiles gives 2, while -0.3 truncates to 0 and becomes -1.
    if (sx) acc = masked_v(acc, splat_v(sub(lane_v(acc, 0), lane_v(g, 0))), 8);
    dx = itof0(ftoi0(dx));
    dz = itof0(ftoi0(dz));
    if (sz) acc = masked_v(acc, splat_v(sub(lane_v(acc, 2), lane_v(g, 2))), 2);
    vf10 = masked_v(vf10, mul_v(vf10, vf12), h_mask);
    vf11 = masked_v(vf11, mul_v(vf11, vf12), h_mask);
    const u32* off0 = qw(data, base, 8);
    u32 cx = off0[0], cz = off0[2];
    acc = masked_v(acc, make_v(madd(lane_v(acc, 0), dx, tile), 0, madd(lane_v(acc, 2), dz, tile), 0), 0xA);
    vf16 = masked_v(vf16, make_v(dx, 0, dz, 0), 0xA);
    vf05 = lq_v(data, base, 0);
    vf06 = lq_v(data, base, 1);
    vf07 = lq_v(data, base, 2);
    vf08 = lq_v(data, base, 3);
    const V pos = madd_v(acc, splat_v(rt), vf21);
    const u32 px = lane_v(pos, 0), py = lane_v(pos, 1), pz = lane_v(pos, 2), pw = lane_v(pos, 3);
    cx = add(cx, px);
    cz = add(cz, pz);
    vf20 = add_v(pos, splat_v(0));

    // The sprite loop on conditioned operands: the transform, the corner
    // offsets and the guard scale are conditioned once per particle.
    const V k0 = cond_fast(vf05), k1 = cond_fast(vf06), k2 = cond_fast(vf07), k3 = cond_fast(vf08);
    // h1 is (x, y) and h2 is (-x, y) of the record's size. For a size of (2, 3) the corners below
    // are offset by (-2, -3), (2, -3), (-2, 3) and (2, 3), in packet order.
    const V h1 = cond_fast(vf10), h2 = cond_fast(vf11);
    const V pyv = splat_v(py);
    for (u32 j = 0; j < 4; ++j) {
      acc = mul_fast(k0, splat_v(cx));
      acc = madd_fast(acc, k1, pyv);
      acc = madd_fast(acc, k2, splat_v(cz));
      const V tp = add_fast(acc, k3);
      vf16 = lq_v(data, base, 5);
      vf12 = lq_v(data, base, 6);
      vf21 = lq_v(data, base, 7);
      const u32 tw = lane_v(tp, 3);
      // The motion's w lane serves as alpha: pw less depth times the transformed w, so it changes
      // with distance.
      vf29 = masked_v(vf29, splat_v(ftoi0(msub(pw, tw, depth))), 1);
      q = div(one, tw, r.status);
      const V qv = splat_v(cond(q));
      // The corner offset is added before the multiply by 1/w, so a sprite shrinks as w grows.
      const V c1 = mul_fast(sub_fast(tp, h1), qv);
      const V c4 = mul_fast(add_fast(tp, h1), qv);
      vf23 = masked_v(vf23, c1, 0xE);
      vf26 = masked_v(vf26, c4, 0xE);
      vf24 = masked_v(vf24, mul_fast(sub_fast(tp, h2), qv), 0xE);
      vf25 = masked_v(vf25, mul_fast(add_fast(tp, h2), qv), 0xE);
      acc = masked_v(neg01, splat_v(pw), 1);
      vf17 = lq_v(data, base, 4);
      vf22 = masked_v(vf22, madd_fast(acc, c1, guard), 0xE);
      vf27 = masked_v(tp, madd_fast(acc, c4, guard), 0xE);
      vf23 = masked_v(vf23, ftoi4_v(vf23), 0xE);
      vf24 = masked_v(vf24, ftoi4_v(vf24), 0xE);
      vf25 = masked_v(vf25, ftoi4_v(vf25), 0xE);
      vf26 = masked_v(vf26, ftoi4_v(vf26), 0xE);
      r.clip = clip_next(r.clip, clip_judge_v(vf22, one));
      r.clip = clip_next(r.clip, clip_judge_v(vf27, one));
      // Each judgement adds six bits, so the low twelve cover just the two opposite corners tested
      // here. If either is outside, 0xFFFF goes into the w of the last two corners.
      adc = (r.clip & 0xFFFu) ? 0xFFFF : 0;
      a16 = static_cast<u16>(lane_v(vf29, 3));
      // Bit 15 marks a negative alpha in the low 16 bits, which is held at 0.
      if (a16 & 0x8000u) a16 = 0;

      store_v(qw(data, s, 0), masked_v(colour, splat_v(a16), 1));
      store_v(qw(data, s, 1), vf17);
      store_v(qw(data, s, 2), vf23);
      store_v(qw(data, s, 3), vf16);
      store_v(qw(data, s, 4), vf24);
      store_v(qw(data, s, 5), vf12);
      store_v(qw(data, s, 6), masked_v(vf25, splat_v(adc), 1));
      store_v(qw(data, s, 7), vf21);
      store_v(qw(data, s, 8), masked_v(vf26, splat_v(adc), 1));
      s = static_cast<u16>(s + 9);

      // Prepares the centre for the next sprite from offsets 9 to 11. The fourth pass reads
      // quadword 12, and its result is not drawn; it only sets flags and ends up in VF18.
      const V c = add_xz_flags(r, make_v(cx, 0, cz, 0), pos, lq_v(data, base, static_cast<i32>(9 + j)));
      cx = lane_v(c, 0);
      cz = lane_v(c, 2);
    }
    vf18 = masked_v(vf18, make_v(cx, 0, cz, 0), 0xA);
  }

  kick(static_cast<u16>(top + 64));

  store_v(r.vf[5], vf05);
  store_v(r.vf[6], vf06);
  store_v(r.vf[7], vf07);
  store_v(r.vf[8], vf08);
  store_v(r.vf[10], vf10);
  store_v(r.vf[11], vf11);
  store_v(r.vf[12], vf12);
  store_v(r.vf[16], vf16);
  store_v(r.vf[17], vf17);
  store_v(r.vf[18], vf18);
  store_v(r.vf[20], vf20);
  store_v(r.vf[21], vf21);
  store_v(r.vf[22], vf22);
  store_v(r.vf[23], vf23);
  store_v(r.vf[24], vf24);
  store_v(r.vf[25], vf25);
  store_v(r.vf[26], vf26);
  store_v(r.vf[27], vf27);
  store_v(r.vf[29], vf29);
  store_v(r.acc, acc);
  r.q = q;
  r.vi[1] = adc;
  r.vi[2] = static_cast<u16>(top + 32);
  r.vi[3] = static_cast<u16>(top + 64);
  r.vi[4] = s;
  r.vi[5] = 0xFFFF;
  r.vi[8] = a16;
  r.vi[9] = last_sz;
  r.vi[10] = 0xFFFF;
  if constexpr (Fixed) {
    r.vi[6] = time_mask;
    r.vi[7] = time;
    // 0x16 is 22, the same base + 13 as in the other form with base at 9.
    r.vi[11] = 0x16;
    r.vi[14] = 9;
  } else {
    r.vi[11] = static_cast<u16>(base + 13);
  }
  r.tpc = 0x3B98;
}

}  // namespace

void vu1_program_7448A6159EEC227D(VuRegs* vu1, u8* data) { particle_field<false>(*vu1, data); }
void vu1_program_7AF56A62D6A66582(VuRegs* vu1, u8* data) { particle_field<true>(*vu1, data); }
