// The float joint pass of unit 0x34C000 (with the harness probes) over the
// unit's own handlers, finishing and held-condition test, with recording
// stubs for every other unit: the vector routines stay stubs here, so the
// tests read the pass's calls, their arguments, its scalar float work and
// the stores it makes itself, and script answers (a vector's height, a dot
// product) no real run puts on a branch's edge; test_pass_real.cpp runs the
// real rotations. The descriptors, chain parameters, model record, scratch
// area address, vectors at 0x43BC80/0x43BC90, collider table and weights
// are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/0034c000/joint_pass.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace joint_pass;
using u12_unit::bf;
using u12_unit::fb;

// The stub calls' targets but the held-condition test's status reads.
std::vector<u32> targets(const harness::Outcome& o) {
  std::vector<u32> v;
  for (const auto& c : o.calls)
    if (c.target != kStatusBit) v.push_back(c.target);
  return v;
}

TEST_F(Pass, NoJointsEndsAfterTwoCalls) {
  const harness::Setup s = pass_run({.n = 0, .posed = 0, .joints = {}});
  const harness::Outcome o = harness::checked_run(kPass, s);
  // 26 to the first call, 21 to the second, n's test and the restores
  EXPECT_EQ(harness::own_cycles(kPass, kPass, kPassEnd, s).own, 26u + 21u + 4u + 19u);
  EXPECT_EQ(targets(o), (std::vector<u32>{kModelRec}));
  EXPECT_FALSE(stub_calls_to(o, kStatusBit).empty()) << "0x34E5A8 ran";
  EXPECT_EQ(o.calls[0].a[0], 0u);
  EXPECT_EQ(rd16(kPosed), 0u);
  for (const harness::Span& s : o.stores) EXPECT_FALSE(s.addr >= kX && s.addr < kX + 0x440);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

// Figure index -1 (a2): the record below figure 0's by a signed product,
// whose HI nothing later replaces when there are no joints.
TEST_F(Pass, FigureIndexMinusOneWithNoJoints) {
  harness::Setup s = pass_run({.n = 0, .posed = 0, .joints = {}});
  s.init = harness::chained(s.init, [](EeContext& c) { c.gpr[a2].lo = ~u64{0}; }).init;
  const harness::Outcome o = harness::checked_run(kPass, s);
  EXPECT_EQ(targets(o), (std::vector<u32>{kModelRec}));
  EXPECT_EQ(o.calls[0].a[0], ~u64{0});
  EXPECT_EQ(rd32(kFrame + 0x34), kF - 0xB8A0);  // R
  EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(-0xB8A0)));
  EXPECT_EQ(o.ctx.hi.lo, ~u64{0});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(harness::own_cycles(kPass, kPass, kPassEnd, s).own, 26u + 21u + 4u + 19u);
}

TEST_F(Pass, ANegativeCountPreparesAndSetsThePosedFlag) {
  std::memset(ram(kX), 0x77, 0x440);
  const harness::Setup s = pass_run({.n = -1, .posed = 0, .joints = {}});
  const harness::Outcome o = harness::checked_run(kPass, s);
  // as for n = 0 to n's test, the mode's, the scratch area and identity,
  // the bit and the count's test, the posed flag set, the restores
  EXPECT_EQ(harness::own_cycles(kPass, kPass, kPassEnd, s).own, 26u + 21u + 4u + 2u + 3u + 6u + 11u + 7u + 3u + 19u);
  EXPECT_EQ(targets(o), (std::vector<u32>{kModelRec, kScratchFn, kIdentityFn}));
  EXPECT_EQ(stub_calls_to(o, kScratchFn)[0].a[0], 1u);
  EXPECT_EQ(stub_calls_to(o, kScratchFn)[0].a[1], 0x440u);
  EXPECT_EQ(stub_calls_to(o, kIdentityFn)[0].a[0], kX + 0xC0);
  EXPECT_EQ(rd32(kX + 0x110), 0u);
  EXPECT_EQ(rd16(kPosed), 1u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
}

// Not yet posed: every joint no handler takes is built from its angles,
// composed and given its end point; the cursors advance by joint.
TEST_F(Pass, TheFirstPassBuildsFromTheAngles) {
  PassRun k{.n = 2, .posed = 0, .joints = {Joint{.length = 120}, Joint{.length = -7}}};
  const harness::Outcome o = harness::checked_run(kPass, pass_run(k));
  const auto rot = stub_calls_to(o, kRot), apply = stub_calls_to(o, kApply), comp = stub_calls_to(o, kCompose);
  ASSERT_EQ(rot.size(), 2u);
  ASSERT_EQ(apply.size(), 2u);
  ASSERT_EQ(comp.size(), 2u * 3u);  // W, then the finish's two
  for (u32 i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rot[i].a[0], local(i));
    EXPECT_EQ(rot[i].a[1], kModel + 0x498 + 12 * i);
    EXPECT_EQ((std::vector<u64>{comp[3 * i].a[0], comp[3 * i].a[1], comp[3 * i].a[2]}),
              (std::vector<u64>{block(i), kF + 0xDB0, local(i)}));
    EXPECT_EQ(comp[3 * i + 1].a[0], block(i) + 0x40);
    EXPECT_EQ(comp[3 * i + 2].a[1], kM2);
    EXPECT_EQ((std::vector<u64>{apply[i].a[0], apply[i].a[1], apply[i].a[2]}),
              (std::vector<u64>{kEnds + 16 * i, block(i), 0x43BC90}));
  }
  EXPECT_EQ(rd32(0x43BC90), fb(-7.0f));
  EXPECT_EQ(rd16(kPosed), 1u);
}

// Codes 31 to 38 with bit 1 compose the local matrix as it is and leave the
// end point; 30 and 39 and a clear bit take the chain path.
TEST_F(Pass, TheDirectPathForCodes31To38) {
  const struct { i16 code; u16 options; bool direct; } cases[] = {
      {31, 2, true}, {38, 0x8002, true}, {30, 2, false}, {39, 2, false}, {31, 0, false}, {-31, 2, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.code << " " << k.options);
    const harness::Outcome o =
        harness::checked_run(kPass, pass_run({.options = k.options, .joints = {Joint{.code = k.code}}}));
    if (k.direct) {
      EXPECT_EQ(targets(o), (std::vector<u32>{kModelRec, kScratchFn, kIdentityFn, kCompose, kCompose, kCompose}));
      EXPECT_EQ(stub_calls_to(o, kCompose)[0].a[0], block(0));
      EXPECT_EQ(stub_calls_to(o, kCompose)[0].a[2], local(0));
      EXPECT_EQ(u12_unit::get_vec(kEnds)[1], 10.0f);
    } else {
      ASSERT_EQ(stub_calls_to(o, kRot).size(), 2u) << "the chain path's rest frame and new rotation";
      EXPECT_EQ(stub_calls_to(o, kRot)[0].a[0], kX);
      EXPECT_EQ(stub_calls_to(o, kRot)[1].a[0], kX + 0x80);
    }
  }
}

// Mode 5 skips a joint whose flags have bit 0 (no handler, no path), the
// cursors still advancing; bit 0 is ignored in other modes, -1 and 0x8005
// among them (the mode's halfword is sign-extended before its test).
TEST_F(Pass, ModeFiveSkipsFlaggedJointsAndKeepsTheCursors) {
  for (i16 mode : {i16{5}, i16{4}, i16{-1}, i16{-32763}}) {
    SCOPED_TRACE(mode);
    const harness::Outcome o = harness::checked_run(
        kPass, pass_run({.n = 2, .mode = mode, .posed = 0, .joints = {Joint{.flags = 1}, Joint{}}}));
    const auto rot = stub_calls_to(o, kRot);
    ASSERT_EQ(rot.size(), mode == 5 ? 1u : 2u);
    EXPECT_EQ(rot.back().a[0], local(1));
    EXPECT_EQ(rot.back().a[1], kModel + 0x498 + 12);
    EXPECT_EQ(stub_calls_to(o, kApply).back().a[0], kEnds + 16);
  }
}

// The trail handler runs only with bit 13; without it the angles handler
// (kind 20 refuses) and the path follow.
// With bit 13, a code the trail handler refuses (20) goes on to the angles
// handler and the path.
TEST_F(Pass, TheTrailHandlerNeedsBit13) {
  for (const auto& [options, code] : {std::pair<u16, i16>{0x2000, 6}, std::pair<u16, i16>{0x0000, 6},
                                      std::pair<u16, i16>{0x2000, 20}}) {
    SCOPED_TRACE(testing::Message() << options << " " << code);
    const bool trail = options && code == 6;
    const harness::Outcome o =
        harness::checked_run(kPass, pass_run({.posed = 0, .options = options, .joints = {Joint{.code = code}}}));
    EXPECT_EQ(stub_calls_to(o, kFixedFn).size(), trail ? 1u : 0u);
    EXPECT_EQ(stub_calls_to(o, kRot).size(), trail ? 0u : 1u);
  }
}

// Figure number -1 (at +0x20, sign-extended): its descriptor pointers lie
// 256 bytes below figure 0's and its posed flag below figure 0's; a flag
// of 0x8000 counts as posed (the chain path), 0 builds from the angles and
// sets the flag. (That flag is the upper half of group 1's float length,
// which the fixture sets: the flag is written again after it.)
TEST_F(Pass, FigureMinusOneFindsItsPointersAndPosedFlag) {
  for (const i16 posed : {i16{0}, i16{-32768}}) {
    SCOPED_TRACE(posed);
    harness::Setup s = pass_run({.posed = posed, .figure = -1});
    s.init = harness::chained(s.init, [posed](EeContext&) {
               wr16(kPosed, 0x5A5A);
               wr16(posed_of(-1), static_cast<u16>(posed));
             }).init;
    const harness::Outcome o = harness::checked_run(kPass, s);
    const auto rot = stub_calls_to(o, kRot);
    if (posed == 0) {
      ASSERT_EQ(rot.size(), 1u);
      EXPECT_EQ(rot[0].a[0], local(0));
      EXPECT_EQ(rd16(posed_of(-1)), 1u);
    } else {
      ASSERT_EQ(rot.size(), 2u) << "the chain path's rest frame and new rotation";
      EXPECT_EQ(rot[0].a[0], kX);
      EXPECT_EQ(rd16(posed_of(-1)), 0x8000u);
    }
    EXPECT_EQ(rd32(kFrame + 0x2C), kDescs);  // the pointer read
    EXPECT_EQ(rd16(kPosed), 0x5A5Au);
  }
}

// The trail handler divides the code sign-extended: 0x8005 is -32763,
// -10921 by 3 with nothing over (refused); LO and HI keep its quotient and
// remainder to the end, no later step multiplying or dividing.
TEST_F(Pass, TheTrailHandlerDividesTheCodeSigned) {
  const harness::Outcome o =
      harness::checked_run(kPass, pass_run({.posed = 0, .options = 0x2000, .joints = {Joint{.code = -32763}}}));
  EXPECT_TRUE(stub_calls_to(o, kFixedFn).empty());
  EXPECT_EQ(stub_calls_to(o, kRot).size(), 1u);
  EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(-10921)));
  EXPECT_EQ(o.ctx.hi.lo, 0u);
}

// ---- the chain path --------------------------------------------------------------------------

// The lag: V = ((n - 1) V + E) / n through the scale by n - 1 and by 1 / n
// (n = 0 gives the division's largest value); the weights; w0 into T.x.
TEST_F(Pass, TheChainPathsLagAndWeights) {
  const struct { i16 lag; u32 minus, inverse; } cases[] = {
      {1, fb(0.0f), fb(1.0f)}, {4, fb(3.0f), fb(0.25f)}, {0, fb(-1.0f), 0x7FFFFFFFu}, {-2, fb(-3.0f), fb(-0.5f)}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.lag);
    const harness::Outcome o =
        harness::checked_run(kPass, pass_run({.joints = {Joint{.w1 = 25, .w2 = 50, .lag = k.lag}}}));
    const auto sc = stub_calls_to(o, kScale);
    ASSERT_GE(sc.size(), 4u);
    EXPECT_EQ(sc[0].f12, k.minus);
    EXPECT_EQ(sc[0].a[1], kEnds);
    EXPECT_EQ(sc[1].f12, k.inverse);
    EXPECT_EQ(sc[1].a[0], kEnds);
    EXPECT_EQ(sc[2].f12, fb(0.25f));  // w1
    EXPECT_EQ(sc[3].f12, fb(0.5f));   // w2
    EXPECT_EQ(rd32(kX + 0x100), fb(0.25f));  // T.x = (stub's 0) + w0
    EXPECT_EQ(u12_unit::get_vec(kX + 0x170), (std::array<float, 4>{1, 10, 3, 1}));
    EXPECT_EQ(u12_unit::get_vec(kX + 0x140), u12_unit::get_vec(local(0) + 0x30));
  }
}

// The group step: g = the group's length times the joint's weight, the
// vector scaled by g and T by 1 - g; not in mode 5.
TEST_F(Pass, TheGroupStepOutsideModeFive) {
  for (i16 mode : {0, 5}) {
    SCOPED_TRACE(mode);
    const harness::Outcome o = harness::checked_run(kPass, pass_run({.mode = mode, .joints = {Joint{.group = 0.5f}}}));
    const auto sc = stub_calls_to(o, kScale);
    if (mode == 5) {
      EXPECT_EQ(rd32(kX + 0x194), 0u);
      continue;
    }
    EXPECT_EQ(rd32(kX + 0x194), fb(0.25f));
    EXPECT_EQ(rd32(kX + 0x190), fb(0.75f));
    EXPECT_EQ(sc[4].f12, fb(0.25f));
    EXPECT_EQ(sc[5].f12, fb(0.75f));
    EXPECT_EQ(stub_calls_to(o, kApply)[4].a[2], 0x1FAB740u + 16);
  }
}

// Group -1 (the halfword at +0x1E, sign-extended): its length and vector
// lie below group 0's.
TEST_F(Pass, TheGroupStepOfGroupMinusOne) {
  harness::Setup s = pass_run({.joints = {Joint{.group = 0.5f}}});
  s.init = harness::chained(s.init, [](EeContext&) {
             wr16(kF + 0x1E, 0xFFFF);
             wr32(kGp - 0x62D0 + 4, fb(2.0f));
             wr32(kGp - 0x62D0 - 4, fb(0.5f));
           }).init;
  const harness::Outcome o = harness::checked_run(kPass, s);
  const auto sc = stub_calls_to(o, kScale);
  ASSERT_GE(sc.size(), 6u);
  EXPECT_EQ(rd32(kX + 0x194), fb(0.25f));
  EXPECT_EQ(rd32(kX + 0x190), fb(0.75f));
  EXPECT_EQ(sc[4].f12, fb(0.25f));
  EXPECT_EQ(sc[5].f12, fb(0.75f));
  EXPECT_EQ(stub_calls_to(o, kApply)[4].a[2], 0x1FAB740u - 16);
}

// The limits on the stub's angle: the upper one tested first, equal limits
// leaving the angle free.
TEST_F(Pass, TheAnglesAreClampedToTheirLimits) {
  const struct { float angle, up, low, want; } cases[] = {
      {1.0f, 0.5f, -0.5f, 0.5f}, {-1.0f, 0.5f, -0.5f, -0.5f}, {0.25f, 0.5f, -0.5f, 0.25f},
      {1.0f, 0.0f, 0.0f, 1.0f},  {1.0f, 3.0f, 2.0f, 2.0f},     {-2.0f, -1.0f, 1.0f, 1.0f}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.angle << " in " << k.up << " " << k.low);
    harness::script(kAtan, {.f0 = fb(k.angle)});
    const harness::Outcome o =
        harness::checked_run(kPass, pass_run({.joints = {Joint{.limits = {k.up, k.low, k.up, k.low}}}}));
    EXPECT_EQ(bf(rd32(kX + 0x114)), k.want);
    EXPECT_EQ(bf(rd32(kX + 0x118)), k.want);
    EXPECT_EQ(rd32(kX + 0x110), 0u);
    const auto at = stub_calls_to(o, kAtan);
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(stub_calls_to(o, kRot).back().a[1], kX + 0x110);
  }
}

// The two angle conventions by bit 2: atan2(-z, |x, y|) and atan2(y, x)
// for the rotation x, y, z; atan2(-z, x) and atan2(y, |x, z|) for z, y, x.
TEST_F(Pass, TheAngleConventions) {
  for (u8 flags : {0, 4}) {
    SCOPED_TRACE(int{flags});
    harness::Setup s = pass_run({.joints = {Joint{.flags = flags}}});
    s.init = harness::chained(s.init, [](EeContext&) {
               wr32(kX + 0x100, fb(2.0f));  // plus w0 = 1.0: T = (3, 4, 4)
               wr32(kX + 0x104, fb(4.0f));
               wr32(kX + 0x108, fb(4.0f));
             }).init;
    const harness::Outcome o = harness::checked_run(kPass, s);
    const auto at = stub_calls_to(o, kAtan);
    ASSERT_EQ(at.size(), 2u);
    const u32 first13 = flags ? fb(3.0f) : fb(5.0f), second13 = flags ? fb(5.0f) : fb(3.0f);
    EXPECT_EQ(at[0].f12, fb(-4.0f));
    EXPECT_EQ(at[0].f13, first13);
    EXPECT_EQ(at[1].f12, fb(4.0f));
    EXPECT_EQ(at[1].f13, second13);
    EXPECT_EQ(stub_calls_to(o, kRot).size(), flags ? 1u : 2u);
    EXPECT_EQ(stub_calls_to(o, kRotZyx).size(), flags ? 1u : 0u);
    if (flags) {
      EXPECT_EQ(stub_calls_to(o, kRotZyx)[0].a[0], kX + 0x80);
    }
  }
}

// The stretch of row 0 by the bone's world x axis: 1 - y p2 upward, 1 + y p3
// otherwise (0, -0 and a denormal y count as 0).
TEST_F(Pass, TheStretchFollowsTheAxisHeight) {
  const struct { u32 y; u32 factor; } cases[] = {
      {fb(0.5f), fb(0.875f)}, {fb(-0.5f), fb(0.75f)}, {0, fb(1.0f)}, {0x80000000u, fb(1.0f)}, {0x00000001u, fb(1.0f)}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.y);
    std::vector<u8> y(4);
    std::memcpy(y.data(), &k.y, 4);
    harness::script(kApply, {.writes = {{ram(kFrame + 0x14), y}}});
    const harness::Outcome o = harness::checked_run(
        kPass, pass_run({.joints = {Joint{.flags = 2, .stretch_up = 0.25f, .stretch_down = 0.5f}}}));
    const auto fill = stub_calls_to(o, kFill);
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_EQ(fill[0].a[0], kFrame);
    EXPECT_EQ(fill[0].a[2], 16u);
    EXPECT_EQ(rd32(kFrame), fb(1.0f));
    const auto sc = stub_calls_to(o, kScale);
    const auto& s = sc.back();
    EXPECT_EQ(s.a[0], local(0));
    EXPECT_EQ(s.f12, k.factor);
  }
}

// The ground correction: only for a negative end point y; its length from
// the square of len and O.y (the stubs' answers), its angles not limited.
TEST_F(Pass, TheGroundCorrectionForANegativeEnd) {
  for (float y : {-5.0f, 0.0f, -0.0f, 5.0f}) {
    SCOPED_TRACE(y);
    harness::script(kSquare, {.f0 = fb(9.0f)});
    harness::script(kAtan, {.f0 = fb(2.0f)});
    const harness::Outcome o =
        harness::checked_run(kPass, pass_run({.joints = {Joint{.limits = {1, -1, 1, -1}, .end_y = y}}}));
    const bool ground = y < 0;
    EXPECT_EQ(stub_calls_to(o, kSquare).size(), ground ? 2u : 0u);
    EXPECT_EQ(stub_calls_to(o, kRotZyx).size(), ground ? 1u : 0u);
    EXPECT_EQ(stub_calls_to(o, kAtan).size(), ground ? 4u : 2u);
    if (ground) {
      EXPECT_EQ(stub_calls_to(o, kSquare)[0].f12, fb(120.0f));
      EXPECT_EQ(stub_calls_to(o, kScale).back().f12, 0u);  // sqrt(9 - 9)
      EXPECT_EQ(rd32(kX + 0x154), fb(-0.0f));         // -O.y
      EXPECT_EQ(bf(rd32(kX + 0x114)), 2.0f);          // not limited again
    } else {
      EXPECT_EQ(bf(rd32(kX + 0x114)), 1.0f);
    }
  }
}

// Weight bytes 0x9C and 0xCE are -100 and -50 (signed): w1 = -1, w2 = -0.5,
// w0 = 2.5; a length of -300 reaches the ground correction's square signed.
TEST_F(Pass, SignedWeightsAndLength) {
  for (float y : {10.0f, -5.0f}) {
    SCOPED_TRACE(y);
    harness::script(kSquare, {.f0 = fb(9.0f)});
    const harness::Outcome o =
        harness::checked_run(kPass, pass_run({.joints = {Joint{.w1 = 0x9C, .w2 = 0xCE, .length = -300, .end_y = y}}}));
    const auto sc = stub_calls_to(o, kScale);
    ASSERT_GE(sc.size(), 4u);
    EXPECT_EQ(sc[2].f12, fb(-1.0f));  // w1
    EXPECT_EQ(sc[3].f12, fb(-0.5f));  // w2
    if (y > 0) {
      EXPECT_EQ(rd32(kX + 0x100), fb(2.5f));  // T.x = (stub's 0) + w0
    } else {
      ASSERT_EQ(stub_calls_to(o, kSquare).size(), 2u);
      EXPECT_EQ(stub_calls_to(o, kSquare)[0].f12, fb(-300.0f));
    }
  }
}

// ---- the collision stage ---------------------------------------------------------------------

constexpr u32 kList = 0x660000;

void place_colliders() {
  std::memset(ram(kTable), 0, 96 * 4);
  const struct { i32 kind; i32 body; float radius; } recs[3] = {{2, 7, 0.5f}, {0, 9, 0}, {5, 11, 0}};
  for (u32 k = 0; k < 3; ++k) {
    wr32(kTable + 96 * k + 4, static_cast<u32>(recs[k].kind));
    wr32(kTable + 96 * k + 0x0C, static_cast<u32>(recs[k].body));
    wr32(kTable + 96 * k + 0x18, fb(recs[k].radius));
  }
  wr16(kList, 0), wr16(kList + 2, 1), wr16(kList + 4, 2), wr16(kList + 6, 0);
  wr32(kGp - 0x7DA0, fb(0.25f));
  wr32(kGp - 0x7D9C, fb(0.75f));
}

// Colliders in list order, each framed by its body joint: a sphere (kind 2)
// by its radius (or the weighted one when the point is inside), the others
// through the probe push-out with their kind as its mode; the special flag
// of mode 5 with kind 11 or 28 switches the stage off.
TEST_F(Pass, CollidersInListOrder) {
  for (const float d2 : {100.0f * 100.0f, 10.0f * 10.0f}) {
    SCOPED_TRACE(d2);
    harness::script(kDot, {.f0 = fb(d2)});
    harness::Setup s = pass_run({.joints = {Joint{.list = kList, .count = 4}}});
    s.init = harness::chained(s.init, [](EeContext&) { place_colliders(); }).init;
    const harness::Outcome o = harness::checked_run(kPass, s);
    EXPECT_EQ(stub_calls_to(o, kColliders).size(), 1u);
    const auto comp = stub_calls_to(o, kCompose);
    // after W.parent o Q and the rest matrix M: the four frames
    std::vector<u64> bodies;
    for (const auto& c : comp)
      if (c.a[0] == kX + 0x1E0) bodies.push_back(c.a[1]);
    EXPECT_EQ(bodies, (std::vector<u64>{kF + 0xDB0 + 192 * 7, kF + 0xDB0 + 192 * 9, kF + 0xDB0 + 192 * 11,
                                        kF + 0xDB0 + 192 * 7}));
    // the probe push-out runs for kinds 0 and 5 (its own calls are stubs)
    EXPECT_EQ(rd32(kX + 0x220), 2u);
    EXPECT_EQ(rd32(kX + 0x228), fb(120.0f));
    const float rho = 50.0f, d = d2 == 10000.0f ? 100.0f : 10.0f;
    const float want = d < rho ? 0.75f * rho + 0.25f * d : rho;
    EXPECT_EQ(rd32(kX + 0x42C), fb(d));
    EXPECT_EQ(bf(rd32(kX + 0x428)), want);
    const auto sc = stub_calls_to(o, kScale);
    EXPECT_EQ(sc[sc.size() - 2].f12, fb(want));
    EXPECT_EQ(sc.back().f12, fb(120.0f));
    EXPECT_EQ(stub_calls_to(o, kInverse).back().a[0], kX + 0x230);
  }
  for (const auto& [mode, kind, runs] : {std::tuple{5, 11, false}, std::tuple{5, 28, false}, std::tuple{5, 12, true},
                                         std::tuple{0, 11, true}}) {
    SCOPED_TRACE(testing::Message() << mode << " " << kind);
    harness::Setup s = pass_run({.mode = static_cast<i16>(mode), .kind = static_cast<i16>(kind),
                                 .joints = {Joint{.list = kList, .count = 1}}});
    s.init = harness::chained(s.init, [](EeContext&) { place_colliders(); }).init;
    const harness::Outcome o = harness::checked_run(kPass, s);
    EXPECT_EQ(stub_calls_to(o, kColliders).size(), runs ? 1u : 0u);
  }
}

// A collider's body joint of -1 frames it by the block below joint 0's (a
// signed product by 192, whose HI the pass leaves).
TEST_F(Pass, AColliderOnJointMinusOne) {
  harness::script(kDot, {.f0 = fb(100.0f * 100.0f)});
  harness::Setup s = pass_run({.joints = {Joint{.list = kList, .count = 1}}});
  s.init = harness::chained(s.init, [](EeContext&) {
             place_colliders();
             wr32(kTable + 0x0C, 0xFFFFFFFFu);
           }).init;
  const harness::Outcome o = harness::checked_run(kPass, s);
  std::vector<u64> bodies;
  for (const auto& c : stub_calls_to(o, kCompose))
    if (c.a[0] == kX + 0x1E0) bodies.push_back(c.a[1]);
  EXPECT_EQ(bodies, (std::vector<u64>{kF + 0xDB0 - 192}));
  EXPECT_EQ(o.ctx.hi.lo, ~u64{0});
  EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(-192)));
}

// A collider index of 0x8000 is taken unsigned: its record lies 0x300000
// bytes past the table's first.
TEST_F(Pass, AColliderIndexOf0x8000) {
  constexpr u32 kFar = kTable + 96 * 0x8000;
  harness::script(kDot, {.f0 = fb(100.0f * 100.0f)});
  harness::Setup s = pass_run({.joints = {Joint{.list = kList, .count = 1}}});
  s.init = harness::chained(s.init, [](EeContext&) {
             place_colliders();
             wr16(kList, 0x8000);
             std::memset(ram(kFar), 0, 96);
             wr32(kFar + 4, 2);
             wr32(kFar + 0x0C, 5);
             wr32(kFar + 0x18, fb(0.5f));
           }).init;
  const harness::Outcome o = harness::checked_run(kPass, s);
  std::vector<u64> bodies;
  for (const auto& c : stub_calls_to(o, kCompose))
    if (c.a[0] == kX + 0x1E0) bodies.push_back(c.a[1]);
  EXPECT_EQ(bodies, (std::vector<u64>{kF + 0xDB0 + 192 * 5}));
}

// A count of 0 with a list still builds M, B and the new T; no list skips
// the stage.
TEST_F(Pass, AColliderCountOfZero) {
  for (const auto& [list, count, stage] : {std::tuple{kList, 0, true}, std::tuple{kList, -3, true},
                                           std::tuple{0u, 5, false}}) {
    SCOPED_TRACE(count);
    const harness::Outcome o = harness::checked_run(kPass, pass_run({.joints = {Joint{.list = list, .count = count}}}));
    EXPECT_EQ(stub_calls_to(o, kColliders).size(), stage ? 1u : 0u);
    EXPECT_EQ(stub_calls_to(o, kInverse).size(), stage ? 1u : 0u);
    EXPECT_TRUE(stub_calls_to(o, kProbe).empty());
    EXPECT_EQ(rd32(kFrame + 0x7C), 1u);
    EXPECT_EQ(rd32(kFrame + 0x88), block(1));
  }
}

// The model 0x8003 goes to the collider table signed; a length of -300
// scales the stage's vector signed.
TEST_F(Pass, TheCollisionStageTakesModelAndLengthSigned) {
  harness::Setup s = pass_run({.joints = {Joint{.length = -300, .list = kList, .count = 0}}});
  s.init = harness::chained(s.init, [](EeContext&) { wr16(kF + 0x22, 0x8003); }).init;
  const harness::Outcome o = harness::checked_run(kPass, s);
  const auto tables = stub_calls_to(o, kColliders);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].a[0], sx(0xFFFF8003u));
  bool scaled = false;
  for (const auto& c : stub_calls_to(o, kScale4)) scaled = scaled || c.f12 == fb(-300.0f);
  EXPECT_TRUE(scaled);
  EXPECT_EQ(stub_calls_to(o, kModelRec)[0].a[0], 0u);
}

TEST_F(Pass, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kPass, kPassEnd}});
  EXPECT_EQ(mine.size() - 1, 81u);
  harness::Setup s = pass_run({.joints = {Joint{.list = kList, .count = 1}}});
  s.init = harness::chained(s.init, [](EeContext& c) {
             place_colliders();
             std::memset(ram(kFrame), 0, 0x170);
             wr64(kFrame + 0x120, 0x1000);
             wr32(kFrame + 0x20, local(0));
             wr32(kFrame + 0x24, 1);
             wr32(kFrame + 0x28, kM2);
             wr32(kFrame + 0x2C, kDescs);
             wr32(kFrame + 0x34, kF);
             wr32(kFrame + 0x3C, 0);
             for (u32 off = 0x4C; off <= 0x78; off += 4) wr32(kFrame + off, kX + 0x100);
             wr32(kFrame + 0x68, kTable);
             wr32(kFrame + 0x6C, kX + 0x1E0);
             wr32(kFrame + 0x70, kX + 0x110);
             wr32(kFrame + 0x7C, 1);
             wr32(kFrame + 0x80, local(1));
             wr32(kFrame + 0x84, kChain + 64);
             wr32(kFrame + 0x88, block(1));
             u12_unit::set_registers(c, {{sp, kFrame}, {s4, kX}, {s5, block(0)}, {s6, kEnds}, {s7, kModel + 0x498},
                                         {fp, kChain}, {s0, kTable}, {s1, kX + 0x1C0}, {s2, kX + 0x1B0},
                                         {s3, kX + 0x230}, {a1, 0}, {a0, kF}, {v0, kX}, {v1, kF}});
             if (harness::sweep_address() == kPass) u12_unit::set_registers(c, {{a0, kF + 0xDB0}, {a1, local(0)}});
           }).init;
  s.frame = 0x170;
  s.max_dispatches = 5000;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

TEST_F(Pass, TheUnitsOtherEntriesStillMiss) {
  const std::vector<u32> written = u12_unit::entries_34c000();
  EXPECT_EQ(expect_misses_outside<L>(written), L::count - (written.size() - 1));
}

}  // namespace
