# Tests of this family's routines.
# The initialisation of object records in unit 0x370000 (with the harness
# probes), the unit's own position copy and flag clear real; every other unit
# is a recording stub.
tarnvik_unit_test(test_u14_init SOURCES test_u14_init.cpp
  UNITS 00370000)
