// A unit the source check accepts: kit forms only, constant tables, locals
// that live inside a block, and one line with a listed exception.
#include "tests/generated/helpers/synthetic/entries.h"

#define R(n) c.gpr[n].lo

namespace {
constexpr u32 kTable[] = {1, 2, 3};
const u32 kLimit = 8;
struct Pair {
  u32 a, b;
  static constexpr u32 kSize = 8;
};
}  // namespace

#define ROUTINES(X) X(0x104000, 0x104010) X(0x104010, 0x104020)

TU_UNIT_BEGIN(00104000, ROUTINES)

TU_ROUTINE(0x104000)
  TU_ENTRY(0x104000)
  {
    static constexpr u32 kStep = 4;
    const auto twice = [](u32 v) { return v * 2; };
    u32 sum = 0;
    for (u32 v : kTable) sum += twice(v) + kStep;
    R(2) = sum < kLimit ? sum : kLimit;
  }
  TU_JR_RA(0x104008, )
TU_ROUTINE_END

TU_ROUTINE(0x104010)
  TU_ENTRY(0x104010)
    // kit-exception: a listed hand charge, shown by the check's report
    c.budget -= 3;
  TU_JR_RA(0x104010, R(2) = R(4) * 2)
TU_ROUTINE_END

TU_UNIT_END(00104000)
