/*
 * Checks the link between the two processors by calling the ps2::sif functions directly and by
 * sending command packets from the EE side. Data for the IOP goes through transfer sets, which
 * copy at once but are reported busy until a computed time on the EE clock. Packets for the EE
 * queue up in state.packets, and one moves to the receive buffer when pump, queue_packet or
 * set_dchain finds that buffer known and free. The tests read a reply from the queue or from the
 * receive buffer, depending on whether it could be delivered. All of them work on the one global
 * state and set the clock by hand where time matters.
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

using Link = SifFixture;

TEST_F(Link, ResetValuesAndLoadfileVersionKept) {
  // Each field is first moved away from its reset value, since a field that already held it would
  // pass even if reset left it alone.
  state.reg_main_addr = 5;
  state.next_dma_id = 9;
  state.ee_buffer_free = false;
  state.packets.push_back(sif::Packet(16));
  state.loadfile_version = {'2', '1', '0', '0'};
  sif::reset();
  EXPECT_EQ(state.reg_sm_flag, 0x60000u);
  EXPECT_EQ(state.next_dma_id, 1u);
  EXPECT_EQ(state.next_iop_dma_id, 1u);
  EXPECT_EQ(state.rpc_seq, 1u);
  EXPECT_TRUE(state.ee_buffer_free);
  EXPECT_TRUE(state.packets.empty());
  EXPECT_EQ(state.reg_main_addr, 0u);
  EXPECT_EQ(std::string(state.loadfile_version.data(), 4), "2100");
}

TEST_F(Link, Registers) {
  // Register 3 collects bits, so 0x10 followed by 0x01 reads 0x11, while register 1 keeps what was
  // stored. Writes to 2 and 4 change nothing. Register 2 reads 0x1E000, the address at which
  // command handlers find their packet.
  sif::set_reg(1, 0x1234);
  sif::set_reg(3, 0x10);
  sif::set_reg(3, 0x01);
  sif::set_reg(2, 0x99);  // read-only
  sif::set_reg(4, 0x99);
  struct Case { u32 reg, value; } cases[] = {
      {1, 0x1234}, {2, 0x1E000}, {3, 0x11}, {4, 0x60000}, {0x80000002, 1}, {0, 0}, {5, 0},
      {0x80000001, 0}};
  for (const auto& c : cases) EXPECT_EQ(sif::get_reg(c.reg), c.value) << c.reg;
}

// Each case gives a transfer record, the IOP address where the data should appear and the number
// of bytes that should arrive. For example, 100 bytes sent to 0x1FFFF0 leave room for 16 before
// the end at 0x200000, and destination 0xBC080000 wraps to 0x80000.
TEST_F(Link, PlainCopies) {
  struct Case {
    const char* what;
    u32 src, dst, size, count;
    u32 iop_at, copied;
  } cases[] = {
      {"count 0 performs the first record", 0x140000, 0x80000, 32, 0, 0x80000, 32},
      {"size rounds up to 16", 0x140000, 0x80000, 5, 1, 0x80000, 16},
      {"bit 31 of the size is masked", 0x140000, 0x80000, 0x80000010u, 1, 0x80000, 16},
      {"cut at the end of IOP RAM", 0x140000, 0x1FFFF0, 100, 1, 0x1FFFF0, 16},
      {"destination mirrors are masked", 0x140000, 0xBC080000u, 16, 1, 0x80000, 16},
      {"cut at the end of EE RAM", 0x1FFFFF8, 0x80000, 64, 1, 0x80000, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share two landing areas, so both are cleared each time; otherwise bytes from an
    // earlier case could pass for copied ones.
    std::memset(iop_ram + 0x80000, 0, 0x100);
    std::memset(iop_ram + 0x1FFF00, 0, 0x100);
    // The pattern runs from 1 to 128 and never contains 0, so a zero in the destination always
    // means that the byte was not copied. The second condition stops the fill at the end of EE RAM
    // for the case that starts 8 bytes before it.
    for (u32 i = 0; i < 128 && c.src + i < ps2::kEeRamSize; ++i) ps2::ee_ram[c.src + i] = static_cast<u8>(i + 1);
    dma({{c.src, c.dst, c.size}}, c.count);
    for (u32 i = 0; i < 128 && c.iop_at + i < kIopRamSize; ++i)
      ASSERT_EQ(iop_ram[c.iop_at + i], i < c.copied ? static_cast<u8>(i + 1) : 0) << i;
  }
}

TEST_F(Link, CountZeroDoesOnlyTheFirstRecord) {
  ee_put(0x140000, {0xAA});
  ee_put(0x140010, {0xBB});
  // With a count of 0 the first record is still carried out. The second would have put 0xBB at
  // 0x80100.
  dma({{0x140000, 0x80000, 4}, {0x140010, 0x80100, 4}}, 0);
  EXPECT_EQ(iop32(0x80000), 0xAAu);
  EXPECT_EQ(iop32(0x80100), 0u);
}

TEST_F(Link, BufferMarkerSetsTheArgumentBlockAndCopiesNothing) {
  // All of IOP RAM is saved and compared, because a marker mistaken for a destination could write
  // anywhere. The source comes in as 0x20140000 and is kept as 0x140000, without the upper address
  // bit.
  const std::vector<u8> before(iop_ram, iop_ram + kIopRamSize);
  ee_put(0x140000, {1, 2, 3, 4});
  dma({{0x140000 | 0x20000000u, sif::kBufferMarker, 16}});
  EXPECT_EQ(state.arg_block, 0x140000u);
  EXPECT_EQ(std::memcmp(before.data(), iop_ram, kIopRamSize), 0);
}

TEST_F(Link, DmaTimingAndIds) {
  set_now(1000);
  const u32 a = dma({{0x140000, 0x80000, 100}});
  // A set costs 256 cycles plus 2 for each byte: 1000 + 200 + 256 = 1456. The second set starts
  // when the first is done, so 1456 + 400 + 256 = 2112. The sizes enter unrounded.
  EXPECT_EQ(state.dma_done_at, 1456u);
  const u32 b = dma({{0x140000, 0x80000, 200}});
  EXPECT_EQ(state.dma_done_at, 2112u);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  // 0 means still running and -1 means done or unknown. Only the newest set is reported as
  // running, so the first reads -1 as soon as the second has been started.
  EXPECT_EQ(sif::dma_stat(static_cast<i32>(a)), -1);
  EXPECT_EQ(sif::dma_stat(static_cast<i32>(b)), 0);
  set_now(2111);
  EXPECT_EQ(sif::dma_stat(static_cast<i32>(b)), 0);
  set_now(2112);
  EXPECT_EQ(sif::dma_stat(static_cast<i32>(b)), -1);
  EXPECT_EQ(sif::dma_stat(-1), -1);
  EXPECT_EQ(sif::dma_stat(3), -1);
  // A later set starts from the clock when the link is idle.
  set_now(5000);
  // The 256 cycles are charged once for the whole set, not for each record: 8 bytes give 16
  // cycles, and the empty record adds nothing.
  dma({{0x140000, 0x80000, 0}, {0x140000, 0x80000, 8}});
  EXPECT_EQ(state.dma_done_at, 5000u + 16 + 256);
}

TEST_F(Link, PacketWaitsForTheReceiveBufferAndTheSetPacketDoesNotDeliverIt) {
  const u32 p[4] = {16, 0, 0x80000123u, 0};
  // Pushing straight into the queue avoids queue_packet, which would try to deliver. The pump that
  // follows is then the first attempt, and it must leave the packet alone while no receive buffer
  // is known.
  state.packets.push_back(sif::Packet(reinterpret_cast<const u8*>(p), reinterpret_cast<const u8*>(p) + 16));
  sif::pump();
  EXPECT_EQ(state.packets.size(), 1u);
  set_rx_buffer();
  EXPECT_EQ(state.ee_rx_buffer, kRx);
  EXPECT_EQ(state.packets.size(), 1u);
  EXPECT_EQ(ee32(kRx + 8), 0u);
  // Bit 0x20 is raised together with the delivery, so it must still be clear after the buffer has
  // merely been announced.
  EXPECT_EQ(ps2::hw::state.dstat & 0x20, 0u);
  sif::pump();
  EXPECT_TRUE(state.packets.empty());
  EXPECT_EQ(ee32(kRx + 8), 0x80000123u);
  EXPECT_EQ(ps2::hw::state.dstat & 0x20, 0x20u);
  EXPECT_FALSE(state.ee_buffer_free);
}

TEST_F(Link, ThreePacketsArriveOnePerSetDChainOldestFirst) {
  set_rx_buffer();
  // The buffer is marked busy so that queue_packet cannot deliver the first packet immediately and
  // all three pile up.
  state.ee_buffer_free = false;
  for (u32 i = 0; i < 3; ++i) {
    const u32 p[4] = {16, 0, 0x80000100u + i, 0};
    sif::queue_packet(p, 4);
  }
  EXPECT_EQ(state.packets.size(), 3u);
  for (u32 i = 0; i < 3; ++i) {
    sif::pump();  // a busy buffer takes nothing
    EXPECT_EQ(state.packets.size(), 3u - i);
    // set_dchain frees the buffer and at once fills it with the oldest packet, which is why the
    // buffer reads as busy again afterwards. With an empty queue, as in the last call below, it
    // stays free.
    sif::set_dchain();
    EXPECT_EQ(ee32(kRx + 8), 0x80000100u + i);
    EXPECT_FALSE(state.ee_buffer_free);
  }
  EXPECT_TRUE(state.packets.empty());
  sif::set_dchain();
  EXPECT_TRUE(state.ee_buffer_free);
}

TEST_F(Link, DeliveryIsClippedAtTheEndOfEeRam) {
  set_rx_buffer(0x1FFFFF8);
  const u32 p[6] = {24, 0, 0x80000123u, 0, 0x55, 0x66};
  // The second argument counts words, not bytes. The buffer starts 8 bytes before the end of EE
  // RAM, so two of the six words fit and the rest are dropped.
  sif::queue_packet(p, 6);
  EXPECT_EQ(ee32(0x1FFFFF8), 24u);
  EXPECT_EQ(ee32(0x1FFFFFC), 0u);
  EXPECT_EQ(ee32(0), 0u);  // nothing wrapped to the start
}

TEST_F(Link, InitHandshakeGivesSoftwareRegisterZeroOne) {
  // The fourth word is 1 here, and the address that follows is not taken as the receive buffer.
  // The answer sets software register 0 to 1, and it stays queued until a buffer is announced.
  send({24, 0, sif::kCmdInit, 1, 0x150000, 0});
  EXPECT_EQ(state.ee_rx_buffer, 0u);
  ASSERT_EQ(waiting(), (std::vector<std::vector<u32>>{{24, 0, 0x80000001u, 0, 0, 1}}));
  set_rx_buffer();
  sif::pump();
  EXPECT_EQ(rx(6), (std::vector<u32>{24, 0, 0x80000001u, 0, 0, 1}));
}

TEST_F(Link, SoftwareRegisterPacket) {
  // Index 35 is reduced to 3 by dropping 32, the same wrap that the IOP export applies.
  send({24, 0, sif::kCmdSreg, 0, 35, 0xCAFE});
  EXPECT_EQ(state.sreg[3], 0xCAFEu);
}

TEST_F(Link, OtherDataCopiesFromIopAndEnds) {
  set_rx_buffer();
  for (u32 i = 0; i < 8; ++i) iop_put32(0x90000 + 4 * i, 0x100 + i);
  // The last three words are the IOP source, the EE destination and the size. Twenty bytes are
  // five words, so the sixth at 0x160014 stays 0. The end packet repeats the second word and words
  // 4 to 7 of the request.
  send({44, 0x77, sif::kCmdOtherData, 0, 5, 0x600, 9, 0x700, 0x90000, 0x160000, 20});
  EXPECT_EQ(ee32(0x160000), 0x100u);
  EXPECT_EQ(ee32(0x160010), 0x104u);
  EXPECT_EQ(ee32(0x160014), 0u);
  EXPECT_EQ(rx(), (std::vector<u32>{48, 0x77, 0x80000008u, 0, 5, 0x600, 9, 0x700, 0x8000000Cu, 0, 0, 0}));
}

TEST_F(Link, CommandWithoutHandler) {
  testsupport::StderrCapture err;
  const u32 id = send({16, 0, 0x80000005u, 0});
  EXPECT_EQ(err.lines(), (std::vector<std::string>{
                             "[sif] command 0x80000005 has no handler (from ee buffer 0x00110000)"}));
  EXPECT_EQ(id, 1u);  // the set goes on
}

TEST_F(Link, GuestCommandHandlerGetsTheBufferAndItsArgument) {
  std::vector<u32> seen;
  const u32 fn = 0x41000;
  // A trap opcode joined with the registered id is a single instruction that runs the lambda, so
  // one word at fn is a complete guest function.
  const u32 trap = 0xFC000000u | hle_register("test-cmd", 0, [&](ps2::iop::Cpu& cpu) {
                     seen = {cpu.gpr[ps2::iop::kA0], cpu.gpr[ps2::iop::kA1], iop32(0x1E000 + 8),
                             iop32(0x1E000 + 16)};
                   });
  iop_put32(fn, trap);
  state.cmd_handlers[0x80000012u] = {fn, 0xABCD};
  send({20, 0, 0x80000012u, 0, 0x5151});
  EXPECT_EQ(seen, (std::vector<u32>{0x1E000, 0xABCD, 0x80000012u, 0x5151}));
}

TEST_F(Link, RpcEndForAnIopClient) {
  const u32 c = 0x70000;
  iop_put32(c, 1);
  // A bind end fills the client's handle and buffers.
  send({48, 0, sif::kCmdRpcEnd, 0, 0, 0, 0, c, sif::kCmdBind, 0x11, 0x22, 0x33});
  EXPECT_EQ(iop32(c), 0u);
  EXPECT_EQ(iop32(c + 36), 0x11u);
  EXPECT_EQ(iop32(c + 20), 0x22u);
  EXPECT_EQ(iop32(c + 24), 0x33u);
  // A call end runs the end function with its argument.
  std::vector<u32> args;
  const u32 trap = 0xFC000000u | hle_register("test-end", 0, [&](ps2::iop::Cpu& cpu) {
                     args.push_back(cpu.gpr[ps2::iop::kA0]);
                   });
  iop_put32(0x41100, trap);
  iop_put32(c, 1);
  iop_put32(c + 28, 0x41100);
  iop_put32(c + 32, 0x4242);
  send({48, 0, sif::kCmdRpcEnd, 0, 0, 0, 0, c, sif::kCmdCall, 0, 0, 0});
  EXPECT_EQ(args, (std::vector<u32>{0x4242}));
  EXPECT_EQ(iop32(c), 0u);
}

TEST_F(Link, BindThatFindsNoServerTimesOut) {
  set_rx_buffer();
  set_now(20000);
  {
    testsupport::StderrCapture err;
    bind(0x12345);
    EXPECT_EQ(err.lines(), (std::vector<std::string>{"[sif] bind to 0x00012345 waits for the server"}));
  }
  // The deadline itself still counts as waiting, and the bind is given up one cycle later. The
  // answer then carries handle 0 together with the two marker values.
  set_now(20000 + sif::kBindTimeout);
  sif::pump();
  EXPECT_EQ(state.waiting_binds.size(), 1u);
  set_now(20001 + sif::kBindTimeout);
  testsupport::StderrCapture err;
  sif::pump();
  EXPECT_EQ(err.lines(), (std::vector<std::string>{"[sif] bind to 0x00012345 timed out"}));
  EXPECT_TRUE(state.waiting_binds.empty());
  EXPECT_EQ(rx(), (std::vector<u32>{48, 0, 0x80000008u, 0, 7, 0x400, 3, 0x5000, 0x80000009u, 0,
                                    sif::kBufferMarker, sif::kSecondMarker}));
}

TEST_F(Link, Dump) {
  state.pending_calls[0x80000001u] = sif::CallPacket{};
  // Word 8 of a call packet is the function number, which the dump prints as fn 4.
  state.pending_calls[0x80000001u][8] = 4;
  state.rpc_queues[0x9000];  // empty: not listed
  state.rpc_queues[0x9100].push_back({});
  state.waiting_binds[0x77] = {};
  state.packets.push_back(sif::Packet(16));
  state.ee_buffer_free = false;
  testsupport::StderrCapture err;
  sif::dump();
  EXPECT_EQ(err.lines(), (std::vector<std::string>{
                             "[sif] call to 0x80000001 fn 4 is waiting for its reply",
                             "[sif] queue 0x00009100 has 1 requests", "[sif] bind to 0x00000077 is waiting",
                             "[sif] 1 packets wait for the EE (processed 0)"}));
}

TEST_F(Link, Traces) {
  ps2::options.trace_iop = true;
  ps2::options.trace_iop_hle = true;
  testsupport::StderrCapture err;
  send({24, 0, sif::kCmdInit, 0, kRx, 0});
  bind(0x42);
  ee_put(kArgs, {1, 2, 3, 4, 5, 6, 7, 8});
  call(0x42, 3, 32, 0, 0);
  // Marking the buffer busy makes the next packet wait, which the last expected line reports.
  state.ee_buffer_free = false;
  const u32 p[4] = {16, 0, 0x80000101u, 0};
  sif::queue_packet(p, 4);
  sif::set_dchain();
  const auto lines = err.lines();
  // The checks below index up to 6, so a shorter list has to end the test here. The first line
  // prints 14 words although the packet has six; the remaining ones show as zeros.
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[0], "[sif] command 0x80000002: 00000018 00000000 80000002 00000000 00120000 00000000 "
                      "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000");
  EXPECT_EQ(lines[1], "[sif] bind 0x00000042");
  EXPECT_EQ(lines[2], "[sif] bind to 0x00000042 waits for the server");
  EXPECT_EQ(lines[3], "[sif] call server 0x00000042 fn 3 send 32 recv 0 mode 0 args 00000001 00000002 "
                      "00000003 00000004 00000005 00000006 00000007 00000008");
  EXPECT_EQ(lines[4], "[sif] call 3 to unknown server 0x00000042");
  EXPECT_EQ(lines[5].rfind("[sif] to EE: command 0x80000008: 00000030 00000000 80000008", 0), 0u) << lines[5];
  EXPECT_EQ(lines[6], "[sif] 1 packets wait for the EE");
}

}  // namespace
