# Tests of this family's routines.
# The small routines of unit 0x388000 reached through code pointers, its
# leaves and the two-flag test with its end in unit 0x38C000 (both with the
# harness probes); every other unit is a recording stub.
tarnvik_unit_test(test_u16_leaves SOURCES test_u16_leaves.cpp u16_support.cpp
  UNITS 00388000 0038c000)
