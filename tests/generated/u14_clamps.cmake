# Tests of this family's routines.
# Clamping, overshoot and flag routines of unit 0x370000 (with the harness
# probes); the test plays unit 0x3B0000 itself, every other unit is a
# recording stub.
tarnvik_unit_test(test_u14_clamps SOURCES test_u14_clamps.cpp
  UNITS 00370000)
