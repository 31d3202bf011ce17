# Tests of this family's routines.
# The marker ring and the field hand-offs of unit 0x378000 (with the harness
# probes, the field getter among them); unit 0x37C000, 0x380000 and every
# other unit are recording stubs.
tarnvik_unit_test(test_u15_markers SOURCES test_u15_markers.cpp
  UNITS 00378000)
