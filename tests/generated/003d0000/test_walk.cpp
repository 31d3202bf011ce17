// The scene traversal of unit 0x3D0000 (with the harness probes): the two
// root routines and the recursive node step. Unit 0x348000 is the test's own
// stand-in: each matrix routine records its call and writes a marker matrix
// (or vector) at a0, the copy 0x34AA60 copies; every other unit is a
// recording stub. The matrix stack, the draw record and the activity test
// of this unit are other families' and still miss here, so runs that reach
// them halt in all three modes alike; what follows such a call is run from
// its return entry with the registers and the frame as the callee leaves
// them. Nodes, the root array, the draw-mode table at 0x444C60, the vector
// at 0x415808, the matrices at 0x433400, 0x4455A0 and 0x1FB6080 and the
// stack contents are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "tests/generated/003d0000/unit_3d0000.h"
#include "tests/generated/common/halting_run.h"

namespace {

// Marker values: call n of the stand-in writes 1000 (n + 1) + k into word k.
u32 g_marks = 0;
std::vector<std::array<u32, 4>> g_vector_in;  // the source vector of each 0x34A7A8 call
bool g_set_w = false;                         // W's w (word 15 of the product with P) from g_w
u32 g_w = 0;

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
      write_marker(to, 16);
      if (g_set_w && from >= 0x1FB6080 && from < 0x1FB6100) guest_ram::wr32(to + 60, g_w);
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
// Callees of this unit written by other families.
constexpr u32 kReset = 0x3D1E28, kPush = 0x3D1E30, kPop = 0x3D1E80, kLoad = 0x3D1EB8, kMulCurrent = 0x3D1EC8;
constexpr u32 kStore = 0x3D1EE0, kCurrentIdentity = 0x3D1EF0, kAddRecord = 0x3D17A0, kBusy = 0x3D2110;
// A callback address: an entry of the unit for 0x3D4000, a recording stub here.
constexpr u32 kCallback = 0x3D402C;

constexpr u32 kRootArray = kGp - 0x61E8, kRootCount = kGp - 0x61E0;
constexpr u32 kNodes = 0x600000, kNodeBytes = 0x70, kChildArray = 0x601000, kM = 0x602000;
constexpr u32 kModes = 0x444C60, kVector = 0x415808, kFixedB = 0x433400, kMode3 = 0x4455A0, kCombined = 0x1FB6080;
constexpr u32 kFrame = 0x210, kRootFrame = 0x80;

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
    g_set_w = false;
    world();
  }

  // The stand-in's state starts anew with each run of a set-up.
  static std::function<void(EeContext&)> fresh(std::function<void(EeContext&)> more) {
    return from_marked(kSp, kGp, [more](EeContext& c) {
      g_marks = 0;
      g_vector_in.clear();
      world();
      if (more) more(c);
    });
  }

  static Spans node_writes() { return {{kNodes, 8 * kNodeBytes}}; }
};

std::string miss(u32 target, u32 ret) { return halting_run::missing_code(target, ret); }

// ---- the entry sweep --------------------------------------------------------------------------

TEST_F(Walk, EveryEntryStartsAtItsOwnLabelAndEnds) {
  const std::vector<u32> entries = harness::entries_in<U>({{0x3D10D0, 0x3D11D8}, {0x3D1468, 0x3D17A0}});
  EXPECT_EQ(entries.size() - 1, 14u + 28u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               c.gpr[ra].lo = 0x1000;
                               world();
                               wr32(node(0) + 0x1C, 1);  // one child: node 1
                               wr32(kChildArray, node(1));
                               for (u32 k = 0; k < kFrame; k += 8) wr64(kSp + k, 0x1000);  // saved ra slots return
                               // the root for the roots' entries, the child index in the node step
                               c.gpr[s0].lo = harness::sweep_address() < kNodeStep ? node(0) : 0;
                               node_registers(c, node(0));
                               c.gpr[v1].lo = kChildArray;  // the loop head's array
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
  }
}

TEST_F(Walk, ARootInRangeResetsTheStackFirst) {
  // the index is compared as a signed doubleword and scaled by MULT: -1 is in range
  const struct {
    u32 start;
    u64 a0_value;
    u32 root;
    u32 ret;
    u64 cycles;
  } cases[] = {
      {kByIndex, 0, node(0), 0x3D110C, 11 + 4},
      {kByIndex, 2, node(2), 0x3D110C, 11 + 4},
      {kByIndex, sx(0xFFFFFFFF), node(0) - kNodeBytes, 0x3D110C, 11 + 4},
      {kByAddress, node(5), node(5), 0x3D1184, 9},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.root);
    const harness::Outcome o = halting_run::run(k.start,
                                                {.init = fresh([&k](EeContext& c) {
                                                   c.gpr[a0].lo = k.a0_value;
                                                   c.gpr[a1].lo = kM;
                                                   c.fpr[12] = 0xBF123456;
                                                 })},
                                                miss(kReset, k.ret));
    EXPECT_EQ(o.ctx.gpr[s0].lo, sx(k.root));
    EXPECT_EQ(o.ctx.gpr[s1].lo, kM);
    EXPECT_EQ(o.ctx.fpr[20], 0xBF123456u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp - kRootFrame);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(o.calls.empty());
  }
}

TEST_F(Walk, TheBaseMatrixOnlyWhenTheRootsFieldFourIsZero) {
  // from the return of the identity load, in both routines' copies of the body
  const struct {
    u32 start;
    u32 field4;
    std::vector<u32> calls;
    u32 target, ret;
    u64 a0_value;
  } cases[] = {
      {0x3D1114, 0, {kBaseCopy}, kLoad, 0x3D1130, kSp},
      {0x3D118C, 0, {kBaseCopy}, kLoad, 0x3D11A8, kSp},
      {0x3D1114, 0x80000000u, {}, kMulCurrent, 0x3D1138, kM},
      {0x3D118C, 1, {}, kMulCurrent, 0x3D11B0, kM},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.start << " " << k.field4);
    const harness::Outcome o = halting_run::run(k.start,
                                                {.init = fresh([&k](EeContext& c) {
                                                   wr32(node(3) + 4, k.field4);
                                                   c.gpr[s0].lo = node(3);
                                                   c.gpr[s1].lo = kM;
                                                 }),
                                                 .frame = kRootFrame},
                                                miss(k.target, k.ret));
    EXPECT_EQ(call_targets(o), k.calls);
    if (!o.calls.empty()) {
      EXPECT_EQ(o.calls[0].a[0], kSp);
    }
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.a0_value);
  }
}

TEST_F(Walk, TheRootTakesF20AndIsWalked) {
  for (const u32 start : {0x3D1138u, 0x3D11B0u}) {
    SCOPED_TRACE(start);
    const harness::Outcome o = halting_run::run(start,
                                                {.init = fresh([](EeContext& c) {
                                                   c.gpr[s0].lo = node(4);
                                                   c.fpr[20] = 0xBF123456;
                                                 }),
                                                 .writes = node_writes(),
                                                 .frame = kRootFrame},
                                                miss(kPush, 0x3D14AC));
    EXPECT_EQ(rd32(node(4) + 0x3C), 0xBF123456u);
    EXPECT_EQ(rd32(node(4) + 0x38), 0x700004u);
    EXPECT_EQ(rd32(node(4) + 0x40), f(4.25f));
    // the node step's own frame below the root's
    ASSERT_EQ(call_targets(o), std::vector<u32>{kFill});
    EXPECT_EQ(o.calls[0].a[0], kSp - kFrame + 0x50);
    EXPECT_EQ(o.calls[0].a[1], 0u);
    EXPECT_EQ(o.calls[0].a[2], 16u);
    EXPECT_EQ(o.ctx.gpr[s1].lo, node(4));
    EXPECT_EQ(rd64(kSp - kFrame + 0x200), start + 0xCu);  // its ra: the root's return entry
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

TEST_F(Walk, TheNodeStepSavesClearsTheVectorAndPushes) {
  const harness::Outcome o = halting_run::run(kNodeStep, {.init = fresh([](EeContext& c) {
                                                            c.gpr[a0].lo = node(2);
                                                          })},
                                              miss(kPush, 0x3D14AC));
  const u32 fsp = kSp - kFrame;
  ASSERT_EQ(call_targets(o), std::vector<u32>{kFill});
  EXPECT_EQ(o.calls[0].a[0], fsp + 0x50);
  EXPECT_EQ(o.calls[0].a[1], 0u);
  EXPECT_EQ(o.calls[0].a[2], 16u);
  EXPECT_EQ(rd32(fsp + 0x5C), kOne);
  EXPECT_EQ(rd32(fsp + 0x58), stale(fsp + 0x58));  // the fill's (a stub's) bytes untouched
  const struct {
    u32 reg, at;
  } saved[] = {{s0, 0x1B0}, {s1, 0x1C0}, {s2, 0x1D0}, {s3, 0x1E0}, {s4, 0x1F0}, {ra, 0x200}};
  for (const auto& k : saved)
    EXPECT_EQ(rd64(fsp + k.at), k.reg == ra ? 0x1000u : harness::register_mark(k.reg)) << k.at;
  EXPECT_EQ(o.ctx.gpr[s1].lo, node(2));
  EXPECT_EQ(o.ctx.gpr[s3].lo, fsp + 0x50);
  EXPECT_EQ(o.ctx.gpr[sp].lo, fsp);
  EXPECT_EQ(o.cycles, 13u + 4u);
}

// The calls from the identity load of L to C := L x C, by the rotation order.
std::vector<harness::StubCall> transform_calls(const harness::Outcome& o) {
  std::vector<harness::StubCall> t;
  for (const harness::StubCall& k : o.calls)
    if (k.target == kIdentity || k.target == kRx || k.target == kRy || k.target == kRz || k.target == kRzyx ||
        k.target == kMove)
      t.push_back(k);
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
    u64 busy;   // 0x3D2110's result, for the start at its return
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
    const harness::Outcome o = halting_run::run(k.start,
                                                {.init = fresh([&k, n](EeContext& c) {
                                                   node_registers(c, n);
                                                   wr32(n + 0x60, k.callback);
                                                   wr32(n + 0x34, k.mode_index);
                                                   wr32(n + 0x08, k.order);
                                                   c.gpr[v0].lo = k.busy;
                                                 }),
                                                 .writes = node_writes(),
                                                 .frame = kFrame},
                                                miss(kMulCurrent, 0x3D1564));
    const std::vector<u32> t = call_targets(o);
    const bool called = !t.empty() && t[0] == kCallback;
    EXPECT_EQ(called, k.called);
    if (called) {
      EXPECT_EQ(o.calls[0].a[0], n);
    }
    // a callback that moves the X angle is seen by the rotation that follows
    expect_transform(o, n, k.order != 0, called ? moved_angle : f(1.25f));
    EXPECT_EQ(o.ctx.gpr[a0].lo, kSp);
  }
}

TEST_F(Walk, ACallbackAskedForFindsTheActivityTestFirst) {
  const harness::Outcome o = halting_run::run(0x3D14AC,
                                              {.init = fresh([](EeContext& c) {
                                                 node_registers(c, node(1));
                                                 wr32(node(1) + 0x60, kCallback);
                                               }),
                                               .frame = kFrame},
                                              miss(kBusy, 0x3D14C0));
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.cycles, 5u);
}

TEST_F(Walk, TheCallbackCallAtDepth192UnwindsAndResumesAtItsReturnEntry) {
  testsupport::StderrCapture quiet;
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
  // the run loop runs the callback, then the return entry
  harness::Outcome out;
  harness::drive(harness::Mode::plain, 1000, out, node_writes(), kFrame);
  const std::vector<u32> t = call_targets(harness::calls());
  ASSERT_GE(t.size(), 2u);
  EXPECT_EQ(t[0], kCallback);
  EXPECT_EQ(t[1], kIdentity);
  EXPECT_TRUE(out.halted);
  EXPECT_EQ(ps2::halt_reason(), miss(kMulCurrent, 0x3D1564));
}

TEST_F(Walk, TheDrawFlagAndTheWTestInTheConsolesOrdering) {
  // no draw flag: straight to the children (none here) and the pop
  halting_run::run(0x3D1564,
                   {.init = fresh([](EeContext& c) {
                      node_registers(c, node(1));
                      wr32(node(1) + 0x0C, 0);
                    }),
                    .frame = kFrame},
                   miss(kPop, 0x3D1780));
  halting_run::run(0x3D1564,
                   {.init = fresh([](EeContext& c) {
                      node_registers(c, node(1));
                      wr32(node(1) + 0x0C, 0x80000000u);
                    }),
                    .frame = kFrame},
                   miss(kStore, 0x3D1578));
  // W := C x P, then 0 < w: exponent 0 is zero whatever its sign or fraction
  const struct {
    u32 w;
    bool drawn;
  } cases[] = {
      {kOne, true},         {0x00800000, true},  {0x7FFFFFFF, true},  {0x7F800000, true},
      {0x00000000, false},  {0x80000000, false}, {0x00000001, false}, {0x007FFFFF, false},
      {0x80400000, false},  {0xBF800000, false}, {0xFFFFFFFF, false},
  };
  for (const auto& k : cases) {
    for (const u32 index : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << std::hex << k.w << " index " << index);
      g_set_w = true;
      g_w = k.w;
      const harness::Outcome o = halting_run::run(0x3D1578,
                                                  {.init = fresh([&k, index](EeContext& c) {
                                                     node_registers(c, node(1));
                                                     wr32(node(1) + 0x00, index);
                                                     c.fcr31 = k.drawn ? 0u : 1u << 23;
                                                   }),
                                                   .frame = kFrame},
                                                  k.drawn ? miss(kAddRecord, 0x3D172C) : miss(kPop, 0x3D1780));
      ASSERT_GE(o.calls.size(), 1u);
      EXPECT_EQ(o.calls[0].target, kMul);
      EXPECT_EQ(o.calls[0].a[0], kSp + 0x60);
      EXPECT_EQ(o.calls[0].a[1], kCombined + 0x40 * index);
      EXPECT_EQ(o.calls[0].a[2], kSp);
      EXPECT_EQ(o.ctx.gpr[s2].lo, kSp + 0x60);
      EXPECT_EQ((o.ctx.fcr31 >> 23) & 1u, k.drawn ? 1u : 0u);
      if (k.drawn) {
        ASSERT_GE(o.calls.size(), 2u);
        EXPECT_EQ(o.calls[1].target, kCopy);
        EXPECT_EQ(o.calls[1].a[0], kSp + 0xE0);
        EXPECT_EQ(o.calls[1].a[1], kSp);
      } else {
        EXPECT_EQ(o.calls.size(), 1u);
      }
    }
  }
  g_set_w = false;
}

TEST_F(Walk, DrawModeThreeTakesTheTwoFixedMatrices) {
  const harness::Outcome o = halting_run::run(0x3D15BC,
                                              {.init = fresh([](EeContext& c) {
                                                 node_registers(c, node(1));  // mode index 1: 3
                                               }),
                                               .frame = kFrame},
                                              miss(kAddRecord, 0x3D172C));
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kCopy, kCopy}));
  EXPECT_EQ(o.calls[0].a[0], kSp + 0x160);
  EXPECT_EQ(o.calls[0].a[1], kMode3);
  EXPECT_EQ(o.calls[1].a[0], kSp + 0xA0);
  EXPECT_EQ(o.calls[1].a[1], kMode3 + 0x40);
  for (u32 k = 0; k < 16; ++k) {
    EXPECT_EQ(rd32(kSp + 0x160 + 4 * k), f(300.0f + k)) << k;
    EXPECT_EQ(rd32(kSp + 0xA0 + 4 * k), f(400.0f + k)) << k;
  }
  EXPECT_EQ(o.ctx.gpr[s4].lo, 0x440000u);
  EXPECT_EQ(o.ctx.gpr[a2].lo, 3u);
}

TEST_F(Walk, OtherModesFaceTheNodeFromTheCurrentMatrix) {
  for (const u32 index : {0u, 2u}) {  // modes 1 and 0x80000003
    SCOPED_TRACE(index);
    harness::script(kFacingAngle, {.v0 = 0, .f0 = 0x3E000000, .writes = {}});
    const harness::Outcome o = halting_run::run(0x3D15BC,
                                                {.init = fresh([index](EeContext& c) {
                                                   node_registers(c, node(1));
                                                   wr32(node(1) + 0x34, index);
                                                   wr32(kSp + 0x100, f(-0.5f));  // C's third row x, in the copy
                                                 }),
                                                 .frame = kFrame},
                                                miss(kAddRecord, 0x3D172C));
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kMul, kIdentity, kFacingAngle, kRy, kVec}));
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
    for (u32 k = 0; k < 12; ++k) EXPECT_EQ(rd32(kSp + 0xA0 + 4 * k), marker(0, k)) << k;
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(rd32(kSp + 0xD0 + 4 * k), marker(2, k)) << k;
    EXPECT_EQ(rd32(kSp + 0x160), stale(kSp + 0x160));  // not written outside mode 3
  }
}

TEST_F(Walk, TheOriginOnlyForListsOneAndThreeAndTheRecordsArguments) {
  const struct {
    u32 list;
    bool origin;
    u64 cycles;
  } cases[] = {{0, false, 22}, {1, true, 29}, {2, false, 21}, {3, true, 30}, {4, false, 21}, {0xFFFFFFFF, false, 21}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.list);
    const harness::Outcome o = halting_run::run(0x3D16A4,
                                                {.init = fresh([&k](EeContext& c) {
                                                   node_registers(c, node(3));
                                                   wr32(node(3) + 0x10, k.list);
                                                   wr32(node(3) + 0x34, 2);  // mode 0x80000003
                                                 }),
                                                 .frame = kFrame},
                                                miss(kAddRecord, 0x3D172C));
    if (k.origin) {
      ASSERT_EQ(call_targets(o), (std::vector<u32>{kVec, kOverW}));
      EXPECT_EQ(o.calls[0].a[0], kSp + 0x40);
      EXPECT_EQ(o.calls[0].a[1], kSp + 0x60);
      EXPECT_EQ(o.calls[0].a[2], kSp + 0x50);
      EXPECT_EQ(o.calls[1].a[0], kSp + 0x40);
      EXPECT_EQ(o.calls[1].a[1], kSp + 0x40);
      EXPECT_EQ(o.calls[1].f12, marker(0, 3));
      EXPECT_EQ(o.ctx.fpr[13], marker(0, 3));  // the key: the origin's w, kept by the division
      EXPECT_EQ(rd32(kSp + 0x40), marker(1, 0));
    } else {
      EXPECT_TRUE(o.calls.empty());
      EXPECT_EQ(o.ctx.fpr[13], stale(kSp + 0x4C));  // the stale key
      EXPECT_EQ(rd32(kSp + 0x40), stale(kSp + 0x40));
    }
    EXPECT_EQ(o.ctx.gpr[a0].lo, kSp + 0x60);
    EXPECT_EQ(o.ctx.gpr[a1].lo, 0x700003u);
    EXPECT_EQ(o.ctx.gpr[a2].lo, sx(0x80000003u));
    EXPECT_EQ(o.ctx.gpr[a3].lo, sx(k.list));
    EXPECT_EQ(o.ctx.fpr[12], f(3.5f));
    EXPECT_EQ(rd32(kSp + 0x1A0), 2u);
    EXPECT_EQ(rd32(kSp + 0x1A4), 0u);
    EXPECT_EQ(rd32(kSp + 0x1A8), 0u);
    EXPECT_EQ(rd32(kSp + 0x1AC), stale(kSp + 0x1AC));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Walk, ChildrenInheritPlusThreeCAndAreWalkedInOrder) {
  const u32 parent = node(3);
  auto children = [parent](EeContext& c, u32 count) {
    node_registers(c, parent);
    wr32(parent + 0x3C, 0xC1234567);
    wr32(parent + 0x1C, count);
    wr32(kChildArray + 0xC0, node(4));
    wr32(kChildArray + 0xC4, node(5));
    wr32(kChildArray + 0xC8, node(6));
  };
  // none: the pop
  for (const u32 count : {0u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(count);
    const harness::Outcome o = halting_run::run(
        0x3D172C, {.init = fresh([&](EeContext& c) { children(c, count); }), .writes = node_writes(), .frame = kFrame},
        miss(kPop, 0x3D1780));
    EXPECT_EQ(rd32(node(4) + 0x3C), f(4.5f));
    EXPECT_EQ(o.cycles, 4u + 2u);
  }
  // the first child, and the second after the first returned
  const struct {
    u32 start;
    u64 index;
    u32 child;
  } cases[] = {{0x3D172C, 0, node(4)}, {0x3D1768, 1, node(5)}, {0x3D1768, 2, node(6)}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.child);
    const harness::Outcome o = halting_run::run(k.start,
                                                {.init = fresh([&](EeContext& c) {
                                                   children(c, 3);
                                                   c.gpr[s0].lo = k.index;
                                                   c.gpr[v1].lo = kChildArray + 0xC0;
                                                 }),
                                                 .writes = node_writes(),
                                                 .frame = kFrame},
                                                miss(kPush, 0x3D14AC));
    for (const u32 n : {node(4), node(5), node(6)})
      EXPECT_EQ(rd32(n + 0x3C), n == k.child ? 0xC1234567u : f(0.5f + static_cast<float>((n - kNodes) / kNodeBytes)));
    EXPECT_EQ(o.ctx.gpr[s1].lo, sx(k.child));
    EXPECT_EQ(rd64(kSp - kFrame + 0x1B0), (k.start == 0x3D172C ? 0u : k.index) + 1u);  // the parent's s0
    EXPECT_EQ(rd64(kSp - kFrame + 0x1C0), parent);
    EXPECT_EQ(rd64(kSp - kFrame + 0x200), 0x3D1768u);
  }
  // after the last
  halting_run::run(0x3D1768,
                   {.init = fresh([&](EeContext& c) {
                      children(c, 3);
                      c.gpr[s0].lo = 3;
                    }),
                    .frame = kFrame},
                   miss(kPop, 0x3D1780));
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
