#pragma once
// The entry list of synthetic unit T at 0x114000, the twin coverage
// recorder's test unit (built with the recording on).
#include "generated/helpers/kit.h"

inline constexpr kit::Entry entries_00114000[] = {
    {0x114000, kit::Origin::stated, kit::Kind::call_target},
    {0x114040, kit::Origin::stated, kit::Kind::call_target},
    {0x114060, kit::Origin::stated, kit::Kind::call_target},
    {0x114080, kit::Origin::stated, kit::Kind::call_target},
};
TU_UNIT_ENTRIES(00114000, 4, entries_00114000)
