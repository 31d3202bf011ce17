#pragma once
// IOP memory handed out by the host: the heap over 0x20000-0x200000 in
// 256-byte granules, and the kernel area below it, a bump allocator for
// kernel stubs and library handles.
#include <map>

#include "runtime/types.h"

inline constexpr u32 kIopHeapBase = 0x20000;
inline constexpr u32 kIopHeapEnd = 0x200000;
inline constexpr u32 kIopHeapSize = kIopHeapEnd - kIopHeapBase;
inline constexpr u32 kIopKernelAreaBase = 0x1000;
inline constexpr u32 kIopKernelAreaEnd = 0x1B000;

enum IopHeapMode : u32 {
  kIopHeapLowest = 0,   // also any unknown mode
  kIopHeapHighest = 1,
  kIopHeapAt = 2,       // at `address`, rounded down to 256
};

// Returns the block address, or 0 after "[iop] out of memory allocating 0x%X".
u32 iop_heap_alloc(u32 size, u32 mode, u32 address = 0);
// Frees the block starting at address & 0x1FFFFFFF; nothing when none does.
void iop_heap_free(u32 address);
u32 iop_heap_total_free();
u32 iop_heap_max_free();

// The block table, address -> size, in address order ("iopkern" stores it).
std::map<u32, u32>& iop_heap_blocks();

// Bump allocation from the kernel area in 16-byte steps; the bytes are
// cleared. Past 0x1B000 it prints "[iop] kernel area exhausted" and goes on.
u32 iop_kernel_alloc(u32 length);
// The bump pointer (the boot sets 0x1000; "iopkern" stores it).
u32 iop_kernel_bump();
void iop_set_kernel_bump(u32 pointer);

// The boot's part: no blocks, bump pointer at 0x1000.
void iop_heap_reset();
