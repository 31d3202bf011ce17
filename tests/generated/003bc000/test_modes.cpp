// The mode pair's predicates, the switch to (2, 6), the counter word and its
// reload, of unit 0x3BC000 (with the harness probes); every other unit is a
// recording stub.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3BC000>;

// Each test seeds emulated memory and registers, runs one routine of the unit through run(), then
// checks registers, memory, recorded calls and the exact cycle count. The routines share state
// held at fixed offsets from gp: a pair of adjacent halfwords, a reload halfword and a counter
// word. run() lays down a byte pattern before the test's own values, so neighbouring words can be
// compared with the pattern afterwards.
constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
// kSub is kMode + 2, so the pair fills one aligned word and a four-byte span at kMode covers both
// halves.
constexpr u32 kMode = kGp - 0x74D0, kSub = kGp - 0x74CE, kReload = kGp - 0x74D8, kCounter = kGp - 0x629C;
constexpr u32 kIs28 = 0x3BDEB8, kIs27 = 0x3BDEE0, kSwitch = 0x3BDF08, kIs2x = 0x3BDF38;
constexpr u32 kCount = 0x3BDF60, kReloadIf = 0x3BDF68, kModeSwitch = 0x3B9078;
constexpr u32 kRecord = 0x100000;  // the record whose +0x1C 0x3BDF68 tests

// The small-data words around the pair, the reload halfword and the counter:
// distinct bytes, so that a store of the wrong width or place shows.
u8 fill(u32 a) { return static_cast<u8>(0x30 + (a & 0x3F)); }
// Little-endian, as the routines' loads see it: at kMode - 4 (0x5F8B2C) the bytes are 5C 5D 5E 5F,
// giving 0x5F5E5D5C.
u32 fill32(u32 a) { return fill(a) | fill(a + 1) << 8 | fill(a + 2) << 16 | static_cast<u32>(fill(a + 3)) << 24; }
// The pattern repeats every 64 bytes, so no two bytes within either range are equal. The ranges
// match the memory spans in run(); widen both together.
void small_data() {
  for (u32 a = kGp - 0x74E0; a < kGp - 0x74C0; ++a) *ram(a) = fill(a);
  for (u32 a = kCounter - 8; a < kCounter + 8; ++a) *ram(a) = fill(a);
}

class Modes : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }

  // The pattern must go down before more() runs, or it would overwrite the test's values. A
  // routine that stores needs its target range passed in writes.
  static harness::Outcome run(u32 routine, std::function<void(EeContext&)> more, Spans writes = {}) {
    return harness::checked_run(routine, {.init = from_marked(kSp, kGp,
                                                              [more](EeContext& c) {
                                                                small_data();
                                                                more(c);
                                                              }),
                                          .memory = {{ram(kGp - 0x74E0), 0x20}, {ram(kCounter - 8), 0x10}},
                                          .writes = std::move(writes)});
  }
};

// The near misses matter: sub 0x107 has low byte 7 yet must fail, which rules out a byte compare,
// and the negatives rule out a test of magnitude. kIs2x accepts only subs 1 and 2.
TEST_F(Modes, ThePredicatesTestThePairAndLeaveV1AndA0) {
  const struct {
    u32 routine;
    i16 mode, sub;
    u64 v0;
  } cases[] = {
      {kIs28, 2, 8, 1},   {kIs28, 2, 7, 0},  {kIs28, 2, -8, 0},  {kIs28, 3, 8, 0},  {kIs28, -2, 8, 0},
      {kIs28, 0, 8, 0},   {kIs27, 2, 7, 1},  {kIs27, 2, 8, 0},   {kIs27, 2, 0x107, 0}, {kIs27, 1, 7, 0},
      {kIs27, -2, 7, 0},  {kIs27, 2, -7, 0}, {kIs27, 2, 6, 0},  {kIs28, 2, 9, 0},
      {kIs2x, 2, 0, 0},   {kIs2x, 2, 1, 1},  {kIs2x, 2, 2, 1},   {kIs2x, 2, 3, 0},  {kIs2x, 2, -1, 0},
      {kIs2x, 2, -0x8000, 0}, {kIs2x, 0x7FFF, 1, 0}, {kIs2x, -1, 2, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.routine << " (" << k.mode << ", " << k.sub << ")");
    const harness::Outcome o = run(k.routine, [&k](EeContext&) {
      wr16(kMode, static_cast<u16>(k.mode));
      wr16(kSub, static_cast<u16>(k.sub));
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.v0);
    // Mode -2 is stored as 0xFFFE and must come back as 0xFFFFFFFFFFFFFFFE.
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(static_cast<u32>(static_cast<i32>(k.mode)))) << "the mode, sign-extended";
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
    // A mode other than 2 leaves before the second halfword is read.
    EXPECT_EQ(o.cycles, k.mode == 2 ? 4u + 3 + 2 : 4u + 2);
    EXPECT_TRUE(o.calls.empty());
  }
}

TEST_F(Modes, TheSwitchCallsTheModeRoutineThenStoresTwoAndSix) {
  const harness::Outcome o = run(
      kSwitch,
      [](EeContext&) {
        // Neither seed equals its final value, so the 2 and 6 read back must come from the
        // routine's stores.
        wr16(kMode, 0x8001);
        wr16(kSub, 0x8002);
      },
      {{kMode, 4}});
  // Asserted rather than expected, because the next line indexes the first call.
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kModeSwitch}));
  EXPECT_EQ(o.calls[0].a[0], 1u);
  EXPECT_EQ(rd16(kMode), 2u);
  EXPECT_EQ(rd16(kSub), 6u);
  EXPECT_EQ(rd32(kMode - 4), fill32(kMode - 4)) << "the words beside the pair are untouched";
  EXPECT_EQ(rd32(kMode + 4), fill32(kMode + 4));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 6u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 2u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 4u + 7);
}

TEST_F(Modes, TheCounterWordIsReadSignExtended) {
  // The top bit is set so that a zero-extending load would give a different 64-bit result.
  const harness::Outcome o = run(kCount, [](EeContext&) { wr32(kCounter, 0x80000001); });
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0x80000001));
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, sp, gp, ra}));
  EXPECT_EQ(o.cycles, 2u);
}

TEST_F(Modes, TheCounterIsReloadedOnlyWhenTheRecordsWordIsZero) {
  // 1 and 0x80000000 each set a single bit at opposite ends, so a test of only part of the word
  // would show.
  for (const u32 word : {0u, 1u, 0x80000000u}) {
    SCOPED_TRACE(word);
    const harness::Outcome o = run(
        kReloadIf,
        [word](EeContext& c) {
          wr32(kRecord + 0x1C, word);
          // With bit 15 set, a sign-extending load would yield 0xFFFF8123 in the counter instead
          // of 0x8123.
          wr16(kReload, 0x8123);
          wr32(kCounter, 0x5555AAAA);
          c.gpr[a0].lo = kRecord;
        },
        {{kCounter, 4}});
    EXPECT_EQ(rd32(kCounter), word == 0 ? 0x8123u : 0x5555AAAAu);
    EXPECT_EQ(rd32(kCounter - 4), fill32(kCounter - 4));
    EXPECT_EQ(rd32(kCounter + 4), fill32(kCounter + 4));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x8123u) << "the halfword, unsigned, both ways";
    // The list names the registers exempt from the check; v1 is absent, so it must survive.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, sp, gp, ra}));
    EXPECT_EQ(o.cycles, word == 0 ? 3u + 1 + 2 : 3u + 2);
  }
}

}  // namespace
