# Tests of this family's routines.
# The mode step of unit 0x378000 (with the harness probes, the settings
# record's routines it calls among them); unit 0x37C000 and every other unit
# are recording stubs.
tarnvik_unit_test(test_u15_mode SOURCES test_u15_mode.cpp
  UNITS 00378000)
