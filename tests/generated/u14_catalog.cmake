# Tests of this family's routines.
# The catalog fix-up, its event pass and the per-object views of unit
# 0x368000 (with the harness probes); every other unit, 0x3B8000 with the
# two base-address routines among them, is a recording stub.
tarnvik_unit_test(test_u14_catalog SOURCES test_u14_catalog.cpp
  UNITS 00368000)
