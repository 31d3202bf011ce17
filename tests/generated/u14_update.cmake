# Tests of this family's routines.
# The catalog step update of unit 0x368000 (with the harness probes) with the
# unit's own leaves, lookups and start values; every other unit is a
# recording stub.
tarnvik_unit_test(test_u14_update SOURCES test_u14_update.cpp
  UNITS 00368000)
