// The model instance of a player record in unit 0x3AC000 (with the harness
// probes): the scale and the set-up calls, the node hierarchy and the joint
// slots. The units they call are recording stubs; the control block, the
// image entries, the node words T and the joint tables are fixtures.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/generated/003ac000/unit_3ac000.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u3ac000;

// Checks how a player record gets its model instance, from the scale down to the links between
// joints. The routines run as a chain: the instance set-up goes on into the node hierarchy, which
// goes on into the joints, so a test started at an early address sees the calls of the later
// stages as well. record_with() marks the record and the tests compare the nodes, slots and
// recorded stub arguments after the run. The order of the calls is part of what is checked, since
// a joint can be linked to a parent only through a slot that is already filled.
constexpr u32 kInstance = 0x3AF7D0, kNodes = 0x3AFE00, kExtra = 0x3AF9D8, kJoints = 0x3AFAA0, kJointsEnd = 0x3AFDA8;
constexpr u32 kLink = 0x366B68;
constexpr u32 kR = 0x879640 + 0xB8A0;  // player 1's record

// Joint nodes are 80 bytes apart, so node 17 is at R+0x630 + 1360 = R+0xB80. The slot array below
// holds their addresses, indexed by joint, not by node.
u32 joint_node(u32 b) { return kR + 0x630 + 80 * b; }
u32 slot(u32 t) { return kR + 0x8730 + 4 * t; }

// Clears the area below gp before a test, because the kind at gp-0x74D0 and the mode at gp-0x743A
// steer which calls and joints are expected.
class Joints : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }
};

// Record 1 with model 2, player number 1 and the kind; its slot array and
// nodes filled with marks.
void record_with(u16 kind, u16 code2e) {
  for (u32 k = 0; k < 0x100; ++k) ram(kR)[k] = static_cast<u8>(0x60 + k);
  // The fill runs from R+0x504 to R+0x9504 and so covers the joint nodes, the hierarchy nodes, the
  // slots and the vectors; 0xCC found there later means the word was not written. It must precede
  // any slot a test presets.
  std::memset(ram(kR + 0x504), 0xCC, 0x9000);
  wr16(kR + 0x20, 1);
  wr16(kR + 0x22, 2);
  wr16(kR + 0x2A, kind);
  wr16(kR + 0x2E, code2e);
  // The joint count lies beyond that fill and gets a mark of its own, which lets a test see that a
  // path stored no count.
  wr16(kR + 0xB050, 0x7777);
}

// The whole area below gp is permitted because the instance routine also stores a word at
// gp-0x6930.
harness::Spans writes() { return model_writes(kR) + harness::Spans{{kGp - 0x8000, 0x8000}}; }

// ---- 0x3AF7D0 -------------------------------------------------------------------------------------------

TEST_F(Joints, TheScaleIsTruncatedAndItsLowHalfwordSignExtended) {
  for (const float f : {1.0f, 2.5f, -1.0f, 20.0f, 1000.0f, 0.0f, -0.01f}) {
    SCOPED_TRACE(f);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kInstance, {.init = from_marked(kSp, kGp,
                                                                                    [f](EeContext& c) {
                                                                                      // The first argument settles the number of entries,
                                                                                      // which comes out as the value plus 98: -98 leaves
                                                                                      // none and -92 gives six.
                                                                                      place_model(-98, true);
                                                                                      record_with(3, 0);
                                                                                      wr32(kImage + 0xC, std::bit_cast<u32>(f));
                                                                                      c.gpr[a0].lo = kR;
                                                                                      c.gpr[a1].lo = kImage;
                                                                                    }),
                                                                .writes = writes()});
    // Truncation is toward zero, and then 16 bits are kept. 1.0 gives 40.96 and so 40, -0.01 gives
    // 0, and 1000.0 gives 40960 = 0xA000, which sign extends to -24576.
    const i32 s = static_cast<i32>(std::trunc((f * 4096.0f) / 100.0f));
    const u32 want = static_cast<u32>(static_cast<i32>(static_cast<i16>(s & 0xFFFF)));
    // The same scale is stored in two adjacent words.
    EXPECT_EQ(rd32(kR + 0x4FC), want);
    EXPECT_EQ(rd32(kR + 0x500), want);
    if (f == 1.0f) {
      EXPECT_EQ(want, 40u);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Joints, TheInstanceHandsOnTheSubBlocksAndCallsItsRowOfSetUps) {
  // variant 2: neither, by 0x800E (14 in its low bits) and 4 (one off 5)
  for (const int variant : {0, 1, 2}) {
    SCOPED_TRACE(variant);
    const bool five = variant == 1;
    harness::reset_run();
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [five, variant](EeContext& c) {
                                                 place_model(-98, true);
                                                 record_with(3, 0);
                                                 wr32(kImage + 0xC, 0x3F800000);
                                                 // Twenty words are walked and a zero word makes no
                                                 // call, so with just the first and last set,
                                                 // 0x3568E0 is called twice, with 0x700 and 0x713.
                                                 for (u32 w = 0; w < 20; ++w) wr32(kImage + 0x2C + 4 * w, w == 0 || w == 19 ? 0x700 + w : 0);
                                                 wr32(0x437E60 + 4, 0x5555);
                                                 // A negative halfword here shows that the last two
                                                 // set-ups receive it sign extended.
                                                 wr16(kR + 0x1E, 0xFFFE);
                                                 // The values 0x800E and 0x8005 match 14 and 5 in
                                                 // their low bits alone, so they must be treated as
                                                 // no match.
                                                 wr16(kGp - 0x743A, variant == 2 ? 0x800E : five ? 14 : 15);
                                                 wr16(kGp - 0x74D0, variant == 2 ? 4 : five ? 5 : 0x8005);
                                                 // A value that is neither 0 nor 1, so that the 0
                                                 // expected in two of the variants has to be stored
                                                 // by the routine.
                                                 wr32(kGp - 0x6930, 0x99);
                                                 c.gpr[a0].lo = kR;
                                                 c.gpr[a1].lo = kImage;
                                               }),
                           .writes = writes()};
    const harness::Outcome o = harness::checked_run(kInstance, s);
    // The 0x3B87F8 call comes from the node routine and the second 0x3B87B0 from the joint
    // routine. The eight set-ups run after the 18 links, so they find the joints in place.
    std::vector<u32> want = {0x3B87B0, 0x3B87C8, 0x3568E0, 0x3568E0, 0x3B87F8, 0x3B87B0};
    for (u32 t = 0; t < 18; ++t) want.push_back(kLink);
    for (u32 t : {0x347760u, 0x3564C8u, 0x3D8490u, 0x351E10u, 0x3519E0u, 0x3504C0u, 0x353668u, 0x353678u}) want.push_back(t);
    ASSERT_EQ(call_targets(o), want);
    EXPECT_EQ(o.calls[0].a[0], 2u);
    EXPECT_EQ(o.calls[1].a[0], 2u);
    EXPECT_EQ(o.calls[2].a[0], 0x700u);
    EXPECT_EQ(o.calls[2].a[1], 0x5555u);
    EXPECT_EQ(o.calls[3].a[0], 0x700u + 19);
    EXPECT_EQ(o.calls[4].a[0], 1u) << "T of player number 1";
    // Index of the first set-up: six calls before the links, then one link for each of the 18
    // standard joints.
    const size_t n = 6 + 18;
    EXPECT_EQ(o.calls[n].a[0], kR);
    EXPECT_EQ(o.calls[n + 1].a[0], kR);
    EXPECT_EQ(o.calls[n + 1].a[1], kControl);
    EXPECT_EQ(o.calls[n + 2].a[0], 0x00AB0C0Du);
    EXPECT_EQ(o.calls[n + 2].a[1], five ? 2u : 1u);
    EXPECT_EQ(o.calls[n + 3].a[0], kR);
    EXPECT_EQ(o.calls[n + 4].a[0], kR);
    EXPECT_EQ(o.calls[n + 4].a[1], kControl);
    EXPECT_EQ(o.calls[n + 5].a[0], kR);
    EXPECT_EQ(o.calls[n + 6].a[0], sx(0xFFFFFFFE));
    EXPECT_EQ(o.calls[n + 7].a[0], sx(0xFFFFFFFE));
    // This is the word at +0xB0 of the root block at R+0x560, the same offset at which a node
    // keeps its parent: the root has none.
    EXPECT_EQ(rd32(kR + 0x610), 0u);
    EXPECT_EQ(rd32(kR + 0xE60), kR + 0x560) << "no entries: node 0 keeps the root";
    EXPECT_EQ(rd32(kGp - 0x6930), five ? 1u : 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // Counts what is spent between the two addresses given, without the node and joint stages. The
    // terms add up to 335.
    EXPECT_EQ(harness::own_cycles(kInstance, kInstance, kExtra, s).own,
              // 48 to the loops; 18 zero words of 9 and two of 13, the heads and
              // tests 48; the links and calls 51.
              48u + 18 * 9 + 2 * 13 + 48 + 11 + 2 + 3 + 8 + 2 + 3 + 2 + 2 + 2 + 16);
  }
}

// ---- 0x3AFE00 -------------------------------------------------------------------------------------------

TEST_F(Joints, EachNodeLinksToItsParentAndTakesItsVectors) {
  // A negative value of either kind, -1 or 0x80000000, means the root. Node 2 names node 4, which
  // comes later, and node 5 names itself; both work because the parent's address is computed from
  // its index, not looked up in a finished node.
  const u32 parents[6] = {0xFFFFFFFF, 0, 4, 0x80000000, 1, 5};
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [&parents](EeContext& c) {
                                               place_model(-92, true);
                                               record_with(3, 0);
                                               for (u32 k = 0; k < 6; ++k) wr32(kImage + 0x7C + 32 * k, parents[k]);
                                               std::memset(ram(kNodeWords), 0xAB, 0x60);
                                               // The arguments are the record, the player number,
                                               // the model, the first node and the control block.
                                               // The first call hands on the player number and the
                                               // second the model.
                                               c.gpr[a0].lo = kR;
                                               c.gpr[a1].lo = 1;
                                               c.gpr[a2].lo = 2;
                                               c.gpr[a3].lo = kR + 0xDB0;
                                               c.gpr[t0].lo = kControl;
                                             }),
                         .writes = writes()};
  const harness::Outcome o = harness::checked_run(kNodes, s);
  ASSERT_GE(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[0].target, 0x3B87F8u);
  EXPECT_EQ(o.calls[0].a[0], 1u);
  EXPECT_EQ(o.calls[1].target, 0x3B87B0u) << "the joints follow";
  EXPECT_EQ(o.calls[1].a[0], 2u);
  const u32 nodes = kR + 0xDB0;
  for (u32 k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    const bool root = static_cast<i32>(parents[k]) < 0;
    // Nodes are 192 bytes apart and keep their parent at +0xB0, so node 4 with parent 1 holds
    // nodes + 192.
    EXPECT_EQ(rd32(nodes + 192 * k + 0xB0), root ? kR + 0x560 : nodes + 192 * parents[k]);
    // An entry carries two vectors of three words. The first goes to the record in steps of 64
    // bytes, the second to the packed node words in steps of 12; entry 3 gives 0x3001 to 0x3003
    // and 0x3004 to 0x3006.
    for (u32 w = 0; w < 3; ++w) {
      EXPECT_EQ(rd32(kR + 0x8800 + 64 * k + 4 * w), 0x1000 * k + 1 + w);
      EXPECT_EQ(rd32(kNodeWords + 12 * k + 4 * w), 0x1000 * k + 4 + w);
    }
    EXPECT_EQ(rd32(kR + 0x8800 + 64 * k + 12), 0xCCCCCCCCu);
  }
  // Nothing may be written past the sixth node, neither a seventh parent link nor a seventh vector
  // at 6 * 12 = 72.
  EXPECT_EQ(rd32(nodes + 192 * 6 + 0xB0), 0xCCCCCCCCu);
  EXPECT_EQ(rd32(kNodeWords + 72), 0xABABABABu);
  // 14 + 3 + 3, two roots of 31 and four of 33, 10.
  EXPECT_EQ(harness::own_cycles(kNodes, kNodes, 0x3AFF08, s).own, 20u + 2 * 31 + 4 * 33 + 10);
}

// ---- the joints ---------------------------------------------------------------------------------------

struct Kind {
  // One case of the joint routine: the inputs placed in the record and below gp, and the extra
  // joints, count and cycles they must lead to.
  const char* what;
  // The code at R+0x2E selects the offset table of the standard joints when it is 107. The
  // halfword at gp-0x74D0 suppresses some or all of the extra joints when it is exactly 5.
  u16 kind, code2e, gp74d0;
  std::vector<std::pair<u32, u32>> extra;  // (parent joint, new joint)
  u16 count;                               // R+0xB050 after
  bool onward;                             // ends at 0x34FBA0
  // Cycles spent inside the joint routine itself, without the extra-joint routine and the stubs.
  u64 own;
  u16 player = 1;                          // R+0x20, the player number
};

TEST_F(Joints, TheStandardJointsHangUnderTheRootAndTheKindAddsItsOwn) {
  // Extra joints are made in the listed order, which matters where one hangs under another: joint
  // 19 needs slot 18 filled first. With 5, kind 17 adds none and leaves the count at its mark
  // 0x7777, while kind 20 loses just its third joint and stores 20.
  const Kind cases[] = {
      {"kind 3", 3, 0, 0, {}, 18, false, 800},
      {"kind 17", 17, 0, 4, {{2, 18}, {18, 19}, {19, 20}}, 21, false, 815},
      {"kind 17 with 5", 17, 0, 5, {}, 0x7777, false, 800},
      {"kind 20", 20, 0, 0x105, {{12, 18}, {18, 19}, {2, 20}}, 21, true, 820},
      {"kind 20 with 5", 20, 0, 5, {{12, 18}, {18, 19}}, 20, true, 813},
      {"kind 20 with the code 107", 20, 107, 5, {{12, 18}, {18, 19}}, 20, true, 815},
      // 0x8005 is not 5, and the player number is handed on signed
      {"kind 17 with 0x8005", 17, 0, 0x8005, {{2, 18}, {18, 19}, {19, 20}}, 21, false, 815},
      {"kind 20 with 0x8005, player 0x8001", 20, 0, 0x8005, {{12, 18}, {18, 19}, {2, 20}}, 21, true, 820, 0x8001},
  };
  for (const Kind& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&k](EeContext& c) {
                                                 place_model(-92, true);
                                                 record_with(k.kind, k.code2e);
                                                 wr16(kR + 0x20, k.player);
                                                 wr16(kGp - 0x74D0, k.gp74d0);
                                                 c.gpr[a0].lo = kR;
                                                 c.gpr[a1].lo = 2;
                                               }),
                           .writes = writes()};
    const harness::Outcome o = harness::checked_run(kJoints, s);
    std::vector<u32> want = {0x3B87B0};
    for (u32 t = 0; t < 18; ++t) want.push_back(kLink);
    for (size_t e = 0; e < k.extra.size(); ++e) {
      want.push_back(kLink);
      want.push_back(0x34E640);
    }
    if (k.onward) want.push_back(0x34FBA0);
    ASSERT_EQ(call_targets(o), want);
    EXPECT_EQ(o.calls[0].a[0], 2u);
    const u32 offsets = k.code2e == 107 ? kOffsets107 : kOffsets;
    for (u32 t = 0; t < 18; ++t) {
      SCOPED_TRACE(t);
      // Standard joints use the nodes in reverse, joint 0 taking node 17 and joint 17 node 0. An
      // extra joint takes the node of its own number instead.
      const u32 b = 17 - t;
      EXPECT_EQ(rd32(slot(t)), joint_node(b));
      EXPECT_EQ(o.calls[1 + t].a[0], kR + 0x504) << "every entry's parent is negative";
      EXPECT_EQ(o.calls[1 + t].a[1], joint_node(b));
      // Three signed halfwords of an 8-byte table entry are widened to words at +0x18 of the node.
      for (u32 h = 0; h < 3; ++h)
        EXPECT_EQ(rd32(joint_node(b) + 0x18 + 4 * h), static_cast<u32>(static_cast<i16>(rd16(offsets + 8 * b + 2 * h))));
    }
    for (size_t e = 0; e < k.extra.size(); ++e) {
      const auto [j, nk] = k.extra[e];
      SCOPED_TRACE(nk);
      // Calls 0 to 18 are the model lookup and the standard links; from 19 on, each extra joint
      // adds a pair, the link and then 0x34E640.
      const harness::StubCall& link = o.calls[19 + 2 * e];
      // The parent is taken from its slot, so joint 18 under joint 12 is linked to node 17 - 12 =
      // 5.
      EXPECT_EQ(link.a[0], rd32(slot(j)));
      EXPECT_EQ(link.a[1], joint_node(nk));
      EXPECT_EQ(rd32(slot(nk)), joint_node(nk));
      EXPECT_EQ(o.calls[20 + 2 * e].a[0], nk);
      EXPECT_EQ(o.calls[20 + 2 * e].a[1], kR);
      // The extra joints' offsets come from the kind's table, whatever +0x2E says.
      EXPECT_EQ(rd32(joint_node(nk) + 0x18), 0xFFFF0000u | rd16(kOffsets + 8 * nk));
    }
    if (k.onward) {
      EXPECT_EQ(o.calls.back().a[0], sx(static_cast<u32>(static_cast<i16>(k.player)))) << "the player number";
    }
    EXPECT_EQ(rd16(kR + 0xB050), k.count);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(kJoints, kJoints, kJointsEnd, s).own, k.own);
  }
}

TEST_F(Joints, AParentJointFollowsTheEntryTables) {
  // Entries 0..5 with parents -5, 0, 1, 2, 1, -1; entry p's joint node y:
  // 17 (b0), 14, 40 (no joint's). Joint t has node 17 - t and entry
  // (17 - t) % 6, so joint 1 hangs under joint 3 before its slot is written,
  // joint 2 under slot 40, joint 3 under itself, joint 4 under joint 0 and
  // joint 7 under joint 3 again.
  const i32 parents[6] = {-5, 0, 1, 2, 1, -1};
  const u32 y[3] = {17, 14, 40};
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [&](EeContext& c) {
                                               place_model(-92, true);
                                               record_with(3, 0);
                                               for (u32 k = 0; k < 6; ++k) wr32(kImage + 0x7C + 32 * k, static_cast<u32>(parents[k]));
                                               for (u32 k = 0; k < 3; ++k) wr32(kEntryNode + 4 * k, y[k]);
                                               // Slot 40 belongs to no joint made here, so it gets
                                               // a recognisable value to show that it is read as it
                                               // stands.
                                               wr32(slot(40), 0x12340);
                                               c.gpr[a0].lo = kR;
                                               c.gpr[a1].lo = 2;
                                             }),
                         .writes = writes()};
  const harness::Outcome o = harness::checked_run(kJoints, s);
  ASSERT_EQ(o.calls.size(), 19u);
  // Joint 1 reads slot 3 while it still holds the fill, and the word arrives sign extended.
  const u64 unwritten = sx(0xCCCCCCCC);
  // Joint 3 finds its own node as parent, which fixes the order: a joint's slot is stored before
  // its parent is read. Joints 1 and 7 share entry 4 yet differ, because slot 3 was filled in
  // between.
  const u64 want[8] = {kR + 0x504, unwritten, 0x12340, joint_node(14), joint_node(17), kR + 0x504, kR + 0x504, joint_node(14)};
  for (u32 t = 0; t < 8; ++t) EXPECT_EQ(o.calls[1 + t].a[0], want[t]) << t;
  for (u32 t = 0; t < 18; ++t) EXPECT_EQ(o.calls[1 + t].a[1], joint_node(17 - t)) << t;
}

TEST_F(Joints, OneExtraJoint) {
  // positive: kind 5's offsets are the table of non-negative halfwords
  for (const bool positive : {false, true}) {
  SCOPED_TRACE(positive);
  harness::reset_run();
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [positive](EeContext& c) {
                                               place_model(-92, true);
                                               // The code 107 is set here although it must have no
                                               // effect: an extra joint takes its offsets through
                                               // the pointer kept for the kind.
                                               record_with(5, 107);
                                               if (positive) wr32(kKindOffsets + 4 * 5, kOffsets107);
                                               // The parent slot is preset with a plain mark, which
                                               // must reach the link call unchanged; the routine
                                               // does not check that it points to a node.
                                               wr32(slot(7), 0xABC0);
                                               c.gpr[a0].lo = kR;
                                               c.gpr[a1].lo = 7;
                                               c.gpr[a2].lo = 21;
                                             }),
                         .writes = writes()};
  const harness::Outcome o = harness::checked_run(kExtra, s);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kLink, 0x34E640}));
  EXPECT_EQ(o.calls[0].a[0], 0xABC0u);
  EXPECT_EQ(o.calls[0].a[1], joint_node(21));
  EXPECT_EQ(o.calls[1].a[0], 21u);
  EXPECT_EQ(o.calls[1].a[1], kR);
  EXPECT_EQ(rd32(slot(21)), joint_node(21));
  // For node 21 the negative table gives 0x9500 + h, widened to 0xFFFF9500 + h, and the other
  // gives 0x1500 + h, so both signs of the widening are covered.
  for (u32 h = 0; h < 3; ++h)
    EXPECT_EQ(rd32(joint_node(21) + 0x18 + 4 * h), positive ? 0x100 * 21 + h : 0xFFFF0000u | (0x8000 + 0x100 * 21 + h));
  EXPECT_EQ(rd32(joint_node(21) + 0x24), 0xCCCCCCCCu);
  EXPECT_EQ(o.cycles, 47u);
  }
}

// ---- the entries -------------------------------------------------------------------------------------------

TEST_F(Joints, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{kInstance, kJointsEnd}, {kNodes, 0x3AFF08}});
  EXPECT_EQ(entries.size() - 1, 16u + 2 + 12 + 3);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         place_model(-92, true);
                                         record_with(3, 0);
                                         // An entry behind the prologue reloads registers from a
                                         // frame it never filled. The two lowest words are set
                                         // after the fill because they are read as values of the
                                         // routine, not as saved registers.
                                         for (u32 off = 0; off < 0xB0; off += 8) wr64(kSp + off, 0x1000);
                                         wr32(kSp + 0x0, 1);
                                         wr32(kSp + 0x4, kPerModel);
                                         const u32 at = harness::sweep_address();
                                         // Defaults for entries in the instance routine. The
                                         // blocks below replace some of them, since the same saved
                                         // registers serve other purposes in the later routines,
                                         // and so must come after this loop.
                                         const std::pair<u32, u64> regs[] = {
                                             {a0, kR}, {a1, 2}, {a2, 1}, {a3, 1}, {t0, kControl}, {t1, 0}, {t2, kNodeWords},
                                             {t4, kR + 0x8800}, {v0, 0}, {v1, 0}, {s0, kR}, {s1, 2}, {s2, kControl},
                                             {s3, 0}, {s4, 0}, {s5, 0}, {s6, 0}, {s7, kImage}, {fp, 0x430004}};
                                         for (const auto& [r, v] : regs) c.gpr[r].lo = v;
                                         if (at >= kExtra && at < kJointsEnd) {
                                           for (const auto& [r, v] : {std::pair<u32, u64>{s1, kOffsets}, {s2, kControl + 0xC}, {s3, 1},
                                                                      {s4, kR + 0x8730}, {s5, 17}, {s6, joint_node(3)},
                                                                      {s7, kJointNodes}, {fp, 3}})
                                             c.gpr[r].lo = v;
                                           if (at == 0x3AFA50) {
                                             c.gpr[s1].lo = 5;
                                             c.gpr[s3].lo = kOffsets;
                                           }
                                           // Past this address s7 no longer holds the
                                           // joint-to-node table but the address of the joint
                                           // count in the record.
                                           if (at > 0x3AFC68) c.gpr[s7].lo = kR + 0xB050;
                                         }
                                         if (at == 0x3AF828) c.gpr[v0].lo = kControl;
                                         if (at >= kNodes) {
                                           // At 0x3AFE38 the entry count is still in its stored
                                           // form, -92; at the other entries the register already
                                           // holds the six it stands for.
                                           for (const auto& [r, v] : {std::pair<u32, u64>{s1, 2}, {s2, kR + 0xDB0}, {s3, kControl},
                                                                      {s4, at == 0x3AFE38 ? sx(static_cast<u32>(-92)) : 6},
                                                                      {a3, kR + 0xDB0}, {v0, kNodeWords}})
                                             c.gpr[r].lo = v;
                                         }
                                       }),
                   .writes = writes(),
                   .frame = 0xB0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(entries, s)));
}

}  // namespace
