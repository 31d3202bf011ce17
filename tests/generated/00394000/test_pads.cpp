// The controllers of unit 0x394000 (with the harness probes): clearing a
// controller's input, the state machine, the player mapping and closing the
// ports, with the pad routines of unit 0x404000 as scripted stand-ins. The
// port table, the player tables, the case table and the axis-value table are
// game data: fixtures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "generated/units/common/game_records.h"
#include "tests/generated/00394000/standins.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u17;
namespace pd = game_records::pad;
namespace gl = game_records::globals;

// Entry addresses of the routines under test, in address order. The tests start them through
// run_at, and the entry sweep at the end covers the range from kOpen onwards.
constexpr u32 kOpen = 0x396D00, kDecode = 0x396E10, kClear = 0x397048, kMachine = 0x3970C8, kAxis = 0x3975A8,
              kInput = 0x3975C8, kFlag = 0x3977B8, kMode = 0x3977C0, kReady = 0x397828, kClose = 0x3978C0;
// Per-player output blocks that lie back to back for four players: values take 16 bytes a player,
// 0x415778 to 0x4157B8; raw axis bytes take 4, up to 0x4157C8; pressures take 12 and follow from
// there.
constexpr u32 kRaw = 0x4157B8, kValues = 0x415778, kPressures = 0x4157C8;
constexpr u32 kPoll = 0x406410, kRead = 0x405598, kFlagCall = 0x3BA938, kLight = 0x3BA830;

// The flag is addressed relative to gp. The cast to u32 makes a negative offset wrap, so the sum
// still lands below kGp.
u32 flag_word() { return kGp + static_cast<u32>(gl::four_player.gp); }
u32 port_of(u32 i) { return i; }
// Slots are 0x10 to 0x13 for controllers 0 to 3. The table holds just the low halfword, 0xFFFF for
// controller 4, so the 64-bit -1 expected here also checks that the routines load the slot as
// signed.
u64 slot_of(u32 i) { return i == 4 ? sx(0xFFFFFFFFu) : 0x10 + i; }  // controller 4's slot is -1

// The case each state code reaches in the fixture table: the codes the cases
// store lead to the case that follows them; every other code to the default.
u32 case_of(u32 code) {
  // The table ends at code 0x30. Codes such as 49 or 0x40 lie past it and run no case, which is
  // why the tests use them for controllers that should stay as they are.
  switch (code) {
    case 0x00: return 0x3971BC;
    case 0x08: return 0x397204;
    case 0x10: return 0x3972A0;
    case 0x11: return 0x3972F0;
    case 0x12: return 0x397324;
    case 0x20: return 0x397350;
    case 0x21: return 0x39739C;
    case 0x22: return 0x3973C8;
    case 0x23: return 0x397408;
    case 0x24: return 0x39747C;
    case 0x30: return 0x3974E0;
    default: return 0x397564;
  }
}

// Float bit patterns starting at 1.0 and rising by 0.125: k = 5 gives 0x3FD00000 (1.625), k = 8
// gives 2.0 and k = 15 gives 3.75. They are distinct and non-zero, so a wrong index or a cleared
// value shows.
u32 axis_word(u32 k) { return 0x3F800000u + 0x00100000u * k; }

void place_tables() {
  // A port entry is four bytes: the port halfword, then the slot halfword.
  for (u32 i = 0; i < pd::kCount; ++i) {
    wr16(pd::kPorts + 4 * i, port_of(i));
    wr16(pd::kPorts + 4 * i + 2, static_cast<u32>(slot_of(i)));
  }
  // The bound is inclusive: 49 words, for codes 0 to 48.
  for (u32 s = 0; s <= 48; ++s) wr32(pd::kStateTable + 4 * s, case_of(s));
  for (u32 k = 0; k < 16; ++k) wr32(pd::kAxisTable + 4 * k, axis_word(k));
  // Controller per player, with -1 for none. The two tables differ for all four players (player 0
  // has controller 1 in one and 0 in the other), so reading the wrong table changes the result.
  const i16 two[4] = {1, -1, 0, 0}, four[4] = {0, 2, -1, 4};
  for (u32 p = 0; p < 4; ++p) {
    wr16(pd::kPlayers2 + 2 * p, static_cast<u16>(two[p]));
    wr16(pd::kPlayers4 + 2 * p, static_cast<u16>(four[p]));
  }
}

// A record with every byte of its input set apart.
void fill_record(u32 i, u16 state) {
  // Byte b of record i is 0xA0 + b + 0x10 * i, cut to eight bits. In record 0 the buttons at
  // offset 0x10 therefore read 0xB1B0, the actuator halfword 0xB3B2 and the first axis 0xB4; later
  // tests expect these numbers for untouched fields. The state halfword is written last, over the
  // pattern.
  const u32 r = pd::at(i);
  for (u32 b = 0; b < pd::kBytes; ++b) *ram(r + b) = static_cast<u8>(0xA0 + b + 0x10 * i);
  wr16(r + pd::state.off, state);
}

// The default write list for a run: all the records and the flag word. Tests of routines that
// store nothing pass an empty list, and the player input tests pass their own blocks.
Spans pad_writes() { return {{pd::kRecords, pd::kBytes * pd::kCount}, {flag_word(), 4}}; }

// Fixture shared by the tests below: it places the game tables before each test and wraps the
// checked run. The records themselves are filled in each test's init function, so a test picks its
// own state codes.
class Controllers : public Fixture {
 protected:
  void SetUp() override {
    // The base set-up comes first, so that the tables are written after whatever it prepares.
    Fixture::SetUp();
    place_tables();
  }
  static harness::Setup pad_setup(std::function<void(EeContext&)> init, Spans writes) {
    // The last list takes host pointers from ram() with lengths, while writes holds guest
    // addresses; the two forms are not interchangeable.
    return setup(init, writes, {{ram(pd::kRecords), pd::kBytes * pd::kCount}, {ram(0x415778), 0x60}});
  }
  static harness::Outcome run_at(u32 routine, std::function<void(EeContext&)> init, Spans writes = pad_writes()) {
    return harness::checked_run(routine, pad_setup(init, writes));
  }
};

// ---- clearing a controller's input -----------------------------------------------------------

TEST_F(Controllers, ClearInputCentresTheAxesOfOneRecord) {
  // The first, a middle and the last record, so that a wrong record stride or base would hit a
  // neighbour.
  for (const u32 i : {0u, 2u, 4u}) {
    SCOPED_TRACE(testing::Message() << "controller " << i);
    const harness::Outcome o = run_at(kClear, [i](EeContext& c) {
      for (u32 k = 0; k < pd::kCount; ++k) fill_record(k, 0x30);
      c.gpr[a0].lo = i;
    });
    for (u32 k = 0; k < pd::kCount; ++k) {
      const u32 r = pd::at(k);
      const bool mine = k == i;
      for (u32 b = 0; b < pd::kBytes; ++b) {
        const u8 was = static_cast<u8>(0xA0 + b + 0x10 * k);
        // Start from the fill pattern and override just the fields the routine clears in the
        // chosen record: buttons to 0, axes to the centre value 0x80, pressures to 0 up to the
        // record's end. The other four records must keep their pattern byte for byte.
        u8 want = was;
        if (mine && b >= pd::buttons.off && b < pd::buttons.end()) want = 0;
        if (mine && b >= pd::axes.off && b < pd::axes.end()) want = 0x80;
        if (mine && b >= pd::pressures.off) want = 0;
        if (b == 0 || b == 1) want = b == 0 ? 0x30 : 0;  // the state halfword
        EXPECT_EQ(*ram(r + b), want) << "record " << k << " byte " << b;
      }
    }
    EXPECT_EQ(o.cycles, 126u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra, v0, v1, a0, a1, a2}));
  }
}

// ---- the axis value -----------------------------------------------------------------------------

TEST_F(Controllers, AxisValueUsesOnlyBitsFourToSeven) {
  for (u32 b = 0; b < 256; ++b) {
    // The byte is repeated in bits 8 to 31: b = 0x5A gives 0x5A5A5A5A, which must still select
    // entry 5.
    const u64 arg = b | (u64{b * 0x10101u} << 8);  // bits above the byte must not count
    const harness::Outcome o = run_at(kAxis, [arg](EeContext& c) { c.gpr[a0].lo = arg; }, {});
    const u32 want = pd::kAxisTable + 4 * ((b >> 4) & 0xF);
    // Compares raw register bits with the table word, so no float conversion or rounding takes
    // part.
    ASSERT_EQ(o.ctx.fpr[0], rd32(want)) << "byte " << b;
    ASSERT_EQ(o.ctx.gpr[v0].lo, pd::kAxisTable);
    // The routine leaves the entry's address in a0. Shifting right by 2 and masking with 0x3C
    // yields four times the high nibble: 0x5A gives 0x14, the byte offset of entry 5.
    ASSERT_EQ(o.ctx.gpr[a0].lo, sx(pd::kAxisTable + ((static_cast<u32>(arg) >> 2) & 0x3C)));
    ASSERT_EQ(o.cycles, 7u);
  }
}

// ---- a player's input ----------------------------------------------------------------------------

TEST_F(Controllers, PlayerInputCopiesTheControllerOrClears) {
  // The controller column follows from the fixture tables: flag 0 uses the first, flag 1 the
  // second. Player 2 with flag 0 still gets controller 0, so the routine does not reject players
  // beyond the first two. The path through the second table costs one cycle more.
  const struct {
    u32 player, flag;
    i32 controller;  // -1: none
    u64 cycles;
  } cases[] = {{0, 0, 1, 257}, {1, 0, -1, 164}, {0, 1, 0, 258}, {1, 1, 2, 258},
               {2, 1, -1, 165}, {3, 1, 4, 258}, {2, 0, 0, 257}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "player " << k.player << " flag " << k.flag);
    const u32 p = k.player, flag = k.flag;
    // Just this player's slice of the three blocks is listed, so a store into another player's
    // slice falls outside the list.
    const Spans writes = {{kRaw + 4 * p, 4}, {kValues + 16 * p, 16}, {kPressures + 12 * p, 12}};
    const harness::Outcome o = run_at(kInput, [p, flag](EeContext& c) {
      for (u32 i = 0; i < pd::kCount; ++i) fill_record(i, 0x30);
      // A non-zero background in the value and raw blocks, so that the expected zeros and 0x80
      // bytes have to come from the routine.
      std::memset(ram(0x415778), 0x5A, 0x60);
      wr32(flag_word(), flag);
      c.gpr[a0].lo = p;
    }, writes);
    for (u32 n = 0; n < 4; ++n) {
      if (k.controller < 0) {
        // With no controller the raw bytes are centred at 0x80, but the values are plain 0 and not
        // the table's entry for 0x80, which would be 0x40000000.
        EXPECT_EQ(*ram(kRaw + 4 * p + n), 0x80u);
        EXPECT_EQ(rd32(kValues + 16 * p + 4 * n), 0u);
      } else {
        const u8 b = *ram(pd::at(static_cast<u32>(k.controller)) + pd::axes.at(n));
        EXPECT_EQ(*ram(kRaw + 4 * p + n), b);
        // The high nibble picks the table word. Controller 1's first axis byte is 0xC4, so the
        // value is axis_word(12), 0x40400000 or 3.0.
        EXPECT_EQ(rd32(kValues + 16 * p + 4 * n), axis_word(b >> 4));
      }
    }
    for (u32 n = 0; n < 12; ++n)
      EXPECT_EQ(*ram(kPressures + 12 * p + n),
                k.controller < 0 ? 0u : *ram(pd::at(static_cast<u32>(k.controller)) + pd::pressures.at(n)));
    // The buttons are returned zero-extended. Controller 1 gives 0xC1C0, whose top bit is set, so
    // a signed load would fail here.
    EXPECT_EQ(o.ctx.gpr[v0].lo,
              k.controller < 0 ? 0u : rd16(pd::at(static_cast<u32>(k.controller)) + pd::buttons.off));
    // 12p in the lower halves of LO and HI, 0x24c in the upper ones.
    EXPECT_EQ(o.ctx.lo.lo, 12u * p);
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    // The second product, record size 0x24 times the controller, is formed just on the path that
    // has a controller; controller 4 gives 0x90. Without one the upper halves are left unchecked.
    if (k.controller >= 0) {
      EXPECT_EQ(o.ctx.lo.hi, 0x24u * static_cast<u32>(k.controller));
      EXPECT_EQ(o.ctx.hi.hi, 0u);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// Player -1 reads the table's halfword below player 0 and writes below each
// block; 12p is -12 in LO and its sign in HI.
TEST_F(Controllers, PlayerInputOfPlayerMinusOne) {
  // These slices overlap other players' data: kRaw - 4 is player 3's last value, and kPressures -
  // 12 covers the raw bytes of players 1 to 3. Player 0's raw bytes and values lie outside all
  // three slices.
  const Spans writes = {{kRaw - 4, 4}, {kValues - 16, 16}, {kPressures - 12, 12}};
  const harness::Outcome o = run_at(kInput, [](EeContext& c) {
    for (u32 i = 0; i < pd::kCount; ++i) fill_record(i, 0x30);
    std::memset(ram(0x415768), 0x5A, 0x70);
    // The lookup for player -1 reads two bytes before the table, so that halfword must be set to
    // make the outcome defined.
    wr16(pd::kPlayers2 - 2, 0xFFFF);  // no controller
    wr32(flag_word(), 0);
    c.gpr[a0].lo = sx(0xFFFFFFFFu);
  }, writes);
  for (u32 n = 0; n < 4; ++n) {
    EXPECT_EQ(*ram(kRaw - 4 + n), 0x80u);
    EXPECT_EQ(rd32(kValues - 16 + 4 * n), 0u);
  }
  for (u32 n = 0; n < 12; ++n) EXPECT_EQ(*ram(kPressures - 12 + n), 0u);
  EXPECT_EQ(*ram(kRaw), 0x5Au);  // player 0's bytes untouched
  EXPECT_EQ(*ram(kValues), 0x5Au);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(-12)));
  EXPECT_EQ(o.ctx.hi.lo, sx(0xFFFFFFFFu));
  EXPECT_EQ(o.cycles, 164u);
}

// Ports and slots with bit 15 reach the pad library sign-extended, in the
// close, the decoding's read and the state machine's reads.
TEST_F(Controllers, NegativePortsAndSlotsPassSignExtended) {
  // Ports 0x8000 to 0x8004 and slots 0xFFF0 down to 0xFFEC have bit 15 set and differ by
  // controller, so both a zero extension and a wrong order are caught.
  const auto port = [](u32 i) { return static_cast<u16>(0x8000 + i); };
  const auto slot = [](u32 i) { return static_cast<u16>(0xFFF0 - i); };
  const auto place = [&port, &slot]() {
    for (u32 i = 0; i < pd::kCount; ++i) {
      wr16(pd::kPorts + 4 * i, port(i));
      wr16(pd::kPorts + 4 * i + 2, slot(i));
      // State 49 is past the case table, so the state machine run below makes its reads without
      // running a case.
      fill_record(i, 49);
    }
  };
  // The expected register value: 0x8001 becomes 0xFFFFFFFFFFFF8001, where a zero-extending load
  // would leave 0x8001.
  const auto sx16 = [](u16 v) { return static_cast<u64>(static_cast<i64>(static_cast<i16>(v))); };
  {
    SCOPED_TRACE("close");
    const harness::Outcome o = run_at(kClose, [&place](EeContext&) {
      place();
      u17::standins().answers[0x405410] = {1, 1, 1, 1, 1};
    }, {});
    u32 n = 0;
    for (const auto& call : o.calls) {
      if (call.target != 0x405410) continue;
      EXPECT_EQ(call.a[0], sx16(port(n))) << n;
      EXPECT_EQ(call.a[1], sx16(slot(n))) << n;
      ++n;
    }
    EXPECT_EQ(n, 5u);
  }
  {
    SCOPED_TRACE("decode");
    const harness::Outcome o = run_at(kDecode, [&place](EeContext& c) {
      place();
      // An answer of 0 is a failed read, which ends the decoding right after the call whose
      // arguments are checked here.
      u17::standins().answers[0x405508] = {0};
      c.gpr[a0].lo = 3;
    });
    ASSERT_FALSE(o.calls.empty());
    EXPECT_EQ(o.calls[0].target, 0x405508u);
    EXPECT_EQ(o.calls[0].a[0], sx16(port(3)));
    EXPECT_EQ(o.calls[0].a[1], sx16(slot(3)));
  }
  {
    SCOPED_TRACE("state machine");
    run_at(kMachine, [&place](EeContext&) {
      place();
      wr32(flag_word(), 0);
      // A read state of 1 neither restarts a controller nor counts as a state with input to
      // decode, and a poll of 0 matches the stored flag, so the run is just the five reads.
      u17::standins().answers[kRead] = {1, 1, 1, 1, 1};
      u17::standins().answers[kPoll] = {0};
    });
    u32 n = 0;
    for (const auto& call : u17::standins().calls) {
      if (call.target != kRead) continue;
      EXPECT_EQ(call.args[0], sx16(port(n))) << n;
      EXPECT_EQ(call.args[1], sx16(slot(n))) << n;
      ++n;
    }
    EXPECT_EQ(n, 5u);
  }
}

// ---- the four-player flag, a player's mode, the ready players -----------------------------------------

TEST_F(Controllers, FlagModeAndReadyPlayers) {
  // The value 2 shows that the flag is tested for non-zero when choosing a table, and that the
  // flag routine returns the stored word without reducing it to 0 or 1.
  for (const u32 flag : {0u, 1u, 2u}) {
    SCOPED_TRACE(testing::Message() << "flag " << flag);
    const auto init = [flag](EeContext&) {
      // State 0x30 is the ready state here; controller 2 is put in 0x24 so that a mapped
      // controller that is not ready is covered too.
      for (u32 i = 0; i < pd::kCount; ++i) fill_record(i, i == 2 ? 0x24 : 0x30);
      // With the top bit set, the mode number must come back as 0xFFF7, zero-extended, or it would
      // look like a negative answer.
      wr16(pd::at(4) + pd::mode_number.off, 0xFFF7);
      wr16(pd::at(0) + pd::mode_number.off, 0x7F73);  // and one with the top bit clear
      wr32(flag_word(), flag);
    };
    const harness::Outcome f = run_at(kFlag, init, {});
    EXPECT_EQ(f.ctx.gpr[v0].lo, flag);
    EXPECT_EQ(f.cycles, 2u);
    const u32 table = flag ? pd::kPlayers4 : pd::kPlayers2;
    u32 ready = 0;
    for (u32 p = 0; p < 4; ++p) {
      const harness::Outcome o = run_at(kMode, [init, p](EeContext& c) {
        init(c);
        c.gpr[a0].lo = p;
      }, {});
      const i16 controller = static_cast<i16>(rd16(table + 2 * p));
      // -1 stands for both a player without a controller and a controller that is not in state
      // 0x30.
      u64 want = sx(0xFFFFFFFFu);
      if (controller >= 0 && controller != 2) want = rd16(pd::at(static_cast<u32>(controller)) + pd::mode_number.off);
      EXPECT_EQ(o.ctx.gpr[v0].lo, want) << "player " << p;
      EXPECT_EQ(o.cycles, (controller < 0 ? 11u : 21u) + (flag ? 1u : 0u)) << "player " << p;
      // Counts over two players with the flag off and four with it on. Flag 0: player 0 has
      // controller 1 and player 1 has none, so 1. Flag on: players 0 and 3 have the ready
      // controllers 0 and 4, player 1 has the unready controller 2 and player 2 none, so 2.
      if (p < (flag ? 4u : 2u) && want != sx(0xFFFFFFFFu)) ++ready;
    }
    const harness::Outcome r = run_at(kReady, init, {});
    EXPECT_EQ(r.ctx.gpr[v0].lo, ready);
    EXPECT_EQ(r.ctx.gpr[sp].lo, kSp);
  }
}

// ---- closing the ports ---------------------------------------------------------------------------------

TEST_F(Controllers, ClosePortsRetriesAFailedPortAndEndsInThePadLibrary) {
  const harness::Outcome o = run_at(kClose, [](EeContext&) {
    // Port 0 closes at once; port 1 answers 0, then 7, then 1; the rest close at once. The 7 shows
    // that success means exactly 1 and not merely non-zero. Five ports and two retries use up the
    // seven answers.
    u17::standins().answers[0x405410] = {1, 0, 7, 1, 1, 1, 1};
  }, {});
  std::vector<std::pair<u32, u64>> calls;  // target, a0
  for (const auto& call : o.calls) calls.push_back({call.target, call.a[0]});
  const std::vector<std::pair<u32, u64>> want = {
      {0x405410, 0}, {0x405410, 1}, {0x40C078, 1}, {0x405410, 1}, {0x40C078, 1}, {0x405410, 1},
      {0x405410, 2}, {0x405410, 3}, {0x405410, 4}, {0x405238, 0}, {0x4063A0, 0}};
  ASSERT_EQ(calls.size(), want.size());
  for (u32 i = 0; i < want.size(); ++i) {
    EXPECT_EQ(calls[i].first, want[i].first) << i;
    // The routine passes no checked argument to 0x405238, so its a0 is left out of the comparison.
    if (want[i].first != 0x405238) {
      EXPECT_EQ(calls[i].second, want[i].second) << i;
    }
    if (calls[i].first == 0x405410) {
      EXPECT_EQ(o.calls[i].a[1], slot_of(static_cast<u32>(want[i].second))) << i;
    }
  }
  // The tail jump: the caller's depth, frame popped, ra the caller's.
  EXPECT_EQ(o.calls.back().depth, 0u);
  // These hold the stack and return address the caller had, since the last call, to 0x4063A0, is a
  // jump and not a nested call.
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
}

// ---- the state machine -----------------------------------------------------------------------------------

struct Call {
  // An expected call. Arguments left at 0 in a scenario are not necessarily compared; the test
  // checks a2 and a3 just for the targets listed there.
  u32 target;
  u64 a0 = 0, a1 = 0, a2 = 0, a3 = 0;
};

// One run of the state machine on controller 0: the record before, the scripted answers, then the
// record and calls expected afterwards.
struct Scenario {
  const char* what;
  u16 state, wait = 0, mode_number = 0;
  u64 r = 1;                // 0x405598's answer for controller 0
  std::vector<u64> answers = {};  // the case's pad routine, in order
  // 0 means that the case asks no routine and no answers are scripted.
  u32 asked = 0;            // the target of those answers
  u16 want_state = 0, want_wait = 0, want_mode_number = 0;
  u16 want_actuator = 0xB3B2;  // the fixture's bytes when untouched
  std::vector<Call> calls = {};
  bool cleared = false;  // the input cleared by 0x397048
};

// Runs one case of the state machine at a time on controller 0, while the other four sit in state
// 0x40, which has no case. Poll and flag are both 0, so a restart can come just from a read state
// of 0.
TEST_F(Controllers, StateMachineCases) {
  const u64 P = 0, S = 0x10;  // controller 0's port and slot
  // From state 8 with the wait run out, 0x405978 is asked with 1 and then 2. Answers {4, 0} store
  // 4 and lead to 0x10; {7, 0} lead to 0x20; with {4, 9} the second answer replaces the first, and
  // 9 leads to 0x30. A first answer of 0 leaves state and mode number alone, so the next call asks
  // again. In state 0x23, read state 6 moves to 0x24, 2 goes straight to 0x30 and 1 waits.
  const Scenario cases[] = {
      {"start with a read state", 0, 0, 0, 1, {}, 0, 8, 2, 0, 0xB3B2, {{kLight, 0, 0, 0, 0}}, true},
      {"start without one", 0x12, 5, 0, 0, {}, 0, 0, 5, 0, 0xB3B2, {}, true},
      {"waiting: 2 to 1", 8, 2, 0, 1, {}, 0, 8, 1},
      {"waiting: 1 to 0", 8, 1, 0, 1, {}, 0, 8, 0},
      {"the third call asks the mode: 4", 8, 0, 0, 1, {4, 0}, 0x405978, 0x10, 0, 4, 0xB3B2,
       {{0x405978, P, S, 1, 0}, {0x405978, P, S, 2, 0}}},
      {"mode 7", 8, 0, 0, 1, {7, 0}, 0x405978, 0x20, 0, 7, 0xB3B2, {{0x405978, P, S, 1, 0}, {0x405978, P, S, 2, 0}}},
      {"a second answer above 0 replaces it", 8, 0, 0, 1, {4, 9}, 0x405978, 0x30, 0, 9, 0xB3B2,
       {{0x405978, P, S, 1, 0}, {0x405978, P, S, 2, 0}}},
      {"a mode of 0 is asked again", 8, 0, 0xAB, 1, {0}, 0x405978, 8, 0, 0xAB, 0xB3B2, {{0x405978, P, S, 1, 0}}},
      {"a negative wait counts as done", 8, 0xFFFF, 0, 1, {0}, 0x405978, 8, 0, 0, 0xB3B2, {{0x405978, P, S, 1, 0}}},
      {"0x10: no second mode", 0x10, 0, 4, 1, {0}, 0x405978, 0x30, 0, 4, 0xB3B2, {{0x405978, P, S, 2, 0}}},
      {"0x10: a second mode", 0x10, 0, 4, 1, {3}, 0x405978, 0x11, 0, 4, 0xB3B2, {{0x405978, P, S, 2, 0}}, true},
      {"0x11: set", 0x11, 0, 0, 1, {1}, 0x405A80, 0x12, 0, 0, 0xB3B2, {{0x405A80, P, S, 1, 3}}},
      {"0x11: not yet", 0x11, 0, 0, 1, {2}, 0x405A80, 0x11, 0, 0, 0xB3B2, {{0x405A80, P, S, 1, 3}}},
      {"0x12: done", 0x12, 0, 0, 1, {1}, 0x405700, 0, 0, 0, 0xB3B2, {{0x405700, P, S}}},
      {"0x12: waiting", 0x12, 0, 0, 1, {2}, 0x405700, 0x12, 0, 0, 0xB3B2, {{0x405700, P, S}}},
      {"0x12: -1 is no answer below 2", 0x12, 0, 0, 1, {sx(0xFFFFFFFFu)}, 0x405700, 0x12, 0, 0, 0xB3B2,
       {{0x405700, P, S}}},
      {"0x20: one", 0x20, 0, 0, 1, {1}, 0x405DB8, 0x21, 0, 0, 0xB3B2, {{0x405DB8, P, S}}, true},
      {"0x20: other", 0x20, 0, 0, 1, {5}, 0x405DB8, 0x23, 0, 0, 0xB3B2, {{0x405DB8, P, S}}, true},
      {"0x21: set", 0x21, 0, 0, 1, {1}, 0x405DE8, 0x22, 0, 0, 0xB3B2, {{0x405DE8, P, S}}},
      {"0x21: not yet", 0x21, 0, 0, 1, {0}, 0x405DE8, 0x21, 0, 0, 0xB3B2, {{0x405DE8, P, S}}},
      {"0x22: 0", 0x22, 0, 0, 1, {0}, 0x405700, 0x23, 0, 0, 0xB3B2, {{0x405700, P, S}}},
      {"0x22: 1", 0x22, 0, 0, 1, {1}, 0x405700, 0, 0, 0, 0xB3B2, {{0x405700, P, S}}},
      {"0x22: 2", 0x22, 0, 0, 1, {2}, 0x405700, 0x22, 0, 0, 0xB3B2, {{0x405700, P, S}}},
      {"0x23 read state 6", 0x23, 0, 0, 6, {0x8055}, 0x4057A0, 0x24, 0, 0, 0x8055,
       {{0x4057A0, P, S, sx(0xFFFFFFFFu), 0}, {0x405BC8, P, S, 0x509D10, 0}}},
      {"0x23 read state 2", 0x23, 0, 0, 2, {}, 0, 0x30, 0, 0, 0},
      {"0x23 read state 1", 0x23, 0, 0, 1, {}, 0, 0x23, 0, 0},
      {"0x24: 1", 0x24, 0, 0, 1, {1}, 0x405700, 0, 0, 0, 0xB3B2, {{0x405700, P, S}}},
      {"0x24: 0", 0x24, 0, 0, 1, {0}, 0x405700, 0x30, 0, 0, 0xB3B2, {{0x405700, P, S}, {kLight, 0, 1, 0, 0}}},
      {"0x24: 2", 0x24, 0, 0, 1, {2}, 0x405700, 0x24, 0, 0, 0xB3B2, {{0x405700, P, S}}},
      {"0x30 without a read state", 0x30, 0, 0, 1, {}, 0, 0x30, 0, 0},
      {"a code with the default case", 5, 0, 0, 1, {}, 0, 5, 0, 0},
      {"a code past the table", 49, 0, 0, 1, {}, 0, 49, 0, 0},
      {"the largest code", 0xFFFF, 0, 0, 1, {}, 0, 0xFFFF, 0, 0},
  };
  for (const Scenario& k : cases) {
    SCOPED_TRACE(k.what);
    const Scenario* sc = &k;
    const harness::Outcome o = run_at(kMachine, [sc](EeContext&) {
      for (u32 i = 0; i < pd::kCount; ++i) fill_record(i, 0x40);
      const u32 r = pd::at(0);
      wr16(r + pd::state.off, sc->state);
      wr16(r + pd::wait.off, sc->wait);
      wr16(r + pd::mode_number.off, sc->mode_number);
      wr32(flag_word(), 0);
      u17::Standins& st = u17::standins();
      // Answers are taken in controller order: the scenario's value for controller 0, then 1 for
      // the four idle ones.
      st.answers[kRead] = {sc->r, 1, 1, 1, 1};
      st.answers[kPoll] = {0};
      if (sc->asked != 0) st.answers[sc->asked] = sc->answers;
    });
    const u32 r = pd::at(0);
    EXPECT_EQ(rd16(r + pd::state.off), k.want_state);
    EXPECT_EQ(rd16(r + pd::wait.off), k.want_wait);
    EXPECT_EQ(rd16(r + pd::mode_number.off), k.want_mode_number);
    EXPECT_EQ(rd16(r + pd::actuator.off), k.want_actuator);
    EXPECT_EQ(rd32(r + pd::pad_state.off), static_cast<u32>(k.r));
    // 0xB1B0 and 0xB4 are the fill pattern, so an unexpected clearing shows as clearly as a
    // missing one.
    EXPECT_EQ(rd16(r + pd::buttons.off), k.cleared ? 0u : 0xB1B0u);
    EXPECT_EQ(*ram(r + pd::axes.off), k.cleared ? 0x80u : 0xB4u);
    // The start case zeroes the mode byte. It runs when the state is already 0 and also when a
    // read state of 0 has just forced it there, as in the scenario that begins in state 0x12.
    if (k.state == 0 || k.r == 0) {
      EXPECT_EQ(rd32(r + pd::mode_byte.off), 0u);
    }
    // The other controllers keep their state 0x40: no case for it.
    for (u32 i = 1; i < pd::kCount; ++i) EXPECT_EQ(rd16(pd::at(i) + pd::state.off), 0x40u) << i;
    std::vector<Call> calls;
    for (const auto& call : o.calls) {
      // The reads, the poll and the flag call belong to the machine's frame around the cases, so
      // they are dropped before the case's own calls are compared.
      if (call.target == kRead || call.target == kPoll || call.target == kFlagCall) continue;
      calls.push_back({call.target, call.a[0], call.a[1], call.a[2], call.a[3]});
    }
    ASSERT_EQ(calls.size(), k.calls.size());
    for (u32 i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].target, k.calls[i].target) << i;
      EXPECT_EQ(calls[i].a0, k.calls[i].a0) << i;
      EXPECT_EQ(calls[i].a1, k.calls[i].a1) << i;
      // Only the arguments the case sets.
      const u32 t = calls[i].target;
      // 0x405BC8 has its a2 checked but not its a3, and the remaining targets have neither, as the
      // scenarios leave those at 0 without meaning it as a claim.
      if (t == 0x405978 || t == 0x405A80 || t == 0x4057A0 || t == 0x405BC8) {
        EXPECT_EQ(calls[i].a2, k.calls[i].a2) << i;
      }
      if (t == 0x405978 || t == 0x405A80 || t == 0x4057A0) {
        EXPECT_EQ(calls[i].a3, k.calls[i].a3) << i;
      }
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// Every controller is read with its own port and slot, the read state is
// kept, and each restart condition clears the state code.
TEST_F(Controllers, StateMachineReadsEveryControllerAndRestarts) {
  // The new flag is 1 just for a poll of exactly 1; answers 0, 2 and -1 give 0. A restart follows
  // when the new flag differs from the stored word or the read state is 0, so a stored 0xFFFFFFFF
  // with poll 0 restarts as well.
  const struct {
    const char* what;
    u32 flag_before;
    u64 poll;  // 0x406410's answer
    u64 r;     // every controller's read state
    u32 flag_after;
    bool restart;
  } cases[] = {
      {"nothing changes", 0, 0, 1, 0, false},
      {"a read state of 0", 0, 0, 0, 0, true},
      {"the flag goes on", 0, 1, 1, 1, true},
      {"the flag goes off", 1, 0, 1, 0, true},
      {"an answer of 2 is no flag", 0, 2, 1, 0, false},
      {"the flag stays on", 1, 1, 1, 1, false},
      {"an answer of -1 is no flag", 0, sx(0xFFFFFFFFu), 1, 0, false},
      {"a flag word of -1 before differs from 0", 0xFFFFFFFF, 0, 1, 0, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto init = [&k](EeContext&) {
      // State 49 has no case, so it survives the run unless a restart replaces it.
      for (u32 i = 0; i < pd::kCount; ++i) fill_record(i, 49);
      wr32(flag_word(), k.flag_before);
      u17::Standins& st = u17::standins();
      st.answers[kRead] = {k.r, k.r, k.r, k.r, k.r};
      st.answers[kPoll] = {k.poll};
    };
    const harness::Outcome o = run_at(kMachine, init);
    EXPECT_EQ(rd32(flag_word()), k.flag_after);
    std::vector<u32> reads;
    for (const auto& call : u17::standins().calls) {
      if (call.target == kPoll) {
        EXPECT_EQ(call.args[0], 0u);
      }
      if (call.target == kFlagCall) {
        // The call gets the old flag word sign-extended and then the new flag, so the stored word
        // has to be read before it is overwritten.
        EXPECT_EQ(call.args[0], sx(k.flag_before));
        EXPECT_EQ(call.args[1], k.flag_after);
      }
      if (call.target != kRead) continue;
      // The number of reads seen so far is the index of the controller being read, so this also
      // checks the order.
      EXPECT_EQ(call.args[0], port_of(static_cast<u32>(reads.size())));
      EXPECT_EQ(call.args[1], slot_of(static_cast<u32>(reads.size())));
      reads.push_back(call.target);
    }
    EXPECT_EQ(reads.size(), 5u);
    for (u32 i = 0; i < pd::kCount; ++i) {
      // A restart stores 0, and the start case then runs in the same call.
      EXPECT_EQ(rd16(pd::at(i) + pd::state.off), k.restart ? (k.r != 0 ? 8u : 0u) : 49u) << i;
      EXPECT_EQ(rd32(pd::at(i) + pd::pad_state.off), static_cast<u32>(k.r)) << i;
    }
    // True for the first case alone, which takes no restart and changes no flag.
    if (!k.restart && k.flag_before == 0 && k.poll == 0) {
      EXPECT_EQ(o.cycles, 155u);
    }
  }
}

// The read case (states 6 and 2) decodes a reply and restarts on a changed
// mode byte or a mode whose high nibble is not the recorded mode number.
TEST_F(Controllers, StateMachineReadCaseRestarts) {
  // A restart from this case leaves state 0 and not 8, because the start case has to wait for the
  // next call. Mode 0x73 agrees with mode number 7 and clashes with 4. Mode number 0x10, whose low
  // nibble is 0, causes no restart, while 0x8009 clashes with mode 0x97 although its low nibble is
  // 9: the whole halfword is compared.
  const struct {
    const char* what;
    u64 r;
    u32 mode_before;
    u16 mode_number;
    u64 read;  // 0x405508's answer
    u8 mode;   // the reply's mode byte
    u16 want_state;
  } cases[] = {
      {"the same mode", 6, 0x73, 7, 1, 0x73, 0x30},
      {"read state 2", 2, 0x73, 7, 1, 0x73, 0x30},
      {"the mode byte changes", 6, 0x73, 7, 1, 0x41, 0},
      {"the nibble is not the mode number", 6, 0x73, 4, 1, 0x73, 0},
      {"no nibble recorded", 6, 0x73, 0x10, 1, 0x73, 0x30},
      {"a failed read keeps the record", 6, 0x73, 7, 0, 0x41, 0x30},
      // The recorded mode byte is tested all the same.
      {"a failed read with a mismatched mode number", 6, 0x73, 4, 0, 0x41, 0},
      {"no read in read state 1", 1, 0x73, 4, 1, 0x41, 0x30},
      // A high nibble of 8 or more, read from a byte with the top bit set.
      {"a mode byte of 0x80 or more matches", 6, 0x97, 9, 1, 0x97, 0x30},
      {"a mode byte of 0x80 or more mismatches", 6, 0x97, 8, 1, 0x97, 0},
      {"a mode number with the top bit set", 6, 0x97, 0x8009, 1, 0x97, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto* sc = &k;
    const harness::Outcome o = run_at(kMachine, [sc](EeContext&) {
      for (u32 i = 0; i < pd::kCount; ++i) fill_record(i, 0x40);
      wr16(pd::at(0) + pd::state.off, 0x30);
      wr32(pd::at(0) + pd::mode_byte.off, sc->mode_before);
      wr16(pd::at(0) + pd::mode_number.off, sc->mode_number);
      wr32(flag_word(), 0);
      u17::Standins& st = u17::standins();
      st.answers[kRead] = {sc->r, 1, 1, 1, 1};
      st.answers[kPoll] = {0};
      st.answers[0x405508] = {sc->read};
      // A full 20-byte reply: a status of 0, which marks it valid, the mode byte, and filler for
      // the buttons, axes and pressures.
      st.reply = std::vector<u8>(20, 0x33);
      st.reply[0] = 0;
      st.reply[1] = sc->mode;
    });
    EXPECT_EQ(rd16(pd::at(0) + pd::state.off), k.want_state);
    const bool read = (k.r == 6 || k.r == 2);
    // The mode is stored as a full word, and just when the read state asked for a read and that
    // read succeeded; otherwise the earlier word stays.
    EXPECT_EQ(rd32(pd::at(0) + pd::mode_byte.off), read && k.read != 0 ? k.mode : k.mode_before);
    u32 reads = 0;
    for (const auto& call : o.calls) {
      if (call.target != 0x405508) continue;
      ++reads;
      EXPECT_EQ(call.a[0], 0u);
      EXPECT_EQ(call.a[1], 0x10u);
      // The state machine's frame takes 0xA0 bytes and the decoder's another 0x70 below it. When
      // the decoder is run directly, the same buffer is at kSp - 0x70.
      EXPECT_EQ(call.a[2], kSp - 0xA0 - 0x70);  // the decoder's buffer in its frame
    }
    EXPECT_EQ(reads, read ? 1u : 0u);
  }
}

// ---- decoding a reply --------------------------------------------------------------------------------

constexpr u16 kMasks[8] = {0x0004, 0x0010, 0x0040, 0x0100, 0x0001, 0x0002, 0x0008, 0x0020};

// Four header bytes, four axes and twelve pressures. With byte members there is no padding, so the
// struct can be copied straight into the 20-byte reply.
struct Reply {
  u8 status, mode, b2, b3;
  u8 axes[4];
  u8 press[12];
};

// The record a reply leaves, computed apart from the routine: the mode's rules.
std::vector<u8> decoded(std::vector<u8> rec, const Reply& rp, u16 level_bits) {
  const auto put16 = [&rec](u32 off, u32 v) {
    rec[off] = static_cast<u8>(v);
    rec[off + 1] = static_cast<u8>(v >> 8);
  };
  // The mode byte is widened to a little-endian word at offset 8, so the three bytes above it
  // become 0.
  rec[8] = rp.mode;
  rec[9] = rec[10] = rec[11] = 0;
  u32 buttons = 0;
  // A clear bit means pressed. With b2 = 0x0F and b3 = 0xA5 the high byte gives 0xF000; bits 1, 3,
  // 4 and 6 of b3 are clear and add 0x0010, 0x0100, 0x0001 and 0x0008, so the result is 0xF119.
  if (rp.mode == 0x53) {
    buttons = (255u - rp.b2) << 8;
    for (u32 j = 0; j < 8; ++j)
      if (!(rp.b3 >> j & 1)) buttons |= kMasks[j];
  } else {
    // Other modes invert both bytes as one halfword, b2 on top: 0x5A and 0xC3 give 0xA53C.
    buttons = ~((u32{rp.b2} << 8) | rp.b3) & 0xFFFF;
  }
  // Level bits are added to the buttons, not put in their place: mode 0x2F with 0x80 and 0x01
  // gives 0x7FFE, and 0x8001 on top makes 0xFFFF.
  if ((rp.mode & 0xF0) == 0x20) buttons |= level_bits;
  put16(pd::buttons.off, buttons);
  // Axes are taken for any mode with high nibble 7, but pressures just for 0x79 itself, so 0x73
  // and 0x70 update the axes and zero the pressures.
  for (u32 n = 0; n < 4; ++n) rec[pd::axes.at(n)] = (rp.mode & 0xF0) == 0x70 ? rp.axes[n] : 0x80;
  for (u32 n = 0; n < 12; ++n) rec[pd::pressures.at(n)] = rp.mode == 0x79 ? rp.press[n] : 0;
  return rec;
}

TEST_F(Controllers, ReplyDecodingByMode) {
  for (u32 j = 0; j < 8; ++j) wr16(0x509D18 + 2 * j, kMasks[j]);
  const struct {
    const char* what;
    // The case with an answer of 2 shows that a read succeeds on any non-zero answer tested, not
    // just on 1.
    u64 read;
    u8 status, mode, b2, b3;
    u64 cycles;  // 0: not asserted
  } cases[] = {
      {"0x79: axes and pressures", 1, 0, 0x79, 0xFE, 0x7F, 0},
      {"0x73: axes, pressures cleared", 1, 0, 0x73, 0x00, 0xFF, 0},
      {"0x70: axes", 1, 0, 0x70, 0x12, 0x34, 0},
      {"0x53: the mask table for the low byte", 1, 0, 0x53, 0x0F, 0xA5, 0},
      {"0x53: every bit pressed", 1, 0, 0x53, 0x00, 0x00, 0},
      {"0x41: inverted bytes, axes 0x80", 1, 0, 0x41, 0x5A, 0xC3, 156},
      {"0x20: level bits", 2, 0, 0x20, 0xFF, 0xFF, 0},
      {"0x2F: level bits", 1, 0, 0x2F, 0x80, 0x01, 0},
      {"0x12: no axes", 1, 0, 0x12, 0xFF, 0xFE, 0},
      {"a failed read", 0, 0, 0x79, 0, 0, 26},
      {"a non-zero status", 1, 0xFF, 0x79, 0, 0, 28},
  };
  constexpr u16 kLevel = 0x8001;
  for (const u32 i : {0u, 3u}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << k.what << ", controller " << i);
      // Axis bytes at both ends and on either side of the centre, to show that they are copied
      // without scaling or sign trouble.
      Reply rp{k.status, k.mode, k.b2, k.b3, {0x00, 0x7F, 0x80, 0xFF}, {}};
      for (u32 n = 0; n < 12; ++n) rp.press[n] = static_cast<u8>(0x11 * n + 3);
      std::vector<u8> reply(20);
      std::memcpy(reply.data(), &rp, 20);
      const u64 read = k.read;
      const harness::Outcome o = run_at(kDecode, [i, read, reply](EeContext& c) {
        for (u32 n = 0; n < pd::kCount; ++n) fill_record(n, 0x30);
        u17::standins().answers[0x405508] = {read};
        u17::standins().reply = reply;
        // 0x358720 is scripted to return the level bits; bits 0 and 15 are set so that both ends
        // of the halfword are covered.
        harness::script(0x358720, {.v0 = kLevel, .f0 = 0, .writes = {}});
        c.gpr[a0].lo = i;
      });
      std::vector<u8> before(pd::kBytes);
      for (u32 b = 0; b < pd::kBytes; ++b) before[b] = static_cast<u8>(0xA0 + b + 0x10 * i);
      before[0] = 0x30;
      before[1] = 0;
      // A failed read or a non-zero status leaves the whole record as it was, including the mode
      // byte and buttons.
      const bool kept = k.read == 0 || k.status != 0;
      const std::vector<u8> want = kept ? before : decoded(before, rp, kLevel);
      const std::vector<u8> got(ram(pd::at(i)), ram(pd::at(i)) + pd::kBytes);
      // Compares the full record, so fields the decoder has no business with, such as the state,
      // are covered too.
      EXPECT_EQ(got, want);
      u32 level_calls = 0;
      for (const auto& call : o.calls) {
        if (call.target == 0x405508) {
          EXPECT_EQ(call.a[0], port_of(i));
          EXPECT_EQ(call.a[1], slot_of(i));
          EXPECT_EQ(call.a[2], kSp - 0x70);
        }
        if (call.target == 0x358720) {
          ++level_calls;
          EXPECT_EQ(call.a[0], i);
          EXPECT_EQ(call.a[1], kSp - 0x70);
        }
      }
      EXPECT_EQ(level_calls, !kept && (k.mode & 0xF0) == 0x20 ? 1u : 0u);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      if (k.cycles != 0) {
        EXPECT_EQ(o.cycles, k.cycles);
      }
    }
  }
}

// ---- opening the ports -----------------------------------------------------------------------------------

TEST_F(Controllers, PortOpeningAbortsOnEachFailureAndGoesOn) {
  const struct {
    const char* what;
    u64 setup, check, poll;
    std::vector<u64> opens;
    u32 aborts;
    u64 a0_of_405090;
    u32 flag;
    u64 cycles;
  } cases[] = {
      {"all open", 1, 1, 1, {1, 1, 1, 1, 1}, 0, 0, 1, 126},
      {"the set-up answers 2", 2, 2, 0, {1, 1, 1, 1, 1}, 1, 0, 0, 0},
      {"the check differs", 1, 0, 0, {1, 1, 1, 1, 1}, 1, 1, 0, 0},
      {"port 2 does not open", 1, 1, 2, {1, 1, 0, 1, 1}, 1, 0, 0, 0},
      {"no port opens", 1, 1, 1, {0, 2, 3, 0, 0}, 5, 0, 1, 0},
      {"a poll of -1 is no flag", 1, 1, sx(0xFFFFFFFFu), {1, 1, 1, 1, 1}, 0, 0, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto* sc = &k;
    const harness::Outcome o = run_at(kOpen, [sc](EeContext&) {
      for (u32 i = 0; i < pd::kCount; ++i) fill_record(i, 0x24);
      // The flag starts at 7, which is neither expected result, so the test sees whether the
      // routine stores 0 or 1 itself.
      wr32(flag_word(), 7);
      u17::Standins& st = u17::standins();
      st.answers[0x4060D0] = {sc->setup};
      st.answers[0x406330] = {sc->check};
      st.answers[kPoll] = {sc->poll};
      st.answers[0x4052B8] = sc->opens;
    });
    EXPECT_EQ(rd32(flag_word()), k.flag);
    u32 aborts = 0, opened = 0;
    for (const auto& call : o.calls) {
      if (call.target == 0x40C078) {
        ++aborts;
        EXPECT_EQ(call.a[0], 1u);
      }
      if (call.target == 0x405090) {
        EXPECT_EQ(call.a[0], k.a0_of_405090);
      }
      if (call.target == 0x406330 || call.target == kPoll) {
        EXPECT_EQ(call.a[0], 0u);
      }
      if (call.target == 0x4052B8) {
        EXPECT_EQ(call.a[0], port_of(opened));
        EXPECT_EQ(call.a[1], slot_of(opened));
        // Each port gets its own 0x100-byte step in the buffer area: port 4's begins at 0x8BCB80.
        EXPECT_EQ(call.a[2], 0x8BC780u + 0x100u * opened);
        ++opened;
      }
    }
    EXPECT_EQ(aborts, k.aborts);
    // A port that fails to open is not tried again, unlike in the closing routine, so there are
    // five open calls whatever the answers.
    EXPECT_EQ(opened, 5u);
    for (u32 i = 0; i < pd::kCount; ++i) {
      EXPECT_EQ(rd16(pd::at(i) + pd::state.off), 0u) << i;
      EXPECT_EQ(rd16(pd::at(i) + pd::actuator.off), 0u) << i;
      // Opening zeroes the state and the actuator halfword but leaves the buttons with their fill:
      // 0xB1B0 in record 0 and 0xF1F0 in record 4.
      EXPECT_EQ(rd16(pd::at(i) + pd::buttons.off), 0xB0u + 0x10u * i + ((0xB1u + 0x10u * i) << 8)) << i;
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    if (k.cycles != 0) {
      EXPECT_EQ(o.cycles, k.cycles);
    }
  }
}

// ---- the entry sweep -------------------------------------------------------------------------------------

TEST_F(Controllers, TheEntrySweepEndsFromEveryEntry) {
  // The sweep starts at addresses inside the routines, where the registers a routine would have
  // set up earlier are missing. They get values that let loops finish and keep loads and stores
  // within the fixtures.
  const auto init = [](EeContext& c) {
    for (u32 i = 0; i < pd::kCount; ++i) fill_record(i, 0x30);
    c.gpr[a0].lo = 0;
    // Counters past their bounds, pointers at the records.
    c.gpr[v0].lo = 0;
    // v1 counts in the player routine's loops, points elsewhere.
    const u32 at = harness::sweep_address();
    // At these entries v1 is a loop counter and has to be 0; a record address there would be taken
    // as a count.
    const bool counts = at == 0x397658 || at == 0x397698 || at == 0x397748 || at == 0x396EB0 ||
                        at == 0x396F30 || at == 0x396F90 || at == 0x396FD8 || at == 0x397008;
    c.gpr[v1].lo = counts ? 0 : pd::kRecords;
    c.gpr[s0].lo = 0;
    c.gpr[s1].lo = pd::kRecords;
    // Within the ready-player routine s2 holds the number of players, so it gets 2; elsewhere it
    // points at the raw axis bytes.
    c.gpr[s2].lo = at >= kReady && at < kClose ? 2 : kRaw;  // the player count
    c.gpr[s3].lo = kValues;
    c.gpr[s4].lo = kPressures;
    c.gpr[s5].lo = pd::kRecords;
    c.gpr[s6].lo = 0;
    c.gpr[s7].lo = pd::kStateTable;
  };
  // The player input routine is part of the swept range, so its output area is added to the usual
  // records and flag word.
  EXPECT_TRUE(sweep({{kOpen, 0x397948}}, 72, init, pad_writes() + Spans{{0x415778, 0x60}}, 0xA0));
}

}  // namespace
