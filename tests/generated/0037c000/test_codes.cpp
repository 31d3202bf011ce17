// The side blocks' small selectors and result-code tests of unit 0x37C000
// (compiled with the harness probes). The selector table, the blocks and
// their descriptors are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "generated/units/common/settings_records.h"
#include "tests/generated/common/settings_fixture.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
namespace sd = step_records;
using settings_fixture::marked;
using L = kit::UnitInfo<0x37C000>;

constexpr u32 kSelect = 0x37DC38;
// The blocks lie 0x400 apart, less than the 0x440 bytes that place() clears and uses in each. A's
// half +0x430 is therefore B's byte +0x30, and the clearing of B also covers the descriptor kQA,
// though not kQB.
constexpr u32 kA = 0x100C00, kB = 0x101000;      // a side block and the other
constexpr u32 kQA = 0x101400, kQB = 0x101440;    // their descriptors
// The fixture's table: selector i to the target i mod 4 (values 2, 0, 13, 1).
constexpr u32 kTargets[4] = {0x37DC60, 0x37DC68, 0x37DC70, 0x37DC78};
// Runs parallel to kTargets: kValues[i] is what the case at kTargets[i] returns. The 0 of the
// second case is also the answer for a selector out of range, so the cycle count tells those two
// apart.
constexpr u64 kValues[4] = {2, 0, 13, 1};

class Codes : public UnitTest<0x37C000, 0x368000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    // The routine jumps through this table in emulated memory, so it has to be filled before a
    // selector below 14 is run.
    for (u32 i = 0; i < 14; ++i) wr32(sd::kSelectorTable + 4 * i, kTargets[i % 4]);
  }
};

TEST_F(Codes, SelectorThroughItsTable) {
  for (u64 sel = 0; sel < 16; ++sel) {
    SCOPED_TRACE(testing::Message() << "selector " << sel);
    const harness::Outcome o =
        harness::checked_run(kSelect, marked([sel](EeContext& c) { c.gpr[a0].lo = sel; }, {}, {}));
    // Selector 6 goes to target 6 % 4 = 2 and gives 13; 14 and 15 lie past the table and give 0
    // without a jump, in 6 cycles instead of 14.
    const u64 want = sel < 14 ? kValues[sel % 4] : 0;
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
    EXPECT_EQ(o.ctx.gpr[v1].lo, want);
    EXPECT_EQ(o.cycles, sel < 14 ? 14u : 6u);
  }
  // All ones must be refused like 14. Taken as a signed -1 it would pass the upper bound and read
  // the word before the table.
  const harness::Outcome o = harness::checked_run(kSelect, marked([](EeContext& c) { c.gpr[a0].lo = ~u64{0}; }, {}, {}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  // The wrappers read the loaded element's words; the last word is its own getter.
  const struct {
    u32 routine, word;
  } wrappers[] = {{0x37DBE8, 0x431850}, {0x37DC10, 0x431854}};
  for (const auto& w : wrappers) {
    // 6 selects the value 13, which cannot be mistaken for the 0 of a refused selector.
    wr32(w.word, 6);
    const harness::Outcome ow = harness::checked_run(w.routine, marked([](EeContext&) {}, {}, {}));
    EXPECT_EQ(ow.ctx.gpr[v0].lo, kValues[6 % 4]) << std::hex << w.routine;
    // The wrapper's 6 cycles before and 3 after the selector, around the 14 of a table jump.
    EXPECT_EQ(ow.cycles, 6u + 14u + 3u);
  }
  // Bit 31 is set so that the sign extension of the loaded word to 64 bits shows in v0.
  wr32(0x43185C, 0x8000FFFFu);
  const harness::Outcome og = harness::checked_run(0x37DC88, marked([](EeContext&) {}, {}, {}));
  EXPECT_EQ(og.ctx.gpr[v0].lo, sx(0x8000FFFFu));
  EXPECT_EQ(og.cycles, 3u);
}

// ---- the angle selector -------------------------------------------------------------------------

TEST_F(Codes, AngleSelectorTurnsTheAngleAndJumps) {
  constexpr u32 kTurnTo = 0x368818;
  // Listed by target address. Each case adds turn to the angle and passes k on as the third
  // argument of the jump to kTurnTo. The table is filled backwards, so selector 2 takes cases[11],
  // 0x37DB80, with turn -0x8000 and k 0xE4.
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
    // 0xF000 makes the sum carry out of 16 bits when 0x4000 is added, and 0x2000 makes it negative
    // when 0x8000 is taken away.
    for (const u16 h : {u16{0x2000}, u16{0xF000}}) {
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
      // The stored halves keep the low 16 bits while v0 keeps the full sum. 0xF000 + 0x4000 is
      // stored as 0x3000 with 0x13000 in v0; 0x2000 - 0x8000 is stored as 0xA000 with 0xFFFFA000,
      // sign-extended, in v0. With no turn 0xF000 stays positive, as the angle is loaded unsigned.
      const u32 v = h + k.turn;  // 32-bit, as the ADDIU leaves it
      EXPECT_EQ(rd16(kA + 0x1A), v & 0xFFFF);
      EXPECT_EQ(rd16(kA + 0x3C), v & 0xFFFF);
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(v));
      ASSERT_EQ(o.calls.size(), 1u);
      EXPECT_EQ(o.calls[0].target, kTurnTo);
      EXPECT_EQ(o.calls[0].depth, 0u);  // a jump
      EXPECT_EQ(o.calls[0].a[0], kA);
      // The block is passed twice, as the one to turn and as the second argument. The pair set-up
      // below expects the same shape in its seventh and eighth calls.
      EXPECT_EQ(o.calls[0].a[1], kA);
      EXPECT_EQ(o.calls[0].a[2], k.k);
      EXPECT_EQ(o.cycles, 4u + 5u + (k.turn ? 8u : 7u));
      // Ends at the first failing pair, since one wrong case would otherwise be reported again for
      // many of the 28 runs.
      if (HasFailure()) return;
    }
  }
  // Selector 14, and -1 (the bound is unsigned): nothing stored, nothing called.
  for (const u64 sel : {u64{14}, ~u64{0}}) {
    SCOPED_TRACE(testing::Message() << "selector " << static_cast<i64>(sel));
    const harness::Outcome o = harness::checked_run(0x37DA08, marked(
                                                                  [sel](EeContext& c) {
                                                                    // A nonzero fill makes the load visible that happens
                                                                    // even when the selector is refused: v0 ends as
                                                                    // 0xEEEE, not as a cleared register. It also shows
                                                                    // that this half is loaded unsigned.
                                                                    std::memset(ram(kA), 0xEE, 0x40);
                                                                    c.gpr[a0].lo = kA;
                                                                    c.gpr[a1].lo = sel;
                                                                  },
                                                                  {}, {}));
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, 6u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0xEEEEu);  // the load in the return's slot
  }
}

// Both blocks as a test sees them: A's state bytes and tag, B's bits, its
// half +0xC4 and its descriptor's bound.
struct Pair {
  // The case tables fill this struct by position, so changing the order of the fields would
  // silently give the cases other meanings.
  u8 a12f, af8;
  i16 a_tag;
  u16 qa_tag;
  // The case names mix two ways of counting: bit 0x10 is a mask, while bits 8 and 15 are
  // positions, the masks 0x100 and 0x8000.
  u16 b_bits;
  // Compared signed against a bound that is read unsigned: -3 is within 5, and 150 is within 200
  // although 200 would be negative as a signed byte.
  i16 b_h;
  u8 qb_bound;
};

// Clears both blocks before it writes any field. The order matters because the ranges overlap:
// clearing B after storing A's half +0x430 would wipe it. Of the descriptor kQB only the bound is
// set here, and P is not touched, so a test that depends on P writes it itself.
void place(const Pair& p) {
  std::memset(ram(kA), 0, 0x440);
  std::memset(ram(kB), 0, 0x440);
  *ram(kA + 0x12F) = p.a12f;
  *ram(kA + 0xF8) = p.af8;
  wr16(kA + 0x10C, static_cast<u16>(p.a_tag));
  wr32(kA + 0xC0, kQA);
  wr16(kQA + 0x10, p.qa_tag);
  // A marker that no case expects as a stored code. Finding it after a run means that the routine
  // stored nothing, which differs from a code cleared to 0.
  wr16(kA + 0x430, 0x5555);
  wr16(kB + 0xD0, p.b_bits);
  wr16(kB + 0xC4, static_cast<u16>(p.b_h));
  wr32(kB + 0xC0, kQB);
  *ram(kQB + 0x2D) = p.qb_bound;
}

// Covers five routines that answer in v0 and mostly leave a code in A's half +0x430. 0x37DFC8
// stores none: it answers 1 for a nonzero state byte or for +0xF8 equal to 3. 0x37DFF0 stores
// 0x4000 whatever its answer, which is whether the two tags are equal.
TEST_F(Codes, ResultCodeTests) {
  const struct {
    const char* what;
    // 0x37E010 needs bit 0x10 and B's half within the bound, and stores 0x8000. 0x37E090 looks at
    // bit 0x100 first and stores 0xC000 for it, or 0x8000 for bit 0x10 alone. 0x37E180 also stores
    // 0xC000 for bit 0x100 within the bound, but otherwise falls back to the tag test, which
    // overwrites the code with 0x4000.
    u32 routine;
    Pair pair;
    // Cycles separate paths with equal answers: for 0x37E090, past the bound takes 9 and neither
    // bit 16, both with v0 = 0 and nothing stored.
    u64 v0, cycles;
    u16 code;
  } cases[] = {
      {"state byte set", 0x37DFC8, {1, 0, 0, 0, 0, 0, 0}, 1, 5, 0x5555},
      {"state byte clear, +0xF8 = 3", 0x37DFC8, {0, 3, 0, 0, 0, 0, 0}, 1, 7, 0x5555},
      {"state byte clear, +0xF8 = 4", 0x37DFC8, {0, 4, 0, 0, 0, 0, 0}, 0, 7, 0x5555},
      {"state byte clear, +0xF8 = 2", 0x37DFC8, {0, 2, 0, 0, 0, 0, 0}, 0, 7, 0x5555},
      {"state byte 0x80", 0x37DFC8, {0x80, 0, 0, 0, 0, 0, 0}, 1, 5, 0x5555},
      {"state byte clear, +0xF8 = 0x83", 0x37DFC8, {0, 0x83, 0, 0, 0, 0, 0}, 0, 7, 0x5555},
      {"code 0x4000, tags one apart", 0x37DFF0, {0, 0, 0x3A, 0x3B, 0, 0, 0}, 0, 8, 0x4000},
      {"code 0x4000, tags equal", 0x37DFF0, {0, 0, 0x3A, 0x3A, 0, 0, 0}, 1, 8, 0x4000},
      {"code 0x4000, a negative tag is not 0xFFFF", 0x37DFF0, {0, 0, -1, 0xFFFF, 0, 0, 0}, 0, 8, 0x4000},
      {"bit 0x10 within the bound", 0x37E010, {0, 0, 0, 0, 0x10, 5, 5}, 1, 14, 0x8000},
      {"bit 0x10, bound above 127", 0x37E010, {0, 0, 0, 0, 0x10, 150, 200}, 1, 14, 0x8000},
      {"bit 0x10 past the bound", 0x37E010, {0, 0, 0, 0, 0x10, 6, 5}, 0, 13, 0x5555},
      {"no bit 0x10", 0x37E010, {0, 0, 0, 0, 0x100, 0, 5}, 0, 7, 0x5555},
      {"bit 0x10 with bit 15 within the bound", 0x37E010, {0, 0, 0, 0, 0x8010, 5, 5}, 1, 14, 0x8000},
      {"bits 8 and 15 within", 0x37E090, {0, 0, 0, 0, 0x8110, -3, 5}, 1, 14, 0xC000},
      {"past the bound", 0x37E090, {0, 0, 0, 0, 0x110, 6, 5}, 0, 9, 0x5555},
      {"bit 8 within", 0x37E090, {0, 0, 0, 0, 0x110, -3, 5}, 1, 14, 0xC000},
      {"bit 0x10 within", 0x37E090, {0, 0, 0, 0, 0x10, 5, 5}, 1, 16, 0x8000},
      {"neither bit", 0x37E090, {0, 0, 0, 0, 0x04, 5, 5}, 0, 16, 0x5555},
      {"no bit 8: the tag test", 0x37E180, {0, 0, 7, 7, 0x10, 0, 5}, 1, 13, 0x4000},
      {"bit 8 within", 0x37E180, {0, 0, 7, 8, 0x100, 5, 5}, 1, 16, 0xC000},
      {"bit 8 past: the tag test", 0x37E180, {0, 0, 7, 8, 0x100, 6, 5}, 0, 19, 0x4000},
      {"bits 8 and 15 within", 0x37E180, {0, 0, 7, 8, 0x8100, 5, 5}, 1, 16, 0xC000},
      {"no bit 8: tags one apart", 0x37E180, {0, 0, 7, 6, 0x10, 0, 5}, 0, 13, 0x4000},
      {"no bit 8: a negative tag is not 0xFFFF", 0x37E180, {0, 0, -1, 0xFFFF, 0x10, 0, 5}, 0, 13, 0x4000},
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
    // Checked apart from v0, because an answer of 0 can come with a stored code: 0x4000 is left
    // even when the tags differ.
    EXPECT_EQ(rd16(kA + 0x430), k.code);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

constexpr u32 kFetch = 0x368218, kP = 0x101800;  // P's fetch and the P it answers

// Runs a result-code routine on block A after `fixture`; checks v0, the code
// and the charge.
harness::Outcome run_code(u32 routine, const std::function<void()>& fixture, u64 want_v0, u16 code, u64 cycles) {
  // Scripted for every case, also those that hold P already; there the caller's count of calls
  // shows that the fetch was not used.
  harness::script(kFetch, {.v0 = kP, .f0 = 0, .writes = {}});
  const harness::Outcome o = harness::checked_run(routine, marked(
                                                               [fixture](EeContext& c) {
                                                                 // The fixture writes memory only. a0 is set here, so
                                                                 // that the callers need not know the registers.
                                                                 fixture();
                                                                 c.gpr[a0].lo = kA;
                                                               },
                                                               {{kA + 0x430, 2}}, {}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, want_v0);
  EXPECT_EQ(rd16(kA + 0x430), code);
  EXPECT_EQ(o.cycles, cycles);
  return o;
}

TEST_F(Codes, PointerTestFetchesPWhenUnset) {
  const struct {
    const char* what;
    // A nonzero word is used as P directly. Zero makes the routine call kFetch, at 4 more cycles.
    u32 stored;  // word +0x188
    // Only the bits 0x204 matter. Either one gives v0 = 0 and code 0x1000; 0x10000 gives v0 = 1
    // and a code of 0, not the 0x5555 of the fixture, so the routine clears the code on its way.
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
          // The tag 0xFFF0 is negative as a half, which lets the check below see that it is handed
          // to the fetch as -16.
          place({0, 0, 0, 0xFFF0, 0, 0, 0});
          wr32(kA + 0x188, k.stored);
          wr32(kP + 4, k.bits);
        },
        k.v0, k.code, k.cycles);
    ASSERT_EQ(o.calls.size(), k.stored ? 0u : 1u);
    if (!k.stored) {
      EXPECT_EQ(o.calls[0].target, kFetch);
      EXPECT_EQ(o.calls[0].a[0], kA);
      EXPECT_EQ(o.calls[0].a[1], sx(0xFFFFFFF0u));  // the descriptor's half +0x10, signed
    }
  }
}

// The tests run in a fixed order and the first that applies sets the code: a P bit of 0x204 gives
// 0x1000, a nonzero half +0x42 gives 0x8000, a level above 0xC80 gives 0x2000, and kind 6 with tag
// 0xA28 gives 0x60. If none applies, v0 is 1 and the code 0. The first rows keep the later
// conditions true as well, so a changed order would change their codes.
TEST_F(Codes, FirstCodeThatApplies) {
  const u32 level = settings_fixture::kGp - 0x74C8;
  const struct {
    const char* what;
    u32 stored, bits;
    u16 h42;
    // The bound itself passes: 0xC80 goes on to the kind test and 0xC81 stops with 0x2000.
    u32 level;
    i16 h28;
    u16 tag;
    u64 v0, cycles;
    u16 code;
    // Last and with a default, so that only the row that needs a negative half has to name it.
    u16 qa = 0;  // the descriptor's half +0x10, handed to the fetch signed
  } cases[] = {
      {"a bit of 0x204", kP, 0x200, 1, 0xC81, 6, 0xA28, 0, 19, 0x1000},
      {"half +0x42 set", kP, 0, 1, 0xC81, 6, 0xA28, 0, 22, 0x8000},
      {"the level above 0xC80", kP, 0, 0, 0xC81, 6, 0xA28, 0, 26, 0x2000},
      {"the level 0xC80", kP, 0, 0, 0xC80, 6, 0xA28, 0, 35, 0x60},
      {"kind 6, other tag", kP, 0, 0, 0, 6, 0xA29, 1, 32, 0},
      {"another kind", kP, 0, 0, 0, 5, 0xA28, 1, 29, 0},
      {"half +0x42 of 0x8000", kP, 0, 0x8000, 0xC81, 6, 0xA28, 0, 22, 0x8000},
      {"the level 0x80000000 is above 0xC80 (unsigned)", kP, 0, 0, 0x80000000, 6, 0xA28, 0, 26, 0x2000},
      {"kind 0x8006 is another kind", kP, 0, 0, 0, static_cast<i16>(0x8006), 0xA28, 1, 29, 0},
      {"kind 6, tag 0x8A28 is another tag", kP, 0, 0, 0, 6, 0x8A28, 1, 32, 0},
      {"P fetched first", 0, 0x4, 0, 0, 0, 0, 0, 23, 0x1000},
      {"P fetched first, descriptor half 0x8010", 0, 0x4, 0, 0, 0, 0, 0, 23, 0x1000, 0x8010},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run_code(
        0x37DE40,
        [&k, level] {
          // Comes first, because place() clears the block that the following lines write into.
          place({0, 0, 0, k.qa, 0, 0, 0});
          wr32(kA + 0x188, k.stored);
          wr32(kP + 4, k.bits);
          wr16(kA + 0x42, k.h42);
          wr32(level, k.level);
          wr16(kA + 0x28, static_cast<u16>(k.h28));
          wr16(kA + 0x10C, k.tag);
        },
        k.v0, k.code, k.cycles);
    ASSERT_EQ(o.calls.size(), k.stored ? 0u : 1u);
    if (!k.stored) {
      EXPECT_EQ(o.calls[0].target, kFetch);
      EXPECT_EQ(o.calls[0].a[0], kA);
      // Takes the half through i16 to widen it by its sign: 0x8010 must arrive as 0xFFFF8010
      // extended to 64 bits.
      EXPECT_EQ(o.calls[0].a[1], sx(static_cast<u32>(static_cast<i32>(static_cast<i16>(k.qa)))));
    }
  }
}

// ---- the pair set-up ------------------------------------------------------------------------------

// The angle cases the fixture's table gives selector i: target i of the list
// in address order (v = h for 0, h + 0x4000 for 2).
constexpr u32 kAngleTargets[14] = {0x37DA30, 0x37DA4C, 0x37DA68, 0x37DA88, 0x37DAA8, 0x37DAC8, 0x37DAE4,
                                   0x37DB04, 0x37DB24, 0x37DB44, 0x37DB60, 0x37DB80, 0x37DBA0, 0x37DBC0};

// The set-up moves the two blocks half the distance each to opposite sides, gives them opposite
// angles, then turns each angle by its own selector. The calls are checked as one ordered list, so
// a step moved to another place fails even if memory ends the same.
TEST_F(Codes, PairSetUpFacesTheBlocksAndRunsTheSequence) {
  use_every_unit();  // the callees of other units as stubs
  const u32 flag = settings_fixture::kGp + sd::kElementFlagGp;
  const struct {
    const char* what;
    u32 block, other;
    i32 distance;
    // Halving -5 gives -2, where an arithmetic shift right would give -3. The block itself gets
    // the negated half, 2, and the other -2.
    i32 half;  // the distance halved toward zero
  } cases[] = {
      {"side 1 with side 0 the other, -5 halved to -2", sd::kSideBlock1, sd::kSideBlock0, -5, -2},
      {"side 0 with side 1 the other", sd::kSideBlock0, sd::kSideBlock1, 0x4B1, 0x258},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto fields = [](u32 b) { return Spans{{b + 4, 4}, {b + 0x51C, 4}, {b + 0x3A, 2}, {b + 0x1A, 2}, {b + 0x3C, 2}}; };
    const harness::Outcome o = harness::checked_run(
        0x37D8C8, marked(
                      [&k](EeContext& c) {
                        for (const u32 b : {sd::kSideBlock0, sd::kSideBlock1}) std::memset(ram(b), 0, 0x520);
                        // After the loop, which clears this field too. It leaves side 0 with 0 and
                        // side 1 with 1, so each block carries its own side number.
                        wr16(sd::kSideBlock1 + 0x1E, 1);
                        // Filled in address order here, unlike the reversed table of the angle
                        // test: selector 2 is the case that adds 0x4000 and selector 0 the one
                        // that adds nothing.
                        for (u32 i = 0; i < 14; ++i) wr32(sd::kAngleTable + 4 * i, kAngleTargets[i]);
                        std::memset(ram(sd::kElementBlock), 0, 24);
                        wr32(sd::kElementBlock + 8, 2);   // this block: h + 0x4000
                        wr32(sd::kElementBlock + 0xC, 0);  // the other: h
                        wr32(sd::kElementDistance, static_cast<u32>(k.distance));
                        c.gpr[a0].lo = k.block;
                      },
                      fields(k.block) + fields(k.other) + Spans{{sd::kElementBusy, 4}, {flag, 4}},
                      {{ram(k.block), 0x520}, {ram(k.other), 0x520}}));
    EXPECT_EQ(rd32(sd::kElementBusy), 1u);
    EXPECT_EQ(rd32(flag), 1u);  // 0x37D8B8
    EXPECT_EQ(rd32(k.block + 4), static_cast<u32>(-k.half));
    EXPECT_EQ(rd32(k.block + 0x51C), static_cast<u32>(-k.half));
    EXPECT_EQ(rd32(k.other + 4), static_cast<u32>(k.half));
    EXPECT_EQ(rd32(k.other + 0x51C), static_cast<u32>(k.half));
    // The two base angles differ by 0x8000, half of the 16-bit range. The selectors then change
    // only +0x1A and +0x3C, so +0x3A still holds the base.
    EXPECT_EQ(rd16(k.block + 0x3A), 0x4000u);
    EXPECT_EQ(rd16(k.other + 0x3A), 0xC000u);
    EXPECT_EQ(rd16(k.block + 0x1A), 0x8000u);  // 0x4000 + 0x4000
    EXPECT_EQ(rd16(k.block + 0x3C), 0x8000u);
    EXPECT_EQ(rd16(k.other + 0x1A), 0xC000u);
    EXPECT_EQ(rd16(k.other + 0x3C), 0xC000u);
    const u64 A = k.block, B = k.other;
    const struct {
      // Depth 1 marks a call made from inside the set-up, depth 0 the closing jump. The seventh
      // and eighth entries are the jumps at the end of the two angle cases. An empty args list
      // leaves the arguments unchecked.
      u32 target;
      std::vector<u64> args;
      u32 depth;
    } want[] = {{0x368818, {A, B, 0x3A}, 1}, {0x3730E8, {A, B, 0}, 1}, {0x368818, {B, A, 0x3A}, 1},
                {0x3730E8, {B, A, 1}, 1},    {0x373390, {A, 4}, 1},    {0x373390, {B, 4}, 1},
                {0x368818, {A, A, 0x3A}, 1}, {0x368818, {B, B, 0x3A}, 1}, {0x35B9A8, {A, B}, 1},
                {0x38C0F0, {}, 1},           {0x390E08, {A, B}, 1},    {0x34CB38, {0}, 1},
                {0x34CB38, {1}, 0}};
    // Stops the test when the lengths differ, as the loop indexes both lists by the same i.
    ASSERT_EQ(o.calls.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
      SCOPED_TRACE(testing::Message() << "call " << i);
      EXPECT_EQ(o.calls[i].target, want[i].target);
      EXPECT_EQ(o.calls[i].depth, want[i].depth);
      for (size_t j = 0; j < want[i].args.size(); ++j) EXPECT_EQ(o.calls[i].a[j], want[i].args[j]) << "a" << j;
    }
    // Its own 80; the two angle cases (a turned one of 17, a plain one of 16); 0x37D8B8's 3.
    EXPECT_EQ(o.cycles, 80u + 17u + 16u + 3u);
  }
}

// ---- the 15-way test ------------------------------------------------------------------------------

// The fixture's table: selector i to the case i mod 6.
constexpr u32 kTestTargets[6] = {0x37DD54, 0x37DD68, 0x37DD78, 0x37DD8C, 0x37DDA0, 0x37DDAC};

TEST_F(Codes, FifteenWayTestThroughItsTable) {
  // All 15 entries are filled from 6 targets, so selector 14 reaches case 2 and selector 10 case
  // 4.
  for (u32 i = 0; i < 15; ++i) wr32(sd::kSideTestTable + 4 * i, kTestTargets[i % 6]);
  // Block A's P with no bit of 0x204 unless `held_bits`; the other with bit
  // 0x10 within its bound, A's tag equal to its descriptor's.
  const struct {
    const char* what;
    u64 sel;
    // Byte +0xF7 decides for selectors 6-10: when it is clear they go on through the table, and
    // when it is set they leave by 0x37E0E8, which a later test covers.
    u8 f7;
    u32 p_bits;
    // Not always 0 or 1. A selector past the table leaves 0x500000 in v0, and when the P test
    // fails v0 still holds the result of comparing the selector with 15.
    u64 v0;
    u16 code;
    // Byte +0x12C afterwards. The fixture sets it to 0xEE, so a 0 shows that the routine cleared
    // it; only the state byte case then stores 1.
    u8 state;
    u32 callee;  // the case's routine, 0 for none
    // Cycles of the 15-way routine alone, without those of the routines it runs. Selector 13 costs
    // 11 + 3 + 3 + 7: it makes no P test, so its code stays 0 although P has both bits of 0x204.
    u64 own;
  } cases[] = {
      {"0: the bit-0x10 test", 0, 0, 0, 1, 0x8000, 0, 0x37E010, 11 + 3 + 2 + 3 + 4 + 3 + 2 + 6},
      {"1: code 0x4000 and the tag", 1, 0, 0, 1, 0x4000, 0, 0x37DFF0, 11 + 3 + 2 + 3 + 4 + 2 + 2 + 6},
      {"2: bit 8 or the tag", 2, 0, 0, 1, 0x4000, 0, 0x37E180, 11 + 3 + 2 + 3 + 4 + 3 + 2 + 6},
      {"3: bits 8 and 0x10", 3, 0, 0, 1, 0x8000, 0, 0x37E090, 11 + 3 + 2 + 3 + 4 + 3 + 2 + 6},
      {"4: the state byte", 4, 0, 0, 1, 0, 1, 0, 11 + 3 + 2 + 3 + 4 + 3 + 6},
      {"5: the first code", 5, 0, 0, 1, 0, 0, 0x37DE40, 11 + 3 + 2 + 3 + 4 + 3 + 6},
      {"6 with +0xF7 clear: the table", 6, 0, 0, 1, 0x8000, 0, 0x37E010, 11 + 3 + 2 + 3 + 2 + 3 + 4 + 3 + 2 + 6},
      {"10 with +0xF7 clear: the state byte", 10, 0, 0, 1, 0, 1, 0, 11 + 3 + 2 + 3 + 2 + 3 + 4 + 3 + 6},
      {"11", 11, 1, 0, 1, 0, 0, 0x37DE40, 11 + 3 + 3 + 3 + 2 + 3 + 4 + 3 + 6},
      {"12", 12, 1, 0, 1, 0x8000, 0, 0x37E010, 11 + 3 + 3 + 3 + 2 + 3 + 4 + 3 + 2 + 6},
      {"14", 14, 1, 0, 1, 0x4000, 0, 0x37E180, 11 + 3 + 3 + 3 + 2 + 3 + 4 + 3 + 2 + 6},
      {"15: past the table", 15, 1, 0, 0x500000, 0, 0, 0, 11 + 3 + 3 + 3 + 2 + 3 + 6},
      {"-1: past every bound (unsigned)", ~u64{0}, 1, 0, 0x500000, 0, 0, 0, 11 + 3 + 3 + 3 + 2 + 3 + 6},
      {"0, P with bit 0x200: v0 = (0 < 15)", 0, 0, 0x200, 1, 0x1000, 0, 0, 11 + 3 + 2 + 6},
      {"15, P with bit 4: v0 = (15 < 15)", 15, 0, 4, 0, 0x1000, 0, 0, 11 + 3 + 3 + 3 + 2 + 6},
      {"13: code cleared, nothing called", 13, 1, 0x204, 0, 0, 0, 0, 11 + 3 + 3 + 7},
      {"13 with +0xF7 of 0x80: v1 keeps the byte", 13, 0x80, 0x204, 0, 0, 0, 0, 11 + 3 + 3 + 7},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = marked(
        [&k](EeContext& c) {
          place({0, 0, 0x3A, 0x3A, 0x10, 5, 5});
          wr32(kA + 0x188, kP);
          wr32(kP + 4, k.p_bits);
          *ram(kA + 0x12C) = 0xEE;
          *ram(kA + 0xF7) = k.f7;
          // With the level at 0, and the half +0x42 and the kind cleared by place(), the
          // first-code routine finds nothing that applies and answers 1 with code 0.
          wr32(settings_fixture::kGp - 0x74C8, 0);
          c.gpr[a0].lo = kA;
          c.gpr[a1].lo = kB;
          c.gpr[a2].lo = k.sel;
        },
        {{kA + 0x430, 2}, {kA + 0x12C, 1}}, {{ram(kA), 0x440}});
    const harness::Outcome o = harness::checked_run(0x37DC98, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(rd16(kA + 0x430), k.code);
    EXPECT_EQ(*ram(kA + 0x12C), k.state);
    EXPECT_TRUE(o.calls.empty());  // every callee is of this unit
    if (k.sel == 13) {
      EXPECT_EQ(o.ctx.gpr[v1].lo, k.f7);  // the byte +0xF7, loaded unsigned on the way
    }
    // The setup is kept in s because this measurement needs it as well as the run above.
    EXPECT_EQ(harness::own_cycles(0x37DC98, 0x37DC98, 0x37DDE0, s).own, k.own);
    if (k.callee != 0) {
      // The callees belong to this unit and do not appear in o.calls, so the probes have to show
      // that the case reached its routine.
      const std::vector<u32>& seen = harness::probes();
      EXPECT_NE(std::find(seen.begin(), seen.end(), k.callee), seen.end()) << std::hex << k.callee;
    }
  }
}

// ---- the other-block test --------------------------------------------------------------------------

TEST_F(Codes, OtherBlockTest) {
  const u32 level = settings_fixture::kGp - 0x74C8;
  constexpr u32 kQ0 = 0x101400, kQ1 = 0x101440;
  const struct {
    const char* what;
    i16 side;     // this block's +0x1E; the block itself is side `side & 1`
    u32 stored;   // +0x188
    u32 bits;     // P+4
    u16 h42;
    u32 level;
    // Compared as a whole half, not as bits: 0x8412 counts as another value and skips the bound.
    u16 other_d0;
    i16 other_h;  // against the other's bound 5
    i16 tag;
    // Only 0x40 and 0x80 count. 0x13F has bits on both sides of them and is refused, while
    // 0x80000080 passes.
    u32 cls;      // the descriptor's +0x24
    u64 v0, cycles;
    // With a bound of 0x80 a half of 0x7F is within and 0x81 is past. Read signed, the bound would
    // be -128 and would refuse 0x7F.
    u8 bound = 5;  // the other's descriptor byte +0x2D, read unsigned
  } cases[] = {
      {"a bit of 0x204", 0, kP, 0x4, 0, 0, 0x412, 0, 0x3A, 0xC0, 0, 28},
      {"half +0x42 set", 0, kP, 0, 1, 0, 0x412, 0, 0x3A, 0xC0, 0, 30},
      {"the level above 0xC80", 0, kP, 0, 0, 0xC81, 0x412, 0, 0x3A, 0xC0, 0, 33},
      {"0x412 within the bound", 1, kP, 0, 0, 0xC80, 0x412, 5, 0x3A, 0xC0, 0, 44},
      {"0x412 past the bound, tag 0x3A", 0, kP, 0, 0, 0, 0x412, 6, 0x3A, 0, 1, 47},
      {"0x412 past the bound, class bit 0x40", 1, kP, 0, 0, 0, 0x412, 6, 0x3B, 0x40, 1, 52},
      {"another +0xD0, tag 0x3A", 0, kP, 0, 0, 0, 0x411, -1, 0x3A, 0, 1, 42},
      {"0x412, the other's half -1 within the bound", 1, kP, 0, 0, 0xC80, 0x412, -1, 0x3A, 0xC0, 0, 44},
      {"half +0x42 of 0x8000", 0, kP, 0, 0x8000, 0, 0x412, 0, 0x3A, 0xC0, 0, 30},
      {"the level 0x80000000 is above 0xC80 (unsigned)", 0, kP, 0, 0, 0x80000000, 0x412, 0, 0x3A, 0xC0, 0, 33},
      {"+0xD0 of 0x8412 is another, tag 0x3A", 0, kP, 0, 0, 0, 0x8412, -1, 0x3A, 0, 1, 42},
      {"another +0xD0, tag 0x803A, no class bit", 1, kP, 0, 0, 0, 0, 0, static_cast<i16>(0x803A), 0x13F, 0, 47},
      {"another +0xD0, class bit 0x80", 0, kP, 0, 0, 0, 0x10, 0, 0x3B, 0x80000080u, 1, 47},
      {"another +0xD0, no class bit", 1, kP, 0, 0, 0, 0, 0, 0x3B, 0x13F, 0, 47},
      {"P fetched, side -1: the other is side 0", -1, 0, 0, 0, 0, 0, 0, 0x3A, 0, 1, 44},
      {"0x412, the half 0x7F within the bound 0x80", 1, kP, 0, 0, 0xC80, 0x412, 0x7F, 0x3A, 0xC0, 0, 44, 0x80},
      {"0x412, the half 0x81 past the bound 0x80", 0, kP, 0, 0, 0, 0x412, 0x81, 0x3A, 0, 1, 47, 0x80},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The low bit picks the block, so side -1 is side block 1 and its other is side block 0.
    const u32 self = (k.side & 1) ? sd::kSideBlock1 : sd::kSideBlock0;
    const u32 other = (k.side & 1) ? sd::kSideBlock0 : sd::kSideBlock1;
    harness::script(kFetch, {.v0 = kP, .f0 = 0, .writes = {}});
    const harness::Outcome o = harness::checked_run(
        0x37DEE0, marked(
                      [&, self, other](EeContext& c) {
                        for (const u32 b : {sd::kSideBlock0, sd::kSideBlock1}) std::memset(ram(b), 0, 0x200);
                        wr16(self + 0x1E, static_cast<u16>(k.side));
                        wr16(other + 0x1E, static_cast<u16>(k.side + 1));
                        wr32(self + 0xC0, kQ0);
                        wr32(other + 0xC0, kQ1);
                        // Covers both descriptors, which lie 0x40 apart, so the bound in kQ1 has
                        // to be written after this.
                        std::memset(ram(kQ0), 0, 0x80);
                        // Negative as a half; the fetch must receive it as -9.
                        wr16(kQ0 + 0x10, 0xFFF7);
                        wr32(kQ0 + 0x24, k.cls);
                        *ram(kQ1 + 0x2D) = k.bound;
                        wr32(self + 0x188, k.stored);
                        wr32(kP + 4, k.bits);
                        wr16(self + 0x42, k.h42);
                        wr32(level, k.level);
                        wr16(other + 0xD0, k.other_d0);
                        wr16(other + 0xC4, static_cast<u16>(k.other_h));
                        wr16(self + 0x10C, static_cast<u16>(k.tag));
                        c.gpr[a0].lo = self;
                      },
                      {}, {}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.cycles, k.cycles);
    ASSERT_EQ(o.calls.size(), k.stored ? 0u : 1u);
    if (!k.stored) {
      EXPECT_EQ(o.calls[0].a[0], self);
      EXPECT_EQ(o.calls[0].a[1], sx(0xFFFFFFF7u));
    }
  }
}

// ---- the code of the selectors 6-10 -------------------------------------------------------------

TEST_F(Codes, SelectorsSixToTenTakeTheirCodeCase) {
  // The fixture's table reversed: selector 6 + i to target 4 - i.
  constexpr u32 kCodeTargets[5] = {0x37E130, 0x37E138, 0x37E140, 0x37E148, 0x37E150};
  // Parallel to kCodeTargets. With the table reversed, selector 6 takes the last target and gives
  // 4, and selector 10 the first and gives 0x60.
  constexpr u64 kK[5] = {0x60, 0x90, 0x2000, 0x8000, 4};
  for (u32 i = 0; i < 5; ++i) wr32(sd::kSideCodeTable + 4 * i, kCodeTargets[4 - i]);
  const auto setup = [](u8 d5, u64 sel) {
    return marked(
        [d5, sel](EeContext& c) {
          place({0, 0, 0, 0, 0, 0, 0});
          *ram(kA + 0xD5) = d5;
          c.gpr[a0].lo = kA;
          c.gpr[a1].lo = kB;
          c.gpr[a2].lo = sel;
        },
        {{kA + 0x430, 2}}, {{ram(kA + 0x430), 2}});
  };
  // Refused: v0 = 0, nothing stored.
  const struct {
    // Byte +0xD5 must be 9 or 10 and is tested before the selector: a wrong byte ends after 13
    // cycles, a wrong selector after 16.
    const char* what;
    u8 d5;
    u64 sel, cycles;
  } refused[] = {{"+0xD5 = 8", 8, 6, 13}, {"+0xD5 = 11", 11, 6, 13}, {"selector 5", 9, 5, 16}, {"selector 11", 10, 11, 16}};
  for (const auto& k : refused) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(0x37E0E8, setup(k.d5, k.sel));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(rd16(kA + 0x430), 0x5555u);
    EXPECT_EQ(o.cycles, k.cycles);
  }
  // Taken: the code of 0x37E1D8 with both halves the case's K, whose scan
  // passes the list's first entry (so it answers K | K).
  use_every_unit();
  harness::script(0x36CBE8, {.v0 = 1, .f0 = 0, .writes = {}});
  harness::script(0x369008, {.v0 = 1, .f0 = 0, .writes = {}});
  constexpr u32 kList = 0x101800, kSave = 0x8B7F00;
  for (u64 sel = 6; sel <= 10; ++sel) {
    SCOPED_TRACE(testing::Message() << "selector " << sel);
    // Adds an entry list to the common fixture. It must come after place(), whose clearing of B
    // also wipes kQA. Selector 8 runs with +0xD5 = 10 and the others with 9, so both accepted
    // values are used.
    harness::Setup s = harness::chained(setup(sel == 8 ? 10 : 9, sel).init, [](EeContext&) {
      wr32(kQA + 0xC, kList);
      std::memset(ram(kList), 0, 28);
      wr16(kList, 0x10);
      *ram(kList + 0xC) = 0xFF;  // levels 0-255
      // The second entry starts 14 bytes on, and 0x8000 in its first half ends the list.
      wr16(kList + 14, 0x8000);
    });
    // Replaces the single span of the common setup, because the accepted path also saves two areas
    // of 0x88 bytes.
    s.writes = {{kA + 0x430, 2}, {kA + 0x438, 0x88}, {kSave, 0x88}};
    const harness::Outcome o = harness::checked_run(0x37E0E8, s);
    const u64 k = kK[4 - (sel - 6)];
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd16(kA + 0x430), k);
    ASSERT_GE(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, 0x36C860u);  // the side test's first call, a1 = X, a2 = Y
    EXPECT_EQ(o.calls[0].a[0], kA);
    EXPECT_EQ(o.calls[0].a[1], k);
    EXPECT_EQ(o.calls[0].a[2], k);
    // The case for code 4 is one cycle shorter than the other four.
    EXPECT_EQ(harness::own_cycles(0x37E0E8, 0x37E0E8, 0x37E180, s).own, 9u + 3u + 5u + (k == 4 ? 1u : 2u) + 3u + 6u);
  }
}

// Selectors 6-10 with +0xF7 set leave through 0x37E0E8 (no P test), whose
// code needs +0xD5 9 or 10; the state byte is cleared first in every case.
TEST_F(Codes, FifteenWayTestHandsSixToTenOnWithF7Set) {
  use_every_unit();
  // In address order here, not reversed as in the test before: selector 6 gives 0x60 and selector
  // 10 gives 4.
  for (u32 i = 0; i < 5; ++i) wr32(sd::kSideCodeTable + 4 * i, 0x37E130 + 8 * i);  // 0x60, 0x90, 0x2000, 0x8000, 4
  harness::script(0x36CBE8, {.v0 = 1, .f0 = 0, .writes = {}});
  harness::script(0x369008, {.v0 = 1, .f0 = 0, .writes = {}});
  constexpr u32 kList = 0x101800;
  const struct {
    const char* what;
    u64 sel;
    u8 d5;
    u16 code;  // 0x5555: refused (v0 = 0), else v0 = 1
  } cases[] = {
      {"6, +0xD5 = 9: code 0x60", 6, 9, 0x60},   {"8, +0xD5 = 10: code 0x2000", 8, 10, 0x2000},
      {"10, +0xD5 = 9: code 4", 10, 9, 4},       {"7, +0xD5 = 11: refused", 7, 11, 0x5555},
      {"9, +0xD5 = 0: refused", 9, 0, 0x5555},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(
        0x37DC98, marked(
                      [&k](EeContext& c) {
                        place({0, 0, 0, 0, 0, 0, 0});
                        *ram(kA + 0xF7) = 1;
                        *ram(kA + 0xD5) = k.d5;
                        *ram(kA + 0x12C) = 0xEE;
                        wr32(kQA + 0xC, kList);
                        std::memset(ram(kList), 0, 28);
                        wr16(kList, 0x10);
                        *ram(kList + 0xC) = 0xFF;
                        wr16(kList + 14, 0x8000);
                        c.gpr[a0].lo = kA;
                        c.gpr[a1].lo = kB;
                        c.gpr[a2].lo = k.sel;
                      },
                      {{kA + 0x430, 2}, {kA + 0x12C, 1}, {kA + 0x438, 0x88}, {0x8B7F00, 0x88}}, {}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.code == 0x5555 ? 0u : 1u);
    EXPECT_EQ(rd16(kA + 0x430), k.code);
    // Holds for the refused cases too: the state byte is cleared before +0xD5 is looked at.
    EXPECT_EQ(*ram(kA + 0x12C), 0u);
    const std::vector<u32>& seen = harness::probes();
    EXPECT_EQ(std::find(seen.begin(), seen.end(), 0x37DDE0u), seen.end());  // no P test
    EXPECT_NE(std::find(seen.begin(), seen.end(), 0x37E0E8u), seen.end());
  }
}

TEST_F(Codes, TheEntrySweepEndsFromEveryEntry) {
  use_every_unit();
  harness::script(0x368F78, {.v0 = 0, .f0 = 0, .writes = {}});  // the side test's end stays the end
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{0x37D8C8, 0x37E1D8}});
  EXPECT_EQ(mine.size() - 1, 72u);
  // Applied to three blocks below. A's +0x1E is zero, and for that side the pair set-up takes
  // kSideBlock1 as the other block, so its fields are written as well as those of A and B.
  const auto fields = [](u32 b) {
    return Spans{{b + 4, 4}, {b + 0x51C, 4}, {b + 0x3A, 2}, {b + 0x1A, 2}, {b + 0x3C, 2}, {b + 0x430, 2}, {b + 0x12C, 1}};
  };
  harness::Setup s = marked(
      [](EeContext& c) {
        place({0, 0, 0, 0, 0x110, 0, 5});
        // 0x10 is past the 14 angle cases, so the set-up does not jump through the angle table,
        // which this test does not fill. a1 gets the same value below for the same reason.
        wr32(sd::kElementBlock + 8, 0x10);  // the pair set-up's angle selectors, out of range
        wr32(sd::kElementBlock + 0xC, 0x10);
        wr32(kQA + 0xC, 0x101800);  // the side test's entry list: only its end
        wr16(0x101800, 0x8000);
        settings_fixture::sweep_frame(c, 0x50);
        // An entry in the middle of a routine skips the instructions that load its registers, so
        // each register gets a value that the routines sharing it can use, mostly the address of a
        // prepared block.
        c.gpr[a0].lo = kA;
        c.gpr[a1].lo = 0x10;
        c.gpr[a2].lo = kA;
        c.gpr[a3].lo = kA;  // the angle cases' block
        c.gpr[s0].lo = kA;  // the blocks of the set-up, the tests and the pointer test
        c.gpr[s1].lo = kB;  // the other-block test's other (the set-up's distance)
        c.gpr[s2].lo = kB;
        c.gpr[s3].lo = sd::kElementBlock;
        c.gpr[v0].lo = kQA;  // and at its return point, P
        c.gpr[v1].lo = 0x8000;
      },
      fields(kA) + fields(kB) + fields(sd::kSideBlock1) +
          Spans{{sd::kElementBusy, 4}, {settings_fixture::kGp + sd::kElementFlagGp, 4},
                {kA + sd::kSavedArea, sd::kSideSaveBytes}, {sd::kSideSaves, 2 * sd::kSideSaveBytes}},
      {});
  // Has to agree with the 0x50 given to sweep_frame in the callback.
  s.frame = 0x50;
  s.max_dispatches = 100;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
