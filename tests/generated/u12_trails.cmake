# Tests of this family's routines.
# The held-condition test and the joint trail reset of unit 0x34C000 (with
# the harness probes); every other unit, the status bit's among them, is a
# recording stub.
tarnvik_unit_test(test_u12_trails SOURCES test_u12_trails.cpp
  UNITS 0034c000)
