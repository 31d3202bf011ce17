// Unit 0x40C000 as the tests of unit 0x380000 see it: a recording stub whose
// random number routine answers a scripted list; and their runs' set-up.
#include "tests/generated/common/unit_00380000.h"

#include <utility>

#include "generated/units/common/all_entries.h"
#include "tests/generated/common/harness.h"

namespace {
std::vector<u32> g_values;
u32 g_next = 0;
}  // namespace

namespace u16_random {
void answer(std::vector<u32> values) {
  g_values = std::move(values);
  g_next = 0;
}
u32 calls() { return g_next; }
}  // namespace u16_random

void unit_0040c000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x40C000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  if (target != u16_random::kRand) return;
  u32 v = 0;
  if (!g_values.empty()) v = g_values[g_next < g_values.size() ? g_next : g_values.size() - 1];
  ++g_next;
  c.gpr[2].lo = v;
}
HARNESS_UNIT_STEP(0040c000)

namespace u16_support {
harness::Setup setup(std::vector<u32> answers, std::function<void(EeContext&)> init, harness::Spans writes,
                     u32 frame, std::vector<harness::Region> memory) {
  return harness::Setup{.init = unit_test::from_marked(kSp, 0x5FD0F0,
                                                       [answers, init](EeContext& c) {
                                                         u16_random::answer(answers);
                                                         init(c);
                                                       }),
                        .memory = std::move(memory),
                        .writes = std::move(writes),
                        .frame = frame};
}
}  // namespace u16_support
