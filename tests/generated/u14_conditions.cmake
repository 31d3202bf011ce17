# Tests of this family's routines.
# The condition-code test of unit 0x368000 (with the harness probes); every
# other unit, 0x3AC000 with the byte lookup it calls, is a recording stub.
tarnvik_unit_test(test_u14_conditions SOURCES test_u14_conditions.cpp
  UNITS 00368000)
