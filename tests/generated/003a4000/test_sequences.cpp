// The frame-sequence task and its creator of unit 0x3A4000 (with the harness
// probes), over the real task pool of unit 0x344000. Unit 0x3A8000 is the
// test's recording stand-in: the creator's tail entries (1, 10 and 11) are
// recorded with the registers they are entered with and left through that
// tail's epilogue as described; its other entries record (the hold routine).
// The sequences are game data: fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/effects.h"
#include "tests/generated/003a4000/slots.h"

namespace {
// One entry into the tail of 0x3A7FA8.
struct TailEntry {
  // Index of the entry reached: 1, 10 or 11. The registers below are kept as full 64-bit values,
  // so a negative kind shows whether it was sign-extended.
  u32 entry;
  u64 v0, v1, a2, s0, s1;
};
// Emptied by the init of each run, because the creator is run several times per case. After the
// last run it must hold exactly one record; a second one would mean the tail was entered twice.
std::vector<TailEntry> g_tail;
}  // namespace

// The entry number e counts from 1 into I::addr, and a number outside the unit is passed on as
// address 0.
void unit_003a8000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3A8000>;
  if (e == 1 || e == 10 || e == 11) {
    // The registers are v0, v1, a2, s0 and s1. They have to be copied before the restores below,
    // which overwrite s0 and s1 with the caller's values.
    g_tail.push_back({e, c.gpr[2].lo, c.gpr[3].lo, c.gpr[6].lo, c.gpr[16].lo, c.gpr[17].lo});
    // 0x3A8078: ra, s1 and s0 from the 0x30-byte frame, the frame released.
    const u32 sp = static_cast<u32>(c.gpr[29].lo);
    c.gpr[31].lo = guest_ram::rd64(sp + 0x20);
    c.gpr[17].lo = guest_ram::rd64(sp + 0x10);
    c.gpr[16].lo = guest_ram::rd64(sp + 0x00);
    c.gpr[29].lo = sp + 0x30;
    // Resumes at the return address just read from the frame, as a jump through ra would.
    c.pc = static_cast<u32>(c.gpr[31].lo);
    return;
  }
  harness::stub_enter(c, e >= 1 && e <= I::count ? I::addr[e] : 0, d);
}
HARNESS_UNIT_STEP(003a8000)

namespace {

using namespace u19_slots;
using U = kit::UnitInfo<0x3A4000>;

constexpr u32 kSequenceTask = 0x3A7EB0, kCreator = 0x3A7FA8;
constexpr u32 kSequence = 0x519990;  // a sequence fixture where the game keeps its first

using Sequences = SlotTest;

// Writes the frames as consecutive halfwords and adds no terminator, so a caller that wants the
// sequence to end passes the -1 itself.
void place_sequence(std::initializer_list<i16> frames) {
  u32 a = kSequence;
  for (const i16 f : frames) {
    wr16(a, static_cast<u16>(f));
    a += 2;
  }
}

// ---- 0x3A7FA8: the creator's head --------------------------------------------------------------

TEST_F(Sequences, TheCreatorHandsItsTaskToTheTailByKind) {
  // The slot decides first: outside 0 to 6 it gives entry 11. With a valid slot, kinds 0 to 8 give
  // entry 1 and others entry 10. Without a free record the result is entry 11 too, at fewer
  // cycles.
  const struct {
    const char* what;
    u64 slot, kind;
    u32 free;
    u32 entry;  // of unit 0x3A8000
    u64 own;
  } cases[] = {
      {"slot 0, kind 0", 0, 0, 1, 1, 22},
      {"slot 6, kind 8", 6, 8, 1, 1, 22},
      {"kind 9", 3, 9, 1, 10, 18},
      {"a negative kind", 3, sx(0xFFFFFFFF), 1, 10, 18},
      {"slot 7", 7, 0, 1, 11, 13},
      {"a negative slot", sx(0xFFFFFFFF), 0, 1, 11, 13},
      {"no free record", 0, 0, 0, 11, 11},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = unit_test::from_marked(kSp, kGp,
                                                          [&k](EeContext& c) {
                                                            g_tail.clear();
                                                            c.gpr[a0].lo = k.slot;
                                                            c.gpr[a1].lo = k.kind;
                                                            task_pool::build(kGp, kPoolRecords, k.free, kPoolMark);
                                                          }),
                           .memory = {{ram(kPoolRecords), task_pool::kRecordBytes}},
                           .writes = pool_writes(k.free)};
    EXPECT_TRUE(harness::same_in_all_modes(kCreator, s));
    // Counts just the creator's own charges up to its jump into 0x3A8000, leaving out what the
    // pool charges.
    const harness::OwnCycles own = harness::own_cycles(kCreator, kCreator, 0x3A8000, s);
    EXPECT_TRUE(own.o.finished);
    ASSERT_EQ(g_tail.size(), 1u);
    const TailEntry& t = g_tail[0];
    EXPECT_EQ(t.entry, k.entry);
    EXPECT_EQ(t.s1, k.kind) << "the kind kept for the tail";
    if (k.entry == 1) {
      EXPECT_EQ(t.v0, 0x519B00u);
      // Four bytes per kind: kind 8 gives 0x519B00 + 0x20 = 0x519B20.
      EXPECT_EQ(t.v1, 0x519B00u + 4 * k.kind);
    }
    if (k.free) {
      EXPECT_EQ(rd32(pool_record(0) + 8), kSequenceTask);
    }
    if (k.entry != 11) {
      EXPECT_EQ(t.a2, pool_record(0) + 0x20);
      EXPECT_EQ(rd16(pool_record(0) + 0x20), k.slot);
      EXPECT_EQ(rd16(pool_record(0) + 0x22), 0u);
    } else if (k.free) {
      // The factor 0x101 repeats the fill byte in both halves of the halfword: a mark of 0x12
      // would read 0x1212. Finding it intact proves the slot was never stored.
      EXPECT_EQ(rd16(pool_record(0) + 0x20), kPoolMark * 0x101u) << "a task left with its slot unset";
    }
    EXPECT_TRUE(harness::registers_kept(own.o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, gp, sp, ra}));
    EXPECT_EQ(own.own, k.own);
  }
}

// ---- 0x3A7EB0: the sequence task ------------------------------------------------------------------

constexpr u64 kToPlay = 15, kPlayed = 9 + 2 + 2 + 2 + 1 + 4, kExit = 7;
constexpr u64 kPoolEnd = 5;  // what the pool's 0x3465C8 charges to mark the task ended
// Ending costs 5 + 2 + 5 = 12 cycles for slots 0 to 3 and 5 more, 17, for the other slot numbers.
constexpr u64 kEndLow = 5 + 2 + kPoolEnd, kEndHigh = 5 + 5 + 2 + kPoolEnd;

// One record is carried through three runs. Each run shows the frame at the cursor as frame << 8
// and moves the cursor 2 bytes. The third shows 5, finds -1 next, ends the task and leaves slot 5
// at its rest position 0x300.
TEST_F(Sequences, TheTaskPlaysItsSequenceAndRestsItsSlot) {
  place_sequence({2, 0, 5, -1});
  wr32(slot(5), 1);
  wr32(slot(5) + 0xC, 8);
  TaskRuns t;
  t.set16(0x20, 5);
  t.set32(0x28, kSequence);
  const Spans writes = {{kTask + 0x28, 4}, {kTask + kFlags, 4}, {slot(5), 8}};
  const u32 want[] = {0x200, 0, 0x500};
  for (u32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const harness::Outcome o = t.run(kSequenceTask, writes, {}, {{ram(kSlots), 8 * kSlotBytes}});
    EXPECT_EQ(t.get32(0x28), kSequence + 2 * (i + 1));
    EXPECT_EQ(rd16(slot(5)), 2u);
    EXPECT_EQ(rd32(slot(5) + 4), i < 2 ? want[i] : 0x300u) << "the last run rests on frame 3";
    EXPECT_EQ(t.get32(kFlags) & kEnded, i < 2 ? 0u : kEnded);
    // A run that goes on costs 15 + 20 + 7 = 42 cycles; the ending one adds 17 and costs 59.
    EXPECT_EQ(o.cycles, kToPlay + kPlayed + (i < 2 ? kExit : kEndHigh + kExit));
  }
}

TEST_F(Sequences, ASignedFrameShowsSignExtended) {
  // The frame shown is a signed halfword: 0x8123 (or 0xFFFF) shows as -0x7EDD (-1) << 8.
  const struct {
    u16 frame;
    u32 shown;
  } cases[] = {{0x8123, 0xFF812300}, {0xFFFF, 0xFFFFFF00}, {0x7FFF, 0x007FFF00}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.frame);
    // The 3 that follows keeps the task alive. A current frame of 0xFFFF is still shown, since the
    // end test looks at the next halfword, not at the one being played.
    place_sequence({static_cast<i16>(k.frame), 3});
    wr32(slot(2), 1);
    wr32(slot(2) + 4, 0x55);
    TaskRuns t;
    t.set16(0x20, 2);
    t.set32(0x28, kSequence);
    const harness::Outcome o = t.run(kSequenceTask, {{kTask + 0x28, 4}, {slot(2), 8}});
    EXPECT_EQ(t.get32(0x28), kSequence + 2);
    EXPECT_EQ(rd32(slot(2)), 2u);
    EXPECT_EQ(rd32(slot(2) + 4), k.shown);
    EXPECT_EQ(o.cycles, kToPlay + kPlayed + kExit);
  }
}

// Each case plays frame 4 and ends at once. Slots 0 to 3 rest at 0x100 and slots 4 to 6 at 0x300,
// while 7 and -1 keep the 0x400 just shown.
TEST_F(Sequences, TheRestFrameByTheSlotNumber) {
  const struct {
    i32 slot;
    u32 rest;  // the position left, kept when no rest frame applies
    u64 end;
  } cases[] = {{0, 0x100, kEndLow}, {3, 0x100, kEndLow}, {4, 0x300, kEndHigh}, {6, 0x300, kEndHigh},
               {7, 0x400, kEndHigh}, {-1, 0x400, kEndHigh}};
  place_sequence({4, -1});
  for (const auto& k : cases) {
    SCOPED_TRACE(k.slot);
    std::memset(ram(kBelow), 0, 0x100);
    wr32(slot(k.slot), 1);
    TaskRuns t;
    // Slot -1 is stored as 0xFFFF and must be read back as signed, because the slot expected to
    // change lies below slot 0.
    t.set16(0x20, static_cast<u16>(k.slot));
    t.set32(0x28, kSequence);
    const harness::Outcome o = t.run(kSequenceTask, {{kTask + 0x28, 4}, {kTask + kFlags, 4}, {slot(k.slot), 8}});
    EXPECT_EQ(rd16(slot(k.slot)), 2u);
    EXPECT_EQ(rd32(slot(k.slot) + 4), k.rest);
    EXPECT_EQ(t.get32(kFlags) & kEnded, kEnded);
    EXPECT_EQ(o.cycles, kToPlay + kPlayed + k.end + kExit);
  }
}

TEST_F(Sequences, HeldRunsShowWithoutAdvancingAndAnEmptySlotEnds) {
  place_sequence({7, 7, -1});
  const struct {
    Hold hold;
    u64 played;
  } cases[] = {{Hold::word1, 9 + 4}, {Hold::word2, 9 + 2 + 4}, {Hold::routine, 9 + 2 + 2 + 2 + 4}};
  // The holds are tested in the order listed, so a later one costs more: 13, 15 and 19 cycles.
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.hold));
    set_hold(k.hold);
    wr32(slot(1), 4);
    TaskRuns t;
    t.set16(0x20, 1);
    // Starts on the second 7, right before the -1. A counted run would end here; a held one shows
    // the frame and leaves the cursor alone.
    t.set32(0x28, kSequence + 2);
    const harness::Outcome o = t.run(kSequenceTask, {{kTask + 0x28, 4}, {slot(1), 8}});
    EXPECT_EQ(t.get32(0x28), kSequence + 2);
    EXPECT_EQ(rd32(slot(1)), 2u);
    EXPECT_EQ(rd32(slot(1) + 4), 0x700u);
    EXPECT_EQ(o.cycles, kToPlay + k.played + kExit);
  }
  // An emptied slot ends the task untouched (the advance flag plays no part here).
  wr32(slot(1), 0);
  // A marker position, so that any write to the emptied slot would show.
  wr32(slot(1) + 4, 0x55);
  TaskRuns t;
  t.set16(0x20, 1);
  t.set32(0x28, kSequence);
  const harness::Outcome o = t.run(kSequenceTask, {{kTask + kFlags, 4}});
  EXPECT_EQ(t.get32(kFlags) & kEnded, kEnded);
  EXPECT_EQ(rd32(slot(1) + 4), 0x55u);
  EXPECT_EQ(t.get32(0x28), kSequence);
  // 28 cycles: neither the playing nor the usual exit is charged.
  EXPECT_EQ(o.cycles, 15u + 8 + kPoolEnd);
}

// ---- the entries -----------------------------------------------------------------------------

TEST_F(Sequences, TheEntrySweepEndsFromEveryWrittenEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = u19_effects::sequence_entries();
  // The first element is not one of the five; test_sides.cpp skips it as well when it joins the
  // entry lists.
  EXPECT_EQ(entries.size() - 1, 5u);
  place_sequence({1, -1});
  const harness::Setup s = task_sweep(
      [](EeContext& c) {
        task_pool::build(kGp, kPoolRecords, 1, kPoolMark);
        std::memset(ram(kSlots), 0, 8 * kSlotBytes);
        wr32(kTask + 0x28, kSequence);
        // An entry in the middle of a routine skips the code that loads its registers, so slot 0,
        // the slot table and the cursor are supplied here.
        c.gpr[s1].lo = 0;
        c.gpr[s2].lo = kSlots;
        c.gpr[s3].lo = kSequence;
        // Entry 0x3A7FCC lies inside the creator and needs a task record in v0; the others start
        // with 0.
        c.gpr[v0].lo = harness::sweep_address() == 0x3A7FCC ? pool_record(0) : 0;
      },
      Spans{{kSlots, 8 * kSlotBytes}, {kTask, kTaskBytes}} + pool_writes(1), 0x50);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(entries, s)));
}

}  // namespace
