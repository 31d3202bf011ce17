// The game booted whole: the built tarnvik on an ELF at the game's boot entry
// runs the translated units together on the real runtime, headless, until
// the first routine not written yet or the frame limit. It catches what the
// tests of one family cannot: a caller and a callee of different units that
// disagree on a register, a record or a result, a unit that leaves the kernel
// or the SIF in a state the next one does not expect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/game/boot_image.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// ---- Where the boot ends -----------------------------------------------------
// The commit whose units move the end updates this block (the end, the
// threads and the SIF as the run leaves them, and the system calls up to the
// end) and says in its message what the run now reaches. A run that ends
// earlier, or a halt that is neither a missing routine nor the frame limit
// (a deadlock, an unmodelled register, a guest exception), is a fault to
// mend, never a new expectation.
//
// No disc, and no game data: the ELF's one segment holds zeros (boot_image.h)
// and the start-up finds every record it reads there zero. On the way that
// takes these roads, which the game's data would not:
// - the disc library's semaphore words read 0, not -1, so it creates no
//   semaphores and the lock of its second client finds none (PollSema) and
//   refuses that client's command;
// - the IOP reboot's text (the prefix at 0x5F3F80 and the name at 0x4FB928)
//   is empty;
// - the module-loading client's bound flag (0x4F5678) reads 0, "bound", so
//   the client never binds: each of the six module loads goes out on a
//   client with server handle 0 and server buffer 0. The SIF takes the load's
//   argument transfer (destination 0) for an IOP reboot request with an empty
//   text and answers the call as one to an unknown server (0x5A1F0C3B is
//   handle 0 with the mask undone) with no reply, which the game reads as a
//   loaded module.

// The run would end here at the latest; an end past it raises it.
constexpr unsigned kFrameLimit = 250;

// How the run ends, as its "[ee] stopped after" line says.
struct End {
  unsigned frames;      // vblanks run
  std::string reason;   // "frame limit reached", or "missing code at 0x%08X (ra 0x%08X)"
};
// The controller set-up binds to server 0x80000901, which only the game's
// own IOP modules register, and those come from the disc. The SIF answers
// the bind after 0x46500000 cycles (240 NTSC fields) with no server; the game
// waits a little and binds again, and the run uses up its frames.
const End kEnd = {kFrameLimit, "frame limit reached"};

// The guest threads at the end, as the kernel reports them.
struct ThreadAtEnd {
  int id;
  int status;         // 1 RUN, 2 READY, 4 WAIT, 8 SUSPEND, 12 WAITSUSPEND, 16 DORMANT
  int wait_type;      // 0 none, 1 sleeping, 2 a semaphore
  int wait_id;        // the semaphore for wait type 2
  std::uint32_t pc, ra;
  std::string last_call;  // its last system call
};
const ThreadAtEnd kThreads[] = {
    // In the RPC bind (return point 0x402A60), on the semaphore that the
    // bind's answer would signal.
    {1, 4, 2, 0, 0x400228, 0x402A60, "WaitSema"},
};

// What the SIF reports open at the end.
const std::vector<std::string> kSifAtEnd = {
    // The disc service's notification call, which never ends.
    "[sif] call to 0x80000596 fn 1 is waiting for its reply",
    "[sif] bind to 0x80000901 is waiting",
    "[sif] 0 packets wait for the EE (processed 1)",
};

// The save-state run saves here: after the IOP reboot and the bind that
// waits, before its time-out, so that the load goes on to the same end.
constexpr unsigned kSaveFrame = 120;

// The system calls up to the end, in order: a row is a group of calls made
// `times` times in a row. A mismatch prints the actual calls in this form.
struct CallRun {
  unsigned times;
  std::vector<std::string> names;
};
const CallRun kCalls[] = {
    // Start-up: the main thread, the heap, the caches.
    {1, {"SetupThread", "SetupHeap", "FlushCache"}},
    // SIF set-up: the caches, the DMA-end handler, the registers, the receive
    // buffer; the RPC layer asks whether the IOP is up; the disc library's
    // start-up takes its thread id.
    {1, {"FlushCache", "SifSetDChain", "AddDmacHandler", "EnableDmac"}},
    {3, {"SifGetReg"}},
    {2, {"SifSetReg"}},
    {1, {"SifSetDma", "SifGetReg", "GetThreadId"}},
    // Bind 0x80000592, its start-up call, bind 0x80000596: each waits on a
    // semaphore of its own that the DMA-end handler (thread 0) signals.
    {3, {"CreateSema", "SifSetDma", "WaitSema", "SifSetDChain", "iSignalSema", "DeleteSema"}},
    // The notification call to 0x80000596, not waited for; the refused lock.
    {1, {"SifSetDma", "PollSema"}},
    // The IOP reboot: the SIF command layer shut down, the reboot request,
    // the SIF flags; the boot-end flag taken and the debug channel set up.
    {1, {"DisableDmac", "RemoveDmacHandler", "SifStopDma", "SifGetReg", "SifSetDma"}},
    {4, {"SifSetReg"}},
    {1, {"SifGetReg", "SifSetReg", "FlushCache", "Deci2Call"}},
    // The same start-up again.
    {1, {"FlushCache", "SifSetDChain", "AddDmacHandler", "EnableDmac"}},
    {3, {"SifGetReg"}},
    {2, {"SifSetReg"}},
    {1, {"SifSetDma", "SifGetReg", "GetThreadId"}},
    {3, {"CreateSema", "SifSetDma", "WaitSema", "SifSetDChain", "iSignalSema", "DeleteSema"}},
    {1, {"SifSetDma", "PollSema"}},
    // The six module loads, each a waiting call.
    {6, {"CreateSema", "SifSetDma", "WaitSema", "SifSetDChain", "iSignalSema", "DeleteSema"}},
    // The game's set-up: two DMA-end handlers, the GS interrupt mask and
    // video mode, the caches.
    {2, {"AddDmacHandler", "DisableDmac"}},
    {1, {"GsPutIMR", "GsSetCrt", "FlushCache", "FlushCache"}},
    // Bind 0x80000901; its time-out; the bind again, which waits.
    {1, {"CreateSema", "SifSetDma", "WaitSema", "SifSetDChain", "iSignalSema", "DeleteSema"}},
    {1, {"CreateSema", "SifSetDma", "WaitSema"}},
};
// -----------------------------------------------------------------------------

std::string hex8(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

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

// A "[sys]" line: the call's name, the address of its SYSCALL and the thread.
struct Call {
  std::string name;
  std::uint32_t from = 0;
  int thread = 0;
};

bool is_call_line(const std::string& line, Call* call = nullptr) {
  static const std::regex re(
      R"(\[sys\] (\S+)\(0x[0-9A-F]{2}\)(?: [0-9A-F]{8}){4} from 0x([0-9A-F]{8}) thread (-?\d+))");
  std::smatch m;
  if (!std::regex_match(line, m, re)) return false;
  if (call) *call = {m[1], static_cast<std::uint32_t>(std::stoul(m[2], nullptr, 16)), std::stoi(m[3])};
  return true;
}

// The names of the system calls in lines [from, end).
std::vector<std::string> call_names(const std::vector<std::string>& lines, std::size_t from = 0) {
  std::vector<std::string> names;
  Call call;
  for (std::size_t i = from; i < lines.size(); ++i)
    if (is_call_line(lines[i], &call)) names.push_back(call.name);
  return names;
}

// The last system call each thread made.
std::map<int, Call> last_calls(const std::vector<std::string>& lines) {
  std::map<int, Call> last;
  Call call;
  for (const std::string& line : lines)
    if (is_call_line(line, &call)) last[call.thread] = call;
  return last;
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
  return "the system calls up to the end differ from kCalls (first at " + first + ")\nexpected:\n" +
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

// The end-of-run reports, from the halt on.
std::size_t halt_line(const BootOutput& r) {
  for (std::size_t i = 0; i < r.lines.size(); ++i)
    if (r.lines[i].rfind("[ee] halted: ", 0) == 0) return i;
  return r.lines.size();
}

// A thread as the kernel's end-of-run report gives it.
struct ThreadLine {
  int id = 0, status = 0, wait_type = 0, wait_id = 0;
  std::uint32_t pc = 0, ra = 0;
};

std::vector<ThreadLine> threads_at_end(const BootOutput& r) {
  static const std::regex re(
      R"(\[thread\] (\d+) status (\d+) prio -?\d+ wait (-?\d+)/(-?\d+) pc 0x([0-9A-F]{8}) ra 0x([0-9A-F]{8}))");
  std::vector<ThreadLine> threads;
  std::smatch m;
  for (std::size_t i = halt_line(r); i < r.lines.size(); ++i)
    if (std::regex_match(r.lines[i], m, re))
      threads.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]),
                         static_cast<std::uint32_t>(std::stoul(m[5], nullptr, 16)),
                         static_cast<std::uint32_t>(std::stoul(m[6], nullptr, 16))});
  return threads;
}

std::string thread_text(int id, int status, int wait_type, int wait_id, std::uint32_t pc, std::uint32_t ra,
                        const std::string& last_call) {
  return "thread " + std::to_string(id) + " status " + std::to_string(status) + " wait " +
         std::to_string(wait_type) + "/" + std::to_string(wait_id) + " pc " + hex8(pc) + " ra " + hex8(ra) +
         " last call " + last_call + "\n";
}

// "missing code at 0x%08X (ra 0x%08X)": the routine and its return address.
bool missing_routine(const std::string& reason, std::uint32_t* pc, std::uint32_t* ra) {
  static const std::regex re(R"(missing code at 0x([0-9A-F]{8}) \(ra 0x([0-9A-F]{8})\))");
  std::smatch m;
  if (!std::regex_match(reason, m, re)) return false;
  *pc = static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16));
  *ra = static_cast<std::uint32_t>(std::stoul(m[2], nullptr, 16));
  return true;
}

// The end is the table's: the halt, the frames, the misses, the threads and
// what the SIF leaves open.
void expect_the_end(const BootOutput& r) {
  const std::string err = join(r.lines);
  EXPECT_EQ(r.code, 0) << err;
  const Ending e = ending(r);
  ASSERT_TRUE(e.found) << "the run did not end with its \"[ee] stopped after\" line:\n" << err;
  std::uint32_t pc = 0, ra = 0;
  const bool missing = missing_routine(e.reason, &pc, &ra);
  EXPECT_TRUE(missing || e.reason == "frame limit reached")
      << "the boot halted on something that is neither a missing routine nor the frame limit, a fault to mend: "
      << e.reason << "\n"
      << err;
  EXPECT_EQ(e.reason, kEnd.reason)
      << "the end moved: the commit that moves it updates kEnd (an end that comes earlier is a fault)";
  EXPECT_EQ(e.frames, kEnd.frames) << err;
  if (missing) {
    EXPECT_GE(find_line(r.lines, "[ee] no translated code at " + hex8(pc) + " (ra " + hex8(ra) + ")"), 0);
    // The first miss halts the run: the file holds it alone.
    char miss[16];
    std::snprintf(miss, sizeof miss, "%x\n", pc);
    EXPECT_EQ(r.misses, miss);
  } else {
    EXPECT_EQ(r.misses, "") << "a run that reached its frame limit met no missing routine";
  }
  std::string expected_threads, actual_threads;
  for (const ThreadAtEnd& t : kThreads)
    expected_threads += thread_text(t.id, t.status, t.wait_type, t.wait_id, t.pc, t.ra, t.last_call);
  const std::map<int, Call> last = last_calls(r.lines);
  for (const ThreadLine& t : threads_at_end(r)) {
    const auto call = last.find(t.id);
    actual_threads += thread_text(t.id, t.status, t.wait_type, t.wait_id, t.pc, t.ra,
                                  call == last.end() ? "none" : call->second.name);
  }
  EXPECT_EQ(actual_threads, expected_threads) << "the threads at the end differ from kThreads";
  EXPECT_EQ(lines_with(r.lines, halt_line(r), {"[sif]"}), join(kSifAtEnd))
      << "what the SIF leaves open differs from kSifAtEnd";
}

void expect_the_calls(const BootOutput& r) {
  const std::vector<std::string> expected = expand({std::begin(kCalls), std::end(kCalls)});
  const std::vector<std::string> actual = call_names(r.lines);
  EXPECT_TRUE(actual == expected) << calls_mismatch(expected, actual);
}

TEST_F(BootRun, EndsWhereTheTableSays) {
  const BootOutput r = boot("boot.misses");
  expect_the_end(r);
  expect_the_calls(r);
}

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

// The boot saves at a whole frame after the IOP reboot and the SIF's work; a
// second process loads that state and must reach the same end: the same
// system calls after the load, the same registers, kernel, threads, SIF and
// DMA channels, frames and cycles.
TEST_F(BootRun, ASecondProcessFromItsSaveStateReachesTheSameEnd) {
  ASSERT_LT(kSaveFrame, kEnd.frames) << "the save must come at a whole frame before the end";
  const std::string state = "boot.state";
  const BootOutput first = boot("first.misses", {"--save-state", std::to_string(kSaveFrame) + ":" + state});
  // Saving does not move the run: it still makes the table's calls and ends
  // where the table says.
  expect_the_end(first);
  expect_the_calls(first);
  long saved = -1;
  const std::string saved_line = "[state] saved frame " + std::to_string(kSaveFrame) + " to " + state + " (";
  for (std::size_t i = 0; i < first.lines.size() && saved < 0; ++i)
    if (first.lines[i].rfind(saved_line, 0) == 0) saved = static_cast<long>(i);
  ASSERT_GE(saved, 0) << join(first.lines);
  const std::size_t a = static_cast<std::size_t>(saved) + 1;
  // The state holds the devices' work: the reboot is behind it and system
  // calls are still ahead.
  bool rebooted = false;
  for (std::size_t i = 0; i < a; ++i) rebooted = rebooted || first.lines[i].rfind("[sif] IOP reboot requested", 0) == 0;
  EXPECT_TRUE(rebooted) << "the state is saved before the IOP reboot";
  EXPECT_FALSE(call_names(first.lines, a).empty()) << "the state is saved after the last system call";

  const BootOutput second = boot("second.misses", {"--load-state", state});
  expect_the_end(second);
  const long loaded = find_line(second.lines, "[state] loaded frame " + std::to_string(kSaveFrame));
  ASSERT_GE(loaded, 0) << join(second.lines);
  const std::size_t b = static_cast<std::size_t>(loaded) + 1;
  EXPECT_EQ(lines_with(second.lines, b, {"[sys]"}), lines_with(first.lines, a, {"[sys]"}))
      << "the system calls after the load";
  // The halt with the frames and cycles run, the kernel and its threads and
  // semaphores, the SIF's binds and calls, the DMA channels.
  const std::vector<std::string> state_lines = {"[ee]",  "[kernel]", "[thread]", "[sema]",
                                                "[sif]", "[dma] ctrl", "[dma] state"};
  EXPECT_EQ(lines_with(second.lines, b, state_lines), lines_with(first.lines, a, state_lines));
  EXPECT_EQ(second.misses, first.misses);
}

}  // namespace
