// sysmem, the console, the guest formatters, loadcore, intrman, sysclib,
// stdio and modload's lookups, called as a module's stubs would.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "iop/boot.h"
#include "iop/bus.h"
#include "iop/cpu.h"
#include "iop/guest_call.h"
#include "iop/heap.h"
#include "iop/hle.h"
#include "iop/interrupts.h"
#include "iop/kernel/console.h"
#include "iop/kernel/sysclib.h"
#include "iop/loader.h"
#include "iop/threads.h"
#include "iop/trace.h"
#include "tests/support/capture_stderr.h"

namespace {

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kRa;
using ps2::iop::kSp;
using ps2::iop::kV0;
using testsupport::StderrCapture;

// Calls the emulated IOP's built-in library functions by library name and export number, and
// checks the returned v0 together with what changed in RAM, in the kernel tables or on stderr. The
// helper call() sets up iop_cpu as a guest caller would and dispatches straight to the host
// function, so no guest instruction runs unless a case uses iop_call_guest. Inputs are placed at
// fixed RAM addresses with put() and results read back with text_at() and word(). CPU, RAM and
// kernel tables are globals that SetUp reboots, but the console's line buffer survives a boot, so
// a case that prints should end its line.
constexpr u32 kStack = 0x1E000;

class IopSysLibs : public ::testing::Test {
 protected:
  // Tracing goes off before the boot, so trace lines cannot mix with the output that the cases
  // compare.
  void SetUp() override {
    iop_set_trace(false, false);
    iop_reset();
  }
  // LoadcoreTraceLine switches tracing on; this keeps it from reaching other fixtures.
  void TearDown() override { iop_set_trace(false, false); }

  // Arguments past the fourth go to sp+16 upwards.
  static u32 call(const char* lib, u32 number, std::vector<u32> args = {}) {
    const i32 id = hle_lookup(lib, number);
    EXPECT_GE(id, 0) << lib << " #" << number;
    // An unknown export fails the case but does not dispatch; the caller gets the same odd value
    // that a function without a result leaves.
    if (id < 0) return 0xDEADBEEF;
    iop_cpu.gpr[kSp] = kStack;
    for (size_t i = 0; i < args.size(); ++i) {
      // The o32 convention reserves sp+0 to sp+15 for the four register arguments, so the fifth
      // one (i = 4) goes to 0x1E010.
      if (i < 4) iop_cpu.gpr[kA0 + i] = args[i];
      else iop_write32(kStack + 4 * static_cast<u32>(i), args[i]);
    }
    // Return address and pc get the same value, as though the call had already come back to its
    // caller. SetjmpLongjmp relies on 0x30000 being what setjmp stores.
    iop_cpu.gpr[kRa] = iop_cpu.pc = 0x30000;
    iop_cpu.npc = 0x30004;
    // Functions without a result leave v0 as it is, so this value shows up in the bzero and bcopy
    // cases.
    iop_cpu.gpr[kV0] = 0xDEADBEEF;
    hle_dispatch(iop_cpu, static_cast<u32>(id));
    return iop_cpu.gpr[kV0];
  }
  // Adds the terminating NUL and returns the address, so it can stand directly in an argument
  // list.
  static u32 put(u32 at, const std::string& s) {
    std::memcpy(&iop_ram[at], s.data(), s.size());
    iop_ram[at + s.size()] = 0;
    return at;
  }
  static std::string text_at(u32 at) { return reinterpret_cast<const char*>(&iop_ram[at]); }
  static u32 word(u32 at) { return iop_read32(at); }
  // Text reaches stderr only with a line feed, so this pushes out whatever is still waiting.
  static void tty_flush() { iop_tty_write("\n"); }
};

// --- sysmem ---

TEST_F(IopSysLibs, SysmemAnswers) {
  struct Case {
    u32 number;
    std::vector<u32> args;
    u32 v0;
  };
  // The cases run in order and build on each other. A size of 0 takes 0x100 bytes at 0x20000, mode
  // 1 takes its block from the top at 0x1FF000, and 0x101 is rounded up to 0x200 and lands at
  // 0x20100.
  const Case cases[] = {
      {6, {}, 0x200000},          {8, {}, 0x1E0000},         {7, {}, 0x1E0000},
      {9, {0x12345}, 0x12345},    {10, {0x20000}, 0},        {4, {0, 0, 0}, 0x20000},
      {4, {1, 0x1000, 0}, 0x1FF000}, {4, {0, 0x101, 0}, 0x20100},
  };
  for (const Case& c : cases) EXPECT_EQ(call("sysmem", c.number, c.args), c.v0) << c.number;
  // 256 + 4096 + 512 taken.
  EXPECT_EQ(call("sysmem", 8), 0x1E0000u - 0x100 - 0x1000 - 0x200);
  EXPECT_EQ(call("sysmem", 5, {0x20000}), 0u);
  // No block starts at 0x20040. The call still returns 0, but the free size below shows that only
  // the block at 0x20000 was released.
  EXPECT_EQ(call("sysmem", 5, {0x20040}), 0u);
  // The freed 0x100 bytes lie apart, below the block at 0x20100, and are still counted: function 8
  // reports all free memory, not the largest piece.
  EXPECT_EQ(call("sysmem", 8), 0x1E0000u - 0x1000 - 0x200);

  StderrCapture cap;
  // Mode 2 asks for a given address. 0x1FFF0 lies below 0x20000, where the heap begins, so the
  // request fails with 0 and a message.
  EXPECT_EQ(call("sysmem", 4, {2, 0x100, 0x1FFF0}), 0u);
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"[iop] out of memory allocating 0x100"});
}

// --- console ---

TEST_F(IopSysLibs, ConsoleJoinsLinesAndDropsCarriageReturns) {
  StderrCapture cap;
  // The "b" has no line feed yet and waits in the buffer, to be joined by the "c" of the next
  // call.
  call("sysmem", 14, {put(0x40000, "a\r\nb")});
  call("sysmem", 14, {put(0x40000, "c\n")});
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"[iop-tty] a", "[iop-tty] bc"}));
}

TEST_F(IopSysLibs, ConsoleLineEndsAtNul) {
  StderrCapture cap;
  call("stdio", 6, {'x'});
  call("stdio", 6, {0});
  call("stdio", 6, {'y'});
  // Only the low byte, 0x0A, is printed, and it ends the line, but the whole argument comes back.
  // The "y" is lost because it stands behind the NUL in the same line.
  EXPECT_EQ(call("stdio", 6, {0x10A}), 0x10Au);
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"[iop-tty] x"});
}

TEST_F(IopSysLibs, StdioOutput) {
  StderrCapture cap;
  EXPECT_EQ(call("stdio", 4, {put(0x40000, "")}), 0u);
  // The result counts all nine formatted characters, including the carriage return that the
  // console drops.
  EXPECT_EQ(call("stdio", 4, {put(0x40000, "one\r\ntwo\n"), 0}), 9u);
  // Unlike function 4, function 7 adds a line feed, so even an empty string gives a line.
  EXPECT_EQ(call("stdio", 7, {put(0x40000, "")}), 0u);
  std::string big(5000, 'q');
  std::memcpy(&iop_ram[0x50000], big.data(), big.size());
  // Only the first 4096 of the 5000 characters are printed.
  EXPECT_EQ(call("stdio", 7, {0x50000}), 0u);
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "[iop-tty] one");
  EXPECT_EQ(lines[1], "[iop-tty] two");
  EXPECT_EQ(lines[2], "[iop-tty] ");
  EXPECT_EQ(lines[3], "[iop-tty] " + std::string(4096, 'q'));
}

TEST_F(IopSysLibs, TextWithoutLineFeedStaysInTheBuffer) {
  StderrCapture cap;
  iop_tty_write("pending");
  // Nothing may appear before a line feed arrives.
  EXPECT_TRUE(cap.lines().empty());
  iop_reset();  // the buffer outlives a boot
  StderrCapture cap2;
  tty_flush();
  EXPECT_EQ(cap2.lines(), std::vector<std::string>{"[iop-tty] pending"});
}

// --- formatters ---

struct FormatCase {
  const char* name;
  std::string format;
  std::vector<u32> values;  // the values in order
  std::string printf_text;  // iop_format_printf from index 1
  // The same values read as consecutive words from memory, by iop_format_vsprintf.
  std::string vsprintf_text;
};

// The two formatters differ in two rows. For %p one prints eight digits, the other 0x and no
// padding. An unsupported %f is copied as text by both, but only the vsprintf form also uses up
// its value, so the %d after it prints 5 in one and 6 in the other.
std::vector<FormatCase> format_cases() {
  // Has to match the address where FormattersTable puts "abc".
  const u32 s = 0x60000;  // "abc"
  // One converted field is cut at 511 characters: "%600d" loses its digit, while the "|" after the
  // huge width is still printed. Length modifiers are ignored, so even %lld takes a single word. A
  // format that ends inside a conversion drops the unfinished part, whereas "%*d" and "%1.2.3d"
  // are copied as they stand. %c uses the low byte, so 0x141 gives "A", and a zero character adds
  // nothing.
  return {
      {"ints", "%d %u %x", {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, "-1 4294967295 ffffffff",
       "-1 4294967295 ffffffff"},
      {"five", "%d,%d,%d,%d,%d", {1, 2, 3, 4, 5}, "1,2,3,4,5", "1,2,3,4,5"},
      {"length", "%ld %hhx %lld", {7, 0xAB, 9}, "7 ab 9", "7 ab 9"},
      {"percent", "a%5%b", {}, "a%b", "a%b"},
      {"pointer", "%p", {0x1234}, "00001234", "0x1234"},
      {"float", "%f %d", {5, 6}, "%f 5", "%f 6"},
      {"string", "%-8s|%.2s", {s, s}, "abc     |ab", "abc     |ab"},
      {"lone", "ab%", {1}, "ab", "ab"},
      {"unfinished", "ab%-5", {1}, "ab", "ab"},
      {"star", "%*d", {3}, "%*d", "%*d"},
      {"char zero", "A%cB", {0}, "AB", "AB"},
      {"char", "%c%3c", {0x141, 'z'}, "A  z", "A  z"},
      {"octal hex", "%#o %#X %+d % d", {8, 255, 3, 4}, "010 0XFF +3  4", "010 0XFF +3  4"},
      {"width 600", "%600d", {1}, std::string(510, ' ') + " ", std::string(510, ' ') + " "},
      {"write", "%n|%hn", {0x70000, 0x70000}, "%n|%n", "%n|%n"},
      {"two dots", "%1.2.3d", {5}, "%1.2.3d", "%1.2.3d"},
      {"huge width", "%99999999999d|", {7}, std::string(511, ' ') + "|", std::string(511, ' ') + "|"},
  };
}

TEST_F(IopSysLibs, FormattersTable) {
  put(0x60000, "abc");
  for (const FormatCase& c : format_cases()) {
    SCOPED_TRACE(c.name);
    const u32 f = put(0x61000, c.format);
    // A CPU of its own, so values left in registers by an earlier row cannot leak into this one.
    Cpu cpu{};
    cpu.gpr[kSp] = kStack;
    for (size_t i = 0; i < c.values.size(); ++i) {
      // Index 0 is the format itself, so values start at index 1: the first three go to a1 to a3
      // (registers 5 to 7) and the fourth to sp+16. In the row "five", 4 and 5 are read from the
      // stack.
      const u32 k = static_cast<u32>(i) + 1;
      if (k <= 3) cpu.gpr[4 + k] = c.values[i];
      else iop_write32(kStack + 4 * k, c.values[i]);
      iop_write32(0x62000 + 4 * static_cast<u32>(i), c.values[i]);
    }
    std::string out;
    iop_format_printf(out, cpu, f, 1);
    EXPECT_EQ(out, c.printf_text);
    std::string vout;
    iop_format_vsprintf(vout, f, 0x62000);
    EXPECT_EQ(vout, c.vsprintf_text);
  }
  // Nothing was written through a guest word.
  EXPECT_EQ(word(0x70000), 0u);
}

TEST_F(IopSysLibs, SprintfStartsAtA2AndVsprintfStores) {
  const u32 f = put(0x61000, "%d-%d-%d");
  // Destination and format take a0 and a1, so 10 and 20 come from a2 and a3 and 30 from the stack
  // at sp+16.
  EXPECT_EQ(call("sysclib", 19, {0x63000, f, 10, 20, 30}), 8u);
  EXPECT_EQ(text_at(0x63000), "10-20-30");
  iop_write32(0x62000, 5);
  iop_write32(0x62004, 0x60000);
  put(0x60000, "xy");
  // The third argument is the address of the value words, not a value itself.
  EXPECT_EQ(call("sysclib", 42, {0x64000, put(0x61000, "[%d%s]"), 0x62000}), 5u);
  EXPECT_EQ(text_at(0x64000), "[5xy]");
}

TEST_F(IopSysLibs, FormatAndStringsAreCut) {
  // Copied without a terminator; the formatter stops after 1024 characters of format whatever
  // follows.
  std::string f(1500, 'f');
  std::memcpy(&iop_ram[0x61000], f.data(), f.size());
  put(0x60000, std::string(300, 's'));
  Cpu cpu{};
  std::string out;
  iop_format_printf(out, cpu, 0x61000, 1);
  EXPECT_EQ(out.size(), 1024u);
  // Register 5 is a1, the value at index 1. A string argument is cut at 256 characters.
  cpu.gpr[5] = 0x60000;
  out.clear();
  iop_format_printf(out, cpu, put(0x61000, "%s"), 1);
  EXPECT_EQ(out, std::string(256, 's'));
}

TEST_F(IopSysLibs, VsprintfTouchesOnlyItsDestination) {
  // Fills RAM with a changing pattern, so that a stray write of zeros or of a constant stands out.
  for (u32 i = 0; i < kIopRamSize; ++i) iop_ram[i] = static_cast<u8>(i * 7 + 3);
  const u32 f = put(0x61000, "%n%hn%f%e%g%a%p%ls%S%C|");
  const u32 args = 0x62000;
  for (u32 i = 0; i < 16; ++i) {
    // Each value is a valid address of its own, so a %n that did store something would change RAM
    // where the comparison sees it.
    iop_write32(args + 4 * i, 0x63000 + 8 * i);
    put(0x63000 + 8 * i, "");
  }
  // Taken after the last setup write, since everything that differs from here on counts as a write
  // by the call.
  const std::vector<u8> before(iop_ram, iop_ram + kIopRamSize);
  const u32 n = call("sysclib", 42, {0x64000, f, args});
  const std::string text = text_at(0x64000);
  EXPECT_EQ(n, text.size());
  // %p is the seventh conversion and prints 0x63000 + 8 * 6 = 0x63030, which proves that each of
  // the six unsupported ones before it used up one word. %ls points at an empty string and prints
  // nothing.
  EXPECT_EQ(text, "%n%n%f%e%g%a0x63030%S%C|");
  for (u32 i = 0; i < kIopRamSize; ++i) {
    // The upper limit is inclusive because the terminating NUL is written at 0x64000 + n.
    if (i >= 0x64000 && i <= 0x64000 + n) continue;
    ASSERT_EQ(iop_ram[i], before[i]) << std::hex << i;
  }
}

TEST_F(IopSysLibs, VsprintfCopyIsCutAtTheEndOfRam) {
  iop_ram[kIopRamSize - 1] = 0x77;
  iop_ram[0] = 0x55;
  // Three bytes are left in RAM, so "hel" is stored without a NUL, yet the result is the full
  // length 5. Byte 0 shows that the rest does not wrap around.
  EXPECT_EQ(call("sysclib", 42, {kIopRamSize - 3, put(0x61000, "hello"), 0x62000}), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&iop_ram[kIopRamSize - 3]), 3), "hel");
  EXPECT_EQ(iop_ram[0], 0x55);
}

// --- loadcore and intrman ---

TEST_F(IopSysLibs, LoadcoreRegistersTheLaterTable) {
  put(0x40000 + 12, "mylib");
  put(0x41000 + 12, "mylib");
  // Fills all eight name bytes and puts an X behind them, so a read that looked for a terminator
  // would take in the X.
  std::memcpy(&iop_ram[0x42000 + 12], "EIGHTCHRX", 9);
  EXPECT_EQ(call("loadcore", 6, {0x40000}), 0u);
  EXPECT_EQ(call("loadcore", 6, {0x41000}), 0u);
  EXPECT_EQ(call("loadcore", 6, {0x42000}), 0u);
  // The second table of the same name replaces the first.
  EXPECT_EQ(iop_guest_libraries().at("mylib"), 0x41000u);
  EXPECT_EQ(iop_guest_libraries().at("EIGHTCHR"), 0x42000u);
  // These exports do nothing here but return 0.
  for (u32 n : {4u, 5u, 7u, 12u, 27u}) EXPECT_EQ(call("loadcore", n, {1, 2}), 0u) << n;
}

TEST_F(IopSysLibs, LoadcoreTraceLine) {
  // The first flag alone turns on the line checked below.
  iop_set_trace(true, false);
  put(0x40000 + 12, "mylib");
  StderrCapture cap;
  call("loadcore", 6, {0x40000});
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"[iop] library mylib at 0x00040000"});
}

TEST_F(IopSysLibs, IntrmanTable) {
  struct Step {
    u32 number;
    std::vector<u32> args;
    u32 v0;
    bool disabled_after;
    u32 stored;  // word at 0x40000 afterwards
  };
  iop_write32(0x40000, 0xAAAA);
  // Each step starts from the state that the previous one left. Function 17 disables interrupts
  // and stores whether they were enabled: first 1, then 0 together with the error -102. Function
  // 18 takes that stored value back, so 0 leaves them disabled and 1 enables them. With a null
  // pointer, 17 still disables but leaves the word alone. Function 8 reports no error when they
  // are already off.
  const Step steps[] = {
      {17, {0x40000}, 0, true, 1},
      {17, {0x40000}, static_cast<u32>(-102), true, 0},
      {18, {0}, 0, true, 0},
      {18, {1}, 0, false, 0},
      {17, {0}, 0, true, 0},
      {8, {}, 0, true, 0},
      {9, {}, 0, false, 0},
      {7, {9, 0x40000}, 0, false, 9},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(call("intrman", s.number, s.args), s.v0) << s.number;
    EXPECT_EQ(iop_intr_disabled(), s.disabled_after) << s.number;
    EXPECT_EQ(word(0x40000), s.stored) << s.number;
  }
  EXPECT_EQ(call("intrman", 4, {9, 1, 0x50000, 7}), 0u);
  EXPECT_EQ(call("intrman", 4, {9, 2, 0x51000, 8}), 0u);
  ASSERT_EQ(iop_intr_handlers().count(9), 1u);
  EXPECT_EQ(iop_intr_handlers().at(9).handler, 0x51000u);
  EXPECT_EQ(iop_intr_handlers().at(9).argument, 8u);
  EXPECT_EQ(iop_intr_handlers().at(9).mode, 2u);
  EXPECT_EQ(call("intrman", 5, {9}), 0u);
  // Releasing a line that has no handler is accepted as well.
  EXPECT_EQ(call("intrman", 5, {9}), 0u);
  EXPECT_EQ(iop_intr_handlers().count(9), 0u);
  EXPECT_EQ(call("intrman", 6, {9}), 0u);
  // Outside a guest call the answer is 0; the next case gets 1 from the same export.
  EXPECT_EQ(call("intrman", 23), 0u);
}

TEST_F(IopSysLibs, QueryIntrContextInsideAGuestCall) {
  const i32 id = hle_lookup("intrman", 23);
  ASSERT_GE(id, 0);
  // The trap form of an import stub, with the placeholder id in the low bits, so the export is
  // reached from running guest code.
  const u32 word = 0xFC000000u | static_cast<u32>(id);
  // The handler: the trap (v0 := 1), then jr ra.
  std::memcpy(&iop_ram[0x50000], &word, 4);
  const u32 jr_ra = 0x03E00008;
  std::memcpy(&iop_ram[0x50004], &jr_ra, 4);
  std::memset(&iop_ram[0x50008], 0, 4);
  // The result is the v0 that the handler leaves, and thus the answer of the trap; the zero word
  // at 0x50008 fills the delay slot of jr.
  EXPECT_EQ(iop_call_guest(0x50000, 0, 0, 0, 0), 1u);
}

// --- sysclib ---

TEST_F(IopSysLibs, SysclibTable) {
  // setup and check may be null. A v0 of 0xDEADBEEF means that the function sets no result.
  struct Case {
    const char* name;
    std::function<void()> setup;
    u32 number;
    std::vector<u32> args;
    u32 v0;
    std::function<void()> check;
  };
  // A and B hold inputs and E receives end pointers. The three lie only 0x1000 apart, so the 70000
  // bytes of "strlen cut" run over B and E as well; a new case has to write its own inputs.
  const u32 A = 0x40000, B = 0x41000, E = 0x42000;
  // Characters are taken from the low byte: memset with 0x1234 writes 0x34, which is "4". memcmp
  // returns the difference of unsigned bytes, but strcmp only a sign. The overlapping copy on the
  // bus must give "3" in its last byte, where a plain forward copy would repeat "1". wmemset
  // counts bytes and rounds up, so 6 fills two words. Number parsers clamp on overflow and set the
  // end pointer back to the start when no digits are found; a blank after the sign counts as none.
  // strchr finds the terminating NUL, index does not.
  const Case cases[] = {
      {"memcpy to scratchpad", [&] { put(A, "0123456789abcdef"); }, 12, {0x1F800000, A, 16},
       0x1F800000, [] { EXPECT_EQ(iop_read8(0x1F80000F), static_cast<u32>('f')); }},
      {"memmove up", [&] { put(A, "abcdef"); }, 13, {A + 1, A, 5}, A + 1,
       [&] { EXPECT_EQ(text_at(A), "aabcde"); }},
      {"memmove down", [&] { put(A, "abcdef"); }, 13, {A, A + 1, 5}, A,
       [&] { EXPECT_EQ(text_at(A), "bcdeff"); }},
      {"bus copy overlapping", [] { for (u32 i = 0; i < 8; ++i) iop_write8(0x1F800000 + i, '0' + i); },
       12, {0x1F800002, 0x1F800000, 4}, 0x1F800002,
       [] { EXPECT_EQ(iop_read8(0x1F800005), static_cast<u32>('3')); EXPECT_EQ(iop_read8(0x1F800002), static_cast<u32>('0')); }},
      {"memset", [&] { put(A, "zzzzz"); }, 14, {A, 0x1234, 3}, A,
       [&] { EXPECT_EQ(text_at(A), "444zz"); }},
      {"memcmp", [&] { iop_ram[A] = 0x80; iop_ram[B] = 0x01; }, 11, {A, B, 1}, 127, nullptr},
      {"memcmp neg", [&] { iop_ram[A] = 0x01; iop_ram[B] = 0x80; }, 11, {A, B, 1}, static_cast<u32>(-127), nullptr},
      {"bcmp", [&] { iop_ram[A] = 0x80; iop_ram[B] = 0x01; }, 15, {A, B, 1}, 1, nullptr},
      {"memchr", [&] { put(A, "hello"); }, 10, {A, 0x16C, 5}, A + 2, nullptr},
      {"memchr miss", [&] { put(A, "hello"); }, 10, {A, 'z', 5}, 0, nullptr},
      {"strchr nul", [&] { put(A, "abc"); }, 21, {A, 0}, A + 3, nullptr},
      {"index nul", [&] { put(A, "abc"); }, 25, {A, 0}, 0, nullptr},
      {"index", [&] { put(A, "abcb"); }, 25, {A, 'b'}, A + 1, nullptr},
      {"strrchr", [&] { put(A, "abcb"); }, 32, {A, 'b'}, A + 3, nullptr},
      {"strlen cut", [&] { std::memset(&iop_ram[A], 'x', 70000); }, 27, {A}, 65536, nullptr},
      {"strstr empty", [&] { put(A, ""); put(B, ""); }, 34, {A, B}, A, nullptr},
      {"strstr", [&] { put(A, "haystack"); put(B, "st"); }, 34, {A, B}, A + 3, nullptr},
      {"strstr long", [&] { put(A, "ab"); put(B, "abc"); }, 34, {A, B}, 0, nullptr},
      {"strtol 0x1f", [&] { put(A, "0x1f"); }, 36, {A, E, 0}, 31, [&] { EXPECT_EQ(word(E), A + 4); }},
      {"strtol zz", [&] { put(A, "zz"); }, 36, {A, E, 0}, 0, [&] { EXPECT_EQ(word(E), A); }},
      {"strtol nines", [&] { put(A, "99999999999"); }, 36, {A, 0, 10}, 0x7FFFFFFF, nullptr},
      {"strtol min", [&] { put(A, "-99999999999"); }, 36, {A, 0, 10}, 0x80000000, nullptr},
      {"strtol neg", [&] { put(A, "  -42x"); }, 36, {A, E, 10}, static_cast<u32>(-42), [&] { EXPECT_EQ(word(E), A + 5); }},
      {"strtoul -1", [&] { put(A, "-1"); }, 38, {A, E, 10}, 0xFFFFFFFF, [&] { EXPECT_EQ(word(E), A + 2); }},
      {"strtoul sign space", [&] { put(A, "- 5"); }, 38, {A, E, 10}, 0, [&] { EXPECT_EQ(word(E), A); }},
      {"strtoul hex", [&] { put(A, " +0XfF!"); }, 38, {A, E, 0}, 255, [&] { EXPECT_EQ(word(E), A + 6); }},
      {"strtoul big", [&] { put(A, "99999999999"); }, 38, {A, 0, 10}, 0xFFFFFFFF, nullptr},
      {"strtoul bad base", [&] { put(A, "12"); }, 38, {A, E, 99}, 0, [&] { EXPECT_EQ(word(E), A); }},
      {"wmemset 6", [&] { std::memset(&iop_ram[A], 0xEE, 16); }, 41, {A, 0x11223344, 6}, A,
       [&] { EXPECT_EQ(word(A + 4), 0x11223344u); EXPECT_EQ(word(A + 8), 0xEEEEEEEEu); }},
      {"strncpy pads", [&] { std::memset(&iop_ram[A], 0xEE, 16); put(B, "abc"); }, 30, {A, B, 8}, A,
       [&] { EXPECT_EQ(text_at(A), "abc"); for (u32 i = 3; i < 8; ++i) EXPECT_EQ(iop_ram[A + i], 0); EXPECT_EQ(iop_ram[A + 8], 0xEE); }},
      {"strncpy 0", [&] { iop_ram[A] = 0xEE; put(B, "abc"); }, 30, {A, B, 0}, A, [&] { EXPECT_EQ(iop_ram[A], 0xEE); }},
      {"strcpy", [&] { put(B, "copy"); }, 23, {A, B}, A, [&] { EXPECT_EQ(text_at(A), "copy"); }},
      {"strcat", [&] { put(A, "ab"); put(B, "cd"); }, 20, {A, B}, A, [&] { EXPECT_EQ(text_at(A), "abcd"); }},
      {"strncat", [&] { put(A, "ab"); put(B, "cdef"); }, 28, {A, B, 2}, A, [&] { EXPECT_EQ(text_at(A), "abcd"); }},
      {"strncat 0", [&] { put(A, "ab"); put(A + 3, "Z"); put(B, "cd"); }, 28, {A, B, 0}, A,
       [&] { EXPECT_EQ(text_at(A), "ab"); EXPECT_EQ(text_at(A + 3), "Z"); }},
      {"strcmp", [&] { put(A, "abc"); put(B, "abd"); }, 22, {A, B}, static_cast<u32>(-1), nullptr},
      {"strcmp high", [&] { put(A, "\x90"); put(B, "a"); }, 22, {A, B}, 1, nullptr},
      {"strncmp", [&] { put(A, "abc"); put(B, "abd"); }, 29, {A, B, 2}, 0, nullptr},
      {"bzero", [&] { put(A, "xyz"); }, 17, {A, 2}, 0xDEADBEEF, [&] { EXPECT_EQ(iop_ram[A + 1], 0); EXPECT_EQ(iop_ram[A + 2], 'z'); }},
      {"bcopy", [&] { put(A, "src"); }, 16, {A, B, 4}, 0xDEADBEEF, [&] { EXPECT_EQ(text_at(B), "src"); }},
      {"look a", nullptr, 8, {'a'}, 0x42, nullptr},
      {"look 7", nullptr, 8, {'7'}, 0x44, nullptr},
      {"look space", nullptr, 8, {' '}, 0x08, nullptr},
      {"look lf", nullptr, 8, {0x0A}, 0x28, nullptr},
      {"look !", nullptr, 8, {'!'}, 0x10, nullptr},
      {"look E9", nullptr, 8, {0xE9}, 0, nullptr},
      {"toupper", nullptr, 6, {0x161}, 0x41, nullptr},
      {"tolower", nullptr, 7, {0x241}, 0x61, nullptr},
  };
  // The checks have to run right after their call, since the next case reuses the same addresses.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setup) c.setup();
    EXPECT_EQ(call("sysclib", c.number, c.args), c.v0);
    if (c.check) c.check();
  }
}

TEST_F(IopSysLibs, Strtok) {
  const u32 s = put(0x40000, "a,,b");
  const u32 d = put(0x41000, ",");
  // The first comma is overwritten with a NUL to end the token "a".
  EXPECT_EQ(call("sysclib", 35, {s, d}), s);
  EXPECT_EQ(iop_ram[s + 1], 0);
  // A null string continues from the saved position. The second comma is skipped, so no empty
  // token appears between the two.
  EXPECT_EQ(call("sysclib", 35, {0, d}), s + 3);
  EXPECT_EQ(call("sysclib", 35, {0, d}), 0u);
  // Position 0 means that no string is left; further calls then keep returning 0.
  EXPECT_EQ(iop_strtok_position(), 0u);
  EXPECT_EQ(call("sysclib", 35, {0, d}), 0u);
  // The boot forgets the saved position.
  call("sysclib", 35, {put(0x40000, "x y"), put(0x41000, " ")});
  EXPECT_NE(iop_strtok_position(), 0u);
  iop_reset();
  EXPECT_EQ(iop_strtok_position(), 0u);
}

TEST_F(IopSysLibs, SetjmpLongjmp) {
  const u32 buf = 0x40000;
  iop_cpu.gpr[16] = 0x1616;
  iop_cpu.gpr[28] = 0x2828;
  iop_cpu.gpr[30] = 0x3030;
  EXPECT_EQ(call("sysclib", 4, {buf}), 0u);
  // The buffer starts with the return address and the stack pointer; register 28 is stored at +44.
  EXPECT_EQ(word(buf), 0x30000u);
  EXPECT_EQ(word(buf + 4), kStack);
  EXPECT_EQ(word(buf + 44), 0x2828u);
  iop_cpu.gpr[16] = 0;
  iop_cpu.gpr[28] = 0;
  // Changes the saved return address, so that the jump below can only have taken its target from
  // the buffer and not from the ra that call() sets.
  iop_write32(buf, 0x34560);
  // longjmp turns a value of 0 into 1, because setjmp's own first return is already 0; 7 is passed
  // on unchanged.
  EXPECT_EQ(call("sysclib", 5, {buf, 0}), 1u);
  EXPECT_EQ(iop_cpu.pc, 0x34560u);
  EXPECT_EQ(iop_cpu.npc, 0x34564u);
  EXPECT_EQ(iop_cpu.gpr[16], 0x1616u);
  EXPECT_EQ(iop_cpu.gpr[28], 0x2828u);
  EXPECT_EQ(iop_cpu.gpr[30], 0x3030u);
  EXPECT_EQ(call("sysclib", 5, {buf, 7}), 7u);
}

TEST_F(IopSysLibs, DirectAccessNearTheEndOfRam) {
  const u32 end = kIopRamSize;
  // Marks the start of RAM, where an address that wrapped around would land.
  iop_ram[0] = 0x55;
  iop_ram[1] = 0x66;
  put(0x40000, "abcdef");
  // Only two bytes fit, so the copy ends after "ab" without a terminator.
  call("sysclib", 23, {end - 2, 0x40000});
  EXPECT_EQ(iop_ram[end - 2], 'a');
  EXPECT_EQ(iop_ram[end - 1], 'b');
  EXPECT_EQ(iop_ram[0], 0x55);
  call("sysclib", 17, {end - 1, 100});
  EXPECT_EQ(iop_ram[end - 1], 0);
  EXPECT_EQ(iop_ram[0], 0x55);
  // bcmp reads 0 past the end: equal to zero bytes, not to the start of RAM.
  iop_ram[0x50000] = 0;
  iop_ram[0x50001] = 0x66;
  // Compares {0, past the end} with {0, 0x66}, which differ. Once the second byte is 0 they are
  // equal, which a wrapped read of 0x55 would not be.
  EXPECT_EQ(call("sysclib", 15, {end - 1, 0x50000, 2}), 1u);
  iop_ram[0x50001] = 0;
  EXPECT_EQ(call("sysclib", 15, {end - 1, 0x50000, 2}), 0u);
  // Returns the full length 3 although only the "x" fits.
  EXPECT_EQ(call("sysclib", 19, {end - 1, put(0x61000, "xyz")}), 3u);
  EXPECT_EQ(iop_ram[end - 1], 'x');
  EXPECT_EQ(iop_ram[0], 0x55);
}

// --- modload lookups ---

class IopModload : public IopSysLibs {
 protected:
  // Enters a module directly in the table without loading an image. Addresses follow from the id,
  // so id 1 has base 0x101000, entry 0x101040 and gp 0x1017F0.
  static void add_module(i32 id, const std::string& name) {
    IopModule m;
    m.id = id;
    m.name = name;
    m.base = 0x100000 + 0x1000 * static_cast<u32>(id);
    m.size = 0x800;
    m.entry = m.base + 0x40;
    m.gp = m.base + 0x7F0;
    iop_module_map()[id] = m;
  }
};

TEST_F(IopModload, NoThreadAndUnknownModule) {
  EXPECT_EQ(call("modload", 7, {put(0x40000, "cdrom0:\\X.IRX;1"), 0, 0, 0}), static_cast<u32>(-202));
  EXPECT_EQ(call("modload", 8, {5, 0, 0, 0, 0}), static_cast<u32>(-202));
  // 0x00200000 is the first address past the 2 MiB of RAM. Address lookups that find nothing
  // return -201, unlike the -202 for an unknown id or name.
  EXPECT_EQ(call("modload", 10, {0x00200000}), static_cast<u32>(-201));
  EXPECT_EQ(call("modload", 10, {0xFFFFFFFF}), static_cast<u32>(-201));
  EXPECT_EQ(call("modload", 13, {1}), 0u);
  EXPECT_EQ(call("modload", 17, {3, 0x40000}), static_cast<u32>(-202));
  EXPECT_EQ(call("modload", 22, {put(0x40000, "none")}), static_cast<u32>(-202));
}

TEST_F(IopModload, ListsAndNames) {
  add_module(1, "ABC");
  add_module(2, "SIO2MAN");
  add_module(3, "abc");
  add_module(4, "PADMAN");
  add_module(5, "ABCD");
  // A marker behind the two requested slots, to catch a third id written past the limit.
  iop_write32(0x40008, 0xEEEE);
  EXPECT_EQ(call("modload", 16, {0x40000, 2, 0x41000}), 0u);
  EXPECT_EQ(word(0x40000), 1u);
  EXPECT_EQ(word(0x40004), 2u);
  EXPECT_EQ(word(0x40008), 0xEEEEu);
  // The count reports all five modules, although only two ids were stored.
  EXPECT_EQ(word(0x41000), 5u);

  for (const char* name : {"abc", "ABC", "aBc"}) {
    SCOPED_TRACE(name);
    iop_write32(0x42004, 0xEEEE);
    // The search ignores case but needs the whole name: modules 1 and 3 match and "ABCD" does not.
    // With room for one id, only the first is stored, while the count is 2.
    EXPECT_EQ(call("modload", 18, {put(0x43000, name), 0x42000, 1, 0x41000}), 0u);
    EXPECT_EQ(word(0x42000), 1u);
    EXPECT_EQ(word(0x42004), 0xEEEEu);
    EXPECT_EQ(word(0x41000), 2u);
    EXPECT_EQ(call("modload", 22, {0x43000}), 1u);
  }
  EXPECT_EQ(call("modload", 22, {put(0x43000, "padman")}), 4u);
  // The beginning of a name is not enough.
  EXPECT_EQ(call("modload", 22, {put(0x43000, "ab")}), static_cast<u32>(-202));
}

TEST_F(IopModload, ReferModuleStatus) {
  // Longer than the name field, which holds 55 characters and a NUL; that makes 56 = 0x38 bytes,
  // the offset at which the id follows.
  const std::string name(60, 'N');
  add_module(1, name);
  std::memset(&iop_ram[0x40000], 0xEE, 96);
  EXPECT_EQ(call("modload", 17, {1, 0x40000}), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&iop_ram[0x40000])), name.substr(0, 55));
  const IopModule& m = iop_module_map().at(1);
  EXPECT_EQ(word(0x40038), 1u);
  EXPECT_EQ(word(0x4003C), 0u);
  EXPECT_EQ(word(0x40040), m.entry);
  EXPECT_EQ(word(0x40044), m.gp);
  EXPECT_EQ(word(0x40048), m.base);
  EXPECT_EQ(word(0x4004C), m.size);
  // The structure ends at 0x50, so the fill byte there must survive.
  EXPECT_EQ(iop_ram[0x40050], 0xEE);

  // Near the end of RAM: cut, never wrapped to its start.
  std::memset(&iop_ram[0], 0x55, 80);
  // Of the 80 bytes only 60 fit: the name field and the id, which becomes the last word of RAM.
  // The other 20 are dropped.
  EXPECT_EQ(call("modload", 17, {1, kIopRamSize - 60}), 0u);
  EXPECT_EQ(word(kIopRamSize - 4), 1u);
  for (u32 i = 0; i < 80; ++i) ASSERT_EQ(iop_ram[i], 0x55) << i;
}

}  // namespace
