#pragma once
// Small file and process helpers for tests that build their inputs with
// outside tools.
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// The whole file as bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& p);
// A new empty directory under the system's temporary folder whose name
// starts with `prefix`; an empty path when none could be made.
std::filesystem::path make_temp_dir(const std::string& prefix);

// Runs a shell command line (sh syntax) and returns its exit code: 0 on
// success, 128 + n when signal n ended it, 127 or -1 when it could not be
// started. A Windows build running under Wine hands the line to the Linux
// shell, with every Windows path in it (C:\..., Z:\...) turned into the
// Linux name of the same file; on Windows proper it goes to the system's
// command processor, so the tools must be on PATH.
int run_command(const std::string& cmd);
// Runs `cmd` as run_command does and returns what it wrote to stdout;
// `status`, when given, receives the exit code.
std::string command_output(const std::string& cmd, int* status = nullptr);

// What a program started by run_program ended with.
struct ProgramRun {
  int code = -1;  // its exit code; -1 when it could not be started
  std::string out, err;
};
// Starts `program` (a path, or a name looked up on PATH) with `args` and no
// shell in between, with stdin empty and stdout and stderr kept. Its
// environment is this process's, less every variable whose name starts with
// one of `drop` or is set in `env`, plus `env` ("NAME=value" each). Line
// ends come back as "\n" whatever the program wrote.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env = {}, const std::vector<std::string>& drop = {});

// True when this program is a Windows build running under Wine.
bool under_wine();
// Under Wine, every Windows path in `cmd` in its Linux form; elsewhere `cmd`.
std::string host_command(const std::string& cmd);

}  // namespace testsupport
