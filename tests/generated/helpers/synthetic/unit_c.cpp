// Synthetic unit C: routines with and without the faults the harness's
// checks must catch (a store past its record, a loop that never checks the
// budget, a frame made before the entry a run starts at), and the forms the
// checks must accept.
#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "tests/generated/helpers/synthetic/entries.h"

using namespace ee_regs;

#define ROUTINES(X)                                                                                       \
  X(0x110000, 0x110018) X(0x110020, 0x11003C) X(0x110040, 0x11005C) X(0x110060, 0x110084) X(0x1100A0, 0x1100CC) \
  X(0x1100E0, 0x1100F0)

TU_UNIT_BEGIN(00110000, ROUTINES)

// a1 to the word at a0; with a2 nonzero also to the word after it.
TU_ROUTINE(0x110000)
  TU_ENTRY(0x110000)
    ee::sw(c, a1, a0, 0);
  TU_B(0x110004, R(c, a2) == 0, 0x110010, )
    ee::sw(c, a1, a0, 4);
  TU_LABEL(0x110010)
  TU_JR_RA(0x110010, )
TU_ROUTINE_END

// v0 = a0 passes of a loop whose backward branch checks the budget.
TU_ROUTINE(0x110020)
  TU_ENTRY(0x110020)
    ee::addiu(c, v0, zero, 0);
  TU_ENTRY(0x110024)
    ee::addiu(c, v0, v0, 1);
    ee::addiu(c, a0, a0, -1);
  TU_B(0x11002C, R(c, a0) != 0, 0x110024, )
  TU_JR_RA(0x110034, )
TU_ROUTINE_END

// The same loop closed by hand, without the check: the fault.
TU_ROUTINE(0x110040)
  TU_ENTRY(0x110040)
    ee::addiu(c, v0, zero, 0);
  TU_ENTRY(0x110044)
    ee::addiu(c, v0, v0, 1);
    ee::addiu(c, a0, a0, -1);
  {
    TU_CHARGE_(kit::block_charge(kit_blk, 0x11004C, 2))
    if (R(c, a0) != 0) goto lbl_0x110044;
  }
  TU_NEXT_(0x110054)
  TU_JR_RA(0x110054, )
TU_ROUTINE_END

// A loop closed by a JR to its own head (a jump table's way back).
TU_ROUTINE(0x110060)
  TU_ENTRY(0x110060)
    ee::addiu(c, v0, zero, 0);
    c.gpr[t9].lo = 0x110064;
  TU_ENTRY(0x110064)
    ee::addiu(c, v0, v0, 1);
    ee::addiu(c, a0, a0, -1);
  TU_B(0x11006C, R(c, a0) == 0, 0x11007C, )
  TU_JR(0x110074, t9, )
  TU_LABEL(0x11007C)
  TU_JR_RA(0x11007C, )
TU_ROUTINE_END

// s0 passes, each calling the counted loop with a0 = 2; v1 counts them.
TU_ROUTINE(0x1100A0)
  TU_ENTRY(0x1100A0)
    ee::addiu(c, v1, zero, 0);
    ee::addu(c, s1, ra, zero);
  TU_ENTRY(0x1100A8)
    ee::addiu(c, v1, v1, 1);
  TU_JAL(0x1100AC, 0x110020, ee::addiu(c, a0, zero, 2))
    ee::addiu(c, s0, s0, -1);
  TU_B(0x1100B8, R(c, s0) != 0, 0x1100A8, )
    ee::addu(c, ra, s1, zero);
  TU_JR_RA(0x1100C4, )
TU_ROUTINE_END

// A 16-byte frame holding a1 at sp+8: entered past the prologue, the store
// lies above the sp the run starts with.
TU_ROUTINE(0x1100E0)
  TU_ENTRY(0x1100E0)
    ee::addiu(c, sp, sp, -16);
  TU_ENTRY(0x1100E4)
    ee::sw(c, a1, sp, 8);
  TU_JR_RA(0x1100E8, ee::addiu(c, sp, sp, 16))
TU_ROUTINE_END

TU_UNIT_END(00110000)
