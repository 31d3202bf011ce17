// Under libFuzzer: TARNVIK_FUZZ_SEEDS=dir writes the target's seeds into
// dir and exits, so that a long run starts from the same corpus as the test.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = std::getenv("TARNVIK_FUZZ_SEEDS");
  if (dir == nullptr) return 0;
  std::vector<fuzz::Input> pool;
  fuzz::seeds(pool);
  for (std::size_t i = 0; i < pool.size(); ++i) {
    const std::string path = std::string(dir) + "/seed-" + std::to_string(i);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(pool[i].data()),
                                                static_cast<std::streamsize>(pool[i].size()));
  }
  std::printf("fuzz: %zu seeds written to %s\n", pool.size(), dir);
  std::exit(0);
}
