# Tests of this family's routines.
# The input block of the object records in unit 0x36C000 (with the harness
# probes); every other unit is a recording stub, some scripted.
tarnvik_unit_test(test_u14_input SOURCES test_u14_input.cpp
  UNITS 0036c000)
