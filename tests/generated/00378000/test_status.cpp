// The settings record's resets, countdown raise and status lines, the result
// code hand-off and two side-block checks of unit 0x378000 (compiled with
// the harness probes). The text output 0x3C6C60 is the recording stand-in;
// 0x36CFC0, 0x3DD580 and 0x37D4C8 answer as scripted; every other unit is a
// recording stub.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "generated/units/common/settings_records.h"
#include "tests/generated/common/settings_fixture.h"
#include "tests/generated/common/text_stub.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

// Runs each routine at its own address on emulated memory and compares what it leaves: stored
// bytes, returned registers, calls and cycles. A test gives harness::checked_run a callback that
// writes the fixture and the argument registers, then reads the Outcome, the memory and, for the
// printed lines, the shared texts() list. The last test starts from entries inside the routines as
// well as at their heads, so its callback must also fill registers that earlier instructions would
// have set.
TEXT_STUB_UNIT()

namespace {

using namespace unit_test;
using namespace settings_fixture;
using text_stub::Text;
using text_stub::texts;
using L = kit::UnitInfo<0x378000>;

// kFamilyEnd is not run as a routine: with kRatioReset it bounds the addresses whose entries the
// last test sweeps.
constexpr u32 kRatioReset = 0x37B478, kTotalsReset = 0x37B488, kRaise = 0x37B4A8, kLines = 0x37B4F8,
              kCode = 0x37B6D0, kIdTest = 0x37B770, kRowTest = 0x37B7D8, kFamilyEnd = 0x37B870;
constexpr u32 kBlk = 0x101000;  // the record the callers pass
constexpr u32 kSide = 0x101400;

class Status : public UnitTest<0x378000> {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    texts().clear();
  }
};

const harness::Spans kBlkWrites = {{kBlk, 0x40}};

// Fills the record with 0x80 to 0xBF. Every byte is nonzero and different, so a cleared byte
// cannot pass for an untouched one and a byte moved to the wrong offset shows.
void numbered_block() {
  for (u32 i = 0; i < 0x40; ++i) *ram(kBlk + i) = static_cast<u8>(0x80 + i);
}

TEST_F(Status, ResetsClearTheirHalvesAndBytes) {
  const struct {
    u32 routine;
    // The two resets never overlap: the first takes 0x22-0x25, the second 0x1E-0x20 and 0x26-0x2F.
    // Byte 0x21 belongs to neither and must survive both.
    std::vector<u32> cleared;  // byte offsets
    u64 cycles;
  } cases[] = {
      {kRatioReset, {0x22, 0x23, 0x24, 0x25}, 3},
      {kTotalsReset, {0x1E, 0x1F, 0x20, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F}, 8},
  };
  for (const auto& k : cases) {
    const harness::Outcome o = harness::checked_run(k.routine, marked(
                                                                   [](EeContext& c) {
                                                                     numbered_block();
                                                                     c.gpr[a0].lo = kBlk;
                                                                   },
                                                                   kBlkWrites, {{ram(kBlk), 0x40}}));
    // Walks the whole record, so a byte cleared beyond the list fails just as a missed one does.
    for (u32 i = 0; i < 0x40; ++i) {
      const bool cleared = std::find(k.cleared.begin(), k.cleared.end(), i) != k.cleared.end();
      EXPECT_EQ(*ram(kBlk + i), cleared ? 0u : 0x80u + i) << std::hex << k.routine << " +" << i;
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, sp, gp, ra}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Status, RaiseLiftsCountdownsOfOneToFiftyNine) {
  // Zero stays zero, so a stopped countdown is not started. 0x8000 and 0xFFFF must stay too: a
  // signed test for nonzero and below 60 would lift them.
  const struct {
    u16 before, after;
  } cases[] = {{0, 0}, {1, 60}, {30, 60}, {59, 60}, {60, 60}, {61, 61}, {0xFFFF, 0xFFFF}, {0x8000, 0x8000}};
  // The case's value in the first and third countdowns (5 in the second),
  // then in the second alone.
  for (const bool middle : {false, true})
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.before << (middle ? " in the second" : ""));
    const harness::Outcome o = harness::checked_run(kRaise, marked(
                                                                [&k, middle](EeContext& c) {
                                                                  numbered_block();
                                                                  for (const u32 off : sr::kCountdowns)
                                                                    wr16(kBlk + off, middle ? 5 : k.before);
                                                                  // Must follow the loop, which has just written the
                                                                  // second countdown as well. With before = 30 the
                                                                  // three hold 30, 5, 30, or 5, 30, 5 when middle is
                                                                  // set.
                                                                  wr16(kBlk + sr::kCountdowns[1], middle ? k.before : 5);
                                                                  c.gpr[a0].lo = kBlk;
                                                                },
                                                                kBlkWrites, {{ram(kBlk), 0x40}}));
    EXPECT_EQ(rd16(kBlk + sr::kCountdowns[0]), middle ? 60u : k.after);
    EXPECT_EQ(rd16(kBlk + sr::kCountdowns[1]), middle ? k.after : 60u);
    EXPECT_EQ(rd16(kBlk + sr::kCountdowns[2]), middle ? 60u : k.after);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 60u);
    EXPECT_EQ(o.cycles, 18u);
    // Only a countdown of 1-59 is stored: one of 60 is left alone.
    const u32 raised = (k.before >= 1 && k.before <= 59 ? (middle ? 1u : 2u) : 0u) + (middle ? 2u : 1u);
    // Counts stores because memory cannot show 60 being written over 60. Before = 30 in the outer
    // two gives 2 + 1 = 3 stores; before = 60 in the second gives 0 + 2, from the outer fives.
    EXPECT_EQ(o.stores.size(), raised);
  }
}

struct LinesCase {
  const char* what;
  u16 ratio;
  i16 cd0, cd1, cd2, shown;
  std::vector<u32> params;  // the parameter records printed, in order
  // Argument t1 of the third line, chosen by the ratio: 19 up to 100, 7 from 101. The ratio is
  // unsigned, so 0xFFFF gives 7.
  u32 third_t1;
  u64 cycles;
};

TEST_F(Status, StatusLinesWithTheirParametersAndPositions) {
  const u32* p = sr::kStatusParams;
  // The first three lines are printed in every case. A second or third countdown above zero,
  // signed, adds p[2] or p[3] for 7 cycles each; -1 adds nothing. The last four need the first
  // countdown nonzero, where -1 does count, and a shown value above 1. Hence 109 cycles for
  // everything, and 109 - 14 without the two countdown lines.
  const LinesCase cases[] = {
      {"the first three only", 100, 0, 0, -1, 5, {p[0], p[0], p[1]}, 19, 60},
      {"ratio 101: t1 7", 101, 0, 0, 0, 5, {p[0], p[0], p[1]}, 7, 60},
      {"both countdowns", 0, 0, 1, 2, 5, {p[0], p[0], p[1], p[2], p[3]}, 19, 60 + 7 + 7},
      {"the last lines: +0x2A set and +0x26 above 1", 0, 3, 0, 0, 2,
       {p[0], p[0], p[1], p[4], p[5], p[6], p[7]}, 19, 109 - 14},
      {"+0x26 of 1: not the last lines", 0, 3, 0, 0, 1, {p[0], p[0], p[1]}, 19, 60 + 3},
      {"everything", 0xFFFF, -1, 1, 1, 99, {p[0], p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]}, 7, 109},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(
        kLines, marked(
                    [&k](EeContext& c) {
                      texts().clear();
                      numbered_block();
                      *ram(kBlk + sr::kSideA) = 1;
                      *ram(kBlk + sr::kSideB) = 0;
                      // The side bytes pick the counter words: side B holds 0 and so prints 11111,
                      // side A holds 1 and prints 22222. Different values make a swapped index
                      // visible.
                      wr32(kBlk + sr::kCounters, 11111);
                      wr32(kBlk + sr::kCounters + 4, 22222);
                      wr16(kBlk + sr::kRatio, k.ratio);
                      wr16(kBlk + sr::kLast, 77);
                      wr16(kBlk + sr::kCountdowns[0], static_cast<u16>(k.cd0));
                      wr16(kBlk + sr::kCountdowns[1], static_cast<u16>(k.cd1));
                      wr16(kBlk + sr::kCountdowns[2], static_cast<u16>(k.cd2));
                      wr16(kBlk + sr::kShownSteps, static_cast<u16>(k.shown));
                      wr16(kBlk + sr::kShownTotal, 999);
                      c.gpr[a0].lo = kBlk;
                    },
                    {}, {}));
    std::vector<u32> params;
    for (const Text& t : texts()) params.push_back(t.format);
    // Has to stop the test on a mismatch: the code below indexes texts() from both ends and looks
    // each format up in kStatusParams, where an unknown one would give n = 8, past the end of at.
    ASSERT_EQ(params, k.params);
    // Positions and codes by parameter record.
    const struct {
      // Indexed by parameter record, not by print order. Two entries are placeholders: x of record
      // 0, which is printed twice at 30 and 350, and t1 of record 1, which depends on the ratio.
      u32 x, y, t0, t1;
    } at[8] = {{0, 42, 4, 17}, {30, 62, 4, 0}, {40, 94, 4, 12}, {40, 114, 4, 12},
               {10, 144, 7, 19}, {80, 148, 6, 11}, {22, 181, 6, 19}, {112, 188, 4, 9}};
    for (u32 i = 0; i < texts().size(); ++i) {
      const Text& t = texts()[i];
      const u32 n = static_cast<u32>(std::find(sr::kStatusParams, sr::kStatusParams + 8, t.format) - sr::kStatusParams);
      EXPECT_EQ(t.x, i == 0 ? 30u : i == 1 ? 350u : at[n].x) << i;
      EXPECT_EQ(t.y, at[n].y) << i;
      EXPECT_EQ(t.a3, 10u);
      EXPECT_EQ(t.t0, at[n].t0) << i;
      if (n != 1) {
        EXPECT_EQ(t.t1, at[n].t1) << i;
      }
    }
    // The counters of side B, then A; the last value and the ratio; the
    // shown steps and total.
    EXPECT_EQ(texts()[0].t2, 11111u);
    EXPECT_EQ(texts()[1].t2, 22222u);
    EXPECT_EQ(texts()[2].t1, k.third_t1);
    EXPECT_EQ(texts()[2].t2, 77u);
    EXPECT_EQ(texts()[2].t3, k.ratio);
    // More than five lines means that the last four were printed, since both countdown lines alone
    // make five. Counting from the end finds them whether the list has seven or nine entries: size
    // - 4 is p[4] and size - 2 is p[6].
    if (params.size() > 5) {
      EXPECT_EQ(texts()[params.size() - 4].t2, static_cast<u32>(static_cast<i32>(k.shown)));
      EXPECT_EQ(texts()[params.size() - 2].t2, 999u);
      EXPECT_EQ(o.calls.back().depth, 0u);  // the last line by a jump
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Status, ResultCodesHandedOnWithoutFive) {
  constexpr u32 kLookup = 0x36CFC0, kHandOff = 0x3DF2F0;
  // -1 is below 6 signed: handed on less one.
  for (const i64 code : {1, 2, 3, 4, 5, 6, 7, 8, 9, -1}) {
    SCOPED_TRACE(code);
    const harness::Outcome o = harness::checked_run(kCode, marked(
                                                               [code](EeContext& c) {
                                                                 harness::script(kLookup, {.v0 = static_cast<u64>(code), .f0 = 0, .writes = {}});
                                                                 c.gpr[a0].lo = 0x111;
                                                                 c.gpr[a1].lo = 0x222;
                                                                 // The upper half is filled to show that only the low
                                                                 // 16 bits, 0x1234, reach the lookup.
                                                                 c.gpr[a2].lo = 0xABCD1234;
                                                               },
                                                               {}, {}));
    ASSERT_GE(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kLookup);
    EXPECT_EQ(o.calls[0].a[0], 0x1234u);
    if (code == 5) {
      EXPECT_EQ(o.calls.size(), 1u);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_EQ(o.cycles, 18u);
    } else {
      ASSERT_EQ(o.calls.size(), 2u);
      EXPECT_EQ(o.calls[1].target, kHandOff);
      EXPECT_EQ(o.calls[1].a[0], 0x111u);
      EXPECT_EQ(o.calls[1].a[1], 0x222u);
      // Closes the gap that 5 leaves: 1-4 become 0-3 and 6-9 become 4-7. For -1 the result is -2;
      // an unsigned comparison would have taken the other branch and given -3.
      EXPECT_EQ(o.calls[1].a[2], static_cast<u64>(code < 5 ? code - 1 : code - 2));
      EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
      EXPECT_EQ(o.cycles, 27u);
    }
  }
}

TEST_F(Status, SideBlockChecks) {
  constexpr u32 kP = 0x101800;
  const struct {
    // The two ids are compared after loads of different signedness, so -1 here does not equal
    // 0xFFFF there although the stored bits are the same.
    i16 id;
    u16 pid;
    // Either of the bits 0x40 and 0x80 answers 1 when the ids differ. 0x13F sets bits on both
    // sides of the pair but neither of them, and answers 0.
    u32 bits;
    u64 want, cycles;
  } ids[] = {{5, 5, 0, 1, 7}, {-1, 0xFFFF, 0, 0, 9}, {5, 6, 0x40, 1, 9}, {5, 6, 0x80, 1, 9}, {5, 6, 0x13F, 0, 9}};
  for (const auto& k : ids) {
    const harness::Outcome o = harness::checked_run(kIdTest, marked(
                                                                 [&k](EeContext& c) {
                                                                   wr32(kSide + 0xC0, kP);
                                                                   wr16(kSide + 0x10C, static_cast<u16>(k.id));
                                                                   wr16(kP + 0x10, k.pid);
                                                                   wr32(kP + 0x24, k.bits);
                                                                   c.gpr[a0].lo = kSide;
                                                                 },
                                                                 {}, {}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want) << k.id << " " << k.pid << " " << k.bits;
    EXPECT_EQ(o.cycles, k.cycles);
  }
  constexpr u32 kValue = 0x3DD580, kFound = 0x37D4C8, kShow = 0x3DD3C8;
  const struct {
    // Rows 0 and 1 reach the third call. Row 0xFF must stop after the second like row 2, though as
    // a signed byte it would be below 2.
    u8 row;
    u64 found;
    std::vector<u32> calls;
    u64 a1, cycles;
  } rows[] = {{0, 0, {kValue, kFound, kShow}, 5, 25}, {1, 7, {kValue, kFound, kShow}, 4, 25},
              {2, 0, {kValue, kFound}, 0, 22},        {0xFF, 1, {kValue, kFound}, 0, 22}};
  for (const auto& k : rows) {
    SCOPED_TRACE(int(k.row));
    const harness::Outcome o = harness::checked_run(
        kRowTest, marked(
                      [&k](EeContext& c) {
                        *ram(sr::kRecord + sr::kCurrentRow) = k.row;
                        // Loaded signed: 0xFFF3 reaches the first call as -13.
                        wr16(kSide + 0x24, 0xFFF3);
                        wr16(kSide + 0x1E, 1);
                        harness::script(kValue, {.v0 = 0x44, .f0 = 0, .writes = {}});
                        harness::script(kFound, {.v0 = k.found, .f0 = 0, .writes = {}});
                        c.gpr[a0].lo = kSide;
                      },
                      {}, {}));
    std::vector<u32> seen;
    for (const auto& c : o.calls) seen.push_back(c.target);
    EXPECT_EQ(seen, k.calls);
    EXPECT_EQ(o.calls[0].a[0], sx(0xFFFFFFF3u));
    EXPECT_EQ(o.calls[1].a[0], kSide);
    EXPECT_EQ(o.calls[1].a[1], 0x44u);
    if (o.calls.size() == 3) {
      EXPECT_EQ(o.calls[2].a[0], 1u);
      EXPECT_EQ(o.calls[2].a[1], k.a1);
      EXPECT_EQ(o.calls[2].depth, 0u);
    }
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Status, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s = marked(
      [](EeContext& c) {
        numbered_block();
        sweep_frame(c, 0x40);
        wr32(kSide + 0xC0, kSide);
        // Entries from kIdTest on work on a side block and the earlier ones on the record, so a0
        // follows the entry being swept; s0 switches later, at kRowTest.
        c.gpr[a0].lo = harness::sweep_address() >= kIdTest ? kSide : kBlk;
        c.gpr[s0].lo = harness::sweep_address() >= kRowTest ? sr::kRecord : sr::kStatusParams[0];
        c.gpr[s1].lo = kSide;
        c.gpr[s2].lo = kBlk;
      },
      kBlkWrites, {});
  // Has to agree with the 0x40 handed to sweep_frame above.
  s.frame = 0x40;
  const std::vector<u32> mine = harness::entries_in<L>({{kRatioReset, kFamilyEnd}});
  EXPECT_EQ(mine.size() - 1, 19u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
