/*
 * Defines a zero-initialised 64-byte buffer and a recording stub for unit 0x00108000.
 */
#include "tests/generated/harness.h"
#include "tests/generated/synthetic/entries.h"

u8 synthetic_memory[64];

HARNESS_RECORDING_STUB(00108000)
