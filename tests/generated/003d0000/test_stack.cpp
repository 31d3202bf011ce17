// The matrix stack and the current transform of unit 0x3D0000 (with the
// harness probes). The matrix routines 0x34AA60 (copy), 0x34A7D8 (multiply)
// and 0x356710 (identity) are recording stubs: the tests check the slots and
// registers handed to them and the depth word. For the flow of the matrices
// unit 0x348000 is this test's stand-in: it records, and moves the matrices
// as the copy and the multiply are described to (host floats, on matrices
// of small whole numbers, where every product and sum is exact).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/003d0000/unit_3d0000.h"
#include "tests/generated/common/unit_test.h"

namespace {

using Matrix = std::array<float, 16>;

Matrix read_matrix(u32 at) {
  Matrix m;
  std::memcpy(m.data(), guest_ram::ram(at), 64);
  return m;
}
void write_matrix(u32 at, const Matrix& m) { std::memcpy(guest_ram::ram(at), m.data(), 64); }

}  // namespace

// Copy a1 -> a0; multiply a0 := A (a2) x B (a1), B read whole first, A a row
// at a time as the destination's rows are written (A may be the destination).
void unit_00348000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x348000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const u32 dst = static_cast<u32>(c.gpr[4].lo), b = static_cast<u32>(c.gpr[5].lo);
  const u32 a = static_cast<u32>(c.gpr[6].lo);
  harness::stub_enter(c, target, d);
  if (target == 0x34AA60) write_matrix(dst, read_matrix(b));
  if (target == 0x34A7D8) {
    const Matrix mb = read_matrix(b);
    for (u32 i = 0; i < 4; ++i) {
      const Matrix ma = read_matrix(a);
      float row[4];
      for (u32 j = 0; j < 4; ++j)
        row[j] = ma[4 * i] * mb[j] + ma[4 * i + 1] * mb[4 + j] + ma[4 * i + 2] * mb[8 + j] + ma[4 * i + 3] * mb[12 + j];
      std::memcpy(guest_ram::ram(dst + 16 * i), row, 16);
    }
  }
}
HARNESS_UNIT_STEP(00348000)

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3D0000>;

constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
constexpr u32 kDepth = kGp - 0x6200;
constexpr u32 kSlots = 0x1FAD450, kCurrent = 0x1FAD6D0;
constexpr u32 kReset = 0x3D1E28, kPush = 0x3D1E30, kPop = 0x3D1E80, kLoad = 0x3D1EB8;
constexpr u32 kMultiply = 0x3D1EC8, kStore = 0x3D1EE0, kIdentity = 0x3D1EF0;
constexpr u32 kCopy = 0x34AA60, kProduct = 0x34A7D8, kUnit = 0x356710;
constexpr u32 kMatrix = 0x600000;  // a matrix of the caller's

constexpr u32 slot(u32 k) { return kSlots + 64 * k; }

// The depth and its neighbours, distinct and with the sign bit set.
void set_depth(u32 d) {
  wr32(kDepth - 4, 0x8000AAAAu);
  wr32(kDepth, d);
  wr32(kDepth + 4, 0x8000BBBBu);
}

void expect_neighbours_kept() {
  EXPECT_EQ(rd32(kDepth - 4), 0x8000AAAAu);
  EXPECT_EQ(rd32(kDepth + 4), 0x8000BBBBu);
}

class Stack : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

TEST_F(Stack, ResetClearsOnlyTheDepth) {
  const harness::Outcome o = harness::checked_run(
      kReset, {.init = from_marked(kSp, kGp, [](EeContext&) { set_depth(0x80000007u); }), .writes = {{kDepth, 4}}});
  EXPECT_EQ(rd32(kDepth), 0u);
  expect_neighbours_kept();
  EXPECT_EQ(o.cycles, 2u);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra}));
}

// One push from depth d: the copy of the current matrix into slot d, the new
// depth, the registers left.
harness::Outcome push_from(u32 d) {
  return harness::checked_run(kPush,
                              {.init = from_marked(kSp, kGp, [d](EeContext&) { set_depth(d); }), .writes = {{kDepth, 4}}});
}

TEST_F(Stack, TenPushesFillSlotsZeroToNineAndStopAtDepthNineThenAPopLoadsSlotEight) {
  u32 depth = 0;
  for (u32 k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    harness::reset_run();
    const harness::Outcome o = push_from(depth);
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kCopy);
    EXPECT_EQ(o.calls[0].a[0], sx(slot(k)));
    EXPECT_EQ(o.calls[0].a[1], sx(kCurrent));
    EXPECT_EQ(o.calls[0].depth, 1u);  // a call, one level down
    depth = rd32(kDepth);
    EXPECT_EQ(depth, k < 9 ? k + 1 : 9u);
    expect_neighbours_kept();
    EXPECT_EQ(o.ctx.gpr[a0].lo, sx(slot(k)));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k < 9 ? k + 1 : 9u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, k < 9 ? 1u : 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    EXPECT_EQ(o.cycles, k < 9 ? 18u : 20u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, v0, v1, gp, sp, ra}));
    EXPECT_EQ(rd64(kSp - 16), 0x1000u);  // ra saved in the frame
  }
  // The eleventh push at the full stack writes slot 9 again.
  harness::reset_run();
  const harness::Outcome again = push_from(depth);
  ASSERT_EQ(again.calls.size(), 1u);
  EXPECT_EQ(again.calls[0].a[0], sx(slot(9)));
  EXPECT_EQ(rd32(kDepth), 9u);

  harness::reset_run();
  const harness::Outcome o = harness::checked_run(
      kPop, {.init = from_marked(kSp, kGp, [](EeContext&) { set_depth(9); }), .writes = {{kDepth, 4}}});
  EXPECT_EQ(rd32(kDepth), 8u);
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kCopy);
  EXPECT_EQ(o.calls[0].a[0], sx(kCurrent));
  EXPECT_EQ(o.calls[0].a[1], sx(slot(8)));
}

// A negative depth is below 10 (signed): the push writes the slot it names,
// before slot 0, and counts up.
TEST_F(Stack, APushFromANegativeDepthWritesBeforeSlotZero) {
  const harness::Outcome o = push_from(0xFFFFFFFBu);
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].a[0], sx(slot(0xFFFFFFFBu)));
  EXPECT_EQ(rd32(kDepth), 0xFFFFFFFCu);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 1u);
  EXPECT_EQ(o.cycles, 18u);
  expect_neighbours_kept();
}

TEST_F(Stack, PopLowersTheDepthRaisingANegativeOneToZeroAndTailCallsTheCopy) {
  struct Case {
    u32 depth;
    u32 after;
    u64 cycles;
  };
  const Case cases[] = {
      {5, 4, 11},
      {1, 0, 11},           // the boundary: 0 is not raised
      {0, 0, 13},           // empty: slot 0 again
      {0xFFFFFFFB, 0, 13},  // negative
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.depth);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(
        kPop, {.init = from_marked(kSp, kGp, [&k](EeContext&) { set_depth(k.depth); }), .writes = {{kDepth, 4}}});
    EXPECT_EQ(rd32(kDepth), k.after);
    expect_neighbours_kept();
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kCopy);
    EXPECT_EQ(o.calls[0].a[0], sx(kCurrent));
    EXPECT_EQ(o.calls[0].a[1], sx(slot(k.after)));
    EXPECT_EQ(o.calls[0].depth, 0u);  // a tail call, at the same depth
    EXPECT_EQ(o.ctx.gpr[v0].lo, 64u * k.after);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, v0, gp, sp, ra}));
  }
}

TEST_F(Stack, LoadMultiplyStoreAndIdentityTailCallTheMatrixRoutinesWithTheirRegisters) {
  struct Case {
    const char* what;
    u32 routine;
    u32 in;  // a0
    u32 target;
    std::vector<u32> args;  // a0, a1, a2 as the callee finds them (0: left as marked)
    bool v0_current;
    u64 cycles;
  };
  const Case cases[] = {
      {"load", kLoad, kMatrix, kCopy, {kCurrent, kMatrix}, false, 4},
      {"multiply", kMultiply, kMatrix, kProduct, {kCurrent, kCurrent, kMatrix}, true, 6},
      {"multiply by itself", kMultiply, kCurrent, kProduct, {kCurrent, kCurrent, kCurrent}, true, 6},
      {"store", kStore, kMatrix, kCopy, {kMatrix, kCurrent}, false, 3},
      {"identity", kIdentity, kMatrix, kUnit, {kCurrent}, false, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(
        k.routine, {.init = from_marked(kSp, kGp, [&k](EeContext& c) { c.gpr[a0].lo = k.in; })});
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, k.target);
    EXPECT_EQ(o.calls[0].depth, 0u);
    for (std::size_t i = 0; i < k.args.size(); ++i) EXPECT_EQ(o.calls[0].a[i] & 0xFFFFFFFFu, k.args[i]) << i;
    if (k.args.size() < 2) {
      EXPECT_EQ(o.calls[0].a[1], harness::register_mark(a1));
    }
    if (k.args.size() < 3) {
      EXPECT_EQ(o.calls[0].a[2], harness::register_mark(a2));
    }
    if (k.v0_current) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(kCurrent));
    }
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(o.stores.empty());
    if (k.v0_current) {
      EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, a2, v0, gp, sp, ra}));
    } else {
      EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, gp, sp, ra}));
    }
  }
}

// A matrix of small whole numbers, every entry distinct: tag * 100 + its index.
Matrix marker(u32 tag) {
  Matrix m;
  for (u32 i = 0; i < 16; ++i) m[i] = static_cast<float>(100 * tag + i);
  return m;
}

TEST_F(Stack, PushesSaveTheCurrentMatrixAndPopsBringTheSlotsBack) {
  for (u32 k = 0; k < 10; ++k) write_matrix(slot(k), marker(50));
  u32 depth = 0;
  // Eleven pushes, each of a current matrix of its own: the tenth and the
  // eleventh both land in slot 9.
  for (u32 k = 0; k < 11; ++k) {
    SCOPED_TRACE(k);
    harness::reset_run();
    harness::checked_run(kPush, {.init = from_marked(kSp, kGp,
                                                     [depth, k](EeContext&) {
                                                       set_depth(depth);
                                                       write_matrix(kCurrent, marker(k + 1));
                                                     }),
                                 .writes = {{kDepth, 4}}});
    depth = rd32(kDepth);
    EXPECT_EQ(read_matrix(slot(k < 9 ? k : 9)), marker(k + 1));
  }
  for (u32 k = 0; k < 9; ++k) EXPECT_EQ(read_matrix(slot(k)), marker(k + 1)) << k;
  EXPECT_EQ(read_matrix(slot(9)), marker(11));
  // Pops from 9: slots 8, 7, ..., 0, then 0 again.
  for (u32 k = 0; k < 11; ++k) {
    SCOPED_TRACE(k);
    harness::reset_run();
    harness::checked_run(kPop, {.init = from_marked(kSp, kGp,
                                                    [depth](EeContext&) {
                                                      set_depth(depth);
                                                      write_matrix(kCurrent, marker(60));
                                                    }),
                                .writes = {{kDepth, 4}}});
    depth = rd32(kDepth);
    const u32 expect = k < 9 ? 8 - k : 0;
    EXPECT_EQ(depth, expect);
    EXPECT_EQ(read_matrix(kCurrent), marker(expect + 1));
  }
}

// Row-vector product: row i of A x B is row i of A times B.
Matrix product(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (u32 i = 0; i < 4; ++i)
    for (u32 j = 0; j < 4; ++j)
      for (u32 k = 0; k < 4; ++k) r[4 * i + j] += a[4 * i + k] * b[4 * k + j];
  return r;
}

TEST_F(Stack, MultiplyMakesMTimesTheCurrentAndSquaresTheCurrentInPlace) {
  // Whole numbers with both signs; M x C differs from C x M.
  Matrix m, cur;
  for (u32 i = 0; i < 16; ++i) {
    m[i] = static_cast<float>(static_cast<int>(i % 5) - 2 + (i == 3 ? 7 : 0));
    cur[i] = static_cast<float>(static_cast<int>((3 * i) % 7) - 3);
  }
  ASSERT_NE(product(m, cur), product(cur, m));
  struct Case {
    const char* what;
    u32 in;
    Matrix expect;
  };
  const Case cases[] = {{"M x current", kMatrix, product(m, cur)}, {"current squared", kCurrent, product(cur, cur)}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::checked_run(kMultiply, {.init = from_marked(kSp, kGp, [&](EeContext& c) {
                                       write_matrix(kMatrix, m);
                                       write_matrix(kCurrent, cur);
                                       c.gpr[a0].lo = k.in;
                                     })});
    EXPECT_EQ(read_matrix(kCurrent), k.expect);
    EXPECT_EQ(read_matrix(kMatrix), m);
  }
}

TEST_F(Stack, LoadAndStoreMoveTheMatrixTheRightWay) {
  harness::reset_run();
  harness::checked_run(kLoad, {.init = from_marked(kSp, kGp, [](EeContext& c) {
                                 write_matrix(kMatrix, marker(7));
                                 write_matrix(kCurrent, marker(8));
                                 c.gpr[a0].lo = kMatrix;
                               })});
  EXPECT_EQ(read_matrix(kCurrent), marker(7));
  EXPECT_EQ(read_matrix(kMatrix), marker(7));
  harness::reset_run();
  harness::checked_run(kStore, {.init = from_marked(kSp, kGp, [](EeContext& c) {
                                  write_matrix(kMatrix, marker(7));
                                  write_matrix(kCurrent, marker(8));
                                  c.gpr[a0].lo = kMatrix;
                                })});
  EXPECT_EQ(read_matrix(kMatrix), marker(8));
  EXPECT_EQ(read_matrix(kCurrent), marker(8));
}

TEST_F(Stack, TheEntrySweepEndsFromEveryEntryOfTheStack) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3D1E28, 0x3D1F00}});
  EXPECT_EQ(entries.size() - 1, 8u);
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext& c) {
                                               set_depth(3);
                                               c.gpr[a0].lo = kMatrix;
                                               wr64(kSp, 0x1000);  // the push's saved ra
                                             }),
                         .writes = {{kDepth, 4}},
                         .frame = 0x10};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(entries, s)));
}

}  // namespace
