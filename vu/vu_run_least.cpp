/*
 * Prints the VU0 run counters to stderr and, when a record directory is set, writes the collected
 * records there as text. Both files are filled from the same record map, the first with one line
 * per record, the second with one line per address that was hit.
 */
#include "vu/vu_run_least.h"

#include <cstdio>
#include <filesystem>

#include "vu/vu0_record.h"
#include "vu/vu_start.h"

namespace {

// Replaces an older file; null when it cannot be opened. Binary, so that
// the lines end in "\n" on every system.
std::FILE* open_in_record_dir(const char* dir, const char* name) {
  return std::fopen((std::filesystem::path(dir) / name).string().c_str(), "wb");
}

}  // namespace

void vu0_stats() {
  const Vu0RunCounters& c = vu0_run_counters;
  std::fprintf(stderr, "[vu0-stats] native calls %llu instructions %llu interpreter calls %llu instructions %llu checked %llu\n",
               static_cast<unsigned long long>(c.native_calls), static_cast<unsigned long long>(c.native_instructions),
               static_cast<unsigned long long>(c.interp_calls), static_cast<unsigned long long>(c.interp_instructions),
               static_cast<unsigned long long>(c.checked));
  // Without a directory the stderr line is the whole output.
  const char* dir = vu0_record_dir();
  if (dir == nullptr) return;
  std::FILE* cov = open_in_record_dir(dir, "coverage.tsv");
  // Failing to open this file also leaves out the hits file.
  if (cov == nullptr) return;
  std::fputs("image entry calls instructions ns\n", cov);
  for (const auto& [key, r] : vu0_record_map())
    std::fprintf(cov, "%016llX %04X %llu %llu %llu\n", static_cast<unsigned long long>(r.image), r.entry,
                 static_cast<unsigned long long>(r.runs), static_cast<unsigned long long>(r.instructions),
                 static_cast<unsigned long long>(r.host_ns));
  std::fclose(cov);
  std::FILE* hits = open_in_record_dir(dir, "pc-hits.tsv");
  if (hits == nullptr) return;
  // Each record has 512 counters, one per 8-byte pair of the 4096-byte micro memory; index 511
  // prints as 0FF8. Zero counters are left out.
  for (const auto& [key, r] : vu0_record_map())
    for (u32 i = 0; i < 512; ++i)
      if (r.hits[i] != 0)
        std::fprintf(hits, "%016llX %04X %04X %llu\n", static_cast<unsigned long long>(r.image), r.entry, i * 8,
                     static_cast<unsigned long long>(r.hits[i]));
  std::fclose(hits);
}
