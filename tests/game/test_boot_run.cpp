// The game booted whole: the built tarnvik on an ELF at the game's boot entry
// runs the translated units together on the real runtime, headless, until
// the first routine not written yet. It catches what the tests of one family
// cannot: a caller and a callee of different units that disagree on a
// register, a record or a result, a unit that leaves the kernel or the SIF in
// a state the next one does not expect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/game/boot_image.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// ---- Where the boot stops ----------------------------------------------------
// The commit whose units move the stop updates this block (the stop and the
// system calls up to it) and says in its message what the run now reaches.
// A stop that moves backwards, or a halt that is no missing routine (a
// deadlock, an unmodelled register, a guest exception), is a fault to mend,
// never a new expectation.
//
// No disc, and no game data: the ELF's one segment holds zeros (boot_image.h)
// and the start-up finds every record it reads there zero.

struct Stop {
  unsigned frames;   // vblanks before the halt
  std::uint32_t pc;  // the routine not written yet
  std::uint32_t ra;  // the return address of its call
};
// The CD/DVD file client's first call, unit 0x3F0000 (not written), called
// from unit 0x3F4000.
constexpr Stop kStop = {1, 0x3F3660, 0x3F4F8C};

// The run would end here at the latest; a stop past it raises it.
constexpr unsigned kFrameLimit = 10;

// The system calls up to the stop, in order: a row is a group of calls made
// `times` times in a row. A mismatch prints the actual calls in this form.
struct CallRun {
  unsigned times;
  std::vector<std::string> names;
};
const CallRun kCalls[] = {
    // Start-up: the main thread, the heap, the caches.
    {1, {"SetupThread", "SetupHeap"}},
    {2, {"FlushCache"}},
    // SIF set-up: the DMA-end handler, the registers, the first transfer.
    {1, {"SifSetDChain", "AddDmacHandler", "EnableDmac"}},
    {3, {"SifGetReg"}},
    {2, {"SifSetReg"}},
    {1, {"SifSetDma", "SifGetReg", "GetThreadId"}},
    // Two RPC bindings, each waiting on a semaphore of its own that the
    // DMA-end handler (thread 0) signals.
    {2, {"CreateSema", "SifSetDma", "WaitSema", "SifSetDChain", "iSignalSema", "DeleteSema"}},
};
// -----------------------------------------------------------------------------

std::string hex8(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

std::string stop_reason(const Stop& s) { return "missing code at " + hex8(s.pc) + " (ra " + hex8(s.ra) + ")"; }

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

std::string join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// One run of the program and what it left.
struct BootOutput {
  int code = -1;
  std::vector<std::string> lines;  // its standard error
  std::string misses;              // the misses file
};

// The run's last line, "[ee] stopped after N frames, C cycles: reason".
struct Ending {
  bool found = false;
  unsigned long long frames = 0, cycles = 0;
  std::string reason;
};

Ending ending(const BootOutput& r) {
  static const std::regex stopped(R"(\[ee\] stopped after (\d+) frames, (\d+) cycles: (.*))");
  Ending e;
  std::smatch m;
  if (r.lines.empty() || !std::regex_match(r.lines.back(), m, stopped)) return e;
  e.found = true;
  e.frames = std::stoull(m[1]);
  e.cycles = std::stoull(m[2]);
  e.reason = m[3];
  return e;
}

bool is_call_line(const std::string& line, std::string* name = nullptr) {
  static const std::regex call(
      R"(\[sys\] (\S+)\(0x[0-9A-F]{2}\)( [0-9A-F]{8}){4} from 0x[0-9A-F]{8} thread -?\d+)");
  std::smatch m;
  if (!std::regex_match(line, m, call)) return false;
  if (name) *name = m[1];
  return true;
}

// The names of the system calls in lines [from, end).
std::vector<std::string> call_names(const std::vector<std::string>& lines, std::size_t from = 0) {
  std::vector<std::string> names;
  std::string name;
  for (std::size_t i = from; i < lines.size(); ++i)
    if (is_call_line(lines[i], &name)) names.push_back(name);
  return names;
}

std::vector<std::string> expand(const std::vector<CallRun>& rows) {
  std::vector<std::string> names;
  for (const CallRun& row : rows)
    for (unsigned t = 0; t < row.times; ++t) names.insert(names.end(), row.names.begin(), row.names.end());
  return names;
}

// The calls as rows: at each place the group of up to 8 calls whose repeats
// cover the most calls; calls that start no repeat join a row of their own.
std::vector<CallRun> compress(const std::vector<std::string>& names) {
  std::vector<CallRun> rows;
  std::size_t i = 0;
  while (i < names.size()) {
    std::size_t best_len = 1, best_times = 1;
    for (std::size_t len = 1; len <= 8 && i + 2 * len <= names.size(); ++len) {
      std::size_t times = 1;
      while (i + (times + 1) * len <= names.size() &&
             std::equal(names.begin() + i, names.begin() + i + len, names.begin() + i + times * len))
        ++times;
      if (times > 1 && times * len > best_times * best_len) best_len = len, best_times = times;
    }
    if (best_times > 1) {
      rows.push_back({static_cast<unsigned>(best_times), {names.begin() + i, names.begin() + i + best_len}});
      i += best_len * best_times;
    } else {
      if (rows.empty() || rows.back().times != 1) rows.push_back({1, {}});
      rows.back().names.push_back(names[i++]);
    }
  }
  return rows;
}

// Rows written as the table is.
std::string table_text(const std::vector<CallRun>& rows) {
  std::string s;
  for (const CallRun& row : rows) {
    s += "    {" + std::to_string(row.times) + ", {";
    for (std::size_t i = 0; i < row.names.size(); ++i) s += (i ? ", \"" : "\"") + row.names[i] + "\"";
    s += "}},\n";
  }
  return s;
}

std::string calls_mismatch(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  std::string first = "call " + std::to_string(at + 1) + ": expected " +
                      (at < expected.size() ? expected[at] : "no more calls") + ", got " +
                      (at < actual.size() ? actual[at] : "no more calls");
  return "the system calls up to the stop differ from kCalls (first at " + first + ")\nexpected:\n" +
         table_text(compress(expected)) + "actual:\n" + table_text(compress(actual));
}

// The lines that start with one of `prefixes`, from line `from` on.
std::string lines_with(const std::vector<std::string>& lines, std::size_t from,
                       const std::vector<std::string>& prefixes) {
  std::vector<std::string> kept;
  for (std::size_t i = from; i < lines.size(); ++i)
    for (const std::string& p : prefixes)
      if (lines[i].rfind(p, 0) == 0) {
        kept.push_back(lines[i]);
        break;
      }
  return join(kept);
}

long find_line(const std::vector<std::string>& lines, const std::string& text) {
  const auto it = std::find(lines.begin(), lines.end(), text);
  return it == lines.end() ? -1 : static_cast<long>(it - lines.begin());
}

// Each test boots in a folder of its own, which is also the program's working
// folder: the misses file and the states stay inside it.
class BootRun : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::make_temp_dir("tarnvik-boot-");
    ASSERT_FALSE(dir_.empty());
    home_ = fs::current_path();
    fs::current_path(dir_);
    const std::string bytes = boot_image::elf();
    std::ofstream out(kElf, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    ASSERT_TRUE(out) << "cannot write " << (dir_ / kElf).string();
  }
  void TearDown() override {
    std::error_code ec;
    if (!home_.empty()) fs::current_path(home_, ec);
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // Boots the ELF headless with the system call trace and the misses file,
  // on the software renderer: the run looks for no GPU.
  BootOutput boot(const std::string& misses, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {kElf,     "--frames", std::to_string(kFrameLimit), "--trace-syscalls",
                                     "--misses", misses};
    args.insert(args.end(), more.begin(), more.end());
    const testsupport::ProgramRun p =
        testsupport::run_program(TARNVIK_BIN, args, {"PS2_GS=software"}, {"PS2_", "SDL_"});
    BootOutput r;
    r.code = p.code;
    r.lines = split_lines(p.err);
    r.misses = testsupport::read_file(misses);
    return r;
  }

  static constexpr const char* kElf = "boot.elf";
  fs::path dir_, home_;
};

// The stop, the frames before it and the system calls up to it are the
// table's; the halt is a missing routine, reported with its return address.
void expect_the_stop(const BootOutput& r) {
  const std::string err = join(r.lines);
  EXPECT_EQ(r.code, 0) << err;
  const Ending e = ending(r);
  ASSERT_TRUE(e.found) << "the run did not end with its \"[ee] stopped after\" line:\n" << err;
  EXPECT_EQ(e.reason.rfind("missing code at ", 0), 0u)
      << "the boot halted on something that is no missing routine, a fault to mend: " << e.reason << "\n"
      << err;
  EXPECT_EQ(e.reason, stop_reason(kStop))
      << "the stop moved: the commit that moves it updates kStop (a stop that moves backwards is a fault)";
  EXPECT_EQ(e.frames, kStop.frames) << err;
  EXPECT_GE(find_line(r.lines, "[ee] no translated code at " + hex8(kStop.pc) + " (ra " + hex8(kStop.ra) + ")"), 0);
  // The first miss halts the run: the file holds it alone.
  char miss[16];
  std::snprintf(miss, sizeof miss, "%x\n", kStop.pc);
  EXPECT_EQ(r.misses, miss);
  const std::vector<std::string> expected = expand({std::begin(kCalls), std::end(kCalls)});
  const std::vector<std::string> actual = call_names(r.lines);
  EXPECT_TRUE(actual == expected) << calls_mismatch(expected, actual);
}

TEST_F(BootRun, StopsAtTheFirstRoutineNotWritten) { expect_the_stop(boot("boot.misses")); }

// A table off by one call fails with both sides, in the table's form, and
// says where they part.
TEST(BootRunTable, AMismatchShowsExpectedAndActual) {
  const std::vector<CallRun> table(std::begin(kCalls), std::end(kCalls));
  const std::vector<std::string> expected = expand(table);
  ASSERT_GE(expected.size(), 3u);
  std::vector<std::string> dropped = expected;
  dropped.pop_back();
  std::vector<std::string> renamed = expected;
  renamed[2] += "X";
  const struct {
    const char* what;
    std::vector<std::string> actual;
    std::string first;
  } cases[] = {
      {"one call fewer", dropped,
       "call " + std::to_string(expected.size()) + ": expected " + expected.back() + ", got no more calls"},
      {"one call renamed", renamed, "call 3: expected " + expected[2] + ", got " + expected[2] + "X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = calls_mismatch(expected, c.actual);
    EXPECT_NE(text.find("(first at " + c.first + ")\n"), std::string::npos) << text;
    EXPECT_NE(text.find("expected:\n" + table_text(compress(expected)) + "actual:\n" +
                        table_text(compress(c.actual))),
              std::string::npos)
        << text;
    EXPECT_EQ(expand(compress(c.actual)), c.actual);
  }
}

// Two runs of the same boot print the same: every system call with its
// arguments, the cycles, the registers and every device's report.
TEST_F(BootRun, TwoRunsAgree) {
  const BootOutput a = boot("a.misses");
  const BootOutput b = boot("b.misses");
  const Ending ea = ending(a), eb = ending(b);
  ASSERT_TRUE(ea.found && eb.found) << join(a.lines) << join(b.lines);
  EXPECT_EQ(ea.cycles, eb.cycles);
  EXPECT_EQ(lines_with(a.lines, 0, {"[sys]"}), lines_with(b.lines, 0, {"[sys]"}));
  EXPECT_EQ(join(a.lines), join(b.lines));
  EXPECT_EQ(a.misses, b.misses);
}

// The boot saves at its last whole frame before the halt; a second process
// loads that state and must reach the same halt: the same system calls after
// the load, the same registers, kernel and threads, frames and cycles.
TEST_F(BootRun, ASecondProcessFromItsSaveStateReachesTheSameHalt) {
  ASSERT_GE(kStop.frames, 1u) << "a halt in the first frame leaves no whole frame to save at";
  const std::string state = "boot.state";
  const BootOutput first = boot("first.misses", {"--save-state", std::to_string(kStop.frames) + ":" + state});
  // Saving does not move the run: it still makes the table's calls and stops
  // where the table says.
  expect_the_stop(first);
  long saved = -1;
  const std::string saved_line = "[state] saved frame " + std::to_string(kStop.frames) + " to " + state + " (";
  for (std::size_t i = 0; i < first.lines.size() && saved < 0; ++i)
    if (first.lines[i].rfind(saved_line, 0) == 0) saved = static_cast<long>(i);
  ASSERT_GE(saved, 0) << join(first.lines);

  const BootOutput second = boot("second.misses", {"--load-state", state});
  EXPECT_EQ(second.code, 0) << join(second.lines);
  const long loaded = find_line(second.lines, "[state] loaded frame " + std::to_string(kStop.frames));
  ASSERT_GE(loaded, 0) << join(second.lines);
  const std::size_t a = static_cast<std::size_t>(saved) + 1, b = static_cast<std::size_t>(loaded) + 1;
  EXPECT_EQ(lines_with(second.lines, b, {"[sys]"}), lines_with(first.lines, a, {"[sys]"}))
      << "the system calls after the load";
  // The miss with the registers, the halt, and the frames and cycles run.
  EXPECT_EQ(lines_with(second.lines, b, {"[ee]"}), lines_with(first.lines, a, {"[ee]"}));
  const std::vector<std::string> kernel = {"[kernel]", "[thread]"};
  EXPECT_EQ(lines_with(second.lines, b, kernel), lines_with(first.lines, a, kernel));
  EXPECT_EQ(second.misses, first.misses);
}

}  // namespace
