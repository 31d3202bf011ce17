// The two-digit sprite counter 0x3C6738 and the text cursor reset 0x3C6888
// of unit 0x3C4000 (with the harness probes): the digits cut from the strip
// at u = digit x 40 for values in and out of 0..99, the fixed image in its
// game state, the blend-state calls around both and the cursor's four
// stores in their order. Unit 0x3CC000 is the test's recording stand-in;
// the state byte, the mode halfword and the cursor words are fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/generated/common/draw_services.h"
#include "tests/generated/common/store_order.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/zeroed_registers.h"

DRAW_SERVICES_UNIT()

namespace {

using namespace unit_test;
using draw_services::calls;
using L = kit::UnitInfo<0x3C4000>;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kDigits = 0x3C6738, kReset = 0x3C6888, kResetEnd = 0x3C68A8;
constexpr u32 kGsA = 0x3CD918, kGsB = 0x3CD868, kSprite = 0x3CE508, kImage = 0x3CE2B8;
constexpr u32 kColourWord = kGp - 0x69B8, kMode = kGp - 0x74D0, kStateByte = 0x43B803, kCursor = 0x440A58;
constexpr u64 kPath = 0x1234, kX = 0x150, kY = 0x60;

class Digits : public EveryUnitTest<kSp, kGp> {
 protected:

  // One run with the state byte, its neighbours 5 and 0x85 (a byte read from
  // the wrong place changes the path), the mode halfword with 7 above it (a
  // word read is never 5), and a colour word whose upper half is set.
  static harness::Setup setup(u64 value, u8 state, u16 mode) {
    return {.init = from_marked(kSp, kGp,
                                [=](EeContext& c) {
                                  calls().clear();
                                  std::memset(ram(kSp - 0x100), 0xCC, 0x100);
                                  *ram(kStateByte - 1) = 5;
                                  *ram(kStateByte) = state;
                                  *ram(kStateByte + 1) = 0x85;
                                  wr16(kMode, mode);
                                  wr16(kMode + 2, 7);
                                  wr64(kColourWord, 0xFFFFFFFFFFFFFFFFull);
                                  c.gpr[a0].lo = kPath;
                                  c.gpr[a1].lo = value;
                                  c.gpr[a2].lo = kX;
                                  c.gpr[a3].lo = kY;
                                }),
            .memory = {{ram(kSp - 0x100), 0x100}, {ram(kColourWord), 8}},
            .writes = {{kColourWord, 8}}};
  }

  // The calls every path opens and closes with: 0x3CD918 (a1 = 0) and
  // 0x3CD868 (a1 = 1) called, 0x3CD918 (a1 = 1) jumped to at the caller's
  // depth, all on the caller's packet path.
  static void expect_frame(const harness::Outcome& o) {
    const auto& k = calls();
    ASSERT_GE(k.size(), 3u);
    EXPECT_EQ(k[0].target, kGsA);
    EXPECT_EQ(k[0].r[0], kPath);
    EXPECT_EQ(k[0].r[1], 0u);
    EXPECT_EQ(k[1].target, kGsB);
    EXPECT_EQ(k[1].r[0], kPath);
    EXPECT_EQ(k[1].r[1], 1u);
    EXPECT_EQ(k.back().target, kGsA);
    EXPECT_EQ(k.back().r[0], kPath);
    EXPECT_EQ(k.back().r[1], 1u);
    ASSERT_EQ(o.calls.size(), k.size());
    for (std::size_t i = 0; i + 1 < o.calls.size(); ++i)
      EXPECT_EQ(o.calls[i].depth, o.calls.back().depth + 1) << "call " << i << "; the last is a jump";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    for (u32 r = s0; r <= s6; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << "r" << r;
    EXPECT_EQ(rd64(kColourWord), 0x80808080u) << "the neutral colour, upper word 0";
  }

  // One digit's sprite: 40 x 47 at (x, y), u = digit x 40, v = 0, the
  // source 40 x 47 in the stack words, drawn in the neutral colour.
  static void expect_digit(const draw_services::Call& k, u64 x, i32 digit) {
    EXPECT_EQ(k.target, kSprite);
    const u64 want[] = {kPath, 0, 1, x, kY, 0x28, 0x2F, sx(static_cast<u32>(digit) * 40u)};
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(k.r[i], want[i]) << "argument " << i;
    EXPECT_EQ(k.stack[0], 0u) << "v";
    EXPECT_EQ(k.stack[1], 0x28u) << "source width";
    EXPECT_EQ(k.stack[2], 0x2Fu) << "source height";
    EXPECT_EQ(k.colour, 0x80808080u);
  }
};

// The charges of the two paths: the opening 18 and 5, the state call 3, the
// state byte's test 8, then the digits (the mode test 3 where the byte is 5;
// 15 and 13 for the two sprites, 1) or the fixed image, and the closing 11.
// The fixed image's set-up has the 5 words before its return point that the
// mode test leaves.
constexpr u64 kOpen = 18 + 5 + 3 + 8, kClose = 11;
constexpr u64 kDigitPath = kOpen + 15 + 13 + 1 + kClose;
constexpr u64 kFixedPath = kOpen + 3 + 5 + 2 + kClose;

TEST_F(Digits, TheTwoDigitsAreTheSignedQuotientAndRemainderByTen) {
  const struct {
    i64 value;
    i32 tens, units;
  } cases[] = {
      {7, 0, 7},        // no leading-zero suppression: a 0 at x - 39
      {99, 9, 9},       {100, 10, 0},  // u = 400, off the strip: nothing clamps
      {-3, 0, -3},      // truncating: units -3, u = -120
      {-47, -4, -7},    {0, 0, 0},     {45, 4, 5},
      {0x7FFFFFFF, 214748364, 7},
      {static_cast<i64>(0x1234567800000025ull), 3, 7},  // the upper word is not divided
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.value);
    const harness::Outcome o = harness::checked_run(kDigits, setup(static_cast<u64>(k.value), 0, 5));
    ASSERT_EQ(calls().size(), 5u);
    expect_frame(o);
    expect_digit(calls()[2], kX - 0x27, k.tens);
    expect_digit(calls()[3], kX, k.units);
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(k.units) * 40u)) << "the last product";
    EXPECT_EQ(o.ctx.gpr[a0].lo, kPath);
    EXPECT_EQ(o.cycles, kDigitPath);
  }
}

TEST_F(Digits, TheStateByteFiveOutsideModeFiveDrawsImageSeven) {
  const struct {
    const char* what;
    u8 state;
    u16 mode;
    bool fixed;
  } cases[] = {
      {"byte 5, mode 5", 5, 5, false},
      {"byte 5, mode 4", 5, 4, true},
      {"byte 5, mode 6", 5, 6, true},
      {"byte 5, mode 0x105 (its low byte 5)", 5, 0x105, true},
      {"byte 5, mode -5", 5, 0xFFFB, true},
      {"byte 4 beside two 5s, mode 4", 4, 4, false},
      {"byte 6, mode 6", 6, 6, false},
      {"byte 0x85, mode 0", 0x85, 0, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kDigits, setup(42, k.state, k.mode));
    expect_frame(o);
    if (k.fixed) {
      ASSERT_EQ(calls().size(), 4u);
      EXPECT_EQ(calls()[2].target, kImage);
      const u64 want[] = {kPath, 7, 1, 0x11D, kY};
      for (u32 i = 0; i < 5; ++i) EXPECT_EQ(calls()[2].r[i], want[i]) << "argument " << i;
      EXPECT_EQ(calls()[2].colour, 0x80808080u);
      EXPECT_EQ(o.cycles, kFixedPath);
    } else {
      ASSERT_EQ(calls().size(), 5u);
      expect_digit(calls()[2], kX - 0x27, 4);
      expect_digit(calls()[3], kX, 2);
      EXPECT_EQ(o.cycles, kDigitPath + (k.state == 5 ? 3 : 0));
    }
  }
}

TEST_F(Digits, TheFrameHoldsTheSavesAndTheSpriteWords) {
  const harness::Outcome o = harness::checked_run(kDigits, setup(58, 0, 0));
  const u32 f = kSp - 0xA0;
  for (u32 k = 0; k < 8; ++k) {
    const u64 want = k < 7 ? harness::register_mark(s0 + k) : 0x1000u;
    EXPECT_EQ(rd64(f + 0x20 + 0x10 * k), want) << "save " << k;
    EXPECT_EQ(rd64(f + 0x28 + 0x10 * k), 0xCCCCCCCCCCCCCCCCull) << "between saves " << k;
  }
  const u32 words[6] = {0, 0xCCCCCCCC, 0x28, 0xCCCCCCCC, 0x2F, 0xCCCCCCCC};
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(rd32(f + 4 * i), words[i]) << "stack word " << i;
  EXPECT_EQ(rd64(f + 0x18), 0xCCCCCCCCCCCCCCCCull);
  // The saves, the three sprite words twice and the colour: nothing else.
  EXPECT_EQ(o.stores.size(), 8u + 6 + 1);
}

// Entered at a return point with the frame made, each goes on with the step
// after its call: the saved registers come back from the frame, the digits
// are read from s4 and s6 (t0 and t1 hold marks, not the quotient and the
// remainder) and the charges are
// those of the steps that remain.
TEST_F(Digits, EachReturnPointGoesOnWithTheStepAfterItsCall) {
  constexpr u32 kFrame = kSp - 0xA0;
  const struct {
    u32 at;
    u8 state;
    std::vector<u32> targets;  // the calls after the entry, the closing jump last
    u64 cycles;
  } cases[] = {
      {0x3C6794, 0, {kGsB, kSprite, kSprite, kGsA}, 3 + 8 + 15 + 13 + 1 + kClose},
      {0x3C67A0, 0, {kSprite, kSprite, kGsA}, 8 + 15 + 13 + 1 + kClose},
      {0x3C67A0, 5, {kImage, kGsA}, 8 + 3 + 5 + 2 + kClose},
      {0x3C67E0, 0, {kGsA}, 2 + kClose},
      {0x3C6824, 0, {kSprite, kGsA}, 13 + 1 + kClose},
      {0x3C6858, 0, {kGsA}, 1 + kClose},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.at << " byte " << int{k.state});
    const harness::Setup s{.init = from_marked(kFrame, kGp,
                                               [&k](EeContext& c) {
                                                 calls().clear();
                                                 std::memset(ram(kFrame - 0x100), 0xCC, 0x100 + 0xA0);
                                                 for (u32 r = s0; r <= s6; ++r) wr64(kFrame + 0x20 + 0x10 * (r - s0), 0x700 + r);
                                                 wr64(kFrame + 0x90, 0x1000);
                                                 *ram(kStateByte) = k.state;
                                                 wr16(kMode, 4);
                                                 c.gpr[s2].lo = kPath;
                                                 c.gpr[s3].lo = kY;
                                                 c.gpr[s4].lo = 6;  // tens
                                                 c.gpr[s5].lo = kX;
                                                 c.gpr[s6].lo = 3;  // units
                                                 c.gpr[a0].lo = 0x5555;
                                                 if (k.at == 0x3C6824) {  // as the tens digit left them
                                                   c.gpr[s0].lo = 0x28;
                                                   c.gpr[s1].lo = 0x2F;
                                                 }
                                               }),
                           .memory = {{ram(kFrame - 0x100), 0x1A0}, {ram(kColourWord), 8}},
                           .writes = {{kColourWord, 8}},
                           .frame = 0xA0};
    const harness::Outcome o = harness::checked_run(k.at, s);
    const auto& got = calls();
    ASSERT_EQ(got.size(), k.targets.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].target, k.targets[i]) << "call " << i;
      EXPECT_EQ(got[i].r[0], kPath) << "call " << i << " on s2's path";
    }
    EXPECT_EQ(got.back().r[1], 1u);
    if (k.at == 0x3C6794) {
      EXPECT_EQ(got[0].r[1], 1u);
    }
    const std::size_t sprites = static_cast<std::size_t>(std::count(k.targets.begin(), k.targets.end(), kSprite));
    if (sprites == 2) {
      expect_digit(got[got.size() - 3], kX - 0x27, 6);
      expect_digit(got[got.size() - 2], kX, 3);
    } else if (sprites == 1) {
      expect_digit(got[0], kX, 3);
    }
    if (k.targets[0] == kImage) {
      const u64 want[] = {kPath, 7, 1, 0x11D, kY};
      for (u32 i = 0; i < 5; ++i) EXPECT_EQ(got[0].r[i], want[i]) << "argument " << i;
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    for (u32 r = s0; r <= s6; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, 0x700u + r) << "r" << r;
    EXPECT_EQ(o.ctx.gpr[t1].lo, sprites ? 0x28u : harness::register_mark(t1));
    EXPECT_EQ(o.ctx.gpr[t2].lo, sprites ? 0x2Fu : harness::register_mark(t2));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Digits, TheCursorResetClearsItsFourWordsInOrder) {
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext&) {
                                               for (u32 i = 0; i < 6; ++i) wr32(kCursor - 4 + 4 * i, 0x80000001u + i);
                                             }),
                         .memory = {{ram(kCursor - 4), 24}},
                         .writes = {{kCursor, 16}}};
  const harness::Outcome o = harness::checked_run(kReset, s);
  EXPECT_EQ(store_order::addresses(o), (std::vector<u32>{kCursor, kCursor + 0xC, kCursor + 4, kCursor + 8}));
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(kCursor + 4 * i), 0u) << "word " << i;
  EXPECT_EQ(rd32(kCursor - 4), 0x80000001u);
  EXPECT_EQ(rd32(kCursor + 16), 0x80000006u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, kCursor);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0x440000u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, sp, gp, ra}));
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.cycles, 7u);
}

TEST_F(Digits, TheSweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kDigits, kResetEnd}});
  EXPECT_EQ(mine.size() - 1, 7u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               zero_registers(c, kSp, kGp);
                               calls().clear();
                               std::memset(ram(kSp), 0, 0xA0);
                               wr64(kSp + 0x90, 0x1000);  // the counter's frame: ra at sp+0x90
                             },
                         .max_dispatches = 1000,
                         .writes = {{kColourWord, 8}, {kCursor, 16}},
                         .frame = 0xA0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
