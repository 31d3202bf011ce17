// slot_channels_update of unit 0x360000 (with the harness probes) with
// unit 0x364000 a recording stub, so that the sequence output and the
// integer mode's byte reach history_sync_half16 and history_sync_byte
// (not written yet) as scripted answers; approach_int16 runs real. The byte
// tables A and B are fixtures; the levels are checked against the host's
// IEEE product and sum rounded toward zero.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/common/host_float.h"
#include "tests/generated/00360000/slot_record.h"

namespace {

using namespace u13_slot_record;
namespace hf = host_float;

constexpr u32 kUpdate = 0x3632E0;
// The bit pattern of 1.0f. Levels are written and compared as raw words, so a result off by one
// unit in the last place fails.
constexpr u32 kOne = 0x3F800000u;
constexpr u8 kEnd = 0xFF;

// The level span holds two 32-bit floats, one a channel.
const Spans kUpdateWrites = {{kR + sr::kSeqPosition, 0x12}, {kR + sr::kChanLevel, 8}, {kR + sr::kSecondCurrent, 6}};

// Table A: 0x30 + k up to its end at 0x14; table B: 0x50, 0x51, 0x52, end.
void place_tables() {
  // The fixture values differ between the tables and between positions, so the byte handed on
  // names both: 0x40 can only be table A at 0x10, and 0x51 only table B at 1.
  for (u32 k = 0; k < 0x14; ++k) *ram(kTableA + k) = static_cast<u8>(0x30 + k);
  *ram(kTableA + 0x14) = kEnd;
  for (u32 k = 0; k < 3; ++k) *ram(kTableB + k) = static_cast<u8>(0x50 + k);
  *ram(kTableB + 3) = kEnd;
}

// The answers of the three guard stubs. With all of them 0 the update runs on into integer or
// level mode; a non-zero levels makes the routine ask kForceLevels too, and force then decides
// whether both levels become 1.0.
struct Guards {
  u64 update = 0, levels = 0, force = 0;
};

// Runs the routine on a freshly placed record and tables, with every callee's answer scripted.
// Each test states only what differs from that default and then reads the record back through
// half() or rd32.
class ChannelUpdate : public Fixture<0x360000, 0x364000, 0x3A8000, 0x3E8000> {
 protected:
  // place is moved and g copied into the setup lambda, so neither refers back to the caller's
  // arguments.
  static harness::Outcome run(std::function<void()> place, Guards g = {}) {
    return run_marked(
        kUpdate,
        [place = std::move(place), g](EeContext& c) {
          place_record();
          place_tables();
          wr16(kBlank, 0);
          answer(kGuardUpdate, g.update);
          answer(kGuardLevels, g.levels);
          answer(kForceLevels, g.force);
          // Negative as a 64-bit register, so the output halfword must come from its low 16 bits,
          // 0x8123.
          answer(kSyncHalf, sx(0xFFFF8123u));
          answer(kSyncByte, 0x77);
          // Runs after the defaults so that a test can override them, as with a non-zero kBlank or
          // an end mark at the start of table B. Moved earlier, its changes would be overwritten.
          place();
          c.gpr[a0].lo = kR;
        },
        kUpdateWrites, {{ram(kR + 0xB040), 0x100}});
  }
  static u16 half(u32 off) { return rd16(kR + off); }
};

// ---- guards --------------------------------------------------------------------------------------

TEST_F(ChannelUpdate, EachGuardSuspendsTheUpdateWithItsValue) {
  // The guards are tested in the order of the rows: with both words set, 4 comes back and not 5.
  // The second word is returned sign-extended, and only the third guard costs a call.
  const struct {
    const char* what;
    u32 a, b;
    u64 update, v0;
    u32 calls;
    u64 cycles;
  } cases[] = {
      {"gp-0x7210", 4, 5, 0, 4, 0, 12},
      {"gp-0x720C", 0, 0x80000000u, 0, sx(0x80000000u), 0, 15},
      {"0x3A9698", 0, 0, 9, 9, 1, 19},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(
        [&] {
          // Player and integer mode are both on, so a guard that failed to stop the update would
          // show up as further calls.
          wr16(kR + sr::kChanFlags, 3);
          wr32(kSuspendA, k.a);
          wr32(kSuspendB, k.b);
        },
        {.update = k.update});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.calls.size(), k.calls);
    EXPECT_EQ(o.cycles, k.cycles);
    // The only stores accepted are those below kSp, where a stack frame lies.
    for (const harness::Span& st : o.stores) EXPECT_LT(st.addr, kSp);
  }
}

// ---- the sequence player -------------------------------------------------------------------------

TEST_F(ChannelUpdate, TheSequencePlayerStepsThroughTheTables) {
  // The byte is read at the position after the move. From 0x13 in table A the next byte, at 0x14,
  // is the end mark, so the player goes to table B at 0 and passes 0x50. In table B at 2 with mode
  // 0, the end at 3 leads back to table A at 0x10, which passes 0x40.
  const struct {
    const char* what;
    i16 mode;
    u16 position;
    i16 table;
    u16 position_after;
    i16 table_after;
    u64 byte;  // passed to history_sync_half16
  } cases[] = {
      {"mode 3 holds", 3, 2, 0, 2, 0, 0x32},
      {"a table other than 0 and 1 holds", 1, 1, 2, 1, 2, 0x51},
      {"table A, mode 0 steps back", 0, 3, 0, 2, 0, 0x32},
      {"table A, mode 0 stays at 0", 0, 0, 0, 0, 0, 0x30},
      {"table A advances", 1, 2, 0, 3, 0, 0x33},
      {"table A's end goes on to table B", 2, 0x13, 0, 0, 1, 0x50},
      {"table B, mode 2 advances", 2, 1, 1, 2, 1, 0x52},
      {"table B, mode 2 loops at its end", 2, 2, 1, 0, 1, 0x50},
      {"table B, mode 2 holds at position 0", 2, 0, 1, 0, 1, 0x50},
      {"table B, mode 1 loops at its end", 1, 2, 1, 0, 1, 0x50},
      {"table B, mode 1 advances", 1, 0, 1, 1, 1, 0x51},
      {"table B, another mode returns to table A at 0x10", 0, 2, 1, 0x10, 0, 0x40},
      {"table B, another mode advances", 5, 0, 1, 1, 1, 0x51},
      // Mode and table are compared as signed halfwords for equality only.
      {"mode 0x8003 is not 3: table A advances", static_cast<i16>(0x8003), 2, 0, 3, 0, 0x33},
      {"table 0x8001 holds and reads table B", 1, 1, static_cast<i16>(0x8001), 1, static_cast<i16>(0x8001), 0x51},
      // The position is a signed halfword: 0x8001 reads 0x7FFF bytes below
      // the table, holding or advanced to it.
      {"mode 3 holds at 0x8001 of table B", 3, 0x8001, 1, 0x8001, 1, 0x5C},
      {"table A advances to 0x8001", 1, 0x8000, 0, 0x8001, 0, 0x3C},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Besides the case's fields, this plants different bytes at the signed and the unsigned
    // reading of position 0x8001. For table B that is 0x5C at -0x7FFF and 0x5D at +0x8001, so a
    // zero-extended position would pass the wrong byte.
    const harness::Outcome o = run([&] {
      wr16(kR + sr::kChanFlags, 2);
      wr16(kR + sr::kSeqMode, static_cast<u16>(k.mode));
      wr16(kR + sr::kSeqPosition, k.position);
      wr16(kR + sr::kSeqTable, static_cast<u16>(k.table));
      // A marker that the scripted answer must replace.
      wr16(kR + sr::kSeqOutput, 0x5555);
      *ram(kTableB - 0x7FFF) = 0x5C;
      *ram(kTableB + 0x8001) = 0x5D;
      *ram(kTableA - 0x7FFF) = 0x3C;
      *ram(kTableA + 0x8001) = 0x3D;
    });
    EXPECT_EQ(half(sr::kSeqPosition), k.position_after);
    EXPECT_EQ(static_cast<i16>(half(sr::kSeqTable)), k.table_after);
    EXPECT_EQ(half(sr::kSeqMode), static_cast<u16>(k.mode));
    EXPECT_EQ(half(sr::kSeqOutput), 0x8123u);
    // The output is synced before the level guard is asked. Integer mode is off, so kSyncByte is
    // not called.
    const std::vector<u32> want = {kGuardUpdate, kSyncHalf, kGuardLevels};
    ASSERT_EQ(call_targets(o), want);
    EXPECT_EQ(o.calls[1].a[0], kR);
    EXPECT_EQ(o.calls[1].a[1], k.byte);
  }
}

// Table B's first byte the end mark: mode 2 at position 0 reads it and
// keeps the position at 0.
TEST_F(ChannelUpdate, ModeTwoAtPositionZeroTestsOnlyTheFirstByte) {
  const harness::Outcome o = run([] {
    wr16(kR + sr::kChanFlags, 2);
    wr16(kR + sr::kSeqMode, 2);
    wr16(kR + sr::kSeqTable, 1);
    *ram(kTableB) = kEnd;
  });
  EXPECT_EQ(half(sr::kSeqPosition), 0u);
  EXPECT_EQ(half(sr::kSeqTable), 1u);
  ASSERT_EQ(o.calls.size(), 3u);
  // The end mark itself is passed on like any other byte.
  EXPECT_EQ(o.calls[1].a[1], kEnd);
}

TEST_F(ChannelUpdate, ABlankOutputStillAdvances) {
  // A non-zero kBlank stores 0 as the output and skips history_sync_half16, while the position
  // still moves from 4 to 5.
  const harness::Outcome o = run([] {
    wr16(kR + sr::kChanFlags, 2);
    wr16(kR + sr::kSeqMode, 1);
    wr16(kR + sr::kSeqPosition, 4);
    wr16(kR + sr::kSeqOutput, 0x5555);
    wr16(kBlank, 5);
  });
  EXPECT_EQ(half(sr::kSeqPosition), 5u);
  EXPECT_EQ(half(sr::kSeqOutput), 0u);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kGuardUpdate, kGuardLevels}));
}

TEST_F(ChannelUpdate, WithThePlayerOffNothingPlays) {
  const harness::Outcome o = run([] {
    wr16(kR + sr::kChanFlags, 0xFFFD);  // every flag but the player, integer mode on
    wr16(kR + sr::kSeqMode, 1);
    wr16(kR + sr::kSeqPosition, 4);
    wr16(kR + sr::kSeqOutput, 0x5555);
  });
  EXPECT_EQ(half(sr::kSeqPosition), 4u);
  EXPECT_EQ(half(sr::kSeqOutput), 0x5555u);
  // Turning the player off drops only the kSyncHalf call; the level guard and integer mode still
  // run.
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kGuardUpdate, kGuardLevels, kSyncByte}));
}

// ---- levels forced, integer mode ---------------------------------------------------------------

TEST_F(ChannelUpdate, BothLevelGuardsForceTheLevelsToOne) {
  // Forcing takes a non-zero answer from both guards, and 2 serves as well as 1. It also ends the
  // update before integer mode, so kSyncByte is missing although the flag is set. With the second
  // answer 0, the levels keep their 0.25 and integer mode runs.
  for (const bool force : {true, false}) {
    SCOPED_TRACE(force);
    const harness::Outcome o = run(
        [] {
          wr16(kR + sr::kChanFlags, 1);
          wr32(kR + sr::kChanLevel, 0x3E800000u);
          wr32(kR + sr::kChanLevel + 4, 0x3E800000u);
        },
        {.levels = 1, .force = force ? 2u : 0u});
    EXPECT_EQ(rd32(kR + sr::kChanLevel), force ? kOne : 0x3E800000u);
    EXPECT_EQ(rd32(kR + sr::kChanLevel + 4), force ? kOne : 0x3E800000u);
    const std::vector<u32> forced = {kGuardUpdate, kGuardLevels, kForceLevels};
    const std::vector<u32> integer = {kGuardUpdate, kGuardLevels, kForceLevels, kSyncByte};
    EXPECT_EQ(call_targets(o), force ? forced : integer);
  }
}

TEST_F(ChannelUpdate, IntegerModeApproachesBothValuesAndPassesTheFirst) {
  // The steps are positive sizes and the target gives the direction: the first value rises from
  // -0x20 to -0x10, the second falls from 0x100 to 0xC0.
  const harness::Outcome o = run([] {
    wr16(kR + sr::kChanFlags, 1);
    wr16(kR + sr::kChanCurrent, static_cast<u16>(-0x20));
    wr16(kR + sr::kChanStep, 0x10);
    wr16(kR + sr::kChanTarget, static_cast<u16>(-0x8));
    wr16(kR + sr::kSecondCurrent, 0x100);
    wr16(kR + sr::kSecondStep, 0x40);
    wr16(kR + sr::kSecondTarget, 0x80);
  });
  EXPECT_EQ(static_cast<i16>(half(sr::kChanCurrent)), -0x10);
  EXPECT_EQ(half(sr::kChanStep), 0x10u);
  EXPECT_EQ(half(sr::kSecondCurrent), 0xC0u);
  EXPECT_EQ(half(sr::kSecondStep), 0x40u);
  ASSERT_EQ(o.calls.size(), 3u);
  EXPECT_EQ(o.calls[2].target, kSyncByte);
  EXPECT_EQ(o.calls[2].a[0], kR);
  // The value after the approach is shifted arithmetically; the old -0x20 would have given -2.
  EXPECT_EQ(o.calls[2].a[1], sx(0xFFFFFFFFu));  // -0x10 >> 4
  EXPECT_EQ(o.calls[2].a[2], 0u);
  EXPECT_EQ(rd32(kR + sr::kChanLevel), 0u);  // no level step
}

// ---- level mode --------------------------------------------------------------------------------------

TEST_F(ChannelUpdate, LevelModeRaisesEachLevelByItsStep) {
  const u32 factor = hf::bits(0.01f);
  // The product is rounded before the sum, as two separate operations. A step of 3 raises 0.25 by
  // about 0.03.
  const auto raised = [factor](u32 level, i16 s) {
    return hf::sum(level, hf::product(hf::bits(static_cast<float>(s)), factor));
  };
  // The level is tested against 1.0 before the step is added. From 0.9 a step of 100 would reach
  // about 1.9, so the level is clamped to 1.0 and the step kept; a call that starts at 1.0 or
  // above clears both. A negative step changes nothing.
  const struct {
    const char* what;
    u32 level;
    i16 step;
    u32 level_after;
    u16 step_after;
  } cases[] = {
      {"a step", 0x3E800000u, 3, raised(0x3E800000u, 3), 3},
      {"a larger step", 0x3DCCCCCDu, 0x3F, raised(0x3DCCCCCDu, 0x3F), 0x3F},
      {"just below 1.0", 0x3F7FFFFFu, 0, 0x3F7FFFFFu, 0},
      {"an overshoot clamps to 1.0", 0x3F666666u, 100, kOne, 100},
      {"at 1.0 level and step reset", kOne, 5, 0, 0},
      {"above 1.0 level and step reset", 0x3FC00000u, 5, 0, 0},
      {"a step of 0", 0x3F000000u, 0, 0x3F000000u, 0},
      {"a negative step", 0x3F000000u, -4, 0x3F000000u, static_cast<u16>(-4)},
  };
  for (const auto& k : cases) {
    // Each case runs on either channel while the other rests at 0.125 with step 0, so a reset or
    // raise that reached the wrong channel would be seen.
    for (u32 ch = 0; ch < 2; ++ch) {
      SCOPED_TRACE(testing::Message() << k.what << ", channel " << ch);
      run([&] {
        wr16(kR + sr::kChanFlags, 0);
        wr32(kLevelFactor, factor);
        wr32(kR + sr::kChanLevel + 4 * ch, k.level);
        wr16(kR + sr::kChanStep + 2 * ch, static_cast<u16>(k.step));
        wr32(kR + sr::kChanLevel + 4 * (1 - ch), 0x3E000000u);
        wr16(kR + sr::kChanStep + 2 * (1 - ch), 0);
      });
      EXPECT_EQ(rd32(kR + sr::kChanLevel + 4 * ch), k.level_after);
      EXPECT_EQ(half(sr::kChanStep + 2 * ch), k.step_after);
      EXPECT_EQ(rd32(kR + sr::kChanLevel + 4 * (1 - ch)), 0x3E000000u);
    }
  }
}

// No player, 0x3A9520 zero, level mode with both steps 0: the guards 14,
// the player, level and mode tests 11, 9 before the loop, 12 a channel and
// 5 to return.
TEST_F(ChannelUpdate, LevelModeCharges) {
  const harness::Outcome o = run([] { wr16(kR + sr::kChanFlags, 0); });
  // 14 + 11 + 9 + 2 * 12 + 5.
  EXPECT_EQ(o.cycles, 63u);
}

}  // namespace
