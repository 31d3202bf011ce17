# Tests of this family's routines.
# The separation of object slots 0 and 1 in unit 0x370000 (with the harness
# probes); the test plays unit 0x358000 itself, every other unit is a
# recording stub.
tarnvik_unit_test(test_u14_separation SOURCES test_u14_separation.cpp
  UNITS 00370000)
