// A real IRX module, compiled at test time and loaded from the disc image,
// reaching the disc through ioman and cdvdman.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cdvd/cdvdman.h"
#include "disc/image.h"
#include "iop/boot.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/iop_run.h"
#include "tests/disc/iso_tools.h"
#include "tests/iop/irx_build.h"
#include "tests/support/capture_stderr.h"

namespace {

using testsupport::StderrCapture;

constexpr u32 kReport = 0x1F0000;  // where the module leaves its buffer addresses

// Each failing step returns its own negative number, so the start result names the step that
// failed, and 0x55 means all passed. The report words are written last, after sceCdSync(0) has
// waited for the sectors and sceCdSync(1) has confirmed that the drive is idle. The literal
// 0x1F0000 has to stay equal to kReport.
const char* kModule = R"(
extern int open(const char *path, int flags);
extern int close(int fd);
extern int read(int fd, void *buf, int n);
extern int write(int fd, const void *buf, int n);
extern int lseek(int fd, int offset, int whence);
extern int sceCdRead(unsigned lsn, unsigned count, void *buf, void *mode);
extern int sceCdSync(int mode);
extern int sceCdSearchFile(void *record, const char *name);

static char text[64];
static unsigned char sectors[2 * 2048];
static unsigned record[8];

int _start(int argc, char **argv) {
  volatile unsigned *report = (volatile unsigned *)0x1F0000;
  int fd = open("cdrom0:\\DATA\\TEXT.TXT;1", 1);
  int n, size;
  if (fd < 3) return -1;
  size = lseek(fd, 0, 2);
  lseek(fd, 10, 0);
  n = read(fd, text, 40);
  write(1, text, n);
  close(fd);
  if (!sceCdSearchFile(record, "cdrom0:\\DATA\\BLOB.BIN;1")) return -2;
  if (sceCdRead(record[0], 2, sectors, 0) != 1) return -3;
  if (sceCdSync(0) != 0) return -4;
  if (sceCdSync(1) != 0) return -5;
  report[0] = (unsigned)sectors;
  report[1] = (unsigned)size;
  report[2] = (unsigned)n;
  return 0x55;
}
)";

TEST(CdvdGuest, ModuleReadsTheDisc) {
  IRX_REQUIRE();
  if (!isotools::available()) GTEST_SKIP() << "genisoimage or isoinfo missing";
  irx::Sources s;
  s.files["main.c"] = kModule;
  // Imports are bound by export number, so each number has to match the library's own table; the
  // cdvdman ones are those test_cdvdman.cpp calls directly.
  s.files["ioman.s"] = irx::import_table(
      "ioman", {{"open", 4}, {"close", 5}, {"read", 6}, {"write", 7}, {"lseek", 8}});
  s.files["cdvdman.s"] =
      irx::import_table("cdvdman", {{"sceCdRead", 6}, {"sceCdSync", 11}, {"sceCdSearchFile", 10}});
  s.module_name = "DISCTEST";
  irx::Build b(s);
  const std::vector<u8> elf = b.elf(0);
  ASSERT_TRUE(b.ok()) << b.error();

  const std::string text = "0123456789The quick brown fox jumps over the lazy dog.\nAnd more text after it.\n";
  // 6000 bytes span three sectors, so the two sectors the module reads are full of file data with
  // no padding.
  std::vector<u8> blob(6000);
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<u8>(i * 13 + 5);
  const std::string src = isotools::fresh_dir("guest");
  isotools::write_file(src, "DATA/TEXT.TXT", text);
  isotools::write_file(src, "DATA/BLOB.BIN", blob);
  isotools::write_file(src, "MODULES/DISCTEST.IRX", elf);
  const std::string iso = isotools::fresh_dir("out") + "/guest.iso";
  ASSERT_EQ(isotools::make_iso(src, iso), "");
  {
    StderrCapture cap;
    ASSERT_TRUE(ps2::disc::open(iso));
  }
  iop_set_trace(false, false);
  iop_reset();

  std::vector<std::pair<i32, i32>> reports;
  StderrCapture cap;
  const i32 id = iop_read_module("cdrom0:\\MODULES\\DISCTEST.IRX;1", "",
                                 [&](i32 m, i32 r) { reports.emplace_back(m, r); });
  ASSERT_EQ(id, 1);
  // The start result arrives through the callback while the IOP runs. The loop gives it at most
  // 200 slices of 1000 IOP cycles, so a module that hangs fails the next check instead of stalling
  // the test.
  for (int i = 0; i < 200 && reports.empty(); ++i) iop_run(8 * 1000);
  EXPECT_EQ(reports, (std::vector<std::pair<i32, i32>>{{1, 0x55}}));
  // The seek to 10 skips the digits, and 40 bytes end just before "dog.", so the expected line has
  // no newline.
  EXPECT_EQ(cap.text(), "[iop-tty] " + text.substr(10, 40));

  // The module stored a guest pointer; the mask turns it into an index into iop_ram.
  const u32 at = *reinterpret_cast<const u32*>(&iop_ram[kReport]) & kIopRamMask;
  EXPECT_EQ(*reinterpret_cast<const u32*>(&iop_ram[kReport + 4]), text.size());
  EXPECT_EQ(*reinterpret_cast<const u32*>(&iop_ram[kReport + 8]), 40u);
  ASSERT_NE(at, 0u);
  EXPECT_EQ(0, std::memcmp(&iop_ram[at], blob.data(), blob.size() < 4096 ? blob.size() : 4096));
  // The sectors took their modelled time.
  EXPECT_GE(iop_now(), 14745u + 2 * 9216);
}

}  // namespace
