// The screen fade and the time converters of unit 0x3C4000 (with the
// harness probes), against the host's 32-bit arithmetic; unit 0x3CC000 is
// the test's recording stand-in.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/draw_services.h"
#include "tests/generated/common/unit_test.h"

// Each test loops over input values, starts one routine by address through Timing::run, and
// compares memory, result registers, HI/LO and the cycle count with values worked out beside the
// checks. Timing::run refills the watched memory and empties the shared list of recorded calls for
// each case, so no case depends on the one before it. The fade test also reads that list to see
// which arguments and global words were in force at the draw.
DRAW_SERVICES_UNIT()

namespace {

using namespace unit_test;
using draw_services::calls;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
// Three neighbouring 8-byte slots, 0x5F9640, 0x5F9648 and 0x5F9650, which is why a single span
// {kDepth, 0x18} covers them all.
constexpr u32 kDepth = kGp - 0x69C0, kColourWord = kGp - 0x69B8, kFadeWord = kGp - 0x69B0;
constexpr u32 kOut = 0x100000;  // the words the converters store to

class Timing : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }

  static harness::Outcome run(u32 routine, std::function<void(EeContext&)> more, Spans writes) {
    return harness::checked_run(routine, {.init = from_marked(kSp, kGp,
                                                              [more](EeContext& c) {
                                                                calls().clear();
                                                                // The fill reaches 8 bytes beyond the three slots on
                                                                // both sides, so a stray write next to them shows up
                                                                // as a lost 0x5A pattern.
                                                                std::memset(ram(kDepth - 8), 0x5A, 0x28);
                                                                std::memset(ram(kOut - 8), 0xEE, 0x20);
                                                                std::memset(ram(kSp - 0x100), 0xCC, 0x100);
                                                                // Runs after the fills, since they would overwrite
                                                                // whatever the case stores, such as the fade test's
                                                                // starting depth.
                                                                more(c);
                                                              }),
                                          .memory = {{ram(kDepth - 8), 0x28}, {ram(kOut - 8), 0x20}, {ram(kSp - 0x100), 0x100}},
                                          .writes = std::move(writes)});
  }
};

TEST_F(Timing, TheFadeDrawsBlackWithTheStepsAlpha) {
  // Both neighbours of 60 are included because the returned flag is set at exactly 60, and -1
  // exercises the signed division.
  for (const i32 step : {0, 1, 30, 59, 60, 61, -1}) {
    SCOPED_TRACE(step);
    const harness::Outcome o = run(
        0x3C4AF8,
        [step](EeContext& c) {
          wr32(kDepth, 0x87654321);
          c.gpr[a0].lo = sx(static_cast<u32>(step));
        },
        {{kDepth, 0x18}});
    // Step 61 gives 7808 / 60 = 130, so alpha is not capped at 128. Step -1 gives -128 / 60 = -2
    // with remainder -8, where rounding down would give -3.
    const i32 alpha = (step << 7) / 60;  // truncating, as DIV
    // An ASSERT, because the next line indexes the first call and must not run on an empty list.
    ASSERT_EQ(calls().size(), 1u);
    const draw_services::Call& k = calls()[0];
    EXPECT_EQ(k.target, 0x3CE5D8u);
    const u64 want[] = {0, 0, 0x280, 0, 0, 0x1C0, 0x280, 0x1C0};
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(k.r[i], want[i]) << "argument " << i;
    EXPECT_EQ(k.stack[0], 1u) << "the ninth argument";
    EXPECT_EQ(k.depth, 0xFFFF0u) << "the depth for the draw";
    EXPECT_EQ(k.colour, sx(static_cast<u32>(alpha)) << 24) << "black, the quotient as alpha";
    EXPECT_EQ(rd32(kDepth), 0x87654321u) << "restored";
    EXPECT_EQ(rd64(kFadeWord), 0x44u);
    EXPECT_EQ(rd64(kDepth - 8), 0x5A5A5A5A5A5A5A5Aull);
    EXPECT_EQ(rd64(kFadeWord + 8), 0x5A5A5A5A5A5A5A5Aull);
    // Equality, not a threshold: step 61 returns 0 again.
    EXPECT_EQ(o.ctx.gpr[v0].lo, step == 60 ? 1u : 0u);
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(alpha)));
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>((step << 7) % 60)));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 12u + 19 + 10);
  }
  // The stated points: 1 -> 2, 59 -> 125, 60 -> 128.
  EXPECT_EQ((1 << 7) / 60, 2);
  EXPECT_EQ((59 << 7) / 60, 125);
}

TEST_F(Timing, TheCappedConverterStopsAt359999) {
  for (const u32 n : {0u, 1u, 59u, 60u, 359998u, 359999u, 360000u, 1000000u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(n);
    const harness::Outcome o = run(
        0x3C4BA0,
        [n](EeContext& c) {
          c.gpr[a0].lo = sx(n);
          c.gpr[a1].lo = kOut;
        },
        {{kOut, 4}});
    // The largest result is 35999900 / 60 = 599998, remainder 20. The comparison is unsigned, so
    // 0x80000000 and 0xFFFFFFFF are capped too.
    const u32 x = n < 359999u ? n : 359999u;
    EXPECT_EQ(rd32(kOut), x * 100 / 60);
    EXPECT_EQ(rd32(kOut + 4), 0xEEEEEEEEu);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(x * 100 / 60));
    // 359999 and 360000 store the same result, and only this flag tells them apart.
    EXPECT_EQ(o.ctx.gpr[v1].lo, n >= 360000u ? 1u : 0u);
    // The capped product stays below 2^32, so the high word checked next is zero; the quotient and
    // remainder are found in the upper halves of LO and HI.
    EXPECT_EQ(o.ctx.lo.lo, x * 100);
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    EXPECT_EQ(o.ctx.lo.hi, sx(x * 100 / 60));
    EXPECT_EQ(o.ctx.hi.hi, sx(x * 100 % 60));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a1, a0, a2, a3, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 14u);
  }
}

TEST_F(Timing, TheUncappedConverterWrapsItsProduct) {
  // 42949672 is the last input whose product fits in 32 bits (4294967200); 42949673 gives
  // 4294967300, which wraps to 4 and so stores 0 with remainder 4.
  for (const u32 n : {0u, 1u, 60u, 42949672u, 42949673u, 50000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(n);
    const harness::Outcome o = run(
        0x3C4BD8,
        [n](EeContext& c) {
          c.gpr[a0].lo = sx(n);
          c.gpr[a1].lo = kOut;
        },
        {{kOut, 4}});
    const u32 p = n * 100u;  // 32 bits
    EXPECT_EQ(rd32(kOut), p / 60);
    EXPECT_EQ(o.ctx.gpr[a0].lo, sx(p / 60));
    EXPECT_EQ(o.ctx.lo.lo, sx(p / 60));
    EXPECT_EQ(o.ctx.hi.lo, sx(p % 60));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 9u);
  }
}

TEST_F(Timing, HundredthsSplitIntoMinutesAndSeconds) {
  // 599998 is the capped converter's largest result. The last two inputs have the top bit set and
  // would come out negative under signed division.
  for (const u32 n : {0u, 99u, 100u, 5999u, 6000u, 6099u, 359999u, 599998u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(n);
    const harness::Outcome o = run(
        0x3C4C00,
        [n](EeContext& c) {
          c.gpr[a0].lo = sx(n);
          c.gpr[a1].lo = kOut;
          c.gpr[a2].lo = kOut + 4;
        },
        {{kOut, 8}});
    // Whole seconds come first and both outputs follow from them: 6099 gives 60 seconds, stored as
    // 1 minute and 0 seconds.
    const u32 s = n / 100;
    EXPECT_EQ(rd32(kOut), n / 6000) << "minutes, uncapped";
    EXPECT_EQ(rd32(kOut + 4), s % 60);
    EXPECT_EQ(rd32(kOut + 8), 0xEEEEEEEEu);
    EXPECT_EQ(o.ctx.gpr[a0].lo, sx(s));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(s));
    EXPECT_EQ(o.ctx.gpr[v1].lo, s % 60);
    EXPECT_EQ(o.ctx.lo.lo, sx(s / 60));
    EXPECT_EQ(o.ctx.hi.lo, s % 60);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 5u + 11);
  }
  // 599998 hundredths: 99 minutes and 59 seconds.
  EXPECT_EQ(599998u / 6000, 99u);
  EXPECT_EQ(599998u / 100 % 60, 59u);
}

}  // namespace
