#pragma once
// The four VU memories and the bookkeeping that tells the VU caches when a
// micro memory has changed.
#include "runtime/types.h"

inline constexpr u32 kVu0MemSize = 0x1000;
inline constexpr u32 kVu1MemSize = 0x4000;

alignas(16) extern u8 vu0_micro[kVu0MemSize];
alignas(16) extern u8 vu0_data[kVu0MemSize];
alignas(16) extern u8 vu1_micro[kVu1MemSize];
alignas(16) extern u8 vu1_data[kVu1MemSize];

// Per VU (index 0 VU0, 1 VU1). Both start at 1 so that a cache entry stamped
// 0 is stale before the first write.
struct VuCodeDirty {
  u8 dirty[2];
  u32 generation[2];
};

extern VuCodeDirty vu_code_dirty;

// Set once VU0 micro memory has been compared with the known native images.
extern u8 vu0_image_tested;

// Micro memory of VU (bit 0 of `vu`) may have changed.
void vu_code_written(u32 vu);
