// The light record update's setters and parts of unit 0x350000 (with the
// harness probes): the fade enable word and its selection, the grey vector,
// the one-shot flag writers and the ambient override slots, the restores,
// light 2's fade with its turn about y run real, and the record update. The
// selectable enable values, the grey levels and the sine series are game
// data: fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "generated/units/common/light_records.h"
#include "tests/generated/00350000/light_record.h"
#include "tests/generated/common/rotation_model.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace light_records;
using namespace u12_light_record;
using u12_unit::fb;
using L350 = kit::UnitInfo<0x350000>;

// Start addresses of the routines under test. An End constant is exclusive: kFromBaseEnd equals
// kFromLists (0x353758) and kFromListsEnd equals kUpdate (0x353878), so these three routines
// follow one another with no gap. The sweep at the bottom relies on that when it picks registers
// by address range.
constexpr u32 kSetFade = 0x3533E8, kSelectFade = 0x3533F8, kGrey = 0x353420;
constexpr u32 kClearOverride = 0x353668, kClearMirror = 0x353678, kFromBase = 0x353688, kFromBaseEnd = 0x353758;
constexpr u32 kFromLists = 0x353758, kFromListsEnd = 0x353878;
constexpr i32 kGameMode = -0x74D0;  // signed halfword
constexpr u32 kSetOverride = 0x353C40, kRaiseOverride = 0x353C68, kRaiseMirror = 0x353C78;
constexpr u32 kOut = 0x100100;
constexpr u32 kFlags = kGp + kAmbientOverride, kFlagsBytes = 16;  // both flag arrays, the counter, the requests
// Filler for memory around an expected write. Bytes outside the stated span must still read 0xA5
// afterwards, which catches a store that is too wide or lands on the wrong index.
constexpr u8 kMark = 0xA5;

// 0x455147 (read by index -1), the 37 values and the byte after them.
void place_enable_values() {
  // Each entry gets its own value, 3 * i + 5, so the selected word tells which entry was read: 5
  // for index 0, 26 for index 7. The loop runs one entry past either end, so an out-of-range read
  // finds a known byte as well.
  for (i32 i = -1; i <= 37; ++i) ram(kFadeEnableValues + i)[0] = static_cast<u8>(3 * i + 5);
  ram(kFadeEnableValues - 1)[0] = 0x7F;
  // The last entry has its top bit set, so the selection must sign-extend the byte: 0xF0 has to
  // arrive in the enable word as 0xFFFFFFF0, not 0x000000F0.
  ram(kFadeEnableValues + 36)[0] = 0xF0;  // -16
  // A value no table entry can produce. If the enable word still holds it after the run, the
  // selection stored nothing.
  wr32(kFadeEnable, 0xA5A5A5A5u);
}

// Shared fixture: the harness run state is reset before every test, so a test has to place all the
// memory and registers it depends on in its own setup.
class Record : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

// The selection tests only the top, signed over 64 bits: 37 and a value
// whose low word is 0 change nothing; a negative index reads before the table.
TEST_F(Record, FadeEnableIsSetOrSelectedFromTheTable) {
  // For each call, the expected enable word, v0 and cycle count. v0 separates the two exits: it is
  // 0x450000 in the cases that store and 0 in the two that leave the word alone (37 and 2^32).
  const struct {
    const char* what;
    u32 routine;
    u64 a0;
    u32 word;
    u64 v0;
    u64 cycles;
  } cases[] = {
      {"set", kSetFade, 0x12345678, 0x12345678, 0x450000, 3},
      {"set, the low word only", kSetFade, 0xFFFFFFFF80000001ull, 0x80000001, 0x450000, 3},
      {"select 0", kSelectFade, 0, 5, 0x450000, 10},
      {"select 7", kSelectFade, 7, 26, 0x450000, 10},
      {"select 36, sign-extended", kSelectFade, 36, 0xFFFFFFF0, 0x450000, 10},
      {"select 37", kSelectFade, 37, 0xA5A5A5A5, 0, 5},
      {"select 2^32", kSelectFade, 0x100000000ull, 0xA5A5A5A5, 0, 5},
      {"select -1", kSelectFade, ~0ull, 0x7F, 0x450000, 10},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(k.routine, run_with(
                                                                   [&k](EeContext& c) {
                                                                     place_enable_values();
                                                                     // The full 64-bit register is loaded, not just its
                                                                     // low word. Index 2^32 depends on this: cut to 32
                                                                     // bits it would be 0 and would select entry 0.
                                                                     c.gpr[a0].lo = k.a0;
                                                                   },
                                                                   {{kFadeEnable, 4}}));
    EXPECT_EQ(rd32(kFadeEnable), k.word);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Record, GreyVectorRepeatsTheLevel) {
  for (const u32 index : {0u, 3u}) {
    SCOPED_TRACE(index);
    const harness::Outcome o = harness::checked_run(kGrey, run_with(
                                                               [index](EeContext& c) {
                                                                 // Eight different levels, 0.125 to 1.0, so a wrong
                                                                 // index gives a wrong value: index 0 must yield
                                                                 // 0.125 and index 3 must yield 0.5.
                                                                 for (u32 i = 0; i < 8; ++i)
                                                                   wr32(kGreyLevels + 4 * i, fb(0.125f * (i + 1)));
                                                                 // 32 bytes are marked although only 12 may be
                                                                 // written. The fourth word of the vector must keep
                                                                 // its marks, so a quadword store would be noticed.
                                                                 std::memset(ram(kOut), kMark, 32);
                                                                 c.gpr[a0].lo = kOut;
                                                                 c.gpr[a1].lo = index;
                                                               },
                                                               {{kOut, 12}}));
    const u32 g = fb(0.125f * (index + 1));
    for (u32 n = 0; n < 3; ++n) EXPECT_EQ(rd32(kOut + 4 * n), g) << n;
    EXPECT_TRUE(u12_unit::marked_outside(kOut, 32, kMark, {{kOut, 12}}));
    EXPECT_EQ(o.ctx.fpr[0], g);
    EXPECT_EQ(o.cycles, 8u);
  }
}

// One byte at the array + a0, with no range test: index 3 of the mirror
// flags is the counter's high byte.
TEST_F(Record, FlagWritersStoreOneByte) {
  // The four writers differ only in the array they address and in where the byte comes from, so
  // one loop serves them all. Each is expected to cost the same 4 cycles.
  const struct {
    const char* what;
    u32 routine;
    i32 array;
    bool value;  // the low byte of a1, else 0
  } routines[] = {{"withdraw override", kClearOverride, kAmbientOverride, false},
                  {"withdraw mirror", kClearMirror, kMirror, false},
                  {"raise override", kRaiseOverride, kAmbientOverride, true},
                  {"raise mirror", kRaiseMirror, kMirror, true}};
  for (const auto& r : routines) {
    for (const u32 index : {0u, 1u, 3u}) {
      SCOPED_TRACE(testing::Message() << r.what << ", index " << index);
      // The offset is signed. Casting it to u32 lets a negative offset wrap modulo 2^32, so the
      // sum still lands below kGp as a signed addition would.
      const u32 at = kGp + static_cast<u32>(r.array) + index;
      const harness::Outcome o = harness::checked_run(r.routine, run_with(
                                                                     [index](EeContext& c) {
                                                                       std::memset(ram(kFlags), kMark, kFlagsBytes);
                                                                       c.gpr[a0].lo = index;
                                                                       // a1 is loaded for the withdrawing writers too. They
                                                                       // must store 0 regardless of it, while the raising
                                                                       // ones must keep only the low byte, 0x34, and drop
                                                                       // the 0x12.
                                                                       c.gpr[a1].lo = 0x1234;
                                                                     },
                                                                     {{at, 1}}));
      EXPECT_EQ(ram(at)[0], r.value ? 0x34 : 0);
      EXPECT_TRUE(u12_unit::marked_outside(kFlags, kFlagsBytes, kMark, {{at, 1}}));
      EXPECT_EQ(o.cycles, 4u);
    }
  }
}

TEST_F(Record, AmbientOverrideFillsTwelveBytesOfItsSlot) {
  for (const u32 index : {0u, 1u}) {
    SCOPED_TRACE(index);
    // Slots lie 16 bytes apart but only 12 bytes are filled. The source's fourth component, 9.0,
    // must not be copied: the last word of the slot has to keep its marks.
    const u32 slot = kAmbientSlots + 16 * index;
    const harness::Outcome o = harness::checked_run(kSetOverride, run_with(
                                                                      [index](EeContext& c) {
                                                                        std::memset(ram(kAmbientSlots), kMark, 32);
                                                                        u12_unit::put_vec(kIn, {0.5f, -2.0f, 7.25f, 9.0f});
                                                                        c.gpr[a0].lo = index;
                                                                        c.gpr[a1].lo = kIn;
                                                                      },
                                                                      {{slot, 12}}));
    EXPECT_EQ(std::memcmp(ram(slot), ram(kIn), 12), 0);
    EXPECT_TRUE(u12_unit::marked_outside(kAmbientSlots, 32, kMark, {{slot, 12}}));
    EXPECT_EQ(o.cycles, 9u);
  }
}

// ---- the restore of lights 0 and 1 ------------------------------------------------------------

TEST_F(Record, RestoreFromBaseCopiesOrMirrorsLightsZeroAndOne) {
  // Any nonzero flag asks for mirroring, not just 1, hence -1 and 0x40. The first three cases give
  // the other record the opposite setting, so a routine that read the wrong record's flag would
  // take the wrong branch.
  const struct {
    u32 index;
    i8 flag, other;  // the record's mirror byte, the other record's
  } cases[] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 0}, {1, -1, 1}, {0, 0x40, 0x40}};
  for (const auto& k : cases) {
    const bool mirrored = k.flag != 0;
    SCOPED_TRACE(testing::Message() << "record " << k.index << ", flag " << int{k.flag});
    const u32 r = record_at(k.index), flag = kGp + kMirror + k.index, other = kGp + kMirror + (1 - k.index);
    // The spans cover the direction and colour rows of lights 0 and 1, four words each. The fourth
    // word of a row must not change even so, which the word loop below checks. The flag byte may
    // be written only when mirroring.
    Spans writes = {{r + 0x10, 0x20}, {r + 0x40, 0x20}};
    if (mirrored) writes.push_back({flag, 1});
    const harness::Outcome o = harness::checked_run(kFromBase, run_with(
                                                                   [&k, flag, other](EeContext& c) {
                                                                     place_records();
                                                                     ram(flag)[0] = static_cast<u8>(k.flag);
                                                                     ram(other)[0] = static_cast<u8>(k.other);
                                                                     c.gpr[a0].lo = record_at(k.index);
                                                                     c.gpr[a1].lo = record_at(k.index) + record::base_half;
                                                                     c.gpr[a2].lo = k.index;
                                                                   },
                                                                   writes));
    // Placed records hold a running number: word w is 0x10000 * (index + 1) + 0x1000 + w, so
    // record 0 starts at 0x11000 and record 1 at 0x21000. Every expected word can therefore be
    // computed instead of saved before the run.
    const u32 first = 0x10000 * (k.index + 1) + 0x1000;  // word 0 of the current half
    for (u32 w = 0; w < record::kBytes / 4; ++w) {
      // For offsets below 0x10 the subtraction wraps, which does no harm: light is used only in
      // the failure message.
      const u32 off = 4 * w, lane = w % 4, light = (off - 0x10) / 16 % 3;
      const bool direction = off >= 0x10 && off < 0x30, colour = off >= 0x40 && off < 0x60;
      u32 want = first + w;
      // Words outside the restored rows, and the fourth word of each row, default to what was
      // placed. Only lanes 0 to 2 of a direction or colour row get another expectation.
      if ((direction || colour) && lane < 3) {
        // The matching word in the base half of the same record. Unmirrored it is copied bit for
        // bit. Mirrored, x and z are taken with the sign bit flipped, y keeps the current half's
        // value instead of the base's, and colours come from the fixed restore colour.
        const u32 base = first + w + record::base_half / 4;
        if (!mirrored)
          want = base;
        else if (direction)
          want = lane == 1 ? want : base ^ kSign;
        else
          want = rd32(kMirrorRestoreColour + 4 * lane);
      }
      EXPECT_EQ(rd32(r + off), want) << "word +0x" << std::hex << off << " light " << light;
    }
    for (u32 w = 0; w < record::kBytes / 4; ++w)  // the other record stays
      EXPECT_EQ(rd32(record_at(1 - k.index) + 4 * w), 0x10000 * (2 - k.index) + 0x1000 + w) << w;
    // Mirroring is a one-shot request, so serving it clears the flag. In the plain case the flag
    // is already 0, and no write to it is allowed by the spans.
    EXPECT_EQ(static_cast<i8>(ram(flag)[0]), mirrored ? 0 : k.flag);
    EXPECT_EQ(static_cast<i8>(ram(other)[0]), k.other);
    EXPECT_EQ(o.cycles, mirrored ? 42u : 39u);
  }
}

// The lists: three 12-byte directions at kIn, three colours at kIn + 0x40
// (the third of each is not read).
constexpr u32 kDirections = kIn, kColours = kIn + 0x40;
// Directions run from 1 to 9 and colours from -0.5 to -8.5. All eighteen values differ, so a word
// taken from the wrong list, light or lane cannot match by chance.
void place_lists() {
  for (u32 w = 0; w < 9; ++w) {
    wr32(kDirections + 4 * w, fb(1.0f + static_cast<float>(w)));
    wr32(kColours + 4 * w, fb(-0.5f - static_cast<float>(w)));
  }
}

TEST_F(Record, RestoreFromListsCopiesOrMirrorsUnlessTheModeIsFive) {
  const struct {
    const char* what;
    u32 index;
    i16 mode;
    i8 flag;
    // Cycles expected within the address range of the list restore itself. Mirroring costs 72
    // against 61 for the plain copy, and mode 5 leaves after 26 whatever the flag says.
    u64 own;
  } cases[] = {
      {"plain, record 0", 0, 3, 0, 61},   {"plain, record 1", 1, 11, 0, 61},  {"mirrored, record 0", 0, 3, 1, 72},
      {"mirrored, record 1", 1, 0, -1, 72}, {"mode 5, mirror flag set", 0, 5, 1, 26}, {"mode 5, plain", 1, 5, 0, 26},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // In mode 5 both booleans are false, so every expected word below stays as placed. The mode
    // overrides the flag.
    const bool mirrored = k.flag != 0 && k.mode != 5, plain = k.flag == 0 && k.mode != 5;
    const u32 r = record_at(k.index), flag = kGp + kMirror + k.index;
    // These spans are granted in mode 5 too, where nothing should be written. The word comparison,
    // not the span list, proves that the record is untouched there.
    Spans writes = {{r + 0x10, 0x20}, {r + 0x40, 0x20}};
    if (mirrored) writes.push_back({flag, 1});
    const harness::Setup s = run_with(
        [&k, flag](EeContext& c) {
          place_records();
          place_lists();
          wr16(kGp + kGameMode, static_cast<u16>(k.mode));
          ram(flag)[0] = static_cast<u8>(k.flag);
          u12_unit::set_registers(c, {{a0, record_at(k.index)}, {a1, kDirections}, {a2, kColours}, {a3, k.index}});
        },
        writes);
    const harness::Outcome o = harness::checked_run(kFromLists, s);
    const u32 first = 0x10000 * (k.index + 1) + 0x1000;
    for (u32 w = 0; w < record::kBytes / 4; ++w) {
      // The remainder by 0x30 folds the colour rows onto the direction rows: offsets 0x10 and 0x40
      // give light 0, 0x20 and 0x50 give light 1. At other offsets the result is meaningless and
      // is not used.
      const u32 off = 4 * w, lane = w % 4, light = (off % 0x30 - 0x10) / 16;
      const bool direction = off >= 0x10 && off < 0x30, colour = off >= 0x40 && off < 0x60;
      u32 want = first + w;
      if ((direction || colour) && lane < 3) {
        // The lists are packed at 12 bytes per light while the record spaces its rows 16 bytes
        // apart. Offset 0x54 is the colour of light 1, lane 1, so it reads kColours + 12 + 4,
        // which holds -4.5.
        const u32 from = (direction ? kDirections : kColours) + 12 * light + 4 * lane;
        if (plain)
          want = rd32(from);
        else if (mirrored && direction)
          want = lane == 1 ? want : rd32(from) ^ kSign;
        else if (mirrored)
          want = rd32(kMirrorRestoreColour + 4 * lane);
      }
      EXPECT_EQ(rd32(r + off), want) << "word +0x" << std::hex << off;
    }
    // In mode 5 a raised mirror flag must survive, so the request stays pending instead of being
    // lost with the skipped restore.
    EXPECT_EQ(static_cast<i8>(ram(flag)[0]), mirrored ? 0 : k.flag);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The listed registers are exempt from the check. The others, the saved s registers among
    // them, must come back unchanged. The stack pointer is on the list but is compared by itself
    // just above.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9,
                                                gp, sp, ra}));
    EXPECT_EQ(harness::own_cycles(kFromLists, kFromLists, kFromListsEnd, s).own, k.own);
  }
}

// ---- the fade of light 2 ----------------------------------------------------------------------

// With the fade off nothing is turned: light 2 takes its base copies exactly.
TEST_F(Record, FadeOffGivesTheBaseCopies) {
  for (const u32 index : {0u, 1u}) {
    SCOPED_TRACE(index);
    const u32 r = record_at(index);
    const harness::Outcome o = harness::checked_run(
        kFade, run_with(
                   [index](EeContext& c) {
                     place_fade({.what = "off", .enable = 0});
                     u12_unit::set_registers(c, {{a0, index}, {a1, 2}, {a2, kMatrix}});
                   },
                   {{r + 0x30, 16}, {r + 0x60, 16}}));
    // Light 2's direction is at +0x30 and its colour at +0x60, with their base copies 0x80 higher.
    // Comparing bits instead of floats shows that no arithmetic touched the values when the fade
    // is off.
    for (u32 i = 0; i < 3; ++i) {
      EXPECT_EQ(rd32(r + 0x30 + 4 * i), rd32(r + 0xB0 + 4 * i)) << i;
      EXPECT_EQ(rd32(r + 0x60 + 4 * i), rd32(r + 0xE0 + 4 * i)) << i;
    }
    EXPECT_EQ(rd32(r + 0x3C), 0u);
    EXPECT_EQ(rd32(r + 0x6C), 0u);
    // Word 12 is offset 0x30, the first direction word of light 2. For index 0 the other record
    // must still hold 0x2100C there.
    EXPECT_EQ(rd32(record_at(1 - index) + 0x30), 0x10000 * (2 - index) + 0x1000 + 12);  // the other record stays
    EXPECT_TRUE(o.calls.empty());  // every callee ran real
  }
}

// With the fade on the whole chain runs: V = (1, 0, 0) turned about y by the
// angle and by the matrix (z negated) is (cos, 0, sin); its cosine with
// direction 0 gives a = 1 - (cos - 0.25) / 0.5, or 1 below the threshold; the
// ramp gives k = 0.5 at distance 500 of 0..1000; with q = a * k, light 2 takes
// q * V + (1 - q) * its base direction and q * grey + (1 - q) * its base
// colour. Compared with the host within the sine series' and the blends'
// rounding; the series is a fixture.
TEST_F(Record, FadeOnTurnsWeighsAndBlendsLightTwo) {
  // The two cases take opposite sides of the threshold. Angle 1 gives a cosine near 0.529, so a is
  // about 0.442 and q about 0.221. Angle -2 gives about -0.538, below 0.25, so a is 1 and q is
  // 0.5.
  const struct {
    Fade fade;
    bool below;
  } cases[] = {{{.what = "angle 1, above the threshold", .angle = 1.0f}, false},
               {{.what = "record 1, grey 2, angle -2 (the turn's negative branch), below it",
                 .index = 1,
                 .grey = 2,
                 .angle = -2.0f},
                true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.fade.what);
    const u32 r = record_at(k.fade.index);
    const harness::Setup s = run_with(
        [&k](EeContext& c) {
          place_fade(k.fade);
          rotation_model::put_row(rotation_model::kCoefficients2, rotation_model::kTaylor);
          u12_unit::set_registers(c, {{a0, k.fade.index}, {a1, k.fade.grey}, {a2, kMatrix}});
        },
        {{r + 0x30, 16}, {r + 0x60, 16}});
    const harness::Outcome o = harness::checked_run(kFade, s);
    EXPECT_TRUE(o.calls.empty());  // every callee ran real
    const double v[3] = {std::cos(double{k.fade.angle}), 0.0, std::sin(double{k.fade.angle})};
    // Direction 0 is (0.2, 0.3, 0.5) and is not normalised, so this is a plain dot product with V.
    // Its y term drops out because V has no y.
    const double cosine = 0.2 * v[0] + 0.3 * v[1] + 0.5 * v[2];
    // Guards the table itself: if an angle were edited so that it crossed the threshold, the test
    // would stop here instead of comparing against the wrong formula and cycle count.
    ASSERT_EQ(cosine < 0.25, k.below);
    const double a = k.below ? 1.0 : 1.0 - (cosine - 0.25) / 0.5, q = a * 0.5;
    // The base copies blended in with weight 1 - q. With grey index 2 the grey level is 1.0, so at
    // q = 0.5 the second case expects the colour (4.5, 8.5, 16.5).
    const double base_dir[3] = {4, -8, 2}, base_colour[3] = {8, 16, 32};
    const double grey = 0.5 + 0.25 * k.fade.grey;
    for (u32 i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const double dir = q * v[i] + (1 - q) * base_dir[i], colour = q * grey + (1 - q) * base_colour[i];
      // The tolerance scales with the largest base component, 8 for directions and 32 for colours,
      // because single-precision rounding grows with the size of the operands.
      EXPECT_NEAR(u12_unit::get_vec(r + 0x30)[i], dir, 2e-6 * 8);
      EXPECT_NEAR(u12_unit::get_vec(r + 0x60)[i], colour, 2e-6 * 32);
    }
    EXPECT_EQ(rd32(r + 0x3C), 0u);
    EXPECT_EQ(rd32(r + 0x6C), 0u);
    EXPECT_EQ(rd32(record_at(1 - k.fade.index) + 0x30), 0x10000 * (2 - k.fade.index) + 0x1000 + 12);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // Below the threshold a is simply 1 and the division is skipped, which makes that path 5
    // cycles shorter.
    EXPECT_EQ(harness::own_cycles(kFade, kFade, kFadeEnd, s).own, k.below ? 126u : 131u);
  }
}

// ---- the record update -----------------------------------------------------------------------

constexpr u32 kUpdate = 0x353878, kUpdateEnd = 0x353A70;
// Two callees whose answers are scripted by the test, so the path through the update is chosen by
// the case and not by real game state.
constexpr u32 kIsModeEleven = 0x3BB4D8, kStatusBit = 0x3A9698;
constexpr u32 kFigure0 = 0x879640, kFigureBytes = 0xB8A0;
// Offsets from kGp of three words that hold pointers to lists, not the lists themselves.
// place_update points them at the kList areas.
constexpr i32 kDirList = -0x72E8, kColourList = -0x72E4, kAmbientList = -0x72E0;
constexpr u32 kPosition = kIn + 0x300;
constexpr float kScale = 2.0f;

// One scenario for the update: the inputs first, with defaults that lead down the base path with
// both restores, then the expected outcome. The cases use designated initialisers, so their fields
// must follow the declaration order here.
struct Update {
  const char* what;
  u32 index = 0;
  u64 mode11 = 0;  // what 0x3BB4D8 answers
  i16 mode = 3;
  // Either word holds back the restores when it is nonzero, whatever its sign; the cases use 1, 4,
  // -1 and INT32_MIN.
  i32 hold1 = 0, hold2 = 0;
  u64 status = 0;
  i8 override_flag = 0, mirror = 0;
  // What happens.
  bool base_path = true, restored = true;
  // The scripted callees in calling order. The second, the status query, is expected only when
  // neither hold word is set and the mode is not 5.
  std::vector<u32> calls;
  u64 own = 0;
};

// The lists the pointer words name: directions, colours, the ambient.
constexpr u32 kListDirs = kIn + 0x100, kListColours = kIn + 0x140, kListAmbient = kIn + 0x180;

void place_update(const Update& u) {
  // The fade is switched off so that light 2 ends as an exact copy of its base. The update can
  // then be compared bit for bit, with no rounding allowance.
  place_fade({.what = "update", .enable = 0});
  place_lists();
  for (u32 w = 0; w < 9; ++w) {
    // These values differ from those place_lists puts at kIn, so an update that ignored the
    // pointer words would be caught.
    wr32(kListDirs + 4 * w, fb(10.0f + static_cast<float>(w)));
    wr32(kListColours + 4 * w, fb(0.25f * static_cast<float>(w + 1)));
  }
  for (u32 w = 0; w < 3; ++w) wr32(kListAmbient + 4 * w, fb(-1.5f - static_cast<float>(w)));
  wr32(kGp + kDirList, kListDirs);
  wr32(kGp + kColourList, kListColours);
  wr32(kGp + kAmbientList, kListAmbient);
  wr32(kGp + kColourScale, fb(kScale));
  wr16(kGp + kGameMode, static_cast<u16>(u.mode));
  wr32(kGp + kHold1, static_cast<u32>(u.hold1));
  wr32(kGp + kHold2, static_cast<u32>(u.hold2));
  wr16(kGp + kFlashCounter, 0);
  // Both records' flags are cleared before the tested record's own are set, so no request raised
  // for the other record can be served by mistake.
  std::memset(ram(kFlags), 0, 2);
  ram(kFlags + u.index)[0] = static_cast<u8>(u.override_flag);
  std::memset(ram(kGp + kMirror), 0, 2);
  ram(kGp + kMirror + u.index)[0] = static_cast<u8>(u.mirror);
  for (u32 i = 0; i < 2; ++i) {
    u12_unit::put_vec(kAmbientSlots + 16 * i, {7.0f + i, 8.0f + i, 9.0f + i, 99.0f});
    const u32 fig = kFigure0 + kFigureBytes * i;
    // Figure 0 gets grey index 3 and figure 1 index 2. The grey vector found after the run thus
    // shows which figure the update read: 1.25 for the first, 1.0 for the second.
    wr16(fig + 0x2A, 3 - i);  // the grey index of figure i
    std::memcpy(ram(fig + 0x1230), ram(kMatrix), 0x40);
  }
  u12_unit::put_vec(kPosition, {1.0f, 2.0f, 3.0f, 1.0f});
}

// The record as the update must leave it, word by word, from the record
// as placed (`before`).
std::vector<u32> expected_record(const Update& u, const std::vector<u32>& before) {
  // Works on a copy and replays the update's steps in order, later ones overwriting earlier ones.
  // The lists, slots and restore colour are read from memory during the call, so they must already
  // be placed.
  std::vector<u32> w = before;
  auto word = [&](u32 off) -> u32& { return w[off / 4]; };
  auto scaled = [](u32 at, u32 k) { return fb(u12_unit::bf(rd32(at + 4 * k)) * kScale); };
  if (u.base_path) {
    for (u32 k = 0; k < 3; ++k) {  // the fade, off: the base copies exactly
      word(0x30 + 4 * k) = word(0xB0 + 4 * k);
      word(0x60 + 4 * k) = word(0xE0 + 4 * k);
    }
    word(0x3C) = word(0x6C) = 0;
    // A held base path stops after the fade: light 2 is refreshed, but lights 0 and 1, the ambient
    // and both one-shot flags stay as they were.
    if (!u.restored) return w;
    for (u32 k = 0; k < 3; ++k)
      word(0x70 + 4 * k) = u.override_flag ? rd32(kAmbientSlots + 16 * u.index + 4 * k) : word(0xF0 + 4 * k);
    for (u32 i = 0; i < 2; ++i)
      for (u32 k = 0; k < 3; ++k) {
        const u32 d = 0x10 + 16 * i + 4 * k, col = 0x40 + 16 * i + 4 * k;
        if (u.mirror == 0) {
          word(d) = word(d + 0x80);
          word(col) = word(col + 0x80);
        } else {
          // y is skipped, so it keeps the value the record already had, not the base copy.
          if (k != 1) word(d) = word(d + 0x80) ^ kSign;
          word(col) = rd32(kMirrorRestoreColour + 4 * k);
        }
      }
    return w;
  }
  // Held on the list path, the record is left entirely alone. Light 2 is not refreshed either,
  // unlike on the base path.
  if (!u.restored) return w;
  // The first pass fills all three lights, with colours multiplied by the scale. Light 2 is not
  // touched again, so its first colour word stays 1.75 * 2 = 3.5.
  for (u32 i = 0; i < 3; ++i)
    for (u32 k = 0; k < 3; ++k) {
      word(0x10 + 16 * i + 4 * k) = rd32(kListDirs + 12 * i + 4 * k);
      word(0x40 + 16 * i + 4 * k) = scaled(kListColours + 12 * i, k);
    }
  for (u32 k = 0; k < 3; ++k) word(0x70 + 4 * k) = scaled(kListAmbient, k);
  if (u.mode != 5)  // the list restore: lights 0 and 1 again, unscaled or mirrored
    for (u32 i = 0; i < 2; ++i)
      for (u32 k = 0; k < 3; ++k) {
        const u32 d = 0x10 + 16 * i + 4 * k, col = 0x40 + 16 * i + 4 * k;
        if (u.mirror == 0) {
          word(d) = rd32(kListDirs + 12 * i + 4 * k);
          // Replaces the scaled colour from the first pass. Light 1's first component goes from
          // 2.0 back to the list's 1.0, so outside mode 5 the scale shows only on light 2 and the
          // ambient.
          word(col) = rd32(kListColours + 12 * i + 4 * k);
        } else {
          // Here the skipped y is the list's own, stored by the first pass, whereas on the base
          // path it is the record's earlier value.
          if (k != 1) word(d) = rd32(kListDirs + 12 * i + 4 * k) ^ kSign;
          word(col) = rd32(kMirrorRestoreColour + 4 * k);
        }
      }
  return w;
}

TEST_F(Record, UpdateTakesTheBaseOrTheListPath) {
  const std::vector<u32> both = {kIsModeEleven, kStatusBit}, first = {kIsModeEleven};
  // Mode 5 takes the list path even when 0x3BB4D8 answers 0. Being held by word 2 costs 3 cycles
  // more than by word 1 on either path: 53 against 50, and 44 against 41.
  const Update cases[] = {
      {.what = "base path", .calls = both, .own = 72},
      {.what = "base path, record 1", .index = 1, .mode = 0, .calls = both, .own = 72},
      {.what = "base path, the ambient override", .override_flag = 1, .calls = both, .own = 75},
      {.what = "base path, mirrored", .index = 1, .mirror = 1, .calls = both, .own = 72},
      {.what = "base path, held by word 1", .hold1 = 1, .override_flag = 1, .mirror = 1, .restored = false,
       .calls = first, .own = 50},
      {.what = "base path, held by word 2", .hold2 = -1, .restored = false, .calls = first, .own = 53},
      {.what = "base path, the status bit", .status = 1, .override_flag = 1, .restored = false, .calls = both,
       .own = 57},
      {.what = "lists by 0x3BB4D8", .mode11 = 1, .mode = 11, .base_path = false, .calls = both, .own = 116},
      {.what = "lists by 0x3BB4D8, mirrored", .index = 1, .mode11 = 1, .mirror = 1, .base_path = false,
       .calls = both, .own = 116},
      {.what = "lists in mode 5", .mode = 5, .override_flag = 1, .mirror = 1, .base_path = false, .calls = first,
       .own = 101},
      {.what = "lists in mode 5 by 0x3BB4D8 too", .mode11 = 1, .mode = 5, .base_path = false, .calls = first,
       .own = 99},
      {.what = "lists, held", .mode11 = 1, .hold1 = 4, .base_path = false, .restored = false, .calls = first,
       .own = 41},
      {.what = "lists, held by word 2", .mode11 = 1, .hold2 = INT32_MIN, .base_path = false, .restored = false,
       .calls = first, .own = 44},
      {.what = "lists, the status bit", .mode11 = 1, .status = 1, .mirror = 1, .base_path = false,
       .restored = false, .calls = both, .own = 51},
  };
  for (const Update& u : cases) {
    SCOPED_TRACE(u.what);
    harness::script(kIsModeEleven, {.v0 = u.mode11, .f0 = 0, .writes = {}});
    harness::script(kStatusBit, {.v0 = u.status, .f0 = 0, .writes = {}});
    const u32 r = record_at(u.index);
    // The whole record is allowed to change, so a wrong store inside it is found only by the word
    // comparison below, while the other record is covered by its saved copy.
    const Spans writes = {{r, record::kBytes}, {kFlags, 2}, {kGp + kMirror, 2}};
    const harness::Setup s = run_with(
        [&u](EeContext& c) {
          place_update(u);
          u12_unit::set_registers(c, {{a0, u.index}, {a1, kPosition}});
        },
        writes);
    // Called on a context that is then dropped, because only the memory it fills matters. The
    // snapshots and the expected record must be taken from it before the run changes anything.
    s.init(*std::make_unique<EeContext>());  // the records as placed
    std::vector<u32> before(record::kBytes / 4), other(record::kBytes / 4);
    std::memcpy(before.data(), ram(r), record::kBytes);
    std::memcpy(other.data(), ram(record_at(1 - u.index)), record::kBytes);
    const std::vector<u32> want = expected_record(u, before);
    const harness::Outcome o = harness::checked_run(kUpdate, s);
    for (u32 k = 0; k < record::kBytes / 4; ++k) EXPECT_EQ(rd32(r + 4 * k), want[k]) << "word +0x" << std::hex << 4 * k;
    EXPECT_EQ(std::memcmp(ram(record_at(1 - u.index)), other.data(), record::kBytes), 0);  // the other record stays
    // The ambient override is consumed only on the base path. On the list path, or while held, its
    // flag stays raised.
    const bool override_served = u.base_path && u.restored && u.override_flag != 0;
    // The mirror request can be consumed on either path, but not in mode 5. In the first mode 5
    // case both flags must still be 1 afterwards.
    const bool mirror_served = u.restored && u.mirror != 0 && u.mode != 5;
    EXPECT_EQ(static_cast<i8>(ram(kFlags + u.index)[0]), override_served ? 0 : u.override_flag);
    EXPECT_EQ(static_cast<i8>(ram(kGp + kMirror + u.index)[0]), mirror_served ? 0 : u.mirror);
    EXPECT_EQ(u12_unit::targets(o.calls), u.calls);
    if (u.base_path) {  // the fade's grey vector from figure i's index (3 - i), in its frame
      // Reads what the finished calls left below the stack pointer: 0x90 bytes for the update's
      // frame, 0xF0 for the fade's, then the vector at +0x50. A change to either frame size moves
      // this address.
      EXPECT_EQ(rd32(kSp - 0x90 - 0xF0 + 0x50), fb(0.5f + 0.25f * static_cast<float>(3 - u.index)));
    }
    // The flash's tail: the index and the position, then back to the caller.
    EXPECT_EQ(o.ctx.gpr[a0].lo, u.index);
    EXPECT_EQ(o.ctx.gpr[a1].lo, kPosition);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(kUpdate, kUpdate, kUpdateEnd, s).own, u.own);
  }
}

// Record index -1 is the record 0x120 bytes below record 0, its flags one
// below record 0's and figure -1 0xB8A0 bytes below figure 0, whose grey
// index 0xFFFF is -1: the level one below the table. HI at the end is -1,
// from the fade's product on the base path, from the update's own while held.
TEST_F(Record, UpdateOfRecordIndexMinus1) {
  // The index is unsigned, so record_at and the flag offsets reach the lower addresses by wrapping
  // modulo 2^32.
  const u32 minus1 = 0xFFFFFFFFu, r = record_at(minus1), fig = kFigure0 - kFigureBytes;
  const std::vector<u32> both = {kIsModeEleven, kStatusBit}, first = {kIsModeEleven};
  const Update cases[] = {
      {.what = "base path", .index = minus1, .calls = both, .own = 72},
      {.what = "lists, held", .index = minus1, .mode11 = 1, .hold1 = 4, .base_path = false, .restored = false,
       .calls = first, .own = 41},
  };
  for (const Update& u : cases) {
    SCOPED_TRACE(u.what);
    harness::script(kIsModeEleven, {.v0 = u.mode11, .f0 = 0, .writes = {}});
    harness::script(kStatusBit, {.v0 = u.status, .f0 = 0, .writes = {}});
    // Only the first half of the record may be written, because the base copies above it are
    // inputs. The two flag bytes are those just below index 0's.
    const Spans writes = {{r, record::kBytes / 2}, {kFlags - 1, 1}, {kGp + kMirror - 1, 1}};
    const harness::Setup s = run_with(
        [&u, r, fig](EeContext& c) {
          place_update(u);  // index -1's flag bytes land one below index 0's
          // Record -1 lies outside what place_update fills, so it receives record 0's contents,
          // base half included. This must come after place_update, which creates them.
          std::memcpy(ram(r), ram(record_at(0)), record::kBytes);
          ram(kFlags - 1)[0] = 0;
          ram(kGp + kMirror - 1)[0] = 0;
          // Nonzero markers in record 0's flags. An update that used index 0 by mistake would see
          // both requests raised and serve them; the checks below require 0x55 to remain in each.
          ram(kFlags)[0] = 0x55;
          ram(kGp + kMirror)[0] = 0x55;
          wr16(fig + 0x2A, 0xFFFF);
          std::memcpy(ram(fig + 0x1230), ram(kMatrix), 0x40);
          // Two levels for the two ways of reading 0xFFFF. Sign-extended it is -1 and finds 0.375
          // just below the table; zero-extended it would be 65535 and find 7.0.
          wr32(kGreyLevels - 4, fb(0.375f));
          wr32(kGreyLevels + 4 * 0xFFFF, fb(7.0f));
          // The index is passed as a sign-extended 64-bit -1, and a0 must still hold all 64 bits
          // at the end.
          c.gpr[a0].lo = ~u64{0};
          c.gpr[a1].lo = kPosition;
        },
        writes);
    s.init(*std::make_unique<EeContext>());  // the records as placed
    std::vector<u32> before(record::kBytes / 4), zero(record::kBytes / 4), one(record::kBytes / 4);
    std::memcpy(before.data(), ram(r), record::kBytes);
    std::memcpy(zero.data(), ram(record_at(0)), record::kBytes);
    std::memcpy(one.data(), ram(record_at(1)), record::kBytes);
    const std::vector<u32> want = expected_record(u, before);
    const harness::Outcome o = harness::checked_run(kUpdate, s);
    for (u32 k = 0; k < record::kBytes / 4; ++k) EXPECT_EQ(rd32(r + 4 * k), want[k]) << "word +0x" << std::hex << 4 * k;
    EXPECT_EQ(std::memcmp(ram(record_at(0)), zero.data(), record::kBytes), 0);
    EXPECT_EQ(std::memcmp(ram(record_at(1)), one.data(), record::kBytes), 0);
    EXPECT_EQ(ram(kFlags)[0], 0x55u);
    EXPECT_EQ(ram(kGp + kMirror)[0], 0x55u);
    EXPECT_EQ(u12_unit::targets(o.calls), u.calls);
    if (u.base_path) {
      EXPECT_EQ(rd32(kSp - 0x90 - 0xF0 + 0x50), fb(0.375f)) << "the grey level below the table";
    }
    EXPECT_EQ(o.ctx.hi.lo, ~u64{0}) << "HI of -1 times 0x120";
    EXPECT_EQ(o.ctx.gpr[a0].lo, ~u64{0});
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(kUpdate, kUpdate, kUpdateEnd, s).own, u.own);
  }
}

TEST_F(Record, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  // The setup runs for entries in the middle of routines as well as at their starts. It asks
  // sweep_address where the run begins and supplies the registers and stack that the skipped
  // instructions would have prepared.
  const harness::Setup s{.init = from_marked(
                             kSp, u12_unit::kGp,
                             [](EeContext& c) {
                               place_enable_values();
                               place_records();
                               // a0 is normally index 1, but the grey routine takes its output
                               // address there, so it gets kOut; with 1 it would store its vector
                               // at address 1.
                               u12_unit::set_registers(c,
                                                       {{a0, harness::sweep_address() == kGrey ? kOut : 1}, {a1, kIn}});
                               if (harness::sweep_address() >= kFromBase && harness::sweep_address() < kFromBaseEnd)
                                 u12_unit::set_registers(c, {{a0, kRecord0}, {a1, kRecord0 + record::base_half},
                                                             {a2, 0}, {v0, kGp + kMirror}, {t0, 0}, {t5, 2}});
                               if (harness::sweep_address() >= kFromLists && harness::sweep_address() < kFromListsEnd) {
                                 place_lists();
                                 // An entry past the start of the routine has not saved its
                                 // registers, yet its end reloads them from the frame. Each
                                 // 16-byte slot is given 0x1000 so that those reloads find a
                                 // defined value.
                                 for (u32 off = 0; off < 0x80; off += 16) wr64(kSp + off, 0x1000);
                                 u12_unit::set_registers(c, {{s0, kRecord0}, {s1, kDirections}, {s2, kColours},
                                                             {s3, 0}, {s4, kRecord0}, {s5, 2}, {s6, 12},
                                                             {t1, kSign}, {t2, 0x450000}, {a0, kRecord0 + 0x10},
                                                             {a1, kDirections}, {a3, 0}});
                               }
                               if (harness::sweep_address() >= kUpdate && harness::sweep_address() < kUpdateEnd) {
                                 place_update({.what = "sweep", .calls = {}});
                                 // The same preparation for the update, whose frame is 0x90 bytes,
                                 // 0x10 more than the list restore's.
                                 for (u32 off = 0; off < 0x90; off += 16) wr64(kSp + off, 0x1000);
                                 u12_unit::set_registers(c, {{s0, 0}, {s1, kPosition}, {s2, kRecord0}, {s3, 5},
                                                             {s4, 0}, {s5, 12}, {s6, kRecord0}, {a0, 0},
                                                             {a1, kPosition}, {v0, 0}, {v1, 3}});
                               }
                             }),
                         .max_dispatches = 2000,
                         .writes = {{kFadeEnable, 4},
                                    {kOut, 16},
                                    {kFlags, kFlagsBytes},
                                    {kAmbientSlots, 32},
                                    {kRecord0, 2 * record::kBytes}},
                         .frame = 0x90};
  // Three address ranges, leaving out what lies between them. The first stops at kFade, so the
  // fade's own entries are not swept here, although the update still runs it as a callee.
  const std::vector<u32> mine =
      harness::entries_in<L350>({{kSetFade, kFade}, {kClearOverride, kUpdateEnd}, {kSetOverride, 0x353C88}});
  // Pins the number of entries the three ranges contain, so one that disappears or is added is
  // noticed even if the sweep itself passes.
  EXPECT_EQ(mine.size() - 1, 27u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L350>(mine, s)));
}

}  // namespace
