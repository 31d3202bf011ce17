# Tests of this family's routines.
# The ordered calls on a pair of records and the shift of the pair back into
# range in unit 0x370000 (with the harness probes); every other unit is a
# recording stub, some scripted.
tarnvik_unit_test(test_u14_ordered SOURCES test_u14_ordered.cpp
  UNITS 00370000)
