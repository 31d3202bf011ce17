// The slot records' channel setters, reset and approach_int16 in unit
// 0x360000 (with the harness probes), with unit 0x364000's kind pair and
// kind byte getters real on fixture tables; 0x351A60 and the transition's
// running-count test are recording stubs. The update runs through unit
// 0x364000's history routines.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/00360000/slot_record.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace u13_slot_record;
using L = kit::UnitInfo<0x360000>;

constexpr u32 kSet = 0x362E90, kSetEach = 0x363068, kSetAllA = 0x3630D0, kSetAllB = 0x363110,
              kSetAllBInner = 0x363120, kReset = 0x363150, kApproach = 0x363270, kUpdate = 0x3632E0, kEnd = 0x363618;
constexpr u32 kRunning = 0x3D3228;
constexpr u32 kValues = 0x1C0100;  // approach_int16's current and step

// The block the channel routines write: the sequence fields to the levels,
// the second value and the flags; the transition fields for kind >= 10.
const Spans kChannelWrites = {{kR + sr::kSeqMode, 0x14}, {kR + sr::kSelectorRows, 0x18}, {kR + sr::kChanCounter, 8},
                              {kR + sr::kTransTarget, 4}, {kR + sr::kGridRow, 0x10}};

u16 half(u32 off) { return rd16(kR + off); }
i16 shalf(u32 off) { return static_cast<i16>(rd16(kR + off)); }

class Channels : public Fixture<0x360000, 0x364000, 0x350000, 0x3A8000, 0x3D0000, 0x3E8000> {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    answer(kRunning, 0);
  }
  // A record with every channel field marked.
  static void place_marked(u16 flags) {
    place_record();
    for (u32 off = sr::kSeqMode; off < sr::kTransTarget; off += 2) wr16(kR + off, 0x5A5A);
    for (u32 off = sr::kSelectorRows; off < sr::kSelectorRows + 0x18; off += 4) wr32(kR + off, 0xA5A5A5A5u);
    for (u32 off = sr::kChanCounter; off < sr::kChanCounter + 8; off += 2) wr16(kR + off, 0x5A5A);
    wr16(kR + sr::kChanFlags, flags);
    wr16(kR + sr::kLevelIndex, 0xFFFE);
  }
  static harness::Outcome run(u32 routine, std::function<void(EeContext&)> init) {
    return run_marked(routine, std::move(init), kChannelWrites, {{ram(kR + 0xB040), 0x100}});
  }
};

// ---- slot_channels_set, level mode ----------------------------------------------------------------

// Charges: 8 + 6 to the mode test, 15 before the loop, 14 a channel set and
// 8 one left, 6 to return.
TEST_F(Channels, LevelModeSetsTheMaskedChannels) {
  const struct {
    const char* what;
    u32 mask;
    i32 kind, d;
    bool set[2];
    u16 step;
    u32 word;
    u64 cycles;
  } cases[] = {
      {"mask 0 changes nothing", 0, 4, 3, {false, false}, 0, 0, 51},
      {"channel 0", 1, 4, 3, {true, false}, 2500, 19, 57},
      {"channel 1", 2, 4, 3, {false, true}, 2500, 19, 57},
      {"both alike", 3, 9, -3, {true, true}, 2500, 24, 63},
      {"kind 0 gives the word 0", 3, 0, 0, {true, true}, 10000, 0, 63},
      {"a negative kind", 1, -2, 1, {true, false}, 5000, 13, 57},
      {"only the low two bits count", 0xFC, 4, 3, {false, false}, 0, 0, 51},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(kSet, [&](EeContext& c) {
      place_marked(0xFFFE);  // every flag but integer mode
      c.gpr[a0].lo = kR;
      c.gpr[a1].lo = k.mask;
      c.gpr[a2].lo = sx(static_cast<u32>(k.kind));
      c.gpr[a3].lo = sx(static_cast<u32>(k.d));
    });
    for (u32 i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(half(sr::kChanStep + 2 * i), k.set[i] ? k.step : 0x5A5Au);
      EXPECT_EQ(rd32(kR + sr::kSelectorRows + 4 * i), k.set[i] ? k.word : 0xA5A5A5A5u);
      EXPECT_EQ(rd32(kR + sr::kChanLevel + 4 * i), k.set[i] ? 0u : 0xA5A5A5A5u);
      EXPECT_EQ(half(sr::kChanCurrent + 2 * i), 0x5A5Au);
      EXPECT_EQ(half(sr::kChanTarget + 2 * i), 0x5A5Au);
      EXPECT_EQ(rd32(kR + sr::kSelectorCodes + 4 * i), 0xA5A5A5A5u);
    }
    EXPECT_EQ(half(sr::kSecondStep), 0x5A5Au);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// Kind 10 and above: no channel, a transition to kind - 10 over 20 with the
// caller's count as hold; 16 cycles and the start's 44.
TEST_F(Channels, KindTenAndAboveStartsATransition) {
  const harness::Outcome o = run(kSet, [](EeContext& c) {
    place_marked(0xFFFF);
    c.gpr[a0].lo = kR;
    c.gpr[a1].lo = 3;
    c.gpr[a2].lo = 17;
    c.gpr[a3].lo = 0x33;
  });
  EXPECT_EQ(shalf(sr::kTransTarget), 7);
  EXPECT_EQ(half(sr::kTransHold), 0x33u);
  EXPECT_EQ(rd32(kR + sr::kGridRow), 7u);
  EXPECT_EQ(rd32(kR + sr::kTransStep), std::bit_cast<u32>(1.0f / 21));
  for (u32 off = sr::kSeqMode; off < sr::kTransTarget; off += 2) EXPECT_EQ(half(off), 0x5A5Au) << off;
  for (u32 i = 0; i < 2; ++i) EXPECT_EQ(rd32(kR + sr::kSelectorRows + 4 * i), 0xA5A5A5A5u);
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kRunning);
  EXPECT_EQ(o.cycles, 16u + 44u);
}

// Kind 10 itself is the first of them: a transition to target 0, whose hold
// is the random byte with bit 0 set.
class ChannelsRandom : public Fixture<0x360000, 0x364000, 0x350000, 0x3A8000, 0x3D0000, 0x3E8000, 0x40C000> {};

TEST_F(ChannelsRandom, KindTenStartsATransitionToZero) {
  answer(kRunning, 0);
  answer(0x40FBD0, 0x1234);
  const harness::Outcome o =
      run_marked(kSet,
                 [](EeContext& c) {
                   place_record();
                   wr16(kR + sr::kTransTarget, 5);
                   c.gpr[a0].lo = kR;
                   c.gpr[a1].lo = 3;
                   c.gpr[a2].lo = 10;
                   c.gpr[a3].lo = 0x33;
                 },
                 kChannelWrites, {{ram(kR + 0xB040), 0x100}});
  EXPECT_EQ(shalf(sr::kTransTarget), 0);
  EXPECT_EQ(half(sr::kTransHold), 0x35u);
  EXPECT_EQ(rd32(kR + sr::kGridRow), 0u);
  EXPECT_EQ(rd32(kR + sr::kTransStep), std::bit_cast<u32>(1.0f / 21));
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[0].target, kRunning);
  EXPECT_EQ(o.calls[1].target, 0x40FBD0u);
  EXPECT_EQ(o.cycles, 16u + 54u);  // the start's 44 and the random call's 10
}

// ---- slot_channels_set, integer mode ------------------------------------------------------------

TEST_F(Channels, IntegerModeSetsTheSecondValueAndAsksForTheLevel) {
  const struct {
    const char* what;
    u32 kind;
    i32 d;
    i16 second;
    u16 step, second_target, second_step, target0;
    u64 a1, a2;
  } cases[] = {
      {"kind 2 below 0x100", 2, 3, 0xFF, 0x40, 0x100, 0x40, 0x100, 1, 3},
      {"kind 2 at 0x100 leaves the second step", 2, 3, 0x100, 0x40, 0x100, 0, 0x100, 1, 3},
      {"kind 3", 3, -7, -5, 0x20, 0x100, 0x20, 0, 2, sx(0xFFFFFFF9u)},
      {"kind 3 above", 3, 1, 0x7FFF, 0x80, 0x100, 0, 0, 2, 1},
      {"another kind above 0", 0, 0, 1, 0x80, 0, 0x80, 0, 0, 1},
      {"another kind at 0", 7, -1, 0, 0x80, 0, 0, 0, 0, sx(0xFFFFFFFFu)},
      {"a long duration", 5, 0x1000, 0x10, 0, 0, 0, 0, 0, 0x1000},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(kSet, [&](EeContext& c) {
      place_marked(1);
      wr16(kR + sr::kSecondCurrent, static_cast<u16>(k.second));
      c.gpr[a0].lo = kR;
      c.gpr[a1].lo = 3;
      c.gpr[a2].lo = k.kind;
      c.gpr[a3].lo = sx(static_cast<u32>(k.d));
    });
    EXPECT_EQ(half(sr::kChanStep), k.step);
    EXPECT_EQ(half(sr::kChanTarget), k.target0);
    EXPECT_EQ(half(sr::kSecondTarget), k.second_target);
    EXPECT_EQ(half(sr::kSecondStep), k.second_step);
    EXPECT_EQ(half(sr::kSecondCurrent), static_cast<u16>(k.second));
    EXPECT_EQ(half(sr::kChanStep + 2), 0x5A5Au);  // channel 1 untouched
    EXPECT_EQ(rd32(kR + sr::kChanLevel), 0xA5A5A5A5u);
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kLevelCall);
    EXPECT_EQ(o.calls[0].a[0], sx(0xFFFFFFFEu));
    EXPECT_EQ(o.calls[0].a[1], k.a1);
    EXPECT_EQ(o.calls[0].a[2], k.a2);
  }
}

// The level index goes to the level call sign-extended, either side of 0x8000.
TEST_F(Channels, IntegerModeHandsOnTheLevelIndexSigned) {
  for (const u16 level : {u16{0x0003}, u16{0x7FFF}, u16{0x8000}, u16{0xFFFE}}) {
    SCOPED_TRACE(level);
    const harness::Outcome o = run(kSet, [&](EeContext& c) {
      place_marked(1);
      wr16(kR + sr::kLevelIndex, level);
      wr16(kR + sr::kSecondCurrent, 0x10);
      c.gpr[a0].lo = kR;
      c.gpr[a1].lo = 3;
      c.gpr[a2].lo = 2;
      c.gpr[a3].lo = 3;
    });
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kLevelCall);
    EXPECT_EQ(o.calls[0].a[0], sx(static_cast<i16>(level)));
    EXPECT_EQ(o.calls[0].a[1], 1u);
    EXPECT_EQ(o.calls[0].a[2], 3u);
    EXPECT_EQ(half(sr::kChanStep), 0x40u);
    EXPECT_EQ(o.cycles, 50u);
  }
}

// Kind 2 below 0x100: 8 + 6 + 15 + 5 + 1 + 4 + 2 + 3 + 6.
TEST_F(Channels, IntegerModeCharges) {
  const harness::Outcome o = run(kSet, [](EeContext& c) {
    place_marked(1);
    wr16(kR + sr::kSecondCurrent, 0);
    c.gpr[a0].lo = kR;
    c.gpr[a2].lo = 2;
    c.gpr[a3].lo = 1;
  });
  EXPECT_EQ(o.cycles, 50u);
}

// ---- the wrappers -----------------------------------------------------------------------------------

TEST_F(Channels, WrappersSetTheChannelsFromTheKindTables) {
  const u32 kind = kKind;
  const auto place = [kind](EeContext& c) {
    place_marked(0);
    *ram(sr::kKindPairs + 2 * kind) = 5;
    *ram(sr::kKindPairs + 2 * kind + 1) = 0;
    set_kind_byte(kGetAllA, 6);
    set_kind_byte(kGetAllB, 12);  // a transition to 2
    // The frame a run from the second entry finds: s0, s1 and ra, whole
    // quadwords, as LQ restores them.
    for (const u32 at : {kSp, kSp + 0x10, kSp + 0x20}) wr64(at + 8, 0);
    wr64(kSp, 0x44);
    wr64(kSp + 0x10, 0x55);
    wr64(kSp + 0x20, 0x1000);
    c.gpr[a0].lo = kR;
    c.gpr[a1].lo = 4;
  };
  {
    SCOPED_TRACE("each channel its pair byte");
    run(kSetEach, place);
    EXPECT_EQ(rd32(kR + sr::kSelectorRows), 20u);
    EXPECT_EQ(rd32(kR + sr::kSelectorRows + 4), 0u);
    EXPECT_EQ(half(sr::kChanStep), 2000u);
    EXPECT_EQ(half(sr::kChanStep + 2), 2000u);
  }
  {
    SCOPED_TRACE("both channels the kind of table 0x416BA0");
    const harness::Outcome o = run(kSetAllA, place);
    EXPECT_EQ(rd32(kR + sr::kSelectorRows), 21u);
    EXPECT_EQ(rd32(kR + sr::kSelectorRows + 4), 21u);
    EXPECT_EQ(o.cycles, 16u + 10u + 63u);  // the wrapper, the getter and the set
  }
  for (const u32 start : {kSetAllB, kSetAllBInner}) {
    SCOPED_TRACE(start == kSetAllB ? "table 0x416C28: a kind of 12 starts a transition" : "from the second entry");
    run_marked(start, place, kChannelWrites, {{ram(kR + 0xB040), 0x100}}, start == kSetAllB ? 0 : 0x30);
    EXPECT_EQ(shalf(sr::kTransTarget), 2);
    EXPECT_EQ(rd32(kR + sr::kTransStep), std::bit_cast<u32>(1.0f / 21));
    EXPECT_EQ(half(sr::kTransHold), 4u);
    EXPECT_EQ(rd32(kR + sr::kSelectorRows), 0xA5A5A5A5u);
  }
}

// The return point of _b runs the tail of _a: entered there, with the
// kind in v0 and the frame made, both reach slot_channels_set alike.
TEST_F(Channels, BothWrappersReturnPointsRunOneTail) {
  for (const u32 at : {0x3630ECu, 0x36312Cu}) {
    SCOPED_TRACE(at);
    const harness::Outcome o = run_marked(
        at,
        [](EeContext& c) {
          place_marked(0);
          // The frame: s0, s1 and ra, whole quadwords, as LQ restores them.
          for (const u32 slot : {kSp, kSp + 0x10, kSp + 0x20}) wr64(slot + 8, 0);
          wr64(kSp, 0x44);
          wr64(kSp + 0x10, 0x55);
          wr64(kSp + 0x20, 0x1000);
          c.gpr[s0].lo = kR;
          c.gpr[s1].lo = 1;
          c.gpr[v0].lo = 3;
        },
        kChannelWrites, {{ram(kR + 0xB040), 0x100}}, 0x30);
    EXPECT_EQ(rd32(kR + sr::kSelectorRows), 18u);
    EXPECT_EQ(rd32(kR + sr::kSelectorRows + 4), 18u);
    EXPECT_EQ(half(sr::kChanStep), 5000u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x30);
  }
}

// ---- slot_channels_reset ------------------------------------------------------------------------

TEST_F(Channels, ResetLoadsThePairBytesAndClearsTheRest) {
  const harness::OwnCycles oc =
      harness::own_cycles(kReset, kReset, kApproach,
                          {.init = unit_test::from_marked(kSp, kGp,
                                                          [](EeContext& c) {
                                                            place_marked(0);
                                                            *ram(sr::kKindPairs + 2 * kKind) = 0xFD;  // -3
                                                            *ram(sr::kKindPairs + 2 * kKind + 1) = 9;
                                                            set_kind_byte(kGetAllA, 0);
                                                            c.gpr[a0].lo = kR;
                                                          }),
                           .writes = kChannelWrites});
  const i16 pair[2] = {-3, 9};
  for (u32 i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shalf(sr::kChanCurrent + 2 * i), pair[i]);
    EXPECT_EQ(shalf(sr::kChanTarget + 2 * i), pair[i]);
    EXPECT_EQ(rd32(kR + sr::kSelectorCodes + 4 * i), 0u);
    EXPECT_EQ(rd32(kR + sr::kChanLevel + 4 * i), 0u);
    // Then set from the kind 0 of table 0x416BA0 over 10: word 0, step 10000 / 11.
    EXPECT_EQ(rd32(kR + sr::kSelectorRows + 4 * i), 0u);
    EXPECT_EQ(half(sr::kChanStep + 2 * i), 909u);
  }
  for (const u32 off : {sr::kSecondStep, sr::kChanCounter, sr::kSeqMode, sr::kSeqPosition, sr::kSeqTable,
                        sr::kSeqOutput, sr::kSecondCurrent, sr::kSecondTarget})
    EXPECT_EQ(half(off), 0u) << off;
  EXPECT_EQ(rd32(kSp - 0xB0), kR + sr::kChanLevel);  // the frame's first word
  EXPECT_EQ(oc.own, 22u + 2 * 24u + 24u);
  EXPECT_EQ(oc.o.ctx.gpr[sp].lo, kSp);
}

// The reset passes the level kept by set_each through set_all_a's kind; in
// integer mode the set asks for the level with a1 = 0 and d = 10.
TEST_F(Channels, ResetInIntegerModeAsksForTheLevel) {
  const harness::Outcome o = run(kReset, [](EeContext& c) {
    place_marked(1);
    set_kind_byte(kGetAllA, 5);
    c.gpr[a0].lo = kR;
  });
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kLevelCall);
  EXPECT_EQ(o.calls[0].a[1], 0u);
  EXPECT_EQ(o.calls[0].a[2], 10u);
  EXPECT_EQ(half(sr::kChanStep), 0x100u / 11);
}

// ---- approach_int16 --------------------------------------------------------------------------------

TEST_F(Channels, ApproachMovesTowardsTheTarget) {
  const struct {
    const char* what;
    i16 current, step;
    u64 target;
    i16 after, step_after;
    u64 cycles;
  } cases[] = {
      {"up", 10, 5, 20, 15, 5, 15},
      {"up onto the target", 15, 5, 20, 20, 0, 17},
      {"up past it", 18, 5, 20, 20, 0, 17},
      {"at the target the step stays", 20, 5, 20, 20, 5, 10},
      {"down", 30, 5, 20, 25, 5, 16},
      {"down past it", 22, 5, 20, 20, 0, 18},
      {"a target wider than 16 bits is cut", 0, 1, 0x10005, 1, 1, 15},
      {"negative values", -100, 50, sx(0xFFFFFFC0u), -64, 0, 17},
      {"a sum past 0x7FFF wraps below the target", 0x7FF0, 0x20, 0x7FFF, static_cast<i16>(0x8010), 0x20, 15},
      // The compares are signed on either side of 0.
      {"up from below 0 past the target", -5, 20, 10, 10, 0, 17},
      {"down from above 0 past a negative target", 5, 20, sx(0xFFFFFFF6u), -10, 0, 18},
      {"down towards a negative target", 5, 1, sx(0xFFFFFFF6u), 4, 1, 16},
      {"a negative step takes the value away from it", 30, -5, 20, 35, -5, 16},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run_marked(
        kApproach,
        [&](EeContext& c) {
          wr16(kValues, static_cast<u16>(k.current));
          wr16(kValues + 2, static_cast<u16>(k.step));
          c.gpr[a0].lo = kValues;
          c.gpr[a1].lo = kValues + 2;
          c.gpr[a2].lo = k.target;
        },
        {{kValues, 4}});
    EXPECT_EQ(static_cast<i16>(rd16(kValues)), k.after);
    EXPECT_EQ(static_cast<i16>(rd16(kValues + 2)), k.step_after);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, gp, sp, ra}));
  }
}

// ---- slot_channels_update through the history routines --------------------------------------

// The sequence output and the integer mode's byte go through unit
// 0x364000's history_sync_half16 and history_sync_byte: with the history's
// mode word 0 each gives its value back; with 7 each also records it in the
// live ring's entry of the record's side at the ring position being written.
TEST_F(Channels, UpdateGoesThroughTheHistoryRoutines) {
  namespace hs = sr::history;
  constexpr u32 kSide = 1, kPosition = 5;
  constexpr u32 kLive = hs::entry(hs::kLivePage, kSide, kPosition);
  for (const u32 mode : {0u, 7u}) {
    for (const u16 flags : {2, 1}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", flags " << flags);
      answer(kGuardUpdate, 0);
      answer(kGuardLevels, 0);
      run_marked(
          kUpdate,
          [&](EeContext& c) {
            place_marked(flags);
            wr16(kR + sr::kLevelIndex, kSide);
            wr16(kR + sr::kSeqMode, 1);
            wr16(kR + sr::kSeqTable, 0);
            wr16(kR + sr::kSeqPosition, 2);
            *ram(kTableA + 3) = 0x44;
            wr16(kBlank, 0);
            wr16(kR + sr::kChanCurrent, 0x30);
            wr16(kR + sr::kChanTarget, 0x40);
            wr16(kR + sr::kChanStep, 8);
            wr32(kGp + hs::kMode, mode);
            wr32(kGp + hs::kBase, kPosition);
            wr16(kLive + hs::kHalf, 0x6666);
            *ram(kLive + hs::kBytes) = 0x66;
            c.gpr[a0].lo = kR;
          },
          kChannelWrites + Spans{{kLive + hs::kHalf, 2}, {kLive + hs::kBytes, 1}});
      if (flags == 2) {
        EXPECT_EQ(half(sr::kSeqPosition), 3u);
        EXPECT_EQ(half(sr::kSeqOutput), 0x44u);
        EXPECT_EQ(rd16(kLive + hs::kHalf), mode == 7 ? 0x44u : 0x6666u);
      } else {
        EXPECT_EQ(half(sr::kChanCurrent), 0x38u);
        EXPECT_EQ(*ram(kLive + hs::kBytes), mode == 7 ? 3u : 0x66u);
      }
    }
  }
}

// ---- entries ------------------------------------------------------------------------------------

TEST_F(Channels, EveryEntryStartsAtItsOwnLabel) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kSet, kEnd}});
  ASSERT_EQ(mine.size() - 1, 28u);
  answer(kGuardUpdate, 0);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place_marked(0);
                         wr32(kGp + sr::history::kMode, 0);  // the history routines change nothing
                         // The frames a resumed return finds return to 0x1000.
                         for (const u32 off : {0x20u, 0x30u, 0xA0u}) wr64(kSp + off, 0x1000);
                         wr32(kSp, kR + sr::kChanLevel);
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         c.gpr[a0].lo = kR;
                         c.gpr[a1].lo = kR + sr::kChanStep;
                         c.gpr[a2].lo = 1;
                         c.gpr[s0].lo = c.gpr[s5].lo = kR;
                         c.gpr[s1].lo = c.gpr[s6].lo = c.gpr[s3].lo = c.gpr[s4].lo = kR + 0x8000;
                         c.gpr[fp].lo = kR + sr::kChanLevel;
                         c.gpr[t1].lo = c.gpr[t2].lo = kR + 0x8000;
                         c.gpr[s7].lo = c.gpr[t0].lo = 0;
                         if (harness::sweep_address() == kApproach) c.gpr[a0].lo = kR + sr::kChanCurrent;
                       },
                   .max_dispatches = 300,
                   .writes = kChannelWrites,
                   .frame = 0xB0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
