// The state set-up of the overlay record at 0x1FC4A40 in unit 0x3E0000,
// with the game's random generator (unit 0x40C000) and text lookup (unit
// 0x3E4000) real over fixture records, and the angle wrap of unit 0x348000
// answering call by call: every field each routine writes, the fields it
// must leave alone, the generator's steps against host arithmetic, the
// texts' addresses, the registers left and the charges.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/units/00348000/e_00348000.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/services_test.h"

ANSWERS_IN_TURN_UNIT(00348000)

namespace {

using namespace services_test;

constexpr u32 kState0 = 0x3E1B40, kState2 = 0x3E1BB0, kState3 = 0x3E1BC8, kWrap = 0x34A570, kRandom = 0x40FBD0;
constexpr u32 kR = 0x1FC4A40, kTexts = 0x1FC4A30, kGen = 0x260000, kSeed = kGen + 0x58;
constexpr u32 kStrings = 0x270000;

class Record : public Fixture<0x3E0000, 0x40C000, 0x3E4000, 0x348000> {};

u32 step(u32& seed) {
  seed = seed * 0x41C64E6Du + 0x3039u;
  return seed & 0x7FFFFFFFu;
}

// The record and its neighbours, every byte distinct.
void put_record() {
  for (u32 i = 0; i < 0x70; ++i) ram(kTexts + i)[0] = static_cast<u8>(0x91 + 7 * i);
}

// Text n of the fixture table is n + 1 letters long.
u32 text_address(u32 n) {
  u32 a = kStrings;
  for (u32 k = 0; k < n; ++k) a += k + 2;
  return a;
}

void put_strings() {
  wr32(0x46AF40, kStrings);
  for (u32 k = 0; k < 0xD0; ++k) {
    const u32 a = text_address(k);
    for (u32 j = 0; j <= k; ++j) ram(a + j)[0] = static_cast<u8>('a' + (k + j) % 26);
    ram(a + k + 1)[0] = 0;
  }
}

harness::Setup setup(u32 seed) {
  return {.init = from_marked(kSp, kGp,
                              [seed](EeContext& c) {
                                put_record();
                                put_strings();
                                wr32(0x4F5A8C, kGen);
                                wr32(kSeed, seed);
                                answers_in_turn::restart();
                                c.fpr[0] = 0x12345678;
                                c.fpr[1] = 0x23456789;
                              }),
          .writes = {{kTexts, 0x10}, {kR, 0x38}, {kR + 0x40, 12}, {kSeed, 4}}};
}

// The record's bytes outside `written` (offsets from kTexts) as put_record left them.
void expect_untouched(std::initializer_list<std::pair<u32, u32>> written) {
  for (u32 i = 0; i < 0x70; ++i) {
    bool in = false;
    for (const auto& [off, n] : written) in |= i >= off && i < off + n;
    if (!in) {
      EXPECT_EQ(ram(kTexts + i)[0], static_cast<u8>(0x91 + 7 * i)) << std::hex << "byte 0x" << kTexts + i;
    }
  }
}

TEST_F(Record, StateZeroTakesTwoRandomNumbers) {
  // Seeds whose first or second number has the low byte 0x00 or 0xFF.
  std::vector<u32> seeds = {0x9E3779B9u, 0x00000001u};
  for (u32 want_low : {0x00u, 0xFFu}) {
    for (int which : {1, 2}) {
      for (u32 s = 0xFFFFFF00u; s != 0; ++s) {
        u32 t = s;
        const u32 r1 = step(t), r2 = step(t);
        if (((which == 1 ? r1 : r2) & 0xFF) == want_low) {
          seeds.push_back(s);
          break;
        }
      }
    }
  }
  for (u32 seed : seeds) {
    SCOPED_TRACE(seed);
    u32 t = seed;
    const u32 r1 = step(t), r2 = step(t);
    const harness::Outcome o = harness::checked_run(kState0, setup(seed));
    EXPECT_EQ(rd32(kSeed), t) << "two steps";
    EXPECT_EQ(rd16(kR + 0), 0);
    EXPECT_EQ(rd16(kR + 2), 0);
    EXPECT_EQ(rd16(kR + 6), 0);
    EXPECT_EQ(rdf(kR + 0x24), static_cast<float>(192 + (r1 & 0xFF)));
    EXPECT_EQ(rdf(kR + 0x28), static_cast<float>(96 + (r2 & 0xFF)));
    EXPECT_GE(rdf(kR + 0x24), 192.0f);
    EXPECT_LE(rdf(kR + 0x24), 447.0f);
    EXPECT_GE(rdf(kR + 0x28), 96.0f);
    EXPECT_LE(rdf(kR + 0x28), 351.0f);
    EXPECT_EQ(rd32(kR + 0x2C), 0u);
    EXPECT_EQ(rd32(kR + 0x30), 0u);
    EXPECT_EQ(rd16(kR + 0x34), 0);
    expect_untouched({{0x10, 4}, {0x16, 2}, {0x34, 0x10}, {0x44, 2}});
    EXPECT_EQ(o.ctx.gpr[v0].lo, (r2 & 0xFF) + 0x60);
    EXPECT_EQ(o.ctx.fpr[0], bits(static_cast<float>((r2 & 0xFF) + 0x60)));
    EXPECT_EQ(o.ctx.fpr[1], 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(call_targets(o), std::vector<u32>{}) << "the generator runs real";
    EXPECT_EQ(harness::own_cycles(kState0, kState0, kState2, setup(seed)).own, 28u);
    EXPECT_EQ(o.cycles, 28u + 12 * 2);
  }
}

TEST_F(Record, StateTwoLeavesTheRest) {
  const harness::Outcome o = harness::checked_run(kState2, setup(5));
  EXPECT_EQ(rd16(kR + 0), 2);
  EXPECT_EQ(rd16(kR + 2), 0);
  expect_untouched({{0x10, 4}});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x1FC0000u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 2u);
  EXPECT_EQ(o.ctx.gpr[a0].lo, kR);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
  EXPECT_EQ(o.stores.size(), 2u);
  EXPECT_EQ(o.cycles, 6u);
}

// Three numbers, each converted and wrapped; texts 0xCC to 0xCF. The
// charge: 12, 11 per angle, 3, 9 per text, 4.
TEST_F(Record, StateThreeTakesThreeAnglesAndFourTexts) {
  answers_in_turn::answers[kWrap] = {{0, bits(1.5f)}, {0, bits(-2.25f)}, {0, 0x80000000u}};
  const u32 seed = 0xDEADBEEF;
  u32 t = seed;
  const u32 r[3] = {step(t), step(t), step(t)};
  const harness::Setup s = setup(seed);
  const harness::Outcome o = harness::checked_run(kState3, s);
  EXPECT_EQ(rd32(kSeed), t) << "three steps";
  EXPECT_EQ(rd16(kR + 0), 3);
  EXPECT_EQ(rd16(kR + 6), 0);
  EXPECT_EQ(rd32(kR + 0x40), bits(1.5f));
  EXPECT_EQ(rd32(kR + 0x44), bits(-2.25f));
  EXPECT_EQ(rd32(kR + 0x48), 0x80000000u);
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(rd32(kTexts + 4 * k), text_address(0xCC + k)) << "text " << k;
  expect_untouched({{0x00, 0x10}, {0x10, 2}, {0x16, 2}, {0x50, 12}});
  const std::vector<harness::StubCall> calls = o.calls;
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kWrap, kWrap, kWrap}));
  // CVT.S.W under the console's rules (toward zero for numbers above 2^24).
  for (u32 k = 0; k < 3; ++k) EXPECT_EQ(calls[k].f12, fpu_cvt_s(static_cast<i32>(r[k]))) << k;
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0x1FC4A3Cu);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 reg : {s0, s1}) EXPECT_EQ(o.ctx.gpr[reg].lo, harness::register_mark(reg));
  EXPECT_EQ(harness::own_cycles(kState3, kState3, 0x3E1C68, s).own, 12u + 11 * 3 + 3 + 9 * 4 + 4);
}

}  // namespace
