// The last four routines of unit 0x3BC000 (0x3BFF40-0x3BFFFF): the zero
// answer, the scan of two byte arrays, the call pair and the head of
// 0x3BFFB0, which runs on into unit 0x3C0000. That unit is this test's
// stand-in: its first entry notes the registers, the depth and the frame it
// is handed and then either returns the way its body does (the ten saves
// reloaded, the frame released, v0 = 0) or, as the unit stands unwritten,
// reports the missing code. Units 0x3C4000 and 0x3CC000 answer call by call
// and note each call's ra. The byte arrays and the answers are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "generated/units/003c0000/e_003c0000.h"
#include "generated/units/003c4000/e_003c4000.h"
#include "generated/units/003cc000/e_003cc000.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/leaving_checks.h"
#include "tests/generated/common/return_addresses.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/zeroed_registers.h"

ANSWERS_IN_TURN_UNIT(003c4000)
ANSWERS_IN_TURN_UNIT(003cc000)

namespace next_unit {

// What the continuation at 0x3C0000 is handed.
struct Handed {
  std::array<u64, 8> s;
  u64 fp, v0, v1, sp, ra;
  u32 depth;
  std::array<u8, 0xA0> frame;
};
inline std::vector<Handed> handed;
inline bool missing = false;  // answer as the unwritten unit does

inline void enter(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3C0000>;
  if (e == 1) {
    const auto r = [&c](int n) { return c.gpr[n].lo; };
    Handed h{{r(16), r(17), r(18), r(19), r(20), r(21), r(22), r(23)}, r(30), r(2), r(3), r(29), r(31), d, {}};
    const u32 sp = static_cast<u32>(r(29));
    std::memcpy(h.frame.data(), guest_ram::ram(sp), h.frame.size());
    handed.push_back(h);
  }
  if (missing) {
    (void)kit::missing_step<I>(c, e, 0);
    return;
  }
  harness::stub_enter(c, e >= 1 && e <= I::count ? I::addr[e] : 0, d);
  if (e != 1) return;
  // the body's exit: the saves reloaded, the frame released, no result
  const u32 sp = static_cast<u32>(c.gpr[29].lo);
  for (u32 k = 0; k < 8; ++k) c.gpr[16 + k].lo = guest_ram::rd64(sp + 0x10 * k);
  c.gpr[30].lo = guest_ram::rd64(sp + 0x80);
  c.gpr[31].lo = guest_ram::rd64(sp + 0x90);
  c.gpr[29].lo = sp + 0xA0;
  c.gpr[2].lo = 0;
  c.pc = static_cast<u32>(c.gpr[31].lo);
}

}  // namespace next_unit

void unit_003c0000(EeContext& c, u32 e, u32 d) { next_unit::enter(c, e, d); }
HARNESS_UNIT_STEP(003c0000)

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
    next_unit::handed.clear();
    next_unit::missing = false;
  }
  void TearDown() override {
    next_unit::missing = false;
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

void expect_handed(const next_unit::Handed& h) {
  EXPECT_EQ(h.sp, kSp - 0xA0);
  EXPECT_EQ(h.fp, 0x879640u) << "the side records";
  EXPECT_EQ(h.s[7], 0xB8A0u) << "a side record's size";
  EXPECT_EQ(h.s[6], 0x440948u) << "the panel records' flag words";
  EXPECT_EQ(h.s[5], 1u);
  EXPECT_EQ(h.s[4], 0x30u);
  EXPECT_EQ(h.s[3], 0x60u);
  EXPECT_EQ(h.s[2], 0u) << "the counter";
  EXPECT_EQ(h.s[1], harness::register_mark(s1));
  EXPECT_EQ(h.s[0], harness::register_mark(s0));
  EXPECT_EQ(h.v0, 0x880000u);
  EXPECT_EQ(h.v1, 0x440000u);
  EXPECT_EQ(h.ra, 0x1000u) << "the caller's, for the body's return";
  // the ten saves, doublewords 0x10 apart; the words between untouched
  for (u32 k = 0; k < 10; ++k) {
    u64 slot, gap;
    std::memcpy(&slot, h.frame.data() + 0x10 * k, 8);
    std::memcpy(&gap, h.frame.data() + 0x10 * k + 8, 8);
    const u64 want = k < 8 ? harness::register_mark(s0 + k) : k == 8 ? harness::register_mark(fp) : 0x1000u;
    EXPECT_EQ(slot, want) << "slot " << k;
    EXPECT_EQ(gap, 0xCCCCCCCCCCCCCCCCull) << "between slots " << k;
  }
}

TEST_F(Tail, TheHeadHandsItsFrameAndConstantsToTheNextUnit) {
  const harness::Outcome o = harness::checked_run(kHead, setup([](EeContext&) {}));
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kNext}));
  // plain, every dispatch at depth 192, every check leaving, then plain again:
  // the body runs at the routine's own depth (at 192 a call would not enter)
  ASSERT_EQ(next_unit::handed.size(), 4u) << "entered once a run, at its first entry";
  EXPECT_EQ(next_unit::handed[0].depth, 0u);
  EXPECT_EQ(next_unit::handed[1].depth, 192u);
  EXPECT_EQ(next_unit::handed[3].depth, 0u);
  expect_handed(next_unit::handed.back());
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, sp, gp, ra}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.cycles, 20u) << "the head's charge; the stand-in charges nothing";
  EXPECT_EQ(o.stores.size(), 10u) << "the ten saves only";
}

TEST_F(Tail, TheHeadNeverLeavesOnTheWayAcross) { expect_checks_leave(kHead, setup([](EeContext&) {}), 1); }

TEST_F(Tail, WithTheNextUnitUnwrittenTheHeadHaltsAtItsFirstEntry) {
  next_unit::missing = true;
  const harness::Outcome o = halting_run::run(kHead, setup([](EeContext&) {}),
                                              halting_run::missing_code(kNext, 0x1000));
  ASSERT_FALSE(next_unit::handed.empty());
  expect_handed(next_unit::handed.back());
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp - 0xA0) << "the frame stays made";
  EXPECT_EQ(o.ctx.gpr[fp].lo, 0x879640u);
  EXPECT_EQ(o.cycles, 20u);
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
                         .frame = 0x10};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
