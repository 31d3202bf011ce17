# Tests of this family's routines.
# The end-marker range test 0x368F78 of unit 0x368000 (with the harness
# probes); every other unit is a recording stub.
tarnvik_unit_test(test_u14_choice SOURCES test_u14_choice.cpp
  UNITS 00368000)
