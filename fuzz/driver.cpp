// Runs a fuzz target without libFuzzer, as an ordinary test: every seed, the
// files named on the command line (a folder: every file in it, a kept corpus),
// then a fixed number of inputs made from the seeds by deterministic
// mutations. A crash names the input and keeps it in a file, so that it can
// be replayed and kept as a test. With --order-check, the seeds and files run
// again in the reverse order after the mutations, and each must leave what it
// left the first time (fuzz::outcome): a target that puts back only part of
// its state between inputs has missed nothing. With --seed-limit n, the run
// only checks that no seed is longer than n bytes, the long runs' limit.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "fuzz/seed_tools.h"
#include "tests/support/capture_stderr.h"

namespace {

const fuzz::Input* g_current = nullptr;
std::string g_label;

void on_crash(int sig) {
  std::printf("fuzz: signal %d on %s; input kept in fuzz-crash.bin\n", sig, g_label.c_str());
  if (g_current != nullptr) {
    if (std::FILE* f = std::fopen("fuzz-crash.bin", "wb")) {
      std::fwrite(g_current->data(), 1, g_current->size(), f);
      std::fclose(f);
    }
  }
  std::fflush(stdout);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// xorshift64*: the same mutations on every machine.
struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 0x2545F4914F6CDD1Dull;
  }
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
};

constexpr std::uint32_t kInteresting[] = {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 0x10000,
                                          0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu, 2048, 16};

void mutate(fuzz::Input& in, const std::vector<fuzz::Input>& pool, Rng& rng, std::size_t max_len) {
  const int steps = 1 + static_cast<int>(rng.below(4));
  for (int k = 0; k < steps; ++k) {
    switch (rng.below(8)) {
      case 0:  // flip a bit
        if (!in.empty()) in[rng.below(in.size())] ^= static_cast<std::uint8_t>(1u << rng.below(8));
        break;
      case 1:  // a random byte
        if (!in.empty()) in[rng.below(in.size())] = static_cast<std::uint8_t>(rng.next());
        break;
      case 2: {  // an interesting 32-bit word
        if (in.size() < 4) break;
        const std::uint32_t v = kInteresting[rng.below(std::size(kInteresting))];
        std::memcpy(&in[rng.below(in.size() - 3)], &v, 4);
        break;
      }
      case 3: {  // insert bytes
        const std::size_t at = rng.below(in.size() + 1);
        const std::size_t n = 1 + rng.below(16);
        in.insert(in.begin() + static_cast<std::ptrdiff_t>(at), n, static_cast<std::uint8_t>(rng.next()));
        break;
      }
      case 4: {  // erase a range
        if (in.empty()) break;
        const std::size_t at = rng.below(in.size());
        const std::size_t n = 1 + rng.below(std::min<std::size_t>(64, in.size() - at));
        in.erase(in.begin() + static_cast<std::ptrdiff_t>(at), in.begin() + static_cast<std::ptrdiff_t>(at + n));
        break;
      }
      case 5: {  // copy a chunk over another place
        if (in.size() < 2) break;
        const std::size_t from = rng.below(in.size());
        const std::size_t to = rng.below(in.size());
        const std::size_t n = 1 + rng.below(std::min(in.size() - from, in.size() - to));
        std::memmove(&in[to], &in[from], n);
        break;
      }
      case 6: {  // splice with another input of the pool
        const fuzz::Input& other = pool[rng.below(pool.size())];
        if (other.empty()) break;
        const std::size_t cut = rng.below(in.size() + 1);
        const std::size_t from = rng.below(other.size());
        in.resize(cut);
        in.insert(in.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
        break;
      }
      default:  // cut the end
        if (!in.empty()) in.resize(rng.below(in.size()));
        break;
    }
  }
  if (in.size() > max_len) in.resize(max_len);
}

std::uint64_t run_one(const fuzz::Input& in, const std::string& label) {
  g_current = &in;
  g_label = label;
  fuzz::outcome = 0;
  LLVMFuzzerTestOneInput(in.data(), in.size());
  g_current = nullptr;
  return fuzz::outcome;
}

bool read_file(const char* path, fuzz::Input& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 1000;
  std::size_t max_len = 1 << 20;
  const char* seed_dir = nullptr;
  bool order_check = false;
  long seed_limit = -1;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "--max-len" && i + 1 < argc) {
      max_len = static_cast<std::size_t>(std::strtoull(argv[++i], nullptr, 10));
    } else if (a == "--write-seeds" && i + 1 < argc) {
      seed_dir = argv[++i];
    } else if (a == "--order-check") {
      order_check = true;
    } else if (a == "--seed-limit" && i + 1 < argc) {
      seed_limit = std::strtol(argv[++i], nullptr, 10);
    } else if (!a.empty() && a[0] != '-') {
      files.push_back(argv[i]);
    } else {
      std::fprintf(stderr, "usage: %s [--runs n] [--max-len n] [--order-check] [--seed-limit n] [--write-seeds dir] "
                           "[input or folder]...\n", argv[0]);
      return 2;
    }
  }
  if (seed_dir != nullptr) {
    // The corpus a libFuzzer run starts from.
    std::printf("fuzz: %zu seeds written to %s\n", fuzz::write_seeds(seed_dir), seed_dir);
    return 0;
  }
  std::vector<fuzz::Input> pool;
  std::vector<std::string> names;
  fuzz::seeds(pool);
  const std::size_t seeds = pool.size();
  if (seed_limit >= 0) {
    int over = 0;
    for (std::size_t i = 0; i < seeds; ++i) {
      if (pool[i].size() <= static_cast<std::size_t>(seed_limit)) continue;
      std::printf("fuzz: seed %zu has %zu bytes, over the limit of %ld\n", i, pool[i].size(), seed_limit);
      ++over;
    }
    std::printf("fuzz: %zu seeds, %d over the limit of %ld bytes\n", seeds, over, seed_limit);
    return over == 0 ? 0 : 1;
  }
  for (std::size_t i = 0; i < seeds; ++i) names.push_back("seed " + std::to_string(i));
  for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGILL}) std::signal(sig, on_crash);
  std::vector<std::string> paths;
  for (const char* f : files) {
    std::error_code ec;
    if (!std::filesystem::is_directory(f, ec)) {
      paths.emplace_back(f);
      continue;
    }
    std::vector<std::string> inside;
    for (const auto& e : std::filesystem::directory_iterator(f, ec))
      if (e.is_regular_file()) inside.push_back(e.path().string());
    // The same order on every machine.
    std::sort(inside.begin(), inside.end());
    paths.insert(paths.end(), inside.begin(), inside.end());
  }
  for (const std::string& f : paths) {
    fuzz::Input in;
    if (!read_file(f.c_str(), in)) {
      std::fprintf(stderr, "fuzz: cannot read %s\n", f.c_str());
      return 1;
    }
    pool.push_back(in);
    names.push_back(f);
  }
  if (pool.empty()) {
    pool.emplace_back();
    names.emplace_back("the empty input");
  }
  std::size_t longest = 0;
  std::vector<std::uint64_t> first(pool.size());
  std::vector<std::string> differ;
  {
    // What the parsers say about bad input is not this run's business.
    testsupport::StderrCapture quiet;
    fuzz::digests = order_check;
    for (std::size_t i = 0; i < pool.size(); ++i) {
      first[i] = run_one(pool[i], names[i]);
      longest = std::max(longest, pool[i].size());
    }
    // Every 64th mutation is checked too, so that damaged inputs are.
    std::vector<std::pair<fuzz::Input, std::uint64_t>> sampled;
    Rng rng{0x9E3779B97F4A7C15ull};
    for (long r = 0; r < runs; ++r) {
      fuzz::Input in = pool[rng.below(pool.size())];
      mutate(in, pool, rng, max_len);
      longest = std::max(longest, in.size());
      fuzz::digests = order_check && r % 64 == 0;
      const std::uint64_t d = run_one(in, "mutation " + std::to_string(r));
      if (fuzz::digests) sampled.emplace_back(std::move(in), d);
    }
    fuzz::digests = order_check;
    if (order_check) {
      for (std::size_t i = sampled.size(); i-- > 0;)
        if (run_one(sampled[i].first, "mutation " + std::to_string(64 * i)) != sampled[i].second)
          differ.push_back("mutation " + std::to_string(64 * i));
      for (std::size_t i = pool.size(); i-- > 0;)
        if (run_one(pool[i], names[i]) != first[i]) differ.push_back(names[i]);
    }
  }
  for (const std::string& d : differ) std::printf("fuzz: %s did not leave what it left the first time\n", d.c_str());
  std::printf("fuzz: %zu seeds, %zu inputs from files and %ld mutations ran, longest input %zu bytes\n", seeds,
              paths.size(), runs, longest);
  return differ.empty() ? 0 : 1;
}
