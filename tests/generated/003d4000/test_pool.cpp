// Forty pool objects from the four templates, the Hermite table and the five
// channels, 0x3D6BC0 of unit 0x3D4000. Units 0x3D0000 (the pool 0x3D1A80,
// modelled on its count word, and the template set-up), 0x3D8000 (the random
// float 0x3D8128, answering a script in turn) and 0x348000 (the rotation and
// the transform, noting the vector handed over) are this test's stand-ins;
// the identity is a recording stub. The node data at 0x44C170-0x44C19F (hermite_fixture.h), the
// vector at 0x521C00, the gp floats and the draws are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "generated/units/003d0000/e_003d0000.h"
#include "generated/units/003d8000/e_003d8000.h"
#include "generated/units/00348000/e_00348000.h"
#include "tests/generated/003d4000/hermite_fixture.h"
#include "tests/generated/003d4000/unit_3d4000.h"
#include "tests/generated/common/services_test.h"
#include "tests/support/capture_stderr.h"

namespace pool_stand_in {

inline constexpr u32 kPool = 0x445690, kCountWord = 0x300000 - 0x6974;  // gp-0x6974 for the tests' gp
inline std::vector<u32> draws;  // the random floats in turn (0 past the list)
inline std::size_t drawn = 0;
inline std::vector<std::array<u8, 16>> handed;  // the vector at a2 of each transform

inline void restart() {
  drawn = 0;
  handed.clear();
}

template <u32 Base>
void enter(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<Base>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  if (target == 0x3D1A80) {  // as the pool does: the old count's record, the count at most 64
    const u32 i = guest_ram::rd32(kCountWord);
    guest_ram::wr32(kCountWord, i + 1 < 64 ? i + 1 : 64);
    c.gpr[2].lo = kPool + 0x70 * i;
  } else if (target == 0x3D8128) {
    c.fpr[0] = drawn < draws.size() ? draws[drawn] : 0;
    ++drawn;
  } else if (target == 0x34A7A8) {
    std::array<u8, 16> v;
    std::memcpy(v.data(), guest_ram::ram(static_cast<u32>(c.gpr[6].lo)), 16);
    handed.push_back(v);
  }
}

}  // namespace pool_stand_in

void unit_003d0000(EeContext& c, u32 e, u32 d) { pool_stand_in::enter<0x3D0000>(c, e, d); }
HARNESS_UNIT_STEP(003d0000)
void unit_003d8000(EeContext& c, u32 e, u32 d) { pool_stand_in::enter<0x3D8000>(c, e, d); }
HARNESS_UNIT_STEP(003d8000)
void unit_00348000(EeContext& c, u32 e, u32 d) { pool_stand_in::enter<0x348000>(c, e, d); }
HARNESS_UNIT_STEP(00348000)

namespace {

using namespace services_test;
using pool_stand_in::kPool;
using U = kit::UnitInfo<0x3D4000>;
using hermite_fixture::kD;
using hermite_fixture::kX;
using hermite_fixture::kY;

constexpr u32 kMake = 0x3D6BC0, kEnd = 0x3D6FD8;
constexpr u32 kPoolCall = 0x3D1A80, kTemplate = 0x3D1B68, kRandF = 0x3D8128, kIdentity = 0x356710,
              kRotY = 0x34ACB8, kVecMat = 0x34A7A8;
constexpr u32 kArg = 0x230000, kChannels = 0x238000, kTable = 0x444CD8, kTableBytes = 0x780;
constexpr u32 kMsp = kSp - 0x130;

// Game data as fixtures.
constexpr float kVec[4] = {3.0f, -1.5f, 8.0f, 1.0f};
constexpr float kSpread = 0.5f, kUpper = 2.0f;

class Pool : public Fixture<0x3D4000, 0x3D0000, 0x3D8000, 0x348000, 0x354000> {};

u8 fill(u32 a) { return static_cast<u8>(0x3B + 5 * a + (a >> 8)); }
u32 fill32(u32 a) {
  u32 w = 0;
  for (u32 i = 0; i < 4; ++i) w |= u32{fill(a + i)} << (8 * i);
  return w;
}

// The draws: three per object, distinct; the first object's all 0.
std::vector<u32> draw_list() {
  std::vector<u32> d;
  for (u32 n = 0; n < 120; ++n) d.push_back(n < 3 ? 0u : bits(static_cast<float>(n) / 128.0f));
  return d;
}

u32 channel_object(u32 k) { return kArg + 0x620 + 0x70 * k; }
u32 block_c(u32 k) { return kChannels + 0x20 * k; }
u32 word_p(u32 k) { return kChannels + 0x100 + 0x10 * k; }

harness::Setup make_setup(u32 pooled) {
  harness::Spans writes = {{kTable, kTableBytes}, {kChannels, 0x200}};
  for (u32 k = 0; k < 5; ++k) writes = writes + harness::Spans{{channel_object(k) + 8, 4}};
  for (u32 n = 0; n <= 64; ++n) writes = writes + harness::Spans{{kPool + 0x70 * n + 0x44, 4}};
  return {.init = from_marked(kSp, kGp,
                              [pooled](EeContext& c) {
                                pool_stand_in::restart();
                                pool_stand_in::draws = draw_list();
                                wr32(pool_stand_in::kCountWord, pooled);
                                for (u32 a = kTable; a < kTable + kTableBytes; ++a) ram(a)[0] = fill(a);
                                for (u32 a = kPool; a < kPool + 0x70 * 65; ++a) ram(a)[0] = fill(a);
                                for (u32 a = kArg; a < kArg + 0x850; ++a) ram(a)[0] = fill(a);
                                for (u32 a = kChannels; a < kChannels + 0x200; ++a) ram(a)[0] = fill(a);
                                for (u32 k = 0; k < 5; ++k) {
                                  wr32(channel_object(k) + 0x28, block_c(k));
                                  wr32(channel_object(k) + 0x30, word_p(k));
                                }
                                hermite_fixture::write_nodes();
                                for (u32 j = 0; j < 4; ++j) wrf(0x521C00 + 4 * j, kVec[j]);
                                wrf(kGp - 0x7BCC, kSpread);
                                wrf(kGp - 0x7BC8, kUpper);
                                c.gpr[a0].lo = kArg;
                                for (u32 f = 20; f <= 22; ++f) c.fpr[f] = 0x01010101u * f;
                              }),
          .memory = {{ram(kTable), kTableBytes}, {ram(kChannels), 0x200}, {ram(kPool), 0x70 * 65}},
          .writes = writes};
}

// The table area 0x444CD8-0x445457 as the routine leaves it.
std::vector<u8> table_after(const std::vector<u32>& objects) {
  std::vector<u8> t(kTableBytes);
  for (u32 i = 0; i < kTableBytes; ++i) t[i] = fill(kTable + i);
  auto put = [&](u32 addr, u32 w) { std::memcpy(&t[addr - kTable], &w, 4); };
  for (u32 i = 0; i < 40; ++i) put(kTable + 4 * i, objects[i]);
  const hermite_fixture::Table h = hermite_fixture::host_table();
  // The copy: x[0..3], then what z[4..19] held before.
  for (u32 j = 0; j < 4; ++j) put(0x445408 + 4 * j, bits(kX[j]));
  for (u32 j = 4; j < 20; ++j) put(0x445408 + 4 * j, fill32(0x444D78 + 4 * j));
  for (u32 j = 0; j < 8; ++j) put(0x444D78 + 4 * j, h.z[j]);
  for (u32 j = 0; j < 4; ++j) put(0x444DC8 + 4 * j, h.D[0][j]);
  for (u32 k = 1; k < 8; ++k)
    for (u32 i = 0; i + k < 8; ++i) put(0x444DC8 + 0x50 * k + 4 * i, h.D[k][i]);
  return t;
}

u32 angle(u32 r) { return fpu_sub(bits(kUpper), fpu_mul(r, bits(kSpread))); }

// The template choice: 0 through all three compares, 1, 2, 3 at the first,
// second and third.
constexpr u32 kSelect[4] = {20, 16, 18, 19};

u64 cycles_of_objects() {
  u64 n = 0;
  for (u32 i = 0; i < 40; ++i) n += 34 + kSelect[i % 4];
  return n;
}

TEST_F(Pool, FortyObjectsTheHermiteTableAndTheChannels) {
  const harness::Setup s = make_setup(0);
  const harness::Outcome o = harness::checked_run(kMake, s);
  // The calls per object, in order.
  std::vector<u32> want;
  for (u32 i = 0; i < 40; ++i)
    want.insert(want.end(), {kPoolCall, kTemplate, kRandF, kRandF, kIdentity, kRotY, kVecMat, kRandF});
  ASSERT_EQ(call_targets(o), want);
  const std::vector<u32> d = draw_list();
  std::vector<u32> objects;
  for (u32 i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    const u32 obj = kPool + 0x70 * i;
    objects.push_back(obj);
    const harness::StubCall* k = &o.calls[8 * i];
    EXPECT_EQ(k[1].a[0], obj);
    EXPECT_EQ(k[1].a[1], kArg + 0x70 * (i % 4)) << "template i mod 4";
    EXPECT_EQ(k[4].a[0], kMsp);
    EXPECT_EQ(k[5].a[0], kMsp);
    EXPECT_EQ(k[5].a[1], kMsp);
    EXPECT_EQ(k[5].f12, angle(d[3 * i + 1]));
    EXPECT_EQ(k[6].a[0], obj + 0x50);
    EXPECT_EQ(k[6].a[1], kMsp);
    EXPECT_EQ(k[6].a[2], kMsp + 0x40);
    // Only x scaled, by the first draw; the rest of the vector as it stands.
    const u32 v[4] = {fpu_mul(bits(kVec[0]), d[3 * i]), bits(kVec[1]), bits(kVec[2]), bits(kVec[3])};
    EXPECT_EQ(std::memcmp(pool_stand_in::handed[i].data(), v, 16), 0);
    // The stored angle from the third draw.
    EXPECT_EQ(rd32(obj + 0x44), angle(d[3 * i + 2]));
  }
  EXPECT_EQ(rd32(kPool + 0x44), bits(kUpper)) << "r = 0 gives exactly the upper angle";
  EXPECT_EQ(o.calls[5].f12, bits(kUpper));
  EXPECT_EQ(rd32(pool_stand_in::kCountWord), 40u);
  u3d4000::expect_same(o.memory[0], table_after(objects), kTable);
  // The stated shape: nodes twice each, row 1 derivative and slope in turn.
  for (u32 j = 0; j < 8; ++j) EXPECT_EQ(rd32(0x444D78 + 4 * j), bits(kX[j / 2]));
  EXPECT_EQ(rd32(0x444DC8 + 0x50), bits(kD[0]));
  EXPECT_EQ(rd32(0x444DC8 + 0x54), bits((kY[1] - kY[0]) / (kX[1] - kX[0])));
  EXPECT_EQ(rd32(0x444DC8 + 0x68), bits(kD[3]));
  // The channels: slots 0 to 4, the one at a0+0x700 inactive.
  std::vector<u8> ch(0x200);
  for (u32 i = 0; i < 0x200; ++i) ch[i] = fill(kChannels + i);
  for (u32 k = 0; k < 5; ++k) {
    const u32 slot = k, active = k == 2 ? 0 : 1, zero = 0;
    std::memcpy(&ch[block_c(k) - kChannels], &slot, 4);
    std::memcpy(&ch[block_c(k) - kChannels + 4], &active, 4);
    std::memcpy(&ch[word_p(k) - kChannels], &zero, 4);
    EXPECT_EQ(rd32(channel_object(k) + 8), 1u);
    EXPECT_EQ(rd32(channel_object(k) + 4), fill32(channel_object(k) + 4));
    EXPECT_EQ(rd32(channel_object(k) + 0xC), fill32(channel_object(k) + 0xC));
  }
  u3d4000::expect_same(o.memory[1], ch, kChannels);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 f = 20; f <= 22; ++f) EXPECT_EQ(o.ctx.fpr[f], 0x01010101u * f);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, gp, sp, ra}));
  // The set-up, the objects, the source copy, the node copy, the slopes, the
  // doubling, the six rows, the channels and the return.
  EXPECT_EQ(o.cycles, 36 + cycles_of_objects() + 9 + 72 + 160 + 4 + 51 + 3 + 52 + 5 + 531 + 59);
  EXPECT_EQ(cycles_of_objects(), 2090u);
}

TEST_F(Pool, APoolAtItsEndGivesOneRecordForTheRest) {
  const harness::Setup s = make_setup(40);
  const harness::Outcome o = harness::checked_run(kMake, s);
  ASSERT_EQ(o.calls.size(), 320u);
  const std::vector<u32> d = draw_list();
  std::vector<u32> objects;
  for (u32 i = 0; i < 40; ++i) objects.push_back(kPool + 0x70 * (i < 24 ? 40 + i : 64));
  for (u32 i = 0; i < 40; ++i) EXPECT_EQ(rd32(kTable + 4 * i), objects[i]) << i;
  EXPECT_EQ(objects[39], 0x447290u);
  // The last of the sixteen objects on the one record wins.
  EXPECT_EQ(rd32(0x447290 + 0x44), angle(d[3 * 39 + 2]));
  EXPECT_EQ(o.calls[8 * 39 + 6].a[0], 0x447290u + 0x50);
  EXPECT_EQ(rd32(pool_stand_in::kCountWord), 64u);
  u3d4000::expect_same(o.memory[0], table_after(objects), kTable);
}

TEST_F(Pool, TheNodeCopyOfASecondRunHoldsTheDoubledNodes) {
  const harness::Setup first = make_setup(0);
  harness::Setup again = first;
  again.init = [first](EeContext& c) {
    first.init(c);
    // The table as a first run leaves it: the nodes doubled.
    for (u32 j = 0; j < 8; ++j) wrf(0x444D78 + 4 * j, kX[j / 2]);
  };
  harness::checked_run(kMake, again);
  EXPECT_EQ(rd32(0x445408 + 4 * 4), bits(kX[2]));
  EXPECT_EQ(rd32(0x445408 + 4 * 5), bits(kX[2]));
  EXPECT_EQ(rd32(0x445408 + 4 * 6), bits(kX[3]));
  EXPECT_EQ(rd32(0x445408 + 4 * 7), bits(kX[3]));
  EXPECT_EQ(rd32(0x445408 + 4 * 8), fill32(0x444D78 + 4 * 8));
}

TEST_F(Pool, EveryEntryStartsAtItsLabelAndEnds) {
  testsupport::StderrCapture quiet;
  constexpr u32 kScratch = 0x200000, kScratchBytes = 0x2000;
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         pool_stand_in::restart();
                                         pool_stand_in::draws = {};
                                         wr32(pool_stand_in::kCountWord, 0);
                                         std::memset(ram(kScratch), 0, kScratchBytes);
                                         for (u32 off = 0; off < 0x130; off += 8) wr64(kSp + off, 0x1000);
                                         for (u32 k = 0; k < 5; ++k) wr32(kSp + 0x50 + 4 * k, kScratch);
                                         wr32(kScratch + 0x28, kScratch + 0x100);
                                         wr32(kScratch + 0x30, kScratch + 0x110);
                                         for (u32 k = 0; k < 5; ++k) {  // the channels of a0 = the scratch
                                           wr32(kScratch + 0x620 + 0x70 * k + 0x28, kScratch + 0x100);
                                           wr32(kScratch + 0x620 + 0x70 * k + 0x30, kScratch + 0x110);
                                         }
                                         for (u32 r = 1; r < 32; ++r)
                                           if (r != sp && r != gp && r != ra) c.gpr[r].lo = kScratch;
                                         // Each loop entered for its last pass.
                                         c.gpr[s0].lo = 39;
                                         c.gpr[t2].lo = 3;
                                         c.gpr[v1].lo = 0x4C;
                                         switch (harness::sweep_address()) {
                                           case 0x3D6D60: c.gpr[s0].lo = 3; break;
                                           case 0x3D6DD8: c.gpr[s0].lo = 2; break;
                                           case 0x3D6E28: c.gpr[s0].lo = 3; break;
                                           case 0x3D6E70:
                                           case 0x3D6E80:
                                             c.gpr[s0].lo = 6;
                                             c.gpr[a3].lo = 6;
                                             c.gpr[t0].lo = 5;
                                             c.gpr[t1].lo = 7;
                                             c.gpr[t2].lo = 7;
                                             c.gpr[t3].lo = 0x50;
                                             c.gpr[v0].lo = 1;
                                             break;
                                         }
                                       }),
                   .writes = {{kScratch, kScratchBytes}, {kTable, kTableBytes}, {kPool, 0x70 * 65}},
                   .frame = 0x130};
  const std::vector<u32> mine = harness::entries_in<U>({{kMake, kEnd}});
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
  EXPECT_EQ(mine.size() - 1, 16u);
}

}  // namespace
