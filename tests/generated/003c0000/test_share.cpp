// The share readout 0x3C2D48 and the overlay draw state 0x3C2EF8 of unit
// 0x3C0000. Unit 0x3C4000 is the text stand-in (the printer's arguments,
// its answered width and the return address of each text), unit 0x3CC000
// answers in turn and logs each call's return address; every other unit is
// a recording stub. The two records' shares and their neighbouring bytes
// are fixtures; the percentages expected are the host's (100 h) / 4096.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/003cc000/e_003cc000.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/return_addresses.h"
#include "tests/generated/common/text_stub.h"
#include "tests/generated/common/unit_test.h"

// Runs the two routines against fixtures in emulated memory and compares the stored shares, the
// printed texts, the saved registers and the cycle counts with values worked out on the host. A
// test builds a Setup whose init callback writes the memory and registers, hands it to the
// harness, then reads the Outcome together with the logs of the text and return-address stubs. The
// logs and the width answer outlive a single run, so the fixture's init empties the logs and
// TearDown clears the answer. Memory must be copied with records_now before records_with is
// called, because the latter builds its expectation by overwriting the same records.
TEXT_STUB_UNIT()
ANSWERS_IN_TURN_UNIT(003cc000)

namespace {

using namespace unit_test;
using text_stub::Text;
using L = kit::UnitInfo<0x3C0000>;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kReadout = 0x3C2D48, kDrawState = 0x3C2EF8;
constexpr u32 kPrinter = 0x3C6C60, kFilter = 0x3CD918, kStateEntry = 0x3CD868;
constexpr u32 kFirstFormat = 0x51F6A0, kNumberFormat = 0x51F6B0;
// The records start 0x800 apart and kRecordBytes is 0x410, so the two patterns cannot overlap. The
// share takes bytes 0x408 and 0x409, which leaves six patterned bytes behind it to show a store
// that is too wide.
constexpr u32 kA = 0x100000, kB = 0x100800, kShare = 0x408;
constexpr u32 kRecordBytes = 0x410;
// The colour lies 8 bytes above the depth. The depth is 4 bytes wide, so a 4-byte gap remains
// between them, which the draw state test also checks.
constexpr u32 kColour = kGp - 0x69B8, kDepth = kGp - 0x69C0;
constexpr u64 kFirstWidth = 37;  // the first text's advance the stand-in answers

// The host's whole percentage of a share.
u32 percent(u32 h) { return (100 * h) / 4096; }

// Both records with every byte distinct around the shares, so that a wrong
// width or offset of the halfword shows.
void write_records(u32 ha, u32 hb) {
  for (u32 i = 0; i < kRecordBytes; ++i) {
    // The steps 3 and 5 are odd, so a byte value comes back only after 256 bytes, and the
    // different starts and steps keep A's pattern from passing for B's.
    ram(kA)[i] = static_cast<u8>(0x31 + 3 * i);
    ram(kB)[i] = static_cast<u8>(0x97 + 5 * i);
  }
  // The shares go in after the fill, which would otherwise overwrite them.
  wr16(kA + kShare, ha);
  wr16(kB + kShare, hb);
}

// The records as written, with their shares now `ha` and `hb`.
std::vector<u8> records_with(u32 ha, u32 hb) {
  // Using the same writer for input and expectation means the two can differ only in the share
  // halfwords.
  write_records(ha, hb);
  std::vector<u8> r(ram(kA), ram(kA) + kRecordBytes);
  r.insert(r.end(), ram(kB), ram(kB) + kRecordBytes);
  return r;
}

std::vector<u8> records_now() {
  std::vector<u8> r(ram(kA), ram(kA) + kRecordBytes);
  r.insert(r.end(), ram(kB), ram(kB) + kRecordBytes);
  return r;
}

class Share : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    // Other texts answer 0x77 instead of 37, so a position computed from the wrong text's width
    // would miss the expected 0xE4 - 37 = 191.
    text_stub::width() = [](const Text& t) -> u64 { return t.format == kFirstFormat ? kFirstWidth : 0x77; };
  }
  void TearDown() override {
    // The stored function is shared state, so it is cleared here rather than left for a later
    // test.
    text_stub::width() = nullptr;
  }
  // As a member it is constructed before SetUp and destroyed after TearDown, so it spans the whole
  // test.
  const return_addresses::CallsOut calls_out_;

 public:
  static harness::Setup setup(std::function<void(EeContext&)> more, u32 frame = 0) {
    return {.init = from_marked(kSp, kGp,
                                [more](EeContext& c) {
                                  // The logs are emptied in init and not in SetUp because one test
                                  // makes several runs, while expect_texts demands exactly three
                                  // entries.
                                  text_stub::texts().clear();
                                  return_addresses::rerun();
                                  // Covers kSp - 0x100 up to kSp + 0x80, both the frame a routine
                                  // opens below sp and the one a mid-routine entry finds above it.
                                  // Without the fill, registers saved by an earlier case could
                                  // satisfy the stack checks. It must come before the callback,
                                  // which may write saved registers there.
                                  std::memset(ram(kSp - 0x100), 0xCC, 0x180);
                                  if (more) more(c);
                                }),
            .memory = {{ram(kA), kRecordBytes}, {ram(kB), kRecordBytes}},
            .writes = {{kA + kShare, 2}, {kB + kShare, 2}},
            .frame = frame};
  }
};

// The three texts: A's percentage on its own, then A's and B's numbers in
// their colours, the first number placed after the first text.
void expect_texts(u32 ha, u32 hb, u32 colour_a, u32 colour_b, u64 first_width = kFirstWidth) {
  const std::vector<Text>& t = text_stub::texts();
  // A wrong count leaves this helper at once, so the indexing below stays in range.
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].format, kFirstFormat);
  EXPECT_EQ(t[0].x, 0x0Au);
  EXPECT_EQ(t[0].y, 5u);
  EXPECT_EQ(t[0].a3, percent(ha));
  EXPECT_EQ(t[0].ra, 0x3C2E64u);
  // The subtraction wraps in 64 bits and is then cut to 32. Width 300 gives 228 - 300 = -72, that
  // is 0xFFFFFFB8, and a width of -16 gives 244.
  const u32 x = static_cast<u32>(0xE4 - first_width);
  for (u32 i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t[i].format, kNumberFormat);
    EXPECT_EQ(t[i].x, i == 1 ? x : 0x19Cu);
    EXPECT_EQ(t[i].y, 100u);
    EXPECT_EQ(t[i].a3, 0x0Au);
    EXPECT_EQ(t[i].t0, 5u);
    EXPECT_EQ(t[i].t1, i == 1 ? colour_a : colour_b);
    EXPECT_EQ(t[i].t2, percent(i == 1 ? ha : hb));
  }
  EXPECT_EQ(t[1].ra, 0x3C2EA4u);
  EXPECT_EQ(t[2].ra, 0x1000u) << "the last text is a jump: the printer returns to the caller";
}

TEST_F(Share, TheReadoutKeepsEqualLookingSharesApart) {
  // After: the shares as stored; the colours of A's and B's numbers; the
  // cycles: 31 to the order test when the percentages are equal, else 27;
  // 5 + 9 when A is larger, 5 + 3 + 9 when B is, 5 + 3 + 2 for equal
  // shares; 12 + 16 + 21 for the texts.
  const struct {
    // The rows pin this rule: if the percentages match but the shares differ, the larger share
    // gains 10, except at exactly 100 %, where the smaller loses 10. So 2088 against 2080 becomes
    // 2098 and reads 51 against 50, while 4096 against 4100 becomes 4086 and reads 99. The colours
    // follow the order before the step: in the wrapping row B ends at 9 yet keeps 0x0B, the larger
    // one's colour.
    const char* what;
    u32 ha, hb, after_a, after_b, colour_a, colour_b;
    u64 cycles;
  } cases[] = {
      {"both 50 %, A larger: A one step up", 2088, 2080, 2098, 2080, 0x0B, 0x0C, 31 + 14 + 49},
      {"both 50 %, B larger: B one step up", 2080, 2088, 2080, 2098, 0x0C, 0x0B, 31 + 17 + 49},
      {"both 100 %, A larger: B one step down", 4100, 4096, 4100, 4086, 0x0B, 0x0C, 31 + 14 + 49},
      {"both 100 %, B larger: A one step down", 4096, 4100, 4086, 4100, 0x0C, 0x0B, 31 + 17 + 49},
      {"one step only, even when it still reads the same", 2050, 2049, 2060, 2049, 0x0B, 0x0C, 31 + 14 + 49},
      {"both 102 %: a step up, no cut above 100", 4200, 4190, 4210, 4190, 0x0B, 0x0C, 31 + 14 + 49},
      {"both 0 %, B larger", 0, 40, 0, 50, 0x0C, 0x0B, 31 + 17 + 49},
      {"equal shares: nothing moves, both colours 0", 3000, 3000, 3000, 3000, 0, 0, 31 + 10 + 49},
      {"equal shares at 100 %", 4096, 4096, 4096, 4096, 0, 0, 31 + 10 + 49},
      {"different percentages, A larger", 3000, 1000, 3000, 1000, 0x0B, 0x0C, 27 + 14 + 49},
      {"different percentages, B larger", 1000, 3000, 1000, 3000, 0x0C, 0x0B, 27 + 17 + 49},
      {"one apart across a percentage", 2089, 2088, 2089, 2088, 0x0B, 0x0C, 27 + 14 + 49},
      // Shares with bit 15 set are unsigned: 800 % and 799 %.
      {"bit 15 set, different percentages", 0x8000, 0x7FFF, 0x8000, 0x7FFF, 0x0B, 0x0C, 27 + 14 + 49},
      {"bit 15 set, both 800 %: read as signed they would differ", 0x8000, 0x8001, 0x8000, 0x800B, 0x0C, 0x0B,
       31 + 17 + 49},
      {"bit 15 set, both 1599 %: B's step wraps in 16 bits", 0xFFF0, 0xFFFF, 0xFFF0, 0x0009, 0x0C, 0x0B,
       31 + 17 + 49},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kReadout, setup([&k](EeContext& c) {
                                                      write_records(k.ha, k.hb);
                                                      c.gpr[a0].lo = kA;
                                                      c.gpr[a1].lo = kB;
                                                    }));
    const std::vector<u8> got = records_now();
    EXPECT_EQ(got, records_with(k.after_a, k.after_b)) << "both records, every byte";
    // The texts are checked against the shares after the step, so the percentages must be computed
    // from the adjusted values.
    expect_texts(k.after_a, k.after_b, k.colour_a, k.colour_b);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, sp, gp, ra}));
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    // The 0x70-byte frame is already released, but its bytes remain below sp and can still be
    // read. s0 to s5 fill 16-byte slots from offset 0x00 to 0x50, with ra above them.
    EXPECT_EQ(rd64(kSp - 0x70 + 0x60), 0x1000u) << "ra saved at sp+0x60";
    for (u32 r = s0; r <= s5; ++r) EXPECT_EQ(rd64(kSp - 0x70 + 0x10 * (r - s0)), harness::register_mark(r));
  }
}

TEST_F(Share, TheSecondNumberStandsAfterTheFirstTextWhateverItsWidth) {
  // The widths cover no shift, an x of exactly 0, an x below 0 and a negative width that moves the
  // number right.
  for (const u64 width : {u64{0}, u64{0xE4}, u64{300}, sx(0xFFFFFFF0)}) {
    SCOPED_TRACE(width);
    // Captures the width by value because the function is kept outside this scope. It replaces the
    // answer SetUp installed.
    text_stub::width() = [width](const Text& t) -> u64 { return t.format == kFirstFormat ? width : 0; };
    harness::checked_run(kReadout, setup([](EeContext& c) {
                           // 2500 reads 61 % and 1200 reads 29 %, so no step is taken and the same
                           // shares are expected back.
                           write_records(2500, 1200);
                           c.gpr[a0].lo = kA;
                           c.gpr[a1].lo = kB;
                         }));
    expect_texts(2500, 1200, 0x0B, 0x0C, width);
  }
}

TEST_F(Share, TheReadoutGoesOnFromEachTextsReturnPoint) {
  // Entered after the first text (v0 its width) or the second, with the
  // frame and the registers the routine has made.
  const struct {
    u32 start;
    std::size_t texts;
    u64 cycles;
  } cases[] = {{0x3C2E64, 2, 16 + 21}, {0x3C2EA4, 1, 21}};
  // The cycle counts equal the 4-byte instructions passed: 0x3C2E64 to 0x3C2EA4 is 0x40 bytes, or
  // 16, and from there to the next routine at 0x3C2EF8 is 0x54 bytes, or 21.
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.start);
    const harness::Outcome o = harness::checked_run(k.start, setup(
                                                                 [](EeContext& c) {
                                                                   // 0x9001 has bit 15 set and must print as 900 %,
                                                                   // which shows that the late read of the share is
                                                                   // unsigned too.
                                                                   write_records(0x9001, 123);
                                                                   c.gpr[s0].lo = kA;
                                                                   c.gpr[s1].lo = kB;
                                                                   c.gpr[s2].lo = 0x0B;
                                                                   c.gpr[s3].lo = 0x0C;
                                                                   c.gpr[s4].lo = 0x520000;
                                                                   // From 0x3C2E64 this is the first text's width and
                                                                   // puts A's number at 228 - 100 = 128. From 0x3C2EA4
                                                                   // it has no effect on the expected result, as B's
                                                                   // number stands at a fixed x.
                                                                   c.gpr[v0].lo = 100;
                                                                   // The saved values differ from the live s registers
                                                                   // set above, so finding them at the end proves they
                                                                   // were reloaded from the frame.
                                                                   for (u32 r = s0; r <= s5; ++r)
                                                                     wr64(kSp + 0x10 * (r - s0), 0x500 + r);
                                                                   wr64(kSp + 0x60, 0x1000);
                                                                 },
                                                                 0x70));
    const std::vector<Text>& t = text_stub::texts();
    ASSERT_EQ(t.size(), k.texts);
    // Only the earlier entry still prints A's number. B's is the last text in both cases, hence
    // the checks through back().
    if (k.texts == 2) {
      EXPECT_EQ(t[0].x, 0xE4u - 100);
      EXPECT_EQ(t[0].t1, 0x0Bu);
      EXPECT_EQ(t[0].t2, percent(0x9001));
    }
    EXPECT_EQ(t.back().x, 0x19Cu);
    EXPECT_EQ(t.back().t1, 0x0Cu);
    EXPECT_EQ(t.back().t2, percent(123));
    EXPECT_EQ(t.back().ra, 0x1000u);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x70);
    for (u32 r = s0; r <= s5; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, 0x500u + r);
  }
}

TEST_F(Share, TheOverlayDrawStateIsSetOnPathOne) {
  const harness::Outcome o = harness::checked_run(kDrawState, {.init = from_marked(kSp, kGp,
                                                                                   [](EeContext&) {
                                                                                     return_addresses::rerun();
                                                                                     // The pattern starts 4 bytes before the depth and
                                                                                     // runs past the colour, so each neighbouring word
                                                                                     // has a known value. Read little-endian, bytes A1 to
                                                                                     // A4 give 0xA4A3A2A1.
                                                                                     for (u32 i = 0; i < 0x20; ++i)
                                                                                       ram(kDepth - 4)[i] =
                                                                                           static_cast<u8>(0xA1 + i);
                                                                                   }),
                                                               .memory = {{ram(kDepth - 4), 0x20}},
                                                               .writes = {{kColour, 8}, {kDepth, 4}}});
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kFilter, kStateEntry}));
  for (const harness::StubCall& k : o.calls) {
    EXPECT_EQ(k.a[0], 1u);
    EXPECT_EQ(k.a[1], 1u);
  }
  EXPECT_EQ(return_addresses::returns(), (std::vector<u64>{0x3C2F0C, 0x3C2F18}));
  // The pattern left nonzero bytes in the upper word, so a zero there shows that all 8 bytes were
  // stored.
  EXPECT_EQ(rd64(kColour), 0x0000000080808080u) << "the upper word 0";
  EXPECT_EQ(rd32(kDepth), 0xFFFF0u);
  EXPECT_EQ(rd32(kDepth - 4), 0xA4A3A2A1u) << "nothing before the depth";
  EXPECT_EQ(rd32(kDepth + 4), 0xACABAAA9u) << "nothing between the depth and the colour";
  EXPECT_EQ(rd32(kColour + 8), 0xB8B7B6B5u) << "nothing past the colour";
  // The terms are the stretches between the return points: 5 instructions to 0x3C2F0C, 3 to
  // 0x3C2F18 and 10 to the routine's end at 0x3C2F40.
  EXPECT_EQ(o.cycles, 5u + 3 + 10);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(rd64(kSp - 0x10), 0x1000u) << "ra saved at sp+0x00";
}

// ---- the family's entries ------------------------------------------------------------------------------

TEST_F(Share, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{0x3C2D48, 0x3C2F40}});
  // Six matches the two routine starts and the four return points inside them that the tests above
  // name.
  EXPECT_EQ(mine.size() - 1, 6u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               // Marking comes first, since it would overwrite the registers set
                               // below.
                               harness::mark_registers(c);
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               write_records(2088, 2080);
                               // One setup has to suit every entry: the readout's start takes the
                               // records in a0 and a1, while its later entries expect them in s0
                               // and s1.
                               c.gpr[a0].lo = kA, c.gpr[a1].lo = kB;
                               c.gpr[s0].lo = kA, c.gpr[s1].lo = kB;
                               c.gpr[s4].lo = 0x520000;
                               wr64(kSp + 0x00, 0x1000);  // ra of the draw state's frame
                               wr64(kSp + 0x60, 0x1000);  // ra of the readout's
                             },
                         .max_dispatches = 1000,
                         .writes = {{kA + kShare, 2}, {kB + kShare, 2}, {kColour, 8}, {kDepth, 4}},
                         .frame = 0x70};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
