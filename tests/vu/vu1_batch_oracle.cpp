/*
 * Runs vertex batch programs as plain scalar code, one field at a time, on a register record and a
 * data memory that it changes in place. A batch is five header quadwords at offsets 1 to 5, then
 * its vertices; the low half of the header's last x field, masked by VI12, is the vertex count,
 * and its bit 15 ends the list, as does a count of 0. All but b_two_matrix spread a vertex over
 * several passes, so vf registers carry unfinished vertices from pass to pass and from batch to
 * batch, and code after the loop writes the last ones. Statement order therefore matters: many
 * registers are read for the old vertex just before they take the new one. The values left in
 * registers and TPC are part of the result, even where no later step reads them.
 */
#include "tests/vu/vu1_batch_oracle.h"

#include "vu/native/vu1_kit.h"

namespace vu1oracle {
namespace {

using namespace vu1k;

// Quadword q of data memory (16-bit VU address, wrapped).
u32* at(u8* d, u32 q) { return qw(d, q & 0xFFFFu, 0); }
// q is 32 bits wide so that callers can pass sums such as i1 + j; the wrap happens in at, so
// 0xFFFF + 1 means quadword 0.
void load(u32* reg, u8* d, u32 q) { copy4(reg, at(d, q)); }
void store(u8* d, u32 q, const u32* reg) { copy4(at(d, q), reg); }
// Drops the upper half of the field, which in tag and index words may hold unrelated bits.
u16 low16(u8* d, u32 q, u32 field) { return static_cast<u16>(at(d, q)[field]); }

// dst := a × b (all four fields, b one field).
void mul_bc(u32* dst, const u32* a, u32 b) {
  for (u32 i = 0; i < 4; ++i) dst[i] = mul(a[i], b);
}
// acc := acc + a × b (b one field).
void madd_bc(u32* acc, const u32* a, u32 b) {
  // Each call adds one more row to acc. Rounding makes the order of the calls part of the result,
  // so rows must not be swapped or grouped.
  for (u32 i = 0; i < 4; ++i) acc[i] = madd(acc[i], a[i], b);
}
void ftoi0_all(u32* dst, const u32* src) {
  for (u32 i = 0; i < 4; ++i) dst[i] = ftoi0(src[i]);
}
// Fixed point with four fraction bits: 1.5 becomes 24. dst may be src, since each field depends on
// itself alone.
void ftoi4_all(u32* dst, const u32* src) {
  for (u32 i = 0; i < 4; ++i) dst[i] = ftoi4(src[i]);
}

constexpr u32 kOneF = 0x3F800000u;

}  // namespace

// Blends each position through two four-row matrices and writes records of three quadwords. A
// vertex takes five quadwords: matrix indices in z and w of the first, one position for each
// matrix in the fourth and fifth. The result of a pass stays in vf16 and is stored by the next
// pass, or after the loop for the last vertex.
void two_matrix(VuRegs* vu1, u8* data) {
  VuRegs& r = *vu1;
  u32(&vf)[32][4] = r.vf;
  // 1.
  kick(r.vi[7]);
  // 2.
  const u16 top = xtop();
  u16 f = top;
  // Points at the slot of the pending vertex, three quadwords below the first header copy. With
  // top 0 the leftover vf16 goes to 225-227, the header to 228-232 and the first vertex to 233.
  u16 o = static_cast<u16>(top + 225);
  u16 tag = 0;
  u16 v = 0;
  // Start from the entry values, so a list whose first batch is empty leaves VI10 and VI11 as they
  // were.
  u16 i1 = r.vi[10];
  u16 i2 = r.vi[11];
  for (;;) {
    // 3.1
    r.clip = clip(r.clip, vf[31], vf[0][3]);
    // 3.2
    load(vf[24], data, f + 1);
    for (u32 k = 0; k < 4; ++k) vf[20][k] = mul(vf[1][k], r.i);
    load(vf[25], data, f + 2);
    load(vf[26], data, f + 3);
    load(vf[27], data, f + 4);
    // 3.3
    r.clip = clip(r.clip, vf[31], vf[0][3]);
    // 3.4
    store(data, o + 3, vf[24]);
    ftoi0_all(vf[20], vf[20]);
    store(data, o + 4, vf[25]);
    store(data, o + 5, vf[26]);
    store(data, o + 6, vf[27]);
    // 3.5
    r.clip = clip(r.clip, vf[31], vf[0][3]);
    // 3.6
    tag = low16(data, f + 5, 0);
    load(vf[24], data, f + 5);
    store(data, o + 7, at(data, f + 5));
    // 3.7
    const u16 n = static_cast<u16>(tag & r.vi[12]);
    // An empty batch still has its header copied; v is set past it for VI5, and the pending vertex
    // is written after the loop.
    if (n == 0) {
      v = static_cast<u16>(f + 6);
      break;
    }
    // 3.8
    v = static_cast<u16>(f + 6);
    // The first pass of a batch moves over the pending record and the five header quadwords, 3 +
    // 5; later passes move over one record.
    u16 step = 8;
    for (u32 k = 0; k < n; ++k) {
      // i
      ftoi4_all(vf[16], vf[16]);
      // ii
      i1 = static_cast<u16>(low16(data, v, 2) - 1);
      // The field holds the block address plus one: 0x0041 selects block 0x40, and 0 selects
      // 0xFFFF, whose next rows wrap to quadwords 0, 1 and 2.
      i2 = static_cast<u16>(low16(data, v, 3) - 1);
      // iii
      load(vf[14], data, v + 3);
      load(vf[15], data, v + 4);
      for (u32 j = 0; j < 4; ++j) load(vf[10 + j], data, i1 + j);
      for (u32 j = 0; j < 4; ++j) load(vf[24 + j], data, i2 + j);
      // iv
      store(data, o + 2, vf[16]);
      // These stores write the previous vertex, whose vf16 was converted at the top of the pass,
      // and must come before vf16 takes the new sum.
      store(data, o, vf[0]);
      store(data, o + 1, vf[20]);
      // v
      mul_bc(r.acc, vf[10], vf[14][0]);
      madd_bc(r.acc, vf[11], vf[14][1]);
      madd_bc(r.acc, vf[12], vf[14][2]);
      madd_bc(r.acc, vf[13], vf[14][3]);
      madd_bc(r.acc, vf[24], vf[15][0]);
      madd_bc(r.acc, vf[25], vf[15][1]);
      madd_bc(r.acc, vf[26], vf[15][2]);
      // The eighth product goes to vf16 and not to acc, so acc is left holding the sum of the
      // first seven.
      for (u32 j = 0; j < 4; ++j) vf[16][j] = madd(r.acc[j], vf[27][j], vf[15][3]);
      // vi
      o = static_cast<u16>(o + step);
      step = 3;
      v = static_cast<u16>(v + 5);
    }
    // 3.9
    if (tag & 0x8000u) break;
    // The next header follows the last vertex directly: with n = 2, v is f + 6 + 10.
    f = v;
  }
  // 5.
  ftoi4_all(vf[16], vf[16]);
  store(data, o, vf[0]);
  store(data, o + 1, vf[20]);
  store(data, o + 2, vf[16]);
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

// Transforms positions by vf10-vf13, divides by w and flags clipped vertices. A vertex takes four
// quadwords, of which the last, the position, is read. Pass k projects vertex k, pass k + 1
// converts it and prepares its clip test, and pass k + 2 tests and stores it, so two vertices are
// unfinished when the loop ends.
void perspective(VuRegs* vu1, u8* data) {
  VuRegs& r = *vu1;
  u32(&vf)[32][4] = r.vf;
  // 1.
  kick(r.vi[7]);
  const u16 top = xtop();
  u16 u = top;
  // Two record slots lie before the first header copy at top + 262; the first two passes fill them
  // with values left in the registers on entry.
  u16 o = static_cast<u16>(top + 256);
  r.clip = 0;
  // The advance for the coming pass, set one pass early. For top 0 and a batch of three, the
  // passes write at 256, 259 and 267, and the code after the loop writes 270 and 273.
  u16 pending = 3;
  // Taken from the entry registers, so a list that starts with an empty batch returns VI4 and VI11
  // unchanged.
  u16 last_advance = r.vi[4];
  u16 last_adc = r.vi[11];
  u16 tag = 0;
  u16 v = 0;
  for (;;) {
    // 2.1
    load(vf[14], data, u + 1);
    vf[20][3] = mul(r.i, vf[1][3]);
    // 2.2
    load(vf[27], data, u + 2);
    load(vf[23], data, u + 3);
    load(vf[19], data, u + 4);
    store(data, o + 6, vf[14]);
    // 2.3
    ftoi0_all(vf[20], vf[20]);
    // 2.4
    store(data, o + 7, vf[27]);
    store(data, o + 8, vf[23]);
    // 2.5
    tag = low16(data, u + 5, 0);
    load(vf[24], data, u + 5);
    store(data, o + 9, vf[19]);
    // 2.6
    load(vf[14], data, u + 9);
    // vf27 has just carried a header quadword, so the constant (1, 1, 1, 2) that the msub step
    // needs is rebuilt for each batch.
    vf[27][0] = kOneF;
    vf[27][1] = kOneF;
    vf[27][2] = kOneF;
    vf[27][3] = 0x40000000u;
    store(data, o + 10, vf[24]);
    // 2.7
    const u16 n = static_cast<u16>(tag & r.vi[12]);
    v = static_cast<u16>(u + 6);
    if (n == 0) break;
    // 2.8
    for (u32 k = 0; k < n; ++k) {
      // i
      mul_bc(r.acc, vf[10], vf[14][0]);
      madd_bc(r.acc, vf[11], vf[14][1]);
      madd_bc(r.acc, vf[12], vf[14][2]);
      // The fourth row is added without a factor, so the position's w is ignored and counts as 1.
      for (u32 j = 0; j < 4; ++j) vf[15][j] = add(r.acc[j], vf[13][j]);
      // ii
      r.clip = clip(r.clip, vf[18], vf[0][3]);
      // iii
      at(data, o + 2)[0] = vf[17][0];
      // Only x, y and z are written here; w follows at the same address once the clip flags are
      // known, before o moves.
      at(data, o + 2)[1] = vf[17][1];
      at(data, o + 2)[2] = vf[17][2];
      store(data, o, vf[26]);
      vf[24][2] = vf[1][2];
      store(data, o + 1, vf[20]);
      // iv
      const u32 d = div(vf[0][3], vf[15][3], r.status);
      // v
      const u32 c = r.clip & 0x3FFFFu;
      // vi
      mul_bc(r.acc, vf[28], vf[14][0]);
      madd_bc(r.acc, vf[29], vf[14][1]);
      madd_bc(r.acc, vf[30], vf[14][2]);
      vf[24][0] = add(r.acc[0], vf[21][0]);
      vf[24][1] = add(r.acc[1], vf[21][1]);
      // vii
      for (u32 j = 0; j < 4; ++j) r.acc[j] = mul(vf[31][j], vf[16][j]);
      // viii
      load(vf[14], data, v + 7);
      // ix
      for (u32 j = 0; j < 4; ++j) vf[18][j] = msub(r.acc[j], vf[27][j], vf[1][3]);
      // x
      ftoi4_all(vf[17], vf[16]);
      // xi
      const u16 adc = c != 0 ? r.vi[13] : static_cast<u16>(0);
      // The mask keeps the last three clip judgements of six bits each, so the word is set when
      // this vertex or either of the two judged before it lies outside.
      at(data, o + 2)[3] = adc;
      // xii
      for (u32 j = 0; j < 4; ++j) vf[26][j] = cond(vf[25][j]);
      // xiii
      r.q = d;
      // xiv
      for (u32 j = 0; j < 3; ++j) vf[16][j] = mul(vf[15][j], r.q);
      // xv
      for (u32 j = 0; j < 3; ++j) vf[25][j] = mul(vf[24][j], r.q);
      // xvi
      last_advance = pending;
      o = static_cast<u16>(o + pending);
      pending = k == 0 ? 8 : 3;
      v = static_cast<u16>(v + 4);
      last_adc = adc;
    }
    // 2.9
    u = v;
    if (tag & 0x8000u) break;
  }
  // 3.1
  r.clip = clip(r.clip, vf[18], vf[0][3]);
  // 3.2
  at(data, o + 2)[0] = vf[17][0];
  // From here the two unfinished vertices are completed without new input: the older one goes to
  // o, the last one to o + pending.
  at(data, o + 2)[1] = vf[17][1];
  at(data, o + 2)[2] = vf[17][2];
  store(data, o, vf[26]);
  for (u32 j = 0; j < 4; ++j) r.acc[j] = mul(vf[31][j], vf[16][j]);
  store(data, o + 1, vf[20]);
  // 3.3
  for (u32 j = 0; j < 4; ++j) vf[18][j] = msub(r.acc[j], vf[27][j], vf[1][3]);
  ftoi4_all(vf[17], vf[16]);
  // 3.4
  at(data, o + 2)[3] = (r.clip & 0x3FFFFu) != 0 ? 0xFFFFu : 0u;
  // 3.5
  r.clip = clip(r.clip, vf[18], vf[0][3]);
  // 3.6
  const u16 o2 = static_cast<u16>(o + pending);
  // vf17 was converted again after the stores at o, so it now holds the last vertex.
  at(data, o2 + 2)[0] = vf[17][0];
  at(data, o2 + 2)[1] = vf[17][1];
  at(data, o2 + 2)[2] = vf[17][2];
  store(data, o2, vf[25]);
  store(data, o2 + 1, vf[20]);
  // 3.7
  const u16 a = (r.clip & 0x3FFFFu) != 0 ? 0xFFFFu : 0u;
  at(data, o2 + 2)[3] = a;
  // 3.8
  r.vi[1] = a;
  r.vi[2] = 8;
  r.vi[3] = pending;
  r.vi[4] = last_advance;
  r.vi[5] = v;
  r.vi[6] = o2;
  r.vi[7] = static_cast<u16>(top + 262);
  r.vi[8] = 0;
  r.vi[9] = tag;
  r.vi[11] = last_adc;
  r.tpc = 0x1D10;
}

// Enters in the middle of a batch: the vertex and output addresses, count, tag and the next two
// advances come from VI registers, and nothing is kicked or read from TOP. A vertex takes three
// quadwords; the second is turned by vf2-vf4 and then weights the lighting rows vf5-vf8, and the
// third is the position. Records are written two passes after the position is transformed, so two
// are left for the code after the loop.
void lit(VuRegs* vu1, u8* data) {
  VuRegs& r = *vu1;
  u32(&vf)[32][4] = r.vf;
  u16 v = r.vi[5];
  u16 o = r.vi[6];
  // Must be at least 1 on entry: it is decremented before the test, so 0 would wrap to 0xFFFF and
  // run on.
  u16 count = r.vi[8];
  u16 tag = r.vi[9];
  // first and second form a queue of output advances: each pass uses first, and second takes its
  // place for the next pass.
  u16 first = r.vi[3];
  u16 second = r.vi[2];
  u16 last_advance = r.vi[4];
  u16 end_v = v;
  // 14: nothing pending, q is the visible Q.
  u32 q = r.q;
  u32 q_next = r.q;
  bool divide_first = false;
  for (;;) {
    if (divide_first) {
      // 12 for the first vertex of a new batch.
      q_next = div(vf[0][3], vf[15][3], r.status);
      // vf15 still holds the last vertex of the batch before, and vf16 the one before that, which
      // is why vf16 takes the older quotient q.
      for (u32 j = 0; j < 3; ++j) vf[17][j] = mul(vf[16][j], q);
      vf[17][3] = vf[0][3];
      r.q = q;
      q = q_next;
      divide_first = false;
    }
    bool batch_end = false;
    for (;;) {
      // 1
      for (u32 j = 0; j < 3; ++j) vf[23][j] = mul(vf[23][j], q);
      // 2
      for (u32 j = 0; j < 3; ++j) vf[19][j] = max0(vf[19][j]);
      // 3
      for (u32 j = 0; j < 3; ++j) vf[16][j] = vf[15][j];
      // 4
      for (u32 j = 0; j < 4; ++j) vf[20][j] = mini(vf[20][j], vf[9][2]);
      // 5
      ftoi4_all(vf[17], vf[17]);
      vf[19][3] = vf[1][3];
      // 6
      mul_bc(r.acc, vf[10], vf[14][0]);
      madd_bc(r.acc, vf[11], vf[14][1]);
      madd_bc(r.acc, vf[12], vf[14][2]);
      store(data, o, vf[23]);
      vf[16][3] = vf[1][3];
      for (u32 j = 0; j < 4; ++j) vf[15][j] = madd(r.acc[j], vf[13][j], vf[14][3]);
      store(data, o + 2, vf[17]);
      // 7
      ftoi0_all(vf[21], vf[20]);
      // Saves the earlier vertex's quadword before the load further down replaces vf22.
      copy4(vf[23], vf[22]);
      // 8
      mul_bc(r.acc, vf[5], vf[19][0]);
      madd_bc(r.acc, vf[6], vf[19][1]);
      load(vf[18], data, v + 1);
      // Reads ahead to the next vertex's position, at (v + 3) + 2. After the last vertex of a
      // batch this falls inside the next header, so a new batch loads vf14 again.
      load(vf[14], data, v + 5);
      madd_bc(r.acc, vf[7], vf[19][2]);
      store(data, o + 1, vf[21]);
      for (u32 j = 0; j < 4; ++j) vf[20][j] = madd(r.acc[j], vf[8][j], vf[19][3]);
      // 9
      mul_bc(r.acc, vf[2], vf[18][0]);
      load(vf[22], data, v);
      madd_bc(r.acc, vf[3], vf[18][1]);
      for (u32 j = 0; j < 4; ++j) vf[19][j] = madd(r.acc[j], vf[4][j], vf[18][2]);
      // 10
      vf[20][3] = mul(r.i, vf[20][3]);
      // 11
      last_advance = first;
      o = static_cast<u16>(o + first);
      first = second;
      count = static_cast<u16>(count - 1);
      if (count == 0) {
        batch_end = true;
        break;
      }
      v = static_cast<u16>(v + 3);
      second = 3;
      // 12
      q_next = div(vf[0][3], vf[15][3], r.status);
      // vf16 is one vertex behind vf15, so it takes the earlier quotient; q_next would scale it by
      // its neighbour's w.
      for (u32 j = 0; j < 3; ++j) vf[17][j] = mul(vf[16][j], q);
      vf[17][3] = vf[0][3];
      r.q = q;
      q = q_next;
    }
    (void)batch_end;
    // 13
    end_v = static_cast<u16>(v + 3);
    if (tag & 0x8000u) break;
    const u16 u = static_cast<u16>(v + 3);
    for (u32 j = 0; j < 4; ++j) load(vf[24 + j], data, u + 1 + j);
    // The copy goes beyond the two records still to be written at o and o + 3.
    for (u32 j = 0; j < 4; ++j) store(data, o + 6 + j, vf[24 + j]);
    tag = low16(data, u + 5, 0);
    load(vf[24], data, u + 5);
    // Position of the new batch's first vertex, (u + 6) + 2, replacing what the read-ahead
    // fetched.
    load(vf[14], data, u + 8);
    store(data, o + 10, vf[24]);
    count = static_cast<u16>(tag & r.vi[12]);
    v = static_cast<u16>(u + 6);
    end_v = v;
    if (count == 0) break;
    // Takes effect on the second pass. With o at 100 the header copy is at 106-110, and the passes
    // write at 100, 103 and 111.
    second = 8;
    // The pass that ended the batch left before its divide, so the divide is made up at the top of
    // the loop, before vf15 is overwritten. If the list ends instead, the code after the loop does
    // it.
    divide_first = true;
  }
  // 15.1
  for (u32 j = 0; j < 3; ++j) vf[19][j] = max0(vf[19][j]);
  vf[19][3] = vf[1][3];
  // 15.2
  for (u32 j = 0; j < 3; ++j) vf[17][j] = mul(vf[16][j], q);
  const u32 q2 = div(vf[0][3], vf[15][3], r.status);
  for (u32 j = 0; j < 3; ++j) vf[23][j] = mul(vf[23][j], q);
  // m belongs to the older unfinished vertex and c to the last one; separate arrays keep the two
  // apart until vf20 can be overwritten.
  u32 m[4];
  for (u32 j = 0; j < 4; ++j) m[j] = mini(vf[20][j], vf[9][2]);
  // 15.3
  mul_bc(r.acc, vf[5], vf[19][0]);
  madd_bc(r.acc, vf[6], vf[19][1]);
  madd_bc(r.acc, vf[7], vf[19][2]);
  u32 c[4];
  for (u32 j = 0; j < 4; ++j) c[j] = madd(r.acc[j], vf[8][j], vf[19][3]);
  vf[17][3] = vf[0][3];
  ftoi4_all(vf[17], vf[17]);
  ftoi0_all(vf[21], m);
  // 15.4
  vf[15][3] = vf[0][3];
  for (u32 j = 0; j < 3; ++j) vf[15][j] = mul(vf[15][j], q2);
  r.q = q2;
  vf[20][0] = c[0];
  vf[20][1] = c[1];
  vf[20][2] = c[2];
  vf[20][3] = mul(r.i, c[3]);
  // 15.5
  store(data, o, vf[23]);
  store(data, o + 1, vf[21]);
  store(data, o + 2, vf[17]);
  // vf17 is free only after the store above; it now takes the last vertex's position.
  ftoi4_all(vf[17], vf[15]);
  for (u32 j = 0; j < 4; ++j) vf[20][j] = mini(vf[20][j], vf[9][2]);
  for (u32 j = 0; j < 3; ++j) vf[22][j] = mul(vf[22][j], q2);
  // 15.6
  const u16 o2 = static_cast<u16>(o + 3);
  store(data, o2 + 2, vf[17]);
  ftoi0_all(vf[21], vf[20]);
  store(data, o2, vf[22]);
  store(data, o2 + 1, vf[21]);
  // 15.7
  r.vi[2] = 8;
  r.vi[3] = first;
  r.vi[4] = last_advance;
  r.vi[5] = end_v;
  r.vi[6] = o2;
  r.vi[8] = 0;
  r.vi[9] = tag;
  r.tpc = 0x1F40;
}

// Blends position and direction through two blocks of seven quadwords, rows 0-3 for the position
// and 4-6 for the direction, then lights, projects and fogs the vertex. Input stride, output
// layout and the one-pass delay of the stores are those of two_matrix.
void lit_two_matrix(VuRegs* vu1, u8* data) {
  VuRegs& r = *vu1;
  u32(&vf)[32][4] = r.vf;
  kick(r.vi[7]);
  const u16 top = xtop();
  r.clip = 0;
  const u32 unit_w[4] = {0, 0, 0, kOneF};
  u32 A[4], B[4], G[4];
  for (u32 j = 0; j < 4; ++j) A[j] = add(vf[8][j], unit_w[j]);
  // Adding zero is not a plain copy: negative zero, for one, becomes positive zero.
  for (u32 j = 0; j < 3; ++j) B[j] = add(A[j], 0);
  B[3] = kOneF;
  for (u32 j = 0; j < 3; ++j) G[j] = B[j];
  G[3] = add(vf[6][3], 0);
  u16 u = top;
  u16 m = static_cast<u16>(top + 225);
  u16 tag = 0;
  u16 v = 0;
  u16 i1 = r.vi[10];
  u16 i2 = r.vi[11];
  for (;;) {
    // Header.
    for (u32 j = 0; j < 4; ++j) load(vf[24 + j], data, u + 1 + j);
    store(data, m + 3, vf[24]);
    store(data, m + 4, vf[25]);
    store(data, m + 5, vf[26]);
    tag = low16(data, u + 5, 0);
    load(vf[24], data, u + 5);
    store(data, m + 6, vf[27]);
    store(data, m + 7, vf[24]);
    const u16 n = static_cast<u16>(tag & r.vi[12]);
    v = static_cast<u16>(u + 6);
    if (n == 0) break;
    u16 step = 8;
    for (u32 k = 0; k < n; ++k) {
      // 1
      i1 = static_cast<u16>(low16(data, v, 2) - 1);
      i2 = static_cast<u16>(low16(data, v, 3) - 1);
      // 2
      ftoi0_all(vf[20], vf[19]);
      // 3
      load(vf[18], data, v + 1);
      // Lower limit of the previous vertex's fog value; the upper limit was applied in its own
      // pass. It must precede the conversion of vf16.
      vf[16][3] = max0(vf[16][3]);
      load(vf[19], data, v + 2);
      // 4
      load(vf[2], data, i1 + 4);
      load(vf[3], data, i1 + 5);
      load(vf[4], data, i1 + 6);
      ftoi4_all(vf[17], vf[16]);
      // 5
      load(vf[28], data, i2 + 4);
      load(vf[29], data, i2 + 5);
      load(vf[30], data, i2 + 6);
      // 6
      mul_bc(r.acc, vf[2], vf[18][0]);
      madd_bc(r.acc, vf[3], vf[18][1]);
      madd_bc(r.acc, vf[4], vf[18][2]);
      madd_bc(r.acc, vf[28], vf[19][0]);
      madd_bc(r.acc, vf[29], vf[19][1]);
      {
        // vf19 is both source and target here. Without the copy, writing field 2 would change the
        // factor used for field 3.
        const u32 lz = vf[19][2];
        for (u32 j = 0; j < 4; ++j) vf[19][j] = madd(r.acc[j], vf[30][j], lz);
      }
      // 7
      load(vf[14], data, v + 3);
      for (u32 j = 0; j < 4; ++j) load(vf[10 + j], data, i1 + j);
      vf[18][3] = 0;
      load(vf[15], data, v + 4);
      for (u32 j = 0; j < 4; ++j) load(vf[24 + j], data, i2 + j);
      // 8
      for (u32 j = 0; j < 3; ++j) vf[19][j] = max0(vf[19][j]);
      vf[19][3] = vf[0][3];
      // 9
      mul_bc(r.acc, vf[10], vf[14][0]);
      madd_bc(r.acc, vf[11], vf[14][1]);
      madd_bc(r.acc, vf[12], vf[14][2]);
      madd_bc(r.acc, vf[13], vf[14][3]);
      madd_bc(r.acc, vf[24], vf[15][0]);
      madd_bc(r.acc, vf[25], vf[15][1]);
      madd_bc(r.acc, vf[26], vf[15][2]);
      // The previous vertex is stored here because vf16 and vf22 take the new one right after.
      store(data, m, vf[22]);
      store(data, m + 1, vf[20]);
      store(data, m + 2, vf[17]);
      for (u32 j = 0; j < 4; ++j) vf[16][j] = madd(r.acc[j], vf[27][j], vf[15][3]);
      // 10
      vf[22][0] = at(data, v)[0];
      // Only x and y are taken from this quadword, since its z and w hold the matrix indices.
      vf[22][1] = at(data, v)[1];
      // 11
      u32 c[3];
      for (u32 j = 0; j < 3; ++j) c[j] = mul(vf[5][j], vf[19][0]);
      for (u32 j = 0; j < 3; ++j) c[j] = madd(c[j], vf[6][j], vf[19][1]);
      for (u32 j = 0; j < 3; ++j) c[j] = madd(c[j], vf[7][j], vf[19][2]);
      // The next pass reloads vf18 before using it, so this value matters only as the state left
      // on return.
      for (u32 j = 0; j < 3; ++j) vf[18][j] = A[j];
      // 12
      const u32 d = div(vf[0][3], vf[16][3], r.status);
      // 13
      u32 C[4];
      const u32 cw[4] = {c[0], c[1], c[2], vf[19][3]};
      for (u32 j = 0; j < 4; ++j) C[j] = add(mul(r.i, cw[j]), B[j]);
      // 14
      const u32 fog = add(mul(vf[16][3], vf[5][3]), G[3]);
      // 15
      vf[22][0] = mul(vf[22][0], d);
      vf[22][1] = mul(vf[22][1], d);
      vf[22][2] = mul(vf[1][2], d);
      copy4(r.acc, G);
      r.q = d;
      // 16
      for (u32 j = 0; j < 3; ++j) vf[16][j] = mul(vf[16][j], r.q);
      // w may be replaced only now: the divide and the fog sum both needed the transformed w.
      vf[16][3] = mini(fog, vf[9][2]);
      // 17
      for (u32 j = 0; j < 3; ++j) vf[19][j] = mini(C[j], vf[9][2]);
      // w is not limited by vf9 z, unlike the other three fields.
      vf[19][3] = C[3];
      // 18
      v = static_cast<u16>(v + 5);
      m = static_cast<u16>(m + step);
      step = 3;
    }
    u = v;
    if (tag & 0x8000u) break;
  }
  // End.
  vf[16][3] = max0(vf[16][3]);
  ftoi0_all(vf[20], vf[19]);
  ftoi4_all(vf[17], vf[16]);
  store(data, m, vf[22]);
  store(data, m + 1, vf[20]);
  store(data, m + 2, vf[17]);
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

// Finishes each vertex within its own pass, so nothing is pending between batches and the output
// has no leading slot: header copies of five quadwords are followed directly by their records.
// Depth comes from the first matrix, not from the transformed position.
void b_two_matrix(VuRegs* vu1, u8* data) {
  VuRegs& r = *vu1;
  u32(&vf)[32][4] = r.vf;
  // Start 1.
  kick(r.vi[7]);
  // Start 2.
  const u16 top = xtop();
  u16 j = top;
  u16 k = static_cast<u16>(top + 225);
  // Start 3.
  const u32 c = mul(vf[5][3], kOneF);
  u16 count_word = r.vi[9];
  u16 in_pos = 0;
  u16 out_pos = 0;
  for (;;) {
    // Batch 1.
    r.clip = clip(r.clip, vf[31], vf[0][3]);
    // Batch 2.
    load(vf[24], data, j + 1);
    for (u32 n = 0; n < 4; ++n) vf[20][n] = mul(vf[1][n], r.i);
    load(vf[25], data, j + 2);
    load(vf[26], data, j + 3);
    load(vf[27], data, j + 4);
    // Batch 3.
    r.clip = clip(r.clip, vf[31], vf[0][3]);
    // Batch 4.
    store(data, k, vf[24]);
    ftoi0_all(vf[20], vf[20]);
    store(data, k + 1, vf[25]);
    store(data, k + 2, vf[26]);
    store(data, k + 3, vf[27]);
    // Batch 5.
    r.clip = clip(r.clip, vf[31], vf[0][3]);
    // Batch 6.
    count_word = low16(data, j + 5, 0);
    r.vi[9] = count_word;
    load(vf[24], data, j + 5);
    // Quadword 4 is an absolute address, not relative to the batch. No step here reads vf23
    // afterwards.
    vf[23][2] = at(data, 4)[2];
    store(data, k + 4, vf[24]);
    // Batch 7.
    const u16 count = static_cast<u16>(count_word & r.vi[12]);
    if (count == 0) {
      // Leaving here skips the register updates at the end of a batch, so VI3, VI10 and VI11 keep
      // the values of earlier batches or of the entry.
      in_pos = static_cast<u16>(j + 6);
      out_pos = static_cast<u16>(k + 5);
      break;
    }
    u16 v = static_cast<u16>(j + 6);
    u16 p = static_cast<u16>(k + 5);
    u16 i2 = 0;
    for (u32 t = 0; t < count; ++t) {
      // Vertex 1.
      const u16 i1 = low16(data, v, 2);
      i2 = low16(data, v, 3);
      r.vi[10] = static_cast<u16>(i1 - 1);
      r.vi[11] = static_cast<u16>(i2 - 1);
      // Vertex 2.
      load(vf[14], data, v + 3);
      load(vf[15], data, v + 4);
      // The raw index is one above the block address, so the rows are at i1 - 1 to i1 + 2; index 0
      // wraps to 0xFFFF for the first row.
      load(vf[10], data, i1 - 1u);
      load(vf[11], data, i1);
      load(vf[12], data, i1 + 1u);
      load(vf[13], data, i1 + 2u);
      load(vf[24], data, i2 - 1u);
      load(vf[25], data, i2);
      load(vf[26], data, i2 + 1u);
      load(vf[27], data, i2 + 2u);
      // Vertex 3.
      mul_bc(r.acc, vf[10], vf[14][0]);
      madd_bc(r.acc, vf[11], vf[14][1]);
      madd_bc(r.acc, vf[12], vf[14][2]);
      madd_bc(r.acc, vf[13], vf[14][3]);
      madd_bc(r.acc, vf[24], vf[15][0]);
      madd_bc(r.acc, vf[25], vf[15][1]);
      madd_bc(r.acc, vf[26], vf[15][2]);
      for (u32 n = 0; n < 4; ++n) vf[16][n] = madd(r.acc[n], vf[27][n], vf[15][3]);
      // Vertex 4.
      load(vf[22], data, v);
      // Vertex 5.
      r.q = div(vf[0][3], vf[16][3], r.status);
      // Vertex 6.
      vf[22][0] = mul(vf[22][0], r.q);
      vf[22][1] = mul(vf[22][1], r.q);
      // Replaces the first index, which was loaded into z. w still carries the second index word
      // into the stored quadword.
      vf[22][2] = mul(vf[1][2], r.q);
      // Vertex 7.
      vf[16][0] = mul(vf[16][0], r.q);
      vf[16][1] = mul(vf[16][1], r.q);
      // z of the matrix's third row replaces the transformed z, so vertices with the same first
      // matrix share one depth.
      vf[16][2] = add(vf[12][2], 0u);
      // Vertex 8.
      r.acc[0] = 0xBF800000u;
      // With -1 in acc, a scaled coordinate between 0 and 2 lands between -1 and 1: a product of
      // 0.5 gives -0.5.
      r.acc[1] = 0xBF800000u;
      r.acc[2] = 0xBF800000u;
      r.acc[3] = c;
      // Vertex 9.
      for (u32 n = 0; n < 3; ++n) vf[17][n] = madd(r.acc[n], vf[16][n], vf[31][n]);
      // Vertex 10.
      store(data, p, vf[22]);
      store(data, p + 1, vf[20]);
      // Vertex 11.
      ftoi4_all(vf[16], vf[16]);
      // Vertex 12.
      r.clip = clip(r.clip, vf[17], vf[0][3]);
      // Vertex 13.
      const u32 fail = (r.clip & 0x3FFFFu) != 0 ? 0xFFFFu : 0u;
      // The flag covers three judgements. The header makes three clip calls on vf31, which push
      // out those of the batch before, so the first two vertices of a batch are flagged together
      // with results for vf31.
      const u32 xyz[4] = {vf[16][0], vf[16][1], vf[16][2] & 0xFFFFu, fail};
      store(data, p + 2, xyz);
      r.vi[4] = static_cast<u16>(vf[16][2] & 0xFFFFu);
      r.vi[1] = static_cast<u16>(fail);
      // Vertex 14.
      v = static_cast<u16>(v + 5);
      p = static_cast<u16>(p + 3);
    }
    // Batch 8.
    r.vi[11] = static_cast<u16>(i2 - 1);
    r.vi[3] = 0xFFFF;
    if (count_word & 0x8000u) {
      in_pos = v;
      out_pos = p;
      break;
    }
    j = v;
    k = p;
  }
  // Final step.
  r.vi[5] = in_pos;
  // Address just past the last record, whereas the other programs return the address of the last
  // record itself.
  r.vi[6] = out_pos;
  r.vi[7] = static_cast<u16>(top + 225);
  r.vi[8] = 0;
  r.vi[9] = count_word;
  r.tpc = 0x1828;
}

}  // namespace vu1oracle
