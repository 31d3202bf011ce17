// A guest RPC server inside a real IRX module, compiled at test time, loaded
// through the loadfile server from a disc image and called from the EE side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc/image.h"
#include "iop/iop_run.h"
#include "iop/trace.h"
#include "sif/sif_iop.h"
#include "sif/sif_servers.h"
#include "tests/disc/iso_tools.h"
#include "tests/iop/irx_build.h"
#include "tests/sif/sif_fixture.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace siftest;
using testsupport::StderrCapture;

// The module source registers its server under the same number as a literal, so the two must
// change together.
constexpr u32 kServer = 0x1234;
constexpr u32 kReplyEe = 0x150000;

// `_start` just creates and starts the thread; the server registers when that thread gets to run.
// Its return value 0x10 is checked below as the module's result. `serve` echoes the function
// number, the size and the first argument word, or 0xDEAD when nothing was sent.
const char* kModule = R"(
struct thp { unsigned attr, option; void (*entry)(void *); unsigned stack, prio; };
extern int CreateThread(struct thp *p);
extern int StartThread(int id, void *arg);
extern int GetThreadId(void);
extern void sceSifSetRpcQueue(void *qd, int thread);
extern void *sceSifRegisterRpc(void *sd, unsigned id, void *(*fn)(int, void *, int), void *buf,
                               void *cfn, void *cbuf, void *qd);
extern void sceSifRpcLoop(void *qd);

static unsigned qd[16], sd[16], buf[64], reply[4];

static void *serve(int fno, void *b, int size) {
  unsigned *w = b;
  reply[0] = fno;
  reply[1] = size;
  reply[2] = size ? w[0] : 0xDEAD;
  reply[3] = 0x44444444;
  return reply;
}

static void server(void *arg) {
  sceSifSetRpcQueue(qd, GetThreadId());
  sceSifRegisterRpc(sd, 0x1234, serve, buf, 0, 0, qd);
  sceSifRpcLoop(qd);
}

int _start(int argc, char **argv) {
  struct thp p = {0x02000000, 0, server, 0x800, 40};
  StartThread(CreateThread(&p), 0);
  return 0x10;
}
)";

class GuestServer : public SifFixture {
 protected:
  void SetUp() override {
    IRX_REQUIRE();
    ISO_REQUIRE();
    irx::Sources s;
    s.files["main.c"] = kModule;
    // The numbers are the import slots through which the IOP links each function, so they must
    // match the library's export order.
    s.files["thbase.s"] = irx::import_table("thbase", {{"CreateThread", 4}, {"StartThread", 6}, {"GetThreadId", 20}});
    s.files["sifcmd.s"] =
        irx::import_table("sifcmd", {{"sceSifRegisterRpc", 17}, {"sceSifSetRpcQueue", 19}, {"sceSifRpcLoop", 22}});
    s.module_name = "RPCSRV";
    irx::Build b(s);
    const std::vector<u8> elf = b.elf(0);
    ASSERT_TRUE(b.ok()) << b.error();
    const std::string src = isotools::fresh_dir("guestsrv");
    isotools::write_file(src, "MODULES/RPCSRV.IRX", elf);
    const std::string iso = isotools::fresh_dir("guestsrvout") + "/g.iso";
    ASSERT_EQ(isotools::make_iso(src, iso), "");
    {
      StderrCapture cap;
      ASSERT_TRUE(ps2::disc::open(iso));
    }
    // The base setup resets the IOP and the SIF state, so the IOP side is installed after it; the
    // other way round, the reset would come on top of it.
    SifFixture::SetUp();
    iop_set_trace(false, false);
    ps2::sif::install_iop_side();
  }
  // iop_run takes eight units per IOP cycle: run(1000) passes 8000.
  static void run(u64 iop_cycles) { iop_run(8 * iop_cycles); }
  // The command of each waiting packet and its word 8 (what ends).
  static std::vector<std::pair<u32, u32>> summary() {
    std::vector<std::pair<u32, u32>> out;
    for (const auto& w : waiting()) out.emplace_back(w[2], w.size() > 8 ? w[8] : 0);
    return out;
  }
};

TEST_F(GuestServer, BindWaitsForTheModuleThenCallsReachTheServerFunction) {
  StderrCapture cap;
  // No server has this id yet, so the bind is parked and its answer comes only after the module's
  // thread has registered.
  bind(kServer);
  EXPECT_EQ(cap.text(), "[sif] bind to 0x00001234 waits for the server\n");
  ee_put(kArgs, {0});
  // The path sits 8 bytes into the argument block, inside the 512 bytes the call sends.
  std::strcpy(reinterpret_cast<char*>(ps2::ee_ram + kArgs + 8), "cdrom0:\\MODULES\\RPCSRV.IRX;1");
  call(ps2::sif::kLoadfileServer, 0, 512, kReplyEe, 8);
  EXPECT_TRUE(ps2::sif::state.pending_calls.count(ps2::sif::kLoadfileServer));
  // Runs in slices until the load finishes; the limit of 100 turns a stuck load into a failed
  // check instead of a hang.
  for (int i = 0; i < 100 && ps2::sif::state.pending_calls.count(ps2::sif::kLoadfileServer); ++i) run(1000);
  EXPECT_FALSE(ps2::sif::state.pending_calls.count(ps2::sif::kLoadfileServer));
  EXPECT_EQ(ee32(kReplyEe), 1u);
  EXPECT_EQ(ee32(kReplyEe + 4), 0x10u);
  // The loadfile end (the module's start returned first) and the bind
  // answer with the handle of the server id, once its thread registered it.
  const auto w = waiting();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(summary()[0], std::make_pair(ps2::sif::kCmdRpcEnd, ps2::sif::kCmdCall));
  EXPECT_EQ(summary()[1], std::make_pair(ps2::sif::kCmdRpcEnd, ps2::sif::kCmdBind));
  EXPECT_EQ(w[1][9], kServer ^ ps2::sif::kHandleMask);
  // Drops the two packets just checked, so the counts below cover the guest calls alone.
  ps2::sif::state.packets.clear();

  // Reply size 5 copies 8 bytes.
  ee_put(kArgs, {0xABCD, 0});
  // Marks the words behind the reply. Two words are copied, so the third keeps 0x77 and does not
  // become 0xABCD.
  ee_put(kReplyEe, {0, 0, 0x77, 0x77});
  call(kServer, 3, 8, kReplyEe, 5);
  run(5000);
  EXPECT_EQ(ee32(kReplyEe), 3u);
  EXPECT_EQ(ee32(kReplyEe + 4), 8u);
  EXPECT_EQ(ee32(kReplyEe + 8), 0x77u);
  ASSERT_EQ(summary().size(), 1u);
  EXPECT_EQ(summary()[0], std::make_pair(ps2::sif::kCmdRpcEnd, ps2::sif::kCmdCall));

  // Send size 0 enters with a2 = 0.
  call(kServer, 4, 0, kReplyEe, 12);
  run(5000);
  EXPECT_EQ(ee32(kReplyEe), 4u);
  EXPECT_EQ(ee32(kReplyEe + 4), 0u);
  EXPECT_EQ(ee32(kReplyEe + 8), 0xDEADu);
  // Two, because the end packet of the previous call is still waiting.
  EXPECT_EQ(summary().size(), 2u);
}

}  // namespace
