// The screen fade and the centre sprite of unit 0x3A4000 (with the harness
// probes): the per-frame entry, the fade's frame and draw with the packets
// they build in the scratchpad, the sprite's frame and draw. Every other
// unit is a recording stub (the packet sender 0x343178, the buffers of
// 0x342FB0, the texture calls, the hold routine); the sprite's frame table
// and texture record are game data: fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/effect_test.h"
#include "tests/generated/common/effects.h"

namespace {

using namespace effect_test;
using u19_effects::host;
using U = kit::UnitInfo<0x3A4000>;

constexpr u32 kFrameEntry = 0x3A6C08, kFadeFrame = 0x3A6908, kFadeDraw = 0x3A6460;
constexpr u32 kSpriteFrame = 0x3A6A90, kSpriteDraw = 0x3A6978;
constexpr u32 kFlush = 0x400460, kBuffers = 0x35D480, kNextBuffer = 0x342FB0, kSend = 0x343178;
constexpr u32 kTexture = 0x343F08, kTextureFrame = 0x344030, kSpriteSend = 0x3457C0;
constexpr u32 kFade = kGp - 0x63F8;  // active, mode, intensity, step, counter, duration, colour
constexpr u32 kSprite = 0x8C9D20, kFrameTable = 0x519918;
constexpr u32 kWork = 0x700002D0, kWorkBytes = 0x58;
constexpr u32 kPacket = 0x70000400, kCurrent = 0x70000600;  // 0x342FB0's answer, the word at 0x70000000
constexpr u32 kTexRecord = 0x100000;

// What a frame may store: the work area, one packet, the fade's words, the
// sprite's record and its texture record's frame halfword.
const Spans kWrites = {{kWork, kWorkBytes}, {kPacket, 0x100}, {kFade, 0x1B}, {kSprite, 0x10}, {kTexRecord + 4, 2}};

// The state a frame leaves for the next: the fade's words, the sprite's
// record and the scratchpad; each mode of a run starts from the saved bytes.
class Screen : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    std::memset(ram(kSprite), 0, 0x10);
    std::memset(ram(kTexRecord), 0xEE, 0x10);
    std::memset(ps2::ee_scratchpad, 0, ps2::kScratchpadSize);
    std::memcpy(host(0x70000000), &kCurrent, 4);
    std::memcpy(host(0x700002E0), &kPacket, 4);  // as the entry leaves it for the draws
    set_hold(Hold::none);
    harness::script(kNextBuffer, {.v0 = kPacket, .f0 = 0, .writes = {}});
    harness::script(kTexture, {.v0 = kTexRecord, .f0 = 0, .writes = {}});
    save();
  }

  void save() {
    fade_.assign(ram(kFade), ram(kFade) + 0x1C);
    sprite_.assign(ram(kSprite), ram(kSprite) + 0x10);
    scratch_.assign(ps2::ee_scratchpad, ps2::ee_scratchpad + ps2::kScratchpadSize);
  }
  void load() {
    std::memcpy(ram(kFade), fade_.data(), fade_.size());
    std::memcpy(ram(kSprite), sprite_.data(), sprite_.size());
    std::memcpy(ps2::ee_scratchpad, scratch_.data(), scratch_.size());
  }

  // One run of `routine` in the three modes from the saved state, `more`
  // after it; the state the plain run left is saved.
  harness::Outcome run(u32 routine, std::function<void(EeContext&)> more = {}) {
    load();
    const harness::Outcome o =
        harness::checked_run(routine, {.init = unit_test::from_marked(kSp, kGp,
                                                                      [this, more](EeContext& c) {
                                                                        load();
                                                                        if (more) more(c);
                                                                      }),
                                       .memory = {{ram(kFade), 0x1C},
                                                  {ram(kSprite), 0x10},
                                                  {ps2::ee_scratchpad, ps2::kScratchpadSize},
                                                  {ram(kTexRecord), 0x10}},
                                       .writes = kWrites});
    save();
    return o;
  }

  // Sets the fade's words (then saved).
  void fade(u32 active, i32 mode, float intensity, float step, i32 counter, i32 duration, u32 rgb) {
    load();
    wr32(kFade, active);
    wr32(kFade + 4, static_cast<u32>(mode));
    wrf(kFade + 8, intensity);
    wrf(kFade + 0xC, step);
    wr32(kFade + 0x10, static_cast<u32>(counter));
    wr32(kFade + 0x14, static_cast<u32>(duration));
    wr32(kFade + 0x18, rgb);
    save();
  }

  std::vector<u8> fade_, sprite_, scratch_;
};

u64 rd64s(u32 a) {
  u64 v;
  std::memcpy(&v, host(a), 8);
  return v;
}
u32 rd32s(u32 a) {
  u32 v;
  std::memcpy(&v, host(a), 4);
  return v;
}
void wr64s(u32 a, u64 v) { std::memcpy(host(a), &v, 8); }

// An XYZ2 value of a corner.
u64 xyz(u32 x, u32 y, u32 z) { return x | static_cast<u64>(y) << 16 | static_cast<u64>(z) << 32; }

// The calls of a run, in order, as their targets.

// ---- 0x3A6460 and 0x3A6908: the fade's packet and frame ----------------------------------

// The ALPHA value the fade leaves: bits 0-7 and the FIX byte set, the rest kept.
u64 alpha_value(u64 before, u32 low, u32 fix) {
  return (before & ~0xFFull & ~(0xFFull << 32)) | low | static_cast<u64>(fix) << 32;
}

// The fade's packet at kPacket: the DMA and VIF words, both GIF tags, the
// register values and the ten strips.
void expect_fade_packet(u64 alpha, u64 rgbaq) {
  EXPECT_EQ(rd32s(kPacket + 0x00), 0x1000000Fu) << "cnt tag of 15 quadwords";
  EXPECT_EQ(rd32s(kPacket + 0x04), 0u);
  EXPECT_EQ(rd32s(kPacket + 0x08), 0x11000000u) << "FLUSH";
  EXPECT_EQ(rd32s(kPacket + 0x0C), 0x5000000Fu) << "DIRECT 15";
  const u64 want[][2] = {{0x1123400000000003ull, 0xE}, {alpha, 0x43}, {0x53005, 0x48}, {rgbaq, 0x01}, {0x240000000000800Aull, 0x55}};
  for (u32 i = 0; i < 5; ++i) {
    EXPECT_EQ(rd64s(kPacket + 0x10 + 16 * i), want[i][0]) << "quadword " << i + 1;
    EXPECT_EQ(rd64s(kPacket + 0x18 + 16 * i), want[i][1]) << "quadword " << i + 1;
  }
  for (u32 i = 0; i < 10; ++i) {
    const u32 x = 0x8000 - 0x1400 + 0x400 * i;
    EXPECT_EQ(rd64s(kPacket + 0x60 + 16 * i), xyz(x, 0x8000 - 0xE00, 0xFFFF)) << "strip " << i;
    EXPECT_EQ(rd64s(kPacket + 0x68 + 16 * i), xyz(x + 0x400, 0x8000 + 0xE00, 0xFFFF)) << "strip " << i;
  }
}

// The fade frame's own charges: to the draw, the three hold tests, the advance, the end test.
constexpr u64 kFadeFrameRun = 4 + 3 + 3 + 2 + 2 + 6 + 5 + 2;
constexpr u64 kDrawTail = 132 + 17 * 10 + 10;  // the stores, the strips, the jump

TEST_F(Screen, TheFadeDrawsItsPacketByBlendMode) {
  constexpr u64 kAlphaBefore = 0xA5A5A5A5A5A5A5A5ull;
  const struct {
    const char* what;
    i32 mode;
    float intensity;
    u32 low, fix, alpha;  // ALPHA's low byte, its FIX, RGBAQ's alpha
    u64 draw;             // the draw's charge
  } cases[] = {
      {"alpha blend", 0, 100.75f, 0x44, 0, 100, 21 + 4 + kDrawTail},
      {"additive", 1, 100.75f, 0x68, 100, 0x80, 21 + 3 + 3 + 3 + kDrawTail},
      {"mode 2 subtractive", 2, 64.0f, 0x62, 64, 0x80, 21 + 3 + 2 + 3 + kDrawTail},
      {"mode -1 subtractive", -1, 128.0f, 0x62, 128, 0x80, 21 + 3 + 2 + 3 + kDrawTail},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    fade(1, k.mode, k.intensity, 2.0f, 3, 10, 0xEE332211);
    load();
    wr64s(0x70000308, kAlphaBefore);
    std::memset(host(kPacket), 0x5A, 0x100);  // every packet byte must be written
    save();
    const harness::Outcome o = run(kFadeFrame);
    // Red, green, blue from gp-0x63E0 up, then the alpha and Q = 1.0.
    const u64 want_rgbaq = 0x332211ull | static_cast<u64>(k.alpha) << 24 | static_cast<u64>(bits(1.0f)) << 32;
    expect_fade_packet(alpha_value(kAlphaBefore, k.low, k.fix), want_rgbaq);
    EXPECT_EQ(rd64s(0x70000308), alpha_value(kAlphaBefore, k.low, k.fix));
    EXPECT_EQ(rd64s(0x70000318), want_rgbaq);
    EXPECT_EQ(rd32s(kWork), 0x8000u);
    EXPECT_EQ(rd32s(kWork + 4), 0x8000u);
    EXPECT_EQ(rd32s(kWork + 8), 0xFFFFu);
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].target, kSend);
    EXPECT_EQ(o.calls[0].a[0], kPacket);
    EXPECT_EQ(o.calls[0].a[1], 16u);
    EXPECT_EQ(o.calls[1].target, kHoldRoutine);
    // Advanced: the step added and counted, still running.
    EXPECT_EQ(rdf(kFade + 8), k.intensity + 2.0f);
    EXPECT_EQ(rd32(kFade + 0x10), 4u);
    EXPECT_EQ(rd32(kFade), 1u);
    EXPECT_EQ(o.cycles, kFadeFrameRun + k.draw);
  }
}

// The quadword count is the packet's end less the packet word at 0x700002E0
// as it stands after the strips, shifted signed: a packet just below that
// word overwrites it with strip 8, and the difference is negative.
TEST_F(Screen, TheFadesQuadwordCountIsSignedFromTheWordAfterTheStrips) {
  constexpr u32 kLow = 0x70000200;
  fade(1, 0, 40.0f, 4.0f, 3, 10, 0);
  const harness::Outcome o = harness::checked_run(
      kFadeDraw, {.init = unit_test::from_marked(kSp, kGp,
                                                 [this](EeContext&) {
                                                   load();
                                                   const u32 packet = kLow;
                                                   std::memcpy(host(0x700002E0), &packet, 4);
                                                 }),
                                       .memory = {{ram(kFade), 0x1C}, {ps2::ee_scratchpad, ps2::kScratchpadSize}},
                                       .writes = {{kLow, 0x100}, {kWork, kWorkBytes}}});
  const u32 strip8 = (0x8000 - 0x1400 + 0x400 * 8) | (0x8000 - 0xE00) << 16;
  EXPECT_EQ(rd32s(0x700002E0), strip8);
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kSend);
  EXPECT_EQ(o.calls[0].a[0], strip8);
  EXPECT_EQ(static_cast<u32>(o.calls[0].a[1]), static_cast<u32>(static_cast<i32>(kLow + 0x100 - strip8) >> 4));
}

TEST_F(Screen, AFadeToBlackDrawsThirtyTwoFramesAndEnds) {
  // The real setter starts it: 0.0 by 128 / 32.
  run(0x3A6770, [](EeContext& c) {
    c.gpr[a0].lo = 32;
    c.gpr[a1].lo = 0;
    c.gpr[a2].lo = 0;
    c.gpr[a3].lo = 0;
  });
  constexpr u64 kEntryWithFade = 4 + 3 + 4 + 4 + 2 + 5;
  for (u32 i = 0; i < 32; ++i) {
    SCOPED_TRACE(i);
    const harness::Outcome o = run(kFrameEntry);
    EXPECT_EQ(rd32s(kPacket + 0x40) >> 24, 4 * i) << "the drawn intensity";
    EXPECT_EQ(rd32s(kPacket + 0x40) & 0xFFFFFF, 0u);
    EXPECT_EQ(rd32(kFade), i < 31 ? 1u : 0u);
    EXPECT_EQ(calls_to(o, kSend), 1u);
    EXPECT_EQ(o.cycles, kEntryWithFade + kFadeFrameRun + (i == 31 ? 1 : 0) + 21 + 4 + kDrawTail);
  }
  EXPECT_EQ(rdf(kFade + 8), 128.0f);
  // Nothing more is drawn until a setter runs again.
  const harness::Outcome o = run(kFrameEntry);
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kFlush, kBuffers}));
  EXPECT_EQ(o.calls[0].a[0], 0u);
  EXPECT_EQ(o.calls[1].a[0], 3u);
  EXPECT_EQ(o.calls[1].a[1], 0x230u);
  EXPECT_EQ(o.cycles, 4u + 3 + 4 + 4 + 3);
}

TEST_F(Screen, AHeldFadeDrawsWithoutMovingAndStillEnds) {
  const struct {
    Hold hold;
    u64 frame;  // the fade frame's own charge
  } cases[] = {{Hold::word1, 4 + 3 + 5 + 2}, {Hold::word2, 4 + 3 + 3 + 5 + 2}, {Hold::routine, 4 + 3 + 3 + 2 + 2 + 5 + 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.hold));
    fade(1, 0, 40.0f, 4.0f, 5, 32, 0);
    set_hold(k.hold);
    for (int i = 0; i < 3; ++i) {
      const harness::Outcome o = run(kFadeFrame);
      EXPECT_EQ(rd32s(kPacket + 0x40) >> 24, 40u);
      EXPECT_EQ(rdf(kFade + 8), 40.0f);
      EXPECT_EQ(rd32(kFade + 0x10), 5u);
      EXPECT_EQ(rd32(kFade), 1u);
      EXPECT_EQ(calls_to(o, kSend), 1u);
      EXPECT_EQ(calls_to(o, kHoldRoutine), k.hold == Hold::routine ? 1u : 0u);
      EXPECT_EQ(o.cycles, k.frame + 21 + 4 + kDrawTail);
    }
    // A counter already at the duration ends the fade, held or not.
    fade(1, 0, 40.0f, 4.0f, 32, 32, 0);
    const harness::Outcome o = run(kFadeFrame);
    EXPECT_EQ(rd32(kFade), 0u);
    EXPECT_EQ(rd32(kFade + 0x10), 32u);
    EXPECT_EQ(o.cycles, k.frame + 1 + 21 + 4 + kDrawTail);
    // The end test is signed: a negative counter is below the duration, a
    // negative duration below every counter.
    const struct {
      i32 counter, duration;
      bool ends;
    } ends[] = {{-1, 32, false}, {-32, -31, false}, {5, -1, true}, {-31, -32, true}};
    for (const auto& e : ends) {
      SCOPED_TRACE(e.counter);
      fade(1, 0, 40.0f, 4.0f, e.counter, e.duration, 0);
      const harness::Outcome r = run(kFadeFrame);
      EXPECT_EQ(rd32(kFade), e.ends ? 0u : 1u);
      EXPECT_EQ(rd32(kFade + 0x10), static_cast<u32>(e.counter));
      EXPECT_EQ(rd32(kFade + 0x14), static_cast<u32>(e.duration));
      EXPECT_EQ(r.cycles, k.frame + (e.ends ? 1 : 0) + 21 + 4 + kDrawTail);
    }
  }
}

TEST_F(Screen, OneFrameOfColourIsDrawnOnce) {
  run(0x3A6898, [](EeContext& c) {
    c.gpr[a0].lo = 0x10;
    c.gpr[a1].lo = 0x20;
    c.gpr[a2].lo = 0x30;
  });
  harness::Outcome o = run(kFrameEntry);
  EXPECT_EQ(rd32s(kPacket + 0x40), 0x80302010u);
  EXPECT_EQ(rd32(kFade), 0u);
  EXPECT_EQ(rd32(kFade + 0x10), 2u);
  EXPECT_EQ(calls_to(o, kSend), 1u);
  o = run(kFrameEntry);
  EXPECT_EQ(calls_to(o, kSend), 0u);
}

// ---- 0x3A6978 and 0x3A6A90: the centre sprite ---------------------------------------------

TEST_F(Screen, TheSpriteDrawSetsItsRectangleAndFade) {
  const struct {
    const char* what;
    u32 x, y, half_w, half_h;
    float f;
  } cases[] = {
      {"unfaded at the centre", 0x8000, 0x8000, 0x80, 0x100, 0.0f},
      {"a quarter faded, off centre", 0x7000, 0x9000, 16, 8, 0.25f},
      {"truncated FIX", 0x8000, 0x8000, 1, 1, 0.3f},
      {"fully faded", 0x8000, 0x8000, 0x80, 0x100, 1.0f},
  };
  constexpr u64 kAlphaBefore = 0x0123456789ABCDEFull;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    load();
    wr64s(0x70000308, kAlphaBefore);
    save();
    const harness::Outcome o = run(kSpriteDraw, [&k](EeContext& c) {
      c.gpr[a0].lo = 8;
      c.gpr[a1].lo = k.x;
      c.gpr[a2].lo = k.y;
      c.gpr[a3].lo = k.half_w;
      c.gpr[t0].lo = k.half_h;
      c.fpr[12] = bits(k.f);
    });
    const u32 fix = static_cast<u32>(static_cast<i32>((1.0f - k.f) * 128.0f));
    EXPECT_EQ(rd64s(0x70000308), alpha_value(kAlphaBefore, 0x68, fix));
    EXPECT_EQ(rd64s(0x700002F8), 0x80808080ull | static_cast<u64>(bits(1.0f)) << 32);
    EXPECT_EQ(rd64s(0x70000318), rd64s(0x700002F8));
    EXPECT_EQ(rd32s(kWork), k.x);
    EXPECT_EQ(rd32s(kWork + 4), k.y);
    EXPECT_EQ(rd32s(kWork + 8), 0xFFFEu);
    EXPECT_EQ(rd64s(0x700002F0), xyz(k.x - 16 * k.half_w, k.y - 16 * k.half_h, 0xFFFE));
    EXPECT_EQ(rd64s(0x70000310), xyz(k.x + 16 * k.half_w, k.y + 16 * k.half_h, 0xFFFE));
    EXPECT_EQ(rd64s(0x70000300), 0u) << "S, T of corner 1";
    EXPECT_EQ(rd64s(0x70000320), bits(1.0f) | static_cast<u64>(bits(1.0f)) << 32) << "S, T of corner 2";
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kSpriteSend);
    EXPECT_EQ(o.calls[0].a[0], kPacket);
    EXPECT_EQ(o.calls[0].a[1], 0x700002F0u);
    EXPECT_EQ(o.calls[0].a[2], 8u);
    EXPECT_EQ(o.cycles, 70u);
  }
}

// The sprite frame's own charges.
constexpr u64 kSpriteFirst = 13 + 6 + 6;
constexpr u64 kSpriteDrawn = 13 + 2 + 6 + 13 + 2 + 5 + 3 + 2 + 2 + 7 + 7 + 6;  // not held, not ending

TEST_F(Screen, TheSpriteRunsThroughItsFrameTable) {
  const i16 table[] = {5, 7, 9, -1, 11};
  std::memcpy(ram(kFrameTable), table, sizeof table);
  run(0x3A6BC0);
  load();
  wrf(kSprite + 8, 0.5f);  // replaced by the start
  save();
  // The first frame starts it and draws nothing.
  harness::Outcome o = run(kFrameEntry);
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kFlush, kBuffers, kNextBuffer}));
  EXPECT_EQ(rd32(kSprite), 2u);
  EXPECT_EQ(rd32(kSprite + 4), 8u);
  EXPECT_EQ(rdf(kSprite + 8), 0.0f);
  EXPECT_EQ(rd32(kSprite + 0xC), 0u);
  EXPECT_EQ(o.cycles, 4u + 3 + 4 + 2 + 3 + kSpriteFirst + 4 + 3);
  for (u32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    o = run(kFrameEntry);
    EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kFlush, kBuffers, kNextBuffer, kTexture, kTextureFrame, kNextBuffer,
                                            kHoldRoutine, kSpriteSend}));
    EXPECT_EQ(o.calls[3].a[0], 8u);
    EXPECT_EQ(o.calls[4].a[0], 8u);
    EXPECT_EQ(o.calls[4].a[1], static_cast<u64>(table[i]));
    EXPECT_EQ(o.calls[4].a[2], kCurrent);
    EXPECT_EQ(o.calls[7].a[0], kPacket);
    EXPECT_EQ(o.calls[7].a[2], 8u);
    EXPECT_EQ(rd16(kTexRecord + 4), static_cast<u32>(table[i]));
    EXPECT_EQ(rd32(kSprite + 0xC), i + 1);
    EXPECT_EQ(rd32(kSprite), i < 2 ? 2u : 0u) << "ends after the frame before the negative entry";
    EXPECT_EQ(rd64s(0x700002F0), xyz(0x8000 - 0x800, 0x8000 - 0x1000, 0xFFFE)) << "256 x 512 pixels";
    EXPECT_EQ(o.cycles, 4u + 3 + 4 + 2 + 3 + kSpriteDrawn + (i == 2 ? 1 : 0) + 70 + 4 + 3);
  }
  o = run(kFrameEntry);
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kFlush, kBuffers}));
}

TEST_F(Screen, AHeldSpriteKeepsItsFrameAndTheStopEndsIt) {
  const i16 table[] = {3, 4, -1};
  std::memcpy(ram(kFrameTable), table, sizeof table);
  load();
  wr32(kSprite, 2);
  wr32(kSprite + 4, 8);
  wrf(kSprite + 8, 0.25f);
  wr32(kSprite + 0xC, 1);
  save();
  harness::Outcome o;
  // Either hold word keeps the frame; the second costs its own test.
  for (const auto& [hold, more] : {std::pair{Hold::word1, 0u}, std::pair{Hold::word2, 3u}}) {
    SCOPED_TRACE(static_cast<int>(hold));
    set_hold(hold);
    o = run(kSpriteFrame);
    EXPECT_EQ(rd32(kSprite + 0xC), 1u);
    EXPECT_EQ(rd32(kSprite), 2u);
    EXPECT_EQ(rd16(kTexRecord + 4), 4u);
    EXPECT_EQ(rd32s(0x7000030C) & 0xFF, 96u) << "drawn with the fraction";
    EXPECT_EQ(o.cycles, 13u + 2 + 6 + 13 + 2 + 5 + 7 + 6 + 70 + more);
    EXPECT_EQ(calls_to(o, kHoldRoutine), 0u);
  }
  // Other states return at once.
  for (const u32 state : {0u, 3u, 0xFFFFFFFFu}) {
    load();
    wr32(kSprite, state);
    save();
    o = run(kSpriteFrame);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(rd32(kSprite), state);
    EXPECT_EQ(o.cycles, 13u + 2 + 6);
  }
  // The stop during a running sprite: the next frame draws nothing.
  load();
  wr32(kSprite, 2);
  save();
  run(0x3A6BD0);
  o = run(kFrameEntry);
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kFlush, kBuffers}));
}

// The current entry goes out signed and is stored back as its halfword.
TEST_F(Screen, ATopBitFrameEntryReachesTheTextureFrameSigned) {
  const i16 table[] = {3, static_cast<i16>(0x8010), 6};
  std::memcpy(ram(kFrameTable), table, sizeof table);
  load();
  wr32(kSprite, 2);
  wr32(kSprite + 4, 8);
  wrf(kSprite + 8, 0.25f);
  wr32(kSprite + 0xC, 1);
  save();
  const harness::Outcome o = run(kSpriteFrame);
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kTexture, kTextureFrame, kNextBuffer, kHoldRoutine, kSpriteSend}));
  EXPECT_EQ(o.calls[1].a[0], 8u);
  EXPECT_EQ(o.calls[1].a[1], 0xFFFFFFFFFFFF8010ull);
  EXPECT_EQ(o.calls[1].a[2], kCurrent);
  EXPECT_EQ(rd16(kTexRecord + 4), 0x8010u);
  EXPECT_EQ(rd32(kSprite + 0xC), 2u);
  EXPECT_EQ(rd32(kSprite), 2u);
  EXPECT_EQ(o.cycles, kSpriteDrawn + 70);
}

TEST_F(Screen, BothEffectsInOneFrameTakeABufferEach) {
  const i16 table[] = {6, 6};
  std::memcpy(ram(kFrameTable), table, sizeof table);
  load();
  wr32(kSprite, 2);
  wr32(kSprite + 4, 8);
  save();
  fade(1, 1, 8.0f, 1.0f, 0, 5, 0x010203);
  const harness::Outcome o = run(kFrameEntry);
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kFlush, kBuffers, kNextBuffer, kTexture, kTextureFrame, kNextBuffer,
                                          kHoldRoutine, kSpriteSend, kNextBuffer, kSend, kHoldRoutine}));
  // The fade's draw replaced the sprite's depth and colour in the work area.
  EXPECT_EQ(rd32s(kWork + 8), 0xFFFFu);
  EXPECT_EQ(rd32s(0x700002F8), 0x80010203u);
  EXPECT_EQ(o.cycles, 4u + 3 + 4 + 2 + 3 + kSpriteDrawn + 70 + 4 + 2 + 5 + kFadeFrameRun + 21 + 3 + 3 + 3 + kDrawTail);
}

// ---- the entries -----------------------------------------------------------------------

TEST_F(Screen, TheEntrySweepEndsFromEveryWrittenEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = u19_effects::screen_entries();
  EXPECT_EQ(entries.size() - 1, 18u);
  const i16 table[] = {1, 2, -1};
  std::memcpy(ram(kFrameTable), table, sizeof table);
  const harness::Setup s{.init = unit_test::from_marked(
                             kSp, kGp,
                             [](EeContext& c) {
                               std::memset(ps2::ee_scratchpad, 0, 0x400);
                               std::memcpy(host(0x700002E0), &kPacket, 4);
                               c.gpr[s0].lo = harness::sweep_address() >= kSpriteFrame ? kSprite : 0x70000000;
                               c.gpr[s2].lo = harness::sweep_address() >= kSpriteFrame ? kFrameTable : kPacket + 0x60;
                               c.gpr[s3].lo = 0;
                               // 0x3A6AFC stores into the texture record; the buffer returns a packet.
                               c.gpr[v0].lo = harness::sweep_address() == 0x3A6AFC ? kTexRecord : kPacket;
                               c.gpr[s1].lo = kFrameTable;
                               c.gpr[t0].lo = 1;
                               c.gpr[a3].lo = 1;
                             }),
                         .max_dispatches = 1000,
                         .writes = kWrites,
                         .frame = 0x50};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(entries, s)));
}

}  // namespace
