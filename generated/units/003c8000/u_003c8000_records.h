#pragma once
// Unit 0x3C8000: the slot-record setter (0x3CB8E0-0x3CB8FF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C8000_RECORDS(X)                         \
  X(0x3CB8E0, 0x3CB900) /* slot record word +0 */

namespace tu_003c8000_records_layout {
// Reconstructed, not read: the registers left and the store are stated; the
// words are placed, and the charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kRecordsPlacedLayout[] = {
    {0x3CB8E0, "reconstructed: the slot-record setter"},
    {0x3CB8E0, "v1 = 28, MULT a0 a0 v1, LUI/ADDIU 0x440CE8, ADDU, JR ra / SW +0x20 (7); 0x3CB8FC filler"},
};
}  // namespace tu_003c8000_records_layout
