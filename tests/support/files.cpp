#include "tests/support/files.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace testsupport {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::filesystem::path make_temp_dir(const std::string& prefix) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) return {};
  std::random_device rd;
  std::mt19937_64 gen((static_cast<unsigned long long>(rd()) << 32) ^ rd());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(gen()));
    const fs::path p = base / (prefix + name);
    // create_directory is false when the name exists: try another.
    if (fs::create_directory(p, ec)) return p;
    if (ec) return {};
  }
  return {};
}

int run_command(const std::string& cmd) { return std::system(cmd.c_str()); }

}  // namespace testsupport
