# Tests of this family's routines.
# The outcome-code tests of unit 0x36C000 (with the harness probes); every
# other unit is a recording stub, some scripted.
tarnvik_unit_test(test_u14_outcome SOURCES test_u14_outcome.cpp
  UNITS 0036c000)
