#pragma once
// Unit 0x3D8000: the code classifier and the mode tests over the word at
// gp-0x616C (0x3D85D8-0x3D8797).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D8000_CLASSIFIER(X) \
  X(0x3D85D8, 0x3D86D8)                 \
  X(0x3D86D8, 0x3D8700)                 \
  X(0x3D8700, 0x3D8748)                 \
  X(0x3D8748, 0x3D8798)
// 0x3D85D8 maps a code through two queries of unit 0x3A8000, or one of unit
// 0x3B8000, and the game's jump table at 0x521C30 to a result code; the three
// others compare the mode word, 0x3D8748 copying a template or handing the
// call to 0x366EA8. Included by u_003d8000.cpp inside the unit.

namespace classifier {
inline constexpr u32 kCaseTable = 0x521C30;  // 35 words, the game's data
inline constexpr u32 kTemplate = 0x4334C0;   // 64 bytes, the game's data
}  // namespace classifier

// Block charges that follow from the placed layout rather than stated counts.
[[maybe_unused]] inline constexpr kit::PlacedLayout kClassifierPlacedLayout[] = {
    {0x3D85D8, "classifier: the call at 0x3D85E4, BEQ to the second path (0x3D868C) at 0x3D85EC, the call at "
               "0x3D85F4; the index 0x3D85FC-0x3D860C, its bound test BEQ to the -1 case (0x3D8684) at 0x3D8610, "
               "JR through the table at 0x3D8624; twelve case blocks of a B to 0x3D86C8 with v0 set in its slot; "
               "the call at 0x3D868C; the tests 0x3D8694-0x3D86C4 (branches at 0x3D8694, 0x3D869C, 0x3D86A4, "
               "0x3D86B0, 0x3D86BC); the exit 0x3D86C8, JR at 0x3D86D0"},
    {0x3D86D8, "mode 7 or 0x15: BEQ at 0x3D86E0, JR at 0x3D86F4; 0x3D86FC unused"},
    {0x3D8700, "mode 1, 10 or 13: branches at 0x3D8708, 0x3D8710, 0x3D8718, 0x3D8720, 0x3D872C; JR at 0x3D8734 "
               "(v0 = 1) and 0x3D873C (v0 = 0); 0x3D8744 unused"},
    {0x3D8748, "mode fill: branches at 0x3D8750 and 0x3D875C, the copy 0x3D8764-0x3D8780 with JR at 0x3D8784 (the "
               "last SQ in its slot), J 0x366EA8 at 0x3D878C; 0x3D8794 unused"},
};
