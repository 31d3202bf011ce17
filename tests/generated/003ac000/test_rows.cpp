// The state reset, frames-to-hundredths, the time-row task and the six-state
// time-table sequence of unit 0x3AC000 (with the harness probes). The text
// routine 0x3C6C60 is the shared text stand-in (it records its arguments);
// the routines of the other units are scripted recording stubs; 0x3ADFA8 of
// this unit runs real. The frame counts of the time rows, the state table at
// 0x51DD80 and the formats are fixtures (their contents are the game's).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/generated/common/effect_test.h"
#include "tests/generated/common/text_stub.h"
#include "tests/generated/003ac000/unit_3ac000.h"
#include "tests/support/capture_stderr.h"

// Runs the reset, the conversion, the sliding time row and the state sequence on fixture data and
// compares memory, calls, drawn texts and cycles. The row tests keep one task record in TaskRuns
// across runs, while the sequence tests carry a Seq: step writes it to the globals, runs one call
// and reads the globals back, so repeated steps walk through the states. Scripted answers steer
// the branches, the drawn texts collect in texts() and have to be cleared in the init, and
// host_hundredths gives the expected times. place_surroundings lays a pattern around the globals
// that expect_kept_outside compares.
TEXT_STUB_UNIT()

namespace {

using namespace effect_test;
using text_stub::Text;
using text_stub::texts;
using L = kit::UnitInfo<0x3AC000>;

constexpr u32 kReset = 0x3AD240, kHundredths = 0x3AD2A8, kRow = 0x3AD2C8, kTable = 0x3AD678, kRowsEnd = 0x3AD8E0;
constexpr u32 kText = 0x3C6C60;

// ---- fixtures ---------------------------------------------------------------------------------------------

// Frame counts: row i at 0x440E20 + 8i (the other word of each row kept
// distinct), the total at 0x43B82C.
constexpr u32 kRowFrames = 0x440E20, kTotalFrames = 0x43B82C;
void place_frames(const i32 (&rows)[8], i32 total) {
  for (u32 i = 0; i < 8; ++i) {
    wr32(kRowFrames + 8 * i, static_cast<u32>(rows[i]));
    wr32(kRowFrames + 8 * i + 4, 0xEE000000u + i);
  }
  wr32(kTotalFrames, static_cast<u32>(total));
}

// The host's int32 arithmetic: (f x 100) / 60 truncating, the product wrapping.
i32 host_hundredths(i32 f) { return static_cast<i32>(static_cast<u32>(f) * 100u) / 60; }
// The product is formed in u32 because signed overflow is undefined in C++. 21474837 x 100 =
// 2147483700 wraps to -2147483596, whose quotient is -35791393. As the division truncates toward
// zero, the remainder takes the sign of the product.
i32 host_remainder(i32 f) { return static_cast<i32>(static_cast<u32>(f) * 100u) % 60; }

// The formats (game data; only their addresses matter here).
constexpr u32 kLabel = 0x51DCE0, kNarrow = 0x51DCF8, kWide = 0x51DD18, kTotalLabel = 0x51DD38;
constexpr u32 kPrompt = 0x51DD48, kSecond = 0x51DD60;

// Task record fields.
constexpr u32 kFirst = 0x18, kParam = 0x1A, kSlide = 0x1C, kTime = 0x20, kTotal = 0x24, kLabelY = 0x28,
              kTimeY = 0x2C, kFlag = 0x30;
// The row parameter at 0x1A lies between the two spans and is left undeclared, since the task
// reads it without storing it. The second span runs from 0x1C to 0x33, the six words from kSlide
// to kFlag.
Spans row_writes() { return {{kTask + kFirst, 2}, {kTask + kSlide, 0x18}}; }

// Globals of the sequence (gp-relative).
constexpr u32 kOnOff = kGp - 0x7210, kPause2 = kGp - 0x720C, kFlag7434 = kGp - 0x7434, kState = kGp - 0x6394,
              kG6392 = kGp - 0x6392, kCounter = kGp - 0x6390, kG638C = kGp - 0x638C, kRowIndex = kGp - 0x6E54,
              kAsk = kGp - 0x6E50, kG741C = kGp - 0x741C;

// The callees of the sequence.
constexpr u32 kPoll = 0x3753A8, kShown = 0x365D10, kInput = 0x3712C0, kCue = 0x374CD8, kFrames = 0x36D860,
              kReady = 0x364EE8, kSound = 0x366090, kRegister = 0x3464F8, kScene = 0x3992C8, kClear741C = 0x3ADFA8;

// Sets what a stubbed callee returns in v0. A later answer for the same target replaces it, which
// is how a test overrides the defaults from SetUp.
void answer(u32 target, u64 v0) { harness::script(target, {.v0 = v0, .f0 = 0, .writes = {}}); }

// The handlers in ascending order, and the fixture table in the state order
// of the description (the game's own order is its data).
constexpr u32 kStart = 0x3AD6AC, kRowTest = 0x3AD6C0, kWait = 0x3AD718, kRowDelay = 0x3AD7E4, kShortDelay = 0x3AD840,
              kEnd = 0x3AD8C0;
constexpr u32 kStateTable = 0x51DD80;
void place_table(const u32 (&t)[6]) {
  for (u32 i = 0; i < 6; ++i) wr32(kStateTable + 4 * i, t[i]);
  wr32(kStateTable + 24, 0x3AD678);  // a seventh word the range test never reads
}
constexpr u32 kInOrder[6] = {kStart, kRowTest, kWait, kRowDelay, kShortDelay, kEnd};

// The sequence's globals carried from call to call.
struct Seq {
  // The odd defaults are markers. A counter still 0x5555AAAA or an on/off word still 0x13572468
  // after a step shows that the state did not store there, and g741c changes from 0xFFFFFFFF to 0
  // when 0x3ADFA8 has run.
  u16 state = 0, row = 0, g638c = 0x7777;
  u32 counter = 0x5555AAAA, on_off = 0x13572468, g741c = 0xFFFFFFFF;
};

constexpr u32 kNewTask = 0x260000;  // the record 0x3464F8 answers
Spans seq_globals() { return {{kOnOff, 4}, {kState, 2}, {kCounter, 4}, {kG638C, 2}, {kRowIndex, 2}, {kG741C, 4}}; }
// The new record's halfword is kept apart from the globals, so a run whose registration fails can
// be held to the globals alone.
Spans seq_writes() { return seq_globals() + Spans{{kNewTask + kParam, 2}}; }

// The stores of a run outside its stack.
u32 data_stores(const harness::Outcome& o) {
  // Saves in the stack window just below kSp say nothing about the data a routine changes, so they
  // are left out of the count.
  u32 n = 0;
  for (const harness::Span& w : o.stores) n += !(w.addr >= kSp - harness::kStackWindow && w.addr < kSp);
  return n;
}

// Surroundings that must stay as they are: the gp words around the globals
// and the record 0x3464F8 answers.
constexpr u32 kAround = kGp - 0x7500, kAroundEnd = kGp - 0x6300;
// The low address bits make each word of the 0x1200 bytes different, so a word copied from a
// neighbour is noticed too.
u32 around_word(u32 a) { return 0xA5000000u + (a & 0xFFFF); }
void place_surroundings() {
  for (u32 a = kAround; a < kAroundEnd; a += 4) wr32(a, around_word(a));
  std::memset(ram(kNewTask), 0x5C, 0x40);
}
// Every byte of the surroundings outside `written` keeps its fixture.
void expect_kept_outside(const Spans& written) {
  // Looks at single bytes, so a halfword span exempts its two bytes and the rest of the same word
  // is still compared.
  const auto inside = [&written](u32 a) {
    for (const harness::Span& w : written)
      if (w.contains(a, 1)) return true;
    return false;
  };
  for (u32 a = kAround; a < kAroundEnd; ++a) {
    if (inside(a)) continue;
    const u32 w = around_word(a & ~3u);
    // Picks the byte as memory holds it, least significant first: a & 3 = 1 selects bits 8 to 15.
    // A failed ASSERT ends this helper alone, and the calling test goes on.
    ASSERT_EQ(ram(a)[0], static_cast<u8>(w >> (8 * (a & 3)))) << std::hex << a;
  }
  for (u32 a = kNewTask; a < kNewTask + 0x40; ++a) {
    if (inside(a)) continue;
    ASSERT_EQ(ram(a)[0], 0x5Cu) << std::hex << a;
  }
}

// Fixture of the row and sequence tests. By default no row is shown, no input arrives and nothing
// lets a row through, while a registration succeeds with kNewTask; a test then scripts just the
// answers it is about. The handler table is laid out again for each test, as one of them reorders
// it.
class Rows : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    texts().clear();
    text_stub::width() = {};
    place_surroundings();
    place_table(kInOrder);
    answer(kShown, 0);
    answer(kInput, 0);
    answer(kFrames, 0);
    answer(kReady, 0);
    answer(kRegister, kNewTask);
  }

  // One call of the sequence in the three modes from `s` (kept for the next).
  harness::Outcome step(Seq& s) {
    // A copy is needed because the init runs anew for each mode and each run must start from the
    // same globals; s changes after the runs.
    const Seq in = s;
    const harness::Outcome o = harness::checked_run(
        kTable, {.init = from_marked(kSp, kGp,
                                     [in](EeContext&) {
                                       // Drops the texts of the run before, so texts() ends with
                                       // the draws of a single run and the size checks hold.
                                       texts().clear();
                                       place_surroundings();
                                       wr16(kState, in.state);
                                       wr16(kRowIndex, in.row);
                                       wr16(kG638C, in.g638c);
                                       wr32(kCounter, in.counter);
                                       wr32(kOnOff, in.on_off);
                                       wr32(kG741C, in.g741c);
                                     }),
                 .memory = {{ram(kGp - 0x7500), 0x1200}, {ram(kNewTask), 0x40}},
                 .writes = seq_writes()});
    // Takes over what the run left, so the next step continues from there. Halfwords come back
    // unsigned: a row of -1 is 0xFFFF here.
    s.state = rd16(kState);
    s.row = rd16(kRowIndex);
    s.g638c = rd16(kG638C);
    s.counter = rd32(kCounter);
    s.on_off = rd32(kOnOff);
    s.g741c = rd32(kG741C);
    return o;
  }
};

// The prompt has fixed arguments, so the checks of the wait, the row delay and the short delay can
// share this one.
void expect_prompt(const Text& t) {
  EXPECT_EQ(t.format, kPrompt);
  EXPECT_EQ(t.x, 10u);
  EXPECT_EQ(t.y, 5u);
  EXPECT_EQ(t.a3, 40u);
  EXPECT_EQ(t.t0, 40u);
  EXPECT_EQ(t.t1, 14u);
}

// ---- 0x3AD2A8 frames to hundredths -----------------------------------------------------------------------

TEST_F(Rows, HundredthsFollowTheHostsInt32Arithmetic) {
  // Both sides of the overflow limit are in the list: 21474836 x 100 = 2147483600 still fits in 32
  // bits and one frame more does not. 0x7FFFFFFF wraps to -100 and gives -1, and INT32_MIN x 100
  // is a multiple of 2^32, so it gives 0.
  const i32 cases[] = {0,         1,          59,      60,       -1,       -59,        -60,        3600,
                       21474836,  21474837,   -21474836, -21474837, 0x7FFFFFFF, INT32_MIN, 0x01234567, -100000,
                       359999,    360000};
  for (i32 f : cases) {
    SCOPED_TRACE(f);
    const harness::Outcome o = harness::checked_run(
        kHundredths, {.init = from_marked(kSp, kGp, [f](EeContext& c) { c.gpr[a0].lo = sx(static_cast<u32>(f)); })});
    const i32 q = host_hundredths(f), r = host_remainder(f);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(q)));
    // The divide leaves its quotient in LO and its remainder in HI. Both are still there at the
    // return, so they count as part of the state compared.
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(q)));
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(r)));
    EXPECT_EQ(o.ctx.gpr[a1].lo, 100u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 60u);
    EXPECT_EQ(o.ctx.gpr[a0].lo, sx(static_cast<u32>(f))) << "the count stays in a0";
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, v0, v1, a0, a1, ra}));
    EXPECT_TRUE(o.calls.empty());
    EXPECT_TRUE(o.stores.empty());
    EXPECT_EQ(o.cycles, 7u);
  }
  // The stated pairs.
  EXPECT_EQ(host_hundredths(59), 98);
  EXPECT_EQ(host_remainder(59), 20);
  EXPECT_EQ(host_hundredths(-1), -1);
  EXPECT_EQ(host_remainder(-1), -40);
}

// ---- 0x3AD240 reset ------------------------------------------------------------------------------------------

TEST_F(Rows, TheResetClearsItsGlobalsCallsOnAndJumpsWithThree) {
  // The upper half of this answer is set, which shows that it reaches the next routine as a full
  // 64-bit value and is not rebuilt from its low word.
  answer(0x3B87E0, 0xFFFFFFFF80004321ull);
  const Spans writes = {{kOnOff, 4},   {kPause2, 4},  {kFlag7434, 2}, {kState, 2},
                        {kG6392, 2}, {kCounter, 4}, {kG638C, 2}};
  const harness::Outcome o = harness::checked_run(
      kReset, {.init = from_marked(kSp, kGp, [](EeContext&) { place_surroundings(); }),
               .memory = {{ram(kGp - 0x7500), 0x1200}},
               .writes = writes});
  for (const auto& [a, v] : std::vector<std::pair<u32, u32>>{{kOnOff, 0}, {kPause2, 0}, {kCounter, 0}})
    EXPECT_EQ(rd32(a), v) << std::hex << a;
  // Of the seven globals this one is set to 1; the other six become 0.
  EXPECT_EQ(rd16(kFlag7434), 1u);
  EXPECT_EQ(rd16(kState), 0u);
  EXPECT_EQ(rd16(kG6392), 0u);
  EXPECT_EQ(rd16(kG638C), 0u);
  expect_kept_outside(writes);
  // One store for each of the seven declared spans, so no global is written twice or in pieces.
  EXPECT_EQ(data_stores(o), 7u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, v0, a0, ra}));
  ASSERT_EQ(call_targets(o), (std::vector<u32>{0x3B87E0, 0x35D2E0, 0x35D300, 0x398500, 0x39A0C0}));
  EXPECT_EQ(o.calls[0].a[0], 2u);
  EXPECT_EQ(o.calls[1].a[0], 0xFFFFFFFF80004321ull);
  EXPECT_EQ(o.calls[2].a[0], 0xFFFFFFFF80004321ull) << "a0 as 0x35D2E0 left it";
  EXPECT_EQ(o.calls[3].a[0], 0xFFFFFFFF80004321ull);
  EXPECT_EQ(o.calls[4].a[0], 3u);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u) << "a jump: the caller's return";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
  EXPECT_EQ(o.cycles, 13u + 3 + 2 + 2 + 5);
}

// ---- 0x3AD2C8 time row -------------------------------------------------------------------------------------

constexpr i32 kFixtureRows[8] = {59, 61, 119, 1, 7201, 3599, 5, 100};
// The extra 77 frames keep the total from being the plain sum of the rows. It comes to 11222
// frames, or 18703 hundredths, and rows 0 to 6 convert to 18405 together, so row 7 must show 298,
// while its own 100 frames would give 166.
constexpr i32 kFixtureTotal = 59 + 61 + 119 + 1 + 7201 + 3599 + 5 + 100 + 77;

// One run of the row task in the three modes.
harness::Outcome row_run(TaskRuns& t) {
  return t.run(kRow, row_writes(), [](EeContext&) { texts().clear(); });
}

// What a drawn time shows, recombined into hundredths.
i32 shown(const Text& t) {
  // Puts minutes, seconds and hundredths back into one number: 2, 0 and 1 give 12001. This reads
  // the arguments of the draw, not the time kept in the record.
  return static_cast<i32>(t.t2) * 6000 + static_cast<i32>(t.t3) * 100 + static_cast<i32>(t.stack[0]);
}

// The parameters x and y are compared with t0 and t1, while the text's own x and y must be 10 and
// 5. Division truncates, so the parts of a negative time are negative too: -10001 gives -1, -40
// and -1.
void expect_time(const Text& t, i32 T, u32 format, u32 x, u32 y, u32 a3) {
  EXPECT_EQ(t.format, format);
  EXPECT_EQ(t.x, 10u);
  EXPECT_EQ(t.y, 5u);
  EXPECT_EQ(t.a3, a3);
  EXPECT_EQ(t.t0, x);
  EXPECT_EQ(t.t1, y);
  EXPECT_EQ(t.t2, static_cast<u32>(T / 6000));
  EXPECT_EQ(t.t3, static_cast<u32>((T / 100) % 60));
  EXPECT_EQ(t.stack[0], static_cast<u32>(T % 100));
}

// The first run loads the time, the heights and the slide, then draws, then steps the slide. The
// label is therefore drawn with 30, at 32 x 30 + 0x1A0 = 1376, while the record already holds 29
// afterwards.
TEST_F(Rows, RowsZeroToSixTakeTheirOwnTimeOnTheFirstRun) {
  place_frames(kFixtureRows, kFixtureTotal);
  for (u16 m = 0; m < 7; ++m) {
    SCOPED_TRACE(m);
    TaskRuns t;
    t.set16(kParam, m);
    t.set32(kTotal, 0xBADBAD);
    const harness::Outcome o = row_run(t);
    const i32 T = host_hundredths(kFixtureRows[m]);
    EXPECT_EQ(t.get32(kTime), static_cast<u32>(T));
    EXPECT_EQ(t.get32(kTotal), 0xBADBADu) << "rows 0-6 keep +36";
    EXPECT_EQ(t.get32(kLabelY), 0x180u);
    EXPECT_EQ(t.get32(kTimeY), 0x1A0u);
    EXPECT_EQ(t.get32(kFlag), 0u);
    EXPECT_EQ(t.get32(kSlide), 29u) << "30, and one step on the first run";
    EXPECT_EQ(t.get16(kFirst), 1u);
    ASSERT_EQ(texts().size(), 2u);
    const Text& label = texts()[0];
    EXPECT_EQ(label.format, kLabel);
    EXPECT_EQ(label.x, 10u);
    EXPECT_EQ(label.y, 5u);
    EXPECT_EQ(label.a3, 0u);
    EXPECT_EQ(label.t0, 32u * 30 + 0x1A0);
    EXPECT_EQ(label.t1, 0x180u);
    EXPECT_EQ(label.t2, m + 1u);
    expect_time(texts()[1], T, kNarrow, 32 * 30 + 0x1C0, 0x1A0, 0);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kText, kText}));
    EXPECT_EQ(o.cycles, 122u);
  }
}

// The row is a signed halfword: any row but 7 reads its own word, below
// the table when negative, and shows m + 1.
TEST_F(Rows, ARowOtherThanSevenIsSignedAndReadsItsOwnWord) {
  // 0x8007 is -32761, so its word lies 8 x 32761 bytes below the table and the label shows -32760,
  // which is 0xFFFF8008. Its low bits are those of 7, yet the flag stays 0, so the comparison with
  // 7 takes the whole halfword. 6001 frames give 10001 hundredths.
  const struct {
    u16 param;
    u32 word;
    i32 frames;
    u32 shown_row;
  } cases[] = {{0xFFFF, kRowFrames - 8, 6001, 0},
               {0x8007, kRowFrames - 8 * 32761, -6001, 0xFFFF8008},
               {8, kRowFrames + 64, 1, 9}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.param);
    wr32(k.word, static_cast<u32>(k.frames));
    TaskRuns t;
    t.set16(kParam, k.param);
    row_run(t);
    EXPECT_EQ(t.get32(kTime), static_cast<u32>(host_hundredths(k.frames)));
    EXPECT_EQ(t.get32(kFlag), 0u);
    EXPECT_EQ(t.get32(kLabelY), 0x180u);
    ASSERT_EQ(texts().size(), 2u);
    EXPECT_EQ(texts()[0].t2, k.shown_row);
    expect_time(texts()[1], host_hundredths(k.frames), kNarrow, 32 * 30 + 0x1C0, 0x1A0, 0);
  }
}

// The slide falls by one a run: run 0 draws at 30, run 29 at 1 and run 30 at 0. The time is loaded
// on the first run, so the count changed before run 1 must not appear, and 7201 frames stay 12001
// hundredths throughout.
TEST_F(Rows, TheRowSlidesForThirtyRunsThenStays) {
  place_frames(kFixtureRows, kFixtureTotal);
  TaskRuns t;
  t.set16(kParam, 4);
  u32 charged_moving = 0, charged_still = 0;
  for (u32 run = 0; run < 34; ++run) {
    SCOPED_TRACE(run);
    if (run == 1) wr32(kRowFrames + 8 * 4, 999999);  // read on the first run only
    const harness::Outcome o = row_run(t);
    const u32 at = run < 30 ? 30 - run : 0;
    ASSERT_EQ(texts().size(), 2u);
    EXPECT_EQ(texts()[0].t0, 32 * at + 0x1A0);
    EXPECT_EQ(texts()[1].t0, 32 * at + 0x1C0);
    EXPECT_EQ(shown(texts()[1]), host_hundredths(7201));
    EXPECT_EQ(t.get32(kSlide), at > 0 ? at - 1 : 0);
    EXPECT_EQ(t.get16(kFirst), 1u);
    // One run is sampled from each phase. The first run would not do, since loading the record
    // makes it dearer: 122 for rows 0 to 6.
    if (run == 5) charged_moving = static_cast<u32>(o.cycles);
    if (run == 33) charged_still = static_cast<u32>(o.cycles);
  }
  EXPECT_EQ(charged_moving, 94u);
  EXPECT_EQ(charged_still, 93u) << "no store once the slide is 0";
  // A slide left negative stays as it is.
  t.set32(kSlide, 0xFFFFFFFE);
  row_run(t);
  EXPECT_EQ(t.get32(kSlide), 0xFFFFFFFEu);
  // The slide is stepped while it is positive, but a negative one still enters the position: 32 x
  // -2 + 416 = 352.
  EXPECT_EQ(texts()[0].t0, static_cast<u32>(-64 + 0x1A0));
}

// Row 7's time is the total less the seven converted rows. Each conversion drops its fraction, and
// the subtraction makes the eight times shown add up to the total shown. Converting the 177 frames
// left over would give 295 hundredths, but the subtraction gives 298.
TEST_F(Rows, RowSevenAddsTheLabelAndATotalThatTheShownTimesSumTo) {
  place_frames(kFixtureRows, kFixtureTotal);
  i32 sum_shown = 0;
  for (u16 m = 0; m < 7; ++m) {
    TaskRuns t;
    t.set16(kParam, m);
    row_run(t);
    sum_shown += shown(texts()[1]);
  }
  TaskRuns t;
  t.set16(kParam, 7);
  const harness::Outcome o = row_run(t);
  const i32 total = host_hundredths(kFixtureTotal);
  i32 rows06 = 0;
  for (u32 i = 0; i < 7; ++i) rows06 += host_hundredths(kFixtureRows[i]);
  EXPECT_EQ(t.get32(kTotal), static_cast<u32>(total));
  EXPECT_EQ(t.get32(kTime), static_cast<u32>(total - rows06)) << "not the row's own count";
  EXPECT_NE(total - rows06, host_hundredths(kFixtureRows[7]));
  EXPECT_EQ(t.get32(kLabelY), 0x130u);
  EXPECT_EQ(t.get32(kTimeY), 0x150u);
  EXPECT_EQ(t.get32(kFlag), 1u);
  EXPECT_EQ(t.get32(kSlide), 29u);
  // Four draws in the order label, time, total label, total. The total takes the heights 0x180 and
  // 0x1A0 that the other rows use for their own pair, so row 7's pair has to sit elsewhere, at
  // 0x130 and 0x150.
  ASSERT_EQ(texts().size(), 4u);
  EXPECT_EQ(texts()[0].format, kLabel);
  EXPECT_EQ(texts()[0].t1, 0x130u);
  EXPECT_EQ(texts()[0].t2, 8u);
  expect_time(texts()[1], total - rows06, kNarrow, 32 * 30 + 0x1C0, 0x150, 0);
  const Text& label2 = texts()[2];
  EXPECT_EQ(label2.format, kTotalLabel);
  EXPECT_EQ(label2.x, 10u);
  EXPECT_EQ(label2.y, 5u);
  EXPECT_EQ(label2.a3, 11u);
  EXPECT_EQ(label2.t0, 32u * 30 + 0x1A0);
  EXPECT_EQ(label2.t1, 0x180u);
  expect_time(texts()[3], total, kNarrow, 32 * 30 + 0x1C0, 0x1A0, 11);
  EXPECT_EQ(sum_shown + shown(texts()[1]), shown(texts()[3]));
  EXPECT_EQ(call_targets(o), (std::vector<u32>(4, kText)));
}

// 600000 hundredths are 100 minutes, the first time whose minutes need three digits; 599999 splits
// into 99, 59 and 99. The comparison is signed and made separately for the time and the total, so
// either can be wide alone. With the flag at 0 the format stays narrow even for 0x7FFFFFFF.
TEST_F(Rows, OnlyRowSevenTakesTheWideFormatAbove599999) {
  const struct {
    u32 flag;
    i32 time, total;
    u32 time_format, time_x, total_format, total_x;
  } cases[] = {
      {1, 599999, 600000, kNarrow, 0x1C0, kWide, 0x1A8},
      {1, 600000, 599999, kWide, 0x1A8, kNarrow, 0x1C0},
      {1, 0x7FFFFFFF, -1, kWide, 0x1A8, kNarrow, 0x1C0},
      {1, -600001, 0, kNarrow, 0x1C0, kNarrow, 0x1C0},
      {1, 5, -6123456, kNarrow, 0x1C0, kNarrow, 0x1C0},  // a negative total's hundredths / 60
      {1, 6123456, 600001, kWide, 0x1A8, kWide, 0x1A8},
      {0, 600000, 0, kNarrow, 0x1C0, 0, 0},
      {0, 0x7FFFFFFF, 0, kNarrow, 0x1C0, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.time);
    TaskRuns t;
    // With this halfword at 1 the task skips its loading step, so the values placed below are
    // drawn as they stand.
    t.set16(kFirst, 1);
    t.set16(kParam, k.flag ? 7 : 2);
    t.set32(kSlide, 3);
    t.set32(kTime, static_cast<u32>(k.time));
    t.set32(kTotal, static_cast<u32>(k.total));
    // Heights that the loading step does not produce show that these draws read them from the
    // record. The total's height is not among them and stays 0x1A0.
    t.set32(kLabelY, 0x111);
    t.set32(kTimeY, 0x122);
    t.set32(kFlag, k.flag);
    row_run(t);
    ASSERT_EQ(texts().size(), k.flag ? 4u : 2u);
    EXPECT_EQ(texts()[0].t1, 0x111u);
    EXPECT_EQ(texts()[0].t2, (k.flag ? 7u : 2u) + 1);
    expect_time(texts()[1], k.time, k.time_format, 32 * 3 + k.time_x, 0x122, 0);
    if (k.flag) expect_time(texts()[3], k.total, k.total_format, 32 * 3 + k.total_x, 0x1A0, 11);
    EXPECT_EQ(t.get32(kSlide), 2u);
  }
}

// Counts the cycles spent between kRow and kTable, without those of the routines called from
// there; the parts add up to 232.
TEST_F(Rows, ItsOwnChargesFollowThePlacedLayoutOnRowSeven) {
  place_frames(kFixtureRows, kFixtureTotal);
  TaskRuns t;
  t.set16(kParam, 7);
  const u64 own = t.own(kRow, kTable, row_writes(), [](EeContext&) { texts().clear(); });
  // The first run of row 7 without its ten conversions: 14 + 3 to 0x3AD34C,
  // 11 to the loop head, 8 x (4 + 4) the loop, 2, 6 and 3 + 2 the total and
  // row 7's word with the +24 step, 17 the label, 9 and 4 the time's tests,
  // 38 the narrow draw, 2 + 2 on to 0x3AD540, 10 the second label, 16 + 13
  // + 2 the narrow total, 3 + 1 + 10 the slide step and the return.
  EXPECT_EQ(own, 14u + 3 + 11 + 8 * 8 + 2 + 6 + 3 + 2 + 17 + 9 + 4 + 38 + 2 + 2 + 10 + 16 + 13 + 2 + 3 + 1 + 10);
}

// ---- 0x3AD678 time table -----------------------------------------------------------------------------------

TEST_F(Rows, StatesOutsideZeroToFiveReturnZeroWithoutACall) {
  // 6 and 7 stand just past the table, and the others try both signs of the halfword. As the
  // seventh table word names the sequence itself, a range test one too wide would enter the
  // sequence again.
  for (u16 st : {u16{6}, u16{7}, u16{0x7FFF}, u16{0xFFFF}, u16{0x8000}}) {
    SCOPED_TRACE(st);
    Seq s;
    s.state = st;
    const harness::Outcome o = step(s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(data_stores(o), 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, v0, v1, ra}));
    EXPECT_EQ(o.cycles, 13u);
  }
}

// State 0 clears the row and kG638C and moves to state 1, leaving the counter as it was. State 5
// stays where it is, returns 1 and clears the on/off word; setting that word to 1 between the
// calls shows that it is cleared anew each time.
TEST_F(Rows, TheStartClearsAndTheEndReturnsOneEveryCall) {
  Seq s;
  s.row = 5;
  harness::Outcome o = step(s);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(s.state, 1u);
  EXPECT_EQ(s.row, 0u);
  EXPECT_EQ(s.g638c, 0u);
  EXPECT_EQ(s.counter, 0x5555AAAAu);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.cycles, 23u);
  s.state = 5;
  for (int k = 0; k < 3; ++k) {
    o = step(s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(s.on_off, 0u);
    EXPECT_EQ(s.state, 5u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, v0, v1, at, ra}));
    EXPECT_EQ(o.cycles, 18u);
    s.on_off = 1;
  }
}

// Exchanging the first and last table words exchanges what states 0 and 5 do, so the order of the
// states lives in the table and not in the routine.
TEST_F(Rows, TheHandlerComesFromTheTableWordReadAtRunTime) {
  // The end at state 0, the start at state 5.
  place_table({kEnd, kRowTest, kWait, kRowDelay, kShortDelay, kStart});
  Seq s;
  harness::Outcome o = step(s);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(s.state, 0u);
  s.state = 5;
  o = step(s);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(s.state, 1u);
}

// Call 1 is the start, and call n from 2 to 9 asks about row n - 2. A skipped row stays in state 1
// and moves the index on, but row 7 has no successor: call 9 leaves the index at 7, clears the
// counter and goes to state 5.
TEST_F(Rows, EveryRowSkippedReachesStateFiveOnTheNinthCall) {
  Seq s;  // state 0: the start is the first call
  for (u32 call = 1; call <= 9; ++call) {
    SCOPED_TRACE(call);
    const harness::Outcome o = step(s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    if (call == 1) continue;
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kPoll, kShown}));
    EXPECT_EQ(o.calls[1].a[0], call - 2);
    EXPECT_EQ(o.calls[1].a[1], kAsk);
    if (call < 9) {
      EXPECT_EQ(s.state, 1u);
      EXPECT_EQ(s.row, call - 1);
      EXPECT_EQ(o.cycles, 30u);
    } else {
      EXPECT_EQ(s.state, 5u);
      EXPECT_EQ(s.row, 7u);
      EXPECT_EQ(s.counter, 0u);
      EXPECT_EQ(o.cycles, 32u);
    }
  }
  EXPECT_EQ(s.on_off, 0x13572468u) << "skipping touches no on/off word";
}

// An answer other than 0 means shown, even one whose low word is negative. The row test runs on
// into the wait step within the same call, so the counter has been cleared and already stepped to
// 1, and the input, the frame count and the ready answer are asked for at once.
TEST_F(Rows, AShownRowGoesStraightIntoTheWaitStep) {
  answer(kShown, 0xFFFFFFFF80000000ull);
  Seq s;
  s.state = 1;
  s.row = 3;
  const harness::Outcome o = step(s);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kPoll, kShown, kScene, kInput, kFrames, kReady}));
  EXPECT_EQ(o.calls[2].a[0], 0u);
  EXPECT_EQ(o.calls[4].a[0], 4u);
  EXPECT_EQ(s.state, 2u);
  EXPECT_EQ(s.counter, 1u);
  EXPECT_EQ(s.row, 3u);
  EXPECT_TRUE(texts().empty());
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
}

// The drawn values are those with bit 4 or bit 5 set in the stepped counter: 63 is drawn, 64 to 79
// are not, and 80 is again. For n = 0 the start value n - 1 is 0xFFFFFFFF, which the step wraps to
// 0.
TEST_F(Rows, ThePromptBlinksForCounters16To63AfterTheIncrement) {
  std::vector<std::pair<u32, bool>> cases;
  for (u32 n = 1; n < 80; ++n) cases.push_back({n, n >= 16 && n <= 63});
  for (const auto& k : std::vector<std::pair<u32, bool>>{{80, true}, {128, false}, {0xFFFFFFFF, true}, {0, false}})
    cases.push_back(k);
  for (const auto& [n, drawn] : cases) {
    SCOPED_TRACE(n);
    Seq s;
    s.state = 2;
    s.counter = n - 1;
    const harness::Outcome o = step(s);
    EXPECT_EQ(s.counter, n);
    EXPECT_EQ(s.state, 2u);
    ASSERT_EQ(texts().size(), drawn ? 1u : 0u);
    if (drawn) expect_prompt(texts()[0]);
    EXPECT_EQ(o.cycles, drawn ? 45u : 37u);
  }
}

// The rows with all bits set and with all but bit 11 set show that no other bit matters. When it
// is set the call leaves the wait without asking for the frame count, and counter 4 with state 4
// prepares the five calls of the short delay.
TEST_F(Rows, InputBit11LeadsToTheShortDelay) {
  const struct {
    u64 input;
    bool taken;
  } cases[] = {{0x800, true},  {0xFFFFFFFFFFFFFFFFull, true}, {0x7FF, false},
               {0xFFFFFFFFFFFFF7FFull, false}, {0x1000, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.input);
    answer(kInput, k.input);
    Seq s;
    s.state = 2;
    s.counter = 70;  // 71: no prompt
    const harness::Outcome o = step(s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    if (k.taken) {
      ASSERT_EQ(call_targets(o), (std::vector<u32>{kInput, kCue}));
      EXPECT_EQ(o.calls[1].a[0], 4u);
      EXPECT_EQ(o.calls[1].a[1], 0u);
      EXPECT_EQ(s.state, 4u);
      EXPECT_EQ(s.counter, 4u);
      EXPECT_EQ(s.on_off, 1u);
    } else {
      EXPECT_EQ(call_targets(o), (std::vector<u32>{kInput, kFrames, kReady}));
      EXPECT_EQ(s.state, 2u);
      EXPECT_EQ(s.counter, 71u);
      EXPECT_EQ(s.on_off, 0x13572468u);
    }
  }
}

// A frame count above 2, taken as signed, lets the row through without asking kReady. Otherwise a
// non-zero 64-bit answer does, so 0x100000000 counts although its low word is 0. Starting the
// counter at 200 keeps the prompt out of the call list, since 201 has neither bit 4 nor bit 5 set.
TEST_F(Rows, TheFrameCountAndTheReadyAnswerLetTheRowThrough) {
  const struct {
    u64 frames, ready;
    bool asks_ready, through;
  } cases[] = {
      {3, 0, false, true},         {0x7FFFFFFF, 0, false, true}, {2, 0, true, false},
      {2, 1, true, true},          {0xFFFFFFFFFFFFFFFFull, 0, true, false},
      {0xFFFFFFFF80000000ull, 0xFFFFFFFFFFFFFFFFull, true, true},
      {0, 0x100000000ull, true, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.frames);
    answer(kFrames, k.frames);
    answer(kReady, k.ready);
    Seq s;
    s.state = 2;
    s.row = 6;
    s.counter = 200;
    const harness::Outcome o = step(s);
    std::vector<u32> want = {kInput, kFrames};
    if (k.asks_ready) want.push_back(kReady);
    if (k.through) {
      want.push_back(kSound);
      want.push_back(kRegister);
    }
    ASSERT_EQ(call_targets(o), want);
    if (k.through) {
      // The address registered is kRow, so the sequence itself starts the time-row task and hands
      // it the row number through kParam.
      EXPECT_EQ(o.calls.back().a[0], 0x3AD2C8u);
      EXPECT_EQ(o.calls.back().a[1], 1u);
      EXPECT_EQ(s.state, 3u);
      EXPECT_EQ(s.counter, 33u);
      EXPECT_EQ(s.on_off, 1u);
      EXPECT_EQ(rd16(kNewTask + kParam), 6u);
      // The halfwords on either side keep their filling, so the row is stored as 16 bits and not
      // as a word.
      EXPECT_EQ(rd16(kNewTask + kParam + 2), 0x5C5Cu);
      EXPECT_EQ(rd16(kNewTask + kParam - 2), 0x5C5Cu);
    } else {
      EXPECT_EQ(s.state, 2u);
      EXPECT_EQ(s.counter, 201u);
      EXPECT_EQ(rd16(kNewTask + kParam), 0x5C5Cu);
    }
  }
}

// The row index is a signed halfword: -1 is below 7 and goes on to row 0,
// and the new task takes the row's halfword as it is.
TEST_F(Rows, ARowOfMinusOneIsTestedAsItIsAndTheTaskTakesTheRowsHalfword) {
  Seq s;
  s.state = 1;
  s.row = 0xFFFF;
  const harness::Outcome o = step(s);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kPoll, kShown}));
  EXPECT_EQ(o.calls[1].a[0], sx(0xFFFFFFFF)) << "the row, signed";
  EXPECT_EQ(o.calls[1].a[1], kAsk);
  EXPECT_EQ(s.state, 1u);
  EXPECT_EQ(s.row, 0u);
  EXPECT_EQ(o.cycles, 30u);

  answer(kFrames, 3);
  Seq w;
  w.state = 2;
  w.row = 0x8006;
  // Steps to 71, which draws no prompt, so the call list holds just the four stubs.
  w.counter = 70;
  const harness::Outcome r = step(w);
  ASSERT_EQ(call_targets(r), (std::vector<u32>{kInput, kFrames, kSound, kRegister}));
  EXPECT_EQ(rd16(kNewTask + kParam), 0x8006u);
  EXPECT_EQ(w.row, 0x8006u);
  EXPECT_EQ(w.state, 3u);
}

// The row is written only when kRegister answers a non-zero record. Passing seq_globals() instead
// of seq_writes() makes the check cover that halfword as well. State, counter and on/off word go
// on as after a success.
TEST_F(Rows, AFailedRegistrationWritesNoRowButStillStartsTheDelay) {
  answer(kFrames, 3);
  answer(kRegister, 0);
  Seq s;
  s.state = 2;
  s.row = 2;
  s.counter = 70;
  const harness::Outcome o = step(s);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kInput, kFrames, kSound, kRegister}));
  EXPECT_EQ(s.state, 3u);
  EXPECT_EQ(s.counter, 33u);
  EXPECT_EQ(s.on_off, 1u);
  EXPECT_EQ(s.row, 2u);
  EXPECT_EQ(data_stores(o), 4u) << "the counter's step, then counter, state and the on/off word";
  expect_kept_outside(seq_globals());
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
}

// The counter is tested before it is stepped: 33 falls to 0 over 33 calls, and call 34 finds the 0
// and ends the delay. A row below 7 moves to the next one and leaves the counter at -1, which the
// row test clears once a row is shown. Row 7 goes to state 5 with the counter at 0.
TEST_F(Rows, TheRowDelayLasts34CallsThenMovesOn) {
  for (u16 row : {u16{0}, u16{6}, u16{7}, u16{0xFFFF}}) {  // -1 is below 7
    SCOPED_TRACE(row);
    Seq s;
    s.state = 3;
    s.counter = 33;
    s.row = row;
    s.on_off = 0;
    for (u32 call = 1; call <= 34; ++call) {
      SCOPED_TRACE(call);
      const harness::Outcome o = step(s);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_EQ(s.on_off, 1u);
      ASSERT_EQ(texts().size(), 1u);
      expect_prompt(texts()[0]);
      if (call < 34) {
        ASSERT_EQ(call_targets(o), (std::vector<u32>{kText, kFrames}));
        EXPECT_EQ(o.calls[1].a[0], kPrompt) << "a0 as the draw left it";
        EXPECT_EQ(s.counter, 33 - call);
        EXPECT_EQ(s.state, 3u);
        EXPECT_EQ(s.g741c, 0xFFFFFFFFu);
      } else {
        ASSERT_EQ(call_targets(o), (std::vector<u32>{kText, kFrames, kScene}));
        EXPECT_EQ(o.calls[2].a[0], 1u);
        EXPECT_EQ(s.g741c, 0u) << "0x3ADFA8 ran";
        if (static_cast<i16>(row) < 7) {
          EXPECT_EQ(s.state, 1u);
          // Row 0xFFFF wraps to 0 here, the same step as for the other rows below 7.
          EXPECT_EQ(s.row, static_cast<u16>(row + 1));
          EXPECT_EQ(s.counter, 0xFFFFFFFFu);
        } else {
          EXPECT_EQ(s.state, 5u);
          EXPECT_EQ(s.row, 7u);
          EXPECT_EQ(s.counter, 0u);
        }
      }
    }
  }
}

// The count-down works as in the row delay: 4 falls to 0 in four calls and the fifth ends it. From
// row 2 it leads straight to state 5, so the rows after it are not visited and the index stays at
// 2.
TEST_F(Rows, TheShortDelayLastsFiveCallsThenEnds) {
  Seq s;
  s.state = 4;
  s.counter = 4;
  s.row = 2;
  for (u32 call = 1; call <= 5; ++call) {
    SCOPED_TRACE(call);
    // Cleared before each call, so the 1 seen afterwards must have been stored by that call.
    s.on_off = 0;
    const harness::Outcome o = step(s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(s.on_off, 1u);
    ASSERT_EQ(texts().size(), 2u);
    expect_prompt(texts()[0]);
    const Text& second = texts()[1];
    EXPECT_EQ(second.format, kSecond);
    EXPECT_EQ(second.x, 10u);
    EXPECT_EQ(second.y, 5u);
    EXPECT_EQ(second.a3, 0x195u);
    EXPECT_EQ(second.t0, 0x1A0u);
    EXPECT_EQ(second.t1, 0u);
    EXPECT_EQ(o.calls[2].target, kFrames);
    EXPECT_EQ(o.calls[2].a[0], kSecond);
    if (call < 5) {
      EXPECT_EQ(call_targets(o), (std::vector<u32>{kText, kText, kFrames}));
      EXPECT_EQ(s.counter, 4 - call);
      EXPECT_EQ(s.state, 4u);
    } else {
      ASSERT_EQ(call_targets(o), (std::vector<u32>{kText, kText, kFrames, kScene}));
      EXPECT_EQ(o.calls[3].a[0], 1u);
      EXPECT_EQ(s.counter, 0u);
      EXPECT_EQ(s.state, 5u);
      EXPECT_EQ(s.row, 2u);
      EXPECT_EQ(s.g741c, 0u);
    }
  }
  // The last call of the delay still returned 0. The 1 comes one call later, from state 5, which
  // clears the on/off word whatever it held.
  s.on_off = 7;
  EXPECT_EQ(step(s).ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(s.on_off, 0u);
}

// A walk: rows 0-5 skipped, row 6 shown and let through at once, row 7 shown
// and left by input after a wait; the end returns 1.
TEST_F(Rows, AWalkOverTheEightRowsEndsInOne) {
  Seq s;
  std::vector<u16> tasks_for;
  u32 calls = 0, ones = 0;
  // The limit ends the loop should the sequence fail to finish; 69 calls are expected.
  while (ones == 0 && calls < 200) {
    answer(kShown, s.row >= 6 ? 1 : 0);
    answer(kFrames, s.row == 6 ? 3 : 0);
    // The script is set before the call and so sees the counter as the previous call left it. Row
    // 7's test call leaves 1, nineteen waits bring it to 20, and the twentieth receives the input.
    answer(kInput, s.row == 7 && s.state == 2 && s.counter == 20 ? 0x800 : 0);
    const harness::Outcome o = step(s);
    ++calls;
    // step refills the record with 0x5C before each run, so any other value means that this call
    // registered a task. Row 7 leaves through the input and registers none, which is why the list
    // ends as 6 alone.
    if (rd16(kNewTask + kParam) != 0x5C5C) tasks_for.push_back(rd16(kNewTask + kParam));
    ones += o.ctx.gpr[v0].lo == 1;
  }
  // 1 start, 6 skips, row 6: 1 test with its wait, 34 delay calls; row 7:
  // 1 test with the first wait, 20 more waits, 5 short-delay calls, the end.
  EXPECT_EQ(calls, 1u + 6 + 1 + 34 + 1 + 20 + 5 + 1);
  EXPECT_EQ(tasks_for, (std::vector<u16>{6}));
  EXPECT_EQ(s.state, 5u);
  EXPECT_EQ(s.on_off, 0u);
}

// ---- every routine of the family -----------------------------------------------------------------------

TEST_F(Rows, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kReset, kRowsEnd}});
  // The first element is not an entry of this range, hence the - 1. The count and the two ends
  // checked here fit an unbroken run from 106 to 146.
  ASSERT_EQ(mine.size() - 1, 41u);
  EXPECT_EQ(mine[1], 106u);
  EXPECT_EQ(mine[41], 146u);
  place_frames(kFixtureRows, kFixtureTotal);
  harness::Setup s = task_sweep(
      [](EeContext& c) {
        texts().clear();
        c.gpr[s3].lo = 0;
        // An entry inside the row task's loop skips the code that loads its registers, so the base
        // of the frame counts and the number of rows are supplied here.
        c.gpr[s5].lo = kRowFrames;
        c.gpr[s6].lo = 8;
        // Whichever slot of the 0x90-byte frame a routine entered midway takes ra from, it finds
        // the return address 0x1000.
        for (u32 off = 0; off < 0x90; off += 8) wr64(kSp + off, 0x1000);
        c.gpr[v0].lo = kNewTask;  // what 0x3464F8 answered, entering after it
        // A state in range and a row below 7 send an entry that reaches the state switch along an
        // ordinary path.
        wr16(kState, 1);
        wr16(kRowIndex, 2);
      },
      row_writes() + seq_writes() + Spans{{kPause2, 4}, {kFlag7434, 2}, {kG6392, 2}}, 0x90);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

// Uses the list for the whole unit, not just the range of this test group, so the entries of its
// other written routines are not expected to miss.
TEST_F(Rows, TheUnitsOtherEntriesStillMiss) {
  const std::vector<u32> written = u3ac000::written();
  EXPECT_EQ(unit_test::expect_misses_outside<L>(written), L::count - (written.size() - 1));
}

}  // namespace
