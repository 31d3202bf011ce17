#pragma once
// A stand-in for unit 0x40C000 where a test wants chosen random words: each
// call of 0x40FBD0 answers in v0 the next word of random_words::answers
// (round and round; 0 when there are none), and every entry records its call
// and applies its script as the recording stub does. RANDOM_WORDS_STAND_IN(),
// once in a test file outside any namespace, defines the unit.
#include <cstddef>
#include <vector>

#include "generated/units/0040c000/e_0040c000.h"
#include "tests/generated/common/harness.h"

namespace random_words {

inline std::vector<u32> answers;
inline std::size_t next = 0;

inline void enter(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x40C000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  if (target == 0x40FBD0) c.gpr[2].lo = answers.empty() ? 0 : answers[next++ % answers.size()];
}

}  // namespace random_words

#define RANDOM_WORDS_STAND_IN()                                                          \
  void unit_0040c000(EeContext& c, u32 e, u32 d) { random_words::enter(c, e, d); } \
  HARNESS_UNIT_STEP(0040c000)
