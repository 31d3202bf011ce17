// The colour fading and the panel record of unit 0x354000 (with the harness
// probes) over the real float-to-unsigned conversion of unit 0x40C000,
// against the host's IEEE product truncated; every other unit is a recording
// stub. The halfword at 0x4564C0 and the words at 0x4564E0 are game data:
// fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x354000>;
using u12_unit::fb;

// The end of the scaling routine is also where the record filler starts, so a single address range
// covers both in the entry sweep.
constexpr u32 kScale = 0x354600, kEnd = 0x354730, kSp = 0x1F0000;

// A channel as the game fades it: the single product, its fraction dropped,
// negative to 0, 256 and more to 255.
u32 faded(u32 channel, float factor) {
  // A channel is at most 255, so its conversion to float is exact and the product is the one
  // rounded step.
  const float p = static_cast<float>(channel) * factor;
  // Written as a negated comparison so that zero, negative products and NaN all leave here, before
  // the cast to unsigned.
  if (!(p > 0.0f)) return 0;
  // The limit is tested before the cast because a float too large for u32 has no defined
  // conversion. Products from 255 up to just under 256 truncate to 255 by themselves.
  return p >= 256.0f ? 255u : static_cast<u32>(p);
}

u32 faded_colour(u32 colour, float factor) {
  return faded(colour >> 24, factor) << 24 | faded((colour >> 16) & 0xFF, factor) << 16 |
         faded((colour >> 8) & 0xFF, factor) << 8 | (colour & 0xFF);
}

class Fade : public u12_unit::StandIns {};

// The factor travels as raw bits in f12. The pattern in f20 is a marker that lets the tests see
// whether the routine restores that register.
harness::Setup colour_run(u32 colour, float factor) {
  return u12_unit::logged_run(kSp, [colour, factor](EeContext& c) {
    c.gpr[a0].lo = colour;
    c.fpr[12] = fb(factor);
    c.fpr[20] = 0x13579BDF;
  });
}

// The factors fill_panel_record makes of the brightnesses 0x80, 64, 32, 0
// and 0x81, and two the stated edge cases name.
TEST_F(Fade, ScaleColourMultipliesTheThreeUpperBytes) {
  // 1.0 stands twice because brightness 0x80 is special-cased to 1.0 while 64 reaches it as 64/64.
  // The value 0.515625 is 33/64, and -1.0 drives every nonzero channel to the clamp at 0.
  const float factors[] = {1.0f, 1.0f, 0.5f, 0.0f, 129.0f / 64.0f, 0.515625f, -1.0f};
  const u32 colours[] = {0x302030FFu, 0x30FF2080u, 0xFF203001u, 0x200A2A80u, 0x00000000u, 0xFFFFFFFFu};
  for (const float f : factors)
    for (const u32 colour : colours) {
      SCOPED_TRACE(testing::Message() << "factor " << f << " colour 0x" << std::hex << colour);
      const harness::Setup s = colour_run(colour, f);
      const harness::Outcome o = harness::checked_run(kScale, s);
      // The 32-bit colour comes back sign-extended in the 64-bit register, so a top byte of 0x80
      // or more sets the upper half to ones.
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<i32>(faded_colour(colour, f))));
      EXPECT_EQ(o.ctx.fpr[20], 0x13579BDFu) << "f20 is kept";
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      // The list holds the registers exempt from the check, v0 among them because it carries the
      // result.
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9,
                                                  at, ra, sp, gp}));
      // The same count is expected for every factor and colour, whether a channel is clamped or
      // not.
      EXPECT_EQ(harness::own_cycles(kScale, kScale, kEnd, s).own, 73u);
    }
}

// The stated values: 0x30 at a half is 0x18, 0x20 at 0.515625 is 16, the
// saturation at 255, byte 0 kept at factor 0, and the top byte's sign.
TEST_F(Fade, ScaleColourStatedValues) {
  // In the third case 0x90 * 129/64 = 290.25 and 0xFF both saturate, while 0x40 gives exactly 129,
  // or 0x81.
  const struct {
    u32 colour;
    float factor;
    u64 want;
  } cases[] = {
      {0x30303080u, 0.5f, 0x18181880u},
      {0x20202080u, 0.515625f, 0x10101080u},
      {0x90FF4080u, 129.0f / 64.0f, sx(static_cast<i32>(0xFFFF8180u))},
      {0x6020807Fu, 0.0f, 0x0000007Fu},
      {0x80000080u, 1.0f, sx(static_cast<i32>(0x80000080u))},
      // Each channel's product at exactly 256, then just below it.
      {0x80808080u, 2.0f, sx(static_cast<i32>(0xFFFFFF80u))},
      {0x80808001u, 1.9921875f, sx(static_cast<i32>(0xFFFFFF01u))},
      // The middle channel cut to 0x80000000: unsigned, so past 255.
      {0x01800102u, 16777216.0f, sx(static_cast<i32>(0xFFFFFF02u))},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.colour);
    const harness::Outcome o = harness::checked_run(kScale, colour_run(k.colour, k.factor));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
  }
}

// ---- fill_panel_record ---------------------------------------------------------------------

constexpr u32 kFill = 0x354730, kFillEnd = 0x354BE0;
// The record's last word lies at +0x94, hence 0x98 bytes. The panel starts well past that, so the
// two never overlap.
constexpr u32 kRecord = 0x100000, kPanel = 0x100200, kRecordBytes = 0x98;
constexpr u32 kOrderX = 0x4564C0, kKindWords = 0x4564E0;  // game data: fixtures
constexpr i16 kFirstOrderX = 200;

// Each brightness step is 1/64, except that 0x80 means 1.0 and not 2.0; 0x81 is back on the scale
// at 2.015625. The argument is unsigned, so 0x80000001 becomes about 2^25 and saturates every
// nonzero channel.
float factor_of(u32 brightness) {
  return brightness == 0x80 ? 1.0f : static_cast<float>(brightness) * 0.015625f;
}

struct Panel {
  i16 kind, x, y;
  i16 order_x = kFirstOrderX;  // the fixture halfword at 0x4564C0
};

harness::Setup panel_run(Panel p, u64 brightness) {
  return {.init = from_marked(kSp, u12_unit::kGp,
                              [p, brightness](EeContext& c) {
                                // The fill runs 8 bytes past the record, so both a field left
                                // alone and a write beyond the end can be told from the pattern.
                                std::memset(ram(kRecord), 0x77, kRecordBytes + 8);
                                wr16(kPanel + 6, static_cast<u16>(p.kind));
                                wr16(kPanel + 8, static_cast<u16>(p.x));
                                wr16(kPanel + 10, static_cast<u16>(p.y));
                                wr16(kOrderX, static_cast<u16>(p.order_x));
                                // Each word differs in its low digits, so the value copied to
                                // +0x90 shows which entry the kind selected.
                                for (u32 k = 0; k < 3; ++k) wr32(kKindWords + 4 * k, 0xA0A0A000u + k);
                                c.gpr[a0].lo = kRecord;
                                c.gpr[a1].lo = kPanel;
                                c.gpr[a2].lo = brightness;
                                c.fpr[20] = 0x2468ACE0;
                              }),
          .memory = {{ram(kRecord), kRecordBytes + 8}},
          .writes = {{kRecord, kRecordBytes}}};
}

// The record the table gives for a kind; fields the kind leaves are absent.
std::map<u32, u32> panel_record(Panel p, float f) {
  // A missing key is a statement too: the test then expects the fill pattern at that offset.
  std::map<u32, u32> r;
  // Widening to i32 keeps the sign, so X = -30 is stored as 0xFFFFFFE2 and not as 0x0000FFE2.
  const i32 X = p.x, Y = p.y;
  r[0x10] = 0xFFF9, r[0x14] = 0xD0D0D080, r[0x18] = 0x80808080, r[0x1C] = 0x80808080, r[0x20] = 0xD0D0D080;
  // Kinds outside 56 to 58 get fixed sizes and no faded colours, so the brightness does not affect
  // their record.
  if (p.kind < 56 || p.kind > 58) {
    r[0x24] = X, r[0x28] = Y + 52, r[0x2C] = 53, r[0x30] = 54;
    r[0x00] = X - 2, r[0x04] = Y + 50, r[0x08] = 55, r[0x0C] = 57;
    r[0x48] = X - 2, r[0x4C] = Y + 50, r[0x50] = 55, r[0x54] = 57;
    return r;
  }
  const bool first = p.kind == 58 && p.x == p.order_x;
  std::array<u32, 4> colours;
  // These defaults suit kinds 56 and 57 alike; the branches below change only what differs.
  i32 x = X, w = 104, dw = 4, dw2 = 6, dh = 4, tx = 10, n = 4;
  if (p.kind == 57) colours = {0x30104080, 0x18082080, 0x60208080, 0x200A2A80}, dw = 3, dw2 = 7;
  // The shift goes into x, not X, so every later field moves along: X = 120 gives 67 at +0x24, 65
  // at +0x00 and 77 at +0x6C.
  if (p.kind == 56) colours = {0x60208080, 0x200A2A80, 0x30104080, 0x18082080}, x = X - 53;
  if (p.kind == 58) {
    colours = first ? std::array<u32, 4>{0x18082080, 0x200A2A80, 0x30104080, 0x60208080}
                    : std::array<u32, 4>{0x30104080, 0x60208080, 0x18082080, 0x200A2A80};
    w = 51, dh = 5, tx = 2, n = 3;
  }
  const i32 y = Y + 52, h = 52;
  r[0x24] = x, r[0x28] = y, r[0x2C] = w, r[0x30] = h, r[0x34] = 0xFFFA;
  for (u32 k = 0; k < 4; ++k) r[0x38 + 4 * k] = faded_colour(colours[k], f);
  // Both outer rectangles start 2 up and left of the inner one and differ only in width. Kind 57
  // at (120, 80) has its inner corner at (120, 132), its outer ones at (118, 130), and widths of
  // 107 and 111.
  r[0x00] = x - 2, r[0x04] = y - 2, r[0x08] = w + dw, r[0x0C] = h + dh;
  r[0x48] = x - 2, r[0x4C] = y - 2, r[0x50] = w + dw2, r[0x54] = h + dh;
  r[0x6C] = x + tx, r[0x70] = y + 38, r[0x90] = 0xA0A0A000u + (p.kind - 56), r[0x94] = n;
  return r;
}

TEST_F(Fade, FillPanelRecordLayoutsAndFadedCorners) {
  const struct {
    const char* what;
    Panel panel;
    u64 own;  // after the brightness conversion
  } kinds[] = {
      {"kind 57", {57, 120, 80}, 84},
      {"kind 56", {56, 120, 80}, 92},
      {"kind 58 at the first order's X", {58, kFirstOrderX, -20}, 95},
      {"kind 58 elsewhere", {58, kFirstOrderX + 1, 30}, 94},
      // X is signed.
      {"kind 57 at a negative X", {57, -30, 80}, 84},
      {"kind 56 at a negative X", {56, -5, 80}, 92},
      {"kind 58 at a negative X", {58, -200, 30}, 94},
      // The first order's X is signed too.
      {"kind 58 at a negative first order's X", {58, -40, 30, -40}, 95},
      {"kind 58 beside a negative first order's X", {58, -41, 30, -40}, 94},
      {"kind 59", {59, 120, 80}, 46},
      {"kind 0", {0, -7, 300}, 45},
  };
  // The conversion is cheapest for 0x80, which needs no scaling, and dearest when bit 31 is set.
  // Its cost is added to the kind's, so kind 57 at 0x80 takes 11 + 84.
  const struct {
    u64 value;
    u64 own;  // the conversion
  } brightnesses[] = {{0x80, 11}, {64, 17}, {32, 17}, {0, 17}, {0x81, 17}, {sx(static_cast<i32>(0x80000001u)), 19}};
  for (const auto& k : kinds)
    for (const auto& b : brightnesses) {
      SCOPED_TRACE(testing::Message() << k.what << ", brightness 0x" << std::hex << b.value);
      const harness::Setup s = panel_run(k.panel, b.value);
      const harness::Outcome o = harness::checked_run(kFill, s);
      const std::map<u32, u32> want = panel_record(k.panel, factor_of(static_cast<u32>(b.value)));
      for (u32 off = 0; off < kRecordBytes; off += 4) {
        const auto it = want.find(off);
        EXPECT_EQ(rd32(kRecord + off), it == want.end() ? 0x77777777u : it->second) << "+0x" << std::hex << off;
      }
      // The word just past the record must still hold the fill.
      EXPECT_EQ(rd32(kRecord + kRecordBytes), 0x77777777u);
      EXPECT_EQ(o.ctx.fpr[20], 0x2468ACE0u) << "f20 is kept";
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, ra, sp, gp}));
      EXPECT_EQ(harness::own_cycles(kFill, kFill, kFillEnd, s).own, b.own + k.own);
    }
}

TEST_F(Fade, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<L>({{kScale, kFillEnd}});
  EXPECT_EQ(mine.size() - 1, 4u + 16u);
  const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp,
                                             [](EeContext& c) {
                                               wr16(kPanel + 6, 57);
                                               // a0 is a colour for the scaling routine but the
                                               // record's address for the filler, so it depends on
                                               // the entry being swept.
                                               c.gpr[a0].lo = harness::sweep_address() == kScale ? 0x30104080 : kRecord;
                                               c.gpr[a1].lo = kPanel;
                                               c.gpr[a2].lo = 64;
                                               // Entries in the middle of the filler skip the code
                                               // that sets up its working registers, so t0 and s0
                                               // are given usable pointers here.
                                               c.gpr[t0].lo = kPanel;
                                               c.gpr[s0].lo = kRecord;
                                               c.fpr[12] = fb(0.5f);
                                               // Entries past the prologue restore ra from a frame
                                               // they never saved, so the slots hold 0x1000, the
                                               // address at which a run ends.
                                               for (u32 off = 0; off < 0x50; off += 16) wr64(kSp + off, 0x1000);
                                             }),
                         .max_dispatches = 1000,
                         .writes = {{kRecord, kRecordBytes}},
                         .frame = 0x50};
  testsupport::StderrCapture quiet;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
