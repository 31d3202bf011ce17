// The overlay's group marker 0x3E1C68 of unit 0x3E0000 over the real VU0
// sum, scale and transform and the real angle wrap of unit 0x348000 and the
// float conversion of unit 0x40C000, with fixture game data: the box
// template at 0x522FC0, a projection matrix at 0x4334C0 that puts every box
// corner on known integers, the mode colours at 0x46B320, the glyph text
// behind 0x1FC4A34 and the gp-relative constants. The sine and cosine of
// unit 0x404000 answer call by call (multiples of 1/16, so that every sum
// and product of the marker is exact on the host), its remainder (the
// wrap's callee) with the host's fmod; the packet buffer of unit 0x398000
// moves on, and the lines, triangles and sprites are read back from it.
// Every run is in the three modes; the charges are the stated ones.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "generated/units/00404000/e_00404000.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/host_float.h"
#include "tests/generated/common/packet_buffer.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/text_stub.h"
#include "tests/generated/common/unit_test.h"

ANSWERS_IN_TURN_UNIT(00404000)
PACKET_BUFFER_UNIT()
TEXT_STUB_UNIT()

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x300000;
constexpr u32 kMarker = 0x3E1C68, kEnd = 0x3E28A8;
constexpr u32 kTemplate = 0x522FC0, kMatrix = 0x4334C0, kColours = 0x46B320, kLabel = 0x522FF0;
constexpr u32 kR = 0x1FC4A40, kGlyphWord = 0x1FC4A34, kGlyphs = 0x260000;
constexpr u32 kObjects = 0x240000, kBuf = 0x250000;
constexpr u32 kSin = 0x407728, kCos = 0x407640, kFmod = 0x407C50, kGet = 0x399520, kClose = 0x399650;
constexpr u32 kFrame = kSp - 0x2D0;
constexpr u64 kLineTag = 0x5120C00000008001ull, kPointLineTag = 0x5160C00000008001ull,
              kTriangleTag = 0x6121C00000008001ull, kSpriteTag = 0x81AB400000008001ull;

u32 f(float x) { return std::bit_cast<u32>(x); }
float fl(u32 b) { return std::bit_cast<float>(b); }
i32 trunc_w(float x) { return static_cast<i32>(x); }  // the values here lie well inside the range

// The gp-relative constants (offsets below gp), all exact binary fractions.
std::map<u32, float> constants() {
  return {{0x78EC, 0.5f},     {0x78E8, 0.5f},  {0x78E4, 0.125f},   {0x78E0, 0.0625f}, {0x78DC, 0.5f},
          {0x78D8, 0.25f},    {0x78D4, 0.125f}, {0x78D0, 0.0625f}, {0x78CC, 0.5f},    {0x78C8, 0.375f},
          {0x78C4, 0.03125f}, {0x78C0, 0.25f},  {0x78BC, 1.5f},    {0x78B8, 0.75f},   {0x78B4, 0.5f},
          {0x78B0, 1.25f},    {0x7930, 1024.0f}, {0x792C, 512.0f}, {0x7928, -512.0f}};
}
constexpr u32 kModeColours[4] = {0x11223300, 0x44556601, 0x77889902, 0xAABBCC04};

struct Object {
  u32 flag;
  float x, z;
};

struct Scene {
  std::vector<Object> objects;  // up to ten; the rest inactive
  i16 counter = 20;
  u16 mode = 5;
  float scale_x = 0.5f, scale_y = 0.25f;  // the matrix's x and -z rows
  std::map<u32, float> overrides = {};
  i16 counter_after_first_sine = 0;  // when not 0, R+2 takes it as the first sine is called
  std::map<u32, float> sines = {}, cosines = {};  // answers of single calls, by call number
};

// The default group: the box -60 ... 100 by -40 ... 300 in x and -z, with
// the first x repeated by a later object and an inactive one outside.
std::vector<Object> group() {
  return {{0x80000000u, 100.0f, -50.0f}, {0, -9000.0f, 9000.0f}, {1, 100.0f, -300.0f}, {7, -60.0f, 40.0f}};
}

// The template's box, inverted so that any object moves all four bounds.
constexpr float kTemplateBox[12] = {4096.0f, 3.0f, 4096.0f, 1.0f, -4096.0f, 5.0f, -4096.0f, 1.0f,
                                    11.0f,   13.0f, 17.0f,   19.0f};

// ---- what the description gives, on the host --------------------------------------------------

struct Box {
  float minx, minm, maxx, maxm;  // after growth
  u32 updates[10];               // per record, the bound updates taken
  i32 ax, ay, bx, by, cx, cy;    // projected, 12.4
  float rho;
  bool f0_lt_f1;
  u32 own;  // charges up to the dispatch
};

Box box_of(const Scene& s) {
  Box b{};
  float minx = kTemplateBox[0], minm = kTemplateBox[2], maxx = kTemplateBox[4], maxm = kTemplateBox[6];
  b.own = 48;
  for (u32 i = 0; i < 10; ++i) {
    const Object o = i < s.objects.size() ? s.objects[i] : Object{0, 0, 0};
    if (o.flag == 0) {
      b.own += 7;
      continue;
    }
    const float x = o.x, m = -o.z;
    u32 u = 0;
    if (x < minx) minx = x, ++u;
    if (m < minm) minm = m, ++u;
    if (maxx < x) maxx = x, ++u;
    if (maxm < m) maxm = m, ++u;
    b.updates[i] = u;
    b.own += 24 + 2 * u;
  }
  b.minx = minx - 200.0f, b.minm = minm - 200.0f, b.maxx = maxx + 200.0f, b.maxm = maxm + 200.0f;
  const auto px = [&s](float x) { return trunc_w((s.scale_x * x + 2048.0f) * 16.0f); };
  const auto py = [&s](float m) { return trunc_w((s.scale_y * m + 2048.0f) * 16.0f); };
  b.ax = px(b.minx), b.ay = py(b.minm), b.bx = px(b.maxx), b.by = py(b.maxm);
  b.cx = px((b.minx + b.maxx) * 0.5f), b.cy = py((b.minm + b.maxm) * 0.5f);
  const float hx = static_cast<float>(std::abs(b.ax - b.bx)) * 0.5f, hy = static_cast<float>(std::abs(b.ay - b.by)) * 0.5f;
  b.f0_lt_f1 = hy < hx;
  b.rho = b.f0_lt_f1 ? hx : hy;
  b.own += 15 + 4 + 7 + 34 + (b.f0_lt_f1 ? 1 : 0);
  return b;
}

// The answers of the sine and cosine calls: call k of each gets its own
// multiple of 1/16, with the sign bit set on some.
float sine_answer(u32 k) { return static_cast<float>(static_cast<i32>(k % 29) - 13) / 16.0f; }
float cosine_answer(u32 k) { return static_cast<float>(15 - static_cast<i32>((3 * k) % 31)) / 16.0f; }
// The same, with the scene's answers for single calls in their place.
float sine_of(const Scene& s, u32 k) { return s.sines.contains(k) ? s.sines.at(k) : sine_answer(k); }
float cosine_of(const Scene& s, u32 k) { return s.cosines.contains(k) ? s.cosines.at(k) : cosine_answer(k); }

// v * 480.0 / 480.0 as two operations: the product truncated (the console's
// multiply is the IEEE one rounded toward zero), the quotient rounded to
// nearest. Not v itself once the product drops bits.
float scaled_back(float v) { return fl(host_float::product(f(v), f(480.0f))) / 480.0f; }

constexpr u32 kAnswers = 400;

// The glyph text: every other byte with its sign bit set.
u8 glyph_byte(u32 k) { return static_cast<u8>(k % 2 ? 0x85 + k : 0x11 + k); }

// The counter the sine stand-in writes at its first call (0: none).
i16 g_counter_after_first_sine = 0;

// What the caller's f20-f28 hold: the marker saves and restores them.
constexpr u32 fpu_mark(u32 r) { return 0xC1000000u | r * 0x10101u; }

void put_scene(EeContext& c, const Scene& s) {
  c.vu0.vf[0][3] = f(1.0f);  // VF0 = (0, 0, 0, 1)
  for (u32 r = 20; r <= 28; ++r) c.fpr[r] = fpu_mark(r);
  std::memset(ram(kObjects), 0, 10 * 0x180);
  for (u32 i = 0; i < 10; ++i) {
    const u32 rec = kObjects + 0x180 * i;
    const Object o = i < s.objects.size() ? s.objects[i] : Object{0, 0, 0};
    wr32(rec + 0x000, f(o.x));
    wr32(rec + 0x004, f(777.0f + static_cast<float>(i)));  // y: never read
    wr32(rec + 0x008, f(o.z));
    wr32(rec + 0x16C, 0xA5A5A5A5);  // the flag's neighbours
    wr32(rec + 0x170, o.flag);
    wr32(rec + 0x174, 0x5A5A5A5A);
  }
  for (u32 k = 0; k < 12; ++k) wr32(kTemplate + 4 * k, f(kTemplateBox[k]));
  const float m[16] = {s.scale_x, 0, 0, 0, 0, 0, 0, 0, 0, s.scale_y, 0, 0, 2048.0f, 2048.0f, 7.0f, 1.0f};
  for (u32 k = 0; k < 16; ++k) wr32(kMatrix + 4 * k, f(m[k]));
  for (u32 k = 0; k < 4; ++k) wr32(kColours + 4 * k, kModeColours[k]);
  for (const auto& [off, v] : constants()) wr32(kGp - off, f(v));
  for (const auto& [off, v] : s.overrides) wr32(kGp - off, f(v));
  std::memset(ram(kR - 0x10), 0x3C, 0x50);
  wr16(kR + 2, static_cast<u16>(s.counter));
  wr16(kR + 4, s.mode);
  wr32(kGlyphWord, kGlyphs);
  for (u32 k = 0; k < 16; ++k) ram(kGlyphs + k)[0] = glyph_byte(k);
  packet_buffer::start(kBuf);
  text_stub::texts().clear();
  answers_in_turn::restart();
  answers_in_turn::answers.clear();
  for (u32 k = 0; k < kAnswers; ++k) {
    answers_in_turn::answers[kSin].push_back({0, f(sine_of(s, k))});
    answers_in_turn::answers[kCos].push_back({0, f(cosine_of(s, k))});
  }
  g_counter_after_first_sine = s.counter_after_first_sine;
  answers_in_turn::observe = [](EeContext& x, u32 target) {
    if (target == kFmod) x.fpr[0] = f(std::fmod(fl(x.fpr[12]), fl(x.fpr[13])));
    if (target == kSin && g_counter_after_first_sine != 0 && answers_in_turn::calls_of(kSin) == 0)
      wr16(kR + 2, static_cast<u16>(g_counter_after_first_sine));
  };
  c.gpr[a0].lo = kObjects;
}

harness::Setup setup(const Scene& s) {
  return {.init = from_marked(kSp, kGp, [s](EeContext& c) { put_scene(c, s); }),
          .writes = {{kR + 0x10, 8}, {kR + 0x20, 4}, {kBuf, 0x8000}}};
}

// ---- the packets read back --------------------------------------------------------------------

struct Packet {
  u64 tag;
  std::vector<u64> w;
};

std::vector<Packet> packets() {
  std::vector<Packet> r;
  for (u32 p = kBuf; p < packet_buffer::state().cursor;) {
    const u64 tag = rd64(p);
    const u32 n = tag == kSpriteTag ? 18 : tag == kTriangleTag ? 14 : 12;
    Packet k{tag, {}};
    for (u32 i = 0; i < n; ++i) k.w.push_back(rd64(p + 8 * i));
    r.push_back(k);
    p += 8 * n;
  }
  return r;
}

u32 colour_of(const Packet& k) {
  return static_cast<u32>(k.w[6]) << 24 | static_cast<u32>(k.w[6] >> 32) << 16 | static_cast<u32>(k.w[7]) << 8 |
         static_cast<u32>(k.w[7] >> 32);
}

struct Line {
  i32 x1, y1, x2, y2;
  u32 colour;
  bool operator==(const Line&) const = default;
};

Line line_of(const Packet& k) {
  return {static_cast<i32>(k.w[8]), static_cast<i32>(k.w[8] >> 32), static_cast<i32>(k.w[10]),
          static_cast<i32>(k.w[10] >> 32), colour_of(k)};
}

std::ostream& operator<<(std::ostream& os, const Line& l) {
  return os << "(" << l.x1 << ", " << l.y1 << ") - (" << l.x2 << ", " << l.y2 << ") colour " << std::hex << l.colour
            << std::dec;
}

class Marker : public EveryUnitTest<kSp, kGp> {};

u32 own(const Scene& s) { return harness::own_cycles(kMarker, kMarker, kEnd, setup(s)).own; }

void expect_targets(const harness::Outcome& o, const Box& b) {
  EXPECT_EQ(static_cast<i32>(rd32(kR + 0x10)), (b.cx >> 4) - 0x6C0);
  EXPECT_EQ(static_cast<i32>(rd32(kR + 0x14)), (b.cy >> 4) - 0x720);
  EXPECT_EQ(rd32(kR + 0x20), f(b.rho));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r = s0; r <= s7; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << "s" << r - s0;
  EXPECT_EQ(o.ctx.gpr[fp].lo, harness::register_mark(fp));
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  for (u32 r = 20; r <= 28; ++r) EXPECT_EQ(o.ctx.fpr[r], fpu_mark(r)) << "f" << r;
}

// A checked run of the scene with its targets and saved registers; the
// packets it left.
struct Drawn {
  harness::Outcome o;
  std::vector<Packet> p;
};

Drawn drawn(const Scene& s, const Box& b) {
  const harness::Outcome o = harness::checked_run(kMarker, setup(s));
  expect_targets(o, b);
  return {o, packets()};
}

// ---- the box, the target and the dispatch -------------------------------------------------------

TEST_F(Marker, BoxCentreAndRadiusThenNothingForModeFive) {
  const Scene s{.objects = group(), .mode = 5};
  const Box b = box_of(s);
  // The description's numbers for this group, from the host model.
  ASSERT_EQ(b.minx, -260.0f);
  ASSERT_EQ(b.maxm, 500.0f);
  ASSERT_EQ(b.ax, 30688);
  ASSERT_EQ(b.bx, 35168);
  ASSERT_TRUE(b.f0_lt_f1);
  const harness::Outcome o = harness::checked_run(kMarker, setup(s));
  expect_targets(o, b);
  EXPECT_EQ(static_cast<i32>(rd32(kR + 0x10)), 330);
  EXPECT_EQ(static_cast<i32>(rd32(kR + 0x14)), 256);
  EXPECT_EQ(rd32(kR + 0x20), f(2240.0f));
  EXPECT_TRUE(packets().empty());
  EXPECT_TRUE(o.calls.empty()) << "no call outside the real units";
  // The record's other bytes kept.
  for (u32 a = kR + 6; a < kR + 0x40; ++a) {
    if (!(a >= kR + 0x10 && a < kR + 0x18) && !(a >= kR + 0x20 && a < kR + 0x24)) {
      EXPECT_EQ(ram(a)[0], 0x3C) << std::hex << a;
    }
  }
  EXPECT_EQ(ram(kR)[0], 0x3C);
  EXPECT_EQ(ram(kR + 1)[0], 0x3C);
  EXPECT_EQ(own(s), b.own + 26);
}

// A group left of and above the screen (the template's -4096 stays the
// maximum): the projected centre is negative in both words, and the
// targets keep its sign through the shifts.
TEST_F(Marker, CentreLeftOfAndAboveTheScreen) {
  const Scene s{.objects = {{1, -9000.0f, 30000.0f}, {1, -8800.0f, 29000.0f}}, .mode = 5};
  const Box b = box_of(s);
  ASSERT_EQ(b.cx, -19616) << "(0.5 x -6548 + 2048) x 16";
  ASSERT_EQ(b.cy, -35424) << "(0.25 x -17048 + 2048) x 16";
  const harness::Outcome o = harness::checked_run(kMarker, setup(s));
  expect_targets(o, b);
  EXPECT_EQ(static_cast<i32>(rd32(kR + 0x10)), -1226 - 0x6C0);
  EXPECT_EQ(static_cast<i32>(rd32(kR + 0x14)), -2214 - 0x720);
  EXPECT_TRUE(packets().empty());
  EXPECT_EQ(own(s), b.own + 26);
}

// A later equal value is no new bound: x = 100 twice stores the minimum and
// the maximum of x once each for it, and the stores to the two words come
// from the template copy, the updates taken and the growth only.
TEST_F(Marker, EqualValuesKeepTheFirstStore) {
  const Scene s{.objects = group(), .mode = 5};
  const Box b = box_of(s);
  ASSERT_EQ(b.updates[0], 4u);
  ASSERT_EQ(b.updates[2], 1u);
  ASSERT_EQ(b.updates[3], 2u);
  const harness::Outcome o = harness::checked_run(kMarker, setup(s));
  const auto words_at = [&o](u32 a) {
    u32 n = 0;
    for (const harness::Span& k : o.stores) n += k.addr == a && k.size == 4;
    return n;
  };
  EXPECT_EQ(words_at(kFrame + 0x00), 2u + 1u) << "records 0 and 3, the growth";
  EXPECT_EQ(words_at(kFrame + 0x10), 1u + 1u) << "record 0, the growth";
  EXPECT_EQ(words_at(kFrame + 0x08), 2u + 1u + 1u) << "records 0 and 3, the growth, the half width";
  EXPECT_EQ(words_at(kFrame + 0x18), 2u + 1u + 1u) << "records 0 and 2, the growth, the half height";
  EXPECT_EQ(rd32(kFrame + 0x00), f(b.minx));
  EXPECT_EQ(rd32(kFrame + 0x10), f(b.maxx));
  EXPECT_EQ(rd32(kFrame + 0x1B0), static_cast<u32>(b.ax));
  EXPECT_EQ(rd32(kFrame + 0x1C4), static_cast<u32>(b.by));
  EXPECT_EQ(rd32(kFrame + 0x1D0), static_cast<u32>(b.cx));
  EXPECT_EQ(rd32(kFrame + 0x1D4), static_cast<u32>(b.cy));
  EXPECT_EQ(rd32(kFrame + 0x08), f(static_cast<float>(b.bx - b.ax) * 0.5f)) << "the half width over -z's bound";
  EXPECT_EQ(rd32(kFrame + 0x2C), f(1.0f)) << "the centre's w";
}

// No active object: the template's inverted box grown by 200, so that A
// lies right of B and the differences are negated; the height is then the
// radius (f0 < f1 fails).
TEST_F(Marker, NoActiveObjectGrowsTheTemplate) {
  Scene s{.objects = {{0, -1.0f, 1.0f}}, .mode = 0xFFFF};
  s.scale_y = 0.5f;
  s.scale_x = 0.25f;
  const Box b = box_of(s);
  ASSERT_EQ(b.minx, 3896.0f);
  ASSERT_GT(b.ax, b.bx);
  ASSERT_FALSE(b.f0_lt_f1);
  const harness::Outcome o = harness::checked_run(kMarker, setup(s));
  expect_targets(o, b);
  EXPECT_TRUE(packets().empty()) << "mode -1 draws nothing";
  EXPECT_EQ(own(s), b.own + 26);
}

// Equal half width and height: the radius is the height, and the move of the
// width into it is not charged (f0 < f1 fails on equal values).
TEST_F(Marker, EqualHalvesTakeTheHeightUncharged) {
  Scene s{.objects = {{1, 0.0f, 0.0f}}, .mode = 4};
  s.scale_x = 0.5f;
  s.scale_y = 0.5f;
  const Box b = box_of(s);
  ASSERT_EQ(b.ax - b.bx, b.ay - b.by);
  ASSERT_FALSE(b.f0_lt_f1);
  ASSERT_EQ(b.rho, 1600.0f);
  const harness::Outcome o = harness::checked_run(kMarker, setup(s));
  expect_targets(o, b);
  EXPECT_TRUE(packets().empty()) << "mode 4 draws nothing";
  EXPECT_EQ(own(s), b.own + 26);
}

// ---- modes 0 and 1: the squares and the label ----------------------------------------------------

struct Squares {
  std::vector<Line> lines;
  std::vector<u32> wrap_args;  // the angles handed to the wrap (its remainder's f12)
  u32 own = 0;
  bool label = false;
};

Squares squares_of(const Scene& s, const Box& b) {
  Squares q;
  i32 n = s.counter;
  if (n > 36) n = 1;
  if (n > 16) n = 16;
  const u32 T = kModeColours[s.mode];
  q.own = 5 + 9;
  if (n > 0) q.own += 2;
  const float X = static_cast<float>(b.cx), Y = static_cast<float>(b.cy);
  const i16 later = s.counter_after_first_sine != 0 ? s.counter_after_first_sine : s.counter;
  for (i32 i = n - 1, k = 0; i >= 0; --i, ++k) {
    const float e = 0.5f * static_cast<float>(i) + static_cast<float>(20 - (k == 0 ? s.counter : later));
    const float h = 0.5f * e + 1.0f, g = 1.0f <= h ? h : 1.0f, r = b.rho * g, a = 0.0f <= e ? e : 0.0f;
    const float theta = (a * 0.5f) / 40.0f;
    q.wrap_args.push_back(f(theta));
    const float S = sine_of(s, static_cast<u32>(k)), C = cosine_of(s, static_cast<u32>(k));
    const float Cr = C * r, Sr = S * r, mSr = -r * S, Cmr = C * -r;
    struct P {
      i32 x, y;
    };
    const auto corner = [&](float cu, float sv, float cv, float su) {
      return P{trunc_w(X + (cu - sv)), trunc_w(Y + scaled_back(cv + su))};
    };
    const P p0 = corner(Cmr, mSr, Cmr, mSr), p1 = corner(Cr, mSr, Cmr, Sr), p2 = corner(Cr, Sr, Cr, Sr),
            p3 = corner(Cmr, Sr, Cr, mSr);
    const u32 colour = static_cast<u32>(128 - 7 * i) | T;
    q.lines.push_back({p0.x, p0.y, p1.x, p1.y, colour});
    q.lines.push_back({p1.x, p1.y, p2.x, p2.y, colour});
    q.lines.push_back({p2.x, p2.y, p3.x, p3.y, colour});
    q.lines.push_back({p3.x, p3.y, p0.x, p0.y, colour});
    q.own += 143 + (1.0f <= h) + (0.0f <= e) + (k > 0);
  }
  q.own += 1 + 11;
  if ((n > 0 ? later : s.counter) >= 21) {
    q.label = true;
    q.own += 4 + 6 + 9 + 6 + 10 + 2;
  }
  q.own += 20;
  return q;
}

void expect_label(const harness::Outcome& o, const Scene& s, const Box& b, const std::vector<Packet>& p,
                  float kx, float ky) {
  const auto to_unsigned = [](float v) { return v < 1.0f ? 0 : static_cast<i32>(v); };
  const i32 d1 = to_unsigned(b.rho * kx), d2 = to_unsigned(b.rho * ky);
  const i32 x1 = b.cx + d1, x2 = x1 + 0x180, y1 = b.cy - d2, y2 = y1 - 0x100;
  const u32 colour = kModeColours[s.mode] | 0x80;
  ASSERT_GE(p.size(), 2u);
  EXPECT_EQ(line_of(p[p.size() - 2]), (Line{x1, y1, x2, y2, colour}));
  EXPECT_EQ(line_of(p[p.size() - 1]), (Line{x2, y2, x1 + 0x4C0, y2, colour}));
  const auto& texts = text_stub::texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].format, kLabel);
  EXPECT_EQ(texts[0].x, (static_cast<u32>(x1) >> 4) - 0x6A8);
  EXPECT_EQ(texts[0].y, (static_cast<u32>(y1) >> 4) - 0x728);
  EXPECT_EQ(texts[0].a3, 11u);
  EXPECT_EQ(texts[0].t0, 6u);
  EXPECT_EQ(texts[0].t1, 6u);
  (void)o;
}

void run_squares(const Scene& s, float kx = 0.125f, float ky = 0.0625f) {
  const Box b = box_of(s);
  const Squares q = squares_of(s, b);
  const auto [o, p] = drawn(s, b);
  const u32 lines = static_cast<u32>(q.lines.size()) + (q.label ? 2 : 0);
  ASSERT_EQ(p.size(), lines);
  for (u32 k = 0; k < q.lines.size(); ++k) {
    EXPECT_EQ(p[k].tag, kLineTag);
    EXPECT_EQ(line_of(p[k]), q.lines[k]) << "line " << k;
  }
  // The wrap's argument, then the sine and cosine of its result, per square.
  const auto fm = stub_calls_to(o, kFmod);
  ASSERT_EQ(fm.size(), q.wrap_args.size());
  for (u32 k = 0; k < fm.size(); ++k) {
    EXPECT_EQ(fm[k].f12, q.wrap_args[k]) << "square " << k;
    EXPECT_EQ(fm[k].f13, f(1024.0f));
  }
  const auto sn = stub_calls_to(o, kSin), cs = stub_calls_to(o, kCos);
  ASSERT_EQ(sn.size(), q.wrap_args.size());
  ASSERT_EQ(cs.size(), q.wrap_args.size());
  for (u32 k = 0; k < sn.size(); ++k) {
    EXPECT_EQ(sn[k].f12, q.wrap_args[k]);
    EXPECT_EQ(cs[k].f12, q.wrap_args[k]);
  }
  if (q.label) {
    expect_label(o, s, b, p, kx, ky);
  } else {
    EXPECT_TRUE(text_stub::texts().empty());
  }
  EXPECT_EQ(own(s), b.own + q.own);
}

TEST_F(Marker, ModeZeroCounterTwentyDrawsSixteenSquaresAndNoLabel) {
  const Scene s{.objects = group(), .counter = 20, .mode = 0};
  ASSERT_EQ(squares_of(s, box_of(s)).lines.size(), 64u);
  // alpha 128 for i = 0, 23 for i = 15
  EXPECT_EQ(squares_of(s, box_of(s)).lines.front().colour, 23u | kModeColours[0]);
  EXPECT_EQ(squares_of(s, box_of(s)).lines.back().colour, 128u | kModeColours[0]);
  run_squares(s);
}

TEST_F(Marker, ModeZeroCounterFortyDrawsOneSquareAndTheLabel) {
  run_squares({.objects = group(), .counter = 40, .mode = 0});
}

// From counter 21 on: the label; the inner squares lie below the turn (a = 0,
// g = 1.0), the rest turn.
TEST_F(Marker, ModeOneCounterTwentyOneTurnsOnlyAboveTheTurn) {
  const Scene s{.objects = group(), .counter = 21, .mode = 1};
  const Squares q = squares_of(s, box_of(s));
  ASSERT_EQ(q.wrap_args.back(), f(0.0f)) << "i = 0: e = -1";
  run_squares(s);
}

// The counter is read again for every square and for the label: raised to
// 22 while the first square is drawn, the other fifteen follow it and the
// label is drawn.
TEST_F(Marker, SquaresReadTheCounterAgainForEachRing) {
  Scene s{.objects = group(), .counter = 20, .mode = 0};
  s.counter_after_first_sine = 22;
  ASSERT_TRUE(squares_of(s, box_of(s)).label);
  run_squares(s);
}

// Lowered to -20 (its halfword's top bit set) while the first square is
// drawn: the counter is signed, e = 0.5 i + 40 for the other fifteen, and
// no label follows.
TEST_F(Marker, SquaresReadANegativeCounterAgain) {
  Scene s{.objects = group(), .counter = 20, .mode = 0};
  s.counter_after_first_sine = -20;
  ASSERT_FALSE(squares_of(s, box_of(s)).label);
  run_squares(s);
}

// The label of a group left of the screen: its x, negative, goes to the
// text in 16ths as an unsigned word.
TEST_F(Marker, LabelLeftOfTheScreen) {
  const Scene s{.objects = {{1, -9000.0f, 30000.0f}, {1, -8800.0f, 29000.0f}}, .counter = 40, .mode = 0};
  ASSERT_LT(box_of(s).cx, 0);
  ASSERT_TRUE(squares_of(s, box_of(s)).label);
  run_squares(s);
}

// Counter 17, just above 16: sixteen squares.
TEST_F(Marker, ModeZeroCounterSeventeenDrawsSixteenSquares) {
  const Scene s{.objects = group(), .counter = 17, .mode = 0};
  ASSERT_EQ(squares_of(s, box_of(s)).lines.size(), 64u);
  run_squares(s);
}

// No square and no label: the dispatch goes to the label step, which returns
// at its counter test.
void expect_no_squares(const Scene& s) {
  const harness::Outcome o = harness::checked_run(kMarker, setup(s));
  expect_targets(o, box_of(s));
  EXPECT_TRUE(packets().empty());
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(own(s), box_of(s).own + 5 + 9 + 1 + 11 + 20);
}

TEST_F(Marker, CounterZeroOrBelowDrawsNothing) {
  for (i16 n : {static_cast<i16>(0), static_cast<i16>(-3), static_cast<i16>(-32768)}) {
    SCOPED_TRACE(n);
    SetUp();
    expect_no_squares({.objects = group(), .counter = n, .mode = 0});
  }
}

TEST_F(Marker, ModeOneCounterZeroOrBelowDrawsNothing) {
  for (i16 n : {static_cast<i16>(0), static_cast<i16>(-1)}) {
    SCOPED_TRACE(n);
    SetUp();
    expect_no_squares({.objects = group(), .counter = n, .mode = 1});
  }
}

// A negative leader offset converts to 0 (the unsigned conversion).
TEST_F(Marker, NegativeLeaderOffsetIsZero) {
  Scene s{.objects = group(), .counter = 37, .mode = 0};
  s.overrides = {{0x78E4, -0.125f}};
  run_squares(s, -0.125f, 0.0625f);
}

// Values that the two-step scale and the conversion tell apart: with C = 0
// and S r = -(17492 + 2^-9) the product by 480.0 drops 0.9375, so the offset
// comes back as -17492 exactly and the corners (r, -r) and (r, r) land on
// y = 15796, where the offset itself would give 15795. The x of (-r, -r) is
// 15435.998..., converted toward zero.
TEST_F(Marker, SquaresScaleTheOffsetByTwoOperations) {
  Scene s{.objects = group(), .counter = 40, .mode = 0};
  s.sines = {{0, -255883.0f / 32768.0f}};
  s.cosines = {{0, 0.0f}};
  const Box b = box_of(s);
  ASSERT_EQ(b.rho, 2240.0f);
  ASSERT_EQ(b.cy, 33288);
  const float v = b.rho * s.sines[0];
  ASSERT_EQ(v, -17492.001953125f) << "exact";
  ASSERT_EQ(scaled_back(v), -17492.0f);
  ASSERT_EQ(trunc_w(static_cast<float>(b.cy) + v), 15795) << "the offset without the scale";
  const Squares q = squares_of(s, b);
  ASSERT_EQ(q.lines[0], (Line{15435, 50780, 15435, 15796, 128u | kModeColours[0]}));
  ASSERT_EQ(q.lines[1], (Line{15435, 15796, 50420, 15796, 128u | kModeColours[0]}));
  run_squares(s);
}

// ---- mode 2: the broken circles --------------------------------------------------------------------

struct Circles {
  std::vector<std::pair<u64, Line>> lines;  // tag and line
  std::vector<u32> angles;                  // the sine and cosine arguments
  u32 own = 0;
};

Circles circles_of(const Scene& s, const Box& b) {
  Circles c;
  i32 n = s.counter;
  if (n > 32) n = 1;
  if (n > 12) n = 12;
  c.own = 10;
  if (n <= 0) {
    c.own += 21;
    return c;
  }
  c.own += 2;
  const u32 T = kModeColours[2];
  const float X = static_cast<float>(b.cx), Y = static_cast<float>(b.cy);
  u32 k = 0;
  for (i32 i = n - 1; i >= 0; --i) {
    const float h = 0.5f * (0.5f * static_cast<float>(i) + static_cast<float>(20 - s.counter)) + 1.0f;
    const float g = 1.0f <= h ? h : 1.0f, r = b.rho * g;
    const u32 colour = static_cast<u32>(128 - 7 * i) | T;
    c.own += 43 + (1.0f <= h) + (i < n - 1 ? 2 : 0) + 23 * 29 + 34;
    i32 px[24], py[24];
    float theta = 0.25f;
    for (u32 p = 0; p < 24; ++p, ++k) {
      c.angles.push_back(f(theta));
      const float S = sine_of(s, k), C = cosine_of(s, k);
      px[p] = trunc_w(X + C * r);
      py[p] = trunc_w(Y + scaled_back(r * S));
      theta = theta + 0.125f;
    }
    for (u32 q = 1; q < 23; ++q) {
      if (q % 6 == 0) {
        c.own += 9;
      } else if (i == 0) {
        c.lines.push_back({kPointLineTag, {px[q], py[q], px[q + 1], py[q + 1], colour}});
        c.own += 20;
      } else if (b.rho < r) {
        c.lines.push_back({kLineTag, {px[q], py[q], px[q + 1], py[q + 1], colour}});
        c.own += 26;
      } else {
        c.own += 15;
      }
    }
    c.own += 2;
  }
  c.own += 2 + 20;
  return c;
}

void run_circles(const Scene& s, u32 want_lines) {
  const Box b = box_of(s);
  const Circles cc = circles_of(s, b);
  ASSERT_EQ(cc.lines.size(), want_lines);
  const auto [o, p] = drawn(s, b);
  ASSERT_EQ(p.size(), cc.lines.size());
  for (u32 k = 0; k < p.size(); ++k) {
    EXPECT_EQ(p[k].tag, cc.lines[k].first) << k;
    EXPECT_EQ(line_of(p[k]), cc.lines[k].second) << "segment " << k;
    if (p[k].tag == kPointLineTag) {
      EXPECT_EQ(p[k].w[9], 0x1000FFFFFull) << "the record's Z word";
      EXPECT_EQ(p[k].w[11], 0x1000FFFFFull);
    }
  }
  const auto sn = stub_calls_to(o, kSin), cs = stub_calls_to(o, kCos);
  ASSERT_EQ(sn.size(), cc.angles.size());
  ASSERT_EQ(cs.size(), cc.angles.size());
  for (u32 k = 0; k < sn.size(); ++k) {
    EXPECT_EQ(sn[k].f12, cc.angles[k]) << k;
    EXPECT_EQ(cs[k].f12, cc.angles[k]) << k;
  }
  // The innermost ring's records: 24 of them at sp + 0x30, the Z word and 0.
  if (!cc.angles.empty()) {
    const float X = static_cast<float>(b.cx);
    const u32 k0 = static_cast<u32>(cc.angles.size()) - 24;
    const float r0 = b.rho * std::max(1.0f, 0.5f * static_cast<float>(20 - s.counter) + 1.0f);
    for (u32 q = 0; q < 24; ++q) {
      EXPECT_EQ(static_cast<i32>(rd32(kFrame + 0x30 + 16 * q)), trunc_w(X + cosine_of(s, k0 + q) * r0)) << q;
      EXPECT_EQ(rd32(kFrame + 0x38 + 16 * q), 0x000FFFFFu);
      EXPECT_EQ(rd32(kFrame + 0x3C + 16 * q), 0u);
    }
  }
  EXPECT_EQ(own(s), b.own + cc.own);
}

// Counter 20: twelve rings, every outer one larger than rho; segment 23-0
// and point 0 never joined.
TEST_F(Marker, ModeTwoCounterTwentyDrawsTwelveRings) { run_circles({.objects = group(), .counter = 20, .mode = 2}, 12 * 19); }

// Counter 33: one ring, the innermost, antialiased.
TEST_F(Marker, ModeTwoCounterThirtyThreeDrawsTheInnermostRing) {
  run_circles({.objects = group(), .counter = 33, .mode = 2}, 19);
}

// Counter 24: rings 1 ... 8 have h <= 1, r = rho, and draw nothing; the
// innermost is drawn whatever its radius.
TEST_F(Marker, ModeTwoSkipsRingsNotLargerThanTheRadius) {
  run_circles({.objects = group(), .counter = 24, .mode = 2}, 3 * 19 + 19);
}

// Counter 13, just above 12: twelve rings, every one larger than rho.
TEST_F(Marker, ModeTwoCounterThirteenDrawsTwelveRings) {
  run_circles({.objects = group(), .counter = 13, .mode = 2}, 12 * 19);
}

TEST_F(Marker, ModeTwoCounterZeroDrawsNothing) {
  for (i16 n : {static_cast<i16>(0), static_cast<i16>(-7), static_cast<i16>(-32768)}) {
    SCOPED_TRACE(n);
    SetUp();
    const Scene s{.objects = group(), .counter = n, .mode = 2};
    const harness::Outcome o = harness::checked_run(kMarker, setup(s));
    expect_targets(o, box_of(s));
    EXPECT_TRUE(packets().empty());
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(own(s), box_of(s).own + 10 + 21);
  }
}

// One ring (counter 33, r = rho = 2240) with three answers that the
// conversions and the two-step scale tell apart: point 1's r S is
// -(17492 + 2^-9), scaled back to -17492 (y = 15796, not 15795); point 2's
// y is -5.75 and its x 1.75, both converted toward zero.
TEST_F(Marker, CirclesScaleTheOffsetByTwoOperationsAndTruncate) {
  Scene s{.objects = group(), .counter = 33, .mode = 2};
  s.sines = {{1, -255883.0f / 32768.0f}, {2, -3805.0f / 256.0f}};
  s.cosines = {{2, -3763.0f / 256.0f}};
  const Box b = box_of(s);
  const float X = static_cast<float>(b.cx), Y = static_cast<float>(b.cy);
  ASSERT_EQ(b.rho * s.sines[1], -17492.001953125f);
  ASSERT_EQ(trunc_w(Y + b.rho * s.sines[1]), 15795) << "the offset without the scale";
  ASSERT_EQ(Y + b.rho * s.sines[2], -5.75f);
  ASSERT_EQ(X + b.rho * s.cosines[2], 1.75f);
  run_circles(s, 19);
  EXPECT_EQ(static_cast<i32>(rd32(kFrame + 0x44)), 15796);
  EXPECT_EQ(static_cast<i32>(rd32(kFrame + 0x50)), 1);
  EXPECT_EQ(static_cast<i32>(rd32(kFrame + 0x54)), -5);
  const std::vector<Packet> p = packets();
  ASSERT_EQ(p.size(), 19u);
  EXPECT_EQ(line_of(p[0]).y1, 15796);
  EXPECT_EQ(line_of(p[0]).x2, 1);
  EXPECT_EQ(line_of(p[0]).y2, -5);
}

// ---- mode 3: glyph rings and triangles -----------------------------------------------------------------

struct Glyphs {
  struct Sprite {
    i32 x, y, size, index;
    u32 colour;
  };
  std::vector<Sprite> sprites;
  std::vector<u32> wrap_args, sin_args, cos_args;
  struct Tri {
    i32 x[3], y[3];
  };
  std::vector<Tri> tris;
  u32 own = 0;
};

Glyphs glyphs_of(const Scene& s, const Box& b) {
  Glyphs gl;
  const i32 n = s.counter;
  i32 cnt = n / 2;
  if (cnt > 9) cnt = 9;
  const u32 T = kModeColours[3];
  const float X = static_cast<float>(b.cx), Y = static_cast<float>(b.cy);
  gl.own = 17;
  u32 ks = 0, kc = 0;
  for (i32 j = 3; j >= 0; --j) {
    float angle = 0.0625f * static_cast<float>(n - j);
    if (cnt <= 0) {
      gl.own += 12;
      continue;
    }
    gl.own += 14;
    for (i32 k = 0; k < cnt; ++k) {
      const float h = 0.5f * (0.5f * static_cast<float>(j) + static_cast<float>(20 - n)) + 1.0f;
      const float g = 1.0f <= h ? h : 1.0f, r = b.rho * g;
      gl.wrap_args.push_back(f(angle));
      const float theta = angle;  // the fixture wrap keeps it
      gl.sin_args.push_back(f(theta));
      gl.cos_args.push_back(f(theta));
      const float S = sine_of(s, ks++), C = cosine_of(s, kc++);
      const i32 x = trunc_w(X + S * r), y = trunc_w(Y - scaled_back(C * r));
      const float q = 1.0f + 0.5f * (static_cast<float>(2 * k + 20 - n) + 0.5f * static_cast<float>(j));
      const float p = 1.0f <= q ? q : 1.0f;
      float size = ((b.rho * p) * 80.0f) / 756.0f;
      const bool small = size < 80.0f;
      if (small) size = (size + 80.0f) * 0.5f;
      const i32 index = static_cast<i8>(glyph_byte(static_cast<u32>(k)));
      gl.sprites.push_back({x, y, trunc_w(size), index, static_cast<u32>(128 - 24 * j) | T});
      gl.own += 22 + (1.0f <= h) + 3 + 3 + 70 + (1.0f <= q) + (small ? 3 : 0) + 4 + (k > 0 ? 2 : 0);
      angle = 0.375f + theta;
    }
    gl.own += 5;
  }
  gl.own += 22;
  float phi = static_cast<float>(20 - n) * 0.03125f;
  if (0.0f < phi) phi = 0.0f;
  for (u32 m = 1; m <= 4; ++m) {
    const float h = 0.25f * (-0.5f + static_cast<float>(20 - n)) + 1.0f;
    const float g = 1.0f <= h ? h : 1.0f, r = 1.5f * (b.rho * g);
    const float a[3] = {phi, 0.75f + phi, phi - 0.75f};
    Glyphs::Tri t{};
    for (u32 v = 0; v < 3; ++v) {
      gl.cos_args.push_back(f(a[v]));
      gl.sin_args.push_back(f(a[v]));
      const float C = cosine_of(s, kc++), S = sine_of(s, ks++);
      if (v == 0) {
        t.x[v] = trunc_w(X + C * r);
        t.y[v] = trunc_w(Y - scaled_back(S * r));
      } else {
        t.x[v] = trunc_w(X + (C * r) * 0.5f);
        t.y[v] = trunc_w(Y - scaled_back((S * r) * 0.5f));
      }
    }
    gl.tris.push_back(t);
    gl.own += 30 + (1.0f <= h) + 11 + 12 + 9 + 13 + 9 + 18 + 4 + (m > 1 ? 2 : 0);
    phi = 1.25f + phi;
  }
  gl.own += 1 + 20;
  return gl;
}

void run_glyphs(const Scene& s, u32 want_sprites) {
  const Box b = box_of(s);
  const Glyphs gl = glyphs_of(s, b);
  const auto [o, p] = drawn(s, b);
  ASSERT_EQ(gl.sprites.size(), want_sprites);
  ASSERT_EQ(p.size(), gl.sprites.size() + 4) << "the sprites, then four triangles";
  for (u32 k = 0; k < gl.sprites.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "sprite " << k);
    const Glyphs::Sprite& g = gl.sprites[k];
    ASSERT_EQ(p[k].tag, kSpriteTag);
    const u32 w = static_cast<u32>(g.size) * 16 / 100, h = static_cast<u32>(g.size) * 15 / 100;
    const auto xy = [](i32 x, i32 y) { return static_cast<u64>(static_cast<u32>(y)) << 32 | static_cast<u32>(x); };
    EXPECT_EQ(p[k].w[12], xy(g.x - static_cast<i32>(8 * w), g.y - static_cast<i32>(8 * h)));
    EXPECT_EQ(p[k].w[16], xy(g.x + static_cast<i32>(8 * w) + 1, g.y + static_cast<i32>(8 * h) + 1));
    // The cell's V from the signed index: ((index - 1) >> 6) rows of 15.
    const u32 v = static_cast<u32>(((g.index - 1) >> 6) * 15 + 4) << 4;
    EXPECT_EQ(static_cast<u32>(p[k].w[10] >> 32), v + 8) << "index " << g.index;
    const u32 col = g.colour;
    EXPECT_EQ(p[k].w[8], static_cast<u64>((col >> 16) & 0xFF) << 32 | (col >> 24));
    EXPECT_EQ(p[k].w[9], static_cast<u64>(col & 0xFF) << 32 | ((col >> 8) & 0xFF));
  }
  for (u32 m = 0; m < 4; ++m) {
    SCOPED_TRACE(testing::Message() << "triangle " << m);
    const Packet& t = p[gl.sprites.size() + m];
    ASSERT_EQ(t.tag, kTriangleTag);
    for (u32 v = 0; v < 3; ++v) {
      EXPECT_EQ(static_cast<i32>(t.w[8 + 2 * v]), gl.tris[m].x[v]) << v;
      EXPECT_EQ(static_cast<i32>(t.w[8 + 2 * v] >> 32), gl.tris[m].y[v]) << v;
      EXPECT_EQ(t.w[9 + 2 * v], 0x1000FFFFFull);
    }
    EXPECT_EQ(colour_of(t), kModeColours[3] | 0x40);
  }
  const auto fm = stub_calls_to(o, kFmod), sn = stub_calls_to(o, kSin), cs = stub_calls_to(o, kCos);
  ASSERT_EQ(fm.size(), gl.wrap_args.size());
  for (u32 k = 0; k < fm.size(); ++k) EXPECT_EQ(fm[k].f12, gl.wrap_args[k]) << k;
  ASSERT_EQ(sn.size(), gl.sin_args.size());
  ASSERT_EQ(cs.size(), gl.cos_args.size());
  for (u32 k = 0; k < sn.size(); ++k) EXPECT_EQ(sn[k].f12, gl.sin_args[k]) << k;
  for (u32 k = 0; k < cs.size(); ++k) EXPECT_EQ(cs[k].f12, gl.cos_args[k]) << k;
  EXPECT_EQ(own(s), b.own + gl.own);
}

TEST_F(Marker, ModeThreeCounterTwentyDrawsNineGlyphsPerRing) {
  run_glyphs({.objects = group(), .counter = 20, .mode = 3}, 4 * 9);
}

TEST_F(Marker, ModeThreeOddCounterHalvesTowardZero) {
  run_glyphs({.objects = group(), .counter = 7, .mode = 3}, 4 * 3);
}

// 18 and 19 reach nine glyphs through the halving, not the limit.
TEST_F(Marker, ModeThreeCountersEighteenAndNineteenGiveNineGlyphs) {
  for (i16 n : {static_cast<i16>(18), static_cast<i16>(19)}) {
    SCOPED_TRACE(n);
    SetUp();
    run_glyphs({.objects = group(), .counter = n, .mode = 3}, 4 * 9);
  }
}

// No active object: the template's box, grown, still carries each marker
// (the matrix scaled down so that the glyphs stay on the screen's side).
TEST_F(Marker, NoActiveObjectStillDrawsEveryMarker) {
  const auto none = [](u16 mode, i16 counter) {
    Scene s{.objects = {{0, 5.0f, 5.0f}, {0, -5.0f, -5.0f}}, .counter = counter, .mode = mode};
    s.scale_x = 1.0f / 32.0f;
    s.scale_y = 1.0f / 64.0f;
    return s;
  };
  ASSERT_EQ(box_of(none(1, 30)).rho, 1948.0f);
  {
    SCOPED_TRACE("mode 1");
    run_squares(none(1, 30));
  }
  {
    SCOPED_TRACE("mode 2");
    SetUp();
    run_circles(none(2, 20), 12 * 19);
  }
  {
    SCOPED_TRACE("mode 3");
    SetUp();
    run_glyphs(none(3, 20), 4 * 9);
  }
}

// c = 0: no glyphs, the four triangles still; the start angle capped at 0.0.
TEST_F(Marker, ModeThreeCounterOneDrawsOnlyTheTriangles) {
  const Scene s{.objects = group(), .counter = 1, .mode = 3};
  ASSERT_GT(static_cast<float>(20 - 1) * 0.03125f, 0.0f);
  run_glyphs(s, 0);
}

// Above 20 the start angle is negative and kept; the glyphs' growth falls
// below 1.0 (g and p stay 1.0) for the inner ones.
TEST_F(Marker, ModeThreeCounterThirtyKeepsANegativeStartAngle) {
  const Scene s{.objects = group(), .counter = 30, .mode = 3};
  ASSERT_LT(static_cast<float>(20 - 30) * 0.03125f, 0.0f);
  run_glyphs(s, 4 * 9);
}

TEST_F(Marker, ModeThreeNegativeCounterDrawsOnlyTheTriangles) {
  run_glyphs({.objects = group(), .counter = -5, .mode = 3}, 0);
}

// A small box: every glyph's size below 80 % is averaged with 80.
TEST_F(Marker, ModeThreeSmallSizesAreAveragedWithEighty) {
  Scene s{.objects = {{1, 0.0f, 0.0f}}, .counter = 20, .mode = 3};
  s.scale_x = 0.03125f;
  s.scale_y = 0.03125f;
  const Box b = box_of(s);
  ASSERT_EQ(b.rho, 100.0f);
  ASSERT_LT(((b.rho * 1.0f) * 80.0f) / 756.0f, 80.0f);
  ASSERT_GT(((b.rho * 9.75f) * 80.0f) / 756.0f, 80.0f) << "the last glyphs keep theirs";
  run_glyphs(s, 4 * 9);
}

// The two-step scale in the glyph rings and the triangles: the first glyph
// of ring 0 (r = rho) has C r = 17492 + 2^-9, the first triangle's V0
// (r = 1.5 rho) S r = 17527 + 2^-9 and its V1 and V2 (S r) K the same; all
// come back as whole numbers, so y = 15796 and 15761 where the offsets
// themselves would give 15795 and 15760.
TEST_F(Marker, GlyphsAndTrianglesScaleTheOffsetByTwoOperations) {
  Scene s{.objects = group(), .counter = 20, .mode = 3};
  s.cosines = {{27, 255883.0f / 32768.0f}};
  s.sines = {{36, 85465.0f / 16384.0f}, {37, 85465.0f / 8192.0f}, {38, 85465.0f / 8192.0f}};
  const Box b = box_of(s);
  const float Y = static_cast<float>(b.cy);
  ASSERT_EQ(trunc_w(Y - b.rho * s.cosines[27]), 15795);
  ASSERT_EQ(trunc_w(Y - 1.5f * b.rho * s.sines[36]), 15760);
  const Glyphs gl = glyphs_of(s, b);
  ASSERT_EQ(gl.sprites[27].y, 15796);
  ASSERT_EQ(trunc_w(Y - 0.5f * (1.5f * b.rho * s.sines[37])), 15760);
  for (u32 v = 0; v < 3; ++v) ASSERT_EQ(gl.tris[0].y[v], 15761) << v;
  run_glyphs(s, 4 * 9);
}

}  // namespace
