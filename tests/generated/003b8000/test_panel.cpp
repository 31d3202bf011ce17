// The second part of the eight-position menu step 0x3B7B98 (0x3B8000-
// 0x3B875F) of unit 0x3B8000, with the harness probes, entered where the
// first part hands over, on a fixture frame with the registers that part
// leaves. The quad and text routines of this unit run real (the quad's
// refusal test 0x39C778 refuses, so the patched template stays in the
// frame); every other unit is a recording stub whose answers the cases
// script. The row table at 0x51E7A8, the 4-byte copy at 0x5F64E0, the quad
// template at 0x4402F8, the side records' first halfwords, the status words
// and the menu globals are fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3B8000>;

// Each case is checked against a model computed from the same input. A Panel describes the input,
// panel_setup turns it into scripted answers, memory and registers, and checked_run starts at a
// chosen address inside the step. drawn_rows, frame_image and the cost helpers then derive the
// expected rows, frame bytes and cycles from that Panel, while the later steps list their results
// by hand as Flow entries for run_flows. The scripts and the emulated RAM are shared state that
// the next setup and run overwrite, so a test has to read or copy what it needs first.
constexpr u32 kGp = 0x5FD0F0, kF = 0x1F0000;  // the run starts on the first part's frame
// The sum is made in 64 bits so that a negative offset subtracts before the result is cut back to
// an address: gp_at(-0x6310) is 0x5FD0F0 - 0x6310 = 0x5F6DE0.
constexpr u32 gp_at(i32 off) { return static_cast<u32>(static_cast<i64>(kGp) + off); }

// These three are neighbours: the cursor word is at 0x5F6DE0, the choice halfword at 0x5F6DE4 and
// the request bits at 0x5F6DE6. A store to the choice that is one word wide would therefore run
// into the request bits.
constexpr u32 kFlags = gp_at(-0x630A), kChoice = gp_at(-0x630C), kCursor = gp_at(-0x6310);
constexpr u32 kClock = gp_at(-0x74D8), kWord = gp_at(-0x7210), kLatch = gp_at(-0x747C);
// kCopy lies inside the 0x8000 bytes below gp (0x5F50F0 to 0x5FD0EF) that panel_setup clears; the
// other three addresses on this line lie outside them.
constexpr u32 kModeByte = 0x43B7F8, kCopy = 0x5F64E0, kRows = 0x51E7A8, kTemplate = 0x4402F8;
constexpr u32 kP0 = 0x879640, kP1 = 0x884EE0;
constexpr u32 kText = 0x3C6C60, kPanel = 0x3DC768, kSound = 0x374CD8, kRefuse = 0x39C778;
// Exclusive end of the range, used both for the cycle count in own and for the entry list of the
// sweep.
constexpr u32 kEnd = 0x3B8760;
// Bytes 1 and 3 have their top bit set, so a caption that loads them unsigned is told apart: 0x92
// has to arrive as 0xFFFFFFFFFFFFFF92.
constexpr u8 kCopyBytes[4] = {0x11, 0x92, 0x7F, 0xE5};

// Each row gets its own word, for example 0x0BAD3333 for row 3, so a text call names the row it
// was made for.
u32 row_word(u32 r) { return 0x0BAD0000u + 0x1111u * r; }
// flip 0x80 turns over bit 7 of each byte (the top bits of the halfwords)
u8 template_byte(u32 i, u8 flip) { return static_cast<u8>((0x31 + 7 * i) ^ flip); }
// The values differ per register and fill the high half too, from 0x5100000000010001 for s0 to
// 0x5100000000090009 for fp. A swapped slot or a restore of only 32 bits changes the result.
u64 saved(u32 i) { return 0x5100000000000000ull + 0x10001ull * (i + 1); }  // s0-s7, fp

// The defaults give a run in mode 5 with the copied-byte caption, six rows, the quad on row 1 and
// no request bit. Cases name only what differs, and their designated initializers have to follow
// the order of the members here.
struct Panel {
  u8 mode = 5;
  u16 clock = 0x0010;  // gp-0x74D8: a bit of 0x30 asks for the caption
  // Any non-zero value asks for the caption when the two clock bits are clear; it is tested as a
  // whole word, so 0x80000000 counts.
  u32 word7210 = 0;
  u64 caption = 1, other = 1, index = 1;  // 0x3977B8, 0x3B0340, 0x3AFFB8
  u64 strip = 0;                          // 0x3B1468
  u64 row3 = 1, allowed = 1;              // 0x3BFEF8, 0x3B7B18
  u32 cursor = 1;
  u64 width = 0x40;  // 0x3C6C60
  u16 flags = 0, choice = 0;
  // status is placed in s7, sign-extended; second, w94, a and b are the frame words at sp+0x90,
  // sp+0x94, sp+0 and sp+4. The last two pick the closing sound, and the run itself may set them.
  u32 status = 0, second = 0xA0B08421, w94 = 0, a = 0, b = 0;
  u32 side = 1;
  u64 bit4 = 0, bit5 = 0, bit6 = 0;  // 0x3B2E08, 0x3F3118, 0x3F1CB8
  u64 tested = 0;                    // v0 at 0x3B8390
  u8 template_flip = 0;              // of the quad template's bytes
};

// Scripts the stubs at once but only packs the memory and register values into the init function,
// which captures p by value and so outlives the caller's Panel. Because the scripts are shared, a
// second panel_setup replaces the answers of the first, and a run has to follow its own setup.
harness::Setup panel_setup(const Panel& p) {
  harness::reset_run();
  harness::script(0x3977B8, {.v0 = p.caption});
  harness::script(0x3B0340, {.v0 = p.other});
  harness::script(0x3AFFB8, {.v0 = p.index});
  harness::script(0x3B1468, {.v0 = p.strip});
  harness::script(0x3BFEF8, {.v0 = p.row3});
  harness::script(0x3B7B18, {.v0 = p.allowed});
  harness::script(kText, {.v0 = p.width});
  harness::script(kRefuse, {.v0 = 1});
  harness::script(0x3B2E08, {.v0 = p.bit4});
  harness::script(0x3F3118, {.v0 = p.bit5});
  harness::script(0x3F1CB8, {.v0 = p.bit6});
  // 0x3B7998 with a0 = 1 sets bit 0 of the request bits.
  const u16 with0 = static_cast<u16>(p.flags | 1);
  // The stub stores the result itself, low byte first, because the real routine does not run. With
  // request bits 0x8008 it writes 0x09 and 0x80, so 0x8009 is read back.
  harness::script(0x3B7998, {.writes = {{ram(kFlags), {static_cast<u8>(with0), static_cast<u8>(with0 >> 8)}}}});
  return {.init = from_marked(kF, kGp,
                              [p](EeContext& c) {
                                // Clearing comes first because the gp fixtures and the four copy
                                // bytes below are stored inside this block; done later it would
                                // wipe them.
                                std::memset(ram(kGp - 0x8000), 0, 0x8000);
                                // The pattern marks frame bytes the run has no business writing;
                                // frame_image expects 0xCC wherever it puts nothing else.
                                std::memset(ram(kF), 0xCC, 0xA0);
                                wr32(kF + 0x00, p.a);
                                wr32(kF + 0x04, p.b);
                                wr32(kF + 0x90, p.second);
                                wr32(kF + 0x94, p.w94);
                                // The saved registers sit 16 bytes apart, from sp+0xA0 for s0 to
                                // sp+0x120 for fp, although only 8 bytes of each slot are filled.
                                for (u32 i = 0; i < 9; ++i) wr64(kF + 0xA0 + 0x10 * i, saved(i));
                                wr64(kF + 0x130, 0x1000);
                                wr16(kFlags, p.flags);
                                wr16(kChoice, p.choice);
                                wr32(kCursor, p.cursor);
                                wr16(kClock, p.clock);
                                wr32(kWord, p.word7210);
                                // A marker that is neither zero nor a natural result, so run_flows
                                // can tell a halfword that was cleared from one that was left
                                // alone.
                                wr16(kLatch, 0x7777);
                                ram(kModeByte)[0] = p.mode;
                                // The byte after the mode holds 8, so a read of the wrong byte
                                // would look like mode 8 while the real mode is 5.
                                ram(kModeByte + 1)[0] = 0x08;
                                for (u32 i = 0; i < 4; ++i) ram(kCopy + i)[0] = kCopyBytes[i];
                                // A copy longer than four bytes would carry this 0x66 to sp+0x14,
                                // where the frame image expects 0xCC.
                                ram(kCopy + 4)[0] = 0x66;
                                for (u32 r = 0; r < 8; ++r) wr32(kRows + 4 * r, row_word(r));
                                for (u32 i = 0; i < 0x48; ++i) ram(kTemplate + i)[0] = template_byte(i, p.template_flip);
                                // Both halfwords are negative and they differ, so a load from the
                                // wrong side or without sign extension gives another argument.
                                // With side 1 the expected value is 0xFFFFFFFFFFFF8005.
                                wr16(kP0, 0xFFFE);
                                wr16(kP1, 0x8005);
                                c.gpr[a0].lo = 0x440000;
                                // v1 and a3 hold the two possible heights of the outer panel. A
                                // start at 0x3B8000 chooses between them by the mode, whereas a
                                // start at 0x3B800C is past that choice and uses a3 as it stands.
                                c.gpr[v1].lo = 0x82;
                                c.gpr[a3].lo = 0x96;
                                // The entry at 0x3B838C reads the request bits from a2 rather than
                                // from memory, so this has to agree with the halfword stored at
                                // kFlags.
                                c.gpr[a2].lo = p.flags;
                                // Matters to a start at 0x3B8390, which takes v0 as the finished
                                // result of the bit 3 test: zero skips the list input and the
                                // second panel.
                                c.gpr[v0].lo = p.tested;
                                c.gpr[s2].lo = p.side;
                                c.gpr[s3].lo = 0x880000;
                                c.gpr[s7].lo = sx(p.status);
                              }),
          .memory = {{ram(kF), 0x140}, {ram(kGp - 0x8000), 0x8000}},
          .writes = {{kFlags, 4}, {kChoice, 2}, {kCursor, 4}, {kLatch, 2}},
          .frame = 0x140};
}

// ---- what a run left ---------------------------------------------------------------------------------------------

struct Text {
  // The eight argument registers in order. a0 is the format, and which of the others carry
  // position, colour or values depends on the call, so the tests compare registers by name.
  u64 a0, a1, a2, a3, t0, t1, t2, t3;
};
// Keeps the calls in the order they were made, which lets a test walk the list row by row and
// notice a missing or an extra text.
std::vector<Text> texts(const harness::Outcome& o) {
  std::vector<Text> t;
  for (const harness::StubCall& k : o.calls)
    if (k.target == kText) t.push_back({k.a[0], k.a[1], k.a[2], k.a[3], k.t[0], k.t[1], k.t[2], k.t[3]});
  return t;
}
// The routine's own charges (the quad and text routines' are theirs).
u64 own(u32 entry_at, const harness::Setup& s) { return harness::own_cycles(entry_at, 0x3B8000, kEnd, s).own; }

// Mode 8 drops rows 2 and 3, and any other mode drops rows 4 and 5, so six of the eight rows
// remain before the separate row 3 question.
bool left_out(u8 mode, u32 r) { return mode == 8 ? (r == 2 || r == 3) : (r == 4 || r == 5); }

// The rows as they are drawn: each drawn row moves the next down by
// 0x14, the cursor's row is printed twice and row 3 greys when 0x3B7B18
// says no.
struct Row {
  u32 r, y;
};
// Only a drawn row moves y on, so left-out rows leave no gap. In mode 5 rows 0, 1, 2, 3, 6 and 7
// get 0xB4, 0xC8, 0xDC, 0xF0, 0x104 and 0x118; without row 3, row 6 moves up to 0xF0.
std::vector<Row> drawn_rows(const Panel& p) {
  std::vector<Row> rows;
  u32 y = 0xB4;
  for (u32 r = 0; r < 8; ++r) {
    // A refused row 3 is dropped in either mode; in mode 8 it would be left out anyway, so the
    // answer changes only the charges there.
    if ((r == 3 && !p.row3) || left_out(p.mode, r)) continue;
    rows.push_back({r, y});
    y += 0x14;
  }
  return rows;
}

// The row loop's charges: [2] the row-3 test, [2] + [2] the
// call of 0x3BFEF8, [1] a row 3 left out, [7] or [8] the byte test, [3] the
// cursor test, [11] + [9] + 2 x [13] + [26] + [2] the cursor's row, the
// ordinary row's 6 words (stated [9]; see the layout), [2] the row-3 test,
// [2] + [3] the call of 0x3B7B18, [8] + [2] the print, [4] the latch.
u64 rows_cost(const Panel& p) {
  // Worked for the defaults: rows 0, 2, 6 and 7 cost 34 each, the cursor's row 1 costs 102, row 3
  // costs 43 with its two calls, and the left-out rows 4 and 5 cost 13 each. That makes 136 + 102
  // + 43 + 26 = 307.
  u64 c = 0;
  for (u32 r = 0; r < 8; ++r) {
    c += 2;
    if (r == 3) {
      c += 2 + 2;
      // Row 3 is asked about before the mode is looked at, so a refusal pays for the call and the
      // latch but not for the byte test.
      if (!p.row3) {
        c += 1 + 4;
        continue;
      }
    }
    c += p.mode == 8 ? 8 : 7;
    if (left_out(p.mode, r)) {
      c += 4;
      continue;
    }
    c += 3;
    // The cursor's row costs 74 here against 6: it measures its text, copies the template in two
    // passes of 13 and patches it.
    c += r == p.cursor ? 11 + 9 + 2 * 13 + 26 + 2 : 6;
    c += 2;
    // The second row 3 question is charged only for a row that is really drawn, since both ways of
    // leaving a row out have already continued.
    if (r == 3) c += 2 + 3;
    c += 8 + 2 + 4;
  }
  return c;
}
// The caption: [4], [3] when no bit of 0x30, [1] without caption; else the
// copy [7] and [2], then [8] [10] [2], or [2] [2] and [8] [8] [2] or [9] [1].
u64 caption_cost(const Panel& p) {
  // Results by path: 8 without a caption, 33 with the copied byte, 35 with the slot number and 27
  // with the side number. A caption asked for by the word alone adds 3 for the second test.
  u64 c = 4;
  if (!(p.clock & 0x30)) {
    c += 3;
    if (p.word7210 == 0) return c + 1;
  }
  // The four bytes are copied before 0x3977B8 is asked, so this charge falls due even when the
  // answer is no.
  c += 7 + 2;
  if (p.caption) return c + 8 + 10 + 2;
  c += 2 + 2;
  return p.other ? c + 8 + 8 + 2 : c + 9 + 1;
}
// The table copy [18] [2], the strip [2] [8] [7] [1], the loop set-up [4].
u64 table_cost(const Panel& p) { return 18 + 2 + (p.strip ? 2 + 8 + 7 + 1 : 0) + 4; }
// From the loop's end with no request bit: [1] [1] [2], bit 2 [3], bit 4 [1]
// [2] [1], bits 5 and 6 [2] [3], the closing [3] [3] and [1] (or [2] with
// 0x374CD8 when word A is set) and the epilogue [11].
u64 quiet_end(u32 a) { return 1 + 1 + 2 + 3 + 4 + 5 + 3 + 3 + (a ? 2 + 1 : 1) + 11; }

// The frame bytes below the saved registers after a run from 0x3B8000.
std::array<u8, 0xA0> frame_image(const Panel& p, bool copied, u32 quad_y, bool quad) {
  // Builds the expected 0xA0 bytes from the marker upwards, each part overwriting what it covers.
  // Without a quad, sp+0x40 to sp+0x87 has to keep 0xCC, and sp+0x88 to sp+0x8F keeps it in either
  // case.
  std::array<u8, 0xA0> f;
  f.fill(0xCC);
  auto put32 = [&f](u32 off, u32 v) { std::memcpy(f.data() + off, &v, 4); };
  auto put16 = [&f](u32 off, u16 v) { std::memcpy(f.data() + off, &v, 2); };
  put32(0, p.a);
  put32(4, p.b);
  if (copied) std::memcpy(f.data() + 0x10, kCopyBytes, 4);
  for (u32 r = 0; r < 8; ++r) put32(0x20 + 4 * r, row_word(r));
  if (quad) {
    // The whole template goes in before the patching, because the four y values below are read
    // back from it and raised, not replaced.
    for (u32 i = 0; i < 0x48; ++i) f[0x40 + i] = template_byte(i, p.template_flip);
    // With the default width 0x40 this is (0x11C << 4) + 0x6C00 = 0x7DC0. The left edge 0x7740 is
    // the same sum with 0xB4 in place of width + 0xDC, and 0xB4 is the a3 of each row's print.
    const u16 right = static_cast<u16>(((p.width + 0xDC) << 4) + 0x6C00);
    for (u32 v = 0; v < 4; ++v) {
      // The odd vertices take the right edge and the even ones the left.
      put16(0x48 + 0x10 * v, (v & 1) ? right : 0x7740);
      u16 y;
      std::memcpy(&y, f.data() + 0x4A + 0x10 * v, 2);
      // The sum wraps at 16 bits. For row 1 (y 0xC8) vertex 0 goes from 0x7E77 to 0x8AF7; with the
      // flip it goes from 0xFEF7 past the top to 0x0B77.
      put16(0x4A + 0x10 * v, static_cast<u16>(y + quad_y * 16));
    }
  }
  put32(0x90, p.second);
  put32(0x94, p.w94);
  // The frame also keeps a pointer to its own copy of the row table at sp+0x20.
  put32(0x98, kF + 0x20);
  return f;
}

class PanelTest : public testing::Test {
 protected:
  void SetUp() override { use_every_unit(); }
};

// ---- the outer panel and the caption ---------------------------------------------------------------------------

TEST_F(PanelTest, TheOuterPanelIsTallerOnlyInMode8WhenEnteredAtTheStart) {
  struct Case {
    u32 at;
    u8 mode;
    u64 height;
  };
  // 0x88 shares its low four bits with 8 and must still give the lower panel, so the whole byte is
  // compared. The two starts at 0x3B800C give 0x96 whatever the mode.
  for (const Case& k : {Case{0x3B8000, 8, 0x96}, Case{0x3B8000, 5, 0x82}, Case{0x3B8000, 0x88, 0x82},
                        Case{0x3B800C, 5, 0x96}, Case{0x3B800C, 8, 0x96}}) {
    SCOPED_TRACE(k.at);
    SCOPED_TRACE(k.mode);
    const Panel p{.mode = k.mode, .clock = 0};
    const harness::Outcome o = harness::checked_run(k.at, panel_setup(p));
    ASSERT_FALSE(o.calls.empty());
    const harness::StubCall& c = o.calls[0];
    EXPECT_EQ(c.target, kPanel);
    EXPECT_EQ(c.a[0], 0xA0u);
    EXPECT_EQ(c.a[1], 0x82u);
    EXPECT_EQ(c.a[2], 0x140u);
    EXPECT_EQ(c.a[3], k.height);
    EXPECT_EQ(c.t[0], 0xFFEEu);
    EXPECT_EQ(c.t[1], 0x4040u);
    EXPECT_EQ(c.t[2], 0x4040u);
    // For mode 5 from 0x3B8000 the sum is 10 + 8 + 24 + 307 + 34 = 383. A start at 0x3B800C saves
    // the 3 of the mode test.
    EXPECT_EQ(own(k.at, panel_setup(p)),
              (k.at == 0x3B8000 ? 3 + 7 : 7) + caption_cost(p) + table_cost(p) + rows_cost(p) + quiet_end(0));
  }
}

TEST_F(PanelTest, TheCaptionTakesOneOfThreeFormsOrNone) {
  struct Case {
    const char* what;
    Panel p;
    std::vector<u32> before_table;  // the calls after 0x3DC768 up to the table's 0x3B1468
    u64 format, a3, t2, t3;         // of the caption's text; format 0: none
  };
  const u64 byte1 = sx(0xFFFFFF92);  // the copy's byte at index 1, signed
  const Case cases[] = {
      {"a bit of 0x30, 0x3977B8 yes: the copied byte", {.clock = 0x0020}, {0x3977B8, 0x3AFFB8, kText},
       0x51E710, 0xE1, 0x18B, byte1},
      {"no bit but the word: the same", {.clock = 0x0040, .word7210 = 0x80000000}, {0x3977B8, 0x3AFFB8, kText},
       0x51E710, 0xE1, 0x18B, byte1},
      {"index 3", {.clock = 0x0010, .index = 3}, {0x3977B8, 0x3AFFB8, kText}, 0x51E710, 0xE1, 0x18B, 0xFFFFFFFFFFFFFFE5},
      {"0x3977B8 no, 0x3B0340 yes: the slot number", {.caption = 0, .index = 2}, {0x3977B8, 0x3B0340, 0x3AFFB8, kText},
       0x51E728, 0xE9, 3, 0},
      {"0x3B0340 no: the side number", {.caption = 0, .other = 0}, {0x3977B8, 0x3B0340, kText}, 0x51E728, 0xE9, 2, 0},
      {"neither bit nor word: none", {.clock = 0xFFCF}, {}, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(0x3B8000, panel_setup(k.p));
    std::vector<u32> head;
    // The scan starts at 1 because call 0 is the outer panel, and it stops at 0x3B1468, which is
    // called whether or not a strip follows.
    for (size_t i = 1; i < o.calls.size() && o.calls[i].target != 0x3B1468; ++i) head.push_back(o.calls[i].target);
    EXPECT_EQ(head, k.before_table);
    for (const harness::StubCall& c : stub_calls_to(o, 0x3AFFB8)) {
      EXPECT_EQ(c.a[0], 1u) << "the side";
      EXPECT_EQ(c.a[1], sx(0xFFFF8005)) << "side 1's first halfword, signed";
    }
    const std::vector<Text> t = texts(o);
    if (k.format) {
      ASSERT_FALSE(t.empty());
      EXPECT_EQ(t[0].a0, k.format);
      EXPECT_EQ(t[0].a1, 10u);
      EXPECT_EQ(t[0].a2, 5u);
      EXPECT_EQ(t[0].a3, k.a3);
      EXPECT_EQ(t[0].t0, 0x96u);
      EXPECT_EQ(t[0].t1, 0u);
      EXPECT_EQ(t[0].t2, k.t2);
      // Only this format has its t3 compared; the zeros given for t3 in the slot and side number
      // cases are placeholders. Those two print the index or the side plus one in t2: index 2
      // gives 3, side 1 gives 2.
      if (k.format == 0x51E710) {
        EXPECT_EQ(t[0].t3, k.t3);
      }
    }
    // The copy at sp+0x10 depends on the caption being asked for, not on its form, so it is
    // expected even when 0x3977B8 says no.
    const bool copied = (k.p.clock & 0x30) || k.p.word7210;
    const std::vector<Row> rows = drawn_rows(k.p);
    // rows[1] is the cursor's row, because these cases keep mode 5 and cursor 1, where the second
    // drawn row is row 1.
    const auto f = frame_image(k.p, copied, rows[1].y, true);
    EXPECT_EQ(0, std::memcmp(ram(kF), f.data(), f.size()));
    EXPECT_EQ(own(0x3B8000, panel_setup(k.p)), 10 + caption_cost(k.p) + table_cost(k.p) + rows_cost(k.p) + quiet_end(0));
  }
}

// ---- the rows --------------------------------------------------------------------------------------------------

TEST_F(PanelTest, TheRowsSkipByModeAndRow3AndTheCursorsRowGetsTheQuad) {
  struct Case {
    const char* what;
    Panel p;
    bool quad;
  };
  const Case cases[] = {
      {"mode 5, cursor 1", {.cursor = 1}, true},
      {"mode 5, cursor 0", {.cursor = 0}, true},
      {"mode 5, cursor 7", {.cursor = 7}, true},
      {"mode 8, cursor 4", {.mode = 8, .cursor = 4}, true},
      {"mode 8, row 3 refused too, cursor 0", {.mode = 8, .row3 = 0, .cursor = 0}, true},
      {"mode 5, row 3 left out, cursor on it", {.row3 = 0, .cursor = 3}, false},
      {"mode 5, cursor on row 3 greyed", {.allowed = 0, .cursor = 3}, true},
      {"mode 5, cursor on row 3", {.cursor = 3}, true},
      {"mode 5, cursor on a left-out row", {.cursor = 4}, false},
      {"mode 8, cursor on a left-out row", {.mode = 8, .cursor = 2}, false},
      {"a cursor of -1", {.cursor = 0xFFFFFFFF}, false},
      {"a cursor of 8", {.cursor = 8}, false},
      {"the strip above the rows", {.strip = 1, .cursor = 6}, true},
      {"the template's halfwords with bit 15 set", {.cursor = 1, .template_flip = 0x80}, true},
      {"a request bit 15 kept through the loop's end", {.cursor = 2, .flags = 0x8000}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = panel_setup(k.p);
    const harness::Outcome o = harness::checked_run(0x3B8000, s);
    std::vector<Text> t = texts(o);
    ASSERT_FALSE(t.empty());
    // Every case here keeps the default clock bit 0x10, so the first text is certain to be the
    // caption and the rest belong to the rows.
    t.erase(t.begin());  // the caption
    u32 quad_y = 0;
    size_t i = 0;
    for (const Row& r : drawn_rows(k.p)) {
      SCOPED_TRACE(r.r);
      // A cursor that matches no drawn row (-1, 8 or a left-out row) never gets here, so quad_y
      // stays 0 and frame_image is told to expect no quad.
      if (r.r == k.p.cursor) {
        ASSERT_LT(i, t.size());
        // This first call is only there to be measured: its scripted return, p.width, sets the
        // quad's right edge before the row is printed.
        EXPECT_EQ(t[i].a0, 0x51E7C8u) << "the width first";
        EXPECT_EQ(t[i].a1, 10u);
        EXPECT_EQ(t[i].a2, 4u);
        EXPECT_EQ(t[i].a3, row_word(r.r));
        EXPECT_EQ(t[i].t0, 0x520000u);
        quad_y = r.y;
        ++i;
      }
      ASSERT_LT(i, t.size());
      EXPECT_EQ(t[i].a0, 0x51E7D8u);
      EXPECT_EQ(t[i].a1, 10u);
      EXPECT_EQ(t[i].a2, 4u);
      EXPECT_EQ(t[i].a3, 0xB4u);
      EXPECT_EQ(t[i].t0, r.y);
      // The refusal of row 3 outranks the cursor: with both, the row prints in 0x16 rather than
      // 0xB, although the quad is still made for it.
      const u64 colour = r.r == 3 && !k.p.allowed ? 0x16 : r.r == k.p.cursor ? 0xB : 5;
      EXPECT_EQ(t[i].t1, colour);
      EXPECT_EQ(t[i].t2, row_word(r.r));
      EXPECT_EQ(t[i].t3, 3u);
      ++i;
    }
    EXPECT_EQ(i, t.size()) << "no further text (no request bit)";
    EXPECT_EQ(stub_calls_to(o, 0x3BFEF8).size(), 1u) << "row 3 is always asked";
    // 0x3B7B18 is asked only for a row 3 that is drawn, so both a refusal by 0x3BFEF8 and mode 8
    // spare the call.
    EXPECT_EQ(stub_calls_to(o, 0x3B7B18).size(), k.p.row3 && k.p.mode != 8 ? 1u : 0u);
    const auto quads = stub_calls_to(o, kRefuse);
    ASSERT_EQ(quads.size(), k.quad ? 1u : 0u);
    if (k.quad) {
      EXPECT_EQ(quads[0].a[0], kF + 0x40);
      EXPECT_EQ(quads[0].a[1], 0xFFEF0u);
      EXPECT_EQ(quads[0].a[2], 1u);
    }
    const auto f = frame_image(k.p, true, quad_y, k.quad);
    for (u32 b = 0; b < f.size(); ++b) EXPECT_EQ(ram(kF + b)[0], f[b]) << "frame byte 0x" << std::hex << b;
    const auto strip = stub_calls_to(o, 0x3E5268);
    ASSERT_EQ(strip.size(), k.p.strip ? 1u : 0u);
    if (k.p.strip) {
      // The strip's argument follows the cursor: 6 + 0x1F = 0x25 in the one case that turns it on.
      EXPECT_EQ(strip[0].a[2], 6u + 0x1F);
      EXPECT_EQ(strip[0].a[3], 0x60606080u);
      const auto box = stub_calls_to(o, 0x3DBCF0);
      ASSERT_EQ(box.size(), 1u);
      EXPECT_EQ(box[0].a[1], 0x185u);
      EXPECT_EQ(box[0].t[1], 0x18181860u);
    }
    EXPECT_EQ(own(0x3B8000, s), 10 + caption_cost(k.p) + table_cost(k.p) + rows_cost(k.p) + quiet_end(0));
    // the epilogue: nine registers back, the frame released, back to the caller
    for (u32 r = 0; r < 8; ++r) EXPECT_EQ(o.ctx.gpr[s0 + r].lo, saved(r)) << "s" << r;
    EXPECT_EQ(o.ctx.gpr[fp].lo, saved(8));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kF + 0x140);
    EXPECT_EQ(rd16(kFlags), k.p.flags);
    EXPECT_EQ(rd32(kCursor), k.p.cursor);
  }
}

TEST_F(PanelTest, TheQuadsRightEdgeAndRowsWrapIn16Bits) {
  // The answer has to count as -1, which gives 0xDB and a right edge of 0xDB0 + 0x6C00 = 0x79B0.
  // Cursor 7 puts the quad on the last drawn row, hence rows.back().
  const Panel p{.cursor = 7, .width = 0xFFFFFFFF};  // -1 + 0xDC
  const harness::Outcome o = harness::checked_run(0x3B8000, panel_setup(p));
  const std::vector<Row> rows = drawn_rows(p);
  const auto f = frame_image(p, true, rows.back().y, true);
  EXPECT_EQ(0, std::memcmp(ram(kF), f.data(), f.size()));
  EXPECT_EQ(rd16(kF + 0x58), static_cast<u16>((0xDBu << 4) + 0x6C00));
  EXPECT_EQ(stub_calls_to(o, kRefuse).size(), 1u);
}

// ---- the list input and the request bits ----------------------------------------------------------------------

struct Flow {
  // One start in the later steps with its whole expected result. flags, a, b, choice and cursor
  // are the values after the run, and the values before it are in p. calls lists the targets in
  // order, so a step that moves fails even if the end state is right.
  const char* what;
  Panel p;
  u32 at;
  u16 flags;       // the request bits after
  u32 a, b;        // sp+0, sp+4 after
  u16 choice;      // gp-0x630C after
  u32 cursor;      // gp-0x6310 after
  std::vector<u32> calls;
  std::vector<u64> sounds;  // a0 of each 0x374CD8
  u64 cycles;
};

void run_flows(const std::vector<Flow>& flows) {
  for (const Flow& k : flows) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = panel_setup(k.p);
    const harness::Outcome o = harness::checked_run(k.at, s);
    EXPECT_EQ(rd16(kFlags), k.flags);
    EXPECT_EQ(rd32(kF + 0), k.a);
    EXPECT_EQ(rd32(kF + 4), k.b);
    EXPECT_EQ(rd16(kChoice), k.choice);
    EXPECT_EQ(rd32(kCursor), k.cursor);
    // The expected latch follows from the call list: a flow that names 0x3B7998 has to find the
    // 0x7777 marker cleared, the others have to find it intact.
    const bool asked = std::find(k.calls.begin(), k.calls.end(), 0x3B7998u) != k.calls.end();
    EXPECT_EQ(rd16(kLatch), asked ? 0u : 0x7777u) << "cleared before 0x3B7998 only";
    EXPECT_EQ(call_targets(o), k.calls);
    std::vector<u64> sounds;
    for (const harness::StubCall& c : stub_calls_to(o, kSound)) {
      sounds.push_back(c.a[0]);
      EXPECT_EQ(c.a[1], 0u);
    }
    EXPECT_EQ(sounds, k.sounds);
    EXPECT_EQ(own(k.at, s), k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kF + 0x140);
    EXPECT_EQ(o.ctx.gpr[s7].lo, saved(7));
    // Starts past the row loop make no copy, table or quad, so this part of the frame has to keep
    // its fill. sp+0 to sp+7 is left out because words A and B live there.
    for (u32 b = 0x08; b < 0x90; ++b) EXPECT_EQ(ram(kF + b)[0], 0xCC) << "frame byte 0x" << std::hex << b;
  }
}

// The second panel's calls: the box, the caption (0x51E7E8 with the cursor
// on row 3, else 0x51E800), 0x3B1468, the two-choice line and 0x3BB890's
// text. Charges: [1] [2], the box 8 words (stated [10]; see the layout), [4],
// the caption [8] or [7], [2] [2], then [13] [3], [4] [2] or [5] [1], and [1].
const std::vector<u32> kSecond = {kPanel, kText, 0x3B1468, kText, kText};
// The total is 49 off row 3 and 50 on it. The choice does not change it, since 4 + 2 and 5 + 1 are
// both 6.
constexpr u64 second_cost(bool row3, u16 choice) { return 1 + 2 + 8 + 4 + (row3 ? 8 : 7) + 2 + 2 + 13 + 3 + (choice ? 4 + 2 : 5 + 1) + 1; }
// From step 8 with nothing to release to the end: [2], [3], [1] [2] [1],
// [2] [3], then the closing: [3] [3] [1] [11] with no word set, [3] [3] [2]
// [1] [11] with word A, [3] [2] [2] [11] with word B.
constexpr u64 kToClose = 2 + 3 + 4 + 5;
// Word B is tested first, which is why its way out costs 18, as much as no sound at all, while
// word A costs 20.
constexpr u64 kCloseNone = 3 + 3 + 1 + 11, kCloseA = 3 + 3 + 2 + 1 + 11, kCloseB = 3 + 2 + 2 + 11;

TEST_F(PanelTest, TheListInputTogglesPressesReleasesOrLeaves) {
  // From here bit 3 is still to be tested, so a flow without it must ignore its status: 0xA8FC
  // carries toggle, press and release bits together and changes nothing.
  const u32 at = 0x3B838C;  // a2 = the request bits
  // A pass that only acts on the list still draws the second panel and then makes one sound. Flows
  // that leave at once or set bit 0 draw no second panel and list their calls separately.
  std::vector<u32> toggle_calls = kSecond;
  toggle_calls.push_back(kSound);
  // A toggle (0x2000 or 0x8000) flips bit 0 of the choice and shuts out a press in the same pass:
  // 0x8004 with choice 1 ends with choice 0 and bit 3 kept. A press alone acts on the choice: 0
  // releases bit 3, 1 on row 3 sets bit 0 through 0x3B7998, and 1 elsewhere leaves.
  const std::vector<Flow> flows = {
      {"bit 3 clear: no list input and no second panel", {.flags = 0x0080, .status = 0xA8FC}, at, 0x0080, 0, 0, 0, 1,
       {}, {}, 1 + 2 + 3 + 4 + 5 + kCloseNone},
      {"a toggle press", {.flags = 0x0008, .choice = 0, .status = 0x2000}, at, 0x0008, 1, 0, 1, 1, toggle_calls, {3},
       1 + 2 + 2 + 7 + 4 + 2 + second_cost(false, 1) + kToClose + kCloseA},
      {"a toggle with a press of 0xFC in the same pass", {.flags = 0x0008, .choice = 1, .status = 0x8004}, at, 0x0008,
       1, 0, 0, 1, toggle_calls, {3}, 1 + 2 + 2 + 7 + 4 + 2 + 2 + second_cost(false, 0) - 1 + kToClose + kCloseA},
      {"a press with the choice 0 releases bit 3", {.flags = 0x000C & ~4, .choice = 0, .status = 0x0004}, at, 0x0000,
       1, 0, 0, 1, toggle_calls, {3}, 1 + 2 + 2 + 4 + 2 + 2 + 3 + 2 + 4 + second_cost(false, 0) + kToClose + kCloseA},
      {"a press with the choice 1 off row 3 leaves at once", {.flags = 0x0008, .choice = 1, .status = 0x0080}, at,
       0x0008, 0, 1, 1, 1, {0x35A518, kSound}, {4}, 1 + 2 + 2 + 4 + 2 + 2 + 3 + 5 + 2 + 2 + 2 + 2 + 11},
      {"a press with the choice 1 on row 3 asks 0x3B7998", {.cursor = 3, .flags = 0x0008, .choice = 1, .status = 0x0040},
       at, 0x0009, 0, 1, 1, 3, {0x3B7B18, 0x3B7998, kSound}, {5},
       1 + 2 + 2 + 4 + 2 + 2 + 2 + 2 + 3 + 5 + 3 + 2 + 1 + 2 + kToClose + kCloseB},
      {"the cursor on row 3 refused moves it to 6", {.allowed = 0, .cursor = 3, .flags = 0x0008, .status = 0x0004}, at,
       0x0000, 1, 0, 0, 6, {0x3B7B18, kPanel, kText, 0x3B1468, kText, kText, kSound}, {3},
       1 + 2 + 2 + 4 + 2 + 2 + 6 + 4 + second_cost(false, 0) + kToClose + kCloseA},
      {"entered at 0x3B8390 with a test value but no bit 3", {.flags = 0x0020, .tested = 0x20}, 0x3B8390, 0x0020, 0,
       0, 0, 1, {kPanel, kText, 0x3B1468, kText, kText, 0x3F3118}, {},
       2 + 2 + 4 + 2 + second_cost(false, 0) + 2 + 3 + 4 + 2 + 2 + 2 + kCloseNone},
      {"bit 0 leaves the second panel out", {.flags = 0x0009, .status = 0x0000}, at, 0x0009, 0, 0, 0, 1, {}, {},
       1 + 2 + 2 + 4 + 2 + 1 + 2 + kToClose + kCloseNone},
      // bit 15 of the request bits and of the choice rides along untouched
      {"a toggle press from a choice of 0x8000, bit 15 kept", {.flags = 0x8008, .choice = 0x8000, .status = 0x2000},
       at, 0x8008, 1, 0, 0x8001, 1, toggle_calls, {3}, 1 + 2 + 2 + 7 + 4 + 2 + second_cost(false, 1) + kToClose + kCloseA},
      {"a press with the choice 0 releases bit 3, bit 15 kept", {.flags = 0x8008, .choice = 0, .status = 0x0004}, at,
       0x8000, 1, 0, 0, 1, toggle_calls, {3}, 1 + 2 + 2 + 4 + 2 + 2 + 3 + 2 + 4 + second_cost(false, 0) + kToClose + kCloseA},
      {"a press with the choice 1 on row 3 asks 0x3B7998, bit 15 kept",
       {.cursor = 3, .flags = 0x8008, .choice = 1, .status = 0x0040}, at, 0x8009, 0, 1, 1, 3, {0x3B7B18, 0x3B7998, kSound},
       {5}, 1 + 2 + 2 + 4 + 2 + 2 + 2 + 2 + 3 + 5 + 3 + 2 + 1 + 2 + kToClose + kCloseB},
  };
  run_flows(flows);
  // the leave: 0x35A518 with 3, then 0x374CD8 with 4
  const harness::Outcome o = harness::checked_run(at, panel_setup({.flags = 0x0008, .choice = 1, .status = 0x0080}));
  // Exactly two calls: this way out skips the closing step, so word B, although set, does not add
  // sound 5.
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[0].a[0], 3u);
  EXPECT_EQ(o.calls[1].a[0], 4u);
}

TEST_F(PanelTest, TheRequestBitsGoInTheirFixedOrderEachReleaseSettingWordA) {
  const u32 at = 0x3B8390;  // v0 = 0: straight to bit 2
  // The low byte 0xC0 shares bits with the mask 0xEC. The contrasting value 0x1234AB00 shares
  // none, so bit 2 stays set although the word is not zero.
  const u32 st = 0x1234ABC0;  // 0xEC has bit 0x80: bit 2 released
  // Bits 2, 4 and 5 are handled one after another in the same pass, but bit 6 gets a turn only if
  // bit 5 was clear at its test. That is why 0x0074 ends as 0x0040: bit 6 waits for a later pass
  // even though bit 5 was just released.
  const std::vector<Flow> flows = {
      {"bit 2 released by 0xEC", {.flags = 0x0004, .status = st}, at, 0x0000, 1, 0, 0, 1, {0x3B4938, kSound}, {3},
       2 + 3 + 2 + 3 + 3 + 3 + 3 + 1 + 2 + 1 + 5 + kCloseA},
      {"bit 2 released by 0xEC, bit 15 kept", {.flags = 0x8004, .status = st}, at, 0x8000, 1, 0, 0, 1,
       {0x3B4938, kSound}, {3}, 2 + 3 + 2 + 3 + 3 + 3 + 3 + 1 + 2 + 1 + 5 + kCloseA},
      {"bit 2 kept without 0xEC", {.flags = 0x0004, .status = 0x1234AB00}, at, 0x0004, 0, 0, 0, 1, {0x3B4938}, {},
       2 + 3 + 2 + 3 + 3 + 2 + 1 + 5 + kCloseNone},
      {"bit 4 released", {.flags = 0x0010, .bit4 = 1}, at, 0x0000, 1, 0, 0, 1, {0x3B2E08, kSound}, {3},
       2 + 3 + 1 + 2 + 2 + 2 + 2 + 6 + 1 + 5 + kCloseA},
      {"bit 4 released, bit 15 kept", {.flags = 0x8010, .bit4 = 1}, at, 0x8000, 1, 0, 0, 1, {0x3B2E08, kSound}, {3},
       2 + 3 + 1 + 2 + 2 + 2 + 2 + 6 + 1 + 5 + kCloseA},
      {"bit 4 kept", {.flags = 0x0010, .bit4 = 0}, at, 0x0010, 0, 0, 0, 1, {0x3B2E08}, {},
       2 + 3 + 1 + 2 + 2 + 2 + 2 + 1 + 5 + kCloseNone},
      {"bit 4 not asked while sp+0x94 is set", {.flags = 0x0010, .w94 = 0x80000000, .bit4 = 1}, at, 0x0010, 0, 0, 0, 1,
       {}, {}, 2 + 3 + 1 + 2 + 2 + 5 + kCloseNone},
      {"bit 5 released", {.flags = 0x0060, .status = 0x0000ABCD & ~0xECu, .bit5 = 1}, at, 0x0040, 1, 0, 0, 1,
       {0x3F3118, kSound}, {3}, 2 + 3 + 4 + 2 + 2 + 2 + 4 + 2 + kCloseA},
      {"bit 5 kept, bit 6 not asked", {.flags = 0x0060, .bit5 = 0, .bit6 = 1}, at, 0x0060, 0, 0, 0, 1, {0x3F3118}, {},
       2 + 3 + 4 + 2 + 2 + 2 + kCloseNone},
      {"bit 6 released", {.flags = 0x0040, .bit6 = 1}, at, 0x0000, 1, 0, 0, 1, {0x3F1CB8, kSound}, {3},
       2 + 3 + 4 + 2 + 3 + 5 + 2 + 3 + 2 + kCloseA},
      {"bit 6 kept", {.flags = 0x0040, .bit6 = 0}, at, 0x0040, 0, 0, 0, 1, {0x3F1CB8}, {},
       2 + 3 + 4 + 2 + 3 + 5 + 2 + kCloseNone},
      {"all of them, word B set: only 0x374CD8(5)",
       {.flags = 0x0074, .status = 0x80, .b = 1, .bit4 = 1, .bit5 = 1, .bit6 = 1}, at, 0x0040, 1, 1, 0, 1,
       {0x3B4938, 0x3B2E08, 0x3F3118, kSound}, {5},
       2 + 3 + 2 + 3 + 3 + 3 + 3 + 1 + 2 + 2 + 2 + 2 + 6 + 1 + 2 + 2 + 2 + 4 + 2 + kCloseB},
  };
  run_flows(flows);
  // The handlers' arguments: the two status words, their low halves signed.
  const harness::Outcome o =
      harness::checked_run(at, panel_setup({.flags = 0x0044, .status = 0x1234AB00, .second = 0x0000F00D}));
  // 0x3B4938 gets the full words, while 0x3F1CB8 and 0x3F3118 get signed low halves: 0xF00D
  // becomes 0xFFFFFFFFFFFFF00D, and 0x00018001 loses its upper 1 and arrives as
  // 0xFFFFFFFFFFFF8001.
  const auto b2 = stub_calls_to(o, 0x3B4938);
  ASSERT_EQ(b2.size(), 1u);
  EXPECT_EQ(b2[0].a[0], 0xF00Du);
  EXPECT_EQ(b2[0].a[1], 0x1234AB00u);
  const auto b6 = stub_calls_to(o, 0x3F1CB8);
  ASSERT_EQ(b6.size(), 1u);
  EXPECT_EQ(b6[0].a[0], sx(0xFFFFF00D));
  EXPECT_EQ(b6[0].a[1], sx(0xFFFFAB00));
  const harness::Outcome q = harness::checked_run(at, panel_setup({.flags = 0x0020, .status = 0x00018001}));
  const auto b5 = stub_calls_to(q, 0x3F3118);
  ASSERT_EQ(b5.size(), 1u);
  EXPECT_EQ(b5[0].a[0], sx(0xFFFF8001));
}

TEST_F(PanelTest, TheClosingStepPicksTheSoundByTheTwoWords) {
  // Starting at the closing step itself leaves words A and B as the only inputs. Word B wins when
  // both are set, and its value 0x80000000 shows that any bit of the word counts.
  const u32 at = 0x3B86FC;
  const std::vector<Flow> flows = {
      {"neither", {}, at, 0, 0, 0, 0, 1, {}, {}, kCloseNone},
      {"word A", {.a = 1}, at, 0, 1, 0, 0, 1, {kSound}, {3}, kCloseA},
      {"word B", {.b = 0x80000000}, at, 0, 0, 0x80000000, 0, 1, {kSound}, {5}, kCloseB},
      {"both: only 5", {.a = 1, .b = 1}, at, 0, 1, 1, 0, 1, {kSound}, {5}, kCloseB},
  };
  run_flows(flows);
}

TEST_F(PanelTest, TheSecondPanelsTwoChoiceLineBrightensTheChosenSide) {
  // The choice is compared as a whole halfword: 0 and 1 each brighten one side with 0xB, while
  // 0x8000 equals neither, so both stay at 0x16.
  for (const u16 choice : {u16{0}, u16{1}, u16{0x8000}}) {  // 0x8000: neither side bright
    for (const u32 cursor : {1u, 3u}) {
      SCOPED_TRACE(choice);
      SCOPED_TRACE(cursor);
      // no toggle, no press: on to the second panel, then bit 0x800 releases bit 3
      const Panel q{.strip = 1, .cursor = cursor, .flags = 0x0008, .choice = choice, .status = 0x0800};
      const harness::Setup t = panel_setup(q);
      const harness::Outcome r = harness::checked_run(0x3B838C, t);
      const std::vector<Text> x = texts(r);
      // This start lies after the row loop, so the three texts all belong to the second panel: its
      // caption, the two-choice line and the text of 0x3BB890.
      ASSERT_EQ(x.size(), 3u);
      EXPECT_EQ(x[0].a0, cursor == 3 ? 0x51E7E8u : 0x51E800u);
      EXPECT_EQ(x[0].a1, 10u);
      EXPECT_EQ(x[0].a2, 4u);
      EXPECT_EQ(x[0].a3, cursor == 3 ? 0xFBu : 0x10Eu);
      EXPECT_EQ(x[0].t0, 0xE6u);
      EXPECT_EQ(x[0].t1, 0x13u);
      EXPECT_EQ(x[1].a0, 0x51E818u);
      EXPECT_EQ(x[1].a1, 0x102u);
      EXPECT_EQ(x[1].a2, 0xFAu);
      EXPECT_EQ(x[1].a3, 10u);
      EXPECT_EQ(x[1].t0, 4u);
      EXPECT_EQ(x[1].t1, choice == 1 ? 0xBu : 0x16u);
      EXPECT_EQ(x[1].t2, choice == 0 ? 0xBu : 0x16u);
      EXPECT_EQ(x[2].a0, choice == 0 ? 0x5F6518u : 0x5F6520u) << "0x3BB890's text";
      EXPECT_EQ(x[2].a1, 0x140u);
      EXPECT_EQ(x[2].a2, 0xFAu);
      EXPECT_EQ(x[2].a3, 5u);
      const auto marker = stub_calls_to(r, 0x3E5268);
      ASSERT_EQ(marker.size(), 1u);
      EXPECT_EQ(marker[0].a[2], cursor == 3 ? 0x27u : 0x28u);
      // bit 0x800 released bit 3 after the line
      EXPECT_EQ(rd16(kFlags), 0u);
      EXPECT_EQ(rd32(kF), 1u);
      // The strip of the second panel costs 17, or 18 on row 3, and is not part of second_cost,
      // which assumes that 0x3B1468 answers no.
      const u64 strip = 2 + 8 + 6 + (cursor == 3 ? 2 : 1);
      // With cursor 1 the total is 116 for all three choices. Cursor 3 adds 4 for asking 0x3B7B18
      // and 1 each for the caption and the strip, which gives 122.
      EXPECT_EQ(own(0x3B838C, t), 1 + 2 + 2 + 4 + (cursor == 3 ? 2 + 2 : 0) + 2 + second_cost(cursor == 3, choice) + strip + 2 + 5 + 3 + 4 + 5 +
                                      kCloseA);
    }
  }
}

TEST_F(PanelTest, BothStripsAndBothBoxesTakeEveryStatedArgument) {
  for (const u32 cursor : {1u, 3u}) {
    SCOPED_TRACE(cursor);
    // the strip above the rows, then the list input on to the second panel and its strip
    const Panel p{.strip = 1, .cursor = cursor, .flags = 0x0008, .status = 0x0800};
    const harness::Outcome o = harness::checked_run(0x3B8000, panel_setup(p));
    const auto boxes = stub_calls_to(o, kPanel);
    ASSERT_EQ(boxes.size(), 2u);
    const u64 second_box[7] = {0xF0, 0xCE, 0xA0, 0x28, 0xFFEE, 0x4040, 0x4040};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(boxes[1].a[i], second_box[i]) << "a" << i;
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(boxes[1].t[i], second_box[4 + i]) << "t" << i;
    const auto clears = stub_calls_to(o, 0x3DEB80);
    ASSERT_EQ(clears.size(), 2u);
    for (const harness::StubCall& c : clears) EXPECT_EQ(c.a[0], 0u);
    const auto strips = stub_calls_to(o, 0x3DBCF0);
    ASSERT_EQ(strips.size(), 2u);
    for (const harness::StubCall& c : strips) {
      EXPECT_EQ(c.a[0], 0u);
      EXPECT_EQ(c.a[1], 0x185u);
      EXPECT_EQ(c.a[2], 0x280u);
      EXPECT_EQ(c.a[3], 0x30u);
      EXPECT_EQ(c.t[0], 0xFFFEu);
      EXPECT_EQ(c.t[1], 0x18181860u);
    }
    const auto markers = stub_calls_to(o, 0x3E5268);
    ASSERT_EQ(markers.size(), 2u);
    // The first strip's value moves with the cursor (0x20 for 1, 0x22 for 3), while the second's
    // depends only on whether the cursor is on row 3.
    const u64 column[2] = {cursor + 0x1F, cursor == 3 ? 0x27u : 0x28u};
    for (u32 i = 0; i < 2; ++i) {
      EXPECT_EQ(markers[i].a[0], 0x1Eu);
      EXPECT_EQ(markers[i].a[1], 0x186u);
      EXPECT_EQ(markers[i].a[2], column[i]);
      EXPECT_EQ(markers[i].a[3], 0x60606080u);
    }
    EXPECT_EQ(rd16(kFlags), 0u) << "bit 0x800 released bit 3";
  }
}

TEST_F(PanelTest, Bit4sCallFindsTheSecondStatusWordLoadedInTheBit2TestsSlot) {
  // bit 2 clear: its test's delay slot still loads sp+0x90 into a0
  for (const u32 second : {0xA0B08421u, 0x00007FFFu}) {
    SCOPED_TRACE(second);
    const harness::Outcome o =
        harness::checked_run(0x3B8390, panel_setup({.flags = 0x0010, .status = 0x1234AB00, .second = second, .bit4 = 1}));
    const auto b4 = stub_calls_to(o, 0x3B2E08);
    ASSERT_EQ(b4.size(), 1u);
    EXPECT_EQ(b4[0].a[0], sx(second));
  }
  // bit 2 set: a1 is the status word from 0x3B4938's call
  const harness::Outcome o =
      harness::checked_run(0x3B8390, panel_setup({.flags = 0x0014, .status = 0x1234AB00, .second = 0xA0B08421}));
  const auto b4 = stub_calls_to(o, 0x3B2E08);
  ASSERT_EQ(b4.size(), 1u);
  EXPECT_EQ(b4[0].a[0], sx(0xA0B08421));
  EXPECT_EQ(b4[0].a[1], 0x1234AB00u);
}

TEST_F(PanelTest, ACalleesAnswerCountsByAllItsSixtyFourBits) {
  // each answer non-zero only in its high word runs as a yes, and a low word
  // of 1 under it as well
  constexpr u64 kHigh = 0xFFFFFFFF00000000ull;
  struct Case {
    const char* what;
    u32 at;
    // Two inputs that have to behave alike: the run with an answer of 1 is the reference, and the
    // one with kHigh has to match it in calls, text colours, frame, request bits, cursor and
    // charges.
    Panel yes, high;
  };
  const Case cases[] = {
      {"0x3977B8", 0x3B8000, {.caption = 1}, {.caption = kHigh}},
      {"0x3B0340", 0x3B8000, {.caption = 0, .other = 1}, {.caption = 0, .other = kHigh}},
      {"0x3B1468", 0x3B8000, {.strip = 1}, {.strip = kHigh}},
      {"0x3BFEF8 and 0x3B7B18", 0x3B8000, {.row3 = 1, .allowed = 1, .cursor = 3},
       {.row3 = kHigh, .allowed = kHigh, .cursor = 3}},
      {"0x3B7B18 on the list input", 0x3B838C, {.allowed = 1, .cursor = 3, .flags = 8, .status = 4},
       {.allowed = kHigh, .cursor = 3, .flags = 8, .status = 4}},
      {"0x3B2E08", 0x3B8390, {.flags = 0x10, .bit4 = 1}, {.flags = 0x10, .bit4 = kHigh}},
      {"0x3F3118", 0x3B8390, {.flags = 0x60, .bit5 = 1}, {.flags = 0x60, .bit5 = kHigh}},
      {"0x3F1CB8", 0x3B8390, {.flags = 0x40, .bit6 = 1}, {.flags = 0x40, .bit6 = kHigh}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome y = harness::checked_run(k.at, panel_setup(k.yes));
    // The frame is copied out here, and the two globals just below, because the second run uses
    // the same RAM and would overwrite them.
    std::vector<u8> yes_frame(ram(kF), ram(kF) + 0xA0);
    const u16 yes_flags = rd16(kFlags);
    const u32 yes_cursor = rd32(kCursor);
    const harness::Outcome h = harness::checked_run(k.at, panel_setup(k.high));
    EXPECT_EQ(call_targets(h), call_targets(y));
    ASSERT_EQ(texts(h).size(), texts(y).size());
    for (size_t i = 0; i < texts(y).size(); ++i) EXPECT_EQ(texts(h)[i].t1, texts(y)[i].t1) << "text " << i;
    EXPECT_EQ(0, std::memcmp(ram(kF), yes_frame.data(), yes_frame.size()));
    EXPECT_EQ(rd16(kFlags), yes_flags);
    EXPECT_EQ(rd32(kCursor), yes_cursor);
    EXPECT_EQ(own(k.at, panel_setup(k.high)), own(k.at, panel_setup(k.yes)));
  }
}

TEST_F(PanelTest, TheRowLoopAndTheTemplateCopyLeaveAtTheirHeadsWhenEveryCheckLeaves) {
  const harness::Setup s = panel_setup({.cursor = 2});
  const harness::Outcome plain = harness::run(0x3B8000, harness::Mode::plain, s);
  const harness::Outcome forced = harness::run(0x3B8000, harness::Mode::forced_leave, s);
  EXPECT_TRUE(forced.finished);
  EXPECT_TRUE(forced.faults.empty());
  EXPECT_EQ(forced.cycles, plain.cycles);
  // Forced leaving may add dispatches but no cycles. Eight rows go back to their head seven times
  // and two copy passes once, so at least 8 more dispatches are due.
  EXPECT_GE(forced.dispatches - plain.dispatches, 7u + 1u) << "seven passes back to the row head, one copy pass";
  const std::vector<u32>& seen = harness::probes();
  // One arrival per row, the first included; the left-out rows 4 and 5 pass the head as well.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 0x3B81E0u), 8);
  // Two passes reach sp+0x40 + 0x40, so each moves 0x20 bytes; the last 8 of the 0x48 template
  // bytes are copied outside the loop.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 0x3B8274u), 2);
}

// ---- the entries -----------------------------------------------------------------------------------------------

TEST_F(PanelTest, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B8000, kEnd}});
  // The last element of the list is the count itself, so 48 entries make a vector of 49.
  EXPECT_EQ(entries.size() - 1, 48u);
  EXPECT_EQ(entries.back(), 48u);
  testsupport::StderrCapture quiet;
  harness::Setup s = panel_setup({});
  // A copy of the first init is taken because s.init is replaced next; calling s.init from inside
  // the new function would call itself without end.
  const auto base = s.init;
  s.init = [base](EeContext& c) {
    // The ordinary state goes in first, since several of its registers (a0, a2, v0, v1 and s3) are
    // given other values below.
    base(c);
    // what the inner entries may find in the registers the part keeps
    c.gpr[s1].lo = 0;
    // Inside the row loop s3 has to point at the frame's row table, not hold the 0x880000 of an
    // ordinary start; 0xB4 in s6 is likewise the y of the first row.
    c.gpr[s3].lo = kF + 0x20;
    c.gpr[s4].lo = 0;
    c.gpr[s6].lo = 0xB4;
    c.gpr[fp].lo = 0x520000;
    c.gpr[a2].lo = 0;
    c.gpr[v0].lo = kF + 0x20;
    c.gpr[v1].lo = kTemplate;
    c.gpr[a1].lo = kF + 0x40;
    c.gpr[a0].lo = 0x440000;
    // This entry is the head of the template copy, which needs the end address of its source in
    // a2. The address is 0x40 past v1, two passes away, and the zero set above would not serve as
    // an end.
    if (harness::sweep_address() == 0x3B8274) c.gpr[a2].lo = kTemplate + 0x40;
  };
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
