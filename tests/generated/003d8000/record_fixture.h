#pragma once
// The records the set-up chain of unit 0x3D8000 reads, as the tests of the
// chain, the slot stack and the record list place them: a descriptor P, an
// item Q, a byte list, the scale table at 0x1FC2380 with its records, the
// step element table, the gp floats, and the scripted answers of the angle,
// sine and cosine routines the chain calls. All of it is the game's data in
// the game, fixtures here.
#include <cstring>

#include "tests/generated/common/services_test.h"
#include "tests/generated/common/unit_00380000.h"

namespace record_fixture {

using namespace services_test;

inline constexpr u32 kAngle = 0x34A570, kSin = 0x407728, kCos = 0x407640;
inline constexpr u32 kP = 0x230000, kItem = 0x230100, kList = 0x230200;
inline constexpr u32 kScaleTable = 0x1FC2380, kT = 0x250000;
inline constexpr u32 kBase = 0x260000, kElements = 0x261000, kE = 0x262000;
inline constexpr u32 kAngleAnswer = 0x3F200000;  // 0.625
inline constexpr float kSine = 0.6f, kCosine = 0.8f, kFactor1 = 3.0f, kFactor2 = 2.5f;

struct Desc {
  i8 a = 0, b = 0;
  u16 c = 0, d = 0, flags = 0x5A5A;
  float x = 1.5f, y = -2.25f, z = 40.0f, heading = 90.0f;
  u8 p18 = 0x33, p19 = 2;
  i8 p1a = 9, p1b = -3;
  u32 items = 0;
};

struct Item {
  u32 list = kList;
  i8 n = 0;
  u8 add = 0;
  i8 step = 0, flag = 0;
  i16 h8 = -1, hA = -1, hC = -1;
};

inline void place_desc(const Desc& p, u32 at = kP) {
  std::memset(ram(at), 0xA5, 0x20);
  ram(at)[0] = static_cast<u8>(p.a);
  ram(at)[1] = static_cast<u8>(p.b);
  wr16(at + 2, p.c);
  wr16(at + 4, p.d);
  wr16(at + 6, p.flags);
  wrf(at + 0x08, p.x);
  wrf(at + 0x0C, p.y);
  wrf(at + 0x10, p.z);
  wrf(at + 0x14, p.heading);
  ram(at)[0x18] = p.p18;
  ram(at)[0x19] = p.p19;
  ram(at)[0x1A] = static_cast<u8>(p.p1a);
  ram(at)[0x1B] = static_cast<u8>(p.p1b);
  wr32(at + 0x1C, p.items);
}

inline void place_item(const Item& q, u32 at = kItem) {
  wr32(at, q.list);
  ram(at)[4] = static_cast<u8>(q.n);
  ram(at)[5] = q.add;
  ram(at)[6] = static_cast<u8>(q.step);
  ram(at)[7] = static_cast<u8>(q.flag);
  wr16(at + 8, static_cast<u16>(q.h8));
  wr16(at + 0xA, static_cast<u16>(q.hA));
  wr16(at + 0xC, static_cast<u16>(q.hC));
  wr16(at + 0xE, 0x7777);
}

// The byte list, the scale records (index j, -128 to 127, names the record
// with 10 j - 0.5 at +4; the negative indices read below the table) and the
// step elements (element 0x20 without an offset).
inline void place_tables() {
  for (u32 i = 0; i < 16; ++i) ram(kList)[i] = static_cast<u8>(0xC0 + 3 * i);
  for (i32 j = -128; j < 128; ++j) {
    const u32 t = kT + 0x10 * static_cast<u32>(j + 128);
    wr32(kScaleTable + 4 * j, t);
    wrf(t + 4, 10.0f * static_cast<float>(j) - 0.5f);
  }
  wr32(kBase + 0x1674, kElements);
  for (u32 i = 0; i < 0x100; ++i) {
    wr32(kElements + 4 * i, kE + 0x10 * i);
    wrf(kE + 0x10 * i + 0, 0.5f + static_cast<float>(i));
    wrf(kE + 0x10 * i + 4, -1.25f - static_cast<float>(i));
    wrf(kE + 0x10 * i + 8, 7.5f);
  }
  wrf(kE + 0x10 * 0x20, 0.0f);
  wrf(kE + 0x10 * 0x20 + 4, 0.0f);
}

// The gp floats and the mode word the chain reads, and the answers of the
// routines it calls: the generator's list, the angle, the sine and cosine.
inline void place_chain_inputs(i32 mode, std::vector<u32> answers) {
  place_tables();
  wrf(kGp - 0x7B20, kFactor1);
  wrf(kGp - 0x7B1C, kFactor2);
  wr32(kGp - 0x616C, static_cast<u32>(mode));
  u16_random::answer(std::move(answers));
  harness::script(kAngle, {.v0 = 0, .f0 = kAngleAnswer, .writes = {}});
  harness::script(kSin, {.v0 = 0, .f0 = bits(kSine), .writes = {}});
  harness::script(kCos, {.v0 = 0, .f0 = bits(kCosine), .writes = {}});
}

// The class inputs of the record classifier: its five gp floats and the
// byte at 0x879666.
inline constexpr float kClassFloats[5] = {11.5f, 22.5f, 33.5f, 44.5f, 55.5f};  // gp-0x7B18 .. gp-0x7B08

inline void place_class_inputs() {
  for (u32 i = 0; i < 5; ++i) wrf(kGp - 0x7B18 + 4 * i, kClassFloats[i]);
  ram(0x879666)[0] = 0xFE;  // low two bits 2
}

}  // namespace record_fixture
