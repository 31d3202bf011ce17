# Tests of this family's routines.
# The entry-list scans and the side test around them of unit 0x37C000 (with
# the harness probes); the tests of units 0x368000 and 0x36C000 they call are
# stand-ins of the test, every other unit is a recording stub.
tarnvik_unit_test(test_u15_scans SOURCES test_u15_scans.cpp
  UNITS 0037c000)
