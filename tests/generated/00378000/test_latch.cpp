// A side block's entry list, the request latch and the parameter blocks of
// unit 0x378000 (compiled with the harness probes). The element record's
// address (0x37D460), the value lookups and the list answers are scripted
// recording stubs of their units; the element halves and the parameter
// blocks are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/units/common/settings_records.h"
#include "tests/generated/common/settings_fixture.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace settings_fixture;
using L = kit::UnitInfo<0x378000>;

// Entry points under test, in ascending order. Neighbours double as range ends: the list's own
// cycles are counted from kList up to kOne, and the sweep takes its entries between kListHead and
// kFamilyEnd.
constexpr u32 kListHead = 0x37B870, kList = 0x37B8D8, kOne = 0x37BA30, kOn = 0x37BA88, kOff = 0x37BA98,
              kForget = 0x37BAA8, kRequests = 0x37BAB0, kBlocks = 0x37BB70, kFamilyEnd = 0x37BC00;
constexpr u32 kValue = 0x3DD580, kStepHalf = 0x37CA78, kTakes = 0x35A670, kClear = 0x3DEC20, kSideText = 0x3DD158,
              kElement = 0x37D460, kEntry = 0x3DD188, kAnswer = 0x3DFF20, kNext = 0x3DFF28, kRequest = 0x374CD8,
              kParams = 0x353C40, kParamsOn = 0x353C68;
constexpr u32 kBlk = 0x101000;     // side block: side 1, +0x22 = 3
constexpr u32 kElem = 0x102000;    // the element record 0x37D460 answers
constexpr u32 kEnable = kGp + static_cast<u32>(sr::kLatchEnableGp), kLast = kGp + static_cast<u32>(sr::kLatchLastGp);

class Latch : public UnitTest<0x378000> {
 protected:
  // The 1 at +0x1E comes back as the first argument of the kSideText call in the list test. The 3
  // at +0x22 is a default that the list and list-head tests overwrite.
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    wr16(kBlk + 0x1E, 1);
    wr16(kBlk + 0x22, 3);
  }
};


// Item n's halves from element + 66 n + 0x1A (item -1's 40 bytes below).
void place_halves(u32 n, const std::vector<u16>& halves) {
  // The zeroes matter: a zero half ends the list, so nothing from an earlier case may follow the
  // placed halves. Clearing starts 0x80 bytes below the element to cover item -1 as well.
  std::memset(ram(kElem - 0x80), 0, 0x480);
  // For n = 2 the first half lands at element + 132 + 26 = +0x9E. Item -1 arrives as 0xFFFFFFFF,
  // the product wraps to -66 and the first half lands at element - 40.
  for (u32 i = 0; i < halves.size(); ++i) wr16(kElem + 66 * n + 0x1A + 2 * i, halves[i]);
}

struct ListCase {
  const char* what;
  std::vector<u16> halves;
  // What the stubs of kTakes, kAnswer and kNext leave in v0. A non-zero takes is returned as it is
  // and ends the routine after that first call.
  u64 takes, answer, next;
  // The closing entry for the item is counted too, so three halves give four entries and an empty
  // list gives one.
  u32 entries;  // calls of 0x3DD188
  // Cycles of the list routine itself. A non-empty list ended by a zero half costs 56 + 2 + 17 per
  // half, 109 for three. Eight halves would come to 194 by that sum but take 191, as the count
  // ends that loop.
  u64 own;
  i32 n = 2;       // the item
  u16 half = 3;    // the block's +0x22
};

TEST_F(Latch, EntryListPassesUpToEightHalvesAndTheItem) {
  // The ten halves of the eight-halves case check the limit: 9 and 10 must not appear, and the
  // ninth entry is the item, at 100 + 60 * 8 = 580.
  const ListCase cases[] = {
      {"taken by 0x35A670", {5, 6}, 9, 0, 0, 0, 29},
      {"a zero first half: one entry at 100", {}, 0, 0, 0, 1, 56},
      {"three halves", {7, 8, 9}, 0, 4, 0x33, 4, 56 + 2 + 3 * 17},
      {"halves with the top bit set, read unsigned", {0x8001, 0xFFFF}, 0, 4, 0x33, 3, 56 + 2 + 2 * 17},
      {"eight halves end the loop: the last at 580", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 0, 0x44, 9, 191},
      {"item -1: its halves 66 bytes lower", {0x11, 0x8012}, 0, 4, 0x33, 3, 56 + 2 + 2 * 17, -1},
      {"a +0x22 of 0x8003 goes on signed", {}, 0, 0, 0, 1, 56, 2, 0x8003},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = marked(
        [&k](EeContext& c) {
          place_halves(static_cast<u32>(k.n), k.halves);
          wr16(kBlk + 0x22, k.half);
          harness::script(kTakes, {.v0 = k.takes, .f0 = 0, .writes = {}});
          harness::script(kElement, {.v0 = kElem, .f0 = 0, .writes = {}});
          harness::script(kAnswer, {.v0 = k.answer, .f0 = 0, .writes = {}});
          harness::script(kNext, {.v0 = k.next, .f0 = 0, .writes = {}});
          wr32(kEnable, 0);
          c.gpr[a0].lo = kBlk;
          c.gpr[a1].lo = sx(static_cast<u32>(k.n));
          c.gpr[a2].lo = 0x55;
        },
        {}, {});
    const harness::Outcome o = harness::checked_run(kList, s);
    std::vector<harness::StubCall> entries;
    for (const auto& c : o.calls)
      if (c.target == kEntry) entries.push_back(c);
    // Stops the case on a mismatch, since the loop below indexes the halves by entry number and
    // could run past them.
    ASSERT_EQ(entries.size(), k.entries);
    // A half of 0x8001 must be passed as 0x8000 and 0xFFFF as 0xFFFE, with no sign bits above; a
    // half of 1 becomes 0.
    for (u32 i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].a[0], 0x140u);
      EXPECT_EQ(entries[i].a[1], 100u + 60u * i) << i;
      EXPECT_EQ(entries[i].a[2], 1u);
      // The halves less one, the last the item itself.
      EXPECT_EQ(entries[i].a[3], i + 1 == entries.size() ? sx(static_cast<u32>(k.n)) : k.halves[i] - 1u) << i;
    }
    if (k.takes) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.takes);
      EXPECT_EQ(unit_test::call_targets(o), std::vector<u32>{kTakes});
    } else {
      const std::vector<u32> head = {kTakes, kClear, kSideText, kElement};
      const std::vector<u32> t = unit_test::call_targets(o);
      ASSERT_GE(t.size(), 4u);
      EXPECT_EQ(std::vector<u32>(t.begin(), t.begin() + 4), head);
      EXPECT_EQ(o.calls[2].a[0], 1u);
      // The half at +0x22 is read as signed: 0x8003 must reach kElement as 0xFFFFFFFFFFFF8003, not
      // as 32771.
      EXPECT_EQ(o.calls[3].a[0], sx(static_cast<u32>(static_cast<i16>(k.half))));
    }
    EXPECT_EQ(harness::own_cycles(kList, kList, kOne, s).own, k.own);
  }
}

// The head looks up a value for the block's +0x22, calls kStepHalf as well when a1 is not 0, and
// then continues into the list routine, seen here by its first call, kTakes.
TEST_F(Latch, ListHeadFetchesTheValuesAndGoesOn) {
  for (const u16 half : {u16{3}, u16{0x8003}})
  for (const u64 flag : {u64{0}, u64{1}}) {
    SCOPED_TRACE(testing::Message() << "flag " << flag << ", +0x22 " << half);
    const harness::Setup s = marked(
        [flag, half](EeContext& c) {
          wr16(kBlk + 0x22, half);
          harness::script(kValue, {.v0 = 0x66, .f0 = 0, .writes = {}});
          harness::script(kStepHalf, {.v0 = 0x77, .f0 = 0, .writes = {}});
          // A non-zero answer ends the list routine at its first call, so the recorded calls are
          // those of the head plus kTakes.
          harness::script(kTakes, {.v0 = 1, .f0 = 0, .writes = {}});
          c.gpr[a0].lo = kBlk;
          c.gpr[a1].lo = flag;
        },
        {}, {});
    const harness::Outcome o = harness::checked_run(kListHead, s);
    const std::vector<u32> want = flag ? std::vector<u32>{kValue, kStepHalf, kTakes} : std::vector<u32>{kValue, kTakes};
    EXPECT_EQ(unit_test::call_targets(o), want);
    EXPECT_EQ(o.calls[0].a[0], sx(static_cast<u32>(static_cast<i16>(half))));
    const harness::StubCall& t = o.calls.back();
    EXPECT_EQ(t.a[0], kBlk);
    EXPECT_EQ(t.a[1], 0x66u);
    // The kStepHalf result goes on as the third argument; without that call the argument must be
    // 0.
    EXPECT_EQ(t.a[2], flag ? 0x77u : 0u);
    EXPECT_EQ(harness::own_cycles(kListHead, kListHead, kList, s).own, flag ? 26u : 24u);
  }
}

TEST_F(Latch, OneValueAndTheLatchWords) {
  const harness::Outcome o = harness::checked_run(kOne, marked(
                                                            [](EeContext& c) {
                                                              c.gpr[a0].lo = 2;
                                                              c.gpr[a1].lo = 0x31;
                                                              c.gpr[a2].lo = 0x32;
                                                            },
                                                            {}, {}));
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kClear, kSideText, kEntry}));
  EXPECT_EQ(o.calls[1].a[0], 2u);
  EXPECT_EQ(o.calls[2].a[0], 0x140u);
  EXPECT_EQ(o.calls[2].a[1], 100u);
  EXPECT_EQ(o.calls[2].a[2], 2u);
  EXPECT_EQ(o.calls[2].a[3], 0x31u);
  EXPECT_EQ(o.calls[2].depth, 0u);
  EXPECT_EQ(o.cycles, 22u);
  // Expected words after each routine, starting from 7 and 9. Both seeds differ from what the
  // routines write, so an untouched word shows: kOn keeps the 9, kForget keeps the 7, kOff clears
  // both.
  const struct {
    u32 routine;
    u32 enable, last;
  } words[] = {{kOn, 1, 9}, {kOff, 0, 0}, {kForget, 7, 0}};
  for (const auto& k : words) {
    const harness::Outcome w = harness::checked_run(k.routine, marked(
                                                                   [](EeContext&) {
                                                                     wr32(kEnable, 7);
                                                                     wr32(kLast, 9);
                                                                   },
                                                                   {{kLast, 8}}, {}));
    EXPECT_EQ(rd32(kEnable), k.enable) << std::hex << k.routine;
    EXPECT_EQ(rd32(kLast), k.last) << std::hex << k.routine;
    if (k.routine == kOn) {
      EXPECT_EQ(w.ctx.gpr[v0].lo, 1u);
    }
    EXPECT_EQ(w.cycles, k.routine == kForget ? 2u : 3u);
  }
}

// A number is new when it is not 0 and differs from the last one stored. With the latch on it is
// stored whether or not a request went out; with the latch off neither happens.
TEST_F(Latch, RequestsOfANewNumber) {
  const struct {
    const char* what;
    u32 enable, last;
    u64 number, flags;
    // First arguments of the kRequest calls, in call order. Bit 0x10 gives 0x101B alone, even with
    // 0x20 set; otherwise bit 0x20 opens bits 1, 2, 4 and 8, which give 0x1039 to 0x103C. So 0x2A
    // = 0x20 + 8 + 2 gives 0x103A and 0x103C.
    std::vector<u64> codes;
    u32 last_after;
    // 0 leaves the cycle count unchecked.
    u64 cycles;
  } cases[] = {
      {"latch off: nothing, not stored", 0, 4, 5, 0x3F, {}, 4, 11},
      {"bit 0x10, new", 1, 4, 5, 0x10, {0x101B}, 5, 24},
      {"bit 0x10 over 0x20", 1, 4, 5, 0x3F, {0x101B}, 5, 24},
      {"bit 0x10, the same number", 1, 5, 5, 0x10, {}, 5, 0},
      {"request 0 is never new but stored", 1, 4, 0, 0x10, {}, 0, 0},
      {"bit 0x20 with bits 1, 2, 4, 8 in order", 1, 4, 5, 0x2F, {0x1039, 0x103A, 0x103B, 0x103C}, 5, 42},
      {"bit 0x20 with bits 2 and 8", 1, 4, 6, 0x2A, {0x103A, 0x103C}, 6, 0},
      {"bit 0x20 with bits 1 and 4", 1, 4, 6, 0x25, {0x1039, 0x103B}, 6, 0},
      {"bit 0x20, the same number", 1, 6, 6, 0x2F, {}, 6, 0},
      {"neither 0x10 nor 0x20", 1, 4, 5, 0x0F, {}, 5, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kRequests, marked(
                                                                   [&k](EeContext& c) {
                                                                     wr32(kEnable, k.enable);
                                                                     wr32(kLast, k.last);
                                                                     c.gpr[a0].lo = k.number;
                                                                     c.gpr[a1].lo = k.flags;
                                                                   },
                                                                   {{kLast, 4}}, {}));
    std::vector<u64> codes;
    for (const auto& c : o.calls) {
      EXPECT_EQ(c.target, kRequest);
      EXPECT_EQ(c.a[1], 0u);
      codes.push_back(c.a[0]);
    }
    EXPECT_EQ(codes, k.codes);
    EXPECT_EQ(rd32(kLast), k.last_after);
    if (k.cycles) {
      EXPECT_EQ(o.cycles, k.cycles);
    }
  }
}

// Both 16-byte blocks are copied to the frame whatever the selector; it decides which copy's
// address kParams gets, +0 or +0x10. Selector 0x100 has a zero low byte, so a test of that byte
// alone would choose wrongly.
TEST_F(Latch, ParameterBlockBySelector) {
  for (const u64 sel : {u64{0}, u64{1}, u64{0x100}}) {
    SCOPED_TRACE(sel);
    const harness::Outcome o = harness::checked_run(kBlocks, marked(
                                                                 [sel](EeContext& c) {
                                                                   for (u32 i = 0; i < 32; ++i)
                                                                     *ram(sr::kParamBlocks + i) = static_cast<u8>(0xC0 + i);
                                                                   c.gpr[a0].lo = kBlk;
                                                                   c.gpr[a1].lo = sel;
                                                                 },
                                                                 {}, {}));
    EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kParams, kParamsOn}));
    const u32 frame = kSp - 0x40;
    EXPECT_EQ(o.calls[0].a[0], 1u);
    EXPECT_EQ(o.calls[0].a[1], sel ? frame + 0x10 : frame);
    EXPECT_EQ(o.calls[1].a[0], 1u);
    EXPECT_EQ(o.calls[1].a[1], 1u);
    // The copies on the frame: block 0, then block 1.
    for (u32 i = 0; i < 32; ++i) EXPECT_EQ(*ram(frame + i), 0xC0u + i) << i;
    EXPECT_EQ(o.cycles, sel ? 29u : 26u);
  }
}

TEST_F(Latch, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s = marked(
      [](EeContext& c) {
        place_halves(2, {3, 4});
        sweep_frame(c, 0x90);
        harness::script(kElement, {.v0 = kElem, .f0 = 0, .writes = {}});
        c.gpr[a0].lo = kBlk;
        c.gpr[a1].lo = 2;
        // s0 depends on where the sweep enters: from kList on it points at item 2's first half,
        // where place_halves put the 3, and in the head it is 0.
        c.gpr[s0].lo = harness::sweep_address() < kList ? 0 : kElem + 66 * 2 + 0x1A;
        c.gpr[s1].lo = kBlk;
        c.gpr[s4].lo = 7;  // the loop's count: one more at most
        c.gpr[s6].lo = 2;
        c.gpr[a3].lo = 0;
        c.gpr[v0].lo = 0;
      },
      {{kLast, 8}}, {});
  s.frame = 0x90;
  const std::vector<u32> mine = harness::entries_in<L>({{kListHead, kFamilyEnd}});
  // The entry list holds one more than this 31. On an empty list the unsigned subtraction wraps to
  // a huge value, so the check fails then too.
  EXPECT_EQ(mine.size() - 1, 31u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
