/*
 * Lists the address ranges of the caption routines as X-macros and records, in two constant
 * tables, how their instruction words are placed and which sites have twins that cannot differ.
 * The unit's source expands the two range lists separately, with another list between them, to
 * stay in address order. By the layout notes, 0x3BC828 returns at once or jumps to 0x3BC650 or
 * 0x3BCA30, and 0x3BC998 and 0x3BCA30 can end in a jump to 0x3BC868. Both 0x3BC650 and 0x3BC868
 * call the check at 0x3BC508, whose -1 selects the one-line form. The tables sit at global scope,
 * so their names must differ from those of the unit's other headers.
 */
#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3BC000: the two-line layout check (0x3BC508-0x3BC53F) and the
// captions of the two sides drawn through the formatted text printer
// (0x3BC600-0x3BCB9F).
// Start and end (first address past) of each routine, in address order; the
// check lies apart from the others, so it has a list of its own.
#define ROUTINES_003BC000_CAPTIONS_CHECK(X) X(0x3BC508, 0x3BC540)
// The six ranges join without a gap: each end is the next start, so moving one boundary means
// changing two entries, and the layout's word counts with them. A range's length divided by 4
// gives its words: 0x3BC600 to 0x3BC650 is 0x50 bytes, or 20 words, matching the 10 + 10 placed
// below, and 0x3BC828 to 0x3BC868 is 16 words, matching 4 + 2 + 3 + 2 + 5. No separator stands
// between the entries, so the X passed in must supply what its expansion needs. A line comment
// inside the list would run on through the backslash and swallow the entries after it.
#define ROUTINES_003BC000_CAPTIONS(X) \
  X(0x3BC600, 0x3BC650)               \
  X(0x3BC650, 0x3BC828)               \
  X(0x3BC828, 0x3BC868)               \
  X(0x3BC868, 0x3BC998)               \
  X(0x3BC998, 0x3BCA30)               \
  X(0x3BCA30, 0x3BCBA0)

// Where the words of each routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kCaptionsPlacedLayout[] = {
    {0x3BC508, "LH, the constant 5, the BNE at 0x3BC510 with LUI a0 in its slot (4); the two LBU and the BEQ "
               "at 0x3BC520 with the XORI in its slot (4); SLTIU into the JR at 0x3BC52C with a NOP in its "
               "slot (3); 0x3BC534 unused; the -1 return 0x3BC538, JR with the -1 in its slot (2)"},
    {0x3BC600, "frame and arguments to the JAL at 0x3BC620 with t2 = 0 in its slot (10); LD ra and the "
               "arguments to the J at 0x3BC648 with the frame's release in its slot (10)"},
    {0x3BC650, "frame, saves and four moves to the JAL 0x35A578 at 0x3BC690 with s2 = 0 in its slot (18); "
               "s0, fp and the BNE at 0x3BC6A0 with s3 = 1 in its slot (4), its target 0x3BC6E4 a word with "
               "no work of its own before loop A (1 more: 5); each loop: the JAL 0x3977C0 at its head (2), "
               "BLTZL with s0 += 1 in its slot (2) and the JAL 0x3B00F0 (2), MOVZ or MOVN, s0 += 1, SLTI "
               "and the BNE with the entry's offset s2 << 3 in its slot (5, the BLTZL's target the SLTI: "
               "3); loop B leaves by the B at 0x3BC6D4 to the JAL 0x3BC508 at 0x3BC718 with the table's "
               "base in its slot (2 + 2), loop A falls into 0x3BC714 (3); 0x3BC6DC-0x3BC6E0 unused; "
               "0x3BC720: s2, the BGEZ with LUI a1 in its slot (3), one-line: the format, a word with no "
               "work of its own, the JAL at 0x3BC734 (4 more: 7); 0x3BC73C (3); 0x3BC748: BEQ s5 with "
               "x - 0x10 in its slot (2), x + 0x20 (1), BEQ s6 with a0 in its slot (2), LHU, SUBU and a word "
               "with no work of its own (3), the arguments to the JAL at 0x3BC774 (5); 0x3BC77C: B to "
               "0x3BC7FC with LD ra in its slot (2 + 11); two-line: s4 and the heading's arguments to the "
               "JAL at 0x3BC794 (6 more: 9); 0x3BC79C: the halving, x and the second prefix to the JAL at "
               "0x3BC7C0 with a NOP in its slot (11); 0x3BC7C8 (3); 0x3BC7D4 (9); 0x3BC7F8: the restores to "
               "the JR at 0x3BC820 (12)"},
    {0x3BC828, "LHU, ANDI, the BNE at 0x3BC830 with t1 = a3 in its slot (4); JR with a NOP in its slot (2); "
               "ANDI 0x40, BNEL at 0x3BC844 with t0 = a2 in its slot (3); J 0x3BCA30 with a NOP in its slot "
               "(2); the moves to the J 0x3BC650 at 0x3BC860 with t2 = 1 in its slot (5)"},
    {0x3BC868, "frame, saves, moves and the entry's address to the JAL 0x3BC508 at 0x3BC89C (15); s3, the "
               "BGEZ with LUI a0 in its slot (3); one-line: the format to the JAL at 0x3BC8B8 (4 more: 7); "
               "0x3BC8C0 (3); 0x3BC8CC: LHU, BEQ s5 with x - 0x10 in its slot, x + 0x20, the arguments to "
               "the JAL at 0x3BC8E8 (8 or 9); 0x3BC8F0: B to 0x3BC974 with LD ra in its slot (2 + 8); "
               "two-line: the heading to the JAL at 0x3BC908 with s2 = 0x190 in its slot (6 more: 9); "
               "0x3BC910 (11); 0x3BC93C (3); 0x3BC948 (10); 0x3BC970: the restores to the JR at 0x3BC98C "
               "(9); 0x3BC994 unused"},
    {0x3BC998, "frame, saves, LHU, ANDI and the BEQ at 0x3BC9B0 with SD ra in its slot (8); s1, s0, s2 and a "
               "word with no work of its own (4); the loop test, BEQL at 0x3BC9CC with a1 = s1 in its slot "
               "(3) and the JAL 0x3977C0 (2); BLTZ back with s0 += 1 in its slot (2); found: s1, a1 (2); "
               "0x3BC9EC: the arguments and restores to the J 0x3BC868 at 0x3BCA10 (11); the return "
               "0x3BCA18 (6)"},
    {0x3BCA30, "frame, saves, moves, LHU, ANDI and the BEQ at 0x3BCA6C with s6 = a3 in its slot (17); the "
               "JAL 0x35A578 with s2 = 0 in its slot (2); s0, s7, s3 and the BNE at 0x3BCA88 with a NOP in "
               "its slot (5); each loop: the JAL 0x3977C0 at its head (2), BLTZL with s0 + 1 in its slot "
               "(2) and the JAL 0x3B00F0 (2); the advance by SLL and SRA 16, SLTI and the BNE with the "
               "table's address in its slot (5); loop B: BNE with s0 + 1 in its slot (2), SLTU and ADDIU "
               "for s2 (2); loop A: BEQ with a0 = 1 in its slot, the JAL 0x3B0078 (4), BNEL with s0 + 1 "
               "in its slot (2), SLTU, ADDIU and s0 + 1 (3); loop B leaves by the B at 0x3BCACC with a0 in "
               "its slot (2) to 0x3BCB34 (15), loop A falls into 0x3BCB30 (16, the J 0x3BC868 at "
               "0x3BCB68); 0x3BCAD4-0x3BCADC unused; the return 0x3BCB70 (11); 0x3BCB9C unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kCaptionsTwinMarks[] = {
    {0x3BC708, 0x3BC70C, kit::TwinKind::compare, "the slot counter s0 counts up by one from 1 to 4"},
    {0x3BCB20, 0x3BCB24, kit::TwinKind::shift, "the slot counter s0 + 1, 1 to 4, moved up by 16"},
    {0x3BCB24, 0x3BCB28, kit::TwinKind::compare, "the slot counter s0 counts up by one from 1 to 4"},
};
