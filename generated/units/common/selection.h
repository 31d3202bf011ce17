#pragma once
// What the three selection routines share (0x387600, 0x3879A0 and 0x387DA8,
// whose end lies in unit 0x388000): the candidate test over a list entry,
// the pick by the random draw and the trigger through 0x381278 and
// 0x385250, written once for the three. Each walks its list of S, keeps the
// passing entries in a local list in its frame, picks one and hands it on.
//
// Registers through a routine: s0 = i, s2 = the entry, s3 = the picked
// entry's object, s4 = the next free word of the local list, s6 = the end
// of the list's room, s5 = the object handed on. The number kept is
// (s4 - sp) / 4. An entry passing once the room is full is not kept: the
// walk and its calls go on, and nothing is stored over the saved registers.
#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/units/common/game_records.h"
#include "generated/units/common/random_draw.h"

namespace selection {
using namespace ee_regs;

inline constexpr i32 kS = game_records::globals::state_record.gp;
inline constexpr i32 kR = game_records::globals::record_r.gp;
inline constexpr i32 kP = game_records::globals::record_p.gp;
inline constexpr i32 kFlag = game_records::globals::flag_7434.gp;
inline constexpr i32 kArrays = game_records::globals::object_arrays.gp;

// t7 = the address of the object word of entry s2 in the array R selects.
inline void object_slot(EeContext& c) {
  ee::lw(c, t5, gp, kR);
  ee::lh(c, t6, t5, 0x20);
  ee::sll(c, t6, t6, 2);
  ee::addu(c, t6, gp, t6);
  ee::lw(c, t6, t6, kArrays);
  ee::lhu(c, t7, s2, 6);
  ee::sll(c, t7, t7, 2);
  ee::addu(c, t7, t6, t7);
}

// s2 = the kept entry of index (kept × (v0 & 0x7FFF)) >> 15.
inline void pick_index(EeContext& c) {
  ee::andi(c, t2, v0, 0x7FFF);
  ee::subu(c, t3, s4, sp);
  ee::sra(c, t3, t3, 2);
  ee::mult(c, t3, t3, t2);
  ee::sra(c, t3, t3, 15);
  ee::sll(c, t4, t3, 2);
  ee::addu(c, t4, sp, t4);
  ee::lw(c, s2, t4, 0);
}
}  // namespace selection

// The candidate test over list entry i (s0) of the list at S+`list`, from
// the loop head `head` (the routine's start + 0x58) to the return point of
// 0x3693E0 at start + 0x20C, where a passing entry goes on; a failing one
// goes to `next`. Each label is the routine's start plus the same offset in
// all three routines.
#define SELECT_CANDIDATE_TEST(b, head, next, list, above197, above, above1253, id3bc, id1245, draw1, idee3, id1262, \
                              id3dc, id1246, open)                                                                 \
  static_assert(head == (b) + 0x58 && above197 == (b) + 0xD8 && above == (b) + 0xF4 &&                            \
                above1253 == (b) + 0x120 && id3bc == (b) + 0x13C && id1245 == (b) + 0x14C &&                      \
                draw1 == (b) + 0x170 && idee3 == (b) + 0x18C && id1262 == (b) + 0x1A8 && id3dc == (b) + 0x1D0 && \
                id1246 == (b) + 0x1E8 && open == (b) + 0x1F8);                                                    \
  TU_ENTRY(head)                                                                                                   \
    /* R's bias within the entry's bytes +0x0B..+0x0C. */                                                          \
    ee::sll(c, t2, s0, 2);                                                                                         \
    ee::lw(c, v1, gp, selection::kS);                                                                        \
    ee::addu(c, t2, v1, t2);                                                                                       \
    ee::lw(c, s2, t2, list);                                                                                       \
    ee::lw(c, a0, gp, selection::kR);                                                                        \
    ee::lh(c, t4, a0, 0xC4);                                                                                       \
    ee::lbu(c, t5, s2, 0xB);                                                                                       \
    ee::slt(c, t6, t4, t5);                                                                                        \
  TU_B((b) + 0x78, R(c, t6) != 0, next, ee::lbu(c, t7, s2, 0xC))                                                   \
    ee::slt(c, t8, t7, t4);                                                                                        \
  TU_B((b) + 0x84, R(c, t8) != 0, next, ee::lw(c, a1, gp, selection::kP))                                   \
  TU_JAL((b) + 0x8C, 0x369008, ee::lbu(c, a2, s2, 2))                                                              \
    /* The id gate on k = t0 with q = R's s16 +0x28 in t1. */                                                      \
  TU_B((b) + 0x94, R(c, v0) == 0, next, ee::lhu(c, t0, s2, 6))                                                     \
    ee::lw(c, t1, gp, selection::kR);                                                                        \
    ee::lh(c, t1, t1, 0x28);                                                                                       \
    ee::addiu(c, t2, zero, 0xEE3);                                                                                 \
  TU_B((b) + 0xA8, R(c, t0) == R(c, t2), idee3, ee::slt(c, t3, t0, t2))                                            \
  TU_B((b) + 0xB0, R(c, t3) == 0, above, ee::addiu(c, t2, zero, 0x197))                                            \
  TU_B((b) + 0xB8, R(c, t0) == R(c, t2), id3dc, ee::slt(c, t3, t0, t2))                                            \
  TU_B((b) + 0xC0, R(c, t3) == 0, above197, ee::addiu(c, t2, zero, 0x181))                                         \
  TU_B((b) + 0xC8, R(c, t0) == R(c, t2), id3dc, )                                                                  \
  TU_B((b) + 0xD0, true, open, )                                                                                   \
  TU_LABEL(above197)                                                                                               \
    ee::addiu(c, t2, zero, 0x3BC);                                                                                 \
  TU_B((b) + 0xDC, R(c, t0) == R(c, t2), id3bc, ee::addiu(c, t2, zero, 0x4CA))                                     \
  TU_B((b) + 0xE4, R(c, t0) == R(c, t2), next, )                                                                   \
  TU_B((b) + 0xEC, true, open, )                                                                                   \
  TU_LABEL(above)                                                                                                  \
    ee::addiu(c, t2, zero, 0x1253);                                                                                \
  TU_B((b) + 0xF8, R(c, t0) == R(c, t2), id1245, ee::slt(c, t3, t0, t2))                                           \
  TU_B((b) + 0x100, R(c, t3) == 0, above1253, ee::addiu(c, t2, zero, 0x1245))                                      \
  TU_B((b) + 0x108, R(c, t0) == R(c, t2), id1245, ee::addiu(c, t2, zero, 0x1246))                                  \
  TU_B((b) + 0x110, R(c, t0) == R(c, t2), id1246, )                                                                \
  TU_B((b) + 0x118, true, open, )                                                                                  \
  TU_LABEL(above1253)                                                                                              \
    ee::addiu(c, t2, zero, 0x1255);                                                                                \
  TU_B((b) + 0x124, R(c, t0) == R(c, t2), id1246, ee::addiu(c, t2, zero, 0x1262))                                  \
  TU_B((b) + 0x12C, R(c, t0) == R(c, t2), id1262, )                                                                \
  TU_B((b) + 0x134, true, open, )                                                                                  \
  TU_LABEL(id3bc)                                                                                                  \
  TU_B(id3bc, R(c, t1) == 0, draw1, )                                                                              \
  TU_B((b) + 0x144, true, open, )                                                                                  \
  TU_LABEL(id1245)                                                                                                 \
  TU_B(id1245, R(c, t1) == 0, draw1, ee::addiu(c, t5, zero, 13))                                                   \
  TU_B((b) + 0x154, R(c, t1) != R(c, t5), open, )                                                                  \
  TU_LABEL(draw1)                                                                                                  \
  TU_JAL(draw1, 0x40FBD0, )                                                                                        \
    ee::andi(c, t0, v0, 0x70);                                                                                     \
  TU_B((b) + 0x17C, R(c, t0) != 0, next, )                                                                         \
  TU_B((b) + 0x184, true, open, )                                                                                  \
  TU_LABEL(idee3)                                                                                                  \
    ee::lhu(c, t4, gp, selection::kFlag);                                                                    \
  TU_B((b) + 0x190, R(c, t4) == 0, open, ee::addiu(c, t5, zero, 4))                                                \
  TU_B((b) + 0x198, R(c, t1) != R(c, t5), open, )                                                                  \
  TU_B((b) + 0x1A0, true, next, )                                                                                  \
  TU_LABEL(id1262)                                                                                                 \
    ee::addiu(c, t5, zero, 4);                                                                                     \
  TU_B((b) + 0x1AC, R(c, t1) != R(c, t5), open, )                                                                  \
  TU_JAL((b) + 0x1B4, 0x40FBD0, )                                                                                  \
    ee::andi(c, t0, v0, 0x70);                                                                                     \
  TU_B((b) + 0x1C0, R(c, t0) == 0, next, )                                                                         \
  TU_B((b) + 0x1C8, true, open, )                                                                                  \
  TU_LABEL(id3dc)                                                                                                  \
    ee::lw(c, v1, gp, selection::kS);                                                                        \
    ee::lw(c, t4, v1, 0x3DC);                                                                                      \
  TU_B((b) + 0x1D8, R(c, t4) == 0, next, )                                                                         \
  TU_B((b) + 0x1E0, true, open, )                                                                                  \
  TU_LABEL(id1246)                                                                                                 \
  TU_B(id1246, R(c, t1) == 0, next, ee::addiu(c, t5, zero, 13))                                                    \
  TU_B((b) + 0x1F0, R(c, t1) == R(c, t5), next, )                                                                  \
  TU_LABEL(open)                                                                                                   \
    ee::lw(c, a1, gp, selection::kR);                                                                        \
    ee::lw(c, a2, gp, selection::kP);                                                                        \
  TU_JAL((b) + 0x204, 0x3693E0, ee::addu(c, a0, s2, zero))

// The draw at `q` and the pick: s2 = the kept entry, s3 = its object.
#define SELECT_PICK(q)                          \
  TU_JAL(q, 0x40FBD0, )                         \
    random_draw::mix(c, v0, t0, t1);            \
    selection::pick_index(c);             \
    selection::object_slot(c);            \
    ee::lw(c, s3, t7, 0);

// The trigger from `j1` - 4: 0x381278 with the entry's code and the object
// in s5, then 0x385250 with the entry and 1, returning at `ret` (j1 + 0x14).
#define SELECT_TRIGGER(j1, ret)                                    \
    ee::addu(c, a1, s5, zero);                                     \
  TU_JAL(j1, 0x381278, ee::lhu(c, a0, s2, 0))                      \
    ee::addiu(c, a1, zero, 1);                                     \
  TU_JAL_JOIN((j1) + 0xC, ret, 0x385250, ee::addu(c, a0, s2, zero))
