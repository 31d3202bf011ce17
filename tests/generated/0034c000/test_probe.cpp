// The end of the ellipsoid push-out (entered at its own entries with its
// head's frame and registers made by the test, and from its head in unit
// 0x348000) and the probe push-out of unit 0x34C000, over the real vector
// library of unit 0x348000 (with the harness probes).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/generated/common/halting_run.h"
#include "tests/generated/0034c000/joint_fixture.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using namespace joint_fixture;
using u12_unit::bf;
using u12_unit::fb;
using u12_unit::get_vec;
using u12_unit::put_vec;

constexpr u32 kTail = 0x34C000, kChord = 0x34C004, kNone = 0x34C19C, kSurface = 0x34C2B4, kTailEnd = 0x34C300;
constexpr u32 kProbe = 0x34C300, kProbeEnd = 0x34C4A0, kHead = 0x34BDD8, kSecond = 0x34B4E8;
constexpr u32 kR = 0x610000, kExtents = 0x611000, kSp = 0x1F0000;
constexpr u32 kHeadEnd = 0x34C000, kThreshold = u12_unit::kGp - 0x7F8C;

class Probe : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

float dot3(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The local-space state the head leaves before the chord, by the host:
// A', B' = A' + r d, E and 1/E, d/E, A'/E and the quadratic.
struct Local {
  Vec a, d;
  float r;
  Vec e = {100, 50, 25, 0};
};
struct Quadratic {
  float qa, qb, disc;
};
Quadratic place_local(const Local& k) {
  std::memset(ram(kR), 0, 0x288);
  const Vec b = {k.a[0] + k.r * k.d[0], k.a[1] + k.r * k.d[1], k.a[2] + k.r * k.d[2], 1};
  const Vec inv = {1 / k.e[0], 1 / k.e[1], 1 / k.e[2], 1};
  const Vec de = {k.d[0] * inv[0], k.d[1] * inv[1], k.d[2] * inv[2], 0};
  const Vec ae = {k.a[0] * inv[0], k.a[1] * inv[1], k.a[2] * inv[2], 1};
  const float qa = dot3(de, de), qb = dot3(de, ae), qc = dot3(ae, ae) - 1;
  const float disc = qb * qb - qa * qc;
  put_vec(kR + 0x190, k.a);
  put_vec(kR + 0x1A0, b);
  put_vec(kR + 0x1B0, k.e);
  put_vec(kR + 0x1D0, k.d);
  put_vec(kR + 0x200, de);
  put_vec(kR + 0x210, ae);
  put_vec(kR + 0x240, inv);
  wr32(kR + 0x78, fb(k.r));
  wr32(kR + 0x274, fb(qa));
  wr32(kR + 0x278, fb(qb));
  wr32(kR + 0x27C, fb(qc));
  wr32(kR + 0x280, fb(disc));
  return {qa, qb, disc};
}

// The head's frame above sp (the saved registers' marks, ra 0x1000) and its
// register assignment.
void head_frame(EeContext& c) {
  from_marked(kSp, u12_unit::kGp)(c);
  u12_unit::vf0_w_one(c);
  for (u32 k = 0; k < 10; ++k) wr64(kSp + 0x10 + 16 * k, 0x5100 + k), wr64(kSp + 0x18 + 16 * k, 0);
  wr64(kSp + 0xA0, 0x1000);
  wr32(kSp + 0xB0, fb(1.0f));
  wr32(kSp + 0xB8, fb(0.75f));
  u12_unit::set_registers(c, {{s1, kR}, {s0, kR + 0x1F0}, {s5, kR + 0x190}, {s7, kR + 0x1A0}, {fp, kR + 0x1B0},
                              {s6, kR + 0x240}, {s3, kR + 0x200}, {s2, kR + 0x210}, {s4, kR + 0x1D0}});
  c.fpr[20] = fb(1.0f);
}

Spans tail_writes() { return {{kR + 0x1A0, 16}, {kR + 0x1F0, 16}, {kR + 0x200, 32}, {kR + 0x270, 4}, {kR + 0x280, 4}}; }

harness::Setup chord_run(const Local& k, u32 start = kChord) {
  return {.init =
              [k, start](EeContext& c) {
                head_frame(c);
                const Quadratic q = place_local(k);
                if (start == kTail) wr32(kR + 0x280, 0x12345678);
                c.fpr[2] = fb(q.disc);
                c.fpr[12] = fb(q.qb);
                c.fpr[3] = fb(q.qa);
              },
          .writes = tail_writes(),
          .frame = 0xC0};
}

float scaled_length2(const Vec& p, const Vec& e) {
  return (p[0] / e[0]) * (p[0] / e[0]) + (p[1] / e[1]) * (p[1] / e[1]) + (p[2] / e[2]) * (p[2] / e[2]);
}

void expect_restored(const harness::Outcome& o) {
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0xC0);
  const u32 regs[10] = {s0, s1, s2, s3, s4, s5, s6, s7, fp, ra};
  for (u32 k = 0; k < 9; ++k) EXPECT_EQ(o.ctx.gpr[regs[k]].lo, 0x5100u + k) << regs[k];
  EXPECT_EQ(o.ctx.fpr[20], fb(1.0f));
  EXPECT_EQ(o.ctx.fpr[21], fb(0.75f));
}

// Segments over the ellipsoid with half-axes (100, 50, 25): those reaching
// into the chord put B' on the surface and answer 1; those short of it,
// beyond it or leaving it behind answer 0 with B' as it was.
TEST_F(Probe, ChordDecidesThePush) {
  const struct {
    const char* what;
    Local k;
    bool pushed;
  } cases[] = {
      {"crossing", {{-150, 10, 0, 1}, {1, 0, 0, 0}, 300}, true},
      {"crossing backward", {{300, 0, 5, 1}, {-1, 0, 0, 0}, 250}, true},
      {"crossing along y", {{0, -80, 0, 1}, {0, 1, 0, 0}, 70}, true},
      {"crossing along z", {{0, 0, -40, 1}, {0, 0, 1, 0}, 60}, true},
      {"from inside, backward", {{50, 0, 0, 1}, {-1, 0, 0, 0}, 300}, true},
      {"short of the chord", {{-300, 0, 0, 1}, {1, 0, 0, 0}, 100}, false},
      {"short of it backward", {{300, 0, 0, 1}, {-1, 0, 0, 0}, 100}, false},
      {"leaving it behind", {{-150, 0, 0, 1}, {-1, 0, 0, 0}, 100}, false},
      {"leaving it behind forward", {{150, 0, 0, 1}, {1, 0, 0, 0}, 100}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const harness::Outcome o = harness::checked_run(kChord, chord_run(c.k));
    EXPECT_EQ(o.ctx.gpr[v0].lo, c.pushed ? 1u : 0u);
    expect_restored(o);
    const Vec b = get_vec(kR + 0x1A0);
    if (c.pushed) {
      EXPECT_NEAR(scaled_length2(b, c.k.e), 1.0f, 1e-5f);
      EXPECT_GE(scaled_length2(b, c.k.e), 1.0f - 1e-5f) << "not inside";
    } else {
      EXPECT_EQ(b, (Vec{c.k.a[0] + c.k.r * c.k.d[0], c.k.a[1] + c.k.r * c.k.d[1], c.k.a[2] + c.k.r * c.k.d[2], 1}));
    }
  }
}

// A' inside the chord, both ends farther than r: both become B', and the
// surface point lies in B''s direction.
TEST_F(Probe, BothChordEndsBeyondRTakeB) {
  const harness::Outcome o = harness::checked_run(kChord, chord_run({{-30, 0, 0, 1}, {1, 0, 0, 0}, 50}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(get_vec(kR + 0x200), (Vec{20, 0, 0, 1}));
  EXPECT_EQ(get_vec(kR + 0x210), (Vec{20, 0, 0, 1}));
  const Vec b = get_vec(kR + 0x1A0);
  EXPECT_NEAR(b[0], 100.0f, 1e-3f);
  EXPECT_EQ(b[1], 0.0f);
  EXPECT_EQ(b[2], 0.0f);
  EXPECT_EQ(rd32(kR + 0x270), fb(2500.0f));
}

// One chord end within r stays, the other becomes B'.
TEST_F(Probe, OnlyTheFarChordEndIsReplaced) {
  harness::checked_run(kChord, chord_run({{-150, 0, 0, 1}, {1, 0, 0, 0}, 200}));
  const Vec i1 = get_vec(kR + 0x200), i2 = get_vec(kR + 0x210);
  EXPECT_NEAR(i1[0], -100.0f, 1e-3f);
  EXPECT_EQ(i2, (Vec{50, 0, 0, 1}));
}

// The word 0x34C000 is the head's delay slot: D from f2 to +0x280 first.
TEST_F(Probe, TheDelaySlotStoresD) {
  const Local k = {{-150, 10, 0, 1}, {1, 0, 0, 0}, 300};
  harness::checked_run(kChord, chord_run(k));
  const Vec want = get_vec(kR + 0x1A0);
  const u32 disc = rd32(kR + 0x280);
  const harness::Outcome o = harness::checked_run(kTail, chord_run(k, kTail));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd32(kR + 0x280), disc);
  EXPECT_EQ(get_vec(kR + 0x1A0), want);
}

TEST_F(Probe, TheHeadsOtherWaysIn) {
  const auto frame = [](EeContext& c) {
    head_frame(c);
    place_local({{-300, 0, 0, 1}, {1, 0, 0, 0}, 100});
    put_vec(kR + 0x1F0, {0.6f, -0.8f, 0, 0});
    c.gpr[a0].lo = kR + 0x1A0;
  };
  const harness::Outcome none = harness::checked_run(kNone, {.init = frame, .writes = {}, .frame = 0xC0});
  EXPECT_EQ(none.ctx.gpr[v0].lo, 0u);
  expect_restored(none);
  EXPECT_EQ(none.cycles, 2u + 14u);
  const harness::Setup s{.init = frame, .writes = {{kR + 0x1A0, 16}}, .frame = 0xC0};
  const harness::Outcome surface = harness::checked_run(kSurface, s);
  EXPECT_EQ(surface.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(get_vec(kR + 0x1A0), (Vec{60, -40, 0, 0}));
  expect_restored(surface);
  EXPECT_EQ(harness::own_cycles(kSurface, kTail, kTailEnd, s).own, 3u + 1u + 14u);
}

// ---- the head of the ellipsoid push-out ----------------------------------------------------

// A run from the head: the record as the probe push-out leaves it (A', B',
// d, r, the extents' address), what the head makes marked, the extents
// (2, 1, 0.5) that give E = (100, 50, 25), the threshold T, and marked
// saved registers.
harness::Setup head_run(const Local& k, float threshold) {
  return {.init = from_marked(
              kSp, u12_unit::kGp,
              [k, threshold](EeContext& c) {
                u12_unit::vf0_w_one(c);
                place_local(k);
                std::memset(ram(kR + 0x1B0), 0xCC, 0x10);
                std::memset(ram(kR + 0x1F0), 0xCC, 0x30);
                std::memset(ram(kR + 0x240), 0xCC, 0x10);
                std::memset(ram(kR + 0x270), 0xCC, 0x18);
                wr32(kR + 0x20, kExtents);
                put_vec(kExtents, {2, 1, 0.5f, 0});
                wr32(kThreshold, fb(threshold));
                u12_unit::set_registers(c, {{a0, kR}, {s0, 0x5100}, {s1, 0x5101}, {s2, 0x5102}, {s3, 0x5103},
                                            {s4, 0x5104}, {s5, 0x5105}, {s6, 0x5106}, {s7, 0x5107}, {fp, 0x5108}});
                c.fpr[20] = fb(-3.0f);
                c.fpr[21] = fb(7.0f);
                c.fcr31 = 0;
              }),
          .writes = {{kR + 0x74, 4}, {kR + 0x1A0, 0x20}, {kR + 0x1F0, 0x30}, {kR + 0x240, 0x10}, {kR + 0x270, 0x18}},
          .frame = 0xC0};
}

void expect_head_restored(const harness::Outcome& o) {
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  const u32 regs[9] = {s0, s1, s2, s3, s4, s5, s6, s7, fp};
  for (u32 k = 0; k < 9; ++k) EXPECT_EQ(o.ctx.gpr[regs[k]].lo, 0x5100u + k) << regs[k];
  EXPECT_EQ(o.ctx.fpr[20], fb(-3.0f));
  EXPECT_EQ(o.ctx.fpr[21], fb(7.0f));
}

// What every path of the head makes first: E = 50 x the extents (their w
// kept), 1/E by divisions rounded to nearest (w 1.0), A'/E's squared length.
void expect_extents() {
  EXPECT_EQ(get_vec(kR + 0x1B0), (Vec{100, 50, 25, 0}));
  EXPECT_EQ(get_vec(kR + 0x240), (Vec{1 / 100.0f, 1 / 50.0f, 1 / 25.0f, 1}));
}

// A' outside (all the chord table's segments start outside): the head makes
// d/E, A'/E and the quadratic, and the tail decides as from its own entry.
TEST_F(Probe, TheHeadSetsUpTheChordForAnAnchorOutside) {
  const Local cases[] = {
      {{-150, 10, 0, 1}, {1, 0, 0, 0}, 300}, {{300, 0, 5, 1}, {-1, 0, 0, 0}, 250},
      {{0, -80, 0, 1}, {0, 1, 0, 0}, 70},    {{-300, 0, 0, 1}, {1, 0, 0, 0}, 100},
      {{150, 0, 0, 1}, {1, 0, 0, 0}, 100},   {{-150, 0, 0, 1}, {-1, 0, 0, 0}, 100},
  };
  for (const Local& k : cases) {
    SCOPED_TRACE(testing::Message() << k.a[0] << " " << k.a[1] << " " << k.a[2] << " r " << k.r);
    const Quadratic q = place_local(k);
    const harness::Outcome tail = harness::checked_run(kChord, chord_run(k));
    const u64 moved = tail.ctx.gpr[v0].lo;
    const Vec b_tail = get_vec(kR + 0x1A0);
    const harness::Outcome o = harness::checked_run(kHead, head_run(k, 1.0f));
    EXPECT_EQ(o.ctx.gpr[v0].lo, moved);
    expect_head_restored(o);
    expect_extents();
    EXPECT_EQ(rd32(kR + 0x74), 0u) << "A' is outside";
    const Vec ae = {k.a[0] / 100, k.a[1] / 50, k.a[2] / 25};
    EXPECT_NEAR(bf(rd32(kR + 0x284)), dot3(ae, ae), 1e-5f);
    EXPECT_NEAR(bf(rd32(kR + 0x274)), q.qa, 1e-9f);
    EXPECT_NEAR(bf(rd32(kR + 0x278)), q.qb, 1e-6f);
    EXPECT_NEAR(bf(rd32(kR + 0x27C)), dot3(ae, ae) - 1, 1e-5f);
    EXPECT_NEAR(bf(rd32(kR + 0x280)), q.disc, 1e-8f);
    const Vec b = get_vec(kR + 0x1A0);
    for (u32 i = 0; i < 3; ++i) EXPECT_NEAR(b[i], b_tail[i], 1e-3f) << i;
    EXPECT_EQ(o.ctx.fcr31 & 0x30000u, 0u) << "no division by zero";
  }
}

// A' inside or on: +0x74 set; B' outside answers 0 with B' kept, B' inside
// goes to the surface point r from A' towards B''s scaled direction.
TEST_F(Probe, TheHeadMovesAPointInsideToTheSurface) {
  const struct {
    const char* what;
    Local k;
    bool moved;
  } cases[] = {
      {"from the centre along x", {{0, 0, 0, 1}, {1, 0, 0, 0}, 30}, true},
      {"off the axes", {{20, 10, 5, 1}, {0.6f, 0, 0.8f, 0}, 10}, true},
      {"B' outside", {{0, 0, 0, 1}, {1, 0, 0, 0}, 150}, false},
      {"along z", {{0, 0, 10, 1}, {0, 0, 1, 0}, 5}, true},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    const Local& k = t.k;
    const harness::Outcome o = harness::checked_run(kHead, head_run(k, 1.0f));
    const Vec b0 = {k.a[0] + k.r * k.d[0], k.a[1] + k.r * k.d[1], k.a[2] + k.r * k.d[2], 1};
    EXPECT_EQ(o.ctx.gpr[v0].lo, t.moved ? 1u : 0u);
    expect_head_restored(o);
    expect_extents();
    EXPECT_EQ(rd32(kR + 0x74), 1u);
    const Vec be = {b0[0] / 100, b0[1] / 50, b0[2] / 25};
    EXPECT_NEAR(bf(rd32(kR + 0x284)), dot3(be, be), 1e-5f) << "B'/E's squared length";
    const Vec b = get_vec(kR + 0x1A0);
    if (!t.moved) {
      EXPECT_EQ(b, b0);
      continue;
    }
    // By the host in double: n = B'/E normalised, s = A' + r (E n - A')
    // normalised, then s/E normalised times E.
    std::array<double, 3> n{}, m{}, s{}, u{};
    const double e[3] = {100, 50, 25};
    auto unit = [](std::array<double, 3>& v) {
      const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      for (double& x : v) x /= l;
    };
    for (u32 i = 0; i < 3; ++i) n[i] = b0[i] / e[i];
    unit(n);
    for (u32 i = 0; i < 3; ++i) m[i] = e[i] * n[i] - k.a[i];
    unit(m);
    for (u32 i = 0; i < 3; ++i) s[i] = (k.a[i] + k.r * m[i]) / e[i];
    u = s;
    unit(u);
    for (u32 i = 0; i < 3; ++i) EXPECT_NEAR(b[i], u[i] * e[i], 2e-3) << i;
    EXPECT_EQ(b[3], 0.0f) << "E's w";
    EXPECT_NEAR(scaled_length2(b, k.e), 1.0f, 1e-5f);
  }
}

// The threshold is read, and a squared length equal to it counts as inside.
TEST_F(Probe, TheHeadComparesWithTheThreshold) {
  const Local k = {{-150, 10, 0, 1}, {1, 0, 0, 0}, 300};
  harness::checked_run(kHead, head_run(k, 1.0f));
  const u32 length = rd32(kR + 0x284);
  EXPECT_NEAR(bf(length), 2.25f + 0.04f, 1e-5f);
  for (const auto& [threshold, inside] : {std::pair{bf(length), true}, {bf(length - 1), false}, {3.0f, true}}) {
    SCOPED_TRACE(threshold);
    harness::checked_run(kHead, head_run(k, threshold));
    EXPECT_EQ(rd32(kR + 0x74), inside ? 1u : 0u);
  }
}

// No chord: a segment beside the volume (D < 0), and one of zero length
// (a = b = 0, so D = 0), answer 0 without reaching the tail's divisions.
TEST_F(Probe, TheHeadAnswersNoChordWithoutADivision) {
  for (const Local& k : {Local{{-300, 100, 0, 1}, {1, 0, 0, 0}, 100}, Local{{-300, 0, 0, 1}, {0, 0, 0, 0}, 100}}) {
    SCOPED_TRACE(k.a[1]);
    const harness::Outcome o = harness::checked_run(kHead, head_run(k, 1.0f));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    expect_head_restored(o);
    EXPECT_LE(bf(rd32(kR + 0x280)), 0.0f);
    EXPECT_EQ(get_vec(kR + 0x1A0), (Vec{k.a[0] + k.r * k.d[0], k.a[1], k.a[2], 1}));
    EXPECT_EQ(o.ctx.fcr31 & 0x30000u, 0u);
  }
  EXPECT_EQ(rd32(kR + 0x280), 0u) << "the zero-length segment's D";
}

// The return point no call of the head produces, 0x34BE98, resumes as the
// dot product's at 0x34BE80 does: the squared length in f0 stored, then
// the anchor's test (with the head's frame made by the test).
TEST_F(Probe, TheHeadsLeftOverReturnPointStoresTheLengthAndTests) {
  const Local k = {{-150, 10, 0, 1}, {1, 0, 0, 0}, 300};
  for (u32 start : {0x34BE80u, 0x34BE98u}) {
    for (const auto& [length, inside] : {std::pair{2.5f, false}, {0.5f, true}}) {
      SCOPED_TRACE(testing::Message() << std::hex << start << " " << length);
      const harness::Setup s{.init =
                                 [k, length](EeContext& c) {
                                   head_frame(c);
                                   place_local(k);
                                   wr32(kR + 0x284, 0);
                                   wr32(kThreshold, fb(1.0f));
                                   c.fpr[21] = fb(1.0f);
                                   c.fpr[0] = fb(length);
                                 },
                             .writes = {{kR + 0x74, 4}, {kR + 0x1A0, 0x20}, {kR + 0x1F0, 0x30}, {kR + 0x270, 0x18}},
                             .frame = 0xC0};
      const harness::Outcome o = harness::checked_run(start, s);
      expect_restored(o);
      EXPECT_EQ(rd32(kR + 0x74), inside ? 1u : 0u);
      if (!inside) {
        EXPECT_EQ(rd32(kR + 0x284), fb(length));
      }
      EXPECT_EQ(o.ctx.gpr[v0].lo, inside ? 0u : 1u) << "B' outside, or the crossing's chord";
    }
  }
}

// The head's own blocks as placed: 52 to the A' test; A' outside 36 more;
// A' inside 14 to the B' test, 37 more when B' is moved.
TEST_F(Probe, TheHeadsCharges) {
  const struct {
    Local k;
    u64 own;
  } cases[] = {
      {{{-150, 10, 0, 1}, {1, 0, 0, 0}, 300}, 52 + 36},
      {{{0, 0, 0, 1}, {1, 0, 0, 0}, 150}, 52 + 14},
      {{{0, 0, 0, 1}, {1, 0, 0, 0}, 30}, 52 + 14 + 37},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.own);
    EXPECT_EQ(harness::own_cycles(kHead, kHead, kHeadEnd, head_run(t.k, 1.0f)).own, t.own);
  }
}

// ---- the probe push-out ---------------------------------------------------------------------

// A quarter turn about y with a translation as the volume's frame.
constexpr Mat kFrame = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {10, -20, 30, 1}}};

harness::Setup probe_run(i32 mode, Vec a, Vec b, float r) {
  return {.init = from_marked(kSp, u12_unit::kGp,
                              [=](EeContext& c) {
                                u12_unit::vf0_w_one(c);
                                std::memset(ram(kR), 0xCC, 0x288);
                                put_vec(kR, a);
                                put_vec(kR + 0x10, b);
                                wr32(kR + 0x20, kExtents);
                                put_mat(kR + 0x30, kFrame);
                                wr32(kR + 0x70, static_cast<u32>(mode));
                                wr32(kR + 0x78, fb(r));
                                put_vec(kExtents, {2, 1, 0.5f, 0});
                                wr32(kThreshold, fb(1.0f));
                                c.gpr[a0].lo = kR;
                              }),
          .writes = {{kR + 0xC0, 64}, {kR + 0x180, 0x60}}};
}

// Any mode but 0 and 1: A', B' at r from A', d and the inverse frame are
// made, B is kept, and the answer is 0.
TEST_F(Probe, OtherModesOnlyBringThePointsIntoTheFrame) {
  for (i32 mode : {2, -1, 0x100}) {
    SCOPED_TRACE(mode);
    const Vec a = {40, -20, 40, 1}, b = {40, 40, 120, 1};  // B - A = (0, 60, 80)
    const harness::Setup s = probe_run(mode, a, b, 50);
    const harness::Outcome o = harness::checked_run(kProbe, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(get_vec(kR + 0x10), b);
    // the inverse: rows 0-2 the transposed turn with the translation in
    // their w, row 3 bringing the frame's points back
    const Mat inv = get_mat(kR + 0xC0);
    for (u32 r = 0; r < 3; ++r) {
      for (u32 k = 0; k < 3; ++k) EXPECT_EQ(inv[r][k], kFrame[k][r]) << r << k;
      EXPECT_EQ(inv[r][3], kFrame[3][r]) << r;
    }
    EXPECT_EQ(inv[3][3], 1.0f);
    for (const Vec& p : {Vec{1, 2, 3, 1}, Vec{-40, 0, 7, 1}}) {
      const Vec back = transform(inv, transform(kFrame, p));
      EXPECT_EQ((Vec{back[0], back[1], back[2], 1}), p);
    }
    const Vec al = transform(inv, a), bl = transform(inv, b);
    EXPECT_EQ(get_vec(kR + 0x190), (Vec{al[0], al[1], al[2], 1}));
    EXPECT_EQ(get_vec(kR + 0x180), (Vec{0, 0, 0, 1}));
    const Vec d = get_vec(kR + 0x1D0), bp = get_vec(kR + 0x1A0);
    EXPECT_EQ(get_vec(kR + 0x1C0), (Vec{bl[0] - al[0], bl[1] - al[1], bl[2] - al[2], 0}));
    EXPECT_NEAR(d[1], 0.6f, 1e-6f);
    EXPECT_EQ(d[3], 0.0f);
    const float dx = bp[0] - al[0], dy = bp[1] - al[1], dz = bp[2] - al[2];
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 50.0f, 1e-4f) << "B' at r from A'";
    EXPECT_EQ(bp[3], 1.0f);
    // 29 to the inverse's call, 4 + 4 + 6 + 3 + 4 + 4 for the points, 4 + 2 + 2
    // for the mode and the result's tests, 13 for the restores
    EXPECT_EQ(harness::own_cycles(kProbe, kProbe, kProbeEnd, s).own, 75u);
  }
}

// Mode 1 calls the second push-out of unit 0x348000, not written yet: the
// run halts there in every mode alike.
TEST_F(Probe, ModeOneCallsItsRoutine) {
  const harness::Outcome o = halting_run::run(kProbe, probe_run(1, {40, -20, 40, 1}, {40, 40, 120, 1}, 50),
                                              halting_run::missing_code(kSecond, 0x34C3F0u));
  EXPECT_EQ(o.ctx.gpr[a0].lo, kR);
}

// Mode 0 runs the ellipsoid push-out, head and end: a segment crossing the
// volume has B' moved onto its surface and B rewritten r from A towards it;
// one short of it keeps B.
TEST_F(Probe, ModeZeroPushesOutOfTheEllipsoid) {
  const Vec al = {-150, 10, 0, 1};
  for (const auto& [r, moved] : {std::pair{300.0f, true}, {40.0f, false}}) {
    SCOPED_TRACE(r);
    const Vec a = transform(kFrame, al), b = transform(kFrame, {al[0] + r, al[1], al[2], 1});
    harness::Setup s = probe_run(0, a, b, r);
    s.writes.insert(s.writes.end(), {{kR + 0x10, 16}, {kR + 0x74, 4}, {kR + 0x1E0, 0xA8}});
    s.frame = 0xA0 + 0xC0;
    const harness::Outcome o = harness::checked_run(kProbe, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, moved ? 1u : 0u);
    EXPECT_TRUE(o.calls.empty()) << "every callee real";
    EXPECT_EQ(rd32(kR + 0x74), 0xCCCCCCCCu) << "kept with A outside";
    if (!moved) {
      EXPECT_EQ(get_vec(kR + 0x10), b);
      continue;
    }
    const Vec pushed = get_vec(kR + 0x1A0);
    EXPECT_NEAR(scaled_length2(pushed, {100, 50, 25, 0}), 1.0f, 1e-5f);
    const Vec bl = transform(get_mat(kR + 0xC0), get_vec(kR + 0x10));
    const float dx = bl[0] - al[0], dy = bl[1] - al[1], dz = bl[2] - al[2];
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), r, 1e-2f);
    const float px = pushed[0] - al[0], py = pushed[1] - al[1], pz = pushed[2] - al[2];
    const float pl = std::sqrt(px * px + py * py + pz * pz);
    EXPECT_NEAR(dx / r, px / pl, 1e-4f);
    EXPECT_NEAR(dy / r, py / pl, 1e-4f);
    EXPECT_NEAR(dz / r, pz / pl, 1e-4f);
  }
}

}  // namespace
