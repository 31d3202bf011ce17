// The scene graph's set-up, the subtree copy and the scene utilities of unit
// 0x3D0000 (with the harness probes). The matrix routines of units 0x348000
// and 0x354000, the busy query 0x3A9698 and the wrap 0x3D80E8 are recording
// stubs; the scene table, descriptors, templates, nodes and the game's
// constants are fixtures.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "tests/generated/003d0000/unit_3d0000.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3D0000>;

constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;

// The pools of unit 0x3D0000 the set-up and the copy take from (run real).
constexpr u32 kNodes = 0x445690, kNodeBytes = 0x70, kSlots = 0x1FAD710, kHeap = 0x1FAD810;
const Spans kPools = {{kNodes, 64 * kNodeBytes}, {kSlots, 0x100}, {kHeap, 0x400}};

class Scene : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }
};

// ---- the utilities ------------------------------------------------------------------------------------

constexpr u32 kActive = 0x3D2110, kBare = 0x3D2160, kRoots = 0x3D2168, kRoot10 = 0x3D21B8;
constexpr u32 kTransform = 0x3D21F8, kCopyOut = 0x3D2270, kAccumulate = 0x3D2280, kTwoFloats = 0x3D22C0;
constexpr u32 kBusy = 0x3A9698, kWrap = 0x3D80E8, kIdentity = 0x356710, kDrawRoot = 0x3D10D0;
constexpr u32 kMatCopy = 0x34AA60, kRotate = 0x34AD60, kTranslate = 0x34AA20, kProduct = 0x34A7D8;
constexpr u32 kRecordMatrix = 0x444CD0, kCurrent = 0x1FAD6D0;
constexpr u32 kRecord = 0x600000;  // a record of the caller's, 16-byte aligned
constexpr u32 kOne = 0x3F800000;

TEST_F(Scene, ActivityTestShortCircuitsInOrder) {
  struct Case {
    const char* what;
    u32 first, second;
    u64 busy;  // what 0x3A9698 answers
    u64 v0;
    bool asks;
    u64 cycles;
  };
  const Case cases[] = {
      {"the first word, sign bit only", 0x80000000u, 0x1, 1, 1, false, 11},
      {"the second word, a high bit only", 0, 0x00010000u, 1, 1, false, 14},
      {"the query, a high answer", 0, 0, sx(0x80000000u), 1, true, 17},
      {"the query, answer 2", 0, 0, 2, 1, true, 17},
      {"nothing busy", 0, 0, 0, 0, true, 17},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kBusy, {.v0 = k.busy});
    const harness::Outcome o = harness::checked_run(kActive, {.init = from_marked(kSp, kGp, [&k](EeContext&) {
                                                                wr32(kGp - 0x7214, 0x7777);  // neighbours
                                                                wr32(kGp - 0x7210, k.first);
                                                                wr32(kGp - 0x720C, k.second);
                                                                wr32(kGp - 0x7208, 0x8888);
                                                              })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(call_targets(o), k.asks ? std::vector<u32>{kBusy} : std::vector<u32>{});
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, gp, sp, ra}));
  }
}

TEST_F(Scene, BareReturnTouchesNothing) {
  const harness::Outcome o = harness::checked_run(kBare, {.init = from_marked(kSp, kGp)});
  EXPECT_EQ(o.cycles, 2u);
  EXPECT_TRUE(o.stores.empty());
  EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra}));
}

TEST_F(Scene, RootTenIsNotDrawnWhileTheHalfwordIsTen) {
  const harness::Outcome o = harness::checked_run(kRoot10, {.init = from_marked(kSp, kGp, [](EeContext&) {
                                                              wr16(kGp - 0x74D0, 10);
                                                              wr16(kGp - 0x74CE, 0x8000);  // not part of it
                                                            })});
  ASSERT_EQ(call_targets(o), std::vector<u32>{kIdentity});
  EXPECT_EQ(o.calls[0].a[0], kSp - 0x50);
  EXPECT_EQ(o.cycles, 4u + 4u + 3u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, gp, sp, ra}));
}

TEST_F(Scene, RootTenIsDrawnWithTheIdentityOtherwise) {
  // 0x3D10D0 is another family's: the call halts; what comes before it is checked.
  for (const u16 h : {u16{11}, u16{0x800A}, u16{0}}) {
    SCOPED_TRACE(h);
    harness::reset_run();
    const harness::Outcome o = halting_run::run(
        kRoot10, {.init = from_marked(kSp, kGp, [h](EeContext&) { wr16(kGp - 0x74D0, h); })},
        halting_run::missing_code(kDrawRoot, 0x3D21E8));
    ASSERT_EQ(call_targets(o), std::vector<u32>{kIdentity});
    EXPECT_EQ(o.ctx.gpr[a0].lo, 10u);
    EXPECT_EQ(o.ctx.gpr[a1].lo, kSp - 0x50);
    EXPECT_EQ(o.ctx.fpr[12], kOne);
  }
}

TEST_F(Scene, TwoRootsDrawnWithTheIdentityAndScaleOne) {
  // Up to the first call of 0x3D10D0 (another family's, so it halts) ...
  const u32 frame_sp = kSp - 0x60;
  harness::Outcome o = halting_run::run(kRoots, {.init = from_marked(kSp, kGp, [](EeContext& c) {
                                                   c.fpr[20] = 0xC0DE0020u;
                                                 })},
                                        halting_run::missing_code(kDrawRoot, 0x3D2194));
  ASSERT_EQ(call_targets(o), std::vector<u32>{kIdentity});
  EXPECT_EQ(o.calls[0].a[0], frame_sp);
  EXPECT_EQ(rd32(frame_sp + 0x50), 0xC0DE0020u);  // f20 saved
  EXPECT_EQ(rd64(frame_sp + 0x40), 0x1000u);      // ra saved
  EXPECT_EQ(o.ctx.gpr[a0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[a1].lo, frame_sp);
  EXPECT_EQ(o.ctx.fpr[12], kOne);
  EXPECT_EQ(o.ctx.fpr[20], kOne);
  // ... from its return point to the second (the frame as the routine made it) ...
  const auto in_frame = [frame_sp](EeContext& c) {
    wr64(frame_sp + 0x40, 0x1000);
    wr32(frame_sp + 0x50, 0xC0DE0020u);
    c.fpr[20] = kOne;
    c.fpr[12] = 0x12345678u;
  };
  harness::reset_run();
  o = halting_run::run(0x3D2194, {.init = from_marked(frame_sp, kGp, in_frame), .frame = 0x60},
                       halting_run::missing_code(kDrawRoot, 0x3D21A4));
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.ctx.gpr[a0].lo, 1u);
  EXPECT_EQ(o.ctx.gpr[a1].lo, frame_sp);
  EXPECT_EQ(o.ctx.fpr[12], kOne);
  // ... and from the last return point: f20 and ra restored, the frame popped.
  harness::reset_run();
  o = harness::checked_run(0x3D21A4, {.init = from_marked(frame_sp, kGp, in_frame), .frame = 0x60});
  EXPECT_EQ(o.ctx.fpr[20], 0xC0DE0020u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 4u);
  EXPECT_TRUE(o.stores.empty());
}

TEST_F(Scene, RecordTransformComposesIntoTheRecordMatrix) {
  const u32 frame_sp = kSp - 0xB0;
  const harness::OwnCycles run = harness::own_cycles(
      kTransform, 0x3D21F8, 0x3D2270,
      {.init = from_marked(kSp, kGp,
                           [](EeContext& c) {
                             for (u32 k = 0; k < 0x70; k += 4) wr32(kRecord + k, 0xA0000000u | k);
                             c.gpr[a0].lo = kRecord;
                           }),
       .writes = {{kRecord + 0x0C, 4}}});
  const harness::Outcome& o = run.o;
  ASSERT_TRUE(o.finished);
  EXPECT_TRUE(harness::same_in_all_modes(kTransform, {.init = from_marked(kSp, kGp,
                                                                          [](EeContext& c) {
                                                                            c.gpr[a0].lo = kRecord;
                                                                          }),
                                                      .writes = {{kRecord + 0x0C, 4}}}));
  for (u32 k = 0; k < 0x70; k += 4) EXPECT_EQ(rd32(kRecord + k), k == 0x0C ? 0u : 0xA0000000u | k) << k;
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kMatCopy, kIdentity, kRotate, kTranslate, kProduct}));
  // 0x3D1EE0: the current matrix copied out into C at sp+0x40, by its tail call at the same depth.
  EXPECT_EQ(o.calls[0].a[0], frame_sp + 0x40);
  EXPECT_EQ(o.calls[0].a[1], kCurrent);
  EXPECT_EQ(o.calls[1].a[0], frame_sp);
  EXPECT_EQ(o.calls[2].a[0], frame_sp);
  EXPECT_EQ(o.calls[2].a[1], frame_sp);
  EXPECT_EQ(o.calls[2].a[2], kRecord + 0x40);
  EXPECT_EQ(o.calls[3].a[0], frame_sp);
  EXPECT_EQ(o.calls[3].a[1], frame_sp);
  EXPECT_EQ(o.calls[3].a[2], kRecord + 0x50);
  EXPECT_EQ(o.calls[4].a[0], kRecordMatrix);
  EXPECT_EQ(o.calls[4].a[1], frame_sp + 0x40);
  EXPECT_EQ(o.calls[4].a[2], frame_sp);
  for (const harness::StubCall& k : o.calls) EXPECT_EQ(k.depth, 1u);
  EXPECT_EQ(run.own, 9u + 2u + 4u + 4u + 5u + 5u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, a2, gp, sp, ra}));
}

TEST_F(Scene, CopyOutIsATailCallOfTheMatrixCopy) {
  const harness::Outcome o =
      harness::checked_run(kCopyOut, {.init = from_marked(kSp, kGp, [](EeContext& c) { c.gpr[a0].lo = kRecord; })});
  ASSERT_EQ(call_targets(o), std::vector<u32>{kMatCopy});
  EXPECT_EQ(o.calls[0].a[0], kRecord);
  EXPECT_EQ(o.calls[0].a[1], kRecordMatrix);
  EXPECT_EQ(o.calls[0].depth, 0u);  // a jump, at the routine's own depth
  EXPECT_EQ(o.cycles, 3u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, gp, sp, ra}));
}

// The console's sum against the host's where they agree, and the patterns where they do not.
TEST_F(Scene, AccumulatorAddsTheIncrementAndStoresTheWrappedValue) {
  struct Case {
    const char* what;
    u32 acc, inc, sum;
  };
  const auto host = [](u32 a, u32 b) { return std::bit_cast<u32>(std::bit_cast<float>(a) + std::bit_cast<float>(b)); };
  const Case cases[] = {
      {"a zero increment", 0x40490FDBu, 0, 0x40490FDBu},
      {"1.5 + 2.25", 0x3FC00000u, 0x40100000u, host(0x3FC00000u, 0x40100000u)},
      {"-3.0 + 0.75", 0xC0400000u, 0x3F400000u, host(0xC0400000u, 0x3F400000u)},
      {"two exponent-0 patterns are zeros", 0x00400000u, 0x00400000u, 0},
      {"an overflow keeps the sign with 0x7FFFFFFF", 0x7F7FFFFFu, 0x7F7FFFFFu, 0x7FFFFFFFu},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (const u32 wrapped : {k.sum, 0xC0000000u}) {
      harness::reset_run();
      harness::script(kWrap, {.f0 = wrapped});
      const harness::Outcome o = harness::checked_run(
          kAccumulate, {.init = from_marked(kSp, kGp,
                                            [&k](EeContext& c) {
                                              wr32(kRecord + 0x30, kRecord + 0x100);
                                              wr32(kRecord + 0x44, 0x11111111);
                                              wr32(kRecord + 0x48, k.acc);
                                              wr32(kRecord + 0x4C, 0x22222222);
                                              wr32(kRecord + 0x100, k.inc);
                                              c.gpr[a0].lo = kRecord;
                                            }),
                        .writes = {{kRecord + 0x48, 4}}});
      ASSERT_EQ(call_targets(o), std::vector<u32>{kWrap});
      EXPECT_EQ(o.calls[0].f12, k.sum);
      EXPECT_EQ(rd32(kRecord + 0x48), wrapped);
      EXPECT_EQ(o.ctx.fpr[0], wrapped);
      EXPECT_EQ(rd32(kRecord + 0x44), 0x11111111u);
      EXPECT_EQ(rd32(kRecord + 0x4C), 0x22222222u);
      std::size_t at_acc = 0;
      for (const harness::Span& st : o.stores) at_acc += st.addr == kRecord + 0x48;
      EXPECT_EQ(at_acc, 2u);  // the sum, then the wrapped value
      EXPECT_EQ(o.cycles, 11u + 5u);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, gp, sp, ra}));
    }
  }
}

TEST_F(Scene, TwoFloatsStoredThroughTheRecordsPointers) {
  const harness::Outcome o = harness::checked_run(
      kTwoFloats, {.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         wr32(kRecord + 0x3B0, kRecord + 0x200);
                                         wr32(kRecord + 0x420, kRecord + 0x300);
                                         for (u32 k = 0x1FC; k < 0x208; k += 4) wr32(kRecord + k, 0x5A5A0000u | k);
                                         for (u32 k = 0x2FC; k < 0x308; k += 4) wr32(kRecord + k, 0x5A5A0000u | k);
                                         wr32(kGp - 0x7D80, 0xBF800000u);
                                         wr32(kGp - 0x7D7C, 0x00000001u);
                                         c.gpr[a0].lo = kRecord;
                                       }),
                   .writes = {{kRecord + 0x200, 4}, {kRecord + 0x300, 4}}});
  EXPECT_EQ(rd32(kRecord + 0x200), 0xBF800000u);
  EXPECT_EQ(rd32(kRecord + 0x300), 0x00000001u);
  EXPECT_EQ(rd32(kRecord + 0x1FC), 0x5A5A01FCu);
  EXPECT_EQ(rd32(kRecord + 0x204), 0x5A5A0204u);
  EXPECT_EQ(rd32(kRecord + 0x2FC), 0x5A5A02FCu);
  EXPECT_EQ(rd32(kRecord + 0x304), 0x5A5A0304u);
  EXPECT_EQ(o.stores.size(), 2u);
  EXPECT_EQ(o.cycles, 7u);
  EXPECT_EQ(o.ctx.fpr[0], 0xBF800000u);
  EXPECT_EQ(o.ctx.fpr[1], 0x00000001u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, gp, sp, ra}));
}

// ---- every entry -------------------------------------------------------------------------------------

constexpr u32 kSweepFrame = 0xB0;  // the record transform's, the deepest an inner entry finds

TEST_F(Scene, EveryEntryRunsFromItsOwnLabel) {
  const std::vector<u32> entries =
      harness::entries_in<L>({{0x3D0C68, 0x3D1040}, {0x3D1B68, 0x3D1D90}, {0x3D2110, 0x3D22E0}});
  EXPECT_EQ(entries.size() - 1, 25u + 12u + 20u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               // Every pointer register is 0: the words the routines read and
                               // write through them lie in the first page, all zero (no counts).
                               std::memset(ram(0), 0, 0x2000);
                               std::memset(ram(kGp - 0x8000), 0, 0x8000);
                               wr32(0x520FC0, 0);
                               for (u32 k = 0; k < kSweepFrame; k += 8) wr64(kSp + k, 0x1000);
                             },
                         .max_dispatches = 20000,
                         .writes = Spans{{0, 0x2000}, {kGp - 0x8000, 0x8000}, {0x1FB6100, 16}} + kPools,
                         .frame = kSweepFrame};
  testsupport::StderrCapture quiet;  // the calls into unwritten routines report their miss
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(entries, s)));
}

}  // namespace
