#pragma once
// The records the routines of unit 0x380000 work on, as their offsets and
// addresses: the two side blocks, the two side state records, the slot table
// and the words below gp that name the side being worked on. The side blocks
// at 0x879640 + 0xB8A0 * i and the slot table at 0x8B8848 are the same memory
// as the game's shared records (generated/units/common/game_records.h); only what
// this unit's routines need is named here, the shared addresses taken from
// there.
#include "generated/units/common/game_records.h"
#include "runtime/types.h"

namespace side_records {

inline constexpr u32 kGp = 0x5FD0F0;

// Side blocks: 0xB8A0 bytes each, side 0 first.
inline constexpr u32 kSideBlocks = game_records::actor::kFirst;
inline constexpr u32 kSideBlockBytes = game_records::actor::kStride;
inline constexpr u32 side_block(u32 side) { return kSideBlocks + kSideBlockBytes * side; }

// Side state records: 1000 bytes each, side 0 first.
inline constexpr u32 kSideStates = 0x8B8078;
inline constexpr u32 kSideStateBytes = 1000;
inline constexpr u32 side_state(u32 side) { return kSideStates + kSideStateBytes * side; }

// Words below gp: the current side state record, the own and the opposite
// side block, the code of the decision test that acted last, the per-side
// words and the mixing seed of the random range.
inline constexpr i32 kCurrentState = game_records::globals::state_record.gp;  // 0x5F6124
inline constexpr i32 kOwnBlock = game_records::globals::record_r.gp;          // 0x5F6128
inline constexpr i32 kOppositeBlock = game_records::globals::record_p.gp;     // 0x5F612C
inline constexpr i32 kDecisionCode = -0x6FD0;   // 0x5F6120
inline constexpr i32 kSideWords = game_records::globals::object_arrays.gp;   // 0x5F6C00, two words
inline constexpr i32 kMixSeed = game_records::globals::random_seed.gp;       // 0x5F6C08
inline constexpr i32 kModeHalf = game_records::globals::flag_7434.gp;        // 0x5F5CBC, unsigned half
inline constexpr u32 gp_word(i32 off) { return kGp + static_cast<u32>(off); }

// Side state record fields named by more than one routine.
namespace state {
inline constexpr u32 kSide = 0x00;         // word
inline constexpr u32 kSideHalf = 0x04;     // half
inline constexpr u32 kBits = 0x06;         // half: the current set of bits
inline constexpr u32 kPreviousBits = 0x08; // half
inline constexpr u32 kPendingCode = 0x0A;  // half
inline constexpr u32 kItemStream = 0x0C;   // word
inline constexpr u32 kCodeRecords = 0x10;  // word
inline constexpr u32 kBlock = 0x344;       // the 128-byte parameter block
inline constexpr u32 kBlockBytes = 0x80;
inline constexpr u32 kLevel = 0x3DC;       // word
inline constexpr u32 kBlockPeak = 0x25C;   // word
}  // namespace state

// The slot table: 180 slots of 12 bytes (signed half +0 the state).
inline constexpr u32 kSlotTable = game_records::slot::kTable;
inline constexpr u32 kSlotBytes = game_records::slot::kBytes;
inline constexpr u32 kSlots = game_records::slot::kMostFilled;

static_assert(kSideBlocks == 0x879640 && kSideBlockBytes == 0xB8A0 && kSlotTable == 0x8B8848 && kSlots == 180);
static_assert(kCurrentState == -0x6FCC && kOwnBlock == -0x6FC8 && kOppositeBlock == -0x6FC4 && kMixSeed == -0x64E8);

}  // namespace side_records
