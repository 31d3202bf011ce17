# Tests of this family's routines.
# The GS image block chains of unit 0x354000 (with the harness probes); units
# 0x35C000, 0x400000 and 0x404000 are the test's scripted stand-ins, every
# other unit a recording stub.
tarnvik_unit_test(test_u12_chains SOURCES test_u12_chains.cpp
  UNITS 00354000)
