# Tests of this family's routines.
# One step of the blend machine of unit 0x38C000 (with the harness probes);
# the units it calls outside its own are recording stubs.
tarnvik_unit_test(test_u17_blend SOURCES test_u17_blend.cpp
  UNITS 0038c000)
