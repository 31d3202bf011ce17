// The bout state machine of unit 0x3B4000 (with the harness probes), with the
// routines it calls in this unit run real (the key copy, the vectors, the
// opponent test, the pairing search and placement, the standard placement,
// the pair update calls and the mode-set test); every other unit is a
// recording stub whose answers the cases script. The two player records, the
// slot code table, the pairing table 0x43A180, the mode table 0x51E580, the
// game's state table 0x51E5B0, the mode bytes and the small-data globals are
// fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/003b4000/unit_3b4000.h"
#include "tests/generated/common/halting_run.h"

namespace {

using namespace unit_test;
using namespace u3b4000;

constexpr u32 kP0 = 0x879640, kP1 = 0x884EE0, kRecordBytes = 0xB8A0;
constexpr u32 kSlots = 0x440940, kPairing = 0x43A180, kModeTable = 0x51E580, kTable = 0x51E5B0;
constexpr u32 kMode = 0x43B7F8, kModeFlag = 0x43B7FA, kByte812 = 0x43B812;
constexpr u32 kState = gp_at(-0x6C18), kTimer = gp_at(-0x6C14), kPause = gp_at(-0x7210);
constexpr u32 kStartSide = gp_at(-0x7440), kSide = gp_at(-0x6338), kSaved = gp_at(-0x6336);
constexpr u32 kPairFlag = gp_at(-0x6334), kKeys = gp_at(-0x6330), kWord7200 = gp_at(-0x7200);
// The six handlers, in the table's order as the fixture places it.
constexpr u32 kHandlers[6] = {0x3B5390, 0x3B55D0, 0x3B5684, 0x3B5944, 0x3B59E8, 0x3B5A90};
constexpr u32 kV = 0x5151;  // the model image 0x367310 answers

constexpr u32 record(u32 p) { return kP0 + kRecordBytes * p; }
// The slot code table's words hold 0xA0000000 plus their offset, so that a
// wrong row or column shows; the value a reload of row r, column c reads.
constexpr u64 slot_value(u32 row, u32 col, u32 w) { return sx(0xA0000000 + 0x60 * row + 0x30 * col + 4 * w); }

using Bout = EveryUnitTest<kSp, kGp>;

// The record fields a bout's frames store into, this routine's and those of
// the placement routines it runs: the position words and their copies, the
// halfwords the placements clear or set, the model index, the key, +0xC6,
// the flag byte, the two derived vectors and the pairing words.
harness::Spans record_writes() {
  harness::Spans w;
  for (u32 p = 0; p < 2; ++p) {
    const u32 r = record(p);
    for (const harness::Span& f : harness::Spans{{r + 0x04, 4},   {r + 0x0C, 4},   {r + 0x18, 6},   {r + 0x22, 2},
                                                 {r + 0x28, 2},   {r + 0x3C, 2},   {r + 0x40, 2},   {r + 0xC6, 2},
                                                 {r + 0x127, 1},  {r + 0x51C, 4},  {r + 0x524, 4},  {r + 0x6B8, 12},
                                                 {r + 0x708, 12}, {r + 0xB12C, 4}, {r + 0xB132, 2}})
      w.push_back(f);
  }
  return w;
}
const harness::Spans kWrites = record_writes() + harness::Spans{{kModeFlag, 1}, {kState, 2},    {kTimer, 4},
                                                                {kSide, 2},     {kSaved, 2},    {kPairFlag, 2},
                                                                {kKeys, 4},     {kWord7200, 4}};

// What a bout's frames read and write, kept so that every run of a frame
// starts from the same memory.
struct Memory {
  std::vector<u8> records, small, mode;
  void save() {
    records.assign(ram(kP0), ram(kP0) + 2 * kRecordBytes);
    small.assign(ram(kGp - 0x8000), ram(kGp));
    mode.assign(ram(kMode), ram(kMode) + 0x20);
  }
  void restore() const {
    std::memcpy(ram(kP0), records.data(), records.size());
    std::memcpy(ram(kGp - 0x8000), small.data(), small.size());
    std::memcpy(ram(kMode), mode.data(), mode.size());
  }
};

struct Fixture {
  u16 start_side = 0;
  u16 chars[2] = {2, 1};     // +0x00 of each record
  u16 opposite[2] = {1, 0};  // +0x02
  i8 flag402[2] = {0, 0};
  u8 mode = 3, byte812 = 0;
  u32 pause = 0;
  u16 kinds[2] = {7, 9};  // +0x2A
  bool pairing = false;   // an entry matching the two kinds
  u32 bits = 0;           // of 0x3712C0
};

void place(const Fixture& f) {
  for (u32 p = 0; p < 2; ++p) {
    const u32 r = record(p);
    for (u32 i = 0; i < 0x800; ++i) ram(r + i)[0] = static_cast<u8>(0x13 * p + 5 * i + 7);
    wr16(r + 0x00, f.chars[p]);
    wr16(r + 0x02, f.opposite[p]);
    wr16(r + 0x20, static_cast<u16>(p));
    wr16(r + 0x26, 0);
    wr16(r + 0x28, static_cast<u16>(0x8A00 + p));
    wr16(r + 0x2A, f.kinds[p]);
    wr16(r + 0x2E, 0);
    ram(r + 0x127)[0] = 0x5C;
    ram(r + 0x401)[0] = 0;
    ram(r + 0x402)[0] = static_cast<u8>(f.flag402[p]);
    wr16(r + 0xC4, static_cast<u16>(0xC400 + p));
    wr16(r + 0xB12C, 0xEEEE);
    wr16(r + 0xB132, 0x9999);
  }
  for (u32 off = 0; off < 0x120; off += 4) wr32(kSlots + off, 0xA0000000 + off);
  for (u32 i = 0; i < 11; ++i) wr32(kModeTable + 4 * i, i == 3 || i == 8 ? 0x3B5318 : 0x3B5320);
  for (u32 i = 0; i < 6; ++i) wr32(kTable + 4 * i, kHandlers[i]);
  std::memset(ram(kPairing), 0xFF, 28);  // the end entry
  if (f.pairing) {
    std::memset(ram(kPairing), 0, 28);
    wr16(kPairing + 0x00, f.kinds[0]);
    wr16(kPairing + 0x02, 0xFFFF);
    wr16(kPairing + 0x06, 0xFF10);
    wr16(kPairing + 0x08, 0x0020);
    wr16(kPairing + 0x0A, 0x0003);
    wr16(kPairing + 0x0C, f.kinds[1]);
    wr16(kPairing + 0x0E, 0xFFFF);
    wr16(kPairing + 0x12, 0x0030);
    wr16(kPairing + 0x14, 0xFF40);
    wr16(kPairing + 0x16, 0x0005);
    std::memset(ram(kPairing + 28), 0xFF, 28);
  }
  ram(kMode)[0] = f.mode;
  ram(kModeFlag)[0] = 0x77;
  ram(kByte812)[0] = f.byte812;
  wr16(kStartSide, f.start_side);
  wr32(kPause, f.pause);
  wr16(kState, 0);
  wr32(kTimer, 0x12345678);
  wr32(kWord7200, 0x7200);
  harness::script(0x367310, {.v0 = kV});
  harness::script(0x3712C0, {.v0 = f.bits});
  harness::script(0x3ADF30, {.v0 = 0});
}

// One frame from the memory as it stands, checked in the three modes; the
// memory is left as the plain run leaves it.
harness::Outcome frame(Memory& m) {
  m.save();
  return harness::checked_run(0x3B5328, {.init = from_marked(kSp, kGp, [&m](EeContext&) { m.restore(); }),
                                         .writes = kWrites});
}

u16 state() { return rd16(kState); }
i32 timer() { return static_cast<i32>(rd32(kTimer)); }

bool called(const harness::Outcome& o, u32 target) {
  for (const harness::StubCall& c : o.calls)
    if (c.target == target) return true;
  return false;
}
u32 count(const harness::Outcome& o, u32 target) {
  u32 n = 0;
  for (const harness::StubCall& c : o.calls) n += c.target == target;
  return n;
}
const harness::StubCall* first(const harness::Outcome& o, u32 target, u32 skip = 0) {
  for (const harness::StubCall& c : o.calls)
    if (c.target == target && skip-- == 0) return &c;
  return nullptr;
}

// The calls of the pair update 0x3B5270 outside mode 8.
const std::vector<u32> kPairUpdate = {0x341AE8, 0x371B18, 0x372BA8, 0x35C238, 0x366ED0, 0x3DB690};

TEST_F(Bout, AWholeBoutCountsNinetyOneFramesAHalfAndEndsInState5) {
  Fixture f;
  place(f);
  Memory m;
  // the set-up frame: side 0, the reload of player 0 from row 1 by player 1's +0x02
  harness::Outcome o = frame(m);
  EXPECT_EQ(state(), 1u);
  EXPECT_EQ(timer(), 89);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd16(kSide), 0u);
  EXPECT_EQ(rd16(kSaved), 0u);
  EXPECT_EQ(rd16(kPairFlag), 1u);
  EXPECT_EQ(rd16(kKeys), 0x8A00u);
  EXPECT_EQ(rd16(kKeys + 2), 0x8A01u);
  EXPECT_EQ(rd32(kWord7200), 2u);
  EXPECT_EQ(ram(kModeFlag)[0], 1u);  // mode 3 is in the fixture's set
  for (u32 p = 0; p < 2; ++p) {
    EXPECT_EQ(rd16(record(p) + 0xB132), 0u);
    EXPECT_EQ(ram(record(p) + 0x127)[0], 1u);
    EXPECT_EQ(rd16(record(p) + 0xC6), 0xC400u + p);
  }
  EXPECT_EQ(rd16(record(0) + 0x22), 2u * 0 + 1);  // 2c + o, c = player 1's +0x02 = 0
  const std::vector<u32> setup = {0x35C8D0, 0x3ADB98, 0x35C850, 0x368168, 0x3D31F8, 0x367310, 0x3AF540, 0x3AFDA8,
                                  0x34CB50, 0x373218, 0x373218, 0x368398, 0x368398, 0x3D22E0, 0x3D2330, 0x3465E0,
                                  0x344318, 0x3A82C8, 0x3A82C8, 0x3533E8};
  std::vector<u32> want = setup;
  std::vector<u32> running = {0x36DDD0, 0x372A88};
  running.insert(running.end(), kPairUpdate.begin(), kPairUpdate.end());
  running.push_back(0x3712C0);
  running.push_back(0x372A10);
  want.insert(want.end(), running.begin(), running.end());
  EXPECT_EQ(call_targets(o), want);
  const harness::StubCall* reload = first(o, 0x35C8D0);
  ASSERT_NE(reload, nullptr);
  EXPECT_EQ(reload->a[0], kP0);
  EXPECT_EQ(reload->a[1], slot_value(1, 0, 0));
  EXPECT_EQ(reload->a[2], slot_value(1, 0, 1));
  EXPECT_EQ(first(o, 0x3D31F8)->a[0], 0u);
  EXPECT_EQ(first(o, 0x3D31F8)->a[1], 2u);
  EXPECT_EQ(first(o, 0x367310)->a[0], 1u);
  EXPECT_EQ(first(o, 0x3AF540)->a[2], kV);
  EXPECT_EQ(first(o, 0x3AFDA8)->a[1], 1u);
  EXPECT_EQ(first(o, 0x3AFDA8)->a[2], kV);
  EXPECT_EQ(first(o, 0x3533E8)->a[0], 1u);
  // the standard placement on side 0: the view call (P1, P0, 1, 0) from 0x3B5150
  EXPECT_EQ(first(o, 0x3D2330)->a[0], kP1);
  EXPECT_EQ(static_cast<i32>(rd32(kP0 + 0x0C)), -1500);

  // frames 2-90 run the half; the 91st ends it
  for (u32 n = 2; n <= 90; ++n) {
    o = frame(m);
    ASSERT_EQ(state(), 1u) << n;
    ASSERT_EQ(timer(), 90 - static_cast<i32>(n)) << n;
    ASSERT_EQ(call_targets(o), running) << n;
  }
  o = frame(m);
  EXPECT_EQ(state(), 2u);
  EXPECT_EQ(timer(), -1);
  EXPECT_EQ(call_targets(o), kPairUpdate);  // only the pair update before the state changes
  EXPECT_EQ(ram(kModeFlag)[0], 0u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);

  // the side change: side 1 now; the old side reloaded by its own +0x00, then
  // player 1 from row 0 by player 0's +0x02
  o = frame(m);
  EXPECT_EQ(state(), 3u);
  EXPECT_EQ(timer(), 89);
  EXPECT_EQ(rd16(kSide), 1u);
  EXPECT_EQ(rd16(kSaved), 0u);
  EXPECT_EQ(count(o, 0x35C8D0), 2u);
  EXPECT_EQ(first(o, 0x35C8D0)->a[0], kP0);
  EXPECT_EQ(first(o, 0x35C8D0)->a[1], slot_value(0, 2, 0));  // row k, column its +0x00
  EXPECT_EQ(first(o, 0x35C8D0, 1)->a[0], kP1);
  EXPECT_EQ(first(o, 0x35C8D0, 1)->a[1], slot_value(0, 1, 0));  // row o, column player 0's +0x02
  EXPECT_EQ(rd16(record(0) + 0x22), 2u * 2 + 0);
  EXPECT_EQ(rd16(record(1) + 0x22), 2u * 1 + 0);
  EXPECT_EQ(count(o, 0x373390), 2u);
  EXPECT_EQ(first(o, 0x373390)->a[1], 8u);
  EXPECT_EQ(first(o, 0x3D2330)->a[0], kP0);  // 0x3B5150 on side 1
  EXPECT_EQ(first(o, 0x3D2330)->a[2], 0u);
  EXPECT_EQ(static_cast<i32>(rd32(kP0 + 0x0C)), 1500);  // placed for the new side
  EXPECT_EQ(rd32(kWord7200), 2u);
  EXPECT_TRUE(called(o, 0x372A10));

  for (u32 n = 2; n <= 90; ++n) {
    frame(m);
    ASSERT_EQ(state(), 3u) << n;
    ASSERT_EQ(timer(), 90 - static_cast<i32>(n)) << n;
  }
  o = frame(m);
  EXPECT_EQ(state(), 5u);
  EXPECT_EQ(timer(), -1);
  EXPECT_EQ(call_targets(o), kPairUpdate);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);

  // state 5: the other side of the saved one (1) reloaded, both records reset; 1 on this and later frames
  for (u32 n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    for (u32 p = 0; p < 2; ++p) {
      wr32(record(p) + 0x04, 0x4444);
      wr32(record(p) + 0x0C, 0xCCCC);
      ram(record(p) + 0x127)[0] = 0;
    }
    o = frame(m);
    EXPECT_EQ(state(), 5u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd16(kPairFlag), 0u);
    EXPECT_EQ(rd32(kWord7200), 0u);
    EXPECT_EQ(first(o, 0x35C8D0)->a[0], kP1);
    EXPECT_EQ(first(o, 0x35C8D0)->a[1], slot_value(1, 1, 0));  // row k, column its +0x00
    EXPECT_TRUE(called(o, 0x373038));
    for (u32 p = 0; p < 2; ++p) {
      EXPECT_EQ(ram(record(p) + 0x127)[0], 1u);
      for (u32 off : {0x04u, 0x0Cu, 0x51Cu, 0x524u, 0x6B8u, 0x6C0u}) EXPECT_EQ(rd32(record(p) + off), 0u) << off;
    }
    EXPECT_EQ(ram(kModeFlag)[0], 1u);
  }
}

TEST_F(Bout, TheTimerHoldsWhileThePauseWordIsSet) {
  Fixture f;
  f.pause = 0x80000000;
  place(f);
  Memory m;
  frame(m);
  EXPECT_EQ(timer(), 90);
  for (u32 n = 0; n < 100; ++n) {
    const harness::Outcome o = frame(m);
    ASSERT_EQ(state(), 1u);
    ASSERT_EQ(timer(), 90);
    ASSERT_FALSE(called(o, 0x372A88));
    ASSERT_TRUE(called(o, 0x36DDD0));
    ASSERT_TRUE(called(o, 0x372A10));
  }
}

// State 4 runs on into state 5's block without storing 5: the state stays 4,
// and each later frame repeats both reloads and returns 1.
TEST_F(Bout, Bit0x800EndsEitherHalfInState4WhichRunsOnInto5) {
  for (u32 half : {1u, 3u}) {
    SCOPED_TRACE(half);
    Fixture f;
    f.start_side = 0x8000;  // side 1
    place(f);
    Memory m;
    frame(m);
    if (half == 3) {
      wr32(kTimer, 0);
      frame(m);
      frame(m);
      ASSERT_EQ(state(), 3u);
    }
    harness::script(0x3712C0, {.v0 = 0xFFFFF800});
    harness::Outcome o = frame(m);
    EXPECT_EQ(state(), 4u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(called(o, 0x3BAA38));
    EXPECT_FALSE(called(o, 0x372A10));
    EXPECT_EQ(ram(kModeFlag)[0], 0u);
    // state 4 reloads the saved side (1) by its +0x00, then state 5 the other
    // one; neither stores a model index, each reads its record's (signed)
    const u16 index[2] = {rd16(record(0) + 0x22), rd16(record(1) + 0x22)};
    if (half == 1) {
      EXPECT_EQ(index[0], 0xB6B1u);  // the fixture's bytes, the sign bit set
    }
    for (u32 n = 0; n < 2; ++n) {
      o = frame(m);
      EXPECT_EQ(rd16(record(0) + 0x22), index[0]);
      EXPECT_EQ(rd16(record(1) + 0x22), index[1]);
      ASSERT_EQ(count(o, 0x367310), 2u);
      EXPECT_EQ(first(o, 0x367310)->a[0], sx(static_cast<u32>(static_cast<i16>(index[1]))));
      EXPECT_EQ(first(o, 0x367310, 1)->a[0], sx(static_cast<u32>(static_cast<i16>(index[0]))));
      EXPECT_EQ(first(o, 0x3AFDA8, 1)->a[0], 0u);
      EXPECT_EQ(first(o, 0x3AFDA8, 1)->a[1], sx(static_cast<u32>(static_cast<i16>(index[0]))));
      EXPECT_EQ(state(), 4u);
      EXPECT_EQ(timer(), 90);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
      ASSERT_EQ(count(o, 0x35C8D0), 2u);
      EXPECT_EQ(first(o, 0x35C8D0)->a[0], kP1);
      EXPECT_EQ(first(o, 0x35C8D0)->a[1], slot_value(1, 1, 0));
      EXPECT_EQ(first(o, 0x35C8D0, 1)->a[1], slot_value(0, 2, 0));
      EXPECT_EQ(first(o, 0x35C8D0, 1)->a[0], kP0);
    }
  }
}

// Negative +0x00 and +0x02 halfwords pick slot code words below the
// table's row (0x30 apart per step, signed), in every reload: the set-up's,
// the side change's and those of states 4 and 5.
TEST_F(Bout, NegativeColumnsPickTheSlotWordsBeforeTheirRow) {
  Fixture f;
  f.chars[0] = 0xFFFE;
  f.chars[1] = 0xFFFD;
  f.opposite[0] = 0xFFFF;
  f.opposite[1] = 0xFFFC;
  const auto col = [](u16 v) { return static_cast<u32>(static_cast<i32>(static_cast<i16>(v))); };
  const auto slots_below = [] {
    for (u32 off = 4; off <= 0x100; off += 4) wr32(kSlots - off, 0xA0000000 - off);
  };
  {
    SCOPED_TRACE("side 0");
    place(f);
    slots_below();
    Memory m;
    harness::Outcome o = frame(m);
    EXPECT_EQ(state(), 1u);
    ASSERT_NE(first(o, 0x35C8D0), nullptr);
    EXPECT_EQ(first(o, 0x35C8D0)->a[1], slot_value(1, col(f.opposite[1]), 0));
    EXPECT_EQ(first(o, 0x35C8D0)->a[2], slot_value(1, col(f.opposite[1]), 1));
    wr32(kTimer, 0);
    frame(m);
    o = frame(m);
    ASSERT_EQ(state(), 3u);
    ASSERT_EQ(count(o, 0x35C8D0), 2u);
    EXPECT_EQ(first(o, 0x35C8D0)->a[0], kP0);
    EXPECT_EQ(first(o, 0x35C8D0)->a[1], slot_value(0, col(f.chars[0]), 0));
    EXPECT_EQ(first(o, 0x35C8D0, 1)->a[0], kP1);
    EXPECT_EQ(first(o, 0x35C8D0, 1)->a[1], slot_value(0, col(f.opposite[0]), 0));
    EXPECT_EQ(first(o, 0x35C8D0, 1)->a[2], slot_value(0, col(f.opposite[0]), 1));
  }
  {
    SCOPED_TRACE("states 4 and 5");
    f.start_side = 0x8000;  // side 1
    place(f);
    slots_below();
    Memory m;
    frame(m);
    harness::script(0x3712C0, {.v0 = 0xFFFFF800});
    frame(m);
    ASSERT_EQ(state(), 4u);
    const harness::Outcome o = frame(m);
    ASSERT_EQ(count(o, 0x35C8D0), 2u);
    EXPECT_EQ(first(o, 0x35C8D0)->a[0], kP1);
    EXPECT_EQ(first(o, 0x35C8D0)->a[1], slot_value(1, col(f.chars[1]), 0));
    EXPECT_EQ(first(o, 0x35C8D0, 1)->a[0], kP0);
    EXPECT_EQ(first(o, 0x35C8D0, 1)->a[1], slot_value(0, col(f.chars[0]), 0));
    EXPECT_EQ(first(o, 0x35C8D0, 1)->a[2], slot_value(0, col(f.chars[0]), 1));
  }
}

// The side change with the new opponent flagged (+0x402) keeps the new
// side's record from its reload; in mode 8 it also calls 0x3E9530 with -90.
TEST_F(Bout, TheSideChangeWithAFlaggedOpponentAndMode8) {
  Fixture f;
  place(f);
  Memory m;
  frame(m);
  wr32(kTimer, 0);
  frame(m);
  ASSERT_EQ(state(), 2u);
  ram(record(0) + 0x402)[0] = 0x80;
  ram(kMode)[0] = 8;
  const harness::Outcome o = frame(m);
  EXPECT_EQ(state(), 3u);
  EXPECT_EQ(rd16(kSide), 1u);
  ASSERT_EQ(count(o, 0x35C8D0), 1u);
  EXPECT_EQ(first(o, 0x35C8D0)->a[0], kP0);
  EXPECT_EQ(ram(record(1) + 0x127)[0], 0u);
  ASSERT_EQ(count(o, 0x3E9530), 1u);
  EXPECT_EQ(first(o, 0x3E9530)->a[0], sx(0xFFFFFFA6));
}

TEST_F(Bout, Mode8EndsTheFirstHalfInState4WhenTheByte0x43B812Is1) {
  const struct {
    u8 mode, byte812;
    u16 next;
  } cases[] = {{8, 1, 4}, {8, 0, 2}, {8, 2, 2}, {3, 1, 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int{k.mode} << " " << int{k.byte812});
    Fixture f;
    f.mode = k.mode;
    f.byte812 = k.byte812;
    place(f);
    Memory m;
    const harness::Outcome o = frame(m);
    EXPECT_EQ(called(o, 0x3E9530), k.mode == 8);
    if (k.mode == 8) {
      EXPECT_EQ(first(o, 0x3E9530)->a[0], sx(static_cast<u32>(-90)));
    }
    wr32(kTimer, 0);
    frame(m);
    EXPECT_EQ(state(), k.next);
  }
}

TEST_F(Bout, AFlaggedOpponentKeepsTheRecordFromItsReload) {
  // Q+0x402 set: R's +0x127 is cleared before the reload test, so no reload,
  // and the pairing search then answers 0 (standard placement)
  Fixture f;
  f.flag402[1] = -1;
  f.pairing = true;
  place(f);
  Memory m;
  const harness::Outcome o = frame(m);
  EXPECT_FALSE(called(o, 0x35C8D0));
  EXPECT_EQ(ram(record(0) + 0x127)[0], 0u);
  EXPECT_EQ(ram(record(1) + 0x127)[0], 1u);
  EXPECT_EQ(rd32(record(0) + 0xB12C), 0u);
  EXPECT_EQ(static_cast<i32>(rd32(kP0 + 0x04)), -500);  // the standard placement
  EXPECT_EQ(state(), 1u);
}

TEST_F(Bout, AMatchingPairingEntryPlacesThePairAndTheViewFollowsTheSide) {
  for (u16 side : {0, 1}) {
    SCOPED_TRACE(side);
    Fixture f;
    f.start_side = side;
    f.pairing = true;
    place(f);
    Memory m;
    const harness::Outcome o = frame(m);
    EXPECT_EQ(rd32(record(0) + 0xB12C), kPairing);
    EXPECT_EQ(static_cast<i32>(rd32(kP0 + 0x04)), -0xF0);  // from the entry
    const harness::StubCall* view = first(o, 0x3D2330);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->a[0], side ? kP0 : kP1);
    EXPECT_EQ(view->a[1], side ? kP1 : kP0);
    EXPECT_EQ(view->a[2], side ? 0u : 1u);
    EXPECT_EQ(view->a[3], 1u);
    EXPECT_EQ(first(o, 0x3D22E0)->a[2], 90u);
    EXPECT_EQ(ram(record(side) + 0x127)[0], 1u);
  }
  // a kind-19 player facing a +0x2E of 0x6C: the opponent test clears R's flag
  Fixture f;
  f.kinds[0] = 19;
  f.pairing = true;
  place(f);
  wr16(record(1) + 0x2E, 0x6C);
  Memory m;
  frame(m);
  EXPECT_EQ(ram(record(0) + 0x127)[0], 0u);
  EXPECT_EQ(ram(record(1) + 0x127)[0], 1u);
}

TEST_F(Bout, TheSideChangeWithAMatchingEntryTurnsTheViewToTheNewSide) {
  for (u16 start : {0, 1}) {
    SCOPED_TRACE(start);
    Fixture f;
    f.start_side = start;
    f.pairing = true;
    place(f);
    Memory m;
    frame(m);
    wr32(kTimer, 0);
    frame(m);
    ASSERT_EQ(state(), 2u);
    const harness::Outcome o = frame(m);
    EXPECT_EQ(state(), 3u);
    const u16 side = start ^ 1;
    EXPECT_EQ(rd16(kSide), side);
    const harness::StubCall* view = first(o, 0x3D2330);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->a[0], side ? kP0 : kP1);
    EXPECT_EQ(view->a[1], side ? kP1 : kP0);
    EXPECT_EQ(view->a[2], side ? 0u : 1u);
    EXPECT_EQ(view->a[3], 1u);
    EXPECT_EQ(rd32(record(0) + 0xB12C), kPairing);
    EXPECT_EQ(rd32(record(1) + 0xB12C), kPairing + 0x0C);
    EXPECT_EQ(static_cast<i32>(rd32(kP0 + 0x04)), -0xF0);  // placed from the entry, not 500 apart
  }
}

TEST_F(Bout, StatesOutsideTheTableReturn0WithoutACall) {
  for (u16 s : {6, 7, 0xFFFF, 0x8000}) {
    SCOPED_TRACE(s);
    place({});
    const harness::Outcome o = run(0x3B5328, [&](EeContext&) {
      place({});
      wr16(kState, s);
    }, kWrites);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(rd16(kState), s);
    EXPECT_EQ(o.cycles, 32u);  // to the bound test (19), the end (13)
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, sp, gp, ra}));
  }
}

// One running frame of either half: any non-zero pause word, 1 or one with
// the top bit set, holds the timer and skips 0x372A88; zero counts down.
TEST_F(Bout, EitherHalfHoldsTheTimerForAnyNonZeroPauseWord) {
  for (const u16 st : {u16{1}, u16{3}})
    for (const u32 pause : {0u, 1u, 0x80000000u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(testing::Message() << st << " " << pause);
      Fixture f;
      f.pause = pause;
      const harness::Setup s{.init = from_marked(kSp, kGp,
                                                 [&](EeContext&) {
                                                   place(f);
                                                   wr16(kState, st);
                                                   wr32(kTimer, 50);
                                                 }),
                             .writes = kWrites};
      const harness::Outcome o = harness::checked_run(0x3B5328, s);
      EXPECT_EQ(state(), st);
      EXPECT_EQ(timer(), pause == 0 ? 49 : 50);
      EXPECT_EQ(rd32(kPause), pause);
      EXPECT_EQ(called(o, 0x372A88), pause == 0);
      EXPECT_TRUE(called(o, 0x36DDD0));
      EXPECT_EQ(harness::own_cycles(0x3B5328, 0x3B5328, 0x3B5C10, s).own, pause == 0 ? 67u : 65u);
    }
}

TEST_F(Bout, ItsOwnChargesFollowThePlacedLayout) {
  const struct {
    const char* what;
    u16 state;
    i32 timer;
    u32 pause, bits;
    u8 mode, byte812;
    u64 own;
  } cases[] = {
      {"the set-up frame, running on into state 1", 0, 0, 0, 0, 3, 0, 193},
      {"state 4, running on into state 5", 4, 0, 0, 0, 3, 0, 161},
      {"state 5", 5, 0, 0, 0, 3, 0, 119},
      {"running", 1, 50, 0, 0, 3, 0, 67},
      {"running, paused", 1, 50, 1, 0, 3, 0, 65},
      {"bit 0x800", 1, 50, 0, 0x800, 3, 0, 66},
      {"the timer out", 1, 0, 0, 0, 3, 0, 55},
      {"the timer out in mode 8", 1, 0, 0, 0, 8, 0, 59},
      {"the timer out in mode 8, 0x43B812 = 1", 1, 0, 0, 0, 8, 1, 60},
      {"second half running", 3, 50, 0, 0, 3, 0, 67},
      {"second half, the timer out", 3, 0, 0, 0, 3, 0, 24 + 7 + 2 + 2 + 4 + 13},
      {"second half, bit 0x800", 3, 50, 0, 0x800, 3, 0, 24 + 7 + 2 + 5 + 3 + 2 + 3 + 2 + 1 + 4 + 13},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Fixture f;
    f.pause = k.pause;
    f.bits = k.bits;
    f.mode = k.mode;
    f.byte812 = k.byte812;
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&](EeContext&) {
                                                 place(f);
                                                 wr16(kState, k.state);
                                                 wr32(kTimer, static_cast<u32>(k.timer));
                                               }),
                           .writes = kWrites};
    EXPECT_EQ(harness::own_cycles(0x3B5328, 0x3B5328, 0x3B5C10, s).own, k.own);
  }
}

TEST_F(Bout, ATableWordThatIsNoEntryLeavesThroughTheDispatcher) {
  const harness::Outcome o = halting_run::run(0x3B5328, {.init = from_marked(kSp, kGp,
                                                                              [](EeContext&) {
                                                                                place({});
                                                                                wr16(kState, 2);
                                                                                wr32(kTable + 8, 0x3B5394);
                                                                              }),
                                                          .writes = kWrites});
  EXPECT_NE(ps2::halt_reason().find("0x003B5394"), std::string::npos) << ps2::halt_reason();
  EXPECT_TRUE(o.calls.empty());
}

TEST_F(Bout, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B5328, 0x3B5C10}});
  EXPECT_EQ(entries.size() - 1, 102u);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         place({});
                                         wr16(kState, 1);
                                         wr32(kTimer, 20);
                                         // the registers a handler reads, as the routine's head sets them
                                         c.gpr[s4].lo = kP0;
                                         c.gpr[s5].lo = kP1;
                                         c.gpr[s6].lo = 0x880000;
                                         c.gpr[s7].lo = 0x440000;
                                         c.gpr[s0].lo = kP0;
                                         c.gpr[s1].lo = 0;
                                         c.gpr[s3].lo = kP1;
                                         c.gpr[fp].lo = kP0 ^ kP1;
                                       }),
                   .writes = kWrites,
                   .frame = 0xB0};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

TEST_F(Bout, EntriesOutsideTheWrittenRoutinesStillMiss) {
  EXPECT_EQ(expect_misses_outside<L>(written()), L::count - (written().size() - 1));
}

}  // namespace
