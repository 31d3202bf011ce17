// Unit 0x414000-0x417FFF (partial: the guest code ends at 0x415660): the
// library's multibyte, memory-search and memory-move leaves, the read, stat
// and calloc wrappers. Routines not listed in ROUTINES answer as the
// dispatcher's miss.
#include "generated/units/entries/all.h"
#include "generated/units/entries/e_00414000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

#define ROUTINES(X)

TU_UNIT_BEGIN(00414000, ROUTINES)

TU_UNIT_END(00414000)
