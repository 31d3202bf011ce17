// The throw of the bowling match in unit 0x3E8000: the set-up of the motion
// set for a release and the eight-state machine run once per frame (the
// lock-out and the leaves of state 1, position, direction and curve, the
// power meter, the release and launch, the foul countdown, the walk forward)
// with its common tail. The motion lengths, the random words and the sine and
// cosine are the test's stand-ins; the other callees are recording stubs.
// The case table, the gp-relative factors, the word pairs and bytes of the
// local tables and the motion codes are game data: fixtures.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "generated/helpers/fpu.h"
#include "generated/units/00404000/e_00404000.h"
#include "tests/generated/003e8000/bowling_fixture.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/motion_lengths.h"
#include "tests/generated/common/random_words.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

MOTION_LENGTHS_STAND_IN()
RANDOM_WORDS_STAND_IN()
ANSWERS_IN_TURN_UNIT(00404000)

namespace {

using namespace unit_test;

// Made-up gp and sp. The gp words used here all lie below kGp, so the 0x8000 bytes under it hold
// them all. The routine's own stack frame is the 0xD0 bytes below kSp, which some tests read after
// the return.
constexpr u32 kGp = 0x300000, kSp = 0x1F0000;
// The record at kT starts with the state halfword, with a second halfword at +2, the oscillator's
// value and step at +4 and +8, the meter and its step at +0xC and +0x10, and the rating at +0x14.
// At kM the motion ids start at +0xC and the mirror byte is at +0x12.
constexpr u32 kO = 0x879640, kT = 0x1FC62A0, kM = 0x1FC6350, kBall = 0x1FC51E0, kPhase = 0x1FC51D4;
// Six different ids, stored in this order at kM + 0xC to kM + 0x11, so an expected id tells which
// slot the routine read. All are above 7, which keeps them apart from the low motions that drive
// the channel words.
constexpr u8 kC = 0x21, kD = 0x22, kE = 0x23, kF = 0x24, kG = 0x25, kH = 0x26;
constexpr u32 kCos = 0x407640, kSin = 0x407728, kRand = 0x40FBD0;

// Floats go into memory and registers as raw words, so a comparison through these is exact to the
// last bit and tells -0 from 0.
u32 bits(float f) { return std::bit_cast<u32>(f); }
float flt(u32 b) { return std::bit_cast<float>(b); }

// DIV.S by the FPU's rules.
u32 divide(u32 a, u32 b) {
  // fpu_div puts its quotient in a register of a context, here register 0, so each call gets a
  // scratch context of its own. Operands and result stay bit patterns.
  const auto c = std::make_unique<EeContext>();
  fpu_div(*c, 0, a, b);
  return c->fpr[0];
}

// Keeps the order of the calls and any repeats, for tests that pin down a whole call sequence and
// not just the presence of one call.
std::vector<u32> targets_of(const harness::Outcome& o) {
  std::vector<u32> t;
  for (const auto& k : o.calls) t.push_back(k.target);
  return t;
}
bool called(const harness::Outcome& o, u32 target) {
  for (const auto& k : o.calls)
    if (k.target == target) return true;
  return false;
}
// Counts matches from 0, and nth drops only on a matching call because the target is compared
// first. With nth = 1 the first match compares 1 with 0 and lowers it, and the second is returned.
// The pointer is into o.calls, so the outcome must outlive it; null means there were too few
// matches.
const harness::StubCall* first_call(const harness::Outcome& o, u32 target, int nth = 0) {
  for (const auto& k : o.calls)
    if (k.target == target && nth-- == 0) return &k;
  return nullptr;
}

// What a throw's frame may store: the records it is described to write, the
// motion step's side fields and gp words.
const Spans kThrowWrites = {
    {kT, 0x18},          {kM, 0x13},          {kPhase, 4},          {kBall, 0x74},        {kO + 4, 4},
    {kO + 0xC, 4},       {kO + 0x1A, 2},      {kO + 0x3C, 2},       {kO + 0xBC, 0x0C},    {0x43B7FA, 1},
    {kGp - 0x71E8, 4},   {kGp - 0x6768, 4},   {kGp - 0x6748, 4},    {kGp - 0x6048, 2},    {kGp - 0x6046, 2},
    {kGp - 0x6042, 2},   {kGp - 0x6032, 4},   {kGp - 0x6022, 2},    {kGp - 0x601C, 4},    {kGp - 0x6014, 8},
    {kGp - 0x71D0, 4},   {kO + 0xB06C, 0x10}};  // the last two: the motion step's

// A copy of the memory a frame works on, so that several runs can start alike. The 0x1300 bytes at
// 0x1FC5100 take in kPhase, kBall, kT and kM. The tables SetUp fills at 0x5F6998 and 0x5236A0 are
// left out because kThrowWrites does not let a run store to them.
struct Memory {
  std::vector<u8> gp, records, side, low;
  void take() {
    gp.assign(ram(kGp - 0x8000), ram(kGp - 0x8000) + 0x8000);
    records.assign(ram(0x1FC5100), ram(0x1FC5100) + 0x1300);
    side.assign(ram(kO), ram(kO) + 0x600);
    low.assign(ram(0x43B7F0), ram(0x43B7F0) + 0x10);
  }
  void put() const {
    std::memcpy(ram(kGp - 0x8000), gp.data(), gp.size());
    std::memcpy(ram(0x1FC5100), records.data(), records.size());
    std::memcpy(ram(kO), side.data(), side.size());
    std::memcpy(ram(0x43B7F0), low.data(), low.size());
  }
};

// The outcome of the checked run, next to the cycle figure own_cycles gives for the routine's own
// range, 0x3EAF78 to 0x3EBB80.
struct Frame {
  harness::Outcome o;
  u64 own;
};

// Fixture for one frame of the throw. The usual order is SetUp, then state() and the fields of the
// case, then frame(), then reads of memory. Anything written before SetUp in the ranges it clears
// is lost.
class Throw : public testing::Test {
 protected:
  // The framework calls this once per test, so loops over cases call it again by hand; otherwise
  // counters, ids and positions left by one case would leak into the next.
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    random_words::answers = {0};
    random_words::next = 0;
    answers_in_turn::answers.clear();
    answers_in_turn::restart();
    // Longer than the positive frame counters the tests use, the largest being 225, so no motion
    // ends unless a test shortens it.
    motion_lengths::length.fill(1000);
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    std::memset(ram(0x1FC5100), 0, 0x1300);
    std::memset(ram(kO), 0, 0x600);
    // A filler other than 0, because leaving state 1 by START must store a 0 at 0x43B7FA and that
    // store would not show in cleared memory.
    std::memset(ram(0x43B7F0), 0x5A, 0x10);
    bowling_fixture::put_throw_table();
    const u8 ids[6] = {kC, kD, kE, kF, kG, kH};
    for (u32 i = 0; i < 6; ++i) *ram(kM + 0xC + i) = ids[i];
    // The local tables: two word pairs and two bytes.
    wr32(0x5F6998, 0x11111111);
    wr32(0x5F699C, 0x22222222);
    wr32(0x5F69A0, 0x33333333);
    wr32(0x5F69A4, 0x44444444);
    *ram(0x5F69B0) = 0x81;
    *ram(0x5F69B1) = 0x7E;
    // Motion codes of the release and the walk (8 bytes per row).
    for (u32 i = 0; i < 0x40; i += 2) wr16(0x5236A0 + i, static_cast<u16>(0x9000 + i));
    // Bit 15 is set here and clear in +0x2C, so the expected arguments show sign extension: 0x8111
    // must arrive as 0xFFFF8111 and 0x0222 unchanged. The motion codes above also have bit 15 set
    // but are expected unextended.
    wr16(kO + 0x1E, 0x8111);
    wr16(kO + 0x2C, 0x0222);
    // The row of the motion code table. Row 2 starts at 0x5236A0 + 16, so the release reads 0x9012
    // at +2 and the walk reads 0x9014 at +4.
    wr16(kO + 0x2A, 2);
    wr16(kO + 0x28, 3);
    // The tail adds one to this counter, so 11 after a frame means the tail ran and 10 means the
    // frame returned before it.
    wr16(kGp - 0x6046, 10);
  }

  // One frame of the throw in all three modes from the memory as it stands.
  static Frame frame(u16 held, u16 fresh, u64 held_high = 0xABCD0000) {
    harness::reset_run();
    Memory m;
    // The snapshot has to be taken before the first run, as each run changes the counters and
    // records it starts from.
    m.take();
    const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                   [&m, held, fresh, held_high](EeContext& c) {
                                                     m.put();
                                                     random_words::next = 0;
                                                     answers_in_turn::restart();
                                                     c.gpr[a0].lo = kO;
                                                     c.gpr[a1].lo = kT;
                                                     // The buttons are halfwords, but the registers carry
                                                     // 0xABCD above them: a press of 0x800 arrives as
                                                     // 0xABCD0800. A routine that tested more than the
                                                     // low 16 bits would see buttons nobody pressed.
                                                     c.gpr[a2].lo = held_high | held;
                                                     c.gpr[a3].lo = held_high | fresh;
                                                   }),
                               .writes = kThrowWrites};
    // Measured before the checked run, so the memory the tests read afterwards is what checked_run
    // left.
    const auto own = harness::own_cycles(0x3EAF78, 0x3EAF78, 0x3EBB80, setup);
    Frame r{harness::checked_run(0x3EAF78, setup), own.own};
    // sp is in the list of registers that may differ, so its return to the entry value needs a
    // check of its own.
    EXPECT_EQ(r.o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(r.o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, at, sp, gp, ra}));
    return r;
  }
  static void state(i16 s) { wr16(kT, static_cast<u16>(s)); }
};

// ---- dispatch and the tail -------------------------------------------------------------------

// A state above 7 as an unsigned halfword runs only the tail.
TEST_F(Throw, AStateAboveSevenRunsOnlyTheTail) {
  // The dispatch compares unsigned, so -1 counts as 65535 and lands above 7. The tail's time-out
  // compares signed, which is why the negative states take three more cycles there although their
  // state does not change.
  for (const i16 s : {i16{8}, i16{-1}, static_cast<i16>(0x8000), i16{0x7FFF}}) {
    SCOPED_TRACE(s);
    SetUp();
    state(s);
    wr16(kGp - 0x6768, kF);
    const Frame r = frame(0, 0);
    EXPECT_EQ(rd16(kT), static_cast<u16>(s));
    EXPECT_EQ(rd16(kGp - 0x6046), 11u) << "the frame counter";
    EXPECT_EQ(rd32(kPhase), 0u);
    ASSERT_FALSE(r.o.calls.empty());
    EXPECT_EQ(r.o.calls[0].target, 0x364088u) << "the motion step of the current motion";
    EXPECT_EQ(r.o.calls[0].a[0], kF);
    // A negative state also meets the time-out's counter test.
    EXPECT_EQ(r.own, s < 0 ? 66u : 63u);
  }
}

// The current motion reaches the tail's motion step sign-extended: a negative one drives the
// channel words as the motions below 8 do.
TEST_F(Throw, TheTailsMotionStepTakesTheMotionSigned) {
  state(8);
  wr16(kGp - 0x6768, 0x8001);
  const Frame r = frame(0, 0);
  ASSERT_FALSE(r.o.calls.empty());
  EXPECT_EQ(r.o.calls[0].target, 0x364088u);
  EXPECT_EQ(r.o.calls[0].a[0], sx(0xFFFF8001u));
  // The sum is taken modulo 2^32: 0xFFFF8001 + 50 is 0xFFFF8033, or -32767 + 50 = -32717. A
  // zero-extended motion would give 0x8033 instead.
  EXPECT_EQ(rd32(kO + 0xB074), 0xFFFF8001u + 50u);
  EXPECT_EQ(rd32(kO + 0xB078), 0xFFFF8001u + 50u);
}

TEST_F(Throw, TailCapsTheCounterTimesOutAndShowsTheTexts) {
  // With a fresh press the counter ends no higher than 601: 700 becomes 601, not 701, and 601
  // stays 601, while -5 just moves to -4. The time-out needs a counter that ends above 18001 and a
  // low enough state, so state 3 goes to 5 from 18001 but not from 18000, and states 8 and 0x7FFF
  // stay.
  const struct {
    i16 state, counter;
    u16 fresh;
    i16 counter_after;
    i16 state_after;
  } cases[] = {
      {8, 700, 0, 701, 8},     {8, 700, 0x1, 601, 8},   {8, 600, 0x1, 601, 8},   {8, 601, 0x8000, 601, 8},
      {8, 18001, 0, 18002, 8}, {3, 18000, 0, 18001, 3}, {3, 18001, 0, 18002, 5}, {0x7FFF, 18001, 0, 18002, 0x7FFF},
      // A negative counter is below both limits.
      {8, -5, 0x1, -4, 8},     {3, -5, 0, -4, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.state << " " << k.counter << " " << k.fresh);
    SetUp();
    state(k.state);
    // State 3 with no input and a full meter: straight to the tail.
    wr32(kT + 0xC, bits(100.0f));
    wr16(kGp - 0x6046, static_cast<u16>(k.counter));
    const Frame r = frame(0, k.fresh);
    EXPECT_EQ(static_cast<i16>(rd16(kGp - 0x6046)), k.counter_after);
    EXPECT_EQ(static_cast<i16>(rd16(kT)), k.state_after);
    if (k.state_after == 5 && k.state != 5) {
      // 60 is the countdown that state 5 then works off. The halfword after it selects the words
      // state 5 shows: 1 for a time-out, 0 when state 3 misses its release.
      EXPECT_EQ(rd16(kGp - 0x6022), 60u);
      EXPECT_EQ(rd16(kGp - 0x6766), 1u);
    }
  }
}

// The time-out in state 2 first calls its leave.
TEST_F(Throw, TimeOutInStateTwoCallsItsLeaveFirst) {
  state(2);
  wr16(kGp - 0x6046, 18001);
  const Frame r = frame(0, 0);
  EXPECT_EQ(rd16(kT), 5u);
  // The same call is expected when a button takes state 2 back or forward, so the time-out must
  // not bypass it.
  EXPECT_TRUE(called(r.o, 0x3E1BB0));
  EXPECT_EQ(rd16(kGp - 0x6022), 60u);
}

TEST_F(Throw, TailTextsWhileTheirTimerRuns) {
  for (const u8 mirror : {0, 1}) {
    SetUp();
    state(8);
    *ram(kM + 0x12) = mirror;
    wr16(kGp - 0x6032, 2);
    const Frame r = frame(0, 0);
    EXPECT_EQ(rd16(kGp - 0x6032), 1u);
    // Both texts go through the same routine, so they are told apart by their order. Arguments
    // five to seven travel in t0 to t2.
    const harness::StubCall* a = first_call(r.o, 0x3C6C60, 0);
    const harness::StubCall* b = first_call(r.o, 0x3C6C60, 1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->a[0], 0x5238F0u);
    EXPECT_EQ(a->a[1], 0xEFu);
    EXPECT_EQ(a->a[2], 0x16Cu);
    EXPECT_EQ(a->a[3], 10u);
    EXPECT_EQ(a->t[0], 4u);
    EXPECT_EQ(a->t[1], 0xFu);
    // The first text takes the second local byte whatever the mirror byte says; the second text
    // picks by it, 0x81 for 0 and 0x7E for 1.
    EXPECT_EQ(a->t[2], 0x7Eu);
    EXPECT_EQ(b->a[0], 0x523908u);
    EXPECT_EQ(b->a[1], 0xAEu);
    EXPECT_EQ(b->a[2], 0x180u);
    EXPECT_EQ(b->t[0], 5u);
    EXPECT_EQ(b->t[1], 0xFu);
    EXPECT_EQ(b->t[2], mirror ? 0x7Eu : 0x81u) << "the byte of the set in use, unsigned";
    // Reads the routine's locals after it has returned. They are still there because its 0xD0-byte
    // frame lies below sp and nothing has reused it since.
    EXPECT_EQ(*ram(kSp - 0xD0 + 0x20), 0x81u);
    EXPECT_EQ(*ram(kSp - 0xD0 + 0x21), 0x7Eu);
    EXPECT_EQ(rd32(kSp - 0xD0 + 0x00), 0x11111111u) << "the word pairs copied";
    EXPECT_EQ(rd32(kSp - 0xD0 + 0x04), 0x22222222u);
    EXPECT_EQ(rd32(kSp - 0xD0 + 0x10), 0x33333333u);
    EXPECT_EQ(rd32(kSp - 0xD0 + 0x14), 0x44444444u);
  }
  // A second byte above 0x7F: the first text gets it sign-extended, the second unsigned.
  SetUp();
  state(8);
  *ram(kM + 0x12) = 1;
  *ram(0x5F69B1) = 0x9E;
  wr16(kGp - 0x6032, 2);
  const Frame r = frame(0, 0);
  const harness::StubCall* a = first_call(r.o, 0x3C6C60, 0);
  const harness::StubCall* b = first_call(r.o, 0x3C6C60, 1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->t[2], sx(0xFFFFFF9Eu));
  EXPECT_EQ(b->t[2], 0x9Eu);
  // A timer with bit 15 set is below 1: no texts, the timer kept.
  SetUp();
  state(8);
  wr16(kGp - 0x6032, 0x8002);
  const Frame q = frame(0, 0);
  EXPECT_FALSE(called(q.o, 0x3C6C60));
  EXPECT_EQ(rd16(kGp - 0x6032), 0x8002u);
}

// ---- state 0 and 1 ---------------------------------------------------------------------------

TEST_F(Throw, StateZeroStartsTheThrowAndRunsStateOne) {
  state(0);
  wr32(kGp - 0x6748, 0);
  const Frame r = frame(0, 0x800);  // START is locked out by the new lock-out of 2
  EXPECT_EQ(rd16(kT), 1u);
  EXPECT_EQ(rd16(kT + 2), 1u);
  // Still above 0 after the frame, so the START press given in this same frame must have no
  // effect.
  EXPECT_EQ(rd32(kGp - 0x6748), 2u);
  EXPECT_EQ(rd16(kGp - 0x6768), kC);
  EXPECT_EQ(rd16(kGp - 0x6048), 0u);
  EXPECT_TRUE(called(r.o, 0x3C59D8)) << "the scoreboard of state 1";
  // 0x3F3108 is the first call made when START leaves state 1; its absence shows that the press
  // was refused.
  EXPECT_FALSE(called(r.o, 0x3F3108));
}

TEST_F(Throw, StateOneLeavesByStartOrButtonTenAfterTheLockOut) {
  // A positive lock-out is lowered before the buttons are tested, so 1 becomes 0 and the press
  // counts at once, while 2 becomes 1 and it does not. Zero and negative values are left alone and
  // do not block. When 0x800 and 0x10 come together, as in 0x810, the START path is taken.
  const struct {
    i32 lock;
    u16 fresh;
    bool leaves, start;
    i32 lock_after;
  } cases[] = {
      {2, 0x800, false, false, 1}, {1, 0x800, true, true, 0},  {0, 0x800, true, true, 0},
      {0, 0x10, true, false, 0},   {0, 0x810, true, true, 0},   {-5, 0x10, true, false, -5},
      {1, 0x10, true, false, 0},   {2, 0x10, false, false, 1},  {0, 0x0A0, false, false, 0},
  };
  for (const u16 side : {0, 1}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << side << " " << k.lock << " " << k.fresh);
      SetUp();
      state(1);
      wr16(kGp - 0x6044, side);
      wr32(kGp - 0x6748, static_cast<u32>(k.lock));
      // A value other than 0, so that the 0 expected afterwards proves a store on every path
      // through state 1.
      wr32(kPhase, 0x55);
      const Frame r = frame(0, k.fresh);
      EXPECT_EQ(static_cast<i32>(rd32(kGp - 0x6748)), k.lock_after);
      EXPECT_EQ(rd32(kPhase), 0u);
      EXPECT_EQ(rd16(kT), 1u) << "the state stays";
      if (k.leaves) {
        EXPECT_EQ(rd16(kGp - 0x6048), 9u);
        EXPECT_EQ(rd16(kGp - 0x6046), 10u) << "no tail";
        // The complete call sequence: START puts its two calls ahead of the two shared by both
        // ways out. An extra call, such as the scoreboard or the tail's motion step, would fail
        // the comparison.
        std::vector<u32> want;
        if (k.start) want = {0x3F3108, 0x3B7AC8};
        want.insert(want.end(), {0x374CD8, 0x39A168});
        EXPECT_EQ(targets_of(r.o), want);
        const harness::StubCall* e = first_call(r.o, 0x374CD8);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->a[0], 4u);
        EXPECT_EQ(e->a[1], 0u);
        EXPECT_EQ(first_call(r.o, 0x39A168)->a[0], 0x40u);
        EXPECT_EQ(first_call(r.o, 0x39A168)->a[1], 0x78u);
        // One bit per side: side 0 sets 1 and side 1 sets 2. The other way out leaves the word at
        // 0.
        EXPECT_EQ(rd32(kGp - 0x71E8), k.start ? 1u << side : 0u);
        EXPECT_EQ(*ram(0x43B7FA), k.start ? 0u : 0x5Au);
        EXPECT_EQ(rd16(kGp - 0x6042), k.start ? 0u : 1u);
        if (k.start && k.lock == 0 && side == 0) {
          EXPECT_EQ(r.own, 79u);
        }
      } else {
        EXPECT_EQ(rd16(kGp - 0x6048), 0u);
        EXPECT_EQ(rd16(kGp - 0x6046), 11u);
        EXPECT_TRUE(called(r.o, 0x3C59D8));
      }
    }
  }
}

TEST_F(Throw, ButtonHundredSetsUpTheMotionSetOrGoesOn) {
  for (const i16 mode : {i16{6}, i16{0x1E}, i16{0x16}, i16{0xB}, i16{2}, i16{3}, i16{0x21}}) {
    SCOPED_TRACE(mode);
    SetUp();
    state(1);
    wr32(kGp - 0x6748, 0);
    wr16(kO + 0x28, static_cast<u16>(mode));
    const Frame r = frame(0, 0x100);
    // Acceptance sends the state back to 0 and returns at once, so neither the scoreboard nor the
    // tail runs and the text timer is still at its full 120. A refused press carries on through
    // state 1 in the same frame.
    const bool accepted = mode != 3 && mode != 0x21;
    EXPECT_EQ(rd16(kT), accepted ? 0u : 1u);
    EXPECT_EQ(rd16(kGp - 0x6032), accepted ? 120u : 0u);
    EXPECT_EQ(rd16(kGp - 0x6046), accepted ? 10u : 11u) << "accepted: no tail";
    EXPECT_EQ(called(r.o, 0x3C59D8), !accepted);
  }
}

TEST_F(Throw, MotionSetSwitchesBetweenTheMirroredSets) {
  // kind selects a 4-byte table entry whose last byte is the flag; kind 0x21 and mode 7 are
  // refused. Only a mirror byte of exactly 1 selects the first set, so 0x80 behaves like 0. Row
  // three therefore gets ids 4 to 7, then 0x6B + 2 = 0x6D and 0x6F + 2 = 0x71, and leaves the
  // mirror byte at 1.
  const struct {
    i16 kind, mode;
    u8 mirror, flag;
    u64 v0, cycles;
  } cases[] = {{2, 6, 1, 0, 1, 44},    {2, 6, 0, 0, 1, 45}, {2, 2, 0x80, 5, 1, 53},
               {0x21, 6, 1, 0, 0, 6},  {2, 7, 1, 0, 0, 17}, {5, 0xB, 1, 1, 1, 50},
               {-1, 6, 1, 3, 1, 44}};  // kind -1: the entry before the table's first
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.kind << " " << k.mode << " " << int(k.mirror));
    SetUp();
    wr16(kO + 0x2A, static_cast<u16>(k.kind));
    wr16(kO + 0x28, static_cast<u16>(k.mode));
    *ram(0x523618 + 4 * k.kind + 3) = k.flag;
    *ram(0x523618 + 4 * k.kind + 2) = 0x77;  // a neighbour, never read
    const u8 mirror = k.mirror;
    const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                   [mirror](EeContext& c) {
                                                     // The filler makes any byte the routine fails to
                                                     // write, or writes when it should refuse, stand out.
                                                     std::memset(ram(kM), 0xEE, 0x13);
                                                     *ram(kM + 0x12) = mirror;
                                                     wr16(0x100000, 0x1234);
                                                     wr16(0x100002, 0x5678);
                                                     wr16(kGp - 0x6032, 0);
                                                     c.gpr[a0].lo = kO;
                                                     c.gpr[a1].lo = 0x100000;
                                                   }),
                               .writes = {{kM, 0x13}, {0x100000, 2}, {kGp - 0x6032, 2}}};
    std::vector<u8> before(0x13, 0xEE);
    before[0x12] = k.mirror;
    const harness::Outcome o = harness::checked_run(0x3EAE08, setup);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.cycles, k.cycles);
    // A refusal must come before the first store; otherwise a rejected press would leave a
    // half-switched motion set.
    if (k.v0 == 0) {
      EXPECT_EQ(std::vector<u8>(ram(kM), ram(kM) + 0x13), before);
      EXPECT_TRUE(o.stores.empty());
      continue;
    }
    // Any flag other than 0 adds 2, not the flag's own value: the flags 5, 1 and 3 all give the
    // same ids.
    const u32 d = k.flag ? 2 : 0;
    const bool first = k.mirror == 1;
    const u8 ids[4] = {static_cast<u8>(first ? 0 : 4), static_cast<u8>(first ? 1 : 5), static_cast<u8>(first ? 2 : 6),
                       static_cast<u8>(first ? 3 : 7)};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(*ram(kM + 0xC + i), ids[i]) << i;
    EXPECT_EQ(*ram(kM + 0x10), (first ? 0x6A : 0x6B) + d);
    EXPECT_EQ(*ram(kM + 0x11), (first ? 0x6E : 0x6F) + d);
    EXPECT_EQ(*ram(kM + 0x12), first ? 0u : 1u);
    // The record's three pointers lead into kO. The second set lies 0x12C0 above the first in each
    // of them, for example 0x2BB0 + 0x12C0 = 0x3E70.
    EXPECT_EQ(rd32(kM + 0x0), kO + (first ? 0x2BB0 : 0x3E70));
    EXPECT_EQ(rd32(kM + 0x4), kO + (first ? 0x30F0 : 0x43B0));
    EXPECT_EQ(rd32(kM + 0x8), kO + (first ? 0x3330 : 0x45F0));
    EXPECT_EQ(rd16(0x100000), 0u);
    EXPECT_EQ(rd16(0x100002), 0x5678u);
    EXPECT_EQ(rd16(kGp - 0x6032), 120u);
  }
}

TEST_F(Throw, StateOnePositionStaysWithinItsBounds) {
  // Right (0x2000) is applied and clamped first, then left (0x8000). With both held, 998 goes to
  // 1006, is cut to 1000 and ends at 992. Each direction checks just its own bound, so -2000
  // moving right becomes -1992 and is not pulled up to -1000. 0x5FFF holds every button but these
  // two.
  const struct {
    i32 x;
    u16 held;
    i32 after;
  } cases[] = {{0, 0x2000, 8},       {992, 0x2000, 1000},   {993, 0x2000, 1000},  {1000, 0x2000, 1000},
               {0, 0x8000, -8},      {-992, 0x8000, -1000}, {-993, 0x8000, -1000}, {-1000, 0x8000, -1000},
               {5, 0xA000, 5},       {998, 0xA000, 992},    {-2000, 0x2000, -1992}, {0, 0x5FFF, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.x << " " << k.held);
    SetUp();
    state(1);
    wr32(kO + 4, static_cast<u32>(k.x));
    const Frame r = frame(k.held, 0);
    EXPECT_EQ(static_cast<i32>(rd32(kO + 4)), k.after);
  }
}

// The motion by the direction held and the motion running.
TEST_F(Throw, StateOneMotionChoice) {
  // A motion has run out when its length is below the frame counter, so with counter 5 length 4 is
  // done and 5 is not. From kC a held direction takes over at once; from the opposite side's
  // motion it waits for the end, and so does the return to kC on release. With both directions
  // held, right wins.
  const struct {
    u16 held;
    u8 cur;
    u64 length;  // of every motion; done when below the frame counter 5
    u8 after;
    bool reset;
    u16 counter = 5;
  } cases[] = {
      {0x2000, kC, 1000, kE, true}, {0x2000, kD, 4, kE, true},   {0x2000, kD, 5, kD, false},
      {0x2000, kE, 1, kE, false},   {0x8000, kC, 1000, kD, true}, {0x8000, kE, 4, kD, true},
      {0x8000, kE, 5, kE, false},   {0x8000, kD, 1, kD, false},   {0, kE, 4, kC, true},
      {0, kD, 4, kC, true},         {0, kE, 5, kE, false},        {0, kC, 1, kC, false},
      {0xA000, kC, 1000, kE, true},
      // A frame counter with bit 15 set is below every length: no motion has run its length.
      {0x2000, kD, 4, kD, false, 0x8005}, {0x8000, kE, 4, kE, false, 0x8005}, {0, kE, 4, kE, false, 0x8005},
      {0, kD, 4, kD, false, 0x8005},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.held << " " << int(k.cur) << " " << k.length);
    SetUp();
    state(1);
    wr16(kGp - 0x6768, k.cur);
    wr16(kGp - 0x601C, k.counter);
    motion_lengths::length.fill(k.length);
    motion_lengths::length[kF] = 1000;
    const Frame r = frame(k.held, 0);
    // The tail's motion step is called with the chosen motion.
    const harness::StubCall* step = nullptr;
    for (const auto& c : r.o.calls)
      if (c.target == 0x364088) step = &c;
    ASSERT_TRUE(step);
    EXPECT_EQ(step->a[0], k.after);
    EXPECT_EQ(rd16(kGp - 0x6768), k.after);
  }
}

TEST_F(Throw, StateOneForwardToStateTwo) {
  state(1);
  const Frame r = frame(0, 0x40);
  EXPECT_EQ(rd16(kT), 2u);
  EXPECT_EQ(rd16(kT + 2), 2u);
  // The counterpart of 0x3E1BB0: this call is expected on the way into state 2, that one on the
  // way out.
  EXPECT_TRUE(called(r.o, 0x3E1B40));
  const harness::StubCall* b = first_call(r.o, 0x3C59D8);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->a[0], 20u);
  EXPECT_EQ(b->a[1], 20u);
}

// ---- state 2 ------------------------------------------------------------------------------------

TEST_F(Throw, StateTwoDirectionWithinItsBounds) {
  // Steps of 16 within -2048 to 2048, on a signed halfword. From 0x7FF8 a step right gives 32776,
  // which as a halfword is -32760; that is not above 2048, so it stays. The step left from -32760
  // does end at the bound, -2048.
  const struct {
    i16 dir;
    u16 held;
    i16 after;
  } cases[] = {{0, 0x2000, 16},      {2032, 0x2000, 2048},  {2033, 0x2000, 2048},  {2048, 0x2000, 2048},
               {0, 0x8000, -16},     {-2032, 0x8000, -2048}, {-2033, 0x8000, -2048}, {0x7FF8, 0x2000, static_cast<i16>(0x8008)},
               {-32760, 0x8000, -2048}, {100, 0xA000, 100}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.dir << " " << k.held);
    SetUp();
    state(2);
    wr16(kO + 0x1A, static_cast<u16>(k.dir));
    // Filler for the second copy of the direction, which must be brought up to date whenever a
    // direction is held, even if the value does not change.
    wr16(kO + 0x3C, 0x4444);
    const Frame r = frame(k.held, 0);
    EXPECT_EQ(static_cast<i16>(rd16(kO + 0x1A)), k.after);
    if (k.held != 0) {
      EXPECT_EQ(static_cast<i16>(rd16(kO + 0x3C)), k.after);
    }
    EXPECT_EQ(rd32(kPhase), 1u);
    EXPECT_EQ(rd16(kGp - 0x6768), kF);
    EXPECT_EQ(rd16(kGp - 0x601C), 0x6Bu) << "106, then the motion step's frame";
  }
}

TEST_F(Throw, StateTwoOscillatorTurnsAtItsBoundsUnclamped) {
  wr32(kGp - 0x7714, bits(3.0f));
  wr32(kGp - 0x7710, bits(-0.5f));
  // The step is added first and its sign flips only if the sum lies strictly beyond a bound; the
  // value itself is kept. Mode 3 uses -2 to 1, or -1 to 2 with any mirror byte other than 0, so
  // 0x80 counts as mirrored here. Modes 16 and 19 take their bounds from the gp words. The flip is
  // a plain negation: from -2.5 with step 0.25 the value rises to -2.25, still below -0.5, and the
  // step becomes -0.25.
  const struct {
    i16 mode;
    u8 mirror;
    float value, step;
    float after, step_after;
  } cases[] = {
      {3, 0, 0.75f, 0.5f, 1.25f, -0.5f},    {3, 0, 0.5f, 0.5f, 1.0f, 0.5f},     {3, 0, -1.75f, -0.5f, -2.25f, 0.5f},
      {3, 0, -1.5f, -0.5f, -2.0f, -0.5f},   {3, 1, 1.75f, 0.5f, 2.25f, -0.5f},  {3, 1, 1.5f, 0.5f, 2.0f, 0.5f},
      {3, 1, -0.75f, -0.5f, -1.25f, 0.5f},  {3, 0x80, 1.25f, 0.5f, 1.75f, 0.5f}, {16, 0, 2.75f, 0.5f, 3.25f, -0.5f},
      {19, 1, -0.25f, -0.5f, -0.75f, 0.5f}, {16, 1, 2.5f, 0.5f, 3.0f, 0.5f},     {19, 0, -2.5f, 0.25f, -2.25f, -0.25f},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.mode << " " << int(k.mirror) << " " << k.value << " " << k.step);
    SetUp();
    wr32(kGp - 0x7714, bits(3.0f));
    wr32(kGp - 0x7710, bits(-0.5f));
    state(2);
    wr16(kO + 0x28, static_cast<u16>(k.mode));
    *ram(kM + 0x12) = k.mirror;
    wr32(kT + 4, bits(k.value));
    wr32(kT + 8, bits(k.step));
    frame(0, 0);
    EXPECT_EQ(flt(rd32(kT + 4)), k.after);
    EXPECT_EQ(flt(rd32(kT + 8)), k.step_after);
  }
}

TEST_F(Throw, StateTwoBackAndForward) {
  // 0x20 goes back and 0x40 forward; with both pressed, back wins.
  for (const u16 fresh : {0x20, 0x40, 0x60}) {
    SCOPED_TRACE(fresh);
    SetUp();
    state(2);
    // Not 0, so that going back can be seen to reset the oscillator.
    wr32(kT + 4, bits(0.5f));
    const Frame r = frame(0, fresh);
    if (fresh & 0x20) {
      EXPECT_EQ(rd16(kT), 1u);
      EXPECT_EQ(rd16(kT + 2), 1u);
      EXPECT_EQ(rd32(kT + 4), 0u);
      EXPECT_EQ(rd16(kGp - 0x6768), kC);
    } else {
      EXPECT_EQ(rd16(kT), 3u);
      EXPECT_EQ(rd16(kT + 2), 3u);
      EXPECT_EQ(rd16(kGp - 0x6768), kF);
    }
    EXPECT_TRUE(called(r.o, 0x3E1BB0));
  }
}

// ---- state 3 -------------------------------------------------------------------------------------

TEST_F(Throw, StateThreeMeterAndItsRelease) {
  // The old meter value decides: below 100 the step is added, so 99 may reach 101.5, and at 100 it
  // falls to 0. A press then looks at the new value. Above 0 it releases without a random draw;
  // otherwise the low 24 bits of a random word are scaled to 0..2000, and 0x800000, half the
  // range, gives 1000.
  const struct {
    float meter, step, rating;
    u16 fresh;
    u32 random;
    float meter_after;
    i16 state_after;
  } cases[] = {
      {10.0f, 2.5f, 500.0f, 0, 0, 12.5f, 3},       {100.0f, 2.5f, 500.0f, 0, 0, 0.0f, 3},
      {99.0f, 2.5f, 500.0f, 0x40, 0, 101.5f, 4},   {100.0f, 2.5f, 500.0f, 0x40, 0, 0.0f, 5},
      // Empty meter: a late release when the rating lies below the random 0..2000.
      {100.0f, 2.5f, 999.0f, 0x40, 0x800000, 0.0f, 4},  // 1000.0
      {100.0f, 2.5f, 1000.0f, 0x40, 0x800000, 0.0f, 5},
      {100.0f, 2.5f, 0.0f, 0x40, 0x7F000000, 0.0f, 5},  // the random word's low 24 bits: 0
      {-5.0f, 2.5f, 500.0f, 0x40, 0, -2.5f, 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.meter << " " << k.rating << " " << k.random);
    SetUp();
    state(3);
    random_words::answers = {k.random};
    wr32(kT + 0xC, bits(k.meter));
    wr32(kT + 0x10, bits(k.step));
    wr32(kT + 0x14, bits(k.rating));
    const Frame r = frame(0, k.fresh);
    EXPECT_EQ(flt(rd32(kT + 0xC)), k.meter_after);
    EXPECT_EQ(static_cast<i16>(rd16(kT)), k.state_after);
    EXPECT_EQ(rd32(kPhase), 7u);
    if (k.state_after == 5) {
      EXPECT_EQ(rd16(kGp - 0x6022), 60u);
      EXPECT_EQ(rd16(kGp - 0x6766), 0u);
    }
    EXPECT_EQ(called(r.o, kRand), k.fresh != 0 && !(k.meter_after > 0.0f));
  }
}

// ---- state 4 -------------------------------------------------------------------------------------

TEST_F(Throw, StateFourPositionStepByTheRating) {
  // The step is 1280 divided by the rating cut to an integer: 1280 / 2 = 640 and 1280 / 3 = 426.
  // Ratings such as 0.5 and -0.75 become 0; the division then reports a break and yields -1, so 7
  // goes to 6 on the right and to 8 on the left. With both directions held, only right is applied,
  // unlike in state 1.
  const struct {
    float rating;
    u16 held;
    i32 x, after;
    bool breaks;
  } cases[] = {
      {2.0f, 0x2000, 0, 640, false},     {2.5f, 0x2000, 500, 1000, false},  {3.0f, 0x2000, 100, 526, false},
      {2.0f, 0x8000, 0, -640, false},    {2.0f, 0x8000, -400, -1000, false}, {-3.0f, 0x2000, 0, -426, false},
      {0.5f, 0x2000, 7, 6, true},        {-0.75f, 0x8000, 7, 8, true},      {2.0f, 0xA000, 0, 640, false},
      // The bounds reached exactly, and a negative rating to the left.
      {2.0f, 0x2000, 361, 1000, false},  {2.0f, 0x2000, 360, 1000, false},  {2.0f, 0x8000, -360, -1000, false},
      {-2.0f, 0x8000, 0, 640, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.rating << " " << k.held << " " << k.x);
    SetUp();
    state(4);
    wr16(kGp - 0x601C, 50);
    wr32(kT + 0x14, bits(k.rating));
    wr32(kO + 4, static_cast<u32>(k.x));
    // The break is reported on stderr, so the capture has to be in place before the frame runs.
    // Each direction has its own division and thus its own address in the message.
    testsupport::StderrCapture err;
    const Frame r = frame(k.held, 0);
    const std::string text = err.text();
    EXPECT_EQ(static_cast<i32>(rd32(kO + 4)), k.after);
    const bool right = (k.held & 0x2000) != 0;
    EXPECT_EQ(text.find(right ? "break at 0x003EB544" : "break at 0x003EB588") != std::string::npos, k.breaks)
        << text;
    EXPECT_EQ(rd16(kT), 4u) << "not the launch frame";
    EXPECT_EQ(rd32(kPhase), 7u);
  }
}

// The launch words by the stated order of operations.
TEST_F(Throw, StateFourLaunchesTheBall) {
  // The second pass: +0x1E with bit 15 clear, +0x2C with it set, row -1 and its code below 0x8000.
  for (const bool other : {false, true})
  for (const i16 dir : {i16{1024}, i16{-1024}, i16{0}}) {
    SCOPED_TRACE(testing::Message() << dir << (other ? " other halves" : ""));
    SetUp();
    state(4);
    if (other) {
      wr16(kO + 0x1E, 0x0111);
      wr16(kO + 0x2C, 0x8222);
      wr16(kO + 0x2A, 0xFFFF);
      wr16(0x5236A0 - 8 + 2, 0x1234);  // the entry before the table's first
    }
    // The launch frame. State 2 holds the counter at this same 106, and the test above uses 50 to
    // stay clear of the launch.
    wr16(kGp - 0x601C, 106);
    wr16(kO + 0x1A, static_cast<u16>(dir));
    wr32(kT + 4, bits(0.75f));
    wr32(kT + 8, bits(0.5f));
    wr32(kT + 0xC, bits(60.0f));
    wr32(kT + 0x10, bits(8.0f));
    wr32(kT + 0x14, bits(1.5f));
    wr32(kGp - 0x770C, bits(0.001f));
    wr32(kGp - 0x7708, bits(0.002f));
    wr32(kGp - 0x7704, bits(-3.0f));
    wr16(kGp - 0x6034, dir < 0 ? 1 : 0);
    wr16(kGp - 0x6044, 0x0301);
    // Used in this order: the first word varies the oscillator value, the second the speed, the
    // third picks the motion code. The low 24 bits of the first are a quarter of the range, giving
    // 0.25 * 2 - 1 = -0.5; the second gives 0.75 * 2 - 1 = 0.5.
    random_words::answers = {0x7F400000, 0x00C00000, 0x00018000};
    const u32 cosine = bits(0.6f);
    answers_in_turn::answers[kCos] = {{0, cosine}};
    const Frame r = frame(0, 0);
    // The model, step by step.
    const u32 f20 = 0x33800000, f21 = 0x3F800000;
    // Maps the low 24 bits of a word to -1 up to just below 1; f20 is 2^-24. The model goes
    // through the fpu_ helpers in the routine's order, because host arithmetic could round the
    // last bit differently.
    auto unit = [&](u32 w) {
      u32 u = fpu_mul(fpu_cvt_s(static_cast<i32>(w & 0xFFFFFF)), f20);
      u = fpu_add(u, u);
      return fpu_sub(u, f21);
    };
    // With these inputs 0.75 + 0.5 * -0.5 = 0.5. The speed below starts at 60 + 8 * 0.5 = 64 and
    // becomes 1.5 * (64 + 100) / 200 = 1.23.
    const u32 f22 = fpu_add(bits(0.75f), fpu_mul(bits(0.5f), unit(0x7F400000)));
    u32 speed = fpu_add(bits(60.0f), fpu_mul(bits(8.0f), unit(0x00C00000)));
    speed = divide(fpu_mul(bits(1.5f), fpu_add(speed, bits(100.0f))), bits(200.0f));
    const u32 h = fpu_cvt_s(dir);
    const u32 angle = dir < 0 ? fpu_mul(h, bits(0.002f)) : fpu_mul(bits(0.001f), h);
    const u32 f6 = cosine;
    // The sine is not asked for but derived from the cosine: 0.6 gives 0.8. A square root has no
    // negative result, so the sign bit is turned on for a negative direction.
    u32 f3 = fpu_sqrt(fpu_sub(f21, fpu_mul(f6, f6)));
    if (dir < 0) f3 ^= 0x80000000;
    EXPECT_EQ(first_call(r.o, kCos)->f12, angle);
    EXPECT_EQ(rd32(kBall + 0x10), fpu_mul(speed, f3));
    EXPECT_EQ(rd32(kBall + 0x18), fpu_mul(speed, f6));
    EXPECT_EQ(rd32(kBall + 0x28), fpu_mul(f22 ^ 0x80000000, f3));
    EXPECT_EQ(rd32(kBall + 0x20), fpu_mul(f22, f6));
    EXPECT_EQ(rd32(kBall + 0x70), 1u);
    EXPECT_EQ(rd32(kBall + 0x60), divide(fpu_mul(speed, bits(-0.25f)), bits(200.0f)));
    EXPECT_EQ(rd32(kBall + 0x68), fpu_mul(f22, bits(0.5f)));
    // 0x38000000 is 2^-15, so a direction of 1024 gives 1024 * -3 / 32768 = -0.09375.
    EXPECT_EQ(rd32(kBall + 0x54), fpu_mul(fpu_mul(h, bits(-3.0f)), 0x38000000));
    for (const u32 off : {0x0u, 0x4u, 0x8u, 0x14u, 0x1Cu, 0x24u, 0x50u, 0x58u, 0x64u, 0x6Cu})
      EXPECT_EQ(rd32(kBall + off), 0u) << off;
    // The release's motion code: the third random word's bit 16 picks +2.
    const harness::StubCall* m = first_call(r.o, 0x375AA8);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->a[0], other ? 0x111u : sx(0xFFFF8111));
    EXPECT_EQ(m->a[1], other ? sx(0xFFFF8222u) : 0x222u);
    EXPECT_EQ(m->a[2], other ? 0x1234u : rd16(0x5236A0 + 8 * 2 + 2));
    EXPECT_EQ(rd32(kPhase), 2u);
    EXPECT_EQ(rd16(kT), 7u);
    // On other changes of state, such as 1 to 2, this halfword equals the new state; at the launch
    // it is 4 while the state is already 7.
    EXPECT_EQ(rd16(kT + 2), 4u);
    const harness::StubCall* s = first_call(r.o, 0x3BB228);
    EXPECT_EQ(s != nullptr, dir >= 0);
    if (s) {
      EXPECT_EQ(s->a[0], 1u) << "the side's low byte";
      EXPECT_EQ(s->a[1], 5u);
    }
  }
}

// ---- states 5, 6 and 7 -------------------------------------------------------------------------------

TEST_F(Throw, StateFiveCountsDownWithItsTextThenWalks) {
  // k picks the first or second word of both local pairs, and option changes only the sixth
  // argument, so the four combinations cost the same 95 cycles.
  for (const i16 k : {i16{0}, i16{1}}) {
    for (const u16 option : {0, 2}) {
      SCOPED_TRACE(testing::Message() << k << " " << option);
      SetUp();
      state(5);
      wr16(kGp - 0x6022, 60);
      wr16(kGp - 0x6766, static_cast<u16>(k));
      wr16(kGp - 0x74D8, option);
      const Frame r = frame(0, 0);
      EXPECT_EQ(rd16(kGp - 0x6022), 59u);
      EXPECT_EQ(rd16(kT), 5u);
      const harness::StubCall* t = first_call(r.o, 0x3C6C60);
      ASSERT_TRUE(t);
      EXPECT_EQ(t->a[0], 0x5238E0u);
      EXPECT_EQ(t->a[1], k ? 0x44444444u : 0x33333333u);
      EXPECT_EQ(t->a[2], 0xF0u);
      EXPECT_EQ(t->a[3], 10u);
      EXPECT_EQ(t->t[0], 8u);
      EXPECT_EQ(t->t[1], option ? 0xCu : 0x18u);
      EXPECT_EQ(t->t[2], k ? 0x22222222u : 0x11111111u);
      EXPECT_EQ(r.own, 95u);
    }
  }
  // The walk starts on the frame that finds the count at 0 or below. That frame saves both
  // position words, which state 6 then uses as the origin for its distances.
  for (const i16 cnt : {i16{0}, i16{-3}}) {
    SetUp();
    state(5);
    wr16(kGp - 0x6022, static_cast<u16>(cnt));
    wr32(kO + 4, 0xFFFFFF00);
    wr32(kO + 0xC, 0x1234);
    const Frame r = frame(0, 0);
    EXPECT_EQ(rd16(kT), 6u);
    EXPECT_EQ(rd32(kGp - 0x6014), 0xFFFFFF00u);
    EXPECT_EQ(rd32(kGp - 0x6010), 0x1234u);
    EXPECT_EQ(rd16(kGp - 0x6030), 1u);
    EXPECT_EQ(rd32(kPhase), 2u);
    EXPECT_EQ(rd16(kGp - 0x6768), kG);
    EXPECT_FALSE(called(r.o, 0x3C6C60));
    EXPECT_EQ(r.own, 85u);
  }
}

// The walk's distance by t = frame counter - 25 and the direction's ratio.
TEST_F(Throw, StateSixWalksForwardByTheStatedDistance) {
  // Three pieces: 256 * t up to 25; then 256 * t - (t - 25)^2, so t = 49 gives 12544 - 576 =
  // 11968; and from 50, with u = t - 50, 206 * u - 4 * u^2 + 12175, so t = 74 gives 4944 - 2304 +
  // 12175 = 14815. From 75 on it stays at 14825.
  const struct {
    i16 t;
    i32 d;
  } cases[] = {{1, 256},     {24, 6144},  {25, 6400},  {49, 12544 - 576}, {50, 14825 - 0}, {74, 206 * 24 - (4 * 576 - 12175)},
               {75, 14825}, {200, 14825}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.t);
    SetUp();
    state(6);
    wr16(kGp - 0x601C, static_cast<u16>(k.t + 25));
    wr16(kO + 0x1A, 512);
    wr32(kGp - 0x7700, bits(0.5f));
    wr32(kGp - 0x76F8, bits(0.25f));
    wr32(kGp - 0x6014, static_cast<u32>(-300));
    wr32(kGp - 0x6010, 1000);
    answers_in_turn::answers[kSin] = {{0, bits(0.25f)}};
    answers_in_turn::answers[kCos] = {{0, bits(0.5f)}};
    const Frame r = frame(0, 0);
    // For t = 50 the expected distance is worked out here and not taken from the row: 12175, which
    // is also 256 * 50 - 25^2, so the second and third pieces meet.
    const i32 d = k.t == 50 ? 206 * 0 - (0 - 12175) : k.d;
    EXPECT_EQ(static_cast<i32>(rd32(kO + 0xC)), d + 1000);
    // The sideways part is the distance times sine over cosine, 0.25 / 0.5, truncated before the
    // origin is added: t = 74 gives 7407.5, then 7407 - 300 = 7107.
    EXPECT_EQ(static_cast<i32>(rd32(kO + 4)), fpu_cvt_w(fpu_mul(fpu_cvt_s(d), bits(0.5f))) - 300);
    EXPECT_EQ(first_call(r.o, kSin)->f12, bits(256.0f));
    EXPECT_EQ(first_call(r.o, kCos)->f12, bits(128.0f));
    EXPECT_FALSE(called(r.o, 0x375AA8));
  }
}

TEST_F(Throw, StateSixAtItsStartAndBeforeIt) {
  // The walk's motion is started only on the frame where t is exactly 0, a counter of 25. Neither
  // that frame nor an earlier one moves the position.
  for (const i16 t : {i16{0}, i16{-1}, i16{-0x7FF0}}) {  // the last: a frame counter with bit 15 set
    SCOPED_TRACE(t);
    SetUp();
    state(6);
    wr16(kGp - 0x601C, static_cast<u16>(t + 25));
    wr16(kO + 0x1A, static_cast<u16>(-512));
    wr32(kO + 4, 77);
    wr32(kO + 0xC, 88);
    const Frame r = frame(0, 0);
    EXPECT_EQ(rd32(kO + 4), 77u);
    EXPECT_EQ(rd32(kO + 0xC), 88u);
    EXPECT_FALSE(called(r.o, kSin));
    const harness::StubCall* m = first_call(r.o, 0x375AA8);
    EXPECT_EQ(m != nullptr, t == 0);
    if (m) {
      EXPECT_EQ(m->a[0], sx(0xFFFF8111u));  // +0x1E and +0x2C signed
      EXPECT_EQ(m->a[1], 0x222u);
      EXPECT_EQ(m->a[2], rd16(0x5236A0 + 8 * 2 + 4));
    }
  }
  // The walk's motion call: +0x1E with bit 15 clear, +0x2C with it set, row -1 with a half below 0x8000.
  SetUp();
  state(6);
  wr16(kGp - 0x601C, 25);
  wr16(kO + 0x1E, 0x0111);
  wr16(kO + 0x2C, 0x8222);
  wr16(kO + 0x2A, 0xFFFF);
  wr16(0x5236A0 - 8 + 4, 0x1234);  // the entry before the table's first
  const Frame w = frame(0, 0);
  const harness::StubCall* m = first_call(w.o, 0x375AA8);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->a[0], 0x111u);
  EXPECT_EQ(m->a[1], sx(0xFFFF8222u));
  EXPECT_EQ(m->a[2], 0x1234u);
  // A negative direction takes the other factors.
  SetUp();
  state(6);
  wr16(kGp - 0x601C, 30);
  wr16(kO + 0x1A, static_cast<u16>(-512));
  // The sine's and cosine's angles have separate factors: -512 * 0.125 = -64 and -512 * 2 = -1024.
  // Different values show that the two are not swapped.
  wr32(kGp - 0x76FC, bits(0.125f));
  wr32(kGp - 0x76F4, bits(2.0f));
  answers_in_turn::answers[kSin] = {{0, bits(0.25f)}};
  answers_in_turn::answers[kCos] = {{0, bits(0.5f)}};
  const Frame r = frame(0, 0);
  EXPECT_EQ(first_call(r.o, kSin)->f12, bits(-64.0f));
  EXPECT_EQ(first_call(r.o, kCos)->f12, bits(-1024.0f));
}

TEST_F(Throw, StatesSixAndSevenEndTheirMotions) {
  // State 6 makes kG the current motion whatever was there, and once it has run out moves to kH
  // and state 7. State 7 replaces only kF, and only after its end; kE stays even with length 1. At
  // counter 30, length 29 is over and 30 is not.
  const struct {
    i16 st;
    u16 cur;
    u64 length;
    u16 after;
    i16 state_after;
    u64 own;  // 0: not asserted
    u16 counter = 30;
  } cases[] = {{6, 0, 29, kH, 7, 0}, {6, 0, 30, kG, 6, 0}, {7, kF, 29, kC, 7, 85}, {7, kF, 30, kF, 7, 80},
               {7, kE, 1, kE, 7, 72},
               // A frame counter with bit 15 set is below the length.
               {6, 0, 29, kG, 6, 0, 0x8005}, {7, kF, 29, kF, 7, 0, 0x8005}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.st << " " << k.cur << " " << k.length);
    SetUp();
    state(k.st);
    wr16(kGp - 0x601C, k.counter);
    wr16(kGp - 0x6768, k.cur);
    motion_lengths::length.fill(k.length);
    const Frame r = frame(0, 0);
    EXPECT_EQ(rd16(kGp - 0x6768), k.after);
    EXPECT_EQ(static_cast<i16>(rd16(kT)), k.state_after);
    if (k.own != 0) {
      EXPECT_EQ(r.own, k.own);
    }
  }
}

// The entries of the throw's two routines, each once.
using Info = kit::UnitInfo<0x3E8000>;

TEST_F(Throw, EveryEntryOfTheThrowEndsWithinItsRegions) {
  testsupport::StderrCapture quiet;  // entries past a return point end in the register dump of a miss
  const std::vector<u32> entries = harness::entries_in<Info>({{0x3EAE08, 0x3EBB80}});
  // The range covers both the motion-set routine at 0x3EAE08 and the frame routine at 0x3EAF78.
  // The fixed count makes a change in the list of entries show up here instead of silently
  // shrinking the sweep.
  ASSERT_EQ(entries.size() - 1, 40u);
  const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                 [](EeContext& c) {
                                                   random_words::next = 0;
                                                   c.gpr[s4].lo = kO;
                                                   // An entry in the middle of a routine skips the code
                                                   // that loads the saved registers, so they get the
                                                   // record addresses and table bases here. The frame
                                                   // size of 0xD0 matches the stack frame such an entry
                                                   // expects to find.
                                                   c.gpr[s3].lo = kT;
                                                   c.gpr[s2].lo = 0x1FC0000;
                                                   c.gpr[s1].lo = 0x520000;
                                                   c.gpr[a0].lo = kO;
                                                   c.gpr[a1].lo = kT;
                                                   for (const u32 r : {s0, s5, s6, a2, a3}) c.gpr[r].lo = 0;
                                                 }),
                             .max_dispatches = 100000,
                             .writes = kThrowWrites,
                             .frame = 0xD0};
  for (const auto& f : harness::sweep_entries<Info>(entries, setup)) ADD_FAILURE() << f;
}

}  // namespace
