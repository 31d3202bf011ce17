#pragma once
// What the tests of the texture animation slots of unit 0x3A4000 and of the
// tasks that drive them share: the slot table, its records, and a fixture
// with every unit registered, the effect system not held and the advance
// flag set.
#include <cstring>

#include "tests/generated/common/effect_test.h"

namespace u19_slots {

using namespace effect_test;

inline constexpr u32 kSlots = 0x8C9D30, kSlotBytes = 16;
inline constexpr u32 kBelow = kSlots - kSlotBytes;  // where slot -1 lands: the centre sprite's record
inline constexpr u32 kAdvance = kGp - 0x71E0;

inline u32 slot(i32 s) { return kSlots + static_cast<u32>(s) * kSlotBytes; }

// A slot record: state (a halfword, read as the word), position, speed, frame count.
struct Slot {
  u32 state, pos, speed, count;
};
inline void place(i32 s, const Slot& v) {
  wr32(slot(s), v.state);
  wr32(slot(s) + 4, v.pos);
  wr32(slot(s) + 8, v.speed);
  wr32(slot(s) + 0xC, v.count);
}
inline Slot read(i32 s) { return {rd32(slot(s)), rd32(slot(s) + 4), rd32(slot(s) + 8), rd32(slot(s) + 0xC)}; }

class SlotTest : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    std::memset(ram(kBelow), 0xEE, 0x100);
    set_hold(Hold::none);
    wr32(kAdvance, 1);
  }
};

}  // namespace u19_slots
