#pragma once
// The job record at 0x617300, the dialog record right after it at 0x6173F8
// and the tween records the dialog record embeds: their addresses and the
// field offsets the routines of units 0x35C000 and 0x360000 use. All fields
// are 32-bit words unless marked.
#include "runtime/types.h"

namespace dialog_records {

namespace job {
inline constexpr u32 kRecord = 0x617300;
inline constexpr u32 kEnd = 0xF4;  // the fields' end; the dialog record follows
inline constexpr u32 kContinuation = 0x10;
inline constexpr u32 kResult4C = 0x4C;  // compared with 2 (flag bit 3)
inline constexpr u32 kResult50 = 0x50;  // compared with 99 (flag bit 13)
inline constexpr u32 kResult54 = 0x54;  // 0 adds flag bit 2 in the readers
inline constexpr u32 kFinished = 0x5C;
inline constexpr u32 kWord60 = 0x60;
inline constexpr u32 kWord64 = 0x64;
inline constexpr u32 kWord68 = 0x68;
inline constexpr u32 kFound6C = 0x6C;
inline constexpr u32 kIdle70 = 0x70;
inline constexpr u32 kFlags = 0x74;
inline constexpr u32 kNamesFound = 0x78;
inline constexpr u32 kFoundMask = 0x7C;
inline constexpr u32 kParamIndex = 0xB0;
inline constexpr u32 kParamBytes = 0xB4;
inline constexpr u32 kParamAddress = 0xB8;
inline constexpr u32 kSlot = 0xC8;     // the pending request's code; 0 = free
inline constexpr u32 kWorking = 0xCC;  // 1 while a taken request is worked on
inline constexpr u32 at(u32 off) { return kRecord + off; }
}  // namespace job

namespace tween {
inline constexpr u32 kBytes = 0x40;
inline constexpr u32 kValue = 0x00;     // 4 signed words
inline constexpr u32 kLanes = 0x10;     // four 8-bit lanes
inline constexpr u32 kFraction = 0x14;  // 0..256
inline constexpr u32 kTarget = 0x18;    // 4 words
inline constexpr u32 kStart = 0x28;     // 4 words
inline constexpr u32 kTargetLanes = 0x38;
inline constexpr u32 kStartLanes = 0x3C;
}  // namespace tween

namespace dialog {
inline constexpr u32 kRecord = 0x6173F8;
inline constexpr u32 kMessageBox = 0x28;  // a tween record
inline constexpr u32 kChoiceBox = 0x68;   // a tween record
inline constexpr u32 at(u32 off) { return kRecord + off; }
}  // namespace dialog

static_assert(job::kRecord + job::kEnd <= dialog::kRecord, "the dialog record follows the job record's fields");
static_assert(dialog::kMessageBox + tween::kBytes == dialog::kChoiceBox);

}  // namespace dialog_records
