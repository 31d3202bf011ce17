#pragma once
// The rack of the bowling match as fixtures: the game's pin constants (gp-0x7758
// .. gp-0x7720) and the case table of the pin places at 0x523830, with what
// each case places (x and z before the tail adds 0.0 and 8000.0).
#include <bit>

#include "tests/generated/common/guest_ram.h"

namespace rack_fixture {

struct Place {
  float x, z;
};
inline constexpr float kHeight = -50.25f, kAngle = 0.75f, kSplitStart = 10000.0f;
inline constexpr Place kRack[10] = {{0.0f, 1200.5f},     {-150.0f, 1400.25f}, {150.0f, 1400.5f},
                                    {-300.5f, 0.0f},     {0.0f, 0.0f},        {300.5f, 0.0f},
                                    {-450.0f, -1500.0f}, {-150.25f, -1500.0f}, {150.25f, -1500.0f},
                                    {450.0f, -1500.0f}};
inline constexpr u32 kPinTable = 0x523830;
inline constexpr u32 kCases[10] = {0x3EA08C, 0x3EA09C, 0x3EA0AC, 0x3EA0BC, 0x3EA0C8,
                                   0x3EA0D8, 0x3EA0E8, 0x3EA0F4, 0x3EA0FC, 0x3EA104};

inline void put_constants(u32 gp) {
  using guest_ram::wr32;
  const auto put = [gp](u32 off, float f) { wr32(gp - off, std::bit_cast<u32>(f)); };
  put(0x7758, kHeight);
  put(0x7754, kRack[0].z);
  put(0x7750, kRack[1].x);
  put(0x774C, kRack[1].z);
  put(0x7748, kRack[2].x);
  put(0x7744, kRack[2].z);
  put(0x7740, kRack[3].x);
  put(0x773C, kRack[5].x);
  put(0x7738, kRack[6].x);
  put(0x7734, kRack[7].x);
  put(0x7730, kRack[8].x);
  put(0x772C, kRack[9].x);
  put(0x7728, kRack[6].z);
  put(0x7724, kAngle);
  put(0x7720, kSplitStart);
}

inline void put_table(const u32 (&cases)[10] = kCases) {
  for (u32 i = 0; i < 10; ++i) guest_ram::wr32(kPinTable + 4 * i, cases[i]);
}

}  // namespace rack_fixture
