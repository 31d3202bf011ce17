# Tests of this family's routines.
# The target angle and the tracking state machine of unit 0x38C000 (with the
# harness probes); the angle routine and the flag leaves are scripted
# recording stubs.
tarnvik_unit_test(test_u17_angle SOURCES test_u17_angle.cpp
  UNITS 0038c000)
