// The end-of-run reports that read PS2_* variables once per process: each
// build of this file runs under one setting (RUN_ENV_CASE).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "iop/cpu.h"
#include "iop/iop_run.h"
#include "iop/kernel/vblank.h"
#include "iop/loader.h"
#include "runtime/clock.h"
#include "runtime/cost.h"
#include "runtime/memory.h"
#include "runtime/run_loop.h"
#include "runtime/watch.h"
#include "sio2/memcard.h"
#include "spu2/spu2.h"
#include "tests/runtime/run_unit.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"

namespace {

// Boots the sleeper with nothing queued, so the run halts by itself in a deadlock and the
// end-of-run reports land in the returned lines. Marked maybe_unused, like the helpers below,
// because each build compiles one case and not every case calls it.
[[maybe_unused]] std::vector<std::string> run_to_deadlock() {
  rununit::boot_at(rununit::kSleeper);
  testsupport::StderrCapture cap;
  ps2::run_emulation();
  return cap.lines();
}

// Searching backwards from position 0 can match only at the start of a line, so a line that merely
// contains the prefix further in is left out.
[[maybe_unused]] std::vector<std::string> lines_with(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// Stores the word in host byte order; memcpy keeps this valid for an offset of any alignment.
[[maybe_unused]] void put32(u8* mem, u32 off, u32 v) { std::memcpy(mem + off, &v, 4); }

#if RUN_ENV_CASE == 1  // PS2_PEEK=100,8
TEST(Peek, TwoWordsOnOneLine) {
  put32(ps2::ee_ram, 0x100, 0x11223344);
  put32(ps2::ee_ram, 0x104, 0xA5A5F00D);
  // The length is hexadecimal bytes, so 8 covers the words at 0x100 and 0x104. This third word
  // lies just past the range and would show up if the report ran too far.
  put32(ps2::ee_ram, 0x108, 0xFFFFFFFF);
  const auto peek = lines_with(run_to_deadlock(), "[peek]");
  ASSERT_EQ(peek.size(), 1u);
  EXPECT_EQ(peek[0], "[peek] 00000100: 11223344 A5A5F00D");
}
#elif RUN_ENV_CASE == 2  // PS2_PEEK=70000010,14: scratchpad, a second line of one word
TEST(Peek, ScratchpadOverTwoLines) {
  // Length 14 is hexadecimal: 20 bytes, or five words. Four fill the line at 0x70000010, and the
  // fifth, at offset 0x20, begins a second line with its own address.
  for (u32 i = 0; i < 5; ++i) put32(ps2::ee_scratchpad, 0x10 + 4 * i, 0xC0DE0000 + i);
  const auto peek = lines_with(run_to_deadlock(), "[peek]");
  ASSERT_EQ(peek.size(), 2u);
  EXPECT_EQ(peek[0], "[peek] 70000010: C0DE0000 C0DE0001 C0DE0002 C0DE0003");
  EXPECT_EQ(peek[1], "[peek] 70000020: C0DE0004");
}
#elif RUN_ENV_CASE == 3  // PS2_PEEK=100 (no length)
TEST(Peek, MalformedPrintsNothing) { EXPECT_TRUE(lines_with(run_to_deadlock(), "[peek]").empty()); }
#elif RUN_ENV_CASE == 4  // PS2_PEEK=8BC780,4 and PS2_TRACE_PAD: the peek is a traced load
TEST(Peek, ReadsThroughThePadTrace) {
  // The variable has to be in place before watch_init, and both must come before the run whose
  // closing peek does the traced load.
  testsupport::set_env("PS2_TRACE_PAD", "1");
  watch_init();
  put32(ps2::ee_ram, 0x8BC780, 0x04030201);
  rununit::boot_at(rununit::kSleeper);
  // Set after boot_at and outside run_to_deadlock, since the trace line is expected to carry this
  // frame number.
  ps2::run_state.frame = 700;
  testsupport::StderrCapture cap;
  ps2::run_emulation();
  const auto lines = cap.lines();
  const auto pad = lines_with(lines, "[ee-pad-read]");
  ASSERT_EQ(pad.size(), 1u) << cap.text();
  EXPECT_NE(pad[0].find("f 700 addr 008BC780 bytes 4 "), std::string::npos) << pad[0];
  // The trace lists bytes in memory order, so 0x04030201 appears as 01020304, while the peek below
  // prints the same four bytes as a word.
  EXPECT_NE(pad[0].find(" data01020304"), std::string::npos) << pad[0];
  const auto peek = lines_with(lines, "[peek]");
  ASSERT_EQ(peek.size(), 1u);
  EXPECT_EQ(peek[0], "[peek] 008BC780: 04030201");
}
#elif RUN_ENV_CASE == 5  // PS2_DUMP=RUN_DUMP_PATH
// Marks the first and last unit of each memory, so a region that is missing, short or out of order
// moves at least one marker. The expected layout is EE RAM from 0, IOP RAM from 0x2000000 and SPU2
// RAM from 0x2200000, ending at 0x2400000, which is 37748736 bytes.
TEST(Dump, EeThenIopThenSpu2) {
  const std::string path = RUN_DUMP_PATH;
  // Removes a file left by an earlier run, which could otherwise satisfy the checks without a new
  // dump.
  std::filesystem::remove(path);
  ps2::ee_ram[0] = 0x11;
  ps2::ee_ram[ps2::kEeRamSize - 1] = 0x22;
  iop_ram[0] = 0x33;
  iop_ram[kIopRamSize - 1] = 0x44;
  spu2_ram()[0] = 0x5566;
  spu2_ram()[kSpu2RamWords - 1] = 0x7788;
  const auto lines = run_to_deadlock();
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in);
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::filesystem::remove(path);
  ASSERT_EQ(b.size(), 37748736u);
  EXPECT_EQ(b[0], 0x11);
  EXPECT_EQ(b[0x1FFFFFF], 0x22);
  EXPECT_EQ(b[0x2000000], 0x33);
  EXPECT_EQ(b[0x21FFFFF], 0x44);
  EXPECT_EQ(b[0x2200000], 0x66);  // little-endian words
  EXPECT_EQ(b[0x2200001], 0x55);
  EXPECT_EQ(b[0x23FFFFE], 0x88);
  EXPECT_EQ(b[0x23FFFFF], 0x77);
}
#elif RUN_ENV_CASE == 6  // PS2_DUMP names a file that cannot be created
TEST(Dump, UncreatableFileIsSkippedSilently) {
  const auto lines = run_to_deadlock();
  for (const std::string& l : lines) EXPECT_EQ(l.find("no-such-dir"), std::string::npos) << l;
  // The closing line must still come last, so a dump that cannot be opened does not cut the end of
  // the run short.
  EXPECT_EQ(lines.back().rfind("[ee] stopped after 0 frames, ", 0), 0u);
}
#elif RUN_ENV_CASE == 7  // PS2_COST: the dispatch is one scope per turn
TEST(Cost, DispatchRunsInsideItsScope) {
  rununit::boot_at(rununit::kSpinner);
  rununit::on_spin = [](EeContext& c) {
    // Halting on the third pass gives three passes within a single dispatch, so a total of one
    // call shows that the scope counts dispatches, not passes. Zeroing the budget makes the guest
    // code leave at its next budget test.
    if (rununit::passes == 3) {
      ps2::halt("test done");
      c.budget = 0;
    }
  };
  testsupport::StderrCapture cap;
  ps2::run_emulation();
  EXPECT_EQ(cost_total_calls(kCostEeDispatchRuntime), 1u);
}
#elif RUN_ENV_CASE == 8  // PS2_DUMP_AUDIO: an empty recording is still a WAV file
TEST(DumpAudio, WritesAnEmptyWav) {
  const std::string path = RUN_DUMP_PATH;
  std::filesystem::remove(path);
  run_to_deadlock();
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in);
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::filesystem::remove(path);
  // A plain PCM header alone: 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk
  // header, with no samples after it.
  ASSERT_EQ(b.size(), 44u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(b[22], 2);                           // channels
  // Joins the two low bytes of the little-endian rate: 0x80 | 0xBB << 8 is 0xBB80, or 48000.
  EXPECT_EQ(b[24] | b[25] << 8, 48000);          // rate
  EXPECT_EQ(b[34], 16);                          // bits
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
}
#endif

}  // namespace
