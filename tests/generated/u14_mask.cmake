# Tests of this family's routines.
# The two-bit mask 0x36DEA8 in unit 0x36C000 (with the harness probes); every
# other unit is a recording stub, some scripted.
tarnvik_unit_test(test_u14_mask SOURCES test_u14_mask.cpp
  UNITS 0036c000)
