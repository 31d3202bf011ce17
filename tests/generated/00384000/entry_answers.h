#pragma once
// Unit 0x368000 as the tests of unit 0x384000's entry walks see it: its
// condition 0x369008 answers bit 0 of its a2 (an entry's byte +2) and its
// offer 0x3693E0 bit 0 of byte +3 of the entry it is offered, so that each
// entry's answers are fixture bytes; its other entries only record. A test
// links 00384000/entry_answers.cpp for it.
#include "runtime/types.h"

namespace u16_entry_answers {
inline constexpr u32 kCondition = 0x369008, kOffer = 0x3693E0;
}  // namespace u16_entry_answers
