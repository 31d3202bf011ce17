#include "runtime/options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace ps2 {

RuntimeOptions options;
bool horplus = false;
bool horplus_fsfix = false;

bool parse_number(std::string_view text, u64 max, u64& out, int base) {
  // strtoull alone would take a sign, leading space and trailing junk.
  if (text.empty() || !std::isxdigit(static_cast<unsigned char>(text.front()))) return false;
  const std::string s(text);
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(s.c_str(), &end, base);
  if (errno == ERANGE || end != s.c_str() + s.size() || v > max) return false;
  out = v;
  return true;
}

}  // namespace ps2
