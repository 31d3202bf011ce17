#pragma once
// Guest EE RAM as the unit tests read and write it: little-endian values at
// addresses below 32 MB, straight in the array (no traces, no watch).
#include <cstring>

#include "runtime/memory.h"
#include "runtime/types.h"

namespace guest_ram {

inline u8* ram(u32 a) { return ps2::ee_ram + a; }
inline u16 rd16(u32 a) {
  u16 v;
  std::memcpy(&v, ram(a), 2);
  return v;
}
inline u32 rd32(u32 a) {
  u32 v;
  std::memcpy(&v, ram(a), 4);
  return v;
}
inline u64 rd64(u32 a) {
  u64 v;
  std::memcpy(&v, ram(a), 8);
  return v;
}
inline void wr16(u32 a, u32 v) {
  const u16 h = static_cast<u16>(v);
  std::memcpy(ram(a), &h, 2);
}
inline void wr32(u32 a, u32 v) { std::memcpy(ram(a), &v, 4); }
inline void wr64(u32 a, u64 v) { std::memcpy(ram(a), &v, 8); }

}  // namespace guest_ram
