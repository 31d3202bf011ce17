#pragma once
// The game's settings record and the records around it, as the routines of
// units 0x378000 and 0x37C000 address them; tests and other units read the
// same layout from here.
#include "generated/units/common/game_records.h"
#include "runtime/types.h"

namespace settings_records {

// The settings record: sixteen byte fields (0 and 9-15 once, 1-8 once per
// row 0-3) and a 4 x 16 matrix of marks.
inline constexpr u32 kRecord = 0x42F268;  // 0x430000 - 0xD98
inline constexpr u32 kRecordBytes = 0x105;
inline constexpr u32 kCurrentRow = 0x9D;   // field 0, signed
inline constexpr u32 kRowFields = 0x9E;    // field f (1-8) of row n at 0x9E + 4 (f - 1) + n
inline constexpr u32 kSingleFields = 0xBE; // field f (9-15) at 0xBE + f - 9
inline constexpr u32 kMarks = 0xC5;        // row n, column i at 0xC5 + 16 n + i
inline constexpr u32 kFields = 16;
inline constexpr u32 kRows = 4;
inline constexpr u32 kFilledBy = 0x879640;  // the word init stores at +0x98

// Offset of field f of row n in the record.
constexpr u32 field_offset(u32 f, u32 row) {
  if (f == 0) return kCurrentRow;
  if (f <= 8) return kRowFields + 4 * (f - 1) + row;
  return kSingleFields + f - 9;
}

// Guest jump table of the sixteen field accesses, and the row table: entry n
// (12 bytes) +0 the row's sixteen values, +4 its column list, +8 the first
// and +9 the end (exclusive) list index, signed bytes.
inline constexpr u32 kFieldTable = 0x506260;
inline constexpr u32 kRowTable = 0x506BC0;
inline constexpr u32 kRowEntryBytes = 12;
// Five code words; init leaves through word 1.
inline constexpr u32 kModeTable = 0x506510;

// The two flag pairs: +0 active, +4 value each.
inline constexpr u32 kPairA = 0x42F140;
inline constexpr u32 kPairB = 0x42F148;
// The mode byte; the active getters answer only in mode 7.
inline constexpr u32 kModeByte = 0x43B7F8;
inline constexpr u32 kActiveMode = 7;

// The byte init copies into record +0, below gp.
inline constexpr i32 kSideByteGp = -0x7432;

// The record's side-block indices (+0, +1, unsigned), its button halves and
// the cursor (signed, a position in the current row's column list).
inline constexpr u32 kSideA = 0x00, kSideB = 0x01, kHeld = 0x02, kPressed = 0x04, kRepeat = 0x06;
inline constexpr u32 kCursor = 0x9C;
// The number of values of each field (16 words), the fields' adjusters (16
// code words) and the number of rows (signed half).
inline constexpr u32 kValueCounts = 0x5069F8, kAdjusterTable = 0x5063C0, kRowCount = 0x50693C;
// A side block's state byte and outcome word.
inline constexpr u32 kSideState = 0x12C, kSideOutcome = 0x420;
// The pass's halves and bytes of the record: +0x1E the total, +0x20 the
// step count (byte), +0x22, +0x24 the last value and ratio, +0x26, +0x28 the
// shown count and total, +0x2A, +0x2C, +0x2E three countdowns; the
// per-side counter words from +0x10.
inline constexpr u32 kLastValue = 0x18, kLastBase = 0x1A, kRunSum = 0x1C, kStepFlag = 0x21;
inline constexpr u32 kTotal = 0x1E, kSteps = 0x20, kLast = 0x22, kRatio = 0x24, kShownSteps = 0x26,
                    kShownTotal = 0x28, kCountdowns[3] = {0x2A, 0x2C, 0x2E}, kCounters = 0x10;
// Per side (+0 index) its result byte from +0x30; the flags the counters set
// from side block A (+0x32) and B (+0x33); the countdown +0x34 with its flag
// +0x35, toggle +0x36 and the toggle's flag +0x37; the words below gp whose
// bits 0xF0F4 force the countdown, one per side.
inline constexpr u32 kResults = 0x30, kFlagA = 0x32, kFlagB = 0x33, kPassCountdown = 0x34;
inline constexpr i32 kForceWordsGp = -0x74A8;
// The request latch below gp: the enable word and the last request number.
inline constexpr i32 kLatchEnableGp = -0x7150, kLatchLastGp = -0x7154;
// The two 16-byte parameter blocks.
inline constexpr u32 kParamBlocks = 0x5064C0;
// The marker ring: the next slot's index byte, four slots of 20 bytes (half
// +0 the code, +2 the countdown, +4 and +6 the projected point, words +8,
// +0xC, +0x10 the position); the kinds' and the selectors' tables, the rows
// table, and the last field 4 passed on, below gp.
inline constexpr u32 kMarkerIndex = 0x38, kMarkerSlots = 0x3C, kMarkerBytes = 20, kMarkerCount = 4;
inline constexpr u32 kKindTable = 0x5064E0, kSelectorTable = 0x506510, kRowWords = 0x42F060;
inline constexpr i32 kLastField4Gp = -0x64F8;
// The status lines' parameter records.
inline constexpr u32 kStatusParams[8] = {0x506418, 0x506430, 0x506450, 0x506468,
                                         0x506478, 0x506488, 0x506498, 0x5064A8};
// The mode step: the open flag (+8) and its value at the previous pass
// (+9), the state half (+0xA, 0-14) and the half +0xC set with state 1; the
// pending byte and the two countdown halves; the chooser byte, the chosen
// block's side byte, its entry, the drawn flag and the chosen block's word.
inline constexpr u32 kOpen = 0x08, kOpenSeen = 0x09, kModeState = 0x0A, kModeFlag = 0x0C;
inline constexpr u32 kPending = 0x8D, kWaitCountdown = 0x8E, kChoiceCountdown = 0x90;
inline constexpr u32 kChooser = 0x92, kChosenSide = 0x93, kChosenEntry = 0x94, kChosenDrawn = 0x95,
                    kChosenBlock = 0x98;
inline constexpr u32 kModeStates = 15;
// The fifteen case words by state, and the fifteen slot-work words.
inline constexpr u32 kCaseTable = 0x506340, kSlotTable = 0x506380;
// The input tables (halves at a stride of 4, by the input code).
inline constexpr u32 kInputTables[3] = {0x415718, 0x415728, 0x415738};
// Below gp: the hold word and the half cleared every step.
inline constexpr i32 kHoldGp = -0x71E8, kStepHalfGp = -0x747C;
// A side block's words +0x3F4/+0x3F8 refreshed from +0x3FC, the byte +0x400
// cleared, its side half, the halves the mode test reads, and the result
// byte +0x12E the step ends with.
inline constexpr u32 kSideWords = 0x3F4, kSideWordSource = 0x3FC, kSideStepByte = 0x400, kSideHalf = 0x1E,
                    kSideArg = 0x24, kSideMode = 0x28, kSideKind = 0x2A, kSideEnd = 0x12E;
// The mode step's text formats.
inline constexpr u32 kModeFormats[6] = {0x5062A0, 0x5062B8, 0x5062D0, 0x5062F0, 0x506310, 0x506328};

}  // namespace settings_records

namespace step_records {

// Three words: the enable word, then one per side.
inline constexpr u32 kSideFlags = 0x8A7B80;
// The two side blocks, 0xB8A0 bytes apart; +0xC0 the descriptor word.
inline constexpr u32 kSideBlock0 = game_records::actor::kFirst, kSideBlock1 = game_records::actor::kSecond,
                    kSideBlockBytes = game_records::actor::kStride;
static_assert(kSideBlock0 == 0x879640 && kSideBlock1 == 0x884EE0 && kSideBlockBytes == 0xB8A0);
// Rows of 48 bytes whose word at +4 (row 48 a + 96 b) is compared with 4.
inline constexpr u32 kCellRows = 0x440940;
// Two entries of 8 bytes: +0 the class key, +4 a zero-ended list of words.
inline constexpr u32 kClassTable = 0x5073E0;

// Step-list record n at kStepLists + kStepListBytes n: words +0x00-0x1C (+0
// running, +0x18 the latest ring index, +0x1C the ring entry count), halves
// +0x20 the input and +0x22 the previous one, the ring of 512 entries (repeat
// count, value) at +0x226, and two step lists (16-byte header, 256 entries
// of two halves) at +0xA28 and +0xE38.
inline constexpr u32 kStepLists = 0x42F380;
inline constexpr u32 kStepListBytes = 0x1248;
inline constexpr u32 kRing = 0x226;
inline constexpr u32 kRingEntries = 0x200;
inline constexpr u32 kList0 = 0xA28, kList1 = 0xE38;
inline constexpr u32 kListEntries = 0x100;
// The five-state handler: its state word and last input copy below gp, the
// flag, selection and latch words, and its jump table.
inline constexpr i32 kHandlerStateGp = -0x7070, kHandlerInputGp = -0x706C;
inline constexpr u32 kHandlerFlag = 0x42F370;  // then the selection (+4) and the latch (+8)
inline constexpr u32 kHandlerTable = 0x506BF0;
inline constexpr u32 kInputA = 0x42F26A, kInputB = 0x42F26C;
// Input bits the recording keeps.
inline constexpr u32 kInputMask = 0xF4F4;

// Element record n at kElements + kElementBytes n: +0 the element count,
// +4 the group count, elements of 0x42 bytes from +8, groups of 8 bytes from
// +0x1FBE, list A (count +0x3E90, 16 words from +0x3E94) and list B (count
// +0x3ED4, 128 words from +0x3ED8).
inline constexpr u32 kElements = 0x8A7B90, kElementBytes = 0x40D8, kElementSize = 0x42;
inline constexpr u32 kListACount = 0x3E90, kListA = 0x3E94, kListBCount = 0x3ED4, kListB = 0x3ED8;
// Two control groups of 8 bytes (+0 mode, +6 the loaded element), the six
// words of the loaded element's block, the flag below gp.
inline constexpr u32 kControlGroups = 0x8B7EF0;
inline constexpr u32 kElementBlock = 0x431848;
inline constexpr i32 kElementFlagGp = -0x7050;
// The selector table of the loaded element's words: 14 code words.
inline constexpr u32 kSelectorTable = 0x506D20;
// The angle selector's table: 14 code words.
inline constexpr u32 kAngleTable = 0x506CE0;
// The 15-way side test's table (15 code words) and the five codes of the
// selectors 6-10 (5 code words).
inline constexpr u32 kSideTestTable = 0x506D60, kSideCodeTable = 0x506DA0;
// The loaded element's words the pair set-up reads: +4 set to 1, +8 and +0xC
// the two sides' angle selectors, +0x10 the distance halved between them.
inline constexpr u32 kElementBusy = kElementBlock + 4, kElementDistance = kElementBlock + 0x10;
// The side test's save areas: 0x88 bytes per side, the copy of side block
// bytes +0x438 to +0x4BF.
inline constexpr u32 kSideSaves = 0x8B7F00, kSideSaveBytes = 0x88, kSavedArea = 0x438;

}  // namespace step_records

namespace input_record {

// The input record: seven halves. +0 the state (0-7), +2 the flag of state
// 6, +4 the countdown, +6 the current input bits (bit 0x100 enables the
// tests), +8 the previous bits, +0xA the bits newly set, +0xC newly cleared.
inline constexpr u32 kRecord = 0x4318C8;
inline constexpr u32 kState = 0x0, kFlag = 0x2, kCountdown = 0x4, kCurrent = 0x6, kPrevious = 0x8, kSet = 0xA,
                    kCleared = 0xC;
inline constexpr u32 kEnable = 0x100;
// The input codes' masks: 4-byte entries, the first half the mask.
inline constexpr u32 kMasks = 0x415718;
// The state machine's and the texts' jump tables, eight code words each.
inline constexpr u32 kStateTable = 0x507290, kTextTable = 0x5073A0;
// Below gp: the words per side tested with kAnyInput, and the half whose bit
// 0x10 chooses the texts.
inline constexpr i32 kSideInputGp = -0x74A8, kTextChoiceGp = -0x74D8;
inline constexpr u32 kAnyInput = 0xF4FE, kTextChoice = 0x10;
// The format strings of the texts.
inline constexpr u32 kFormats[] = {0x5072B0, 0x5072D0, 0x507300, 0x507330, 0x507340, 0x507350, 0x507370, 0x507388};

}  // namespace input_record

namespace sequence_record {

// The timed sequence's record: words +0 the state (0-4 select a handler),
// +4 the step count in list B, +8 list B's count, +0xC the elapsed frames
// (held at kMaxElapsed), +0x10 the countdown, and 16 identifier words from
// +0x14 (0 an empty slot). The routines form it from 0x8C0000.
inline constexpr u32 kRecord = 0x8B8010;
inline constexpr u32 kState = 0x0, kStep = 0x4, kCount = 0x8, kElapsed = 0xC, kCountdown = 0x10, kList = 0x14;
inline constexpr u32 kListWords = 16;
inline constexpr u32 kRecordBytes = kList + 4 * kListWords;
inline constexpr u32 kStates = 5;
inline constexpr u32 kMaxElapsed = 216000;
// Frames the time text clamps its argument at.
inline constexpr u32 kMaxShown = 360000;
// The status routine's and the step routine's handler tables (5 code words each).
inline constexpr u32 kStatusTable = 0x506DC0, kStepTable = 0x506DF0;
// Format strings: the step's header, the time, the status while running and idle.
inline constexpr u32 kHeaderFormat = 0x506DD8, kTimeFormat = 0x506E08, kRunningFormat = 0x506E28,
                    kIdleFormat = 0x506E40;
// Below gp: the call counter pair, the hold counter, the half cleared at
// countdown 120, and the four words whose bit 0x800 the step clears.
inline constexpr i32 kCallCountGp = -0x7048, kCallCopyGp = -0x7044, kHoldGp = -0x704C, kQuietGp = -0x6E44;
inline constexpr i32 kInputWordsGp[4] = {-0x74B0, -0x74A8, -0x74AC, -0x74A4};  // in the order cleared
inline constexpr u32 kHoldCall = 1800;

// The menu record (16 bytes) the menu drawing reads: halves +0 x and +2 y,
// bytes +4 the mode (0-3), +5 the cursor among the enabled items, +6 and +0xA
// value indices, +7-+9 and +0xB the last handler's bytes, +0xC the text index
// (non-zero: the side from +0xF, else +0xE), +0xD the level.
inline constexpr u32 kMenuRecord = 0x8B8068, kMenuBytes = 16;
inline constexpr u32 kMenuX = 0x0, kMenuY = 0x2, kMenuMode = 0x4, kMenuCursor = 0x5, kMenuValue = 0x6,
                    kMenuOther = 0xA, kMenuText = 0xC, kMenuLevel = 0xD, kMenuSideA = 0xE, kMenuSideB = 0xF;
inline constexpr u32 kMenuModes = 4;
// The items' tables by mode (8 bytes an item: half +0 the flags, word +4 the
// text), their counts and the item followed by the wider gap.
inline constexpr u32 kItemTables[kMenuModes] = {0x506F40, 0x507008, 0x507058, 0x5070A0};
inline constexpr u32 kItemCounts[kMenuModes] = {10, 8, 7, 9};
inline constexpr u32 kGapItems[kMenuModes] = {7, 5, 4, 6};
inline constexpr u32 kItemEnabled = 0x1, kItemValue = 0x2, kValueHandlers = 5;
// The value handlers' table (5 code words), the title words by mode, the help
// halves (by mode, by mode and item, by byte +6, by byte +0xA), the value
// texts' words and the level bytes.
inline constexpr u32 kValueTable = 0x507270, kTitles = 0x431860, kModeHelp = 0x507120, kItemHelp = 0x507128,
                    kValueHelp = 0x507178, kOtherHelp = 0x507190;
inline constexpr u32 kValueTexts = 0x431870, kOtherTexts = 0x4318A0, kByteTexts = 0x4318B8, kSideTexts = 0x4318C0;
inline constexpr u32 kLevels = 0x5070F8, kLevelCount = 34;
// Format strings.
inline constexpr u32 kLineFormat = 0x5071A0, kWordFormat = 0x5071B0, kSideMeasure = 0x5071C0,
                    kSidePrint = 0x5071D0, kNoLevelMeasure = 0x5071E0, kNoLevelPrint = 0x5071F0,
                    kLevelMeasure = 0x507200, kLevelPrint = 0x507210, kAboveMeasure = 0x507228,
                    kAbovePrint = 0x507238, kSevenMark = 0x507250, kSixMark = 0x507260;

}  // namespace sequence_record

namespace collision_slots {

// Slot records: two of 0x50 bytes at kSlots + 0x50 side (words: +0 state, +4
// type 1-4, +8 phase, +0xC scale mode, +0x10 call counter, +0x14 step vector,
// +0x20 and +0x2C two offsets, +0x38 and +0x44 two points).
inline constexpr u32 kSlots = 0x8A7AD0, kSlotBytes = 0x50;
inline constexpr u32 kState = 0x00, kType = 0x04, kPhase = 0x08, kScaleMode = 0x0C, kCalls = 0x10,
                    kStep = 0x14, kOffset1 = 0x20, kOffset2 = 0x2C, kPoint1 = 0x38, kPoint2 = 0x44;
// Request records: two of 6 bytes at kRequests + 6 side (halves: +0 type, +2
// step counter, +4 step limit).
inline constexpr u32 kRequests = 0x8A7B70, kRequestBytes = 6;
inline constexpr u32 kRequestType = 0, kRequestCount = 2, kRequestLimit = 4;
// The type handlers' jump tables of the two state steps (words by type 0-4).
inline constexpr u32 kHandlersFirst = 0x506210, kHandlersSecond = 0x506230;
// Side block fields: +0x1E the side, +0x2A 29 while a slot may run, +0x127 the
// enable byte, +0xC0 the descriptor, +0xC4 the height h, +0x190-+0x1A4 two
// points, +0x708 the position.
inline constexpr u32 kSide = 0x1E, kKindState = 0x2A, kEnable = 0x127, kDescriptor = 0xC0, kHeight = 0xC4,
                    kBlockPoints = 0x190, kPosition = 0x708;
// Descriptor bytes: +0x28-+0x2B four codes, +0x2C and +0x2D h's range.
inline constexpr u32 kCodes = 0x28, kLow = 0x2C, kHigh = 0x2D;

}  // namespace collision_slots
