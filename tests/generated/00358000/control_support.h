#pragma once
// What the tests of unit 0x358000's control-record routines share. Units
// 0x3AC000 and 0x3C0000 as those routines call them: 0x3AD9A8 copies 34 bytes
// from a0 to a1 and 0x3ADA18 stores the byte 0 at a0 + a1, as they are
// described; the answers of 0x3AE608 (a0, a1 -> 0 or 1) and 0x3C0210 (key,
// value -> the replacement value) are the test's. Every call records itself;
// the other entries of both units only record. The random answers of
// 0x40FBD0 come from u16_random.
#include <functional>

#include "runtime/types.h"

namespace u13_control {

inline constexpr u32 kCopyPool = 0x3AD9A8, kClearByte = 0x3ADA18, kKindCheck = 0x3AE608, kReplace = 0x3C0210;
inline constexpr u32 kSetOrder = 0x3ADDC8, kOrder = 0x3ADDD8, kHalfEnabled = 0x3AE420;
inline constexpr i32 kOrderBytes = -0x6388;  // from gp, one per side
inline constexpr u32 kHalfEnableBytes = 0x43B834;

// The answers of 0x3AE608 and 0x3C0210 from their a0 and a1; both reset to
// "1" and "a1 + 0x10" by reset_answers().
void answer_kind_check(std::function<u32(u32, u32)> f);
void answer_replace(std::function<u32(u32, u32)> f);
void reset_answers();

}  // namespace u13_control
