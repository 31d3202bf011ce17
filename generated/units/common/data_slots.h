#pragma once
// The five data slots that are placed in GS memory and, when not resident,
// streamed through the scratchpad: their descriptor and state tables, the
// cached slot index, and the image chunk list and chain segment the upload
// chains are built from. One layout for the units and their tests.
#include "runtime/types.h"

namespace data_slots {

inline constexpr u32 kCount = 5;
inline constexpr u32 kNoSlot = 5;  // the cached index when none is

// Descriptor i at kDescriptors + 16 i: a DMA tag of the slot's chain.
inline constexpr u32 kDescriptors = 0x6E3500, kDescriptorBytes = 16;
inline constexpr u32 kDescQwc = 0x0;   // halfword: quadwords of the chain
inline constexpr u32 kDescId = 0x2;    // halfword: the tag's ID field
inline constexpr u32 kDescAddr = 0x4;  // word: the chain in EE RAM
inline constexpr u32 kDescMore = 0x8;  // doubleword, copied with the rest

// State i at kStates + 8 i.
inline constexpr u32 kStates = 0x6E3550, kStateBytes = 8;
inline constexpr u32 kStateSource = 0x0;  // word
inline constexpr u32 kStateFlag = 0x4;    // halfword: not resident (streamed on demand)
inline constexpr u32 kStateSize = 0x6;    // halfword: GS blocks, 0 empty
static_assert(kDescriptors + kCount * kDescriptorBytes == kStates, "the states follow the descriptors");

// The cached slot index: a word of the small-data area.
inline constexpr i32 kCachedGp = -0x65A8;

inline constexpr u32 descriptor(u32 i) { return kDescriptors + kDescriptorBytes * i; }
inline constexpr u32 state(u32 i) { return kStates + kStateBytes * i; }

// An image chunk: four A+D pairs, the count word, then the data.
namespace chunk {
inline constexpr u32 kPairs = 0x10;     // 4 x (data, address) doublewords
inline constexpr u32 kCountWord = 0x50;  // bits 0-14 quadwords, bit 15 last
inline constexpr u32 kData = 0x60;
inline constexpr u32 kQuadwordMask = 0x7FFF, kLast = 0x8000;
inline constexpr u64 kBlockField = 0x00003FFF00000000ull;  // DBP's place in the first data doubleword
}  // namespace chunk

// The chain segment built for a chunk.
inline constexpr u32 kSegmentBytes = 0x80;

}  // namespace data_slots
