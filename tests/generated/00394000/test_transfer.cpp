// The transfer channel of unit 0x394000 (with the harness probes): the two
// handlers that the queue's set-up registers, the sender of the block at
// 0x8BD080 and its uncached address. Units 0x400000 and 0x404000 are the
// test's stand-ins (the send's t0 and t1 recorded), every other unit a
// recording stub.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "generated/units/common/game_records.h"
#include "tests/generated/00394000/standins.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u17;
namespace gl = game_records::globals;

// The ready word ties these routines together: the handler at 0x3979C8 sets it to 1, and the
// sender at 0x397958 makes no call while it is 0 and leaves it 0 after a send. The tests seed the
// words a routine reads, run it from its entry address, then compare memory, registers, recorded
// calls and the cycle count.
constexpr u32 kFirstHandler = 0x397948, kSend = 0x397958, kSecondHandler = 0x3979C8, kUncached = 0x3979E0;
constexpr u32 kBlock = 0x8BD080;

// The sum is taken in u32, so a displacement below zero would wrap round to an address beneath
// kGp.
u32 ready_word() { return kGp + static_cast<u32>(gl::transfer_ready.gp); }
u32 offset_word() { return kGp + static_cast<u32>(gl::transfer_offset.gp); }

class TransferChannel : public Fixture {
 protected:
  static harness::Outcome run_at(u32 routine, std::function<void(EeContext&)> init, Spans writes = {}) {
    return harness::checked_run(routine, setup(init, writes));
  }
};

// Both handlers return with interrupts on, whatever Status held; the second
// marks the channel ready and answers 1.
TEST_F(TransferChannel, HandlersRunNestedAndTurnInterruptsOn) {
  const struct {
    u32 routine;
    u64 cycles;
    bool marks;
  } cases[] = {{kFirstHandler, 4, false}, {kSecondHandler, 6, true}};
  for (const auto& k : cases) {
    // The three values cover bit 16 clear, bit 16 already set, and other bits set around it:
    // 0x70000C03 must come back as 0x70010C03, so the handler may only add the bit, not rewrite
    // the register.
    for (const u32 status : {0x00000000u, 0x00010001u, 0x70000C03u}) {
      SCOPED_TRACE(testing::Message() << std::hex << k.routine << " status " << status);
      const harness::Outcome o = run_at(k.routine, [status](EeContext& c) {
        c.cop0[kCop0Status] = status;
        // Starting from 0 means that a 1 found afterwards can only be the handler's own store.
        wr32(ready_word(), 0);
      }, k.marks ? Spans{{ready_word(), 4}} : Spans{});
      EXPECT_EQ(o.ctx.cop0[kCop0Status], status | 0x10000u);
      EXPECT_EQ(rd32(ready_word()), k.marks ? 1u : 0u);
      if (k.marks) {
        EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
        EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra, v0}));
      } else {
        EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra}));
      }
      EXPECT_TRUE(o.calls.empty());
      EXPECT_EQ(o.cycles, k.cycles);
    }
  }
}

TEST_F(TransferChannel, SenderSendsTheBlockOnlyWhenReady) {
  // A ready word of 7 shows that the sender tests for nonzero, not for exactly 1.
  const struct {
    const char* what;
    u32 ready, offset;
    bool aborts, sends;
    u64 cycles;
  } cases[] = {
      {"not ready", 0, 0x40, false, false, 5},
      {"ready", 1, 0x123, false, true, 25},
      {"ready, offset 0: aborts and sends all the same", 7, 0, true, true, 27},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u32 ready = k.ready, offset = k.offset;
    const harness::Outcome o = run_at(kSend, [ready, offset](EeContext&) {
      wr32(ready_word(), ready);
      wr32(offset_word(), offset);
      // The sender shifts words 0 and 2 left by 11 and passes word 1 unshifted. With offset 0x123,
      // word 0 gives (0x12345 << 11) + 0x123 = 0x91A2923, and word 2 gives 0x3BB800. Word 1 has
      // its top bit set so that a missing sign extension would show.
      wr32(kBlock, 0x00012345);
      wr32(kBlock + 4, 0x8000ABCD);
      wr32(kBlock + 8, 0x00000777);
    }, {{ready_word(), 4}});
    std::vector<u32> targets;
    for (const auto& call : u17::standins().calls) targets.push_back(call.target);
    std::vector<u32> want;
    if (k.sends) want = {0x400460, 0x402120};
    // The extra call falls between the other two: 0x400460, 0x40C078, 0x402120. Inserting at
    // begin() + 1 needs a filled list, so a case that aborts must also send.
    if (k.aborts) want.insert(want.begin() + 1, 0x40C078);
    EXPECT_EQ(targets, want);
    if (k.sends) {
      const auto& flush = u17::standins().calls[0].args;
      EXPECT_EQ(flush[0], 0u);
      // Taken from the back, because the abort case puts another call between the first one and
      // the send.
      const auto& send = u17::standins().calls.back().args;
      EXPECT_EQ(send[0], 0u);
      EXPECT_EQ(send[1], kBlock + 0x10);
      EXPECT_EQ(send[2], 0x10u);
      EXPECT_EQ(send[3], sx((0x00012345u << 11) + offset));
      EXPECT_EQ(send[4], sx(0x8000ABCDu));
      EXPECT_EQ(send[5], sx(0x777u << 11));
      EXPECT_EQ(rd32(ready_word()), 0u);
    } else {
      EXPECT_EQ(rd32(ready_word()), 0u);
      EXPECT_TRUE(o.calls.empty());
    }
    if (k.aborts) {
      for (const auto& call : o.calls)
        if (call.target == 0x40C078) {
          EXPECT_EQ(call.a[0], 1u);
        }
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(TransferChannel, UncachedAddressOfTheBlock) {
  const harness::Outcome o = run_at(kUncached, [](EeContext&) {});
  // The registers show the steps: 0x8BD080 is kept whole by the mask 0x0FFFFFFF in v1, and
  // combining it with 0x20000000 from a0 gives 0x208BD080.
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x208BD080u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0x0FFFFFFFu);
  EXPECT_EQ(o.ctx.gpr[a0].lo, 0x20000000u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra, v0, v1, a0}));
  EXPECT_EQ(o.cycles, 8u);
}

TEST_F(TransferChannel, TheEntrySweepEndsFromEveryEntry) {
  // The ready word is listed as written because the range takes in both the second handler and the
  // sender.
  EXPECT_TRUE(sweep({{kFirstHandler, 0x397A00}}, 7, [](EeContext&) {}, {{ready_word(), 4}}, 0x10));
}

// Every entry outside the written routines still answers as a miss at its
// own address.
TEST_F(TransferChannel, EntriesOutsideTheWrittenRoutinesStillMiss) {
  const std::vector<u32> mine =
      harness::entries_in<L>({{0x394000, 0x394648}, {0x394648, 0x3953AC}, {0x3953B0, 0x398000}});
  EXPECT_EQ(unit_test::expect_misses_outside<L>(mine), L::count - (mine.size() - 1));
}

}  // namespace
