# Tests of this family's routines.
# The transition-list walks 0x3691D8 and 0x369CB0 with their leaves in unit 0x368000 (with
# the harness probes); unit 0x36C000 is the test's own recording stand-in,
# every other unit a recording stub.
tarnvik_unit_test(test_u14_walks SOURCES test_u14_walks.cpp
  UNITS 00368000)
