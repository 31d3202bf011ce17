// The input block of the object records in unit 0x36C000 (with the harness
// probes): the set-up routines and the reset, the release window 0x36C578,
// the mirror 0x36CF88, the top code 0x36CFC0, the history and low codes
// 0x36C918 and 0x36C988, the mask step 0x36C680 with the history entry and
// press flags 0x36C860 it runs on into, and the step 0x36C4C0. The source
// table at 0x4FFD20, the nine halfwords at 0x4FFD38 and the slots' counts
// below gp are game data: the tests write them as fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/tables_run.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using M = kit::UnitInfo<0x36C000>;
using u13_tables::kGp;
using u13_tables::kSp;

constexpr u32 kA = object_records::object::kSlot0;
// The length is exclusive: 0x410 + 0xAE = 0x4BE, so +0x4BD is the last byte covered. The entry
// sweep allows writes to the whole range because it starts in the middle of routines; the other
// tests name narrower spans.
constexpr u32 kBlock = kA + 0x410, kBlockBytes = 0xAE;  // +0x410-+0x4BD
constexpr u32 kSources = 0x4FFD20, kDirections = 0x4FFD38;
// These word arrays lie 8 bytes apart, two words each: kCounts, then kMasksA, then kMasksB. A
// count written for slot 2 therefore lands on A[0] and one for slot 3 on A[1]. after_setup does
// exactly that, and places no mask words of its own.
constexpr u32 kMasksA = kGp - 0x74B0, kMasksB = kGp - 0x74A8, kCounts = kGp - 0x74B8;
constexpr u32 kWindows = 0x42D2C0;
constexpr u32 kSetPending = 0x36C420, kActivate = 0x36C448, kEnableReset = 0x36C468, kReset = 0x36C480,
              kResync = 0x36C490, kResyncOnly = 0x36C4A0, kModeZero = 0x36C4B0, kStep = 0x36C4C0,
              kRelease = 0x36C578, kMaskStep = 0x36C680, kAfterStep = 0x36C860, kHistoryCode = 0x36C918,
              kLowCodes = 0x36C988, kMirror = 0x36CF88, kTopCode = 0x36CFC0;
constexpr u32 kSlotSource = 0x35B9E8, kDevice = 0x380A50, kKept = 0x37C950, kPublish = 0x37C560,
              kNewBits = 0x37CFA0, kSlotTail = 0x37C6B8;

// The direction table as the tests place it: 0 at index 4, so that a mask
// with none of the top bits has code 5 either way, and 0x1000 twice.
constexpr u16 kDirectionTable[9] = {0x1000, 0x9000, 0x8000, 0xA000, 0x0000, 0x2000, 0x6000, 0x4000, 0x1000};
void place_directions() {
  for (u32 i = 0; i < 9; ++i) wr16(kDirections + 2 * i, kDirectionTable[i]);
}
// The source table: mode 0 clears, 1 the slot, 2 the device, 3 the kept mask, 4 its replay.
constexpr u32 kSourceBodies[5] = {0x36C6D0, 0x36C6E4, 0x36C788, 0x36C7A4, 0x36C7BC};
// Word i names the body that handles mode i. The miss test overwrites word 1 after this has run,
// so a setup that wants a different word has to write it later than this call.
void place_sources() {
  for (u32 i = 0; i < 5; ++i) wr32(kSources + 4 * i, kSourceBodies[i]);
}

// T as the description states it, over the placed table.
u32 top_code(u32 m) {
  // Only bits 12-15 are compared and the first match wins. 0xA0F4 gives 0xA000, which sits at
  // index 3, so the code is 4. The second 0x1000 at index 8 can't be reached, so results stay in
  // 1-8.
  for (u32 i = 0; i < 9; ++i)
    if ((m & 0xF000) == kDirectionTable[i]) return i + 1;
  // A combination the table lacks, such as 0x3000, gets the same code as a mask with no top bits.
  // That is also the value the reset writes into the history.
  return 5;
}
// A match at index i costs 10 plus 6 for each entry passed before it, and a search that runs off
// the table costs 62. Masks 0x0000 and 0x3000 share code 5 but cost 34 and 62, which is why the
// cost can't be worked out from the code.
u64 top_code_cycles(u32 m) {
  for (u32 i = 0; i < 9; ++i)
    if ((m & 0xF000) == kDirectionTable[i]) return 10 + 6 * i;
  return 62;
}
// The bit maps H and L of the description.
u32 map_bits(u32 m, const u32 (&to)[5]) {
  // The two arrays are paired by position, and the source bits are not in numeric order, so
  // reordering one side alone changes the mapping. For 0x94 the bits 0x80, 0x10 and 0x4 are found:
  // history_bits gives 0x10 | 0x20 | 0x100 = 0x130 and low_code gives 1 | 2 | 0x4000 = 0x4003.
  const u32 from[5] = {0x80, 0x10, 0x40, 0x20, 0x4};
  u32 r = 0;
  for (u32 i = 0; i < 5; ++i)
    if (m & from[i]) r |= to[i];
  return r;
}
// The results start at bit 4, above the largest top code, so the two can be joined with an OR in
// one history halfword without overlapping.
u32 history_bits(u32 m) { return map_bits(m, {0x10, 0x20, 0x40, 0x80, 0x100}); }
u32 low_code(u32 m) { return map_bits(m, {1, 2, 4, 8, 0x4000}); }

// A run of unit 0x36C000 on the record at kA: the registers marked, then
// sp, gp, a0 = kA, then `init`.
harness::Setup input_setup(std::function<void(EeContext&)> init, Spans writes = {}, u32 frame = 0) {
  return {.init = from_marked(kSp, kGp,
                              [init = std::move(init)](EeContext& c) {
                                // a0 is set before the test's own init runs, so that a test of a
                                // routine taking something else in a0, such as the mirror's flag,
                                // can simply replace it.
                                c.gpr[a0].lo = kA;
                                init(c);
                              }),
          .memory = {{ram(kA), 0x4C0}},
          .writes = std::move(writes),
          .frame = frame};
}

// The callees' units answer as recording stubs.
class Input : public UnitTest<0x36C000, 0x358000, 0x37C000, 0x380000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    // source_setup scripts results for three of these callees. Emptying all six before each test
    // keeps those results from reaching a test that scripts nothing itself.
    for (const u32 t : {kSlotSource, kDevice, kKept, kPublish, kNewBits, kSlotTail}) harness::script(t, {});
  }
  static harness::Setup setup(std::function<void(EeContext&)> init, Spans writes = {}, u32 frame = 0) {
    return input_setup(std::move(init), std::move(writes), frame);
  }
  static harness::Outcome run(u32 start, std::function<void(EeContext&)> init, Spans writes = {}) {
    return harness::checked_run(start, setup(std::move(init), std::move(writes)));
  }
};

// ---- the set-up routines ----------------------------------------------------------------------

TEST_F(Input, SetUpRoutinesStoreTheirFields) {
  // Words +0x410-+0x42C before: each holds a mark of its own; R+0x1E = -2.
  auto mark = [](u32 off) { return 0xA0000000u + off; };
  const struct {
    const char* what;
    u32 start;
    // The routine tests the whole 64-bit register but stores its low word. With 0x100000000 the
    // word at +0x41C becomes 0 while +0x424 still gets 2, the value for a set flag.
    u64 a1;
    // Words not listed must keep their mark. The size of the list is also the expected number of
    // stores, so each store needs its own entry here.
    std::vector<std::pair<u32, u32>> words;  // offset, value after
    u64 v0;
    u64 cycles;
  } cases[] = {
      {"pending with flag 0", kSetPending, 0,
       {{0x41C, 0}, {0x424, 1}, {0x42C, 0xFFFFFFFE}, {0x420, 1}, {0x418, 0}, {0x428, 0xFFFFFFFE}}, 1, 16},
      {"pending with a flag in the upper half", kSetPending, 0x100000000ull,
       {{0x41C, 0}, {0x424, 2}, {0x42C, 0xFFFFFFFE}, {0x420, 2}, {0x418, 0}, {0x428, 0xFFFFFFFE}}, 2, 17},
      {"pending with flag 0x80000000", kSetPending, sx(0x80000000u),
       {{0x41C, 0x80000000u}, {0x424, 2}, {0x42C, 0xFFFFFFFE}, {0x420, 2}, {0x418, 0x80000000u},
        {0x428, 0xFFFFFFFE}},
       2, 17},
      {"activation", kActivate, 0, {{0x420, mark(0x424)}, {0x418, mark(0x41C)}, {0x428, mark(0x42C)}},
       sx(mark(0x424)), 7},
      {"resync and enable", kResync, 0, {{0x410, 1}, {0x414, 1}}, 1, 4},
      {"resync", kResyncOnly, 0, {{0x410, 1}}, 1, 3},
      {"mode 0 and enable", kModeZero, 0, {{0x420, 0}, {0x414, 1}}, 1, 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(
        k.start,
        [&k, mark](EeContext& c) {
          std::memset(ram(kA), 0, 0x4C0);
          // The halfword is read signed: 0xFFFE has to arrive in +0x42C and +0x428 as the word
          // 0xFFFFFFFE. A zero-extending read would leave 0x0000FFFE there and fail the pending
          // cases.
          wr16(kA + 0x1E, 0xFFFE);
          // Distinct marks show which word a copy came from: activation must bring mark(0x424) to
          // +0x420, mark(0x41C) to +0x418 and mark(0x42C) to +0x428. Their bit 31 is set, so the
          // loaded registers also show the sign extension.
          for (u32 off = 0x410; off <= 0x42C; off += 4) wr32(kA + off, mark(off));
          c.gpr[a1].lo = k.a1;
        },
        {{kA + 0x410, 0x20}});
    for (u32 off = 0x410; off <= 0x42C; off += 4) {
      u32 want = mark(off);
      for (const auto& [o2, v] : k.words)
        if (o2 == off) want = v;
      EXPECT_EQ(rd32(kA + off), want) << std::hex << off;
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // The loop above can't see a word rewritten with the value it already held; counting the
    // stores can.
    EXPECT_EQ(o.stores.size(), k.words.size());
    EXPECT_EQ(o.cycles, k.cycles);
    if (k.start == kActivate || k.start == kSetPending) {
      // The three values stay in v0, v1 and a1.
      EXPECT_EQ(o.ctx.gpr[v1].lo, sx(rd32(kA + 0x428)));
      EXPECT_EQ(o.ctx.gpr[a1].lo, sx(rd32(kA + 0x418)));
      // The list names the registers allowed to differ from their marks: the three results and
      // those the setup or the call sets. Using a further register in these routines would fail
      // here.
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a1, sp, gp, a0, ra}));
    }
  }
}

TEST_F(Input, ResetFillsTheHistoryWithFiveInAscendingOrder) {
  const struct {
    u32 start;
    u32 enable;
    // Each of the 60 history halfwords costs 7. The entry that also sets the enable word costs 2
    // more than the plain reset, 434 against 432.
    u64 cycles;
  } cases[] = {{kEnableReset, 1, 6 + 60 * 7 + 8}, {kReset, 0, 4 + 60 * 7 + 8}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.start);
    // The record is filled with 0xEE rather than zeros, so each zero checked below must have been
    // stored by the routine.
    const harness::Outcome o = run(
        k.start, [](EeContext&) { std::memset(ram(kA), 0xEE, 0x4C0); },
        {{kA + 0x140, 1}, {kA + 0x410, 8}, {kA + 0x438, 0x82}});
    for (u32 i = 0; i < 60; ++i) ASSERT_EQ(rd16(kA + 0x43C + 2 * i), 5u) << i;
    // This is the top code 5 in its stored form, 0x10 << 5 = 0x200, so the field agrees with the
    // history entries. The two halfwords after it are 0 because no low bits are held or new.
    EXPECT_EQ(rd16(kA + 0x4B4), 0x200u);
    EXPECT_EQ(rd16(kA + 0x4B6), 0u);
    EXPECT_EQ(rd16(kA + 0x4B8), 0u);
    // The index is stepped before an entry is written, so after a reset the first step fills entry
    // 1, at +0x43E, and entry 0 keeps its 5 until the index wraps.
    EXPECT_EQ(rd32(kA + 0x438), 0u);
    EXPECT_EQ(ram(kA)[0x140], 0u);
    EXPECT_EQ(rd32(kA + 0x410), 0u);
    EXPECT_EQ(rd32(kA + 0x414), k.enable);
    // Nothing past the block's codes: +0x4BA-+0x4BD and +0x4B2's neighbours keep their bytes.
    for (const u32 off : {0x4BAu, 0x4BBu, 0x4BCu, 0x4BDu, 0x13Fu, 0x141u, 0x418u}) EXPECT_EQ(ram(kA)[off], 0xEEu) << off;
    std::vector<u32> history;
    for (const harness::Span& s : o.stores)
      if (s.addr >= kA + 0x43C && s.addr < kA + 0x4B4) history.push_back(s.addr);
    ASSERT_EQ(history.size(), 60u);
    for (u32 i = 0; i < 60; ++i) EXPECT_EQ(history[i], kA + 0x43C + 2 * i);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- 0x36CF88, 0x36CFC0 -----------------------------------------------------------------------

TEST_F(Input, MirrorExchangesBitsTwoThousandAndEightThousandOnlyWithAFlag) {
  // The result is cut to 16 bits whether or not the flag is set: 0x12345 becomes 0x2345, and with
  // a flag its 0x2000 turns into 0x8000, giving 0x8345. With both or neither of the two bits set
  // the exchange changes nothing. The flag counts as set if any of its 64 bits is.
  const struct {
    u64 flag, mask, v0;
  } cases[] = {{1, 0x2000, 0x8000},      {1, 0x8000, 0x2000},   {0, 0x2000, 0x2000},      {0, 0x8000, 0x8000},
               {1, 0xA000, 0xA000},      {1, 0x5FFF, 0x5FFF},   {1, 0x12345, 0x8345},     {0, 0x12345, 0x2345},
               {0x100000000ull, 0x2000, 0x8000}, {1, 0xFFFF, 0xFFFF}, {sx(0x80000000u), 0x8010, 0x2010}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.flag << " " << k.mask);
    const harness::Outcome o = run(kMirror, [&k](EeContext& c) {
      c.gpr[a0].lo = k.flag;
      c.gpr[a1].lo = k.mask;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // The cost depends on the flag alone: a set flag costs 10 even for masks such as 0xA000 that
    // come back unchanged.
    EXPECT_EQ(o.cycles, k.flag ? 10u : 5u);
    EXPECT_TRUE(o.stores.empty());
  }
}

TEST_F(Input, TopCodeIsThePositionOfTheTopBitsInTheTable) {
  for (u32 top = 0; top < 16; ++top) {
    // The three patterns leave the other bits clear, set all twelve low bits, or set bits in the
    // upper halfword. The code must be the same for all three, since only bits 12-15 take part.
    for (const u32 low : {0x000u, 0xFFFu, 0x30F5u << 16}) {
      const u32 m = (top << 12) | low;
      SCOPED_TRACE(testing::Message() << std::hex << m);
      const harness::Outcome o = run(kTopCode, [m](EeContext& c) {
        place_directions();
        c.gpr[a0].lo = m;
      });
      EXPECT_EQ(o.ctx.gpr[v0].lo, top_code(m));
      EXPECT_EQ(o.cycles, top_code_cycles(m));
    }
  }
  // The first of two equal halfwords counts; a mask of 0x3000 matches none.
  EXPECT_EQ(top_code(0x1000), 1u);
  EXPECT_EQ(top_code(0x3000), 5u);
}

// ---- 0x36C918, 0x36C988 -----------------------------------------------------------------------

TEST_F(Input, HistoryCodeJoinsTheTopCodeAndTheNewBits) {
  // The top code comes from the current mask and the bits from the new one. For 0x90F4 and 0x80
  // the code is 2 and the bit 0x10, so the entry is 0x12; the 0xF4 of the current mask adds
  // nothing. In 0x10004 bit 16 is ignored and 0x4 gives 0x100.
  const struct {
    u32 cur, fresh;
  } cases[] = {{0, 0}, {0x90F4, 0x80}, {0x2000, 0x10}, {0xA000, 0x40}, {0x3000, 0x20}, {0x4000, 0x4},
               {0x8000, 0xFFFF}, {0x6000, 0x10004}, {0x1004, 0xFF0B}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.cur << " " << k.fresh);
    const harness::Outcome o = run(kHistoryCode, [&k](EeContext& c) {
      place_directions();
      c.gpr[a0].lo = k.cur;
      c.gpr[a1].lo = k.fresh;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, top_code(k.cur) | history_bits(k.fresh));
    EXPECT_EQ(o.cycles, 24 + top_code_cycles(k.cur));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, gp, ra}));
  }
}

TEST_F(Input, LowCodesStoredInTheirOrder) {
  const struct {
    u32 cur, fresh;
    // The expected value is written out as well as computed below, so an error shared by top_code
    // and the formula would still show. For 0x4000 the table index is 7, the code 8 and the field
    // 0x10 << 8 = 0x1000.
    u16 top;  // +0x4B4
  } cases[] = {{0x3000, 0, 0x200},      {0x0000, 0x80, 0x200},   {0x1000, 0x90, 0x20},
               {0x5000 | 0xF4, 0x24, 0x200}, {0x9044, 0xFFFF, 0x40}, {0x4000, 0x10004, 0x1000}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.cur << " " << k.fresh);
    const harness::Outcome o = run(
        kLowCodes,
        [&k](EeContext& c) {
          place_directions();
          std::memset(ram(kA + 0x4B0), 0xEE, 0x10);
          c.gpr[a1].lo = k.cur;
          c.gpr[a2].lo = k.fresh;
        },
        {{kA + 0x4B4, 6}});
    EXPECT_EQ(rd16(kA + 0x4B4), k.top);
    EXPECT_EQ(rd16(kA + 0x4B4), (0x10u << top_code(k.cur)) & 0xFFFF);
    EXPECT_EQ(rd16(kA + 0x4B8), low_code(k.cur));
    EXPECT_EQ(rd16(kA + 0x4B6), low_code(k.fresh & 0xFFFF));
    EXPECT_EQ(ram(kA)[0x4BA], 0xEEu);
    std::vector<u32> order;
    for (const harness::Span& s : o.stores)
      if (s.addr >= kA) order.push_back(s.addr - kA);
    // Both codes of the current mask are stored before the code of the new bits, although +0x4B6
    // lies between them in memory.
    EXPECT_EQ(order, (std::vector<u32>{0x4B4, 0x4B8, 0x4B6}));
    EXPECT_EQ(o.cycles, 50 + top_code_cycles(k.cur));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, gp, ra}));
  }
}

// ---- 0x36C578 ---------------------------------------------------------------------------------

struct Window {
  u32 kind, count;  // Q0, Q1
  u32 a, b;         // the mask words A[j] and B[j]
};
// A window is spread over two places: kind and count form an 8-byte record, while the mask words
// sit in two arrays with a stride of 4. read_window must use the same layout.
void place_window(u32 j, const Window& w) {
  wr32(kWindows + 8 * j, w.kind);
  wr32(kWindows + 8 * j + 4, w.count);
  wr32(kMasksA + 4 * j, w.a);
  wr32(kMasksB + 4 * j, w.b);
}
Window read_window(u32 j) {
  return {rd32(kWindows + 8 * j), rd32(kWindows + 8 * j + 4), rd32(kMasksA + 4 * j), rd32(kMasksB + 4 * j)};
}
// The spans cover both slots, so the harness would accept a stray write to slot 0. A test that
// cares about the other slot has to compare its words itself.
Spans window_writes() { return {{kWindows, 0x10}, {kMasksA, 8}, {kMasksB, 8}}; }
// The routine takes the slot index together with pointers to that slot's two mask words, so all
// three must agree on j. The window is placed anew on each call; to continue one, read it back and
// pass it in again, as the countdown test does.
harness::Outcome release(const Window& w, u32 j = 1) {
  return harness::checked_run(kRelease, harness::Setup{.init = from_marked(kSp,
                                                                           [w, j](EeContext& c) {
                                                                             place_window(j, w);
                                                                             c.gpr[a0].lo = j;
                                                                             c.gpr[a1].lo = kMasksA + 4 * j;
                                                                             c.gpr[a2].lo = kMasksB + 4 * j;
                                                                           }),
                                                       .writes = window_writes()});
}

TEST_F(Input, ReleaseWindowOpensOnBitTwoAndCountsThirtyFiveSteps) {
  place_window(0, {9, 9, 0x77, 0x77});  // slot 0 is not touched
  Window w{7, 0, 0xABCD0000u, 0x55660002u};
  const harness::Outcome first = release(w);
  w = read_window(1);
  // The starting kind 7 shows that opening replaces the kind. The count is already 0x22 because
  // the step that opens the window with 0x23 also takes the first one off.
  EXPECT_EQ(w.kind, 0u);
  EXPECT_EQ(w.count, 0x22u);
  EXPECT_EQ(w.a, 0xABCD1000u);  // the upper halfwords kept
  EXPECT_EQ(w.b, 0x55661002u);
  EXPECT_EQ(first.cycles, 34u);
  // The following steps with fresh masks add nothing and count down to 0.
  u32 steps = 1;
  // The opening step counts as the first and 0x22 more bring the count to 0, which makes 0x23, or
  // 35, in all. The limit of 100 ends the loop if the count ever stops falling.
  for (; w.count > 0 && steps < 100; ++steps) {
    const u32 before = w.count;
    const harness::Outcome o = release({w.kind, w.count, 0x0001, 0x0001});
    w = read_window(1);
    ASSERT_EQ(w.count, before - 1);
    ASSERT_EQ(w.a, 0x0001u);
    ASSERT_EQ(w.b, 0x0001u);
    ASSERT_EQ(o.cycles, 30u);  // k = 0, no release: bit 0x2 of A clear
  }
  EXPECT_EQ(steps, 0x23u);
  // A step on a closed window returns early, at 19 cycles, and leaves the count at 0 instead of
  // wrapping below it.
  const harness::Outcome closed = release(w);
  EXPECT_EQ(read_window(1).count, 0u);
  EXPECT_EQ(closed.cycles, 19u);
  EXPECT_EQ(rd32(kWindows), 9u);
  EXPECT_EQ(rd32(kMasksA), 0x77u);
}

TEST_F(Input, ReleaseWindowCases) {
  const struct {
    const char* what;
    // Bits 0x2 and 0x8 of B open a window, even over a running count. A release clears bits 12-15
    // of both masks when A has the kind's bit and none of 0xF4; B's own 0x20 in 0xF121 doesn't
    // hold it. Releasing comes before adding: with B = 0x7008 the 0x7000 is cleared first and
    // 0x4000 then set, leaving 0x4008.
    Window in, out;
  } cases[] = {
      {"bit 0x8 opens kind 1", {0, 0, 0, 0x0008}, {1, 0x22, 0x4000, 0x4008}},
      {"bit 0x2 wins over 0x8", {5, 3, 0, 0x000A}, {0, 0x22, 0x1000, 0x100A}},
      {"kind 0 released by A's bit 0x2", {0, 5, 0x1002, 0xF121}, {0, 4, 0x0002, 0x0121}},
      {"a bit of 0xF4 holds the release", {0, 5, 0x0006, 0xF121}, {0, 4, 0x0006, 0xF121}},
      {"kind 1 needs A's bit 0x8", {1, 5, 0x0002, 0xF000}, {1, 4, 0x0002, 0xF000}},
      {"kind 1 released", {1, 5, 0x7F0B, 0xF005}, {1, 4, 0x0F0B, 0x0005}},
      {"other kinds never", {2, 5, 0x000A, 0xF000}, {2, 4, 0x000A, 0xF000}},
      {"opened and released on one step", {0, 0, 0x0008, 0x7008}, {1, 0x22, 0x4008, 0x4008}},
      {"a count of 0x24 still adds", {1, 0x24, 0, 0}, {1, 0x23, 0x4000, 0}},
      {"a negative count", {0, 0xFFFFFFFFu, 0x0002, 0xF000}, {0, 0xFFFFFFFFu, 0x0002, 0xF000}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    release(k.in);
    const Window w = read_window(1);
    EXPECT_EQ(w.kind, k.out.kind);
    EXPECT_EQ(w.count, k.out.count);
    EXPECT_EQ(w.a, k.out.a);
    EXPECT_EQ(w.b, k.out.b);
  }
}

// ---- 0x36C680 and 0x36C4C0 --------------------------------------------------------------------

struct Source {
  const char* what;
  u32 mode;          // +0x420
  u32 forced = 0;    // gp-0x6A78
  u32 slot_mask = 0; // A[1]
  u8 clear4 = 0;     // +0x402
  u32 active = 0;    // +0x418
  u16 kind = 0x21;   // +0x2A
  u32 resync = 0;    // +0x410
  // In most cases the new bits are the current mask without the previous 0x0010, so 0x8410 gives
  // 0x8400. The device case is the exception and keeps 0x10 in its 0x0490, and a resync gives 0.
  u16 cur, fresh;    // +0x432 and +0x436 after
  bool published;    // 0x37C560 called
  u16 slot = 0xFFFF; // R+0x1E, the slot index the callees get
};

harness::Setup source_setup(const Source& k) {
  harness::Setup s = input_setup(
      [k](EeContext&) {
        std::memset(ram(kA), 0, 0x4C0);
        place_sources();
        place_directions();
        // A count above 0x1D14 or a nonzero word at gp-0x71FC makes 0x36C860 drop bit 0x4 from
        // both masks. Both are zeroed here so that the bit 4 these cases expect survives. The
        // index is signed: slot 0xFFFF is the word just below kCounts.
        wr32(kCounts + 4 * static_cast<u32>(static_cast<i16>(k.slot)), 0);  // the slot's count
        wr32(kGp - 0x71FC, 0);
        wr16(kA + 0x1E, k.slot);
        wr32(kA + 0x428, 1);
        wr32(kA + 0x420, k.mode);
        wr32(kA + 0x418, k.active);
        wr16(kA + 0x2A, k.kind);
        ram(kA)[0x402] = k.clear4;
        wr32(kA + 0x410, k.resync);
        wr16(kA + 0x430, 0x0F0F);
        wr16(kA + 0x434, 0x0010);  // the previous mask
        wr32(kGp - 0x6A78, k.forced);
        // The mask goes into slot 1's window whatever k.slot is. Cases with slot 0xFFFF and with
        // slot 1 both expect it back, so the record's slot index doesn't choose the window.
        place_window(1, {0, 0, k.slot_mask, 0});
        // The answer 1 is used as the mirror's flag, which is why a slot mask of 0x2410 is
        // expected as 0x8410.
        harness::script(kSlotSource, {.v0 = 1, .writes = {}});  // mirror
        // Only the low halfword may reach the record: the cases expect 0x1234 at +0x432 and, in
        // mode 3, at +0x430.
        harness::script(kKept, {.v0 = sx(0xFFFF1234u), .writes = {}});
        // The two bytes are little-endian, so the device stub leaves the halfword 0x0490 at
        // +0x432.
        static const std::vector<u8> device = {0x90, 0x04};
        harness::script(kDevice, {.writes = {{ram(kA + 0x432), device}}});
      },
      Spans{{kA + 0x140, 1}, {kA + 0x410, 4}, {kA + 0x430, 8}, {kA + 0x438, 0x86}} + window_writes());
  s.memory.push_back({ram(kMasksA), 16});
  return s;
}

TEST_F(Input, MaskStepTakesItsSourceAndItsNewBits) {
  const Source cases[] = {
      {"mode 0 clears", 0, 0, 0, 0, 0, 0x21, 0, 0, 0, false},
      {"a mode above 4 clears", 5, 0, 0, 0, 0, 0x21, 0, 0, 0, false},
      {"a mode with the top bit clears", 0x80000001u, 0, 0, 0, 0, 0x21, 0, 0, 0, false},
      {"the slot, mirrored, bit 0x400 kept", 1, 0, 0x2410, 0, 0, 0x21, 0, 0x8410, 0x8400, true},
      {"the slot with bit 0x400 adds bit 4", 1, 0, 0x2410, 0, 0, 0x20, 0, 0x8414, 0x8404, true},
      {"the slot while active adds bit 4", 1, 0, 0x0410, 0, 1, 0x21, 0, 0x0414, 0x0404, true},
      {"the slot without bit 0x400", 1, 0, 0x8011, 0, 0, 0x20, 0, 0x2011, 0x2001, true},
      {"the slot with +0x402 clears bit 4", 1, 0, 0x2414, 1, 0, 0x20, 0, 0x8410, 0x8400, true},
      {"the device while gp-0x6A78 is set", 0, 1, 0, 0, 0, 0x21, 0, 0x0490, 0x0490, true},
      {"the kept mask", 3, 0, 0, 0, 0, 0x21, 0, 0x1234, 0x1224, false},
      {"its replay", 4, 0, 0, 0, 0, 0x21, 0, 0x0F0F, 0x0F0F, false},
      {"a resync reports no new bits", 4, 0, 0, 0, 0, 0x21, 1, 0x0F0F, 0, false},
      {"slot 1 to the slot's callees", 1, 0, 0x2410, 0, 0, 0x21, 0, 0x8410, 0x8400, true, 1},
      {"slot 1 to the kept mask's", 3, 0, 0, 0, 0, 0x21, 0, 0x1234, 0x1224, false, 1},
  };
  for (const Source& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kMaskStep, source_setup(k));
    EXPECT_EQ(rd16(kA + 0x432), k.cur);
    EXPECT_EQ(rd16(kA + 0x436), k.fresh);
    // The current mask is saved as the previous one, so a bit still held on the following step is
    // no longer new.
    EXPECT_EQ(rd16(kA + 0x434), k.cur);
    // The byte at +0x140 is bit 0x400 of the new bits, not of the current mask: 0x8400 gives 1,
    // 0x1224 gives 0.
    EXPECT_EQ(ram(kA)[0x140], (k.fresh >> 10) & 1);
    // The resync request lasts for one step and is cleared by it, which is also why a repeated
    // step would report new bits again.
    EXPECT_EQ(rd32(kA + 0x410), 0u);
    // Mode 3 keeps what it fetched at +0x430 and mode 4 reads that halfword back, so the other
    // modes must leave it alone.
    EXPECT_EQ(rd16(kA + 0x430), k.mode == 3 ? 0x1234u : 0x0F0Fu);
    // What ran on into 0x36C860 (R, the current mask and the new bits) and
    // its history entry and codes.
    EXPECT_EQ(o.ctx.gpr[a0].lo, kA);
    EXPECT_EQ(o.ctx.gpr[a1].lo, k.cur);
    EXPECT_EQ(o.ctx.gpr[a2].lo, k.fresh);
    EXPECT_EQ(rd32(kA + 0x438), 1u);
    EXPECT_EQ(rd16(kA + 0x43E), top_code(k.cur) | history_bits(k.fresh));
    EXPECT_EQ(rd16(kA + 0x4B8), low_code(k.cur));
    EXPECT_EQ(rd16(kA + 0x4B6), low_code(k.fresh));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, gp, ra}));
    std::vector<u32> targets;
    for (const harness::StubCall& s : o.calls) targets.push_back(s.target);
    // The order is the source's callee, then the publishing call for slot and device masks, then
    // the new bits. A set word at gp-0x6A78 replaces the source the mode would choose, so its
    // callee is the only source called.
    std::vector<u32> want;
    if (k.mode == 1) want = {kSlotSource};
    if (k.forced) want = {kDevice};
    if (k.mode == 3) want = {kKept};
    if (k.published) want.push_back(kPublish);
    want.push_back(kNewBits);
    ASSERT_EQ(targets, want);
    for (const harness::StubCall& s : o.calls) {
      if (s.target == kSlotSource || s.target == kKept) {
        // The slot halfword is passed sign-extended to 64 bits: 0xFFFF arrives as -1. The slot 1
        // cases show that the value really comes from the record.
        EXPECT_EQ(s.a[0], sx(static_cast<u32>(static_cast<i32>(static_cast<i16>(k.slot)))));
      }
      if (s.target == kDevice) {
        EXPECT_EQ(s.a[0], kA);
        EXPECT_EQ(s.a[1], kA + 0x432);
        EXPECT_EQ(s.a[2], kA + 0x436);
      }
      if (s.target == kPublish) {
        EXPECT_EQ(s.a[0], sx(static_cast<u32>(static_cast<i32>(static_cast<i16>(k.slot)))));
        EXPECT_EQ(s.a[1], k.cur);
      }
      if (s.target == kNewBits) {
        EXPECT_EQ(s.a[0], k.fresh);
      }
    }
  }
}

TEST_F(Input, MaskStepChargesItsReplayPath) {
  const Source k{"its replay", 4, 0, 0, 0, 0, 0x21, 0, 0x0F0F, 0x0F0F, false};
  EXPECT_EQ(harness::own_cycles(kMaskStep, kMaskStep, kAfterStep, source_setup(k)).own, 53u);
}

TEST_F(Input, ASourceTableWordWithoutAnEntryIsAMiss) {
  harness::Setup s = source_setup({"slot", 1, 0, 0, 0, 0, 0x21, 0, 0, 0, false});
  // The changed word has to be written after the setup's own init, since place_sources would put
  // the valid address back. 0x36C6E0 lies 4 below mode 1's body and is no entry of the unit.
  s.init = harness::chained(s.init, [](EeContext&) { wr32(kSources + 4, 0x36C6E0); }).init;
  EXPECT_TRUE(u14_checks::halts_missing(kMaskStep, s, 0x36C6E0));
}

TEST_F(Input, StepRunsTheMaskStepOnlyWhenEnabledThenTheSlotTail) {
  // The setup zeroes the record, so the enable word at +0x414 is 0 and only the slot tail may run.
  // The second run differs in that one word.
  harness::Setup off = source_setup({"disabled", 4, 0, 0, 0, 0, 0x21, 0, 0, 0, false});
  const harness::Outcome o = harness::checked_run(kStep, off);
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kSlotTail);
  EXPECT_EQ(o.calls[0].a[0], sx(0xFFFFFFFFu));
  EXPECT_EQ(o.cycles, 11u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, sp, gp, ra}));
  EXPECT_EQ(rd16(kA + 0x432), 0u);
  harness::Setup on = off;
  on.init = harness::chained(off.init, [](EeContext&) { wr32(kA + 0x414, 1); }).init;
  const harness::Outcome with = harness::checked_run(kStep, on);
  EXPECT_EQ(rd16(kA + 0x432), 0x0F0Fu);
  ASSERT_FALSE(with.calls.empty());
  EXPECT_EQ(with.calls.back().target, kSlotTail) << "after the mask step and 0x36C860 returned";
  EXPECT_EQ(rd32(kA + 0x438), 1u) << "0x36C860 ran";
}

// ---- 0x36C860: the history entry, the low codes and the press flags --------------------------

struct After {
  const char* what;
  u16 slot;          // R+0x1E
  u32 count;         // the slot's word below gp
  u32 flag;          // gp-0x71FC
  u32 index;         // +0x438 before
  u64 cur, fresh;    // a1, a2
  u8 gate;           // +0x4BA
  u8 flags[3];       // +0x4BB-+0x4BD before
  u8 after[3];       // and after
  bool cleared;      // bit 0x4 cleared in cur and new
  u32 index_after;
};

harness::Setup after_setup(const After& k) {
  return input_setup(
      [k](EeContext& c) {
        c.gpr[a1].lo = k.cur;
        c.gpr[a2].lo = k.fresh;
        // The fill gives untouched history entries the value 0x5555, which the loop over all 60
        // compares. It must come before the fields below, which lie inside the filled range.
        std::memset(ram(kA), 0x55, 0x4C0);
        place_directions();
        // The slot's neighbours (and slot 0xFFFF read unsigned) hold counts of the other kind.
        for (u32 j = 0; j < 4; ++j) wr32(kCounts - 8 + 4 * j, k.count > 0x1D14 ? 0 : 0x1D15);
        wr32(kCounts + 4 * 0xFFFFu, k.count > 0x1D14 ? 0 : 0x1D15);
        // This write must follow the neighbours' loop, which covers slots -2 to 1 and would
        // overwrite the count under test for slots -1 and 1. Giving the other words a count on the
        // opposite side of 0x1D14 makes a wrong index change the result.
        wr32(kCounts + 4 * static_cast<i32>(static_cast<i16>(k.slot)), k.count);
        wr32(kGp - 0x71FC, k.flag);
        wr16(kA + 0x1E, k.slot);
        wr32(kA + 0x438, k.index);
        ram(kA)[0x4BA] = k.gate;
        std::memcpy(ram(kA + 0x4BB), k.flags, 3);
      },
      {{kA + 0x438, 0x86}});
}

// With +0x4BA set and one of the three flags nonzero, the flags stay. Otherwise, if neither 0x80
// nor 0x10 is new, all three are cleared. If one is new and both are held, only +0x4BD is set; if
// not both are held, new 0x80 sets +0x4BB, else new 0x10 sets +0x4BC. So held 0x90 with new 0x80
// turns {7, 8, 0} into {7, 8, 1}.
const After kAfterCases[] = {
    // The count and flag tests: bit 0x4 of both masks.
    {"count 0x1D14 keeps bit 4", 2, 0x1D14, 0, 0, 0xFFFF0094, 0x10014, 0, {0, 0, 0}, {0, 0, 1}, false, 1},
    {"count 0x1D15 clears it", 2, 0x1D15, 0, 0, 0x0094, 0x0004, 0, {0, 0, 0}, {0, 0, 0}, true, 1},
    {"a count with bit 31 is above", 1, 0x80000000u, 0, 5, 0x0004, 0x0084, 0, {0, 0, 0}, {1, 0, 0}, true, 6},
    {"slot -1 reads the word below", 0xFFFF, 0x1D15, 0, 0, 0x0014, 0x0014, 0, {0, 0, 0}, {0, 1, 0}, true, 1},
    {"the flag clears it", 3, 0, 1, 0, 0x0004, 0x0004, 0, {0, 0, 0}, {0, 0, 0}, true, 1},
    {"a flag with bit 31 too", 3, 0, 0x80000000u, 0, 0x0004, 0x0004, 0, {0, 0, 0}, {0, 0, 0}, true, 1},
    // The history index.
    {"index 0x3A steps to 0x3B", 2, 0, 0, 0x3A, 0xA080, 0x0080, 0, {0, 0, 0}, {1, 0, 0}, false, 0x3B},
    {"index 0x3B wraps to 0", 2, 0, 0, 0x3B, 0x4010, 0x0010, 0, {0, 0, 0}, {0, 1, 0}, false, 0},
    {"an index with bit 31 wraps", 2, 0, 0, 0x80000000u, 0, 0, 0, {0, 0, 0}, {0, 0, 0}, false, 0},
    // The press flags.
    {"+0x4BA and a flag set: kept", 2, 0, 0, 0, 0x0090, 0x0080, 1, {0, 2, 0}, {0, 2, 0}, false, 1},
    {"+0x4BA and the last flag set: kept", 2, 0, 0, 0, 0x0000, 0x0000, 0x80, {0, 0, 3}, {0, 0, 3}, false, 1},
    {"+0x4BA with no flag: refreshed", 2, 0, 0, 0, 0x0090, 0x0010, 1, {0, 0, 0}, {0, 0, 1}, false, 1},
    {"flags without +0x4BA: refreshed", 2, 0, 0, 0, 0x0090, 0x0000, 0, {7, 8, 9}, {0, 0, 0}, false, 1},
    {"both bits, new 0x80: +0x4BD alone", 2, 0, 0, 0, 0x0090, 0x0080, 0, {7, 8, 0}, {7, 8, 1}, false, 1},
    {"both bits, new 0x10", 2, 0, 0, 0, 0x0F9F, 0x0010, 0, {0, 0, 0}, {0, 0, 1}, false, 1},
    {"both bits, new other bits: cleared", 2, 0, 0, 0, 0x0090, 0x6F6F, 0, {7, 8, 9}, {0, 0, 0}, false, 1},
    {"cur 0x80 alone, new 0x80", 2, 0, 0, 0, 0x0080, 0x0080, 0, {0, 0, 9}, {1, 0, 9}, false, 1},
    {"cur 0x10 alone, new 0x10", 2, 0, 0, 0, 0x0010, 0x0010, 0, {0, 0, 0}, {0, 1, 0}, false, 1},
    {"cur 0x10 alone, new both: 0x80 first", 2, 0, 0, 0, 0x0010, 0x0090, 0, {0, 8, 0}, {1, 8, 0}, false, 1},
    {"neither, new none of them", 2, 0, 0, 0, 0x6F6F, 0x6F6F, 0, {7, 8, 9}, {0, 0, 0}, false, 1},
    {"bits above 16 are not the masks'", 2, 0, 0, 0, 0xFFFF0000, 0x00900000, 0, {7, 8, 9}, {0, 0, 0}, false, 1},
    {"+0x4BA and flags with the top bit: kept", 2, 0, 0, 0, 0x0090, 0x0080, 1, {0x80, 0x81, 0xFF}, {0x80, 0x81, 0xFF},
     false, 1},
};

TEST_F(Input, AfterTheStepTheHistoryTheCodesAndThePressFlags) {
  for (const After& k : kAfterCases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kAfterStep, after_setup(k));
    // When the count or the flag drops bit 0x4, it goes from both masks before any code is made:
    // 0x0094 and 0x0004 become 0x0090 and 0. The expected history entry, codes and returned
    // registers all use the reduced, 16-bit values.
    const u32 cur = static_cast<u32>(k.cur & (k.cleared ? 0xFFFB : 0xFFFF));
    const u32 fresh = static_cast<u32>(k.fresh & (k.cleared ? 0xFFFB : 0xFFFF));
    EXPECT_EQ(rd32(kA + 0x438), k.index_after);
    for (u32 i = 0; i < 60; ++i)
      EXPECT_EQ(rd16(kA + 0x43C + 2 * i), i == k.index_after ? top_code(cur) | history_bits(fresh) : 0x5555u)
          << "history entry " << i;
    EXPECT_EQ(rd16(kA + 0x4B4), (0x10u << top_code(cur)) & 0xFFFF);
    EXPECT_EQ(rd16(kA + 0x4B6), low_code(fresh));
    EXPECT_EQ(rd16(kA + 0x4B8), low_code(cur));
    EXPECT_EQ(ram(kA)[0x4BA], k.gate);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(ram(kA)[0x4BB + i], k.after[i]) << "+0x" << std::hex << 0x4BB + i;
    // R, cur and new in a0-a2 past the restores.
    EXPECT_EQ(o.ctx.gpr[a0].lo, kA);
    EXPECT_EQ(o.ctx.gpr[a1].lo, cur);
    EXPECT_EQ(o.ctx.gpr[a2].lo, fresh);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, gp, ra}));
  }
}

TEST_F(Input, AfterTheStepCharges) {
  // Its own blocks (the codes' routines in their tests): the frame and the
  // count test (15), the flag test (2), the index (4, and 1 for the wrap),
  // the first call (5), the store and the second call (8), and the last
  // block's 9 whatever the press flags do.
  const struct {
    // This is a position in kAfterCases, so a case inserted before one of these shifts them. Case
    // 4 takes 2 more for the flag's clearing path and case 7 takes 1 more for the index wrap; the
    // others cost the base of 43.
    u32 which;
    u64 own;
  } cases[] = {{0, 15 + 2 + 4 + 5 + 8 + 9}, {1, 15 + 2 + 4 + 5 + 8 + 9}, {4, 15 + 2 + 2 + 4 + 5 + 8 + 9},
               {7, 15 + 2 + 4 + 1 + 5 + 8 + 9}, {9, 15 + 2 + 4 + 5 + 8 + 9}, {13, 15 + 2 + 4 + 5 + 8 + 9}};
  for (const auto& k : cases) {
    SCOPED_TRACE(kAfterCases[k.which].what);
    EXPECT_EQ(harness::own_cycles(kAfterStep, kAfterStep, kHistoryCode, after_setup(kAfterCases[k.which])).own, k.own);
  }
}

// ---- the entry sweep ------------------------------------------------------------------------

TEST_F(Input, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         std::memset(ram(kA), 0, 0x4C0);
                         place_sources();
                         place_directions();
                         for (const u32 at : {0x10u, 0x30u, 0x40u}) wr64(kSp + at, 0x1000);  // ra in the frames
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         c.gpr[a0].lo = kA;
                         // An entry in the middle of a routine skips the code that would have
                         // loaded its registers, so the saved registers and temporaries are given
                         // usable values here: the record, the mask array and small numbers.
                         c.gpr[s0].lo = kA;
                         c.gpr[s1].lo = kA;
                         c.gpr[s2].lo = kMasksA;
                         c.gpr[s3].lo = 4;
                         c.gpr[v1].lo = 0;
                         c.gpr[t0].lo = 5;
                         // Two entries need other values. 0x36C578 takes a slot index and two mask
                         // pointers instead of the record, and 0x36CFEC expects v1 to point into
                         // the direction table already.
                         switch (harness::sweep_address()) {
                           case kRelease:
                             c.gpr[a0].lo = 1;
                             c.gpr[a1].lo = kMasksA + 4;
                             c.gpr[a2].lo = kMasksB + 4;
                             break;
                           case 0x36CFEC: c.gpr[v1].lo = kDirections; break;
                           default: break;
                         }
                       },
                   .max_dispatches = 1000,
                   .writes = Spans{{kA + 0x140, 1}, {kBlock, kBlockBytes}} + window_writes(),
                   .frame = 0x50};
  const std::vector<u32> mine =
      harness::entries_in<M>({{kSetPending, kHistoryCode}, {kHistoryCode, 0x36CAF8}, {kMirror, 0x36D010}});
  // Pinning the number of entries makes a change in the unit's entry table show up here, instead
  // of the sweep quietly covering fewer of them.
  EXPECT_EQ(mine.size() - 1, 34u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<M>(mine, s)));
  (void)kCounts;
}

}  // namespace
