/*
 * Collects statistics and start states of VU0 runs while a record directory is set; without one,
 * opening a run and writing the coverage return at once. Opening finds or creates the record for
 * the image hash and entry and points vu0_record_current at it, and closing adds the elapsed time
 * and clears the pointer. The records stay in one map until the coverage writer turns them into
 * text. Open and close must alternate, because they share a single start time and a single current
 * pointer.
 */
#include "vu/vu0_record.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "runtime/ee_context.h"
#include "vu/vu_memory.h"

Vu0ImageHash vu0_image_hash = {0, 0};
Vu0RecordStats* vu0_record_current = nullptr;

namespace {

namespace fs = std::filesystem;

// Seed layout: 8 bytes of tag, 4 of entry, the context, then VU0 data memory.
constexpr std::size_t kSeedSize = 8 + 4 + sizeof(EeContext) + kVu0MemSize;
// A context of another size would move the data memory within the seed files, so such a change
// stops the build here.
static_assert(kSeedSize == 5548);

u64 record_start_ns = 0;

u64 now_ns() {
  return static_cast<u64>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

[[noreturn]] void fatal(const char* op, const fs::path& path, const std::error_code& ec) {
  std::fprintf(stderr, "[vu0] %s %s: %s\n", op, path.string().c_str(), ec.message().c_str());
  std::fflush(stderr);
  std::abort();
}

// A file that cannot be opened or written is skipped without a word.
void write_file(const fs::path& path, const void* bytes, std::size_t n) {
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(bytes, 1, n, f);
  std::fclose(f);
}

// Replaces an older file; null when it cannot be opened. Binary, so that
// the lines end in "\n" on every system.
std::FILE* open_in_record_dir(const char* dir, const char* name) {
  return std::fopen((fs::path(dir) / name).string().c_str(), "wb");
}

void write_image_once(const char* dir, u64 hash) {
  std::error_code ec;
  const fs::path d(dir);
  fs::create_directories(d, ec);
  if (ec) fatal("create_directories", d, ec);
  char name[32];
  std::snprintf(name, sizeof name, "%016llX.bin", static_cast<unsigned long long>(hash));
  const fs::path file = d / name;
  // The file name is the hash of the content, so a file already there is taken to hold this image
  // and is left alone.
  const bool there = fs::exists(file, ec);
  if (ec) fatal("exists", file, ec);
  if (!there) write_file(file, vu0_micro, kVu0MemSize);
}

void write_seed(const char* dir, u64 hash, u32 entry12, u64 entry, u64 run) {
  u8 seed[kSeedSize];
  std::memcpy(seed, "VU0SEED1", 8);
  const u32 e = static_cast<u32>(entry);
  // The entry is stored low byte first whatever the host's byte order: 0x1234 becomes 34 12 00 00.
  // It keeps its low 32 bits here, while the file name has just the low twelve.
  for (int i = 0; i < 4; ++i) seed[8 + i] = static_cast<u8>(e >> (8 * i));
  std::memcpy(seed + 12, &ps2::live_context, sizeof(EeContext));
  std::memcpy(seed + 12 + sizeof(EeContext), vu0_data, kVu0MemSize);
  char name[48];
  std::snprintf(name, sizeof name, "%016llX_%04X_%u.seed", static_cast<unsigned long long>(hash), entry12,
                static_cast<unsigned>(run));
  write_file(fs::path(dir) / name, seed, kSeedSize);
}

}  // namespace

Vu0RecordMap& vu0_record_map() {
  static Vu0RecordMap map;
  return map;
}

const char* vu0_record_dir() {
  // The static is filled by the first call, so later changes to the environment are not seen and
  // the returned pointer stays valid.
  static const std::optional<std::string> dir = []() -> std::optional<std::string> {
    const char* v = std::getenv("PS2_VU0_RECORD");
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  }();
  return dir ? dir->c_str() : nullptr;
}

u64 vu_fnv1a64(const u8* bytes, std::size_t n) {
  u64 h = 0xCBF29CE484222325ull;
  // The xor comes before the multiply and the product wraps modulo 2^64; for n = 0 the offset
  // basis itself is returned.
  for (std::size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
  return h;
}

void vu0_record_open(u64 entry) {
  const char* dir = vu0_record_dir();
  if (dir == nullptr) return;
  // Hash again only when micro memory may have changed.
  if (vu0_image_hash.generation != vu_code_dirty.generation[0]) {
    vu0_image_hash.generation = vu_code_dirty.generation[0];
    vu0_image_hash.hash = vu_fnv1a64(vu0_micro, kVu0MemSize);
    // This also creates the directory that the seed files go into, so it has to come before
    // write_seed.
    write_image_once(dir, vu0_image_hash.hash);
  }
  const u64 hash = vu0_image_hash.hash;
  const u32 entry12 = static_cast<u32>(entry) & 0xFFFu;
  auto [it, fresh] = vu0_record_map().try_emplace({hash, entry12});
  Vu0RecordStats& rec = it->second;
  if (fresh) std::memset(&rec, 0, sizeof rec);
  rec.image = hash;
  rec.entry = entry12;
  rec.runs += 1;
  // The count has already gone up, so the two seeds are numbered 1 and 2.
  if (rec.runs <= 2) write_seed(dir, hash, entry12, entry, rec.runs);
  // Inserting into a std::map does not move its other elements, so this pointer holds until the
  // close.
  vu0_record_current = &rec;
  // The clock is read last, which keeps the hashing and file writing above out of the run's host
  // time.
  record_start_ns = now_ns();
}

void vu0_record_close() {
  if (vu0_record_current == nullptr) return;
  vu0_record_current->host_ns += now_ns() - record_start_ns;
  vu0_record_current = nullptr;
}

void vu0_record_write_coverage() {
  const char* dir = vu0_record_dir();
  if (dir == nullptr) return;
  std::FILE* cov = open_in_record_dir(dir, "coverage.tsv");
  if (cov == nullptr) return;
  std::fputs("image entry calls instructions ns\n", cov);
  for (const auto& [key, r] : vu0_record_map())
    std::fprintf(cov, "%016llX %04X %llu %llu %llu\n", static_cast<unsigned long long>(r.image), r.entry,
                 static_cast<unsigned long long>(r.runs), static_cast<unsigned long long>(r.instructions),
                 static_cast<unsigned long long>(r.host_ns));
  std::fclose(cov);
  std::FILE* hits = open_in_record_dir(dir, "pc-hits.tsv");
  if (hits == nullptr) return;
  // Slots without hits get no line; slot 3 is printed as address 0018.
  for (const auto& [key, r] : vu0_record_map())
    for (u32 i = 0; i < 512; ++i)
      if (r.hits[i] != 0)
        std::fprintf(hits, "%016llX %04X %04X %llu\n", static_cast<unsigned long long>(r.image), r.entry, i * 8,
                     static_cast<unsigned long long>(r.hits[i]));
  std::fclose(hits);
}
