#include "disc/image.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "disc/file64.h"
#include "runtime/input_file.h"

namespace ps2::disc {

namespace {

struct Image {
  std::FILE* file = nullptr;  // never closed while in use
  SectorReader reader;
  ReadyHook hook;
  std::map<std::string, File> table;
  u64 size = 0;
  u32 layer1 = 0;
};

Image g_image;

constexpr u32 kMaxDepth = 16;

// One parse's directory walk. A disc may list one directory under two names
// (hard links), so repeats are walked again; only a directory that lists
// one of its own ancestors is cut, and the sectors all walks together may
// read are bounded by the image's size, so that damaged records claiming
// huge directories cannot make the work grow faster than the image.
struct Walk {
  std::vector<u32> ancestors;  // first sector of each directory on the path
  u64 budget = 0;              // sectors the walks may still read
  u64 read = 0;                // sectors they did read
  bool cut = false;            // some directory was left (partly) unread
  // The path of the directory being walked, each name found appended in
  // place: a damaged disc finds thousands of names, their paths hundreds
  // of bytes long.
  std::string path;
  // One directory's sectors per depth, kept for the parse instead of one
  // allocation per directory.
  std::array<std::vector<u8>, kMaxDepth + 1> sectors;
  // The table's entries by path: walks of a directory listed twice find
  // every name again, and a hash beats the tree's compares of long paths.
  std::unordered_map<std::string_view, File*> index;
  std::array<char, 256> upper{};  // the C library's toupper of every byte
  bool ascii_upper = false;       // ... which is the C locale's
};

Walk g_walk;

// Twice the image: every directory once, and as much again for the ones a
// disc lists twice; a floor for tiny images.
constexpr u64 kMinWalkSectors = 64;

u32 le32(const u8* p) { return u32{p[0]} | u32{p[1]} << 8 | u32{p[2]} << 16 | u32{p[3]} << 24; }

bool is_primary_descriptor(const u8* s) {
  static constexpr u8 kId[6] = {0x01, 'C', 'D', '0', '0', '1'};
  return std::memcmp(s, kId, sizeof kId) == 0;
}

// Eight bytes at once as the C locale's toupper: 'a'-'z' less 0x20, every
// other byte as it is.
u64 upper_ascii8(u64 w) {
  constexpr u64 kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const u64 low7 = w & ~kHigh;
  const u64 from_a = low7 + (0x80 - 'a') * kOnes;     // high bit: low 7 bits >= 'a'
  const u64 past_z = low7 + (0x80 - 'z' - 1) * kOnes; // high bit: low 7 bits > 'z'
  const u64 lower = from_a & ~past_z & ~w & kHigh;
  return w - (lower >> 2);
}

// `n` name bytes as toupper makes them. Under the sanitizers a loop over
// the bytes costs several checks a byte, and the names are the walk's
// busiest bytes: in the C locale they go eight at a time.
void upper_case(char* out, const u8* in, std::size_t n) {
  if (!g_walk.ascii_upper) {
    for (std::size_t i = 0; i < n; ++i) out[i] = g_walk.upper[in[i]];
    return;
  }
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    u64 w;
    std::memcpy(&w, in + i, 8);
    w = upper_ascii8(w);
    std::memcpy(out + i, &w, 8);
  }
  if (i < n) {
    u64 w = 0;
    std::memcpy(&w, in + i, n - i);
    w = upper_ascii8(w);
    std::memcpy(out + i, &w, n - i);
  }
}

// The directory at `extent` (plus the layer's `base`), its names under the
// walk's current path.
void walk_directory(u32 base, u32 extent, u32 length, u32 depth) {
  if (depth > kMaxDepth) return;
  const u32 first = extent + base;
  if (std::find(g_walk.ancestors.begin(), g_walk.ancestors.end(), first) != g_walk.ancestors.end()) return;

  // Only what the image holds is read: the rest would be zeros, which the
  // walk below skips as padding anyway.
  const u64 start = u64{first} * kSectorSize;
  const u64 available = start < g_image.size ? g_image.size - start : 0;
  const u64 span = std::min<u64>(length, available);
  if (length > 0 && span == 0) return;
  u64 wanted = (span + kSectorSize - 1) / kSectorSize;
  if (wanted > g_walk.budget) {
    g_walk.cut = true;
    wanted = g_walk.budget;
    if (wanted == 0) return;
  }
  const u32 sectors = static_cast<u32>(wanted);
  g_walk.budget -= sectors;
  g_walk.read += sectors;
  // Every byte is written by the read (what the image lacks as zeros).
  std::vector<u8>& buf = g_walk.sectors[depth];
  buf.resize(u64{sectors} * kSectorSize);
  if (length > 0 && !read_sectors(first, sectors, buf.data())) return;

  g_walk.ancestors.push_back(first);
  std::string& path = g_walk.path;
  const std::size_t prefix = path.size();
  const u64 end = std::min<u64>(span, buf.size());
  u64 pos = 0;
  while (pos < end) {
    const u32 rec_len = buf[pos];
    if (rec_len == 0) {
      pos = (pos / kSectorSize + 1) * kSectorSize;
      continue;
    }
    if (pos + 33 > buf.size()) break;
    const u8* rec = &buf[pos];
    // The name as recorded, bounded to the buffer, up to its version.
    const u64 name_len = std::min<u64>(rec[32], buf.size() - (pos + 33));
    const char* name_bytes = reinterpret_cast<const char*>(rec + 33);
    const bool self_or_parent = name_len == 1 && (name_bytes[0] == 0 || name_bytes[0] == 1);
    const void* semi = name_len != 0 ? std::memchr(name_bytes, ';', static_cast<std::size_t>(name_len)) : nullptr;
    const std::size_t n = semi != nullptr ? static_cast<std::size_t>(static_cast<const char*>(semi) - name_bytes)
                                          : static_cast<std::size_t>(name_len);
    if (!self_or_parent && n != 0) {
      path.resize(prefix + n);
      upper_case(path.data() + prefix, reinterpret_cast<const u8*>(name_bytes), n);
      File* slot;
      const auto known = g_walk.index.find(path);
      if (known != g_walk.index.end()) {
        slot = known->second;
      } else {
        const auto made = g_image.table.try_emplace(path).first;
        slot = &made->second;
        g_walk.index.emplace(made->first, slot);
      }
      File& f = *slot;
      const u32 rec_extent = le32(rec + 2);
      f.lsn = rec_extent + base;
      f.size = le32(rec + 10);
      f.directory = (rec[25] & 2) != 0;
      if (f.directory) {
        path += '/';
        walk_directory(base, rec_extent, f.size, depth + 1);
      }
      path.resize(prefix);
    }
    pos += rec_len;
  }
  g_walk.ancestors.pop_back();
}

void read_root(u32 descriptor, u32 base) {
  u8 sector[kSectorSize];
  if (!read_sectors(descriptor, 1, sector) || !is_primary_descriptor(sector)) return;
  g_walk.path.clear();
  walk_directory(base, le32(sector + 158), le32(sector + 166), 0);
}

}  // namespace

bool open(const std::string& path) {
  // A directory or a device would index as an endless or empty image: it
  // is refused like a missing one.
  if (!input_file_problem(path).empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  u64 size = 0;
  if (seek64(f, 0, SEEK_END)) {
    const i64 end = tell64(f);
    if (end > 0) size = static_cast<u64>(end);
  }
  // A second open (tests) replaces the first image.
  if (g_image.file != nullptr) std::fclose(g_image.file);
  g_image.file = f;
  SectorReader reader = [f](u64 offset, void* dst, u64 count) -> u64 {
    if (!seek64(f, offset, SEEK_SET)) return 0;
    return std::fread(dst, 1, static_cast<std::size_t>(count), f);
  };
  parse(path, size, std::move(reader), ReadyHook{});
  return true;
}

bool is_open() { return static_cast<bool>(g_image.reader); }

bool parse(const std::string& path, u64 image_size, SectorReader reader, ReadyHook hook) {
  g_image.reader = std::move(reader);
  g_image.hook = std::move(hook);
  g_image.size = image_size;
  g_image.table.clear();
  g_image.layer1 = 0;
  g_walk = Walk{};
  g_walk.budget = std::max<u64>(2 * (image_size / kSectorSize), kMinWalkSectors);
  g_walk.ascii_upper = true;
  for (int c = 0; c < 256; ++c) {
    g_walk.upper[c] = static_cast<char>(std::toupper(c));
    if (static_cast<u8>(g_walk.upper[c]) != (c >= 'a' && c <= 'z' ? c - 0x20 : c)) g_walk.ascii_upper = false;
  }

  read_root(16, 0);

  u8 sector[kSectorSize] = {};
  read_sectors(16, 1, sector);
  const u64 volume_size = le32(sector + 80);
  for (u64 i = volume_size; i < volume_size + 64 && i * kSectorSize < image_size; ++i) {
    if (!read_sectors(static_cast<u32>(i), 1, sector)) continue;
    if (!is_primary_descriptor(sector)) continue;
    g_image.layer1 = static_cast<u32>(i - 16);
    read_root(static_cast<u32>(i), g_image.layer1);
    break;
  }

  std::string damaged;
  if (g_walk.cut)
    damaged = " (damaged directories: the walk stopped after " + std::to_string(g_walk.read) + " sectors)";
  std::fprintf(stderr, "[disc] %s: %zu files, %llu sectors, layer 1 at %u%s\n", path.c_str(),
               g_image.table.size(), static_cast<unsigned long long>(image_size / kSectorSize),
               g_image.layer1, damaged.c_str());
  // The walk's buffers and index are given back: a damaged disc's can be
  // as large as the image.
  g_walk = Walk{};
  return true;
}

std::string normalise(std::string_view guest_path) {
  std::string_view p = guest_path;
  const std::size_t colon = p.find(':');
  if (colon != std::string_view::npos) p.remove_prefix(colon + 1);
  std::string s(p);
  std::replace(s.begin(), s.end(), '\\', '/');
  const std::size_t semi = s.find(';');
  if (semi != std::string::npos) s.resize(semi);
  const std::size_t lead = s.find_first_not_of('/');
  s.erase(0, lead == std::string::npos ? s.size() : lead);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::optional<File> lookup(std::string_view guest_path) {
  const auto it = g_image.table.find(normalise(guest_path));
  if (it == g_image.table.end()) return std::nullopt;
  return it->second;
}

bool read_sectors(u32 first, u32 count, void* dst) {
  if (!g_image.reader) return false;
  const u64 bytes = u64{count} * kSectorSize;
  if (bytes == 0) return true;
  const u64 got = std::min(g_image.reader(u64{first} * kSectorSize, dst, bytes), bytes);
  if (got < bytes) std::memset(static_cast<u8*>(dst) + got, 0, static_cast<std::size_t>(bytes - got));
  return got > 0;
}

bool ready(u32 first, u32 count) {
  if (!g_image.hook) return true;
  return g_image.hook(u64{first} * kSectorSize, u64{count} * kSectorSize);
}

u32 layer1_base() { return g_image.layer1; }

const std::map<std::string, File>& files() { return g_image.table; }
u64 image_size() { return g_image.size; }

}  // namespace ps2::disc
