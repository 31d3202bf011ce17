#pragma once
// The game's light area and light-state globals: the two stand-alone light
// blocks, the two light records with their base copies, and the words next
// to gp that choose the scale and the mirrored form. One layout for the light
// routines and their tests.
#include "runtime/types.h"

namespace light_records {

// A light block: count, three directions, three colours, ambient (128 bytes).
namespace block {
inline constexpr u32 kBytes = 0x80;
inline constexpr u32 count = 0x00;      // signed word
inline constexpr u32 direction = 0x10;  // + 16 * i, four floats
inline constexpr u32 colour = 0x40;     // + 16 * i, four floats
inline constexpr u32 ambient = 0x70;    // four floats
}  // namespace block

// A light record: the current block, then the base copies of its lights at
// the same offsets 0x80 on; its flash colour at +0x110.
namespace record {
inline constexpr u32 kBytes = 0x120;
inline constexpr u32 base_half = 0x80;
inline constexpr u32 flash_colour = 0x110;  // four floats
}  // namespace record

// Light matrices: four rows of transposed directions, then the scaled
// colours and ambient at a block's offsets.
inline constexpr u32 kMatricesBytes = 0x80;

inline constexpr u32 kBlockA = 0x1FC4210;
inline constexpr u32 kRecord0 = 0x1FC4290;
inline constexpr u32 kRecord1 = kRecord0 + record::kBytes;
inline constexpr u32 kBlockB = 0x1FC44D0;
static_assert(kBlockA + block::kBytes == kRecord0);
static_assert(kRecord0 + 2 * record::kBytes == kBlockB);

// Small-data globals, by their offset from the game's gp (0x5FD0F0).
inline constexpr i32 kScaleA = -0x60D0;       // float, block A, first form
inline constexpr i32 kScaleA2 = -0x60CC;      // float, block A, second form
inline constexpr i32 kScaleB = -0x60C4;       // float, block B
inline constexpr i32 kMirror = -0x60B8;       // signed byte per record; record 0's picks the mirrored form
inline constexpr i32 kLightTableIndex = -0x743A;  // unsigned halfword into the light block images
inline constexpr i32 kColourScale = -0x60C8;   // float, the records' colour scale
inline constexpr i32 kFlashCounter = -0x60B6;  // signed halfword
inline constexpr i32 kAmbientClear = -0x60B0;  // signed halfword per record, 1 = pending
inline constexpr i32 kHold1 = -0x7210;         // signed word; while non-zero a flash does not run down
inline constexpr i32 kHold2 = -0x720C;
inline constexpr i32 kFlashWeight = -0x7A08;   // float, game data: weight per counter step
inline constexpr i32 kFlashFar = -0x7A04;      // float, game data: distance of no effect

inline constexpr i32 kAmbientOverride = -0x60C0;  // byte per record: take the override slot once

// The ambient override slots (three floats in 16 bytes per record), then the
// flash position (x, y, z, w), after block B's copy.
inline constexpr u32 kAmbientSlots = 0x1FC4550;
inline constexpr u32 kFlashPosition = 0x1FC4570;

// Game data: the colour of the mirrored form, the light block images and the
// colour factors of block B.
inline constexpr u32 kMirroredColour = 0x4550A0;
inline constexpr u32 kMirrorRestoreColour = 0x455090;  // three floats: lights 0 and 1 of a mirrored restore
inline constexpr u32 kLightImages = 0x455170;  // 128 bytes each
inline constexpr u32 kColourFactors = 0x455CF0;  // floats
// Light 2's fade: its enable word, the grey levels, the 37 selectable enable
// values (signed bytes).
inline constexpr u32 kFadeEnable = 0x4550B8;
inline constexpr u32 kGreyLevels = 0x4550C0;
inline constexpr u32 kFadeEnableValues = 0x455148;

}  // namespace light_records
