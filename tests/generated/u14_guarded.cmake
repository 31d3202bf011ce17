# Tests of this family's routines.
# The guarded-entry scan and the random code picks of unit 0x36C000, with the
# condition test of unit 0x368000 (both with the harness probes); the test
# plays units 0x380000 and 0x3AC000 itself, every other unit is a recording stub.
tarnvik_unit_test(test_u14_guarded SOURCES test_u14_guarded.cpp
  UNITS 00368000 0036c000)
