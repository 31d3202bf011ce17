#pragma once
// The ribbon behind each figure: per slot the control blocks of its three
// tracked points and the history the ribbon is drawn from, the shared weight
// table, the point templates and the slot's two flag bytes next to gp. One
// layout for the ribbon routines and their tests.
#include "runtime/types.h"

namespace ribbon_records {

inline constexpr u32 kSlots = 2;
inline constexpr u32 kPoints = 3;

// RibbonControl: per point a block of four positions, quadword 3 the newest;
// read as a 4x4 matrix when the weights interpolate it.
namespace control {
inline constexpr u32 kFirst = 0x1FC2420;
inline constexpr u32 kBytes = 192;
inline constexpr u32 kBlockBytes = 64;
constexpr u32 at(u32 slot) { return kFirst + kBytes * slot; }
constexpr u32 block(u32 slot, u32 p) { return at(slot) + kBlockBytes * p; }
}  // namespace control

// RibbonHistory: 75 entries of one position per point, entry 74 the newest.
namespace history {
inline constexpr u32 kFirst = 0x1FC25A0;
inline constexpr u32 kEntries = 75;
inline constexpr u32 kEntryBytes = 48;
inline constexpr u32 kBytes = kEntries * kEntryBytes;
inline constexpr u32 kNewest = 70;  // the five newest: 70-74
constexpr u32 at(u32 slot) { return kFirst + kBytes * slot; }
constexpr u32 entry(u32 slot, u32 i) { return at(slot) + kEntryBytes * i; }
constexpr u32 point(u32 slot, u32 i, u32 p) { return entry(slot, i) + 16 * p; }
}  // namespace history

// The interpolation weights (four floats an entry) for t = 1.0 to 2.25 in
// steps of 0.25; the ribbon reads the first five.
inline constexpr u32 kWeights = 0x1FC41C0;
inline constexpr u32 kWeightLast = 5;

// Three local positions each (game data): the second for model kinds 65-69 and 120.
inline constexpr u32 kPointsDefault = 0x454470;
inline constexpr u32 kPointsAlt = 0x4544A0;

// Byte per slot next to gp.
inline constexpr i32 kOn = -0x6118;    // 1 while the ribbon is kept and drawn
inline constexpr i32 kHold = -0x6110;  // lets the decision keep it while the figure's +0xE0 is positive

static_assert(control::at(kSlots) == history::kFirst, "the history follows the control blocks");
static_assert(history::at(kSlots) == kWeights, "the weight table follows the history");

}  // namespace ribbon_records

// What the ribbon's update and drawing reads besides the slot areas (game
// data, one layout for the routine and its tests).
namespace ribbon_records::draw {
inline constexpr u32 kKindTable = 0x521E40;   // 104 case addresses, model kinds 17-120
inline constexpr u32 kKindTableEntries = 104;
inline constexpr u32 kSetupQuad = 0x521E30;   // sent before the strips
inline constexpr u32 kFlareQuad = 0x521E20;   // sent before the flares
inline constexpr u32 kView = 0x4334C0;        // the history's projection
inline constexpr u32 kFlareView = 0x433400;   // times the figure's matrix, for the flares' depth
inline constexpr u32 kColours = 0x4544D0;     // six quadwords per ribbon kind
inline constexpr u32 kColourBytes = 96;
inline constexpr u32 kKinds = 6;
inline constexpr u32 kWorkArea = 0x70000100;  // the scratchpad work area, 0x3D20 bytes
inline constexpr u32 kWorkBytes = 0x3D20;
inline constexpr u32 kWorkEntryBytes = 96;    // a projected history entry
// The flares: shape points (two floats each), triangles (three int32 point
// indices each) and colour quadwords by point index, per ribbon kind.
inline constexpr u32 kShapeFirst = 0x454710, kShapeOther = 0x454768;
inline constexpr u32 kTrianglesFirst = 0x455000, kTrianglesOther = 0x454FA0;
inline constexpr u32 kTrianglesFirstCount = 12, kTrianglesOtherCount = 8;
inline constexpr u32 kFlareColoursFirst = 0x454B80, kFlareColoursFirstBytes = 176;
inline constexpr u32 kFlareColoursOther = 0x4547C0, kFlareColoursOtherBytes = 160;
inline constexpr u32 kDepthLimit = 0xFFFF0;
}  // namespace ribbon_records::draw
