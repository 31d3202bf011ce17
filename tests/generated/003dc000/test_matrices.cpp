// The matrix set-up routines of unit 0x3DC000 with the vector routines of
// unit 0x348000 run real: the rows scaled by 4.12 factors, the translation
// from 16-bit coordinates and a multiplier, and the blend of two rotations
// made orthonormal again; each against host IEEE arithmetic on values it
// computes exactly, with every word of the matrix compared.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;

// The entry points ascend, and the charge checks use the next one as the end of the range they
// count: the scale runs up to kTranslate, the blend up to kEnd.
constexpr u32 kRotation = 0x3DD788, kScale = 0x3DD800, kTranslate = 0x3DD890, kBlend = 0x3DD8E8, kEnd = 0x3DD918;
constexpr u32 kM = 0x240000, kA = 0x240100, kB = 0x240200, kP = 0x240300;

class Matrices : public Fixture<0x3DC000, 0x348000> {};

using Mat = std::array<float, 16>;

// Row r, lane l lands at byte 4 * (4 * r + l), so the translation row 3 begins at 0x30.
void write_mat(u32 at, const Mat& m) {
  for (u32 i = 0; i < 16; ++i) wrf(at + 4 * i, m[i]);
}

// Compares bit patterns, not float values: 0.0f == -0.0f would hide a wrong sign of zero, which
// several tests here depend on.
void expect_mat(u32 at, const Mat& m) {
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(rd32(at + 4 * i), bits(m[i])) << "row " << i / 4 << " lane " << i % 4;
}

// Every lane distinct and exact under any of the factors below.
const Mat kRows = {1.5f, -2.25f, 3.0f, 0.125f, -0.5f, 6.0f, -7.75f, 1.0f,
                   96.0f, -0.375f, 5.5f, -1.0f, 11.0f, 12.0f, 13.0f, 1.0f};

// The declared writes cover rows 0 to 2 (0x30 bytes); row 3 at kM + 0x30 is left out because
// scaling must not touch it.
harness::Setup scale_setup(std::array<u16, 3> h) {
  return {.init = from_marked(kSp, kGp,
                              [h](EeContext& c) {
                                write_mat(kM, kRows);
                                for (u32 r = 0; r < 3; ++r) wr16(kP + 2 * r, h[r]);
                                // A fourth halfword that is not 4096: a routine that went on to
                                // scale row 3 would multiply it by 0x1234 / 4096, about 1.14, and
                                // the comparison would show it.
                                wr16(kP + 6, 0x1234);
                                c.fpr[20] = 0x3F123456;
                                c.gpr[a0].lo = kM;
                                c.gpr[a1].lo = kP;
                              }),
          .memory = {{ram(kM), 0x40}},
          .writes = {{kM, 0x30}}};
}

TEST_F(Matrices, ScaleMultipliesEachRowByItsFactorOver4096) {
  // The factors are unsigned: 0x8000 is 32768 / 4096 = 8, not -8, and 0xFFFF is just under 16. A
  // factor of 1 is the smallest step, 1 / 4096.
  const std::array<u16, 3> cases[] = {{4096, 4096, 4096}, {0, 0x8000, 0xFFFF}, {2048, 0, 1}};
  for (const auto& h : cases) {
    SCOPED_TRACE(testing::Message() << h[0] << " " << h[1] << " " << h[2]);
    const harness::Setup s = scale_setup(h);
    const harness::Outcome o = harness::checked_run(kScale, s);
    Mat want = kRows;
    // The w lane is scaled with the others: in the third case row 0's w goes from 0.125 to 0.0625.
    for (u32 r = 0; r < 3; ++r)
      for (u32 l = 0; l < 4; ++l) want[4 * r + l] = kRows[4 * r + l] * (static_cast<float>(h[r]) / 4096.0f);
    expect_mat(kM, want);
    EXPECT_EQ(o.ctx.fpr[20], 0x3F123456u) << "the caller's f20";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r = s0; r <= s7; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    EXPECT_EQ(harness::own_cycles(kScale, kScale, kTranslate, s).own, 15u + 7 + 13);
  }
}

TEST_F(Matrices, ScaleByZeroClearsTheRowWithItsW) {
  const harness::Outcome o = harness::checked_run(kScale, scale_setup({0, 4096, 0}));
  for (u32 l = 0; l < 4; ++l) {
    // A negative lane times +0 gives -0, so -2.25 in row 0 must become 0x80000000 and not a plain
    // cleared word.
    EXPECT_EQ(rd32(kM + 4 * l), kRows[l] < 0 ? 0x80000000u : 0u) << "lane " << l;
    EXPECT_EQ(rd32(kM + 0x20 + 4 * l), kRows[8 + l] < 0 ? 0x80000000u : 0u) << "a zero of the lane's sign, lane " << l;
    EXPECT_EQ(rd32(kM + 0x10 + 4 * l), bits(kRows[4 + l]));
  }
  (void)o;
}

harness::Setup translate_setup(std::array<u16, 3> h, u64 n, float k) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                write_mat(kM, kRows);
                                for (u32 r = 0; r < 3; ++r) wr16(kP + 2 * r, h[r]);
                                wrf(kGp - 0x79DC, k);
                                // A different value in the word just below the multiplier, so that
                                // a load from the wrong offset changes the nonzero results.
                                wrf(kGp - 0x79E0, 99.0f);
                                c.gpr[a0].lo = kM;
                                c.gpr[a1].lo = kP;
                                c.gpr[a2].lo = n;
                              }),
          .memory = {{ram(kM), 0x40}},
          .writes = {{kM + 0x30, 12}}};
}

TEST_F(Matrices, TranslationTakesSignedCoordinatesTimesNTimesK) {
  const struct {
    std::array<u16, 3> h;
    u64 n;
    float k;
  } cases[] = {
      {{0x8000, 0x0001, 0x7FFF}, 3, 0.5f},
      {{0xFFFF, 0x0100, 0x0000}, sx(0xFFFFFFFE), 0.25f},
      {{0x1234, 0xF000, 0x0010}, 0, 2.0f},
      {{0x0003, 0x7FF0, 0x9ABC}, 5, 0.125f},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "n " << static_cast<i64>(k.n));
    const harness::Setup s = translate_setup(k.h, k.n, k.k);
    const harness::Outcome o = harness::checked_run(kTranslate, s);
    Mat want = kRows;
    // Coordinates and n are both signed: 0x8000 with n = 3 and k = 0.5 gives -32768 * 3 * 0.5 =
    // -49152, and 0xFFFF with n = -2 and k = 0.25 gives 0.5. With n = 0 the coordinate 0xF000
    // still leaves a -0. Lane 3 of the row stays as it was.
    for (u32 r = 0; r < 3; ++r)
      want[12 + r] = (static_cast<float>(static_cast<i16>(k.h[r])) * static_cast<float>(static_cast<i32>(k.n))) * k.k;
    expect_mat(kM, want);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, 22u);
  }
}

// Rotations whose rows are exact unit vectors: the blend of t = 1 or t = 0
// is one of them, and making it orthonormal changes nothing.
const Mat kRotA = {0, 1, 0, 0.5f, -1, 0, 0, 0.25f, 0, 0, 1, 2, 7, 8, 9, 1};
// The w lanes and row 3 are nonzero and differ from kRotA's and kRows', so a lane copied straight
// from a source shows up in the result.
const Mat kRotB = {1, 0, 0, 3, 0, 0, -1, 4, 0, 1, 0, 5, -7, -8, -9, 1};

// t is passed as raw float bits. The destination starts as kRows, which makes the kept row 3
// recognisable.
harness::Setup blend_setup(u32 t) {
  return {.init = from_marked(kSp, kGp,
                              [t](EeContext& c) {
                                write_mat(kA, kRotA);
                                write_mat(kB, kRotB);
                                write_mat(kM, kRows);
                                c.gpr[a0].lo = kM;
                                c.gpr[a1].lo = kA;
                                c.gpr[a2].lo = kB;
                                c.fpr[12] = t;
                                c.vu0.vf[0][3] = 0x3F800000;  // VF0's w, as the console wires it
                              }),
          .memory = {{ram(kM), 0x40}, {ram(kA), 0x40}, {ram(kB), 0x40}},
          .writes = {{kM, 0x40}}};
}

TEST_F(Matrices, BlendAtTOneOrZeroGivesThatRotationWithRowThreeKept) {
  // t is the weight of the matrix in a1: 1 yields kRotA, 0 yields kRotB.
  for (const auto& [t, from] : {std::pair{bits(1.0f), &kRotA}, std::pair{0u, &kRotB}}) {
    SCOPED_TRACE(testing::Message() << "t " << std::hex << t);
    const harness::Setup s = blend_setup(t);
    const harness::Outcome o = harness::checked_run(kBlend, s);
    Mat want = kRows;
    for (u32 r = 0; r < 2; ++r) {
      for (u32 l = 0; l < 3; ++l) want[4 * r + l] = (*from)[4 * r + l];
      want[4 * r + 3] = 0.0f;  // the orthonormal rows' w
    }
    // Row 2 as the cross product of the new rows 0 and 1, zeros with their signs.
    const float* r0 = &want[0];
    // Both pointers look into want, whose rows 0 and 1 are already final here; the cross product
    // must come after the loop above.
    const float* r1 = &want[4];
    want[8] = r0[1] * r1[2] - r0[2] * r1[1];
    want[9] = r0[2] * r1[0] - r0[0] * r1[2];
    want[10] = r0[0] * r1[1] - r0[1] * r1[0];
    want[11] = 0.0f;
    // Magnitudes are compared because the cross product can yield -0 where the fixture has +0: for
    // kRotB, lane 0 is 0 * -1 - 0 * 0 = -0. The exact signs are checked by the matrix comparison
    // that follows.
    for (u32 l = 0; l < 3; ++l) EXPECT_EQ(std::fabs(want[8 + l]), std::fabs((*from)[8 + l])) << "row 2 is the rotation's";
    expect_mat(kM, want);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(harness::own_cycles(kBlend, kBlend, kEnd, s).own, 5u + 6);
  }
}

}  // namespace
