// The view placements of unit 0x394000: the published record's readers, the
// direction between two actors, the timed transition of slot 2, the follow
// view, the framing calls and the circling view of slot 0. The units they
// call are the test's recording stand-ins (0x3D7DA8 a recording stub); the
// transition table, the word tables and the sine table are game data:
// fixtures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "generated/units/common/game_records.h"
#include "tests/generated/00394000/standins.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/view_control.h"

namespace {

using namespace unit_test;
using namespace u17;
namespace gl = game_records::globals;
using view_control::table_entry;

// Entry addresses of the routines under test, in ascending order; the sweep at the end covers them
// all as one range.
constexpr u32 kCode = 0x3953B0, kDirection = 0x3953C0, kValue1C = 0x3953F0, kSetUp = 0x395400,
              kStep = 0x3954E8, kPairSetUp = 0x395718, kPairRestart = 0x395750, kFollowSetUp = 0x3957A0,
              kFollowUpdate = 0x3959C8, kUpdateCaller = 0x395C90, kFrame = 0x395CD8, kTurning = 0x395D20,
              kCircling = 0x395EE0;
constexpr u32 kCb = 0x433330, kFocal = 0x4333D4, kMode = 0x4333E4, kResultC0 = 0x4333F0;
// The first three are neighbouring halfwords and kCopy is a block of words, so a 32-bit write at
// kCountdown sets the countdown and the start together.
constexpr u32 kCountdown = 0x8BC690, kStart = 0x8BC692, kRow = 0x8BC694, kCopy = 0x8BC698;
// Rows are 14 bytes long, so kWaitWord, at kRows + 12, is the seventh halfword of row 0: filling
// that row also sets the wait word. Rows 1 and 2 extend over 0x509C30, where the dispatcher's case
// table lies, so both cannot be in place in one test.
constexpr u32 kRows = 0x509C20, kWaitWord = 0x509C2C, kPair = 0x8BC6B8, kFollow = 0x8BC6C8;
constexpr u32 kPitches = 0x436230, kSteps = 0x436250, kRecord = 0x120000;
constexpr u32 kActorA = 0x100000, kActorB = 0x110000;
constexpr u32 kRandom = 0x40FBD0, kLevel = 0x3403B8, kHeadingNow = 0x3D7DA8, kRoot = 0x3985D8,
              kAngles = 0x35B690, kShow = 0x35B858, kDir = 0x366108;
constexpr i32 kWaitCounter = -0x6F4C, kLongCountdown = -0x71EC, kSeed = -0x73FC;
constexpr i32 kPitch = -0x6F48, kHeading = -0x6F44, kThird = -0x6F40, kHeadingStep = -0x6F3C;
// The circling state is contiguous: phase, step count, angle, then four saved position words from
// kSaved. That is the 0x1C bytes declared in placement_writes.
constexpr i32 kPhase = -0x64C0, kCount = -0x64BC, kAngle = -0x64B8, kSaved = -0x64B4;

u32 g(const game_records::Global& w) { return kGp + static_cast<u32>(w.gp); }
u32 g(i32 off) { return kGp + static_cast<u32>(off); }
i32 s32(u32 a) { return static_cast<i32>(rd32(a)); }
void put(u32 a, i32 v) { wr32(a, static_cast<u32>(v)); }
// Multiplies in u32 so that overflow wraps as a 32-bit register does instead of being undefined.
// The low 32 bits are the same for signed and unsigned factors.
i32 mul(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) * static_cast<u32>(b)); }
i32 add(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b)); }
// The product wraps, then the division rounds toward zero: 0x100 gives 1900, and -0x123 gives
// -552900 / 256 = -2159.
i32 focal_distance(i32 f) { return mul(f, 0x76C) / 256; }
// The index counts 0x1000 steps to a turn, so q(i + 0x400) is a quarter turn ahead and serves as
// the cosine of i. Callers mask i but not the sum, which can reach 0x13FF.
i32 q(u32 i) { return table_entry(i); }

// Actor a's position words x (+0x51C), z (+0x524), the second y (+0x70C).
void place_actor(u32 a, i32 x, i32 z, i32 y2 = 0, i16 angle = 0, u8 f2 = 0) {
  // The defaults leave the second height, the angle halfword at +0x1A and the flag byte at +0xF2
  // at zero, so callers state just what their routine reads.
  put(a + 0x51C, x);
  put(a + 0x524, z);
  put(a + 0x70C, y2);
  wr16(a + 0x1A, static_cast<u16>(angle));
  std::memset(ram(a + 0xF2), f2, 1);
}

Spans placement_writes() {
  // The lengths follow the records: 0x24 covers the transition's halfwords and the seven-word
  // copy, and 0x30 covers the pair block together with the follow record that starts 0x10 after
  // it.
  return {{kCb, 0x10}, {kCountdown, 0x24}, {kPair, 0x30}, {g(kWaitCounter), 4}, {g(kSeed), 4},
          {g(kPitch), 0x10}, {g(kPhase), 0x1C}, {g(gl::blend_enable), 4}};
}

class Placements : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    // The routines and the expected values computed through q read the same table, so it has to be
    // in place before a test body begins.
    view_control::place_sine_table();
  }
  static harness::Outcome run_at(u32 routine, std::function<void(EeContext&)> init) {
    // The records outside the small-data area are compared between the modes too.
    return harness::checked_run(routine, setup(std::move(init), placement_writes(),
                                               {{ram(kCb), 0x10}, {ram(kCountdown), 0x24}, {ram(kPair), 0x30}}));
  }
  // Finds the nth recorded call to a target, counting from 0. The && decrements nth on matching
  // calls alone, so nth = 1 passes over one match and returns the second. With no match it reports
  // a failure and returns an empty record. The reference points into the recording, so read it
  // before the next run.
  static const FullCall& call_to(u32 target, u32 nth = 0) {
    for (const FullCall& k : standins().calls)
      if (k.target == target && nth-- == 0) return k;
    static const FullCall none{};
    ADD_FAILURE() << "no call " << nth << " of " << std::hex << target;
    return none;
  }
  static u32 calls_of(u32 target) {
    u32 n = 0;
    for (const FullCall& k : standins().calls) n += k.target == target;
    return n;
  }
};

// Reads one word of the stack as it was at the moment of the call, off bytes above the caller's
// stack pointer. Later changes to the frame do not affect it.
i32 word_at(const FullCall& k, u32 off) {
  i32 v;
  std::memcpy(&v, k.stack.data() + off, 4);
  return v;
}

// ---- the readers -------------------------------------------------------------------------------

TEST_F(Placements, ReadersSignExtendThePublishedRecordsHalfwords) {
  const struct {
    u16 code, value;
  } cases[] = {{0, 0}, {17, 0x7FFF}, {0xFFFF, 0x8000}, {0x8001, 5}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.code << " " << k.value);
    const auto init = [k](EeContext&) {
      // The readers go through a pointer: the global holds the record's address, and the halfwords
      // are at +0 and +0x1C of that record.
      put(g(gl::published_record), static_cast<i32>(kRecord));
      wr16(kRecord, k.code);
      wr16(kRecord + 0x1C, k.value);
    };
    const harness::Outcome a = run_at(kCode, init);
    EXPECT_EQ(a.ctx.gpr[v0].lo, sx(static_cast<u32>(static_cast<i16>(k.code))));
    EXPECT_EQ(a.cycles, 3u);
    const harness::Outcome b = run_at(kValue1C, init);
    EXPECT_EQ(b.ctx.gpr[v0].lo, sx(static_cast<u32>(static_cast<i16>(k.value))));
    EXPECT_TRUE(harness::registers_kept(b.ctx, {v0, gp, sp, ra}));
  }
}

TEST_F(Placements, DirectionPassesTheVectorFromTheSecondActorToTheFirst) {
  // The first row expects -30 for z and 7 for x, with z passed first. In the last row both
  // differences come to 0x80000000, which is why the expected values are subtracted in u32.
  const struct {
    i32 ax, az, bx, bz;
  } cases[] = {{10, 20, 3, 50}, {-5, -7, 5, 7}, {0x7FFFFFFF, 0, -1, INT32_MIN}};
  for (const auto& k : cases) {
    const harness::Outcome o = run_at(kDirection, [k](EeContext& c) {
      place_actor(kActorA, k.ax, k.az);
      place_actor(kActorB, k.bx, k.bz);
      // 0x7FF is an arbitrary answer that the routine must hand back unchanged in v0.
      harness::script(0x39C0E0, {.v0 = 0x7FF, .writes = {}});
      c.gpr[a0].lo = kActorA;
      c.gpr[a1].lo = kActorB;
    });
    ASSERT_EQ(o.calls.size(), 1u);  // 0x39C0E0: a recording stub
    const harness::StubCall& d = o.calls[0];
    EXPECT_EQ(d.target, 0x39C0E0u);
    EXPECT_EQ(d.a[0], sx(static_cast<u32>(k.az) - static_cast<u32>(k.bz)));
    EXPECT_EQ(d.a[1], sx(static_cast<u32>(k.ax) - static_cast<u32>(k.bx)));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x7FFu);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, 12u);
  }
}

// ---- the transition ---------------------------------------------------------------------------

TEST_F(Placements, SetUpWaitsOnlyWhileModeAndTableWordAreBothSet) {
  // A set flag costs one pass through the wait, taking the counter from 40 to 41, even when the
  // mode or table word is 0 and the wait ends at once. The long word selects a countdown of 120
  // when it is exactly 1: a value of 2 still gives 90.
  const struct {
    const char* what;
    u64 flag;
    i32 mode, wait_word, long_word;
    i32 counter_after;  // from 40
    u16 countdown;
    i32 focal;
  } cases[] = {
      {"no wait: the counter untouched", 0, 3, 1, 0, 40, 90, 0x100},
      {"mode 0: one pass", 1, 0, 1, 1, 41, 120, 0x100},
      {"table word 0: one pass", 7, 2, 0, 2, 41, 90, -0x123},
      {"flag in the upper half only counts as set", 0x100000000ull, 0, 0, 1, 41, 120, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run_at(kSetUp, [k](EeContext& c) {
      put(kMode, k.mode);
      wr16(kWaitWord, static_cast<u16>(k.wait_word));
      put(g(kLongCountdown), k.long_word);
      put(g(kWaitCounter), 40);
      put(kFocal, k.focal);
      // A row of 0x55 and a zeroed countdown and start make the routine's own stores visible.
      wr16(kRow, 0x55);
      wr32(kCountdown, 0);
      c.gpr[a0].lo = k.flag;
      c.gpr[a1].lo = kActorA;
      c.gpr[a2].lo = kActorB;
    });
    EXPECT_EQ(s32(g(kWaitCounter)), k.counter_after);
    EXPECT_EQ(rd16(kRow), 0u);
    EXPECT_EQ(rd16(kCountdown), k.countdown);
    EXPECT_EQ(rd16(kStart), k.countdown);
    ASSERT_EQ(standins().calls.size(), 2u);
    // The order is checked as well as the arguments: the framing call comes first, then the call
    // that takes kCopy and slot 0. The step routine later reads kCopy as its base position.
    const FullCall& f = standins().calls[0];
    EXPECT_EQ(f.target, 0x390FA8u);
    EXPECT_EQ(f.args[0], kActorA);
    EXPECT_EQ(f.args[1], kActorB);
    EXPECT_EQ(f.args[2], 1u);
    EXPECT_EQ(f.args[3], sx(static_cast<u32>(focal_distance(k.focal))));
    const FullCall& cp = standins().calls[1];
    EXPECT_EQ(cp.target, 0x38E408u);
    EXPECT_EQ(cp.args[0], kCopy);
    EXPECT_EQ(cp.args[1], 0u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// With both words set the wait never ends: each pass goes through its head,
// where a forced leave resumes it.
TEST_F(Placements, SetUpsUnboundedWaitResumesAtItsHead) {
  harness::Setup s = setup([](EeContext& c) {
    put(kMode, 1);
    wr16(kWaitWord, 1);
    put(g(kWaitCounter), 0);
    c.gpr[a0].lo = 1;
  }, placement_writes());
  // The wait has no exit with these words, so the dispatch limit is what ends the run, and
  // finished must then be false.
  s.max_dispatches = 40;
  const harness::Outcome o = harness::run(kSetUp, harness::Mode::forced_leave, s);
  EXPECT_FALSE(o.finished);
  EXPECT_TRUE(standins().calls.empty());
  // The bound is loose on purpose: it shows that passes keep being counted, without fixing how
  // many of the 40 dispatches complete one.
  EXPECT_GE(s32(g(kWaitCounter)), 30);
  // Bit 0 of the program counter is masked off before the comparison with the wait's head.
  EXPECT_EQ(o.ctx.pc & ~1u, 0x395430u);
}

struct StepCase {
  const char* what;
  // Both are raw halfwords, so the table can hold patterns such as 0x8000 and 0xFFF0 that the
  // routine reads as negative.
  u16 countdown, start;
  i16 row;
  i32 progress;
};

TEST_F(Placements, StepPlacesSlotTwoAlongTheRampAndAnswersTheProgress) {
  // Rows -1 to 2: row -1 lies just below the table.
  const i16 rows[4][7] = {{-123, 0x4567, -8, 9, -10, 11, 0},
                          {100, -200, 300, 40, -50, 60, 1},
                          {-4000, 4000, 7, -1, 1, 0x7FFF, 1},
                          {-0x8000, 0x7FFF, 1, 2, 3, -9, 0}};
  // The progress comes from the countdown after its decrement, n: 0x1000 for n of 13 or more,
  // otherwise n * 4096 / 13. So 2 becomes 1 and answers 315, and 5 becomes 4 and answers 1260. A
  // countdown of 0x8000 decrements to 0x7FFF, which is positive and answers 0x1000.
  const StepCase cases[] = {
      {"the first call: u 90, w 1024, Q[0]", 90, 90, 0, 0x1000},
      {"the new countdown 14 still answers 0x1000", 15, 90, 1, 0x1000},
      {"13 answers 13 * 4096 / 13", 14, 120, 2, 4096},
      {"1 answers 315", 2, 90, 0, 315},
      {"0 answers 0", 1, 90, 0, 0},
      {"-1 rounds toward zero", 0, 90, 1, -315},
      {"u below 1 is taken as 1", 0, 120, 2, -315},
      {"u above 90", 200, 90, 0, 0x1000},
      {"a countdown of 0x8000 reads as -0x8000: u taken as 1", 0x8000, 90, 1, 0x1000},
      {"a start of 0xFFF0 reads as -16", 5, 0xFFF0, 2, 1260},
      {"row -1 reads the 14 bytes below the table", 2, 90, -1, 315},
  };
  for (const StepCase& k : cases) {
    SCOPED_TRACE(k.what);
    constexpr i32 kX = 0x1000, kY = -0x7000, kZ = 0x12345;
    // Static, so the lambda can take its address for the memcpy without capturing it.
    static constexpr i32 kClamped = 0x5A5A;
    const u32 frame = kSp - 0xF0;
    const harness::Outcome o = run_at(kStep, [&k, &rows, frame](EeContext&) {
      // Writing starts one row below kRows, so the array's first line becomes row -1 and
      // rows[k.row + 1] is the matching reference.
      for (u32 r = 0; r < 4; ++r)
        for (u32 i = 0; i < 7; ++i) wr16(kRows - 14 + 14 * r + 2 * i, static_cast<u16>(rows[r][i]));
      wr16(kCountdown, k.countdown);
      wr16(kStart, k.start);
      wr16(kRow, static_cast<u16>(k.row));
      put(kCopy, kX);
      put(kCopy + 4, kY);
      put(kCopy + 8, kZ);
      // The slot copy's +0x18 word, as 0x38E408 would write it.
      std::vector<u8> clamped(4);
      std::memcpy(clamped.data(), &kClamped, 4);
      // frame + 0x38 is the +0x18 word of the record at frame + 0x20. The value must turn up again
      // as the placing call's fifth argument, which proves that it is taken from the copied slot.
      harness::script(0x38E408, {.v0 = 0, .writes = {{ram(frame + 0x38), clamped}}});
    });
    // u is 90 minus the steps already taken, with a floor of 1: countdown 0 against start 120
    // gives -30, taken as 1. There is no upper limit, so 200 against 90 stays 200.
    i32 u = static_cast<i16>(k.countdown) - static_cast<i16>(k.start) + 90;
    if (u <= 0) u = 1;
    const i32 w = u * 1024 / 90;
    // Turns u into a table index that begins at the wrap: u = 90 gives w = 1024, and 1024 + 0xC00
    // is 0x1000, masked to 0. Adding 0x1000 shifts the table value before it scales the row's
    // offsets.
    const i32 gv = q((w + 0xC00) & 0xFFF) + 0x1000;
    const i16* r = rows[k.row + 1];
    const FullCall& place = call_to(0x38E308);
    EXPECT_EQ(place.args[0], frame + 0x20);
    EXPECT_EQ(place.args[1], frame);
    EXPECT_EQ(place.args[2], frame + 0x10);
    EXPECT_EQ(place.args[3], 0u);
    EXPECT_EQ(place.args[4], static_cast<u32>(kClamped));
    // The row's first three halfwords are subtracted from the copied position to make one point,
    // and the next three are added to make the other. Each product is divided by 4096 before it is
    // applied, rounding toward zero.
    EXPECT_EQ(word_at(place, 0x00), kX - mul(r[0], gv) / 4096);
    EXPECT_EQ(word_at(place, 0x04), kY - mul(r[1], gv) / 4096);
    EXPECT_EQ(word_at(place, 0x08), kZ - mul(r[2], gv) / 4096);
    EXPECT_EQ(word_at(place, 0x10), kX + mul(r[3], gv) / 4096);
    EXPECT_EQ(word_at(place, 0x14), kY + mul(r[4], gv) / 4096);
    EXPECT_EQ(word_at(place, 0x18), mul(r[5], gv) / 4096);  // no copy's z
    const FullCall& slot = call_to(0x38E460);
    EXPECT_EQ(slot.args[0], frame + 0x20);
    EXPECT_EQ(slot.args[1], 2u);
    // The decrement wraps in the halfword, so 0 is stored as 0xFFFF.
    EXPECT_EQ(rd16(kCountdown), static_cast<u16>(k.countdown - 1));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(k.progress)));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// The step right after the set-up: whichever start the set-up chose, u is
// 90, w 1024 and the ramp reads Q[0] of the row the set-up cleared to 0.
TEST_F(Placements, TheFirstStepAfterTheSetUpReadsTheRampsStart) {
  for (i32 long_word : {0, 1}) {
    SCOPED_TRACE(long_word);
    const u16 start = long_word == 1 ? 120 : 90;
    // This also stores 7000 in the wait word, the last halfword of row 0. The set-up below still
    // finishes, because its flag in a0 and the mode are both 0.
    for (u32 i = 0; i < 7; ++i) wr16(kRows + 2 * i, static_cast<u16>(1000 * (i + 1)));
    run_at(kSetUp, [long_word](EeContext& c) {
      put(kMode, 0);
      put(g(kLongCountdown), long_word);
      wr16(kRow, 2);
      c.gpr[a0].lo = 0;
    });
    // The set-up's copy call is merely recorded, so the test supplies the position words that the
    // step reads.
    put(kCopy, 10);
    put(kCopy + 4, 20);
    put(kCopy + 8, 30);
    // The empty init keeps the countdown, start and row as the set-up left them. One plain run is
    // used because the check below expects exactly one decrement from the start value.
    const harness::Outcome o = harness::run(kStep, harness::Mode::plain, setup([](EeContext&) {}, placement_writes()));
    ASSERT_TRUE(o.finished);
    const i32 gv = q(0) + 0x1000;
    const FullCall& place = call_to(0x38E308);
    EXPECT_EQ(word_at(place, 0x00), 10 - 1000 * gv / 4096);
    EXPECT_EQ(word_at(place, 0x18), 6000 * gv / 4096);
    EXPECT_EQ(rd16(kCountdown), start - 1u);
    EXPECT_EQ(rd16(kStart), start);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x1000u);
    harness::reset_run();
  }
}

// ---- the follow view ---------------------------------------------------------------------------

TEST_F(Placements, PairSetUpKeepsItsWordsAndRestartPassesThemOn) {
  for (u32 site : {0u, 1u}) {
    SCOPED_TRACE(site);
    // The first word of the pair block is preset to 0 and then 1, and the set-up must clear it
    // either way. The blend word is preset to 9 so that its clearing shows.
    const harness::Outcome a = run_at(kPairSetUp, [site](EeContext& c) {
      put(kPair, static_cast<i32>(site));
      put(g(gl::blend_enable), 9);
      c.gpr[a0].lo = 0xA0;
      c.gpr[a1].lo = 0xA1;
    });
    EXPECT_EQ(rd32(kPair), 0u);
    EXPECT_EQ(rd32(kPair + 4), 0xA0u);
    EXPECT_EQ(rd32(kPair + 8), 0xA1u);
    EXPECT_EQ(rd32(g(gl::blend_enable)), 0u);
    const FullCall& b = call_to(0x35BB58);
    EXPECT_EQ(b.args[0], 0xA0u);
    EXPECT_EQ(b.args[1], 0xA1u);
    // The first actor is passed twice, as the first and the third argument.
    EXPECT_EQ(b.args[2], 0xA0u);
    EXPECT_EQ(a.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(a.cycles, 14u);

    const harness::Outcome r = run_at(kPairRestart, [site](EeContext&) {
      put(kPair, static_cast<i32>(site));
      put(kPair + 4, 0xB0);
      // The restart gets its arguments from the pair block, not from registers, so values unlike
      // the set-up's are placed there.
      put(kPair + 8, 0xB1);
      put(g(gl::blend_enable), 9);
    });
    ASSERT_EQ(standins().calls.size(), 1u);
    const FullCall& d = call_to(0x35BD20);
    EXPECT_EQ(d.args[0], 0xB0u);
    EXPECT_EQ(d.args[1], 0xB1u);
    EXPECT_EQ(rd32(g(gl::blend_enable)), 0u);
    EXPECT_EQ(r.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(r.ctx.gpr[sp].lo, kSp);
  }
}

struct FollowCase {
  const char* what;
  i32 ax, az, ay, bx, bz, by;
  // When false, a1 is passed as 0 and the routine uses actor A in both roles; the reference below
  // makes the same substitution.
  bool second;
  u32 seed;
  i32 heading, focal;
};

TEST_F(Placements, FollowSetUpPlacesTheEyeAtADrawnBearingAboutTheMidpoint) {
  const FollowCase cases[] = {
      {"two actors", 1000, -2000, -1500, 3000, 500, -1600, true, 7, 0x123, 0x400},
      {"a1 = 0 takes A twice", -33, 77, -1000, 0, 0, 0, false, 0xFFFFFFFF, -17, 0x300},
      {"a target y of -1424 becomes -1425", 5, 5, -1424, 6, 6, -1424, true, 0x1234, 0x7FF, 955},
      {"-1425 stays", 5, 5, -1425, 6, 6, -1425, true, 0x1234, -0x800, -955},
      {"odd negative sums shift down", -3, -5, -1427, 0, 0, -1426, true, 0xABCDEF, 16, 0x1000},
      {"a new seed of 0xF0082E8D: its high half 0xF008 read unsigned", 40, -60, -1500, -20, 90, -1500, true,
       0xE3C0, 0x250, 0x380},
  };
  for (const FollowCase& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run_at(kFollowSetUp, [&k](EeContext& c) {
      place_actor(kActorA, k.ax, k.az, k.ay);
      place_actor(kActorB, k.bx, k.bz, k.by);
      put(g(kSeed), static_cast<i32>(k.seed));
      put(kFocal, k.focal);
      // The filler values matter because several of the expected results are 0.
      for (u32 i = 0; i < 8; ++i) put(kFollow + 4 * i, 0x1111);
      put(kCb + 4, 7);
      put(kCb + 8, 7);
      put(kCb + 0xC, 7);
      harness::script(kHeadingNow, {.v0 = sx(static_cast<u32>(k.heading)), .writes = {}});
      c.gpr[a0].lo = kActorA;
      c.gpr[a1].lo = k.second ? kActorB : 0;
    });
    const i32 bx = k.second ? k.bx : k.ax, bz = k.second ? k.bz : k.az, by = k.second ? k.by : k.ay;
    // The seed advances by adding 1 and multiplying, modulo 2^32: 0xFFFFFFFF wraps to 0 and stays
    // 0.
    const u32 seed = (k.seed + 1) * 0x10DCDu;
    EXPECT_EQ(rd32(g(kSeed)), seed);
    EXPECT_EQ(s32(kCb + 4), 0x1000);
    EXPECT_EQ(s32(kCb + 8), 0);
    EXPECT_EQ(s32(kCb + 0xC), 0);
    // The high half of the new seed scales to 0..454, then the heading and a fixed offset turn it.
    // For the last row, 0xF008 * 455 >> 16 is 426, and 426 - 37 + 797 gives 1186. The arithmetic
    // is unsigned, so a negative intermediate still masks correctly to 12 bits.
    const i32 kk = static_cast<i32>((((seed >> 16) * 455) >> 16) - k.heading / 16 + 0x31D) & 0xFFF;
    // The two quotients are truncated separately and must not be merged: at a focal value of 0x400
    // they are 643 + 7505 = 8148, while one division of 7600 * 0x400 would give 8149.
    const i32 d = mul(600, k.focal) / 955 + mul(7000, k.focal) / 955;
    // The shift rounds down, unlike the divisions by 4096 below: a sum of -3 gives -2.
    const i32 mx = add(k.ax, bx) >> 1, mz = add(k.az, bz) >> 1;
    i32 ty = add(k.ay, by) >> 1;
    if (ty >= -1424) ty = -1425;
    EXPECT_EQ(s32(kFollow), mx + mul(q(kk + 0x400), d) / 4096);
    EXPECT_EQ(s32(kFollow + 4), -1200);
    EXPECT_EQ(s32(kFollow + 8), mz + mul(q(kk), d) / 4096);
    EXPECT_EQ(s32(kFollow + 0xC), mx);
    EXPECT_EQ(s32(kFollow + 0x10), ty);
    EXPECT_EQ(s32(kFollow + 0x14), mz);
    EXPECT_EQ(s32(kFollow + 0x18), 0);
    EXPECT_EQ(s32(kFollow + 0x1C), 0);
    // v0 is left holding the target's z, the midpoint value and not a status.
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(mz)));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

struct UpdateCase {
  const char* what;
  i32 eye[3], target[3];
  i32 ax, az, ay, bx, bz, by;
  bool second;
  // The distance is the scripted answer of the root call and is not derived from the points, so a
  // row can pair any distance with any geometry.
  i32 d, focal, mode;
  u32 first_angle;
  // Expected angle after adjustment: 0x801 wraps into the signed 12-bit range as -0x7FF, and
  // 0x7FF, which is positive there, is shown as 0.
  i32 shown_angle;
};

// frame must be the address of the update's own stack frame, because the scripted angle call
// writes its first angle there. A caller that adds stack of its own has to allow for that.
void place_update(const UpdateCase& k, u32 frame) {
  for (u32 i = 0; i < 3; ++i) {
    put(kFollow + 4 * i, k.eye[i]);
    put(kFollow + 0xC + 4 * i, k.target[i]);
  }
  place_actor(kActorA, k.ax, k.az, k.ay);
  place_actor(kActorB, k.bx, k.bz, k.by);
  put(kFocal, k.focal);
  put(kMode, k.mode);
  standins().answers[kRoot] = {sx(static_cast<u32>(k.d))};
  standins().answers[kShow] = {0x5E};
  std::vector<u8> angle(4);
  std::memcpy(angle.data(), &k.first_angle, 4);
  harness::script(kAngles, {.v0 = 0, .writes = {{ram(frame), angle}}});
}

TEST_F(Placements, FollowUpdateEasesTheRecordAndShowsIt) {
  const UpdateCase cases[] = {
      {"the eye within W stays", {0, -1200, 0}, {3000, -1500, 4000}, 3000, 4000, -1500, 3000, 4000, -1500,
       true, 5000, 955, 0, 0x7FF, 0},
      {"the eye beyond W moves", {0, -1200, 0}, {30000, -1500, 40000}, 31000, 39000, -1600, 29000, 41000,
       -1700, true, 50000, 955, 0, 0x800, -0x800},
      {"a1 = 0, ty of -399 becomes -400", {100, -1000, 100}, {-9000, -300, 200}, -8000, 300, -399, 0, 0, 0,
       false, 9000, 0x200, 1, 0xFFFFF900, -0x700},
      {"a distance of 0 divides as 1", {10, -1200, 20}, {30, -1500, 40}, 0, 0, -1500, 0, 0, -1500, true, 0,
       -0x100, 0, 0x1000, 0},
      {"mode 2 lifts a target 401 below the eye", {0, -1200, 0}, {0, -700, 0}, 0, 0, -700, 0, 0, -700, true,
       0, 955, 2, 0x801, -0x7FF},
      {"mode 2 leaves one 400 below", {0, -1200, 0}, {0, -800, 0}, 0, 0, -800, 0, 0, -800, true, 0, 955, 2, 0,
       0},
      {"mode 2 leaves a target 500 above the eye", {0, -700, 0}, {0, -1200, 0}, 0, 0, -1200, 0, 0, -1200, true,
       0, 955, 2, 0, 0},
      {"the eye beyond W moves back along z", {0, -1200, 40000}, {30000, -1500, 0}, 31000, -1000, -1600, 29000,
       1000, -1700, true, 50000, 955, 0, 0x800, -0x800},
  };
  const u32 frame = kSp - 0xA0;
  for (const UpdateCase& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run_at(kFollowUpdate, [&k, frame](EeContext& c) {
      place_update(k, frame);
      c.gpr[a0].lo = kActorA;
      c.gpr[a1].lo = k.second ? kActorB : 0;
      c.gpr[a2].lo = 0x77;
    });
    // With a1 = 0 actor A stands in both places, so the midpoint is A itself.
    const i32 bx = k.second ? k.bx : k.ax, bz = k.second ? k.bz : k.az, by = k.second ? k.by : k.ay;
    const i32 dx = k.target[0] - k.eye[0], dz = k.target[2] - k.eye[2];
    const FullCall& root = call_to(kRoot);
    // The sum of squares wraps: 30000 and 40000 give 2500000000, beyond the signed range, so the
    // argument arrives as a negative number.
    EXPECT_EQ(root.args[0], sx(static_cast<u32>(add(mul(dx, dx), mul(dz, dz)))));
    i32 eye[3] = {k.eye[0], k.eye[1], k.eye[2]};
    // The eye moves only when the distance exceeds 7000 scaled by the focal value. At 955, kk is
    // 5, so a distance of 50000 with dx = 30000 and dz = 40000 moves the eye by 3 and 4. The
    // divisor of 1 matters in the row with distance 0, where a negative focal value makes the
    // threshold -1876 and lets the move happen.
    if (k.d - mul(7000, k.focal) / 955 > 0) {
      const i32 kk = k.focal / 191, dd = k.d == 0 ? 1 : k.d;
      eye[0] += mul(dx, kk) / dd;
      eye[2] += mul(dz, kk) / dd;
    }
    // Heights above -400 are replaced by -400 before the easing, so the limit applies to the goal
    // and not to the eased target itself.
    i32 ty = add(k.ay, by) >> 1;
    if (ty >= -399) ty = -400;
    // Each call closes 6/128 of the gap, rounded toward zero: from -9000 toward -8000 the step is
    // 6000 / 128 = 46. A gap of 21 or less gives 126 / 128 = 0, so the target can rest slightly
    // short of the midpoint.
    const i32 want[3] = {k.target[0] + 6 * ((add(k.ax, bx) >> 1) - k.target[0]) / 128,
                         k.target[1] + 6 * (ty - k.target[1]) / 128,
                         k.target[2] + 6 * ((add(k.az, bz) >> 1) - k.target[2]) / 128};
    i32 target[3] = {want[0], want[1], want[2]};
    // This runs on the eased target: with the eye at -1200 and the target at -700 the difference
    // is -500, so the target becomes -800. A difference of exactly -400 is left alone.
    if (k.mode == 2 && eye[1] - target[1] <= -401) target[1] = eye[1] + 400;
    for (u32 i = 0; i < 3; ++i) {
      EXPECT_EQ(s32(kFollow + 4 * i), eye[i]) << i;
      EXPECT_EQ(s32(kFollow + 0xC + 4 * i), target[i]) << i;
    }
    const FullCall& angles = call_to(kAngles);
    EXPECT_EQ(angles.args[0], kFollow);
    EXPECT_EQ(angles.args[1], frame);
    const FullCall& show = call_to(kShow);
    EXPECT_EQ(show.args[0], frame);
    EXPECT_EQ(word_at(show, 0), k.shown_angle);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x5Eu);  // as 0x35B858 left it
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Placements, UpdateCallerClearsTheBlendAndRunsTheUpdate) {
  const UpdateCase k = {"", {0, -1200, 0}, {300, -1500, 400}, 300, 400, -1500, 0, 0, 0, false, 100, 955, 0, 0,
                        0};
  // The third argument varies over zero, positive and negative values, and the expected result is
  // the same for each.
  for (u64 arg : {0ull, 1ull, 2ull, 0xFFFFFFFFFFFFFFFFull}) {
    SCOPED_TRACE(arg);
    const harness::Outcome o = run_at(kUpdateCaller, [&k, arg](EeContext& c) {
      // The caller takes 0x10 bytes of stack before the update takes its 0xA0, so the scripted
      // angle has to land that much lower.
      place_update(k, kSp - 0x10 - 0xA0);
      put(g(gl::blend_enable), 5);
      c.gpr[a0].lo = kActorA;
      c.gpr[a1].lo = 0;
      c.gpr[a2].lo = arg;
    });
    EXPECT_EQ(rd32(g(gl::blend_enable)), 0u);
    EXPECT_EQ(calls_of(kShow), 1u);
    EXPECT_EQ(s32(kFollow + 0xC), 300);
    // The update leaves 0x5E in v0, so a result of 0 shows that the caller sets its own.
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- the framing calls --------------------------------------------------------------------------

TEST_F(Placements, FramingSnapsOnlyForANegativeArgument) {
  // The sign is that of the whole 64-bit register: 0xFFFFFFFF00000000 has a zero low word and
  // still snaps.
  const struct {
    u64 a2;
    u64 snap;
    i32 focal;
  } cases[] = {{0xFFFFFFFFFFFFFFFFull, 1, 0x100}, {0, 0, 0x100}, {5, 0, -7}, {0xFFFFFFFF80000000ull, 1, 955},
               {0xFFFFFFFF00000000ull, 1, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.a2);
    const harness::Outcome o = run_at(kFrame, [k](EeContext& c) {
      put(kFocal, k.focal);
      c.gpr[a0].lo = 0xB0;
      c.gpr[a1].lo = 0xB1;
      c.gpr[a2].lo = k.a2;
    });
    ASSERT_EQ(standins().calls.size(), 1u);
    const FullCall& f = call_to(0x390FA8);
    EXPECT_EQ(f.args[0], 0xB0u);
    EXPECT_EQ(f.args[1], 0xB1u);
    EXPECT_EQ(f.args[2], k.snap);
    EXPECT_EQ(f.args[3], sx(static_cast<u32>(focal_distance(k.focal))));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.cycles, 17u);
  }
}

TEST_F(Placements, TurningFramingDrawsItsParametersOnlyForANegativeArgument) {
  const struct {
    const char* what;
    i64 a2;
    i32 mode;
    std::vector<u64> draws;
    u64 level;
    i32 focal;
  } cases[] = {
      {"mode 0", -1, 0, {0xFD, 0x12345, 0x3}, 0, 0x100},
      {"mode 1", -2, 1, {0xFE, 0x7FFFFFFF, 0x2}, 0, 0x100},
      {"mode 2", -1, 2, {0xFF, 0x1, 0x1}, 0, -3},
      {"mode 3 draws no pitch", -1, 3, {0x12, 0x5}, 0, 0x100},
      {"level 10 forces the pitch", -1, 0, {0x3, 0xFFFF, 0}, 10, 0x100},
      {"a2 >= 0 only steps the heading", 0, 0, {}, 0, 0x1234},
  };
  for (u32 i = 0; i < 8; ++i) put(kPitches + 4 * i, static_cast<i32>(0x10 + i));
  put(kSteps, 0x111);
  // One step is negative, so the multiplication by 64 and the masked addition are also tested
  // while turning backwards.
  put(kSteps + 4, -0x222);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    constexpr i32 kP = 0x5555, kH = 0x3FFF0, kS = 0x20, kT = 0x77;
    const harness::Outcome o = run_at(kTurning, [&k](EeContext& c) {
      put(kMode, k.mode);
      put(kFocal, k.focal);
      put(g(kPitch), kP);
      put(g(kHeading), kH);
      put(g(kHeadingStep), kS);
      put(g(kThird), kT);
      standins().answers[kRandom] = k.draws;
      standins().answers[kLevel] = {k.level};
      c.gpr[a0].lo = 0xB0;
      c.gpr[a1].lo = 0xB1;
      c.gpr[a2].lo = static_cast<u64>(k.a2);
    });
    i32 pitch = kP, heading = kH, step = kS;
    if (k.a2 < 0) {
      u32 d = 0;
      const u32 masks[3] = {7, 3, 1}, scales[3] = {64, 32, 16};
      // d advances only when a pitch is drawn, so in mode 3 the first listed answer goes to the
      // heading.
      if (k.mode < 3) pitch = static_cast<i32>(rd32(kPitches + 4 * (k.draws[d++] & masks[k.mode])) * scales[k.mode]);
      if (k.level == 10) pitch = -60;
      heading = static_cast<i32>((static_cast<u32>(k.draws[d++]) << 6) & 0x3FFC0);
      step = static_cast<i32>(rd32(kSteps + 4 * (k.draws[d++] & 1)) * 64);
      // After a draw a0 holds the pitch table; without one, the incoming a0.
      EXPECT_EQ(call_to(kLevel).args[0], k.mode < 3 ? kPitches : 0xB0u);
    } else {
      EXPECT_EQ(calls_of(kLevel), 0u);
    }
    EXPECT_EQ(calls_of(kRandom), k.draws.size());
    const i32 acc = (step + heading) & 0x3FFFF;
    EXPECT_EQ(s32(g(kPitch)), pitch);
    EXPECT_EQ(s32(g(kHeading)), acc);
    EXPECT_EQ(s32(g(kHeadingStep)), step);
    EXPECT_EQ(s32(g(kThird)), kT);
    const FullCall& f = standins().calls.back();
    EXPECT_EQ(f.target, 0x391310u);
    EXPECT_EQ(f.args[0], 0xB0u);
    EXPECT_EQ(f.args[1], 0xB1u);
    EXPECT_EQ(f.args[2], 1u);
    // The distance is truncated twice, once in each division: -3 gives -22 first, then -176 / 10 =
    // -17.
    EXPECT_EQ(f.args[3], sx(static_cast<u32>(mul(focal_distance(k.focal), 8) / 10)));
    EXPECT_EQ(f.args[4], sx(static_cast<u32>(pitch)));
    EXPECT_EQ(f.args[5], static_cast<u32>(acc));
    EXPECT_EQ(f.args[6], static_cast<u32>(kT));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- the circling view --------------------------------------------------------------------------

struct CircleCase {
  const char* what;
  i64 a2;
  i32 phase, count, angle;  // before
  i32 result_c0;
  u16 flags;
  i32 mode;
  u8 f2;
  i16 actor_angle;
  i32 focal;
  // True when the routine must take the actors' present positions; false when it must go on with
  // the four words saved earlier. A negative a2, a clear flag bit or a negative result word each
  // lead to saving.
  bool saves;
};

TEST_F(Placements, CirclingViewPlacesSlotZeroAboutTheSavedActors) {
  const CircleCase cases[] = {
      {"a2 = -1: phase 0", -1, 7, 50, 9, 0, 1, 1, 0, 0x1234, 0x400, true},
      {"a2 = -2: phase 1 from step 0", -2, 0, 99, 9, 0, 1, 1, 0, -0x1235, 0x400, true},
      {"a2 = -3: phase 2, mode 0", -3, 0, 99, 9, 0, 1, 0, 0, 0x7FFF, 955, true},
      {"a2 = -5: another phase", -5, 0, 99, 9, 0, 1, 0, 0, -1, 0x400, true},
      {"phase 1, mode 0, the flag byte keeps the angle", 0, 1, 300, -0x12345, 0, 1, 0, 1, 0, 0x400, false},
      {"phase 2, mode 1, kept positions", 0, 2, 719, 0, 0, 1, 1, 0, -0x800, -0x300, false},
      {"phase 0, mode 0, flag bit clear saves", 0, 0, 3, 0, 0, 0, 0, 0, 0x100, 0x400, true},
      {"CB+0xC0 negative saves", 0, 1, 1000, 0, -1, 1, 1, 0, 0x10, 0x400, true},
      {"phase 1, mode 1, a negative count", 0, 1, -300, 0x222, 0, 1, 1, 0, 0x40, 0x400, false},
      {"phase 2, mode 0, a negative count", 0, 2, -719, 0x222, 0, 1, 0, 0, -0x40, 0x400, false},
  };
  constexpr i32 kOld[4] = {-100, 200, -301, -400};  // the kept Ax, Az, Bx, Bz: negative odd sums
  // The present positions differ from the kept ones in all four words, so using the wrong set
  // changes the eye and the saved words.
  constexpr i32 kAx = 5000, kAz = -7000, kBx = -3001, kBz = 2001;
  const u32 frame = kSp - 0x50;
  for (const CircleCase& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run_at(kCircling, [&k, &kOld](EeContext& c) {
      place_actor(kActorA, kAx, kAz, 0, k.actor_angle, k.f2);
      place_actor(kActorB, kBx, kBz);
      for (u32 i = 0; i < 4; ++i) put(g(kSaved + 4 * static_cast<i32>(i)), kOld[i]);
      put(g(kPhase), k.phase);
      put(g(kCount), k.count);
      put(g(kAngle), k.angle);
      put(kResultC0, k.result_c0);
      wr16(g(gl::flags_74d8), k.flags);
      put(kMode, k.mode);
      put(kFocal, k.focal);
      // The two direction calls get different answers, so the record shows which one ended up in
      // which angle word.
      standins().answers[kDir] = {0x123, 0x456};
      standins().answers[0x38DB98] = {0xC1A};
      c.gpr[a0].lo = kActorA;
      c.gpr[a1].lo = kActorB;
      c.gpr[a2].lo = static_cast<u64>(k.a2);
    });
    // The reference, step by step.
    const i32 dist = mul(mul(focal_distance(k.focal), 13) / 10, 96) / 128;
    const i32 ax = k.saves ? kAx : kOld[0], az = k.saves ? kAz : kOld[1];
    const i32 bx = k.saves ? kBx : kOld[2], bz = k.saves ? kBz : kOld[3];
    i32 phase = k.phase, cnt = k.count, angle = k.angle;
    if (k.a2 < 0) {
      // For a negative a2 the complement equals -a2 - 1: -1 starts phase 0, -2 phase 1 and -5
      // phase 4. The step count restarts and the angle is taken from the actor.
      phase = static_cast<i32>(~k.a2);
      angle = k.actor_angle;
      cnt = 0;
    }
    // 720 steps cover 2048 index units, half a turn, so the swing peaks at step 360. The mask
    // keeps a negative count inside the table: -300 gives -853, which becomes index 3243.
    const i32 s = q(static_cast<u32>(mul(cnt, 2048) / 720) & 0xFFF);
    i32 y = 0, L = 0;
    if (phase == 0) {
      y = k.mode != 0 ? -1328 : -2200;
    } else if (phase == 1 || phase == 2) {
      // The sideways offset runs from -4000 at step 0 through 0 at step 360. Phases other than 1
      // and 2 keep it at 0, and those other than 0, 1 and 2 keep the height at 0 too.
      L = mul(cnt, 8000) / 720 - 4000;
      if (k.mode != 0) y = mul(100, s) / 4096 - 1200;
      else y = phase == 1 ? mul(500, s) / 4096 - 1500 : -1500 - mul(500, s) / 4096;
    }
    // With the flag byte clear, this replaces the angle even if a negative a2 has just set it:
    // 0x1234 gives 1024 - 291 = 733. The saved angle survives only when the byte is set.
    if (k.f2 == 0) angle = 0x400 - k.actor_angle / 16;
    const u32 i = static_cast<u32>(angle / 64) & 0xFFF;
    const i32 sa = q(i), ca = q(i + 0x400);
    // The eye stands off from actor A by dist along the angle's direction and by L at right angles
    // to it, which is why the sine and cosine swap roles between the two products.
    const i32 ex = ax - mul(ca, dist) / 4096 + mul(sa, L) / 4096;
    const i32 ez = az - mul(ca, L) / 4096 - mul(sa, dist) / 4096;
    EXPECT_EQ(s32(g(kPhase)), phase);
    // The count used above is the old one; the routine stores the next, so a fresh start leaves 1.
    EXPECT_EQ(s32(g(kCount)), cnt + 1);
    EXPECT_EQ(s32(g(kAngle)), angle);
    EXPECT_EQ(s32(g(kSaved)), ax);
    EXPECT_EQ(s32(g(kSaved + 0xC)), bz);
    ASSERT_EQ(calls_of(kDir), 2u);
    const FullCall& d1 = call_to(kDir, 0);
    // The first direction runs from the eye to the midpoint of the two actors. The halving rounds
    // toward zero, so the kept -100 and -301 give -200.
    EXPECT_EQ(d1.args[0], sx(static_cast<u32>(add(ax, bx) / 2 - ex)));
    EXPECT_EQ(d1.args[1], sx(static_cast<u32>(add(az, bz) / 2 - ez)));
    // The first answer, less a quarter turn, scaled by 64: (291 - 1024) * 64 = -46912. Undoing the
    // scale with the sign reversed gives index 733 for the rotation below.
    const i32 h = (0x123 - 0x400) * 64;
    const u32 j = static_cast<u32>(-h / 64) & 0xFFF;
    const FullCall& d2 = call_to(kDir, 1);
    // Rotates the offset from the eye to actor A by that heading and keeps one component, which is
    // paired with the height to obtain the second direction.
    EXPECT_EQ(d2.args[0], sx(static_cast<u32>(add(mul(q(j + 0x400), az - ez), mul(q(j), ax - ex)) / 4096)));
    EXPECT_EQ(d2.args[1], sx(static_cast<u32>(-y)));
    const FullCall& slot = call_to(0x38E460);
    EXPECT_EQ(slot.args[0], frame);
    EXPECT_EQ(slot.args[1], 0u);
    // The record as it stands on the stack: position, the second direction scaled and offset, the
    // heading, a zero, and the answer of 0x38DB98 as the last word.
    const i32 record[7] = {ex, y, ez, 0x456 * 64 - 0x2400, h, 0, 0xC1A};
    for (u32 w = 0; w < 7; ++w) EXPECT_EQ(word_at(slot, 4 * w), record[w]) << w;
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- the entry sweep ------------------------------------------------------------------------------

TEST_F(Placements, TheEntrySweepEndsFromEveryEntry) {
  const auto init = [](EeContext& c) {
    put(g(gl::published_record), static_cast<i32>(kRecord));
    // With the mode and the wait word at 0, the set-up's wait ends after a pass; with both set, a
    // sweep entry into it would not finish.
    put(kMode, 0);
    wr16(kWaitWord, 0);
    c.gpr[a0].lo = kActorA;
    c.gpr[a1].lo = kActorB;
    // The upper halves the routines keep in registers (the transition and
    // follow records share 0x8C0000), as a return point finds them.
    c.gpr[s0].lo = c.gpr[s2].lo = c.gpr[s4].lo = 0x8C0000;
    c.gpr[s1].lo = kActorB;
    c.gpr[v1].lo = kRow;  // the wait's registers
    // These two are upper halves for signed 16-bit offsets: 0x430000 + 0x33E4 is the mode word,
    // and 0x510000 - 0x63D4 is the wait word.
    c.gpr[a3].lo = 0x430000;
    c.gpr[t0].lo = 0x510000;
  };
  // The range stops at 0x396320, where the midpoint step begins. 0xF0 matches the step routine's
  // stack frame.
  EXPECT_TRUE(sweep({{kCode, 0x396320}}, 41, init, placement_writes(), 0xF0));
}

}  // namespace
