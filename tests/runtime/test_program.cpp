// Runs the built program as a maintainer's script would: command lines, exit
// codes and what it prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/elf_image.h"
#include "tests/support/files.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

// This program's own folder for the files it makes, gone when it ends.
struct Scratch {
  fs::path dir = testsupport::make_temp_dir("tarnvik-program-");
  ~Scratch() {
    // The error_code overload keeps a failed removal from throwing out of a destructor, which
    // would end the process.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// The folder is made on the first call and removed at normal exit, so all tests of the process
// share it and their file names must not clash. An empty name gives the folder itself with a
// trailing separator, which is how the tests below pass a directory.
std::string scratch_path(const std::string& name) {
  static Scratch s;
  return (s.dir / name).string();
}

// The code stays -1 until a run fills it in. err keeps the exact text for whole comparisons,
// err_lines the same text split up for searches by line.
struct Result {
  int code = -1;
  std::string out;
  std::string err;
  std::vector<std::string> err_lines;
};

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened comes back as an
// empty string, so tests that care whether a file exists ask file_exists instead.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Replaces whatever was there. The length is passed explicitly because ELF images contain zero
// bytes, and the stream closes on return, before the program is started on the file.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A path that cannot be queried counts as absent instead of throwing.
bool file_exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// A final newline adds no empty line at the end, so back() is the last line the program printed.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

// Runs tarnvik with args and no PS2_ or SDL_ variables but `env`; no shell in
// between.
Result run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  const testsupport::ProgramRun p = testsupport::run_program(TARNVIK_BIN, args, env, {"PS2_", "SDL_"});
  Result r;
  r.code = p.code;
  r.out = p.out;
  r.err = p.err;
  r.err_lines = split_lines(r.err);
  return r;
}

// Has to stand before kUsage, which uses it: globals in one source file are initialized in the
// order they are written.
const std::string kPad(14, ' ');
// Compared as a whole with what the program prints, so a change to its usage text, spacing
// included, has to be made here too.
const std::string kUsage =
    "usage: tarnvik <elf> [--arg text]... [--frames n] [--run n] [--ntsc] [--misses file]\n" + kPad +
    "[--disc image.iso] [--memcard card.ps2] [--pal | --ntsc] [--trace-syscalls] [--trace-io] [--trace-threads]\n" +
    kPad + "[--trace-iop] [--trace-iop-hle] [--frames-dir dir] [--frame-every n]\n" + kPad +
    "[--press frame:button[+button][:frames]]... [--window] [--fullscreen]\n" + kPad +
    "[--save-state frame:file] [--load-state file] [--widescreen] [--patches file]\n";

// Each test registers the files it makes, or lets the program make, in made_. They are deleted
// after that test, while the shared folder stays until the process ends.
class Program : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return scratch_path(name); }
  void TearDown() override {
    // The result is ignored because a registered file may never have been made, for example when a
    // run is expected to leave it alone.
    for (const std::string& f : made_) std::remove(f.c_str());
  }
  // Writes an ELF with 16 zero bytes at 0x100000. The entry decides how the run goes: 0x100000 has
  // no translated code, so the run stops at once on a miss, while 0x1010 idles until a frame limit
  // stops it.
  std::string elf(const std::string& name, uint32_t entry) {
    const std::string p = path(name);
    write_file(p, testsupport::make_elf(entry, {{0x100000, std::string(16, '\0'), 0x100}}));
    made_.push_back(p);
    return p;
  }
  // Only reserves a name and registers it for removal; no file is created until the test or the
  // program writes one.
  std::string temp(const std::string& name) {
    made_.push_back(path(name));
    return made_.back();
  }
  std::vector<std::string> made_;
};

// --- command line -------------------------------------------------------

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
};

TEST_F(Program, UsageErrorsPrintTheUsageAndExitTwo) {
  // The ELF is absent: had anything been started, it would say "cannot load".
  const std::string elf = path("absent.elf");
  // The whole error output must be the usage text, so nothing else may print before the command
  // line has been read to its end. The row with --window ahead of --bogus relies on this: a window
  // opened while options were still being parsed would leave its own lines.
  const UsageCase cases[] = {
      {"no arguments", {}},
      {"unknown option", {elf, "--bogus"}},
      {"a second path", {elf, "other.elf"}},
      {"frames last", {elf, "--frames"}},
      {"save-state without a colon", {elf, "--save-state", "a.state"}},
      {"malformed press", {elf, "--press", "5:bogus"}},
      {"malformed axis", {elf, "--axis", "0:lx:5:0"}},
      {"usage error after a window option", {elf, "--window", "--bogus"}},
      // Numbers: whole decimal numbers that fit, or a usage error.
      {"frames not a number", {elf, "--frames", "abc"}},
      {"frames negative", {elf, "--frames", "-1"}},
      {"run negative", {elf, "--run", "-1"}},
      {"frames past 64 bits", {elf, "--frames", "99999999999999999999999"}},
      {"run past 64 bits", {elf, "--run", "99999999999999999999999"}},
      {"frames with a fraction", {elf, "--frames", "2.5"}},
      {"frame-every past 32 bits", {elf, "--frame-every", "4294967296"}},
      {"save-state frame not a number", {elf, "--save-state", "x:file"}},
      {"save-state at frame 0", {elf, "--save-state", "0:file"}},
      {"press frame not a number", {elf, "--press", "x:cross"}},
      {"axis value past a byte", {elf, "--axis", "1:lx:300"}},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(c.args);
    // Code 2 stands for a command line that cannot be used; a file that fails to load gives 1.
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, kUsage);
    EXPECT_EQ(r.out, "");
  }
}

// A patches file that is not all records is named with its line, and the
// run does not start.
TEST_F(Program, PatchesThatDoNotReadAreUsageErrors) {
  // The ELF is absent, so the patches file must be read before it: the expected output has the
  // patches message and the usage, and no "cannot load".
  const std::string elf = path("absent.elf");
  const std::string middle = temp("malformed_middle.txt");
  write_file(middle, "0 100 4 1\n0 104 4 zz\n0 108 4 3\n");
  const std::string dir = path("");
  const struct {
    const char* what;
    std::string file;
    std::string line;
  } cases[] = {
      {"a malformed middle line", middle, "[patches] " + middle + " line 2: \"zz\" is not a hexadecimal number"},
      {"a directory", dir, "[patches] cannot read " + dir + ": a directory"},
      {"a missing file", path("none/none.patches"), "[patches] cannot read " + path("none/none.patches") + ": no such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = run({elf, "--patches", c.file});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, c.line + "\n" + kUsage);
  }
}

// Only regular files are read: a device, a pipe or a folder given as a file
// ends the run with its reason instead of a read that never ends.
TEST_F(Program, InputsThatAreNoRegularFileAreRefused) {
  const std::string dir = path("");
  // The state row needs an ELF that loads, or the run would end before it reached the state file.
  const std::string e = elf("inputs.elf", 0x1010);
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {"a folder as the ELF", {dir}, "cannot load " + dir + ": a directory"},
#if !defined(_WIN32)
      {"a device as the ELF", {"/dev/zero"}, "cannot load /dev/zero: not a regular file (a pipe or device)"},
      {"a device as the state", {e, "--load-state", "/dev/zero"},
       "[state] cannot load: /dev/zero: not a regular file (a pipe or device)"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = run(c.args);
    EXPECT_EQ(r.code, 1);
    // The line must appear exactly once, but others may stand around it, unlike the usage tests,
    // which compare the whole output.
    EXPECT_EQ(std::count(r.err_lines.begin(), r.err_lines.end(), c.line), 1) << r.err;
  }
}

// The card is read at the boot and replaced at each save: a path that no
// card file can stand at ends the run before the boot, named with its reason.
TEST_F(Program, AMemoryCardPathThatIsNoFileIsRefused) {
  const std::string dir = path("");
  const std::string e = elf("card.elf", 0x1010);
  struct Case {
    const char* what;
    std::string card;
    std::string why;
  };
  // A vector, because further rows are added below on systems that have devices and pipes.
  std::vector<Case> cases = {{"a folder", dir, "a directory"}};
#if !defined(_WIN32)
  // Opening a pipe for reading waits until someone writes to it, so the kind of file has to be
  // checked before it is opened. If it were not, this row would hang instead of failing.
  const std::string fifo = temp("card.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  cases.push_back({"a device", "/dev/zero", "not a regular file (a pipe or device)"});
  cases.push_back({"a pipe, which no one writes", fifo, "not a regular file (a pipe or device)"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = run({e, "--memcard", c.card, "--frames", "2"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(std::count(r.err_lines.begin(), r.err_lines.end(), "[mc] cannot use " + c.card + ": " + c.why), 1)
        << r.err;
    // These three absences show how early the run ended: the card was not taken, the emulated
    // program never ran to its closing line, and no .tmp file was left beside the path.
    EXPECT_EQ(r.err.find("[mc] card in slot 1"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[ee] stopped after"), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(c.card + ".tmp"));
  }
}

// A card file is read; a path with nothing there yet is a new card, made at
// its first save.
TEST_F(Program, AMemoryCardFileOrAPathWithNoneYetIsUsed) {
  const std::string e = elf("card-ok.elf", 0x1010);
  const std::string card = temp("card.ps2");
  // One repeated byte over the whole image, so any change made during the run shows in the
  // comparison at the end. The image is accepted although it holds no card data.
  const std::string image(0x840000, '\x5A');
  write_file(card, image);
  // Registered but not written, so the path is still empty when the run starts, and a card made by
  // the run would be removed afterwards.
  const std::string fresh = temp("new-card.ps2");
  const struct {
    const char* what;
    std::string card;
    std::string line;
  } cases[] = {
      {"a card file", card, "[mc] card in slot 1: " + card},
      {"nothing there yet", fresh, "[mc] card in slot 1: " + fresh + " (new, unformatted)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = run({e, "--memcard", c.card, "--frames", "2"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(std::count(r.err_lines.begin(), r.err_lines.end(), c.line), 1) << r.err;
  }
  EXPECT_EQ(read_file(card), image) << "a card the game did not write stays as it was";
}

TEST_F(Program, UsageErrorTouchesNoFile) {
  const std::string misses = temp("untouched.misses");
  const std::string state = temp("untouched.state");
  // The ELF is valid and the bad option comes last, after both output options have been read.
  // Output files must therefore be opened only once the whole command line has been accepted.
  const Result r = run({elf("usage.elf", 0x100000), "--misses", misses, "--save-state", "1:" + state, "--bogus"});
  EXPECT_EQ(r.code, 2);
  EXPECT_FALSE(file_exists(misses));
  EXPECT_FALSE(file_exists(state));
}

TEST_F(Program, ElfThatDoesNotLoad) {
  const std::string absent = path("absent.elf");
  const std::string bad = temp("bad.elf");
  // The bytes agree with the first byte of an ELF file and with nothing after it.
  write_file(bad, std::string(51, '\x7F'));
  for (const std::string& p : {absent, bad}) {
    SCOPED_TRACE(p);
    const Result r = run({p});
    EXPECT_EQ(r.code, 1);
    // A missing file and a malformed one give the same single line, with no reason added.
    EXPECT_EQ(r.err, "cannot load " + p + "\n");
  }
}

// The window host starts before the ELF is read: its lines come first, then
// the load fails; without a usable video driver it ends with "SDL: ...".
TEST_F(Program, AWindowRunOpensTheHostBeforeTheElfIsRead) {
  const std::string absent = path("absent.elf");
  for (const char* opt : {"--window", "--fullscreen"}) {
    SCOPED_TRACE(opt);
    // The dummy drivers let SDL start without a display or sound device. They have to be passed
    // here because run() drops inherited SDL_ variables.
    const Result r = run({absent, opt}, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "PS2_GS=software"});
    EXPECT_EQ(r.code, 1);
    // rfind with position 0 can only match at the very start, so this asks whether the output
    // begins with the line.
    EXPECT_EQ(r.err.rfind("[p61] native VU1 program 11C4016D7C80A620 registered\n", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("[window] presenting through SDL\n"), std::string::npos) << r.err;
    const std::string tail = "cannot load " + absent + "\n";
    // Without this stop the subtraction below would wrap when the output is shorter than the tail.
    ASSERT_GE(r.err.size(), tail.size());
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
  }
  // With a driver that does not exist the window host fails first, so the absent ELF is never
  // mentioned.
  const Result bad = run({absent, "--window"}, {"SDL_VIDEODRIVER=no-such-driver", "SDL_AUDIODRIVER=dummy"});
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("SDL: "), std::string::npos) << bad.err;
  EXPECT_EQ(bad.err.find("cannot load"), std::string::npos) << bad.err;
}

TEST_F(Program, ArgTextOpensNoWindow) {
  const std::string absent = path("absent.elf");
  // The word after --arg is taken as text even when it looks like an option. Had it been read as
  // --window, the host's lines would come before the load error.
  const Result r = run({absent, "--arg", "--window"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "cannot load " + absent + "\n");
}

TEST_F(Program, FailedStateLoadEndsWithOne) {
  const std::string state = temp("garbage.state");
  write_file(state, "not a state at all");
  const Result r = run({elf("load.elf", 0x100000), "--load-state", state});
  EXPECT_EQ(r.code, 1);
  // Only the start of the message is checked; the reason after it may change. The missing closing
  // line below shows that the run was not started from a half-loaded state.
  EXPECT_NE(r.err.find("[state] cannot load: "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("[ee] stopped after"), std::string::npos) << r.err;
}

// --- headless runs ---------------------------------------------------------

const char* const kMissReason = "missing code at 0x00100000 (ra 0x00000000)";

// Index of the first line equal to text, or -1.
long find_line(const std::vector<std::string>& lines, const std::string& text) {
  // The whole line has to match, not a part of it. Callers compare the returned positions to check
  // the order of messages, and treat -1 as not found.
  const auto it = std::find(lines.begin(), lines.end(), text);
  return it == lines.end() ? -1 : static_cast<long>(it - lines.begin());
}

// Reaching an address without code is a normal end with code 0. The miss is reported first, then
// the halt with its reason, and the closing line comes last.
TEST_F(Program, EntryWithoutCodeReportsTheMissAndStops) {
  const Result r = run({elf("miss.elf", 0x100000)});
  EXPECT_EQ(r.code, 0) << r.err;
  const long report = find_line(r.err_lines, "[ee] no translated code at 0x00100000 (ra 0x00000000)");
  const long halted = find_line(r.err_lines, std::string("[ee] halted: ") + kMissReason);
  ASSERT_GE(report, 0) << r.err;
  ASSERT_GT(halted, report) << r.err;
  ASSERT_FALSE(r.err_lines.empty());
  // The cycle count is left open as digits, the rest is fixed. regex_match needs the whole line to
  // fit, and the brackets of the reason are escaped, so kMissReason cannot be reused here.
  const std::regex stopped(std::string(R"(\[ee\] stopped after 0 frames, \d+ cycles: )") + R"(missing code at 0x00100000 \(ra 0x00000000\))");
  EXPECT_TRUE(std::regex_match(r.err_lines.back(), stopped)) << r.err;
}

TEST_F(Program, MissesFileIsAppendedOncePerRun) {
  const std::string misses = temp("run.misses");
  // An earlier line, to show that the run appends and does not replace the file.
  write_file(misses, "abc\n");
  const std::string e = elf("misses.elf", 0x100000);
  ASSERT_EQ(run({e, "--misses", misses}).code, 0);
  // Each run adds the missed address in hexadecimal without a prefix. The second run adds 100000
  // again, so addresses already in the file are not filtered out.
  EXPECT_EQ(read_file(misses), "abc\n100000\n");
  ASSERT_EQ(run({e, "--misses", misses}).code, 0);
  EXPECT_EQ(read_file(misses), "abc\n100000\n100000\n");
}

// The entry is the idle address: no thread runs and only the vertical blank
// moves the run on.
TEST_F(Program, FrameLimitStopsAnIdleRun) {
  const std::string e = elf("idle.elf", 0x1010);
  // Every row must stop at 3 frames. --run counts from the frame the run starts at, here 0, so 3
  // gives the same end as --frames 3, and it wins over the 100 given with --frames.
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"frames", {e, "--frames", "3"}},
      {"run", {e, "--run", "3"}},
      {"run overrides frames", {e, "--frames", "100", "--run", "3"}},
      {"ntsc", {e, "--ntsc", "--frames", "3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_GE(find_line(r.err_lines, "[ee] halted: frame limit reached"), 0) << r.err;
    ASSERT_FALSE(r.err_lines.empty());
    EXPECT_TRUE(std::regex_match(r.err_lines.back(),
                                 std::regex(R"(\[ee\] stopped after 3 frames, \d+ cycles: frame limit reached)")))
        << r.err;
  }
}

TEST_F(Program, ProfiledRunEndsAlike) {
  // Profiling must not change how the run ends: same code and same closing line as an idle run
  // without it. The profile goes to a registered name, so it is removed with the test's other
  // files.
  const Result r = run({elf("profile.elf", 0x1010), "--frames", "3"},
                       {"PS2_PROFILE=" + temp("run.profile"), "PS2_PROFILE_FROM=1"});
  EXPECT_EQ(r.code, 0) << r.err;
  ASSERT_FALSE(r.err_lines.empty());
  EXPECT_TRUE(std::regex_match(r.err_lines.back(),
                               std::regex(R"(\[ee\] stopped after 3 frames, \d+ cycles: frame limit reached)")))
      << r.err;
}

// A save asked for on the command line that fails ends the run with 1,
// after its message; the run stops at that frame.
TEST_F(Program, ARequestedSaveThatFailsEndsWithOne) {
  const std::string e = elf("save.elf", 0x1010);
  // The folder in this path does not exist, so the save at frame 2 cannot be written.
  const std::string target = path("no-such-dir/s.state");
  const Result r = run({e, "--save-state", "2:" + target, "--frames", "5"});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_GE(find_line(r.err_lines, "[state] cannot save: cannot write " + target), 0) << r.err;
  ASSERT_FALSE(r.err_lines.empty());
  // The limit was 5 frames, so ending at 2 with its own reason shows that the failed save stopped
  // the run.
  EXPECT_TRUE(std::regex_match(r.err_lines.back(),
                               std::regex(R"(\[ee\] stopped after 2 frames, \d+ cycles: the requested save failed)")))
      << r.err;
}

// Output paths that cannot be written are said once; the run goes on.
TEST_F(Program, UnwritableOutputPathsAreNamed) {
  const std::string missing_dir = path("no-such-dir");
  // Each row needs an ELF that gives it something to write: the first misses at its entry, the
  // second idles through 2 frames with a picture due at each. The message must still come only
  // once, and the exit code stays 0.
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {"misses", {elf("misses-out.elf", 0x100000), "--misses", missing_dir + "/m.txt"},
       "[misses] cannot write " + missing_dir + "/m.txt: No such file or directory"},
      {"frames-dir", {elf("frames-out.elf", 0x1010), "--frames-dir", missing_dir, "--frame-every", "1", "--frames", "2"},
       "[frames] cannot write into " + missing_dir + ": no such directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = run(c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(std::count(r.err_lines.begin(), r.err_lines.end(), c.line), 1) << r.err;
  }
}

TEST_F(Program, RunCountsFromTheLoadedFrame) {
  const std::string e = elf("state.elf", 0x1010);
  const std::string state = temp("frame2.state");
  // The limit of 3 lets the run pass the save at frame 2 and end normally.
  const Result saved = run({e, "--save-state", "2:" + state, "--frames", "3"});
  ASSERT_EQ(saved.code, 0) << saved.err;
  ASSERT_TRUE(file_exists(state)) << saved.err;
  // The frame counter continues from the loaded state: starting at 2, --run 2 stops at 4. Counting
  // from 0 would stop at 2, and obeying --frames would go on to 100.
  const Result r = run({e, "--load-state", state, "--frames", "100", "--run", "2"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_GE(find_line(r.err_lines, "[state] loaded frame 2"), 0) << r.err;
  ASSERT_FALSE(r.err_lines.empty());
  EXPECT_TRUE(std::regex_match(r.err_lines.back(),
                               std::regex(R"(\[ee\] stopped after 4 frames, \d+ cycles: frame limit reached)")))
      << r.err;
}

}  // namespace
