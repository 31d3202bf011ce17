// The square roots through the console's float unit and the geometry
// wrappers of unit 0x398000 (with the harness probes; the projection and
// the rotation builder they call are the unit's own). Checked against the
// host's square root; the sine table is made from the host's sine.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "tests/generated/common/geometry_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace geometry_test;
using L = kit::UnitInfo<0x398000>;

constexpr u32 kRoot12 = 0x398548, kRoot = 0x3985D8, kProjectX = 0x398600, kProjectPoint = 0x398658;
// As in the addresses above, a neighbour ends the range when own cycles are counted, so the order
// matters. The last routine is the two words before kEnd.
constexpr u32 kFine = 0x398690, kFineTriple = 0x3986D8, kConst1 = 0x3986F0, kConst6 = 0x3986F8, kEnd = 0x398700;
constexpr u32 kProject = 0x39BC08, kZYX = 0x39BAE8;
// The address is relative to the global pointer and follows kGp; scene() stores 640 there.
constexpr u32 kDistance = kGp - 0x647C;

using Roots = Geometry<0x398000>;

// ---- the roots ----------------------------------------------------------------------

TEST_F(Roots, IntegerRootAgainstTheHostBelowTwoToTheTwentyFour) {
  // Every square and every one less than a square, then a random sample:
  // straight through the unit, the charge with each.
  std::vector<u32> values;
  // s * s - 1 is where a root rounded up would show: 4096 * 4096 - 1 must give 4095. Integers
  // below 2^24 are exact in a float, so only the root itself can round.
  for (u32 s = 1; s <= 4096; ++s) values.insert(values.end(), {s * s, s * s - 1});
  std::mt19937 rng(55);
  for (int n = 0; n < 200000; ++n) values.push_back(rng() & 0xFFFFFF);
  // Calls go straight into the shared context instead of through run_at. Registers therefore carry
  // over between calls, and the argument, return address and budget have to be set again each
  // time.
  EeContext& c = ps2::live_context;
  u32 wrong = 0;
  for (const u32 n : values) {
    if (n >= 1u << 24) continue;  // 4096^2 itself
    c.gpr[a0].lo = n;
    c.gpr[ra].lo = 0x1000;
    harness::set_budget(c, 1000);
    L::fn(c, kit::entry_of<0x398000>(kRoot), 0);
    // wrong is raised only on a mismatch, by the order of the && operands. The first five are
    // reported and the rest just counted, so a broken root does not flood the log.
    if ((c.gpr[v0].lo != host_root(static_cast<u32>(n)) || c.budget != 1000 - 6) && wrong++ < 5)
      ADD_FAILURE() << "n " << n << " gave " << c.gpr[v0].lo << " charging " << 1000 - c.budget;
  }
  EXPECT_EQ(wrong, 0u);
}

TEST_F(Roots, RootsInEveryModeWithTheirFloatRegisters) {
  const struct {
    u32 routine;
    i32 n;
    // Negative inputs give the root of their magnitude, so -9 gives 3. In the 20.12 form the
    // result is 64 * sqrt(n): 0x4000 gives 64 * 128 = 0x2000, and 0x2000 gives 5792.6, cut to
    // 0x16A0.
    u64 want;
    u64 cycles;
  } cases[] = {
      {kRoot, 10, 3, 6},          {kRoot, -9, 3, 6},          {kRoot, 0, 0, 6},
      {kRoot, 0x7FFFFFFF, 46340, 6},
      {kRoot12, 0x1000, 0x1000, 12}, {kRoot12, 0x4000, 0x2000, 12}, {kRoot12, -0x1000, 0x1000, 12},
      {kRoot12, 0, 0, 12},        {kRoot12, 0x2000, 0x16A0, 12},  // 1.41418 in 20.12, truncated
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "routine 0x" << std::hex << k.routine << " n " << std::dec << k.n);
    const harness::Outcome o = run_at(k.routine, [&](EeContext& c) { c.gpr[a0].lo = sx(static_cast<u32>(k.n)); }, {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_EQ(o.ctx.fpr[1], static_cast<u32>(k.want));  // the integer, in f1
    // f0 still has its fraction, about 3.16 for an input of 10, so it is truncated before the
    // comparison.
    EXPECT_EQ(static_cast<u64>(std::bit_cast<float>(o.ctx.fpr[0])), k.want);  // the root before it, in f0
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, sp, gp, ra}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the projection wrappers ------------------------------------------------------------

class ProjectionWrappers : public Roots {
 protected:
  // The matrix has elements off the diagonal, so the screen x depends on y as well and a wrapper
  // that mixed up its arguments would show.
  static void scene(EeContext&) {
    put(kCurrentTransform, Mat{0x1000, 0x200, 0, -0x100, 0x1000, 0, 0, 0x80, 0x1000});
    put(kCurrentTransform + 0x14, Vec{30, -40, 2000});
    wr32(kDistance, 640);
    wr32(kOffsetX, 0x00010140);
    wr32(kOffsetY, 0xF0);
  }
  // The point and depth the projection itself gives for the short vector.
  static std::pair<u32, u64> projected(std::array<i16, 3> v) {
    // The expected point comes from running the projection itself, so the tests below judge only
    // what the wrappers add. It writes to kR + 0x10, apart from the wrappers' own result at kR.
    const harness::Outcome o = run_at(kProject,
                                      [v](EeContext& c) {
                                        scene(c);
                                        put(kV, v);
                                        c.gpr[a0].lo = kV;
                                        c.gpr[a1].lo = kR + 0x10;
                                      },
                                      {{kR + 0x10, 4}});
    return {rd32(kR + 0x10), o.ctx.gpr[v0].lo};
  }
};

TEST_F(ProjectionWrappers, TheXWrapperKeepsOnlyTheScreenX) {
  // The third vector has the halfword extremes. The last one's z of -2000 meets the translation of
  // 2000, so the projection is also reached with a z of 0.
  const std::array<std::array<i16, 3>, 4> vectors = {{{100, -50, 0}, {-3000, 2000, -1500}, {0x7FFF, -0x8000, 5}, {0, 0, -2000}}};
  for (const auto& v : vectors) {
    SCOPED_TRACE(testing::Message() << v[0] << " " << v[1] << " " << v[2]);
    const auto [point, depth] = projected(v);
    const auto init = [&](EeContext& c) {
      scene(c);
      wr32(kR, 0xA5A5A5A5);
      // Only the low halfwords count.
      c.gpr[a0].lo = sx(0x12340000u | static_cast<u16>(v[0]));
      // A negative y arrives without its sign: -50 is 0xFFCE under unrelated upper bits, and the
      // wrapper has to extend the halfword itself.
      c.gpr[a1].lo = 0xFFFF000000000000ull | static_cast<u16>(v[1]);
      c.gpr[a2].lo = sx(static_cast<u32>(v[2]));
      c.gpr[a3].lo = kR;
    };
    const harness::Outcome o = run_at(kProjectX, init, {{kR, 2}});
    EXPECT_EQ(rd16(kR), static_cast<u16>(point));
    EXPECT_EQ(rd16(kR + 2), 0xA5A5u);  // the y is dropped
    EXPECT_EQ(o.ctx.gpr[v0].lo, depth);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(own(kProjectX, kProjectPoint, init, {{kR, 2}}), 22u);
    // The wrapper's 22 words plus 136 for the projection, the same for all four vectors, the one
    // with z at 0 included.
    EXPECT_EQ(o.cycles, 22u + 136u);
    if (HasFailure()) return;
  }
}

TEST_F(ProjectionWrappers, ThePointWrapperStoresTheWholePoint) {
  const std::array<i16, 3> v = {-700, 300, 100};
  const auto [point, depth] = projected(v);
  const auto init = [&](EeContext& c) {
    scene(c);
    put(kV, v);
    c.gpr[a0].lo = kV;
    c.gpr[a1].lo = kR;
  };
  const harness::Outcome o = run_at(kProjectPoint, init, {{kR, 4}});
  // The word holds both coordinates, x in the low half and y in the high half, so one comparison
  // covers the pair.
  EXPECT_EQ(rd32(kR), point);
  EXPECT_EQ(o.ctx.gpr[v0].lo, depth);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(own(kProjectPoint, kFine, init, {{kR, 4}}), 14u);
  EXPECT_EQ(o.cycles, 14u + 136u);
}

// ---- the fine-angle wrappers ---------------------------------------------------------------

i16 coarse(i32 fine) { return static_cast<i16>(static_cast<i16>(fine) >> 4); }

TEST_F(Roots, FineAnglesAreSixteenthsOfTheBuildersSteps) {
  // The triple as the wrapper stores it on its frame, and the matrix.
  const std::array<i32, 3> triples[] = {{0x7FFF, -0x8000, 0}, {0x8000, 0x7FFF, 0x10}, {0x1234, -0x4321, 0xFFFF},
                                        {0, 0, 0}};
  // The triple lies below the caller's stack pointer and is read after the return, while the bytes
  // are still in place. The address is the same in both modes, so the form that loads from memory
  // takes no stack of its own.
  constexpr u32 kTriple = kSp - 0x20;
  for (const auto& t : triples) {
    for (const bool from_memory : {false, true}) {
      SCOPED_TRACE(testing::Message() << t[0] << " " << t[1] << " " << t[2] << (from_memory ? " from memory" : ""));
      const auto init = [&](EeContext& c) {
        put(kB, Mat{});
        if (from_memory) {
          put(kA, std::array<i16, 3>{static_cast<i16>(t[0]), static_cast<i16>(t[1]), static_cast<i16>(t[2])});
          c.gpr[a0].lo = kA;
          c.gpr[a1].lo = kB;
        } else {
          // 0xFFFF is passed as positive 65535, yet counts as the halfword -1; 0x8000 likewise
          // counts as -0x8000.
          c.gpr[a0].lo = sx(static_cast<u32>(t[0]));
          c.gpr[a1].lo = static_cast<u32>(t[1]) | 0xABCD00000000ull;  // only the low halfword counts
          c.gpr[a2].lo = sx(static_cast<u32>(t[2]));
          c.gpr[a3].lo = kB;
        }
      };
      const Spans writes = Spans{{kB, 18}} + scratch();
      const harness::Outcome o = run_at(from_memory ? kFineTriple : kFine, init, writes);

      // The shift is arithmetic and rounds down: -0x4321 is -17185 and gives -1075, not -1074, and
      // 0xFFFF stays -1.
      const i16 ax = coarse(t[0]), ay = coarse(t[1]), az = coarse(t[2]);
      EXPECT_EQ(static_cast<i16>(rd16(kTriple)), ax);
      EXPECT_EQ(static_cast<i16>(rd16(kTriple + 2)), ay);
      EXPECT_EQ(static_cast<i16>(rd16(kTriple + 4)), az);
      // The grouping matters as well as the order, because each fixed-point product drops low
      // bits: Z.Y is formed first and then multiplied by X.
      EXPECT_EQ(get_mat(kB), mul(mul(rotation(z, az), rotation(y, ay)), rotation(x, ax)));
      EXPECT_EQ(o.ctx.gpr[v0].lo, kB);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      // 0x398690's own code, the builder's 586 besides; the triple's loads 5 more.
      const u32 start = from_memory ? kFineTriple : kFine;
      // This range is counted from either start, so the memory form must pass through all of
      // 0x398690's own code after its loads.
      EXPECT_EQ(harness::own_cycles(start, kFine, kFineTriple, setup(init, writes)).own, 17u);
      if (from_memory) {
        EXPECT_EQ(harness::own_cycles(start, kFineTriple, kConst1, setup(init, writes)).own, 5u);
      }
      EXPECT_EQ(o.cycles, (from_memory ? 5u : 0u) + 17u + 586u);
      if (HasFailure()) return;
    }
  }
  EXPECT_EQ(coarse(0x7FFF), 0x7FF);
  EXPECT_EQ(coarse(0x8000), -0x800);
}

TEST_F(Roots, TheConstants) {
  // Each routine is two words long, which is its whole charge, and the empty spans allow no write
  // to memory.
  for (const auto& [routine, want] : {std::pair{kConst1, 0x10000u}, std::pair{kConst6, 0x60000u}}) {
    const harness::Outcome o = run_at(routine, [](EeContext&) {}, {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 2u);
  }
}

TEST_F(Roots, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kRoot12, kEnd}});
  EXPECT_EQ(mine.size() - 1, 11u);
  // The current transform is not among the spans, as these routines read it through the projection
  // but do not change it.
  const harness::Setup s = sweep_setup(records() + scratch(), 0x40);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
