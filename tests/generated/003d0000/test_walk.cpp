// The scene traversal of unit 0x3D0000 (with the harness probes): the two
// root routines and the recursive node step. Unit 0x348000 is the test's own
// stand-in: each matrix routine records its call and writes a marker matrix
// (or vector) at a0, the copy 0x34AA60 copies; every other unit is a
// recording stub. The matrix stack, the draw record and the activity test
// 0x3D2110 of this unit run real; inner
// entries run with the registers and the frame the code before them leaves.
// Nodes, the root array, the draw-mode table at 0x444C60, the vector
// at 0x415808, the matrices at 0x433400, 0x4455A0 and 0x1FB6080 and the
// stack contents are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "tests/generated/common/zeroed_registers.h"


namespace {

// Marker values: call n of the stand-in writes 1000 (n + 1) + k into word k.
u32 g_marks = 0;
std::vector<std::array<u32, 4>> g_vector_in;  // the source vector of each 0x34A7A8 call
bool g_set_w = false;                         // W's w (word 15 of the product with P 1) from g_w
u32 g_w = 0;
std::vector<u32> g_mul_from;                  // the first word of each product's a1 matrix

u32 marker(u32 n, u32 k) { return std::bit_cast<u32>(static_cast<float>(1000 * (n + 1) + k)); }

void write_marker(u32 at, u32 words) {
  const u32 n = g_marks++;
  for (u32 k = 0; k < words; ++k) guest_ram::wr32(at + 4 * k, marker(n, k));
}

}  // namespace

void unit_00348000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x348000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const u32 to = static_cast<u32>(c.gpr[4].lo), from = static_cast<u32>(c.gpr[5].lo),
            third = static_cast<u32>(c.gpr[6].lo);
  harness::stub_enter(c, target, d);
  switch (target) {
    case 0x34AA60:
      std::memmove(guest_ram::ram(to), guest_ram::ram(from), 64);
      break;
    case 0x34A7A8: {
      std::array<u32, 4> v{};
      for (u32 k = 0; k < 4; ++k) v[k] = guest_ram::rd32(third + 4 * k);
      g_vector_in.push_back(v);
      write_marker(to, 4);
      break;
    }
    case 0x34A978: {  // w kept
      const u32 w = guest_ram::rd32(from + 12);
      write_marker(to, 3);
      guest_ram::wr32(to + 12, w);
      break;
    }
    case 0x34A7D8:
      g_mul_from.push_back(guest_ram::rd32(from));
      write_marker(to, 16);
      if (g_set_w && from == 0x1FB60C0) guest_ram::wr32(to + 60, g_w);
      break;
    case 0x34AA20:
    case 0x34AB68:
    case 0x34AC10:
    case 0x34ACB8:
    case 0x34AD60:
      write_marker(to, 16);
      break;
    default:
      break;
  }
}
HARNESS_UNIT_STEP(00348000)

namespace {

using namespace unit_test;
using U = kit::UnitInfo<0x3D0000>;

constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
constexpr u32 kByIndex = 0x3D10D0, kByAddress = 0x3D1160, kNodeStep = 0x3D1468;
// Callees outside the unit.
constexpr u32 kFill = 0x40FA60, kIdentity = 0x356710, kBaseCopy = 0x366EB8, kFacingAngle = 0x407A28;
constexpr u32 kRx = 0x34AC10, kRy = 0x34ACB8, kRz = 0x34AB68, kRzyx = 0x34AD60, kMove = 0x34AA20;
constexpr u32 kMul = 0x34A7D8, kVec = 0x34A7A8, kOverW = 0x34A978, kCopy = 0x34AA60;
// The activity test of this unit, another family's.
constexpr u32 kBusy = 0x3D2110;
constexpr u32 kSuppress = 0x39C768;   // the draw record's suppression test
constexpr u32 kThirdTest = 0x3A9698;  // the activity test's last question
// A callback address: an entry of the unit for 0x3D4000, a recording stub here.
constexpr u32 kCallback = 0x3D402C;

constexpr u32 kRootArray = kGp - 0x61E8, kRootCount = kGp - 0x61E0;
constexpr u32 kNodes = 0x600000, kNodeBytes = 0x70, kChildArray = 0x601000, kM = 0x602000;
constexpr u32 kModes = 0x444C60, kVector = 0x415808, kFixedB = 0x433400, kMode3 = 0x4455A0, kCombined = 0x1FB6080;
constexpr u32 kFrame = 0x210, kRootFrame = 0x80;
// The matrix stack and the draw data the real callees of this unit write.
constexpr u32 kDepth = kGp - 0x6200, kSlots = 0x1FAD450, kCurrent = 0x1FAD6D0, kRecordCount = kGp - 0x61F4;
constexpr u32 kPool = 0x1FADC10, kRecordBytes = 0x160, kListCounts = 0x1FB6100, kLists = 0x1FB6110;
constexpr u32 record(u32 r) { return kPool + kRecordBytes * r; }
constexpr u32 list_entry(u32 t, u32 n) { return kLists + 0x300 * t + 8 * n; }

constexpr u32 node(u32 i) { return kNodes + kNodeBytes * i; }
constexpr u32 f(float v) { return std::bit_cast<u32>(v); }
constexpr u32 kOne = 0x3F800000;

// A stack word: distinct, positive as a float, never a marker.
constexpr u32 stale(u32 a) { return 0x5A000000u | (a & 0xFFFFFFu); }

// Node i with every field distinct and non-zero unless the case sets it.
void put_node(u32 n, u32 i) {
  for (u32 k = 0; k < kNodeBytes; k += 4) wr32(n + k, 0xA0000000u | (i << 12) | k);
  wr32(n + 0x00, i & 1);     // view-projection index
  wr32(n + 0x04, 0);         // root: base matrix
  wr32(n + 0x08, 1);         // X, Y, Z
  wr32(n + 0x0C, 1);         // drawn
  wr32(n + 0x10, 2);         // list
  wr32(n + 0x18, kChildArray + 0x40 * i);
  wr32(n + 0x1C, 0);         // no children
  wr32(n + 0x34, i % 4);     // draw-mode index
  wr32(n + 0x38, 0x700000 + i);
  wr32(n + 0x3C, f(0.5f + static_cast<float>(i)));
  wr32(n + 0x40, f(0.25f + i));
  wr32(n + 0x44, f(-0.75f - i));
  wr32(n + 0x48, f(1.5f + i));
  wr32(n + 0x50, f(10.0f + i));
  wr32(n + 0x54, f(-20.0f - i));
  wr32(n + 0x58, f(30.0f + i));
  wr32(n + 0x60, 0);         // no callback
}

void fill_stack(u32 from, u32 bytes) {
  for (u32 a = from; a < from + bytes; a += 4) wr32(a, stale(a));
}

// The fixtures every case starts from.
void world() {
  std::memset(ram(kGp - 0x8000), 0, 0x8000);
  fill_stack(kSp - 0x2000, 0x2000 + kFrame);
  for (u32 i = 0; i < 8; ++i) put_node(node(i), i);
  put_node(node(0) - kNodeBytes, 9);
  for (u32 k = 0; k < 0x200; k += 4) wr32(kChildArray + k, 0xDEAD0000u | k);
  for (u32 k = 0; k < 16; ++k) {
    wr32(kM + 4 * k, f(100.0f + k));
    wr32(kFixedB + 4 * k, f(200.0f + k));
    wr32(kMode3 + 4 * k, f(300.0f + k));
    wr32(kMode3 + 0x40 + 4 * k, f(400.0f + k));
    wr32(kCombined + 4 * k, f(500.0f + k));
    wr32(kCombined + 0x40 + 4 * k, f(600.0f + k));
  }
  const u32 modes[] = {1, 3, 0x80000003u, 2};
  for (u32 i = 0; i < 4; ++i) wr32(kModes + 4 * i, modes[i]);
  wr32(kVector + 0x10, 0x11111111);
  wr32(kVector + 0x14, 40);
  wr32(kVector + 0x18, static_cast<u32>(-6));
  wr32(kVector + 0x1C, 16777219);  // truncates to 16777218
  wr32(kVector + 0x20, 0x22222222);
  std::memset(ram(kListCounts), 0, 16);
  for (u32 k = 0; k < 11 * 16; ++k) wr32(kSlots + 4 * k, f(700.0f + k));  // the stack slots and the current matrix
  std::memset(ram(kPool), 0xEE, 8 * kRecordBytes);
  wr32(kRootArray, node(0));
  wr32(kRootCount, 3);
}

// The registers an inner entry of the node step finds.
void node_registers(EeContext& c, u32 n) {
  c.gpr[s1].lo = n;
  c.gpr[s2].lo = kSp + 0x60;
  c.gpr[s3].lo = kSp + 0x50;
  c.gpr[s4].lo = 0x440000;
  wr64(kSp + 0x200, 0x1000);  // saved ra
}

class Walk : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    g_marks = 0;
    g_vector_in.clear();
    g_mul_from.clear();
    g_set_w = false;
    world();
    harness::script(kSuppress, {.v0 = 0, .f0 = 0, .writes = {}});  // records not suppressed
  }

  // The stand-in's state starts anew with each run of a set-up.
  static std::function<void(EeContext&)> fresh(std::function<void(EeContext&)> more) {
    return from_marked(kSp, kGp, [more](EeContext& c) {
      g_marks = 0;
      g_vector_in.clear();
      g_mul_from.clear();
      world();
      if (more) more(c);
    });
  }

  // The nodes' +0x3C, the matrix stack, the records and their lists.
  static Spans node_writes() {
    return {{kNodes - kNodeBytes, 9 * kNodeBytes}, {kDepth, 4},      {kSlots, 11 * 64},
            {kRecordCount, 4},                     {kPool, 96 * kRecordBytes}, {kListCounts, 16 + 4 * 0x300}};
  }
};

// ---- the entry sweep --------------------------------------------------------------------------

TEST_F(Walk, EveryEntryStartsAtItsOwnLabelAndEnds) {
  const std::vector<u32> entries = harness::entries_in<U>({{0x3D10D0, 0x3D11D8}, {0x3D1468, 0x3D17A0}});
  EXPECT_EQ(entries.size() - 1, 14u + 28u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               zero_registers(c, kSp, kGp);
                               world();
                               wr32(node(0) + 0x1C, 1);  // one child: node 1
                               wr32(kChildArray, node(1));
                               for (u32 k = 0; k < kFrame; k += 8) wr64(kSp + k, 0x1000);  // saved ra slots return
                               // the root for the roots' entries, the child index in the node step
                               c.gpr[s0].lo = harness::sweep_address() < kNodeStep ? node(0) : 0;
                               node_registers(c, node(0));
                               c.gpr[v1].lo = kChildArray;  // the loop head's array
                               c.gpr[a0].lo = node(0);      // a root by address
                             },
                         .max_dispatches = 20000,
                         .writes = node_writes(),
                         .frame = kFrame};
  testsupport::StderrCapture quiet;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(entries, s)));
}

// ---- the roots --------------------------------------------------------------------------------

TEST_F(Walk, AnIndexAtOrAboveTheCountReturnsZeroAtOnce) {
  const struct {
    const char* what;
    u32 count;
    u64 index;
  } cases[] = {
      {"count 0", 0, 0},
      {"at the count", 3, 3},
      {"above", 3, 0x7FFFFFFF},
      {"a word with the sign bit, not extended", 3, 0xFFFFFFFFull},
      {"a negative count", 0x80000000u, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(
        kByIndex, {.init = fresh([&k](EeContext& c) {
                     wr32(kRootCount, k.count);
                     c.gpr[a0].lo = k.index;
                     c.gpr[a1].lo = kM;
                     c.fpr[12] = 0xBF123456;
                     c.fpr[20] = 0x40A00000;
                   })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(node(0)));  // the array's load in the branch's slot
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.fpr[20], 0x40A00000u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, 11u + 6u);
    EXPECT_EQ(rd32(kSp - kRootFrame + 0x70), 0x40A00000u);  // f20 saved
    EXPECT_EQ(rd64(kSp - kRootFrame + 0x60), 0x1000u);
    EXPECT_EQ(rd64(kSp - kRootFrame + 0x50), harness::register_mark(s1));
    EXPECT_EQ(rd64(kSp - kRootFrame + 0x40), harness::register_mark(s0));
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd32(node(i) + 0x3C), f(0.5f + i));
  }
}

TEST_F(Walk, ARootInRangeIsWalkedFromAResetStack) {
  // the index is compared as a signed doubleword and scaled by MULT: -1 is in range
  const struct {
    u32 start;
    u64 a0_value;
    u32 root;
  } cases[] = {
      {kByIndex, 0, node(0)},
      {kByIndex, 2, node(2)},
      {kByIndex, sx(0xFFFFFFFF), node(0) - kNodeBytes},
      {kByAddress, node(5), node(5)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.root);
    const harness::Outcome o = harness::checked_run(k.start, {.init = fresh([&k](EeContext& c) {
                                                                wr32(kDepth, 7);
                                                                c.gpr[a0].lo = k.a0_value;
                                                                c.gpr[a1].lo = kM;
                                                                c.fpr[12] = 0xBF123456;
                                                              }),
                                                              .writes = node_writes()});
    for (u32 n = node(0) - kNodeBytes; n < node(8); n += kNodeBytes)
      EXPECT_EQ(rd32(n + 0x3C) == 0xBF123456u, n == k.root) << n;
    const std::vector<u32> t = call_targets(o);
    ASSERT_GE(t.size(), 4u);
    // the identity as the current matrix, the base matrix at sp, loaded, then M x current
    EXPECT_EQ(t[0], kIdentity);
    EXPECT_EQ(o.calls[0].a[0], kCurrent);
    EXPECT_EQ(t[1], kBaseCopy);
    EXPECT_EQ(o.calls[1].a[0], kSp - kRootFrame);
    EXPECT_EQ(t[2], kCopy);
    EXPECT_EQ(o.calls[2].a[0], kCurrent);
    EXPECT_EQ(o.calls[2].a[1], kSp - kRootFrame);
    EXPECT_EQ(t[3], kMul);
    EXPECT_EQ(o.calls[3].a[0], kCurrent);
    EXPECT_EQ(o.calls[3].a[1], kCurrent);
    EXPECT_EQ(o.calls[3].a[2], kM);
    EXPECT_EQ(rd32(kDepth), 0u);  // reset, then one push and one pop
    const harness::Setup setup{.init = fresh([&k](EeContext& c) {
                                 c.gpr[a0].lo = k.a0_value;
                                 c.gpr[a1].lo = kM;
                               }),
                               .writes = node_writes()};
    EXPECT_EQ(harness::own_cycles(k.start, k.start, k.start == kByIndex ? kByAddress : 0x3D11D8, setup).own,
              k.start == kByIndex ? 35u : 29u);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(o.ctx.gpr[s1].lo, harness::register_mark(s1));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Walk, ARootWithFieldFourSetStartsFromTheIdentity) {
  for (const u32 field4 : {1u, 0x80000000u}) {
    for (const u32 start : {kByIndex, kByAddress}) {
      SCOPED_TRACE(testing::Message() << std::hex << start << " " << field4);
      const harness::Setup setup{.init = fresh([field4, start](EeContext& c) {
                                   wr32(node(1) + 4, field4);
                                   c.gpr[a0].lo = start == kByIndex ? 1 : node(1);
                                   c.gpr[a1].lo = kM;
                                   c.fpr[12] = kOne;
                                 }),
                                 .writes = node_writes()};
      const harness::Outcome o = harness::checked_run(start, setup);
      // the root routine's own blocks: four words fewer than with the base matrix
      const u32 end = start == kByIndex ? kByAddress : 0x3D11D8;
      EXPECT_EQ(harness::own_cycles(start, start, end, setup).own, start == kByIndex ? 31u : 25u);
      const std::vector<u32> t = call_targets(o);
      ASSERT_GE(t.size(), 2u);
      EXPECT_EQ(t[0], kIdentity);
      EXPECT_EQ(t[1], kMul);  // M x identity, no base matrix
      EXPECT_EQ(o.calls[1].a[2], kM);
      EXPECT_EQ(std::count(t.begin(), t.end(), kBaseCopy), 0);
    }
  }
}

TEST_F(Walk, TheRootsEpilogueRestoresAndReturns) {
  for (const u32 start : {0x3D1144u, 0x3D11BCu}) {
    SCOPED_TRACE(start);
    const harness::Outcome o = harness::checked_run(start, {.init = fresh([](EeContext&) {
                                                               wr64(kSp + 0x40, 0x1111);
                                                               wr64(kSp + 0x50, 0x2222);
                                                               wr64(kSp + 0x60, 0x1000);
                                                               wr32(kSp + 0x70, 0xC0400000);
                                                             }),
                                                             .frame = kRootFrame});
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x1111u);
    EXPECT_EQ(o.ctx.gpr[s1].lo, 0x2222u);
    EXPECT_EQ(o.ctx.fpr[20], 0xC0400000u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + kRootFrame);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {s0, s1, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 6u);
  }
}

// ---- the node step ----------------------------------------------------------------------------

TEST_F(Walk, ANodeNotDrawnSavesClearsTheVectorAndPushesAndPops) {
  const harness::Setup s{.init = fresh([](EeContext& c) {
                           wr32(node(2) + 0x0C, 0);
                           wr32(kDepth, 4);
                           c.gpr[a0].lo = node(2);
                         }),
                         .writes = node_writes()};
  const harness::Outcome o = harness::checked_run(kNodeStep, s);
  const u32 fsp = kSp - kFrame;
  const std::vector<u32> t = call_targets(o);
  ASSERT_GE(t.size(), 2u);
  EXPECT_EQ(t[0], kFill);
  EXPECT_EQ(o.calls[0].a[0], fsp + 0x50);
  EXPECT_EQ(o.calls[0].a[1], 0u);
  EXPECT_EQ(o.calls[0].a[2], 16u);
  EXPECT_EQ(t[1], kCopy);  // the push: slot 4 := current
  EXPECT_EQ(o.calls[1].a[0], kSlots + 4 * 64);
  EXPECT_EQ(o.calls[1].a[1], kCurrent);
  EXPECT_EQ(t.back(), kCopy);  // the pop: current := slot 4
  EXPECT_EQ(o.calls.back().a[0], kCurrent);
  EXPECT_EQ(o.calls.back().a[1], kSlots + 4 * 64);
  EXPECT_EQ(rd32(kDepth), 4u);
  EXPECT_EQ(rd32(fsp + 0x5C), kOne);
  EXPECT_EQ(rd32(fsp + 0x58), stale(fsp + 0x58));  // the fill's (a stub's) bytes untouched
  const struct {
    u32 reg, at;
  } saved[] = {{s0, 0x1B0}, {s1, 0x1C0}, {s2, 0x1D0}, {s3, 0x1E0}, {s4, 0x1F0}, {ra, 0x200}};
  for (const auto& k : saved)
    EXPECT_EQ(rd64(fsp + k.at), k.reg == ra ? 0x1000u : harness::register_mark(k.reg)) << k.at;
  EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, sp, gp, ra}));
  EXPECT_EQ(rd32(kRecordCount), 0u);
  // the node step's own blocks: the push, no callback, X Y Z, translation, C := L x C, no draw
  // flag, no children, the pop and the return
  EXPECT_EQ(harness::own_cycles(kNodeStep, 0x3D1468, 0x3D17A0, s).own,
            13u + 4u + 3u + 2u + 3u + 3u + 4u + 4u + 2u + 4u + 2u + 3u + 4u + 2u + 8u);
}

// The calls from the identity load of L to the translation, by the rotation order.
std::vector<harness::StubCall> transform_calls(const harness::Outcome& o) {
  std::vector<harness::StubCall> t;
  for (const harness::StubCall& k : o.calls) {
    if (k.target == kIdentity || k.target == kRx || k.target == kRy || k.target == kRz || k.target == kRzyx ||
        k.target == kMove)
      t.push_back(k);
    if (k.target == kMove) break;
  }
  return t;
}

void expect_transform(const harness::Outcome& o, u32 n, bool xyz, u32 angle_x) {
  const std::vector<harness::StubCall> t = transform_calls(o);
  ASSERT_EQ(t.size(), xyz ? 5u : 3u);
  EXPECT_EQ(t[0].target, kIdentity);
  EXPECT_EQ(t[0].a[0], kSp);
  if (xyz) {
    const u32 axes[] = {kRx, kRy, kRz};
    const u32 angles[] = {angle_x, rd32(n + 0x44), rd32(n + 0x48)};
    for (u32 i = 0; i < 3; ++i) {
      EXPECT_EQ(t[1 + i].target, axes[i]);
      EXPECT_EQ(t[1 + i].a[0], kSp);
      EXPECT_EQ(t[1 + i].a[1], kSp);
      EXPECT_EQ(t[1 + i].f12, angles[i]);
    }
  } else {
    EXPECT_EQ(t[1].target, kRzyx);
    EXPECT_EQ(t[1].a[0], kSp);
    EXPECT_EQ(t[1].a[1], kSp);
    EXPECT_EQ(t[1].a[2], n + 0x40);
  }
  const harness::StubCall& move = t.back();
  EXPECT_EQ(move.target, kMove);
  EXPECT_EQ(move.a[0], kSp);
  EXPECT_EQ(move.a[1], kSp);
  EXPECT_EQ(move.a[2], n + 0x50);
}

TEST_F(Walk, TheCallbackRuleAndTheRotationOrder) {
  const u32 n = node(1);
  const u32 moved_angle = f(-2.0f);
  const struct {
    const char* what;
    u32 start;
    u32 callback;
    u64 busy;  // 0x3D2110's result, for the start at its return
    u32 mode_index;
    u32 order;  // +0x08
    bool called;
  } cases[] = {
      {"no callback", 0x3D14AC, 0, 0, 1, 1, false},
      {"no callback, Z Y X", 0x3D14AC, 0, 0, 1, 0, false},
      {"idle: called", 0x3D14C0, kCallback, 0, 0, 0x80000000u, true},
      {"busy, draw mode 3: called", 0x3D14C0, kCallback, 1, 1, 1, true},
      {"busy, mode 0x80000003: not", 0x3D14C0, kCallback, 1, 2, 1, false},
      {"busy, mode 1: not", 0x3D14C0, kCallback, 0xFFFFFFFFFFFFFFFFull, 0, 0, false},
      {"busy, the address gone", 0x3D14C0, 0, 1, 1, 1, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<u8> bytes(4);
    std::memcpy(bytes.data(), &moved_angle, 4);
    harness::script(kCallback, {.v0 = 0, .f0 = 0, .writes = {{ram(n + 0x40), bytes}}});
    const harness::Outcome o = harness::checked_run(k.start, {.init = fresh([&k, n](EeContext& c) {
                                                                node_registers(c, n);
                                                                wr32(n + 0x60, k.callback);
                                                                wr32(n + 0x34, k.mode_index);
                                                                wr32(n + 0x08, k.order);
                                                                c.gpr[v0].lo = k.busy;
                                                              }),
                                                              .writes = node_writes(),
                                                              .frame = kFrame});
    const std::vector<u32> t = call_targets(o);
    const bool called = !t.empty() && t[0] == kCallback;
    EXPECT_EQ(called, k.called);
    EXPECT_EQ(std::count(t.begin(), t.end(), kCallback), called ? 1 : 0);
    if (called) {
      EXPECT_EQ(o.calls[0].a[0], n);
    }
    // a callback that moves the X angle is seen by the rotation that follows
    expect_transform(o, n, k.order != 0, called ? moved_angle : f(1.25f));
  }
}

TEST_F(Walk, TheActivityTestDecidesWhetherTheCallbackRuns) {
  // 0x3D2110 run real: the two activity words, then 0x3A9698 (a recording stub here)
  const struct {
    const char* what;
    u32 word1, word2;  // gp-0x7210, gp-0x720C
    u64 third;         // 0x3A9698's result
    u32 mode_index;
    bool asked_third, called;
  } cases[] = {
      {"idle", 0, 0, 0, 0, true, true},
      {"busy by the first word, mode 1", 1, 0, 0, 0, false, false},
      {"busy by the first word, mode 3", 1, 0, 0, 1, false, true},
      {"busy by the second word, mode 0x80000003", 0, 0x80000000u, 0, 2, false, false},
      {"busy by the third test, mode 3", 0, 0, 7, 1, true, true},
      {"busy by the third test, mode 2", 0, 0, 7, 3, true, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kThirdTest, {.v0 = k.third, .f0 = 0, .writes = {}});
    const harness::Outcome o = harness::checked_run(0x3D14AC, {.init = fresh([&k](EeContext& c) {
                                                                 node_registers(c, node(1));
                                                                 wr32(node(1) + 0x60, kCallback);
                                                                 wr32(node(1) + 0x34, k.mode_index);
                                                                 wr32(kGp - 0x7210, k.word1);
                                                                 wr32(kGp - 0x720C, k.word2);
                                                               }),
                                                               .writes = node_writes(),
                                                               .frame = kFrame});
    const std::vector<u32> t = call_targets(o);
    EXPECT_EQ(std::count(t.begin(), t.end(), kThirdTest), k.asked_third ? 1 : 0);
    ASSERT_FALSE(t.empty());
    const u32 first = k.asked_third ? 1 : 0;
    EXPECT_EQ(t[first] == kCallback, k.called);
    if (k.called) {
      EXPECT_EQ(o.calls[first].a[0], node(1));
    }
    EXPECT_EQ(std::count(t.begin(), t.end(), kCallback), k.called ? 1 : 0);
    EXPECT_EQ(rd32(kRecordCount), 1u);  // drawn either way
  }
}

TEST_F(Walk, TheCallbackCallAtDepth192UnwindsAndResumesAtItsReturnEntry) {
  EeContext& c = ps2::live_context;
  harness::reset_run();
  fresh([](EeContext& x) {
    node_registers(x, node(1));
    wr32(node(1) + 0x60, kCallback);
    x.gpr[v0].lo = 0;
  })(c);
  harness::set_budget(c, 100000);
  U::fn(c, kit::entry_number<0x3D0000>(0x3D14C0), 191);
  EXPECT_EQ(c.pc, kCallback);
  EXPECT_EQ(c.gpr[ra].lo, 0x3D14F8u);
  EXPECT_EQ(c.gpr[a0].lo, node(1));
  EXPECT_TRUE(harness::calls().empty());
  // the run loop runs the callback, then the return entry, to the node's end
  harness::Outcome out;
  harness::drive(harness::Mode::plain, 1000, out, node_writes(), kFrame);
  const std::vector<u32> t = call_targets(harness::calls());
  ASSERT_GE(t.size(), 2u);
  EXPECT_EQ(t[0], kCallback);
  EXPECT_EQ(t[1], kIdentity);
  EXPECT_TRUE(out.finished);
  EXPECT_EQ(c.gpr[sp].lo, kSp + kFrame);
}

// The 0x150 bytes the record copied from the node's frame at kSp, and the words it set.
void expect_record(u32 r, u32 n, u32 mode, u32 key, u32 list, u32 position) {
  EXPECT_EQ(std::memcmp(ram(record(r)), ram(kSp + 0x60), 0x150), 0) << "record " << r;
  EXPECT_EQ(rd32(record(r) + 0x140), rd32(n + 0x34));
  EXPECT_EQ(rd32(record(r) + 0x144), 0u);
  EXPECT_EQ(rd32(record(r) + 0x148), 0u);
  EXPECT_EQ(rd32(record(r) + 0x14C), stale(kSp + 0x1AC));
  EXPECT_EQ(rd32(record(r) + 0x150), rd32(n + 0x38));
  EXPECT_EQ(rd32(record(r) + 0x154), mode);
  EXPECT_EQ(rd32(record(r) + 0x158), rd32(n + 0x3C));
  EXPECT_EQ(rd32(list_entry(list, position)), key);
  EXPECT_EQ(rd32(list_entry(list, position) + 4), record(r));
}

TEST_F(Walk, TheDrawFlagAndTheWTestInTheConsolesOrdering) {
  // no draw flag: straight to the children (none here) and the pop
  const harness::Outcome skipped = harness::checked_run(0x3D1564, {.init = fresh([](EeContext& c) {
                                                                      node_registers(c, node(1));
                                                                      wr32(node(1) + 0x0C, 0);
                                                                    }),
                                                                    .writes = node_writes(),
                                                                    .frame = kFrame});
  EXPECT_EQ(call_targets(skipped), std::vector<u32>{kCopy});  // the pop
  EXPECT_EQ(rd32(kRecordCount), 0u);
  // W := C x P, then 0 < w: exponent 0 is zero whatever its sign or fraction
  const struct {
    u32 w;
    bool drawn;
  } cases[] = {
      {kOne, true},        {0x00800000, true},  {0x7FFFFFFF, true},  {0x7F800000, true},
      {0x00000000, false}, {0x80000000, false}, {0x00000001, false}, {0x007FFFFF, false},
      {0x80400000, false}, {0xBF800000, false}, {0xFFFFFFFF, false},
  };
  for (const auto& k : cases) {
    for (const u32 index : {1u}) {
      SCOPED_TRACE(testing::Message() << std::hex << k.w << " index " << index);
      g_set_w = true;
      g_w = k.w;
      const harness::Outcome o = harness::checked_run(0x3D1564, {.init = fresh([&k, index](EeContext& c) {
                                                                   node_registers(c, node(1));
                                                                   wr32(node(1) + 0x00, index);
                                                                   wr32(node(1) + 0x0C, 0x80000000u);
                                                                   c.fcr31 = k.drawn ? 0u : 1u << 23;
                                                                 }),
                                                                 .writes = node_writes(),
                                                                 .frame = kFrame});
      ASSERT_GE(o.calls.size(), 3u);
      EXPECT_EQ(o.calls[0].target, kCopy);  // sp+0 := C
      EXPECT_EQ(o.calls[0].a[0], kSp);
      EXPECT_EQ(o.calls[0].a[1], kCurrent);
      EXPECT_EQ(o.calls[1].target, kMul);
      EXPECT_EQ(o.calls[1].a[0], kSp + 0x60);
      EXPECT_EQ(o.calls[1].a[1], kCombined + 0x40 * index);
      EXPECT_EQ(o.calls[1].a[2], kSp);
      EXPECT_EQ((o.ctx.fcr31 >> 23) & 1u, k.drawn ? 1u : 0u);
      EXPECT_EQ(rd32(kRecordCount), k.drawn ? 1u : 0u);
      EXPECT_EQ(rd32(kListCounts + 8), k.drawn ? 1u : 0u);
      if (k.drawn) {
        EXPECT_EQ(o.calls[2].target, kCopy);  // sp+0xE0 := C
        EXPECT_EQ(o.calls[2].a[0], kSp + 0xE0);
        EXPECT_EQ(o.calls[2].a[1], kSp);
        EXPECT_EQ(rd32(record(0) + 0x3C), k.w);  // W's w in the record
        expect_record(0, node(1), 3, stale(kSp + 0x4C), 2, 0);
      } else {
        EXPECT_EQ(o.calls.size(), 3u);  // and the pop
        EXPECT_EQ(rd32(record(0)), 0xEEEEEEEEu);
      }
    }
  }
  // index 0: the other combined matrix (its w a positive marker)
  g_set_w = true;
  g_w = 0;
  const harness::Outcome o = harness::checked_run(0x3D1578, {.init = fresh([](EeContext& c) {
                                                               node_registers(c, node(2));
                                                             }),
                                                             .writes = node_writes(),
                                                             .frame = kFrame});
  ASSERT_GE(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].a[1], kCombined);
  EXPECT_EQ(rd32(kRecordCount), 1u);
  g_set_w = false;
}

TEST_F(Walk, DrawModeThreeTakesTheTwoFixedMatrices) {
  const harness::Outcome o = harness::checked_run(0x3D15BC, {.init = fresh([](EeContext& c) {
                                                               node_registers(c, node(1));  // mode index 1: 3
                                                             }),
                                                             .writes = node_writes(),
                                                             .frame = kFrame});
  const std::vector<u32> t = call_targets(o);
  ASSERT_GE(t.size(), 2u);
  EXPECT_EQ(t[0], kCopy);
  EXPECT_EQ(o.calls[0].a[0], kSp + 0x160);
  EXPECT_EQ(o.calls[0].a[1], kMode3);
  EXPECT_EQ(t[1], kCopy);
  EXPECT_EQ(o.calls[1].a[0], kSp + 0xA0);
  EXPECT_EQ(o.calls[1].a[1], kMode3 + 0x40);
  EXPECT_EQ(std::count(t.begin(), t.end(), kFacingAngle), 0);
  for (u32 k = 0; k < 16; ++k) {
    EXPECT_EQ(rd32(record(0) + 0x100 + 4 * k), f(300.0f + k)) << k;  // from sp+0x160
    EXPECT_EQ(rd32(record(0) + 0x40 + 4 * k), f(400.0f + k)) << k;   // B, from sp+0xA0
    EXPECT_EQ(rd32(record(0) + 0xC0 + 4 * k), stale(kSp + 0x120 + 4 * k)) << k;  // never written
  }
  expect_record(0, node(1), 3, stale(kSp + 0x4C), 2, 0);
}

TEST_F(Walk, OtherModesFaceTheNodeFromTheCurrentMatrix) {
  const struct {
    u32 index;
    u32 mode;
  } cases[] = {{0, 1}, {2, 0x80000003u}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.index);
    harness::script(kFacingAngle, {.v0 = 0, .f0 = 0x3E000000, .writes = {}});
    const harness::Outcome o = harness::checked_run(0x3D15BC, {.init = fresh([&k](EeContext& c) {
                                                                 node_registers(c, node(1));
                                                                 wr32(node(1) + 0x34, k.index);
                                                                 wr32(kSp + 0x100, f(-0.5f));  // C's third row x
                                                               }),
                                                               .writes = node_writes(),
                                                               .frame = kFrame});
    const std::vector<u32> t = call_targets(o);
    ASSERT_GE(t.size(), 5u);
    EXPECT_EQ(std::vector<u32>(t.begin(), t.begin() + 5),
              (std::vector<u32>{kMul, kIdentity, kFacingAngle, kRy, kVec}));
    EXPECT_EQ(o.calls[0].a[0], kSp + 0xA0);
    EXPECT_EQ(o.calls[0].a[1], kFixedB);
    EXPECT_EQ(o.calls[0].a[2], kSp);
    EXPECT_EQ(o.calls[1].a[0], kSp);
    EXPECT_EQ(o.calls[2].f12, f(-0.5f));
    EXPECT_EQ(o.calls[3].a[0], kSp);
    EXPECT_EQ(o.calls[3].a[1], kSp);
    EXPECT_EQ(o.calls[3].f12, 0x3E000000u);
    EXPECT_EQ(o.calls[4].a[0], kSp + 0xD0);
    EXPECT_EQ(o.calls[4].a[1], kSp);
    EXPECT_EQ(o.calls[4].a[2], kSp + 0xD0);
    // L' is the rotation's marker (call 1); the vector's words are 40, -6, 16777219
    ASSERT_EQ(g_vector_in.size(), 1u);
    EXPECT_EQ(g_vector_in[0][0], f(-2012.0f + 40.0f));
    EXPECT_EQ(g_vector_in[0][1], f(-2013.0f + 6.0f));
    EXPECT_EQ(g_vector_in[0][2], f(-2014.0f - 16777218.0f));  // the conversion truncates
    EXPECT_EQ(g_vector_in[0][3], kOne);
    // B in the record: the product's first three rows, the faced vector as the fourth
    for (u32 k = 0; k < 12; ++k) EXPECT_EQ(rd32(record(0) + 0x40 + 4 * k), marker(0, k)) << k;
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(rd32(record(0) + 0x70 + 4 * k), marker(2, k)) << k;
    for (u32 k = 0; k < 16; ++k) EXPECT_EQ(rd32(record(0) + 0x100 + 4 * k), stale(kSp + 0x160 + 4 * k)) << k;
    expect_record(0, node(1), k.mode, stale(kSp + 0x4C), 2, 0);
  }
}

TEST_F(Walk, TheOriginOnlyForListsOneAndThreeAndTheRecordsArguments) {
  const struct {
    u32 list;
    bool origin;
    u64 cycles;
  } cases[] = {{0, false, 22}, {1, true, 29}, {2, false, 21}, {3, true, 30},
               // odd but neither 1 nor 3: no origin; its count and entry lie past list 3's
               {5, false, 21}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.list);
    const harness::Setup s{.init = fresh([&k](EeContext& c) {
                             node_registers(c, node(3));
                             wr32(node(3) + 0x10, k.list);
                             wr32(node(3) + 0x34, 2);  // mode 0x80000003
                             wr32(kListCounts + 4 * k.list, 5);
                             wr32(kRecordCount, 2);
                           }),
                           .writes = node_writes() + harness::Spans{{list_entry(5, 0), 0x300}},
                           .frame = kFrame};
    const harness::Outcome o = harness::checked_run(0x3D16A4, s);
    if (k.origin) {
      ASSERT_GE(o.calls.size(), 2u);
      EXPECT_EQ(o.calls[0].target, kVec);
      EXPECT_EQ(o.calls[0].a[0], kSp + 0x40);
      EXPECT_EQ(o.calls[0].a[1], kSp + 0x60);
      EXPECT_EQ(o.calls[0].a[2], kSp + 0x50);
      EXPECT_EQ(o.calls[1].target, kOverW);
      EXPECT_EQ(o.calls[1].a[0], kSp + 0x40);
      EXPECT_EQ(o.calls[1].a[1], kSp + 0x40);
      EXPECT_EQ(o.calls[1].f12, marker(0, 3));
      EXPECT_EQ(rd32(kSp + 0x40), marker(1, 0));
      // the key: the origin's w, kept by the division
      expect_record(2, node(3), 0x80000003u, marker(0, 3), k.list, 5);
    } else {
      const std::vector<u32> t = call_targets(o);
      EXPECT_EQ(std::count(t.begin(), t.end(), kVec), 0);
      EXPECT_EQ(rd32(kSp + 0x40), stale(kSp + 0x40));
      expect_record(2, node(3), 0x80000003u, stale(kSp + 0x4C), k.list, 5);  // the stale key
    }
    EXPECT_EQ(rd32(kSp + 0x1A0), 2u);
    EXPECT_EQ(rd32(kListCounts + 4 * k.list), 6u);
    EXPECT_EQ(harness::own_cycles(0x3D16A4, 0x3D16A4, 0x3D172C, s).own, k.cycles);
  }
}

TEST_F(Walk, ChildrenInheritPlusThreeCAndAreWalkedInOrder) {
  const u32 parent = node(3);
  auto children = [parent](EeContext& c, u32 count) {
    node_registers(c, parent);
    wr32(parent + 0x3C, 0xC1234567);
    wr32(parent + 0x1C, count);
    wr32(kChildArray + 0xC0, node(6));
    wr32(kChildArray + 0xC4, node(4));
    wr32(kChildArray + 0xC8, node(5));
  };
  // none: the pop
  for (const u32 count : {0u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(count);
    const harness::Setup s{
        .init = fresh([&](EeContext& c) { children(c, count); }), .writes = node_writes(), .frame = kFrame};
    const harness::Outcome o = harness::checked_run(0x3D172C, s);
    EXPECT_EQ(rd32(node(4) + 0x3C), f(4.5f));
    EXPECT_EQ(call_targets(o), std::vector<u32>{kCopy});
    EXPECT_EQ(harness::own_cycles(0x3D172C, 0x3D1468, 0x3D17A0, s).own, 4u + 2u + 8u);
  }
  // all three in the array's order, each given the parent's +0x3C; from the return of the first
  const struct {
    u32 start;
    u64 index;
    std::vector<u32> visited;
  } cases[] = {{0x3D172C, 0, {node(6), node(4), node(5)}},
               {0x3D1768, 1, {node(4), node(5)}},
               {0x3D1768, 2, {node(5)}},
               {0x3D1768, 3, {}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.visited.size());
    const harness::Outcome o = harness::checked_run(k.start, {.init = fresh([&](EeContext& c) {
                                                                children(c, 3);
                                                                c.gpr[s0].lo = k.index;
                                                                c.gpr[v1].lo = kChildArray + 0xC0;
                                                              }),
                                                              .writes = node_writes(),
                                                              .frame = kFrame});
    for (const u32 n : {node(4), node(5), node(6)}) {
      const bool visited = std::find(k.visited.begin(), k.visited.end(), n) != k.visited.end();
      EXPECT_EQ(rd32(n + 0x3C), visited ? 0xC1234567u : f(0.5f + static_cast<float>((n - kNodes) / kNodeBytes)));
    }
    // each drawn child leaves its record in the order of the visits
    EXPECT_EQ(rd32(kRecordCount), k.visited.size());
    for (u32 r = 0; r < k.visited.size(); ++r) {
      EXPECT_EQ(rd32(record(r) + 0x150), rd32(k.visited[r] + 0x38)) << r;
      EXPECT_EQ(rd32(record(r) + 0x158), 0xC1234567u) << r;
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + kFrame);
    if (!k.visited.empty()) {
      EXPECT_EQ(rd64(kSp - kFrame + 0x1C0), parent);  // the child's frame holds the parent as s1
    }
  }
}

// ---- small trees ------------------------------------------------------------------------------

TEST_F(Walk, ASmallTreeIsWalkedDepthFirstWithEachChildOnItsParentsMatrix) {
  // root 0 -> {1, 2}; 1 -> {3}; 2 -> {4}. Node 1's w is -0.0 and node 2 has no draw flag: both
  // add no record, their children are still walked. Node 4 joins list 1 (with the origin).
  // The same with w an exponent-0 pattern with a fraction.
  for (const u32 w : {0x80000000u, 0x00000001u}) {
    SCOPED_TRACE(w);
    g_set_w = true;
    g_w = w;
    const harness::Outcome o = harness::checked_run(kByIndex, {.init = fresh([](EeContext& c) {
                                                                 const u32 kids[][2] = {{node(1), node(2)}, {node(3), 0}, {node(4), 0}};
                                                                 for (u32 p = 0; p < 3; ++p) {
                                                                   wr32(node(p) + 0x18, kChildArray + 0x40 * p);
                                                                   wr32(node(p) + 0x1C, p == 0 ? 2 : 1);
                                                                   wr32(kChildArray + 0x40 * p, kids[p][0]);
                                                                   wr32(kChildArray + 0x40 * p + 4, kids[p][1]);
                                                                 }
                                                                 wr32(node(0) + 0x00, 0);
                                                                 wr32(node(1) + 0x00, 1);  // w := -0.0
                                                                 wr32(node(3) + 0x00, 0);
                                                                 wr32(node(2) + 0x0C, 0);
                                                                 wr32(node(4) + 0x00, 0);
                                                                 wr32(node(4) + 0x10, 1);
                                                                 wr32(node(4) + 0x34, 1);  // draw mode 3
                                                                 c.gpr[a0].lo = 0;
                                                                 c.gpr[a1].lo = kM;
                                                                 c.fpr[12] = f(3.0f);
                                                               }),
                                                               .writes = node_writes()});
    g_set_w = false;
    const std::vector<u32> t = call_targets(o);
    EXPECT_EQ(std::count(t.begin(), t.end(), kFill), 5);  // every node visited
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(rd32(node(i) + 0x3C), f(3.0f)) << i;
    EXPECT_EQ(rd32(node(5) + 0x3C), f(5.5f));
    // the records in the order of the visits: 0, 3, 4
    ASSERT_EQ(rd32(kRecordCount), 3u);
    const u32 drawn[] = {node(0), node(3), node(4)};
    for (u32 r = 0; r < 3; ++r) {
      EXPECT_EQ(rd32(record(r) + 0x150), rd32(drawn[r] + 0x38)) << r;
      EXPECT_EQ(rd32(record(r) + 0x158), f(3.0f)) << r;
    }
    EXPECT_EQ(rd32(record(2) + 0x154), 3u);
    EXPECT_EQ(rd32(kListCounts + 4 * 2), 2u);
    EXPECT_EQ(rd32(kListCounts + 4 * 1), 1u);
    EXPECT_EQ(rd32(list_entry(2, 0) + 4), record(0));
    EXPECT_EQ(rd32(list_entry(2, 1) + 4), record(1));
    EXPECT_EQ(rd32(list_entry(1, 0) + 4), record(2));
    // the stack is back at depth 0 and the current matrix is the root's start again: M x base,
    // the first marker
    EXPECT_EQ(rd32(kDepth), 0u);
    for (u32 k = 0; k < 16; ++k) EXPECT_EQ(rd32(kCurrent + 4 * k), marker(0, k)) << k;
    // each C := L x C multiplies onto the parent's current matrix: the products whose a1 is the
    // current matrix, in visit order, start from M, the root's C, node 1's C, the root's C again
    // (node 2 after node 1's pop), node 2's C
    std::vector<u32> onto;
    std::vector<u32> made;  // the marker ordinal each C := L x C wrote
    u32 n = 0;
    for (const harness::StubCall& k : o.calls) {
      if (k.target == kMul || k.target == kVec || k.target == kOverW || k.target == kMove || k.target == kRx ||
          k.target == kRy || k.target == kRz || k.target == kRzyx) {
        if (k.target == kMul && k.a[0] == kCurrent) made.push_back(n);
        ++n;
      }
    }
    ASSERT_EQ(made.size(), 6u);  // the root routine's M x current and five nodes
    u32 product = 0;
    for (const harness::StubCall& k : o.calls) {
      if (k.target != kMul) continue;
      if (k.a[0] == kCurrent) onto.push_back(g_mul_from[product]);
      ++product;
    }
    ASSERT_EQ(onto.size(), 6u);
    EXPECT_EQ(onto[1], marker(made[0], 0));  // the root on M x base
    EXPECT_EQ(onto[2], marker(made[1], 0));  // node 1 on the root's C
    EXPECT_EQ(onto[3], marker(made[2], 0));  // node 3 on node 1's C
    EXPECT_EQ(onto[4], marker(made[1], 0));  // node 2 on the root's C, restored by node 1's pop
    EXPECT_EQ(onto[5], marker(made[4], 0));  // node 4 on node 2's C
  }
}

TEST_F(Walk, NodesNestedBelowTheStacksTenSlotsShareSlotNine) {
  // a chain of twelve nodes (0, 1, ..., 7 and four more past them), none drawn
  const harness::Outcome o = harness::checked_run(kByAddress, {.init = fresh([](EeContext& c) {
                                                                 for (u32 i = 0; i < 12; ++i) {
                                                                   const u32 n = kNodes + kNodeBytes * i;
                                                                   put_node(n, i);
                                                                   wr32(n + 0x0C, 0);
                                                                   wr32(n + 0x18, kChildArray + 4 * i);
                                                                   wr32(n + 0x1C, i < 11 ? 1 : 0);
                                                                   wr32(kChildArray + 4 * i, n + kNodeBytes);
                                                                 }
                                                                 c.gpr[a0].lo = node(0);
                                                                 c.gpr[a1].lo = kM;
                                                                 c.fpr[12] = f(-1.0f);
                                                               }),
                                                               .writes = node_writes() + Spans{{kNodes, 12 * kNodeBytes}}});
  const std::vector<u32> t = call_targets(o);
  EXPECT_EQ(std::count(t.begin(), t.end(), kFill), 12);
  for (u32 i = 0; i < 12; ++i) EXPECT_EQ(rd32(kNodes + kNodeBytes * i + 0x3C), f(-1.0f)) << i;
  EXPECT_EQ(rd32(kDepth), 0u);
  EXPECT_EQ(rd32(kRecordCount), 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

TEST_F(Walk, TheNodeStepsEpilogueRestoresAndReturns) {
  const harness::Outcome o = harness::checked_run(0x3D1780, {.init = fresh([](EeContext&) {
                                                               const u32 at[] = {0x1B0, 0x1C0, 0x1D0, 0x1E0, 0x1F0};
                                                               for (u32 i = 0; i < 5; ++i) wr64(kSp + at[i], 0x5000 + i);
                                                               wr64(kSp + 0x200, 0x1000);
                                                             }),
                                                             .frame = kFrame});
  const u32 regs[] = {s0, s1, s2, s3, s4};
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(o.ctx.gpr[regs[i]].lo, 0x5000u + i);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + kFrame);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {s0, s1, s2, s3, s4, sp, gp, ra}));
  EXPECT_EQ(o.cycles, 8u);
}

}  // namespace
