// Units 0x3AC000 and 0x3C0000 as the tests of unit 0x358000's control-record
// routines see them.
#include "tests/generated/00358000/control_support.h"

#include <cstring>
#include <utility>

#include "generated/units/common/all_entries.h"
#include "tests/generated/common/guest_ram.h"
#include "tests/generated/common/harness.h"

namespace {
// Both are empty until a setter or reset_answers() fills them, and calling an empty std::function
// throws, so the stubs test them first. An answer outlives its test until it is replaced.
std::function<u32(u32, u32)> g_kind_check, g_replace;

template <class Info>
u32 target_of(u32 e) {
  // Entry numbers count from 1. Entry 0 or one past count gives 0, which equals none of the
  // targets the stubs compare with.
  return e >= 1 && e <= Info::count ? Info::addr[e] : 0;
}
}  // namespace

namespace u13_control {
void answer_kind_check(std::function<u32(u32, u32)> f) { g_kind_check = std::move(f); }
void answer_replace(std::function<u32(u32, u32)> f) { g_replace = std::move(f); }
void reset_answers() {
  g_kind_check = [](u32, u32) { return 1u; };
  g_replace = [](u32, u32 v) { return v + 0x10u; };
}
}  // namespace u13_control

void unit_003ac000(EeContext& c, u32 e, u32 d) {
  const u32 target = target_of<kit::UnitInfo<0x3AC000>>(e);
  const u32 a = static_cast<u32>(c.gpr[4].lo), b = static_cast<u32>(c.gpr[5].lo);
  harness::stub_enter(c, target, d);
  // The source is a0 and the destination a1, the reverse of memcpy's order; the two 34-byte ranges
  // must not overlap.
  if (target == u13_control::kCopyPool) std::memcpy(guest_ram::ram(b), guest_ram::ram(a), 34);
  if (target == u13_control::kClearByte) guest_ram::ram(a + b)[0] = 0;
  if (target == u13_control::kKindCheck) c.gpr[2].lo = g_kind_check ? g_kind_check(a, b) : 1u;
  // The negative offset wraps as u32 and still lands below gp: gp 0x500000 with side 1 gives
  // 0x4F9C79. Only the two order targets dereference it.
  const u32 order = static_cast<u32>(c.gpr[28].lo) + static_cast<u32>(u13_control::kOrderBytes) + a;
  if (target == u13_control::kSetOrder) guest_ram::ram(order)[0] = static_cast<u8>(b);
  if (target == u13_control::kOrder) c.gpr[2].lo = guest_ram::ram(order)[0];
  // Two bytes per a0, picked by a1: a0 = 1, a1 = 1 reads 0x43B837.
  if (target == u13_control::kHalfEnabled) c.gpr[2].lo = guest_ram::ram(u13_control::kHalfEnableBytes + 2 * a + b)[0];
}
HARNESS_UNIT_STEP(003ac000)

void unit_003c0000(EeContext& c, u32 e, u32 d) {
  const u32 target = target_of<kit::UnitInfo<0x3C0000>>(e);
  const u32 a = static_cast<u32>(c.gpr[4].lo), b = static_cast<u32>(c.gpr[5].lo);
  harness::stub_enter(c, target, d);
  // Without an answer set, value 5 becomes 0x15 whatever the key, as after reset_answers().
  if (target == u13_control::kReplace) c.gpr[2].lo = g_replace ? g_replace(a, b) : b + 0x10u;
}
HARNESS_UNIT_STEP(003c0000)
