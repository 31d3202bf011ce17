// The last four routines of unit 0x3BC000 (0x3BFF40-0x3BFFFF): the zero
// answer, the scan of two byte arrays, the call pair and the head of
// 0x3BFFB0, which runs on into its body at the first entry of unit 0x3C0000.
// That unit runs real, with unit 0x3AC000's 0x3ADDD8 reading the slot bytes;
// what the head hands over is noted at the body's first label. Units 0x3C4000
// and 0x3CC000 answer call by call and note each call's ra. The byte arrays,
// the answers, the mode and slot bytes and the panel records are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "generated/units/003c4000/e_003c4000.h"
#include "generated/units/003cc000/e_003cc000.h"
#include "tests/generated/003c0000/flags_fixtures.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/first_at.h"
#include "tests/generated/common/leaving_checks.h"
#include "tests/generated/common/return_addresses.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/zeroed_registers.h"

ANSWERS_IN_TURN_UNIT(003c4000)
ANSWERS_IN_TURN_UNIT(003cc000)

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3BC000>;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kZero = 0x3BFF40, kScan = 0x3BFF48, kPair = 0x3BFF88, kHead = 0x3BFFB0;
constexpr u32 kFirstCall = 0x3CF500, kSecondCall = 0x3CF608, kCursorClear = 0x3C6888, kNext = 0x3C0000;
constexpr u32 kA = 0x300000, kB = 0x300100;  // the two arrays, 34 bytes each and two more past them

class Tail : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
  const return_addresses::CallsOut calls_out_;

  static harness::Setup setup(std::function<void(EeContext&)> more) {
    return {.init = from_marked(kSp, kGp,
                                [more](EeContext& c) {
                                  return_addresses::rerun();
                                  std::memset(ram(kSp - 0x100), 0xCC, 0x100);
                                  more(c);
                                }),
            .memory = {{ram(kSp - 0x100), 0x100}, {ram(kA), 0x200}}};
  }
};

TEST_F(Tail, TheZeroAnswer) {
  const harness::Outcome o = harness::checked_run(kZero, setup([](EeContext&) {}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, sp, gp, ra}));
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.cycles, 2u);
}

// ---- 0x3BFF48 the scan ----------------------------------------------------------------------------------

using Bytes = std::array<u8, 36>;

// A pass costs 3 and then 4 (A[i] = 0), or 3 + 3 and then 3 (both set), or
// 3 + 3 + 2 (the answer); the head 2 and the end 2.
u64 scan_cycles(const Bytes& a, const Bytes& b) {
  u64 n = 2;
  for (u32 i = 0; i < 34; ++i) {
    if (a[i] == 0) {
      n += 3 + 4;
    } else if (b[i] == 0) {
      return n + 3 + 3 + 2;
    } else {
      n += 3 + 3 + 3;
    }
  }
  return n + 2;
}

TEST_F(Tail, TheScanFindsTheFirstIndexSetInAAndClearInB) {
  struct Case {
    const char* what;
    Bytes a, b;
    i64 want;
    u64 cycles;
  };
  const auto with = [](Bytes x, std::initializer_list<std::pair<u32, u8>> set) {
    for (const auto& [i, v] : set) x[i] = v;
    return x;
  };
  Bytes none{}, all{}, all_b{};
  all.fill(0x01);
  all_b.fill(0x7F);
  // Past the arrays: A set and B clear at index 34, so that a read of it shows.
  none[34] = 0x01;
  all_b[34] = 0x00;
  const Case cases[] = {
      {"A all zero", none, none, -1, 2 + 34 * 7 + 2},
      {"only A[33] set", with(none, {{33, 1}}), none, 33, 2 + 33 * 7 + 8},
      {"A[33] = 0x80 counts as set", with(none, {{33, 0x80}}), none, 33, 2 + 33 * 7 + 8},
      {"A[0] = 0xFF", with(none, {{0, 0xFF}}), none, 0, 2 + 8},
      {"B[5] = 0x80 counts as set, A[9] = 0x80", with(none, {{5, 1}, {9, 0x80}}), with(none, {{5, 0x80}}), 9,
       2 + 5 * 7 + 9 + 3 * 7 + 8},
      {"both set everywhere", all, all_b, -1, 2 + 34 * 9 + 2},
      {"B clear only at index 34", with(all, {{34, 1}}), all_b, -1, 2 + 34 * 9 + 2},
      {"B clear at 32 and 33", all, with(all_b, {{32, 0}, {33, 0}}), 32, 2 + 32 * 9 + 8},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_EQ(scan_cycles(k.a, k.b), k.cycles) << "the table's charges";
    const harness::Outcome o = harness::checked_run(kScan, setup([&k](EeContext& c) {
                                                      std::memset(ram(kA), 0x5A, 0x200);
                                                      std::memcpy(ram(kA), k.a.data(), k.a.size());
                                                      std::memcpy(ram(kB), k.b.data(), k.b.size());
                                                      c.gpr[a0].lo = kA;
                                                      c.gpr[a1].lo = kB;
                                                    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(k.want));
    EXPECT_EQ(o.ctx.gpr[a2].lo, k.want < 0 ? 34u : static_cast<u64>(k.want)) << "the index";
    EXPECT_EQ(o.ctx.gpr[a0].lo, kA);
    EXPECT_EQ(o.ctx.gpr[a1].lo, kB);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, gp, ra}));
    EXPECT_TRUE(o.stores.empty()) << "the scan only reads";
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// Each pass back to the head checks the budget: with every check leaving, an
// all-zero A leaves once per index after the first.
TEST_F(Tail, EveryPassBackChecksTheBudget) {
  const auto s = setup([](EeContext& c) {
    std::memset(ram(kA), 0, 0x200);
    c.gpr[a0].lo = kA;
    c.gpr[a1].lo = kB;
  });
  expect_checks_leave(kScan, s, 1 + 33);
}

// ---- 0x3BFF88 the call pair -------------------------------------------------------------------------------

TEST_F(Tail, ThePairCallsTwiceAndJumpsToTheCursorClear) {
  answers_in_turn::answers[kFirstCall] = {{0x11, 0}};
  answers_in_turn::answers[kSecondCall] = {{0x22, 0}};
  answers_in_turn::answers[kCursorClear] = {{0x440A58, 0}};
  const harness::Outcome o = harness::checked_run(kPair, setup([](EeContext&) {}));
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kFirstCall, kSecondCall, kCursorClear}));
  EXPECT_EQ(o.calls[1].a[0], 0u);
  EXPECT_EQ(return_addresses::returns(), (std::vector<u64>{0x3BFF98, 0x3BFFA0, 0x1000}));
  EXPECT_EQ(o.calls[1].depth, o.calls[0].depth);
  EXPECT_EQ(o.calls[2].depth + 1, o.calls[0].depth) << "a jump at the routine's own depth";
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x440A58u) << "0x3C6888's result";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(rd64(kSp - 0x10), 0x1000u) << "ra saved at sp+0";
  EXPECT_EQ(rd64(kSp - 0x08), 0xCCCCCCCCCCCCCCCCull);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, sp, gp, ra}));
  EXPECT_EQ(o.cycles, 4u + 2 + 3);
}

// ---- 0x3BFFB0 across the border ---------------------------------------------------------------------------

// A run of the head with the two sides' mode and slot bytes and the panel
// records of the fixture; the body may store only the four flag words.
harness::Setup border(u8 mode0, u8 mode1, u8 slot0, u8 slot1) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext&) {
                                return_addresses::rerun();
                                std::memset(ram(kSp - 0x100), 0xCC, 0x100);
                                std::memset(ram(kGp - 0x8000), 0, 0x8000);
                                flags_fixtures::write_panels();
                                flags_fixtures::write_modes(mode0, mode1);
                                flags_fixtures::write_slot_bytes(kGp, slot0, slot1);
                              }),
          .memory = {{ram(kSp - 0x100), 0x100}, {ram(flags_fixtures::kPanels), flags_fixtures::kPanelBytes}},
          .writes = flags_fixtures::flag_words()};
}

// The registers and the frame the body finds at its first label.
void expect_handed(const EeContext& h, const std::array<u8, 0xA0>& frame) {
  EXPECT_EQ(h.gpr[sp].lo, kSp - 0xA0);
  EXPECT_EQ(h.gpr[fp].lo, 0x879640u) << "the side records";
  EXPECT_EQ(h.gpr[s7].lo, 0xB8A0u) << "a side record's size";
  EXPECT_EQ(h.gpr[s6].lo, 0x440948u) << "the panel records' flag words";
  EXPECT_EQ(h.gpr[s5].lo, 1u);
  EXPECT_EQ(h.gpr[s4].lo, 0x30u);
  EXPECT_EQ(h.gpr[s3].lo, 0x60u);
  EXPECT_EQ(h.gpr[s2].lo, 0u) << "the counter";
  EXPECT_EQ(h.gpr[s1].lo, harness::register_mark(s1));
  EXPECT_EQ(h.gpr[s0].lo, harness::register_mark(s0));
  EXPECT_EQ(h.gpr[v0].lo, 0x880000u);
  EXPECT_EQ(h.gpr[v1].lo, 0x440000u);
  EXPECT_EQ(h.gpr[ra].lo, 0x1000u) << "the caller's, for the body's return";
  // the ten saves, doublewords 0x10 apart; the words between untouched
  for (u32 k = 0; k < 10; ++k) {
    u64 slot, gap;
    std::memcpy(&slot, frame.data() + 0x10 * k, 8);
    std::memcpy(&gap, frame.data() + 0x10 * k + 8, 8);
    const u64 want = k < 8 ? harness::register_mark(s0 + k) : k == 8 ? harness::register_mark(fp) : 0x1000u;
    EXPECT_EQ(slot, want) << "slot " << k;
    EXPECT_EQ(gap, 0xCCCCCCCCCCCCCCCCull) << "between slots " << k;
  }
}

TEST_F(Tail, TheHeadHandsItsFrameAndConstantsToTheBody) {
  std::array<u8, 0xA0> frame{};
  const first_at::Watch watch(kNext, [&frame] { std::memcpy(frame.data(), ram(kSp - 0xA0), frame.size()); });
  const harness::Outcome o = harness::checked_run(kHead, border(0, 0, 0, 0));
  ASSERT_TRUE(first_at::seen()) << "on at the body's first entry";
  expect_handed(first_at::ctx(), frame);
  EXPECT_TRUE(o.calls.empty());
}

// Across the border the head jumps: at depth 192 a call would not enter, but
// the run ends in the one dispatch it starts with.
TEST_F(Tail, TheBodyRunsAtTheHeadsOwnDepth) {
  const harness::Outcome o = harness::run(kHead, harness::Mode::depth192, border(0, 2, 1, 1));
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(o.dispatches, 1u);
  EXPECT_TRUE(flags_fixtures::panels_hold({1, 1, 1, 1}));
}

// From the head through the body back to the head's caller, over the sides'
// mode bytes and slot bytes: the four flag words, the ten saves brought back
// and the charges (the head's 20, the body's first 2, 15 a pass without the
// slot question, 19 or 20 with it and 3 for 0x3ADDD8 itself, and the exit's 12).
TEST_F(Tail, TheHeadRunsThroughTheBodyBackToItsCaller) {
  const struct {
    const char* what;
    u8 mode0, mode1, slot0, slot1;
    std::array<u32, 4> flags;
    u64 asked, passes;
  } cases[] = {
      {"no side single", 0, 0x81, 1, 0, {1, 1, 1, 1}, 0, 4 * 15},
      {"side 0 single with slot 1", 1, 0, 1, 0, {0, 1, 1, 1}, 2, 19 + 20 + 2 * 15},
      {"side 1 single with slot 0", 0xFF, 1, 1, 0, {1, 1, 1, 0}, 2, 2 * 15 + 20 + 19},
      {"both single, slots 0 and 1", 1, 1, 0, 1, {1, 0, 0, 1}, 4, 20 + 19 + 19 + 20},
      {"both single, slot bytes 3 and 0x80", 1, 1, 3, 0x80, {0, 0, 0, 0}, 4, 4 * 19},
  };
  answers_in_turn::observe = nullptr;  // the watch logs the calls out itself
  const return_addresses::Watch watch({0x3ADDD8});
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kHead, border(k.mode0, k.mode1, k.slot0, k.slot1));
    EXPECT_TRUE(flags_fixtures::panels_hold(k.flags));
    EXPECT_TRUE(o.calls.empty()) << "0x3ADDD8 runs real";
    ASSERT_EQ(return_addresses::log().size(), k.asked);
    for (std::size_t i = 0; i < k.asked; ++i) {
      EXPECT_EQ(return_addresses::log()[i].ra, 0x3C0028u);
      EXPECT_EQ(return_addresses::log()[i].a0, k.asked == 4 ? i / 2 : k.mode0 == 1 ? 0u : 1u) << "the side";
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp})
      EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << "r" << r;
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
    EXPECT_EQ(o.stores.size(), 10u + 4) << "the ten saves and the four flag words";
    EXPECT_EQ(o.cycles, 20u + 2 + k.passes + 3 * k.asked + 12);
  }
}

// The head makes no check of its own; the body's loop checks at each of its
// three passes back.
TEST_F(Tail, OnlyTheBodysLoopLeavesOnTheWayAcross) {
  const LeavingRuns r = expect_checks_leave(kHead, border(1, 1, 1, 0), 1 + 3);
  EXPECT_TRUE(flags_fixtures::panels_hold({0, 1, 1, 0}));
  EXPECT_EQ(r.left.ctx.gpr[sp].lo, kSp);
}

// ---- the entry sweep ---------------------------------------------------------------------------------------

TEST_F(Tail, TheSweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<L>({{0x3BFF40, 0x3C0000}});
  EXPECT_EQ(mine.size() - 1, 7u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               zero_registers(c, kSp, kGp);
                               return_addresses::rerun();
                               std::memset(ram(kA), 0, 0x200);
                               c.gpr[a0].lo = kA;
                               c.gpr[a1].lo = kB;
                               c.gpr[v0].lo = kA;  // the scan's pointer, for an entry at its head
                               wr64(kSp, 0x1000);  // the pair's frame: ra at sp+0
                             },
                         .max_dispatches = 1000,
                         .writes = flags_fixtures::flag_words(),  // the head runs on through the body
                         .frame = 0x10};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
