#pragma once
// Unit 0x3DC000: the pose update of joints 7-28 (0x3DD918-0x3DE0D7): the
// motion records copied into the joints, or the keyframe's triples blended
// into them by the 22 case bodies the game's jump table picks.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003DC000_POSE(X) X(0x3DD918, 0x3DE0D8)
// Included by u_003dc000.cpp inside the unit.

namespace pose {
inline constexpr u32 kAngleArray = 0x3B87F8, kMotionRecord = 0x3B87B0;  // unit 0x3B8000
inline constexpr u32 kPaused = 0x3A9698;                               // unit 0x3A8000
inline constexpr u32 kIdentity = 0x356710;                             // unit 0x354000
inline constexpr u32 kPoseFrame = 0x364298;                            // unit 0x364000
inline constexpr u32 kRotationFloats = 0x349D70, kBlendRows = 0x34A180, kBlendVector = 0x34A998,
                     kLaneProduct = 0x34A9F0;  // unit 0x348000
inline constexpr u32 kRotation = 0x3DD788, kRowScale = 0x3DD800, kTranslation = 0x3DD890,
                     kBlendOrtho = 0x3DD8E8;
}  // namespace pose

// Reconstructed, not read: the entries, the calls and the charges by path
// are given; the instruction choice and order are laid out here (nop where
// the layout leaves a word free), and every charge follows. The case bodies
// share their tails: R bodies branch to 0x3DDDCC (body 8 falls into it),
// the T and RT bodies to the row-3 blend at 0x3DE070, the E bodies 2 and
// 17-20 to the call of 0x3DD890 at 0x3DDFF0 (their j += 1 in the branch's
// slot, body 21's before it).
[[maybe_unused]] inline constexpr kit::PlacedLayout kPosePlacedLayout[] = {
    {0x3DD918, "reconstructed: pose update of joints 7-28"},
    {0x3DD918, "prologue: the call of 0x3B87F8 at 0x3DD954; the two global tests with BNE at 0x3DD964 and "
               "0x3DD970; 0x3A9698 at 0x3DD978, its test at 0x3DD980; 0x356710 at 0x3DD988; t and 0x364298 at "
               "0x3DD99C; the mode test BNE at 0x3DD9A8 (k = 0 in its slot)"},
    {0x3DD9B0, "motion mode: 0x3B87B0 at 0x3DD9BC, the set-up 0x3DD9C4-0x3DD9D4 (one nop), the loop "
               "0x3DD9D8 with 0x349D70 at 0x3DDA30, its test BNE at 0x3DDA3C, B to the epilogue at 0x3DDA44 "
               "(2 beyond the stated charges)"},
    {0x3DDA4C, "keyframe set-up 0x3DDA4C-0x3DDA54; the switch at 0x3DDA58: BEQ at 0x3DDA5C, the table "
               "read and a0 = M, JR at 0x3DDA74"},
    {0x3DDDCC, "R tail: 0x3DD788 at 0x3DDDCC (j += 1 in its slot), 0x3DD8E8 at 0x3DDDE0, B 0x3DE08C at 0x3DDDE8 "
               "with the s4 increment in its slot"},
    {0x3DDABC, "A body: 0x3DD788 at 0x3DDAC0, 0x3DD8E8 at 0x3DDAE0, the copies, S and j += 1, 0x34A998 at "
               "0x3DDB9C, 0x34A9F0 at 0x3DDBB4, 0x3DDBC4, 0x3DDBD4, B 0x3DE088 at 0x3DDBDC; f20 = K and f21 = "
               "float(n) kept for the scale lanes, s1 = the smoothed scale's address"},
    {0x3DDBE4, "B body: 0x3DD788 at 0x3DDBE8, 0x3DD8E8 at 0x3DDC0C, 0x34A998 at 0x3DDCC4, 0x34A9F0 at "
               "0x3DDCDC, 0x3DDCEC, 0x3DDCFC, 0x34A998 at 0x3DDD70, 0x34A9F0 at 0x3DDD90, B 0x3DE084 at 0x3DDD98 "
               "with 1.0 (kept in s2) stored to J + 0x3C in its slot"},
    {0x3DE084, "continue: j, s4, the test BNE at 0x3DE090 (k in its slot); the epilogue 0x3DE098, JR at "
               "0x3DE0CC; 0x3DE0D4 unused"},
};
