#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3A4000: the tail of the falling spark task whose head is the last
// routine of unit 0x3A0000 (0x3A4000-0x3A4127).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A4000_SPARK(X) X(0x3A4000, 0x3A4128)
// The spark's tail: the rest of the first run's start values (entry 1, run
// into from the head), the update of an unheld run (entry 2, the head's
// branch) and the end test, ending the task through 0x3465C8 after 32
// unheld runs. Entered at the depth of the head, with its frame made: s0 =
// the task, s1 = b (the task + 0x20). Included by u_003a4000.cpp inside the
// unit, before the accelerating task.

// Block charges that follow from the placed layout rather than stated counts.
[[maybe_unused]] inline constexpr kit::PlacedLayout kSparkTailPlacedLayout[] = {
    {0x3A4000, "spark tail: the start values 0x3A4000-0x3A4044 falling into 0x3A4048; the hold tests at "
               "0x3A404C, 0x3A4058 and 0x3A4068 around the call at 0x3A4060; the update 0x3A4070-0x3A40D0; "
               "the end test at 0x3A40E0, JR at 0x3A40F4 (0x3A40FC unused), J 0x3465C8 at 0x3A4110; "
               "0x3A4118-0x3A4124 unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kSparkTailTwinMarks[] = {
    {0x3A40DC, 0x3A40E0, kit::TwinKind::compare, "never negative: v1 an unsigned halfword and v0 an unsigned halfword just before"},
    {0x3A403C, 0x3A4040, kit::TwinKind::load, "the value is only added to and stored back as a halfword"},
};
