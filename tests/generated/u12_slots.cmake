# Tests of this family's routines.
# The attachment points and the figure slot table of unit 0x34C000 (with the
# harness probes); every other unit is a recording stub.
tarnvik_unit_test(test_u12_slots SOURCES test_u12_slots.cpp
  UNITS 0034c000)
