// The count-up screen 0x3C5388 of unit 0x3C4000 (with the harness probes),
// frame by frame: the count from 0 to N with a sound on every change, the
// hold with its sound, the text block chosen by the rank, the blinking value,
// and the hold cut short or run out into the fade 0x3C4AF8 (real). The
// prints run the real printer over the test's formats (font 10, whose
// fixture advances include a negative one, so that each text's centring
// shows how its measure was halved); unit 0x3CC000 is the test's recording
// stand-in. Units 0x374000 (the sound 0x374CD8), 0x3BC000 (0x3BF180),
// 0x3C8000 (0x3C9358) and 0x3B4000 (the key test 0x3B6BD8) answer in turn
// and note each call's ra. The formats, the value table 0x440A28, N, the rank
// and the counters are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/003c4000/text_fixture.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/return_addresses.h"
#include "tests/generated/common/store_order.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/zeroed_registers.h"

DRAW_SERVICES_UNIT()
ANSWERS_IN_TURN_UNIT(00374000)
ANSWERS_IN_TURN_UNIT(003bc000)
ANSWERS_IN_TURN_UNIT(003c8000)
ANSWERS_IN_TURN_UNIT(003b4000)

namespace {

using namespace text_fixture;
using L = kit::UnitInfo<0x3C4000>;

constexpr u32 kCountUp = 0x3C5388, kCountUpEnd = 0x3C5790, kFade = 0x3C4AF8;
constexpr u32 kPanel = 0x3BF180, kSound = 0x374CD8, kNode = 0x3C9358, kKey = 0x3B6BD8, kFadeDraw = 0x3CE5D8;
constexpr u32 kN = kGp - 0x7430, kRank = kGp - 0x742C;
constexpr u32 kFrames = kGp - 0x6288, kHold = kGp - 0x6284, kShown = kGp - 0x6280;
constexpr u32 kValues = 0x440A28;

// The formats: each pair's first measures (font 10 from a1, then its text),
// its second prints nothing (each within its 16 or 24 bytes). The F's ahead
// of the numbers take their measure below zero for the smaller values.
struct Format {
  u32 at;
  const char* text;
};
constexpr Format kFormats[] = {
    {0x51FAD0, "%fF"},    {0x51FAE8, ""},     {0x51FB08, "%fFFFFFFFF%d"}, {0x51FB18, ""},   {0x51FB28, "%fBFFFF"},
    {0x51FB40, ""},       {0x51FB58, "%f%nFFFFFFFFF%d"}, {0x51FB68, ""},   {0x51FB80, "%fAFFFF"}, {0x51FB98, ""},
    {0x51FBB0, "%fFF"},   {0x51FBC8, ""},     {0x51FBE0, "%fCFFFFF"}, {0x51FBF8, ""},  {0x51FC10, "%fFFF"},
    {0x51FC28, ""},       {0x51FC40, "%f0FFFFF"}, {0x51FC58, ""},
};

// The value shown for rank k (k = -1 reads the word below the table).
u32 value_of(i32 k) { return k == 0 ? 7777u : 1000u + 111u * static_cast<u32>(k + 1); }

// The x a pair's second print gets: 0x140 less half the first's advance,
// halved toward zero.
u32 centred(const std::string& text) {
  i32 advance = 0;
  for (const char ch : text) advance += advance10(glyph10(static_cast<u8>(ch)));
  return static_cast<u32>(0x140 - advance / 2);
}

struct State {
  i32 n, rank, frames, hold, shown;
};

class CountUp : public AnsweredTextTest {
 protected:
  void SetUp() override {
    AnsweredTextTest::SetUp();
    answers_in_turn::answers[kKey] = {{0, 0}};
  }

  static void fixtures(const State& s) {
    clear();
    answers_in_turn::restart();
    game_data();
    for (const Format& f : kFormats) std::memcpy(ram(f.at), f.text, std::strlen(f.text) + 1);
    for (i32 k = -1; k <= 9; ++k) wr32(kValues + 4 * static_cast<u32>(k), value_of(k));
    std::memset(ram(kSp - 0x400), 0xCC, 0x400);
    std::memset(ram(kCursor), 0, 16);
    wr32(kN - 4, 0x5A5A5A5A);
    wr32(kN, static_cast<u32>(s.n));
    wr32(kRank, static_cast<u32>(s.rank));
    wr32(kRank + 4, 0xA5A5A5A5);
    wr32(kFrames, static_cast<u32>(s.frames));
    wr32(kHold, static_cast<u32>(s.hold));
    wr32(kShown, static_cast<u32>(s.shown));
    wr32(kDepth, 0x12345);
  }
  static Spans writes() { return text_writes() + Spans{{kN, 4}, {kFrames, 12}}; }
  static harness::Setup setup(const State& s) {
    return {.init = from_marked(kSp, kGp, [s](EeContext&) { fixtures(s); }),
            .memory = {{ram(kN - 4), 12}, {ram(kFrames), 12}, {ram(kCursor), 16}, {ram(kDepth), 0x18},
                       {ram(kSp - 0x400), 0x400}},
            .writes = writes()};
  }
  static State after(const State& s) {
    return {static_cast<i32>(rd32(kN)), s.rank, static_cast<i32>(rd32(kFrames)), static_cast<i32>(rd32(kHold)),
            static_cast<i32>(rd32(kShown))};
  }
  // The sound calls of a run, as (a0, a1) pairs.
  static std::vector<std::pair<u64, u64>> sounds(const harness::Outcome& o) {
    std::vector<std::pair<u64, u64>> r;
    for (const harness::StubCall& k : unit_test::stub_calls_to(o, kSound)) r.push_back({k.a[0], k.a[1]});
    return r;
  }
};

// What a print of the run received: its format and the registers from a1 on
// that the screen sets for it.
struct PrintWant {
  u32 format;
  std::vector<u32> regs;
};

void expect_prints(const std::vector<PrintWant>& want) {
  ASSERT_EQ(prints().size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "print " << i << " of 0x" << std::hex << want[i].format);
    EXPECT_EQ(prints()[i].r[0], want[i].format);
    for (std::size_t j = 0; j < want[i].regs.size(); ++j)
      EXPECT_EQ(prints()[i].r[j + 1], want[i].regs[j]) << "register " << j + 1;
  }
}

// The title and the count, drawn on every frame.
std::vector<PrintWant> title_and_count(i32 shown) {
  const u32 s0 = static_cast<u32>(shown);
  return {{0x51FAD0, {0xA, 5}},
          {0x51FAE8, {0xA, 5, 0x13, centred("F"), 0x28}},
          {0x51FB08, {0xA, s0}},
          {0x51FB18, {0xA, 0, centred("FFFFFFFF" + std::to_string(shown)), 0x96, s0}}};
}

// The first block, for a rank other than 0, with the hold counter h as
// stored this frame.
std::vector<PrintWant> first_block(i32 rank, i32 h) {
  const u32 colour = rank >= 4 ? 0 : 2;
  const u32 value = value_of(rank);
  const i32 t3 = h % 30, t2 = t3 / 15;
  const u32 blink = t2 == 0 ? value : value_of(0);
  return {{0x51FB28, {0xA, 0xA}},
          {0x51FB40, {0xA, 0xA, colour, centred("BFFFF"), 0xFA}},
          {0x51FB58, {0xA, 0xA, value}},
          {0x51FB68, {0xA, 0xA, colour, centred("FFFFFFFFF" + std::to_string(static_cast<i32>(value))), blink,
                      static_cast<u32>(t2), static_cast<u32>(t3)}},
          {0x51FB80, {0xA, 0xA}},
          {0x51FB98, {0xA, 0xA, colour, centred("AFFFF")}},
          {0x51FBB0, {0xA, 0xA}},
          {0x51FBC8, {0xA, 0xA, colour, centred("FF")}}};
}

std::vector<PrintWant> second_block() {
  return {{0x51FBE0, {0xA, 0xA}},          {0x51FBF8, {0xA, 0xA, 1, centred("CFFFFF"), 0x122}},
          {0x51FC10, {0xA, 0xA}},          {0x51FC28, {0xA, 0xA, 1, centred("FFF")}},
          {0x51FC40, {0xA, 0xA}},          {0x51FC58, {0xA, 0xA, 1, centred("0FFFFF")}}};
}

std::vector<PrintWant> operator+(std::vector<PrintWant> a, const std::vector<PrintWant>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- the count ---------------------------------------------------------------------------------------------

// The shown value of frame c for a final value N (after the clamp): c x N
// (32 bits, signed) / 600 from 41 on, else c / 15, never past N.
i32 shown_at(i32 c, i32 n) {
  const i32 v = n >= 41 ? static_cast<i32>(static_cast<u32>(static_cast<i64>(c) * n)) / 600 : c / 15;
  return n < v ? n : v;
}

TEST_F(CountUp, SevenHundredFramesCountUpHoldAndDrawTheBlock) {
  const struct {
    i32 n, final_n;
    u32 changes, last_change, done_at;  // the sounds of the count, its last frame, the first held frame
  } cases[] = {
      {0, 0, 0, 0, 1},
      {40, 40, 40, 600, 600},
      {41, 41, 41, 600, 600},
      {10000, 9999, 600, 600, 600},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.n);
    State s{k.n, 2, 0, -1, 0};  // as the counters' reset leaves them
    i32 shown = 0, hold = -1;
    u32 changes = 0, last_change = 0, done_at = 0, hold_sounds = 0;
    for (i32 frame = 1; frame <= 700; ++frame) {
      SCOPED_TRACE(frame);
      const harness::Outcome o = harness::checked_run(kCountUp, setup(s));
      s = after(s);
      EXPECT_EQ(s.n, k.final_n);
      EXPECT_EQ(s.frames, frame);
      const i32 want = shown_at(frame, k.final_n);
      std::vector<std::pair<u64, u64>> want_sounds;
      if (want != shown) {
        want_sounds.push_back({3, 0});
        ++changes;
        last_change = static_cast<u32>(frame);
        if (k.final_n <= 41) {
          EXPECT_EQ(want - shown, 1) << "one step at a time";
        }
      }
      shown = want;
      EXPECT_EQ(s.shown, shown);
      const bool done = shown == k.final_n;
      if (done) {
        if (hold == -1) {
          want_sounds.push_back({5, 0});
          ++hold_sounds;
          hold = 0;
          done_at = static_cast<u32>(frame);
        }
        ++hold;
      }
      EXPECT_EQ(s.hold, hold);
      EXPECT_EQ(sounds(o), want_sounds);
      if (!done) {
        expect_prints(title_and_count(shown));
      } else {
        expect_prints(title_and_count(shown) + first_block(2, hold));
      }
      EXPECT_EQ(unit_test::stub_calls_to(o, kKey).size(), done ? 1u : 0u);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      if (testing::Test::HasFailure()) return;
    }
    EXPECT_EQ(changes, k.changes);
    EXPECT_EQ(last_change, k.last_change);
    EXPECT_EQ(done_at, k.done_at);
    EXPECT_EQ(hold_sounds, 1u);
  }
}

// N = 0 is counted up on the first frame; the count's sound only when the
// last shown value was not 0.
TEST_F(CountUp, ZeroIsCountedUpOnTheFirstFrame) {
  for (const i32 shown : {0, 7, -1}) {
    SCOPED_TRACE(shown);
    const harness::Outcome o = harness::checked_run(kCountUp, setup({0, 1, 0, -1, shown}));
    std::vector<std::pair<u64, u64>> want;
    if (shown != 0) want.push_back({3, 0});
    want.push_back({5, 0});
    EXPECT_EQ(sounds(o), want);
    EXPECT_EQ(rd32(kShown), 0u);
    EXPECT_EQ(rd32(kHold), 1u);
    expect_prints(title_and_count(0) + first_block(1, 1));
  }
}

TEST_F(CountUp, FortyCountsOneStepEveryFifteenFrames) {
  State s{40, 3, 0, -1, 0};
  std::vector<i32> steps;
  for (i32 frame = 1; frame <= 601; ++frame) {
    const harness::Outcome o = harness::run(kCountUp, harness::Mode::plain, setup(s));
    s = after(s);
    for (const auto& k : sounds(o))
      if (k.first == 3) steps.push_back(frame);
  }
  ASSERT_EQ(steps.size(), 40u);
  for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i], static_cast<i32>(15 * (i + 1)));
}

// The product is signed 32-bit: with N = 9999 it is positive up to c =
// 214769 and wraps to a negative shown value at c = 214770; the quotients
// truncate toward zero for negative counters.
TEST_F(CountUp, TheProductAndTheQuotientAreSigned) {
  const struct {
    i32 n, frames, shown;
    bool done;
  } cases[] = {
      {9999, 214768, 9999, true},                                            // 214769 x 9999 / 600 = 3579125
      {9999, 214769, static_cast<i32>(2147485230LL - 4294967296LL) / 600, false},  // -3579136
      {10000, 214769, -3579136, false},                                      // clamped first
      {41, -601, -41, false},                                                // -600 x 41 / 600
      {41, -2, 0, false},                                                    // -41 / 600 = 0
      {40, -17, -1, false},                                                  // -16 / 15
      {40, -15, 0, false},                                                   // -14 / 15
      {-5, 0, -5, true},                                                     // 1 / 15 = 0 > N: N
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.n << " at " << k.frames);
    const harness::Outcome o = harness::checked_run(kCountUp, setup({k.n, 1, k.frames, 7, 0}));
    EXPECT_EQ(static_cast<i32>(rd32(kShown)), k.shown);
    ASSERT_GE(prints().size(), 4u);
    EXPECT_EQ(static_cast<i32>(prints()[2].r[2]), k.shown);
    EXPECT_EQ(prints().size(), k.done ? 12u : 4u);
    EXPECT_EQ(sounds(o).size(), k.shown != 0 ? 1u : 0u);
  }
}

TEST_F(CountUp, AFinalValueOfTenThousandOrMoreIsStoredBackAsNineThousandNineHundredNinetyNine) {
  const struct {
    i32 n, stored;
  } cases[] = {{10000, 9999}, {0x7FFFFFFF, 9999}, {9999, 9999}, {41, 41}, {-1, -1}, {static_cast<i32>(0x80000000), static_cast<i32>(0x80000000)}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.n);
    const harness::Outcome o = harness::checked_run(kCountUp, setup({k.n, 1, 0, -1, 0}));
    EXPECT_EQ(static_cast<i32>(rd32(kN)), k.stored);
    EXPECT_EQ(rd32(kN - 4), 0x5A5A5A5Au);
    // Before anything is drawn: the first store after the frame's saves.
    const std::vector<u32> small = store_order::addresses(o, kGp - 0x8000, kGp);
    ASSERT_FALSE(small.empty());
    if (k.n >= 10000) {
      EXPECT_EQ(small[0], kN);
      EXPECT_EQ(std::count(small.begin(), small.end(), kN), 1);
    } else {
      EXPECT_EQ(std::count(small.begin(), small.end(), kN), 0);
    }
    EXPECT_EQ(small[k.n >= 10000 ? 1 : 0], kDepth) << "then the depth word";
  }
}

// ---- the held screen -------------------------------------------------------------------------------------

TEST_F(CountUp, TheRankChoosesTheBlockAndItsColour) {
  const struct {
    i32 rank;
    bool second;
  } cases[] = {{0, true}, {1, false}, {3, false}, {4, false}, {7, false}, {-1, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.rank);
    // Counted up (c = 201 gives 13, past N = 5), held for 20 frames.
    harness::checked_run(kCountUp, setup({5, k.rank, 200, 20, 5}));
    expect_prints(title_and_count(5) + (k.second ? second_block() : first_block(k.rank, 21)));
    EXPECT_EQ(rd32(kHold), 21u);
  }
}

TEST_F(CountUp, TheBlinkAlternatesEveryFifteenFrames) {
  // The hold counter as stored this frame; negative ones divide signed.
  for (const i32 h : {1, 14, 15, 16, 29, 30, 44, 45, 59, 3599, -4, -16, -29}) {
    SCOPED_TRACE(h);
    harness::checked_run(kCountUp, setup({5, 2, 200, h - 1, 5}));
    expect_prints(title_and_count(5) + first_block(2, h));
  }
}

// A call as the log shows it; kAny for a register the call does not take
// (left as the code before it left it).
constexpr u64 kAny = ~u64{0};
using Calls = std::vector<return_addresses::Call>;
return_addresses::Call call(u32 target, u32 ra, u64 a0 = kAny, u64 a1 = kAny) { return {target, ra, a0, a1}; }
Calls join(std::initializer_list<Calls> parts) {
  Calls r;
  for (const Calls& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

// Every call in order with the ra it leaves, for each way through a frame.
TEST_F(CountUp, TheCallsAndTheirReturnPoints) {

  const Calls open = {call(kPanel, 0x3C53D4, 0x43B7F8), call(kPrinter, 0x3C53E8, 0x51FAD0, 0xA),
                                              call(kPrinter, 0x3C5418, 0x51FAE8, 0xA), call(kNode, 0x3C5420, 1)};
  const auto counts = [](bool changed) {
    Calls r;
    if (changed) r.push_back({kSound, 0x3C5488, 3, 0});
    r.push_back({kPrinter, 0x3C549C, 0x51FB08, 0xA});
    r.push_back({kPrinter, 0x3C54CC, 0x51FB18, 0xA});
    return r;
  };
  const Calls first = {
      call(kPrinter, 0x3C554C, 0x51FB28, 0xA), call(kPrinter, 0x3C5578, 0x51FB40, 0xA),
      call(kPrinter, 0x3C5590, 0x51FB58, 0xA), call(kPrinter, 0x3C55E4, 0x51FB68, 0xA),
      call(kPrinter, 0x3C55F8, 0x51FB80, 0xA), call(kPrinter, 0x3C5620, 0x51FB98, 0xA),
      call(kPrinter, 0x3C5634, 0x51FBB0, 0xA), call(kPrinter, 0x3C565C, 0x51FBC8, 0xA)};
  const Calls second = {
      call(kPrinter, 0x3C5678, 0x51FBE0, 0xA), call(kPrinter, 0x3C56A4, 0x51FBF8, 0xA),
      call(kPrinter, 0x3C56B8, 0x51FC10, 0xA), call(kPrinter, 0x3C56E0, 0x51FC28, 0xA),
      call(kPrinter, 0x3C56F4, 0x51FC40, 0xA), call(kPrinter, 0x3C571C, 0x51FC58, 0xA)};
  const struct {
    const char* what;
    State state;
    Calls calls;
    u64 v0;
  } cases[] = {
      {"counting, changed", {40, 1, 29, -1, 0}, join({open, counts(true)}), 0},
      {"counting, unchanged", {40, 1, 29, -1, 2}, join({open, counts(false)}), 0},
      {"the hold's first frame, rank 1", {40, 1, 599, -1, 39},
       join({open, counts(true), {call(kSound, 0x3C54F8, 5, 0)}, first, {call(kKey, 0x3C575C)}}), 0},
      {"held, rank 0", {40, 0, 700, 100, 40}, join({open, counts(false), second, {call(kKey, 0x3C575C)}}), 0},
      {"fading", {40, 0, 700, 3600, 40}, join({open, counts(false), second, {call(kFade, 0x3C574C, 1)}}), 0},
      {"the fade's last step", {40, 4, 700, 3659, 40},
       join({open, counts(false), first, {call(kFade, 0x3C574C, 60)}}), 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome checked = harness::checked_run(kCountUp, setup(k.state));
    EXPECT_EQ(checked.ctx.gpr[v0].lo, k.v0);
    const harness::Outcome o = return_addresses::watched_run(kCountUp, {kPrinter, kFade}, setup(k.state));
    const auto& log = return_addresses::log();
    ASSERT_EQ(log.size(), k.calls.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(log[i].target, k.calls[i].target);
      EXPECT_EQ(log[i].ra, k.calls[i].ra);
      if (k.calls[i].a0 != kAny) {
        EXPECT_EQ(log[i].a0, sx(static_cast<u32>(k.calls[i].a0)));
      }
      if (k.calls[i].a1 != kAny) {
        EXPECT_EQ(log[i].a1, k.calls[i].a1);
      }
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    for (u32 r = s0; r <= s4; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << "r" << r;
    for (u32 r : {s5, s6, s7, fp}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << "r" << r;
  }
}

// The counters' stores in order (the frame counter, the shown value on a
// change, the hold's 0 on its first frame and then h + 1) and the frame's
// six saves with the words between them untouched.
TEST_F(CountUp, TheCountersAndTheFrameAreStoredInOrder) {
  const struct {
    const char* what;
    State state;
    u32 key;
    std::vector<u32> stores;
  } cases[] = {
      {"counting, unchanged", {40, 1, 20, -1, 1}, 0, {kFrames}},
      {"counting, a change", {40, 1, 29, -1, 1}, 0, {kFrames, kShown}},
      {"the hold's first frame", {40, 1, 599, -1, 39}, 0, {kFrames, kShown, kHold, kHold}},
      {"held", {40, 1, 700, 5, 40}, 0, {kFrames, kHold}},
      {"held, a key", {40, 1, 700, 5, 40}, 1, {kFrames, kHold, kHold}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    answers_in_turn::answers[kKey] = {{k.key, 0}};
    const harness::Outcome o = harness::checked_run(kCountUp, setup(k.state));
    EXPECT_EQ(store_order::addresses(o, kFrames, kFrames + 12), k.stores);
    EXPECT_TRUE(store_order::addresses(o, kN, kN + 4).empty());
    const u32 f = kSp - 0x60;
    for (u32 i = 0; i < 6; ++i) {
      const u64 want = i < 5 ? harness::register_mark(s0 + i) : 0x1000u;
      EXPECT_EQ(rd64(f + 0x10 * i), want) << "save " << i;
      EXPECT_EQ(rd64(f + 0x10 * i + 8), 0xCCCCCCCCCCCCCCCCull) << "between saves " << i;
    }
    const std::vector<u32> frame = store_order::addresses(o, f, kSp);
    EXPECT_EQ(frame, (std::vector<u32>{f, f + 0x10, f + 0x20, f + 0x30, f + 0x40, f + 0x50}));
  }
}

TEST_F(CountUp, TheHeldScreenClosesWithTheBlendStateAtDepthFFFE0) {
  for (const i32 rank : {0, 2}) {
    SCOPED_TRACE(rank);
    harness::checked_run(kCountUp, setup({5, rank, 200, 20, 5}));
    std::vector<draw_services::Call> closing;
    for (const draw_services::Call& k : draw_services::calls())
      if (k.target == kGsB && k.r[1] == 0) closing.push_back(k);
    ASSERT_EQ(closing.size(), 1u);
    EXPECT_EQ(closing[0].r[0], 1u);
    EXPECT_EQ(closing[0].depth, 0xFFFE0u);
    EXPECT_EQ(rd32(kDepth), 0xFFFE0u) << "left so";
    EXPECT_EQ(prints()[0].r[0], 0x51FAD0u);
  }
  // While counting nothing sets it back: the first texts' 0xFFF00 stays.
  harness::checked_run(kCountUp, setup({40, 2, 20, -1, 1}));
  EXPECT_EQ(rd32(kDepth), 0xFFF00u);
  for (const draw_services::Call& k : draw_services::calls()) EXPECT_FALSE(k.target == kGsB && k.r[1] == 0);
}

// From the hold's first frame: a key on frame 20 of the hold jumps it to
// 3600; the fade then runs its 60 steps and the routine returns 1 on the
// last, 0 on every other frame. Left alone, the hold reaches 3600 and the
// fade starts from step 0.
TEST_F(CountUp, TheHoldEndsInTheFade) {
  State s{40, 1, 599, -1, 39};
  std::vector<i32> ones;
  for (i32 frame = 1; frame <= 100; ++frame) {
    SCOPED_TRACE(frame);
    answers_in_turn::answers[kKey] = {{frame == 20 ? 1u : 0u, 0}};
    const harness::Outcome o = harness::checked_run(kCountUp, setup(s));
    s = after(s);
    const auto keys = unit_test::stub_calls_to(o, kKey);
    const auto fades = unit_test::stub_calls_to(o, kFadeDraw);
    if (frame <= 20) {
      EXPECT_EQ(keys.size(), 1u);
      EXPECT_TRUE(fades.empty());
      EXPECT_EQ(s.hold, frame == 20 ? 3600 : frame);
    } else {
      EXPECT_TRUE(keys.empty());
      ASSERT_EQ(fades.size(), 1u);
      EXPECT_EQ(s.hold, 3600 + frame - 20);
      // The fade's alpha for step h - 3600.
      const u64 step = static_cast<u64>(frame - 20);
      EXPECT_EQ(draw_services::calls().back().colour, ((step << 7) / 60) << 24);
    }
    if (o.ctx.gpr[v0].lo != 0) ones.push_back(frame);
    EXPECT_EQ(rd32(kDepth), 0xFFFE0u) << "the fade restores it";
  }
  EXPECT_EQ(ones, (std::vector<i32>{80}));

  const struct {
    i32 hold;
    bool fade;
    u64 v0;
  } ends[] = {{3598, false, 0}, {3599, true, 0}, {3658, true, 0}, {3659, true, 1}, {3660, true, 0}};
  for (const auto& k : ends) {
    SCOPED_TRACE(k.hold);
    const harness::Outcome o = harness::checked_run(kCountUp, setup({40, 1, 700, k.hold, 40}));
    EXPECT_EQ(unit_test::stub_calls_to(o, kKey).size(), k.fade ? 0u : 1u);
    EXPECT_EQ(unit_test::stub_calls_to(o, kFadeDraw).size(), k.fade ? 1u : 0u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
  }
}

// ---- charges -------------------------------------------------------------------------------------------------

// The routine's own charges per path: the opening 11 (and 2 for the clamp),
// 6, the title's 5 + 12 and 2; the count's 6, then 6 (from 41) or 4, 7, and 3
// for a change; 5 + 12 and the test 3, then 8 to leave while counting; the
// hold's 4 (4 + 2 on its first frame) and 4; the first block's 5 + 10, 11,
// 6, 5 + 16, 5 + 10, 5 + 10 and 7, or the second's 9 in all before its first
// print (the hold's last 4 among them), 11, 5 + 10, 5 + 10 and 6; the end's
// 6, then 2 (fade) or 2 and 1 for a key, and 1 + 8.
TEST_F(CountUp, EachPathChargesItsBlocks) {
  constexpr u64 kOpen = 11 + 6 + 5 + 12 + 2, kCount = 6 + 7, kTexts = 5 + 12 + 3;
  constexpr u64 kFirst = 5 + 10 + 11 + 6 + 5 + 16 + 5 + 10 + 5 + 10 + 7, kSecond = (9 - 4) + 11 + 5 + 10 + 5 + 10 + 6;
  constexpr u64 kClose = 1 + 8;
  const struct {
    const char* what;
    State state;
    u32 key;
    u64 cycles;
  } cases[] = {
      {"counting to 40, unchanged", {40, 1, 20, -1, 1}, 0, kOpen + kCount + 4 + kTexts + 8},
      {"counting to 40, a change", {40, 1, 29, -1, 1}, 0, kOpen + kCount + 4 + 3 + kTexts + 8},
      {"counting to 41, unchanged", {41, 1, 20, -1, 1}, 0, kOpen + kCount + 6 + kTexts + 8},
      {"counting to 10000, a change", {10000, 1, 20, -1, 1}, 0, kOpen + 2 + kCount + 6 + 3 + kTexts + 8},
      {"the hold's first frame, first block", {40, 1, 599, -1, 39}, 0,
       kOpen + kCount + 4 + 3 + kTexts + 4 + 4 + 2 + 4 + kFirst + 6 + 2 + kClose},
      {"held, first block", {41, 5, 700, 7, 41}, 0, kOpen + kCount + 6 + kTexts + 4 + 4 + kFirst + 6 + 2 + kClose},
      {"held, second block", {40, 0, 700, 7, 40}, 0, kOpen + kCount + 4 + kTexts + 4 + 4 + kSecond + 6 + 2 + kClose},
      {"held, second block, a key", {40, 0, 700, 7, 40}, 1,
       kOpen + kCount + 4 + kTexts + 4 + 4 + kSecond + 6 + 2 + 1 + kClose},
      {"fading, first block", {40, 3, 700, 3605, 40}, 0, kOpen + kCount + 4 + kTexts + 4 + 4 + kFirst + 6 + 2 + kClose},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    answers_in_turn::answers[kKey] = {{k.key, 0}};
    const u64 own = harness::own_cycles(kCountUp, kCountUp, kCountUpEnd, setup(k.state)).own;
    EXPECT_EQ(own, k.cycles);
  }
}

// Entered at the end's two return points with the frame made: after the
// fade the result is its v0; after the key test a non-zero answer jumps the
// hold to 3600 and the result is s4 as the frame left it.
TEST_F(CountUp, TheEndsReturnPointsTakeTheCalleesAnswer) {
  constexpr u32 kFrame = kSp - 0x60;
  const struct {
    const char* what;
    u32 at;
    u64 v0_in, v0_out;
    i32 hold;
    u64 cycles;
  } cases[] = {
      {"after the fade, its last step", 0x3C574C, 1, 1, 21, 2 + 1 + 8},
      {"after the fade, a step before", 0x3C574C, 0, 0, 21, 2 + 1 + 8},
      {"after the key test, no key", 0x3C575C, 0, 0x1234, 21, 2 + 1 + 8},
      {"after the key test, a key", 0x3C575C, 0x80000000ull, 0x1234, 3600, 2 + 1 + 1 + 8},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = from_marked(kFrame, kGp,
                                               [&k](EeContext& c) {
                                                 fixtures({40, 1, 700, 21, 40});
                                                 std::memset(ram(kFrame), 0xCC, 0x60);
                                                 for (u32 r = s0; r <= s4; ++r) wr64(kFrame + 0x10 * (r - s0), 0x700 + r);
                                                 wr64(kFrame + 0x50, 0x1000);
                                                 c.gpr[v0].lo = k.v0_in;
                                                 c.gpr[s4].lo = 0x1234;  // the result so far
                                               }),
                           .memory = {{ram(kFrames), 12}, {ram(kFrame), 0x60}},
                           .writes = {{kHold, 4}},
                           .frame = 0x60};
    const harness::Outcome o = harness::checked_run(k.at, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0_out);
    EXPECT_EQ(static_cast<i32>(rd32(kHold)), k.hold);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r = s0; r <= s4; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, 0x700u + r) << "r" << r;
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the entry sweep -------------------------------------------------------------------------------------

TEST_F(CountUp, TheSweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kCountUp, kCountUpEnd}});
  EXPECT_EQ(mine.size() - 1, 26u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               fixtures({40, 1, 20, -1, 1});
                               zero_registers(c, kSp, kGp);
                               std::memset(ram(kSp), 0, 0x60);
                               wr64(kSp + 0x50, 0x1000);  // the screen's frame: ra at sp+0x50
                               c.gpr[s3].lo = 0x140;
                               c.gpr[s0].lo = 0x440000;  // the first block's base, for its inner entries
                             },
                         .max_dispatches = 5000,
                         .writes = writes(),
                         .frame = 0x60};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
