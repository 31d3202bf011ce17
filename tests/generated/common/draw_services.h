#pragma once
// A stand-in for unit 0x3CC000 where a test needs its number services: the
// binary-to-BCD routine 0x3CF358 and the digit count 0x3CF3D8 answer as the
// game's do; every call of the unit is recorded (as the recording stub does,
// and with its ra, the clock and the six stack words sp+0x00..+0x28: a
// drawing call takes three after its eight registers, the sprite routine
// 0x3CE418 six). A test defines the unit with DRAW_SERVICES_UNIT(); a test
// whose units answer in turn notes their calls in the same record.
#include <cstddef>
#include <vector>

#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/guest_ram.h"
#include "tests/generated/common/harness.h"

namespace draw_services {

inline constexpr u32 kBcd = 0x3CF358, kDigitCount = 0x3CF3D8;

// One decimal digit per nibble, units in bits 0-3, by the powers of ten
// 10^7..10 at shifts 28..4; a register above 100000000 (compared as 64 bits)
// gives 0x99999999, sign-extended. Exactly 100000000 converts, its top digit
// 10 (0xA0000000).
inline u64 bcd(u64 reg) {
  if (reg > 100000000u) return 0xFFFFFFFF99999999ull;
  u32 v = static_cast<u32>(reg), r = 0, shift = 28;
  for (u32 d = 10000000; d >= 10; d /= 10, shift -= 4) {
    r |= (v / d) << shift;
    v %= d;
  }
  r |= v;
  return static_cast<u64>(static_cast<i64>(static_cast<i32>(r)));
}

// The hexadecimal digits of the low 32 bits (0 for 0).
inline u64 digit_count(u64 reg) {
  u64 n = 0;
  for (u32 v = static_cast<u32>(reg); v != 0; v >>= 4) ++n;
  return n;
}

// One call into the unit: its target, a0-t3, the words at sp+0x00, +0x08,
// ..., +0x28, the depth word gp-0x69C0 and colour doubleword gp-0x69B8 that
// the drawing routines read, the ra and the clock (ps2::cycle_now()) when it
// was made.
struct Call {
  u32 target;
  u64 r[8];
  u32 stack[6];
  u32 depth;
  u64 colour;
  u32 ra = 0;
  u64 clock = 0;
};

// Run after each call has been recorded and answered, for a test whose
// callees are to leave registers of their own (the caller may not rely on
// the ones a callee is free to change). Cleared by the test that sets it.
inline void (*after)(EeContext& c, u32 target) = nullptr;

inline std::vector<Call>& calls() {
  static std::vector<Call> c;
  return c;
}

// A call of `target` as it is made, as enter() records it; also for a test
// whose own stand-in notes the unit's calls (and extends the record).
inline Call call_of(const EeContext& c, u32 target) {
  const u64 gp = c.gpr[28].lo;
  const bool small_data = gp >= 0x8000 && gp < ps2::kEeRamSize;
  Call k{target, {}, {}, small_data ? guest_ram::rd32(static_cast<u32>(gp) - 0x69C0) : 0,
         small_data ? guest_ram::rd64(static_cast<u32>(gp) - 0x69B8) : 0, static_cast<u32>(c.gpr[31].lo),
         ps2::cycle_now()};
  for (u32 i = 0; i < 8; ++i) k.r[i] = c.gpr[4 + i].lo;
  const u64 sp = c.gpr[29].lo;
  for (u32 i = 0; i < 6; ++i)
    k.stack[i] = sp + 8 * i + 4 <= ps2::kEeRamSize ? guest_ram::rd32(static_cast<u32>(sp) + 8 * i) : 0;
  return k;
}

// The same record for a test whose units answer in turn
// (answers_in_turn::observe = draw_services::note): every call of each.
inline void note(EeContext& c, u32 target) { calls().push_back(call_of(c, target)); }

// The last n calls recorded: a checked run's plain run is its last.
inline std::vector<Call> last(std::size_t n) {
  const std::vector<Call>& k = calls();
  if (k.size() < n) return k;
  return std::vector<Call>(k.end() - static_cast<std::ptrdiff_t>(n), k.end());
}

inline void enter(EeContext& c, u32 target, u32 depth) {
  calls().push_back(call_of(c, target));
  const u64 a0 = c.gpr[4].lo;
  harness::stub_enter(c, target, depth);
  if (target == kBcd) c.gpr[2].lo = bcd(a0);
  if (target == kDigitCount) c.gpr[2].lo = digit_count(a0);
  if (after) after(c, target);
}

// A fixture over every unit whose stand-ins answer in turn
// (answers_in_turn.h) and note each call in the record above: each test
// starts with it empty.
class NotedTest : public answers_in_turn::Test {
 protected:
  void SetUp() override {
    answers_in_turn::Test::SetUp();
    calls().clear();
    answers_in_turn::observe = note;
  }
};

}  // namespace draw_services

#define DRAW_SERVICES_UNIT()                                              \
  void unit_003cc000(EeContext& c, u32 e, u32 d) {                        \
    using I = kit::UnitInfo<0x3CC000>;                                    \
    draw_services::enter(c, e >= 1 && e <= I::count ? I::addr[e] : 0, d); \
  }                                                                       \
  HARNESS_UNIT_STEP(003cc000)
