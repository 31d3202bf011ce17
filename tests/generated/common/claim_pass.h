#pragma once
// Unit 0x380000 as the tests of unit 0x384000's claiming routines see it:
// its slot pass 0x383D70 answers a count by the callback it is given and,
// when a test asks, moves the state record pointer gp-0x6FCC to the other
// of two records after every claim (so that a word read from a stale S
// shows); its random range 0x3800D8 answers a list when a test gives one;
// its other entries (0x381278 among them) only record.
#include <map>
#include <vector>

#include "generated/units/00380000/u_00380000_records.h"
#include "runtime/types.h"

namespace u16_claim_pass {

inline constexpr u32 kPass = 0x383D70;
inline constexpr u32 kS1 = side_records::side_state(0), kS2 = side_records::side_state(1);

// The counts by callback (any other callback answers 0x100); restored by reset().
void counts(std::map<u32, u32> by_callback);
// Whether every claim moves gp-0x6FCC between kS1 and kS2.
void toggle(bool on);
// 3 for 0x384920, 5 for 0x3849A0, 11 for 0x3848F0, no toggle.
void reset();
u32 claimed(u32 callback);
// The answers of 0x3800D8's next calls, from the first (the last one again
// once the list is used up); empty (the default, restored by reset()) leaves
// it to the recording stub's script.
inline constexpr u32 kRange = 0x3800D8;
void ranges(std::vector<u32> answers);

}  // namespace u16_claim_pass
