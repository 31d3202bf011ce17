// The head of the panel routine 0x3C7F60 of unit 0x3C4000 (with the harness
// probes): its frame, the clip window, the base test and the two scaled
// values it hands to its body at 0x3C8000, or to the epilogue at 0x3C80AC
// when the base is out of range. Unit 0x3C8000 is the recording stub, so
// the registers a run ends with are those the head hands over; unit 0x3D8000
// (the clip window 0x3DBAA8) answers in turn and notes its call's ra.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/return_addresses.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/zeroed_registers.h"

ANSWERS_IN_TURN_UNIT(003d8000)

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3C4000>;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kHead = 0x3C7F60, kHeadEnd = 0x3C8000, kBody = 0x3C8000, kEpilogue = 0x3C80AC, kClip = 0x3DBAA8;
constexpr u64 kLo = 0x1111111122222222ull, kHi = 0x3333333344444444ull;  // LO and HI before the run

// The arguments a0-t2 the cases leave alone: distinct and with high bits, so
// that a register handed to the wrong saved register shows.
constexpr u64 kA0 = 0xA0A0A0A0A0A0A001ull, kA1 = 0xA1A1A1A1A1A1A102ull, kT1 = 0xB1B1B1B1B1B1B103ull;

struct Args {
  u64 a2, t0, a3, t2;  // the factors, the divisor and the base
};

class Head : public answers_in_turn::Watched {
 protected:
  const return_addresses::CallsOut calls_out_;

  static harness::Setup setup(const Args& k) {
    return {.init = from_marked(kSp, kGp,
                                [k](EeContext& c) {
                                  return_addresses::rerun();
                                  std::memset(ram(kSp - 0x100), 0xCC, 0x100);
                                  c.gpr[a0].lo = kA0;
                                  c.gpr[a1].lo = kA1;
                                  c.gpr[a2].lo = k.a2;
                                  c.gpr[a3].lo = k.a3;
                                  c.gpr[t0].lo = k.t0;
                                  c.gpr[t1].lo = kT1;
                                  c.gpr[t2].lo = k.t2;
                                  c.lo.lo = kLo;
                                  c.hi.lo = kHi;
                                }),
            .memory = {{ram(kSp - 0x100), 0x100}}};
  }
};

i32 wrap(i64 v) { return static_cast<i32>(static_cast<u32>(static_cast<u64>(v))); }

// The clip window's call, the handover (a jump, at the head's own depth)
// and the frame: the ten saves 0x10 apart, the words between untouched.
void expect_frame_and_calls(const harness::Outcome& o, u32 to) {
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kClip, to}));
  const u64 clip[] = {0, 0x27F, 0x14, 0x1BF};
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(o.calls[0].a[i], clip[i]) << "clip window argument " << i;
    EXPECT_EQ(o.calls[1].a[i], clip[i]) << "left in a" << i;
  }
  EXPECT_EQ(o.calls[1].depth + 1, o.calls[0].depth) << "on by a jump";
  ASSERT_EQ(return_addresses::log().size(), 1u);
  EXPECT_EQ(return_addresses::log()[0].ra, 0x3C7FBCu);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp - 0xA0);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u) << "reloaded from the frame";
  const u32 saved[10] = {s0, s1, s2, s3, s4, s5, s6, s7, fp, ra};
  for (u32 k = 0; k < 10; ++k) {
    const u64 want = saved[k] == ra ? 0x1000u : harness::register_mark(saved[k]);
    EXPECT_EQ(rd64(kSp - 0xA0 + 0x10 * k), want) << "save " << k;
    EXPECT_EQ(rd64(kSp - 0xA0 + 0x10 * k + 8), 0xCCCCCCCCCCCCCCCCull) << "between saves " << k;
  }
  EXPECT_EQ(o.stores.size(), 10u) << "the saves only";
  // The arguments in the registers the body reads.
  EXPECT_EQ(o.ctx.gpr[s6].lo, kA0);
  EXPECT_EQ(o.ctx.gpr[s5].lo, kA1);
  EXPECT_EQ(o.ctx.gpr[s4].lo, kT1);
}

TEST_F(Head, ABaseInRangeHandsTheScaledValuesToTheBody) {
  const struct {
    const char* what;
    Args args;
    u64 v0, v1, s7, fp, lo, hi;
  } cases[] = {
      {"64 x 1000 / 1000", {8, 8, 1000, 0x100}, 64, 64, 1, 1, 64, 0},
      {"a remainder", {10, 7, 300, 0x3D}, 233, 70, 1, 3, 233, 100},  // 70000 / 300
      {"the product by 1000 wraps", {0x300, 0x1000, 7, 0x223},
       static_cast<u64>(wrap(wrap(0x300000LL * 1000) / 7)), 0x300000, 0xC000,
       sx(static_cast<u32>(wrap(wrap(0x300000LL * 1000) / 7) >> 6)),
       static_cast<u64>(wrap(wrap(0x300000LL * 1000) / 7)), static_cast<u64>(wrap(wrap(0x300000LL * 1000) % 7))},
      {"a negative product: arithmetic shifts, a truncating division", {sx(static_cast<u32>(-3)), 1000, 7, 0x200},
       sx(static_cast<u32>(-428571)), sx(static_cast<u32>(-3000)), sx(static_cast<u32>(-47)),
       sx(static_cast<u32>(-6697)), sx(static_cast<u32>(-428571)), sx(static_cast<u32>(-3))},
      {"a negative divisor", {100, 100, sx(static_cast<u32>(-3000)), 0x100}, sx(static_cast<u32>(-3333)), 10000, 156,
       sx(static_cast<u32>(-53)), sx(static_cast<u32>(-3333)), 1000},
      {"factors with high words: the product is 32 bits", {0x7700000000000010ull, 0x6600000000000004ull, 2, 0x100},
       32000, 64, 1, 500, 32000, 0},
      {"a base with a high word: its low word tested", {8, 8, 1000, 0x100000100ull}, 64, 64, 1, 1, 64, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kHead, setup(k.args));
    expect_frame_and_calls(o, kBody);
    EXPECT_EQ(o.ctx.gpr[s2].lo, k.args.a2);
    EXPECT_EQ(o.ctx.gpr[s1].lo, k.args.t0);
    EXPECT_EQ(o.ctx.gpr[s0].lo, k.args.a3);
    EXPECT_EQ(o.ctx.gpr[s3].lo, k.args.t2);
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.v1) << "a2 x t0";
    EXPECT_EQ(o.ctx.gpr[s7].lo, k.s7);
    EXPECT_EQ(o.ctx.gpr[fp].lo, k.fp);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0) << "the quotient";
    EXPECT_EQ(o.ctx.lo.lo, k.lo);
    EXPECT_EQ(o.ctx.hi.lo, k.hi);
    EXPECT_EQ(o.ctx.gpr[t0].lo, k.args.t0);
    EXPECT_EQ(o.ctx.gpr[t1].lo, kT1);
    EXPECT_EQ(o.ctx.gpr[t2].lo, k.args.t2);
    // t0-t2 hold the arguments the run started with
    EXPECT_TRUE(harness::registers_kept(
        o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, s0, s1, s2, s3, s4, s5, s6, s7, fp, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 23u + 4 + 2 + 8);
  }
}

TEST_F(Head, NoDivisorLeavesBothValuesZeroAndDividesNothing) {
  // 0x40000000 x 8 has a high word: LO = 0 and HI = 2 from the MULT.
  for (const Args& args : {Args{0x40000000, 8, 0, 0x100}, Args{sx(static_cast<u32>(-5)), 9, 0, 0x3D}}) {
    SCOPED_TRACE(args.a2);
    const harness::Outcome o = harness::checked_run(kHead, setup(args));
    expect_frame_and_calls(o, kBody);
    const i64 product = static_cast<i64>(static_cast<i32>(static_cast<u32>(args.a2))) * static_cast<i32>(args.t0);
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[s7].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[fp].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(static_cast<u32>(product)));
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(product)));
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(static_cast<u64>(product) >> 32)));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u) << "the base test's answer, as left";
    EXPECT_EQ(o.cycles, 23u + 4 + 2 + 3);
  }
}

TEST_F(Head, ABaseOutOfRangeGoesStraightToTheEpilogue) {
  for (const u64 base : {u64{0x3C}, u64{0x224}, u64{0}, sx(static_cast<u32>(-1)), u64{0x7FFFFFFF}}) {
    SCOPED_TRACE(base);
    const harness::Outcome o = harness::checked_run(kHead, setup({8, 8, 1000, base}));
    expect_frame_and_calls(o, kEpilogue);
    EXPECT_EQ(o.ctx.gpr[s3].lo, base);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, harness::register_mark(v1)) << "no product";
    EXPECT_EQ(o.ctx.gpr[s7].lo, harness::register_mark(s7));
    EXPECT_EQ(o.ctx.gpr[fp].lo, harness::register_mark(fp));
    EXPECT_EQ(o.ctx.lo.lo, kLo);
    EXPECT_EQ(o.ctx.hi.lo, kHi);
    EXPECT_EQ(o.cycles, 23u + 4);
  }
}

TEST_F(Head, TheSweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<L>({{kHead, kHeadEnd}});
  EXPECT_EQ(mine.size() - 1, 2u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               zero_registers(c, kSp, kGp);
                               return_addresses::rerun();
                               std::memset(ram(kSp), 0, 0xA0);
                               wr64(kSp + 0x90, 0x1000);  // the head's frame: ra at sp+0x90
                             },
                         .max_dispatches = 100,
                         .frame = 0xA0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
