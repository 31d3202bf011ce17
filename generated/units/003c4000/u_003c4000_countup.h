#pragma once
// Unit 0x3C4000: the count-up screen (0x3C5388-0x3C578F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_COUNTUP(X) X(0x3C5388, 0x3C5790)

// The entries and the block charges are stated; the words inside the blocks
// are placed.
[[maybe_unused]] inline constexpr kit::PlacedLayout kCountupPlacedLayout[] = {
    {0x3C5388, "frame, the six SD, N, SLTI 10000 and the BNE at 0x3C53AC with s4 = 0 in its slot (11); 9999 "
               "and its SW at 0x3C53B4-0x3C53B8 (2); the depth 0xFFF00, a0 = 0x43B7F8 and the JAL 0x3BF180 at "
               "0x3C53CC (6); the title's measure to the JAL at 0x3C53E0 (5), its x and print to the JAL at "
               "0x3C5410 (12); the JAL 0x3C9358 at 0x3C5418 with a0 = 1 in its slot (2); the frame counter, N "
               "and the BNE at 0x3C5430 with the counter's SW in its slot (6); N >= 41: MULT, 600, DIV, MFLO "
               "and the B at 0x3C5448 to 0x3C5460, empty slot (6); N < 41 from 0x3C5450: 15, DIV, MFLO into "
               "0x3C5460 (4, 0x3C545C unused); neither division has a guard; the minimum, the shown value "
               "and the BEQ at 0x3C5474 to 0x3C5488 with a0 = 3 in its slot (7); the shown value's SW and "
               "the JAL 0x374CD8 at 0x3C5480, a1 = 0 in its slot (3); the count's measure to the JAL at "
               "0x3C5494 (5), s3 = 0x140 and its print to the JAL at 0x3C54C4 (12); N reread and the BNE at "
               "0x3C54D0 to 0x3C576C with v0 = 0 in its slot (3); the hold counter and the BNE at 0x3C54E0 "
               "to 0x3C5500 with h + 1 in its slot (4); its SW of 0 and the JAL 0x374CD8 at 0x3C54F0 (4); "
               "the counter reread and h + 1 (2); 0x3C5500 the hold's SW, k and the BEQ at 0x3C5508 to "
               "0x3C5664 with s2 = 1 in its slot (4); the first block: s2, s0, s1 and its first measure to "
               "the JAL at 0x3C5544 (15), prints to the JALs at 0x3C5570 (11) and 0x3C5588 (6), 30 and the "
               "divide guard at 0x3C5598 with the DIV in its slot and the BREAK at 0x3C55A0 (5), the blink "
               "(its DIV by 15 unguarded) and print to the JAL at 0x3C55DC (16), the two pairs to the JALs "
               "at 0x3C55F0 (5), 0x3C5618 (10), 0x3C562C (5), 0x3C5654 (10), the J at 0x3C565C to 0x3C5720 "
               "with the LUI of 0xFFFE0 in its slot (2, and the 5 below: 7); the second block from 0x3C5664 "
               "to the JALs at 0x3C5670 (5), 0x3C569C (11), 0x3C56B0 (5), 0x3C56D8 (10), 0x3C56EC (5), "
               "0x3C5714 (10); the depth 0xFFFE0 from 0x3C571C, a0 = 1 and the JAL 0x3CD868 at 0x3C572C "
               "(6, 5 from 0x3C5720); the hold counter, SLTI 3600 and the BNE at 0x3C573C to 0x3C5754 with "
               "a0 = h - 3600 in its slot (4); the JAL 0x3C4AF8 at 0x3C5744 (2); the B at 0x3C574C to "
               "0x3C5768 with s4 = v0 in its slot (2); the JAL 0x3B6BD8 at 0x3C5754 (2); the BEQ at 0x3C575C "
               "to 0x3C5768 with 3600 in its slot (2) and the hold's SW (1); v0 = s4 (1); the six LD and "
               "the JR at 0x3C5784 with the frame's release in its slot (8); 0x3C578C unused"},
};
