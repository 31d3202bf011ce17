// The ambient animator of unit 0x3A4000 (with the harness probes). The
// projection 0x34B2A0 (unit 0x348000) and the random source 0x40FBD0 (unit
// 0x40C000) are the test's stand-ins: the first gives the screen x, y and w
// the test sets for each position, the second the test's draws in order;
// every other unit is a recording stub (the camera copy, the flag setter
// 0x353C78, the scene test 0x35A648, the effect start 0x374D30, the hold
// routine). Positions, thresholds and sequences are game data: fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "tests/generated/common/effects.h"
#include "tests/generated/common/random_words.h"
#include "tests/generated/003a4000/slots.h"

namespace {
struct Projection {
  i32 x, y, w;
};
std::map<u32, Projection> g_projection;  // by position address
}  // namespace

void unit_00348000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x348000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const u32 out = static_cast<u32>(c.gpr[4].lo), position = static_cast<u32>(c.gpr[6].lo);
  harness::stub_enter(c, target, d);
  if (target == 0x34B2A0) {
    const Projection p = g_projection.count(position) ? g_projection[position] : Projection{0, 0, 0};
    const i32 v[4] = {p.x, p.y, 0, p.w};
    if (out < 0x1F00000) std::memcpy(guest_ram::ram(out), v, 16);
  }
}
HARNESS_UNIT_STEP(00348000)

RANDOM_WORDS_STAND_IN()

namespace {

using namespace u19_slots;
using U = kit::UnitInfo<0x3A4000>;

constexpr u32 kAmbient = 0x3A76C0, kRecords = 0x8D5DB0, kRecordBytes = 16;
constexpr u32 kFlag = 0x353C78, kSceneTest = 0x35A648, kEffect = 0x374D30, kCamera = 0x366EA8;
constexpr u32 kNear1 = kGp - 0x7DF0, kNear2 = kGp - 0x7DEC;

// Record i: 0-2 group 2 (slots 4-6), 3-6 group 1 (slots 0-3).
u32 record(u32 i) { return kRecords + kRecordBytes * i; }
u32 group1(u32 k) { return record(3 + k); }
u32 group2(u32 k) { return record(k - 4); }
u32 position(u32 k) { return k < 4 ? 0x437C80 + 16 * k : 0x437C50 + 16 * (k - 4); }

struct Record {
  u16 slot, timer, state;
  u32 entry;
};
void put(u32 r, const Record& v) {
  wr16(r, v.slot);
  wr16(r + 2, v.timer);
  wr16(r + 4, v.state);
  wr32(r + 8, v.entry);
  wr16(r + 0xC, 0x5555);
}

class Ambient : public SlotTest {
 protected:
  void SetUp() override {
    SlotTest::SetUp();
    g_projection.clear();
    random_words::answers = {999};  // never a start
    wrf(kNear1, 256.0f);
    wrf(kNear2, 512.0f);
    harness::script(kSceneTest, {.v0 = 1, .f0 = 0, .writes = {}});
    idle_records();
    task_.set16(0x18, 1);
  }
  // Every group record stopped, every slot placed alike.
  static void idle_records() {
    for (u32 k = 0; k < 4; ++k) put(group1(k), {static_cast<u16>(k), 0, 0, 0});
    for (u32 k = 4; k < 7; ++k) put(group2(k), {static_cast<u16>(k), 0, 0, 0});
    for (i32 s = 0; s < 8; ++s) place(s, {1, 0x500, 0x100, 8});
  }

  // One run of the task over the records and slots as they stand (kept for the next).
  harness::Outcome run() {
    const std::vector<u8> records(ram(kRecords), ram(kRecords) + 7 * kRecordBytes);
    const std::vector<u8> slots(ram(kSlots), ram(kSlots) + 8 * kSlotBytes);
    return task_.run(
        kAmbient, {{kTask + 0x18, 2}, {kTask + 0x1C, 4}, {kRecords, 7 * kRecordBytes}, {kSlots, 8 * kSlotBytes}},
        [records, slots](EeContext&) {
          random_words::next = 0;
          std::memcpy(ram(kRecords), records.data(), records.size());
          std::memcpy(ram(kSlots), slots.data(), slots.size());
        },
        {{ram(kRecords), 7 * kRecordBytes}, {ram(kSlots), 8 * kSlotBytes}});
  }

  // The flag setter's calls as (index, value) pairs, and the effects started.
  static std::vector<std::pair<u32, u32>> flags(const harness::Outcome& o) {
    std::vector<std::pair<u32, u32>> f;
    for (const harness::StubCall& k : o.calls)
      if (k.target == kFlag) f.push_back({static_cast<u32>(k.a[0]), static_cast<u32>(k.a[1])});
    return f;
  }
  static std::vector<u32> effects(const harness::Outcome& o) {
    std::vector<u32> f;
    for (const harness::StubCall& k : o.calls)
      if (k.target == kEffect) {
        EXPECT_EQ(k.a[1], 0u);
        f.push_back(static_cast<u32>(k.a[0]));
      }
    return f;
  }

  TaskRuns task_;
};

using Flags = std::vector<std::pair<u32, u32>>;

// The set-up run's own charges: the counter, the state tests, both loops, the exit.
constexpr u64 kCounted = 15 + 2 + 2 + 2 + 2 + 3, kSetUpRun = kCounted + 3 + 5 + 3 * 14 + 4 + 4 * 13 + 3 + 12;
// A run over idle records that start nothing, every point behind the camera.
constexpr u64 kIdle1 = 3 + 7 + 2 + 3 + 3 + 2 + 4 + 4 + 4;
constexpr u64 kIdle2 = 5 + 8 + 3 + 3 + 3 + 2 + 4 + 2 + 2 + 3 + 4 + 2 + 9 + 3 + 4 + 4;
constexpr u64 kIdleRun = kCounted + 3 + 2 + 12 + 4 * kIdle1 + 7 + 3 * kIdle2 + 12;

TEST_F(Ambient, TheFirstRunSetsUpTheSevenRecords) {
  task_.set16(0x18, 0);
  random_words::answers = {245, 479, 100, 1999, 1000, 7, 123456};
  for (u32 i = 0; i < 7; ++i) put(record(i), {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEEEEEE});
  const harness::Outcome o = run();
  const u16 want_timer[] = {245 % 240, 479 % 240, 100, 999, 0, 7, 456};
  for (u32 i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rd16(record(i)), i < 3 ? i + 4 : i - 3);
    EXPECT_EQ(rd16(record(i) + 2), want_timer[i]);
    EXPECT_EQ(rd16(record(i) + 4), 0u);
    EXPECT_EQ(rd32(record(i) + 8), 0xEEEEEEEEu);
  }
  EXPECT_EQ(task_.get16(0x18), 1u);
  EXPECT_EQ(task_.get32(0x1C), 1u);
  EXPECT_EQ(o.cycles, kSetUpRun);
}

// Any other state only counts and returns: v0 leaves with the state, sign-extended.
TEST_F(Ambient, OtherStatesOnlyCount) {
  for (const u16 state : {2, 0x8002}) {
    SCOPED_TRACE(state);
    SetUp();
    task_.set16(0x18, state);
    const std::vector<u8> records(ram(kRecords), ram(kRecords) + 7 * kRecordBytes);
    const u32 counter = task_.get32(0x1C);
    const harness::Outcome o = run();
    EXPECT_EQ(o.cycles, kCounted + 3 + 2 + 2 + 12);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(static_cast<i32>(static_cast<i16>(state)))));
    EXPECT_EQ(task_.get16(0x18), state);
    EXPECT_EQ(task_.get32(0x1C), counter + 1);
    EXPECT_TRUE(std::equal(records.begin(), records.end(), ram(kRecords)));
    EXPECT_EQ(calls_to(o, kCamera), 0u);
  }
}

TEST_F(Ambient, IdleRecordsCountTheirTimersOnlyWhenNotHeld) {
  put(group2(5), {5, 100, 0, 0});
  harness::Outcome o = run();
  EXPECT_EQ(rd16(group2(5) + 2), 101u);
  EXPECT_EQ(task_.get32(0x1C), 1u);
  EXPECT_EQ(o.cycles, kIdleRun);
  EXPECT_EQ(calls_to(o, kCamera), 7u);
  // No advance: neither the counter nor the timers move.
  wr32(kAdvance, 0);
  o = run();
  EXPECT_EQ(rd16(group2(5) + 2), 101u);
  EXPECT_EQ(task_.get32(0x1C), 1u);
  // The same run with the advance test taken in each record: 12 fewer.
  EXPECT_EQ(o.cycles, kIdleRun - 12);
}

TEST_F(Ambient, HeldIdleRecordsStillRollFromTimer168AndGroupOneNeverStarts) {
  // Held by either word or by the hold routine, alike.
  for (const Hold hold : {Hold::word1, Hold::word2, Hold::routine}) {
    SCOPED_TRACE(static_cast<int>(hold));
    SetUp();
    set_hold(hold);
    put(group2(4), {4, 168, 0, 0});
    put(group2(6), {6, 167, 0, 0});
    // Every draw small: a start wherever one is drawn, sequence 0 of each choice.
    random_words::answers = {3000};
    const harness::Outcome o = run();
    EXPECT_EQ(rd16(group2(4) + 2), 168u) << "the timer does not grow while held";
    EXPECT_EQ(rd16(group2(4) + 4), 1u);
    EXPECT_EQ(rd32(group2(4) + 8), 0x5199A8u);
    EXPECT_EQ(rd16(group2(4) + 0xC), 0u);
    EXPECT_EQ(rd16(group2(6) + 4), 0u) << "below 168 a start waits for the hold";
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(rd16(group1(k) + 4), 0u) << k;
    EXPECT_EQ(task_.get32(0x1C), 0u);
  }
}

// The timer is a signed halfword: one of 0x8000 or more is below both
// bounds: counting, it is not reset at 240; held, it does not start at 168.
TEST_F(Ambient, ATopBitTimerIsBelowBothBounds) {
  for (const Hold hold : {Hold::none, Hold::word1}) {
    SCOPED_TRACE(static_cast<int>(hold));
    set_hold(hold);
    // Counting: no start is ever drawn; held: a start wherever one is drawn.
    random_words::answers = {hold == Hold::none ? 999u : 3000u};
    put(group2(5), {5, 0x8000, 0, 0});
    run();
    EXPECT_EQ(rd16(group2(5) + 2), hold == Hold::none ? 0x8001u : 0x8000u);
    EXPECT_EQ(rd16(group2(5) + 4), 0u);
    EXPECT_EQ(rd32(group2(5) + 8), 0u);
  }
}

TEST_F(Ambient, ATimerReaching240IsResetWhetherOrNotASequenceStarts) {
  g_projection[position(5)] = {0x8000, 0x8000, 1};  // at the centre: near
  for (const u32 draw : {2030u, 2029u}) {
    SCOPED_TRACE(draw);
    put(group2(5), {5, 239, 0, 0});
    random_words::answers = {draw};
    const harness::Outcome o = run();
    EXPECT_EQ(rd16(group2(5) + 2), 0u);
    const bool starts = draw % 100 < 30;
    EXPECT_EQ(rd16(group2(5) + 4), starts ? 1u : 0u);
    EXPECT_EQ(rd32(group2(5) + 8), starts ? 0x519990u : 0u);
    EXPECT_EQ(effects(o), starts ? std::vector<u32>{0x1073} : std::vector<u32>{});
  }
}

TEST_F(Ambient, AGroupOneStartPicksASequenceAndNearItsEffect) {
  const struct {
    u32 draw;      // every draw of the run
    Projection p;  // of slot 2's position
    u32 want, effect;
  } cases[] = {
      {3000, {0x8000, 0x8000, 1}, 0x519A20, 0x1072},   // 3000 mod 3 = 0
      {1003, {0x8000 + 255, 0x8000, 5}, 0x519A68, 0x1074},  // 1003 mod 3 = 1, 255 away
      {5, {0x8000, 0x8000, 1}, 0x519AB0, 0x1075},      // 5 mod 3 = 2
      {3000, {0x8000 + 256, 0x8000, 1}, 0x519A20, 0},  // 256 away: not near
      {3000, {0x8000, 0x8000, 0}, 0x519A20, 0},        // w = 0: behind the camera
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.draw);
    for (u32 s = 0; s < 4; ++s) put(group1(s), {static_cast<u16>(s), 0, 0, 0});
    for (u32 s = 4; s < 7; ++s) put(group2(s), {static_cast<u16>(s), 0, 0, 0});
    g_projection.clear();
    g_projection[position(2)] = k.p;
    random_words::answers = {k.draw};
    const harness::Outcome o = run();
    // Every group-1 record starts on this draw; slot 2 alone can be near.
    for (u32 s = 0; s < 4; ++s) {
      EXPECT_EQ(rd16(group1(s) + 4), 1u) << s;
      EXPECT_EQ(rd32(group1(s) + 8), k.want) << s;
    }
    EXPECT_EQ(effects(o), k.effect ? std::vector<u32>{k.effect} : std::vector<u32>{});
  }
}

TEST_F(Ambient, EachStartDrawIsTriedAtItsBound) {
  // One idle record; every other one plays into an empty slot and draws nothing.
  const struct {
    const char* what;
    u32 record;
    u16 timer;
    std::vector<u32> draws;
    u16 want_timer, want_state;
    u32 want_entry;
    u16 want_c;
    std::size_t drawn;
  } cases[] = {
      {"group 1: 5 in 1000 starts", group1(2), 7, {1005, 3001}, 7, 1, 0x519A68, 0x5555, 2},
      {"group 1: 6 in 1000 does not", group1(2), 7, {1006}, 7, 0, 0, 0x5555, 1},
      {"group 2 from 168: 19 in 1000 starts", group2(4), 167, {1019, 3002}, 168, 1, 0x5199D8, 0, 2},
      {"group 2 from 168: 20 in 1000 does not", group2(4), 167, {1020}, 168, 0, 0, 0x5555, 1},
      {"group 2 below 168: 9 in 1000 starts", group2(4), 100, {1009, 5}, 101, 1, 0x519A08, 0, 2},
      {"group 2 below 168: 10 in 1000 does not", group2(4), 100, {1010}, 101, 0, 0, 0x5555, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    for (u32 i = 0; i < 7; ++i) {
      const u16 s = static_cast<u16>(i < 3 ? i + 4 : i - 3);
      put(record(i), {s, 7, 1, 0});
      place(s, {0, 0x500, 0x100, 8});
    }
    put(k.record, {rd16(k.record), k.timer, 0, 0});
    random_words::answers = k.draws;
    run();
    EXPECT_EQ(random_words::next, k.drawn);
    for (u32 i = 0; i < 7; ++i) {
      SCOPED_TRACE(i);
      const bool tried = record(i) == k.record;
      EXPECT_EQ(rd16(record(i) + 2), tried ? k.want_timer : 7u);
      EXPECT_EQ(rd16(record(i) + 4), tried ? k.want_state : 1u);
      EXPECT_EQ(rd32(record(i) + 8), tried ? k.want_entry : 0u);
      EXPECT_EQ(rd16(record(i) + 0xC), tried ? k.want_c : 0x5555u);
    }
  }
}

TEST_F(Ambient, AGroupOneSequencePlaysSetsTheFlagsNearAndEnds) {
  const u32 seq = 0x519A20;
  const i16 frames[] = {0, 2, -1};
  std::memcpy(ram(seq), frames, sizeof frames);
  g_projection[position(1)] = {0x8000, 0x8000 - 100, 1};
  put(group1(1), {1, 7, 1, seq});
  harness::Outcome o = run();
  EXPECT_EQ(rd32(slot(1)), 2u);
  EXPECT_EQ(rd32(slot(1) + 4), 0u);
  EXPECT_EQ(rd32(group1(1) + 8), seq + 2);
  EXPECT_EQ(flags(o), (Flags{{0, 1}, {1, 1}})) << "entry 0 near";
  o = run();
  EXPECT_EQ(rd32(slot(1) + 4), 0x100u) << "frame 2 shown, then the rest frame 1 at the end";
  EXPECT_EQ(rd16(group1(1) + 2), 8u);
  EXPECT_EQ(rd16(group1(1) + 4), 0u);
  EXPECT_EQ(flags(o), (Flags{{0, 0}, {1, 0}, {0, 0}, {1, 0}}));
}

// Held or not advancing, the entry shows but the sequence stays on it; a
// top-bit entry is a signed frame, and a next entry of 0 is not the end. A
// group-1 sequence keeps its +2 half; a group-2 one leaves its companion slot
// 3 resting on frame 1.
TEST_F(Ambient, AHeldSequenceStaysOnItsEntryAndEntriesAreSigned) {
  const struct {
    const char* what;
    u32 seq, record;
    u16 k;
    bool group2;
  } groups[] = {{"group 1", 0x519A20, group1(1), 1, false}, {"group 2", 0x5199C0, group2(5), 5, true}};
  const struct {
    Hold hold;
    u32 advance;
  } held[] = {{Hold::word1, 1}, {Hold::word2, 1}, {Hold::routine, 1}, {Hold::none, 0}};
  for (const auto& g : groups) {
    SCOPED_TRACE(g.what);
    idle_records();
    auto kept = [&g] {
      if (g.group2) {
        EXPECT_EQ(rd32(slot(3) + 4), 0x100u);
      } else {
        EXPECT_EQ(rd16(g.record + 2), 7u);
      }
    };
    const i16 frames[] = {2, 3, -1};
    std::memcpy(ram(g.seq), frames, sizeof frames);
    for (const auto& k : held) {
      SCOPED_TRACE(static_cast<int>(k.hold) * 2 + k.advance);
      set_hold(k.hold);
      wr32(kAdvance, k.advance);
      put(g.record, {g.k, 7, 1, g.seq});
      place(g.k, {1, 0x500, 0x100, 8});
      run();
      EXPECT_EQ(rd32(slot(g.k)), 2u);
      EXPECT_EQ(rd32(slot(g.k) + 4), 0x200u);
      EXPECT_EQ(rd32(g.record + 8), g.seq);
      EXPECT_EQ(rd16(g.record + 4), 1u);
      kept();
    }
    set_hold(Hold::none);
    wr32(kAdvance, 1);
    const i16 top[] = {static_cast<i16>(0x8010), 0, -1};
    std::memcpy(ram(g.seq), top, sizeof top);
    put(g.record, {g.k, 7, 1, g.seq});
    place(g.k, {1, 0x500, 0x100, 8});
    run();
    EXPECT_EQ(rd32(slot(g.k) + 4), 0xFF801000u);
    EXPECT_EQ(rd32(g.record + 8), g.seq + 2);
    EXPECT_EQ(rd16(g.record + 4), 1u) << "a next entry of 0 plays on";
    kept();
  }
}

TEST_F(Ambient, AnEmptySlotIsSkippedAndAPointBehindTheCameraStillPlays) {
  const u32 seq = 0x519A68;
  const i16 frames[] = {3, 4, 5, -1};
  std::memcpy(ram(seq), frames, sizeof frames);
  put(group1(0), {0, 0, 1, seq});
  put(group1(3), {3, 0, 1, seq});
  place(0, {0, 0x700, 0x100, 8});
  g_projection[position(3)] = {0x8000, 0x8000, -1};
  const harness::Outcome o = run();
  EXPECT_EQ(rd32(slot(0) + 4), 0x700u);
  EXPECT_EQ(rd32(group1(0) + 8), seq) << "the empty slot's sequence does not advance";
  EXPECT_EQ(rd32(slot(3)), 2u);
  EXPECT_EQ(rd32(slot(3) + 4), 0x300u);
  EXPECT_EQ(rd32(group1(3) + 8), seq + 2);
  EXPECT_TRUE(flags(o).empty());
}

TEST_F(Ambient, AGroupTwoSequenceDrivesItsCompanionSlot) {
  const u32 seq = 0x5199C0;
  const i16 frames[] = {0, 6, -1};
  std::memcpy(ram(seq), frames, sizeof frames);
  g_projection[position(5)] = {0x8000 + 400, 0x8000, 1};  // 400 away: near for group 2 only
  put(group2(5), {5, 0, 1, seq});
  put(group1(3), {3, 0, 1, 0x519A20});
  place(3, {4, 0x200, 0x100, 8});
  const i16 rest[] = {9, 9, 9};
  std::memcpy(ram(0x519A20), rest, sizeof rest);
  // Entry 0: slot 3 shows frame 0 and its group-1 sequence stops; near, both flags set.
  harness::Outcome o = run();
  EXPECT_EQ(rd32(slot(5) + 4), 0u);
  EXPECT_EQ(rd32(slot(3)), 2u);
  EXPECT_EQ(rd32(slot(3) + 4), 0u);
  EXPECT_EQ(rd16(group1(3) + 4), 0u);
  EXPECT_EQ(flags(o), (Flags{{0, 1}, {1, 1}}));
  // Entry 6: slot 3 rests on frame 1; at the end slot 5 rests on frame 3.
  o = run();
  EXPECT_EQ(rd32(slot(5) + 4), 0x300u);
  EXPECT_EQ(rd32(slot(3) + 4), 0x100u);
  EXPECT_EQ(rd16(group2(5) + 4), 0u);
  EXPECT_EQ(flags(o), (Flags{{0, 0}, {1, 0}}));
}

TEST_F(Ambient, TheEntrySweepEndsFromEveryWrittenEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = u19_effects::ambient_entries();
  EXPECT_EQ(entries.size() - 1, 41u);
  const i16 frames[] = {1, -1};
  std::memcpy(ram(0x519990), frames, sizeof frames);
  const harness::Setup s = task_sweep(
      [](EeContext& c) {
        random_words::next = 0;
        // Each loop from its first record: the set-up's two, then group 1's and group 2's.
        const u32 at = harness::sweep_address();
        c.gpr[s1].lo = at < 0x3A77A0 ? record(0) : at < 0x3A7AC0 ? record(3) : record(0);
        c.gpr[s2].lo = 0;
        c.gpr[s4].lo = kSlots;
        c.gpr[s5].lo = 0x519990;
        c.gpr[s7].lo = at < 0x3A7AC0 ? 0 : 4;
        c.gpr[fp].lo = 0;
        c.gpr[a2].lo = kSlots;
        c.gpr[v0].lo = 0;
      },
      {{kTask, kTaskBytes}, {kRecords, 7 * kRecordBytes}, {kSlots, 8 * kSlotBytes}}, 0x100);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(entries, s)));
}

}  // namespace
