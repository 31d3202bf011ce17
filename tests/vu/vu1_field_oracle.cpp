/*
 * Recomputes three vector-unit batch programs one operation at a time, so that registers, flags
 * and data memory end as a reference for word-for-word comparison. The routines work in place on
 * the caller's VuRegs and data memory, and values left in registers by one step or vertex are read
 * by later ones, so statement order is part of the result. The blended batch walks packets of
 * vertices and emits each vertex one loop turn late. The two sprite entries share one body, which
 * moves eight particles along their paths and writes four sprites for each; a flag selects where
 * its parameters come from.
 */
#include "tests/vu/vu1_field_oracle.h"

#include "vu/native/vu1_kit.h"

namespace vu1oracle {
namespace {

using namespace vu1k;

constexpr u32 kOneF = 0x3F800000u;
constexpr u32 kMinusOneF = 0xBF800000u;
constexpr u32 X = 0, Y = 1, Z = 2, W = 3;

// Every access through here wraps the quadword address to 16 bits, so sums such as k + 7 may run
// past 0xFFFF.
u32* at(u8* d, u32 q) { return qw(d, q & 0xFFFFu, 0); }
void load(u32* reg, u8* d, u32 q) { copy4(reg, at(d, q)); }
void store(u8* d, u32 q, const u32* reg) { copy4(at(d, q), reg); }
u16 low16(u8* d, u32 q, u32 field) { return static_cast<u16>(at(d, q)[field]); }
u16 add16(u32 a, u32 b) { return static_cast<u16>(a + b); }

// The screen quadword with its w word: fog bits, VI13 on a failed test.
u32 lattice_w(const VuRegs& r) {
  // The converted fog keeps its low 16 bits. The 0x3FFFF mask covers the last three clip
  // judgements of six bits each, so one outside vertex marks each triangle that uses it. With VI13
  // = 0x8000, fog 0x0FF0 becomes 0x8FF0.
  u32 w = r.vf[18][W] & 0xFFFFu;
  if (r.clip & 0x3FFFFu) w |= r.vi[13];
  return w & 0xFFFFu;
}
void store_screen(VuRegs& r, u8* d, u32 q) {
  u32* o = at(d, q);
  o[X] = r.vf[18][X];
  o[Y] = r.vf[18][Y];
  o[Z] = r.vf[18][Z];
  o[W] = lattice_w(r);
}

}  // namespace

// Each turn first stores the vertex finished by the turn before, then computes the next one. The
// output pointer k therefore stands on the pending vertex's slot: it starts at top + 259, three
// quadwords below the packet at top + 262, and the very first store puts entry register values
// there.
void lattice(VuRegs* vu1, u8* data) {
  VuRegs& r = *vu1;
  u32(&vf)[32][4] = r.vf;
  u8* d = data;
  // Start 1-4.
  kick(r.vi[7]);
  const u16 top = xtop();
  u16 j = top;
  u16 k = add16(top, 259);
  // The clip history is cleared once per run, not per batch, so judgements carry over from one
  // batch to the next.
  r.clip = 0;
  const u32 c = add(0, vf[6][W]);
  for (;;) {
    // Batch 1.
    vf[22][X] = mul(vf[1][X], r.i);
    vf[22][Y] = mul(vf[1][Y], r.i);
    vf[22][Z] = mul(vf[1][Z], r.i);
    vf[22][W] = mul(vf[8][W], r.i);
    for (u32 i = 0; i < 4; ++i) vf[22][i] = ftoi0(vf[22][i]);
    // 2
    r.vi[10] = low16(d, j, X);
    load(vf[20], d, j + 1);
    load(vf[25], d, j + 2);
    load(vf[26], d, j + 3);
    load(vf[19], d, j + 4);
    load(vf[23], d, j + 5);
    r.vi[9] = low16(d, j + 5, X);
    // This is the first vertex's position. Records are four quadwords from j + 6 with the position
    // at offset 3, hence j + 9 here and j + 7 for the following one inside the loop.
    load(vf[14], d, j + 9);
    // 3
    store(d, k + 3, vf[20]);
    store(d, k + 4, vf[25]);
    store(d, k + 5, vf[26]);
    store(d, k + 6, vf[19]);
    store(d, k + 7, vf[23]);
    // 4
    r.vi[8] = static_cast<u16>(r.vi[12] & r.vi[9]);
    j = add16(j, 6);
    // 5
    if (r.vi[8] == 0) break;
    bool first = true;
    do {
      const u32 v[4] = {vf[14][X], vf[14][Y], vf[14][Z], vf[14][W]};
      // 1
      store(d, k + 1, vf[22]);
      // 2
      for (u32 i = 0; i < 4; ++i) vf[15][i] = sub(v[i], kOneF);
      for (u32 i = 0; i < 4; ++i) vf[16][i] = add(v[i], kOneF);
      const u32* b = vf[15];
      const u32* a = vf[16];
      // 3
      store(d, k + 0, vf[24]);
      // 4
      r.clip = clip(r.clip, vf[17], vf[1][W]);
      // 5
      store_screen(r, d, k + 2);
      // 6
      vf[16][Z] = sub(0, a[Z]);
      const u32 n = vf[16][Z];
      // 7
      vf[17][X] = sub(0, mul(a[Y], a[X]));
      vf[17][Y] = mul(b[X], a[Y]);
      vf[18][X] = sub(0, mul(b[Y], b[X]));
      vf[18][Y] = mul(a[X], b[Y]);
      vf[19][X] = mul(n, vf[17][X]);
      vf[19][Y] = mul(n, vf[17][Y]);
      vf[17][X] = mul(vf[17][X], b[Z]);
      vf[17][Y] = mul(vf[17][Y], b[Z]);
      vf[20][X] = mul(n, vf[18][X]);
      vf[20][Y] = mul(n, vf[18][Y]);
      vf[18][X] = mul(vf[18][X], b[Z]);
      vf[18][Y] = mul(vf[18][Y], b[Z]);
      // 8
      for (u32 i = 0; i < 4; ++i) r.acc[i] = mul(vf[5][i], vf[17][X]);
      for (u32 i = 0; i < 4; ++i) r.acc[i] = madd(r.acc[i], vf[6][i], vf[17][Y]);
      for (u32 i = 0; i < 4; ++i) r.acc[i] = madd(r.acc[i], vf[7][i], vf[18][X]);
      for (u32 i = 0; i < 4; ++i) r.acc[i] = madd(r.acc[i], vf[8][i], vf[18][Y]);
      for (u32 i = 0; i < 4; ++i) r.acc[i] = madd(r.acc[i], vf[28][i], vf[19][X]);
      for (u32 i = 0; i < 4; ++i) r.acc[i] = madd(r.acc[i], vf[29][i], vf[19][Y]);
      for (u32 i = 0; i < 4; ++i) r.acc[i] = madd(r.acc[i], vf[30][i], vf[20][X]);
      for (u32 i = 0; i < 3; ++i) vf[14][i] = madd(r.acc[i], vf[21][i], vf[20][Y]);
      const u32 p[3] = {vf[14][X], vf[14][Y], vf[14][Z]};
      // 9
      for (u32 i = 0; i < 4; ++i) r.acc[i] = mul(vf[10][i], p[X]);
      for (u32 i = 0; i < 4; ++i) r.acc[i] = madd(r.acc[i], vf[11][i], p[Y]);
      for (u32 i = 0; i < 4; ++i) r.acc[i] = madd(r.acc[i], vf[12][i], p[Z]);
      for (u32 i = 0; i < 4; ++i) vf[15][i] = add(r.acc[i], vf[13][i]);
      // 10
      load(vf[24], d, j + 1);
      load(vf[14], d, j + 7);
      // 11
      r.q = div(vf[0][W], vf[15][W], r.status);
      // 12
      const u32 fog = add(mul(vf[15][W], vf[5][W]), c);
      const u32 m = mini(fog, vf[9][Z]);
      vf[16][W] = max0(m);
      for (u32 i = 0; i < 3; ++i) vf[16][i] = mul(vf[15][i], r.q);
      // 13
      vf[24][Z] = vf[1][Z];
      for (u32 i = 0; i < 3; ++i) vf[24][i] = mul(vf[24][i], r.q);
      // 14
      r.acc[X] = kMinusOneF;
      r.acc[Y] = kMinusOneF;
      r.acc[Z] = kMinusOneF;
      r.acc[W] = c;
      // Forms scale * screen - 1, which the next turn, or the final step, judges against VF01.w.
      for (u32 i = 0; i < 3; ++i) vf[17][i] = madd(r.acc[i], vf[31][i], vf[16][i]);
      // 15
      for (u32 i = 0; i < 4; ++i) vf[18][i] = ftoi4(vf[16][i]);
      // 16
      k = add16(k, first ? 8 : 3);
      first = false;
      j = add16(j, 4);
      r.vi[8] = static_cast<u16>(r.vi[8] - 1);
    } while (r.vi[8] != 0);
    if (r.vi[9] & 0x8000u) break;
  }
  // Final step.
  r.clip = clip(r.clip, vf[17], vf[1][W]);
  store(d, k + 0, vf[24]);
  store(d, k + 1, vf[22]);
  store_screen(r, d, k + 2);
  r.vi[1] = static_cast<u16>(lattice_w(r));
  r.vi[2] = static_cast<u16>(vf[18][W] & 0xFFFFu);
  r.vi[4] = 8;
  r.vi[5] = j;
  r.vi[6] = k;
  r.vi[7] = add16(top, 262);
  r.vi[8] = 0;
  r.tpc = 0x34A0;
}

namespace {

// Reads eight particle records of four quadwords from top and builds one packet at top + 64: six
// leading quadwords, then 8 * 4 sprites of nine, ending at top + 358. Without the fixed flag, the
// parameters must already be in the registers and VI14 must point at the block.
void field_run(VuRegs& r, u8* d, bool fixed) {
  u32(&vf)[32][4] = r.vf;
  u16 b = r.vi[14];
  if (fixed) {
    load(vf[28], d, 0);
    load(vf[2], d, 1);
    load(vf[3], d, 2);
    load(vf[4], d, 3);
    load(vf[13], d, 4);
    load(vf[15], d, 5);
    load(vf[14], d, 6);
    load(vf[19], d, 7);
    vf[10][Z] = 0;
    vf[10][W] = 0;
    vf[11][Z] = 0;
    vf[11][W] = 0;
    // Gives -16, whose low half is 0xFFF0. Later steps write just xyz of VF23 and VF24, so this w
    // reaches the first two corners of each sprite with bit 15 set.
    vf[23][W] = ftoi4(kMinusOneF);
    vf[24][W] = ftoi4(kMinusOneF);
    vf[31][Z] = add(0, at(d, 5)[Y]);
    b = 9;
    r.vi[7] = low16(d, 8, X);
    r.vi[6] = low16(d, 8, Y);
    vf[30][Z] = at(d, 8)[Z];
    vf[30][W] = at(d, 8)[W];
  }
  // Start 1-4.
  const u16 top = xtop();
  store(d, top + 64, vf[14]);
  store(d, top + 65, vf[28]);
  store(d, top + 66, vf[2]);
  store(d, top + 67, vf[3]);
  store(d, top + 68, vf[4]);
  store(d, top + 69, vf[19]);
  u32 g[4];
  for (u32 i = 0; i < 4; ++i) g[i] = mul(vf[1][i], vf[30][W]);
  u16 s = add16(top, 70);
  u16 rec = top;
  u16 adc = 0, a16 = 0, sz = 0;
  for (u32 particle = 0; particle < 8; ++particle) {
    // 1
    vf[20][X] = at(d, rec)[X];
    vf[20][Y] = at(d, rec)[Y];
    vf[20][Z] = at(d, rec)[Z];
    for (u32 i = 0; i < 4; ++i) vf[29][i] = 0;
    vf[20][W] = itof0(vf[13][W]);
    // 2
    for (u32 i = 0; i < 4; ++i) vf[21][i] = itof4(at(d, rec + 1)[i]);
    // 3
    vf[10][X] = kOneF;
    vf[10][Y] = kOneF;
    vf[11][X] = kMinusOneF;
    vf[11][Y] = kOneF;
    if (fixed) {
      vf[10][Z] = 0;
      vf[10][W] = 0;
      vf[11][Z] = 0;
      vf[11][W] = 0;
    }
    // 4
    vf[12][X] = itof0(at(d, rec + 2)[X]);
    vf[12][Y] = itof0(at(d, rec + 2)[Y]);
    load(vf[17], d, rec + 3);
    // 5
    for (u32 i = 0; i < 3; ++i) vf[20][i] = itof0(vf[20][i]);
    // 6
    vf[16][X] = sub(vf[15][X], vf[20][X]);
    vf[16][Z] = sub(vf[15][Z], vf[20][Z]);
    // 7
    u16 t = static_cast<u16>((low16(d, rec + 2, Z) + r.vi[7]) & r.vi[6]);
    u16 dl = low16(d, rec + 2, W);
    // 8
    for (u32 turn = 0; turn < 5 && static_cast<i16>(static_cast<u16>(t - dl)) > 0; ++turn) {
      vf[22][X] = itof0(mfir(dl));
      const u32 f = vf[22][X];
      for (u32 i = 0; i < 4; ++i) vf[27][i] = add(vf[21][i], 0);
      for (u32 i = 0; i < 4; ++i) vf[20][i] = add(vf[29][i], vf[20][i]);
      load(vf[5], d, b + 12 + 2 * turn);
      load(vf[6], d, b + 13 + 2 * turn);
      for (u32 i = 0; i < 4; ++i) r.acc[i] = add(vf[6][i], 0);
      for (u32 i = 0; i < 4; ++i) vf[21][i] = madd(r.acc[i], vf[21][i], vf[5][i]);
      const u32 old_x = vf[17][X];
      const u32 rot[4] = {vf[17][Y], vf[17][Z], vf[17][W], vf[17][X]};
      copy4(vf[17], rot);
      for (u32 i = 0; i < 4; ++i) vf[29][i] = mul(f, vf[27][i]);
      t = static_cast<u16>(t - dl);
      dl = static_cast<u16>(old_x);
    }
    // 9
    vf[16][X] = mul(vf[16][X], vf[30][Z]);
    vf[16][Z] = mul(vf[16][Z], vf[30][Z]);
    // The signs must be taken here, because truncation in step 13 loses them for values between -1
    // and 0.
    mac_status(r, vf[16], 0xA);
    const bool sx = r.mac & 0x80u;
    sz = static_cast<u16>(r.mac & 0x20u);
    // 10
    vf[22][X] = mfir(t);
    const u32 rt = itof0(vf[22][X]);
    // 11
    for (u32 i = 0; i < 4; ++i) r.acc[i] = add(vf[29][i], vf[20][i]);
    // 12
    if (sx) r.acc[X] = sub(r.acc[X], g[X]);
    // 13
    vf[16][X] = itof0(ftoi0(vf[16][X]));
    vf[16][Z] = itof0(ftoi0(vf[16][Z]));
    // 14
    if (sz) r.acc[Z] = sub(r.acc[Z], g[Z]);
    // 15
    const u32 lanes = fixed ? 4 : 2;
    // The fixed form also scales the zeroed z and w; the other keeps the z of VF10 and VF11 found
    // in the registers.
    for (u32 i = 0; i < lanes; ++i) vf[10][i] = mul(vf[10][i], vf[12][i]);
    for (u32 i = 0; i < lanes; ++i) vf[11][i] = mul(vf[11][i], vf[12][i]);
    // 16
    vf[18][X] = at(d, b + 8)[X];
    vf[18][Z] = at(d, b + 8)[Z];
    // 17
    r.acc[X] = madd(r.acc[X], vf[16][X], vf[30][W]);
    r.acc[Z] = madd(r.acc[Z], vf[16][Z], vf[30][W]);
    // 18
    for (u32 i = 0; i < 4; ++i) load(vf[5 + i], d, b + i);
    // 19
    u32 pp[4];
    for (u32 i = 0; i < 4; ++i) pp[i] = madd(r.acc[i], rt, vf[21][i]);
    // 20
    vf[18][X] = add(vf[18][X], pp[X]);
    vf[18][Z] = add(vf[18][Z], pp[Z]);
    for (u32 i = 0; i < 4; ++i) vf[20][i] = add(pp[i], 0);
    // 21
    for (u32 sp = 0; sp < 4; ++sp) {
      // 1
      for (u32 i = 0; i < 4; ++i) r.acc[i] = mul(vf[5][i], vf[18][X]);
      for (u32 i = 0; i < 4; ++i) r.acc[i] = madd(r.acc[i], vf[6][i], pp[Y]);
      for (u32 i = 0; i < 4; ++i) r.acc[i] = madd(r.acc[i], vf[7][i], vf[18][Z]);
      for (u32 i = 0; i < 4; ++i) vf[27][i] = add(r.acc[i], vf[8][i]);
      const u32 tt[4] = {vf[27][X], vf[27][Y], vf[27][Z], vf[27][W]};
      // 2
      load(vf[16], d, b + 5);
      load(vf[12], d, b + 6);
      load(vf[21], d, b + 7);
      // 3
      vf[29][W] = ftoi0(msub(pp[W], tt[W], vf[15][W]));
      // 4
      r.q = div(vf[0][W], tt[W], r.status);
      // 5
      for (u32 i = 0; i < 3; ++i) {
        // Corner offsets are applied before the division, so sprites shrink with distance. VF23 to
        // VF26 become the corners (-,-), (+,-), (-,+) and (+,+).
        vf[23][i] = sub(tt[i], vf[10][i]);
        vf[26][i] = add(tt[i], vf[10][i]);
        vf[24][i] = sub(tt[i], vf[11][i]);
        vf[25][i] = add(tt[i], vf[11][i]);
      }
      for (u32 n = 23; n <= 26; ++n)
        for (u32 i = 0; i < 3; ++i) vf[n][i] = mul(vf[n][i], r.q);
      // 6
      for (u32 i = 0; i < 3; ++i) r.acc[i] = sub(vf[0][i], vf[1][i]);
      r.acc[W] = pp[W];
      // 7
      load(vf[17], d, b + 4);
      // 8
      for (u32 i = 0; i < 3; ++i) vf[22][i] = madd(r.acc[i], vf[23][i], vf[31][i]);
      for (u32 i = 0; i < 3; ++i) vf[27][i] = madd(r.acc[i], vf[26][i], vf[31][i]);
      // 9
      for (u32 n = 23; n <= 26; ++n)
        for (u32 i = 0; i < 3; ++i) vf[n][i] = ftoi4(vf[n][i]);
      // 10
      r.clip = clip(r.clip, vf[22], vf[0][W]);
      r.clip = clip(r.clip, vf[27], vf[0][W]);
      // 11
      adc = (r.clip & 0xFFFu) ? u16{0xFFFF} : u16{0};
      // 12
      a16 = static_cast<u16>(vf[29][W]);
      // A negative 16-bit fog value becomes zero.
      if (a16 & 0x8000u) a16 = 0;
      // 13
      u32* o = at(d, s);
      o[X] = vf[13][X];
      o[Y] = vf[13][Y];
      o[Z] = vf[13][Z];
      o[W] = a16;
      store(d, s + 1, vf[17]);
      store(d, s + 2, vf[23]);
      store(d, s + 3, vf[16]);
      store(d, s + 4, vf[24]);
      store(d, s + 5, vf[12]);
      store(d, s + 6, vf[25]);
      // The full-quadword store has just written VF25.w, so the flag must follow it.
      at(d, s + 6)[W] = adc;
      store(d, s + 7, vf[21]);
      store(d, s + 8, vf[26]);
      at(d, s + 8)[W] = adc;
      s = add16(s, 9);
      // 14
      vf[18][X] = add(pp[X], at(d, b + 9 + sp)[X]);
      vf[18][Z] = add(pp[Z], at(d, b + 9 + sp)[Z]);
      mac_status(r, vf[18], 0xA);
    }
    rec = add16(rec, 4);
  }
  // End.
  kick(add16(top, 64));
  r.vi[1] = adc;
  r.vi[2] = add16(top, 32);
  r.vi[3] = add16(top, 64);
  r.vi[4] = add16(top, 358);
  r.vi[5] = 0xFFFF;
  r.vi[8] = a16;
  r.vi[9] = sz;
  r.vi[10] = 0xFFFF;
  // Both forms leave b + 13 here: with the block at 9 that is 22, or 0x16.
  r.vi[11] = fixed ? u16{0x16} : add16(b, 13);
  if (fixed) r.vi[14] = 9;
  r.tpc = 0x3B98;
}

}  // namespace

void field(VuRegs* vu1, u8* data) { field_run(*vu1, data, false); }
void field_fixed(VuRegs* vu1, u8* data) { field_run(*vu1, data, true); }

}  // namespace vu1oracle
