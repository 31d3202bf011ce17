#pragma once
// Game data of the bowling match as fixtures: the rack's pin constants
// (gp-0x7758 .. gp-0x7720) with what each case of the pin places puts (x and
// z before the tail adds 0.0 and 8000.0), the case tables of the pin places
// (0x523830), the throw (0x523930) and the camera (0x523970) in the order the
// cases lie, and the VU0 sine's coefficients and quarter turn.
#include <bit>

#include "tests/generated/common/guest_ram.h"

namespace bowling_fixture {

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

inline constexpr u32 kThrowCases[8] = {0x3EB028, 0x3EB054, 0x3EB278, 0x3EB41C,
                                       0x3EB514, 0x3EB7E0, 0x3EB88C, 0x3EBA0C};
inline constexpr u32 kCameraCases[8] = {0x3EBCF0, 0x3EBD24, 0x3EBD74, 0x3EBE40,
                                        0x3EBFBC, 0x3EC010, 0x3EC010, 0x3EC010};
// The Taylor coefficients of sin: c0 x^9, c1 x^7, c2 x^5, c3 x^3.
inline constexpr float kTaylor[4] = {1.0f / 362880.0f, -1.0f / 5040.0f, 1.0f / 120.0f, -1.0f / 6.0f};

inline void put_sine(u32 gp) {
  for (u32 i = 0; i < 4; ++i) guest_ram::wr32(0x46BB60 + 4 * i, std::bit_cast<u32>(kTaylor[i]));
  guest_ram::wr32(gp - 0x7784, 0x3FC90FDB);  // pi/2
}
inline void put_throw_table() {
  for (u32 i = 0; i < 8; ++i) guest_ram::wr32(0x523930 + 4 * i, kThrowCases[i]);
}
inline void put_camera_table() {
  for (u32 i = 0; i < 8; ++i) guest_ram::wr32(0x523970 + 4 * i, kCameraCases[i]);
}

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

}  // namespace bowling_fixture
