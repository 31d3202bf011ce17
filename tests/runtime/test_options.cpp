/*
 * Drives the command-line parser with a table of argument lists and compares the resulting records
 * with the expected ones. parse() puts a program name in front of a row's arguments and fills a
 * fresh Parsed, so rows share no state through it. Later tests pass patches files, whose entries
 * land in the global ps2::patch_list while parsing runs, and then call run_main for its exit code,
 * stderr text and globals. Those globals outlive a test: in one process the usage-error test has
 * to run before the one that leaves ps2::horplus true.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "runtime/patches.h"
#include "tests/support/capture_stderr.h"
#include "runtime/startup.h"

namespace {

// The parser reports through two records, so a check has to look in the right one: ok is its
// return value, opts and settings are filled by reference.
struct Parsed {
  bool ok = false;
  RuntimeOptions opts;
  ps2::StartupSettings settings;
};

// Parses "tarnvik" + args into fresh records.
void parse(const std::vector<std::string>& args, Parsed& p) {
  // Holds pointers into the strings of args, which outlive the call. There is no closing null
  // entry; the count alone bounds the list, and an empty args gives a count of 1.
  std::vector<const char*> argv{"tarnvik"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  p.ok = ps2::parse_command_line(static_cast<int>(argv.size()), argv.data(), p.opts, p.settings);
}

using Check = std::function<void(const Parsed&)>;

struct Case {
  const char* name;
  std::vector<std::string> args;
  bool ok;
  // Empty for refused rows, where the records have no promised content.
  Check check;
};

// The guest's argument list starts with the ELF path itself, so a line without --arg gives exactly
// this one entry.
const std::vector<std::string> kElfOnly{"game.elf"};

const Case kCases[] = {
    {"defaults", {"game.elf"}, true,
     [](const Parsed& p) {
       const RuntimeOptions& o = p.opts;
       EXPECT_EQ(p.settings.guest_args, kElfOnly);
       EXPECT_TRUE(o.pal);
       // PAL is already the default, so this flag is what tells a chosen mode from an unchosen
       // one: both --pal and --ntsc set it.
       EXPECT_FALSE(o.video_mode_fixed);
       EXPECT_EQ(o.frame_limit, 0u);
       // Unlike the other counts checked here, this one does not start at 0.
       EXPECT_EQ(o.frame_every, 60u);
       EXPECT_EQ(o.save_state_frame, 0u);
       EXPECT_TRUE(o.save_state_path.empty());
       EXPECT_TRUE(o.presses.empty());
       EXPECT_TRUE(o.axes.empty());
       // One expectation over the ORed switches: it fails if any of them is on, but does not tell
       // which.
       EXPECT_FALSE(o.trace_syscalls || o.trace_io || o.trace_threads || o.trace_iop || o.trace_iop_hle ||
                    o.widescreen);
       EXPECT_FALSE(p.settings.window || p.settings.fullscreen || p.settings.horplus ||
                    p.settings.horplus_fsfix);
       EXPECT_EQ(p.settings.run_frames, 0u);
       EXPECT_TRUE(p.settings.load_state_path.empty());
     }},
    {"elf path that looks like an option", {"--frames"}, true,
     [](const Parsed& p) {
       // The first argument is taken as the ELF path before options are matched, so this is not a
       // --frames that lacks its value.
       EXPECT_EQ(p.settings.guest_args, std::vector<std::string>{"--frames"});
       EXPECT_EQ(p.opts.frame_limit, 0u);
     }},
    {"pal then ntsc", {"game.elf", "--pal", "--ntsc"}, true,
     [](const Parsed& p) {
       // The last of the two switches wins, and either order leaves the mode marked as fixed.
       EXPECT_FALSE(p.opts.pal);
       EXPECT_TRUE(p.opts.video_mode_fixed);
     }},
    {"ntsc then pal", {"game.elf", "--ntsc", "--pal"}, true,
     [](const Parsed& p) {
       EXPECT_TRUE(p.opts.pal);
       EXPECT_TRUE(p.opts.video_mode_fixed);
     }},
    {"frames and run are both kept", {"game.elf", "--frames", "100", "--run", "50"}, true,
     [](const Parsed& p) {
       // The two limits live in different records, and parsing does not merge them or pick the
       // smaller.
       EXPECT_EQ(p.opts.frame_limit, 100u);
       EXPECT_EQ(p.settings.run_frames, 50u);
     }},
    {"later frames overrides", {"game.elf", "--frames", "100", "--frames", "7", "--run", "5", "--run", "0"}, true,
     [](const Parsed& p) {
       EXPECT_EQ(p.opts.frame_limit, 7u);
       // A later 0 replaces an earlier 5, so zero counts as a given value and not as "keep the old
       // one".
       EXPECT_EQ(p.settings.run_frames, 0u);
     }},
    {"numbers with trailing text", {"game.elf", "--frames", "12abc"}, false, nullptr},
    {"numbers without digits", {"game.elf", "--run", "x9"}, false, nullptr},
    {"zero still means no limit", {"game.elf", "--frames", "0", "--run", "0", "--frame-every", "0"}, true,
     [](const Parsed& p) {
       EXPECT_EQ(p.opts.frame_limit, 0u);
       EXPECT_EQ(p.settings.run_frames, 0u);
       // An explicit 0 is stored as it is and does not fall back to the default of 60.
       EXPECT_EQ(p.opts.frame_every, 0u);
     }},
    {"leading zeros", {"game.elf", "--frames", "007", "--frame-every", "4294967295"}, true,
     [](const Parsed& p) {
       EXPECT_EQ(p.opts.frame_limit, 7u);
       // 4294967295 is 2^32 - 1, the largest value the field holds; one more is refused in a row
       // further down, where wrapping would have given 0.
       EXPECT_EQ(p.opts.frame_every, 0xFFFFFFFFu);
     }},
    {"frame limit is 64-bit", {"game.elf", "--frames", "18446744073709551615"}, true,
     [](const Parsed& p) { EXPECT_EQ(p.opts.frame_limit, ~0ull); }},
    {"frame-every 0", {"game.elf", "--frame-every", "0"}, true,
     [](const Parsed& p) { EXPECT_EQ(p.opts.frame_every, 0u); }},
    {"frame-every that would wrap to 1", {"game.elf", "--frame-every", "4294967297"}, false, nullptr},
    {"arg takes an option name as text", {"game.elf", "--arg", "--window"}, true,
     [](const Parsed& p) {
       // The outer parentheses keep the macro from splitting its arguments at the comma inside the
       // braces.
       EXPECT_EQ(p.settings.guest_args, (std::vector<std::string>{"game.elf", "--window"}));
       EXPECT_FALSE(p.settings.window);
     }},
    {"args accumulate in order", {"game.elf", "--arg", "a", "--pal", "--arg", "bc", "--arg", ""}, true,
     [](const Parsed& p) {
       // An option in between does not end the list, and an empty argument is kept as an entry,
       // which makes four.
       EXPECT_EQ(p.settings.guest_args, (std::vector<std::string>{"game.elf", "a", "bc", ""}));
     }},
    {"a value option takes the next argument whatever it is", {"game.elf", "--misses", "--frames"}, true,
     [](const Parsed& p) {
       // "--frames" is used up as the path, so it is not seen as an option and its missing value
       // is no error.
       EXPECT_EQ(p.opts.misses_path, "--frames");
       EXPECT_EQ(p.opts.frame_limit, 0u);
     }},
    {"save-state splits at the first colon", {"game.elf", "--save-state", "300:C:\\states\\a.state"}, true,
     [](const Parsed& p) {
       // The first colon comes right after 300; the one after the drive letter stays in the path.
       EXPECT_EQ(p.opts.save_state_frame, 300u);
       EXPECT_EQ(p.opts.save_state_path, "C:\\states\\a.state");
     }},
    {"save-state with an empty frame", {"game.elf", "--save-state", ":x.state"}, false, nullptr},
    {"save-state overridden", {"game.elf", "--save-state", "1:a", "--save-state", "2:b"}, true,
     [](const Parsed& p) {
       // Frame and path are replaced as a pair, so nothing of "1:a" remains.
       EXPECT_EQ(p.opts.save_state_frame, 2u);
       EXPECT_EQ(p.opts.save_state_path, "b");
     }},
    {"paths", {"game.elf", "--misses", "m.txt", "--disc", "d.iso", "--memcard", "c.ps2", "--frames-dir", "fd",
               "--load-state", "s.state"},
     true,
     [](const Parsed& p) {
       EXPECT_EQ(p.opts.misses_path, "m.txt");
       EXPECT_EQ(p.opts.disc_path, "d.iso");
       EXPECT_EQ(p.opts.memcard_path, "c.ps2");
       EXPECT_EQ(p.opts.frames_dir, "fd");
       // The state to load goes to the startup settings, the other paths to the runtime options.
       EXPECT_EQ(p.settings.load_state_path, "s.state");
     }},
    {"switches", {"game.elf", "--trace-syscalls", "--trace-io", "--trace-threads", "--trace-iop", "--trace-iop-hle",
                  "--widescreen", "--horplus", "--horplus-fsfix"},
     true,
     [](const Parsed& p) {
       EXPECT_TRUE(p.opts.trace_syscalls && p.opts.trace_io && p.opts.trace_threads && p.opts.trace_iop &&
                   p.opts.trace_iop_hle && p.opts.widescreen);
       EXPECT_TRUE(p.settings.horplus && p.settings.horplus_fsfix);
       EXPECT_FALSE(p.settings.window);
     }},
    {"window", {"game.elf", "--window"}, true,
     [](const Parsed& p) {
       EXPECT_TRUE(p.settings.window);
       EXPECT_FALSE(p.settings.fullscreen);
     }},
    {"fullscreen", {"game.elf", "--fullscreen"}, true,
     [](const Parsed& p) {
       // Fullscreen turns the window on by itself; --window is not on this line.
       EXPECT_TRUE(p.settings.window);
       EXPECT_TRUE(p.settings.fullscreen);
     }},
    {"presses accumulate", {"game.elf", "--press", "100:cross", "--press", "5:start+lup:2"}, true,
     [](const Parsed& p) {
       // Fatal on mismatch, since the lines below index both entries. The order is that of the
       // command line, not of the frames: 100 stays before 5.
       ASSERT_EQ(p.opts.presses.size(), 2u);
       EXPECT_EQ(p.opts.presses[0].frame, 100u);
       // With no third field a press lasts 6 frames.
       EXPECT_EQ(p.opts.presses[0].frames, 6u);
       EXPECT_EQ(p.opts.presses[0].buttons, 1u << 14);
       EXPECT_EQ(p.opts.presses[1].frame, 5u);
       EXPECT_EQ(p.opts.presses[1].frames, 2u);
       // In "start+lup" only start sets a button bit; lup goes to the stick field checked next.
       EXPECT_EQ(p.opts.presses[1].buttons, 1u << 3);
       EXPECT_EQ(p.opts.presses[1].stick, 1u);
     }},
    {"axes accumulate", {"game.elf", "--axis", "0:lx:0x20", "--axis", "7:lx:44"}, true,
     [](const Parsed& p) {
       ASSERT_EQ(p.opts.axes.size(), 2u);
       EXPECT_EQ(p.opts.axes[0].axis, 2);
       // Axis values may be written in hex: 0x20 is read as 32. --frame-every refuses that form.
       EXPECT_EQ(p.opts.axes[0].value, 0x20);
       EXPECT_EQ(p.opts.axes[1].frame, 7u);
       EXPECT_EQ(p.opts.axes[1].value, 44);
     }},
    {"no elf", {}, false, nullptr},
    {"a second positional argument", {"game.elf", "other.elf"}, false, nullptr},
    {"unknown option", {"game.elf", "--bogus"}, false, nullptr},
    {"names are case-sensitive", {"game.elf", "--PAL"}, false, nullptr},
    {"no abbreviations", {"game.elf", "--fr", "3"}, false, nullptr},
    {"no name=value form", {"game.elf", "--frames=3"}, false, nullptr},
    {"single dash", {"game.elf", "-frames", "3"}, false, nullptr},
    {"frames without a value", {"game.elf", "--frames"}, false, nullptr},
    {"arg without a value", {"game.elf", "--pal", "--arg"}, false, nullptr},
    {"save-state without a colon", {"game.elf", "--save-state", "a.state"}, false, nullptr},
    {"press with an unknown name", {"game.elf", "--press", "5:bogus"}, false, nullptr},
    {"press without a colon", {"game.elf", "--press", "cross"}, false, nullptr},
    {"axis with frame and frames 0", {"game.elf", "--axis", "0:lx:5:0"}, false, nullptr},
    {"axis with two fields", {"game.elf", "--axis", "0:lx"}, false, nullptr},
    // Every numeric value: a sign, a fraction, a space or a value past the
    // field is a usage error, not a number read some other way.
    {"frames negative", {"game.elf", "--frames", "-1"}, false, nullptr},
    {"frames with a plus", {"game.elf", "--frames", "+3"}, false, nullptr},
    {"frames with a space", {"game.elf", "--frames", " 3"}, false, nullptr},
    {"frames with a fraction", {"game.elf", "--frames", "2.5"}, false, nullptr},
    {"frames empty", {"game.elf", "--frames", ""}, false, nullptr},
    {"frames past 64 bits", {"game.elf", "--frames", "18446744073709551616"}, false, nullptr},
    {"run past 64 bits", {"game.elf", "--run", "99999999999999999999999"}, false, nullptr},
    {"run negative", {"game.elf", "--run", "-1"}, false, nullptr},
    {"frame-every past 32 bits", {"game.elf", "--frame-every", "4294967296"}, false, nullptr},
    {"frame-every in hex", {"game.elf", "--frame-every", "0x10"}, false, nullptr},
    {"save-state frame not a number", {"game.elf", "--save-state", "x:file"}, false, nullptr},
    {"save-state frame 0 never comes", {"game.elf", "--save-state", "0:file"}, false, nullptr},
    {"save-state frame negative", {"game.elf", "--save-state", "-2:file"}, false, nullptr},
    {"press frames past 32 bits", {"game.elf", "--press", "3:cross:4294967296"}, false, nullptr},
    {"axis value past a byte", {"game.elf", "--axis", "7:lx:300"}, false, nullptr},
    {"a bad value after good options", {"game.elf", "--pal", "--frames", "4", "--press", "5:bogus"}, false,
     nullptr},
};

TEST(Options, Table) {
  for (const Case& c : kCases) {
    // Puts the row's name into failure messages, also those raised inside its check.
    SCOPED_TRACE(c.name);
    Parsed p;
    parse(c.args, p);
    // A mismatch ends the whole test, so rows after the first wrong one do not run.
    ASSERT_EQ(p.ok, c.ok);
    if (c.check) c.check(p);
  }
}

// Patches files are read while the options are parsed, and add up.
class PatchesOption : public testing::Test {
 protected:
  // The list is the program's one global: each test starts from none, also
  // when the whole binary runs in one process.
  void SetUp() override { ps2::patch_list.clear(); }
  // Writes text to a file in the test temp directory and returns its path, ready to be the value
  // of --patches. A file of the same name is overwritten.
  std::string write_file(const char* name, const char* text) {
    const std::string path = testing::TempDir() + name;
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(text, f);
    std::fclose(f);
    return path;
  }
};

TEST_F(PatchesOption, FilesAddUpInOrder) {
  const std::string a = write_file("opt-a.patches", "0 1F00 4 2A\n");
  // Two lines give two patches, so with the first file the list holds three. The second field is
  // the address, in hex without a prefix: 2000 is read as 0x2000.
  const std::string b = write_file("opt-b.patches", "1 2000 1 7\n2 70000010 2 1234\n");
  Parsed p;
  // The --pal in between shows that the second --patches appends to the list and does not start it
  // anew.
  parse({"game.elf", "--patches", a, "--pal", "--patches", b}, p);
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(ps2::patch_list.size(), 3u);
  EXPECT_EQ(ps2::patch_list[0].address, 0x1F00u);
  EXPECT_EQ(ps2::patch_list[1].address, 0x2000u);
  EXPECT_EQ(ps2::patch_list[2].address, 0x70000010u);
}

TEST_F(PatchesOption, UnreadableFileIsAUsageError) {
  Parsed p;
  // The directory is missing as well, so the file cannot be opened.
  parse({"game.elf", "--patches", testing::TempDir() + "no-such-dir/none.patches"}, p);
  EXPECT_FALSE(p.ok);
}

TEST_F(PatchesOption, MissingValueIsAUsageError) {
  Parsed p;
  parse({"game.elf", "--patches"}, p);
  EXPECT_FALSE(p.ok);
  EXPECT_TRUE(ps2::patch_list.empty());
}

TEST(RunFrameLimit, CountsFromNowAndSaturates) {
  EXPECT_EQ(ps2::run_frame_limit(0, 3), 3u);
  EXPECT_EQ(ps2::run_frame_limit(1000, 50), 1050u);
  // 5 plus the largest 64-bit value would wrap to 4, a limit already passed; the sum stays at the
  // maximum instead. The next line reaches that maximum exactly, without overflow.
  EXPECT_EQ(ps2::run_frame_limit(5, ~0ull), ~0ull);
  EXPECT_EQ(ps2::run_frame_limit(~0ull - 1, 1), ~0ull);
}

// Adds the program name, as parse() does, but goes through the real entry point, so the global
// options and switches are affected. The list is taken by value, so the insertion stays local.
int run_main(std::vector<const char*> argv) {
  argv.insert(argv.begin(), "tarnvik");
  return ps2::run_main(static_cast<int>(argv.size()), argv.data());
}

TEST(RunMain, UsageErrorLeavesTheSettingsAlone) {
  testsupport::StderrCapture err;
  // The valid --horplus stands before the unknown option, so a global written during parsing would
  // show up below. Exit code 2 means a usage error.
  EXPECT_EQ(run_main({"game.elf", "--horplus", "--frames", "9", "--bogus"}), 2);
  EXPECT_EQ(err.lines().size(), 5u);
  EXPECT_FALSE(ps2::horplus);
}

TEST(RunMain, SideSwitchesAreSetBeforeTheBody) {
  // Has to outlive the call, since the argument list holds just a pointer to its characters.
  const std::string absent = testing::TempDir() + "no-such.elf";
  testsupport::StderrCapture err;
  // Exit code 1 is a failure after the command line was accepted, here an ELF file that does not
  // exist.
  EXPECT_EQ(run_main({absent.c_str(), "--horplus", "--horplus-fsfix", "--ntsc", "--frames", "9"}), 1);
  // Compares the whole captured text, so any further line on stderr fails the test.
  EXPECT_EQ(err.text(), "cannot load " + absent + "\n");
  // The load failed, yet the globals hold the parsed values: they are set before the program file
  // is opened.
  EXPECT_TRUE(ps2::horplus);
  EXPECT_TRUE(ps2::horplus_fsfix);
  EXPECT_FALSE(ps2::options.pal);
  EXPECT_EQ(ps2::options.frame_limit, 9u);
}

}  // namespace
