# Tests of this family's routines.
# The figure reference points of unit 0x34C000 and the short vector
# transform of unit 0x398000 (with the harness probes); every other unit is a
# recording stub.
tarnvik_unit_test(test_u12_points SOURCES test_u12_points.cpp
  UNITS 0034c000 00398000)
