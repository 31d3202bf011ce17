// The overlay routine 0x3E38F0: the tick scales of modes 0 and 1, the
// crosshair of mode 2, the dial of mode 3, nothing for the other modes, and
// the cursor easing over both axes with the real second half of its loop in
// unit 0x3E4000. The lines are read back from the packet buffer (a stand-in
// for unit 0x398000), the float-to-unsigned conversion of unit 0x40C000 runs
// real, the sine and cosine are the host's, and the rotated cell of unit
// 0x3DC000 is a recording stub. The game data (the gp-relative floats, the
// colour table, the label text) are fixtures written here.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "generated/helpers/fpu.h"
#include "tests/generated/common/flat_packets.h"
#include "tests/generated/common/host_float.h"
#include "tests/generated/common/host_trig.h"
#include "tests/generated/common/packet_buffer.h"
#include "tests/generated/common/services_test.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/zeroed_registers.h"

PACKET_BUFFER_UNIT()
HOST_TRIG_STAND_IN()

namespace {

using namespace services_test;
using flat_packets::Packet;
using U = kit::UnitInfo<0x3E0000>;

constexpr u32 kOverlay = 0x3E38F0, kEnd = 0x3E4000, kLoopHead = 0x3E3FA8;
constexpr u32 kCell = 0x3DFF30, kSin = 0x407728, kCos = 0x407640;
constexpr u32 kR = 0x1FC4A40, kColours = 0x46B320, kLabels = 0x230000, kBuffer = 0x240000, kBufferBytes = 0x8000;

// Game data: the colour word of each display mode.
constexpr u32 kColourOf[4] = {0x11223304, 0x8899AA3B, 0x5566772A, 0xC0D0E071};

// Game data: the gp-relative floats, each its own value (so that a wrong
// offset shows) and chosen so that every sum and quotient the routine forms
// from them is exact.
struct Globals {
  float step = 0.5f;         // gp - 0x789C
  float step2 = 2.0f;        // gp - 0x7898
  float span = 4.5f;         // gp - 0x7894
  float start = 0.125f;      // gp - 0x7890
  float radius = 1000.0f;    // gp - 0x788C
  float scale = 0.25f;       // gp - 0x7888
  float unit = 9.0f;         // gp - 0x7884
  float offset = 1.5f;       // gp - 0x7880
  float half = 0.375f;       // gp - 0x787C
  float rho = 1500.0f;       // gp - 0x7878
  float arc_step = 0.0625f;  // gp - 0x7874
  float odd = 0.75f;         // gp - 0x7870
  float even = 0.3125f;      // gp - 0x786C
  float late = 2.5f;         // gp - 0x7868
  float factor = 3.0f;       // gp - 0x7864
};

// Game data: the label cell indices (signed bytes) behind the text at 0x1FC4A38.
constexpr i8 kLabelBytes[12] = {0, 1, -1, 0x7F, -128, 5, 6, 7, 8, 9, 10, 11};

struct Cursor {
  float x = 0.0f, y = 0.0f;    // R+0x24, R+0x28
  float vx = 0.0f, vy = 0.0f;  // R+0x2C, R+0x30
  i32 tx = 0, ty = 0;          // R+0x10, R+0x14
  i16 flags = 0;               // R+0x34
};

class Overlay : public Fixture<0x3E0000, 0x3E4000, 0x40C000, 0x404000, 0x398000, 0x3DC000> {};

void write_globals(const Globals& g) {
  const float v[] = {g.step, g.step2, g.span,     g.start, g.radius, g.scale, g.unit,  g.offset,
                     g.half, g.rho,   g.arc_step, g.odd,   g.even,   g.late,  g.factor};
  for (u32 k = 0; k < 15; ++k) wrf(kGp - 0x789C + 4 * k, v[k]);
}

harness::Setup setup(i16 mode, const Cursor& k, const Globals& g = {}) {
  return {.init = from_marked(kSp, kGp,
                              [mode, k, g](EeContext&) {
                                packet_buffer::start(kBuffer);
                                std::memset(ram(kBuffer), 0xEE, kBufferBytes);
                                write_globals(g);
                                for (u32 m = 0; m < 4; ++m) wr32(kColours + 4 * m, kColourOf[m]);
                                std::memset(ram(kR - 0x10), 0xA5, 0x50);
                                wr32(kR - 8, kLabels);
                                for (u32 i = 0; i < 12; ++i) ram(kLabels)[i] = static_cast<u8>(kLabelBytes[i]);
                                wr16(kR + 4, static_cast<u16>(mode));
                                wr32(kR + 0x10, static_cast<u32>(k.tx));
                                wr32(kR + 0x14, static_cast<u32>(k.ty));
                                wrf(kR + 0x24, k.x);
                                wrf(kR + 0x28, k.y);
                                wrf(kR + 0x2C, k.vx);
                                wrf(kR + 0x30, k.vy);
                                wr16(kR + 0x34, static_cast<u16>(k.flags));
                              }),
          .memory = {{ram(kBuffer), kBufferBytes}, {ram(kR - 0x10), 0x50}},
          // The buffer and the cursor's velocities, positions and flags.
          .writes = {{kBuffer, kBufferBytes}, {kR + 0x24, 0x12}}};
}

float fl(u32 b) { return host_float::value(b); }
u32 mul(float a, float b) { return host_float::product(bits(a), bits(b)); }
i32 cvt(u32 f) { return static_cast<i32>(fl(f)); }  // toward zero

// The easing of both axes as described: the new velocities, the settle
// flags, and the positions moved or snapped.
struct Eased {
  float x, y, vx, vy;
  i16 flags;
};
Eased ease(i16 mode, const Cursor& k, float s, float factor) {
  float p[2] = {k.x, k.y}, v[2] = {k.vx, k.vy};
  const i32 t[2] = {k.tx, k.ty};
  i16 flags = k.flags;
  for (u32 i = 0; i < 2; ++i) {
    const float d = static_cast<float>(t[i]) - p[i];
    float nv;
    if (d < 0.0f)
      nv = v[i] > 0.0f ? v[i] - s : v[i] - fl(mul(s, factor));
    else
      nv = v[i] < 0.0f ? v[i] + s : v[i] + fl(mul(s, factor));
    v[i] = nv;
    if (std::fabs(d) < s && std::fabs(nv) < s) {
      v[i] = 0.0f;
      flags = static_cast<i16>(flags | (1 << i));
    }
    p[i] = mode == 2 && flags == 3 ? static_cast<float>(t[i]) : p[i] + v[i];
  }
  return {p[0], p[1], v[0], v[1], flags};
}

void expect_eased(const Eased& e) {
  EXPECT_EQ(rd32(kR + 0x24), bits(e.x));
  EXPECT_EQ(rd32(kR + 0x28), bits(e.y));
  EXPECT_EQ(rd32(kR + 0x2C), bits(e.vx));
  EXPECT_EQ(rd32(kR + 0x30), bits(e.vy));
  EXPECT_EQ(static_cast<i16>(rd16(kR + 0x34)), e.flags);
}

// The easing's own charges: the set-up, then per axis the loop head and its
// branch (2 when d >= 0, 7 when d < 0).
u64 easing_cycles(const Cursor& k) {
  const float d0 = static_cast<float>(k.tx) - k.x;
  const float d1 = static_cast<float>(k.ty) - k.y;
  return 12 + 11 + (d0 < 0 ? 7 : 2) + 11 + (d1 < 0 ? 7 : 2);
}

struct Line {
  u32 x1, y1, x2, y2;
};

void expect_corner_lines(const std::vector<Packet>& p, const std::vector<Line>& want, u32 colour) {
  ASSERT_EQ(p.size(), want.size());
  for (u32 i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "line " << i);
    ASSERT_EQ(p[i].words.size(), 12u);
    EXPECT_EQ(p[i].kind(), flat_packets::kCornerLine);
    EXPECT_EQ(p[i].colour(), colour);
    EXPECT_EQ(p[i].xy(0), flat_packets::xy(want[i].x1, want[i].y1)) << std::hex << p[i].xy(0);
    EXPECT_EQ(p[i].xy(1), flat_packets::xy(want[i].x2, want[i].y2)) << std::hex << p[i].xy(1);
  }
}

// ---- modes 0 and 1: the tick scales ----------------------------------------------------------

// The sums are 32-bit and wrap, as the guest's do.
i32 wrap_add(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b)); }

std::vector<Line> scales(i32 cx, i32 cy) {
  std::vector<Line> w = {{0x6D40, 0x72A0, 0x9180, 0x72A0}};
  for (i32 i = 0; i < 29; ++i) {
    const i32 X = wrap_add(cx, 20 * i), S = X > 19 ? X : wrap_add(X, 580), px = S < 600 ? S : wrap_add(S, -580);
    const u32 gx = 0x6C00 + 16 * static_cast<u32>(px);
    w.push_back({gx, 0x72A0, gx, i % 4 == 0 ? 0x7380u : 0x7320u});
  }
  w.push_back({0x9360, 0x73E0, 0x9360, 0x8C40});
  for (i32 i = 0; i < 19; ++i) {
    const i32 Y = wrap_add(cy, 20 * i), S = Y > 29 ? Y : wrap_add(Y, 390), py = S < 420 ? S : wrap_add(S, -390);
    const u32 gy = 0x7200 + 16 * static_cast<u32>(py);
    w.push_back({i % 4 == 0 ? 0x9280u : 0x92E0u, gy, 0x9360, gy});
  }
  return w;
}

constexpr u64 kStart = 28;
constexpr u64 kScaleCycles = 18 + 4 + (29 * 20 + 28 * 3 + 10) + 4 + (19 * 20 + 18 * 3 + 5);

TEST_F(Overlay, TickScalesWrapOnceIntoTheirWindows) {
  struct Case {
    i16 mode;
    float x, y;
  };
  // x 0.0: tick 0 wraps to 580; 19.9: X = 19 wraps to 599; 580.0: 600 wraps
  // to 20; -1000.75 and 1234.9 lie beyond one wrap and are drawn outside;
  // y 29.5 and 30.0 on each side of the side window's edge, -500.25 outside;
  // y 60.0 puts the last side tick at 420, which wraps to 30.
  const Case cases[] = {{0, 0.0f, 29.5f}, {1, 19.9f, 30.0f}, {0, 580.0f, 419.0f}, {1, -1000.75f, -500.25f},
                        {0, 1234.9f, 810.5f}, {1, 300.0f, 60.0f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << " x " << k.x << " y " << k.y);
    SetUp();
    const Cursor cur{.x = k.x, .y = k.y, .vx = 1.0f, .vy = -1.0f, .tx = 300, .ty = -40};
    const harness::Outcome o = harness::checked_run(kOverlay, setup(k.mode, cur));
    expect_corner_lines(flat_packets::closed(o, kBuffer), scales(static_cast<i32>(k.x), static_cast<i32>(k.y)),
                        kColourOf[k.mode] | 0x80);
    expect_eased(ease(k.mode, cur, 0.5f, 3.0f));
    EXPECT_TRUE(stub_calls_to(o, kCell).empty());
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp) << "the frame is released by the continuation";
    EXPECT_EQ(harness::own_cycles(kOverlay, kOverlay, kEnd, setup(k.mode, cur)).own,
              kStart + kScaleCycles + easing_cycles(cur));
  }
}

TEST_F(Overlay, TickScalesOfASaturatedCursorWrapIn32Bits) {
  // 3e9 converts to 0x7FFFFFFF and -3e9 to 0x80000000: the first top tick
  // stays positive and takes the -580, the next ones wrap to negative sums
  // and take the +580; every side tick takes the +390.
  const Cursor cur{.x = 3.0e9f, .y = -3.0e9f, .tx = 0, .ty = 0};
  const harness::Outcome o = harness::checked_run(kOverlay, setup(1, cur));
  const std::vector<Line> want = scales(0x7FFFFFFF, static_cast<i32>(0x80000000u));
  EXPECT_EQ(want[1].x1, 0x6C00u + 16u * (0x7FFFFFFFu - 580u));
  EXPECT_EQ(want[2].x1, 0x6C00u + 16u * (0x80000013u + 580u));
  expect_corner_lines(flat_packets::closed(o, kBuffer), want, kColourOf[1] | 0x80);
}

TEST_F(Overlay, TicksAtCursorZeroFallWhereTheyShould) {
  // Read against the stated positions, not the wrap formula: x 580, 20, 40, ... 560.
  const Cursor cur{.x = 0.0f, .y = 0.0f};
  const harness::Outcome o = harness::checked_run(kOverlay, setup(0, cur));
  const std::vector<Packet> p = flat_packets::closed(o, kBuffer);
  ASSERT_EQ(p.size(), 1u + 29u + 1u + 19u);
  for (u32 i = 0; i < 29; ++i) {
    const u32 px = i == 0 ? 580 : 20 * i;
    EXPECT_EQ(p[1 + i].xy(0), flat_packets::xy(0x6C00 + 16 * px, 0x72A0)) << i;
    EXPECT_EQ(static_cast<u32>(p[1 + i].xy(1) >> 32), i % 4 == 0 ? 0x7380u : 0x7320u) << i;
  }
}

// ---- mode 2: the crosshair -------------------------------------------------------------------

TEST_F(Overlay, CrosshairSpansTheScreenAtTheConvertedCursor) {
  struct Case {
    float x, y;
    u32 px, py;
  };
  // Negative values give 0; 2^32 and above give 0xFFFFFFFF.
  const Case cases[] = {{123.75f, 45.5f, 123, 45}, {-7.5f, -0.5f, 0, 0}, {639.0f, 4294967296.0f, 639, 0xFFFFFFFF}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "x " << k.x << " y " << k.y);
    SetUp();
    const Cursor cur{.x = k.x, .y = k.y, .vx = -2.5f, .vy = 0.0f, .tx = 200, .ty = 100, .flags = 0};
    const harness::Outcome o = harness::checked_run(kOverlay, setup(2, cur));
    const u32 gy = 0x7200 + 16 * k.py, gx = 16 * k.px + 0x6C00;
    expect_corner_lines(flat_packets::closed(o, kBuffer), {{0x6C00, gy, 0x9400, gy}, {gx, 0x7200, gx, 0x8E00}},
                        kColourOf[2] | 0x40);
    expect_eased(ease(2, cur, 2.0f, 3.0f));
    EXPECT_EQ(harness::own_cycles(kOverlay, kOverlay, kEnd, setup(2, cur)).own,
              kStart + 7 + 7 + 2 + 4 + 7 + 2 + easing_cycles(cur));
  }
}

// ---- other modes: nothing drawn, the cursor still eased ---------------------------------------

TEST_F(Overlay, ModesOutsideZeroToThreeDrawNothingAndStillEase) {
  struct Case {
    i16 mode;
    u64 dispatch;
  };
  const Case cases[] = {{4, 6}, {5, 6}, {0x7FFF, 6}, {-1, 5}, {-32768, 5}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode);
    SetUp();
    const Cursor cur{.x = 10.0f, .y = 30.0f, .vx = -1.0f, .vy = 4.0f, .tx = 100, .ty = -20};
    const harness::Outcome o = harness::checked_run(kOverlay, setup(k.mode, cur));
    EXPECT_TRUE(flat_packets::closed(o, kBuffer).empty());
    EXPECT_TRUE(stub_calls_to(o, packet_buffer::kGet).empty());
    expect_eased(ease(k.mode, cur, 0.5f, 3.0f));
    EXPECT_EQ(rd32(kR + 0x2C), bits(-0.5f)) << "d >= 0, v < 0: v + step";
    EXPECT_EQ(rd32(kR + 0x30), bits(3.5f)) << "d < 0, v > 0: v - step";
    EXPECT_EQ(harness::own_cycles(kOverlay, kOverlay, kEnd, setup(k.mode, cur)).own,
              kStart + k.dispatch + 12 + (11 + 2) + (11 + 7));
  }
}

// ---- every mode's way from the start to its drawing or to the easing ---------------------------

TEST_F(Overlay, EachModeChargesItsOwnDispatch) {
  struct Case {
    i16 mode;
    u32 end;  // the first address past the stretch: the mode's first call's return or the easing
    u64 cycles;
  };
  // After the start's 28: modes 0 and 1 18 up to the top rule's return, mode
  // 2 7 up to its first call's, mode 3 20 up to the labels, modes above 3 6
  // and below 0 5 up to the easing.
  const Case cases[] = {{0, 0x3E39B8, 18}, {1, 0x3E39B8, 18}, {2, 0x3E3AD0, 7},      {3, 0x3E3B68, 20},
                        {4, 0x3E3F78, 6},  {-1, 0x3E3F78, 5}, {-0x8000, 0x3E3F78, 5}, {0x7FFF, 0x3E3F78, 6}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode);
    SetUp();
    const Cursor cur{.x = 380.0f, .y = 50.0f, .tx = 380, .ty = 10};
    EXPECT_EQ(harness::own_cycles(kOverlay, kOverlay, k.end, setup(k.mode, cur)).own, kStart + k.cycles);
  }
}

// ---- the easing over both axes, with the loop's second half in unit 0x3E4000 ------------------

TEST_F(Overlay, EasingOverBothAxesSettlesAndSnapsInModeTwo) {
  struct Case {
    const char* what;
    i16 mode;
    Cursor cur;
    i16 flags_after;
  };
  const Case cases[] = {
      // Each sign of d with each sign of v: v +- step or v +- step x factor.
      {"d>=0 v<0, d<0 v>0", 5, {.x = 10, .y = 30, .vx = -1, .vy = 4, .tx = 100, .ty = -20}, 0},
      {"d>=0 v>=0, d<0 v<=0", 5, {.x = 10, .y = 30, .vx = 0, .vy = -1, .tx = 100, .ty = -20}, 0},
      {"d = 0 counts as d >= 0", 5, {.x = 100, .y = -20, .vx = 1, .vy = 1, .tx = 100, .ty = -20}, 0},
      // Both small: the velocity stops and the flag is set; the other flag stays.
      {"axis 0 settles", 5, {.x = 99.75f, .y = 0, .vx = -0.25f, .vy = 0, .tx = 100, .ty = 500, .flags = 2}, 3},
      // |d| exactly the step does not settle.
      {"|d| = step", 5, {.x = 99.5f, .y = 0, .vx = -0.25f, .vy = 0, .tx = 100, .ty = 500}, 0},
      // Mode 2: axis 0 settles but moves (one flag), axis 1 settles and snaps (both).
      {"mode 2 snaps", 2, {.x = 99.0f, .y = 7.5f, .vx = -1.5f, .vy = -0.5f, .tx = 100, .ty = 8, .flags = 0}, 3},
      // Mode 2, the flags set before: axis 0 snaps at once although it moves.
      {"mode 2 flags kept", 2, {.x = 10.0f, .y = 8.0f, .vx = 0, .vy = 0, .tx = -300, .ty = 8, .flags = 3}, 3},
      // Flags set in one mode stay set in another; positions add the stored velocity.
      {"mode 0 keeps flags", 1, {.x = 10.0f, .y = 8.0f, .vx = 0, .vy = 0, .tx = -300, .ty = 8, .flags = 3}, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    // Drawing off for the modes that draw: only the easing matters here.
    const harness::Outcome o = harness::checked_run(kOverlay, setup(k.mode, k.cur));
    const float s = k.mode == 2 ? 2.0f : 0.5f;
    const Eased e = ease(k.mode, k.cur, s, 3.0f);
    expect_eased(e);
    EXPECT_EQ(e.flags, k.flags_after) << "the model agrees with the case";
    EXPECT_EQ(static_cast<i16>(rd16(kR + 4)), k.mode);
    EXPECT_EQ(rd32(kR + 0x10), static_cast<u32>(k.cur.tx)) << "targets untouched";
    EXPECT_EQ(rd32(kR + 0x14), static_cast<u32>(k.cur.ty));
    EXPECT_EQ(rd32(kR + 0x20), 0xA5A5A5A5u) << "the radius untouched";
    EXPECT_EQ(rd16(kR + 0x36), 0xA5A5u) << "the second counter untouched";
  }
}

TEST_F(Overlay, RepeatedCallsNeverClearASettleFlag) {
  Cursor cur{.x = 99.75f, .y = 0.0f, .vx = -0.25f, .vy = 0.0f, .tx = 100, .ty = 40, .flags = 0};
  // First call: axis 0 settles; then the target moves away, the flag stays.
  for (u32 call = 0; call < 3; ++call) {
    SCOPED_TRACE(call);
    SetUp();
    const harness::Outcome o = harness::checked_run(kOverlay, setup(7, cur));
    const Eased e = ease(7, cur, 0.5f, 3.0f);
    expect_eased(e);
    EXPECT_NE(e.flags & 1, 0);
    cur = {.x = e.x, .y = e.y, .vx = e.vx, .vy = e.vy, .tx = 900, .ty = 40, .flags = e.flags};
  }
}

TEST_F(Overlay, UnderForcedLeaveTheLoopResumesAtItsHeadFromTheContinuation) {
  const Cursor cur{.x = 10, .y = 30, .vx = -1, .vy = 4, .tx = 100, .ty = -20};
  harness::reset_run();
  const harness::Outcome o = harness::run(kOverlay, harness::Mode::forced_leave, setup(5, cur));
  EXPECT_TRUE(o.finished);
  u32 heads = 0;
  for (u32 a : harness::probes()) heads += a == kLoopHead;
  EXPECT_EQ(heads, 2u) << "entered once per axis, the second time from the continuation";
  EXPECT_TRUE(harness::same_in_all_modes(kOverlay, setup(5, cur)));
}

// ---- mode 3: the dial ------------------------------------------------------------------------

struct Dial {
  // The label calls' (x, y, angle), the sector's four points, the arcs'
  // points and the strokes' ends, all from the stated formulas.
  std::vector<std::array<u32, 3>> labels;
  std::vector<std::pair<u32, u32>> sector, arcs, strokes;
  std::vector<std::pair<u32, u32>> trig;  // target, f12
};

u32 fsum(float a, float b) { return host_float::sum(bits(a), bits(b)); }

Dial dial(const Globals& g, float cursor_x) {
  Dial d;
  const auto sinb = [](u32 a) { return std::sin(fl(a)); };
  const auto cosb = [](u32 a) { return std::cos(fl(a)); };
  for (u32 i = 0; i < 12; ++i) {
    float t = static_cast<float>(i);
    t = t + t;
    t = t + 1.0f;
    t = fl(mul(t, g.span));
    t = t / 36.0f;
    const u32 th = fsum(t, g.start);
    const u32 x = 0x8000 + static_cast<u32>(cvt(mul(g.radius, sinb(th))));
    const u32 y = 0x7DE0 + static_cast<u32>(cvt(mul(g.radius, cosb(th))));
    d.labels.push_back({x, y, th ^ 0x80000000u});
    d.trig.push_back({kSin, th});
    d.trig.push_back({kCos, th});
  }
  const i32 n = cvt(mul(fl(fsum(cursor_x, -320.0f)), g.scale));
  i32 r = n % 12;
  while (r >= 6) r -= 12;
  while (r < -6) r += 12;
  const float c = fl(fsum(fl(mul(static_cast<float>(r), g.unit)) / 18.0f, g.offset));
  const u32 a = fsum(c, -g.half), b = fsum(c, g.half);
  for (u32 e : {a, b})
    for (float rad : {2320.0f, g.rho}) {
      d.sector.push_back({0x8000 + static_cast<u32>(cvt(mul(rad, sinb(e)))),
                          0x7DE0 + static_cast<u32>(cvt(mul(rad, cosb(e))))});
      d.trig.push_back({kSin, e});
      d.trig.push_back({kCos, e});
    }
  for (u32 m = 0; m < 4; ++m) {
    u32 phi = mul(0.5f, fl(mul(g.unit, static_cast<float>(m))));
    for (u32 j = 0; j < 13; ++j) {
      d.arcs.push_back({0x8000 + static_cast<u32>(cvt(mul(g.rho, cosb(phi)))),
                        0x7DE0 + static_cast<u32>(cvt(mul(g.rho, sinb(phi))))});
      d.trig.push_back({kCos, phi});
      d.trig.push_back({kSin, phi});
      phi = fsum(fl(phi), g.arc_step);
    }
  }
  for (u32 m = 0; m < 4; ++m) {
    const u32 al = fsum(m >= 2 ? g.late : 0.0f, m % 2 ? g.odd : g.even);
    d.strokes.push_back({0x8000 + static_cast<u32>(cvt(mul(2400.0f, cosb(al)))),
                         0x7DE0 + static_cast<u32>(cvt(mul(1200.0f, sinb(al))))});
    d.strokes.push_back({0x8000 + static_cast<u32>(cvt(mul(3200.0f, cosb(al)))),
                         0x7DE0 + static_cast<u32>(cvt(mul(1600.0f, sinb(al))))});
    for (u32 t : {kCos, kSin, kCos, kSin}) d.trig.push_back({t, al});
  }
  return d;
}

// The dial's own charges when r needs no wrap (plus 5 for a subtraction of
// 12, 8 for an addition).
constexpr u64 kDialCycles = 20 + (11 * 33 + 11 + 6 + 13 + 8) + (45 + 7 * 7 + 10) +
                            4 * (6 + 13 * 22 + 2 + 11 * 10 + 6 + 8) + 12 + (10 + 11 + 9 + 10) +
                            4 * (7 + 7 + 7 + 11) + 3 * 3 + 5;

TEST_F(Overlay, DialDrawsLabelsSectorArcsAndStrokes) {
  const Globals g;
  const Cursor cur{.x = 380.0f, .y = 50.0f, .vx = 0.0f, .vy = 0.0f, .tx = 380, .ty = 10};  // n = 15, r = 3
  const harness::Outcome o = harness::checked_run(kOverlay, setup(3, cur, g));
  const Dial want = dial(g, cur.x);
  const u32 k = kColourOf[3] | 0x80;

  // Labels through the rotated cell: x, y, size 80, the signed byte, the colour, -theta.
  const std::vector<harness::StubCall> cells = stub_calls_to(o, kCell);
  ASSERT_EQ(cells.size(), 12u);
  for (u32 i = 0; i < 12; ++i) {
    SCOPED_TRACE(testing::Message() << "label " << i);
    EXPECT_EQ(cells[i].a[0], want.labels[i][0]);
    EXPECT_EQ(cells[i].a[1], want.labels[i][1]);
    EXPECT_EQ(cells[i].a[2], 80u);
    EXPECT_EQ(cells[i].a[3], static_cast<u64>(static_cast<i64>(kLabelBytes[i]))) << "sign-extended";
    EXPECT_EQ(cells[i].t[0], sx(k));
    EXPECT_EQ(cells[i].f12, want.labels[i][2]);
  }

  // Every sine and cosine call in order, with its angle.
  std::vector<std::pair<u32, u32>> trig;
  for (const harness::StubCall& c : o.calls)
    if (c.target == kSin || c.target == kCos) trig.push_back({c.target, c.f12});
  EXPECT_EQ(trig, want.trig);

  const std::vector<Packet> p = flat_packets::closed(o, kBuffer);
  ASSERT_EQ(p.size(), 1u + 48u + 4u);
  // The sector: one strip of the four points, grey, ALPHA_2 0x84.
  EXPECT_EQ(p[0].kind(), flat_packets::kStrip);
  EXPECT_EQ(p[0].colour(), 0x80808080u);
  EXPECT_EQ(p[0].words.at(4), 0x84u);
  for (u32 v = 0; v < 4; ++v)
    EXPECT_EQ(p[0].xy(v), flat_packets::xy(want.sector[v].first, want.sector[v].second)) << "sector point " << v;
  // Four arcs of twelve segments between consecutive points, far Z.
  for (u32 m = 0; m < 4; ++m)
    for (u32 j = 0; j < 12; ++j) {
      SCOPED_TRACE(testing::Message() << "arc " << m << " segment " << j);
      const Packet& q = p[1 + 12 * m + j];
      EXPECT_EQ(q.kind(), flat_packets::kPointLine);
      EXPECT_EQ(q.colour(), k);
      const auto& s = want.arcs[13 * m + j];
      const auto& e = want.arcs[13 * m + j + 1];
      EXPECT_EQ(q.xy(0), flat_packets::xy(s.first, s.second));
      EXPECT_EQ(q.xy(1), flat_packets::xy(e.first, e.second));
      EXPECT_EQ(q.z(0), 0x1000FFFFFull);
      EXPECT_EQ(q.z(1), 0x1000FFFFFull);
    }
  // Four strokes: the Z words the arcs left in the first two records.
  for (u32 m = 0; m < 4; ++m) {
    SCOPED_TRACE(testing::Message() << "stroke " << m);
    const Packet& q = p[49 + m];
    EXPECT_EQ(q.kind(), flat_packets::kPointLine);
    EXPECT_EQ(q.colour(), 0x80000080u);
    EXPECT_EQ(q.xy(0), flat_packets::xy(want.strokes[2 * m].first, want.strokes[2 * m].second));
    EXPECT_EQ(q.xy(1), flat_packets::xy(want.strokes[2 * m + 1].first, want.strokes[2 * m + 1].second));
    EXPECT_EQ(q.z(0), 0x1000FFFFFull);
    EXPECT_EQ(q.z(1), 0x1000FFFFFull);
  }
  // The point records left on the stack: the last arc's thirteen, then the strokes' two.
  const u32 rec = kSp - 0x1D0;
  for (u32 j = 2; j < 13; ++j) {
    EXPECT_EQ(rd32(rec + 16 * j), want.arcs[39 + j].first) << j;
    EXPECT_EQ(rd32(rec + 16 * j + 4), want.arcs[39 + j].second) << j;
    EXPECT_EQ(rd32(rec + 16 * j + 8), 0x000FFFFFu) << j;
    EXPECT_EQ(rd32(rec + 16 * j + 12), 0u) << j;
  }
  expect_eased(ease(3, cur, 0.5f, 3.0f));
  EXPECT_EQ(harness::own_cycles(kOverlay, kOverlay, kEnd, setup(3, cur, g)).own,
            kStart + kDialCycles + easing_cycles(cur));
}

TEST_F(Overlay, DialChargesByPart) {
  const Cursor cur{.x = 380.0f, .y = 50.0f, .tx = 380, .ty = 10};
  struct Part {
    u32 first, end;
    u64 cycles;
  };
  // Split where labels lie (a stretch counts for the label that starts it):
  // the sector step's words before its first label go with the labels.
  const u64 sector_head = 12;  // 0x3E3C00-0x3E3C2F, r needing no wrap
  const Part parts[] = {
      {kOverlay, 0x3E3B28, kStart + 4},                            // the start and the dispatch words
      {0x3E3B28, 0x3E3B68, 16},                                    // the dial's set-up
      {0x3E3B68, 0x3E3C30, 11 * 33 + 11 + 6 + 13 + 8 + sector_head},  // labels, the last one's 8
      {0x3E3C30, 0x3E3DD0, 45 - sector_head + 7 * 7 + 10},         // the rest of the sector and the strip
      {0x3E3DD0, 0x3E3EB0, 4 * (6 + 13 * 22 + 2 + 11 * 10 + 6 + 8) + 12},  // arcs
      {0x3E3EB0, 0x3E3F78, (10 + 11 + 9 + 10) + 4 * (7 + 7 + 7 + 11) + 3 * 3 + 5},  // strokes
  };
  for (const Part& part : parts) {
    SCOPED_TRACE(testing::Message() << std::hex << part.first);
    SetUp();
    EXPECT_EQ(harness::own_cycles(kOverlay, part.first, part.end, setup(3, cur)).own, part.cycles);
  }
}

TEST_F(Overlay, SectorStepWrapsIntoMinusSixToFive) {
  struct Case {
    float x;  // n = (x - 320) / 4
    i32 r;
    u64 extra;
  };
  // n = 0 (the centre), 6 -> -6 (one subtraction), -7 -> 5 (one addition),
  // 17 -> 5, 18 -> -6, -18 -> -6 (no wrap), -8 -> 4, 5 and -6 unchanged.
  const Case cases[] = {{320.0f, 0, 0},  {344.0f, -6, 5}, {292.0f, 5, 8},  {388.0f, 5, 0},  {392.0f, -6, 5},
                        {248.0f, -6, 0}, {288.0f, 4, 8},  {340.0f, 5, 0},  {296.0f, -6, 0}, {323.99f, 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "x " << k.x);
    SetUp();
    const Globals g;
    const Cursor cur{.x = k.x, .y = 0, .tx = 0, .ty = 0};
    const harness::Outcome o = harness::checked_run(kOverlay, setup(3, cur, g));
    const Packet strip = flat_packets::closed(o, kBuffer).at(0);
    const float c = static_cast<float>(k.r) * g.unit / 18.0f + g.offset;
    const u32 a = bits(c - g.half);
    EXPECT_EQ(static_cast<u32>(strip.xy(0)), 0x8000 + static_cast<u32>(cvt(mul(2320.0f, std::sin(fl(a))))));
    EXPECT_EQ(static_cast<u32>(strip.xy(0) >> 32), 0x7DE0 + static_cast<u32>(cvt(mul(2320.0f, std::cos(fl(a))))));
    std::vector<u32> angles;
    for (const harness::StubCall& s : o.calls)
      if (s.target == kSin || s.target == kCos) angles.push_back(s.f12);
    ASSERT_GE(angles.size(), 32u);
    EXPECT_EQ(angles[24], a) << "the first sector angle";
    EXPECT_EQ(angles[28], bits(c + g.half)) << "the second";
    EXPECT_EQ(harness::own_cycles(kOverlay, kOverlay, kEnd, setup(3, cur, g)).own,
              kStart + kDialCycles + k.extra + easing_cycles(cur));
  }
}

TEST_F(Overlay, LabelAndSectorAnglesKeepTheirOrderOfOperations) {
  // Inexact fixtures, so that another grouping (the span or the unit divided
  // first) rounds differently; the model is the console's arithmetic.
  Globals g;
  g.span = 5.3f;
  g.start = 0.3f;
  g.unit = 2.9f;
  g.offset = 0.2f;
  g.arc_step = 0.1f;
  const Cursor cur{.x = 380.0f, .y = 0.0f, .tx = 0, .ty = 0};  // n = 15, r = 3
  const harness::Outcome o = harness::checked_run(kOverlay, setup(3, cur, g));
  EeContext q{};
  const auto div = [&q](u32 a, u32 b) {
    fpu_div(q, 0, a, b);
    return q.fpr[0];
  };
  const std::vector<harness::StubCall> cells = stub_calls_to(o, kCell);
  ASSERT_EQ(cells.size(), 12u);
  bool grouping_shows = false;
  for (u32 i = 0; i < 12; ++i) {
    u32 t = fpu_cvt_s(static_cast<i32>(i));
    t = fpu_add(t, t);
    t = fpu_add(t, bits(1.0f));
    const u32 th = fpu_add(div(fpu_mul(t, bits(g.span)), bits(36.0f)), bits(g.start));
    const u32 other = fpu_add(fpu_mul(t, div(bits(g.span), bits(36.0f))), bits(g.start));
    grouping_shows |= other != th;
    EXPECT_EQ(cells[i].f12, th ^ 0x80000000u) << "label " << i;
  }
  EXPECT_TRUE(grouping_shows) << "the fixture tells the groupings apart";
  const u32 c = fpu_add(div(fpu_mul(fpu_cvt_s(3), bits(g.unit)), bits(18.0f)), bits(g.offset));
  const u32 other = fpu_add(fpu_mul(fpu_cvt_s(3), div(bits(g.unit), bits(18.0f))), bits(g.offset));
  EXPECT_NE(c, other) << "the fixture tells the groupings apart";
  std::vector<u32> angles;
  for (const harness::StubCall& k : o.calls)
    if (k.target == kSin || k.target == kCos) angles.push_back(k.f12);
  ASSERT_GE(angles.size(), 32u);
  EXPECT_EQ(angles[24], fpu_sub(c, bits(g.half))) << "a = c - h";
  EXPECT_EQ(angles[28], fpu_add(c, bits(g.half))) << "b = c + h";
  // Each arc's angle accumulates the step point by point; its start plus j
  // steps by one product rounds differently along the way.
  ASSERT_EQ(angles.size(), 24u + 8u + 4u * 26u + 16u);
  bool product_shows = false;
  for (u32 m = 0; m < 4; ++m) {
    const u32 start = fpu_mul(bits(0.5f), fpu_mul(bits(g.unit), fpu_cvt_s(static_cast<i32>(m))));
    u32 phi = start;
    for (u32 j = 0; j < 13; ++j) {
      SCOPED_TRACE(testing::Message() << "arc " << m << " point " << j);
      EXPECT_EQ(angles[32 + 26 * m + 2 * j], phi) << "the cosine's angle";
      EXPECT_EQ(angles[33 + 26 * m + 2 * j], phi) << "the sine's angle";
      product_shows |= fpu_add(start, fpu_mul(fpu_cvt_s(static_cast<i32>(j)), bits(g.arc_step))) != phi;
      phi = fpu_add(phi, bits(g.arc_step));
    }
  }
  EXPECT_TRUE(product_shows) << "the fixture tells the accumulated angle from the product";
}

// ---- the entries ------------------------------------------------------------------------------

constexpr u32 kScratch = 0x250000, kScratchBytes = 0x1000;

TEST_F(Overlay, EveryEntryOfTheRoutineStartsAtItsLabelAndEnds) {
  const std::vector<u32> entries = harness::entries_in<U>({{kOverlay, kEnd}});
  ASSERT_EQ(entries.size() - 1, 189u - 151u + 1u);
  EXPECT_EQ(entries[1], 151u);
  EXPECT_EQ(entries.back(), 189u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         zero_registers(c, kSp, kGp);
                         std::memset(ram(kScratch), 0, kScratchBytes);
                         packet_buffer::start(kBuffer);
                         write_globals({});
                         for (u32 r : {a0, a1, a2, a3, v1, t0, s0, s5, s6, fp}) c.gpr[r].lo = kScratch;
                         // Each loop runs once: the record pointers one record from their ends, the
                         // scales' counters one step from theirs, the wrap and easing counters at 0.
                         c.gpr[s2].lo = kSp + 0xC0;
                         c.gpr[s3].lo = c.gpr[s7].lo = kSp + 0xD0;
                         const u32 at = harness::sweep_address();
                         if (at >= 0x3E39B8 && at < 0x3E3AB4) {
                           c.gpr[s1].lo = 0;
                           c.gpr[s2].lo = 20;
                         }
                         c.gpr[s4].lo = kScratch + 0x100;  // the record
                         wr32(kScratch + 0x100 - 8, kScratch + 0x800);  // the label text
                         for (u32 off = 0; off < 0x1D0; off += 8) wr64(kSp + off, 0x1000);
                       },
                   // The scratch block, the buffer and the overlay record (the routine's start sets s4 itself).
                   .writes = {{kScratch, kScratchBytes}, {kBuffer, kBufferBytes}, {kR, 0x40}},
                   .frame = 0x1D0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(entries, s)));
}

}  // namespace
