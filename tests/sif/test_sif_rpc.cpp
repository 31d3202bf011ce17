/*
 * Sends bind and call packets from the EE side and checks what the servers see and which end
 * packets come back. A native server's handler runs while the call is being processed; returning
 * true schedules the end for a later IOP time, and returning false leaves it to send_rpc_end. A
 * guest server's requests wait in a queue until its thread, parked on loop_stub, takes them one by
 * one. The fixture marks the receive buffer busy, so answers normally stay in state.packets, where
 * waiting() reads them in order. Clock and IOP have to be advanced together for queued work to
 * happen.
 */
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "iop/threads.h"
#include "tests/sif/sif_fixture.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace siftest;
using ps2::sif::state;
namespace sif = ps2::sif;
using ps2::iop::Cpu;

// The client address that bind and call put into their packets by default; the expected answers
// below depend on the two agreeing.
constexpr u32 kClient = 0x5000;

// The words 7, 0x400 and 3 and the client are copied back from the request, so they have to match
// what the fixture's bind sends. A server that was found gives its id XOR kHandleMask as the
// handle.
std::vector<u32> bind_answer(u32 /*server: not in the answer*/, u32 handle) {
  return {48, 0, 0x80000008u, 0, 7, 0x400, 3, kClient, 0x80000009u, handle, sif::kBufferMarker,
          sif::kSecondMarker};
}
std::vector<u32> call_end(u32 client) {
  return {48, 0, 0x80000008u, 0, 8, 0x410, 4, client, 0x8000000Au, 0, 0, 0};
}

// Advances the EE clock by `iop_cycles` IOP cycles and lets the IOP catch up.
void advance_iop(u64 iop_cycles) {
  // One IOP cycle is eight EE cycles. Moving the clock alone executes nothing; the catch-up after
  // it runs the IOP to the new time.
  set_now(ps2::cycle_now() + 8 * iop_cycles);
  ps2::iop_catch_up();
}

class Rpc : public SifFixture {
 protected:
  void SetUp() override {
    SifFixture::SetUp();
    set_rx_buffer();
    state.ee_buffer_free = false;  // packets stay in the queue for the test to read
  }
};

TEST_F(Rpc, BindToARegisteredNativeServerIsAnsweredAtOnce) {
  sif::register_server(0x80000001u, [](u32, u32, u32, u32, u32) { return true; });
  // Undoes the busy mark from SetUp, so this one answer goes straight to the receive buffer.
  state.ee_buffer_free = true;
  bind(0x80000001u);
  EXPECT_EQ(rx(), bind_answer(0x80000001u, 0x80000001u ^ sif::kHandleMask));
  EXPECT_TRUE(state.packets.empty());
}

TEST_F(Rpc, BindBeforeRegistrationIsAnsweredByIt) {
  {
    testsupport::StderrCapture err;
    bind(0x1234);
    EXPECT_EQ(err.lines(), (std::vector<std::string>{"[sif] bind to 0x00001234 waits for the server"}));
  }
  EXPECT_TRUE(state.packets.empty());
  ASSERT_EQ(state.waiting_binds.count(0x1234), 1u);
  EXPECT_EQ(state.waiting_binds[0x1234].deadline, ps2::cycle_now() + sif::kBindTimeout);
  // Registration looks for a parked bind with the same id, answers it and removes it from
  // waiting_binds, without the EE having to ask again.
  sif::register_server(0x1234, [](u32, u32, u32, u32, u32) { return true; });
  EXPECT_TRUE(state.waiting_binds.empty());
  EXPECT_EQ(waiting(), (std::vector<std::vector<u32>>{bind_answer(0x1234, 0x1234 ^ sif::kHandleMask)}));
}

TEST_F(Rpc, CallToUnknownServerEndsAtOnce) {
  testsupport::StderrCapture err;
  call(0x999, 7, 0, 0, 0);
  EXPECT_EQ(err.lines(), (std::vector<std::string>{"[sif] call 7 to unknown server 0x00000999"}));
  EXPECT_EQ(waiting(), (std::vector<std::vector<u32>>{call_end(kClient)}));
}

TEST_F(Rpc, NativeCallSeesItsArgumentsAndEndsLaterInOrder) {
  std::vector<std::vector<u32>> seen;
  sif::register_server(0x80000003u, [&](u32 fno, u32 buf, u32 size, u32 rbuf, u32 rsize) {
    // The last value records that the call is already listed as pending while its handler runs.
    // The reply address arrives as 0x140000, without the upper bit of 0x20140000.
    seen.push_back({fno, buf, size, rbuf, rsize, static_cast<u32>(state.pending_calls.count(0x80000003u))});
    return true;
  });
  const u64 t0 = iop_now();
  call(0x80000003u, 2, 16, 0x20140000u, 64, 0x6000);
  advance_iop(100);
  const u64 t1 = iop_now();
  call(0x80000003u, 3, 0, 0, 0, 0x6100);
  EXPECT_EQ(seen, (std::vector<std::vector<u32>>{{2, kArgs, 16, 0x140000, 64, 1}, {3, kArgs, 0, 0, 0, 1}}));
  EXPECT_TRUE(state.pending_calls.empty());
  EXPECT_EQ(state.rpc_end_queue.size(), 2u);
  EXPECT_TRUE(state.packets.empty());
  // Each end is due 1843 IOP cycles after its call. This stops at t0 + 1842, where nothing may
  // have been sent, and the two cycles after it pass the due time. The second end follows its own
  // call in the same way, counted from t1.
  advance_iop(t0 + 1843 - iop_now() - 1);
  EXPECT_TRUE(state.packets.empty());
  advance_iop(2);
  EXPECT_EQ(waiting(), (std::vector<std::vector<u32>>{call_end(0x6000)}));
  advance_iop(t1 + 1843 + 1 - iop_now());
  EXPECT_EQ(waiting(), (std::vector<std::vector<u32>>{call_end(0x6000), call_end(0x6100)}));
}

TEST_F(Rpc, NativeServerAnsweringLaterSendsItsOwnEnd) {
  sif::register_server(0x80000596u, [](u32, u32, u32, u32, u32) { return false; });
  call(0x80000596u, 1, 0, 0, 0, 0x6200);
  ASSERT_EQ(state.pending_calls.count(0x80000596u), 1u);
  // 5000 cycles are well past the 1843 after which a handler returning true would have been
  // answered, so the silence is due to the false.
  advance_iop(5000);
  EXPECT_TRUE(state.packets.empty());
  sif::send_rpc_end(0x80000596u);
  EXPECT_EQ(waiting(), (std::vector<std::vector<u32>>{call_end(0x6200)}));
  EXPECT_TRUE(state.pending_calls.empty());
  sif::send_rpc_end(0x80000596u);  // nothing left to send
  EXPECT_EQ(state.packets.size(), 1u);
}

TEST_F(Rpc, NativeHandlerRunsAfterTheIopCaughtUp) {
  u64 iop_at_call = 0;
  sif::register_server(0x80000001u, [&](u32, u32, u32, u32, u32) {
    iop_at_call = iop_now();
    return true;
  });
  const u64 before = iop_now();
  // Only the EE clock moves here. The handler must nevertheless see the IOP 3000 cycles further
  // on, so the call itself makes the IOP catch up before it runs the handler.
  set_now(ps2::cycle_now() + 8 * 3000);
  call(0x80000001u, 0, 0, 0, 0);
  EXPECT_EQ(iop_at_call, before + 3000);
}

// One pending call per server: a later call replaces the stored packet, so
// the first completion answers with the later packet and the second finds
// nothing to send.
TEST_F(Rpc, LaterCallReplacesThePendingPacket) {
  sif::register_server(0x80000595u, [](u32, u32, u32, u32, u32) { return false; });
  call(0x80000595u, 1, 0, 0, 0, 0x6900);
  call(0x80000595u, 1, 0, 0, 0, 0x6A00);
  EXPECT_EQ(state.pending_calls.size(), 1u);
  sif::send_rpc_end(0x80000595u);
  sif::send_rpc_end(0x80000595u);
  EXPECT_EQ(waiting(), (std::vector<std::vector<u32>>{call_end(0x6A00)}));
}

TEST_F(Rpc, RegistrationReplacesTheServer) {
  int first = 0, second = 0;
  sif::register_server(0x80000100u, [&](u32, u32, u32, u32, u32) { return ++first, true; });
  sif::register_server(0x80000100u, [&](u32, u32, u32, u32, u32) { return ++second, true; });
  call(0x80000100u, 0, 0, 0, 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

// A guest server: its thread sits on loop_stub; its function reports what it
// was entered with and replies from kReply.
class GuestRpc : public Rpc {
 protected:
  static constexpr u32 kServer = 0x2000;
  static constexpr u32 kFunction = 0x42000;
  static constexpr u32 kBuffer = 0x43000;
  static constexpr u32 kQueue = 0x44000;
  static constexpr u32 kReply = 0x45000;

  void SetUp() override {
    Rpc::SetUp();
    const u32 trap = 0xFC000000u | hle_register("test-server", 0, [this](Cpu& cpu) {
                       entered.push_back({cpu.gpr[ps2::iop::kA0], cpu.gpr[ps2::iop::kA1],
                                          cpu.gpr[ps2::iop::kA2], iop32(kBuffer), iop32(kBuffer + 16)});
                       // The function returns the address of its reply data in v0; it is set
                       // before the thread may block below.
                       cpu.gpr[ps2::iop::kV0] = kReply;
                       // Blocks a single time and clears the flag first, so the next request runs
                       // through.
                       if (block_next) {
                         block_next = false;
                         iop_block(cpu, kIopWaitSleep, 0);
                       }
                     });
    iop_put32(kFunction, trap);
    for (u32 i = 0; i < 4; ++i) iop_put32(kReply + 4 * i, 0xD0 + i);
    sif::Server s;
    s.data = 0x46000;
    s.function = kFunction;
    s.buffer = kBuffer;
    s.queue = kQueue;
    state.servers[kServer] = s;
    // The thread enters the stub directly. Thread and queue are linked in both directions before
    // the start, because the stub parks on that queue as soon as it runs.
    tid = iop_create_thread(state.loop_stub, 0x800, 40, 0, 0, 0);
    iop_find_thread(tid)->rpc_queue = kQueue;
    state.queue_threads[kQueue] = tid;
    iop_start_thread(tid, 0, 0);
    // Gives the thread time to reach its wait, so that the tests begin with an idle server.
    advance_iop(200);
  }
  IopThread& thread() { return *iop_find_thread(tid); }

  i32 tid = 0;
  bool block_next = false;
  std::vector<std::vector<u32>> entered;
};

TEST_F(GuestRpc, ThreadParksOnTheLoopStub) {
  EXPECT_EQ(thread().status, kIopThreadWait);
  EXPECT_EQ(thread().wait_kind, kIopWaitRpc);
  EXPECT_EQ(thread().wait_id, kQueue);
  EXPECT_TRUE(entered.empty());
}

TEST_F(GuestRpc, SendSizeZeroAndReplySizeFiveCopiesEight) {
  // Nothing is sent, so the function must still find this old value in its buffer. The reply size
  // of 5 is rounded up to 8, which brings over two words and leaves the third at 0.
  iop_put32(kBuffer, 0xEEEE);
  ee_put(0x150000, {0, 0, 0, 0});
  call(kServer, 4, 0, 0x150000, 5, 0x6300);
  EXPECT_EQ(state.rpc_queues[kQueue].size(), 1u);
  EXPECT_TRUE(state.rpc_queues[kQueue].front().data.empty());
  advance_iop(200);
  EXPECT_EQ(entered, (std::vector<std::vector<u32>>{{4, kBuffer, 0, 0xEEEE, 0}}));
  EXPECT_EQ(ee32(0x150000), 0xD0u);
  EXPECT_EQ(ee32(0x150004), 0xD1u);
  EXPECT_EQ(ee32(0x150008), 0u);
  EXPECT_EQ(waiting(), (std::vector<std::vector<u32>>{call_end(0x6300)}));
  EXPECT_TRUE(state.pending_calls.empty());
  EXPECT_EQ(thread().wait_kind, kIopWaitRpc);
}

TEST_F(GuestRpc, SendDataTravelsRoundedToSixteen) {
  ee_put(kArgs, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
  call(kServer, 1, 20, 0, 0, 0x6400);
  // Twenty bytes are stored as 32, yet the function is still told 20. The word 0x55 at offset 16
  // shows that data beyond the first 16 bytes arrives.
  ASSERT_EQ(state.rpc_queues[kQueue].front().data.size(), 32u);
  advance_iop(200);
  EXPECT_EQ(entered, (std::vector<std::vector<u32>>{{1, kBuffer, 20, 0x11, 0x55}}));
  EXPECT_EQ(waiting(), (std::vector<std::vector<u32>>{call_end(0x6400)}));
}

TEST_F(GuestRpc, BusyThreadIsNotWokenAndTakesTheNextRequestLater) {
  block_next = true;
  call(kServer, 1, 0, 0, 0, 0x6500);
  advance_iop(200);
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_EQ(thread().wait_kind, kIopWaitSleep);
  EXPECT_EQ(state.pending_calls.count(kServer), 1u);
  // The thread is asleep inside its function, not waiting for a request, so this call may only
  // queue. Waking it for the call would break off the wait that the function asked for.
  call(kServer, 2, 0, 0, 0, 0x6600);
  EXPECT_EQ(thread().status, kIopThreadWait);
  EXPECT_EQ(thread().wait_kind, kIopWaitSleep);
  // One wake is enough for both requests: the thread finishes the first, sends its end and finds
  // the second in the queue before it parks again.
  iop_wake(thread(), 0);
  advance_iop(400);
  ASSERT_EQ(entered.size(), 2u);
  EXPECT_EQ(entered[1][0], 2u);
  EXPECT_EQ(waiting(), (std::vector<std::vector<u32>>{call_end(0x6500), call_end(0x6600)}));
  EXPECT_EQ(thread().wait_kind, kIopWaitRpc);
}

TEST_F(GuestRpc, RequestForARemovedServerIsDroppedWithItsEnd) {
  block_next = true;
  call(kServer, 1, 0, 0, 0, 0x6700);
  advance_iop(200);
  call(kServer, 2, 0, 0, 0, 0x6800);
  // The first request is still inside the function and the second is queued. The second must not
  // enter the function any more, but both clients still get their end, so neither is left waiting.
  state.servers.erase(kServer);
  iop_wake(thread(), 0);
  advance_iop(400);
  EXPECT_EQ(entered.size(), 1u);
  EXPECT_EQ(waiting(), (std::vector<std::vector<u32>>{call_end(0x6700), call_end(0x6800)}));
  EXPECT_EQ(thread().wait_kind, kIopWaitRpc);
  EXPECT_TRUE(state.rpc_queues[kQueue].empty());
}

TEST_F(Rpc, EventCallRunsTheGuestFunction) {
  std::vector<u32> args;
  iop_put32(0x41000, 0xFC000000u | hle_register("test-ev", 0, [&](Cpu& cpu) {
                       args.push_back(cpu.gpr[ps2::iop::kA0]);
                     }));
  // The event carries the function address and the value for its a0. It stays quiet after 31
  // cycles and has run by cycle 33.
  iop_schedule_event(iop_now() + 32, IopEventArgs{kIopEventSifCall, 0x41000, 0x99, 0, 0});
  advance_iop(31);
  EXPECT_TRUE(args.empty());
  advance_iop(2);
  EXPECT_EQ(args, (std::vector<u32>{0x99}));
}

}  // namespace
