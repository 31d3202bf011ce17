// The game's main vertex routine: a chain of packets, each with a path word
// that picks one of ten vertex loops, turned into one GIF packet chain. Three
// keys: 98C7DF5B6B6D6D3C and 9B80C53573ED4717 kick the previous chain, read
// TOP and start at the first header; 133673A169058B58 is the same routine
// entered at its mode choice, with the packet state already in the registers.
#include "vu/native/vu1_batch_fast.h"
#include "vu/native/vu1_kit.h"
#include "vu/native/vu1_programs.h"

using namespace vu1k;

namespace {

enum class Key { k98C7, k1336 };

// The two points where the descriptions of the two entries disagree. Each
// key follows its own until a check run against the microcode settles them;
// everything else is shared.
template <Key K>
struct Disputed;
template <>
struct Disputed<Key::k98C7> {
  // Paths 0x4 and 0x400 load q1 into VF24 for every vertex (a short-branch
  // vertex takes its S, T and w from q1).
  static constexpr bool kCylinderReadsQ1 = true;
  // Path 0x8 forms its guard band from the fog before the fog limit.
  static constexpr bool kPointGuardUnlimitedFog = true;
};
template <>
struct Disputed<Key::k1336> {
  // No q1: a short-branch vertex keeps the previous VF24, and the STQ w stays
  // the header tag's w for the whole packet.
  static constexpr bool kCylinderReadsQ1 = false;
  // The fog limit comes before the guard band.
  static constexpr bool kPointGuardUnlimitedFog = false;
};

enum class Path { kLit, k10, k20, k100, k2, k1, k8, k4 };

constexpr u32 kMinusOne = 0xBF800000u;
constexpr u32 kTwo = 0x40000000u;

// MAC flag of a conditioned result under a field mask (x 8, y 4, z 2, w 1).
// A conditioned result never has the magnitude 0x7FFFFFFF, so no overflow bit.
inline u32 mac_of(V v, u32 mask) {
#if VU1K_SSE2
  static constexpr u8 kRev[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  const u32 s = static_cast<u32>(_mm_movemask_ps(fv(v)));
  const u32 z = static_cast<u32>(_mm_movemask_ps(
      fv(_mm_cmpeq_epi32(_mm_and_si128(v, _mm_set1_epi32(0x7F800000)), _mm_setzero_si128()))));
  return (kRev[z] & mask) | ((kRev[s] & mask) << 4);
#else
  u32 mac = 0;
  for (u32 i = 0; i < 4; ++i) {
    if (!(mask & (8u >> i))) continue;
    const u32 x = lane_v(v, i);
    if ((x & 0x7F800000u) == 0) mac |= 1u << (3 - i);
    if (x & kSign) mac |= 1u << (7 - i);
  }
  return mac;
#endif
}

inline V with_lane(V v, u32 lane, u32 x) { return masked_v(v, splat_v(x), 8u >> lane); }

template <class O>
struct Main {
  VuRegs* rr;
  u8* data;

  // Constant for the run (operands conditioned once).
  V c1, c2, c3, c4, c5, c6, c7, c8, c10, c11, c12, c13, c21, c28, c29, c30, c31;
  V raw1;  // VF01's bits: moves and the VF26 of the lit path
  V raw31;  // VF31, judged at every header
  u32 lim;  // VF09.z's bits, the MINI operand of fog and colour
  MiniWith mini_lim{splat_v(0)};
  u32 c9x, c9y, c9w, ci, acc_fog;
  V fog_off;  // acc_fog in every lane
  u32 guard_w;  // VF01.w, the guard-band reference
  u16 mask, vi13;

  // Registers the routine writes.
  V vf14, vf15, vf16, vf17, vf18, vf19, vf20, vf22, vf23, vf24, vf25, vf26, vf27, acc;
  u32 q, p, mac, status, clip;
  V qc;  // Q conditioned, in every lane, from the vertex's DIV
  u16 v01, v02, v03, v05, v06, v07, v08, v09, v10, v11;

  Main(VuRegs& r, u8* d) : rr(&r), data(d) {
    c1 = O::cond(vf_v(r, 1));
    c2 = O::cond(vf_v(r, 2));
    c3 = O::cond(vf_v(r, 3));
    c4 = O::cond(vf_v(r, 4));
    c5 = O::cond(vf_v(r, 5));
    c6 = O::cond(vf_v(r, 6));
    c7 = O::cond(vf_v(r, 7));
    c8 = O::cond(vf_v(r, 8));
    c10 = O::cond(vf_v(r, 10));
    c11 = O::cond(vf_v(r, 11));
    c12 = O::cond(vf_v(r, 12));
    c13 = O::cond(vf_v(r, 13));
    c21 = O::cond(vf_v(r, 21));
    c28 = O::cond(vf_v(r, 28));
    c29 = O::cond(vf_v(r, 29));
    c30 = O::cond(vf_v(r, 30));
    c31 = O::cond(vf_v(r, 31));
    raw1 = vf_v(r, 1);
    raw31 = vf_v(r, 31);
    lim = r.vf[9][2];
    mini_lim = MiniWith(splat_v(lim));
    c9x = cond(r.vf[9][0]);
    c9y = cond(r.vf[9][1]);
    c9w = cond(r.vf[9][3]);
    ci = cond(r.i);
    acc_fog = cond(r.vf[6][3]);
    fog_off = splat_v(acc_fog);
    guard_w = r.vf[1][3];
    mask = r.vi[12];
    vi13 = r.vi[13];

    vf14 = vf_v(r, 14), vf15 = vf_v(r, 15), vf16 = vf_v(r, 16), vf17 = vf_v(r, 17);
    vf18 = vf_v(r, 18), vf19 = vf_v(r, 19), vf20 = vf_v(r, 20), vf22 = vf_v(r, 22);
    vf23 = vf_v(r, 23), vf24 = vf_v(r, 24), vf25 = vf_v(r, 25), vf26 = vf_v(r, 26);
    vf27 = vf_v(r, 27), acc = load_v(r.acc);
    q = r.q, p = r.p, mac = r.mac, status = r.status, clip = r.clip;
    qc = O::cond(splat_v(q));
    v01 = r.vi[1], v02 = r.vi[2], v03 = r.vi[3], v05 = r.vi[5], v06 = r.vi[6], v07 = r.vi[7];
    v08 = r.vi[8], v09 = r.vi[9], v10 = r.vi[10], v11 = r.vi[11];
  }

  void finish(u32 tpc) {
    VuRegs& r = *rr;
    store_v(r.vf[14], vf14), store_v(r.vf[15], vf15), store_v(r.vf[16], vf16), store_v(r.vf[17], vf17);
    store_v(r.vf[18], vf18), store_v(r.vf[19], vf19), store_v(r.vf[20], vf20), store_v(r.vf[22], vf22);
    store_v(r.vf[23], vf23), store_v(r.vf[24], vf24), store_v(r.vf[25], vf25), store_v(r.vf[26], vf26);
    store_v(r.vf[27], vf27), store_v(r.acc, acc);
    r.q = q, r.p = p, r.mac = mac, r.status = status, r.clip = clip;
    r.vi[1] = v01, r.vi[2] = v02, r.vi[3] = v03, r.vi[5] = v05, r.vi[6] = v06, r.vi[7] = v07;
    r.vi[8] = v08, r.vi[9] = v09, r.vi[10] = v10, r.vi[11] = v11;
    r.tpc = tpc;
  }

  void flags(V res, u32 m) {
    mac = mac_of(res, m);
    const u32 nw = ((mac & 0x0Fu) ? 1u : 0u) | ((mac & 0xF0u) ? 2u : 0u);
    status = (status & 0xFF0u) | nw | (nw << 6);
  }

  // ---- packet header ------------------------------------------------------------------

  // Copies the header to the output and preloads vertex 0; false when the
  // packet has no vertices.
  bool header() {
    const u16 h = v05;
    v10 = ilw(data, h, 0, 0);
    const V h1 = lq_v(data, h, 1), h2 = lq_v(data, h, 2), h3 = lq_v(data, h, 3), h4 = lq_v(data, h, 4);
    const V h5 = lq_v(data, h, 5);
    v09 = static_cast<u16>(lane_v(h5, 0));
    store_v(qw(data, v06, 0), h1);
    store_v(qw(data, v06, 1), h2);
    store_v(qw(data, v06, 2), h3);
    store_v(qw(data, v06, 3), h4);
    store_v(qw(data, v06, 4), h5);
    // Stand-ins for the judgements before vertex 0 and 1.
    clip = clip_next3(clip, clip_judge_v(raw31, kOne));
    vf20 = h1, vf25 = h2, vf26 = h3, vf19 = h4, vf24 = h5;
    vf18 = lq_v(data, h, 8);
    vf14 = lq_v(data, h, 9);
    v08 = static_cast<u16>(v09 & mask);
    v05 = static_cast<u16>(h + 6);
    return v08 != 0;
  }

  // The path of a packet whose header was just read; sets VI11.
  Path choose() {
    const u16 w = v10;
    if (w & 0x8) return v11 = 0x8, Path::k8;
    if (w & 0x2) return v11 = 0x2, Path::k2;
    if (w & 0x1) return v11 = 0x1, Path::k1;
    if (w & 0x10) return v11 = 0x10, Path::k10;
    if (w & 0x404) return v11 = static_cast<u16>((w & 0x400) ^ 0x400), Path::k4;
    v11 = static_cast<u16>(w & 0x20);
    return choose_mode();
  }
  // The mode choice: VI11 non-zero keeps mode 0x20 whatever VI10 holds.
  Path choose_mode() {
    if (v11 != 0) return Path::k20;
    if (v10 & 0x40) return v11 = 0x40, Path::kLit;
    if (v10 & 0x100) return v11 = 0x100, Path::k100;
    return v11 = 0, Path::kLit;
  }

  // ---- shared vertex stage ------------------------------------------------------------

  // VF15 = VF10·p.x + VF11·p.y + VF12·p.z + VF13, ACC keeping the first three.
  void transform(V pos) {
    const V pc = O::cond(pos);
    // VF13 as a fourth term times 1.0: the same words as adding it.
    const V cols[4] = {c10, c11, c12, c13};
    const V fields[4] = {bc_v<0>(pc), bc_v<1>(pc), bc_v<2>(pc), splat_v(kOne)};
    vf15 = O::template sum<4>(cols, fields, acc);
  }
  void divide() {
    q = Divider(kOne)(lane_v(vf15, 3), status);
    qc = O::cond(splat_v(q));
  }
  // Fog before its limit; ACC.w takes the offset.
  u32 fog() {
    acc = with_lane(acc, 3, acc_fog);
    return lane_v(O::add(fog_off, O::mul(vf15, c5)), 3);
  }
  u32 fog_limit(u32 f) const { return max0(mini(f, lim)); }
  void perspective() { vf16 = masked_v(vf16, O::mul(vf15, qc), 14); }
  // VF16·VF31 − 1 judged against VF01.w.
  void guard_band() {
    acc = masked_v(acc, splat_v(kMinusOne), 14);
    // VF16.xyz is a product of conditioned operands: conditioned already.
    vf17 = masked_v(vf17, O::add(splat_v(kMinusOne), O::mul(vf16, c31)), 14);
    clip = clip_next(clip, clip_judge_v(vf17, guard_w));
  }
  // Kick value of the vertex just judged: VI13 outside the guard band.
  u16 kick_value() const { return (clip & 0x3FFFFu) ? vi13 : 0; }
  // FTOI4, the fog word and the XYZ quadword with the drawing kick.
  void store_xyz() {
    vf16 = ftoi4_v(vf16);
    v02 = static_cast<u16>(lane_v(vf16, 3));
    v01 = static_cast<u16>(v02 | kick_value());
    store_v(qw(data, v06, 2), with_lane(vf16, 3, v01));
  }
  // The common front of a vertex: transform, divide, fog, perspective, limit,
  // guard band and the XYZ quadword.
  void core() {
    transform(vf14);
    divide();
    const u32 f = fog();
    perspective();
    vf16 = with_lane(vf16, 3, fog_limit(f));
    guard_band();
    store_xyz();
  }
  // VF24 = q1 with z from VF01, then xyz times Q; the product for the paths
  // whose flags it sets.
  V texture(V q1) {
    vf24 = with_lane(q1, 2, lane_v(raw1, 2));
    const V t = O::mul(O::cond(vf24), qc);
    vf24 = masked_v(vf24, t, 14);
    return t;
  }

  // ---- vertex loops ---------------------------------------------------------------------

  template <class Vertex>
  void loop(Vertex vertex) {
    do {
      vertex();
      v05 = static_cast<u16>(v05 + 4);
      v06 = static_cast<u16>(v06 + 3);
      v08 = static_cast<u16>(v08 - 1);
    } while (v08 != 0);
  }

  // Default path and 0x40: three lights and the ambient term.
  void lit() {
    const V raw26 = with_lane(raw1, 3, 0), c26 = with_lane(c1, 3, 0);
    loop([this, raw26, c26] {
      const V q0 = lq_v(data, v05, 0), q1 = lq_v(data, v05, 1);
      const V next_n = lq_v(data, v05, 6), next_p = lq_v(data, v05, 7);
      const V n = O::cond(vf18);
      core();
      texture(q1);
      store_v(qw(data, v06, 0), vf24);
      const V lights[3] = {c2, c3, c4}, normal[3] = {bc_v<0>(n), bc_v<1>(n), bc_v<2>(n)};
      vf19 = max0_v(O::template sum<3>(lights, normal, acc));
      const V colours[3] = {c5, c6, c7}, amounts[3] = {bc_v<0>(vf19), bc_v<1>(vf19), bc_v<2>(vf19)};
      vf20 = with_lane(O::template sum<3>(colours, amounts, acc), 3, lane_v(c8, 3));
      vf26 = raw26;
      vf18 = O::itof0(q0);
      acc = O::mul(vf18, vf20);
      vf20 = O::madd(acc, c26, c8);
      flags(vf20, 15);
      vf20 = ftoi0_v(masked_v(vf20, mini_lim(vf20), 14));
      store_v(qw(data, v06, 1), vf20);
      vf18 = next_n;
      vf14 = next_p;
    });
  }

  // 0x10: pre-lit colour; 0x20: colour plus VF08, limited.
  template <bool Offset>
  void prelit() {
    loop([this] {
      const V q0 = lq_v(data, v05, 0), q1 = lq_v(data, v05, 1), next_p = lq_v(data, v05, 7);
      core();
      flags(vf17, 14);
      texture(q1);
      store_v(qw(data, v06, 0), vf24);
      if constexpr (Offset) {
        const V c = O::itof0(q0);
        const V s = masked_v(c, O::add(c, c8), 14);
        vf20 = ftoi0_v(masked_v(s, mini_lim(s), 14));
      } else {
        vf20 = q0;
      }
      store_v(qw(data, v06, 1), vf20);
      vf14 = next_p;
    });
  }

  // 0x2 and 0x1: environment coordinates from the transformed normal.
  template <bool PlusQ1>
  void environment() {
    const V ci4 = splat_v(ci);
    loop([this, ci4] {
      const V q1 = lq_v(data, v05, 1), n = lq_v(data, v05, 2), next_p = lq_v(data, v05, 7);
      vf18 = n;
      transform(vf14);
      divide();
      const u32 f = fog();
      perspective();
      vf16 = with_lane(vf16, 3, fog_limit(f));
      const V nc = O::cond(n);
      const V rows[3] = {c28, c29, c30}, fields[3] = {bc_v<0>(nc), bc_v<1>(nc), bc_v<2>(nc)};
      vf25 = O::template sum<3>(rows, fields, acc);
      vf25 = masked_v(vf25, O::mul(vf25, splat_v(c9x)), 12);
      guard_band();
      store_xyz();
      vf24 = with_lane(q1, 2, lane_v(raw1, 2));
      const V off = PlusQ1 ? O::cond(vf24) : splat_v(c9w);
      vf24 = masked_v(vf24, O::add(vf25, off), 12);
      const V t = O::mul(O::cond(vf24), qc);
      flags(t, 14);
      vf24 = masked_v(vf24, t, 14);
      store_v(qw(data, v06, 0), vf24);
      const V c = O::mul(c1, ci4);
      vf20 = ftoi0_v(with_lane(c, 3, mul(lane_v(c, 3), lane_v(c8, 3))));
      store_v(qw(data, v06, 1), vf20);
      vf14 = next_p;
    });
  }

  // 0x100: flat, depth 0, a vertex behind the eye pushed out of the cube.
  void flat() {
    const V c22 = make_v(kOne, kOne, kOne, kTwo);
    loop([this, c22] {
      const V q0 = lq_v(data, v05, 0), q1 = lq_v(data, v05, 1), next_p = lq_v(data, v05, 7);
      vf20 = q0;
      transform(vf14);
      flags(vf15, 15);
      const u32 behind = mac & 0x10u;
      divide();
      perspective();
      vf22 = c22;
      flags(vf22, 15);
      v02 = static_cast<u16>(behind);
      vf19 = make_v(0, 0, itof0(behind), lane_v(vf19, 3));
      acc = masked_v(acc, O::sub(O::mul(O::cond(vf16), c31), c22), 14);
      vf17 = masked_v(vf17, O::add(acc, vf19), 14);
      flags(vf17, 14);
      clip = clip_next(clip, clip_judge_v(vf17, kOne));
      vf16 = ftoi4_v(with_lane(vf16, 2, 0));
      v01 = (clip & 0x1F7DFu) ? 0xFFFF : 0;
      store_v(qw(data, v06, 2), with_lane(vf16, 3, v01));
      texture(q1);
      store_v(qw(data, v06, 0), vf24);
      store_v(qw(data, v06, 1), vf20);
      vf14 = next_p;
    });
  }

  // 0x8: the reflection of the vector to VF21, mapped linearly onto S and T.
  template <Key K>
  void point() {
    const u32 c2w = lane_v(c2, 3), c3w = lane_v(c3, 3);
    const u32 c1x = lane_v(c1, 0), c1y = lane_v(c1, 1), c1z = lane_v(c1, 2);
    loop([=, this] {
      const V q0 = lq_v(data, v05, 0), n = lq_v(data, v05, 2), next_p = lq_v(data, v05, 7);
      vf18 = n;
      const V nc = O::cond(n);
      const V l = O::sub(c21, O::cond(vf14));
      vf22 = masked_v(vf22, l, 14);
      vf20 = with_lane(q0, 3, ftoi0(mul(itof0(lane_v(q0, 3)), lane_v(c8, 3))));
      store_v(qw(data, v06, 1), vf20);
      transform(vf14);
      divide();
      const u32 f = fog();
      perspective();
      vf16 = with_lane(vf16, 3, f);
      vf22 = with_lane(vf22, 1, mul(lane_v(vf22, 1), lane_v(c31, 3)));
      p = erleng(lane_v(vf22, 0), lane_v(vf22, 1), lane_v(vf22, 2));
      vf27 = raw1;
      const u32 r23x = add(0, c3w), r23z = sub(0, c2w);
      vf23 = masked_v(vf23, make_v(r23x, 0, r23z, 0), 10);
      vf19 = masked_v(vf19, make_v(add(0, c2w), 0, add(0, c3w), 0), 10);
      const u32 lx = lane_v(l, 0), lz = lane_v(l, 2);
      vf22 = with_lane(vf22, 0, add(mul(lx, r23x), mul(lz, lane_v(vf19, 0))));
      vf22 = with_lane(vf22, 2, add(mul(lx, r23z), mul(lz, lane_v(vf19, 2))));
      if constexpr (!Disputed<K>::kPointGuardUnlimitedFog) vf16 = with_lane(vf16, 3, fog_limit(f));
      acc = O::mul(O::cond(vf16), c31);
      vf17 = O::sub(acc, c1);
      clip = clip_next(clip, clip_judge_v(vf17, guard_w));
      vf16 = with_lane(vf16, 3, fog_limit(f));
      store_xyz();
      const u32 nx = lane_v(nc, 0);
      acc = masked_v(acc, make_v(mul(nx, r23x), 0, mul(nx, r23z), 0), 10);
      vf26 = with_lane(vf26, 0, p);
      const V v = O::mul(vf22, splat_v(cond(p)));
      vf25 = masked_v(vf25, v, 14);
      const V ny = O::mul(nc, v);
      flags(ny, 6);
      vf26 = masked_v(vf26, ny, 6);
      if (kick_value() == 0) {
        vf18 = masked_v(vf18, O::add(nc, nc), 14);
        const u32 d = madd(madd(mul(nx, lane_v(v, 0)), c1x, lane_v(ny, 1)), c1x, lane_v(ny, 2));
        const V rv = O::add(O::sub(splat_v(0), v), O::mul(vf18, splat_v(d)));
        acc = masked_v(acc, rv, 14);
        const u32 sx = add(lane_v(rv, 0), c1x), sz = add(lane_v(rv, 2), c1z);
        const u32 sy = mul(sz, c1y);
        flags(splat_v(sy), 4);
        vf26 = make_v(sx, sy, sz, mul(cond(q), c9w));
        vf24 = with_lane(vf24, 2, mul(c1z, cond(q)));
      }
      const V st = O::mul(O::cond(vf26), splat_v(cond(lane_v(vf26, 3))));
      flags(st, 12);
      vf24 = masked_v(vf24, st, 12);
      store_v(qw(data, v06, 0), vf24);
      vf14 = next_p;
    });
  }

  // 0x4 and 0x400: the direction of the reflection around y onto S, its y
  // onto T.
  template <Key K>
  void cylinder() {
    const V ci4 = splat_v(ci);
    const u32 c1x = lane_v(c1, 0), c1y = lane_v(c1, 1);
    const u32 u_base = mul(c9w, c1x);
    loop([=, this] {
      V q1{};
      if constexpr (Disputed<K>::kCylinderReadsQ1) q1 = lq_v(data, v05, 1);
      const V n = lq_v(data, v05, 2), next_p = lq_v(data, v05, 7);
      vf18 = n;
      const V nc = O::cond(n);
      vf22 = O::sub(c21, O::cond(vf14));
      p = erleng(lane_v(vf22, 0), lane_v(vf22, 1), lane_v(vf22, 2));
      transform(vf14);
      divide();
      vf20 = ftoi0_v(O::mul(c1, ci4));
      store_v(qw(data, v06, 1), vf20);
      if constexpr (Disputed<K>::kCylinderReadsQ1) vf24 = with_lane(q1, 2, lane_v(raw1, 2));
      const u32 f = fog();
      perspective();
      vf16 = with_lane(vf16, 3, fog_limit(f));
      guard_band();
      store_xyz();
      vf22 = with_lane(vf22, 3, p);
      const V v = O::mul(vf22, splat_v(cond(p)));
      vf22 = masked_v(vf22, v, 14);
      const V ny = O::mul(nc, v);
      flags(ny, 6);
      vf26 = masked_v(vf26, ny, 6);
      vf24 = with_lane(vf24, 2, lane_v(raw1, 2));
      if (kick_value() == 0) {
        const u32 d = madd(madd(mul(lane_v(nc, 0), lane_v(v, 0)), c1x, lane_v(ny, 1)), c1x, lane_v(ny, 2));
        const V a = O::mul(O::add(nc, nc), splat_v(d));
        acc = masked_v(acc, a, 14);
        const V rv = O::sub(a, O::mul(c1, v));
        vf18 = masked_v(vf18, rv, 14);
        vf26 = abs_v(vf18);
        flags(O::sub(O::cond(vf26), bc_v<2>(vf26)), 15);
        const u32 ax = lane_v(vf26, 0), az = lane_v(vf26, 2);
        u32 u0;
        if (mac & 0x80u) {
          flags(O::add(O::cond(vf18), splat_v(0)), 15);
          vf26 = masked_v(vf26, make_v(add(az, 0), add(ax, 0), 0, 0), 12);
          p = eatanxy(lane_v(vf26, 0), lane_v(vf26, 1));
          u0 = sub(u_base, mul(c9y, p));
        } else {
          flags(O::sub(O::cond(vf18), make_v(0, 0, 0, kOne)), 15);
          p = eatanxz(ax, az);
          u0 = mul(c9y, p);
        }
        const u32 u1 = (mac & 0x80u) ? sub(c1x, u0) : u0;
        const u32 u2 = (mac & 0x20u) ? sub(0, u1) : u1;
        vf18 = with_lane(vf18, 0, u2);
        const V a2 = O::mul(make_v(cond(u2), lane_v(rv, 1), 0, 0), splat_v(c9w));
        flags(a2, 12);
        const u32 wrap = mac & 0x80u;
        acc = masked_v(acc, a2, 12);
        const u32 s = madd(lane_v(a2, 0), c1x, c9w), t0 = madd(lane_v(a2, 1), c1y, c9w);
        flags(make_v(s, t0, 0, 0), 12);
        const u32 t = sub(0, t0);
        flags(splat_v(t), 4);
        vf24 = masked_v(vf24, make_v(s, t, 0, 0), 12);
        v02 = 0x80;
        v01 = static_cast<u16>(wrap | v11);
        if (v01 != 0) {
          const u32 s1 = add(s, kOne);
          flags(splat_v(s1), 8);
          vf24 = with_lane(vf24, 0, s1);
        }
      }
      const V t = O::mul(O::cond(vf24), qc);
      flags(t, 14);
      vf24 = masked_v(vf24, t, 14);
      store_v(qw(data, v06, 0), vf24);
      vf14 = next_p;
    });
  }

  // The loops run on a local copy, which lets the compiler keep the
  // registers in host registers across the stores to data memory.
  template <Key K>
  [[gnu::flatten]] u32 run(Path path) {
    Main s = *this;
    const u32 tpc = s.run_local<K>(path);
    *this = s;
    return tpc;
  }
  template <Key K>
  u32 run_local(Path path) {
    switch (path) {
      case Path::kLit: return lit(), 0x5A0;
      case Path::k10: return prelit<false>(), 0x6D0;
      case Path::k20: return prelit<true>(), 0x800;
      case Path::k100: return flat(), 0x930;
      case Path::k2: return environment<true>(), 0xDD0;
      case Path::k1: return environment<false>(), 0xC98;
      case Path::k8: return point<K>(), 0xB60;
      case Path::k4: return cylinder<K>(), 0x1230;
    }
    return 0x5A0;
  }

  // Packets from the header at VI05 until EOP or an empty one; the TPC.
  template <Key K>
  u32 walk() {
    for (;;) {
      if (!header()) return 0x5A0;
      const Path path = choose();
      v06 = static_cast<u16>(v06 + 5);
      const u32 tpc = run<K>(path);
      v03 = static_cast<u16>(v06 - 3);
      if (v09 & 0x8000u) return tpc;
    }
  }
};

template <class O>
inline void main_routine(VuRegs* vu1, u8* data) {
  kick(vu1->vi[7]);
  const u16 top = xtop();
  Main<O> s(*vu1, data);
  s.v05 = top;
  s.v07 = static_cast<u16>(top + 0x106);
  s.v06 = s.v07;
  s.finish(s.template walk<Key::k98C7>());
}

template <class O>
inline void mode_entry(VuRegs* vu1, u8* data) {
  Main<O> s(*vu1, data);
  const u32 tpc = s.template run<Key::k1336>(s.choose_mode());
  s.v03 = static_cast<u16>(s.v06 - 3);
  s.finish((s.v09 & 0x8000u) ? tpc : s.template walk<Key::k1336>());
}

#if VU1K_HAS_WIDE
VU1K_WIDE_ENTRY void main_routine_wide(VuRegs* vu1, u8* data) { main_routine<WideOps>(vu1, data); }
VU1K_WIDE_ENTRY void mode_entry_wide(VuRegs* vu1, u8* data) { mode_entry<WideOps>(vu1, data); }
#endif

}  // namespace

void vu1_program_98C7DF5B6B6D6D3C(VuRegs* vu1, u8* data) {
#if VU1K_HAS_WIDE
  if (wide_enabled()) return main_routine_wide(vu1, data);
#endif
  main_routine<Sse2Ops>(vu1, data);
}

void vu1_program_133673A169058B58(VuRegs* vu1, u8* data) {
#if VU1K_HAS_WIDE
  if (wide_enabled()) return mode_entry_wide(vu1, data);
#endif
  mode_entry<Sse2Ops>(vu1, data);
}
