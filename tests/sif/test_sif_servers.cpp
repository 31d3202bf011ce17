// The native loadfile, fileio and iopheap servers, called as the SIF layer
// calls them, against a disc image made at test time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "disc/image.h"
#include "iop/boot.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/heap.h"
#include "iop/iop_run.h"
#include "iop/trace.h"
#include "runtime/memory.h"
#include "sif/sif.h"
#include "sif/sif_servers.h"
#include "tests/disc/iso_tools.h"
#include "tests/iop/irx_build.h"
#include "tests/support/capture_stderr.h"

namespace {

using testsupport::StderrCapture;
using ps2::sif::kFileioServer;
using ps2::sif::kIopheapServer;
using ps2::sif::kLoadfileServer;

// The four areas lie 0x10000 apart and together fill the 0x40000 bytes that SetUp clears from kBuf
// on. Arguments go to kBuf and a handler's direct reply comes back at kRbuf.
constexpr u32 kBuf = 0x100000;
constexpr u32 kRbuf = 0x110000;
constexpr u32 kData = 0x120000;
constexpr u32 kReply = 0x130000;  // asynchronous fileio reply buffer

// The address is a plain offset into ee_ram, neither masked nor checked, so callers pass physical
// addresses such as the constants above.
u32 ee32(u32 a) {
  u32 v;
  std::memcpy(&v, ps2::ee_ram + a, 4);
  return v;
}
void set_ee32(u32 a, u32 v) { std::memcpy(ps2::ee_ram + a, &v, 4); }
// Copies one byte more than the text, so the path is terminated even where older bytes follow it
// in the block.
void set_ee_text(u32 a, const std::string& s) { std::memcpy(ps2::ee_ram + a, s.c_str(), s.size() + 1); }

// 0x10000 + 3000 is 68536 bytes, no multiple of 64 KiB, so the end of the file is a short
// remainder. The bytes follow from the index alone, which lets a test build the expected contents
// again instead of reading them from the disc.
std::vector<u8> big_file() {
  std::vector<u8> v(0x10000 + 3000);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<u8>(i * 11 + 3);
  return v;
}

const char* kText = "Hello, fileio!";

class Servers : public ::testing::Test {
 protected:
  // Runs once for each suite that uses the fixture, so AsyncFileio makes the image again. An empty
  // iso afterwards means there is no disc to test with, and SetUp then skips. A missing MIPS
  // compiler only leaves module_built false, so the file tests still run.
  static void SetUpTestSuite() {
    if (!isotools::available()) return;
    const std::string src = isotools::fresh_dir("servers");
    isotools::write_file(src, "DATA/TEXT.TXT", std::string(kText));
    isotools::write_file(src, "DATA/BIG.BIN", big_file());
    if (irx::available()) {
      irx::Sources s;
      // The start result carries the argument count: one argument gives 0x22, three give 0x24. The
      // module tests read from it how the server built argv.
      s.files["main.c"] = "int _start(int argc, char **argv) { return 0x21 + argc; }\n";
      s.module_name = "LFTEST";
      irx::Build b(s);
      const std::vector<u8> elf = b.elf(0);
      if (b.ok()) isotools::write_file(src, "MODULES/LFTEST.IRX", elf);
      module_elf = elf;
      module_built = b.ok();
    }
    iso = isotools::fresh_dir("serversout") + "/s.iso";
    // make_iso returns an error text, empty on success. Clearing the path turns a failed build
    // into skipped tests.
    if (isotools::make_iso(src, iso) != "") iso.clear();
  }

  // GTEST_SKIP leaves only this function, so a derived SetUp has to ask IsSkipped() before it goes
  // on.
  void SetUp() override {
    if (iso.empty()) GTEST_SKIP() << "genisoimage or isoinfo missing";
    {
      StderrCapture cap;
      ASSERT_TRUE(ps2::disc::open(iso));
    }
    iop_set_trace(false, false);
    iop_reset();
    // Covers 0x100000 to 0x13FFFF, all four buffers, so argument words that a test does not set
    // are zero.
    std::memset(ps2::ee_ram + kBuf, 0, 0x40000);
  }

  // Stands in for the dispatcher: it records the call as pending, then runs the handler with its
  // arguments at kBuf and a 16-byte reply area at kRbuf. True means the reply is already written
  // and the entry is dropped here. False leaves the entry for the server to finish later, when it
  // queues a packet. An unregistered server number throws from at().
  static bool call(u32 server, u32 fno, u32 size = 16) {
    ps2::sif::CallPacket p{};
    p[2] = ps2::sif::kCmdCall;
    p[4] = 0x77;
    ps2::sif::state.pending_calls[server] = p;
    const bool done = ps2::sif::state.servers.at(server).handler(fno, kBuf, size, kRbuf, 16);
    if (done) ps2::sif::state.pending_calls.erase(server);
    return done;
  }
  // Synchronous fileio: words at +0, +4 (or a path there), +8.
  static i32 sync(u32 fno, u32 w0, u32 w1, u32 w2) {
    set_ee32(kBuf, w0);
    set_ee32(kBuf + 4, w1);
    set_ee32(kBuf + 8, w2);
    EXPECT_TRUE(call(kFileioServer, fno));
    return static_cast<i32>(ee32(kRbuf));
  }
  // The word at +0 depends on the function: open flags for 0, the address that receives the file's
  // status for 12.
  static i32 sync_path(u32 fno, u32 w0, const std::string& path) {
    set_ee32(kBuf, w0);
    set_ee_text(kBuf + 4, path);
    EXPECT_TRUE(call(kFileioServer, fno));
    return static_cast<i32>(ee32(kRbuf));
  }

  static inline std::string iso;
  static inline bool module_built = false;
  static inline std::vector<u8> module_elf;
};

TEST_F(Servers, LoadfileSmallFunctions) {
  EXPECT_TRUE(call(kLoadfileServer, 9));
  EXPECT_EQ(static_cast<i32>(ee32(kRbuf)), -202);
  EXPECT_TRUE(call(kLoadfileServer, 255));
  EXPECT_EQ(std::memcmp(ps2::ee_ram + kRbuf, "3000", 4), 0);
  // A value other than zero, so the check below proves that an unknown method writes 0 and does
  // not just leave the word alone.
  set_ee32(kRbuf, 9);
  StderrCapture cap;
  EXPECT_TRUE(call(kLoadfileServer, 7));
  EXPECT_EQ(cap.text(), "[loadfile] method 7\n");
  EXPECT_EQ(ee32(kRbuf), 0u);
}

TEST_F(Servers, LoadfileModulePendingUntilItsEntryReturns) {
  if (!module_built) GTEST_SKIP() << "no MIPS compiler";
  set_ee32(kBuf, 0);
  set_ee_text(kBuf + 8, "cdrom0:\\MODULES\\LFTEST.IRX;1");
  StderrCapture cap;
  // False because the module's entry has yet to run on the IOP. No packet may be queued before
  // that, or the caller would read a reply that is not there.
  EXPECT_FALSE(call(kLoadfileServer, 0));
  EXPECT_EQ(ps2::sif::state.packets.size(), 0u);
  // Runs the IOP in slices until the end packet appears. The limit of 200 makes a module that
  // never returns fail the assertion below instead of hanging the test.
  for (int i = 0; i < 200 && ps2::sif::state.packets.empty(); ++i) iop_run(8 * 1000);
  ASSERT_EQ(ps2::sif::state.packets.size(), 1u);
  EXPECT_EQ(ee32(kRbuf), 1u);            // module id
  EXPECT_EQ(ee32(kRbuf + 4), 0x21u + 1);  // its start result (argc 1: the name)
  EXPECT_FALSE(ps2::sif::state.pending_calls.count(kLoadfileServer));
  EXPECT_NE(cap.text().find("[loadfile] cdrom0:\\MODULES\\LFTEST.IRX;1\n"), std::string::npos);
}

TEST_F(Servers, LoadfileFromIopMemoryIsPendingUntilItsEntryReturns) {
  if (!module_built) GTEST_SKIP() << "no MIPS compiler";
  constexpr u32 at = 0x150000;
  std::memcpy(iop_ram + at, module_elf.data(), module_elf.size());
  set_ee32(kBuf, at);
  // Length of the argument block at +260: "a" and "b" with their terminators are 4 bytes.
  set_ee32(kBuf + 4, 4);
  // Copied with an explicit length, since set_ee_text works on a C string and would stop at the
  // first terminator.
  std::memcpy(ps2::ee_ram + kBuf + 260, "a\0b\0", 4);
  StderrCapture cap;
  EXPECT_FALSE(call(kLoadfileServer, 6));
  for (int i = 0; i < 200 && ps2::sif::state.packets.empty(); ++i) iop_run(8 * 1000);
  ASSERT_EQ(ps2::sif::state.packets.size(), 1u);
  EXPECT_EQ(ee32(kRbuf), 1u);
  EXPECT_EQ(ee32(kRbuf + 4), 0x21u + 3);  // "buffer" and two arguments
  EXPECT_NE(cap.text().find("[loadfile] buffer at 0x150000, "), std::string::npos);
}

// With no module to start there is nothing to wait for, so the call is done at once: a negative
// error in the first word and 0 as the start result.
TEST_F(Servers, LoadfileMissingModuleRepliesTheError) {
  set_ee_text(kBuf + 8, "cdrom0:\\NOPE.IRX;1");
  StderrCapture cap;
  EXPECT_TRUE(call(kLoadfileServer, 0));
  EXPECT_LT(static_cast<i32>(ee32(kRbuf)), 0);
  EXPECT_EQ(ee32(kRbuf + 4), 0u);
}

TEST_F(Servers, LoadfileBufferExtentIsCutAtTheEndOfIopRam) {
  struct Case {
    u32 at;
    bool elf;
    const char* line;
  };
  // IOP RAM ends at 0x200000, so only 0x100 = 256 bytes follow 0x1FFF00 and the extent of 0x300 is
  // cut to that. At 0x50000 the full 0x300 = 768 fits. Without the ELF magic the extent is 0.
  const Case cases[] = {
      {0x1FFF00, true, "[loadfile] buffer at 0x1FFF00, 256 bytes\n"},
      {0x50000, true, "[loadfile] buffer at 0x50000, 768 bytes\n"},
      {0x60000, false, "[loadfile] buffer at 0x60000, 0 bytes\n"},
  };
  for (const Case& c : cases) {
    std::memset(iop_ram + c.at, 0, 0x100);
    if (c.elf) {
      const u8 magic[4] = {0x7F, 'E', 'L', 'F'};
      std::memcpy(iop_ram + c.at, magic, 4);
      const u32 shoff = 0x300;  // no sections: the extent is the table offset
      // Offset 32 of a 32-bit ELF header is the section table offset. The entry count stays zero
      // from the memset, so the table itself adds nothing to the extent.
      std::memcpy(iop_ram + c.at + 32, &shoff, 4);
    }
    // The address is passed with its top bit set while the expected line shows it without, so the
    // server has to strip the bit before it uses the address.
    set_ee32(kBuf, 0x80000000u | c.at);
    set_ee32(kBuf + 4, 0);
    StderrCapture cap;
    EXPECT_TRUE(call(kLoadfileServer, 6));
    // Compares only the start of the output, because the failed load may print further lines.
    EXPECT_EQ(cap.text().substr(0, std::strlen(c.line)), c.line);
    EXPECT_EQ(static_cast<i32>(ee32(kRbuf)), -1);  // not a loadable module
  }
}

// Follows one descriptor through open, read, seek, write and close, then asks for a file's status.
// The order matters, since each read starts where the previous call left the position.
TEST_F(Servers, FileioSynchronousTable) {
  const std::string path = "cdrom0:\\DATA\\TEXT.TXT;1";
  StderrCapture cap;
  const i32 fd = sync_path(0, 1, path);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(cap.text(), "[fileio] open " + path + " -> " + std::to_string(fd) + "\n");
  std::memset(ps2::ee_ram + kData, 0xCC, 64);
  // A read of no bytes returns 0 and must leave the 0xCC fill alone.
  EXPECT_EQ(sync(2, fd, kData, 0), 0);
  EXPECT_EQ(ps2::ee_ram[kData], 0xCC);
  EXPECT_EQ(sync(2, fd, kData, 5), 5);
  EXPECT_EQ(std::memcmp(ps2::ee_ram + kData, kText, 5), 0);
  // Seeks 2 bytes back from the end: the text has 14 characters, so the new position is 12. The
  // next read asks for 100 bytes, gets the last 2, and the one after it gets 0.
  EXPECT_EQ(sync(4, fd, static_cast<u32>(-2), 2), static_cast<i32>(std::strlen(kText)) - 2);
  EXPECT_EQ(sync(2, fd, kData, 100), 2);
  EXPECT_EQ(sync(2, fd, kData + 32, 100), 0);  // at the end
  EXPECT_EQ(ps2::ee_ram[kData + 32], 0xCC);
  // The write reports the full requested count, although the file lies on a disc.
  EXPECT_EQ(sync(3, fd, kData, 77), 77);
  EXPECT_EQ(sync(1, fd, 0, 0), 0);
  EXPECT_EQ(sync(255, 0, 0, 0), 0);

  std::memset(ps2::ee_ram + kData, 0xCC, 64);
  // The status takes ten words, 40 bytes, at kData. Word 2 holds the size, 14, and words 1 and 3
  // to 9 are zero. The 0xCC fill at +40 shows that nothing is written past them.
  EXPECT_EQ(sync_path(12, kData, path), 0);
  EXPECT_EQ(ee32(kData + 8), std::strlen(kText));
  EXPECT_EQ(ee32(kData + 4), 0u);
  for (u32 i = 3; i < 10; ++i) EXPECT_EQ(ee32(kData + 4 * i), 0u) << i;
  EXPECT_EQ(ee32(kData + 40), 0xCCCCCCCCu);
  EXPECT_EQ(sync_path(12, kData, "cdrom0:\\NONE;1"), -2);

  StderrCapture cap2;
  EXPECT_EQ(sync(9, 0, 0, 0), -1);
  EXPECT_EQ(cap2.text(), "[fileio] method 9\n");
}

// Repeats the fileio calls in asynchronous mode. There kRbuf only receives the word 1, the result
// goes to the reply buffer named through function 255, and a notice packet tells the EE that it is
// there.
class AsyncFileio : public Servers {
 protected:
  void SetUp() override {
    Servers::SetUp();
    // The base SetUp may have skipped, which does not stop this function by itself.
    if (IsSkipped()) return;
    ps2::sif::state.fileio_async = true;
    // A fill that no expected reply word equals, so words the server left alone can be told apart.
    std::memset(ps2::ee_ram + kReply, 0xCC, 128);
  }
  // Block words 0-2 tag the reply header; +12/+16/+20 are the arguments.
  static void block(u32 a12, u32 a16, u32 a20) {
    set_ee32(kBuf, 0xA0);
    set_ee32(kBuf + 4, 0xA4);
    set_ee32(kBuf + 8, 0xA8);
    set_ee32(kBuf + 12, a12);
    set_ee32(kBuf + 16, a16);
    set_ee32(kBuf + 20, a20);
  }
  // Function 255 takes the buffer address from word 0 and still answers directly in kRbuf. It has
  // to come before a send() whose result is used; without it kReply keeps its fill.
  static void name_reply_buffer() {
    set_ee32(kBuf, kReply);
    EXPECT_TRUE(call(kFileioServer, 255));
    EXPECT_EQ(std::memcmp(ps2::ee_ram + kRbuf, "3000", 4), 0);
  }
  // Sends `fno`; checks the notice and the receive word; the body word 0.
  static i32 send(u32 fno) {
    const std::size_t before = ps2::sif::state.packets.size();
    // Cleared so that the 1 checked below comes from this call and not from an earlier one.
    set_ee32(kRbuf, 0);
    EXPECT_TRUE(call(kFileioServer, fno));
    EXPECT_EQ(ee32(kRbuf), 1u);
    EXPECT_EQ(ps2::sif::state.packets.size(), before + 1);
    u32 w[4];
    std::memcpy(w, ps2::sif::state.packets.back().data(), 16);
    EXPECT_EQ(w[0], 16u);
    EXPECT_EQ(w[2], ps2::sif::kCmdFileioNotice);
    // The result follows the 16-byte header. It means something only after name_reply_buffer().
    return static_cast<i32>(ee32(kReply + 16));
  }
};

TEST_F(AsyncFileio, NoticeWithoutReplyBufferWritesNoHeader) {
  block(0, 0, 33);
  send(3);
  EXPECT_EQ(ee32(kReply), 0xCCCCCCCCu);
}

TEST_F(AsyncFileio, EveryFunctionWithItsOwnOffsets) {
  name_reply_buffer();
  EXPECT_EQ(ps2::sif::state.packets.size(), 0u);  // 255 sends no notice
  const std::string path = "cdrom0:\\DATA\\TEXT.TXT;1";
  // block() also writes +20, where the path of an open begins, so it has to run before
  // set_ee_text.
  block(1, 0, 0);
  set_ee_text(kBuf + 20, path);
  const i32 fd = send(0);
  ASSERT_GE(fd, 0);
  // The header holds block word 0, the function number, then block words 1 and 2. For the open the
  // number is 0, for the read further down it is 2.
  EXPECT_EQ(ee32(kReply), 0xA0u);
  EXPECT_EQ(ee32(kReply + 4), 0u);
  EXPECT_EQ(ee32(kReply + 8), 0xA4u);
  EXPECT_EQ(ee32(kReply + 12), 0xA8u);

  block(fd, kData, 4);
  EXPECT_EQ(send(2), 4);
  EXPECT_EQ(ee32(kReply + 4), 2u);
  EXPECT_EQ(std::memcmp(ps2::ee_ram + kData, kText, 4), 0);
  block(fd, 1, 0);
  EXPECT_EQ(send(4), 1);
  block(0, 0, 55);
  EXPECT_EQ(send(3), 55);
  block(fd, 0, 0);
  EXPECT_EQ(send(1), 0);

  // Here the status goes into the reply buffer. The word at +12 is only handed back, at +20, and
  // the status starts at +24, which puts the size, its word 2, at +32.
  block(0x1234, 0, 0);
  set_ee_text(kBuf + 16, path);
  EXPECT_EQ(send(12), 0);
  EXPECT_EQ(ee32(kReply + 20), 0x1234u);
  EXPECT_EQ(ee32(kReply + 32), std::strlen(kText));
  // Only the path changes; the tag words and 0x1234 are still in the block from the call before.
  set_ee_text(kBuf + 16, "cdrom0:\\NONE;1");
  EXPECT_EQ(send(12), -2);

  StderrCapture cap;
  EXPECT_EQ(send(40), -1);
  EXPECT_EQ(cap.text(), "[fileio] async method 40\n");
}

TEST_F(AsyncFileio, Devctl) {
  name_reply_buffer();
  struct Case {
    const char* name;
    u32 cmd;
    i32 result;
    u32 out;  // 0xCCCCCCCC: not written
    const char* line;
  };
  // A device name that is not accepted gives -19, yet 0x4322 still writes its 10. "cdrom" without
  // a colon is accepted, and an unknown command is logged and answered with 0. 0x430C writes no
  // output word.
  const Case cases[] = {
      {"cdrom0:", 0x4320, 0, 0, ""},           {"cdrom0:", 0x4322, 0, 10, ""},
      {"cdrom0:", 0x4325, 0, 2, ""},           {"cdrom0:", 0x430C, 0, 0xCCCCCCCC, ""},
      {"cdro", 0x4322, -19, 10, ""},           {"cdrom", 0x4999, 0, 0xCCCCCCCC, "[fileio] devctl cdrom 0x4999\n"},
  };
  for (const Case& c : cases) {
    block(0, 0, 0);
    set_ee_text(kBuf + 12, c.name);
    // The name field starts at +12 and has 2048 bytes, so the command follows at 12 + 2048 = 2060.
    // The output address is at +2068.
    set_ee32(kBuf + 2060, c.cmd);
    set_ee32(kBuf + 2068, kData);
    set_ee32(kData, 0xCCCCCCCC);
    StderrCapture cap;
    EXPECT_EQ(send(23), c.result) << c.name;
    EXPECT_EQ(ee32(kData), c.out) << c.name << " " << c.cmd;
    EXPECT_EQ(cap.text(), c.line);
  }
}

TEST_F(Servers, IopheapFunctions) {
  set_ee32(kBuf, 0x1000);
  EXPECT_TRUE(call(kIopheapServer, 1));
  const u32 a = ee32(kRbuf);
  EXPECT_NE(a, 0u);
  // Function 4 takes its size from the 0x1000 still in kBuf, so it has to run before the address
  // to free overwrites that word.
  EXPECT_TRUE(call(kIopheapServer, 4));
  const u32 b = ee32(kRbuf);
  EXPECT_GT(b, a);
  set_ee32(kBuf, a);
  EXPECT_TRUE(call(kIopheapServer, 2));
  EXPECT_EQ(ee32(kRbuf), 0u);
  EXPECT_TRUE(call(kIopheapServer, 5));
  EXPECT_EQ(ee32(kRbuf), 0x200000u);
  EXPECT_TRUE(call(kIopheapServer, 6));
  // Functions 6 and 7 are compared with the heap's own figures, because the free amounts depend on
  // what is allocated at that moment.
  EXPECT_EQ(ee32(kRbuf), iop_heap_max_free());
  EXPECT_TRUE(call(kIopheapServer, 7));
  EXPECT_EQ(ee32(kRbuf), iop_heap_total_free());
  StderrCapture cap;
  set_ee32(kRbuf, 5);
  EXPECT_TRUE(call(kIopheapServer, 11));
  EXPECT_EQ(cap.text(), "[iopheap] method 11\n");
  EXPECT_EQ(ee32(kRbuf), 0u);
}

TEST_F(Servers, IopheapLoadsAFileLargerThanOnePiece) {
  const std::vector<u8> data = big_file();
  // Clears 16 bytes past the file's length, so the check of the byte after the data catches a copy
  // that runs too far.
  std::memset(iop_ram + 0x100000, 0, data.size() + 16);
  set_ee32(kBuf, 0x100000);
  set_ee_text(kBuf + 4, "cdrom0:\\DATA\\BIG.BIN;1");
  EXPECT_TRUE(call(kIopheapServer, 3));
  EXPECT_EQ(ee32(kRbuf), 0u);
  EXPECT_EQ(std::memcmp(iop_ram + 0x100000, data.data(), data.size()), 0);
  EXPECT_EQ(iop_ram[0x100000 + data.size()], 0);

  set_ee_text(kBuf + 4, "cdrom0:\\DATA\\NONE.BIN;1");
  EXPECT_TRUE(call(kIopheapServer, 3));
  EXPECT_EQ(static_cast<i32>(ee32(kRbuf)), -2);
}

}  // namespace
