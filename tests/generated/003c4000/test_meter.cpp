// The three-part gauge of unit 0x3C4000 (with the harness probes): the
// needle 0x3C6410, the bar 0x3C64E8 and the driver 0x3C65D0, which runs the
// indicator row 0x3C6280 real. Units 0x3CC000 and 0x3E8000 answer in turn,
// every call logged with its ra and what it saw of the sprite record and the
// drawing words. The style table, the ten offsets and the two floats below gp
// are game data, written by the test; the turned vector that 0x3CF408 leaves
// at sp is scripted. Expected floats are the host's IEEE arithmetic under the
// console's rules: products and sums truncated, the quotient rounded to
// nearest, conversions toward zero.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "generated/units/003cc000/e_003cc000.h"
#include "generated/units/003e8000/e_003e8000.h"
#include "tests/generated/003c4000/meter_fixtures.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/host_float.h"
#include "tests/generated/common/return_addresses.h"
#include "tests/generated/common/store_order.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/zeroed_registers.h"

ANSWERS_IN_TURN_UNIT(003cc000)
ANSWERS_IN_TURN_UNIT(003e8000)

namespace {

using namespace unit_test;
using namespace meter_fixtures;
using host_float::bits;
using host_float::value;
using L = kit::UnitInfo<0x3C4000>;

constexpr u8 kStackFill = 0xCC;
constexpr u64 kAttributeBefore = 0x7777666655554444ull, kColourBefore = 0x5A5A5A5A5A5A5A5Aull;
constexpr u32 kDepthBefore = 0x89ABCDE0;
constexpr u32 kFprMark = 0x4E000000;
constexpr u32 kDivFlags = 0x00030000;

// Charges of the needle (11 + 13 + 5 + 20 + 5) and the bar (27 + 10 + 3 + 18).
constexpr u64 kNeedleCharge = 54, kBarCharge = 58;
// The row of indicators from its start (its own test counts it).
constexpr u64 kRowCharge = 13 + 2 * 13 + 15 + 2 + 10 * 21 + 7;

u32 fpr_mark(u32 f) { return kFprMark + f; }

// The console's quotient of two normal operands: the host's, rounded to nearest.
u32 quotient(u32 a, u32 b) { return bits(value(a) / value(b)); }
// Toward zero; beyond 32 bits the largest word of the sign.
i32 truncated(u32 f) {
  const float v = value(f);
  if (v >= 2147483648.0f) return 0x7FFFFFFF;
  if (v < -2147483648.0f) return static_cast<i32>(0x80000000u);
  return static_cast<i32>(v);
}

// A run's start: the calls' notes, the sprite record, the drawing words,
// the two floats and the stack, the FPU registers marked.
std::function<void(EeContext&)> start(u32 sp_value, u32 divisor, u32 addend,
                                             std::function<void(EeContext&)> more = {}) {
  return from_marked(sp_value, kGp, [=](EeContext& c) {
    return_addresses::rerun();
    seen().clear();
    fill_record();
    wr64(kAttribute, kAttributeBefore);
    wr64(kColourWord, kColourBefore);
    wr32(kDepthWord, kDepthBefore);
    wr32(kDepthWord - 4, 0x01020304);  // neighbours that would show
    wr64(kAttribute + 8, 0x0102030405060708ull);
    wr32(kDivisorFloat, divisor);
    wr32(kAddendFloat, addend);
    std::memset(ram(kSp - 0x200), kStackFill, 0x200);
    for (u32 f = 0; f < 32; ++f) c.fpr[f] = fpr_mark(f);
    c.fcr31 = 0x01000000;
    if (more) more(c);
  });
}

// The turned vector 0x3CF408 leaves at the needle's sp.
void script_turn(u32 needle_sp, float x, float y) {
  std::vector<u8> v(8);
  const u32 wx = bits(x), wy = bits(y);
  std::memcpy(v.data(), &wx, 4);
  std::memcpy(v.data() + 4, &wy, 4);
  harness::script(kTurn, {.v0 = 0, .f0 = 0, .writes = {{ram(needle_sp), v}}});
}

class Meter : public answers_in_turn::Watched {
 protected:
  void SetUp() override {
    answers_in_turn::Watched::SetUp();
    note_calls({kFilter, kBlend, kSetImage, kStrip, kTurned, kPair, kTurn});
  }

  // Every call out, and each reach of the gauge's routines, with its ra.
  const return_addresses::Watch watch_{{kIndicators, kNeedle, kBar}};
};

// ---- 0x3C6410 the needle ----------------------------------------------------------------------------------------

struct NeedleCase {
  const char* what;
  float value, turned_x, turned_y, divisor;
  i32 x, y;  // where the turned image stands
  // The angle or a sum, truncated, differs from the host's rounded one.
  bool truncation_shows = false;
  // The quotient, rounded to nearest, lies above the exact one.
  bool rounded_up = false;
};

const NeedleCase kNeedleCases[] = {
    {"0: the vector as it was", 0.0f, 0.0f, -94.0f, 3.0f, 138, 6},
    {"50: both sums truncated toward zero", 50.0f, -47.25f, -81.5f, 3.0f, 90, 19},
    {"100: a negative x of -2.75 gives -2", 100.0f, -140.75f, 0.25f, 3.0f, -2, 100},
    {"150: -0.5 and -0.25 give 0", 150.0f, -138.5f, -100.75f, 3.0f, 0, 0},
    {"7.3: an angle of 1.325", 7.3f, 10.0f, -200.0f, 3.0f, 148, -99},
    {"a zero divisor", 50.0f, 1.0f, 2.0f, 0.0f, 139, 102},
    {"a negative zero divisor", 50.0f, 1.0f, 2.0f, -0.0f, 139, 102},
    {"a divisor with exponent 0 and a fraction: a zero", 50.0f, 1.0f, 2.0f, std::bit_cast<float>(0x00000001u),
     139, 102},
    {"-0.4: the angle -0.6 truncated toward zero", -0.4f, 0.0f, -94.0f, 3.0f, 138, 6, true},
    {"sums just below 139 and 101: truncated, they convert to 138 and 100", 10.0f,
     std::bit_cast<float>(0x3F7FFFFFu), std::bit_cast<float>(0x3EFFFFFFu), 3.0f, 138, 100, true},
    {"4 / 3: the quotient rounded up", 4.0f, 0.0f, -94.0f, 3.0f, 138, 6, false, true},
};
constexpr float kAddend = 100.5f;

TEST_F(Meter, TheNeedleStandsWhereTheTurnedVectorPointsAndCarriesItsQuotient) {
  constexpr u32 kFrame = kSp - 0x30;
  for (const NeedleCase& k : kNeedleCases) {
    SCOPED_TRACE(k.what);
    script_turn(kFrame, k.turned_x, k.turned_y);
    const u32 f = bits(k.value);
    const u32 angle = host_float::sum(host_float::product(f, bits(0.25f)), bits(-0.5f));
    // Exponent 0 is a zero whatever the fraction holds.
    const bool by_zero = (bits(k.divisor) & 0x7F800000u) == 0;
    const u32 q = by_zero ? ((f ^ bits(k.divisor)) & 0x80000000u) | 0x7FFFFFFFu : quotient(f, bits(k.divisor));
    const u32 sum_y = host_float::sum(bits(k.turned_y), bits(kAddend));
    const u32 sum_x = host_float::sum(bits(k.turned_x), bits(138.0f));
    ASSERT_EQ(truncated(sum_x), k.x);
    ASSERT_EQ(truncated(sum_y), k.y);
    if (k.truncation_shows) {
      volatile float v = k.value, tx = k.turned_x, ty = k.turned_y;
      const float rounded_angle = v * 0.25f - 0.5f, rounded_x = tx + 138.0f, rounded_y = ty + kAddend;
      ASSERT_TRUE(bits(rounded_angle) != angle || bits(rounded_x) != sum_x || bits(rounded_y) != sum_y)
          << "the case tells truncation from rounding";
    }
    if (k.rounded_up) {
      ASSERT_GT(static_cast<double>(value(q)) * k.divisor, static_cast<double>(k.value))
          << "the case tells rounding from truncation";
    }
    const harness::Setup s{.init = start(kSp, bits(k.divisor), bits(kAddend), [f](EeContext& c) { c.fpr[12] = f; }),
                           .memory = {{ram(kSp - 0x200), 0x200}, {ram(kRecord), kRecordBytes}},
                           .writes = {{kRecord + 0x08, 8}, {kRecord + 0x38, 4}, {kAttribute, 8}}};
    const harness::Outcome o = harness::checked_run(kNeedle, s);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kPair, kTurn, kSetImage, kTurned}));
    EXPECT_EQ(return_addresses::returns(), (std::vector<u64>{0x1000, 0x3C643C, 0x3C6470, 0x3C6484, 0x3C64D4}));
    const std::vector<Seen>& n = seen();
    ASSERT_EQ(n.size(), 4u);
    EXPECT_EQ((std::vector<u64>(n[0].r, n[0].r + 5)), (std::vector<u64>{1, 0x11F, 0x120, 0x32, 0x118}));
    EXPECT_EQ(n[0].attribute, kAttributeBefore);
    EXPECT_EQ(n[1].r[0], kFrame);
    EXPECT_EQ(n[1].f12, angle) << "value / 4 - 0.5";
    EXPECT_EQ(n[1].stack[0], 0u);
    EXPECT_EQ(n[1].at_sp4, 0xC2BC0000u) << "the vector (0, -94)";
    EXPECT_EQ(n[2].r[0], 0x125u);
    EXPECT_EQ(n[2].r[1], 0x126u);
    EXPECT_EQ(n[2].attribute, 0x40u);
    EXPECT_EQ(n[3].r[0], 1u);
    EXPECT_EQ(n[3].attribute, 0x40u);
    const auto drawn = record_with({{0x08, static_cast<u32>(k.x)}, {0x0C, static_cast<u32>(k.y)}, {0x38, q}});
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(n[i].record, record_with({})) << "nothing stored before call " << i;
    EXPECT_EQ(n[3].record, drawn) << "x, y and the float in place for the draw";
    EXPECT_EQ(record_now(), drawn) << "every byte of the record";
    EXPECT_EQ(rd64(kAttribute), 0x40u);
    EXPECT_EQ(rd64(kAttribute + 8), 0x0102030405060708ull);
    EXPECT_EQ(rd64(kColourWord), kColourBefore);
    EXPECT_EQ(rd32(kDepthWord), kDepthBefore);
    // The FPU registers: f20, f21 restored, the others as the steps leave them.
    EXPECT_EQ(o.ctx.fpr[20], fpr_mark(20));
    EXPECT_EQ(o.ctx.fpr[21], fpr_mark(21));
    EXPECT_EQ(o.ctx.fpr[12], angle);
    EXPECT_EQ(o.ctx.fpr[0], sum_y);
    EXPECT_EQ(o.ctx.fpr[2], sum_x);
    EXPECT_EQ(o.ctx.fpr[1], static_cast<u32>(k.x)) << "the last conversion";
    EXPECT_EQ(o.ctx.fpr[3], bits(138.0f));
    EXPECT_EQ(o.ctx.fcr31, 0x01000000u | (by_zero ? kDivFlags : 0u));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, at, sp, gp, ra}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    // The frame: the turned vector, ra, f20 and f21, nothing else.
    std::array<u8, 0x30> frame;
    frame.fill(kStackFill);
    const u32 tx = bits(k.turned_x), ty = bits(k.turned_y), m20 = fpr_mark(20), m21 = fpr_mark(21);
    const u64 r = 0x1000;
    std::memcpy(&frame[0x00], &tx, 4);
    std::memcpy(&frame[0x04], &ty, 4);
    std::memcpy(&frame[0x10], &r, 8);
    std::memcpy(&frame[0x20], &m20, 4);
    std::memcpy(&frame[0x28], &m21, 4);
    EXPECT_EQ(std::memcmp(ram(kFrame), frame.data(), 0x30), 0);
    EXPECT_EQ(o.cycles, kNeedleCharge);
  }
}

// ---- 0x3C64E8 the bar ---------------------------------------------------------------------------------------------

struct BarCase {
  const char* what;
  float percentage;
  i32 lower, upper;
  bool texture_scripted;  // 0x3CD9F8 leaves v = 0x31 at +0x1C
  bool tells_truncation = false;  // a rounded product would give another quotient
};

const BarCase kBarCases[] = {
    {"0: the lower piece 4, the upper 242", 0.0f, 4, 242, false},
    {"50", 50.0f, 122, 124, true},
    {"100: the lower piece 240, the upper 6", 100.0f, 240, 6, false},
    {"150: a negative upper height, stored", 150.0f, 358, -112, true},
    {"33.3: 78.588 converted toward zero", 33.3f, 82, 164, false},
    {"-10: a negative percentage", -10.0f, -19, 265, false},
    {"99.9: the product truncated", 99.9f, 239, 7, false, true},
    {"1e9: the conversion saturates, the heights wrap in 32 bits", 1e9f, static_cast<i32>(0x80000003u),
     static_cast<i32>(0x800000F3u), false},
    {"-1e9: saturated at the lowest word", -1e9f, static_cast<i32>(0x80000004u), static_cast<i32>(0x800000F2u),
     true},
};

TEST_F(Meter, TheBarSplitsItsRowsByThePercentage) {
  constexpr u32 kFrame = kSp - 0x60;
  constexpr u32 kScriptedV = 0x31;
  for (const BarCase& k : kBarCases) {
    SCOPED_TRACE(k.what);
    harness::clear_scripts();
    if (k.texture_scripted) harness::script(kSetImage, {.v0 = 0, .f0 = 0, .writes = {{ram(kRecord + 0x1C), {kScriptedV, 0, 0, 0}}}});
    const u32 f = bits(k.percentage);
    const u32 q = quotient(host_float::product(f, bits(236.0f)), bits(100.0f));
    ASSERT_EQ(static_cast<u32>(truncated(q)) + 4, static_cast<u32>(k.lower));
    if (k.tells_truncation) {
      ASSERT_NE(quotient(bits(k.percentage * 236.0f), bits(100.0f)), q) << "the case tells the product's rounding";
    }
    ASSERT_EQ(246u - static_cast<u32>(k.lower), static_cast<u32>(k.upper));
    const u32 lower = static_cast<u32>(k.lower), upper = static_cast<u32>(k.upper);
    const harness::Setup s{.init = start(kSp, 0, 0, [f](EeContext& c) { c.fpr[12] = f; }),
                           .memory = {{ram(kSp - 0x200), 0x200}, {ram(kRecord), kRecordBytes}},
                           .writes = {{kRecord + 0x08, 0x10}, {kRecord + 0x1C, 4}, {kRecord + 0x24, 4}, {kAttribute, 8}}};
    const harness::Outcome o = harness::checked_run(kBar, s);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kSetImage, kStrip, kSetImage, kStrip}));
    EXPECT_EQ(return_addresses::returns(), (std::vector<u64>{0x1000, 0x3C6554, 0x3C657C, 0x3C6588, 0x1000}))
        << "the second strip is the tail jump";
    const std::vector<Seen>& n = seen();
    ASSERT_EQ(n.size(), 4u);
    EXPECT_EQ(n[0].r[0], 0x121u);
    EXPECT_EQ(n[0].r[1], 0x122u);
    EXPECT_EQ(n[1].r[0], 1u);
    EXPECT_EQ(n[2].r[0], 0x123u);
    EXPECT_EQ(n[2].r[1], 0x124u);
    EXPECT_EQ(n[3].r[0], 1u);
    for (const Seen& k2 : n) EXPECT_EQ(k2.attribute, 0x40u);
    const u32 v = k.texture_scripted ? kScriptedV : record_word(record_with({}), 0x1C);
    auto upper_piece = record_with({{0x08, 0x226}, {0x0C, 0x8C}, {0x10, 0x40}, {0x14, upper}, {0x24, upper}});
    if (k.texture_scripted) std::memcpy(&upper_piece[0x1C], &kScriptedV, 4);
    EXPECT_EQ(n[1].record, upper_piece) << "the upper piece: x 0x226, y 0x8C, 0x40 wide";
    const auto lower_piece = record_with(
        {{0x08, 0x226}, {0x0C, upper + 0x8C}, {0x10, 0x40}, {0x14, lower}, {0x1C, v + upper}, {0x24, lower}});
    EXPECT_EQ(n[3].record, lower_piece) << "the lower piece below it, the texture moved down";
    EXPECT_EQ(record_now(), lower_piece) << "every byte of the record";
    EXPECT_EQ(store_order::addresses(o, kRecord, kRecord + kRecordBytes),
              (std::vector<u32>{0x440F28, 0x440F30, 0x440F34, 0x440F44, 0x440F2C, 0x440F44, 0x440F28, 0x440F30,
                                0x440F34, 0x440F2C, 0x440F3C}));
    EXPECT_EQ(rd64(kAttribute), 0x40u);
    EXPECT_EQ(rd64(kColourWord), kColourBefore);
    EXPECT_EQ(o.ctx.fpr[12], q);
    // The conversion left in f0, unless the scripted stand-in's answer replaced it.
    EXPECT_EQ(o.ctx.fpr[0], k.texture_scripted ? 0u : static_cast<u32>(k.lower) - 4);
    EXPECT_EQ(o.ctx.fpr[1], bits(100.0f));
    for (u32 fr : {2u, 3u, 20u, 21u}) EXPECT_EQ(o.ctx.fpr[fr], fpr_mark(fr));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, at, sp, gp, ra}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    std::array<u8, 0x60> frame;
    frame.fill(kStackFill);
    const std::pair<u32, u64> saves[] = {{0x00, harness::register_mark(s0)}, {0x10, harness::register_mark(s1)},
                                         {0x20, harness::register_mark(s2)}, {0x30, harness::register_mark(s3)},
                                         {0x40, harness::register_mark(s4)}, {0x50, 0x1000}};
    for (const auto& [off, val] : saves) std::memcpy(&frame[off], &val, 8);
    EXPECT_EQ(std::memcmp(ram(kFrame), frame.data(), 0x60), 0);
    EXPECT_EQ(o.cycles, kBarCharge);
  }
}

// ---- 0x3C65D0 the driver --------------------------------------------------------------------------------------------

constexpr u32 kGaugeRecord = 0x480000;
constexpr float kNeedleValue = 50.0f, kBarValue = 100.0f;

// Row 1 is the record's; rows 0 and 2 differ in every word, so a wrong row
// or part shows. Grey and alpha words with the sign bit set.
const Style kRow1[3] = {{3, 0x40, 0x80}, {0x11, 0x80000080, 0x7F}, {2, 0x33, 0xFFFFFF80}};
const Style kRow0[3] = {{0x21, 0x10, 0x20}, {0x22, 0x11, 0x21}, {0x23, 0x12, 0x22}};
const Style kRow2[3] = {{0x31, 0x50, 0x60}, {0x32, 0x51, 0x61}, {0x33, 0x52, 0x62}};

void write_rows(const std::array<bool, 3>& drawn) {
  for (u32 p = 0; p < 3; ++p) {
    write_style(0, p, kRow0[p]);
    write_style(2, p, kRow2[p]);
    Style s = kRow1[p];
    if (!drawn[p]) s.alpha = 0;
    write_style(1, p, s);
  }
}

void write_gauge_record(u16 style) {
  std::memset(ram(kGaugeRecord - 0x10), 0x3D, 0x30);
  wr16(kGaugeRecord, 0x1111);
  wr16(kGaugeRecord + 2, style);
  wr32(kGaugeRecord + 4, bits(kNeedleValue));
  wr32(kGaugeRecord + 8, bits(777.0f));
  wr32(kGaugeRecord + 0xC, bits(kBarValue));
  wr32(kGaugeRecord + 0x10, bits(555.0f));
}

// The driver's own charges by part: the skip (7 + 3), part 0 with 0x3E9450
// answering 0 (7 + 3 + 10 + 5 + 2 + 2 + 3) or not (7 + 3 + 10 + 5 + 2 + 2 +
// 2 + 2 + 2, the row beside it), part 1 (7 + 3 + 10 + 2 + 2 + 3) and part 2
// (7 + 3 + 10 + 5 + 2 + 1 + 3); the opening 20 + 8 and the closing 13.
constexpr u64 kSkip = 10, kRowAsked = 32, kRowDrawn = 35, kPart1 = 27, kPart2 = 31, kDriverFrame = 28 + 13;

// The calls of a run: the filter, then each drawn part's blend and draws.
std::vector<u32> expected_calls(const std::array<bool, 3>& drawn, bool show) {
  std::vector<u32> t = {kFilter};
  if (drawn[0]) {
    t.insert(t.end(), {kBlend, kShowRow});
    if (show) {
      t.push_back(kPair);
      for (u32 i = 0; i < 10; ++i) t.insert(t.end(), {kLit, kPair});
    }
  }
  if (drawn[1]) t.insert(t.end(), {kBlend, kPair, kTurn, kSetImage, kTurned});
  if (drawn[2]) t.insert(t.end(), {kBlend, kSetImage, kStrip, kSetImage, kStrip});
  return t;
}

u64 expected_cycles(const std::array<bool, 3>& drawn, bool show) {
  u64 n = kDriverFrame;
  n += !drawn[0] ? kSkip : show ? kRowDrawn + kRowCharge : kRowAsked;
  n += drawn[1] ? kPart1 + kNeedleCharge : kSkip;
  n += drawn[2] ? kPart2 + kBarCharge : kSkip;
  return n;
}

constexpr u32 kDriverFrameAt = kSp - 0xA0;

harness::Setup driver_setup(std::function<void()> data) {
  return {.init = [data](EeContext& c) {
            start(kSp, bits(3.0f), bits(kAddend), [data](EeContext& c2) {
              write_offsets(kSomeOffsets);
              data();
              c2.gpr[a0].lo = kGaugeRecord;
            })(c);
          },
          .memory = {{ram(kSp - 0x200), 0x200}, {ram(kRecord), kRecordBytes}, {ram(kGp - 0x69C0), 0x20}},
          .writes = {{kRecord + 0x08, 0x10}, {kRecord + 0x1C, 4}, {kRecord + 0x24, 4}, {kRecord + 0x38, 4},
                     {kDepthWord, 4}, {kColourWord, 8}, {kAttribute, 8}}};
}

struct DriverCase {
  const char* what;
  std::array<bool, 3> drawn;  // alpha non-zero
  bool show;                  // 0x3E9450's answer non-zero
  u64 answer = 1;             // its v0 when non-zero
};

const DriverCase kDriverCases[] = {
    {"every part, the row shown", {true, true, true}, true},
    {"every part, the row not shown", {true, true, true}, false},
    {"part 0 skipped: 0x3E9450 not asked", {false, true, true}, true},
    {"part 1 skipped", {true, false, true}, true},
    {"part 2 skipped", {true, true, false}, false},
    {"parts 1 and 2 skipped", {true, false, false}, true},
    {"every part skipped", {false, false, false}, true},
    {"the row shown by an answer in the upper word alone: all 64 bits tested", {true, true, true}, true,
     0x100000000ull},
};

TEST_F(Meter, EachPartIsDrawnInItsStyleOrSkippedWhole) {
  answers_in_turn::by_registers[kLit] = [](EeContext& c) { return u64{c.gpr[a0].lo % 2}; };
  for (const DriverCase& k : kDriverCases) {
    SCOPED_TRACE(k.what);
    answers_in_turn::answers[kShowRow] = {{k.show ? k.answer : 0u, 0}};
    script_turn(kDriverFrameAt - 0x30, -47.25f, -81.5f);
    const harness::Outcome o = harness::checked_run(kGauge, driver_setup([&k] {
                                                      write_rows(k.drawn);
                                                      write_gauge_record(1);
                                                    }));
    const std::vector<u32> want = expected_calls(k.drawn, k.show);
    EXPECT_EQ(call_targets(o), want);
    EXPECT_EQ(o.cycles, expected_cycles(k.drawn, k.show));
    // The filter first, with the caller's depth word; every call after it
    // sees 0x000FFF00.
    const std::vector<Seen>& n = seen();
    ASSERT_FALSE(n.empty());
    EXPECT_EQ(n[0].target, kFilter);
    EXPECT_EQ(n[0].r[0], 1u);
    EXPECT_EQ(n[0].r[1], 1u);
    EXPECT_EQ(n[0].depth, kDepthBefore);
    for (std::size_t i = 1; i < n.size(); ++i) EXPECT_EQ(n[i].depth, 0x000FFF00u) << "call " << i;
    // Each blend call with its part's mode; the next call sees its colour.
    std::vector<u32> parts;
    for (u32 p = 0; p < 3; ++p)
      if (k.drawn[p]) parts.push_back(p);
    const std::vector<Seen> blends = seen_of(kBlend);
    ASSERT_EQ(blends.size(), parts.size());
    u64 colour = kColourBefore;
    for (std::size_t b = 0; b < parts.size(); ++b) {
      SCOPED_TRACE(testing::Message() << "part " << parts[b]);
      EXPECT_EQ(blends[b].r[0], 1u);
      EXPECT_EQ(blends[b].r[1], kRow1[parts[b]].mode);
      EXPECT_EQ(blends[b].colour, colour) << "the colour changes after the blend call";
      colour = colour_of(kRow1[parts[b]]);
    }
    // The call after each blend call sees that part's colour.
    std::size_t b = 0;
    for (std::size_t i = 0; i < n.size(); ++i) {
      if (n[i].target != kBlend) continue;
      if (i + 1 < n.size()) {
        EXPECT_EQ(n[i + 1].colour, colour_of(kRow1[parts[b]])) << "call " << i + 1;
      }
      ++b;
    }
    EXPECT_EQ(rd64(kColourWord), colour);
    // The clock at each blend call, from the filter's (the opening, 20): the
    // depth word (8), then per part the loop head (7) and the skip (3) or the
    // blend call's block (3), and after a drawn part's blend call the rest of
    // its path with the routines it runs.
    u64 t = 20 + 8;
    std::vector<u64> want_clocks;
    for (u32 p = 0; p < 3; ++p) {
      t += 7 + 3;
      if (!k.drawn[p]) continue;
      want_clocks.push_back(t - 20);
      if (p == 0) t += (k.show ? kRowDrawn + kRowCharge : kRowAsked) - 10;
      if (p == 1) t += kPart1 - 10 + kNeedleCharge;
      if (p == 2) t += kPart2 - 10 + kBarCharge;
    }
    EXPECT_EQ(t + 13, o.cycles) << "the closing";
    std::vector<u64> got_clocks;
    for (const Seen& bl : blends) got_clocks.push_back(bl.clock - n[0].clock);
    EXPECT_EQ(got_clocks, want_clocks);
    EXPECT_EQ(rd32(kDepthWord), kDepthBefore) << "restored, also with every part skipped";
    EXPECT_EQ(rd32(kDepthWord - 4), 0x01020304u);
    // The needle's angle from +0x04 and the bar's split from +0x0C.
    if (k.drawn[1]) {
      const std::vector<Seen> turn = seen_of(kTurn);
      ASSERT_EQ(turn.size(), 1u);
      EXPECT_EQ(turn[0].f12, bits(12.0f));
      EXPECT_EQ(turn[0].r[0], kDriverFrameAt - 0x30);
    }
    if (k.drawn[2]) {
      EXPECT_EQ(record_word(record_now(), 0x14), 240u);
      EXPECT_EQ(record_word(record_now(), 0x0C), 6u + 0x8C);
    } else if (k.drawn[1]) {
      EXPECT_EQ(record_word(record_now(), 0x08), 90u);
      EXPECT_EQ(record_word(record_now(), 0x0C), 19u);
    } else {
      EXPECT_EQ(record_now(), record_with({}));
    }
    // The ra of each call out and of each routine of the gauge it runs.
    std::vector<u64> ras = {0x3C6620};
    if (k.drawn[0]) {
      ras.insert(ras.end(), {0x3C6668, 0x3C66C4});
      if (k.show) {
        ras.insert(ras.end(), {0x3C66D4, 0x3C6388});
        for (u32 i = 0; i < 10; ++i) ras.insert(ras.end(), {0x3C63B4, i % 2 ? 0x3C63D4u : 0x3C63E8u});
      }
    }
    if (k.drawn[1]) ras.insert(ras.end(), {0x3C6668, 0x3C66E4, 0x3C643C, 0x3C6470, 0x3C6484, 0x3C64D4});
    if (k.drawn[2]) ras.insert(ras.end(), {0x3C6668, 0x3C66F4, 0x3C6554, 0x3C657C, 0x3C6588, 0x3C66F4});
    EXPECT_EQ(return_addresses::returns(), ras);
    // Every register the caller had, sp and ra among them, and f20, f21.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, at, sp, gp, ra}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.fpr[20], fpr_mark(20));
    EXPECT_EQ(o.ctx.fpr[21], fpr_mark(21));
    EXPECT_EQ(o.ctx.lo.lo, 36u) << "the last MULT: index 1 x 36";
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u) << "the last test, 3 < 3: the likely branch's slot left undone";
    // The frame: the ten saves in their slots, nothing else.
    std::array<u8, 0xA0> frame;
    frame.fill(kStackFill);
    const std::pair<u32, u64> saves[] = {
        {0x00, harness::register_mark(s0)}, {0x10, harness::register_mark(s1)}, {0x20, harness::register_mark(s2)},
        {0x30, harness::register_mark(s3)}, {0x40, harness::register_mark(s4)}, {0x50, harness::register_mark(s5)},
        {0x60, harness::register_mark(s6)}, {0x70, harness::register_mark(s7)}, {0x80, harness::register_mark(fp)},
        {0x90, 0x1000}};
    for (const auto& [off, val] : saves) std::memcpy(&frame[off], &val, 8);
    EXPECT_EQ(std::memcmp(ram(kDriverFrameAt), frame.data(), 0xA0), 0);
  }
}

// A callee that changes the style index between parts: part 0 from the
// record's row 1, part 1 from row 2 (set during part 0's blend call), part 2
// from row 0 (set during part 1's).
TEST_F(Meter, TheStyleIndexIsReadAgainBeforeEachPart) {
  answers_in_turn::by_registers[kLit] = [](EeContext&) { return u64{0}; };
  answers_in_turn::answers[kShowRow] = {{0, 0}};
  answers_in_turn::by_registers[kBlend] = [](EeContext& c) {
    note(c, kBlend);
    const u16 next[] = {2, 0, 0x7777};
    wr16(kGaugeRecord + 2, next[seen_of(kBlend).size() - 1]);
    return u64{0};
  };
  script_turn(kDriverFrameAt - 0x30, 0.0f, -94.0f);
  const harness::Outcome o = harness::checked_run(kGauge, driver_setup([] {
                                                    write_rows({true, true, true});
                                                    write_gauge_record(1);
                                                  }));
  const std::vector<Seen> blends = seen_of(kBlend);
  ASSERT_EQ(blends.size(), 3u);
  EXPECT_EQ(blends[0].r[1], kRow1[0].mode);
  EXPECT_EQ(blends[1].r[1], kRow2[1].mode);
  EXPECT_EQ(blends[2].r[1], kRow0[2].mode);
  EXPECT_EQ(blends[1].colour, colour_of(kRow1[0]));
  EXPECT_EQ(blends[2].colour, colour_of(kRow2[1]));
  EXPECT_EQ(rd64(kColourWord), colour_of(kRow0[2]));
  EXPECT_EQ(o.ctx.lo.lo, 0u) << "the last MULT: index 0 x 36";
  EXPECT_EQ(o.cycles, kDriverFrame + kRowAsked + kPart1 + kNeedleCharge + kPart2 + kBarCharge);
}

// The index is a signed halfword: 0xFF00 is row -256, not row 65280 (whose
// parts are all skipped).
TEST_F(Meter, TheStyleIndexIsSigned) {
  answers_in_turn::by_registers[kLit] = [](EeContext&) { return u64{1}; };
  answers_in_turn::answers[kShowRow] = {{1, 0}};
  script_turn(kDriverFrameAt - 0x30, 0.0f, -94.0f);
  const Style signed_row[3] = {{0x41, 0x7FFFFFFF, 1}, {0x42, 0, 0x80000000}, {0x43, 0xFFFFFFFF, 0xFFFFFFFF}};
  const harness::Outcome o = harness::checked_run(kGauge, driver_setup([&signed_row] {
                                                    write_rows({true, true, true});
                                                    for (u32 p = 0; p < 3; ++p) {
                                                      write_style(-256, p, signed_row[p]);
                                                      write_style(0xFF00, p, {0x51 + p, 0x10, 0});
                                                    }
                                                    write_gauge_record(0xFF00);
                                                  }));
  EXPECT_EQ(call_targets(o), expected_calls({true, true, true}, true));
  const std::vector<Seen> blends = seen_of(kBlend);
  ASSERT_EQ(blends.size(), 3u);
  for (u32 p = 0; p < 3; ++p) EXPECT_EQ(blends[p].r[1], signed_row[p].mode) << p;
  EXPECT_EQ(blends[1].colour, colour_of(signed_row[0]));
  EXPECT_EQ(blends[1].colour, 0x00007FFFFFFFFFFFull) << "nothing masked: the grey spills into alpha and above";
  EXPECT_EQ(blends[2].colour, 0xFF80000000000000ull) << "alpha's sign bit, shifted as 64 bits";
  EXPECT_EQ(rd64(kColourWord), ~0ull);
  EXPECT_EQ(o.ctx.lo.lo, static_cast<u64>(-256 * 36)) << "the last MULT, signed";
  EXPECT_EQ(o.ctx.hi.lo, ~0ull) << "the upper word of -256 x 36 (an unsigned product gives 0x23)";
  EXPECT_EQ(o.cycles, expected_cycles({true, true, true}, true));
}

// ---- entries ---------------------------------------------------------------------------------------------------------

TEST_F(Meter, EveryEntryStartsAtItsLabel) {
  const std::vector<u32> mine = harness::entries_in<L>({{0x3C6410, 0x3C6738}});
  EXPECT_EQ(mine.size() - 1, 17u);
  answers_in_turn::by_registers[kLit] = [](EeContext&) { return u64{1}; };
  answers_in_turn::answers[kShowRow] = {{1, 0}};
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               write_offsets(kSomeOffsets);
                               write_rows({true, true, true});
                               write_gauge_record(1);
                               fill_record();
                               std::memset(ram(kSp - 0x400), 0, 0x500);
                               zero_registers(c, kSp, kGp);
                               // The driver's registers, and s0 the record for the bar's inner entries.
                               c.gpr[s2].lo = kGaugeRecord;
                               c.gpr[s0].lo = kRecord;
                               c.gpr[s7].lo = kStyles;
                               c.gpr[fp].lo = 36, c.gpr[s6].lo = 12, c.gpr[s5].lo = 1, c.gpr[s4].lo = 2;
                               c.gpr[v0].lo = 1;
                               for (u32 slot : {0x10u, 0x50u, 0x90u}) wr64(kSp + slot, 0x1000);
                               wr64(kSp + 0x20, kGaugeRecord);
                               wr32(kDivisorFloat, bits(3.0f));
                               wr32(kAddendFloat, bits(kAddend));
                             },
                         .max_dispatches = 5000,
                         .writes = {{kRecord, kRecordBytes}, {kDepthWord, 4}, {kColourWord, 8}, {kAttribute, 8}},
                         .frame = 0xA0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
