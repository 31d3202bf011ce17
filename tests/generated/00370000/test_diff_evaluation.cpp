// The per-update evaluation of the difference state in unit 0x370000 (with
// the harness probes): the three starters 0x3736B8, 0x3737B0 and 0x3738C0 on
// their own, and 0x373428 with the unit's reset 0x373398, step 0x373D48,
// set-up 0x373930 and snapshot 0x373400 real (which of them ran is read from
// the probes), and 0x373E38 the same way. 0x3A9698, 0x368218 and 0x36BF58
// are recording stubs with scripted answers; unit 0x374000 is the test's
// stand-in whose first entry, where 0x373E38 runs on, restores s0 from sp+0,
// pops the 0x20-byte frame and returns. The catalog records are fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

// Stands in for the code that 0x373E38 runs on into. Only the first entry acts as that routine's
// tail: it takes s0 and the stack pointer back from the frame 0x373E38 left open. Every path then
// goes through stub_enter with the resolved target. Without the restore, the sp and kept-register
// checks at the end of each 0x373E38 run could not hold.
void unit_00374000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x374000>;
  // Entry numbers start at 1. Anything outside 1..count becomes target 0, so the address table is
  // never read out of range and the frame is not touched.
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  if (target == 0x374000) {
    // The old sp is read once, because both halves of the 128-bit s0 are loaded relative to it
    // before sp moves up by 0x20.
    const u32 sp_value = static_cast<u32>(c.gpr[ee_regs::sp].lo);
    c.gpr[ee_regs::s0].lo = guest_ram::rd64(sp_value);
    c.gpr[ee_regs::s0].hi = guest_ram::rd64(sp_value + 8);
    c.gpr[ee_regs::sp].lo = sp_value + 0x20;
  }
  harness::stub_enter(c, target, d);
}
HARNESS_UNIT_STEP(00374000)

namespace {

using namespace unit_test;
using u14_checks::kGp;
using u14_checks::kSp;
using V = kit::UnitInfo<0x370000>;

// kEnd and kSetUp are the same address under two names: the set-up routine begins where the mode 3
// starter stops, so the value also serves as the exclusive end of a range.
constexpr u32 kEval = 0x373428, kMode1 = 0x3736B8, kMode2 = 0x3737B0, kMode3 = 0x3738C0, kEnd = 0x373930;
constexpr u32 kSetUp = 0x373930, kStepOn = 0x373D48, kReset = 0x373398, kSnapshot = 0x373400;
constexpr u32 R = u14_checks::kR0;
// C is the current record, O the one saved by an earlier snapshot, and P the one that the stubbed
// 0x368218 answers with. They must be distinct, since several cases turn on whether C equals O.
constexpr u32 kC = object_records::catalog::record(200), kO = object_records::catalog::record(201),
              kP = object_records::catalog::record(202);
// Mode, flag and length are three words in a row and the saved record follows them directly. A
// span of 0xC bytes from kMode therefore covers the first three and leaves kSaved out.
constexpr u32 kMode = R + 0xB5DC, kFlag = R + 0xB5E0, kLength = R + 0xB5E4, kSaved = R + 0xB5E8;

// The record and its current record C: count b, window (lo, hi), index i, flag word F.
struct Rec {
  bool same = false;  // C is the saved record
  u8 f8 = 0, b134 = 0;
  // With count 10 and index 3, the difference d = count - i is 7 unless a case changes either one.
  // Many of the expected lengths below start from that 7.
  u8 count = 10, lo = 0, hi = 0;
  i16 i = 3, e0 = 0, da = 0, e = 0;
  u32 pending = 0;  // +0x188
  // The length starts as 0x55, a value no expected start produces, so finding 0x55 afterwards
  // shows that the length was not stored.
  u32 mode = 0, flag = 0, length = 0x55;
};

// Builds the whole state from zero, so a case sees only its own fields. The clear also sets the
// step +0xB880, its target +0xB878 and the byte +0x131 to 0; a case that needs other values there
// must write them after this call.
void place(const Rec& k) {
  std::memset(ram(R), 0, 0xB8A0);
  // P is cleared along with C and O, so its window is 0 to 0 unless a test sets it, and no window
  // or flag word carries over from the case before.
  for (const u32 a : {kC, kO, kP}) std::memset(ram(a), 0, object_records::catalog::kSize);
  wr32(R + 0xC0, kC);
  wr32(kSaved, k.same ? kC : kO);
  ram(R)[0xF8] = k.f8;
  ram(R)[0x134] = k.b134;
  ram(kC)[0x18] = k.count;
  ram(kC)[0x2C] = k.lo;
  ram(kC)[0x2D] = k.hi;
  // The signed fields go through u16 only to keep their bit pattern: -3 is stored as 0xFFFD, and
  // the tested code has to extend the sign itself when it loads it.
  wr16(R + 0xC4, static_cast<u16>(k.i));
  wr16(R + 0xE0, static_cast<u16>(k.e0));
  wr16(R + 0xDA, static_cast<u16>(k.da));
  wr16(R + 0x178, static_cast<u16>(k.e));
  wr32(R + 0x188, k.pending);
  wr32(kMode, k.mode);
  wr32(kFlag, k.flag);
  wr32(kLength, k.length);
}

// Set-up for running a starter alone. The declared writes are just the mode, flag and length
// words, so a starter has no leave to touch the saved record or the step counters.
harness::Setup leaf(const Rec& k) {
  return {.init = from_marked([k](EeContext& c) {
            place(k);
            u14_checks::pair_registers(c);
            c.gpr[a0].lo = R;
          }),
          .writes = {{kMode, 0xC}}};
}

class Evaluation : public UnitTest<0x370000, 0x368000, 0x36C000, 0x3A8000, 0x360000, 0x398000, 0x374000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

// The answer in v0 is kept apart from the flag word because the two can differ: in the first mode
// 1 case the flag stays 1 while the answer is 0.
struct Started {
  u64 v0;
  u32 mode, flag, length;
};

void expect_started(const harness::Outcome& o, const Started& w) {
  EXPECT_EQ(o.ctx.gpr[v0].lo, w.v0);
  EXPECT_EQ(rd32(kMode), w.mode);
  EXPECT_EQ(rd32(kFlag), w.flag);
  EXPECT_EQ(rd32(kLength), w.length);
}

// ---- 0x3736B8 --------------------------------------------------------------------------------------

TEST_F(Evaluation, TheMode1StarterTakesItsLengthFromTheCountAndTheWindow) {
  // The cases fit these rules. With a nonzero byte w at C+0x2C the length is the smallest of w - i
  // - 1, d and 16. With w = 8 and i = 3 that is min(4, 7, 16) = 4; with count 5 and w = 0x40 it is
  // min(60, 2, 16) = 2. Without a window, d = 7 gives 7 when +0xE0 is negative but 4 when it is 0.
  // A length below 2 starts nothing and leaves all three words as they were.
  const struct {
    const char* what;
    Rec k;
    Started w;
  } cases[] = {
      {"C = O, +0xF8 not 3: 0 whatever the flag", {.same = true, .f8 = 2, .flag = 1}, {0, 0, 1, 0x55}},
      {"C = O, +0xF8 = 3, +0x134 clear: the flag", {.same = true, .f8 = 3, .flag = 9}, {9, 0, 9, 0x55}},
      {"C = O, +0xF8 = 3, +0x134 set: on", {.same = true, .f8 = 3, .b134 = 1, .e0 = -1}, {1, 1, 1, 7}},
      {"count 10, index 3, +0xE0 negative", {.e0 = -1}, {1, 1, 1, 7}},
      {"count 10, index 3, +0xE0 0", {.e0 = 0}, {1, 1, 1, 4}},
      {"d = 1: nothing", {.count = 4, .i = 3, .e0 = -1}, {0, 0, 0, 0x55}},
      {"d = 0: nothing", {.count = 3, .i = 3, .e0 = -1}, {0, 0, 0, 0x55}},
      {"d negative: nothing", {.count = 0, .i = 3, .e0 = -1}, {0, 0, 0, 0x55}},
      {"a window: w - i - 1", {.lo = 8, .i = 3}, {1, 1, 1, 4}},
      {"a window past 16", {.count = 0xFF, .lo = 0x40, .i = 3}, {1, 1, 1, 16}},
      {"a window but d smaller", {.count = 5, .lo = 0x40, .i = 3}, {1, 1, 1, 2}},
      {"i at w - 1", {.lo = 4, .i = 3}, {0, 0, 0, 0x55}},
      {"w - i - 1 = 1", {.lo = 5, .i = 3}, {0, 0, 0, 0x55}},
      // The index is signed, the bytes unsigned.
      {"a negative index: d = 12", {.i = -2, .e0 = -1}, {1, 1, 1, 12}},
      {"a negative index in a window: w - i - 1 = 9", {.lo = 8, .i = -2}, {1, 1, 1, 9}},
      {"a window byte of 0xFF", {.count = 0xFF, .lo = 0xFF, .i = 3}, {1, 1, 1, 16}},
      {"w - i - 1 = 17: 16", {.count = 0xFF, .lo = 21, .i = 3}, {1, 1, 1, 16}},
      {"w - i - 1 = 16", {.count = 0xFF, .lo = 20, .i = 3}, {1, 1, 1, 16}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kMode1, leaf(c.k));
    ASSERT_TRUE(o.finished);
    expect_started(o, c.w);
    // Stored in the order length, mode, flag, or not at all.
    std::vector<u32> got;
    // No address filter is applied here, so the check also demands that this starter stores
    // nothing anywhere else, the stack included.
    for (const harness::Span& st : o.stores) got.push_back(st.addr);
    const std::vector<u32> started = {kLength, kMode, kFlag};
    // Each case begins with mode 0, so a nonzero expected mode is enough to tell that a start took
    // place.
    EXPECT_EQ(got, c.w.mode ? started : std::vector<u32>{});
  }
  // The early 0 and the start: own charges.
  EXPECT_EQ(harness::own_cycles(kMode1, kMode1, kMode2, leaf({.same = true, .f8 = 2})).own, 10u);
  // This case takes the full start with d = 7; the line before it takes the path where C equals O
  // and +0xF8 is 2, which leaves early.
  EXPECT_EQ(harness::own_cycles(kMode1, kMode1, kMode2, leaf({.e0 = -1})).own, 29u);
}

// ---- 0x3737B0 --------------------------------------------------------------------------------------

TEST_F(Evaluation, TheMode2StarterStoresTheCandidateLengthFirst) {
  // Once a record is pending, +0xF8 is not 3 and i is below e, the candidate length is e - i + 1:
  // 9 - 3 + 1 = 7, or 2 for i = 8. It is refused when i is not above C+0x2D, which is why i = -1
  // fails even against a bound of 0. It is also refused when r + 1 lies within P's bounds: for 4
  // to 6, r = 3 and r = 5 give 4 and 6 and are refused, while r = 2 and r = 6 give 3 and 7 and
  // start.
  const struct {
    const char* what;
    Rec k;
    u8 plo, phi;  // P+0x2C, P+0x2D
    // Held as the full 64-bit register value, so a negative answer has to be written
    // sign-extended, as the -5 case does.
    u64 r;        // 0x36BF58's answer
    Started w;
    // The expected calls show how far the checks got: none when an early test answers, 0x368218
    // alone when C's window refuses or P has no window, and both when r has to be compared with
    // P's window.
    std::vector<u32> calls;
  } cases[] = {
      {"nothing pending", {.i = 3, .e = 9, .flag = 7}, 0, 0, 0, {7, 0, 7, 0x55}, {}},
      {"+0xF8 = 3", {.f8 = 3, .i = 3, .e = 9, .pending = 1}, 0, 0, 0, {0, 0, 0, 0x55}, {}},
      {"i at e", {.i = 9, .e = 9, .pending = 1}, 0, 0, 0, {0, 0, 0, 0x55}, {}},
      {"no window in P", {.i = 3, .e = 9, .pending = 1}, 0, 0, 0, {1, 2, 1, 7}, {0x368218}},
      {"i within C's window", {.hi = 3, .i = 3, .e = 9, .pending = 1}, 0, 0, 0, {0, 0, 0, 0}, {0x368218}},
      {"P's window holding r", {.hi = 2, .i = 3, .e = 9, .pending = 1}, 4, 6, 5, {0, 0, 0, 0}, {0x368218, 0x36BF58}},
      {"r at P's lower bound", {.i = 3, .e = 9, .pending = 1}, 4, 6, 3, {0, 0, 0, 0}, {0x368218, 0x36BF58}},
      {"r below P's window", {.i = 3, .e = 9, .pending = 1}, 4, 6, 2, {1, 2, 1, 7}, {0x368218, 0x36BF58}},
      {"r above P's window", {.i = 3, .e = 9, .pending = 1}, 4, 6, 6, {1, 2, 1, 7}, {0x368218, 0x36BF58}},
      {"i just below e: n = 2", {.i = 8, .e = 9, .pending = 1}, 0, 0, 0, {1, 2, 1, 2}, {0x368218}},
      // i and e are signed.
      {"a negative i: below e, within C's window", {.i = -1, .e = 9, .pending = 1}, 0, 0, 0, {0, 0, 0, 0}, {0x368218}},
      {"a negative e", {.i = 3, .e = -1, .pending = 1, .flag = 7}, 0, 0, 0, {7, 0, 7, 0x55}, {}},
      // The window bytes are unsigned, r signed.
      {"i within C's window up to 0x90", {.hi = 0x90, .i = 3, .e = 9, .pending = 1}, 0, 0, 0, {0, 0, 0, 0}, {0x368218}},
      {"P's window 0x90-0xA0 holding r", {.i = 3, .e = 9, .pending = 1}, 0x90, 0xA0, 0x94, {0, 0, 0, 0},
       {0x368218, 0x36BF58}},
      {"a negative r below P's window", {.i = 3, .e = 9, .pending = 1}, 4, 6, sx(static_cast<u32>(-5)), {1, 2, 1, 7},
       {0x368218, 0x36BF58}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    harness::reset_run();
    harness::script(0x368218, {kP, 0, {}});
    harness::script(0x36BF58, {c.r, 0, {}});
    harness::Setup s = leaf(c.k);
    // The index passed on, alternately with its sign bit set.
    const u16 index = (&c - cases) % 2 ? 0xFD21 : 0x0321;
    // Replaces leaf's init but keeps its write span. place has to run first: it clears both R and
    // P, so an index or window written before it would be lost.
    s.init = from_marked([k = c.k, plo = c.plo, phi = c.phi, index](EeContext& ctx) {
      place(k);
      wr16(R + 0x184, index);
      ram(kP)[0x2C] = plo;
      ram(kP)[0x2D] = phi;
      u14_checks::pair_registers(ctx);
      ctx.gpr[a0].lo = R;
    });
    const harness::Outcome o = harness::checked_run(kMode2, s);
    ASSERT_TRUE(o.finished);
    expect_started(o, c.w);
    EXPECT_EQ(call_targets(o), c.calls);
    if (!c.calls.empty()) {
      // The halfword at R+0x184 must arrive sign-extended: 0xFD21 becomes 0xFFFFFFFFFFFFFD21. Each
      // nonempty call list begins with 0x368218, so calls[0] is that call.
      EXPECT_EQ(o.calls[0].a[1], sx(static_cast<u32>(static_cast<i16>(index))));
    }
    std::vector<u32> got;
    for (const harness::Span& st : o.stores)
      if (st.addr >= R) got.push_back(st.addr);
    // Three outcomes are told apart by the stores at or above R. An early answer stores nothing. A
    // start stores the length, then the flag and the mode, the reverse of mode 1's last two. A
    // refusal stores the length twice, first the candidate and then 0, which is why refused cases
    // end with length 0 and not 0x55.
    if (c.calls.empty()) EXPECT_TRUE(got.empty());
    else if (c.w.mode) EXPECT_EQ(got, (std::vector<u32>{kLength, kFlag, kMode}));
    else EXPECT_EQ(got, (std::vector<u32>{kLength, kLength}));
  }
}

// ---- 0x3738C0 --------------------------------------------------------------------------------------

TEST_F(Evaluation, TheMode3StarterTakesDPlus1OrTheIndex) {
  // A pending record makes the starter answer with the flag unchanged, the opposite of mode 2,
  // which needs one pending. Otherwise +0xDA picks the length: positive gives d + 1, so count 18
  // and index 3 give 15 + 1 = 16, and zero or negative gives the index itself. A d of 16 starts
  // nothing, and neither does a length below 2, as with count 2 and index 3, where d + 1 is 0.
  const struct {
    const char* what;
    Rec k;
    Started w;
  } cases[] = {
      {"a pending record", {.i = 3, .pending = 1, .flag = 5}, {5, 0, 5, 0x55}},
      {"d = 16", {.count = 19, .i = 3, .da = 1}, {0, 0, 0, 0x55}},
      {"d = 15, +0xDA positive", {.count = 18, .i = 3, .da = 1}, {1, 3, 1, 16}},
      {"d = 7, +0xDA positive", {.count = 10, .i = 3, .da = 1}, {1, 3, 1, 8}},
      {"+0xDA 0: the index", {.count = 10, .i = 5, .da = 0}, {1, 3, 1, 5}},
      {"+0xDA negative, index 1", {.count = 10, .i = 1, .da = -1}, {0, 0, 0, 0x55}},
      {"+0xDA 0, index 0", {.count = 10, .i = 0}, {0, 0, 0, 0x55}},
      {"d negative, +0xDA positive: d + 1 below 2", {.count = 2, .i = 3, .da = 1}, {0, 0, 0, 0x55}},
      {"a negative index, +0xDA positive: d + 1 = 14", {.count = 10, .i = -3, .da = 1}, {1, 3, 1, 14}},
      {"count 0xFF, index 250: d + 1 = 6", {.count = 0xFF, .i = 250, .da = 1}, {1, 3, 1, 6}},
      {"+0xDA 0, index 2: n = 2", {.count = 10, .i = 2, .da = 0}, {1, 3, 1, 2}},
      {"+0xDA 0, a negative index: nothing", {.count = 10, .i = -3, .da = 0}, {0, 0, 0, 0x55}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kMode3, leaf(c.k));
    ASSERT_TRUE(o.finished);
    expect_started(o, c.w);
  }
}

// ---- 0x373428 --------------------------------------------------------------------------------------

struct Globals {
  u32 w7210 = 0, w720c = 0, w71f8 = 0;
  i32 countdown = 0;
  u64 busy = 0;  // 0x3A9698's answer
};

// Set-up for the two full evaluations. The write span grows to the whole record and the countdown,
// because the real reset, step, set-up and snapshot run here and write beyond the three words of
// leaf.
harness::Setup evaluation(const Rec& k, const Globals& g, std::function<void()> more = {}) {
  harness::reset_run();
  // The answers are scripted after reset_run, as in the mode 2 test. All three callees get one,
  // because which of them a case reaches depends on its fields.
  harness::script(0x3A9698, {g.busy, 0, {}});
  harness::script(0x368218, {kP, 0, {}});
  harness::script(0x36BF58, {0, 0, {}});
  return {.init = from_marked([k, g, more](EeContext& c) {
            place(k);
            wr32(kGp - 0x7210, g.w7210);
            wr32(kGp - 0x720C, g.w720c);
            wr32(kGp - 0x71F8, g.w71f8);
            wr32(kGp - 0x71D0, static_cast<u32>(g.countdown));
            // Runs after place and the globals, so what a caller writes here has the last word
            // over the cleared record.
            if (more) more();
            u14_checks::pair_registers(c);
            c.gpr[a0].lo = R;
          }),
          .writes = {{R, 0xB8A0}, {kGp - 0x71D0, 4}}};
}

// Tells whether a label was passed at least once in the current run. It says nothing of how often
// or in which order.
bool reached(u32 label) {
  const auto& p = harness::probes();
  return std::find(p.begin(), p.end(), label) != p.end();
}

TEST_F(Evaluation, SkipsCountdownAndHoldDecideWhetherTheStateIsEvaluated) {
  // The rows follow the order of the decisions. Either skip word or a busy answer leaves the flag
  // and countdown alone. A nonzero countdown is then lowered by one and the state reset, even when
  // it is negative: -1 becomes -2. Next comes the hold word, which leads to the set-up when the
  // flag is set and evaluates nothing. Only after these are the ends and starts of modes looked
  // at.
  const struct {
    const char* what;
    Globals g;
    Rec k;
    bool evaluated, reset, set_up;
    i32 countdown;
  } cases[] = {
      {"gp-0x7210", {.w7210 = 1}, {.flag = 1}, false, false, false, 0},
      {"gp-0x720C", {.w720c = 1}, {.flag = 1}, false, false, false, 0},
      {"0x3A9698 busy", {.busy = 1}, {.flag = 1}, false, false, false, 0},
      {"countdown 1 reaches 0", {.countdown = 1}, {}, false, true, false, 0},
      {"countdown -1 goes on down", {.countdown = -1}, {}, false, true, false, -2},
      {"held with the flag set", {.w71f8 = 1}, {.mode = 1, .flag = 1, .length = 4}, false, false, true, 0},
      {"held with the flag clear", {.w71f8 = 1}, {.mode = 1}, false, false, false, 0},
      {"evaluated: a mode-1 start", {}, {.e0 = -1}, true, false, true, 0},
      {"evaluated: nothing starts", {}, {.same = true, .count = 0, .i = 1}, true, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const harness::Setup s = evaluation(c.k, c.g);
    const harness::Outcome o = harness::checked_run(kEval, s);
    ASSERT_TRUE(o.finished);
    const bool skipped = c.g.w7210 || c.g.w720c || c.g.busy;
    EXPECT_EQ(reached(kReset), c.reset);
    EXPECT_EQ(reached(kSetUp), c.set_up);
    // The step and the set-up exclude each other: a run that is not skipped passes through exactly
    // one of them. The countdown resets and the hold with a clear flag therefore count as step
    // cases.
    EXPECT_EQ(reached(kStepOn), !skipped && !c.set_up);
    EXPECT_TRUE(reached(kSnapshot));
    // All cases but the last begin with O as the saved record, so finding C there proves that the
    // snapshot ran on the skipped paths too.
    EXPECT_EQ(rd32(R + 0xB5E8), kC);  // the snapshot's saved record
    EXPECT_EQ(static_cast<i32>(rd32(kGp - 0x71D0)), c.countdown);
    if (skipped) {
      // The skipped cases all start with the flag at 1, so a reset or an evaluation that ran by
      // mistake would show here.
      EXPECT_EQ(rd32(kFlag), 1u);
    }
    if (c.evaluated && !c.set_up) {
      EXPECT_EQ(rd32(kFlag), 0u);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// The running mode ends by its counters, K and H; then the starts in order.
TEST_F(Evaluation, TheRunningModeEndsAndTheStartsFollowInOrder) {
  constexpr u32 kF = 0x24;  // C's flag word
  // Mode 1 ends when the step is 0 or K holds, which F bit 0, F = 0x100 and a nonzero +0x131 each
  // bring about. Mode 2 ends when the step equals the target or H holds, through F bit 1 or an
  // index not above C+0x2D; the lower bound does not help, since -3 is held by a window of 1 to 5.
  // Mode 3 ends at the target or on +0x134. Any end sets the mode to 0, which lets mode 3 start in
  // the same run.
  const struct {
    const char* what;
    Rec k;
    u32 f;        // F
    // These go to +0xB880 and +0xB878. The mode is judged on them before 0x373D48 moves the step,
    // so a mode 2 at 4 of 5 is still running after this update.
    u32 step, target;
    u8 b131;
    u32 mode;     // after
    bool set_up;
  } cases[] = {
      // C = O with +0xF8 not 3: mode 1 never starts; +0x188 clear: mode 2 never starts; index 1 with
      // +0xDA 0: mode 3 never starts.
      {"mode 1 running on", {.same = true, .count = 0, .i = 1, .mode = 1}, 0, 3, 5, 0, 1, false},
      {"mode 1 at step 0 ends", {.same = true, .count = 0, .i = 1, .mode = 1}, 0, 0, 5, 0, 0, false},
      {"mode 1 ended by K (F bit 0)", {.same = true, .count = 0, .i = 1, .mode = 1}, 1, 3, 5, 0, 0, false},
      {"mode 1 ended by +0x131", {.same = true, .count = 0, .i = 1, .mode = 1}, 0, 3, 5, 1, 0, false},
      {"mode 2 running on", {.same = true, .count = 0, .i = 1, .mode = 2}, 0, 3, 5, 0, 2, false},
      {"mode 2 at its target ends", {.same = true, .count = 0, .i = 1, .mode = 2}, 0, 5, 5, 0, 0, false},
      {"mode 2 ended by H (F bit 1)", {.same = true, .count = 0, .i = 1, .mode = 2}, 2, 3, 5, 0, 0, false},
      // The counters compare as words: one apart, and apart only in the sign bit.
      {"mode 1 at step 1 running on", {.same = true, .count = 0, .i = 1, .mode = 1}, 0, 1, 5, 0, 1, false},
      {"mode 1 at step 0x80000000 running on", {.same = true, .count = 0, .i = 1, .mode = 1}, 0, 0x80000000u, 5, 0, 1,
       false},
      {"mode 2 one below its target", {.same = true, .count = 0, .i = 1, .mode = 2}, 0, 4, 5, 0, 2, false},
      {"mode 2 apart from its target in the sign bit", {.same = true, .count = 0, .i = 1, .mode = 2}, 0, 5,
       0x80000005u, 0, 2, false},
      {"mode 3 one below its target", {.same = true, .count = 0, .i = 1, .mode = 3}, 0, 4, 5, 0, 3, false},
      {"mode 3 apart from its target in the sign bit", {.same = true, .count = 0, .i = 1, .mode = 3}, 0, 5,
       0x80000005u, 0, 3, false},
      // H by C's window reaching i: the byte +0x2D unsigned against the signed index.
      {"mode 2 held by a window up to 0x90", {.same = true, .count = 0, .lo = 1, .hi = 0x90, .i = 0x20, .mode = 2}, 0,
       3, 5, 0, 0, false},
      {"mode 2 held by a window over a negative index", {.same = true, .count = 0, .lo = 1, .hi = 5, .i = -3,
       .mode = 2}, 0, 3, 5, 0, 0, false},
      {"mode 2 not held by a window below i", {.same = true, .count = 0, .lo = 1, .hi = 5, .i = 6, .mode = 2}, 0, 3,
       5, 0, 2, false},
      // Mode 2 starts when mode 1 does not.
      {"mode 2 started", {.same = true, .count = 0, .i = 3, .e = 9, .pending = 1}, 0, 0, 0, 0, 2, true},
      {"mode 3 ended by +0x134", {.same = true, .b134 = 1, .count = 0, .i = 1, .mode = 3}, 0, 3, 5, 0, 0, false},
      {"mode 7 left alone", {.same = true, .count = 0, .i = 1, .mode = 7}, 0, 0, 5, 0, 7, false},
      // Mode 3 starts on a mode of 0: d = 15 with +0xDA positive.
      {"mode 3 after an end", {.same = true, .count = 18, .i = 3, .da = 1, .mode = 2}, 0, 5, 5, 0, 3, true},
      {"mode 3 not while mode 1 runs", {.same = true, .count = 18, .i = 3, .da = 1, .mode = 1}, 0, 3, 5, 0, 1, false},
      // Mode 1 replaces a running mode when K = 0.
      {"mode 1 over a running mode 2", {.e0 = -1, .mode = 2}, 0, 3, 5, 0, 1, true},
      {"K stops mode 1, then mode 3", {.count = 10, .i = 3, .da = 1}, 0x100, 0, 0, 0, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The globals are all zero, so neither a skip, a countdown nor the hold can keep the run from
    // reaching the mode logic.
    const harness::Setup s = evaluation(c.k, {}, [&c] {
      wr32(kC + kF, c.f);
      wr32(R + 0xB880, c.step);
      wr32(R + 0xB878, c.target);
      ram(R)[0x131] = c.b131;
    });
    const harness::Outcome o = harness::checked_run(kEval, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(rd32(kMode), c.mode);
    EXPECT_EQ(reached(kSetUp), c.set_up);
  }
}

// The short paths' own charges: the skip of 0x373428, the early answers of the other two starters.
TEST_F(Evaluation, TheShortPathsOwnCharges) {
  // Each range ends at the start of the next routine, so the charges of the callees are not part
  // of the number. The default Rec has nothing pending, which is mode 2's early answer; mode 3
  // needs the opposite, hence the pending record there.
  EXPECT_EQ(harness::own_cycles(kEval, kEval, kMode1, evaluation({}, {.w7210 = 1})).own, 16u);
  EXPECT_EQ(harness::own_cycles(kMode2, kMode2, kMode3, leaf({})).own, 17u);
  EXPECT_EQ(harness::own_cycles(kMode3, kMode3, kEnd, leaf({.pending = 1})).own, 6u);
}

// ---- 0x373E38 --------------------------------------------------------------------------------------

TEST_F(Evaluation, TheSecondEvaluationResetsStartsAndCopiesTheHalfword) {
  constexpr u32 kSlots = 0x879630;  // R's slot counter (its slot 0)
  // A nonzero countdown or slot counter causes a reset, and both are lowered in the same run, but
  // only while positive: -1 and -2 stay, unlike the countdown in 0x373428. Mode 1 of length 16
  // needs a new record and a new +0x10C as well, and replaces a running mode. Otherwise, on mode
  // 0, a d from 1 to 15 starts mode 3 with d + 1, so count 0xF0 and index 0xE8 give 8 + 1 = 9.
  const struct {
    const char* what;
    Globals g;
    Rec k;
    i32 slot, slot_after, countdown_after;
    bool reset, set_up;
    u32 mode, length;
    i16 index = 2;  // R+0x20, the slot
    u32 b880 = 0;   // against +0xB878 = 4
  } cases[] = {
      {"gp-0x7210: only the snapshot", {.w7210 = 1}, {.mode = 2, .flag = 1}, 3, 3, 0, false, false, 2, 0x55},
      // The reset clears the mode, not the length.
      {"countdown 2", {.countdown = 2}, {.mode = 1}, 0, 0, 1, true, false, 0,0x55},
      {"countdown -1 stays", {.countdown = -1}, {.mode = 1}, 0, 0, -1, true, false, 0,0x55},
      {"countdown 1 with a slot counter 3", {.countdown = 1}, {}, 3, 2, 0, true, false, 0,0x55},
      {"a slot counter alone", {}, {}, 1, 0, 0, true, false, 0,0x55},
      {"a negative slot counter stays", {}, {}, -2, -2, 0, true, false, 0,0x55},
      {"a new record with a new +0x10C: mode 1 of 16", {}, {.mode = 2}, 0, 0, 0, false, true, 1, 16},
      {"the same +0x10C: mode 3 of d + 1", {}, {.count = 10, .i = 3, .mode = 0}, 0, 0, 0, false, true, 3, 8},
      {"mode 3 running: no new start", {}, {.same = true, .count = 10, .i = 3, .mode = 3}, 0, 0, 0, false, false, 3, 0x55},
      {"d = 16: nothing", {}, {.same = true, .count = 19, .i = 3}, 0, 0, 0, false, false, 0, 0x55},
      {"d = 15: mode 3 of 16", {}, {.same = true, .count = 18, .i = 3}, 0, 0, 0, false, true, 3, 16},
      {"d = 1: mode 3 of 2", {}, {.same = true, .count = 4, .i = 3}, 0, 0, 0, false, true, 3, 2},
      {"d = 0: nothing", {}, {.same = true, .count = 3, .i = 3}, 0, 0, 0, false, false, 0, 0x55},
      {"a negative index: mode 3 of 14", {}, {.same = true, .count = 10, .i = -3}, 0, 0, 0, false, true, 3, 14},
      {"mode 1 ending at step 0, then mode 3", {}, {.same = true, .count = 4, .i = 2, .mode = 1}, 0, 0, 0, false, true, 3, 3},
      {"a slot counter of slot -1", {}, {}, 1, 0, 0, true, false, 0, 0x55, -1},
      {"count 0xF0, index 0xE8: mode 3 of 9", {}, {.same = true, .count = 0xF0, .i = 0xE8}, 0, 0, 0, false, true, 3, 9},
      // The ends, with d = 16 so that nothing starts after them.
      {"mode 1 running while +0xB880 is not 0", {}, {.same = true, .count = 19, .mode = 1}, 0, 0, 0, false, false, 1, 0x55, 2, 3},
      {"mode 2 running below +0xB878", {}, {.same = true, .count = 19, .mode = 2}, 0, 0, 0, false, false, 2, 0x55, 2, 3},
      {"mode 2 ends at +0xB878", {}, {.same = true, .count = 19, .mode = 2}, 0, 0, 0, false, false, 0, 0x55, 2, 4},
      {"mode 1 running at +0xB880 = 1", {}, {.same = true, .count = 19, .mode = 1}, 0, 0, 0, false, false, 1, 0x55, 2, 1},
      {"mode 1 running at +0xB880 = 0x80000000", {}, {.same = true, .count = 19, .mode = 1}, 0, 0, 0, false, false, 1,
       0x55, 2, 0x80000000u},
      {"mode 2 running one above +0xB878", {}, {.same = true, .count = 19, .mode = 2}, 0, 0, 0, false, false, 2, 0x55, 2,
       5},
      {"mode 2 running apart from +0xB878 in the sign bit", {}, {.same = true, .count = 19, .mode = 2}, 0, 0, 0, false,
       false, 2, 0x55, 2, 0x80000004u},
      {"mode 3 running below +0xB878", {}, {.same = true, .count = 19, .mode = 3}, 0, 0, 0, false, false, 3, 0x55, 2, 3},
      {"mode 3 ends at +0xB878", {}, {.same = true, .count = 19, .mode = 3}, 0, 0, 0, false, false, 0, 0x55, 2, 4},
      {"mode 3 ends on +0x134", {}, {.same = true, .b134 = 0x80, .count = 19, .mode = 3}, 0, 0, 0, false, false, 0,
       0x55, 2, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The choice is read from the case's label, so rewording that label changes what the case sets
    // up. Every other case gives +0x176 a value that differs from +0x10C.
    const bool same10c = std::string(c.what).find("same +0x10C") != std::string::npos;
    // A negative slot wraps in u32 arithmetic to the right address: slot -1 is kSlots - 4.
    const u32 slot = kSlots + static_cast<u32>(4 * c.index);
    harness::Setup s = evaluation(c.k, c.g, [&c, same10c, slot] {
      // The neighbouring slots' counters hold marks of their own.
      for (i32 j = -2; j <= 3; ++j) wr32(kSlots + static_cast<u32>(4 * j), 0x70 + static_cast<u32>(j));
      wr16(R + 0x20, static_cast<u16>(c.index));
      // Written after the marks, since it replaces the mark of the slot under test.
      wr32(slot, static_cast<u32>(c.slot));
      wr16(R + 0x10C, 0x1234);
      wr16(R + 0x176, same10c ? 0x1234 : 0x4321);
      wr32(R + 0xB880, c.b880);
      wr32(R + 0xB878, 4);
    });
    // Only the counter of the tested slot is added to the allowed writes; evaluation's own spans
    // name just the record and the countdown.
    s.writes = s.writes + harness::Spans{{slot, 4}};
    const harness::Outcome o = harness::checked_run(0x373E38, s);
    ASSERT_TRUE(o.finished);
    // place left +0xDA at 0 and no case sets it, so the 1 must come from this routine. It is
    // expected on every path, the 0x7210 one included.
    EXPECT_EQ(rd16(R + 0xDA), 1u);
    EXPECT_EQ(rd16(R + 0x176), 0x1234u);
    EXPECT_EQ(static_cast<i32>(rd32(slot)), c.slot_after);
    for (i32 j = -2; j <= 3; ++j) {
      if (j != c.index) {
        EXPECT_EQ(rd32(kSlots + static_cast<u32>(4 * j)), 0x70 + static_cast<u32>(j)) << j;
      }
    }
    EXPECT_EQ(static_cast<i32>(rd32(kGp - 0x71D0)), c.countdown_after);
    EXPECT_EQ(reached(kReset), c.reset);
    EXPECT_EQ(reached(kSetUp), c.set_up);
    // Here only the gp-0x7210 word skips the step. After a reset the step still runs, as it does
    // when no mode starts.
    EXPECT_EQ(reached(kStepOn), !c.g.w7210 && !c.set_up);
    EXPECT_TRUE(reached(kSnapshot));
    EXPECT_EQ(rd32(kMode), c.mode);
    EXPECT_EQ(rd32(kLength), c.length);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);  // popped by the code at 0x374000
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, gp, sp, ra}));
  }
  // The 0x7210 path's own charges: the head, the snapshot's call, the copy up to unit 0x374000.
  EXPECT_EQ(harness::own_cycles(0x373E38, 0x373E38, 0x374000, evaluation({}, {.w7210 = 1})).own, 9u + 2u + 3u);
}

TEST_F(Evaluation, TheSweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  // Taken for its scripted answers and write spans; the init is replaced below, because the sweep
  // also enters in the middle of routines.
  harness::Setup s = evaluation({}, {});
  s.init = [](EeContext& c) {
    place({});
    u14_checks::frame_slot(kSp, 3, 0x1000);  // ra at +0x30
    u14_checks::pair_registers(c);
    c.gpr[a0].lo = R;
    // An entry past a routine's head finds none of the registers that the head would have loaded,
    // so the saved registers get usable values here in advance.
    c.gpr[s0].lo = R;
    c.gpr[s1].lo = R + 0x4000;
    c.gpr[s2].lo = 0;
  };
  s.max_dispatches = 400;
  s.frame = 0x40;
  // The first range takes in 0x373428 and the three starters up to the set-up, the second 0x373E38
  // up to the next unit. The set-up itself and the step routine are left out.
  const std::vector<u32> mine = harness::entries_in<V>({{kEval, kEnd}, {0x373E38, 0x374000}});
  ASSERT_EQ(mine.size() - 1, 20u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<V>(mine, s)));
}

}  // namespace
