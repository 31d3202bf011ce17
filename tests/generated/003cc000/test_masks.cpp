// The masks of unit 0x3CC000 (with the harness probes): the circular iris,
// the elliptical mask and the vector direction. The cosine and sine of unit
// 0x404000 are scripted stand-ins answering a table by call; the display
// lists (unit 0x398000) hand every packet its own slot (slot_test.h), so
// that each strip and triangle the masks draw can be read back in order.
// The angle steps and the direction factor are fixtures.
#include <array>
#include <bit>

#include "tests/generated/003cc000/slot_test.h"

RPC_STUB_SCRIPTED_UNIT(00404000)
RPC_STUB_SCRIPTED_UNIT(00398000)

namespace {

using namespace slot_test;

constexpr u32 kIris = 0x3CF850, kDirection = 0x3CF408, kEllipse = 0x3CFAD8, kCos = 0x407640, kSin = 0x407728;
constexpr u32 kIrisStep = kGp - 32136, kDirectionFactor = kGp - 32140, kEllipseStep = kGp - 32132;
constexpr u32 kVector = 0x300000;
constexpr u32 kDepthBefore = 0x12345;

u32 f(float v) { return std::bit_cast<u32>(v); }

std::vector<float> g_cos, g_sin;  // the answers by call; the last one repeats
float answer(const std::vector<float>& t, unsigned n) { return t[n < t.size() ? n : t.size() - 1]; }

// Quarter-turn tables that keep every product exact: cos (16 - n) / 16, sin n / 16.
void sixteenths() {
  g_cos.clear();
  g_sin.clear();
  for (int n = 0; n < 16; ++n) {
    g_cos.push_back(static_cast<float>(16 - n) / 16);
    g_sin.push_back(static_cast<float>(n) / 16);
  }
}

struct Point {
  i32 x, y;
};
// XYZ2 of a vertex at depth 0xFFF0: X and Y as 32-bit sums, sign-extended, ORed.
u64 pack(Point p) {
  const u32 x = 16u * static_cast<u32>(p.x) + 0x6C00, y = 16u * static_cast<u32>(p.y) + 0x7200;
  return static_cast<u64>(static_cast<i64>(static_cast<i32>(x))) |
         static_cast<u64>(static_cast<i64>(static_cast<i32>(y))) << 16 | 0xFFF0ull << 32;
}
i32 add(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b)); }
i32 sub(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) - static_cast<u32>(b)); }

class Masks : public Slotted {
 protected:
  void SetUp() override {
    Slotted::SetUp();
    rs::script(kCos, [](EeContext& c, const rs::Call&, unsigned n) { c.fpr[0] = f(answer(g_cos, n)); });
    rs::script(kSin, [](EeContext& c, const rs::Call&, unsigned n) { c.fpr[0] = f(answer(g_sin, n)); });
    wr32(kIrisStep, f(0.0625f));
    wr32(kEllipseStep, f(0.0625f));
    wr32(kDirectionFactor, f(0.5f));
    sixteenths();
  }
  harness::Outcome go(u32 routine, std::function<void(EeContext&)> more) {
    return Slotted::go(
        routine,
        [more](EeContext& c) {
          wr32(kDepth, kDepthBefore);
          wr64(kColour, 0x1234);
          wr64(kAlpha, 0x5678);
          more(c);
        },
        {{kVector, 8}});
  }
  // The angles handed to the cosine, in order.
  static std::vector<u32> angles(const harness::Outcome& o) {
    std::vector<u32> a;
    for (const harness::StubCall& k : o.calls)
      if (k.target == kCos) a.push_back(k.f12);
    return a;
  }
  static void expect_globals_after() {
    EXPECT_EQ(rd32(kDepth), kDepthBefore);
    EXPECT_EQ(rd64(kColour), 0x80000000ull);
    EXPECT_EQ(rd64(kAlpha), 0x44ull);
  }
};

// The iris's 62 strips from the points (x_n, y_n) the tables give for radius r.
void expect_iris(i32 cx, i32 cy, i32 r) {
  std::vector<Point> p;
  for (int n = 0; n < 16; ++n)
    p.push_back({static_cast<i32>(g_cos[n] * static_cast<float>(r)), static_cast<i32>(g_sin[n] * static_cast<float>(r))});
  u32 n = 2;  // after the TEX1 and ALPHA packets
  for (int k = 1; k < 16; ++k) {
    const Point q = p[k - 1], s = p[k];
    const auto strip = [](u32 at, std::array<Point, 4> v) {
      SCOPED_TRACE(testing::Message() << "packet " << at);
      for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd64(slot(at) + 80 + 8 * i), pack(v[i])) << "vertex " << i;
      EXPECT_EQ(rd64(slot(at) + 64), 0x304u);
      EXPECT_EQ(rd64(slot(at) + 72), 0x80000000u);
    };
    strip(n++, {{{add(cx, q.x), add(cy, q.y)}, {640, add(cy, q.y)}, {add(cx, s.x), add(cy, s.y)}, {640, add(cy, s.y)}}});
    strip(n++, {{{add(cx, q.x), sub(cy, q.y)}, {640, sub(cy, q.y)}, {add(cx, s.x), sub(cy, s.y)}, {640, sub(cy, s.y)}}});
    strip(n++, {{{sub(cx, q.x), add(cy, q.y)}, {0, add(cy, q.y)}, {sub(cx, s.x), add(cy, s.y)}, {0, add(cy, s.y)}}});
    strip(n++, {{{sub(cx, q.x), sub(cy, q.y)}, {0, sub(cy, q.y)}, {sub(cx, s.x), sub(cy, s.y)}, {0, sub(cy, s.y)}}});
  }
  const i32 y = p[15].y;
  for (u32 i = 0; i < 4; ++i) {
    const Point top[] = {{0, 0}, {640, 0}, {0, sub(cy, y)}, {640, sub(cy, y)}};
    const Point bottom[] = {{0, add(cy, y)}, {640, add(cy, y)}, {0, 448}, {640, 448}};
    EXPECT_EQ(rd64(slot(62) + 80 + 8 * i), pack(top[i])) << "top " << i;
    EXPECT_EQ(rd64(slot(63) + 80 + 8 * i), pack(bottom[i])) << "bottom " << i;
  }
  EXPECT_EQ(rd64(slot(64)), kUnwritten) << "no packet after the bands";
}

TEST_F(Masks, TheIris) {
  struct Case {
    i32 cx, cy, r;
  } cases[] = {{320, 224, 160}, {100, 50, 1000}, {320, 224, 0}};  // 1000 reaches past every edge
  for (const Case& k : cases) {
    SCOPED_TRACE(k.r);
    const harness::Outcome o = go(kIris, [&](EeContext& c) {
      c.gpr[a0].lo = sx(static_cast<u32>(k.cx));
      c.gpr[a1].lo = sx(static_cast<u32>(k.cy));
      c.gpr[a2].lo = sx(static_cast<u32>(k.r));
    });
    expect_iris(k.cx, k.cy, k.r);
    expect_globals_after();
    std::vector<u32> want;
    for (int n = 0; n < 16; ++n) want.push_back(f(0.0625f * static_cast<float>(n)));
    EXPECT_EQ(angles(o), want);
  }
}

TEST_F(Masks, TheIrisAtRadiusZeroLeavesTheBands) {
  go(kIris, [](EeContext& c) {
    c.gpr[a0].lo = 320;
    c.gpr[a1].lo = 224;
    c.gpr[a2].lo = 0;
  });
  // The top band rows 0..224 and the bottom one 224..448 cover the screen.
  EXPECT_EQ(rd64(slot(62) + 96), pack({0, 224}));
  EXPECT_EQ(rd64(slot(63) + 80), pack({0, 224}));
  EXPECT_EQ(rd64(slot(63) + 104), pack({640, 448}));
}

// The ellipse's 60 triangles and 4 strips.
void expect_ellipse(i32 a, i32 r, const std::vector<Point>& p, u32 alpha) {
  u32 n = 2;
  for (int k = 1; k < 16; ++k) {
    const Point q = p[k - 1], s = p[k];
    const auto tri = [alpha](u32 at, std::array<Point, 3> v) {
      SCOPED_TRACE(testing::Message() << "packet " << at);
      for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd64(slot(at) + 80 + 16 * i), pack(v[i])) << "vertex " << i;
      EXPECT_EQ(rd64(slot(at) + 88), u64{alpha} << 24);
    };
    tri(n++, {{{add(320, q.x), add(224, q.y)}, {add(320, r), add(224, a)}, {add(320, s.x), add(224, s.y)}}});
    tri(n++, {{{add(320, q.x), sub(224, q.y)}, {add(320, r), sub(224, a)}, {add(320, s.x), sub(224, s.y)}}});
    tri(n++, {{{sub(320, q.x), add(224, q.y)}, {sub(320, r), add(224, a)}, {sub(320, s.x), add(224, s.y)}}});
    tri(n++, {{{sub(320, q.x), sub(224, q.y)}, {sub(320, r), sub(224, a)}, {sub(320, s.x), sub(224, s.y)}}});
  }
  const Point strips[4][4] = {{{0, 0}, {640, 0}, {0, sub(225, a)}, {640, sub(225, a)}},
                              {{add(320, r), 0}, {640, 0}, {add(320, r), 448}, {640, 448}},
                              {{0, 0}, {sub(320, r), 0}, {0, 448}, {sub(320, r), 448}},
                              {{0, add(224, a)}, {640, add(224, a)}, {0, 448}, {640, 448}}};
  for (u32 s = 0; s < 4; ++s) {
    SCOPED_TRACE(testing::Message() << "strip " << s);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd64(slot(62 + s) + 80 + 8 * i), pack(strips[s][i])) << "vertex " << i;
    EXPECT_EQ(rd64(slot(62 + s) + 64), 0x304u);
    EXPECT_EQ(rd64(slot(62 + s) + 32), 0x44u);
  }
  EXPECT_EQ(rd64(slot(66)), kUnwritten) << "no packet after the strips";
}

TEST_F(Masks, TheEllipse) {
  struct Case {
    i32 a, percent;
    u32 alpha;
  } cases[] = {{100, 100, 0x40}, {0, 100, 0x80}, {96, 50, 0x7F}, {-100, 50, 0x40}};  // -5000 / 100 is -50 signed
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.a << " " << k.percent);
    const harness::Outcome o = go(kEllipse, [&](EeContext& c) {
      c.gpr[a0].lo = sx(static_cast<u32>(k.a));
      c.gpr[a1].lo = sx(static_cast<u32>(k.percent));
      c.gpr[a2].lo = k.alpha;
    });
    // The start point undivided: (A·P, 0); then cos·A·P / 100 and sin·A, all exact with these tables.
    std::vector<Point> p = {{k.a * k.percent, 0}};
    for (int n = 1; n < 16; ++n)
      p.push_back({static_cast<i32>(g_cos[n] * static_cast<float>(k.a) * static_cast<float>(k.percent) / 100.0f),
                   static_cast<i32>(g_sin[n] * static_cast<float>(k.a))});
    expect_ellipse(k.a, k.a * k.percent / 100, p, k.alpha);
    expect_globals_after();
    std::vector<u32> want;
    for (int n = 0; n < 16; ++n) want.push_back(f(0.0625f * static_cast<float>(n)));
    EXPECT_EQ(angles(o), want);
  }
}

// A·P past 32 bits: R from the product's low word, X from the float product (the start saturated).
TEST_F(Masks, TheEllipseWithAProductPast32Bits) {
  g_cos = {1.0f};
  g_sin = {0.0f};
  go(kEllipse, [](EeContext& c) {
    c.gpr[a0].lo = 70000;
    c.gpr[a1].lo = 70000;
    c.gpr[a2].lo = 0x20;
  });
  const i32 r = static_cast<i32>(static_cast<u32>(70000ull * 70000ull)) / 100;
  EXPECT_EQ(r, 6050327);
  std::vector<Point> p = {{0x7FFFFFFF, 0}};
  for (int n = 1; n < 16; ++n) p.push_back({48999996, 0});
  expect_ellipse(70000, r, p, 0x20);
}

TEST_F(Masks, TheDirection) {
  struct Case {
    float x, y, d, cos, sin;
    float want_x, want_y, angle;
  } cases[] = {{3, 4, 0, 1, 0, 5, 0, 0},
               {3, 4, 2, 0.5f, -0.25f, 2.5f, -1.25f, 1},
               {0, 0, 7, 0.6f, 0.8f, 0, 0, 3.5f},
               {-6, 8, -1, -1, 0.5f, -10, 5, -0.5f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.x << " " << k.y << " " << k.d);
    g_cos = {k.cos};
    g_sin = {k.sin};
    const harness::Outcome o = go(kDirection, [&](EeContext& c) {
      wr32(kVector, f(k.x));
      wr32(kVector + 4, f(k.y));
      c.gpr[a0].lo = kVector;
      c.fpr[12] = f(k.d);
      c.fpr[20] = 0x11111111;
      c.fpr[21] = 0x22222222;
    });
    EXPECT_EQ(rd32(kVector), f(k.want_x));
    EXPECT_EQ(rd32(kVector + 4), f(k.want_y));
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].target, kCos);
    EXPECT_EQ(o.calls[0].f12, f(k.angle));
    EXPECT_EQ(o.calls[1].target, kSin);
    EXPECT_EQ(o.calls[1].f12, f(k.angle));
    EXPECT_EQ(o.ctx.fpr[20], 0x11111111u);
    EXPECT_EQ(o.ctx.fpr[21], 0x22222222u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, gp, sp, ra}));
  }
}

}  // namespace
