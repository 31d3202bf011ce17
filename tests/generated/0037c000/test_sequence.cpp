// The timed sequence record at 0x8B8010 and the menu record at 0x8B8068 of
// unit 0x37C000 (compiled with the harness probes, so that the element
// routines the step calls run real). The text output 0x3C6C60 is the
// recording stand-in; every other unit is a recording stub. The handler
// tables, the element record and the side block are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "generated/units/common/settings_records.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/settings_fixture.h"
#include "tests/generated/common/text_stub.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

// Runs the routines of one unit in the harness on a hand-built memory image and compares what they
// leave behind: record words, words below gp, recorded calls and texts, registers and cycle
// counts. The fixture fills both handler tables, through which the status and step routines pick a
// handler by the record's state word. Each test places its inputs in a setup callback handed to
// the run, since the routines read guest memory and registers and not host objects. The text list
// is shared by the tests, so it has to be emptied before a run whose texts are counted. Expected
// cycles are written as sums along the path taken.
TEXT_STUB_UNIT()

namespace {

using L = kit::UnitInfo<0x37C000>;
using namespace unit_test;
namespace sd = step_records;
namespace sq = sequence_record;
using settings_fixture::kGp;
using settings_fixture::marked;
using text_stub::Text;
using text_stub::texts;

// Start addresses of the runs, except kFamilyEnd, which only closes the address range whose
// entries the last test sweeps.
constexpr u32 kClear = 0x37EA08, kStatus = 0x37EA58, kStep = 0x37EB00, kLookup = 0x37EE18, kTime = 0x37EE68,
              kMenuAddress = 0x37EF50, kMenuInit = 0x37EF60, kFamilyEnd = 0x37EFB0;
constexpr u32 kR = sq::kRecord;
constexpr u32 kSettingsGetter = 0x3794A0, kRequest = 0x374CD8, kText = text_stub::kTextRoutine;
constexpr u32 kBlk = 0x100C00;     // the side block: element record 0, side 1
constexpr u32 kHalves = 0x101000;  // the step's two input halves (+2, +4)
// Goes into the side block at +0x1E and is expected back as an argument of the side text and side
// prompt calls.
constexpr u32 kSide = 1;
constexpr u32 kElementRec = sd::kElements;  // record 0

// The handlers the fixture's tables give states 0-4.
constexpr u32 kStatusHandlers[sq::kStates] = {0x37EA94, 0x37EA94, 0x37EAEC, 0x37EA94, 0x37EAEC};
// Each state has its own step handler, while the status table above holds just two: 0x37EA94 for
// states 0, 1 and 3 counts and prints, 0x37EAEC for states 2 and 4 does neither.
constexpr u32 kStepHandlers[sq::kStates] = {0x37EB74, 0x37EBAC, 0x37EC18, 0x37ECE4, 0x37EDEC};

// The cast makes a negative offset wrap modulo 2^32, so the sum lands below gp: -4 becomes
// 0xFFFFFFFC and gives kGp - 4.
u32 below_gp(i32 off) { return kGp + static_cast<u32>(off); }

// The write list for runs that store to the sequence record alone. Runs of routines that only read
// pass an empty list in its place.
const Spans kRecordWrites = {{kR, sq::kRecordBytes}};
// The step's words below gp: the hold counter and the call pair, the half
// cleared at 120, the four input words.
const Spans kStepWrites =
    kRecordWrites + Spans{{below_gp(sq::kHoldGp), 12}, {below_gp(sq::kQuietGp), 2}, {below_gp(sq::kInputWordsGp[0]), 16}};

class Sequence : public UnitTest<0x37C000> {
 protected:
  // The tables are rebuilt before each test because one test overwrites the word of state 2. A
  // table word is four bytes, so state 3 is read at offset 12.
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    for (u32 i = 0; i < sq::kStates; ++i) {
      wr32(sq::kStatusTable + 4 * i, kStatusHandlers[i]);
      wr32(sq::kStepTable + 4 * i, kStepHandlers[i]);
    }
    texts().clear();
  }
};

// Host-side image of the record. A test names just the fields it cares about and the rest are
// placed as 0, so no value from an earlier placement survives in them.
struct Record {
  u32 state = 0, step = 0, count = 0, elapsed = 0, countdown = 0;
  std::vector<u32> list = {};
};
// Writes all five words and the whole identifier list. A list shorter than sixteen is padded with
// 0, which the lookup treats as an empty slot; entries past the sixteenth are dropped.
void place_record(const Record& r) {
  wr32(kR + sq::kState, r.state);
  wr32(kR + sq::kStep, r.step);
  wr32(kR + sq::kCount, r.count);
  wr32(kR + sq::kElapsed, r.elapsed);
  wr32(kR + sq::kCountdown, r.countdown);
  for (u32 k = 0; k < sq::kListWords; ++k) wr32(kR + sq::kList + 4 * k, k < r.list.size() ? r.list[k] : 0);
}
// Reads back full 32-bit words, so a wrong upper half of an identifier shows up as well.
std::vector<u32> list_words() {
  std::vector<u32> w;
  for (u32 k = 0; k < sq::kListWords; ++k) w.push_back(rd32(kR + sq::kList + 4 * k));
  return w;
}

// ---- the clear and the menu record -----------------------------------------------------------

TEST_F(Sequence, ClearZeroesTheRecordAndItsSixteenWords) {
  const harness::Outcome o = harness::checked_run(
      kClear, marked(
                  [](EeContext&) {
                    // A pattern that differs from byte to byte and is not 0 within the record
                    // makes a skipped byte visible. The eight extra bytes behind the record show a
                    // clear that runs too far.
                    for (u32 i = 0; i < sq::kRecordBytes + 8; ++i) *ram(kR + i) = static_cast<u8>(0xA0 + i);
                  },
                  kRecordWrites, {{ram(kR), sq::kRecordBytes + 8}}));
  for (u32 i = 0; i < sq::kRecordBytes; ++i) EXPECT_EQ(*ram(kR + i), 0u) << i;
  // The byte in memory is the pattern cut to 8 bits, while the right side is a full sum. The two
  // agree only while kRecordBytes is at most 0x5F.
  EXPECT_EQ(*ram(kR + sq::kRecordBytes), 0xA0u + sq::kRecordBytes);  // the menu side kept
  // The registers left by the loop are pinned too: v0 stops on the last list word, 60 bytes into
  // the list, and a0 has counted to sixteen.
  EXPECT_EQ(o.ctx.gpr[v0].lo, kR + sq::kList + 4 * 15);
  EXPECT_EQ(o.ctx.gpr[a0].lo, 16u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, gp, sp, ra}));
  // Seven cycles for each of the sixteen list words and 12 outside the loop, 124 in all.
  EXPECT_EQ(o.cycles, 10u + 16u * 7u + 2u);
}

TEST_F(Sequence, MenuRecordSetUpAndAddress) {
  // The fill of 0xEE proves that the zero bytes are really stored, and the four bytes behind the
  // record catch a store that is too wide or too far.
  const harness::Outcome o = harness::checked_run(
      kMenuInit, marked([](EeContext&) { std::memset(ram(sq::kMenuRecord), 0xEE, sq::kMenuBytes + 4); },
                        {{sq::kMenuRecord, sq::kMenuBytes}}, {{ram(sq::kMenuRecord), sq::kMenuBytes + 4}}));
  // The bytes are little-endian: 0x26, 0 is the half 0x26 at +0 and 0x50, 0 the half 0x50 at +2.
  // That is why the store order below has no entry for +1 or +3.
  const u8 want[sq::kMenuBytes] = {0x26, 0, 0x50, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1};
  for (u32 i = 0; i < sq::kMenuBytes; ++i) EXPECT_EQ(*ram(sq::kMenuRecord + i), want[i]) << i;
  EXPECT_EQ(*ram(sq::kMenuRecord + sq::kMenuBytes), 0xEEu);
  EXPECT_EQ(o.ctx.gpr[v0].lo, sq::kMenuRecord);
  EXPECT_EQ(o.ctx.gpr[a0].lo, 0x50u);
  EXPECT_EQ(o.ctx.gpr[a1].lo, 1u);
  EXPECT_EQ(o.ctx.gpr[a2].lo, 0x8C0000u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0x26u);
  EXPECT_EQ(o.cycles, 20u);
  // The stores in their stated order: +0, +0xF, +2, +4 to +0xD, +0xE.
  std::vector<u32> order;
  // Stores are compared as offsets in the order they were made, so a reordering fails even when
  // the final bytes are equal.
  for (const harness::Span& s : o.stores) order.push_back(s.addr - sq::kMenuRecord);
  EXPECT_EQ(order, (std::vector<u32>{0, 0xF, 2, 4, 5, 6, 7, 8, 9, 0xA, 0xB, 0xC, 0xD, 0xE}));

  const harness::Outcome a = harness::checked_run(kMenuAddress, marked([](EeContext&) {}, {}, {}));
  EXPECT_EQ(a.ctx.gpr[v0].lo, sq::kMenuRecord);
  EXPECT_TRUE(harness::registers_kept(a.ctx, {v0, gp, sp, ra}));
  EXPECT_EQ(a.cycles, 3u);
}

// ---- the identifier lookup ---------------------------------------------------------------------

TEST_F(Sequence, LookupMatchesOnlyNonEmptySlots) {
  // The key is a half that is sign-extended and then compared with whole words. 0xFFFF becomes
  // 0xFFFFFFFF and matches that word, but 0x8000 becomes 0xFFFF8000 and misses the word
  // 0x00008000. Empty slots are skipped without ending the search, so 5 is still found behind
  // three zeros.
  const struct {
    const char* what;
    u16 key;
    std::vector<u32> list;
    u64 want;
  } cases[] = {
      {"an empty list never matches a key of 0", 0, {}, 0},
      {"key in slot 0", 7, {7}, 1},
      {"key in the last slot", 9, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 9}, 1},
      {"key behind empty slots", 5, {0, 0, 0, 5}, 1},
      {"key not listed", 4, {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, 0},
      {"a negative key against its sign-extended word", 0xFFFF, {0xFFFFFFFFu}, 1},
      {"a negative key against the unsigned half", 0x8000, {0x8000}, 0},
      {"a word past the sixteenth is not read", 3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kLookup, marked(
                                                                 [&k](EeContext& c) {
                                                                   place_record({.list = k.list});
                                                                   // place_record stops at sixteen words, so the last
                                                                   // case has to store its seventeenth, the 3, directly
                                                                   // behind the record. A lookup that read one word too
                                                                   // many would find it there.
                                                                   if (k.list.size() > sq::kListWords)
                                                                     wr32(kR + sq::kRecordBytes, k.list.back());
                                                                   wr16(kBlk + 0x10C, k.key);
                                                                   c.gpr[a0].lo = kBlk;
                                                                 },
                                                                 {}, {}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    // The lookup answers in v0 alone; a store of any kind is a failure.
    EXPECT_TRUE(o.stores.empty());
  }
  // Sixteen empty slots: the head 8, 8 a slot, the last 7; a match in slot 0: 15.
  const auto cycles = [](std::vector<u32> list, u16 key) {
    return harness::checked_run(kLookup, marked(
                                             [list, key](EeContext& c) {
                                               place_record({.list = list});
                                               wr16(kBlk + 0x10C, key);
                                               c.gpr[a0].lo = kBlk;
                                             },
                                             {}, {}))
        .cycles;
  };
  EXPECT_EQ(cycles({}, 0), 8u + 15u * 8u + 7u);
  EXPECT_EQ(cycles({6}, 6), 8u + 1u + 2u + 2u + 2u);
}

// ---- the time text -------------------------------------------------------------------------------

TEST_F(Sequence, TimeTextPrintsMinutesSecondsAndHundredths) {
  // 216000 frames as 60, 0, 0 and 359999 as 99, 59, 98, as stated; the rest
  // from the host's own division of the clamped count.
  const struct {
    // The expected fields are signed because a negative count is divided as it is and gives
    // negative parts.
    i32 frames;
    i32 min, sec, hundredths;
  } stated[] = {{216000, 60, 0, 0}, {359999, 99, 59, 98}};
  // The counts sit on both sides of each carry: 59 and 60 for a second, 3599 and 3600 for a
  // minute, 359999 to 360001 around the upper end, and then the extremes of the signed range.
  const i32 counts[] = {0, 1, 59, 60, 61, 3599, 3600, 216000, 359999, 360000, 360001, 0x7FFFFFFF, -1, -3601};
  std::vector<std::pair<i32, std::array<i32, 3>>> want;
  // These rows bypass the host formula below, so a mistake shared by the formula and the routine
  // would still be caught for two counts.
  for (const auto& s : stated) want.push_back({s.frames, {s.min, s.sec, s.hundredths}});
  for (const i32 n : counts) {
    // The clamp is signed and works from above only. -3601 passes through and gives -60 seconds
    // and -1 frame, that is -1, 0, -1 after the divisions that truncate toward zero.
    const i32 t = n < static_cast<i32>(sq::kMaxShown) ? n : static_cast<i32>(sq::kMaxShown);
    const i32 seconds = t / 60, frames = t % 60;
    // The product comes before the division, or each fraction of a second would drop to 0. For 59
    // frames, 5900 / 60 gives 98.
    want.push_back({n, {seconds / 60, seconds % 60, 100 * frames / 60}});
  }
  for (const auto& [n, w] : want) {
    SCOPED_TRACE(n);
    texts().clear();
    const harness::Outcome o = harness::checked_run(
        kTime, marked(
                   [n](EeContext& c) {
                     texts().clear();
                     // A 32-bit value sits sign-extended in the 64-bit register, which matters for
                     // the negative counts.
                     c.gpr[a0].lo = sx(static_cast<u32>(n));
                   },
                   {}, {}));
    ASSERT_EQ(texts().size(), 1u);
    const Text& t = texts()[0];
    EXPECT_EQ(t.format, sq::kTimeFormat);
    EXPECT_EQ(t.x, 240u);
    EXPECT_EQ(t.y, 80u);
    EXPECT_EQ(t.a3, 10u);
    EXPECT_EQ(t.t0, 4u);
    EXPECT_EQ(t.t1, 19u);
    EXPECT_EQ(static_cast<i32>(t.t2), w[0]);
    EXPECT_EQ(static_cast<i32>(t.t3), w[1]);
    // Eight argument registers are taken by then, so the third printed number travels in the first
    // stack word.
    EXPECT_EQ(static_cast<i32>(t.stack[0]), w[2]);
    EXPECT_EQ(o.ctx.gpr[sp].lo, settings_fixture::kSp);
    // The clamp, the first divide and its guard 14, the rest to the call 19,
    // the epilogue 3; the divisor is never 0, so the BREAK is never reported.
    EXPECT_EQ(o.cycles, 14u + 19u + 3u);
  }
}

// ---- the status text -----------------------------------------------------------------------------

TEST_F(Sequence, StatusRaisesTheElapsedFramesAndPrints) {
  // The three rules under test run in a fixed order: raise the elapsed count if the list count is
  // non-zero, cut it to the cap, then print. The cap test is unsigned, so 0xFFFFFFF0 is cut back
  // like any large count.
  const struct {
    const char* what;
    Record in;
    u64 field8;
    u32 elapsed;          // expected
    bool time;            // the time text first
    bool running;         // the running format with step + 1
  } cases[] = {
      {"counting, field 8 not 1", {.state = 0, .step = 4, .count = 3, .elapsed = 100}, 0, 101, false, true},
      {"counting, field 8 is 1", {.state = 1, .step = 0, .count = 1, .elapsed = 5999}, 1, 6000, true, true},
      {"no list B: the frames kept", {.state = 3, .step = 2, .count = 0, .elapsed = 77}, 1, 77, true, false},
      {"counting at the cap stays there", {.state = 0, .count = 2, .elapsed = sq::kMaxElapsed}, 0, sq::kMaxElapsed,
       false, true},
      {"above the cap without counting is cut back", {.state = 0, .count = 0, .elapsed = 300000}, 2,
       sq::kMaxElapsed, false, false},
      {"a negative count of frames is above the cap", {.state = 0, .count = 0, .elapsed = 0xFFFFFFF0u}, 0,
       sq::kMaxElapsed, false, false},
      {"a count of 0xFFFFFFFF is non-zero", {.state = 0, .step = 0xFFFFFFFFu, .count = 0xFFFFFFFFu, .elapsed = 0}, 0,
       1, false, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    texts().clear();
    const harness::Setup s = marked(
        [&k](EeContext&) {
          texts().clear();
          place_record(k.in);
          // The scripted getter decides about the time text: only the value 1 brings it, while 0
          // and 2 leave the status line alone.
          harness::script(kSettingsGetter, {.v0 = k.field8, .f0 = 0, .writes = {}});
        },
        kRecordWrites, {{ram(kR), sq::kRecordBytes}});
    const harness::Outcome o = harness::checked_run(kStatus, s);
    EXPECT_EQ(rd32(kR + sq::kElapsed), k.elapsed);
    // This has to stop the test on a mismatch, because the indexing below would otherwise read
    // past the list.
    ASSERT_EQ(texts().size(), k.time ? 2u : 1u);
    if (k.time) {
      // The time text gets the count after the raise and the cap: 5999 has become 6000, which is 1
      // whole minute at 3600 frames each.
      EXPECT_EQ(texts()[0].format, sq::kTimeFormat);
      EXPECT_EQ(texts()[0].t2, k.elapsed / 3600);
    }
    const Text& t = texts().back();
    EXPECT_EQ(t.format, k.running ? sq::kRunningFormat : sq::kIdleFormat);
    EXPECT_EQ(t.x, 400u);
    EXPECT_EQ(t.y, 80u);
    EXPECT_EQ(t.a3, 10u);
    EXPECT_EQ(t.t0, 4u);
    EXPECT_EQ(t.t1, 10u);
    // The running format shows a position that starts at 1. The sum is a 32-bit one, so a step of
    // 0xFFFFFFFF is printed as 0.
    EXPECT_EQ(t.t2, k.running ? k.in.step + 1 : k.in.step);
    EXPECT_EQ(t.t3, k.in.count);
    // The settings getter with field 8; the status line by a jump.
    ASSERT_GE(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].target, kSettingsGetter);
    EXPECT_EQ(o.calls[0].a[0], 8u);
    EXPECT_EQ(o.calls.back().target, kText);
    EXPECT_EQ(o.calls.back().depth, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, settings_fixture::kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, gp, sp, ra}));
    // The cap is tested on the raised value if the count is non-zero and on the stored one if not.
    // A value equal to the cap needs no store, hence the strict comparison.
    const bool clamp = k.in.count != 0 ? k.in.elapsed + 1 > sq::kMaxElapsed : k.in.elapsed > sq::kMaxElapsed;
    // Head 9 and dispatch 5, the handler's test 3, the raise 2, the cap test 5
    // and its store 1, the call 2, the result test 3, the time text's call 2
    // with its own 36, the status line's set-up 4.
    const u64 want = 14 + 3 + (k.in.count ? 2 : 0) + 5 + (clamp ? 1 : 0) + 2 + 3 + (k.time ? 2 + 36 : 0) + 4;
    // The first case adds up to 14 + 3 + 2 + 5 + 2 + 3 + 4 = 33 cycles; the time text would add 38
    // to that.
    EXPECT_EQ(o.cycles, want);
  }
}

TEST_F(Sequence, StatusOfOtherStatesPrintsNothing) {
  // States from 5 up leave at the range test, before the table is read, and so cost 9 + 4 and not
  // 14 + 4. The two values with bit 31 set show that the test is unsigned; a signed one would let
  // them through to the table.
  const struct {
    u32 state;
    u64 cycles;
  } cases[] = {{2, 14 + 4}, {4, 14 + 4}, {5, 9 + 4}, {0xFFFFFFFFu, 9 + 4}, {0x80000000u, 9 + 4}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.state);
    // The count is 1 on purpose: a raise that should not happen would turn the 9 into 10.
    const harness::Outcome o = harness::checked_run(
        kStatus, marked([&k](EeContext&) { place_record({.state = k.state, .count = 1, .elapsed = 9}); }, {}, {}));
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(rd32(kR + sq::kElapsed), 9u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, settings_fixture::kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// A table word that names no entry of the unit leaves through the dispatcher.
TEST_F(Sequence, TableWordsWithoutAnEntryReportTheMiss) {
  // Each word lies inside the unit's address range but not on an entry. 0x37EA90 and 0x37EB70 are
  // one instruction before a real handler.
  const struct {
    u32 start, table, word;
  } cases[] = {{kStatus, sq::kStatusTable, 0x37EA90}, {kStep, sq::kStepTable, 0x37EB70}, {kStep, sq::kStepTable, 0x37EE00}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.word));
    const harness::Setup s = marked(
        [&k](EeContext& c) {
          place_record({.state = 2});
          wr32(below_gp(sq::kCallCountGp), 0);
          wr32(below_gp(sq::kCallCopyGp), 0);
          // Offset 8 is the table word of state 2, the state placed above.
          wr32(k.table + 8, k.word);
          c.gpr[a0].lo = kHalves;
          c.gpr[a1].lo = kBlk;
        },
        kStepWrites, {{ram(kR), sq::kRecordBytes}});
    char reason[64];
    // The run is expected to halt with exactly this message, which carries the bad table word as
    // the address that could not be reached.
    std::snprintf(reason, sizeof reason, "missing code at 0x%08X (ra 0x00001000)", k.word);
    const harness::Outcome o = halting_run::run(k.start, s, reason);
    EXPECT_TRUE(o.calls.empty());
  }
}

// ---- the step --------------------------------------------------------------------------------------

// Element record 0's list B and the halves +0x22 of its elements: element e's
// half k is 0x100 e + k + 1.
void place_elements(const std::vector<u32>& list_b) {
  // Keep the entries of list_b within 0 to 7, since only eight elements get known halves. List
  // words behind the given ones are left as they are.
  wr32(kElementRec + sd::kListBCount, static_cast<u32>(list_b.size()));
  for (u32 i = 0; i < list_b.size(); ++i) wr32(kElementRec + sd::kListB + 4 * i, list_b[i]);
  for (u32 e = 0; e < 8; ++e)
    for (u32 k = 0; k < 16; ++k)
      wr16(kElementRec + 8 + sd::kElementSize * e + 0x22 + 2 * k, static_cast<u16>(0x100 * e + k + 1));
}
// What the record's list must hold after element e is expanded: element 5 gives 0x501 to 0x510.
// The values stay below 0x8000, so it makes no difference here whether a half is widened with or
// without its sign.
std::vector<u32> element_words(u32 e) {
  std::vector<u32> w;
  for (u32 k = 0; k < 16; ++k) w.push_back(0x100 * e + k + 1);
  return w;
}

// MinGW's GCC 12 at -O3 takes the vectors of these nested designated
// initialisers (their defaults included) for maybe uninitialised once the
// case tables' temporaries are inlined away: a false positive, kept to the
// step's tests.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
struct StepIn {
  // The defaults describe a new call with no input bits and a three-entry list B, so each case
  // spells out just its deviation.
  Record rec;
  bool new_call = true;  // the call pair differs after the raise
  u16 h2 = 0, h4 = 0;    // the input halves
  u32 hold = 0;
  u16 id = 0;  // the side block's identifier
  std::vector<u32> list_b = {3, 5, 7};
  u32 calls = 41;  // the call counter before the raise
};

harness::Setup step_setup(const StepIn& in) {
  return marked(
      [in](EeContext& c) {
        // Clearing here as well keeps texts out of the count when the same setup is used for a
        // further run.
        texts().clear();
        place_record(in.rec);
        place_elements(in.list_b);
        // The 0x110 bytes reach past the identifier at +0x10C, so the halves written next are the
        // only non-zero ones in the block.
        std::memset(ram(kBlk), 0, 0x110);
        wr16(kBlk + 0x1E, kSide);
        wr16(kBlk + 0x22, 0);
        wr16(kBlk + 0x10C, in.id);
        wr16(kHalves + 2, in.h2);
        wr16(kHalves + 4, in.h4);
        wr32(below_gp(sq::kCallCountGp), in.calls);
        // The step raises the counter first and then compares it with the copy. With 41 stored,
        // the raise gives 42: a copy of 41 differs and marks a new call, a copy of 42 marks a
        // repeated one.
        wr32(below_gp(sq::kCallCopyGp), in.new_call ? in.calls : in.calls + 1);
        wr32(below_gp(sq::kHoldGp), in.hold);
        // A non-zero mark, so that the clear at countdown 120 can be told from a half nobody
        // touched.
        wr16(below_gp(sq::kQuietGp), 0x5555);
        // The pattern has bit 0x800 set among others, which shows whether that bit alone is taken
        // out.
        for (const i32 off : sq::kInputWordsGp) wr32(below_gp(off), 0xFFFF0F0Fu);
        c.gpr[a0].lo = kHalves;
        c.gpr[a1].lo = kBlk;
      },
      kStepWrites,
      {{ram(kR), sq::kRecordBytes}, {ram(below_gp(sq::kInputWordsGp[0])), 16}, {ram(below_gp(sq::kHoldGp)), 12}});
}

// A call as the step made it: the target and a0 (requests) or none.
struct Call {
  u32 target;
  u64 a0;
  bool operator==(const Call&) const = default;
};
// Only requests keep their first argument; for other targets it is set to 0 so that the case
// tables can compare order and targets. Tests that care about further arguments look at the
// outcome itself.
std::vector<Call> calls_of(const harness::Outcome& o) {
  std::vector<Call> v;
  for (const auto& c : o.calls) v.push_back({c.target, c.target == kRequest ? c.a[0] : 0});
  return v;
}

TEST_F(Sequence, StepOfStateFiveAndAboveOnlyCounts) {
  // As in the status routine, the values with bit 31 set check that the range test is unsigned.
  for (const u32 state : {5u, 6u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(state);
    const harness::Outcome o = harness::checked_run(kStep, step_setup({.rec = {.state = state, .countdown = 90}}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(rd32(kR), state);
    EXPECT_EQ(rd32(kR + sq::kCountdown), 90u);
    // The call pair is brought up to date before the state is looked at, so it moves from 41 to 42
    // even for a state without a handler.
    EXPECT_EQ(rd32(below_gp(sq::kCallCountGp)), 42u);
    EXPECT_EQ(rd32(below_gp(sq::kCallCopyGp)), 42u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, settings_fixture::kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, gp, sp, ra}));
    EXPECT_EQ(o.cycles, 23u + 9u);
  }
}

TEST_F(Sequence, StepStartsAndEnds) {
  // State 0: cleared, list B's first element expanded, state 1 with the count and 90.
  {
    // Every field starts with a stale value, so the results can come only from the clear and the
    // fresh start. The count 2 is the length of list B, and its first entry 5 selects the element.
    const harness::Outcome o = harness::checked_run(
        kStep, step_setup({.rec = {.state = 0, .step = 9, .count = 0, .elapsed = 500, .countdown = 3,
                                   .list = std::vector<u32>(16, 0xAB)},
                           .list_b = {5, 2}}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd32(kR), 1u);
    EXPECT_EQ(rd32(kR + sq::kStep), 0u);
    EXPECT_EQ(rd32(kR + sq::kCount), 2u);
    EXPECT_EQ(rd32(kR + sq::kElapsed), 0u);
    EXPECT_EQ(rd32(kR + sq::kCountdown), 90u);
    EXPECT_EQ(list_words(), element_words(5));
    EXPECT_TRUE(o.calls.empty());
    // The bounds enclose the step's code up to the lookup at 0x37EE18, so cycles of called
    // routines stay out of the sum of 51.
    EXPECT_EQ(harness::own_cycles(kStep, kStep, 0x37EE18, step_setup({.rec = {.state = 0}})).own, 28u + 14u + 9u);
  }
  // State 4: ended, v0 = 0.
  {
    // A v0 of 0 tells the caller that the sequence is over. The state returns to 0, so a further
    // step would start anew, and the countdown is left alone.
    const harness::Outcome o = harness::checked_run(kStep, step_setup({.rec = {.state = 4, .countdown = 7}}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(rd32(kR), 0u);
    EXPECT_EQ(rd32(kR + sq::kCountdown), 7u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, 28u + 2u + 9u);
  }
}

TEST_F(Sequence, StepHeaderCountsDown) {
  // Request 0x105A depends on both the value 90 and a new call, whereas 0x105B follows from
  // running out and is sent on a repeated call too. A countdown of 0 stays at 0 and does not wrap
  // to 0xFFFFFFFF.
  const struct {
    const char* what;
    bool new_call;
    u32 countdown;
    u32 state, left;  // expected
    std::vector<Call> requests;
    u64 own;
  } cases[] = {
      {"90 on a new call asks 0x105A", true, 90, 1, 89, {{kRequest, 0x105A}}, 28 + 7 + 3 + 3 + 2 + 1 + 4 + 9},
      {"90 on a repeated call", false, 90, 1, 89, {}, 28 + 7 + 3 + 1 + 4 + 9},
      {"50 on a new call", true, 50, 1, 49, {}, 28 + 7 + 3 + 3 + 4 + 9},
      {"1 runs out: state 2 and 0x105B", true, 1, 2, 0, {{kRequest, 0x105B}}, 28 + 7 + 3 + 3 + 4 + 5 + 2 + 9},
      {"0 runs out", false, 0, 2, 0, {{kRequest, 0x105B}}, 28 + 7 + 3 + 1 + 4 + 5 + 2 + 9},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = step_setup({.rec = {.state = 1, .countdown = k.countdown}, .new_call = k.new_call});
    const harness::Outcome o = harness::checked_run(kStep, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd32(kR), k.state);
    EXPECT_EQ(rd32(kR + sq::kCountdown), k.left);
    // The header text is expected first in each case, ahead of a request made in the same step.
    std::vector<Call> want = {{kText, 0}};
    want.insert(want.end(), k.requests.begin(), k.requests.end());
    EXPECT_EQ(calls_of(o), want);
    for (const auto& c : o.calls)
      if (c.target == kRequest) {
        EXPECT_EQ(c.a[1], 0u);
      }
    ASSERT_EQ(texts().size(), 1u);
    const Text& t = texts()[0];
    EXPECT_EQ(t.format, sq::kHeaderFormat);
    EXPECT_EQ(t.x, 192u);
    EXPECT_EQ(t.y, 220u);
    EXPECT_EQ(t.a3, 10u);
    EXPECT_EQ(t.t0, 2u);
    EXPECT_EQ(harness::own_cycles(kStep, kStep, 0x37EE18, s).own, k.own);
  }
}

// The raise from 0x7FFFFFFF turns bit 31 on: the pair differs in every bit
// of the 64, which is still a new call.
TEST_F(Sequence, StepHeaderNewCallAcrossBit31) {
  const harness::Outcome o =
      harness::checked_run(kStep, step_setup({.rec = {.state = 1, .countdown = 90}, .calls = 0x7FFFFFFFu}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd32(kR + sq::kCountdown), 89u);
  EXPECT_EQ(rd32(below_gp(sq::kCallCountGp)), 0x80000000u);
  EXPECT_EQ(rd32(below_gp(sq::kCallCopyGp)), 0x80000000u);
  EXPECT_EQ(calls_of(o), (std::vector<Call>{{kText, 0}, {kRequest, 0x105A}}));
}

TEST_F(Sequence, StepMovesThroughListB) {
  constexpr u32 kPrompt = 0x3DEC20, kSideText = 0x3DD158, kSidePrompt = 0x3DD188, kShow = 0x37B8D8;
  // With list B as 3, 5, 7, a listed identifier at step 0 moves to step 1 and expands element 5.
  // At step 2 the raise reaches the count 3, so the state becomes 3 with countdown 180 and the old
  // identifiers stay in the list.
  const struct {
    const char* what;
    u32 step, count;
    std::vector<u32> list;  // the record's identifiers
    u16 id;
    // Expected:
    u32 state, step_after, count_after, countdown;
    std::vector<Call> calls;
    std::vector<u32> words;  // the identifiers after
  } cases[] = {
      {"no list B: the side's prompt", 0, 0, {}, 0, 2, 0, 0, 0, {{kPrompt, 0}, {kSideText, 0}, {kSidePrompt, 0}},
       std::vector<u32>(16, 0)},
      {"the current entry shown, identifier not listed", 1, 3, {9}, 4, 2, 1, 3, 0, {{kShow, 0}}, {9}},
      {"listed: the next entry expanded", 0, 3, {4}, 4, 2, 1, 3, 0, {{kShow, 0}, {kRequest, 0x103D}},
       element_words(5)},
      {"listed at the last entry: state 3, 180", 2, 3, {0, 8}, 8, 3, 3, 3, 180, {{kShow, 0}, {kRequest, 0x103D}},
       {0, 8}},
      // The step raised to 0x80000000 is past the count unsigned.
      {"listed at step 0x7FFFFFFF: state 3, 180", 0x7FFFFFFFu, 3, {4}, 4, 3, 0x80000000u, 3, 180,
       {{kShow, 0}, {kRequest, 0x103D}}, {4}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s =
        step_setup({.rec = {.state = 2, .step = k.step, .count = k.count, .list = k.list}, .id = k.id});
    const harness::Outcome o = harness::checked_run(kStep, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd32(kR), k.state);
    EXPECT_EQ(rd32(kR + sq::kStep), k.step_after);
    EXPECT_EQ(rd32(kR + sq::kCount), k.count_after);
    EXPECT_EQ(rd32(kR + sq::kCountdown), k.countdown);
    EXPECT_EQ(calls_of(o), k.calls);
    std::vector<u32> words = k.words;
    // The case tables leave out trailing empty slots, while list_words returns sixteen words;
    // padding makes the two comparable.
    words.resize(16, 0);
    EXPECT_EQ(list_words(), words);
    for (const auto& c : o.calls) {
      if (c.target == kShow) {
        EXPECT_EQ(c.a[0], kBlk);
        // List B's entry at the step, clamped to 0x7F.
        EXPECT_EQ(c.a[1], k.step < 3 ? (std::vector<u32>{3, 5, 7})[k.step] : rd32(kElementRec + sd::kListB + 4 * 0x7F));
        EXPECT_EQ(c.a[2], 0u);
      } else if (c.target == kSideText) {
        EXPECT_EQ(c.a[0], kSide);
      } else if (c.target == kSidePrompt) {
        EXPECT_EQ(c.a[0], 320u);
        EXPECT_EQ(c.a[1], 100u);
        EXPECT_EQ(c.a[2], kSide);
        EXPECT_EQ(c.a[3], 0u);
      }
    }
  }
  // Without list B: the test 3, three calls 2 + 2 + 6, the reread 1, the end test 2.
  EXPECT_EQ(harness::own_cycles(kStep, kStep, 0x37EE18, step_setup({.rec = {.state = 2}})).own,
            28u + 3u + 10u + 1u + 2u + 9u);
}

TEST_F(Sequence, StepClosingCountdownAndHold) {
  constexpr u32 kTimeShown = 0x3DD5B8, kHoldCall = 0x37BA88;
  // The hold needs all bits of this mask together: 0x4001 clears the counter, and 0xFFFF counts as
  // held because extra bits do no harm.
  constexpr u16 kAll = 0x4003;
  // Bit 0x800 ends the state at any countdown, but bit 0x10 is tried only once the countdown has
  // run out. The hold also advances only after that, and its call is made when the counter becomes
  // exactly 1800, so 1801 does not repeat it. An end in the same step does not suppress the hold
  // call, as the last case shows.
  const struct {
    const char* what;
    StepIn in;
    // Expected:
    u32 state, countdown, hold;
    // The end shows twice, as v0 of 0 and as state 0; the two must change together.
    u64 v0;
    bool quiet_cleared, input_cleared;
    std::vector<Call> calls;
  } cases[] = {
      {"120 on a new call: 0x1058 and the half cleared", {.rec = {.state = 3, .countdown = 120}}, 3, 119, 0, 1, true,
       false, {{kRequest, 0x1058}}},
      {"120 on a repeated call: the half cleared", {.rec = {.state = 3, .countdown = 120}, .new_call = false}, 3, 119,
       0, 1, true, false, {}},
      {"above 120: nothing shown", {.rec = {.state = 3, .countdown = 150}}, 3, 149, 0, 1, false, false, {}},
      {"below 120: the time shown", {.rec = {.state = 3, .elapsed = 321, .countdown = 119}}, 3, 118, 0, 1, false,
       false, {{kTimeShown, 0}}},
      {"a negative countdown is below 120: the time shown, then run out",
       {.rec = {.state = 3, .elapsed = 9, .countdown = 0xFFFFFFF0u}}, 3, 0, 0, 1, false, false, {{kTimeShown, 0}}},
      {"bit 0x800 ends it at once", {.rec = {.state = 3, .countdown = 150}, .h4 = 0x800}, 0, 149, 0, 0, false, true,
       {}},
      {"run out, bit 0x10 ends it", {.rec = {.state = 3, .countdown = 1}, .h4 = 0x10, .hold = 7}, 0, 0, 0, 0, false,
       false, {{kTimeShown, 0}}},
      {"run out, no end bit: the hold cleared without 0x4003",
       {.rec = {.state = 3, .countdown = 1}, .h2 = 0x4001, .hold = 7}, 3, 0, 0, 1, false, false, {{kTimeShown, 0}}},
      {"run out, 0x4003 held: 1799 to 1800 calls", {.rec = {.state = 3, .countdown = 1}, .h2 = kAll, .hold = 1799},
       3, 0, 1800, 1, false, false, {{kTimeShown, 0}, {kHoldCall, 0}}},
      {"1798 to 1799: no call", {.rec = {.state = 3, .countdown = 0}, .h2 = kAll, .hold = 1798}, 3, 0, 1799, 1, false,
       false, {{kTimeShown, 0}}},
      {"1800 to 1801: no further call", {.rec = {.state = 3, .countdown = 0}, .h2 = 0xFFFF, .hold = 1800}, 3, 0, 1801,
       1, false, false, {{kTimeShown, 0}}},
      {"a new press of 0x4003 restarts the hold", {.rec = {.state = 3, .countdown = 0}, .h2 = kAll, .h4 = 1,
       .hold = 1799}, 3, 0, 1, 1, false, false, {{kTimeShown, 0}}},
      {"0x800 and 0xF0 with the hold", {.rec = {.state = 3, .countdown = 1}, .h2 = kAll, .h4 = 0x8F0, .hold = 1799},
       0, 0, 1800, 0, false, true, {{kTimeShown, 0}, {kHoldCall, 0}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kStep, step_setup(k.in));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(rd32(kR), k.state);
    EXPECT_EQ(rd32(kR + sq::kCountdown), k.countdown);
    EXPECT_EQ(rd32(below_gp(sq::kHoldGp)), k.hold);
    EXPECT_EQ(rd16(below_gp(sq::kQuietGp)), k.quiet_cleared ? 0u : 0x5555u);
    // The words differ by 0x0800 only: the step removes that one bit and must keep the rest of
    // each word.
    for (const i32 off : sq::kInputWordsGp) EXPECT_EQ(rd32(below_gp(off)), k.input_cleared ? 0xFFFF070Fu : 0xFFFF0F0Fu);
    EXPECT_EQ(calls_of(o), k.calls);
    for (const auto& c : o.calls)
      if (c.target == kTimeShown) {
        EXPECT_EQ(c.a[0], kBlk);
        // The time shown is the elapsed count as stored; the step neither raises nor caps it here.
        EXPECT_EQ(c.a[1], k.in.rec.elapsed);
      }
  }
  // Countdown 200 on a repeated call: the tests 3, 4, 2, 4, the countdown 4.
  EXPECT_EQ(harness::own_cycles(kStep, kStep, 0x37EE18,
                                step_setup({.rec = {.state = 3, .countdown = 200}, .new_call = false}))
                .own,
            28u + 3u + 4u + 2u + 4u + 4u + 9u);
  // Run out with bit 0x800, 0xF0 and the hold reaching 1800: 0x800's 15, the
  // closing tests 5, 1, 6, 4, 4 and the call 2, the B 2.
  EXPECT_EQ(harness::own_cycles(kStep, kStep, 0x37EE18,
                                step_setup({.rec = {.state = 3, .countdown = 1}, .new_call = false, .h2 = kAll,
                                            .h4 = 0x8F0, .hold = 1799}))
                .own,
            28u + 3u + 4u + 2u + 3u + 1u + 4u + 15u + 4u + 5u + 1u + 6u + 4u + 4u + 2u + 2u + 9u);
}

#pragma GCC diagnostic pop

// ---- the sweep and the entries left ----------------------------------------------------------

TEST_F(Sequence, TheEntrySweepEndsFromEveryEntry) {
  // Holds back what the runs print to stderr while the sweep is going.
  testsupport::StderrCapture quiet;
  harness::Setup s = marked(
      [](EeContext& c) {
        place_record({.state = 3, .count = 2, .countdown = 5});
        place_elements({1, 2});
        std::memset(ram(kBlk), 0, 0x110);
        wr16(kBlk + 0x1E, kSide);
        settings_fixture::sweep_frame(c, 0x60);
        // Entries take their arguments differently, so the registers are chosen by the address
        // being started: the step gets the halves and the block, the lookup gets the block in a0.
        const u32 at = harness::sweep_address();
        c.gpr[a0].lo = at == kStep ? kHalves : at == kLookup ? kBlk : 0;
        c.gpr[a1].lo = at == kStep ? kBlk : kR + sq::kList;
        c.gpr[a2].lo = kR;
        for (u32 r : {v0, v1, a3, t0, t1}) c.gpr[r].lo = 0;
        // Entries in the middle of the step start behind its head and find these registers as the
        // head would have left them, so they are preset to the record, the block and the halves.
        c.gpr[s0].lo = kR;
        c.gpr[s1].lo = kBlk;
        c.gpr[s3].lo = kHalves;
      },
      kStepWrites + Spans{{sq::kMenuRecord, sq::kMenuBytes}}, {});
  s.frame = 0x60;
  // Puts a bound on each run, so an entry that loops ends as a failure and does not hang the test.
  s.max_dispatches = 200;
  const std::vector<u32> mine = harness::entries_in<L>({{kClear, kFamilyEnd}});
  // Pins the number of entries, so that one gained or lost in the range is noticed. An empty list
  // fails too, since the unsigned subtraction wraps to a huge value.
  EXPECT_EQ(mine.size() - 1, 39u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
