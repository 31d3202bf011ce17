// Under libFuzzer: TARNVIK_FUZZ_SEEDS=dir writes the target's seeds into
// dir and exits, so that a long run starts from the same corpus as the test.
#include <cstdio>
#include <cstdlib>

#include "fuzz/seed_tools.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = std::getenv("TARNVIK_FUZZ_SEEDS");
  if (dir == nullptr) return 0;
  std::printf("fuzz: %zu seeds written to %s\n", fuzz::write_seeds(dir), dir);
  std::exit(0);
}
