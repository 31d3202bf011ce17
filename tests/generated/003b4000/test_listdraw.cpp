// The drawing routines of the two-sided list screen of unit 0x3B4000 (with
// the harness probes): the icon rows, the template quad, the two icon
// variants, the button test and the reset. Unit 0x3CC000 is the drawing
// services' stand-in (it keeps the depth and colour at each call), unit
// 0x3B8000 the quad capture; every other unit is a recording stub. The icon
// pointer table 0x415840 with its sprite bytes, the quad templates at
// 0x43FD10, the placement entries at 0x43B798, the item record and its lists
// are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/003b4000/unit_3b4000.h"
#include "tests/generated/common/draw_services.h"
#include "tests/generated/common/quad_capture.h"

// Runs the list screen's routines at their guest addresses and checks what they call, store,
// return and cost in cycles. A test seeds guest memory and argument registers in a setup lambda,
// and most hand it to checked_run, which makes four runs. The expected result is then worked out
// again in plain C++ and compared with the outcome's call list, the logged draws or quads, and
// guest memory. The draw and quad logs are shared by the whole program and grow with each run, so
// a case that reads them resets the harness and clears its log first. A last sweep enters the same
// routines at their inner entry points.
DRAW_SERVICES_UNIT()
QUAD_CAPTURE_UNIT()

namespace {

using namespace unit_test;
using namespace u3b4000;

// Both globals are addressed from gp. The depth is read and written as 32 bits and the colour as
// 64, and the setups' write lists use the same 4 and 8 byte sizes.
constexpr u32 kDepth = gp_at(-0x69C0), kColour = gp_at(-0x69B8);
constexpr u32 kIconTable = 0x415840, kSprites = 0x600000, kTemplates = 0x43FD10, kPlaces = 0x43B798;
// The fixtures must not overlap. The largest icon table used, 0x900 entries of 8 sprite bytes,
// ends at 0x604800, below the record, and each list of eight words takes 0x20 of the 0x40 bytes
// between the two lists.
constexpr u32 kRecord = 0x610000, kList0 = 0x610200, kList1 = 0x610240;
// Dimming lowers the three low bytes from 0x80 to 0x30 and keeps the top byte. kOld equals neither
// colour, so finding it after a run shows that the routine never stored a colour.
constexpr u64 kBright = 0x80808080, kDim = 0x80303030, kOld = 0xDEADBEEF01234567;

using ListDraw = EveryUnitTest<kSp, kGp>;

// Icon n points at kSprites + 8 n, whose byte +4 is the sprite number
// 0x80 | n: the sign bit set, and each its own.
u32 sprite_of(u32 n) { return (0x80 | n) & 0xFF; }
// The word at +0 is filler that differs from every sprite number, so a routine reading the wrong
// byte of the entry is noticed. The count must exceed the highest icon code a test draws, or the
// lookup runs into unset pointers.
void icon_table(u32 count) {
  for (u32 n = 0; n < count; ++n) {
    wr32(kIconTable + 4 * n, kSprites + 8 * n);
    wr32(kSprites + 8 * n, 0x11111111);
    ram(kSprites + 8 * n + 4)[0] = static_cast<u8>(sprite_of(n));
  }
}

// The draw services' calls of the last of a checked run's four runs (the
// plain one whose outcome it gives).
std::vector<draw_services::Call> first_run_draws() {
  // The log holds the draws of all four runs back to back, so the last quarter is one run's worth.
  // This holds only if the log was cleared before the checked run and each run drew equally often:
  // a case with 5 icons logs 7 draws a run, 28 in all, and gets the last 7.
  const std::vector<draw_services::Call>& all = draw_services::calls();
  return {all.end() - static_cast<std::ptrdiff_t>(all.size() / 4), all.end()};
}

// ---- 0x3B6620: two rows of icons --------------------------------------------------------------------

struct Row {
  // A code is high * 8 + low, not a 16-bit number: {0x81, 0x02} gives 129 * 8 + 2 = 1034, and a
  // low byte above 7 simply adds on, so {0, 0xFF} gives 255. The list is scanned by the number of
  // items, so it needs at least as many entries as there are items.
  std::vector<std::pair<u8, u8>> items;  // high and low byte of each code
  std::vector<u32> list;
};

// The charges of the placed layout: the opening, the two calls and the
// depth (28), per row its head (8) and end (7), per drawn row its tail (4),
// per icon the code (19), the scan (6 a miss, 4 at the match, 2 past the
// last), the pointer (9), the draw (18) and the step (4); the epilogue (12).
u64 rows_cycles(const Row (&rows)[2]) {
  // With row 0 empty and one icon in row 1 matched at index 0, this gives 40 for the frame and 15
  // for row 0, then 15 + 4 for row 1 and 19 + 4 + 9 + 18 + 4 for its icon, 128 in all. With both
  // rows empty it gives 70.
  u64 n = 28 + 12;
  for (const Row& r : rows) {
    n += 15;
    if (!r.items.empty()) n += 4;
    for (const auto& [hi, lo] : r.items) {
      const u32 code = hi * 8u + lo;
      u64 scan = 0;
      bool hit = false;
      // The scan stops at the first match, so the cost depends on where the code stands. A match
      // at index 7 costs 7 * 6 + 4 = 46, while a code missing from a three-item row costs 3 * 6 +
      // 2 = 20.
      for (std::size_t j = 0; j < r.items.size() && !hit; ++j) {
        if (r.list[j] == code) {
          scan += 4;
          hit = true;
        } else {
          scan += 6;
        }
      }
      if (!hit) scan += 2;
      n += 19 + scan + 9 + 18 + 4;
    }
  }
  return n;
}

// Each icon's code is looked up in its own row's list, but only among as many entries as the row
// has icons. In the first case code 5 stands at index 3 of a three-icon row and code 8 at index 2
// of a two-icon row, so both stay bright, while 1034, 23 and 255 are found and dimmed.
TEST_F(ListDraw, TheIconRowsDimTheCodesListedWithinTheRowsCount) {
  struct Case {
    const char* what;
    Row rows[2];
  };
  const Case cases[] = {
      {"three and two icons; 5 listed only past the count",
       {{{{0x81, 0x02}, {0, 5}, {2, 7}}, {23, 1034, 99, 5, 5, 5, 5, 5}},
        {{{1, 0}, {0, 0xFF}}, {255, 7, 8, 8, 8, 8, 8, 8}}}},
      {"row 0 empty: its list is never read; row 1 starts at 360",
       {{{}, {}}, {{{0, 3}}, {3, 0, 0, 0, 0, 0, 0, 0}}}},
      {"both empty", {{{}, {}}, {{}, {}}}},
      {"eight icons, the match at the last index",
       {{{{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {1, 0}}, {9, 9, 9, 9, 9, 9, 9, 8}},
        {{{0xFF, 0xFF}}, {0, 0, 0, 0, 0, 0, 0, 0}}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    // Draws left from the previous case would shift the quarter that first_run_draws cuts out, so
    // the log is emptied before every case.
    draw_services::calls().clear();
    // The scripted result has its upper half set, so the later comparison of the draw's second
    // argument shows that the full 64-bit value is handed on unchanged.
    harness::script(0x3CBFA0, {.v0 = 0xFFFFFFFF80004321});
    const harness::Outcome o = harness::checked_run(
        0x3B6620, {.init = from_marked(kSp, kGp,
                                       [&k](EeContext& c) {
                                         // The highest code in the cases is 0xFF * 8 + 0xFF =
                                         // 2295, just inside the 0x900 = 2304 entries.
                                         icon_table(0x900);
                                         // The fill leaves the slots past a row's count at 0xC3
                                         // rather than zero, so an icon drawn beyond the count
                                         // would show up as an extra call with an odd code.
                                         std::memset(ram(kRecord), 0xC3, 0x80);
                                         for (u32 r = 0; r < 2; ++r) {
                                           // A row takes 30 bytes: eight high bytes, eight low
                                           // bytes from +8, and the count at +0x1B. Row 0 starts
                                           // at +0x42 and row 1 at +0x60, so the last count lies
                                           // at +0x7B, within the filled 0x80 bytes.
                                           const u32 base = kRecord + 0x42 + 30 * r;
                                           ram(base + 0x1B)[0] = static_cast<u8>(k.rows[r].items.size());
                                           for (std::size_t i = 0; i < k.rows[r].items.size(); ++i) {
                                             ram(base + i)[0] = k.rows[r].items[i].first;
                                             ram(base + 8 + i)[0] = k.rows[r].items[i].second;
                                           }
                                           const u32 list = r == 0 ? kList0 : kList1;
                                           for (std::size_t j = 0; j < k.rows[r].list.size(); ++j)
                                             wr32(list + 4 * j, k.rows[r].list[j]);
                                         }
                                         wr64(kColour, kOld);
                                         c.gpr[a0].lo = kRecord;
                                         // an empty row 0 gets a list no load may reach
                                         c.gpr[a1].lo = k.rows[0].items.empty() ? 0xFFFFFFFF90000000 : kList0;
                                         c.gpr[a2].lo = kList1;
                                       }),
                   .writes = {{kDepth, 4}, {kColour, 8}}});
    std::vector<u32> want_targets = {0x3CD918, 0x3CD868};
    std::vector<draw_services::Call> draws = first_run_draws();
    u32 d = 2;
    ASSERT_GE(draws.size(), 2u);
    for (u32 i = 0; i < 2; ++i) {
      EXPECT_EQ(draws[i].r[0], 1u);
      EXPECT_EQ(draws[i].r[1], 1u);
    }
    // Two indices advance at different rates. An icon makes two calls, the lookup at 0x3CBFA0 and
    // the draw at 0x3CE318, but only the second enters the draw log, so stub moves by two and d by
    // one. Both start at 2, past the two opening calls.
    std::size_t stub = 2;
    for (u32 r = 0; r < 2; ++r) {
      // Row 0 grows leftwards from 250 and row 1 rightwards from 360, 34 apart; the third icon of
      // row 0 lands at 250 - 68 = 182 and the eighth at 12.
      i32 x = r == 0 ? 250 : 360;
      const Row& row = k.rows[r];
      for (std::size_t i = 0; i < row.items.size(); ++i, x += r == 0 ? -34 : 34) {
        SCOPED_TRACE(testing::Message() << "row " << r << " icon " << i);
        const u32 code = row.items[i].first * 8u + row.items[i].second;
        bool dim = false;
        for (std::size_t j = 0; j < row.items.size(); ++j) dim = dim || row.list[j] == code;
        want_targets.push_back(0x3CBFA0);
        want_targets.push_back(0x3CE318);
        ASSERT_GT(o.calls.size(), stub + 1);
        EXPECT_EQ(o.calls[stub].a[0], sprite_of(code));
        ASSERT_GT(draws.size(), d);
        const draw_services::Call& draw = draws[d++];
        EXPECT_EQ(draw.target, 0x3CE318u);
        const u64 want[7] = {1, 0xFFFFFFFF80004321, 132, sx(static_cast<u32>(x)), 340, 32, 34};
        for (u32 a = 0; a < 7; ++a) EXPECT_EQ(draw.r[a], want[a]) << "argument " << a;
        EXPECT_EQ(draw.colour, dim ? kDim : kBright);
        EXPECT_EQ(draw.depth, 0xFFE40u);
        stub += 2;
      }
    }
    EXPECT_EQ(call_targets(o), want_targets);
    EXPECT_EQ(draws.size(), d);
    EXPECT_EQ(rd32(kDepth), 0xFFE40u);
    // With no icon in either row the colour is never stored, although the depth has been set by
    // then.
    if (d == 2) {
      EXPECT_EQ(rd64(kColour), kOld);
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, gp, sp, ra}));
    // The first two words of the 0xB0-byte frame keep the record and the second list across the
    // calls. The sweep at the end relies on the same slot for the list, at sp + 4 once the frame
    // is open.
    EXPECT_EQ(rd32(kSp - 0xB0), kRecord);
    EXPECT_EQ(rd32(kSp - 0xAC), kList1);
    EXPECT_EQ(o.cycles, rows_cycles(k.rows));
  }
}

// ---- 0x3B6808: a quad from a template ----------------------------------------------------------------

TEST_F(ListDraw, TheTemplateQuadMovesByTheScreenPositionAndTakesTheHighlight) {
  struct Case {
    const char* what;
    i32 x, y, index;
    u64 highlight;
    u8 a0, a1;  // the bytes +0x13 and +0x23 of the template
    u64 cycles;
  };
  // Charges: to the copy (12), two passes (22), the last doubleword and the
  // halfwords (28), the call (7) and the return (3); the highlight's stores
  // (16), each alpha rule's test (3) and its stores (4).
  const Case cases[] = {
      {"no highlight: only the coordinates move", 130, -7, 23, 0, 0, 0, 72},
      {"the sign of a3 alone highlights", -120, 300, 24, 0xFFFFFFFF80000000, 0x55, 0x66, 91},
      {"alpha +0x13 zero", 5, 5, 1, 1, 0, 0x66, 95},
      {"alpha +0x23 zero", 0x7FF, -0x800, 0, 1, 0x55, 0, 95},
      {"index -1 reads before the table", 0, 0, -1, 1, 0, 0, 95},
  };
  // unused
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    quad_capture::quads().clear();
    std::array<u8, 72> tpl;
    for (u32 i = 0; i < 72; ++i) tpl[i] = static_cast<u8>(0x91 + 7 * i);
    tpl[0x13] = k.a0;
    tpl[0x23] = k.a1;
    // The offset is worked out signed, since index -1 must land 72 bytes before the table, at
    // 0x43FCC8.
    const u32 at = static_cast<u32>(static_cast<i32>(kTemplates) + 72 * k.index);
    const harness::Outcome o = harness::checked_run(0x3B6808, {.init = from_marked(kSp, kGp, [&](EeContext& c) {
                                                                 // The neighbouring templates are filled with 0xEE,
                                                                 // so a copy that starts one template off or runs
                                                                 // past the 72 bytes cannot match.
                                                                 std::memset(ram(at - 72), 0xEE, 3 * 72);
                                                                 std::memcpy(ram(at), tpl.data(), 72);
                                                                 c.gpr[a0].lo = sx(static_cast<u32>(k.x));
                                                                 c.gpr[a1].lo = sx(static_cast<u32>(k.y));
                                                                 c.gpr[a2].lo = sx(static_cast<u32>(k.index));
                                                                 c.gpr[a3].lo = k.highlight;
                                                               })});
    std::array<u8, 72> want = tpl;
    // Adds 16 * v to a little-endian halfword and wraps at 16 bits. A screen x of 130 adds 0x820,
    // and the case values 0x7FF and -0x800 add 0x7FF0 and 0x8000, close to the ends of the signed
    // range.
    const auto add16 = [&](u32 off, i32 v) {
      const u16 h = static_cast<u16>(want[off] | want[off + 1] << 8);
      const u16 r = static_cast<u16>(h + v * 16);
      want[off] = static_cast<u8>(r);
      want[off + 1] = static_cast<u8>(r >> 8);
    };
    for (u32 off = 0x08; off <= 0x38; off += 0x10) {
      add16(off, k.x);
      add16(off + 2, k.y);
    }
    if (k.highlight != 0) {
      for (u32 off : {0x10u, 0x11u, 0x12u, 0x20u, 0x21u, 0x22u, 0x30u, 0x31u, 0x32u, 0x40u, 0x41u, 0x42u})
        want[off] = 0x20;
      // The two rules run in this order and the first can switch off the second. With both bytes
      // zero, as in the index -1 case, the first stores 0x80 at +0x23, so the second test fails
      // and +0x13 stays 0. The second acts only when +0x13 was nonzero and +0x23 was zero.
      if (want[0x13] == 0) {
        want[0x13] = 0;
        want[0x43] = 0x80;
        want[0x23] = 0x80;
        want[0x33] = 0;
      }
      if (want[0x23] == 0) {
        want[0x23] = 0;
        want[0x33] = 0x80;
        want[0x13] = 0x80;
        want[0x43] = 0;
      }
    }
    ASSERT_EQ(quad_capture::quads().size(), 4u);  // one a run
    EXPECT_EQ(quad_capture::quads().back(), want);
    ASSERT_EQ(call_targets(o), std::vector<u32>{0x3BB680});
    // The sender gets the address of a copy on the stack, so the moved coordinates and the
    // highlight are applied there and not in the shared template.
    EXPECT_EQ(o.calls[0].a[0], kSp - 0x60);
    EXPECT_EQ(o.calls[0].a[1], 0xFFE00u);
    EXPECT_EQ(o.calls[0].a[2], 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The multiply that scales the index leaves its product in LO, so LO shows the 72-byte step,
    // sign included: -72 for index -1.
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(72 * k.index)));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- 0x3B6968 and 0x3B6AC0: one icon -----------------------------------------------------------------

struct IconCase {
  const char* what;
  u64 icon, flags;
  u32 entry, pair;
  bool dim;
};

// An icon is dim only when bit 15 and at least one of bits 0 to 11 are set. 0x8800 meets both
// conditions, 0x9000 does not because bit 12 is outside the low group, and 0x0FFF lacks bit 15.
const IconCase kIconCases[] = {
    {"bit 15 alone: bright", 3, 0x8000, 1, 0, false},
    {"bit 15 and bit 0: dim", 4, 0x8001, 0, 1, true},
    {"the low bits alone: bright", 5, 0x0FFF, 2, 2, false},
    {"bit 15 and bit 11: dim", 0x7F, 0xFFFFFFFFFFFF8800, 1, 2, true},
    {"bit 12 and bit 15: bright", 6, 0x9000, 0, 0, false},
    {"nothing: bright", 0, 0, 2, 1, false},
};

// Placement entry e's twelve words, each its own, some negative.
void placements() {
  // An entry is 48 bytes: two halves of three x, y pairs. Odd words are negative, so x and y
  // cannot be swapped unnoticed; entry 1 begins with 103, -110.
  for (u32 e = 0; e < 3; ++e)
    for (u32 w = 0; w < 12; ++w) wr32(kPlaces + 48 * e + 4 * w, static_cast<u32>((w & 1 ? -1 : 1) * (100 * e + 7 * w + 3)));
}
i32 place(u32 e, u32 off) { return static_cast<i32>(rd32(kPlaces + 48 * e + off)); }

// Colour and depth start from known values, so a test can tell a store from no store at all. The
// placement offset goes in a0 and a1, sign-extended as the routines expect 32-bit values.
harness::Setup icon_setup(const IconCase& k, i32 dx, i32 dy) {
  return {.init = from_marked(kSp, kGp,
                              [&k, dx, dy](EeContext& c) {
                                icon_table(0x80);
                                placements();
                                wr64(kColour, kOld);
                                wr32(kDepth, 0x12345678);
                                c.gpr[a0].lo = sx(static_cast<u32>(dx));
                                c.gpr[a1].lo = sx(static_cast<u32>(dy));
                                c.gpr[a2].lo = k.entry;
                                c.gpr[a3].lo = k.pair;
                                c.gpr[t0].lo = k.icon;
                                c.gpr[t1].lo = k.flags;
                              }),
          .writes = {{kDepth, 4}, {kColour, 8}}};
}

TEST_F(ListDraw, TheFirstIconVariantDrawsAtThePairAndTailJumpsWithTheDimRulesColour) {
  for (const IconCase& k : kIconCases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    draw_services::calls().clear();
    const harness::Outcome o = harness::checked_run(0x3B6968, icon_setup(k, -130, 17));
    // For entry 1, pair 0 this gives x = 103 - 130 = -27 and y = -110 + 17 = -93.
    const u32 x = static_cast<u32>(place(k.entry, 8 * k.pair) - 130), y = static_cast<u32>(place(k.entry, 8 * k.pair + 4) + 17);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{0x3CD918, 0x3CD868, 0x3CC078, 0x3CBFB8}));
    const std::vector<draw_services::Call> draws = first_run_draws();
    // Four calls but three draws: the tail jump's target 0x3CBFB8 is a recording stub outside the
    // draw services, so its arguments are read from o.calls instead.
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].r[0], 1u);
    EXPECT_EQ(draws[0].r[1], 1u);
    EXPECT_EQ(draws[1].r[0], 1u);
    EXPECT_EQ(draws[1].r[1], 1u);
    EXPECT_EQ(draws[2].r[0], sx(x));
    EXPECT_EQ(draws[2].r[1], sx(y));
    // The draw at 0x3CC078 is bright in every case. The dim rule's colour is stored only
    // afterwards, for the tail jump, and is still in the global when the run ends.
    EXPECT_EQ(draws[2].colour, kBright);
    EXPECT_EQ(draws[2].depth, 0xFFE40u);
    const harness::StubCall& tail = o.calls[3];
    EXPECT_EQ(tail.a[0], sprite_of(static_cast<u32>(k.icon)));
    EXPECT_EQ(tail.a[1], sx(x));
    EXPECT_EQ(tail.a[2], sx(y));
    EXPECT_EQ(tail.a[3], 0u);
    EXPECT_EQ(rd64(kColour), k.dim ? kDim : kBright);
    EXPECT_EQ(rd32(kDepth), 0xFFE40u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, gp, sp, ra}));
    // 14 to the test, 14, 3 and 23 to the three calls, 22 to the J
    EXPECT_EQ(o.cycles, 76u);
  }
}

TEST_F(ListDraw, TheSecondIconVariantDrawsAtTheSecondHalfAndRestoresTheNeutralColour) {
  for (const IconCase& k : kIconCases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    draw_services::calls().clear();
    const harness::Outcome o = harness::checked_run(0x3B6AC0, icon_setup(k, 40, -300));
    // The second half of the entry starts at +24. For entry 1, pair 0 it holds 145, -152, which
    // gives x = 185 and y = -452.
    const u32 x = static_cast<u32>(place(k.entry, 24 + 8 * k.pair) + 40),
              y = static_cast<u32>(place(k.entry, 28 + 8 * k.pair) - 300);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{0x3CD918, 0x3CD868, 0x3CF1C0}));
    const std::vector<draw_services::Call> draws = first_run_draws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].r[0], 1u);
    EXPECT_EQ(draws[0].r[1], 0u);
    EXPECT_EQ(draws[1].r[0], 1u);
    EXPECT_EQ(draws[1].r[1], 1u);
    const u64 want[4] = {1, sprite_of(static_cast<u32>(k.icon)), sx(x), sx(y)};
    for (u32 a = 0; a < 4; ++a) EXPECT_EQ(draws[2].r[a], want[a]) << a;
    EXPECT_EQ(draws[2].colour, k.dim ? kDim : kBright);
    EXPECT_EQ(draws[2].depth, 0xFFE40u);
    // Unlike the first variant, this one regains control after its draw and puts the bright colour
    // back, so a dim icon does not darken what is drawn next.
    EXPECT_EQ(rd64(kColour), kBright);
    EXPECT_EQ(rd32(kDepth), 0xFFE40u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, gp, sp, ra}));
    // 8 to the test, 30, 3 and 17 to the three calls, 5 and the epilogue's 7
    EXPECT_EQ(o.cycles, 70u);
  }
}

TEST_F(ListDraw, ANegativeIconReturnsBeforeTheDrawStateIsTouched) {
  for (u32 routine : {0x3B6968u, 0x3B6AC0u}) {
    // Both values are negative as 32-bit numbers, -1 and the lowest one. The flags ask for a dim
    // icon, so a routine that went on to the dim rule would change the seeded colour.
    for (u64 icon : {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFF80000000ull}) {
      SCOPED_TRACE(testing::Message() << std::hex << routine << " " << icon);
      harness::reset_run();
      const IconCase k{"negative", icon, 0x8001, 0, 0, true};
      const harness::Outcome o = harness::checked_run(routine, icon_setup(k, 1, 1));
      EXPECT_TRUE(o.calls.empty());
      EXPECT_EQ(rd64(kColour), kOld);
      EXPECT_EQ(rd32(kDepth), 0x12345678u);
      // The stores that remain must not lie below sp - 0x70, which leaves room for the registers
      // saved on the stack before the early return.
      for (const harness::Span& st : o.stores) EXPECT_GE(st.addr, kSp - 0x70) << std::hex << st.addr;
      EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, a2, a3, t0, t1, gp, sp, ra}));
      EXPECT_EQ(o.cycles, routine == 0x3B6968 ? 23u : 15u);
    }
  }
}

// ---- 0x3B6BD8: the button test ----------------------------------------------------------------------------

TEST_F(ListDraw, TheButtonTestAnswersOneForABitOfTheMask) {
  // The single bits that answer 1 add up to the mask 0x8F4. 0x70B holds the other bits of the low
  // twelve and 0xF70B those of the low sixteen, so both answer 0. The result is exactly 1, not the
  // masked bits.
  const std::pair<u64, u64> cases[] = {{0, 0},     {0x004, 1}, {0x010, 1}, {0x020, 1},
                                       {0x040, 1}, {0x080, 1}, {0x800, 1}, {0x70B, 0},
                                       {0xF70B, 0}, {0xFFFFFFFFFFFF0000, 0}, {0xFFFFFFFFFFFFFFFF, 1}};
  for (const auto& [buttons, want] : cases) {
    SCOPED_TRACE(buttons);
    harness::reset_run();
    harness::script(0x3712C0, {.v0 = buttons});
    const harness::Outcome o = harness::checked_run(0x3B6BD8, {.init = from_marked(kSp, kGp)});
    EXPECT_EQ(call_targets(o), std::vector<u32>{0x3712C0});
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, 9u);
  }
}

// ---- 0x3B6C00: the reset ----------------------------------------------------------------------------------

TEST_F(ListDraw, TheResetClearsTheGlobalsAndFifteenWordsOfEachSlideTable) {
  constexpr u32 kSlideX = 0x8D7EA8, kSlideY = 0x8D7EE8;
  const harness::Outcome o = run(
      0x3B6C00,
      [](EeContext& c) {
        for (u32 a = gp_at(-0x6E48); a < gp_at(-0x6E40); ++a) ram(a)[0] = 0xA1;
        for (u32 a = gp_at(-0x632C); a < gp_at(-0x631C + 4); ++a) ram(a)[0] = static_cast<u8>(a);
        for (u32 a = gp_at(-0x7480); a < gp_at(-0x7478); ++a) ram(a)[0] = 0xA2;
        // The y table begins 16 words after the x table, so one run of 0x20 words seeds both. Each
        // word carries its index, so an untouched one can be recognised.
        for (u32 i = 0; i < 0x20; ++i) wr32(kSlideX + 4 * i, 0x70000000 + i);
        c.gpr[a0].lo = 0xFFFFFFFF80000001;
      },
      {{gp_at(-0x6E44), 2},
       {gp_at(-0x6328), 8},
       {gp_at(-0x6320), 2},
       {gp_at(-0x631E), 6},
       {gp_at(-0x747C), 2},
       {kSlideX, 60},
       {kSlideY, 60}});
    for (u32 a = gp_at(-0x6E48); a < gp_at(-0x6E40); ++a)
      EXPECT_EQ(ram(a)[0], a >= gp_at(-0x6E44) && a < gp_at(-0x6E42) ? 0 : 0xA1) << std::hex << a;
    for (u32 a = gp_at(-0x7480); a < gp_at(-0x7478); ++a)
      EXPECT_EQ(ram(a)[0], a >= gp_at(-0x747C) && a < gp_at(-0x747A) ? 0 : 0xA2) << std::hex << a;
    for (u32 a = gp_at(-0x632C); a < gp_at(-0x631C + 4); ++a) {
      const bool cleared = (a >= gp_at(-0x6328) && a < gp_at(-0x6320)) || (a >= gp_at(-0x6320) && a < gp_at(-0x631E)) ||
                           (a >= gp_at(-0x631E) && a < gp_at(-0x6318));
      EXPECT_EQ(ram(a)[0], cleared ? 0 : static_cast<u8>(a)) << std::hex << a;
    }
    for (u32 i = 0; i < 0x20; ++i) {
      // The x words become -120 and the y words 224. Words 15 and 31, the sixteenth of each table,
      // keep their seeds, which pins the loop at fifteen passes.
      const u32 want = i < 15 ? static_cast<u32>(-120) : i >= 16 && i < 31 ? 224u : 0x70000000 + i;
      EXPECT_EQ(rd32(kSlideX + 4 * i), want) << i;
    }
    // the globals in their order, then the two tables a pair a step
    const std::vector<u32> order = {gp_at(-0x6E44), gp_at(-0x6328), gp_at(-0x6324), gp_at(-0x6320),
                                    gp_at(-0x631C), gp_at(-0x631A), gp_at(-0x631E), gp_at(-0x747C)};
    // The stores are compared by position: the eight globals come first, then store 8 + 2i goes to
    // the x table and 9 + 2i to the y table.
    ASSERT_EQ(o.stores.size(), 8u + 30u);
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(o.stores[i].addr, order[i]) << i;
    for (u32 i = 0; i < 15; ++i) {
      EXPECT_EQ(o.stores[8 + 2 * i].addr, kSlideX + 4 * i);
      EXPECT_EQ(o.stores[9 + 2 * i].addr, kSlideY + 4 * i);
    }
    // 16 to the loop, 15 passes of 7, the JR's 2
    EXPECT_EQ(o.cycles, 123u);
}

// ---- every entry ----------------------------------------------------------------------------------------------

TEST_F(ListDraw, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B6620, 0x3B6C68}});
  EXPECT_EQ(entries.size() - 1, 23u);
  harness::Setup s{
      .init = from_marked(kSp, kGp,
                          [](EeContext& c) {
                            // An inner entry skips the code that would have set up its registers
                            // and frame, so this lambda supplies plausible values for all of them,
                            // with one icon in each row.
                            icon_table(0x80);
                            placements();
                            std::memset(ram(kRecord), 0, 0x80);
                            ram(kRecord + 0x42 + 0x1B)[0] = 1;
                            ram(kRecord + 0x60 + 0x1B)[0] = 1;
                            // The frame is filled so that an epilogue reached without its prologue
                            // reloads 0x1000 as the return address. The list pointer at sp + 4
                            // must be written after this fill, which would otherwise overwrite it.
                            for (u32 off = 0; off < 0xB0; off += 8) wr64(kSp + off, 0x1000);
                            wr32(kSp + 4, kList1);
                            const u32 at = harness::sweep_address();
                            const std::pair<u32, u64> regs[] = {
                                {s0, kRecord}, {s1, kList0}, {s4, kRecord + 0x42}, {s5, 1}, {s6, 0}, {s7, 0},
                                {t4, 3},       {t5, 0},      {t6, kList0},       {t0, 3}, {t1, 0}, {a2, 1},
                                {a3, 1},       {s2, 3}};
                            for (const auto& [r, v] : regs) c.gpr[r].lo = v;
                            // These values replace t0 and t1 from the general table, so they must
                            // be set after it. The end pointer is 64 bytes on because the copy
                            // loop moves the first 64 of the 72 bytes in two passes.
                            if (at >= 0x3B6808 && at < 0x3B6968) {  // the template copy's pointers
                              c.gpr[v0].lo = kTemplates;
                              c.gpr[t1].lo = kTemplates + 64;
                              c.gpr[t0].lo = kSp;
                            }
                            if (at >= 0x3B6C00) {  // the reset's pointers, the loop's bound
                              c.gpr[v0].lo = 0x8D7EA8;
                              c.gpr[a3].lo = 0x8D7EE8;
                              c.gpr[a1].lo = 0;
                              c.gpr[a2].lo = 15;
                            }
                          }),
      .writes = {{kDepth, 4}, {kColour, 8}, {gp_at(-0x6E44), 2}, {gp_at(-0x6328), 0xC}, {gp_at(-0x631E), 6},
                 {gp_at(-0x747C), 2}, {0x8D7EA8, 0x80}},
      .frame = 0xB0};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
