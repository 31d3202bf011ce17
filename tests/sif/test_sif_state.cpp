// The "sif" save-state section on its own stream.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "cdvd/cdvdfsv.h"
#include "sif/sif.h"
#include "sif/sif_iop.h"
#include "sif/sif_servers.h"
#include "state/stream.h"
#include "tests/sif/sif_fixture.h"

namespace {

using namespace siftest;
using ps2::sif::state;

// The version has to be set before serialize(), which picks the fields to write by it.
std::vector<u8> save(u32 version = 4) {
  ps2::state::Writer w;
  w.version = version;
  ps2::sif::serialize(w);
  return w.buffer;
}

// Replaces the global state through the same serialize() that writes it. The version must be the
// one the bytes were saved with, since the fields are read in that order. The reader works on the
// caller's bytes, which have to outlive this call.
void load(const std::vector<u8>& bytes, u32 version = 4) {
  ps2::state::Reader r(bytes.data(), bytes.data() + bytes.size());
  r.version = version;
  ps2::sif::serialize(r);
}

// Gives each of the 14 words its own value: tag 0x700 fills 0x700 to 0x70D. The tags in use lie
// 0x100 apart, so a mixed-up packet or a shifted word shows in a comparison.
ps2::sif::CallPacket packet(u32 tag) {
  ps2::sif::CallPacket p{};
  for (u32 i = 0; i < p.size(); ++i) p[i] = tag + i;
  return p;
}

class SifState : public SifFixture {
 protected:
  void SetUp() override {
    SifFixture::SetUp();
    ps2::sif::install_iop_side();
  }

  // Something in every field of the section.
  static void fill() {
    state.reg_main_addr = 0x11;
    state.reg_ms_flag = 0x22;
    state.reg_sm_flag = 0x60033;
    state.ee_rx_buffer = 0;  // nothing leaves while the test fills
    state.arg_block = 0x44;
    state.ee_buffer_free = false;
    // Lengths of 4, 0 and 48 bytes; the empty packet makes sure a zero length survives.
    state.packets = {{1, 2, 3, 4}, {}, std::vector<u8>(48, 9)};
    // A server of the guest program has addresses in IOP memory and no native handler.
    ps2::sif::Server guest;
    guest.data = 0x1000;
    guest.function = 0x2000;
    guest.buffer = 0x3000;
    guest.queue = 0x4000;
    state.servers[0x1234] = guest;
    ps2::sif::WaitingBind b;
    for (u32 i = 0; i < 12; ++i) b.answer[i] = 0x500 + i;
    // Needs more than 32 bits, so a deadline cut to a word would not compare equal.
    b.deadline = 0x123456789ull;
    state.waiting_binds[0x7777] = b;
    state.pending_calls[0x1234] = packet(0x600);
    ps2::sif::RpcRequest req;
    req.packet = packet(0x700);
    req.send_size = 5;
    // Five bytes sent, padded to 16, so send_size and the length of the data differ and both have
    // to be stored. The request queued behind it is left at its defaults.
    req.data = {1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    state.rpc_queues[0x4000] = {req, ps2::sif::RpcRequest{}};
    state.queue_threads[0x4000] = 3;
    state.cmd_handlers[0x80000004] = {0x8000, 0x9};
    for (u32 i = 0; i < 32; ++i) state.sreg[i] = i * 3;
    state.waiting_clients[0x1E9000] = 4;
    state.rpc_seq = 17;
    state.next_iop_dma_id = 18;
    state.next_dma_id = 19;
    state.fileio_async = true;
    state.fileio_reply_buffer = 0x20;
    state.rpc_end_queue = {packet(0x800), packet(0x900)};
  }
};

// Comparing the second save with the first covers every field that the section writes, also those
// without a check of their own below.
TEST_F(SifState, SaveLoadSaveGivesTheSameBytes) {
  fill();
  const auto bytes = save();
  const u32 loop = state.loop_stub;
  ps2::sif::reset();
  // Zeroed by hand, so that only the load can bring the old value back.
  state.loop_stub = 0;
  // Native servers registered again, as at every boot.
  ps2::sif::install_servers();
  ps2::iop::kernel::install_cdvdfsv();
  // Set after the save and expected to survive the load, which shows that the section does not
  // touch it.
  state.dma_done_at = 999;
  load(bytes);
  EXPECT_EQ(save(), bytes);
  EXPECT_EQ(state.loop_stub, loop);
  EXPECT_EQ(state.dma_done_at, 999u);  // not part of the section
  EXPECT_FALSE(state.ee_buffer_free);
  EXPECT_TRUE(state.fileio_async);
  ASSERT_EQ(state.rpc_queues.at(0x4000).size(), 2u);
  const auto& req = state.rpc_queues.at(0x4000).front();
  EXPECT_EQ(req.packet, packet(0x700));
  EXPECT_EQ(req.send_size, 5u);
  EXPECT_EQ(req.data.size(), 16u);
  EXPECT_EQ(state.waiting_binds.at(0x7777).deadline, 0x123456789ull);
  // The loaded native entries carry working handlers.
  ASSERT_TRUE(state.servers.at(ps2::sif::kIopheapServer).handler);
  // Function 5 answers with the IOP memory size. A handler cannot be stored as bytes, so a correct
  // answer shows that the load kept the handler registered at boot.
  EXPECT_TRUE(state.servers.at(ps2::sif::kIopheapServer).handler(5, kArgs, 0, kArgs + 64, 4));
  EXPECT_EQ(ee32(kArgs + 64), 0x200000u);
}

// The version text is changed after the save and must still be "2200" after the load, so the saved
// state does not bring an older text back.
TEST_F(SifState, LoadfileVersionIsKept) {
  const auto bytes = save();
  state.loadfile_version = {'2', '2', '0', '0'};
  load(bytes);
  EXPECT_EQ(std::string(state.loadfile_version.data(), 4), "2200");
}

TEST_F(SifState, VersionThreeHasNoRpcEndQueue) {
  fill();
  const auto v4 = save(4);
  const auto v3 = save(3);
  // The queue adds a count word and two packets of 14 words, 56 bytes each: 4 + 112 = 116 bytes.
  EXPECT_EQ(v4.size(), v3.size() + 4 + 2 * 56);
  // A queue that differs from the one saved, so the test can tell "left alone" from both "cleared"
  // and "loaded".
  state.rpc_end_queue = {packet(0xA00)};
  load(v3, 3);
  ASSERT_EQ(state.rpc_end_queue.size(), 1u);  // left as it was
  EXPECT_EQ(state.rpc_end_queue.front(), packet(0xA00));
  load(v4, 4);
  EXPECT_EQ(state.rpc_end_queue.size(), 2u);
}

// The load matches each native entry to the one already registered under the same number, since
// the handler can come only from there. Without such an entry it has to throw, or a later call
// would find no handler.
TEST_F(SifState, MissingNativeServerFailsTheLoad) {
  const auto bytes = save();
  state.servers.erase(ps2::sif::kLoadfileServer);
  try {
    load(bytes);
    // FAIL() records the failure and returns rather than throwing, so the catch below does not
    // swallow it.
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "an HLE RPC server is missing");
  }
  // A guest server in the program does not stand in for a native one.
  state.servers[ps2::sif::kLoadfileServer] = ps2::sif::Server{};
  // The entry exists now but has no handler, and the load must still refuse it.
  EXPECT_THROW(load(bytes), std::runtime_error);
}

TEST_F(SifState, CountsBeyondTheStreamAreAShortStream) {
  fill();
  const auto bytes = save();
  // Field 7, the packet count, sits after the tag, five words and a byte.
  const std::size_t packets_at = 8 + 5 * 4 + 1;
  struct Case {
    std::size_t at;
    u32 value;
  };
  // A huge packet count; a huge length of the first packet.
  for (const Case& c : {Case{packets_at, 0x7FFFFFFF}, Case{packets_at + 4, 0x7FFFFFFF}}) {
    auto bad = bytes;
    // Either value claims far more data than the stream holds. The load has to report a short
    // stream rather than trust the number and try to reserve that much.
    std::memcpy(bad.data() + c.at, &c.value, 4);
    try {
      load(bad);
      FAIL() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "state file is truncated");
    }
  }
  auto cut = bytes;
  // Takes 3 bytes off the end, so the last field is the one that comes up short.
  cut.resize(cut.size() - 3);
  EXPECT_THROW(load(cut), std::runtime_error);
}

TEST_F(SifState, QueuedPacketsArriveInOrderAfterTheLoad) {
  // No receive buffer is set yet, so the packets stay queued and are part of the save. Each is
  // filled with its own byte, 0x10 to 0x12, which identifies it on arrival.
  for (u32 i = 0; i < 3; ++i) ps2::sif::queue_packet(std::vector<u8>(16, static_cast<u8>(0x10 + i)));
  const auto bytes = save();
  state.packets.clear();
  load(bytes);
  ASSERT_EQ(state.packets.size(), 3u);
  set_rx_buffer();
  for (u32 i = 0; i < 3; ++i) {
    // The first pump delivers 0x10. set_dchain frees the buffer, and 0x11 arrives at once; the
    // next pump must leave that packet in place, as the buffer is taken again. After the third
    // packet nothing is left to follow.
    ps2::sif::pump();
    EXPECT_EQ(ps2::ee_ram[kRx], 0x10 + i) << i;
    ps2::sif::set_dchain();
    if (i < 2) {
      EXPECT_EQ(ps2::ee_ram[kRx], 0x11 + i);
    }
  }
}

TEST_F(SifState, WaitingClientsAndBindsTravel) {
  // No server has this number, so the bind stays waiting and becomes part of the save.
  bind(0x5151);
  state.waiting_clients[0x1E9000] = 7;
  const auto bytes = save();
  // Both maps are emptied after the save, so the entries found below can only come from the load.
  state.waiting_binds.clear();
  state.waiting_clients.clear();
  load(bytes);
  EXPECT_TRUE(state.waiting_binds.count(0x5151));
  EXPECT_EQ(state.waiting_clients.at(0x1E9000), 7);
}

}  // namespace
