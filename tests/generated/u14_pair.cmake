# Tests of this family's routines.
# The pair update, one routine in units 0x36C000 and 0x370000 (both with the
# harness probes); every other unit is a recording stub, some scripted.
tarnvik_unit_test(test_u14_pair SOURCES test_u14_pair.cpp
  UNITS 0036c000 00370000)
