#include "tests/generated/common/harness.h"
#include "tests/generated/helpers/synthetic/entries.h"

#include <deque>
#include <vector>

u8 synthetic_memory[64];

HARNESS_RECORDING_STUB(00108000)

// Answers from the front of the script; 2 (run the loop plainly) once it is empty.
std::deque<u32> synthetic_hook_script;
std::vector<u32> synthetic_hook_depths;

u32 synthetic_hook(EeContext&, u32 depth) {
  synthetic_hook_depths.push_back(depth);
  if (synthetic_hook_script.empty()) return 2;
  const u32 r = synthetic_hook_script.front();
  synthetic_hook_script.pop_front();
  return r;
}
