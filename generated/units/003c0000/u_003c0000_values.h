#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C0000: the panel values, boosts and limits (0x3C1350-0x3C18FF):
// an item's value for a side by the game mode, the fresh values of the
// slots marked in the slot bytes with the side records' copies, the
// mode-dependent boosts with the limits, and all four slot bytes set.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_VALUES(X) \
  X(0x3C1350, 0x3C1470)             \
  X(0x3C1470, 0x3C1620)             \
  X(0x3C1620, 0x3C18B8)             \
  X(0x3C18B8, 0x3C1900)

// The entries and the block charges are stated; the words inside the blocks
// are placed.
[[maybe_unused]] inline constexpr kit::PlacedLayout kValuesPlacedLayout[] = {
    {0x3C1350, "t0, t1, LUI/ADDIU a3 = 0x43B7F8, LBU, SLTIU 10 and the BEQ at 0x3C1368 to 0x3C13F4 with "
               "a2 = 0 in its slot (8); LUI/ADDIU 0x51F650, SLL, ADDU, LW and the JR v0 at 0x3C1384 with an "
               "empty slot (7)"},
    {0x3C138C, "case 0x3C138C: LBU 0x43B812, v0 = 2, the BNE at 0x3C1394 to 0x3C13A0 with the LHU of "
               "gp-0x7494 in its slot (4), the LHU of gp-0x7492 (1); 0x3C13A0 SLL, LUI/ADDIU 0x51F5A0, ADDU "
               "and the B at 0x3C13B0 to 0x3C13F4 with the LW in its slot (6)"},
    {0x3C13B8, "case 0x3C13B8: v1 = 100, v0 = 6, MULT, a1 = 140, ADDU, LHU +0x42, MULT, DIV1, MFLO1, SLL 12, "
               "a word with no work of its own (0x3C13E0) and the B at 0x3C13E4 to 0x3C13F4 with an empty "
               "slot (13); case 0x3C13EC: LUI, LW 0x51F5B0 (2)"},
    {0x3C13F4, "0x3C13F4: a0 = 100, LUI/ADDIU 0x51F5C0, SLL, ADDU, a1 = 33, LW, MULT, DIV1, MFLO1, two words "
               "with no work of their own (0x3C141C, 0x3C1420), the BNE at 0x3C1424 to the return with an "
               "empty slot (14); LUI/ADDIU 0x879640, ORI 0xB8A0, MULT, ADDU, LB +0x401 and the BNE at "
               "0x3C1444 to the return with an empty slot (8); v1 = 10, SLL, SUBU, DIV, MFLO and two words "
               "with no work of their own (0x3C1460, 0x3C1464) into the return (7); the JR at 0x3C1468 with "
               "v0 = a2 in its slot (2): 16, 24 and 31 from 0x3C13F4"},
    {0x3C1470, "the frame, the ten saves, fp, s6, s5, s4, v0 = 0xB8A0 and a word with no work of its own "
               "(0x3C14B4) into the side head 0x3C14B8 (18); MULT, a0 = 0x60, MULT1, s2, s7, LUI/ADDIU/ADDU "
               "s1 (8); the slot head 0x3C14D8: MULT, ADDU, a0 and the JAL 0x3AE420 at 0x3C14E4 with a1 in "
               "its slot (5); a1, a0 and the BNE at 0x3C14F4 to 0x3C1568 with a2 = 0 in its slot (4); the "
               "JAL 0x3AE400 at 0x3C14FC with an empty slot (2); ADDU, LW and the JAL 0x3C1350 at 0x3C150C "
               "with a1 in its slot (4); the stores of the value 0x3C1514-0x3C1567 (21); 0x3C1568 the "
               "counter and the copies to the BNE back at 0x3C15D4 with the SW +0x3FC in its slot (29); the "
               "side step to the BNEL back at 0x3C15E4, whose slot makes v0 = 0xB8A0 again for the head's "
               "MULT (4); the return 0x3C15EC-0x3C1617 (12); 0x3C161C unused"},
    {0x3C1620, "the frame, the ten saves and the constants (one LUI for the four panel bases) into the side "
               "head 0x3C1678 (22); the head's stores, MULT, s1, a0 = 0x440000 and a word with no work of its "
               "own (0x3C169C) (10); the slot head 0x3C16A0: LBU of the mode, v0 = 2 and the BEQ at 0x3C16A8 "
               "to 0x3C16D0 with the SQ of t1 in its slot (4), v0 = 4 and the BEQ at 0x3C16B4 to 0x3C176C "
               "with a1 = slot in its slot (3), a2 = 1 and the JAL 0x3AE400 at 0x3C16C0 with a0 = side in "
               "its slot (3): 10 to the call; 0x3C16C8 the B to 0x3C1824 with the LQ of t1 in its slot (2)"},
    {0x3C16D0, "mode 2: LBU 0x43B818 and the BNE at 0x3C16D4 to 0x3C1828 with the MULT of the offset in its "
               "slot (3); LBU 0x43B817, v1 = 3, ADDU of the offset, the BEQ at 0x3C16E8 to 0x3C1828 with an "
               "empty slot (5); the boost 0x3C16F0: eight words to the divide guard BNE at 0x3C1710 with the "
               "reload of +0x10 in its slot over the BREAK at 0x3C1718 (11), the two divisions and the "
               "stores, a word with no work of its own (0x3C1760) and the B at 0x3C1764 to 0x3C1828 with "
               "the SW +0x0C in its slot (20): 31"},
    {0x3C176C, "mode 4: LBU 0x43B818 and the BNE at 0x3C1770 to 0x3C1808 with the MULT of the offset in its "
               "slot (3); the two LWs of the word and the BNE at 0x3C1780 to 0x3C1808 with an empty slot "
               "(4); the boost 0x3C1788 with the offset in t2: nine words to the divide guard BNE at "
               "0x3C17AC over the BREAK at 0x3C17B4 (12), the rest with two words with no work of their own "
               "(0x3C1800, 0x3C1804) into 0x3C1808 (20): 32; 0x3C1808 LBU 0x43B819 and the BNE at 0x3C180C "
               "to 0x3C1830 with the ADDU of the offset in its slot (3), a2 = 1 and the JAL 0x3AE400 at "
               "0x3C1818 with a0 = side in its slot (3): 16, 20 or 52 to the call; 0x3C1820 the LQ of t1 (1)"},
    {0x3C1824, "0x3C1824 a0 = 0x440000 again after a call (1); 0x3C1828 MULT and ADDU of the offset (2); the "
               "limits 0x3C1830: ADDU, ADDU, LW, LW, SLT and the BEQ at 0x3C1844 to 0x3C1858 with the +0x0C "
               "address in its slot (7), the lowering of +0x10 (reload, store, reload: 3 more); 0x3C1858 "
               "LW, SLT and the BNEL at 0x3C1860 to 0x3C1868 with the store of +0x0C in its slot, so that "
               "lowering it costs nothing more (4); SLTI and the BNE back at 0x3C186C with slot + 1 in its "
               "slot (3): 14 from 0x3C1830, 16 from 0x3C1828, 18 from 0x3C1820 and 19 from 0x3C16C8; the "
               "side step to the BNE back at 0x3C187C with v0 = 4 side in its slot (4); the return "
               "0x3C1884-0x3C18B3 (12); 0x3C18B4 unused"},
    {0x3C18B8, "the frame, the two saves, s0 = 0, a0 = 0 and a word with no work of its own (0x3C18CC) into "
               "the head 0x3C18D0 (6); ANDI, a2 = 1 and the JAL 0x3AE400 at 0x3C18D8 with s0 + 1 in its slot "
               "(4); SLTI and the BNE back at 0x3C18E4 with the SRA in its slot (3); LD ra, LD s0 and the JR "
               "at 0x3C18F4 with the frame's release in its slot (4); 0x3C18FC unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kValuesTwinMarks[] = {
    {0x3C1868, 0x3C186C, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 1"},
    {0x3C18E0, 0x3C18E4, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 4"},
    {0x3C1364, 0x3C1368, kit::TwinKind::compare, "never negative: v1 an unsigned byte just before"},
    {0x3C13D0, 0x3C13D4, kit::TwinKind::muldiv, "never negative: v0 an unsigned halfword and a1 the constant 140 just before"},
    {0x3C13D4, 0x3C13D8, kit::TwinKind::muldiv, "never negative: an unsigned halfword times 140, by the constant 100"},
    {0x3C18E8, 0x3C18EC, kit::TwinKind::shift, "the counter s0 counts up by one from 1 to 4"},
    {0x3C16D8, 0x3C16DC, kit::TwinKind::muldiv, "the slot s1 counts up by one from 0 to 1, times s6 = 0x30"},
    {0x3C1774, 0x3C1778, kit::TwinKind::muldiv, "the slot s1 counts up by one from 0 to 1, times s6 = 0x30"},
    {0x3C1828, 0x3C182C, kit::TwinKind::muldiv, "the slot s1 counts up by one from 0 to 1, times s6 = 0x30"},
    {0x3C15E0, 0x3C15E4, kit::TwinKind::compare, "the side s4 counts up by one from 0 to 2"},
    {0x3C14B8, 0x3C14BC, kit::TwinKind::muldiv, "the side s4 counts up by one from 0 to 2, times 0xB8A0"},
    {0x3C14C0, 0x3C14C4, kit::TwinKind::muldiv, "the side s4 counts up by one from 0 to 2, times 0x60"},
    {0x3C1578, 0x3C157C, kit::TwinKind::compare, "the slot s2 counts up by one from 0 to 2"},
    {0x3C14D8, 0x3C14DC, kit::TwinKind::muldiv, "the slot s2 counts up by one from 0 to 2, times 0x30"},
    {0x3C1568, 0x3C156C, kit::TwinKind::muldiv, "the slot s2 counts up by one from 0 to 2, times 0x30"},
    {0x3C1878, 0x3C187C, kit::TwinKind::compare, "the side s2 counts up by one from 0 to 2 through the frame word"},
    {0x3C1688, 0x3C168C, kit::TwinKind::muldiv, "the side s2 counts up by one from 0 to 2, times 0x60"},
};
