// The match layer of unit 0x3F0000: the word at the unit's start, the
// eleven-state match step over scripted callee results, and the reset before
// a match. The unit's own routines run real; the units whose answers steer
// the sequence (0x35C000, 0x368000, 0x3AC000, 0x3B4000, 0x3B8000, 0x3D0000,
// 0x3E8000, 0x3EC000) answer call by call; every other unit is a recording
// stub.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tests/generated/003f0000/match_tables.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/unit_test.h"

// Drives two guest routines of the unit, the step at 0x3F0008 and the reset at 0x3F0C00, and
// checks the state, memory, registers and outgoing calls they leave. A run starts from one
// synthetic world: world() fills guest memory and the default callee answers, then the test's own
// lambda overrides what it needs. The harness runs the routine and returns an outcome whose
// recorded calls are filtered by depth, so that the step's own call sequence can be compared with
// a list. The scripted answers are global state shared by the tests, so world() has to restart and
// clear them before a case adds its own. Two tables carry most of the checks, one for the call
// order and next state of a case, the other for single call arguments.
ANSWERS_IN_TURN_UNIT(0035c000)
ANSWERS_IN_TURN_UNIT(00368000)
ANSWERS_IN_TURN_UNIT(003ac000)
ANSWERS_IN_TURN_UNIT(003b4000)
ANSWERS_IN_TURN_UNIT(003b8000)
ANSWERS_IN_TURN_UNIT(003d0000)
ANSWERS_IN_TURN_UNIT(003e8000)
ANSWERS_IN_TURN_UNIT(003ec000)

namespace {

using namespace unit_test;
using U = kit::UnitInfo<0x3F0000>;
using harness::StubCall;
using answers_in_turn::Answer;

// kReset also serves as the upper bound of the step when its own cycles are counted. kFamilyEnd is
// the exclusive end of the range that the entry sweep covers.
constexpr u32 kSlot = 0x3F0000, kStep = 0x3F0008, kReset = 0x3F0C00, kFamilyEnd = 0x3F0CC8;

// Routines called.
constexpr u32 kPad = 0x3AFFB8, kSetUp = 0x3E9C58, kSides = 0x3E9C10, kView0 = 0x35C2B0, kAim = 0x3E9FD8;
constexpr u32 kFrame0 = 0x3EAC78, kPlay = 0x3ADFB0, kStop = 0x3ADFA8, kThrow = 0x3EAF78, kCamera = 0x3EBC98;
constexpr u32 kPins = 0x3E9980, kDraw = 0x3DB690, kPhysics = 0x3EC768, kReady = 0x3D3228, kIdle = 0x3EBB80;
constexpr u32 kBall = 0x3EEF00, kLane = 0x3EA978, kCount = 0x3BC540, kPanel = 0x3E4BC0, kBoxBegin = 0x3DEB80;
constexpr u32 kBand = 0x3DBCF0, kMessage = 0x3E5268, kDone = 0x3EFDB8, kEnd = 0x3EAC88, kOut = 0x3EF1D0;
constexpr u32 kSetUp2 = 0x3465E0, kPins2 = 0x3EF290, kAction = 0x34F3D8, kView = 0x35C320, kRoll = 0x3EED88;
constexpr u32 kGuide = 0x3E9808, kScore = 0x3EF348, kFrame = 0x3EAD18, kNext = 0x3EFB00, kWalk = 0x34E8B0;
constexpr u32 kClosed = 0x3EFED0, kPair = 0x3E99C0, kMirror = 0x368168, kKind = 0x3E9538, kModel = 0x368218;
constexpr u32 kCamMode = 0x3E9530, kPose = 0x363150, kFadeTo = 0x39A168, kBoth = 0x3E9628, kActStep = 0x376150;
constexpr u32 kActRun = 0x376220, kSheet = 0x3EF8B0, kActEnd = 0x375428, kActFree = 0x376138;
constexpr u32 kTone1 = 0x3D3288, kTone2 = 0x3D33F0, kTone3 = 0x3D33F8, kSideOut = 0x3A82C8, kEval = 0x3EA2B0;
constexpr u32 kBusy = 0x3B6220, kDemo = 0x3B7A48, kShow = 0x3EA868, kDemoWait = 0x3B7B38, kDemoNext = 0x3B7B40;
constexpr u32 kSound = 0x374A88, kFading = 0x3BB938, kFadeStep = 0x3BB900, kFirst = 0x3EAB48, kFinish = 0x3C65D0;
constexpr u32 kInfoOf = 0x3E9438, kHandle = 0x35C738;

// Guest memory.
constexpr u32 kSp = 0x1F0000, kGp = 0x5FD0F0;
// The second block lies 0xB8A0 bytes after the first, at 0x884EE0, but no more than the first
// 0x200 bytes of a block are filled and watched. A test that looks at a later offset needs a
// larger kBlockSpan.
constexpr u32 kBlock0 = 0x879640, kBlockSize = 0xB8A0, kBlockSpan = 0x200;
// The match span runs to 0x1FC62B0, so it takes in both info records (0x1FC61E0 and 0x1FC623E) and
// the mode halfword at 0x1FC62A0. Filling the span therefore overwrites these too, which is why
// world() sets them afterwards.
constexpr u32 kMatch = 0x1FC51D0, kMatchSize = 0x10E0, kInfo0 = 0x1FC61E0, kMode = 0x1FC62A0;
constexpr u32 kResult = 0x43B7F8, kHeld = 0x415718, kPressed = 0x415728, kJumpTable = 0x523A50;
constexpr u32 kTable = 0x46BC70, kNameRecords = 0x1FC6368;
constexpr u32 kState = kGp - 0x6048, kSide = kGp - 0x6044, kEnable = kGp - 0x7440, kDemoFlag = kGp - 0x7210;
constexpr u32 kWaiting = kGp - 0x720C, kDemoOn = kGp - 0x71E8, kFive = kGp - 0x71D0, kShowFlag = kGp - 0x6042;
// This window around gp holds the small variables that the tests address as gp minus an offset. It
// is zeroed before a run, so a flag that a case does not mention starts at 0.
constexpr u32 kGpStart = kGp - 0x7540, kGpEnd = kGp - 0x5FE0;

u32 block(u32 s) { return kBlock0 + kBlockSize * s; }
u32 info(u32 s) { return kInfo0 + 0x5E * s; }

// Builds the common starting state. The order matters: the broad pattern fills come first, and the
// single fields that steer the step are written over them, so moving a fill down would wipe those
// fields.
void world(EeContext&) {
  answers_in_turn::restart();
  answers_in_turn::answers.clear();
  // The 0x400 bytes below sp get a known pattern because the step's 0xA0-byte frame lands there
  // and the same bytes are handed to the harness as watched memory.
  std::memset(ram(kSp - 0x400), 0xCC, 0x400);
  std::memset(ram(kGpStart), 0, kGpEnd - kGpStart);
  for (u32 s = 0; s < 2; ++s)
    for (u32 j = 0; j < kBlockSpan; ++j) *ram(block(s) + j) = static_cast<u8>(0x21 + 0x40 * s + 3 * j);
  // The halfword at +0 is the second argument of the pad lookup. Side 0 gets 0x8001 so that the
  // sign extension shows: the lookup must receive 0xFFFF8001 extended, while side 1 simply passes
  // 2.
  wr16(block(0), 0x8001), wr16(block(1), 0x0002);
  // A negative +0xDC means no action is running, so the two-side sequence makes no kActRun calls
  // by default. Cases that want them write 0 or 3 here. The byte +0x127 starts at 0, so a side
  // becoming active is visible.
  wr16(block(0) + 0xDC, 0xFFFF), wr16(block(1) + 0xDC, 0xFFFF);
  *ram(block(0) + 0x127) = 0, *ram(block(1) + 0x127) = 0;
  // This pattern covers the info records and the mode as well, so it must run before the writes
  // below.
  for (u32 j = 0; j < kMatchSize; ++j) *ram(kMatch + j) = static_cast<u8>(0x11 + j);
  // With the word at 0x1FC5250 zero the play case asks for readiness instead of running the
  // physics, and mode 1 is the mode in which the cases expect the side to become active.
  wr32(0x1FC5250, 0), wr16(kMode, 1);
  // This is exactly the limit that the play case compares with, so by default the ball is not
  // beyond it. The next float up, 0x457A0001, is enough to change the outcome.
  wr32(0x1FC51E8, 0x457A0000);  // 4000.0
  for (u32 s = 0; s < 2; ++s) {
    // The two records get different patterns, starting at 0x40 and 0x60, so that reading the wrong
    // side's record gives a different value. The even count 2 then keeps the search for a 6 out of
    // the default set-up.
    for (u32 j = 0; j < 0x5E; ++j) *ram(info(s) + j) = static_cast<u8>(0x40 + 0x20 * s + j);
    *ram(info(s)) = 2;  // an even count
    // Both scores are positive, so the evaluation goes on to the result unless a case writes a
    // negative one.
    wr16(info(s) + 0x56, static_cast<u16>(100 + s));
  }
  // Each pad has its own held word, and its low half is negative as a signed halfword. For pad 1
  // the word is 0x12348100 and the step passes on 0x8100 sign-extended, so both the choice of pad
  // and the narrowing can be checked. No button counts as pressed.
  for (u32 p = 0; p < 4; ++p) wr32(kHeld + 4 * p, 0x12348000 + 0x100 * p), wr32(kPressed + 4 * p, 0);
  match_tables::put_match_table();
  std::memset(ram(kResult), 0x77, 0x22);
  wr16(kEnable, 1), wr16(kEnable + 2, 1);
  // This halfword directly follows the ranking table, since 0x46BC70 + 5 * 0x66 = 0x46BE6E. The
  // table fill below stops just short of it and leaves the setting alone.
  wr16(0x46BE6E, 0);  // setting 0: no band
  // The ranking table the result case places into: scores 250 ... 50.
  for (u32 j = 0; j < 5 * 0x66; ++j) *ram(kTable + j) = static_cast<u8>(0x30 + 3 * j);
  // The score sits at +0x5E of a 0x66-byte entry and is written after the fill, giving 250, 200,
  // 150, 100 and 50.
  for (u32 i = 0; i < 5; ++i) wr16(kTable + 0x66 * i + 0x5E, static_cast<u16>(250 - 50 * i));
  std::memset(ram(kNameRecords), 0x6B, 0x24);
  // One answer is enough for both of the step's lookups, so the held and the pressed word come
  // from pad 1. Cases therefore press buttons through kPressed + 4 unless they script other pads.
  answers_in_turn::answers[kPad] = {{1, 0}};
  // The answers that steer the sequence: none unless a case gives one.
  for (u32 t : {kDone, kNext, kClosed, kBoth, kReady, kBusy, kDemo, kDemoWait, kFading, kKind, kModel})
    answers_in_turn::answers[t] = {{0, 0}};
}

// The default list of places the step writes. The eight bytes at kDemoFlag include kWaiting, and
// the 0x30 bytes at kState include the side, the show flag and the countdown at gp-0x6024. The
// reset touches more, so its tests append spans of their own.
const harness::Spans kWrites = {{block(0), kBlockSpan}, {block(1), kBlockSpan}, {kMatch, kMatchSize},
                                {kResult, 0x22}, {kDemoFlag, 8}, {kFive, 4}, {kState, 0x30},
                                {kGp - 0x6008, 0x10}, {kGp - 0x5FEE, 6}, {kTable, 5 * 0x66},
                                {kNameRecords, 0x24}};

// Wraps a case's changes into a harness setup. The lambda runs after world(), so it can override
// any default, and an empty function is allowed and means the plain world. The function is
// captured by value because the harness calls init later, after this function has returned.
harness::Setup setup(std::function<void(EeContext&)> more, harness::Spans out = kWrites) {
  harness::Setup s;
  s.init = from_marked(kSp, kGp, [more](EeContext& c) {
    world(c);
    if (more) more(c);
  });
  // The watched memory is wider than the list of writes: it also has the whole gp window and the
  // stack area.
  s.memory = {{ram(kGpStart), kGpEnd - kGpStart}, {ram(block(0)), kBlockSpan}, {ram(block(1)), kBlockSpan},
              {ram(kTable), 5 * 0x66}, {ram(kNameRecords), 0x24},
              {ram(kMatch), kMatchSize}, {ram(kResult), 0x22}, {ram(kSp - 0x400), 0x400}};
  s.writes = out;
  s.max_dispatches = 300000;
  return s;
}

// The calls the step makes itself (the unit's own routines' calls lie deeper).
std::vector<StubCall> direct(const harness::Outcome& o) {
  // Takes the depth of the first recorded call as the routine's own. That holds because the step
  // begins with its pad lookup, made directly. Calls made inside nested routines have another
  // depth and drop out, and a run without calls gives an empty list.
  std::vector<StubCall> out;
  if (o.calls.empty()) return out;
  const u32 d = o.calls[0].depth;
  for (const StubCall& k : o.calls)
    if (k.depth == d) out.push_back(k);
  return out;
}
std::vector<u32> direct_targets(const harness::Outcome& o) { return call_targets(direct(o)); }
// Finds occurrence n of a target, counted from 0, so n = 2 gives the third call. The count goes
// down only on a match, because && tests the target first. The pointer refers into the given
// vector, so keep that vector alive, or use the result within the same expression when passing a
// temporary. With too few calls the result is null.
const StubCall* first_of(const std::vector<StubCall>& calls, u32 target, u32 n = 0) {
  for (const StubCall& k : calls)
    if (k.target == target && n-- == 0) return &k;
  return nullptr;
}

// Lets the expected call lists be written as sums. The left operand is taken by value and
// extended, so shared lists such as kHead stay unchanged. A bare braced list cannot be an operand
// of +, which is why the cases spell out std::vector<u32>{...}.
std::vector<u32> operator+(std::vector<u32> a, const std::vector<u32>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The two pad lookups that the prologue makes before any case runs; one supplies the held word,
// the other the pressed word.
const std::vector<u32> kHead = {kPad, kPad};
// The closing calls when no fade runs and the state after the case is not 1.
const std::vector<u32> kTail = {kSound, kFading, kFinish};
// When the state after the case is 1 and no fade runs, kFirst is called as well. The state that
// counts is the new one: a wait case that restarts from 9 into 1 ends with this list.
const std::vector<u32> kTail1 = {kSound, kFading, kFirst, kFinish};
// The play case with the mode 1, no physics, no band, not finished.
const std::vector<u32> kPlayCase = {kPlay, kThrow, kCamera, kPins, kDraw, kReady, kIdle, kBall, kLane,
                                    kPanel, kDone};
// The same case with a positive countdown, which adds kCount between kLane and kPanel. The first
// set-up starts the countdown and falls into the play case in the same step, so its cases expect
// this longer list.
const std::vector<u32> kPlayCounting = {kPlay, kThrow, kCamera, kPins, kDraw, kReady, kIdle, kBall, kLane,
                                        kCount, kPanel, kDone};

class Match : public UnitTest<0x3F0000, 0x35C000, 0x368000, 0x3AC000, 0x3B4000, 0x3B8000, 0x3D0000, 0x3E8000,
                              0x3EC000> {
 protected:
  // Clears the harness once per test. Tests that run many cases rely on world() to reset memory
  // and answers between them.
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

// Goes with the cycle expectations, so that a failure there says what the numbers rest on.
constexpr const char* kLayout = "reconstructed layout of the unit as written; the stubs charge nothing";

// The entry at 0x3F0000 holds just an addition of 0x10 to sp. The following address, 0x3F0004, has
// no code, so the run halts there, and the low bit of pc is masked off before the comparison.
TEST_F(Match, SlotEnteredAloneAddsToSpAndMisses) {
  harness::Setup s = setup({});
  s.init = from_marked(kSp, kGp, [](EeContext& c) { world(c); });
  const auto o = harness::run(kSlot, harness::Mode::plain, s);
  EXPECT_TRUE(o.halted);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x10);
  EXPECT_EQ(o.ctx.pc & ~1u, 0x3F0004u);
}

TEST_F(Match, StateAboveTenRunsOnlyPrologueAndTail) {
  // The value 11 is the first one past the last state, and the other two are negative as signed
  // halfwords. All three must skip the cases, so a signed comparison with ten alone would not do.
  for (u16 st : {11, 0xFFFF, 0x8000}) {
    SCOPED_TRACE(st);
    const auto more = [st](EeContext&) { wr16(kState, st), wr16(kSide, 1); };
    const auto split = harness::own_cycles(kStep, kStep, kReset, setup(more));
    const auto o = harness::checked_run(kStep, setup(more));
    // 51 is the prologue with the range test that fails, 25 the tail. A valid state costs 5 more
    // for the dispatch, which gives the 56 used in the table of charges.
    EXPECT_EQ(split.own, 51u + 25) << kLayout;
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(direct_targets(o), kHead + kTail);
    EXPECT_EQ(rd32(kFive), 5u);
    EXPECT_EQ(rd16(kState), st);
    // Both lookups for the side and its block's +0 (s16).
    const auto d = direct(o);
    for (u32 i = 0; i < 2; ++i) {
      EXPECT_EQ(d[i].a[0], 1u);
      EXPECT_EQ(d[i].a[1], 2u);
    }
    // With no case run, index 4 is the last call of the tail, after two lookups, kSound and
    // kFading.
    EXPECT_EQ(d[4].a[0], kMode);
    // The frame: every saved register.
    const u32 f = kSp - 0xA0;
    // Ten registers in slots of 0x10 bytes make up the 0xA0-byte frame. The last slot, at +0x90,
    // holds the return address 0x1000 instead of a register mark.
    const u32 saved[10] = {s0, s1, s2, s3, s4, s5, s6, s7, fp, ra};
    for (u32 k = 0; k < 10; ++k) EXPECT_EQ(rd64(f + 0x10 * k), k == 9 ? 0x1000u : harness::register_mark(saved[k]));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, at, sp, gp, ra}));
  }
}

TEST_F(Match, DemoWordForcesTheWaitCase) {
  const auto more = [](EeContext&) {
    // Only the top bit is set, so the test is for any non-zero word and not for a positive one or
    // for bit 0. State 3 must be replaced by 9 before the dispatch, and the busy answer then ends
    // the wait case after a single call.
    wr16(kState, 3), wr32(kDemoFlag, 0x80000000);
    answers_in_turn::answers[kBusy] = {{1, 0}};
  };
  const auto split = harness::own_cycles(kStep, kStep, kReset, setup(more));
  const auto o = harness::checked_run(kStep, setup(more));
  EXPECT_EQ(rd16(kState), 9u);
  // If the forced state were stored after the dispatch, the calls of the second play would appear
  // here instead.
  EXPECT_EQ(direct_targets(o), kHead + std::vector<u32>{kBusy} + kTail);
  // 53 for the prologue with its store, 5 for the dispatch, 4 for the busy wait's two blocks, 25 the tail.
  EXPECT_EQ(split.own, 53u + 5 + 2 + 2 + 25) << kLayout;
}

TEST_F(Match, DisabledSideFlipsBeforeTheBlocksAreChosen) {
  for (u32 side : {0u, 1u}) {
    SCOPED_TRACE(side);
    const auto o = harness::checked_run(kStep, setup([side](EeContext&) {
      // Clearing the enable halfword of the chosen side makes the step move to the other one.
      // State 0 is used because it runs on into the play case, so both kSetUp and kThrow show
      // which block was taken.
      wr16(kState, 0), wr16(kSide, static_cast<u16>(side)), wr16(kEnable + 2 * side, 0);
      // The held and pressed words of pad 3.
      answers_in_turn::answers[kPad] = {{3, 0}};
      // The two words are unlike in shape: the held one is cut to its low half, so 0xABCD9876
      // arrives as 0x9876 sign-extended, while 0x800 arrives unchanged.
      wr32(kHeld + 12, 0xABCD9876), wr32(kPressed + 12, 0x00000800);
    }));
    const u32 now = side ^ 1;
    EXPECT_EQ(rd16(kSide), now);
    const auto d = direct(o);
    // The lookup already gets the new side and that side's block, which shows that the flip comes
    // before the first call.
    EXPECT_EQ(d[0].a[0], now);
    EXPECT_EQ(d[0].a[1], now == 0 ? sx(0xFFFF8001) : 2u);
    EXPECT_EQ(first_of(d, kSetUp)->a[0], block(now));
    EXPECT_EQ(first_of(d, kSetUp)->a[1], kMode);
    // The held bits, sign-extended, go to the throw.
    EXPECT_EQ(first_of(d, kThrow)->a[2], sx(0xFFFF9876));
    EXPECT_EQ(first_of(d, kThrow)->a[3], 0x800u);
    // The other block: +8, +4 cleared, +0xC = -15000.
    EXPECT_EQ(rd32(block(side) + 8), 0u);
    EXPECT_EQ(rd32(block(side) + 4), 0u);
    EXPECT_EQ(rd32(block(side) + 0xC), 0xFFFFC568u);
  }
}

// One row of the step table: the state to start in, changes to the world, and what must hold
// afterwards. The fields are filled by position, so a new field has to be added to every row.
struct StepCase {
  const char* what;
  u16 state;
  std::function<void()> more;
  u16 state_after;
  // The step returns 0 in all rows here. The result state is the one that returns 5, and it has
  // its own test.
  u64 v0;
  std::vector<u32> calls;  // the step's own calls after the two pad lookups
  std::function<void(const harness::Outcome&)> check;
};

// Covers states 0 to 9. Three of the set-up states fall through: 0 runs on into the play case, 2
// into the second play and 5 into the two-side sequence, all within one step. Their expected lists
// are therefore the set-up calls followed by those of the next case.
TEST_F(Match, EachCaseMovesTheSequence) {
  const auto none = [] {};
  const auto nocheck = [](const harness::Outcome&) {};
  const std::vector<u32> setup_calls = {kSetUp, kSides, kView0, kAim, kFrame0};
  // The second play with the side acting. When gp-0x6030 is 0, kThrow and kAction drop out, and
  // when gp-0x602C has been turned off kRoll goes as well.
  const std::vector<u32> play2 = {kPlay, kThrow, kAction, kCamera, kView, kPins, kDraw, kRoll, kBall, kScore,
                                  kFrame, kDone};
  // The variant with gp-0x6030 set. Without it kWalk is not called, as the closed case below
  // shows.
  const std::vector<u32> closing = {kPlay, kWalk, kCamera, kView, kPins, kDraw, kBall, kLane, kFrame, kClosed};
  const std::vector<u32> two_setup = {kPair, kKind, kModel, kKind, kModel, kCamMode, kPose, kPose, kFadeTo};
  const std::vector<u32> two_seq = {kPlay, kBoth, kActStep, kActStep, kCamera, kPins, kDraw, kLane, kSheet};
  // The wait with the demo on, which adds kDemo before the walk. Cases without the demo write out
  // their shorter list.
  const std::vector<u32> wait = {kBusy, kPlay, kDemo, kWalk, kCamera, kPins, kDraw, kBall, kLane};
  const StepCase cases[] = {
      {"first set-up, even count: on into the play case", 0, none, 1, 0,
       setup_calls + kPlayCounting + kTail1,
       [](const harness::Outcome&) {
         // An even count skips the search: gp-0x602A stays 0 and gp-0x603A becomes 3. Where a 6 is
         // found at an odd count the pair is 1 and 0.
         EXPECT_EQ(rd16(kGp - 0x602A), 0u);
         EXPECT_EQ(rd16(kGp - 0x603A), 3u);
         EXPECT_EQ(rd16(kGp - 0x6024), 0x17Fu);  // 0x180, counted once in the same frame
         EXPECT_EQ(rd16(kGp - 0x6046), 0u);
         // Mode 1 activates the current side alone, and the word at 0x1FC5254 follows the same
         // flag.
         EXPECT_EQ(*ram(block(0) + 0x127), 1u);
         EXPECT_EQ(*ram(block(1) + 0x127), 0u);
         EXPECT_EQ(rd32(0x1FC5254), 1u);
       }},
      {"first set-up, odd count with a 6", 0,
       [] { *ram(info(0)) = 3, *ram(info(0) + 0x26 + 3) = 6, wr16(kMode, 2); }, 1, 0,
       setup_calls + kPlayCounting + kTail1,
       [](const harness::Outcome&) {
         // The byte looked at is +0x26 plus the count, so a count of 3 reads +0x29, where this
         // case has put the 6.
         EXPECT_EQ(rd16(kGp - 0x602A), 1u);
         EXPECT_EQ(rd16(kGp - 0x603A), 0u);
         EXPECT_EQ(*ram(block(0) + 0x127), 0u);  // mode 2: inactive
         EXPECT_EQ(rd32(0x1FC5254), 0u);
       }},
      // The count is a signed byte: 0x83 looks 0x7D bytes below the list.
      {"first set-up, odd count 0x83 with a 6 below", 0,
       [] { *ram(info(0)) = 0x83, *ram(info(0) + 0x26 - 0x7D) = 6, *ram(info(0) + 0x26 + 0x83) = 7; }, 1, 0,
       setup_calls + kPlayCounting + kTail1,
       [](const harness::Outcome&) {
         // The 7 at +0x26 + 0x83 is a decoy: a count read as unsigned would find it, and gp-0x602A
         // would then be 0. Read as signed, 0x83 is -125 and leads to the 6, still inside the
         // match span.
         EXPECT_EQ(rd16(kGp - 0x602A), 1u);
         EXPECT_EQ(rd16(kGp - 0x603A), 0u);
       }},
      {"first set-up, odd count without a 6", 0, [] { *ram(info(0)) = 1, *ram(info(0) + 0x27) = 7; }, 1, 0,
       setup_calls + kPlayCounting + kTail1,
       [](const harness::Outcome&) { EXPECT_EQ(rd16(kGp - 0x602A), 0u); }},
      {"play: the throw finished", 1, [] { answers_in_turn::answers[kDone] = {{1, 0}}; }, 4, 0,
       kPlayCase + std::vector<u32>{kEnd} + kTail, nocheck},
      // Done is any non-zero word, a negative one too.
      {"play: the throw finished with a negative word", 1,
       [] { answers_in_turn::answers[kDone] = {{sx(0x80000000), 0}}; }, 4, 0,
       kPlayCase + std::vector<u32>{kEnd} + kTail, nocheck},
      {"play: the ball beyond 4000.0", 1, [] { wr32(0x1FC51E8, 0x457A0001); }, 3, 0,
       kPlayCase + std::vector<u32>{kEnd, kOut} + kTail,
       [](const harness::Outcome& o) {
         // One float step above 4000.0 ends the play with state 3. The registers are checked too:
         // the limit remains in fpr 1 and at, and bit 23 of fcr31 is the condition flag set by the
         // float comparison.
         EXPECT_EQ(rd16(0x1FC62A2), 5u);
         EXPECT_EQ(o.ctx.fpr[1], 0x457A0000u);
         EXPECT_EQ(o.ctx.gpr[at].lo, 0x457A0000u);
         EXPECT_NE(o.ctx.fcr31 & (1u << 23), 0u);
       }},
      {"play: a negative z stays", 1, [] { wr32(0x1FC51E8, 0xC6000000); }, 1, 0, kPlayCase + kTail1, nocheck},
      {"play: the physics hold the countdown", 1,
       [] { wr32(0x1FC5250, 0x80), wr16(kGp - 0x6024, 5); }, 1, 0,
       std::vector<u32>{kPlay, kThrow, kCamera, kPins, kDraw, kPhysics, kBall, kLane, kPanel, kDone} + kTail1,
       [](const harness::Outcome& o) {
         // With the word at 0x1FC5250 non-zero, kPhysics takes the place of the readiness calls
         // and the countdown keeps its 5, with no call to kCount.
         EXPECT_EQ(rd16(kGp - 0x6024), 5u);
         EXPECT_EQ(first_of(direct(o), kPhysics)->a[0], 0x1FC51E0u);
       }},
      {"play: ready side aims", 1, [] { answers_in_turn::answers[kReady] = {{1, 0}}; wr16(kGp - 0x6024, 0); }, 1, 0,
       std::vector<u32>{kPlay, kThrow, kCamera, kPins, kDraw, kReady, kAim, kBall, kLane, kPanel, kDone} + kTail1,
       nocheck},
      {"play: the band and marker of mode 4, k = 2", 1,
       [] { wr16(0x46BE6E, 1), wr16(kMode, 4), *ram(info(0) + 0x58) = 0, *ram(info(0) + 0x59) = 0; }, 1, 0,
       std::vector<u32>{kPlay, kThrow, kCamera, kPins, kDraw, kReady, kIdle, kBall, kLane, kPanel,
                        kBoxBegin, kBand, kMessage, kDone} + kTail1,
       [](const harness::Outcome& o) {
         // The message number is 4 * k + 0x5C + mode. Here neither +0x58 nor +0x59 is negative, so
         // k is 2 and the number is 8 + 0x5C + 4 = 0x68. A negative +0x58 makes k bit 0 of the
         // count; otherwise a negative +0x59 makes it 1.
         const auto d = direct(o);
         EXPECT_EQ(first_of(d, kMessage)->a[2], 4u * 2 + 0x5C + 4);
         EXPECT_EQ(first_of(d, kBand)->t[1], 0x18181860u);
         EXPECT_EQ(first_of(d, kPanel)->t[0], 0u);  // an even count
       }},
      {"play: marker k = bit 0 when +0x58 is negative", 1,
       [] { wr16(0x46BE6E, 1), wr16(kMode, 1), *ram(info(0)) = 3, *ram(info(0) + 0x58) = 0x80; }, 1, 0,
       std::vector<u32>{kPlay, kThrow, kCamera, kPins, kDraw, kReady, kIdle, kBall, kLane, kPanel,
                        kBoxBegin, kBand, kMessage, kDone} + kTail1,
       [](const harness::Outcome& o) { EXPECT_EQ(first_of(direct(o), kMessage)->a[2], 4u * 1 + 0x5C + 1); }},
      {"play: mode 5 draws neither", 1, [] { wr16(0x46BE6E, 1), wr16(kMode, 5); }, 1, 0,
       std::vector<u32>{kPlay, kThrow, kCamera, kPins, kDraw, kReady, kIdle, kBall, kLane, kPanel,
                        kBoxBegin, kDone} + kTail1,
       nocheck},
      // The band's test is unsigned: mode 0 is no mode 1 ... 4.
      {"play: mode 0 draws neither", 1, [] { wr16(0x46BE6E, 1), wr16(kMode, 0); }, 1, 0,
       std::vector<u32>{kPlay, kThrow, kCamera, kPins, kDraw, kReady, kIdle, kBall, kLane, kPanel,
                        kBoxBegin, kDone} + kTail1,
       nocheck},
      {"play: a negative countdown is not counted", 1, [] { wr16(kGp - 0x6024, 0x8000); }, 1, 0,
       kPlayCase + kTail1,
       [](const harness::Outcome&) { EXPECT_EQ(rd16(kGp - 0x6024), 0x8000u); }},
      {"play: mode 3 leaves the side inactive but has its band, k = 1", 1,
       [] { wr16(0x46BE6E, 1), wr16(kMode, 3), *ram(info(0) + 0x58) = 0x7F, *ram(info(0) + 0x59) = 0x80; }, 1, 0,
       std::vector<u32>{kPlay, kThrow, kCamera, kPins, kDraw, kReady, kIdle, kBall, kLane, kPanel,
                        kBoxBegin, kBand, kMessage, kDone} + kTail1,
       [](const harness::Outcome& o) {
         // Mode 3 separates two conditions that mode 1 meets together: the band is drawn for modes
         // 1 to 4, yet the side is not made active.
         EXPECT_EQ(*ram(block(0) + 0x127), 0u);
         EXPECT_EQ(*ram(block(1) + 0x127), 0u);
         EXPECT_EQ(rd32(0x1FC5254), 0u);
         const auto d = direct(o);
         // +0x58 is 0x7F, the largest non-negative byte, and +0x59 is 0x80, so the second byte
         // decides and k is 1. The number is 4 + 0x5C + 3 = 0x63.
         EXPECT_EQ(first_of(d, kMessage)->a[2], 4u * 1 + 0x5C + 3);
         EXPECT_EQ(first_of(d, kMessage)->a[3], 0x60606080u);
         const StubCall* b = first_of(d, kBand);
         EXPECT_EQ(b->a[0], 0u);
         EXPECT_EQ(b->a[1], 0x185u);
         EXPECT_EQ(b->a[2], 0x280u);
         EXPECT_EQ(b->a[3], 0x30u);
         EXPECT_EQ(b->t[0], 0xFFFEu);
         EXPECT_EQ(first_of(d, kBoxBegin)->a[0], 0u);
       }},
      {"play: mode 0 leaves the side inactive", 1, [] { wr16(kMode, 0), *ram(block(0) + 0x127) = 1; }, 1, 0,
       kPlayCase + kTail1,
       [](const harness::Outcome&) {
         // The flag was set to 1 beforehand, so the 0 proves that the step writes it and does not
         // merely leave it alone.
         EXPECT_EQ(*ram(block(0) + 0x127), 0u);
         EXPECT_EQ(rd32(0x1FC5254), 0u);
       }},
      {"second set-up: on into the second play, its next state", 2,
       [] { answers_in_turn::answers[kNext] = {{0x10006, 0}}; wr16(kGp - 0x6030, 1); }, 6, 0,
       std::vector<u32>{kSetUp2, kPins2} + play2 + std::vector<u32>{kNext} + kTail,
       [](const harness::Outcome& o) { EXPECT_EQ(first_of(direct(o), kNext)->a[0], 0u); }},
      {"second play, toggled off, inactive", 3,
       [] { wr16(kGp - 0x602E, 1), wr16(kGp - 0x602C, 1), wr16(kGp - 0x6034, 1), wr32(kPressed + 4, 0x0000F800);
            // A finished throw leads straight to state 4, and kNext is not asked.
            answers_in_turn::answers[kDone] = {{1, 0}}; }, 4, 0,
       std::vector<u32>{kPlay, kCamera, kView, kPins, kDraw, kBall, kScore, kFrame, kDone} + kTail,
       [](const harness::Outcome&) {
         // With gp-0x602E set, the halfword at gp-0x602C flips in this step, here from 1 to 0, and
         // the calls to kThrow, kAction and kRoll disappear.
         EXPECT_EQ(rd16(kGp - 0x602C), 0u);
         EXPECT_EQ(*ram(block(0) + 0x127), 0u);
       }},
      {"second play, toggled on while inactive", 3,
       [] { wr16(kGp - 0x602E, 1), wr16(kGp - 0x602C, 0), wr16(kGp - 0x6034, 1), wr16(kGp - 0x6030, 0);
            *ram(block(0) + 0x127) = 1; answers_in_turn::answers[kNext] = {{0xFFFF0003, 0}}; }, 3, 0,
       std::vector<u32>{kPlay, kCamera, kView, kPins, kDraw, kRoll, kBall, kScore, kFrame, kDone, kNext} + kTail,
       [](const harness::Outcome& o) {
         // The flip happens with no button pressed, since the pressed words are still 0. It brings
         // kRoll back, but gp-0x6030 is 0, so kThrow and kAction stay out. The answer 0xFFFF0003
         // also shows that just the low halfword of kNext's result becomes the state.
         EXPECT_EQ(rd16(kGp - 0x602C), 1u);
         EXPECT_EQ(*ram(block(0) + 0x127), 0u);
         EXPECT_EQ(*ram(block(1) + 0x127), 0u);
         EXPECT_EQ(first_of(direct(o), kRoll)->a[0], block(0));
       }},
      {"second play, gp-0x603A set: acts without the toggle", 3,
       [] { wr16(kGp - 0x602E, 1), wr16(kGp - 0x603A, 1), wr16(kGp - 0x602C, 0), wr16(kGp - 0x6030, 1),
            wr16(kGp - 0x6034, 1); answers_in_turn::answers[kNext] = {{3, 0}}; }, 3, 0,
       std::vector<u32>{kPlay, kThrow, kAction, kCamera, kView, kPins, kDraw, kRoll, kBall, kScore, kFrame, kDone,
                        kNext} + kTail,
       [](const harness::Outcome& o) {
         // A non-zero gp-0x603A leaves the toggle at 0 although gp-0x602E is set, and the side
         // still throws, acts and becomes active.
         EXPECT_EQ(rd16(kGp - 0x602C), 0u);
         EXPECT_EQ(*ram(block(0) + 0x127), 1u);
         const auto d = direct(o);
         EXPECT_EQ(first_of(d, kThrow)->a[0], block(0));
         EXPECT_EQ(first_of(d, kThrow)->a[1], kMode);
         EXPECT_EQ(first_of(d, kAction)->a[0], block(0));
       }},
      {"second play, toggled on with the guide", 3,
       [] { wr16(kGp - 0x602E, 0), wr16(kGp - 0x6034, 1), wr16(kGp - 0x6030, 1), wr32(kPressed + 4, 0xF800);
            // Of the pressed bits 0xF800 only 0x800 is handed to kNext, as the check below shows.
            // In cases without that button the argument is 0.
            answers_in_turn::answers[kNext] = {{1, 0}}; }, 1, 0,
       play2.size() ? std::vector<u32>{kPlay, kThrow, kAction, kCamera, kView, kPins, kDraw, kRoll, kBall, kGuide,
                                       kScore, kFrame, kDone, kNext} + kTail1
                    : std::vector<u32>{},
       [](const harness::Outcome& o) { EXPECT_EQ(first_of(direct(o), kNext)->a[0], 0x800u); }},
      {"closing play: not yet", 4, [] { wr16(kGp - 0x6030, 1); }, 4, 0, closing + kTail,
       [](const harness::Outcome&) { EXPECT_EQ(rd32(0x1FC51D4), 7u); }},
      {"closing play: closed", 4, [] { answers_in_turn::answers[kClosed] = {{1, 0}}; }, 8, 0,
       std::vector<u32>{kPlay, kCamera, kView, kPins, kDraw, kBall, kLane, kFrame, kClosed} + kTail, nocheck},
      {"two-side set-up, side 0: on into the sequence, one step", 5,
       [] { answers_in_turn::answers[kModel] = {{0xDEAD0001, 0}, {0xBEEF0002, 0}}; }, 6, 0,
       two_setup + two_seq + std::vector<u32>{kPad} + kTail,
       [](const harness::Outcome&) {
         // The whole word returned by kModel is stored, high half included. The first answer
         // belongs to the current side and goes to two of its fields; the second belongs to the
         // other side and goes to +0xB8.
         EXPECT_EQ(rd32(block(0) + 0x188), 0xDEAD0001u);
         EXPECT_EQ(rd32(block(0) + 0xC0), 0xDEAD0001u);
         EXPECT_EQ(rd32(block(1) + 0xB8), 0xBEEF0002u);
         // As signed words these are -6500 for the current side and -9500 for the other.
         EXPECT_EQ(rd32(block(0) + 0xC), 0xFFFFE69Cu);
         EXPECT_EQ(rd32(block(1) + 0xC), 0xFFFFDAE4u);
         EXPECT_EQ(rd32(0x1FC51D4), 4u);
         // The other side is placed 1000 from the current one at +4. The sign depends on the side:
         // side 0 gives minus 1000 here, and side 1 gives plus 1000 in the next case.
         EXPECT_EQ(rd32(block(1) + 4), rd32(block(0) + 4) - 1000);
         EXPECT_EQ(rd16(block(1) + 0x3C), 0u);
         EXPECT_EQ(rd16(block(1) + 0x1A), 0u);
       }},
      {"two-side set-up, side 1 with the 0xF copy", 5,
       [] { wr16(kSide, 1), wr16(block(0) + 0x2A, 0xF), wr16(block(1) + 0x28, 0x1234); }, 6, 0,
       std::vector<u32>{kPair, kMirror} + std::vector<u32>(two_setup.begin() + 1, two_setup.end()) + two_seq +
           std::vector<u32>{kPad} + kTail,
       [](const harness::Outcome&) {
         // When the other block's +0x2A is 0xF, its +0x28 is overwritten with the current side's,
         // and kMirror is called between kPair and the first kKind. That is why the expected list
         // splits two_setup after its first entry.
         EXPECT_EQ(rd16(block(0) + 0x28), 0x1234u);
         EXPECT_EQ(rd32(block(0) + 4), rd32(block(1) + 4) + 1000);
       }},
      {"two-side sequence: the pair ends", 6, [] { answers_in_turn::answers[kBoth] = {{1, 0}}; }, 7, 0,
       two_seq + kTail, nocheck},
      {"two-side sequence: START on the other pad", 6,
       [] { answers_in_turn::answers[kPad] = {{1, 0}, {1, 0}, {2, 0}}; wr32(kPressed + 8, 0x800); }, 7, 0,
       two_seq + std::vector<u32>{kPad} + kTail, nocheck},
      {"two-side sequence: START on the side's own pad", 6,
       [] { answers_in_turn::answers[kPad] = {{1, 0}, {1, 0}, {2, 0}}; wr32(kPressed + 4, 0x800); }, 7, 0,
       two_seq + std::vector<u32>{kPad} + kTail,
       [](const harness::Outcome& o) {
         // The other side's lookup: the side number and the other block's +0 (s16).
         const auto d = direct(o);
         // Index 2 skips the two lookups of the prologue. This third one belongs to the sequence
         // and asks for the other side, so it gets side 0 but also that side's +0 value.
         const auto* p = first_of(d, kPad, 2);
         EXPECT_EQ(p->a[0], 0u);
         EXPECT_EQ(p->a[1], 2u);
       }},
      {"two-side sequence: other bits on the other pad do not advance", 6,
       [] { answers_in_turn::answers[kPad] = {{1, 0}, {1, 0}, {2, 0}}; wr32(kPressed + 8, 0xFFFFF7FF);
            // Both words have bit 0x800 clear and other bits set, so a test for any pressed button
            // would wrongly move the state on to 7.
            wr32(kPressed + 4, 0x7FF); }, 6, 0,
       two_seq + std::vector<u32>{kPad} + kTail, nocheck},
      {"two-side sequence: a running action advances both", 6, [] { wr16(block(0) + 0xDC, 3); }, 6, 0,
       std::vector<u32>{kPlay, kBoth, kActStep, kActRun, kActStep, kActRun, kCamera, kPins, kDraw, kLane, kSheet,
                        kPad} + kTail,
       [](const harness::Outcome& o) {
         // The current side's +0xDC alone decides for both sides: a 3 there makes kActRun run for
         // each block. The case after this one sets the other side's field instead, and neither
         // runs.
         const auto d = direct(o);
         EXPECT_EQ(first_of(d, kActRun, 1)->a[0], block(1));
       }},
      {"two-side sequence: only the other side's action", 6, [] { wr16(block(1) + 0xDC, 3); }, 6, 0,
       two_seq + std::vector<u32>{kPad} + kTail, nocheck},
      {"end of the two-side sequence", 7, none, 8, 0,
       std::vector<u32>{kStop, kPair, kActEnd, kActFree, kActFree, kFadeTo} + kTail,
       [](const harness::Outcome& o) {
         // The arguments are the other side's block, the number 1, the current side and the other
         // side. For side 1 the last two swap, as the argument table shows for the set-up's call
         // of the same routine.
         const auto d = direct(o);
         const auto* p = first_of(d, kPair);
         EXPECT_EQ(p->a[0], block(1));
         EXPECT_EQ(p->a[1], 1u);
         EXPECT_EQ(p->a[2], 0u);
         EXPECT_EQ(p->a[3], 1u);
       }},
      {"evaluation: scores kept, on to the result", 8, none, 10, 0,
       std::vector<u32>{kSetUp2, kStop, kTone1, kTone2, kTone3, kSideOut, kEval} + kTail,
       [](const harness::Outcome& o) { EXPECT_EQ(first_of(direct(o), kEval)->a[0], info(0)); }},
      {"evaluation of side 1: the side number +0x1E (s16) to the tones", 8,
       [] {
         // The count is s8: -1 reads the byte at +0x26 (7: the tones run), not the one 0xFF bytes on (1).
         wr16(kSide, 1), wr16(block(1) + 0x1E, 0x8005), *ram(info(1)) = 0xFF, *ram(info(1) + 0x26) = 7;
         *ram(info(1) + 0x27 + 0xFF) = 1;
       }, 10, 0,
       std::vector<u32>{kSetUp2, kStop, kTone1, kTone2, kTone3, kSideOut, kEval} + kTail,
       [](const harness::Outcome& o) {
         const auto d = direct(o);
         // The halfword 0x8005 at +0x1E must reach all three tone calls sign-extended to the full
         // register.
         for (u32 t : {kTone1, kTone2, kTone3}) EXPECT_EQ(first_of(d, t)->a[0], sx(0xFFFF8005)) << std::hex << t;
         EXPECT_EQ(first_of(d, kSideOut)->a[0], block(1));
         EXPECT_EQ(first_of(d, kEval)->a[0], info(1));
         EXPECT_EQ(*ram(block(0) + 0x127), 0u);
         EXPECT_EQ(*ram(block(1) + 0x127), 0u);
       }},
      {"evaluation: the byte 1 skips the side's tones", 8, [] { *ram(info(0) + 0x27 + 2) = 1; }, 10, 0,
       std::vector<u32>{kSetUp2, kStop, kEval} + kTail, nocheck},
      {"evaluation: an enabled side's negative score", 8, [] { wr16(info(1) + 0x56, 0xFFFF); }, 0, 0,
       std::vector<u32>{kSetUp2, kStop, kTone1, kTone2, kTone3, kSideOut, kEval} + kTail, nocheck},
      {"evaluation: a disabled side's negative score", 8,
       [] { wr16(info(1) + 0x56, 0x8000), wr16(kEnable + 2, 0); }, 10, 0,
       std::vector<u32>{kSetUp2, kStop, kTone1, kTone2, kTone3, kSideOut, kEval} + kTail, nocheck},
      {"wait: busy", 9, [] { answers_in_turn::answers[kBusy] = {{1, 0}}; }, 9, 0,
       std::vector<u32>{kBusy} + kTail, nocheck},
      {"wait: restart without the demo", 9, none, 1, 0,
       std::vector<u32>{kBusy, kPlay, kWalk, kCamera, kPins, kDraw, kBall, kLane, kFadeTo} + kTail1,
       [](const harness::Outcome&) {
         // Restarting clears the waiting word, sets the halfword at 0x1FC62A2 to 1 and makes the
         // side active again, since the world's mode is 1.
         EXPECT_EQ(rd32(kWaiting), 0u);
         EXPECT_EQ(rd16(0x1FC62A2), 1u);
         EXPECT_EQ(*ram(block(0) + 0x127), 1u);
       }},
      {"wait: the show waits for a button", 9, [] { wr16(kShowFlag, 1); }, 9, 0,
       std::vector<u32>{kBusy, kPlay, kWalk, kCamera, kPins, kDraw, kBall, kLane, kShow} + kTail,
       [](const harness::Outcome&) {
         // While the show flag is up and no button comes, the state stays 9, the waiting word is 1
         // and the halfword is 5. A press of 0x04 in the next case clears the flag and restarts.
         EXPECT_EQ(rd32(kWaiting), 1u);
         EXPECT_EQ(rd16(0x1FC62A2), 5u);
       }},
      {"wait: the show's button restarts", 9, [] { wr16(kShowFlag, 1), wr32(kPressed + 4, 0x04); }, 1, 0,
       std::vector<u32>{kBusy, kPlay, kWalk, kCamera, kPins, kDraw, kBall, kLane, kShow, kFadeTo} + kTail1,
       [](const harness::Outcome&) { EXPECT_EQ(rd16(kShowFlag), 0u); }},
      {"wait: the demo runs on", 9,
       [] { wr32(kDemoOn, 1); answers_in_turn::answers[kDemo] = {{1, 0}}; }, 9, 0,
       wait + std::vector<u32>{kDemoWait} + kTail,
       [](const harness::Outcome&) { EXPECT_EQ(*ram(block(0) + 0x127), 0u); }},
      {"wait: the demo's START", 9, [] { wr32(kDemoOn, 1), wr32(kPressed + 4, 0x800); }, 1, 0,
       std::vector<u32>{kBusy, kPlay, kDemo, kWalk, kCamera, kPins, kDraw, kBall, kLane, kDemoWait, kDemoNext,
                        kFadeTo} + kTail1,
       nocheck},
      {"wait: both sides active", 9, [] { *ram(block(1) + 0x127) = 1; }, 1, 0,
       std::vector<u32>{kBusy, kPlay, kBoth, kCamera, kPins, kDraw, kBall, kLane, kFadeTo} + kTail1, nocheck},
      {"wait forced by the demo word: no continuation", 9,
       [] { wr32(kDemoFlag, 1); answers_in_turn::answers[kReady] = {{1, 0}}; }, 9, 0,
       std::vector<u32>{kBusy, kPlay, kReady, kWalk, kCamera, kPins, kDraw, kBall, kLane} + kTail,
       [](const harness::Outcome&) { EXPECT_EQ(*ram(block(0) + 0x127), 0u); }},
      {"wait forced by the demo word, the side not ready: its flags stay", 9,
       [] { wr32(kDemoFlag, 1), wr32(0x1FC5254, 0x33), *ram(block(0) + 0x127) = 0x5C; }, 9, 0,
       std::vector<u32>{kBusy, kPlay, kReady, kWalk, kCamera, kPins, kDraw, kBall, kLane} + kTail,
       [](const harness::Outcome& o) {
         // The preset values 0x5C and 0x33 are neither 0 nor 1, so writing either flag would show.
         // In the case before this one the side is ready, and there the flag is cleared.
         EXPECT_EQ(*ram(block(0) + 0x127), 0x5Cu);
         EXPECT_EQ(rd32(0x1FC5254), 0x33u);
         EXPECT_EQ(rd32(kWaiting), 1u);
         EXPECT_EQ(rd16(0x1FC62A2), 5u);
         const auto d = direct(o);
         const auto* r = first_of(d, kReady);
         EXPECT_EQ(r->a[0], 0u);
         EXPECT_EQ(r->a[1], 0u);
       }},
      {"wait: restart while a fade runs takes the fade's step, not the first frame's", 9,
       [] { answers_in_turn::answers[kFading] = {{1, 0}}; }, 1, 0,
       std::vector<u32>{kBusy, kPlay, kWalk, kCamera, kPins, kDraw, kBall, kLane, kFadeTo, kSound, kFading,
                        kFadeStep, kFinish},
       [](const harness::Outcome& o) {
         const auto d = direct(o);
         // A running fade replaces kFirst with kFadeStep in the tail, even though the new state is
         // 1, and the call to kFinish still follows.
         EXPECT_EQ(first_of(d, kFadeStep)->a[0], 0xB4u);
         EXPECT_EQ(first_of(d, kFinish)->a[0], kMode);
         const auto* f = first_of(d, kFadeTo);
         EXPECT_EQ(f->a[0], 0x80u);
         EXPECT_EQ(f->a[1], 0x78u);
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto more = [&k](EeContext&) {
      wr16(kState, k.state);
      // The row's changes come after the state, so a row may override it. They also run after
      // world() has cleared the answers; scripted any earlier, they would be lost.
      k.more();
    };
    const auto o = harness::checked_run(kStep, setup(more));
    EXPECT_EQ(rd16(kState), k.state_after);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(direct_targets(o), kHead + k.calls);
    k.check(o);
  }
}

// The arguments of the cases' calls, as far as the step sets them.
TEST_F(Match, CaseCallsGetTheirArguments) {
  // Looks at one call per row, so that an argument can be checked without repeating the whole call
  // list. The values are 64 bits wide and are compared with the whole register, which is why
  // negative halfwords and words are written with sx.
  const struct {
    const char* what;
    u16 state;
    std::function<void()> more;
    // nth counts from 0 among the step's own calls to this target: in the two-side rows 0 is the
    // current side's call and 1 the other side's.
    u32 target, nth;
    std::vector<u64> a;  // a0, a1, ... as far as given
    std::vector<u64> t;  // t0, ... as far as given
  } cases[] = {
      {"play: the panel", 1, [] {}, kPanel, 0, {block(0), 0x1FC5260, 0x1FC51E0, sx(0xFFFF8100)}, {0}},
      {"play: the panel on side 1, odd count", 1,
       [] { wr16(kSide, 1), *ram(info(1)) = 0x81; answers_in_turn::answers[kPad] = {{2, 0}}; },
       kPanel, 0, {block(1), 0x1FC5260, 0x1FC51E0, sx(0xFFFF8200)}, {1}},
      {"play: the throw", 1, [] { wr32(kPressed + 4, 0xFFFF8123); }, kThrow, 0,
       {block(0), kMode, sx(0xFFFF8100), sx(0xFFFF8123)}, {}},
      {"play: the readiness of the side", 1, [] { wr16(kSide, 1); }, kReady, 0, {1, 0}, {}},
      {"play: the camera", 1, [] {}, kCamera, 0, {block(0)}, {}},
      {"two-side set-up: the pair", 5, [] { wr16(kSide, 1); }, kPair, 0, {block(0), 1, 1, 0}, {}},
      {"two-side set-up: the kind of cur (s16 +0x28)", 5, [] { wr16(block(0) + 0x28, 0x9001); }, kKind, 0,
       {sx(0xFFFF9001)}, {}},
      {"two-side set-up: the kind of oth (s16 +0x28)", 5, [] { wr16(block(1) + 0x28, 0x0102); }, kKind, 1,
       {0x102}, {}},
      {"two-side set-up: the model of cur from the kind's halfword", 5,
       [] { answers_in_turn::answers[kKind] = {{0x12348001, 0}, {0x7FFF0005, 0}}; }, kModel, 0,
       {block(0), sx(0xFFFF8001)}, {}},
      {"two-side set-up: the model of oth", 5,
       [] { answers_in_turn::answers[kKind] = {{0x12348001, 0}, {0x7FFF0005, 0}}; }, kModel, 1, {block(1), 5}, {}},
      {"two-side set-up: the model of oth from a negative halfword", 5,
       [] { answers_in_turn::answers[kKind] = {{0x12340005, 0}, {0x7FFFC003, 0}}; }, kModel, 1,
       {block(1), sx(0xFFFFC003)}, {}},
      {"two-side set-up: the mirror of oth", 5, [] { wr16(block(1) + 0x2A, 0xF); }, kMirror, 0, {block(1)}, {}},
      {"two-side set-up: the camera mode", 5, [] {}, kCamMode, 0, {1}, {}},
      {"two-side set-up: cur posed", 5, [] {}, kPose, 0, {block(0)}, {}},
      {"two-side set-up: oth posed", 5, [] {}, kPose, 1, {block(1)}, {}},
      {"two-side set-up: the fade", 5, [] {}, kFadeTo, 0, {0x20, 0x14}, {}},
      {"two-side sequence: both sides", 6, [] {}, kBoth, 0, {block(0), block(1), 1}, {}},
      {"two-side sequence: cur's action step", 6, [] {}, kActStep, 0, {block(0)}, {}},
      {"two-side sequence: oth's action step", 6, [] {}, kActStep, 1, {block(1)}, {}},
      {"two-side sequence: cur's action", 6, [] { wr16(block(0) + 0xDC, 0); }, kActRun, 0, {block(0), block(0)}, {}},
      {"two-side sequence: oth's action", 6, [] { wr16(block(0) + 0xDC, 0); }, kActRun, 1, {block(1), block(1)}, {}},
      {"two-side sequence: the sheet of side 1", 6, [] { wr16(kSide, 1); }, kSheet, 0, {info(1)}, {}},
      {"end of the sequence: cur's action freed", 7, [] {}, kActFree, 0, {block(0)}, {}},
      {"end of the sequence: oth's action freed", 7, [] {}, kActFree, 1, {block(1)}, {}},
      {"end of the sequence: the fade", 7, [] {}, kFadeTo, 0, {0x80, 0x14}, {}},
      {"evaluation: the side's removal", 8, [] {}, kSideOut, 0, {block(0)}, {}},
      {"wait: the other side active", 9, [] { *ram(block(1) + 0x127) = 1; }, kBoth, 0, {block(0), block(1), 1}, {}},
      {"wait: the walk", 9, [] {}, kWalk, 0, {block(0)}, {}},
      {"wait: the show", 9, [] { wr16(kShowFlag, 1); }, kShow, 0, {0x3F, 0x80, 1}, {}},
      {"result: the camera", 10, [] { *ram(kResult + 0x1A) = 1; }, kCamera, 0, {block(0)}, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto o = harness::checked_run(kStep, setup([&k](EeContext&) {
      wr16(kState, k.state);
      k.more();
    }));
    const std::vector<StubCall> d = direct(o);
    const StubCall* c = first_of(d, k.target, k.nth);
    // A missing call stops the whole test here, since the lines below dereference the pointer.
    ASSERT_NE(c, nullptr);
    for (std::size_t i = 0; i < k.a.size(); ++i) EXPECT_EQ(c->a[i], k.a[i]) << "a" << i;
    for (std::size_t i = 0; i < k.t.size(); ++i) EXPECT_EQ(c->t[i], k.t[i]) << "t" << i;
  }
}

// The step's own charges on paths whose blocks differ: 56 for the prologue
// and the dispatch, 25 for the tail (state not 1, no fade).
TEST_F(Match, ChargesOfCasePaths) {
  // The three closing rows cost 28, 32 and 30 because gp-0x6030 adds 4 and the closed answer adds
  // 2. The side's tones add 11 to the evaluation, 45 against 34.
  const struct {
    const char* what;
    u16 state;
    std::function<void()> more;
    u64 own;
  } cases[] = {
      {"end of the two-side sequence", 7, [] {}, 56 + 23 + 25},
      {"evaluation with the side's tones", 8, [] {}, 56 + 45 + 25},
      {"evaluation without them", 8, [] { *ram(info(0) + 0x27 + 2) = 1; }, 56 + 34 + 25},
      {"closing play, inactive", 4, [] {}, 56 + 28 + 25},
      {"closing play, active", 4, [] { wr16(kGp - 0x6030, 1); }, 56 + 32 + 25},
      {"closing play, closed", 4, [] { answers_in_turn::answers[kClosed] = {{1, 0}}; }, 56 + 30 + 25},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto more = [&k](EeContext&) {
      wr16(kState, k.state);
      k.more();
    };
    const auto split = harness::own_cycles(kStep, kStep, kReset, setup(more));
    EXPECT_EQ(split.own, k.own) << kLayout;
  }
}

// The case a state runs is the table's word in guest memory: a table that
// sends state 2 to the end of the two-side sequence runs that case.
TEST_F(Match, DispatchGoesThroughTheGameTable) {
  const auto o = harness::checked_run(kStep, setup([](EeContext&) {
    wr16(kState, 2);
    // The table has one 4-byte word per state, so offset 8 belongs to state 2. The address written
    // is that of the case which normally serves state 7.
    wr32(kJumpTable + 8, 0x3F083C);
  }));
  // The case adds one to the state instead of storing 8: it takes 7 to 8 in the step table and 2
  // to 3 here.
  EXPECT_EQ(rd16(kState), 3u);
  const std::vector<u32> want = kHead + std::vector<u32>{kStop, kPair, kActEnd, kActFree, kActFree, kFadeTo} + kTail;
  EXPECT_EQ(direct_targets(o), want);
}

// Entered inside their routine, the further entries go on from there with
// the registers as they are: 0x3F0400 with the end test's value in s0, and
// 0x3F000C with the frame already made.
TEST_F(Match, InnerEntriesContinueTheRoutine) {
  // Builds the situation that a jump into the middle of the step expects: an existing frame at sp
  // and the base addresses in s1 to s3. The value for the end test arrives in s0.
  const auto inner = [](u32 end) {
    return [end](EeContext& c) {
      wr16(kState, 1);
      for (u32 o = 0; o < 0xA0; o += 8) wr64(kSp + o, 0x0BADBAD0 + o);
      // The slot for the return address must hold 0x1000, or the epilogue would jump to the
      // filler.
      wr64(kSp + 0x90, 0x1000);
      c.gpr[s0].lo = end, c.gpr[s1].lo = 0x1FC0000, c.gpr[s2].lo = block(0), c.gpr[s3].lo = block(1);
      wr32(0x1FC51E8, 0x45800000);  // 4096.0
    };
  };
  harness::Setup s = setup(inner(1));
  s.frame = 0xA0;
  auto o = harness::checked_run(0x3F0400, s);
  // The ball is beyond the limit here as well, yet the state is 4. The end test is decided before
  // the distance test, so kOut is not called.
  EXPECT_EQ(rd16(kState), 4u);
  EXPECT_EQ(direct_targets(o), (std::vector<u32>{kEnd} + kTail));
  // The epilogue releases a frame that this entry never made, so sp ends 0xA0 above its starting
  // value.
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0xA0);
  s = setup(inner(0));
  s.frame = 0xA0;
  o = harness::checked_run(0x3F0400, s);
  EXPECT_EQ(rd16(kState), 3u);  // 4096.0 is beyond the far end
  EXPECT_EQ(direct_targets(o), (std::vector<u32>{kEnd, kOut}) + kTail);
  // 0x3F000C: the saves and the rest of the prologue, on the frame sp points at.
  s = setup([](EeContext& c) {
    wr16(kState, 11);
    // sp is lowered by hand because this entry skips the instruction that makes the frame. The
    // saves then land where a normal entry puts them, and sp comes back to kSp.
    c.gpr[sp].lo = kSp - 0xA0;
  });
  s.frame = 0xA0;
  o = harness::checked_run(0x3F000C, s);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(rd64(kSp - 0xA0), harness::register_mark(s0));
  EXPECT_EQ(direct_targets(o), kHead + kTail);
}

// Covers state 10, which compares the two scores as signed halfwords. With 120 against -5 side 0
// leads; an unsigned comparison would see 0xFFFB and choose side 1. The record gets 1, 2 or 3 at
// +0x1F for side 0, side 1 or equal, then the leading side at +0x20 and the other at +0x21.
TEST_F(Match, ResultFillsTheRecordAndPlacesTheSides) {
  const struct {
    const char* what;
    i16 w0, w1;
    u8 winner;
    u8 r1f, r20, r21;
  } cases[] = {
      {"side 0 ahead", 120, -5, 0, 1, 0, 1},
      {"side 1 ahead", -7, 0, 0, 2, 1, 0},
      {"equal: the byte gp-0x7432", 90, 90, 1, 3, 1, 0},
      {"equal, the byte 0", 90, 90, 0, 3, 0, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto more = [&k](EeContext&) {
      wr16(kState, 10);
      wr16(info(0) + 0x56, static_cast<u16>(k.w0)), wr16(info(1) + 0x56, static_cast<u16>(k.w1));
      *ram(kGp - 0x7432) = k.winner;
      *ram(kResult + 0x1A) = 2;
      // The answers must come in the order in which the placing asks, leading side first, or the
      // records would be swapped.
      answers_in_turn::answers[kInfoOf] = {{info(k.r20), 0}, {info(k.r20 ^ 1), 0}};
      // The slot records' lookups: four records with their bytes +4.
      for (u32 n = 0; n < 4; ++n) *ram(0x101000 + 0x10 * n + 4) = static_cast<u8>(0x90 + n);
      answers_in_turn::answers[kHandle] = {{0x101000, 0}, {0x101010, 0}, {0x101020, 0}, {0x101030, 0}};
    };
    const auto o = harness::checked_run(kStep, setup(more));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 5u);
    // The result state does not move on: the value 5 returned to the caller marks this step, while
    // the state remains 10.
    EXPECT_EQ(rd16(kState), 10u);
    EXPECT_EQ(*ram(kResult + 0x1F), k.r1f);
    EXPECT_EQ(*ram(kResult + 0x20), k.r20);
    EXPECT_EQ(*ram(kResult + 0x21), k.r21);
    // These two bytes keep the 0x77 of the fill, which shows that the step leaves the neighbours
    // of its fields alone.
    EXPECT_EQ(*ram(kResult + 0x1E), 0x77u);
    EXPECT_EQ(*ram(kResult + 0x1B), 0x77u);
    const std::vector<u32> want_calls = kHead + std::vector<u32>{kStop, kSides, kCamera} + kTail;
    EXPECT_EQ(direct_targets(o), want_calls);
    // The placing ran for both sides, the first the record's +0x20.
    const auto info_calls = [&o] {
      std::vector<u64> a;
      // This goes through all recorded calls and not direct(o), because kInfoOf is called by a
      // nested routine and would be filtered out.
      for (const StubCall& c : o.calls)
        if (c.target == kInfoOf) a.push_back(c.a[0]);
      return a;
    }();
    const std::vector<u64> want_info = {k.r20, k.r20 ^ 1u};
    EXPECT_EQ(info_calls, want_info);
    EXPECT_EQ(rd16(kGp - 0x6004), 0u);  // the result sequence starts over
  }
}

TEST_F(Match, ResetPreparesAndTailJumps) {
  const auto o = harness::checked_run(kReset, setup([](EeContext&) {
    // world() has zeroed these variables, so they are set to non-zero values first; otherwise the
    // checks that the reset clears them would prove nothing.
    wr32(kDemoFlag, 1), wr32(kWaiting, 1), wr32(kDemoOn, 1), wr16(kState, 7), wr16(kSide, 1), wr16(kShowFlag, 1);
    wr16(kGp - 0x601A, 9);
    // Three recognisable words that the reset passes on: the first is copied to 0x1FC6194, the
    // second becomes a sign-extended argument, and the third reaches a callee as raw float bits in
    // f12.
    wr32(kGp - 0x7540, 0x3F123456), wr32(kGp - 0x7420, 0x8000ABCD), wr32(kGp - 0x6040, 0x40490FDB);
    harness::script(0x3A9680, {0x55, 0, {}});
  }, kWrites + harness::Spans{{kGp - 0x5FF8, 10}, {kDemoOn, 4}}));
  EXPECT_EQ(call_targets(direct(o)),
            (std::vector<u32>{0x3C5790, 0x356710, 0x34AA60, 0x3B8ED8, 0x3A9688, 0x393708, 0x3A9680, 0x363FB8,
                              0x3E9530, 0x3E9A90, 0x3671D0, 0x3E9C10, 0x3EA140, 0x3E9AE8, 0x3E1BC8}));
  // The jump is recorded at another depth than the calls before it, so it is missing from the
  // direct list and is checked as the last call of all.
  EXPECT_EQ(o.calls.back().target, 0x3A7198u);  // the tail jump, last
  const auto d = direct(o);
  EXPECT_EQ(d[1].a[0], 0x1FC61A0u);
  EXPECT_EQ(d[2].a[0], 0x1FC6160u);
  EXPECT_EQ(d[2].a[1], 0x1FC61A0u);
  EXPECT_EQ(d[4].a[0], 0x2Au);
  EXPECT_EQ(d[5].a[0], sx(0x8000ABCD));
  // The 0x55 scripted as the answer of 0x3A9680 is passed to the next routine, which fixes the
  // order of these two calls.
  EXPECT_EQ(d[7].a[0], 0x55u);
  EXPECT_EQ(d[8].a[0], 1u);
  EXPECT_EQ(d[10].f12, 0x40490FDBu);
  EXPECT_EQ(rd32(0x1FC6194), 0x3F123456u);
  for (u32 a : {kDemoFlag, kWaiting, kDemoOn}) EXPECT_EQ(rd32(a), 0u);
  for (u32 a : {kState, kSide, kShowFlag, kGp - 0x601A}) EXPECT_EQ(rd16(a), 0u);
  EXPECT_EQ(rd16(kGp - 0x5FF0), 0x15u);  // the options' copies loaded
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);  // the start routine returns to the caller
  EXPECT_EQ(o.cycles, 49u + 24) << kLayout;
}

// Starts the code at each entry of the range in turn, including those in the middle of a routine.
// Such an entry takes registers and stack as it finds them, so the set-up supplies values with
// which any of them can run to its end.
TEST_F(Match, EveryEntryStartsAtItsLabel) {
  harness::Setup s = setup([](EeContext& c) {
    for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
    c.gpr[sp].lo = kSp, c.gpr[gp].lo = kGp, c.gpr[ra].lo = 0x1000;
    // The whole frame is filled with the return address, so whichever slot an entry reloads ra
    // from, the run ends at 0x1000.
    for (u32 o = 0; o < 0xA0; o += 8) wr64(kSp + o, 0x1000);
    wr16(kState, 11);
    c.gpr[s2].lo = block(0), c.gpr[s3].lo = block(1), c.gpr[s7].lo = 0x410000, c.gpr[s1].lo = 0x1FC0000;
    c.gpr[s0].lo = info(0), c.gpr[v1].lo = kResult;
    // The registers have different uses along the unit, so the address being swept selects their
    // values: s0 is a base address in the reset, and s1 changes between parts of the step. Anyone
    // moving a case boundary has to adjust these ranges.
    const u32 at = harness::sweep_address();
    if (at >= kReset) c.gpr[s0].lo = 0x1FC0000;
    if (at == 0x3F0760 || (at > 0x3F0760 && at < 0x3F083C)) c.gpr[s1].lo = sx(0xFFFFFFFF);
    if (at >= 0x3F0898 && at < 0x3F0950) c.gpr[s1].lo = 0;
    if (at >= 0x3F0950 && at < 0x3F0AE0) c.gpr[s1].lo = 0x1FC0000;
  }, kWrites + harness::Spans{{kGp - 0x5FF8, 10}, {kDemoOn, 4}});
  s.frame = 0xA0;
  s.max_dispatches = 400000;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(harness::entries_in<U>({{kSlot, kFamilyEnd}}), s)));
}

TEST_F(Match, EveryEntryOfTheUnitNowHasCode) {
  // Pins the numbers of the two main entries, so an entry added or dropped before them is noticed.
  // The addresses below must stay without code; the first is where the run from kSlot halts.
  EXPECT_EQ(kit::entry_number<0x3F0000>(kStep), 2);
  EXPECT_EQ(kit::entry_number<0x3F0000>(kReset), 137);
  EXPECT_TRUE(harness::no_code_at({0x3F0004, 0x3F00F8, 0x3F01E4, 0x3F0B18, 0x3F0CC4}));
}

}  // namespace
