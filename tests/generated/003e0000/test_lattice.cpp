// The hexagon lattice backdrop of unit 0x3E0000 against a model of the
// cell's six-line table: the test answers the random words in turn (unit
// 0x40C000), stands in for the packet buffer (unit 0x398000, every line
// packet read back word for word) and may change counter B after each line
// to show that B is read afresh before each mask test; the scissor of unit
// 0x3D8000 is a recording stub. Checked: the scissor bounds with their
// logical shifts, the seed n / 384, the jitter with the sign of n, every
// line in order, the final full-screen scissor and the charges on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "generated/units/00398000/e_00398000.h"
#include "tests/generated/common/packet_buffer.h"
#include "tests/generated/common/random_words.h"
#include "tests/generated/common/services_test.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/003e0000/lattice_model.h"

namespace lattice_test {
// B's values in turn: the k-th entry after k lines (the last one kept).
inline std::vector<u16> b_after_lines;
inline std::size_t lines_closed = 0;
}  // namespace lattice_test

RANDOM_WORDS_STAND_IN()

void unit_00398000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x398000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  packet_buffer::enter(c, target, d);
  if (target == packet_buffer::kClose && !lattice_test::b_after_lines.empty()) {
    const auto& b = lattice_test::b_after_lines;
    ++lattice_test::lines_closed;
    const std::size_t k = lattice_test::lines_closed < b.size() ? lattice_test::lines_closed : b.size() - 1;
    std::memcpy(ps2::ee_ram + 0x1FC4A76, &b[k], 2);
  }
}
HARNESS_UNIT_STEP(00398000)

namespace {

using namespace services_test;

constexpr u32 kLattice = 0x3E2A08, kNext = 0x3E2E50;
constexpr u32 kScissor = 0x3DBAA8, kSeed = 0x40FBC0, kRandom = 0x40FBD0;
constexpr u32 kRecord = 0x1FC4A40, kA = 0x1FC4A42, kB = 0x1FC4A76;
constexpr u32 kBuf = 0x240000, kBufBytes = 0x9000;

using lattice_model::Case;
using lattice_model::Expected;
using lattice_model::Line;
using lattice_model::model;

// Words of distinct bit patterns, odd and even, with high bits set.
std::vector<u32> words(u32 seed, u32 count) {
  std::vector<u32> w;
  for (u32 i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    w.push_back((seed >> 1) ^ (i * 0x9E3779B9u & 0x7FFFFFFF));
  }
  return w;
}

harness::Setup setup(const Case& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                random_words::answers = k.random;
                                random_words::next = 0;
                                lattice_test::b_after_lines = k.b.size() > 1 ? k.b : std::vector<u16>{};
                                lattice_test::lines_closed = 0;
                                packet_buffer::start(kBuf);
                                std::memset(ram(kBuf), 0xEE, kBufBytes);
                                wr16(kRecord, 0x8001);  // state and display mode, distinct neighbours
                                wr16(kA, k.a);
                                wr16(kRecord + 4, 0x8002);
                                wr16(kB - 2, 0x7FFE);
                                wr16(kB, k.b[0]);
                                wr16(kB + 2, 0x8003);
                                c.gpr[a0].lo = sx(static_cast<u32>(k.x));
                                c.gpr[a1].lo = sx(static_cast<u32>(k.y));
                                c.gpr[a2].lo = sx(static_cast<u32>(k.w));
                                c.gpr[a3].lo = sx(static_cast<u32>(k.h));
                              }),
          .memory = {{ram(kBuf), kBufBytes}, {ram(kRecord), 0x40}},
          .writes = {{kBuf, kBufBytes}}};
}

class Lattice : public Fixture<0x3E0000, 0x398000, 0x40C000, 0x3D8000> {};

u64 xy(i32 x, i32 y) { return sx(static_cast<u32>(x)) | static_cast<u64>(static_cast<u32>(y)) << 32; }

void expect_lines(const std::vector<Line>& want) {
  for (u32 i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "line " << i);
    const u32 at = kBuf + 0x60 * i;
    const std::vector<u64> packet = lattice_model::line_packet(want[i]);
    for (u32 w = 0; w < 8; ++w) ASSERT_EQ(rd64(at + 8 * w), packet[w]) << "word " << w;
    for (u32 w = 8; w < packet.size(); ++w) EXPECT_EQ(rd64(at + 8 * w), packet[w]) << "word " << w;
  }
  const u32 end = kBuf + 0x60 * static_cast<u32>(want.size());
  for (u32 i = 0; i < 0x60 && end + i < kBuf + kBufBytes; ++i) ASSERT_EQ(ram(end)[i], 0xEE) << "after the last line";
}

u64 scissor_bound(u32 v) { return sx(v); }

void check(const Case& k) {
  SCOPED_TRACE(k.what);
  const Expected want = model(k);
  const harness::Outcome o = harness::checked_run(kLattice, setup(k));
  expect_lines(want.lines);
  EXPECT_EQ(unit_test::stub_calls_to(o, packet_buffer::kClose).size(), want.lines.size());
  EXPECT_EQ(unit_test::stub_calls_to(o, kRandom).size(), want.randoms);
  // The scissor: the inset window with logical shifts, then the full screen.
  const auto sc = unit_test::stub_calls_to(o, kScissor);
  ASSERT_EQ(sc.size(), 2u);
  const u32 x = static_cast<u32>(k.x), y = static_cast<u32>(k.y);
  EXPECT_EQ(sc[0].a[0], scissor_bound(x + 2));
  EXPECT_EQ(sc[0].a[1], scissor_bound(x + static_cast<u32>(k.w) - 2));
  EXPECT_EQ(sc[0].a[2], scissor_bound((y >> 1) + 10));
  EXPECT_EQ(sc[0].a[3], scissor_bound(((y + static_cast<u32>(k.h)) >> 1) - 2));
  EXPECT_EQ(sc[1].a[0], 0u);
  EXPECT_EQ(sc[1].a[1], 0x27Fu);
  EXPECT_EQ(sc[1].a[2], 0u);
  EXPECT_EQ(sc[1].a[3], 0x1BFu);
  EXPECT_EQ(o.calls.front().target, kScissor);
  EXPECT_EQ(o.calls.back().target, kScissor);
  // The seed: n / 384 toward zero, before any random word.
  const auto seed = unit_test::stub_calls_to(o, kSeed);
  ASSERT_EQ(seed.size(), 1u);
  EXPECT_EQ(seed[0].a[0], sx(static_cast<u32>(static_cast<i16>(k.b[0]) / 384)));
  EXPECT_EQ(o.calls[1].target, kSeed);
  // The last row's offset went through LO (MTLO, then MADD of 48 x 4); the
  // column head's MULT left HI clear for a top at or above 0.
  EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(want.top + 192)));
  if (want.top >= 0) {
    EXPECT_EQ(o.ctx.hi.lo, 0u);
  }
  // Saved registers back, the overlay record only read.
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r = s0; r <= s7; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << "s" << r - s0;
  EXPECT_EQ(o.ctx.gpr[fp].lo, harness::register_mark(fp));
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  for (const harness::Span& s : o.stores) EXPECT_FALSE(s.addr >= kRecord && s.addr < kRecord + 0x40) << s.addr;
  // The frame left below sp: the Z words of V0-V4 and never their fourth
  // words, the row top after the jitter, 24 for the last (odd) column and
  // the column count.
  const u32 frame = kSp - 0x100;
  u32 vertex_stores = 0;
  for (const harness::Span& s : o.stores)
    if (s.addr >= frame && s.addr < frame + 0x50) {
      ++vertex_stores;
      EXPECT_NE((s.addr - frame) % 16, 12u) << "the fourth word of V" << (s.addr - frame) / 16;
    }
  EXPECT_GE(vertex_stores, 5u + 4u * 60u);
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(rd32(frame + 16 * i + 8), 0x000FFFE0u) << "V" << i;
  EXPECT_EQ(rd32(frame + 0x50), static_cast<u32>(want.top));
  EXPECT_EQ(rd32(frame + 0x54), 24u);
  EXPECT_EQ(rd32(frame + 0x58), 12u);
  EXPECT_EQ(harness::own_cycles(kLattice, kLattice, kNext, setup(k)).own, want.cycles);
}

TEST_F(Lattice, CallersWindowWithoutJitter) {
  // n = 4032: n / 48 = 84 even; every mask bit of B and A open.
  check({"n / 48 even", 420, 88, 122, 340, 0x07E0, {0x0FC0}, words(1, 61)});
  check({"partial masks", 420, 88, 122, 340, 0x0540, {0x0A80}, words(2, 61)});
  const Expected e = model({"", 420, 88, 122, 340, 0x07E0, {0x0FC0}, words(1, 61)});
  EXPECT_EQ(e.randoms, 60u);
  ASSERT_FALSE(e.lines.empty());
  // The lattice starts at (x - 14, y - 14).
  EXPECT_EQ(e.lines[0].x0, (406 + 0x6C0) * 16);
  EXPECT_EQ(e.lines[0].y0, (74 + 0x720) * 16);
}

TEST_F(Lattice, CounterBBelowSixteenLeavesOnlyVerticalEdges) {
  const Case k{"B below 16", 420, 88, 122, 340, 0x07E0, {15}, words(3, 61)};
  check(k);
  const Expected e = model(k);
  ASSERT_FALSE(e.lines.empty());
  for (const Line& l : e.lines) {
    EXPECT_EQ(l.x0, l.x1);
    EXPECT_EQ((l.x0 - (406 + 0x6C0) * 16) % 256, 0) << "no second lines";
  }
}

TEST_F(Lattice, CounterABelowThirtyTwoLeavesNoVerticalEdges) {
  const Case k{"A below 32", 420, 88, 122, 340, 31, {0x0FC0}, words(4, 61)};
  check(k);
  for (const Line& l : model(k).lines) EXPECT_NE(l.x0, l.x1);
}

TEST_F(Lattice, JitterKeepsTheSignOfN) {
  std::vector<u32> odd_first = words(5, 62), even_first = words(6, 62);
  odd_first[0] |= 1;
  even_first[0] &= ~1u;
  // n = 50: m = 2, the top 12 pixels up, the left edge 12 left (odd) or 8 right (even).
  check({"n = 50, odd word", 300, 100, 200, 300, 0x07E0, {50}, odd_first});
  check({"n = 50, even word", 300, 100, 200, 300, 0x07E0, {50}, even_first});
  // n = -53: n / 48 = -1 counts as odd, m = -5: down 30, left edge +30 or -20; seed 0.
  check({"n = -53, odd word", 300, 100, 200, 300, 0x07E0, {0xFFCB}, odd_first});
  check({"n = -53, even word", 300, 100, 200, 300, 0x07E0, {0xFFCB}, even_first});
  // n = -100: n / 48 = -2 even, no jitter; seed 0 (toward zero, not -1).
  check({"n = -100", 300, 100, 200, 300, 0x07E0, {static_cast<u16>(-100)}, words(7, 62)});
  // n = -400: seed -1; n / 48 = -8 even.
  check({"n = -400", 300, 100, 200, 300, 0x07E0, {static_cast<u16>(-400)}, words(8, 62)});
  // n = 0x7FFF: seed 85, n / 48 = 682 even; n = 0x8000: seed -85, n / 48 = -682.
  check({"n = 0x7FFF", 300, 100, 200, 300, 0x07E0, {0x7FFF}, words(9, 62)});
  check({"n = -32768", 300, 100, 200, 300, 0x07E0, {0x8000}, words(10, 62)});
  // n = 1000: n / 48 = 20 even; n = 1050: 21 odd, m = 2.
  check({"n = 1050", 300, 100, 200, 300, 0x07E0, {1050}, odd_first});

  const Expected e50 = model({"", 300, 100, 200, 300, 0x07E0, {50}, odd_first});
  const Expected e53 = model({"", 300, 100, 200, 300, 0x07E0, {0xFFCB}, even_first});
  EXPECT_EQ(e50.randoms, 61u);
  ASSERT_FALSE(e50.lines.empty());
  ASSERT_FALSE(e53.lines.empty());
  EXPECT_EQ(e50.lines[0].x0, (300 - 14 - 12 + 0x6C0) * 16);
  EXPECT_EQ(e50.lines[0].y0, (100 - 14 - 12 + 0x720) * 16);
  EXPECT_EQ(e53.lines[0].x0, (300 - 14 - 20 + 0x6C0) * 16);
  EXPECT_EQ(e53.lines[0].y0, (100 - 14 + 30 + 0x720) * 16);
}

// The quotients' boundaries, truncated toward zero: n / 48 odd from 48 and
// from -48 on, not at -47, even again at 96 and 384; m from -7 to 7, 0 on a
// multiple of 8; the seed n / 384 turning at 384 and -384. The first cell's
// vertical edge shows the shift of the left edge and the top: up to 42 pixels.
TEST_F(Lattice, JitterAndSeedAtTheQuotientsBoundaries) {
  struct Shift {
    i16 n;
    bool jitter;
    i32 seed, down, left_odd, left_even;
  };
  const Shift cases[] = {{47, false, 0, 0, 0, 0},     {48, true, 0, 0, 0, 0},       {-47, false, 0, 0, 0, 0},
                         {-48, true, 0, 0, 0, 0},     {95, true, 0, -42, -42, 28},  {-95, true, 0, 42, 42, -28},
                         {96, false, 0, 0, 0, 0},     {383, true, 0, -42, -42, 28}, {384, false, 1, 0, 0, 0},
                         {-383, true, 0, 42, 42, -28}, {-384, false, -1, 0, 0, 0},  {-433, true, -1, 6, 6, -4},
                         {433, true, 1, -6, -6, 4}};
  for (const Shift& k : cases) {
    for (const bool odd_word : {true, false}) {
      SCOPED_TRACE(testing::Message() << "n " << k.n << (odd_word ? " odd word" : " even word"));
      std::vector<u32> w = words(20 + static_cast<u32>(k.n & 0xFF), 62);
      w[0] = odd_word ? (w[0] | 1) : (w[0] & ~1u);
      // The first cell's word opens its vertical edge whichever word it is.
      w[0] |= 0x3E;
      w[1] |= 0x3F;
      const Case c{"boundary", 300, 100, 200, 300, 0x07E0, {static_cast<u16>(k.n)}, w};
      check(c);
      const harness::Outcome o = harness::checked_run(kLattice, setup(c));
      EXPECT_EQ(unit_test::stub_calls_to(o, kSeed).at(0).a[0], sx(static_cast<u32>(k.seed)));
      EXPECT_EQ(unit_test::stub_calls_to(o, kRandom).size(), k.jitter ? 61u : 60u);
      const i32 left = 300 - 14 + (odd_word ? k.left_odd : k.left_even), top = 100 - 14 + k.down;
      EXPECT_EQ(rd64(kBuf + 0x40), xy((left + 0x6C0) * 16, (top + 0x720) * 16));
      EXPECT_EQ(rd64(kBuf + 0x50), xy((left + 0x6C0) * 16, (top + 16 + 0x720) * 16));
    }
  }
}

// Just above the mask bounds: B = 16 opens the lower diagonal's mask (bit 0
// of R) and nothing else of B's; A = 32 opens the vertical edge on odd words.
TEST_F(Lattice, CountersJustAboveTheMaskBounds) {
  std::vector<u32> w = words(30, 61);
  for (u32 i = 0; i < w.size(); i += 3) w[i] &= ~1u;  // some cells closed
  struct Bound {
    Case k;
    i32 dx, dy;  // the only line there is, in 12.4
  };
  const Bound cases[] = {{{"B = 16: lower diagonals", 420, 88, 122, 340, 0, {16}, w}, 0x100, 0x80},
                         {{"A = 32: vertical edges", 420, 88, 122, 340, 32, {0}, w}, 0, 0x100}};
  for (const Bound& b : cases) {
    check(b.k);
    const Expected e = model(b.k);
    ASSERT_FALSE(e.lines.empty());
    EXPECT_LT(e.lines.size(), 60u);
    for (const Line& l : e.lines) {
      EXPECT_EQ(l.x1 - l.x0, b.dx);
      EXPECT_EQ(l.y1 - l.y0, b.dy);
    }
  }
}

TEST_F(Lattice, ScissorBoundsUseLogicalShifts) {
  // y and y + h negative: the shifts bring in zeros, not sign bits.
  check({"negative y", -40, -20, 30, 10, 0x07E0, {0x0FC0}, words(11, 61)});
  check({"y + h below zero", 10, -200, -4, 150, 0x07E0, {0x0FC0}, words(12, 61)});
  EXPECT_EQ((0xFFFFFFECu >> 1) + 10, 0x80000000u);
}

TEST_F(Lattice, NothingDrawnStillResetsTheScissor) {
  check({"A and B zero", 420, 88, 122, 340, 0, {0}, words(13, 61)});
  check({"random words zero", 420, 88, 122, 340, 0xFFFF, {0x0FC0}, {0}});
  EXPECT_TRUE(model({"", 420, 88, 122, 340, 0, {0}, words(13, 61)}).lines.empty());
}

// B changes after every line: each of the five mask tests reads it afresh.
TEST_F(Lattice, BIsReadBeforeEachMaskTest) {
  std::vector<u16> b = {0x0FC0};
  for (u32 i = 0; i < 400; ++i) b.push_back(static_cast<u16>((i * 0x2D5 + 0x40) & 0x0FF0) | 0x1000);
  const Case k{"B moving", 420, 88, 122, 340, 0x07E0, b, words(14, 61)};
  check(k);
  // The model differs from one that reads B once per cell.
  Case once = k;
  once.b = {0x0FC0};
  EXPECT_NE(model(k).lines, model(once).lines);
}

// Two runs with the same counters take the same words in the same order
// and draw the same lattice; the seed is the same for n of the same n / 384.
TEST_F(Lattice, SameCountersSameLattice) {
  const Case first{"n = 400", 420, 88, 122, 340, 0x07E0, {400}, words(15, 61)};
  const Case second{"n = 700", 420, 88, 122, 340, 0x07E0, {700}, words(15, 61)};
  check(first);
  check(second);
  const harness::Outcome a = harness::checked_run(kLattice, setup(first));
  const harness::Outcome b = harness::checked_run(kLattice, setup(second));
  EXPECT_EQ(unit_test::stub_calls_to(a, kSeed)[0].a[0], 1u);
  EXPECT_EQ(unit_test::stub_calls_to(b, kSeed)[0].a[0], 1u);
}

}  // namespace
