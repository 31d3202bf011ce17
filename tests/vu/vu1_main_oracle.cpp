/*
 * Walks a chain of vertex packets and turns each vertex into three output quadwords: texture
 * coordinates, colour and screen position. A header gives the vertex count and a mode word; the
 * mode picks a path, the vertex loop runs it, and the walk goes on to the next header until an end
 * bit or an empty packet. Nearly all state lives in the caller's VuRegs, and some paths read what
 * an earlier vertex left there, so vertices must run in order. The two entry points share this
 * walk and differ in where they join it and in two variant switches.
 */
#include "tests/vu/vu1_main_oracle.h"

#include "vu/native/vu1_kit.h"

namespace vu1oracle {
namespace {

using namespace vu1k;

constexpr u32 kOneF = 0x3F800000u;
constexpr u32 kMinusOneF = 0xBF800000u;
constexpr u32 X = 0, Y = 1, Z = 2, W = 3;

// Quadword q of data memory (16-bit VU address, wrapped).
u32* at(u8* d, u32 q) { return qw(d, q & 0xFFFFu, 0); }
void load(u32* reg, u8* d, u32 q) { copy4(reg, at(d, q)); }
void store(u8* d, u32 q, const u32* reg) { copy4(at(d, q), reg); }
u16 low16(u8* d, u32 q, u32 field) { return static_cast<u16>(at(d, q)[field]); }
u16 add16(u32 a, u32 b) { return static_cast<u16>(a + b); }

// Names carry the mode bit from VI10 that selects the path. k4 also serves 0x400, and kLit serves
// 0x40 as well as words with no known bit.
enum class Path { k8, k2, k1, k10, k4, k20, kLit, k100 };

// The final TPC depends on the path whose vertex loop ended the run, so it is looked up from the
// last path walked.
u32 tpc_of(Path p) {
  switch (p) {
    case Path::k8: return 0xB60;
    case Path::k2: return 0xDD0;
    case Path::k1: return 0xC98;
    case Path::k10: return 0x6D0;
    case Path::k4: return 0x1230;
    case Path::k20: return 0x800;
    case Path::kLit: return 0x5A0;
    case Path::k100: return 0x930;
  }
  return 0;
}

// The two points where the key's own description is followed.
struct Variant {
  // Paths 0x4/0x400: q1 is loaded into VF24 (and a short branch takes it).
  bool reflect_reads_q1;
  // Path 0x8: the guard band is formed from the fog before its limit.
  bool point_guard_unlimited_fog;
};
// main_routine runs with kWhole and main_at_mode_choice with kModeChoice.
constexpr Variant kWhole{true, true};
constexpr Variant kModeChoice{false, false};

struct Run {
  VuRegs& r;
  u8* d;
  Variant var;

  u32* vf(u32 n) { return r.vf[n]; }

  // ---- shared vertex stage ----------------------------------------------------

  // Step 10: VF15 = VF10·p.x + VF11·p.y + VF12·p.z + VF13, via ACC.
  void transform(const u32* p) {
    for (u32 i = 0; i < 4; ++i) r.acc[i] = mul(vf(10)[i], p[X]);
    for (u32 i = 0; i < 4; ++i) r.acc[i] = madd(r.acc[i], vf(11)[i], p[Y]);
    for (u32 i = 0; i < 4; ++i) r.acc[i] = madd(r.acc[i], vf(12)[i], p[Z]);
    for (u32 i = 0; i < 4; ++i) vf(15)[i] = add(r.acc[i], vf(13)[i]);
  }
  // Step 11.
  void divide() { r.q = div(vf(0)[W], vf(15)[W], r.status); }
  // Step 12: the fog offset passes through ACC.w.
  void fog() {
    r.acc[W] = cond(vf(6)[W]);
    // Uses the undivided w of VF15. With VF06.w = 300 and VF05.w = -0.5, a depth of 200 gives 200,
    // while 800 gives -100, which fog_limit raises to 0.
    vf(16)[W] = madd(r.acc[W], vf(15)[W], vf(5)[W]);
  }
  // Step 13.
  void perspective() {
    for (u32 i = 0; i < 3; ++i) vf(16)[i] = mul(vf(15)[i], r.q);
  }
  // Step 14.
  void fog_limit() {
    vf(16)[W] = mini(vf(16)[W], vf(9)[Z]);
    vf(16)[W] = max0(vf(16)[W]);
  }
  // Step 15, ACC.xyz = -1; the caller decides whether the add sets flags.
  void guard_band(bool flags) {
    for (u32 i = 0; i < 3; ++i) r.acc[i] = kMinusOneF;
    for (u32 i = 0; i < 3; ++i) vf(17)[i] = madd(r.acc[i], vf(16)[i], vf(31)[i]);
    // The mask has x = 8, y = 4, z = 2 and w = 1, so 0xE records flags for xyz.
    if (flags) mac_status(r, vf(17), 0xE);
    r.clip = clip(r.clip, vf(17), vf(1)[W]);
  }
  // Steps 16 and 17; returns the kick value (VI13 or 0).
  u16 ftoi_and_kick(u32 s) {
    for (u32 i = 0; i < 4; ++i) vf(16)[i] = ftoi4(vf(16)[i]);
    r.vi[2] = mtir(vf(16)[W]);
    // The mask spans three judgements of six bits, this vertex and the two before it. The
    // reflection paths use the returned value to skip work when the vertex completes no visible
    // triangle.
    const u16 k = (r.clip & 0x3FFFFu) ? r.vi[13] : u16{0};
    r.vi[1] = static_cast<u16>(r.vi[2] | k);
    u32* xyz = at(d, s + 2);
    xyz[X] = vf(16)[X];
    xyz[Y] = vf(16)[Y];
    xyz[Z] = vf(16)[Z];
    xyz[W] = r.vi[1];
    return k;
  }
  // Step 18 after the path's VF24.
  void stq_by_q(u32 s, bool flags) {
    for (u32 i = 0; i < 3; ++i) vf(24)[i] = mul(vf(24)[i], r.q);
    if (flags) mac_status(r, vf(24), 0xE);
    // The store covers all four words; w is whatever VF24 held, since q scales just xyz.
    store(d, s, vf(24));
  }
  // Texture of the plain paths: q1 with z from VF01.
  void texture_q1(u32 v) {
    load(vf(24), d, v + 1);
    vf(24)[Z] = vf(1)[Z];
  }

  // ---- paths ---------------------------------------------------------------------

  // 0x10, 0x20, lit (0x40 and default), 0x2, 0x1. v: input record, s: STQ.
  void vertex_plain(Path path, u32 v, u32 s) {
    u32 p[4];
    copy4(p, vf(14));
    // 10-14
    transform(p);
    divide();
    fog();
    perspective();
    fog_limit();
    if (path == Path::k2 || path == Path::k1) {
      // The normal of this vertex, transformed; its ACC lies under the guard band's.
      load(vf(18), d, v + 2);
      const u32* n = vf(18);
      for (u32 i = 0; i < 4; ++i) r.acc[i] = mul(vf(28)[i], n[X]);
      for (u32 i = 0; i < 4; ++i) r.acc[i] = madd(r.acc[i], vf(29)[i], n[Y]);
      // Rotates the normal by VF28 to VF30 and scales its x and y by VF09.x. k2 then adds the
      // result to the vertex's own texture coordinates, while k1 replaces them by adding it to the
      // constant VF09.w.
      for (u32 i = 0; i < 4; ++i) vf(25)[i] = madd(r.acc[i], vf(30)[i], n[Z]);
      vf(25)[X] = mul(vf(25)[X], vf(9)[X]);
      vf(25)[Y] = mul(vf(25)[Y], vf(9)[X]);
    }
    // 15
    guard_band(path == Path::k10 || path == Path::k20);
    // 16, 17
    ftoi_and_kick(s);
    // 18
    texture_q1(v);
    if (path == Path::k2) {
      vf(24)[X] = add(vf(25)[X], vf(24)[X]);
      vf(24)[Y] = add(vf(25)[Y], vf(24)[Y]);
    } else if (path == Path::k1) {
      vf(24)[X] = add(vf(25)[X], vf(9)[W]);
      vf(24)[Y] = add(vf(25)[Y], vf(9)[W]);
    }
    stq_by_q(s, path == Path::k2 || path == Path::k1);
    // 19
    switch (path) {
      case Path::k10:
        load(vf(20), d, v);
        break;
      case Path::k20:
        load(vf(20), d, v);
        for (u32 i = 0; i < 4; ++i) vf(20)[i] = itof0(vf(20)[i]);
        // Adds a constant to the vertex colour and limits the sum. With an offset of 100 and a
        // limit of 255, a channel of 200 becomes 255. The w word is converted to float and back
        // without offset or limit.
        for (u32 i = 0; i < 3; ++i) vf(20)[i] = add(vf(20)[i], vf(8)[i]);
        for (u32 i = 0; i < 3; ++i) vf(20)[i] = mini(vf(20)[i], vf(9)[Z]);
        for (u32 i = 0; i < 4; ++i) vf(20)[i] = ftoi0(vf(20)[i]);
        break;
      case Path::kLit: {
        // VF18 already holds this vertex's normal: header() loads the first and each vertex loads
        // its successor's below. The loop must therefore not skip a vertex.
        const u32 n[4] = {vf(18)[X], vf(18)[Y], vf(18)[Z], vf(18)[W]};
        for (u32 i = 0; i < 4; ++i) r.acc[i] = mul(vf(2)[i], n[X]);
        for (u32 i = 0; i < 4; ++i) r.acc[i] = madd(r.acc[i], vf(3)[i], n[Y]);
        for (u32 i = 0; i < 4; ++i) vf(19)[i] = madd(r.acc[i], vf(4)[i], n[Z]);
        // Lights facing away from the normal would contribute negatively, so the products are cut
        // at zero before they weight the colours in VF05 to VF07.
        for (u32 i = 0; i < 4; ++i) vf(19)[i] = max0(vf(19)[i]);
        for (u32 i = 0; i < 3; ++i) r.acc[i] = mul(vf(5)[i], vf(19)[X]);
        for (u32 i = 0; i < 3; ++i) r.acc[i] = madd(r.acc[i], vf(6)[i], vf(19)[Y]);
        for (u32 i = 0; i < 3; ++i) vf(20)[i] = madd(r.acc[i], vf(7)[i], vf(19)[Z]);
        vf(20)[W] = mul(vf(8)[W], vf(0)[W]);
        vf(26)[X] = vf(1)[X];
        vf(26)[Y] = vf(1)[Y];
        vf(26)[Z] = vf(1)[Z];
        // VF00.x is zero, so the constant in VF08 is added to the rgb lanes but not to w, where
        // VF08.w acts as a factor.
        vf(26)[W] = vf(0)[X];
        load(vf(18), d, v);
        for (u32 i = 0; i < 4; ++i) vf(18)[i] = itof0(vf(18)[i]);
        for (u32 i = 0; i < 4; ++i) r.acc[i] = mul(vf(18)[i], vf(20)[i]);
        for (u32 i = 0; i < 4; ++i) vf(20)[i] = madd(r.acc[i], vf(26)[i], vf(8)[i]);
        mac_status(r, vf(20), 0xF);
        for (u32 i = 0; i < 3; ++i) vf(20)[i] = mini(vf(20)[i], vf(9)[Z]);
        for (u32 i = 0; i < 4; ++i) vf(20)[i] = ftoi0(vf(20)[i]);
        // The next vertex's normal, one ahead.
        load(vf(18), d, v + 6);
        break;
      }
      case Path::k2:
      case Path::k1:
        for (u32 i = 0; i < 4; ++i) vf(20)[i] = mul(vf(1)[i], r.i);
        vf(20)[W] = mul(vf(20)[W], vf(8)[W]);
        for (u32 i = 0; i < 4; ++i) vf(20)[i] = ftoi0(vf(20)[i]);
        break;
      default:
        break;
    }
    store(d, s + 1, vf(20));
    // 20
    load(vf(14), d, v + 7);
  }

  void vertex_flat(u32 v, u32 s) {
    u32 p[4];
    copy4(p, vf(14));
    // Colour: q0 unchanged.
    load(vf(20), d, v);
    store(d, s + 1, vf(20));
    // 10, with its flags; 11; 13.
    transform(p);
    mac_status(r, vf(15), 0xF);
    // The flags must be kept now, because the next mac_status replaces r.mac.
    const u32 transform_mac = r.mac;
    divide();
    perspective();
    // VF22 = VF00 + VF00.w.
    for (u32 i = 0; i < 4; ++i) vf(22)[i] = add(vf(0)[i], vf(0)[W]);
    mac_status(r, vf(22), 0xF);
    // Behind the eye: 16.0 on the guard-band z.
    r.vi[2] = static_cast<u16>(transform_mac & 0x10u);
    vf(19)[X] = 0;
    vf(19)[Y] = 0;
    vf(19)[Z] = itof0(mfir(r.vi[2]));
    for (u32 i = 0; i < 3; ++i) r.acc[i] = sub(mul(vf(16)[i], vf(31)[i]), vf(22)[i]);
    for (u32 i = 0; i < 3; ++i) vf(17)[i] = add(r.acc[i], vf(19)[i]);
    mac_status(r, vf(17), 0xE);
    r.clip = clip(r.clip, vf(17), vf(0)[W]);
    // Depth 0; VF16.w is converted again.
    vf(16)[Z] = vf(0)[Z];
    for (u32 i = 0; i < 4; ++i) vf(16)[i] = ftoi4(vf(16)[i]);
    // The mask takes three judgements but leaves out bit 5 of each, the negative z test: 0x1F,
    // 0x1F << 6 and 0x1F << 12 together give 0x1F7DF.
    r.vi[1] = (r.clip & 0x1F7DFu) ? u16{0xFFFF} : u16{0};
    u32* xyz = at(d, s + 2);
    xyz[X] = vf(16)[X];
    xyz[Y] = vf(16)[Y];
    xyz[Z] = vf(16)[Z];
    xyz[W] = r.vi[1];
    texture_q1(v);
    stq_by_q(s, false);
    load(vf(14), d, v + 7);
  }

  // Reflection about a point.
  void vertex_point(u32 v, u32 s) {
    u32 p[4];
    copy4(p, vf(14));
    load(vf(18), d, v + 2);
    const u32 n[4] = {vf(18)[X], vf(18)[Y], vf(18)[Z], vf(18)[W]};
    // 1
    for (u32 i = 0; i < 3; ++i) vf(22)[i] = sub(vf(21)[i], p[i]);
    // Step 7 overwrites VF22.x before it computes z, so both inputs are saved first.
    const u32 lx = vf(22)[X], lz = vf(22)[Z];
    // 2
    load(vf(20), d, v);
    vf(20)[W] = itof0(vf(20)[W]);
    vf(20)[W] = mul(vf(20)[W], vf(8)[W]);
    vf(20)[W] = ftoi0(vf(20)[W]);
    store(d, s + 1, vf(20));
    // 3
    transform(p);
    divide();
    fog();
    perspective();
    // 4
    vf(22)[Y] = mul(vf(22)[Y], vf(31)[W]);
    // 5
    r.p = erleng(vf(22)[X], vf(22)[Y], vf(22)[Z]);
    // 6
    copy4(vf(27), vf(1));
    vf(23)[X] = add(vf(0)[X], vf(3)[W]);
    vf(23)[Z] = sub(vf(0)[Z], vf(2)[W]);
    vf(19)[X] = add(vf(0)[X], vf(2)[W]);
    vf(19)[Z] = add(vf(0)[Z], vf(3)[W]);
    // 7
    r.acc[X] = mul(lx, vf(23)[X]);
    r.acc[Z] = mul(lx, vf(23)[Z]);
    vf(22)[X] = madd(r.acc[X], lz, vf(19)[X]);
    vf(22)[Z] = madd(r.acc[Z], lz, vf(19)[Z]);
    // 8: where the fog is limited is one of the two points the keys differ in.
    if (!var.point_guard_unlimited_fog) fog_limit();
    for (u32 i = 0; i < 4; ++i) r.acc[i] = mul(vf(16)[i], vf(31)[i]);
    for (u32 i = 0; i < 4; ++i) vf(17)[i] = sub(r.acc[i], vf(27)[i]);
    r.clip = clip(r.clip, vf(17), vf(1)[W]);
    if (var.point_guard_unlimited_fog) fog_limit();
    const u16 kick_value = ftoi_and_kick(s);
    // 9
    r.acc[X] = mul(n[X], vf(23)[X]);
    r.acc[Z] = mul(n[X], vf(23)[Z]);
    // 10
    vf(26)[X] = r.p;
    for (u32 i = 0; i < 3; ++i) vf(25)[i] = mul(vf(22)[i], vf(26)[X]);
    const u32* vv = vf(25);
    // 11
    vf(26)[Y] = mul(n[Y], vv[Y]);
    vf(26)[Z] = mul(n[Z], vv[Z]);
    mac_status(r, vf(26), 0x6);
    // 12, 13
    if (kick_value == 0) {
      // Reflects the view vector as 2n(n.v) - v, then maps x and z to texture coordinates by
      // adding one and scaling with VF09.w. With n = v = (0, 0, 1), VF01 = 1 and VF09.w = 0.5, the
      // result before q is (0.5, 1).
      for (u32 i = 0; i < 3; ++i) vf(18)[i] = add(n[i], n[i]);
      r.acc[X] = mul(n[X], vv[X]);
      r.acc[X] = madd(r.acc[X], vf(1)[X], vf(26)[Y]);
      const u32 dd = madd(r.acc[X], vf(1)[X], vf(26)[Z]);
      for (u32 i = 0; i < 3; ++i) r.acc[i] = sub(vf(0)[i], vv[i]);
      for (u32 i = 0; i < 3; ++i) r.acc[i] = madd(r.acc[i], vf(18)[i], dd);
      vf(26)[X] = add(r.acc[X], vf(1)[X]);
      vf(26)[Z] = add(r.acc[Z], vf(1)[Z]);
      vf(26)[Y] = mul(vf(26)[Z], vf(1)[Y]);
      mac_status(r, vf(26), 0x4);
      vf(26)[W] = mul(r.q, vf(9)[W]);
      vf(24)[Z] = mul(vf(1)[Z], r.q);
    }
    // 14
    vf(24)[X] = mul(vf(26)[X], vf(26)[W]);
    vf(24)[Y] = mul(vf(26)[Y], vf(26)[W]);
    mac_status(r, vf(24), 0xC);
    store(d, s, vf(24));
    load(vf(14), d, v + 7);
  }

  // Cylindrical reflection (0x4 and 0x400; they differ in VI11 only).
  void vertex_cylinder(u32 v, u32 s) {
    u32 p[4];
    copy4(p, vf(14));
    load(vf(18), d, v + 2);
    const u32 n[4] = {vf(18)[X], vf(18)[Y], vf(18)[Z], vf(18)[W]};
    // 1
    for (u32 i = 0; i < 4; ++i) vf(22)[i] = sub(vf(21)[i], p[i]);
    // 2
    r.p = erleng(vf(22)[X], vf(22)[Y], vf(22)[Z]);
    // 3
    transform(p);
    divide();
    // 4
    for (u32 i = 0; i < 4; ++i) vf(20)[i] = mul(vf(1)[i], r.i);
    for (u32 i = 0; i < 4; ++i) vf(20)[i] = ftoi0(vf(20)[i]);
    store(d, s + 1, vf(20));
    // 5: whether q1 is read is one of the two points the keys differ in.
    if (var.reflect_reads_q1) texture_q1(v);
    // 6
    fog();
    perspective();
    fog_limit();
    guard_band(false);
    const u16 kick_value = ftoi_and_kick(s);
    // 7
    vf(22)[W] = r.p;
    for (u32 i = 0; i < 3; ++i) vf(22)[i] = mul(vf(22)[i], vf(22)[W]);
    const u32* vv = vf(22);
    // 8
    vf(26)[Y] = mul(n[Y], vv[Y]);
    vf(26)[Z] = mul(n[Z], vv[Z]);
    mac_status(r, vf(26), 0x6);
    // 9, 10
    if (kick_value == 0) {
      r.acc[X] = mul(n[X], vv[X]);
      r.acc[X] = madd(r.acc[X], vf(1)[X], vf(26)[Y]);
      const u32 dd = madd(r.acc[X], vf(1)[X], vf(26)[Z]);
      // R = d·(n + n) − VF01·v: the product goes through ACC, which keeps it.
      for (u32 i = 0; i < 3; ++i) r.acc[i] = mul(add(n[i], n[i]), dd);
      for (u32 i = 0; i < 3; ++i) vf(18)[i] = msub(r.acc[i], vf(1)[i], vv[i]);
      // VF18.x is reused for the angle, so the signs of the reflected vector are read from this
      // copy. VF18.y stays intact for the second coordinate.
      const u32 rr[4] = {vf(18)[X], vf(18)[Y], vf(18)[Z], vf(18)[W]};
      for (u32 i = 0; i < 4; ++i) vf(26)[i] = rr[i] & kMag;
      u32 t[4];
      for (u32 i = 0; i < 4; ++i) t[i] = sub(vf(26)[i], vf(26)[Z]);
      mac_status(r, t, 0xF);
      u32 u0;
      // The x sign is set when |x| < |z|. The arctangent then takes the smaller over the larger
      // and is subtracted from the quarter turn, so its argument stays at most 1. With VF09.w =
      // 0.5 and VF09.y = 1/pi, both forms agree on 0.25 at 45 degrees.
      if (r.mac & 0x80u) {
        const u32 ax = vf(26)[X], az = vf(26)[Z];
        vf(26)[X] = add(az, vf(0)[X]);
        vf(26)[Y] = add(ax, vf(0)[Y]);
        r.p = eatanxy(vf(26)[X], vf(26)[Y]);
        vf(18)[X] = r.p;
        u0 = msub(mul(vf(9)[W], vf(1)[X]), vf(9)[Y], vf(18)[X]);
        for (u32 i = 0; i < 4; ++i) t[i] = add(rr[i], vf(0)[X]);
      } else {
        r.p = eatanxz(vf(26)[X], vf(26)[Z]);
        vf(18)[X] = r.p;
        u0 = mul(vf(9)[Y], vf(18)[X]);
        for (u32 i = 0; i < 4; ++i) t[i] = sub(rr[i], vf(0)[i]);
      }
      mac_status(r, t, 0xF);
      // Unfolds the quadrant from the signs of x and z. With the same constants, a vector with x =
      // z = -1 goes from 0.25 to 0.75 and then to -0.75.
      const u32 u1 = (r.mac & 0x80u) ? sub(vf(1)[X], u0) : u0;
      const u32 u2 = (r.mac & 0x20u) ? sub(vf(0)[X], u1) : u1;
      vf(18)[X] = u2;
      r.acc[X] = mul(vf(18)[X], vf(9)[W]);
      r.acc[Y] = mul(vf(18)[Y], vf(9)[W]);
      mac_status(r, r.acc, 0xC);
      // Saved because the flags of VF24 replace r.mac before the sign is needed.
      const u32 wrap_mac = r.mac;
      vf(24)[X] = madd(r.acc[X], vf(1)[X], vf(9)[W]);
      vf(24)[Y] = madd(r.acc[Y], vf(1)[Y], vf(9)[W]);
      mac_status(r, vf(24), 0xC);
      vf(24)[Y] = sub(vf(0)[Y], vf(24)[Y]);
      mac_status(r, vf(24), 0x4);
      r.vi[2] = 0x80;
      // A negative angle, or a non-zero VI11, adds one to s. With VI11 = 0, -0.75 gives 0.125 and
      // then 1.125, while +0.75 stays at 0.875. This joins the two halves at the half turn and
      // puts the break at angle zero.
      r.vi[1] = static_cast<u16>((wrap_mac & r.vi[2]) | r.vi[11]);
      if (r.vi[1] != 0) {
        vf(24)[X] = add(vf(24)[X], vf(0)[W]);
        mac_status(r, vf(24), 0x8);
      }
    }
    // 11
    vf(24)[Z] = vf(1)[Z];
    stq_by_q(s, true);
    load(vf(14), d, v + 7);
  }

  void vertex(Path path, u32 v, u32 s) {
    switch (path) {
      case Path::k8: vertex_point(v, s); break;
      case Path::k4: vertex_cylinder(v, s); break;
      case Path::k100: vertex_flat(v, s); break;
      default: vertex_plain(path, v, s); break;
    }
  }

  // The vertex loop at VI05 / VI06: the body runs before VI08 is tested.
  void vertex_loop(Path path) {
    // VI08 must be non-zero on entry: the count drops before the test, so zero would wrap to
    // 0xFFFF and run 65,536 vertices.
    do {
      r.vi[3] = r.vi[6];
      vertex(path, r.vi[5], r.vi[6]);
      r.vi[5] = add16(r.vi[5], 4);
      r.vi[6] = add16(r.vi[6], 3);
      r.vi[8] = static_cast<u16>(r.vi[8] - 1);
    } while (r.vi[8] != 0);
    // Leaves VI03 on the last vertex written, while VI06 points at the next free quadword.
    r.vi[3] = static_cast<u16>(r.vi[6] - 3);
  }

  // Header at VI05, copies to VI06; returns the vertex count.
  u16 header() {
    const u32 h = r.vi[5];
    const u32 o = r.vi[6];
    r.vi[10] = low16(d, h, X);
    // The three judgements of VF31 here fill all 18 tested bits, so no vertex of the previous
    // packet influences this one. The first vertex is still tested with two of them and the second
    // with one.
    r.clip = clip(r.clip, vf(31), vf(0)[W]);
    load(vf(20), d, h + 1);
    load(vf(25), d, h + 2);
    r.clip = clip(r.clip, vf(31), vf(0)[W]);
    load(vf(26), d, h + 3);
    load(vf(19), d, h + 4);
    store(d, o + 0, vf(20));
    store(d, o + 1, vf(25));
    r.clip = clip(r.clip, vf(31), vf(0)[W]);
    store(d, o + 2, vf(26));
    store(d, o + 3, vf(19));
    load(vf(24), d, h + 5);
    r.vi[9] = low16(d, h + 5, X);
    store(d, o + 4, vf(24));
    load(vf(14), d, h + 9);
    load(vf(18), d, h + 8);
    r.vi[8] = static_cast<u16>(r.vi[9] & r.vi[12]);
    // VI05 moves on to the first record, but VI06 stays on the output header until header_path()
    // adds 5. An empty packet therefore leaves VI06 where it was.
    r.vi[5] = add16(h, 6);
    return r.vi[8];
  }

  // The mode choice: VI11 first, then the path word's 0x40 and 0x100.
  Path mode_choice() {
    // Any non-zero VI11 selects k20. header_path() puts the 0x20 bit there; the direct entry takes
    // what the caller left.
    if (r.vi[11] != 0) return Path::k20;
    if (r.vi[10] & 0x40u) {
      r.vi[11] = 0x40;
      return Path::kLit;
    }
    if (r.vi[10] & 0x100u) {
      r.vi[11] = 0x100;
      return Path::k100;
    }
    r.vi[11] = 0;
    return Path::kLit;
  }

  // The path of a header's word, in the order of the path table.
  Path header_path() {
    const u16 h = r.vi[10];
    Path p;
    // The first match wins, so a word of 0xA takes the 0x8 path and its 0x2 bit is ignored.
    if (h & 0x8u) {
      r.vi[11] = 0x8;
      p = Path::k8;
    } else if (h & 0x2u) {
      r.vi[11] = 0x2;
      p = Path::k2;
    } else if (h & 0x1u) {
      r.vi[11] = 0x1;
      p = Path::k1;
    } else if (h & 0x10u) {
      r.vi[11] = 0x10;
      p = Path::k10;
    } else if (h & 0x404u) {
      // Inverts the bit: 0x400 gives 0, and 0x4 alone gives 0x400. vertex_cylinder ors this into
      // its test, so with 0x4 each drawn vertex gets the extra one on s.
      r.vi[11] = static_cast<u16>((h & 0x400u) ^ 0x400u);
      p = Path::k4;
    } else {
      r.vi[11] = static_cast<u16>(h & 0x20u);
      // The output header is skipped before the mode choice, so a caller entering there must
      // supply a VI06 that is already past it.
      r.vi[6] = add16(r.vi[6], 5);
      return mode_choice();
    }
    r.vi[6] = add16(r.vi[6], 5);
    return p;
  }

  // From the loop of the current packet to the end of the run.
  void walk(Path path) {
    for (;;) {
      vertex_loop(path);
      // VI09 is unmasked, so bit 15 survives beside the count. It is tested after the packet's
      // vertices, which means that the marked packet is still drawn.
      if (r.vi[9] & 0x8000u) {
        r.tpc = tpc_of(path);
        return;
      }
      if (header() == 0) {
        r.tpc = 0x5A0;
        return;
      }
      path = header_path();
    }
  }
};

}  // namespace

void main_routine(VuRegs* vu1, u8* data) {
  Run run{*vu1, data, kWhole};
  VuRegs& r = *vu1;
  // 1
  kick(r.vi[7]);
  // 2
  const u16 top = xtop();
  r.vi[5] = top;
  r.vi[7] = add16(top, 0x106);
  r.vi[6] = r.vi[7];
  // 3-9
  if (run.header() == 0) {
    r.tpc = 0x5A0;
    return;
  }
  run.walk(run.header_path());
}

// Joins the walk after a header has been read. VI05, VI06, VI08 to VI12, VF14 and, for the lit
// path, VF18 must already be set as header() and header_path() would leave them, with VI08 not
// zero.
void main_at_mode_choice(VuRegs* vu1, u8* data) {
  Run run{*vu1, data, kModeChoice};
  run.walk(run.mode_choice());
}

}  // namespace vu1oracle
