#pragma once
// Unit 0x3DC000: the GS register send and the overlay's image transfers
// (0x3DE6C0-0x3DECDF): one register write through the scratchpad and VIF1
// with the line coefficients of its record, the transfer packet patch, the
// descriptor table's set-up from the game's two packs, and the queuing of
// recorded packets with the texture state of context 2.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003DC000_TRANSFERS(X) \
  X(0x3DE6C0, 0x3DE7E8)                \
  X(0x3DE7E8, 0x3DE850)                \
  X(0x3DE850, 0x3DE930)                \
  X(0x3DE930, 0x3DEB4C)                \
  X(0x3DEB80, 0x3DEC20)                \
  X(0x3DEC20, 0x3DECE0)
// 0x3DEB4C-0x3DEB7F, after 0x3DE930's tail call, hold no code.
// Included by u_003dc000.cpp inside the unit.

namespace transfers {
inline constexpr u32 kScratchParts = 0x35D480;  // scratchpad work area in parts
inline constexpr u32 kToSpr = 0x343128, kWaitChannel = 0x343278, kFromSpr = 0x343178;
inline constexpr u32 kPkInit = 0x4046C0, kPkReset = 0x4046D0, kPkTag = 0x404760, kPkDirect = 0x404850,
                     kPkReserve = 0x404990, kPkCloseDirect = 0x4048A8, kPkCloseTag = 0x4046E0,
                     kPkLength = 0x404748;
inline constexpr u32 kQueue = 0x399820;      // transfer list append
inline constexpr u32 kTexFlush = 0x3CD998;   // TEXFLUSH
inline constexpr u32 kTex1 = 0x3CD918;       // TEX1_2
inline constexpr u32 kTestAlpha = 0x3CD868;  // TEST_2, ALPHA_2, CLAMP_2
inline constexpr u32 kPackItem = 0x364528;   // item i of a pack
inline constexpr u32 kPatch = 0x3DE7E8;
}  // namespace transfers

// Reconstructed, not read: the entries, the calls, their arguments and each
// routine's total are given; the instruction choice and order are laid out
// here (nop where the layout leaves a word free), and every charge follows.
[[maybe_unused]] inline constexpr kit::PlacedLayout kTransfersPlacedLayout[] = {
    {0x3DE6C0, "reconstructed: register send, packet patch, slot n, overlay textures, second pack pair, first pack"},
    {0x3DE6C0, "register send: the twelve calls at 0x3DE6FC, 0x3DE714, 0x3DE720, 0x3DE72C, 0x3DE734, 0x3DE740, "
               "0x3DE74C, 0x3DE764, 0x3DE76C, 0x3DE774, 0x3DE77C, 0x3DE788; the record's 64-bit word copied "
               "before the first; FLUSH stored before 0x3DE764; the coefficients and the reloads "
               "0x3DE790-0x3DE7DC (four words nop), JR at 0x3DE7E0"},
    {0x3DE7E8, "packet patch: leaf, JR at 0x3DE848 with v0 = a1 + len in its slot"},
    {0x3DE850, "slot n: the calls at 0x3DE894, 0x3DE8C4, 0x3DE8E4, 0x3DE904 (two words nop before 0x3DE8C4, "
               "one before 0x3DE8E4), J 0x3CD998 at 0x3DE928"},
    {0x3DE930, "overlay textures: the calls at 0x3DE950, 0x3DE97C, 0x3DE9A0, 0x3DE9AC, 0x3DE9D0, 0x3DE9F4, "
               "0x3DEA00, 0x3DEA24, 0x3DEA48, 0x3DEA5C, 0x3DEA74, 0x3DEAA4, 0x3DEAC8, 0x3DEAD4, 0x3DEAE4, "
               "0x3DEB0C; s1 holds 0x470000 for the address words from 0x3DEA64; three words nop "
               "(0x3DEA70, 0x3DEA9C, 0x3DEAA0); J 0x3DE7E8 at 0x3DEB44"},
    {0x3DEB80, "second pack pair: the calls at 0x3DEBC0, 0x3DEBE4, 0x3DEBEC, 0x3DEBF8 (two words nop before "
               "each queue call), J 0x3CD868 at 0x3DEC18"},
    {0x3DEC20, "first pack: the calls at 0x3DEC50, 0x3DEC6C, 0x3DEC88, 0x3DECA4, 0x3DECC0 (one word nop before "
               "the first), J 0x3CD998 at 0x3DECD8"},
};
