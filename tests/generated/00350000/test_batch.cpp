// The batch transforms and the cubic weight table of unit 0x350000 (with the
// harness probes) over the real vector transform 0x34A7A8 and vertex
// transform 0x34B248 of unit 0x348000. Matrices and vectors hold small binary
// fractions, so every product and sum is exact and the host's arithmetic
// gives the console's. The factor at gp-0x79E4 is game data: a fixture.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/00350000/light_record.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using u12_unit::bf;
using u12_unit::fb;
using u12_unit::times;
using L350 = kit::UnitInfo<0x350000>;

constexpr u32 kSpaced = 0x3517F0, kFixed = 0x351850, kPacked = 0x351860, kWeights = 0x3518B8, kApplyN = 0x351978,
              kEnd = 0x3519E0;
using u12_light_record::kSp;
constexpr u32 kMatrix = 0x100000, kIn = 0x100100, kOut = 0x100800;
constexpr i32 kFactor = -0x79E4;
constexpr u8 kMark = 0xA5;
constexpr float kSixth = 1.0f / 6.0f;

using Vec = std::array<float, 4>;

// Rows m0-m3; out = m0 x + m1 y + m2 z + m3 w.
constexpr Vec kRows[4] = {
    {2.0f, 0.5f, -1.0f, 0.0f}, {0.25f, 3.0f, 0.0f, 1.0f}, {-0.5f, 1.0f, 4.0f, 0.0f}, {8.0f, -2.0f, 0.125f, 1.0f}};

Vec times(const Vec& v) { return times(kRows, v); }

Vec input(u32 i) {
  const float b = static_cast<float>(i + 1);
  return {1.5f * b, -0.75f * b, 0.25f * b, 1.0f};
}


void place(u32 inputs) {
  for (u32 r = 0; r < 4; ++r) u12_unit::put_vec(kMatrix + 16 * r, kRows[r]);
  for (u32 i = 0; i < inputs; ++i) u12_unit::put_vec(kIn + 16 * i, input(i));
  std::memset(ram(kOut), kMark, 0x100);
}

// The game's registers with VF0's w 1.0, the FPU's flags clear.
harness::Setup run_with(std::function<void(EeContext&)> more, Spans writes) {
  return u12_light_record::run_with(
      [more](EeContext& c) {
        c.fcr31 = 0;
        more(c);
      },
      std::move(writes));
}

using Batch = u12_unit::StandIns;

// Both three-vector forms: the results' places, nothing between them, the
// saved registers (s2's upper half too) as the caller had them.
TEST_F(Batch, ThreeVectorsLandAtTheirPlaces) {
  struct Case {
    const char* what;
    u32 start;
    std::array<u32, 3> at;
    u64 own;
  };
  const Case cases[] = {{"mat_apply3_spaced", kSpaced, {0xB0, 0x70, 0x30}, 23},
                        {"mat_apply3", kPacked, {0x00, 0x10, 0x20}, 22}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Spans writes;
    for (u32 off : k.at) writes.push_back({kOut + off, 16});
    const harness::Setup s = run_with(
        [](EeContext& c) {
          place(3);
          u12_unit::set_registers(c, {{a0, kOut}, {a1, kMatrix}, {a2, kIn}});
          c.gpr[s2].hi = 0x5152535455565758ull;
        },
        writes);
    const harness::Outcome o = harness::checked_run(k.start, s);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(u12_unit::get_vec(kOut + k.at[i]), times(input(i))) << i;
    EXPECT_TRUE(u12_unit::marked_outside(kOut, 0x100, kMark, writes));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, a2, sp, gp, ra}));
    EXPECT_EQ(o.ctx.gpr[s2].hi, 0x5152535455565758ull);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(harness::own_cycles(k.start, k.start, kEnd, s).own, k.own);
  }
}

// Three vectors to 12.4 in all four lanes: t0 = 0 even when the caller's t0
// would select plain integers for z and w; x, y and z over the result's w,
// which the matrix makes 2.
TEST_F(Batch, FixedFormConvertsAllFourLanes) {
  const Spans writes = {{kOut, 0x30}};
  Vec rows[4];
  for (u32 r = 0; r < 4; ++r) rows[r] = {kRows[r][0], kRows[r][1], kRows[r][2], r == 3 ? 2.0f : 0.0f};
  const harness::Setup s = run_with(
      [rows](EeContext& c) {
        place(3);
        for (u32 r = 0; r < 4; ++r) u12_unit::put_vec(kMatrix + 16 * r, rows[r]);
        u12_unit::set_registers(c, {{a0, kOut}, {a1, kMatrix}, {a2, kIn}, {t0, 1}});
      },
      writes);
  const harness::Outcome o = harness::checked_run(kFixed, s);
  for (u32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Vec r = times(rows, input(i));
    ASSERT_EQ(r[3], 2.0f);
    for (u32 n = 0; n < 4; ++n) {
      const float want = n < 3 ? r[n] / r[3] : r[3];
      EXPECT_EQ(static_cast<i32>(rd32(kOut + 16 * i + 4 * n)), static_cast<i32>(want * 16.0f)) << n;
    }
  }
  EXPECT_TRUE(u12_unit::marked_outside(kOut, 0x100, kMark, writes));
  EXPECT_EQ(o.ctx.gpr[t0].lo, 0u);
  EXPECT_EQ(harness::own_cycles(kFixed, kFixed, kEnd, s).own, 3u);
}

// mat_apply_n: each output element is the matrix times its input; with the
// outputs one element above the inputs the descending order reads every
// input before it is overwritten (an ascending loop would chain them).
TEST_F(Batch, ApplyNDescends) {
  struct Case {
    const char* what;
    u32 out;
    u64 count;
  };
  const Case cases[] = {{"apart", kOut, 3}, {"one element above the inputs", kIn + 16, 3}, {"one", kOut, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const u32 n = static_cast<u32>(k.count);
    const harness::Setup s = run_with(
        [k](EeContext& c) {
          place(4);
          u12_unit::set_registers(c, {{a0, k.out}, {a1, kIn}, {a2, k.count}, {a3, kMatrix}});
        },
        {{k.out, 16 * n}});
    const harness::Outcome o = harness::checked_run(kApplyN, s);
    for (u32 i = 0; i < n; ++i) EXPECT_EQ(u12_unit::get_vec(k.out + 16 * i), times(input(i))) << i;
    if (k.out == kOut) {
      EXPECT_TRUE(u12_unit::marked_outside(kOut, 0x100, kMark, {{kOut, 16 * n}}));
    } else {
      EXPECT_EQ(u12_unit::get_vec(kIn), input(0));  // the declared writes keep the rest
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, a2, a3, v0, sp, gp, ra}));
    EXPECT_EQ(harness::own_cycles(kApplyN, kApplyN, kEnd, s).own, 19u + 7u * n);
  }
}

// A count that is not above zero as a 64-bit value writes nothing, also one
// whose low word alone is positive.
TEST_F(Batch, ApplyNWithoutElementsWritesNothing) {
  for (const u64 count : std::initializer_list<u64>{0, ~u64{0}, 0xFFFFFFFF00000002ull}) {
    SCOPED_TRACE(count);
    const harness::Setup s = run_with(
        [count](EeContext& c) {
          place(4);
          u12_unit::set_registers(c, {{a0, kOut}, {a1, kIn}, {a2, count}, {a3, kMatrix}});
        },
        {});
    const harness::Outcome o = harness::checked_run(kApplyN, s);
    EXPECT_TRUE(u12_unit::marked_outside(kOut, 0x100, kMark, {}));
    EXPECT_TRUE(o.calls.empty());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, a2, a3, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 19u);
  }
}

// The weights of t from the host's arithmetic: the products are exact, and
// the two scaled by the factor are cut toward zero as the console does.
Vec weights(double t, float factor) {
  const double f = factor;
  return {u12_unit::toward_zero((t - 2) * -(t * (t - 1)) * f), static_cast<float>((t - 2) * ((t + 1) * (t - 1)) * 0.5),
          static_cast<float>((t - 2) * -(t * (t + 1)) * 0.5), u12_unit::toward_zero((t - 1) * (t * (t + 1)) * f)};
}

constexpr u32 kFprMark = 0x41000000;

struct Table {
  const char* what;
  i64 last;
  std::vector<double> t;  // the t of the entries checked against the host
  u64 own;
  u32 bytes() const { return last < 0 ? 0 : static_cast<u32>(16 * (last + 1)); }
};

harness::Setup table_run(const Table& k) {
  return run_with(
      [k](EeContext& c) {
        std::memset(ram(kOut), kMark, 0x100);
        wr32(u12_unit::kGp + kFactor, fb(kSixth));
        u12_unit::set_registers(c, {{a0, kOut}, {a1, static_cast<u64>(k.last)}});
        for (u32 f = 12; f < 32; ++f) c.fpr[f] = kFprMark + f;
      },
      k.bytes() ? Spans{{kOut, k.bytes()}} : Spans{});
}

TEST_F(Batch, CubicWeightsByRepeatedSteps) {
  const Table cases[] = {{"a1 = -1: nothing", -1, {}, 11},
                         {"a1 = 0: the step -1, one entry", 0, {1.0}, 46},
                         {"a1 = 5: steps of 0.25", 5, {1.0, 1.25, 1.5, 1.75, 2.0, 2.25}, 176}};
  for (const Table& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = table_run(k);
    const harness::Outcome o = harness::checked_run(kWeights, s);
    for (u32 i = 0; i < k.t.size(); ++i) EXPECT_EQ(u12_unit::get_vec(kOut + 16 * i), weights(k.t[i], kSixth)) << k.t[i];
    EXPECT_TRUE(u12_unit::marked_outside(kOut, 0x100, kMark, {{kOut, k.bytes()}}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.t.empty() ? sx(static_cast<u32>(k.last - 1)) : kOut + 16 * (k.t.size() - 1));
    EXPECT_EQ(o.ctx.fcr31 & 0x30000u, 0u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, v0, v1, a2, sp, gp, ra}));
    for (u32 f = 12; f < 32; ++f) EXPECT_EQ(o.ctx.fpr[f], kFprMark + f) << "f" << f;
    EXPECT_EQ(o.cycles, k.own);
  }
  // On the last node the weights are (0, 0, 0, 1) up to the signs of zeros.
  EXPECT_EQ(u12_unit::get_vec(kOut + 0x40), (Vec{0.0f, 0.0f, 0.0f, 1.0f}));
}

// a1 = 1: the step 1 / 0 is the largest magnitude with both division flags;
// the second entry's t is that magnitude and its products saturate.
TEST_F(Batch, CubicWeightsAfterADivisionByZero) {
  const harness::Setup s = table_run({"a1 = 1", 1, {1.0}, 72});
  const harness::Outcome o = harness::checked_run(kWeights, s);
  EXPECT_EQ(o.ctx.fpr[10], 0x7FFFFFFFu);
  EXPECT_EQ(o.ctx.fcr31 & 0x30000u, 0x30000u);
  EXPECT_EQ(u12_unit::get_vec(kOut), weights(1.0, kSixth));
  const double largest = (2.0 - 0x1p-23) * 0x1p127 * 2.0;  // 0x7FFFFFFF read as an ordinary number
  const float scaled = u12_unit::toward_zero(largest * static_cast<double>(kSixth));
  EXPECT_EQ(rd32(kOut + 0x10), fb(-scaled));
  EXPECT_EQ(rd32(kOut + 0x14), 0x7F7FFFFFu);  // the largest magnitude halved
  EXPECT_EQ(rd32(kOut + 0x18), 0xFF7FFFFFu);
  EXPECT_EQ(rd32(kOut + 0x1C), fb(scaled));
  EXPECT_EQ(o.ctx.gpr[v0].lo, kOut + 0x10);
  EXPECT_EQ(o.cycles, 72u);
}

TEST_F(Batch, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp,
                                             [](EeContext& c) {
                                               place(4);
                                               wr32(u12_unit::kGp + kFactor, fb(kSixth));
                                               for (u32 off = 0; off < 0x50; off += 8) wr64(kSp + off, 0x1000);
                                               const u32 at = harness::sweep_address();
                                               const bool weights = at >= kWeights && at < kApplyN, n = at >= kApplyN;
                                               u12_unit::set_registers(c, {{a0, kOut},
                                                                           {a1, weights ? 5
                                                                                : n     ? kIn
                                                                                        : kMatrix},
                                                                           {a2, weights ? 0
                                                                                : n     ? 3
                                                                                        : kIn},
                                                                           {a3, kMatrix},
                                                                           {s0, n ? 2 : kOut},
                                                                           {s1, kMatrix},
                                                                           {s2, kIn},
                                                                           {s3, kOut}});
                                             }),
                         .max_dispatches = 2000,
                         .writes = {{kOut, 0xC0}},
                         .frame = 0x50};
  const std::vector<u32> mine = harness::entries_in<L350>({{kSpaced, kEnd}});
  EXPECT_EQ(mine.size() - 1, 12u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L350>(mine, s)));
}

}  // namespace
