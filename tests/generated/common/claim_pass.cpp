// Unit 0x380000 as a stand-in for the tests of unit 0x384000's claiming
// routines (see common/claim_pass.h).
#include "tests/generated/common/claim_pass.h"

#include <utility>

#include "generated/units/common/all_entries.h"
#include "tests/generated/common/guest_ram.h"
#include "tests/generated/common/harness.h"

namespace {
const std::map<u32, u32> kDefault = {{0x384920, 3}, {0x3849A0, 5}, {0x3848F0, 11}};
std::map<u32, u32> g_counts = kDefault;
bool g_toggle = false;
std::vector<u32> g_ranges;
u32 g_next_range = 0;
}  // namespace

namespace u16_claim_pass {
void counts(std::map<u32, u32> by_callback) { g_counts = std::move(by_callback); }
void toggle(bool on) { g_toggle = on; }
// Rewinding the position makes a new list answer from its first entry, even after an earlier list
// was partly used.
void ranges(std::vector<u32> answers) {
  g_ranges = std::move(answers);
  g_next_range = 0;
}
void reset() {
  g_counts = kDefault;
  g_toggle = false;
  ranges({});
}
u32 claimed(u32 callback) {
  const auto it = g_counts.find(callback);
  return it == g_counts.end() ? 0x100 : it->second;
}
}  // namespace u16_claim_pass

void unit_00380000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x380000>;
  // An entry number outside 1 to I::count becomes target 0, which is still recorded but gets no
  // answer below.
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  // Runs before the answers below, so that they replace any v0 the script sets.
  harness::stub_enter(c, target, d);
  if (target == u16_claim_pass::kRange && !g_ranges.empty()) {
    // The list {7, 9} answers 7, 9, 9 and so on; the empty test above keeps size() - 1 from
    // wrapping.
    c.gpr[2].lo = g_ranges[g_next_range < g_ranges.size() ? g_next_range : g_ranges.size() - 1];
    ++g_next_range;
    return;
  }
  if (target != u16_claim_pass::kPass) return;
  c.gpr[2].lo = u16_claim_pass::claimed(static_cast<u32>(c.gpr[4].lo));
  if (!g_toggle) return;
  const u32 at = side_records::gp_word(side_records::kCurrentState);
  // A word holding neither record moves to kS1 first, then alternates.
  guest_ram::wr32(at, guest_ram::rd32(at) == u16_claim_pass::kS1 ? u16_claim_pass::kS2 : u16_claim_pass::kS1);
}
HARNESS_UNIT_STEP(00380000)
