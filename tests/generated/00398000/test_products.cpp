// The 4.12 matrix products and vector transforms of unit 0x398000 (with the
// harness probes), the 64-bit multiply of unit 0x40C000 real beside them;
// every other unit is a recording stub. Results are checked against a
// reference in 64-bit integers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "tests/generated/common/geometry_test.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace geometry_test;
using L = kit::UnitInfo<0x398000>;

// The routines lie back to back in address order, so the next constant serves as the end of a
// routine when its own cycles are counted. The charges expected below are the words in between:
// kMulABC - kMulAB is 0x3B8 = 952 bytes, or 238 words, for 238 cycles. Moving one constant changes
// both the range and the count.
constexpr u32 kMulAB = 0x39A2B8, kMulABC = 0x39A670, kMulBA = 0x39AA38, kMulCurrent = 0x39ADF0;
constexpr u32 kShort = 0x39B1E0, kLong = 0x39B310, kShortCurrent = 0x39B4C8, kLongCurrent = 0x39B600;
constexpr u32 kRegs = 0x39B628, kCompose = 0x39B768, kEnd = 0x39B800;
constexpr u32 kMul64 = 0x40C898;

// Eighteen bytes are the nine halfwords of the matrix alone. The translation at +0x14 lies outside
// the span, so a routine run with only this has no leave to write there.
Spans current() { return {{kCurrentTransform, 18}}; }

using Products = Geometry<0x398000, 0x40C000>;

// Elements print row by row, three to a row, which is the order the failure messages show them in.
std::string show(const Mat& m) {
  std::string s;
  for (i16 e : m) s += std::to_string(e) + " ";
  return s;
}

// A matrix and a vector to turn by it.
struct MatVec {
  Mat m;
  Vec v;
};

// ---- matrix products -------------------------------------------------------------

struct ProductCase {
  const char* what;
  u32 routine;
  u32 dest;  // where the product goes
  // The whole charge, compared exactly. It does not depend on the elements, since one number
  // serves all the pairs.
  u64 cycles;
  bool frame;
};
constexpr ProductCase kProducts[] = {
    {"A = A.B", kMulAB, kA, 238, false},
    {"C = A.B", kMulABC, kC, 242, true},
    {"B = A.B", kMulBA, kB, 238, false},
};

TEST_F(Products, MatrixProductsMatchTheReference) {
  Values val(18111);
  // Identity on either side must give the other factor back, which tells a wrong element from a
  // wrong order of factors.
  std::vector<std::pair<Mat, Mat>> pairs = {{kIdentity, val.mat()}, {val.mat(), kIdentity}};
  // Elements of 1 against -1 and -4097: the quotients 0 and -1 that a plain
  // shift would make -1 and -2.
  pairs.push_back({{1, 1, 0, 0, 1, 1, 1, 0, 1}, {-1, -4097, 0, -4097, -1, 4097, -1, 0, -4097}});
  // Row 0 of A against column 0 of B sums three products of 2^30, and 3 * 2^30 is past a signed
  // 32-bit word. Divided by 0x1000 it is 786432, far more than a halfword element holds, so the
  // narrowing of the result is exercised as well.
  pairs.push_back({{-0x8000, -0x8000, -0x8000, 0x7FFF, 0x7FFF, 0x7FFF, -1, -1, -1},
                   {-0x8000, 0x7FFF, -1, -0x8000, 0x7FFF, -1, -0x8000, 0x7FFF, -1}});
  // The generator is seeded with a constant, so the same forty pairs come back in each run and a
  // failure can be repeated.
  for (int n = 0; n < 40; ++n) pairs.push_back({val.mat(), val.mat()});
  for (const ProductCase& k : kProducts) {
    for (const auto& [a, b] : pairs) {
      SCOPED_TRACE(testing::Message() << k.what << " A " << show(a) << " B " << show(b));
      const harness::Outcome o = run_at(k.routine,
                                        [&a, &b](EeContext& c) {
                                          put(kA, a);
                                          put(kB, b);
                                          // C starts as zeros, so a routine that stores nothing
                                          // there cannot pass on a product left by an earlier
                                          // pair.
                                          put(kC, Mat{});
                                          // The matrix ends at +0x12. This word covers the two
                                          // bytes of pad and the low half of the translation word
                                          // at +0x14, so a store one halfword too far changes it.
                                          wr32(kA + 0x12, 0x5A5A5A5A);  // pad and translation untouched
                                          wr32(kC + 0x12, 0x5A5A5A5A);
                                          wr32(kB + 0x12, 0x5A5A5A5A);
                                          c.gpr[a0].lo = kA;
                                          c.gpr[a1].lo = kB;
                                          // All three registers are set for the two-operand
                                          // routines too; those put the product over A or B and
                                          // must leave C alone.
                                          c.gpr[a2].lo = kC;
                                        },
                                        records() + scratch());
      const Mat want = mul(a, b);
      EXPECT_EQ(get_mat(k.dest), want);
      // The product is built in the scratch and then copied out, so the scratch must hold the same
      // nine elements as the destination once the routine is done.
      EXPECT_EQ(get_mat(kMatrixScratch), want);
      // A source is compared only when it is not the destination, where the product has rightly
      // replaced it.
      if (k.dest != kA) {
        EXPECT_EQ(get_mat(kA), a);
      }
      if (k.dest != kB) {
        EXPECT_EQ(get_mat(kB), b);
      }
      for (u32 m : {kA, kB, kC}) EXPECT_EQ(rd32(m + 0x12), 0x5A5A5A5Au);
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.dest);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      // The listed registers are the ones that may differ afterwards: v0, for one, carries the
      // returned address. Since sp is listed, it needs the comparison of its own above.
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, a2, t0, t1, t2, t3, t9, sp, gp, ra}));
      EXPECT_EQ(o.cycles, k.cycles);
      // The trace names the pair at fault, so stopping at the first failure avoids repeating it
      // for the remaining pairs and routines.
      if (HasFailure()) return;
    }
  }
}

// The destination is written only from the scratch: a source may be it.
TEST_F(Products, ADestinationThatIsASourceGetsTheWholeProduct) {
  // Both matrices are drawn once and the wanted products are computed from these copies, so a run
  // that overwrites its source cannot spoil the expectation.
  Values val(7);
  const Mat a = val.mat(), b = val.mat();
  const struct {
    const char* what;
    // x, y and z go to a0, a1 and a2. Storing elements as they are computed would make later rows
    // read replaced sources, which these aliased addresses would expose.
    u32 routine, x, y, z;
    Mat want;
  } cases[] = {
      {"A = A.A", kMulAB, kA, kA, 0, mul(a, a)},
      {"B = B.B", kMulBA, kA, kA, 0, mul(a, a)},
      {"C = A.B with C = A", kMulABC, kA, kB, kA, mul(a, b)},
      {"C = A.B with C = B", kMulABC, kA, kB, kB, mul(a, b)},
      {"C = A.A with C = A", kMulABC, kA, kA, kA, mul(a, a)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    run_at(k.routine,
           [&](EeContext& c) {
             put(kA, a);
             put(kB, b);
             c.gpr[a0].lo = k.x;
             c.gpr[a1].lo = k.y;
             c.gpr[a2].lo = k.z;
           },
           records() + scratch());
    // Both two-operand routines leave the product at kA here: kMulBA writes through a1, and its
    // case passes kA there too. Only the three-operand routine has its destination in z.
    EXPECT_EQ(get_mat(k.routine == kMulABC ? k.z : kA), k.want);
  }
}

// The result is G.A and not A.G, the current matrix being the left factor. Only the matrix
// changes; this is no full composition, so the translation has to come through as it was.
TEST_F(Products, TheCurrentTransformTakesAOnTheRight) {
  Values val(241);
  for (int n = 0; n < 30; ++n) {
    // The first round has G as identity and the second has A, so each factor is seen passing
    // through alone before the random pairs.
    const Mat g = n == 0 ? kIdentity : val.mat();
    const Mat a = n == 1 ? kIdentity : val.mat();
    const Vec t = val.vec();
    SCOPED_TRACE(testing::Message() << "G " << show(g) << " A " << show(a));
    // The spans given are the current matrix only, without the matrix scratch, so the product has
    // to be held in registers until it is stored.
    const harness::Outcome o = run_at(kMulCurrent,
                                      [&](EeContext& c) {
                                        put(kCurrentTransform, g);
                                        put(kCurrentTransform + 0x14, t);
                                        put(kA, a);
                                        c.gpr[a0].lo = kA;
                                      },
                                      current());
    EXPECT_EQ(get_mat(kCurrentTransform), mul(g, a));
    EXPECT_EQ(get_vec(kCurrentTransform + 0x14), t);
    EXPECT_EQ(get_mat(kA), a);
    // The returned address is the argument A, not the transform that was written, unlike the other
    // products, which return their destination.
    EXPECT_EQ(o.ctx.gpr[v0].lo, kA);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, t0, t1, t2, t3, t4, t5, t6, t9, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 252u);
    if (HasFailure()) return;
  }
  // A as the current transform itself: its elements are all read first.
  const Mat g = val.mat();
  run_at(kMulCurrent,
         [&](EeContext& c) {
           put(kCurrentTransform, g);
           c.gpr[a0].lo = kCurrentTransform;
         },
         current());
  EXPECT_EQ(get_mat(kCurrentTransform), mul(g, g));
}

// ---- vectors ----------------------------------------------------------------------

TEST_F(Products, ShortVectorsByAMatrixOrTheCurrentTransform) {
  Values val(242);
  for (const bool cur : {false, true}) {
    for (int n = 0; n < 30; ++n) {
      const Mat m = n == 0 ? kIdentity : val.mat();
      // A braced list is evaluated from left to right, so the three draws keep their order and the
      // sequence repeats on any compiler.
      const std::array<i16, 3> v = {val.element(), val.element(), val.element()};
      SCOPED_TRACE(testing::Message() << (cur ? "current " : "M ") << show(m) << " v " << v[0] << " " << v[1]
                                      << " " << v[2]);
      const harness::Outcome o = run_at(cur ? kShortCurrent : kShort,
                                        [&](EeContext& c) {
                                          put(cur ? kCurrentTransform : kA, m);
                                          put(kV, v);
                                          put(kR, Vec{});
                                          // With the matrix implied, the arguments move down by
                                          // one: the vector is in a0 and the result in a1. The a2
                                          // value is needed only by the form that takes a matrix.
                                          c.gpr[a0].lo = cur ? kV : kA;
                                          c.gpr[a1].lo = cur ? kR : kV;
                                          c.gpr[a2].lo = kR;
                                        },
                                        {{kR, 12}});
      // The halfwords are widened to words before the reference turns them; the result is three
      // 32-bit words, hence the twelve bytes allowed.
      EXPECT_EQ(get_vec(kR), transform(m, {v[0], v[1], v[2]}));
      EXPECT_EQ(o.ctx.gpr[v0].lo, kR);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, a2, t0, t1, t2, t3, t9, sp, gp, ra}));
      // These are the word counts of the two routines: 0x130 / 4 = 76 and 0x138 / 4 = 78.
      EXPECT_EQ(o.cycles, cur ? 78u : 76u);
      if (HasFailure()) return;
    }
  }
}

// Each row's word is stored before the next row reads the vector: a result
// over its own short vector feeds rows 1 and 2 with row 0's word.
TEST_F(Products, AShortTransformOverItsVectorReadsWhatRowZeroStored) {
  const Mat m = {0x1000, 0, 0, 0x1000, 0x1000, 0, 0, 0, 0x1000};
  run_at(kShort,
         [&](EeContext& c) {
           put(kA, m);
           // The short vector takes six bytes and the result twelve at the same address. Row 0's
           // word therefore covers x and y, and row 1's word covers z.
           put(kR, std::array<i16, 3>{3, 5, 7});
           c.gpr[a0].lo = kA;
           c.gpr[a1].lo = kR;
           c.gpr[a2].lo = kR;
         },
         {{kR, 12}});
  // Row 0's 3 turns v into (3, 0, 7); row 1's 3 into (3, 0, 3). Read at once,
  // v would give (3, 8, 7).
  EXPECT_EQ(get_vec(kR), (Vec{3, 3, 3}));
}

TEST_F(Products, LongVectorsTakeSixtyFourBitProducts) {
  Values val(243);
  // The second case passes 32 bits even after the division: INT32_MIN * -0x8000 is 2^46, or 2^34
  // after dividing by 0x1000. Row 0 adds three of these, and the low word kept from 3 * 2^34 is 0.
  std::vector<MatVec> cases = {
      {{0x1000, 0, 0, 0x1000, 0, 0, 0x1000, 0, 0}, {0x7FFFFFFF, 0, 0}},
      {{-0x8000, -0x8000, -0x8000, 0x7FFF, 0x7FFF, 0x7FFF, -1, -4097, 1}, {INT32_MIN, INT32_MIN, INT32_MIN}},
      {kIdentity, {-1, -4097, 4095}},
  };
  for (int n = 0; n < 25; ++n) cases.push_back({val.mat(), val.vec()});
  for (const MatVec& k : cases) {
    SCOPED_TRACE(testing::Message() << "M " << show(k.m) << " v " << k.v[0] << " " << k.v[1] << " " << k.v[2]);
    const harness::Outcome o = run_at(kLong,
                                      [&](EeContext& c) {
                                        put(kA, k.m);
                                        put(kV, k.v);
                                        c.gpr[a0].lo = kA;
                                        c.gpr[a1].lo = kV;
                                        c.gpr[a2].lo = kR;
                                      },
                                      Spans{{kR, 12}} + scratch());
    const Vec want = transform(k.m, k.v, true);
    EXPECT_EQ(get_vec(kR), want);
    // The three words are gathered in the vector scratch before the copy to the result, which is
    // what lets a result replace its own vector.
    EXPECT_EQ(get_vec(kVectorScratch), want);
    EXPECT_EQ(get_vec(kV), k.v);
    EXPECT_EQ(o.ctx.gpr[v0].lo, kR);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // No saved register is on the list, so one used to hold a value across the multiply calls has
    // to be restored. The charge is left to the next test, which separates out the multiplies.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, gp, ra}));
    if (HasFailure()) return;
  }
  // The first case: 0x7FFFFFF000 held whole, so each row keeps 0x7FFFFFFF.
  EXPECT_EQ(transform(cases[0].m, cases[0].v, true), (Vec{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}));
}

TEST_F(Products, LongTransformsChargeTheirOwnCodeOnceAndMayWriteOverTheirVector) {
  Values val(244);
  const Mat m = val.mat(), g = val.mat();
  const Vec v = val.vec();
  // Memory is filled again for each run, which matters because a2 points at the vector and a run
  // replaces it with the result.
  const auto init = [&](EeContext& c) {
    put(kA, m);
    put(kCurrentTransform, g);
    put(kV, v);
    c.gpr[a0].lo = kA;
    c.gpr[a1].lo = kV;
    c.gpr[a2].lo = kV;
  };
  const Spans writes = Spans{{kV, 12}} + scratch();
  // Every word of 0x39B310 runs once; nine products charge in unit 0x40C000.
  EXPECT_EQ(own(kLong, kShortCurrent, init, writes), 110u);
  const harness::Outcome o = run_at(kLong, init, writes);
  EXPECT_EQ(get_vec(kV), transform(m, v, true));
  // Counts only what is charged inside the multiply while the same transform runs. Added to the
  // 110 it must give the whole charge, so nothing else may be called.
  const u64 mul64 = harness::own_cycles(kLong, kMul64, kMul64 + 0x60, setup(init, writes)).own;
  EXPECT_EQ(o.cycles, 110u + mul64);
  // Nine multiplies of equal cost give a multiple of nine; a remainder would mean a missing call
  // or a charge that varies with the operands.
  EXPECT_EQ(mul64 % 9, 0u);

  // 0x39B600: the same through the current transform, a0 = v, a1 = r.
  const auto cur = [&](EeContext& c) {
    // init puts the vector back after the run above wrote over it. The two lines that follow then
    // replace a0 and a1, while a2 keeps its old value.
    init(c);
    c.gpr[a0].lo = kV;
    c.gpr[a1].lo = kR;
  };
  const Spans cur_writes = Spans{{kR, 12}} + scratch();
  const harness::Outcome p = run_at(kLongCurrent, cur, cur_writes);
  EXPECT_EQ(get_vec(kR), transform(g, v, true));
  EXPECT_EQ(p.ctx.gpr[v0].lo, kR);
  EXPECT_EQ(p.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(own(kLongCurrent, kRegs, cur, cur_writes), 10u);
  // The wrapper costs its ten words, 0x28 / 4, plus a complete long transform. The two runs use
  // different matrices, so this holds only while the multiply's charge is independent of its
  // operands.
  EXPECT_EQ(p.cycles, 10u + o.cycles);
}

// ---- the vector in registers ---------------------------------------------------------

TEST_F(Products, AVectorInRegistersGoesToThreeWordsAndWraps) {
  Values val(256);
  std::vector<MatVec> cases = {
      // 0x00100000 * 0x1000 is 2^32: its low 32 bits are 0.
      {{0x1000, 0, 0, 0, 0x1000, 0, 0, 0, 0x1000}, {0x00100000, 0x00100000, 5}},
      {kIdentity, {-1, -4097, 0x7FFFFFFF}},
  };
  for (int n = 0; n < 30; ++n) cases.push_back({val.mat(), val.vec()});
  constexpr u32 kX = kR, kY = kR + 0x10, kZ = kR + 0x08;  // apart and out of order
  for (const MatVec& k : cases) {
    SCOPED_TRACE(testing::Message() << "M " << show(k.m) << " v " << k.v[0] << " " << k.v[1] << " " << k.v[2]);
    const harness::Outcome o = run_at(kRegs,
                                      [&](EeContext& c) {
                                        put(kA, k.m);
                                        c.gpr[a0].lo = kA;
                                        // Only the low 32 bits count.
                                        c.gpr[a1].lo = sx(static_cast<u32>(k.v[0])) ^ 0x1234000000000000ull;
                                        // The three elements arrive in different forms: a1 with
                                        // altered upper bits, a2 zero-extended and a3
                                        // sign-extended. A negative a2 is thus a large positive
                                        // 64-bit value unless the routine works on 32 bits.
                                        c.gpr[a2].lo = static_cast<u32>(k.v[1]);
                                        c.gpr[a3].lo = sx(static_cast<u32>(k.v[2]));
                                        c.gpr[t0].lo = kX;
                                        c.gpr[t1].lo = kY;
                                        c.gpr[t2].lo = kZ;
                                      },
                                      Spans{{kX, 4}, {kY, 4}, {kZ, 4}} + scratch());
    const Vec want = transform(k.m, k.v);
    EXPECT_EQ(static_cast<i32>(rd32(kX)), want[0]);
    EXPECT_EQ(static_cast<i32>(rd32(kY)), want[1]);
    EXPECT_EQ(static_cast<i32>(rd32(kZ)), want[2]);
    EXPECT_EQ(get_vec(kVectorScratch), want);
    // v0 and v1 finish with the second and third results, sign-extended, rather than with an
    // address.
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(want[1])));
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(static_cast<u32>(want[2])));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t9, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 80u);
    if (HasFailure()) return;
  }
  // Checks the reference itself: with 64-bit products the same element would be 2^32 / 0x1000 =
  // 0x00100000 instead of 0.
  EXPECT_EQ(transform(cases[0].m, cases[0].v)[0], 0);
}

// ---- composition -----------------------------------------------------------------

struct Transform {
  Mat m;
  Vec t;
};

// The translation starts at +0x14 because the matrix fills 18 bytes and two of pad bring the words
// to a multiple of four.
void put_transform(u32 a, const Transform& x) {
  put(a, x.m);
  put(a + 0x14, x.t);
}

// A applied to B's result is A.m(B.m x + B.t) + A.t, so the matrix is A.m.B.m and the translation
// A.t + A.m B.t.
TEST_F(Products, ComposingAppliesBThenA) {
  Values val(257);
  for (int n = 0; n < 20; ++n) {
    const Transform a{n == 0 ? kIdentity : val.mat(), val.vec()}, b{val.mat(), val.vec()};
    // C apart, C = A and C = B.
    for (const u32 dest : {kC, kA, kB}) {
      SCOPED_TRACE(testing::Message() << "case " << n << " C at 0x" << std::hex << dest);
      const auto init = [&](EeContext& c) {
        put_transform(kA, a);
        put_transform(kB, b);
        put_transform(kC, Transform{});
        c.gpr[a0].lo = kA;
        c.gpr[a1].lo = kB;
        c.gpr[a2].lo = dest;
      };
      const harness::Outcome o = run_at(kCompose, init, records() + scratch());
      const Mat m = mul(a.m, b.m);
      // With C = A, A.m is the product by the time B.t is turned.
      const Vec w = transform(dest == kA ? m : a.m, b.t, true);
      Vec t{};
      // The sum is made in 64 bits and cut to its low word, so it wraps as the console's addition
      // does without overflowing a signed type on the host.
      for (int k = 0; k < 3; ++k) t[k] = low32(i64{a.t[k]} + w[k]);
      EXPECT_EQ(get_mat(dest), m);
      EXPECT_EQ(get_vec(dest + 0x14), t);
      if (dest != kA) {
        EXPECT_EQ(get_mat(kA), a.m);
      }
      if (dest != kB) {
        EXPECT_EQ(get_vec(kB + 0x14), b.t);
      }
      EXPECT_EQ(o.ctx.gpr[v0].lo, dest);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, t0, t1, t2, t3, t9, sp, gp, ra}));
      // Runs the case again and counts only the code from 0x39B768 to kEnd, 0x98 / 4 = 38 words.
      // The routines it calls charge outside that range.
      EXPECT_EQ(own(kCompose, kEnd, init, records() + scratch()), 38u);
      if (HasFailure()) return;
    }
  }
}

// ---- the entry sweep -------------------------------------------------------------------

TEST_F(Products, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kMulAB, kEnd}});
  EXPECT_EQ(mine.size() - 1, 22u);
  // Entries from different routines share one setup, so the spans are the union of what they
  // write, the current transform included.
  const harness::Setup s = sweep_setup(records() + scratch() + current(), 0xB0);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

// Every routine of the unit is written; the key-stream routines 0x398070 and
// 0x3980D8 answer as missing code at their own addresses while the game's
// constants are unknown, so their four entries are all that miss.
TEST_F(Products, TheUnitsOtherEntriesStillMiss) {
  // The two ranges leave out 0x398070 up to 0x398100, the stretch that holds both key-stream
  // routines.
  const std::vector<u32> mine = harness::entries_in<L>({{0x398000, 0x398070}, {0x398100, 0x39C000}});
  EXPECT_EQ(unit_test::expect_misses_outside<L>(mine), 4u);
}

}  // namespace
