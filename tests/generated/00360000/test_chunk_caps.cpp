// The chunk caps of unit 0x360000's slot streaming and sending (with the
// harness probes), read from the scratchpad header and the descriptor copy
// as they stand: spr_area_setup, the item count of 0x364550, the chain
// terminator and the scratchpad and GIF routines are the test's scripted
// stand-ins, so the header, the counts and the words handed on are fixtures
// of any value the routines accept.
#include <gtest/gtest.h>

#include <vector>

#include "generated/helpers/ee_memory.h"
#include "generated/units/common/data_slots.h"
#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/tables_run.h"

RPC_STUB_SCRIPTED_UNIT(0035c000)
RPC_STUB_SCRIPTED_UNIT(00364000)
RPC_STUB_SCRIPTED_UNIT(00340000)
RPC_STUB_SCRIPTED_UNIT(00398000)
RPC_STUB_SCRIPTED_UNIT(00400000)

namespace {

using namespace unit_test;
namespace rs = rpc_stub;
namespace ds = data_slots;
using u13_tables::kGp;

constexpr u32 kSend = 0x361EA8, kStream = 0x3621F8;
constexpr u32 kAreaSetup = 0x35D480, kItemCount = 0x364550, kTerminator = 0x398718;
constexpr u32 kToSpr = 0x343128, kGifWait = 0x35E6B8;
constexpr u32 kCopy = 0x70000100, kHeaderCap = 0x7000000C, kHeaderBuffer = 0x70000004;
constexpr u32 kBlocks = 0x1F8000, kItemBlocks = 0x1F8040;
constexpr u32 kBuffer = 0x180000;  // the chunk buffer's word, in RAM here
constexpr u32 kCached = kGp + static_cast<u32>(ds::kCachedGp);

class ChunkCaps : public u13_tables::Fixture<0x360000, 0x35C000, 0x364000, 0x340000, 0x398000, 0x400000> {
 protected:
  void SetUp() override {
    u13_tables::Fixture<0x360000, 0x35C000, 0x364000, 0x340000, 0x398000, 0x400000>::SetUp();
    rs::reset();
    rs::script(kAreaSetup, rs::returns(kCopy));
  }
  void TearDown() override { rs::reset(); }
};

std::vector<u64> caps_sent() {
  std::vector<u64> v;
  for (const rs::Call& k : rs::calls_to(kToSpr)) v.push_back(k.arg[2]);
  return v;
}

// Slot 4 alone, of no items, its chain `count` quadwords as the terminator
// leaves the cursor; the header's cap halfword `cap`.
harness::Setup send_setup(u16 cap, u32 count) {
  rs::script(kItemCount, rs::returns(0));
  rs::script(kTerminator, [count](EeContext&, const rs::Call& k, unsigned) {
    const u32 cursor = static_cast<u32>(k.arg[0]);
    wr32(cursor, rd32(cursor) + 16 * count);
  });
  return {.init = from_marked(u13_tables::kSp, kGp,
                              [=](EeContext& c) {
                                rs::clear_log();
                                for (u32 i = 0; i < ds::kCount; ++i) {
                                  wr32(ds::state(i) + ds::kStateSource, 0x150000 + 0x100 * i);
                                  wr16(ds::state(i) + ds::kStateFlag, 0);
                                  wr16(ds::state(i) + ds::kStateSize, i == 4 ? 0x10 : 0);
                                }
                                ee_store16(kHeaderCap, cap);
                                ee_store32(kHeaderBuffer, kBuffer);
                                c.gpr[gp].lo = kGp;
                                c.gpr[a0].lo = kBlocks;
                                c.gpr[a1].lo = kItemBlocks;
                              }),
          .writes = {{ds::kDescriptors, 0x78}, {kBlocks, 0x14}, {kCopy, 0x10}, {kBuffer, 0x90000}, {0x6D7500, 0x10}}};
}

// The cap is the header's halfword less 16, over 16, rounded down to 8: a
// halfword of 0x8010 caps at 0x800, one below 0x10 caps nothing, so a count
// of 0x8000 goes whole, handed on zero-extended.
TEST_F(ChunkCaps, SendingCapsEachChunkByTheHeader) {
  const struct {
    u16 cap;
    u32 count;
    std::vector<u64> sent;
  } cases[] = {
      {0x8010, 0x900, {0x800, 0x100}},
      {0x0008, 0x8000, {0x8000}},
      {0x0008, 0x20, {0x20}},
      {0x0098, 0x11, {0x8, 0x8, 0x1}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.cap << " " << k.count);
    const harness::Setup st = send_setup(k.cap, k.count);
    harness::checked_run(kSend, st);
    EXPECT_EQ(caps_sent(), k.sent);
    // No items: the count's guard leaves before the item loop.
    EXPECT_EQ(rs::calls_to(kItemCount).size(), 1u);
    EXPECT_TRUE(rs::calls_to(0x364558).empty());
    EXPECT_EQ(rd16(ds::descriptor(4) + ds::kDescQwc), k.count & 0xFFFF);
    EXPECT_EQ(ee_load16(kCopy), 0u) << "the copy counted down";
    EXPECT_EQ(rs::calls_to(kGifWait).size(), k.sent.size());
    // 270 for slot 4 alone with no items, 28 a chunk (0x362130 to the BNE
    // at 0x362198 and its slot).
    EXPECT_EQ(harness::own_cycles(kSend, kSend, kStream, st).own, 270u + 28u * k.sent.size());
  }
}

// Streaming: the cap is the header's halfword over 16, the buffer and the
// chain's words handed on as loaded.
TEST_F(ChunkCaps, StreamingCapsAndHandsOnTheWords) {
  const struct {
    u16 cap;
    u16 count;
    u32 buffer, chain;
    std::vector<u64> sent;
  } cases[] = {
      {0x8040, 0x900, 0x80000110, 0x80100000, {0x804, 0xFC}},
      {0x1F70, 0x10, 0x70000110, 0x00100000, {0x10}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.cap << " " << k.count);
    const harness::Setup st{.init = from_marked(u13_tables::kSp, kGp,
                                                [&](EeContext& c) {
                                                  rs::clear_log();
                                                  for (u32 i = 0; i < ds::kCount; ++i) {
                                                    wr16(ds::state(i) + ds::kStateFlag, 1);
                                                    wr16(ds::descriptor(i) + ds::kDescQwc, i == 2 ? k.count : 0);
                                                    wr32(ds::descriptor(i) + ds::kDescAddr, k.chain + 0x10 * i);
                                                  }
                                                  wr32(kCached, ds::kNoSlot);
                                                  ee_store16(kHeaderCap, k.cap);
                                                  ee_store32(kHeaderBuffer, k.buffer);
                                                  c.gpr[gp].lo = kGp;
                                                  c.gpr[a0].lo = 2;
                                                }),
                            .writes = {{kCached, 4}, {kCopy, 0x10}}};
    harness::checked_run(kStream, st);
    EXPECT_EQ(caps_sent(), k.sent);
    const std::vector<rs::Call> to = rs::calls_to(kToSpr);
    ASSERT_EQ(to.size(), k.sent.size());
    u64 at = k.chain + 0x20;
    for (u32 n = 0; n < to.size(); ++n) {
      EXPECT_EQ(to[n].arg[0], sx(static_cast<i32>(k.buffer))) << n;
      EXPECT_EQ(to[n].arg[1], sx(static_cast<i32>(static_cast<u32>(at)))) << n;
      at += 16 * k.sent[n];
    }
    EXPECT_EQ(ee_load16(kCopy), 0u);
    EXPECT_EQ(rd32(kCached), 2u);
    // 34 words to the loop, 24 a chunk, 6 to return.
    EXPECT_EQ(harness::own_cycles(kStream, kStream, kStream + 0x100, st).own, 40u + 24u * k.sent.size());
  }
}

}  // namespace
