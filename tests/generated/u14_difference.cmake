# Tests of this family's routines.
# The difference state of unit 0x370000 (with the harness probes); every
# other unit is a recording stub.
tarnvik_unit_test(test_u14_difference SOURCES test_u14_difference.cpp
  UNITS 00370000)
