// Angle steps, the level pair and the object numbering of unit 0x3D4000. The
// fold of unit 0x3D8000, the matrix routines of units 0x348000 and 0x354000,
// the current-matrix copy of unit 0x3D0000, the arctangent of unit 0x404000
// and the level routine 0x375930 are recording stubs, scripted per run; where
// a stub's output feeds the routine, the stub writes it into the frame. The
// level pair is checked against a host evaluation with the console's
// arithmetic. The gp constants, the reference direction and the records are
// fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003d4000/unit_3d4000.h"
#include "tests/generated/common/watched_stores.h"
#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;
using U = kit::UnitInfo<0x3D4000>;

// Each start also serves as the end of the routine before it: the cycle checks pass kFacing as the
// end of kLevels and kNumbering as the end of kFacing, and kEnd closes the last range.
constexpr u32 kStepY = 0x3D4ED8, kStepX = 0x3D4F18, kLevels = 0x3D4F58, kFacing = 0x3D5190, kNumbering = 0x3D5238,
              kEnd = 0x3D52B0;
constexpr u32 kFold = 0x3D80E8, kCopyCurrent = 0x3D1EE0, kIdentity = 0x356710, kRotate = 0x34AD60,
              kTranslate = 0x34AA20, kProduct = 0x34A7D8, kTimes = 0x34A7A8, kNormalise = 0x34A868, kDot = 0x34A840,
              kAtan2 = 0x407B28, kLevelPair = 0x375930;
constexpr u32 kObj = 0x270000, kObj11 = 0x270100, kRefDir = 0x521B80, kPlaceMatrix = 0x433400, kObj11Word = 0x444D10;

// All stubs registered: the runs go through.
class Levels : public Fixture<0x3D4000, 0x3D8000, 0x3D0000, 0x348000, 0x354000, 0x374000, 0x404000> {};

// Scripted stub writes take bytes, so the words are split low byte first, the order guest memory
// uses: 0x3F800000 becomes 00 00 80 3F.
std::vector<u8> le(std::initializer_list<u32> words) {
  std::vector<u8> b;
  for (u32 w : words)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(w >> (8 * i)));
  return b;
}

// An object record with every word distinct and the named floats set.
void place_object(u32 at, u32 salt) {
  // The salt lands above bit 16 and the offset in the low byte, so a misplaced word tells which
  // record and field it came from: salt 3 at +0x44 gives 0xC1030044. Callers must set their own
  // fields after this call, since the loop overwrites all 0x70 bytes.
  for (u32 off = 0; off < 0x70; off += 4) wr32(at + off, 0xC1000000u + salt * 0x10000u + off);
}

// ---- 0x3D4ED8, 0x3D4F18 ------------------------------------------------------------------------

struct Step {
  const char* what;
  // The field is an offset into the record, while start and constant are guest addresses. The
  // constant is where the step is kept, not its value.
  u32 start, field, constant;
};
constexpr Step kSteps[] = {{"about y", kStepY, 0x44, kGp - 0x7CF0}, {"about x", kStepX, 0x40, kGp - 0x7CEC}};
constexpr u32 kFolded = 0xC0490FDB;  // the fold's answer, -pi

// The fold stub gives the same answer whatever it is passed, so the two halves are checked apart:
// the sum by what arrives in f12, the result by what ends up in the field.
harness::Setup step_setup(const Step& s, float angle, float step) {
  return {.init = from_marked(kSp, kGp,
                              [s, angle, step](EeContext& c) {
                                place_object(kObj, 1);
                                wrf(kObj + s.field, angle);
                                wrf(kGp - 0x7CF0, 0.0625f);  // the other routine's step differs
                                wrf(kGp - 0x7CEC, -0.03125f);
                                // This has to follow the two fixed values, because one of them
                                // sits at the same address and would replace the step. With 3.0
                                // and 0.5, a y routine that read the x constant would pass 2.96875
                                // to the fold instead of 3.5.
                                wrf(s.constant, step);
                                harness::script(kFold, {.v0 = 0, .f0 = kFolded});
                                c.gpr[a0].lo = kObj;
                              }),
          .memory = {{ram(kObj), 0x70}},
          .writes = {{kObj + s.field, 4}}};
}

TEST_F(Levels, AngleStepsFoldTheSumAndKeepTheFoldedValue) {
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.what);
    const harness::Setup st = step_setup(s, 3.0f, 0.5f);
    const harness::Outcome o = harness::checked_run(s.start, st);
    // The call list is asserted, not just expected, because the next lines index into it.
    ASSERT_EQ(call_targets(o), std::vector<u32>{kFold});
    // The sum is formed with the console's addition, not the host's, so that rounding agrees for
    // whatever operands are put in. Here it is 3.5.
    EXPECT_EQ(o.calls[0].f12, fpu_add(bits(3.0f), bits(0.5f)));
    EXPECT_EQ(o.calls[0].a[0], kObj);
    EXPECT_EQ(rd32(kObj + s.field), kFolded);
    EXPECT_EQ(o.ctx.fpr[0], kFolded);
    // With salt 1 an untouched word reads 0xC1010000 plus its offset, so this loop proves that the
    // step changes nothing but its own angle.
    for (u32 off = 0; off < 0x70; off += 4)
      if (off != s.field) {
        EXPECT_EQ(rd32(kObj + off), 0xC1010000u + off) << "field +" << off;
      }
    // Two stores into the field: the sum, then the folded value.
    u32 field_stores = 0;
    // The comparison adds 0 or 1, so stores to the stack frame, such as saved registers, do not
    // count.
    for (const harness::Span& w : o.stores) field_stores += w.addr == kObj + s.field;
    EXPECT_EQ(field_stores, 2u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, s0, gp, sp, ra}));
    // The two step routines are 0x40 bytes long and adjacent: 0x3D4ED8 + 0x40 = 0x3D4F18, and
    // 0x3D4F18 + 0x40 = 0x3D4F58, where the level routine starts.
    EXPECT_EQ(harness::own_cycles(s.start, s.start, s.start + 0x40, st).own, 15u);
  }
}

TEST_F(Levels, AngleStepsStoreTheUnfoldedSumBeforeTheFold) {
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.what);
    const harness::Setup st = step_setup(s, -1.25f, -0.75f);
    // The final memory image cannot show the first store, since the second covers it. The watch on
    // the field's four bytes keeps both values in order: -1.25 + -0.75 = -2.0, which is exact,
    // then the fold's answer.
    const std::vector<watched::Store> w =
        watched::stores(kObj + s.field, kObj + s.field + 4, [&] { harness::run(s.start, harness::Mode::plain, st); });
    EXPECT_EQ(w, (std::vector<watched::Store>{{kObj + s.field, bits(-2.0f)}, {kObj + s.field, kFolded}}));
  }
}

// Entering at start + 0x28 resumes after the fold has returned, so the part of the routine that
// opened the frame does not run and its effects have to be laid out by hand.
TEST_F(Levels, AngleStepFromItsReturnPoint) {
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.what);
    // The frame is 0x20 bytes, so the stack pointer starts that far below kSp and has to be back
    // at kSp at the end.
    const u32 frame = kSp - 0x20;
    harness::Setup st{.init = from_marked(kSp, kGp,
                                          [s, frame](EeContext& c) {
                                            place_object(kObj, 2);
                                            wr64(frame + 0x00, kObj);
                                            wr64(frame + 0x10, 0x1000);
                                            c.gpr[sp].lo = frame;
                                            c.gpr[s0].lo = kObj;
                                            // This stands for the fold's answer in f0. It differs
                                            // from kFolded, so the value found in the field can
                                            // only have come from this register.
                                            c.fpr[0] = 0x3F123456;
                                          }),
                      .writes = {{kObj + s.field, 4}},
                      .frame = 0x20};
    const harness::Outcome o = harness::checked_run(s.start + 0x28, st);
    EXPECT_EQ(rd32(kObj + s.field), 0x3F123456u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, kObj);
  }
}

// ---- 0x3D4F58 ----------------------------------------------------------------------------------

constexpr u32 kLevelsSp = kSp - 0xE0;

// The defaults give exact results at distance 15, the "between" cases: the first fade is 1 - 15 /
// 40 = 0.625 and the second (15 - 10) / 20 = 0.25.
struct Consts {
  float scale = 40.0f, lower = 0.25f, start = 10.0f, length = 20.0f, factor = 0.5f, addend = 0.125f,
        side_neg = 0.75f, side_pos = 0.375f;
};

// The floats are held as raw bit patterns so that a case can state -0.0 (0x80000000) exactly.
struct Place {
  const char* what;
  u32 px, pz;  // the place's x and z (row 3 of the object's matrix)
  u32 dx;      // x of the normalised direction
  u32 d;       // the dot product
  Consts k = {};
};

// The pair as the routine orders its operations.
std::pair<u32, u32> host_levels(const Place& p) {
  EeContext c{};
  const Consts& k = p.k;
  const u32 one = bits(1.0f), two = bits(2.0f);
  // Only x and z enter, so height has no effect on the distance: (12, -9) gives sqrt(144 + 81) =
  // 15.
  const u32 r = fpu_sqrt(fpu_add(fpu_mul(p.px, p.px), fpu_mul(p.pz, p.pz)));
  // The division leaves its quotient in f0 of the scratch context, which is why that register is
  // read on the next line and again for the second fade.
  fpu_div(c, 0, r, bits(k.scale));
  u32 fade1 = fpu_sub(one, c.fpr[0]);
  // The lower bound is tested first, and the upper one only if that fails. At r = 65 the fade is 1
  // - 1.625 = -0.625 and becomes 0.25. A negative bound lets the whole level go negative.
  if (lt(fade1, bits(k.lower)))
    fade1 = bits(k.lower);
  else if (lt(one, fade1))
    fade1 = one;
  u32 level = fpu_mul(bits(2048.0f), fade1);
  // This fade rises with distance: below the start it is negative and becomes 0.0, as at r = 5
  // with -0.25, and past start + length it becomes 1.0, as at r = 65 with 2.75.
  fpu_div(c, 0, fpu_sub(r, bits(k.start)), bits(k.length));
  u32 fade2 = c.fpr[0];
  if (lt(fade2, 0))
    fade2 = 0;
  else if (lt(one, fade2))
    fade2 = one;
  // The dot product is shifted from -1...1 to 0...2 and a bonus is added that shrinks as the
  // second fade grows. At d = 1 and fade 0.0 the sum is 2.625, so the cap at 2.0 applies.
  u32 spread = fpu_add(fpu_add(p.d, one), fpu_add(fpu_mul(fpu_sub(one, fade2), bits(k.factor)), bits(k.addend)));
  if (lt(two, spread)) spread = two;
  // Halving the capped spread keeps this factor at 1.0 or less, so the step cannot raise a
  // positive level.
  level = fpu_mul(level, fpu_mul(spread, bits(0.5f)));
  // A float comparison with zero, not a test of the sign bit, so -0.0 takes the positive side.
  const bool neg = lt(p.dx, 0);
  // Clearing the top bit gives |d|. At d = 1 or d = -1 the first factor is 0, g is exactly 1.0 and
  // both sides come out equal whatever the side constants are.
  const u32 g = fpu_add(fpu_mul(fpu_mul(fpu_sub(one, p.d & 0x7FFFFFFFu), fade2), bits(neg ? k.side_neg : k.side_pos)),
                        one);
  // The two factors add up to 2, so a side gains what the other loses: 700 and 580 in case 4, 670
  // and 610 in case 5, both 1280 together.
  const u32 first = neg ? fpu_sub(two, g) : g, second = neg ? g : fpu_sub(two, g);
  // Only the low 16 bits are passed on, so a negative product shows up as a large unsigned value:
  // -988 becomes 0xFC24.
  const u32 a1v = static_cast<u32>(fpu_cvt_w(fpu_mul(level, first))) & 0xFFFF;
  const u32 a0v = static_cast<u32>(fpu_cvt_w(fpu_mul(level, second))) & 0xFFFF;
  return {a0v, a1v};
}

// The scripted results go into the routine's frame, 0xE0 bytes below kSp, at the places where it
// reads them back. If the frame layout changes, the offsets 0x70 and 0x90 here must follow.
harness::Setup levels_setup(const Place& p) {
  return {.init = from_marked(kSp, kGp,
                              [p](EeContext& c) {
                                place_object(kObj, 3);
                                const Consts& k = p.k;
                                wrf(kGp - 0x7CE8, k.scale);
                                wrf(kGp - 0x7CE4, k.lower);
                                wrf(kGp - 0x7CE0, k.start);
                                wrf(kGp - 0x7CDC, k.length);
                                wrf(kGp - 0x7CD8, k.factor);
                                wrf(kGp - 0x7CD4, k.addend);
                                wrf(kGp - 0x7CD0, k.side_neg);
                                wrf(kGp - 0x7CCC, k.side_pos);
                                // The dot product is scripted, so these words do not affect the
                                // level pair. They are distinct so that the argument test can see
                                // the vector copied word by word.
                                for (u32 i = 0; i < 4; ++i) wr32(kRefDir + 4 * i, 0xBF000000u + 0x1111u * (i + 1));
                                // The place: row 3 of the product, y and w beside it distinct.
                                harness::script(kProduct, {.writes = {{ram(kLevelsSp + 0x70),
                                                                       le({p.px, 0x4B000000, p.pz, 0x3F800000})}}});
                                // The normalising stub has no script and writes nothing, so the x
                                // placed here is what the routine later reads as the normalised
                                // direction.
                                harness::script(kTimes, {.writes = {{ram(kLevelsSp + 0x90),
                                                                     le({p.dx, 0x3E000000, 0x3E800000, 0})}}});
                                harness::script(kDot, {.v0 = 0, .f0 = p.d});
                                // A marker in f20, which the routine has to hand back unchanged.
                                // The test reads it again after the run.
                                c.fpr[20] = 0x20202020;
                                c.gpr[a0].lo = kObj;
                              }),
          .memory = {{ram(kObj), 0x70}}};
}

TEST_F(Levels, LevelPairAgainstTheHost) {
  // In case 8 the first fade is held at -0.5, so the level is -1024 * 0.8125 = -832. The sides
  // then give a1 = -988 and a0 = -676, passed as 0xFC24 and 0xFD5C.
  Consts negative_lower;
  negative_lower.lower = -0.5f;
  Consts huge_side;
  huge_side.side_pos = 1.0e30f;
  huge_side.side_neg = 1.0e30f;
  Consts inverted;
  inverted.scale = -40.0f;  // 1 - r / scale above 1.0
  inverted.length = -20.0f;  // a second fade above 1.0 before r reaches the start
  // The checks after the loop pick cases by their index, so new cases belong at the end and the
  // existing ones must keep their order.
  const Place cases[] = {
      {"horizontal distance 0", 0, 0x80000000, bits(0.5f), bits(0.25f)},
      {"straight ahead, x positive", bits(3.0f), bits(4.0f), bits(0.25f), bits(1.0f)},
      {"straight ahead, x negative", bits(3.0f), bits(4.0f), bits(-0.25f), bits(1.0f)},
      {"straight ahead, x -0.0 counts as not negative", bits(3.0f), bits(4.0f), 0x80000000, bits(1.0f)},
      {"between the fades' ends, x negative", bits(12.0f), bits(-9.0f), bits(-0.5f), bits(-0.5f)},
      {"between the fades' ends, x positive", bits(12.0f), bits(-9.0f), bits(0.5f), bits(-0.5f)},
      {"far: first fade at its lower bound, second at 1.0", bits(-60.0f), bits(25.0f), bits(0.75f), bits(0.0f)},
      {"behind: d = -1", bits(6.0f), bits(8.0f), bits(-1.0f), bits(-1.0f)},
      {"negative products arrive as 0x8000-0xFFFF", bits(-60.0f), bits(25.0f), bits(0.75f), bits(0.5f),
       negative_lower},
      {"saturating conversions, x positive", bits(12.0f), bits(-9.0f), bits(0.5f), bits(-0.5f), huge_side},
      {"saturating conversions, x negative", bits(12.0f), bits(-9.0f), bits(-0.5f), bits(-0.5f), huge_side},
      {"both fades clamped at 1.0 from above", bits(3.0f), bits(4.0f), bits(0.5f), bits(0.0f), inverted},
  };
  for (const Place& p : cases) {
    SCOPED_TRACE(p.what);
    const harness::Outcome o = harness::checked_run(kLevels, levels_setup(p));
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kCopyCurrent, kIdentity, kRotate, kTranslate, kProduct, kTimes,
                                                 kNormalise, kDot, kLevelPair}));
    const auto [want0, want1] = host_levels(p);
    EXPECT_EQ(o.calls[8].a[0], want0);
    EXPECT_EQ(o.calls[8].a[1], want1);
    EXPECT_EQ(o.ctx.fpr[20], 0x20202020u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, at, s0, s1, gp, sp, ra}));
  }
  // What the cases stand for, on the host's answers.
  EXPECT_EQ(host_levels(cases[1]), host_levels(cases[2])) << "d = 1: both sides alike";
  // Cases 4 and 5 differ only in the sign of x, and a0 is 700 in one and 610 in the other. Without
  // this check, a host formula that ignored the side could go unnoticed.
  EXPECT_NE(host_levels(cases[4]).first, host_levels(cases[5]).second);
  const auto neg = host_levels(cases[8]);
  EXPECT_GE(neg.first, 0x8000u);
  EXPECT_GE(neg.second, 0x8000u);
  // g is about 1.25e29 here. The high side converts to 0x7FFFFFFF and keeps 0xFFFF, the low side
  // converts to 0x80000000 and keeps 0x0000. Case 10 swaps them because x is negative.
  EXPECT_EQ(host_levels(cases[9]), (std::pair<u32, u32>{0x0000, 0xFFFF})) << "2 - g saturates low, g high";
  EXPECT_EQ(host_levels(cases[10]), (std::pair<u32, u32>{0xFFFF, 0x0000}));
  // The charges of paths through the clamps and the sides: r = 0 (first fade
  // kept, second to 0.0, no spread clamp, x not negative); the spread clamped
  // and x negative; both fades clamped at 1.0; the first at its lower bound.
  const std::pair<u32, u64> charged[] = {{0, 124}, {2, 126}, {11, 127}, {6, 127}};
  for (const auto& [i, want] : charged)
    EXPECT_EQ(harness::own_cycles(kLevels, kLevels, kFacing, levels_setup(cases[i])).own, want) << cases[i].what;
}

TEST_F(Levels, LevelPairArguments) {
  const Place p = {"between", bits(12.0f), bits(-9.0f), bits(-0.5f), bits(-0.5f)};
  const harness::Outcome o = harness::checked_run(kLevels, levels_setup(p));
  ASSERT_EQ(o.calls.size(), 9u);
  // The object's matrix is built in place at frame + 0x40: identity, rotation by the angles at
  // +0x40, translation by the place at +0x50. The product with the current matrix at the frame's
  // base goes back to the same address, so its row 3 lies at 0x40 + 0x30 = 0x70.
  const u32 m = kLevelsSp + 0x40;
  EXPECT_EQ(o.calls[0].a[0], kLevelsSp);
  EXPECT_EQ(o.calls[1].a[0], m);
  EXPECT_EQ(o.calls[2].a[0], m);
  EXPECT_EQ(o.calls[2].a[1], m);
  EXPECT_EQ(o.calls[2].a[2], kObj + 0x40);
  EXPECT_EQ(o.calls[3].a[0], m);
  EXPECT_EQ(o.calls[3].a[1], m);
  EXPECT_EQ(o.calls[3].a[2], kObj + 0x50);
  EXPECT_EQ(o.calls[4].a[0], m);
  EXPECT_EQ(o.calls[4].a[1], kLevelsSp);
  EXPECT_EQ(o.calls[4].a[2], m);
  EXPECT_EQ(o.calls[5].a[0], kLevelsSp + 0x90);
  EXPECT_EQ(o.calls[5].a[1], kPlaceMatrix);
  EXPECT_EQ(o.calls[5].a[2], kLevelsSp + 0x70);
  EXPECT_EQ(o.calls[6].a[0], kLevelsSp + 0x90);
  EXPECT_EQ(o.calls[6].a[1], kLevelsSp + 0x90);
  EXPECT_EQ(o.calls[7].a[0], kLevelsSp + 0x80);
  EXPECT_EQ(o.calls[7].a[1], kLevelsSp + 0x90);
  // The reference direction copied whole into the frame.
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(kLevelsSp + 0x80 + 4 * i), 0xBF000000u + 0x1111u * (i + 1));
  // The routine only reads the object: all its words still carry the salt 3 pattern.
  for (u32 off = 0; off < 0x70; off += 4) EXPECT_EQ(rd32(kObj + off), 0xC1030000u + off);
}

// ---- 0x3D5190 ----------------------------------------------------------------------------------

constexpr u32 kFacingSp = kSp - 0xC0;
constexpr u32 kAtan = 0x3FC00000;  // 1.5, the arctangent's answer

// Object 11 is reached through the pointer word at kObj11Word, and its angle is set after the fill
// that would overwrite it. The product lands at the frame's base here, so row 3 is at +0x30.
harness::Setup facing_setup() {
  return {.init = from_marked(kSp, kGp,
                              [](EeContext& c) {
                                place_object(kObj, 4);
                                place_object(kObj11, 5);
                                wrf(kObj11 + 0x44, 0.25f);
                                wr32(kObj11Word, kObj11);
                                // Row 3 of the product: the summed place, y and w huge.
                                harness::script(kProduct, {.writes = {{ram(kFacingSp + 0x30),
                                                                       le({bits(7.0f), bits(1e20f), bits(-3.0f),
                                                                           bits(1e21f)})}}});
                                harness::script(kAtan2, {.v0 = 0, .f0 = kAtan});
                                harness::script(kFold, {.v0 = 0, .f0 = kFolded});
                                c.gpr[a0].lo = kObj;
                              }),
          .memory = {{ram(kObj), 0x70}, {ram(kObj11), 0x70}},
          .writes = {{kObj + 0x44, 4}}};
}

// Two translation matrices are built, object 11's at frame + 0x40 and the object's own at the
// base, and their product gives the summed place. Its z and x go to the arctangent, whose answer
// is negated, reduced by object 11's y angle and folded.
TEST_F(Levels, FacingAlongTheSummedPlace) {
  const harness::Outcome o = harness::checked_run(kFacing, facing_setup());
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kIdentity, kTranslate, kIdentity, kTranslate, kProduct, kAtan2, kFold}));
  const u32 m = kFacingSp + 0x40;
  EXPECT_EQ(o.calls[0].a[0], m);
  EXPECT_EQ(o.calls[1].a[0], m);
  EXPECT_EQ(o.calls[1].a[1], m);
  EXPECT_EQ(o.calls[1].a[2], kObj11 + 0x50);
  EXPECT_EQ(o.calls[2].a[0], kFacingSp);
  EXPECT_EQ(o.calls[3].a[0], kFacingSp);
  EXPECT_EQ(o.calls[3].a[1], kFacingSp);
  EXPECT_EQ(o.calls[3].a[2], kObj + 0x50);
  EXPECT_EQ(o.calls[4].a[0], kFacingSp);
  EXPECT_EQ(o.calls[4].a[1], m);
  EXPECT_EQ(o.calls[4].a[2], kFacingSp);
  EXPECT_EQ(o.calls[5].f12, bits(-3.0f)) << "z first";
  EXPECT_EQ(o.calls[5].f13, bits(7.0f)) << "then x";
  // Flipping the top bit negates the arctangent's answer: -1.5 - 0.25 = -1.75 goes to the fold.
  EXPECT_EQ(o.calls[6].f12, fpu_sub(kAtan ^ 0x80000000u, bits(0.25f)));
  EXPECT_EQ(rd32(kObj + 0x44), kFolded);
  for (u32 off = 0; off < 0x70; off += 4)
    if (off != 0x44) {
      EXPECT_EQ(rd32(kObj + off), 0xC1040000u + off);
    }
  u32 stores = 0;
  for (const harness::Span& w : o.stores) stores += w.addr == kObj + 0x44;
  EXPECT_EQ(stores, 3u) << "-atan, then less object 11's angle, then folded";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, a2, s0, s1, s2, gp, sp, ra}));
  EXPECT_EQ(harness::own_cycles(kFacing, kFacing, kNumbering, facing_setup()).own, 42u);
}

TEST_F(Levels, FacingStoresTheUnfoldedAngleBeforeTheFold) {
  const harness::Setup st = facing_setup();
  const std::vector<watched::Store> w =
      watched::stores(kObj + 0x44, kObj + 0x48, [&] { harness::run(kFacing, harness::Mode::plain, st); });
  EXPECT_EQ(w, (std::vector<watched::Store>{{kObj + 0x44, kAtan ^ 0x80000000u},
                                            {kObj + 0x44, fpu_sub(kAtan ^ 0x80000000u, bits(0.25f))},
                                            {kObj + 0x44, kFolded}}));
  // The expected list above is computed with the emulated subtraction. This line ties it to a
  // plain number, so an error in that helper cannot hide in both sides.
  EXPECT_EQ(fpu_sub(kAtan ^ 0x80000000u, bits(0.25f)), bits(-1.75f));
}

// ---- 0x3D5238 ----------------------------------------------------------------------------------

constexpr u32 kBlock = 0x280000, kIndex = 0x284000;

// Ten records are laid out though eight are numbered: 0 and 9 are guards on either side. The index
// words start as 0xA5A50000 + k, so one that was not written is easy to tell from a number.
harness::Setup numbering_setup() {
  return {.init = from_marked(kSp, kGp,
                              [](EeContext& c) {
                                for (u32 k = 0; k < 10; ++k) {
                                  place_object(kBlock + 0x70 * k, 0x10 + k);
                                  // Replaces the fill word at +0x28 with a pointer to this
                                  // object's own index word, so it has to follow place_object.
                                  wr32(kBlock + 0x70 * k + 0x28, kIndex + 4 * k);
                                  wr32(kIndex + 4 * k, 0xA5A50000u + k);
                                }
                                c.gpr[a0].lo = kBlock;
                              }),
          .memory = {{ram(kBlock), 0x70 * 10}, {ram(kIndex), 40}},
          .writes = {{kIndex + 4, 32}}};  // objects 1-8 only
}

TEST_F(Levels, NumberingOfObjectsOneToEight) {
  const harness::Outcome o = harness::checked_run(kNumbering, numbering_setup());
  EXPECT_TRUE(o.calls.empty());
  // An object's number is its position in the frame's list checked below: object 5 is second there
  // and gets 1, object 7 is sixth and gets 5.
  const u32 want[10] = {0xA5A50000u, 0, 2, 4, 6, 1, 3, 5, 7, 0xA5A50009u};
  for (u32 k = 0; k < 10; ++k) EXPECT_EQ(rd32(kIndex + 4 * k), want[k]) << "object " << k;
  for (u32 k = 0; k < 10; ++k)
    for (u32 off = 0; off < 0x70; off += 4)
      if (off != 0x28) {
        ASSERT_EQ(rd32(kBlock + 0x70 * k + off), 0xC1000000u + (0x10 + k) * 0x10000u + off);
      }
  // The frame's list: objects 1, 5, 2, 6, 3, 7, 4, 8.
  const u32 order[8] = {1, 5, 2, 6, 3, 7, 4, 8};
  // The list lay in the routine's own frame, which is released by now. It can still be read below
  // kSp because nothing has run since to overwrite it.
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd32(kSp - 0x20 + 4 * i), kBlock + 0x70 * order[i]);
  // These two end values agree with a list of eight four-byte entries: 8 * 4 = 0x20.
  EXPECT_EQ(o.ctx.gpr[t2].lo, 8u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x20u);
  EXPECT_EQ(o.ctx.gpr[a0].lo, kBlock + 0x70 * 8) << "a0 ends as object 8";
  EXPECT_EQ(o.ctx.gpr[v1].lo, kSp - 0x20 + 0x1C);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, gp, sp, ra}));
  EXPECT_EQ(harness::own_cycles(kNumbering, kNumbering, kEnd, numbering_setup()).own, 86u);
}

// ---- every entry -------------------------------------------------------------------------------

constexpr u32 kScratch = 0x200000, kScratchBytes = 0x2000;

// The sweep enters the code at labels in the middle of routines too, so registers and stack must
// hold something usable for each of them, not just what a caller would pass.
TEST_F(Levels, EveryEntryStartsAtItsLabelAndEnds) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<U>({{kStepY, kEnd}});
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         std::memset(ram(kScratch), 0, kScratchBytes);
                                         // Each object's index word within the scratch.
                                         for (u32 k = 0; k < 10; ++k)
                                           wr32(kScratch + 0x70 * k + 0x28, kScratch + 0x1000 + 4 * k);
                                         // An entry behind a prologue restores registers that were
                                         // not saved in this run. 0xE0 bytes cover the largest
                                         // frame here, the level routine's.
                                         for (u32 off = 0; off < 0xE0; off += 8) wr64(kSp + off, 0x1000);
                                         for (u32 r = 1; r < 32; ++r)
                                           if (r != sp && r != gp && r != ra) c.gpr[r].lo = kScratch;
                                         // This entry lies inside the numbering routine, after the
                                         // list has been built, so eight object pointers are
                                         // placed at the stack pointer. v0 and t2 start from zero
                                         // instead of the scratch address that the loop above gave
                                         // them.
                                         if (harness::sweep_address() == 0x3D5288) {
                                           for (u32 i = 0; i < 8; ++i) wr32(kSp + 4 * i, kScratch + 0x70 * i);
                                           c.gpr[v0].lo = 0;
                                           c.gpr[t2].lo = 0;
                                         }
                                       }),
                   .writes = {{kScratch, kScratchBytes}},
                   .frame = 0xE0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
  EXPECT_EQ(mine.size() - 1, 24u);
}

}  // namespace
