#pragma once
// A stand-in for unit 0x3A8000 where a test wants chosen random floats: each
// call of 0x3A94B0 answers in f0 the next pattern of random_floats::answers
// (round and round; with none, what the script gives), and every entry
// records its call and applies its script as the recording stub does, so the
// step gate 0x3AA5E8 answers its scripted v0. RANDOM_FLOATS_STAND_IN(), once
// in a test file outside any namespace, defines the unit; a run's set-up
// calls random_floats::restart().
#include <cstddef>
#include <vector>

#include "generated/units/003a8000/e_003a8000.h"
#include "tests/generated/common/harness.h"

namespace random_floats {

inline std::vector<u32> answers;
inline std::size_t next = 0;
inline void restart() { next = 0; }

inline void enter(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3A8000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  if (target == 0x3A94B0 && !answers.empty()) c.fpr[0] = answers[next++ % answers.size()];
}

}  // namespace random_floats

#define RANDOM_FLOATS_STAND_IN()                                                              \
  void unit_003a8000(EeContext& c, u32 e, u32 d) { random_floats::enter(c, e, d); } \
  HARNESS_UNIT_STEP(003a8000)
