// The attachment points and the figure slot table of unit 0x34C000 (with the
// harness probes); every other unit is a recording stub. The joint list at
// 0x4FC668 is game data: a fixture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;

// kSlot and kForPart follow kPositions, so the range from kPositions to kSlotsEnd covers all three
// in the sweep.
constexpr u32 kAttach = 0x34F288, kAttachEnd = 0x34F3D8, kPositions = 0x34FBA0, kSlot = 0x34FC68;
constexpr u32 kForPart = 0x34FC88, kSlotsEnd = 0x34FD10;
// A figure takes 0xB8A0 bytes, and its row in the slot table takes 160: five slots of 32.
constexpr u32 kFigures = 0x879640, kFigureBytes = 0xB8A0, kSlotTable = 0x8791A0, kJointList = 0x4FC668;
constexpr u32 kSp = 0x1F0000, kDescription = 0x100000;
using L = kit::UnitInfo<0x34C000>;

constexpr u32 figure(u32 i) { return kFigures + kFigureBytes * i; }
// Joints are 80 bytes apart from +0x630 of their figure. The slot copy reads three words at +24 of
// a joint, the attachment points three at +0x38.
constexpr u32 joint(u32 i, u32 j) { return figure(i) + 0x630 + 80 * j; }
// For example slot(1, 4) is 0x8791A0 + 160 + 128 = 0x8792C0. The index k is not limited, so
// slot(i, 5) is the first slot of the next figure.
constexpr u32 slot(u32 i, u32 k) { return kSlotTable + 160 * i + 32 * k; }

class Slots : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

// Leaving writes empty suits the routines that only compute an address; those that store pass
// their spans.
harness::Setup regs_run(std::function<void(EeContext&)> more, Spans writes = {}) {
  return {.init = from_marked(kSp, more), .writes = std::move(writes)};
}

TEST_F(Slots, FigureSlotAddresses) {
  // Figure 0xFFFFFFFF stands for -1: 32-bit wrapping puts its row 160 bytes below the table.
  const struct { u32 i, k, want; } cases[] = {
      {0, 0, 0x8791A0}, {1, 4, 0x8792C0}, {6, 4, 0x8791A0 + 960 + 128}, {3, 2, 0x8791A0 + 480 + 64},
      {0xFFFFFFFFu, 3, 0x8791A0 - 160 + 96}};
  for (const auto& k : cases) {
    const harness::Outcome o = harness::checked_run(kSlot, regs_run([&k](EeContext& c) {
                                                      c.gpr[a0].lo = k.i;
                                                      c.gpr[a1].lo = k.k;
                                                    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want) << k.i << " " << k.k;
    // A figure of -1 is multiplied signed: HI holds the product's sign.
    const i64 product = static_cast<i64>(static_cast<i32>(k.i)) * 160;
    // LO and HI each hold half of the product, sign-extended to 64 bits. For figure -1 the product
    // is -160, so LO ends in 0xFFFFFF60 and HI is all ones.
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(product)));
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(static_cast<u64>(product) >> 32)));
    EXPECT_EQ(o.cycles, 8u);
  }
}

TEST_F(Slots, SlotForPartOnlyWithTheSubstitutionBit) {
  constexpr u32 kFigure = 2;
  // Bit 0 alone decides: 0xFFFE sets every other bit and still gives no slot, while 0x8003 has
  // further bits set and behaves like 0x0001.
  for (const u16 bits : {u16{0x0000}, u16{0xFFFE}, u16{0x0001}, u16{0x8003}}) {
    const bool set = bits & 1;
    // Parts 4 and 7 lie just outside the two that have a slot, so they catch a test that is too
    // wide.
    for (u32 part = 4; part <= 7; ++part) {
      SCOPED_TRACE(testing::Message() << "bits " << std::hex << bits << " part " << std::dec << part);
      const harness::Setup s = regs_run([bits, part](EeContext& c) {
        wr16(figure(kFigure) + 0xB130, bits);
        c.gpr[a0].lo = kFigure;
        c.gpr[a1].lo = part;
      });
      const harness::Outcome o = harness::checked_run(kForPart, s);
      // Part 5 gets slot 0 and part 6 slot 1; any other part, or a clear bit, gives a null
      // address.
      const u32 want = !set ? 0 : part == 5 ? slot(kFigure, 0) : part == 6 ? slot(kFigure, 1) : 0;
      EXPECT_EQ(o.ctx.gpr[v0].lo, want);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      // The cost follows the path: 15 with the bit clear, 20 when neither part matches, 23 for
      // part 5 and 26 for part 6. kSlot lies below kForPart, outside the range counted, so its own
      // 8 cycles are not in these numbers.
      const u64 own = !set ? 15 : part == 5 ? 23 : part == 6 ? 26 : 20;
      EXPECT_EQ(harness::own_cycles(kForPart, kForPart, kSlotsEnd, s).own, own);
    }
  }
}

// Figure -1 lies below figure 0: its bit word and slots are found by signed
// products, whose HI the parts without a call leave as -1.
TEST_F(Slots, SlotForPartOfFigureMinusOne) {
  constexpr u32 kMinusOne = 0xFFFFFFFFu;
  // This is 0x879640 - 0xB8A0 + 0xB130 = 0x878ED0, clear of the slot row of figure -1, which
  // starts at 0x879100.
  const u32 bits = kFigures - kFigureBytes + 0xB130;
  // The signed product -1 x 0xB8A0 leaves all ones in HI, where an unsigned multiply would leave
  // 0xB89F. The product with 160 made for parts 5 and 6 has the same high half, so hi is equal in
  // all four cases.
  const struct { u16 bits; u32 part, want; u64 hi, own; } cases[] = {
      {0x8001, 5, 0x8791A0 - 160, ~0ull, 23},
      {0x8001, 6, 0x8791A0 - 160 + 32, ~0ull, 26},
      {0x8001, 4, 0, ~0ull, 20},
      {0x8000, 5, 0, ~0ull, 15},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "bits " << std::hex << k.bits << " part " << std::dec << k.part);
    const harness::Setup s = regs_run([&k, bits](EeContext& c) {
      wr16(bits, k.bits);
      c.gpr[a0].lo = sx(kMinusOne);
      c.gpr[a1].lo = k.part;
    });
    const harness::Outcome o = harness::checked_run(kForPart, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_EQ(o.ctx.hi.lo, k.hi);
    EXPECT_EQ(harness::own_cycles(kForPart, kForPart, kSlotsEnd, s).own, k.own);
  }
}

// Both indices are negative here: the figure's row and joints lie below the tables, and the fifth
// listed joint lies 80 bytes below that figure's joint 0.
TEST_F(Slots, SlotPositionsOfFigureMinusOneWithAJointOfMinusOne) {
  const u32 list[5] = {2, 0, 23, 9, 0xFFFFFFFFu};
  const u32 base = kFigures - kFigureBytes + 0x630, slots = kSlotTable - 160;
  const harness::Setup s{.init = from_marked(kSp,
                                             [&list, base, slots](EeContext& c) {
                                               std::memcpy(ram(kJointList), list, sizeof list);
                                               // Seven slots are filled for five that are written,
                                               // which leaves one guard slot on each side.
                                               std::memset(ram(slots - 32), 0x77, 32 * 7);
                                               // The loop starts at -1 to give that joint a value
                                               // too. With j + 1 in the high half, joint -1 holds
                                               // 1, 2, 3 and joint 23 holds 0x180001 to 0x180003,
                                               // so each copied word names its source.
                                               for (i32 j = -1; j < 24; ++j)
                                                 for (u32 w = 0; w < 3; ++w)
                                                   wr32(base + 80 * j + 24 + 4 * w, 0x10000u * (j + 1) + w + 1);
                                               c.gpr[a0].lo = sx(0xFFFFFFFFu);
                                             }),
                         .memory = {{ram(slots - 32), 32 * 7}},
                         .writes = {{slots, 160}}};
  const harness::Outcome o = harness::checked_run(kPositions, s);
  for (u32 k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    // The sum list[k] + 1 wraps to 0 for the entry 0xFFFFFFFF, which gives the 1, 2, 3 stored for
    // joint -1.
    for (u32 w = 0; w < 3; ++w) EXPECT_EQ(rd32(slots + 32 * k + 20 + 4 * w), 0x10000u * (list[k] + 1) + w + 1);
    // The copy fills the last 12 bytes of a slot, from +20 to +31; the 20 bytes before them must
    // keep their fill.
    for (u32 off = 0; off < 20; off += 4) EXPECT_EQ(rd32(slots + 32 * k + off), 0x77777777u);
  }
  EXPECT_EQ(rd32(slots - 4), 0x77777777u);
  // The word just past the row is the start of figure 0's first slot, so a sixth turn of the copy
  // would run into a neighbour.
  EXPECT_EQ(rd32(slots + 160), 0x77777777u);
  // HI: the last joint's -1 times 80; HI1: the figure's -1 times 0xB8A0.
  EXPECT_EQ(o.ctx.hi.lo, ~0ull);
  EXPECT_EQ(o.ctx.hi.hi, ~0ull);
  // The low word is -1 x 80 = -80, left by the last joint listed; the -1 must stay last in the
  // list for this to hold.
  EXPECT_EQ(o.ctx.lo.lo, sx(0xFFFFFFB0u));
  // The sum is 98, with 14 for each of the five slots. The run with ordinary indices costs the
  // same, so the sign of an index changes no path.
  EXPECT_EQ(o.cycles, 26u + 5u * 14u + 2u);
}

// The list is out of order on purpose of the check: slot k must take joint list[k] and not joint
// k. Slot 2 takes joint 17, for example, and holds 0x110001 to 0x110003.
TEST_F(Slots, SlotPositionsCopyTheListedJointsTranslations) {
  constexpr u32 kFigure = 1;
  const u32 list[5] = {0, 3, 17, 22, 5};
  const harness::Setup s{.init = from_marked(kSp,
                                             [&list](EeContext& c) {
                                               std::memcpy(ram(kJointList), list, sizeof list);
                                               std::memset(ram(slot(kFigure, 0) - 32), 0x77, 32 * 7);
                                               for (u32 j = 0; j < 24; ++j)
                                                 for (u32 w = 0; w < 3; ++w)
                                                   wr32(joint(kFigure, j) + 24 + 4 * w, 0x10000u * j + w + 1);
                                               c.gpr[a0].lo = kFigure;
                                             }),
                         .memory = {{ram(slot(kFigure, 0) - 32), 32 * 7}},
                         .writes = {{slot(kFigure, 0), 160}}};
  const harness::Outcome o = harness::checked_run(kPositions, s);
  for (u32 k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    for (u32 w = 0; w < 3; ++w) EXPECT_EQ(rd32(slot(kFigure, k) + 20 + 4 * w), 0x10000u * list[k] + w + 1);
    for (u32 off = 0; off < 20; off += 4) EXPECT_EQ(rd32(slot(kFigure, k) + off), 0x77777777u);
  }
  EXPECT_EQ(rd32(slot(kFigure, 0) - 4), 0x77777777u);
  // slot(1, 5) is the same address as slot(2, 0), so this guards the next figure's row.
  EXPECT_EQ(rd32(slot(kFigure, 5)), 0x77777777u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 26u + 5u * 14u + 2u);
}

// The pairs name joints by their first byte when the second is 0; kind 14
// takes joint 6 for 19; joints from 24 on change nothing.
TEST_F(Slots, AttachPointsCopyTheChosenJointsPositions) {
  // Only counts 1 and 2 copy anything: 1 handles the first pair alone, 2 handles both, and 0, 3
  // and 0x80 leave both points as they were. The pairs are judged separately, so a first one that
  // is refused does not stop the second.
  const struct {
    const char* what;
    u8 n;
    i16 kind;
    u8 pair1[2], pair2[2];
    // The bound is between 23, which is copied, and 24, which is not. Under kind 14 a 19 becomes
    // 6, while under kind 7 it stays 19.
    i32 first, second;  // the joint each point should hold, -1 for unchanged
    // A 0 here means the cycle count is not checked for that case.
    u64 cycles;
  } cases[] = {
      {"none", 0, 0, {5, 0}, {6, 0}, -1, -1, 8},
      {"three", 3, 0, {5, 0}, {6, 0}, -1, -1, 11},
      {"one", 1, 0, {5, 0}, {6, 0}, 5, -1, 30},
      {"two, 19 to 6, then 24", 2, 14, {19, 0}, {24, 0}, 6, -1, 42},
      {"two, a second byte, then 19 kept", 2, 7, {5, 1}, {19, 0}, -1, 19, 37},
      {"two, 23 and 0", 2, 14, {23, 0}, {0, 0}, 23, 0, 0},
      {"one, 19 kept under kind 7", 1, 7, {19, 0}, {6, 0}, 19, -1, 32},
      {"one, 24 is past the joints", 1, 0, {24, 0}, {6, 0}, -1, -1, 22},
      {"two, 24 then 19 to 6", 2, 14, {24, 0}, {19, 0}, -1, 6, 44},
      // Kind 0x800E is not 14; bytes 0x80+ are past the joints, or name none.
      {"two, top-bit bytes under kind 0x800E", 2, -32754, {0x80, 0}, {0x93, 0x80}, -1, -1, 25},
      {"a count of 0x80", 0x80, 14, {5, 0}, {6, 0}, -1, -1, 11},
      {"one, a second byte of 0x80", 1, 0, {5, 0x80}, {6, 0}, -1, -1, 16},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u32 r = figure(0);
    const harness::Setup s = regs_run(
        [&k, r](EeContext& c) {
          // Clearing comes first because the count, the kind, the pointer and both points lie in
          // these 0x200 bytes; the joints start later, at +0x630.
          std::memset(ram(r), 0, 0x200);
          ram(r + 0x118)[0] = k.n;
          wr16(r + 0x2A, static_cast<u16>(k.kind));
          // The pairs are reached through this pointer: the first is at +0x28 of the description
          // and the second at +0x2A.
          wr32(r + 0xC0, kDescription);
          std::memcpy(ram(kDescription + 0x28), k.pair1, 2);
          std::memcpy(ram(kDescription + 0x2A), k.pair2, 2);
          // The two points are at +0x190 and +0x1A8, three words each. The marker matches no
          // joint's value, so an unchanged point can be told from a copied one.
          for (u32 off : {0x190u, 0x194u, 0x198u, 0x1A8u, 0x1ACu, 0x1B0u}) wr32(r + off, 0xEEEEEEEEu);
          // Joints 24 and 25 are filled as well, so a bound set too high would show up as 0x1800
          // or more in a point.
          for (u32 j = 0; j < 26; ++j)
            for (u32 w = 0; w < 3; ++w) wr32(joint(0, j) + 0x38 + 4 * w, 0x100u * j + w);
          c.gpr[a0].lo = r;
        },
        {{r + 0x190, 12}, {r + 0x1A8, 12}});
    const harness::Outcome o = harness::checked_run(kAttach, s);
    for (u32 w = 0; w < 3; ++w) {
      // With joint 6 chosen, the three words must read 0x600, 0x601 and 0x602.
      EXPECT_EQ(rd32(r + 0x190 + 4 * w), k.first < 0 ? 0xEEEEEEEEu : 0x100u * k.first + w) << w;
      EXPECT_EQ(rd32(r + 0x1A8 + 4 * w), k.second < 0 ? 0xEEEEEEEEu : 0x100u * k.second + w) << w;
    }
    if (k.cycles) {
      EXPECT_EQ(o.cycles, k.cycles);
    }
  }
}

TEST_F(Slots, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kAttach, kAttachEnd}, {kPositions, kSlotsEnd}});
  // Two entries belong to the attachment range and six to the range of the three slot routines; as
  // in the probe's sweep, one element of the list is not counted.
  EXPECT_EQ(mine.size() - 1, 2u + 6u);
  const harness::Setup s{.init = from_marked(kSp,
                                             [](EeContext& c) {
                                               wr64(kSp, 0x1000);
                                               wr32(figure(0) + 0xC0, kDescription);
                                               // A count of 2 lets a run from the top of kAttach go
                                               // through both pairs.
                                               ram(figure(0) + 0x118)[0] = 2;
                                               // Twenty zero bytes make five list entries that all
                                               // name joint 0, so the copy loop reads inside figure
                                               // 0.
                                               std::memset(ram(kJointList), 0, 20);
                                               // kAttach expects the address of a figure in a0 and
                                               // the slot routines expect its index, hence the
                                               // choice by address. The t registers stand in for
                                               // values an entry inside a routine would find
                                               // already computed, such as the slot row, the joint
                                               // base, the list and the stride of 80.
                                               u12_unit::set_registers(
                                                   c, {{a0, harness::sweep_address() == kAttach ? figure(0) : 0},
                                                       {a1, 5},
                                                       {t0, 2},
                                                       {t1, kDescription},
                                                       {t3, 80},
                                                       {t5, slot(0, 0)},
                                                       {t6, joint(0, 0)},
                                                       {t7, 0},
                                                       {t8, kJointList},
                                                       {t9, 80}});
                                             }),
                         .max_dispatches = 1000,
                         .writes = {{figure(0) + 0x190, 12}, {figure(0) + 0x1A8, 12}, {slot(0, 0), 160}},
                         .frame = 32};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
