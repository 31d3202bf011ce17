/*
 * Makes disc images for the tests along two paths. One writes a tree into a fresh directory, runs
 * genisoimage over it and reads the table back through isoinfo; the other sets descriptors and
 * directory records byte by byte in a vector. parse_memory hands such a vector to the disc parser
 * through a reader that counts what it is asked for. The fresh directories are remembered in one
 * process-wide list that deletes them at exit.
 */
#include "tests/disc/iso_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace isotools {

int run(const std::string& command) { return testsupport::run_command(command); }

bool available() {
  static const bool ok = run("genisoimage -version >/dev/null 2>&1") == 0 &&
                         run("isoinfo -version >/dev/null 2>&1") == 0;
  return ok;
}

namespace {

// Every directory made here goes when the test program ends.
struct Cleanup {
  std::vector<fs::path> dirs;
  ~Cleanup() {
    // With an error_code, remove_all reports failure without a filesystem exception, which must
    // not leave a destructor.
    std::error_code ec;
    for (const fs::path& d : dirs) fs::remove_all(d, ec);
  }
};

Cleanup& cleanup() {
  static Cleanup c;
  return c;
}

}  // namespace

std::string fresh_dir(const std::string& name) {
  static int n = 0;
  // The counter separates calls within one run, and the clock value separates runs that share the
  // temp directory.
  const fs::path p = fs::path(testing::TempDir()) /
                     ("iso_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "_" + std::to_string(n++) + "_" + name);
  fs::remove_all(p);
  fs::create_directories(p);
  cleanup().dirs.push_back(p);
  return p.string();
}

void write_file(const std::string& dir, const std::string& rel, const std::vector<u8>& bytes) {
  const fs::path p = fs::path(dir) / rel;
  fs::create_directories(p.parent_path());
  write_all(p.string(), bytes);
}

void write_file(const std::string& dir, const std::string& rel, const std::string& text) {
  write_file(dir, rel, std::vector<u8>(text.begin(), text.end()));
}

std::string make_iso(const std::string& src, const std::string& out, const std::string& options) {
  const std::string log = out + ".log";
  // The paths are single-quoted so that spaces survive the shell, hence they must not hold a quote
  // themselves; the options stay bare so that "-iso-level 2 -N" splits into three arguments.
  const std::string cmd = "genisoimage -quiet " + options + " -o '" + out + "' '" + src + "' >'" + log + "' 2>&1";
  if (run(cmd) == 0) return {};
  const std::vector<u8> text = read_all(log);
  return cmd + ": " + std::string(text.begin(), text.end());
}

std::map<std::string, ps2::disc::File> isoinfo_table(const std::string& iso, u32 base) {
  std::map<std::string, ps2::disc::File> out;
  const std::string listing = iso + ".lst";
  if (run("isoinfo -l -i '" + iso + "' >'" + listing + "' 2>/dev/null") != 0) return out;
  std::ifstream in(listing);
  std::string line, dir;
  const std::string head = "Directory listing of /";
  while (std::getline(in, line)) {
    if (line.rfind(head, 0) == 0) {
      // The listing ends a directory's path with '/', so the root gives an empty prefix and a
      // nested one gives "DATA/", ready to be joined to a name.
      dir = line.substr(head.size());
      while (!dir.empty() && dir.back() == ' ') dir.pop_back();
      continue;
    }
    const std::size_t open = line.find('[');
    const std::size_t close = line.find(']', open);
    if (open == std::string::npos || close == std::string::npos || line.size() < 10) continue;
    std::istringstream fields(line.substr(0, open));
    std::string perms, a, b, c, size;
    fields >> perms >> a >> b >> c >> size;
    std::istringstream ext(line.substr(open + 1, close - open - 1));
    u32 extent = 0;
    std::string flags;
    ext >> extent >> flags;
    std::string name = line.substr(close + 3);  // "]  name "
    if (!name.empty() && name.back() == ' ') name.pop_back();
    if (name == "." || name == "..") continue;
    const std::size_t semi = name.find(';');
    if (semi != std::string::npos) name.resize(semi);
    std::string key = dir + name;
    // toupper is undefined for negative values, which a plain char above 0x7F can be.
    for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    ps2::disc::File f;
    f.lsn = extent + base;
    f.size = static_cast<u32>(std::stoul(size));
    f.directory = (std::stoul(flags, nullptr, 16) & 2) != 0;
    out[key] = f;
  }
  return out;
}

std::vector<u8> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

void write_all(const std::string& path, const std::vector<u8>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

u32 volume_space_size(const std::vector<u8>& image) {
  // Sector 16 starts at byte 32768, so the field occupies bytes 32848 to 32851, and a shorter
  // image answers 0.
  const std::size_t at = 16 * 2048 + 80;
  if (image.size() < at + 4) return 0;
  u32 v = 0;
  std::memcpy(&v, &image[at], 4);
  return v;
}

std::vector<u8> blank_image(u32 sectors, u32 root, u32 root_size) {
  std::vector<u8> img(std::size_t{sectors} * 2048, 0);
  // Sector 17 must exist for the terminator below, so 18 sectors is the least that gets
  // descriptors; fewer come back all zero.
  if (sectors <= 17) return img;
  u8* pvd = &img[16 * 2048];
  const u8 id[] = {0x01, 'C', 'D', '0', '0', '1', 0x01};
  std::memcpy(pvd, id, sizeof id);
  std::memcpy(pvd + 80, &sectors, 4);
  // The root's name is one zero byte; the count constructor is needed because the literal "\0"
  // would convert to an empty string.
  put_record(img, 16 * 2048 + 156, root, root_size, true, std::string(1, '\0'));
  const u8 end[] = {0xFF, 'C', 'D', '0', '0', '1', 0x01};
  std::memcpy(&img[17 * 2048], end, sizeof end);
  return img;
}

std::size_t put_record(std::vector<u8>& image, std::size_t at, u32 extent, u32 size, bool directory,
                       const std::string& name) {
  // 33 fixed bytes plus the name, rounded up to even: a 1-byte name takes 34 bytes, a 6-byte name
  // 40.
  const std::size_t len = (33 + name.size() + 1) & ~std::size_t{1};
  if (name.size() > 222 || at + len > image.size()) return 0;
  u8* r = &image[at];
  std::memset(r, 0, len);
  r[0] = static_cast<u8>(len);
  // On a little-endian host these are the little-endian halves of extent and size; the big-endian
  // copies at 6 and 14 stay zero.
  std::memcpy(r + 2, &extent, 4);
  std::memcpy(r + 10, &size, 4);
  r[25] = directory ? 2 : 0;
  r[32] = static_cast<u8>(name.size());
  std::memcpy(r + 33, name.data(), name.size());
  return len;
}

std::size_t put_self_and_parent(std::vector<u8>& image, std::size_t at, u32 self, u32 size, u32 parent) {
  const std::size_t a = put_record(image, at, self, size, true, std::string(1, '\0'));
  return a + put_record(image, at + a, parent, 2048, true, std::string(1, '\1'));
}

std::vector<u8> hand_made_tree(const std::vector<HandRecord>& root, const std::vector<HandRecord>& sub) {
  std::vector<u8> img = blank_image(24, 18, 2048);
  // Records go back to back after the 68 bytes of "." and "..", with no step to the next sector,
  // so each list must fit the remaining 1980 bytes.
  auto fill = [&img](u32 sector, const std::vector<HandRecord>& records) {
    std::size_t at = std::size_t{sector} * 2048;
    at += put_self_and_parent(img, at, sector, 2048, 18);
    for (const HandRecord& r : records) at += put_record(img, at, r.extent, r.size, r.directory, r.name);
  };
  fill(18, root);
  fill(19, sub);
  return img;
}

u64 parse_memory(const std::vector<u8>& image, u64 size, u64 deliver) {
  // The parser keeps the reader for later sector reads, so the bytes and the counter are shared
  // with the lambda instead of borrowed from this call.
  auto data = std::make_shared<std::vector<u8>>(image);
  auto asked = std::make_shared<u64>(0);
  const u64 limit = std::min<u64>(deliver, data->size());
  ps2::disc::parse(
      "memory.iso", size,
      [data, limit, asked](u64 offset, void* dst, u64 count) -> u64 {
        *asked += (count + 2047) / 2048;
        if (offset >= limit) return 0;
        const u64 n = std::min(count, limit - offset);
        std::memcpy(dst, data->data() + offset, static_cast<std::size_t>(n));
        return n;
      },
      {});
  return *asked;
}

}  // namespace isotools
