#pragma once
// The game's four slot records and the slot word table their index selects:
// the addresses and field offsets that routines of several units read.
#include "runtime/types.h"

namespace slot_record {

// SlotRecord: four records of 0xB8A0 bytes from 0x879640.
inline constexpr u32 kRecords = 0x879640;
inline constexpr u32 kRecordBytes = 0xB8A0;
inline constexpr u32 kRecordCount = 4;
constexpr u32 record(u32 k) { return kRecords + kRecordBytes * k; }

// SlotRecord fields (offsets from the record).
inline constexpr u32 kWordsIndex = 0x22;  // signed 16: entry of the slot words
inline constexpr u32 kCode = 0x26;        // unsigned 16: valid 0..kLastCode
inline constexpr u32 kCodeByte7 = 0x28;   // 16: byte +7 of the code's record (0x1C for family 0x21)
inline constexpr u32 kFamily = 0x2A;      // signed 16: the code's family
inline constexpr u32 kCodeByte6 = 0x2C;   // 16: byte +6 of the code's record
inline constexpr u32 kKind = 0x2E;        // 16: valid 0..kLastKind; kNoKind for a code outside the table
inline constexpr u32 kSelectorRows = 0xB06C;  // row index of grid selector k = 1, 2 at + 4(k - 1)
inline constexpr u32 kSelectorCodes = 0xB074;  // grid code of selector k at + 4(k - 1)
inline constexpr u32 kGridRow = 0xB084;        // row index
inline constexpr u32 kGridCode = 0xB088;       // grid code
// The transition: the target (signed 16, 0 = none), the hold counter (16),
// and the progress 0..1 (float) with its step (float); kGridRow holds the
// target as a word.
inline constexpr u32 kSubRecord = 0xC0;     // 32: address of the sub-record (flag words at +0x04, +0x24)
inline constexpr u32 kRunIndex = 0x20;      // signed 16: index of the running-count test
inline constexpr u32 kTransTarget = 0xB066;
inline constexpr u32 kTransHold = 0xB068;
inline constexpr u32 kTransStep = 0xB08C;
inline constexpr u32 kTransProgress = 0xB090;
// The channels: for channel i = 0, 1 a current value, target and step
// (signed 16, at + 2i), a kind word (kSelectorRows + 4i) and a level 0..1
// (float, at + 4i); a second current, target and step; a byte sequence's
// mode, position, table selector and output; the mode flags.
inline constexpr u32 kLevelIndex = 0x1E;      // signed 16: index passed to the level call
inline constexpr u32 kSeqMode = 0xB052;       // signed 16
inline constexpr u32 kSeqPosition = 0xB054;   // 16
inline constexpr u32 kSeqTable = 0xB056;      // signed 16: 0 table A, 1 table B
inline constexpr u32 kSeqOutput = 0xB058;     // 16
inline constexpr u32 kChanCurrent = 0xB05A;
inline constexpr u32 kChanTarget = 0xB05E;
inline constexpr u32 kChanStep = 0xB062;
inline constexpr u32 kChanLevel = 0xB07C;
inline constexpr u32 kChanCounter = 0xB120;   // 16
inline constexpr u32 kSecondCurrent = 0xB122;
inline constexpr u32 kSecondTarget = 0xB124;
inline constexpr u32 kSecondStep = 0xB126;
inline constexpr u32 kChanFlags = 0xB130;     // 16: bit 0 integer mode, bit 1 sequence on
inline constexpr u32 kLastCode = 0x10F;
inline constexpr u32 kLastKind = 0x85;
inline constexpr u16 kNoKind = 0xFFFF;

// Grid codes: 0 names the grid a slot word holds, 1..kFirstTableGrid - 1 no
// grid, kFirstTableGrid on the grids of a table numbered from there.
inline constexpr i32 kFirstTableGrid = 50;

// Kind tables, game data loaded with the executable: the kind of each code
// (unsigned halfwords, entry c at + 2c), five tables of a signed byte for
// each kind (0x86 entries, 0x88 bytes apart) and a pair of signed bytes for
// each kind (at + 2 * kind).
inline constexpr u32 kCodeToKind = 0x4FF690;
inline constexpr u32 kKindBytes[5] = {0x416BA0, 0x416C28, 0x416CB0, 0x416D38, 0x416DC0};
inline constexpr u32 kKindPairs = 0x416A90;

// Code records: the record of code c = 8 * family + variant (family
// 0..0x22, variant 0..7) through the word at kCodeRecords + 4c; code
// kFallbackCode (family 0x22) stands in for codes out of range.
inline constexpr u32 kCodeRecords = 0x415840;
inline constexpr u32 kCodeRecordCount = 0x118;
inline constexpr u32 kFallbackCode = 0x110;

// SlotWords: entries of eleven 32-bit words, word k at + 4k.
inline constexpr u32 kWords = 0x8794C0;
inline constexpr u32 kWordsPerEntry = 11;
inline constexpr u32 kWordsEntryBytes = 4 * kWordsPerEntry;
// The index is used signed and unchecked.
constexpr u32 words_entry(i32 i) { return kWords + kWordsEntryBytes * static_cast<u32>(i); }
constexpr u32 word_address(i32 i, u32 k) { return words_entry(i) + 4 * k; }

// The history of the first two records: a live ring of kRingEntries
// HistoryEntrys per record side k = 0, 1, nine pages (kLivePage the live
// ring, the others stored copies), a save area, pair rows, and variables
// at gp-relative offsets.
namespace history {
inline constexpr u32 kRingEntries = 120;
inline constexpr u32 kHalfPositions = 2 * kRingEntries;  // the current index counts half entries
inline constexpr u32 kPages = 9;
inline constexpr u32 kLivePage = 8;
inline constexpr u32 kEntryBytes = 56;
inline constexpr u32 kSideBytes = kEntryBytes * kRingEntries;  // 6720
inline constexpr u32 kPageBytes = 2 * kSideBytes;              // 13440
inline constexpr u32 kEntries = 0x85A7D0;
constexpr u32 entry(u32 page, u32 side, u32 e) { return kEntries + kPageBytes * page + kSideBytes * side + kEntryBytes * e; }
inline constexpr u32 kSaveArea = 0x878050;
constexpr u32 save_entry(u32 side) { return kSaveArea + kEntryBytes * side; }
// Pair rows: per page 120 words, each two unsigned halfwords.
inline constexpr u32 kPairRows = 0x8780C0;
inline constexpr u32 kPairRowBytes = 4 * kRingEntries;
constexpr u32 pair(u32 page, u32 e) { return kPairRows + kPairRowBytes * page + 4 * e; }
// Per-page tables.
inline constexpr u32 kPageValues = 0x85A600;  // a word per page; 23 marks an empty page
inline constexpr u32 kPageCodes = 0x85A758;   // per side 9 x (record +0x26, +0x28, +0x2C)
inline constexpr u32 kPageCodesSideBytes = 54;
inline constexpr u32 kEmptyPage = 23;

// HistoryEntry fields.
inline constexpr u32 kWords = 0x14;      // three words: record +0x51C, +0x520, +0x524
inline constexpr u32 kVector = 0x20;     // three halfwords of the caller
inline constexpr u32 kHalf = 0x26;       // a 16-bit value of the caller
inline constexpr u32 kBytes = 0x28;      // bytes of the caller
inline constexpr u32 kByte32 = 0x32;     // a byte of the caller
inline constexpr u32 kHalved = 0x33;     // a caller's value halved
inline constexpr u32 kRecordWords = 0x51C;  // the record's three words the entries keep

// Variables, as offsets from gp.
inline constexpr i32 kMode = -0x72A8;
inline constexpr i32 kBase = -0x6568;     // ring position being written, 0..119
inline constexpr i32 kWritten = -0x6550;  // entries written
inline constexpr i32 kCurrent = -0x6564;  // half entries, 0..239
inline constexpr i32 kMark = -0x6560;
inline constexpr i32 kPage = -0x6570;
inline constexpr i32 kStoreEnable = -0x656C;
inline constexpr i32 kStop = -0x6558;
inline constexpr i32 kFlag = -0x6554;
inline constexpr i32 kPairCount = -0x655C;
inline constexpr i32 kPhase = -0x654C;
inline constexpr i32 kPageWord = -0x6548;
inline constexpr i32 kPlayDelay = -0x71D0;
inline constexpr i32 kStepWord = -0x7200;
inline constexpr i32 kLiveValue = -0x743A;
// The guest jump table of history_step: the case block of mode m at + 4(m - 1).
inline constexpr u32 kStepCases = 0x4FC630;
}  // namespace history

}  // namespace slot_record
