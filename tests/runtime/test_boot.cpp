/*
 * Boots a guest with boot_guest() and then inspects what it left behind: the argument vector in
 * guest RAM, thread 1 and the live registers, device state, the first vblank event, the disc and
 * the stderr lines. Options, patches and machine state are globals set before the call. Several
 * tests change them while others count on defaults such as PAL timing and no disc path, so a test
 * has to start from fresh globals.
 */
#include "runtime/boot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "disc/image.h"
#include "hw/hw.h"
#include "iop/boot.h"
#include "iop/trace.h"
#include "kernel/kernel.h"
#include "runtime/clock.h"
#include "runtime/ee_context.h"
#include "runtime/memory.h"
#include "runtime/options.h"
#include "runtime/patches.h"
#include "runtime/watch.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"

namespace {

using testsupport::StderrCapture;

constexpr u32 kEntry = 0x00100008;

u32 word(u32 addr) {
  u32 v;
  std::memcpy(&v, ps2::ee_ram + addr, 4);
  return v;
}

// The lines of the boot itself; device resets may print lines of their own.
std::vector<std::string> boot_lines(StderrCapture& cap) {
  std::vector<std::string> out;
  for (const std::string& l : cap.lines())
    if (l.rfind("[ee] ", 0) == 0 || l.rfind("[watch] ", 0) == 0) out.push_back(l);
  return out;
}

std::string cstr(u32 addr) { return std::string(reinterpret_cast<const char*>(ps2::ee_ram + addr)); }

TEST(BootArgv0, Rewrite) {
  // Without a ':' the text after the last slash of either kind is upper-cased and wrapped, so
  // "dir/" leaves an empty name between the backslash and ";1".
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"main.elf", "cdrom0:\\MAIN.ELF;1"},
      {"elf/main.elf", "cdrom0:\\MAIN.ELF;1"},
      {"/games/x/Slus_123.45", "cdrom0:\\SLUS_123.45;1"},
      {"dir\\sub\\game.elf", "cdrom0:\\GAME.ELF;1"},
      {"a/b\\c.elf", "cdrom0:\\C.ELF;1"},
      {"--odd.elf", "cdrom0:\\--ODD.ELF;1"},
      {"dir/", "cdrom0:\\;1"},
      {"", "cdrom0:\\;1"},
      // Any ':' keeps the argument as it is.
      {"cdrom0:\\MAIN.ELF;1", "cdrom0:\\MAIN.ELF;1"},
      {"host:main.elf", "host:main.elf"},
      {"C:\\games\\main.elf", "C:\\games\\main.elf"},
      {"dir/odd:name.elf", "dir/odd:name.elf"},
  };
  for (const auto& c : cases) EXPECT_EQ(ps2::boot_argv0(c.in), c.out) << c.in;
}

TEST(Boot, ArgumentVector) {
  ps2::boot_guest(kEntry, {"main.elf", "a", "bc"});
  // Three pointers and a null word take 16 bytes, so the strings start at 0x810. The rewritten
  // first one is 18 characters plus terminator, which puts "a" at 0x823 and "bc" at 0x825.
  EXPECT_EQ(word(0x800), 0x810u);
  EXPECT_EQ(word(0x804), 0x823u);
  EXPECT_EQ(word(0x808), 0x825u);
  EXPECT_EQ(word(0x80C), 0u);
  EXPECT_EQ(cstr(0x810), "cdrom0:\\MAIN.ELF;1");
  EXPECT_EQ(cstr(0x823), "a");
  EXPECT_EQ(cstr(0x825), "bc");
  EXPECT_EQ(ps2::ee_ram[0x827], 0);
}

TEST(Boot, DevicePathKeptInVector) {
  ps2::boot_guest(kEntry, {"host0:main.elf"});
  // One pointer and the null word take 8 bytes.
  EXPECT_EQ(word(0x800), 0x808u);
  EXPECT_EQ(word(0x804), 0u);
  EXPECT_EQ(cstr(0x808), "host0:main.elf");
}

TEST(Boot, MainThread) {
  ps2::live_context.gpr[5].lo = 0x1234;  // cleared by the boot
  ps2::live_context.fpr[3] = 0x3F800000;
  ps2::boot_guest(kEntry, {"main.elf", "a", "bc"});
  EXPECT_EQ(ps2::kernel::current_thread_id(), 1);
  ASSERT_NE(ps2::kernel::find_thread(1), nullptr);
  EXPECT_EQ(ps2::live_context.pc, kEntry);
  EXPECT_EQ(ps2::live_context.gpr[4].lo, 3u);
  EXPECT_EQ(ps2::live_context.gpr[5].lo, 0x800u);
  EXPECT_EQ(ps2::live_context.fpr[3], 0u);
}

TEST(Boot, DevicesReset) {
  ps2::hw::state.intc_mask = 0x7FFF;
  ps2::hw::state.dstat = 0x3FF;
  // The two trace options get different values, so a mix-up between them would show.
  ps2::options.trace_iop = true;
  ps2::options.trace_iop_hle = false;
  ps2::boot_guest(kEntry, {"main.elf"});
  EXPECT_EQ(ps2::hw::state.intc_mask, 0u);
  EXPECT_EQ(ps2::hw::state.dstat, 0u);
  EXPECT_TRUE(ps2::iop::trace_iop());
  EXPECT_FALSE(ps2::iop::trace_iop_hle());
}

TEST(Boot, FirstVblankPal) {
  ps2::options.pal = true;
  ps2::boot_guest(kEntry, {"main.elf"});
  EXPECT_EQ(ps2::event_due(0), 0x5A0000u);
}

TEST(Boot, FirstVblankNtsc) {
  ps2::options.pal = false;
  ps2::boot_guest(kEntry, {"main.elf"});
  // Due earlier than with PAL: 0x4B0000 to 0x5A0000 is 5 to 6, the inverse of 60 to 50 fields per
  // second.
  EXPECT_EQ(ps2::event_due(0), 0x4B0000u);
}

TEST(Boot, MissingDiscReportedAndBootGoesOn) {
  const std::string path = (std::filesystem::path(testing::TempDir()) / "no_such_disc.iso").string();
  ps2::options.disc_path = path;
  StderrCapture cap;
  ps2::boot_guest(kEntry, {"main.elf"});
  const std::vector<std::string> lines = boot_lines(cap);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[ee] cannot open disc image " + path);
  EXPECT_FALSE(ps2::disc::is_open());
  EXPECT_EQ(ps2::kernel::current_thread_id(), 1);
  EXPECT_EQ(ps2::event_due(0), 0x5A0000u);
}

TEST(Boot, DiscOpened) {
  const std::string path = (std::filesystem::path(testing::TempDir()) / "boot_disc.iso").string();
  // Opening does not look at the content, so any existing file will do.
  std::ofstream(path, std::ios::binary) << "not really an image";
  ps2::options.disc_path = path;
  StderrCapture cap;
  ps2::boot_guest(kEntry, {"main.elf"});
  EXPECT_TRUE(boot_lines(cap).empty());
  EXPECT_TRUE(ps2::disc::is_open());
}

TEST(Boot, NoDiscNoMessage) {
  StderrCapture cap;
  ps2::boot_guest(kEntry, {"main.elf"});
  EXPECT_TRUE(boot_lines(cap).empty());
  EXPECT_FALSE(ps2::disc::is_open());
}

// Boot patches run after the thread exists (the watch line shows its pc),
// with the watch armed from the environment first.
TEST(Boot, BootPatchesAfterThreadWithWatch) {
  // Both numbers are hexadecimal, start and length, giving 0x1F00 up to 0x1F20.
  testsupport::set_env("PS2_WATCH", "1F00,20");
  // The row that starts with 1 is not applied at boot, so 0x1F04 stays 0; those with 0, 2 and 7
  // are. The last one has size 1, which cuts 0x1FF to 0xFF.
  ps2::patch_list = {{0, 4, 0x1F00, 0x2A}, {1, 4, 0x1F04, 0x2B}, {2, 4, 0x1F08, 0x2C}, {7, 1, 0x1F0C, 0x1FF}};
  StderrCapture cap;
  ps2::boot_guest(kEntry, {"main.elf"});
  const std::vector<std::string> lines = boot_lines(cap);
  EXPECT_EQ(word(0x1F00), 0x2Au);
  EXPECT_EQ(word(0x1F04), 0u);
  EXPECT_EQ(word(0x1F08), 0x2Cu);
  EXPECT_EQ(word(0x1F0C), 0xFFu);
  char ra[16];
  std::snprintf(ra, sizeof ra, "0x%08X", static_cast<u32>(ps2::live_context.gpr[31].lo));
  const std::vector<std::string> want = {
      "[watch] writes to 0x00001F00..0x00001F20 will print",
      std::string("[watch] write 00001F00 = 0000002A (was 00000000) via store, pc 0x00100008 ra ") + ra,
      std::string("[watch] write 00001F08 = 0000002C (was 00000000) via store, pc 0x00100008 ra ") + ra,
      std::string("[watch] write 00001F0C = 000000FF (was 00000000) via store, pc 0x00100008 ra ") + ra,
  };
  EXPECT_EQ(lines, want);
}

// The arguments stay below the kernel's vector table at 0x1800: those that
// would reach it are left out, with a line.
TEST(Boot, ArgumentsThatDoNotFit) {
  // From 0x800 to 0x1800 there are 0x1000 bytes, which this string alone exceeds once its
  // terminator is added.
  const std::string big(0x1000, 'x');
  StderrCapture cap;
  ps2::boot_guest(kEntry, {"main.elf", "a", big, "b"});
  const std::vector<std::string> lines = boot_lines(cap);
  ASSERT_EQ(lines.size(), 1u);
  // The arguments end at the first that does not fit: the short "b" behind it is dropped too,
  // hence 2 of 4.
  EXPECT_EQ(lines[0], "[ee] boot arguments past 0x1800 left out: 2 of 4");
  EXPECT_EQ(ps2::live_context.gpr[4].lo, 2u);
  // The vector is sized for the two arguments kept: 0x800 + 3 words = 0x80C, and 19 bytes later
  // "a" is at 0x81F.
  EXPECT_EQ(word(0x800), 0x80Cu);
  EXPECT_EQ(word(0x804), 0x81Fu);
  EXPECT_EQ(word(0x808), 0u);
  EXPECT_EQ(cstr(0x81F), "a");
  for (u32 a = 0x1800; a < 0x1C00; ++a) ASSERT_EQ(ps2::ee_ram[a], 0) << a;
}

TEST(Boot, ArgumentsFillingTheAreaExactly) {
  // Vector of 4 words + 19 + 2 + the rest = 0x1000 bytes; one more byte
  // would not fit.
  const std::string fill(0x1000 - 16 - 19 - 2 - 1, 'y');
  StderrCapture cap;
  ps2::boot_guest(kEntry, {"main.elf", "a", fill});
  EXPECT_TRUE(boot_lines(cap).empty());
  EXPECT_EQ(ps2::live_context.gpr[4].lo, 3u);
  EXPECT_TRUE(cstr(word(0x808)) == fill);
  // The string starts at 0x825 and has 4058 characters, so its terminator takes the last byte
  // below 0x1800.
  EXPECT_EQ(ps2::ee_ram[0x17FF], 0);
  EXPECT_EQ(ps2::ee_ram[0x17FE], 'y');
}

TEST(Boot, OneByteTooMany) {
  // One character more would push the terminator to 0x1800, so the whole argument is left out and
  // not shortened.
  const std::string fill(0x1000 - 16 - 19 - 2, 'y');
  StderrCapture cap;
  ps2::boot_guest(kEntry, {"main.elf", "a", fill});
  EXPECT_EQ(boot_lines(cap), std::vector<std::string>{"[ee] boot arguments past 0x1800 left out: 1 of 3"});
  EXPECT_EQ(ps2::live_context.gpr[4].lo, 2u);
}

}  // namespace
