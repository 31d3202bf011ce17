# Tests of this family's routines.
# Code remapping and state tests of units 0x368000 and 0x36C000 (both with
# the harness probes); every other unit is a recording stub.
tarnvik_unit_test(test_u14_codes SOURCES test_u14_codes.cpp
  UNITS 00368000 0036c000)
