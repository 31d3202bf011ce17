// The CD/DVD file service servers, called as the SIF layer calls them, and
// their completions through the IOP event queue.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cdvd/cdvdfsv.h"
#include "disc/image.h"
#include "iop/boot.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/iop_run.h"
#include "runtime/memory.h"
#include "sif/sif.h"
#include "state/stream.h"
#include "tests/disc/iso_tools.h"
#include "tests/support/capture_stderr.h"

namespace {

using testsupport::StderrCapture;

// The server that takes the N commands: reads, sync and streaming.
constexpr u32 kN = 0x80000595;
constexpr u32 kBuf = 0x100000;   // argument block in EE RAM
constexpr u32 kRbuf = 0x100400;  // reply buffer in EE RAM

u32 ee32(u32 a) {
  u32 v;
  std::memcpy(&v, ps2::ee_ram + a, 4);
  return v;
}
void set_ee32(u32 a, u32 v) { std::memcpy(ps2::ee_ram + a, &v, 4); }

// An image of `sectors` sectors whose byte i is (i * 7 + i / 2048) & 0xFF; the
// ready hook answers `ready` while it is set.
std::vector<u8> pattern(u32 sectors) {
  std::vector<u8> v(u64{sectors} * 2048);
  // i * 7 alone repeats every 256 bytes and would make all sectors equal. Adding the sector number
  // makes sector k start with byte k (mod 256), so data from a wrong sector is noticed.
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<u8>(i * 7 + i / 2048);
  return v;
}

// Gives each test a 64-sector disc served from memory and a freshly reset IOP. Tests call a server
// handler directly, advance the IOP clock, then look at EE or IOP RAM and at the packets queued
// for the EE.
class Cdvdfsv : public ::testing::Test {
 protected:
  void SetUp() override {
    iop_set_trace(false, false);
    image = pattern(64);
    // The reader owns this shared copy, so it stays valid as long as the disc layer keeps the
    // callback; image remains for comparisons.
    auto data = std::make_shared<std::vector<u8>>(image);
    ps2::disc::parse(
        "memory.iso", data->size(),
        [data](u64 off, void* dst, u64 n) -> u64 {
          if (off >= data->size()) return 0;
          n = std::min<u64>(n, data->size() - off);
          std::memcpy(dst, data->data() + off, n);
          return n;
        },
        [this](u64, u64) {
          ++ready_asks;
          return ready;
        });
    iop_reset();
    // 0x1000 bytes cover both the argument block and the reply buffer at kBuf + 0x400.
    std::memset(ps2::ee_ram + kBuf, 0, 0x1000);
  }

  // A call of `fno` on `server` with the N-command words; a pending one is
  // stored as the SIF layer stores it.
  bool call(u32 server, u32 fno, std::vector<u32> words = {}, u32 rsize = 16, u32 size = 16) {
    for (std::size_t i = 0; i < words.size(); ++i) set_ee32(kBuf + 4 * static_cast<u32>(i), words[i]);
    ps2::sif::CallPacket p{};
    p[2] = ps2::sif::kCmdCall;
    p[4] = 0x1234;  // request id, copied into the RPC end
    p[8] = fno;
    // Stored before the handler runs, as a deferred call needs the entry when its completion event
    // sends the RPC end. There is one entry per server, so a later call replaces an earlier one
    // that is still pending.
    ps2::sif::state.pending_calls[server] = p;
    // True means the call was answered at once and the entry can go; false leaves it for the
    // event.
    const bool done = ps2::sif::state.servers.at(server).handler(fno, kBuf, size, kRbuf, rsize);
    if (done) ps2::sif::state.pending_calls.erase(server);
    return done;
  }

  // RPC ends queued for the EE so far (the receive buffer is unset).
  std::size_t ends() const { return ps2::sif::state.packets.size(); }

  // Runs the IOP until its clock reaches `cycles`.
  static void run_to(u64 cycles) {
    // iop_run counts eight units for each IOP cycle. A time already reached runs nothing.
    if (iop_now() < cycles) iop_run(8 * (cycles - iop_now()));
  }

  std::vector<u8> image;
  bool ready = true;
  int ready_asks = 0;
};

TEST_F(Cdvdfsv, InstallRegistersTheSevenServers) {
  for (u32 id : {0x80000592u, 0x80000593u, 0x80000595u, 0x80000596u, 0x80000597u, 0x8000059Au, 0x8000059Cu}) {
    ASSERT_TRUE(ps2::sif::state.servers.count(id)) << std::hex << id;
    EXPECT_TRUE(ps2::sif::state.servers.at(id).native);
  }
  EXPECT_EQ(cdvdfsv_read_delay(8), 73721u);
}

TEST_F(Cdvdfsv, SmallServers) {
  // The marker in the fourth word survives a 12-byte reply and is replaced by 255 once the reply
  // has room for 16.
  set_ee32(kRbuf + 12, 7);
  EXPECT_TRUE(call(0x80000592, 0, {}, 12));
  EXPECT_EQ(ee32(kRbuf + 12), 7u);
  EXPECT_TRUE(call(0x80000592, 0, {}, 16));
  EXPECT_EQ(ee32(kRbuf + 12), 255u);
  for (u32 id : {0x8000059Au, 0x8000059Cu}) {
    set_ee32(kRbuf, 0);
    EXPECT_TRUE(call(id, 0));
    EXPECT_EQ(ee32(kRbuf), 2u);
  }
  EXPECT_TRUE(call(0x80000596, 0));
  EXPECT_FALSE(call(0x80000596, 1));
  run_to(iop_now() + 1000000);
  EXPECT_EQ(ends(), 0u);  // function 1 is never answered
}

TEST_F(Cdvdfsv, SCommands) {
  struct Case {
    u32 fno;
    std::vector<u32> reply;
  };
  // Each case lists the words the command answers with. A reply size of 12 leaves room for the
  // longest, the three words of command 39.
  const Case cases[] = {{3, {20}}, {4, {0}}, {5, {1, 0}}, {12, {10}}, {22, {1}}, {34, {1}}, {39, {1, 0, 0}}};
  for (const Case& c : cases) {
    std::memset(ps2::ee_ram + kRbuf, 0xEE, 16);
    EXPECT_TRUE(call(0x80000593, c.fno, {}, 12));
    for (std::size_t i = 0; i < c.reply.size(); ++i)
      EXPECT_EQ(ee32(kRbuf + 4 * static_cast<u32>(i)), c.reply[i]) << c.fno;
  }
  // 39 with a reply of 8 bytes leaves the third word alone.
  std::memset(ps2::ee_ram + kRbuf, 0xEE, 16);
  EXPECT_TRUE(call(0x80000593, 39, {}, 8));
  EXPECT_EQ(ee32(kRbuf + 8), 0xEEEEEEEEu);
  StderrCapture cap;
  // An unknown command is logged, answered with 1 and completed at once.
  EXPECT_TRUE(call(0x80000593, 0x77));
  EXPECT_EQ(cap.text(), "[cdvdfsv] S command 0x77\n");
  EXPECT_EQ(ee32(kRbuf), 1u);
}

TEST_F(Cdvdfsv, ClockRecordIsPackedBcd) {
  EXPECT_TRUE(call(0x80000593, 1));
  EXPECT_EQ(ee32(kRbuf), 1u);
  const u8* r = ps2::ee_ram + kRbuf + 4;
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[4], 0);
  // Each nibble is a decimal digit: 0x59 gives 5 * 10 + 9 = 59 and passes, while 0x5A fails on its
  // low digit. Only ranges are tested here, not an exact time.
  auto valid = [](u8 b, int max) { return (b & 0xF) < 10 && (b >> 4) * 10 + (b & 0xF) <= max; };
  EXPECT_TRUE(valid(r[1], 59));
  EXPECT_TRUE(valid(r[2], 59));
  EXPECT_TRUE(valid(r[3], 23));
  EXPECT_TRUE(valid(r[5], 31) && r[5] != 0);
  EXPECT_TRUE(valid(r[6], 12) && r[6] != 0);
}

TEST_F(Cdvdfsv, ReadIntoEeLandsAfterTheDelayThenEnds) {
  std::memset(ps2::ee_ram + 0x200000, 0, 8 * 2048);
  const u64 start = iop_now();
  // The words are first sector, sector count and EE address.
  EXPECT_FALSE(call(kN, 1, {2, 8, 0x200000}));
  EXPECT_EQ(ee32(kRbuf), 0u);
  // The delay for 8 sectors is 73721 cycles, so the checks stand one cycle before and one after
  // it: neither data nor end may appear early.
  run_to(start + 73720);
  EXPECT_EQ(ends(), 0u);
  EXPECT_EQ(ps2::ee_ram[0x200000 + 5], 0);
  run_to(start + 73722);
  ASSERT_EQ(ends(), 1u);
  EXPECT_EQ(0, std::memcmp(ps2::ee_ram + 0x200000, image.data() + 2 * 2048, 8 * 2048));
  const auto& p = ps2::sif::state.packets.front();
  u32 w[12];
  std::memcpy(w, p.data(), 48);
  // Word 2 is the packet's own command, word 4 the request id from the call, and word 8 the
  // command being ended.
  EXPECT_EQ(w[2], ps2::sif::kCmdRpcEnd);
  EXPECT_EQ(w[4], 0x1234u);
  EXPECT_EQ(w[8], ps2::sif::kCmdCall);
}

TEST_F(Cdvdfsv, ReadIntoEeIsCutAtTheEndOfRam) {
  // EE RAM ends at 0x2000000, so only 1000 of the sector's 2048 bytes fit.
  const u32 dst = 0x2000000 - 1000;
  std::memset(ps2::ee_ram, 0x5A, 4096);
  EXPECT_FALSE(call(kN, 1, {0, 1, dst}));
  run_to(iop_now() + cdvdfsv_read_delay(1) + 1);
  EXPECT_EQ(ends(), 1u);
  EXPECT_EQ(0, std::memcmp(ps2::ee_ram + dst, image.data(), 1000));
  EXPECT_EQ(ps2::ee_ram[0], 0x5A);  // nothing wrapped
}

TEST_F(Cdvdfsv, HugeCountsReadOnlyWhatCanLand) {
  // The event is called directly, without a call before it, so the test supplies the pending entry
  // that the end is built from. Sending the end uses it up, hence the second one below.
  ps2::sif::state.pending_calls[kN] = {};
  const u32 dst = 0x2000000 - 4096;
  cdvdfsv_read_ee_event({kIopEventCdvdfsvReadEe, 1, 0xFFFFFFFFu, dst, 0});
  EXPECT_EQ(ends(), 1u);
  // Starting at sector 1, just two sectors fit in the last 4096 bytes of RAM.
  EXPECT_EQ(0, std::memcmp(ps2::ee_ram + dst, image.data() + 2048, 4096));
  ps2::sif::state.pending_calls[kN] = {};
  cdvdfsv_read_iop_event({kIopEventCdvdfsvReadIop, 0, 0xFFFFFFFFu, 0, 0});
  EXPECT_EQ(ends(), 2u);
  // This read starts at sector 0 and address 0, so the whole 64-sector image must land.
  EXPECT_EQ(0, std::memcmp(iop_ram, image.data(), image.size()));
}

TEST_F(Cdvdfsv, ReadIntoIop) {
  // Function 13 takes the same three words as function 1, with an address in IOP RAM.
  EXPECT_FALSE(call(kN, 13, {1, 2, 0x80000}));
  run_to(iop_now() + cdvdfsv_read_delay(2) + 1);
  EXPECT_EQ(ends(), 1u);
  EXPECT_EQ(0, std::memcmp(iop_ram + 0x80000, image.data() + 2048, 2 * 2048));
}

TEST_F(Cdvdfsv, NotReadyDefersInMillisecondStepsWithTheLineEachTime) {
  iop_set_trace(false, true);
  ready = false;
  const u64 start = iop_now();
  StderrCapture cap;
  EXPECT_FALSE(call(kN, 1, {0, 1, 0x300000}));
  // The disc is asked when the delay ends and again after one and two milliseconds; all three are
  // refused.
  run_to(start + cdvdfsv_read_delay(1) + 2 * iop_usec_to_cycles(1000) + 1);
  EXPECT_EQ(ends(), 0u);
  ready = true;
  run_to(start + cdvdfsv_read_delay(1) + 3 * iop_usec_to_cycles(1000) + 1);
  EXPECT_EQ(ends(), 1u);
  const std::string line = "[cdvdfsv] stream write lsn 0 count 1 to 0x00300000\n";
  // Three refusals and the attempt that succeeds at three milliseconds each print the line, giving
  // four.
  EXPECT_EQ(cap.text(), "[cdvdfsv] N 0x1 sector 0 count 1 to 0x00300000\n" + line + line + line + line);
}

TEST_F(Cdvdfsv, SyncAnswersAfter400UsRegardlessOfReads) {
  const u64 start = iop_now();
  // Thirty sectors take far longer than 400 microseconds, so the sync finishes while the read is
  // still under way.
  EXPECT_FALSE(call(kN, 1, {0, 30, 0x300000}));
  EXPECT_FALSE(call(kN, 8));
  run_to(start + iop_usec_to_cycles(400) + 1);
  // One pending entry per server: the sync's end took it.
  EXPECT_EQ(ends(), 1u);
  run_to(start + cdvdfsv_read_delay(30) + 1);
  // The read completes here but finds no pending entry, so it sends no second end.
  EXPECT_EQ(ends(), 1u);
}

TEST_F(Cdvdfsv, TwoReadsInFlightGiveOneEndFromTheSecondPacket) {
  const u64 start = iop_now();
  EXPECT_FALSE(call(kN, 1, {0, 1, 0x300000}));
  // Gives the first request its own id, as call() stores the same one each time.
  ps2::sif::state.pending_calls[kN][4] = 0x1111;
  EXPECT_FALSE(call(kN, 1, {4, 1, 0x301000}));
  ps2::sif::state.pending_calls[kN][4] = 0x2222;
  run_to(start + cdvdfsv_read_delay(1) + 10);
  ASSERT_EQ(ends(), 1u);
  u32 id;
  // Byte 16 is word 4, the request id. The first completion uses the entry left by the second
  // call, and the other completion then has none.
  std::memcpy(&id, ps2::sif::state.packets.front().data() + 16, 4);
  EXPECT_EQ(id, 0x2222u);
  EXPECT_EQ(0, std::memcmp(ps2::ee_ram + 0x301000, image.data() + 4 * 2048, 2048));
}

TEST_F(Cdvdfsv, NCommandTable) {
  struct Case {
    u32 fno;
    u32 reply;
  };
  for (const Case& c : {Case{4, 1}, Case{14, 2}}) {
    set_ee32(kRbuf, 0xEE);
    EXPECT_TRUE(call(kN, c.fno));
    EXPECT_EQ(ee32(kRbuf), c.reply);
  }
  // Command 5 completes without touching the reply, so the marker stays.
  set_ee32(kRbuf, 0xEE);
  EXPECT_TRUE(call(kN, 5));
  EXPECT_EQ(ee32(kRbuf), 0xEEu);
  StderrCapture cap;
  EXPECT_TRUE(call(kN, 0x42));
  EXPECT_EQ(cap.text(), "[cdvdfsv] N command 0x42\n");
  EXPECT_EQ(ee32(kRbuf), 1u);
}

TEST_F(Cdvdfsv, StreamModel) {
  // S command 12 shows the stream state: 18 while streaming, 10 otherwise.
  auto s12 = [this] {
    call(0x80000593, 12);
    return ee32(kRbuf);
  };
  EXPECT_EQ(s12(), 10u);
  // The fourth word selects the stream operation; 1 starts streaming at the sector in the first
  // word.
  EXPECT_TRUE(call(kN, 9, {1000, 0, 0, 1}));
  EXPECT_EQ(s12(), 18u);
  // Operation 2 reads from the stream position and ignores the sector passed. Two reads of 16 move
  // it from 1000 to 1016 and then 1032, and the queued events keep the start of each. The count is
  // answered at once even though the end is still to come.
  EXPECT_FALSE(call(kN, 9, {0, 16, 0x300000, 2}, 0));
  EXPECT_EQ(ee32(kRbuf), 16u);  // written without the size test
  EXPECT_FALSE(call(kN, 9, {0, 16, 0x300000, 2}, 0));
  EXPECT_EQ(ee32(kRbuf), 16u);
  EXPECT_EQ(cdvdfsv_state().stream_pos, 1032u);
  const auto ev = iop_events_in_order();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].a, 1000u);
  EXPECT_EQ(ev[1].a, 1016u);
  EXPECT_TRUE(call(kN, 9, {7, 0, 0, 6}));
  EXPECT_EQ(ee32(kRbuf), 7u);
  // Operations 4 and 9 both move the position to the first word.
  EXPECT_TRUE(call(kN, 9, {50, 0, 0, 4}));
  EXPECT_EQ(cdvdfsv_state().stream_pos, 50u);
  EXPECT_TRUE(call(kN, 9, {60, 0, 0, 9}));
  EXPECT_EQ(cdvdfsv_state().stream_pos, 60u);
  // Operation 3 stops the stream, so command 12 answers 10 again.
  EXPECT_TRUE(call(kN, 9, {0, 0, 0, 3}));
  EXPECT_EQ(s12(), 10u);
}

TEST_F(Cdvdfsv, StateRoundTrips) {
  cdvdfsv_state() = {true, 4321};
  ps2::state::Writer w;
  cdvdfsv_serialize(w);
  // An 8-byte tag, one byte for the flag and four for the position.
  EXPECT_EQ(w.buffer.size(), 8u + 1 + 4);
  // Cleared so that the values checked below can only come from the stream.
  cdvdfsv_state() = {};
  ps2::state::Reader r(w.buffer.data(), w.buffer.data() + w.buffer.size());
  cdvdfsv_serialize(r);
  EXPECT_TRUE(cdvdfsv_state().streaming);
  EXPECT_EQ(cdvdfsv_state().stream_pos, 4321u);
  // One byte short: the tag and flag still read, and the position throws.
  ps2::state::Reader shortr(w.buffer.data(), w.buffer.data() + w.buffer.size() - 1);
  EXPECT_THROW(cdvdfsv_serialize(shortr), std::runtime_error);
}

TEST(CdvdfsvSearch, NameAtItsOffsetAndAnswerInTheBlock) {
  ISO_REQUIRE();
  const std::string src = isotools::fresh_dir("fsv");
  isotools::write_file(src, "DATA/A.BIN", std::vector<u8>(5000, 1));
  const std::string iso = isotools::fresh_dir("fsvout") + "/a.iso";
  ASSERT_EQ(isotools::make_iso(src, iso), "");
  {
    StderrCapture cap;
    ASSERT_TRUE(ps2::disc::open(iso));
  }
  iop_set_trace(false, false);
  iop_reset();
  const auto file = ps2::disc::lookup("\\DATA\\A.BIN;1");
  ASSERT_TRUE(file);
  auto& search = ps2::sif::state.servers.at(0x80000597).handler;
  const char* name = "\\DATA\\A.BIN;1";
  // The argument size decides where the name starts: 32 for 292 bytes, 36 for 300, and also 36 for
  // the 40-byte call below.
  struct Case {
    u32 size, at;
  };
  for (const Case& c : {Case{292, 32}, Case{300, 36}}) {
    std::memset(ps2::ee_ram + kBuf, 0, 0x200);
    std::strcpy(reinterpret_cast<char*>(ps2::ee_ram + kBuf + c.at), name);
    StderrCapture cap;
    EXPECT_TRUE(search(0, kBuf, c.size, kRbuf, 4));
    EXPECT_EQ(cap.text(), std::string("[cdvdfsv] search ") + name + " -> found\n");
    EXPECT_EQ(ee32(kRbuf), 1u);
    // The answer overwrites the start of the argument block, sector first and then size in bytes.
    EXPECT_EQ(ee32(kBuf), file->lsn);
    EXPECT_EQ(ee32(kBuf + 4), 5000u);
  }
  std::memset(ps2::ee_ram + kBuf, 0, 0x200);
  // A marker to show that a failed search leaves the block alone.
  set_ee32(kBuf, 0xAB);
  std::strcpy(reinterpret_cast<char*>(ps2::ee_ram + kBuf + 36), "\\NONE.BIN;1");
  StderrCapture cap;
  EXPECT_TRUE(search(0, kBuf, 40, kRbuf, 4));
  EXPECT_EQ(cap.text(), "[cdvdfsv] search \\NONE.BIN;1 -> missing\n");
  EXPECT_EQ(ee32(kRbuf), 0u);
  EXPECT_EQ(ee32(kBuf), 0xABu);
}

}  // namespace
