// Synthetic unit T: one site of each recorded kind, a routine no test runs,
// a family macro with two loads on one line and two inline helpers, one of
// them marked by name. Built with the twin
// coverage recording on, as the coverage build builds the units.
#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/twin_mark.h"
#include "tests/generated/helpers/synthetic/twin_entries.h"

using namespace ee_regs;

// Two sites from one source line: told apart by their order.
#define TWO_HALVES_ ee::lhu(c, t3, a0, 4); ee::lhu(c, t4, a0, 6);

// The never-run lb is known to be below 0x80: marked. The second row covers
// the first word of 0x114000's block, where no compare is: the slti further
// in that block stays counted.
[[maybe_unused]] inline constexpr kit::TwinMark kTwinMarks[] = {
    {0x114040, 0x114044, kit::TwinKind::load, "the test's byte is " "never negative"},
    {0x114000, 0x114004, kit::TwinKind::compare, "no compare at the block's first word"},
    {0x114060, 0x114064, kit::TwinKind::load, "only the second of the block's two loads", "t4, a0, 6"},
};
// A helper's sites record no block: only a mark naming the helper covers them.
[[maybe_unused]] inline constexpr kit::TwinHelperMark kTwinHelperMarks[] = {
    {"shift_marked", kit::TwinKind::shift, "the test's a1 is " "never negative", "t5, a1, 3"},
    {"shift_open", kit::TwinKind::load, "a mark of another kind leaves its shift counted"},
    {"shift_open", kit::TwinKind::shift, "other operands leave it counted too", "t6, a1, 4"},
};

#define ROUTINES(X) X(0x114000, 0x114028) X(0x114040, 0x114058) X(0x114060, 0x114070) X(0x114080, 0x114090)

TU_UNIT_BEGIN(00114000, ROUTINES)

inline void shift_marked(EeContext& c) {
  ee::srl(c, t5, a1, 3);
}
inline void shift_open(EeContext& c) { ee::dsra(c, t6, a1, 3); }

// The kinds, on a0 (bytes), a1 and a2.
TU_ROUTINE(0x114000)
  TU_ENTRY(0x114000)
    ee::lbu(c, v0, a0, 0);
    ee::lh(c, v1, a0, 2);
    ee::slti(c, t0, a1, 16);
    ee::sra(c, t1, a1, 2);
    ee::mult(c, t2, a1, a2);
  TU_B(0x114014, ee::bltz(c, a1), 0x114020, )
    ee::addiu(c, v0, v0, 1);
  TU_LABEL(0x114020)
  TU_JR_RA(0x114020, )
TU_ROUTINE_END

// Run by no test: its sites count as not distinguished.
TU_ROUTINE(0x114040)
  TU_ENTRY(0x114040)
    ee::lb(c, v0, a0, 0);
  TU_B(0x114044, R(c, v0) == 0, 0x114050, )
    ee::addiu(c, v0, v0, 1);
  TU_LABEL(0x114050)
  TU_JR_RA(0x114050, )
TU_ROUTINE_END

TU_ROUTINE(0x114060)
  TU_ENTRY(0x114060)
    TWO_HALVES_
  TU_JR_RA(0x114068, )
TU_ROUTINE_END

// Run by no test: the helpers' two shifts, one marked by name.
TU_ROUTINE(0x114080)
  TU_ENTRY(0x114080)
    shift_marked(c);
    shift_open(c);
  TU_JR_RA(0x114088, )
TU_ROUTINE_END

TU_UNIT_END(00114000)
