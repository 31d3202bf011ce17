#pragma once
// Seeded random batch lists for the four vertex batch programs: a seeded
// machine with one to three batches of 0-40 vertices laid out at TOP (or, for
// the loop-head entry, at the entry pointers), values mixed with ±0,
// denormals, exponent-255 fields, zero w and positions near 2^27.
#include <random>

#include "tests/vu/vu1_native_fixture.h"

namespace vu1test {

struct BatchCase {
  Machine m;
  u32 top = 0;
};

inline u32 pick_float(std::mt19937& rng) {
  const u32 r = rng() % 24;
  const u32 sign = (rng() & 1u) << 31;
  switch (r) {
    case 0: return 0x00000000u;
    case 1: return 0x80000000u;
    case 2: return sign | (rng() & 0x007FFFFFu);                 // denormal
    case 3: return sign | 0x7F800000u | (rng() & 0x007FFFFFu);  // exponent 255
    case 4: return sign | (0x4D000000u + (rng() % 64) - 32);     // near 2^27
    case 5: return sign | 0x4CFFFFFFu;
    case 6: return sign | 0x7F7FFFFFu;
    case 7: return sign | (0x00800000u + (rng() % 4));          // near FLT_MIN
    default: {
      const float x = static_cast<float>(static_cast<int>(rng() % 20001) - 10000) / 64.0f;
      return std::bit_cast<u32>(x);
    }
  }
}
inline void put_floats(u32* q, std::mt19937& rng) {
  for (u32 i = 0; i < 4; ++i) q[i] = pick_float(rng);
}
inline void put_reg(Machine& m, u32 n, std::mt19937& rng) { put_floats(m.regs.vf[n], rng); }
inline u32* at_q(Machine& m, u32 q) { return m.qw((q & 0xFFFFu) * 16u); }

// A matrix (or bone block) of `rows` quadwords; sometimes all w fields zero
// so that a transform gives w = 0.
inline void put_block(Machine& m, u32 q, u32 rows, std::mt19937& rng) {
  const bool zero_w = rng() % 4 == 0;
  for (u32 i = 0; i < rows; ++i) {
    u32* p = at_q(m, q + i);
    put_floats(p, rng);
    if (zero_w && i < 4) p[3] = (rng() & 1u) << 31;
  }
}
// An index field: low 16 bits = block address + 1, garbage above; now and
// then an index of 0 (address 0xFFFF) or any 16 bits.
inline u32 index_field(std::mt19937& rng, const u32* blocks, u32 nblocks) {
  const u32 hi = rng() & 0xFFFF0000u;
  const u32 r = rng() % 16;
  if (r == 0) return hi;
  if (r == 1) return hi | (rng() & 0xFFFFu);
  return hi | ((blocks[rng() % nblocks] + 1) & 0xFFFFu);
}
// A tag word in the x field: NLOOP n, EOP on the last batch (sometimes a
// last batch ends by NLOOP 0 instead).
inline u32 tag_field(std::mt19937& rng, u32 n, bool last) {
  u32 t = n;
  if (last && (n != 0 || rng() % 2)) t |= 0x8000u;
  return (rng() & 0xFFFF0000u) | t;
}

// Shared set-up: seeded machine, TOP, VI12 (usually 0x7FFF).
inline void base_case(BatchCase& c, u32 seed, std::mt19937& rng) {
  seed_machine(c.m, seed);
  c.top = rng() % 4 == 0 ? rng() & 0xFFFFu : rng() & 1023u;
  c.m.regs.vi[12] = rng() % 6 == 0 ? static_cast<u16>(rng()) : 0x7FFF;
  c.m.regs.i = rng() % 3 ? 0x43000000u : pick_float(rng);
}

// Batches with `stride` quadwords per vertex from block + 6, index fields in
// the first quadword's z and w, floats elsewhere.
inline void batch_list(BatchCase& c, std::mt19937& rng, u32 start, u32 stride, u32 block_rows, bool indices) {
  u32 blocks[4];
  for (u32& b : blocks) {
    b = rng() & 1023u;
    put_block(c.m, b, block_rows, rng);
  }
  const u32 nb = 1 + rng() % 3;
  u32 f = start;
  for (u32 b = 0; b < nb; ++b) {
    const u32 n = rng() % 41;
    for (u32 h = 1; h <= 4; ++h) put_floats(at_q(c.m, f + h), rng);
    at_q(c.m, f + 5)[0] = tag_field(rng, n, b + 1 == nb);
    for (u32 k = 0; k < n; ++k) {
      const u32 v = f + 6 + stride * k;
      for (u32 s = 0; s < stride; ++s) put_floats(at_q(c.m, v + s), rng);
      if (indices) {
        at_q(c.m, v)[2] = index_field(rng, blocks, 4);
        at_q(c.m, v)[3] = index_field(rng, blocks, 4);
      }
    }
    f += 6 + stride * n;
  }
}

inline BatchCase two_matrix_case(u32 seed) {
  std::mt19937 rng(seed * 2654435761u + 1);
  BatchCase c;
  base_case(c, seed, rng);
  put_reg(c.m, 1, rng);
  put_reg(c.m, 16, rng);
  put_reg(c.m, 31, rng);
  batch_list(c, rng, c.top, 5, 4, true);
  return c;
}

inline BatchCase perspective_case(u32 seed) {
  std::mt19937 rng(seed * 2654435761u + 2);
  BatchCase c;
  base_case(c, seed, rng);
  for (u32 n : {1u, 10u, 11u, 12u, 13u, 16u, 17u, 18u, 20u, 21u, 25u, 26u, 28u, 29u, 30u, 31u}) put_reg(c.m, n, rng);
  if (rng() % 4 == 0)
    for (u32 n = 10; n <= 13; ++n) c.m.regs.vf[n][3] = 0;
  batch_list(c, rng, c.top, 4, 4, false);
  return c;
}

inline BatchCase lit_case(u32 seed) {
  std::mt19937 rng(seed * 2654435761u + 3);
  BatchCase c;
  base_case(c, seed, rng);
  for (u32 n = 1; n <= 23; ++n) put_reg(c.m, n, rng);
  if (rng() % 4 == 0)
    for (u32 n = 10; n <= 13; ++n) c.m.regs.vf[n][3] = 0;
  VuRegs& r = c.m.regs;
  static constexpr u16 kSteps[] = {3, 8, 3, 8, 0, 1021};
  r.vi[2] = kSteps[rng() % 6];
  r.vi[3] = kSteps[rng() % 6];
  const u16 v = static_cast<u16>(rng() % 5 == 0 ? rng() : rng() & 1023u);
  r.vi[5] = v;
  r.vi[6] = static_cast<u16>(rng() & 1023u);
  const u32 count = 1 + rng() % 40;
  r.vi[8] = static_cast<u16>(count);
  const u32 more = rng() % 3;  // further batches after this one
  r.vi[9] = static_cast<u16>((rng() & 0x7FFFu) | (more == 0 ? 0x8000u : 0u));
  for (u32 k = 0; k < count; ++k)
    for (u32 s = 0; s < 3; ++s) put_floats(at_q(c.m, v + 3 * k + s), rng);
  if (more) {
    // Batches after the first: header at u, vertices from u + 6.
    u32 f = v + 3 * count;
    for (u32 b = 0; b < more; ++b) {
      const u32 n = rng() % 41;
      for (u32 h = 1; h <= 4; ++h) put_floats(at_q(c.m, f + h), rng);
      at_q(c.m, f + 5)[0] = tag_field(rng, n, b + 1 == more);
      for (u32 k = 0; k < 3 * n; ++k) put_floats(at_q(c.m, f + 6 + k), rng);
      f += 6 + 3 * n;  // the next header follows the last vertex
    }
  }
  return c;
}

inline BatchCase lit_two_matrix_case(u32 seed) {
  std::mt19937 rng(seed * 2654435761u + 4);
  BatchCase c;
  base_case(c, seed, rng);
  for (u32 n : {1u, 5u, 6u, 7u, 8u, 9u, 16u, 19u, 22u}) put_reg(c.m, n, rng);
  batch_list(c, rng, c.top, 5, 7, true);
  return c;
}

}  // namespace vu1test
