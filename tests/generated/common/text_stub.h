#pragma once
// A stand-in for the formatted-text routine 0x3C6C60 of unit 0x3C4000: each
// call records its eight register arguments and the first stack words (the
// further arguments, one a doubleword slot), then returns as the recording stub does (with
// any scripted v0, or the printed width `width()` gives for the text), and
// the return address it leaves. A test defines the unit with
// TEXT_STUB_UNIT().
#include <functional>
#include <vector>

#include "tests/generated/common/guest_ram.h"
#include "tests/generated/common/harness.h"

namespace text_stub {

inline constexpr u32 kTextRoutine = 0x3C6C60;
inline constexpr u32 kStackWords = 17;

// One text as 0x3C6C60 was asked for it.
struct Text {
  u32 format, x, y, a3, t0, t1, t2, t3;
  u32 stack[kStackWords];
  u32 ra = 0;  // where the printer returns: the call's return point, or a jump's caller's
};

inline std::vector<Text>& texts() {
  static std::vector<Text> t;
  return t;
}

// The printed width a text answers with; none: the script's v0.
inline std::function<u64(const Text&)>& width() {
  static std::function<u64(const Text&)> w;
  return w;
}

inline void enter(EeContext& c, u32 target, u32 depth) {
  if (target != kTextRoutine) {
    harness::stub_enter(c, target, depth);
    return;
  }
  const auto r = [&c](int n) { return static_cast<u32>(c.gpr[n].lo); };
  Text t{r(4), r(5), r(6), r(7), r(8), r(9), r(10), r(11), {}, r(31)};
  for (u32 k = 0; k < kStackWords; ++k) t.stack[k] = guest_ram::rd32(r(29) + 8 * k);
  texts().push_back(t);
  harness::stub_enter(c, target, depth);
  if (width()) c.gpr[2].lo = width()(t);
}

}  // namespace text_stub

#define TEXT_STUB_UNIT()                                                 \
  void unit_003c4000(EeContext& c, u32 e, u32 d) {                       \
    using I = kit::UnitInfo<0x3C4000>;                                   \
    text_stub::enter(c, e >= 1 && e <= I::count ? I::addr[e] : 0, d);    \
  }                                                                      \
  HARNESS_UNIT_STEP(003c4000)
