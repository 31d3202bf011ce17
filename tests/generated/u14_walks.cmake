# Tests of this family's routines.
# The transition-list walk 0x3691D8 and its mask byte in unit 0x368000 (with
# the harness probes); unit 0x36C000 is the test's own recording stand-in,
# every other unit a recording stub.
tarnvik_unit_test(test_u14_walks SOURCES test_u14_walks.cpp
  UNITS 00368000)
