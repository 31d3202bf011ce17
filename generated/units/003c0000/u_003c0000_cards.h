#pragma once
// Unit 0x3C0000: the four ranking cards (0x3C3948-0x3C3DBF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_CARDS(X) X(0x3C3948, 0x3C3DC0)

// The entries and the block charges are stated; the words inside the blocks
// are placed.
[[maybe_unused]] inline constexpr kit::PlacedLayout kCardsPlacedLayout[] = {
    {0x3C3948, "frame, the eight SD, s0 = the block, the mode byte's LUI and LBU and its XORI 2 before the BNE at "
               "0x3C397C with s1 = t in its slot (15); mode 2: -90, its SW to sp+0x00, s5 = 123 and the J at "
               "0x3C3990 to 0x3C39A4 with the SW to sp+0x04 in its slot (5); 0x3C3998 the two SW of 0 and "
               "s5 = 123 (3); 0x3C39A4 K[0], 50 and the BEQ at 0x3C39AC to 0x3C3B08 with s6 = 2t in its slot "
               "(4); dx = 0 and the BNE at 0x3C39B8 to 0x3C3A84 with dy = 0 in its slot (3); the BEQ at 0x3C39C0 "
               "on mode 2 to 0x3C3B18 with s6 = 3t in its slot (2); each hand-on: a0 = 1 and the JAL 0x3CD7E8 "
               "with a1 in its slot (3), the JAL 0x3CD998 with a0 = 1 in its slot (2), a0 = 1 and the JAL "
               "0x3CD868 with a1 in its slot (3); the large left frame's arguments, its x kept at sp+0x08, and "
               "the JAL 0x3C3370 at 0x3C3A28 (13 of 15 words used); the overlay's seven arguments and the JAL "
               "0x3CE398 at 0x3C3A74 (8); the J at 0x3C3A7C to 0x3C3B18 with an empty slot (2); 0x3C3A84 the "
               "small left card: s6 = 3t, the arguments with the lift's signed division by 4 (SRA 31, SRL 30, "
               "ADDU, SRA 2) and the JAL 0x3C3370 at 0x3C3AF8 (19 of 20); the J at 0x3C3B00 to 0x3C3B18 with an "
               "empty slot (2); 0x3C3B08 entry 0 absent: the left lift 0, dx = 10, dy = -60, s6 = 3t (4); "
               "0x3C3B18 K[1] and the BEQ at 0x3C3B1C to 0x3C3B98 with K[2]'s LW in its slot (3); entry 1's "
               "arguments and the JAL 0x3C3370 at 0x3C3B8C (16 of 17); 0x3C3B94 K[2] read again (1); 0x3C3B98 "
               "the BEQ to 0x3C3D0C with 50 in its slot (2); dx = 0 and the BNE at 0x3C3BA4 to 0x3C3C84 with "
               "dy = 0 in its slot (3); the BEQ at 0x3C3BAC on mode 2 to 0x3C3D1C, empty slot (2); the large "
               "right frame's arguments, its x kept at sp+0x08, and the JAL 0x3C3648 at 0x3C3C14 (14 of 15); "
               "ORI, DSLL 16, ORI and the SD of 0x80808080 at gp-0x69B8, a0 = 1 and the JAL 0x3CD7E8 at "
               "0x3C3C30 with 0x193 in its slot (7); 0x3C3C38 a0 = 1 (1) and the JAL 0x3CD7E8 at 0x3C3C3C with "
               "0x194 in its slot (2): 0x3C3C3C is an entry that no stated call returns to, at the JAL's own "
               "word; entered there, that hand-on of 0x194 runs (0x3CD7E8 reads no a0) and the card goes on; "
               "the overlay's arguments with 1000 - 38t as the kept x + 292 and the JAL 0x3CE398 at 0x3C3C74 "
               "(9); the J at 0x3C3C7C to 0x3C3D1C (2); 0x3C3C84 the small right card as the left one and the "
               "JAL 0x3C3648 at 0x3C3CFC (19 of 21); the J at 0x3C3D04 to 0x3C3D1C (2); 0x3C3D0C entry 2 "
               "absent: the right lift 0, dx = 10, dy = -60 (3 of 4); 0x3C3D1C K[3] and the BEQ at 0x3C3D20 to "
               "0x3C3D98 with a0 = 1 in its slot (3); the JAL 0x3CD868 at 0x3C3D28 with a1 = 0 in its slot "
               "(2); entry 3's arguments and the JAL 0x3C3648 at 0x3C3D90 (17 of 18); 0x3C3D98 the eight LD "
               "and the JR at 0x3C3DB8 with the frame's release in its slot (10)"},
};
