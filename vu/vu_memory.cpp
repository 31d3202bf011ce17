/*
 * Holds the storage of the VU memories; reporting a micro memory write advances that unit's
 * generation and, for VU0, requests a new image comparison.
 */
#include "vu/vu_memory.h"

alignas(16) u8 vu0_micro[kVu0MemSize];
alignas(16) u8 vu0_data[kVu0MemSize];
alignas(16) u8 vu1_micro[kVu1MemSize];
alignas(16) u8 vu1_data[kVu1MemSize];

VuCodeDirty vu_code_dirty = {{1, 1}, {1, 1}};

u8 vu0_image_tested = 0;

void vu_code_written(u32 vu) {
  const u32 unit = vu & 1;
  if (unit == 0) vu0_image_tested = 0;
  vu_code_dirty.dirty[unit] = 1;
  vu_code_dirty.generation[unit] += 1;  // u32: wraps
}
