# Tests of this family's routines.
# The mode dispatch, its slots and the mode's frame flags of unit 0x354000
# (with the harness probes); every other unit is a recording stub.
tarnvik_unit_test(test_u12_modes SOURCES test_u12_modes.cpp
  UNITS 00354000)
