// The value-text wrappers, the colour lookup, the name copies and the bar
// length of unit 0x3C4000 (with the harness probes). The wrappers' prints
// run the real printer over the test's formats at 0x520210-0x520368 and
// jump table 0x520260 (game data: fixtures), each print's arguments
// recorded at its entry; unit 0x3CC000 is the test's recording stand-in,
// 0x35C488 and 0x3B6388 recording stubs.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/generated/003c4000/text_fixture.h"

// Checks seven small routines by running each on prepared registers and memory, then comparing
// what it passed on, what it left behind and what it cost. A test hands its inputs to run as a
// lambda; setup wraps that lambda in a full reset of text state, fixtures and stack, so no case
// depends on an earlier one. The expected values are worked out again in C++ from the same inputs.
// Print arguments and the glyphs drawn are compared separately, and own repeats a case to count
// only the cycles inside the routine's address range.
DRAW_SERVICES_UNIT()

namespace {

using namespace text_fixture;

constexpr u32 kRecord = 0x100000, kOther = 0x110000, kName = 0x120000;
constexpr u32 kTwoTexts = 0x3C7278, kThreeParts = 0x3C73A0, kHundred = 0x3C7428, kTenths = 0x3C74A8;
constexpr u32 kBar = 0x3C7530, kFrames = 0x3C7598;
constexpr u32 kSecondTexts[4] = {0x3C72E0, 0x3C7310, 0x3C7340, 0x3C7370};
// The registers a routine may leave changed. Those not listed, s0 to s7 and fp, must come back as
// they were, which is what the registers_kept checks prove.
const std::initializer_list<u32> kTemporaries = {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, sp, gp, ra};

// Each directive takes one argument and only %d shows its value here, so the digits drawn tell
// which argument reached which place. The number and order of directives must match the argument
// lists in the tests: dropping one %n would shift every later %d.
void formats() {
  const struct {
    u32 at;
    const char* text;
  } f[] = {{0x520210, "%x%Y%k%h%d"}, {0x520220, "A"}, {0x520230, "B"}, {0x520240, "C"}, {0x520250, "D"},
           {0x5202E8, "%x%Y%n%n%n%d%d%d"}, {0x520308, "%n%n%n%n%n%n%n%d"}, {0x520320, "%n%n%n%n%n%n%n%d"},
           {0x520338, "M"}, {0x520350, "%x%Y%n%n%d%n%n%d"}, {0x520368, "%x%Y%n%n%n%d"}};
  for (const auto& k : f) std::memcpy(ram(k.at), k.text, std::strlen(k.text) + 1);
  // The table has 33 entries, for indexes 0 to 32, and the four cases repeat: index 5 takes case
  // 1, whose text is "B".
  for (u32 i = 0; i < 33; ++i) wr32(0x520260 + 4 * i, kSecondTexts[i % 4]);
}

class Values : public TextTest {
 protected:
  // The lambda is taken and captured by value because init runs after this function has returned.
  static harness::Setup setup(std::function<void(EeContext&)> more, Spans writes = {}) {
    return {.init = from_marked(kSp, kGp,
                                [more](EeContext& c) {
                                  clear();
                                  game_data();
                                  formats();
                                  // A known fill below sp, where the routines build their frames,
                                  // gives the compared stack bytes the same start in each run.
                                  std::memset(ram(kSp - 0x400), 0xCC, 0x400);
                                  const i32 cursor[4] = {0, 0, 0, 0};
                                  std::memcpy(ram(kCursor), cursor, 16);
                                  // Runs last so that a test can replace fixture data, as the
                                  // frame count test does with the halfword at 0x440E6E.
                                  more(c);
                                }),
            .memory = {{ram(kCursor), 16}, {ram(kDepth), 0x18}, {ram(kFontId), 0x10}, {ram(kSp - 0x400), 0x400}},
            .max_dispatches = 100000,
            .writes = text_writes() + writes};
  }
  static harness::Outcome run(u32 routine, std::function<void(EeContext&)> more, Spans writes = {}) {
    return harness::checked_run(routine, setup(std::move(more), std::move(writes)));
  }
  static u64 own(u32 routine, u32 end, std::function<void(EeContext&)> more) {
    return harness::own_cycles(routine, routine, end, setup(std::move(more))).own;
  }
  // Compares as many registers as are listed, starting with the format address. Eight arguments
  // travel in registers, so a ninth is looked for in the stack slot, and only when slot is true.
  static void expect_print(u32 n, std::initializer_list<u32> regs, u32 slot_word = 0, bool slot = false) {
    ASSERT_GT(prints().size(), n);
    u32 i = 0;
    for (u32 r : regs) {
      EXPECT_EQ(prints()[n].r[i], r) << "print " << n << ", register " << i;
      ++i;
    }
    if (slot) {
      EXPECT_EQ(static_cast<u32>(prints()[n].slot[0]), slot_word) << "print " << n << ", the stack slot";
    }
  }
};

TEST_F(Values, TheColourLookupReadsFont11sTable) {
  for (u32 k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    const harness::Outcome o = run(0x3C71F0, [k](EeContext& c) { c.gpr[a0].lo = k; });
    // The word is expected sign-extended to 64 bits, as a 32-bit load leaves it.
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(colour11(k)));
    EXPECT_EQ(o.ctx.gpr[a0].lo, kColours11 + 4 * k) << "left at the word's address";
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 6u);
  }
}

TEST_F(Values, TheNameCopiesFollowTheFlags) {
  constexpr u32 kCopy = 0x35C488;
  for (const u8 flags : {u8{0}, u8{1}, u8{2}, u8{3}, u8{0xFC}, u8{0xFF}}) {
    SCOPED_TRACE(int{flags});
    // The bytes on both sides of the flags have both low bits set, so reading a neighbour would
    // show up as two copies when flags is 0. The value 0xFC shows that the upper six bits are
    // ignored.
    const harness::Outcome o = run(0x3C7208, [flags](EeContext& c) {
      wr32(kRecord, kName);
      wr32(kRecord + 4, kOther);
      *ram(kRecord + 0x111) = 0x03;
      *ram(kRecord + 0x112) = flags;
      *ram(kRecord + 0x113) = 0x03;
      c.gpr[a0].lo = kRecord;
      c.gpr[a1].lo = 0x130000;
    });
    std::vector<u32> want;
    if (flags & 1) want.push_back(kCopy);
    if (flags & 2) want.push_back(kCopy);
    ASSERT_EQ(call_targets(o), want);
    u32 i = 0;
    if (flags & 1) {
      EXPECT_EQ(o.calls[i].a[0], kName + 6);
      EXPECT_EQ(o.calls[i].a[1], 0x130000u);
      ++i;
    }
    if (flags & 2) {
      EXPECT_EQ(o.calls[i].a[0], kOther + 4);
      EXPECT_EQ(o.calls[i].a[1], 0x130000u);
      // Call depths can be compared only when both copies are made; with flags 2 the second copy
      // is call 0.
      if (i == 1) {
        EXPECT_EQ(o.calls[1].depth + 1, o.calls[0].depth) << "the second by a tail jump";
      }
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra})) << "s0, s1 restored";
    EXPECT_EQ(o.cycles, 9u + (flags & 1 ? 3 + 1 : 0) + 3 + (flags & 2 ? 7 : 4));
  }
}

TEST_F(Values, ANumberAndTheTextOfItsIndex) {
  constexpr i32 kP = 300, kQ = 3;
  // 32 and 33 lie on either side of the table's end. 33 would be "B" by its remainder but must
  // give "D", as must -1, whose printed number is 0.
  for (const i32 n : {0, 5, 32, 33, -1, 1000}) {
    SCOPED_TRACE(n);
    const auto init = [n](EeContext& c) {
      c.gpr[a0].lo = sx(static_cast<u32>(n));
      c.gpr[a1].lo = kP;
      c.gpr[a2].lo = kQ;
    };
    const harness::Outcome o = run(kTwoTexts, init);
    const bool in_table = n >= 0 && n <= 32;
    const char second = "ABCD"[in_table ? n % 4 : 3];
    ASSERT_EQ(prints().size(), 2u);
    expect_print(0, {0x520210, 0x10, kP - 0x1B, 10, kQ, static_cast<u32>(n + 1)});
    expect_print(1, {0x520220 + 0x10 * static_cast<u32>(in_table ? n % 4 : 3), kP - 7, 10, 5, kQ});
    EXPECT_EQ(text(glyphs()), std::to_string(n + 1) + second);
    EXPECT_TRUE(harness::registers_kept(o.ctx, kTemporaries)) << "s0-s2 restored";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(own(kTwoTexts, 0x3C73A0, init), in_table ? 16u + 4 + 6 + 12 : 16u + 4 + 12);
  }
}

TEST_F(Values, AValueInThreePartsPrintsThemFromT2T3AndTheSlot) {
  // The scripted stub writes its three words at fixed places in the routine's frame, so this
  // address relies on a frame of 0x70 bytes.
  constexpr u32 kFrame = kSp - 0x70;
  harness::script(0x3B6388, {.v0 = 0, .f0 = 0, .writes = {{ram(kFrame + 0x10), {7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0}}}});
  const auto init = [](EeContext& c) {
    c.gpr[a0].lo = 12345;
    c.gpr[a1].lo = 40;
    c.gpr[a2].lo = 70;
    c.gpr[a3].lo = 0xA3;
    c.gpr[t0].lo = 0x80;
  };
  const harness::Outcome o = run(kThreeParts, init);
  ASSERT_EQ(call_targets(o).front(), 0x3B6388u);
  EXPECT_EQ(o.calls[0].a[0], 12345u);
  EXPECT_EQ(o.calls[0].a[1], kFrame + 0x10);
  EXPECT_EQ(o.calls[0].a[2], kFrame + 0x14);
  EXPECT_EQ(o.calls[0].a[3], kFrame + 0x18);
  ASSERT_EQ(prints().size(), 1u);
  // The digits come from the stub's words and not from 12345. The arguments given in a3 and t0 are
  // printed in the opposite order, 0x80 before 0xA3.
  expect_print(0, {0x5202E8, 40, 70, 10, 0x80, 0xA3, 7, 8}, 9, true);
  EXPECT_EQ(text(glyphs()), "789");
  EXPECT_TRUE(harness::registers_kept(o.ctx, kTemporaries)) << "s0-s3 restored";
  EXPECT_EQ(own(kThreeParts, 0x3C7428, init), 14u + 12 + 7);
}

TEST_F(Values, BelowAndFromAHundred) {
  constexpr i32 kP = 200;
  for (const i32 v : {99, 100, 0, -5, 0x7FFFFFFF}) {
    SCOPED_TRACE(v);
    const auto init = [v](EeContext& c) {
      c.gpr[a0].lo = sx(static_cast<u32>(v));
      c.gpr[a1].lo = kP;
      c.gpr[a2].lo = 0xA2;
    };
    const harness::Outcome o = run(kHundred, init);
    const bool below = v < 100;
    // The comparison with 100 is signed, so -5 takes the lower form. That form passes on the
    // caller's a2, while from 100 up a fixed 11 takes its place.
    expect_print(0, {below ? 0x520320u : 0x520308u, 0x113, kP - 7, 10, 5, below ? 0xA2u : 11u, kP - 26, 10},
                 static_cast<u32>(v), true);
    // The printer shows at most eight digits, so 0x7FFFFFFF comes out as 99999999.
    EXPECT_EQ(text(glyphs()), v > 99999999 ? "99999999" : std::to_string(v));
    EXPECT_TRUE(harness::registers_kept(o.ctx, kTemporaries));
    EXPECT_EQ(own(kHundred, 0x3C74A8, init), below ? 8u + 9 + 1 + 2 : 8u + 10 + 2 + 2);
  }
}

TEST_F(Values, TenthsAndTheFixedTextForAThousand) {
  constexpr i32 kP = 80;
  for (const i32 v : {1000, 999, -7, 0, 10}) {
    SCOPED_TRACE(v);
    const auto init = [v](EeContext& c) {
      c.gpr[a0].lo = sx(static_cast<u32>(v));
      c.gpr[a1].lo = kP;
    };
    const harness::Outcome o = run(kTenths, init);
    // Only exactly 1000 gets the fixed text.
    if (v == 1000) {
      expect_print(0, {0x520338, 0x1D6, kP - 0x18, 10, 14, 5, kP - 4});
      EXPECT_EQ(text(glyphs()), "M");
      EXPECT_EQ(own(kTenths, 0x3C7530, init), 5u + 10);
    } else {
      expect_print(0, {0x520350, 0x1D6, kP - 0x18, 10, 14, static_cast<u32>(v / 10), 5, kP - 4},
                   static_cast<u32>(v % 10), true);
      // Quotient and remainder both truncate toward zero, so -7 prints 0 and then -7, giving
      // "0-7".
      EXPECT_EQ(text(glyphs()), std::to_string(v / 10) + std::to_string(v % 10));
      EXPECT_EQ(own(kTenths, 0x3C7530, init), 5u + 16 + 3);
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, kTemporaries));
  }
}

TEST_F(Values, TheBarLengthIsTheValueIn212ths) {
  constexpr u32 kDrawBar = 0x3CFE38;
  // The style index a0 signed: -2 reaches the entries below 0x520140.
  for (const i32 style : {3, -2}) {
    for (const i32 v : {0, 4, 5, 500, 1000, 1001, 309149, -5, -4}) {
      SCOPED_TRACE(testing::Message() << "style " << style << ", value " << v);
      const harness::Outcome o = run(kBar, [v, style](EeContext& c) {
        c.gpr[a0].lo = sx(static_cast<u32>(style));
        c.gpr[a1].lo = sx(static_cast<u32>(v));
        c.gpr[a2].lo = 20;
        c.gpr[a3].lo = 100;
      });
      // The value is capped before the division: 1001 and above give 212. Uncapped, 309149 would
      // give 65539, which wraps to 3 as a halfword.
      const i32 r = v < 1001 ? v * 212 : 212000;
      const i16 length = static_cast<i16>(r / 1000);
      // Values from -4 to 4 truncate to zero and draw nothing: 4 x 212 is 848, while 5 x 212 is
      // 1060 and gives length 1. A negative length is still drawn, as -5 shows with -1.
      if (length == 0) {
        EXPECT_TRUE(draw_services::calls().empty());
        EXPECT_EQ(o.ctx.gpr[v0].lo, 6u);
        // With no draw, lo and hi still hold the division's quotient and remainder; on the drawing
        // path the style product has replaced them.
        EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(r / 1000)));
        EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(r % 1000)));
        EXPECT_EQ(o.cycles, 16u + 2);
      } else {
        ASSERT_EQ(service_targets(), (std::vector<u32>{kDrawBar}));
        const draw_services::Call& k = draw_services::calls()[0];
        // Style -2 gives the entry at 0x520134, 12 bytes below the base. The sixth argument is 1
        // up to 1000 and 0 once the value is capped.
        const u64 want[] = {20 + 0x1B8, 100 - 0x26, sx(static_cast<u32>(static_cast<i32>(length))), 0x24,
                            sx(static_cast<u32>(0x520140 + 6 * style)), v < 1001 ? 1u : 0u, 0xD4};
        for (u32 i = 0; i < 7; ++i) EXPECT_EQ(k.r[i], want[i]) << "argument " << i;
        EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(6 * style))) << "the entry's offset 6 x style";
        EXPECT_EQ(o.ctx.hi.lo, style < 0 ? sx(0xFFFFFFFF) : 0u) << "the signed product's upper word";
        EXPECT_EQ(o.cycles, 16u + 8);
      }
    }
  }
}

TEST_F(Values, AFrameCountInWholeUnitsOfSixty) {
  for (const u32 count : {0u, 1u, 60u, 61u, 120u, 0xFFFFu}) {
    SCOPED_TRACE(count);
    const auto init = [count](EeContext& c) {
      wr16(0x440E6E, count);
      c.gpr[a0].lo = 30;
      c.gpr[a1].lo = 40;
      c.gpr[a2].lo = 0xA2;
    };
    const harness::Outcome o = run(kFrames, init);
    // Rounds up: 1 and 60 give 1, 61 gives 2. The count is unsigned, so 0xFFFF gives 1093.
    const u32 units = (count + 59) / 60;
    expect_print(0, {0x520368, 30, 40, 10, 5, 0xA2, units});
    EXPECT_EQ(text(glyphs()), std::to_string(units));
    EXPECT_TRUE(harness::registers_kept(o.ctx, kTemporaries));
    EXPECT_EQ(own(kFrames, 0x3C75E8, init), count == 0 ? 6u + 8 : 12u + 8);
  }
}

}  // namespace
