// The side state record update of unit 0x380000 (chain test 1, with the
// harness probes): its forty steps against the description on fixture
// records, and the stated examples. Unit 0x40C000's random routine answers
// scripted values; the history count of unit 0x388000 is a recording stub.
// The side blocks, their descriptors, the phase table and the level table
// are game data: fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "generated/units/00380000/u_00380000_records.h"
#include "tests/generated/common/unit_00380000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace side_records;
using u16_support::fill_pattern;
using u16_support::kSp;
using L = kit::UnitInfo<0x380000>;

constexpr u32 kUpdate = 0x381D30, kUpdateEnd = 0x382AD8, kCount = 0x38ACA8;
constexpr u32 kR = side_state(0), kB = side_block(0), kC = side_block(1);
constexpr u32 kBd = 0x300000, kCd = 0x300100, kCdRec = 0x300200;
constexpr u32 kPhase = 0x4FCE88, kLevels = 0x440940, kModeNumber = 0x43B7F8;
constexpr u32 kG = gp_word(-0x74C8), kK = gp_word(-0x6FAC), kH = gp_word(kModeHalf), kSeed = gp_word(kMixSeed);


i32 w(u32 a) { return static_cast<i32>(rd32(a)); }
i32 h(u32 a) { return static_cast<i16>(rd16(a)); }
u32 hu(u32 a) { return rd16(a); }
i32 b(u32 a) { return static_cast<i8>(ram(a)[0]); }
u32 bu(u32 a) { return ram(a)[0]; }

using Rec = u16_support::Record;

// The forty steps as the description gives them.
void model(Rec& r, const std::vector<u32>& draws, u32& used, u32& seed) {
  const auto rnd = [&]() { return draws[std::min<std::size_t>(used++, draws.size() - 1)]; };
  const u32 Bd = rd32(kB + 0xC0), Cd = rd32(kC + 0xC0);
  const i32 G = w(kG);
  const u32 H = hu(kH);
  const i32 K = w(kK);
  const u32 M = bu(kModeNumber);
  const i32 hBC4 = h(kB + 0xC4), hCC4 = h(kC + 0xC4);
  // 1-3
  r.w(0xBC, 0);
  if ((rd32(Bd + 0x24) & 0x20) == 0) r.w(0x144, 0);
  r.w(0xE4, r.w(0xE0));
  r.w(0xEC, r.w(0xE8));
  r.w(0xE0, 0);
  r.w(0xE8, 0);
  if (w(kC + 0x3F8) / 10 >= w(kC + 0x3F4))
    for (u32 off : {0x36Au, 0x360u, 0x362u, 0x368u}) r.h(off, 0);
  // 4
  if (static_cast<i32>(rnd() & 0xFFF) >= r.h(0x38E) && h(kB + 0x40) > 0x1FFF && h(kC + 0x40) < 0x6001 &&
      r.w(0x24) <= 2)
    r.w(0xE4, 1);
  // 5-8
  r.w(0x1C, rd32(kB + 0xC0) != static_cast<u32>(r.w(0x88)) || hBC4 < r.w(0x78));
  r.w(0x29C, rd32(kC + 0xC0) != static_cast<u32>(r.w(0x284)) || hCC4 < r.w(0x2A0));
  if (static_cast<u32>(r.w(0x88)) == rd32(kB + 0xC0)) r.add(0x3C, 1);
  else r.w(0x3C, 0);
  r.w(0x88, w(kB + 0xC0));
  r.w(0x78, hBC4);
  if (r.w(0x330) & 0x400000) {
    r.w(0x6C, -1);
    r.w(0x5C, 40);
    r.w(0x50, 0);
    r.w(0x4C, 0);
  }
  // 9-10
  const i32 bb = static_cast<i32>(bu(Bd + 0x2C)), cb = static_cast<i32>(bu(Cd + 0x2C));
  if (bb != 0 && bb == hBC4) r.add(0x258, 1);
  if (bb == 0 && (r.w(0x32C) & 0x80000) == 0 && b(kC + 0xF3) == 0) r.w(0x258, 0);
  if (cb != 0 && cb == hCC4) r.add(0x2C0, 1);
  if (cb == 0 && (r.w(0x338) & 0x80000) == 0 && b(kB + 0xF3) == 0) r.w(0x2C0, -1);
  // 11
  r.add(0x2C, static_cast<i32>(rnd() & 0x3F));
  const i32 wv = h(kPhase + 2 * (static_cast<u32>(r.w(0x2C)) & 0xFFF)) * 192 / 4096;
  r.w(0x28, wv);
  r.w(0x34, G - r.w(0x30));
  r.w(0x30, G);
  // 12
  const i32 x = wv + G - r.h(0x3DA) - 128;
  if (x < r.h(0x3C4)) {
    const bool none = rd64(kB + 0x3E8) == 0 && rd32(kB + 0x3F0) == 0 && rd64(kC + 0x3E8) == 0 && rd32(kC + 0x3F0) == 0;
    bool closing = true;
    if (none) {
      r.w(0x20, 1);
    } else {
      r.w(0x20, 0);
      if (r.w(0x7C) != 0) {
        r.w(0x38, 0);
        closing = false;
      } else {
        r.add(0x94, -1);
      }
    }
    if (closing) {
      if (r.w(0x7C) == 0) r.add(0x94, -1);
      r.w(0x38, 0);
    }
  } else if (x < r.h(0x3C6)) {
    r.w(0x38, 0);
    r.w(0x20, 2);
  } else if (x < r.h(0x3C8)) {
    r.w(0x38, 0);
    r.w(0x20, 3);
  } else if (x < r.h(0x3CA)) {
    r.w(0x20, 4);
    const u32 s = rnd() + seed;
    seed = u16_random::next_seed(seed);
    r.add(0x38, static_cast<i32>(4 + ((s >> 14) & 1)));
  } else {
    r.w(0x20, 5);
    const u32 s = (rnd() + seed) & 0x7FFF;
    seed = u16_random::next_seed(seed);
    r.add(0x38, static_cast<i32>(5 + ((3 * s) >> 15)));
  }
  // 13-14
  if (r.w(0x7C) == 0 || b(kC + 0x135) != 0) r.add(0x94, -1);
  i32 y = r.w(0x28) + G - r.h(0x3CE);
  if (r.w(0x34) < 0) y += r.w(0x34);
  const i32 band = y < r.h(0x3D0) + 128 ? 1 : y < r.h(0x3D2) + 256 ? 2 : y < r.h(0x3D4) + 512 ? 3 : 4;
  r.w(0x24, band < 4 || y < r.h(0x3D6) + 640 ? band : 5);
  // 15-18
  const i32 cd = static_cast<i32>(bu(Cd + 0x2D));
  if (cb != 0) r.w(0x2B0, 0);
  else if (r.w(0x33C) & 0x80000) r.add(0x2B0, 1);
  else r.w(0x2B0, 0);
  r.w(0x2AC, r.w(0x2B0) > 0 || (cb != 0 && cd + 1 >= hCC4));
  if (r.w(0x2AC) != 0 && hCC4 < cb - 3) r.add(0xC0, 1);
  else r.w(0xC0, 0);
  if (bb != 0 && cd + 1 < hCC4) r.add(0xC4, 1);
  else r.w(0xC4, 0);
  // 19-22
  if (r.w(0x2AC) != 0) {
    if (r.w(0x9C) > 0) r.add(0x9C, -1);
  } else {
    r.w(0x9C, -1);
  }
  if (r.w(0x2AC) == 0 && (r.w(0x33C) & 0x200000)) r.w(0x2AC, 1);
  if (r.w(0x33C) & 0x80000) r.add(0x2B4, 1);
  else r.w(0x2B4, 0);
  r.w(0x2BC, (r.w(0x338) & 0x400000) != 0 && (cb == 0 || cd >= hCC4));
  // 23
  if (r.w(0x2AC) == 0 && r.w(0x2BC) == 0) {
    r.w(0xF0, 0);
    r.w(0x2A8, 999);
  } else if (cb == 0) {
    r.w(0x2A8, static_cast<i32>(bu(rd32(Cd + 0x0C) + 0x0C)) - hCC4 + 1);
  } else if (cd < hCC4) {
    r.w(0x2BC, 0);
    r.w(0x2A8, 997);
    r.w(0x2AC, 0);
  } else {
    const i32 d = cb - hCC4;
    r.w(0x2A8, d);
    if (d > 100) {
      r.w(0x2BC, 0);
      r.w(0x2A8, 998);
      r.w(0x2AC, 0);
    }
  }
  // 24-28
  r.w(0x2CC, w(kC + 0x70C) < -3099);
  r.w(0x2C4, w(kC + 0x70C));
  if (h(kC + 0x40) > 0x3000 || ((r.w(0x33C) & 0x200000) == 0 && r.w(0x340) != 0x607 && r.w(0x340) != 0x706))
    r.w(0xF8, 0);
  if (r.w(0x84) >= 0 && r.w(0x24) < 2 && static_cast<i32>(rnd() & 0xFFF) >= r.h(0x38E)) r.w(0xF0, 1);
  const u32 f = static_cast<u32>(r.w(0x33C));
  r.w(0x2A4, (f & 0x204) != 0 && (f & 0xFFFF) != 0x4C02 && b(kC + 0x135) == 0);
  r.w(0xC8, h(kC + 0x28) == 4 && hu(kC + 0x10C) == 0x5C7);
  if (r.w(0xC8) == 1) r.w(0x2C0, -1);
  // 29
  const u32 h330 = r.hu(0x330);
  const i32 s = r.w(0x340);
  i32 v98 = 0;
  if (!(static_cast<u32>(G) > 2950 || r.w(0xC8) != 0)) {
    if (r.w(0x2BC) != 0) {
      v98 = s == 0x217 ? 0 : (h330 == 0x2021 || h330 == 0x2829);
    } else if (!(r.w(0x2AC) == 0 || h(kB + 0x40) > 0x3000)) {
      v98 = (s == 0x10F && h330 == 0x2829) || (s == 0x217 && h330 == 0x1052) ||
            (s == 0x31F && (h330 == 0x2829 || h330 == 0x1052)) ||
            (s == 0x412 && (h330 == 0x2021 || h330 == 0x2829 || h330 == 0x1052)) ||
            (s == 0x706 && (h330 == 0x2829 || h330 == 0x2021));
    }
  }
  r.w(0x98, v98);
  // 30-32
  if ((r.w(0x330) & 1) == 0) {
    r.w(0x70, -1);
  } else if (r.w(0x54) >= 1) {
    r.add(0x70, -1);
  } else if (!(rd32(Bd + 0x24) & 0x10)) {
    const u32 r1 = rnd(), r2 = rnd(), r3 = rnd();
    r.w(0x70, static_cast<i32>(20 + (r1 & 7) + (r2 & 7) + (r3 & 0xF)));
  }
  r.w(0x7C, bb != 0);
  r.w(0x80, (rd32(Bd + 4) & 0x200000) && (rd32(Bd + 8) & 0x200000) && static_cast<i32>(bu(Bd + 0x2D)) >= hBC4);
  // 33
  const i32 hB1E = h(kB + 0x1E), hB0 = h(kB), hB2 = h(kB + 2);
  const u32 E0 = kLevels + 48 * static_cast<u32>(2 * hB1E + hB0), E2 = kLevels + 48 * static_cast<u32>(2 * hB1E + hB2);
  const i32 P0 = w(E0 + 0x14), P2 = w(E2 + 0x14);
  i32 D0, D2;
  if (M == 7) {
    const u32 a2 = 0x27C + 4 * static_cast<u32>(hB2), a0 = 0x27C + 4 * static_cast<u32>(hB0);
    r.add(a2, -(P2 / 6000));
    if (r.w(a2) < 0) r.w(a2, 0);
    // The differences wrap, as the routine's subu does.
    D0 = static_cast<i32>(static_cast<u32>(P0) - static_cast<u32>(r.w(a0)));
    D2 = static_cast<i32>(static_cast<u32>(P2) - static_cast<u32>(r.w(a2)));
  } else {
    D0 = w(E0 + 0x0C);
    D2 = w(E2 + 0x0C);
  }
  // 34-36
  const bool kind21 = h(kB + 0x2A) == 0x21 && b(kB + 0x401) == 0;
  if (r.w(0x50) != 0 || kind21) {
    r.w(0x3E0, 0);
  } else {
    const i32 t = H != 0 ? static_cast<i32>(static_cast<u32>(P0) * 10) >> 4 : P0 >> 1;
    r.w(0x3E0, (D0 < t && D0 < D2 && D2 >= (static_cast<i32>(static_cast<u32>(P2) * 11) >> 4)) ||
                   (D0 < P0 / 3 && D2 >= (P2 >> 1) && D0 < D2) || (D0 < (P0 >> 3) && D2 > P2 / 6));
  }
  r.w(0x3E4, !kind21 && D0 < D2);
  if ((H != 0 && K == 0) || M == 5) {
    r.w(0x3E0, 0);
    r.w(0x3E4, 0);
  }
  if ((hu(kC + 0x10C) == 0x338 || hu(kC + 0x10C) == 0x33A) && r.hu(0x330) == 0x4C02) r.w(0x3E0, 0);
  // 37-40
  if (r.w(0x29C) != 0 && cb != 0 && (rd32(Cd + 8) & 0x400000) == 0) {
    for (i32 i = 19; i >= 0; --i) r.w(0x2D0 + 4 * static_cast<u32>(i + 1), r.w(0x2D0 + 4 * static_cast<u32>(i)));
    r.w(0x2D0, w(kC + 0xC0));
  }
  r.w(0x284, w(kC + 0xC0));
  if (b(kB + 0xF3) != 0) r.w(0x26C, 0);
  r.add(0x274, -1);
}

// One fixture: a pattern everywhere and the fields a case sets.
struct Fix {
  std::vector<std::pair<u32, u64>> words;   // absolute address, value (4 bytes)
  std::vector<std::pair<u32, u32>> halves;  // absolute address, value
  std::vector<std::pair<u32, u32>> bytes;
  std::vector<u32> draws;
};

void place(const Fix& k, u32 salt) {
  fill_pattern(kR, kSideStateBytes, salt);
  fill_pattern(kB, 0x720, salt + 1);
  fill_pattern(kC, 0x720, salt + 2);
  fill_pattern(kBd, 0x30, salt + 3);
  fill_pattern(kCd, 0x30, salt + 4);
  fill_pattern(kCdRec, 0x10, salt + 5);
  fill_pattern(kPhase, 0x2000, salt + 6);
  fill_pattern(kLevels, 48 * 16, salt + 7);
  wr32(gp_word(kCurrentState), kR);
  wr32(gp_word(kOwnBlock), kB);
  wr32(gp_word(kOppositeBlock), kC);
  wr32(kB + 0xC0, kBd);
  wr32(kC + 0xC0, kCd);
  wr32(kCd + 0x0C, kCdRec);
  // Level table indices 2 hB1E + hB0 and + hB2 inside the fixture.
  wr16(kB + 0x1E, 2);
  wr16(kB + 0x00, 1);
  wr16(kB + 0x02, 3);
  wr32(kG, 1000);
  wr16(kH, 0);
  wr32(kK, 0);
  ram(kModeNumber)[0] = 0;
  wr32(kSeed, 0x1234);
  // Values the band tests and counters read as small signed numbers.
  for (u32 off : {0x3C4u, 0x3C6u, 0x3C8u, 0x3CAu, 0x3CEu, 0x3D0u, 0x3D2u, 0x3D4u, 0x3D6u, 0x3DAu, 0x38Eu})
    wr16(kR + off, 0x100);
  for (u32 off = 0x27C; off < 0x27C + 4 * 8; off += 4) wr32(kR + off, 5000);
  for (const auto& [a, v] : k.words) wr32(a, static_cast<u32>(v));
  for (const auto& [a, v] : k.halves) wr16(a, v);
  for (const auto& [a, v] : k.bytes) ram(a)[0] = static_cast<u8>(v);
}

class Update : public u16_support::Fixture<0x380000, 0x40C000, 0x388000> {
 protected:
  static harness::Setup setup(const Fix& k, u32 salt) {
    return u16_support::setup(k.draws, [k, salt](EeContext&) { place(k, salt); },
                              {{kR, kSideStateBytes}, {kSeed, 4}}, 0,
                              {{ram(kR), kSideStateBytes}, {ram(kSeed), 4}});
  }
  // Runs the case and compares the record with the model's.
  static harness::Outcome check(const Fix& k, u32 salt) {
    place(k, salt);
    Rec want;
    std::memcpy(want.b.data(), ram(kR), kSideStateBytes);
    u32 used = 0, seed = rd32(kSeed);
    model(want, k.draws, used, seed);
    const harness::Outcome o = harness::checked_run(kUpdate, setup(k, salt));
    for (u32 i = 0; i < kSideStateBytes; ++i) {
      EXPECT_EQ(ram(kR)[i], want.b[i]) << "byte +0x" << std::hex << i;
      if (ram(kR)[i] != want.b[i]) break;
    }
    EXPECT_EQ(rd32(kSeed), seed);
    EXPECT_EQ(u16_random::calls(), used);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9,
                                                 sp, gp, ra}));
    return o;
  }
};

constexpr u32 R_(u32 off) { return kR + off; }

TEST_F(Update, EveryStepFollowsTheDescription) {
  const std::vector<u32> many = {0x7FFFFFFF, 0x12345, 0x0, 0xFFF, 0x1000, 0x777, 0x3A5C, 0x1F};
  const std::vector<Fix> cases = {
      {{}, {}, {}, many},
      {{{R_(0x330), 0x400001}, {R_(0x54), 0}, {kBd + 0x24, 0}}, {}, {}, many},
      {{{R_(0x330), 0x2829}, {R_(0x54), 1}, {R_(0x7C), 0}}, {{kB + 0x40, 0x2000}, {kC + 0x40, 0x6000}}, {}, many},
      {{{kG, 3000}}, {{R_(0x3DA), 0}, {R_(0x3CA), 0x7FFF}}, {}, many},
      {{{kG, 0}}, {{R_(0x3C4), 0x7FFF}}, {}, many},
      {{{kG, 0}, {R_(0x7C), 1}}, {{R_(0x3C4), 0x7FFF}}, {}, many},
      {{{kG, 10000}}, {{R_(0x3C4), 0}, {R_(0x3C6), 0}, {R_(0x3C8), 0}, {R_(0x3CA), 0}}, {}, many},
      {{{kBd + 0x24, 0x30}}, {{kC + 0xC4, 20}}, {{kCd + 0x2C, 0}, {kCd + 0x2D, 25}}, many},
      {{{R_(0x338), 0x400000}}, {{kC + 0xC4, 5}}, {{kCd + 0x2C, 120}, {kCd + 0x2D, 10}}, many},
      {{{R_(0x338), 0x400000}}, {{kC + 0xC4, 15}}, {{kCd + 0x2C, 12}, {kCd + 0x2D, 10}}, many},
      {{{R_(0x33C), 0x280204}, {R_(0x340), 0x706}},
       {{R_(0x330), 0x2021}, {kC + 0x28, 4}, {kC + 0x10C, 0x5C7}},
       {},
       many},
      {{{R_(0x33C), 0x200000}, {R_(0x340), 0x412}, {R_(0x2AC), 0}, {kG, 100}},
       {{R_(0x330), 0x1052}, {kB + 0x40, 0x100}}, {{kCd + 0x2C, 3}, {kCd + 0x2D, 200}}, many},
      {{}, {{kB + 0x2A, 0x21}}, {{kB + 0x401, 0}}, many},
      {{{R_(0x50), 0}}, {{kC + 0x10C, 0x338}, {R_(0x330), 0x4C02}}, {}, many},
      // Each descriptor's level byte equal to its side's level; then B's
      // byte 0 with R+0x32C's bit 19 clear and byte +0xF3 with bit 7 set.
      {{}, {{kB + 0xC4, 7}, {kC + 0xC4, 9}}, {{kBd + 0x2C, 7}, {kCd + 0x2C, 9}}, many},
      {{{R_(0x32C), 0}}, {{kC + 0xC4, 9}}, {{kBd + 0x2C, 0}, {kB + 0xF3, 0x80}, {kCd + 0x2C, 9}}, many},
      // C's half +0x40 at 0x3000 and below 0 with R+0x340 at 0x607 and 0x706.
      {{{R_(0x33C), 0}, {R_(0x340), 0x607}}, {{kC + 0x40, 0x3000}}, {}, many},
      {{{R_(0x33C), 0}, {R_(0x340), 0x706}}, {{kC + 0x40, 0xFFFB}}, {}, many},
      // G at 2950 with R+0x2BC set: R+0x340 at 0x217, then the two codes of +0x330.
      {{{kG, 2950}, {R_(0x2BC), 1}, {R_(0x340), 0x217}}, {}, {}, many},
      {{{kG, 2950}, {R_(0x2BC), 1}, {R_(0x340), 5}}, {{R_(0x330), 0x2021}}, {}, many},
      {{{kG, 2950}, {R_(0x2BC), 1}, {R_(0x340), 5}}, {{R_(0x330), 0x2829}}, {}, many},
      // Signed halves and words at their tests' bounds and past the sign.
      {{}, {{R_(0x38E), 0x8000}}, {}, many},
      {{}, {{kB + 0x40, 0x2000}, {kC + 0x40, 0x6001}}, {}, many},
      {{{R_(0x24), 3}}, {{kB + 0x40, 0x2000}, {kC + 0x40, 0x6000}}, {}, many},
      {{{kG, 3000}}, {{R_(0x3C4), 0x8000}, {R_(0x3C6), 0x8001}, {R_(0x3C8), 0xFF00}, {R_(0x3CA), 0xFFFF}}, {}, many},
      {{{kG, 0}}, {{R_(0x3CE), 0x8000}, {R_(0x3D0), 0x8000}, {R_(0x3D2), 0x8000}, {R_(0x3D4), 0x8000},
                   {R_(0x3D6), 0xFFFF}}, {}, many},
      {{{kC + 0x70C, static_cast<u32>(-3099)}}, {{kC + 0x40, 0x3001}}, {}, many},
      {{{kC + 0x70C, static_cast<u32>(-3100)}}, {{kC + 0x28, 5}, {kC + 0x10C, 0x5C7}}, {}, many},
      {{{kG, 2951}}, {{kB + 0x2A, 0x20}}, {}, many},
      {{{kG, static_cast<u32>(-1)}}, {{kB + 0x2A, 0x8021}, {kH, 0x8000}}, {}, many},
      {{{kK, 1}}, {{kB + 0x1E, 0xFFFF}, {kB + 0x00, 0xFFFE}, {kB + 0x02, 0xFFFD}}, {}, many},
      {{{kK, static_cast<u32>(-1)}}, {{kC + 0x10C, 0x339}}, {}, many},
      {{}, {{kC + 0x10C, 0x33B}}, {}, many},
      {{}, {{kC + 0x10C, 0x338}, {R_(0x330), 0x4C03}}, {}, many},
      {{{R_(0x24), static_cast<u32>(-1)}, {R_(0x84), 0}}, {}, {}, many},
      // y near +0x8000 against a top band below zero: band 5.
      {{{kG, 0}, {R_(0x30), 0}},
       {{R_(0x3CE), 0x8000}, {R_(0x3D0), 0x8000}, {R_(0x3D2), 0x8000}, {R_(0x3D4), 0x8000}, {R_(0x3D6), 0x8000}},
       {},
       many},
      // R+0x2AC set with R+0x9C at 0: it stays 0.
      {{{R_(0x9C), 0}, {R_(0x2B0), 5}, {R_(0x33C), 0x80000}}, {}, {{kCd + 0x2C, 0}}, many},
      // The opposite distance below 0 and at 101.
      {{}, {{kC + 0xC4, 100}}, {{kCd + 0x2C, 3}, {kCd + 0x2D, 200}}, many},
      {{}, {{kC + 0xC4, 10}}, {{kCd + 0x2C, 111}, {kCd + 0x2D, 200}}, many},
      // R+0x2BC as step 22 sets it (bit 22 of R+0x338, C's level byte 0),
      // G at 2950: R+0x340 at 0x217, then the two codes of +0x330 and another.
      {{{R_(0x338), 0x400000}, {kG, 2950}, {R_(0x340), 0x217}}, {{kC + 0x28, 5}}, {{kCd + 0x2C, 0}}, many},
      {{{R_(0x338), 0x400000}, {kG, 2950}, {R_(0x340), 5}}, {{kC + 0x28, 5}, {R_(0x330), 0x2021}}, {{kCd + 0x2C, 0}},
       many},
      {{{R_(0x338), 0x400000}, {kG, 2950}, {R_(0x340), 5}}, {{kC + 0x28, 5}, {R_(0x330), 0x2829}}, {{kCd + 0x2C, 0}},
       many},
      {{{R_(0x338), 0x400000}, {kG, 2950}, {R_(0x340), 0x218}}, {{kC + 0x28, 5}, {R_(0x330), 0x2828}},
       {{kCd + 0x2C, 0}}, many},
      // R+0x2AC from bit 21 of R+0x33C, R+0x2BC clear: B's half +0x40 at
      // 0x3001 and 0x3000 with a pair, and a code one off its pair.
      {{{R_(0x33C), 0x200000}, {R_(0x338), 0}, {kG, 100}, {R_(0x340), 0x10F}},
       {{kC + 0x28, 5}, {R_(0x330), 0x2829}, {kB + 0x40, 0x3001}}, {{kCd + 0x2C, 0}}, many},
      {{{R_(0x33C), 0x200000}, {R_(0x338), 0}, {kG, 100}, {R_(0x340), 0x10F}},
       {{kC + 0x28, 5}, {R_(0x330), 0x2829}, {kB + 0x40, 0x3000}}, {{kCd + 0x2C, 0}}, many},
      {{{R_(0x33C), 0x200000}, {R_(0x338), 0}, {kG, 100}, {R_(0x340), 0x10E}},
       {{kC + 0x28, 5}, {R_(0x330), 0x2829}, {kB + 0x40, 0x100}}, {{kCd + 0x2C, 0}}, many},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "case " << i);
    for (const u32 mode : {0u, 4u, 5u, 7u, 0x85u}) {
      Fix k = cases[i];
      k.bytes.push_back({kModeNumber, mode});
      check(k, static_cast<u32>(i) * 3 + mode);
      if (HasFailure()) return;
      k.halves.push_back({kH, 1});
      check(k, static_cast<u32>(i) * 3 + mode + 1);
      if (HasFailure()) return;
    }
  }
}

// Steps 34-36 at the values where one term alone decides R+0x3E0 or
// R+0x3E4 (K set, M 0, 4 or 7, with and without the mode half): a negative
// R+0x50, an own kind 0x8021, and level table values
// (D0, P0 at entry 2 hB1E + hB0, D2, P2 at 2 hB1E + hB2) either side of 0.
TEST_F(Update, LevelFlagsAtTheirSignedTerms) {
  const std::vector<u32> many = {0x7FFFFFFF, 0x12345, 0x0, 0xFFF, 0x1000, 0x777, 0x3A5C, 0x1F};
  constexpr u32 kE0 = kLevels + 48 * 5, kE2 = kLevels + 48 * 7;  // 2 * 2 + 1 and 2 * 2 + 3
  const auto levels = [](i32 d0, i32 p0, i32 d2, i32 p2) {
    return std::vector<std::pair<u32, u64>>{{kE0 + 0x0C, static_cast<u32>(d0)}, {kE0 + 0x14, static_cast<u32>(p0)},
                                            {kE2 + 0x0C, static_cast<u32>(d2)}, {kE2 + 0x14, static_cast<u32>(p2)},
                                            {R_(0x330), 0}, {kK, 1}};
  };
  const struct {
    const char* what;
    std::vector<std::pair<u32, u64>> levels;
    u32 r50;   // R+0x50
    u16 kind;  // the own block's half +0x2A
    u32 r3e0, r3e4;  // with H and M clear
  } cases[] = {
      {"the first term holds", levels(0, 1000, 100, 100), 0, 0x20, 1, 1},
      {"R+0x50 negative clears R+0x3E0", levels(0, 1000, 100, 100), 0xFFFFFFFFu, 0x20, 0, 1},
      {"an own kind 0x8021 is not 0x21", levels(0, 1000, 100, 100), 0, 0x8021, 1, 1},
      {"P2 * 11 / 16 below 0", levels(450, 1200, 500, -100), 0, 0x20, 1, 1},
      {"P0 / 3 below 0 with D0 at 0", levels(0, -300, 10, 0), 0, 0x20, 0, 1},
      {"P2 / 2 below 0", levels(-120, -300, -20, -100), 0, 0x20, 1, 1},
      {"P0 / 8 below 0 with D0 at 0", levels(0, -80, 1, 0), 0, 0x20, 0, 1},
      // The divisions round toward zero: D0 = -101 below -300 / 3, and
      // D2 = -17 not above -100 / 6 = -16.
      {"D0 just below P0 / 3", levels(-101, -300, -20, -100), 0, 0x20, 1, 1},
      {"D2 just below P2 / 6", levels(-50, -300, -17, -100), 0, 0x20, 0, 1},
      // Under the mode half (K set) t = P0 * 10 / 16 is below 0 too.
      {"P0 * 10 / 16 below 0", levels(0, -1000, 100, 100), 0, 0x20, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fix k{c.levels, {{kB + 0x2A, c.kind}, {kC + 0x10C, 0}}, {{kB + 0x401, 0}}, many};
    k.words.push_back({R_(0x50), c.r50});
    for (const u32 mode : {0u, 4u, 7u}) {
      Fix km = k;
      km.bytes.push_back({kModeNumber, mode});
      check(km, 40 + mode);
      if (mode != 7) {
        EXPECT_EQ(rd32(R_(0x3E0)), c.r3e0) << "mode " << mode;
        EXPECT_EQ(rd32(R_(0x3E4)), c.r3e4) << "mode " << mode;
      }
      km.halves.push_back({kH, 1});
      check(km, 41 + mode);
      if (mode != 7) {  // the same answers with t = P0 * 10 / 16
        EXPECT_EQ(rd32(R_(0x3E0)), c.r3e0) << "mode " << mode << " under the mode half";
        EXPECT_EQ(rd32(R_(0x3E4)), c.r3e4) << "mode " << mode << " under the mode half";
      }
      if (HasFailure()) return;
    }
  }
}

// Step 5's second term: C's signed level below R+0x2A0 with the same
// descriptor kept; bit 15 set makes it negative.
TEST_F(Update, TheOppositeLevelWithBit15SetIsBelow) {
  for (const u32 level : {0x8000u, 0x0001u}) {
    SCOPED_TRACE(level);
    const Fix k{{{R_(0x284), kCd}, {R_(0x2A0), 0}}, {{kC + 0xC4, level}}, {}, {0}};
    check(k, 12);
    EXPECT_EQ(rd32(R_(0x29C)), level == 0x8000u ? 1u : 0u);
  }
}

// One path counted from the layout: the 872 words from the start to the
// return's slot, less the words each taken branch passes over (step 3's
// clears 4, step 4's test 10, step 8's resets 5, steps 9 and 10 5 each,
// step 12's low band 9 + 2 + 56, step 13 3, step 14's bands 19, step 15 3,
// step 18 28, step 19 4, step 23 22, step 26 39, step 28 2, step 29 8 + 8,
// step 30 83, step 33 32, steps 37-38 132, step 40 1).
TEST_F(Update, ChargesOfOnePath) {
  Fix k{{{kBd + 0x24, 0}, {kC + 0x3F8, 0}, {kC + 0x3F4, 1}, {R_(0x330), 0}, {R_(0x32C), 0}, {R_(0x338), 0},
         {kG, 0}, {kB + 0x3E8, 0}, {kB + 0x3EC, 0}, {kB + 0x3F0, 0}, {kC + 0x3E8, 0}, {kC + 0x3EC, 0},
         {kC + 0x3F0, 0}, {R_(0x7C), 1}, {R_(0x30), 0}, {R_(0x2B0), 0}, {R_(0x33C), 0}, {R_(0x340), 0},
         {R_(0x84), 0xFFFFFFFFu}, {R_(0x284), kCd}, {R_(0x2A0), 0}},
        {{R_(0x3C4), 0x7FFF}, {kC + 0x40, 0}, {kC + 0x28, 0}, {kC + 0xC4, 0}},
        {{kBd + 0x2C, 0}, {kCd + 0x2C, 0}, {kC + 0xF3, 0}, {kB + 0xF3, 0}, {kC + 0x135, 0}},
        {0, 0}};
  harness::Setup s = setup(k, 7);
  const auto base = s.init;
  s.init = [base](EeContext& c) {
    base(c);
    std::memset(ram(kPhase), 0, 0x2000);
  };
  const harness::Outcome o = harness::checked_run(kUpdate, s);
  EXPECT_EQ(u16_random::calls(), 2u);
  EXPECT_EQ(o.cycles, 872u - 480);
}

// Step 26's draw against half +0x38E (0x100 here), R+0x84 not negative and
// R+0x24 below 2: below it the store of
// R+0xF0 is passed over (the block from the call's return, 6), at it or
// above R+0xF0 = 1 (and the word falling into step 27, 7).
TEST_F(Update, StepTwentySixChargesByItsDraw) {
  const struct {
    u32 draw;
    u64 own;
  } cases[] = {{0x0FF, 6}, {0x100, 7}, {0xFFFFF0FF, 6}, {0x7FFFFFFF, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.draw);
    // y below R+0x3D0 + 128: band 1 in R+0x24.
    const Fix k{{{R_(0x84), 0}, {R_(0xF0), 0x5A5A5A5A}}, {{R_(0x3D0), 0x7000}}, {}, {c.draw}};
    check(k, 11);
    if (HasFailure()) return;
    EXPECT_EQ(harness::own_cycles(kUpdate, 0x3824E4, 0x382500, setup(k, 11)).own, c.own);
  }
}

// ---- the stated examples ----------------------------------------------------------

// Step 12 below R+0x3C4 and step 13: R+0x94 drops by 3, 2 or 0 in one call.
TEST_F(Update, TheLowBandLowersR94) {
  const struct {
    const char* what;
    bool sources;  // the four block words not all zero
    u32 r7c;
    i32 drop;
  } cases[] = {{"sources, R+0x7C clear", true, 0, 3}, {"no sources, R+0x7C clear", false, 0, 2},
               {"sources, R+0x7C set", true, 1, 0}, {"no sources, R+0x7C set", false, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fix k{{{kG, 0}, {R_(0x7C), c.r7c}, {R_(0x94), 100}}, {{R_(0x3C4), 0x7FFF}}, {{kC + 0x135, 0}}, {0}};
    for (u32 a : {kB + 0x3E8, kB + 0x3EC, kB + 0x3F0, kC + 0x3E8, kC + 0x3EC, kC + 0x3F0})
      k.words.push_back({a, c.sources && a == kC + 0x3F0 ? 1 : 0});
    check(k, 1);
    EXPECT_EQ(static_cast<i32>(rd32(R_(0x94))), 100 - c.drop);
    EXPECT_EQ(rd32(R_(0x38)), 0u);
  }
}

// Step 30: with bit 0 of R+0x330, R+0x54 at 0 and bit 4 of B'+0x24 the
// countdown stays and no further draw is made; without bit 4 three draws.
TEST_F(Update, TheCountdownDrawsThreeTimesOrNotAtAll) {
  for (const bool held : {true, false}) {
    Fix k{{{R_(0x330), 1}, {R_(0x54), 0}, {R_(0x70), 77}, {kBd + 0x24, held ? 0x10u : 0u}, {R_(0x84), -1}},
          {{R_(0x3CA), 0}, {R_(0x3C8), 0}, {R_(0x3C6), 0}, {R_(0x3C4), 0}},
          {},
          {0, 0, 0, 0x13, 0x7, 0x1F}};
    check(k, 2);
    // Steps 4, 11 and 12's top band draw before.
    EXPECT_EQ(u16_random::calls(), held ? 3u : 6u);
    EXPECT_EQ(rd32(R_(0x70)), held ? 77u : 20u + 3 + 7 + 15);
  }
}

// Step 33 in mode 7: the word at R+0x27C + 4 hB2 is lowered by P2 / 6000,
// never below 0; with hB0 = hB2 both values see the lowered word.
TEST_F(Update, ModeSevenLowersTheAccumulator) {
  const struct {
    u32 hB0;
    u32 word;
    i32 p2;
    u32 after;
  } cases[] = {{1, 5000, 60000, 4990}, {1, 3, 60000, 0}, {3, 5000, 18000, 4997}, {3, 2, 59999, 0}};
  for (const auto& c : cases) {
    Fix k{{{R_(0x27C + 4 * 3), c.word}, {kLevels + 48 * (4 + 3) + 0x14, static_cast<u32>(c.p2)}},
          {{kB + 0x00, c.hB0}},
          {{kModeNumber, 7}},
          {0}};
    check(k, 3);
    EXPECT_EQ(rd32(R_(0x27C + 4 * 3)), c.after);
  }
}

// Step 38: the history moves by one, element 20 lost, element 0 the opposite
// descriptor.
TEST_F(Update, TheHistoryShiftsByOne) {
  Fix k{{{R_(0x29C), 0}, {R_(0x284), 0}, {kCd + 0x08, 0}}, {}, {{kCd + 0x2C, 9}}, {0}};
  for (u32 i = 0; i < 21; ++i) k.words.push_back({R_(0x2D0 + 4 * i), 100 + i});
  const harness::Outcome o = check(k, 4);
  EXPECT_EQ(rd32(R_(0x2D0)), kCd);
  for (u32 i = 1; i < 21; ++i) EXPECT_EQ(rd32(R_(0x2D0 + 4 * i)), 100 + i - 1) << i;
  // The count of matches is called once, and nothing prints a break.
  u32 counts = 0;
  for (const auto& call : o.calls) counts += call.target == kCount;
  EXPECT_EQ(counts, 1u);
}

TEST_F(Update, NoBreakIsReported) {
  testsupport::StderrCapture cap;
  check({{{kC + 0x3F8, 0x80000000u}, {kLevels + 48 * 7 + 0x14, 0x80000000u}}, {}, {{kModeNumber, 7}}, {0}}, 5);
  for (const std::string& line : cap.lines()) EXPECT_EQ(line.find("[ee] break"), std::string::npos) << line;
}

// ---- the entry sweep ----------------------------------------------------------------

TEST_F(Update, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kUpdate, kUpdateEnd}});
  EXPECT_EQ(mine.size() - 1, 12u);
  Fix k{{}, {}, {}, {0}};
  harness::Setup s = setup(k, 6);
  s.max_dispatches = 500;
  s.frame = 0x30;
  s.init = [k](EeContext& c) {
    c.gpr[sp].lo = kSp;
    c.gpr[gp].lo = kGp;
    u16_random::answer({1});
    place(k, 6);
    c.gpr[v1].lo = kR;
    c.gpr[a0].lo = kB;
    c.gpr[a1].lo = kC;
    c.gpr[a2].lo = 0;
    c.gpr[a3].lo = kR + 0x2D0;
    c.gpr[t1].lo = 0;
    c.gpr[t2].lo = 0;
  };
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
