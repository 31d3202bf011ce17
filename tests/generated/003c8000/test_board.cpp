// The board's set-up, list step, cursor refresh and rolling value of unit
// 0x3C8000 (with the harness probes). The lookups and setters of the unit
// run real; 0x3ADA08, 0x3B0120, 0x3AEDA0, 0x3AEDD8, 0x3BA450, 0x374CD8 and
// every other unit are recording stubs. The initial kinds (0x520460), the
// node records, the slot lists, the availability arrays and the gp words
// are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003c8000/board_test.h"

namespace {

using namespace board_test;

constexpr u32 kAvailable = 0x3ADA08, kSlotDone = 0x3B0120, kLamp = 0x3AEDA0, kLampOff = 0x3AEDD8;
constexpr u32 kSlotState = 0x3BA450, kSound = 0x374CD8;
constexpr u32 kLists = 0x440C28, kNodeBytes = 0x440D40, kMarks = 0x4157F8, kRecords = 0x440D08;
constexpr u32 kCounts = kGp - 28232, kRolling = kGp - 27112, kOn55 = kGp - 25136, kCalls3 = kGp - 25176;
constexpr u32 kRefreshed = kGp - 25128, kPending = kGp - 25158, kFlags29760 = kGp - 29760;
constexpr u32 kObject = 0x600000, kCursor = 0x600100;

std::vector<u8> bytes(u32 at, u32 n) { return std::vector<u8>(ram(at), ram(at) + n); }

void fill(u32 at, u32 n, u8 seed) {
  for (u32 i = 0; i < n; ++i) ram(at)[i] = static_cast<u8>(seed + 0x3B * i) | (i & 1 ? 0x80 : 0x01);
}

u32 node(u32 n) { return kNodes + 12 * n; }

// Every node record's bytes distinct, kind k at +6.
void nodes_with_kinds(const std::vector<i16>& kinds) {
  fill(kNodes - 12, 12 * 38, 0x27);
  for (u32 n = 0; n < kinds.size(); ++n) wr16(node(n) + 6, static_cast<u16>(kinds[n]));
}

// ---- 0x3C9778 ------------------------------------------------------------------------------------------

// The initial kinds: ordinary kinds, 55s and 54s among them.
std::vector<u8> initial_kinds() {
  std::vector<u8> k(36);
  for (u32 n = 0; n < 36; ++n) k[n] = static_cast<u8>((n * 7) % 34);
  k[3] = 55;
  k[19] = 55;
  k[8] = 54;
  k[30] = 0x83;  // the sign bit: read unsigned
  return k;
}

TEST_F(Board, TheBoardSetUpFillsTheNodesAndTheVariantsLinks) {
  const std::vector<u8> kinds = initial_kinds();
  for (const bool available : {true, false}) {
    for (const u8 variant : {u8{0}, u8{0x80}}) {
      SCOPED_TRACE(testing::Message() << "available " << available << ", variant " << int(variant));
      harness::reset_run();
      harness::script(kAvailable, {.v0 = available ? sx(0x80000000) : 0});
      const auto init = [&](EeContext&) {
        fill(kNodes - 12, 12 * 38, 0x27);
        std::memcpy(ram(kInitialKinds), kinds.data(), 36);
        ram(0x43B800)[0] = variant;
      };
      std::vector<u8> want;
      {
        EeContext scratch{};
        init(scratch);
        for (u32 n = 0; n < 36; ++n) {
          ram(node(n) + 5)[0] = 1;
          const i16 k = available || kinds[n] == 55 ? kinds[n] : 54;
          wr16(node(n) + 6, static_cast<u16>(k));
        }
        if (variant) {
          ram(node(19) + 2)[0] = 34;
          ram(node(35) + 1)[0] = 26;
          ram(node(26) + 2)[0] = 35;
          ram(node(34) + 1)[0] = 19;
        } else {
          ram(node(35) + 1)[0] = 36;
          ram(node(35) + 5)[0] = 0;
          ram(node(19) + 2)[0] = 36;
          ram(node(26) + 2)[0] = 36;
          ram(node(34) + 1)[0] = 36;
          ram(node(34) + 5)[0] = 0;
        }
        want = bytes(kNodes - 12, 12 * 38);
      }
      const harness::Outcome o = harness::checked_run(
          0x3C9778, {.init = from_marked(kSp, kGp, init), .writes = {{kNodes, 12 * 36}}});
      EXPECT_EQ(bytes(kNodes - 12, 12 * 38), want);
      ASSERT_EQ(o.calls.size(), 36u);
      u64 nodes_cycles = 0;
      for (u32 n = 0; n < 36; ++n) {
        EXPECT_EQ(o.calls[n].target, kAvailable);
        EXPECT_EQ(o.calls[n].a[0], 0x43B968u);
        EXPECT_EQ(o.calls[n].a[1], kinds[n]);
        nodes_cycles += available ? 13 : kinds[n] == 55 ? 15 : 16;
      }
      EXPECT_EQ(o.cycles, 20 + nodes_cycles + 4 + (variant ? 9 : 6) + 12);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1}));
    }
  }
}

// ---- 0x3C9518 ------------------------------------------------------------------------------------------

struct Slots {
  i16 counts[2];
  u8 mode;
  u8 pending, p, q;
  u8 marker_flag;
};

// Both slots' lists, node bytes, counts, rolling values and flags; the
// cursor in state 3 on node 5; the object's word +28 clear.
void slots(const Slots& s) {
  fill(kLists, 2 * 96, 0x51);
  fill(kNodeBytes, 16, 0x02);
  for (u32 j = 0; j < 16; ++j) ram(kNodeBytes + j)[0] = static_cast<u8>(j + 10);  // nodes 10..25
  fill(kGp - 29770, 16, 0x6B);
  fill(kGp - 28236, 8, 0x71);
  wr16(kCounts, static_cast<u16>(s.counts[0]));
  wr16(kCounts + 2, static_cast<u16>(s.counts[1]));
  fill(kRolling - 4, 16, 0x13);
  fill(kOn55 - 4, 12, 0x1F);
  fill(kGp - 25164, 16, 0x09);
  ram(kPending)[0] = s.pending;
  ram(kPending + 1)[0] = s.p;
  ram(kPending + 2)[0] = s.q;
  ram(kState)[0] = s.mode;
  ram(0x43B802)[0] = s.marker_flag;
  fill(kMarks, 16, 0x5D);
  fill(kRecords, 56, 0x35);
  fill(kObject, 0x40, 0x77);
  wr32(kObject + 28, 0);
  fill(kCursor, 0x20, 0x2B);
  wr32(kCursor, 3);
  wr32(kCursor + 4, 5);
}

const Spans kStepWrites = {{kLists, 2 * 96}, {kCursor, 0x20}, {kCounts, 4}, {kOn55, 8}, {kMarks, 16},
                           {kFlags29760, 4}, {kPending, 4}, {kGp - 25152, 4}, {kRecords, 56}};

harness::Outcome step(std::function<void(EeContext&)> fixture, u64 slot) {
  return harness::checked_run(0x3C9518, {.init = from_marked(kSp, kGp,
                                                             [=](EeContext& c) {
                                                               fixture(c);
                                                               c.gpr[a0].lo = kObject;
                                                               c.gpr[a1].lo = kCursor;
                                                               c.gpr[a2].lo = slot;
                                                             }),
                                         .writes = kStepWrites});
}

// The expected memory after a fixture: the fixture applied, then `edit`.
struct Image {
  std::vector<u8> lists, cursor, counts, on55, marks, flags, pending, records;
};
Image image() {
  return {bytes(kLists, 192), bytes(kCursor, 0x20), bytes(kGp - 28236, 8), bytes(kOn55 - 4, 12),
          bytes(kMarks, 16),  bytes(kGp - 29770, 16), bytes(kGp - 25164, 16), bytes(kRecords, 56)};
}
void expect_image(const Image& w) {
  EXPECT_EQ(bytes(kLists, 192), w.lists);
  EXPECT_EQ(bytes(kCursor, 0x20), w.cursor);
  EXPECT_EQ(bytes(kGp - 28236, 8), w.counts);
  EXPECT_EQ(bytes(kOn55 - 4, 12), w.on55);
  EXPECT_EQ(bytes(kMarks, 16), w.marks);
  EXPECT_EQ(bytes(kGp - 29770, 16), w.flags);
  EXPECT_EQ(bytes(kGp - 25164, 16), w.pending);
  EXPECT_EQ(bytes(kRecords, 56), w.records);
}
void put32(std::vector<u8>& v, u32 off, u32 w) { std::memcpy(&v[off], &w, 4); }
void put16(std::vector<u8>& v, u32 off, u16 w) { std::memcpy(&v[off], &w, 2); }
void cleared(std::vector<u8>& lists, u32 slot, u32 j) {
  put32(lists, 96 * slot + 12 * j, 0xFFFFFFFF);
  put32(lists, 96 * slot + 12 * j + 4, 0xFFFFFFFF);
}

TEST_F(Board, TheListStepDoesNothingWhileTheObjectHoldsIt) {
  const harness::Outcome o = step(
      [](EeContext&) {
        slots({{2, 2}, 2, 1, 1, 0, 1});
        wr32(kObject + 28, 0x80000000);
      },
      1);
  for (const harness::Span& st : o.stores) EXPECT_TRUE(st.addr >= kSp - 0x70 && st.addr < kSp) << st.addr;
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.cycles, 23u);
}

TEST_F(Board, TheListStepWithCountZeroClearsEntryZero) {
  // No pending pair and a mode other than 2: entry 0 of the slot's list
  // goes, nothing else is touched and nothing sounds.
  for (const u8 mode : {u8{0}, u8{3}, u8{0x82}}) {
    SCOPED_TRACE(int(mode));
    harness::reset_run();
    EeContext scratch{};
    slots({{0, 0}, mode, 0, 1, 0, 1});
    Image w = image();
    cleared(w.lists, 1, 0);
    const harness::Outcome o = step([=](EeContext&) { slots({{0, 0}, mode, 0, 1, 0, 1}); }, 1);
    expect_image(w);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, 50u);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(o.ctx.gpr[s5].lo, harness::register_mark(s5));
    (void)scratch;
  }
}

TEST_F(Board, TheListStepInModeTwoRefreshesTheCursor) {
  const struct {
    const char* what;
    i16 kind;
    u64 cycles;  // the node kind's 8 included
  } cases[] = {{"an ordinary kind", 17, 69}, {"kind 55 takes the rolling value", 55, 74}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kSound, {});
    const auto fixture = [=](EeContext&) {
      slots({{0, 0}, 2, 0, 1, 0, 1});
      nodes_with_kinds({});
      wr16(node(5) + 6, static_cast<u16>(k.kind));
      wr32(kRolling + 4, 0x80000021);
    };
    EeContext scratch{};
    fixture(scratch);
    Image w = image();
    cleared(w.lists, 1, 0);
    put32(w.cursor, 0, 4);
    put32(w.cursor, 16, k.kind == 55 ? 0x80000021 : 17);
    if (k.kind == 55) put32(w.on55, 8, 1);
    const harness::Outcome o = step(fixture, 1);
    expect_image(w);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kSound}));
    EXPECT_EQ(o.calls[0].a[0], 3u);
    EXPECT_EQ(o.calls[0].a[1], 0u);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Board, TheListStepTakesTheNextEntry) {
  // Count 2 of slot 1: the slot is told, the state 3 becomes 1, the count
  // drops to 1, the cursor goes to the node of position 1, entry 1 goes.
  // When position 1 is a kind-55 node the cursor takes slot 1's rolling
  // value and its 55 flag instead, and with the count still 1 no lamp goes.
  const struct {
    const char* what;
    u16 kind;  // node 19's kind halfword
    u32 cursor16;
    u64 cycles;
  } cases[] = {
      // the node kind's 8 included
      {"a plain node", 0x8003, 0xFFFF8003, 99},
      // 99 and the kind-55 stores' 7, the count's branch taken
      {"a kind-55 node", 55, 0x80000021, 106},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kSound, {});
    const u16 kind = k.kind;
    const auto fixture = [kind](EeContext&) {
      slots({{7, 2}, 0, 0, 1, 0, 1});
      nodes_with_kinds({});
      wr16(node(19) + 6, kind);  // position 1 of slot 1: node 19
      if (kind == 55) wr32(kRolling + 4, 0x80000021);
    };
    EeContext scratch{};
    fixture(scratch);
    Image w = image();
    cleared(w.lists, 1, 2);
    cleared(w.lists, 1, 1);
    put32(w.cursor, 0, 1);
    put32(w.cursor, 4, 19);
    put32(w.cursor, 16, k.cursor16);
    put32(w.cursor, 20, 0);
    put16(w.counts, 6, 1);
    if (kind == 55) put32(w.on55, 8, 1);
    const harness::Outcome o = step(fixture, 1);
    expect_image(w);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kSlotDone, kSound}));
    EXPECT_EQ(o.calls[0].a[0], 1u);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.lo.lo, 12u);  // 12 times the new count
    EXPECT_EQ(o.ctx.lo.hi, 96u);  // 96 times the slot
    EXPECT_EQ(o.ctx.hi.lo, 0u);
  }
}

TEST_F(Board, TheListStepReadsTheCountAndTheNodeByteSigned) {
  // A count of -1 clears entry -1 (slot 0's entry 7), drops to -2 and takes
  // node byte -2 (slot 0's byte 6); a node byte with the sign bit makes a
  // negative node, whose kind lies below the node table. Both paths are the
  // plain-node one of the next-entry test.
  const struct {
    const char* what;
    i16 count;
    u32 byte_at;  // the node byte read, from kNodeBytes
    u8 byte;
    u32 node;
    u32 list0, list1;  // the two entries cleared, from kLists
    u16 count_after;
    u64 lo;
  } cases[] = {
      {"a count of -1", -1, 6, 16, 16, 84, 72, 0xFFFE, sx(0xFFFFFFE8)},
      {"a node byte with the sign bit", 2, 9, 0xF0, 0xFFFFFFF0, 96 + 24, 96 + 12, 1, 12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kSound, {});
    const auto fixture = [&](EeContext&) {
      slots({{7, k.count}, 0, 0, 1, 0, 1});
      nodes_with_kinds({});
      ram(kNodeBytes + k.byte_at)[0] = k.byte;
      wr16(node(k.node) + 6, 0x8005);
    };
    EeContext scratch{};
    fixture(scratch);
    Image w = image();
    put32(w.lists, k.list0, 0xFFFFFFFF);
    put32(w.lists, k.list0 + 4, 0xFFFFFFFF);
    put32(w.lists, k.list1, 0xFFFFFFFF);
    put32(w.lists, k.list1 + 4, 0xFFFFFFFF);
    put32(w.cursor, 0, 1);
    put32(w.cursor, 4, k.node);
    put32(w.cursor, 16, 0xFFFF8005);
    put32(w.cursor, 20, 0);
    put16(w.counts, 6, k.count_after);
    const harness::Outcome o = step(fixture, 1);
    expect_image(w);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kSlotDone, kSound}));
    EXPECT_EQ(o.calls[0].a[0], 1u);
    EXPECT_EQ(o.cycles, 99u);
    EXPECT_EQ(o.ctx.lo.lo, k.lo);  // 12 times the new count
    EXPECT_EQ(o.ctx.hi.lo, k.lo >> 63 ? ~u64{0} : 0u);
    EXPECT_EQ(o.ctx.lo.hi, 96u);
    EXPECT_EQ(o.ctx.hi.hi, 0u);
  }
}

TEST_F(Board, TheListStepsLastEntryMarksTheSlotAndLightsOff) {
  // Count 1 on kind 55: the marker (0x43B802 set) and the two lamps for
  // i + 2 and i; position 0 of slot 0 is node 10.
  harness::reset_run();
  harness::script(kSound, {});
  harness::script(kLampOff, {});
  const auto fixture = [](EeContext&) {
    slots({{1, 3}, 0, 0, 1, 0, 0x80});
    nodes_with_kinds({});
    wr16(node(10) + 6, 55);
    wr32(kRolling, 0x1D);
  };
  EeContext scratch{};
  fixture(scratch);
  Image w = image();
  cleared(w.lists, 0, 1);
  cleared(w.lists, 0, 0);
  put32(w.cursor, 0, 1);
  put32(w.cursor, 4, 10);
  put32(w.cursor, 16, 0x1D);
  put32(w.cursor, 20, 0);
  put16(w.counts, 4, 0);
  put32(w.on55, 4, 1);
  w.marks[1] = 0xFF;
  const harness::Outcome o = step(fixture, 0);
  expect_image(w);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kSlotDone, kLampOff, kLampOff, kSound}));
  EXPECT_EQ(o.calls[1].a[0], 2u);
  EXPECT_EQ(o.calls[2].a[0], 0u);
  EXPECT_EQ(o.ctx.lo.lo, 0u);
  EXPECT_EQ(o.cycles, 125u);  // the marker's 12 and the node kind's 8 included
}

TEST_F(Board, ThePendingPairStepsSlotQAndHandsOver) {
  // Slot 0 with count 0 and the pair p = 0, q = 1 pending: p's flag goes,
  // slot q takes its next entry (count 1), then the lamps and the records;
  // the pair is reset. The lamp for q + 2 moves p, which is read anew.
  harness::reset_run();
  harness::script(kSound, {});
  harness::script(kLampOff, {});
  harness::script(kLamp, {.writes = {{ram(kPending + 1), {0x01}}}});
  const auto fixture = [](EeContext&) {
    slots({{0, 1}, 0, 0x81, 0, 1, 0});
    nodes_with_kinds({});
  };
  EeContext scratch{};
  fixture(scratch);
  Image w = image();
  cleared(w.lists, 0, 0);
  cleared(w.lists, 1, 1);
  cleared(w.lists, 1, 0);
  put32(w.cursor, 0, 1);
  put32(w.cursor, 4, 18);  // position 0 of slot 1
  put32(w.cursor, 16, static_cast<u32>(static_cast<i32>(static_cast<i16>(rd16(node(18) + 6)))));
  put32(w.cursor, 20, 0);
  put16(w.counts, 6, 0);
  put16(w.flags, 10, 0);  // gp-29760 + 2p
  // q's record takes 5, then p, read anew (1 now), takes 2 over it; slot 0's stays.
  put32(w.records, 28, 2);
  w.pending[6] = 0;
  w.pending[7] = 0xFF;
  w.pending[8] = 0xFF;
  w.pending[9] = 0;
  put32(w.pending, 12, 0);
  const harness::Outcome o = step(fixture, 0);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kSlotDone, kLampOff, kSound, kLamp, kLampOff}));
  EXPECT_EQ(o.calls[0].a[0], 1u);  // q
  EXPECT_EQ(o.calls[1].a[0], 3u);  // q + 2, its count reached 0
  EXPECT_EQ(o.calls[3].a[0], 3u);  // q + 2
  EXPECT_EQ(o.calls[4].a[0], 1u);  // p, read after the lamp moved it
  expect_image(w);
}

TEST_F(Board, ThePendingPairsSlotBytesAreSigned) {
  // p = -2, q = -1: p's flag is the halfword two below gp-29760's, slot -1
  // (its count at gp-28234, its list 96 bytes below slot 0's, its node
  // bytes 8 below) steps from count 1, and the records of -1 and -2 lie
  // below slot 0's.
  harness::reset_run();
  harness::script(kSound, {});
  harness::script(kLampOff, {});
  harness::script(kLamp, {});
  const auto fixture = [](EeContext&) {
    slots({{0, 1}, 0, 0x81, 0xFE, 0xFF, 0});
    nodes_with_kinds({});
    wr16(kCounts - 2, 1);
    ram(kNodeBytes - 8)[0] = 7;  // slot -1's position 0
    wr16(node(7) + 6, 0x8007);
    fill(kLists - 96, 96, 0x3D);
    fill(0x440CE8, 0x20, 0x4E);
  };
  EeContext scratch{};
  fixture(scratch);
  Image w = image();
  std::vector<u8> below = bytes(kLists - 96, 96), record = bytes(0x440CE8, 0x20);
  cleared(w.lists, 0, 0);
  cleared(below, 0, 1);  // slot -1's entry 1, then entry 0
  cleared(below, 0, 0);
  put32(w.lists, 168, 2);   // p's record: 0x440CE8 + 28 * -2 + 32
  put32(record, 4, 5);      // q's record: 0x440CE8 + 28 * -1 + 32
  put32(w.cursor, 0, 1);
  put32(w.cursor, 4, 7);
  put32(w.cursor, 16, 0xFFFF8007);
  put32(w.cursor, 20, 0);
  put16(w.counts, 2, 0);
  put16(w.flags, 6, 0);  // gp-29760 + 2p
  w.pending[6] = 0;
  w.pending[7] = 0xFF;
  w.pending[8] = 0xFF;
  w.pending[9] = 0;
  put32(w.pending, 12, 0);
  const harness::Outcome o = harness::checked_run(
      0x3C9518, {.init = from_marked(kSp, kGp,
                                     [=](EeContext& c) {
                                       fixture(c);
                                       c.gpr[a0].lo = kObject;
                                       c.gpr[a1].lo = kCursor;
                                       c.gpr[a2].lo = 0;
                                     }),
                 .writes = kStepWrites + Spans{{kLists - 96, 96}, {0x440CE8, 0x20}, {kCounts - 2, 2},
                                               {kFlags29760 - 4, 4}}});
  expect_image(w);
  EXPECT_EQ(bytes(kLists - 96, 96), below);
  EXPECT_EQ(bytes(0x440CE8, 0x20), record);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kSlotDone, kLampOff, kSound, kLamp, kLampOff}));
  EXPECT_EQ(o.calls[0].a[0], ~u64{0});  // q
  EXPECT_EQ(o.calls[1].a[0], 1u);       // q + 2, its count reached 0
  EXPECT_EQ(o.calls[3].a[0], 1u);       // q + 2
  EXPECT_EQ(o.calls[4].a[0], sx(0xFFFFFFFE));  // p
  EXPECT_EQ(o.ctx.lo.hi, sx(0xFFFFFFA0));      // 96 times slot -1
  EXPECT_EQ(o.ctx.hi.hi, ~u64{0});
  EXPECT_EQ(o.ctx.lo.lo, sx(0xFFFFFFC8));      // 28 times p, the last record
  EXPECT_EQ(o.ctx.hi.lo, ~u64{0});
}

// ---- 0x3C98E8 ------------------------------------------------------------------------------------------

TEST_F(Board, TheCursorRefreshFollowsTheSlotsStateAndThePendingNode) {
  const struct {
    const char* what;
    u64 state;
    u8 mode, pending;
    u32 node;
    u8 marker = 12;       // slot 1's node byte
    u16 held_node = 9;    // gp-25160
  } cases[] = {
      {"state 1 keeps the node", 1, 0, 0, 5},
      {"state 2 takes the marker's node", 2, 0, 0, 12},
      {"state 3 takes the marker's node", 3, 0, 0, 12},
      {"state 4 keeps the node", 4, 0, 0, 5},
      {"a negative state keeps the node", sx(0xFFFFFFFE), 0, 0, 5},
      {"mode 7 with the pending byte takes gp-25160", 1, 7, 0x80, 9},
      {"mode 7 without it", 3, 7, 0, 12},
      {"the pending byte in mode 6", 1, 6, 1, 5},
      {"a marker's node byte with the sign bit", 2, 0, 0, 0xFFFFFFF4, 0xF4},
      {"a held node halfword with the sign bit", 1, 7, 0x80, 0xFFFFFFF7, 12, 0xFFF7},
  };
  for (const auto& k : cases) {
    for (const i16 kind : {i16{21}, i16{55}}) {
      SCOPED_TRACE(testing::Message() << k.what << ", kind " << kind);
      harness::reset_run();
      harness::script(kSlotState, {.v0 = k.state});
      const auto fixture = [&](EeContext&) {
        slots({{0, 0}, k.mode, k.pending, 1, 0, 0});
        nodes_with_kinds({});
        wr16(node(k.node) + 6, static_cast<u16>(kind));
        ram(kMarks + 8)[0] = k.marker;
        wr16(kGp - 25160, k.held_node);
        wr32(kRolling + 4, 0x80000007);
        fill(kRefreshed - 2, 6, 0x66);
      };
      EeContext scratch{};
      fixture(scratch);
      Image w = image();
      std::vector<u8> flags = bytes(kRefreshed - 2, 6);
      flags[3] = 0;
      put32(w.cursor, 4, k.node);
      put32(w.cursor, 16, kind == 55 ? 0x80000007 : 21);
      const harness::Outcome o = harness::checked_run(
          0x3C98E8, {.init = from_marked(kSp, kGp,
                                         [&](EeContext& c) {
                                           fixture(c);
                                           c.gpr[a0].lo = kObject;
                                           c.gpr[a1].lo = kCursor;
                                           c.gpr[a2].lo = 1;
                                         }),
                     .writes = {{kCursor, 0x20}, {kRefreshed + 1, 1}}});
      expect_image(w);
      EXPECT_EQ(bytes(kRefreshed - 2, 6), flags);
      ASSERT_EQ(call_targets(o), (std::vector<u32>{kSlotState}));
      EXPECT_EQ(o.calls[0].a[0], 1u);
      EXPECT_EQ(o.ctx.gpr[v0].lo, kRefreshed + 1);
      EXPECT_EQ(o.ctx.gpr[s1].lo, harness::register_mark(s1));
      // 47 with the node kind's 8, 6 for a marker node, 4 for mode 7 and 3
      // more with the pending byte, 3 for kind 55.
      const bool marker = k.state == 2 || k.state == 3;
      EXPECT_EQ(o.cycles, 47u + (marker ? 6 : 0) + (k.mode == 7 ? 4 + (k.pending ? 3 : 0) : 0) + (kind == 55 ? 3 : 0));
    }
  }
}

// ---- 0x3C99C8 ------------------------------------------------------------------------------------------

struct Rolling {
  const char* what;
  u32 stop;         // the word 0x440D04
  u32 calls;        // the slot's call counter before
  i32 value;        // the rolling value before
  i32 first;        // entry 0's value
  i32 threshold;
  std::vector<u8> low, high;  // the indices available in the two arrays
  u64 v0;
  u32 calls_after;
  i32 value_after;
  u64 cycles;
};

TEST_F(Board, TheRollingValueAdvancesEveryThirdCallToAnAvailableKind) {
  const Rolling cases[] = {
      // 33 to the advance, 9 a value tried, 3 more when it is available, 11 to return
      {"stopped", 1, 1, 4, 0, 0, {5}, {}, 0x440000, 1, 4, 21},
      {"first call", 0, 0, 4, 0, 0, {5}, {}, 1, 1, 4, 29},
      {"second call", 0, 1, 4, 0, 0, {5}, {}, 1, 2, 4, 29},
      {"third call: the next available", 0, 2, 4, 0, 0, {7}, {}, 0, 0, 7, 74},
      {"33 wraps to 0", 0, 2, 33, 9, 179, {0}, {}, 9, 0, 0, 56},
      {"entry 0's value is passed over", 0, 2, 4, 5, 0, {5, 6}, {}, 5, 0, 6, 68},
      {"180 takes the second array", 0, 2, 4, 0, 180, {5}, {8}, 0, 0, 8, 84},
      {"a negative counter counts up", 0, 0xFFFFFFFE, 4, 0, 0, {5}, {}, 1, 0xFFFFFFFF, 4, 29},
      {"a negative threshold takes the first array", 0, 2, 4, 0, -1, {5}, {8}, 0, 0, 5, 56},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const auto fixture = [&](EeContext&) {
      fill(kLists, 2 * 96, 0x51);
      wr32(kLists + 96, static_cast<u32>(k.first));
      wr32(0x440D04, k.stop);
      fill(kCalls3 - 4, 16, 0x44);
      wr32(kCalls3 + 4, k.calls);
      fill(kRolling - 4, 16, 0x13);
      wr32(kRolling + 4, static_cast<u32>(k.value));
      std::memset(ram(0x43B968), 0, 0x50);
      for (u8 i : k.low) ram(0x43B968 + i)[0] = 0x80;
      for (u8 i : k.high) ram(0x43B990 + i)[0] = 1;
    };
    EeContext scratch{};
    fixture(scratch);
    std::vector<u8> counters = bytes(kCalls3 - 4, 16), values = bytes(kRolling - 4, 16);
    put32(counters, 8, k.calls_after);
    put32(values, 8, static_cast<u32>(k.value_after));
    const harness::Outcome o = harness::checked_run(
        0x3C99C8, {.init = from_marked(kSp, kGp,
                                       [&](EeContext& c) {
                                         fixture(c);
                                         c.gpr[a0].lo = 1;
                                         c.gpr[a1].lo = sx(static_cast<u32>(k.threshold));
                                       }),
                   .writes = {{kCalls3 + 4, 4}, {kRolling + 4, 4}}});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(bytes(kCalls3 - 4, 16), counters);
    EXPECT_EQ(bytes(kRolling - 4, 16), values);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, k.cycles);
    for (const u32 r : {s0, s1, s2, s3, s4, s5, ra}) EXPECT_EQ(o.ctx.gpr[r].lo, r == ra ? 0x1000u : harness::register_mark(r));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- 0x3C9AC0 ------------------------------------------------------------------------------------------

constexpr u32 kMovedOut = 0x600200, kTurnLamp = 0x3AEEF0;

// Node 10 (kind 3) links to 20 up, 14 down (kind 55), 12 left (kind 54, on
// to 13 left) and 11 right; node 0 is kind 9.
void board() {
  fill(kNodes - 12, 12 * 38, 0x27);
  for (u32 n = 0; n < 36; ++n) wr16(node(n) + 6, static_cast<u16>(n % 30 == 14 ? 1 : n % 30));  // no stray 54 or 55
  const u8 links10[4] = {20, 14, 12, 11};
  std::memcpy(ram(node(10) + 1), links10, 4);
  const std::pair<u32, i16> kinds[] = {{10, 3}, {20, 6}, {14, 55}, {12, 54}, {13, 7}, {11, 5}, {0, 9}};
  for (const auto& [n, k] : kinds) wr16(node(n) + 6, static_cast<u16>(k));
  ram(node(12) + 3)[0] = 13;
}

struct Move {
  const char* what;
  u64 pad, a3;
  i32 t;
  u8 refreshed;  // the byte gp-25128 + i before
  u32 node;      // where the cursor ends
  bool moved;    // it went there
  u32 value;     // word +16 after
  u32 out;
  bool lamp;     // the turn lamp called
  u64 v0;
  u32 start = 10;  // the cursor's node before
};

TEST_F(Board, TheCursorMoveFollowsThePad) {
  const Move cases[] = {
      {"right and up: right wins", 0x3000, 0x8000, 1, 0, 11, true, 5, 1, true, 1},
      {"down and up alone: no direction", 0x5000, 0x8000, 1, 0, 10, false, 3, 0, false, 1},
      {"left through a kind-54 node", 0x8000, 0x8000, 1, 0, 13, true, 7, 1, true, 1},
      {"down onto kind 55 with the matching a3", 0x4000, 0x4000, 1, 0, 14, true, 0x80000011, 1, true, 1},
      {"down onto kind 55 with another a3", 0x4000, 0x8000, 1, 0, 10, false, 3, 0, false, 1},
      {"up", 0x1000, 0x8000, 1, 0, 20, true, 6, 1, true, 1},
      {"no threshold, every bit: node 0", 0xFFFF, 0x8000, 0, 0, 0, true, 9, 1, true, 0},
      {"no threshold: the cursor stays", 0x2000, 0x8000, 0, 0, 10, false, 3, 0, false, 0},
      {"a negative threshold moves as a positive one", 0x2000, 0x8000, -1, 0, 11, true, 5, 1, true, 1},
      {"no threshold on a kind-55 node: it stays", 0xFFFF, 0x8000, 0, 0, 14, false, 0x80000011, 1, true, 0, 14},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kSound, {});
    harness::script(kTurnLamp, {});
    const auto fixture = [&](EeContext&) {
      slots({{3, 3}, 0, 0, 1, 0, 0});
      board();
      wr32(kCursor + 4, k.start);
      wr32(0x440D04, 1);  // the rolling value stays still
      wr32(kRolling + 4, 0x80000011);
      fill(kRefreshed, 4, 0x66);
      ram(kRefreshed + 1)[0] = k.refreshed;
      wr32(kMovedOut, 0xA5A5A5A5);
    };
    EeContext scratch{};
    fixture(scratch);
    Image w = image();
    std::vector<u8> flags = bytes(kRefreshed, 4);
    if (k.pad == 0x5000) flags[1] = 1;  // no direction matched: the slot is marked refreshed
    if (k.moved) {
      put32(w.cursor, 4, k.node);
      put32(w.cursor, 20, 0);
    }
    put32(w.cursor, 16, k.value);
    put32(w.on55, 8, k.value == 0x80000011 ? 1 : 0);
    const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                   [&](EeContext& c) {
                                                     fixture(c);
                                                     c.gpr[a0].lo = kObject;
                                                     c.gpr[a1].lo = kCursor;
                                                     c.gpr[a2].lo = k.pad;
                                                     c.gpr[a3].lo = k.a3;
                                                     c.gpr[t0].lo = kMovedOut;
                                                     c.gpr[t1].lo = 1;
                                                     c.gpr[t2].lo = sx(static_cast<u32>(k.t));
                                                   }),
                               .writes = {{kCursor, 0x20}, {kOn55 + 4, 4}, {kMovedOut, 4}, {kRefreshed + 1, 1}}};
    const harness::Outcome o = harness::checked_run(0x3C9AC0, setup);
    expect_image(w);
    EXPECT_EQ(bytes(kRefreshed, 4), flags);
    EXPECT_EQ(rd32(kMovedOut), k.out);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    std::vector<u32> want_calls;
    if (k.moved) want_calls.push_back(kSound);
    if (k.lamp) want_calls.push_back(kTurnLamp);
    ASSERT_EQ(call_targets(o), want_calls);
    if (k.moved) {
      EXPECT_EQ(o.calls[0].a[0], 3u);
      EXPECT_EQ(o.calls[0].a[1], 0u);
    }
    if (k.lamp) {
      EXPECT_EQ(o.calls.back().a[0], 7u);  // 2 * 3 + 1
    }
    for (const u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Board, TheCursorMoveReadsTheLinksUnsigned) {
  // Each direction's link byte of node 10 with the sign bit, and the same
  // past the kind-54 node 12, with it and without; slot 1's count of -1
  // reaches the turn lamp as 2 * -1 + 1.
  // Own charges: the right move's 116 (as below), the pad tests and case
  // NOPs putting the others at 116 to 120; past node 12 its link block (5,
  // 7, 10, 12 by how many pad tests fail), the entry test from 0x3C9CD0 (9)
  // or 0x3C9CD4 (8) and the rolling call and kind test again (3 + 10).
  const struct {
    u64 pad;
    u32 link;  // the link's offset in a node record
    u64 own, through;
  } directions[] = {{0x1000, 1, 120, 12 + 8 + 13}, {0x4000, 2, 116, 10 + 8 + 13}, {0x8000, 3, 118, 7 + 9 + 13},
                    {0x2000, 4, 116, 5 + 9 + 13}};
  for (const auto& d : directions) {
    for (const u32 base : {0x90u, 0xA0u, 0x14u}) {
      const bool through54 = base != 0x90;  // 0x14: nodes 21 to 24, the sign bit clear
      SCOPED_TRACE(testing::Message() << "pad " << std::hex << d.pad << ", node " << base + d.link);
      harness::reset_run();
      harness::script(kSound, {});
      harness::script(kTurnLamp, {});
      const u32 target = base + d.link;
      const auto fixture = [&](EeContext&) {
        slots({{3, -1}, 0, 0, 1, 0, 0});
        board();
        ram(node(10) + d.link)[0] = static_cast<u8>(through54 ? 12 : target);
        if (through54) ram(node(12) + d.link)[0] = static_cast<u8>(target);
        wr16(node(target) + 6, static_cast<u16>(0x8000 | target));
        wr32(kCursor + 4, 10);
        wr32(0x440D04, 1);  // the rolling value stays still
        wr32(kMovedOut, 0xA5A5A5A5);
      };
      EeContext scratch{};
      fixture(scratch);
      Image w = image();
      put32(w.cursor, 4, target);
      put32(w.cursor, 16, 0xFFFF8000 | target);
      put32(w.cursor, 20, 0);
      put32(w.on55, 8, 0);
      const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                     [&](EeContext& c) {
                                                       fixture(c);
                                                       c.gpr[a0].lo = kObject;
                                                       c.gpr[a1].lo = kCursor;
                                                       c.gpr[a2].lo = d.pad;
                                                       c.gpr[a3].lo = 0x0800;
                                                       c.gpr[t0].lo = kMovedOut;
                                                       c.gpr[t1].lo = 1;
                                                       c.gpr[t2].lo = 1;
                                                     }),
                                 .writes = {{kCursor, 0x20}, {kOn55 + 4, 4}, {kMovedOut, 4}, {kRefreshed + 1, 1}}};
      const harness::Outcome o = harness::checked_run(0x3C9AC0, setup);
      expect_image(w);
      EXPECT_EQ(harness::own_cycles(0x3C9AC0, 0x3C9AC0, 0x3C9E70, setup).own, d.own + (through54 ? d.through : 0));
      EXPECT_EQ(rd32(kMovedOut), 1u);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
      ASSERT_EQ(call_targets(o), (std::vector<u32>{kSound, kTurnLamp}));
      EXPECT_EQ(o.calls[1].a[0], ~u64{0});
    }
  }
}

TEST_F(Board, TheCursorMoveWithNoDirectionRefreshesTheValue) {
  // No direction matched: the value under the cursor and the kind-55 flag;
  // the out word is 1 on kind 55 unless the slot was refreshed, then step
  // 8 sets it on kind 55 anyway; the slot is marked refreshed.
  for (const i16 kind : {i16{3}, i16{55}}) {
    for (const u8 refreshed : {u8{0}, u8{1}, u8{0x80}}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", refreshed " << int(refreshed));
      harness::reset_run();
      harness::script(kTurnLamp, {});
      const auto fixture = [&](EeContext&) {
        slots({{3, 3}, 0, 0, 1, 0, 0});
        board();
        wr16(node(10) + 6, static_cast<u16>(kind));
        wr32(kCursor + 4, 10);
        wr32(0x440D04, 1);
        wr32(kRolling + 4, 0x80000011);
        fill(kRefreshed, 4, 0x66);
        ram(kRefreshed + 1)[0] = refreshed;
        wr32(kMovedOut, 0xA5A5A5A5);
      };
      const harness::Outcome o = harness::checked_run(
          0x3C9AC0, {.init = from_marked(kSp, kGp,
                                         [&](EeContext& c) {
                                           fixture(c);
                                           c.gpr[a0].lo = kObject;
                                           c.gpr[a1].lo = kCursor;
                                           c.gpr[a2].lo = 0x0800;
                                           c.gpr[a3].lo = 0x0800;
                                           c.gpr[t0].lo = kMovedOut;
                                           c.gpr[t1].lo = 1;
                                           c.gpr[t2].lo = 200;
                                         }),
                     .writes = {{kCursor, 0x20}, {kOn55 + 4, 4}, {kMovedOut, 4}, {kRefreshed + 1, 1}}});
      EXPECT_EQ(rd32(kCursor + 4), 10u);
      EXPECT_EQ(rd32(kCursor + 16), kind == 55 ? 0x80000011u : 3u);
      EXPECT_EQ(rd32(kOn55 + 4), kind == 55 ? 1u : 0u);
      EXPECT_EQ(rd32(kMovedOut), kind == 55 ? 1u : 0u);
      EXPECT_EQ(ram(kRefreshed + 1)[0], 1);
      EXPECT_EQ(call_targets(o), kind == 55 ? std::vector<u32>{kTurnLamp} : std::vector<u32>{});
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);  // no direction bit of 0xF000
    }
  }
}

TEST_F(Board, TheCursorMovesOwnChargesOnAMove) {
  harness::script(kSound, {});
  harness::script(kTurnLamp, {});
  const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                 [](EeContext& c) {
                                                   slots({{3, 3}, 0, 0, 1, 0, 0});
                                                   board();
                                                   wr32(kCursor + 4, 10);
                                                   wr32(0x440D04, 1);
                                                   c.gpr[a0].lo = kObject;
                                                   c.gpr[a1].lo = kCursor;
                                                   c.gpr[a2].lo = 0x2000;
                                                   c.gpr[a3].lo = 0x8000;
                                                   c.gpr[t0].lo = kMovedOut;
                                                   c.gpr[t1].lo = 1;
                                                   c.gpr[t2].lo = 1;
                                                 }),
                             .writes = {{kCursor, 0x20}, {kOn55 + 4, 4}, {kMovedOut, 4}, {kRefreshed + 1, 1}}};
  const harness::OwnCycles run = harness::own_cycles(0x3C9AC0, 0x3C9AC0, 0x3C9E70, setup);
  EXPECT_EQ(run.own, 116u);
  // The two rolling-value calls stop at once (21 each), the marker's flag
  // is clear (7), the kind lookup of step 8 (8).
  EXPECT_EQ(run.o.cycles, 116u + 2 * 21 + 7 + 8);
}

TEST_F(Board, TheCursorMoveOnAKind54NodeWithNoDirectionLoops) {
  // The game never leaves the cursor there: the loop checks the budget at
  // each turn and does not end.
  harness::reset_run();
  EeContext& c = ps2::live_context;
  from_marked(kSp, kGp)(c);
  slots({{3, 3}, 0, 0, 1, 0, 0});
  board();
  wr32(kCursor + 4, 12);  // kind 54
  wr32(0x440D04, 1);
  c.gpr[a0].lo = kObject;
  c.gpr[a1].lo = kCursor;
  c.gpr[a2].lo = 0x0400;
  c.gpr[a3].lo = 0x8000;
  c.gpr[t0].lo = kMovedOut;
  c.gpr[t1].lo = 1;
  c.gpr[t2].lo = 0;
  c.gpr[ra].lo = 0x1000;
  c.pc = 0x3C9AC0;
  harness::Outcome out;
  harness::drive(harness::Mode::forced_leave, 50, out, {{kMovedOut, 4}});
  EXPECT_FALSE(out.finished);
  EXPECT_EQ(out.dispatches, 50u);
  EXPECT_EQ(c.pc & ~1u, 0x3C9CCCu);  // left at the entry test's head
}

}  // namespace
