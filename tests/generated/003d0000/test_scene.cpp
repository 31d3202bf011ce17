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

// Checks the scene graph routines of unit 0x3D0000: the set-up that turns templates into linked
// nodes, the recursive subtree copy, and the small utilities for activity, root drawing and
// matrices. Fixtures write descriptors, templates and nodes into guest memory, the unit's own
// pools run real, and outside routines are recorded as calls. Most tests first compare the
// execution modes, then reset and run once more to inspect memory, calls and cycles. Pools are
// shared through counters below gp, which the fixture clears, so a test sets only the counters it
// needs.
constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
constexpr u32 kOne = 0x3F800000;  // 1.0

// The pools of unit 0x3D0000 the set-up and the copy take from (run real).
constexpr u32 kNodes = 0x445690, kNodeBytes = 0x70, kSlots = 0x1FAD710, kHeap = 0x1FAD810;
// The three pools hold 64 nodes of 0x70 bytes, 64 child slots of one word and a heap of 256 words.
// Build and copy tests add the gp area to this window, since the pools' counters live there.
const Spans kPools = {{kNodes, 64 * kNodeBytes}, {kSlots, 0x100}, {kHeap, 0x400}};
// The draw records the record pool reset 0x3D19E8 fills (96 of 352 bytes).
constexpr harness::Span kRecordPool{0x1FADC10, 96 * 352};

class Scene : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    // Clearing the 32 KiB below gp puts the pool counters, the built-node count and the first-node
    // pointer at zero, so a test that does not set them starts from empty pools.
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }
};

// ---- the scene graph set-up ---------------------------------------------------------------------------

constexpr u32 kHandOver = 0x3D0C68, kStart = 0x3D0CC8, kBuild = 0x3D0E18;
// These five words are adjacent, from kArg at gp-0x61F0 up to kBuilt at gp-0x61E0. A store to the
// wrong one therefore lands on a neighbour, which is why several tests plant different values in
// the words next to the one they check.
constexpr u32 kScene = kGp - 0x61E4, kBuilt = kGp - 0x61E0, kFirst = kGp - 0x61E8, kArgCopy = kGp - 0x61EC,
              kArg = kGp - 0x61F0;
constexpr u32 kNodeCount = kGp - 0x6974, kSlotCount = kGp - 0x61FC, kHeapCount = kGp - 0x61F8;
constexpr u32 kSceneTable = 0x520FC0, kTypeTablePtr = 0x1FB6010, kDrawCounts = 0x1FB6100;
constexpr u32 kWordsTo = 0x444C60, kFloatsTo = 0x445620;
// Game data stand-ins: the descriptor and what it points to, the type table.
constexpr u32 kDesc = 0x610000, kLinks = 0x610100, kTemplates = 0x610200, kTypes = 0x610400, kWords = 0x610500,
              kFloats = 0x610600;
// Set-up routines named by the game's data, answered by recording stubs.
constexpr u32 kSetupA = 0x343278, kSetupB = 0x343F88, kSceneSetup = 0x342F98, kCallback = 0x341B28;

// The index is not limited to the pool's 64 nodes. Tests also use high indices such as 10 and 63
// as scratch space for building an expected image, provided that the routine under test has not
// been given that node.
constexpr u32 node(u32 i) { return kNodes + kNodeBytes * i; }

// A node as 0x3D1980 leaves it, with a pattern of its own in every field that
// routine does not write.
void fresh_node(u32 n, u32 tag) {
  // Each word carries its node's tag and its own offset, so a mixed-up copy can be traced: offset
  // 0x34 of the node with tag 2 holds 0xEE000234. Offsets 0x28, 0x30, 0x34, 0x38, 0x4C, 0x5C and
  // 0x64 to 0x6C keep this pattern after the steps below.
  for (u32 k = 0; k < kNodeBytes; k += 4) wr32(n + k, 0xEE000000u | (tag << 8) | k);
  for (const u32 k : {0x00u, 0x04u, 0x08u, 0x14u, 0x18u, 0x1Cu, 0x20u, 0x24u, 0x2Cu, 0x40u, 0x44u, 0x48u, 0x50u,
                      0x54u, 0x58u, 0x60u})
    wr32(n + k, 0);
  wr32(n + 0x0C, 1);
  wr32(n + 0x10, 2);
  wr32(n + 0x3C, kOne);
}

std::vector<u32> words(u32 at, u32 bytes) {
  std::vector<u32> w;
  for (u32 k = 0; k < bytes; k += 4) w.push_back(rd32(at + k));
  return w;
}

// Host form of a 64-byte template: seven signed halfwords from +0, the rotation at +0x10, the
// translation at +0x20, the callback at +0x30 and the set-up routine at +0x34. Rotation and
// translation are raw bit patterns, so that negative zero and tiny values are compared exactly.
struct Template {
  i16 type, f2, f4, f6, capacity, size1, size2;
  u32 rotation[3], translation[3];
  u32 callback, setup;
};

void write_template(u32 i, const Template& t) {
  const u32 a = kTemplates + 64 * i;
  // The whole record is filled first, so the gaps at +0x0E, +0x1C, +0x2C and +0x38 to +0x3F hold
  // 0x7E7E patterns. The fields must be written after this loop or they would be lost.
  for (u32 k = 0; k < 64; k += 4) wr32(a + k, 0x7E7E0000u | k);
  const i16 h[7] = {t.type, t.f2, t.f4, t.f6, t.capacity, t.size1, t.size2};
  for (u32 k = 0; k < 7; ++k) wr16(a + 2 * k, static_cast<u16>(h[k]));
  for (u32 k = 0; k < 3; ++k) {
    wr32(a + 0x10 + 4 * k, t.rotation[k]);
    wr32(a + 0x20 + 4 * k, t.translation[k]);
  }
  wr32(a + 0x30, t.callback);
  wr32(a + 0x34, t.setup);
}

// Scene s's record points at the descriptor; its neighbours at other ones.
void write_scene(u32 s, u32 links, u32 nodes, u32 scene_setup) {
  // Eight records are written, so s must be below 8. The neighbours have other descriptor
  // addresses and a set-up word that is not zero, so a wrong scene index shows up as wrong nodes
  // or an unexpected call.
  for (u32 r = 0; r < 8; ++r) {
    wr32(kSceneTable + 16 * r, 0x00620000u + 0x100 * r);
    wr32(kSceneTable + 16 * r + 0x4, 0xDEAD0004u);
    wr32(kSceneTable + 16 * r + 0x8, 0xDEAD0008u);
    wr32(kSceneTable + 16 * r + 0xC, 0x00FF0000u);
  }
  wr32(kSceneTable + 16 * s, kDesc);
  wr32(kSceneTable + 16 * s + 0xC, scene_setup);
  wr32(kScene, s);
  wr32(kDesc + 0x00, links);
  wr32(kDesc + 0x04, kLinks);
  wr32(kDesc + 0x08, nodes);
  wr32(kDesc + 0x0C, kTemplates);
}

void write_types(u32 count) {
  // The count is reached through two steps: the word at kTypeTablePtr holds the table's address,
  // and the table's first word is the count. Nodes store the address kTypeTablePtr itself, not the
  // table it points to.
  wr32(kTypeTablePtr, kTypes);
  wr32(kTypes, count);
}

const Spans kBuildWrites = kPools + Spans{{kGp - 0x8000, 0x8000}};

// The graph build's own charges: a node 50 (51 with its type kept), a link 18
// and the link test's last pass 4, a callback pass 10 (13 with a call), the
// test's last pass 4, the scene's set-up 3 more.
u64 build_cycles(u32 nodes, u32 kept, u32 links, u32 callbacks, bool scene_setup) {
  // callbacks counts the templates whose set-up word is not zero. An empty build costs 26 + 4 + 5
  // + 4 + 2 + 4 + 4 + 12 = 61. The three-node test below adds 150 for nodes, 1 for a kept type, 54
  // for links, 36 for the callback passes and 3 for the scene's set-up, giving 305.
  return 26 + 4 + 50 * nodes + kept + 5 + 18 * links + 4 + 2 + 10 * nodes + 3 * callbacks + 4 + 4 +
         (scene_setup ? 3 : 0) + 12;
}

// Builds scene 5 with pools that are already partly used, so the node base, slot base and heap
// base all differ from zero. With 2 nodes, 5 slots and 7 heap words taken before, the three
// templates must start at node 2, slot 5 and heap word 7.
TEST_F(Scene, BuildMakesTheNodesLinksThemAndRunsTheSetUpRoutines) {
  // Capacities 2, 1 and 0 take slots 5, 7 and 8 as bases and leave the slot count at 8. The size
  // pairs 3 and 2, 0 and 1, 1 and 0 move the heap count from 7 through 10, 12, 12, 13 and 14. Of
  // the types 4, -1 and 5 only 4 is below the count of 5, so one type is kept.
  const Template t0{4, -2, 0x7FFF, 1, 2, 3, 2, {0x3F000000u, 0x80000000u, 0xC0490FDBu},
                    {0x44200000u, 0x00000001u, 0xC4000000u}, kCallback, kSetupA};
  const Template t1{-1, 0x1234, -0x8000, 3, 1, 0, 1, {1, 2, 3}, {4, 5, 6}, 0x80000001u, 0};
  const Template t2{5, 7, 8, 0, 0, 1, 0, {0x10, 0x20, 0x30}, {0x40, 0x50, 0x60}, 0, kSetupB};
  const auto init = [&](EeContext&) {
    for (u32 i = 0; i < 6; ++i) fresh_node(node(i), i);
    for (u32 k = 0; k < 0x100; k += 4) wr32(kSlots + k, 0x51000000u | k);
    write_scene(5, 3, 3, kSceneSetup);
    write_types(5);
    write_template(0, t0);
    write_template(1, t1);
    write_template(2, t2);
    // Node 1 is linked twice. The third link cannot add it to node 2, whose capacity is 0, yet it
    // still overwrites the parent word, so node 1 ends with node 2 as parent while it remains in
    // node 0's child list.
    const i16 links[3][2] = {{0, 1}, {0, 2}, {2, 1}};  // the last into node 2's array of capacity 0
    for (u32 j = 0; j < 3; ++j) {
      wr16(kLinks + 4 * j, static_cast<u16>(links[j][0]));
      wr16(kLinks + 4 * j + 2, static_cast<u16>(links[j][1]));
    }
    wr32(kNodeCount, 2);
    wr32(kSlotCount, 5);
    wr32(kHeapCount, 7);
    wr32(kBuilt, 7);
    wr32(kArg, 0x80004321u);
    wr32(kArgCopy, 0x1111);
    wr32(kFirst, 0x2222);
  };
  const harness::Setup setup{.init = from_marked(kSp, kGp, init), .writes = kBuildWrites};
  // This call repeats the run in the harness's modes. The state is then reset and the routine run
  // again, so that the memory and calls checked below come from one known run.
  EXPECT_TRUE(harness::same_in_all_modes(kBuild, setup));
  harness::reset_run();
  // The pool routines run real and have their own cost. Comparing only the cycles charged between
  // the two addresses keeps the expectation to the build's own code.
  const harness::OwnCycles run = harness::own_cycles(kBuild, 0x3D0E18, 0x3D1040, setup);
  const harness::Outcome& o = run.o;
  ASSERT_TRUE(o.finished);

  const u32 base = node(2), n0 = node(2), n1 = node(3), n2 = node(4);
  EXPECT_EQ(rd32(kFirst), base);
  EXPECT_EQ(rd32(kNodeCount), 5u);
  EXPECT_EQ(rd32(kSlotCount), 8u);
  EXPECT_EQ(rd32(kHeapCount), 14u);
  EXPECT_EQ(rd32(kBuilt), 10u);
  EXPECT_EQ(rd32(kArgCopy), 0x80004321u);
  EXPECT_EQ(rd32(kArg), 0x80004321u);

  // Every word of the three nodes: the fresh node with the build's stores.
  struct Expect {
    // Each entry lists only the words the build must change, as pairs of offset and value. Where a
    // word is missing from the list it must still hold what fresh_node wrote, so a store to an
    // unlisted field fails the comparison.
    u32 n, tag;
    std::vector<std::pair<u32, u32>> fields;
  };
  const Expect expect[] = {
      {n0, 2, {{0x00, 0xFFFFFFFEu}, {0x04, 0x7FFF}, {0x10, 1}, {0x24, 3}, {0x28, kHeap + 4 * 7}, {0x2C, 2},
               {0x30, kHeap + 4 * 10}, {0x34, 4}, {0x38, kTypeTablePtr}, {0x40, 0x3F000000u}, {0x44, 0x80000000u},
               {0x48, 0xC0490FDBu}, {0x50, 0x44200000u}, {0x54, 1}, {0x58, 0xC4000000u}, {0x60, kCallback},
               {0x18, kSlots + 4 * 5}, {0x20, 2}, {0x1C, 2}}},
      {n1, 3, {{0x00, 0x1234}, {0x04, 0xFFFF8000u}, {0x10, 3}, {0x24, 0}, {0x28, kHeap + 4 * 12}, {0x2C, 1},
               {0x30, kHeap + 4 * 12}, {0x38, kTypeTablePtr}, {0x40, 1}, {0x44, 2}, {0x48, 3}, {0x50, 4},
               {0x54, 5}, {0x58, 6}, {0x60, 0x80000001u}, {0x18, kSlots + 4 * 7}, {0x20, 1}, {0x14, n2}}},
      {n2, 4, {{0x00, 7}, {0x04, 8}, {0x10, 0}, {0x24, 1}, {0x28, kHeap + 4 * 13}, {0x2C, 0},
               {0x30, kHeap + 4 * 14}, {0x38, kTypeTablePtr}, {0x40, 0x10}, {0x44, 0x20}, {0x48, 0x30},
               {0x50, 0x40}, {0x54, 0x50}, {0x58, 0x60}, {0x18, kSlots + 4 * 8}, {0x20, 0}, {0x14, n0}}},
  };
  for (const Expect& e : expect) {
    SCOPED_TRACE(testing::Message() << "node 0x" << std::hex << e.n);
    // Node 63 serves as scratch after the run: it is filled with the same tag as the node under
    // test, read as the starting image, and then patched with the expected fields.
    fresh_node(kNodes + 63 * kNodeBytes, e.tag);  // a scratch copy of the node as it was
    std::vector<u32> want = words(kNodes + 63 * kNodeBytes, kNodeBytes);
    for (const auto& [off, v] : e.fields) want[off / 4] = v;
    EXPECT_EQ(words(e.n, kNodeBytes), want);
  }
  // Nodes 0, 1 and 5 of the pool untouched.
  for (const u32 i : {0u, 1u, 5u}) {
    fresh_node(kNodes + 63 * kNodeBytes, i);
    EXPECT_EQ(words(node(i), kNodeBytes), words(kNodes + 63 * kNodeBytes, kNodeBytes)) << i;
  }
  // Node 0's children, and only those two slots written.
  for (u32 k = 0; k < 0x100; k += 4) {
    // Byte offsets 20 and 24 are slots 5 and 6, node 0's two children. Slot 7 belongs to node 1
    // and stays unused because that node gets no child.
    const u32 want = k == 20 ? n1 : k == 24 ? n2 : 0x51000000u | k;
    EXPECT_EQ(rd32(kSlots + k), want) << k;
  }
  // The templates' set-up routines in order (the one of 0 skipped), then the scene's with the first node.
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kSetupA, kSetupB, kSceneSetup}));
  // The first two routines get the node made from their own template: node 0 for the first and
  // node 2 for the third template. The scene's routine runs last, when all the nodes exist and are
  // linked, and gets the first node.
  EXPECT_EQ(o.calls[0].a[0], n0);
  EXPECT_EQ(o.calls[1].a[0], n2);
  EXPECT_EQ(o.calls[2].a[0], base);
  for (const harness::StubCall& k : o.calls) EXPECT_EQ(k.depth, 1u);
  EXPECT_EQ(run.own, build_cycles(3, 1, 3, 2, true));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, gp, sp, ra}));
}

// Both sides are sign-extended to 64 bits and then compared without sign. Type 4 is kept against
// 0x80000000 because that count becomes a huge number. Type -2 is below a count of 0xFFFFFFFF, but
// -1 equals it and is refused.
TEST_F(Scene, TheTypeIsKeptOnlyBelowTheTypeCountAsUnsignedDoublewords) {
  struct Case {
    i16 type;
    u32 count;
    bool kept;
  };
  const Case cases[] = {
      {4, 5, true},           {5, 5, false},           {0, 0, false},           {-1, 5, false},
      {-1, 0xFFFFFFFFu, false}, {-2, 0xFFFFFFFFu, true}, {4, 0x80000000u, true}, {0x7FFF, 0x80000000u, true},
      {-0x8000, 0x80000000u, false}, {-0x8000, 0xFFFF8001u, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.type << " against 0x" << std::hex << k.count);
    harness::reset_run();
    const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                   [&k](EeContext&) {
                                                     fresh_node(node(0), 0);
                                                     write_scene(0, 0, 1, 0);
                                                     write_types(k.count);
                                                     write_template(0, {k.type, 0, 0, 0, 0, 0, 0, {}, {}, 0, 0});
                                                     wr32(kNodeCount, 0);
                                                   }),
                               .writes = kBuildWrites};
    EXPECT_TRUE(harness::same_in_all_modes(kBuild, setup));
    harness::reset_run();
    const harness::OwnCycles run = harness::own_cycles(kBuild, 0x3D0E18, 0x3D1040, setup);
    // A refused type is not replaced by a default: the node's word at +0x34 keeps what it held
    // before, here the fresh pattern 0xEE000034. Keeping the type costs one cycle more, which the
    // check below uses as a second witness.
    EXPECT_EQ(rd32(node(0) + 0x34), k.kept ? static_cast<u32>(static_cast<i32>(k.type)) : 0xEE000034u);
    EXPECT_EQ(run.own, build_cycles(1, k.kept, 0, 0, false));
    EXPECT_TRUE(run.o.calls.empty());
  }
}

// A template's halves are signed: stored sign-extended, the capacity taken
// as -1 slots, the sizes as -4 and -8 bytes (the heap clamps at 255).
TEST_F(Scene, ATemplatesNegativeHalvesAreSignExtended) {
  const auto init = [](EeContext&) {
    fresh_node(node(3), 3);
    write_scene(2, 0, 1, 0);
    write_types(5);
    write_template(0, {1, -2, -3, -4, -1, -1, -2, {}, {}, 0, 0});
    wr32(kNodeCount, 3);
    wr32(kSlotCount, 5);
    wr32(kHeapCount, 7);
  };
  const harness::Setup setup{.init = from_marked(kSp, kGp, init), .writes = kBuildWrites};
  EXPECT_TRUE(harness::same_in_all_modes(kBuild, setup));
  harness::reset_run();
  const harness::OwnCycles run = harness::own_cycles(kBuild, 0x3D0E18, 0x3D1040, setup);
  const u32 n = node(3);
  EXPECT_EQ(rd32(n + 0x00), 0xFFFFFFFEu);
  EXPECT_EQ(rd32(n + 0x04), 0xFFFFFFFDu);
  EXPECT_EQ(rd32(n + 0x10), 0xFFFFFFFCu);
  EXPECT_EQ(rd32(n + 0x34), 1u);
  // The two counters treat a negative size differently. The slot count simply goes from 5 to 4.
  // The heap hands out its first block at word 7, after which its count is 255, so the second
  // block starts at word 255 and the count stays there.
  EXPECT_EQ(rd32(n + 0x24), 0xFFFFFFFFu);
  EXPECT_EQ(rd32(n + 0x28), kHeap + 4 * 7);
  EXPECT_EQ(rd32(n + 0x2C), 0xFFFFFFFEu);
  EXPECT_EQ(rd32(n + 0x30), kHeap + 4 * 255);
  EXPECT_EQ(rd32(n + 0x20), 0xFFFFFFFFu);
  EXPECT_EQ(rd32(n + 0x18), kSlots + 4 * 5);
  EXPECT_EQ(rd32(kSlotCount), 4u);
  EXPECT_EQ(rd32(kHeapCount), 255u);
  EXPECT_EQ(rd32(kNodeCount), 4u);
  EXPECT_EQ(run.own, build_cycles(1, 1, 0, 0, false));
}

// A link's indices are signed: -1 names the node just before the scene's
// first, in either role.
TEST_F(Scene, ALinkIndexOfMinusOneIsTheNodeBeforeTheFirst) {
  const auto init = [](EeContext&) {
    fresh_node(node(2), 2);
    fresh_node(node(3), 3);
    write_scene(2, 2, 1, 0);
    write_types(5);
    write_template(0, {1, 0, 0, 0, 0, 0, 0, {}, {}, 0, 0});
    // With node 3 as the scene's first node, index -1 is node 2. Both nodes have a capacity of 0,
    // so neither gets a child; the two links only make each node the parent of the other.
    const i16 links[2][2] = {{0, -1}, {-1, 0}};
    for (u32 j = 0; j < 2; ++j) {
      wr16(kLinks + 4 * j, static_cast<u16>(links[j][0]));
      wr16(kLinks + 4 * j + 2, static_cast<u16>(links[j][1]));
    }
    wr32(kNodeCount, 3);
  };
  const harness::Setup setup{.init = from_marked(kSp, kGp, init), .writes = kBuildWrites};
  EXPECT_TRUE(harness::same_in_all_modes(kBuild, setup));
  harness::reset_run();
  const harness::OwnCycles run = harness::own_cycles(kBuild, 0x3D0E18, 0x3D1040, setup);
  EXPECT_EQ(rd32(kFirst), node(3));
  EXPECT_EQ(rd32(node(3) + 0x14), node(2));
  EXPECT_EQ(rd32(node(2) + 0x14), node(3));
  // Node 10 is scratch for the expected image. Only the parent word differs from a fresh node 2,
  // which shows that the build gave the node before its block no template fields.
  fresh_node(node(10), 2);
  std::vector<u32> want = words(node(10), kNodeBytes);
  want[0x14 / 4] = node(3);
  EXPECT_EQ(words(node(2), kNodeBytes), want) << "the node before: only its parent word";
  EXPECT_EQ(run.own, build_cycles(1, 1, 2, 0, false));
}

// Negative node and link counts run neither loop, as a count of 0 would; the
// node count still moves the pool's count by it.
TEST_F(Scene, NegativeCountsRunNoLoop) {
  // The count is still added to the pool's counter with 32-bit wrapping: 9 + 0xFFFFFFFF gives 8,
  // and 9 + 0x80000001 gives 0x8000000A. Template 0 names a set-up routine, so a loop pass that
  // ran by mistake would show as a recorded call.
  for (const u32 nodes : {0xFFFFFFFFu, 0x80000001u}) {
    SCOPED_TRACE(nodes);
    harness::reset_run();
    const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                   [nodes](EeContext&) {
                                                     fresh_node(node(9), 9);
                                                     write_scene(1, 0x80000000u, nodes, 0);
                                                     write_types(5);
                                                     write_template(0, {1, 1, 1, 1, 1, 1, 1, {}, {}, 1, kSetupA});
                                                     wr32(kLinks, 0);
                                                     wr32(kNodeCount, 9);
                                                   }),
                               .writes = kBuildWrites};
    EXPECT_TRUE(harness::same_in_all_modes(kBuild, setup));
    harness::reset_run();
    const harness::OwnCycles run = harness::own_cycles(kBuild, 0x3D0E18, 0x3D1040, setup);
    EXPECT_EQ(rd32(kFirst), node(9));
    EXPECT_EQ(rd32(kNodeCount), 9u + nodes);
    fresh_node(node(10), 9);
    EXPECT_EQ(words(node(9), kNodeBytes), words(node(10), kNodeBytes));
    EXPECT_TRUE(run.o.calls.empty());
    EXPECT_EQ(run.own, build_cycles(0, 0, 0, 0, false));
  }
}

// With no nodes, the first-node word still moves to the pool's next free node, here node 9, and
// the scene's set-up routine gets that address although nothing was built there. The built count
// of 0x80000000 has to survive, since zero is added to it.
TEST_F(Scene, ANodeCountOfZeroStillTakesABlockAndCallsTheScenesSetUp) {
  for (const u32 scene_setup : {kSceneSetup, 0u}) {
    SCOPED_TRACE(scene_setup);
    harness::reset_run();
    const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                   [scene_setup](EeContext&) {
                                                     fresh_node(node(9), 9);
                                                     write_scene(1, 0, 0, scene_setup);
                                                     write_types(5);
                                                     write_template(0, {1, 1, 1, 1, 1, 1, 1, {}, {}, 1, kSetupA});
                                                     wr32(kNodeCount, 9);
                                                     wr32(kBuilt, 0x80000000u);
                                                   }),
                               .writes = kBuildWrites};
    EXPECT_TRUE(harness::same_in_all_modes(kBuild, setup));
    harness::reset_run();
    const harness::OwnCycles run = harness::own_cycles(kBuild, 0x3D0E18, 0x3D1040, setup);
    EXPECT_EQ(rd32(kFirst), node(9));
    EXPECT_EQ(rd32(kNodeCount), 9u);
    EXPECT_EQ(rd32(kBuilt), 0x80000000u);
    fresh_node(node(10), 9);
    EXPECT_EQ(words(node(9), kNodeBytes), words(node(10), kNodeBytes));
    if (scene_setup) {
      ASSERT_EQ(call_targets(run.o), std::vector<u32>{kSceneSetup});
      EXPECT_EQ(run.o.calls[0].a[0], node(9));
    } else {
      EXPECT_TRUE(run.o.calls.empty());
    }
    EXPECT_EQ(run.own, build_cycles(0, 0, 0, 0, scene_setup != 0));
  }
}

TEST_F(Scene, ASetUpCallAtDepth192UnwindsAndResumesAtItsReturnEntry) {
  // The callback loop's head entered at depth 191, the build's frame made: the JALR
  // leaves for the run loop, which runs the set-up routine and then the return entry.
  EeContext& c = ps2::live_context;
  harness::reset_run();
  const u32 frame_sp = kSp - 0xA0;
  // The test starts in the middle of the routine, so it supplies what the prologue and the loops
  // before would have left: sp already lowered by 0xA0, a filled frame and the loop's registers.
  // Those are s0 for the index, s1 for the template, s2 for the node, s7 for the descriptor and fp
  // for the scene record.
  from_marked(frame_sp, kGp)(c);
  fresh_node(node(0), 0);
  write_scene(1, 0, 1, kSceneSetup);
  write_template(0, {1, 0, 0, 0, 0, 0, 0, {}, {}, 0, kSetupA});
  // Each saved-register slot gets its own value, 0x5000 plus its offset, so the restored registers
  // can be told apart at the end. The return address at +0x90 must be written after the loop,
  // which would otherwise overwrite it.
  for (u32 k = 0; k < 0xA0; k += 8) wr64(frame_sp + k, 0x5000 + k);
  wr64(frame_sp + 0x90, 0x1000);
  wr32(kFirst, node(0));
  c.gpr[s0].lo = 0;
  c.gpr[s1].lo = kTemplates;
  c.gpr[s2].lo = node(0);
  c.gpr[s7].lo = kDesc;
  c.gpr[fp].lo = kSceneTable + 16;
  harness::set_budget(c, 100000);
  L::fn(c, kit::entry_number<0x3D0000>(0x3D0FC0), 191);
  // At this limit the call is not made from inside the routine. It returns with pc at the set-up
  // routine and ra at the entry just after the call, and no stub has been recorded yet. The drive
  // call below then carries both out.
  EXPECT_EQ(c.pc, kSetupA);
  EXPECT_EQ(c.gpr[ra].lo, 0x3D0FD8u);
  EXPECT_EQ(c.gpr[a0].lo, node(0));
  EXPECT_TRUE(harness::calls().empty());
  harness::Outcome out;
  harness::drive(harness::Mode::plain, 1000, out, kBuildWrites, 0xA0);
  ASSERT_EQ(call_targets(harness::calls()), (std::vector<u32>{kSetupA, kSceneSetup}));
  EXPECT_EQ(harness::calls()[0].a[0], node(0));
  EXPECT_EQ(harness::calls()[1].a[0], node(0));
  EXPECT_TRUE(out.finished);
  EXPECT_EQ(c.gpr[sp].lo, kSp);
  // s0 comes from offset 0 and fp from offset 0x80 of the hand-made frame, so the epilogue ran on
  // the right stack even though the routine was left and entered again.
  EXPECT_EQ(c.gpr[s0].lo, 0x5000u);
  EXPECT_EQ(c.gpr[fp].lo, 0x5080u);
}

TEST_F(Scene, HandOverStoresTheSecondArgumentAndTailCallsWithTheArrays) {
  // The scripted result lets the test see that the last call's v0 reaches the caller unchanged, as
  // it must when the routine ends in a jump.
  harness::script(0x357230, {.v0 = 0x77});
  const harness::Outcome o = harness::checked_run(
      kHandOver, {.init = from_marked(kSp, kGp,
                                      [](EeContext& c) {
                                        wr32(kArg - 4, 0x3333);
                                        wr32(kArgCopy, 0x4444);
                                        c.gpr[a0].lo = sx(0x80001234u);
                                        c.gpr[a1].lo = 0x00ABCDEF;
                                      }),
                  .writes = {{kArg, 4}}});
  // Only kArg may change here. The copy at kArgCopy is made later, by the build, so its planted
  // value has to survive this routine.
  EXPECT_EQ(rd32(kArg), 0x00ABCDEFu);
  EXPECT_EQ(rd32(kArg - 4), 0x3333u);
  EXPECT_EQ(rd32(kArgCopy), 0x4444u);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{0x357258, 0x357230}));
  EXPECT_EQ(o.calls[0].a[0], kFloatsTo);
  EXPECT_EQ(o.calls[0].a[1], 27u);
  EXPECT_EQ(o.calls[0].depth, 1u);
  EXPECT_EQ(o.calls[1].a[0], 2u);
  EXPECT_EQ(o.calls[1].a[1], kTypeTablePtr);
  EXPECT_EQ(o.calls[1].a[2], sx(0x80001234u));
  EXPECT_EQ(o.calls[1].a[3], 0x00ABCDEFu);
  EXPECT_EQ(o.calls[1].t[0], kWordsTo);
  EXPECT_EQ(o.calls[1].depth, 0u);  // the tail call, at the routine's own depth
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x77u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 11u + 12u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, a2, a3, t0, gp, sp, ra}));
}

TEST_F(Scene, StartClearsTheDrawCountsAndEmptiesTheFourPools) {
  const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                 [](EeContext& c) {
                                                   // Six words are planted: one before the four draw
                                                   // counts, the counts themselves and one after. The
                                                   // outer two must keep 0x80000000 and 0x80000014,
                                                   // which bounds the clearing loop on both sides.
                                                   for (u32 k = 0; k < 0x18; k += 4)
                                                     wr32(kDrawCounts - 4 + k, 0x80000000u | k);
                                                   wr32(kScene, 0x5555);
                                                   wr32(kBuilt, 0x6666);
                                                   wr32(kNodeCount, 17);
                                                   wr32(kSlotCount, 18);
                                                   wr32(kHeapCount, 19);
                                                   for (u32 i = 0; i < 64; ++i)
                                                     for (u32 k = 0; k < kNodeBytes; k += 4)
                                                       wr32(node(i) + k, 0xCC000000u | k);
                                                   // Zero nodes and links keep the build from adding
                                                   // anything, and the zero array counts written below
                                                   // skip both copies. The counters at the end then
                                                   // show the emptied pools alone.
                                                   write_scene(3, 0, 0, 0);  // both counts 0
                                                   wr32(kDesc + 0x10, 0);
                                                   wr32(kDesc + 0x18, 0);
                                                   c.gpr[a0].lo = 3;
                                                 }),
                             .memory = {{ram(kDrawCounts - 4), 0x18}, {ram(kNodes), 64 * kNodeBytes}},
                             .writes = kBuildWrites + Spans{{kDrawCounts, 16}, kRecordPool}};
  EXPECT_TRUE(harness::same_in_all_modes(kStart, setup));
  harness::reset_run();
  const harness::OwnCycles run = harness::own_cycles(kStart, 0x3D0CC8, 0x3D0E18, setup);
  ASSERT_TRUE(run.o.finished);
  EXPECT_EQ(rd32(kScene), 3u);
  EXPECT_EQ(rd32(kBuilt), 0u);
  EXPECT_EQ(rd32(kDrawCounts - 4), 0x80000000u);
  for (u32 k = 0; k < 16; k += 4) EXPECT_EQ(rd32(kDrawCounts + k), 0u) << k;
  EXPECT_EQ(rd32(kDrawCounts + 16), 0x80000014u);
  EXPECT_EQ(rd32(kNodeCount), 0u);
  EXPECT_EQ(rd32(kSlotCount), 0u);
  EXPECT_EQ(rd32(kHeapCount), 0u);
  // The 1 at +0x0C shows that the node reset reached the last of the 64 nodes. The word at +0x34
  // keeps its planted value because the reset does not touch that field.
  EXPECT_EQ(rd32(node(63) + 0x0C), 1u);  // 0x3D1920 ran
  EXPECT_EQ(rd32(node(63) + 0x34), 0xCC000034u);
  EXPECT_TRUE(run.o.calls.empty());
  EXPECT_EQ(run.own, 10u + 4u * 7u + 4u * 2u + 8u + 8u + 4u);
  EXPECT_EQ(run.o.ctx.gpr[sp].lo, kSp);
}

TEST_F(Scene, StartCopiesTheScenesTwoArraysForPositiveCounts) {
  struct Case {
    u32 kw, kf;
  };
  // The counts are signed, so 0xFFFFFFFF and 0x80000000 copy nothing, like 0. The unequal pairs
  // show that each array uses its own count, and 27 fills the float array completely.
  for (const Case k : {Case{3, 27}, Case{0, 0}, Case{0xFFFFFFFFu, 0x80000000u}, Case{1, 1}, Case{0, 2}}) {
    SCOPED_TRACE(testing::Message() << k.kw << ", " << k.kf);
    harness::reset_run();
    // From the return point of the record pool's reset, the frame as the routine made it.
    const u32 frame_sp = kSp - 0x20;
    const auto init = [&k, frame_sp](EeContext&) {
      // Entering after the prologue means the frame has to be made by hand: the saved s0 at +0 and
      // the return address at +0x10. The run must end with sp raised by 0x20 and s0 equal to
      // 0xABCD.
      wr64(frame_sp + 0x00, 0xABCD);
      wr64(frame_sp + 0x10, 0x1000);
      write_scene(3, 0, 0, 0);
      wr32(kDesc + 0x10, k.kw);
      wr32(kDesc + 0x14, kWords);
      wr32(kDesc + 0x18, k.kf);
      wr32(kDesc + 0x1C, kFloats);
      // Negative zero, the smallest denormal, an all-ones pattern and negative infinity are in the
      // float array because they would change if the copy did arithmetic or converted them. The
      // bits must arrive as they are.
      const u32 floats[4] = {0x80000000u, 0x00000001u, 0x7FFFFFFFu, 0xFF800000u};
      for (u32 i = 0; i < 32; ++i) {
        wr32(kWords + 4 * i, 0x80000100u + i);
        wr32(kFloats + 4 * i, i < 4 ? floats[i] : 0x3F800000u + i);
        wr32(kWordsTo + 4 * i, 0x0B0B0000u + i);
        wr32(kFloatsTo + 4 * i, 0x0F0F0000u + i);
      }
      wr32(kSlotCount, 9);
      wr32(kHeapCount, 9);
    };
    const harness::Setup setup{
        .init = from_marked(frame_sp, kGp, init),
        .writes = kBuildWrites + Spans{{kWordsTo, 4 * 32}, {kFloatsTo, 4 * 27}},
        .frame = 0x20};
    EXPECT_TRUE(harness::same_in_all_modes(0x3D0D1C, setup));
    harness::reset_run();
    const harness::OwnCycles run = harness::own_cycles(0x3D0D1C, 0x3D0CC8, 0x3D0E18, setup);
    ASSERT_TRUE(run.o.finished);
    // Turning a negative count into 0 here mirrors the signed loop test. For 3 words and 27 floats
    // the expected cost is 4 + 8 + 53 + 8 + 434 + 4 = 511.
    const u32 nw = static_cast<i32>(k.kw) > 0 ? k.kw : 0, nf = static_cast<i32>(k.kf) > 0 ? k.kf : 0;
    for (u32 i = 0; i < 32; ++i) {
      EXPECT_EQ(rd32(kWordsTo + 4 * i), i < nw ? 0x80000100u + i : 0x0B0B0000u + i) << i;
      // The float array has 27 words and ends at 0x44568C. Index 28 is already 0x445690, the start
      // of the node pool, so the comparison stops at the array's own end.
      if (i < 27) {
        EXPECT_EQ(rd32(kFloatsTo + 4 * i), i < nf ? rd32(kFloats + 4 * i) : 0x0F0F0000u + i) << i;
      }
    }
    EXPECT_EQ(rd32(kSlotCount), 0u);
    EXPECT_EQ(rd32(kHeapCount), 0u);
    EXPECT_EQ(run.own, 4u + 8u + (nw ? 5u + 16u * nw : 0u) + 8u + (nf ? 2u + 16u * nf : 0u) + 4u);
    EXPECT_EQ(run.o.ctx.gpr[s0].lo, 0xABCDu);
    EXPECT_EQ(run.o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(run.o.calls.empty());
  }
}

// ---- the subtree copy ----------------------------------------------------------------------------------

constexpr u32 kCopy = 0x3D1B68;
constexpr u32 kSource = 0x620000;  // source nodes of the caller's, outside the pool, 16-byte aligned

// The copy's own charges for one node with n children and arrays of c1 and c2 words.
u64 copy_cycles(u32 n, u32 c1, u32 c2) {
  // A leaf with empty arrays costs 81. Children are charged in two loops, 13 cycles each in one
  // and 12 each in the other, and words of either array cost 11. The first array adds 1 more when
  // it is not empty; the second has no such extra charge.
  return 22 + 2 + 7 + (n ? 1 + 13 * n : 0) + 4 + (n ? 7 + 12 * n : 0) + 5 + 4 + (c1 ? 1 + 11 * c1 : 0) + 5 + 4 +
         11 * c2 + 28;
}

// A source node: every field distinct (sign bits set), the given children and arrays.
void source_node(u32 n, u32 tag, std::vector<u32> children, u32 capacity, std::vector<u32> first,
                 std::vector<u32> second) {
  // The tag is shifted by 12 so it cannot mix with the offset bits. The child pointers, first
  // array and second array lie at +0x800, +0x840 and +0x880, so the first two hold at most 16
  // words each, and source nodes have to be placed far enough apart.
  for (u32 k = 0; k < kNodeBytes; k += 4) wr32(n + k, 0x90000000u | (tag << 12) | k);
  const u32 arrays = n + 0x800;  // the node's child pointers and arrays, beside it
  for (u32 i = 0; i < children.size(); ++i) wr32(arrays + 4 * i, children[i]);
  for (u32 i = 0; i < first.size(); ++i) wr32(arrays + 0x40 + 4 * i, first[i]);
  for (u32 i = 0; i < second.size(); ++i) wr32(arrays + 0x80 + 4 * i, second[i]);
  wr32(n + 0x18, arrays);
  wr32(n + 0x1C, static_cast<u32>(children.size()));
  wr32(n + 0x20, capacity);
  wr32(n + 0x24, static_cast<u32>(first.size()));
  wr32(n + 0x28, arrays + 0x40);
  wr32(n + 0x2C, static_cast<u32>(second.size()));
  wr32(n + 0x30, arrays + 0x80);
}

// What the copy leaves in destination `d` (as `before`) from source `src`: the copied
// fields and the arrays' contents; +0x0C, +0x14, +0x1C, +0x3C, +0x4C, +0x5C and +0x64 on
// as `before` gives them.
void expect_copied(u32 d, const std::vector<u32>& before, u32 src) {
  SCOPED_TRACE(testing::Message() << "destination 0x" << std::hex << d);
  std::vector<u32> want = before;
  // These are the words taken over unchanged. The parent and the child count are left out because
  // linking sets them, so a caller with children has to put the expected values into before.
  for (const u32 k : {0x00u, 0x04u, 0x08u, 0x10u, 0x20u, 0x24u, 0x2Cu, 0x34u, 0x38u, 0x40u, 0x44u, 0x48u, 0x50u,
                      0x54u, 0x58u, 0x60u})
    want[k / 4] = rd32(src + k);
  for (const u32 k : {0x18u, 0x28u, 0x30u}) want[k / 4] = rd32(d + k);  // the pools' blocks, checked apart
  EXPECT_EQ(words(d, kNodeBytes), want);
  // The block addresses may differ between source and copy, so the contents are compared through
  // each side's own pointers, with the lengths taken from the source.
  EXPECT_EQ(words(rd32(d + 0x28), 4 * rd32(src + 0x24)), words(rd32(src + 0x28), 4 * rd32(src + 0x24)));
  EXPECT_EQ(words(rd32(d + 0x30), 4 * rd32(src + 0x2C)), words(rd32(src + 0x30), 4 * rd32(src + 0x2C)));
}

const Spans kCopyWrites = kPools + Spans{{kGp - 0x8000, 0x8000}};

TEST_F(Scene, CopyOfALeafChangesOnlyTheDestinationsFieldsAndTakesNoNode) {
  const u32 d = node(4);
  const auto init = [d](EeContext& c) {
    for (u32 i = 0; i < 6; ++i) fresh_node(node(i), i);
    source_node(kSource, 1, {}, 3, {}, {});
    wr32(kNodeCount, 5);
    wr32(kSlotCount, 10);
    wr32(kHeapCount, 20);
    c.gpr[a0].lo = d;
    c.gpr[a1].lo = kSource;
  };
  const harness::Setup setup{.init = from_marked(kSp, kGp, init), .writes = kCopyWrites};
  EXPECT_TRUE(harness::same_in_all_modes(kCopy, setup));
  harness::reset_run();
  // Node 63 is filled with tag 4 to get the image node 4 has before the copy. The init callback
  // writes only nodes 0 to 5, so the scratch node does not disturb the run.
  fresh_node(node(63), 4);
  const std::vector<u32> before = words(node(63), kNodeBytes);
  const harness::OwnCycles run = harness::own_cycles(kCopy, 0x3D1B68, 0x3D1D90, setup);
  expect_copied(d, before, kSource);
  // The copy takes the source's whole capacity of 3 slots although it has no children, moving the
  // slot count from 10 to 13. The node count stays at 5, because the caller supplies the root's
  // destination and only children come from the pool.
  EXPECT_EQ(rd32(d + 0x18), kSlots + 4 * 10);  // as many slots as the source's capacity
  EXPECT_EQ(rd32(d + 0x20), 3u);
  EXPECT_EQ(rd32(d + 0x1C), 0u);
  EXPECT_EQ(rd32(d + 0x28), kHeap + 4 * 20);  // two blocks of size 0
  EXPECT_EQ(rd32(d + 0x30), kHeap + 4 * 20);
  EXPECT_EQ(rd32(kNodeCount), 5u);
  EXPECT_EQ(rd32(kSlotCount), 13u);
  EXPECT_EQ(rd32(kHeapCount), 20u);
  for (const u32 i : {0u, 1u, 2u, 3u, 5u}) {
    fresh_node(node(63), i);
    EXPECT_EQ(words(node(i), kNodeBytes), words(node(63), kNodeBytes)) << i;
  }
  EXPECT_EQ(run.own, copy_cycles(0, 0, 0));
  EXPECT_TRUE(run.o.calls.empty());
  EXPECT_EQ(run.o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(run.o.ctx, {v0, v1, a0, a1, a2, gp, sp, ra}));
}

TEST_F(Scene, CopyOfTwoChildrenWithAChildEachTakesTheNodesLevelByLevel) {
  // S with children A, B (consecutive in the source too); A with A1, B with B1.
  const u32 sa = kSource + 0x1000, sb = kSource + 0x2000, sa1 = kSource + 0x3000, sb1 = kSource + 0x4000;
  const u32 d = node(0);
  const auto init = [=](EeContext& c) {
    for (u32 i = 0; i < 8; ++i) fresh_node(node(i), i);
    source_node(kSource, 1, {sa, sb}, 2, {0x80000001u, 2}, {0x3F800000u, 0x80000000u, 0x00000001u});
    source_node(sa, 2, {sa1}, 1, {0xA0}, {});
    source_node(sb, 3, {sb1}, 4, {}, {0xC0000000u});
    source_node(sa1, 4, {}, 0, {0xA1, 0xA2}, {0x40000000u});
    source_node(sb1, 5, {}, 0, {}, {});
    for (u32 k = 0; k < 0x100; k += 4) wr32(kSlots + k, 0x51000000u | k);
    for (u32 k = 0; k < 0x400; k += 4) wr32(kHeap + k, 0x4E000000u | k);
    // Node 0 is the caller's destination, so the pool must already count it as taken. With a count
    // of 0 the first child would be given node 0 and overwrite the root.
    wr32(kNodeCount, 1);
    wr32(kSlotCount, 0);
    wr32(kHeapCount, 0);
    c.gpr[a0].lo = d;
    c.gpr[a1].lo = kSource;
  };
  const harness::Setup setup{.init = from_marked(kSp, kGp, init), .writes = kCopyWrites};
  EXPECT_TRUE(harness::same_in_all_modes(kCopy, setup));
  harness::reset_run();
  std::vector<std::vector<u32>> before;
  for (u32 i = 0; i < 5; ++i) {
    fresh_node(node(63), i);
    before.push_back(words(node(63), kNodeBytes));
  }
  const harness::OwnCycles run = harness::own_cycles(kCopy, 0x3D1B68, 0x3D1D90, setup);
  const harness::Outcome& o = run.o;
  // D's children are nodes 1 and 2 together; A's child node 3, then B's node 4.
  EXPECT_EQ(rd32(kNodeCount), 5u);
  // A node's children are taken as one block before any of them is filled. The root therefore gets
  // nodes 1 and 2 together; copying the first child then takes node 3, and only after that does
  // the second child take node 4.
  const struct {
    u32 dest, src, parent;
    std::vector<u32> children;
  } tree[] = {{node(0), kSource, 0, {node(1), node(2)}},
              {node(1), sa, node(0), {node(3)}},
              {node(2), sb, node(0), {node(4)}},
              {node(3), sa1, node(1), {}},
              {node(4), sb1, node(2), {}}};
  for (u32 i = 0; i < 5; ++i) {
    const auto& t = tree[i];
    std::vector<u32> want = before[i];
    // The root has no parent set by the copy, so its word at +0x14 keeps the value it had before.
    // For the other nodes the parent is the copied one, not the parent in the source tree.
    if (i > 0) want[0x14 / 4] = t.parent;  // set by the parent's copy, not copied
    want[0x1C / 4] = static_cast<u32>(t.children.size());
    expect_copied(t.dest, want, t.src);
    EXPECT_EQ(rd32(t.dest + 0x20), rd32(t.src + 0x20));
    EXPECT_EQ(words(rd32(t.dest + 0x18), 4 * static_cast<u32>(t.children.size())), t.children);
  }
  // Slots in the order taken: D 2, A 1, A1 0, B 4.
  EXPECT_EQ(rd32(node(0) + 0x18), kSlots);
  EXPECT_EQ(rd32(node(1) + 0x18), kSlots + 8);
  EXPECT_EQ(rd32(node(3) + 0x18), kSlots + 12);
  EXPECT_EQ(rd32(node(2) + 0x18), kSlots + 12);
  EXPECT_EQ(rd32(node(4) + 0x18), kSlots + 28);
  EXPECT_EQ(rd32(kSlotCount), 7u);
  // The terms are the array lengths: 2 and 3 for the root, 1 for its first child, 2 and 1 for that
  // child's own child, and 1 for the second child, 10 words in all. The last node has two empty
  // arrays and adds nothing.
  EXPECT_EQ(rd32(kHeapCount), 2u + 3u + 1u + 2u + 1u + 1u);
  EXPECT_EQ(o.ctx.fpr[0], 0x00000001u);  // the root's last second-array value, copied last
  EXPECT_EQ(run.own, copy_cycles(2, 2, 3) + copy_cycles(1, 1, 0) + copy_cycles(1, 0, 1) + copy_cycles(0, 2, 1) +
                         copy_cycles(0, 0, 0));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, gp, sp, ra}));
}

TEST_F(Scene, CopyIntoAChildArrayThePoolCouldNotGiveFollowsTheStaleSlot) {
  // 63 slots taken and a capacity of 2 asked: capacity 0, nothing appended, and the
  // child copy goes to the node the stale slot word names.
  const u32 d = node(0), stale = node(10), child = kSource + 0x1000;
  const auto init = [=](EeContext& c) {
    for (u32 i = 0; i < 12; ++i) fresh_node(node(i), i);
    source_node(kSource, 1, {child}, 2, {}, {});
    source_node(child, 2, {}, 0, {7}, {});
    // The last slot is given a node address before the run. The pool refuses the two slots but
    // still returns this slot's address, and the copy reads the child's destination from it, so
    // node 10 is filled instead of the newly taken node 1.
    wr32(kSlots + 4 * 63, stale);
    wr32(kNodeCount, 1);
    wr32(kSlotCount, 63);
    wr32(kHeapCount, 0);
    c.gpr[a0].lo = d;
    c.gpr[a1].lo = kSource;
  };
  const harness::Setup setup{.init = from_marked(kSp, kGp, init), .writes = kCopyWrites};
  const harness::Outcome o = harness::checked_run(kCopy, setup);
  EXPECT_EQ(rd32(d + 0x20), 0u);
  EXPECT_EQ(rd32(d + 0x18), kSlots + 4 * 63);
  EXPECT_EQ(rd32(d + 0x1C), 0u);
  EXPECT_EQ(rd32(kSlots + 4 * 63), stale);
  EXPECT_EQ(rd32(kSlotCount), 63u);
  // Node 1 was taken from the pool and given its parent before the refused append. It is never
  // filled, so its first word is still the 0 of a fresh node, while the node count has gone up to
  // 2.
  EXPECT_EQ(rd32(node(1) + 0x14), d);  // the fresh node: its parent set, never filled
  EXPECT_EQ(rd32(node(1) + 0x00), 0u);
  EXPECT_EQ(rd32(stale + 0x00), rd32(child + 0x00));
  EXPECT_EQ(rd32(stale + 0x60), rd32(child + 0x60));
  EXPECT_EQ(rd32(rd32(stale + 0x28)), 7u);
  EXPECT_EQ(rd32(kNodeCount), 2u);
}

TEST_F(Scene, CopyWithTheNodePoolUsedUpTakesTheChildrenPastThePool) {
  // The block of two starts at 0x447290, the address just past the last node.
  const u32 d = node(0), past = kNodes + 64 * kNodeBytes, ca = kSource + 0x1000, cb = kSource + 0x2000;
  const auto init = [=](EeContext& c) {
    fresh_node(d, 0);
    fresh_node(past, 64);
    fresh_node(past + kNodeBytes, 65);
    source_node(kSource, 1, {ca, cb}, 2, {}, {});
    source_node(ca, 2, {}, 0, {}, {});
    source_node(cb, 3, {}, 0, {}, {0x80000000u});
    wr32(kNodeCount, 64);
    wr32(kSlotCount, 0);
    wr32(kHeapCount, 0);
    c.gpr[a0].lo = d;
    c.gpr[a1].lo = kSource;
  };
  const harness::Outcome o = harness::checked_run(
      kCopy, {.init = from_marked(kSp, kGp, init), .writes = kCopyWrites + Spans{{past, 2 * kNodeBytes}}});
  EXPECT_EQ(past, 0x447290u);
  EXPECT_EQ(rd32(kNodeCount), 64u);
  EXPECT_EQ(words(rd32(d + 0x18), 8), (std::vector<u32>{past, past + kNodeBytes}));
  EXPECT_EQ(rd32(d + 0x1C), 2u);
  for (const auto& [n, src] : {std::pair{past, ca}, std::pair{past + kNodeBytes, cb}}) {
    EXPECT_EQ(rd32(n + 0x14), d);
    EXPECT_EQ(rd32(n + 0x00), rd32(src + 0x00));
    EXPECT_EQ(rd32(n + 0x60), rd32(src + 0x60));
  }
  EXPECT_EQ(rd32(rd32(past + kNodeBytes + 0x30)), 0x80000000u);
  EXPECT_EQ(o.ctx.fpr[0], 0x80000000u);  // the root has no second array: the last child's value stays in f0
}

// ---- the utilities ------------------------------------------------------------------------------------

constexpr u32 kActive = 0x3D2110, kBare = 0x3D2160, kRoots = 0x3D2168, kRoot10 = 0x3D21B8;
constexpr u32 kTransform = 0x3D21F8, kCopyOut = 0x3D2270, kAccumulate = 0x3D2280, kTwoFloats = 0x3D22C0;
constexpr u32 kBusy = 0x3A9698, kWrap = 0x3D80E8, kIdentity = 0x356710, kDrawRoot = 0x3D10D0;
constexpr u32 kMatCopy = 0x34AA60, kRotate = 0x34AD60, kTranslate = 0x34AA20, kProduct = 0x34A7D8;
constexpr u32 kRecordMatrix = 0x444CD0, kCurrent = 0x1FAD6D0;
constexpr u32 kRecord = 0x600000;  // a record of the caller's, 16-byte aligned

TEST_F(Scene, ActivityTestShortCircuitsInOrder) {
  struct Case {
    const char* what;
    u32 first, second;
    u64 busy;  // what 0x3A9698 answers
    u64 v0;
    bool asks;
    u64 cycles;
  };
  // The cases follow the order of the tests: first word, second word, then the query. A word with
  // any bit set ends the search, so the cost rises from 11 to 14 to 17. The answer is always 0 or
  // 1; a query result of 2 also gives 1.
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
                                                                // The words on both sides of the tested pair are not
                                                                // zero. If the routine read one of them instead, the
                                                                // last case would answer 1 and would not be idle.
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
                                                              // The next halfword is set so that a 32-bit load
                                                              // would give 0x8000000A, which is not 10. The root
                                                              // is skipped only if the routine compares 16 bits.
                                                              // The identity matrix is made before that test, so
                                                              // its call is recorded either way.
                                                              wr16(kGp - 0x74CE, 0x8000);  // not part of it
                                                            })});
  ASSERT_EQ(call_targets(o), std::vector<u32>{kIdentity});
  EXPECT_EQ(o.calls[0].a[0], kSp - 0x50);
  EXPECT_EQ(o.cycles, 4u + 4u + 3u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, gp, sp, ra}));
}

// The roots the two routines draw, through the traversal 0x3D10D0 run real: a root of the
// built nodes (gp-0x61E0 of them from gp-0x61E8) with its draw flag 0 and nothing under it.
void one_root_scene(u32 count, u32 root) {
  // Nodes are filled up to and including the wanted root. Its draw flag is then cleared, since a
  // fresh node has 1 there, and its scale gets a marker so that a later 1.0 can only come from the
  // traversal. A root is drawn only if its number is below count.
  for (u32 i = 0; i <= root; ++i) fresh_node(node(i), i);
  wr32(node(root) + 0x0C, 0);
  wr32(node(root) + 0x3C, 0x12345678u);
  wr32(kFirst, node(0));
  wr32(kBuilt, count);
}

// The record pool and the matrix stack's slots the traversal may write.
const Spans kWalkWrites = kPools + Spans{{kGp - 0x8000, 0x8000}, kRecordPool, {0x1FAD450, 0x2C0}};

// The traversal's multiply of the current matrix by M, the first after its identity.
const harness::StubCall* product_with(const harness::Outcome& o, u32 m) {
  // Finds the first multiply whose third argument is the given matrix, or null when there is none,
  // which is how a test sees that no root was drawn. The pointer refers to an element of o.calls
  // and is valid only while that outcome lives.
  for (const harness::StubCall& k : o.calls)
    if (k.target == kProduct && k.a[2] == m) return &k;
  return nullptr;
}

TEST_F(Scene, RootTenIsDrawnWithTheIdentityAndScaleOneOtherwise) {
  // 0x800A shares its low bits with 10 but differs as a halfword, so the root must be drawn. 11
  // and 0 are ordinary values other than 10.
  for (const u16 h : {u16{11}, u16{0x800A}, u16{0}}) {
    SCOPED_TRACE(h);
    harness::reset_run();
    const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                   [h](EeContext&) {
                                                     wr16(kGp - 0x74D0, h);
                                                     one_root_scene(11, 10);
                                                   }),
                               .writes = kWalkWrites};
    EXPECT_TRUE(harness::same_in_all_modes(kRoot10, setup));
    harness::reset_run();
    const harness::OwnCycles run = harness::own_cycles(kRoot10, 0x3D21B8, 0x3D21F8, setup);
    ASSERT_TRUE(run.o.finished);
    ASSERT_FALSE(run.o.calls.empty());
    EXPECT_EQ(run.o.calls[0].target, kIdentity);
    EXPECT_EQ(run.o.calls[0].a[0], kSp - 0x50);
    EXPECT_NE(product_with(run.o, kSp - 0x50), nullptr);  // M = the identity at sp
    EXPECT_EQ(rd32(node(10) + 0x3C), kOne);                // f12 = 1.0 handed to the root
    // Drawing adds one group of 4 to the 11 cycles of the skipped case. The traversal's own cost
    // is outside the counted address range.
    EXPECT_EQ(run.own, 4u + 4u + 4u + 3u);
    EXPECT_EQ(run.o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Scene, TwoRootsDrawnWithTheIdentityAndScaleOne) {
  // The routine asks for roots 0 and 1 whatever the count is, and the traversal refuses a number
  // that is not below it. With 0 built nodes the identity is still made, but no multiply uses it
  // and both scale words keep their marker.
  for (const u32 count : {2u, 1u, 0u}) {
    SCOPED_TRACE(count);
    harness::reset_run();
    const u32 frame_sp = kSp - 0x60;
    const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                   [count](EeContext& c) {
                                                     one_root_scene(count, 1);
                                                     wr32(node(0) + 0x0C, 0);
                                                     wr32(node(0) + 0x3C, 0x12345678u);
                                                     c.fpr[20] = 0xC0DE0020u;
                                                   }),
                               .writes = kWalkWrites};
    EXPECT_TRUE(harness::same_in_all_modes(kRoots, setup));
    harness::reset_run();
    const harness::OwnCycles run = harness::own_cycles(kRoots, 0x3D2168, 0x3D21B8, setup);
    ASSERT_TRUE(run.o.finished);
    ASSERT_FALSE(run.o.calls.empty());
    EXPECT_EQ(run.o.calls[0].target, kIdentity);
    EXPECT_EQ(run.o.calls[0].a[0], frame_sp);
    EXPECT_EQ(product_with(run.o, frame_sp) != nullptr, count > 0);
    // Roots 0 and 1 by number: each below the count gets 1.0.
    EXPECT_EQ(rd32(node(0) + 0x3C), count > 0 ? kOne : 0x12345678u);
    EXPECT_EQ(rd32(node(1) + 0x3C), count > 1 ? kOne : 0x12345678u);
    EXPECT_EQ(rd32(frame_sp + 0x50), 0xC0DE0020u);  // f20 saved, then restored
    EXPECT_EQ(run.o.ctx.fpr[20], 0xC0DE0020u);
    // The cost is the same for each count, because the range check belongs to the traversal and
    // not to this routine.
    EXPECT_EQ(run.own, 7u + 4u + 4u + 4u);
    EXPECT_EQ(run.o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Scene, TwoRootsFromTheirLastReturnPointRestoreF20AndTheFrame) {
  const u32 frame_sp = kSp - 0x60;
  const harness::Outcome o = harness::checked_run(0x3D21A4, {.init = from_marked(frame_sp, kGp,
                                                                                 [frame_sp](EeContext& c) {
                                                                                   // Entering after the second draw skips the prologue,
                                                                                   // so the return address at +0x40 and the saved f20
                                                                                   // at +0x50 are planted. f20 itself holds 1.0, the
                                                                                   // scale used for both roots, and the epilogue has to
                                                                                   // replace it with the caller's value.
                                                                                   wr64(frame_sp + 0x40, 0x1000);
                                                                                   wr32(frame_sp + 0x50, 0xC0DE0020u);
                                                                                   c.fpr[20] = kOne;
                                                                                 }),
                                                             .frame = 0x60});
  EXPECT_EQ(o.ctx.fpr[20], 0xC0DE0020u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 4u);
  EXPECT_TRUE(o.stores.empty());
  EXPECT_TRUE(o.calls.empty());
}

TEST_F(Scene, RecordTransformComposesIntoTheRecordMatrix) {
  const u32 frame_sp = kSp - 0xB0;
  const harness::OwnCycles run = harness::own_cycles(
      kTransform, 0x3D21F8, 0x3D2270,
      {.init = from_marked(kSp, kGp,
                           [](EeContext& c) {
                             // The record is filled with its own offsets, so the loop after the
                             // run can show that the word at +0x0C was cleared and the other words
                             // up to 0x6C were left alone.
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
  // This routine hands out the matrix that the record transform leaves at kRecordMatrix, so that
  // transform has to run first for the copy to be current. Here only the two addresses are
  // checked.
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
  // The host sum is used only for ordinary values. Two patterns of 0x00400000 would add to
  // 0x00800000 on the host, while the console treats both as zero, and an overflow gives
  // 0x7FFFFFFF instead of infinity. Those results are therefore written out as bits.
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
    // The first pass lets the wrap return the sum unchanged. The second returns -2.0 whatever it
    // was given, so the record must end with the wrap's answer and not with the sum passed to it.
    for (const u32 wrapped : {k.sum, 0xC0000000u}) {
      harness::reset_run();
      harness::script(kWrap, {.f0 = wrapped});
      const harness::Outcome o = harness::checked_run(
          kAccumulate, {.init = from_marked(kSp, kGp,
                                            [&k](EeContext& c) {
                                              // The increment is not in the record itself: the
                                              // word at +0x30 points to it. Different values on
                                              // both sides of +0x48 show that the two stores touch
                                              // only the accumulator.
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
                                         // The two destinations are reached through pointers at
                                         // +0x3B0 and +0x420. Each target has a marked word before
                                         // and after it, and the two floats are different
                                         // patterns, so swapped pointers or a store that is too
                                         // wide would be noticed.
                                         wr32(kRecord + 0x3B0, kRecord + 0x200);
                                         wr32(kRecord + 0x420, kRecord + 0x300);
                                         for (u32 k = 0x1FC; k < 0x208; k += 4) wr32(kRecord + k, 0x5A5A0000u | k);
                                         for (u32 k = 0x2FC; k < 0x308; k += 4) wr32(kRecord + k, 0x5A5A0000u | k);
                                         wr32(kGp - 0x7D80, 0xBF800000u);
                                         // The smallest denormal has to arrive as the same bits,
                                         // in memory and in f1. The routine may only load and
                                         // store it, since arithmetic on the console would turn it
                                         // into zero.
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
  // The list has one element besides the entries of the three ranges, so 1 is taken off before
  // comparing with 25, 12 and 20, in all 57 entries.
  EXPECT_EQ(entries.size() - 1, 25u + 12u + 20u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               // All registers are cleared first and sp and gp set afterwards; the
                               // other way round the loop would wipe them. A routine entered in
                               // its middle then finds null pointers and zero counts, which lets
                               // its loops end.
                               for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               // Every pointer register is 0: the words the routines read and
                               // write through them lie in the first page, all zero (no counts).
                               std::memset(ram(0), 0, 0x2000);
                               std::memset(ram(kGp - 0x8000), 0, 0x8000);
                               // The first scene record gets descriptor address 0, so a build
                               // started for scene 0 reads its counts from the cleared memory at
                               // the bottom and makes no nodes.
                               wr32(0x520FC0, 0);
                               // The 0xB0 bytes above sp are filled with the return address in all
                               // slots. Entries from routines with smaller frames then find 0x1000
                               // wherever their epilogue looks, without a list of slot offsets;
                               // the saved registers they reload get the same value.
                               for (u32 k = 0; k < kSweepFrame; k += 8) wr64(kSp + k, 0x1000);
                             },
                         .max_dispatches = 20000,
                         .writes = Spans{{0, 0x2000}, {kGp - 0x8000, 0x8000}, {0x1FB6100, 16}, kRecordPool} + kPools,
                         .frame = kSweepFrame};
  testsupport::StderrCapture quiet;  // the calls into unwritten routines report their miss
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(entries, s)));
}

}  // namespace
