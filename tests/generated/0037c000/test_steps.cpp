// The step-list records of unit 0x37C000 (compiled with the harness probes):
// record and list addresses, states and counters, the ring copies into a
// step list checked against a plain byte copy on the host, starting and
// advancing a list. The records' contents are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/common/settings_records.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/settings_fixture.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
namespace sd = step_records;
using settings_fixture::kSp;
using settings_fixture::marked;
using L = kit::UnitInfo<0x37C000>;

// In the pairs ending in 0 and 1 the digit is the list worked on, and the tests pick one through
// `which`. The cycle checks below expect the copy and start entries for list 0 to cost one cycle
// more than those for list 1, while the two advance entries cost the same.
constexpr u32 kListOf = 0x37C620, kState1 = 0x37C650, kState2 = 0x37C678, kState3 = 0x37C698,
              kAct = 0x37C6B8, kCopy0 = 0x37C748, kCopy1 = 0x37C750, kPending = 0x37C828, kEndDuration = 0x37C878,
              kCounterFull = 0x37C8A0, kStart0 = 0x37C8C8, kStart1 = 0x37C8D0, kAdvance0 = 0x37C950,
              kAdvance1 = 0x37C970, kAdvance = 0x37C990, kActive = 0x37CA58, kSum = 0x37CA78, kIdle = 0x37CA98,
              kFirstFromLatest = 0x37CAB8, kEndFromLatest = 0x37CAD8, kFirstFromEnd = 0x37CAF8;
// The byte pattern, the permitted write span and the snapshots all take their size from this
// count, so a record index used in a test has to stay below it.
constexpr u32 kRecords = 4;

u32 rec(u32 n) { return sd::kStepLists + sd::kStepListBytes * n; }
// A nonzero `which` means list 1, not just the value 1. The accessor test passes 5 to the routine
// and expects the same address that list(n, 1) gives.
u32 list(u32 n, u32 which) { return rec(n) + (which ? sd::kList1 : sd::kList0); }

const Spans kRecordWrites = {{sd::kStepLists, kRecords * sd::kStepListBytes}};

class Steps : public UnitTest<0x37C000, 0x36C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  // Every record byte its own before each run, then `more`.
  static harness::Setup setup(std::function<void(EeContext&)> more) {
    // The pattern is i * 13 + 5 cut to a byte: 5, 18, 31, and so on. As 13 is odd, a value comes
    // back only after 256 bytes, so a store or copy that lands a few bytes off shows up in the
    // comparison. `more` has to run after the fill, or the fill would wipe out the fields it sets.
    return marked(
        [more](EeContext& c) {
          for (u32 i = 0; i < kRecords * sd::kStepListBytes; ++i)
            *ram(sd::kStepLists + i) = static_cast<u8>(i * 13 + 5);
          more(c);
        },
        kRecordWrites, {{ram(sd::kStepLists), kRecords * sd::kStepListBytes}});
  }
};

// Returns a copy, so a snapshot stays as it was while later code goes on changing the records in
// memory.
std::vector<u8> records() { return {ram(sd::kStepLists), ram(sd::kStepLists) + kRecords * sd::kStepListBytes}; }

// The records as the set-up leaves them, with `edit` applied. The run's
// records are put back afterwards: EXPECT_EQ(records(), expected(...)) may
// read its arguments in either order.
std::vector<u8> expected(std::function<void()> edit) {
  const std::vector<u8> run = records();
  // This has to be the same formula as in setup(). The fill covers all the records, so `edit` must
  // write again every field that the run's own set-up placed, not only what the routine changes.
  for (u32 i = 0; i < kRecords * sd::kStepListBytes; ++i) *ram(sd::kStepLists + i) = static_cast<u8>(i * 13 + 5);
  edit();
  const std::vector<u8> want = records();
  std::memcpy(ram(sd::kStepLists), run.data(), run.size());
  return want;
}

// ---- accessors ---------------------------------------------------------------------------

TEST_F(Steps, AccessorsReadAndWriteTheRecordOfTheirIndex) {
  // The first and the last record. With index 0 a wrong record size would go unseen; index 3
  // multiplies it by three.
  for (const u32 n : {0u, 3u}) {
    SCOPED_TRACE(testing::Message() << "record " << n);
    const u32 b = rec(n);
    // High values pin how results are widened and compared. The halves 0xFFF1 and 0xFFFE come back
    // zero-extended, while the active word 0xFFFFFFFB comes back sign-extended. The counter
    // answers 1 from 0xFE on, but 0x80000000 answers 0, so that test is signed.
    const struct {
      const char* what;
      u32 routine;
      u64 a0, a1;
      std::function<void()> pre;  // what the record holds
      std::function<void()> post;  // what the routine changes
      u64 v0;
      u64 cycles;
    } cases[] = {
        {"list 0", kListOf, n, 0, [] {}, [] {}, list(n, 0), 7},
        {"list 1", kListOf, n, 5, [] {}, [] {}, list(n, 1), 7},
        {"state 1", kState1, n, 0, [] {}, [b] { wr32(b + 4, 1); wr32(b + 0x1C, 0); }, sd::kStepLists, 9},
        {"state 2", kState2, n, 0, [] {}, [b] { wr32(b + 4, 2); }, sd::kStepLists, 8},
        {"state 3", kState3, n, 0, [] {}, [b] { wr32(b + 4, 3); }, sd::kStepLists, 8},
        {"end duration", kEndDuration, n, 0, [b] { wr32(b + sd::kList1 + 4, 7); wr16(b + sd::kList1 + 0x10 + 28, 0xFFF1); },
         [] {}, 0xFFF1, 10},
        {"counter 0xFD", kCounterFull, n, 0, [b] { wr32(b + 0x1C, 0xFD); }, [] {}, 0, 9},
        {"counter 0xFE", kCounterFull, n, 0, [b] { wr32(b + 0x1C, 0xFE); }, [] {}, 1, 9},
        {"counter negative", kCounterFull, n, 0, [b] { wr32(b + 0x1C, 0x80000000u); }, [] {}, 0, 9},
        {"active word", kActive, n, 0, [b] { wr32(b, 0xFFFFFFFBu); }, [] {}, sx(0xFFFFFFFBu), 7},
        {"sum half", kSum, n, 0, [b] { wr16(b + 0x24, 0xFFFE); }, [] {}, 0xFFFE, 7},
        {"first from latest", kFirstFromLatest, n, 0, [b] { wr32(b + 0x18, 0x1FF); }, [b] { wr32(b + 8, 0x1FF); },
         sd::kStepLists, 8},
        {"end from latest", kEndFromLatest, n, 0, [b] { wr32(b + 0x18, 0x1FF); }, [b] { wr32(b + 0xC, 0x1FF); },
         sd::kStepLists, 8},
        {"first from end", kFirstFromEnd, n, 0, [b] { wr32(b + 0xC, 0x44); }, [b] { wr32(b + 8, 0x44); },
         sd::kStepLists, 8},
    };
    for (const auto& k : cases) {
      SCOPED_TRACE(k.what);
      const auto& kk = k;
      const harness::Outcome o = harness::checked_run(k.routine, setup([&kk](EeContext& c) {
                                                        kk.pre();
                                                        c.gpr[a0].lo = kk.a0;
                                                        c.gpr[a1].lo = kk.a1;
                                                      }));
      const std::vector<u8> got = records();
      EXPECT_EQ(got, expected([&kk] {
                  // expected() begins from the bare pattern, so `pre` is repeated before `post`. A
                  // byte changed by the routine but not named in `post` then fails the comparison,
                  // which also proves that the reading routines write nothing.
                  kk.pre();
                  kk.post();
                }));
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
      EXPECT_EQ(o.cycles, k.cycles);
      // LO and HI hold the product of the index and the record size.
      EXPECT_EQ(o.ctx.lo.lo, u64{sd::kStepListBytes} * n);
      EXPECT_EQ(o.ctx.hi.lo, 0u);
      if (k.routine == kListOf) {
        EXPECT_EQ(o.ctx.gpr[v1].lo, u64{sd::kStepListBytes} * n);
        EXPECT_EQ(o.ctx.gpr[a0].lo, n);
      } else if (k.routine == kEndDuration) {
        // The list's count word was set to 7 and a step takes 4 bytes, so the routine ends at step
        // 7, 4 * 7 = 28 bytes into the list. The duration lies 0x10 further on, which is where
        // `pre` put 0xFFF1.
        EXPECT_EQ(o.ctx.gpr[a0].lo, list(n, 1) + 28);
        EXPECT_EQ(o.ctx.gpr[v1].lo, list(0, 1));
      } else {
        EXPECT_EQ(o.ctx.gpr[a0].lo, b);
      }
      if (k.routine == kState1 || k.routine == kState2 || k.routine == kState3) {
        // Reads the state the routine stored, 1, 2 or 3. This works only because expected() has
        // put the run's records back by now; otherwise the word would come from the host's image.
        EXPECT_EQ(o.ctx.gpr[v1].lo, rd32(b + 4));
      }
      if (k.routine == kCounterFull || k.routine == kActive || k.routine == kSum) {
        EXPECT_EQ(o.ctx.gpr[v1].lo, u64{sd::kStepListBytes});
      }
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
      // Leaves at the first failing case, so one broken routine does not repeat its messages for
      // the remaining rows and for the other record.
      if (HasFailure()) return;
    }
  }
}

// Only bit 0 of the index counts: 3 clears record 1, 2 record 0.
TEST_F(Steps, IdleUsesBitZeroOfTheIndex) {
  // The all-ones index is odd and so clears the active word of record 1. Masking comes before the
  // multiplication: LO holds 0 or one record size, and records 2 and 3 can't be reached through
  // this routine.
  for (const u64 index : {u64{3}, u64{2}, u64{0xFFFFFFFFFFFFFFFFull}}) {
    const u32 b = rec(static_cast<u32>(index & 1));
    const harness::Outcome o =
        harness::checked_run(kIdle, setup([index](EeContext& c) { c.gpr[a0].lo = index; }));
    EXPECT_EQ(records(), expected([b] { wr32(b, 0); })) << index;
    EXPECT_EQ(o.ctx.gpr[a0].lo, b);
    EXPECT_EQ(o.ctx.lo.lo, (index & 1) * sd::kStepListBytes);
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    EXPECT_EQ(o.cycles, 8u);
  }
}

// ---- the ring copies ----------------------------------------------------------------------

// The host's walk: ring entries from `first` to `last`, at most 256, as
// plain byte copies; the count word the list gets.
struct Walk {
  std::vector<u8> bytes;
  u32 count;
};
Walk host_walk(u32 b, i32 first, i32 last) {
  Walk w{{}, 0};
  i32 i = first;
  // An entry is copied before the end is tested, so equal indices still copy one entry and leave a
  // count of 0. When the end is met the count is one less than the entries: 10 to 13 copies 4 and
  // counts 3. When the limit stops the walk the two agree, 256 and 256.
  for (;;) {
    // A negative index is not wrapped for the first read. The unsigned product wraps round
    // instead, so -3 reads the four bytes that start 12 bytes below the ring.
    const u8* e = ram(b + sd::kRing + 4 * static_cast<u32>(i));
    w.bytes.insert(w.bytes.end(), e, e + 4);
    if (i == last) break;
    // Only the advanced index is brought into range. From -3 the next is -2, still negative, so it
    // becomes 0x1FF; then 0x200 becomes 0, and then 1 follows. The walk from -3 to 1 thus reads
    // -3, 0x1FF, 0 and 1, four entries.
    i = i + 1 < 0 ? 0x1FF : i + 1 > 0x1FF ? 0 : i + 1;
    // The end test above comes before this limit. From 0 to 255 the 256th entry matches while the
    // count is still 255, so that list gets 255, whereas an end of 0x300 is never met and the
    // count reaches 256.
    if (++w.count >= 256) break;
  }
  return w;
}

TEST_F(Steps, RingCopiesMatchAPlainByteCopy) {
  const struct {
    const char* what;
    i32 first, last;
    u32 entries;
  } cases[] = {
      {"first and last equal", 7, 7, 1},
      {"a short run", 10, 13, 4},
      {"across the wrap", 0x1FE, 2, 5},
      {"a negative first index", -3, 1, 4},
      {"the end never met", 5, 0x300, 256},
      {"the end met at the 256th", 0, 255, 256},
  };
  for (const u32 which : {0u, 1u}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << k.what << ", list " << which);
      constexpr u32 n = 2;
      const u32 b = rec(n);
      const auto& kk = k;
      const harness::Outcome o = harness::checked_run(which ? kCopy1 : kCopy0, setup([&kk, b](EeContext& c) {
                                                        wr32(b + 0x10, static_cast<u32>(kk.first));
                                                        wr32(b + 0x14, static_cast<u32>(kk.last));
                                                        c.gpr[a0].lo = n;
                                                      }));
      // The host's plain copy from the ring as the set-up left it.
      const std::vector<u8> after = records();
      expected([&kk, b] {
        wr32(b + 0x10, static_cast<u32>(kk.first));
        wr32(b + 0x14, static_cast<u32>(kk.last));
      });
      const Walk w = host_walk(b, k.first, k.last);
      EXPECT_EQ(w.bytes.size(), 4 * k.entries);
      const u32 p = list(n, which);
      std::memcpy(ram(p + 0x10), w.bytes.data(), w.bytes.size());
      wr32(p + 4, w.count);
      wr32(p, 0);
      EXPECT_EQ(after, records());
      const u64 loops = k.entries - 1;
      // Two rows copy 256 entries, but only the one that never meets its end leaves through the
      // limit. The row ending at 255 leaves through the end test, so the number of entries alone
      // can't decide.
      const bool stopped_by_count = k.entries == 256 && k.last != 255;
      // One entry into list 0 costs 2 + 11 + 7 + 14 + 7 = 41. Four entries into list 1 cost 1 + 11
      // + 7 + 14 + 17 * 3 + 7 = 91. The row stopped by the limit adds 17 * 255 + 9 to the fixed
      // part, 4385 in all for list 0.
      const u64 cycles = (which ? 1 : 2) + 11 + 7 + 14 + 17 * loops + (stopped_by_count ? 9 : 0) + 7;
      EXPECT_EQ(o.cycles, cycles);
      EXPECT_EQ(o.ctx.gpr[a2].lo, w.count);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      if (HasFailure()) return;
    }
  }
}

// ---- starting and advancing a list ------------------------------------------------------------

TEST_F(Steps, StartingAListReadsStepZero) {
  // The list's first word is compared with 0x100 as a signed number: 0xFF and -1 start the list
  // and 0x100 does not. The word only decides whether to start and is copied to the current step;
  // the duration and value come from step 0 even when it is 5.
  const struct {
    const char* what;
    u32 first;
    bool starts;
  } cases[] = {{"first step 0", 0, true},
               {"first step 5: step 0's fields all the same", 5, true},
               {"first step 0xFF", 0xFF, true},
               {"first step 0x100", 0x100, false},
               {"a negative first step starts", 0xFFFFFFFFu, true}};
  for (const u32 which : {0u, 1u}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << k.what << ", list " << which);
      constexpr u32 n = 1;
      const u32 b = rec(n), p = list(n, which);
      auto pre = [&k, p] {
        wr32(p, k.first);
        wr16(p + 0x10, 0x8003);  // step 0's duration
        wr16(p + 0x12, 0x9ABC);  // and value
      };
      const harness::Outcome o = harness::checked_run(which ? kStart1 : kStart0, setup([&pre](EeContext& c) {
                                                        pre();
                                                        c.gpr[a0].lo = n;
                                                      }));
      EXPECT_EQ(records(), expected([&] {
                  pre();
                  // A refused start still writes: it clears the record's active word, so a list
                  // that was running in that record is stopped. Nothing else in the records
                  // changes, and the routine answers 0.
                  if (!k.starts) {
                    wr32(b, 0);
                    return;
                  }
                  wr32(p + 8, k.first);
                  wr32(b, 1);
                  // Seeds the running sum at +0x24 from the first half of the increment table at
                  // +0x26. That half still holds the fill pattern, because `pre` does not touch
                  // it.
                  wr16(b + 0x24, rd16(b + 0x26));
                  wr16(b + 0x20, 0x9ABC);
                  // The 16-bit duration goes into a 32-bit countdown zero-extended: 0x8003 stays
                  // positive. Sign extension would make it negative, and the advance would leave
                  // step 0 on its first call.
                  wr32(p + 0xC, 0x8003);
                  wr16(b + 0x22, 0x9ABC);
                }));
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.starts ? 0x9ABCu : 0u);
      // The body's call and both paths: 12 (or 11 from list 1) into the call,
      // the address 7, then 5 to the bound test, the start 12, the return 4.
      EXPECT_EQ(o.cycles, (which ? 1u : 2u) + 10u + 7u + 5u + (k.starts ? 12u : 0u) + 4u);
    }
  }
}

TEST_F(Steps, AdvancingAListCountsDownThenSteps) {
  constexpr u32 n = 3;
  const u32 b = rec(n);
  // A countdown above 0 is lowered and the current step answers again. At 0 or below the list
  // moves on, and the call that moves already uses up one count of the new duration. A duration of
  // 3 is thus stored as 2 and lasts three calls. If the new step equals the count, the step is
  // stored, the active word is cleared, the answer is 0, and neither countdown nor sum changes.
  const struct {
    const char* what;
    u32 active, step, count;
    i32 countdown;
    // After:
    u64 v0;
    u32 step_after;
    i32 countdown_after;
    u32 active_after;
    bool summed;
    u64 cycles;
  } cases[] = {
      // The wrapper 7, the advance's head 9, the list address 7, the idle
      // test 4 and the epilogue 4; then the end test 4, the countdown test 2,
      // the countdown 5 or the step 3 and 13; the flag clear 1.
      {"idle", 0, 2, 6, 3, 0, 2, 3, 0, false, 31},
      {"at the end", 1, 6, 6, 3, 0, 6, 3, 0, false, 31 + 4 + 1},
      {"countdown 2", 1, 2, 6, 2, 0x2002, 2, 1, 1, false, 31 + 4 + 2 + 5},
      {"countdown 1: the same step once more", 1, 2, 6, 1, 0x2002, 2, 0, 1, false, 31 + 4 + 2 + 5},
      {"countdown 0: the next step", 1, 2, 6, 0, 0x2003, 3, 0x1003 - 1, 1, true, 31 + 4 + 2 + 3 + 13},
      {"a negative countdown steps too", 1, 2, 6, -4, 0x2003, 3, 0x1003 - 1, 1, true, 31 + 4 + 2 + 3 + 13},
      {"the next step is the end", 1, 5, 6, 0, 0, 6, 0, 0, false, 31 + 4 + 2 + 3 + 1},
  };
  // The durations, values and increments as given, and again with their top bit set (all unsigned halves).
  for (const u32 top : {0u, 0x8000u}) {
  for (const u32 which : {0u, 1u}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << k.what << ", list " << which << ", top 0x" << std::hex << top);
      const u32 p = list(n, which);
      auto pre = [&k, b, p, top] {
        wr32(b, k.active);
        wr32(p + 4, k.count);
        wr32(p + 8, k.step);
        wr32(p + 0xC, static_cast<u32>(k.countdown));
        // A sum near the top of 16 bits makes the addition overflow, so the wrap is tested along
        // with the increment.
        wr16(b + 0x24, 0xFFF0);
        // Duration, value and increment come from separate ranges, so a result shows which field
        // and which step was read: step 3 has 0x1003, 0x2003 and 0x33. The increments belong to
        // the record rather than to a list, so both lists draw on the same table.
        for (u32 i = 0; i < 8; ++i) {
          wr16(p + 0x10 + 4 * i, static_cast<u16>((0x1000 + i) | top));
          wr16(p + 0x12 + 4 * i, static_cast<u16>((0x2000 + i) | top));
          wr16(b + 0x26 + 2 * i, static_cast<u16>((0x11 * i) | top));
        }
      };
      const harness::Outcome o = harness::checked_run(which ? kAdvance1 : kAdvance0, setup([&pre](EeContext& c) {
                                                        pre();
                                                        c.gpr[a0].lo = n;
                                                      }));
      // The countdown given in a row holds only while the top bit is clear, so rows that take a
      // new step work it out again. For step 3 with the top bit set the duration is 0x9003 and the
      // countdown 0x9002, still positive because the half is unsigned.
      const i32 countdown_after = k.summed ? static_cast<i32>(((0x1000 + k.step_after) | top) - 1) : k.countdown_after;
      EXPECT_EQ(records(), expected([&] {
                  pre();
                  wr32(b, k.active_after);
                  wr32(p + 8, k.step_after);
                  wr32(p + 0xC, static_cast<u32>(countdown_after));
                  // The sum is kept to 16 bits. Moving to step 3 gives 0xFFF0 + 0x33 = 0x10023,
                  // stored as 0x0023; with the top bit set it is 0xFFF0 + 0x8033 = 0x18023, stored
                  // as 0x8023.
                  if (k.summed) wr16(b + 0x24, (0xFFF0 + ((0x11 * k.step_after) | top)) & 0xFFFF);
                }));
      // A step's value answers zero-extended, 0x2002 or 0xA002. Rows that answer 0 have no step to
      // report, so the top bit must not be added to them.
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0 ? (k.v0 | top) : 0u);
      EXPECT_EQ(o.cycles, k.cycles);
      if (HasFailure()) return;
    }
  }
  }
}

// ---- the state action -------------------------------------------------------------------------

TEST_F(Steps, StateActionCopiesByItsStateAndClearsIt) {
  constexpr u32 n = 0;
  const u32 b = rec(n);
  // 0 and 7 stand for states with no action: the only change expected for them is the cleared
  // state word.
  for (const u32 state : {1u, 2u, 3u, 0u, 7u}) {
    SCOPED_TRACE(testing::Message() << "state " << state);
    auto pre = [state, b] {
      wr32(b + 4, state);
      wr32(b + 0x10, 20);
      // The old end is 0, which a walk from 20 would not meet within 256 entries. If the action
      // copied before storing the latest index here, the list would get 256 entries instead of 3.
      wr32(b + 0x14, 0);
      wr32(b + 0x18, 22);
    };
    const harness::Outcome o = harness::checked_run(kAct, setup([&pre](EeContext& c) {
                                                      pre();
                                                      c.gpr[a0].lo = n;
                                                    }));
    // State 2 copies entries 20-22 into list 0, state 3 into list 1.
    EXPECT_EQ(records(), expected([&] {
                pre();
                // State 1 marks where a copy begins by storing the latest index as the first one.
                // A later state 2 or 3 stores the latest index as the last one and copies what
                // lies between.
                if (state == 1) wr32(b + 0x10, 22);
                if (state == 2 || state == 3) {
                  wr32(b + 0x14, 22);
                  const u32 p = list(n, state == 3);
                  // Entries 20 to 22 are three entries of 4 bytes, hence 12 bytes. The count word
                  // is 2, because it holds the entries after the first, and the list's first step
                  // goes back to 0.
                  std::memmove(ram(p + 0x10), ram(b + sd::kRing + 4 * 20), 12);
                  wr32(p + 4, 2);
                  wr32(p, 0);
                }
                wr32(b + 4, 0);
              }));
    if (state == 1) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 22u);
    }
    if (state == 0 || state == 7) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 3u);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- the pending step of list 1 -----------------------------------------------------------------

TEST_F(Steps, PendingStepOfListOne) {
  constexpr u32 n = 2;
  const u32 p = list(n, 1);
  // The end test comes first: with first equal to count the answer is 0 although duration and
  // value are both 1. Then the value is tested, and the duration only if the value is 0, which is
  // why those rows take 19 cycles instead of 16. The 0x8000 rows show that the top bit alone
  // counts as nonzero.
  const struct {
    const char* what;
    u32 first, count;
    u16 duration, value;
    u64 v0, cycles;
  } cases[] = {{"first is the end", 4, 4, 1, 1, 0, 11},
               {"a value", 1, 4, 0, 9, 1, 16},
               {"a duration only", 1, 4, 9, 0, 1, 19},
               {"neither", 1, 4, 0, 0, 0, 19},
               {"a value 0x8000", 1, 4, 0, 0x8000, 1, 16},
               {"a duration 0x8000 only", 1, 4, 0x8000, 0, 1, 19}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto& kk = k;
    const harness::Outcome o = harness::checked_run(kPending, setup([&kk, p](EeContext& c) {
                                                      wr32(p, kk.first);
                                                      wr32(p + 4, kk.count);
                                                      wr16(p + 0x10 + 4 * kk.first, kk.duration);
                                                      wr16(p + 0x12 + 4 * kk.first, kk.value);
                                                      c.gpr[a0].lo = n;
                                                    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[a2].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[a0].lo, p);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the diagnostic texts -------------------------------------------------------------------

// The text a ring entry's second half makes, with 0x36CFC0 answering 2.
std::vector<u8> text_of(u16 half) {
  // The places follow the order of this table, not the order of the bits, and a clear bit leaves a
  // space so that the width stays fixed. With the five places, the leading digit and the closing
  // zero the text takes 7 bytes. For 0x8117 bits 0x10 and 4 are set, which gives "2 B  E".
  const struct {
    u16 bit;
    u8 letter;
  } letters[] = {{0x80, 'A'}, {0x10, 'B'}, {0x40, 'C'}, {0x20, 'D'}, {4, 'E'}};
  std::vector<u8> t = {'2'};
  for (const auto& l : letters) t.push_back(half & l.bit ? l.letter : ' ');
  t.push_back(0);
  return t;
}

TEST_F(Steps, DiagnosticTextsWalkTheRing) {
  constexpr u32 kClass = 0x36CFC0;
  constexpr u32 n = 1;
  const u32 b = rec(n);
  // Entry i's second half; the odd ones have the top bit set.
  const auto half = [](u32 i) { return static_cast<u16>(i * 0x1F ^ (i & 1 ? 0x8000 : 0)); };
  const struct {
    const char* what;
    bool backward;
    i32 start, end;
    std::vector<u32> indices;  // the entries read, in order
  } cases[] = {
      {"one entry", false, 9, 9, {9}},
      {"across the wrap", false, 0x1FE, 1, {0x1FE, 0x1FF, 0, 1}},
      // A start of -2 reads the entry before the ring, then -1 clamps to the last.
      {"a negative start", false, -2, 0, {0xFFFFFFFEu, 0x1FF, 0}},
      {"at most sixteen", false, 3, 0x100, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
      {"backwards sixteen across 0", true, 2, 0, {2, 1, 0, 0x1FF, 0x1FE, 0x1FD, 0x1FC, 0x1FB, 0x1FA, 0x1F9, 0x1F8,
                                                 0x1F7, 0x1F6, 0x1F5, 0x1F4, 0x1F3}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The scripted answer 2 becomes the digit that opens the text. The script is set again for
    // each row, ahead of that row's run.
    harness::script(kClass, {.v0 = 2, .f0 = 0, .writes = {}});
    const auto& kk = k;
    auto pre = [&kk, b, half] {
      for (u32 i = 0; i < sd::kRingEntries; ++i) wr16(b + sd::kRing + 4 * i + 2, half(i));
      // Index -2 lies 8 bytes below the ring. It needs a known value of its own, because the
      // forward walk reads a negative start as it stands.
      wr16(b + sd::kRing - 8 + 2, half(0xFFFFFFFEu));  // entry -2
      // The backward walk starts from the latest index at +0x18 and the forward one from the first
      // index at +0x08. The end at +0x0C does not stop the backward walk: its row has end 0,
      // passes entry 0 and goes on to sixteen entries.
      wr32(b + (kk.backward ? 0x18 : 0x08), static_cast<u32>(kk.start));
      wr32(b + 0x0C, static_cast<u32>(kk.end));
    };
    const harness::Outcome o =
        harness::checked_run(k.backward ? 0x37CC58 : 0x37CB18, setup([&pre](EeContext& c) {
                               pre();
                               c.gpr[a0].lo = n;
                             }));
    EXPECT_EQ(records(), expected(pre));  // nothing but the stack is written
    ASSERT_EQ(o.calls.size(), k.indices.size());
    // The half is passed zero-extended. Entry 9 gives 0x8117, and a sign-extended argument would
    // fail here for the odd entries.
    for (size_t i = 0; i < k.indices.size(); ++i) EXPECT_EQ(o.calls[i].a[0], half(k.indices[i])) << i;
    // The text is built at the bottom of the routine's stack frame and each entry overwrites the
    // one before, so after the run only the last entry's text can be checked.
    const std::vector<u8> text(ram(kSp - 0xB0), ram(kSp - 0xB0) + 7);
    EXPECT_EQ(text, text_of(half(k.indices.back())));
    const u64 entries = k.indices.size();
    // Forward, one entry costs 24 + 30 + 12 = 66, and each further entry adds 30 + 9. A walk
    // stopped by the limit of sixteen pays the 9 once more plus 1, 661 in all. From start 3 the
    // sixteenth entry is 18, so an end of 18 would leave through the end test instead. Backward,
    // sixteen entries cost 28 + 37 * 16 + 12 = 632.
    const u64 cycles = k.backward ? 28 + 37 * entries + 12
                       : entries == 16 && k.end != 18 ? 24 + 30 * entries + 9 * entries + 1 + 12
                                                      : 24 + 30 * entries + 9 * (entries - 1) + 12;
    EXPECT_EQ(o.cycles, cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
  }
}

// ---- the five-state handler ------------------------------------------------------------------

constexpr u32 kHandler = 0x37CDA0;
constexpr u32 kSideBlock = 0x100C00;  // the argument: its half +0x1E the record index
constexpr u32 kState = settings_fixture::kGp + sd::kHandlerStateGp;
constexpr u32 kCopy = settings_fixture::kGp + sd::kHandlerInputGp;
// Three consecutive words, which is why the write spans below cover them as one block of 12 bytes
// from kFlag.
constexpr u32 kFlag = sd::kHandlerFlag, kSelection = sd::kHandlerFlag + 4, kLatch = sd::kHandlerFlag + 8;

// The table the fixture gives: state n to the n-th target.
void place_handler_table() {
  const u32 targets[] = {0x37CE18, 0x37CEFC, 0x37CF18, 0x37CF34, 0x37CF44};
  for (u32 i = 0; i < 5; ++i) wr32(sd::kHandlerTable + 4 * i, targets[i]);
}

// `copy` is input A as the previous call left it; the handler stores the new A there on every
// tested path. A release is bit 1 set in `copy` and clear in `a`, so a test makes one with copy 2
// and a 0.
struct HandlerIn {
  u32 state;
  u16 copy, a, b;
  u32 flag, selection, latch;
};

void place_handler(const HandlerIn& in) {
  wr32(kState, in.state);
  wr16(kCopy, in.copy);
  wr16(sd::kInputA, in.a);
  wr16(sd::kInputB, in.b);
  wr32(kFlag, in.flag);
  wr32(kSelection, in.selection);
  wr32(kLatch, in.latch);
  std::memset(ram(kSideBlock), 0, 0x440);
  // Has to follow the memset, which clears this half too. The index 1 sends the handler to record
  // 1, the record that handler_setup fills.
  wr16(kSideBlock + 0x1E, 1);
}

harness::Setup handler_setup(const HandlerIn& in) {
  harness::Setup s = marked(
      [in](EeContext& c) {
        place_handler(in);
        // Here the records start from zero instead of the byte pattern, so that record 1 is idle
        // and its state word reads 0 unless the handler writes it.
        for (u32 i = 0; i < kRecords * sd::kStepListBytes; ++i) *ram(sd::kStepLists + i) = 0;
        // Record 1: idle, list 0 with steps 0-3 of value 0x70 + n.
        for (u32 i = 0; i < 4; ++i) {
          wr16(list(1, 0) + 0x10 + 4 * i, 2);
          wr16(list(1, 0) + 0x12 + 4 * i, 0x70 + i);
        }
        wr32(list(1, 0) + 4, 4);
        c.gpr[a0].lo = kSideBlock;
      },
      kRecordWrites + Spans{{kState, 8}, {kFlag, 12}, {kSideBlock + 0x420, 4}, {kSideBlock + 0x430, 2}},
      {{ram(kState), 8}, {ram(kFlag), 12}, {ram(kSideBlock + 0x420), 0x20}});
  return s;
}

TEST_F(Steps, StateHandlerRunsItsStatesThroughTheTable) {
  place_handler_table();
  // With A held, the selection is kept within 0 to 3: B's 0x1000 lowers it, 0x4000 raises it, and
  // bit 1 sets it to 0 first, so 0x4002 turns 3 into 1. States 1 and 2 leave 1 or 2 in the
  // record's state word, and in state 1 bit 0 wins over another input: 0x0011 leaves 2, not 1. The
  // state is compared unsigned before the table is used, so -1 does not index it.
  const struct {
    const char* what;
    HandlerIn in;
    u32 state, flag, selection, latch;
    u64 v0;
    u32 record_state;  // word +0x04 of record 1 after
    bool listed;       // the list advanced into the block's result
  } cases[] = {
      {"state above 4: the copy only", {5, 0x0002, 0x0010, 0xFFFF, 0, 2, 0}, 5, 0, 2, 0, 0, 0, false},
      {"a state word of -1 is above 4", {0xFFFFFFFFu, 0, 0, 1, 0, 0, 0}, 0xFFFFFFFFu, 0, 0, 0, 0, 0, false},
      {"latched: the release clears it", {0, 0x0002, 0x0000, 0, 0, 1, 1}, 0, 0, 1, 0, 0, 0, false},
      {"latched, no release", {0, 0x0000, 0x0002, 0, 0, 1, 1}, 0, 0, 1, 1, 0, 0, false},
      {"A held, B down and start: selection 0 clamped, state 1", {0, 0x0002, 0x0002, 0x1001, 0, 0, 0}, 1, 1, 0, 0, 0,
       0, false},
      {"A held, B up from 3: clamped to 3", {0, 0x0002, 0x0002, 0x4000, 0, 3, 0}, 0, 1, 3, 0, 0, 0, false},
      {"A held, B bit 1 and up: 0 then 1", {0, 0, 0x0002, 0x4002, 0, 3, 0}, 0, 1, 1, 0, 0, 0, false},
      {"A held, a selection of -5 clamped to 0", {0, 0, 0x0002, 0, 0, 0xFFFFFFFBu, 0}, 0, 1, 0, 0, 0, 0, false},
      {"A not held: flag 0", {0, 0, 0, 0, 1, 2, 0}, 0, 0, 2, 0, 0, 0, false},
      {"state 1, no input", {1, 0, 0, 0x0B0A, 0, 0, 0}, 1, 0, 0, 0, 0, 0, false},
      {"state 1, no recorded input but bit 0", {1, 0, 0, 0x0B0B, 0, 0, 0}, 0, 0, 0, 0, 0, 2, false},
      {"state 1, an input starts the record", {1, 0, 0, 0x0010, 0, 0, 0}, 2, 0, 0, 0, 0, 1, false},
      {"state 1, an input and bit 0", {1, 0, 0, 0x0011, 0, 0, 0}, 0, 0, 0, 0, 0, 2, false},
      {"state 2, bit 0 ends", {2, 0, 0, 1, 0, 0, 0}, 0, 0, 0, 0, 0, 2, false},
      {"state 3 starts list 0 and advances", {3, 0, 0, 0, 0, 0, 0}, 4, 0, 0, 0, 1, 0, true},
      {"state 3, bit 0 stops at once", {3, 0, 0, 1, 0, 0, 0}, 0, 0, 0, 0, 1, 0, true},
      {"state 4 on an idle record ends", {4, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 1, 0, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kHandler, handler_setup(k.in));
    EXPECT_EQ(rd32(kState), k.state);
    EXPECT_EQ(rd16(kCopy), k.in.a);
    EXPECT_EQ(rd32(kFlag), k.flag);
    EXPECT_EQ(rd32(kSelection), k.selection);
    EXPECT_EQ(rd32(kLatch), k.latch);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(rd32(rec(1) + 4), k.record_state);
    // States 3 and 4 both write 4 to the block's +0x420, even when the list is idle and there is
    // no value to pass on.
    const bool advanced = k.in.state == 3 || k.in.state == 4;
    EXPECT_EQ(rd32(kSideBlock + 0x420), advanced ? 4u : 0u);
    // A started list answers step 0's value (its countdown 2 goes to 1).
    EXPECT_EQ(rd16(kSideBlock + 0x430), k.listed ? 0x70u : 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(o.calls.empty());
  }
  // Charges: the head 22 and the epilogue 9; state 2 without bit 0 the jump 6
  // and its test 3.
  EXPECT_EQ(harness::checked_run(kHandler, handler_setup({5, 0, 0, 0, 0, 0, 0})).cycles, 31u);
  EXPECT_EQ(harness::checked_run(kHandler, handler_setup({2, 0, 0, 0, 0, 0, 0})).cycles, 40u);
  // State 0 with A not held: the first test 3 (taken), A's test 2 (taken)
  // and the flag's clear 1.
  EXPECT_EQ(harness::own_cycles(kHandler, 0x37CE34, 0x37CE9C, handler_setup({0, 0, 0, 0, 1, 2, 0})).own, 6u);
}

// The release of A's bit 1 in state 0 runs the side-block set-up on the
// block (side 1, so side 0 is the other) before the selection's test.
TEST_F(Steps, StateHandlerReleaseRunsTheSideBlockSetUp) {
  use_every_unit();  // the set-up's callees of other units as stubs
  place_handler_table();
  harness::Setup s = handler_setup({0, 0x0002, 0, 0, 1, 2, 0});
  // The old init is copied into the lambda before the assignment replaces it. Calling s.init from
  // inside would call the lambda itself without end.
  s.init = [base = s.init](EeContext& c) {
    base(c);
    wr32(sd::kElementBlock + 8, 14);  // both angle selectors out of range
    wr32(sd::kElementBlock + 0xC, 14);
  };
  // The set-up writes to the handler's own block and to the other side's, so the same three fields
  // are opened for writing in both.
  for (const u32 b : {kSideBlock, sd::kSideBlock0})
    s.writes = s.writes + Spans{{b + 4, 4}, {b + 0x51C, 4}, {b + 0x3A, 2}};
  s.writes = s.writes + Spans{{sd::kElementBusy, 4}, {settings_fixture::kGp + sd::kElementFlagGp, 4}};
  const harness::Outcome o = harness::checked_run(kHandler, s);
  EXPECT_EQ(rd32(kFlag), 0u);
  EXPECT_EQ(rd32(kState), 0u);
  EXPECT_EQ(rd16(kSideBlock + 0x3A), 0x4000u);
  EXPECT_EQ(rd16(sd::kSideBlock0 + 0x3A), 0xC000u);
  // The first call gets the handler's own block and then the other side's; swapping them would
  // change which block counts as the acting one.
  ASSERT_EQ(o.calls.size(), 11u);
  EXPECT_EQ(o.calls[0].target, 0x368818u);
  EXPECT_EQ(o.calls[0].a[0], kSideBlock);
  EXPECT_EQ(o.calls[0].a[1], sd::kSideBlock0);
  EXPECT_EQ(o.calls.back().target, 0x34CB38u);
  EXPECT_EQ(o.calls.back().a[0], 1u);
}

// After the release, selection 1 sets the latch and keeps state 0, 0 goes
// to state 3 without the latch, 2 does neither.
TEST_F(Steps, StateHandlerReleaseLatchesSelectionOne) {
  use_every_unit();
  place_handler_table();
  // The latch lasts beyond this call. As the latched rows of the table test show, while it is set
  // a held A no longer raises the flag, and the next release clears it instead of acting on the
  // selection.
  const struct {
    u32 selection, latch, state;
  } cases[] = {{1, 1, 0}, {0, 0, 3}, {2, 0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.selection);
    harness::Setup s = handler_setup({0, 0x0002, 0, 0, 1, k.selection, 0});
    s.init = [base = s.init](EeContext& c) {
      base(c);
      wr32(sd::kElementBlock + 8, 14);
      wr32(sd::kElementBlock + 0xC, 14);
    };
    for (const u32 b : {kSideBlock, sd::kSideBlock0})
      s.writes = s.writes + Spans{{b + 4, 4}, {b + 0x51C, 4}, {b + 0x3A, 2}};
    s.writes = s.writes + Spans{{sd::kElementBusy, 4}, {settings_fixture::kGp + sd::kElementFlagGp, 4}};
    const harness::Outcome o = harness::checked_run(kHandler, s);
    EXPECT_EQ(rd32(kFlag), 0u);
    EXPECT_EQ(rd32(kSelection), k.selection);
    EXPECT_EQ(rd32(kLatch), k.latch);
    EXPECT_EQ(rd32(kState), k.state);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);  // s4, 0 on this path
  }
}

// ---- the entry sweep ----------------------------------------------------------------------------

TEST_F(Steps, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kListOf, 0x37CFA0}});
  EXPECT_EQ(mine.size() - 1, 47u);
  place_handler_table();
  harness::Setup s{.init =
                       [](EeContext& c) {
                         settings_fixture::sweep_frame(c, 0xB0);
                         c.gpr[a0].lo = 1;
                         c.gpr[a1].lo = list(1, 0) + 0x14;  // the copy loop's destination; a selector too
                         c.gpr[a2].lo = 0;
                         c.gpr[s0].lo = rec(1);
                         c.gpr[s1].lo = rec(1) + sd::kRing;
                         c.gpr[t0].lo = 0x1FF;
                         c.gpr[t1].lo = list(1, 0);
                         c.gpr[t2].lo = 0;
                         c.gpr[a3].lo = 0;
                         c.gpr[v0].lo = list(1, 0);  // at the return points: the list
                         c.gpr[s3].lo = rec(1);       // the texts' record, or count
                         // One entry uses s4 as a pointer into the ring, while the others are
                         // given 0, so the value depends on the entry being swept.
                         c.gpr[s4].lo = harness::sweep_address() == 0x37CCC8 ? rec(1) + sd::kRing : 0;
                         c.gpr[s5].lo = rec(1) + sd::kRing;
                         // The handler uses s1 and s3 differently from the text routines, so this
                         // has to come after the general values in order to replace them.
                         if (harness::sweep_address() >= kHandler) {
                           c.gpr[s3].lo = kSideBlock;  // the handler's block, flags and record index
                           c.gpr[s1].lo = kFlag;
                           c.gpr[s2].lo = 1;
                           c.gpr[gp].lo = settings_fixture::kGp;
                         }
                       },
                   .memory = {{ram(sd::kStepLists), kRecords * sd::kStepListBytes}},
                   .max_dispatches = 2000,
                   .writes = kRecordWrites + Spans{{kState, 8}, {kFlag, 12}, {kSideBlock + 0x420, 0x20}},
                   .frame = 0xB0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
