# Tests of this family's routines.
# The start values of unit 0x368000 (with the harness probes); every other
# unit, 0x36C000 with the guarded-entry scan, is a recording stub.
tarnvik_unit_test(test_u14_start SOURCES test_u14_start.cpp
  UNITS 00368000)
