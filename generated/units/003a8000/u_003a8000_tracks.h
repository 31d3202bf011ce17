/*
 * Gives a unit its routine bounds as X-macro lists and keeps two constant tables beside them:
 * where the instructions are placed, and which address pairs cannot differ in effect. The layout
 * text follows one state per track. Set-up fills the tracks from model data and, on one path,
 * calls the second front end, which jumps into the seek; the seek leaves a track whose state is
 * nonzero in state 2 at a new position. The per-frame send skips states below 2 and advances only
 * states 3 and 4, while both pause words are zero: 3 drops to state 2 at its end, 4 wraps to
 * position zero.
 */
#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3A8000: the animation tracks (0x3A8090-0x3A87E7: the per-frame send,
// the set-up from the model data, the seek) and the seek's two front ends
// (0x3A8890-0x3A88AF), a list each.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A8000_TRACKS(X) \
  X(0x3A8090, 0x3A82C8)             \
  X(0x3A82C8, 0x3A86D8)             \
  X(0x3A86D8, 0x3A87E8)
// The front ends do not follow on from the first list: between its end, 0x3A87E8, and 0x3A8890 lie
// 0xA8 bytes, or 42 instruction words, that neither list covers, so a unit joining its lists in
// address order can put others in between. Ends are exclusive, so 0x3A88A0 closes the first range
// and opens the second. Each range is 0x10 bytes, matching the four words charged in the layout:
// the halfword load, the clear of a1, the jump, and its delay slot, where a2 becomes 0 or 1. The
// jump is J, not JAL, so ra is untouched and the seek returns straight to the front end's caller.
#define ROUTINES_003A8000_TRACKS_FRONT(X) \
  X(0x3A8890, 0x3A88A0)                   \
  X(0x3A88A0, 0x3A88B0)

namespace tu_003a8000_tracks_layout {
// Reconstructed, not read: the entries, the frames, the steps in their order
// and the calls are stated; the words between them are placed, and every
// charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kTracksPlacedLayout[] = {
    {0x3A8090, "reconstructed: the per-frame track send, the track set-up, the seek and its two front ends"},
    {0x3A8090, "frame 0x60 (s0-s4, ra at 0 .. 0x50): the frame, s0, s2, a0 (10), the JAL of 0x35D480 at "
               "0x3A80B8 with a1 = 0xB0 in its slot; 0x3A80C0 the header's two addresses and the JAL of "
               "0x404508 at 0x3A80CC (5); 0x3A80D4 SLTIU and BEQ to 0x3A82A8 with the SLL in its slot (3), the "
               "track, the packets and the end pointer (8); loop head 0x3A8100: the state, SLTIU 2 and BNE to "
               "0x3A8230 with a NOP in its slot (4), the packet address, LQ, SQ, the count and the header (13), "
               "0x3A8144-0x3A8150 four NOPs, the JAL of 0x4046A8 at 0x3A8154 with a1 = 4 in its slot; from "
               "0x3A815C the state, BEQ 3 to 0x3A81D8 with 4 in its slot, BNE 4 to 0x3A8230 with the LW of "
               "gp-0x7210 in its slot (6), the second pause word, OR, BNE to 0x3A81BC with the position in its "
               "slot (4), 0x3A8184-0x3A819C seven NOPs, the JAL of 0x3A9698 at 0x3A81A0 (NOP slot); 0x3A81A8 "
               "BNE to 0x3A81BC with the position in its slot, the step added (5); 0x3A81BC the wrap test and "
               "BNE to 0x3A8230 (5), B 0x3A8230 with the position clear in its slot (2); 0x3A81D8 the pause "
               "words, OR, BNE to 0x3A8214 with the position in its slot (5), 0x3A81EC-0x3A81F4 three NOPs, "
               "the JAL of 0x3A9698 at 0x3A81F8 (NOP slot); 0x3A8200 as 0x3A81A8 (5); 0x3A8214 the end test "
               "and BNE to 0x3A8230 with 2 in its slot (5), the state and position stores (2); 0x3A8230 the "
               "next track and BNE back with the packets' step in its slot (3); 0x3A823C s0 = 0x70000100 and "
               "BEQ count to 0x3A82A8 (3); the arguments and the JAL of 0x404598 at 0x3A8260 with t1 in its "
               "slot (8); 0x3A8268 the JAL of 0x404518 at 0x3A826C, 0x3A8274 the JAL of 0x404580 at 0x3A8278 "
               "(3 each); 0x3A8280 a0, a1, the restore and J 0x343178 with the pop in its slot (10); 0x3A82A8 "
               "the restore and JR ra with the pop in its slot (8)"},
    {0x3A82C8, "frame 0xE0 (s0-s7, fp, ra at 0x40 .. 0xD0; locals at 0x10 .. 0x30): the frame and sp+0x20 "
               "(12), the scene test and BNE to 0x3A830C with the +0x20 load in its slot, the +0x22 load (5); "
               "0x3A830C the model index, the track, s2, s4 (7), 0x3A8328 a NOP, the JAL of 0x3AF528 at "
               "0x3A832C with a0 in its slot; 0x3A8334 the list and the local array (5); loop head 0x3A8348: "
               "the three track words, the step and BNE back with the pointer's step in its slot (8), the "
               "count test and BEQ to 0x3A85EC with i = 0 in its slot (5), 0x3A837C a NOP; loop head 0x3A8380: "
               "the entry filed by its number, the step and BNE back (13), 0x3A83B4-0x3A83C0 four NOPs, a0 and "
               "the JAL of 0x367270 at 0x3A83C8 (NOP slot); 0x3A83D0 BEQ to 0x3A85EC (2), sp+0x24, sp+0x2C and "
               "a0 (9), 0x3A83FC-0x3A8400 two NOPs, the JAL of 0x367270 at 0x3A8404 (NOP slot); 0x3A840C a0, "
               "t = 0, a NOP, the JAL of 0x3A9488 at 0x3A8418 with a1 = 0 in its slot; 0x3A8420 sp+0x28 and two "
               "NOPs; loop head 0x3A842C: the entry and BEQ to 0x3A84A0 (6), a0, 0x3A8448-0x3A845C six NOPs, "
               "the JAL of 0x364550 at 0x3A8460 (NOP slot); 0x3A8468 SLT, BEQ to 0x3A84A0 (3), a0, two NOPs, "
               "the JAL of 0x3A9488 at 0x3A8480 with a1 = t in its slot; 0x3A8488 the animation, its frame "
               "count, BGTZ to 0x3A84BC with the state store in its slot (6); resume point 0x3A84A0 (the next "
               "track): the step, BNE back to 0x3A842C with the track's step in its slot (5), B 0x3A8588 (NOP "
               "slot); 0x3A84BC f = 0, a0 and a NOP; loop head 0x3A84C8 the JAL of 0x3A9488 with a1 = f in its "
               "slot; 0x3A84D0 the block and the frame's packet address (12) and the JAL of 0x404508 at "
               "0x3A8500 (NOP slot); 0x3A8508 the patches and a0 (23), the JAL of 0x354120 at 0x3A8564 with a1 "
               "in its slot; 0x3A856C the step and BNE back to 0x3A84C8 with a0 in its slot (5), J 0x3A84A0 "
               "(NOP slot); 0x3A8588 the scene and 0x43B800 tests, BNEs to 0x3A85A8 and 0x3A85EC (8); 0x3A85A8 "
               "the kind test, BNE to 0x3A85EC (5), 0x3A85BC-0x3A85E0 ten NOPs, the JAL of 0x3A88A0 at 0x3A85E4 "
               "(NOP slot); 0x3A85EC the restore, JR ra with the pop in its slot (12); 0x3A861C-0x3A86D4 filler"},
    {0x3A86D8, "no frame: the two range tests, BEQs to 0x3A8738 (5), the track (5), the state and BEQ to "
               "0x3A8738 (3), the count and BEQ to 0x3A8728 with frame = 0 in its slot (3), the divide guard "
               "BNE / DIV / BREAK at 0x3A8718 (3), MFHI (1); 0x3A8728 the position and the state 2 (4); "
               "0x3A8738 JR ra (2); 0x3A8740-0x3A87E4 filler"},
    {0x3A8890, "LH a0 +0x20, a1 = 0, J 0x3A86D8 with a2 = 0 (0x3A8890) or 1 (0x3A88A0) in its slot (4 each)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kTracksTwinMarks[] = {
    {0x3A80F0, 0x3A80F4, kit::TwinKind::muldiv, "the track s0 is below 4 (sltiu before), times 0x300"},
    {0x3A8100, 0x3A8104, kit::TwinKind::load, "the state is only tested unsigned below 2 and for equality with 3 and 4: a top-bit half fails each either way"},
    {0x3A835C, 0x3A8360, kit::TwinKind::compare, "the counter s2 counts up by one from 0 to 2"},
    {0x3A8104, 0x3A8108, kit::TwinKind::compare, "never negative: v0 an unsigned halfword just before"},
    {0x3A815C, 0x3A8160, kit::TwinKind::load, "the value is only compared for equality with 3 or 4"},
    {0x3A82F8, 0x3A82FC, kit::TwinKind::load, "the value is only compared for equality with 5"},
    {0x3A8588, 0x3A858C, kit::TwinKind::load, "the value is only compared for equality with 5"},
};
}  // namespace tu_003a8000_tracks_layout
