// The request queue's set-up with the real system interface of unit 0x400000
// (both with the harness probes): the handlers land in the queue's own
// 16-byte table, which the set-up hands to the command layer first.
#include <gtest/gtest.h>

#include "generated/units/common/game_records.h"
#include "tests/generated/00394000/standins.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using namespace u17;
namespace rq = game_records::request;
namespace gl = game_records::globals;

constexpr u32 kSetUp = 0x397B40, kTable = 0x8BCFF0;
constexpr u32 kSifOnce = 0x4F5670;             // non-zero: the command layer is up already
constexpr u32 kHandlerTables = 0x1FC8A6C;       // the table in use, then its size

u32 gp_word(const game_records::Global& w) { return kGp + static_cast<u32>(w.gp); }

class QueueWithSif : public Fixture {};

TEST_F(QueueWithSif, SetUpRegistersBothHandlersInItsTable) {
  const Spans writes = {{rq::kRecords, rq::kQueued + 4 - rq::kRecords},
                        {gp_word(gl::queued_requests), 4},
                        {gp_word(gl::transfer_ready), 4},
                        {gp_word(gl::word_6f18), 8},
                        {kTable, 16},
                        {kHandlerTables, 8}};
  const harness::Outcome o = harness::checked_run(kSetUp, setup([](EeContext& c) {
    wr32(kSifOnce, 1);
    for (u32 i = 0; i < 4; ++i) wr32(kTable + 4 * i, 0xA5A5A5A5u);
    c.cop0[kCop0Status] = 0x10001;
  }, writes, {{ram(kTable), 16}, {ram(kHandlerTables), 8}}));
  EXPECT_EQ(rd32(kHandlerTables), kTable);
  EXPECT_EQ(rd32(kHandlerTables + 4), 0x10u);
  EXPECT_EQ(rd32(kTable + 0), 0x397948u);
  EXPECT_EQ(rd32(kTable + 4), gp_word(gl::handler_word0));
  EXPECT_EQ(rd32(kTable + 8), 0x3979C8u);
  EXPECT_EQ(rd32(kTable + 12), gp_word(gl::handler_word1));
  EXPECT_EQ(o.ctx.cop0[kCop0Status], 0x10001u);  // interrupts back on after the DI loop
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // The queue's own announcement and the 28 records go to the RPC client.
  EXPECT_EQ(standins().announce_args.size(), 29u);
}

}  // namespace
