// The screen-sprite list append 0x3A8BC0, the trail set-up 0x3A8C50 and the
// beam trail 0x3A8D08 of unit 0x3A8000 (with the harness probes). The
// projection 0x34B2A0 (unit 0x348000) and the random source 0x40FBD0 (unit
// 0x40C000) are the test's stand-ins: the first answers each point with the
// screen words the case lists (in call order; the head's point by its own
// answer) and logs the point it was given, the second the case's draws in
// order. The piece count 0x40EBA0, the matrix routines and the angle, cosine
// and sine routines of unit 0x404000 are recording stubs with scripted
// results. The head size and angle offset at gp-0x7DE8 and gp-0x7DE4, the
// colour at 0x5F6250 and the counters are game data: fixtures. The matrix at
// 0x437CD0 is only handed on by address.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string>
#include <bit>
#include <cstring>
#include <vector>

#include "generated/helpers/fpu.h"
#include "tests/generated/003a8000/unit_3a8000.h"
#include "tests/generated/common/host_float.h"
#include "tests/generated/common/random_words.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {
using Screen = std::array<i32, 4>;  // x, y, z, w as 0x34B2A0 stores them
using Point = std::array<u32, 4>;   // the four float patterns it was given
std::vector<Screen> g_screens;      // answers to the trail's own projections, in call order
Screen g_head{};                    // answer to the head's projection (a2 = a1 + 0xF0)
std::vector<Point> g_points;        // the points of the trail's own projections
std::size_t g_next_screen = 0;
}  // namespace

void unit_00348000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x348000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const u32 out = static_cast<u32>(c.gpr[4].lo), matrix = static_cast<u32>(c.gpr[5].lo),
            point = static_cast<u32>(c.gpr[6].lo);
  harness::stub_enter(c, target, d);
  if (target != 0x34B2A0) return;
  Screen s{};
  if (point == matrix + 0xF0) {
    s = g_head;
  } else {
    Point p{};
    std::memcpy(p.data(), guest_ram::ram(point), 16);
    g_points.push_back(p);
    s = g_next_screen < g_screens.size() ? g_screens[g_next_screen] : Screen{0x8000, 0x8000, 100, 0};
    ++g_next_screen;
  }
  std::memcpy(guest_ram::ram(out), s.data(), 16);
}
HARNESS_UNIT_STEP(00348000)

RANDOM_WORDS_STAND_IN()

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3A8000>;
using host_float::bits;

constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
constexpr u32 kAppend = 0x3A8BC0, kSetUp = 0x3A8C50, kTrail = 0x3A8D08;
constexpr u32 kList = 0x8D6AA0, kEntry = 0x60, kCount = kGp - 0x6EB0;
constexpr u32 kHeads = kGp - 0x63D8, kFrames = 0x8D7820, kHold = kGp - 0x63CC;
constexpr u32 kPause1 = kGp - 0x7210, kPause2 = kGp - 0x720C;
constexpr u32 kSize = kGp - 0x7DE8, kOffset = kGp - 0x7DE4, kColour = 0x5F6250;
constexpr u32 kPlayer0 = 0x879640, kPlayerBytes = 0xB8A0, kMatrix = 0x437CD0;
constexpr u32 kRandomWord = 0x40FBD0, kPieces = 0x40EBA0, kProject = 0x34B2A0, kProduct = 0x34A7A8,
              kView = 0x34A7D8, kTrailMatrix = 0x3531F0, kAngle = 0x407B28, kCos = 0x407640, kSin = 0x407728;
constexpr u32 kRows = 0x600000, kPointA = 0x600100, kPointB = 0x600110;

void wrf(u32 a, float f) { wr32(a, bits(f)); }
u32 entry(u32 n) { return kList + kEntry * n; }
u32 frames(u32 i) { return kFrames + 72 * i; }

class Sprites : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    g_screens.clear();
    g_points.clear();
    g_head = {};
    random_words::answers.clear();
  }
};

// ---- 0x3A8BC0 ----------------------------------------------------------------------------------

// The source rows: x, y, z distinct per row with sign bits, the unused fourth word marked.
void source_rows(u32 seed) {
  for (u32 r = 0; r < 4; ++r) {
    wr32(kRows + 16 * r + 0, 0x80000100u + seed + 16 * r);
    wr32(kRows + 16 * r + 4, 0x00000200u + seed + 16 * r);
    wr32(kRows + 16 * r + 8, 0xFFFF0300u + seed + 16 * r);
    wr32(kRows + 16 * r + 12, 0xDDDDDDDDu);
  }
}

// What an entry holds after an append of source_rows(seed) with the colour bytes.
std::vector<u8> expected_entry(std::vector<u8> before, u16 kind, u16 frame, u32 seed, u32 colour) {
  auto put = [&before](u32 off, const void* p, u32 n) { std::memcpy(before.data() + off, p, n); };
  put(0, &kind, 2);
  put(2, &frame, 2);
  for (u32 r = 0; r < 4; ++r) {
    const u32 w[3] = {0x80000100u + seed + 16 * r, 0x00000200u + seed + 16 * r, 0xFFFF0300u + seed + 16 * r};
    put(0x10 + 16 * r, w, 12);
  }
  put(0x50, &colour, 4);
  return before;
}

TEST_F(Sprites, AnAppendFillsTheEntryAtTheCountAndCountsIt) {
  const struct {
    const char* what;
    u16 count;
    u32 colour_at;  // any alignment
    bool appended;
    u64 cycles;
  } cases[] = {
      {"empty list, aligned colour", 0, 0x600200, true, 62},
      {"entry 1, colour at +1", 1, 0x600201, true, 62},
      {"entry 17, colour at +2", 17, 0x600202, true, 62},
      {"the last entry, colour at +3", 35, 0x600203, true, 62},
      {"a full list", 36, 0x600200, false, 6},
      {"a count with bit 15 set (unsigned)", 0x8000, 0x600200, false, 6},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<u8> before(kEntry * 37);
    for (std::size_t b = 0; b < before.size(); ++b) before[b] = static_cast<u8>(0x30 + b * 7);
    const harness::Outcome o = harness::checked_run(
        kAppend, {.init = from_marked(kSp, kGp,
                                      [&](EeContext& c) {
                                        std::memcpy(ram(kList), before.data(), before.size());
                                        wr16(kCount, k.count);
                                        wr16(kCount - 2, 0x5A5A);
                                        wr16(kCount + 2, 0xA5A5);
                                        source_rows(k.count);
                                        std::memset(ram(0x600200), 0xEE, 8);
                                        const u8 colour[4] = {0x81, 0x02, 0xF3, 0x44};
                                        std::memcpy(ram(k.colour_at), colour, 4);
                                        c.gpr[a0].lo = kRows;
                                        c.gpr[a1].lo = k.colour_at;
                                        c.gpr[a2].lo = 0xFFFF8017u;  // only the low halfwords are stored
                                        c.gpr[a3].lo = 0x12340005u;
                                      }),
                  .writes = {{kList, kEntry * 36}, {kCount, 2}}});
    std::vector<u8> want = before;
    if (k.appended) {
      const std::vector<u8> one(before.begin() + kEntry * k.count, before.begin() + kEntry * (k.count + 1));
      const std::vector<u8> filled = expected_entry(one, 0x8017, 0x0005, k.count, 0x44F30281u);
      std::copy(filled.begin(), filled.end(), want.begin() + kEntry * k.count);
    }
    EXPECT_EQ(std::memcmp(ram(kList), want.data(), want.size()), 0);
    for (u32 n = 0; n < 37; ++n) {
      EXPECT_EQ(std::memcmp(ram(entry(n)), want.data() + kEntry * n, kEntry), 0) << "entry " << n;
    }
    EXPECT_EQ(rd16(kCount), k.appended ? k.count + 1u : k.count);
    EXPECT_EQ(rd16(kCount - 2), 0x5A5Au);
    EXPECT_EQ(rd16(kCount + 2), 0xA5A5u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, a0, a1, a2, a3, v0, v1, t0, t1, t2, t3, t4, t5, t6, t7}));
    EXPECT_EQ(o.ctx.gpr[a0].lo, kRows);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// One list lifetime: 36 appends fill it, the 37th is dropped, and after the
// clear 0x3A8B08 the next one lands at entry 0 again.
TEST_F(Sprites, TheThirtySeventhAppendOfOneLifetimeIsDropped) {
  std::memset(ram(kList), 0, kEntry * 37);
  wr16(kCount, 0);
  const u8 colour[4] = {0x10, 0x20, 0x30, 0x40};
  std::memcpy(ram(0x600200), colour, 4);
  auto append = [](u32 n, u16 count) {
    return harness::checked_run(kAppend, {.init = from_marked(kSp, kGp,
                                                              [n, count](EeContext& c) {
                                                                wr16(kCount, count);
                                                                source_rows(n);
                                                                c.gpr[a0].lo = kRows;
                                                                c.gpr[a1].lo = 0x600200;
                                                                c.gpr[a2].lo = 100 + n;
                                                                c.gpr[a3].lo = n;
                                                              }),
                                          .writes = {{kList, kEntry * 36}, {kCount, 2}}});
  };
  // The checked run replays each append in three modes from the same count.
  for (u32 n = 0; n < 37; ++n) {
    SCOPED_TRACE(n);
    const u16 count = rd16(kCount);
    const harness::Outcome o = append(n, count);
    EXPECT_EQ(o.cycles, n < 36 ? 62u : 6u);
  }
  EXPECT_EQ(rd16(kCount), 36u);
  for (u32 n = 0; n < 36; ++n) {
    EXPECT_EQ(rd16(entry(n)), 100 + n);
    EXPECT_EQ(rd16(entry(n) + 2), n);
    EXPECT_EQ(rd32(entry(n) + 0x10), 0x80000100u + n);
  }
  EXPECT_EQ(rd16(entry(36)), 0u) << "nothing past the list";
  EXPECT_EQ(rd32(entry(35) + 0x10), 0x80000100u + 35) << "the 37th did not overwrite the last";
  // A new lifetime.
  harness::checked_run(0x3A8B08, {.init = from_marked(kSp, kGp), .writes = {{kCount, 2}}});
  EXPECT_EQ(rd16(kCount), 0u);
  append(40, 0);
  EXPECT_EQ(rd16(kCount), 1u);
  EXPECT_EQ(rd16(entry(0)), 140u);
  EXPECT_EQ(rd16(entry(1)), 101u) << "entry 1 keeps the last lifetime's quad";
}

// ---- 0x3A8C50 ----------------------------------------------------------------------------------

TEST_F(Sprites, TheSetUpClearsTheHeadAndDrawsEighteenPieceFrames) {
  const struct {
    u32 index;
    u32 player;  // index & 1
  } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.index);
    std::vector<u32> draws;
    for (u32 n = 0; n < 18; ++n) draws.push_back(0x7FFFFFF8u - 0x1000 * n + n * 3);  // low bits 0, 3, 6, 1, ...
    const harness::Outcome o = harness::checked_run(
        kSetUp, {.init = from_marked(kSp, kGp,
                                     [&](EeContext& c) {
                                       random_words::answers = draws;
                                       random_words::next = 0;
                                       for (u32 h = 0; h < 6; ++h) wr16(kHeads + 2 * h, 0x7700 + h);
                                       for (u32 b = 0; b < 72 * 5; b += 2) wr16(kFrames + b, 0xC000 + b);
                                       c.gpr[a0].lo = k.index;
                                       c.gpr[s0].hi = 0x1234;
                                     }),
                 .writes = {{kHeads + 2 * k.index, 2}, {frames(k.index), 36}}});
    for (u32 h = 0; h < 6; ++h) EXPECT_EQ(rd16(kHeads + 2 * h), h == k.index ? 0u : 0x7700u + h) << h;
    for (u32 b = 0; b < 72 * 5; b += 2) {
      const u32 at = kFrames + b;
      if (at >= frames(k.index) && at < frames(k.index) + 36) {
        EXPECT_EQ(rd16(at), draws[(at - frames(k.index)) / 2] & 7u) << std::hex << at;
      } else {
        EXPECT_EQ(rd16(at), 0xC000u + b) << std::hex << at;
      }
    }
    const std::vector<u32> want_targets = [] {
      std::vector<u32> t(18, kRandomWord);
      t.push_back(kProduct);
      t.push_back(kTrailMatrix);
      return t;
    }();
    ASSERT_EQ(call_targets(o), want_targets);
    const harness::StubCall& product = o.calls[18];
    EXPECT_EQ(product.a[0], kSp - 0x70);
    EXPECT_EQ(product.a[1], kPlayer0 + kPlayerBytes * k.player + 0x1BF0);
    EXPECT_EQ(product.a[2], kMatrix);
    const harness::StubCall& trail = o.calls[19];
    EXPECT_EQ(trail.a[0], kSp - 0x70);
    EXPECT_EQ(trail.a[1], kGp - 0x6EA8);
    EXPECT_EQ(rd64(kSp - 0x70 + 0x60), 0x1000u) << "ra saved at sp+0x60";
    EXPECT_EQ(o.ctx.gpr[s0].hi, 0x1234u) << "saved as doublewords";
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, 16u + 18u * 10u + 10u + 3u + 7u);
  }
}

// ---- 0x3A8D08 ----------------------------------------------------------------------------------

// One trail run's fixture.
struct Trail {
  u32 index = 1;            // halfword +0x1E of the record
  i32 a[3] = {0, 0, 0};     // point A
  i32 b[3] = {3000, -4000, 0};  // point B: B' - A' = (3000, 4000, 0), length 5000
  u32 width = 2;            // a3
  u16 head = 5;             // the head counter
  Screen head_screen = {0x8000, 0x7000, 500, 4};
  u32 pieces = 4;           // what 0x40EBA0 answers
  std::vector<Screen> screens;  // the previous point, then each piece's current point
  u16 count = 0;            // the list's count before
  u32 pause1 = 0, pause2 = 0;
  u16 hold = 0;
  float size = 64.0f;       // gp-0x7DE8
  float offset = 1.5f;      // gp-0x7DE4
  u32 angle = bits(0.5f), cosine = bits(0.5f), sine = bits(0.25f);
};

// Piece counters: distinct, some at or above 7, so that the modulo shows.
u16 initial_frame(u32 k) { return static_cast<u16>((9 + 5 * k) % 23); }

constexpr u32 kFrame = 0x250, kTrailSp = kSp - kFrame;

harness::Setup trail_setup(const Trail& t) {
  return {.init = from_marked(kSp, kGp,
                              [t](EeContext& c) {
                                g_screens = t.screens;
                                g_next_screen = 0;
                                g_points.clear();
                                g_head = t.head_screen;
                                const u32 record = kPlayer0 + kPlayerBytes * (t.index & 1);
                                wr16(record + 0x1E, t.index);
                                wr16(record + 0x1C, 0x7777);
                                wr16(record + 0x20, 0x7777);
                                for (u32 j = 0; j < 3; ++j) {
                                  wr32(kPointA + 4 * j, static_cast<u32>(t.a[j]));
                                  wr32(kPointB + 4 * j, static_cast<u32>(t.b[j]));
                                }
                                wr32(kPointA + 12, 0xBADBADu);
                                wr32(kPointB + 12, 0xBADBADu);
                                for (u32 h = 0; h < 4; ++h) wr16(kHeads + 2 * h, 0x6600 + h);
                                wr16(kHeads + 2 * t.index, t.head);
                                for (u32 i = 0; i < 4; ++i)
                                  for (u32 k = 0; k < 36; ++k) wr16(frames(i) + 2 * k, 0x5500 + 36 * i + k);
                                for (u32 k = 0; k < 36; ++k) wr16(frames(t.index) + 2 * k, initial_frame(k));
                                std::memset(ram(kList), 0xAB, kEntry * 36);  // the piece frames follow it
                                wr16(kCount, t.count);
                                wr32(kPause1, t.pause1);
                                wr32(kPause2, t.pause2);
                                wr16(kHold, t.hold);
                                wrf(kSize, t.size);
                                wrf(kOffset, t.offset);
                                wr32(kColour, 0x11223344u);
                                harness::script(kPieces, {.v0 = sx(t.pieces)});
                                harness::script(kAngle, {.f0 = t.angle});
                                harness::script(kCos, {.f0 = t.cosine});
                                harness::script(kSin, {.f0 = t.sine});
                                for (u32 f = 20; f < 28; ++f) c.fpr[f] = 0xC0DE0000u + f;
                                c.gpr[a0].lo = record;
                                c.gpr[a1].lo = kPointA;
                                c.gpr[a2].lo = kPointB;
                                c.gpr[a3].lo = t.width;
                              }),
          .writes = {{kList, kEntry * 36}, {kCount, 2}, {kHeads + 2 * t.index, 2}, {frames(t.index), 72}}};
}

// The stack words of the trail's frame, at the sp it runs on.
u32 at_sp(u32 off) { return kTrailSp + off; }

void expect_restored(const harness::Outcome& o) {
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6,
                                              t7, t8, t9}));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 f = 20; f < 28; ++f) EXPECT_EQ(o.ctx.fpr[f], 0xC0DE0000u + f) << "f" << f;
}

// Screen points in the window (x 0x6C00-0x9400, y 0x7200-0x8E00).
Screen in(i32 x, i32 y, i32 z = 2000, i32 w = 200) { return {x, y, z, w}; }

// The four rows a piece from p to q with half width w and the cosine and sine answers gives.
struct Quad {
  i32 v[4][3];
};
Quad piece(const Screen& p, const Screen& q, u32 w, u32 cosine, u32 sine) {
  const i32 u = static_cast<i32>(host_float::value(host_float::product(cosine, w)));
  const i32 v = static_cast<i32>(host_float::value(host_float::product(sine, w)));
  return {{{p[0] - u, p[1] - v, p[2]}, {q[0] - u, q[1] - v, q[2]}, {p[0] + u, p[1] + v, p[2]}, {q[0] + u, q[1] + v, q[2]}}};
}

// The half width: a3 x 7200 over the previous w, rounded as IEEE division rounds.
u32 half_width(u32 width, i32 w) {
  const float r = static_cast<float>(static_cast<i32>(width * 7200)) / static_cast<float>(w);
  return r < 0 ? 0u : bits(r);
}

void expect_rows(u32 e, const Quad& q) {
  for (u32 r = 0; r < 4; ++r)
    for (u32 j = 0; j < 3; ++j)
      EXPECT_EQ(static_cast<i32>(rd32(e + 0x10 + 16 * r + 4 * j)), q.v[r][j]) << "row " << r << " word " << j;
  for (u32 r = 0; r < 4; ++r) EXPECT_EQ(rd32(e + 0x1C + 16 * r), 0xABABABABu) << "word +12 of row " << r;
}

// Head drawn, four pieces all drawn: every call with its arguments, every
// stored word, the counters, the step and the charges.
TEST_F(Sprites, TheTrailDrawsItsHeadAndEveryPiece) {
  Trail t;
  t.screens = {in(0x8000 + 1500, 0x8000 + 2000, 2100, 200), in(0x8000 + 750, 0x8000 + 1000, 2200, 175),
               in(0x8000, 0x8000, 2300, 150), in(0x8000 - 750, 0x8000 - 1000, 2400, 125),
               in(0x8000 - 1500, 0x8000 - 2000, 2500, 100)};
  const harness::Setup s = trail_setup(t);
  const harness::Outcome o = harness::checked_run(kTrail, s);

  std::vector<u32> want = {kView, kProduct, kProject, kPieces, kProject};
  for (u32 k = 0; k < 4; ++k) want.insert(want.end(), {kProject, kAngle, kCos, kCos, kSin, kSin});
  ASSERT_EQ(call_targets(o), want);
  EXPECT_EQ(o.calls[0].a[0], kTrailSp);
  EXPECT_EQ(o.calls[0].a[1], kPointA) << "a1 is the trail's own";
  EXPECT_EQ(o.calls[1].a[0], at_sp(0xF0));
  EXPECT_EQ(o.calls[1].a[1], kPlayer0 + kPlayerBytes + 0x1BF0);
  EXPECT_EQ(o.calls[1].a[2], kMatrix);
  EXPECT_EQ(o.calls[2].a[0], at_sp(0x100));
  EXPECT_EQ(o.calls[2].a[1], kTrailSp);
  EXPECT_EQ(o.calls[2].a[2], at_sp(0xF0));
  EXPECT_EQ(o.calls[2].a[3], 1u);
  EXPECT_EQ(o.calls[3].f12, bits(10.0f)) << "5000 / 500";
  EXPECT_EQ(o.calls[4].a[0], at_sp(0x80));
  EXPECT_EQ(o.calls[4].a[2], at_sp(0x60));
  EXPECT_EQ(o.calls[4].a[3], 1u);

  // The world points: B' = (3000, 4000, 0, 1), then back by d / 4 each piece.
  ASSERT_EQ(g_points.size(), 5u);
  for (u32 k = 0; k < 5; ++k) {
    EXPECT_EQ(g_points[k][0], bits(3000.0f - 750.0f * k)) << k;
    EXPECT_EQ(g_points[k][1], bits(4000.0f - 1000.0f * k)) << k;
    EXPECT_EQ(g_points[k][2], 0x80000000u) << "-0.0: z flipped, " << k;
    EXPECT_EQ(g_points[k][3], bits(1.0f)) << k;
  }
  EXPECT_EQ(rd32(at_sp(0x40)), 0u);
  EXPECT_EQ(rd32(at_sp(0x44)), 0x80000000u) << "-0.0: y flipped";
  EXPECT_EQ(rd32(at_sp(0x54)), bits(4000.0f));
  EXPECT_EQ(rd32(at_sp(0x4C)), bits(1.0f));

  // The head: s = 64 / 4 = 16, z + 300, kind 23 for trail 1, frame = the counter.
  EXPECT_EQ(rd16(kCount), 5u);
  EXPECT_EQ(rd16(entry(0)), 23u);
  EXPECT_EQ(rd16(entry(0) + 2), 5u);
  const i32 hx = 0x8000, hy = 0x7000;
  expect_rows(entry(0), {{{hx - 16, hy - 16, 800}, {hx + 16, hy - 16, 800}, {hx - 16, hy + 16, 800},
                          {hx + 16, hy + 16, 800}}});
  EXPECT_EQ(rd32(entry(0) + 0x50), 0x11223344u);
  EXPECT_EQ(rd16(kHeads + 2), 6u);
  EXPECT_EQ(rd16(kHeads), 0x6600u);
  EXPECT_EQ(rd16(kHeads + 4), 0x6602u);

  for (u32 k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const Screen& p = t.screens[k];
    const Screen& q = t.screens[k + 1];
    const harness::StubCall& angle = o.calls[5 + 6 * k + 1];
    EXPECT_EQ(angle.f12, bits(-static_cast<float>(q[1] - p[1])));
    EXPECT_EQ(angle.f13, bits(static_cast<float>(q[0] - p[0])));
    for (u32 j = 2; j < 6; ++j) EXPECT_EQ(o.calls[5 + 6 * k + j].f12, bits(1.0f)) << "phi = 1.5 - 0.5";
    EXPECT_EQ(o.calls[5 + 6 * k].a[0], at_sp(0x90));
    EXPECT_EQ(o.calls[5 + 6 * k].a[2], at_sp(0x70));
    const u32 e = entry(1 + k);
    EXPECT_EQ(rd16(e), k == 0 ? 25u : 24u);
    EXPECT_EQ(rd16(e + 2), initial_frame(k) % 7u);
    expect_rows(e, piece(p, q, half_width(t.width, p[3]), t.cosine, t.sine));
    EXPECT_EQ(rd32(e + 0x50), 0x80808080u);
    EXPECT_EQ(rd16(frames(1) + 2 * k), initial_frame(k) % 7u + 1u);
  }
  for (u32 k = 4; k < 36; ++k) EXPECT_EQ(rd16(frames(1) + 2 * k), initial_frame(k)) << k;
  EXPECT_EQ(rd16(frames(0)), 0x5500u);
  EXPECT_EQ(rd16(frames(2)), 0x5500u + 72u);
  EXPECT_EQ(rd16(entry(5)), 0xABABu);
  expect_restored(o);
  EXPECT_EQ(rd64(at_sp(0x238)), 0x1000u) << "ra at sp+0x238";
  EXPECT_EQ(o.cycles, 295u + 4u * 211u);
}

// The half width rounds as the division does and a negative one becomes 0.0;
// the cosine and sine products truncate.
TEST_F(Sprites, TheHalfWidthDividesRoundedAndClampsAtZero) {
  const struct {
    const char* what;
    u32 width;
    i32 w;
    u32 cosine, sine;
  } cases[] = {
      {"216000000 / 13 rounds up to a whole number", 30000, 13, bits(1.0f), bits(0.0f)},
      {"14400 / 175", 2, 175, bits(0.70710677f), bits(-0.70710677f)},
      {"a negative previous w", 3, -160, bits(1.0f), bits(0.0f)},
      {"a negative width factor", 0xFFFFFFFFu, 100, bits(0.5f), bits(0.5f)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Trail t;
    t.head = 15;
    t.pieces = 1;
    t.width = k.width;
    t.cosine = k.cosine;
    t.sine = k.sine;
    t.screens = {in(0x8000, 0x8000, 2000, k.w), in(0x8100, 0x7F00, 2000, 50)};
    const harness::Outcome o = harness::checked_run(kTrail, trail_setup(t));
    ASSERT_EQ(rd16(kCount), 1u);
    const u32 w = half_width(k.width, k.w);
    if (k.width == 30000) {
      EXPECT_EQ(static_cast<i32>(rd32(entry(0) + 0x30)), 0x8000 + 16615385) << "16615384.6 rounded, then whole";
    }
    expect_rows(entry(0), piece(t.screens[0], t.screens[1], w, k.cosine, k.sine));
    EXPECT_EQ(rd16(entry(0)), 25u);
    expect_restored(o);
  }
}

// The head counter: drawn below 15 (signed), not drawn and not counted from 15 on.
TEST_F(Sprites, TheHeadIsDrawnOnlyBelowFifteen) {
  const struct {
    u16 head;
    bool drawn;
  } cases[] = {{0, true}, {14, true}, {15, false}, {16, false}, {0x7FFF, false}, {0xFFFF, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.head);
    Trail t;
    t.head = k.head;
    t.pieces = 0;
    const harness::Outcome o = harness::checked_run(kTrail, trail_setup(t));
    const std::vector<u32> want =
        k.drawn ? std::vector<u32>{kView, kProduct, kProject, kPieces, kProject}
                : std::vector<u32>{kView, kPieces, kProject};
    EXPECT_EQ(call_targets(o), want);
    EXPECT_EQ(rd16(kCount), k.drawn ? 1u : 0u);
    EXPECT_EQ(rd16(kHeads + 2), k.drawn ? static_cast<u16>(k.head + 1) : k.head);
    if (k.drawn) {
      EXPECT_EQ(rd16(entry(0) + 2), k.head);
    }
    EXPECT_EQ(rd16(entry(0)), k.drawn ? 23u : 0xABABu);
    expect_restored(o);
    // n = 0: no guard; the step divides by 0.0 (the largest magnitude, bits 16
    // and 17 of FCR31), and P - step saturates.
    for (u32 j = 0; j < 3; ++j) EXPECT_EQ(rd32(at_sp(0x70 + 4 * j)), 0xFFFFFFFFu) << j;
    EXPECT_EQ(o.ctx.fcr31 & 0x30000u, 0x30000u);
    EXPECT_EQ(o.cycles, (k.drawn ? 295u : 295u - 142u) - 5u);
  }
}

// The head's own tests: z above 65000 (unsigned) or w = 0, then x and y
// against s and 0xFFF0 - s (signed). A skipped head is not counted.
TEST_F(Sprites, TheHeadIsSkippedOffTheScreenAndBehindTheZLimit) {
  // s = 64 / 4 = 16.
  const struct {
    const char* what;
    Screen head;
    bool drawn;
    u64 cycles;  // with no pieces: 148 and the head's blocks up to its exit
  } cases[] = {
      {"z at 65000", {0x8000, 0x8000, 65000, 4}, true, 290},
      {"z at 65001", {0x8000, 0x8000, 65001, 4}, false, 148 + 17},
      {"z with bit 31 set", {0x8000, 0x8000, -1, 4}, false, 148 + 17},
      {"w = 0", {0x8000, 0x8000, 100, 0}, false, 148 + 19},
      {"x at s", {16, 0x8000, 100, 4}, true, 290},
      {"x below s", {15, 0x8000, 100, 4}, false, 148 + 28},
      {"x negative", {-0x8000, 0x8000, 100, 4}, false, 148 + 28},
      {"y at s", {0x8000, 16, 100, 4}, true, 290},
      {"y below s", {0x8000, 15, 100, 4}, false, 148 + 31},
      {"x at 0xFFF0 - s", {0xFFE0, 0x8000, 100, 4}, true, 290},
      {"x above 0xFFF0 - s", {0xFFE1, 0x8000, 100, 4}, false, 148 + 36},
      {"y at 0xFFF0 - s", {0x8000, 0xFFE0, 100, 4}, true, 290},
      {"y above 0xFFF0 - s", {0x8000, 0xFFE1, 100, 4}, false, 148 + 39},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Trail t;
    t.head = 3;
    t.pieces = 0;
    t.head_screen = k.head;
    const harness::Outcome o = harness::checked_run(kTrail, trail_setup(t));
    EXPECT_EQ(rd16(kCount), k.drawn ? 1u : 0u);
    EXPECT_EQ(rd16(kHeads + 2), k.drawn ? 4u : 3u);
    if (k.drawn) {
      EXPECT_EQ(static_cast<i32>(rd32(entry(0) + 0x10)), k.head[0] - 16);
      EXPECT_EQ(static_cast<i32>(rd32(entry(0) + 0x44)), k.head[1] + 16);
      EXPECT_EQ(static_cast<i32>(rd32(entry(0) + 0x18)), k.head[2] + 300);
    }
    expect_restored(o);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// A size whose quotient is not whole truncates; a negative one gives a negative s.
TEST_F(Sprites, TheHeadSizeTruncatesTheRoundedQuotient) {
  Trail t;
  t.pieces = 0;
  t.size = 100.0f;
  t.head_screen = {0x4000, 0x5000, 10, 3};  // 33.33 gives 33
  harness::checked_run(kTrail, trail_setup(t));
  EXPECT_EQ(rd32(entry(0) + 0x10), 0x4000u - 33);
  EXPECT_EQ(rd32(entry(0) + 0x14), 0x5000u - 33);
  EXPECT_EQ(rd32(entry(0) + 0x20), 0x4000u + 33);
  EXPECT_EQ(rd32(entry(0) + 0x34), 0x5000u + 33);
}

// Paused by either word or held by bit 0 of gp-0x63CC: everything is drawn,
// no counter moves.
TEST_F(Sprites, PausedOrHeldTheFramesStay) {
  const struct {
    const char* what;
    u32 pause1, pause2;
    u16 hold;
    bool counts;
    u64 saved;  // charges each of the three counts leaves out
  } cases[] = {{"running", 0, 0, 0xFFFE, true, 0},
               {"first pause word", 0x80000000u, 0, 0, false, 13},
               {"second pause word", 0, 1, 0, false, 11},
               {"held", 0, 0, 0x8001, false, 4}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Trail t;
    t.pieces = 2;
    t.pause1 = k.pause1;
    t.pause2 = k.pause2;
    t.hold = k.hold;
    t.screens = {in(0x8000, 0x8000), in(0x8100, 0x8100), in(0x8200, 0x8200)};
    const harness::Outcome o = harness::checked_run(kTrail, trail_setup(t));
    EXPECT_EQ(rd16(kCount), 3u);
    EXPECT_EQ(rd16(kHeads + 2), k.counts ? 6u : 5u);
    for (u32 k2 = 0; k2 < 2; ++k2) {
      EXPECT_EQ(rd16(entry(1 + k2) + 2), initial_frame(k2) % 7u);
      EXPECT_EQ(rd16(frames(1) + 2 * k2), initial_frame(k2) % 7u + (k.counts ? 1u : 0u)) << k2;
    }
    EXPECT_EQ(rd16(kHold), k.hold);
    expect_restored(o);
    EXPECT_EQ(o.cycles, 295u + 2u * 211u - 3u * k.saved);
  }
}

// Which pieces are drawn: a piece with either z above 65000 is not; else one
// whose previous or current point is in the window (bounds included) is; a
// previous w of 0 is not. Every piece advances k, so the next one is kind + 1
// with the next frame counter.
TEST_F(Sprites, PiecesOffTheWindowOrBehindTheZLimitAreNotDrawn) {
  const struct {
    const char* what;
    Screen prev, cur;
    bool drawn;
    u64 pieces;  // the two pieces' charges: each exit of the tests charges its own blocks
  } cases[] = {
      {"both inside", in(0x8000, 0x8000), in(0x8001, 0x8001), true, 211 + 211},
      {"previous on the low corner", in(0x6C00, 0x7200), in(0, 0), true, 211 + 214},
      {"previous on the high corner", in(0x9400, 0x8E00), in(0, 0), true, 211 + 214},
      {"only the current inside", in(0x6BFF, 0x8000), in(0x9400, 0x8E00), true, 214 + 211},
      {"previous above in y, current in", in(0x8000, 0x8E01), in(0x6C00, 0x7200), true, 222 + 211},
      {"both off: x low and high", in(0x6BFF, 0x8000), in(0x9401, 0x8000), false, 42 + 217},
      {"both off: y low and high", in(0x8000, 0x71FF), in(0x8000, 0x8E01), false, 52 + 222},
      {"both off: negative", in(-0x8000, -0x8000), in(-1, 0x8000), false, 39 + 214},
      {"previous z at 65000", in(0x8000, 0x8000, 65000), in(0x8000, 0x8000, 65000), true, 211 + 211},
      {"previous z at 65001", in(0x8000, 0x8000, 65001), in(0x8000, 0x8000), false, 31 + 211},
      {"current z at 65001", in(0x8000, 0x8000), in(0x8000, 0x8000, 65001), false, 33 + 31},
      {"current z negative (unsigned)", in(0x8000, 0x8000), in(0x8000, 0x8000, -5), false, 33 + 31},
      {"previous w 0", in(0x8000, 0x8000, 2000, 0), in(0x8000, 0x8000), false, 46 + 211},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Trail t;
    t.head = 15;
    t.pieces = 2;
    // The second piece runs from cur to a point inside: drawn unless cur is behind the z limit.
    t.screens = {k.prev, k.cur, in(0x8000, 0x8000)};
    const bool second = static_cast<u32>(k.cur[2]) <= 65000;
    const harness::Outcome o = harness::checked_run(kTrail, trail_setup(t));
    EXPECT_EQ(rd16(kCount), (k.drawn ? 1u : 0u) + (second ? 1u : 0u));
    std::vector<u32> want = {kView, kPieces, kProject};
    for (bool d : {k.drawn, second}) {
      if (d) {
        want.insert(want.end(), {kProject, kAngle, kCos, kCos, kSin, kSin});
      } else {
        want.push_back(kProject);
      }
    }
    EXPECT_EQ(call_targets(o), want);
    if (k.drawn) {
      EXPECT_EQ(rd16(entry(0)), 25u);
      EXPECT_EQ(rd16(entry(0) + 2), initial_frame(0) % 7u);
      expect_rows(entry(0), piece(k.prev, k.cur, half_width(t.width, k.prev[3]), t.cosine, t.sine));
    }
    if (second) {
      const u32 e = entry(k.drawn ? 1 : 0);
      EXPECT_EQ(rd16(e), 24u) << "kind + 1: the skipped piece still counts";
      EXPECT_EQ(rd16(e + 2), initial_frame(1) % 7u);
    }
    EXPECT_EQ(o.cycles, 295u - 142u + k.pieces);
    EXPECT_EQ(rd16(frames(1)), k.drawn ? initial_frame(0) % 7u + 1u : initial_frame(0)) << "a skipped piece's frame";
    EXPECT_EQ(rd16(frames(1) + 2), second ? initial_frame(1) % 7u + 1u : initial_frame(1));
    expect_restored(o);
  }
}

// The piece count: whatever 0x40EBA0 answers for length / 500, at most 36
// drawn, the step still dividing by the uncut count.
TEST_F(Sprites, ASegmentCutsIntoAtMostThirtySixPieces) {
  const struct {
    const char* what;
    i32 b[3];
    u32 f12;
    u32 pieces;
    u32 drawn;
  } cases[] = {
      {"250 units: below 1, none", {150, -200, 0}, bits(0.5f), 0, 0},
      {"250 units: one piece", {150, -200, 0}, bits(0.5f), 1, 1},
      {"36 pieces", {3600, 0, 0}, bits(7.2f), 36, 36},
      {"40 pieces cut to 36", {3600, 0, 0}, bits(7.2f), 40, 36},
      {"37 pieces, the first cut to 36", {3700, 0, 0}, bits(7.4f), 37, 36},  // a step of 100: exact
      {"0x80000000 pieces cut to 36 (an unsigned count)", {3600, 0, 0}, bits(7.2f), 0x80000000u, 36},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Trail t;
    t.head = 15;
    std::copy(std::begin(k.b), std::end(k.b), t.b);
    t.pieces = k.pieces;
    t.screens.assign(38, in(0x8000, 0x8000, 1000, 50));
    const harness::Outcome o = harness::checked_run(kTrail, trail_setup(t));
    ASSERT_GE(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[1].target, kPieces);
    EXPECT_EQ(o.calls[1].f12, k.f12);
    EXPECT_EQ(rd16(kCount), k.drawn);
    ASSERT_EQ(g_points.size(), 1u + k.drawn);
    if (k.pieces != 0) {
      const float sx = static_cast<float>(k.b[0]) / static_cast<float>(k.pieces);
      const float sy = static_cast<float>(-k.b[1]) / static_cast<float>(k.pieces);
      for (u32 j = 0; j <= k.drawn; ++j) {
        // Values whose every step back is exact (a y of -0.0 stays -0.0).
        EXPECT_EQ(g_points[j][0], bits(static_cast<float>(k.b[0]) - sx * j)) << j;
        EXPECT_EQ(g_points[j][1], k.b[1] == 0 ? 0x80000000u : bits(static_cast<float>(-k.b[1]) - sy * j)) << j;
      }
    }
    for (u32 j = 0; j < k.drawn; ++j) EXPECT_EQ(rd16(entry(j)), j == 0 ? 25u : 24u) << j;
    for (u32 j = 0; j < 36; ++j)
      EXPECT_EQ(rd16(frames(1) + 2 * j), j < k.drawn ? initial_frame(j) % 7u + 1u : initial_frame(j)) << j;
    expect_restored(o);
    // A top-bit count also takes the unsigned conversion's three instructions.
    const u64 base = 295u - 142u - (k.pieces == 0 ? 5u : 0u) + (k.pieces > 36 ? 1u : 0u) +
                     (k.pieces >= 0x80000000u ? 3u : 0u);
    EXPECT_EQ(o.cycles, base + 211u * k.drawn) << "head skipped, " << k.drawn << " pieces";
  }
}

// An inexact step: d / 36 rounded, then each step back a truncating
// subtraction (the FPU helpers' rules), which drifts from the host's rounded
// arithmetic within a few pieces.
TEST_F(Sprites, TheWorldPointStepsBackWithTheConsolesSubtraction) {
  Trail t;
  t.head = 15;
  t.pieces = 36;
  t.screens.assign(38, in(0x8000, 0x8000, 1000, 50));
  harness::checked_run(kTrail, trail_setup(t));
  ASSERT_EQ(g_points.size(), 37u);
  const u32 step_x = bits(3000.0f / 36.0f), step_y = bits(4000.0f / 36.0f);
  u32 x = bits(3000.0f), y = bits(4000.0f);
  float host_x = 3000.0f;
  bool drifted = false;
  for (u32 j = 0; j < 37; ++j) {
    EXPECT_EQ(g_points[j][0], x) << j;
    EXPECT_EQ(g_points[j][1], y) << j;
    drifted = drifted || bits(host_x) != x;
    x = fpu_sub(x, step_x);
    y = fpu_sub(y, step_y);
    host_x -= host_float::value(step_x);
  }
  EXPECT_TRUE(drifted) << "the fixture tells truncation from rounding";
}

// With the list already holding 33 entries the head and two pieces fill it
// and the rest are dropped: the counters still move for every drawn piece.
TEST_F(Sprites, AFullListDropsTheRestOfTheTrail) {
  Trail t;
  t.count = 33;
  t.pieces = 5;
  t.screens.assign(6, in(0x8000, 0x8000, 1000, 50));
  const harness::Outcome o = harness::checked_run(kTrail, trail_setup(t));
  EXPECT_EQ(rd16(kCount), 36u);
  EXPECT_EQ(rd16(entry(33)), 23u);
  EXPECT_EQ(rd16(entry(34)), 25u);
  EXPECT_EQ(rd16(entry(35)), 24u);
  static_assert(kList + kEntry * 36 == kFrames, "the piece frames lie right after the list");
  for (u32 j = 0; j < 36; ++j) EXPECT_EQ(rd16(frames(0) + 2 * j), 0x5500u + j) << "trail 0's frames, " << j;
  for (u32 j = 0; j < 5; ++j) EXPECT_EQ(rd16(frames(1) + 2 * j), initial_frame(j) % 7u + 1u) << j;
  EXPECT_EQ(rd16(kHeads + 2), 6u);
  expect_restored(o);
  EXPECT_EQ(o.cycles, 295u + 5u * 211u - 3u * (62u - 6u));
}

// Trail 0 draws kinds 20, 22 and 21 and takes the matrix of player 0; an odd
// trail index above 1 uses the record it is given, the frames of its own index.
TEST_F(Sprites, TheTrailIndexPicksTheKindAndTheCounters) {
  for (u32 index : {0u, 2u, 3u}) {
    SCOPED_TRACE(index);
    Trail t;
    t.index = index;
    t.pieces = 2;
    t.screens.assign(3, in(0x8000, 0x8000));
    harness::Setup s = trail_setup(t);
    s.writes = {{kList, kEntry * 36}, {kCount, 2}, {kHeads + 2 * index, 2}, {frames(index), 72}};
    const harness::Outcome o = harness::checked_run(kTrail, s);
    const u32 kind = index == 0 ? 20 : 23;
    EXPECT_EQ(rd16(entry(0)), kind);
    EXPECT_EQ(rd16(entry(1)), kind + 2);
    EXPECT_EQ(rd16(entry(2)), kind + 1);
    EXPECT_EQ(o.calls[1].a[1], kPlayer0 + kPlayerBytes * (index & 1) + 0x1BF0);
    EXPECT_EQ(rd16(kHeads + 2 * index), 6u);
    EXPECT_EQ(rd16(frames(index)), initial_frame(0) % 7u + 1u);
    EXPECT_EQ(rd32(at_sp(0x168)), index);
    EXPECT_EQ(rd32(at_sp(0x164)), kind);
    EXPECT_EQ(rd32(at_sp(0x160)), t.width);
    expect_restored(o);
  }
}

// A piece count with bit 31 set converts unsigned (0xFFFFFF00: -256.0 and
// 2^32 added, a step of 2^31 / 4294967040) and is cut to 36; n x 500 has a
// non-zero low word, so no BREAK. n = 2^30 gives
// a product whose low word is 0: the divide guard reports its BREAK and the
// trail goes on.
TEST_F(Sprites, HugePieceCountsConvertUnsignedAndTheGuardReports) {
  const struct {
    u32 pieces;
    float x1;  // the first piece's world x: 0 - step
    bool breaks;
  } cases[] = {{0xFFFFFF00u, -(2147483648.0f / 4294967040.0f), false}, {0x40000000u, -2.0f, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.pieces);
    Trail t;
    t.head = 15;
    t.pieces = k.pieces;
    t.a[0] = INT32_MIN;  // d = (2^31, 0, 0)
    t.b[0] = t.b[1] = t.b[2] = 0;
    t.screens.assign(38, in(0x8000, 0x8000, 1000, 50));
    testsupport::StderrCapture err;
    const harness::Outcome o = harness::checked_run(kTrail, trail_setup(t));
    const std::vector<std::string> lines = err.lines();
    EXPECT_EQ(rd16(kCount), 36u);
    ASSERT_EQ(g_points.size(), 37u);
    EXPECT_EQ(g_points[0][0], 0u) << "B'x = +0.0";
    EXPECT_EQ(g_points[1][0], bits(k.x1));
    EXPECT_EQ(g_points[2][0], bits(2 * k.x1));
    const bool broke = std::find(lines.begin(), lines.end(), "[ee] break at 0x003A9010 (ra 0x003A8FF4)") != lines.end();
    EXPECT_EQ(broke, k.breaks);
    EXPECT_EQ(o.cycles, 295u - 142u + 1u + 36u * 211u + (k.pieces >> 31) * 3u);
  }
}

// ---- the unit's entries -------------------------------------------------------------------------

TEST_F(Sprites, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3A8BC0, 0x3A9488}});
  EXPECT_EQ(entries.size() - 1, 2u + 5u + 19u);
  Trail t;
  t.screens.assign(4, in(0x8000, 0x8000));
  harness::Setup s = trail_setup(t);
  const auto base = s.init;
  s.init = [base](EeContext& c) {
    base(c);
    // Each routine's own first argument.
    const u32 at = harness::sweep_address();
    if (at >= kAppend && at < kSetUp) {
      c.gpr[a0].lo = kRows;
      c.gpr[a1].lo = 0x600200;
    } else if (at >= kSetUp && at < kTrail) {
      c.gpr[a0].lo = 1;
    }
    source_rows(0);
    // A frame as the routines leave it: ra and the saved registers.
    std::memset(ram(kSp), 0, kFrame);
    wr64(kSp + 0x60, 0x1000);
    wr64(kSp + 0x238, 0x1000);
    wr32(kSp + 0x160, 2);
    wr32(kSp + 0x164, 23);
    wr32(kSp + 0x168, 1);
    c.gpr[s5].lo = 3;
    c.gpr[s7].lo = 72;
    c.gpr[s6].lo = 0;
    c.gpr[s1].lo = 0x8D0000 + 72;
    c.gpr[s4].lo = kGp + 2;
    c.gpr[s0].lo = 0;
    c.gpr[t0].lo = entry(0);
    c.gpr[t1].lo = entry(0) + 0x10;
    c.gpr[t3].lo = kRows;
    c.gpr[t2].lo = 2;
  };
  s.writes = s.writes + harness::Spans{{kHeads, 8}, {kFrames, 72 * 4}, {kList, kEntry * 37}};
  s.frame = kFrame;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(entries, s)));
}

TEST_F(Sprites, TheUnitsOtherEntriesStillMiss) {
  const std::vector<u32> written = u3a8000::written();
  EXPECT_EQ(expect_misses_outside<L>(written), L::count - (written.size() - 1));
}

}  // namespace
