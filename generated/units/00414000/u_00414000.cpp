// Unit 0x414000-0x417FFF (partial: the guest code ends at 0x415660): the
// library's multibyte, memory-search and memory-move leaves, the read, stat
// and calloc wrappers, and the last two instructions of the stream-buffer
// set-up. Routines not listed in ROUTINES answer as the dispatcher's miss.
//
// Placed, not read: the loop costs of guest_memchr (15 a block, 5 a byte)
// and guest_memmove (7 a byte both ways, 11 a 32-byte and 7 an 8-byte step)
// and guest_isinf's 18 instructions are stated; the other straight-line
// blocks are placed:
//   guest_mbtowc_ctx   frame and pointer 3 (+1 when a1 is 0), the two tests
//                      2 each, the byte 5, return 2
//   guest_memchr       tests 4 and 3, block set-up 17, byte set-up 2 and 4
//                      (2 more from the block loop), returns 2
//   guest_memmove      overlap tests 5 and 3, backward set-up 4 and 1, size
//                      tests 3 and 3, 2 into the 32-byte loop, 3 before the
//                      8-byte loop, 1 after it, byte set-up 4, returns 2
//   read/fstat         head 10, then 3, 3 and 1 on failure with the error
//                      word set, return 5
//   guest_calloc_ctx   head 7, test 3, size 6, inline stores 3/6/4/3 and 5,
//                      guest_memset call 4 and 2, return 4
#include "generated/units/common/all_entries.h"
#include "generated/units/00414000/e_00414000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/twin_mark.h"
#include "generated/units/common/lib_file_wrapper.h"

#include "generated/units/00414000/u_00414000_bigint.h"
#include "generated/units/00414000/u_00414000_system.h"

using namespace ee_regs;

// Compares of values made non-negative just before (masked, loaded unsigned,
// or bounded by a loop's unsigned test): signed and unsigned cannot order
// them differently; and a branch no count reaches.
[[maybe_unused]] inline constexpr kit::TwinMark kUnitTwinMarks[] = {
    {0x414034, 0x414038, kit::TwinKind::compare, "loaded unsigned (LBU) just before"},
    {0x41414C, 0x414150, kit::TwinKind::branch, "a count of 0 fails the overlap test before (the destination is not below the source plus 0): never taken"},
    {0x4141C8, 0x4141CC, kit::TwinKind::compare, "a2 is below 32 here: the 32-byte loop left on its unsigned test"},  // sltiu t1, a2, 8
    {0x4141E0, 0x4141E4, kit::TwinKind::compare, "a2 steps down by 8 from below 32 and the loop leaves below 8"},  // sltiu t2, a2, 8
};

namespace {

inline u32 r32(const EeContext& c, u32 r) { return static_cast<u32>(c.gpr[r].lo); }

}  // namespace


// From the return point: -1 with the error word set copies it into `error`.
// The addresses: the two tests, the join and the return.
#define FILE_WRAPPER_TAIL(b1, b2, join, jr)                     \
    ee::addiu(c, a0, zero, -1);                                 \
  TU_B(b1, ee::bne(c, v0, a0), join, )                          \
    ee::lw(c, v1, s1, 0x7118);                                  \
  TU_B(b2, R(c, v1) == 0, join, )                               \
    ee::sw(c, v1, s0, 0);                                       \
  TU_LABEL(join)                                                \
    ee::ld(c, ra, sp, 0x20);                                    \
    ee::ld(c, s1, sp, 0x10);                                    \
    ee::ld(c, s0, sp, 0x00);                                    \
  TU_JR_RA(jr, ee::addiu(c, sp, sp, 48))

#define ROUTINES(X)                                                       \
  X(0x414000, 0x414008) /* guest_stream_make_buffer, its return */        \
  X(0x414008, 0x414044) /* guest_mbtowc_ctx */                            \
  X(0x414044, 0x414124) /* guest_memchr */                                \
  X(0x414124, 0x414228) /* guest_memmove */                               \
  ROUTINES_00414000_BIGINT(X)                                             \
  X(0x415248, 0x4152A8) /* guest_read_ctx */                              \
  X(0x4152A8, 0x4152F0) /* guest_isinf */                                 \
  X(0x4152F0, 0x4153B0) /* guest_calloc_ctx */                            \
  X(0x4153B0, 0x415410) /* guest_fstat_ctx */                            \
  ROUTINES_00414000_SYSTEM(X)

TU_UNIT_BEGIN(00414000, ROUTINES)

// ---- guest_stream_make_buffer's return, its registers restored in unit 0x410000 ----

TU_ROUTINE(0x414000)
  TU_ENTRY(0x414000)
  TU_JR_RA(0x414000, ee::addiu(c, sp, sp, 0xB0))
TU_ROUTINE_END

// ---- guest_mbtowc_ctx: a1 result or 0, a2 bytes or 0, a3 count --------------------

// One byte is one character; without a result pointer the frame takes it.
TU_ROUTINE(0x414008)
  TU_ENTRY(0x414008)
    ee::addiu(c, sp, sp, -16);
  TU_B(0x41400C, R(c, a1) != 0, 0x414018, )
    ee::addu(c, a1, sp, zero);
  TU_LABEL(0x414018)
  TU_B(0x414018, R(c, a2) == 0, 0x41403C, ee::addu(c, v0, zero, zero))
  TU_B(0x414020, R(c, a3) == 0, 0x41403C, ee::addiu(c, v0, zero, -1))
    ee::lbu(c, v0, a2, 0);
    ee::sw(c, v0, a1, 0);
    ee::lbu(c, v0, a2, 0);
    ee::sltu(c, v0, zero, v0);
  TU_LABEL(0x41403C)
  TU_JR_RA(0x41403C, ee::addiu(c, sp, sp, 16))
TU_ROUTINE_END

// ---- guest_memchr: a0 s, a1 c, a2 n -----------------------------------------------

// Aligned runs of 16 bytes or more are tested a quadword at a time for a byte
// equal to c ((x - 0x01..) & ~x & 0x80.. on x = block ^ c..); the block that
// holds one, and every short or unaligned run, is scanned byte by byte with
// v0 as the pointer.
TU_ROUTINE(0x414044)
  TU_ENTRY(0x414044)
    ee::andi(c, a1, a1, 0xFF);
    ee::sltiu(c, t0, a2, 16);
  TU_B(0x41404C, R(c, t0) != 0, 0x4140E8, ee::addu(c, v0, a0, zero))
    ee::andi(c, t0, a0, 0xF);
  TU_B(0x414058, R(c, t0) != 0, 0x4140E8, ee::addu(c, v0, a0, zero))
    ee::lui(c, v0, 0x0101);
    ee::ori(c, v0, v0, 0x0101);
    ee::dsll32(c, t0, v0, 0);
    ee::or_(c, v0, v0, t0);
    ee::dsll(c, v1, v0, 7);
    {
      const u64 rep = (R(c, a1) & 0xFF) * 0x0101010101010101ull;
      ee::wr128(c, t1, rep, rep);
    }
    ee::pcpyld(c, t0, v1, v1);
    ee::addu(c, a3, a0, zero);
    ee::daddu(c, a0, v0, zero);
  TU_ENTRY(0x4140A4)
    ee::lq(c, v0, a3, 0);
    ee::pcpyld(c, t2, a0, a0);
    ee::pxor(c, t3, t1, v0);
    ee::psubb(c, v0, t3, t2);
    ee::pnor(c, t4, zero, t3);
    ee::pand(c, v0, t4, v0);
    ee::pand(c, v0, v0, t0);
    ee::pcpyud(c, v1, v0, t1);
    ee::or_(c, v0, v0, v1);
  TU_B(0x4140C8, R(c, v0) != 0, 0x4140E0, )
    ee::addiu(c, a2, a2, -16);
    ee::sltiu(c, v1, a2, 16);
  TU_B(0x4140D8, R(c, v1) == 0, 0x4140A4, ee::addiu(c, a3, a3, 16))
  TU_LABEL(0x4140E0)
    ee::addu(c, v0, a3, zero);
  TU_LABEL(0x4140E8)
  TU_B(0x4140E8, R(c, a2) == 0, 0x414114, )
    ee::addiu(c, a2, a2, -1);
    ee::addiu(c, v1, zero, -1);
  TU_ENTRY(0x414100)
    ee::lbu(c, t2, v0, 0);
  TU_B(0x414104, ee::beq(c, t2, a1), 0x41411C, ee::addiu(c, a2, a2, -1))
  TU_B(0x41410C, ee::bne(c, a2, v1), 0x414100, ee::addiu(c, v0, v0, 1))
  TU_LABEL(0x414114)
  TU_JR_RA(0x414114, ee::addu(c, v0, zero, zero))
  TU_LABEL(0x41411C)
  TU_JR_RA(0x41411C, )
TU_ROUTINE_END

// ---- guest_memmove: a0 destination, a1 source, a2 count -----------------------------

// A destination inside the source copies backwards byte by byte; anything
// else forwards, 32 and then 8 bytes a step when both ends are 16-aligned
// and 32 bytes or more are asked. t0 keeps the destination.
TU_ROUTINE(0x414124)
  TU_ENTRY(0x414124)
    ee::addu(c, t0, a0, zero);
    ee::addu(c, v1, a0, zero);
    ee::sltu(c, t1, a1, a0);
  TU_B(0x414130, R(c, t1) == 0, 0x41417C, ee::daddu(c, t2, a1, a2))
    ee::sltu(c, t1, a0, t2);
  TU_B(0x41413C, R(c, t1) == 0, 0x41417C, )
    ee::daddu(c, v1, a0, a2);
    ee::daddu(c, a1, a1, a2);
  TU_B(0x41414C, R(c, a2) == 0, 0x414220, ee::addiu(c, a2, a2, -1))
    ee::addiu(c, a0, zero, -1);
  TU_ENTRY(0x414158)
    ee::addiu(c, a1, a1, -1);
    ee::addiu(c, v1, v1, -1);
    ee::lbu(c, t1, a1, 0);
    ee::addiu(c, a2, a2, -1);
  TU_B(0x41416C, ee::bne(c, a2, a0), 0x414158, ee::sb(c, t1, v1, 0))
  TU_JR_RA(0x414174, ee::addu(c, v0, t0, zero))
  TU_LABEL(0x41417C)
    ee::sltiu(c, t1, a2, 32);
  TU_B(0x414180, R(c, t1) != 0, 0x4141F4, ee::or_(c, t2, a1, a0))
    ee::andi(c, t2, t2, 0xF);
  TU_B(0x41418C, R(c, t2) != 0, 0x4141F4, ee::addu(c, a3, a0, zero))
  TU_ENTRY(0x41419C)
    ee::lq(c, t1, a1, 0);
    ee::lq(c, t2, a1, 16);
    ee::addiu(c, a2, a2, -32);
    ee::addiu(c, a1, a1, 32);
    ee::sq(c, t1, a3, 0);
    ee::sq(c, t2, a3, 16);
    ee::sltiu(c, t1, a2, 32);
  TU_B(0x4141C0, R(c, t1) == 0, 0x41419C, ee::addiu(c, a3, a3, 32))
    ee::sltiu(c, t1, a2, 8);
  TU_B(0x4141CC, R(c, t1) != 0, 0x4141F0, )
  TU_ENTRY(0x4141D4)
    ee::ld(c, t1, a1, 0);
    ee::addiu(c, a2, a2, -8);
    ee::sd(c, t1, a3, 0);
    ee::sltiu(c, t2, a2, 8);
    ee::addiu(c, a1, a1, 8);
  TU_B(0x4141E8, R(c, t2) == 0, 0x4141D4, ee::addiu(c, a3, a3, 8))
  TU_LABEL(0x4141F0)
    ee::addu(c, v1, a3, zero);
  TU_LABEL(0x4141F4)
    ee::addiu(c, a2, a2, -1);
    ee::addiu(c, a0, zero, -1);
  TU_B(0x4141FC, ee::beq(c, a2, a0), 0x414220, )
  TU_ENTRY(0x414204)
    ee::lbu(c, t1, a1, 0);
    ee::addiu(c, a2, a2, -1);
    ee::sb(c, t1, v1, 0);
    ee::addiu(c, a1, a1, 1);
  TU_B(0x414218, ee::bne(c, a2, a0), 0x414204, ee::addiu(c, v1, v1, 1))
  TU_LABEL(0x414220)
  TU_JR_RA(0x414220, ee::addu(c, v0, t0, zero))
TU_ROUTINE_END

// ---- guest_read_ctx: a0 state, a1 file, a2 buffer, a3 count --------------------------

TU_ROUTINE(0x415248)
  FILE_WRAPPER_HEAD(0x415248, 0x41526C, 0x400760, ee::addu(c, a1, a2, zero); ee::addu(c, a2, a3, zero))
  FILE_WRAPPER_TAIL(0x415278, 0x415284, 0x415290, 0x41529C)
TU_ROUTINE_END

// ---- guest_isinf: a0 the double's pattern -------------------------------------------

// 1 exactly when the high word without its sign is 0x7FF00000 and the low
// word is 0, without a branch.
TU_ROUTINE(0x4152A8)
  TU_ENTRY(0x4152A8)
    ee::dsll32(c, v1, a0, 0);
    ee::dsrl32(c, v1, v1, 0);      // lo
    ee::subu(c, a1, zero, v1);
    ee::or_(c, v1, v1, a1);
    ee::srl(c, v1, v1, 31);        // 1 when lo is not 0
    ee::dsra32(c, a0, a0, 0);
    ee::lui(c, a1, 0x7FFF);
    ee::ori(c, a1, a1, 0xFFFF);
    ee::and_(c, a0, a0, a1);
    ee::or_(c, a0, a0, v1);        // h
    ee::lui(c, a1, 0x7FF0);
    ee::subu(c, a0, a1, a0);       // t
    ee::subu(c, v1, zero, a0);
    ee::or_(c, a0, a0, v1);
    ee::srl(c, a0, a0, 31);
    ee::addiu(c, v0, zero, 1);
  TU_JR_RA(0x4152E8, ee::subu(c, v0, v0, a0))
TU_ROUTINE_END

// ---- guest_calloc_ctx: a0 state, a1 n, a2 size --------------------------------------

// n * size without an overflow test; small blocks are zeroed word by word.
TU_ROUTINE(0x4152F0)
  TU_ENTRY(0x4152F0)
    ee::addiu(c, sp, sp, -32);
    ee::sd(c, s0, sp, 0x00);
    ee::sd(c, ra, sp, 0x10);
    ee::mult(c, a1, a1, a2);
  TU_JAL(0x415304, 0x40F238, )
    ee::addiu(c, t0, zero, -4);
  TU_B(0x415310, R(c, v0) == 0, 0x4153A0, ee::addu(c, s0, v0, zero))
    ee::lw(c, a2, s0, -4);
    ee::and_(c, a2, a2, t0);
    ee::addiu(c, a2, a2, -4);
    ee::sltiu(c, v1, a2, 0x25);
  TU_B(0x415328, R(c, v1) == 0, 0x415388, ee::addu(c, a0, s0, zero))
    ee::sltiu(c, v1, a2, 0x14);
  TU_B(0x415334, R(c, v1) != 0, 0x415370, )
    ee::sw(c, zero, a0, 0);
    ee::sw(c, zero, a0, 4);
    ee::sltiu(c, v1, a2, 0x1C);
    // The 7-word test is made early, in v0 (free until the result).
    ee::sltiu(c, v0, a2, 0x24);
  TU_B(0x41534C, R(c, v1) != 0, 0x415370, ee::addiu(c, a0, a0, 8))
    ee::sw(c, zero, a0, 0);
    ee::sw(c, zero, a0, 4);
  TU_B(0x41535C, R(c, v0) != 0, 0x415370, ee::addiu(c, a0, a0, 8))
    ee::sw(c, zero, a0, 0);
    ee::sw(c, zero, a0, 4);
    ee::addiu(c, a0, a0, 8);
  TU_LABEL(0x415370)
    ee::sw(c, zero, a0, 0);
    ee::sw(c, zero, a0, 4);
    ee::sw(c, zero, a0, 8);
  TU_B(0x41537C, true, 0x4153A0, ee::addu(c, v0, s0, zero))
  TU_LABEL(0x415388)
    ee::addu(c, a1, zero, zero);
  TU_JAL(0x415390, 0x40FA60, )
    ee::addu(c, v0, s0, zero);
  TU_LABEL(0x4153A0)
    ee::ld(c, ra, sp, 0x10);
    ee::ld(c, s0, sp, 0x00);
  TU_JR_RA(0x4153A8, ee::addiu(c, sp, sp, 32))
TU_ROUTINE_END

// ---- guest_fstat_ctx: a0 state, a1 file, a2 status buffer --------------------------

TU_ROUTINE(0x4153B0)
  FILE_WRAPPER_HEAD(0x4153B0, 0x4153D0, 0x4008C8, ee::addu(c, a1, a2, zero))
  FILE_WRAPPER_TAIL(0x4153DC, 0x4153E8, 0x4153F4, 0x415400)
TU_ROUTINE_END

#include "generated/units/00414000/u_00414000_bigint.inc"
#include "generated/units/00414000/u_00414000_system.inc"

TU_UNIT_END(00414000)
