// Images A and B rebuilt from the pair listings. A listing names the pairs
// that do something; every other pair of a program's range is a pair of
// no-operations, and the bytes outside the ranges are zero.
#include <cstring>

#include "vu/native/vu0_pairs.h"
#include "vu/vu_asm.h"

u8 vu0_image_bytes[2][4096];

namespace {

constexpr u32 kSize = 4096;

void put(u8* micro, u32 addr, u32 upper, u32 lower) {
  std::memcpy(micro + addr, &lower, 4);
  std::memcpy(micro + addr + 4, &upper, 4);
}

// Filled during static initialisation, before anything compares micro
// memory with them.
struct Build {
  Build() {
    vu0_build_image_a(vu0_image_bytes[0]);
    vu0_build_image_b(vu0_image_bytes[1]);
  }
} build;

}  // namespace

void vu0_place_pairs(u8* micro, u32 from, u32 to, const Vu0PairList& list) {
  for (u32 a = from; a + 8 <= to && a + 8 <= kSize; a += 8) put(micro, a, vuasm::NOP, vuasm::NOP_L);
  for (u32 k = 0; k < list.count; ++k) {
    const Vu0Pair& p = list.pairs[k];
    if (p.addr + 8 <= kSize) put(micro, p.addr, p.upper, p.lower);
  }
}

void vu0_build_image_a(u8* out) {
  std::memset(out, 0, kSize);
  vu0_place_pairs(out, 0x000, 0x238, vu0_pairs_0000);
  vu0_place_pairs(out, 0x250, 0x6F0, vu0_pairs_0250);
  vu0_place_pairs(out, 0x750, 0xB00, vu0_pairs_0750);
  vu0_place_pairs(out, 0xC30, 0xEB8, vu0_pairs_0c30);
}

void vu0_build_image_b(u8* out) {
  using namespace vuasm;
  vu0_build_image_a(out);
  // Branch offsets are relative, so the copy runs unchanged at 0x250.
  std::memmove(out + 0x250, out + 0x000, 0x238);
  // The stub at 0x750 loads VF22.w from quadword 1 and ends.
  put(out, 0x750, NOP, LQ(W, 22, 0, 1));
  put(out, 0x758, NOP, NOP_L);
  put(out, 0x760, NOP | kEBit, NOP_L);
  put(out, 0x768, NOP, NOP_L);
}
