// The request core with its command block, the front doors that reach it,
// the delayed queue, the full reset and the slot stops of unit 0x374000
// (with the harness probes); the remote-command routine is the recording
// stand-in, every other unit a recording stub. The range table, the
// elements, the base words, the search table and the echo table are
// fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/00374000/requests.h"

REMOTE_COMMAND_STUB_UNIT()

namespace {

using namespace u15;

constexpr u32 kRequest = 0x374CD8, kRequestWithRecord = 0x374C60, kRequestByPath = 0x374D90,
              kRequestUnless6 = 0x374E00, kCore = 0x374E90, kBlock = 0x3750E8;
constexpr u32 kModeOff = 0x375190, kModeSet = 0x3751A0, kEchoAddress = 0x3751C0, kQueueClear = 0x3751D0,
              kQueueWrite = 0x375208, kQueueTick = 0x375290, kKindRequest = 0x375368, kStopIfLast = 0x375388,
              kFullReset = 0x3753A8, kStopSweep = 0x3753D0, kStop8And9 = 0x375428, kStop2And3 = 0x375448,
              kStop6And7 = 0x375468, kStop6Or7 = 0x375488, kStopType = 0x3754A0, kStopAll = 0x375550;
constexpr u32 kPairAppend = 0x365BB0;
constexpr u32 kWriteIndex = kGp - 0x71B4, kLastValue = kGp - 0x71B0, kFactor = kGp - 0x7478;
constexpr u32 kEcho = 0x5007D8, kKindEntries = 0x501808, kBase0 = 0x500CB0, kBase1 = 0x500CB4;

// The fixture's range records: record 5 holds ids 100-109 (kind 0) at
// 0x600000, record 6 ids 200-203 (kind 1) at 0x600100, record 7 ids 300-301
// (kind 2) at 0x600200, record 9 ids 400-401 (kind 3) at 0x600300.
constexpr u32 kArray0 = 0x600000, kArray1 = 0x600100, kArray2 = 0x600200, kArray3 = 0x600300;
u32 element_of(u32 id) {
  if (id >= 400) return kArray3 + 8 * (id - 400);
  if (id >= 300) return kArray2 + 8 * (id - 300);
  if (id >= 200) return kArray1 + 8 * (id - 200);
  return kArray0 + 8 * (id - 100);
}

void place_requests() {
  clear_ranges();
  set_range(5, kArray0, 0, 100, 10);
  set_range(6, kArray1, 1, 200, 4);
  set_range(7, kArray2, 2, 300, 2);
  set_range(9, kArray3, 3, 400, 2);
  for (u32 i = 0; i < 10; ++i) set_element(element_of(100 + i), {0x1000 + 0x10 * i, static_cast<u16>(0xB000 + i), 0x40, 3});
  wr32(kBase0, 0x100000);
  wr32(kBase1, 0x200000);
  for (u32 d = 0; d < 4; ++d) {
    wr32(kDescriptors + 8 * d, 50 + d);  // codes that no record index is
    wr32(kDescriptors + 8 * d + 4, 0x300000 + 0x10000 * d);
  }
  wr16(kFactor, 10);
  place_search_table(kSearchFixture);
  set_gate(1, 0);
  wr32(kQueueMode, 0);
}

class Core : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    place_requests();
  }
  static harness::Outcome run_at(u32 routine, std::function<void(EeContext&)> init, Spans writes = {}) {
    harness::Setup s{.init = unit_test::from_marked(kSp, kGp,
                                                    [init](EeContext& c) {
                                                      remote_command::clear();
                                                      std::memset(ram(kSp - 0x200), 0xA5, 0x200);
                                                      init(c);
                                                    }),
                     .memory = request_regions(),
                     .writes = writes};
    return harness::checked_run(routine, s);
  }
  // A core request: a0-a3 as given, the slots from `types` each run.
  static harness::Outcome core(u32 code, u64 parameter, u64 mode, u64 scale,
                               std::function<u16(u32)> types = [](u32) -> u16 { return 0; }) {
    return run_at(kCore,
                  [=](EeContext& c) {
                    fill_slots(types);
                    c.gpr[a0].lo = code;
                    c.gpr[a1].lo = parameter;
                    c.gpr[a2].lo = mode;
                    c.gpr[a3].lo = scale;
                  },
                  {slots_span()});
  }
};

// The block the last 0x7440 command carried.
const remote_command::Call* last_block() {
  const auto& log = remote_command::log();
  for (auto it = log.rbegin(); it != log.rend(); ++it)
    if (it->command() == 0x7440) return &*it;
  return nullptr;
}

// ---- a whole request ----------------------------------------------------------------------------

TEST_F(Core, AFullRequestThroughTheFrontDoorFillsASlotAndSendsItsBlock) {
  remote_command::on(2, [](EeContext& c, const remote_command::Call&, unsigned) { c.gpr[v0].lo = 0x99; });
  remote_command::on(0x7440, [](EeContext& c, const remote_command::Call&, unsigned) { c.gpr[v0].lo = 0x1234; });
  const harness::Outcome o = run_at(kRequest,
                                    [](EeContext& c) {
                                      // Slots 0-4 hold types 1 and 2; 5 is the first free one.
                                      fill_slots([](u32 i) -> u16 { return i < 5 ? 1 + i % 2 : 0; });
                                      c.gpr[a0].lo = 0x7000 + 103;  // the code's low 12 bits: 103
                                      c.gpr[a1].lo = 0x55;
                                    },
                                    {slots_span()});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x1234u);  // the last command's answer
  const Slot s = slot(5);
  EXPECT_EQ(s.type, 3u);
  EXPECT_EQ(s.id, 103u);
  EXPECT_EQ(s.parameter, 0x55u);
  EXPECT_EQ(s.level, 0x3FFFu);
  for (u32 i = 0; i < kSlotCount; ++i)
    if (i != 5) {
      EXPECT_EQ(slot(i).type, i < 5 ? 1u + i % 2 : 0u) << i;
    }
  EXPECT_EQ(call_trace(o), (std::vector<u64>{kIdleWait, command(2), kIdleWait, command(0x7440)}));
  const auto& log = remote_command::log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].mode(), 1u);
  EXPECT_EQ(log[0].a2(), 1u);
  EXPECT_EQ(log[1].mode(), 1u);
  // The block on the command routine's stack, where the core's frame was
  // (the front door had released its own): the listed fields, stored in
  // the order +0xA, +0x14, +0x1C, +8, +4, +0 and nothing else of the block.
  const u32 block = kSp - 0x90;
  EXPECT_EQ(log[1].a2(), block);
  EXPECT_EQ(log[1].block_word(0), 1u << 5);
  EXPECT_EQ(log[1].block_word(4), 0x93u);
  EXPECT_EQ(log[1].block_half(8), 0x3FFFu);
  EXPECT_EQ(log[1].block_half(0xA), 0x3FFFu);
  EXPECT_EQ(log[1].block_half(0x14), 0xB003u);
  EXPECT_EQ(log[1].block_word(0x1C), 0x100000u + 0x1030 + 0x5010 + 0x40);
  std::vector<std::pair<u32, u32>> block_stores;
  for (const auto& st : o.stores)
    if (st.addr >= block && st.addr < block + 0x20 && st.size < 16)  // the core's frame saves are quadwords
      block_stores.push_back({st.addr - block, st.size});
  EXPECT_EQ(block_stores, (std::vector<std::pair<u32, u32>>{{0xA, 2}, {0x14, 2}, {0x1C, 4}, {8, 2}, {4, 4}, {0, 4}}));
  // The front door 23, the resolution 13, the range lookup 60, the core 97,
  // the slot choice 34 with its type search 138 and free search 38, the
  // setter 9, the block 38.
  EXPECT_EQ(o.cycles, 450u);
  const harness::OwnCycles own = harness::own_cycles(
      kRequest, kCore, kBlock,
      {.init = unit_test::from_marked(kSp, kGp,
                                      [](EeContext& c) {
                                        remote_command::clear();
                                        fill_slots([](u32 i) -> u16 { return i < 5 ? 1 + i % 2 : 0; });
                                        c.gpr[a0].lo = 103;
                                        c.gpr[a1].lo = 0x55;
                                      }),
       .writes = {slots_span()}});
  EXPECT_EQ(own.own, 97u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra, v0, v1, a0, a1, a2, a3, t0, t1}));
}

// ---- the core's ways --------------------------------------------------------------------------

TEST_F(Core, TypesByModeAndParameter) {
  // Elements of id 100-104: types 6, 7, 8, 9, 4.
  const u8 types[5] = {6, 7, 8, 9, 4};
  for (u32 i = 0; i < 5; ++i) set_element(element_of(100 + i), {0x20, 0x1111, 0x10, types[i]});
  remote_command::on(0x7440, [](EeContext& c, const remote_command::Call&, unsigned) { c.gpr[v0].lo = 0; });
  const struct {
    const char* what;
    u32 id;
    u64 parameter, mode;
    u64 want_v0;  // 0 for a request that sends (the stub leaves v0 0)
    i32 slot_type;  // -1: no slot claimed
  } cases[] = {
      {"mode 0 keeps type 4", 104, 0, 0, 0, 4},
      {"type 6 with parameter 1 is 7", 100, 1, 0, 0, 7},
      {"type 8 with parameter 1 is 9", 102, 1, 0, 0, 9},
      {"type 7 ignores the parameter", 101, 1, 0, 0, 7},
      {"mode 1 refuses type 6", 100, 0, 1, 1, -1},
      {"mode 1 refuses type 7", 101, 0, 1, 1, -1},
      {"mode 1 refuses 6 that the parameter made 7", 100, 1, 1, 1, -1},
      {"mode 1 lets type 8 through", 102, 0, 1, 0, 8},
      {"mode 2 makes type 4 into 10", 104, 0, 2, 0, 10},
      {"mode 2 makes type 7 into 10", 101, 0, 2, 0, 10},
      {"mode 2 keeps type 8", 102, 0, 2, 0, 8},
      {"mode 2 keeps type 9", 103, 0, 2, 0, 9},
      {"mode 2 keeps 8 that the parameter made 9", 102, 1, 2, 0, 9},
      {"mode 3 changes nothing", 101, 0, 3, 0, 7},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = core(k.id, k.parameter, k.mode, 0, [](u32 i) -> u16 { return i < 3 ? 5 : 0; });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want_v0);
    if (k.slot_type < 0) {
      EXPECT_TRUE(o.calls.empty());
      for (u32 i = 0; i < kSlotCount; ++i) EXPECT_EQ(slot(i).type, i < 3 ? 5u : 0u);
    } else {
      EXPECT_EQ(slot(3).type, static_cast<u32>(k.slot_type));
      EXPECT_EQ(slot(3).id, k.id);
      EXPECT_EQ(slot(3).parameter, k.parameter);
    }
  }
}

// Types out of range take slot 0 whatever it holds, with no search: type 8
// with parameter 3 is type 11, and a type byte past 0x80 reaches the slot
// unsigned, as it is.
TEST_F(Core, AnOutOfRangeTypeTakesSlotZero) {
  const struct {
    const char* what;
    u8 type;
    u32 parameter, slot_type;
  } cases[] = {
      {"type 8, parameter 3", 8, 3, 11},
      {"type byte 0x86", 0x86, 1, 0x86},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    set_element(element_of(105), {0x20, 0x1111, 0x10, k.type});
    const harness::Outcome o = core(105, k.parameter, 0, 0, [](u32) -> u16 { return 9; });
    EXPECT_EQ(slot(0).type, k.slot_type);
    EXPECT_EQ(slot(0).id, 105u);
    EXPECT_EQ(slot(0).parameter, k.parameter);
    EXPECT_EQ(slot(1).type, 9u);
    ASSERT_NE(last_block(), nullptr);
    EXPECT_EQ(last_block()->block_word(0), 1u);
  }
}

// Code 0x322 reads its id from the first id table: 0x9005, in a range
// record whose first id 0x9000 has the top bit set. The element is the
// sixth of the record's array, reached by the core and by 0x374E00's look.
TEST_F(Core, AnIdWithTheTopBitSetInARangeRecordWithItsTopBitSet) {
  constexpr u32 kArrayHigh = 0x600400, kModeTest = 0x3ABCC0;
  set_range(11, kArrayHigh, 0, 0x9000, 0x10);
  for (u32 i = 0; i < 0x10; ++i) set_element(kArrayHigh + 8 * i, {0x60 + i, static_cast<u16>(0x6600 + i), 0x10, 2});
  set_element(kArrayHigh + 8 * 5, {0x60, 0x6666, 0x10, 4});
  wr32(0x500900 + 4, 0x375704);  // 0x322's sequence: the first table's half at the selector
  wr16(kGp - 0x743A, 0);
  wr16(0x5007F8, 0x9005);
  harness::script(kModeTest, {.v0 = 0});
  for (const u32 routine : {kCore, kRequestUnless6}) {
    SCOPED_TRACE(testing::Message() << std::hex << routine);
    const harness::Outcome o = run_at(routine,
                                      [](EeContext& c) {
                                        fill_slots([](u32) -> u16 { return 0; });
                                        c.gpr[a0].lo = 0x322;
                                        c.gpr[a1].lo = 0;
                                        c.gpr[a2].lo = 0;
                                        c.gpr[a3].lo = 0;
                                      },
                                      {slots_span()});
    EXPECT_EQ(slot(0).type, 4u);
    EXPECT_EQ(slot(0).id, 0x9005u);
    ASSERT_NE(last_block(), nullptr);
    EXPECT_EQ(last_block()->block_half(0x14), 0x6666u);
    EXPECT_EQ(last_block()->block_word(0x1C), 0x100000u + 0x60 + 0x5010 + 0x40);
  }
  // 0x374E00's own look finds the sixth element of type 6: 6, no request.
  set_element(kArrayHigh + 8 * 5, {0x60, 0x6666, 0x10, 6});
  const harness::Outcome o = run_at(kRequestUnless6,
                                    [](EeContext& c) {
                                      fill_slots([](u32) -> u16 { return 0; });
                                      remote_command::clear();
                                      c.gpr[a0].lo = 0x322;
                                      c.gpr[a1].lo = 0;
                                    },
                                    {slots_span()});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 6u);
  for (u32 i = 0; i < kSlotCount; ++i) EXPECT_EQ(slot(i).type, 0u) << i;
  EXPECT_TRUE(remote_command::log().empty());
  harness::script(kModeTest, {});
}

TEST_F(Core, NoIdNoRecordAndNoSlotAnswerEarly) {
  set_element(element_of(106), {0x20, 0x1111, 0x10, 4});
  const struct {
    const char* what;
    u32 code;
    i64 want;
  } cases[] = {{"code 800 has no id", 800, 0}, {"id 150 is in no record", 150, -1}, {"no slot for type 4", 106, -1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // No free slot, no type 10.
    const harness::Outcome o = core(k.code, 0, 0, 0, [](u32) -> u16 { return 2; });
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), k.want);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 i = 0; i < kSlotCount; ++i) EXPECT_EQ(slot(i).type, 2u);
  }
}

// The level against the host's arithmetic over bytes, scales and factors.
TEST_F(Core, TheLevelFromTheLevelByteTheScaleAndTheFactor) {
  const struct {
    u8 byte;
    u32 scale;
    u16 factor;
  } cases[] = {{0, 0, 10},       {0, 0x80, 7},        {0, 0xFFFFFFFF, 0xFFFF}, {1, 0, 10},  {1, 0, 20},
               {0xFF, 0, 10},    {0xFF, 0x100, 10},   {0x80, 0x80, 10},        {0x40, 0x1234, 13},
               {0xFF, 0, 0xFFFF}, {0xFF, 0x10000, 3}, {0x10, 0x7FFFFFFF, 10},  {0xFF, 0x80000000u, 10}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "byte " << int{k.byte} << " scale 0x" << std::hex << k.scale << " factor 0x"
                                    << k.factor);
    set_element(element_of(107), {0x20, 0x2222, k.byte, 4});
    wr16(kFactor, k.factor);
    core(107, 0, 0, k.scale);
    u32 level = k.byte ? k.byte * 256u - 1 : 0;
    if (k.scale) level = ((k.scale * level) >> 8) & 0xFFFF;
    level = (static_cast<u32>(k.factor) * level / 10) & 0xFFFF;
    EXPECT_EQ(slot(0).level, level);
    ASSERT_NE(last_block(), nullptr);
    EXPECT_EQ(last_block()->block_half(8), level);
    EXPECT_EQ(last_block()->block_half(0xA), level);
  }
  // The two stated points.
  set_element(element_of(107), {0x20, 0x2222, 1, 4});
  wr16(kFactor, 10);
  core(107, 0, 0, 0);
  EXPECT_EQ(slot(0).level, 0xFFu);
}

TEST_F(Core, TheBlocksAddressByKind) {
  set_element(element_of(201), {0x30, 0x3333, 0x10, 4});
  set_element(element_of(300), {0x40, 0x4444, 0x10, 4});
  set_element(element_of(401), {0x50, 0x5555, 0x10, 4});
  const struct {
    const char* what;
    u32 id;
    u32 want;
  } cases[] = {
      {"kind 1: second base", 201, 0x200000 + 0x30 + 0x5010 + 0x40},
      // Slot 0's parameter and level halves: 0x200 and 0x300 in the fixture.
      {"kind 2 without a descriptor: the word at 0x8A7924", 300, 0x03000200 + 0x40 + 0x40},
      {"kind 3 as kind 0", 401, 0x100000 + 0x50 + 0x5010 + 0x40},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    core(k.id, 0, 0, 0);
    ASSERT_NE(last_block(), nullptr);
    EXPECT_EQ(last_block()->block_word(0x1C), k.want);
  }
  // Kind 2 with descriptors 0 and 2 coding the record index (7): the first.
  for (const u32 d : {3u, 2u, 0u}) {
    SCOPED_TRACE(d);
    wr32(kDescriptors + 8 * d, 7);
    core(300, 0, 0, 0);
    EXPECT_EQ(last_block()->block_word(0x1C), 0x300000 + 0x10000 * d + 0x40 + 0x40);
  }
}

// ---- the other front doors -------------------------------------------------------------------------

TEST_F(Core, TheFrontDoorsChooseTheQueueOrTheCore) {
  constexpr u64 kAny = ~u64{0};  // the queue writer leaves v0 as scratch
  remote_command::on(0x7440, [](EeContext& c, const remote_command::Call&, unsigned) { c.gpr[v0].lo = 0x7777; });
  set_element(element_of(108), {0x20, 0x1111, 0x10, 6});  // type 6
  set_element(element_of(109), {0x20, 0x1111, 0x10, 4});
  wr16(kEcho, 40);
  const struct {
    const char* what;
    u32 routine, code;
    u32 mode;
    u64 want;
    bool queued, requested, recorded;
  } cases[] = {
      {"with record, queue mode clear: the core", kRequestWithRecord, 0x2000 + 109, 0, 0x7777, false, true, true},
      {"with record, queue mode set: the queue", kRequestWithRecord, 109, 1, kAny, true, false, true},
      // Code 0x19 never goes to the queue; id 25 lies in no record.
      {"with record, queue mode set, code 0x19: the core", kRequestWithRecord, 0x19, 1, sx(0xFFFFFFFFu), false,
       false, true},
      {"by path, queue mode set: the queue", kRequestByPath, 109, 1, kAny, true, false, false},
      {"by path, queue mode clear: the core", kRequestByPath, 109, 0, 0x7777, false, true, false},
      {"unless 6: type 6 answers 6", kRequestUnless6, 108, 0, 6, false, false, false},
      {"unless 6: no element for code 800", kRequestUnless6, 800, 0, 0, false, false, false},
      {"unless 6: type 4 to the core", kRequestUnless6, 109, 0, 0x7777, false, true, false},
      {"unless 6: type 4 to the queue", kRequestUnless6, 109, 1, kAny, true, false, false},
      // Low 12 bits 0: the gate's 1, neither the queue nor the core.
      {"by path, code 0x3000 refused", kRequestByPath, 0x3000, 1, 1, false, false, false},
      {"unless 6, code 0x1000 refused", kRequestUnless6, 0x1000, 1, 1, false, false, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    wr32(kQueueMode, k.mode);
    const u32 code = k.code;
    const harness::Outcome o = run_at(k.routine,
                                      [code](EeContext& c) {
                                        fill_slots([](u32) -> u16 { return 0; });
                                        wr32(kWriteIndex, 0);
                                        std::memset(ram(kQueue), 0, 8);
                                        c.gpr[a0].lo = code;
                                        c.gpr[a1].lo = 0x12345;
                                      },
                                      {slots_span(), {kQueue, 8}, {kWriteIndex, 4}});
    if (k.want != kAny) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    }
    EXPECT_EQ(rd32(kWriteIndex), k.queued ? 1u : 0u);
    if (k.queued) {
      EXPECT_EQ(rd16(kQueue + 2), 40u);
      EXPECT_EQ(rd16(kQueue + 4), code & 0xFFF);
      EXPECT_EQ(rd16(kQueue + 6), 0x2345u);
    }
    EXPECT_EQ(slot(0).type != 0, k.requested);
    bool recorded = false;
    for (const auto& cl : o.calls)
      if (cl.target == kPairAppend) {
        recorded = true;
        EXPECT_EQ(cl.a[0], code & 0xFFF);
        EXPECT_EQ(cl.a[1], 0x2345u);
      }
    EXPECT_EQ(recorded, k.recorded);
  }
}

// ---- the mode word and the queue ---------------------------------------------------------------

TEST_F(Core, TheQueueModeWord) {
  // 7 is one from 6; 0xFFFFFFFF80000006 differs from it in the sign bit only.
  for (const u64 a : {u64{6}, u64{5}, u64{0x100000006ull}, u64{7}, u64{0xFFFFFFFF80000006ull}}) {
    SCOPED_TRACE(a);
    const harness::Outcome o = run_at(kModeSet, [a](EeContext& c) { c.gpr[a0].lo = a; }, {{kQueueMode, 4}});
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd32(kQueueMode), a == 6 ? 1u : 0u);
    EXPECT_EQ(o.cycles, 5u);
  }
  wr32(kQueueMode, 1);
  harness::Outcome o = run_at(kModeOff, [](EeContext&) {}, {{kQueueMode, 4}});
  EXPECT_EQ(rd32(kQueueMode), 0u);
  EXPECT_EQ(o.cycles, 2u);
  o = run_at(kEchoAddress, [](EeContext&) {});
  EXPECT_EQ(o.ctx.gpr[v0].lo, kEcho);
  EXPECT_EQ(o.cycles, 3u);
}

TEST_F(Core, TwentyFourWritesWrapTheIndexAndTheNextOverwritesRecordZero) {
  wr16(kEcho, 33);
  for (u32 n = 0; n < 25; ++n) {
    SCOPED_TRACE(n);
    const harness::Outcome o = run_at(kQueueWrite,
                                      [n](EeContext& c) {
                                        wr32(kWriteIndex, n % 24);
                                        c.gpr[a0].lo = 0x10000 + 0x100 + n;
                                        c.gpr[a1].lo = 0x20000 + 0x200 + n;
                                      },
                                      {{kQueue, kQueueRecords * 8}, {kWriteIndex, 4}});
    const u32 r = kQueue + 8 * (n % 24);
    EXPECT_EQ(rd16(r + 2), 33u);
    EXPECT_EQ(rd16(r + 4), 0x100u + n);
    EXPECT_EQ(rd16(r + 6), 0x200u + n);
    EXPECT_EQ(rd16(r), 0u);  // the hold flag is not written
    EXPECT_EQ(rd32(kWriteIndex), (n + 1) % 24);
    EXPECT_EQ(o.cycles, 33u + 3u);  // with the echo table's 3
  }
  EXPECT_EQ(rd16(kQueue + 8 + 4), 0x101u);  // record 1 from the second write
  // An index already negative comes back as 23 after the write.
  const harness::Outcome o =
      run_at(kQueueWrite, [](EeContext&) { wr32(kWriteIndex, 0xFFFFFFFE); }, {{kQueue - 16, 8}, {kWriteIndex, 4}});
  EXPECT_EQ(rd32(kWriteIndex), 23u);
  EXPECT_EQ(o.cycles, 34u + 3u);
  // At -1 the next index is 0 itself, kept: the record before the queue is written.
  const harness::Outcome at_bound = run_at(
      kQueueWrite,
      [](EeContext& c) {
        wr32(kWriteIndex, 0xFFFFFFFF);
        c.gpr[a0].lo = 0x155;
        c.gpr[a1].lo = 0x266;
      },
      {{kQueue - 8, 8}, {kWriteIndex, 4}});
  EXPECT_EQ(rd32(kWriteIndex), 0u);
  EXPECT_EQ(rd16(kQueue - 8 + 2), 33u);
  EXPECT_EQ(rd16(kQueue - 8 + 4), 0x155u);
  EXPECT_EQ(rd16(kQueue - 8 + 6), 0x266u);
  EXPECT_EQ(at_bound.cycles, 33u + 3u);
}

void queue_record(u32 j, i16 hold, i16 count, u16 code, u16 parameter) {
  wr16(kQueue + 8 * j, static_cast<u16>(hold));
  wr16(kQueue + 8 * j + 2, static_cast<u16>(count));
  wr16(kQueue + 8 * j + 4, code);
  wr16(kQueue + 8 * j + 6, parameter);
}

TEST_F(Core, TheTickerCountsDownAndRequestsAtTheEchoValues) {
  const i16 echo[6] = {30, 0x100, 20, 0x80, 10, 0x40};
  for (u32 i = 0; i < 6; ++i) wr16(kEcho + 2 * i, static_cast<u16>(echo[i]));
  set_element(element_of(104), {0x20, 0x1111, 0x40, 4});
  auto queue = [](i16 first) {
    return [first](EeContext&) {
      for (u32 j = 0; j < kQueueRecords; ++j) queue_record(j, 0, 0, 104, 0);
      queue_record(1, 0, first, 104, 0);  // active: 31 only counts down, 30 requests
      queue_record(2, 0, 20, 104, 0);     // at an echo value: a request with scale 0x80
      queue_record(3, 1, 20, 104, 0);     // held
      queue_record(4, 0, 1, 104, 0);      // reaches 0 and stays idle
      queue_record(5, 0, -3, 104, 0);     // negative: active
      fill_slots([](u32) -> u16 { return 0; });
    };
  };
  const Spans writes = {{kQueue, kQueueRecords * 8}, slots_span()};
  harness::Outcome o = run_at(kQueueTick, queue(31), writes);
  EXPECT_EQ(rd16(kQueue + 8 * 1 + 2), 30u);
  EXPECT_EQ(rd16(kQueue + 8 * 2 + 2), 19u);
  EXPECT_EQ(rd16(kQueue + 8 * 3 + 2), 20u);
  EXPECT_EQ(rd16(kQueue + 8 * 4 + 2), 0u);
  EXPECT_EQ(static_cast<i16>(rd16(kQueue + 8 * 5 + 2)), -4);
  EXPECT_EQ(rd16(kQueue + 8 * 0 + 2), 0u);
  // One request, in mode 2 (type 4 becomes 10) with the pair's scale.
  EXPECT_EQ(slot(0).type, 10u);
  EXPECT_EQ(slot(0).id, 104u);
  EXPECT_EQ(slot(0).level, ((0x80u * (0x40 * 256 - 1)) >> 8) & 0xFFFF);
  EXPECT_EQ(slot(1).type, 0u);
  EXPECT_EQ(remote_command::log().size(), 2u);
  // Record 1 at the echo value 30 (scale 0x100) and record 2 at 20: two
  // requests, in record order; the second finds the first's type-10 slot.
  o = run_at(kQueueTick, queue(30), writes);
  EXPECT_EQ(rd16(kQueue + 8 * 1 + 2), 29u);
  const auto& log = remote_command::log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1].block_half(8), 0x3FFFu);
  EXPECT_EQ(log[3].block_half(8), ((0x80u * (0x40 * 256 - 1)) >> 8) & 0xFFFF);
  EXPECT_EQ(log[3].block_word(0), 1u);
  EXPECT_EQ(slot(0).level, ((0x80u * (0x40 * 256 - 1)) >> 8) & 0xFFFF);
  EXPECT_EQ(slot(1).type, 0u);
}

// A countdown and a scale with the top bit set: the record's and the pair's
// countdowns compare signed, and the scale reaches the core sign-extended.
TEST_F(Core, TheTickerMatchesATopBitCountdownAndScalesByANegativeScale) {
  const u16 echo[6] = {0x9000, 0x9000, 20, 0x80, 10, 0x40};
  for (u32 i = 0; i < 6; ++i) wr16(kEcho + 2 * i, echo[i]);
  set_element(element_of(104), {0x20, 0x1111, 0x40, 4});
  run_at(kQueueTick,
         [](EeContext&) {
           for (u32 j = 0; j < kQueueRecords; ++j) queue_record(j, 0, 0, 104, 0);
           queue_record(6, 0, static_cast<i16>(0x9000), 104, 0);
           fill_slots([](u32) -> u16 { return 0; });
         },
         {{kQueue, kQueueRecords * 8}, slots_span()});
  EXPECT_EQ(rd16(kQueue + 8 * 6 + 2), 0x8FFFu);
  EXPECT_EQ(slot(0).type, 10u);
  EXPECT_EQ(slot(0).id, 104u);
  const u32 product = static_cast<u32>(i32{-0x7000} * (0x40 * 256 - 1));
  EXPECT_EQ(slot(0).level, (product >> 8) & 0xFFFF);
  EXPECT_EQ(slot(0).level, 0x70u);
  EXPECT_EQ(slot(1).type, 0u);
}

// The record's code is read unsigned: 0x8322 is above 800, so its id is
// looked up (the mode test asked twice) and none is found; read signed it
// would be its own id, found before any call.
TEST_F(Core, TheTickerPassesATopBitCodeUnsigned) {
  constexpr u32 kModeTest = 0x3ABCC0;
  harness::script(kModeTest, {.v0 = 0});
  const u16 echo[6] = {12, 0x40, 20, 0x80, 10, 0x40};
  for (u32 i = 0; i < 6; ++i) wr16(kEcho + 2 * i, echo[i]);
  const harness::Outcome o = run_at(kQueueTick,
                                    [](EeContext&) {
                                      for (u32 j = 0; j < kQueueRecords; ++j) queue_record(j, 0, 0, 0, 0);
                                      queue_record(3, 0, 12, 0x8322, 0x8001);
                                      fill_slots([](u32) -> u16 { return 0; });
                                    },
                                    {{kQueue, kQueueRecords * 8}, slots_span()});
  ASSERT_EQ(call_targets(o.calls), (std::vector<u32>{kModeTest, kModeTest}));
  EXPECT_EQ(o.calls[0].a[0], 0x8322u);
  EXPECT_EQ(rd16(kQueue + 8 * 3 + 2), 11u);
  for (u32 i = 0; i < kSlotCount; ++i) EXPECT_EQ(slot(i).type, 0u) << i;
  harness::script(kModeTest, {});
}

// A later pair with the same countdown wins; with nothing active the ticker
// only walks the records.
TEST_F(Core, TheTickerTakesTheLastMatchingPairAndSkipsIdleRecords) {
  const i16 echo[6] = {12, 0x40, 12, 0x100, 5, 0};
  for (u32 i = 0; i < 6; ++i) wr16(kEcho + 2 * i, static_cast<u16>(echo[i]));
  set_element(element_of(104), {0x20, 0x1111, 0x40, 4});
  harness::Outcome o = run_at(kQueueTick,
                              [](EeContext&) {
                                for (u32 j = 0; j < kQueueRecords; ++j) queue_record(j, 0, 0, 104, 0);
                                queue_record(7, 0, 12, 104, 0);
                                queue_record(8, 0, 5, 104, 0);  // its pair's scale is 0: no request
                                fill_slots([](u32) -> u16 { return 0; });
                              },
                              {{kQueue, kQueueRecords * 8}, slots_span()});
  EXPECT_EQ(slot(0).level, 0x3FFFu);
  EXPECT_EQ(slot(1).type, 0u);
  EXPECT_EQ(rd16(kQueue + 8 * 8 + 2), 4u);
  o = run_at(kQueueTick,
             [](EeContext&) {
               for (u32 j = 0; j < kQueueRecords; ++j) queue_record(j, 0, 0, 0, 0);
               queue_record(0, -1, 5, 0, 0);  // held
             },
             {{kQueue, kQueueRecords * 8}});
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.stores.size(), 5u);  // the frame only
  // Prologue 10, 23 idle records 6 each, the held one 8, the epilogue 7.
  EXPECT_EQ(o.cycles, 10u + 23 * 6 + 8 + 7);
}

TEST_F(Core, QueueClear) {
  const harness::Outcome o = run_at(kQueueClear,
                                    [](EeContext&) {
                                      for (u32 j = 0; j < kQueueRecords; ++j)
                                        wr64(kQueue + 8 * j, 0x1111222233334444ull);
                                      wr32(kWriteIndex, 9);
                                    },
                                    {{kQueue, kQueueRecords * 8}, {kWriteIndex, 4}});
  for (u32 j = 0; j < kQueueRecords; ++j) EXPECT_EQ(rd64(kQueue + 8 * j), 0x1111222200004444ull) << j;
  EXPECT_EQ(rd32(kWriteIndex), 0u);
  EXPECT_EQ(o.cycles, 102u);
}

// ---- the kind request and the stop on the last value --------------------------------------------

TEST_F(Core, KindRequestKeepsTheValueAndRequestsTheKindsCode) {
  wr16(kKindEntries + 16 * 3 + 0xE, 0x8000);  // its low 12 bits are code 0
  wr16(kKindEntries + 16 * 4 + 0xE, 0x1000 + 104);
  set_element(element_of(104), {0x20, 0x1111, 0x40, 4});
  harness::Outcome o = run_at(kKindRequest,
                              [](EeContext& c) {
                                c.gpr[a0].lo = 3;
                                c.gpr[a1].lo = 0x777;
                              },
                              {{kLastValue, 4}});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd32(kLastValue), 0x777u);
  EXPECT_EQ(o.cycles, 6u + 17u + 5u);  // on to the front door, refused
  o = run_at(kKindRequest,
             [](EeContext& c) {
               fill_slots([](u32) -> u16 { return 0; });
               c.gpr[a0].lo = 4;
               c.gpr[a1].lo = 0x778;
             },
             {{kLastValue, 4}, slots_span()});
  EXPECT_EQ(slot(0).id, 104u);
  EXPECT_EQ(slot(0).parameter, 0x778u);
  EXPECT_EQ(rd32(kLastValue), 0x778u);
}

TEST_F(Core, StopIfLastStopsTypeFiveOnlyForTheKeptValue) {
  auto slots = [](u64 value) {
    return [value](EeContext& c) {
      wr32(kLastValue, 0x42);
      fill_slots([](u32 i) -> u16 { return i % 2 ? 5 : 4; });
      c.gpr[a0].lo = value;
    };
  };
  harness::Outcome o = run_at(kStopIfLast, slots(0x43));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x42u);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.cycles, 5u);
  o = run_at(kStopIfLast, slots(0x42), {slots_span()});
  for (u32 i = 0; i < kSlotCount; ++i) EXPECT_EQ(slot(i).type, i % 2 ? 0u : 4u);
  ASSERT_EQ(remote_command::log().size(), 2u);
  EXPECT_EQ(remote_command::log()[1].command(), 5u);
  EXPECT_EQ(remote_command::log()[1].a3(), 0x2AAAAAu);
}

// ---- stops -------------------------------------------------------------------------------------------

u16 stop_fixture(u32 i) { return i == 0 || i == 9 || i == 21 ? 7 : i % 3 == 0 ? 0 : 2; }

TEST_F(Core, StopATypeFreesItsSlotsAndSendsOneStop) {
  remote_command::on(5, [](EeContext& c, const remote_command::Call&, unsigned) { c.gpr[v0].lo = 0x5555; });
  const struct {
    const char* what;
    u64 type;
    u32 mask;
    u64 cycles;
  } cases[] = {
      {"type 7 in slots 0, 9 and 21", 7, (1u << 0) | (1u << 9) | (1u << 21), 30 + 3 * 10 + 19 * 7},
      {"a type no slot holds", 8, 0, 5 + 5 + 22 * 7 + 2 + 4},
      {"type 0 returns at once", 0, 0, 9},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u64 type = k.type;
    const harness::Outcome o = run_at(kStopType,
                                      [type](EeContext& c) {
                                        fill_slots(stop_fixture);
                                        c.gpr[a0].lo = type;
                                      },
                                      {slots_span()});
    for (u32 i = 0; i < kSlotCount; ++i) {
      EXPECT_EQ(slot(i).type, (k.mask >> i) & 1 ? 0u : stop_fixture(i)) << i;
      EXPECT_EQ(slot(i).id, 0x100u + i);
    }
    EXPECT_EQ(o.cycles, k.cycles);
    if (k.mask == 0) {
      EXPECT_TRUE(o.calls.empty());
      continue;
    }
    EXPECT_EQ(call_trace(o), (std::vector<u64>{kIdleWait, command(2), kIdleWait, command(5)}));
    const auto& log = remote_command::log();
    EXPECT_EQ(log[0].a2(), 1u);
    EXPECT_EQ(log[1].mode(), 1u);
    EXPECT_EQ(log[1].a2(), 0u);
    EXPECT_EQ(log[1].a3(), k.mask);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x5555u);
    EXPECT_EQ(o.calls.back().depth, 0u);  // the stop is a jump, at the routine's own depth
  }
}

// The slots' types are unsigned halves against the whole register.
TEST_F(Core, StopATypeWithTheTopBitSet) {
  auto types = [](u32 i) -> u16 { return i == 4 ? 0x8001 : i == 12 ? 0x8002 : 3; };
  const harness::Outcome o = run_at(kStopType,
                                    [&types](EeContext& c) {
                                      fill_slots(types);
                                      c.gpr[a0].lo = 0x8001;
                                    },
                                    {slots_span()});
  for (u32 i = 0; i < kSlotCount; ++i) EXPECT_EQ(slot(i).type, i == 4 ? 0u : types(i)) << i;
  EXPECT_EQ(call_trace(o), (std::vector<u64>{kIdleWait, command(2), kIdleWait, command(5)}));
  ASSERT_EQ(remote_command::log().size(), 2u);
  EXPECT_EQ(remote_command::log()[1].a3(), 1u << 4);
  EXPECT_EQ(o.cycles, 30u + 10 + 21 * 7);
}

TEST_F(Core, StopAllSendsTheWholeMaskAndLeavesTheTypes) {
  const harness::Outcome o =
      run_at(kStopAll, [](EeContext&) { fill_slots([](u32 i) -> u16 { return static_cast<u16>(i + 1); }); });
  EXPECT_EQ(call_trace(o), (std::vector<u64>{kIdleWait, command(2), kIdleWait, command(5)}));
  EXPECT_EQ(remote_command::log()[1].a3(), 0x3FFFFFu);
  for (u32 i = 0; i < kSlotCount; ++i) EXPECT_EQ(slot(i).type, i + 1);
  EXPECT_EQ(o.cycles, 135u);
}

// Each fixed stop: the types whose slots end free, and the stops sent in order.
TEST_F(Core, TheFixedStops) {
  const struct {
    u32 routine;
    u64 a0;
    std::vector<u32> types;  // in the order stopped
  } cases[] = {
      {kStop8And9, 0, {8, 9}}, {kStop2And3, 0, {2, 3}}, {kStop6And7, 0, {6, 7}},
      {kStop6Or7, 1, {7}},     {kStop6Or7, 0, {6}},      {kStopSweep, 0, {2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.routine << " a0 " << k.a0);
    const u64 x = k.a0;
    // Slot i holds type i % 11: type t in slots t and t + 11.
    run_at(k.routine,
           [x](EeContext& c) {
             fill_slots([](u32 i) -> u16 { return static_cast<u16>(i % 11); });
             c.gpr[a0].lo = x;
           },
           {slots_span(), {kQueue, kQueueRecords * 8}, {kWriteIndex, 4}});
    std::vector<u32> stopped;
    for (const auto& cl : remote_command::log())
      if (cl.command() == 5) stopped.push_back(cl.a3());
    std::vector<u32> want;
    for (u32 t : k.types) want.push_back((1u << t) | (1u << (t + 11)));
    EXPECT_EQ(stopped, want);
    for (u32 i = 0; i < kSlotCount; ++i) {
      const u32 t = i % 11;
      const bool freed = std::find(k.types.begin(), k.types.end(), t) != k.types.end();
      EXPECT_EQ(slot(i).type, freed ? 0u : t) << i;
    }
  }
}

TEST_F(Core, TheFullResetClearsOnlySlotZero) {
  const harness::Outcome o = run_at(kFullReset,
                                    [](EeContext&) {
                                      fill_slots([](u32 i) -> u16 { return static_cast<u16>(i + 1); });
                                      for (u32 j = 0; j < kQueueRecords; ++j) wr16(kQueue + 8 * j + 2, 7);
                                      wr32(kWriteIndex, 5);
                                    },
                                    {{kSlots, 8}, {kQueue, kQueueRecords * 8}, {kWriteIndex, 4}});
  EXPECT_EQ(rd64(kSlots), 0u);
  for (u32 i = 1; i < kSlotCount; ++i) {
    const Slot s = slot(i);
    EXPECT_EQ(s.type, i + 1);
    EXPECT_EQ(s.id, 0x100u + i);
    EXPECT_EQ(s.parameter, 0x200u + i);
    EXPECT_EQ(s.level, 0x300u + i);
  }
  for (u32 j = 0; j < kQueueRecords; ++j) EXPECT_EQ(rd16(kQueue + 8 * j + 2), 0u);
  EXPECT_EQ(rd32(kWriteIndex), 0u);
  EXPECT_EQ(remote_command::log().back().a3(), 0x3FFFFFu);
  // 9 of its own, the queue clear 102, the stop of all 135, the loop 160.
  EXPECT_EQ(o.cycles, 9u + 102 + 135 + 160);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x8A0000u);
  u32 slot0 = 0;
  for (const auto& st : o.stores) slot0 += st.addr >= kSlots && st.addr < kSlots + 8;
  EXPECT_EQ(slot0, 22u * 4);
}

TEST_F(Core, TheStopSweepNeverStopsTypeOne) {
  const harness::Outcome o = run_at(kStopSweep,
                                    [](EeContext&) { fill_slots([](u32) -> u16 { return 1; }); },
                                    {{kQueue, kQueueRecords * 8}, {kWriteIndex, 4}});
  EXPECT_TRUE(remote_command::log().empty());
  for (u32 i = 0; i < kSlotCount; ++i) EXPECT_EQ(slot(i).type, 1u);
  // 99 of its own, the queue clear 102, the stop of type 0 (9) and nine that
  // find nothing (170 each).
  EXPECT_EQ(o.cycles, 99u + 102 + 9 + 9 * 170);
}

}  // namespace
