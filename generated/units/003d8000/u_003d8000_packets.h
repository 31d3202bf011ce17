#pragma once
// Unit 0x3D8000: the GIF packet builders (0x3DB9E8-0x3DBFFF): the scissor of
// drawing context 2 through queue 0 or 1, the flat and the alpha-blended
// sprite and the four-colour strip through queue 1.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D8000_PACKETS(X) \
  X(0x3DB9E8, 0x3DBAA8)              \
  X(0x3DBAA8, 0x3DBB68)              \
  X(0x3DBB68, 0x3DBCF0)              \
  X(0x3DBCF0, 0x3DBE98)              \
  X(0x3DBE98, 0x3DC000)
// Each asks its queue of unit 0x398000 for a buffer B, writes its packet at B
// in 64-bit words and jumps to the queue's close routine with the end address;
// with no buffer it writes nothing and returns 0. 0x3DBE98 writes the head of
// its packet and runs on into unit 0x3DC000, which writes the rest and returns.
// Included by u_003d8000.cpp inside the unit.

namespace packets {
inline constexpr u32 kGet0 = 0x3994C0;    // queue 0: next free address
inline constexpr u32 kClose0 = 0x399580;  // queue 0: close at a0
inline constexpr u32 kGet1 = 0x399520;
inline constexpr u32 kClose1 = 0x399650;
inline constexpr u32 kStripNoBuffer = 0x3DC158;  // unit 0x3DC000, entry 2
}  // namespace packets

// Reconstructed, not read: only the entries, the calls and the words each
// routine writes are given. The instruction choice and order are laid out here
// (nop where the layout leaves a word free), and every charge follows from it.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPacketsPlacedLayout[] = {
    {0x3DB9E8, "reconstructed: scissor queue 0, scissor queue 1, flat sprite, blended sprite, strip head"},
    {0x3DB9E8, "scissor, queue 0: the call at 0x3DBA0C (s2 = a3 in its slot), BEQ at 0x3DBA18 (the tag's low "
               "half in its slot), the words 0x3DBA20-0x3DBA64, the close's a0 and the restores to 0x3DBA7C, "
               "J 0x399580 at 0x3DBA80 (the frame freed in its slot); no buffer: 0x3DBA88, JR at 0x3DBA9C; "
               "0x3DBAA4 unused"},
    {0x3DBAA8, "scissor, queue 1: as 0x3DB9E8 0xC0 bytes on: the call at 0x3DBACC, BEQ at 0x3DBAD8, J 0x399650 "
               "at 0x3DBB40; no buffer: 0x3DBB48, JR at 0x3DBB5C; 0x3DBB64 unused"},
    {0x3DBB68, "flat sprite: the call at 0x3DBB9C (s0 = t1 in its slot), BEQ at 0x3DBBA8 (the tag's low half "
               "in its slot), the words, the close's a0 and the restores 0x3DBBB0-0x3DBC90, J 0x399650 at 0x3DBC94; no "
               "buffer: 0x3DBC9C, JR at 0x3DBCB8; 0x3DBCC0-0x3DBCEC unused"},
    {0x3DBCF0, "blended sprite: the call at 0x3DBD24 (s0 = t1 in its slot), BEQ at 0x3DBD30 (the tag's low "
               "half in its slot), the words, the close's a0 and the restores 0x3DBD38-0x3DBE2C, J 0x399650 at 0x3DBE30; no "
               "buffer: 0x3DBE38, JR at 0x3DBE54; 0x3DBE5C-0x3DBE94 unused"},
    {0x3DBE98, "strip: the call at 0x3DBEE4 (colour 3 loaded in its slot), BEQ to 0x3DC158 at 0x3DBEF4 (the "
               "tag's high half in its slot), the nine words 0x3DBEFC-0x3DBF84 through the cursor t6, the "
               "registers for the continuation 0x3DBF88-0x3DBFF0, 0x3DBFF4-0x3DBFFC nop, falling into "
               "0x3DC000"},
};
