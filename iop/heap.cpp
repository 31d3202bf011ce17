/*
 * Hands out IOP memory from two places: a heap of 256-byte units tracked in g_blocks by address,
 * and a kernel area that only advances g_bump. The heap's search functions derive the free gaps
 * from the sorted block table, so no free list has to be kept in step. iop_heap_reset empties
 * both.
 */
#include "iop/heap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "iop/cpu.h"

namespace {

std::map<u32, u32> g_blocks;
u32 g_bump = kIopKernelAreaBase;

u32 out_of_memory(u64 size) {
  std::fprintf(stderr, "[iop] out of memory allocating 0x%llX\n", static_cast<unsigned long long>(size));
  return 0;
}

// Sizes and ends are 64-bit so a request near 4 GB cannot wrap into a small
// block, and a table restored from a damaged state cannot underflow a gap.
u64 block_end(const std::pair<const u32, u32>& block) { return u64{block.first} + block.second; }

bool find_highest(u64 size, u64& address) {
  u64 gap_end = kIopHeapEnd;
  for (auto it = g_blocks.rbegin(); it != g_blocks.rend(); ++it) {
    const u64 gap_start = block_end(*it);
    // Going down from the top, each gap lies between this block's end and the start of the block
    // above it. The request is placed against the gap's upper edge.
    if (gap_end >= gap_start && gap_end - gap_start >= size && gap_end - size >= kIopHeapBase) {
      address = gap_end - size;
      return true;
    }
    gap_end = std::min<u64>(gap_end, it->first);
  }
  // What remains is the gap below the lowest block, or the whole heap when the table is empty.
  if (gap_end >= kIopHeapBase + size) {
    address = gap_end - size;
    return true;
  }
  return false;
}

bool fits_at(u64 size, u64 address) {
  if (address + size > kIopHeapEnd) return false;
  auto next = g_blocks.lower_bound(static_cast<u32>(address));
  // The blocks are sorted, so checking the neighbour on each side is enough: the next must not
  // start inside the range, nor the previous end inside it.
  if (next != g_blocks.end() && next->first < address + size) return false;
  if (next != g_blocks.begin() && block_end(*std::prev(next)) > address) return false;
  return true;
}

bool find_lowest(u64 size, u64& address) {
  u64 cursor = kIopHeapBase;
  for (const auto& block : g_blocks) {
    // The first block starting at or beyond cursor + size leaves a large enough hole at the
    // cursor.
    if (block.first >= cursor + size) break;
    cursor = std::max(cursor, block_end(block));
  }
  if (cursor + size > kIopHeapEnd) return false;
  address = cursor;
  return true;
}

}  // namespace

u32 iop_heap_alloc(u32 size, u32 mode, u32 address) {
  // Sizes round up to 256 bytes, and an empty request still gets a block: 0 becomes 256 and 257
  // becomes 512.
  u64 rounded = (u64{size} + 255) & ~u64{255};
  if (rounded == 0) rounded = 256;
  u64 at = 0;
  bool found = false;
  if (rounded <= kIopHeapSize) {
    if (mode == kIopHeapHighest) {
      found = find_highest(rounded, at);
    } else if (mode == kIopHeapAt) {
      // The address is rounded down, so a request at 0x51234 is tried at 0x51200.
      at = address & ~u32{255};
      found = address >= kIopHeapBase && fits_at(rounded, at);
    } else {
      found = find_lowest(rounded, at);
    }
  }
  if (!found) return out_of_memory(rounded);
  g_blocks[static_cast<u32>(at)] = static_cast<u32>(rounded);
  return static_cast<u32>(at);
}

// The table holds physical addresses, so a pointer such as 0x80051200 frees 0x51200. An address
// that starts no block changes nothing.
void iop_heap_free(u32 address) { g_blocks.erase(address & 0x1FFFFFFF); }

u32 iop_heap_total_free() {
  u64 used = 0;
  for (const auto& block : g_blocks) used += block.second;
  return used >= kIopHeapSize ? 0 : static_cast<u32>(kIopHeapSize - used);
}

u32 iop_heap_max_free() {
  u64 cursor = kIopHeapBase;
  u64 best = 0;
  for (const auto& block : g_blocks) {
    if (block.first > cursor && block.first - cursor >= best) best = block.first - cursor;
    cursor = std::max(cursor, block_end(block));
  }
  const u64 tail = cursor < kIopHeapEnd ? kIopHeapEnd - cursor : 0;
  return static_cast<u32>(std::max(best, tail));
}

std::map<u32, u32>& iop_heap_blocks() { return g_blocks; }

u32 iop_kernel_alloc(u32 length) {
  const u32 result = g_bump;
  // Lengths round up to 16 bytes, so 20 advances the pointer by 32.
  g_bump = static_cast<u32>(g_bump + ((u64{length} + 15) & ~u64{15}));
  if (g_bump > kIopKernelAreaEnd) std::fprintf(stderr, "[iop] kernel area exhausted\n");
  // The clearing never leaves RAM, whatever the length.
  const u32 start = result & kIopRamMask;
  std::memset(iop_ram + start, 0, std::min<u64>(length, kIopRamSize - start));
  return result;
}

u32 iop_kernel_bump() { return g_bump; }
void iop_set_kernel_bump(u32 pointer) { g_bump = pointer; }

void iop_heap_reset() {
  g_blocks.clear();
  g_bump = kIopKernelAreaBase;
}
