# Tests of this family's routines.
# The set-up of a difference 0x373930 in unit 0x370000 (with the harness
# probes); the decoder and the block builder are the test's own recording
# stand-ins, every other unit a recording stub.
tarnvik_unit_test(test_u14_blocks SOURCES test_u14_blocks.cpp
  UNITS 00370000)
