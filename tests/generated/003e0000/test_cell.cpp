// The cell routines of unit 0x3E0000: the box corner table 0x3E13C8 (every
// word, the store order, the sign of a zero s), the Newton solver 0x3E08D8
// against a model of its stated grouping and order built on the console's
// single operations (fpu_add, fpu_sub, fpu_mul, fpu_div) and against the
// stated exact results, its tests with each global and its charges per
// outcome, the registers it leaves; the in-place coordinates of an element
// array 0x3E1330 with the clamp of each element's second float.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;

constexpr u32 kSolve = 0x3E08D8, kLoop = 0x3E0930, kElements = 0x3E1330, kBox = 0x3E13C8, kTable = 0x46AF50;
constexpr u32 kTolU = kGp - 0x79C0, kTolVW = kGp - 0x79BC, kBound = kGp - 0x79B8;
constexpr u32 kOut = 0x210000, kP = 0x210100, kArray = 0x211000;
constexpr u32 kOne = 0x3F800000, kMark = 0xC1C2C3C4;

class Cell : public Fixture<0x3E0000> {};

using Corners = std::array<std::array<u32, 3>, 8>;
using Vec = std::array<u32, 3>;

// ---- the model: the Part's steps with the console's single operations ----

constexpr int kA[8] = {+1, -1, -1, +1, +1, -1, -1, +1}, kB[8] = {+1, +1, -1, -1, +1, +1, -1, -1},
              kC[8] = {-1, -1, -1, -1, +1, +1, +1, +1};

struct Solved {
  Vec uvw;
  i64 v0;
  u32 a2;
  u64 cycles;
  bool div_by_zero;
};

u32 neg(u32 x) { return x ^ 0x80000000u; }
u32 absf(u32 x) { return x & 0x7FFFFFFFu; }

// `alias`: P is the output record (a0 = a1), so each iteration reads the last one's writes.
// `at_globals`: the output record is the three globals, so each test reads
// the coordinates this iteration wrote as its tolerance or bound.
Solved model(const Corners& k, Vec p, u32 tol_u, u32 tol_vw, u32 bound, bool alias = false, bool at_globals = false) {
  EeContext scratch{};
  u32 u = 0, v = 0, w = 0, a2 = 0;
  u64 cycles = 22;
  Vec out = p;
  for (;;) {
    if (alias) p = out;
    cycles += 593;
    const u32 U[2] = {fpu_add(u, kOne), fpu_sub(u, kOne)}, V[2] = {fpu_add(v, kOne), fpu_sub(v, kOne)},
              W[2] = {fpu_add(w, kOne), fpu_sub(w, kOne)};
    u32 F[3], Ju[3], Jv[3], Jw[3];
    for (int c = 0; c < 3; ++c) {
      for (int i = 0; i < 8; ++i) {
        const u32 T = i == 0 ? neg(k[i][c]) : k[i][c];
        const u32 Ui = U[kA[i] > 0 ? 0 : 1], Vi = V[kB[i] > 0 ? 0 : 1], Wi = W[kC[i] > 0 ? 0 : 1];
        const u32 f = fpu_mul(Wi, fpu_mul(Vi, fpu_mul(Ui, T)));
        const u32 du = fpu_mul(Wi, fpu_mul(Vi, T)), dv = fpu_mul(Wi, fpu_mul(Ui, T)), dw = fpu_mul(Vi, fpu_mul(Ui, T));
        if (i == 0) {
          F[c] = f, Ju[c] = du, Jv[c] = dv, Jw[c] = dw;
        } else if (kA[i] * kB[i] * kC[i] > 0) {
          F[c] = fpu_add(F[c], f), Ju[c] = fpu_add(Ju[c], du), Jv[c] = fpu_add(Jv[c], dv), Jw[c] = fpu_add(Jw[c], dw);
        } else {
          F[c] = fpu_sub(F[c], f), Ju[c] = fpu_sub(Ju[c], du), Jv[c] = fpu_sub(Jv[c], dv), Jw[c] = fpu_sub(Jw[c], dw);
        }
      }
      F[c] = fpu_sub(F[c], p[c]);
    }
    enum { x, y, z };
    const u32 C1 = fpu_sub(fpu_mul(Jw[z], Jv[y]), fpu_mul(Jv[z], Jw[y]));
    const u32 C2 = fpu_sub(fpu_mul(Jw[z], Ju[y]), fpu_mul(Ju[z], Jw[y]));
    const u32 C3 = fpu_sub(fpu_mul(Jv[z], Ju[y]), fpu_mul(Ju[z], Jv[y]));
    const u32 det = fpu_add(fpu_sub(fpu_mul(C1, Ju[x]), fpu_mul(C2, Jv[x])), fpu_mul(C3, Jw[x]));
    const u32 A = fpu_add(fpu_mul(Jw[z], neg(F[y])), fpu_mul(F[z], Jw[y]));
    const u32 B = fpu_add(fpu_mul(Jv[z], neg(F[y])), fpu_mul(F[z], Jv[y]));
    const u32 D = fpu_add(fpu_mul(F[z], neg(Ju[y])), fpu_mul(Ju[z], F[y]));
    const u32 E = fpu_add(fpu_mul(F[z], neg(Jv[y])), fpu_mul(Jv[z], F[y]));
    const u32 Nu = fpu_add(fpu_sub(fpu_mul(C1, neg(F[x])), fpu_mul(A, Jv[x])), fpu_mul(B, Jw[x]));
    const u32 Nv = fpu_add(fpu_add(fpu_mul(A, Ju[x]), fpu_mul(C2, F[x])), fpu_mul(D, Jw[x]));
    const u32 Nw = fpu_sub(fpu_sub(fpu_mul(E, Ju[x]), fpu_mul(D, Jv[x])), fpu_mul(C3, F[x]));
    fpu_div(scratch, 0, Nu, det);
    const u32 du = scratch.fpr[0];
    fpu_div(scratch, 0, Nv, det);
    const u32 dv = scratch.fpr[0];
    fpu_div(scratch, 0, Nw, det);
    const u32 dw = scratch.fpr[0];
    u = fpu_add(u, du), v = fpu_add(v, dv), w = fpu_add(w, dw);
    out = {u, v, w};
    if (at_globals) tol_u = u, tol_vw = v, bound = w;
    // The chain of tests: the first that fails, 7 when all pass.
    const bool pass[6] = {lt(absf(du), tol_u), lt(absf(dv), tol_vw), lt(absf(dw), tol_vw),
                          !lt(bound, absf(u)), !lt(bound, absf(v)), !lt(bound, absf(w))};
    int stop = 0;
    while (stop < 6 && pass[stop]) ++stop;
    constexpr u64 kBlocks[7] = {0, 6, 11, 17, 22, 27, 27};
    cycles += kBlocks[stop];
    if (stop == 6) return {out, 0, a2, cycles + 14, (scratch.fcr31 & 0x30000u) != 0};
    if (stop == 0 || stop == 5) cycles += 1;
    ++a2;
    if (a2 < 5) {
      cycles += 3;
      continue;
    }
    return {out, -1, a2, cycles + 4 + 14, (scratch.fcr31 & 0x30000u) != 0};
  }
}

// The table 0x3E13C8 writes for s.
Corners box(float s) {
  const u32 p = bits(s), m = neg(p);
  return {{{p, p, m}, {m, p, m}, {m, 0, m}, {p, 0, m}, {p, p, p}, {m, p, p}, {m, 0, p}, {p, 0, p}}};
}

void put_table(const Corners& k) {
  for (u32 i = 0; i < 8; ++i) {
    for (u32 c = 0; c < 3; ++c) wr32(kTable + 16 * i + 4 * c, k[i][c]);
    wr32(kTable + 16 * i + 12, kMark + i);
  }
}

struct Globals {
  u32 tol_u = bits(0.001f), tol_vw = bits(0.001f), bound = bits(1.0f);
};

harness::Setup solve_setup(const Corners& k, const Vec& p, const Globals& g, bool alias = false) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                put_table(k);
                                wr32(kTolU, g.tol_u);
                                wr32(kTolVW, g.tol_vw);
                                wr32(kBound, g.bound);
                                for (u32 i = 0; i < 3; ++i) wr32(kP + 4 * i, p[i]);
                                // The output record (P itself when a0 = a1) between two marks.
                                for (u32 i = 0; i < 3; ++i) wr32(kOut + 4 * i, alias ? p[i] : kMark);
                                wr32(kOut - 4, kMark);
                                wr32(kOut + 12, kMark);
                                for (u32 r = 0; r < 32; ++r) c.fpr[r] = 0x40000000u + r * 0x10101;
                                c.fcr31 = 0;
                                c.gpr[a0].lo = kOut;
                                c.gpr[a1].lo = alias ? kOut : kP;
                              }),
          .writes = {{kOut, 12}}};
}

void expect_solved(const harness::Outcome& o, const Solved& want) {
  EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(want.v0));
  EXPECT_EQ(o.ctx.gpr[a2].lo, want.a2);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd32(kOut + 4 * i), want.uvw[i]) << "coordinate " << i;
  EXPECT_EQ(rd32(kOut - 4), kMark);
  EXPECT_EQ(rd32(kOut + 12), kMark);
  EXPECT_EQ(o.cycles, want.cycles);
  EXPECT_EQ(o.ctx.gpr[a3].lo, 0x470000u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0x46AF50u);
  EXPECT_EQ(o.ctx.gpr[at].lo, 0x3F800000u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r = 20; r < 32; ++r) EXPECT_EQ(o.ctx.fpr[r], 0x40000000u + r * 0x10101) << "f" << r;
  EXPECT_EQ((o.ctx.fcr31 & 0x30000u) != 0, want.div_by_zero);
  // The last test made: true only when the whole chain passed.
  EXPECT_EQ((o.ctx.fcr31 >> 23) & 1u, want.v0 == 0 ? 1u : 0u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, at, sp, gp, ra}));
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd32(kTable + 16 * i + 12), kMark + i) << "the table is read only";
  for (const harness::Span& s : o.stores)
    EXPECT_TRUE((s.addr >= kOut && s.addr + s.size <= kOut + 12) || (s.addr >= kSp - 0x200 && s.addr < kSp))
        << std::hex << s.addr;
}

// The table as 0x3E13C8 leaves it for s, read back from guest memory.
Corners run_box(float s) {
  const harness::Outcome o = harness::checked_run(
      kBox, {.init = from_marked(kSp, kGp, [s](EeContext& c) { c.fpr[12] = bits(s); }), .writes = {{kTable, 0x80}}});
  Corners k;
  for (u32 i = 0; i < 8; ++i)
    for (u32 c = 0; c < 3; ++c) k[i][c] = rd32(kTable + 16 * i + 4 * c);
  return k;
}

TEST_F(Cell, BoxCornersEveryWordAndTheStoreOrder) {
  for (float s : {2.0f, -1.5f, 0.0f}) {
    SCOPED_TRACE(s);
    const harness::Outcome o = harness::checked_run(kBox, {.init = from_marked(kSp, kGp,
                                                                               [s](EeContext& c) {
                                                                                 for (u32 i = 0; i < 0x80; i += 4)
                                                                                   wr32(kTable + i, kMark);
                                                                                 wr32(kTable - 4, kMark);
                                                                                 c.fpr[12] = bits(s);
                                                                               }),
                                                           .writes = {{kTable, 0x80}}});
    const Corners want = box(s);
    for (u32 i = 0; i < 8; ++i) {
      for (u32 c = 0; c < 3; ++c) EXPECT_EQ(rd32(kTable + 16 * i + 4 * c), want[i][c]) << "record " << i << " " << c;
      EXPECT_EQ(rd32(kTable + 16 * i + 12), kMark) << "record " << i << " +12";
    }
    EXPECT_EQ(rd32(kTable - 4), kMark);
    ASSERT_EQ(o.stores.size(), 24u);
    EXPECT_EQ(o.stores[0].addr, kTable + 0x78) << "record 7's third float first";
    for (u32 k = 2; k < 24; ++k) EXPECT_GT(o.stores[k].addr, o.stores[k - 1].addr) << "then in ascending order";
    EXPECT_EQ(o.stores[1].addr, kTable);
    EXPECT_EQ(o.stores[23].addr, kTable + 0x74);
    EXPECT_EQ(o.ctx.fpr[0], neg(bits(s)));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x46AF50u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0x470000u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 28u);
  }
  const Corners zero = box(0.0f);
  EXPECT_EQ(zero[0][0], 0u);
  EXPECT_EQ(zero[0][2], 0x80000000u) << "-s of +0.0 is -0.0";
}

// A P equal to the sum of the corners at (0, 0, 0): a zero step, all tests
// pass at once: v0 = 0, a2 = 0, three zeros, 656.
TEST_F(Cell, ZeroStepSucceedsInTheFirstIteration) {
  Corners k = run_box(2.0f);
  k[3][0] = bits(2.5f);  // a cell that is no box
  k[6][1] = bits(0.75f);
  Vec p;
  for (u32 c = 0; c < 3; ++c) {
    u32 sum = k[0][c];
    for (u32 i = 1; i < 8; ++i) sum = fpu_add(sum, k[i][c]);
    p[c] = sum;
  }
  const Solved want = model(k, p, bits(0.001f), bits(0.001f), bits(1.0f));
  ASSERT_EQ(want.uvw, (Vec{0, 0, 0}));
  ASSERT_EQ(want.cycles, 656u);
  expect_solved(harness::checked_run(kSolve, solve_setup(k, p, {})), want);
}

TEST_F(Cell, TheBoxIsLinearAndSolvedInTwoSteps) {
  const Corners k2 = run_box(2.0f);
  const Vec p2 = {bits(1.0f), bits(3.0f), bits(-0.5f)};
  const Solved a = model(k2, p2, bits(0.001f), bits(0.001f), bits(1.0f));
  EXPECT_EQ(a.uvw, (Vec{bits(0.0625f), bits(-0.625f), bits(-0.03125f)})) << "the stated exact point";
  EXPECT_EQ(a.v0, 0);
  EXPECT_EQ(a.a2, 1u);
  EXPECT_EQ(a.cycles, 22u + 593 + 1 + 3 + 593 + 27 + 14);
  expect_solved(harness::checked_run(kSolve, solve_setup(k2, p2, {})), a);

  const Corners k3 = run_box(3.0f);
  const Vec p3 = {bits(30.0f), bits(1.0f), bits(2.0f)};
  const Solved b = model(k3, p3, bits(0.001f), bits(0.001f), bits(1.0f));
  EXPECT_EQ(b.v0, -1);
  EXPECT_EQ(b.a2, 5u);
  EXPECT_NEAR(value(b.uvw[0]), 1.25f, 1e-6f) << "u beyond the bound";
  // Test 1 fails once, then test 4 four times (17 and its increment in the slot).
  EXPECT_EQ(b.cycles, 22u + 593 * 5 + (1 + 3) + (17 + 3) * 3 + (17 + 4 + 14));
  expect_solved(harness::checked_run(kSolve, solve_setup(k3, p3, {})), b);
}

// Each test at its boundary: a tolerance equal to |step| fails (strict), a
// bound equal to |u'| passes (not strict); each global read when its test runs.
TEST_F(Cell, TestsAtTheirBoundaries) {
  const Corners k = run_box(2.0f);
  const Vec p = {bits(1.0f), bits(3.0f), bits(-0.5f)};
  const struct {
    const char* name;
    Globals g;
  } cases[] = {
      {"tolerance 0 never met", {0, bits(0.001f), bits(1.0f)}},
      {"negative tolerance", {bits(-1.0f), bits(0.001f), bits(1.0f)}},
      {"v and w tolerance 0", {bits(0.001f), 0, bits(1.0f)}},
      {"bound 0.0625 holds u exactly, v fails", {bits(0.001f), bits(0.001f), bits(0.0625f)}},
      {"bound 0.625 holds u and v, w passes", {bits(0.001f), bits(0.001f), bits(0.625f)}},
      {"bound just below 0.625", {bits(0.001f), bits(0.001f), down(0.625f)}},
      {"bound 0.03125 fails u", {bits(0.001f), bits(0.001f), bits(0.03125f)}},
      {"huge tolerances pass the first step's test 1-3, bound fails", {bits(100.0f), bits(100.0f), bits(0.01f)}},
      {"huge tolerances and bound", {bits(100.0f), bits(100.0f), bits(100.0f)}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const Solved want = model(k, p, t.g.tol_u, t.g.tol_vw, t.g.bound);
    expect_solved(harness::checked_run(kSolve, solve_setup(k, p, t.g)), want);
  }
  EXPECT_EQ(model(k, p, 0, bits(0.001f), bits(1.0f)).v0, -1);
  EXPECT_EQ(model(k, p, bits(0.001f), bits(0.001f), bits(0.625f)).v0, 0);
  EXPECT_EQ(model(k, p, bits(0.001f), bits(0.001f), down(0.625f)).v0, -1);
  // With w's step the largest (u 1/16, v 1/16, w -1/2 at once): test 3
  // fails alone once, and test 6 alone every time.
  const Vec q = {bits(1.0f), bits(8.5f), bits(-8.0f)};
  for (const Globals& g : {Globals{bits(0.1f), bits(0.1f), bits(1.0f)}, Globals{bits(100.0f), bits(100.0f), bits(0.25f)}}) {
    SCOPED_TRACE(value(g.bound));
    const Solved want = model(k, q, g.tol_u, g.tol_vw, g.bound);
    expect_solved(harness::checked_run(kSolve, solve_setup(k, q, g)), want);
  }
  const Solved t3 = model(k, q, bits(0.1f), bits(0.1f), bits(1.0f));
  EXPECT_EQ(t3.uvw, (Vec{bits(0.0625f), bits(0.0625f), bits(-0.5f)}));
  EXPECT_EQ(t3.v0, 0);
  EXPECT_EQ(t3.a2, 1u);
  EXPECT_EQ(t3.cycles, 22u + 593 + 11 + 3 + 593 + 27 + 14) << "test 3 failed once";
  const Solved t6 = model(k, q, bits(100.0f), bits(100.0f), bits(0.25f));
  EXPECT_EQ(t6.v0, -1);
  EXPECT_EQ(t6.cycles, 22u + 593 * 5 + (27 + 1 + 3) * 4 + 27 + 1 + 4 + 14) << "test 6 failed five times, its increment in the slot";
}

TEST_F(Cell, DegenerateAndSkewedCells) {
  Corners flat;
  for (auto& r : flat) r = {bits(1.0f), bits(-2.0f), bits(3.0f)};
  const Vec p = {bits(0.5f), bits(0.5f), bits(0.5f)};
  const Solved d = model(flat, p, bits(0.001f), bits(0.001f), bits(1.0f));
  EXPECT_EQ(d.v0, -1);
  EXPECT_EQ(d.a2, 5u);
  EXPECT_TRUE(d.div_by_zero);
  expect_solved(harness::checked_run(kSolve, solve_setup(flat, p, {})), d);

  // A skewed cell with sign-bit corners: the full iteration against the model.
  Corners skew = run_box(1.5f);
  skew[0] = {bits(1.7f), bits(1.2f), bits(-1.4f)};
  skew[5] = {bits(-1.3f), bits(1.9f), bits(1.1f)};
  skew[2][1] = bits(-0.3f);
  for (const Vec& q : {Vec{bits(0.3f), bits(0.4f), bits(-0.2f)}, Vec{bits(-0.9f), bits(1.2f), bits(0.7f)}}) {
    const Solved s = model(skew, q, bits(0.0001f), bits(0.0001f), bits(1.0f));
    expect_solved(harness::checked_run(kSolve, solve_setup(skew, q, {bits(0.0001f), bits(0.0001f), bits(1.0f)})), s);
  }
}

// a0 = a1: each iteration reads the last one's writes as P.
TEST_F(Cell, OutputAsThePoint) {
  const Corners k = run_box(2.0f);
  const Vec p = {bits(1.0f), bits(3.0f), bits(-0.5f)};
  const Solved want = model(k, p, bits(0.001f), bits(0.001f), bits(1.0f), true);
  harness::Setup s = solve_setup(k, p, {}, true);
  expect_solved(harness::checked_run(kSolve, s), want);
}

// a0 at the three globals: each test reads its global when it runs, after
// the iteration's writes. Read once at the start, 0.001 and 1.0 would let
// the second iteration succeed; read in turn, |dv| < v' (negative) fails.
TEST_F(Cell, EachGlobalIsReadWhenItsTestRuns) {
  const Corners k = run_box(2.0f);
  const Vec p = {bits(1.0f), bits(3.0f), bits(-0.5f)};
  const Solved want = model(k, p, bits(0.001f), bits(0.001f), bits(1.0f), false, true);
  ASSERT_EQ(want.v0, -1);
  ASSERT_EQ(model(k, p, bits(0.001f), bits(0.001f), bits(1.0f)).v0, 0);
  harness::Setup s = solve_setup(k, p, {});
  s.init = [base = s.init](EeContext& c) {
    base(c);
    c.gpr[a0].lo = kTolU;
  };
  s.writes = {{kTolU, 12}};
  const harness::Outcome o = harness::checked_run(kSolve, s);
  EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(want.v0));
  EXPECT_EQ(o.ctx.gpr[a2].lo, want.a2);
  EXPECT_EQ(o.cycles, want.cycles);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd32(kTolU + 4 * i), want.uvw[i]) << "coordinate " << i;
}

// ---- 0x3E1330 ----

struct Element {
  u32 head[3];
  Vec point;
};

harness::Setup elements_setup(const std::vector<Element>& e, i64 n, const Corners& k) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                put_table(k);
                                wr32(kTolU, bits(0.001f));
                                wr32(kTolVW, bits(0.001f));
                                wr32(kBound, bits(1.0f));
                                for (u32 i = 0; i < e.size(); ++i) {
                                  for (u32 j = 0; j < 3; ++j) wr32(kArray + 24 * i + 4 * j, e[i].head[j]);
                                  for (u32 j = 0; j < 3; ++j) wr32(kArray + 24 * i + 12 + 4 * j, e[i].point[j]);
                                }
                                wr32(kArray + 24 * static_cast<u32>(e.size()), kMark);
                                c.fpr[20] = 0x3A3A3A3A;
                                c.gpr[a0].lo = kArray;
                                c.gpr[a1].lo = static_cast<u64>(n);
                              }),
          .writes = [&e] {
            harness::Spans w;
            for (u32 i = 0; i < e.size(); ++i) w.push_back({kArray + 24 * i + 12, 12});
            return w;
          }()};
}

TEST_F(Cell, ElementsTakeTheirCoordinatesInPlace) {
  const Corners k = run_box(2.0f);
  const std::vector<Element> e = {
      {{1, 2, 3}, {bits(1.0f), bits(-5.0f), bits(-0.5f)}},          // y below 0: solved as 0.0
      {{4, 5, 6}, {bits(0.5f), bits(3.0f), bits(0.25f)}},           // 0.0 < y kept (18)
      {{7, 8, 9}, {bits(-1.0f), 0x80000000u, bits(0.5f)}},          // -0.0: 0.0
      {{10, 11, 12}, {bits(0.25f), 0x00000001u, bits(-0.25f)}},     // exponent 0: 0.0
  };
  u64 cycles = 12 + 7;
  std::vector<Solved> want;
  for (const Element& el : e) {
    Vec p = el.point;
    const bool keep = lt(0, p[1]);
    if (!keep) p[1] = 0;
    want.push_back(model(k, p, bits(0.001f), bits(0.001f), bits(1.0f)));
    cycles += keep ? 18 : 17;
  }
  const harness::Setup s = elements_setup(e, static_cast<i64>(e.size()), k);
  const harness::Outcome o = harness::checked_run(kElements, s);
  for (u32 i = 0; i < e.size(); ++i) {
    for (u32 j = 0; j < 3; ++j) EXPECT_EQ(rd32(kArray + 24 * i + 4 * j), e[i].head[j]) << "element " << i;
    for (u32 j = 0; j < 3; ++j) EXPECT_EQ(rd32(kArray + 24 * i + 12 + 4 * j), want[i].uvw[j]) << "element " << i;
  }
  EXPECT_EQ(rd32(kArray + 24 * 4), kMark);
  EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(want.back().v0));
  EXPECT_EQ(o.ctx.fpr[20], 0x3A3A3A3Au);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r : {s0, s1, s2}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
  EXPECT_EQ(harness::own_cycles(kElements, kElements, 0x3E13C8, s).own, cycles);
  u64 total = cycles;
  for (const Solved& w : want) total += w.cycles;
  EXPECT_EQ(o.cycles, total);
}

TEST_F(Cell, NoElementsNoCall) {
  for (i64 n : {i64{0}, i64{-1}, static_cast<i64>(0xFFFFFFFF80000000ull)}) {
    SCOPED_TRACE(n);
    const std::vector<Element> e = {{{1, 2, 3}, {bits(1.0f), bits(2.0f), bits(3.0f)}}};
    const harness::Outcome o = harness::checked_run(kElements, elements_setup(e, n, run_box(2.0f)));
    EXPECT_EQ(rd32(kArray + 12), bits(1.0f));
    EXPECT_EQ(o.cycles, 17u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, harness::register_mark(v0)) << "v0 unchanged";
    EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, sp, gp, ra}));
  }
}

}  // namespace
