// The ball's position from the motion set's matrices and the first part of
// the bowling camera's phases in unit 0x3E8000, run on into unit 0x3EC000's
// cases, join and return, with unit 0x348000's vector routines real. Unit
// 0x40C000 is the test's stand-in (scripted random words). The case table, the
// offset and goal vectors, the view tables, the base matrix, the sine
// coefficients and the gp-relative factors are game data: fixtures.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "tests/generated/003e8000/bowling_fixture.h"
#include "tests/generated/common/random_words.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

// Runs the ball routine at 0x3EBB80 and the camera routine at 0x3EBC98 on seeded machine memory,
// then compares the stored words, the cycles and the stack pointer with results worked out in C++.
// Memory and the scripted random words are the state that the tests share, so a test that loops
// over cases calls SetUp again before seeding the next one. The camera tests go through
// put_camera, which fills the record except for its phase, and then shoot, which writes the phase
// and runs the routine. The last test starts execution at the inner entries as well, with
// registers set as the code before them would leave them.
RANDOM_WORDS_STAND_IN()

namespace {

using namespace unit_test;

constexpr u32 kGp = 0x300000, kSp = 0x1F0000;
// The camera record at kC is 0x30 bytes long and the ball record at kBall follows it directly, so
// a write past the end of one lands in the other. The halfword table at kT6 likewise ends just
// before the pointers at kM.
constexpr u32 kO = 0x879640, kC = 0x1FC51B0, kBall = 0x1FC51E0, kM = 0x1FC6350, kT6 = 0x1FC6340;

u32 bits(float f) { return std::bit_cast<u32>(f); }
float flt(u32 b) { return std::bit_cast<float>(b); }

// The vector code reads register vf0 as the constant (0, 0, 0, 1). In this context it is ordinary
// storage, so each run's init has to set it.
void vf0_one(EeContext& c) {
  for (u32 l = 0; l < 3; ++l) c.vu0.vf[0][l] = 0;
  c.vu0.vf[0][3] = 0x3F800000;
}

void put_quad(u32 at, float x, float y, float z, float w) {
  wr32(at, bits(x));
  wr32(at + 4, bits(y));
  wr32(at + 8, bits(z));
  wr32(at + 12, bits(w));
}

class Camera : public testing::Test {
 protected:
  // Everything a case may have written is cleared before the fixtures go in; a fixture placed
  // before the clears could be wiped by them. The range from 0x1FC5100 covers the camera and ball
  // records, the base matrix, the halfword table and the matrix pointers, and the range from kO
  // covers the three matrices.
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    random_words::answers = {0};
    random_words::next = 0;
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    std::memset(ram(0x1FC5100), 0, 0x1300);
    std::memset(ram(kO), 0, 0x5000);
    std::memset(ram(0x415800), 0, 0x40);
    bowling_fixture::put_camera_table();
    // The sine's Taylor coefficients and its quarter turn.
    bowling_fixture::put_sine(kGp);
    // The base matrix of the eye point: identity.
    for (u32 r = 0; r < 4; ++r) put_quad(0x1FC61A0 + 16 * r, r == 0, r == 1, r == 2, r == 3);
    wr32(kGp - 0x76B4, bits(2.0f));
  }
};

// ---- the ball's position ----------------------------------------------------------------------

// M_i = diagonal d_i with translation t_i in the fourth row.
struct Diag {
  float d[3], t[3];
};
const Diag kMats[3] = {{{2, 2, 2}, {1, 2, 3}}, {{1, -1, 0.5f}, {0, 0, 0}}, {{1, 1, 1}, {10, 20, 30}}};
const u32 kMatAt[3] = {kO + 0x2BB0, kO + 0x30F0, kO + 0x3330};

TEST_F(Camera, BallPositionFromTheThreeMatricesScaledAndTurned) {
  // Zero leaves the offset alone and any other byte mirrors it. The value 0x80 is there because a
  // test of bit 0 alone would take it for zero.
  for (const u8 mirror : {0, 1, 0x80}) {
    SCOPED_TRACE(int(mirror));
    SetUp();
    for (u32 i = 0; i < 3; ++i) {
      for (u32 r = 0; r < 3; ++r)
        put_quad(kMatAt[i] + 16 * r, r == 0 ? kMats[i].d[0] : 0, r == 1 ? kMats[i].d[1] : 0, r == 2 ? kMats[i].d[2] : 0, 0);
      put_quad(kMatAt[i] + 48, kMats[i].t[0], kMats[i].t[1], kMats[i].t[2], 1);
      // The routine reaches the matrices through these three pointers, not at fixed addresses.
      wr32(kM + 4 * i, kMatAt[i]);
    }
    *ram(kM + 0x12) = mirror;
    put_quad(0x523950, 4, 8, -2, 1);
    wr32(kGp - 0x76F0, bits(0.5f));
    // Each word of the ball record gets its own marker, so the checks on +0xC, +0x4C and +0x60
    // show that the words next to the written ranges keep their values.
    for (u32 i = 0; i < 0x74; i += 4) wr32(kBall + i, 0x7F000000 + i);
    const harness::Setup setup{.init = from_marked(kSp, kGp, [](EeContext& c) { vf0_one(c); }),
                               .writes = {{kBall, 0xC}, {kBall + 0x50, 0x10}}};
    const auto own = harness::own_cycles(0x3EBB80, 0x3EBB80, 0x3EBC98, setup);
    const harness::Outcome o = harness::checked_run(0x3EBB80, setup);
    // Mirroring negates y before the matrices are applied, so it is not a mere change of sign in
    // the result. The y sum is 18 - 8 + 28 = 38 unmirrored, stored as -19, and -14 + 8 + 12 = 6
    // mirrored, stored as -3.
    const float v[4] = {4, mirror ? -8.0f : 8.0f, -2, 1};
    float s[3] = {0, 0, 0};
    for (const auto& m : kMats)
      for (u32 l = 0; l < 3; ++l) s[l] += m.d[l] * v[l] + m.t[l] * v[3];
    EXPECT_EQ(flt(rd32(kBall + 0x0)), s[0] * 0.5f);
    EXPECT_EQ(flt(rd32(kBall + 0x4)), -(s[1] * 0.5f));
    EXPECT_EQ(flt(rd32(kBall + 0x8)), -(s[2] * 0.5f));
    for (const u32 off : {0x50u, 0x54u, 0x58u, 0x5Cu}) EXPECT_EQ(rd32(kBall + off), 0u) << off;
    EXPECT_EQ(rd32(kBall + 0xC), 0x7F00000Cu);
    EXPECT_EQ(rd32(kBall + 0x4C), 0x7F00004Cu);
    EXPECT_EQ(rd32(kBall + 0x60), 0x7F000060u);
    // The mirrored path costs three cycles more, for turning y.
    EXPECT_EQ(own.own, mirror ? 69u : 66u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The offset vector's copy on the stack, its y turned for the mirrored set.
    EXPECT_EQ(flt(rd32(kSp - 0x90 + 4)), v[1]);
  }
}

// ---- the camera's phases ----------------------------------------------------------------------------

struct Shot {
  harness::Outcome o;
  u64 own;
};

// Runs the camera routine for one phase and returns the outcome with the cycles spent below
// 0x3EC000. Cycles of the cases and the join in the next unit are therefore not in the count. The
// caller must have filled the rest of the record first.
Shot shoot(u32 phase) {
  wr32(kC + 0x24, phase);
  const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                 [](EeContext& c) {
                                                   vf0_one(c);
                                                   // Each run has to start at the first scripted word,
                                                   // or a repeated run would see different random
                                                   // values.
                                                   random_words::next = 0;
                                                   c.gpr[a0].lo = kO;
                                                 }),
                             .memory = {{ram(kC), 0x30}},
                             .writes = {{kC, 0x30}, {0x415808, 0x20}}};
  // The camera record is rewritten before each mode.
  std::vector<u8> before(ram(kC), ram(kC) + 0x30);
  // The routine changes its own input: phase 0, for example, stores 7 as the next phase. Without
  // putting the saved record back, the second run would take another case. The copy is captured by
  // value and includes the phase written above.
  const harness::Setup again{.init = [setup, before](EeContext& c) {
                               std::memcpy(ram(kC), before.data(), before.size());
                               setup.init(c);
                             },
                             .writes = setup.writes};
  const auto own = harness::own_cycles(0x3EBC98, 0x3EBC98, 0x3EC000, again);
  Shot s{harness::checked_run(0x3EBC98, again), own.own};
  EXPECT_EQ(s.o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(s.o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, at, sp, gp, ra}));
  return s;
}

// Record layout: target point at +0, pitch at +0x10, yaw at +0x14, a third angle at +0x18 and the
// distance at +0x20. The words at +0x18 and +0x1C get patterns that are tiny as floats; a test
// that checks the third angle overwrites the first of them afterwards.
void put_camera(float x, float y, float z, float pitch, float yaw, float dist) {
  put_quad(kC, x, y, z, 1.0f);
  wr32(kC + 0x10, bits(pitch));
  wr32(kC + 0x14, bits(yaw));
  wr32(kC + 0x18, 0x12345678);
  wr32(kC + 0x1C, 0x9ABCDEF0);
  wr32(kC + 0x20, bits(dist));
}

// The overview, and a full call's angle words.
TEST_F(Camera, OverviewSetsItsTargetAndTheEyeWordsFollow) {
  wr32(kGp - 0x76EC, bits(-20.5f));
  wr32(kGp - 0x76E8, bits(3000.5f));
  put_camera(7, 8, 9, 0.0f, 0.75f, 1.0f);
  // The third angle comes out as -(2 x 10.5) = -21. The yaw of 0.75 given above must be zeroed by
  // the phase before the angle words are made, since -(2 x 0.75) would truncate to -1 and not to
  // 0.
  wr32(kC + 0x18, bits(10.5f));
  wr32(kC + 0x1C, bits(-3.25f));
  const Shot s = shoot(0);
  EXPECT_EQ(rd32(kC + 0x24), 7u);
  EXPECT_EQ(rd32(kC + 0x0), 0u);
  EXPECT_EQ(rd32(kC + 0x4), bits(-20.5f));
  EXPECT_EQ(rd32(kC + 0x8), bits(3000.5f));
  EXPECT_EQ(rd32(kC + 0x20), bits(2000.0f));
  EXPECT_EQ(rd32(kC + 0x14), 0u);
  EXPECT_EQ(rd32(kC + 0x10), 0u) << "the pitch stays";
  // The angle words: -(2 x pitch, yaw, third angle).
  EXPECT_EQ(static_cast<i32>(rd32(0x415808)), 0);
  EXPECT_EQ(static_cast<i32>(rd32(0x41580C)), 0);
  EXPECT_EQ(static_cast<i32>(rd32(0x415810)), -21);
  EXPECT_EQ(s.own, 33u);
}

TEST_F(Camera, BehindTheBowlerByTheSidesPlaceAndDirection) {
  // One direction of each sign, to show that the halfword is sign-extended: 1024 x 0.5 / 32768
  // gives a yaw of 0.015625 and -2048 gives -0.03125.
  for (const i16 dir : {i16{1024}, i16{-2048}}) {
    SetUp();
    wr32(kGp - 0x76E4, bits(-80.25f));
    wr32(kGp - 0x76E0, bits(0.5f));
    // The side's place is held as integers and converted to float for the target, so -700 becomes
    // -700.0f.
    wr32(kO + 4, static_cast<u32>(-700));
    wr32(kO + 0xC, 123456);
    wr16(kO + 0x1A, static_cast<u16>(dir));
    put_camera(1, 2, 3, 0.25f, 0.75f, 500.0f);
    wr32(kC + 0x18, bits(-10.5f));
    const Shot s = shoot(1);
    // A full call: with no distance the eye point is the target itself.
    EXPECT_EQ(static_cast<i32>(rd32(0x41581C)), -700);
    // The eye words are integers cut toward zero, so -80.25 gives -80 and not -81.
    EXPECT_EQ(static_cast<i32>(rd32(0x415820)), -80);
    EXPECT_EQ(static_cast<i32>(rd32(0x415824)), 123456);
    EXPECT_EQ(static_cast<i32>(rd32(0x415808)), 0);
    EXPECT_EQ(static_cast<i32>(rd32(0x41580C)), 0);
    EXPECT_EQ(static_cast<i32>(rd32(0x415810)), 21);
    EXPECT_EQ(rd32(kC + 0x4), bits(-80.25f));
    EXPECT_EQ(rd32(kC + 0x0), bits(-700.0f));
    EXPECT_EQ(rd32(kC + 0x8), bits(123456.0f));
    EXPECT_EQ(rd32(kC + 0x20), 0u);
    EXPECT_EQ(flt(rd32(kC + 0x14)), static_cast<float>(dir) * 0.5f / 32768.0f);
    // This phase does not move on by itself; the record keeps phase 1.
    EXPECT_EQ(rd32(kC + 0x24), 1u);
    EXPECT_EQ(rd32(kC + 0x10), bits(0.25f));
    EXPECT_EQ(s.own, 40u);
  }
}

TEST_F(Camera, FollowingTheBallMovesTheTargetTowardTheGoal) {
  // The cases sit on both sides of the two limits. At ball z 5000 the fraction is exactly 0 and
  // nothing moves; at 7000 it is exactly 1 and already counts as reached.
  const struct {
    float ball_z;
    bool moves, reached;
    u64 own;
  } cases[] = {{4999.0f, false, false, 36}, {5000.0f, false, false, 36}, {6000.0f, true, false, 65},
               {6500.0f, true, false, 65},   {7000.0f, true, true, 57},   {9000.0f, true, true, 57}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.ball_z);
    SetUp();
    put_quad(0x523960, 40, 200, 3000, 1);
    put_camera(0, 100, 1000, 0.125f, 0.5f, 800.0f);
    wr32(kBall + 8, bits(k.ball_z));
    const Shot s = shoot(2);
    EXPECT_EQ(s.own, k.own);
    // The fraction of the way to the goal: the ball's z less a lead of 4000, measured from the
    // target's z of 1000 over the 2000 that separate it from the goal's 3000. Ball z 6000 gives
    // 0.5, hence target (20, 150, 2000), yaw 0.25 and distance 400.
    const float f = (k.ball_z - 4000.0f - 1000.0f) / 2000.0f;
    if (!k.moves) {
      EXPECT_EQ(rd32(kC + 0x24), 2u);
      EXPECT_EQ(rd32(kC + 0x8), bits(1000.0f));
      EXPECT_EQ(rd32(kC + 0x14), bits(0.5f));
      continue;
    }
    // From a fraction of 1 on, the goal is copied whole and not extrapolated: at ball z 9000 the
    // fraction is 2, yet the target stops at the goal. Yaw and distance become zero and the phase
    // goes to 7.
    if (k.reached) {
      EXPECT_EQ(rd32(kC + 0x24), 7u);
      EXPECT_EQ(rd32(kC + 0x0), bits(40.0f));
      EXPECT_EQ(rd32(kC + 0x4), bits(200.0f));
      EXPECT_EQ(rd32(kC + 0x8), bits(3000.0f));
      EXPECT_EQ(rd32(kC + 0xC), bits(1.0f));
      EXPECT_EQ(rd32(kC + 0x20), 0u);
      EXPECT_EQ(rd32(kC + 0x14), 0u);
    } else {
      EXPECT_EQ(rd32(kC + 0x24), 2u);
      EXPECT_EQ(flt(rd32(kC + 0x0)), 40.0f * f);
      EXPECT_EQ(flt(rd32(kC + 0x4)), 100.0f + 100.0f * f);
      EXPECT_EQ(flt(rd32(kC + 0x8)), 1000.0f + 2000.0f * f);
      EXPECT_EQ(flt(rd32(kC + 0x14)), 0.5f * (1.0f - f));
      EXPECT_EQ(flt(rd32(kC + 0x20)), 800.0f * (1.0f - f));
    }
    EXPECT_EQ(rd32(kC + 0x10), bits(0.125f));
  }
}

// The random view: the remainder of L by 3 takes L's sign; the second value
// by L < 3, (L + 1) mod 3 below 6 and (L + 2) mod 3 from 6 on.
TEST_F(Camera, RandomViewByTheCounter) {
  // Eight halfwords starting one before T6, because a counter of -1 has the remainder -1 and reads
  // the entry at T6-2.
  const i16 table[8] = {-7, 3, 5, -9, 11, 13, 17, 19};  // T6-2 .. T6+0xC
  const struct {
    i16 L;
    // Byte offsets, two per entry. The first is 2 x (L rem 3), and -2 as a u32 wraps back to T6-2
    // when added. The second is 6 + 2L below 3, else 6 plus twice the remainder: L = 6 gives (6 +
    // 2) mod 3 = 2 and so 10.
    u32 first, second;  // halfword offsets from T6
    bool low;
    u64 own;
  } cases[] = {{-1, static_cast<u32>(-2), 4, true, 87}, {0, 0, 6, true, 87},  {2, 4, 10, true, 87},
               {3, 0, 8, false, 98},                    {5, 4, 6, false, 98}, {6, 0, 10, false, 91},
               {8, 4, 8, false, 91}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.L);
    SetUp();
    for (u32 i = 0; i < 8; ++i) wr16(kT6 - 2 + 2 * i, static_cast<u16>(table[i]));
    wr32(kGp - 0x76DC, bits(2.0f));
    wr32(kGp - 0x76D8, bits(-1.5f));
    wr32(kGp - 0x76D4, bits(4.0f));
    wr32(kGp - 0x76D0, bits(0.25f));
    wr32(kGp - 0x76CC, bits(8.0f));
    wr32(kGp - 0x76C8, bits(-0.5f));
    wr16(kGp - 0x603A, static_cast<u16>(k.L));
    // Only the low 24 bits count, as a fraction of 2^24: 0x400000 gives 0.25 and 0xC00000 gives
    // 0.75. The FF in the top byte of the first word shows that the upper bits are dropped.
    random_words::answers = {0xFF400000, 0x00C00000};
    put_camera(1, 2, 3, 0.5f, 0.5f, 1.0f);
    const Shot s = shoot(3);
    EXPECT_EQ(rd32(kC + 0x0), 0u);
    EXPECT_EQ(rd32(kC + 0x4), bits(-290.0f));
    EXPECT_EQ(rd32(kC + 0x8), bits(8000.0f));
    EXPECT_EQ(rd32(kC + 0x20), bits(4000.0f));
    EXPECT_EQ(rd32(kC + 0x24), 7u);
    const float h1 = static_cast<float>(static_cast<i16>(rd16(kT6 + k.first)));
    const float h2 = static_cast<float>(static_cast<i16>(rd16(kT6 + k.second)));
    EXPECT_EQ(flt(rd32(kC + 0x10)), (h1 + 0.25f) * 2.0f - 1.5f);
    // A counter below 3 uses one factor and offset for the yaw, a higher one uses another pair. L
    // = 0 reads 11 and gives 11.75 x 4 + 0.25 = 47.25; L = 3 reads 13 and gives 13.75 x 8 - 0.5 =
    // 109.5.
    EXPECT_EQ(flt(rd32(kC + 0x14)), k.low ? (h2 + 0.75f) * 4.0f + 0.25f : (h2 + 0.75f) * 8.0f - 0.5f);
    EXPECT_EQ(s.own, k.own);
  }
}

// Toward the side's point, then the next unit's stores.
TEST_F(Camera, TowardTheSidesPointRunsOnIntoTheNextUnit) {
  wr32(kO + 0x590, bits(12.5f));
  wr32(kO + 0x594, bits(-30.0f));
  wr32(kO + 0x598, bits(2500.0f));
  wr32(kGp - 0x76C4, bits(0.375f));
  wr32(kGp - 0x76C0, bits(640.0f));
  put_camera(1, 2, 3, 0.5f, 0.5f, 1.0f);
  const Shot s = shoot(4);
  EXPECT_EQ(rd32(kC + 0x0), bits(12.5f));
  // The side's y and z change sign on the way into the camera's space, as the ball's do, and y is
  // then moved by -500: -30 becomes 30 and then -470.
  EXPECT_EQ(rd32(kC + 0x4), bits(30.0f - 500.0f));
  EXPECT_EQ(rd32(kC + 0x24), 5u);
  EXPECT_EQ(rd32(kC + 0x14), bits(0.375f));
  EXPECT_EQ(rd32(kC + 0x20), bits(640.0f));
  EXPECT_EQ(rd32(kC + 0x10), 0u);
  EXPECT_EQ(rd32(kC + 0x8), bits(-2500.0f));
  EXPECT_EQ(s.own, 37u);
}

TEST_F(Camera, APhaseOfEightOrMoreGoesStraightToTheJoin) {
  // The two values with the top bit set show that the phase is compared unsigned. A signed
  // comparison would take them for less than 8 and index the case table with them.
  for (const u32 phase : {8u, 9u, 0xFFFFFFFFu, 0x80000000u}) {
    SetUp();
    put_camera(1, 2, 3.5f, 0.0f, 0.0f, 1.0f);
    std::vector<u8> before(ram(kC), ram(kC) + 0x24);
    const Shot s = shoot(phase);
    EXPECT_EQ(std::vector<u8>(ram(kC), ram(kC) + 0x24), before);
    EXPECT_EQ(rd32(kC + 0x24), phase);
    EXPECT_EQ(s.own, 16u);
    // The join still runs on the unchanged record: with both angles zero the eye lies the distance
    // in front of the target in z, 3.5 - 1 = 2.5, cut to 2.
    EXPECT_EQ(static_cast<i32>(rd32(0x415824)), 2);
  }
}

// The entries of the ball and camera routines, each once.
using Info = kit::UnitInfo<0x3E8000>;

TEST_F(Camera, EveryEntryOfTheBallAndCameraEndsWithinItsRegions) {
  testsupport::StderrCapture quiet;  // entries past a return point end in the register dump of a miss
  const std::vector<u32> entries = harness::entries_in<Info>({{0x3EBB80, 0x3EC000}});
  ASSERT_EQ(entries.size() - 1, 19u);
  EXPECT_EQ(entries.back(), 315u);
  // Entries inside the ball routine may load these pointers, so they must lead to real memory. The
  // matrices themselves stay zero from SetUp.
  for (u32 i = 0; i < 3; ++i) wr32(kM + 4 * i, kMatAt[i]);
  const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                 [](EeContext& c) {
                                                   vf0_one(c);
                                                   random_words::next = 0;
                                                   c.gpr[a0].lo = kO;
                                                   c.gpr[a3].lo = kO;
                                                   c.gpr[a1].lo = 0x1FC0000;
                                                   c.gpr[v0].lo = kC;
                                                   // An entry in the middle of a routine skips the code
                                                   // that loads the saved registers, so they are set
                                                   // here by address. Below 0x3EBC98 lies the ball
                                                   // routine, which keeps the pointer table, the ball
                                                   // record and two stack vectors in them; from there
                                                   // on it is the camera routine.
                                                   if (harness::sweep_address() < 0x3EBC98) {
                                                     c.gpr[s0].lo = kM;
                                                     c.gpr[s1].lo = kBall;
                                                     c.gpr[s2].lo = kSp + 0x10;
                                                     c.gpr[s3].lo = kSp + 0x20;
                                                   } else {
                                                     c.gpr[s0].lo = 2;
                                                     c.gpr[s1].lo = 3;
                                                     c.gpr[s2].lo = 2;
                                                     c.gpr[s3].lo = kC;
                                                     const u32 at_ = harness::sweep_address();
                                                     // At these two entries s1 holds the camera record's
                                                     // address and not the small number it has elsewhere,
                                                     // so stores through it stay inside the allowed
                                                     // ranges.
                                                     if (at_ == 0x3EBDD4 || at_ == 0x3EBE04) c.gpr[s1].lo = kC;
                                                   }
                                                 }),
                             .max_dispatches = 100000,
                             .writes = {{kC, 0x30}, {kBall, 0x60}, {0x415808, 0x20}},
                             .frame = 0x90};
  // The sweep returns its findings as a list, so one run reports all failing entries and does not
  // stop at the first.
  for (const auto& f : harness::sweep_entries<Info>(entries, setup)) ADD_FAILURE() << f;
}

}  // namespace
