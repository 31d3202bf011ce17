// The pose update of joints 7-28 (unit 0x3DC000, 0x3DD918) with the matrix
// and vector routines of unit 0x348000 and the game's lookups recording
// stubs: the three early exits, motion mode's copies and rotations, and in
// keyframe mode each kind of case body as the fixture jump table sends all
// 22 joints to it: the calls it makes per joint with their arguments, what
// it keeps in the object record, and the charges of every path.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;

constexpr u32 kPose = 0x3DD918;
constexpr u32 kAngleArray = 0x3B87F8, kMotionRecord = 0x3B87B0, kPaused = 0x3A9698, kIdentity = 0x356710,
              kPoseFrame = 0x364298;
constexpr u32 kRotFloats = 0x349D70, kBlendRows = 0x34A180, kOrtho = 0x34A710, kBlendVec = 0x34A998,
              kLanes = 0x34A9F0, kRowScale = 0x34AA08;
constexpr u32 kObj = 0x879640, kObjBytes = 0xB8A0;
constexpr u32 kA = 0x250000, kQ = 0x251000, kP = 0x252000, kTable = 0x522C60, kModelVectors = 0x46AFD0;
constexpr u32 kFrame = kSp - 0x110;  // M at kFrame, S at kFrame + 0x40
constexpr u32 kT = 0x3F000000;       // t = 0.5

class Pose : public Fixture<0x3DC000, 0x348000, 0x3B8000, 0x3A8000, 0x354000, 0x364000> {};

// Case body addresses, 1 to 22.
constexpr u32 kBodies[23] = {0,        0x3DDA7C, 0x3DDA88, 0x3DDABC, 0x3DDBE4, 0x3DDDA0, 0x3DDDAC, 0x3DDDB8,
                             0x3DDDC4, 0x3DDDF0, 0x3DDE08, 0x3DDE20, 0x3DDE38, 0x3DDE50, 0x3DDE68, 0x3DDE80,
                             0x3DDEB8, 0x3DDEF0, 0x3DDF24, 0x3DDF58, 0x3DDF8C, 0x3DDFC0, 0x3DE028};

// A joint is four 16-byte rows, so row r starts at +0x10 r, the translation row is at +0x30 and
// its w word at +0x3C.
u32 joint(u32 j) { return kObj + 0x87D0 + 64 * j; }

// Left at their defaults, these values pass both flag tests and the pause test and end in keyframe
// mode. Designated initialisers must name the fields in the order declared here.
struct Globals {
  // frame is the pointer the pose-frame lookup returns; 0 there selects motion mode instead of the
  // keyframe bodies.
  u32 flag1 = 0, flag2 = 0, paused = 0, frame = kP;
  u32 body = 1;  // the body every joint's table word names
  i16 model = 3, motion = 5;
};

// The lambda copies g, so the returned Setup keeps no reference to a caller's temporary. The
// object is cleared first and its fields are written afterwards; the other way round the clear
// would wipe them.
harness::Setup setup(const Globals& g) {
  return {.init = from_marked(kSp, kGp,
                              [g](EeContext& c) {
                                std::memset(ram(kObj), 0, kObjBytes);
                                wr16(kObj + 0x1E, 0x0101);
                                // The cast keeps the bits, so model -2 is stored as 0xFFFE and the
                                // code under test has to extend the sign itself.
                                wr16(kObj + 0x20, static_cast<u16>(g.model));   // model
                                wr16(kObj + 0x22, static_cast<u16>(g.motion));  // motion set
                                wr32(kObj + 0x500, 3);  // n
                                wr32(kObj + 0xB090, kT);
                                // Each word names its own joint and lane: word 5 of joint 28 is
                                // 0x40001C05. A copy from the wrong joint or lane therefore shows
                                // in the failing value.
                                for (u32 j = 0; j < 98; ++j)
                                  for (u32 w = 0; w < 16; ++w) wr32(joint(j) + 4 * w, 0x40000000 + (j << 8) + w);
                                // The fill covers both pairs of kept rows and scale (+0xB0A0 with
                                // +0xB0D0, +0xB0E0 with +0xB110) and runs 0x20 bytes past the 0x80
                                // listed under .writes.
                                for (u32 i = 0; i < 0xA0; i += 4) wr32(kObj + 0xB0A0 + i, 0x3E000000 + i);
                                // Every other pair of halfwords with its top bit set.
                                for (u32 i = 0; i < 198; i += 2) wr16(kP + i, static_cast<u16>((0x1000 + 0x10 * i) | (i & 2) << 14));
                                for (u32 i = 0; i < 98 * 12; i += 4) wr32(kA + i, 0xBF000000 + i);
                                for (u32 k = 0; k < 22; ++k) wr32(kTable + 4 * k, kBodies[g.body]);
                                // Only model 3's vector is filled, with 1.0, 1.125, 1.25 and
                                // 1.375.
                                for (u32 i = 0; i < 16; i += 4) wr32(kModelVectors + 16 * 3 + i, 0x3F800000 + (i << 18));
                                // The motion record: joint j's element at kQ + 0x100 + 0x20 j.
                                for (u32 j = 0; j < 29; ++j) {
                                  // The last pointer, joint 28's, is at kQ + 0x7C, so the pointers
                                  // end before the first element at kQ + 0x100.
                                  wr32(kQ + 12 + 4 * j, kQ + 0x100 + 0x20 * j);
                                  // Motion mode takes words 1 to 3 of an element as the
                                  // translation and words 4 to 6 as the angles; words 0 and 7 are
                                  // filled too, so that an index off by one shows.
                                  for (u32 w = 0; w < 8; ++w) wr32(kQ + 0x100 + 0x20 * j + 4 * w, 0x41000000 + (j << 8) + w);
                                }
                                wr32(kGp - 0x7210, g.flag1);
                                wr32(kGp - 0x720C, g.flag2);
                                harness::script(kAngleArray, {.v0 = kA, .f0 = 0, .writes = {}});
                                harness::script(kMotionRecord, {.v0 = kQ, .f0 = 0, .writes = {}});
                                harness::script(kPaused, {.v0 = g.paused, .f0 = 0, .writes = {}});
                                harness::script(kPoseFrame, {.v0 = g.frame, .f0 = 0, .writes = {}});
                                wrf(kGp - 0x79E0, 0.5f);
                                wrf(kGp - 0x79DC, 0.25f);
                                c.gpr[a0].lo = kObj;
                                // Three different patterns, so that registers restored from each
                                // other's stack slots would also fail expect_saved_kept.
                                c.fpr[20] = 0x11111111;
                                c.fpr[21] = 0x22222222;
                                c.fpr[22] = 0x33333333;
                              }),
          .memory = {{ram(kObj), kObjBytes}, {ram(kA), 98 * 12}},
          .writes = {{kObj + 0x87D0, 98 * 64}, {kObj + 0xB0A0, 0x80}, {kA, 98 * 12}},
          .frame = 0};
}

// Checks that the stack pointer is back at its entry value and that s0 to s7, fp and f20 to f22
// still hold what the setup gave them.
void expect_saved_kept(const harness::Outcome& o) {
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r = s0; r <= s7; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << "s" << r - s0;
  EXPECT_EQ(o.ctx.gpr[fp].lo, harness::register_mark(fp));
  EXPECT_EQ(o.ctx.fpr[20], 0x11111111u);
  EXPECT_EQ(o.ctx.fpr[21], 0x22222222u);
  EXPECT_EQ(o.ctx.fpr[22], 0x33333333u);
}

// The call list shows how far each case got: the pause lookup appears only when both globals are
// clear. Every total holds the same 17 and 15, with the cost of the path taken between them: 36,
// 39, 43 and 36 cycles.
TEST_F(Pose, EndsEarlyOnEitherGlobalOrThePauseFlag) {
  const struct {
    const char* what;
    Globals g;
    std::vector<u32> calls;
    u64 cycles;
  } cases[] = {
      {"gp - 0x7210 set", {.flag1 = 1}, {kAngleArray}, 17 + 4 + 15},
      {"gp - 0x720C set", {.flag2 = 0x80000000}, {kAngleArray}, 17 + 4 + 3 + 15},
      {"the pause flag", {.paused = 1}, {kAngleArray, kPaused}, 17 + 9 + 2 + 15},
      {"gp - 0x7210 set, a negative model", {.flag1 = 1, .model = -2}, {kAngleArray}, 17 + 4 + 15},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kPose, setup(k.g));
    EXPECT_EQ(call_targets(o), k.calls);
    // Sign extension runs to the full 64-bit register: model -2 must arrive as 0xFFFFFFFFFFFFFFFE.
    EXPECT_EQ(o.calls[0].a[0], static_cast<u64>(static_cast<i64>(k.g.model))) << "the model number, signed";
    // The stack grows downwards, so a store at or above kSp would have left the routine's own
    // frame.
    for (const harness::Span& s : o.stores) EXPECT_LT(s.addr, kSp) << "only the frame is written";
    expect_saved_kept(o);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Pose, MotionModeCopiesTranslationsAndAnglesAndRebuildsEachRotation) {
  for (const i16 motion : {i16{5}, i16{-4}}) {
  SCOPED_TRACE(motion);
  const harness::Outcome o = harness::checked_run(kPose, setup({.frame = 0, .motion = motion}));
  std::vector<u32> want = {kAngleArray, kPaused, kIdentity, kPoseFrame, kMotionRecord};
  // One rotation call for each of the 22 joints after the five lookups, 27 calls in all.
  for (u32 j = 7; j < 29; ++j) want.push_back(kRotFloats);
  ASSERT_EQ(call_targets(o), want);
  EXPECT_EQ(o.calls[2].a[0], kFrame) << "M becomes the identity";
  EXPECT_EQ(o.calls[3].a[0], kObj);
  EXPECT_EQ(o.calls[4].a[0], static_cast<u64>(static_cast<i64>(motion))) << "the motion set, signed";
  // All 98 joints are compared, so a loop that starts before joint 7 or runs past joint 28 is
  // caught.
  for (u32 j = 0; j < 98; ++j) {
    SCOPED_TRACE(testing::Message() << "joint " << j);
    const bool moved = j >= 7 && j < 29;
    for (u32 w = 0; w < 16; ++w) {
      const u32 e = kQ + 0x100 + 0x20 * j;
      // Words 12 to 14, row 3's x, y and z, take element words 1 to 3: joint 7's word 12 becomes
      // 0x41000701. Word 15 stays, and so do rows 0 to 2, because the rotation stub writes
      // nothing.
      const u32 want_w = moved && w >= 12 && w < 15 ? 0x41000000 + (j << 8) + (w - 11) : 0x40000000 + (j << 8) + w;
      ASSERT_EQ(rd32(joint(j) + 4 * w), want_w) << "word " << w;
      (void)e;
    }
    for (u32 w = 0; w < 3; ++w)
      ASSERT_EQ(rd32(kA + 12 * j + 4 * w), moved ? 0x41000000 + (j << 8) + 4 + w : 0xBF000000 + 12 * j + 4 * w);
    if (moved) {
      // The rotation goes straight into the joint's matrix, from the angles just copied to the
      // array; there is no blend in this mode.
      EXPECT_EQ(o.calls[5 + j - 7].a[0], joint(j));
      EXPECT_EQ(o.calls[5 + j - 7].a[1], kA + 12 * j);
    }
  }
  expect_saved_kept(o);
  // 22 joints at 27 cycles make 594, and the whole path 659.
  EXPECT_EQ(o.cycles, 17u + 9 + 4 + 5 + 8 + 5 + 22 * 27 + 2 + 15);
  }
}

// A model number with its top bit set reads its vector below the table.
TEST_F(Pose, ANegativeModelReadsItsVectorBelowTheTable) {
  // Body 4 is used because its last call for each joint reads the model's vector; -2 puts that 32
  // bytes below the table, at 0x46AFB0.
  const harness::Outcome o = harness::checked_run(kPose, setup({.body = 4, .model = -2}));
  ASSERT_FALSE(o.calls.empty());
  EXPECT_EQ(o.calls[0].a[0], sx(0xFFFFFFFEu));
  std::vector<harness::StubCall> lanes;
  for (const harness::StubCall& k : o.calls)
    if (k.target == kLanes) lanes.push_back(k);
  // Three row scalings and then the translation make four lane calls per joint, so index 4j + 3 is
  // the translation.
  ASSERT_EQ(lanes.size(), 22u * 4);
  for (u32 j = 0; j < 22; ++j) {
    EXPECT_EQ(lanes[4 * j + 3].a[0], joint(7 + j) + 0x30);
    EXPECT_EQ(lanes[4 * j + 3].a[1], kModelVectors - 16 * 2) << "joint " << 7 + j;
  }
}

// One joint's calls of unit 0x348000 by the body's kind, with a0-a2 and f12.
struct Call {
  u32 target;
  // An a2 of 0 means that the argument is not compared.
  u64 a0, a1, a2;
  u32 f12 = 0;
  // A separate flag, because an f12 of 0 would itself be a valid expectation.
  bool has_f12 = false;
};

// Builds the expected calls in order, with t = 0.5 in f12 for each blend. A body without a case
// gives an empty list, so a new body in KeyframeBodiesByKind needs its case here first.
std::vector<Call> kind_calls(u32 body, u32 j) {
  const u32 J = joint(j), M = kFrame, S = kFrame + 0x40;
  const std::vector<Call> blend_row3 = {{kBlendVec, J + 0x30, M + 0x30, J + 0x30, kT, true}};
  std::vector<Call> r;
  // The second argument only fills the slot: the test expects these angles at kFrame - 0x20
  // instead.
  auto rot = [&](u32 a) { return Call{kRotFloats, M, M, kP + a}; };
  switch (body) {
    case 1: case 5: case 6: case 7: case 8: {
      // Indexed by body number, so slots 0 and 2 to 4 are filler. Body 5 gives 0x2A, and each
      // following body lies 6 bytes on, the size of three halfwords.
      const u32 a[] = {0, 0, 0, 0, 0, 0x2A, 0x30, 0x36, 0x3C};
      // A blend of two rotations is in general no longer a rotation, so kOrtho has to follow it.
      r = {rot(a[body]), {kBlendRows, J, M, J, kT, true}, {kOrtho, J, J, 0}};
      break;
    }
    case 9:
      r = blend_row3;
      break;
    case 15:
      r = {rot(0x72), {kBlendRows, J, M, J, kT, true}, {kOrtho, J, J, 0}};
      r.insert(r.end(), blend_row3.begin(), blend_row3.end());
      break;
    case 2: case 21: case 22: {
      // The angles come from the joint's entry in the angle array, not from the keyframe. M's rows
      // are scaled before the blend, and kOrtho is not called: it would bring the rows back to
      // unit length and lose the scale.
      r = {{kRotFloats, M, kA + 12 * j, 0}};
      for (u32 row = 0; row < 3; ++row) r.push_back({kRowScale, M + 0x10 * row, M + 0x10 * row, 0});
      r.push_back({kBlendRows, J, M, J, kT, true});
      r.insert(r.end(), blend_row3.begin(), blend_row3.end());
      break;
    }
    case 3: {
      // The blend's second source is the kept rows, not J. J leaves the body scaled, so blending
      // from it would apply the scale again for the next joint.
      const u32 kept = kObj + 0xB0A0, scale = kObj + 0xB0D0;
      r = {rot(0x1E), {kBlendRows, J, M, kept, kT, true}, {kOrtho, J, J, 0}, {kBlendVec, scale, S, scale, kT, true}};
      for (u32 row = 0; row < 3; ++row) r.push_back({kLanes, J + 0x10 * row, J + 0x10 * row, scale});
      break;
    }
    case 4: {
      const u32 kept = kObj + 0xB0E0, scale = kObj + 0xB110;
      // Unlike body 3, the blended scale goes to S on the stack, and the rows are scaled from
      // there.
      r = {rot(0x24), {kBlendRows, J, M, kept, kT, true}, {kOrtho, J, J, 0}, {kBlendVec, S, S, scale, kT, true}};
      for (u32 row = 0; row < 3; ++row) r.push_back({kLanes, J + 0x10 * row, J + 0x10 * row, S});
      // S now holds a second scale, blended with the one at +0xB0D0. It must come after the row
      // scalings, which still need the first.
      r.push_back({kBlendVec, S, S, kObj + 0xB0D0, kT, true});
      r.push_back({kLanes, J + 0x30, kModelVectors + 16 * 3, S});
      break;
    }
  }
  return r;
}

TEST_F(Pose, KeyframeBodiesByKind) {
  const struct {
    u32 body;
    // Body 1, for example, costs 22 x (9 + 15) = 528 cycles for the joints and 584 with the parts
    // outside the loop.
    u32 charge;  // per joint besides the switch's 9
  } cases[] = {{1, 15}, {8, 14}, {9, 16}, {15, 24}, {2, 31}, {21, 30}, {22, 28}, {3, 78}, {4, 116}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "body " << k.body);
    const harness::Outcome o = harness::checked_run(kPose, setup({.body = k.body}));
    std::vector<u32> want_targets = {kAngleArray, kPaused, kIdentity, kPoseFrame};
    std::vector<Call> want;
    for (u32 j = 7; j < 29; ++j)
      for (const Call& c : kind_calls(k.body, j)) want.push_back(c);
    for (const Call& c : want) want_targets.push_back(c.target);
    // Must stop the test on a mismatch: the loop below indexes o.calls by the length of want.
    ASSERT_EQ(call_targets(o), want_targets);
    for (u32 i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "call " << i << std::hex << " to 0x" << want[i].target);
      // The four lookups come before the first joint's calls.
      const harness::StubCall& got = o.calls[4 + i];
      // Bodies 2, 21 and 22 pass a pointer into the angle array; the other rotation bodies pass
      // angles built on the stack.
      if (want[i].target == kRotFloats && k.body != 2 && k.body != 21 && k.body != 22) {
        EXPECT_EQ(got.a[0], want[i].a0);
        EXPECT_EQ(got.a[1], kFrame - 0x20) << "the angles on 0x3DD788's frame";
        continue;
      }
      EXPECT_EQ(got.a[0], want[i].a0);
      EXPECT_EQ(got.a[1], want[i].a1);
      if (want[i].a2 != 0) {
        EXPECT_EQ(got.a[2], want[i].a2);
      }
      if (want[i].has_f12) {
        EXPECT_EQ(got.f12, want[i].f12);
      }
    }
    expect_saved_kept(o);
    EXPECT_EQ(harness::own_cycles(kPose, kPose, 0x3DE0D8, setup({.body = k.body})).own,
              17u + 9 + 4 + 5 + 6 + 22 * (9 + k.charge) + 15);
  }
}

// Body 3's scale lanes: ((u x K) x n) x K with K = 1/4096, w = 1.0; its
// kept rows are J's rows as the (stub) blend left them.
TEST_F(Pose, ScaleBodiesKeepTheirRowsAndBuildTheirScales) {
  const harness::Outcome o = harness::checked_run(kPose, setup({.body = 3}));
  const float K = 1.0f / 4096.0f;
  for (u32 l = 0; l < 3; ++l) {
    // The first halfword is 0x9120. Read unsigned it is 37152 and gives about 0.00664; a signed
    // read would make the lane negative.
    const u16 u = rd16(kP + 0x12 + 2 * l);
    EXPECT_EQ(rd32(kFrame + 0x40 + 4 * l), bits(((static_cast<float>(u) * K) * 3.0f) * K)) << "lane " << l;
  }
  EXPECT_EQ(rd32(kFrame + 0x4C), 0x3F800000u);
  // Each joint overwrites the same kept rows, so joint 28's remain: 0x40001C00 onwards.
  for (u32 w = 0; w < 12; ++w) EXPECT_EQ(rd32(kObj + 0xB0A0 + 4 * w), 0x40000000 + (28u << 8) + w) << "kept word " << w;
  for (u32 w = 0; w < 4; ++w) EXPECT_EQ(rd32(kObj + 0xB0D0 + 4 * w), 0x3E000000 + 0x30 + 4 * w) << "the stub blend wrote nothing";
  (void)o;
  const harness::Outcome b = harness::checked_run(kPose, setup({.body = 4}));
  for (u32 w = 0; w < 12; ++w) EXPECT_EQ(rd32(kObj + 0xB0E0 + 4 * w), 0x40000000 + (28u << 8) + w);
  for (u32 j = 7; j < 29; ++j) EXPECT_EQ(rd32(joint(j) + 0x3C), 0x3F800000u) << "joint " << j << " w forced to 1.0";
  // S2 over S1: the lanes from P + 0x12, w the stub-blended S1's (1.0).
  for (u32 l = 0; l < 3; ++l) {
    const u16 u = rd16(kP + 0x12 + 2 * l);
    EXPECT_EQ(rd32(kFrame + 0x40 + 4 * l), bits(((static_cast<float>(u) * K) * 3.0f) * K));
  }
  EXPECT_EQ(rd32(kFrame + 0x4C), 0x3F800000u);
  // S1 (from P + 0x18) stored at +0xB110 before the rows were scaled.
  for (u32 l = 0; l < 3; ++l) {
    const u16 u = rd16(kP + 0x18 + 2 * l);
    EXPECT_EQ(rd32(kObj + 0xB110 + 4 * l), bits(((static_cast<float>(u) * K) * 3.0f) * K));
  }
  (void)b;
}

}  // namespace
