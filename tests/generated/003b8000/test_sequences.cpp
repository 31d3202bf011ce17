// The step sequences of unit 0x3B8000: the channel start and tick, the
// group output, the block clear, the row of requests, the slot pair and the
// tick of the whole machinery. Every other unit is a recording stub; the
// sequence lists, the list table 0x43BB20 and the level masks 0x43BC00 are
// game data: fixtures, with distinct bytes around every field read.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/common/leaving_checks.h"
#include "tests/generated/common/store_order.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3B8000>;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
// Twelve channels' worth of space: a block of eight channels and two output halfwords takes 0x44
// bytes, and the request row used below starts at +0x50.
constexpr u32 kChan = 0x260000;  // scratch channels, 0x60 bytes
constexpr u32 kLists = 0x270000;  // the fixture's step lists
// The sixteen level masks end exactly where the slot records begin, so a fill of 0x10 bytes at
// kMasks leaves the records alone.
constexpr u32 kListTable = 0x43BB20, kMasks = 0x43BC00, kRecords = 0x43BC10;
// Block 1 follows block 0 after 0x44 bytes and the request table follows block 1, so the three can
// be saved and restored as one run of 0x98 bytes.
constexpr u32 kBlock0 = 0x1FAB148, kBlock1 = 0x1FAB18C, kTable = 0x1FAB1D0;
// The cleared flag lies outside the 0x100-byte gp window that run passes as memory; the test over
// several frames therefore lists it separately.
constexpr u32 kPhase = kGp - 0x74D8, kMode = kGp - 0x74D0, kCleared = kGp - 0x62DA, kFlagB = kGp - 0x7440;
constexpr u32 kSideOf = 0x3B0078, kSlotOfSide = 0x3AFFB8, kBusy = 0x3B79E0, kAllow = 0x3B6220;
// The halfword for side s is read at kSides + s * kSideBytes.
constexpr u32 kSides = 0x879640, kSideBytes = 0xB8A0;

// The multiplier is odd, so 256 consecutive indices give 256 different bytes. An untouched byte
// can be recognised by its offset from the start of the fill.
u8 mark(u32 i) { return static_cast<u8>(0xA1 + 13 * i); }

void fill(u32 at, u32 bytes) {
  for (u32 i = 0; i < bytes; ++i) ram(at)[i] = mark(i);
}

// Channel k at `at`: the step address, active, output, count.
void set_channel(u32 at, u32 step, u8 active, u8 out, u16 count) {
  // The step address is a full word and zero means idle. The active and output fields are single
  // bytes, so they are written through ram, and the count is a halfword.
  wr32(at, step), ram(at + 4)[0] = active, ram(at + 5)[0] = out, wr16(at + 6, count);
}

struct Channel {
  u32 step;
  u8 active, out;
  u16 count;
};
void expect_channel(u32 at, const Channel& w) {
  EXPECT_EQ(rd32(at), w.step) << std::hex << "step address at 0x" << at;
  EXPECT_EQ(ram(at + 4)[0], w.active) << "active";
  EXPECT_EQ(ram(at + 5)[0], w.out) << "output";
  EXPECT_EQ(rd16(at + 6), w.count) << "count";
}

class Sequences : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
  static harness::Outcome run(u32 start, std::function<void(EeContext&)> init, Spans writes) {
    // Every case gets the same four memory regions and names its own permitted writes. The
    // routines under test share these areas, so a new fixture area has to be added here or passed
    // directly to the harness.
    return harness::checked_run(start, {.init = from_marked(kSp, kGp, init),
                                        .memory = {{ram(kChan), 0x60},
                                                   {ram(kBlock0), 0x98},
                                                   {ram(kRecords), 0x20},
                                                   {ram(kGp - 0x7500), 0x100}},
                                        .writes = writes});
  }
};

// ---- 0x3BAB38 ------------------------------------------------------------------------------------------

TEST_F(Sequences, AStepListStartsOnlyWithACommandInItsFirstStep) {
  // The top four bits of the first halfword decide the start. 0x0FFF has every other bit set and
  // is still refused, while 0x8000 starts although level and duration are zero.
  const struct {
    u16 first;
    bool started;
  } cases[] = {{0x0000, false}, {0x0FFF, false}, {0x1000, true}, {0x2A05, true}, {0x8000, true}, {0xF0FF, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.first);
    const harness::Outcome o = run(0x3BAB38, [&](EeContext& c) {
      fill(kChan, 0x10);
      wr16(kLists, k.first);
      c.gpr[a0].lo = kChan + 8, c.gpr[a1].lo = kLists;
    }, {{kChan + 8, 8}});
    // When nothing starts, the step word must still hold the fill pattern, so the expected value
    // is assembled from marks 8 to 11 with the lowest address in the low byte.
    const u32 step = k.started ? kLists : (mark(8) | mark(9) << 8 | mark(10) << 16 | u32{mark(11)} << 24);
    // Active and output keep their marks even on a start: this routine sets only the step address
    // and the count, and the tick does the rest.
    expect_channel(kChan + 8, {step, mark(12), mark(13), k.started ? u16{0} : static_cast<u16>(mark(14) | mark(15) << 8)});
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(ram(kChan)[i], mark(i));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.first & 0xF000u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, sp, gp, ra}));
    EXPECT_EQ(o.cycles, k.started ? 8u : 6u);
  }
}

// ---- 0x3BAB58 ------------------------------------------------------------------------------------------

TEST_F(Sequences, OneTickOfAChannel) {
  // The step under test has a halfword on each side set to 0xFFFF, so reading the previous or next
  // step would give level 15 and another command.
  constexpr u32 kStep = kLists + 0x10;
  // A step holds the command in bits 12 to 15, the level in bits 8 to 11 and the duration in the
  // low byte. The count is raised first and the step ends once it reaches the duration, so 0 and 1
  // both last one tick. Command 1 moves on by 2 bytes and the others tested store address 0. In
  // 0x1302 with count 1, the count reaches 2 and the channel advances.
  const struct {
    const char* what;
    u64 group;
    u16 step;
    u16 count;
    u16 phase;
    u8 mask;  // of the step's level
    Channel want;
    u64 cycles;
  } cases[] = {
      {"group 1, level 0 gives 15", 1, 0x1005, 0, 0, 0, {kStep, 1, 0x0F, 1}, 24},
      {"group 1, level 10", 2, 0x1A05, 3, 0, 0, {kStep, 1, 0xAF, 4}, 24},
      {"group 1 by the upper word", 0x100000000, 0x1F05, 0, 0, 0, {kStep, 1, 0xFF, 1}, 24},
      {"duration 0 lasts one tick", 1, 0x1300, 0, 0, 0, {kStep + 2, 1, 0x3F, 0}, 28},
      {"duration 1 lasts one tick", 1, 0x1301, 0, 0, 0, {kStep + 2, 1, 0x3F, 0}, 28},
      {"duration 2, the first tick", 1, 0x1302, 0, 0, 0, {kStep, 1, 0x3F, 1}, 24},
      {"duration 2, the second tick", 1, 0x1302, 1, 0, 0, {kStep + 2, 1, 0x3F, 0}, 28},
      {"duration 0xFF, below it", 1, 0x10FF, 0xFD, 0, 0, {kStep, 1, 0x0F, 0xFE}, 24},
      {"the count wraps at 16 bits", 1, 0x1005, 0xFFFF, 0, 0, {kStep, 1, 0x0F, 0}, 24},
      {"command 2 ends the list", 1, 0x2401, 0, 0, 0, {0, 1, 0x4F, 0}, 28},
      {"command 0 after the first step ends the list", 1, 0x0401, 0, 0, 0, {0, 1, 0x4F, 0}, 28},
      {"command 0xF ends the list", 1, 0xF401, 0, 0, 0, {0, 1, 0x4F, 0}, 28},
      {"group 0, the phase's bit set", 0, 0x1305, 0, 3, 0x0A, {kStep, 1, 1, 1}, 32},
      {"group 0, the phase's bit clear", 0, 0x1305, 0, 2, 0x0A, {kStep, 1, 0, 1}, 32},
      {"group 0, the phase from the low three bits", 0, 0x1305, 0, 0xFFF9, 0x02, {kStep, 1, 1, 1}, 32},
      {"group 0, bit 7 of the mask", 0, 0x1301, 0, 7, 0x80, {kStep + 2, 1, 1, 0}, 36},
      {"group 0, ending", 0, 0x2301, 0, 7, 0x7F, {0, 1, 0, 0}, 36},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u32 level = (k.step >> 8) & 0xF;
    const harness::Outcome o = run(0x3BAB58, [&](EeContext& c) {
      fill(kChan, 0x20);
      fill(kMasks, 0x10);
      // Only the entry of the step's own level gets the case's mask; its neighbours keep fill
      // bytes. Group 0 outputs the mask bit numbered by the phase's low three bits: mask 0x0A with
      // phase 3 gives 1, with phase 2 gives 0.
      ram(kMasks + level)[0] = k.mask;
      wr16(kLists + 0x0E, 0xFFFF), wr16(kStep, k.step), wr16(kStep + 2, 0xFFFF);
      // Active and output start with values that no case expects, so both must be rewritten by the
      // tick.
      set_channel(kChan + 8, kStep, 0x77, 0x66, k.count);
      wr16(kPhase, k.phase);
      // The group is tested on all 64 bits. A non-zero group outputs the level in the upper four
      // bits over 0xF, so level 10 gives 0xAF and the mask is not used.
      c.gpr[a0].lo = k.group, c.gpr[a1].lo = kChan + 8;
    }, {{kChan + 8, 8}});
    expect_channel(kChan + 8, k.want);
    // These are the first and last bytes of the 8-byte neighbours on either side of the channel.
    for (u32 i : {0u, 7u, 16u, 23u}) EXPECT_EQ(ram(kChan)[i], mark(i));
    EXPECT_EQ(o.ctx.gpr[a3].lo, kChan + 8);
    EXPECT_EQ(o.ctx.gpr[t2].lo, k.step & 0xFFu);
    EXPECT_EQ(o.ctx.gpr[t0].lo, k.step & 0xF000u);
    if (k.group == 0) {
      EXPECT_EQ(o.ctx.gpr[a1].lo, 1u);
      EXPECT_EQ(o.ctx.gpr[a2].lo, k.want.out) << "the output byte";
    } else {
      EXPECT_EQ(o.ctx.gpr[a2].lo, level) << "the level";
    }
    // The base cost is 24 cycles; group 0 adds 8 for the mask and a step's end adds 4, giving 24,
    // 28, 32 and 36.
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Sequences, AnIdleChannelOnlyLosesItsActiveByte) {
  const harness::Outcome o = run(0x3BAB58, [](EeContext& c) {
    fill(kChan, 0x10);
    // The step address 0 marks the channel as idle. The old output stays in its byte, but with
    // active cleared the later scan for a group's output passes over it.
    set_channel(kChan, 0, 0x81, 0x92, 0x1234);
    c.gpr[a0].lo = 1, c.gpr[a1].lo = kChan;
  }, {{kChan, 8}});
  expect_channel(kChan, {0, 0, 0x92, 0x1234});
  for (u32 i = 8; i < 0x10; ++i) EXPECT_EQ(ram(kChan)[i], mark(i));
  EXPECT_TRUE(harness::registers_kept(o.ctx, {a3, t1, a0, a1, sp, gp, ra}));
  EXPECT_EQ(o.cycles, 6u);
}

// The channel's fields are written in the routines' order: the tick clears
// the active byte first, then the output, the active byte and the count,
// and at a step's end the count and then the step address.
TEST_F(Sequences, TheChannelsFieldsAreStoredInTurn) {
  constexpr u32 k = kChan + 8;
  // At a step's end the count is stored twice, first raised and then zeroed, before the step
  // address. Active is likewise cleared and then set again within a tick that plays, so the order
  // matters to anything comparing intermediate stores.
  const struct {
    const char* what;
    u32 start;
    u16 step;
    std::vector<u32> order;
  } cases[] = {
      {"the start", 0x3BAB38, 0x1305, {k, k + 6}},
      {"a tick within the step", 0x3BAB58, 0x1305, {k + 4, k + 5, k + 4, k + 6}},
      {"the step's last tick, going on", 0x3BAB58, 0x1301, {k + 4, k + 5, k + 4, k + 6, k + 6, k}},
      {"the step's last tick, ending", 0x3BAB58, 0x2301, {k + 4, k + 5, k + 4, k + 6, k + 6, k}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const harness::Outcome o = run(c.start, [&](EeContext& ctx) {
      fill(kChan, 0x20);
      wr16(kLists, c.step);
      set_channel(k, kLists, 0, 0, 0);
      // The two routines take their arguments differently: the start wants the channel in a0 and
      // the list in a1, the tick wants the group in a0 and the channel in a1.
      ctx.gpr[a0].lo = c.start == 0x3BAB38 ? k : 1, ctx.gpr[a1].lo = c.start == 0x3BAB38 ? kLists : k;
    }, {{k, 8}});
    EXPECT_EQ(store_order::addresses(o, kChan, kChan + 0x20), c.order);
  }
  const harness::Outcome o = run(0x3BAC38, [](EeContext& ctx) { ctx.gpr[a0].lo = kChan; }, {{kChan, 0x40}});
  std::vector<u32> want;
  // Each channel is cleared as step, count, active and output, and all eight are done before the
  // routine returns.
  for (u32 i = 0; i < 8; ++i) want.insert(want.end(), {kChan + 8 * i, kChan + 8 * i + 6, kChan + 8 * i + 4, kChan + 8 * i + 5});
  EXPECT_EQ(store_order::addresses(o, kChan, kChan + 0x60), want) << "the clear";
}

// ---- 0x3BAC08 ------------------------------------------------------------------------------------------

TEST_F(Sequences, TheLastActiveChannelGivesTheOutput) {
  // The scan visits all four channels and lets each active one overwrite the result, so the
  // highest index wins. Any non-zero active byte counts, such as 0x80, and no active channel gives
  // 0.
  const struct {
    const char* what;
    std::array<u8, 4> active;
    u64 out;
  } cases[] = {{"none", {0, 0, 0, 0}, 0},
               {"channel 0", {1, 0, 0, 0}, 0xB0},
               {"channels 1 and 3: the later wins", {0, 1, 0, 0x80}, 0xB3},
               {"all", {1, 2, 3, 4}, 0xB3},
               {"channels 0 and 2", {0xFF, 0, 1, 0}, 0xB2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(0x3BAC08, [&](EeContext& c) {
      for (u32 i = 0; i < 4; ++i) set_channel(kChan + 8 * i, 0x11110000 + i, k.active[i], static_cast<u8>(0xB0 + i), 7);
      c.gpr[a0].lo = kChan;
    }, {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.out);
    EXPECT_EQ(o.ctx.gpr[a0].lo, kChan + 0x20);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 4u);
    // The cost is 32 cycles whichever channels are active, since there is no early exit.
    EXPECT_EQ(o.cycles, 2u + 3 * (3 + 4) + 3 + 6);
  }
}

// ---- 0x3BAC38 ------------------------------------------------------------------------------------------

TEST_F(Sequences, TheClearTakesBothGroupsAndLeavesTheOutputs) {
  // The outputs in question are the two halfwords behind the channels, at +0x40 of the block. The
  // channels' own output bytes lie inside the cleared 0x40 bytes and do become zero.
  const harness::Outcome o = run(0x3BAC38, [](EeContext& c) {
    fill(kChan, 0x50);
    // The block starts 4 bytes into the fill, leaving marked bytes both before and after the
    // cleared range.
    c.gpr[a0].lo = kChan + 4;
  }, {{kChan + 4, 0x40}});
  for (u32 i = 0; i < 0x50; ++i) {
    const bool cleared = i >= 4 && i < 0x44;
    EXPECT_EQ(ram(kChan)[i], cleared ? 0 : mark(i)) << "byte " << i;
  }
  EXPECT_EQ(o.ctx.gpr[v1].lo, 2u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x40u);
  // The two groups cost 40 and 42 cycles, which with the first 2 makes 84.
  EXPECT_EQ(o.cycles, 2u + (4 + 3 * 8 + 12) + (4 + 3 * 8 + 14));
}

// ---- 0x3BAC88 ------------------------------------------------------------------------------------------

// The list table: code c's two lists at kLists + 0x40 c (group 0) and + 0x20.
void set_list_table() {
  // Entry 0 keeps fill bytes, so following a zero request would lead to a meaningless list
  // address. Zero has to be treated as no request.
  fill(kListTable, 0x40);
  for (u32 code = 1; code < 8; ++code) {
    wr32(kListTable + 8 * code, kLists + 0x40 * code);
    wr32(kListTable + 8 * code + 4, kLists + 0x40 * code + 0x20);
  }
}

TEST_F(Sequences, RequestsStartTheirListsAndAreConsumed) {
  constexpr u32 kRow = kChan + 0x50;
  const harness::Outcome o = run(0x3BAC88, [](EeContext& c) {
    set_list_table();
    fill(kMasks, 0x10);
    ram(kMasks + 2)[0] = 0x10;  // level 2: bit 4
    ram(kMasks + 3)[0] = 0xEF;  // level 3: all but bit 4
    // Only the low three bits of the phase count: 0x0C gives 4, so level 2 reads a set bit and
    // level 3 a clear one.
    wr16(kPhase, 0x0C);          // phase 4
    // Code 1: both lists start. Code 2: group 0 has command 0 at its first step,
    // group 1 starts. Code 3 in column 3: both start.
    wr16(kLists + 0x40, 0x1201), wr16(kLists + 0x42, 0x2000);
    wr16(kLists + 0x60, 0x1505);
    wr16(kLists + 0x80, 0x0F05);
    wr16(kLists + 0xA0, 0x3C02);
    wr16(kLists + 0xC0, 0x2303);
    wr16(kLists + 0xE0, 0x1702);
    fill(kChan, 0x48);
    for (u32 i = 0; i < 8; ++i) set_channel(kChan + 8 * i, 0, static_cast<u8>(0x90 + i), static_cast<u8>(0xC0 + i), 0x55);
    // Column i serves channel i of both groups. The fifth halfword lies outside the row and checks
    // that the loop stops after four.
    wr16(kRow, 1), wr16(kRow + 2, 2), wr16(kRow + 4, 0), wr16(kRow + 6, 3), wr16(kRow + 8, 0x7777);
    c.gpr[a0].lo = kRow, c.gpr[a1].lo = kChan;
  }, {{kChan, 0x44}, {kRow, 8}});
  // Group 0: channel 0 (code 1), channel 3 (code 3); channel 1 not started.
  expect_channel(kChan + 0x00, {kLists + 0x42, 1, 1, 0});
  // The list was refused, so the tick found step address 0 and only cleared active; the old output
  // 0xC1 and the count 0x55 remain.
  expect_channel(kChan + 0x08, {0, 0, 0xC1, 0x55});
  expect_channel(kChan + 0x10, {0, 0, 0xC2, 0x55});
  expect_channel(kChan + 0x18, {kLists + 0xC0, 1, 0, 1});
  // Group 1.
  expect_channel(kChan + 0x20, {kLists + 0x60, 1, 0x5F, 1});
  expect_channel(kChan + 0x28, {kLists + 0xA0, 1, 0xCF, 1});
  expect_channel(kChan + 0x30, {0, 0, 0xC6, 0x55});
  expect_channel(kChan + 0x38, {kLists + 0xE0, 1, 0x7F, 1});
  // An active channel with output 0 still overrides a lower channel that has 1. The outputs are
  // not combined.
  EXPECT_EQ(rd16(kChan + 0x40), 0u) << "group 0: channel 3 wins over channel 0's 1";
  EXPECT_EQ(rd16(kChan + 0x42), 0x7Fu) << "group 1: channel 3 wins";
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd16(kRow + 2 * i), 0u) << "request " << i;
  EXPECT_EQ(rd16(kRow + 8), 0x7777u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
  // Code 1 starts both of its lists here and code 3 neither, yet each request is charged the same
  // 20 cycles against 9 for an empty column. The total is 139.
  const harness::OwnCycles own = harness::own_cycles(0x3BAC88, 0x3BAC88, 0x3BAD98,
                                                     {.init = from_marked(kSp, kGp, [](EeContext& c) {
                                                        set_list_table();
                                                        wr16(kLists + 0x40, 0x1201), wr16(kLists + 0x60, 0x1505);
                                                        wr16(kLists + 0xC0, 0x0203), wr16(kLists + 0xE0, 0x0702);
                                                        std::memset(ram(kChan), 0, 0x44);
                                                        wr16(kRow, 1), wr16(kRow + 2, 0), wr16(kRow + 4, 0),
                                                            wr16(kRow + 6, 3);
                                                        c.gpr[a0].lo = kRow, c.gpr[a1].lo = kChan;
                                                      }),
                                                      .writes = {{kChan, 0x44}, {kRow, 8}}});
  // Two requests, two empty; the last pass of each loop and the end.
  EXPECT_EQ(own.own, 18u + (20 + 9 + 9 + 20) + 2 + 4 * (4 + 4 + 3) + 2 + 3 + 12);
}

// Neither list of the code has a command at its first step: no channel
// starts, the request is consumed all the same and the tick only clears the
// active bytes.
TEST_F(Sequences, ARequestThatStartsNothingIsStillConsumed) {
  constexpr u32 kRow = kChan + 0x50;
  const auto init = from_marked(kSp, kGp, [](EeContext& c) {
    set_list_table();
    // Both first steps have command 0, although their levels and durations are not zero.
    wr16(kLists + 0xC0, 0x0203), wr16(kLists + 0xE0, 0x0F02);
    fill(kChan, 0x48);
    for (u32 i = 0; i < 8; ++i) set_channel(kChan + 8 * i, 0, static_cast<u8>(0x90 + i), static_cast<u8>(0xC0 + i), 0x55);
    // Valid codes stand just outside the row on both sides; a loop running one column too far
    // would consume one of them.
    wr16(kRow - 2, 3), wr16(kRow, 0), wr16(kRow + 2, 3), wr16(kRow + 4, 0), wr16(kRow + 6, 0), wr16(kRow + 8, 3);
    c.gpr[a0].lo = kRow, c.gpr[a1].lo = kChan;
  });
  // The same setup serves the state check and the cycle count, so both describe the same
  // situation.
  const harness::Setup s{.init = init, .memory = {{ram(kChan), 0x60}}, .writes = {{kChan, 0x44}, {kRow, 8}}};
  harness::checked_run(0x3BAC88, s);
  for (u32 i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    expect_channel(kChan + 8 * i, {0, 0, static_cast<u8>(0xC0 + i), 0x55});
  }
  EXPECT_EQ(rd16(kChan + 0x40), 0u);
  EXPECT_EQ(rd16(kChan + 0x42), 0u);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd16(kRow + 2 * i), 0u) << "request " << i;
  EXPECT_EQ(rd16(kRow - 2), 3u);
  EXPECT_EQ(rd16(kRow + 8), 3u);
  // One request and three empty ones; the last pass of each loop and the end.
  EXPECT_EQ(harness::own_cycles(0x3BAC88, 0x3BAC88, 0x3BAD98, s).own,
            18u + 20 + 3 * 9 + 2 + 4 * (4 + 4 + 3) + 2 + 3 + 12);
}

TEST_F(Sequences, ANegativeRequestIndexesBelowTheTable) {
  constexpr u32 kRow = kChan + 0x50;
  const harness::Outcome o = run(0x3BAC88, [](EeContext& c) {
    std::memset(ram(kChan), 0, 0x44);
    fill(kMasks, 0x10);
    ram(kMasks + 1)[0] = 0;
    // Request 0xFFFF is read as -1 and scaled by the 8-byte entry size, so the two list addresses
    // come from just below the table. Read as unsigned, it would index far above it.
    wr32(kListTable - 8, kLists), wr32(kListTable - 4, kLists + 0x20);
    wr16(kLists, 0x1101), wr16(kLists + 0x20, 0x1901);
    wr16(kRow, 0), wr16(kRow + 2, 0xFFFF), wr16(kRow + 4, 0), wr16(kRow + 6, 0);
    c.gpr[a0].lo = kRow, c.gpr[a1].lo = kChan;
  }, {{kChan, 0x44}, {kRow, 8}});
  // Level 1 has an all-zero mask, so group 0 outputs 0. The one-tick step then advances to the
  // next halfword with the count back at 0.
  expect_channel(kChan + 0x08, {kLists + 2, 1, 0, 0});
  expect_channel(kChan + 0x28, {kLists + 0x22, 1, 0x9F, 0});
  EXPECT_EQ(rd16(kRow + 2), 0u);
  EXPECT_EQ(rd16(kChan + 0x40), 0u);
  EXPECT_EQ(rd16(kChan + 0x42), 0x9Fu);
}

// The row's starts, the request's clear after both, then the ticks channel
// by channel with group 0 before group 1, and the two outputs.
TEST_F(Sequences, TheRowsStoresComeInTurn) {
  constexpr u32 kRow = kChan + 0x50;
  const harness::Outcome o = run(0x3BAC88, [](EeContext& c) {
    set_list_table();
    // A duration of 5 keeps both lists within their first step, so no step-end stores appear in
    // the expected order.
    wr16(kLists + 0x40, 0x1305), wr16(kLists + 0x60, 0x1305);
    std::memset(ram(kChan), 0, 0x60);
    wr16(kRow, 1);
    c.gpr[a0].lo = kRow, c.gpr[a1].lo = kChan;
  }, {{kChan, 0x44}, {kRow, 8}});
  const u32 k = kChan;
  // The first four stores start the two lists, the fifth consumes the request, and the next eight
  // are the two ticks of channel 0. The six single stores after that clear the active bytes of the
  // idle channels in pairs, group 0 before group 1, and the outputs close the sequence.
  const std::vector<u32> want = {k,        k + 6,    k + 0x20, k + 0x26, kRow,     k + 4,    k + 5,
                                 k + 4,    k + 6,    k + 0x24, k + 0x25, k + 0x24, k + 0x26, k + 0x0C,
                                 k + 0x2C, k + 0x14, k + 0x34, k + 0x1C, k + 0x3C, k + 0x40, k + 0x42};
  EXPECT_EQ(store_order::addresses(o, kChan, kChan + 0x60), want);
}

// ---- 0x3BAD98 ------------------------------------------------------------------------------------------

TEST_F(Sequences, ASlotTakesItsSidesOutputsOnlyWithFlagBAndAMatch) {
  // Two conditions guard the outputs: the side's flag halfword must be non-zero, and the slot
  // found for that side must equal the requested slot in all 64 bits. 0x100000002 matches 2 only
  // in its low word and is refused. Otherwise both values are 0.
  const struct {
    const char* what;
    u64 side;
    u16 flag;
    u64 slot;  // 0x3AFFB8's answer
    u64 a1_out, a2_out;
    u64 own;
  } cases[] = {
      {"flag B clear", 1, 0, 2, 0, 0, 8 + 9 + 9 + 6},
      {"no match", 1, 0x8000, 3, 0, 0, 8 + 9 + 11 + 6},
      {"a match in the upper word only", 1, 1, 0x100000002, 0, 0, 8 + 9 + 11 + 6},
      {"a slot of -2 is no match (the xor is negative)", 1, 0x8000, sx(0xFFFFFFFE), 0, 0, 8 + 9 + 11 + 6},
      {"side 1, both", 1, 0x0100, 2, sx(0xFFFF8123), 0x7F45, 8 + 9 + 17 + 6},
      {"side 0, both", 0, 1, 2, 0x0234, sx(0xFFFF9A67), 8 + 9 + 17 + 6},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kSideOf, {.v0 = k.side});
    harness::script(kSlotOfSide, {.v0 = k.slot});
    harness::script(kAllow, {.v0 = 0});
    const auto init = [&](EeContext& c) {
      // The other side's flag is non-zero, so the case with flag B clear would go wrong if the
      // wrong side were read.
      wr16(kFlagB - 2, 0x5555), wr16(kFlagB, k.side == 0 ? k.flag : 0x4444), wr16(kFlagB + 2, k.side == 1 ? k.flag : 0x4444);
      wr16(kFlagB + 4, 0x3333);
      fill(kBlock0, 0x88);
      // Each side's pair mixes a negative and a positive halfword, in opposite places, to show
      // that both values are sign-extended: 0x8123 arrives as 0xFFFFFFFFFFFF8123. The record
      // receives only the low bytes, here 0x23 and 0x45.
      wr16(kBlock0 + 0x40, 0x0234), wr16(kBlock0 + 0x42, 0x9A67);
      wr16(kBlock1 + 0x40, 0x8123), wr16(kBlock1 + 0x42, 0x7F45);
      wr16(kSides, 0x8111), wr16(kSides + kSideBytes, 0x7222);
      fill(kRecords, 0x20);
      ram(kRecords + 0x16)[0] = 1, ram(kRecords + 0x17)[0] = 0;  // slot 2 enabled, nothing to send
      c.gpr[a0].lo = 2;
    };
    const harness::Outcome o = run(0x3BAD98, init, {{kRecords + 0x10, 2}});
    // All three calls are made in every case, even with flag B clear; the flag affects the outputs
    // and not the lookups.
    ASSERT_EQ(o.calls.size(), 3u);
    EXPECT_EQ(o.calls[0].target, kSideOf);
    EXPECT_EQ(o.calls[0].a[0], 1u);
    EXPECT_EQ(o.calls[0].a[1], 2u);
    EXPECT_EQ(o.calls[1].target, kSlotOfSide);
    EXPECT_EQ(o.calls[1].a[0], k.side);
    // The side's halfword is passed on sign-extended, so side 0's 0x8111 arrives as a negative
    // number and side 1's 0x7222 unchanged.
    EXPECT_EQ(o.calls[1].a[1], k.side == 0 ? sx(0xFFFF8111) : 0x7222u);
    EXPECT_EQ(o.calls[2].target, kAllow);
    // 0x3BA888 keeps a1 and a2 and stores their low bytes in slot 2's record.
    EXPECT_EQ(o.ctx.gpr[a1].lo, k.a1_out);
    EXPECT_EQ(o.ctx.gpr[a2].lo, k.a2_out);
    EXPECT_EQ(ram(kRecords + 0x10)[0], static_cast<u8>(k.a1_out));
    EXPECT_EQ(ram(kRecords + 0x11)[0], static_cast<u8>(k.a2_out));
    for (u32 i = 0; i < 0x20; ++i)
      if (i != 0x10 && i != 0x11) {
        EXPECT_EQ(ram(kRecords)[i], i == 0x16 ? 1 : i == 0x17 ? 0 : mark(i)) << "record byte " << i;
      }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(o.ctx.gpr[s1].lo, harness::register_mark(s1));
    // Only the cycles within the given address range are compared: 32 with the flag clear, 34
    // without a match and 40 when both outputs are loaded.
    const harness::OwnCycles own = harness::own_cycles(0x3BAD98, 0x3BAD98, 0x3BAE40,
                                                       {.init = from_marked(kSp, kGp, init),
                                                        .writes = {{kRecords + 0x10, 2}}});
    EXPECT_EQ(own.own, k.own);
  }
}

// ---- 0x3BAE40 ------------------------------------------------------------------------------------------

TEST_F(Sequences, Mode9OnlySavesAndRestores) {
  const harness::Outcome o = run(0x3BAE40, [](EeContext& c) {
    // The halfword after the mode is set as well, so reading more than 16 bits would no longer
    // give 9.
    wr16(kMode, 9), wr16(kMode + 2, 0x8000);
    ram(kCleared)[0] = 0;
    // A pending request is planted to show that mode 9 does not consume it; nothing is called and
    // the blocks are not cleared.
    wr16(kTable, 1);
    (void)c;
  }, {});
  EXPECT_TRUE(o.calls.empty());
  EXPECT_TRUE(o.stores.size() == 4u) << o.stores.size();  // the four saves
  EXPECT_EQ(ram(kCleared)[0], 0u);
  EXPECT_EQ(rd16(kTable), 1u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 9u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 9u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, sp, gp, ra}));
  EXPECT_EQ(o.cycles, 8u + 1 + 5);
}

TEST_F(Sequences, ABusyAnswerEndsTheTick) {
  // Neither a low digit of 9 nor a low byte of 9 is enough to stop the tick early: only the whole
  // halfword 9 skips the busy call. The scripted answer is negative, and any such non-zero answer
  // ends the tick before the cleared flag is touched.
  for (u16 mode : {u16{8}, u16{0xFFF9}, u16{0x8009}}) {
    SCOPED_TRACE(mode);
    harness::script(kBusy, {.v0 = sx(0x80000000)});
    const harness::Outcome o = run(0x3BAE40, [&](EeContext&) {
      wr16(kMode, mode);
      ram(kCleared)[0] = 0;
    }, {});
    EXPECT_EQ(call_targets(o), std::vector<u32>{kBusy});
    EXPECT_EQ(ram(kCleared)[0], 0u);
    EXPECT_EQ(o.cycles, 8u + 2 + 2 + 5);
  }
}

// The tick over six frames: block 0 plays code 1 from column 0 of row 0,
// block 1 code 2 from column 2 of row 1; slot 2 is side 0's and takes
// block 0's outputs. Each frame starts from what the last one left.
TEST_F(Sequences, TheTickOverSeveralFrames) {
  harness::script(kBusy, {.v0 = 0});
  harness::script(kSideOf, {.v0 = 0});
  harness::script(kSlotOfSide, {.v0 = 2});
  harness::script(kAllow, {.v0 = 0});
  constexpr u32 kState = 0x98;  // the two blocks and the code table
  // The routine's state is kept in host buffers between frames, because init rebuilds the emulated
  // memory each time it runs.
  std::vector<u8> state(kState), records(0x20);
  {
    // The channels begin with fill bytes, so their step words are not zero. The clear in the first
    // frame is what stops them from being followed as list addresses.
    fill(kBlock0, 0x88);
    std::memset(ram(kTable), 0, 0x10);
    // The table has one row of four halfwords per block, so the second request is at byte 8 + 4:
    // row 1, column 2.
    wr16(kTable, 1), wr16(kTable + 8 + 4, 2);
    std::memcpy(state.data(), ram(kBlock0), kState);
    fill(kRecords, 0x20);
    for (u32 s = 0; s < 4; ++s) ram(kRecords + 8 * s + 6)[0] = 1, ram(kRecords + 8 * s + 7)[0] = 0;
    std::memcpy(records.data(), ram(kRecords), 0x20);
  }
  // Zero makes the first frame clear the blocks; the 1 read back afterwards keeps later frames
  // from wiping the lists in progress.
  u8 cleared = 0;
  // Code 1's group 1 list lasts five ticks: one at 0xAF, one at 0x0F for duration 0, and three at
  // 0xCF. Its group 0 list lasts three, so that output falls to 0 in the fourth frame while group
  // 1 still plays.
  const struct {
    u16 phase;
    u16 out0, out1;    // block 0
    u16 out0b, out1b;  // block 1
  } frames[] = {
      {1, 1, 0xAF, 0, 0x7F},    // level 3, bit 1 set; block 1's group 0 list has command 0
      {2, 0, 0x0F, 0, 0},       // level 3, bit 2 clear; level 0 gives 15
      {0xFFFC, 1, 0xCF, 0, 0},  // level 5, bit 4 set; the list of group 0 ends
      {5, 0, 0xCF, 0, 0},       // group 0 idle
      {6, 0, 0xCF, 0, 0},       // group 1's last tick: command 0 ends it
      {7, 0, 0, 0, 0},          // all idle
  };
  for (std::size_t f = 0; f < std::size(frames); ++f) {
    SCOPED_TRACE(f);
    const auto init = from_marked(kSp, kGp, [&](EeContext&) {
      set_list_table();
      fill(kMasks, 0x10);
      ram(kMasks + 3)[0] = 0x0A, ram(kMasks + 5)[0] = 0xF0;
      // Code 1: group 0 (3, 2 ticks, go on), (5, 1 tick, end); group 1 (10, 1
      // tick, go on), (0, 0 ticks, go on), (12, 3 ticks, command 0).
      wr16(kLists + 0x40, 0x1302), wr16(kLists + 0x42, 0x2501);
      wr16(kLists + 0x60, 0x1A01), wr16(kLists + 0x62, 0x1000), wr16(kLists + 0x64, 0x0C03);
      // Code 2: group 0 not started, group 1 one tick with command 3.
      wr16(kLists + 0x80, 0x0F05), wr16(kLists + 0xA0, 0x3701);
      // The saved state is copied over whatever the fixture wrote before, so the order of the
      // setup lines matters only for bytes they share.
      std::memcpy(ram(kBlock0), state.data(), kState);
      std::memcpy(ram(kRecords), records.data(), 0x20);
      ram(kCleared)[0] = cleared;
      wr16(kMode, 3);
      wr16(kFlagB, 1), wr16(kFlagB + 2, 0);
      wr16(kPhase, frames[f].phase);
    });
    const harness::Outcome o = harness::checked_run(
        0x3BAE40, {.init = init,
                   .memory = {{ram(kBlock0), kState}, {ram(kRecords), 0x20}, {ram(kCleared), 1}},
                   .writes = {{kBlock0, 0x88}, {kTable, 0x10}, {kCleared, 1}, {kRecords, 0x20}}});
    EXPECT_EQ(rd16(kBlock0 + 0x40), frames[f].out0);
    EXPECT_EQ(rd16(kBlock0 + 0x42), frames[f].out1);
    EXPECT_EQ(rd16(kBlock1 + 0x40), frames[f].out0b);
    EXPECT_EQ(rd16(kBlock1 + 0x42), frames[f].out1b);
    EXPECT_EQ(ram(kCleared)[0], 1u);
    // The requests are consumed in the first frame and stay zero, so the later outputs come from
    // the carried channel state alone.
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd16(kTable + 2 * i), 0u) << "request " << i;
    for (u32 s = 0; s < 4; ++s) {
      // Every slot asks for its side and gets 0, but the slot lookup always answers 2, so only
      // slot 2 matches and the other three store zeros.
      EXPECT_EQ(ram(kRecords + 8 * s)[0], s == 2 ? static_cast<u8>(frames[f].out0) : 0) << "slot " << s;
      EXPECT_EQ(ram(kRecords + 8 * s + 1)[0], s == 2 ? static_cast<u8>(frames[f].out1) : 0) << "slot " << s;
      for (u32 i = 2; i < 6; ++i) EXPECT_EQ(ram(kRecords + 8 * s + i)[0], mark(8 * s + i));
    }
    const std::vector<harness::StubCall> sides = stub_calls_to(o, kSideOf);
    ASSERT_EQ(sides.size(), 4u);
    for (u32 i = 0; i < 4; ++i) {
      EXPECT_EQ(sides[i].a[0], 1u);
      EXPECT_EQ(sides[i].a[1], i) << "slot " << i << " in turn";
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r : {s0, s1, s2}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    // What this frame left behind becomes the next frame's start; without these copies each frame
    // would replay the first.
    std::memcpy(state.data(), ram(kBlock0), kState);
    std::memcpy(records.data(), ram(kRecords), 0x20);
    cleared = ram(kCleared)[0];
  }
}

TEST_F(Sequences, TheTickClearsTheBlocksOnceAndChargesEachPath) {
  harness::script(kBusy, {.v0 = 0});
  // Every slot belongs to side 1, whose flag is zero below, so the slots take the path without
  // outputs.
  harness::script(kSideOf, {.v0 = 1});
  harness::script(kSlotOfSide, {.v0 = 0});
  // The flag is tested for being non-zero, not for 1: 0x80 also prevents the clear and is left as
  // it is.
  for (u8 cleared : {u8{0}, u8{0x80}}) {
    SCOPED_TRACE(cleared);
    const auto init = from_marked(kSp, kGp, [cleared](EeContext&) {
      fill(kBlock0, 0x88);
      // The step words of all sixteen channels are zeroed, k / 8 choosing the block and k % 8 the
      // channel. The remaining fill bytes show what the clear and the tick touch.
      for (u32 k = 0; k < 16; ++k) wr32(kBlock0 + (k / 8) * 0x44 + (k % 8) * 8, 0);  // every channel idle
      std::memset(ram(kTable), 0, 0x10);
      wr16(kMode, 0);
      ram(kCleared)[0] = cleared;
      wr16(kFlagB + 2, 0);
      std::memset(ram(kRecords), 0, 0x20);
    });
    const Spans writes = {{kBlock0, 0x88}, {kCleared, 1}, {kRecords, 0x20}};
    harness::checked_run(0x3BAE40, {.init = init, .writes = writes});
    for (u32 i = 0; i < 0x88; ++i) {
      const u32 in = i % 0x44;
      u8 want = mark(i);
      // With the clear skipped, an idle channel keeps its bytes 5 to 7, which are output and
      // count. Its step word was zero already and the tick clears active. The block's two outputs
      // at +0x40 become zero on both paths.
      if (in >= 0x40 || in % 8 < 5 || cleared == 0) want = 0;  // step word and active byte, outputs
      EXPECT_EQ(ram(kBlock0)[i], want) << "block byte " << i;
    }
    EXPECT_EQ(ram(kCleared)[0], cleared == 0 ? 1 : 0x80);
    const harness::OwnCycles own = harness::own_cycles(0x3BAE40, 0x3BAE40, 0x3BAEF0, {.init = init, .writes = writes});
    // The path with the clear takes 62 cycles and the one without 55; the difference is the 3 + 2
    // + 2 around the clear.
    EXPECT_EQ(own.own, cleared == 0 ? 8u + 2 + 2 + 3 + 3 + 2 + 2 + 7 + 3 + 4 * (2 + 4) + 1 + 5
                                    : 8u + 2 + 2 + 3 + 7 + 3 + 4 * (2 + 4) + 1 + 5);
  }
}

// ---- budget checks ---------------------------------------------------------------------------------------

// With every check leaving, each backward branch or jump taken leaves once and
// the run goes on through the dispatcher from its resume address.
TEST_F(Sequences, EachTakenCheckLeavesOnce) {
  harness::script(kSideOf, {.v0 = 0});
  harness::script(kSlotOfSide, {.v0 = 0});
  // The expected number is one first dispatch plus one for each check that leaves. Four passes of
  // a loop jump back three times, so the output scan needs 4, and the clear with its outer loop
  // needs 8.
  const struct {
    const char* what;
    u32 start;
    std::function<void(EeContext&)> init;
    Spans writes;
    u64 dispatches;
  } cases[] = {
      {"the output: three passes back", 0x3BAC08, [](EeContext& c) { c.gpr[a0].lo = kChan; }, {}, 1 + 3},
      {"the clear: three inner passes back per group, one outer", 0x3BAC38,
       [](EeContext& c) { c.gpr[a0].lo = kChan; }, {{kChan, 0x40}}, 1 + 3 + 1 + 3},
      {"the slot's jump to 0x3BA888", 0x3BAD98,
       [](EeContext& c) {
         wr16(kFlagB, 0);
         // The record's bytes are all zero here, and the slot and the scripted side are 0 too,
         // which leaves the jump as the only departure to count.
         std::memset(ram(kRecords), 0, 0x20);
         c.gpr[a0].lo = 0;
       },
       {{kRecords, 0x20}}, 1 + 1},
      {"mode 9: none", 0x3BAE40, [](EeContext&) { wr16(kMode, 9); }, {}, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    expect_checks_leave(k.start, {.init = from_marked(kSp, kGp, k.init), .writes = k.writes}, k.dispatches);
  }
}

// ---- every entry -----------------------------------------------------------------------------------------

TEST_F(Sequences, TheSweepEndsFromEveryEntry) {
  // Diagnostics written to stderr during the sweep are captured for as long as this object lives,
  // so it has to be declared before the sweep starts.
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3BAB38, 0x3BAEF0}});
  EXPECT_EQ(entries.size() - 1, 26u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               std::memset(ram(kChan), 0, 0x100);
                               std::memset(ram(kTable), 0, 0x10);
                               // Entering in the middle of a routine skips the code that would
                               // have loaded its registers. Those listed here therefore all point
                               // at zeroed scratch memory, so a load through one of them finds
                               // idle channels and empty requests.
                               for (u32 r : {a0, a1, a2, a3, t1, s2, s4, s5, s6, s7}) c.gpr[r].lo = kChan;
                               c.gpr[v0].lo = 0, c.gpr[v1].lo = kChan, c.gpr[s3].lo = 0, c.gpr[t0].lo = 0;
                               c.gpr[s0].lo = 0, c.gpr[s1].lo = 0;
                               // The address being entered decides which registers need other
                               // values, since the same saved register serves a different purpose
                               // in each routine.
                               const u32 at = harness::sweep_address();
                               // From the tick's first address onward s0 and s1 hold the request
                               // table and block 0. The next lines adjust single entries and must
                               // come later, as they override these values.
                               if (at >= 0x3BAE40) c.gpr[s0].lo = kTable, c.gpr[s1].lo = kBlock0, c.gpr[s2].lo = 0;
                               if (at >= 0x3BAD98 && at < 0x3BAE40) c.gpr[a0].lo = 1, c.gpr[s1].lo = 1;
                               if (at == 0x3BAE88) c.gpr[s0].lo = kBlock0;
                               if (at == 0x3BAE88 || at == 0x3BAE90) c.gpr[s1].lo = 0x1FB0000;
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               // An entry past the saves will still run the restores, so the
                               // frame's slots need defined contents before the routine reads them
                               // back.
                               for (u32 off : {0x20u, 0x30u, 0x80u}) wr64(kSp + off, 0x1000);
                             },
                         .max_dispatches = 1000,
                         .writes = {{kChan, 0x100}, {kBlock0, 0x98}, {kGp - 0x8000, 0x8000}, {kRecords, 0x20}},
                         .frame = 0x90};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  // Every failure is reported separately, so one failing entry does not hide the others.
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
