# Tests of this family's routines.
# The ribbon's update and drawing of unit 0x350000 (with the harness probes)
# over the template senders of unit 0x34C000 and the vector routines of unit
# 0x348000; unit 0x340000 is the test's scripted stand-in, every other unit a
# recording stub.
tarnvik_unit_test(test_u12_draw SOURCES test_u12_draw.cpp
  UNITS 00350000 0034c000 00348000)
