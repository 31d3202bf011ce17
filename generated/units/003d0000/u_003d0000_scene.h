/*
 * Holds the address ranges and layout data for these scene routines; nothing here runs by itself.
 * Each range macro hands its start and end pairs to a caller's X with no separator between them,
 * so X must supply any comma or semicolon it needs. The two constexpr tables are keyed by
 * addresses inside those same ranges: one tells how the words of a routine are placed, the other
 * marks pairs of neighbouring or loop-end sites whose outcomes agree. A range that moves therefore
 * has to move together with its layout rows and its marks. Both tables are maybe_unused, so a
 * source that includes them without reading them gets no warning.
 */
#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3D0000: the scene graph's set-up (the parameter hand-over
// 0x3D0C68, the scene start 0x3D0CC8 and the graph build 0x3D0E18), the
// subtree copy 0x3D1B68 and the scene utilities 0x3D2110-0x3D22DF (the
// activity test, the bare return, the two fixed root draws, the record
// transform and its copy-out, the wrapping accumulator and the two-float
// store). Three stretches, with other families between them.
// Start and end (first address past) of each routine, in address order.
#include "generated/helpers/fpu.h"  // the accumulator's ADD.S

// The ranges touch, each end being the next start, and filler counts as part of the routine before
// it: 0x3D0C68 has 4 + 5 + 2 + 12 words plus one filler, 24 words or 0x60 bytes, which gives
// 0x3D0CC8. The scene start resets the node, child-slot and word-heap pools, so it has to run
// before the graph build takes blocks from them. The build gives every node its child array before
// the link loop appends children, because append drops a child once the count reaches the
// capacity. Callbacks come after the links, so they see a connected graph.
#define ROUTINES_003D0000_SCENE_SETUP(X) \
  X(0x3D0C68, 0x3D0CC8)                  \
  X(0x3D0CC8, 0x3D0E18)                  \
  X(0x3D0E18, 0x3D1040)
// A single routine of 0x228 bytes, 138 words, filling the gap between the node field setters,
// which end at 0x3D1B68, and the heap pools, which start at 0x3D1D90. The caller supplies the
// destination node; the routine allocates just the descendants. It takes all children of a node as
// one block, with child i at block + 0x70 * i, before it recurses, so siblings stay adjacent. A
// node without children skips both child loops, which ends the recursion. Each level keeps a
// 0xA0-byte frame, so five levels use 0x320 bytes of stack. The two word arrays are duplicated
// into new heap blocks, not shared with the source.
#define ROUTINES_003D0000_SCENE_COPY(X) X(0x3D1B68, 0x3D1D90)
// Eight touching ranges, the shortest being the two-word return at 0x3D2160. The activity test
// gives 1 as soon as one of its two flags is nonzero and calls 0x3A9698 only when both are zero,
// reducing that result to 0 or 1. The record transform first saves the current matrix into the
// record, then builds a local one from the angles at node +0x40 and the translation at +0x50, and
// leaves the product at 0x444CD0. The copy-out at 0x3D2270 reads that same address, so it gives
// the result of the latest transform and must follow it. The accumulator stores its sum, then
// overwrites it with what 0x3D80E8 returns.
#define ROUTINES_003D0000_SCENE_UTILITIES(X) \
  X(0x3D2110, 0x3D2160)                      \
  X(0x3D2160, 0x3D2168)                      \
  X(0x3D2168, 0x3D21B8)                      \
  X(0x3D21B8, 0x3D21F8)                      \
  X(0x3D21F8, 0x3D2270)                      \
  X(0x3D2270, 0x3D2280)                      \
  X(0x3D2280, 0x3D22C0)                      \
  X(0x3D22C0, 0x3D22E0)

namespace tu_003d0000_scene_layout {
// Reconstructed, not read: the entries, the frames, the calls with their
// arguments and the steps in their order are stated; the words between them
// are placed, and every charge follows from them. The entries after each
// start are the return points of its calls (call site + 8) and its loop
// heads.
[[maybe_unused]] inline constexpr kit::PlacedLayout kScenePlacedLayout[] = {
    {0x3D0C68, "reconstructed: the parameter hand-over 0x3D0C68, the scene start 0x3D0CC8, the graph build "
               "0x3D0E18, the subtree copy 0x3D1B68 and the utilities 0x3D2110-0x3D22C0"},
    {0x3D0C68, "hand-over: frame 0x30 (s0, s1, ra at 0 .. 0x20) (4), s0 = a0, s1 = a1, SW a1 at gp-0x61F0, "
               "LUI/ORI 0x445620 (5), the JAL of 0x357258 at 0x3D0C8C with a1 = 27 in its slot (2); from "
               "0x3D0C94 a0 = 2, LUI/ORI 0x1FB6010, a2 = s0, a3 = s1, LUI/ORI 0x444C60, the restore and J "
               "0x357230 with the pop in its slot (12); 0x3D0CC4 filler"},
    {0x3D0CC8, "scene start: frame 0x20 (s0 at 0, ra at 0x10) (3), SW a0 at gp-0x61E4, SW zero at gp-0x61E0, "
               "LUI/ORI 0x1FB6100, v0 = 0 (5), 0x3D0CE8-0x3D0CEC two NOPs to the loop head; 0x3D0CF0 SLL, "
               "ADDIU, ADDU, SW zero, SLTI 4, BNE back with a NOP in its slot (7); the JALs of 0x3D1920, "
               "0x3D19E8, 0x3D1D90, 0x3D1DD8 at 0x3D0D0C, 0x3D0D14, 0x3D0D1C, 0x3D0D24 with NOPs in their "
               "slots (2 each); from 0x3D0D2C D from the scene table by LW gp-0x61E4, LUI 0x52, SLL 4, ADDU, "
               "LW +0xFC0, then LW D+0x10 and BLEZ to 0x3D0DA0 with s0 = 0 in its slot (8), LUI/ORI 0x444C60 "
               "into a1 (2), 0x3D0D54-0x3D0D5C three NOPs to the loop head; 0x3D0D60 the word copy and D "
               "re-read, SLT, BNE back with a NOP in its slot (16); 0x3D0DA0 the same head for D+0x18 with "
               "0x445620 (10) and from 0x3D0DC8 the copy through f0 (LWC1/SWC1) (16); 0x3D0E08 the restore "
               "and JR ra with the pop in its slot (4)"},
    {0x3D0E18, "graph build: frame 0xA0 (s0-s7, fp, ra at 0 .. 0x90) (11); fp = the scene record 0x520FC0 + "
               "16 s, s7 = D, gp-0x61EC := gp-0x61F0, s3 = 0x1FB6010, s4 = 0x70, s0 = 0 (12), 0x3D0E74 a "
               "NOP, the JAL of 0x3D1AB8 at 0x3D0E78 with LW D+0x08 in its slot (2); from 0x3D0E80 SW base "
               "at gp-0x61E8, LW n, BLEZ to 0x3D0F5C with s6 = base in its slot (4); the node loop from "
               "0x3D0E90: T by SLL 6, N by MULT s0, s4 (5), the type test LW (s3), LH T+0, LW count, SLTU, "
               "BEQ over the SW +0x34 with a NOP in its slot (6), the SW +0x34 (1), the four halfword "
               "copies (8), 0x3D0EE0-0x3D0EE8 three NOPs, the JAL of 0x3D1DE0 at 0x3D0EEC with SLL 2 in its "
               "slot (2); 0x3D0EF4 SW +0x28, LH T+0x0C, SW +0x2C, the JAL of 0x3D1DE0 at 0x3D0F00 with SLL 2 "
               "in its slot (5); 0x3D0F08 SW +0x30, a0 = N, the JAL of 0x3D1B30 at 0x3D0F10 with a1 = T+0x10 "
               "in its slot (4); 0x3D0F18 a0, the JAL of 0x3D1B48 at 0x3D0F1C with a1 = T+0x20 (3); 0x3D0F24 "
               "LW T+0x30, the JAL of 0x3D1B60 at 0x3D0F28 with a0 = N (3); 0x3D0F30 LH T+0x08, the JAL of "
               "0x3D1D98 at 0x3D0F34 with a0 = N (3); 0x3D0F3C SW s3 at +0x38, the counter gp-0x61E0 + 1, s0 + "
               "1, LW n, SLT, BNE back with the counter's SW in its slot (8)"},
    {0x3D0F5C, "graph build, links and callbacks: s5 = the link list (LW D+0x04, read once), s2 = base, a NOP, "
               "J to the link test 0x3D0FA8 with s0 = 0 in its slot (5); the link loop from 0x3D0F70: LH p, "
               "LH c, two MULTs by s4, s1 = P, s3 = C, s5 + 4, a1 = P (8), the JAL of 0x3D1AF0 at 0x3D0F90 "
               "with a0 = C in its slot (2), 0x3D0F98 a0 = P and the JAL of 0x3D1AF8 at 0x3D0F9C with a1 = C "
               "in its slot (3); 0x3D0FA4 s0 + 1, the test at 0x3D0FA8: LW D+0x00 (read each pass), SLT, BNE "
               "back with s1 = D+0x0C in its slot (5); 0x3D0FB8 J to the callback test 0x3D0FE4 with s0 = 0 "
               "in its slot (2); the callback loop from 0x3D0FC0: LW T+0x34, BEQ to 0x3D0FD8 with a NOP in its "
               "slot (3), a0 = s2, the JALR at 0x3D0FD0 with a NOP in its slot (3); 0x3D0FD8 s0 + 1, s1 + "
               "0x40, s2 + 0x70 (3), the test at 0x3D0FE4: LW n, SLT, BNE back with a NOP in its slot (4); "
               "0x3D0FF4 LW record+0x0C, a NOP, BEQ to 0x3D1010 with a NOP in its slot (4), LW gp-0x61E8, "
               "the JALR at 0x3D1008 with a NOP in its slot (3); 0x3D1010 the restore and JR ra with the pop "
               "in its slot (12)"},
    {0x3D1B68, "subtree copy: frame 0xA0 (s0-s7, fp, ra at 0 .. 0x90) (11), s3, s2, s1 = 0 and the three "
               "words (9), the JAL of 0x3D1D98 at 0x3D1BB8 with a1 = source+0x20 in its slot (2), the JAL of "
               "0x3D1AB8 at 0x3D1BC0 with a0 = source+0x1C in its slot (2); from 0x3D1BC8 v1, s4, fp, s6, s7 "
               "and BLEZ v1 to 0x3D1C1C with s5 in its slot (7), s0 = 0x70 (1); the loop 0x3D1BE8 (6), 0x3D1C00 "
               "(3), 0x3D1C0C LW, SLT, BNE back with s0 = 0x70 in its slot (4); 0x3D1C1C LW, s1 = 0, BLEZ to "
               "0x3D1C78 with a NOP in its slot (4), LW destination+0x18 (1), 0x3D1C30-0x3D1C44 six NOPs to "
               "the loop head; 0x3D1C48 the child pair and the recursive JAL at 0x3D1C60 with the source "
               "child's LW in its slot (8); 0x3D1C68 LW, SLT, BNEL back with v1 = destination+0x18 in its slot "
               "(4); 0x3D1C78 the first array's count, SLL, the JAL of 0x3D1DE0 at 0x3D1C84 with SW +0x24 in "
               "its slot (5); 0x3D1C8C LW, SW +0x28, BLEZ to 0x3D1CCC with a NOP in its slot (4), LW "
               "source+0x28 (1); the copy loop 0x3D1CA0 with BNEL back and the reload in its slot (11); "
               "0x3D1CCC the second array likewise: (5), 0x3D1CE0 LW, SW +0x30, BLEZ to 0x3D1D1C with LW "
               "source+0x30 in its slot (4), the loop 0x3D1CF0 through f0 (11); 0x3D1D1C the remaining fields "
               "and the restore (26), JR ra with the pop in its slot (2); 0x3D1D8C filler"},
    {0x3D2110, "activity test: frame 0x20 (s0 at 0, ra at 0x10) (3), LW gp-0x7210, BNE to 0x3D2140 with s0 = "
               "1 in its slot (3); LW gp-0x720C, BNE to 0x3D2140 with a NOP in its slot (3); the JAL of "
               "0x3A9698 at 0x3D2134 with a NOP in its slot (2); 0x3D213C SLTU s0 (1); 0x3D2140 v0 = s0, "
               "the restore and JR ra with the pop in its slot (5); 0x3D2154-0x3D215C filler"},
    {0x3D2160, "bare return: JR ra / NOP (2)"},
    {0x3D2168, "two root draws: frame 0x60 (ra at 0x40, f20 at 0x50) (3), LUI 0x3F80, MTC1 f20 (2), the JAL of "
               "0x356710 at 0x3D217C with a0 = sp in its slot (2); 0x3D2184 a0 = 0, a1 = sp, the JAL of 0x3D10D0 "
               "with f12 = f20 in its slot (4); 0x3D2194 a0 = 1, the same (4); 0x3D21A4 LD ra, LWC1 f20, JR ra "
               "with the pop in its slot (4); 0x3D21B4 filler"},
    {0x3D21B8, "root draw 10: frame 0x50 (ra at 0x40) (2), the JAL of 0x356710 at 0x3D21C0 with a0 = sp in its "
               "slot (2); 0x3D21C8 LH gp-0x74D0, v0 = 10, BEQ to 0x3D21E8 with LUI 0x3F80 in its slot (4), "
               "MTC1 f12, a0 = 10, the JAL of 0x3D10D0 at 0x3D21E0 with a1 = sp in its slot (4); 0x3D21E8 LD ra, "
               "JR ra with the pop in its slot (3); 0x3D21F4 filler"},
    {0x3D21F8, "record transform: frame 0xB0 (s0 at 0x80, s1 0x90, ra 0xA0) (4), SW zero +0x0C, s0, s1 (3), "
               "the JAL of 0x3D1EE0 at 0x3D2214 with a0 = s1 in its slot (2); 0x3D221C the JAL of 0x356710 with "
               "a0 = sp in its slot (2); 0x3D2224 a0, a1, the JAL of 0x34AD60 with a2 = N+0x40 in its slot (4); "
               "0x3D2234 the same for 0x34AA20 with N+0x50 (4); 0x3D2244 LUI/ORI 0x444CD0, a1 = s1, the JAL of "
               "0x34A7D8 with a2 = sp in its slot (5); 0x3D2258 the restore and JR ra with the pop in its slot "
               "(5); 0x3D226C filler"},
    {0x3D2270, "matrix copy-out: LUI 0x44, J 0x34AA60 with ORI 0x4CD0 in its slot (3); 0x3D227C filler"},
    {0x3D2280, "accumulate: frame 0x20 (s0 at 0, ra at 0x10) (3), s0 = a0, LW +0x30, two LWC1, ADD.S, SWC1 "
               "+0x48 (6), the JAL of 0x3D80E8 at 0x3D22A4 with MOV.S f12 in its slot (2); 0x3D22AC SWC1 "
               "+0x48, the restore and JR ra with the pop in its slot (5)"},
    {0x3D22C0, "two floats: LW +0x3B0, LWC1 gp-0x7D80, LW +0x420, LWC1 gp-0x7D7C, SWC1, JR ra with the second "
               "SWC1 in its slot (7); 0x3D22DC filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kSceneTwinMarks[] = {
    {0x3D0D00, 0x3D0D04, kit::TwinKind::compare, "the counter v0 counts up by one from 0 to 4"},
    {0x3D0D60, 0x3D0DA0, kit::TwinKind::compare, "s0 counts up by one from 0; the count it is tested against was above 0 (blez before) and the loop does not write it"},
    {0x3D0DC8, 0x3D0E08, kit::TwinKind::compare, "s0 counts up by one from 0; the count it is tested against was above 0 (blez before) and the loop does not write it"},
    {0x3D0F50, 0x3D0F54, kit::TwinKind::compare, "s0 counts up by one from 0; the count it is tested against was above 0 (blez before) and the loop does not write it"},
    {0x3D1C10, 0x3D1C14, kit::TwinKind::compare, "s1 counts up by one from 0; the count it is tested against was above 0 (blez before) and the loop does not write it"},
    {0x3D1C6C, 0x3D1C70, kit::TwinKind::compare, "s1 counts up by one from 0; the count it is tested against was above 0 (blez before) and the loop does not write it"},
    {0x3D1CC0, 0x3D1CC4, kit::TwinKind::compare, "s1 counts up by one from 0; the count it is tested against was above 0 (blez before) and the loop does not write it"},
    {0x3D1D10, 0x3D1D14, kit::TwinKind::compare, "s1 counts up by one from 0; the count it is tested against was above 0 (blez before) and the loop does not write it"},
    {0x3D0E98, 0x3D0E9C, kit::TwinKind::muldiv, "s0 counts up by one from 0 and s4 is 0x70"},
    {0x3D1BEC, 0x3D1BF0, kit::TwinKind::muldiv, "s0 is 0x70 and s1 counts up by one from 0"},
};
}  // namespace tu_003d0000_scene_layout
