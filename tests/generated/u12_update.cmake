# Tests of this family's routines.
# The figure update sequence of unit 0x34C000 (with the harness probes); unit
# 0x398000 is the test's scripted stand-in, every other unit a recording stub.
tarnvik_unit_test(test_u12_update SOURCES test_u12_update.cpp
  UNITS 0034c000)
