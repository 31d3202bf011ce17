#include "tests/support/files.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace testsupport {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int run_command(const std::string& cmd) { return std::system(cmd.c_str()); }

}  // namespace testsupport
