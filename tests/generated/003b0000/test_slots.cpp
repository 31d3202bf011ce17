// The slot and group tables of unit 0x3B0000 (with the harness probes): the
// tail of 0x3AFFE0 run from its head in unit 0x3AC000, the accessors, the
// count step, the slot reset and release, the gp halfwords, the sums and the
// merge of the per-slot input words. Unit 0x394000 is a stand-in whose
// 0x3977C0 answers by slot from the case's list; every other unit but
// 0x3AC000 is a recording stub. The tables, the words at 0x415748 and
// 0x415758 are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/003b0000/unit_3b0000.h"
#include "tests/generated/common/halting_run.h"

namespace {
// A namespace variable because the stub below is a free function that no fixture can reach. SetUp
// zeroes it, so every slot counts as free unless a test assigns its own four answers, as the merge
// cases do.
std::array<u64, 4> g_free_answer{};  // what 0x3977C0 answers for slot a0
}  // namespace

// Takes the place of the whole unit. The answer goes into v0 before stub_enter, which still has to
// run for this routine as well, since the merge test counts the recorded calls to 0x3977C0. The
// answers of 0x397828 and 0x3977B8 are set with harness::script instead.
void unit_00394000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x394000>;
  // Entry numbers start at 1, so 0 and anything past the table give target 0 rather than an index
  // outside I::addr.
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  if (target == 0x3977C0) c.gpr[ee_regs::v0].lo = g_free_answer[c.gpr[ee_regs::a0].lo & 3];
  harness::stub_enter(c, target, d);
}
HARNESS_UNIT_STEP(00394000)

namespace {

using namespace unit_test;
using namespace u3b0000;

// Read as a signed halfword this is -1. As a top it means an empty group, so the first append
// makes it 0; as a slot's group it means the slot belongs to none.
constexpr u16 kNone = 0xFFFF;

// Four slots and both groups with distinct, partly negative values.
void tables() {
  put_slot(0, {0x0000, 0x0001, 0x0000, 0x0003});
  put_slot(1, {kNone, 0x0000, 0x8001, 0x0000});
  put_slot(2, {0x0001, 0x0001, 0x0001, 0x8002});
  put_slot(3, {0x7FF0, 0x0000, 0x0000, 0x0005});
  put_group(0, {0x0000, 0x0003, 0x0001});
  put_group(1, {0x0002, 0x0002, 0x0000});
  // The two groups take 12 bytes, so this is the first halfword past them. The append test reads
  // it back to show that a store at the end of group 1 did not run over.
  wr16(kGroups + 12, 0x5A5A);
  wr16(kGroups + 14, 0xA5A5);
}

class Slots : public EveryUnitTest<kSp, kGp> {
 protected:
  void SetUp() override {
    EveryUnitTest::SetUp();
    g_free_answer = {0, 0, 0, 0};
  }
  // Hides the base run to give it a default: the spans a routine may write are the two tables. A
  // test whose routine stores anywhere else has to pass its own spans or add to these.
  harness::Outcome run(u32 routine, std::function<void(EeContext&)> init, const harness::Spans& writes = kTableWrites) {
    return EveryUnitTest::run(routine, std::move(init), writes);
  }
};

// ---- the tail of 0x3AFFE0 ------------------------------------------------------------------------

TEST_F(Slots, AppendsFillAGroupAndAThirdLandsOnTheTopField) {
  // The new top is the old one plus 1, and the member goes to group + 2 * top. A first member is
  // stored in both member fields: top -1 becomes 0 and slot 2 gives {2, 2, 0}. A third has top 2,
  // whose address is group + 4, the top itself: {2, 1, 1} with slot 3 first gets top 2, then 3
  // over it. The 0x100000000 row shows that the selector is tested as a full 64-bit register, not
  // by its low word.
  const struct {
    const char* what;
    u64 which;  // 0: the chosen group, else the group itself
    u32 k, g;
    Group before, after;
    u64 cycles;
  } cases[] = {
      {"first of group 0", 0, 2, 0, {0x7777, 0x7777, kNone}, {2, 2, 0}, 4 + 24},
      {"second of group 0", 0, 1, 0, {2, 2, 0}, {2, 1, 1}, 4 + 23},
      {"third of group 0", 0, 3, 0, {2, 1, 1}, {2, 1, 3}, 4 + 23},
      {"first of group 1", 1, 3, 1, {0x8000, 0x8000, kNone}, {3, 3, 0}, 7 + 21},
      {"second of group 1", 0x100000000, 0, 1, {3, 3, 0}, {3, 0, 1}, 7 + 20},
      {"third of group 1", 1, 0, 1, {3, 0, 1}, {3, 0, 0}, 7 + 20},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Group other = {0x1234, 0x8765, 0x4321};
    const harness::Outcome o = run(0x3AFFE0, [&](EeContext& c) {
      tables();
      // group and chosen group disagree so that the wrong one shows
      put_slot(k.k, {static_cast<u16>(k.which ? k.g : 1 - k.g), static_cast<u16>(k.which ? 1 - k.g : k.g), 0x8111,
                     0x8222});
      put_group(k.g, k.before);
      put_group(1 - k.g, other);
      c.gpr[a0].lo = k.which;
      c.gpr[a1].lo = k.k;
    });
    EXPECT_TRUE(get_group(k.g) == k.after);
    EXPECT_TRUE(get_group(1 - k.g) == other);
    const Slot s = get_slot(k.k);
    // With a zero selector the routine copies the chosen group into the slot's group field.
    // Otherwise the field already held g and the chosen one keeps its other value. The last two
    // fields must come through unchanged in both cases.
    EXPECT_EQ(s.group, k.g);
    EXPECT_EQ(s.chosen, k.which ? 1 - k.g : k.g);
    EXPECT_EQ(s.active, 0x8111);
    EXPECT_EQ(s.count, 0x8222);
    EXPECT_EQ(rd16(kGroups + 12), 0x5A5A);
    // The cast back to 16 bits matters for an empty group: 0xFFFF + 1 has to wrap to 0, not become
    // 0x10000. The register check below then widens the result as a signed halfword.
    const u16 top = static_cast<u16>(k.before.top + 1);
    EXPECT_EQ(o.ctx.gpr[a2].lo, sx(static_cast<u32>(static_cast<i32>(static_cast<i16>(top)))));
    EXPECT_EQ(o.ctx.gpr[a0].lo, group(k.g) + 4);
    EXPECT_EQ(o.ctx.gpr[v0].lo, group(k.g) + 2u * top);
    EXPECT_EQ(o.ctx.gpr[t0].lo, 6u * k.g);
    EXPECT_EQ(o.ctx.gpr[t1].lo, kGroups);
    EXPECT_EQ(o.ctx.lo.lo, 6u * k.g);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// A chosen group of -1 is a signed halfword: its fields lie 6 bytes below
// group 0, in slot 3's (its top is slot 3's count); the product's HI is -1.
TEST_F(Slots, AnAppendToGroupMinusOneGoesBelowTheGroups) {
  const harness::Outcome o = run(0x3AFFE0, [](EeContext& c) {
    tables();
    put_slot(0, {0x1234, kNone, 0x8111, 0x8222});
    // Group -1 starts at kGroups - 6, which is slot 3 plus 2. Its member 0 is therefore slot 3's
    // chosen field, its member 1 the active field and its top the count. The count of 1 becomes 2,
    // and the member address kGroups - 6 + 2 * 2 is that same count, so slot number 0 replaces it.
    put_slot(3, {0x1111, 0x2222, 0x3333, 0x0001});
    c.gpr[a0].lo = 0;
    c.gpr[a1].lo = 0;
  });
  const Slot s0 = get_slot(0), s3 = get_slot(3);
  EXPECT_EQ(s0.group, kNone);
  EXPECT_EQ(s0.chosen, kNone);
  EXPECT_EQ(s3.active, 0x3333) << "group -1's +2";
  EXPECT_EQ(s3.count, 0u) << "its top made 2, then the member 0 stored over it";
  EXPECT_TRUE(get_group(0) == (Group{0x0000, 0x0003, 0x0001}));
  EXPECT_EQ(o.ctx.gpr[a2].lo, 2u);
  EXPECT_EQ(o.ctx.gpr[t0].lo, sx(static_cast<u32>(-6)));
  EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(-6)));
  EXPECT_EQ(o.ctx.hi.lo, sx(0xFFFFFFFFu));
  EXPECT_EQ(o.ctx.gpr[v0].lo, kGroups - 2u);
  EXPECT_EQ(o.cycles, 4u + 23);
}

// A top of 0x7FFF made 0x8000 is a signed halfword: the member goes 0x10000
// bytes below the group, and the top keeps 0x8000.
TEST_F(Slots, AnAppendPastTop0x7FFFGoesBelowTheGroup) {
  for (u32 g = 0; g < 2; ++g) {
    SCOPED_TRACE(g);
    // The new top 0x8000 is -32768 as a signed halfword, and twice that is -0x10000. An unsigned
    // read would put the member 0x10000 bytes above the group instead.
    const u32 below = group(g) - 0x10000;
    const harness::Outcome o = run(
        0x3AFFE0,
        [&](EeContext& c) {
          tables();
          put_slot(2, {static_cast<u16>(1 - g), static_cast<u16>(g), 0x8111, 0x8222});
          put_group(g, {0x1357, 0x2468, 0x7FFF});
          // Fills the target with a known word, so that the check of the upper half, still 0x9ABC,
          // proves the store is a halfword and not a word. This address lies outside the tables,
          // hence the extra span of 2 bytes.
          wr32(below, 0x9ABCDEF0);
          c.gpr[a0].lo = 0;
          c.gpr[a1].lo = 2;
        },
        kTableWrites + harness::Spans{{below, 2}});
    EXPECT_TRUE(get_group(g) == (Group{0x1357, 0x2468, 0x8000}));
    EXPECT_EQ(rd16(below), 2u);
    EXPECT_EQ(rd16(below + 2), 0x9ABCu);
    EXPECT_TRUE(get_slot(2) == (Slot{static_cast<u16>(g), static_cast<u16>(g), 0x8111, 0x8222}));
    EXPECT_EQ(o.ctx.gpr[a2].lo, sx(0xFFFF8000));
    EXPECT_EQ(o.ctx.gpr[v0].lo, below);
    EXPECT_EQ(o.cycles, 4u + 23);
  }
}

// ---- the accessors --------------------------------------------------------------------------------

TEST_F(Slots, TheFieldAccessorsReadAndWriteTheirSignedHalfwords) {
  for (u32 k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    // A nonzero selector picks the group field at +0, zero the chosen group at +2. The group
    // values start at 0x8010 and the chosen ones at 0x7020, so one read must sign-extend and the
    // other must stay positive: slot 2 gives 0xFFFF8012 extended to 64 bits, or 0x7022.
    for (u64 which : {u64{0}, u64{1}}) {
      harness::Outcome o = run(0x3B0078, [&](EeContext& c) {
        for (u32 i = 0; i < 4; ++i) put_slot(i, {static_cast<u16>(0x8010 + i), static_cast<u16>(0x7020 + i), 0, 0});
        c.gpr[a0].lo = which;
        c.gpr[a1].lo = k;
      });
      EXPECT_EQ(o.ctx.gpr[v0].lo, which ? sx(0xFFFF8010 + k) : u64{0x7020 + k});
      EXPECT_EQ(o.ctx.gpr[v1].lo, slot(k) + (which ? 0 : 2));
      EXPECT_EQ(o.cycles, which ? 7u : 8u);
      o = run(0x3B00A8, [&](EeContext& c) {
        for (u32 i = 0; i < 4; ++i) put_slot(i, {0x1111, 0x2222, 0x3333, 0x4444});
        c.gpr[a0].lo = which;
        c.gpr[a1].lo = k;
        // The upper half 0xABCD must be dropped; 0x8765 alone may reach the selected field. All
        // four slots are compared afterwards, so a wrong index or field shows as well.
        c.gpr[a2].lo = 0xABCD8765;
      });
      for (u32 i = 0; i < 4; ++i) {
        const Slot want = i == k ? Slot{static_cast<u16>(which ? 0x8765 : 0x1111), static_cast<u16>(which ? 0x2222 : 0x8765),
                                        0x3333, 0x4444}
                                 : Slot{0x1111, 0x2222, 0x3333, 0x4444};
        EXPECT_TRUE(get_slot(i) == want) << i;
      }
      EXPECT_EQ(o.cycles, which ? 7u : 8u);
    }
    harness::Outcome o = run(0x3B00D8, [&](EeContext& c) {
      for (u32 i = 0; i < 4; ++i) put_slot(i, {0x1111, 0x2222, 0x3333, 0x4444});
      c.gpr[a0].lo = k;
      c.gpr[a1].lo = 0x9ABC;
    });
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(get_slot(i).active, i == k ? 0x9ABC : 0x3333);
    EXPECT_EQ(o.cycles, 5u);
    // The getters of the active field at +4 and the count at +6 share one check, and the field
    // offset selects the expected value: negative for the first, positive for the second. Both
    // leave 8 * k, the slot's byte offset, in a0.
    for (const auto& [routine, field] : {std::pair<u32, u32>{0x3B00F0, 4}, {0x3B0108, 6}}) {
      o = run(routine, [&](EeContext& c) {
        for (u32 i = 0; i < 4; ++i) put_slot(i, {0x1010, 0x2020, static_cast<u16>(0x8030 + i), static_cast<u16>(0x7040 + i)});
        c.gpr[a0].lo = k;
      });
      EXPECT_EQ(o.ctx.gpr[v0].lo, field == 4 ? sx(0xFFFF8030 + k) : u64{0x7040 + k});
      EXPECT_EQ(o.ctx.gpr[a0].lo, 8u * k);
      EXPECT_EQ(o.cycles, 5u);
    }
  }
  // The getter of a group's top. Group 0 holds 0x8003, which must come back sign-extended, and
  // group 1 holds a plain 6, so a wrong group index gives a clearly different answer.
  for (u32 g = 0; g < 2; ++g) {
    const harness::Outcome o = run(0x3B01B0, [&](EeContext& c) {
      put_group(0, {1, 2, 0x8003});
      put_group(1, {4, 5, 0x0006});
      c.gpr[a0].lo = g;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, g ? u64{6} : sx(0xFFFF8003));
    EXPECT_EQ(o.ctx.gpr[a0].lo, 6u * g);
    EXPECT_EQ(o.ctx.gpr[v1].lo, group(g));
    EXPECT_EQ(o.cycles, 7u);
  }
}

TEST_F(Slots, TheGroupResetAndTheCountClearTouchOnlyTheirFields) {
  for (u32 g = 0; g < 2; ++g) {
    const harness::Outcome o = run(0x3B0298, [&](EeContext& c) {
      tables();
      c.gpr[a0].lo = g;
    });
    EXPECT_TRUE(get_group(g) == (Group{kNone, kNone, kNone}));
    EXPECT_TRUE(get_group(1 - g) == (g ? Group{0, 3, 1} : Group{2, 2, 0}));
    EXPECT_EQ(o.cycles, 10u);
  }
  // Group -1 (signed): the three halfwords 6 bytes below group 0, slot 3's
  // last three; the product's HI is -1.
  {
    const harness::Outcome o = run(0x3B0298, [](EeContext& c) {
      tables();
      c.gpr[a0].lo = sx(0xFFFFFFFFu);
    });
    // Slot 3's first field at kGroups - 8 lies just below the 6 bytes of group -1, so 0x7FF0 has
    // to survive while the other three fields become -1.
    EXPECT_TRUE(get_slot(3) == (Slot{0x7FF0, kNone, kNone, kNone}));
    EXPECT_TRUE(get_group(0) == (Group{0, 3, 1}));
    EXPECT_EQ(o.ctx.hi.lo, sx(0xFFFFFFFFu));
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(-6)));
  }
  // The count clear takes no argument and walks all four slots. It zeroes the halfword at +6 of
  // each and leaves the other fields and the groups alone. The expected cycles are 4 to start, 7
  // for each slot and 2 to end.
  const harness::Outcome o = run(0x3B0260, [](EeContext&) { tables(); });
  EXPECT_TRUE(get_slot(0) == (Slot{0x0000, 0x0001, 0x0000, 0}));
  EXPECT_TRUE(get_slot(1) == (Slot{kNone, 0x0000, 0x8001, 0}));
  EXPECT_TRUE(get_slot(2) == (Slot{0x0001, 0x0001, 0x0001, 0}));
  EXPECT_TRUE(get_slot(3) == (Slot{0x7FF0, 0x0000, 0x0000, 0}));
  EXPECT_TRUE(get_group(0) == (Group{0, 3, 1}));
  EXPECT_EQ(o.ctx.gpr[a0].lo, 4u);
  EXPECT_EQ(o.cycles, 4u + 4 * 7 + 2);
}

// ---- the count step --------------------------------------------------------------------------------

TEST_F(Slots, TheCountStepLowersTheHighestPositiveMemberAtMostOnce) {
  // The walk starts at the member the top points to and goes down to member 0. The first count
  // above zero, read signed, loses 1 and ends it. With {1, 2, 1} slot 2 is looked at first: a
  // count of 1 becomes 0 and slot 1 keeps its 3, but 0xFFFF is -1, so slot 1 goes from 3 to 2. A
  // member passed over costs 11 cycles, a lowered one 10. Slots 0 and 3 are not members and must
  // keep their 5.
  const struct {
    const char* what;
    Group g;
    std::array<u16, 4> counts, after;
    u64 cycles;
  } cases[] = {
      {"empty group", {1, 2, kNone}, {5, 5, 5, 5}, {5, 5, 5, 5}, 18},
      {"no positive count", {1, 2, 1}, {5, 0, 0x8000, 5}, {5, 0, 0x8000, 5}, 18 - 4 + 5 + 2 * 11 + 4},
      {"top member first", {1, 2, 1}, {5, 3, 1, 5}, {5, 3, 0, 5}, 18 - 4 + 5 + 10 + 4},
      {"down to the first", {1, 2, 1}, {5, 3, 0xFFFF, 5}, {5, 2, 0xFFFF, 5}, 18 - 4 + 5 + 11 + 10 + 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    for (u32 g = 0; g < 2; ++g) {
      const harness::Outcome o = run(0x3B0120, [&](EeContext& c) {
        for (u32 i = 0; i < 4; ++i) put_slot(i, {0x0101, 0x0202, 0x0303, k.counts[i]});
        put_group(g, k.g);
        put_group(1 - g, {0, 3, 1});
        c.gpr[a0].lo = g;
      });
      for (u32 i = 0; i < 4; ++i) EXPECT_TRUE(get_slot(i) == (Slot{0x0101, 0x0202, 0x0303, k.after[i]})) << i;
      EXPECT_TRUE(get_group(g) == k.g);
      EXPECT_EQ(o.cycles, k.cycles);
    }
  }
}

// A member of -1 (signed) has its count 8 bytes below slot 0's, 2 bytes
// before the slot table.
TEST_F(Slots, TheCountStepTakesAMemberOfMinusOneSigned) {
  for (u32 g = 0; g < 2; ++g) {
    SCOPED_TRACE(g);
    const harness::Outcome o = run(
        0x3B0120,
        [&](EeContext& c) {
          for (u32 i = 0; i < 4; ++i) put_slot(i, {0x0101, 0x0202, 0x0303, static_cast<u16>(i == 2 ? 0 : 7)});
          // Member -1 has its count at kSlots + 6 - 8 = kSlots - 2. Member 1, slot 2, has a count
          // of 0 and is passed over, so the walk reaches this halfword and lowers 3 to 2. The
          // halfword before it is a marker that must not change.
          wr16(kSlots - 2, 3);
          wr16(kSlots - 4, 0x5A5A);
          put_group(g, {kNone, 2, 1});
          put_group(1 - g, {0, 3, 1});
          c.gpr[a0].lo = g;
        },
        kTableWrites + harness::Spans{{kSlots - 2, 2}});
    EXPECT_EQ(rd16(kSlots - 2), 2u);
    EXPECT_EQ(rd16(kSlots - 4), 0x5A5Au);
    for (u32 i = 0; i < 4; ++i) EXPECT_TRUE(get_slot(i) == (Slot{0x0101, 0x0202, 0x0303, static_cast<u16>(i == 2 ? 0 : 7)})) << i;
    EXPECT_EQ(o.ctx.gpr[a3].lo, kSlots - 2);
    EXPECT_EQ(o.cycles, 18u - 4 + 5 + 11 + 10 + 4);
  }
}

// ---- the slot reset and release ---------------------------------------------------------------------

TEST_F(Slots, TheSlotResetTakesTheGroupOnlyWithAFlagAndTheChosenBitByTheAnswer) {
  // A zero flag stores -1 as the group whatever a2 holds; a nonzero one stores a2's low half
  // 0x8005. The flag 0x100000000 counts as set, so all 64 bits are tested. The chosen bit comes
  // from the scripted answer of 0x397828, with negative answers among the cases. The active and
  // count fields end at 0 in every row.
  const struct {
    u64 flag, answer;
    u32 k;
    u16 group, chosen;
  } cases[] = {
      {0, 3, 2, kNone, 1},        {0, 2, 2, kNone, 0},         {1, 3, 1, 0x8005, 0},
      {1, 2, 1, 0x8005, 1},       {0x100000000, 7, 3, 0x8005, 1}, {1, sx(0x80000000), 2, 0x8005, 0},
      {1, sx(0xFFFFFFFF), 1, 0x8005, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.flag << " " << k.answer << " " << k.k);
    harness::script(0x397828, {.v0 = k.answer, .f0 = 0, .writes = {}});
    const harness::Outcome o = run(0x3B01D0, [&](EeContext& c) {
      tables();
      c.gpr[a0].lo = k.flag;
      c.gpr[a1].lo = k.k;
      c.gpr[a2].lo = 0x8005;
    });
    EXPECT_TRUE(get_slot(k.k) == (Slot{k.group, k.chosen, 0, 0}));
    // The counts of the other slots must still be those that tables() wrote, which shows that the
    // reset indexes one slot and does not sweep the table.
    for (u32 i = 0; i < 4; ++i) {
      if (i == k.k) continue;
      EXPECT_EQ(get_slot(i).count, (std::array<u16, 4>{3, 0, 0x8002, 5})[i]);
    }
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, 0x397828u);
    EXPECT_EQ(o.calls[0].a[1], k.k);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, at, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 15u + 15);
  }
}

// Slots 2 and 3 are in group 1 and are reset in that order, one call of 0x397828 each. Slot 0 has
// 1 as its chosen group but 0 as its group and stays as it was, so the match is on the group
// field. The released slots end with group -1, as in a slot reset with a zero flag.
TEST_F(Slots, TheGroupReleaseResetsOnlyTheSlotsOfItsGroup) {
  harness::script(0x397828, {.v0 = 3, .f0 = 0, .writes = {}});
  const harness::Outcome o = run(0x3B02C8, [](EeContext& c) {
    tables();
    put_slot(3, {0x0001, 0x0000, 0x0007, 0x0009});
    c.gpr[a0].lo = 1;
  });
  EXPECT_TRUE(get_group(1) == (Group{kNone, kNone, kNone}));
  EXPECT_TRUE(get_group(0) == (Group{0, 3, 1}));
  EXPECT_TRUE(get_slot(0) == (Slot{0x0000, 0x0001, 0x0000, 0x0003}));
  EXPECT_TRUE(get_slot(1) == (Slot{kNone, 0x0000, 0x8001, 0x0000}));
  EXPECT_TRUE(get_slot(2) == (Slot{kNone, 1, 0, 0}));
  EXPECT_TRUE(get_slot(3) == (Slot{kNone, 1, 0, 0}));
  EXPECT_EQ(call_targets(o), (std::vector<u32>{0x397828, 0x397828}));
  EXPECT_EQ(o.calls[0].a[1], 2u);
  EXPECT_EQ(o.calls[1].a[1], 3u);
  EXPECT_EQ(o.calls[0].a[2], 1u);
}

// ---- the gp halfwords ------------------------------------------------------------------------------

TEST_F(Slots, TheGpHalfwordsAreReadSignedAndTheFlagTogglesUnsigned) {
  // These halfwords are reached by a negative offset from gp. The sum is made in 64 signed bits
  // and cut back to a 32-bit address.
  const auto gp_half = [](i32 off) { return static_cast<u32>(static_cast<i64>(kGp) + off); };
  harness::Outcome o = run(0x3B0378, [](EeContext& c) { c.gpr[a0].lo = 0x12348001; }, {{gp_half(-0x636E), 2}});
  EXPECT_EQ(rd16(gp_half(-0x636E)), 0x8001);
  EXPECT_EQ(o.cycles, 2u);
  o = run(0x3B0340, [&](EeContext&) { wr16(gp_half(-0x636E), 0x8001); });
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFF8001));
  // The toggle flips bit 0 and keeps the rest: 0x8001 becomes 0x8000 and 0x7FFE becomes 0x7FFF. It
  // returns the new value zero-extended, while the reader at 0x3B0348 sign-extends the same
  // halfword, so 0x8001 tells the two widenings apart.
  for (u16 flag : {u16{0x8001}, u16{0x0000}, u16{0x7FFE}}) {
    o = run(0x3B0358, [&](EeContext&) { wr16(gp_half(-0x6372), flag); }, {{gp_half(-0x6372), 2}});
    EXPECT_EQ(rd16(gp_half(-0x6372)), flag ^ 1);
    EXPECT_EQ(o.ctx.gpr[v0].lo, u64{static_cast<u16>(flag ^ 1)});
    EXPECT_EQ(o.cycles, 4u);
    o = run(0x3B0348, [&](EeContext&) { wr16(gp_half(-0x6372), flag); });
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(static_cast<i32>(static_cast<i16>(flag)))));
    EXPECT_EQ(o.cycles, 2u);
  }
  // The answer is wider than the halfword it is stored in: the low half 0x8765 must be kept and
  // 0x1234 dropped. The getter that follows then returns it sign-extended.
  harness::script(0x3977B8, {.v0 = 0x12348765, .f0 = 0, .writes = {}});
  o = run(0x3B07F8, [](EeContext&) {}, {{gp_half(-0x6370), 2}});
  EXPECT_EQ(rd16(gp_half(-0x6370)), 0x8765);
  EXPECT_EQ(call_targets(o), std::vector<u32>{0x3977B8});
  EXPECT_EQ(o.cycles, 8u);
  o = run(0x3B0818, [&](EeContext&) { wr16(gp_half(-0x6370), 0x8765); });
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFF8765));
  EXPECT_EQ(o.cycles, 2u);
}

TEST_F(Slots, TheGroupGlobalsAreResetAroundTheirTwoCalls) {
  const auto at = [](i32 off) { return static_cast<u32>(static_cast<i64>(kGp) + off); };
  for (u32 g = 0; g < 2; ++g) {
    const harness::Outcome o = run(
        0x3B0380,
        [&](EeContext& c) {
          // Each base holds a pair of halfwords, one per group, and both are filled with different
          // markers. Afterwards the entry of group g must hold its start value, and the other must
          // keep its marker: 0x9999 when g is 0, 0x8888 when g is 1.
          for (i32 base : {-0x7470, -0x7440, -0x7428, -0x6E48}) {
            wr16(at(base), 0x8888);
            wr16(at(base + 2), 0x9999);
          }
          c.gpr[a0].lo = g;
        },
        {{at(-0x7470 + 2 * static_cast<i32>(g)), 2},
         {at(-0x7440 + 2 * static_cast<i32>(g)), 2},
         {at(-0x7428 + 2 * static_cast<i32>(g)), 2},
         {at(-0x6E48 + 2 * static_cast<i32>(g)), 2},
         {0x4157F8 + 8 * g, 2}});
    const std::pair<i32, u16> want[] = {{-0x7470, 0}, {-0x7440, 1}, {-0x7428, 0}, {-0x6E48, 0}};
    for (const auto& [base, v] : want) {
      EXPECT_EQ(rd16(at(base + 2 * static_cast<i32>(g))), v) << base;
      EXPECT_EQ(rd16(at(base + 2 * (1 - static_cast<i32>(g)))), g ? 0x8888 : 0x9999) << base;
    }
    // 0x3AE738 runs real (unit 0x3AC000); 0x3BA520 is a stub.
    EXPECT_EQ(call_targets(o), std::vector<u32>{0x3BA520});
    EXPECT_EQ(o.calls[0].a[0], g);
  }
}

// ---- the join ----------------------------------------------------------------------------------------

TEST_F(Slots, AJoinGoesOnAtTheGroupSetUpOnlyForTheFirstMember) {
  // The append runs for real in unit 0x3AC000, so it leaves no recorded call. A top of -1 becomes
  // 0 and the join goes on to 0x3CB8E0; a top of 0 becomes 1 and nothing more is called. The slot
  // starts with group -1 and chosen group 1, so its group field shows that the chosen one was
  // joined.
  for (bool first : {true, false}) {
    SCOPED_TRACE(first);
    const harness::Outcome o = run(0x3B03F8, [&](EeContext& c) {
      tables();
      put_slot(1, {kNone, 1, 0, 0});
      put_group(1, first ? Group{0x7777, 0x7777, kNone} : Group{2, 2, 0});
      c.gpr[a1].lo = 1;
    });
    EXPECT_TRUE(get_group(1) == (first ? Group{1, 1, 0} : Group{2, 1, 1}));
    EXPECT_EQ(get_slot(1).group, 1);
    if (first) {
      ASSERT_EQ(call_targets(o), std::vector<u32>{0x3CB8E0});
      EXPECT_EQ(o.calls[0].a[0], 1u);
      EXPECT_EQ(o.calls[0].a[1], 0u);
    } else {
      EXPECT_TRUE(o.calls.empty());
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, at, ra, sp, gp}));
  }
}

// ---- the sums ----------------------------------------------------------------------------------------

TEST_F(Slots, TheSumsWrapAtSixteenBitsAndCountNonNegativeGroups) {
  // The active fields add up to 1 + 0x7FFF + 1 + 1 = 0x8002, which must come back as a negative
  // halfword.
  harness::Outcome o = run(0x3B0458, [](EeContext&) {
    for (u32 i = 0; i < 4; ++i) put_slot(i, {0x1111, 0x2222, static_cast<u16>(i == 1 ? 0x7FFF : 1), 0x4444});
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFF8002));
  EXPECT_EQ(o.cycles, 4u + 4 * 10 + 2);
  // Only the sign of the group field decides: 0x7FFF, 2 and 3 are counted although there are just
  // two groups, while 0x8000 and 0xFFFE are not. Each slot costs 8 cycles and a counted one 3
  // more, which makes the 11 of the second row.
  const struct {
    std::array<u16, 4> groups;
    u64 n, cycles;
  } cases[] = {{{kNone, 0, 0x8000, 0x7FFF}, 2, 6 + 4 * 8 + 2 * 3 + 2},
               {{0, 1, 2, 3}, 4, 6 + 4 * 11 + 2},
               {{kNone, kNone, 0x8000, 0xFFFE}, 0, 6 + 4 * 8 + 2}};
  for (const auto& k : cases) {
    o = run(0x3B04A0, [&](EeContext&) {
      for (u32 i = 0; i < 4; ++i) put_slot(i, {k.groups[i], 0x2222, 0x3333, 0x4444});
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.n);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// The condition is on the sum of the active fields, which must be 4, not on each being 1: {0xFFFF,
// 1, 2, 2} adds up to -1 + 1 + 2 + 2 = 4 and drops the member, while {1, 1, 2, 1} makes 5 and does
// not. The two members must also be equal as whole halfwords, since 3 and 0x8003 are both kept. A
// drop sets member 1 to -1 and leaves the top.
TEST_F(Slots, TheDoubledMemberIsDroppedOnlyWithAllFourActive) {
  const struct {
    std::array<u16, 4> active;
    Group before, after;
  } cases[] = {
      {{1, 1, 1, 1}, {3, 3, 0}, {3, kNone, 0}},
      {{1, 1, 1, 1}, {3, 0x8003, 0}, {3, 0x8003, 0}},
      {{1, 1, 2, 1}, {3, 3, 0}, {3, 3, 0}},
      {{0xFFFF, 1, 2, 2}, {3, 3, 0}, {3, kNone, 0}},
      {{1, 1, 1, 1}, {0x8005, 0x8005, 0}, {0x8005, kNone, 0}},  // both read signed
  };
  for (const auto& k : cases) {
    run(0x3B0660, [&](EeContext& c) {
      for (u32 i = 0; i < 4; ++i) put_slot(i, {0x1111, 0x2222, k.active[i], 0x4444});
      put_group(0, {5, 5, 0});
      put_group(1, k.before);
      c.gpr[a0].lo = 0x7FFF0001;  // group 1 from the low 16 bits
    });
    EXPECT_TRUE(get_group(1) == k.after);
    EXPECT_TRUE(get_group(0) == (Group{5, 5, 0}));
  }
}

// Group -1 (the low halfword 0xFFFF, signed): its members are slot 3's
// chosen group and active field, 6 bytes below group 0; the product's HI is -1.
TEST_F(Slots, TheDoubledMemberOfGroupMinusOneIsSlot3sActiveField) {
  for (u64 arg : {u64{0xFFFF}, u64{0x1234FFFF}}) {
    SCOPED_TRACE(arg);
    const harness::Outcome o = run(0x3B0660, [&](EeContext& c) {
      for (u32 i = 0; i < 3; ++i) put_slot(i, {0x1111, 0x2222, 1, 0x4444});
      // Members 0 and 1 of group -1 are the chosen and active fields here, both 1 and so a doubled
      // pair. All four active fields add up to 4, so the drop writes -1 into the active field. The
      // real groups hold other values, to show that neither is touched.
      put_slot(3, {0x3333, 1, 1, 0x5555});
      put_group(0, {5, 6, 0});
      put_group(1, {7, 7, 0});
      c.gpr[a0].lo = arg;
    });
    EXPECT_TRUE(get_slot(3) == (Slot{0x3333, 1, kNone, 0x5555}));
    for (u32 i = 0; i < 3; ++i) EXPECT_TRUE(get_slot(i) == (Slot{0x1111, 0x2222, 1, 0x4444})) << i;
    EXPECT_TRUE(get_group(0) == (Group{5, 6, 0}));
    EXPECT_TRUE(get_group(1) == (Group{7, 7, 0}));
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(-6)));
    EXPECT_EQ(o.ctx.hi.lo, sx(0xFFFFFFFFu));
    EXPECT_EQ(o.ctx.gpr[v1].lo, kGroups - 6);
  }
}

// ---- the merge ---------------------------------------------------------------------------------------

TEST_F(Slots, TheMergeTakesFreeIdleSlotsAndCancelsOppositePairs) {
  constexpr u32 kP = 0x600000, kQ = 0x600010;
  // A slot is taken when its answer is not negative and its active field is 0; the mask gets its
  // bit. The words of the taken slots are ORed, then 0x1000 with 0x4000 and 0x2000 with 0x8000
  // cancel if both are set. In the first row slots 0 and 3 are taken, mask 9: P is 0x80005001 |
  // 0xA008 = 0x8000F009 and loses 0xF000, while Q is 0xD000, loses 0x5000 and keeps 0x8000.
  const struct {
    const char* what;
    std::array<u64, 4> answers;
    std::array<u16, 4> active;
    std::array<u32, 4> p, q;
    u32 want_p, want_q;
    u64 mask;
  } cases[] = {
      {"all four bits cancel", {0, sx(0xFFFFFFFF), 5, 0x7FFF}, {0, 0, 1, 0},
       {0x80005001, 0x00000002, 0x00000004, 0x0000A008}, {0x5000, 0x0100, 0x0200, 0x8000},
       0x80000009, 0x8000, 0x9},
      {"one of each pair kept", {0, 0, 0, 0}, {0, 0, 0, 0}, {0x1000, 0x8000, 0x10000, 0}, {0x4000, 0x2000, 0, 0},
       0x19000, 0x6000, 0xF},
      {"none free", {sx(0xFFFFFFFF), sx(0xFFFFFFFF), sx(0xFFFFFFFF), sx(0xFFFFFFFF)}, {0, 0, 0, 0},
       {0xF000, 0xF000, 0xF000, 0xF000}, {0xF000, 0xF000, 0xF000, 0xF000}, 0, 0, 0},
      {"a negative active field counts as active", {0, 0, 0, 0}, {0x8000, 0, 0, 0}, {0x5000, 1, 2, 4},
       {0xA000, 1, 2, 4}, 7, 7, 0xE},
      {"both pairs of Q cancel", {0, 0, 0, 0}, {0, 0, 0, 0}, {0x5000, 0, 0, 0x20}, {0xA000, 0x5000, 0x10, 0},
       0x20, 0x10, 0xF},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    g_free_answer = k.answers;
    const harness::Outcome o = run(
        0x3B04F0,
        [&](EeContext& c) {
          for (u32 i = 0; i < 4; ++i) {
            put_slot(i, {0x1111, 0x2222, k.active[i], 0x4444});
            wr32(0x415748 + 4 * i, k.p[i]);
            wr32(0x415758 + 4 * i, k.q[i]);
          }
          // Both results start as nonzero patterns, so the row with no free slot proves that zeros
          // are really stored and not just left there.
          wr32(kP, 0xDEADBEEF);
          wr32(kQ, 0xFEEDF00D);
          c.gpr[a0].lo = kP;
          c.gpr[a1].lo = kQ;
        },
        {{kP, 4}, {kQ, 4}});
    EXPECT_EQ(rd32(kP), k.want_p);
    EXPECT_EQ(rd32(kQ), k.want_q);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.mask);
    // The question is asked for all four slots, even for those whose active field already rules
    // them out, so the number of calls must not depend on the case.
    u32 asked = 0;
    for (const harness::StubCall& call : o.calls) asked += call.target == 0x3977C0;
    EXPECT_EQ(asked, 4u);
  }
}

// ---- the unit's entries ---------------------------------------------------------------------------

TEST_F(Slots, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B0000, 0x3B06C8}, {0x3B07F8, 0x3B0820}});
  // The list is one longer than the number of entries it stands for, hence the subtraction here
  // and in the last test. The sum has one term for each address range above.
  EXPECT_EQ(entries.size() - 1, 42u + 3u);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         tables();
                                         // An entry in the middle of a routine skips the saves at
                                         // its head but still reloads registers from the frame.
                                         // Filling the 0x90 bytes gives those loads a known value.
                                         for (u32 off = 0; off < 0x90; off += 8) wr64(kSp + off, 0x1000);
                                         // Values that let an inner entry go on as if its routine
                                         // had run from the head: table addresses, small indexes,
                                         // and for the merge its two output pointers in s1 and s2
                                         // and its input arrays in s7 and s6.
                                         const std::pair<u32, u64> regs[] = {
                                             {a0, 1}, {a1, 2}, {a2, 0}, {a3, 16}, {t0, 6}, {t1, kGroups},
                                             {t2, 0x8D0000}, {s0, 1}, {s1, 0x600000}, {s2, 0x600010}, {s3, 0},
                                             {s4, 4}, {s5, sx(0xFFFFFFFF)}, {s6, 0x415758}, {s7, 0x415748},
                                             {v0, 0}, {v1, kGroups}};
                                         for (const auto& [r, v] : regs) c.gpr[r].lo = v;
                                         // the registers each inner entry finds there
                                         switch (harness::sweep_address()) {
                                           case 0x3B0020: c.gpr[v0].lo = 0x8D0010; break;
                                           case 0x3B020C: c.gpr[s0].lo = slot(1); break;
                                           case 0x3B0270: c.gpr[a1].lo = kSlots + 6, c.gpr[v1].lo = 4; break;
                                           case 0x3B03A4:
                                           case 0x3B03D4: c.gpr[s1].lo = 2; break;
                                           case 0x3B04F0: c.gpr[a0].lo = 0x600000, c.gpr[a1].lo = 0x600010; break;
                                           default: break;
                                         }
                                       }),
                   .writes = kTableWrites + harness::Spans{{0x600000, 0x20}, {kGp - 0x8000, 0x8000}, {0x4157F8, 0x10}},
                   .frame = 0x90};
  // The sweep gathers its failures as text and each is reported separately, so one bad entry does
  // not hide the others.
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

// Entries outside the ranges of written() must still miss, and their number must be the unit's
// total less the written ones. Adding a routine therefore means extending written() as well, or
// this count no longer agrees.
TEST_F(Slots, EntriesOutsideTheWrittenRoutinesStillMiss) {
  EXPECT_EQ(expect_misses_outside<L>(written()), L::count - (written().size() - 1));
}

}  // namespace
