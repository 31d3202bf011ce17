// The play control of unit 0x3EC000: the ball's snapshot and restore, the
// prompt, the rest test, the sliding banners, the icon row, the rank banner,
// the next phase, the target search and the timed banner. Their callees
// outside the unit answer in turn (units 0x374000, 0x398000, 0x3C4000,
// 0x3CC000, 0x3D8000, 0x3DC000, 0x3E4000 and 0x3E8000), the vector helpers of
// unit 0x348000 run real. The banner tables, the texts' addresses, the
// result records, the gp-relative values and the targets are game data:
// fixtures.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "generated/helpers/fpu.h"
#include "generated/units/common/all_entries.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/store_order.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/watched_stores.h"
#include "tests/support/capture_stderr.h"

// Drives the recompiled play routines one at a time in an emulated register and memory context and
// checks what they leave behind. An init lambda fills emulated RAM and argument registers, the
// fixture's run() executes the routine, and the test then reads result registers, gp-relative
// halfwords, the ordered list of outgoing calls, store order and cycle counts. Callees outside the
// unit are stubs that take their results from one global answers table and may be watched through
// one global hook, so both must be reset between tests. Calls that stay inside the unit run for
// real, which is why one routine's expected call list can contain another's calls.
ANSWERS_IN_TURN_UNIT(00374000)
ANSWERS_IN_TURN_UNIT(00398000)
ANSWERS_IN_TURN_UNIT(003c4000)
ANSWERS_IN_TURN_UNIT(003cc000)
ANSWERS_IN_TURN_UNIT(003d8000)
ANSWERS_IN_TURN_UNIT(003dc000)
ANSWERS_IN_TURN_UNIT(003e4000)
ANSWERS_IN_TURN_UNIT(003e8000)

namespace {

using namespace unit_test;

u32 fbits(float f) { return std::bit_cast<u32>(f); }
float fval(u32 b) { return std::bit_cast<float>(b); }

// The halfword helpers subtract their offset from kGp, so the game variables used here lie below
// 0x300000. kSp is the stack pointer a run starts with; a routine's own frame lies below it, for
// example at kSp - 0x40 for the two sliding banners.
constexpr u32 kGp = 0x300000, kSp = 0x1F0000;
// The ball is 0x80 bytes and the bodies follow it directly: ten of 0x180 bytes, 0xF00 in all.
// Result records are 94 bytes apart, so record 3 starts at 0x1FC62FA, inside the 0x80 bytes at
// kCopy. A fixture that fills the copy after the records therefore overwrites record 3.
constexpr u32 kBall = 0x1FC51E0, kBodies = 0x1FC5260, kResults = 0x1FC61E0, kCopy = 0x1FC62C0;
// Entry addresses inside the stubbed units. A call is recognised by its target address, so these
// names make the expected call lists readable.
constexpr u32 kSound = 0x374CD8, kCommand = 0x39A168, kText = 0x3C6C60, kSprite = 0x3CE258;
constexpr u32 kBand = 0x3DBCF0, kBandStart = 0x3DEB80, kMessage = 0x3E5268;

// Picks a little-endian halfword out of its aligned word: bit 1 of the address selects the upper
// half. An address ending in 6 reads the word at 4 and shifts it right by 16.
u16 rd16(u32 a) { return static_cast<u16>(rd32(a & ~3u) >> (8 * (a & 2))); }
// Read, modify and write of the whole word, so the neighbouring halfword keeps its value. The
// address must be even, since bit 0 is ignored.
void wr16(u32 a, u16 v) {
  const u32 w = rd32(a & ~3u), sh = 8 * (a & 2);
  wr32(a & ~3u, (w & ~(0xFFFFu << sh)) | (u32{v} << sh));
}
// The offset counts downward from kGp: g16(0x6046) reads 0x2F9FBA. A loop that lowers the offset
// therefore walks upward through memory.
u16 g16(u32 off) { return rd16(kGp - off); }
void s16(u32 off, u16 v) { wr16(kGp - off, v); }

// Where the routines store: the records around the bodies, the gp-relative
// values they are described to write.
const harness::Spans kPlayWrites = {{0x1FC51D4, 4}, {kBall, 0x80}, {kBodies, 0xF00}, {0x1FC62A0, 2},
                                    {kCopy, 0x80}, {kGp - 0x6048, 0x30}, {kGp - 0x66E0, 4},
                                    {kGp - 0x6738, 0xC}, {kGp - 0x69C0, 4}};

// Keeps the order of the calls and their repetitions, so comparing the list checks the sequence
// and the number of calls at once.
std::vector<u32> targets(const harness::Outcome& o) {
  std::vector<u32> r;
  for (const auto& k : o.calls) r.push_back(k.target);
  return r;
}

// What an observer noted during the last plain run of Play::run.
std::vector<u32>& seen() {
  // The observers here are lambdas without captures, so what they note has to go through a
  // function with static storage instead of a local of the test.
  static std::vector<u32> v;
  return v;
}

// The emulated RAM, the answers and the observer are global and outlive a test object. The
// fixture's job is to bring them to a known state before each test and to give the tests one way
// of running a routine.
class Play : public testing::Test {
 protected:
  // Zeroes the gp-relative variables and 0x1400 bytes from 0x1FC5000, which cover the ball, the
  // ten bodies, records 0 to 3 and the copy. This happens once per test, not once per case, so a
  // loop over cases must write every value its routine depends on.
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    answers_in_turn::answers.clear();
    answers_in_turn::observe = nullptr;
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    std::memset(ram(0x1FC5000), 0, 0x1400);
  }
  // The hook is global, so it is dropped here as well for tests that leave early through an ASSERT
  // and skip their own reset.
  void TearDown() override { answers_in_turn::observe = nullptr; }
  // Builds a run description whose register marks come from from_marked and whose allowed store
  // ranges are kPlayWrites. The frame argument is for tests that enter a routine in its middle,
  // where the prologue that makes room on the stack has been skipped.
  static harness::Setup setup(std::function<void(EeContext&)> init, u32 frame = 0) {
    return {.init = from_marked(kSp, kGp,
                                [init = std::move(init)](EeContext& c) {
                                  // Has to come before the test's own init, because many inits
                                  // store new answers for the run that is about to start.
                                  answers_in_turn::restart();
                                  init(c);
                                }),
            .writes = kPlayWrites,
            .frame = frame};
  }
  // Three modes, then the plain run whose calls and memory the test reads.
  static harness::Outcome run(u32 start, const harness::Setup& s) {
    // The checked run comes first and its outcome is used just for the finished flag. EXPECT is
    // needed here because gtest's ASSERT macros work only in functions returning void.
    const harness::Outcome o = harness::checked_run(start, s);
    EXPECT_TRUE(o.finished);
    harness::reset_run();
    // Observers also fire during the checked run above. Without the clear, seen() would hold the
    // notes of several runs and its indices would no longer match the calls of the returned
    // outcome.
    seen().clear();
    return harness::run(start, harness::Mode::plain, s);
  }
};

// ---- snapshot and restore ------------------------------------------------------------------

void distinct_ball() {
  // The ball's words rise from 0x81000000, the copy's fall from 0x7E000000; at offset 4 they are
  // 0x85040404 and 0x7DFBF7F4. No two words agree, so a copy in the wrong direction or shifted by
  // a word shows in the comparison.
  for (u32 i = 0; i < 0x80; i += 4) wr32(kBall + i, 0x81000000u + i * 0x01010101u);
  for (u32 i = 0; i < 0x80; i += 4) wr32(kCopy + i, 0x7E000000u - i * 0x00010203u);
}

// The snapshot copies the 0x80 ball bytes to kCopy, clears four halfword flags, saves the halfword
// at gp-0x601C to gp-0x6038 and calls 0x3E92E0 twice. The test fills the surrounding variables
// with distinct values first, so a stray store is noticed as well.
TEST_F(Play, SnapshotKeepsTheBallAndTheCountAndClearsTheFlags) {
  std::vector<u64> lo, hi;
  // Saves LO and HI as they stand at each call, in scratch memory at 8 bytes per call. The final
  // context would show them just once, at the end of the routine. The second call has index 1, so
  // its pair lands at 0x100008.
  answers_in_turn::observe = [](EeContext& c, u32 t) {
    if (t == 0x3E92E0) {
      wr32(0x100000 + 8 * static_cast<u32>(answers_in_turn::calls_of(t)), static_cast<u32>(c.lo.lo));
      wr32(0x100004 + 8 * static_cast<u32>(answers_in_turn::calls_of(t)), static_cast<u32>(c.hi.lo));
    }
  };
  const harness::Setup s = setup([](EeContext&) {
    distinct_ball();
    // Gives each halfword in the range its own value. The sum wraps to 16 bits: 0xA000 + 0x6046
    // becomes 0x0046, still not zero, so clearing that flag is visible.
    for (u32 off = 0x6048; off > 0x6018; off -= 2) s16(off, static_cast<u16>(0xA000 + off));
    // The sign bit is set so that the saved copy is compared over its full 16 bits.
    s16(0x601C, 0x8123);
    answers_in_turn::answers[0x3E92E0] = {{0, 0}};
  });
  (void)lo;
  (void)hi;
  const harness::Outcome o = run(0x3EF1D0, s);
  EXPECT_EQ(0, std::memcmp(ram(kCopy), ram(kBall), 0x80));
  for (u32 off = 0x6048; off > 0x6018; off -= 2) {
    // Four offsets must be cleared and gp-0x6038 must receive the value of gp-0x601C. The other
    // offsets must still hold their fill, which turns the loop into a check for stores next to the
    // wanted ones.
    const u16 want = off == 0x6036 || off == 0x6046 || off == 0x602E || off == 0x6034 ? 0
                     : off == 0x6038                                                 ? 0x8123
                     : off == 0x601C                                                 ? 0x8123
                                                                                     : static_cast<u16>(0xA000 + off);
    EXPECT_EQ(g16(off), want) << std::hex << off;
  }
  const auto calls = stub_calls_to(o, 0x3E92E0);
  ASSERT_EQ(calls.size(), 2u);
  // The first argument is the address just past the 0x80 bytes of the copy, the second lies 6
  // bytes further on. That step is the product the LO check below looks at.
  EXPECT_EQ(calls[0].a[0], 0x1FC6340u);
  EXPECT_EQ(calls[1].a[0], 0x1FC6346u);
  EXPECT_EQ(calls[0].a[1], 3u);
  EXPECT_EQ(calls[1].a[1], 3u);
  // The flags in their order, then the copy of the count.
  EXPECT_EQ(store_order::addresses(o, kGp - 0x6048, kGp - 0x6018),
            (std::vector<u32>{kGp - 0x6036, kGp - 0x6046, kGp - 0x602E, kGp - 0x6034, kGp - 0x6038}));
  // The product by 6 with MULT: LO 6, HI 0 at the second call.
  EXPECT_EQ(rd32(0x100008), 6u);
  EXPECT_EQ(rd32(0x10000C), 0u);
  // Head 15, four copy steps of 11, 8, two calls of 4 + 4, the epilogue 6.
  EXPECT_EQ(o.cycles, 15u + 4 * 11 + 8 + 2 * 8 + 6);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, ra}));
}

// The restore is the way back: copy to ball, with several flags set on top. It takes the saved
// halfword at gp-0x6038, adds 10 and stores the sum at gp-0x601C, while the saved halfword itself
// stays.
TEST_F(Play, RestoreCopiesTheBallBackRaisesTheCountAndSetsTheFlags) {
  // Both values matter because the mode test is for nonzero: 0x8000 is negative as a signed
  // halfword and must still take the extra store.
  for (const u16 mode : {0, 0x8000}) {
    SCOPED_TRACE(mode);
    const harness::Setup s = setup([mode](EeContext&) {
      distinct_ball();
      for (u32 off = 0x6048; off > 0x6018; off -= 2) s16(off, static_cast<u16>(0xB000 + off));
      // Lowering 0x8000 by one gives 0x7FFF, so the decrement is seen to work on a bare halfword
      // across the sign change.
      s16(0x603A, 0x8000);
      // Close enough to the top that adding 10 wraps: 0xFFFA + 10 is 0x10004, of which 0x0004 is
      // stored.
      s16(0x6038, 0xFFFA);
      s16(0x6030, mode);
      wr32(0x1FC62A0, 0x12345678);
      // The word before the one the routine writes. It must keep its value, so a store that is too
      // wide or too early is caught.
      wr32(0x1FC51D0, 0x55555555);
      wr32(0x1FC51D4, 0x66666666);
    });
    const harness::Outcome o = run(0x3EF290, s);
    EXPECT_EQ(rd32(0x1FC51D4), 3u);
    EXPECT_EQ(rd32(0x1FC51D0), 0x55555555u);
    // The expected words are computed from the fill formula instead of being read from kCopy, so
    // damage to the copy during the run cannot hide a wrong ball.
    for (u32 i = 0; i < 0x80; i += 4) EXPECT_EQ(rd32(kBall + i), 0x7E000000u - i * 0x00010203u) << i;
    EXPECT_EQ(g16(0x603A), 0x7FFF);
    EXPECT_EQ(g16(0x6046), 0);
    EXPECT_EQ(g16(0x602C), 0);
    EXPECT_EQ(g16(0x601C), 0x0004);  // 0xFFFA + 10
    EXPECT_EQ(g16(0x6028), 0);
    EXPECT_EQ(g16(0x6034), 1);
    EXPECT_EQ(g16(0x6038), 0xFFFA);
    EXPECT_EQ(g16(0x6036), static_cast<u16>(0xB000 + 0x6036));
    // In a nonzero mode the halfword at 0x1FC62A0 becomes 6 and the upper half of its word keeps
    // 0x1234. In mode 0 the word is not changed.
    EXPECT_EQ(rd32(0x1FC62A0), mode ? 0x12340006u : 0x12345678u);
    EXPECT_EQ(targets(o), std::vector<u32>{0x3EA140});
    EXPECT_EQ(store_order::addresses(o, kGp - 0x6048, kGp - 0x6018),
              (std::vector<u32>{kGp - 0x603A, kGp - 0x6046, kGp - 0x602C, kGp - 0x601C, kGp - 0x6028, kGp - 0x6034}));
    // Head 17, four copy steps of 11, the mode test 4 (+ 1 for the store),
    // the call's block 6, the tail 6.
    EXPECT_EQ(o.cycles, 17u + 44 + 4 + (mode ? 1 : 0) + 6 + 6);
  }
}

// ---- the prompt ----------------------------------------------------------------------------

TEST_F(Play, PromptBlinksOnBitsFourAndFiveOfTheOldCounter) {
  // The prompt needs a nonzero flag and a hold value that is not negative before it does anything.
  // Then it raises the counter in each call and draws if bit 4 or 5 was set before the raise. The
  // old value 0x0F draws nothing although the new one is 0x10; over 64 counts the prompt is dark
  // for 16 and visible for 48.
  const struct {
    const char* what;
    u16 flag, hold;
    u32 w;
    bool counted, drawn;
    u64 cycles;
  } cases[] = {
      {"no flag", 0, 0, 0x10, false, false, 8},
      {"held (negative)", 1, 0x8000, 0x10, false, false, 10},
      {"bits clear", 0xFFFF, 0, 0x0F, true, false, 16},
      {"bits clear, all others set", 1, 0, 0xFFFFFFCFu, true, false, 16},
      {"bit 4", 1, 0, 0x10, true, true, 23},
      {"bit 5", 1, 0, 0x20, true, true, 23},
      {"both", 1, 0, 0x7FFFFFFF, true, true, 23},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup([&k](EeContext&) {
      s16(0x602E, k.flag);
      s16(0x603A, k.hold);
      wr32(kGp - 0x6738, k.w);
      // A guard in the word after the counter, the one the first sliding banner uses for its
      // position. The prompt must not touch it.
      wr32(kGp - 0x6734, 0x3F3F3F3F);
    });
    const harness::Outcome o = run(0x3EF348, s);
    // A call that is refused by the flag or the hold leaves the counter alone, so the blink
    // resumes where it stopped. The sum is unsigned: 0x7FFFFFFF goes on to 0x80000000.
    EXPECT_EQ(rd32(kGp - 0x6738), k.counted ? k.w + 1 : k.w);
    EXPECT_EQ(rd32(kGp - 0x6734), 0x3F3F3F3Fu);
    const auto t = stub_calls_to(o, kText);
    ASSERT_EQ(t.size(), k.drawn ? 1u : 0u);
    if (k.drawn) {
      EXPECT_EQ(t[0].a[0], 0x523990u);
      EXPECT_EQ(t[0].a[1], 48u);
      EXPECT_EQ(t[0].a[2], 412u);
      EXPECT_EQ(t[0].a[3], 10u);
      // The fifth and sixth arguments travel in t0 and t1, which is why they are read from the t
      // array and not from the stack.
      EXPECT_EQ(t[0].t[0], 5u);
      EXPECT_EQ(t[0].t[1], 14u);
    }
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the rest test -------------------------------------------------------------------------

constexpr u32 kPin = kBodies + 0x180 * 6;

// The routine takes a body in a0 and tests six float fields, 3 cycles apart, stopping at the first
// that is not zero. With none it returns 0 and leaves the word at +0x170. With one it tests the
// distance: inside it returns 1 and keeps the word, outside it clears the word and returns whether
// it had been set.
TEST_F(Play, RestTestStopsAtTheFirstMovingFieldThenTestsTheDistance) {
  const struct {
    const char* what;
    i32 moving;  // index of the field set in 0x10, 0x14, 0x18, 0x50, 0x54, 0x58; -1 none
    u32 value;
    float x, z;
    u32 word;
    u64 v0;
    u32 word_after;
    u64 cycles;
  } cases[] = {
      {"at rest", -1, 0, 9000, 99000, 7, 0, 7, 22},
      {"-0.0 is at rest", 0, 0x80000000u, 9000, 99000, 7, 0, 7, 22},
      {"a denormal is at rest", 5, 0x00000001u, 9000, 99000, 7, 0, 7, 22},
      {"moving in x, inside", 0, fbits(1.0f), 300, 8400, 7, 1, 7, 5 + 13 + 2},
      {"moving in the last field, inside", 5, fbits(-0.5f), 300, 8400, 7, 1, 7, 5 + 15 + 13 + 2},
      {"moving in the fifth field, inside", 4, fbits(3.0f), 300, 8400, 7, 1, 7, 5 + 12 + 13 + 2},
      {"moving in the second field, inside", 1, fbits(-2.0f), 300, 8400, 7, 1, 7, 5 + 3 + 13 + 2},
      {"outside, word set", 2, fbits(2.0f), 300, 8401, 0x80000000u, 1, 0, 5 + 6 + 13 + 3 + 1 + 2},
      {"outside, word clear", 3, fbits(2.0f), -300, 7599, 0, 0, 0, 5 + 9 + 13 + 3 + 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup([&k](EeContext& c) {
      // The whole body is cleared, so a field outside the six that were meant cannot make the body
      // count as moving.
      std::memset(ram(kPin), 0, 0x180);
      // The cases measure from x 0 and z 8000: (300, 8400) gives 300 x 300 + 400 x 400 = 250000,
      // exactly the limit, and counts as inside. With z 8401 the sum is 250801 and lies outside.
      wr32(kPin + 0x00, fbits(k.x));
      // Far from any limit on purpose. The inside cases would fail if the second coordinate
      // entered the distance.
      wr32(kPin + 0x04, fbits(-5000.0f));
      wr32(kPin + 0x08, fbits(k.z));
      const u32 off[6] = {0x10, 0x14, 0x18, 0x50, 0x54, 0x58};
      // Still fields alternate between 0.0 and -0.0, so every case also shows that a set sign bit
      // alone does not count as movement.
      for (u32 i = 0; i < 6; ++i) wr32(kPin + off[i], i % 2 ? 0x80000000u : 0u);
      if (k.moving >= 0) wr32(kPin + off[k.moving], k.value);
      wr32(kPin + 0x170, k.word);
      wr32(kGp - 0x754C, fbits(250000.0f));  // 500 squared
      c.gpr[a0].lo = kPin;
    });
    const harness::Outcome o = run(0x3EF3A8, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(rd32(kPin + 0x170), k.word_after);
    EXPECT_EQ(o.cycles, k.cycles);
    // v0 carries the answer and is in this list, so the list names the registers excused from the
    // check. A register that is not named must come back as the run found it.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, at, v0, v1, a0, ra}));
  }
}

// ---- the first sliding banner --------------------------------------------------------------

void banner_tables() {
  // The first banner: T0 at 0x5F69D8, T1 at 0x5F69E0, T2 at 0x5F69E8.
  const u32 t[] = {0x11, 0x22, 0x101, 0x202, 0x31, 0x42};
  // Three pairs, each indexed by the mode. Mode 1 takes the second of each: 0x22 goes to the text
  // call as t1, 0x202 as a1 and 0x42 as t0.
  for (u32 i = 0; i < 6; ++i) wr32(0x5F69D8 + 4 * i, t[i]);
  // The second banner: U0 widths at 0x5F69F0, U1 at 0x5F6A00, U2 at 0x5F6A08.
  wr32(0x5F69F0, 200);
  // An odd width on purpose: (640 - 301) >> 1 is 169, so the rounding of the centre is covered,
  // while 200 gives an exact 220.
  wr32(0x5F69F4, 301);
  // No test expects this value or the next, so a wrong index into the widths shows up as a wrong
  // position.
  wr32(0x5F69F8, 0x99);
  wr32(0x5F69FC, 0x98);
  wr32(0x5F6A00, 0x51);
  wr32(0x5F6A04, 0x52);
  wr32(0x5F6A08, 0x61);
  wr32(0x5F6A0C, 0x62);
}

// One frame of the first banner: the state before it, the state after it, the drawn height and the
// result. A result of 1 means the banner is still running, 0 that this frame ended it.
struct SlideCase {
  const char* what;
  u16 mode;
  i16 n;
  float pos, speed;
  float pos_after, speed_after;
  i32 text_y;
  u64 v0;
};

// A normal frame adds the speed to the position and then 0.5 to the speed. From 361.0 on the
// position is set back to 360 and the raised speed is halved and turned: 355 + 6.5 = 361.5 with
// speed 7.0 becomes 360 with -3.5. A frame with count 0 sets -20 and 5 instead of sliding, and the
// count reaching 150 ends the banner.
TEST_F(Play, FirstBannerSlidesTheTextInAndBouncesAt360) {
  const SlideCase cases[] = {
      {"first frame", 0, 0, 77.0f, 9.0f, -20.0f, 5.0f, -20, 1},
      {"sliding", 0, 5, 100.0f, 12.5f, 112.5f, 13.0f, 112, 1},
      {"negative count is no first frame", 0, -5, 100.0f, 12.5f, 112.5f, 13.0f, 112, 1},
      {"360.75 does not stop it", 0, 7, 360.25f, 0.5f, 360.75f, 1.0f, 360, 1},
      {"361.0 stops and bounces", 0, 7, 360.5f, 0.5f, 360.0f, -0.5f, 360, 1},
      {"far past: bounced at half", 0, 9, 355.0f, 6.5f, 360.0f, -3.5f, 360, 1},
      {"the 150th frame ends it", 0, 149, 10.0f, 1.0f, 11.0f, 1.5f, 11, 0},
      {"the 149th does not", 0, 148, 10.0f, 1.0f, 11.0f, 1.5f, 11, 1},
      {"a negative position slides on", 0, 5, -100.0f, 3.0f, -97.0f, 3.5f, -97, 1},
      {"mode 1: the band and the message", 1, 3, 10.0f, 1.0f, 11.0f, 1.5f, 11, 1},
  };
  for (const SlideCase& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup([&k](EeContext&) {
      banner_tables();
      s16(0x6030, k.mode);
      // In mode 0 the banner waits until the bodies' words add up to this value. Body 2 holds 6,
      // which is more than 5, so none of these cases is held back.
      s16(0x603C, 5);
      for (u32 b = 0; b < 10; ++b) wr32(kBodies + 0x180 * b + 0x170, b == 2 ? 6 : 0);
      s16(0x6022, static_cast<u16>(k.n));
      wr32(kGp - 0x6734, fbits(k.pos));
      wr32(kGp - 0x6730, fbits(k.speed));
    });
    const harness::Outcome o = run(0x3EF470, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(fval(rd32(kGp - 0x6734)), k.pos_after);
    EXPECT_EQ(fval(rd32(kGp - 0x6730)), k.speed_after);
    // Compared as signed halfwords so that the case starting at -5 expects -4 and not a large
    // positive number.
    EXPECT_EQ(static_cast<i16>(g16(0x6022)), static_cast<i16>(k.n + 1));
    std::vector<u32> want;
    // The order is part of the check: the sounds and the opening command come before the text, the
    // band and message after it, and the closing command last.
    if (k.n == 0) want = {kSound, kSound, kCommand};
    want.push_back(kText);
    if (k.mode) want.insert(want.end(), {kBandStart, kBand, kMessage});
    if (k.v0 == 0) want.push_back(kCommand);
    EXPECT_EQ(targets(o), want);
    const auto t = stub_calls_to(o, kText);
    ASSERT_EQ(t.size(), 1u);
    const u32 m = k.mode ? 1 : 0;
    EXPECT_EQ(t[0].a[0], 0x5239A8u);
    EXPECT_EQ(t[0].a[1], m ? 0x202u : 0x101u);
    // The drawn height is the position cut to a whole number and passed sign-extended to 64 bits,
    // so -97.0 arrives as 0xFFFFFFFFFFFFFF9F.
    EXPECT_EQ(t[0].a[2], sx(static_cast<u32>(k.text_y)));
    EXPECT_EQ(t[0].a[3], 10u);
    EXPECT_EQ(t[0].t[0], m ? 0x42u : 0x31u);
    EXPECT_EQ(t[0].t[1], m ? 0x22u : 0x11u);
    const auto cmd = stub_calls_to(o, kCommand);
    if (k.n == 0) {
      const auto snd = stub_calls_to(o, kSound);
      EXPECT_EQ(snd[0].a[0], 0x10B1u);
      EXPECT_EQ(snd[1].a[0], 0x10B3u);
      EXPECT_EQ(snd[0].a[1], 0u);
      EXPECT_EQ(cmd[0].a[0], 0x20u);
      EXPECT_EQ(cmd[0].a[1], 0x14u);
    }
    if (k.v0 == 0) {
      // Taken from the back because a first frame also sends a command; the closing one is the
      // last of the list.
      EXPECT_EQ(cmd.back().a[0], 0x80u);
      EXPECT_EQ(cmd.back().a[1], 0x14u);
    }
    if (k.mode) {
      const auto band = stub_calls_to(o, kBand);
      // The timed banner expects the same six band arguments and the same message arguments, so a
      // change here usually has to be made there too.
      EXPECT_EQ(band[0].a[0], 0u);
      EXPECT_EQ(band[0].a[1], 0x185u);
      EXPECT_EQ(band[0].a[2], 0x280u);
      EXPECT_EQ(band[0].a[3], 0x30u);
      EXPECT_EQ(band[0].t[0], 0xFFFEu);
      EXPECT_EQ(band[0].t[1], 0x18181860u);
      const auto msg = stub_calls_to(o, kMessage);
      EXPECT_EQ(msg[0].a[0], 30u);
      EXPECT_EQ(msg[0].a[1], 390u);
      EXPECT_EQ(msg[0].a[2], 105u);
      EXPECT_EQ(msg[0].a[3], 0x60606080u);
      EXPECT_EQ(stub_calls_to(o, kBandStart)[0].a[0], 0u);
    }
  }
}

// The ten words are added as signed numbers and compared with a signed halfword. While the sum is
// below it the routine returns 0 without drawing, counting or moving. A result of 0 therefore
// stands for waiting as well as for having ended.
TEST_F(Play, FirstBannerWaitsInModeZeroForTheBodiesWords) {
  const struct {
    const char* what;
    u32 words[2];
    u16 target;
    bool runs;
  } cases[] = {
      {"sum below", {0xFFFFFFFFu, 3}, 3, false},  // -1 + 3 = 2 < 3
      {"sum reached", {1, 2}, 3, true},
      {"negative target", {0xFFFFFFFEu, 0}, 0xFFFE, true},  // -2 against -2
      {"below a negative target", {0xFFFFFFFDu, 0}, 0xFFFE, false},
      {"a negative sum below a positive target", {0xFFFFFFFFu, 0}, 3, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup([&k](EeContext&) {
      banner_tables();
      for (u32 b = 0; b < 10; ++b) wr32(kBodies + 0x180 * b + 0x170, 0);
      // The two values go into the first and the last body, so a loop that starts late or stops
      // early gets a wrong sum.
      wr32(kBodies + 0x170, k.words[0]);
      wr32(kBodies + 0x180 * 9 + 0x170, k.words[1]);
      s16(0x603C, k.target);
      s16(0x6022, 4);
      wr32(kGp - 0x6734, fbits(1.0f));
      wr32(kGp - 0x6730, fbits(1.5f));
    });
    const harness::Outcome o = run(0x3EF470, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.runs ? 1u : 0u);
    EXPECT_EQ(g16(0x6022), k.runs ? 5 : 4);
    EXPECT_EQ(stub_calls_to(o, kText).size(), k.runs ? 1u : 0u);
    EXPECT_EQ(fval(rd32(kGp - 0x6734)), k.runs ? 2.5f : 1.0f);
    if (!k.runs) {
      // Head 17 + 2, 9 to the loop, the sum 6 x 10, its test 4, the return 3.
      EXPECT_EQ(o.cycles, 19u + 9 + 60 + 4 + 3);
    }
  }
}

// Final memory cannot tell a single store from one that was overwritten. This test watches the two
// floats and shows that a bouncing frame first stores the slide, 361 and 1.0, and then 360 and
// -0.5 over it.
TEST_F(Play, FirstBannerStoresTheSlideThenTheBounceOverIt) {
  const struct {
    const char* what;
    i16 n;
    float pos, speed;
    std::vector<watched::Store> stores;
  } cases[] = {
      {"first frame: the start values", 0, 77.0f, 9.0f,
       {{kGp - 0x6734, fbits(-20.0f)}, {kGp - 0x6730, fbits(5.0f)}}},
      {"sliding: stored once", 5, 100.0f, 12.5f, {{kGp - 0x6734, fbits(112.5f)}, {kGp - 0x6730, fbits(13.0f)}}},
      {"bouncing: the slide, then 360 and the turned speed", 7, 360.5f, 0.5f,
       {{kGp - 0x6734, fbits(361.0f)},
        {kGp - 0x6730, fbits(1.0f)},
        {kGp - 0x6734, fbits(360.0f)},
        {kGp - 0x6730, fbits(-0.5f)}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup([&k](EeContext&) {
      banner_tables();
      // Mode 1 skips the wait for the bodies' words, so no sum has to be prepared.
      s16(0x6030, 1);
      s16(0x6022, static_cast<u16>(k.n));
      wr32(kGp - 0x6734, fbits(k.pos));
      wr32(kGp - 0x6730, fbits(k.speed));
    });
    (void)harness::checked_run(0x3EF470, s);
    harness::reset_run();
    // The watched range is the 8 bytes of position and speed. The run is repeated in plain mode
    // under the watch, after the reset, so the list holds the stores of one run.
    const auto got =
        watched::stores(kGp - 0x6734, kGp - 0x672C, [&] { (void)harness::run(0x3EF470, harness::Mode::plain, s); });
    EXPECT_EQ(got, k.stores);
  }
}

// The mode indexes the tables on the frame as an unsigned halfword: 0x8000
// reads 0x20000 bytes above them (a signed index would read as far below),
// waits for no words and draws the band as mode 1 does, at mode 1's charge.
// The words read there have the top bit set: passed on sign-extended.
TEST_F(Play, FirstBannerTakesTheModeUnsignedAsItsTableIndex) {
  // The base of the banner's frame, where its three tables stand 0x10 bytes apart. An index of
  // 0x8000 times 4 bytes is 0x20000, hence the distance used below.
  const u32 f = kSp - 0x40;
  u64 cycles[2] = {};
  for (const u16 mode : {1, 0x8000}) {
    SCOPED_TRACE(mode);
    const harness::Setup s = setup([mode, f](EeContext&) {
      banner_tables();
      s16(0x6030, mode);
      s16(0x603C, 0x7FFF);  // mode 0 would wait for this sum
      s16(0x6022, 3);
      wr32(kGp - 0x6734, fbits(10.0f));
      wr32(kGp - 0x6730, fbits(1.0f));
      for (u32 i = 0; i < 3; ++i) {
        // The words an unsigned index reaches: 0x80001110, 0x80002220 and 0x80003330. They end up
        // in t1, a1 and t0 of the text call.
        wr32(f + 0x20000 + 0x10 * i, 0x80000000u | 0x1110u * (i + 1));
        // The words a signed index would reach. They differ from those above, so a wrong extension
        // of the mode fails by value instead of reading chance data.
        wr32(f - 0x20000 + 0x10 * i, 0x8880u + i);
      }
    });
    const harness::Outcome o = run(0x3EF470, s);
    cycles[mode == 1 ? 0 : 1] = o.cycles;
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(g16(0x6022), 4);
    EXPECT_EQ(targets(o), (std::vector<u32>{kText, kBandStart, kBand, kMessage}));
    const auto t = stub_calls_to(o, kText);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].a[1], mode == 1 ? 0x202u : sx(0x80002220u));
    EXPECT_EQ(t[0].a[2], 11u);
    EXPECT_EQ(t[0].t[0], mode == 1 ? 0x42u : sx(0x80003330u));
    EXPECT_EQ(t[0].t[1], mode == 1 ? 0x22u : sx(0x80001110u));
  }
  EXPECT_EQ(cycles[1], cycles[0]);
}

// ---- the second sliding banner -------------------------------------------------------------

TEST_F(Play, SecondBannerSlidesFromItsSideAndStopsAtTheCentre) {
  // Record 0 brings the text from the left at x = 32n - width, a nonzero record from the right at
  // 640 - 32n, and both stop at the centre c. For side 0 from the right, n = 10 gives 320; n = 14
  // would give 192, which is past 220, so 220 is drawn. With side 1 the centre is 169 and 192 is
  // still on its way.
  const struct {
    const char* what;
    u16 k, j;
    i16 n;
    i32 x;
    u64 v0;
  } cases[] = {
      // c = (640 - 200) >> 1 = 220 for j = 0, (640 - 301) >> 1 = 169 for j = 1.
      {"from the right, first frame", 1, 0, 0, 640, 1},
      {"from the right", 2, 0, 10, 320, 1},
      {"from the right, held at c", 1, 0, 14, 220, 1},
      {"from the right, just at c", 1, 1, 14, 192, 1},
      {"from the left, first frame", 0, 1, 0, -301, 1},
      {"from the left", 0, 0, 12, 184, 1},
      {"from the left, held at c", 0, 1, 20, 169, 1},
      {"the 150th frame ends it", 0, 0, 149, 220, 0},
      {"from the right, a negative count", 1, 0, -5, 800, 1},
      {"from the right, far past the centre (x negative)", 1, 0, 25, 220, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup([&k](EeContext&) {
      banner_tables();
      // The fill 0xF0 has bit 0 clear, so a read of the wrong record makes the banner refuse. Just
      // the record under test gets a byte with that bit set.
      for (u32 r = 0; r < 3; ++r) std::memset(ram(kResults + 94 * r), 0xF0, 94);
      ram(kResults + 94 * k.k)[0] = 0x81;
      s16(0x6044, k.k);
      s16(0x602A, k.j);
      s16(0x6022, static_cast<u16>(k.n));
    });
    const harness::Outcome o = run(0x3EF660, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // The count goes up in each of these cases, the ending one included, so it stands at 150
    // afterwards.
    EXPECT_EQ(static_cast<i16>(g16(0x6022)), static_cast<i16>(k.n + 1));
    const auto t = stub_calls_to(o, kText);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].a[0], 0x5239A8u);
    EXPECT_EQ(t[0].a[1], sx(static_cast<u32>(k.x)));
    EXPECT_EQ(t[0].a[2], 360u);
    EXPECT_EQ(t[0].a[3], 10u);
    EXPECT_EQ(t[0].t[0], k.j ? 0x62u : 0x61u);
    EXPECT_EQ(t[0].t[1], k.j ? 0x52u : 0x51u);
    std::vector<u32> want = {kText};
    // Here the text comes before the sounds of the first frame, the other way round from the first
    // banner.
    if (k.n == 0) want.insert(want.end(), {kSound, kSound, kCommand});
    if (k.v0 == 0) want.push_back(kCommand);
    EXPECT_EQ(targets(o), want);
    if (k.n == 0) {
      const auto snd = stub_calls_to(o, kSound);
      // The first sound depends on the side, the second is the same for both.
      EXPECT_EQ(snd[0].a[0], k.j ? 0x10AFu : 0x10B0u);
      EXPECT_EQ(snd[1].a[0], 0x10B4u);
      EXPECT_EQ(stub_calls_to(o, kCommand)[0].a[0], 0x20u);
    }
    // The record's product by 94 with MULT.
    EXPECT_EQ(o.ctx.lo.lo, u64{94u * k.k});
    EXPECT_EQ(o.ctx.hi.lo, 0u);
  }
}

// A refusal returns 0, makes no call and leaves the count at 3. The cycle sums show the order of
// the tests: the record bit, then the mode, then the ten bodies' words.
TEST_F(Play, SecondBannerRefusesWithoutItsRecordBitInModeOneOrWithAWordSet) {
  const struct {
    const char* what;
    u8 byte;
    u16 mode;
    u32 word9;
    u64 cycles;
  } cases[] = {
      // Head 24 + 2; the mode test 1 + 2; 7 to the loop, 4 + 2 per body, its
      // test 2; the return 2 + 2.
      {"bit 0 clear", 0xFE, 0, 0, 26 + 4},
      {"mode 1", 0x01, 1, 0, 26 + 3 + 4},
      {"mode 0x8000", 0x01, 0x8000, 0, 26 + 3 + 4},
      {"a body's word (sign bit)", 0x01, 0, 0x80000000u, 26 + 3 + 7 + 60 + 2 + 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup([&k](EeContext&) {
      banner_tables();
      // The byte 0xFE of the first case has every bit but bit 0 set, so no other bit can stand in
      // for it.
      ram(kResults + 94 * 2)[0] = k.byte;
      s16(0x6044, 2);
      s16(0x6030, k.mode);
      // The word is put into the last body, which makes the loop pass over all ten before it
      // refuses: 10 x 6 = 60 cycles.
      wr32(kBodies + 0x180 * 9 + 0x170, k.word9);
      s16(0x6022, 3);
    });
    const harness::Outcome o = run(0x3EF660, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(g16(0x6022), 3);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// The side indexes the widths on the frame as an unsigned halfword: 0x8000
// reads 0x20000 bytes above them; on a first frame any side but 0 sounds
// 0x10AF.
TEST_F(Play, SecondBannerTakesTheSideUnsignedAsItsTableIndex) {
  const u32 f = kSp - 0x40;
  u64 cycles[2] = {};
  for (const u16 j : {1, 0x8000}) {
    SCOPED_TRACE(j);
    const harness::Setup s = setup([j, f](EeContext&) {
      banner_tables();
      ram(kResults)[0] = 0x81;
      s16(0x6044, 0);
      s16(0x602A, j);
      s16(0x6022, 0);
      // The words passed on with the top bit set: sign-extended.
      const u32 up[3] = {200, 0x80007772u, 0x80007771u}, down[3] = {300, 0x8882, 0x8881};
      for (u32 i = 0; i < 3; ++i) {
        wr32(f + 0x20000 + 0x10 * i, up[i]);
        wr32(f - 0x20000 + 0x10 * i, down[i]);
      }
    });
    const harness::Outcome o = run(0x3EF660, s);
    cycles[j == 1 ? 0 : 1] = o.cycles;
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(g16(0x6022), 1);
    EXPECT_EQ(targets(o), (std::vector<u32>{kText, kSound, kSound, kCommand}));
    const auto t = stub_calls_to(o, kText);
    ASSERT_EQ(t.size(), 1u);
    // From the left: x = 0 - the width.
    EXPECT_EQ(t[0].a[1], sx(j == 1 ? static_cast<u32>(-301) : static_cast<u32>(-200)));
    EXPECT_EQ(t[0].t[0], j == 1 ? 0x62u : sx(0x80007771u));
    EXPECT_EQ(t[0].t[1], j == 1 ? 0x52u : sx(0x80007772u));
    EXPECT_EQ(stub_calls_to(o, kSound)[0].a[0], 0x10AFu);
  }
  EXPECT_EQ(cycles[1], cycles[0]);
}

// The record number is read unsigned: 0x8000 puts the record 0x2F0000 past
// the first, at 0x22B61E0, which the RAM's mirror maps to 0x2B61E0 (a signed
// number would put it at 0x1CD61E0).
TEST_F(Play, SecondBannerTakesTheRecordNumberUnsigned) {
  for (const u8 bit : {0, 1}) {
    SCOPED_TRACE(bit);
    const harness::Setup s = setup([bit](EeContext&) {
      banner_tables();
      ram(0x2B61E0)[0] = bit;
      // The address a signed record number would lead to holds the opposite bit, so a wrong
      // extension fails in both rounds of the loop.
      ram(0x1CD61E0)[0] = static_cast<u8>(bit ^ 1);
      s16(0x6044, 0x8000);
      s16(0x602A, 0);
      s16(0x6022, 3);
    });
    const harness::Outcome o = run(0x3EF660, s);
    // The bit in the record alone decides here: with 0 the banner refuses and the count stays,
    // with 1 it runs and returns 1.
    EXPECT_EQ(o.ctx.gpr[v0].lo, bit);
    EXPECT_EQ(g16(0x6022), bit ? 4 : 3);
    EXPECT_EQ(targets(o), bit ? std::vector<u32>{kText} : std::vector<u32>{});
    if (bit) {
      // From the right: 640 - 32 x 3, kept past the centre 220.
      EXPECT_EQ(stub_calls_to(o, kText).at(0).a[1], 544u);
    }
    EXPECT_EQ(o.ctx.lo.lo, u64{0x8000u * 94});
    EXPECT_EQ(o.ctx.hi.lo, 0u);
  }
}

// ---- the icon row --------------------------------------------------------------------------

TEST_F(Play, IconRowDrawsThreeOrMoreAtTheCentredSpacing) {
  // Counts below three, the negative one included, draw nothing. From three on the icons stand 36
  // apart and start at (644 - 36n) >> 1: three icons are at 268, 304 and 340, and twenty begin at
  // -38, off the left edge.
  for (const i32 n : {-1, 0, 1, 2, 3, 5, 20}) {
    SCOPED_TRACE(n);
    std::vector<u32> depth;
    // The routine changes the depth word for its own drawing and puts the old value back, so it
    // can be observed just while a sprite call is under way.
    answers_in_turn::observe = [](EeContext&, u32 t) {
      if (t == kSprite) seen().push_back(rd32(kGp - 0x69C0));
    };
    const harness::Setup s = setup([n](EeContext& c) {
      wr32(kGp - 0x69C0, 0x00123450);
      c.gpr[a0].lo = sx(static_cast<u32>(n));
    });
    harness::reset_run();
    const harness::Outcome o = run(0x3EF818, s);
    // The value from before the call must be back, whatever number of icons was drawn.
    EXPECT_EQ(rd32(kGp - 0x69C0), 0x00123450u);
    const auto sp_calls = stub_calls_to(o, kSprite);
    ASSERT_EQ(sp_calls.size(), n >= 3 ? static_cast<size_t>(n) : 0u);
    for (size_t i = 0; i < sp_calls.size(); ++i) {
      EXPECT_EQ(sp_calls[i].a[0], 1u);
      EXPECT_EQ(sp_calls[i].a[1], 0x47u);
      EXPECT_EQ(sp_calls[i].a[2], 0x48u);
      // The shift is arithmetic and the result sign-extended, which matters for twenty icons,
      // where 644 - 720 is negative.
      EXPECT_EQ(sp_calls[i].a[3], sx(static_cast<u32>(((644 - n * 36) >> 1) + 36 * static_cast<i32>(i))));
      EXPECT_EQ(sp_calls[i].t[0], 0x128u);
      EXPECT_EQ(seen()[i], 0xFFFF0u);  // the depth while drawing
    }
    if (n < 3) {
      // The unchanged value alone would not exclude a store of the same value, so the list of
      // stores is searched as well.
      for (const harness::Span& st : o.stores) EXPECT_NE(st.addr, kGp - 0x69C0);
      EXPECT_EQ(o.cycles, 11u + 7);  // the count test, the epilogue
    } else {
      // Head 11, 9, per icon 5 + 2 and 1 + 2, the restore 1, the epilogue 7.
      EXPECT_EQ(o.cycles, 11u + 9 + static_cast<u64>(n) * 10 + 1 + 7);
    }
    answers_in_turn::observe = nullptr;
  }
}

// ---- the rank banner -----------------------------------------------------------------------

constexpr u32 kEntries = 0x700000;

void rank_tables(bool bit1) {
  const u16 h[6] = {0x0010, 0x0020, 0xFF38, 0x0040, 0x0050, 0x0060};
  // Two halfwords go into each word, the earlier one in the low half. 0xFF38 is -200 as a signed
  // halfword and tests the sign extension of the position.
  for (u32 i = 0; i < 6; i += 2) wr32(0x5239C8 + 2 * i, h[i] | (u32{h[i + 1]} << 16));
  for (u32 i = 0; i < 6; ++i) wr32(0x523A18 + 4 * i, 0x700 + i);
  // Bit 1 is the one under test. The other bits are set in both values, so the routine cannot pass
  // by looking at one of them.
  s16(0x74D8, bit1 ? 0xFFFF : 0xFFFD);
}

// Entries: the bytes b1.. b12; the table byte at 13 + b is 10 for a pass.
void entries(std::initializer_list<i8> b, u32 passing) {
  std::memset(ram(kEntries), 0, 0x40);
  // Byte 0 lies before the entries, which start at byte 1. The value 0x55 is odd, so a scan
  // beginning one byte early would fail at once.
  ram(kEntries)[0] = 0x55;
  u32 i = 1;
  for (const i8 v : b) ram(kEntries)[i++] = static_cast<u8>(v);
  // A set bit k puts 10 at byte 13 + k and a clear one 11. The mask repeats after 32 bits, so bits
  // 0 to 7 also decide bytes 45 to 52. This loop runs after the entries are written and must stay
  // above them, at 13 and up.
  for (u32 k = 0; k < 40; ++k) ram(kEntries + 13 + k)[0] = (passing >> (k % 32)) & 1 ? 10 : 11;
}

// The scan goes through up to twelve entries and stops at the first that is odd or whose table
// byte is not 10. The number passed gives the rank: 1, 2, 3 and 4 give 0, 1, 2 and 3, and twelve
// gives 5. Three entries beginning with 24 give 4, but a leading 24 changes nothing for two or
// twelve.
TEST_F(Play, RankBannerCountsTheEntriesRanksAndSounds) {
  const struct {
    const char* what;
    std::vector<i8> b;
    u32 pass;  // bit k: the table byte at 13 + k is 10
    i16 count, rank;
    u32 sound;
  } cases[] = {
      {"one", {2, 4}, 1u << 2, 1, 0, 0x10B2},
      {"two", {2, 4, 7}, (1u << 2) | (1u << 4), 2, 1, 0x1057},
      {"three", {2, 4, 6, 1}, (1u << 2) | (1u << 4) | (1u << 6), 3, 2, 0x1046},
      {"three, the first 24", {24, 4, 6, 1}, (1u << 24) | (1u << 4) | (1u << 6), 3, 4, 0x1046},
      {"two, the first 24", {24, 4, 1}, (1u << 24) | (1u << 4), 2, 1, 0x1057},
      {"four", {2, 4, 6, 8, 3}, 0x154, 4, 3, 0x1057},
      {"five, the sixth odd", {2, 2, 2, 2, 2, 3}, 1u << 2, 5, 3, 0x1057},
      {"twelve", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, 1u << 2, 12, 5, 0x1058},
      {"twelve, the first 24", {24, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, (1u << 24) | (1u << 2), 12, 5, 0x1058},
      {"a negative entry", {-2, 3}, 0, 1, 0, 0x10B2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup([&k](EeContext& c) {
      rank_tables(false);
      // Starts with every table byte failing, then the cases add their own. Entries left at 0 fail
      // too, because byte 13 is not 10 unless bit 0 of the mask is set.
      entries({}, 0);
      ram(kEntries)[0] = 0x55;
      for (size_t i = 0; i < k.b.size(); ++i) ram(kEntries + 1 + static_cast<u32>(i))[0] = static_cast<u8>(k.b[i]);
      for (u32 t = 0; t < 32; ++t)
        if (k.pass >> t & 1) ram(kEntries + 13 + t)[0] = 10;
      // The negative entry: -2 reads the byte at 11, an entry byte made 10.
      if (k.b.size() == 2 && k.b[0] == -2) ram(kEntries + 11)[0] = 10;
      s16(0x6022, 0);
      // Values no case expects, so the count and the rank are shown to be written by this run.
      s16(0x66DE, 0x7777);
      s16(0x66E0, 0x7777);
      c.gpr[a0].lo = kEntries;
    });
    const harness::Outcome o = run(0x3EF8B0, s);
    EXPECT_EQ(static_cast<i16>(g16(0x66DE)), k.count);
    EXPECT_EQ(static_cast<i16>(g16(0x66E0)), k.rank);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(g16(0x6022), 1);
    const auto snd = stub_calls_to(o, kSound);
    // Two sounds: the first chosen by the count, the second the same for all these cases.
    ASSERT_EQ(snd.size(), 2u);
    EXPECT_EQ(snd[0].a[0], k.sound);
    EXPECT_EQ(snd[1].a[0], 0x10B5u);
    const auto t = stub_calls_to(o, kText);
    ASSERT_EQ(t.size(), 1u);
    const u16 h[6] = {0x0010, 0x0020, 0xFF38, 0x0040, 0x0050, 0x0060};
    const u32 w0[6] = {2, 9, 18, 11, 18, 2};
    EXPECT_EQ(t[0].a[0], 0x5239A8u);
    EXPECT_EQ(t[0].a[1], sx(static_cast<u32>(static_cast<i16>(h[k.rank]))));
    EXPECT_EQ(t[0].a[2], 360u);
    EXPECT_EQ(t[0].a[3], 10u);
    EXPECT_EQ(t[0].t[0], w0[k.rank]);
    EXPECT_EQ(t[0].t[1], 0x700u + k.rank);
    // The icon row: drawn for three or more.
    EXPECT_EQ(stub_calls_to(o, kSprite).size(), k.count >= 3 ? static_cast<size_t>(k.count) : 0u);
  }
}

// The scan ends at the first failure, so the passing entry behind it is never reached. The kept
// count becomes 0 and the rank stays. As the frame counter also stays at 0, the next call is again
// a first frame and scans anew.
TEST_F(Play, RankBannerWithTheFirstEntryFailingReturnsZeroAndScansAgain) {
  for (const i8 first : {3, 4}) {  // odd; even but its table byte not 10
    SCOPED_TRACE(first);
    const harness::Setup s = setup([first](EeContext& c) {
      rank_tables(false);
      entries({first, 2}, 1u << 2);
      s16(0x66DE, 7);
      s16(0x66E0, 3);
      c.gpr[a0].lo = kEntries;
    });
    const harness::Outcome o = run(0x3EF8B0, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(g16(0x6022), 0);
    EXPECT_EQ(g16(0x66DE), 0);
    EXPECT_EQ(g16(0x66E0), 3);
  }
}

// With a nonzero frame counter the routine neither scans nor sounds and draws from the kept rank
// and count. The result is the counter plus one before it is cut to 16 bits: at 0xFFFF it returns
// 0x10000 while 0 is stored.
TEST_F(Play, RankBannerLaterFramesDrawTheKeptRank) {
  const struct {
    const char* what;
    u16 n;
    i16 rank, count;
    bool bit1;
    u32 w0;
    u64 v0;
  } cases[] = {
      {"rank 2", 7, 2, 4, false, 18, 8},
      {"rank 5, bit 1 clear", 1, 5, 12, false, 2, 2},
      {"rank 5, bit 1 set", 1, 5, 12, true, 11, 2},
      {"the counter at 0xFFFF", 0xFFFF, 0, 2, false, 2, 0x10000},
      {"a negative icon count draws none", 1, 1, -1, false, 9, 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup([&k](EeContext& c) {
      rank_tables(k.bit1);
      // An odd first entry. If a later frame scanned again, it would find nothing and draw no
      // text.
      entries({1}, 0);
      s16(0x6022, k.n);
      s16(0x66E0, static_cast<u16>(k.rank));
      s16(0x66DE, static_cast<u16>(k.count));
      c.gpr[a0].lo = kEntries;
    });
    const harness::Outcome o = run(0x3EF8B0, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(g16(0x6022), static_cast<u16>(k.n + 1));
    EXPECT_TRUE(stub_calls_to(o, kSound).empty());
    const auto t = stub_calls_to(o, kText);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].t[0], k.w0);
    EXPECT_EQ(t[0].t[1], 0x700u + k.rank);
    if (k.rank == 2) {
      EXPECT_EQ(t[0].a[1], sx(0xFFFFFF38u));
    }
    EXPECT_EQ(stub_calls_to(o, kSprite).size(), k.count >= 3 ? static_cast<size_t>(k.count) : 0u);
  }
}

// The rank is a signed halfword: -1, kept or stored by a callee of the first
// frame, reads the slots just below each table on the frame (the fill's
// words where the routine wrote none).
TEST_F(Play, RankBannerIndexesItsTablesWithTheRankSigned) {
  // The base of the rank banner's frame. The slots checked below lie just under the widths at f,
  // the positions at f + 0x20 and the text words at f + 0x40.
  const u32 f = kSp - 0x70;
  for (const bool first : {false, true}) {
    SCOPED_TRACE(first);
    answers_in_turn::observe = [](EeContext&, u32 t) {
      // On the first frame the routine works out a rank of its own. Overwriting it during the
      // sounds shows that the draw reads it back from memory.
      if (t == kSound) s16(0x66E0, 0xFFFF);
    };
    const harness::Setup s = setup([first](EeContext& c) {
      rank_tables(false);
      if (first) {
        entries({2, 4}, 1u << 2);
      } else {
        entries({1}, 0);
        s16(0x66E0, 0xFFFF);
        s16(0x66DE, 2);
      }
      s16(0x6022, first ? 0 : 5);
      c.gpr[a0].lo = kEntries;
    });
    const harness::Outcome o = run(0x3EF8B0, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, first ? 1u : 6u);
    EXPECT_EQ(g16(0x66E0), 0xFFFF);
    EXPECT_EQ(targets(o), first ? (std::vector<u32>{kSound, kSound, kText}) : (std::vector<u32>{kText}));
    const auto t = stub_calls_to(o, kText);
    ASSERT_EQ(t.size(), 1u);
    // Index -1 in a table of halfwords from f + 0x20 is the halfword at f + 0x1E, which is the
    // upper half of the word at f + 0x1C.
    EXPECT_EQ(t[0].a[1], sx(static_cast<u32>(static_cast<i32>(static_cast<i16>(harness::stack_fill(f + 0x1C) >> 16)))));
    EXPECT_EQ(t[0].t[0], sx(harness::stack_fill(f - 4)));
    EXPECT_EQ(t[0].t[1], sx(harness::stack_fill(f + 0x3C)));
    answers_in_turn::observe = nullptr;
  }
}

// Only bit 1 of the flags picks the last width: the other bits, the top one
// clear or set, change nothing.
TEST_F(Play, RankBannerReadsBitOneOfTheFlagsAlone) {
  for (const u16 flags : {0x0002, 0x7FFD, 0x8002, 0xFFFD}) {
    SCOPED_TRACE(flags);
    const harness::Setup s = setup([flags](EeContext& c) {
      rank_tables(false);
      s16(0x74D8, flags);
      entries({1}, 0);
      s16(0x6022, 1);
      s16(0x66E0, 5);
      s16(0x66DE, 1);
      c.gpr[a0].lo = kEntries;
    });
    const harness::Outcome o = run(0x3EF8B0, s);
    const auto t = stub_calls_to(o, kText);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].t[0], flags & 2 ? 11u : 2u);
    EXPECT_EQ(t[0].t[1], 0x705u);
    EXPECT_EQ(t[0].a[1], 0x60u);
  }
}

// ---- the next phase of play ---------------------------------------------------------------

constexpr u32 kRecord3 = kResults + 94 * 3;

// Step 8 refuses (record 3's bit 0 clear), step 9 is skipped (a later
// banner frame), step 10 returns 2: the defaults each case changes.
void phase_defaults() {
  // Each body's last word gets its own value as a guard. Clearing the words at +0x170 and +0x178
  // must not spill into it.
  for (u32 b = 0; b < 10; ++b) {
    std::memset(ram(kBodies + 0x180 * b), 0, 0x180);
    wr32(kBodies + 0x180 * b + 0x17C, 0x5A5A0000u + b);
  }
  std::memset(ram(kResults), 0xF0, 94 * 4);
  ram(kRecord3)[0] = 0xFE;
  s16(0x6044, 3);
  // The routine raises this count first, so the tests that compare it see 11 unless a case changes
  // it.
  s16(0x6046, 10);
  s16(0x6034, 0);
  s16(0x6030, 0);
  s16(0x603A, 1);
  s16(0x602E, 1);
  s16(0x6036, 0);
  s16(0x6022, 1);
  // In mode 0 the first banner would need a sum of 32767 from the bodies' words. Even the words of
  // words_set() add up to just 2605, so the banner waits and draws nothing.
  s16(0x603C, 0x7FFF);
  // Past both limits for the ball, 5000 in mode 0 and 8000 in mode 1, so a case that wants the
  // ball to matter has to move it back.
  wr32(kBall + 0x08, fbits(9000.0f));
  wr32(kGp - 0x7548, fbits(5000.0f));
  // The squared limit of the rest test, here 1000 squared. That test runs for real inside the
  // routine.
  wr32(kGp - 0x754C, fbits(1.0e6f));
  banner_tables();
  wr32(kGp - 0x6734, fbits(1.0f));
  wr32(kGp - 0x6730, fbits(1.0f));
  // A nonzero answer leads to code 5, an answer of 0 to code 8.
  answers_in_turn::answers[0x3EA4C8] = {{1, 0}};
}
// Gives both words of every body distinct nonzero values, so a clear that misses one of the twenty
// is found.
void words_set() {
  for (u32 b = 0; b < 10; ++b) {
    wr32(kBodies + 0x180 * b + 0x170, 0x100 + b);
    wr32(kBodies + 0x180 * b + 0x178, 0x200 + b);
  }
}
// True only if both words of all ten bodies are zero and the guards behind them are intact, so it
// also rejects a clear that runs too far.
bool words_cleared() {
  for (u32 b = 0; b < 10; ++b)
    if (rd32(kBodies + 0x180 * b + 0x170) || rd32(kBodies + 0x180 * b + 0x178) ||
        rd32(kBodies + 0x180 * b + 0x17C) != 0x5A5A0000u + b)
      return false;
  return true;
}

// The number leading each name is the step of the routine under test, while code is the result
// expected in v0. more() runs after phase_defaults() and changes just what the case is about;
// check() looks at memory and calls of the plain run.
struct PhaseCase {
  const char* what;
  u64 a0;
  std::function<void()> more;
  u64 code;
  std::function<void(const harness::Outcome&)> check;
};

TEST_F(Play, NextPhaseReachesEachCodeByEachPath) {
  const PhaseCase cases[] = {
      {"2: the flag in mode 0 with gp-0x6034: cleared, then 5", 1,
       [] {
         words_set();
         s16(0x6034, 1);
       },
       5,
       [](const harness::Outcome& o) {
         EXPECT_TRUE(words_cleared());
         EXPECT_EQ(targets(o), std::vector<u32>{0x3EA4C8});
         EXPECT_EQ(stub_calls_to(o, 0x3EA4C8)[0].a[0], u64{kRecord3});
         // +0x170 then +0x178, body after body.
         std::vector<u32> order;
         for (u32 b = 0; b < 10; ++b)
           order.insert(order.end(), {kBodies + 0x180 * b + 0x170, kBodies + 0x180 * b + 0x178});
         EXPECT_EQ(store_order::addresses(o, kBodies, kBodies + 0xF00), order);
         // The record's product by 94 with MULT.
         EXPECT_EQ(o.ctx.lo.lo, 282u);
         EXPECT_EQ(o.ctx.hi.lo, 0u);
       }},
      {"2: the same, the record's answer 0: 8", 1,
       [] {
         words_set();
         s16(0x6034, 1);
         answers_in_turn::answers[0x3EA4C8] = {{0, 0}};
       },
       8, [](const harness::Outcome&) { EXPECT_TRUE(words_cleared()); }},
      {"2: the flag without gp-0x6034 goes on as without the flag", 1, [] { words_set(); }, 2,
       [](const harness::Outcome& o) {
         // The words must be as words_set() left them: without gp-0x6034 the argument alone clears
         // nothing.
         EXPECT_EQ(rd32(kBodies + 0x170), 0x100u);
         EXPECT_EQ(rd32(kBodies + 0x180 * 9 + 0x178), 0x209u);
         EXPECT_TRUE(stub_calls_to(o, 0x3EA4C8).empty());
       }},
      {"2: the flag with gp-0x6034 at 0x8000: cleared, then 5", 1,
       [] {
         words_set();
         s16(0x6034, 0x8000);
       },
       5, [](const harness::Outcome&) { EXPECT_TRUE(words_cleared()); }},
      {"2: the flag, record 0x8000: its address from the index read unsigned", 1,
       [] {
         s16(0x6034, 1);
         s16(0x6044, 0x8000);
       },
       5,
       [](const harness::Outcome& o) {
         EXPECT_EQ(stub_calls_to(o, 0x3EA4C8).at(0).a[0], u64{kResults + 0x8000u * 94});
         EXPECT_EQ(o.ctx.lo.lo, u64{0x8000u * 94});
         EXPECT_EQ(o.ctx.hi.lo, 0u);
       }},
      {"2: not in mode 0x8000", 1,
       [] {
         words_set();
         s16(0x6034, 1);
         s16(0x6030, 0x8000);
         // Above the count of 11, so the early return for a value below the count cannot be the
         // source of the 2.
         s16(0x6036, 99);
       },
       2,
       [](const harness::Outcome& o) {
         EXPECT_TRUE(stub_calls_to(o, 0x3EA4C8).empty());
         EXPECT_EQ(rd32(kBodies + 0x170), 0x100u);
       }},
      {"3: g = 0 with the flag: the first banner waits", 0, [] { s16(0x603A, 0); }, 3,
       [](const harness::Outcome& o) {
         EXPECT_TRUE(o.calls.empty());
         EXPECT_EQ(g16(0x6022), 1);
         EXPECT_EQ(g16(0x6046), 11);
       }},
      {"2: not in mode 1", 1,
       [] {
         s16(0x6034, 1);
         s16(0x6030, 1);
         s16(0x6036, 99);
       },
       2, [](const harness::Outcome& o) { EXPECT_TRUE(stub_calls_to(o, 0x3EA4C8).empty()); }},
      {"3: g = 0, the second banner running", 0,
       [] {
         s16(0x603A, 0);
         // Setting bit 0 of record 3 lets the second banner run. It draws its text and the phase
         // stays at 3.
         ram(kRecord3)[0] = 0x01;
       },
       3, [](const harness::Outcome& o) { EXPECT_EQ(stub_calls_to(o, kText).size(), 1u); }},
      {"8: ball before the limit in mode 0", 0,
       [] {
         s16(0x6022, 0);
         wr32(kBall + 0x08, fbits(4999.5f));
       },
       3, [](const harness::Outcome&) {}},
      {"9: a pin still out of its rest", 0,
       [] {
         s16(0x6022, 0);
         wr32(kBall + 0x08, fbits(5000.0f));
         // One field of body 4 moves while the body stands at the middle of the rest test's
         // circle, so that test answers 1 and holds the phase at 3.
         wr32(kBodies + 0x180 * 4 + 0x14, fbits(1.0f));
         wr32(kBodies + 0x180 * 4 + 0x08, fbits(8000.0f));
       },
       3, [](const harness::Outcome&) {}},
      {"9: every pin at rest, the ball at the limit", 0,
       [] {
         s16(0x6022, 0);
         wr32(kBall + 0x08, fbits(5000.0f));
       },
       2, [](const harness::Outcome&) {}},
      {"9: 8000.0 in mode 1", 0,
       [] {
         s16(0x6022, 0);
         s16(0x6030, 1);
         // Beyond the 5000 of mode 0 but short of the 8000 of mode 1, so the result 3 shows which
         // limit was used.
         wr32(kBall + 0x08, fbits(7999.5f));
       },
       3, [](const harness::Outcome&) {}},
      {"9: not past 999", 0,
       [] {
         s16(0x6022, 0);
         s16(0x6046, 999);
         // A ball at 0 would normally hold the phase. The count going from 999 to 1000 switches
         // that test off and the result is 2.
         wr32(kBall + 0x08, fbits(0.0f));
       },
       2, [](const harness::Outcome&) { EXPECT_EQ(g16(0x6046), 1000); }},
      {"4: z < cnt", 0,
       [] {
         s16(0x602E, 0);
         s16(0x6034, 1);
         s16(0x6036, 10);
       },
       2, [](const harness::Outcome& o) { EXPECT_TRUE(o.calls.empty()); }},
      {"4: z = 0x8000 is below cnt", 0,
       [] {
         s16(0x602E, 0);
         s16(0x6034, 1);
         // As a signed halfword this is -32768 and so below 11; read unsigned it would be far
         // above.
         s16(0x6036, 0x8000);
       },
       2, [](const harness::Outcome& o) { EXPECT_TRUE(o.calls.empty()); }},
      {"4: cnt = 0x8000 is below z; then 11: the count below 150", 0,
       [] {
         s16(0x602E, 0);
         s16(0x6034, 1);
         s16(0x6036, 5);
         s16(0x6046, 0x7FFF);
       },
       3,  // the stored count 0x8000 is below 150 as a signed halfword
       [](const harness::Outcome&) { EXPECT_EQ(g16(0x6046), 0x8000); }},
      {"11: the count at 150, the flag: cleared, then 5", 0,
       [] {
         words_set();
         // These words are zero before the run, yet the store order below expects them to be
         // written, so the clear is shown not to test them first.
         for (u32 b = 0; b < 10; ++b) wr32(kBodies + 0x180 * b + 0x178, 0);
         s16(0x602E, 0);
         s16(0x6034, 1);
         s16(0x6036, 200);
         // Raised to 150 by the routine, the lowest count at which this step goes on.
         s16(0x6046, 149);
       },
       5,
       [](const harness::Outcome& o) {
         EXPECT_TRUE(words_cleared());
         std::vector<u32> order;
         for (u32 b = 0; b < 10; ++b)
           order.insert(order.end(), {kBodies + 0x180 * b + 0x170, kBodies + 0x180 * b + 0x178});
         EXPECT_EQ(store_order::addresses(o, kBodies, kBodies + 0xF00), order);
       }},
      {"11: the count at 150, the flag in mode 1: not cleared, 5", 0,
       [] {
         words_set();
         s16(0x602E, 0);
         s16(0x6034, 1);
         s16(0x6036, 200);
         s16(0x6046, 149);
         s16(0x6030, 1);
         // In mode 1 the first banner does not wait. Starting from 149 it ends in this same frame
         // and returns 0, so the phase can go on to the record's answer.
         s16(0x6022, 149);
       },
       5,
       [](const harness::Outcome& o) {
         EXPECT_EQ(rd32(kBodies + 0x170), 0x100u);
         EXPECT_EQ(rd32(kBodies + 0x180 * 9 + 0x178), 0x209u);
         EXPECT_EQ(targets(o), (std::vector<u32>{kText, kBandStart, kBand, kMessage, kCommand, 0x3EA4C8}));
         EXPECT_EQ(g16(0x6022), 150);
       }},
      {"11: the count at 150, no flag: not cleared, 8", 0,
       [] {
         s16(0x602E, 0);
         s16(0x603A, 0);
         s16(0x6046, 149);
         answers_in_turn::answers[0x3EA4C8] = {{0, 0}};
         wr32(kBodies + 0x170, 0);
         wr32(kBodies + 0x178, 7);
       },
       8, [](const harness::Outcome&) { EXPECT_EQ(rd32(kBodies + 0x178), 7u); }},
      {"11: the first banner running", 0,
       [] {
         s16(0x602E, 0);
         s16(0x603A, 0);
         // A sum of 0 is not below 0, so the first banner runs at once and holds the phase.
         s16(0x603C, 0);
       },
       3, [](const harness::Outcome& o) { EXPECT_EQ(stub_calls_to(o, kText).size(), 1u); }},
      {"5: z = 0 and no contact: cnt kept in gp-0x6036", 0,
       [] { s16(0x602E, 0); },
       3,
       [](const harness::Outcome& o) {
         // The value was 0 and takes over the raised count, 10 + 1.
         EXPECT_EQ(g16(0x6036), 11);
         EXPECT_TRUE(o.calls.empty());
       }},
      {"5: z = 0 with a contact word: on to 8", 0,
       [] {
         s16(0x602E, 0);
         wr32(kBodies + 0x180 * 9 + 0x178, 0x80000000u);
       },
       3, [](const harness::Outcome&) { EXPECT_EQ(g16(0x6036), 0); }},
      {"6: a body's word: on to 8", 0,
       [] {
         s16(0x602E, 0);
         s16(0x6036, 4);
         wr32(kBodies + 0x180 * 9 + 0x170, 1);
       },
       3, [](const harness::Outcome&) { EXPECT_EQ(g16(0x6036), 4); }},
      {"6: mode 1: 9 and 60", 0,
       [] {
         s16(0x602E, 0);
         s16(0x6036, 4);
         s16(0x6030, 1);
       },
       2,
       [](const harness::Outcome&) {
         // Mode 1 stores these two fixed values instead of the mean that mode 0 forms in the cases
         // below.
         EXPECT_EQ(g16(0x603A), 9);
         EXPECT_EQ(g16(0x6036), 60);
       }},
      {"7: cnt 90: the mean, 2", 0,
       [] {
         s16(0x602E, 0);
         s16(0x6036, 7);
         s16(0x6046, 89);
       },
       2,
       [](const harness::Outcome& o) {
         // The mean of the old value and the raised count: (7 + 90) >> 1 is 48. At 90 the flags
         // are still left alone.
         EXPECT_EQ(g16(0x6036), 48);
         EXPECT_EQ(g16(0x602E), 0);
         EXPECT_TRUE(o.calls.empty());
       }},
      {"7: cnt 0x8001: the mean of the halfwords read unsigned, below 91 signed", 0,
       [] {
         s16(0x602E, 0);
         s16(0x6036, 7);
         s16(0x6046, 0x8000);
       },
       2,
       [](const harness::Outcome& o) {
         EXPECT_EQ(g16(0x6046), 0x8001);
         EXPECT_EQ(g16(0x6036), 0x4004);  // (7 + 0x8001) >> 1
         EXPECT_EQ(g16(0x602E), 0);
         EXPECT_EQ(g16(0x603A), 1);
         EXPECT_TRUE(o.calls.empty());
       }},
      {"7: cnt 91: the flags, then 10 gives 2", 0,
       [] {
         s16(0x602E, 0);
         s16(0x603A, 5);
         s16(0x6036, 7);
         s16(0x6046, 90);
       },
       2,
       [](const harness::Outcome&) {
         // (7 + 91) >> 1 is 49. From 91 on the flag at gp-0x602E is raised and the value 5 at
         // gp-0x603A is replaced by 1, which separates this case from the one at 90.
         EXPECT_EQ(g16(0x6036), 49);
         EXPECT_EQ(g16(0x602E), 1);
         EXPECT_EQ(g16(0x603A), 1);
       }},
  };
  for (const PhaseCase& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup([&k](EeContext& c) {
      // The defaults must come first, as they write every variable the cases change.
      phase_defaults();
      k.more();
      c.gpr[a0].lo = k.a0;
    });
    const harness::Outcome o = run(0x3EFB00, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.code);
    k.check(o);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7,
                                                t8, t9, ra}));
  }
}

// ---- the target search ---------------------------------------------------------------------

struct Target {
  // In these tests the first member is the stubbed answer of 0x3DB8A8 and the coordinates are what
  // the observer writes when 0x3DB808 is called.
  bool open;
  float x, y, z;
};

// Targets 0 to 24 are asked in order. For an open one the distance is taken in x and z from the
// ball with its x negated, so with the ball at x 100 a target at -100 lies straight ahead. The
// comparison is strict: z 1099 is inside the radius of 100, z 1100 is not.
TEST_F(Play, TargetSearchTakesTheFirstOpenTargetInsideTheRadius) {
  const struct {
    const char* what;
    std::map<u32, Target> t;  // the others closed
    i32 found;
  } cases[] = {
      {"none open", {}, -1},
      {"open but outside", {{3, {true, -100, 0, 1101}}}, -1},
      {"on the radius is outside", {{3, {true, -100, 0, 1100}}}, -1},
      {"x negated: +100 is far", {{3, {true, 100, 0, 1000}}}, -1},
      {"target 12 gives -1", {{12, {true, -100, 9999, 1099}}}, 12},
      {"target 13 gives +1", {{13, {true, -160, -9999, 1000}}}, 13},
      {"the first inside wins", {{5, {true, -100, 0, 1050}}, {7, {true, -100, 0, 1000}}, {2, {true, -100, 0, 5000}}}, 5},
      {"closed targets are skipped", {{4, {false, -100, 0, 1000}}, {24, {true, -100, 0, 1000}}}, 24},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // db8a8 answers by the table, db808 writes the target at a1.
    static const std::map<u32, Target>* table = nullptr;
    // The observer has no captures, so the table of the current case is handed over through a
    // static pointer that must be set before each run.
    table = &k.t;
    answers_in_turn::observe = [](EeContext& c, u32 t) {
      // Registers are addressed by number here: 4 is a0, the target's index, and 5 is a1, the
      // address for the coordinates.
      const u32 i = static_cast<u32>(c.gpr[4].lo);
      const auto it = table->find(i);
      if (t == 0x3DB8A8) seen().push_back(i);
      if (t == 0x3DB808 && it != table->end()) {
        const u32 b = static_cast<u32>(c.gpr[5].lo);
        wr32(b, fbits(it->second.x));
        wr32(b + 4, fbits(it->second.y));
        wr32(b + 8, fbits(it->second.z));
        wr32(b + 12, fbits(1.0f));
      }
    };
    std::vector<answers_in_turn::Answer> open;
    for (u32 i = 0; i < 25; ++i) {
      const auto it = k.t.find(i);
      // The answers are handed out in the order of the calls. As the search asks for 0, 1, 2 and
      // so on, the answer at place i belongs to target i.
      open.push_back({it != k.t.end() && it->second.open ? 1u : 0u, 0});
    }
    const harness::Setup s = setup([&open](EeContext&) {
      answers_in_turn::answers[0x3DB8A8] = open;
      answers_in_turn::answers[0x3EA4C8] = {{0x77, 0}};
      wr32(kBall, fbits(100.0f));
      wr32(kBall + 4, fbits(-150.0f));
      wr32(kBall + 8, fbits(1000.0f));
      wr32(kBall + 12, fbits(1.0f));
      wr32(kGp - 0x7544, fbits(10000.0f));  // 100 squared
      // Values the routine would not store itself, so an unsuccessful search can be shown to leave
      // both halfwords alone.
      s16(0x6046, 0x1234);
      s16(0x6044, 2);
      s16(0x6026, 0x5555);
    });
    const harness::Outcome o = run(0x3EFDB8, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.found >= 0 ? 1u : 0u);
    // Every target up to the one found asked in order.
    std::vector<u32> asked;
    // The search must stop at the target it takes. If target 5 is found, indices 0 to 5 were asked
    // and 7 was not, although it would also be inside.
    for (u32 i = 0; i < (k.found >= 0 ? static_cast<u32>(k.found) + 1 : 25); ++i) asked.push_back(i);
    EXPECT_EQ(seen(), asked);
    if (k.found >= 0) {
      EXPECT_EQ(g16(0x6046), 0);
      // The direction depends on the index alone: up to 12 it is -1, from 13 on +1.
      EXPECT_EQ(g16(0x6026), k.found > 12 ? 1 : 0xFFFF);
      const auto m = stub_calls_to(o, 0x3E97C8);
      ASSERT_EQ(m.size(), 1u);
      // Both arguments are 2 here because record 2 is in use. The test with record 0x8000 tells
      // the fixed first argument from the record number in the second.
      EXPECT_EQ(m[0].a[0], 2u);
      EXPECT_EQ(m[0].a[1], 2u);
      EXPECT_EQ(stub_calls_to(o, 0x3DB860).at(0).a[0], static_cast<u64>(k.found));
      EXPECT_EQ(stub_calls_to(o, 0x3EA4C8).at(0).a[0], u64{kResults + 94 * 2});
      EXPECT_EQ(o.ctx.lo.lo, 188u);
    } else {
      EXPECT_EQ(g16(0x6046), 0x1234);
      EXPECT_EQ(g16(0x6026), 0x5555);
      EXPECT_TRUE(stub_calls_to(o, 0x3DB860).empty());
    }
    answers_in_turn::observe = nullptr;
  }
}

TEST_F(Play, TargetSearchEnteredAtTheDelaySlotStoresAndGoesOnWithoutTheCall) {
  // Entered at the delay-slot store of the subtraction's call: f0 goes to
  // sp+0 and the test goes on with the offset as it stands.
  const harness::Setup s = setup(
      [](EeContext& c) {
        const u32 f = static_cast<u32>(c.gpr[sp].lo);
        wr32(f, 0);
        // The second coordinate does not count. With it the sum would be 49 + 25 = 74 and the
        // target would be outside 50.
        wr32(f + 4, fbits(5.0f));
        wr32(f + 8, fbits(0.0f));
        wr32(f + 12, fbits(1.0f));
        c.fpr[0] = fbits(-7.0f);
        c.fpr[20] = fbits(50.0f);
        // The registers the skipped part of the routine would have set: the index 24 with its end
        // 25, the ball, and the records with their size of 94.
        c.gpr[s0].lo = 24;
        c.gpr[s1].lo = kBall;
        c.gpr[s2].lo = 25;
        c.gpr[s3].lo = kResults;
        c.gpr[s4].lo = 94;
        // The prologue has not run, so the registers it would have saved must be put into the
        // frame by hand for the epilogue to restore.
        for (u32 i = 0; i < 8; ++i) wr32(f + 0x70 + 4 * i, i == 0 ? 0x1000 : 0);
        s16(0x6044, 1);
        // An answer of 0 while the routine still returns 1: finding a target decides the result,
        // not what this callee says.
        answers_in_turn::answers[0x3EA4C8] = {{0, 0}};
      },
      0x90);
  const harness::Outcome o = run(0x3EFE30, s);
  // 49 < 50: target 24 taken, the direction +1.
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd32(kSp), fbits(-7.0f));
  EXPECT_EQ(g16(0x6026), 1);
  EXPECT_EQ(targets(o), (std::vector<u32>{0x3E97C8, 0x3DB860, 0x3EA4C8}));
  EXPECT_EQ(stub_calls_to(o, 0x3DB860)[0].a[0], 24u);
  EXPECT_EQ(stub_calls_to(o, 0x3EA4C8)[0].a[0], u64{kResults + 94});
}

// The record number 0x8000 is passed on and scaled as read unsigned.
TEST_F(Play, TargetSearchPassesTheRecordNumberUnsigned) {
  // Every target asked for gets the same position, inside the radius, so the answers alone decide
  // that target 0 is passed over and target 1 taken.
  answers_in_turn::observe = [](EeContext& c, u32 t) {
    if (t == 0x3DB808) {
      const u32 b = static_cast<u32>(c.gpr[5].lo);
      wr32(b, fbits(-100.0f));
      wr32(b + 4, fbits(0.0f));
      wr32(b + 8, fbits(1000.0f));
      wr32(b + 12, fbits(1.0f));
    }
  };
  const harness::Setup s = setup([](EeContext&) {
    answers_in_turn::answers[0x3DB8A8] = {{0, 0}, {1, 0}};
    answers_in_turn::answers[0x3EA4C8] = {{0x77, 0}};
    wr32(kBall, fbits(100.0f));
    wr32(kBall + 4, fbits(-150.0f));
    wr32(kBall + 8, fbits(1000.0f));
    wr32(kBall + 12, fbits(1.0f));
    wr32(kGp - 0x7544, fbits(10000.0f));
    s16(0x6046, 0x1234);
    s16(0x6044, 0x8000);
    s16(0x6026, 0x5555);
  });
  const harness::Outcome o = run(0x3EFDB8, s);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(g16(0x6046), 0);
  EXPECT_EQ(g16(0x6026), 0xFFFF);  // target 1
  const auto m = stub_calls_to(o, 0x3E97C8);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].a[0], 2u);
  // Passed on as 0x8000. A sign-extended number would fill the upper bits and fail the comparison.
  EXPECT_EQ(m[0].a[1], 0x8000u);
  EXPECT_EQ(stub_calls_to(o, 0x3DB860).at(0).a[0], 1u);
  EXPECT_EQ(stub_calls_to(o, 0x3EA4C8).at(0).a[0], u64{kResults + 0x8000u * 94});
  EXPECT_EQ(o.ctx.lo.lo, u64{0x8000u * 94});
  EXPECT_EQ(o.ctx.hi.lo, 0u);
  answers_in_turn::observe = nullptr;
}

// ---- the timed banner ----------------------------------------------------------------------

TEST_F(Play, TimedBannerSoundsAt90DrawsFromThereAndEndsPast240) {
  // The count decides what happens: below 90 it just goes up, at 90 there is a sound, from 90 the
  // band is drawn, and from 180 the first banner runs as well. While that banner is running the
  // count does not move. The result becomes 1 when the count is above 240 before it is raised.
  const struct {
    const char* what;
    i16 c;
    u16 bits;
    i16 dir;
    bool first_runs;  // the first banner still running (mode 1, its count low)
    u64 v0;
    i16 c_after;
    std::vector<u32> calls;
  } cases[] = {
      {"89: nothing drawn", 89, 0x30, 1, false, 0, 90, {}},
      {"-1: nothing drawn", -1, 0x30, 1, false, 0, 0, {}},
      {"90: the sound, the band", 90, 0, 1, false, 0, 91, {kSound, kBandStart, kBand, kMessage}},
      {"91: the texts right", 91, 0x10, 1, false, 0, 92, {kBandStart, kBand, kMessage, kText, kText}},
      {"100: the texts left", 100, 0x20, -1, false, 0, 101, {kBandStart, kBand, kMessage, kText, kText}},
      {"179: no first banner", 179, 0, 1, false, 0, 180, {kBandStart, kBand, kMessage}},
      {"180: the first banner running freezes the count", 180, 0, 1, true, 0, 180,
       {kBandStart, kBand, kMessage, kText, kBandStart, kBand, kMessage}},
      {"240: finished, not yet past", 240, 0, 1, false, 0, 241,
       {kBandStart, kBand, kMessage, kText, kBandStart, kBand, kMessage, kCommand}},
      {"241: past", 241, 0, 1, false, 1, 242,
       {kBandStart, kBand, kMessage, kText, kBandStart, kBand, kMessage, kCommand}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    answers_in_turn::observe = [](EeContext& c, u32 t) {
      // t1 as each text call finds it; the first one leaves it changed.
      if (t == kText) seen().push_back(static_cast<u32>(c.gpr[9].lo));
      // Leaves a mark in t1 after the first text. The routine does not set t1 for the second text,
      // so the mark must still be there at that call.
      if (t == kText && c.gpr[4].lo == 0x523A30) c.gpr[9].lo = 0xABCD;
    };
    const harness::Setup s = setup([&k](EeContext&) {
      banner_tables();
      s16(0x6046, static_cast<u16>(k.c));
      // Every bit except 4 and 5 is set, so the texts depend on the two bits the case chooses.
      s16(0x74D8, static_cast<u16>(0xFFCF | k.bits));
      s16(0x6026, static_cast<u16>(k.dir));
      // The first banner in mode 1: running below 149, ending at it.
      s16(0x6030, 1);
      // A start of 3 keeps the first banner running, and 149 makes this its last frame, so that it
      // returns 0 and the timed banner can count on.
      s16(0x6022, k.first_runs ? 3 : 149);
      wr32(kGp - 0x6734, fbits(1.0f));
      wr32(kGp - 0x6730, fbits(1.0f));
    });
    const harness::Outcome o = run(0x3EFED0, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(static_cast<i16>(g16(0x6046)), k.c_after);
    EXPECT_EQ(targets(o), k.calls);
    if (k.c == 90) {
      EXPECT_EQ(stub_calls_to(o, kSound)[0].a[0], 0x1059u);
    }
    // The band and its message, drawn from 90 on.
    for (const auto& band : stub_calls_to(o, kBand)) {
      EXPECT_EQ(band.a[0], 0u);
      EXPECT_EQ(band.a[1], 0x185u);
      EXPECT_EQ(band.a[2], 0x280u);
      EXPECT_EQ(band.a[3], 0x30u);
      EXPECT_EQ(band.t[0], 0xFFFEu);
      EXPECT_EQ(band.t[1], 0x18181860u);
    }
    for (const auto& msg : stub_calls_to(o, kMessage)) {
      EXPECT_EQ(msg.a[0], 30u);
      EXPECT_EQ(msg.a[1], 390u);
      EXPECT_EQ(msg.a[2], 105u);
      EXPECT_EQ(msg.a[3], 0x60606080u);
    }
    for (const auto& start : stub_calls_to(o, kBandStart)) EXPECT_EQ(start.a[0], 0u);
    const auto t = stub_calls_to(o, kText);
    if (k.bits && k.c >= 90) {
      ASSERT_EQ(t.size(), 2u);
      EXPECT_EQ(t[0].a[0], 0x523A30u);
      // The direction picks the side: 224 + 270 = 494 for +1 and -224 + 270 = 46 for -1. The
      // second text moves in the same way between 578 and 30.
      EXPECT_EQ(t[0].a[1], sx(static_cast<u32>(224 * k.dir + 270)));
      EXPECT_EQ(t[0].a[2], 200u);
      EXPECT_EQ(t[0].a[3], 10u);
      EXPECT_EQ(t[0].t[0], 5u);
      EXPECT_EQ(seen().at(0), 12u);
      EXPECT_EQ(t[1].a[0], 0x523A40u);
      EXPECT_EQ(t[1].a[1], sx(static_cast<u32>(274 * k.dir + 304)));
      EXPECT_EQ(t[1].a[2], 204u);
      EXPECT_EQ(t[1].a[3], 2u);
      EXPECT_EQ(t[1].t[0], k.dir < 1 ? 123u : 125u);
      EXPECT_EQ(seen().at(1), 0xABCDu);  // not set for the second text
      EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(274 * k.dir)));
    }
    answers_in_turn::observe = nullptr;
  }
}

// ---- values read again after a call -------------------------------------------------------

// A callee that changes a halfword as it is called: where the routine reads
// the halfword again after the call it goes on with the new value, where it
// keeps its own it does not see it.
struct Rewrite {
  // When the routine calls target, value is stored in the halfword at off below gp before the call
  // returns.
  u32 target, off;
  u16 value;
};
Rewrite& rewrite() {
  static Rewrite r{};
  return r;
}

// The hook stands for a callee that changes shared state. If the routine reads the halfword again,
// the new value decides the rest; if it works from a copy, it does not. Replacing one reading by
// the other would change results here although the other tests could still pass.
TEST_F(Play, ValuesReadAgainAfterACallSeeWhatTheCalleeStored) {
  const struct {
    const char* what;
    u32 start;
    std::function<void(EeContext&)> init;
    Rewrite hook;
    u64 v0;
    u32 off;  // a halfword checked after the run
    u16 after;
    std::vector<u32> calls;
  } cases[] = {
      {"timed banner: the counter read again after the sound at 90", 0x3EFED0,
       [](EeContext&) { s16(0x6046, 90); }, {kSound, 0x6046, 89}, 0, 0x6046, 90, {kSound}},
      {"timed banner: the counter read again after the sound, made negative", 0x3EFED0,
       [](EeContext&) { s16(0x6046, 90); }, {kSound, 0x6046, 0x8000}, 0, 0x6046, 0x8001, {kSound}},
      {"timed banner: read again before the 180 test, made negative", 0x3EFED0,
       [](EeContext&) { s16(0x6046, 100); }, {kMessage, 0x6046, 0xFF00}, 0, 0x6046, 0xFF01,
       {kBandStart, kBand, kMessage}},
      {"timed banner: read again before the 180 test", 0x3EFED0,
       [](EeContext&) {
         // Starts at 100, below the second stage. The message call raises it to 250, so the
         // routine must enter the first banner and then find itself above 240, all in one call.
         s16(0x6046, 100);
         s16(0x6030, 1);
         s16(0x6022, 149);
       },
       {kMessage, 0x6046, 250}, 1, 0x6046, 251,
       {kBandStart, kBand, kMessage, kText, kBandStart, kBand, kMessage, kCommand}},
      {"timed banner: read again after the first banner", 0x3EFED0,
       [](EeContext&) {
         // The new value arrives with the first banner's closing command. At 180 the result would
         // be 0; read again as 245 it gives 1, and 246 is stored.
         s16(0x6046, 180);
         s16(0x6030, 1);
         s16(0x6022, 149);
       },
       {kCommand, 0x6046, 245}, 1, 0x6046, 246,
       {kBandStart, kBand, kMessage, kText, kBandStart, kBand, kMessage, kCommand}},
      {"first banner in mode 1: the count read again after the message", 0x3EF470,
       [](EeContext&) {
         s16(0x6030, 1);
         // Without the second reading the count would go from 3 to 4. Read again as 149 it reaches
         // 150 and ends the banner.
         s16(0x6022, 3);
       },
       {kMessage, 0x6022, 149}, 0, 0x6022, 150, {kText, kBandStart, kBand, kMessage, kCommand}},
      {"first banner in mode 0: its first frame keeps its count", 0x3EF470,
       [](EeContext&) {
         s16(0x603C, 0);
         // The opposite case: the sound stores 148, but the first frame in mode 0 goes on from its
         // own 0 and stores 1.
         s16(0x6022, 0);
       },
       {kSound, 0x6022, 148}, 1, 0x6022, 1, {kSound, kSound, kCommand, kText}},
      {"second banner: the count read again after the first frame's sounds", 0x3EF660,
       [](EeContext&) {
         ram(kResults)[0] = 0x01;
         // Unlike the first banner, the second reads its count again after the sounds: 149 becomes
         // 150 and the banner ends in its first frame.
         s16(0x6022, 0);
       },
       {kSound, 0x6022, 149}, 0, 0x6022, 150, {kText, kSound, kSound, kCommand, kCommand}},
      {"rank banner: the rank read again after the sounds", 0x3EF8B0,
       [](EeContext& c) {
         rank_tables(false);
         entries({2, 4}, 1u << 2);
         s16(0x6022, 0);
         c.gpr[a0].lo = kEntries;
       },
       {kSound, 0x66E0, 4}, 1, 0x66E0, 4, {kSound, kSound, kText}},
      {"rank banner: the icon count read after the text", 0x3EF8B0,
       [](EeContext& c) {
         rank_tables(false);
         entries({2, 4}, 1u << 2);
         s16(0x6022, 0);
         c.gpr[a0].lo = kEntries;
       },
       {kText, 0x66DE, 3}, 1, 0x66DE, 3, {kSound, kSound, kText, kSprite, kSprite, kSprite}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    rewrite() = k.hook;
    answers_in_turn::observe = [](EeContext&, u32 t) {
      // Fires at every call of that target. A routine that makes the call twice, such as the two
      // opening sounds, gets the value stored twice.
      if (t == rewrite().target) s16(rewrite().off, rewrite().value);
    };
    const harness::Setup s = setup([&k](EeContext& c) {
      // SetUp runs once for the whole test, so the variables and records are cleared here to keep
      // one case from leaking into the next.
      std::memset(ram(kGp - 0x8000), 0, 0x8000);
      std::memset(ram(0x1FC5000), 0, 0x1400);
      banner_tables();
      wr32(kGp - 0x6734, fbits(1.0f));
      wr32(kGp - 0x6730, fbits(1.0f));
      k.init(c);
    });
    const harness::Outcome o = run(k.start, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(g16(k.off), k.after);
    EXPECT_EQ(targets(o), k.calls);
    if (k.hook.off == 0x66E0) {
      const auto t = stub_calls_to(o, kText);
      ASSERT_EQ(t.size(), 1u);
      // Entry 4 of the positions and of the text words, where the scan by itself would have given
      // rank 0.
      EXPECT_EQ(t[0].a[1], 0x50u);  // H[4]
      EXPECT_EQ(t[0].t[1], 0x704u);
    }
    answers_in_turn::observe = nullptr;
  }
}

// ---- every entry ---------------------------------------------------------------------------

using Unit = kit::UnitInfo<0x3EC000>;

// Prepares a run that may begin at any entry of the unit, including ones in the middle of a
// routine. There the code relies on registers that earlier blocks would have set, so they are
// filled according to the routine the entry belongs to.
void play_sweep_registers(EeContext& c) {
  from_marked(kSp, kGp)(c);
  // Takes away the marks of the other registers, so an address or counter that is not set below
  // starts from zero.
  for (u32 r = 1; r < 32; ++r)
    if (r != sp && r != gp) c.gpr[r].lo = c.gpr[r].hi = 0;
  answers_in_turn::restart();
  phase_defaults();
  rank_tables(true);
  entries({2, 2, 3}, 1u << 2);
  // Runs last and writes over the copy, which also covers record 3 as phase_defaults() left it.
  distinct_ball();
  // The frames: every restored register, ra included, reads 0x1000.
  for (u32 off = 0; off < 0x90; off += 8) {
    wr32(kSp + off, 0x1000);
    wr32(kSp + off + 4, 0);
  }
  const u32 at_ = harness::sweep_address();
  // The bounds of this chain are the start addresses of the unit's routines, so each branch serves
  // the entries of one routine or of a few neighbours.
  if (at_ < 0x3EF290) {
    c.gpr[v0].lo = kBall;
    c.gpr[v1].lo = kCopy;
    // The end of the ball's 0x80 bytes. Together with the two pointers above it lets a copy
    // entered in its middle come to an end.
    c.gpr[a0].lo = kBall + 0x80;
    c.gpr[s0].lo = 1;
    c.gpr[s1].lo = 0x1FC6340;
    c.gpr[s2].lo = 6;
  } else if (at_ < 0x3EF348) {
    c.gpr[a2].lo = kCopy;
    c.gpr[a3].lo = kBall;
    c.gpr[t0].lo = kCopy + 0x80;
    c.gpr[v1].lo = 0x1FC0000;
    c.gpr[a1].lo = 1;
  } else if (at_ < 0x3EF470) {
    c.gpr[a0].lo = kPin;
  } else if (at_ < 0x3EF818) {
    c.gpr[a1].lo = kBodies;
  } else if (at_ < 0x3EF8B0) {
    c.gpr[s0].lo = 5;
    c.gpr[s1].lo = 100;
    c.gpr[s3].lo = 0x123;
  } else if (at_ < 0x3EFB00) {
    c.gpr[a0].lo = kEntries;
    c.gpr[t5].lo = 1;
  } else if (at_ < 0x3EFDB8) {
    c.gpr[s0].lo = kBodies;
    c.gpr[a1].lo = kBodies;
    // The end after ten bodies of 0x180 bytes, which the loops over the bodies need as their
    // limit.
    c.gpr[a3].lo = kBodies + 0xF00;
    c.gpr[s1].lo = kBodies + 0xF00;
  } else if (at_ < 0x3EFED0) {
    // Five targets before the end at 25, so a search entered in its loop finishes after a few
    // rounds.
    c.gpr[s0].lo = 20;
    c.gpr[s1].lo = kBall;
    c.gpr[s2].lo = 25;
    c.gpr[s3].lo = kResults;
    c.gpr[s4].lo = 94;
  } else {
    c.gpr[v1].lo = 100;
  }
}

TEST_F(Play, EveryEntryOfThePlayControlStartsAtItsOwnLabel) {
  // Holds back what the runs print to stderr while the entries are swept.
  testsupport::StderrCapture quiet;
  const std::vector<u32> written = harness::entries_in<Unit>({{0x3EF1D0, 0x3F0000}});
  EXPECT_EQ(written.size() - 1, 68u);
  // Built by hand instead of through setup(), since the init above restarts the answers itself.
  // The dispatch limit ends an entry that would otherwise keep looping, and the frame of 0x90
  // matches the range filled with return values.
  const harness::Setup s{.init = play_sweep_registers, .max_dispatches = 200000, .writes = kPlayWrites, .frame = 0x90};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<Unit>(written, s)));
}

TEST_F(Play, TheLastRoutineReturnsThroughTheDelaySlotAtTheUnitsEnd) {
  // Entered at its final block: the result from v1, the frame released by
  // the word at 0x3F0000 run here.
  for (const u32 v : {0x00F00000u, 0x00F10000u, 0xFFFF0000u}) {
    SCOPED_TRACE(v);
    const harness::Setup s = setup(
        [v](EeContext& c) {
          // The saved return address the epilogue loads, needed because the entry lies behind the
          // prologue.
          wr32(kSp, 0x1000);
          wr32(kSp + 4, 0);
          c.gpr[v1].lo = sx(v);
        },
        0x10);
    const harness::Outcome o = harness::checked_run(0x3EFFF0, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, v == 0x00F10000u ? 1u : 0u);
    // The frame of 0x10 bytes must be released although the instruction that does it stands in the
    // delay slot, beyond the unit's last address.
    EXPECT_EQ(o.ctx.gpr[sp].lo, u64{kSp + 0x10});
    EXPECT_EQ(o.cycles, 5u);
  }
}

// ---- charges on the paths whose blocks differ ------------------------------------------------

TEST_F(Play, OwnChargesFollowThePlacedLayout) {
  // Start is where the run begins, first and end bound the addresses whose cycles count. A routine
  // called within the unit is left out: the rank banner's sum has 2 for the call of the icon row
  // and nothing for the row itself.
  const struct {
    const char* what;
    u32 start, first, end;
    std::function<void(EeContext&)> init;
    u64 own;
  } cases[] = {
      // Head 6, the 90 test 3, the count 3 and the final block 5.
      {"timed banner below 90", 0x3EFED0, 0x3EFED0, 0x3F0000, [](EeContext&) { s16(0x6046, 89); }, 17},
      // 6 + 3; the band's calls 4, 8, 6; the bits test 4; the 180 test 4,
      // the call 4, its test 2; the count 1 + 3 and the final block 5.
      {"timed banner past 240", 0x3EFED0, 0x3EFED0, 0x3F0000,
       [](EeContext&) {
         s16(0x6046, 241);
         s16(0x74D8, 0xFFCF);
         s16(0x6030, 1);
         // The first banner ends in this frame, so the path goes on to the final count instead of
         // returning early.
         s16(0x6022, 149);
       },
       6 + 3 + 4 + 8 + 6 + 4 + 4 + 4 + 2 + 1 + 3 + 5},
      // Head 18; per closed target 2 + 2 + 4; the epilogue 10.
      {"no target open", 0x3EFDB8, 0x3EFDB8, 0x3EFED0,
       [](EeContext&) { answers_in_turn::answers[0x3DB8A8] = {{0, 0}}; }, 18 + 25 * 8 + 10},
      // Head 55, 5 to the scan; the odd entry 5; the count test 2, the jump 2,
      // the return 3.
      {"rank banner, the first entry odd", 0x3EF8B0, 0x3EF8B0, 0x3EFB00,
       [](EeContext& c) {
         rank_tables(false);
         // An odd entry is refused before its table byte is looked at. The next case has an even
         // one and costs 5 more, 77 instead of 72.
         entries({3}, 0);
         s16(0x6022, 0);
         c.gpr[a0].lo = kEntries;
       },
       55 + 5 + 5 + 2 + 2 + 3},
      {"rank banner, the first entry's byte not 10", 0x3EF8B0, 0x3EF8B0, 0x3EFB00,
       [](EeContext& c) {
         rank_tables(false);
         entries({4}, 0);
         s16(0x6022, 0);
         c.gpr[a0].lo = kEntries;
       },
       55 + 5 + 5 + 5 + 2 + 2 + 3},
      // 55; the draw 14, the row's call 2, the count 3, the return 3.
      {"rank banner, a later frame", 0x3EF8B0, 0x3EF8B0, 0x3EFB00,
       [](EeContext& c) {
         rank_tables(false);
         s16(0x6022, 4);
         s16(0x66E0, 1);
         c.gpr[a0].lo = kEntries;
       },
       55 + 14 + 2 + 3 + 3},
      // 11, 3 + 2, the call 6, its test 2, the count tests 4 + 2, step 10's
      // 3 + 2, the return 5.
      {"next phase by its defaults", 0x3EFB00, 0x3EFB00, 0x3EFDB8,
       [](EeContext& c) {
         phase_defaults();
         c.gpr[a0].lo = 0;
       },
       11 + 3 + 2 + 6 + 2 + 4 + 2 + 3 + 2 + 5},
      // 11, 3 + 2, the call 6, its test 2, the count tests 4 + 2, the mode
      // test 3 and the limit's load 1, the ball's test 5, the return 5.
      {"next phase, the ball before the limit", 0x3EFB00, 0x3EFB00, 0x3EFDB8,
       [](EeContext& c) {
         phase_defaults();
         // The one difference from the case above besides the ball: a count of 0 sends the routine
         // into the ball's test, which a later banner frame skips.
         s16(0x6022, 0);
         wr32(kBall + 0x08, fbits(4999.5f));
         c.gpr[a0].lo = 0;
       },
       11 + 3 + 2 + 6 + 2 + 4 + 2 + 3 + 1 + 5 + 5},
      // Head 19, 9, the sum 60 and its test 4; the count test 5, the three
      // calls 3 each, the start values 8, their stores 2; the text 12, the
      // mode test 3, the count 7, the return 3.
      {"first banner, first frame", 0x3EF470, 0x3EF470, 0x3EF660,
       [](EeContext&) {
         banner_tables();
         // With all words at zero the sum meets this target exactly, so the loop over the bodies
         // is charged in full but the banner does not wait.
         s16(0x603C, 0);
         s16(0x6022, 0);
       },
       19 + 9 + 60 + 4 + 5 + 3 + 3 + 3 + 8 + 2 + 12 + 3 + 7 + 3},
      // The slide with its stores 12 instead of the calls and start values,
      // on to the text's set-up 12.
      {"first banner, sliding", 0x3EF470, 0x3EF470, 0x3EF660,
       [](EeContext&) {
         banner_tables();
         s16(0x603C, 0);
         s16(0x6022, 3);
         wr32(kGp - 0x6734, fbits(10.0f));
         wr32(kGp - 0x6730, fbits(1.0f));
       },
       19 + 9 + 60 + 4 + 5 + 12 + 12 + 3 + 7 + 3},
      // And the bounce 3 and its stores 2 more.
      {"first banner, bouncing", 0x3EF470, 0x3EF470, 0x3EF660,
       [](EeContext&) {
         banner_tables();
         s16(0x603C, 0);
         s16(0x6022, 3);
         // 400 + 1 lies beyond 361, so the bounce is taken. Its 3 + 2 cycles raise the sliding
         // frame's 134 to 139.
         wr32(kGp - 0x6734, fbits(400.0f));
         wr32(kGp - 0x6730, fbits(1.0f));
       },
       19 + 9 + 60 + 4 + 5 + 12 + 3 + 2 + 12 + 3 + 7 + 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup(k.init);
    // Only the share spent inside the given range is compared, so the cost of the stubs does not
    // enter these sums.
    EXPECT_EQ(harness::own_cycles(k.start, k.first, k.end, s).own, k.own);
  }
}

}  // namespace
