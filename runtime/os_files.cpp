/*
 * Answers the shared file-size query through std::filesystem, whose error code becomes a false
 * return instead of an exception.
 */
#include <filesystem>
#include <system_error>

#include "runtime/os.h"

namespace ps2::os {

bool file_size(const std::string& path, std::uint64_t& size) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(std::filesystem::path(path), ec);
  if (ec) return false;
  size = static_cast<std::uint64_t>(n);
  return true;
}

}  // namespace ps2::os
