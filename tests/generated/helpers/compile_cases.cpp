// Each KIT_CASE is a mistake the kit must refuse to build; case 0 is the
// same unit written correctly.
#include "generated/helpers/kit.h"

#ifndef KIT_CASE
#define KIT_CASE 0
#endif

#if KIT_CASE == 1
#define LIST {0x200000}, {0x200010}, {0x200008}, {0x200020}  // unsorted
#elif KIT_CASE == 2
#define LIST {0x200000}, {0x200008}, {0x200008}, {0x200020}  // repeated
#elif KIT_CASE == 3
#define LIST {0x200000}, {0x200009}, {0x200010}, {0x200020}  // odd
#elif KIT_CASE == 4
#define LIST {0x200000}, {0x20000A}, {0x200010}, {0x200020}  // not word-aligned
#elif KIT_CASE == 5
#define LIST {0x200000}, {0x200008}, {0x200010}, {0x204000}  // outside the unit
#elif KIT_CASE == 7
#define LIST {0x200000}, {0x20000C}, {0x200010}, {0x200020}  // return point one word off
#elif KIT_CASE == 16
#define LIST {0x200000}, {0x200008}, {0x200010}, {0x200030}  // the annex starts at an entry
#elif KIT_CASE == 17
#define LIST {0x200000}, {0x200008}, {0x200010}, {0x200034, kit::Origin::stated, kit::Kind::call_target}
#else
#define LIST {0x200000}, {0x200008}, {0x200010}, {0x200020}
#endif

inline constexpr kit::Entry entries_00200000[] = {LIST};
#if KIT_CASE == 6
TU_UNIT_ENTRIES(00200000, 5, entries_00200000)  // the unit's count is 5
#else
TU_UNIT_ENTRIES(00200000, 4, entries_00200000)
#endif

#if KIT_CASE == 11
TU_PIN(00200000, 0x200010, 2)
#else
TU_PIN(00200000, 0x200010, 3)
#endif

#define R(n) c.gpr[n].lo
#define ROUTINES(X) X(0x200000, 0x200010) X(0x200010, 0x200030)
#if KIT_CASE == 14
#define ANNEX(X) X(0x200028, 0x200040)  // overlaps the second routine
#elif KIT_CASE == 15
#define ANNEX(X) X(0x200030, 0x204004)  // leaves the unit
#else
#define ANNEX(X) X(0x200030, 0x200040)
#endif
TU_ANNEX(0x200000, ANNEX)

TU_UNIT_BEGIN(00200000, ROUTINES)

#if KIT_CASE == 18
TU_ROUTINE(0x200000)  // a routine with an annex in the plain form
#else
TU_ROUTINE_WITH_ANNEX(0x200000, ANNEX(TU_ANNEX_START_), ANNEX(TU_ANNEX_END_))
#endif
#if KIT_CASE == 10
    R(2) = 1;  // code before the first label
#endif
  TU_ENTRY(0x200000)
  TU_JAL(0x200000, 0x200010, )
  TU_J(0x200008, 0x200030, )
#if KIT_CASE == 16
  TU_ENTRY(0x200030)
#else
  TU_LABEL(0x200030)
#endif
#if KIT_CASE == 17
  TU_ENTRY(0x200034)
#endif
  TU_JR_RA(0x200034, )
TU_ROUTINE_CLOSE

TU_ROUTINE(0x200010)
  TU_ENTRY(0x200010)
    R(2) = R(2) + 1;
#if KIT_CASE == 8
  TU_B(0x20000C, R(2) != 5, 0x200010, )  // a site before its block's start
#elif KIT_CASE == 9
  TU_LABEL(0x200014)
  TU_B(0x200018, R(2) != 5, 0x200014, )  // backward to a label that is no entry
#elif KIT_CASE == 12
  TU_JX(0x200014, 0x200004, )  // into another routine, not at an entry
#elif KIT_CASE == 13
  (void)0;
  kit::transfer<Self, 0x200000, false>(c);  // a transfer request dropped on the floor
  TU_B(0x200014, R(2) != 5, 0x200010, )
#else
  TU_B(0x200014, R(2) != 5, 0x200010, )
#endif
#if KIT_CASE == 16 || KIT_CASE == 17
  TU_LABEL(0x200020)
#else
  TU_ENTRY(0x200020)
#endif
  TU_JR_RA(0x200020, )
TU_ROUTINE_END

TU_UNIT_END(00200000)

#if KIT_CASE == 0
void dummy_user() {}
#endif
