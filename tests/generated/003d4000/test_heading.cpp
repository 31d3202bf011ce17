// The heading and movement callback 0x3D5798 and the two-level output
// 0x3D5998 of unit 0x3D4000. Units 0x3D0000 (the gate 0x3D2110, the object
// hand-over, the position set, the current matrix), 0x3D8000 (the fold) and
// 0x404000 (arctangent, cosine, sine) are this test's stand-ins: recording
// stubs that answer v0 and f0 in turn per call and note the object's angle,
// the countdown and the 64 bytes at a1 at each call; every other unit
// (the matrix routines of 0x348000, the random float, the random integer,
// the mode test, the level routine) is a recording stub with scripted
// answers. The gp constants, the vectors at 0x521B90, 0x521BA0 and 0x521BB0,
// the float at 0x5F67B4 and the stubs' answers are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "generated/units/003d0000/e_003d0000.h"
#include "generated/units/003d8000/e_003d8000.h"
#include "generated/units/00404000/e_00404000.h"
#include "tests/generated/003d4000/unit_3d4000.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/services_test.h"
#include "tests/support/capture_stderr.h"

namespace heading_stand_in {

using answers_in_turn::answers;

// What a stand-in call saw: the object's y angle, the countdown word and the
// 64 bytes at a1.
struct Seen {
  u32 target;
  u32 angle;
  u32 countdown;
  std::array<u8, 64> at_a1;
};
inline std::vector<Seen> seen;
inline u32 object = 0;

inline void note(EeContext& c, u32 target) {
  Seen s{target, guest_ram::rd32(object + 0x44), guest_ram::rd32(0x444CD0), {}};
  const u32 a1 = static_cast<u32>(c.gpr[5].lo);
  // Register 5 is a1, and it is read whether or not the callee takes a second argument. The range
  // check keeps a leftover value from reading past guest RAM; in that case `at_a1` stays all zero.
  if (a1 < ps2::kEeRamSize - 64) std::memcpy(s.at_a1.data(), guest_ram::ram(a1), 64);
  seen.push_back(s);
}

// Called first in each init function, because the answers are consumed call by call and `seen`
// only grows. Without it a second run of the same setup would start with used-up answers and old
// records. The scripted answers must be assigned after this call.
inline void restart() {
  answers_in_turn::restart();
  answers_in_turn::observe = note;
  seen.clear();
}

}  // namespace heading_stand_in

ANSWERS_IN_TURN_UNIT(003d0000)
ANSWERS_IN_TURN_UNIT(003d8000)
ANSWERS_IN_TURN_UNIT(00404000)

namespace {

using namespace services_test;
using answers_in_turn::Answer;
using U = kit::UnitInfo<0x3D4000>;

// The three addresses also bound the cycle counts: `kHeading` up to `kLevels` is the first
// routine, `kLevels` up to `kEnd` the second.
constexpr u32 kHeading = 0x3D5798, kLevels = 0x3D5998, kEnd = 0x3D5B58;
constexpr u32 kAtan = 0x407B28, kCos = 0x407640, kSin = 0x407728, kFold = 0x3D80E8, kGate = 0x3D2110,
              kIdentity = 0x356710, kVecMat = 0x34A7A8, kVecSum = 0x34A9C0, kRotY = 0x34ACB8, kMode = 0x35A5A8,
              kPair = 0x3758F0, kObjectCall = 0x3D1160, kSetPos = 0x3D1B48, kRandF = 0x3A94B0, kRandI = 0x3800D8,
              kCurrent = 0x3D1EE0, kRot3 = 0x34AD60, kTranslate = 0x34AA20, kMatMul = 0x34A7D8,
              kNormalise = 0x34A868, kDot = 0x34A840;
constexpr u32 kObj = 0x260000, kCountdown = 0x444CD0;
// The frames are 0x100 and 0xE0 bytes. Stub arguments that point to locals are checked as offsets
// from these values, so a changed frame size has to be changed here first.
constexpr u32 kHsp = kSp - 0x100, kLsp = kSp - 0xE0;  // sp inside each routine

// Game data as fixtures.
constexpr float kAngleOffset = 0.25f, kSineOffset = 1.5f, kRowX = 3.0f, kRowZ = -7.5f, kRowY = 12.5f,
                kTurnScale = 0.75f;
// The components within each vector differ, so a swapped or skipped component shows up. `kMoving`
// is the step that is turned and added to the position, `kResetVec` the start of the new position
// after the countdown, and `kFixedDir` one side of the dot product.
constexpr float kMoving[4] = {0.5f, -0.125f, 2.0f, 1.0f}, kResetVec[4] = {4.0f, -1.0f, 6.0f, 1.0f},
                kFixedDir[4] = {0.0f, 0.25f, -1.0f, 0.5f};

class Heading : public Fixture<0x3D4000, 0x3D0000, 0x3D8000, 0x404000, 0x348000, 0x354000, 0x358000, 0x374000,
                               0x3A8000, 0x380000> {};

void write_vec(u32 a, const float (&v)[4]) {
  for (u32 i = 0; i < 4; ++i) wrf(a + 4 * i, v[i]);
}

// Fills the 0x70 bytes with a running pattern (0x31, 0x38, 0x3F and so on) before setting the
// fields in use. The angles lie at +0x40, +0x44 and +0x48, the position at +0x50 to +0x5C. The
// floats must be written after the pattern, which would otherwise overwrite them.
void place_object() {
  for (u32 i = 0; i < 0x70; ++i) ram(kObj)[i] = static_cast<u8>(0x31 + 7 * i);
  wrf(kObj + 0x40, 0.125f);
  wrf(kObj + 0x44, -3.0f);
  wrf(kObj + 0x48, 0.375f);
  wrf(kObj + 0x50, 10.0f);
  wrf(kObj + 0x54, 1.5f);
  wrf(kObj + 0x58, -20.0f);
  wrf(kObj + 0x5C, 1.0f);
  heading_stand_in::object = kObj;
}

// ---- 0x3D5798 ----------------------------------------------------------------------------------

struct Move {
  // The scripted answers that choose the path. A nonzero `gate1` skips the move, a nonzero `gate2`
  // skips the countdown, and a nonzero `mode` replaces the object call with a pair of zero levels.
  u64 gate1, gate2, mode;
  // The countdown before the call. It is signed, because the routine tests the decremented value
  // for 0 or less.
  i32 count;
};

// The position after the move: what the sum stub writes.
constexpr float kMoved[4] = {12.0f, 1.5f, -18.5f, 1.0f};
// Raw bits that the stubs return, not true results of the functions. The two arctangents and the
// two folds differ, so a stored angle tells which call it came from: after the first fold it is
// 5.5, after the second -2.25.
constexpr u32 kAtan1 = 0x3F200000 /* 0.625 */, kAtan2 = 0xBFA00000 /* -1.25 */, kFold1 = 0x40B00000 /* 5.5 */,
              kFold2 = 0xC0100000 /* -2.25 */, kCosA = 0x3F4CCCCD, kSinA = 0x3F19999A, kRandFA = 0x3F400000,
              kRandIA = 0x123;

// Builds one run of the heading routine. The `Move` is captured by value, so the init step does
// not depend on the caller's temporary. Apart from the frame, the `writes` list names just the
// angle word and the countdown word.
harness::Setup heading_setup(const Move& m) {
  return {.init = from_marked(kSp, kGp,
                              [m](EeContext& c) {
                                heading_stand_in::restart();
                                place_object();
                                // Each frame byte depends on its offset, so a local that the
                                // routine never writes can be recognised afterwards. The main test
                                // relies on this for the word at +0x14.
                                for (u32 i = 0; i < 0x100; ++i) ram(kHsp)[i] = static_cast<u8>(0xA5 ^ i);
                                wr32(kCountdown, static_cast<u32>(m.count));
                                // A marker right behind the countdown, so a store wider than four
                                // bytes would be noticed.
                                wr32(kCountdown + 4, 0x5A5A5A5A);
                                // The offset is added to the negated first arctangent only, and
                                // the second constant to the angle before the sine only. The next
                                // two are x and z of the placed row, and the last scales the
                                // random turn. Each is addressed relative to gp, as the routine
                                // loads it.
                                wrf(kGp - 0x7CAC, kAngleOffset);
                                wrf(kGp - 0x7CA8, kSineOffset);
                                wrf(kGp - 0x7CA4, kRowX);
                                wrf(kGp - 0x7CA0, kRowZ);
                                wrf(kGp - 0x7C9C, kTurnScale);
                                wrf(0x5F67B4, kRowY);
                                write_vec(0x521BA0, kMoving);
                                write_vec(0x521B90, kResetVec);
                                std::vector<u8> moved(16);
                                std::memcpy(moved.data(), kMoved, 16);
                                // The sum stub puts the moved position straight into the object.
                                // The second arctangent can therefore be checked against 12.0 and
                                // -18.5, which differ from the starting 10.0 and -20.0.
                                harness::script(kVecSum, {.writes = {{ram(kObj + 0x50), moved}}});
                                harness::script(kMode, {.v0 = m.mode});
                                harness::script(kRandF, {.f0 = kRandFA});
                                harness::script(kRandI, {.v0 = kRandIA});
                                // Each entry lists {v0, f0} per call, in call order. The gate
                                // answers through v0 and the others through f0, so the unused half
                                // is 0.
                                heading_stand_in::answers = {
                                    {kAtan, {{0, kAtan1}, {0, kAtan2}}},
                                    {kFold, {{0, kFold1}, {0, kFold2}}},
                                    {kGate, {{m.gate1, 0}, {m.gate2, 0}}},
                                    {kCos, {{0, kCosA}}},
                                    {kSin, {{0, kSinA}}},
                                };
                                c.gpr[a0].lo = kObj;
                                // f20 must survive the call. The marker is checked in
                                // `expect_restored`, together with the other registers the routine
                                // has to hand back unchanged.
                                c.fpr[20] = 0x20202020;
                              }),
          .memory = {{ram(kObj), 0x70}, {ram(kCountdown), 8}, {ram(kHsp), 0x100}},
          .writes = {{kObj + 0x44, 4}, {kCountdown, 4}}};
}

std::vector<u32> targets_of_seen() {
  std::vector<u32> t;
  for (const auto& s : heading_stand_in::seen) t.push_back(s.target);
  return t;
}

const harness::StubCall& nth_call(const harness::Outcome& o, u32 target, unsigned n = 0) {
  // `n` counts from 0 and drops only on a matching target, because `&&` stops at the first false
  // operand. With n = 1 the first match lowers it to 0 and the second match is returned.
  for (const harness::StubCall& k : o.calls)
    if (k.target == target && n-- == 0) return k;
  ADD_FAILURE() << "no such call";
  return o.calls.front();
}

// sp and f20 are compared with their exact starting values. sp stands in the register list as
// well, so its own check above the list is what pins it.
void expect_restored(const harness::Outcome& o) {
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.fpr[20], 0x20202020u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, at, t0, t1, t2, t3, gp, sp, ra}));
}

// The stores outside the routine's own frame, by address.
std::vector<u32> outside_stores(const harness::Outcome& o, u32 frame_sp) {
  // The frame is the half-open range from `frame_sp` to `kSp`: a store at `frame_sp` is inside,
  // one at `kSp` is outside. Duplicates are kept, since the tests also check how often a word is
  // written.
  std::vector<u32> a;
  for (const harness::Span& s : o.stores)
    if (s.addr < frame_sp || s.addr >= kSp) a.push_back(s.addr);
  return a;
}

u32 unfolded_first() { return fpu_add(kAtan1 ^ 0x80000000u, bits(kAngleOffset)); }

TEST_F(Heading, MovesTurnsPlacesAndCountsDown) {
  // Both gates answer 0 and the count of 2 only drops to 1, so the routine moves, turns, places
  // and counts without reaching the reset.
  const harness::Setup s = heading_setup({0, 0, 0, 2});
  const harness::Outcome o = harness::checked_run(kHeading, s);
  EXPECT_EQ(call_targets(o),
            (std::vector<u32>{kAtan, kFold, kGate, kIdentity, kCos, kSin, kVecMat, kVecSum, kAtan, kFold, kIdentity,
                              kMode, kObjectCall, kGate}));
  // The first heading from z and x of the old position, the offset added,
  // stored unfolded before the fold and folded after it.
  EXPECT_EQ(o.calls[0].f12, bits(-20.0f));
  EXPECT_EQ(o.calls[0].f13, bits(10.0f));
  EXPECT_EQ(o.calls[1].f12, unfolded_first());
  const auto& seen = heading_stand_in::seen;
  // An ASSERT, because the checks below index `seen` up to 7 and would read past the end if calls
  // were missing.
  ASSERT_EQ(seen.size(), 9u);  // the calls into the stand-in units
  EXPECT_EQ(targets_of_seen(), (std::vector<u32>{kAtan, kFold, kGate, kCos, kSin, kAtan, kFold, kObjectCall, kGate}));
  EXPECT_EQ(seen[0].angle, bits(-3.0f)) << "the angle untouched before the first heading";
  EXPECT_EQ(seen[1].angle, unfolded_first()) << "stored before the fold";
  EXPECT_EQ(seen[2].angle, kFold1) << "the folded angle before the gate";
  // The matrix from the cosine and the sine of the folded angle.
  EXPECT_EQ(nth_call(o, kIdentity).a[0], kHsp + 0x10);
  EXPECT_EQ(nth_call(o, kCos).f12, kFold1);
  // The sine gets 5.5 + 1.5 = 7.0 while the cosine gets 5.5 itself, so the two calls do not share
  // one argument.
  EXPECT_EQ(nth_call(o, kSin).f12, fpu_add(kFold1, bits(kSineOffset)));
  const harness::StubCall& vm = nth_call(o, kVecMat);
  // The step is transformed in place: source and target are both the copy at sp, and the matrix
  // lies right behind it. The sum then adds that copy to the object's position, also in place.
  EXPECT_EQ(vm.a[0], kHsp);
  EXPECT_EQ(vm.a[1], kHsp + 0x10);
  EXPECT_EQ(vm.a[2], kHsp);
  const harness::StubCall& sum = nth_call(o, kVecSum);
  EXPECT_EQ(sum.a[0], kObj + 0x50);
  EXPECT_EQ(sum.a[1], kObj + 0x50);
  EXPECT_EQ(sum.a[2], kHsp);
  // The second heading from the moved position, no offset.
  EXPECT_EQ(nth_call(o, kAtan, 1).f12, bits(kMoved[2]));
  EXPECT_EQ(nth_call(o, kAtan, 1).f13, bits(kMoved[0]));
  // The answer -1.25 is negated to 1.25 and goes to the fold without the 0.25 that the first
  // heading added.
  EXPECT_EQ(nth_call(o, kFold, 1).f12, kAtan2 ^ 0x80000000u);
  EXPECT_EQ(seen[6].angle, kAtan2 ^ 0x80000000u) << "stored before the second fold";
  EXPECT_EQ(seen[7].angle, kFold2);
  EXPECT_EQ(rd32(kObj + 0x44), kFold2);
  // The placed matrix: the identity's target, the translation row written.
  EXPECT_EQ(nth_call(o, kIdentity, 1).a[0], kHsp + 0x10);
  const harness::StubCall& oc = nth_call(o, kObjectCall);
  EXPECT_EQ(oc.a[0], kObj);
  EXPECT_EQ(oc.a[1], kHsp + 0x10);
  EXPECT_EQ(oc.f12, bits(1.0f));
  float row[4];
  // The matrix has four rows of 16 bytes, so +0x30 is the translation row. It is taken from the
  // snapshot made at the object call, which proves that the row was complete by then.
  std::memcpy(row, seen[7].at_a1.data() + 0x30, 16);
  EXPECT_EQ(bits(row[0]), bits(kRowX));
  EXPECT_EQ(bits(row[1]), bits(kRowY));
  EXPECT_EQ(bits(row[2]), bits(kRowZ));
  EXPECT_EQ(bits(row[3]), bits(1.0f));
  // The frame: the moving vector copied, cosine and sine in the matrix's first row.
  const std::vector<u8>& frame = o.memory[2];
  // The copy still equals the source only because the transform stub writes nothing. With a real
  // transform this place would hold the turned step.
  EXPECT_EQ(std::memcmp(frame.data(), kMoving, 16), 0);
  u32 w;
  // The matrix starts at frame offset 0x10, so the cosine is at +0x10 and the sine at +0x18. Both
  // survive the second identity call, because that stub leaves the matrix alone.
  std::memcpy(&w, frame.data() + 0x10, 4);
  EXPECT_EQ(w, kCosA);
  std::memcpy(&w, frame.data() + 0x18, 4);
  EXPECT_EQ(w, kSinA);
  std::memcpy(&w, frame.data() + 0x14, 4);
  // The fill of bytes 0x14 to 0x17 is B1, B0, B3, B2, which reads as 0xB2B3B0B1 in little-endian
  // order. The right-hand side gives the same word.
  EXPECT_EQ(w, static_cast<u32>(0xA5A5A5A5u ^ 0x17161514u)) << "nothing else of the first row";
  // Count 2 left at 1, nothing reset.
  EXPECT_EQ(rd32(kCountdown), 1u);
  EXPECT_EQ(rd32(kCountdown + 4), 0x5A5A5A5Au);
  // Two angle stores for each heading, first unfolded and then folded, followed by a single
  // countdown store. Both the order and the repeats are checked.
  EXPECT_EQ(outside_stores(o, kHsp), (std::vector<u32>{kObj + 0x44, kObj + 0x44, kObj + 0x44, kObj + 0x44, kCountdown}));
  expect_restored(o);
  // The base for the other paths: skipping the move costs 18 cycles less (74), the level pair 2
  // more (94), a closed second gate 5 less (87) and the reset 32 more (124).
  EXPECT_EQ(harness::own_cycles(kHeading, kHeading, kLevels, s).own, 92u);
}

// With a nonzero first gate, the five calls from the identity to the sum drop out. The second
// heading, the placing and the countdown still run.
TEST_F(Heading, FirstGateKeepsTheObjectInPlace) {
  const harness::Setup s = heading_setup({1, 0, 0, 2});
  const harness::Outcome o = harness::checked_run(kHeading, s);
  EXPECT_EQ(call_targets(o),
            (std::vector<u32>{kAtan, kFold, kGate, kAtan, kFold, kIdentity, kMode, kObjectCall, kGate}));
  // Turned again from the unmoved position.
  EXPECT_EQ(nth_call(o, kAtan, 1).f12, bits(-20.0f));
  EXPECT_EQ(nth_call(o, kAtan, 1).f13, bits(10.0f));
  EXPECT_EQ(rd32(kObj + 0x44), kFold2);
  // The move's identity call is absent here, so the first one found belongs to the placing. It
  // must still get sp+0x10, although the branch that used the matrix earlier was skipped.
  EXPECT_EQ(nth_call(o, kIdentity).a[0], kHsp + 0x10) << "s0 set on this path too";
  EXPECT_EQ(nth_call(o, kObjectCall).a[1], kHsp + 0x10);
  EXPECT_EQ(rd32(kCountdown), 1u);
  expect_restored(o);
  EXPECT_EQ(harness::own_cycles(kHeading, kHeading, kLevels, s).own, 74u);
}

TEST_F(Heading, ModeSendsSilentLevelsInsteadOfThePlacing) {
  const harness::Setup s = heading_setup({0, 0, 1, 2});
  const harness::Outcome o = harness::checked_run(kHeading, s);
  EXPECT_EQ(call_targets(o),
            (std::vector<u32>{kAtan, kFold, kGate, kIdentity, kCos, kSin, kVecMat, kVecSum, kAtan, kFold, kIdentity,
                              kMode, kPair, kGate}));
  // Both levels are zero on this path, and the pair call takes the place of the object call. The
  // second gate and the countdown follow as usual.
  EXPECT_EQ(nth_call(o, kPair).a[0], 0u);
  EXPECT_EQ(nth_call(o, kPair).a[1], 0u);
  EXPECT_EQ(rd32(kCountdown), 1u);
  expect_restored(o);
  EXPECT_EQ(harness::own_cycles(kHeading, kHeading, kLevels, s).own, 94u);
}

TEST_F(Heading, SecondGateLeavesTheCountdown) {
  // Each of these counts would run out if it were decremented. The unchanged word and the 14 calls
  // show that a nonzero second gate skips both the decrement and the reset.
  for (i32 count : {1, 0, -5}) {
    SCOPED_TRACE(count);
    const harness::Setup s = heading_setup({0, 1, 0, count});
    const harness::Outcome o = harness::checked_run(kHeading, s);
    EXPECT_EQ(call_targets(o).back(), kGate);
    EXPECT_EQ(o.calls.size(), 14u);
    EXPECT_EQ(rd32(kCountdown), static_cast<u32>(count));
    EXPECT_EQ(outside_stores(o, kHsp), (std::vector<u32>{kObj + 0x44, kObj + 0x44, kObj + 0x44, kObj + 0x44}));
    expect_restored(o);
    EXPECT_EQ(harness::own_cycles(kHeading, kHeading, kLevels, s).own, 87u);
  }
}

TEST_F(Heading, CountdownRunOutSetsTheObjectAfresh) {
  // 1 and 0 reach 0 or less; a large negative count too.
  for (i32 count : {1, 0, static_cast<i32>(0x80000001u)}) {
    SCOPED_TRACE(count);
    const harness::Setup s = heading_setup({0, 0, 0, count});
    const harness::Outcome o = harness::checked_run(kHeading, s);
    const std::vector<u32> t = call_targets(o);
    // The 14 calls of the ordinary path plus the six of the reset, which the next check reads from
    // index 14 on.
    ASSERT_EQ(t.size(), 20u);
    EXPECT_EQ(std::vector<u32>(t.begin() + 14, t.end()),
              (std::vector<u32>{kIdentity, kRandF, kRotY, kVecMat, kSetPos, kRandI}));
    EXPECT_EQ(o.calls[14].a[0], kHsp + 0x60);
    const harness::StubCall& rot = o.calls[16];
    EXPECT_EQ(rot.a[0], kHsp + 0x60);
    EXPECT_EQ(rot.a[1], kHsp + 0x60);
    // With the scripted random value the turn is 0.75 * 0.75 + 0.75 = 1.3125, the product formed
    // first and the scale added after it.
    EXPECT_EQ(rot.f12, fpu_add(fpu_mul(kRandFA, bits(kTurnScale)), bits(kTurnScale)));
    EXPECT_EQ(o.calls[17].a[0], kHsp + 0x50);
    EXPECT_EQ(o.calls[17].a[1], kHsp + 0x60);
    EXPECT_EQ(o.calls[17].a[2], kHsp + 0x50);
    EXPECT_EQ(o.calls[18].a[0], kObj);
    EXPECT_EQ(o.calls[18].a[1], kHsp + 0x50);
    // The vector handed over: the copy with z negated (the stubs leave it).
    const auto& seen = heading_stand_in::seen;
    ASSERT_EQ(seen.back().target, kSetPos);
    float v[4];
    std::memcpy(v, seen.back().at_a1.data(), 16);
    EXPECT_EQ(bits(v[0]), bits(kResetVec[0]));
    EXPECT_EQ(bits(v[1]), bits(kResetVec[1]));
    // Only z changes sign: the table's 6.0 arrives as -6.0, while x, y and the fourth word are
    // copied as they are.
    EXPECT_EQ(bits(v[2]), bits(-kResetVec[2]));
    EXPECT_EQ(bits(v[3]), bits(kResetVec[3]));
    EXPECT_EQ(seen.back().countdown, static_cast<u32>(count - 1)) << "the decrement stored before the reset";
    // The random integer is asked for with 600, and 1800 is added to the answer. The scripted
    // 0x123 is 291, so the new countdown is 2091.
    EXPECT_EQ(o.calls[19].a[0], 600u);
    EXPECT_EQ(rd32(kCountdown), kRandIA + 1800);
    EXPECT_EQ(rd32(kCountdown + 4), 0x5A5A5A5Au);
    // The countdown is stored twice here: first the decremented value, which the position call can
    // already see, then the new start value.
    EXPECT_EQ(outside_stores(o, kHsp),
              (std::vector<u32>{kObj + 0x44, kObj + 0x44, kObj + 0x44, kObj + 0x44, kCountdown, kCountdown}));
    expect_restored(o);
    EXPECT_EQ(harness::own_cycles(kHeading, kHeading, kLevels, s).own, 124u);
  }
}

// ---- 0x3D5998 ----------------------------------------------------------------------------------

struct Level {
  const char* what;
  float tx, tz;  // the product's translation x and z
  // Kept as raw bits, like `nx`, so that cases such as -0.0 reach the routine exactly.
  u32 d;         // the dot product
  u32 nx;        // x of the normalised vector
  // Named after the gp offsets they are loaded from. `c98` is added to d + 1, `c94` is subtracted
  // from the distance, `c90` divides the result, and `c8c` or `c88` weights the side, depending on
  // the sign of x.
  float c98, c94, c90, c8c, c88;
};

struct Pair {
  u32 a0, a1;
  // These flags record which branches the arithmetic took. The cycle check uses them, since each
  // taken clamp and the negative side cost extra cycles.
  bool clamp3, clamp20, negative;
};

// The routine's arithmetic in its order, with the console's operations.
Pair host_levels(const Level& k) {
  // The context is needed only because `fpu_div` leaves its quotient in a register of it, here f0.
  EeContext c{};
  const u32 one = bits(1.0f), two = bits(2.0f);
  const u32 d = k.d;
  u32 f3 = fpu_add(fpu_add(d, one), bits(k.c98));
  // The comparison is strict, so a sum of exactly 2.0 passes without the clamp. With d = 1 and c98
  // = 0.25 the sum is 2.25 and becomes 2.0.
  const bool clamp3 = lt(two, f3);
  if (clamp3) f3 = two;
  u32 g = fpu_mul(fpu_mul(f3, bits(0.5f)), bits(2048.0f));
  // The distance uses x and z only. For 3 and 4 it is 5; with c94 = 2 and c90 = 40 the quotient is
  // 0.075, and g is multiplied by 0.925.
  const u32 r = fpu_sqrt(fpu_add(fpu_mul(bits(k.tx), bits(k.tx)), fpu_mul(bits(k.tz), bits(k.tz))));
  fpu_div(c, 0, fpu_sub(r, bits(k.c94)), bits(k.c90));
  g = fpu_mul(g, fpu_sub(one, c.fpr[0]));
  // g turns negative once the distance exceeds c94 + c90, for a positive divisor. A distance of
  // 100 gives 1 - 2.45 = -1.45, and g is set to 0. A g of exactly 0 does not take this branch.
  const bool clamp20 = lt(g, 0);
  if (clamp20) g = 0;
  const bool negative = lt(k.nx, 0);
  // Masking the sign bit gives the absolute value of d. At d = 1 or -1 this makes m zero and both
  // side factors 1, so the levels are equal.
  const u32 m = fpu_sub(one, d & 0x7FFFFFFFu);
  u32 left, right;  // a1's factor, a0's factor
  if (negative) {
    // The two factors add up to 2, so what one side gains the other loses. A factor above 2 makes
    // the opposite one negative, and nothing limits that.
    const u32 kk = fpu_add(fpu_mul(m, bits(k.c8c)), one);
    left = fpu_sub(two, kk);
    right = kk;
  } else {
    const u32 kk = fpu_add(fpu_mul(m, bits(k.c88)), one);
    left = kk;
    right = fpu_sub(two, kk);
  }
  // The conversion gives a signed integer, of which the low 16 bits are kept. A negative level
  // therefore appears as a large value: -3360 becomes 0xF2E0.
  return {static_cast<u32>(fpu_cvt_w(fpu_mul(g, right))) & 0xFFFF,
          static_cast<u32>(fpu_cvt_w(fpu_mul(g, left))) & 0xFFFF, clamp3, clamp20, negative};
}

// What the matrix product stub writes. Words 12 and 14 are replaced by x and z of each case. Word
// 13 is 10.0, so a distance that wrongly took in y would change the levels.
constexpr u32 kProduct[16] = {0x3F800000, 0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x3F800000,
                              0x55555555, 0x66666666, 0x77777777, 0x0EEEEEEE, 0x3F800000, 0x12121212,
                              0, 0x41200000, 0, 0x3F800000};

// No `writes` list is given, as this routine stores only in its own frame. The three stubs that
// the levels depend on are scripted: the product, the normalised vector and the dot product.
harness::Setup levels_setup(const Level& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                heading_stand_in::restart();
                                heading_stand_in::answers.clear();
                                place_object();
                                for (u32 i = 0; i < 0xE0; ++i) ram(kLsp)[i] = static_cast<u8>(0x5C ^ i);
                                write_vec(0x521BB0, kFixedDir);
                                wrf(kGp - 0x7C98, k.c98);
                                wrf(kGp - 0x7C94, k.c94);
                                wrf(kGp - 0x7C90, k.c90);
                                wrf(kGp - 0x7C8C, k.c8c);
                                wrf(kGp - 0x7C88, k.c88);
                                u32 product[16];
                                std::memcpy(product, kProduct, sizeof product);
                                product[12] = bits(k.tx);
                                product[14] = bits(k.tz);
                                std::vector<u8> pb(64), nb(16);
                                std::memcpy(pb.data(), product, 64);
                                const u32 normal[4] = {k.nx, 0x3F000000, 0xBF000000, 0};
                                std::memcpy(nb.data(), normal, 16);
                                // The stub results go to fixed places in the frame, the product at
                                // sp+0x40 and the normalised vector at sp+0x90. If the routine's
                                // locals moved, these addresses would have to follow.
                                harness::script(kMatMul, {.writes = {{ram(kLsp + 0x40), pb}}});
                                harness::script(kNormalise, {.writes = {{ram(kLsp + 0x90), nb}}});
                                harness::script(kDot, {.f0 = k.d});
                                c.gpr[a0].lo = kObj;
                                c.fpr[20] = 0x20202020;
                              }),
          .memory = {{ram(kObj), 0x70}, {ram(kLsp), 0xE0}}};
}

const Level kBase = {"x negative", 3.0f, 4.0f, bits(0.5f), bits(-0.6f), 0.25f, 2.0f, 40.0f, 0.5f, 0.75f};

TEST_F(Heading, LevelsCallChainAndFrame) {
  const harness::Setup s = levels_setup(kBase);
  const harness::Outcome o = harness::checked_run(kLevels, s);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kCurrent, kIdentity, kRot3, kTranslate, kMatMul, kVecMat, kNormalise,
                                               kDot, kPair}));
  EXPECT_EQ(o.calls[0].a[0], kLsp);
  EXPECT_EQ(o.calls[1].a[0], kLsp + 0x40);
  EXPECT_EQ(o.calls[2].a[0], kLsp + 0x40);
  EXPECT_EQ(o.calls[2].a[1], kLsp + 0x40);
  EXPECT_EQ(o.calls[2].a[2], kObj + 0x40);
  EXPECT_EQ(o.calls[3].a[0], kLsp + 0x40);
  EXPECT_EQ(o.calls[3].a[1], kLsp + 0x40);
  EXPECT_EQ(o.calls[3].a[2], kObj + 0x50);
  EXPECT_EQ(o.calls[4].a[0], kLsp + 0x40);
  EXPECT_EQ(o.calls[4].a[1], kLsp);
  EXPECT_EQ(o.calls[4].a[2], kLsp + 0x40);
  // The transform reads sp+0x70, which is the translation row of the product at sp+0x40, and its
  // result is then normalised in place at sp+0x90.
  EXPECT_EQ(o.calls[5].a[0], kLsp + 0x90);
  EXPECT_EQ(o.calls[5].a[1], 0x433400u);
  EXPECT_EQ(o.calls[5].a[2], kLsp + 0x70);
  EXPECT_EQ(o.calls[6].a[0], kLsp + 0x90);
  EXPECT_EQ(o.calls[6].a[1], kLsp + 0x90);
  EXPECT_EQ(o.calls[7].a[0], kLsp + 0x80);
  EXPECT_EQ(o.calls[7].a[1], kLsp + 0x90);
  EXPECT_EQ(std::memcmp(o.memory[1].data() + 0x80, kFixedDir, 16), 0) << "the fixed direction copied";
  const Pair want = host_levels(kBase);
  EXPECT_EQ(o.calls[8].a[0], want.a0);
  EXPECT_EQ(o.calls[8].a[1], want.a1);
  EXPECT_EQ(outside_stores(o, kLsp), std::vector<u32>{}) << "nothing outside the frame";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.fpr[20], 0x20202020u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, at, t0, t1, t2, t3, gp, sp, ra}));
  EXPECT_EQ(harness::own_cycles(kLevels, kLevels, kEnd, s).own, 104u);
}

TEST_F(Heading, LevelsAgainstTheHost) {
  // The two tiny negative divisors make g large. With -0.01 the quotient is -300 and g becomes
  // 1792 * 301 = 539392, which no longer fits 16 bits. With -1e-30 the result exceeds a 32-bit
  // integer.
  const Level cases[] = {
      kBase,
      {"x positive", 3.0f, 4.0f, bits(-0.25f), bits(0.6f), 0.25f, 2.0f, 40.0f, 0.5f, 0.75f},
      {"x is -0.0: not negative", 3.0f, 4.0f, bits(-0.25f), 0x80000000u, 0.25f, 2.0f, 40.0f, 0.5f, 0.75f},
      {"x is the smallest negative", 3.0f, 4.0f, bits(-0.25f), bits(-1e-30f), 0.25f, 2.0f, 40.0f, 0.5f, 0.75f},
      {"d = 1: clamped at 2.0, equal levels", -6.0f, 8.0f, bits(1.0f), bits(-0.5f), 0.25f, 2.0f, 40.0f, 0.5f,
       0.75f},
      {"d = -1: equal levels", -6.0f, 8.0f, bits(-1.0f), bits(0.5f), 0.25f, 2.0f, 40.0f, 0.5f, 0.75f},
      {"d + 1 + c exactly 2.0", 1.0f, 0.0f, bits(0.75f), bits(0.5f), 0.25f, 2.0f, 40.0f, 0.5f, 0.75f},
      {"g negative: both 0", 60.0f, 80.0f, bits(0.5f), bits(-0.6f), 0.25f, 2.0f, 40.0f, 0.5f, 0.75f},
      {"g exactly 0", 0.0f, 42.0f, bits(0.5f), bits(0.6f), 0.25f, 2.0f, 40.0f, 0.5f, 0.75f},
      {"levels past 16 bits wrap", 3.0f, 4.0f, bits(0.5f), bits(0.6f), 0.25f, 2.0f, -0.01f, 0.5f, 0.75f},
      {"CVT.W.S saturates", 3.0f, 4.0f, bits(0.5f), bits(0.6f), 0.25f, 2.0f, -1e-30f, 0.5f, 0.75f},
      {"a negative level: 2 - k below 0", 3.0f, 4.0f, bits(0.0f), bits(0.6f), 0.25f, 2.0f, 40.0f, 0.5f, 4.0f},
      {"a negative level on the other side", 3.0f, 4.0f, bits(0.0f), bits(-0.6f), 0.25f, 2.0f, 40.0f, 3.0f,
       0.75f},
  };
  for (const Level& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = levels_setup(k);
    const harness::Outcome o = harness::checked_run(kLevels, s);
    ASSERT_EQ(o.calls.size(), 9u);
    const Pair want = host_levels(k);
    EXPECT_EQ(o.calls[8].a[0], want.a0);
    EXPECT_EQ(o.calls[8].a[1], want.a1);
    EXPECT_EQ(harness::own_cycles(kLevels, kLevels, kEnd, s).own,
              102u + (want.negative ? 2u : 0u) + (want.clamp3 ? 1u : 0u) + (want.clamp20 ? 1u : 0u));
  }
  // What the cases stand for.
  EXPECT_FALSE(host_levels(cases[2]).negative);
  EXPECT_TRUE(host_levels(cases[3]).negative);
  EXPECT_TRUE(host_levels(cases[4]).clamp3);
  EXPECT_EQ(host_levels(cases[4]).a0, host_levels(cases[4]).a1);
  EXPECT_EQ(host_levels(cases[5]).a0, host_levels(cases[5]).a1);
  // Rules out equality by both being 0: f3 is 0.25, g is 256 * 0.8 = 204.8, and both levels come
  // out as 204.
  EXPECT_NE(host_levels(cases[5]).a0, 0u);
  EXPECT_FALSE(host_levels(cases[6]).clamp3);
  EXPECT_TRUE(host_levels(cases[7]).clamp20);
  EXPECT_EQ(host_levels(cases[7]).a0, 0u);
  EXPECT_EQ(host_levels(cases[7]).a1, 0u);
  // The saturated integer is 0x7FFFFFFF, whose low 16 bits are 0xFFFF.
  EXPECT_EQ(host_levels(cases[10]).a0, 0xFFFFu);
  // Bit 15 is set because the level is negative. Here k = 5 gives the factor -3, and in the next
  // case k = 4 gives -2 on the other side.
  EXPECT_GE(host_levels(cases[11]).a0, 0x8000u);
  EXPECT_GE(host_levels(cases[12]).a1, 0x8000u);
}

// Checks against literal results, so a mistake shared by the routine and `host_levels` would still
// be found.
TEST_F(Heading, LevelsWrittenOut) {
  // Worked by hand with exact constants: r = 5, (5 - 1) / 32 = 0.125.
  // x negative, d = 0.5: g = 1.75 * 1024 * 0.875 = 1568, k = 1.25: a1 =
  // g * 0.75 = 1176, a0 = g * k = 1960.
  const Level left = {"by hand, x negative", 3.0f, 4.0f, bits(0.5f), bits(-0.6f), 0.25f, 1.0f, 32.0f, 0.5f, 0.75f};
  harness::Outcome o = harness::checked_run(kLevels, levels_setup(left));
  EXPECT_EQ(o.calls.back().a[0], 1960u);
  EXPECT_EQ(o.calls.back().a[1], 1176u);
  // x positive, d = 0, side factor 4: g = 1.25 * 1024 * 0.875 = 1120, k = 5:
  // a1 = 5600, a0 = 1120 * -3 = -3360, its low 16 bits.
  const Level right = {"by hand, a negative level", 3.0f, 4.0f, 0, bits(0.6f), 0.25f, 1.0f, 32.0f, 0.5f, 4.0f};
  o = harness::checked_run(kLevels, levels_setup(right));
  EXPECT_EQ(o.calls.back().a[0], 0x10000u - 3360);
  EXPECT_EQ(o.calls.back().a[1], 5600u);
}

// Entered at 0x3D5A4C, the instruction after the f5 load (a frame made as
// the routine makes it: the translation row at sp+0x70, the normalised
// vector at sp+0x90, the saved registers above): the same levels as the
// whole routine, from f0 = d, f5 = 1.0 and f20 = 2048.0.
TEST_F(Heading, LevelsFromTheEntryAfterTheOneLoad) {
  for (const Level& k : {kBase, Level{"x positive", 3.0f, 4.0f, bits(-0.25f), bits(0.6f), 0.25f, 2.0f, 40.0f, 0.5f,
                                     0.75f}}) {
    SCOPED_TRACE(k.what);
    // sp already points into a finished frame, and `frame` tells the harness that the routine will
    // release 0xE0 bytes. The epilogue reloads s0, s1, ra and f20 from the slots filled here,
    // which is why those values are expected at the end.
    const harness::Setup s{.init = from_marked(kLsp, kGp,
                                               [k](EeContext& c) {
                                                 heading_stand_in::restart();
                                                 heading_stand_in::answers.clear();
                                                 std::memset(ram(kLsp), 0x3C, 0xE0);
                                                 wrf(kLsp + 0x70, k.tx);
                                                 wrf(kLsp + 0x78, k.tz);
                                                 wr32(kLsp + 0x90, k.nx);
                                                 wr64(kLsp + 0xA0, 0x5050505050505050ull);  // s0
                                                 wr64(kLsp + 0xB0, 0x5151515151515151ull);  // s1
                                                 wr64(kLsp + 0xC0, 0x1000);                 // ra
                                                 wr32(kLsp + 0xD0, 0x20202020);             // f20
                                                 wrf(kGp - 0x7C98, k.c98);
                                                 wrf(kGp - 0x7C94, k.c94);
                                                 wrf(kGp - 0x7C90, k.c90);
                                                 wrf(kGp - 0x7C8C, k.c8c);
                                                 wrf(kGp - 0x7C88, k.c88);
                                                 c.fpr[0] = k.d;
                                                 // The skipped instruction would have loaded this
                                                 // 1.0, so the caller of this entry has to supply it.
                                                 c.fpr[5] = bits(1.0f);
                                                 c.fpr[20] = bits(2048.0f);
                                               }),
                           .memory = {{ram(kLsp), 0xE0}},
                           .frame = 0xE0};
    const harness::Outcome o = harness::checked_run(0x3D5A4C, s);
    ASSERT_EQ(call_targets(o), std::vector<u32>{kPair});
    const Pair want = host_levels(k);
    EXPECT_EQ(o.calls[0].a[0], want.a0);
    EXPECT_EQ(o.calls[0].a[1], want.a1);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5050505050505050ull);
    EXPECT_EQ(o.ctx.gpr[s1].lo, 0x5151515151515151ull);
    EXPECT_EQ(o.ctx.fpr[20], 0x20202020u);
    EXPECT_TRUE(o.stores.empty()) << "nothing stored from here on";
  }
}

// ---- every entry ------------------------------------------------------------------------------

constexpr u32 kScratch = 0x200000, kScratchBytes = 0x8000;

TEST_F(Heading, EveryEntryStartsAtItsLabelAndEnds) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<U>({{kHeading, kEnd}});
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         heading_stand_in::restart();
                                         heading_stand_in::answers.clear();
                                         heading_stand_in::object = kScratch;
                                         std::memset(ram(kScratch), 0, kScratchBytes);
                                         // An entry in the middle of a routine releases a frame it
                                         // never made and reloads ra from above the starting sp.
                                         // Filling that area with 0x1000 gives it a defined return
                                         // address.
                                         for (u32 off = 0; off < 0x100; off += 8) wr64(kSp + off, 0x1000);
                                         // Pointing the remaining registers at zeroed scratch
                                         // memory keeps loads and stores through them inside the
                                         // permitted range. Register 0 is left out because it is
                                         // constant zero, and sp, gp and ra keep their own values.
                                         for (u32 r = 1; r < 32; ++r)
                                           if (r != sp && r != gp && r != ra) c.gpr[r].lo = kScratch;
                                       }),
                   .writes = {{kScratch, kScratchBytes}, {kCountdown, 4}},
                   .frame = 0x100};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
  EXPECT_EQ(mine.size() - 1, 33u);
}

}  // namespace
