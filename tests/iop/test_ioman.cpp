/*
 * Tests the IOP file layer in two ways: through the host functions such as iop_file_open, and
 * through the "ioman" exports as guest code would reach them. The Ioman fixture makes a small ISO
 * with two known files, opens it as the disc and resets the IOP, so expected bytes can be computed
 * again with pattern(). Both routes share one descriptor table, which is why tests without the
 * fixture clear it first. count_reads() swaps the disc for an in-memory copy that records how it
 * is read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "disc/image.h"
#include "iop/boot.h"
#include "iop/bus.h"
#include "iop/cpu.h"
#include "iop/hle.h"
#include "iop/kernel/ioman.h"
#include "iop/trace.h"
#include "state/stream.h"
#include "tests/disc/iso_tools.h"
#include "tests/support/capture_stderr.h"

namespace {

using ps2::iop::kA0;
using ps2::iop::kRa;
using ps2::iop::kV0;
using testsupport::StderrCapture;

// Gives repeatable test bytes: seed 3 starts 1, 67, 132. The values repeat every 512 bytes, so the
// sector a read came from shows in last_off_ and not in the bytes.
std::vector<u8> pattern(std::size_t n, u32 seed) {
  std::vector<u8> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<u8>((i * 131 + seed) >> 1);
  return v;
}

class Ioman : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once and the test body is not run, so nothing below is
    // needed when the tools are absent.
    if (!isotools::available()) GTEST_SKIP() << "genisoimage or isoinfo missing";
    src_ = isotools::fresh_dir("io");
    isotools::write_file(src_, "DATA/FILE.BIN", pattern(10000, 3));
    isotools::write_file(src_, "SMALL.TXT", "small file\n");
    iso_ = isotools::fresh_dir("out") + "/io.iso";
    ASSERT_EQ(isotools::make_iso(src_, iso_), "");
    image_ = isotools::read_all(iso_);
    StderrCapture cap;
    ASSERT_TRUE(ps2::disc::open(iso_));
    iop_set_trace(false, false);
    iop_reset();
  }

  // Serves the image from memory and counts the reader's calls.
  void count_reads() {
    // The lambda outlives this function, so it shares ownership of the bytes instead of pointing
    // at image_.
    auto data = std::make_shared<std::vector<u8>>(image_);
    StderrCapture cap;
    ps2::disc::parse("counted.iso", data->size(),
                     [this, data](u64 off, void* dst, u64 n) -> u64 {
                       ++reads_;
                       last_off_ = off;
                       last_n_ = n;
                       // Past the end the reader returns 0, and near the end a short count, like a
                       // real file.
                       if (off >= data->size()) return 0;
                       const u64 k = std::min<u64>(n, data->size() - off);
                       std::memcpy(dst, data->data() + off, k);
                       return k;
                     },
                     {});
    // Parsing goes through the same reader, so the count starts again here and tests see only
    // their own reads.
    reads_ = 0;
  }

  // Calls an export by number the way a guest would: arguments from a0 upward, the return address
  // in ra, the result from v0. Nothing is put on the stack, so it suits at most four arguments.
  static u32 call(u32 number, std::vector<u32> args) {
    const i32 id = hle_lookup("ioman", number);
    EXPECT_GE(id, 0) << number;
    if (id < 0) return 0xDEADBEEF;
    for (std::size_t i = 0; i < args.size(); ++i) iop_cpu.gpr[kA0 + i] = args[i];
    iop_cpu.gpr[kRa] = iop_cpu.pc = 0x30000;
    iop_cpu.npc = 0x30004;
    // A marker in v0 exposes an export that returns without setting a result.
    iop_cpu.gpr[kV0] = 0xDEADBEEF;
    hle_dispatch(iop_cpu, static_cast<u32>(id));
    return iop_cpu.gpr[kV0];
  }
  static u32 put_string(u32 at, const std::string& s) {
    // The extra byte copies the terminating NUL that guest paths need.
    std::memcpy(&iop_ram[at], s.c_str(), s.size() + 1);
    return at;
  }

  std::string src_, iso_;
  std::vector<u8> image_;
  int reads_ = 0;
  u64 last_off_ = 0, last_n_ = 0;
};

// The device is the part before the colon in lower case without its trailing digits: host10 gives
// host, while a1b2 loses only the final 2. With no colon, or nothing before it, the result is
// empty.
TEST(IopDevice, OfPath) {
  const struct {
    const char* path;
    const char* device;
  } cases[] = {{"cdrom0:\\DATA\\A.BIN;1", "cdrom"}, {"rom0:ROMVER", "rom"}, {"CDROM:X", "cdrom"},
               {"host10:a", "host"}, {"nodevice", ""}, {":x", ""}, {"a1b2:x", "a1b"}};
  for (const auto& c : cases) EXPECT_EQ(iop_device_of(c.path), c.device) << c.path;
}

// Descriptors start at 3. The version string has 15 bytes, so the first read of 32 is short and
// the next returns 0. Names are matched exactly, including case and unit number, and a missing ROM
// file prints nothing.
TEST(IopFileMemory, RomVersion) {
  iop_files().clear();
  const i32 fd = iop_file_open("rom0:ROMVER", 1);
  ASSERT_EQ(fd, 3);
  char buf[32] = {};
  EXPECT_EQ(iop_file_read(fd, buf, 32), 15);
  EXPECT_EQ(std::string(buf, 15), "0220EC20060210\n");
  EXPECT_EQ(iop_file_read(fd, buf, 32), 0);
  StderrCapture cap;
  EXPECT_EQ(iop_file_open("rom0:OTHER", 1), kIopENoEnt);
  EXPECT_EQ(iop_file_open("rom0:romver", 1), kIopENoEnt);
  EXPECT_EQ(iop_file_open("rom1:\\ROMVER", 1), kIopENoEnt);
  EXPECT_TRUE(cap.lines().empty());
}

TEST(IopFileMemory, BadDescriptors) {
  iop_files().clear();
  char buf[4];
  // The list covers a negative number, the three below the first descriptor, both ends of the
  // empty table (3 and 63) and the first number past it.
  for (const i32 fd : {-1, 0, 1, 2, 3, 63, 64}) {
    EXPECT_EQ(iop_file_close(fd), kIopEBadF) << fd;
    EXPECT_EQ(iop_file_read(fd, buf, 4), kIopEBadF) << fd;
    EXPECT_EQ(iop_file_lseek(fd, 0, 0), kIopEBadF) << fd;
  }
}

// Descriptors 3 to 63 make 61 open files. Closing 10 leaves a single gap, so the next open must
// return 10 and the one after that finds the table full again.
TEST(IopFileMemory, TableFillsAndReusesTheLowest) {
  iop_files().clear();
  for (i32 want = 3; want <= 63; ++want) ASSERT_EQ(iop_file_open("rom0:ROMVER", 0), want);
  EXPECT_EQ(iop_file_open("rom0:ROMVER", 0), kIopEMFile);
  EXPECT_EQ(iop_file_close(10), 0);
  EXPECT_EQ(iop_file_close(10), kIopEBadF);
  EXPECT_EQ(iop_file_open("rom0:ROMVER", 0), 10);
  EXPECT_EQ(iop_file_open("rom0:ROMVER", 0), kIopEMFile);
}

// An unknown device is reported on stderr, unlike a missing file on a known one. A path without a
// colon counts as an unknown device too, and neither attempt leaves an entry in the table.
TEST(IopFileMemory, UnsupportedDevice) {
  StderrCapture cap;
  EXPECT_EQ(iop_file_open("host0:game.elf", 0x601), kIopENoEnt);
  EXPECT_EQ(iop_file_open("NODEVICE", 1), kIopENoEnt);
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"[io] open host0:game.elf (flags 0x601) on unsupported device",
                                                   "[io] open NODEVICE (flags 0x1) on unsupported device"}));
  EXPECT_TRUE(iop_files().empty());
}

TEST_F(Ioman, DiscFileReadsAndSeeks) {
  const std::vector<u8> want = pattern(10000, 3);
  const i32 fd = iop_file_open("cdrom0:\\DATA\\FILE.BIN;1", 1);
  ASSERT_EQ(fd, 3);
  count_reads();
  std::vector<u8> buf(100);
  EXPECT_EQ(iop_file_lseek(fd, 2000, 0), 2000);
  EXPECT_EQ(iop_file_read(fd, buf.data(), 100), 100);
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), want.begin() + 2000));
  // Bytes 2000 to 2099 straddle the sector boundary at 2048, so two whole sectors are fetched, in
  // a single call that starts at the file's first sector.
  EXPECT_EQ(reads_, 1);
  EXPECT_EQ(last_n_, 2u * 2048);
  EXPECT_EQ(last_off_, u64{ps2::disc::lookup("DATA/FILE.BIN")->lsn} * 2048);

  // Positions are clamped to 0..10000. The rows depend on each other where whence is 1: -100 from
  // the end gives 9900, then +50 gives 9950, then -20000 stops at 0. The last offset does not fit
  // in 32 bits, so a truncated offset would show.
  const struct {
    i64 offset;
    i32 whence;
    i32 result;
  } seeks[] = {{-5, 0, 0}, {20000, 0, 10000}, {-100, 2, 9900}, {50, 1, 9950}, {-20000, 1, 0}, {7, 2, 10000},
               {0x7FFFFFFFFFFFll, 0, 10000}};
  for (const auto& s : seeks) EXPECT_EQ(iop_file_lseek(fd, s.offset, s.whence), s.result) << s.offset;
  EXPECT_EQ(iop_file_read(fd, buf.data(), 100), 0);

  // The tail: fewer bytes than asked for.
  iop_file_lseek(fd, 9990, 0);
  EXPECT_EQ(iop_file_read(fd, buf.data(), 100), 10);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 10, want.begin() + 9990));
  EXPECT_EQ(iop_file_close(fd), 0);
}

// The request is cut to the file size before the copy. 10000 bytes span five sectors, the last
// only partly used, and the untouched byte at 10000 proves that the sector's padding does not
// reach the caller.
TEST_F(Ioman, WholeFileInOneRead) {
  const i32 fd = iop_file_open("cdrom0:\\DATA\\FILE.BIN;1", 1);
  count_reads();
  std::vector<u8> buf(20000, 0xEE);
  EXPECT_EQ(iop_file_read(fd, buf.data(), 20000), 10000);
  EXPECT_EQ(reads_, 1);
  const std::vector<u8> want = pattern(10000, 3);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), buf.begin()));
  EXPECT_EQ(buf[10000], 0xEE);
}

TEST_F(Ioman, GetstatAndDirectories) {
  u32 mode = 1, size = 2;
  EXPECT_TRUE(iop_file_getstat("cdrom0:\\DATA", mode, size));
  EXPECT_EQ(mode, 0x27u);
  EXPECT_EQ(size, ps2::disc::lookup("DATA")->size);
  EXPECT_TRUE(iop_file_getstat("cdrom0:\\SMALL.TXT;1", mode, size));
  EXPECT_EQ(mode, 0x17u);
  EXPECT_EQ(size, 11u);
  // Known values are set again so the checks below can tell that a failed call leaves both outputs
  // alone. rom0:ROMVER can be opened but has no status.
  mode = 1, size = 2;
  EXPECT_FALSE(iop_file_getstat("rom0:ROMVER", mode, size));
  EXPECT_FALSE(iop_file_getstat("cdrom0:\\NONE", mode, size));
  EXPECT_EQ(mode, 1u);
  EXPECT_EQ(size, 2u);
  StderrCapture cap;
  // A directory has a status but cannot be opened as a file; it gives the same silent error as a
  // missing name.
  EXPECT_EQ(iop_file_open("cdrom0:\\DATA", 1), kIopENoEnt);
  EXPECT_EQ(iop_file_open("cdrom0:\\NONE.BIN;1", 1), kIopENoEnt);
  EXPECT_TRUE(cap.lines().empty());
}

TEST_F(Ioman, TraceLine) {
  // The second flag turns on the line for successful opens; the fixture starts with both flags
  // off.
  iop_set_trace(false, true);
  StderrCapture cap;
  EXPECT_EQ(iop_file_open("cdrom0:\\SMALL.TXT;1", 1), 3);
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"[io] open cdrom0:\\SMALL.TXT;1 -> 3"});
}

TEST_F(Ioman, ExportsInOrderWithVersion) {
  EXPECT_EQ(hle_library_versions().at("ioman"), 0x104u);
  // Export 16 stands between 8 and 9, because ids follow the order of registration and not the
  // export number. The first id only sets the start; each later one must be exactly one higher.
  const u32 order[] = {4, 5, 6, 7, 8, 16, 9, 10, 11, 12, 13, 14, 15, 17, 20, 21, 25, 27, 31};
  i32 previous = -1;
  for (const u32 n : order) {
    const i32 id = hle_lookup("ioman", n);
    EXPECT_EQ(id, previous < 0 ? id : previous + 1) << n;
    previous = id;
  }
  // These exports exist but answer -1 whatever their arguments, whereas number 18 is not
  // registered at all.
  for (const u32 n : {9u, 10u, 11u, 12u, 13u, 14u, 15u, 17u, 20u, 21u, 25u, 27u, 31u})
    EXPECT_EQ(call(n, {1, 2, 3}), 0xFFFFFFFFu) << n;
  EXPECT_LT(hle_lookup("ioman", 18), 0);
}

TEST_F(Ioman, GuestOpenReadLseekClose) {
  const u32 path = put_string(0x10000, "cdrom0:\\DATA\\FILE.BIN;1");
  const u32 fd = call(4, {path, 1});
  ASSERT_EQ(fd, 3u);
  // Three bytes before the end of 10000 is 9997, so the read of 16 below returns 3 and the fourth
  // byte in RAM keeps its 0xCC.
  EXPECT_EQ(call(8, {fd, static_cast<u32>(-3), 2}), 9997u);
  std::memset(&iop_ram[0x20000], 0xCC, 16);
  EXPECT_EQ(call(6, {fd, 0x20000, 16}), 3u);
  const std::vector<u8> want = pattern(10000, 3);
  EXPECT_EQ(0, std::memcmp(&iop_ram[0x20000], &want[9997], 3));
  EXPECT_EQ(iop_ram[0x20003], 0xCC);
  EXPECT_EQ(call(6, {fd, 0x20000, 16}), 0u);
  // The address goes through the bus: kseg0 reaches the same RAM.
  call(8, {fd, 0, 0});
  EXPECT_EQ(call(6, {fd, 0x80021000u, 100}), 100u);
  EXPECT_EQ(0, std::memcmp(&iop_ram[0x21000], want.data(), 100));
  // A count far past the file: only what the file holds arrives.
  call(8, {fd, 0, 0});
  std::memset(&iop_ram[0x40000], 0xCC, 10001);
  EXPECT_EQ(call(6, {fd, 0x40000, 0xFFFFFFFFu}), 10000u);
  EXPECT_EQ(0, std::memcmp(&iop_ram[0x40000], want.data(), 10000));
  EXPECT_EQ(iop_ram[0x40000 + 10000], 0xCC);
  EXPECT_EQ(call(5, {fd}), 0u);
  EXPECT_EQ(call(5, {fd}), static_cast<u32>(kIopEBadF));
  EXPECT_EQ(call(6, {fd, 0x20000, 16}), static_cast<u32>(kIopEBadF));
  EXPECT_EQ(call(8, {fd, 0, 0}), static_cast<u32>(kIopEBadF));
}

TEST_F(Ioman, GuestWrite) {
  const u32 text = put_string(0x10000, "abc");
  {
    StderrCapture cap;
    EXPECT_EQ(call(7, {1, text, 3}), 3u);
    EXPECT_EQ(cap.text(), "[iop-tty] abc");
  }
  {
    StderrCapture cap;
    put_string(0x10100, "line one\nmore");
    // The text ends after 12 characters, yet the result is the 100 that was asked for. The
    // expected output shows that the prefix is added once per write and not once per line.
    EXPECT_EQ(call(7, {2, 0x10100, 100}), 100u);  // stops at the NUL, answers a2
    EXPECT_EQ(call(7, {1, 0x10100, 4}), 4u);
    EXPECT_EQ(cap.text(), "[iop-tty] line one\nmore[iop-tty] line");
  }
  StderrCapture cap;
  const u32 fd = call(4, {put_string(0x10200, "cdrom0:\\SMALL.TXT;1"), 1});
  // Writing to an open disc file claims success but stores and prints nothing; only a descriptor
  // that is not open is an error.
  EXPECT_EQ(call(7, {fd, text, 3}), 3u);
  EXPECT_EQ(call(7, {40, text, 3}), static_cast<u32>(kIopEBadF));
  EXPECT_EQ(cap.text(), "");
  // Writes do not move the position.
  std::vector<u8> buf(11);
  EXPECT_EQ(iop_file_read(static_cast<i32>(fd), buf.data(), 11), 11);
}

TEST_F(Ioman, GuestGetstat) {
  std::memset(&iop_ram[0x30000], 0xAB, 48);
  EXPECT_EQ(call(16, {put_string(0x10000, "cdrom0:\\SMALL.TXT;1"), 0x30000}), 0u);
  // The status block is 40 bytes, little-endian: the mode at offset 0, the size at offset 8, zeros
  // elsewhere. Byte 0x28 lies just behind it and must keep its fill, as must the whole block when
  // the path is missing.
  std::vector<u8> want(40, 0);
  want[0] = 0x17;
  want[8] = 11;
  EXPECT_EQ(0, std::memcmp(&iop_ram[0x30000], want.data(), 40));
  EXPECT_EQ(iop_ram[0x30028], 0xAB);
  EXPECT_EQ(call(16, {put_string(0x10000, "cdrom0:\\DATA"), 0x30000}), 0u);
  EXPECT_EQ(iop_ram[0x30000], 0x27);
  std::memset(&iop_ram[0x30000], 0xAB, 48);
  EXPECT_EQ(call(16, {put_string(0x10000, "cdrom0:\\MISSING"), 0x30000}), static_cast<u32>(kIopENoEnt));
  EXPECT_EQ(iop_ram[0x30000], 0xAB);
}

TEST_F(Ioman, InstallClearsTheTable) {
  EXPECT_EQ(iop_file_open("rom0:ROMVER", 0), 3);
  iop_reset();
  EXPECT_TRUE(iop_files().empty());
}

TEST_F(Ioman, StateRoundTrip) {
  const i32 rom = iop_file_open("rom0:ROMVER", 0);
  const i32 a = iop_file_open("cdrom0:\\DATA\\FILE.BIN;1", 0);
  const i32 b = iop_file_open("cdrom0:\\SMALL.TXT;1", 0);
  const i32 c = iop_file_open("cdrom0:\\DATA\\FILE.BIN;1", 0);
  // Closing the third descriptor leaves 3, 4 and 6, so the saved table has a gap that loading must
  // restore.
  iop_file_close(b);
  char buf[4096];
  iop_file_read(rom, buf, 4);
  iop_file_lseek(a, 4097, 0);
  iop_file_lseek(c, 0, 2);
  ps2::state::Writer w1;
  iop_io_serialize(w1);
  const std::map<i32, IopFile> before = iop_files();
  // A different table is set up before loading, so old entries that were merged instead of
  // replaced would show in the size check.
  iop_files().clear();
  iop_file_open("rom0:ROMVER", 0);
  ps2::state::Reader r(w1.buffer.data(), w1.buffer.data() + w1.buffer.size());
  iop_io_serialize(r);
  // Nothing may be left over: loading must consume exactly what saving wrote.
  EXPECT_EQ(r.remaining(), 0u);
  ASSERT_EQ(iop_files().size(), before.size());
  for (const auto& [fd, f] : before) {
    const IopFile& g = iop_files().at(fd);
    EXPECT_EQ(g.lsn, f.lsn);
    EXPECT_EQ(g.size, f.size);
    EXPECT_EQ(g.position, f.position);
    EXPECT_EQ(g.contents, f.contents);
    EXPECT_EQ(g.in_memory, f.in_memory);
  }
  ps2::state::Writer w2;
  iop_io_serialize(w2);
  EXPECT_EQ(w1.buffer, w2.buffer);
  EXPECT_EQ(iop_file_read(a, buf, 10), 10);
  // Four of the 15 bytes were read before saving, so 11 remain.
  EXPECT_EQ(iop_file_read(rom, buf, 100), 11);
}

// The stream claims 0x10000000 entries but ends right after the count. Loading must throw when the
// data runs out.
TEST(IopIoState, TruncatedCountsThrow) {
  ps2::state::Writer w;
  w.section("iopio");
  u32 n = 0x10000000;
  w.u32v(n);
  ps2::state::Reader r(w.buffer.data(), w.buffer.data() + w.buffer.size());
  EXPECT_THROW(iop_io_serialize(r), std::exception);
}

}  // namespace
