/*
 * Classifies a path by file type, then reads a regular file block by block up to a byte limit. An
 * empty reason string means no problem, and the reader goes on only when it gets one.
 */
#include "runtime/input_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace ps2 {

namespace {

std::string file_problem(const std::string& path, bool missing_is_fine) {
  std::error_code ec;
  // Follows links: /dev/stdin names a pipe or a terminal, not a file.
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  // Tested before ec, since a missing path can set ec as well.
  if (st.type() == std::filesystem::file_type::not_found) return missing_is_fine ? "" : "no such file";
  if (ec) return ec.message();
  if (st.type() == std::filesystem::file_type::regular) return "";
  if (st.type() == std::filesystem::file_type::directory) return "a directory";
  return "not a regular file (a pipe or device)";
}

}  // namespace

std::string input_file_problem(const std::string& path) { return file_problem(path, false); }

std::string kept_file_problem(const std::string& path) { return file_problem(path, true); }

bool read_input_file(const std::string& path, u64 max_bytes, std::vector<u8>& out, std::string& why) {
  out.clear();
  why = input_file_problem(path);
  if (!why.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot be opened";
    return false;
  }
  // The size only saves regrowths: the file may grow while it is read, so
  // reading stops one byte past the limit whatever the size said.
  std::error_code ec;
  const std::uintmax_t hint = std::filesystem::file_size(path, ec);
  // With the extra byte, a 5 MiB file is read in one pass that also meets its end.
  if (!ec && hint <= max_bytes) out.reserve(static_cast<std::size_t>(hint) + 1);
  constexpr std::size_t kBlock = 1 << 20;
  while (true) {
    const std::size_t have = out.size();
    // At least 1 here, as each finished pass leaves no more than max_bytes. With a limit of 100
    // the first pass asks for 101 bytes, and getting them all proves the file too large.
    const u64 room = max_bytes + 1 - have;
    const u64 block = std::max<u64>(kBlock, out.capacity() - have);
    const std::size_t want = static_cast<std::size_t>(room < block ? room : block);
    out.resize(have + want);
    in.read(reinterpret_cast<char*>(out.data() + have), static_cast<std::streamsize>(want));
    out.resize(have + static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
      why = "read error";
      return false;
    }
    if (out.size() > max_bytes) {
      why = "larger than " + std::to_string(max_bytes) + " bytes, more than this kind of file can hold";
      out.clear();
      return false;
    }
    // A read cut short by the end of the file fails the stream; a full one loops again.
    if (!in) return true;
  }
}

}  // namespace ps2
