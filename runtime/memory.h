#pragma once
// EE guest memory: RAM and the scratchpad as host arrays, and the slow load
// and store handlers for every other address (mirrors, VU memories, I/O
// registers, unmapped areas).
#include "runtime/types.h"

namespace ps2 {

inline constexpr u32 kEeRamSize = 0x2000000;
inline constexpr u32 kScratchpadSize = 0x4000;

// On host page boundaries, so that a guest cache line is a host one whatever
// globals the linker puts before them: a shift of 16 bytes cost the memory
// routines up to a fifth of their speed.
alignas(4096) extern u8 ee_ram[kEeRamSize];
alignas(4096) extern u8 ee_scratchpad[kScratchpadSize];

}  // namespace ps2

u8 ee_load8_slow(u32 addr);
u16 ee_load16_slow(u32 addr);
u32 ee_load32_slow(u32 addr);
u64 ee_load64_slow(u32 addr);
void ee_load128_slow(u32 addr, void* dst16);
void ee_store8_slow(u32 addr, u8 value);
void ee_store16_slow(u32 addr, u16 value);
void ee_store32_slow(u32 addr, u32 value);
void ee_store64_slow(u32 addr, u64 value);
void ee_store128_slow(u32 addr, const void* src16);

// The segment folding of the slow handlers alone, for the ELF loader.
u32 fold_address(u32 addr);

// Whether the slow handlers serve `addr` from RAM, at offset
// addr & (kEeRamSize - 1): 0x00000000-0x0FFFFFFF, 0x20000000-0x3FFFFFFF and
// the first 256 MB of both kernel segments (0x80000000, 0xA0000000). By the
// top four bits: one shift and one test.
inline bool ee_ram_mirrored(u32 addr) { return ((0x050Du >> (addr >> 28)) & 1u) != 0; }
