#pragma once
// Small file and process helpers for tests that build their inputs with
// outside tools.
#include <filesystem>
#include <string>

namespace testsupport {

// The whole file as bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& p);
// A new empty directory under the system's temporary folder whose name
// starts with `prefix`; an empty path when none could be made.
std::filesystem::path make_temp_dir(const std::string& prefix);
// Runs a shell command line and returns its status.
int run_command(const std::string& cmd);

}  // namespace testsupport
