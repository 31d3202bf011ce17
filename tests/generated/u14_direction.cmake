# Tests of this family's routines.
# The relative direction fields of unit 0x370000 (with the harness probes);
# the test plays unit 0x364000 itself, every other unit, 0x354000 with the
# vector angle among them, is a recording stub.
tarnvik_unit_test(test_u14_direction SOURCES test_u14_direction.cpp
  UNITS 00370000)
