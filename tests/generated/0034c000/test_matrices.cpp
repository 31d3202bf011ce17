// The figure base matrix and the matrices of angle triples of unit 0x34C000
// (with the harness probes). Every callee is a recording stub: 0x3A9520
// answers the matrix method, 0x349EE0 leaves the float matrix a test gives
// (values no rotation has, for the conversion's saturation; the real one is
// run by test_matrices_rotation.cpp), 0x3A0340 the height and 0x407728 /
// 0x407640 the sine and cosine. The scale factors, the joint angle table and
// the sine table are game data: fixtures.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;

// Exercises the fetch head, rest-angle, base-matrix and angle-triple routines by running them
// against scripted callees and comparing the results bit for bit. A test scripts the callee
// answers, builds a Setup whose init lambda lays the factors, figure and registers into guest
// memory, and hands it to checked_run. It then reads back the matrix, the translation words, the
// routine's own stack frame and the recorded calls. The factor pairs are shared by the code that
// places them and the code that computes the expected angles, so both sides change together. Cases
// that depart from the common figure chain a further init behind the first, since the later write
// has to win.
constexpr u32 kFetch = 0x34E8B8, kRest = 0x34E900, kBase = 0x34E938, kAngles = 0x34ED90, kEnd = 0x34EF20;
constexpr u32 kMethod = 0x3A9520, kFloatRotation = 0x349EE0, kIntRotation = 0x39B9D8, kIntAngles = 0x3986D8;
constexpr u32 kHeight = 0x3A0340, kSine = 0x407728, kCosine = 0x407640, kAdjust = 0x365108, kPlace = 0x364F38;
constexpr u32 kAnimation = 0x363AB8;
constexpr u32 kGp = u12_unit::kGp;
// The frame bases must match how far each routine lowers the stack pointer. Stubs write their
// matrices at offsets from these bases, and the tests read the routine's locals there after it has
// returned.
constexpr u32 kFigure = 0x879640, kSp = 0x1F0000, kBaseFrame = kSp - 224, kAnglesFrame = kSp - 128;
constexpr u32 kAnimAngle = 0x5F5E70, kAnimHeight = 0x5F5E72, kAnimDistance = 0x5F5E74;
constexpr u32 kWriteBack = kGp - 0x71F8, kSineTable = 0x4FCE88, kJointAngles = 0x416A1E;
using L = kit::UnitInfo<0x34C000>;

// Floats are compared and stored by bit pattern, so an expected angle must match exactly,
// including the sign of zero.
u32 fb(float f) { return std::bit_cast<u32>(f); }

// Factor pairs (first: angles with bit 15 set), distinct powers of two so
// that every product is exact.
struct Pair {
  // Both offsets are signed distances from gp; fneg and fpos are the values stored at them.
  i32 neg, pos;
  float fneg, fpos;
};
// The factors also differ between the angles, so a routine that reads the wrong slot gives a
// different product. The third base angle 0x7F00, for example, is 32512, and 32512 * 0.125 = 4064.
constexpr Pair kBasePairs[3] = {
    {-0x7FD8, -0x7FDC, 2.0f, 0.5f}, {-0x7FD0, -0x7FD4, 4.0f, 0.25f}, {-0x7FC8, -0x7FCC, 8.0f, 0.125f}};
constexpr Pair kSinePair = {-0x7FC0, -0x7FC4, 16.0f, 0.0625f}, kCosinePair = {-0x7FB8, -0x7FBC, 32.0f, 0.03125f};
constexpr Pair kAnglePairs[3] = {
    {-0x7FB0, -0x7FB4, 64.0f, 1.0f / 64}, {-0x7FA8, -0x7FAC, 128.0f, 1.0f / 128}, {-0x7FA0, -0x7FA4, 256.0f, 1.0f / 256}};

void place_factors() {
  for (const Pair* p : {&kBasePairs[0], &kBasePairs[1], &kBasePairs[2], &kSinePair, &kCosinePair, &kAnglePairs[0],
                        &kAnglePairs[1], &kAnglePairs[2]}) {
    // The cast wraps a negative offset modulo 2^32, so the unsigned addition lands below gp.
    wr32(kGp + static_cast<u32>(p->neg), fb(p->fneg));
    wr32(kGp + static_cast<u32>(p->pos), fb(p->fpos));
  }
}

// An angle as the routines convert it.
float angle_float(u16 h, const Pair& p) {
  // With bit 15 set the halfword is read as a negative 16-bit number before scaling. With the
  // first base pair, 0xF000 is 61440 - 65536 = -4096, and times 2.0 gives -8192.
  return h & 0x8000 ? static_cast<float>(static_cast<i32>(h) - 0x10000) * p.fneg : static_cast<float>(h) * p.fpos;
}

// The float matrix 0x349EE0 is made to leave: in range, negative, beyond
// both int32 limits and below one 4096th.
constexpr float kFloatMatrix[3][3] = {{0.5f, -0.25f, 1.0f}, {1.0e6f, -1.0e6f, 0.00012f}, {-0.7f, 0.999f, -1.0f}};

// What the fixed-point store keeps: the low halfword of the truncated,
// saturated product with 4096.
u16 fixed_of(float f) {
  // Scaling a float by 4096 in double is exact, so the only rounding is the truncation toward zero
  // in the cast. For -0.7 the product is about -2867.2, which truncates to -2867 and is kept as
  // 0xF4CD.
  const double p = static_cast<double>(f) * 4096.0;
  // The clamp comes before the low halfword is taken, and the order shows. 1.0e6 * 4096 is
  // 0xF4240000, whose low half is 0x0000, while the clamped 0x7FFFFFFF gives 0xFFFF. The negative
  // limit leaves 0x0000 with or without the clamp, so the positive element is the one that proves
  // it.
  const i64 t = p >= 2147483647.0 ? 0x7FFFFFFF : p <= -2147483648.0 ? -0x80000000ll : static_cast<i64>(p);
  return static_cast<u16>(t);
}

// Builds the 64-byte matrix the rotation stub leaves at the given address: rows 16 bytes apart,
// with the fourth column and the last row zero. The address must be the local buffer of the
// routine under test, kBaseFrame + 32 for the base matrix and kAnglesFrame + 16 for an angle
// triple.
void script_float_matrix(u32 at) {
  std::vector<u8> bytes(64, 0);
  for (u32 r = 0; r < 3; ++r)
    for (u32 k = 0; k < 3; ++k) {
      const u32 w = fb(kFloatMatrix[r][k]);
      std::memcpy(bytes.data() + 16 * r + 4 * k, &w, 4);
    }
  harness::script(kFloatRotation, {.writes = {{ram(at), bytes}}});
}

// The inputs a case may vary. The defaults choose placement 1, which leaves the translation equal
// to the position, and a zero step, which keeps the height division off, so a test of the angles
// sees neither.
struct Figure {
  u16 a18 = 0x1000, a3c = 0x0123, a1c = 0x0100;
  i16 heading = 0x0345;
  u8 mode = 1;
  u32 step = 0, divisor = 0, dividend = 0;
};

// The whole figure is cleared first, so nothing carries over from an earlier case. The three
// position words differ, which makes a swapped axis visible in the translation.
void place_figure(const Figure& f) {
  std::memset(ram(kFigure), 0, 0xB8A0);
  wr32(kFigure + 0x04, 1000);
  wr32(kFigure + 0x08, 2000);
  wr32(kFigure + 0x0C, 3000);
  wr16(kFigure + 0x18, f.a18);
  wr16(kFigure + 0x1A, static_cast<u16>(f.heading));
  wr16(kFigure + 0x1C, f.a1c);
  wr16(kFigure + 0x3C, f.a3c);
  ram(kFigure + 0x11D)[0] = f.mode;
  wr32(kFigure + 0xB5DC, f.step);
  wr32(kFigure + 0xB878, f.divisor);
  wr32(kFigure + 0xB880, f.dividend);
}

// The ranges the base routine may change: the second angle, the matrix block, the height and the
// scale. In the block the nine halfwords end at +0x51A, and the three translation words fill
// +0x51C to +0x527.
Spans figure_writes() {
  return {{kFigure + 0x3C, 2}, {kFigure + 0x508, 0x20}, {kFigure + 0xB5D2, 2}, {kFigure + 0xB884, 2}};
}

class Matrices : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    // The empty answers go in after the reset; a test then scripts the callees whose results it
    // depends on.
    for (u32 t : {kMethod, kFloatRotation, kHeight, kSine, kCosine, kAdjust}) harness::script(t, {});
  }
};

// Common setup for the base routine. The lambda copies the figure because it runs later, inside
// checked_run, when a temporary passed by the caller no longer exists.
harness::Setup base_run(const Figure& f) {
  return {.init = from_marked(kSp, u12_unit::kGp,
                              [f](EeContext& c) {
                                place_factors();
                                place_figure(f);
                                wr16(kAnimAngle, 0x0F00);
                                wr16(kAnimHeight, 0x0040);
                                wr16(kAnimDistance, 300);
                                // Cleared so that the second angle stays as placed unless a test
                                // asks for the write-back.
                                wr32(kWriteBack, 0);
                                c.gpr[a0].lo = kFigure;
                              }),
          .memory = {{ram(kFigure), 0x600}, {ram(kFigure + 0xB500), 0x400}},
          .writes = figure_writes()};
}

i32 word(u32 off) { return static_cast<i32>(rd32(kFigure + off)); }

// A second angle past 0x7FFF takes the first factor, four words more.
TEST_F(Matrices, TheFloatPathScalesTruncatesAndSaturates) {
  for (const u16 a3c : {u16{0x0123}, u16{0x9123}}) {
  SCOPED_TRACE(a3c);
  // Each pass starts from a fresh run, so the answers of SetUp have to be scripted again before
  // the two that matter here.
  harness::reset_run();
  for (u32 t : {kMethod, kFloatRotation, kHeight, kSine, kCosine, kAdjust}) harness::script(t, {});
  harness::script(kMethod, {.v0 = 1});
  script_float_matrix(kBaseFrame + 32);
  const harness::Setup s = base_run({.a3c = a3c});
  const harness::Outcome o = harness::checked_run(kBase, s);
  for (u32 r = 0; r < 3; ++r)
    for (u32 k = 0; k < 3; ++k)
      EXPECT_EQ(rd16(kFigure + 0x508 + 6 * r + 2 * k), fixed_of(kFloatMatrix[r][k])) << r << " " << k;
  EXPECT_EQ(rd16(kFigure + 0x508 + 6), 0xFFFFu);  // 4.096e9 saturates to 0x7FFFFFFF
  EXPECT_EQ(rd16(kFigure + 0x508 + 8), 0x0000u);  // and -4.096e9 to 0x80000000
  // The angles handed over: -h18, h3C, 0x8000 - h1C, each by its factor.
  const u16 h[3] = {static_cast<u16>(-0x1000), a3c, 0x7F00};
  // The angles are -0x1000 = 0xF000, the second angle as given, and 0x8000 - 0x0100 = 0x7F00. The
  // second becomes 291 * 0.25 = 72.75 for 0x0123, and (37155 - 65536) * 4 = -113524 for 0x9123.
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd32(kBaseFrame + 16 + 4 * i), fb(angle_float(h[i], kBasePairs[i]))) << i;
  const std::vector<u32> want = {kAdjust, kMethod, kFloatRotation, kPlace};  // placement 1: one method call
  EXPECT_EQ(u12_unit::targets(o.calls), want);
  EXPECT_EQ(o.calls[2].a[0], kBaseFrame + 32);
  EXPECT_EQ(o.calls[2].a[1], kBaseFrame + 16);
  EXPECT_EQ(o.calls[3].a[0], kFigure);
  EXPECT_EQ(o.ctx.lo.lo, 18u);  // the last row offset formed
  EXPECT_EQ(harness::own_cycles(kBase, kBase, kAngles, s).own, a3c & 0x8000 ? 277u : 273u);
  }
}

TEST_F(Matrices, TheIntegerPathShiftsTheAnglesForTheBaseMatrix) {
  harness::script(kMethod, {.v0 = 0});
  // The inputs make all three angles negative as 16-bit numbers, so the shift has to keep the
  // sign. -16 >> 4 is -1, stored as 0xFFFF, where a shift that brought in zeros would leave
  // 0x0FFF. The third angle is 0x8000 - 0, the most negative halfword.
  const harness::Setup s = base_run({.a18 = 0x0010, .a3c = 0x8123, .a1c = 0x0000});
  const harness::Outcome o = harness::checked_run(kBase, s);
  const std::vector<u32> want = {kAdjust, kMethod, kIntRotation, kPlace};
  EXPECT_EQ(u12_unit::targets(o.calls), want);
  EXPECT_EQ(o.calls[2].a[0], kBaseFrame);
  EXPECT_EQ(o.calls[2].a[1], kFigure + 0x508);
  // -0x10 >> 4, 0x8123 as int16 >> 4, 0x8000 as int16 >> 4.
  EXPECT_EQ(rd16(kBaseFrame + 0), 0xFFFFu);
  EXPECT_EQ(rd16(kBaseFrame + 2), 0xF812u);
  EXPECT_EQ(rd16(kBaseFrame + 4), 0xF800u);
  // The integer path drops the 208 cycles of the float conversion and adds 12 of its own, 77 in
  // all. The placement cases build on the same sum.
  EXPECT_EQ(harness::own_cycles(kBase, kBase, kAngles, s).own, 273u - 208u + 12u);
}

// The adjusted second angle goes back to +0x3C only while gp-0x71F8 is set.
TEST_F(Matrices, TheSecondAngleIsWrittenBackOnRequest) {
  harness::script(kMethod, {.v0 = 0});
  for (const u32 flag : {0u, 1u}) {
    SCOPED_TRACE(flag);
    // The adjust stub overwrites the second angle in the frame with the bytes of 0x0677, low byte
    // first. That value can then be told from the 0x0123 placed in the figure.
    harness::script(kAdjust, {.writes = {{ram(kBaseFrame + 2), {0x77, 0x06}}}});
    harness::Setup s = base_run({});
    // Chained so that it runs after the common init, which would otherwise clear the flag again.
    s.init = harness::chained(s.init, [flag](EeContext&) { wr32(kWriteBack, flag); }).init;
    harness::checked_run(kBase, s);
    EXPECT_EQ(rd16(kFigure + 0x3C), flag ? 0x0677u : 0x0123u);
  }
}

TEST_F(Matrices, TheHeightStepDividesOrTakesTheDefault) {
  harness::script(kMethod, {.v0 = 0});
  // The upper half of the answer is filled to show that only the low halfword, 0x55, is kept as
  // the height.
  harness::script(kHeight, {.v0 = 0xABCD0055});
  const struct {
    const char* what;
    // The division needs both a non-zero step and a non-zero divisor; otherwise the scale is 4096
    // and the height is the animation's own. The quotient is dividend * 4096 / divisor cut to a
    // halfword: 5 * 4096 / 3 = 6826, or 0x1AAA. In the -1 case 0x80000 * 4096 is 0x80000000, whose
    // negation does not fit 32 bits; the halfword kept is 0.
    u32 step, divisor, dividend;
    u16 scale, height;
    i32 y;
    u64 extra;  // charges beyond the step being off
  } cases[] = {
      {"off", 0, 3, 5, 4096, 0x40, 2000 - 0x40, 0},
      {"n = 0", 1, 0, 5, 4096, 0x40, 2000 - 0x40, 2},
      {"5 / 3", 1, 3, 5, 0x1AAA, 0x55, 2000 - 0x55, 14},
      {"n = -1 on 0x80000000", 1, 0xFFFFFFFFu, 0x80000, 0x0000, 0x55, 2000 - 0x55, 14},
      {"negative", 1, 7, 0xFFFFFFF0u, static_cast<u16>((-16 * 4096) / 7), 0x55, 2000 - 0x55, 14},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Placement 2 subtracts the height from y, so the chosen height shows in the translation as
    // well as in its own field.
    const harness::Setup s =
        base_run({.mode = 2, .step = k.step, .divisor = k.divisor, .dividend = k.dividend});
    testsupport::StderrCapture err;
    const harness::Outcome o = harness::checked_run(kBase, s);
    EXPECT_EQ(err.text().find("break"), std::string::npos);  // the guard's BREAK is never reached
    EXPECT_EQ(rd16(kFigure + 0xB884), k.scale);
    EXPECT_EQ(rd16(kFigure + 0xB5D2), k.height);
    // Mode 2: only the height offset; x and z stay the position.
    EXPECT_EQ(word(0x51C), 1000);
    EXPECT_EQ(word(0x520), k.y);
    EXPECT_EQ(word(0x524), 3000);
    bool called = false;
    for (const auto& call : o.calls)
      if (call.target == kHeight) {
        called = true;
        EXPECT_EQ(call.a[0], kFigure);
        EXPECT_EQ(call.a[1], 0x40u);
      }
    // The extra charge of 14 also marks the cases that divide, and only those call the height
    // routine.
    EXPECT_EQ(called, k.extra == 14);
    EXPECT_EQ(harness::own_cycles(kBase, kBase, kAngles, s).own, 273u - 208u + 12u + 4u + k.extra);
  }
}

// Placement 0 moves the translation back along the heading; the integer
// form with the sine table, the float form through the sine and cosine.
TEST_F(Matrices, PlacementModesMoveTheTranslation) {
  // A full turn is 0x1000 entries, and the cosine is read 0x400 further on, so the table needs
  // 0x1400 entries, or 0x2800 bytes. The filler stays within -4000 to 4000 and varies from entry
  // to entry, so a wrong index is likely to show.
  std::vector<i16> table(0x1400);
  for (u32 k = 0; k < table.size(); ++k) table[k] = static_cast<i16>(static_cast<i32>(k * 37u % 8001u) - 4000);
  const i32 theta = 0x0F00 + 0x0345;
  // The angle 0x1245 gives index 0x124, and 0x524 for the cosine. The table holds -1197 and -3314
  // there, so x moves by 359100 / 4096 = 87 to 1087 and z by 994200 / 4096 = 242 to 3242. Both
  // products are negative, which tells truncation toward zero from rounding down.
  const u32 i = (static_cast<u32>(theta) >> 4) & 0xFFF;
  const struct {
    const char* what;
    u8 mode;
    u64 method;
    i32 x, y, z;
    u64 own;
  } cases[] = {
      {"mode 1", 1, 0, 1000, 2000, 3000, 273u - 208u + 12u},
      {"mode 2", 2, 0, 1000, 2000 - 0x40, 3000, 273u - 208u + 12u + 4u},
      {"mode 7", 7, 0, 1000, 2000, 3000, 273u - 208u + 12u},
      // x - sine * d / 4096, z - d * cosine / 4096, each truncated toward zero.
      {"mode 0, integer", 0, 0, 1000 - table[i] * 300 / 4096, 2000 - 0x40, 3000 - 300 * table[i + 0x400] / 4096,
       273u - 208u + 12u - 2u + 3u + 2u + 2u + 31u},
      // sine 0.5, cosine -0.25 as the stand-ins answer: 150 and -75.
      {"mode 0, float", 0, 1, 1000 - 150, 2000 - 0x40, 3000 + 75, 273u - 2u + 3u + 2u + 2u + 8u + 2u + 1u + 5u + 10u + 2u + 1u + 5u + 8u},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kMethod, {.v0 = k.method});
    harness::script(kSine, {.f0 = fb(0.5f)});
    harness::script(kCosine, {.f0 = fb(-0.25f)});
    script_float_matrix(kBaseFrame + 32);
    harness::Setup s = base_run({.mode = k.mode});
    // The table is captured by reference, which holds because it outlives every run in this loop.
    s.init = harness::chained(s.init, [&table](EeContext&) { std::memcpy(ram(kSineTable), table.data(), 0x2800); }).init;
    const harness::Outcome o = harness::checked_run(kBase, s);
    EXPECT_EQ(word(0x51C), k.x);
    EXPECT_EQ(word(0x520), k.y);
    EXPECT_EQ(word(0x524), k.z);
    // Only placement 0 with the float method turns the heading into a float. 0x1245 is 4677, so
    // the sine gets 4677 * 0.0625 = 292.3125 and the cosine half of that.
    if (k.mode == 0 && k.method == 1) {
      // The heading angle by its factor pair into each of the two.
      for (const auto& call : o.calls) {
        if (call.target == kSine) {
          EXPECT_EQ(call.f12, fb(angle_float(static_cast<u16>(theta), kSinePair)));
        }
        if (call.target == kCosine) {
          EXPECT_EQ(call.f12, fb(angle_float(static_cast<u16>(theta), kCosinePair)));
        }
      }
    }
    EXPECT_EQ(harness::own_cycles(kBase, kBase, kAngles, s).own, k.own);
  }
}

// A heading past 0x7FFF takes the first factor of its pair.
TEST_F(Matrices, ANegativeHeadingTakesTheFirstFactor) {
  harness::script(kMethod, {.v0 = 1});
  harness::script(kSine, {.f0 = 0});
  harness::script(kCosine, {.f0 = 0});
  script_float_matrix(kBaseFrame + 32);
  const harness::Outcome o = harness::checked_run(kBase, base_run({.heading = static_cast<i16>(0x8000), .mode = 0}));
  // The sum of the animation angle and the heading is cut to 16 bits, giving 0x8F00, or -28928.
  // The first factors then make it -462848 for the sine and -925696 for the cosine.
  const u16 theta = static_cast<u16>(0x0F00 + 0x8000);
  for (const auto& call : o.calls) {
    if (call.target == kSine) {
      EXPECT_EQ(call.f12, fb(angle_float(theta, kSinePair)));
    }
    if (call.target == kCosine) {
      EXPECT_EQ(call.f12, fb(angle_float(theta, kCosinePair)));
    }
  }
}

// The frame number is taken signed: 0x8000 less one is -32769.
TEST_F(Matrices, TheFetchHeadCallsTheAnimationThenBuildsTheBase) {
  for (const auto& [frame, minus_one] : {std::pair<u16, u64>{5, 4}, std::pair<u16, u64>{0x8000, sx(0xFFFF7FFFu)}}) {
  SCOPED_TRACE(frame);
  harness::script(kMethod, {.v0 = 0});
  harness::Setup s = base_run({});
  s.init = harness::chained(s.init, [frame](EeContext&) {
             // The figure holds a pointer here, and the word it points to becomes the first
             // argument of the animation call. Bit 31 of that word is set, so the expected
             // argument shows the load extending the sign.
             wr32(kFigure + 0xB8, 0x123400);
             wr32(0x123400, 0xCAFE0000u);
             wr16(kFigure + 0xBC, frame);
           }).init;
  const harness::Outcome o = harness::checked_run(kFetch, s);
  // After the animation call come the same callees as in a direct run of the base routine on the
  // integer path.
  const std::vector<u32> want = {kAnimation, kAdjust, kMethod, kIntRotation, kPlace};
  EXPECT_EQ(u12_unit::targets(o.calls), want);
  EXPECT_EQ(o.calls[0].a[0], sx(0xCAFE0000u));
  EXPECT_EQ(o.calls[0].a[1], kAnimAngle);
  EXPECT_EQ(o.calls[0].a[2], minus_one);
  EXPECT_EQ(o.calls[0].a[3], kFigure);
  EXPECT_EQ(o.calls[1].a[0], kFigure);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // Only the head's own range is counted here; the base routine's cycles are left out.
  EXPECT_EQ(harness::own_cycles(kFetch, kFetch, kRest, s).own, 12u + 5u);
  }
}

// The height routine gets the animation's height signed.
TEST_F(Matrices, TheHeightStepPassesTheHeightSigned) {
  harness::script(kMethod, {.v0 = 0});
  harness::script(kHeight, {.v0 = 0x55});
  // Placement 2 with a non-zero step and divisor is needed for the height routine to be called at
  // all.
  harness::Setup s = base_run({.mode = 2, .step = 1, .divisor = 3, .dividend = 5});
  s.init = harness::chained(s.init, [](EeContext&) { wr16(kAnimHeight, 0x8040); }).init;
  const harness::Outcome o = harness::checked_run(kBase, s);
  const std::vector<harness::StubCall> calls = stub_calls_to(o, kHeight);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].a[0], kFigure);
  EXPECT_EQ(calls[0].a[1], sx(0xFFFF8040u));
  EXPECT_EQ(rd16(kFigure + 0xB5D2), 0x55u);
  EXPECT_EQ(word(0x520), 2000 - 0x55);
}

TEST_F(Matrices, RestAnglesNegateTheFirstTwo) {
  // 0xFFFFFFFF stands for joint -1. 6 * joint wraps to -6, so its three angles lie just below the
  // table.
  for (const u32 joint : {0u, 3u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(joint);
    const harness::Outcome o =
        harness::checked_run(kRest, {.init = from_marked(kSp,
                                                         [joint](EeContext& c) {
                                                           wr16(kJointAngles + 6 * joint, 0x0010);
                                                           // 0x8000 has no positive counterpart in 16 bits, so
                                                           // its negation wraps back to 0x8000. The third
                                                           // angle, 0xFFFF, must come through unchanged, where
                                                           // a negation would give 1.
                                                           wr16(kJointAngles + 6 * joint + 2, 0x8000);
                                                           wr16(kJointAngles + 6 * joint + 4, 0xFFFF);
                                                           c.gpr[a0].lo = joint;
                                                           c.gpr[a1].lo = 0x100000;
                                                         }),
                                     .writes = {{0x100000, 6}}});
    EXPECT_EQ(rd16(0x100000), 0xFFF0u);
    EXPECT_EQ(rd16(0x100002), 0x8000u);
    EXPECT_EQ(rd16(0x100004), 0xFFFFu);
    // Joint -1 lies below joint 0: a signed product, HI its sign.
    EXPECT_EQ(o.ctx.lo.lo, sx(6u * joint));
    EXPECT_EQ(o.ctx.hi.lo, joint == 0xFFFFFFFFu ? ~u64{0} : 0u);
    EXPECT_EQ(o.cycles, 14u);
  }
}

TEST_F(Matrices, AngleTriplesBecomeFixedMatrices) {
  constexpr u32 kTriple = 0x100000, kMatrix = 0x100100;
  // Each angle past 0x7FFF takes its first factor, four words more.
  const struct { u16 h[3]; u32 negative; } triples[] = {{{0x8000, 0x7FFF, 0x0010}, 1}, {{0x0010, 0x8001, 0xFFF0}, 2}};
  // Between them the two triples put each of the three angles once on either side of 0x7FFF, so
  // both factors of every pair are used.
  for (const auto& t : triples) {
  const u16* h = t.h;
  for (const u64 method : {1u, 0u}) {
    SCOPED_TRACE(testing::Message() << method << " " << t.h[0]);
    harness::script(kMethod, {.v0 = method});
    script_float_matrix(kAnglesFrame + 16);
    const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp,
                                               [h](EeContext& c) {
                                                 place_factors();
                                                 for (u32 i = 0; i < 3; ++i) wr16(kTriple + 2 * i, h[i]);
                                                 // The fill shows which bytes were stored. The
                                                 // routine may write only the nine halfwords, 0x12
                                                 // bytes, and on the integer path the fill survives
                                                 // because the stub writes nothing.
                                                 std::memset(ram(kMatrix), 0x5A, 0x20);
                                                 c.gpr[a0].lo = kTriple;
                                                 c.gpr[a1].lo = kMatrix;
                                               }),
                           .memory = {{ram(kMatrix), 0x20}},
                           .writes = {{kMatrix, 0x12}}};
    const harness::Outcome o = harness::checked_run(kAngles, s);
    if (method) {
      for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(rd32(kAnglesFrame + 4 * i), fb(angle_float(h[i], kAnglePairs[i])) ^ 0x80000000u) << i;
      for (u32 r = 0; r < 3; ++r)
        for (u32 k = 0; k < 3; ++k) EXPECT_EQ(rd16(kMatrix + 6 * r + 2 * k), fixed_of(kFloatMatrix[r][k]));
      EXPECT_EQ(u12_unit::targets(o.calls), (std::vector<u32>{kMethod, kFloatRotation}));
      EXPECT_EQ(o.calls[1].a[0], kAnglesFrame + 16);
      EXPECT_EQ(o.calls[1].a[1], kAnglesFrame);
    } else {
      // Unshifted, straight to the integer routine; nothing stored here.
      EXPECT_EQ(u12_unit::targets(o.calls), (std::vector<u32>{kMethod, kIntAngles}));
      EXPECT_EQ(o.calls[1].a[0], kTriple);
      EXPECT_EQ(o.calls[1].a[1], kMatrix);
      EXPECT_EQ(rd16(kMatrix), 0x5A5Au);
    }
    EXPECT_EQ(rd32(kMatrix + 0x14), 0x5A5A5A5Au);  // the translation is not touched
    // Head 7 + 2; float: 13 + 9 + 9 and a negation each, 3, the scale 5, the loops 166, restores 5;
    // integer: 3 and the restores.
    EXPECT_EQ(harness::own_cycles(kAngles, kAngles, kEnd, s).own,
              method ? 7u + 2u + 30u + 4u * t.negative + 3u + 5u + 166u + 5u : 7u + 2u + 3u + 5u);
  }
  }
}

// ---- the entry sweep and the misses -----------------------------------------------------------

TEST_F(Matrices, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  // Answering 1 sends entries that reach the method call on through the float path.
  harness::script(kMethod, {.v0 = 1});
  const std::vector<u32> mine = harness::entries_in<L>({{kFetch, kEnd}});
  EXPECT_EQ(mine.size() - 1, 21u);
  const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp,
                                             [](EeContext& c) {
                                               place_factors();
                                               place_figure({});
                                               // An entry in the middle of a routine skips the code
                                               // that saves registers, so the stack above sp is
                                               // filled with known values for it to reload. The
                                               // 0xE0 bytes cover the larger of the two frames, 224
                                               // against 128.
                                               for (u32 off = 0; off < 0xE0; off += 16) wr64(kSp + off, 0x1000);
                                               // The init depends on the entry about to run. The
                                               // rest-angle routine takes a joint number in a0
                                               // where the others take an address, and s1 points at
                                               // the matrix itself for the angle-triple entries but
                                               // 4 bytes below it for the rest.
                                               const u32 at = harness::sweep_address();
                                               const bool angles = at >= kAngles;
                                               u12_unit::set_registers(
                                                   c, {{a0, at == kRest ? 3
                                                            : angles    ? kFigure
                                                                        : kFigure},
                                                       {a1, kFigure + 0x508},
                                                       {s0, kFigure},
                                                       {s1, angles ? kFigure + 0x508 : kFigure + 0x504},
                                                       {s2, kFigure},
                                                       {s3, kFigure + 0xB000},
                                                       {s4, 0x40},
                                                       {s5, 300},
                                                       {t0, 0},
                                                       {t1, 0},
                                                       {t3, 0},
                                                       {t5, 6},
                                                       {t6, kFigure + 0x508}});
                                             }),
                         .max_dispatches = 1000,
                         .writes = figure_writes() + Spans{{kFigure + 0x508, 0x20}},
                         .frame = 0xE0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

TEST_F(Matrices, TheUnitsOtherEntriesStillMiss) {
  const std::vector<u32> written = u12_unit::entries_34c000();
  // The entries outside the written list must all miss. One element of the list is not counted as
  // an entry, as in the sweep above.
  EXPECT_EQ(expect_misses_outside<L>(written), L::count - (written.size() - 1));
}

}  // namespace
