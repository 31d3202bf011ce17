# Tests of this family's routines.
# The side blocks' small selectors and result-code tests of unit 0x37C000
# (with the harness probes); every other unit is a recording stub.
tarnvik_unit_test(test_u15_codes SOURCES test_u15_codes.cpp
  UNITS 0037c000)
