// The nine-line column 0x3B3F88 of unit 0x3B0000, whose loop runs on into
// unit 0x3B4000 and jumps back on every pass (both units real, with the
// harness probes), and the list page 0x3B2670 of unit 0x3B0000 with the
// frame-count split 0x3B6388 of unit 0x3B4000. Every other unit is a
// recording stub. The line records, the record's enable word, the quad
// template and the list record are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003b4000/unit_3b4000.h"

namespace {

using namespace unit_test;
using namespace u3b4000;

// Each line record is eight bytes: the text address at +0, the kind byte at +4 and the colour byte
// at +6.
constexpr u32 kLines = 0x51EFE0, kRecord = 0x600000, kQuad = 0x43FF50;

// Nine lines: text 0x700000 + 0x10 j, kind 8 for lines 2, 3 and 8, colour
// 0x80 + j; the quad template's bytes numbered.
void column_fixture(u32 enable) {
  for (u32 j = 0; j < 9; ++j) {
    wr32(kLines + 8 * j, 0x700000 + 0x10 * j);
    ram(kLines + 8 * j + 4)[0] = (j == 2 || j == 3 || j == 8) ? 8 : static_cast<u8>(j == 5 ? 0x88 : j);
    // The filler at +5 and +7 makes a load wider than a byte show up as a wrong kind or colour.
    ram(kLines + 8 * j + 5)[0] = 0xEE;
    ram(kLines + 8 * j + 6)[0] = static_cast<u8>(0x80 + j);
    ram(kLines + 8 * j + 7)[0] = 0xEE;
  }
  // The fill gives every other word of the record a value unlike the enable word, so a read from a
  // wrong offset changes the colours.
  std::memset(ram(kRecord), 0x5A, 0x40);
  wr32(kRecord + 0x38, enable);
  for (u32 i = 0; i < 0x48; ++i) ram(kQuad + i)[0] = static_cast<u8>(0x30 + i);
}

using Column = EveryUnitTest<kSp, kGp>;

TEST_F(Column, LinesOfKind8AreLeftOutWhileTheAnswerIs0AndTheRestCloseUp) {
  // Bit 31 sign-extended is negative with bit 0 clear, so it shows that any non-zero answer
  // counts, not just a positive or odd one.
  for (u64 f : {u64{0}, u64{1}, sx(0x80000000)}) {
    for (u32 enable : {0x1FFu, 0x0A5u, 0x80000000u}) {
      SCOPED_TRACE(testing::Message() << f << " " << std::hex << enable);
      harness::script(0x3BFEB0, {.v0 = f, .f0 = 0, .writes = {}});
      harness::script(0x3C6C60, {.v0 = 0x41, .f0 = 0, .writes = {}});
      const harness::Outcome o = harness::checked_run(
          0x3B3F88, {.init = from_marked(kSp, kGp,
                                         [&](EeContext& c) {
                                           column_fixture(enable);
                                           c.gpr[a0].lo = kRecord;
                                         }),
                     .writes = {{kQuad + 0x0A, 2}, {kQuad + 0x1A, 2}, {kQuad + 0x2A, 2}, {kQuad + 0x3A, 2}}});
      std::vector<u32> shown;
      for (u32 j = 0; j < 9; ++j)
        if (f != 0 || !(j == 2 || j == 3 || j == 8)) shown.push_back(j);
      // One query, a width and a text call per shown line, then the closing frame: 20 calls for
      // nine lines, 14 for six.
      ASSERT_EQ(o.calls.size(), 1 + 2 * shown.size() + 1);
      EXPECT_EQ(o.calls[0].target, 0x3BFEB0u);
      u32 y = 250;
      for (std::size_t k = 0; k < shown.size(); ++k) {
        const u32 j = shown[k];
        SCOPED_TRACE(j);
        const harness::StubCall& width = o.calls[1 + 2 * k];
        const harness::StubCall& text = o.calls[2 + 2 * k];
        EXPECT_EQ(width.target, 0x3C6C60u);
        EXPECT_EQ(width.a[0], 0x51E490u);
        EXPECT_EQ(width.a[1], 10u);
        EXPECT_EQ(width.a[2], 4u);
        EXPECT_EQ(width.a[3], 0x700000u + 0x10 * j);
        EXPECT_EQ(text.a[0], 0x51E0E0u);
        // The text is right-aligned at x 600: the stubbed width 0x41 is 65, so it starts at 535.
        EXPECT_EQ(text.a[1], 600u - 0x41);
        EXPECT_EQ(text.a[2], y);
        EXPECT_EQ(text.a[3], 10u);
        EXPECT_EQ(text.t[0], 4u);
        EXPECT_EQ(text.t[1], (enable >> j) & 1 ? 0x80u + j : 22u);
        EXPECT_EQ(text.t[2], 0x700000u + 0x10 * j);
        y += 17;
      }
      const harness::StubCall& frame = o.calls.back();
      EXPECT_EQ(frame.target, 0x3BB680u);
      EXPECT_EQ(frame.a[0], kQuad);
      EXPECT_EQ(frame.a[1], 0xFFB00u);
      EXPECT_EQ(frame.a[2], 0u);
      // The whole template is compared, so a store outside the four patched halfwords fails too.
      // Two of them are fixed; the other two follow the y below the last shown line: six lines
      // leave 352, giving 0x8700, and nine leave 403, giving 0x8A30.
      for (u32 at = 0; at < 0x48; at += 2) {
        u16 want = static_cast<u16>((0x30 + at) | (0x31 + at) << 8);
        if (at == 0x0A || at == 0x1A) want = 0x8020;
        if (at == 0x2A || at == 0x3A) want = static_cast<u16>(16 * y + 0x7100);
        EXPECT_EQ(rd16(kQuad + at), want) << "+" << at;
      }
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    }
  }
}

TEST_F(Column, TheListPageSplitsEachRowsFrameCountInUnit3B4000) {
  // Six rows, the last of entry 1 (0xFFFFFFFF frames) or entry 0 (3600);
  // the split words stay in the list page's frame after its last row.
  constexpr u32 kSplit = kSp - 0x130 + 0x70;
  // 3600 frames make one minute at 60 a second. The largest count must give 99, 59, 98, the split
  // of 359999 frames, whose last 59 frames are 98 hundredths; its plain remainder of 15 frames
  // would give 25.
  for (const auto& [first, m, s, h] : {std::tuple<u32, u32, u32, u32>{0, 99, 59, 98}, {1, 1, 0, 0}}) {
    SCOPED_TRACE(first);
    const harness::Outcome o =
        harness::checked_run(0x3B2670, {.init = from_marked(kSp, kGp,
                                                            [&](EeContext& c) {
                                                              wr16(0x440E74, 6);
                                                              // The first five rows use entry 2, whose count is 0,
                                                              // so a split left over from them would read as zeros
                                                              // and fail both cases.
                                                              for (u32 j = 0; j < 5; ++j) wr16(0x440E76 + 2 * j, 2);
                                                              wr16(0x440E76 + 10, static_cast<u16>(first ? 0 : 1));
                                                              // Entries are 12 bytes apart with the frame count in
                                                              // the first word, so +24 is entry 2.
                                                              wr32(0x440D58 + 24, 0);
                                                              wr32(0x440D58, 3600);
                                                              wr32(0x440D58 + 12, 0xFFFFFFFF);
                                                              for (u32 i = 0; i < 33; ++i)
                                                                wr32(0x51E110 + 4 * i, 0x3B1EEC);
                                                              wr16(gp_at(-0x6346), 0);
                                                              c.gpr[a0].lo = 0;
                                                            }),
                                        .writes = {{gp_at(-0x6346), 2}, {gp_at(-0x69C0), 4}, {gp_at(-0x6368), 3}}});
    EXPECT_EQ(rd32(kSplit), m);
    EXPECT_EQ(rd32(kSplit + 4), s);
    EXPECT_EQ(rd32(kSplit + 8), h);
    u32 texts = 0;
    // Only width calls with this first argument are counted, one for each of the six rows.
    for (const harness::StubCall& k : o.calls) texts += k.target == 0x3C6C60 && k.a[0] == 0x51E2A8;
    EXPECT_EQ(texts, 6u);
  }
}

TEST_F(Column, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B4000, 0x3B40C0}});
  EXPECT_EQ(entries.size() - 1, 4u);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         column_fixture(0x1FF);
                                         // An entry in mid-routine skips the code that saves
                                         // registers, so the frame is filled beforehand with known
                                         // words for the closing restores to load.
                                         for (u32 off = 0; off < 0xA0; off += 8) wr64(kSp + off, 0x1000);
                                         // These registers describe the last pass: index 8, the
                                         // record at kLines + 64 and its text 0x700080, with the
                                         // right edge 600 in fp.
                                         const std::pair<u32, u64> regs[] = {
                                             {s0, 8},      {s2, 300},      {s3, kLines + 64}, {s4, 1}, {s5, kRecord},
                                             {s6, kLines}, {s7, 0x51E0E0}, {fp, 600},         {v1, 0}, {a3, 0x700080}};
                                         for (const auto& [r, v] : regs) c.gpr[r].lo = v;
                                       }),
                   .writes = {{kQuad + 0x0A, 2}, {kQuad + 0x1A, 2}, {kQuad + 0x2A, 2}, {kQuad + 0x3A, 2}},
                   .frame = 0xA0};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
