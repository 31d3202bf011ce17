#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3D8000: the descriptor eligibility tests (0x3D8FA0-0x3D91D7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D8000_ELIGIBILITY(X) \
  X(0x3D8FA0, 0x3D8FD0)                  \
  X(0x3D8FD0, 0x3D8FD8)                  \
  X(0x3D8FD8, 0x3D90A8)                  \
  X(0x3D90A8, 0x3D91B0)                  \
  X(0x3D91B0, 0x3D91D8)
// Whether a descriptor P may become a record: its scale indices against the
// table at 0x1FC2380, its step bytes against a limit, its flags against the
// status table at 0x440940, and whether it is usable at all. Included by
// u_003d8000.cpp inside the unit.

namespace eligibility {
inline constexpr u32 kStatusTable = 0x440940;  // four 0x30-byte entries: state word, kind word
inline constexpr u32 kStatusStride = 0x30;
}  // namespace eligibility

// Block charges that follow from the placed layout rather than stated counts.
[[maybe_unused]] inline constexpr kit::PlacedLayout kEligibilityPlacedLayout[] = {
    {0x3D8FA0, "index test: BEQ at 0x3D8FA4, JR at 0x3D8FBC and 0x3D8FC4; 0x3D8FCC unused"},
    {0x3D8FD0, "less than: JR with SLT in its slot"},
    {0x3D8FD8, "flag and status test: BNE at 0x3D8FE4 (a2 = 0x440000 in its slot), JR at 0x3D8FEC (v0 = 1); "
               "entry 0's test 0x3D8FF4-0x3D9020 (a3 = 11; BNE at 0x3D9004, BEQ at 0x3D9014, BNE at 0x3D901C) "
               "falling into the common return 0x3D9024; entries 1-3 nine words each from 0x3D902C (the state "
               "BNE, then two BEQ back to 0x3D9024), JR at 0x3D9098 (v0 = a1 ^ 1); 0x3D90A0-0x3D90A4 unused"},
    {0x3D90A8, "descriptor walk: BNE to the items at 0x3D90DC, the calls at 0x3D90E4 and 0x3D90F8 (BEQ at "
               "0x3D90EC, BNE at 0x3D9100); the return of 0 at 0x3D9108, B 0x3D9184 at 0x3D910C; the empty "
               "list's BEQ at 0x3D9118; per item the call at 0x3D912C, BEQ at 0x3D9134, BLEZ at 0x3D9140, the "
               "byte loop's call at 0x3D914C, BEQ at 0x3D9158 and BNE back at 0x3D9164; BNE back to the item "
               "head at 0x3D9174; the flag test's call at 0x3D917C; the epilogue 0x3D9184, JR at 0x3D91A4; "
               "0x3D91AC unused"},
    {0x3D91B0, "usable: BNE at 0x3D91B8, JR at 0x3D91C4 and 0x3D91CC; 0x3D91D4 unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kEligibilityTwinMarks[] = {
    {0x3D8FDC, 0x3D8FE0, kit::TwinKind::shift, "never negative: v1 an unsigned halfword just before"},
    {0x3D915C, 0x3D9164, kit::TwinKind::any, "the count byte read again is the one the BLEZ at 0x3D9140 left at 1..127 (nothing in the loop stores), and s0 counts from 1 to it"},
};
