// The rotation matrices, the transposition and the setters of the current
// transform and the screen offset of unit 0x398000 (with the harness
// probes; the products they call are the unit's own). The sine table is game
// data: the test makes it from the host's sine, rounded to 4.12.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "tests/generated/common/geometry_test.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace geometry_test;
using L = kit::UnitInfo<0x398000>;

// Runs the routines by address on a prepared register context and compares the memory and
// registers they leave with results computed on the host by `rotation`, `mul` and `transpose`.
// Inputs go into records at kA and kB: nine 16-bit elements in 18 bytes, a two-byte gap, then
// three 32-bit translation words at +0x14. Each run also names the spans the routine may write and
// checks its cycle count. The single-axis results come first because the three-angle test builds
// its expected matrices and cycle total from the same pieces. The last test starts from all the
// entries in the range rather than from routine starts alone.
constexpr u32 kTranspose = 0x39B800, kRotX = 0x39B8B8, kRotY = 0x39B918, kRotZ = 0x39B978;
constexpr u32 kXYZ = 0x39B9D8, kYXZ = 0x39BA60, kZYX = 0x39BAE8;
constexpr u32 kSetMatrix = 0x39BB70, kSetTranslation = 0x39BBC8, kSetOffset = 0x39BBF0, kEnd = 0x39BC08;

using Rotations = Geometry<0x398000>;

TEST(SineTable, TheTablesCosineIsTheHostsCosine) {
  // A quarter turn is 0x400 of 0x1000 steps, so the sine at i + 0x400 is the cosine at i: i = 0
  // gives 4096 and i = 0x400 gives 0. The index runs up to 0x13FF, past one full turn.
  for (u32 i = 0; i < 0x1000; ++i)
    ASSERT_EQ(host_sine(i + 0x400), std::lround(std::cos(i * (2.0 * std::numbers::pi / 4096.0)) * 4096.0)) << i;
}

TEST_F(Rotations, SingleAxisRotationsReadTheTableAtTheLowTwelveBits) {
  const struct {
    u32 routine;
    Axis axis;
  } routines[] = {{kRotX, x}, {kRotY, y}, {kRotZ, z}};
  // Several angles share their low twelve bits: -0x400 and 0xC00; 0xFFF, -1 and 0x7FFF; 0, 0x1000
  // and -0x8000. 0x12345 does not fit in 16 bits and must act as 0x345.
  std::vector<i64> angles = {0, 0x1000, -0x400, 0xC00, 0x400, 0x800, 0xFFF, -1, 0x7FFF, -0x8000, 0x12345};
  for (i64 a = 0x17; a < 0x1000; a += 0x95) angles.push_back(a);
  for (const auto& r : routines) {
    for (const i64 angle : angles) {
      SCOPED_TRACE(testing::Message() << "routine 0x" << std::hex << r.routine << " angle " << angle);
      const harness::Outcome o = run_at(r.routine,
                                        [angle](EeContext& c) {
                                          put(kA, Mat{});
                                          // The matrix ends at 0x12, so these seven halfwords mark
                                          // the gap and the translation, which a rotation must
                                          // leave alone.
                                          for (u32 k = 0x12; k < 0x20; k += 2) wr16(kA + k, 0x5A5A);
                                          // The cast carries the sign through all 64 bits, so -1
                                          // enters the register as all ones.
                                          c.gpr[a0].lo = static_cast<u64>(angle);
                                          c.gpr[a1].lo = kA;
                                        },
                                        {{kA, 18}});
      EXPECT_EQ(get_mat(kA), rotation(r.axis, angle));
      for (u32 k = 0x12; k < 0x20; k += 2) EXPECT_EQ(rd16(kA + k), 0x5A5Au);
      EXPECT_EQ(o.ctx.gpr[v0].lo, kA);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, t0, t1, t2, t3, t4, sp, gp, ra}));
      // The single-axis routines lie 0x60 bytes apart, which is 24 four-byte instructions, one
      // cycle for each.
      EXPECT_EQ(o.cycles, 24u);
      // The EXPECT checks let one case report all its mismatches; stopping here keeps the
      // remaining angles from repeating them.
      if (HasFailure()) return;
    }
  }
  // Only the low twelve bits count; angle 0 is the identity.
  EXPECT_EQ(rotation(x, 0), kIdentity);
  EXPECT_EQ(rotation(y, 0x1000), rotation(y, 0));
  EXPECT_EQ(rotation(z, -0x400), rotation(z, 0xC00));
}

TEST_F(Rotations, ThreeAnglesComposeInTheirOrderAndLeaveTheTranslation) {
  const struct {
    const char* what;
    u32 routine;
    Axis first, second, third;
  } orders[] = {{"X.Y.Z", kXYZ, x, y, z}, {"Y.X.Z", kYXZ, y, x, z}, {"Z.Y.X", kZYX, z, y, x}};
  Values val(18112);
  std::vector<std::array<i16, 3>> triples = {{0, 0, 0}, {0x400, 0, 0}, {0, 0x400, 0x800}, {-1, 0x1000, -0x400}};
  // Braced initializers are evaluated left to right, so the three elements are drawn in a fixed
  // order.
  for (int n = 0; n < 12; ++n) triples.push_back({val.element(), val.element(), val.element()});
  const Vec t = {0x11111111, -2, 0x7FFFFFFF};
  for (const auto& o : orders) {
    for (const auto& angles : triples) {
      SCOPED_TRACE(testing::Message() << o.what << " angles " << angles[0] << " " << angles[1] << " " << angles[2]);
      const auto init = [&](EeContext& c) {
        put(kA, angles);
        put(kB, Mat{});
        put(kB + 0x14, t);
        c.gpr[a0].lo = kA;
        c.gpr[a1].lo = kB;
      };
      // The translation at kB + 0x14 lies outside the 18 bytes declared here as writable.
      const harness::Outcome r = run_at(o.routine, init, Spans{{kB, 18}} + scratch());
      // The axis is also the index into the triple, so the angles keep their places in memory
      // whatever the order of multiplication; Z.Y.X starts with the angle stored for z.
      const auto pick = [&](Axis a) { return rotation(a, angles[a]); };
      // The grouping matters as well as the order, because fixed-point products lose low bits and
      // the other grouping may differ slightly.
      EXPECT_EQ(get_mat(kB), mul(mul(pick(o.first), pick(o.second)), pick(o.third)));
      EXPECT_EQ(get_vec(kB + 0x14), t);
      EXPECT_EQ(r.ctx.gpr[v0].lo, kB);
      EXPECT_EQ(r.ctx.gpr[sp].lo, kSp);
      EXPECT_TRUE(harness::registers_kept(r.ctx, {v0, a0, a1, a2, t0, t1, t2, t3, t4, t9, sp, gp, ra}));
      // Every word of the routine once; three rotations and two products.
      EXPECT_EQ(own(o.routine, o.routine + 0x88, init, Spans{{kB, 18}} + scratch()), 34u);
      // 34 + 72 + 242 + 238 = 586 cycles; the 24 for a rotation is the figure checked in the
      // single-axis test.
      EXPECT_EQ(r.cycles, 34u + 3 * 24u + 242u + 238u);
      if (HasFailure()) return;
    }
  }
  EXPECT_EQ(mul(mul(rotation(x, 0), rotation(y, 0)), rotation(z, 0)), kIdentity);
}

TEST_F(Rotations, TransposeGoesThroughTheScratchAndCopiesTheTranslation) {
  Values val(260);
  // The second destination is the source itself. Transposing in place needs the scratch matrix,
  // since direct writes would replace elements not yet read.
  for (const u32 dest : {kB, kA}) {
    for (int n = 0; n < 10; ++n) {
      const Mat a = val.mat();
      const Vec t = val.vec();
      SCOPED_TRACE(testing::Message() << "to 0x" << std::hex << dest << " case " << n);
      const harness::Outcome o = run_at(kTranspose,
                                        [&](EeContext& c) {
                                          put(kA, a);
                                          put(kA + 0x14, t);
                                          wr16(kA + 0x12, 0x5A5A);
                                          put(kB, Mat{});
                                          put(kB + 0x14, Vec{});
                                          wr16(kB + 0x12, 0x5A5A);
                                          c.gpr[a0].lo = kA;
                                          c.gpr[a1].lo = dest;
                                        },
                                        Spans{{dest, 0x20}} + scratch());
      EXPECT_EQ(get_mat(dest), transpose(a));
      EXPECT_EQ(get_mat(kMatrixScratch), transpose(a));
      EXPECT_EQ(get_vec(dest + 0x14), t);
      EXPECT_EQ(rd16(dest + 0x12), 0x5A5Au);
      // In the in-place case kA now holds the result, so the source can be compared only when the
      // destination is elsewhere.
      if (dest != kA) {
        EXPECT_EQ(get_mat(kA), a);
      }
      EXPECT_EQ(o.ctx.gpr[v0].lo, dest);
      EXPECT_EQ(o.cycles, 46u);
      if (HasFailure()) return;
    }
  }
}

TEST_F(Rotations, TheSettersCopyTheMatrixTheTranslationAndTheOffset) {
  Values val(282);
  const Mat m = val.mat(), old_m = val.mat();
  const Vec t = val.vec(), old_t = val.vec();
  // The last two elements with the top bit set: v0 and v1 get them sign-extended.
  const Mat top = {0x1234, -0x1235, 0x2345, -0x2346, 0x3456, -0x3457, 0x4567, -0x7FFF, -0x8000};
  // v0 and v1 keep the last two values copied.
  const struct {
    const char* what;
    u32 routine;
    harness::Span writes;
    // m and t are the whole transform expected after the call. The half that the routine does not
    // set must keep its old value.
    Mat m;
    Vec t;
    i32 v0, v1;
    u64 cycles;
  } cases[] = {
      {"matrix", kSetMatrix, {kCurrentTransform, 18}, m, old_t, m[8], m[7], 22},
      {"matrix of top-bit elements", kSetMatrix, {kCurrentTransform, 18}, top, old_t, top[8], top[7], 22},
      {"translation", kSetTranslation, {kCurrentTransform + 0x14, 12}, old_m, t, t[2], t[1], 10},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run_at(k.routine,
                                      [&](EeContext& c) {
                                        // In the translation case k.m is the old matrix, so the
                                        // source gets m instead; a matrix copied by mistake would
                                        // then show as a change.
                                        put(kA, k.routine == kSetMatrix ? k.m : m);  // the source the matrix case copies
                                        put(kA + 0x14, t);
                                        put(kCurrentTransform, old_m);
                                        put(kCurrentTransform + 0x14, old_t);
                                        c.gpr[a0].lo = kA;
                                      },
                                      {k.writes});
    EXPECT_EQ(get_mat(kCurrentTransform), k.m);
    EXPECT_EQ(get_vec(kCurrentTransform + 0x14), k.t);
    // Sign extension example: the last element of `top`, -0x8000, must come back as
    // 0xFFFFFFFFFFFF8000.
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(k.v0)));
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(static_cast<u32>(k.v1)));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, t9, sp, gp, ra}));
    EXPECT_EQ(o.cycles, k.cycles);
  }

  // The low 32 bits of each register.
  const harness::Outcome oo = run_at(kSetOffset,
                                     [](EeContext& c) {
                                       // The upper half is filled on purpose: only 0x140 may reach
                                       // memory, and the eight writable bytes leave room for just
                                       // two words.
                                       c.gpr[a0].lo = 0xFFFFFFFF00000140ull;
                                       c.gpr[a1].lo = sx(0xFFFFFF10u);
                                     },
                                     {{kOffsetX, 8}});
  EXPECT_EQ(rd32(kOffsetX), 0x140u);
  EXPECT_EQ(rd32(kOffsetY), 0xFFFFFF10u);
  EXPECT_TRUE(harness::registers_kept(oo.ctx, {a0, a1, sp, gp, ra}));
  EXPECT_EQ(oo.cycles, 3u);
}

TEST_F(Rotations, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kTranspose, kEnd}});
  EXPECT_EQ(mine.size() - 1, 25u);
  // Entries outnumber the ten routine addresses named above, so a run can begin partway through a
  // routine. The writable spans therefore join the targets of all of them; the 32 bytes of the
  // transform are matrix, gap and translation (18 + 2 + 12).
  const harness::Setup s =
      sweep_setup(records() + scratch() + Spans{{kCurrentTransform, 32}, {kOffsetX, 8}}, 0xB0);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
