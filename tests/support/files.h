#pragma once
// Small file and process helpers for tests that build their inputs with
// outside tools.
#include <filesystem>
#include <string>

namespace testsupport {

// The whole file as bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& p);
// Runs a shell command line and returns its status.
int run_command(const std::string& cmd);

}  // namespace testsupport
