# Tests of this family's routines.
# The side flags, the field snapshot, the side-block tests and the step-list
# recording of unit 0x37C000, with the settings routines of unit 0x378000
# they call (both with the harness probes); every other unit is a recording
# stub, the units' own unwritten routines misses.
tarnvik_unit_test(test_u15_sides SOURCES test_u15_sides.cpp
  UNITS 00378000 0037c000)
