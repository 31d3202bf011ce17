#pragma once
// Unit 0x3A0000: the head of the falling spark task (0x3A3FC0-0x3A3FFF); its
// tail is the first routine of unit 0x3A4000.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A0000_SPARK(X) X(0x3A3FC0, 0x3A4000)
// The falling spark: its first run sets its fixed size and fade; on every
// unheld run it falls under a constant pull, fades and counts, and it ends
// after 32 of them. The head makes the frame and, on the first run only, the
// first of its start values, then runs on into unit 0x3A4000 at its entry 1
// (a later run branches to entry 2). Included by u_003a0000.cpp inside the
// unit, after the side-attached emitter. s0 = the task, s1 = b (the task + 0x20).

// Block charges that follow from the placed layout rather than stated counts.
[[maybe_unused]] inline constexpr kit::PlacedLayout kSparkHeadPlacedLayout[] = {
    {0x3A3FC0, "spark head: frame 0x30 (s0, s1, ra at +0, +0x10, +0x20); the state branch at 0x3A3FD8 to "
               "0x3A4048 of unit 0x3A4000 with s1 = b in its delay slot; the first run's start values "
               "0x3A3FE0-0x3A3FFC run on into 0x3A4000"},
};
