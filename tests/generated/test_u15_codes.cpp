// The side blocks' small selectors and result-code tests of unit 0x37C000
// (compiled with the harness probes). The selector table, the blocks and
// their descriptors are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "generated/units/settings_records.h"
#include "tests/generated/settings_fixture.h"
#include "tests/generated/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
namespace sd = step_records;
using settings_fixture::marked;
using L = kit::UnitInfo<0x37C000>;

constexpr u32 kSelect = 0x37DC38;
// The blocks are 0x400 apart while place() clears 0x440 bytes of each, so A's half +0x430
// (0x101030) lies within B's first 0x40 bytes. B's fields at +0xC0 and beyond are clear of it.
constexpr u32 kA = 0x100C00, kB = 0x101000;      // a side block and the other
// B's clearing also covers kQA and ends exactly at kQB.
constexpr u32 kQA = 0x101400, kQB = 0x101440;    // their descriptors
// The fixture's table: selector i to the target i mod 4 (values 2, 0, 13, 1).
constexpr u32 kTargets[4] = {0x37DC60, 0x37DC68, 0x37DC70, 0x37DC78};
// The four values differ, so a wrong table index shows in the result unless it is off by a
// multiple of four.
constexpr u64 kValues[4] = {2, 0, 13, 1};

// The table is rewritten before each test, after the base class has set up the unit.
class Codes : public UnitTest<0x37C000, 0x368000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    for (u32 i = 0; i < 14; ++i) wr32(sd::kSelectorTable + 4 * i, kTargets[i % 4]);
  }
};

TEST_F(Codes, SelectorThroughItsTable) {
  // Selectors 14 and 15 are the first two past the table; they return 0 and take the short path of
  // 6 cycles.
  for (u64 sel = 0; sel < 16; ++sel) {
    SCOPED_TRACE(testing::Message() << "selector " << sel);
    const harness::Outcome o =
        harness::checked_run(kSelect, marked([sel](EeContext& c) { c.gpr[a0].lo = sel; }, {}, {}));
    const u64 want = sel < 14 ? kValues[sel % 4] : 0;
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
    EXPECT_EQ(o.ctx.gpr[v1].lo, want);
    EXPECT_EQ(o.cycles, sel < 14 ? 14u : 6u);
  }
  // The bound check must be unsigned: as a signed number this selector is -1, which is below 14
  // and would index in front of the table.
  const harness::Outcome o = harness::checked_run(kSelect, marked([](EeContext& c) { c.gpr[a0].lo = ~u64{0}; }, {}, {}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  // The wrappers read the loaded element's words; the last word is its own getter.
  const struct {
    u32 routine, word;
  } wrappers[] = {{0x37DBE8, 0x431850}, {0x37DC10, 0x431854}};
  // Word 6 selects target 6 mod 4 = 2, so both wrappers return 13. Their charge is the selector's
  // 14 plus 9 of their own.
  for (const auto& w : wrappers) {
    wr32(w.word, 6);
    const harness::Outcome ow = harness::checked_run(w.routine, marked([](EeContext&) {}, {}, {}));
    EXPECT_EQ(ow.ctx.gpr[v0].lo, kValues[6 % 4]) << std::hex << w.routine;
    EXPECT_EQ(ow.cycles, 6u + 14u + 3u);
  }
  // The top bit is set to show that the getter sign-extends the word into the 64-bit register.
  wr32(0x43185C, 0x8000FFFFu);
  const harness::Outcome og = harness::checked_run(0x37DC88, marked([](EeContext&) {}, {}, {}));
  EXPECT_EQ(og.ctx.gpr[v0].lo, sx(0x8000FFFFu));
  EXPECT_EQ(og.cycles, 3u);
}

// ---- the angle selector -------------------------------------------------------------------------

TEST_F(Codes, AngleSelectorTurnsTheAngleAndJumps) {
  constexpr u32 kTurnTo = 0x368818;
  // The address in the table, what is added to the angle and the constant passed in a2. Entries
  // that turn the angle are one word longer, hence the charge of 8 rather than 7 below.
  const struct {
    u32 target;
    i32 turn;
    u32 k;
  } cases[] = {{0x37DA30, 0, 0x3A},       {0x37DA4C, 0, 0x50},       {0x37DA68, 0x4000, 0x3A},
               {0x37DA88, -0x8000, 0x3A}, {0x37DAA8, -0x4000, 0x3A}, {0x37DAC8, 0, 0xD6},
               {0x37DAE4, 0x4000, 0xD6},  {0x37DB04, -0x8000, 0xD6}, {0x37DB24, -0x4000, 0xD6},
               {0x37DB44, 0, 0xE4},       {0x37DB60, 0x4000, 0xE4},  {0x37DB80, -0x8000, 0xE4},
               {0x37DBA0, -0x4000, 0xE4}, {0x37DBC0, 0, 0x3A}};
  for (u32 i = 0; i < 14; ++i) wr32(sd::kAngleTable + 4 * i, cases[13 - i].target);  // reversed, to tell them apart
  for (u64 sel = 0; sel < 14; ++sel) {
    // The second angle makes a positive turn carry out of 16 bits, the first makes a turn of
    // -0x8000 go negative.
    for (const u16 h : {u16{0x2000}, u16{0xF000}}) {
      // Undoes the reversal above: selector 0 reaches the last row, 0x37DBC0.
      const auto& k = cases[13 - sel];
      SCOPED_TRACE(testing::Message() << "selector " << sel << " h 0x" << std::hex << h);
      const harness::Outcome o = harness::checked_run(0x37DA08, marked(
                                                                    [sel, h](EeContext& c) {
                                                                      std::memset(ram(kA), 0, 0x40);
                                                                      wr16(kA + 0x3A, h);
                                                                      c.gpr[a0].lo = kA;
                                                                      c.gpr[a1].lo = sel;
                                                                    },
                                                                    {{kA + 0x1A, 2}, {kA + 0x3C, 2}}, {}));
      // 0xF000 + 0x4000 is 0x13000: both halves store 0x3000, while v0 keeps the carry. 0x2000 -
      // 0x8000 leaves 0xFFFFA000, sign-extended in v0.
      const u32 v = h + k.turn;  // 32-bit, as the ADDIU leaves it
      EXPECT_EQ(rd16(kA + 0x1A), v & 0xFFFF);
      EXPECT_EQ(rd16(kA + 0x3C), v & 0xFFFF);
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(v));
      ASSERT_EQ(o.calls.size(), 1u);
      EXPECT_EQ(o.calls[0].target, kTurnTo);
      EXPECT_EQ(o.calls[0].depth, 0u);  // a jump
      EXPECT_EQ(o.calls[0].a[0], kA);
      EXPECT_EQ(o.calls[0].a[1], kA);
      EXPECT_EQ(o.calls[0].a[2], k.k);
      EXPECT_EQ(o.cycles, 4u + 5u + (k.turn ? 8u : 7u));
      // Stops at the first failing combination, so one fault is not reported up to 28 times.
      if (HasFailure()) return;
    }
  }
  // Selector 14: nothing stored, nothing called.
  const harness::Outcome o = harness::checked_run(0x37DA08, marked(
                                                                [](EeContext& c) {
                                                                  // The filler makes the loaded half recognisable in
                                                                  // v0, and the empty write list below makes any store
                                                                  // a failure.
                                                                  std::memset(ram(kA), 0xEE, 0x40);
                                                                  c.gpr[a0].lo = kA;
                                                                  c.gpr[a1].lo = 14;
                                                                },
                                                                {}, {}));
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.cycles, 6u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0xEEEEu);  // the load in the return's slot
}

// Both blocks as a test sees them: A's state bytes and tag, B's bits, its
// half +0xC4 and its descriptor's bound.
struct Pair {
  // The cases fill this by position, so the order of the fields matters. A's tag is signed and its
  // descriptor's is not, as the routines load them.
  u8 a12f, af8;
  i16 a_tag;
  u16 qa_tag;
  u16 b_bits;
  i16 b_h;
  u8 qb_bound;
};

// Both clearings must come before the first write: B's wipes A's +0x430 and A's descriptor.
// Anything a test adds to the blocks has to be written after this call.
void place(const Pair& p) {
  std::memset(ram(kA), 0, 0x440);
  std::memset(ram(kB), 0, 0x440);
  *ram(kA + 0x12F) = p.a12f;
  *ram(kA + 0xF8) = p.af8;
  wr16(kA + 0x10C, static_cast<u16>(p.a_tag));
  wr32(kA + 0xC0, kQA);
  wr16(kQA + 0x10, p.qa_tag);
  // 0x5555 is a code none of the expected stores produce, so finding it afterwards means the
  // routine wrote no code.
  wr16(kA + 0x430, 0x5555);
  wr16(kB + 0xD0, p.b_bits);
  wr16(kB + 0xC4, static_cast<u16>(p.b_h));
  wr32(kB + 0xC0, kQB);
  *ram(kQB + 0x2D) = p.qb_bound;
}

TEST_F(Codes, ResultCodeTests) {
  // A stored code does not imply success: the tag test leaves 0x4000 whether it returns 1 or 0.
  // The bound is inclusive and compares a signed half with an unsigned byte, so -3 is within 5 and
  // 150 within 200. With bits 0x110 the code is 0xC000, so bit 8 takes precedence over bit 0x10.
  const struct {
    const char* what;
    u32 routine;
    Pair pair;
    u64 v0, cycles;
    u16 code;
  } cases[] = {
      {"state byte set", 0x37DFC8, {1, 0, 0, 0, 0, 0, 0}, 1, 5, 0x5555},
      {"state byte clear, +0xF8 = 3", 0x37DFC8, {0, 3, 0, 0, 0, 0, 0}, 1, 7, 0x5555},
      {"state byte clear, +0xF8 = 4", 0x37DFC8, {0, 4, 0, 0, 0, 0, 0}, 0, 7, 0x5555},
      {"code 0x4000, tags equal", 0x37DFF0, {0, 0, 0x3A, 0x3A, 0, 0, 0}, 1, 8, 0x4000},
      {"code 0x4000, a negative tag is not 0xFFFF", 0x37DFF0, {0, 0, -1, 0xFFFF, 0, 0, 0}, 0, 8, 0x4000},
      {"bit 0x10 within the bound", 0x37E010, {0, 0, 0, 0, 0x10, 5, 5}, 1, 14, 0x8000},
      {"bit 0x10, bound above 127", 0x37E010, {0, 0, 0, 0, 0x10, 150, 200}, 1, 14, 0x8000},
      {"bit 0x10 past the bound", 0x37E010, {0, 0, 0, 0, 0x10, 6, 5}, 0, 13, 0x5555},
      {"no bit 0x10", 0x37E010, {0, 0, 0, 0, 0x100, 0, 5}, 0, 7, 0x5555},
      {"past the bound", 0x37E090, {0, 0, 0, 0, 0x110, 6, 5}, 0, 9, 0x5555},
      {"bit 8 within", 0x37E090, {0, 0, 0, 0, 0x110, -3, 5}, 1, 14, 0xC000},
      {"bit 0x10 within", 0x37E090, {0, 0, 0, 0, 0x10, 5, 5}, 1, 16, 0x8000},
      {"neither bit", 0x37E090, {0, 0, 0, 0, 0x04, 5, 5}, 0, 16, 0x5555},
      {"no bit 8: the tag test", 0x37E180, {0, 0, 7, 7, 0x10, 0, 5}, 1, 13, 0x4000},
      {"bit 8 within", 0x37E180, {0, 0, 7, 8, 0x100, 5, 5}, 1, 16, 0xC000},
      {"bit 8 past: the tag test", 0x37E180, {0, 0, 7, 8, 0x100, 6, 5}, 0, 19, 0x4000},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(k.routine, marked(
                                                                   [&k](EeContext& c) {
                                                                     place(k.pair);
                                                                     c.gpr[a0].lo = kA;
                                                                     c.gpr[a1].lo = kB;
                                                                   },
                                                                   {{kA + 0x430, 2}}, {{ram(kA + 0x430), 2}}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(rd16(kA + 0x430), k.code);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// P lies beyond what place() clears, so a case has to write the word P+4 itself.
constexpr u32 kFetch = 0x368218, kP = 0x101800;  // P's fetch and the P it answers

// Runs a result-code routine on block A after `fixture`; checks v0, the code
// and the charge.
harness::Outcome run_code(u32 routine, const std::function<void()>& fixture, u64 want_v0, u16 code, u64 cycles) {
  // The answer is scripted even for cases that already hold P; those then check that no call was
  // made.
  harness::script(kFetch, {.v0 = kP, .f0 = 0, .writes = {}});
  const harness::Outcome o = harness::checked_run(routine, marked(
                                                               [fixture](EeContext& c) {
                                                                 // The fixture runs as part of the setup, so the
                                                                 // state it builds is in place when the routine
                                                                 // starts.
                                                                 fixture();
                                                                 c.gpr[a0].lo = kA;
                                                               },
                                                               {{kA + 0x430, 2}}, {}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, want_v0);
  EXPECT_EQ(rd16(kA + 0x430), code);
  EXPECT_EQ(o.cycles, cycles);
  return o;
}

// The mask is 0x204: 0x10000 passes, while 4 or 0x200 gives code 0x1000. Passing stores code 0
// over the 0x5555. Fetching P costs 4 more cycles and a set bit 1 more, so the last case takes 22.
TEST_F(Codes, PointerTestFetchesPWhenUnset) {
  const struct {
    const char* what;
    u32 stored;  // word +0x188
    u32 bits;    // P+4
    u64 v0, cycles;
    u16 code;
  } cases[] = {
      {"P held, no bits", kP, 0x10000, 1, 7 + 4 + 6, 0},
      {"P held, bit 4", kP, 4, 0, 7 + 4 + 1 + 6, 0x1000},
      {"P held, bit 0x200", kP, 0x80000200u, 0, 7 + 4 + 1 + 6, 0x1000},
      {"P fetched", 0, 0x204, 0, 7 + 4 + 4 + 1 + 6, 0x1000},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run_code(
        0x37DDE0,
        [&k] {
          place({0, 0, 0, 0xFFF0, 0, 0, 0});
          // Written after place(), which would otherwise clear it. The fetched P is not kept here,
          // since the code half is the only store allowed.
          wr32(kA + 0x188, k.stored);
          wr32(kP + 4, k.bits);
        },
        k.v0, k.code, k.cycles);
    ASSERT_EQ(o.calls.size(), k.stored ? 0u : 1u);
    if (!k.stored) {
      EXPECT_EQ(o.calls[0].target, kFetch);
      EXPECT_EQ(o.calls[0].a[0], kA);
      // The tag 0xFFF0 reaches the call as -16.
      EXPECT_EQ(o.calls[0].a[1], sx(0xFFFFFFF0u));  // the descriptor's half +0x10, signed
    }
  }
}

TEST_F(Codes, FirstCodeThatApplies) {
  const u32 level = settings_fixture::kGp - 0x74C8;
  // The early rows also meet the conditions of later ones, so they fix the order: the bits of P,
  // then half +0x42, then the level, then kind 6 with tag 0xA28. The first row meets them all and
  // gives 0x1000. The level must exceed 0xC80, so 0xC80 itself falls through to 0x60.
  const struct {
    const char* what;
    u32 stored, bits;
    u16 h42;
    u32 level;
    i16 h28;
    u16 tag;
    u64 v0, cycles;
    u16 code;
  } cases[] = {
      {"a bit of 0x204", kP, 0x200, 1, 0xC81, 6, 0xA28, 0, 19, 0x1000},
      {"half +0x42 set", kP, 0, 1, 0xC81, 6, 0xA28, 0, 22, 0x8000},
      {"the level above 0xC80", kP, 0, 0, 0xC81, 6, 0xA28, 0, 26, 0x2000},
      {"the level 0xC80", kP, 0, 0, 0xC80, 6, 0xA28, 0, 35, 0x60},
      {"kind 6, other tag", kP, 0, 0, 0, 6, 0xA29, 1, 32, 0},
      {"another kind", kP, 0, 0, 0, 5, 0xA28, 1, 29, 0},
      {"P fetched first", 0, 0x4, 0, 0, 0, 0, 0, 23, 0x1000},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run_code(
        0x37DE40,
        [&k, level] {
          place({0, 0, 0, 0, 0, 0, 0});
          wr32(kA + 0x188, k.stored);
          wr32(kP + 4, k.bits);
          wr16(kA + 0x42, k.h42);
          // The level is a global addressed from gp, outside the blocks place() clears, so every
          // case sets it.
          wr32(level, k.level);
          wr16(kA + 0x28, static_cast<u16>(k.h28));
          wr16(kA + 0x10C, k.tag);
        },
        k.v0, k.code, k.cycles);
    EXPECT_EQ(o.calls.size(), k.stored ? 0u : 1u);
  }
}

TEST_F(Codes, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine =
      harness::entries_in<L>({{0x37DA08, 0x37DC98}, {0x37DDE0, 0x37DEE0}, {0x37DFC8, 0x37E0E8}, {0x37E180, 0x37E1D8}});
  // Pins the number of entries, so a change to the ranges or to the unit's entries is noticed.
  EXPECT_EQ(mine.size() - 1, 35u);
  harness::Setup s = marked(
      [](EeContext& c) {
        place({0, 0, 0, 0, 0x110, 0, 5});
        settings_fixture::sweep_frame(c, 0x10);
        c.gpr[a0].lo = kA;
        // Taken as a selector, 0x10 is past the 14 table entries.
        c.gpr[a1].lo = 0x10;
        // Entries inside a routine skip the code that would have loaded these registers, so each
        // is given a value the following instructions can use.
        c.gpr[a2].lo = kA;
        c.gpr[a3].lo = kA;  // the angle cases' block
        c.gpr[s0].lo = kA;  // the pointer test's block
        c.gpr[v0].lo = kQA;  // and at its return point, P
        c.gpr[v1].lo = 0x8000;
      },
      {{kA + 0x430, 2}, {kA + 0x1A, 2}, {kA + 0x3C, 2}}, {});
  s.frame = 0x10;
  s.max_dispatches = 100;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
