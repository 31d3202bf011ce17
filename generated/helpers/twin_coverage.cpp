// The coverage build's record of twin and branch sites: each process that
// ran probed units writes what its sites saw to a file of its own under
// $TARNVIK_COVERAGE_DIR when it exits; scripts/twin_merge.py joins them.
#include "generated/helpers/twin_coverage_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>

namespace kit::cov {

namespace {

constinit Site* g_head = nullptr;

// Tabs and line ends would break the record's columns.
std::string clean(const char* s) {
  std::string out = s ? s : "";
  for (char& ch : out)
    if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
  return out;
}

void at_exit() {
  const char* dir = std::getenv("TARNVIK_COVERAGE_DIR");
  if (dir == nullptr || *dir == '\0') return;
  // A new name for each file, so that a reused pid never overwrites one.
  for (unsigned n = 0; n < 1000; ++n) {
    const std::string path = std::string(dir) + "/" + std::to_string(getpid()) + "-" + std::to_string(n) + ".tsv";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      std::fprintf(stderr, "twin coverage: cannot write %s\n", path.c_str());
      return;
    }
    std::FILE* f = fdopen(fd, "w");
    if (f == nullptr) {
      close(fd);
      return;
    }
    write(f, false);
    std::fclose(f);
    return;
  }
}

struct AtExit {
  AtExit() { std::atexit(&at_exit); }
};
AtExit g_at_exit;

}  // namespace

Site* sites() { return g_head; }

void add(Site* s) {
  s->next = g_head;
  g_head = s;
}

void write(std::FILE* f, bool all) {
  // Sites with the same place and text (a family macro's uses on one line)
  // are told apart by their order, which is the same in every program that
  // links their unit.
  std::map<std::tuple<std::string, u32, u32, std::string, std::string>, u32> seen_keys;
  for (const Site* s = g_head; s != nullptr; s = s->next) {
    const std::string file = clean(s->file), op = clean(s->op), text = clean(s->text);
    const u32 occ = seen_keys[{file, s->line, s->addr, op, text}]++;
    const u32 seen = std::atomic_ref<u32>(const_cast<Site*>(s)->seen).load(std::memory_order_relaxed);
    if (!all && seen == 0) continue;
    std::fprintf(f, "%s\t%u\t%08x\t%s\t%s\t%u\t%u\t%u\n", file.c_str(), s->line, s->addr, op.c_str(), text.c_str(),
                 s->flags, occ, seen);
  }
}

void reset() {
  for (Site* s = g_head; s != nullptr; s = s->next) std::atomic_ref<u32>(s->seen).store(0, std::memory_order_relaxed);
}

}  // namespace kit::cov
