#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x360000: delta-coded channel decoding and the head of 0x363FB8
// (0x3639F0-0x363FFF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00360000_DECODING(X) \
  X(0x3639F0, 0x363A80)               \
  X(0x363A80, 0x363AB8)               \
  X(0x363AB8, 0x363BD0)               \
  X(0x363BD0, 0x363BD8)               \
  X(0x363BD8, 0x363D00)               \
  X(0x363D00, 0x363FB8)               \
  X(0x363FB8, 0x364000)

namespace tu_00360000_decoding_saved {
[[maybe_unused]] inline constexpr kit::SavedChange kChanges[] = {
    {0x363FB8, 1u << ee_regs::s0 | 1u << ee_regs::s1 | 1u << ee_regs::s2, 0,
     "keeps x in s1, the range's end in s2 and the compare in s0, and continues into 0x364004 in the next unit, "
     "which restores them"},
};
}  // namespace tu_00360000_decoding_saved
