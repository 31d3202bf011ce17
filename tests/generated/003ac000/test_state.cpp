// The player state table of unit 0x3AC000 (with the harness probes): the
// initialiser, the starts and resets of an entry, the handle release and the
// seven-state driver. The units they call are recording stubs; unit
// 0x374000 is a stand-in that also notes the record's halfword +0x1E when
// 0x376150 is called. The state table, the handle rows, the parameter
// table, the case table at 0x51DE30 and the records are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003ac000/unit_3ac000.h"
#include "tests/support/capture_stderr.h"

namespace {

std::vector<u16> g_1e_at_call;  // R+0x1E each time 0x376150 is entered, in every run

}  // namespace

void unit_00374000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x374000>;
  // e counts the unit's entries from 1. A number outside 1 to count gives target 0, which cannot
  // match the address below.
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  // The halfword is noted before the stub runs, while the caller is still inside the call. The
  // start puts the old value back afterwards, so the finished record cannot show what the callee
  // saw.
  if (target == 0x376150) g_1e_at_call.push_back(guest_ram::rd16(static_cast<u32>(c.gpr[ee_regs::a0].lo) + 0x1E));
  harness::stub_enter(c, target, d);
}
HARNESS_UNIT_STEP(00374000)

namespace {

using namespace unit_test;
using namespace u3ac000;

// The tables lie close together: eight parameter rows of 16 bytes fill 0x437D40 to 0x437DBF, the
// kind halfwords run from 0x437DE8 up to the state table, and four entries of 12 bytes start at
// 0x437E30. An index of -1 therefore lands in the bytes just below each table.
constexpr u32 kE = 0x437E30, kParams = 0x437D40, kWords = 0x8D7E40, kCaseTable = 0x51DE30, kMode = 0x43B7F8;
constexpr u32 kReplay = 0x43B800, kKindD = 0x437DE8;
constexpr u32 kInit = 0x3AE7C8, kStartAt3 = 0x3AE9D8, kStart = 0x3AEA40, kSetParams = 0x3AEC58;
constexpr u32 kStartNow = 0x3AECA8, kClearMode = 0x3AEDA0, kReset = 0x3AEDD8, kRelease = 0x3AEEF0;
// kDriverEnd is the first address past the driver. own_cycles takes it as the upper bound, so that
// cycles of the routines called are kept apart.
constexpr u32 kDriver = 0x3AEF88, kDriverEnd = 0x3AF2E0;
constexpr u32 kCases[7] = {0x3AF04C, 0x3AF10C, 0x3AF144, 0x3AF184, 0x3AF1C0, 0x3AF28C, 0x3AF2B8};

// An entry is six halfwords: the counter at +0, the state at +2, three parameters at +4, +6 and +8
// and the mode at +0xA. The product wraps in 32 bits, so index 0xFFFFFFFF gives kE - 12, the entry
// below the table.
u32 entry(u32 i) { return kE + 12 * i; }

// Every table byte distinct: the entries, the handle rows (words +4 and +8
// too), the records' fields near the ones written, the words at 0x8D7E40.
void fill_tables() {
  // This overwrites whatever a case has put in the tables, so it must come first in a start state,
  // with the case's own values after it.
  std::memset(ram(kGp - 0x8000), 0x5A, 0x8000);
  for (u32 k = 0; k < 48; ++k) ram(kE)[k] = static_cast<u8>(0x90 + k);
  for (u32 k = 0; k < 0x90; ++k) ram(kHandles)[k] = static_cast<u8>(0x10 + k);
  for (u32 k = 0; k < 0x20; ++k) ram(kWords)[k] = static_cast<u8>(0xC0 + k);
  // The sum is cut to eight bits: byte +0x10C of record 2 is 0x20 + 0x20 + 0x10C = 0x14C, stored
  // as 0x4C. The step of 0x10 between records makes a value taken from the wrong record visible.
  for (u32 i = 0; i < 4; ++i)
    for (u32 k = 0; k < 0x140; ++k) ram(record(i))[k] = static_cast<u8>(0x20 + 0x10 * i + k);
}

// The bytes fill_tables leaves: entry i's halfword at `off`, record i's.
u16 entry_fill(u32 i, u32 off) { return static_cast<u16>((0x90 + 12 * i + off) | ((0x91 + 12 * i + off) << 8)); }
// For record 2 at +0x1E this gives 0x5F5E, low byte first. The masks are needed because the offset
// can carry the sum past 0xFF; the entry bytes end at 0xBF and need none.
u16 record_fill(u32 i, u32 off) { return static_cast<u16>(((0x20 + 0x10 * i + off) & 0xFF) | (((0x21 + 0x10 * i + off) & 0xFF) << 8)); }

// Every handle free.
void free_handles() { std::memset(ram(kHandles), 0xFF, 0x90); }

harness::Spans table_writes() {
  // The state span starts one entry early and covers five, 60 bytes, so that index -1 falls inside
  // it. The list is wide on purpose of use with many routines, so the tests check the neighbours
  // of each field themselves.
  harness::Spans w = {{kE - 12, 60}, {kHandles, 0x90}, {kWords, 0x10}, {kGp - 0x8000, 0x8000}, {0x415808, 0x20}};
  for (u32 i = 0; i < 4; ++i) w.push_back({record(i), kRecordBytes});
  return w;
}

class State : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    g_1e_at_call.clear();
    std::memset(ram(kGp - 0x8000), 0x5A, 0x8000);
    // With the replay and mode bytes at 0 a case that sets neither runs outside a replay and with
    // the first block of parameter rows.
    ram(kReplay)[0] = 0;
    ram(kMode)[0] = 0;
  }
};

// ---- 0x3AE7C8 -------------------------------------------------------------------------------------------

TEST_F(State, TheInitialiserCallsInOrderAndClearsTheFourRecordsAndBothTables) {
  for (const u8 replay : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(replay));
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kInit, {.init = from_marked(kSp, kGp,
                                                                                [replay](EeContext&) {
                                                                                  fill_tables();
                                                                                  wr32(0x415808, 0x13579BDF);
                                                                                  ram(kReplay)[0] = replay;
                                                                                }),
                                                            .writes = table_writes()});
    // 0x3645D8 is called twice in a row, told apart only by its argument, 1 and then 2. In a
    // replay the single call of 0x3B8AA0 stands in for the ten calls of the other branch.
    std::vector<u32> want = {0x3645D8, 0x3645D8, 0x3B6218};
    if (replay) {
      want.push_back(0x3B8AA0);
    } else {
      // 0x38DBC0 is the camera defaults' own call.
      for (u32 t : {0x38DBC0u, 0x3D31B8u, 0x3B8C08u, 0x353D58u, 0x353DB0u, 0x353658u, 0x353E08u, 0x3533E8u, 0x363618u, 0x363630u})
        want.push_back(t);
    }
    for (u32 i = 0; i < 4; ++i) {
      want.push_back(0x373218);
      want.push_back(0x371B78);
    }
    for (u32 t : {0x373320u, 0x373DE0u, 0x3760E0u, 0x3753D0u, 0x375190u}) want.push_back(t);
    // The list has to match before the fixed positions below are used as indices; a shorter list
    // would make them read past the end.
    ASSERT_EQ(call_targets(o), want);
    EXPECT_EQ(o.calls[0].a[0], 1u);
    EXPECT_EQ(o.calls[1].a[0], 2u);
    if (!replay) {
      EXPECT_EQ(o.calls[10].a[0], 0u) << "0x3533E8";
      EXPECT_EQ(o.calls[12].a[0], 22u) << "0x363630";
    }
    // Three calls come before the replay test, then one or ten, so the record calls start at 3 + 1
    // = 4 or 3 + 10 = 13. Each record takes two of them, both with the record as argument.
    const size_t first = replay ? 4 : 13;
    for (u32 i = 0; i < 4; ++i) {
      EXPECT_EQ(o.calls[first + 2 * i].a[0], record(i));
      EXPECT_EQ(o.calls[first + 2 * i + 1].a[0], record(i));
    }
    for (i32 off : {-0x7210, -0x720C, -0x71E8, -0x71F4, -0x71F0, -0x71F8}) EXPECT_EQ(rd32(kGp + off), 0u) << off;
    EXPECT_EQ(rd16(kGp - 0x6E44), 0u);
    // This word lies between two that are cleared, at -0x71F0 and -0x71E8, so the clears are
    // single stores and not one run over the area.
    EXPECT_EQ(rd32(kGp - 0x71EC), 0x5A5A5A5Au);
    // The 24 here and the camera word below are written only outside a replay; in a replay both
    // keep what the start state held.
    EXPECT_EQ(rd16(kGp - 0x743A), replay ? 0x5A5Au : 24u);
    EXPECT_EQ(rd32(0x415808), replay ? 0x13579BDFu : static_cast<u32>(-128)) << "the camera defaults";
    for (u32 i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const u32 r = record(i);
      const u8 b = static_cast<u8>(0x20 + 0x10 * i);
      EXPECT_EQ(rd16(r + 0x10C), 0u);
      EXPECT_EQ(rd16(r + 0xE0), 0u);
      EXPECT_EQ(ram(r + 0x127)[0], 0u);
      EXPECT_EQ(rd16(r + 0x26), 0xFFFFu);
      // These bytes sit beside the four fields written and catch a store that is too wide: a word
      // at +0x26 would also change +0x28, and one at +0xE0 would change +0xE2.
      for (u32 k : {0x24u, 0x28u, 0x10Eu, 0xDEu, 0xE2u, 0x126u, 0x128u}) EXPECT_EQ(ram(r + k)[0], static_cast<u8>(b + k)) << k;
      // Only the state and the mode of an entry are cleared. The counter at +0 and the three
      // parameters keep their fill, so they are not known to be zero after the initialiser.
      EXPECT_EQ(rd16(entry(i) + 2), 0u);
      EXPECT_EQ(rd16(entry(i) + 0xA), 0u);
      for (u32 k : {0u, 1u, 4u, 5u, 6u, 7u, 8u, 9u}) EXPECT_EQ(ram(entry(i) + k)[0], 0x90 + 12 * i + k) << k;
      // A handle is the first word of a 12-byte slot, three slots to a row of 36 bytes. Free means
      // all ones, and the other two words of the slot are left alone.
      for (u32 j = 0; j < 3; ++j) {
        EXPECT_EQ(rd32(handle(i, j)), 0xFFFFFFFFu);
        EXPECT_EQ(ram(handle(i, j) + 4)[0], 0x10 + 36 * i + 12 * j + 4);
        EXPECT_EQ(ram(handle(i, j) + 8)[0], 0x10 + 36 * i + 12 * j + 8);
      }
      EXPECT_EQ(rd32(kWords + 4 * i), 0u);
    }
    // The byte just past the fourth word still holds 0xC0 + 0x10 = 0xD0, so the loop stops after
    // four.
    EXPECT_EQ(ram(kWords + 0x10)[0], 0xD0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // 26 to the test; the ten calls and the B (22) or the call (2); the
    // records 10 + 4 x 19, the five calls 10, the words 23, the rows 9 + 4 x 21, 11.
    const u64 own = 26 + (replay ? 2 : 22) + 10 + 4 * 19 + 10 + 23 + 9 + 4 * 21 + 11;
    // The parts add up to 251 in a replay and 271 outside it, where the extra 19 bring the total
    // to 290.
    EXPECT_EQ(o.cycles, own + (replay ? 0 : 19)) << "with the camera defaults' 19";
  }
}

// ---- the small writers -----------------------------------------------------------------------------------

TEST_F(State, TheMode3WriterAndTheModeClear) {
  // 2 and 0x82 show that the replay byte is tested for being non-zero and not for being 1. 0x82
  // also has its top bit set, which a signed load would spread over v0.
  for (const u8 replay : {0, 2, 0x82}) {
    SCOPED_TRACE(static_cast<int>(replay));
    const harness::Outcome o = harness::checked_run(kStartAt3, {.init = from_marked(kSp, kGp,
                                                                                    [replay](EeContext& c) {
                                                                                      fill_tables();
                                                                                      ram(kReplay)[0] = replay;
                                                                                      c.gpr[a0].lo = 2;
                                                                                    }),
                                                                .writes = {{record(2) + 0x10C, 2}, {entry(2), 2}, {entry(2) + 0xA, 2}}});
    // Outside a replay the record's halfword and the entry's mode both become 3 and the counter
    // goes back to 0, while the state stays. In a replay the routine leaves after 6 cycles and the
    // three fields keep their fill.
    EXPECT_EQ(rd16(record(2) + 0x10C), replay ? record_fill(2, 0x10C) : 3u);
    EXPECT_EQ(rd16(entry(2) + 0xA), replay ? entry_fill(2, 0xA) : 3u);
    EXPECT_EQ(rd16(entry(2)), replay ? entry_fill(2, 0) : 0u);
    EXPECT_EQ(rd16(entry(2) + 2), entry_fill(2, 2));
    EXPECT_EQ(o.cycles, replay ? 6u : 19u);
    if (replay) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, replay) << "the replay byte, unsigned, left in v0";
    }
  }
  {
    // index -1: the products are signed, the record and entry below the tables
    const u32 r = record(0xFFFFFFFF), e = kE - 12;
    const harness::Outcome o = harness::checked_run(kStartAt3, {.init = from_marked(kSp, kGp,
                                                                                    [e](EeContext& c) {
                                                                                      fill_tables();
                                                                                      // fill_tables starts at entry 0, so the entry below
                                                                                      // it gets a fill of its own; the untouched halfword
                                                                                      // at +2 must then read 0x7777.
                                                                                      std::memset(ram(e), 0x77, 12);
                                                                                      ram(kReplay)[0] = 0;
                                                                                      c.gpr[a0].lo = sx(0xFFFFFFFF);
                                                                                    }),
                                                                .writes = {{r + 0x10C, 2}, {e, 2}, {e + 0xA, 2}}});
    EXPECT_EQ(rd16(r + 0x10C), 3u);
    EXPECT_EQ(rd16(e + 0xA), 3u);
    EXPECT_EQ(rd16(e), 0u);
    EXPECT_EQ(rd16(e + 2), 0x7777u);
    // LO holds the last product, -1 x 0xB8A0. An unsigned multiply would give the same LO but
    // leave 0xB89F in HI, which is why HI is checked too.
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(-0xB8A0)));
    EXPECT_EQ(o.ctx.hi.lo, sx(0xFFFFFFFF)) << "HI of the signed product";
    EXPECT_EQ(o.cycles, 19u);
  }
  const harness::Outcome o = harness::checked_run(kClearMode, {.init = from_marked(kSp, kGp,
                                                                                   [](EeContext& c) {
                                                                                     fill_tables();
                                                                                     c.gpr[a0].lo = 1;
                                                                                   }),
                                                               .writes = {{record(1) + 0x10C, 2}, {entry(1) + 0xA, 2}}});
  // Clearing the mode also clears the record's matching halfword. The counter is not among the
  // writes, unlike in the writer of mode 3.
  EXPECT_EQ(rd16(record(1) + 0x10C), 0u);
  EXPECT_EQ(rd16(entry(1) + 0xA), 0u);
  EXPECT_EQ(rd16(entry(1) + 8), entry_fill(1, 8));
  EXPECT_EQ(o.cycles, 13u);
}

TEST_F(State, TheParametersAndState1OnlyBelowIndex4) {
  // The bound is a signed compare against 4: 3 passes, 4 and 0x7FFFFFFF do not, and -1 passes
  // because nothing checks for a lower limit.
  const struct {
    u64 i;
    bool writes;
    u64 cycles;
  } cases[] = {{3, true, 14}, {4, false, 5}, {0x7FFFFFFF, false, 5}, {sx(0xFFFFFFFF), true, 14}};
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<i64>(k.i));
    // Index -1 writes the twelve bytes below the table, as the instructions do.
    const u32 e = kE + 12 * static_cast<u32>(k.i);
    const harness::Outcome o = harness::checked_run(kSetParams, {.init = from_marked(kSp, kGp,
                                                                                     [&k](EeContext& c) {
                                                                                       fill_tables();
                                                                                       std::memset(ram(kE - 12), 0x77, 12);
                                                                                       c.gpr[a0].lo = k.i;
                                                                                       // The parameters are stored as halfwords, so 0x12345
                                                                                       // leaves 0x2345 and the sign-extended 0xFFFF8001
                                                                                       // leaves 0x8001.
                                                                                       c.gpr[a1].lo = 0x12345;
                                                                                       c.gpr[a2].lo = sx(0xFFFF8001);
                                                                                       c.gpr[a3].lo = 0x7FFF;
                                                                                     }),
                                                                 .writes = {{kE - 12, 60}}});
    if (k.writes) {
      EXPECT_EQ(rd16(e + 2), 1u);
      EXPECT_EQ(rd16(e + 4), 0x2345u);
      EXPECT_EQ(rd16(e + 6), 0x8001u);
      EXPECT_EQ(rd16(e + 8), 0x7FFFu);
      // The mode and the counter are not part of this routine's work: entry 3 keeps its fill
      // there, and the entry below the table its 0x7777.
      EXPECT_EQ(rd16(e + 0xA), k.i == 3 ? entry_fill(3, 0xA) : 0x7777u);
      EXPECT_EQ(rd16(e), k.i == 3 ? entry_fill(3, 0) : 0x7777u);
    } else {
      EXPECT_TRUE(o.stores.empty());
    }
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(State, TheCameraRecordGoesToTheFrontEnd) {
  const harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext&) {
    for (u32 k = 0; k < 8; ++k) wr32(0x415808 + 4 * k, 4 * k);
    // The second word replaces the regular fill after the loop, so the argument can be traced to
    // it alone: 16 x 0x321 = 0x3210.
    wr32(0x415808 + 4, 0x321);
  })};
  const harness::Outcome o = harness::checked_run(0x3AEA30, s);
  ASSERT_FALSE(o.calls.empty());
  EXPECT_EQ(o.calls[0].target, 0x3625B0u);
  EXPECT_EQ(o.calls[0].a[0], 16u * 0x321) << "the second angle, -(-16 x +4)";
  // Only the cycles between 0x3AEA30 and 0x3AEA40 are counted here, the routine's own 3, without
  // the work of what it passes control to.
  EXPECT_EQ(harness::own_cycles(0x3AEA30, 0x3AEA30, 0x3AEA40, s).own, 3u);
}

// ---- 0x3AEA40 -------------------------------------------------------------------------------------------

constexpr u32 kObject = 0x600000;

// One row sets the start state and gives the outcome. counter and mode go to the entry, limit to
// the object at +0x18, r10c, h, dc and r2c to the record, and word to the slot that h selects. In
// these rows 0x376220 is called where dc is other than 0xFFFF.
struct Start {
  const char* what;
  u32 i;
  u64 f;
  u16 counter, mode;
  u8 limit;
  u16 r10c;
  u16 h;  // R+0x22
  u32 word;
  u16 dc;
  u64 answer;  // 0x35A670's
  std::vector<u32> calls;
  u16 counter_after, mode_after, r10c_after;
  u64 cycles;
  // The default is -10, so a row that leaves it out checks that the argument is sign-extended. It
  // stands last with a default so that the other rows need not name it.
  u16 r2c = 0xFFF6;  // R+0x2C, 0x375368's argument
};

TEST_F(State, AStartFollowsTheCounterTheModeAndTheModelWord) {
  constexpr u32 k218 = 0x368218, k068 = 0x363068, k748 = 0x34E748, kBD0 = 0x372BD0, k670 = 0x35A670;
  constexpr u32 k150 = 0x376150, k220 = 0x376220, k368 = 0x375368;
  // With f at 0 the counter is compared with the limit and then raised. Counter 2 at limit 2 is
  // put back to 0 and ends at 1; in mode 3 the mode and the record's halfword also fall to 0, in
  // mode 2 they stay. Counter -1 is below a limit of 0x80 only because the counter is signed and
  // the limit is not: a signed limit would be -128.
  const Start cases[] = {
      {"f set: straight to the start", 1, 1, 5, 3, 3, 3, 2, 0, 0xFFFF, 1, {k218, k748, kBD0, k670}, 5, 3, 3, 65},
      {"below the limit", 0, 0, 1, 2, 2, 3, 0, 0, 0xFFFF, 0, {k218, k748, kBD0, k670, k150}, 2, 2, 3, 91},
      {"at the limit in mode 3", 2, 0, 2, 3, 2, 3, 2, 9, 5, 0, {k218, k218, k068, k748, kBD0, k670, k150, k220}, 1, 0, 0, 112},
      {"above the limit in mode 2", 3, 0, 3, 2, 2, 3, 1, 0, 7, 0, {k218, k068, k748, kBD0, k670, k150, k220}, 1, 2, 3, 101},
      {"the third start asks 0x375368", 3, 0, 2, 1, 5, 3, 3, 0, 0xFFFF, 0, {k218, k748, kBD0, k670, k150, k368}, 3, 1, 3, 95},
      {"a counter of -1 is below any limit", 0, 0, 0xFFFF, 1, 0x80, 3, 0, 0, 0xFFFF, 1, {k218, k748, kBD0, k670}, 0, 1, 3, 68},
      {"model word set, bit 1 of the index clear", 1, 0, 0, 1, 4, 2, 1, 0x80000000, 0xFFFF, 0, {k218, k748, kBD0, k670, k150}, 1, 1, 2, 92},
      // a model index of -2: the word below the table, bit 1 of -2 set
      {"model -2, its word set", 1, 0, 0, 1, 4, 2, 0xFFFE, 0x80000000, 0xFFFF, 0, {k218, k748, kBD0, k670, k150}, 1, 1, 2, 92},
      {"the third start asks 0x375368 with +0x2C positive", 3, 0, 2, 1, 5, 3, 3, 0, 0xFFFF, 0, {k218, k748, kBD0, k670, k150, k368}, 3, 1, 3, 95, 0x000A},
  };
  for (const Start& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    g_1e_at_call.clear();
    harness::script(k218, {.v0 = kObject, .f0 = 0, .writes = {}});
    harness::script(k670, {.v0 = k.answer, .f0 = 0, .writes = {}});
    const u32 r = record(k.i), e = entry(k.i);
    const harness::Outcome o = harness::checked_run(kStart, {.init = from_marked(kSp, kGp,
                                                                                 [&](EeContext& c) {
                                                                                   fill_tables();
                                                                                   wr16(e, k.counter);
                                                                                   wr16(e + 0xA, k.mode);
                                                                                   // The bytes on both sides of the limit hold 0x7F.
                                                                                   // Read by mistake, 127 would put every counter of
                                                                                   // these rows below the limit, and the rows that
                                                                                   // expect a reset would fail.
                                                                                   ram(kObject + 0x17)[0] = 0x7F;
                                                                                   ram(kObject + 0x18)[0] = k.limit;
                                                                                   ram(kObject + 0x19)[0] = 0x7F;
                                                                                   wr16(r + 0x10C, k.r10c);
                                                                                   wr16(r + 0x22, k.h);
                                                                                   wr16(r + 0x1E, 0x4444);
                                                                                   wr16(r + 0x2C, k.r2c);
                                                                                   wr16(r + 0xDC, k.dc);
                                                                                   // The index is signed, so 0xFFFE selects the word 8
                                                                                   // bytes below the table. This comes after
                                                                                   // fill_tables, which would overwrite a word inside
                                                                                   // it.
                                                                                   wr32(kWords + 4 * static_cast<u32>(static_cast<i16>(k.h)), k.word);
                                                                                   // 0x66 marks the byte that only a reset clears, so a
                                                                                   // start without a reset must leave it.
                                                                                   ram(r + 0x11D)[0] = 0x66;
                                                                                   c.gpr[a0].lo = k.i;
                                                                                   c.gpr[a1].lo = k.f;
                                                                                 }),
                                                             .writes = table_writes()});
    ASSERT_EQ(call_targets(o), k.calls);
    EXPECT_EQ(o.calls[0].a[0], r);
    EXPECT_EQ(o.calls[0].a[1], k.mode);
    // at is the position of the 0x34E748 call. The second 0x368218 and the 0x363068 before it are
    // both optional, so it is 3 at the limit in mode 3, 2 in mode 2 and 1 without a reset.
    size_t at = 1;
    if (k.calls[1] == k218) {
      EXPECT_EQ(o.calls[1].a[1], 0u) << "again in mode 0";
      ++at;
    }
    if (k.calls[at] == k068) {
      EXPECT_EQ(o.calls[at].a[0], r);
      EXPECT_EQ(o.calls[at].a[1], 5u);
      ++at;
    }
    EXPECT_EQ(o.calls[at].a[0], r) << "0x34E748";
    EXPECT_EQ(o.calls[at].a[1], r + 0x8000u);
    EXPECT_EQ(o.calls[at].a[3], 1u);
    EXPECT_EQ(o.calls[at + 1].a[0], r) << "0x372BD0";
    // at + 2 is the question to 0x35A670; what follows it depends on the answer and the record, so
    // those calls are told apart by target and not by position.
    for (size_t n = at + 3; n < o.calls.size(); ++n) {
      if (o.calls[n].target == k368) {
        EXPECT_EQ(o.calls[n].a[0], sx(static_cast<u32>(static_cast<i16>(k.r2c))));
        // The second argument is the low bit of the player index, so player 3 passes 1.
        EXPECT_EQ(o.calls[n].a[1], k.i & 1);
      } else {
        EXPECT_EQ(o.calls[n].a[0], r);
        if (o.calls[n].target == k220) {
          EXPECT_EQ(o.calls[n].a[1], r);
        }
      }
    }
    const bool reset = k.calls[1] == k218 || k.calls[1] == k068;
    // The record gets the counter plus one even where the entry does not: with f set the entry
    // stays at 5 and the record receives 6. A counter of 0xFFFF gives 0 after the cast.
    const u16 n = static_cast<u16>((reset ? 0 : k.counter) + 1);
    EXPECT_EQ(rd32(r + 0xB8), kObject);
    EXPECT_EQ(rd32(r + 0xC0), kObject);
    EXPECT_EQ(rd16(r + 0xBC), n);
    EXPECT_EQ(rd16(r + 0xC4), n);
    EXPECT_EQ(rd16(r + 0xC6), n);
    EXPECT_EQ(rd16(r + 0xB132), 0u);
    EXPECT_EQ(ram(r + 0x127)[0], 1u);
    EXPECT_EQ(ram(r + 0x11D)[0], reset ? 0u : 0x66u);
    EXPECT_EQ(rd16(r + 0x1E), 0x4444u) << "restored";
    // 0x376150 is called only when the answer was 0. With the model word set it sees bit 1 of the
    // model index at +0x1E, so index 1 shows 0 and 0xFFFE shows 1; with the word clear it sees the
    // record's own 0x4444.
    if (k.answer == 0) {
      // One call a run, in every mode.
      ASSERT_FALSE(g_1e_at_call.empty());
      for (const u16 seen : g_1e_at_call) EXPECT_EQ(seen, k.word ? (k.h >> 1) & 1 : 0x4444u);
    }
    EXPECT_EQ(rd16(e), k.counter_after);
    EXPECT_EQ(rd16(e + 0xA), k.mode_after);
    EXPECT_EQ(rd16(r + 0x10C), k.r10c_after);
    EXPECT_EQ(rd16(e + 2), entry_fill(k.i, 2)) << "the state untouched";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- 0x3AECA8 -------------------------------------------------------------------------------------------

// A registered model with one entry for record 1 (model 2, player number
// 1, kind 3): the registration and the set-up chain run real.
void model_for_record_1() {
  place_model(-97, true);
  // These halfwords lie in the part of the record that fill_tables covers, so they have to be
  // written after it.
  wr16(record(1) + 0x20, 1);
  wr16(record(1) + 0x22, 2);
  wr16(record(1) + 0x2A, 3);
  wr16(record(1) + 0x2E, 0);
}

size_t count_of(const harness::Outcome& o, u32 target) {
  size_t n = 0;
  // The comparison gives 0 or 1, so adding it counts the calls with that target.
  for (const auto& call : o.calls) n += call.target == target;
  return n;
}

TEST_F(State, TheImmediateStartSetsUpTheModelAndState5) {
  const u32 r = record(1), e = entry(1);
  const harness::Setup s{.init = from_marked(kSp, kGp, [&](EeContext& c) {
                           fill_tables();
                           model_for_record_1();
                           // The script is set inside the start state, so each run made from this
                           // setup gets it again, including the separate run that counts own
                           // cycles.
                           harness::script(0x367310, {.v0 = kImage, .f0 = 0, .writes = {}});
                           c.gpr[a0].lo = 1;
                           // The call receives the argument whole, 0x10007, while the entry keeps
                           // only its low halfword, 7; both are checked below.
                           c.gpr[a1].lo = 0x10007;
                           c.gpr[a2].lo = 8;
                           c.gpr[a3].lo = sx(0xFFFFFFFF);
                         }),
                         .writes = table_writes() + model_writes(r)};
  const harness::Outcome o = harness::checked_run(kStartNow, s);
  EXPECT_EQ(rd16(e + 4), 7u);
  EXPECT_EQ(rd16(e + 6), 8u);
  EXPECT_EQ(rd16(e + 8), 0xFFFFu);
  EXPECT_EQ(rd16(e + 2), 5u);
  EXPECT_EQ(rd32(kWords + 8), 1u) << "the word of model 2";
  // The neighbouring word keeps its fill, bytes 0xC4 to 0xC7, so the word set belongs to the model
  // index 2 and not to the player index 1.
  EXPECT_EQ(rd32(kWords + 4), 0xC7C6C5C4u);
  ASSERT_GE(o.calls.size(), 3u);
  EXPECT_EQ(o.calls[0].target, 0x35C8D0u);
  EXPECT_EQ(o.calls[0].a[0], r);
  EXPECT_EQ(o.calls[0].a[1], 0x10007u);
  EXPECT_EQ(o.calls[0].a[2], 8u);
  EXPECT_EQ(o.calls[1].target, 0x367310u);
  // 2 is the model index taken from the record's +0x22. The driver's cases pass the player index
  // to the same routine.
  EXPECT_EQ(o.calls[1].a[0], 2u);
  // 0x3AF540 (R, 0, v): v is the image it notes; then the chain for player 1.
  EXPECT_EQ(rd32(kControl + 8), kImage);
  EXPECT_EQ(count_of(o, 0x3D8498), 1u);
  EXPECT_EQ(count_of(o, 0x363150), 1u) << "0x3ADBB0's jump";
  EXPECT_EQ(count_of(o, 0x362B18), 2u) << "the chain's jump and the start's own call";
  EXPECT_EQ(o.calls.back().target, 0x362B18u);
  EXPECT_EQ(o.calls.back().a[0], r);
  EXPECT_EQ(rd32(r + 0x4FC), 0u) << "the image's scale word is 0";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // The parts sum to 59 cycles for the routine alone; the set-up chain it starts runs outside the
  // bounds and is not counted.
  EXPECT_EQ(harness::own_cycles(kStartNow, kStartNow, kClearMode, s).own, 4u + 27 + 2 + 5 + 4 + 2 + 15);

  // In a replay nothing is written; the byte is left in v0.
  for (const u8 replay : {u8{1}, u8{0x81}}) {
    SCOPED_TRACE(static_cast<int>(replay));
    // The second step runs after the shared one, so the replay byte is the only difference from
    // the run above, and the empty span list goes with a run that makes no calls and stores
    // nothing.
    const harness::Outcome q =
        harness::checked_run(kStartNow, {.init = harness::chained(s.init, [replay](EeContext&) { ram(kReplay)[0] = replay; }).init,
                                         .writes = {}});
    EXPECT_TRUE(q.calls.empty());
    EXPECT_EQ(q.cycles, 6u);
    EXPECT_EQ(q.ctx.gpr[v0].lo, replay);
  }
}

// ---- 0x3AEDD8 and 0x3AEEF0 ------------------------------------------------------------------------------

TEST_F(State, TheReleaseCallsForHandlesFromZeroUpAndSetsThemFree) {
  constexpr u32 kFree = 0x397FB0;
  // The rows mix free, live and odd values: 0 and 0x7FFFFFFF are live, as the test is for not
  // being negative. The negative words differ from 0xFFFFFFFF, so one that was wrongly set free
  // would show, though no call was made for it.
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext& c) {
                                               fill_tables();
                                               wr32(handle(1, 0), 0xFFFFFFFF);
                                               wr32(handle(1, 1), 0);
                                               wr32(handle(1, 2), 0x7FFFFFFF);
                                               wr32(handle(2, 0), 0x80000000);
                                               wr32(handle(2, 1), 5);
                                               wr32(handle(2, 2), 0xFFFFFFFE);
                                               // row -1, the 36 bytes below the table
                                               wr32(handle(0xFFFFFFFF, 0), 0x80000001);
                                               wr32(handle(0xFFFFFFFF, 1), 9);
                                               wr32(handle(0xFFFFFFFF, 2), 0xFFFFFFFD);
                                               c.gpr[a0].lo = 0;  // each case's index follows
                                             }),
                         .writes = {{kHandles - 36, 36 + 0x90}}};
  // A skipped handle costs 7 cycles and a released one 12, between 18 to enter and 6 to leave: row
  // 1 takes 18 + 7 + 12 + 12 + 6 = 55. The index 1 << 32 has a low word of 0 and is still refused,
  // so the bound is checked on all 64 bits.
  const struct {
    u64 i;
    std::vector<u32> freed;
    u64 cycles;
  } cases[] = {{1, {0, 0x7FFFFFFF}, 8 + 10 + 7 + 12 + 12 + 6}, {2, {5}, 8 + 10 + 7 + 12 + 7 + 6}, {4, {}, 14}, {1ull << 32, {}, 14},
               {sx(0xFFFFFFFF), {9}, 8 + 10 + 7 + 12 + 7 + 6}};  // below 4 as a signed index
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.i);
    harness::reset_run();
    // Each case adds only its index on top of the shared rows, so all of them start from the same
    // handles.
    const harness::Outcome o = harness::checked_run(kRelease, {.init = harness::chained(s.init, [&k](EeContext& c) { c.gpr[a0].lo = k.i; }).init,
                                                               .writes = s.writes});
    std::vector<u32> freed;
    for (const auto& call : o.calls) {
      EXPECT_EQ(call.target, kFree);
      freed.push_back(static_cast<u32>(call.a[0]));
    }
    EXPECT_EQ(freed, k.freed);
    // The row ends with three free handles, while the live 5 in the next row stays, so the loop
    // stops after three slots.
    if (k.i == 1) {
      for (u32 j = 0; j < 3; ++j) EXPECT_EQ(rd32(handle(1, j)), 0xFFFFFFFFu);
      EXPECT_EQ(rd32(handle(2, 1)), 5u);
    }
    if (k.i == sx(0xFFFFFFFF)) {
      EXPECT_EQ(rd32(handle(0xFFFFFFFF, 0)), 0x80000001u);
      EXPECT_EQ(rd32(handle(0xFFFFFFFF, 1)), 0xFFFFFFFFu);
      EXPECT_EQ(rd32(handle(0xFFFFFFFF, 2)), 0xFFFFFFFDu);
      EXPECT_EQ(rd32(handle(0, 0)), 0x13121110u) << "row 0 untouched";
    }
    if (k.i == 2) {
      EXPECT_EQ(rd32(handle(2, 0)), 0x80000000u) << "negative words stay";
      EXPECT_EQ(rd32(handle(2, 1)), 0xFFFFFFFFu);
      EXPECT_EQ(rd32(handle(2, 2)), 0xFFFFFFFEu);
    }
    // The byte 0x44 in the slot's second word shows that a release rewrites the handle word alone.
    EXPECT_EQ(ram(handle(1, 1) + 4)[0], 0x10 + 36 + 12 + 4);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(State, TheResetClearsTheEntryAndForPlayers2And3ThePartner) {
  // Players 2 and 3 have the player two below as partner. The partner's mode and halfword are
  // cleared in all three such cases, but its counter only where both were 3. This work adds 11, 10
  // or 8 cycles to the 40 of a reset without a partner.
  const struct {
    const char* what;
    u64 i;
    u16 partner_mode, partner_10c;
    bool partner, counter_cleared;
    u64 own;
  } cases[] = {
      {"player 1: no partner", 1, 3, 3, false, false, 40},
      {"player 2, partner 0 in mode 3 with 3", 2, 3, 3, true, true, 51},
      {"player 3, partner 1 in mode 3 only", 3, 3, 2, true, false, 50},
      {"player 2, partner 0 with 3 only", 2, 1, 3, true, false, 48},
      {"player 4: nothing", 4, 3, 3, false, false, 14},
      {"player -1: below 4 and below 2, no partner", sx(0xFFFFFFFF), 3, 3, false, false, 40},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const u32 i = static_cast<u32>(k.i), j = i - 2;
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&k](EeContext& c) {
                                                 fill_tables();
                                                 // The low bit names the partner of players 2 and 3.
                                                 // For player 1 and player -1 it gives entry 1, so
                                                 // entry 0 keeps its fill, which the check for no
                                                 // partner relies on.
                                                 const u32 pj = static_cast<u32>(k.i) & 1;
                                                 wr16(entry(pj) + 0xA, k.partner_mode);
                                                 wr16(record(pj) + 0x10C, k.partner_10c);
                                                 // Each row is freed first and then gets one live
                                                 // handle, so exactly one release call is expected
                                                 // ahead of the two other calls.
                                                 free_handles();
                                                 for (u32 r = 0; r < 4; ++r) wr32(handle(r, 1), 6);
                                                 // entry, handles and record -1, below the tables
                                                 for (u32 b = 0; b < 12; ++b) ram(kE - 12)[b] = static_cast<u8>(0x84 + b);
                                                 std::memset(ram(kHandles - 36), 0xFF, 36);
                                                 wr32(handle(0xFFFFFFFF, 1), 6);
                                                 c.gpr[a0].lo = k.i;
                                               }),
                           .writes = table_writes() + harness::Spans{{kHandles - 36, 36},
                                                                     {record(0xFFFFFFFF) + 0x10C, 2},
                                                                     {record(0xFFFFFFFF) + 0x127, 1}}};
    const harness::OwnCycles run = harness::own_cycles(kReset, kReset, kRelease, s);
    const harness::Outcome o = harness::checked_run(kReset, s);
    // Index 4 fails the bound, so no call is made, the four states keep their fill and the handles
    // are not released.
    if (k.i == 4) {
      EXPECT_TRUE(o.calls.empty());
      for (u32 n = 0; n < 4; ++n) EXPECT_EQ(rd16(entry(n) + 2), entry_fill(n, 2)) << n;
      EXPECT_EQ(rd32(handle(0, 0)), 0xFFFFFFFFu);
    } else {
      std::vector<u32> want = {0x397FB0};  // its handle 6
      want.push_back(0x375388);
      want.push_back(0x375488);  // by the jump
      ASSERT_EQ(call_targets(o), want);
      // Both calls take the low bit of the index, so players 1, 3 and -1 pass 1 and player 2
      // passes 0.
      EXPECT_EQ(o.calls[want.size() - 2].a[0], k.i & 1);
      EXPECT_EQ(o.calls[want.size() - 1].a[0], k.i & 1);
      EXPECT_EQ(rd16(entry(i)), 0u);
      EXPECT_EQ(rd16(entry(i) + 2), 0u);
      EXPECT_EQ(rd16(entry(i) + 0xA), 0u);
      EXPECT_EQ(rd16(record(i) + 0x10C), 0u);
      EXPECT_EQ(ram(record(i) + 0x127)[0], 0u);
      // For player -1 this still works because the bytes below the table carry on the same
      // pattern: the sum wraps to 0x84 + 4, which is the byte stored there.
      EXPECT_EQ(rd16(entry(i) + 4), entry_fill(i, 4));
      for (u32 h = 0; h < 3; ++h) EXPECT_EQ(rd32(handle(i, h)), 0xFFFFFFFFu) << "released";
      if (k.partner) {
        EXPECT_EQ(rd16(entry(j) + 0xA), 0u);
        EXPECT_EQ(rd16(record(j) + 0x10C), 0u);
        // The partner loses its counter only when its mode and its record halfword were both 3;
        // its state is left as it was in each case.
        EXPECT_EQ(rd16(entry(j)), k.counter_cleared ? 0u : entry_fill(j, 0));
        EXPECT_EQ(rd16(entry(j) + 2), entry_fill(j, 2));
      } else {
        EXPECT_EQ(rd16(entry(0) + 0xA), entry_fill(0, 0xA)) << "no partner";
        EXPECT_EQ(rd16(record(0) + 0x10C), record_fill(0, 0x10C));
      }
    }
    EXPECT_EQ(run.own, k.own);
  }
}

// ---- the driver -------------------------------------------------------------------------------------------

// The case table in an order of the test's own: state s names case 6 - s.
void case_table() {
  // The order is turned round so that a driver which jumped by its own fixed order instead of
  // reading the table would land in the wrong case.
  for (u32 s = 0; s < 7; ++s) wr32(kCaseTable + 4 * s, kCases[6 - s]);
}
// The inverse of the table above: case 2 is reached from state 4. The states the driver stores
// itself, such as 3 or 6, are plain numbers and do not go through this.
u16 state_for(u32 c) { return static_cast<u16>(6 - c); }

// more runs last in the start state, so it can replace what the common part has set. f goes to a3,
// from where the restart case takes it.
struct Drive {
  u32 i;
  u16 state;
  u64 f;
  std::function<void(EeContext&)> more = [](EeContext&) {};
};

harness::Setup driver_setup(const Drive& d) {
  // The closure keeps its own copy of the case, since the setup is returned and used after the
  // argument is gone.
  return {.init = from_marked(kSp, kGp,
                              [d](EeContext& c) {
                                fill_tables();
                                free_handles();
                                case_table();
                                ram(kMode)[0] = 0;
                                ram(kReplay)[0] = 0;
                                for (u32 k = 0; k < 0x80; ++k) ram(kParams)[k] = static_cast<u8>(0x40 + k);
                                for (u32 k = 0; k < 0x48; ++k) ram(kKindD)[k] = static_cast<u8>(k);  // up to the state table
                                wr16(entry(d.i) + 2, d.state);
                                // Cleared after the fill, which would otherwise leave a non-zero
                                // halfword at +0x2E of each record.
                                for (u32 i = 0; i < 4; ++i) wr16(record(i) + 0x2E, 0);
                                c.gpr[a0].lo = d.i;
                                c.gpr[a3].lo = d.f;
                                d.more(c);
                              }),
          .writes = table_writes()};
}

TEST_F(State, TheDriverLeavesStatesAbove6AsTheyAre) {
  // 0xFFFF and 0x8000 would be negative as signed halfwords and pass a signed test for 6 or less.
  // They must be refused like 7, or the driver would read a jump address from below the table.
  for (const u16 state : {0xFFFF, 7, 0x8000}) {
    for (const u8 mode : {0, 5}) {
      SCOPED_TRACE(testing::Message() << state << " " << static_cast<int>(mode));
      harness::reset_run();
      const harness::Setup s = driver_setup({.i = 2, .state = state, .f = 0, .more = [mode](EeContext&) { ram(kMode)[0] = mode; }});
      // The start state is kept but the span list is replaced by an empty one, as this path is to
      // store nothing in the tables.
      const harness::Outcome o = harness::checked_run(kDriver, {.init = s.init, .writes = {}});
      EXPECT_TRUE(o.calls.empty());
      EXPECT_EQ(rd16(entry(2) + 2), state);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_EQ(o.cycles, 44u + (mode == 5));
    }
  }
  // State 0 leads to case 6 here, which only returns. 39 cycles are spent before the case is
  // entered, a figure the other cases below share.
  const harness::Outcome o = harness::checked_run(kDriver, driver_setup({.i = 0, .state = state_for(6), .f = 0}));
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.cycles, 39u + 10) << "the return case";
}

TEST_F(State, TheFirstCaseWaitsForTheButtonOrSetsUpState2) {
  constexpr u32 kButtons = 0x3CBED8;
  const struct {
    const char* what;
    u32 i;
    // The halfword is compared signed with 2: 2 goes on without asking, while 1, 0xFFFF and 0x8001
    // lead to the question.
    u16 presses;
    // 0x5FFF has all of the low sixteen bits but 0x8000 and 0x2000 and does not count as a button,
    // so the rows that press one use just these two.
    u64 buttons;
    bool cleared_by_call;  // 0x3CBED8 clears the halfword
    bool asks, goes_on;
    u64 own;
    bool positive = false;  // the entry's parameters +4 and +6 set non-negative
  } cases[] = {
      {"two presses: no question", 0, 2, 0, false, false, true, 74},
      {"one press, no button", 1, 1, 0x5FFF, false, true, true, 81},
      {"a button, player 2", 2, 0xFFFF, 0x2000, false, true, false, 65},
      {"a button, the halfword still set", 1, 1, 0x8000, false, true, true, 87},
      {"a button, the halfword cleared by the call", 1, 1, 0x8000, true, true, false, 69},
      {"a button, the halfword 0x8001 (below 2) still set", 1, 0x8001, 0x8000, false, true, true, 87},
      {"one press, no button, non-negative parameters", 1, 1, 0x5FFF, false, true, true, 81, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    // The pair of halfwords is indexed by the low bit of the player, so player 2 uses the first
    // and player 1 the second.
    const u32 at = kGp - 0x6E48 + 2 * (k.i & 1);
    harness::script(kButtons, {.v0 = k.buttons, .f0 = 0, .writes = {}});
    // The stub clears the halfword while it runs, so the driver must read it again after the call;
    // the value loaded before would still be 1 and the case would go on.
    if (k.cleared_by_call) harness::script(kButtons, {.v0 = k.buttons, .f0 = 0, .writes = {{ram(at), {0, 0}}}});
    const u32 r = record(k.i), e = entry(k.i);
    const harness::Setup s = driver_setup({.i = k.i, .state = state_for(0), .f = 0, .more = [&k, at, r](EeContext&) {
                                             wr16(at, k.presses);
                                             // The other halfword of the pair is zeroed, so
                                             // reading the wrong one would turn the two presses of
                                             // the first row into none and bring an unexpected
                                             // question.
                                             wr16(at ^ 2, 0);
                                             // The model index has its sign bit set, so the
                                             // 0x3A8848 call shows whether it is passed
                                             // sign-extended.
                                             wr16(r + 0x22, 0x8003);
                                             if (k.positive) wr16(entry(k.i) + 4, 0x1234), wr16(entry(k.i) + 6, 0x0567);
                                           }});
    const harness::OwnCycles run = harness::own_cycles(kDriver, kDriver, kDriverEnd, s);
    const harness::Outcome o = harness::checked_run(kDriver, s);
    std::vector<u32> want;
    if (k.asks) want.push_back(kButtons);
    if (k.goes_on) {
      for (u32 t : {0x35C8D0u, 0x3A8848u, 0x367488u}) want.push_back(t);
    }
    ASSERT_EQ(call_targets(o), want);
    // The byte at +0x127 is cleared in each row, also where the driver stays in its state and
    // waits.
    EXPECT_EQ(ram(r + 0x127)[0], 0u);
    if (k.asks) {
      EXPECT_EQ(o.calls[0].a[0], k.i & 1);
    }
    if (k.goes_on) {
      const size_t n = k.asks ? 1 : 0;
      EXPECT_EQ(o.calls[n].a[0], r);
      EXPECT_EQ(o.calls[n].a[1], sx(static_cast<u32>(static_cast<i16>(rd16(e + 4))))) << "the parameters, signed";
      EXPECT_EQ(o.calls[n].a[2], sx(static_cast<u32>(static_cast<i16>(rd16(e + 6)))));
      if (k.positive) {
        EXPECT_EQ(o.calls[n].a[1], 0x1234u);
        EXPECT_EQ(o.calls[n].a[2], 0x0567u);
      } else {
        EXPECT_EQ(o.calls[n].a[1] >> 63, 1u) << "the fill's halfwords are negative";
      }
      EXPECT_EQ(o.calls[n + 1].a[0], sx(0xFFFF8003)) << "0x3A8848";
      EXPECT_EQ(o.calls[n + 2].a[0], r) << "0x367488";
      EXPECT_EQ(o.calls[n + 2].a[1], 1u);
      EXPECT_EQ(rd16(e + 2), 2u);
      EXPECT_EQ(rd16(r + 0xB130), 0u) << "0x3ADAA0 ran";
    } else {
      EXPECT_EQ(rd16(e + 2), state_for(0));
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(run.own, k.own);
  }
}

TEST_F(State, TheSecondCaseWaitsOnTheThirdHandle) {
  // Negative handles are not asked about. Their rows script an answer of 1, which would move the
  // entry to state 3 if the call were made. Handle 0 is asked about, and an answer of 0 keeps the
  // entry waiting.
  const struct {
    u32 handle;
    u64 done;
    bool asks;
    u16 state_after;
    u64 cycles;
  } cases[] = {{0xFFFFFFFF, 1, false, state_for(1), 57}, {0x80000000, 1, false, state_for(1), 57}, {0, 0, true, state_for(1), 61},
               {4, 1, true, 3, 63}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.handle);
    harness::reset_run();
    harness::script(0x398460, {.v0 = k.done, .f0 = 0, .writes = {}});
    const harness::Outcome o = harness::checked_run(
        kDriver, driver_setup({.i = 3, .state = state_for(1), .f = 0, .more = [&k](EeContext&) { wr32(handle(3, 2), k.handle); }}));
    EXPECT_EQ(call_targets(o), k.asks ? std::vector<u32>{0x398460} : std::vector<u32>{});
    if (k.asks) {
      EXPECT_EQ(o.calls[0].a[0], k.handle);
    }
    EXPECT_EQ(rd16(entry(3) + 2), k.state_after);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(State, TheThirdAndFourthCasesSetUpTheModelAndGoOnToState6) {
  for (const u8 replay : {u8{1}, u8{0x81}}) {
    SCOPED_TRACE(static_cast<int>(replay));
    // In a replay the case makes its one call, puts the state back to 0 and ends there, without
    // setting up a model.
    const harness::Outcome o = harness::checked_run(
        kDriver, driver_setup({.i = 1, .state = state_for(2), .f = 0, .more = [replay](EeContext&) { ram(kReplay)[0] = replay; }}));
    ASSERT_EQ(call_targets(o), std::vector<u32>{0x367600});
    EXPECT_EQ(o.calls[0].a[0], record(1));
    EXPECT_EQ(rd16(entry(1) + 2), 0u);
    EXPECT_EQ(o.cycles, 57u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, replay) << "the replay byte, unsigned, left in v0";
  }
  // State 4 (through the third case) and state 3: 0x367310 with the index,
  // the chain with the model index read before that call, 0x362B18, then
  // the sixth state.
  for (const u32 c : {2u, 3u}) {
    SCOPED_TRACE(c);
    harness::reset_run();
    const harness::Setup s = driver_setup({.i = 1, .state = state_for(c), .f = 0, .more = [](EeContext&) {
                                             model_for_record_1();
                                             harness::script(0x367310, {.v0 = kImage, .f0 = 0, .writes = {}});
                                           }});
    // The set-up chain runs for real here and writes model data besides the tables, so its spans
    // are added to those of the driver.
    const harness::Setup sm{.init = s.init, .writes = s.writes + model_writes(record(1))};
    const harness::Outcome o = harness::checked_run(kDriver, sm);
    const std::vector<u32> targets = call_targets(o);
    // The last four calls are cut off from the end below, which needs at least four.
    ASSERT_GE(targets.size(), 4u);
    size_t at = 0;
    // Case 2 makes one call of its own and then takes the same path as case 3, so the positions
    // after it are counted from at.
    if (c == 2) {
      EXPECT_EQ(targets[at++], 0x367600u);
    }
    EXPECT_EQ(targets[at], 0x367310u);
    EXPECT_EQ(o.calls[at].a[0], 1u) << "the index, not the model index";
    EXPECT_EQ(targets[at + 1], 0x363150u) << "the chain begins with 0x3ADBB0";
    EXPECT_EQ(o.calls[at + 1].a[0], record(1));
    EXPECT_EQ(count_of(o, 0x362B18), 2u);
    // The step does not stop after the model: it runs on into the work of the sixth state, so the
    // same four calls close it and the entry ends in state 6 without another call of the driver.
    EXPECT_EQ(std::vector<u32>(targets.end() - 4, targets.end()), (std::vector<u32>{0x363068, 0x35C850, 0x368168, 0x373E18}));
    EXPECT_EQ(rd16(entry(1) + 2), 6u);
    // The 51 is the cost of that sixth-state part. Case 3 takes 39 + 12 + 51 = 102 and case 2 has
    // 8 more for its extra call.
    EXPECT_EQ(harness::own_cycles(kDriver, kDriver, kDriverEnd, sm).own, c == 2 ? 39u + 8 + 12 + 51 : 39u + 12 + 51);
  }
}

TEST_F(State, TheSixthStateTakesTheStartValuesFromTheParameterEntry) {
  // kind -1 takes its d from the halfword below the table
  for (const u16 kind : {u16{3}, u16{0xFFFF}})
  for (const u8 mode : {0, 5}) {
    SCOPED_TRACE(static_cast<int>(mode));
    SCOPED_TRACE(kind);
    harness::reset_run();
    const u32 i = 2, r = record(i), e = entry(i);
    // Each player has a 16-byte row, and mode 5 selects the second block of four rows: player 2
    // reads at +0x20, or at +0x60 in mode 5.
    const u32 p = kParams + 16 * i + (mode == 5 ? 64 : 0);
    const harness::Setup s = driver_setup({.i = i, .state = state_for(4), .f = 0, .more = [mode, r, kind](EeContext&) {
                                             ram(kMode)[0] = mode;
                                             wr16(r + 0x2A, kind);
                                             // The kind is a signed index of halfwords, so 3
                                             // selects +6 and 0xFFFF the halfword 2 below the
                                             // table.
                                             wr16(kKindD + 2 * static_cast<u32>(static_cast<i16>(kind)), 0xFFF0);  // d = -16
                                           }});
    const harness::Outcome o = harness::checked_run(kDriver, s);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{0x363068, 0x35C850, 0x368168, 0x373E18}));
    // The start value is the row's second word less d, and d is -16, so 16 is added. The row bytes
    // at +4 make 0x67666564, which gives 0x67666574; in mode 5 the word has its top bit set, so
    // the sign extension of the argument is checked too.
    const u32 a2 = rd32(p + 4) + 16;
    EXPECT_EQ(o.calls[0].a[0], r);
    EXPECT_EQ(o.calls[0].a[1], 5u);
    EXPECT_EQ(o.calls[1].a[0], r);
    EXPECT_EQ(o.calls[1].a[1], 0u);
    EXPECT_EQ(o.calls[1].a[2], sx(a2));
    EXPECT_EQ(o.calls[1].a[3], sx(0xFFFFFFF0));
    EXPECT_EQ(o.calls[2].a[0], r);
    EXPECT_EQ(o.calls[3].a[0], r);
    EXPECT_EQ(rd16(e + 2), 6u);
    EXPECT_EQ(rd16(e), 0u);
    // The three words go to the record twice, at +4 and again at +0x51C, and both copies carry the
    // adjusted second word.
    EXPECT_EQ(rd32(r + 0x04), rd32(p));
    EXPECT_EQ(rd32(r + 0x08), a2);
    EXPECT_EQ(rd32(r + 0x0C), rd32(p + 8));
    EXPECT_EQ(rd16(r + 0x18), 0u);
    EXPECT_EQ(rd16(r + 0x1C), 0u);
    // The row's halfword at +0xC lands in two places, while the halfwords on either side of +0x1A
    // are cleared.
    EXPECT_EQ(rd16(r + 0x1A), rd16(p + 0xC));
    EXPECT_EQ(rd16(r + 0x3C), rd16(p + 0xC));
    EXPECT_EQ(rd32(r + 0x51C), rd32(p));
    EXPECT_EQ(rd32(r + 0x520), a2);
    EXPECT_EQ(rd32(r + 0x524), rd32(p + 8));
    EXPECT_EQ(ram(r + 0x11D)[0], 0u);
    // +0x1E lies just past the three halfwords written and must keep its fill; a word store at
    // +0x1C would clear it.
    EXPECT_EQ(rd16(r + 0x1E), record_fill(2, 0x1E));
    EXPECT_EQ(o.cycles, 90u + (mode == 5));
  }
}

TEST_F(State, TheRestartCaseGoesOnToTheStartWithTheFlag) {
  for (const u64 f : {0ull, 1ull}) {
    SCOPED_TRACE(f);
    harness::reset_run();
    harness::script(0x368218, {.v0 = kObject, .f0 = 0, .writes = {}});
    // An answer of 1 ends the start after the question, so 0x376150 is not called and the list has
    // four calls.
    harness::script(0x35A670, {.v0 = 1, .f0 = 0, .writes = {}});
    const harness::Setup s = driver_setup({.i = 1, .state = state_for(5), .f = f, .more = [](EeContext&) {
                                             wr16(entry(1), 0);
                                             wr16(entry(1) + 0xA, 2);
                                             // Counter 0 against limit 4 keeps the start below its
                                             // limit, so both values of the flag take the path
                                             // without a reset and differ only in the count.
                                             ram(kObject + 0x18)[0] = 4;
                                           }});
    const harness::OwnCycles run = harness::own_cycles(kDriver, kDriver, kDriverEnd, s);
    const harness::Outcome o = harness::checked_run(kDriver, s);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{0x368218, 0x34E748, 0x372BD0, 0x35A670}));
    EXPECT_EQ(o.calls[0].a[0], record(1));
    EXPECT_EQ(o.calls[0].a[1], 2u);
    EXPECT_EQ(rd16(entry(1)), f ? 0u : 1u) << "counted only without the flag";
    EXPECT_EQ(rd16(entry(1) + 2), state_for(5));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The start routine lies outside the driver's bounds, so these 50 cycles are the 39 before the
    // case and the 11 of the case itself, the same for both flags.
    EXPECT_EQ(run.own, 39u + 11);
  }
}

// ---- the entries -------------------------------------------------------------------------------------------

TEST_F(State, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{kInit, kDriverEnd}});
  EXPECT_EQ(entries.size() - 1, 76u);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         fill_tables();
                                         case_table();
                                         model_for_record_1();
                                         // Replaces the 2 that model_for_record_1 has just
                                         // written, so it has to come after that call.
                                         wr16(record(1) + 0x22, 1);  // the model index
                                         // A run that begins in the middle of a routine finds no
                                         // frame saved by its opening steps. The 0x90 bytes are
                                         // filled with values its end can load back.
                                         for (u32 off = 0; off < 0x90; off += 8) wr64(kSp + off, off == 0x60 ? 0 : 0x1000);
                                         const u32 at = harness::sweep_address();
                                         // Likewise the registers must already hold what earlier
                                         // steps would have loaded: the index, the record, table
                                         // addresses and small counters. This is the common set,
                                         // written first; the three address ranges below then
                                         // replace some of it.
                                         const std::pair<u32, u64> regs[] = {
                                             {a0, 1}, {a1, 0}, {a2, sx(0xFFFFFFFF)}, {a3, 0}, {t0, handle(0, 0)}, {v0, 0}, {v1, kWords},
                                             {s0, 1}, {s1, record(1)}, {s2, 0x430000 + 12}, {s3, kParams + 16}, {s4, kWords},
                                             {s5, 0}, {s6, 1}};
                                         for (const auto& [r, v] : regs) c.gpr[r].lo = v;
                                         // Inside this part of the initialiser the saved registers
                                         // mean other things: s0 is the record, s1 the index, s2
                                         // the entry and s3 the record size.
                                         if (at >= 0x3AE8B8 && at < 0x3AE92C)
                                           for (const auto& [r, v] : {std::pair<u32, u64>{s0, record(1)}, {s1, 1}, {s2, entry(1)},
                                                                      {s3, kRecordBytes}, {s4, sx(0xFFFFFFFF)}})
                                             c.gpr[r].lo = v;
                                         // This part walks the handle rows, so a0 has to point at
                                         // a row and not hold the index of the common set.
                                         if (at >= 0x3AE970 && at < 0x3AE9D8)
                                           for (const auto& [r, v] : {std::pair<u32, u64>{a0, handle(1, 0)}, {a1, 1}, {a3, 0}})
                                             c.gpr[r].lo = v;
                                         // The release keeps its place in s0, so entries inside it
                                         // need a handle address there instead of the index 1.
                                         if (at >= kRelease && at < kDriver)
                                           for (const auto& [r, v] : {std::pair<u32, u64>{s0, handle(1, 0)}, {s1, 0}, {s2, sx(0xFFFFFFFF)}})
                                             c.gpr[r].lo = v;
                                       }),
                   .writes = table_writes() + model_writes(record(1)) + harness::Spans{{kObject, 0x40}},
                   .frame = 0x90};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(entries, s)));
}

}  // namespace
