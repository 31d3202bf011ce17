// The row of ten two-state indicators 0x3C6280 of unit 0x3C4000 (with the
// harness probes): the offsets copied to the frame, the header pair and the
// ten pairs placed by them and chosen by 0x3E9478 (i). Units 0x3CC000 and
// 0x3E8000 answer in turn, every call logged with its ra; the ten offsets
// at 0x51FCE0 are game data, written by the test.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "generated/units/003cc000/e_003cc000.h"
#include "generated/units/003e8000/e_003e8000.h"
#include "runtime/clock.h"
#include "tests/generated/003c4000/meter_fixtures.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/return_addresses.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/zeroed_registers.h"

ANSWERS_IN_TURN_UNIT(003cc000)
ANSWERS_IN_TURN_UNIT(003e8000)

namespace {

using namespace unit_test;
using namespace meter_fixtures;
using L = kit::UnitInfo<0x3C4000>;

constexpr u8 kStackFill = 0xCC;
// Charges: the opening (13), a pass of the aligned copy (13, two passes),
// the tail copy with the header call (15), v1 = 0 (2), one indicator (9 + 6
// + 3 + 1 + 2 when 0x3E9478 answers 0, 9 + 6 + 2 + 2 + 2 otherwise: 21
// either way) and the closing (7).
constexpr u64 kPerIndicator = 21;
constexpr u64 kAligned = 13 + 2 * 13 + 15 + 2 + 10 * kPerIndicator + 7;
// From the unaligned pass: two passes of 21 and the B to the tail copy (2).
constexpr u64 kUnaligned = 2 * 21 + 2 + 15 + 2 + 10 * kPerIndicator + 7;

class Indicators : public answers_in_turn::Watched {
 protected:

  // 0x3E9478 answers by the index it is asked for.
  static void lit_by(std::function<u64(u64)> answer) {
    answers_in_turn::by_registers[kLit] = [answer](EeContext& c) { return answer(c.gpr[a0].lo); };
  }

  static harness::Setup setup(const Offsets& t) {
    return {.init = from_marked(kSp, kGp,
                                [t](EeContext&) {
                                  return_addresses::rerun();
                                  write_offsets(t);
                                  // The words around the table, distinct from it.
                                  wr64(kOffsets - 8, 0xDEAD0001DEAD0002ull);
                                  wr64(kStyles, 0x0BAD0003'0BAD0004ull);
                                  std::memset(ram(kSp - 0x100), kStackFill, 0x100);
                                }),
            .memory = {{ram(kSp - 0x100), 0x100}}};
  }

  // The frame as the routine leaves it: the table copy, the five saves.
  static std::array<u8, 0x100> frame_after(const Offsets& t, u64 ra_value) {
    std::array<u8, 0x100> f;
    f.fill(kStackFill);
    u8* base = f.data() + 0x60;  // sp - 0xA0 within the 0x100 below the run's sp
    for (u32 i = 0; i < 10; ++i) {
      std::memcpy(base + 8 * i, &t[i].x, 4);
      std::memcpy(base + 8 * i + 4, &t[i].y, 4);
    }
    const std::pair<u32, u64> saves[] = {{0x50, harness::register_mark(s0)}, {0x60, harness::register_mark(s1)},
                                         {0x70, harness::register_mark(s2)}, {0x80, harness::register_mark(s3)},
                                         {0x90, ra_value}};
    for (const auto& [off, v] : saves) std::memcpy(base + off, &v, 8);
    return f;
  }

  // The calls out, in order: the header pair, then per indicator 0x3E9478
  // (i) and its pair.
  static void expect_row(const harness::Outcome& o, const Offsets& t, const std::array<bool, 10>& lit) {
    ASSERT_EQ(o.calls.size(), 21u);
    const harness::StubCall& h = o.calls[0];
    EXPECT_EQ(h.target, kPair);
    EXPECT_EQ(h.a[0], 1u);
    EXPECT_EQ(h.a[1], 0x119u);
    EXPECT_EQ(h.a[2], 0x11Au);
    EXPECT_EQ(h.a[3], 0x20Cu);
    EXPECT_EQ(h.t[0], 0x14u);
    std::vector<u64> ras = {0x3C6388};
    for (u32 i = 0; i < 10; ++i) {
      SCOPED_TRACE(testing::Message() << "indicator " << i);
      const harness::StubCall& ask = o.calls[1 + 2 * i];
      const harness::StubCall& draw = o.calls[2 + 2 * i];
      EXPECT_EQ(ask.target, kLit);
      EXPECT_EQ(ask.a[0], i);
      EXPECT_EQ(draw.target, kPair);
      EXPECT_EQ(draw.a[0], 1u);
      EXPECT_EQ(draw.a[1], lit[i] ? 0x129u : 0x127u);
      EXPECT_EQ(draw.a[2], lit[i] ? 0x12Au : 0x128u);
      EXPECT_EQ(draw.a[3], place_x(t[i]));
      EXPECT_EQ(draw.t[0], place_y(t[i]));
      ras.push_back(0x3C63B4);
      ras.push_back(lit[i] ? 0x3C63D4 : 0x3C63E8);
    }
    EXPECT_EQ(return_addresses::returns(), ras);
  }

  const return_addresses::CallsOut calls_out_;
};

struct LitCase {
  const char* what;
  std::function<u64(u64)> answer;
};

TEST_F(Indicators, EachIndicatorTakesThePairOfItsAnswer) {
  const LitCase cases[] = {
      {"none lit", [](u64) { return u64{0}; }},
      {"all lit", [](u64) { return u64{1}; }},
      {"even ones lit", [](u64 i) { return u64{i % 2 == 0}; }},
      {"the last alone", [](u64 i) { return u64{i == 9}; }},
      {"the sign bit alone", [](u64 i) { return i < 5 ? sx(0x80000000) : 0; }},
      {"the upper word alone: the branch reads all 64 bits", [](u64 i) { return i % 3 == 1 ? 0x100000000ull : 0; }},
  };
  for (const LitCase& k : cases) {
    SCOPED_TRACE(k.what);
    lit_by(k.answer);
    std::array<bool, 10> lit;
    for (u32 i = 0; i < 10; ++i) lit[i] = k.answer(i) != 0;
    const harness::Outcome o = harness::checked_run(kIndicators, setup(kSomeOffsets));
    expect_row(o, kSomeOffsets, lit);
    EXPECT_EQ(o.cycles, kAligned);
    EXPECT_EQ(o.stores.size(), 5u + 8 + 4) << "the saves, the blocks' doublewords, the tail's halves";
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, sp, gp, ra}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u) << "the last test: 10 < 10";
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0x50u) << "8 x 10 from the loop's slot";
    const std::array<u8, 0x100> want = frame_after(kSomeOffsets, 0x1000);
    EXPECT_EQ(std::memcmp(ram(kSp - 0x100), want.data(), 0x100), 0) << "every byte below sp";
  }
}

TEST_F(Indicators, TheOffsetsAreReadAgainOnEveryCall) {
  lit_by([](u64 i) { return u64{i >= 7}; });
  const std::array<bool, 10> lit = {false, false, false, false, false, false, false, true, true, true};
  const harness::Outcome first = harness::checked_run(kIndicators, setup(kSomeOffsets));
  expect_row(first, kSomeOffsets, lit);
  Offsets moved = kSomeOffsets;
  for (u32 i = 0; i < 10; ++i) moved[i] = {moved[i].x - 100 + static_cast<i32>(i), moved[i].y + 0x40};
  const harness::Outcome second = harness::checked_run(kIndicators, setup(moved));
  expect_row(second, moved, lit);
  // Indicator 7's x wraps in 32 bits and comes out sign-extended.
  EXPECT_EQ(first.calls[16].a[3], 0xFFFFFFFF8000020Bull);
  EXPECT_EQ(first.calls[18].t[0], 0xFFFFFFFF80000014ull);
  EXPECT_EQ(second.calls[2].a[3], 0x20Cu - 100);
  EXPECT_EQ(second.cycles, kAligned);
}

// The clock at each call out, from the plain run (the last of the three):
// the charges between two calls are the blocks of the path between them.
TEST_F(Indicators, EachPathChargesItsOwnBlocks) {
  static std::vector<u64> clocks;
  static u64 start = 0;
  const auto lit = [](u64 i) { return i % 3 == 0; };
  answers_in_turn::by_registers[kLit] = [lit](EeContext& c) {
    clocks.push_back(ps2::cycle_now());
    return u64{lit(c.gpr[a0].lo)};
  };
  answers_in_turn::by_registers[kPair] = [](EeContext&) {
    clocks.push_back(ps2::cycle_now());
    return u64{0};
  };
  harness::Setup s = setup(kSomeOffsets);
  s.init = [init = s.init](EeContext& c) {
    init(c);
    clocks.clear();
    start = ps2::cycle_now();
  };
  const harness::Outcome o = harness::checked_run(kIndicators, s);
  ASSERT_EQ(clocks.size(), 21u);
  // Before the header's call: the opening, both aligned passes and the tail
  // copy; then v1 = 0 and the loop head to 0x3E9478; its answer's test and
  // the pair's call; the pair's return with the loop's test, and the next
  // head or the closing.
  struct Path {
    u64 to_pair, after_pair;
  };
  const Path kDark = {6 + 3, 1 + 2};  // 0x127/0x128
  const Path kLight = {6 + 2, 2 + 2};  // 0x129/0x12A
  std::vector<u64> want = {13 + 2 * 13 + 15, 2 + 9};
  for (u32 i = 0; i < 10; ++i) {
    const Path& p = lit(i) ? kLight : kDark;
    want.push_back(p.to_pair);
    want.push_back(p.after_pair + (i < 9 ? 9 : 7));
  }
  std::vector<u64> got;
  u64 before = start;
  for (const u64 t : clocks) got.push_back(t - before), before = t;
  got.push_back(start + o.cycles - before);
  EXPECT_EQ(got, want);
}

// A source off 8-byte alignment is never handed over by the routine itself;
// entered at its pass with the registers of the opening, it copies the same
// row through the unaligned loads and stores.
TEST_F(Indicators, TheUnalignedCopyGivesTheSameRow) {
  constexpr u32 kSource = 0x5300A3;
  constexpr u32 kFrame = kSp - 0xA0;
  lit_by([](u64 i) { return u64{i % 4 == 1}; });
  std::array<bool, 10> lit;
  for (u32 i = 0; i < 10; ++i) lit[i] = i % 4 == 1;
  const harness::Setup s{.init = from_marked(kFrame, kGp,
                                             [](EeContext& c) {
                                               return_addresses::rerun();
                                               write_offsets({});
                                               std::memset(ram(kSource - 8), 0xEE, 0x60);
                                               for (u32 i = 0; i < 10; ++i) {
                                                 std::memcpy(ram(kSource + 8 * i), &kSomeOffsets[i].x, 4);
                                                 std::memcpy(ram(kSource + 8 * i + 4), &kSomeOffsets[i].y, 4);
                                               }
                                               std::memset(ram(kSp - 0x100), kStackFill, 0x100);
                                               // The opening's saves and registers.
                                               wr64(kFrame + 0x50, harness::register_mark(s0));
                                               wr64(kFrame + 0x60, harness::register_mark(s1));
                                               wr64(kFrame + 0x70, harness::register_mark(s2));
                                               wr64(kFrame + 0x80, harness::register_mark(s3));
                                               wr64(kFrame + 0x90, 0x1000);
                                               c.gpr[v1].lo = kSource;
                                               c.gpr[v0].lo = kSource + 0x40;
                                               c.gpr[t1].lo = kFrame;
                                               c.gpr[s3].lo = kFrame + 4;
                                             }),
                         .memory = {{ram(kSp - 0x100), 0x100}},
                         .frame = 0xA0};
  const harness::Outcome o = harness::checked_run(0x3C62B4, s);
  expect_row(o, kSomeOffsets, lit);
  EXPECT_EQ(o.cycles, kUnaligned);
  const std::array<u8, 0x100> want = frame_after(kSomeOffsets, 0x1000);
  EXPECT_EQ(std::memcmp(ram(kSp - 0x100), want.data(), 0x100), 0) << "the same frame as the aligned copy";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  for (u32 r : {s0, s1, s2, s3}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << r;
}

// Entered after 0x3E9478 with its answer in v0 and s2 = i + 1: the pair of
// that answer at (s0, s1), then the signed test s2 < 10 decides whether the
// loop goes on (a negative count goes on through 10).
TEST_F(Indicators, TheLoopEndsAtTenCountedSigned) {
  constexpr u32 kFrame = kSp - 0xA0;
  const struct {
    const char* what;
    u64 count;  // s2 on entry
    u64 answer;
    u32 more;  // indicators drawn after the entered one
  } cases[] = {
      {"the tenth, lit: the loop ends", 10, 1, 0},
      {"the tenth, not lit", 10, 0, 0},
      {"the ninth: one more", 9, 0, 1},
      {"a count of -1: eleven more, from index -1", sx(0xFFFFFFFF), 1, 11},
  };
  lit_by([](u64 i) { return u64{i % 2}; });
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = from_marked(kFrame, kGp,
                                               [&k](EeContext& c) {
                                                 return_addresses::rerun();
                                                 std::memset(ram(kSp - 0x100), kStackFill, 0x100);
                                                 for (u32 i = 0; i < 10; ++i) {
                                                   std::memcpy(ram(kFrame + 8 * i), &kSomeOffsets[i].x, 4);
                                                   std::memcpy(ram(kFrame + 8 * i + 4), &kSomeOffsets[i].y, 4);
                                                 }
                                                 wr64(kFrame + 0x90, 0x1000);
                                                 c.gpr[s2].lo = k.count;
                                                 c.gpr[s3].lo = kFrame + 4;
                                                 c.gpr[s0].lo = 0x345;
                                                 c.gpr[s1].lo = 0x67;
                                                 c.gpr[v0].lo = k.answer;
                                               }),
                           .memory = {{ram(kSp - 0x100), 0x100}},
                           .frame = 0xA0};
    const harness::Outcome o = harness::checked_run(0x3C63B4, s);
    ASSERT_EQ(o.calls.size(), 1 + 2 * k.more);
    EXPECT_EQ(o.calls[0].target, kPair);
    EXPECT_EQ(o.calls[0].a[1], k.answer ? 0x129u : 0x127u);
    EXPECT_EQ(o.calls[0].a[3], 0x345u);
    EXPECT_EQ(o.calls[0].t[0], 0x67u);
    for (u32 m = 0; m < k.more; ++m) {
      const i64 i = static_cast<i64>(k.count) + m;
      const harness::StubCall& ask = o.calls[1 + 2 * m];
      const harness::StubCall& draw = o.calls[2 + 2 * m];
      EXPECT_EQ(ask.target, kLit);
      EXPECT_EQ(ask.a[0], static_cast<u64>(i)) << m;
      EXPECT_EQ(draw.a[1], i % 2 ? 0x129u : 0x127u) << m;
      // Index -1 reads the two words below the table.
      const Offset at = i < 0 ? Offset{static_cast<i32>(0xCCCCCCCCu), static_cast<i32>(0xCCCCCCCCu)}
                              : kSomeOffsets[static_cast<u32>(i)];
      EXPECT_EQ(draw.a[3], place_x(at)) << m;
      EXPECT_EQ(draw.t[0], place_y(at)) << m;
    }
    // The entered block (6), its pair (2 + 2 or 3 + 1), the tail (2), each
    // further indicator and the closing (7).
    EXPECT_EQ(o.cycles, 6u + 4 + 2 + k.more * kPerIndicator + 7);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  }
}

TEST_F(Indicators, EveryEntryStartsAtItsLabel) {
  const std::vector<u32> mine = harness::entries_in<L>({{0x3C6280, 0x3C6410}});
  EXPECT_EQ(mine.size() - 1, 8u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               write_offsets(kSomeOffsets);
                               std::memset(ram(kSp - 0x200), 0, 0x300);
                               zero_registers(c, kSp, kGp);
                               // The copy's registers for its inner entries.
                               c.gpr[v1].lo = kOffsets;
                               c.gpr[v0].lo = kOffsets + 0x40;
                               c.gpr[t1].lo = kSp;
                               c.gpr[s3].lo = kSp + 4;
                               wr64(kSp + 0x90, 0x1000);
                             },
                         .max_dispatches = 1000,
                         .frame = 0xA0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
