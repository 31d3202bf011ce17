// The IOP side of the SIF: what the boot installs, and the sifman and
// sifcmd exports as IOP modules call them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "iop/hle.h"
#include "iop/iop_run.h"
#include "iop/threads.h"
#include "iop/trace.h"
#include "sif/sif_iop.h"
#include "sif/sif_servers.h"
#include "tests/sif/sif_fixture.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace siftest;
using ps2::iop::Cpu;
using testsupport::StderrCapture;

constexpr u32 kReport = 0x1F0000;    // the guest callback stores a0 here
constexpr u32 kCallback = 0x1E8000;  // guest: *(u32*)0x1F0000 = a0; return
constexpr u32 kStack = 0x1E4000;     // a scratch stack for direct calls
constexpr u32 kClient = 0x1E9000;    // IOP client record

// The words are lui t0, 0x1F, then sw a0, 0(t0), jr ra and a nop in the delay slot. The lui
// immediate is the upper half of kReport, so moving kReport means changing this code too.
void put_callback() {
  const u32 code[4] = {0x3C08001F, 0xAD040000, 0x03E00008, 0};
  std::memcpy(iop_ram + kCallback, code, sizeof code);
}

// Calls export `number` of `library` as the interpreter does, outside any
// thread; arguments past the fourth go on the stack at sp+16.
u32 hle(const char* library, u32 number, const std::vector<u32>& args) {
  // All registers start at zero, so an argument register the caller does not fill reads as 0.
  Cpu c{};
  c.gpr[ps2::iop::kSp] = kStack;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i < 4)
      c.gpr[ps2::iop::kA0 + i] = args[i];
    else
      iop_put32(kStack + 16 + 4 * static_cast<u32>(i - 4), args[i]);
  }
  const i32 id = hle_lookup(library, number);
  EXPECT_GE(id, 0) << library << " " << number;
  // A failed EXPECT_GE does not leave the function, so a negative id must be kept away from the
  // cast and the dispatch. The caller then gets 0 from the untouched v0.
  if (id >= 0) hle_dispatch(c, static_cast<u32>(id));
  return c.gpr[ps2::iop::kV0];
}

class SifIop : public SifFixture {
 protected:
  // Clearing the report word here means that a nonzero value found there later proves that the
  // guest callback ran, and shows which argument it was given.
  void SetUp() override {
    SifFixture::SetUp();
    ps2::sif::install_iop_side();
    put_callback();
    iop_put32(kReport, 0);
  }
  // iop_run counts eight units to one IOP cycle, so run(31) passes 248 and stops one cycle short
  // of an event that is 32 cycles away.
  static void run(u64 iop_cycles) { iop_run(8 * iop_cycles); }
};

TEST_F(SifIop, InstallRegistersLibrariesStubsAndServers) {
  EXPECT_EQ(hle_library_versions().at("sifman"), 0x101u);
  EXPECT_EQ(hle_library_versions().at("sifcmd"), 0x101u);
  EXPECT_NE(ps2::sif::state.loop_stub, 0u);
  EXPECT_NE(ps2::sif::state.finish_stub, 0u);
  for (u32 n : {4u, 5u, 6u, 7u, 8u, 23u, 24u, 29u, 32u}) EXPECT_GE(hle_lookup("sifman", n), 0) << n;
  for (u32 n : {4u, 6u, 7u, 8u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 22u, 23u, 24u, 25u, 28u})
    EXPECT_GE(hle_lookup("sifcmd", n), 0) << n;
  for (u32 id : {ps2::sif::kLoadfileServer, ps2::sif::kFileioServer, ps2::sif::kIopheapServer, 0x80000595u})
    EXPECT_TRUE(ps2::sif::state.servers.at(id).native) << std::hex << id;
  // The boot runs it too, and reset keeps the module-loading version.
  ps2::sif::state.loadfile_version = {'2', '1', '0', '0'};
  iop_reset();
  EXPECT_EQ(std::string(ps2::sif::state.loadfile_version.data(), 4), "2100");
  EXPECT_TRUE(ps2::sif::state.servers.count(ps2::sif::kFileioServer));
}

TEST_F(SifIop, SmallExports) {
  EXPECT_EQ(hle("sifman", 23, {}), 0x60000u);
  // Export 24 adds bits to the value that export 23 reads: 0x5 on top of 0x60000 gives 0x60005,
  // where a plain store would leave 0x5.
  hle("sifman", 24, {0x5});
  EXPECT_EQ(hle("sifman", 23, {}), 0x60005u);
  EXPECT_EQ(hle("sifman", 29, {}), 1u);
  EXPECT_EQ(hle("sifman", 8, {3}), 0xFFFFFFFFu);
  hle("sifcmd", 7, {33, 0xABCD});  // index masked to 1
  EXPECT_EQ(ps2::sif::state.sreg[1], 0xABCDu);
  EXPECT_EQ(hle("sifcmd", 6, {1}), 0xABCDu);
  // Export 10 takes the command, the function and its argument, while export 11 needs the command
  // alone. Exports 19 and 25 pair up in the same way for a queue address and its thread id.
  hle("sifcmd", 10, {0x80000004, 0x1000, 7});
  EXPECT_EQ(ps2::sif::state.cmd_handlers.at(0x80000004).function, 0x1000u);
  EXPECT_EQ(ps2::sif::state.cmd_handlers.at(0x80000004).argument, 7u);
  hle("sifcmd", 11, {0x80000004});
  EXPECT_FALSE(ps2::sif::state.cmd_handlers.count(0x80000004));
  hle("sifcmd", 19, {0x3000, 5});
  EXPECT_EQ(ps2::sif::state.queue_threads.at(0x3000), 5);
  hle("sifcmd", 25, {0x3000});
  EXPECT_FALSE(ps2::sif::state.queue_threads.count(0x3000));
  // The first word of a client record is its busy flag, which export 18 hands back.
  iop_put32(kClient, 0);
  EXPECT_EQ(hle("sifcmd", 18, {kClient}), 0u);
  iop_put32(kClient, 1);
  EXPECT_EQ(hle("sifcmd", 18, {kClient}), 1u);
}

TEST_F(SifIop, DmaIntrCallbackRuns32CyclesAfterTheData) {
  // Sixteen words fill the 64 bytes of the record, so the last one, 0x1000 + 15 = 0x100F, lies at
  // offset 60. Finding it in EE RAM right after the call shows that the copy does not wait for the
  // IOP clock.
  for (u32 i = 0; i < 16; ++i) iop_put32(0x60000 + 4 * i, 0x1000 + i);
  // A transfer record holds the source, the destination and the size in bytes, then a fourth word
  // that is 0 here.
  const u32 rec[4] = {0x60000, 0x140000, 64, 0};
  std::memcpy(iop_ram + 0x61000, rec, 16);
  const u64 now = iop_now();
  const u32 id = hle("sifman", 32, {0x61000, 1, kCallback, 0x99});
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(ee32(0x140000 + 60), 0x100Fu);  // already in EE RAM
  const auto ev = iop_events_in_order();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].time, now + 32);
  EXPECT_EQ(ev[0].kind, kIopEventSifCall);
  // The event is due at now + 32, so nothing may be reported after 31 cycles. The next 200 also
  // leave time for the guest code itself to execute its store.
  run(31);
  EXPECT_EQ(iop32(kReport), 0u);
  run(200);
  EXPECT_EQ(iop32(kReport), 0x99u);
  // No callback, no event; a count of 0 copies nothing and takes a new id.
  ps2::ee_ram[0x150000] = 0x42;
  const u32 rec2[4] = {0x60000, 0x150000, 16, 0};
  std::memcpy(iop_ram + 0x61000, rec2, 16);
  EXPECT_EQ(hle("sifman", 7, {0x61000, 0}), 2u);
  EXPECT_EQ(ps2::ee_ram[0x150000], 0x42);
  EXPECT_EQ(hle("sifman", 7, {0x61000, 1}), 3u);
  EXPECT_EQ(ee32(0x150000), 0x1000u);
  EXPECT_TRUE(iop_events_in_order().empty());
}

TEST_F(SifIop, DmaTraceLine) {
  ps2::options.trace_iop_hle = true;
  iop_set_trace(false, true);
  // 5 and 0x100 have one nonzero byte each, so the count of 2 in the expected line fits nonzero
  // words and nonzero bytes alike; this data does not tell the two apart.
  const u32 data[4] = {0, 5, 0x100, 0};
  std::memcpy(iop_ram + 0x60000, data, 16);
  const u32 rec[4] = {0x60000, 0x140000, 16, 0};
  std::memcpy(iop_ram + 0x61000, rec, 16);
  StderrCapture cap;
  hle("sifman", 7, {0x61000, 1});
  EXPECT_NE(cap.text().find("[sif] iop dma 0x00060000 -> ee 0x00140000 size 0x10 nonzero 2 words 00000000 00000005 "
                            "00000100 00000000\n"),
            std::string::npos)
      << cap.text();
}

TEST_F(SifIop, SendCmdBuildsTheHeaderAndCopiesTheExtra) {
  // Numbered filler shows which of the module's words survive: 0 to 2 are replaced by the sizes,
  // the extra data's destination and the command, while 3 to 5 go out as they are.
  for (u32 i = 0; i < 8; ++i) iop_put32(0x62000 + 4 * i, 0xEEEE0000 + i);
  iop_put32(0x63000, 0xCAFE);
  EXPECT_EQ(hle("sifcmd", 12, {0x80000005, 0x62000, 24, 0x63000, 0x160000, 4}), 1u);
  EXPECT_EQ(ee32(0x160000), 0xCAFEu);
  ASSERT_EQ(waiting().size(), 1u);
  // The first word packs the extra size above the packet size: 4 << 8 | 24 = 0x418. The 24 bytes
  // make six words, so the filler word 0xEEEE0006 is not sent.
  EXPECT_EQ(waiting()[0], (std::vector<u32>{(4u << 8) | 24, 0x160000, 0x80000005, 0xEEEE0003, 0xEEEE0004, 0xEEEE0005}));
  // Shorter than a header: the header is still whole and nothing past the
  // module's bytes is read.
  ps2::sif::state.packets.clear();
  // Only four bytes belong to the module's packet here, so the fourth header word is 0 and not
  // 0xEEEE0003. The size word stays 4 although a 16-byte header is queued.
  EXPECT_EQ(hle("sifcmd", 13, {0x80000006, 0x62000, 4, 0, 0, 0}), 1u);
  ASSERT_EQ(waiting().size(), 1u);
  EXPECT_EQ(waiting()[0], (std::vector<u32>{4, 0, 0x80000006, 0}));
}

TEST_F(SifIop, BindInMode1PollsUntilTheEndArrives) {
  // Mode 1 returns at once and leaves the busy flag set, so the caller polls export 18. The
  // request carries sequence number 1, and rpc_seq moves on to 2 for the next one.
  EXPECT_EQ(hle("sifcmd", 15, {kClient, 0x12345, 1}), 0u);
  EXPECT_EQ(hle("sifcmd", 18, {kClient}), 1u);
  ASSERT_EQ(waiting().size(), 1u);
  EXPECT_EQ(waiting()[0], (std::vector<u32>{36, 0, ps2::sif::kCmdBind, 0, 0, kClient, 1, kClient, 0x12345}));
  EXPECT_EQ(ps2::sif::state.rpc_seq, 2u);
  // The last three words of a bind end are the server handle and two buffer addresses. They land
  // in the client record at offsets 36, 20 and 24, and the busy flag drops to 0.
  send({48, 0, ps2::sif::kCmdRpcEnd, 0, 0, kClient, 1, kClient, ps2::sif::kCmdBind, 0x777, 0x140000, 0x141000});
  EXPECT_EQ(hle("sifcmd", 18, {kClient}), 0u);
  EXPECT_EQ(iop32(kClient + 36), 0x777u);
  EXPECT_EQ(iop32(kClient + 20), 0x140000u);
  EXPECT_EQ(iop32(kClient + 24), 0x141000u);
}

TEST_F(SifIop, CallSendsDataToTheServerBufferAndRunsTheEndFunction) {
  iop_put32(kClient + 20, 0);  // no server buffer: no data, still a packet
  iop_put32(kClient + 36, 0x999);
  // Nine arguments, so the last five travel on the stack. The handle 0x999 stored at offset 36 of
  // the client comes back as the last word of the call packet.
  hle("sifcmd", 16, {kClient, 3, 1, 0x64000, 16, 0x170000, 8, kCallback, 0x55});
  ASSERT_EQ(waiting().size(), 1u);
  EXPECT_EQ(waiting()[0],
            (std::vector<u32>{56, 0, ps2::sif::kCmdCall, 0, 0, kClient, 1, kClient, 3, 16, 0x170000, 8, 1, 0x999}));
  iop_put32(0x64000, 0xBEEF);
  iop_put32(kClient + 20, 0x180000);
  // This call reuses the record before the first one has ended, so its end argument 0x56 takes the
  // place of 0x55 and is the one reported below.
  hle("sifcmd", 16, {kClient, 4, 1, 0x64000, 4, 0x170000, 8, kCallback, 0x56});
  EXPECT_EQ(ee32(0x180000), 0xBEEFu);
  EXPECT_EQ(iop32(kClient), 1u);
  // There is no run() after this, so the end function must have finished by the time send returns.
  send({48, 0, ps2::sif::kCmdRpcEnd, 0, 0, kClient, 2, kClient, ps2::sif::kCmdCall, 0, 0, 0});
  EXPECT_EQ(iop32(kReport), 0x56u);
  EXPECT_EQ(iop32(kClient), 0u);
}

TEST_F(SifIop, RegisterRemoveAndOtherData) {
  bind(0x4444);
  EXPECT_TRUE(ps2::sif::state.waiting_binds.count(0x4444));
  // The bind came before its server and is parked in waiting_binds. Emptying the queue here means
  // that the single packet counted later can only come from the registration.
  ps2::sif::state.packets.clear();
  ps2::options.trace_iop = true;
  iop_set_trace(true, false);
  StderrCapture cap;
  // The arguments are the server record, the id, the function, the buffer, two zeros and the
  // queue. The first three values after the record address are also written into guest memory at
  // offsets 0, 4 and 8.
  hle("sifcmd", 17, {0x65000, 0x4444, 0x2000, 0x66000, 0, 0, 0x67000});
  EXPECT_NE(cap.text().find("[sif] server 0x00004444 registered (func 0x00002000 buf 0x00066000)\n"),
            std::string::npos);
  EXPECT_EQ(iop32(0x65000), 0x4444u);
  EXPECT_EQ(iop32(0x65004), 0x2000u);
  EXPECT_EQ(iop32(0x65008), 0x66000u);
  const auto& s = ps2::sif::state.servers.at(0x4444);
  EXPECT_FALSE(s.native);
  EXPECT_EQ(s.queue, 0x67000u);
  EXPECT_EQ(waiting().size(), 1u);  // the waiting bind answered
  EXPECT_FALSE(ps2::sif::state.waiting_binds.count(0x4444));
  // Removal names the server by the address of its record, not by its id.
  hle("sifcmd", 24, {0x65000});
  EXPECT_FALSE(ps2::sif::state.servers.count(0x4444));

  ee_put(0x190000, {1, 2, 3, 4});
  // Twelve bytes are three words. The fourth stays 0, so this copy does not round its size up to
  // 16 as the EE's transfers do.
  hle("sifcmd", 23, {0, 0x190000, 0x68000, 12});
  EXPECT_EQ(iop32(0x68008), 3u);
  EXPECT_EQ(iop32(0x6800C), 0u);
}

// A thread that calls sceSifBindRpc in mode 0, then stores 1 at kReport+4.
TEST_F(SifIop, BindInMode0BlocksTheThreadUntilTheEnd) {
  const u32 code = 0x6A000, trap_at = 0x6A100;
  // A trap word holding the export's id stands in guest memory like a function, so the thread can
  // reach the export with an ordinary jal.
  iop_put32(trap_at, ps2::iop::kHleTrapWord | static_cast<u32>(hle_lookup("sifcmd", 15)));
  // The jal sets the return address to the lui after its delay slot, so the store to kReport+4
  // cannot run until the bind returns. The closing jump is word 10, at code + 40, and targets
  // itself to keep the thread from running on into unset memory.
  const u32 words[] = {
      0x3C040000 | (kClient >> 16),
      0x34840000 | (kClient & 0xFFFF),  // a0 = client
      0x3C050001,
      0x34A52345,  // a1 = 0x12345
      0x34060000,  // a2 = 0
      0x0C000000 | (trap_at >> 2),
      0,  // jal trap
      0x3C08001F,
      0x34090001,
      0xAD090004,  // *(kReport+4) = 1
      0x08000000 | ((code + 40) >> 2),
      0,  // loop
  };
  std::memcpy(iop_ram + code, words, sizeof words);
  const i32 tid = iop_create_thread(code, 0x800, 10, 0, 0, 0);
  iop_start_thread(tid, 0, 0);
  // 2000 cycles are far more than these few instructions need, so a report word that is still 0
  // means the thread is blocked and not merely slow.
  run(2000);
  EXPECT_EQ(iop32(kReport + 4), 0u);
  IopThread& t = *iop_find_thread(tid);
  EXPECT_EQ(t.status, static_cast<u32>(kIopThreadWait));
  EXPECT_EQ(t.wait_kind, static_cast<u32>(kIopWaitRpc));
  EXPECT_EQ(ps2::sif::state.waiting_clients.at(kClient), tid);
  EXPECT_EQ(iop32(kClient), 1u);
  // An end for another client leaves it waiting.
  send({48, 0, ps2::sif::kCmdRpcEnd, 0, 0, 0x1EA000, 1, 0x1EA000, ps2::sif::kCmdBind, 1, 2, 3});
  run(2000);
  EXPECT_EQ(iop32(kReport + 4), 0u);
  send({48, 0, ps2::sif::kCmdRpcEnd, 0, 0, kClient, 1, kClient, ps2::sif::kCmdBind, 0x777, 0x140000, 0x141000});
  run(2000);
  EXPECT_EQ(iop32(kReport + 4), 1u);
  EXPECT_EQ(iop32(kClient + 36), 0x777u);
  EXPECT_FALSE(ps2::sif::state.waiting_clients.count(kClient));
}

}  // namespace
