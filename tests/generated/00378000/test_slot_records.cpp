// The slot records and request records of unit 0x378000 (compiled with the
// harness probes): the clears, the start from a side block, the request fill
// and the two state steps with their jump tables. Unit 0x368000 runs real for
// the descriptor addresses; every other unit is a recording stub. The jump
// tables, side blocks and descriptors are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/common/settings_records.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
namespace cs = collision_slots;
using L = kit::UnitInfo<0x378000>;

// kClearRest sits 0x10 bytes, four instructions, into kClearAll and is also an entry of its own. A
// call to kClearAll runs on into it, so the expected costs are 4 + 19 and 19 cycles.
constexpr u32 kClearBoth = 0x378018, kClearAll = 0x378068, kClearRest = 0x378078, kStart = 0x3780C8,
              kStepFirst = 0x378150, kFill = 0x378368, kStepSecond = 0x378398;
// Callees outside the unit, which the harness answers with stubs. The tests see them through the
// recorded calls, and kStepTest's answer in v0 is scripted because the second step branches on it.
constexpr u32 kRequest = 0x374CD8, kSideCall = 0x3A8C50, kStepTest = 0x3AA5E8;
constexpr u32 kSp = 0x1F0000, kGp = 0x5FD0F0;
constexpr u32 kBlock0 = 0x879640, kBlockStride = 0xB8A0;
// Blocks lie at a fixed stride, so block(1) is 0x879640 + 0xB8A0 = 0x884EE0.
constexpr u32 block(u32 i) { return kBlock0 + kBlockStride * i; }
constexpr u32 slot(u32 side) { return cs::kSlots + cs::kSlotBytes * side; }
constexpr u32 request(u32 side) { return cs::kRequests + cs::kRequestBytes * side; }
// Descriptors are 0x34 bytes each and a block holds the address, not the number:
// descriptor(0x104F) is 0x531EA0 + 0x3500C = 0x566EAC.
constexpr u32 descriptor(u32 n) { return 0x531EA0 + 0x34 * n; }
// The five descriptors the first step identifies and the type of each.
constexpr u32 kIdentified[5] = {0x104F, 0x1051, 0x1053, 0x1A48, 0x1054};
// Parallel to kIdentified, so both arrays must change together. 0x1051 and 0x1053 share type 2.
// The order matters too: the expected cost grows by 4 cycles with the index.
constexpr u32 kIdentifiedType[5] = {1, 2, 2, 3, 4};
constexpr i32 kPos[3] = {-5, 0x12345678, 7};

// The tables' words: type 0 to the range check or the counter, 1-4 the
// handler blocks.
constexpr u32 kFirstTable[5] = {0x37831C, 0x3782D8, 0x3782E8, 0x3782F8, 0x378308};
// Same layout as kFirstTable, with the slot's type as index. The two steps have separate handler
// blocks, so the words differ although the types mean the same handlers.
constexpr u32 kSecondTable[5] = {0x3784AC, 0x378474, 0x378484, 0x378494, 0x3784A4};

// The records, the block's points and the request block the handlers' points
// may fill.
harness::Spans writes_for(u32 blk) {
  // These spans are the writes a step is allowed to make. Both sides' records are listed, so a
  // write to the wrong side passes this list and has to be caught by the tests' own checks of the
  // other record.
  return {{cs::kSlots, 2 * cs::kSlotBytes},
          {cs::kRequests, 2 * cs::kRequestBytes},
          {blk + cs::kBlockPoints, 24},
          {0x8A7AB0, 0x18}};
}

// Called from place(), so each run gets good tables again even after a test has put a bad word
// into one.
void place_tables() {
  for (u32 i = 0; i < 5; ++i) {
    wr32(cs::kHandlersFirst + 4 * i, kFirstTable[i]);
    wr32(cs::kHandlersSecond + 4 * i, kSecondTable[i]);
  }
}

// Both slot records and request records, and the block's points, each byte
// its own; every block field the steps read set to a qualifying value.
struct Block {
  // Index and side are separate fields of the fixture, and the start test pairs block 3 with side
  // 1. The record therefore has to be found by the side stored in the block, not by the block's
  // index.
  u32 index = 1;
  i16 side = 1;
  i16 kind_state = 29;
  u8 enable = 1;
  u32 desc = 0x104F;
  u8 codes[4] = {24, 0, 0, 0};
  // Both bounds are inclusive and compared as unsigned bytes against the signed h: with 10 and 20
  // the cases h = 10 and h = 20 pass, while 9, 21 and -1 fail.
  u8 lo = 10, hi = 20;
  i16 h = 15;
};

void place(const Block& b) {
  // A single run from kSlots fills both slot records and then both request records, so it relies
  // on the requests following directly after the slots.
  for (u32 i = 0; i < 2 * cs::kSlotBytes + 2 * cs::kRequestBytes; ++i) *ram(cs::kSlots + i) = static_cast<u8>(0x40 + i);
  const u32 blk = block(b.index);
  // The zeroing has to come before the field writes below. It also means that a block field not
  // set here reads as 0.
  std::memset(ram(blk), 0, 0x800);
  for (u32 i = 0; i < 24; ++i) *ram(blk + cs::kBlockPoints + i) = static_cast<u8>(0x90 + i);
  wr16(blk + cs::kSide, static_cast<u16>(b.side));
  wr16(blk + cs::kKindState, static_cast<u16>(b.kind_state));
  *ram(blk + cs::kEnable) = b.enable;
  wr32(blk + cs::kDescriptor, descriptor(b.desc));
  wr16(blk + cs::kHeight, static_cast<u16>(b.h));
  for (u32 i = 0; i < 3; ++i) wr32(blk + cs::kPosition + 4 * i, static_cast<u32>(kPos[i]));
  const u32 d = descriptor(b.desc);
  for (u32 i = 0; i < 4; ++i) *ram(d + cs::kCodes + i) = b.codes[i];
  *ram(d + cs::kLow) = b.lo;
  *ram(d + cs::kHigh) = b.hi;
  place_tables();
}

// Builds the setup for a routine that takes a block address in a0. The step tests hand the same
// setup to checked_run and to own_cycles, so init has to lay down the whole state afresh and must
// not depend on what a previous run left.
harness::Setup setup_for(const Block& b, std::function<void(EeContext&)> more) {
  const u32 blk = block(b.index);
  // The lambda takes b, blk and more by value because the returned setup outlives this function's
  // parameters; several callers pass a temporary Block.
  return {.init = from_marked(kSp, kGp,
                              [b, blk, more](EeContext& c) {
                                place(b);
                                c.gpr[a0].lo = blk;
                                // Runs after place(), so what a test writes here wins over the
                                // pattern, and a test needs to set just the words its case depends
                                // on.
                                more(c);
                              }),
          .memory = {{ram(cs::kSlots), 2 * cs::kSlotBytes + 2 * cs::kRequestBytes}, {ram(blk), 0x800}},
          .writes = writes_for(blk)};
}

// A slot record as it stands after the start: state and type as given, the
// points at the position, every other word 0.
std::vector<u8> started_slot(u32 state, u32 type) {
  // Starting from zeros makes the comparison cover the full record: a word the start forgot to
  // clear shows up as a leftover of place()'s pattern.
  std::vector<u8> r(cs::kSlotBytes, 0);
  auto put = [&r](u32 off, u32 v) { std::memcpy(&r[off], &v, 4); };
  put(cs::kState, state);
  put(cs::kType, type);
  for (u32 i = 0; i < 3; ++i) {
    put(cs::kPoint1 + 4 * i, static_cast<u32>(kPos[i]));
    put(cs::kPoint2 + 4 * i, static_cast<u32>(kPos[i]));
  }
  return r;
}

std::vector<u8> bytes(u32 addr, u32 n) { return std::vector<u8>(ram(addr), ram(addr) + n); }

// A word of a slot record as place() left it.
u32 placed_word(u32 side, u32 off) {
  u32 v = 0;
  // Rebuilds the little-endian word from the fill pattern, with the same wrap to a byte. For side
  // 1 and offset 4 the first byte is 0x40 + 0x50 + 4 = 0x94, so the word is 0x97969594.
  for (u32 i = 0; i < 4; ++i) v |= static_cast<u32>(static_cast<u8>(0x40 + cs::kSlotBytes * side + off + i)) << (8 * i);
  return v;
}

class SlotRecords : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

// ---- clears, start and fill ---------------------------------------------------------------

TEST_F(SlotRecords, ClearingBothRecordsClearsEveryWordAndNothingBeside) {
  // The fill reaches 0x10 bytes past the records at both ends. A loop that began a word too low or
  // ran a pass too far would damage those 0xAA bytes.
  const harness::Setup s{
      .init =
          from_marked(kSp, [](EeContext&) { std::memset(ram(cs::kSlots - 0x10), 0xAA, 2 * cs::kSlotBytes + 0x20); }),
      .memory = {{ram(cs::kSlots - 0x10), 2 * cs::kSlotBytes + 0x20}},
      .writes = {{cs::kSlots, 2 * cs::kSlotBytes}}};
  const harness::Outcome o = harness::checked_run(kClearBoth, s);
  EXPECT_EQ(bytes(cs::kSlots, 2 * cs::kSlotBytes), std::vector<u8>(2 * cs::kSlotBytes, 0));
  EXPECT_EQ(bytes(cs::kSlots - 0x10, 0x10), std::vector<u8>(0x10, 0xAA));
  EXPECT_EQ(bytes(cs::kSlots + 2 * cs::kSlotBytes, 0x10), std::vector<u8>(0x10, 0xAA));
  u32 record_stores = 0;
  // Counts just the stores that land in the two records, 0xA0 bytes or 40 words. All 40 words end
  // up 0 and there are 40 stores, so no word is written twice.
  for (const harness::Span& st : o.stores) record_stores += st.addr >= cs::kSlots && st.addr < cs::kSlots + 0xA0;
  EXPECT_EQ(record_stores, 2u * 20u);
  // 8 to the loop, two passes of the call block and the test (3 + 3), the
  // epilogue 5; each clear 4 + 19.
  EXPECT_EQ(o.cycles, 8u + 2u * 6u + 5u + 2u * (4u + 19u));
  // The list names the registers exempt from the check, not the ones that must survive. v0 is in
  // it, for example, although the clear returns the record's address there.
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, sp, gp, ra}));
}

TEST_F(SlotRecords, TheClearFromWordEightKeepsStateAndType) {
  const struct {
    const char* what;
    u32 routine;
    bool clears_head;
    u64 cycles;
  } cases[] = {{"0x378068 clears all 20 words", kClearAll, true, 4 + 19},
               {"0x378078 keeps +0 and +4", kClearRest, false, 19}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u32 rec = slot(1);
    const harness::Setup s{.init = from_marked(kSp,
                                               [rec](EeContext& c) {
                                                 // Both records are filled but a0 names the second
                                                 // one, so the first serves as a control for stores
                                                 // below the record.
                                                 std::memset(ram(cs::kSlots), 0xAA, 2 * cs::kSlotBytes);
                                                 c.gpr[a0].lo = rec;
                                               }),
                           .memory = {{ram(cs::kSlots), 2 * cs::kSlotBytes}},
                           .writes = {{rec, cs::kSlotBytes}}};
    const harness::Outcome o = harness::checked_run(k.routine, s);
    std::vector<u8> want(cs::kSlotBytes, 0);
    // The later entry skips the two head stores, so the first 8 bytes, state and type, keep their
    // fill.
    if (!k.clears_head) std::memset(want.data(), 0xAA, 8);
    EXPECT_EQ(bytes(rec, cs::kSlotBytes), want);
    EXPECT_EQ(bytes(slot(0), cs::kSlotBytes), std::vector<u8>(cs::kSlotBytes, 0xAA));
    // +0x4C first, then upward.
    ASSERT_EQ(o.stores.size(), k.clears_head ? 20u : 18u);
    // With the head cleared, stores 0 and 1 are the words +0 and +4, which moves the +0x4C store
    // to index 2. After it come the 17 words from +0x08 to +0x48, making 18 without the head and
    // 20 with it.
    EXPECT_EQ(o.stores[k.clears_head ? 2 : 0].addr, rec + 0x4C);
    EXPECT_EQ(o.stores.back().addr, rec + 0x48);
    EXPECT_EQ(o.cycles, k.cycles);
    if (k.clears_head) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, rec);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, sp, ra}));
    } else {
      // v0 is missing from this exemption list, so entering at 0x378078 must leave it as it was;
      // the return value belongs to the four instructions before that entry.
      EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, sp, ra}));
    }
  }
}

TEST_F(SlotRecords, TheStartPlacesBothPointsAtTheBlocksPosition) {
  for (const auto& [index, side] : {std::pair<u32, i16>{0, 0}, {3, 1}}) {
    SCOPED_TRACE(index);
    Block b{.index = index, .side = side};
    const harness::Outcome o = harness::checked_run(kStart, setup_for(b, [](EeContext&) {}));
    // State and type as placed, the rest cleared and the points set.
    EXPECT_EQ(bytes(slot(side), cs::kSlotBytes), started_slot(placed_word(side, 0), placed_word(side, 4)));
    // The other side's record untouched.
    EXPECT_EQ(*ram(slot(1 - side) + 0x20), static_cast<u8>(0x40 + cs::kSlotBytes * (1 - side) + 0x20));
    const u32 blk = block(index);
    for (u32 i = 0; i < 3; ++i) {
      EXPECT_EQ(rd32(blk + cs::kBlockPoints + 4 * i), static_cast<u32>(kPos[i]));
      EXPECT_EQ(rd32(blk + cs::kBlockPoints + 12 + 4 * i), static_cast<u32>(kPos[i]));
    }
    // The block's stores in their order: +0x190, +0x1A4, +0x194, +0x198, +0x19C, +0x1A0.
    std::vector<u32> block_stores;
    for (const harness::Span& st : o.stores)
      if (st.addr >= blk && st.addr < blk + 0x800) block_stores.push_back(st.addr - blk);
    // The order is part of the contract here, not just the result: the last word of the second
    // point is stored right after the first word of the first point.
    EXPECT_EQ(block_stores, (std::vector<u32>{0x190, 0x1A4, 0x194, 0x198, 0x19C, 0x1A0}));
    // The 19 is the cost of the clear from word eight. Because the start uses that entry, the
    // state and type set before the call survive it.
    EXPECT_EQ(o.cycles, 13u + 20u + 19u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
  }
}

TEST_F(SlotRecords, TheRequestFillBySideBit) {
  // Bit 0 of a0 alone picks the record: 3 is odd and selects side 1, 0xFFFFFFFE is even and
  // selects side 0. Larger or negative values therefore never address outside the two records.
  const struct {
    u64 a0;
    u32 record;
  } cases[] = {{0, request(0)}, {1, request(1)}, {3, request(1)}, {sx(0xFFFFFFFE), request(0)}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.a0);
    const u64 side = k.a0;
    const harness::Setup s{.init = from_marked(kSp,
                                               [side](EeContext& c) {
                                                 std::memset(ram(cs::kRequests), 0xAA, 2 * cs::kRequestBytes);
                                                 c.gpr[a0].lo = side;
                                                 c.gpr[a1].lo = 0x12345;  // the halves' low 16 bits
                                                 c.gpr[a2].lo = sx(0xFFFF8001);
                                               }),
                           .memory = {{ram(cs::kRequests), 2 * cs::kRequestBytes}},
                           .writes = {{cs::kRequests, 2 * cs::kRequestBytes}}};
    const harness::Outcome o = harness::checked_run(kFill, s);
    EXPECT_EQ(rd16(k.record + cs::kRequestType), 0x2345u);
    EXPECT_EQ(rd16(k.record + cs::kRequestCount), 0u);
    EXPECT_EQ(rd16(k.record + cs::kRequestLimit), 0x8001u);
    const u32 other = k.record == request(0) ? request(1) : request(0);
    EXPECT_EQ(bytes(other, cs::kRequestBytes), std::vector<u8>(cs::kRequestBytes, 0xAA));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.record);
    // The record's offset comes from a multiply, and its product stays behind in LO with HI at 0.
    // Both are compared, so the routine has to leave them as the multiply does.
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    EXPECT_EQ(o.ctx.lo.lo, k.record - cs::kRequests);
    EXPECT_EQ(o.cycles, 12u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, sp, ra}));
  }
}

// ---- the first state step -----------------------------------------------------------------

struct FirstCase {
  const char* what;
  Block b;
  u32 state, type;  // the slot's words before
  // a1 decides whether an active slot goes through the handler table. With 0 the handler is
  // skipped, but the range check still runs and can stop the slot, and a slot in state 0 starts
  // regardless.
  u64 run;          // a1
  // Expected:
  u32 state_after;
  u32 type_after;  // placed: the record's own bytes
  bool started;
  u64 own;  // the step's own charges
};

// A value outside the handler types 0 to 4, so a type word the step should have left alone can be
// told from one it wrote.
constexpr u32 kPlacedType = 0x77;

TEST_F(SlotRecords, TheFirstStepStartsKeepsAndStops) {
  // The gates run in the order kind, enable, code 24, which the costs 24, 27 and 39 reflect;
  // failing one stores state 0 and leaves the type. In state 0 the range check precedes
  // identification, so an h out of range also leaves the type, while an unidentified descriptor
  // sets it to 0. In state 1 the handler comes before the range check. The kind -0x7FE3 is 0x801D,
  // whose low byte is 29, so it proves that the whole half is compared.
  std::vector<FirstCase> cases = {
      {"+0x2A not 29: stopped", {.kind_state = 28}, 1, 2, 1, 0, 2, false, 24},
      {"+0x2A negative: stopped", {.kind_state = -0x7FE3}, 1, 2, 1, 0, 2, false, 24},
      {"enable byte 0: stopped", {.enable = 0}, 1, 2, 1, 0, 2, false, 27},
      {"no code 24: stopped", {.codes = {23, 25, 0, 0xFF}}, 1, 2, 1, 0, 2, false, 39},
      {"state 0, h below lo: stopped, the type word left", {.h = 9}, 0, kPlacedType, 1, 0, kPlacedType, false,
       26 + 5 + 8 + 7},
      {"state 0, h above hi: stopped, the type word left", {.h = 21}, 0, kPlacedType, 1, 0, kPlacedType, false,
       26 + 5 + 3 + 8 + 4 + 1 + 6},
      {"state 0, h negative: below", {.lo = 0, .h = -1}, 0, kPlacedType, 1, 0, kPlacedType, false,
       26 + 5 + 8 + 7},
      {"state 0, an unidentified descriptor: type 0, state 0", {.desc = 0x1050}, 0, kPlacedType, 1, 0, 0, false,
       78},
      {"state 0 with a1 = 0 starts as well", {}, 0, kPlacedType, 0, 1, 1, true, 75},
      {"state 0, h = lo", {.h = 10}, 0, kPlacedType, 1, 1, 1, true, 75},
      {"state 0, h = hi, code 24 last", {.codes = {0, 0, 0, 24}, .h = 20}, 0, kPlacedType, 1, 1, 1, true, 75 + 9},
      {"state 0, code 24 second", {.codes = {0, 24, 0, 0}}, 0, kPlacedType, 1, 1, 1, true, 75 + 3},
      {"state 0, code 24 third", {.codes = {0, 0, 24, 0}}, 0, kPlacedType, 1, 1, 1, true, 75 + 6},
      // The range bytes are unsigned: 0x10..0xF0 holds h = 0xA0, and h = 0x50 is below 0x90.
      {"state 0, h = 0xA0 within 0x10..0xF0", {.lo = 0x10, .hi = 0xF0, .h = 0xA0}, 0, kPlacedType, 1, 1, 1, true, 75},
      {"state 0, h = 0x50 below 0x90", {.lo = 0x90, .hi = 0xF0, .h = 0x50}, 0, kPlacedType, 1, 0, kPlacedType, false,
       26 + 5 + 8 + 7},
      {"state 1, a1 = 0: kept", {}, 1, 3, 0, 1, 3, false, 48},
      {"state 1, a1 = 0, h above hi: stopped", {.h = 21}, 1, 3, 0, 0, 3, false, 49},
      {"state 1, type 0: the table's range check", {}, 1, 0, 1, 1, 0, false, 57},
      {"state 1, type 5: past the bound", {}, 1, 5, 1, 1, 5, false, 52},
      {"state 1, type -1: past the bound", {.h = 9}, 1, 0xFFFFFFFF, 1, 0, 0xFFFFFFFF, false, 49},
      {"state 2: the range check only", {}, 2, 1, 1, 2, 1, false, 48},
      {"state 2 out of range: stopped", {.h = 30}, 2, 1, 1, 0, 1, false, 49},
      {"state 2, h = 0xA0 within 0x90..0xF0", {.lo = 0x90, .hi = 0xF0, .h = 0xA0}, 2, 1, 1, 2, 1, false, 48},
      {"state 2, h = 0x50 below 0x90: stopped", {.lo = 0x90, .hi = 0xF0, .h = 0x50}, 2, 1, 1, 0, 1, false, 45},
  };
  // The descriptors are compared one after another, 4 cycles for each miss, so 0x1054 at index 4
  // costs 75 + 16 = 91.
  for (u32 i = 0; i < 5; ++i)
    cases.push_back({"state 0, an identified descriptor", {.desc = kIdentified[i]}, 0, kPlacedType, 1, 1,
                     kIdentifiedType[i], true, 75 + 4 * i});
  for (const FirstCase& k : cases) {
    SCOPED_TRACE(std::string(k.what) + " (descriptor " + std::to_string(k.b.desc) + ")");
    const u32 side = static_cast<u32>(k.b.side), rec = slot(side);
    const harness::Setup s = setup_for(k.b, [&k, rec](EeContext& c) {
      wr32(rec + cs::kState, k.state);
      wr32(rec + cs::kType, k.type);
      c.gpr[a1].lo = k.run;
    });
    const harness::Outcome o = harness::checked_run(kStepFirst, s);
    EXPECT_EQ(rd32(rec + cs::kState), k.state_after);
    EXPECT_EQ(rd32(rec + cs::kType), k.type_after);
    if (k.started) {
      EXPECT_EQ(bytes(rec, cs::kSlotBytes), started_slot(1, k.type_after));
      // The start makes both calls in this order. The check is an ASSERT because the lines below
      // index into the recorded calls.
      ASSERT_EQ(call_targets(o), (std::vector<u32>{kRequest, kSideCall}));
      EXPECT_EQ(o.calls[0].a[0], 0x45u);
      EXPECT_EQ(o.calls[0].a[1], 0u);
      EXPECT_EQ(o.calls[1].a[0], side);
    } else {
      EXPECT_TRUE(o.calls.empty());
      // Only the state word may have changed.
      for (u32 off = 8; off < cs::kSlotBytes; off += 4) EXPECT_EQ(rd32(rec + off), placed_word(side, off));
    }
    // The range ends where kFill begins, so only cycles charged inside the step count. The start
    // at 0x3780C8 and the callees fall outside it.
    EXPECT_EQ(harness::own_cycles(kStepFirst, kStepFirst, 0x378368, s).own, k.own);
    // Stopped at the kind test, v1 still holds the signed half it was given.
    if (k.b.kind_state != 29) {
      // The half is sign-extended to the full register: -0x7FE3 must read 0xFFFFFFFFFFFF801D, not
      // 0x801D.
      EXPECT_EQ(o.ctx.gpr[v1].lo, static_cast<u64>(static_cast<i64>(k.b.kind_state)));
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // With the caller-saved registers exempt, what is left to check is mainly s0 to s7, which the
    // step uses and must restore.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, at, sp, gp, ra}));
  }
}

// A started slot of block 0 (side 0) and a side half of -1 would address
// below the records: only the side's own record is written.
TEST_F(SlotRecords, TheFirstStepWorksOnTheSidesOwnRecord) {
  // The default Block is on side 1, so this case covers the mirror image: side 0 starts, with type
  // 3 from descriptor 0x1A48, and record 1 must keep its pattern.
  Block b{.index = 0, .side = 0, .desc = 0x1A48};
  const harness::Setup s = setup_for(b, [](EeContext& c) {
    wr32(slot(0), 0);
    c.gpr[a1].lo = 1;
  });
  const harness::Outcome o = harness::checked_run(kStepFirst, s);
  EXPECT_EQ(bytes(slot(0), cs::kSlotBytes), started_slot(1, 3));
  for (u32 off = 0; off < cs::kSlotBytes; off += 4) EXPECT_EQ(rd32(slot(1) + off), placed_word(1, off));
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kRequest, kSideCall}));
  EXPECT_EQ(o.calls[1].a[0], 0u);
}

// Types 1-4 of an active slot run their handler from the block the table
// names (told apart by the first callee and the scale mode each stores);
// the step goes on after it.
constexpr u32 kFirstCallee[4] = {0x3ABCD0, 0x3ABCD0, 0x357F18, 0x357F58};
// Neither value is enough alone: types 1 and 2 share a first callee, types 2 and 3 share a mode.
// The pair of callee and mode is different for each of the four types.
constexpr u32 kScaleMode[4] = {0, 1, 1, 0};

TEST_F(SlotRecords, TheFirstStepRunsTheTypesHandler) {
  for (u32 type = 1; type <= 4; ++type) {
    SCOPED_TRACE(type);
    const harness::Setup s = setup_for({}, [type](EeContext& c) {
      wr32(slot(1) + cs::kState, 1);
      wr32(slot(1) + cs::kType, type);
      wr32(slot(1) + cs::kPhase, 5);  // the phased handler's common part only
      c.gpr[a1].lo = 1;
    });
    const harness::Outcome o = harness::checked_run(kStepFirst, s);
    ASSERT_FALSE(o.calls.empty());
    EXPECT_EQ(o.calls[0].target, kFirstCallee[type - 1]);
    EXPECT_EQ(rd32(slot(1) + cs::kScaleMode), kScaleMode[type - 1]);
    // The default h of 15 lies within 10 to 20, so the range check after the handler leaves the
    // slot active.
    EXPECT_EQ(rd32(slot(1) + cs::kState), 1u);
    // Type 4's block is the last one before the address type 0 jumps to, and it costs one cycle
    // less than the others.
    EXPECT_EQ(harness::own_cycles(kStepFirst, kStepFirst, 0x378368, s).own, type == 4 ? 62u : 63u);
  }
}

// A table word that names no entry leaves through the dispatcher.
TEST_F(SlotRecords, ATableWordWithoutAnEntryLeavesThroughTheDispatcher) {
  for (const auto& [routine, table] : {std::pair<u32, u32>{kStepFirst, cs::kHandlersFirst}, {kStepSecond, cs::kHandlersSecond}}) {
    SCOPED_TRACE(routine);
    const harness::Setup s = setup_for({}, [table](EeContext& c) {
      wr32(slot(1) + cs::kState, 1);
      wr32(slot(1) + cs::kType, 2);
      // Offset 8 is the entry of type 2. 0x3782DC lies one instruction inside type 1's block, so
      // it is a plausible code address but not an entry.
      wr32(table + 8, 0x3782DC);
      c.gpr[a1].lo = 1;
    });
    halting_run::run(routine, s, halting_run::missing_code(0x3782DC, 0x1000));
  }
}

// ---- the second state step ----------------------------------------------------------------

struct SecondCase {
  const char* what;
  i16 kind_state;
  // The type is compared unsigned against the table's bound. A signed compare would let 0x80000001
  // through, and scaling it by 4 in 32 bits gives offset 4, the handler of type 1.
  u32 state, type;
  i16 q_type, q_count, q_limit;
  u64 answer;  // 0x3AA5E8's v0
  // Expected:
  u32 state_after, type_after;
  u16 q_type_after, q_count_after, q_limit_after;
  std::vector<u32> calls;
  u64 own;
};

TEST_F(SlotRecords, TheSecondStepStartsCountsAndStops) {
  const u16 kT = 0x1111;
  // In state 0 a request of 1 to 4 becomes the slot's type and is zeroed; anything else gives type
  // 0 and stays in place. In state 1 an answer of 0 from 0x3AA5E8 raises the counter, which is
  // then compared signed with the limit. Once it is no longer below, the state, counter and limit
  // all become 0: counter 0 with limit 1 gives 1 and stops, while 0x7FFF becomes 0x8000, negative,
  // and goes on.
  const std::vector<SecondCase> cases = {
      {"+0x2A not 29: stopped", 30, 1, 2, 3, 4, 5, 0, 0, 2, 3, 4, 5, {}, 28},
      {"+0x2A negative: stopped", -0x7FE3, 1, 2, 3, 4, 5, 0, 0, 2, 3, 4, 5, {}, 28},
      {"state 0, request 0: type 0", 29, 0, kPlacedType, 0, 4, 5, 0, 0, 0, 0, 4, 5, {}, 37},
      {"state 0, request 5: type 0", 29, 0, kPlacedType, 5, 4, 5, 0, 0, 0, 5, 4, 5, {}, 37},
      {"state 0, request -1: type 0", 29, 0, kPlacedType, -1, 4, 5, 0, 0, 0, 0xFFFF, 4, 5, {}, 37},
      {"state 0, request 3: started, consumed", 29, 0, kPlacedType, 3, 4, 5, 0, 1, 3, 0, 4, 5, {kSideCall}, 45},
      {"state 0, request 1", 29, 0, kPlacedType, 1, 4, 5, 0, 1, 1, 0, 4, 5, {kSideCall}, 45},
      {"state 0, request 4", 29, 0, kPlacedType, 4, 4, 5, 0, 1, 4, 0, 4, 5, {kSideCall}, 45},
      {"state 1, type 7, 0x3AA5E8 answers: nothing counted", 29, 1, 7, kT, 2, 5, 1, 1, 7, kT, 2, 5, {kStepTest}, 39},
      {"state 1, type 7: counted", 29, 1, 7, kT, 2, 5, 0, 1, 7, kT, 3, 5, {kStepTest}, 47},
      {"state 1, type 5: past the table, counted", 29, 1, 5, kT, 2, 5, 0, 1, 5, kT, 3, 5, {kStepTest}, 47},
      {"state 1, type 0x80000001: past the table unsigned, counted", 29, 1, 0x80000001u, kT, 2, 5, 0, 1, 0x80000001u, kT, 3, 5, {kStepTest}, 47},
      {"state 1, type 0 through the table: counted", 29, 1, 0, kT, 2, 5, 0, 1, 0, kT, 3, 5, {kStepTest}, 34 + 4 + 8 + 6},
      {"state 1, limit 1: stopped after the first step", 29, 1, 7, kT, 0, 1, 0, 0, 7, kT, 0, 0, {kStepTest}, 50},
      {"state 1, counter 0x7FFF wraps below the limit", 29, 1, 7, kT, 0x7FFF, 5, 0, 1, 7, kT, 0x8000, 5, {kStepTest}, 47},
      {"state 1, limit -1: stopped", 29, 1, 7, kT, 0, -1, 0, 0, 7, kT, 0, 0, {kStepTest}, 50},
      {"state 1, limit 0, counter -5: counted", 29, 1, 7, kT, -5, 0, 0, 1, 7, kT, 0xFFFC, 0, {kStepTest}, 47},
      {"state 2: nothing", 29, 2, 7, kT, 2, 5, 0, 2, 7, kT, 2, 5, {}, 34},
  };
  for (const SecondCase& k : cases) {
    SCOPED_TRACE(k.what);
    const u32 rec = slot(1), q = request(1);
    Block b{.kind_state = k.kind_state};
    const harness::Setup s = setup_for(b, [&k, rec, q](EeContext&) {
      wr32(rec + cs::kState, k.state);
      wr32(rec + cs::kType, k.type);
      wr16(q + cs::kRequestType, static_cast<u16>(k.q_type));
      wr16(q + cs::kRequestCount, static_cast<u16>(k.q_count));
      wr16(q + cs::kRequestLimit, static_cast<u16>(k.q_limit));
      harness::script(kStepTest, {.v0 = k.answer, .f0 = 0, .writes = {}});
    });
    const harness::Outcome o = harness::checked_run(kStepSecond, s);
    EXPECT_EQ(rd32(rec + cs::kState), k.state_after);
    EXPECT_EQ(rd32(rec + cs::kType), k.type_after);
    EXPECT_EQ(rd16(q + cs::kRequestType), k.q_type_after);
    EXPECT_EQ(rd16(q + cs::kRequestCount), k.q_count_after);
    EXPECT_EQ(rd16(q + cs::kRequestLimit), k.q_limit_after);
    // The list is compared whole, so it also shows that a start from this step makes the side call
    // without the kRequest call the first step makes.
    EXPECT_EQ(call_targets(o), k.calls);
    if (!k.calls.empty() && k.calls[0] == kSideCall) {
      EXPECT_EQ(o.calls[0].a[0], 1u);
      EXPECT_EQ(bytes(rec, cs::kSlotBytes), started_slot(1, k.type_after));
    } else {
      for (u32 off = 8; off < cs::kSlotBytes; off += 4) EXPECT_EQ(rd32(rec + off), placed_word(1, off));
    }
    // The other side's records untouched.
    for (u32 off = 0; off < cs::kSlotBytes; off += 4) EXPECT_EQ(rd32(slot(0) + off), placed_word(0, off));
    // 0x378500 is the end of the second step, the same bound the sweep uses for its list of
    // entries.
    EXPECT_EQ(harness::own_cycles(kStepSecond, kStepSecond, 0x378500, s).own, k.own);
    if (k.kind_state != 29) {
      EXPECT_EQ(o.ctx.gpr[v1].lo, static_cast<u64>(static_cast<i64>(k.kind_state)));
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, at, sp, gp, ra}));
  }
}

TEST_F(SlotRecords, TheSecondStepRunsTheTypesHandler) {
  for (u32 type = 1; type <= 4; ++type) {
    SCOPED_TRACE(type);
    const harness::Setup s = setup_for({}, [type](EeContext&) {
      wr32(slot(1) + cs::kState, 1);
      wr32(slot(1) + cs::kType, type);
      wr32(slot(1) + cs::kPhase, 5);
      wr16(request(1) + cs::kRequestCount, 0);
      // A limit of 5 keeps the counter, which goes from 0 to 1, below it. Otherwise the step would
      // stop the slot and zero the counter that is checked afterwards.
      wr16(request(1) + cs::kRequestLimit, 5);
      harness::script(kStepTest, {.v0 = 0, .f0 = 0, .writes = {}});
    });
    const harness::Outcome o = harness::checked_run(kStepSecond, s);
    ASSERT_FALSE(o.calls.empty());
    EXPECT_EQ(o.calls.front().target, kFirstCallee[type - 1]);
    // The handler's calls come before the test call, so 0x3AA5E8 is asked after the handler has
    // done its work for this step.
    EXPECT_EQ(o.calls.back().target, kStepTest);
    EXPECT_EQ(rd32(slot(1) + cs::kScaleMode), kScaleMode[type - 1]);
    EXPECT_EQ(rd16(request(1) + cs::kRequestCount), 1u);
    EXPECT_EQ(harness::own_cycles(kStepSecond, kStepSecond, 0x378500, s).own, type == 4 ? 54u : 56u);
  }
}

// ---- every entry ------------------------------------------------------------------------------

TEST_F(SlotRecords, TheSweepOfEveryEntry) {
  testsupport::StderrCapture quiet;
  const u32 blk = block(1);
  harness::Setup s{
      .init = from_marked(kSp - 0x40, kGp,
                          [blk](EeContext& c) {
                            place(Block{});
                            // Fills the eight doublewords of that frame, so whatever an epilogue
                            // reloads, the return address included, is 0x1000 rather than leftover
                            // stack contents.
                            for (u32 off = 0; off < 0x40; off += 8) wr64(kSp - 0x40 + off, 0x1000);
                            c.gpr[a0].lo = harness::sweep_address() < kStart ? slot(0) : blk;
                            c.gpr[t0].lo = blk;
                            c.gpr[a1].lo = 1;
                            c.gpr[a3].lo = descriptor(0x104F);
                            c.gpr[v1].lo = 2;
                            const u32 at_ = harness::sweep_address();
                            // Mid-routine entries expect s0 to s2 as earlier instructions would
                            // have loaded them, and each routine uses them differently. The second
                            // step, for example, has the slot in s0, the request in s1 and the
                            // side number in s2.
                            c.gpr[s0].lo = at_ < kStepFirst ? slot(0) : at_ < kStepSecond ? blk : slot(1);
                            c.gpr[s1].lo = at_ < kStepFirst ? 1 : at_ < kStepSecond ? descriptor(0x104F) : request(1);
                            c.gpr[s2].lo = at_ < kStepSecond ? slot(1) : 1;
                            // This entry lies inside the start, where s0 is the block and s1 the
                            // record, unlike the loop of kClearBoth that shares its address range
                            // above. It must come after the general assignments, which it
                            // overrides.
                            if (at_ == 0x3780FC) c.gpr[s0].lo = blk, c.gpr[s1].lo = slot(1);
                          }),
      .max_dispatches = 1000,
      .writes = writes_for(blk),
      .frame = 0x40};
  const std::vector<u32> mine = harness::entries_in<L>({{kClearBoth, 0x378500}});
  // Pins the number of entries, so one gained or lost fails here even if the sweep itself goes
  // through.
  EXPECT_EQ(mine.size() - 1, 38u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
