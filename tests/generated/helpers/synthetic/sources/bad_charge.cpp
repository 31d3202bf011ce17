// A block charge spelled out instead of derived.
#include "tests/generated/helpers/synthetic/entries.h"
#define CHARGE_BY_HAND TU_CHARGE_(kit::block_charge(0x104000, 0x104008, 2))
