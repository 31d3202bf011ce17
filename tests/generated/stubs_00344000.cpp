// Unit 0x00344000 as a recording stub, for tests of the units that call it.
#include "generated/units/entries/all.h"
#include "tests/generated/harness.h"

HARNESS_RECORDING_STUB(00344000)
