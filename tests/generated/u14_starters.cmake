# Tests of this family's routines.
# The starters of unit 0x368000 (with the harness probes) with the unit's own
# view lookup, code remapping and status leaf; every other unit, 0x36C000
# with the guarded-entry scan among them, is a recording stub.
tarnvik_unit_test(test_u14_starters SOURCES test_u14_starters.cpp
  UNITS 00368000)
