# Tests of this family's routines.
# The fixed-point joint pass of unit 0x34C000 (with the harness probes) over
# the unit's own angle and slot routines; every other unit, the compose,
# substitution and integer matrix routines among them, is a recording stub.
tarnvik_unit_test(test_u12_joints SOURCES test_u12_joints.cpp
  UNITS 0034c000)
