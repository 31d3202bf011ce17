// The bridge to outside tools: exit codes, captured output, and Windows paths
// reaching the Linux shell when a Windows build runs under Wine.
#include "tests/support/files.h"
#include "tests/support/env.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Pairs a shell line with the exit code run_command must report for it. The line is also printed
// when a row fails.
struct CodeCase {
  const char* cmd;
  int code;
};

TEST(RunCommand, GivesTheExitCode) {
  // `kill -TERM $$` makes the shell end itself with signal 15, so the expected code is 128 + 15 =
  // 143. A pipeline reports its last command, so the grep row gives 1 although echo succeeds, and
  // 127 is the shell's own code for a tool it cannot find.
  const CodeCase cases[] = {
      {"exit 0", 0},
      {"true", 0},
      {"false", 1},
      {"exit 3", 3},
      {"exit 255", 255},
      {"tarnvik-no-such-tool-anywhere 2>/dev/null", 127},
      {"kill -TERM $$", 128 + 15},
      {"echo one | grep -q two", 1},
      {"test \"$(echo 'a b')\" = 'a b'", 0},
  };
  for (const CodeCase& c : cases) EXPECT_EQ(testsupport::run_command(c.cmd), c.code) << c.cmd;
}

TEST(RunCommand, WaitsForTheCommand) {
  // An empty path means that no directory was made. Stopping there keeps the file name below from
  // landing in the working folder.
  const fs::path dir = testsupport::make_temp_dir("tarnvik-cmd-test-");
  ASSERT_FALSE(dir.empty());
  const fs::path f = dir / "late.txt";
  // Written only after a pause: a bridge that does not wait reads nothing.
  ASSERT_EQ(testsupport::run_command("sleep 0.3; echo done > '" + f.string() + "'"), 0);
  EXPECT_EQ(testsupport::read_file(f), "done\n");
  fs::remove_all(dir);
}

// Paths made on this side, with and without quotes, with a blank and with
// either separator, name the same files for the shell.
TEST(RunCommand, PathsOfThisSystemReachTheShell) {
  const fs::path dir = testsupport::make_temp_dir("tarnvik-cmd-test-");
  ASSERT_FALSE(dir.empty());
  fs::create_directory(dir / "with blank");
  // Each target tests one spelling: bare without quotes, quoted with a blank that needs them, and
  // generic with forward slashes only.
  const fs::path bare = dir / "bare.txt", quoted = dir / "with blank" / "q.txt", generic = dir / "generic.txt";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the shell reads it.
  std::ofstream(dir / "in.txt", std::ios::binary) << "payload";
  const std::string in = (dir / "in.txt").string();
  // sh drops unquoted backslashes, so under Wine this line works only if the paths are rewritten
  // before the shell sees them.
  ASSERT_EQ(testsupport::run_command("cat " + in + " > " + bare.string()), 0);
  ASSERT_EQ(testsupport::run_command("cat \"" + in + "\" >\"" + quoted.string() + "\""), 0);
  ASSERT_EQ(testsupport::run_command("cp '" + in + "' '" + generic.generic_string() + "'"), 0);
  EXPECT_EQ(testsupport::read_file(bare), "payload");
  EXPECT_EQ(testsupport::read_file(quoted), "payload");
  EXPECT_EQ(testsupport::read_file(generic), "payload");
  // The shell starts in this program's working folder.
  const fs::path here = fs::current_path();
  // The working folder belongs to the whole process. The check that follows is an EXPECT, so a
  // failure still reaches the line that restores it.
  fs::current_path(dir);
  EXPECT_EQ(testsupport::run_command("test -f in.txt"), 0);
  fs::current_path(here);
  fs::remove_all(dir);
}

TEST(CommandOutput, ReturnsStdoutAndTheCode) {
  // Starts at a value that none of the commands returns, so a status left unwritten shows up.
  int status = -7;
  EXPECT_EQ(testsupport::command_output("printf 'a\\nb c\\n'; echo err >&2", &status), "a\nb c\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(testsupport::command_output("echo half; exit 4", &status), "half\n");
  EXPECT_EQ(status, 4);
  EXPECT_EQ(testsupport::command_output("echo both 2>&1", nullptr), "both\n");
  EXPECT_EQ(testsupport::command_output("true", &status), "");
  EXPECT_EQ(status, 0);
}

// ---- programs started without a shell ----

TEST(RunProgram, ArgumentsArriveAsGiven) {
  // Each entry stresses argument quoting: an empty string, quotes, backslashes before a quote or
  // at the end, shell operators, and %PATH%, which a command processor would expand.
  const std::vector<std::string> args = {"plain", "two words", "", "quote\"inside", "back\\slash", "trailing\\",
                                         "both \\\" mixed\\\\", "\ttab", "semi;colon&amp|pipe>gt", "%PATH%", "'single'"};
  // The child takes its first argument as the exit code and prints the others in brackets, so an
  // empty argument still shows as [].
  std::vector<std::string> all = {"0"};
  all.insert(all.end(), args.begin(), args.end());
  const testsupport::ProgramRun r = testsupport::run_program(COMMAND_CHILD, all);
  ASSERT_EQ(r.code, 0) << r.err;
  std::string want;
  for (const std::string& a : args) want += "[" + a + "]\n";
  EXPECT_EQ(r.out, want);
  EXPECT_EQ(r.err, "");
}

TEST(RunProgram, GivesTheExitCode) {
  for (int code : {0, 1, 3, 200}) {
    const testsupport::ProgramRun r = testsupport::run_program(COMMAND_CHILD, {std::to_string(code)});
    EXPECT_EQ(r.code, code);
    EXPECT_EQ(r.out, "");
  }
}

// With no shell in between there is nobody to report 127, so a failed start gives -1.
TEST(RunProgram, MissingProgramIsNotStarted) {
  const testsupport::ProgramRun r = testsupport::run_program("tarnvik-no-such-program-anywhere", {"0"});
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.out, "");
}

// The environment: inherited, less the dropped prefixes, with `env` set over
// what was there.
TEST(RunProgram, EnvironmentIsInheritedFilteredAndSet) {
  testsupport::set_env("TARNVIK_CMD_KEPT", "kept");
  testsupport::set_env("TARNVIK_CMD_OVER", "old");
  testsupport::set_env("TARNVIK_DROP_ONE", "x");
  testsupport::set_env("TARNVIK_DROPPED", "y");
  // The prefix TARNVIK_DROP also matches TARNVIK_DROPPED, since no separator is required.
  // TARNVIK_DROP_SET has the same prefix but still arrives, because `env` is applied after the
  // dropping. Only the first "=" splits an entry, so TARNVIK_CMD_NEW gets "a=b c".
  const testsupport::ProgramRun r = testsupport::run_program(
      COMMAND_CHILD,
      {"5", "$TARNVIK_CMD_KEPT", "$TARNVIK_CMD_OVER", "$TARNVIK_DROP_ONE", "$TARNVIK_DROPPED", "$TARNVIK_CMD_NEW",
       "$TARNVIK_DROP_SET"},
      {"TARNVIK_CMD_OVER=new", "TARNVIK_CMD_NEW=a=b c", "TARNVIK_DROP_SET=z"}, {"TARNVIK_DROP"});
  EXPECT_EQ(r.code, 5);
  EXPECT_EQ(r.err,
            "TARNVIK_CMD_KEPT=kept\nTARNVIK_CMD_OVER=new\nTARNVIK_DROP_ONE unset\nTARNVIK_DROPPED unset\n"
            "TARNVIK_CMD_NEW=a=b c\nTARNVIK_DROP_SET=z\n");
  // Only the variables set in this process need removing; those passed in `env` never entered it.
  for (const char* v : {"TARNVIK_CMD_KEPT", "TARNVIK_CMD_OVER", "TARNVIK_DROP_ONE", "TARNVIK_DROPPED"})
    testsupport::unset_env(v);
}

// Only under Wine are paths rewritten; elsewhere the line stays as it is.
TEST(HostCommand, RewritesOnlyWindowsPaths) {
  // The ffmpeg and curl rows hold colons that do not follow a lone drive letter, as in "abc:\d",
  // and must stay untouched even under Wine.
  const struct {
    const char* in;
    const char* wine;
  } cases[] = {
      {"ls Z:\\tmp\\a.iso", "ls /tmp/a.iso"},
      {"cat 'Z:\\tmp\\a b\\c.txt' > Z:/tmp/d.txt", "cat '/tmp/a b/c.txt' > /tmp/d.txt"},
      {"x \"Z:\\o\" y", "x \"/o\" y"},
      {"f Z:\\a;g Z:\\b|h", "f /a;g /b|h"},
      {"ffmpeg -i testsrc=size=64x48:rate=25 -f null -", "ffmpeg -i testsrc=size=64x48:rate=25 -f null -"},
      {"curl http://host/x abc:\\d", "curl http://host/x abc:\\d"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(testsupport::host_command(c.in), testsupport::under_wine() ? c.wine : c.in) << c.in;
}

}  // namespace
