#pragma once
// The game's object records and the catalog they run, as the translated
// units of 0x368000-0x373FFF and their tests address them: record sizes,
// field offsets and the fixed guest tables. Only what the written routines
// use is named here.
#include "runtime/types.h"

namespace object_records {

// ObjectRecord: four of them, 0xB8A0 bytes apart; the pair works on slots 0 and 1.
namespace object {
inline constexpr u32 kSize = 0xB8A0;
inline constexpr u32 kSlot0 = 0x879640;
inline constexpr u32 kSlot1 = kSlot0 + kSize;
inline constexpr u32 kSlotField = 0x20;    // signed halfword: the record's view slot
inline constexpr u32 kSetField = 0x28;     // signed halfword: the catalog index set it views
inline constexpr u32 kCurrent = 0xC0;      // word: the current CatalogRecord
inline constexpr u32 kNext = 0x188;        // word: the pending CatalogRecord
inline constexpr u32 kHistoryIndex = 0x438;  // word: the newest history entry, 0-0x3B
inline constexpr u32 kHistory = 0x43C;       // 60 halfwords: top code in bits 0-3, history bits 4-8
inline constexpr u32 kHistoryCount = 60;
}  // namespace object

// CatalogRecord: 0x34-byte entries of the catalog table; the one-time fix-up
// turns their index fields into addresses.
namespace catalog {
inline constexpr u32 kTable = 0x531EA0;
inline constexpr u32 kSize = 0x34;
inline constexpr u32 kCount = 7351;
inline constexpr u32 kData = 0x00;         // directory index, then the data block's address
inline constexpr u32 kTransitions = 0x0C;  // TransitionEntry index, then its address
inline constexpr u32 kGuarded = 0x14;      // unsigned halfword: first GuardedEntry of the run
inline constexpr u32 kFirstByte = 0x18;    // byte: the data block's first byte
inline constexpr u32 kHalfwords = 0x1C;    // index or -1, then an address or 0
inline constexpr u32 kEvents = 0x20;       // CatalogEvent index or -1, then an address or 0
inline constexpr u32 kFlags = 0x24;        // word of flag bits
inline constexpr u32 kStartByte = 0x1B;    // unsigned byte
inline constexpr u32 record(u32 n) { return kTable + kSize * n; }
}  // namespace catalog

// The tables the catalog's index fields point into once fixed up.
inline constexpr u32 kTransitionTable = 0x482248;  // TransitionEntry, 14 bytes
inline constexpr u32 kTransitionSize = 0xE;
inline constexpr u32 kEventTable = 0x524690;       // CatalogEvent, 4 bytes
inline constexpr u32 kHalfwordTable = 0x52C448;    // halfwords

// CatalogEvent: halfword key (0 ends a list), byte parameter, byte kind.
namespace event {
inline constexpr u32 kSize = 4;
inline constexpr u32 kKey = 0;
inline constexpr u32 kParameter = 2;
inline constexpr u32 kKind = 3;
inline constexpr u32 kGuardedKind = 0xC;  // adds its parameter to the record's run
}  // namespace event

// GuardedEntry: 10 bytes; halfword +0 a condition code (0xFFFF ends a run).
namespace guarded {
inline constexpr u32 kTable = 0x5E8978;
inline constexpr u32 kSize = 10;
inline constexpr u32 kCode = 0;
inline constexpr u32 kValue = 2;
inline constexpr u32 kEnd = 0xFFFF;
inline constexpr u32 entry(u32 i) { return kTable + kSize * i; }
}  // namespace guarded

// The 28-byte records of a selection index (halfword +0: a catalog index):
// two tables, the first for indices below 8.
namespace selection {
inline constexpr u32 kLow = 0x500678;
inline constexpr u32 kHigh = 0x5F2BA8;
inline constexpr u32 kSize = 0x1C;
inline constexpr u32 record(u32 i) { return (i < 8 ? kLow : kHigh) + kSize * i; }
}  // namespace selection

// Index sets, per-slot views and membership lists.
namespace views {
inline constexpr u32 kSets = 0x58F3D0;      // 33 sets of unsigned halfword catalog numbers
inline constexpr u32 kSetCount = 33;
inline constexpr u32 kElements = 5532;
inline constexpr u32 kSetBytes = 2 * kElements;
inline constexpr u32 kArrays = 0x417900;    // per slot: kElements record addresses
inline constexpr u32 kArrayBytes = 4 * kElements;
inline constexpr u32 kTable = 0x879600;     // per slot: the word naming its array
inline constexpr u32 kLists = 0x5E8608;     // signed halfword catalog numbers, -1 ends a list
inline constexpr u32 set(u32 s) { return kSets + kSetBytes * s; }
inline constexpr u32 array(u32 slot) { return kArrays + kArrayBytes * slot; }
}  // namespace views

}  // namespace object_records
